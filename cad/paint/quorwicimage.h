#pragma once
// TQuorWICImage: a picture of any format the image readers know, kept as its file bytes (saved
// back unchanged until the format is changed) and decoded pixels; the bitmap it draws through
// is made on demand in the pixel format chosen at creation (24 bits for pictures of drawings).
// Encoders: BMP, PNG, JPEG, TIFF; GIF and HD Photo have none here and raise on saving.

#include <QByteArray>
#include <QImage>
#include <memory>

#include "platform/gfx/Graphics.h"

// Setting the size of a picture that cannot be resized.
KARVELL_DECLARE_EXCEPTION(EInvalidGraphicOperation, Exception);

enum TWICImageFormat { wifBmp, wifPng, wifJpeg, wifGif, wifTiff, wifWMPhoto, wifOther };

class TQuorWICImage : public TGraphic {
public:
    explicit TQuorWICImage(TPixelFormat aPixelFormat = pf32bit);
    ~TQuorWICImage() override;

    int Width() const override { return fWidth; }
    int Height() const override { return fHeight; }
    bool Empty() const override { return fWicBitmap.isNull(); }
    // EInvalidGraphicOperation: "Die Größe einer WIC-Grafik kann nicht verändert werden".
    void SetSize(int width, int height) override;
    void SetWidth(int width) { SetSize(width, fHeight); }
    void SetHeight(int height) { SetSize(fWidth, height); }
    void Draw(TCanvas& canvas, const QRect& rect) override;
    // The bytes from the stream's position to its end; EInvalidGraphic ("Ungültiges Bild")
    // when they do not decode.
    void LoadFromStream(TStream& stream) override;
    // The loaded bytes as they were, or new ones encoded when the format changed.
    void SaveToStream(TStream& stream) const override;
    std::unique_ptr<TGraphic> Clone() const override;
    QImage ToImage() const override { return fWicBitmap; }

    void Assign(const TQuorWICImage& source);
    // The bitmap's pixels; the format becomes BMP (changed).
    void Assign(const TBitmap& source);
    void AssignTo(TBitmap& dest) const;
    // The bitmap from the clipboard's data (Clipbrd.h), and the pixels from the bitmap; data
    // that is no bitmap raises EInvalidGraphic and leaves the picture as it was.
    void LoadFromClipboardFormat(TClipboardFormat AFormat, const QByteArray& AData,
                                 HPALETTE APalette);
    // The bitmap drawn, as clipboard data.
    void SaveToClipboardFormat(TClipboardFormat& AFormat, QByteArray& AData,
                               HPALETTE& APalette) const;

    TWICImageFormat ImageFormat() const { return fImageFormat; }
    void SetImageFormat(TWICImageFormat value);
    // The encoder by its format name ("bmp", "png", "jpeg", "gif", "tiff", "wmphoto", ...).
    const QByteArray& EncoderContainerFormat() const { return fEncoderContainerFormat; }
    void SetEncoderContainerFormat(const QByteArray& value);
    // The decoded pixels (the master); setting them drops the file bytes.
    const QImage& Handle() const { return fWicBitmap; }
    void SetHandle(const QImage& image);
    bool FormatChanged() const { return fFormatChanged; }
    TPixelFormat PixelFormat() const { return fPixelFormat; }
    // The bitmap drawn (made on first need).
    const TBitmap* Bitmap() const;

private:
    void MakeBitmap() const;
    // The pixels taken from fBitmap; the file bytes are to be encoded again.
    void RebuildFromBitmap();

    int fWidth = 0;
    int fHeight = 0;
    mutable std::unique_ptr<TBitmap> fBitmap;
    mutable QByteArray fData;
    QImage fWicBitmap;
    TPixelFormat fPixelFormat;
    TWICImageFormat fImageFormat = wifBmp;
    QByteArray fEncoderContainerFormat = "bmp";
    mutable bool fFormatChanged = false;
};
