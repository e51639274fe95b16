/*
 * Turns canvas calls into EMF records appended to one growing buffer, and replays a metafile into
 * such a canvas to turn it. Calls that paint with a pen, brush, font or text colour first bring
 * that selection up to date, writing records for it only on a change. Each payload then goes to
 * Rec, which frames and counts it. Bytes closes a copy of the buffer with an end record and puts
 * the header in front. Offsets inside a record count from its start, so they include the 8 bytes
 * Rec adds.
 */
#include "cad/paint/MetafileCanvas.h"

#include <QFontMetrics>
#include <QtEndian>
#include <cmath>
#include <cstring>

#include "cad/paint/MetafilePlayer.h"
#include "platform/gfx/GraphicTools.h"

namespace {

void Put32(QByteArray& b, uint32_t v) {
    const uint32_t le = qToLittleEndian(v);
    b.append(reinterpret_cast<const char*>(&le), 4);
}
void Put16(QByteArray& b, uint16_t v) {
    const uint16_t le = qToLittleEndian(v);
    b.append(reinterpret_cast<const char*>(&le), 2);
}
// Copies the float's bits, since a plain conversion to uint32_t would turn 0.5 into 0.
void PutF(QByteArray& b, float v) {
    uint32_t u;
    std::memcpy(&u, &v, 4);
    Put32(b, u);
}
void PutRect(QByteArray& b, int l, int t, int r, int bottom) {
    Put32(b, uint32_t(l));
    Put32(b, uint32_t(t));
    Put32(b, uint32_t(r));
    Put32(b, uint32_t(bottom));
}
// Clears the top byte: the player takes a 1 there as the mark of a palette index.
uint32_t ColorRefOf(TColor c) { return uint32_t(ColorToRGB(c)) & 0xFFFFFF; }

// One point outside the signed 16-bit range, such as x = 40000, puts the whole record in the
// 32-bit form.
bool Fits16(const std::vector<QPoint>& pts) {
    for (const QPoint& p : pts)
        if (p.x() < -32768 || p.x() > 32767 || p.y() < -32768 || p.y() > 32767) return false;
    return true;
}

// Points in 16 bits each (small) or 32.
void PutPoints(QByteArray& b, const std::vector<QPoint>& pts, bool small) {
    for (const QPoint& p : pts) {
        if (small) {
            // The cast wraps negatives: -5 is stored as 65531, which the player reads back as a
            // signed -5.
            Put16(b, uint16_t(p.x()));
            Put16(b, uint16_t(p.y()));
        } else {
            Put32(b, uint32_t(p.x()));
            Put32(b, uint32_t(p.y()));
        }
    }
}

// The picture as a bottom-up 32-bit DIB: its BITMAPINFOHEADER and bits.
void DibOf(const QImage& image, bool premultiplied, QByteArray& bmi, QByteArray& bits) {
    // Both formats hold 0xAARRGGBB pixels, which written little-endian give the blue, green, red,
    // alpha byte order of a 32-bit DIB.
    const QImage img = image.convertToFormat(premultiplied ? QImage::Format_ARGB32_Premultiplied
                                                           : QImage::Format_RGB32);
    Put32(bmi, 40);
    Put32(bmi, uint32_t(img.width()));
    Put32(bmi, uint32_t(img.height()));
    Put16(bmi, 1);
    Put16(bmi, 32);
    for (int i = 0; i < 6; ++i) Put32(bmi, 0);
    bits.reserve(img.width() * img.height() * 4);
    for (int y = img.height() - 1; y >= 0; --y) {
        const auto* row = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        for (int x = 0; x < img.width(); ++x)
            Put32(bits, premultiplied ? row[x] : (row[x] & 0xFFFFFF));
    }
}

// A monochrome mask as a bottom-up 1-bit DIB: set where the mask is white.
void MaskDibOf(const QImage& mask, QByteArray& bmi, QByteArray& bits) {
    Put32(bmi, 40);
    Put32(bmi, uint32_t(mask.width()));
    Put32(bmi, uint32_t(mask.height()));
    Put16(bmi, 1);
    Put16(bmi, 1);
    // The 2 is the number of colour table entries that follow; with them this block is 48 bytes
    // long.
    for (int v : {0, 0, 0, 0, 2, 0}) Put32(bmi, uint32_t(v));
    Put32(bmi, 0);         // black
    Put32(bmi, 0xFFFFFF);  // white
    const QImage m = mask.convertToFormat(QImage::Format_RGB32);
    // Rows are padded to whole 32-bit words: 33 pixels need 8 bytes, not 5.
    const int stride = (m.width() + 31) / 32 * 4;
    for (int y = m.height() - 1; y >= 0; --y) {
        QByteArray row(stride, '\0');
        // The leftmost pixel is the highest bit: x = 9 sets 0x40 in byte 1.
        for (int x = 0; x < m.width(); ++x)
            if (qRed(m.pixel(x, y)) >= 128) row[x / 8] = char(row[x / 8] | (0x80 >> (x % 8)));
        bits += row;
    }
}

}  // namespace

