// The placeholder scan: recording and reinsertion give back the text with every placeholder
// closed by its end marker, and adding end markers twice changes nothing.
// karvell-libs: foundation_text foundation platform_rtl
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "foundation/text/placeholders.h"

namespace {
class Tools : public TAbstractPlaceholderTools {
public:
    QString GetPlaceHolderValue(const QString& aPlaceholder) override {
        return QLatin1Char('<') + aPlaceholder.mid(1) + QLatin1Char('>');
    }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    Tools tools;
    tools.SetfillUsedPlaceholders(true);
    const QString replaced = tools.ReplacePlaceholders(text);
    const QString reinserted = tools.InsertPlaceholders(replaced);
    const QString marked = tools.AddEndMarkerToAllPlaceholders(text);
    if (reinserted != marked) std::abort();
    if (tools.AddEndMarkerToAllPlaceholders(marked) != marked) std::abort();
    return 0;
}
