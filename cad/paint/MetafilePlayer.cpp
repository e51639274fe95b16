#include "cad/paint/MetafilePlayer.h"

#include <QBuffer>
#include <QImageReader>
#include <QLinearGradient>
#include <QPainter>
#include <QTransform>
#include <QtEndian>
#include <cmath>
#include <optional>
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
};

TColor ColorRef(uint32_t v) { return TColor(v & 0xFFFFFF); }

QRect SafeRect(const QRectF& r) { return SafeDeviceRect(r); }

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

struct tLogPen {
    int style = 0;  // PS_SOLID
    double width = 0;
    TColor color = clBlack;
};
struct tLogBrush {
    int style = 0;  // BS_SOLID
    TColor color = clWhite;
    int hatch = 0;
};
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
    enum Kind { None, Pen, Brush, Font, Other } kind = None;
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
    QPointF pos{0, 0};
    std::optional<QPainterPath> clip;  // target pixels
};

class tPlayer {
public:
    tPlayer(ICanvas& c, const QRect& target, double turn) : c(c), target(target) {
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

    ICanvas& c;
    QRect target;
    QTransform fit;
    tState s;
    std::vector<tState> saved;
    std::vector<tObject> objects;
    QPainterPath path;
    bool inPath = false;
    TMetafilePlayResult result;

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

    void ApplyPen() {
        const QTransform t = Full();
        const int style = s.pen.style & 0xF;
        c.Pen.Color = s.pen.color;
        c.Pen.Style = style == 5   ? psClear
                      : style == 1 ? psDash
                      : style == 2 ? psDot
                      : style == 3 ? psDashDot
                      : style == 4 ? psDashDotDot
                                   : psSolid;
        c.Pen.Width = std::max(0, int(std::lround(s.pen.width * Scale(t))));
    }
    void ApplyBrush() {
        c.Brush.Color = s.brush.color;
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

    std::vector<QPoint> Map(const std::vector<QPointF>& pts) {
        const QTransform t = Full();
        std::vector<QPoint> out;
        out.reserve(pts.size());
        for (const QPointF& p : pts) out.push_back(Dev(p, t));
        return out;
    }

    // fromCurrent: the points continue the current figure of a path (the *To records).
    void PolylineL(const std::vector<QPointF>& pts, bool fromCurrent = false) {
        if (pts.size() < 2) return;
        if (inPath) {
            const QTransform t = Full();
            if (!fromCurrent || path.elementCount() == 0) path.moveTo(t.map(pts[0]));
            for (size_t i = 1; i < pts.size(); ++i) path.lineTo(t.map(pts[i]));
            return;
        }
        ApplyPen();
        if (c.Pen.Style != psClear) c.Polyline(Map(pts));
    }
    void PolygonsL(const std::vector<std::vector<QPointF>>& rings) {
        if (inPath) {
            const QTransform t = Full();
            for (const auto& r : rings) {
                if (r.empty()) continue;
                path.moveTo(t.map(r[0]));
                for (size_t i = 1; i < r.size(); ++i) path.lineTo(t.map(r[i]));
                path.closeSubpath();
            }
            return;
        }
        ApplyPen();
        ApplyBrush();
        if (rings.size() == 1) {
            c.Polygon(Map(rings[0]));
        } else {
            std::vector<std::vector<QPoint>> dev;
            for (const auto& r : rings) dev.push_back(Map(r));
            c.PolyPolygon(dev, s.winding);
        }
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
    // 0 arc, 1 chord, 2 pie.
    void ArcL(const QRectF& box, const QPointF& start, const QPointF& end, int kind) {
        const double a0 = AngleOf(box, start);
        double a1 = AngleOf(box, end);
        // Arcs run counter-clockwise, as GDI's default arc direction.
        while (a1 <= a0) a1 += 2 * M_PI;
        std::vector<QPointF> pts = ArcPoints(box, a0, a1 - a0);
        if (kind == 0) {
            PolylineL(pts);
            return;
        }
        if (kind == 2) pts.push_back(box.center());
        PolygonsL({pts});
    }
    void RectL(const QRectF& r) {
        PolygonsL({{r.topLeft(), r.topRight(), r.bottomRight(), r.bottomLeft()}});
    }
    void EllipseL(const QRectF& r) {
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
                    s.brush = {0, clWhite, 0};
                    break;
                case 1:
                    s.brush = {0, RGB(192, 192, 192), 0};
                    break;
                case 2:
                    s.brush = {0, RGB(128, 128, 128), 0};
                    break;
                case 3:
                    s.brush = {0, RGB(64, 64, 64), 0};
                    break;
                case 4:
                    s.brush = {0, clBlack, 0};
                    break;
                case 5:
                    s.brush = {1, clWhite, 0};
                    break;
                case 6:
                    s.pen = {0, 0, clWhite};
                    break;
                case 7:
                    s.pen = {0, 0, clBlack};
                    break;
                case 8:
                    s.pen = {5, 0, clBlack};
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
    void ApplyClip() {
        if (s.clip)
            c.SetClipPath(*s.clip);
        else
            c.ClearClip();
    }
    void IntersectClip(const QRectF& logical) {
        QPainterPath r;
        r.addPolygon(Full().map(QPolygonF(logical)));
        r.closeSubpath();
        s.clip = Bounded(s.clip ? s.clip->intersected(r) : r);
        ApplyClip();
    }
    void SaveDC() {
        if (saved.size() < 1000) saved.push_back(s);
    }
    void RestoreDC(int n) {
        // Negative: relative to the top; positive: the n-th saved state.
        int keep = n < 0 ? int(saved.size()) + n : n - 1;
        if (keep < 0 || keep >= int(saved.size())) return;
        const bool clipChanged = s.clip.has_value() != saved[size_t(keep)].clip.has_value() ||
                                 (s.clip && *s.clip != *saved[size_t(keep)].clip);
        s = saved[size_t(keep)];
        saved.resize(size_t(keep));
        if (clipChanged) ApplyClip();
    }

    void Text(const QPointF& ref, const QString& text, const std::vector<double>* dx) {
        if (text.isEmpty()) return;
        const QTransform t = Full();
        TCanvasFont f;
        f.Face = s.font.face;
        const double sc = std::abs(t.m22()) > 0 ? std::sqrt(std::abs(t.determinant())) : 1;
        f.Height = int(std::lround(s.font.height * sc));
        if (s.font.height < 0) f.Height = -std::abs(f.Height);
        f.Width = int(std::lround(std::abs(s.font.width * sc)));
        // The page's own turn adds to the font's escapement.
        const double turn = std::atan2(t.m12(), t.m11()) * 180 / M_PI;
        const bool flipped = t.determinant() < 0;
        f.Escapement = int(std::lround(s.font.escapement + (flipped ? turn : -turn) * 10));
        f.Weight = s.font.weight;
        f.Italic = s.font.italic;
        f.Underline = s.font.underline;
        c.SetFont(f);
        c.TextColor = s.textColor;
        QPoint at = Dev(ref, t);
        const QSize ext = c.TextExtent(text);
        const int h = s.textAlign & 6;
        int x = at.x(), y = at.y();
        if (f.Escapement == 0) {
            if (h == 6) x -= ext.width() / 2;
            if (h == 2) x -= ext.width();
            if ((s.textAlign & 24) == 0) y += c.FontAscent();                 // TA_TOP
            if ((s.textAlign & 24) == 8) y -= ext.height() - c.FontAscent();  // TA_BOTTOM
            if (s.opaque)
                c.Brush.Color = s.bkColor, c.Brush.Style = bsSolid,
                c.FillRect(QRect(x, y - c.FontAscent(), ext.width(), ext.height()));
        }
        if (dx && !dx->empty() && f.Escapement == 0) {
            double px = 0;
            for (qsizetype i = 0; i < text.size(); ++i) {
                c.TextOut(x + int(std::lround(px)), y, QString(text[i]));
                if (size_t(i) < dx->size()) px += (*dx)[size_t(i)] * std::abs(t.m11());
            }
        } else {
            c.TextOut(x, y, text);
        }
    }

    void Blit(const QRectF& dest, const QImage& img, uint32_t rop) {
        const QTransform t = Full();
        const QRect d = SafeRect(t.mapRect(dest));
        if (d.isEmpty()) return;
        switch (rop) {
            case 0x00550009:
                c.InvertRect(d);
                return;  // DSTINVERT
            case 0x00000042:
                c.Brush.Color = clBlack, c.Brush.Style = bsSolid, c.FillRect(d);
                return;
            case 0x00FF0062:
                c.Brush.Color = clWhite, c.Brush.Style = bsSolid, c.FillRect(d);
                return;
            case 0x00F00021:  // PATCOPY
                ApplyBrush();
                c.FillRect(d);
                return;
            default:
                break;
        }
        if (img.isNull()) return;
        QImage shown = img;
        if (t.m11() < 0) shown = shown.mirrored(true, false);
        if (t.m22() < 0) shown = shown.mirrored(false, true);
        c.DrawImage(d, shown);
    }
};

// A BITMAPINFO and its bits as a picture: the bytes of a BMP file through Qt's reader, after the
// size check.
QImage DecodeDib(const tRec& r, uint32_t offBmi, uint32_t cbBmi, uint32_t offBits,
                 uint32_t cbBits) {
    if (cbBmi < 40 || !r.Has(offBmi, cbBmi) || !r.Has(offBits, cbBits)) return QImage();
    const int32_t w = qFromLittleEndian<int32_t>(r.p + offBmi + 4);
    const int32_t h = qFromLittleEndian<int32_t>(r.p + offBmi + 8);
    if (w <= 0 || w > kMaxPictureSide || h == 0 || std::abs(h) > kMaxPictureSide) return QImage();
    QByteArray file("BM");
    const uint32_t total = 14 + cbBmi + cbBits;
    file.append(reinterpret_cast<const char*>(&total), 4);
    file.append(4, '\0');
    const uint32_t bitsAt = 14 + cbBmi;
    file.append(reinterpret_cast<const char*>(&bitsAt), 4);
    file.append(reinterpret_cast<const char*>(r.p + offBmi), int(cbBmi));
    file.append(reinterpret_cast<const char*>(r.p + offBits), int(cbBits));
    QBuffer buffer(&file);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "BMP");
    QImage img;
    if (!reader.read(&img)) return QImage();
    return img;
}

// ---- EMF ----------------------------------------------------------------------------------------

QRectF RectL(const tRec& r, uint32_t off) {
    return QRectF(QPointF(r.I32(off), r.I32(off + 4)), QPointF(r.I32(off + 8), r.I32(off + 12)));
}

QTransform XForm(const tRec& r, uint32_t off) {
    return QTransform(r.F32(off), r.F32(off + 4), r.F32(off + 8), r.F32(off + 12), r.F32(off + 16),
                      r.F32(off + 20));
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
        tRec r{data + off, size};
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
            case 14:
                break;  // EOF
            case 17:
                s.mapMode = std::clamp(int(r.U32(8)), 1, 8);
                break;
            case 18:
                s.opaque = r.U32(8) == 2;
                break;
            case 19:
                s.winding = r.U32(8) == 2;
                break;
            case 20:
            case 21:
            case 16:
            case 73:
            case 75:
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
            case 27:
                s.pos = QPointF(r.I32(8), r.I32(12));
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
                o.pen = {int(r.U32(12)), double(r.I32(16)), ColorRef(r.U32(24))};
                pl.PutObject(r.U32(8), o);
                break;
            }
            case 95: {  // EXTCREATEPEN
                tObject o;
                o.kind = tObject::Pen;
                o.pen = {int(r.U32(28)), double(r.U32(32)), ColorRef(r.U32(40))};
                pl.PutObject(r.U32(8), o);
                break;
            }
            case 39: {  // CREATEBRUSHINDIRECT
                tObject o;
                o.kind = tObject::Brush;
                o.brush = {int(r.U32(12)), ColorRef(r.U32(16)), int(r.U32(20))};
                pl.PutObject(r.U32(8), o);
                break;
            }
            case 93:
            case 94: {  // CREATE(DIB)PATTERNBRUSH: a grey stands in for the pattern
                tObject o;
                o.kind = tObject::Brush;
                o.brush = {0, RGB(128, 128, 128), 0};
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
                if (!face.isEmpty()) o.font.face = face;
                pl.PutObject(r.U32(8), o);
                break;
            }
            case 40: {
                const uint32_t i = r.U32(8);
                if (i < pl.objects.size()) pl.objects[i] = tObject();
                break;
            }
            case 42:
                pl.EllipseL(RectL(r, 8));
                break;
            case 43:
                pl.RectL(RectL(r, 8));
                break;
            case 44:
                pl.RectL(RectL(r, 8));
                break;  // ROUNDRECT, corners left square
            case 45:
            case 46:
            case 47:
            case 55: {  // ARC, CHORD, PIE, ARCTO
                const QRectF box = RectL(r, 8);
                const QPointF a(r.I32(24), r.I32(28)), b(r.I32(32), r.I32(36));
                pl.ArcL(box, a, b, type == 46 ? 1 : type == 47 ? 2 : 0);
                break;
            }
            case 54: {  // LINETO
                const QPointF to(r.I32(8), r.I32(12));
                pl.PolylineL({s.pos, to}, true);
                s.pos = to;
                break;
            }
            case 59:
                pl.path = QPainterPath();
                pl.inPath = true;
                break;
            case 60:
                pl.inPath = false;
                break;
            case 61:
                pl.path.closeSubpath();
                break;
            case 62:
            case 63:
            case 64: {  // FILLPATH, STROKEANDFILLPATH, STROKEPATH
                pl.inPath = false;
                const QList<QPolygonF> polys = pl.path.toSubpathPolygons();
                std::vector<std::vector<QPoint>> rings;
                for (const QPolygonF& poly : polys) {
                    std::vector<QPoint> ring;
                    for (const QPointF& p : poly) ring.push_back(SafeDevicePoint(p));
                    rings.push_back(std::move(ring));
                }
                if (type == 64) {
                    pl.ApplyPen();
                    for (const auto& ring : rings) pl.c.Polyline(ring);
                } else {
                    const TPenStyle keep = pl.s.pen.style == 5 ? psClear : psSolid;
                    pl.ApplyPen();
                    if (type == 62) pl.c.Pen.Style = psClear;
                    (void)keep;
                    pl.ApplyBrush();
                    pl.c.PolyPolygon(rings, s.winding);
                }
                pl.path = QPainterPath();
                break;
            }
            case 65:
                pl.path = QPainterPath();
                pl.inPath = false;
                break;  // ABORTPATH
            case 67: {  // SELECTCLIPPATH
                QPainterPath p = pl.path;
                p.setFillRule(s.winding ? Qt::WindingFill : Qt::OddEvenFill);
                const uint32_t mode = r.U32(8);
                if (mode == 1 && s.clip)
                    s.clip = s.clip->intersected(p);
                else if (mode == 2 && s.clip)
                    s.clip = s.clip->united(p);
                else
                    s.clip = p;
                s.clip = pl.Bounded(*s.clip);
                pl.ApplyClip();
                pl.path = QPainterPath();
                break;
            }
            case 70:
                break;  // GDICOMMENT (EMF+ included: the EMF fallback follows)
            case 76:
            case 77: {  // BITBLT, STRETCHBLT
                const QRectF dest(r.I32(24), r.I32(28), r.I32(32), r.I32(36));
                const uint32_t rop = r.U32(40);
                const uint32_t offBmi = r.U32(84), cbBmi = r.U32(88), offBits = r.U32(92),
                               cbBits = r.U32(96);
                QImage img;
                if (cbBmi > 0) img = DecodeDib(r, offBmi, cbBmi, offBits, cbBits);
                if (cbBmi == 0 && rop == 0x00CC0020) break;
                pl.Blit(dest, img, cbBmi == 0 && rop == 0x00F00021 ? rop : cbBmi == 0 ? rop : rop);
                break;
            }
            case 81: {  // STRETCHDIBITS
                const QRectF dest(r.I32(24), r.I32(28), r.I32(72), r.I32(76));
                const uint32_t offBmi = r.U32(48), cbBmi = r.U32(52), offBits = r.U32(56),
                               cbBits = r.U32(60);
                const QImage img = DecodeDib(r, offBmi, cbBmi, offBits, cbBits);
                const int32_t sx = r.I32(32), sy = r.I32(36), cx = r.I32(40), cy = r.I32(44);
                QImage part = img;
                if (!img.isNull() && cx > 0 && cy > 0 &&
                    (sx != 0 || sy != 0 || cx != img.width() || cy != img.height()))
                    // Only the part of the source that the picture has.
                    part = img.copy(
                        SafeRect(QRectF(double(sx), double(img.height()) - sy - cy, cx, cy))
                            .intersected(img.rect()));
                pl.Blit(dest, part, r.U32(68));
                break;
            }
            case 84: {  // EXTTEXTOUTW
                const QPointF ref(r.I32(36), r.I32(40));
                const uint32_t chars = r.U32(44), offString = r.U32(48), offDx = r.U32(64);
                const QString text = Utf16(r, offString, std::min<uint32_t>(chars, 65536));
                std::vector<double> dx;
                if (offDx && r.Has(offDx, uint64_t(chars) * 4))
                    for (uint32_t i = 0; i < chars; ++i) dx.push_back(r.I32(offDx + 4 * i));
                pl.Text((s.textAlign & 1) ? s.pos : ref, text, &dx);
                break;
            }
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
        return true;
    });
    pl.result.error = error;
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
        tRec r{data + off, words * 2};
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
            case 0x0103:
            case 0x0104:
            case 0x0105:
            case 0x0107:
            case 0x0108:
            case 0x020A:
            case 0x020D:
            case 0x020E:
            case 0x020F:
            case 0x0211:
            case 0x0231:
            case 0x0234:
            case 0x0035:
            case 0x0037:
            case 0x0410:
            case 0x0412:
            case 0x0626:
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
            case 0x0213: {
                const QPointF to(P(1), P(0));
                pl.PolylineL({s.pos, to});
                s.pos = to;
                break;
            }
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
                pl.RectL(QRectF(QPointF(P(3), P(2)), QPointF(P(1), P(0))));
                break;
            case 0x061C:
                pl.RectL(QRectF(QPointF(P(5), P(4)), QPointF(P(3), P(2))));
                break;
            case 0x0418:
                pl.EllipseL(QRectF(QPointF(P(3), P(2)), QPointF(P(1), P(0))));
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
                o.pen = {r.U16(6), double(r.I16(8)), ColorRef(r.U32(12))};
                pl.AddObject(o);
                break;
            }
            case 0x02FC: {  // CREATEBRUSHINDIRECT
                tObject o;
                o.kind = tObject::Brush;
                o.brush = {r.U16(6), ColorRef(r.U32(8)), r.U16(12)};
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
                if (!face.isEmpty()) o.font.face = QString::fromLatin1(face);
                pl.AddObject(o);
                break;
            }
            case 0x00F7:
            case 0x06FF:
            case 0x0142:
            case 0x01F9: {  // palette, region, patterns
                tObject o;
                o.kind = fn == 0x0142 || fn == 0x01F9 ? tObject::Brush : tObject::Other;
                o.brush = {0, RGB(128, 128, 128), 0};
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
                const QString text =
                    QString::fromLatin1(reinterpret_cast<const char*>(r.p + 8), cnt);
                const QPointF at(r.I16(8 + padded + 2), r.I16(8 + padded));
                pl.Text(at, text, nullptr);
                break;
            }
            case 0x0A32: {  // EXTTEXTOUT: y, x, count, options, [rect], string
                const QPointF at(r.I16(8), r.I16(6));
                const uint16_t cnt = r.U16(10), opts = r.U16(12);
                const uint32_t str = 14 + ((opts & 6) ? 8 : 0);
                if (!r.Has(str, cnt)) break;
                pl.Text(at, QString::fromLatin1(reinterpret_cast<const char*>(r.p + str), cnt),
                        nullptr);
                break;
            }
            case 0x0F43: {  // STRETCHDIB: rop, usage, srcH, srcW, srcY, srcX, destH, destW, destY,
                            // destX, DIB
                const uint32_t rop = r.U32(6);
                const QRectF dest(P(10), P(9), P(8), P(7));
                const uint32_t bmi = 6 + 22;
                if (!r.Has(bmi, 40)) break;
                const uint32_t hdr = r.U32(bmi);
                const uint16_t bits = r.U16(bmi + 14);
                const uint32_t colours = r.U32(bmi + 32);
                const uint32_t palette = (colours     ? colours
                                          : bits <= 8 ? (1u << bits)
                                                      : 0) *
                                             4 +
                                         (r.U32(bmi + 16) == 3 ? 12 : 0);
                const uint32_t cbBmi = hdr + palette;
                if (bmi + cbBmi > r.size) break;
                pl.Blit(dest, DecodeDib(r, bmi, cbBmi, bmi + cbBmi, r.size - bmi - cbBmi), rop);
                break;
            }
            case 0x0B41: {  // DIBSTRETCHBLT: rop, srcH, srcW, srcY, srcX, destH, destW, destY,
                            // destX, DIB
                const uint32_t rop = r.U32(6);
                const bool withBitmap = words * 2 > 6 + 4 + 2 * 9 + 2;
                const int shift = withBitmap ? 0 : 1;
                const QRectF dest(P(9 + shift), P(8 + shift), P(7 + shift), P(6 + shift));
                if (!withBitmap) {
                    pl.Blit(dest, QImage(), rop);
                    break;
                }
                const uint32_t bmi = 6 + 20;
                if (!r.Has(bmi, 40)) break;
                const uint32_t hdr = r.U32(bmi);
                const uint16_t bits = r.U16(bmi + 14);
                const uint32_t colours = r.U32(bmi + 32);
                const uint32_t cbBmi = hdr + (colours ? colours : bits <= 8 ? (1u << bits) : 0) * 4;
                if (bmi + cbBmi > r.size) break;
                pl.Blit(dest, DecodeDib(r, bmi, cbBmi, bmi + cbBmi, r.size - bmi - cbBmi), rop);
                break;
            }
            default:
                pl.result.unknown.insert(fn);
                break;
        }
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
        info.widthHiMetric =
            qFromLittleEndian<int32_t>(d + 32) - qFromLittleEndian<int32_t>(d + 24);
        info.heightHiMetric =
            qFromLittleEndian<int32_t>(d + 36) - qFromLittleEndian<int32_t>(d + 28);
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
    tPlayer pl(canvas, target, turnDegrees);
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
