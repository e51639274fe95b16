#pragma once
// TCADTextureRenderer: paints a polygon's texture. The image file of a texture is decoded once
// per texture, mode and right-angle rotation into a cached 32-bit image that lives as long as
// the renderer; painting tiles or stretches it over the polygon's box at the texture's physical
// size (pixels / dpi inches at the drawing's scale). The caller's clip keeps it inside the
// polygon. Boxes are in device pixels; a screen box counts its right and bottom edge as inside.

#include <QImage>
#include <QPainterPath>
#include <QRect>
#include <QString>
#include <map>

#include "cad/model/CAD.Textures.h"
#include "cad/paint/Canvas.h"

struct TCADTextureRenderInfo {
    bool fDrawTextures = false;
    const TCADTextureReference* fTextureReference = nullptr;
    ICADTexturePtr fTexture;
    // Millimetres of the drawing per device pixel.
    double fUnitsPerPixel = 0;

    static TCADTextureRenderInfo Init(const TCADTextureReference* aTextureReference,
                                      const ICADTexturePtr& aTexture, double aUnitsPerPixel);
};

class TCADTextureRenderer {
public:
    TCADTextureRenderer() = default;
    TCADTextureRenderer(const TCADTextureRenderer&) = delete;
    TCADTextureRenderer& operator=(const TCADTextureRenderer&) = delete;

    // The polygon's texture over aRgnBox (the clip region's box). An image that does not decode
    // raises EInvalidGraphic and caches nothing; unknown file kinds draw nothing.
    void Draw(ICanvas& aCanvas, const QRect& aRgnBox, const QRect& aScreenBox,
              const TCADTextureRenderInfo& aRenderInfo);
    // The same for a ready graphic, clipped to aRegion for the call.
    void Draw(ICanvas& aCanvas, const QRect& aRgnBox, const QPainterPath& aRegion,
              const TGraphic& aGraphic, int aDpi, const QString& aTextureId,
              const tKoord& aTranslation, double aUnitsPerPixel, uint8_t aTextureMode,
              double aAngleDeg, const QRect& aScreenBox);
    // Paints the image cached under aKey; nothing when it is not cached.
    void Draw(ICanvas& aCanvas, const QRect& aRgnBox, int aDpi, const QString& aKey,
              const tKoord& aTranslation, double aUnitsPerPixel, uint8_t aTextureMode,
              double aAngleDeg, const QRect& aScreenBox);

    // "id_mode_angle": the angle with three decimals and the user's decimal separator; only a
    // right angle is kept, every other angle is keyed as 0.
    static QString CacheKey(const QString& aTextureId, uint8_t aTextureMode, double aAngleDeg);
    // The side of a tile in pixels (at least 1).
    static int TileSize(int aBitmapSide, int aDpi, double aUnitsPerPixel);
    int CacheCount() const { return int(fBitmapTextures.size()); }
    bool IsCached(const QString& aKey) const { return fBitmapTextures.count(aKey) != 0; }

private:
    void CacheImage(const QString& aKey, QImage image, double aAngleDeg);

    std::map<QString, QImage> fBitmapTextures;
};
