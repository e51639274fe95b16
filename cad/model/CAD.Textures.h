#pragma once
// Textures of filled polygons: the texture (an image kept as the bytes of its file), the
// reference a polygon carries (texture id, mode, angle, offset) and a drawing's collection of
// textures keyed by id. Both texture and reference have a stored record form.

#include <QByteArray>
#include <map>
#include <memory>
#include <vector>

#include "cad/model/CAD.Definitions.h"
#include "platform/rtl/Streams.h"

// File kinds.
constexpr uint8_t kTextureBitmap = 1;
constexpr uint8_t kTextureMetafile = 2;
constexpr uint8_t kTextureJpeg = 3;
constexpr uint8_t kTexturePng = 4;
// Modes: tiled over the polygon, or one image stretched over it; others draw nothing.
constexpr uint8_t kTextureTiled = 1;
constexpr uint8_t kTextureSingle = 2;

#pragma pack(push, 1)
// Stored texture head (367 bytes); fTextureSize image bytes follow it in a drawing stream.
struct TCADTextureRec {
    tRecShortString<255> fId;
    uint8_t fFiletype;
    int16_t fDpi;
    int64_t fTextureSize;
    uint8_t fReserve[100];
};
// Stored texture reference (381 bytes).
struct TCADTextureReferenceRec {
    tRecShortString<255> fTextureId;
    uint8_t fTextureMode;
    double fAngleDeg;
    tKoordRec fTranslation;
    uint8_t fReserve[100];
};
#pragma pack(pop)
static_assert(sizeof(TCADTextureRec) == 367 && offsetof(TCADTextureRec, fFiletype) == 256 &&
              offsetof(TCADTextureRec, fDpi) == 257 &&
              offsetof(TCADTextureRec, fTextureSize) == 259 &&
              offsetof(TCADTextureRec, fReserve) == 267);
static_assert(sizeof(TCADTextureReferenceRec) == 381 &&
              offsetof(TCADTextureReferenceRec, fTextureMode) == 256 &&
              offsetof(TCADTextureReferenceRec, fAngleDeg) == 257 &&
              offsetof(TCADTextureReferenceRec, fTranslation) == 265 &&
              offsetof(TCADTextureReferenceRec, fReserve) == 281);

// An angle in degrees brought into [0, 360); a value equal to 0 or 360 within the program-wide
// tolerance gives 0 resp. stays.
double NormalizeTextureAngle(double a);

class ICADTexture {
public:
    virtual ~ICADTexture() = default;
    virtual ShortString<255> GetId() const = 0;
    virtual uint8_t GetFiletype() const = 0;
    virtual int16_t GetDpi() const = 0;
    // The image file's bytes; the texture's own stream.
    virtual TMemoryStream* GetTextureStream() const = 0;
    virtual TCADTextureRec ToRecord() const = 0;
};
using ICADTexturePtr = std::shared_ptr<ICADTexture>;

class TCADTexture : public ICADTexture {
public:
    // Takes aData over.
    TCADTexture(const ShortString<255>& aId, uint8_t aFiletype, int16_t aDpi,
                std::unique_ptr<TMemoryStream> aData);
    // fTextureSize of the record is not checked against the stream.
    static ICADTexturePtr FromRecord(std::unique_ptr<TMemoryStream> aTextureData,
                                     const TCADTextureRec& aTextureRec);

    ShortString<255> GetId() const override { return fId; }
    uint8_t GetFiletype() const override { return fFiletype; }
    int16_t GetDpi() const override { return fDpi; }
    TMemoryStream* GetTextureStream() const override { return fTexture.get(); }
    TCADTextureRec ToRecord() const override;

private:
    ShortString<255> fId;
    uint8_t fFiletype;
    int16_t fDpi;
    std::unique_ptr<TMemoryStream> fTexture;
};

class TCADTextureReference {
public:
    TCADTextureReference(const ShortString<255>& aTextureId, uint8_t aTextureMode, double aAngleDeg,
                         const tKoord& aTranslation);
    static std::unique_ptr<TCADTextureReference> FromRecord(
        const TCADTextureReferenceRec& aTextureRefRec);

    // Same id (bytes, case-sensitive), mode, and angle and offset within the tolerance.
    bool Equals(const TCADTextureReference* aOther) const;
    std::unique_ptr<TCADTextureReference> Clone() const;
    TCADTextureReferenceRec ToRecord() const;
    // Turns the texture by aAngleDeg; tiled and single textures keep their origin at or
    // before the polygon's box corner.
    void Rotate(double aAngleDeg);

    const ShortString<255>& TextureId() const { return fTextureId; }
    uint8_t TextureMode() const { return fTextureMode; }
    double AngleDeg() const { return fAngleDeg; }
    const tKoord& Translation() const { return fTranslation; }

private:
    ShortString<255> fTextureId;
    uint8_t fTextureMode;
    double fAngleDeg;
    tKoord fTranslation;
};

class TCADTextureContainer {
public:
    void Clear() { fTextures.clear(); }
    // A present id raises EListError; the container is then unchanged.
    void AddTexture(const ICADTexturePtr& aTexture);
    ICADTexturePtr GetTexture(const ShortString<255>& aId) const;
    bool ContainsTexture(const ShortString<255>& aId) const;
    // In no particular order.
    std::vector<ICADTexturePtr> Textures() const;
    // ERangeError above 32767 textures.
    int16_t TextureCount() const;
    bool ContainsTextures() const { return !fTextures.empty(); }

private:
    std::map<QByteArray, ICADTexturePtr> fTextures;
};
