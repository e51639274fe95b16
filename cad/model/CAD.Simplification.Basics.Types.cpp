#include "cad/model/CAD.Definitions.h"
#include "cad/model/Enumerations.Tools.h"
#include "foundation/DoubleTools.h"
#include "platform/rtl/FormatSettings.h"

template <>
struct TEnumNames<TDrawingSimplifierEnum> {
    static constexpr int Count() { return 2; }
    static const char* Name(int i) {
        static const char* const names[] = {"None", "Circulator"};
        return names[i];
    }
};

namespace {
// The run-time's general float text: 15 significant digits, the user's decimal separator.
QString FloatToStr(double value) {
    QString text = QString::number(value, 'g', 15);
    text.replace(QLatin1Char('.'), FormatSettings().DecimalSeparator);
    return text;
}
}  // namespace

QString TSimplifierVersion::ToString() const {
    QString text = FloatToStr(Version);
    if (IsPreliminary) text += QStringLiteral(" (preliminary)");
    return text + QStringLiteral(" :: ") +
           TEnumGen<TDrawingSimplifierEnum>::ToString(int(SimplifierType));
}

bool TSimplifierVersion::IsValid() const {
    return !IsPreliminary && TDoubleTools::GreaterThan(Version, 0);
}

bool TSimplifierVersion::Equals(const TSimplifierVersion& aOther) const {
    return TDoubleTools::EqualsEPS(Version, aOther.Version, 0.00001) &&
           (IsPreliminary != 0) == (aOther.IsPreliminary != 0) &&
           SimplifierType == aOther.SimplifierType;
}
