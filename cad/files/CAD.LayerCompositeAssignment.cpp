/*
 * Reduces an article's drawing to the layers that belong to one composite code and one
 * simplification level. The public functions for articles load the drawing by its number, hand it
 * or a copy to DistillArray, and pass on what is left as a drawing or a stream. DistillArray turns
 * the code into a layer from 0 to 5, adds the level's offset and deletes the other variants in
 * place, so a drawing that is needed again must be copied first.
 */
#include "cad/files/CAD.LayerCompositeAssignment.h"

#include "cad/files/QuorCadZip.Hooks.h"
#include "foundation/text/LanguageTr.h"

namespace {

constexpr uint8_t kLevelOffsets[] = {0, 200, 210, 220, 230, 240};
constexpr int kFoamLayer = 6;

// The layers of some level: 0..6, 200..206, ... 240..246.
bool IsLevelLayer(int layer) {
    // Both ends belong to a level: 200 and 206 match, while 7, 199 and 207 do not.
    for (uint8_t o : kLevelOffsets)
        if (layer >= o && layer <= o + kFoamLayer) return true;
    return false;
}

// True for the first layer of a level, 0 included; DistillArray takes it as a sign that no variant
// is chosen yet.
bool IsBaseLayer(int layer) {
    for (uint8_t o : kLevelOffsets)
        if (layer == o) return true;
    return false;
}

// Only composite-variant entities take part: kind 7 without the simplification status.
bool TakesPart(const tCadArray& drawing, int i, uint8_t& layer) {
    tCadRealEnt ent;
    tCadExtraEnt extra;
    drawing.GetEnt(i, ent, extra);
    layer = ent.layer;
    return ent.typ == 7 && extra.typ != EXTRA_SIMPLIFICATION;
}

std::unique_ptr<tCompCad> LoadArticleDrawing(const TShortString& number) {
    std::unique_ptr<TStream> stream = FindArticleCadStream(number);
    if (!stream) return nullptr;
    auto drawing = std::make_unique<tCompCad>(QStringLiteral("TEMP"));
    // Loading starts at the beginning, wherever the finder left the stream's position.
    stream->SetPosition(0);
    drawing->LoadFromStream(*stream);
    return drawing;
}

}  // namespace

uint8_t TLayerCompositeAssignment::LevelOffset(TSimplificationLevel level) {
    // Levels past the fifth share the last offset, 240, so the index stays inside the table.
    return kLevelOffsets[std::min<size_t>(size_t(level), 5)];
}

uint8_t TLayerCompositeAssignment::GetLayerForComposite(uint8_t aPosComposite,
                                                        uint8_t aProfComposite, bool& aWithFoam) {
    // Position 9 with profile 3 gives layer 2, since only the 3 is looked at. The answer 0 means
    // that the code has no layer of its own.
    const uint8_t code = aProfComposite != 0 ? aProfComposite : aPosComposite;
    aWithFoam = false;
    switch (code) {
        case 1:
        case 4:
        case 39:  // "'"
            return 1;
        case 2:
        case 3:
        case 5:
        case 40:  // "("
            return 2;
        case 41:  // ")"
            aWithFoam = true;
            return 1;
        case 42:  // "*"
            aWithFoam = true;
            return 2;
        case 21:
        case 22:
            return 5;
        default:
            break;
    }
    if (code >= 23 && code <= 27) return 3;
    if (code >= 12 && code <= 20) return 4;
    return 0;
}

QString TLayerCompositeAssignment::GetCompositeLayerName(uint8_t aComposite) {
    bool foam = false;
    QString name;
    // The code goes in twice, so it decides alone. Foam comes only with layers 1 and 2, so the
    // suffix below never stands without a name.
    switch (GetLayerForComposite(aComposite, aComposite, foam)) {
        case 1:
            name = TranslateText(QStringLiteral("PT-Steg"), 99, 209865);
            break;
        case 2:
            name = TranslateText(QStringLiteral("PA-Steg"), 99, 209866);
            break;
        case 3:
            name = TranslateText(QStringLiteral("Stahl"), 99, 209867);
            break;
        case 4:
            name = TranslateText(QStringLiteral("Edelstahl"), 99, 209868);
            break;
        case 5:
            name = TranslateText(QStringLiteral("Messing"), 99, 209869);
            break;
        default:
            break;
    }
    if (foam) name += u' ' + TranslateText(QStringLiteral("mit Schaum"), 99, 2111881);
    return name;
}

