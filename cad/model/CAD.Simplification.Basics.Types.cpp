/*
 * Formats, validates and compares simplifier versions, each a number with a preliminary flag and a
 * simplifier type.
 */
#include "cad/model/CAD.Definitions.h"
#include "cad/model/Enumerations.Tools.h"
#include "foundation/DoubleTools.h"
#include "platform/rtl/Format.h"

QString TSimplifierVersion::ToString() const {
    QString text = FloatToStr(Version);
    if (IsPreliminary) text += QStringLiteral(" (preliminary)");
    return text + QStringLiteral(" :: ") +
           TEnumGen<TDrawingSimplifierEnum>::ToString(int(SimplifierType));
}

bool TSimplifierVersion::IsValid() const {
    return !IsPreliminary && TDoubleTools::GreaterThan(Version, 0);
}

// Numbers less than 0.00001 apart count as equal, and the flags are compared as truth values.
bool TSimplifierVersion::Equals(const TSimplifierVersion& aOther) const {
    return TDoubleTools::EqualsEPS(Version, aOther.Version, 0.00001) &&
           (IsPreliminary != 0) == (aOther.IsPreliminary != 0) &&
           SimplifierType == aOther.SimplifierType;
}
