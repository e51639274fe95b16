/*
 * Two drawing backends behind one canvas interface, with the font and coordinate helpers they
 * share. Callers set Pen, Brush and TextColor as plain fields, and each drawing call reads them at
 * that moment. The QPainter backend remembers what it last applied and gathers LineTo segments in
 * a batch, so whatever paints, clips, reads pixels or changes the pen must call Flush first, or
 * the lines come out late or in the wrong pen. The recording backend paints nothing and writes its
 * calls as text for tests to compare.
 */
#include "cad/paint/Canvas.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QTransform>
#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>

#include "foundation/FontNames.h"

namespace {

// The tallest face (pixels of em) whose glyphs go through Qt's glyph cache.
constexpr int kLargestCachedFace = 256;

// Cell height and average width per pixel of em, per family: measured once.
struct tFaceMetrics {
    double cellPerEm = 1.0;
    double avgPerEm = 0.5;
};

// Measures at 1000 pixels so that rounding hardly matters: an ascent plus descent of 1150 gives
// 1.15 per em. The returned reference stays valid after the lock is released, because a std::map
// does not move its entries and nothing here erases them.
const tFaceMetrics& FaceMetrics(const QString& family) {
    static std::mutex lock;
    static std::map<QString, tFaceMetrics> cache;
    std::lock_guard<std::mutex> guard(lock);
    auto it = cache.find(family);
    if (it != cache.end()) return it->second;
    QFont f(family);
    f.setPixelSize(1000);
    const QFontMetricsF m(f);
    tFaceMetrics fm;
    // A font that reports no height or width keeps the defaults, so the divisions by cellPerEm
    // never meet zero.
    if (m.ascent() + m.descent() > 0) fm.cellPerEm = (m.ascent() + m.descent()) / 1000.0;
    if (m.averageCharWidth() > 0) fm.avgPerEm = m.averageCharWidth() / 1000.0;
    return cache.emplace(family, fm).first->second;
}

Qt::PenStyle QtPenStyle(TPenStyle s) {
    switch (s) {
        case psDash:
            return Qt::DashLine;
        case psDot:
            return Qt::DotLine;
        case psDashDot:
            return Qt::DashDotLine;
        case psDashDotDot:
            return Qt::DashDotDotLine;
        case psClear:
            return Qt::NoPen;
        default:
            return Qt::SolidLine;
    }
}

Qt::BrushStyle QtBrushStyle(TBrushStyle s) {
    switch (s) {
        case bsClear:
            return Qt::NoBrush;
        case bsHorizontal:
            return Qt::HorPattern;
        case bsVertical:
            return Qt::VerPattern;
        case bsFDiagonal:
            return Qt::FDiagPattern;
        case bsBDiagonal:
            return Qt::BDiagPattern;
        case bsCross:
            return Qt::CrossPattern;
        case bsDiagCross:
            return Qt::DiagCrossPattern;
        default:
            return Qt::SolidPattern;
    }
}

// The count, then the points: a corner of three points reads "3 [0,0 5,0 5,5]".
QString PointsText(const std::vector<QPoint>& points) {
    QStringList parts;
    parts.reserve(int(points.size()));
    for (const QPoint& p : points) parts << QStringLiteral("%1,%2").arg(p.x()).arg(p.y());
    return QStringLiteral("%1 [%2]").arg(points.size()).arg(parts.join(QLatin1Char(' ')));
}

// Left, top, width and height, not the right and bottom edge.
QString RectText(const QRect& r) {
    return QStringLiteral("%1,%2,%3,%4").arg(r.left()).arg(r.top()).arg(r.width()).arg(r.height());
}

}  // namespace

namespace {
// NaN and infinity become 0, and the rest is limited to ten million either way, so that neither
// the rounding nor a later difference of two coordinates overflows int.
int SafeCoordinate(double v) {
    if (!std::isfinite(v)) return 0;
    return int(std::lround(std::clamp(v, -1.0e7, 1.0e7)));
}
}  // namespace

QRect SafeDeviceRect(const QRectF& r) {
    const QRectF n = r.normalized();
    const int l = SafeCoordinate(n.left()), t = SafeCoordinate(n.top());
    return QRect(l, t, SafeCoordinate(n.right()) - l, SafeCoordinate(n.bottom()) - t);
}

