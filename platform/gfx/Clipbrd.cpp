/*
 * Carries numbered clipboard formats over Qt's MIME clipboard and converts between QImage and
 * packed device-independent bitmaps. Raw bytes travel under a MIME type made from the format
 * number; bitmap formats are also offered as an image, and are read from one when the raw bytes
 * are absent. A packed bitmap is a BMP file without its 14-byte file header, so one conversion
 * cuts that header off and the other checks the sizes and rebuilds it. The clipboard methods of
 * TBitmap use the same two conversions.
 */
#include "platform/gfx/Clipbrd.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QtEndian>
#include <memory>

#include "platform/gfx/Graphics.h"

namespace {

constexpr int kMaxSide = 16384;
constexpr int kFileHeaderSize = 14;

QString MimeOf(TClipboardFormat format) {
    return QStringLiteral("application/x-windows-clipboard-format-%1").arg(format);
}

bool IsBitmapFormat(TClipboardFormat format) { return format == CF_DIB || format == CF_BITMAP; }

// There is no bounds check here: PackedDibToImage first makes sure of 12 or 40 bytes, which cover
// the offsets it reads.
uint32_t U32(const QByteArray& b, int at) {
    return qFromLittleEndian<uint32_t>(reinterpret_cast<const uchar*>(b.constData()) + at);
}
uint16_t U16(const QByteArray& b, int at) {
    return qFromLittleEndian<uint16_t>(reinterpret_cast<const uchar*>(b.constData()) + at);
}

}  // namespace

QByteArray ImageToPackedDib(const QImage& image) {
    if (image.isNull()) return QByteArray();
    QByteArray file;
    QBuffer buffer(&file);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "BMP") || file.size() <= kFileHeaderSize) return QByteArray();
    return file.mid(kFileHeaderSize);
}

QImage PackedDibToImage(const QByteArray& dib) {
    if (dib.size() < 12) return QImage();
    const uint32_t headerSize = U32(dib, 0);
    int64_t width, height;
    uint32_t bits, compression = 0, colours = 0, entry = 4;
    if (headerSize == 12) {  // BITMAPCOREHEADER
        width = U16(dib, 4);
        height = U16(dib, 6);
        bits = U16(dib, 10);
        entry = 3;
    } else if (headerSize >= 40 && headerSize <= 124 && dib.size() >= 40) {
        width = int32_t(U32(dib, 4));
        height = int32_t(U32(dib, 8));
        if (U16(dib, 12) != 1) return QImage();
        bits = U16(dib, 14);
        compression = U32(dib, 16);
        colours = U32(dib, 32);
    } else {
        return QImage();
    }
    // A negative height marks rows stored top-down. Only this copy changes; the header keeps its
    // sign for the reader.
    if (height < 0) height = -height;
    if (width <= 0 || width > kMaxSide || height == 0 || height > kMaxSide) return QImage();
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return QImage();
    // A count of 0 stands for the full table, so 4 bits give 16 entries.
    if (colours == 0 && bits <= 8) colours = 1u << bits;
    if (colours > 256) return QImage();
    uint32_t masks = 0;
    if (headerSize == 40 && compression == 3) masks = 12;  // BI_BITFIELDS
    if (headerSize == 40 && compression == 6) masks = 16;  // BI_ALPHABITFIELDS
    // An 8-bit picture with a 40-byte header and a full table has its rows at 40 + 256 * 4 = 1064.
    const int64_t bitsAt = int64_t(headerSize) + masks + int64_t(colours) * entry;
    // Uncompressed rows must all be there; run-length rows are checked by the reader.
    if (compression == 0 || compression == 3 || compression == 6) {
        // Rows are padded to 4 bytes: 10 pixels of 24 bits are 240 bits, which take 32 bytes.
        const int64_t stride = (width * bits + 31) / 32 * 4;
        if (dib.size() < bitsAt + stride * height) return QImage();
    } else if (dib.size() <= bitsAt) {
        return QImage();
    }
    QByteArray file(kFileHeaderSize, '\0');
    uchar* h = reinterpret_cast<uchar*>(file.data());
    h[0] = 'B';
    h[1] = 'M';
    qToLittleEndian<uint32_t>(uint32_t(kFileHeaderSize + dib.size()), h + 2);
    qToLittleEndian<uint32_t>(uint32_t(kFileHeaderSize + bitsAt), h + 10);
    file += dib;
    QImage image;
    if (!image.loadFromData(file, "BMP")) return QImage();
    return image;
}

void SetClipboardData(TClipboardFormat format, const QByteArray& data) {
    auto mime = std::make_unique<QMimeData>();
    mime->setData(MimeOf(format), data);
    if (IsBitmapFormat(format)) {
        // Data that cannot be decoded still goes out under its own format, just without a picture
        // beside it.
        const QImage image = PackedDibToImage(data);
        if (!image.isNull()) mime->setImageData(image);
    }
    // The clipboard takes ownership of the MIME data.
    QGuiApplication::clipboard()->setMimeData(mime.release());
}

QByteArray GetClipboardData(TClipboardFormat format) {
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    if (!mime) return QByteArray();
    if (mime->hasFormat(MimeOf(format))) return mime->data(MimeOf(format));
    if (IsBitmapFormat(format) && mime->hasImage())
        return ImageToPackedDib(qvariant_cast<QImage>(mime->imageData()));
    return QByteArray();
}

bool IsClipboardFormatAvailable(TClipboardFormat format) {
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    return mime &&
           (mime->hasFormat(MimeOf(format)) || (IsBitmapFormat(format) && mime->hasImage()));
}

void TBitmap::LoadFromClipboardFormat(TClipboardFormat AFormat, const QByteArray& AData, HPALETTE) {
    if (!IsBitmapFormat(AFormat))
        throw EInvalidGraphic(QStringLiteral("Unsupported clipboard format"));
    const QImage image = PackedDibToImage(AData);
    if (image.isNull()) throw EInvalidGraphic(QStringLiteral("Bitmap image is not valid"));
    // The pixel format is set first because SetImage converts to the current one, and a format
    // without alpha would drop the channel.
    SetPixelFormat(image.hasAlphaChannel() ? pf32bit : pf24bit);
    SetImage(image);
}

void TBitmap::SaveToClipboardFormat(TClipboardFormat& AFormat, QByteArray& AData,
                                    HPALETTE& APalette) const {
    AFormat = CF_DIB;
    AData = ImageToPackedDib(Image());
    APalette = 0;
}