// Size and resolution are held to at least 1, since Bytes divides by the resolution and the player
// uses a device size only when it is above 0. The three settings go in ahead of any drawing
// because records take effect in order.
TMetafileCanvas::TMetafileCanvas(const QSize& size, int pixelsPerInch)
    : fSize(size.expandedTo(QSize(1, 1))), fPpi(std::max(1, pixelsPerInch)) {
    Rec(18, [] {
        QByteArray b;
        Put32(b, 1);  // TRANSPARENT: only what is drawn paints
        return b;
    }());
    Rec(22, [] {
        QByteArray b;
        Put32(b, 24);  // TA_BASELINE
        return b;
    }());
    Rec(21, [] {
        QByteArray b;
        Put32(b, 4);  // HALFTONE: stretched pictures are smoothed
        return b;
    }());
}

// The stored size covers the type and size fields and the padding, as readers step from record to
// record by it, and the player refuses one that is not a multiple of 4. A three-letter text has 68
// + 6 = 74 payload bytes, padded to 76, so its size is 84.
void TMetafileCanvas::Rec(uint32_t type, const QByteArray& payload) {
    QByteArray p = payload;
    while (p.size() % 4) p.append('\0');
    Put32(fBody, type);
    Put32(fBody, uint32_t(8 + p.size()));
    fBody += p;
    ++fRecords;
}

// Selects the new object before deleting the old one, since GDI does not delete an object that is
// still selected. A current of 0 means none of that kind was selected yet, so nothing is deleted.
void TMetafileCanvas::Select(uint32_t& current, uint32_t object) {
    QByteArray b;
    Put32(b, object);
    Rec(37, b);
    if (current != 0) {
        QByteArray d;
        Put32(d, current);
        Rec(40, d);
    }
    current = object;
}

void TMetafileCanvas::UsePen() {
    // A run of lines in one pen shares one object. The handle check makes sure the first pen is
    // written even when it equals the initial fPenMade.
    if (fPenObject != 0 && fPenMade.Color == Pen.Color && fPenMade.Width == Pen.Width &&
        fPenMade.Style == Pen.Style)
        return;
    // Handles count upwards and are never reused, even once their object is deleted; Bytes takes
    // its table size from this counter.
    const uint32_t h = fHandles++;
    QByteArray b;
    Put32(b, h);
    Put32(b, Pen.Style == psInsideFrame ? 6u : uint32_t(Pen.Style));
    Put32(b, uint32_t(std::max(0, Pen.Width)));
    Put32(b, 0);
    Put32(b, ColorRefOf(Pen.Color));
    Rec(38, b);
    Select(fPenObject, h);
    fPenMade = Pen;
}

void TMetafileCanvas::UseBrush() {
    if (fBrushObject != 0 && fBrushMade.Color == Brush.Color && fBrushMade.Style == Brush.Style)
        return;
    const uint32_t h = fHandles++;
    QByteArray b;
    Put32(b, h);
    const int st = Brush.Style;
    Put32(b, st == bsSolid ? 0u : st == bsClear ? 1u : 2u);
    Put32(b, ColorRefOf(Brush.Color));
    // Indexed by brush style: 2 to 7 give hatches 0 to 5, so style 3 becomes hatch 1. Entries 0
    // and 1 only keep the index direct.
    static const uint32_t hatch[] = {0, 0, 0, 1, 2, 3, 4, 5};
    Put32(b, st >= 2 && st <= 7 ? hatch[st] : 0u);
    Rec(39, b);
    Select(fBrushObject, h);
    fBrushMade = Brush;
}