QPoint SafeDevicePoint(const QPointF& p) {
    return QPoint(SafeCoordinate(p.x()), SafeCoordinate(p.y()));
}

// At least six hex digits with red in the last two, as in the colour value itself: pure red reads
// "0000FF".
QString ColorText(TColor color) {
    return QStringLiteral("%1").arg(uint32_t(color), 6, 16, QLatin1Char('0')).toUpper();
}

QFont CanvasFontToQFont(const TCanvasFont& font) {
    const QString face = font.Face.compare(QLatin1String("SYMBOL"), Qt::CaseInsensitive) == 0
                             ? PlatformFontFamily(QStringLiteral("Arial"))
                             : PlatformFontFamily(font.Face);
    QFont f(face);
    const tFaceMetrics& m = FaceMetrics(face);
    const int cell = std::abs(font.Height);
    // A negative height is the em size itself, a positive one is the whole cell, and 0 stands for
    // a cell of 12. With 1.15 cell per em, -23 gives 23 pixels, 23 gives 20 and 0 gives 10.
    const double em = font.Height < 0 ? -font.Height
                      : cell > 0      ? cell / m.cellPerEm
                                      : 12.0 / m.cellPerEm;
    // Qt rasterises each glyph whole into its cache: a face as tall as no picture can be (a
    // metafile may ask for 65,000 pixels) would take gigabytes and half a minute per glyph.
    constexpr double kTallestFace = 16384;
    // Qt rejects a pixel size of 0, so tiny heights end at 1.
    const int px = std::max(1, int(std::lround(std::min(em, kTallestFace))));
    f.setPixelSize(px);
    if (font.Width != 0) {
        // The stretch is the wanted average width as a percentage of the face's own. At 16 pixels
        // and 0.5 per em the natural width is 8, so a Width of 10 gives 125. Qt takes stretches
        // from 1 to 4000.
        const double natural = m.avgPerEm * px;
        if (natural > 0)
            f.setStretch(
                std::clamp(int(std::lround(100.0 * std::abs(font.Width) / natural)), 1, 4000));
    }
    // Only two weights are used: 600 and above is bold, everything below normal.
    f.setWeight(font.Weight >= 600 ? QFont::Bold : QFont::Normal);
    f.setItalic(font.Italic);
    f.setUnderline(font.Underline);
    // Without kerning, glyphs are spaced by their advances alone, which is how the raw glyph path
    // in TextOut places them.
    f.setKerning(false);
    f.setHintingPreference(QFont::PreferNoHinting);
    f.setStyleStrategy(QFont::NoAntialias);
    return f;
}

// ---- QPainter backend ---------------------------------------------------------------------

TQPainterCanvas::TQPainterCanvas(QPainter& painter, int pixelsPerInch, bool printer)
    : fPainter(&painter), fPpi(pixelsPerInch), fPrinter(printer) {
    // The painter is borrowed: it must stay active until the canvas is gone, since the destructor
    // still draws the waiting lines with it.
    fPainter->setRenderHint(QPainter::Antialiasing, false);
    fPainter->setRenderHint(QPainter::SmoothPixmapTransform, false);
    fPainter->setRenderHint(QPainter::TextAntialiasing, false);
}

// Here the canvas owns its painter, and the image must outlive it. Members are initialised in the
// order of their declaration, so fOwnPainter has to be declared before fPainter, which is taken
// from it.
TQPainterCanvas::TQPainterCanvas(QImage& image, int pixelsPerInch)
    : fOwnPainter(std::make_unique<QPainter>(&image)),
      fPainter(fOwnPainter.get()),
      fPpi(pixelsPerInch),
      fPrinter(false) {
    fPainter->setRenderHint(QPainter::Antialiasing, false);
    fPainter->setRenderHint(QPainter::TextAntialiasing, false);
}

// Without this, lines still in the batch would be lost. An own painter is still alive here, as
// members are destroyed after this body.
TQPainterCanvas::~TQPainterCanvas() { Flush(); }

QRect TQPainterCanvas::DeviceRect() const {
    const QPaintDevice* d = fPainter->device();
    return d ? QRect(0, 0, d->width(), d->height()) : QRect();
}

// Null when the painter works on something other than a QImage, such as a printer; CopyImage and
// Pixel then fall back to fixed answers.
QImage* TQPainterCanvas::Image() const { return dynamic_cast<QImage*>(fPainter->device()); }

