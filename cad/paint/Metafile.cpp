/*
 * Keeps a metafile as its raw bytes beside a pixel size worked out from its header, and paints by
 * replaying those bytes. Streams load through SetBytes, which checks the data before storing it;
 * Draw and ToImage both go through PlayTo. Saving writes the bytes alone, so a size given to
 * SetSize is not saved.
 */
#include "cad/paint/Metafile.h"

#include <QtEndian>
#include <cmath>

#include "cad/paint/Canvas.h"
#include "cad/paint/MetafilePlayer.h"
#include "foundation/Basics.h"
#include "foundation/winlog.h"

void TMetafile::SetSize(int width, int height) {
    fWidth = std::max(0, width);
    fHeight = std::max(0, height);
    Changed();
}

void TMetafile::SetBytes(const QByteArray& bytes) {
    const int ppi = ScreenPixelsPerInch();
    TMetafileHeaderInfo info;
    QString error;
    // Throws before a member is touched, so refused data, empty data included, leaves the old
    // picture in place.
    if (!CheckMetafile(bytes, info, error))
        throw EInvalidGraphic(QStringLiteral("Ungültiges Bild: ") + error);
    fEnhanced = info.enhanced;
    // Sides are in 0.01 mm, 2540 to the inch: 5292 at 96 pixels per inch gives 200. A reversed
    // frame has negative sides, hence abs.
    fWidth = int(std::lround(std::abs(double(info.widthHiMetric)) * ppi / 2540.0));
    fHeight = int(std::lround(std::abs(double(info.heightHiMetric)) * ppi / 2540.0));
    fData = bytes;
    Changed();
}

void TMetafile::LoadFromStream(TStream& stream) {
    const int64_t n = stream.Size() - stream.Position();
    QByteArray bytes(int(std::max<int64_t>(0, n)), Qt::Uninitialized);
    if (!bytes.isEmpty()) stream.ReadBuffer(bytes.data(), bytes.size());
    SetBytes(bytes);
}

void TMetafile::SaveToStream(TStream& stream) const {
    if (!fData.isEmpty()) stream.WriteBuffer(fData.constData(), fData.size());
}

void TMetafile::PlayTo(ICanvas& canvas, const QRect& rect, double turnDegrees) const {
    if (fData.isEmpty()) return;
    const TMetafilePlayResult r = PlayMetafile(canvas, rect, fData, turnDegrees);
    if (!fUnknownLogged && (!r.unknown.empty() || !r.error.isEmpty())) {
        fUnknownLogged = true;
        QStringList kinds;
        for (int k : r.unknown) kinds << QString::number(k);
        SendLogLine(QStringLiteral("Metafile: %1 record types skipped (%2)%3")
                        .arg(r.unknown.size())
                        .arg(kinds.join(QLatin1Char(',')))
                        .arg(r.error.isEmpty() ? QString() : QStringLiteral("; ") + r.error),
                    2);
    }
}

void TMetafile::Draw(TCanvas& canvas, const QRect& rect) {
    TQPainterCanvas c(canvas.Painter(), ScreenPixelsPerInch());
    PlayTo(c, rect);
}

std::unique_ptr<TGraphic> TMetafile::Clone() const {
    auto copy = std::make_unique<TMetafile>();
    // Fields are copied directly because SetBytes would work the size out anew and lose one set by
    // SetSize.
    copy->fData = fData;
    copy->fWidth = fWidth;
    copy->fHeight = fHeight;
    copy->fEnhanced = fEnhanced;
    copy->SetTransparent(Transparent());
    return copy;
}

QImage TMetafile::ToImage() const {
    if (fWidth <= 0 || fHeight <= 0 || fWidth > 16384 || fHeight > 16384) return QImage();
    QImage image(fWidth, fHeight, QImage::Format_ARGB32_Premultiplied);
    // New QImage memory is uninitialised, and the player paints only what the records cover.
    image.fill(Qt::transparent);
    {
        TQPainterCanvas canvas(image, ScreenPixelsPerInch());
        PlayTo(canvas, image.rect());
    }
    return image;
}
