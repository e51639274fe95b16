/*
 * Loads stored picture bytes into a graphic object and refuses damaged or oversized ones before a
 * decoder sees them. LoadPictureBlob picks the graphic for the kind, reads the stream into memory,
 * has CheckPictureBlobSize look at the PNG chunk lengths and the header size, then rewinds and
 * decodes. Metafiles skip the check and go straight to loading. Failed checks leave as
 * EInvalidGraphic.
 */
#include "cad/paint/PictureBlobs.h"

#include <QBuffer>
#include <QImageReader>
#include <cstdint>
#include <cstring>

#include "cad/paint/Metafile.h"
#include "cad/paint/quorwicimage.h"

namespace {

// A PNG whose chunk claims more bytes than follow is damaged; the decoder would first set aside
// the claimed size, up to gigabytes.
bool PngChunksHold(const QByteArray& bytes) {
    static const char kSignature[] = "\x89PNG\r\n\x1a\n";
    // Bytes without the PNG signature pass here; the header size check still follows for them.
    if (!bytes.startsWith(QByteArrayView(kSignature, 8))) return true;
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.constData());
    const int64_t size = bytes.size();
    for (int64_t at = 8; at + 8 <= size;) {
        // The first byte is widened to 64 bits, so a length with its top bit set stays positive
        // and fails the comparison below.
        const int64_t length = int64_t(p[at]) << 24 | p[at + 1] << 16 | p[at + 2] << 8 | p[at + 3];
        // A chunk takes 12 bytes besides its data: length, type and checksum. With 100 bytes in
        // all and a chunk at 33, at most 55 data bytes fit.
        if (length > size - at - 12) return false;
        if (std::memcmp(p + at + 4, "IEND", 4) == 0) return true;
        at += 12 + length;
    }
    return true;
}

}  // namespace

void CheckPictureBlobSize(const QByteArray& bytes) {
    if (!PngChunksHold(bytes)) throw EInvalidGraphic(QStringLiteral("Ungültiges Bild"));
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    if (size.isValid() && (size.width() > kMaxPictureSide || size.height() > kMaxPictureSide))
        throw EInvalidGraphic(QStringLiteral("Ungültiges Bild"));
}

std::unique_ptr<TGraphic> LoadPictureBlob(TPictureKind kind, TStream& stream) {
    stream.SetPosition(0);
    std::unique_ptr<TGraphic> graphic;
    switch (kind) {
        case TPictureKind::Bitmap: {
            auto bitmap = std::make_unique<TBitmap>();
            bitmap->SetPixelFormat(pf32bit);
            graphic = std::move(bitmap);
            break;
        }
        case TPictureKind::Metafile:
            graphic = std::make_unique<TMetafile>();
            break;
        case TPictureKind::Jpeg:
            graphic = std::make_unique<TQuorWICImage>(pf24bit);
            break;
        case TPictureKind::Png:
            graphic = std::make_unique<TPngImage>();
            break;
    }
    if (kind != TPictureKind::Metafile) {
        QByteArray bytes(int(stream.Size()), Qt::Uninitialized);
        stream.SetPosition(0);
        if (!bytes.isEmpty()) stream.ReadBuffer(bytes.data(), bytes.size());
        CheckPictureBlobSize(bytes);
        // Reading left the position at the end, and the decoder reads from the current position.
        stream.SetPosition(0);
    }
    graphic->LoadFromStream(stream);
    return graphic;
}
