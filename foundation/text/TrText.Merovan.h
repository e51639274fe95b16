#pragma once
// TMerovanTranslator: a translator whose language changes read the language file from its
// local copy in the local working folder "Language" (the hook LanguageFileLocalCopy).

#include "foundation/text/trtext.h"

class TMerovanTranslator : public TTranslator {
public:
    using TTranslator::TTranslator;
    void SetLanguageFile(TTrTextfile& file, tLanguageEnum language) override;
};
