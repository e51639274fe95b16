#include "cad/paint/MetafilePlayer.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QImageReader>
#include <QLinearGradient>
#include <QPainter>
#include <QRawFont>
#include <QTransform>
#include <QtEndian>
#include <algorithm>
#include <bit>
#include <cmath>
#include <list>
#include <mutex>
#include <numeric>
#include <optional>
#include <set>
#include <unordered_map>
#include <vector>

#include "cad/paint/PictureBlobs.h"
#include "platform/gfx/GraphicTools.h"

namespace {

// ---- Bounded reads -------------------------------------------------------------------------

// One record's bytes; reads beyond them answer 0 and mark the record bad.
struct tRec {
    const uchar* p = nullptr;
    uint32_t size = 0;
    mutable bool bad = false;

    bool Has(uint64_t off, uint64_t n) const {
        if (off + n > size) {
            bad = true;
            return false;
        }
        return true;
    }
    int32_t I32(uint32_t off) const {
        return Has(off, 4) ? qFromLittleEndian<int32_t>(p + off) : 0;
    }
    uint32_t U32(uint32_t off) const {
        return Has(off, 4) ? qFromLittleEndian<uint32_t>(p + off) : 0;
    }
    int16_t I16(uint32_t off) const {
        return Has(off, 2) ? qFromLittleEndian<int16_t>(p + off) : 0;
    }
    uint16_t U16(uint32_t off) const {
        return Has(off, 2) ? qFromLittleEndian<uint16_t>(p + off) : 0;
    }
    float F32(uint32_t off) const { return Has(off, 4) ? qFromLittleEndian<float>(p + off) : 0.0f; }
    uint8_t U8(uint32_t off) const { return Has(off, 1) ? p[off] : 0; }
    // A record whose numbers make no sense, though they stay inside it: why, for the error.
    mutable QString why;
    void Bad(const QString& reason) const {
        if (!bad) why = reason;
        bad = true;
    }
};

// A COLORREF; PALETTEINDEX colours keep their flag and index until the palette resolves them.
constexpr uint32_t kPaletteIndex = 0x01000000;
TColor ColorRef(uint32_t v) {
    return TColor((v >> 24) == 1 ? kPaletteIndex | (v & 0xFFFF) : v & 0xFFFFFF);
}

QRect SafeRect(const QRectF& r) { return SafeDeviceRect(r); }

// ---- Device-independent bitmaps -------------------------------------------------------------

// A colour usage of our own: the table passed stands for the picture's table, entry by entry.
constexpr uint32_t kTableGiven = 0x100;

// A BITMAPINFO and its bits as an ARGB picture, top row first. DIB_PAL_COLORS tables index the
// selected palette. The alpha byte of 32-bit pixels is kept only with keepAlpha (an alpha
// blend's source); elsewhere such pictures are opaque, as GDI draws them. Compressed forms go
// through Qt's BMP reader. Sizes beyond the record mark it bad and give no picture.
QImage DecodeDib(const tRec& r, uint32_t offBmi, uint32_t cbBmi, uint32_t offBits, uint32_t cbBits,
                 uint32_t usage = 0, const std::vector<QRgb>* palette = nullptr,
                 bool keepAlpha = false) {
    if (cbBmi < 12 || !r.Has(offBmi, cbBmi) || !r.Has(offBits, cbBits)) return QImage();
    const uchar* h = r.p + offBmi;
    const uint32_t hdr = qFromLittleEndian<uint32_t>(h);
    if (hdr > cbBmi || (hdr != 12 && hdr < 40)) {
        r.bad = true;
        return QImage();
    }
    int32_t w, hgt;
    uint16_t bits;
    uint32_t comp = 0, used = 0;
    if (hdr == 12) {
        w = qFromLittleEndian<uint16_t>(h + 4);
        hgt = qFromLittleEndian<uint16_t>(h + 6);
        bits = qFromLittleEndian<uint16_t>(h + 10);
    } else {
        w = qFromLittleEndian<int32_t>(h + 4);
        hgt = qFromLittleEndian<int32_t>(h + 8);
        bits = qFromLittleEndian<uint16_t>(h + 14);
        comp = qFromLittleEndian<uint32_t>(h + 16);
        used = qFromLittleEndian<uint32_t>(h + 32);
    }
    if (w <= 0 || w > kMaxPictureSide || hgt == 0 || hgt < -kMaxPictureSide ||
        hgt > kMaxPictureSide) {
        r.Bad(QStringLiteral("a picture of %1 x %2 pixels").arg(w).arg(hgt));
        return QImage();
    }
    const bool topDown = hgt < 0;
    const int height = std::abs(hgt);
    if (comp != 0 && comp != 3) {
        // Run-length, JPEG and PNG forms.
        QByteArray file("BM");
        const uint32_t total = 14 + cbBmi + cbBits, bitsAt = 14 + cbBmi;
        file.append(reinterpret_cast<const char*>(&total), 4);
        file.append(4, '\0');
        file.append(reinterpret_cast<const char*>(&bitsAt), 4);
        file.append(reinterpret_cast<const char*>(h), int(cbBmi));
        file.append(reinterpret_cast<const char*>(r.p + offBits), int(cbBits));
        QBuffer buffer(&file);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer, "BMP");
        QImage img;
        if (!reader.read(&img)) return QImage();
        return img.convertToFormat(QImage::Format_ARGB32);
    }
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) {
        r.bad = true;
        return QImage();
    }
    // The colour table follows the header (and the three masks of a 40-byte bit-field header).
    uint32_t at = hdr + (comp == 3 && hdr == 40 ? 12 : 0);
    std::vector<QRgb> table;
    if (bits <= 8) {
        const uint32_t n = usage == kTableGiven ? 0
                           : used               ? std::min<uint32_t>(used, 256)
                                                : (1u << bits);
        const uint32_t each = usage == 1 ? 2 : hdr == 12 ? 3 : 4;
        if (usage == kTableGiven) table = *palette;
        if (uint64_t(at) + uint64_t(n) * each > cbBmi) {
            r.bad = true;
            return QImage();
        }
        for (uint32_t i = 0; i < n; ++i, at += each) {
            const uchar* e = h + at;
            if (usage == 1) {
                const uint16_t k = qFromLittleEndian<uint16_t>(e);
                table.push_back(palette && k < palette->size() ? (*palette)[k] : qRgb(0, 0, 0));
            } else {
                table.push_back(qRgb(e[2], e[1], e[0]));
            }
        }
        table.resize(size_t(1) << bits, qRgb(0, 0, 0));
    }
    uint32_t masks[3] = {0x7C00, 0x03E0, 0x001F};
    if (bits == 32) masks[0] = 0xFF0000, masks[1] = 0xFF00, masks[2] = 0xFF;
    if (comp == 3) {
        // The masks follow a 40-byte header and are inside the longer ones, at the same place.
        if (52 > cbBmi) {
            r.bad = true;
            return QImage();
        }
        for (int i = 0; i < 3; ++i) masks[i] = qFromLittleEndian<uint32_t>(h + 40 + 4 * i);
    }
    const uint64_t stride = ((uint64_t(w) * bits + 31) / 32) * 4;
    if (stride * uint64_t(height) > cbBits) {
        r.bad = true;
        return QImage();
    }
    const auto channel = [](uint32_t v, uint32_t mask) {
        if (!mask) return 0;
        const int shift = std::countr_zero(mask);
        const uint32_t max = mask >> shift;
        return int(((v & mask) >> shift) * 255 / max);
    };
    QImage img(w, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y) {
        const uchar* row = r.p + offBits + stride * uint64_t(topDown ? y : height - 1 - y);
        auto* out = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < w; ++x) {
            switch (bits) {
                case 1:
                    out[x] = table[(row[x / 8] >> (7 - x % 8)) & 1];
                    break;
                case 4:
                    out[x] = table[(row[x / 2] >> (x % 2 ? 0 : 4)) & 0xF];
                    break;
                case 8:
                    out[x] = table[row[x]];
                    break;
                case 16: {
                    const uint32_t v = qFromLittleEndian<uint16_t>(row + 2 * x);
                    out[x] = qRgb(channel(v, masks[0]), channel(v, masks[1]), channel(v, masks[2]));
                    break;
                }
                case 24:
                    out[x] = qRgb(row[3 * x + 2], row[3 * x + 1], row[3 * x]);
                    break;
                default: {
                    const uint32_t v = qFromLittleEndian<uint32_t>(row + 4 * x);
                    out[x] = qRgba(channel(v, masks[0]), channel(v, masks[1]), channel(v, masks[2]),
                                   keepAlpha ? int(v >> 24) : 255);
                    break;
                }
            }
        }
    }
    return img;
}

// The ternary raster operation of the index byte on pattern, source and destination.
QRgb Rop3(uint8_t rop, QRgb p, QRgb s, QRgb d) {
    uint32_t out = 0;
    for (int i = 0; i < 8; ++i)
        if ((rop >> i) & 1) out |= ((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? d : ~d);
    return out | 0xFF000000u;
}
bool RopUsesSource(uint8_t rop) { return ((rop >> 2) & 0x33) != (rop & 0x33); }
bool RopUsesDest(uint8_t rop) { return ((rop >> 1) & 0x55) != (rop & 0x55); }

// ---- The device context ---------------------------------------------------------------------

enum tMapMode {
    MM_TEXT = 1,
    MM_LOMETRIC,
    MM_HIMETRIC,
    MM_LOENGLISH,
    MM_HIENGLISH,
    MM_TWIPS,
    MM_ISOTROPIC,
    MM_ANISOTROPIC
};

struct tLogBrush {
    int style = 0;  // BS_SOLID
    TColor color = clWhite;
    int hatch = 0;
    // A pattern brush's picture; a monochrome one paints its clear bits in the text colour and
    // its set bits in the background colour.
    QImage pattern;
    bool mono = false;
};
// Pen styles: the style (PS_SOLID .. PS_ALTERNATE), end caps, joins and the pen's type.
constexpr int kPenStyleMask = 0xF, kPenCapMask = 0xF00, kPenJoinMask = 0xF000;
constexpr int kPenGeometric = 0x10000;
struct tLogPen {
    int style = 0;  // PS_SOLID
    double width = 0;
    TColor color = clBlack;
    // Made by EXTCREATEPEN: cosmetic pens are one pixel wide whatever the page's scale, and
    // geometric ones paint with a brush of their own.
    bool ext = false;
    std::vector<double> userStyle;  // PS_USERSTYLE: dash and gap lengths, dash first
    tLogBrush brush;
};
tLogPen StockPen(int style, TColor color) {
    tLogPen p;
    p.style = style;
    p.color = color;
    return p;
}
struct tLogFont {
    int height = -12;
    int width = 0;
    int escapement = 0;
    int weight = 400;
    bool italic = false;
    bool underline = false;
    QString face = QStringLiteral("Arial");
};
struct tObject {
    enum Kind { None, Pen, Brush, Font, Palette, Region, Other } kind = None;
    std::vector<QRgb> palette;
    std::vector<QRectF> region;
    tLogPen pen;
    tLogBrush brush;
    tLogFont font;
};

struct tState {
    int mapMode = MM_TEXT;
    QPointF winOrg{0, 0}, winExt{1, 1}, vpOrg{0, 0}, vpExt{1, 1};
    QTransform world;
    tLogPen pen;
    tLogBrush brush;
    tLogFont font;
    TColor textColor = clBlack;
    TColor bkColor = clWhite;
    bool opaque = true;
    int textAlign = 0;
    bool winding = false;
    bool clockwise = false;  // the arc direction
    int rop2 = 13;           // the binary raster operation of pens and fills: R2_COPYPEN
    // SETTEXTJUSTIFICATION: the extra (logical units) spread over that many breaks.
    int breakExtra = 0;
    int breakCount = 0;
    int charExtra = 0;  // SETTEXTCHAREXTRA: logical units after every character
    QPointF pos{0, 0};
    std::optional<QPainterPath> clip;  // target pixels
    std::optional<QPainterPath> meta;  // the meta region, which holds whatever the clip does
    QPointF brushOrg{0, 0};            // where patterns start, in device pixels
    double miterLimit = 10;            // of miter joins, as the ratio of miter to width
};

// The rectangles of a RGNDATA (header of 32 bytes, then the rectangles); counts beyond the
// data mark the record bad and give none.
std::vector<QRectF> RegionRects(const tRec& r, uint32_t off, uint32_t cb) {
    std::vector<QRectF> rects;
    if (cb < 32 || !r.Has(off, cb)) return rects;
    const uint32_t count = r.U32(off + 8);
    if (r.U32(off) != 32 || uint64_t(count) * 16 > cb - 32) {
        r.bad = true;
        return rects;
    }
    rects.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t o = off + 32 + 16 * i;
        rects.emplace_back(QPointF(r.I32(o), r.I32(o + 4)), QPointF(r.I32(o + 8), r.I32(o + 12)));
    }
    return rects;
}

