/*
 * Implements GDI-style drawing over Qt: colours, fonts, a canvas, bitmaps and other graphics,
 * their decoding, and a registry of formats by file extension. TCanvas opens a QPainter on its
 * device at the first drawing call and keeps it until Release. Copies of a TBitmap share one
 * counted image, which its canvas unshares before a painter opens; code that reads or replaces the
 * pixels must therefore release the painter first. Stream data goes through DecodePicture, which
 * checks the claimed sizes before Qt decodes. TPicture chooses the graphic by extension or by
 * content and passes its changes on.
 */
#include "platform/gfx/Graphics.h"

#include <QBuffer>
#include <QFontMetrics>
#include <QImageReader>
#include <QMutex>
#include <QPainterPath>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>

#include "foundation/FontNames.h"
#include "platform/gfx/SysColors.h"
#include "platform/win/FileStream.h"

namespace {

// The system colours of a light desktop theme, as 0xRRGGBB by index.
constexpr uint32_t kSystemColors[] = {
    0xC8C8C8, 0x000000, 0x99B4D1, 0xBFCDDB, 0xF0F0F0, 0xFFFFFF, 0x646464, 0x000000,
    0x000000, 0x000000, 0xB4B4B4, 0xF4F7FC, 0xABABAB, 0x0078D7, 0xFFFFFF, 0xF0F0F0,
    0xA0A0A0, 0x6D6D6D, 0x000000, 0x000000, 0xFFFFFF, 0x696969, 0xE3E3E3, 0x000000,
    0xFFFFE1, 0x000000, 0x0066CC, 0xB9D1EA, 0xD7E4F2, 0x3399FF, 0xF0F0F0};

constexpr int kSystemColorCount = int(std::size(kSystemColors));

// The table as colour references, readable from any thread.
struct TSystemColorTable {
    // Each colour is an atomic of its own, so a reader sees an old or a new colour but never a
    // mixture. Nothing ties two entries together: reading several while another thread sets them
    // can give some of each.
    std::atomic<TColor> colors[kSystemColorCount];
    TSystemColorTable() {
        for (int i = 0; i < kSystemColorCount; ++i) {
            const uint32_t rgb = kSystemColors[i];
            colors[i] = RGB(int(rgb >> 16), int((rgb >> 8) & 0xFF), int(rgb & 0xFF));
        }
    }
};

std::atomic<TColor>& SystemColor(int index) {
    // Built at the first call, which C++ makes thread-safe, so colours can be asked for even while
    // other static objects are being constructed.
    static TSystemColorTable table;
    return table.colors[index];
}

}  // namespace

TColor GetSysColor(int index) {
    // An unknown index reads as the button face colour, whereas SetSysColor ignores it.
    if (index < 0 || index >= kSystemColorCount) index = int(clBtnFace & 0xFF);
    return SystemColor(index).load(std::memory_order_relaxed);
}

void SetSysColor(int index, TColor rgb) {
    if (index < 0 || index >= kSystemColorCount) return;
    SystemColor(index).store(rgb & 0xFFFFFFu, std::memory_order_relaxed);
}

TColor ColorToRGB(TColor color) {
    // A top byte of 0xFF marks a system colour with its index in the low byte. These must be
    // resolved before the mask below, which would turn the index into a plain red value.
    if ((color & 0xFF000000u) == 0xFF000000u) return GetSysColor(int(color & 0xFFu));
    if (color == clNone || color == clDefault) return clWhite;
    return color & 0xFFFFFFu;
}

QColor ColorToQColor(TColor color) {
    const TColor c = ColorToRGB(color);
    return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}

TColor QColorToColor(const QColor& color) { return RGB(color.red(), color.green(), color.blue()); }

// ---- Font ------------------------------------------------------------------------------------

int TFont::Size() const { return -MulDiv(fHeight, 72, PixelsPerInch); }

// A negative height is a character height in pixels. At 96 pixels an inch 10 points become -13,
// and Size turns that back into 10, because MulDiv rounds to the nearest.
void TFont::SetSize(int points) { fHeight = -MulDiv(points, PixelsPerInch, 72); }

QFont TFont::ToQFont() const {
    QFont f(PlatformFontFamily(Name));
    // A positive height includes the internal leading; Qt knows only the character height.
    f.setPixelSize(std::max(1, fHeight < 0 ? -fHeight : fHeight * 4 / 5));
    f.setBold(Style.Contains(TFontStyle::fsBold));
    f.setItalic(Style.Contains(TFontStyle::fsItalic));
    f.setUnderline(Style.Contains(TFontStyle::fsUnderline));
    f.setStrikeOut(Style.Contains(TFontStyle::fsStrikeOut));
    return f;
}

bool TFont::operator==(const TFont& other) const {
    return Name == other.Name && fHeight == other.fHeight && Style == other.Style &&
           Color == other.Color;
}

// ---- Canvas ----------------------------------------------------------------------------------

QString StripPrefix(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // The character after an ampersand is taken as it is, so a doubled one leaves a single
        // one: "&File" gives "File" and "A && B" gives "A & B". An ampersand at the very end is
        // dropped.
        if (text[i] == QLatin1Char('&') && i + 1 < text.size())
            ++i;
        else if (text[i] == QLatin1Char('&'))
            continue;
        out += text[i];
    }
    return out;
}

