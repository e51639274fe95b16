/*
 * Keeps a picture in three linked forms: file bytes in fData, decoded pixels in fWicBitmap, and
 * fBitmap, which MakeBitmap derives from the pixels when drawing, AssignTo or the clipboard needs
 * it. Loading fills the bytes and pixels and drops the old bitmap. Replacing the pixels or the
 * format sets fFormatChanged, and the next SaveToStream then encodes the pixels and keeps the
 * result as the new file bytes. Code that changes fWicBitmap must therefore also reset or replace
 * fBitmap and settle the flag.
 */
#include "cad/paint/quorwicimage.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>

#include "cad/paint/PictureBlobs.h"

namespace {

QString InvalidImageText() { return QStringLiteral("Ungültiges Bild"); }

// The encoder format of each image format; wifOther has none of its own.
const char* const kContainerOf[] = {"bmp", "png", "jpeg", "gif", "tiff", "wmphoto"};

// Case is ignored and aliases are folded, so "JPG" and "jpeg" both give wifJpeg; an unknown or
// empty name gives wifOther.
TWICImageFormat FormatOfContainer(const QByteArray& container) {
    const QByteArray c = container.toLower();
    if (c == "bmp" || c == "dib") return wifBmp;
    if (c == "png") return wifPng;
    if (c == "jpeg" || c == "jpg") return wifJpeg;
    if (c == "tiff" || c == "tif") return wifTiff;
    if (c == "gif") return wifGif;
    if (c == "wmphoto" || c == "jxr") return wifWMPhoto;
    return wifOther;
}

}  // namespace

TQuorWICImage::TQuorWICImage(TPixelFormat aPixelFormat) : fPixelFormat(aPixelFormat) {}

TQuorWICImage::~TQuorWICImage() = default;

void TQuorWICImage::SetSize(int, int) {
    throw EInvalidGraphicOperation(
        QStringLiteral("Die Größe einer WIC-Grafik kann nicht verändert werden"));
}

void TQuorWICImage::LoadFromStream(TStream& stream) {
    fBitmap.reset();
    // Only the rest of the stream counts: size 100 at position 4 gives 96 bytes, and a position
    // past the end gives 0.
    const int64_t n = std::max<int64_t>(0, stream.Size() - stream.Position());
    fData = QByteArray(int(n), Qt::Uninitialized);
    if (n > 0) stream.ReadBuffer(fData.data(), n);
    CheckPictureBlobSize(fData);
    QBuffer buffer(&fData);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QByteArray container = reader.format();
    QImage image;
    // An undetected format skips the decoding. A failed load leaves the picture empty, not with
    // its former pixels.
    if (container.isEmpty() || !reader.read(&image) || image.isNull()) {
        fWicBitmap = QImage();
        fWidth = fHeight = 0;
        throw EInvalidGraphic(InvalidImageText());
    }
    // The reader's own name is kept, so a format that maps to wifOther still has an encoder name
    // for later saves.
    fEncoderContainerFormat = container;
    fImageFormat = FormatOfContainer(container);
    fWicBitmap = std::move(image);
    fWidth = fWicBitmap.width();
    fHeight = fWicBitmap.height();
    fFormatChanged = false;
    Changed();
}

// Const for callers, yet it updates the mutable cache: a second save writes the same bytes without
// encoding again. When encoding fails, fData and the flag stay as they were, so the next save
// tries again.
void TQuorWICImage::SaveToStream(TStream& stream) const {
    if (fFormatChanged) {
        QByteArray encoded;
        QBuffer buffer(&encoded);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, fEncoderContainerFormat);
        if (fWicBitmap.isNull() || !writer.write(fWicBitmap))
            throw EInvalidGraphic(InvalidImageText());
        fData = encoded;
        fFormatChanged = false;
    }
    if (!fData.isEmpty()) stream.WriteBuffer(fData.constData(), fData.size());
}

void TQuorWICImage::MakeBitmap() const {
    // An existing bitmap is taken as current, which holds only while those who replace fWicBitmap
    // reset it.
    if (fBitmap || fWicBitmap.isNull()) return;
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->SetPixelFormat(fPixelFormat);
    bitmap->SetImage(fWicBitmap.convertToFormat(QImage::Format_ARGB32));
    fBitmap = std::move(bitmap);
}