// 8-bit text in the Windows western code page (what fonts of the ANSI character set hold).
QString AnsiText(const uchar* p, uint32_t n) {
    static const char16_t k80[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    QString s(qsizetype(n), Qt::Uninitialized);
    for (uint32_t i = 0; i < n; ++i)
        s[qsizetype(i)] = p[i] >= 0x80 && p[i] < 0xA0 ? QChar(k80[p[i] - 0x80]) : QChar(p[i]);
    return s;
}

QString Utf16(const tRec& r, uint32_t off, uint32_t chars);

// Windows' bitmap and vector fonts have no outlines to scale: the nearest outline face takes
// their place.
QString OutlineFace(const QString& face) {
    static const std::pair<const char*, const char*> kFaces[] = {{"MS Sans Serif", "Arial"},
                                                                 {"System", "Arial"},
                                                                 {"Small Fonts", "Arial"},
                                                                 {"Helv", "Arial"},
                                                                 {"Modern", "Arial"},
                                                                 {"Script", "Arial"},
                                                                 {"MS Serif", "Times New Roman"},
                                                                 {"Tms Rmn", "Times New Roman"},
                                                                 {"Roman", "Times New Roman"},
                                                                 {"Courier", "Courier New"},
                                                                 {"Fixedsys", "Courier New"},
                                                                 {"Terminal", "Courier New"}};
    for (const auto& [from, to] : kFaces)
        if (face.compare(QLatin1String(from), Qt::CaseInsensitive) == 0) return QLatin1String(to);
    return face;
}

// The canvas the player paints on: the page's, through the binary raster operation of pens and
// fills (SETROP2). Operations that do not read the page change the colour; those that do draw
// the shape aside and combine it with the page's pixels. Text, pictures and inversions pass.
class tRopCanvas : public ICanvas {
public:
    explicit tRopCanvas(ICanvas& page) : fPage(page) {}

    int rop2 = 13;  // R2_COPYPEN

    int PixelsPerInch() const override { return fPage.PixelsPerInch(); }
    QRect DeviceRect() const override { return fPage.DeviceRect(); }
    bool IsPrinter() const override { return fPage.IsPrinter(); }
    void MoveTo(int x, int y) override {
        ICanvas::MoveTo(x, y);
        fPage.MoveTo(x, y);
    }
    void LineTo(int x, int y) override {
        const QPoint from = fPenPos;
        Shape(QRect(from, QPoint(x, y)).normalized(), [&](ICanvas& c, const QPoint& o) {
            c.MoveTo(from.x() - o.x(), from.y() - o.y());
            c.LineTo(x - o.x(), y - o.y());
        });
        fPenPos = QPoint(x, y);
    }
    void Flush() override { fPage.Flush(); }
    void Polyline(const std::vector<QPoint>& pts) override {
        Shape(Bounds(pts), [&](ICanvas& c, const QPoint& o) { c.Polyline(Moved(pts, o)); });
    }
    void Polygon(const std::vector<QPoint>& pts) override {
        Shape(Bounds(pts), [&](ICanvas& c, const QPoint& o) { c.Polygon(Moved(pts, o)); });
    }
    void PolyPolygon(const std::vector<std::vector<QPoint>>& rings, bool winding) override {
        QRect box;
        for (const auto& r : rings) box |= Bounds(r);
        Shape(box, [&](ICanvas& c, const QPoint& o) {
            std::vector<std::vector<QPoint>> moved;
            for (const auto& r : rings) moved.push_back(Moved(r, o));
            c.PolyPolygon(moved, winding);
        });
    }
    void Ellipse(int l, int t, int r, int b) override {
        Shape(QRect(QPoint(l, t), QPoint(r, b)).normalized(), [&](ICanvas& c, const QPoint& o) {
            c.Ellipse(l - o.x(), t - o.y(), r - o.x(), b - o.y());
        });
    }
    void FillRect(const QRect& rect) override {
        Shape(rect, [&](ICanvas& c, const QPoint& o) { c.FillRect(rect.translated(-o)); });
    }
    void FrameRect(const QRect& rect) override {
        Shape(rect, [&](ICanvas& c, const QPoint& o) { c.FrameRect(rect.translated(-o)); });
    }
    // A fill of a pattern's picture: a brush, so through the operation as well.
    void FillImage(const QRect& target, const QImage& image) {
        Shape(target,
              [&](ICanvas& c, const QPoint& o) { c.DrawImage(target.translated(-o), image); });
    }
    void SetFont(const TCanvasFont& font) override {
        fFont = font;
        fPage.SetFont(font);
    }
    void TextOut(int x, int y, const QString& text) override {
        fPage.TextColor = TextColor;
        fPage.TextOut(x, y, text);
    }
    QSize TextExtent(const QString& text) override { return fPage.TextExtent(text); }
    int FontAscent() override { return fPage.FontAscent(); }
    void SetClipPath(const QPainterPath& path) override { fPage.SetClipPath(path); }
    void ClearClip() override { fPage.ClearClip(); }
    void DrawImage(const QRect& target, const QImage& image) override {
        fPage.DrawImage(target, image);
    }
    void InvertRect(const QRect& rect) override { fPage.InvertRect(rect); }
    QImage CopyImage(const QRect& rect) override { return fPage.CopyImage(rect); }
    bool RasterBlit(const QRect& target, const QImage& source, uint32_t rop,
                    const QImage* mask) override {
        Hand(fPage);
        return fPage.RasterBlit(target, source, rop, mask);
    }
    TColor Pixel(int x, int y) override { return fPage.Pixel(x, y); }

private:
    static QRect Bounds(const std::vector<QPoint>& pts) {
        QRect box;
        for (const QPoint& p : pts) box |= QRect(p, QSize(1, 1));
        return box;
    }
    static std::vector<QPoint> Moved(const std::vector<QPoint>& pts, const QPoint& by) {
        std::vector<QPoint> out;
        out.reserve(pts.size());
        for (const QPoint& p : pts) out.push_back(p - by);
        return out;
    }
    // The colour a pen or brush paints with under an operation that does not read the page.
    static TColor Recoloured(int rop, TColor c) {
        return rop == 1 ? clBlack : rop == 16 ? clWhite : rop == 4 ? TColor(~c & 0xFFFFFF) : c;
    }
    void Hand(ICanvas& to) const {
        to.Pen = Pen;
        to.Brush = Brush;
        to.TextColor = TextColor;
    }
    // Draws a shape near box (device pixels) with the pen and brush through the operation.
    template <class Draw>
    void Shape(const QRect& box, Draw draw) {
        const int rop = rop2 < 1 || rop2 > 16 ? 13 : rop2;
        if (rop == 11) return;  // R2_NOP
        if (rop == 13 || rop == 1 || rop == 16 || rop == 4) {
            Hand(fPage);
            fPage.Pen.Color = Recoloured(rop, Pen.Color);
            fPage.Brush.Color = Recoloured(rop, Brush.Color);
            draw(fPage, QPoint(0, 0));
            return;
        }
        // Drawn aside on a clear picture, then each covered pixel combined with the page's.
        const int grow = std::clamp(Pen.Width, 0, 1 << 16) + 2;
        const QRect area = box.adjusted(-grow, -grow, grow, grow).intersected(DeviceRect());
        if (area.isEmpty()) return;
        QImage aside(area.size(), QImage::Format_ARGB32);
        aside.fill(Qt::transparent);
        {
            TQPainterCanvas c(aside, PixelsPerInch());
            Hand(c);
            draw(c, area.topLeft());
        }
        const QImage page = fPage.CopyImage(area).convertToFormat(QImage::Format_RGB32);
        // The operation's table of pen and page bits as a ternary operation without a source.
        uint8_t rop3 = 0;
        for (int i = 0; i < 8; ++i) {
            const int pen = (i >> 2) & 1, dest = i & 1;
            rop3 |= uint8_t(((rop - 1) >> (pen << 1 | dest) & 1) << i);
        }
        for (int y = 0; y < aside.height(); ++y) {
            auto* px = reinterpret_cast<QRgb*>(aside.scanLine(y));
            for (int x = 0; x < aside.width(); ++x) {
                if (qAlpha(px[x]) < 128) {
                    px[x] = 0;
                    continue;
                }
                const QRgb d =
                    y < page.height() && x < page.width() ? page.pixel(x, y) : qRgb(255, 255, 255);
                px[x] = Rop3(rop3, px[x], 0, d);
            }
        }
        fPage.DrawImage(area, aside);
    }

    ICanvas& fPage;
};

// Texts of glyph indices (ETO_GLYPH_INDEX) as characters, through the character map of the font
// file the face resolves to (in its weight and slant) read backwards: right where the recording
// system had the same file. Glyphs the file maps no character to stand as spaces, so that
// advances keep their places. A map reads the whole character map: it is kept per font file,
// which any number of face names resolve to, and the least recently used of a few goes.
QString FromGlyphs(const tLogFont& font, const QString& glyphs) {
    TCanvasFont f;
    f.Face = font.face;
    f.Height = -64;
    f.Weight = font.weight;
    f.Italic = font.italic;
    const QRawFont raw = QRawFont::fromFont(CanvasFontToQFont(f));
    const QString file = raw.familyName() + QLatin1Char('\n') + raw.styleName();
    using tBack = std::unordered_map<quint32, QChar>;
    static std::mutex lock;
    static std::list<std::pair<QString, tBack>> maps;  // the most recently used first
    const std::lock_guard<std::mutex> guard(lock);
    auto it =
        std::find_if(maps.begin(), maps.end(), [&](const auto& m) { return m.first == file; });
    if (it != maps.end()) {
        maps.splice(maps.begin(), maps, it);
    } else {
        if (maps.size() >= 16) maps.pop_back();
        tBack back;
        for (char16_t ch = 0x20; ch < 0xFFFE; ++ch) {
            if (ch >= 0xD800 && ch < 0xE000) continue;
            const QChar q(ch);
            quint32 g = 0;
            int n = 1;
            if (raw.glyphIndexesForChars(&q, 1, &g, &n) && n == 1 && g != 0) back.emplace(g, q);
        }
        maps.emplace_front(file, std::move(back));
    }
    const tBack& back = maps.front().second;
    QString text(glyphs.size(), QLatin1Char(' '));
    for (qsizetype i = 0; i < glyphs.size(); ++i) {
        const auto found = back.find(glyphs[i].unicode());
        if (found != back.end()) text[i] = found->second;
    }
    return text;
}

class tPlayer {
public:
    tPlayer(tRopCanvas& c, const QRect& target, double turn) : c(c), target(target) {
        const QPointF ctr(target.left() + target.width() / 2.0,
                          target.top() + target.height() / 2.0);
        const double t = std::fmod(std::abs(turn), 180.0);
        const bool swap = std::abs(t - 90) < 1e-5;
        placed = swap ? QRectF(ctr.x() - target.height() / 2.0, ctr.y() - target.width() / 2.0,
                               target.height(), target.width())
                      : QRectF(target);
        if (std::abs(turn) >= 1e-5) {
            turnT.translate(ctr.x(), ctr.y());
            turnT.rotate(-turn);
            turnT.translate(-ctr.x(), -ctr.y());
        }
    }

    // The fit of a frame (in the picture's device units) onto the placed rectangle, then the turn.
    void SetFrame(const QRectF& frame) {
        fit = QTransform();
        if (frame.width() == 0 || frame.height() == 0) return;
        fit.translate(placed.left(), placed.top());
        fit.scale(placed.width() / frame.width(), placed.height() / frame.height());
        fit.translate(-frame.left(), -frame.top());
        fit = fit * turnT;
    }
    QRectF placed;
    QTransform turnT;
    // Millimetres per logical unit for the metric mapping modes, in reference pixels.
    double pxPerMmX = 96 / 25.4, pxPerMmY = 96 / 25.4;

    tRopCanvas& c;
    QRect target;
    QTransform fit;
    tState s;
    std::vector<tState> saved;
    std::vector<tObject> objects;
    // The selected logical palette, which DIB_PAL_COLORS pictures and PALETTEINDEX colours index.
    std::vector<QRgb> palette;
    uint32_t paletteObject = 0xFFFFFFFFu;  // the object it was selected from
    QPainterPath path;
    bool inPath = false;
    // The path's element counts at which a figure was closed.
    std::set<int> closedAt;
    TMetafilePlayResult result;

    // Pens and fills drawn in its scope go through the binary raster operation.
    struct tRop2 {
        explicit tRop2(tPlayer& p) : c(p.c) { c.rop2 = p.s.rop2; }
        ~tRop2() { c.rop2 = 13; }
        tRopCanvas& c;
    };

    // A record whose counts or sizes reach past its bytes was skipped where it did: the first
    // such is the playing's error, the records after it still play.
    void NoteBad(const tRec& r, uint32_t type) {
        if (!r.bad || !result.error.isEmpty()) return;
        result.error =
            r.why.isEmpty()
                ? QStringLiteral("Metafile record %1 of %2 bytes holds counts or sizes beyond them")
                      .arg(type)
                      .arg(r.size)
                : QStringLiteral("Metafile record %1 of %2 bytes holds %3")
                      .arg(type)
                      .arg(r.size)
                      .arg(r.why);
    }

    QTransform PageTransform() const {
        QTransform t;
        double sx = 1, sy = 1;
        switch (s.mapMode) {
            case MM_LOMETRIC:
                sx = pxPerMmX / 10;
                sy = -pxPerMmY / 10;
                break;
            case MM_HIMETRIC:
                sx = pxPerMmX / 100;
                sy = -pxPerMmY / 100;
                break;
            case MM_LOENGLISH:
                sx = pxPerMmX * 0.254;
                sy = -pxPerMmY * 0.254;
                break;
            case MM_HIENGLISH:
                sx = pxPerMmX * 0.0254;
                sy = -pxPerMmY * 0.0254;
                break;
            case MM_TWIPS:
                sx = pxPerMmX * 25.4 / 1440;
                sy = -pxPerMmY * 25.4 / 1440;
                break;
            case MM_ISOTROPIC:
            case MM_ANISOTROPIC:
                sx = s.winExt.x() != 0 ? s.vpExt.x() / s.winExt.x() : 1;
                sy = s.winExt.y() != 0 ? s.vpExt.y() / s.winExt.y() : 1;
                if (s.mapMode == MM_ISOTROPIC) {
                    const double m = std::min(std::abs(sx), std::abs(sy));
                    sx = std::copysign(m, sx);
                    sy = std::copysign(m, sy);
                }
                break;
            default:
                break;
        }
        // device = (logical - winOrg) * scale + vpOrg
        t.translate(s.vpOrg.x(), s.vpOrg.y());
        t.scale(sx, sy);
        t.translate(-s.winOrg.x(), -s.winOrg.y());
        return t;
    }
    QTransform Full() const { return s.world * PageTransform() * fit; }

    QPoint Dev(const QPointF& p, const QTransform& t) const {
        const QPointF q = t.map(p);
        const auto clampRound = [](double v) {
            if (!std::isfinite(v)) return 0;
            return int(std::lround(std::clamp(v, -1.0e9, 1.0e9)));
        };
        return QPoint(clampRound(q.x()), clampRound(q.y()));
    }
    double Scale(const QTransform& t) const { return std::sqrt(std::abs(t.determinant())); }

    // A colour as the page shows it: palette indices through the selected palette.
    TColor Col(TColor v) const {
        if ((uint32_t(v) & 0xFF000000u) != kPaletteIndex) return v;
        const uint32_t i = uint32_t(v) & 0xFFFF;
        return i < palette.size() ? QColorToColor(QColor::fromRgb(palette[i])) : clBlack;
    }

    // Entries of red, green, blue and flags at off set into a palette object, and into the
    // selection when it is the selected one.
    void SetEntries(uint32_t object, uint32_t start, uint32_t n, const tRec& r, uint32_t off) {
        if (object >= objects.size() || objects[object].kind != tObject::Palette) return;
        auto& entries = objects[object].palette;
        if (entries.size() < start + n) entries.resize(start + n, qRgb(0, 0, 0));
        for (uint32_t k = 0; k < n; ++k)
            entries[start + k] =
                qRgb(r.U8(off + 4 * k), r.U8(off + 1 + 4 * k), r.U8(off + 2 + 4 * k));
        if (object == paletteObject) palette = entries;
    }

    void PixelL(const QPointF& p, TColor colour) {
        c.Brush.Color = Col(colour);
        c.Brush.Style = bsSolid;
        c.FillRect(QRect(Dev(p, Full()), QSize(1, 1)));
    }
    void ResizePalette(uint32_t object, uint32_t n) {
        if (object >= objects.size() || objects[object].kind != tObject::Palette) return;
        objects[object].palette.resize(std::min<uint32_t>(n, 1024), qRgb(0, 0, 0));
        if (object == paletteObject) palette = objects[object].palette;
    }

    // How the selected pen strokes on the device: not at all, as the canvas's own pen (solid,
    // round ends and joins, in its colour), as one-pixel runs of dashes and gaps, or as the
    // outline of its stroke filled with its brush.
    struct tStroke {
        enum Kind { None, Plain, Styled, Wide } kind = Plain;
        double width = 1;  // device pixels
        // Dash and gap lengths in device pixels, dash first; empty: solid.
        std::vector<double> dashes;
        Qt::PenCapStyle cap = Qt::RoundCap;
        Qt::PenJoinStyle join = Qt::RoundJoin;
    };
    tStroke StrokeOf() const {
        tStroke k;
        const tLogPen& p = s.pen;
        const int style = p.style & kPenStyleMask;
        // Old-style pens are as wide as the page makes them (0: one pixel; no wider than a Qt
        // pen can be); cosmetic ones of EXTCREATEPEN are one pixel whatever the page does. An
        // old-style pen with end caps or joins of its own was recorded from a geometric one (WMF
        // keeps no more of it).
        const bool geometric = !p.ext || (p.style & kPenGeometric);
        const bool recordedGeometric =
            p.ext ? geometric : (p.style & (kPenCapMask | kPenJoinMask)) != 0;
        const double scale = Scale(Full());
        // The device strokes in whole pixels: widths, and the dashes of wide strokes, are
        // rounded to them, so that a pattern that fits a figure ends where the figure does.
        k.width = geometric && p.width > 0 && std::isfinite(p.width * scale)
                      ? std::round(std::clamp(p.width * scale, 1.0, 32767.0))
                      : 1;
        const bool wide = k.width >= 1.5;
        if (style == 5 || (p.ext && p.brush.style == 1)) {
            k.kind = tStroke::None;
            return k;
        }
        const int cap = p.style & kPenCapMask, join = p.style & kPenJoinMask;
        k.cap = cap == 0x100 ? Qt::SquareCap : cap == 0x200 ? Qt::FlatCap : Qt::RoundCap;
        // Beyond the miter limit a join is bevelled.
        k.join = join == 0x1000 ? Qt::BevelJoin : join == 0x2000 ? Qt::SvgMiterJoin : Qt::RoundJoin;
        // Dashes of cosmetic pens count pixels, those of geometric pens the pen's width.
        static const std::vector<double> kCosmetic[4] = {
            {18, 6}, {3, 3}, {9, 6, 3, 6}, {9, 3, 3, 3, 3, 3}};
        static const std::vector<double> kGeometric[4] = {
            {3, 1}, {1, 1}, {3, 1, 1, 1}, {3, 1, 1, 1, 1, 1}};
        if (style >= 1 && style <= 4) {
            if (recordedGeometric)
                for (double d : kGeometric[style - 1]) k.dashes.push_back(d * k.width);
            else if (!wide)
                k.dashes = kCosmetic[style - 1];
            // An old-style pen wider than a pixel draws solid, whatever its style.
        } else if (style == 7 && p.ext) {
            // Entries in logical units for geometric pens, in pixels for cosmetic ones.
            for (double d : p.userStyle) k.dashes.push_back(d * (geometric ? scale : 1));
        } else if (style == 8 && !geometric) {
            k.dashes = {1, 1};  // PS_ALTERNATE: every other pixel
        }
        double sum = 0;
        for (double& d : k.dashes) {
            if (!std::isfinite(d)) d = 0;
            d = std::min(d, 1e6);
            sum += d;
        }
        // An odd number of entries repeats with dashes and gaps swapped.
        if (k.dashes.size() % 2) k.dashes.insert(k.dashes.end(), k.dashes.begin(), k.dashes.end());
        if (sum <= 0) k.dashes.clear();
        const bool brushed =
            p.ext && geometric && (p.brush.style != 0 || !p.brush.pattern.isNull());
        if (!wide && !brushed) {
            // A pattern finer than the pixels a one-pixel line steps draws solid.
            if (sum < 2) k.dashes.clear();
            k.kind = k.dashes.empty() ? tStroke::Plain : tStroke::Styled;
        } else {
            double whole = 0;
            for (double& d : k.dashes) whole += d = std::round(d);
            if (whole <= 0) k.dashes.clear();
            k.kind =
                k.dashes.empty() && !brushed && k.cap == Qt::RoundCap && k.join == Qt::RoundJoin
                    ? tStroke::Plain
                    : tStroke::Wide;
        }
        return k;
    }
    // The canvas's pen for the stroke: the pen itself when the canvas draws it, else none (the
    // player strokes it after the fill).
    tStroke ApplyPen() {
        const tStroke k = StrokeOf();
        c.Pen.Color = Col(s.pen.color);
        c.Pen.Style = k.kind == tStroke::Plain ? psSolid : psClear;
        const bool cosmetic = s.pen.ext && !(s.pen.style & kPenGeometric);
        c.Pen.Width = k.width >= 1.5 ? int(std::lround(k.width))
                      : cosmetic
                          ? 1
                          : int(std::lround(std::clamp(s.pen.width * Scale(Full()), 0.0, 1.0)));
        return k;
    }
    void ApplyBrush() {
        c.Brush.Color = Col(s.brush.color);
        if (s.brush.style == 1) {
            c.Brush.Style = bsClear;
        } else if (s.brush.style == 2) {
            static const TBrushStyle hatches[] = {bsHorizontal, bsVertical, bsFDiagonal,
                                                  bsBDiagonal,  bsCross,    bsDiagCross};
            c.Brush.Style = hatches[std::clamp(s.brush.hatch, 0, 5)];
        } else {
            c.Brush.Style = bsSolid;
        }
    }
    // Brushes the canvas cannot fill itself: patterns, and hatches (their lines on the device's
    // grid from the brush origin, the background behind them when it is opaque).
    static bool Tiled(const tLogBrush& b) {
        return b.style != 1 && (!b.pattern.isNull() || b.style == 2);
    }

    std::vector<QPoint> Map(const std::vector<QPointF>& pts) {
        const QTransform t = Full();
        std::vector<QPoint> out;
        out.reserve(pts.size());
        for (const QPointF& p : pts) out.push_back(Dev(p, t));
        return out;
    }

    std::vector<QPointF> MapF(const std::vector<QPointF>& pts) const {
        const QTransform t = Full();
        std::vector<QPointF> out;
        out.reserve(pts.size());
        for (const QPointF& p : pts) out.push_back(t.map(p));
        return out;
    }

    // Figures in device pixels, each open or closed, stroked with the selected pen.
    struct tFigure {
        std::vector<QPointF> points;
        bool closed = false;
    };
    void Stroke(const std::vector<tFigure>& figures, const tStroke& k) {
        if (k.kind == tStroke::None || figures.empty()) return;
        if (k.kind == tStroke::Plain) {
            for (const tFigure& f : figures) {
                std::vector<QPoint> pts;
                for (const QPointF& q : f.points) pts.push_back(SafeDevicePoint(q));
                if (f.closed && !pts.empty()) pts.push_back(pts.front());
                c.Polyline(pts);
            }
        } else if (k.kind == tStroke::Styled) {
            StrokeStyled(figures, k);
        } else {
            StrokeWide(figures, k);
        }
    }
    // Where a style's pattern stands: the entry (even ones dashes, odd ones gaps) and what is
    // left of it.
    struct tPhase {
        const std::vector<double>& dashes;
        double period;
        size_t entry = 0;
        double left;
        explicit tPhase(const std::vector<double>& d)
            : dashes(d), period(std::accumulate(d.begin(), d.end(), 0.0)), left(d[0]) {}
        void Next() {
            entry = (entry + 1) % dashes.size();
            left = dashes[entry];
        }
        // On by the length without drawing: whole periods at once.
        void Skip(double length) {
            if (length < left) {
                left -= length;
                return;
            }
            length = std::fmod(length - left, period);
            Next();
            while (length >= left && length > 0) {
                length -= left;
                Next();
            }
            left -= length;
        }
    };
    // The part of the segment a + t d (0 <= t <= 1) inside the box, as t0 .. t1.
    static bool Inside(const QPointF& a, const QPointF& d, const QRectF& box, double& t0,
                       double& t1) {
        t0 = 0, t1 = 1;
        const double p[4] = {-d.x(), d.x(), -d.y(), d.y()},
                     q[4] = {a.x() - box.left(), box.right() - a.x(), a.y() - box.top(),
                             box.bottom() - a.y()};
        for (int i = 0; i < 4; ++i) {
            if (p[i] == 0) {
                if (q[i] < 0) return false;
                continue;
            }
            const double t = q[i] / p[i];
            if (p[i] < 0)
                t0 = std::max(t0, t);
            else
                t1 = std::min(t1, t);
        }
        return t0 < t1;
    }
    // One-pixel runs of the pattern, counted in the pixels each line steps (as GDI steps
    // them); with an opaque background the gaps are drawn in the background colour first.
    // Only what lies on the device is stepped through.
    void StrokeStyled(const std::vector<tFigure>& figures, const tStroke& k) {
        const QRectF device = QRectF(c.DeviceRect()).adjusted(-2, -2, 2, 2);
        for (int pass = s.opaque ? 0 : 1; pass < 2; ++pass) {
            c.Pen.Style = psSolid;
            c.Pen.Width = 0;
            c.Pen.Color = Col(pass == 0 ? s.bkColor : s.pen.color);
            for (const tFigure& f : figures) {
                std::vector<QPoint> pts;
                for (const QPointF& q : f.points) pts.push_back(SafeDevicePoint(q));
                if (f.closed && !pts.empty()) pts.push_back(pts.front());
                tPhase phase(k.dashes);
                for (size_t i = 1; i < pts.size(); ++i) {
                    const QPointF a = pts[i - 1], d = QPointF(pts[i] - pts[i - 1]);
                    const double steps = std::max(std::abs(d.x()), std::abs(d.y()));
                    if (steps <= 0) continue;
                    double t0 = 1, t1 = 1;
                    if (!Inside(a, d, device, t0, t1)) t0 = t1 = 1;
                    phase.Skip(t0 * steps);
                    for (double at = t0 * steps; at < t1 * steps;) {
                        while (phase.left <= 0) phase.Next();
                        const double run = std::min(phase.left, t1 * steps - at);
                        if (int(phase.entry % 2) == 1 - pass) {
                            const QPoint from = SafeDevicePoint(a + d * (at / steps)),
                                         to = SafeDevicePoint(a + d * ((at + run) / steps));
                            c.MoveTo(from.x(), from.y());
                            c.LineTo(to.x(), to.y());
                        }
                        at += run;
                        phase.left -= run;
                    }
                    phase.Skip((1 - t1) * steps);
                }
            }
        }
    }
    // The outline of the stroke (ends, joins up to the miter limit, dashes) filled with the
    // pen's brush.
    void StrokeWide(const std::vector<tFigure>& figures, const tStroke& k) {
        tLogBrush brush = s.pen.brush;
        if (!s.pen.ext) brush = tLogBrush{};
        if (brush.style == 0 && brush.pattern.isNull()) brush.color = s.pen.color;
        FillArea(Outline(figures, k), brush);
    }
    // The area (device pixels, its own fill rule) filled with the brush and no outline.
    void FillArea(const QPainterPath& area, const tLogBrush& brush) {
        if (brush.style == 1 || area.isEmpty()) return;
        if (Tiled(brush)) {
            PatternFill(area, brush);
            return;
        }
        std::vector<std::vector<QPoint>> rings;
        for (const QPolygonF& poly : area.toSubpathPolygons()) {
            std::vector<QPoint> ring;
            ring.reserve(size_t(poly.size()));
            for (const QPointF& q : poly) ring.push_back(SafeDevicePoint(q));
            rings.push_back(std::move(ring));
        }
        if (rings.empty()) return;
        c.Pen.Style = psClear;
        c.Brush.Color = Col(brush.color);
        c.Brush.Style = bsSolid;
        c.PolyPolygon(rings, area.fillRule() == Qt::WindingFill);
    }

    // fromCurrent: the points go on from the current position (the *To records): in a path
    // they continue the figure that ends there, else they begin one.
    void PolylineL(const std::vector<QPointF>& pts, bool fromCurrent = false) {
        if (pts.size() < 2) return;
        if (inPath) {
            const QTransform t = Full();
            const QPointF first = t.map(pts[0]);
            if (!fromCurrent || path.elementCount() == 0 || path.currentPosition() != first)
                path.moveTo(first);
            for (size_t i = 1; i < pts.size(); ++i) path.lineTo(t.map(pts[i]));
            return;
        }
        const tStroke k = ApplyPen();
        const tRop2 rop(*this);
        if (k.kind == tStroke::Plain)
            c.Polyline(Map(pts));
        else
            Stroke({tFigure{MapF(pts), false}}, k);
    }
    void CloseFigure() {
        path.closeSubpath();
        closedAt.insert(path.elementCount());
    }
    void ResetPath() {
        path = QPainterPath();
        closedAt.clear();
    }
    // The path's figures, curves as lines, each closed where a figure was closed.
    std::vector<tFigure> PathFigures() const {
        std::vector<tFigure> figures;
        tFigure f;
        const auto done = [&](int end) {
            f.closed = closedAt.count(end) > 0;
            if (f.points.size() >= 2) figures.push_back(std::move(f));
            f = tFigure();
        };
        const int n = path.elementCount();
        for (int i = 0; i < n; ++i) {
            const QPainterPath::Element e = path.elementAt(i);
            if (e.isMoveTo()) {
                done(i);
                f.points.emplace_back(e.x, e.y);
            } else if (e.isCurveTo() && i + 2 < n && !f.points.empty()) {
                const std::vector<QPointF> b =
                    Bezier({f.points.back(), QPointF(e), QPointF(path.elementAt(i + 1)),
                            QPointF(path.elementAt(i + 2))});
                f.points.insert(f.points.end(), b.begin() + 1, b.end());
                i += 2;
            } else {
                f.points.emplace_back(e.x, e.y);
            }
        }
        done(n);
        return figures;
    }
    // The path becomes the outline of its stroke (closed figures of the ends, joins, dashes).
    void WidenPath(const tStroke& k) {
        const QPainterPath outline = Outline(PathFigures(), k).simplified();
        ResetPath();
        for (const QPolygonF& poly : outline.toSubpathPolygons()) {
            path.addPolygon(poly);
            CloseFigure();
        }
    }
    // The outline a stroke of the figures paints.
    QPainterPath Outline(const std::vector<tFigure>& figures, const tStroke& k) const {
        // Only what can reach the device is stroked (ends, joins and miters included): a stroke
        // beyond it would be outlined in full, however far its numbers reach. Each piece keeps
        // the phase of its dashes from the length before it.
        const double reach = k.width * std::max(1.0, s.miterLimit) + 4;
        const QRectF view = QRectF(c.DeviceRect()).adjusted(-reach, -reach, reach, reach);
        QPainterPath outline;
        outline.setFillRule(Qt::WindingFill);
        for (const tFigure& f : figures) {
            std::vector<QPointF> pts = f.points;
            if (pts.empty()) continue;
            if (f.closed) pts.push_back(pts.front());
            bool whole = true;
            for (const QPointF& q : pts) whole = whole && view.contains(q);
            if (whole) {
                StrokePiece(outline, f.points, f.closed, 0, k);
                continue;
            }
            std::vector<QPointF> piece;
            double along = 0, start = 0;
            for (size_t i = 1; i < pts.size(); ++i) {
                const QPointF a = pts[i - 1], d = pts[i] - pts[i - 1];
                const double length = std::hypot(d.x(), d.y());
                double t0, t1;
                if (!std::isfinite(length) || !Inside(a, d, view, t0, t1)) {
                    StrokePiece(outline, piece, false, start, k);
                    piece.clear();
                } else {
                    if (t0 > 0 || piece.empty()) {
                        StrokePiece(outline, piece, false, start, k);
                        piece = {a + d * t0};
                        start = along + length * t0;
                    }
                    piece.push_back(a + d * t1);
                    if (t1 < 1) {
                        StrokePiece(outline, piece, false, start, k);
                        piece.clear();
                    }
                }
                along += std::isfinite(length) ? length : 0;
            }
            StrokePiece(outline, piece, false, start, k);
        }
        return outline;
    }
    static constexpr double kMostDashes = 10000;
    // The outline of one piece of a figure, its dashes from the length before it.
    void StrokePiece(QPainterPath& outline, const std::vector<QPointF>& pts, bool closed,
                     double before, const tStroke& k) const {
        if (pts.size() < 2) return;
        QPainterPath line;
        line.moveTo(pts[0]);
        for (size_t i = 1; i < pts.size(); ++i) line.lineTo(pts[i]);
        if (closed) line.closeSubpath();
        QPainterPathStroker stroker;
        stroker.setWidth(k.width);
        stroker.setCapStyle(k.cap);
        stroker.setJoinStyle(k.join);
        stroker.setMiterLimit(s.miterLimit);
        double length = 0, period = 0;
        for (size_t i = 1; i < pts.size(); ++i) length += QLineF(pts[i - 1], pts[i]).length();
        for (double d : k.dashes) period += d;
        // Each dash is outlined: beyond as many as Qt's own painter dashes, the piece is
        // stroked solid, as that painter strokes it.
        if (!k.dashes.empty() && length / period <= kMostDashes) {
            QList<qreal> pattern;
            for (double d : k.dashes) pattern << d / k.width;
            stroker.setDashPattern(pattern);
            stroker.setDashOffset(std::fmod(before, period) / k.width);
        }
        outline.addPath(stroker.createStroke(line));
    }
    void PolygonsL(const std::vector<std::vector<QPointF>>& rings) {
        if (inPath) {
            const QTransform t = Full();
            for (const auto& r : rings) {
                if (r.empty()) continue;
                path.moveTo(t.map(r[0]));
                for (size_t i = 1; i < r.size(); ++i) path.lineTo(t.map(r[i]));
                CloseFigure();
            }
            return;
        }
        std::vector<std::vector<QPoint>> dev;
        for (const auto& r : rings) dev.push_back(Map(r));
        DrawRings(dev, true, true);
    }
    static QPainterPath AreaOf(const std::vector<std::vector<QPoint>>& dev, bool winding) {
        QPainterPath area;
        area.setFillRule(winding ? Qt::WindingFill : Qt::OddEvenFill);
        for (const auto& ring : dev) {
            QPolygonF poly;
            for (const QPoint& q : ring) poly << QPointF(q);
            area.addPolygon(poly);
            area.closeSubpath();
        }
        return area;
    }
    // Rings in device pixels, filled with the brush and outlined with the pen.
    void DrawRings(const std::vector<std::vector<QPoint>>& dev, bool fill, bool stroke) {
        const tRop2 rop(*this);
        const auto draw = [&]() {
            // The canvas's own polygon fills alternately.
            if (dev.size() == 1 && !s.winding)
                c.Polygon(dev[0]);
            else
                c.PolyPolygon(dev, s.winding);
        };
        const tStroke k = ApplyPen();
        if (!stroke) c.Pen.Style = psClear;
        const bool tiled = fill && Tiled(s.brush);
        if (tiled) PatternFill(AreaOf(dev, s.winding), s.brush);
        ApplyBrush();
        if (!fill || tiled) c.Brush.Style = bsClear;
        if (c.Pen.Style != psClear || c.Brush.Style != bsClear) draw();
        if (stroke && k.kind != tStroke::Plain) {
            std::vector<tFigure> figures;
            for (const auto& ring : dev) {
                tFigure f;
                f.closed = true;
                for (const QPoint& q : ring) f.points.emplace_back(q);
                figures.push_back(std::move(f));
            }
            Stroke(figures, k);
        }
    }
    // The tile a brush repeats on the device's pixels, whatever the page's scale: a pattern's
    // picture (monochrome ones in the text and background colours), a hatch's eight pixels.
    QImage Tile(const tLogBrush& brush) const {
        if (brush.pattern.isNull()) {
            static const uchar kHatch[6][8] = {
                {0x00, 0x00, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x00},   // HS_HORIZONTAL
                {0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08},   // HS_VERTICAL
                {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01},   // HS_FDIAGONAL
                {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80},   // HS_BDIAGONAL
                {0x08, 0x08, 0x08, 0x08, 0xFF, 0x08, 0x08, 0x08},   // HS_CROSS
                {0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x81}};  // HS_DIAGCROSS
            const uchar* bits = kHatch[std::clamp(brush.hatch, 0, 5)];
            const QRgb line = ColorToQColor(Col(brush.color)).rgb(),
                       back = s.opaque ? ColorToQColor(Col(s.bkColor)).rgb() : 0;
            QImage tile(8, 8, QImage::Format_ARGB32);
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 8; ++x)
                    tile.setPixel(x, y, (bits[y] >> (7 - x)) & 1 ? line : back);
            return tile;
        }
        QImage tile = brush.pattern;
        if (brush.mono) {
            tile = tile.convertToFormat(QImage::Format_ARGB32);
            const QRgb fore = ColorToQColor(Col(s.textColor)).rgb(),
                       bk = ColorToQColor(Col(s.bkColor)).rgb();
            for (int y = 0; y < tile.height(); ++y) {
                auto* px = reinterpret_cast<QRgb*>(tile.scanLine(y));
                for (int x = 0; x < tile.width(); ++x) px[x] = qRed(px[x]) >= 128 ? bk : fore;
            }
        }
        return tile;
    }
    // The brush's tile repeated over the area from the brush origin (on the device, not the
    // picture's place on it), inside the clip.
    void PatternFill(const QPainterPath& area, const tLogBrush& brush) {
        const QImage tile = Tile(brush);
        if (tile.isNull()) return;
        const QRect box = SafeRect(area.boundingRect())
                              .adjusted(0, 0, 1, 1)
                              .intersected(c.DeviceRect())
                              .intersected(QRect(target).adjusted(-1, -1, 1, 1));
        if (box.isEmpty()) return;
        QImage img(box.size(), QImage::Format_ARGB32);
        img.fill(Qt::transparent);
        {
            QPainter p(&img);
            QBrush b(tile);
            b.setTransform(
                QTransform::fromTranslate(s.brushOrg.x() - box.left(), s.brushOrg.y() - box.top()));
            p.fillRect(img.rect(), b);
        }
        c.SetClipPath(ClipTo(area));
        c.FillImage(box, img);
        ApplyClip();
    }
    // An ellipse arc of the box from angle a0 sweeping da (radians, counter-clockwise on a
    // y-up page), as points.
    static std::vector<QPointF> ArcPoints(const QRectF& box, double a0, double da) {
        std::vector<QPointF> pts;
        const int n = std::clamp(int(std::ceil(std::abs(da) / (M_PI / 36))), 2, 720);
        const QPointF ctr = box.center();
        const double rx = box.width() / 2, ry = box.height() / 2;
        for (int i = 0; i <= n; ++i) {
            const double a = a0 + da * i / n;
            pts.emplace_back(ctr.x() + rx * std::cos(a), ctr.y() - ry * std::sin(a));
        }
        return pts;
    }
    static double AngleOf(const QRectF& box, const QPointF& p) {
        return std::atan2(-(p.y() - box.center().y()) * box.width(),
                          (p.x() - box.center().x()) * box.height());
    }
    // 0 arc, 1 chord, 2 pie, 3 arc joined to the current position (which moves to its end).
    void ArcL(const QRectF& frame, const QPointF& start, const QPointF& end, int kind) {
        const QRectF box = kind == 1 || kind == 2 ? InsideFrame(frame) : frame;
        const double a0 = AngleOf(box, start);
        double a1 = AngleOf(box, end);
        // Counter-clockwise unless the arc direction says otherwise; equal angles: the whole
        // ellipse.
        if (s.clockwise)
            while (a1 >= a0) a1 -= 2 * M_PI;
        else
            while (a1 <= a0) a1 += 2 * M_PI;
        std::vector<QPointF> pts = ArcPoints(box, a0, a1 - a0);
        if (kind == 3) {
            pts.insert(pts.begin(), s.pos);
            PolylineL(pts, true);
            s.pos = pts.back();
            return;
        }
        if (kind == 0) {
            PolylineL(pts);
            return;
        }
        if (kind == 2) pts.push_back(box.center());
        PolygonsL({pts});
    }
    // A rectangle whose corners are quarters of an ellipse of the corner size.
    void RoundRectL(const QRectF& box, const QSizeF& corner) {
        const QRectF r = box.normalized();
        const double rx = std::min(std::abs(corner.width()) / 2, r.width() / 2),
                     ry = std::min(std::abs(corner.height()) / 2, r.height() / 2);
        if (rx <= 0 || ry <= 0) {
            RectL(box);
            return;
        }
        std::vector<QPointF> pts;
        const auto quarter = [&](double cx, double cy, double a0) {
            const std::vector<QPointF> q =
                ArcPoints(QRectF(cx - rx, cy - ry, 2 * rx, 2 * ry), a0, M_PI / 2);
            pts.insert(pts.end(), q.begin(), q.end());
        };
        quarter(r.right() - rx, r.top() + ry, 0);
        quarter(r.left() + rx, r.top() + ry, M_PI / 2);
        quarter(r.left() + rx, r.bottom() - ry, M_PI);
        quarter(r.right() - rx, r.bottom() - ry, 3 * M_PI / 2);
        PolygonsL({pts});
    }
    // Figures of moves, lines and Béziers from the current position (POLYDRAW's point types).
    void PolyDrawL(const std::vector<QPointF>& pts, const uchar* types) {
        std::vector<QPointF> fig{s.pos};
        QPointF start = s.pos;
        bool first = true;
        const auto flush = [&]() {
            if (fig.size() >= 2) PolylineL(fig, first);
            first = false;
        };
        for (size_t i = 0; i < pts.size(); ++i) {
            const int kind = types[i] & ~1;
            if (kind == 6) {
                flush();
                fig = {pts[i]};
                start = pts[i];
            } else if (kind == 4 && i + 2 < pts.size()) {
                const std::vector<QPointF> b = Bezier({fig.back(), pts[i], pts[i + 1], pts[i + 2]});
                fig.insert(fig.end(), b.begin() + 1, b.end());
                i += 2;
            } else {
                fig.push_back(pts[i]);
            }
            if (types[i] & 1) {
                fig.push_back(start);
                flush();
                if (inPath) CloseFigure();
                fig = {start};
            }
        }
        flush();
        s.pos = fig.back();
    }
    void RectL(const QRectF& r) {
        PolygonsL({{r.topLeft(), r.topRight(), r.bottomRight(), r.bottomLeft()}});
    }
    // The box of a shape drawn inside its frame: a wide PS_INSIDEFRAME pen strokes within it.
    QRectF InsideFrame(const QRectF& box) const {
        if ((s.pen.style & kPenStyleMask) != 6 || inPath || StrokeOf().width < 1.5) return box;
        const QRectF r = box.normalized();
        const double h = std::min({s.pen.width / 2, r.width() / 2, r.height() / 2});
        return r.adjusted(h, h, -h, -h);
    }
    // A line from the current position, which moves to its end.
    void LineL(const QPointF& to) {
        if (inPath) {
            PolylineL({s.pos, to}, true);
        } else {
            const tStroke k = ApplyPen();
            const tRop2 rop(*this);
            const QTransform t = Full();
            if (k.kind == tStroke::Plain) {
                const QPoint a = Dev(s.pos, t), b = Dev(to, t);
                c.MoveTo(a.x(), a.y());
                c.LineTo(b.x(), b.y());
            } else {
                Stroke({tFigure{{t.map(s.pos), t.map(to)}, false}}, k);
            }
        }
        s.pos = to;
    }
    // True when the page keeps rectangles upright, so that the canvas may draw them itself.
    bool Upright() const {
        const QTransform t = Full();
        return t.m12() == 0 && t.m21() == 0;
    }
    void EllipseL(const QRectF& r) {
        const tStroke::Kind pen = StrokeOf().kind;
        if (!inPath && Upright() && !Tiled(s.brush) && pen != tStroke::Styled &&
            pen != tStroke::Wide) {
            ApplyPen();
            ApplyBrush();
            const tRop2 rop(*this);
            const QRect d = SafeRect(Full().mapRect(r.normalized()));
            c.Ellipse(d.left(), d.top(), d.left() + d.width(), d.top() + d.height());
            return;
        }
        std::vector<QPointF> pts = ArcPoints(r, 0, 2 * M_PI);
        pts.pop_back();
        PolygonsL({pts});
    }
    static std::vector<QPointF> Bezier(const std::vector<QPointF>& pts) {
        std::vector<QPointF> out;
        if (pts.empty()) return out;
        out.push_back(pts[0]);
        for (size_t i = 1; i + 2 < pts.size(); i += 3) {
            const QPointF p0 = out.back(), p1 = pts[i], p2 = pts[i + 1], p3 = pts[i + 2];
            for (int k = 1; k <= 16; ++k) {
                const double t = k / 16.0, u = 1 - t;
                out.push_back(u * u * u * p0 + 3 * u * u * t * p1 + 3 * u * t * t * p2 +
                              t * t * t * p3);
            }
        }
        return out;
    }

    void SelectObject(uint32_t index) {
        if (index & 0x80000000u) {
            switch (index & 0xFF) {
                case 0:
                    s.brush = tLogBrush{0, clWhite, 0, {}, false};
                    break;
                case 1:
                    s.brush = tLogBrush{0, RGB(192, 192, 192), 0, {}, false};
                    break;
                case 2:
                    s.brush = tLogBrush{0, RGB(128, 128, 128), 0, {}, false};
                    break;
                case 3:
                    s.brush = tLogBrush{0, RGB(64, 64, 64), 0, {}, false};
                    break;
                case 4:
                    s.brush = tLogBrush{0, clBlack, 0, {}, false};
                    break;
                case 5:
                    s.brush = tLogBrush{1, clWhite, 0, {}, false};
                    break;
                case 6:
                    s.pen = StockPen(0, clWhite);
                    break;
                case 7:
                    s.pen = StockPen(0, clBlack);
                    break;
                case 8:
                    s.pen = StockPen(5, clBlack);
                    break;
                default:
                    if ((index & 0xFF) >= 10 && (index & 0xFF) <= 17) s.font = tLogFont();
                    break;
            }
            return;
        }
        if (index >= objects.size()) return;
        const tObject& o = objects[index];
        if (o.kind == tObject::Pen) s.pen = o.pen;
        if (o.kind == tObject::Brush) s.brush = o.brush;
        if (o.kind == tObject::Font) s.font = o.font;
        // An old-style region selected is the clip.
        if (o.kind == tObject::Region) CombineClip(PathOf(RegionOf(o.region, Full())), 5);
    }
    void PutObject(uint32_t index, const tObject& o) {
        if (index > 0xFFFF) return;
        if (index >= objects.size()) objects.resize(index + 1);
        objects[index] = o;
    }
    // WMF objects take the lowest free slot.
    void AddObject(const tObject& o) {
        for (size_t i = 0; i < objects.size(); ++i)
            if (objects[i].kind == tObject::None) {
                objects[i] = o;
                return;
            }
        if (objects.size() < 0xFFFF) objects.push_back(o);
    }

    // Clips are kept inside a generous box round the target, so that their coordinates stay
    // far from the integer range.
    QPainterPath Bounded(const QPainterPath& p) const {
        QPainterPath box;
        box.addRect(QRectF(target).adjusted(-1e5, -1e5, 1e5, 1e5));
        return p.intersected(box);
    }
    // What may be painted: the clip inside the meta region.
    std::optional<QPainterPath> Clip() const {
        if (s.clip && s.meta) return s.clip->intersected(*s.meta);
        return s.clip ? s.clip : s.meta;
    }
    // Inside the area and what may be painted.
    QPainterPath ClipTo(const QPainterPath& area) const {
        const std::optional<QPainterPath> now = Clip();
        return now ? now->intersected(area) : area;
    }
    void ApplyClip() {
        if (const std::optional<QPainterPath> now = Clip())
            c.SetClipPath(*now);
        else
            c.ClearClip();
    }
    // SETMETARGN: the clip becomes part of the meta region and goes.
    void SetMetaRegion() {
        s.meta = Clip();
        s.clip.reset();
        ApplyClip();
    }
    void IntersectClip(const QRectF& logical) {
        QPainterPath r;
        r.addPolygon(Full().map(QPolygonF(logical)));
        r.closeSubpath();
        s.clip = Bounded(s.clip ? s.clip->intersected(r) : r);
        ApplyClip();
    }
    // The whole of what may be painted, standing for "no clip" in combinations.
    QPainterPath Everything() const {
        QPainterPath box;
        box.addRect(QRectF(target).adjusted(-1e5, -1e5, 1e5, 1e5));
        return box;
    }
    // Combines the clip with an area in target pixels: 1 AND, 2 OR, 3 XOR, 4 DIFF, 5 COPY.
    void CombineClip(const QPainterPath& area, uint32_t mode) {
        const QPainterPath now = s.clip ? *s.clip : Everything();
        switch (mode) {
            case 1:
                s.clip = now.intersected(area);
                break;
            case 2:
                s.clip = now.united(area);
                break;
            case 3:
                s.clip = now.subtracted(area).united(area.subtracted(now));
                break;
            case 4:
                s.clip = now.subtracted(area);
                break;
            case 5:
                s.clip = area;
                break;
            default:
                return;
        }
        s.clip = Bounded(*s.clip);
        ApplyClip();
    }
    // Rectangles through a transform as device pixels: a region when the transform keeps them
    // upright, else their outlines.
    QRegion RegionOf(const std::vector<QRectF>& rects, const QTransform& t) const {
        QRegion region;
        const bool upright = t.m12() == 0 && t.m21() == 0;
        for (const QRectF& r : rects) {
            const QRect d = SafeRect(t.mapRect(r.normalized()));
            if (d.isEmpty()) continue;
            if (upright) {
                region += d;
                continue;
            }
            QPolygon outline;
            for (const QPointF& p : t.map(QPolygonF(r.normalized()))) outline << SafeDevicePoint(p);
            region += QRegion(outline);
        }
        return region;
    }
    QPainterPath PathOf(const QRegion& region) const {
        QPainterPath p;
        p.addRegion(region);
        return p.simplified();
    }
    // Fills the device pixels of the region with the brush.
    void FillRegion(const QRegion& region) {
        if (region.isEmpty() || s.brush.style == 1) return;
        const tRop2 rop(*this);
        if (Tiled(s.brush)) {
            PatternFill(PathOf(region), s.brush);
            return;
        }
        ApplyBrush();
        for (const QRect& r : region) c.FillRect(r);
    }
    // Fills with the brush from the point (logical units) what the page holds there: the pixels
    // of the colour (surface) or those up to the colour (border), four-connected, inside the
    // target. Pages that cannot be read (printers, recorded pages) are left as they are.
    void FloodFillL(const QPointF& at, TColor colour, bool surface) {
        const QPoint start = Dev(at, Full());
        const QRect area = QRect(target).intersected(c.DeviceRect());
        if (!area.contains(start) || c.Pixel(start.x(), start.y()) == clNone) return;
        const QImage page = c.CopyImage(area).convertToFormat(QImage::Format_RGB32);
        if (page.size() != area.size()) return;
        const QRgb key = ColorToQColor(Col(colour)).rgb() & 0xFFFFFF;
        const auto fills = [&](const QPoint& q) {
            const bool same = (page.pixel(q) & 0xFFFFFF) == key;
            return surface ? same : !same;
        };
        const QPoint s0 = start - area.topLeft();
        if (!fills(s0)) return;
        QImage done(area.size(), QImage::Format_Mono);
        done.fill(0);
        std::vector<QPoint> todo{s0};
        done.setPixel(s0, 1);
        while (!todo.empty()) {
            const QPoint p = todo.back();
            todo.pop_back();
            for (const QPoint& q :
                 {p + QPoint(1, 0), p - QPoint(1, 0), p + QPoint(0, 1), p - QPoint(0, 1)}) {
                if (!page.rect().contains(q) || done.pixelIndex(q) || !fills(q)) continue;
                done.setPixel(q, 1);
                todo.push_back(q);
            }
        }
        // The filled pixels as runs of rows.
        std::vector<QRect> runs;
        for (int y = 0; y < done.height(); ++y)
            for (int x = 0; x < done.width();) {
                if (!done.pixelIndex(x, y)) {
                    ++x;
                    continue;
                }
                const int from = x;
                while (x < done.width() && done.pixelIndex(x, y)) ++x;
                runs.emplace_back(area.left() + from, area.top() + y, x - from, 1);
            }
        QRegion region;
        region.setRects(runs.data(), int(runs.size()));
        FillRegion(region);
    }
    // 0 fill with the brush object, 1 frame with it (stroke in logical units), 2 invert,
    // 3 paint with the selected brush: rectangles in logical units.
    void RegionOp(int op, const std::vector<QRectF>& rects, uint32_t brush, const QPointF& stroke) {
        const QTransform t = Full();
        QRegion region = RegionOf(rects, t);
        if (op == 2) {
            for (const QRect& q : region) c.InvertRect(q);
            return;
        }
        const tLogBrush keep = s.brush;
        if (op <= 1) {
            const tLogPen keepPen = s.pen;
            const tLogFont keepFont = s.font;
            SelectObject(brush);
            s.pen = keepPen;
            s.font = keepFont;
        }
        if (op == 1) {
            const QPointF by = t.map(stroke) - t.map(QPointF(0, 0));
            const int w = std::max(1, int(std::lround(std::abs(by.x())))),
                      h = std::max(1, int(std::lround(std::abs(by.y()))));
            if (region.rectCount() == 1 && w == 1 && h == 1 && s.brush.pattern.isNull() &&
                Upright()) {
                // A frame of one pixel round one rectangle: the canvas's own.
                ApplyBrush();
                const tRop2 rop(*this);
                c.FrameRect(*region.begin());
                s.brush = keep;
                return;
            }
            // The frame: what is left of the region when it is eroded by the stroke.
            const QRegion inner = region.translated(w, 0) & region.translated(-w, 0) &
                                  region.translated(0, h) & region.translated(0, -h) & region;
            region -= inner;
        }
        FillRegion(region);
        s.brush = keep;
    }
    void SaveDC() {
        if (saved.size() < 1000) saved.push_back(s);
    }
    void RestoreDC(int n) {
        // Negative: relative to the top; positive: the n-th saved state.
        int keep = n < 0 ? int(saved.size()) + n : n - 1;
        if (keep < 0 || keep >= int(saved.size())) return;
        const std::optional<QPainterPath> before = Clip();
        s = saved[size_t(keep)];
        const std::optional<QPainterPath> after = Clip();
        const bool clipChanged =
            before.has_value() != after.has_value() || (before && *before != *after);
        saved.resize(size_t(keep));
        if (clipChanged) ApplyClip();
    }

    // An EMRTEXT at the offset (its string and advances are placed from the record's start).
    void TextRecord(const tRec& r, uint32_t e, bool ansi) {
        const QPointF ref(r.I32(e), r.I32(e + 4));
        const uint32_t chars = r.U32(e + 8), offString = r.U32(e + 12), options = r.U32(e + 16);
        const QRectF box(QPointF(r.I32(e + 20), r.I32(e + 24)),
                         QPointF(r.I32(e + 28), r.I32(e + 32)));
        const uint32_t offDx = r.U32(e + 36);
        if (r.bad || !r.Has(offString, uint64_t(chars) * (ansi ? 1 : 2))) return;
        // Glyph indices of one byte are numbers, not characters of a code page.
        const QString text =
            !ansi ? Utf16(r, offString, chars)
            : (options & 0x10)
                ? QString::fromLatin1(reinterpret_cast<const char*>(r.p + offString), chars)
                : AnsiText(r.p + offString, chars);
        std::vector<double> dx;
        const uint64_t n = uint64_t(chars) * ((options & 0x2000) ? 2 : 1);
        if (offDx && chars && r.Has(offDx, n * 4))
            for (uint64_t i = 0; i < n; ++i) dx.push_back(r.I32(uint32_t(offDx + 4 * i)));
        Text((s.textAlign & 1) ? s.pos : ref, text, &dx, options, box);
    }
    // A text at its reference point: the font through the page's scale and turn, alignment
    // along the baseline, advances from dx (logical units; pairs with ETO_PDY) or the font's
    // own plus the justification's extra at breaks, the opaque rectangle and the clip to it.
    void Text(const QPointF& ref, const QString& text, const std::vector<double>* dx,
              uint32_t options = 0, const QRectF& rect = QRectF()) {
        const QTransform t = Full();
        // In a path bracket a text adds its glyphs' outlines to the path and paints nothing.
        if (inPath) options &= ~6u;
        if (options & 6) {
            QPainterPath box;
            box.addPolygon(t.map(QPolygonF(rect.normalized())));
            box.closeSubpath();
            if ((options & 2) && !rect.isEmpty()) {
                c.Brush.Color = Col(s.bkColor);
                c.Brush.Style = bsSolid;
                c.FillRect(SafeRect(t.mapRect(rect.normalized())));
            }
            if (options & 4) c.SetClipPath(ClipTo(box));
        }
        if (!text.isEmpty())
            TextRun(t, ref, (options & 0x10) ? FromGlyphs(s.font, text) : text, dx, options);
        if (options & 4) ApplyClip();
    }
    // Text at its baseline's start: painted, or in a path bracket its outlines added as figures.
    void Glyphs(const QPoint& at, const QString& text, const TCanvasFont& f) {
        if (!inPath) {
            c.TextOut(at.x(), at.y(), text);
            return;
        }
        QPainterPath outline;
        outline.addText(QPointF(0, 0), CanvasFontToQFont(f), text);
        QTransform place = QTransform::fromTranslate(at.x(), at.y());
        place.rotate(-f.Escapement / 10.0);
        for (const QPolygonF& contour : place.map(outline).toSubpathPolygons()) {
            path.addPolygon(contour);
            CloseFigure();
        }
    }
    void TextRun(const QTransform& t, const QPointF& ref, const QString& text,
                 const std::vector<double>* dx, uint32_t options) {
        TCanvasFont f;
        f.Face = s.font.face;
        // Heights go through the page's vertical scale, widths through its horizontal one, also
        // when the page is turned.
        const double ux = std::hypot(t.m11(), t.m12()), uy = std::hypot(t.m21(), t.m22());
        // Sizes and turns far beyond any device are cut, so that their sums stay in range.
        const auto cut = [](double v) {
            return std::isfinite(v) ? int(std::lround(std::clamp(v, -1e6, 1e6))) : 0;
        };
        f.Height = cut(s.font.height * (uy > 0 ? uy : 1));
        if (s.font.height < 0) f.Height = -std::abs(f.Height);
        f.Width = std::abs(cut(s.font.width * ux));
        if (s.font.width == 0 && uy > 0 && std::abs(ux - uy) > 0.01 * uy) {
            // A page stretched one way more than the other stretches the face's own width.
            const double natural = QFontMetricsF(CanvasFontToQFont(f)).averageCharWidth();
            f.Width = std::max(1, cut(natural * ux / uy));
        }
        // The page's own turn adds to the font's escapement.
        const double turn = std::atan2(t.m12(), t.m11()) * 180 / M_PI;
        const bool flipped = t.determinant() < 0;
        f.Escapement = cut(std::fmod(s.font.escapement + (flipped ? turn : -turn) * 10, 3600.0));
        f.Weight = s.font.weight;
        f.Italic = s.font.italic;
        f.Underline = s.font.underline;
        c.SetFont(f);
        c.TextColor = Col(s.textColor);
        const double e = f.Escapement / 10.0 * M_PI / 180;
        const QPointF along(std::cos(e), -std::sin(e)), down(std::sin(e), std::cos(e));
        // Device advances of the characters.
        const bool pairs = options & 0x2000;
        std::vector<QPointF> adv;
        const bool given = dx && dx->size() >= size_t(text.size()) * (pairs ? 2 : 1);
        if (given) {
            for (qsizetype i = 0; i < text.size(); ++i) {
                const size_t k = size_t(i) * (pairs ? 2 : 1);
                adv.push_back(along * ((*dx)[k] * ux) - down * (pairs ? (*dx)[k + 1] * uy : 0));
            }
        } else if ((s.breakExtra != 0 && s.breakCount > 0) || s.charExtra != 0) {
            const int extra = s.breakCount > 0 ? int(std::lround(s.breakExtra * ux)) : 0;
            const int each = int(std::lround(s.charExtra * ux));
            int breaks = 0;
            for (qsizetype i = 0; i < text.size(); ++i) {
                double w = c.TextExtent(QString(text[i])).width() + each;
                if (text[i] == QLatin1Char(' ') && breaks < s.breakCount) {
                    // The extra spread over the breaks, the remainder to the first ones.
                    const int whole = extra / s.breakCount, rest = extra % s.breakCount;
                    w += whole + (breaks < rest ? 1 : 0);
                    ++breaks;
                }
                adv.push_back(along * w);
            }
        }
        const QSize ext = c.TextExtent(text);
        QPointF width = along * ext.width();
        if (!adv.empty()) {
            width = QPointF();
            for (const QPointF& a : adv) width += a;
        }
        const double run = std::hypot(width.x(), width.y());
        QPointF at = t.map(ref);
        const int h = s.textAlign & 6;
        if (h == 6) at -= along * (run / 2);
        if (h == 2) at -= along * run;
        const int ascent = c.FontAscent();
        if ((s.textAlign & 24) == 0) at += down * ascent;                         // TA_TOP
        if ((s.textAlign & 24) == 8) at -= down * double(ext.height() - ascent);  // TA_BOTTOM
        const QPoint start = SafeDevicePoint(at);
        if (s.opaque && f.Escapement == 0 && !(options & 2) && !inPath) {
            c.Brush.Color = Col(s.bkColor), c.Brush.Style = bsSolid;
            c.FillRect(SafeRect(QRectF(start.x(), start.y() - ascent, run, ext.height())));
        }
        if (adv.empty()) {
            Glyphs(start, text, f);
        } else {
            QPointF p = at;
            for (qsizetype i = 0; i < text.size(); ++i) {
                const QPoint q = SafeDevicePoint(p);
                if (text[i] != QLatin1Char(' ')) Glyphs(q, QString(text[i]), f);
                p += adv[size_t(i)];
            }
        }
        // With TA_UPDATECP the current position moves past the text.
        if ((s.textAlign & 1) && ux > 0 && uy > 0) {
            const QTransform back = t.inverted();
            s.pos = back.map(t.map(s.pos) + width);
        }
    }

    // The brush colour a raster operation's pattern stands for.
    QRgb PatternColour() const {
        return s.brush.style == 1 ? qRgb(255, 255, 255) : ColorToQColor(Col(s.brush.color)).rgb();
    }

    // The source (top row first) painted through srcToLogical with the raster operation; a
    // monochrome mask of the source's size picks the foreground operation (byte 2 of rop) where
    // it is set and the background operation (byte 3) elsewhere. Operations that read the page
    // take its pixels from the canvas.
    void Blit(const QTransform& srcToLogical, const QSize& srcSize, const QImage& img, uint32_t rop,
              const QImage* mask = nullptr) {
        const QTransform t = srcToLogical * Full();
        const QRectF src(QPointF(0, 0), QSizeF(srcSize));
        // Pixels worked on one by one are kept near the target.
        const QRect whole = SafeRect(t.mapRect(src));
        const QRect d = whole.intersected(QRect(target).adjusted(-target.width(), -target.height(),
                                                                 target.width(), target.height()));
        if (d.isEmpty()) return;
        const uint8_t fore = uint8_t(rop >> 16), back = mask ? uint8_t(rop >> 24) : fore;
        const bool plain = t.m12() == 0 && t.m21() == 0 && t.m11() > 0 && t.m22() > 0;
        if (fore == back && !RopUsesSource(fore) && plain) {
            switch (fore) {
                case 0x55:  // DSTINVERT
                    c.InvertRect(d);
                    return;
                case 0x00:
                    c.Brush.Color = clBlack, c.Brush.Style = bsSolid, c.FillRect(d);
                    return;
                case 0xFF:
                    c.Brush.Color = clWhite, c.Brush.Style = bsSolid, c.FillRect(d);
                    return;
                case 0xF0:  // PATCOPY
                    if (Tiled(s.brush)) {
                        QPainterPath area;
                        area.addRect(d);
                        PatternFill(area, s.brush);
                        return;
                    }
                    ApplyBrush();
                    c.FillRect(d);
                    return;
                case 0xAA:  // the page as it is
                    return;
                default:
                    break;
            }
        }
        if (img.isNull() && RopUsesSource(fore | back)) return;
        if (fore == 0xCC && back == 0xCC && plain && img.size() == srcSize) {
            c.DrawImage(whole, img);
            return;
        }
        const auto onDevice = [&](const QImage& from) { return OnDevice(from, srcSize, t, d); };
        QImage cover(srcSize, QImage::Format_ARGB32);
        cover.fill(Qt::white);
        const QImage S = img.isNull() ? onDevice(cover) : onDevice(img);
        const QImage C = onDevice(cover);
        const QImage M = mask ? onDevice(*mask) : QImage();
        if (fore == 0xCC && back == 0xCC) {
            c.DrawImage(d, S);
            return;
        }
        const bool readsPage = RopUsesDest(fore) || RopUsesDest(back);
        if (readsPage && Covers(C)) {
            // A device that records takes the operation as it is, to be combined when played.
            ApplyBrush();
            if (s.brush.style == 1) c.Brush.Color = clWhite, c.Brush.Style = bsSolid;
            if (c.RasterBlit(d, S, rop, mask ? &M : nullptr)) return;
        }
        const QImage D =
            readsPage ? c.CopyImage(d).convertToFormat(QImage::Format_RGB32) : QImage();
        const QRgb P = PatternColour();
        QImage out(d.size(), QImage::Format_ARGB32);
        out.fill(Qt::transparent);
        for (int y = 0; y < d.height(); ++y) {
            auto* o = reinterpret_cast<QRgb*>(out.scanLine(y));
            const auto* cs = reinterpret_cast<const QRgb*>(C.constScanLine(y));
            const auto* ss = reinterpret_cast<const QRgb*>(S.constScanLine(y));
            for (int x = 0; x < d.width(); ++x) {
                if (qAlpha(cs[x]) < 128) continue;
                const uint8_t op =
                    mask
                        ? (qRed(reinterpret_cast<const QRgb*>(M.constScanLine(y))[x]) >= 128 ? fore
                                                                                             : back)
                        : fore;
                if (op == 0xAA) continue;
                const QRgb dd = readsPage && y < D.height() && x < D.width() ? D.pixel(x, y)
                                                                             : qRgb(255, 255, 255);
                o[x] = Rop3(op, P, ss[x], dd);
            }
        }
        c.DrawImage(d, out);
    }
    // True when the coverage of a source on the device is whole.
    static bool Covers(const QImage& cover) {
        for (int y = 0; y < cover.height(); ++y) {
            const auto* px = reinterpret_cast<const QRgb*>(cover.constScanLine(y));
            for (int x = 0; x < cover.width(); ++x)
                if (qAlpha(px[x]) < 128) return false;
        }
        return true;
    }
    // A source painted into a logical rectangle.
    void Blit(const QRectF& dest, const QImage& img, uint32_t rop, const QImage* mask = nullptr) {
        const QSize size = img.isNull() ? QSize(1, 1) : img.size();
        Blit(QTransform(dest.width() / size.width(), 0, 0, dest.height() / size.height(),
                        dest.left(), dest.top()),
             size, img, rop, mask);
    }
    // A picture with alpha (premultiplied or not, as its format says) laid over the page.
    void Blend(const QRectF& dest, const QImage& img) {
        if (img.isNull()) return;
        const QTransform t = QTransform(dest.width() / img.width(), 0, 0,
                                        dest.height() / img.height(), dest.left(), dest.top()) *
                             Full();
        const QRect d = SafeRect(t.mapRect(QRectF(img.rect())));
        if (d.isEmpty()) return;
        const bool plain = t.m12() == 0 && t.m21() == 0 && t.m11() > 0 && t.m22() > 0;
        if (plain) {
            c.DrawImage(d, img);
            return;
        }
        // A turned picture goes through an image of device pixels: only of the part near the
        // target, as for blits, however far its numbers reach.
        const QRect near = d.intersected(QRect(target).adjusted(-target.width(), -target.height(),
                                                                target.width(), target.height()));
        if (near.isEmpty()) return;
        c.DrawImage(near, OnDevice(img, img.size(), t, near));
    }
    // The picture turned and stretched onto the device pixels of d (no smoothing, as GDI's
    // colour-on-colour stretching), transparent where it does not reach.
    static QImage OnDevice(const QImage& from, const QSize& srcSize, const QTransform& t,
                           const QRect& d) {
        QImage out(d.size(), QImage::Format_ARGB32_Premultiplied);
        out.fill(Qt::transparent);
        QPainter p(&out);
        p.setTransform(QTransform::fromScale(double(srcSize.width()) / from.width(),
                                             double(srcSize.height()) / from.height()) *
                       t * QTransform::fromTranslate(-d.left(), -d.top()));
        p.drawImage(0, 0, from);
        return out;
    }
};

