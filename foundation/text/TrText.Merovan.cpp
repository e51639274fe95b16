#include "foundation/text/TrText.Merovan.h"

#include "foundation/LocalFolders.h"

void TMerovanTranslator::SetLanguageFile(TTrTextfile& file, tLanguageEnum language) {
    if (language == lg_Deutsch) {
        file.SetfileName(QString());
        return;
    }
    // A source that is gone removes the local copy, which then loads as no entries.
    file.SetfileName(CopyToLocalFolder(GetLanguageFileName(language), 1));
}