// Null for an empty picture. The object keeps ownership, and the pointer dies when the next load,
// Assign or SetHandle drops the bitmap.
const TBitmap* TQuorWICImage::Bitmap() const {
    MakeBitmap();
    return fBitmap.get();
}

void TQuorWICImage::Draw(TCanvas& canvas, const QRect& rect) {
    MakeBitmap();
    if (fBitmap) fBitmap->Draw(canvas, rect);
}

std::unique_ptr<TGraphic> TQuorWICImage::Clone() const {
    // The pixel format is passed here because Assign does not copy it.
    auto copy = std::make_unique<TQuorWICImage>(fPixelFormat);
    copy->Assign(*this);
    return copy;
}

void TQuorWICImage::Assign(const TQuorWICImage& source) {
    // Without this check, self-assignment would reset fBitmap before copying from it.
    if (&source == this) return;
    fWicBitmap = source.fWicBitmap.copy();
    fBitmap.reset();
    if (source.fBitmap) {
        fBitmap = std::make_unique<TBitmap>();
        fBitmap->Assign(*source.fBitmap);
    }
    fEncoderContainerFormat = source.fEncoderContainerFormat;
    fImageFormat = source.fImageFormat;
    fWidth = source.fWidth;
    fHeight = source.fHeight;
    fData = source.fData;
    fFormatChanged = source.fFormatChanged;
    Changed();
}

// Needs fBitmap set. Bitmap and pixels agree afterwards, so MakeBitmap has nothing to redo.
void TQuorWICImage::RebuildFromBitmap() {
    fData.clear();
    fFormatChanged = true;
    const QImage& pixels = fBitmap->Image();
    fWicBitmap = pixels.convertToFormat(pixels.hasAlphaChannel() ? QImage::Format_ARGB32
                                                                 : QImage::Format_RGB32);
    fWidth = fWicBitmap.width();
    fHeight = fWicBitmap.height();
}

void TQuorWICImage::Assign(const TBitmap& source) {
    fBitmap = std::make_unique<TBitmap>();
    fBitmap->Assign(source);
    RebuildFromBitmap();
    fImageFormat = wifBmp;
    fEncoderContainerFormat = "bmp";
    Changed();
}

void TQuorWICImage::LoadFromClipboardFormat(TClipboardFormat AFormat, const QByteArray& AData,
                                            HPALETTE APalette) {
    // Read before anything is dropped: a damaged clipboard picture leaves this one whole.
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->LoadFromClipboardFormat(AFormat, AData, APalette);
    fBitmap = std::move(bitmap);
    // Image format and encoder stay as they were, unlike in Assign from a bitmap: a PNG picture is
    // still saved as PNG after pasting.
    RebuildFromBitmap();
    Changed();
}

void TQuorWICImage::SaveToClipboardFormat(TClipboardFormat& AFormat, QByteArray& AData,
                                          HPALETTE& APalette) const {
    MakeBitmap();
    if (fBitmap) {
        fBitmap->SaveToClipboardFormat(AFormat, AData, APalette);
        return;
    }
    // Without pixels the caller gets CF_DIB with no data and no palette.
    AFormat = CF_DIB;
    AData.clear();
    APalette = 0;
}

void TQuorWICImage::AssignTo(TBitmap& dest) const {
    MakeBitmap();
    if (fBitmap)
        dest.Assign(*fBitmap);
    else
        dest.SetSize(0, 0);
}

void TQuorWICImage::SetImageFormat(TWICImageFormat value) {
    if (value == fImageFormat) return;
    fImageFormat = value;
    fFormatChanged = true;
    // The enum value is the index, so the table must keep the enum's order: wifTiff is 4 and gives
    // "tiff". wifOther, 6, lies past the six entries and leaves the encoder name alone.
    if (value != wifOther) fEncoderContainerFormat = kContainerOf[value];
}

// Any name is accepted here; one without an encoder raises only when the picture is saved.
void TQuorWICImage::SetEncoderContainerFormat(const QByteArray& value) {
    if (value == fEncoderContainerFormat) return;
    fFormatChanged = true;
    fEncoderContainerFormat = value;
    fImageFormat = FormatOfContainer(value);
}

void TQuorWICImage::SetHandle(const QImage& image) {
    fBitmap.reset();
    fData.clear();
    fFormatChanged = true;
    // The encoder name is kept, so new pixels are saved in the picture's current format.
    fWicBitmap = image.copy();
    fWidth = fWicBitmap.width();
    fHeight = fWicBitmap.height();
    Changed();
}
