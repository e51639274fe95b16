#pragma once
// The placeholders of lamination templates (base body, decors, decor side, gasket, order
// number, surface). A pass with this set keeps each placeholder as it stands and drops the
// end marker behind it, so the order-number resolution can replace them one by one.

#include <QString>
#include <memory>

#include "foundation/text/placeholders.h"

enum class TLaminationPlaceholder : uint8_t {
    BaseBody,
    DecorInside,
    DecorOutside,
    DecorSide,
    Gasket,
    Ordernumber,
    Surface
};

class TLaminationPlaceholderTools : public TAbstractPlaceholderTools {
public:
    TLaminationPlaceholderTools();

    static QString PlaceholderToA(TLaminationPlaceholder placeholder);
    static QString GetPlaceholderValueByEnum(TLaminationPlaceholder placeholder);
    // Made on first use; "%ON" and "%FL" only when the item-data placeholders are shown.
    std::unique_ptr<TPlaceholderDictionary> getPlaceholders() override;
    QString GetPlaceHolderValue(const QString& aPlaceholder) override { return aPlaceholder; }
    const TPlaceholderDictionary& Placeholders();

    bool ShowItemDataPlaceholder() const { return fShowItemDataPlaceholder; }
    void SetShowItemDataPlaceholder(bool v) { fShowItemDataPlaceholder = v; }

private:
    std::unique_ptr<TPlaceholderDictionary> Build() const;

    std::unique_ptr<TPlaceholderDictionary> fPlaceholderDictionary;
    bool fShowItemDataPlaceholder = false;
};

// One pass with a temporary set.
QString ReplaceLaminationPlaceholders(const QString& text);
