#pragma once
// TLayerCompositeAssignment: distils a profile drawing that shows the thermal break or core
// of a composite profile in several variants, each on a layer of its own, and simplified
// copies of itself on layers shifted per simplification level. For one composite and one
// level it keeps the matching layers and deletes the other variants.

#include <QString>
#include <map>
#include <memory>

#include "cad/files/QuorCadZip.Types.h"
#include "cad/model/CAD.CompCad.h"
#include "cad/model/CAD.Definitions.h"
#include "cad/model/CAD.Routines.h"
#include "platform/rtl/EnumSet.h"

using TSimplificationLevels = TEnumSet<TSimplificationLevel>;
using TDistilledDrawings = std::map<TSimplificationLevel, std::unique_ptr<tCompCad>>;

class TLayerCompositeAssignment {
public:
    // The profile's code counts, the position's when the profile's is 0.
    static uint8_t GetLayerForComposite(uint8_t aPosComposite, uint8_t aProfComposite,
                                        bool& aWithFoam);
    static QString GetCompositeLayerName(uint8_t aComposite);
    // The first layer of a level (0, 200, 210, ... 240).
    static uint8_t LevelOffset(TSimplificationLevel level);

    // Deletes the unwanted variants from the drawing and answers the kept layers that occur;
    // empty (and the drawing unchanged) when the level is missing and no fall-back is asked.
    static tLayerSet DistillArray(tCadArray* aDrawing, uint8_t aElevationComposite,
                                  uint8_t aProfileComposite,
                                  TSimplificationLevel aSimplificationLevel, bool aForceFallBack);

    // The article's drawing distilled per level; levels whose result is empty are left out.
    static TDistilledDrawings GetDistilledDrawing(const TShortString& aKfmNumber, uint8_t aVerb,
                                                  TSimplificationLevels aSimplificationLevels);
    static TDistilledDrawings GetDistilledDrawing(const ICadSearchInfoPtr& aSearchRec,
                                                  uint8_t aVerb,
                                                  TSimplificationLevels aSimplificationLevels);
    // The article's drawing for the composite at the original level, with its stored head;
    // null when the article has no drawing.
    static std::unique_ptr<TStream> GetDistilledOrDefaultDrawingStream(
        const TShortString& aKfmNumber, uint8_t aVerb);
    static std::unique_ptr<TStream> GetDistilledOrDefaultDrawingStream(
        const ICadSearchInfoPtr& aSearchRec, uint8_t aVerb);
    static std::unique_ptr<TStream> GetDefaultDrawingAndFirstLayerStream(
        const ICadSearchInfoPtr& aSearchRec, TObject* aItem);
    // For a list item of the preview lists its tag is the composite code; anything else
    // gets an empty stream.
    static std::unique_ptr<TStream> GetDistilledDrawingStream(const ICadSearchInfoPtr& aSearchRec,
                                                              TObject* aItem);
};