// Writes the layout polylines and polygons share: bounds, count, points. The bounds are left empty
// (right and bottom -1); the player does not read them.
void TMetafileCanvas::Points(uint32_t type16, uint32_t type32, const std::vector<QPoint>& pts) {
    const bool small = Fits16(pts);
    QByteArray b;
    PutRect(b, 0, 0, -1, -1);
    Put32(b, uint32_t(pts.size()));
    PutPoints(b, pts, small);
    Rec(small ? type16 : type32, b);
}

void TMetafileCanvas::LineTo(int x, int y) {
    UsePen();
    // Each line states its own start, because changes of fPenPos leave no record by themselves.
    QByteArray m;
    Put32(m, uint32_t(fPenPos.x()));
    Put32(m, uint32_t(fPenPos.y()));
    Rec(27, m);
    QByteArray l;
    Put32(l, uint32_t(x));
    Put32(l, uint32_t(y));
    Rec(54, l);
    fPenPos = QPoint(x, y);
}

void TMetafileCanvas::Polyline(const std::vector<QPoint>& points) {
    if (points.size() < 2) return;
    UsePen();
    Points(87, 4, points);
}

void TMetafileCanvas::Polygon(const std::vector<QPoint>& points) {
    if (points.empty()) return;
    UsePen();
    UseBrush();
    Points(86, 3, points);
}

void TMetafileCanvas::PolyPolygon(const std::vector<std::vector<QPoint>>& rings, bool winding) {
    if (rings.empty()) return;
    UsePen();
    UseBrush();
    // Written before each of these records, since an earlier call may have set the other mode: 2
    // is winding, 1 alternate.
    QByteArray mode;
    Put32(mode, winding ? 2 : 1);
    Rec(19, mode);
    std::vector<QPoint> all;
    for (const auto& r : rings) all.insert(all.end(), r.begin(), r.end());
    // One record holds one point format, so the check runs over all rings together. Rings of 4 and
    // 3 points store 2, 7, 4, 3 and then the seven points.
    const bool small = Fits16(all);
    QByteArray b;
    PutRect(b, 0, 0, -1, -1);
    Put32(b, uint32_t(rings.size()));
    Put32(b, uint32_t(all.size()));
    for (const auto& r : rings) Put32(b, uint32_t(r.size()));
    PutPoints(b, all, small);
    Rec(small ? 91 : 8, b);
}

void TMetafileCanvas::Ellipse(int left, int top, int right, int bottom) {
    UsePen();
    UseBrush();
    QByteArray b;
    PutRect(b, left, top, right, bottom);
    Rec(42, b);
}

QByteArray TMetafileCanvas::RegionOf(const QRect& rect) const {
    // RGNDATA: header, then the one rectangle (right and bottom outside).
    QByteArray b;
    Put32(b, 32);
    Put32(b, 1);
    Put32(b, 1);
    Put32(b, 16);
    // QRect::right() is the last column inside, so 1 is added: left 10 and width 5 give 14, stored
    // as 15. The first rectangle is the region's bounds, the second its only member.
    PutRect(b, rect.left(), rect.top(), rect.right() + 1, rect.bottom() + 1);
    PutRect(b, rect.left(), rect.top(), rect.right() + 1, rect.bottom() + 1);
    return b;
}

void TMetafileCanvas::PatBlt(const QRect& rect, uint32_t rop) {
    // BITBLT without a source: destination, raster operation, an empty source.
    QByteArray b;
    PutRect(b, rect.left(), rect.top(), rect.right(), rect.bottom());
    for (int v : {rect.left(), rect.top(), rect.width(), rect.height()}) Put32(b, uint32_t(v));
    Put32(b, rop);
    Put32(b, 0);
    Put32(b, 0);
    for (float f : {1.f, 0.f, 0.f, 1.f, 0.f, 0.f}) PutF(b, f);
    // Background colour, usage, and the offsets and sizes of a bitmap that is not there; the
    // player sees the zero header size and paints without a source.
    for (int i = 0; i < 6; ++i) Put32(b, 0);
    Rec(76, b);
}

