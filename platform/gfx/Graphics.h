#pragma once
// Graphics: colours, fonts, pens and brushes, the canvas with GDI's pixel rules over an
// aliased QPainter, and the graphic classes on QImage. QtGui only: a canvas on an image, a
// bitmap and a picture may be used on any thread (one thread at a time per object).

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include "foundation/Basics.h"
#include "platform/gfx/Clipbrd.h"
#include "platform/rtl/EnumSet.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/SysUtils.h"

// ---- Colours ---------------------------------------------------------------------------------

// TColor (foundation/Basics.h) is 0x00BBGGRR; a high byte 0xFF names a system colour by its
// index; clNone and clDefault are markers, no colours.
constexpr TColor clBlack = 0x000000;
constexpr TColor clMaroon = 0x000080;
constexpr TColor clGreen = 0x008000;
constexpr TColor clOlive = 0x008080;
constexpr TColor clNavy = 0x800000;
constexpr TColor clPurple = 0x800080;
constexpr TColor clTeal = 0x808000;
constexpr TColor clGray = 0x808080;
constexpr TColor clSilver = 0xC0C0C0;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clLime = 0x00FF00;
constexpr TColor clYellow = 0x00FFFF;
constexpr TColor clBlue = 0xFF0000;
constexpr TColor clFuchsia = 0xFF00FF;
constexpr TColor clAqua = 0xFFFF00;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clNone = 0x1FFFFFFF;
constexpr TColor clDefault = 0x20000000;
constexpr TColor clScrollBar = TColor(0xFF000000);
constexpr TColor clActiveCaption = TColor(0xFF000002);
constexpr TColor clInactiveCaption = TColor(0xFF000003);
constexpr TColor clMenu = TColor(0xFF000004);
constexpr TColor clWindow = TColor(0xFF000005);
constexpr TColor clWindowFrame = TColor(0xFF000006);
constexpr TColor clMenuText = TColor(0xFF000007);
constexpr TColor clWindowText = TColor(0xFF000008);
constexpr TColor clCaptionText = TColor(0xFF000009);
constexpr TColor clHighlight = TColor(0xFF00000D);
constexpr TColor clHighlightText = TColor(0xFF00000E);
constexpr TColor clBtnFace = TColor(0xFF00000F);
constexpr TColor clBtnShadow = TColor(0xFF000010);
constexpr TColor clGrayText = TColor(0xFF000011);
constexpr TColor clBtnText = TColor(0xFF000012);
constexpr TColor clInactiveCaptionText = TColor(0xFF000013);
constexpr TColor clBtnHighlight = TColor(0xFF000014);
constexpr TColor cl3DDkShadow = TColor(0xFF000015);
constexpr TColor cl3DLight = TColor(0xFF000016);
constexpr TColor clInfoText = TColor(0xFF000017);
constexpr TColor clInfoBk = TColor(0xFF000018);