// A source rectangle of a record's numbers, kept where QRect's arithmetic holds (parts beyond
// any picture read nothing anyway).
QRect SourceRect(int64_t x, int64_t y, int64_t w, int64_t h) {
    const auto c = [](int64_t v) { return int(std::clamp<int64_t>(v, -(1 << 20), 1 << 20)); };
    return QRect(c(x), c(y), c(w), c(h));
}

// The part of a source bitmap a blit reads (top row first); parts beyond it read nothing.
// A part far larger than any picture comes at a lower resolution: it is drawn stretched over
// its destination anyway, and at full size it could ask for terabytes.
QImage SourcePart(const QImage& img, const QRect& part) {
    if (img.isNull() || part.isEmpty() || part == img.rect()) return img;
    constexpr double kMaxPixels = 4096.0 * 4096.0;
    const double area = double(part.width()) * double(part.height());
    const double s = area > kMaxPixels ? std::sqrt(kMaxPixels / area) : 1.0;
    const QSize size(std::max(1, int(part.width() * s)), std::max(1, int(part.height() * s)));
    QImage out(size, QImage::Format_ARGB32);
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    if (s < 1.0)
        p.scale(double(size.width()) / part.width(), double(size.height()) / part.height());
    p.drawImage(QPoint(0, 0), img, part);
    return out;
}

