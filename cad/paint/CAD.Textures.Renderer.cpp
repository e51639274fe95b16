/*
 * Turns a texture reference into painted tiles or one stretched image. Two Draw overloads make the
 * cache key, decode and cache the image if the key is new, and hand over to the third, which
 * paints from the cache alone. A right angle is turned once, when the image is cached, so its
 * tiles are laid straight; an oblique angle is keyed as 0, cached unturned and turned while
 * painting. CacheKey, CacheImage and the painting overload must therefore agree on what counts as
 * a right angle.
 */
#include "cad/paint/CAD.Textures.Renderer.h"

#include <QPainter>
#include <QTransform>
#include <cmath>

#include "cad/paint/PictureBlobs.h"
#include "foundation/Basics.h"
#include "foundation/DoubleTools.h"
#include "platform/rtl/FormatSettings.h"

namespace {

// 0, 90, 180 or 270 for a right angle, else -1.
int RightAngle(double a) {
    // 360 is in the list so that an angle that compares equal to a full turn folds to 0 through
    // the remainder.
    for (int r : {0, 90, 180, 270, 360})
        if (TDoubleTools::Equals(a, r)) return r % 360;
    return -1;
}

QString AngleText(double a) {
    // Without this a tiny negative angle would round to minus zero and could give a key text with
    // a minus sign.
    if (std::abs(a) < 1e-5) a = 0;
    QString s = QString::number(std::nearbyint(a * 1000.0) / 1000.0, 'f', 3);
    // QString::number writes a point whatever the locale. As the separator ends up in the key,
    // changing it makes the next Draw cache the image afresh.
    s.replace(QLatin1Char('.'), FormatSettings().DecimalSeparator);
    return s;
}

// Integer bounds of the rectangle turned by angle degrees (counter-clockwise on the screen)
// about the centre.
QRect TurnedBounds(const QRect& r, const QPointF& centre, double angle) {
    // The steps reach a point last one first: move the centre to the origin, turn, move back. Qt
    // turns clockwise on a screen whose y runs down, hence the minus.
    QTransform t;
    t.translate(centre.x(), centre.y());
    t.rotate(-angle);
    t.translate(-centre.x(), -centre.y());
    const QRectF b = t.mapRect(QRectF(r.left(), r.top(), r.width(), r.height()));
    // A QRect made from two corners includes the second one, so a right edge at 10 becomes last
    // pixel 9.
    return QRect(QPoint(int(std::lround(b.left())), int(std::lround(b.top()))),
                 QPoint(int(std::lround(b.right())) - 1, int(std::lround(b.bottom())) - 1));
}

// Area rectangles are GDI boxes: right and bottom outside.
QRect Box(int l, int t, int r, int b) { return QRect(l, t, r - l, b - t); }

}  // namespace

TCADTextureRenderInfo TCADTextureRenderInfo::Init(const TCADTextureReference* aTextureReference,
                                                  const ICADTexturePtr& aTexture,
                                                  double aUnitsPerPixel) {
    TCADTextureRenderInfo info;
    // The reference is kept as a plain pointer and must outlive the info, while the texture is
    // held by its shared pointer.
    info.fTextureReference = aTextureReference;
    info.fTexture = aTexture;
    info.fUnitsPerPixel = aUnitsPerPixel;
    info.fDrawTextures = true;
    return info;
}

QString TCADTextureRenderer::CacheKey(const QString& aTextureId, uint8_t aTextureMode,
                                      double aAngleDeg) {
    // Normalising first lets equal angles share an entry: -90 is keyed as 270.
    const int right = RightAngle(NormalizeTextureAngle(aAngleDeg));
    return aTextureId + QLatin1Char('_') + QString::number(aTextureMode) + QLatin1Char('_') +
           AngleText(right >= 0 ? right : 0);
}

int TCADTextureRenderer::TileSize(int aBitmapSide, int aDpi, double aUnitsPerPixel) {
    // Pixels over dpi give inches, then millimetres, then device pixels. 300 pixels at 150 dpi are
    // 2 inches; at 0.2 mm per pixel that is 253.9999999, rounded to 254.
    const double v = double(aBitmapSide) / aDpi * 25.39999999 / aUnitsPerPixel;
    // A zero dpi or scale gives infinity or NaN, which must not reach the conversion to int. The
    // cap of 1e9 below keeps large finite values inside int as well.
    if (!std::isfinite(v)) return 1;
    const double r = std::nearbyint(v);
    return r < 1 ? 1 : int(std::min(r, 1e9));
}

void TCADTextureRenderer::CacheImage(const QString& aKey, QImage image, double aAngleDeg) {
    image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int right = RightAngle(NormalizeTextureAngle(aAngleDeg));
    // Both 0 and -1 (oblique) leave the image as decoded. A turn by 90 or 270 swaps the sides, and
    // the tile size is later taken from the swapped ones.
    if (right > 0) {
        QTransform t;
        t.rotate(-right);
        image = image.transformed(t);
    }
    fBitmapTextures[aKey] = std::move(image);
}