void TMetafileCanvas::FillRect(const QRect& rect) {
    if (rect.isEmpty()) return;
    UseBrush();
    PatBlt(rect, 0x00F00021);  // PATCOPY
}

void TMetafileCanvas::FrameRect(const QRect& rect) {
    if (rect.isEmpty()) return;
    // Has to run before the record is built, which names the brush by the handle left in
    // fBrushObject.
    UseBrush();
    const QByteArray region = RegionOf(rect);
    QByteArray b;
    PutRect(b, rect.left(), rect.top(), rect.right(), rect.bottom());
    Put32(b, uint32_t(region.size()));
    Put32(b, fBrushObject);
    Put32(b, 1);
    Put32(b, 1);
    Rec(72, b + region);
}

void TMetafileCanvas::InvertRect(const QRect& rect) {
    if (rect.isEmpty()) return;
    // Inverting depends on the page alone, so no brush is selected first.
    PatBlt(rect, 0x00550009);  // DSTINVERT
}

// Records nothing: TextOut writes the font object once text is drawn in it, while measuring uses
// the QFont at once.
void TMetafileCanvas::SetFont(const TCanvasFont& font) {
    fFont = font;
    fQFont = CanvasFontToQFont(font);
}

QSize TMetafileCanvas::TextExtent(const QString& text) {
    const QFontMetrics m(fQFont);
    return QSize(m.horizontalAdvance(text), m.height());
}

int TMetafileCanvas::FontAscent() { return QFontMetrics(fQFont).ascent(); }

void TMetafileCanvas::TextOut(int x, int y, const QString& text) {
    if (text.isEmpty()) return;
    if (fFontObject == 0 || !(fFontMade == fFont)) {
        const uint32_t h = fHandles++;
        QByteArray b;
        Put32(b, h);
        // LOGFONTW: height, width, escapement, orientation, weight, italic, underline,
        // strike-out, character set, precisions, quality, pitch, face; the rest of the
        // extended form left empty.
        Put32(b, uint32_t(fFont.Height));
        Put32(b, uint32_t(fFont.Width));
        Put32(b, uint32_t(fFont.Escapement));
        Put32(b, uint32_t(fFont.Escapement));
        Put32(b, uint32_t(fFont.Weight));
        b.append(char(fFont.Italic ? 1 : 0));
        b.append(char(fFont.Underline ? 1 : 0));
        b.append(char(0));
        b.append(char(1));  // DEFAULT_CHARSET
        b.append(4, '\0');
        QByteArray face(64, '\0');
        // 31 characters leave at least one zero unit to end the name in its field of 32.
        const QString name = fFont.Face.left(31);
        std::memcpy(face.data(), name.utf16(), size_t(name.size()) * 2);
        b += face;
        // LOGFONTW takes 92 bytes; zeros bring the font data to 320.
        b.append(320 - 92, '\0');
        Rec(82, b);
        Select(fFontObject, h);
        fFontMade = fFont;
    }
    // The flag matters for the first text: fTextColorMade starts as black, so black text would
    // otherwise get no colour record.
    if (!fTextColorSet || fTextColorMade != TextColor) {
        QByteArray c;
        Put32(c, ColorRefOf(TextColor));
        Rec(24, c);
        fTextColorSet = true;
        fTextColorMade = TextColor;
    }
    QByteArray b;
    const QSize ext = TextExtent(text);
    // The alignment set in the constructor makes y the baseline, so the box starts one ascent
    // above it.
    const QRect box(x, y - FontAscent(), ext.width(), ext.height());
    PutRect(b, box.left(), box.top(), box.right(), box.bottom());
    Put32(b, 1);  // GM_COMPATIBLE
    PutF(b, 1);
    PutF(b, 1);
    // EMRTEXT: reference, count, string offset, options, rectangle, advances offset.
    Put32(b, uint32_t(x));
    Put32(b, uint32_t(y));
    Put32(b, uint32_t(text.size()));
    // The string follows the fixed part: 8 bytes of type and size, 16 of bounds, 12 of mode and
    // scales, 40 of EMRTEXT, together 76.
    Put32(b, 76);
    Put32(b, 0);
    PutRect(b, 0, 0, -1, -1);
    // No advances are stored, so the player spaces the text by its own font's widths.
    Put32(b, 0);
    b.append(reinterpret_cast<const char*>(text.utf16()), int(text.size()) * 2);
    Rec(84, b);
}

