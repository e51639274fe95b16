/*
 * Keeps polygon textures in memory, converts them and the references to them to and from packed
 * records, and stores a drawing's textures by id. A reference holds just the id of its texture, so
 * the image is found by passing that id to the container. Reference angles are normalised on
 * construction and on each turn, which lets Equals compare them directly. Textures are handed out
 * as shared pointers, while references are copied with Clone.
 */
#include "cad/model/CAD.Textures.h"

#include <cmath>
#include <cstring>

#include "foundation/DoubleTools.h"

double NormalizeTextureAngle(double a) {
    // trunc rounds towards 0, so the remainder keeps the sign of a: -725 leaves -5, which the next
    // step lifts to 355.
    a = a - 360.0 * std::trunc(a / 360.0);
    // Both tests use the tolerance: -1e-12 counts as 0 and stays as it is, while 359.99999999999
    // counts as 360 and becomes 0.
    if (TDoubleTools::LessThan(a, 0))
        a += 360.0;
    else if (TDoubleTools::Equals(a, 360.0))
        a = 0;
    return a;
}

// A null aData is replaced by an empty stream, so ToRecord can ask for the size without a null
// test.
TCADTexture::TCADTexture(const ShortString<255>& aId, uint8_t aFiletype, int16_t aDpi,
                         std::unique_ptr<TMemoryStream> aData)
    : fId(aId),
      fFiletype(aFiletype),
      fDpi(aDpi),
      fTexture(aData ? std::move(aData) : std::make_unique<TMemoryStream>()) {}

ICADTexturePtr TCADTexture::FromRecord(std::unique_ptr<TMemoryStream> aTextureData,
                                       const TCADTextureRec& aTextureRec) {
    return std::make_shared<TCADTexture>(ShortString<255>(aTextureRec.fId),
                                         uint8_t(aTextureRec.fFiletype), int16_t(aTextureRec.fDpi),
                                         std::move(aTextureData));
}

TCADTextureRec TCADTexture::ToRecord() const {
    TCADTextureRec rec;
    // No later line sets the reserve bytes, so they reach the stored form as the zeros written
    // here.
    std::memset(&rec, 0, sizeof(rec));
    rec.fId.Assign(fId.View());
    rec.fFiletype = fFiletype;
    rec.fDpi = fDpi;
    // The size is taken from the stream, so a texture read with a record size of 999 but 3 image
    // bytes is written back with 3.
    rec.fTextureSize = fTexture->Size();
    return rec;
}

TCADTextureReference::TCADTextureReference(const ShortString<255>& aTextureId, uint8_t aTextureMode,
                                           double aAngleDeg, const tKoord& aTranslation)
    : fTextureId(aTextureId),
      fTextureMode(aTextureMode),
      fAngleDeg(NormalizeTextureAngle(aAngleDeg)),
      fTranslation(aTranslation) {}

std::unique_ptr<TCADTextureReference> TCADTextureReference::FromRecord(
    const TCADTextureReferenceRec& r) {
    return std::make_unique<TCADTextureReference>(ShortString<255>(r.fTextureId),
                                                  uint8_t(r.fTextureMode), double(r.fAngleDeg),
                                                  tKoord(r.fTranslation));
}

bool TCADTextureReference::Equals(const TCADTextureReference* aOther) const {
    if (!aOther) return false;
    if (aOther == this) return true;
    return fTextureId.View() == aOther->fTextureId.View() && fTextureMode == aOther->fTextureMode &&
           TDoubleTools::Equals(fAngleDeg, aOther->fAngleDeg) &&
           TDoubleTools::Equals(fTranslation.X, aOther->fTranslation.X) &&
           TDoubleTools::Equals(fTranslation.Y, aOther->fTranslation.Y);
}

std::unique_ptr<TCADTextureReference> TCADTextureReference::Clone() const {
    return std::make_unique<TCADTextureReference>(fTextureId, fTextureMode, fAngleDeg,
                                                  fTranslation);
}

TCADTextureReferenceRec TCADTextureReference::ToRecord() const {
    TCADTextureReferenceRec rec;
    std::memset(&rec, 0, sizeof(rec));
    rec.fTextureId.Assign(fTextureId.View());
    rec.fTextureMode = fTextureMode;
    rec.fAngleDeg = fAngleDeg;
    rec.fTranslation = fTranslation;
    return rec;
}

void TCADTextureReference::Rotate(double aAngleDeg) {
    fAngleDeg = NormalizeTextureAngle(fAngleDeg + aAngleDeg);
    // The offset turns by the step alone, since it already contains the earlier turns.
    const double r = aAngleDeg * 3.14159265358979323846 / 180.0;
    const double x = fTranslation.X * std::cos(r) - fTranslation.Y * std::sin(r);
    const double y = fTranslation.X * std::sin(r) + fTranslation.Y * std::cos(r);
    // In these modes both parts are forced to 0 or below after the turn: (3, 4) turned by 90 gives
    // (-4, 3) and is stored as (-4, -3).
    if (fTextureMode == kTextureTiled || fTextureMode == kTextureSingle) {
        fTranslation = tKoord{-std::fabs(x), -std::fabs(y)};
    } else {
        fTranslation = tKoord{x, y};
    }
}

void TCADTextureContainer::AddTexture(const ICADTexturePtr& aTexture) {
    if (!aTexture) return;
    const QByteArray id = aTexture->GetId().Bytes();
    // emplace would silently keep the old texture for a known id, so the test has to come first.
    if (fTextures.count(id)) throw EListError(QStringLiteral("Duplicates not allowed"));
    fTextures.emplace(id, aTexture);
}

ICADTexturePtr TCADTextureContainer::GetTexture(const ShortString<255>& aId) const {
    auto it = fTextures.find(aId.Bytes());
    return it == fTextures.end() ? nullptr : it->second;
}

bool TCADTextureContainer::ContainsTexture(const ShortString<255>& aId) const {
    return fTextures.count(aId.Bytes()) != 0;
}

std::vector<ICADTexturePtr> TCADTextureContainer::Textures() const {
    std::vector<ICADTexturePtr> all;
    all.reserve(fTextures.size());
    for (const auto& [id, t] : fTextures) all.push_back(t);
    return all;
}

int16_t TCADTextureContainer::TextureCount() const {
    // Tested before the cast, because 32768 does not fit into int16_t.
    if (fTextures.size() > 32767) throw ERangeError(QStringLiteral("Range check error"));
    return int16_t(fTextures.size());
}