// A monochrome mask: white where its bit is set.
QImage MonoMask(const tRec& r, uint32_t offBmi, uint32_t cbBmi, uint32_t offBits, uint32_t cbBits) {
    if (cbBmi < 40 || !r.Has(offBmi, 16) || r.U16(offBmi + 14) != 1) return QImage();
    // The bit decides, not the colours of the mask's table.
    const std::vector<QRgb> bw{qRgb(0, 0, 0), qRgb(255, 255, 255)};
    return DecodeDib(r, offBmi, cbBmi, offBits, cbBits, kTableGiven, &bw);
}

// A DIB that fills the rest of an old-style record from at: the header tells where its bits
// start.
// An old-style device bitmap (Bitmap16) at off, top row first: monochrome ones paint their set
// bits in the background colour and their clear bits in the text colour; 16, 24 and 32 bits a
// pixel hold their colours. Other depths index the recording device's palette: none.
QImage Bitmap16(const tRec& r, uint32_t off, QRgb text, QRgb background, uint32_t bitsAt = 0) {
    if (!bitsAt) bitsAt = off + 10;
    const int w = r.I16(off + 2), h = r.I16(off + 4), stride = r.I16(off + 6);
    const int planes = r.U8(off + 8), bits = r.U8(off + 9);
    if (r.bad) return QImage();
    if (w <= 0 || h <= 0 || w > kMaxPictureSide || h > kMaxPictureSide || planes != 1 ||
        stride < (w * bits + 7) / 8) {
        r.Bad(
            QStringLiteral("a device bitmap of %1 x %2 pixels at %3 bits").arg(w).arg(h).arg(bits));
        return QImage();
    }
    if (bits != 1 && bits != 16 && bits != 24 && bits != 32) return QImage();
    if (!r.Has(bitsAt, uint64_t(stride) * uint64_t(h))) return QImage();
    QImage img(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y) {
        const uchar* row = r.p + bitsAt + uint64_t(stride) * uint64_t(y);
        auto* out = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < w; ++x) {
            if (bits == 1) {
                out[x] = (row[x / 8] >> (7 - x % 8)) & 1 ? background : text;
            } else if (bits == 16) {
                const uint16_t v = qFromLittleEndian<uint16_t>(row + 2 * x);
                out[x] =
                    qRgb((v >> 10 & 31) * 255 / 31, (v >> 5 & 31) * 255 / 31, (v & 31) * 255 / 31);
            } else {
                const uchar* px = row + x * (bits / 8);
                out[x] = qRgb(px[2], px[1], px[0]);
            }
        }
    }
    return img;
}

