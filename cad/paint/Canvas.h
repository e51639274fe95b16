#pragma once
// ICanvas: everything the drawing painters paint goes through this one surface. Pen, brush and
// text colour are state that the painters set and the drawing calls read, as on a GDI device.
// Two backends: TQPainterCanvas paints with GDI's pixel rules through an aliased QPainter (a
// line leaves out its end pixel, a rectangle its right and bottom edge), TRecordingCanvas logs
// every call with its arguments for exact headless tests.

#include <QImage>
#include <QLine>
#include <QPainter>
#include <QPainterPath>
#include <QPoint>
#include <QRawFont>
#include <QRect>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

#include "platform/gfx/Graphics.h"

// A TrueType font as a GDI font names it: the cell height (ascent plus descent; negative: the
// character height, the em) and the average character width in pixels (0: the face's own
// proportion), the escapement in tenths of a
// degree counter-clockwise, the weight (400 normal, 700 bold).
struct TCanvasFont {
    QString Face = QStringLiteral("ARIAL");
    int Height = 0;
    int Width = 0;
    int Escapement = 0;
    int Weight = 400;
    bool Italic = false;
    bool Underline = false;
    bool operator==(const TCanvasFont&) const = default;
};

// The Qt font of a canvas font: the face through the program's font table ("SYMBOL" through
// the Arial stand-in, whose Greek letters stand for the symbol font), the em size from the cell
// height and the stretch from the average width.
QFont CanvasFontToQFont(const TCanvasFont& font);

class ICanvas {
public:
    virtual ~ICanvas() = default;

    TPen Pen;
    TBrush Brush;
    TColor TextColor = clBlack;

    // The device's pixels per inch (the same both ways); a printer reports its own.
    virtual int PixelsPerInch() const = 0;
    // The pixels of the device; painting far outside it is cut before it is stepped.
    virtual QRect DeviceRect() const = 0;
    virtual bool IsPrinter() const { return false; }

    QPoint PenPos() const { return fPenPos; }
    virtual void MoveTo(int x, int y) { fPenPos = QPoint(x, y); }
    // From the pen position; the end pixel is left out.
    virtual void LineTo(int x, int y) = 0;
    // Hands what is still held back to the device (lines are gathered into runs).
    virtual void Flush() {}
    virtual void Polyline(const std::vector<QPoint>& points) = 0;
    // Filled with the brush, outlined with the pen (alternate fill).
    virtual void Polygon(const std::vector<QPoint>& points) = 0;
    // Several rings filled as one area (holes stay open), alternate or winding fill.
    virtual void PolyPolygon(const std::vector<std::vector<QPoint>>& rings, bool winding) = 0;
    // The ellipse inside left, top .. right, bottom (GDI's box: right and bottom left out).
    virtual void Ellipse(int left, int top, int right, int bottom) = 0;
    // Fills with the brush; QRect's right and bottom are inside.
    virtual void FillRect(const QRect& rect) = 0;
    // A one-pixel frame in the brush colour.
    virtual void FrameRect(const QRect& rect) = 0;
    virtual void SetFont(const TCanvasFont& font) = 0;
    const TCanvasFont& Font() const { return fFont; }
    // The text with its baseline at y, in TextColor, on a transparent background.
    virtual void TextOut(int x, int y, const QString& text) = 0;
    virtual QSize TextExtent(const QString& text) = 0;
    // The ascent of the current font in pixels.
    virtual int FontAscent() = 0;
    // Paint is kept inside the path until ClearClip.
    virtual void SetClipPath(const QPainterPath& path) = 0;
    virtual void ClearClip() = 0;
    // The image stretched into the target; transparent pixels let the canvas show through.
    virtual void DrawImage(const QRect& target, const QImage& image) = 0;
    // Every pixel of the rectangle inverted.
    virtual void InvertRect(const QRect& rect) = 0;
    // A copy of the pixels of the rectangle (a backup to be drawn back later).
    virtual QImage CopyImage(const QRect& rect) = 0;
    // A device that keeps what is drawn rather than its pixels may take a blit that reads the
    // page as it stands: the source and the mask (white where set) of the target's size, the
    // ternary raster operation (foreground, and background where the mask is clear) and the
    // pattern in the brush. False: the caller combines the pixels itself.
    virtual bool RasterBlit(const QRect& target, const QImage& source, uint32_t rop,
                            const QImage* mask) {
        (void)target, (void)source, (void)rop, (void)mask;
        return false;
    }
    // The colour of a pixel; clNone outside the device.
    virtual TColor Pixel(int x, int y) = 0;

protected:
    QPoint fPenPos;
    TCanvasFont fFont;
};