void TQPainterCanvas::ApplyPen() {
    // Comparing with the last applied pen saves a costly pen change per line. fPenApplied is
    // cleared whenever something else has changed the painter's pen.
    if (fPenApplied && fAppliedPen.Color == Pen.Color && fAppliedPen.Width == Pen.Width &&
        fAppliedPen.Style == Pen.Style)
        return;
    // The waiting lines belong to the old pen and must be drawn before it is replaced.
    Flush();
    if (Pen.Style == psClear) {
        fPainter->setPen(Qt::NoPen);
    } else {
        QPen pen(ColorToQColor(Pen.Color));
        if (Pen.Width <= 1) {
            // A cosmetic pen with flat caps leaves out the end pixel, as GDI does.
            pen.setWidth(0);
            pen.setCapStyle(Qt::FlatCap);
        } else {
            pen.setWidth(Pen.Width);
            pen.setCapStyle(Qt::RoundCap);
            pen.setJoinStyle(Qt::RoundJoin);
        }
        pen.setStyle(QtPenStyle(Pen.Style));
        fPainter->setPen(pen);
    }
    fAppliedPen = Pen;
    fPenApplied = true;
    // QPainter has a single pen for lines and text, so setting one use of it invalidates the
    // other.
    fTextPenApplied = false;
}

void TQPainterCanvas::ApplyBrush() {
    if (Brush.Style == bsClear)
        fPainter->setBrush(Qt::NoBrush);
    else
        fPainter->setBrush(QBrush(ColorToQColor(Brush.Color), QtBrushStyle(Brush.Style)));
}

void TQPainterCanvas::LineTo(int x, int y) {
    // Comes before the segment is added: if the pen has changed, this draws the batch in the old
    // pen first.
    ApplyPen();
    // A clear pen draws nothing but still moves the position below, so the next line starts at the
    // right place.
    if (Pen.Style != psClear) {
        fLines.emplace_back(fPenPos, QPoint(x, y));
        // Bounds the memory of the batch in a long run of lines.
        if (fLines.size() >= 4096) Flush();
    }
    fPenPos = QPoint(x, y);
}

// Draws with whatever pen the painter holds now, so it has to run before any change of pen, clip
// or transform.
void TQPainterCanvas::Flush() {
    if (fLines.empty()) return;
    fPainter->drawLines(fLines.data(), int(fLines.size()));
    fLines.clear();
}

// Flushes even when the pen is unchanged, so that earlier lines stay underneath. The pen position
// is not moved.
void TQPainterCanvas::Polyline(const std::vector<QPoint>& points) {
    if (points.empty()) return;
    Flush();
    ApplyPen();
    if (Pen.Style != psClear) fPainter->drawPolyline(points.data(), int(points.size()));
}

void TQPainterCanvas::Polygon(const std::vector<QPoint>& points) {
    if (points.empty()) return;
    Flush();
    ApplyPen();
    ApplyBrush();
    // Odd-even filling leaves areas that a self-crossing outline covers twice unfilled.
    fPainter->drawPolygon(points.data(), int(points.size()), Qt::OddEvenFill);
}

// All rings go into one path so that the fill rule works across them. With odd-even filling a ring
// inside another is a hole; with winding it is one only if it runs the opposite way.
void TQPainterCanvas::PolyPolygon(const std::vector<std::vector<QPoint>>& rings, bool winding) {
    Flush();
    QPainterPath path;
    path.setFillRule(winding ? Qt::WindingFill : Qt::OddEvenFill);
    for (const auto& ring : rings) {
        if (ring.empty()) continue;
        path.addPolygon(QPolygonF(QPolygon(QList<QPoint>(ring.begin(), ring.end()))));
        path.closeSubpath();
    }
    ApplyPen();
    ApplyBrush();
    fPainter->drawPath(path);
}

int TQPainterCanvas::FontAscent() { return QFontMetrics(fQFont).ascent(); }

void TQPainterCanvas::Ellipse(int left, int top, int right, int bottom) {
    Flush();
    ApplyPen();
    ApplyBrush();
    // The caller's right and bottom lie outside the figure. One pixel goes because QRect includes
    // its corner, another because Qt's outline reaches one pixel further. A call with 0 to 10
    // gives a QRect from 0 to 8, whose thin outline covers 0 to 9.
    fPainter->drawEllipse(QRect(QPoint(left, top), QPoint(right - 2, bottom - 2)));
}