// Where flags exclude each other the first test wins: centred before right-aligned, vertically
// centred before bottom, and a single line before word breaks.
int DrawTextFlagsToQt(unsigned flags) {
    int q = 0;
    if (flags & DT_CENTER)
        q |= Qt::AlignHCenter;
    else if (flags & DT_RIGHT)
        q |= Qt::AlignRight;
    else
        q |= Qt::AlignLeft;
    // Vertical placement holds only for single lines, as with GDI.
    if ((flags & DT_SINGLELINE) && (flags & DT_VCENTER))
        q |= Qt::AlignVCenter;
    else if ((flags & DT_SINGLELINE) && (flags & DT_BOTTOM))
        q |= Qt::AlignBottom;
    else
        q |= Qt::AlignTop;
    if (flags & DT_SINGLELINE)
        q |= Qt::TextSingleLine;
    else if (flags & DT_WORDBREAK)
        q |= Qt::TextWordWrap;
    if (flags & DT_EXPANDTABS) q |= Qt::TextExpandTabs;
    if (!(flags & DT_NOPREFIX))
        q |= (flags & DT_HIDEPREFIX) ? Qt::TextHideMnemonic : Qt::TextShowMnemonic;
    return q;
}

TCanvas::~TCanvas() { Release(); }

void TCanvas::SetDevice(QPaintDevice* device) {
    // The painter is ended while its old device still exists. Owners of a device must therefore
    // switch or clear it here before they destroy it.
    Release();
    fDevice = device;
}

void TCanvas::Release() {
    if (fPainter) {
        if (fPainter->isActive()) fPainter->end();
        fPainter.reset();
    }
}

// The reference holds only until the next Release or SetDevice, and many calls on a bitmap or
// canvas end the painter. Drawing methods therefore fetch it anew each time.
QPainter& TCanvas::Painter() {
    if (!fDevice) throw ECanvasNoDrawing(QStringLiteral("Canvas erlaubt kein Zeichnen"));
    if (!fPainter || !fPainter->isActive()) {
        // This runs before the device is used, because a bitmap's canvas may swap its shared image
        // for an own copy here and so change fDevice.
        BeforePaint();
        fPainter = std::make_unique<QPainter>();
        if (!fPainter->begin(fDevice)) {
            fPainter.reset();
            throw ECanvasNoDrawing(QStringLiteral("Canvas erlaubt kein Zeichnen"));
        }
        fPainter->setRenderHint(QPainter::Antialiasing, false);
        // A new painter knows no clip, so the stored one is applied each time a painter is opened.
        if (fClip.isValid()) fPainter->setClipRect(fClip);
    }
    return *fPainter;
}

QRect TCanvas::ClipRect() const {
    if (fClip.isValid()) return fClip;
    if (!fDevice) return QRect();
    return QRect(0, 0, fDevice->width(), fDevice->height());
}

void TCanvas::SetClipRect(const QRect& rect) {
    // The rectangle is kept for painters opened later; an invalid one stands for no clip and makes
    // ClipRect report the whole device.
    fClip = rect;
    if (fPainter && fPainter->isActive()) {
        if (rect.isValid())
            fPainter->setClipRect(rect);
        else
            fPainter->setClipping(false);
    }
}

void TCanvas::ApplyPen(QPainter& p, bool forFill) {
    if (Pen.Style == psClear || (forFill && Pen.Width <= 0)) {
        p.setPen(Qt::NoPen);
    } else {
        QPen pen(ColorToQColor(Pen.Color));
        // Width 0 is Qt's cosmetic pen, which stays one pixel wide under any scaling.
        pen.setWidth(Pen.Width <= 1 ? 0 : Pen.Width);
        switch (Pen.Style) {
            case psDash:
                pen.setStyle(Qt::DashLine);
                break;
            case psDot:
                pen.setStyle(Qt::DotLine);
                break;
            case psDashDot:
                pen.setStyle(Qt::DashDotLine);
                break;
            case psDashDotDot:
                pen.setStyle(Qt::DashDotDotLine);
                break;
            default:
                pen.setStyle(Qt::SolidLine);
        }
        pen.setCapStyle(Pen.Width > 1 ? Qt::RoundCap : Qt::FlatCap);
        pen.setJoinStyle(Pen.Width > 1 ? Qt::RoundJoin : Qt::MiterJoin);
        p.setPen(pen);
    }
    // The mode stays on the painter after the call. That is why fills, text and images set
    // SourceOver again: after an XOR line they would otherwise be combined with the background.
    switch (Pen.Mode) {
        case pmNot:
            p.setCompositionMode(QPainter::RasterOp_NotDestination);
            break;
        case pmXor:
            p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
            break;
        case pmNotXor:
            p.setCompositionMode(QPainter::RasterOp_NotSourceXorDestination);
            break;
        case pmMask:
            p.setCompositionMode(QPainter::RasterOp_SourceAndDestination);
            break;
        case pmMerge:
            p.setCompositionMode(QPainter::RasterOp_SourceOrDestination);
            break;
        case pmMergePenNot:
            p.setCompositionMode(QPainter::RasterOp_SourceOrNotDestination);
            break;
        default:
            p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
}

void TCanvas::ApplyBrush(QPainter& p) {
    if (Brush.Style == bsClear) {
        p.setBrush(Qt::NoBrush);
        return;
    }
    Qt::BrushStyle style = Qt::SolidPattern;
    switch (Brush.Style) {
        case bsHorizontal:
            style = Qt::HorPattern;
            break;
        case bsVertical:
            style = Qt::VerPattern;
            break;
        case bsFDiagonal:
            style = Qt::FDiagPattern;
            break;
        case bsBDiagonal:
            style = Qt::BDiagPattern;
            break;
        case bsCross:
            style = Qt::CrossPattern;
            break;
        case bsDiagCross:
            style = Qt::DiagCrossPattern;
            break;
        default:
            break;
    }
    p.setBrush(QBrush(ColorToQColor(Brush.Color), style));
}

// A one-pixel line from one point to another without the end point, stepped as GDI does.
void TCanvas::PixelLine(QPainter& p, QPoint from, QPoint to) {
    // Bresenham's method with dy kept negative, so a single error value serves both axes and all
    // eight directions.
    const int dx = std::abs(to.x() - from.x()), dy = -std::abs(to.y() - from.y());
    const int sx = from.x() < to.x() ? 1 : -1, sy = from.y() < to.y() ? 1 : -1;
    // The end point is left out, so a line to its own start draws nothing.
    if (dx == 0 && dy == 0) return;
    QPolygon points;
    // Each step moves along the longer axis, so the longer distance is also the number of points.
    points.reserve(std::max(dx, -dy));
    int err = dx + dy, x = from.x(), y = from.y();
    // From (0, 0) to (3, 1) the error starts at 2 and the points are (0, 0), (1, 0) and (2, 1).
    while (x != to.x() || y != to.y()) {
        points.append(QPoint(x, y));
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y += sy;
        }
    }
    p.drawPoints(points);
}