QImage WmfDib(const tRec& r, uint32_t at, uint32_t usage, const std::vector<QRgb>& palette) {
    if (!r.Has(at, 40)) return QImage();
    const uint32_t hdr = r.U32(at);
    const uint16_t bits = r.U16(at + 14);
    const uint32_t colours = r.U32(at + 32);
    const uint32_t table = (colours     ? std::min<uint32_t>(colours, 256)
                            : bits <= 8 ? (1u << bits)
                                        : 0) *
                               (usage == 1 ? 2 : 4) +
                           (r.U32(at + 16) == 3 && hdr == 40 ? 12 : 0);
    const uint64_t cbBmi = uint64_t(hdr) + table;
    if (!r.Has(at, cbBmi)) return QImage();
    return DecodeDib(r, at, uint32_t(cbBmi), at + uint32_t(cbBmi), r.size - at - uint32_t(cbBmi),
                     usage, &palette);
}

// The rectangles of an old-style region object at off: its scans of top, bottom and
// left-right pairs. Counts beyond the record mark it bad.
std::vector<QRectF> WmfRegionRects(const tRec& r, uint32_t off) {
    std::vector<QRectF> rects;
    if (!r.Has(off, 22)) return rects;
    const uint16_t scans = r.U16(off + 10);
    uint32_t at = off + 22;
    for (uint16_t i = 0; i < scans; ++i) {
        const uint16_t count = r.U16(at);
        const int top = r.I16(at + 2), bottom = r.I16(at + 4);
        if (count % 2 || !r.Has(at + 6, uint64_t(count) * 2 + 2)) {
            r.bad = true;
            rects.clear();
            return rects;
        }
        for (uint16_t k = 0; k + 1 < count; k += 2)
            rects.emplace_back(QPointF(r.I16(at + 6 + 2 * k), top),
                               QPointF(r.I16(at + 8 + 2 * k), bottom));
        at += 6 + uint32_t(count) * 2 + 2;
    }
    return rects;
}

// A logical palette of n entries of red, green, blue and flags at off.
tObject PaletteObject(const tRec& r, uint32_t off, uint32_t n) {
    tObject o;
    o.kind = tObject::Palette;
    if (!r.Has(off, uint64_t(n) * 4)) return o;
    for (uint32_t i = 0; i < n; ++i)
        o.palette.push_back(qRgb(r.U8(off + 4 * i), r.U8(off + 1 + 4 * i), r.U8(off + 2 + 4 * i)));
    return o;
}

// ---- EMF ----------------------------------------------------------------------------------------

QRectF RectL(const tRec& r, uint32_t off) {
    return QRectF(QPointF(r.I32(off), r.I32(off + 4)), QPointF(r.I32(off + 8), r.I32(off + 12)));
}

QTransform XForm(const tRec& r, uint32_t off) {
    return QTransform(r.F32(off), r.F32(off + 4), r.F32(off + 8), r.F32(off + 12), r.F32(off + 16),
                      r.F32(off + 20));
}