void TCADTextureRenderer::Draw(ICanvas& aCanvas, const QRect& aRgnBox, const QRect& aScreenBox,
                               const TCADTextureRenderInfo& aRenderInfo) {
    // Leaving here, before the decoding, means a polygon off the screen costs no image and no
    // cache entry.
    if (!aRgnBox.intersects(aScreenBox) || !aRenderInfo.fTexture || !aRenderInfo.fTextureReference)
        return;
    const TCADTextureReference& ref = *aRenderInfo.fTextureReference;
    const QString id = ShortStringToText(ref.TextureId(), false, false);
    const QString key = CacheKey(id, ref.TextureMode(), ref.AngleDeg());
    // The id stands for the image: once its key is cached, the texture's stream is not read again.
    if (!IsCached(key)) {
        TPictureKind kind;
        switch (aRenderInfo.fTexture->GetFiletype()) {
            case kTextureBitmap:
                kind = TPictureKind::Bitmap;
                break;
            case kTextureMetafile:
                kind = TPictureKind::Metafile;
                break;
            case kTextureJpeg:
                kind = TPictureKind::Jpeg;
                break;
            case kTexturePng:
                kind = TPictureKind::Png;
                break;
            default:
                return;
        }
        TMemoryStream* stream = aRenderInfo.fTexture->GetTextureStream();
        if (!stream) return;
        const std::unique_ptr<TGraphic> graphic = LoadPictureBlob(kind, *stream);
        QImage image = graphic->ToImage();
        // A metafile without a player has no pixels yet: nothing to cache.
        if (image.isNull()) return;
        // Reached only after a successful decode, so an exception from loading leaves the cache as
        // it was.
        CacheImage(key, std::move(image), ref.AngleDeg());
    }
    Draw(aCanvas, aRgnBox, aRenderInfo.fTexture->GetDpi(), key, ref.Translation(),
         aRenderInfo.fUnitsPerPixel, ref.TextureMode(), ref.AngleDeg(), aScreenBox);
}

void TCADTextureRenderer::Draw(ICanvas& aCanvas, const QRect& aRgnBox, const QPainterPath& aRegion,
                               const TGraphic& aGraphic, int aDpi, const QString& aTextureId,
                               const tKoord& aTranslation, double aUnitsPerPixel,
                               uint8_t aTextureMode, double aAngleDeg, const QRect& aScreenBox) {
    const QString key = CacheKey(aTextureId, aTextureMode, aAngleDeg);
    if (!IsCached(key)) {
        QImage image = aGraphic.ToImage();
        if (image.isNull()) return;
        CacheImage(key, std::move(image), aAngleDeg);
    }
    // Set only once an image is certain, so the return above leaves the canvas's clip untouched.
    // The clip is switched off afterwards, not put back to what the caller had.
    aCanvas.SetClipPath(aRegion);
    Draw(aCanvas, aRgnBox, aDpi, key, aTranslation, aUnitsPerPixel, aTextureMode, aAngleDeg,
         aScreenBox);
    aCanvas.ClearClip();
}

