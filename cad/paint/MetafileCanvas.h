#pragma once
// TMetafileCanvas: a canvas that records what is painted on it as an enhanced metafile, one
// record per call, in device pixels (MM_TEXT) of a reference device of the canvas's pixels per
// inch. The player plays the picture back to the same calls; other programs that read EMF
// (Inkscape among them) show it.
//   LineTo          MOVETOEX, LINETO        Polyline, Polygon  POLYLINE(16), POLYGON(16)
//   PolyPolygon     SETPOLYFILLMODE, POLYPOLYGON(16)           Ellipse  ELLIPSE
//   FillRect        BITBLT, PATCOPY                             FrameRect  FRAMERGN, 1 x 1
//   InvertRect      BITBLT, DSTINVERT                           TextOut  EXTTEXTOUTW, baseline
//   SetClipPath     a path of polygons, SELECTCLIPPATH (copy)    ClearClip  EXTSELECTCLIPRGN
//   DrawImage       STRETCHDIBITS (ALPHABLEND when the image has alpha)
//   RasterBlit      STRETCHBLT, MASKBLT: raster operations that read the page
// Pens, brushes and fonts become objects when they change. Nothing is read back: pixel reads
// answer clNone, copies are white; blits that read the page are written with their operation.

#include <QByteArray>
#include <QSize>

#include "cad/paint/Canvas.h"

class TMetafileCanvas : public ICanvas {
public:
    // A picture of size pixels at pixelsPerInch.
    explicit TMetafileCanvas(const QSize& size, int pixelsPerInch = 96);

    int PixelsPerInch() const override { return fPpi; }
    QRect DeviceRect() const override { return QRect(QPoint(0, 0), fSize); }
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
    // Written as STRETCHBLT, or MASKBLT with a mask, with the operation and the brush.
    bool RasterBlit(const QRect& target, const QImage& source, uint32_t rop,
                    const QImage* mask) override;
    TColor Pixel(int x, int y) override;

    // The picture so far, closed with its end record and header.
    QByteArray Bytes() const;

private:
    void Rec(uint32_t type, const QByteArray& payload);
    void UsePen();
    void UseBrush();
    void Select(uint32_t& current, uint32_t object);
    void Points(uint32_t type16, uint32_t type32, const std::vector<QPoint>& points);
    QByteArray RegionOf(const QRect& rect) const;
    void PatBlt(const QRect& rect, uint32_t rop);

    QSize fSize;
    int fPpi;
    QByteArray fBody;
    uint32_t fRecords = 0;
    uint32_t fHandles = 1;
    // What the picture has selected: object handles (0: none yet) and what they stand for.
    uint32_t fPenObject = 0, fBrushObject = 0, fFontObject = 0;
    TPen fPenMade{};
    TBrush fBrushMade{};
    TCanvasFont fFontMade;
    bool fTextColorSet = false;
    TColor fTextColorMade = clBlack;
    QFont fQFont;
};

// Fills the rectangle with the gradient of the kind (as the gradient tools number them) from
// one colour to the other, inside the canvas's clip. On a metafile canvas with richText the
// gradient is written in the form rich-text metafiles hold: a bitmap reduced by 12 and
// stretched; elsewhere a bitmap of the rectangle's pixels.
void GradientFillRect(ICanvas& canvas, const QRect& rect, TColor from, TColor to, int kind,
                      bool richText);

// A copy of an enhanced or old-style metafile of size pixels turned by a multiple of 90 degrees,
// as an enhanced metafile (width and height swapped at 90 and 270). A positive angle turns
// clockwise on the page: at 90 degrees (x, y) goes to (height - y, x). No turn: the bytes as
// they are.
QByteArray RotateMetafile(const QByteArray& metafile, const QSize& size, double angle);