// The part of a blit's source, given in the source's logical units, through the source's
// transform at xformAt (scales and moves; other transforms count as none).
QRect SourceOf(const tRec& r, uint32_t xformAt, int64_t x, int64_t y, int64_t w, int64_t h) {
    const QTransform t = XForm(r, xformAt);
    const bool usable = t.m12() == 0 && t.m21() == 0 && t.m11() != 0 && t.m22() != 0 &&
                        std::isfinite(t.m11()) && std::isfinite(t.m22()) && std::isfinite(t.dx()) &&
                        std::isfinite(t.dy()) && !t.isIdentity();
    if (!usable) return SourceRect(x, y, w, h);
    const QRectF d = t.mapRect(QRectF(double(x), double(y), double(w), double(h)));
    return SourceRect(std::llround(std::clamp(d.left(), -1e9, 1e9)),
                      std::llround(std::clamp(d.top(), -1e9, 1e9)),
                      std::llround(std::clamp(d.width(), 0.0, 1e9)),
                      std::llround(std::clamp(d.height(), 0.0, 1e9)));
}

std::vector<QPointF> Points(const tRec& r, uint32_t off, uint32_t count, bool small) {
    std::vector<QPointF> pts;
    const uint32_t each = small ? 4 : 8;
    if (!r.Has(off, uint64_t(count) * each)) return pts;
    pts.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t o = off + i * each;
        if (small)
            pts.emplace_back(r.I16(o), r.I16(o + 2));
        else
            pts.emplace_back(r.I32(o), r.I32(o + 4));
    }
    return pts;
}

QString Utf16(const tRec& r, uint32_t off, uint32_t chars) {
    if (!r.Has(off, uint64_t(chars) * 2)) return QString();
    QString s(int(chars), Qt::Uninitialized);
    for (uint32_t i = 0; i < chars; ++i)
        s[int(i)] = QChar(qFromLittleEndian<uint16_t>(r.p + off + 2 * i));
    return s;
}

bool WalkEmf(const QByteArray& bytes, QString& error,
             const std::function<bool(uint32_t, const tRec&)>& each) {
    const auto* data = reinterpret_cast<const uchar*>(bytes.constData());
    const uint64_t n = uint64_t(bytes.size());
    uint64_t off = 0;
    while (off + 8 <= n) {
        const uint32_t type = qFromLittleEndian<uint32_t>(data + off);
        const uint32_t size = qFromLittleEndian<uint32_t>(data + off + 4);
        if (size < 8 || size % 4 != 0 || off + size > n) {
            error = QStringLiteral("Metafile record %1 at byte %2 claims %3 bytes")
                        .arg(type)
                        .arg(off)
                        .arg(size);
            return false;
        }
        tRec r{data + off, size, false, {}};
        if (!each(type, r)) return true;
        if (type == 14) return true;  // EMR_EOF
        off += size;
    }
    return true;
}

void PlayEmf(tPlayer& pl, const QByteArray& bytes) {
    QString error;
    WalkEmf(bytes, error, [&](uint32_t type, const tRec& r) {
        ++pl.result.records;
        tState& s = pl.s;
        switch (type) {
            case 1: {  // header
                const QRectF frame = RectL(r, 24);
                const int devW = r.I32(72), devH = r.I32(76), mmW = r.I32(80), mmH = r.I32(84);
                if (mmW > 0 && mmH > 0 && devW > 0 && devH > 0) {
                    pl.pxPerMmX = double(devW) / mmW;
                    pl.pxPerMmY = double(devH) / mmH;
                }
                // The size in micrometres, where the header has it, is the exact one.
                const uint32_t hdr = r.U32(4), offDescription = r.U32(64);
                const bool extended = hdr >= 108 && (offDescription == 0 || offDescription >= 108);
                const int umW = extended ? r.I32(100) : 0, umH = extended ? r.I32(104) : 0;
                if (umW > 0 && umH > 0 && devW > 0 && devH > 0) {
                    pl.pxPerMmX = double(devW) * 1000 / umW;
                    pl.pxPerMmY = double(devH) * 1000 / umH;
                }
                // The frame in reference pixels.
                pl.SetFrame(QRectF(
                    QPointF(frame.left() * pl.pxPerMmX / 100, frame.top() * pl.pxPerMmY / 100),
                    QPointF((frame.right() + 1) * pl.pxPerMmX / 100,
                            (frame.bottom() + 1) * pl.pxPerMmY / 100)));
                break;
            }
            case 2:
            case 85:  // POLYBEZIER(16)
                pl.PolylineL(tPlayer::Bezier(Points(r, 28, r.U32(24), type == 85)));
                break;
            case 3:
            case 86:
                pl.PolygonsL({Points(r, 28, r.U32(24), type == 86)});
                break;
            case 4:
            case 87:
                pl.PolylineL(Points(r, 28, r.U32(24), type == 87));
                break;
            case 5:
            case 88:
            case 6:
            case 89: {  // POLYBEZIERTO, POLYLINETO
                std::vector<QPointF> pts = Points(r, 28, r.U32(24), type == 88 || type == 89);
                pts.insert(pts.begin(), s.pos);
                if (type == 5 || type == 88) pts = tPlayer::Bezier(pts);
                if (!pts.empty()) {
                    pl.PolylineL(pts, true);
                    s.pos = pts.back();
                }
                break;
            }
            case 7:
            case 90:
            case 8:
            case 91: {  // POLYPOLYLINE, POLYPOLYGON
                const uint32_t polys = r.U32(24), total = r.U32(28);
                const bool small = type == 90 || type == 91;
                if (!r.Has(32, uint64_t(polys) * 4)) break;
                const std::vector<QPointF> all = Points(r, 32 + polys * 4, total, small);
                if (all.size() != total) break;
                std::vector<std::vector<QPointF>> rings;
                uint64_t at = 0;
                for (uint32_t i = 0; i < polys; ++i) {
                    const uint32_t k = r.U32(32 + i * 4);
                    if (at + k > all.size()) break;
                    rings.emplace_back(all.begin() + qsizetype(at),
                                       all.begin() + qsizetype(at + k));
                    at += k;
                }
                if (type == 7 || type == 90)
                    for (const auto& ring : rings) pl.PolylineL(ring);
                else
                    pl.PolygonsL(rings);
                break;
            }
            case 9:
                s.winExt = QPointF(r.I32(8), r.I32(12));
                break;
            case 10:
                s.winOrg = QPointF(r.I32(8), r.I32(12));
                break;
            case 11:
                s.vpExt = QPointF(r.I32(8), r.I32(12));
                break;
            case 12:
                s.vpOrg = QPointF(r.I32(8), r.I32(12));
                break;
            case 31:
            case 32: {  // SCALEVIEWPORTEXTEX, SCALEWINDOWEXTEX: numerator, denominator for x, y
                const int xNum = r.I32(8), xDen = r.I32(12), yNum = r.I32(16), yDen = r.I32(20);
                if (xDen == 0 || yDen == 0 || s.mapMode < MM_ISOTROPIC) break;
                QPointF& ext = type == 31 ? s.vpExt : s.winExt;
                ext = QPointF(ext.x() * xNum / xDen, ext.y() * yNum / yDen);
                break;
            }
            case 15:  // SETPIXELV: one pixel in the colour
                pl.PixelL(QPointF(r.I32(8), r.I32(12)), ColorRef(r.U32(16)));
                break;
            case 58: {  // SETMITERLIMIT: a float as GDI writes it, a whole number as others do
                const uint32_t bits = r.U32(8);
                const double limit = bits < 0x00800000u ? double(bits) : double(r.F32(8));
                if (std::isfinite(limit)) s.miterLimit = std::clamp(limit, 1.0, 1e4);
                break;
            }
            case 14:
                break;  // EOF
            case 53:    // EXTFLOODFILL: start, colour, FLOODFILLBORDER or FLOODFILLSURFACE
                pl.FloodFillL(QPointF(r.I32(8), r.I32(12)), ColorRef(r.U32(16)), r.U32(20) == 1);
                break;
            case 13:  // SETBRUSHORGEX, in the device's units as they are
                s.brushOrg = QPointF(r.I32(8), r.I32(12));
                break;
            case 28:
                pl.SetMetaRegion();
                break;
            case 17:
                s.mapMode = std::clamp(int(r.U32(8)), 1, 8);
                break;
            case 18:
                s.opaque = r.U32(8) == 2;
                break;
            case 19:
                s.winding = r.U32(8) == 2;
                break;
            case 20:  // SETROP2
                s.rop2 = int(r.U32(8));
                break;
            case 21:
            case 16:
            case 98:
            case 115:
            case 112:
                break;
            case 22:
                s.textAlign = int(r.U32(8));
                break;
            case 24:
                s.textColor = ColorRef(r.U32(8));
                break;
            case 25:
                s.bkColor = ColorRef(r.U32(8));
                break;
            case 27:  // MOVETOEX: in a path it begins a figure
                s.pos = QPointF(r.I32(8), r.I32(12));
                if (pl.inPath) pl.path.moveTo(pl.Full().map(s.pos));
                break;
            case 30:
                pl.IntersectClip(RectL(r, 8));
                break;
            case 33:
                pl.SaveDC();
                break;
            case 34:
                pl.RestoreDC(r.I32(8));
                break;
            case 35:
                s.world = XForm(r, 8);
                break;
            case 36: {
                const QTransform x = XForm(r, 8);
                switch (r.U32(32)) {
                    case 1:
                        s.world = QTransform();
                        break;
                    case 2:
                        s.world = x * s.world;
                        break;
                    case 3:
                        s.world = s.world * x;
                        break;
                    case 4:
                        s.world = x;
                        break;
                    default:
                        break;
                }
                break;
            }
            case 37:
                pl.SelectObject(r.U32(8));
                break;
            case 38: {  // CREATEPEN
                tObject o;
                o.kind = tObject::Pen;
                o.pen.style = int(r.U32(12));
                o.pen.width = std::abs(double(r.I32(16)));
                o.pen.color = ColorRef(r.U32(24));
                pl.PutObject(r.U32(8), o);
                break;
            }
            case 95: {  // EXTCREATEPEN: the pen's DIB, then style, width, its brush and the
                        // user style's entries
                tObject o;
                o.kind = tObject::Pen;
                tLogPen& pen = o.pen;
                pen.ext = true;
                pen.style = int(r.U32(28));
                pen.width = double(r.U32(32));
                pen.color = ColorRef(r.U32(40));
                pen.brush.style = int(r.U32(36));
                pen.brush.color = pen.color;
                pen.brush.hatch = int(r.U32(44));
                const uint32_t entries = r.U32(48);
                if ((pen.style & kPenStyleMask) == 7 && entries <= 64 && r.Has(52, entries * 4))
                    for (uint32_t i = 0; i < entries; ++i)
                        pen.userStyle.push_back(double(r.U32(52 + 4 * i)));
                if (r.U32(16) > 0 && pen.brush.style >= 3 && pen.brush.style <= 6) {
                    // A pattern of one bit a pixel (BS_PATTERN) paints in the text and
                    // background colours; DIB patterns hold theirs (the colour says how).
                    const std::vector<QRgb> bw{qRgb(0, 0, 0), qRgb(255, 255, 255)};
                    const uint32_t bmi = r.U32(12);
                    pen.brush.mono = pen.brush.style == 3 && uint64_t(bmi) + 16 <= r.size &&
                                     r.U16(bmi + 14) == 1;
                    const uint32_t usage = pen.brush.style >= 5 ? r.U32(40) & 0xFFFF : 0;
                    pen.brush.pattern = DecodeDib(r, bmi, r.U32(16), r.U32(20), r.U32(24),
                                                  pen.brush.mono ? kTableGiven : usage,
                                                  pen.brush.mono ? &bw : &pl.palette);
                    pen.brush.color = RGB(128, 128, 128);
                }
                pl.PutObject(r.U32(8), o);
                break;
            }
            case 39: {  // CREATEBRUSHINDIRECT
                tObject o;
                o.kind = tObject::Brush;
                o.brush = tLogBrush{int(r.U32(12)), ColorRef(r.U32(16)), int(r.U32(20)), {}, false};
                pl.PutObject(r.U32(8), o);
                break;
            }
            case 93:
            case 94: {  // CREATEMONOBRUSH, CREATEDIBPATTERNBRUSHPT: usage, the pattern's DIB
                tObject o;
                o.kind = tObject::Brush;
                const std::vector<QRgb> bw{qRgb(0, 0, 0), qRgb(255, 255, 255)};
                o.brush.mono = type == 93;
                o.brush.pattern = DecodeDib(r, r.U32(16), r.U32(20), r.U32(24), r.U32(28),
                                            o.brush.mono ? kTableGiven : r.U32(12),
                                            o.brush.mono ? &bw : &pl.palette);
                // A pattern that does not read paints grey.
                o.brush.color = RGB(128, 128, 128);
                pl.PutObject(r.U32(8), o);
                break;
            }
            case 82: {  // EXTCREATEFONTINDIRECTW
                tObject o;
                o.kind = tObject::Font;
                o.font.height = r.I32(12);
                o.font.width = r.I32(16);
                o.font.escapement = r.I32(20);
                o.font.weight = r.I32(28);
                o.font.italic = r.U8(32) != 0;
                o.font.underline = r.U8(33) != 0;
                QString face = Utf16(r, 40, 32);
                const int z = int(face.indexOf(QChar(0)));
                if (z >= 0) face.truncate(z);
                if (!face.isEmpty()) o.font.face = OutlineFace(face);
                pl.PutObject(r.U32(8), o);
                break;
            }
            case 40: {
                const uint32_t i = r.U32(8);
                if (i < pl.objects.size()) pl.objects[i] = tObject();
                break;
            }
            case 42:
                pl.EllipseL(pl.InsideFrame(RectL(r, 8)));
                break;
            case 43:
                pl.RectL(pl.InsideFrame(RectL(r, 8)));
                break;
            case 44:  // ROUNDRECT
                pl.RoundRectL(pl.InsideFrame(RectL(r, 8)), QSizeF(r.I32(24), r.I32(28)));
                break;
            case 45:
            case 46:
            case 47:
            case 55: {  // ARC, CHORD, PIE, ARCTO
                const QRectF box = RectL(r, 8);
                const QPointF a(r.I32(24), r.I32(28)), b(r.I32(32), r.I32(36));
                pl.ArcL(box, a, b, type == 46 ? 1 : type == 47 ? 2 : type == 55 ? 3 : 0);
                break;
            }
            case 41: {  // ANGLEARC: centre, radius, start and sweep in degrees
                const QPointF ctr(r.I32(8), r.I32(12));
                const double rad = r.U32(16), a0 = r.F32(20), da = r.F32(24);
                if (!std::isfinite(a0) || !std::isfinite(da) || rad > 1e8) break;
                std::vector<QPointF> pts = tPlayer::ArcPoints(
                    QRectF(ctr.x() - rad, ctr.y() - rad, 2 * rad, 2 * rad), a0 * M_PI / 180,
                    std::clamp(double(da), -3600.0, 3600.0) * M_PI / 180);
                pts.insert(pts.begin(), s.pos);
                pl.PolylineL(pts, true);
                s.pos = pts.back();
                break;
            }
            case 57:  // SETARCDIRECTION
                s.clockwise = r.U32(8) == 2;
                break;
            case 56:
            case 92: {  // POLYDRAW, POLYDRAW16: points, then a type byte for each
                const uint32_t n = r.U32(24);
                const bool small = type == 92;
                const std::vector<QPointF> pts = Points(r, 28, n, small);
                const uint64_t typesAt = 28 + uint64_t(n) * (small ? 4 : 8);
                if (pts.size() != n || !r.Has(typesAt, n)) break;
                pl.PolyDrawL(pts, r.p + typesAt);
                break;
            }
            case 54: {  // LINETO
                const QPointF to(r.I32(8), r.I32(12));
                pl.LineL(to);
                break;
            }
            case 59:
                pl.ResetPath();
                pl.inPath = true;
                break;
            case 60:
                pl.inPath = false;
                break;
            case 61:
                pl.CloseFigure();
                break;
            case 62:
            case 63:
            case 64: {  // FILLPATH, STROKEANDFILLPATH (both close every figure), STROKEPATH
                pl.inPath = false;
                const std::vector<tPlayer::tFigure> figures = pl.PathFigures();
                if (type == 64) {
                    const tPlayer::tStroke k = pl.ApplyPen();
                    const tPlayer::tRop2 rop(pl);
                    pl.Stroke(figures, k);
                } else {
                    std::vector<std::vector<QPoint>> rings;
                    for (const tPlayer::tFigure& f : figures) {
                        std::vector<QPoint> ring;
                        for (const QPointF& p : f.points) ring.push_back(SafeDevicePoint(p));
                        rings.push_back(std::move(ring));
                    }
                    if (!rings.empty()) pl.DrawRings(rings, true, type == 63);
                }
                pl.ResetPath();
                break;
            }
            case 65:
                break;  // FLATTENPATH: the path's curves are drawn as lines anyway
            case 66: {  // WIDENPATH: the path becomes the outline its pen would stroke, when
                        // the pen is a geometric one or wider than a pixel
                const tPlayer::tStroke k = pl.StrokeOf();
                const bool widens = s.pen.ext ? (s.pen.style & kPenGeometric) != 0 : k.width >= 1.5;
                if (k.kind == tPlayer::tStroke::None || !widens) break;
                pl.WidenPath(k);
                break;
            }
            case 68:
                pl.ResetPath();
                pl.inPath = false;
                break;  // ABORTPATH
            case 67: {  // SELECTCLIPPATH
                QPainterPath p = pl.path;
                p.setFillRule(s.winding ? Qt::WindingFill : Qt::OddEvenFill);
                pl.CombineClip(p, r.U32(8));
                pl.ResetPath();
                break;
            }
            case 75: {  // EXTSELECTCLIPRGN: size, mode, region in device units
                const uint32_t cb = r.U32(8), mode = r.U32(12);
                if (cb == 0) {
                    // Only a copy of no region is meaningful: the clip goes.
                    if (mode == 5) {
                        s.clip.reset();
                        pl.ApplyClip();
                    }
                    break;
                }
                const std::vector<QRectF> rects = RegionRects(r, 16, cb);
                if (r.bad) break;
                pl.CombineClip(pl.PathOf(pl.RegionOf(rects, pl.fit)), mode);
                break;
            }
            case 26: {  // OFFSETCLIPRGN, in logical units
                if (!s.clip) break;
                const QTransform t = pl.Full();
                const QPointF by = t.map(QPointF(r.I32(8), r.I32(12))) - t.map(QPointF(0, 0));
                s.clip = pl.Bounded(s.clip->translated(by));
                pl.ApplyClip();
                break;
            }
            case 29: {  // EXCLUDECLIPRECT
                QPainterPath area;
                area.addPolygon(pl.Full().map(QPolygonF(RectL(r, 8))));
                area.closeSubpath();
                pl.CombineClip(area, 4);
                break;
            }
            case 71:
            case 72:
            case 73:
            case 74: {  // FILLRGN, FRAMERGN (brush, stroke size), INVERTRGN, PAINTRGN
                const uint32_t cb = r.U32(24);
                const uint32_t at = type == 71 ? 32 : type == 72 ? 40 : 28;
                const std::vector<QRectF> rects = RegionRects(r, at, cb);
                if (r.bad || rects.empty()) break;
                pl.RegionOp(type == 71   ? 0
                            : type == 72 ? 1
                            : type == 73 ? 2
                                         : 3,
                            rects, r.U32(28), QPointF(r.I32(32), r.I32(36)));
                break;
            }
            case 49: {  // CREATEPALETTE: version, count, entries of red, green, blue, flags
                pl.PutObject(r.U32(8), PaletteObject(r, 16, r.U16(14)));
                break;
            }
            case 50: {  // SETPALETTEENTRIES
                const uint32_t i = r.U32(8), start = r.U32(12), n = r.U32(16);
                if (i >= pl.objects.size() || pl.objects[i].kind != tObject::Palette) break;
                if (!r.Has(20, uint64_t(n) * 4) || start > 0xFFFF || n > 0xFFFF) break;
                pl.SetEntries(i, start, n, r, 20);
                break;
            }
            case 48: {  // SELECTPALETTE (the stock default palette drops the selected one)
                const uint32_t i = r.U32(8);
                if (i < pl.objects.size() && pl.objects[i].kind == tObject::Palette) {
                    pl.palette = pl.objects[i].palette;
                    pl.paletteObject = i;
                } else if (i == 0x8000000Fu) {
                    pl.palette.clear();
                    pl.paletteObject = 0xFFFFFFFFu;
                }
                break;
            }
            case 51:  // RESIZEPALETTE: entries added are black
                pl.ResizePalette(r.U32(8), r.U32(12));
                break;
            case 52:
                break;  // REALIZEPALETTE: the entries are used as they are
            case 70:
                break;  // GDICOMMENT (EMF+ included: the EMF fallback follows)
            case 76:
            case 77:
            case 114:
            case 116: {  // BITBLT, STRETCHBLT, ALPHABLEND, TRANSPARENTBLT
                const QRectF dest(r.I32(24), r.I32(28), r.I32(32), r.I32(36));
                const uint32_t rop = type == 76 || type == 77 ? r.U32(40) : 0x00CC0020;
                const uint32_t cbBmi = r.U32(88);
                const bool alpha = type == 114 && (r.U8(43) & 1);
                QImage img;
                if (cbBmi > 0)
                    img = DecodeDib(r, r.U32(84), cbBmi, r.U32(92), r.U32(96), r.U32(80),
                                    &pl.palette, alpha);
                if (cbBmi == 0 && type != 76 && type != 77) break;
                const int sx = r.I32(44), sy = r.I32(48);
                const int cx = type == 76 ? int(dest.width()) : r.I32(100);
                const int cy = type == 76 ? int(dest.height()) : r.I32(104);
                if (!img.isNull()) img = SourcePart(img, SourceOf(r, 52, sx, sy, cx, cy));
                if (type == 114) {
                    // Premultiplied per-pixel alpha and the constant alpha over it.
                    const int constant = r.U8(42);
                    QImage pm = img;
                    if (!pm.isNull()) {
                        if (alpha) pm.reinterpretAsFormat(QImage::Format_ARGB32_Premultiplied);
                        pm = pm.convertToFormat(QImage::Format_ARGB32_Premultiplied);
                        if (constant != 255)
                            for (int y = 0; y < pm.height(); ++y) {
                                auto* px = reinterpret_cast<QRgb*>(pm.scanLine(y));
                                for (int x = 0; x < pm.width(); ++x)
                                    px[x] = qRgba(qRed(px[x]) * constant / 255,
                                                  qGreen(px[x]) * constant / 255,
                                                  qBlue(px[x]) * constant / 255,
                                                  qAlpha(px[x]) * constant / 255);
                            }
                    }
                    pl.Blend(dest, pm);
                } else if (type == 116) {
                    const QRgb key = ColorToQColor(pl.Col(ColorRef(r.U32(40)))).rgb();
                    for (int y = 0; y < img.height(); ++y) {
                        auto* px = reinterpret_cast<QRgb*>(img.scanLine(y));
                        for (int x = 0; x < img.width(); ++x)
                            if ((px[x] | 0xFF000000u) == key) px[x] = 0;
                    }
                    pl.Blend(dest, img);
                } else {
                    pl.Blit(dest, img, rop);
                }
                break;
            }
            case 78: {  // MASKBLT
                const QRectF dest(r.I32(24), r.I32(28), r.I32(32), r.I32(36));
                const QRect part = SourceOf(r, 52, r.I32(44), r.I32(48), r.I32(32), r.I32(36));
                QImage img;
                if (r.U32(88) > 0)
                    img = SourcePart(DecodeDib(r, r.U32(84), r.U32(88), r.U32(92), r.U32(96),
                                               r.U32(80), &pl.palette),
                                     part);
                QImage mask;
                if (r.U32(116) > 0)
                    mask =
                        SourcePart(MonoMask(r, r.U32(112), r.U32(116), r.U32(120), r.U32(124)),
                                   SourceRect(r.I32(100), r.I32(104), part.width(), part.height()));
                // A mask that lies would let the whole source through.
                if (r.bad) break;
                if (mask.isNull())
                    pl.Blit(dest, img, r.U32(40));
                else
                    pl.Blit(QTransform(dest.width() / mask.width(), 0, 0,
                                       dest.height() / mask.height(), dest.left(), dest.top()),
                            mask.size(), img, r.U32(40), &mask);
                break;
            }
            case 79: {  // PLGBLT: the source's top-left, top-right and bottom-left corners
                const QPointF p0(r.I32(24), r.I32(28)), p1(r.I32(32), r.I32(36)),
                    p2(r.I32(40), r.I32(44));
                const QRect part = SourceOf(r, 64, r.I32(48), r.I32(52), r.I32(56), r.I32(60));
                if (part.width() <= 0 || part.height() <= 0) break;
                const QImage img = SourcePart(DecodeDib(r, r.U32(96), r.U32(100), r.U32(104),
                                                        r.U32(108), r.U32(92), &pl.palette),
                                              part);
                if (img.isNull()) break;
                QImage mask;
                if (r.U32(128) > 0)
                    mask =
                        SourcePart(MonoMask(r, r.U32(124), r.U32(128), r.U32(132), r.U32(136)),
                                   SourceRect(r.I32(112), r.I32(116), part.width(), part.height()));
                if (r.bad) break;
                const QTransform onto((p1.x() - p0.x()) / img.width(),
                                      (p1.y() - p0.y()) / img.width(),
                                      (p2.x() - p0.x()) / img.height(),
                                      (p2.y() - p0.y()) / img.height(), p0.x(), p0.y());
                pl.Blit(onto, img.size(), img, mask.isNull() ? 0x00CC0020 : 0xAACC0020,
                        mask.isNull() || mask.size() != img.size() ? nullptr : &mask);
                break;
            }
            case 80:
            case 81: {  // SETDIBITSTODEVICE, STRETCHDIBITS
                const bool toDevice = type == 80;
                const QImage img = toDevice ? DecodeDib(r, r.U32(48), r.U32(52), r.U32(56),
                                                        r.U32(60), r.U32(64), &pl.palette)
                                            : DecodeDib(r, r.U32(48), r.U32(52), r.U32(56),
                                                        r.U32(60), r.U32(64), &pl.palette);
                const int32_t sx = r.I32(32), sy = r.I32(36), cx = r.I32(40), cy = r.I32(44);
                const QRectF dest = toDevice ? QRectF(r.I32(24), r.I32(28), cx, cy)
                                             : QRectF(r.I32(24), r.I32(28), r.I32(72), r.I32(76));
                QImage part = img;
                if (!img.isNull() && cx > 0 && cy > 0 &&
                    (sx != 0 || sy != 0 || cx != img.width() || cy != img.height()))
                    // DIB sources count their rows from the bottom.
                    part = SourcePart(img, SourceRect(sx, int64_t(img.height()) - sy - cy, cx, cy));
                pl.Blit(dest, part, toDevice ? 0x00CC0020 : r.U32(68));
                break;
            }
            case 83:
            case 84:  // EXTTEXTOUTA, EXTTEXTOUTW: one text
                pl.TextRecord(r, 36, type == 83);
                break;
            case 108: {  // SMALLTEXTOUT: one text without advances; the box only without
                         // ETO_NO_RECT, characters of one byte with ETO_SMALL_CHARS
                const uint32_t chars = r.U32(16), options = r.U32(20);
                const bool noRect = options & 0x100, smallChars = options & 0x200;
                const uint32_t at = noRect ? 36 : 52;
                QRectF box;
                if (!noRect)
                    box = QRectF(QPointF(r.I32(36), r.I32(40)), QPointF(r.I32(44), r.I32(48)));
                if (r.bad || !r.Has(at, uint64_t(chars) * (smallChars ? 1 : 2))) break;
                const QString text =
                    smallChars ? QString::fromLatin1(reinterpret_cast<const char*>(r.p + at),
                                                     qsizetype(chars))
                               : Utf16(r, at, chars);
                pl.Text((s.textAlign & 1) ? s.pos : QPointF(r.I32(8), r.I32(12)), text, nullptr,
                        noRect ? options & ~6u : options, box);
                break;
            }
            case 96:
            case 97: {  // POLYTEXTOUTA, POLYTEXTOUTW: texts one after another
                const uint32_t n = r.U32(36);
                if (!r.Has(40, uint64_t(n) * 40)) break;
                for (uint32_t i = 0; i < n; ++i) pl.TextRecord(r, 40 + 40 * i, type == 96);
                break;
            }
            case 120:  // SETTEXTJUSTIFICATION
                s.breakExtra = r.I32(8);
                s.breakCount = std::max(0, r.I32(12));
                break;
            case 118: {  // GRADIENTFILL
                const uint32_t nVer = r.U32(24), nTri = r.U32(28), mode = r.U32(32);
                if (!r.Has(36, uint64_t(nVer) * 16) || nVer > 65536) break;
                struct V {
                    QPointF p;
                    QColor c;
                };
                std::vector<V> vs;
                for (uint32_t i = 0; i < nVer; ++i) {
                    const uint32_t o = 36 + i * 16;
                    vs.push_back(
                        {QPointF(r.I32(o), r.I32(o + 4)),
                         QColor(r.U16(o + 8) >> 8, r.U16(o + 10) >> 8, r.U16(o + 12) >> 8)});
                }
                const uint32_t at = 36 + nVer * 16;
                const QTransform t = pl.Full();
                if (mode == 2) {
                    if (!r.Has(at, uint64_t(nTri) * 12)) break;
                    for (uint32_t k = 0; k < nTri && k < 65536; ++k) {
                        const uint32_t a = r.U32(at + 12 * k), b = r.U32(at + 12 * k + 4),
                                       cc = r.U32(at + 12 * k + 8);
                        if (a >= nVer || b >= nVer || cc >= nVer) continue;
                        QPolygonF tri{t.map(vs[a].p), t.map(vs[b].p), t.map(vs[cc].p)};
                        const QRect box = SafeRect(tri.boundingRect())
                                              .adjusted(0, 0, 1, 1)
                                              .intersected(pl.target.adjusted(-1, -1, 1, 1));
                        if (box.isEmpty()) continue;
                        QImage img(box.size(), QImage::Format_ARGB32);
                        img.fill(Qt::transparent);
                        const auto vtx = [&](uint32_t i) {
                            const QPointF q = t.map(vs[i].p) - box.topLeft();
                            return TGradientVertex{int(std::lround(q.x())), int(std::lround(q.y())),
                                                   QColorToColor(vs[i].c)};
                        };
                        FillGradientTriangle(img, vtx(a), vtx(b), vtx(cc));
                        pl.c.DrawImage(box, img);
                    }
                } else {
                    if (!r.Has(at, uint64_t(nTri) * 8)) break;
                    for (uint32_t k = 0; k < nTri && k < 65536; ++k) {
                        const uint32_t a = r.U32(at + 8 * k), b = r.U32(at + 8 * k + 4);
                        if (a >= nVer || b >= nVer) continue;
                        const QRect box = SafeRect(t.mapRect(QRectF(vs[a].p, vs[b].p)))
                                              .intersected(pl.target.adjusted(-1, -1, 1, 1));
                        if (box.isEmpty()) continue;
                        QImage img(box.size(), QImage::Format_RGB32);
                        QPainter p(&img);
                        QLinearGradient g(0, 0, mode == 0 ? box.width() : 0,
                                          mode == 1 ? box.height() : 0);
                        g.setColorAt(0, vs[a].c);
                        g.setColorAt(1, vs[b].c);
                        p.fillRect(img.rect(), g);
                        p.end();
                        pl.c.DrawImage(box, img);
                    }
                }
                break;
            }
            default:
                pl.result.unknown.insert(int(type));
                break;
        }
        pl.NoteBad(r, type);
        return true;
    });
    if (!error.isEmpty()) pl.result.error = error;
}