// Uses the brush alone and draws no outline. A clear brush paints nothing.
void TQPainterCanvas::FillRect(const QRect& rect) {
    if (Brush.Style == bsClear || rect.isEmpty()) return;
    Flush();
    fPainter->fillRect(rect, QBrush(ColorToQColor(Brush.Color), QtBrushStyle(Brush.Style)));
}

// Draws a border one pixel wide, just inside the rectangle, in the brush's colour and not the
// pen's. The brush's style is ignored, so even a clear brush gives a solid frame.
void TQPainterCanvas::FrameRect(const QRect& rect) {
    if (rect.isEmpty()) return;
    Flush();
    const QColor c = ColorToQColor(Brush.Color);
    fPainter->fillRect(QRect(rect.left(), rect.top(), rect.width(), 1), c);
    fPainter->fillRect(QRect(rect.left(), rect.bottom(), rect.width(), 1), c);
    fPainter->fillRect(QRect(rect.left(), rect.top(), 1, rect.height()), c);
    fPainter->fillRect(QRect(rect.right(), rect.top(), 1, rect.height()), c);
}

void TQPainterCanvas::SetFont(const TCanvasFont& font) {
    if (fHasFont && font == fFont) return;
    fFont = font;
    fHasFont = true;
    // The painter receives the font only at the next TextOut, so font changes without text in
    // between cost nothing there.
    fFontApplied = false;
    // Texts switch between a few fonts (the text's, raised characters, symbols).
    for (const auto& entry : fFontCache)
        if (entry.key == font) {
            fQFont = entry.font;
            fRawFont = entry.raw;
            return;
        }
    fQFont = CanvasFontToQFont(font);
    fRawFont = QRawFont::fromFont(fQFont);
    // Keeps at most 16 fonts and drops the one added first, however often it is used.
    if (fFontCache.size() >= 16) fFontCache.erase(fFontCache.begin());
    fFontCache.push_back({font, fQFont, fRawFont});
}

// Draws with x and y as the start of the baseline, in one of four ways: filled outlines for huge
// faces, a glyph run for plain text, drawText when that run is not possible, and drawText under a
// turned painter for slanted text.
void TQPainterCanvas::TextOut(int x, int y, const QString& text) {
    if (text.isEmpty()) return;
    Flush();
    if (!fFontApplied) {
        fPainter->setFont(fQFont);
        fFontApplied = true;
    }
    // Text takes its colour from the painter's pen, so setting it marks the line pen as no longer
    // applied; otherwise the next line would be drawn in the text colour.
    if (!fTextPenApplied || fAppliedTextColor != TextColor) {
        fPainter->setPen(ColorToQColor(TextColor));
        fAppliedTextColor = TextColor;
        fTextPenApplied = true;
        fPenApplied = false;
    }
    if (fQFont.pixelSize() > kLargestCachedFace) {
        // Qt's glyph cache would hold each glyph of such a face whole, rasterised: gigabytes
        // for the tallest a picture can ask for. Their outlines are filled instead.
        QPainterPath glyphs;
        glyphs.addText(QPointF(0, 0), fQFont, text);
        QTransform at = QTransform::fromTranslate(x, y);
        // Escapement counts tenths of a degree counter-clockwise, while Qt turns clockwise: 900
        // becomes -90, text running upwards. The turn comes after the move, so it goes about the
        // text's start.
        if (fFont.Escapement != 0) at.rotate(-fFont.Escapement / 10.0);
        fPainter->fillPath(at.map(glyphs), ColorToQColor(TextColor));
        return;
    }
    // A glyph run draws no underline and is used unturned here, so both those cases go on to
    // drawText.
    if (fFont.Escapement == 0 && !fFont.Underline && fRawFont.isValid()) {
        // Glyphs straight from the raw font: no text layout per character.
        const QList<quint32> glyphs = fRawFont.glyphIndexesForString(text);
        // Index 0 means that the face lacks the character. drawText then takes over, as it can
        // borrow the glyph from another font.
        if (!glyphs.contains(0)) {
            QList<QPointF> positions(glyphs.size());
            const QList<QPointF> advances = fRawFont.advancesForGlyphIndexes(glyphs);
            QPointF pos(0, 0);
            // Each glyph starts where the advances before it end: advances of 7 and 9 put the
            // third glyph at 16.
            for (qsizetype i = 0; i < glyphs.size(); ++i) {
                positions[i] = pos;
                pos += advances[i];
            }
            QGlyphRun run;
            run.setRawFont(fRawFont);
            run.setGlyphIndexes(glyphs);
            run.setPositions(positions);
            fPainter->drawGlyphRun(QPointF(x, y), run);
            return;
        }
    }
    if (fFont.Escapement == 0) {
        fPainter->drawText(QPoint(x, y), text);
        return;
    }
    // The saved state brings back the transform, which would otherwise turn everything drawn
    // later.
    fPainter->save();
    fPainter->translate(x, y);
    fPainter->rotate(-fFont.Escapement / 10.0);
    fPainter->drawText(QPoint(0, 0), text);
    fPainter->restore();
}