// The rings go straight to Points because Polygon would also select a pen and a brush, which a
// clip does not need. The fill mode goes first: the player applies the one in force when the path
// becomes the clip.
void TMetafileCanvas::SetClipPath(const QPainterPath& path) {
    QByteArray mode;
    Put32(mode, path.fillRule() == Qt::WindingFill ? 2 : 1);
    Rec(19, mode);
    Rec(59, QByteArray());  // BEGINPATH
    for (const QPolygonF& poly : path.toSubpathPolygons()) {
        std::vector<QPoint> pts;
        for (const QPointF& p : poly) pts.push_back(SafeDevicePoint(p));
        // A closed subpath repeats its first point at the end; polygon records close themselves,
        // so the repeat is dropped.
        if (pts.size() >= 2 && pts.front() == pts.back()) pts.pop_back();
        if (pts.size() >= 2) Points(86, 3, pts);
    }
    Rec(60, QByteArray());  // ENDPATH
    QByteArray b;
    Put32(b, 5);  // RGN_COPY
    Rec(67, b);
}

void TMetafileCanvas::ClearClip() {
    QByteArray b;
    // Zero bytes of region with the copy mode remove the clip; the player ignores an empty region
    // in other modes.
    Put32(b, 0);
    Put32(b, 5);
    Rec(75, b);
}

void TMetafileCanvas::DrawImage(const QRect& target, const QImage& image) {
    if (target.isEmpty() || image.isNull()) return;
    // Goes by the image's format, not its pixels: a fully opaque ARGB picture still takes the
    // alpha form.
    const bool alpha = image.hasAlphaChannel();
    QByteArray bmi, bits;
    DibOf(image, alpha, bmi, bits);
    QByteArray b;
    PutRect(b, target.left(), target.top(), target.right(), target.bottom());
    if (alpha) {
        // ALPHABLEND: destination, blend function (premultiplied source alpha), source
        // position and transform, background, usage, the source, its size.
        for (int v : {target.left(), target.top(), target.width(), target.height()})
            Put32(b, uint32_t(v));
        b.append(char(0));
        b.append(char(0));
        // Constant alpha 255 leaves the picture's own alpha unscaled; the 1 after it says that the
        // pixels carry alpha.
        b.append(char(char(255)));
        b.append(char(1));
        Put32(b, 0);
        Put32(b, 0);
        for (float f : {1.f, 0.f, 0.f, 1.f, 0.f, 0.f}) PutF(b, f);
        Put32(b, 0);
        Put32(b, 0);
        // The fixed part ends at 108, so the 40-byte bitmap header sits there and the bits start
        // at 148.
        Put32(b, 108);
        Put32(b, uint32_t(bmi.size()));
        Put32(b, uint32_t(108 + bmi.size()));
        Put32(b, uint32_t(bits.size()));
        Put32(b, uint32_t(image.width()));
        Put32(b, uint32_t(image.height()));
        Rec(114, b + bmi + bits);
        return;
    }
    // STRETCHDIBITS: destination, source rectangle, the source, usage, SRCCOPY, its size.
    Put32(b, uint32_t(target.left()));
    Put32(b, uint32_t(target.top()));
    Put32(b, 0);
    Put32(b, 0);
    Put32(b, uint32_t(image.width()));
    Put32(b, uint32_t(image.height()));
    // This record's fixed part is 80 bytes: header at 80, bits at 120.
    Put32(b, 80);
    Put32(b, uint32_t(bmi.size()));
    Put32(b, uint32_t(80 + bmi.size()));
    Put32(b, uint32_t(bits.size()));
    Put32(b, 0);
    Put32(b, 0x00CC0020);
    Put32(b, uint32_t(target.width()));
    Put32(b, uint32_t(target.height()));
    Rec(81, b + bmi + bits);
}