void TCanvas::LineTo(int x, int y) {
    QPainter& p = Painter();
    const QPoint to(x, y);
    if (Pen.Style != psClear) {
        ApplyPen(p);
        // Only thin solid lines are stepped by hand to get GDI's pixels; wide and patterned ones
        // are left to Qt.
        if (Pen.Width <= 1 && Pen.Style == psSolid)
            PixelLine(p, fPenPos, to);
        else
            p.drawLine(fPenPos, to);
    }
    // The position moves even when a clear pen drew nothing, so the next line starts in the right
    // place.
    fPenPos = to;
}

void TCanvas::Polyline(const std::vector<QPoint>& points) {
    if (points.empty()) return;
    // The pen position is put back at the end, so the caller's next LineTo goes on from where it
    // was. With a thin solid pen each part omits its end point: joints are drawn once, which
    // matters with XOR, and the last point of all stays undrawn.
    const QPoint saved = fPenPos;
    MoveTo(points[0].x(), points[0].y());
    for (size_t i = 1; i < points.size(); ++i) LineTo(points[i].x(), points[i].y());
    fPenPos = saved;
}

void TCanvas::Polygon(const std::vector<QPoint>& points) {
    QPainter& p = Painter();
    ApplyPen(p);
    ApplyBrush(p);
    p.drawPolygon(QPolygon(QList<QPoint>(points.begin(), points.end())));
}

void TCanvas::Rectangle(int left, int top, int right, int bottom) {
    QPainter& p = Painter();
    if (right < left) std::swap(left, right);
    if (bottom < top) std::swap(top, bottom);
    if (Pen.Style == psClear) {
        // Without a pen the filled area is one pixel narrower and lower.
        if (Brush.Style != bsClear && right - left > 1 && bottom - top > 1) {
            ApplyBrush(p);
            p.setPen(Qt::NoPen);
            p.drawRect(QRect(left, top, right - left - 1, bottom - top - 1));
        }
        return;
    }
    if (right - left < 1 || bottom - top < 1) return;
    ApplyPen(p);
    ApplyBrush(p);
    // With a pen, drawRect outlines one pixel beyond the size it is given, so one is taken off.
    // Corners (0, 0) and (10, 10) cover the pixels 0 to 9 both ways, with the far edges outside.
    p.drawRect(QRect(left, top, right - left - 1, bottom - top - 1));
}

void TCanvas::RoundRect(int left, int top, int right, int bottom, int rx, int ry) {
    QPainter& p = Painter();
    ApplyPen(p);
    ApplyBrush(p);
    // The rounding is given as the full width and height of the corner ellipse, while Qt wants
    // radii, hence the halves.
    p.drawRoundedRect(QRect(left, top, right - left - 1, bottom - top - 1), rx / 2.0, ry / 2.0);
}

void TCanvas::Ellipse(int left, int top, int right, int bottom) {
    QPainter& p = Painter();
    ApplyPen(p);
    ApplyBrush(p);
    p.drawEllipse(QRect(left, top, right - left - 1, bottom - top - 1));
}

void TCanvas::FillRect(const QRect& rect) {
    QPainter& p = Painter();
    if (Brush.Style == bsClear || rect.isEmpty()) return;
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    ApplyBrush(p);
    p.fillRect(rect, p.brush());
}

void TCanvas::FrameRect(const QRect& rect) {
    // Fetched before the test for an empty rectangle, so a canvas without a device throws in
    // either case.
    QPainter& p = Painter();
    if (rect.isEmpty()) return;
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    const QColor c = ColorToQColor(Brush.Color);
    p.fillRect(QRect(rect.left(), rect.top(), rect.width(), 1), c);
    // QRect's bottom() and right() are the last row and column inside, so the whole frame stays
    // within the rectangle. It takes the brush's colour, not the pen's.
    p.fillRect(QRect(rect.left(), rect.bottom(), rect.width(), 1), c);
    p.fillRect(QRect(rect.left(), rect.top(), 1, rect.height()), c);
    p.fillRect(QRect(rect.right(), rect.top(), 1, rect.height()), c);
}

void TCanvas::TextOut(int x, int y, const QString& text) {
    QPainter& p = Painter();
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    p.setFont(Font.ToQFont());
    const QFontMetrics fm = p.fontMetrics();
    if (Brush.Style != bsClear)
        p.fillRect(QRect(x, y, fm.horizontalAdvance(text), fm.height()),
                   ColorToQColor(Brush.Color));
    p.setPen(ColorToQColor(Font.Color));
    // x is the text's left edge, as with GDI, also on a widget that reads from the right.
    const Qt::LayoutDirection direction = p.layoutDirection();
    p.setLayoutDirection(Qt::LeftToRight);
    // Qt places text by its baseline while y is the top of the line, so the ascent is added.
    p.drawText(QPoint(x, y + fm.ascent()), text);
    p.setLayoutDirection(direction);
    // The pen position moves to the end of the text, at the same top, so that more text can follow
    // on.
    fPenPos = QPoint(x + fm.horizontalAdvance(text), y);
}

void TCanvas::TextRect(const QRect& rect, int x, int y, const QString& text) {
    QPainter& p = Painter();
    p.save();
    // Intersecting keeps the canvas's own clip in force, and restore brings it back. TextOut gets
    // this same painter, since an active one is reused.
    p.setClipRect(rect, Qt::IntersectClip);
    TextOut(x, y, text);
    p.restore();
}