// Measures the font set last, even if the painter has not received it yet, and ignores its
// escapement.
QSize TQPainterCanvas::TextExtent(const QString& text) {
    const QFontMetrics m(fQFont);
    return QSize(m.horizontalAdvance(text), m.height());
}

void TQPainterCanvas::SetClipPath(const QPainterPath& path) {
    // Lines already in the batch must be painted under the old clip, not the new one.
    Flush();
    fPainter->setClipPath(path, Qt::ReplaceClip);
}

void TQPainterCanvas::ClearClip() {
    Flush();
    fPainter->setClipping(false);
}

void TQPainterCanvas::DrawImage(const QRect& target, const QImage& image) {
    if (target.isEmpty() || image.isNull()) return;
    Flush();
    // Scales the image to the target when the sizes differ, without smoothing, since the smooth
    // hint is off or was never set here.
    fPainter->drawImage(target, image);
}

void TQPainterCanvas::InvertRect(const QRect& rect) {
    if (rect.isEmpty()) return;
    Flush();
    fPainter->save();
    // Flips the pixels already there, whatever the fill colour, so inverting the same rectangle
    // twice restores it.
    fPainter->setCompositionMode(QPainter::RasterOp_NotDestination);
    fPainter->fillRect(rect, Qt::black);
    fPainter->restore();
    fPenApplied = false;
    fTextPenApplied = false;
}

QImage TQPainterCanvas::CopyImage(const QRect& rect) {
    // The copy must already contain the lines waiting in the batch.
    Flush();
    if (QImage* img = Image()) return img->copy(rect);
    QImage blank(rect.size(), QImage::Format_RGB32);
    blank.fill(Qt::white);
    return blank;
}

TColor TQPainterCanvas::Pixel(int x, int y) {
    Flush();
    QImage* img = Image();
    // clNone marks a point outside the image as well as a device whose pixels cannot be read.
    if (!img || !img->rect().contains(x, y)) return clNone;
    return QColorToColor(QColor::fromRgb(img->pixel(x, y)));
}

// ---- Recording backend --------------------------------------------------------------------

QString TRecordingCanvas::PenText() const {
    // The style is logged as its enum number, so reordering TPenStyle would change the expected
    // texts of tests.
    return QStringLiteral("pen=%1/%2/%3")
        .arg(ColorText(Pen.Color))
        .arg(Pen.Width)
        .arg(int(Pen.Style));
}

QString TRecordingCanvas::BrushText() const {
    return QStringLiteral("brush=%1/%2").arg(ColorText(Brush.Color)).arg(int(Brush.Style));
}

void TRecordingCanvas::MoveTo(int x, int y) {
    // The base class keeps the position, which the next LineTo logs as its start; the move itself
    // is logged only on request.
    ICanvas::MoveTo(x, y);
    if (LogMoves) Calls << QStringLiteral("MoveTo %1,%2").arg(x).arg(y);
}

// Logs every line, even with a clear pen, which the painting backend would skip.
void TRecordingCanvas::LineTo(int x, int y) {
    Calls << QStringLiteral("LineTo %1,%2-%3,%4 %5")
                 .arg(fPenPos.x())
                 .arg(fPenPos.y())
                 .arg(x)
                 .arg(y)
                 .arg(PenText());
    fPenPos = QPoint(x, y);
}