tLayerSet TLayerCompositeAssignment::DistillArray(tCadArray* aDrawing, uint8_t aElevationComposite,
                                                  uint8_t aProfileComposite,
                                                  TSimplificationLevel aSimplificationLevel,
                                                  bool aForceFallBack) {
    tLayerSet result;
    if (!aDrawing) return result;
    bool withFoam = false;
    const int base = GetLayerForComposite(aElevationComposite, aProfileComposite, withFoam);
    int offset = LevelOffset(aSimplificationLevel);
    int layer = base + offset;
    int foamLayer = kFoamLayer + offset;

    tLayerSet present;
    const int count = aDrawing->GetSize();
    for (int i = 1; i <= count; ++i) {
        uint8_t l;
        if (TakesPart(*aDrawing, i, l) && l != 0) present.set(l);
    }
    if (!present.test(size_t(layer))) {
        // Code 1 at the original level, with variants on 3 and 4 only: layer falls from 1 to 0,
        // and the search below then picks 3.
        if (!present.test(size_t(base))) layer -= base;
        if (offset != 0 && !present.test(size_t(offset))) {
            // Nothing has been deleted up to here, so the caller keeps a whole drawing.
            if (!aForceFallBack) return result;
            // Level two with code 2, but only layers 0 to 2 in use: layer goes from 212 to 2 and
            // the foam layer from 216 to 6.
            layer -= offset;
            foamLayer -= offset;
            offset = 0;
        }
    }
    // No variant is chosen yet, so the lowest used layer of 1 to 5 is taken. The unshifted layers
    // decide even at a higher level: 210 becomes 213 when 3 is the first in use.
    if (IsBaseLayer(layer))
        for (int l = 1; l <= 5; ++l)
            if (present.test(size_t(l))) {
                layer += l;
                break;
            }
    tLayerSet keep;
    keep.set(size_t(layer));
    keep.set(size_t(offset));
    if (withFoam) keep.set(size_t(foamLayer));

    // Runs from the last entity down, so that a deletion does not shift those still to be visited.
    for (int i = count; i >= 1; --i) {
        uint8_t l;
        if (!TakesPart(*aDrawing, i, l) || !IsLevelLayer(l)) continue;
        if (keep.test(l))
            result.set(l);
        else
            aDrawing->DeleteEnt(i);
    }
    return result;
}

TDistilledDrawings TLayerCompositeAssignment::GetDistilledDrawing(
    const TShortString& aKfmNumber, uint8_t aVerb, TSimplificationLevels aSimplificationLevels) {
    TDistilledDrawings drawings;
    const std::unique_ptr<tCompCad> temp = LoadArticleDrawing(aKfmNumber);
    if (!temp) return drawings;
    for (int i = 0; i <= int(TSimplificationLevel::Five); ++i) {
        const auto level = TSimplificationLevel(i);
        if (!aSimplificationLevels.Contains(level)) continue;
        // Each level needs its own copy, because distilling deletes from it; the article is loaded
        // only once.
        std::unique_ptr<tCompCad> copy = tCompCad::InitCopy(*temp);
        if (DistillArray(copy.get(), aVerb, 0, level, false).any())
            drawings.emplace(level, std::move(copy));
    }
    return drawings;
}

TDistilledDrawings TLayerCompositeAssignment::GetDistilledDrawing(
    const ICadSearchInfoPtr& aSearchRec, uint8_t aVerb,
    TSimplificationLevels aSimplificationLevels) {
    if (!aSearchRec) return {};
    return GetDistilledDrawing(TShortString(aSearchRec->GetNummer()), aVerb, aSimplificationLevels);
}

std::unique_ptr<TStream> TLayerCompositeAssignment::GetDistilledOrDefaultDrawingStream(
    const TShortString& aKfmNumber, uint8_t aVerb) {
    const std::unique_ptr<tCompCad> temp = LoadArticleDrawing(aKfmNumber);
    if (!temp) return nullptr;
    // The answer is not looked at: a drawing without any matching layer is still written.
    DistillArray(temp.get(), aVerb, 0, TSimplificationLevel::Original, true);
    auto stream = std::make_unique<TMemoryStream>();
    temp->SaveToStream(*stream, true);
    stream->SetPosition(0);
    return stream;
}

std::unique_ptr<TStream> TLayerCompositeAssignment::GetDistilledOrDefaultDrawingStream(
    const ICadSearchInfoPtr& aSearchRec, uint8_t aVerb) {
    if (!aSearchRec) return nullptr;
    return GetDistilledOrDefaultDrawingStream(TShortString(aSearchRec->GetNummer()), aVerb);
}

std::unique_ptr<TStream> TLayerCompositeAssignment::GetDefaultDrawingAndFirstLayerStream(
    const ICadSearchInfoPtr& aSearchRec, TObject*) {
    // Code 0 has no layer, so layer 0 stays together with the first used layer of 1 to 5.
    return GetDistilledOrDefaultDrawingStream(aSearchRec, 0);
}

std::unique_ptr<TStream> TLayerCompositeAssignment::GetDistilledDrawingStream(
    const ICadSearchInfoPtr& aSearchRec, TObject* aItem) {
    // A null item fails the cast like one without a tag. The tag is cut to 8 bits, so 257 would
    // count as code 1.
    if (const auto* item = dynamic_cast<const ICadListItemTag*>(aItem))
        return GetDistilledOrDefaultDrawingStream(aSearchRec, uint8_t(item->GetTag()));
    return std::make_unique<TMemoryStream>();
}