int TCanvas::TextWidth(const QString& text) { return TextExtent(text).width(); }

int TCanvas::TextHeight(const QString& text) { return TextExtent(text).height(); }

QSize TCanvas::TextExtent(const QString& text) {
    // Measured from the font alone, without a painter, so this also works on a canvas without a
    // device.
    const QFontMetrics fm(Font.ToQFont());
    return QSize(fm.horizontalAdvance(text), fm.height());
}

int TCanvas::DrawText(const QString& text, QRect& rect, unsigned flags) {
    const QFont font = Font.ToQFont();
    const QFontMetrics fm(font);
    const int qtFlags = DrawTextFlagsToQt(flags);
    const int tabs = 8 * fm.averageCharWidth();
    QString shown = text;
    if (flags & (DT_END_ELLIPSIS | DT_PATH_ELLIPSIS | DT_WORD_ELLIPSIS)) {
        const Qt::TextElideMode mode =
            (flags & DT_PATH_ELLIPSIS) ? Qt::ElideMiddle : Qt::ElideRight;
        // The text is shortened before the branch below, so measuring and drawing work on the same
        // string.
        shown = fm.elidedText(text, mode, rect.width(),
                              qtFlags & (Qt::TextShowMnemonic | Qt::TextHideMnemonic));
    }
    // Measuring returns before Painter is called, so it needs no device and leaves a shared bitmap
    // shared. Only the size of the rectangle changes, not its origin.
    if (flags & DT_CALCRECT) {
        if (text.isEmpty()) {
            rect.setSize(QSize(0, 0));
            return 0;
        }
        if ((flags & DT_WORDBREAK) && !(flags & DT_SINGLELINE)) {
            // The width sets the line breaks and must be at least 1; the height of 1 << 20 leaves
            // room for any usual number of lines.
            const QRect bound =
                fm.boundingRect(QRect(0, 0, std::max(1, rect.width()), 1 << 20),
                                qtFlags & ~(Qt::AlignRight | Qt::AlignHCenter), shown, tabs);
            rect.setWidth(bound.width());
            rect.setHeight(bound.height());
            return bound.height();
        }
        // Without word breaks the extent is the advance of the widest line, as GDI gives it.
        const QStringList lines =
            (flags & DT_SINGLELINE)
                ? QStringList{QString(shown).replace(QLatin1Char('\n'), QLatin1Char(' '))}
                : shown.split(QLatin1Char('\n'));
        int width = 0;
        for (QString line : lines) {
            line.remove(QLatin1Char('\r'));
            // Prefix marks are not drawn, so they must not count towards the width either.
            if (!(flags & DT_NOPREFIX)) line = StripPrefix(line);
            if (flags & DT_EXPANDTABS)
                line.replace(QLatin1Char('\t'), QString(8, QLatin1Char(' ')));
            width = std::max(width, fm.horizontalAdvance(line));
        }
        rect.setWidth(width);
        rect.setHeight(int(lines.size()) * fm.height());
        return rect.height();
    }
    QPainter& p = Painter();
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    p.setFont(font);
    p.setPen(ColorToQColor(Font.Color));
    QRect bound;
    if (flags & DT_NOCLIP) {
        p.drawText(rect, qtFlags | Qt::TextDontClip, shown, &bound);
    } else {
        // The clip to the rectangle is meant for this text alone; save and restore keep it from
        // cutting off later drawing.
        p.save();
        p.setClipRect(rect, Qt::IntersectClip);
        p.drawText(rect, qtFlags, shown, &bound);
        p.restore();
    }
    return bound.height();
}

void TCanvas::Draw(int x, int y, TGraphic& graphic) {
    StretchDraw(QRect(x, y, graphic.Width(), graphic.Height()), graphic);
}

void TCanvas::StretchDraw(const QRect& rect, TGraphic& graphic) {
    if (graphic.Empty()) return;
    // Opens the painter first, so a canvas without a device throws before the graphic does any
    // work. An empty graphic has already returned without that check.
    Painter();
    graphic.Draw(*this, rect);
}

void TCanvas::DrawImage(const QRect& target, const QImage& image) {
    QPainter& p = Painter();
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    p.drawImage(target, image);
}

TColor TCanvas::Pixel(int x, int y) {
    // Pixels can be read back only from an image; for a widget, a printer or no device at all the
    // answer is clNone.
    auto* image = dynamic_cast<QImage*>(fDevice);
    if (!image) return clNone;
    // Ending the painter completes the drawing so far, so the pixel read is the current one.
    Release();
    if (!image->valid(x, y)) return clNone;
    return QColorToColor(image->pixelColor(x, y));
}

void TCanvas::SetPixel(int x, int y, TColor color) {
    QPainter& p = Painter();
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    p.fillRect(QRect(x, y, 1, 1), ColorToQColor(color));
}

void TCanvas::CopyRect(const QRect& dest, TCanvas& source, const QRect& sourceRect) {
    auto* image = dynamic_cast<QImage*>(source.Device());
    if (!image) return;
    source.Release();
    // The part is copied out before this canvas opens its painter. The source may be this same
    // canvas, and opening the painter can replace its image, after which the pointer must not be
    // used.
    const QImage part = image->copy(sourceRect);
    QPainter& p = Painter();
    // Source mode carries the alpha values over instead of blending them. SourceOver is set again
    // afterwards because the painter lives on.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(dest, part);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
}

// ---- Graphic ---------------------------------------------------------------------------------

void TGraphic::LoadFromFile(const QString& fileName) {
    TFileStream stream(fileName, fmOpenRead | fmShareDenyWrite);
    LoadFromStream(stream);
}