void TRecordingCanvas::Polyline(const std::vector<QPoint>& points) {
    Calls << QStringLiteral("Polyline %1 %2").arg(PointsText(points), PenText());
}

void TRecordingCanvas::Polygon(const std::vector<QPoint>& points) {
    Calls << QStringLiteral("Polygon %1 %2 %3").arg(PointsText(points), PenText(), BrushText());
}

// Empty rings are logged as "0 []", whereas the painting backend passes over them.
void TRecordingCanvas::PolyPolygon(const std::vector<std::vector<QPoint>>& rings, bool winding) {
    QStringList parts;
    for (const auto& ring : rings) parts << PointsText(ring);
    Calls << QStringLiteral("PolyPolygon %1 %2 %3 %4")
                 .arg(winding ? QStringLiteral("winding") : QStringLiteral("alternate"),
                      parts.join(QLatin1Char(' ')), PenText(), BrushText());
}

// Fixed, like the cell in TextExtent, so that layouts do not depend on fonts.
int TRecordingCanvas::FontAscent() { return 10; }

void TRecordingCanvas::Ellipse(int left, int top, int right, int bottom) {
    Calls << QStringLiteral("Ellipse %1,%2,%3,%4 %5 %6")
                 .arg(left)
                 .arg(top)
                 .arg(right)
                 .arg(bottom)
                 .arg(PenText(), BrushText());
}

void TRecordingCanvas::FillRect(const QRect& rect) {
    Calls << QStringLiteral("FillRect %1 %2").arg(RectText(rect), BrushText());
}

void TRecordingCanvas::FrameRect(const QRect& rect) {
    Calls << QStringLiteral("FrameRect %1 %2").arg(RectText(rect), BrushText());
}

// Not logged by itself; the font shows up in the next TextOut line.
void TRecordingCanvas::SetFont(const TCanvasFont& font) { fFont = font; }

void TRecordingCanvas::TextOut(int x, int y, const QString& text) {
    Calls << QStringLiteral("TextOut %1,%2 \"%3\" font=%4/%5/%6/%7/%8/%9/%10 color=%11")
                 .arg(x)
                 .arg(y)
                 .arg(text, fFont.Face)
                 .arg(fFont.Height)
                 .arg(fFont.Width)
                 .arg(fFont.Escapement)
                 .arg(fFont.Weight)
                 .arg(int(fFont.Italic))
                 .arg(int(fFont.Underline))
                 .arg(ColorText(TextColor));
}

QSize TRecordingCanvas::TextExtent(const QString& text) {
    // A fixed cell keeps recorded layouts independent of the installed fonts.
    return QSize(6 * int(text.size()), 13);
}

// Only the bounding box is logged, so two clip shapes with the same bounds look alike.
void TRecordingCanvas::SetClipPath(const QPainterPath& path) {
    Calls << QStringLiteral("ClipPath %1").arg(RectText(SafeDeviceRect(path.boundingRect())));
}

void TRecordingCanvas::ClearClip() { Calls << QStringLiteral("ClearClip"); }

void TRecordingCanvas::DrawImage(const QRect& target, const QImage& image) {
    Calls << QStringLiteral("DrawImage %1 from %2x%3")
                 .arg(RectText(target))
                 .arg(image.width())
                 .arg(image.height());
}

void TRecordingCanvas::InvertRect(const QRect& rect) {
    Calls << QStringLiteral("InvertRect %1").arg(RectText(rect));
}

QImage TRecordingCanvas::CopyImage(const QRect& rect) {
    Calls << QStringLiteral("CopyImage %1").arg(RectText(rect));
    // There are no pixels to copy, so the caller gets white of the size it asked for, in keeping
    // with Pixel below.
    QImage blank(rect.size(), QImage::Format_RGB32);
    blank.fill(Qt::white);
    return blank;
}

TColor TRecordingCanvas::Pixel(int, int) { return clWhite; }

// Matches the start of the line, so "Poly" finds Polyline, Polygon and PolyPolygon calls, while
// "Polygon" does not find PolyPolygon.
QStringList TRecordingCanvas::CallsOf(const QString& prefix) const {
    QStringList out;
    for (const QString& c : Calls)
        if (c.startsWith(prefix)) out << c;
    return out;
}