void TCADTextureRenderer::Draw(ICanvas& aCanvas, const QRect& aRgnBox, int aDpi,
                               const QString& aKey, const tKoord& aTranslation,
                               double aUnitsPerPixel, uint8_t aTextureMode, double aAngleDeg,
                               const QRect& aScreenBox) {
    const double angle = NormalizeTextureAngle(aAngleDeg);
    const bool right = RightAngle(angle) >= 0;
    const auto it = fBitmapTextures.find(aKey);
    // Written as a negated comparison so that a NaN scale is turned away too, before it is used as
    // a divisor.
    if (it == fBitmapTextures.end() || aDpi <= 0 || !(aUnitsPerPixel > 0)) return;
    const QImage& bitmap = it->second;

    const int dx = int(std::nearbyint(aTranslation.X / aUnitsPerPixel));
    const int dy = int(std::nearbyint(aTranslation.Y / aUnitsPerPixel));
    // The translation moves only the left and top edge; right and bottom stay on the region's box.
    // With a box from 0 to 100 and a shift of 30 pixels the area runs from 30 to 100, so a single
    // image is stretched over 70 pixels, not 100.
    const int left = aRgnBox.left() + dx, top = aRgnBox.top() + dy;
    const int rightEdge = aRgnBox.left() + aRgnBox.width(),
              bottomEdge = aRgnBox.top() + aRgnBox.height();
    const QRect area = Box(left, top, rightEdge, bottomEdge);

    if (aTextureMode == kTextureSingle) {
        aCanvas.DrawImage(area, bitmap);
        return;
    }
    // Any other mode paints nothing, although its image has been cached by then.
    if (aTextureMode != kTextureTiled) return;

    // The sides are those of the cached image, already swapped for a quarter turn.
    const int tileW = TileSize(bitmap.width(), aDpi, aUnitsPerPixel);
    const int tileH = TileSize(bitmap.height(), aDpi, aUnitsPerPixel);
    // One scaled copy serves every tile.
    const QImage tile = bitmap.scaled(tileW, tileH, Qt::IgnoreAspectRatio, Qt::FastTransformation);

    if (right) {
        // Rounded up, so a part tile covers the remainder and the clip cuts it. An area of 200
        // with tiles of 51 needs 4 columns.
        const int cols = int(std::ceil(double(area.width()) / tileW));
        const int rows = int(std::ceil(double(area.height()) / tileH));
        // A translation beyond the box makes the area's width or height negative, and with it
        // these counts.
        if (cols < 1 || rows < 1) return;
        // Only the tiles that reach the screen box: the others would all be clipped away,
        // and a deep zoom would make their count explode.
        const int c0 = std::max(0, (aScreenBox.left() - area.left()) / tileW);
        // The screen's right edge counts as inside. With the area starting at -1000, the screen
        // ending at 400 and tiles of 51, 1400 / 51 gives column 27, which covers 377 to 427.
        const int c1 = std::min(cols - 1, (aScreenBox.right() - area.left()) / tileW);
        const int r0 = std::max(0, (aScreenBox.top() - area.top()) / tileH);
        const int r1 = std::min(rows - 1, (aScreenBox.bottom() - area.top()) / tileH);
        for (int r = r0; r <= r1; ++r)
            for (int c = c0; c <= c1; ++c)
                aCanvas.DrawImage(
                    QRect(area.left() + c * tileW, area.top() + r * tileH, tileW, tileH), tile);
        return;
    }

    // Oblique tiling turns about the centre of the whole area, not of its visible part, so the
    // pattern stays fixed to the polygon while the view scrolls.
    const QPointF centre((area.left() + rightEdge) / 2, (area.top() + bottomEdge) / 2);
    // Turning the area back by the angle gives its bounds in the frame where the tiles lie
    // straight.
    const QRect areaBounds = TurnedBounds(area, centre, -angle);
    const int visL = std::max(area.left(), aScreenBox.left());
    const int visT = std::max(area.top(), aScreenBox.top());
    // The screen box includes its last pixel, so one is added to get an edge that lies outside, as
    // Box expects.
    const int visR = std::min(rightEdge, aScreenBox.right() + 1);
    const int visB = std::min(bottomEdge, aScreenBox.bottom() + 1);
    if (visR <= visL || visB <= visT) return;
    const QRect visible = Box(visL, visT, visR, visB);
    const QRect visBounds = TurnedBounds(visible, centre, -angle);
    // How far the visible part starts inside a tile, which keeps the grid anchored at the area's
    // corner. A distance of 130 with tiles of 51 gives 28, so the first tile starts at -28.
    int offX = (visBounds.left() - areaBounds.left()) % tileW;
    int offY = (visBounds.top() - areaBounds.top()) % tileH;
    // The remainder keeps the sign of its dividend, and a negative offset would leave a strip
    // without tiles at the edge.
    if (offX < 0) offX = 0;
    if (offY < 0) offY = 0;

    // Sized by the visible part alone, so a deep zoom does not need an image as large as the whole
    // area.
    QImage temp(visBounds.size(), QImage::Format_ARGB32_Premultiplied);
    temp.fill(Qt::transparent);
    {
        // The painter lives in its own block because it must have finished before temp is read as
        // an image.
        QPainter p(&temp);
        // The offset counts too: 200 pixels with an offset of 28 need 5 tiles of 51, not 4.
        const int cols = int(std::ceil(double(temp.width() + offX) / tileW));
        const int rows = int(std::ceil(double(temp.height() + offY) / tileH));
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c)
                p.drawImage(QPoint(c * tileW - offX, r * tileH - offY), tile);
    }
    QImage turned(visible.size(), QImage::Format_ARGB32_Premultiplied);
    turned.fill(Qt::transparent);
    {
        QPainter p(&turned);
        // Lays the centre of temp on the centre of the result and turns about it. As temp holds
        // the bounds of the visible box turned back, the turned tiles reach into all four corners.
        p.translate(turned.width() / 2.0, turned.height() / 2.0);
        p.rotate(-angle);
        p.translate(-temp.width() / 2.0, -temp.height() / 2.0);
        p.drawImage(QPoint(0, 0), temp);
    }
    // Source and target have the same size, so the pixels are copied without scaling.
    aCanvas.DrawImage(visible, turned);
}