void TGraphic::SaveToFile(const QString& fileName) const {
    // The graphic is encoded in memory first, so if that throws, a file already there has not been
    // touched.
    TMemoryStream buffer;
    SaveToStream(buffer);
    TFileStream stream(fileName, fmCreate);
    stream.WriteBytes(buffer.Bytes());
}

void TGraphic::SetTransparent(bool value) {
    // Setting the same value again raises no change event and leaves the modified mark alone.
    if (value == fTransparent) return;
    fTransparent = value;
    Changed();
}

void TGraphic::Changed() {
    fModified = true;
    if (OnChange) OnChange(this);
}

// ---- Bitmap ----------------------------------------------------------------------------------

void TBitmapCanvas::BeforePaint() { fOwner.Unshare(); }

TBitmap::TBitmap() : fImage(new TBitmapImage) {
    fImage->Reference();
    fCanvas.SetDevice(&fImage->Image);
}

TBitmap::TBitmap(int width, int height) : TBitmap() { SetSize(width, height); }

TBitmap::~TBitmap() {
    // The canvas lets go first: its painter may still be active on the image that the next line
    // gives up.
    fCanvas.SetDevice(nullptr);
    fImage->Release();
}

QImage::Format TBitmap::QtFormat() const {
    switch (fPixelFormat) {
        case pf1bit:
            return QImage::Format_Mono;
        case pf8bit:
            return QImage::Format_Indexed8;
        case pf32bit:
            return QImage::Format_ARGB32;
        // A 24-bit bitmap is also held with 4 bytes a pixel, so code that walks a ScanLine must
        // step by 4, not 3.
        default:
            return QImage::Format_RGB32;
    }
}

// Gives this bitmap an image of its own before it is written to; other holders keep the old one.
// The copy is made and the canvas moved to it before the old reference is given up. Without other
// holders nothing is copied.
void TBitmap::Unshare() {
    if (fImage->RefCount() <= 1) return;
    auto* own = new TBitmapImage;
    own->Reference();
    own->Image = fImage->Image.copy();
    fCanvas.SetDevice(&own->Image);
    fImage->Release();
    fImage = own;
}

void TBitmap::SetSize(int width, int height) {
    width = std::max(0, width);
    height = std::max(0, height);
    if (width == Width() && height == Height()) return;
    // The painter must end before Unshare and the replacement below, or it would go on with an
    // image that is no longer this bitmap's.
    fCanvas.Release();
    Unshare();
    QImage resized(width, height, QtFormat());
    if (resized.format() == QImage::Format_Mono || resized.format() == QImage::Format_Indexed8) {
        resized.fill(1);
    } else {
        resized.fill(Qt::white);
    }
    if (!fImage->Image.isNull()) {
        // The old picture stays at the top left, cut off or padded but not scaled. The block ends
        // the painter before the new image is handed on.
        QPainter p(&resized);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawImage(0, 0, fImage->Image);
    }
    fImage->Image = resized;
    fCanvas.SetDevice(&fImage->Image);
    Changed();
}

void TBitmap::SetPixelFormat(TPixelFormat format) {
    if (format == fPixelFormat) return;
    fPixelFormat = format;
    // An empty bitmap only remembers the format; SetSize and SetImage use it when pixels arrive.
    if (fImage->Image.isNull()) return;
    fCanvas.Release();
    Unshare();
    fImage->Image = fImage->Image.convertToFormat(QtFormat());
    fCanvas.SetDevice(&fImage->Image);
    Changed();
}

const QImage& TBitmap::Image() const {
    // Reading ends the canvas's painter, so the caller sees finished drawing; the cast is needed
    // because that changes the canvas of a const bitmap. The reference leads into the shared image
    // and should not be kept across a change of the bitmap.
    const_cast<TBitmapCanvas&>(fCanvas).Release();
    return fImage->Image;
}

void TBitmap::SetImage(const QImage& image) {
    fCanvas.Release();
    Unshare();
    // The image is brought to the bitmap's current pixel format, not the other way round. Callers
    // that want to keep alpha or depth set the format beforehand.
    fImage->Image = image.isNull() ? QImage() : image.convertToFormat(QtFormat());
    fCanvas.SetDevice(&fImage->Image);
    Changed();
}

void TBitmap::Assign(const TBitmap& other) {
    if (&other == this) return;
    // Called for its effect, not its result: it ends the other bitmap's painter. An open painter
    // does not pass BeforePaint again, so it would go on drawing into the image that both now
    // share.
    other.Image();
    fCanvas.SetDevice(nullptr);
    // The new reference is taken before the old one is released, because both bitmaps may already
    // hold the same image.
    other.fImage->Reference();
    fImage->Release();
    fImage = other.fImage;
    fPixelFormat = other.fPixelFormat;
    fTransparentMode = other.fTransparentMode;
    fTransparentColor = other.fTransparentColor;
    SetTransparent(other.Transparent());
    fCanvas.SetDevice(&fImage->Image);
    Changed();
}

uchar* TBitmap::ScanLine(int row) {
    fCanvas.Release();
    // The caller may write through the pointer, so the image must be this bitmap's alone. A later
    // assignment can share it again, so the pointer should not outlive that.
    Unshare();
    if (row < 0 || row >= Height())
        throw EInvalidGraphic(QStringLiteral("Scan line index out of range"));
    return fImage->Image.scanLine(row);
}

TColor TBitmap::TransparentColor() const {
    if (fTransparentMode == tmFixed && fTransparentColor != clDefault) return fTransparentColor;
    const QImage& img = Image();
    if (img.isNull()) return clDefault;
    // Without a fixed colour the bottom-left pixel decides, so drawing over that corner changes
    // what is transparent.
    return QColorToColor(img.pixelColor(0, img.height() - 1));
}

void TBitmap::SetTransparentColor(TColor color) {
    fTransparentColor = color;
    fTransparentMode = color == clDefault ? tmAuto : tmFixed;
    Changed();
}

