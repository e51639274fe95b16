#include "cad/paint/Metafile.h"

#include <QtEndian>
#include <cmath>
#include <mutex>

#include "foundation/Basics.h"

namespace {

std::mutex gPlayerLock;
TMetafilePlayer gPlayer;

int32_t ReadInt32(const QByteArray& b, int offset) {
    return qFromLittleEndian<int32_t>(b.constData() + offset);
}

}  // namespace

TMetafilePlayer SetMetafilePlayer(TMetafilePlayer player) {
    std::lock_guard<std::mutex> guard(gPlayerLock);
    std::swap(gPlayer, player);
    return player;
}

TMetafilePlayer GetMetafilePlayer() {
    std::lock_guard<std::mutex> guard(gPlayerLock);
    return gPlayer;
}

void TMetafile::SetSize(int width, int height) {
    fWidth = std::max(0, width);
    fHeight = std::max(0, height);
    Changed();
}

void TMetafile::SetBytes(const QByteArray& bytes) {
    const int ppi = ScreenPixelsPerInch();
    // Enhanced: EMR_HEADER (type 1) with the frame in 0.01 mm at bytes 24..39.
    if (bytes.size() >= 88 && ReadInt32(bytes, 0) == 1 && ReadInt32(bytes, 40) == 0x464D4520) {
        const double w = double(ReadInt32(bytes, 32)) - ReadInt32(bytes, 24);
        const double h = double(ReadInt32(bytes, 36)) - ReadInt32(bytes, 28);
        fEnhanced = true;
        fWidth = int(std::lround(std::abs(w) * ppi / 2540.0));
        fHeight = int(std::lround(std::abs(h) * ppi / 2540.0));
    } else if (bytes.size() >= 22 && uint32_t(ReadInt32(bytes, 0)) == 0x9AC6CDD7u) {
        // Placeable Windows metafile: bounding box in units of the inch field.
        const auto s16 = [&](int o) { return qFromLittleEndian<int16_t>(bytes.constData() + o); };
        const int inch = qFromLittleEndian<uint16_t>(bytes.constData() + 14);
        fEnhanced = false;
        fWidth = inch > 0 ? int(std::lround(std::abs(s16(10) - s16(6)) * double(ppi) / inch)) : 0;
        fHeight = inch > 0 ? int(std::lround(std::abs(s16(12) - s16(8)) * double(ppi) / inch)) : 0;
    } else if (bytes.size() >= 18 && (qFromLittleEndian<uint16_t>(bytes.constData()) == 1 ||
                                      qFromLittleEndian<uint16_t>(bytes.constData()) == 2)) {
        fEnhanced = false;
        fWidth = fHeight = 0;
    } else {
        throw EInvalidGraphic(QStringLiteral("Ungültiges Bild"));
    }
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

void TMetafile::Draw(TCanvas& canvas, const QRect& rect) {
    const TMetafilePlayer player = GetMetafilePlayer();
    if (player && !fData.isEmpty()) player(canvas, rect, fData);
}

std::unique_ptr<TGraphic> TMetafile::Clone() const {
    auto copy = std::make_unique<TMetafile>();
    copy->fData = fData;
    copy->fWidth = fWidth;
    copy->fHeight = fHeight;
    copy->fEnhanced = fEnhanced;
    copy->SetTransparent(Transparent());
    return copy;
}

QImage TMetafile::ToImage() const {
    const TMetafilePlayer player = GetMetafilePlayer();
    if (!player || fWidth <= 0 || fHeight <= 0) return QImage();
    QImage image(fWidth, fHeight, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        TCanvas canvas(&image);
        player(canvas, image.rect(), fData);
    }
    return image;
}