// Callers that combine shapes with the page, such as the player's tRopCanvas, therefore work
// against white here.
QImage TMetafileCanvas::CopyImage(const QRect& rect) {
    QImage blank(rect.size(), QImage::Format_RGB32);
    blank.fill(Qt::white);
    return blank;
}

bool TMetafileCanvas::RasterBlit(const QRect& target, const QImage& source, uint32_t rop,
                                 const QImage* mask) {
    // An empty job counts as done: false would make the player's Blit combine the pixels itself.
    if (target.isEmpty() || source.isNull()) return true;
    if (getenv("NOFIX")) return false;
    UseBrush();
    QByteArray bmi, bits;
    DibOf(source, false, bmi, bits);
    // Destination, operation, source position and transform, background, usage, the source.
    QByteArray b;
    PutRect(b, target.left(), target.top(), target.right(), target.bottom());
    for (int v : {target.left(), target.top(), target.width(), target.height()})
        Put32(b, uint32_t(v));
    Put32(b, rop);
    Put32(b, 0);
    Put32(b, 0);
    for (float f : {1.f, 0.f, 0.f, 1.f, 0.f, 0.f}) PutF(b, f);
    Put32(b, 0);
    Put32(b, 0);
    // MASKBLT has seven mask fields (28 bytes) where STRETCHBLT has two for the source's size (8
    // bytes), hence 128 against 108.
    const uint32_t fixed = mask ? 128 : 108;
    Put32(b, fixed);
    Put32(b, uint32_t(bmi.size()));
    Put32(b, uint32_t(fixed + bmi.size()));
    Put32(b, uint32_t(bits.size()));
    if (!mask) {
        // STRETCHBLT: the source's size.
        Put32(b, uint32_t(source.width()));
        Put32(b, uint32_t(source.height()));
        Rec(77, b + bmi + bits);
        return true;
    }
    // MASKBLT: the mask's position, usage and bitmap after the source.
    QByteArray mbmi, mbits;
    MaskDibOf(*mask, mbmi, mbits);
    // The mask comes after the source's bits: for 10 x 10 pixels at 128 + 40 + 400 = 568, its own
    // bits 48 bytes on at 616. The record has no field for the source's size, so the player reads
    // it at the target's width and height.
    const uint32_t maskAt = fixed + uint32_t(bmi.size() + bits.size());
    Put32(b, 0);
    Put32(b, 0);
    Put32(b, 0);
    Put32(b, maskAt);
    Put32(b, uint32_t(mbmi.size()));
    Put32(b, uint32_t(maskAt + mbmi.size()));
    Put32(b, uint32_t(mbits.size()));
    Rec(78, b + bmi + bits + mbmi + mbits);
    return true;
}

// clNone says that the page cannot be read; the player's flood fill gives up on it.
TColor TMetafileCanvas::Pixel(int, int) { return clNone; }

