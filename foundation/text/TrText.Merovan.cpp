#include "foundation/text/TrText.Merovan.h"

void TMerovanTranslator::SetLanguageFile(TTrTextfile& file, tLanguageEnum language) {
    if (language == lg_Deutsch) {
        file.SetfileName(QString());
        return;
    }
    // A source that is gone removes the local copy, which then loads as no entries.
    const QString source = GetLanguageFileName(language);
    const TLanguageFileLocalCopy localCopy = LanguageFileLocalCopy();
    file.SetfileName(localCopy ? localCopy(source) : source);
}