// Paints on a QPainter (of a TCanvas, a QImage or a printer) with antialiasing off.
class TQPainterCanvas : public ICanvas {
public:
    // Paints on the painter; pixel reads need the painter's device to be a QImage.
    TQPainterCanvas(QPainter& painter, int pixelsPerInch, bool printer = false);
    // Paints on the image (kept open until the canvas goes).
    explicit TQPainterCanvas(QImage& image, int pixelsPerInch = 96);
    ~TQPainterCanvas() override;

    int PixelsPerInch() const override { return fPpi; }
    QRect DeviceRect() const override;
    bool IsPrinter() const override { return fPrinter; }
    // Lines of one pen are gathered and drawn as one run, before anything else is drawn.
    void LineTo(int x, int y) override;
    void Flush() override;
    void Polyline(const std::vector<QPoint>& points) override;
    void Polygon(const std::vector<QPoint>& points) override;
    void PolyPolygon(const std::vector<std::vector<QPoint>>& rings, bool winding) override;
    void Ellipse(int left, int top, int right, int bottom) override;
    void FillRect(const QRect& rect) override;
    void FrameRect(const QRect& rect) override;
    void SetFont(const TCanvasFont& font) override;
    void TextOut(int x, int y, const QString& text) override;
    QSize TextExtent(const QString& text) override;
    int FontAscent() override;
    void SetClipPath(const QPainterPath& path) override;
    void ClearClip() override;
    void DrawImage(const QRect& target, const QImage& image) override;
    void InvertRect(const QRect& rect) override;
    QImage CopyImage(const QRect& rect) override;
    TColor Pixel(int x, int y) override;

    // The painter, with the lines held back drawn first.
    QPainter& Painter() {
        Flush();
        return *fPainter;
    }

private:
    void ApplyPen();
    void ApplyBrush();
    QImage* Image() const;

    std::unique_ptr<QPainter> fOwnPainter;
    QPainter* fPainter;
    int fPpi;
    bool fPrinter;
    QFont fQFont;
    // What was last handed to the painter, so that a run of lines sets its pen once.
    TPen fAppliedPen{};
    bool fPenApplied = false;
    bool fTextPenApplied = false;
    TColor fAppliedTextColor = clBlack;
    bool fHasFont = false;
    bool fFontApplied = false;
    QRawFont fRawFont;
    struct tFontEntry {
        TCanvasFont key;
        QFont font;
        QRawFont raw;
    };
    std::vector<tFontEntry> fFontCache;
    std::vector<QLine> fLines;  // drawn with the applied pen
};

// Logs every drawing call, one line each, with the state it draws with:
//   LineTo 0,0-10,5 pen=000000/1/0      (pen colour as hex BBGGRR, width, style)
//   Polygon 3 [0,0 10,0 5,5] pen=... brush=FFFFFF/0
//   TextOut 10,20 "A" font=ARIAL/12/6/0/400/0/0 color=000000
// Pixel reads answer white, copies are white images of the size.
class TRecordingCanvas : public ICanvas {
public:
    explicit TRecordingCanvas(int pixelsPerInch = 96, bool printer = false)
        : fPpi(pixelsPerInch), fPrinter(printer) {}

    int PixelsPerInch() const override { return fPpi; }
    QRect DeviceRect() const override { return Device; }
    bool IsPrinter() const override { return fPrinter; }
    void MoveTo(int x, int y) override;
    void LineTo(int x, int y) override;
    void Polyline(const std::vector<QPoint>& points) override;
    void Polygon(const std::vector<QPoint>& points) override;
    void PolyPolygon(const std::vector<std::vector<QPoint>>& rings, bool winding) override;
    void Ellipse(int left, int top, int right, int bottom) override;
    void FillRect(const QRect& rect) override;
    void FrameRect(const QRect& rect) override;
    void SetFont(const TCanvasFont& font) override;
    void TextOut(int x, int y, const QString& text) override;
    QSize TextExtent(const QString& text) override;
    int FontAscent() override;
    void SetClipPath(const QPainterPath& path) override;
    void ClearClip() override;
    void DrawImage(const QRect& target, const QImage& image) override;
    void InvertRect(const QRect& rect) override;
    QImage CopyImage(const QRect& rect) override;
    TColor Pixel(int x, int y) override;

    QRect Device{0, 0, 4000, 4000};
    // The calls so far; MoveTo is logged only with LogMoves.
    QStringList Calls;
    bool LogMoves = false;
    // The calls whose line starts with the prefix.
    QStringList CallsOf(const QString& prefix) const;

private:
    QString PenText() const;
    QString BrushText() const;

    int fPpi;
    bool fPrinter;
};

// A device rectangle of a computed one: coordinates far beyond any device are cut to +/-1e7 (a
// QRect of larger values overflows), NaN gives an empty one.
QRect SafeDeviceRect(const QRectF& r);
// A device point likewise.
QPoint SafeDevicePoint(const QPointF& p);

// The colour as six hexadecimal digits BBGGRR.
QString ColorText(TColor color);