// ---- WMF ----------------------------------------------------------------------------------------

void PlayWmf(tPlayer& pl, const QByteArray& bytes) {
    const auto* data = reinterpret_cast<const uchar*>(bytes.constData());
    const uint64_t n = uint64_t(bytes.size());
    uint64_t off = 0;
    bool placeable = n >= 22 && qFromLittleEndian<uint32_t>(data) == 0x9AC6CDD7u;
    QRectF box;
    if (placeable) {
        box = QRectF(
            QPointF(qFromLittleEndian<int16_t>(data + 6), qFromLittleEndian<int16_t>(data + 8)),
            QPointF(qFromLittleEndian<int16_t>(data + 10), qFromLittleEndian<int16_t>(data + 12)));
        off = 22;
    }
    if (off + 18 > n) {
        pl.result.error = QStringLiteral("Metafile header cut short");
        return;
    }
    const uint16_t headerWords = qFromLittleEndian<uint16_t>(data + off + 2);
    off += uint64_t(headerWords) * 2;
    pl.s.mapMode = MM_ANISOTROPIC;
    // Logical units map onto the target through the window (the placeable box until the
    // picture sets its own window).
    pl.fit = QTransform();
    const auto fitWindow = [&](const QRectF& win) { pl.SetFrame(win); };
    pl.s.winExt = pl.s.vpExt = QPointF(1, 1);
    if (placeable) fitWindow(box);
    QRectF window = box;
    while (off + 6 <= n) {
        const uint32_t words = qFromLittleEndian<uint32_t>(data + off);
        const uint16_t fn = qFromLittleEndian<uint16_t>(data + off + 4);
        if (words < 3 || off + uint64_t(words) * 2 > n) {
            pl.result.error = QStringLiteral("Metafile record %1 at byte %2 claims %3 words")
                                  .arg(fn)
                                  .arg(off)
                                  .arg(words);
            return;
        }
        tRec r{data + off, words * 2, false, {}};
        ++pl.result.records;
        tState& s = pl.s;
        // Parameters start at byte 6, in reverse order for most drawing records.
        const auto P = [&](int i) { return r.I16(6 + 2 * i); };
        switch (fn) {
            case 0x0000:
                return;
            case 0x020B:  // SETWINDOWORG (y, x)
                window.moveTopLeft(QPointF(P(1), P(0)));
                fitWindow(window);
                break;
            case 0x020C:  // SETWINDOWEXT (y, x)
                window.setSize(QSizeF(P(1), P(0)));
                fitWindow(window);
                break;
            // Modes and settings the player does not change its drawing for, and escapes.
            case 0x0104:  // SETROP2
                s.rop2 = r.U16(6);
                break;
            case 0x0103:
            case 0x0105:
            case 0x0107:
            case 0x020D:
            case 0x020E:
            case 0x0211:
            case 0x0231:
            case 0x0035:
            case 0x0412:
            case 0x0626:
                break;
            case 0x020F:  // OFFSETWINDOWORG (y, x)
                window.translate(P(1), P(0));
                fitWindow(window);
                break;
            case 0x0410:  // SCALEWINDOWEXT: y denominator, y numerator, x denominator, x numerator
                if (P(0) != 0 && P(2) != 0) {
                    window.setSize(
                        QSizeF(window.width() * P(3) / P(2), window.height() * P(1) / P(0)));
                    fitWindow(window);
                }
                break;
            case 0x0102:
                s.opaque = r.U16(6) == 2;
                break;
            case 0x0106:
                s.winding = r.U16(6) == 2;
                break;
            case 0x0201:
                s.bkColor = ColorRef(r.U32(6));
                break;
            case 0x0209:
                s.textColor = ColorRef(r.U32(6));
                break;
            case 0x012E:
                s.textAlign = r.U16(6);
                break;
            case 0x0214:
                s.pos = QPointF(P(1), P(0));
                break;
            case 0x0213:
                pl.LineL(QPointF(P(1), P(0)));
                break;
            case 0x0325:
            case 0x0324: {
                const uint16_t cnt = r.U16(6);
                const std::vector<QPointF> pts = Points(r, 8, cnt, true);
                if (pts.size() != cnt) break;
                if (fn == 0x0325)
                    pl.PolylineL(pts);
                else
                    pl.PolygonsL({pts});
                break;
            }
            case 0x0538: {  // POLYPOLYGON
                const uint16_t polys = r.U16(6);
                if (!r.Has(8, uint64_t(polys) * 2)) break;
                uint32_t at = 8 + polys * 2;
                std::vector<std::vector<QPointF>> rings;
                for (uint16_t i = 0; i < polys; ++i) {
                    const uint16_t k = r.U16(8 + 2 * i);
                    std::vector<QPointF> ring = Points(r, at, k, true);
                    if (ring.size() != k) break;
                    rings.push_back(std::move(ring));
                    at += uint32_t(k) * 4;
                }
                pl.PolygonsL(rings);
                break;
            }
            case 0x041B:
                pl.RectL(pl.InsideFrame(QRectF(QPointF(P(3), P(2)), QPointF(P(1), P(0)))));
                break;
            case 0x061C:  // ROUNDRECT: corner height, corner width, bottom, right, top, left
                pl.RoundRectL(pl.InsideFrame(QRectF(QPointF(P(5), P(4)), QPointF(P(3), P(2)))),
                              QSizeF(P(1), P(0)));
                break;
            case 0x0418:
                pl.EllipseL(pl.InsideFrame(QRectF(QPointF(P(3), P(2)), QPointF(P(1), P(0)))));
                break;
            case 0x0817:
            case 0x081A:
            case 0x0830: {
                const QRectF b(QPointF(P(7), P(6)), QPointF(P(5), P(4)));
                pl.ArcL(b, QPointF(P(3), P(2)), QPointF(P(1), P(0)),
                        fn == 0x0830   ? 1
                        : fn == 0x081A ? 2
                                       : 0);
                break;
            }
            case 0x02FA: {  // CREATEPENINDIRECT
                tObject o;
                o.kind = tObject::Pen;
                o.pen.style = r.U16(6);
                o.pen.width = std::abs(double(r.I16(8)));
                o.pen.color = ColorRef(r.U32(12));
                pl.AddObject(o);
                break;
            }
            case 0x02FC: {  // CREATEBRUSHINDIRECT
                tObject o;
                o.kind = tObject::Brush;
                o.brush = tLogBrush{r.U16(6), ColorRef(r.U32(8)), r.U16(12), {}, false};
                pl.AddObject(o);
                break;
            }
            case 0x02FB: {  // CREATEFONTINDIRECT
                tObject o;
                o.kind = tObject::Font;
                o.font.height = r.I16(6);
                o.font.width = r.I16(8);
                o.font.escapement = r.I16(10);
                o.font.weight = r.I16(14);
                o.font.italic = r.U8(16) != 0;
                o.font.underline = r.U8(17) != 0;
                QByteArray face;
                for (uint32_t i = 24; i < r.size && i < 24 + 32; ++i) {
                    if (r.p[i] == 0) break;
                    face.append(char(r.p[i]));
                }
                if (!face.isEmpty()) o.font.face = OutlineFace(QString::fromLatin1(face));
                pl.AddObject(o);
                break;
            }
            case 0x0142: {  // DIBCREATEPATTERNBRUSH: style, usage, DIB (of BS_PATTERN: in
                            // its own colours, whatever the usage says)
                tObject o;
                o.kind = tObject::Brush;
                o.brush.color = RGB(128, 128, 128);
                o.brush.pattern = WmfDib(r, 10, r.U16(6) == 3 ? 0 : r.U16(8), pl.palette);
                pl.AddObject(o);
                break;
            }
            case 0x00F7: {  // CREATEPALETTE: start, count, entries
                pl.AddObject(PaletteObject(r, 10, r.U16(8)));
                break;
            }
            case 0x0234: {  // SELECTPALETTE
                const uint16_t i = r.U16(6);
                if (i < pl.objects.size() && pl.objects[i].kind == tObject::Palette) {
                    pl.palette = pl.objects[i].palette;
                    pl.paletteObject = i;
                }
                break;
            }
            case 0x0419:  // FLOODFILL: colour, y, x (up to the colour)
                pl.FloodFillL(QPointF(P(3), P(2)), ColorRef(r.U32(6)), false);
                break;
            case 0x0548:  // EXTFLOODFILL: mode, colour, y, x
                pl.FloodFillL(QPointF(P(4), P(3)), ColorRef(r.U32(8)), r.U16(6) == 1);
                break;
            case 0x0139:  // RESIZEPALETTE of the selected palette
                pl.ResizePalette(pl.paletteObject, r.U16(6));
                break;
            case 0x061D:  // PATBLT: rop, height, width, y, x
                pl.Blit(QRectF(P(5), P(4), P(3), P(2)), QImage(), r.U32(6));
                break;
            case 0x041F:  // SETPIXEL: colour, y, x
                pl.PixelL(QPointF(P(3), P(2)), ColorRef(r.U32(6)));
                break;
            case 0x0436:    // ANIMATEPALETTE: the entries replaced as SETPALENTRIES sets them
            case 0x0037: {  // SETPALENTRIES of the selected palette: start, count, entries
                const uint16_t n = r.U16(8);
                if (!r.Has(10, uint64_t(n) * 4)) break;
                pl.SetEntries(pl.paletteObject, r.U16(6), n, r, 10);
                break;
            }
            case 0x06FF: {  // CREATEREGION
                tObject o;
                o.kind = tObject::Region;
                o.region = WmfRegionRects(r, 6);
                pl.AddObject(o);
                break;
            }
            case 0x0228:    // FILLREGION: region, brush
            case 0x0429:    // FRAMEREGION: region, brush, height, width
            case 0x012A:    // INVERTREGION: region
            case 0x012B:    // PAINTREGION: region
            case 0x012C: {  // SELECTCLIPREGION: region
                const uint16_t i = r.U16(6);
                if (i >= pl.objects.size() || pl.objects[i].kind != tObject::Region) break;
                const std::vector<QRectF> rects = pl.objects[i].region;
                if (fn == 0x012C) {
                    pl.CombineClip(pl.PathOf(pl.RegionOf(rects, pl.Full())), 5);
                    break;
                }
                pl.RegionOp(fn == 0x0228   ? 0
                            : fn == 0x0429 ? 1
                            : fn == 0x012A ? 2
                                           : 3,
                            rects, fn == 0x0228 || fn == 0x0429 ? r.U16(8) : 0,
                            fn == 0x0429 ? QPointF(P(3), P(2)) : QPointF());
                break;
            }
            case 0x01F9: {  // CREATEPATTERNBRUSH: a device bitmap's header, 18 bytes, its bits
                tObject o;
                o.kind = tObject::Brush;
                o.brush.color = RGB(128, 128, 128);
                // A monochrome one paints in the text and background colours of the fill.
                o.brush.pattern = Bitmap16(r, 6, qRgb(0, 0, 0), qRgb(255, 255, 255), 38);
                o.brush.mono = r.U8(15) == 1;
                pl.AddObject(o);
                break;
            }
            case 0x012D:
                pl.SelectObject(r.U16(6));
                break;
            case 0x01F0: {
                const uint16_t i = r.U16(6);
                if (i < pl.objects.size()) pl.objects[i] = tObject();
                break;
            }
            case 0x001E:
                pl.SaveDC();
                break;
            case 0x0127:
                pl.RestoreDC(P(0));
                break;
            case 0x0416:
                pl.IntersectClip(QRectF(QPointF(P(3), P(2)), QPointF(P(1), P(0))));
                break;
            case 0x0521: {  // TEXTOUT: count, string (padded), y, x
                const uint16_t cnt = r.U16(6);
                const uint32_t padded = (cnt + 1u) & ~1u;
                if (!r.Has(8, padded + 4)) break;
                const QString text = AnsiText(r.p + 8, cnt);
                const QPointF at(r.I16(8 + padded + 2), r.I16(8 + padded));
                pl.Text(at, text, nullptr);
                break;
            }
            case 0x0A32: {  // EXTTEXTOUT: y, x, count, options, [rect], string, [dx]
                const QPointF at(r.I16(8), r.I16(6));
                const uint16_t cnt = r.U16(10), opts = r.U16(12);
                const QRectF box = (opts & 6) ? QRectF(QPointF(r.I16(14), r.I16(16)),
                                                       QPointF(r.I16(18), r.I16(20)))
                                              : QRectF();
                const uint32_t str = 14 + ((opts & 6) ? 8 : 0);
                if (!r.Has(str, cnt)) break;
                const uint32_t dxAt = str + ((cnt + 1u) & ~1u);
                std::vector<double> dx;
                if (r.size >= dxAt + 2u * cnt)
                    for (uint32_t i = 0; i < cnt; ++i) dx.push_back(r.I16(dxAt + 2 * i));
                pl.Text(at, AnsiText(r.p + str, cnt), &dx, opts, box);
                break;
            }
            case 0x0108:  // SETTEXTCHAREXTRA
                s.charExtra = P(0);
                break;
            case 0x020A:  // SETTEXTJUSTIFICATION: break count, break extra
                s.breakCount = std::max(0, int(P(0)));
                s.breakExtra = P(1);
                break;
            case 0x0220:  // OFFSETCLIPRGN: y, x
                if (s.clip) {
                    const QTransform t = pl.Full();
                    const QPointF by = t.map(QPointF(P(1), P(0))) - t.map(QPointF(0, 0));
                    s.clip = pl.Bounded(s.clip->translated(by));
                    pl.ApplyClip();
                }
                break;
            case 0x0415: {  // EXCLUDECLIPRECT: bottom, right, top, left
                QPainterPath area;
                area.addPolygon(
                    pl.Full().map(QPolygonF(QRectF(QPointF(P(3), P(2)), QPointF(P(1), P(0))))));
                area.closeSubpath();
                pl.CombineClip(area, 4);
                break;
            }
            case 0x0922:    // BITBLT: rop, srcY, srcX, [reserved,] height, width, destY, destX,
                            // [device bitmap]
            case 0x0B23: {  // STRETCHBLT: rop, srcH, srcW, srcY, srcX, [reserved,] destH, destW,
                            // destY, destX, [device bitmap]
                const bool stretch = fn == 0x0B23;
                const uint32_t rop = r.U32(6);
                const bool withBitmap = words > (stretch ? 14u : 12u);
                const int gap = withBitmap ? 0 : 1;  // the reserved word of the plain forms
                int srcH, srcW, srcY, srcX;
                QRectF dest;
                if (stretch) {
                    srcH = P(2), srcW = P(3), srcY = P(4), srcX = P(5);
                    dest = QRectF(P(9 + gap), P(8 + gap), P(7 + gap), P(6 + gap));
                } else {
                    srcY = P(2), srcX = P(3), srcH = P(4 + gap), srcW = P(5 + gap);
                    dest = QRectF(P(7 + gap), P(6 + gap), srcW, srcH);
                }
                if (!withBitmap) {
                    pl.Blit(dest, QImage(), rop);
                    break;
                }
                QImage img =
                    Bitmap16(r, stretch ? 26 : 22, ColorToQColor(pl.Col(s.textColor)).rgb(),
                             ColorToQColor(pl.Col(s.bkColor)).rgb());
                if (r.bad) break;
                if (img.isNull()) {
                    // Bits in the recording device's own palette: grey stands for them.
                    img = QImage(1, 1, QImage::Format_ARGB32);
                    img.fill(qRgb(128, 128, 128));
                } else if (srcW > 0 && srcH > 0) {
                    img = SourcePart(img, SourceRect(srcX, srcY, srcW, srcH));
                }
                pl.Blit(dest, img, rop);
                break;
            }
            case 0x0F43:    // STRETCHDIB: rop, usage, srcH, srcW, srcY, srcX, destH, destW,
                            // destY, destX, DIB
            case 0x0B41:    // DIBSTRETCHBLT: rop, srcH, srcW, srcY, srcX, destH, destW, destY,
                            // destX, DIB
            case 0x0940:    // DIBBITBLT: rop, srcY, srcX, height, width, destY, destX, DIB
            case 0x0D33: {  // SETDIBTODEV: usage, scans, start, srcY, srcX, height, width,
                            // destY, destX, DIB
                const bool stretchDib = fn == 0x0F43, toDevice = fn == 0x0D33;
                const bool stretch = fn == 0x0B41 || stretchDib;
                const uint32_t rop = toDevice ? 0x00CC0020 : r.U32(6);
                // The bitmap-less forms of the blits carry a reserved word before the sizes.
                const uint32_t plainWords = stretch ? 14 : 12;
                const bool withBitmap = stretchDib || toDevice || words > plainWords;
                const int base = toDevice ? 1 : stretchDib ? 3 : withBitmap ? 2 : 3;
                int srcH, srcW, srcY, srcX;
                QRectF dest;
                if (stretch) {
                    srcH = P(base), srcW = P(base + 1), srcY = P(base + 2), srcX = P(base + 3);
                    dest = QRectF(P(base + 7), P(base + 6), P(base + 5), P(base + 4));
                } else {
                    srcY = P(base + (toDevice ? 2 : 0)), srcX = P(base + (toDevice ? 3 : 1));
                    srcH = P(base + (toDevice ? 4 : 2)), srcW = P(base + (toDevice ? 5 : 3));
                    dest = QRectF(P(base + (toDevice ? 7 : 5)), P(base + (toDevice ? 6 : 4)), srcW,
                                  srcH);
                }
                if (!withBitmap) {
                    pl.Blit(dest, QImage(), rop);
                    break;
                }
                const uint32_t bmi = 6 + 2 * uint32_t(toDevice     ? 9
                                                      : stretchDib ? 11
                                                                   : base + (stretch ? 8 : 6));
                const uint32_t usage = stretchDib ? r.U16(10) : toDevice ? r.U16(6) : 0;
                QImage img = WmfDib(r, bmi, usage, pl.palette);
                // DIB sources count their rows from the bottom.
                if (!img.isNull() && srcW > 0 && srcH > 0)
                    img = SourcePart(img, SourceRect(srcX, img.height() - srcY - srcH, srcW, srcH));
                pl.Blit(dest, img, rop);
                break;
            }
            default:
                pl.result.unknown.insert(fn);
                break;
        }
        pl.NoteBad(r, fn);
        off += uint64_t(words) * 2;
    }
}

}  // namespace