QImage MakeColorTransparent(const QImage& image, TColor color) {
    QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    // Colours are compared without their alpha byte. A match becomes 0, which is fully transparent
    // black.
    const QRgb key = ColorToQColor(color).rgb() & 0xFFFFFF;
    for (int y = 0; y < argb.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(argb.scanLine(y));
        for (int x = 0; x < argb.width(); ++x)
            if ((line[x] & 0xFFFFFF) == key) line[x] = 0;
    }
    return argb;
}

QImage TBitmap::ToImage() const {
    const QImage& img = Image();
    if (!Transparent() || img.isNull()) return img;
    return MakeColorTransparent(img, TransparentColor());
}

void TBitmap::Draw(TCanvas& canvas, const QRect& rect) {
    // A bitmap drawn onto its own canvas would be source and target at once, so the call does
    // nothing.
    if (&canvas == &fCanvas) return;
    canvas.DrawImage(rect, ToImage());
}

// ---- Decoding ----------------------------------------------------------------------------------

namespace {

uint32_t BigEndian32(const char* p) {
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return uint32_t(u[0]) << 24 | uint32_t(u[1]) << 16 | uint32_t(u[2]) << 8 | u[3];
}

uint32_t LittleEndian(const char* p, int bytes) {
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    uint32_t v = 0;
    // The last byte goes in first and ends up highest: 28 01 in hex gives 0x0128, which is 296.
    // More than 4 bytes would not fit the result.
    for (int i = bytes - 1; i >= 0; --i) v = v << 8 | u[i];
    return v;
}

// The pixels a decoder may be asked for: what its allocation limit holds as 32-bit pixels.
int64_t MaxPixels() {
    // Qt takes a limit of 0 as no limit; 128 MiB stand in for it here, which makes 33,554,432
    // pixels.
    const int64_t mib = QImageReader::allocationLimit() > 0 ? QImageReader::allocationLimit() : 128;
    return mib * 1024 * 1024 / 4;
}

QString TooLarge(int64_t width, int64_t height) {
    return QStringLiteral("%1 x %2 pixels is larger than a picture may be").arg(width).arg(height);
}

// libpng allocates what a chunk claims before it reads it: every chunk must lie within the bytes.
QString PngDamage(QByteArrayView b) {
    constexpr char kSignature[8] = {'\x89', 'P', 'N', 'G', '\r', '\n', '\x1a', '\n'};
    // An empty answer means that no damage was found, and other kinds of data get it too, so the
    // check can run on any bytes.
    if (b.size() < 8 || std::memcmp(b.data(), kSignature, 8) != 0) return {};
    for (qsizetype at = 8; at + 8 <= b.size();) {
        const int64_t length = BigEndian32(b.data() + at);
        const QByteArrayView type = b.sliced(at + 4, 4);
        // A chunk has 12 bytes besides its data: length, type and checksum. A header chunk at 8
        // with 13 data bytes therefore leads on to 33.
        if (length > 0x7FFFFFFF || length + 12 > b.size() - at)
            return QStringLiteral("chunk \"%1\" claims %2 bytes where %3 are left")
                .arg(QString::fromLatin1(type.toByteArray().toPercentEncoding()))
                .arg(length)
                .arg(std::max<int64_t>(0, b.size() - at - 12));
        if (at == 8) {
            if (type != QByteArrayView("IHDR") || length < 13) return QStringLiteral("no header");
            const int64_t w = BigEndian32(b.data() + at + 8), h = BigEndian32(b.data() + at + 12);
            // Each side is compared on its own first, because two 32-bit sides multiplied could
            // overflow 64 bits.
            if (w > MaxPixels() || h > MaxPixels() || w * h > MaxPixels()) return TooLarge(w, h);
        }
        if (type == QByteArrayView("IEND")) break;
        at += 12 + length;
    }
    return {};
}

// Qt's reader reads as many rows as a bitmap's header claims: they must lie within the bytes.
QString BitmapDamage(QByteArrayView b) {
    // 26 bytes are the file header of 14 and the smallest info header of 12, which covers the
    // reads for the old header.
    if (b.size() < 26 || b[0] != 'B' || b[1] != 'M') return {};
    const int64_t offBits = LittleEndian(b.data() + 10, 4),
                  infoSize = LittleEndian(b.data() + 14, 4);
    int64_t w = 0, h = 0, bpp = 0, compression = 0;
    // Qt reads the sizes as 32 bits behind the four headers it knows, and as the old header's
    // 16 bits behind any other.
    if (infoSize != 40 && infoSize != 64 && infoSize != 108 && infoSize != 124) {
        w = std::abs(int64_t(int16_t(LittleEndian(b.data() + 18, 2))));
        h = std::abs(int64_t(int16_t(LittleEndian(b.data() + 20, 2))));
        bpp = LittleEndian(b.data() + 24, 2);
    } else {
        if (b.size() < 14 + infoSize)
            return QStringLiteral("the header of %1 bytes lies beyond the end").arg(infoSize);
        // The value is read as signed, since a negative height means rows from the top down, and
        // widened before abs, because the smallest 32-bit number has no positive counterpart in 32
        // bits.
        w = std::abs(int64_t(int32_t(LittleEndian(b.data() + 18, 4))));
        h = std::abs(int64_t(int32_t(LittleEndian(b.data() + 22, 4))));
        bpp = LittleEndian(b.data() + 28, 2);
        compression = LittleEndian(b.data() + 30, 4);
    }
    if (w > MaxPixels() || h > MaxPixels() || w * h > MaxPixels()) return TooLarge(w, h);
    if (h == 0 || (compression != 0 && compression != 3)) return {};  // packed rows: not known
    // The last row counts without its padding, so a file that ends right after its last pixel
    // passes. With 3 x 2 pixels of 24 bits that is 12 + 9 = 21 bytes.
    const int64_t needed = (w * bpp + 31) / 32 * 4 * (h - 1) + (w * bpp + 7) / 8;
    const int64_t left = b.size() - offBits;
    if (needed > left)
        return QStringLiteral("%1 rows claim %2 bytes where %3 are left")
            .arg(h)
            .arg(needed)
            .arg(std::max<int64_t>(0, left));
    return {};
}

// An icon's directory names the place of each image: every one must lie within the bytes.
QString IconDamage(QByteArrayView b) {
    if (b.size() < 6 || LittleEndian(b.data(), 2) != 0) return {};
    const int64_t count = LittleEndian(b.data() + 4, 2);
    if (6 + 16 * count > b.size()) return QStringLiteral("the directory lies beyond the end");
    for (int64_t i = 0; i < count; ++i) {
        const char* e = b.data() + 6 + 16 * i;
        const int64_t size = LittleEndian(e + 8, 4), offset = LittleEndian(e + 12, 4);
        // The size is compared with what is left behind the offset, and the offset is tested
        // first, so that the remainder is never negative and the slice below stays within the
        // bytes.
        if (offset > b.size() || size > b.size() - offset)
            return QStringLiteral("image %1 lies beyond the end").arg(i + 1);
        // An icon's image may be a whole PNG, which is checked like one. Its bitmaps come without
        // the BM file header, so BitmapDamage would pass them by unexamined.
        const QString png = PngDamage(b.sliced(offset, size));
        if (!png.isEmpty()) return png;
    }
    return {};
}

QImage DecodePicture(const QByteArray& bytes, const char* format, const QString& kind) {
    // Both checks run whatever format was asked for, since Qt's reader can turn to the content
    // when the format does not fit.
    QString damage = PngDamage(bytes);
    if (damage.isEmpty()) damage = BitmapDamage(bytes);
    // Two leading zero bytes are all IconDamage has to know an icon by, too little to run it on
    // other formats.
    if (damage.isEmpty() && qstricmp(format, "ICO") == 0) damage = IconDamage(bytes);
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    QImage img;
    if (damage.isEmpty()) {
        // Decoders allocate the size their header claims; the reader's limit bounds the image.
        const QSize size = reader.size();
        // This comes from the reader's own view of the header, so it also bounds formats that have
        // no check above, such as JPEG and GIF. A reader that cannot tell the size goes straight
        // on to reading.
        if (size.isValid() && int64_t(size.width()) * size.height() > MaxPixels())
            damage = TooLarge(size.width(), size.height());
        else if (!reader.read(&img))
            damage = reader.errorString();
    }
    if (!damage.isEmpty())
        throw EInvalidGraphic(kind + QStringLiteral(" image is not valid: ") + damage);
    return img;
}

}  // namespace

