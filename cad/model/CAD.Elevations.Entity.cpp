/*
 * Decides whether an elevation record and a cross-section record are complete, and supplies the
 * cutting line that the second one holds. Both checks gather their conditions into one bool and
 * throw only when the caller asks for it, so the same call serves as a question or as a guard. The
 * cross-section check compares its line with the empty one, and so depends on how cutting lines
 * are compared. The size limit of both records is checked while building and again in the
 * procedures handed to the module registry.
 */
#include <cmath>

#include "cad/model/CAD.Definitions.h"
#include "foundation/Basics.h"
#include "foundation/DoubleTools.h"
#include "foundation/ModuleRegistry.h"
#include "foundation/text/LanguageTr.h"

TCrossSectionCuttingLine TCrossSectionCuttingLine::Create(double aStartX, double aStartY,
                                                          double aEndX, double aEndY) {
    return TCrossSectionCuttingLine{{aStartX, aStartY, 0}, {aEndX, aEndY, 0}};
}

TCrossSectionCuttingLine TCrossSectionCuttingLine::Create(const TVector3D& aStart,
                                                          const TVector3D& aEnd) {
    return TCrossSectionCuttingLine{
        {aStart.fComponents[0], aStart.fComponents[1], aStart.fComponents[2]},
        {aEnd.fComponents[0], aEnd.fComponents[1], aEnd.fComponents[2]}};
}

TCrossSectionCuttingLine TCrossSectionCuttingLine::Empty() {
    return TCrossSectionCuttingLine{{0, 0, 0}, {0, 0, 0}};
}

// Length of the line's projection onto the XY plane: from (0,0,0) to (3,4,5) it is 5, since Z does
// not enter.
double TCrossSectionCuttingLine::LineLength() const {
    const double dx = fStartPosition.X - fEndPosition.X;
    const double dy = fStartPosition.Y - fEndPosition.Y;
    return std::sqrt(dx * dx + dy * dy);
}

// Z is left out, so lines that differ in height alone are equal. A line from (0,0,1) to (0,0,2)
// therefore equals Empty() and fails the cross-section check.
bool operator==(const TCrossSectionCuttingLine& a, const TCrossSectionCuttingLine& b) {
    return TDoubleTools::Equals(a.fStartPosition.X, b.fStartPosition.X) &&
           TDoubleTools::Equals(a.fStartPosition.Y, b.fStartPosition.Y) &&
           TDoubleTools::Equals(a.fEndPosition.X, b.fEndPosition.X) &&
           TDoubleTools::Equals(a.fEndPosition.Y, b.fEndPosition.Y);
}

// fGUID is not among the conditions. A system is required unless the type is curtain wall or
// framework. Scale 0 passes, while a negative or NaN scale fails the comparison.
bool TCADElevationEntity::IsValid(bool aRaiseInvalidTypeException) const {
    const bool systemOptional =
        fSystemType == TElevationType::CurtainWall || fSystemType == TElevationType::Framework;
    const bool valid = !fElevationGUID.IsEmpty() && !fVersionGUID.IsEmpty() && !fName.IsEmpty() &&
                       (systemOptional || !fSystem.IsEmpty()) && !fProjectGUID.IsEmpty() &&
                       fScale >= 0;
    if (!valid && aRaiseInvalidTypeException)
        throw EInvalidElevationEntityError(
            TranslateText(QStringLiteral("Ungültige Position"), 99, 204049));
    return valid;
}

// Unlike the elevation check, this one requires the record's own fGUID. The GUID of the elevation
// entity counts only if the record is marked as connected; without the mark it may stay empty.
bool TCADElevationCrossSectionEntity::IsValid(bool aRaiseInvalidTypeException) const {
    const bool valid = !fGUID.IsEmpty() && !fElevationGUID.IsEmpty() && !fVersionGUID.IsEmpty() &&
                       (!fIsConnectedWithElevationEntity || !fElevationEntityGUID.IsEmpty()) &&
                       fOrientation != TCADCrossSectionOrientation::Unknown &&
                       fViewInformation != TCADElevationViewInformation::Unknown &&
                       !(fCuttingLine == TCrossSectionCuttingLine::Empty()) &&
                       !fProjectGUID.IsEmpty() && fCuttingLineScale >= 0;
    if (!valid && aRaiseInvalidTypeException)
        throw EInvalidElevationEntityError(
            TranslateText(QStringLiteral("Ungültiger Positionsschnitt"), 99, 204048));
    return valid;
}

// Both entity records fit into the extra record; the build checks it, the modules' start
// tells it as the stored layout's owners expect.
static_assert(TCADElevationEntity::GetSize() <= kCadExtraEntSize, "TCADElevationEntity too large!");
static_assert(TCADElevationCrossSectionEntity::GetSize() <= kCadExtraEntSize,
              "TCADElevationCrossSectionEntity too large!");

// A size equal to the limit still fits. A larger one is reported with the size as text, and the
// caller gets false rather than an exception.
bool CheckElevationRecordSize(const QString& procName, int size) {
    if (size <= kCadExtraEntSize) return true;
    ReportError(procName, QString::number(size));
    return false;
}

// The procedures drop the result of the check, so it can report but does not itself stop anything.
// While the static_asserts above hold, both calls return true.
void RegisterElevationModules() {
    RegisterModule({QStringLiteral("CAD.Elevations.Entity"),
                    [] {
                        CheckElevationRecordSize(QStringLiteral("TCADElevationEntity too large!"),
                                                 TCADElevationEntity::GetSize());
                    },
                    {},
                    {},
                    0});
    RegisterModule({QStringLiteral("CAD.Elevations.CrossSections.Entity"),
                    [] {
                        CheckElevationRecordSize(
                            QStringLiteral("TCADElevationCrossSectionEntity too large!"),
                            TCADElevationCrossSectionEntity::GetSize());
                    },
                    {},
                    {},
                    0});
}