bool CheckMetafile(const QByteArray& bytes, TMetafileHeaderInfo& info, QString& error) {
    const auto* d = reinterpret_cast<const uchar*>(bytes.constData());
    const int n = int(bytes.size());
    if (n >= 88 && qFromLittleEndian<uint32_t>(d) == 1 &&
        qFromLittleEndian<uint32_t>(d + 40) == 0x464D4520) {
        info.enhanced = true;
        // A frame whose sides do not fit in the range counts as none.
        const auto side = [&](int hi, int lo) {
            const int64_t v =
                int64_t(qFromLittleEndian<int32_t>(d + hi)) - qFromLittleEndian<int32_t>(d + lo);
            return v > INT32_MAX || v < INT32_MIN ? 0 : int(v);
        };
        info.widthHiMetric = side(32, 24);
        info.heightHiMetric = side(36, 28);
        const uint32_t declared = qFromLittleEndian<uint32_t>(d + 48);
        if (declared > uint32_t(n)) {
            error = QStringLiteral("Metafile declares %1 bytes but has %2").arg(declared).arg(n);
            return false;
        }
        return WalkEmf(bytes, error, [](uint32_t, const tRec&) { return true; });
    }
    int off = 0;
    info.enhanced = false;
    if (n >= 22 && qFromLittleEndian<uint32_t>(d) == 0x9AC6CDD7u) {
        info.placeable = true;
        const int inch = qFromLittleEndian<uint16_t>(d + 14);
        const int w =
            std::abs(qFromLittleEndian<int16_t>(d + 10) - qFromLittleEndian<int16_t>(d + 6));
        const int h =
            std::abs(qFromLittleEndian<int16_t>(d + 12) - qFromLittleEndian<int16_t>(d + 8));
        if (inch > 0) {
            info.widthHiMetric = int(int64_t(w) * 2540 / inch);
            info.heightHiMetric = int(int64_t(h) * 2540 / inch);
        }
        off = 22;
    }
    if (off + 18 > n) {
        error = QStringLiteral("No metafile header");
        return false;
    }
    const uint16_t type = qFromLittleEndian<uint16_t>(d + off),
                   words = qFromLittleEndian<uint16_t>(d + off + 2);
    if ((type != 1 && type != 2) || words != 9) {
        error = QStringLiteral("No metafile header");
        return false;
    }
    int64_t at = off + 18;
    while (at + 6 <= n) {
        const uint32_t w = qFromLittleEndian<uint32_t>(d + at);
        const uint16_t fn = qFromLittleEndian<uint16_t>(d + at + 4);
        if (w < 3 || at + int64_t(w) * 2 > n) {
            error = QStringLiteral("Metafile record %1 at byte %2 claims %3 words")
                        .arg(fn)
                        .arg(at)
                        .arg(w);
            return false;
        }
        if (fn == 0) break;
        at += int64_t(w) * 2;
    }
    return true;
}

TMetafilePlayResult PlayMetafile(ICanvas& canvas, const QRect& target, const QByteArray& bytes,
                                 double turnDegrees) {
    tRopCanvas page(canvas);
    tPlayer pl(page, target, turnDegrees);
    TMetafileHeaderInfo info;
    QString error;
    if (!CheckMetafile(bytes, info, error)) {
        pl.result.error = error;
        return pl.result;
    }
    if (info.enhanced)
        PlayEmf(pl, bytes);
    else
        PlayWmf(pl, bytes);
    canvas.ClearClip();
    return pl.result;
}