void TBitmap::LoadFromStream(TStream& stream) {
    // Decoding comes first, so if it throws, the bitmap still has its old picture and format.
    const QImage img = DecodePicture(stream.ReadAll(), "BMP", QStringLiteral("Bitmap"));
    switch (img.depth()) {
        case 1:
            // The field is set directly, because SetPixelFormat would first convert the old
            // picture, which SetImage replaces anyway.
            fPixelFormat = pf1bit;
            break;
        case 8:
            fPixelFormat = pf8bit;
            break;
        case 32:
            fPixelFormat = img.hasAlphaChannel() ? pf32bit : pf24bit;
            break;
        default:
            fPixelFormat = pf24bit;
    }
    SetImage(img);
}

void TBitmap::SaveToStream(TStream& stream) const {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    Image().save(&buffer, "BMP");
    stream.WriteBytes(bytes);
}

std::unique_ptr<TGraphic> TBitmap::Clone() const {
    auto copy = std::make_unique<TBitmap>();
    // The copy shares the pixels until one of the two is drawn on, so cloning a large bitmap costs
    // little.
    copy->Assign(*this);
    // Assign has marked the copy as modified, so the mark is cleared after it.
    copy->SetModified(false);
    return copy;
}

// ---- Raster graphic ----------------------------------------------------------------------

void TRasterGraphic::SetSize(int width, int height) {
    // An existing picture is scaled to the new size, unlike in TBitmap, where it is cut off or
    // padded.
    fImage = fImage.isNull()
                 ? QImage(std::max(0, width), std::max(0, height), QImage::Format_ARGB32)
                 : fImage.scaled(std::max(0, width), std::max(0, height));
    Changed();
}

void TRasterGraphic::Draw(TCanvas& canvas, const QRect& rect) { canvas.DrawImage(rect, fImage); }

void TRasterGraphic::LoadFromStream(TStream& stream) {
    SetImage(DecodePicture(stream.ReadAll(), fFormat, QLatin1String(fFormat)));
}

void TRasterGraphic::SaveToStream(TStream& stream) const {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    fImage.save(&buffer, fFormat);
    stream.WriteBytes(bytes);
}

std::unique_ptr<TGraphic> TRasterGraphic::Clone() const {
    auto copy = std::make_unique<TRasterGraphic>(fFormat);
    // The image is copied directly, since SetImage would work out transparency from the alpha
    // channel anew and lose a value set by hand.
    copy->fImage = fImage;
    copy->SetTransparent(Transparent());
    copy->SetModified(false);
    return copy;
}

void TRasterGraphic::SetImage(const QImage& image) {
    fImage = image;
    SetTransparent(image.hasAlphaChannel());
    Changed();
}

// ---- Picture ---------------------------------------------------------------------------------

namespace {

struct TFileFormat {
    QString description;
    TGraphicFactory factory;
};

struct TFormatRegistry {
    // Guards the map below in every function that uses the registry. The constructor needs no
    // lock, because it runs within the one-time initialisation in Registry.
    QMutex lock;
    std::map<QString, TFileFormat> formats;  // by lower-case extension