QByteArray TMetafileCanvas::Bytes() const {
    // Closing a copy lets recording go on afterwards and Bytes be called again.
    QByteArray body = fBody;
    // EOF: no palette entries, their offset, the record's size again.
    Put32(body, 14);
    Put32(body, 20);
    Put32(body, 0);
    Put32(body, 16);
    Put32(body, 20);
    // The frame in 0.01 mm; the micrometres make the frame's pixels exact.
    const int fw = std::max(1, int(std::lround(fSize.width() * 2540.0 / fPpi)));
    const int fh = std::max(1, int(std::lround(fSize.height() * 2540.0 / fPpi)));
    QByteArray h;
    Put32(h, 1);
    Put32(h, 108);
    // The bounds are the whole picture: readers place the picture by them.
    PutRect(h, 0, 0, fSize.width() - 1, fSize.height() - 1);
    // Frame edges are inclusive, hence fw - 1; the player adds the 1 back.
    PutRect(h, 0, 0, fw - 1, fh - 1);
    Put32(h, 0x464D4520);
    Put32(h, 0x10000);
    // Counts header and body together; CheckMetafile refuses data shorter than the size declared
    // here.
    Put32(h, uint32_t(108 + body.size()));
    // Rec counted the body's records; the header and the end record make two more.
    Put32(h, fRecords + 2);
    // The next free handle is also the table's size, as entry 0 is reserved. The field has 16
    // bits, so the value stops at 65535.
    Put16(h, uint16_t(std::min<uint32_t>(fHandles, 0xFFFF)));
    Put16(h, 0);
    Put32(h, 0);
    Put32(h, 0);
    Put32(h, 0);
    // The reference device is declared as large as the picture, so its millimetres come from the
    // same fw and fh as the frame.
    Put32(h, uint32_t(fSize.width()));
    Put32(h, uint32_t(fSize.height()));
    Put32(h, uint32_t(std::max(1, int(std::lround(fw / 100.0)))));
    Put32(h, uint32_t(std::max(1, int(std::lround(fh / 100.0)))));
    Put32(h, 0);
    Put32(h, 0);
    Put32(h, 0);
    // For 200 pixels at 96 per inch fw is 5292, giving 52920 micrometres. The player gets 200 *
    // 1000 / 52920 pixels per mm, which over the 52.92 mm frame is 200 again; the rounded 53 mm
    // would give about 199.7.
    Put32(h, uint32_t(fw * 10));
    Put32(h, uint32_t(fh * 10));
    return h + body;
}

void GradientFillRect(ICanvas& canvas, const QRect& rect, TColor from, TColor to, int kind,
                      bool richText) {
    if (kind <= 0 || kind > 8 || rect.isEmpty()) return;
    if (richText && dynamic_cast<TMetafileCanvas*>(&canvas)) {
        // A bitmap reduced by 12 (small rectangles keep their size), blue under the gradient,
        // stretched by the reader.
        const int factor = rect.width() < 13 || rect.height() < 13 ? 1 : 12;
        // A 600 x 120 rectangle gives a 50 x 10 bitmap; one of 12 x 300 keeps its size.
        QImage small(std::max(1, rect.width() / factor), std::max(1, rect.height() / factor),
                     QImage::Format_RGB32);
        small.fill(QColor(0, 0, 255));
        {
            TCanvas gc(&small);
            ::GradientFillRect(gc, small.rect(), from, true, kind, to);
        }
        canvas.DrawImage(rect, small);
        return;
    }
    const QRect vis = rect.intersected(canvas.DeviceRect());
    if (vis.isEmpty()) return;
    QImage img(vis.size(), QImage::Format_RGB32);
    img.fill(Qt::white);
    {
        // The gradient runs over the whole rectangle, shifted so that the visible part lands at 0,
        // 0. With a left edge 50 pixels off the device it is drawn from -50, so clipping does not
        // squeeze the colours.
        TCanvas gc(&img);
        ::GradientFillRect(gc, rect.translated(-vis.topLeft()), from, true, kind, to);
    }
    canvas.DrawImage(vis, img);
}

QByteArray RotateMetafile(const QByteArray& metafile, const QSize& size, double angle) {
    if (std::abs(angle) < 1e-5) return metafile;
    const double a = std::fmod(std::abs(angle), 180.0);
    // 270 leaves 90 after the fmod, so both quarter turns swap: 200 x 100 becomes 100 x 200. 360
    // leaves 0 and is replayed unswapped.
    const bool swap = std::abs(a - 90) < 1e-5;
    const QSize turned = swap ? size.transposed() : size;
    // Uses the default resolution, so the new frame is stated at 96 pixels per inch whatever the
    // source's was.
    TMetafileCanvas canvas(turned);
    // The world transform of a positive turn maps (x, y) to (height - y, x): clockwise on the
    // page, the other way round from the player's turn.
    PlayMetafile(canvas, QRect(QPoint(0, 0), turned), metafile, -angle);
    return canvas.Bytes();
}