// A system colour resolved to its value; other colours unchanged (clNone gives white, as
// the screen shows it).
TColor ColorToRGB(TColor color);
QColor ColorToQColor(TColor color);
TColor QColorToColor(const QColor& color);
constexpr TColor RGB(int r, int g, int b) {
    return TColor((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}
constexpr int GetRValue(TColor c) { return int(c & 0xFF); }
constexpr int GetGValue(TColor c) { return int((c >> 8) & 0xFF); }
constexpr int GetBValue(TColor c) { return int((c >> 16) & 0xFF); }

// A 32-bit copy of the image with every pixel of the colour made transparent.
QImage MakeColorTransparent(const QImage& image, TColor color);

// ---- Exceptions ------------------------------------------------------------------------------

// Drawing on a canvas that has no device: "Canvas erlaubt kein Zeichnen".
KARVELL_DECLARE_EXCEPTION(ECanvasNoDrawing, EInvalidOperation);
// A picture of an unknown format or unreadable bytes raises EInvalidGraphic (platform/rtl).

// ---- Font, pen, brush ------------------------------------------------------------------------

enum class TFontStyle : uint8_t { fsBold, fsItalic, fsUnderline, fsStrikeOut };
using TFontStyles = TEnumSet<TFontStyle>;

// A font as the controls name it: face, size in points at 96 dpi (or a height in pixels,
// negative for the character height), styles and colour.
class TFont {
public:
    QString Name = QStringLiteral("MS Sans Serif");
    int Size() const;
    void SetSize(int points);
    int Height() const { return fHeight; }
    void SetHeight(int pixels) { fHeight = pixels; }
    TFontStyles Style;
    TColor Color = clWindowText;
    int PixelsPerInch = 96;

    // The Qt font, the face through the program's font table.
    QFont ToQFont() const;
    void Assign(const TFont& other) { *this = other; }
    bool operator==(const TFont& other) const;

private:
    int fHeight = -11;
};

enum TPenStyle { psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear, psInsideFrame };
enum TPenMode { pmCopy, pmNot, pmXor, pmMergePenNot, pmNotXor, pmMask, pmMerge };

struct TPen {
    TColor Color = clBlack;
    int Width = 1;
    TPenStyle Style = psSolid;
    TPenMode Mode = pmCopy;
};

enum TBrushStyle {
    bsSolid,
    bsClear,
    bsHorizontal,
    bsVertical,
    bsFDiagonal,
    bsBDiagonal,
    bsCross,
    bsDiagCross
};

struct TBrush {
    TColor Color = clWhite;
    TBrushStyle Style = bsSolid;
};

// ---- DrawText flags ------------------------------------------------------------------------

constexpr unsigned DT_TOP = 0x0, DT_LEFT = 0x0, DT_CENTER = 0x1, DT_RIGHT = 0x2, DT_VCENTER = 0x4,
                   DT_BOTTOM = 0x8, DT_WORDBREAK = 0x10, DT_SINGLELINE = 0x20, DT_EXPANDTABS = 0x40,
                   DT_NOCLIP = 0x100, DT_CALCRECT = 0x400, DT_NOPREFIX = 0x800,
                   DT_EDITCONTROL = 0x2000, DT_PATH_ELLIPSIS = 0x4000, DT_END_ELLIPSIS = 0x8000,
                   DT_RTLREADING = 0x20000, DT_WORD_ELLIPSIS = 0x40000, DT_HIDEPREFIX = 0x100000;

class TGraphic;

// ---- Canvas ----------------------------------------------------------------------------------

// Draws on a paint device with GDI's rules: rectangles and ellipses leave out their right and
// bottom edge, LineTo leaves out its end pixel, TextOut places the text's top at y and shows
// "&" as it stands while DrawText takes it as the prefix of an underlined key. A canvas
// without a device raises ECanvasNoDrawing on every drawing call.
class TCanvas {
public:
    TCanvas() = default;
    explicit TCanvas(QPaintDevice* device) : fDevice(device) {}
    TCanvas(const TCanvas&) = delete;
    TCanvas& operator=(const TCanvas&) = delete;
    virtual ~TCanvas();

    QPaintDevice* Device() const { return fDevice; }
    // Ends painting on the old device.
    void SetDevice(QPaintDevice* device);
    bool HandleAllocated() const { return fDevice != nullptr; }
    // Ends the painter so that the device may be read or changed; the next call starts anew.
    void Release();
    // A metafile canvas records instead of painting pixels.
    virtual bool IsMetafile() const { return false; }

    TFont Font;
    TPen Pen;
    TBrush Brush;

    QPoint PenPos() const { return fPenPos; }
    void MoveTo(int x, int y) { fPenPos = QPoint(x, y); }
    void LineTo(int x, int y);
    void Polyline(const std::vector<QPoint>& points);
    void Polygon(const std::vector<QPoint>& points);
    void Rectangle(int left, int top, int right, int bottom);
    void Rectangle(const QRect& r) { Rectangle(r.left(), r.top(), r.right() + 1, r.bottom() + 1); }
    void RoundRect(int left, int top, int right, int bottom, int rx, int ry);
    void Ellipse(int left, int top, int right, int bottom);
    // Fills with the brush (QRect's right and bottom are inside).
    void FillRect(const QRect& rect);
    // A one-pixel frame in the brush colour.
    void FrameRect(const QRect& rect);
    void TextOut(int x, int y, const QString& text);
    void TextRect(const QRect& rect, int x, int y, const QString& text);
    int TextWidth(const QString& text);
    int TextHeight(const QString& text);
    QSize TextExtent(const QString& text);
    // DT_ flags; with DT_CALCRECT the rectangle's right and bottom become the text's extent
    // and nothing is drawn. Answers the height of the text.
    int DrawText(const QString& text, QRect& rect, unsigned flags);
    void Draw(int x, int y, TGraphic& graphic);
    void StretchDraw(const QRect& rect, TGraphic& graphic);
    void DrawImage(const QRect& target, const QImage& image);
    // The pixel's colour (image devices only; clNone elsewhere or outside).
    TColor Pixel(int x, int y);
    void SetPixel(int x, int y, TColor color);
    // Copies from another canvas on an image.
    void CopyRect(const QRect& dest, TCanvas& source, const QRect& sourceRect);
    // The clip rectangle; empty means the whole device.
    QRect ClipRect() const;
    void SetClipRect(const QRect& rect);
    void ClearClipRect() { SetClipRect(QRect()); }

    // The active painter (started on first use).
    QPainter& Painter();

protected:
    // Called before the painter starts; an image canvas makes its image its own first.
    virtual void BeforePaint() {}

private:
    void ApplyPen(QPainter& p, bool forFill = false);
    void ApplyBrush(QPainter& p);
    void PixelLine(QPainter& p, QPoint from, QPoint to);

    QPaintDevice* fDevice = nullptr;
    std::unique_ptr<QPainter> fPainter;
    QPoint fPenPos;
    QRect fClip;
};

// The text as DrawText shows it: "&&" gives "&", a single "&" is left out.
QString StripPrefix(const QString& text);
// Turns DrawText flags into Qt's (the prefix rule included).
int DrawTextFlagsToQt(unsigned flags);

// ---- Graphics --------------------------------------------------------------------------------

// A picture of some format: sized, drawn stretched into a rectangle, read from and written to
// streams.
class TGraphic : public TObject {
public:
    TGraphic() = default;
    TGraphic(const TGraphic&) = delete;
    TGraphic& operator=(const TGraphic&) = delete;
    ~TGraphic() override = default;

    virtual int Width() const = 0;
    virtual int Height() const = 0;
    virtual bool Empty() const { return Width() == 0 || Height() == 0; }
    virtual void SetSize(int width, int height) = 0;
    virtual void Draw(TCanvas& canvas, const QRect& rect) = 0;
    virtual void LoadFromStream(TStream& stream) = 0;
    virtual void SaveToStream(TStream& stream) const = 0;
    // A copy of the same class.
    virtual std::unique_ptr<TGraphic> Clone() const = 0;
    // The picture as pixels (transparent where it is transparent).
    virtual QImage ToImage() const = 0;
    void LoadFromFile(const QString& fileName);
    void SaveToFile(const QString& fileName) const;

    bool Transparent() const { return fTransparent; }
    virtual void SetTransparent(bool value);
    bool Modified() const { return fModified; }
    void SetModified(bool value) { fModified = value; }
    std::function<void(TObject* sender)> OnChange;

protected:
    void Changed();

private:
    bool fTransparent = false;
    bool fModified = false;
};

// Pixel data that several graphics share until one of them changes it.
class TSharedImage {
public:
    TSharedImage() = default;
    TSharedImage(const TSharedImage&) = delete;
    TSharedImage& operator=(const TSharedImage&) = delete;
    virtual ~TSharedImage() = default;
    void Reference() { fRefCount.fetch_add(1, std::memory_order_relaxed); }
    // Frees the image when the last holder lets it go.
    void Release() {
        if (fRefCount.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
    }
    int RefCount() const { return fRefCount.load(std::memory_order_acquire); }

private:
    std::atomic<int> fRefCount{0};
};

class TBitmapImage : public TSharedImage {
public:
    QImage Image;
};

enum TPixelFormat { pfDevice, pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit };
enum TTransparentMode { tmAuto, tmFixed };

class TBitmap;

// The canvas of a bitmap: makes the bitmap's pixels its own before it paints.
class TBitmapCanvas : public TCanvas {
public:
    explicit TBitmapCanvas(TBitmap& owner) : fOwner(owner) {}

protected:
    void BeforePaint() override;

private:
    TBitmap& fOwner;
};

// A bitmap on a QImage; copies share the pixels until one is changed. Reads and writes BMP.
class TBitmap : public TGraphic {
public:
    TBitmap();
    TBitmap(int width, int height);
    ~TBitmap() override;

    int Width() const override { return fImage->Image.width(); }
    int Height() const override { return fImage->Image.height(); }
    void SetSize(int width, int height) override;
    void SetWidth(int width) { SetSize(width, Height()); }
    void SetHeight(int height) { SetSize(Width(), height); }
    TPixelFormat PixelFormat() const { return fPixelFormat; }
    void SetPixelFormat(TPixelFormat format);
    void Draw(TCanvas& canvas, const QRect& rect) override;
    void LoadFromStream(TStream& stream) override;
    void SaveToStream(TStream& stream) const override;
    std::unique_ptr<TGraphic> Clone() const override;
    QImage ToImage() const override;

    // A packed DIB under CF_DIB or CF_BITMAP (Clipbrd.h); EInvalidGraphic for another format
    // or for bytes that are no bitmap. Saving gives CF_DIB and no palette.
    void LoadFromClipboardFormat(TClipboardFormat AFormat, const QByteArray& AData,
                                 HPALETTE APalette);
    void SaveToClipboardFormat(TClipboardFormat& AFormat, QByteArray& AData,
                               HPALETTE& APalette) const;
    // Shares the other's pixels.
    void Assign(const TBitmap& other);
    // Takes a copy of the image (converted to the bitmap's pixel format).
    void SetImage(const QImage& image);
    // The pixels as they stand (painting on the canvas is finished first).
    const QImage& Image() const;
    TCanvas& Canvas() { return fCanvas; }
    // One row of pixels, writable.
    uchar* ScanLine(int row);

    // The colour taken as transparent: the bottom-left pixel in tmAuto.
    TColor TransparentColor() const;
    void SetTransparentColor(TColor color);
    TTransparentMode TransparentMode() const { return fTransparentMode; }
    void SetTransparentMode(TTransparentMode mode) { fTransparentMode = mode; }

private:
    friend class TBitmapCanvas;
    // Makes the pixels this bitmap's own before they change.
    void Unshare();
    QImage::Format QtFormat() const;

    TBitmapImage* fImage;
    TBitmapCanvas fCanvas{*this};
    TPixelFormat fPixelFormat = pfDevice;
    TTransparentMode fTransparentMode = tmAuto;
    TColor fTransparentColor = clDefault;
};

// A picture read and written through Qt's image formats (PNG, JPEG, GIF, ICO).
class TRasterGraphic : public TGraphic {
public:
    explicit TRasterGraphic(const char* format) : fFormat(format) {}
    int Width() const override { return fImage.width(); }
    int Height() const override { return fImage.height(); }
    void SetSize(int width, int height) override;
    void Draw(TCanvas& canvas, const QRect& rect) override;
    void LoadFromStream(TStream& stream) override;
    void SaveToStream(TStream& stream) const override;
    std::unique_ptr<TGraphic> Clone() const override;
    QImage ToImage() const override { return fImage; }
    void SetImage(const QImage& image);
    const char* Format() const { return fFormat; }

private:
    const char* fFormat;
    QImage fImage;
};

class TPngImage : public TRasterGraphic {
public:
    TPngImage() : TRasterGraphic("PNG") {}
};
class TJPEGImage : public TRasterGraphic {
public:
    TJPEGImage() : TRasterGraphic("JPEG") {}
};
class TGIFImage : public TRasterGraphic {
public:
    TGIFImage() : TRasterGraphic("GIF") {}
};
class TIcon : public TRasterGraphic {
public:
    TIcon() : TRasterGraphic("ICO") {}
};

using TGraphicFactory = std::function<std::unique_ptr<TGraphic>()>;

// Holds one graphic of any registered format and loads files by their extension.
class TPicture : public TObject {
public:
    TPicture() = default;
    TPicture(const TPicture&) = delete;
    TPicture& operator=(const TPicture&) = delete;

    TGraphic* Graphic() const { return fGraphic.get(); }
    // Takes a copy; none empties the picture.
    void SetGraphic(const TGraphic* graphic);
    void TakeGraphic(std::unique_ptr<TGraphic> graphic);
    // The bitmap; a picture holding another format is emptied into a new bitmap.
    TBitmap& Bitmap();
    int Width() const { return fGraphic ? fGraphic->Width() : 0; }
    int Height() const { return fGraphic ? fGraphic->Height() : 0; }
    // The format from the extension; EInvalidGraphic for an unknown one.
    void LoadFromFile(const QString& fileName);
    void SaveToFile(const QString& fileName) const;
    // The format from the stream's first bytes; EInvalidGraphic when no registered format
    // reads them.
    void LoadFromStream(TStream& stream);
    void Assign(const TPicture& other) { SetGraphic(other.Graphic()); }

    // The format registry, shared by all threads. Extensions without the dot, any case; a
    // later registration of an extension replaces the earlier one.
    static void RegisterFileFormat(const QString& extension, const QString& description,
                                   TGraphicFactory factory);
    static void UnregisterFileFormat(const QString& extension);
    // A new graphic for the extension, or none.
    static std::unique_ptr<TGraphic> CreateGraphicForExtension(const QString& extension);
    static QStringList RegisteredExtensions();
    static QString FileFormatDescription(const QString& extension);

    std::function<void(TObject* sender)> OnChange;

private:
    void Changed();
    std::unique_ptr<TGraphic> fGraphic;
};