    TFormatRegistry() {
        auto add = [this](const char* ext, const char* desc, TGraphicFactory f) {
            formats[QString::fromLatin1(ext)] = {QString::fromLatin1(desc), std::move(f)};
        };
        add("bmp", "Bitmaps", [] { return std::make_unique<TBitmap>(); });
        add("png", "Portable Network Graphics", [] { return std::make_unique<TPngImage>(); });
        add("jpg", "JPEG Image File", [] { return std::make_unique<TJPEGImage>(); });
        add("jpeg", "JPEG Image File", [] { return std::make_unique<TJPEGImage>(); });
        add("gif", "GIF Image", [] { return std::make_unique<TGIFImage>(); });
        add("ico", "Icons", [] { return std::make_unique<TIcon>(); });
    }
};

TFormatRegistry& Registry() {
    static TFormatRegistry registry;
    return registry;
}

QString NormalExtension(QString ext) {
    // Brings ".PNG", "PNG" and "png" to the same key; only one leading dot is removed.
    if (ext.startsWith(QLatin1Char('.'))) ext.remove(0, 1);
    return ext.toLower();
}

QString ExtensionOf(const QString& fileName) {
    // Both separators count, and a dot before the last one belongs to a folder: "a.b/file" has no
    // extension.
    const int slash =
        std::max(fileName.lastIndexOf(QLatin1Char('/')), fileName.lastIndexOf(QLatin1Char('\\')));
    const int dot = fileName.lastIndexOf(QLatin1Char('.'));
    return dot > slash ? fileName.mid(dot + 1) : QString();
}

}  // namespace

void TPicture::RegisterFileFormat(const QString& extension, const QString& description,
                                  TGraphicFactory factory) {
    TFormatRegistry& r = Registry();
    QMutexLocker guard(&r.lock);
    // An extension that is already there is replaced, so a program can put its own class in place
    // of a built-in one.
    r.formats[NormalExtension(extension)] = {description, std::move(factory)};
}

void TPicture::UnregisterFileFormat(const QString& extension) {
    TFormatRegistry& r = Registry();
    QMutexLocker guard(&r.lock);
    r.formats.erase(NormalExtension(extension));
}

std::unique_ptr<TGraphic> TPicture::CreateGraphicForExtension(const QString& extension) {
    TGraphicFactory factory;
    {
        TFormatRegistry& r = Registry();
        QMutexLocker guard(&r.lock);
        auto it = r.formats.find(NormalExtension(extension));
        if (it == r.formats.end()) return nullptr;
        // The factory is copied out and called after the lock is released. It may then use the
        // registry itself, which would deadlock on this non-recursive mutex.
        factory = it->second.factory;
    }
    return factory ? factory() : nullptr;
}

QStringList TPicture::RegisteredExtensions() {
    TFormatRegistry& r = Registry();
    QMutexLocker guard(&r.lock);
    QStringList list;
    // The map is ordered, so the list comes out sorted by extension.
    for (const auto& [ext, format] : r.formats) list << ext;
    return list;
}

QString TPicture::FileFormatDescription(const QString& extension) {
    TFormatRegistry& r = Registry();
    QMutexLocker guard(&r.lock);
    auto it = r.formats.find(NormalExtension(extension));
    return it == r.formats.end() ? QString() : it->second.description;
}

void TPicture::SetGraphic(const TGraphic* graphic) {
    // The picture gets a copy and the caller keeps the original; null clears the picture.
    TakeGraphic(graphic ? graphic->Clone() : nullptr);
}

void TPicture::TakeGraphic(std::unique_ptr<TGraphic> graphic) {
    fGraphic = std::move(graphic);
    // The handler holds the address of this picture, so the picture must stay in place as long as
    // it owns the graphic.
    if (fGraphic) fGraphic->OnChange = [this](TObject*) { Changed(); };
    Changed();
}

TBitmap& TPicture::Bitmap() {
    if (auto* bitmap = dynamic_cast<TBitmap*>(fGraphic.get())) return *bitmap;
    // A graphic of another kind is not converted but replaced by an empty bitmap, so its content
    // is lost.
    TakeGraphic(std::make_unique<TBitmap>());
    return static_cast<TBitmap&>(*fGraphic);
}

void TPicture::LoadFromFile(const QString& fileName) {
    const QString ext = ExtensionOf(fileName);
    std::unique_ptr<TGraphic> graphic = CreateGraphicForExtension(ext);
    if (!graphic)
        throw EInvalidGraphic(QStringLiteral("Unknown picture file extension (.%1)").arg(ext));
    // The new graphic is loaded before it is taken over, so a file that fails to load leaves the
    // present one in place. The extension alone chooses the class.
    graphic->LoadFromFile(fileName);
    TakeGraphic(std::move(graphic));
}

void TPicture::SaveToFile(const QString& fileName) const {
    if (fGraphic) fGraphic->SaveToFile(fileName);
}

void TPicture::LoadFromStream(TStream& stream) {
    // Kept so that a stream in an unknown format can be handed back where it stood, for the caller
    // to try something else.
    const int64_t start = stream.Position();
    const QByteArray bytes = stream.ReadAll();
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    // Here the content decides. Qt's name for the format, such as "jpeg", is then looked up as if
    // it were an extension.
    const QString format = QString::fromLatin1(QImageReader::imageFormat(&buffer)).toLower();
    std::unique_ptr<TGraphic> graphic =
        format.isEmpty() ? nullptr : CreateGraphicForExtension(format);
    if (!graphic) {
        stream.SetPosition(start);
        throw EInvalidGraphic(QStringLiteral("Unsupported stream format"));
    }
    // The original stream has been read to its end, so the graphic loads from a copy of the bytes.
    TMemoryStream copy(bytes);
    graphic->LoadFromStream(copy);
    TakeGraphic(std::move(graphic));
}

void TPicture::Changed() {
    if (OnChange) OnChange(this);
}
