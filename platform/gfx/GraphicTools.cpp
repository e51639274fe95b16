/*
 * Fills rectangles with two-colour gradients and measures colours and text. GradientFillRect picks
 * the way: on an ordinary canvas GradientFillDirect paints kinds 0 to 4 with Qt's linear gradients
 * and composes kinds 5 to 8 from triangles, which are rasterised into a transparent image and then
 * drawn. On a metafile canvas the same function fills a small bitmap that is stretched over the
 * target. DrawGradientLines works apart from these and steps its colour from line to line. Right
 * and bottom coordinates lie just outside the filled area.
 */
#include "platform/gfx/GraphicTools.h"

#include <QLinearGradient>
#include <algorithm>
#include <array>
#include <cmath>

void ColorToRGBParts(TColor color, uint8_t& red, uint8_t& green, uint8_t& blue) {
    const TColor c = ColorToRGB(color);
    red = uint8_t(GetRValue(c));
    green = uint8_t(GetGValue(c));
    blue = uint8_t(GetBValue(c));
}

uint8_t TGraphicTools::GetColorBrightness(TColor color) {
    uint8_t r, g, b;
    ColorToRGBParts(color, r, g, b);
    // The weights add up to 0.998, so white gives 254 and not 255.
    return uint8_t(std::nearbyint(0.3 * r + 0.584 * g + 0.114 * b));
}

int TGraphicTools::GetTextWidth(TCanvas& canvas, const QString& text) {
    QRect r(0, 0, 0, 0);
    // With DT_CALCRECT nothing is painted; DrawText writes the measured size back into the
    // rectangle.
    canvas.DrawText(text, r, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
    return r.width();
}

namespace {

// A colour between two at the fraction, in the 16-bit channels of the fill's vertices.
TColor Between(TColor c1, TColor c2, double fraction) {
    auto mix = [fraction](int a, int b) {
        // The channels are mixed with 8 fraction bits and then cut, not rounded: halfway from 0 to
        // 255 is 32640, which gives 127.
        const int v16 = int(a * 256 + (b * 256 - a * 256) * fraction);
        return std::clamp(v16 >> 8, 0, 255);
    };
    const TColor a = ColorToRGB(c1), b = ColorToRGB(c2);
    return RGB(mix(GetRValue(a), GetRValue(b)), mix(GetGValue(a), GetGValue(b)),
               mix(GetBValue(a), GetBValue(b)));
}

void FillLinear(TCanvas& canvas, const QRect& r, TColor from, TColor to, bool horizontal) {
    if (r.width() <= 0 || r.height() <= 0) return;
    QPainter& p = canvas.Painter();
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    // The axis ends at the edge just past the last pixel, and colours are taken at pixel centres.
    // A strip 4 pixels wide therefore gets the fractions 1/8, 3/8, 5/8 and 7/8, and neither end
    // colour appears pure.
    QLinearGradient g(
        horizontal ? QPointF(r.left(), 0) : QPointF(0, r.top()),
        horizontal ? QPointF(r.left() + r.width(), 0) : QPointF(0, r.top() + r.height()));
    g.setColorAt(0, ColorToQColor(from));
    g.setColorAt(1, ColorToQColor(to));
    p.fillRect(r, QBrush(g));
}

// Rectangle from two corner points; the far edge is outside as with GDI.
QRect Span(int left, int top, int right, int bottom) {
    return QRect(left, top, right - left, bottom - top);
}

void FillTriangles(TCanvas& canvas, const QRect& rect,
                   const std::vector<std::array<TGradientVertex, 3>>& triangles) {
    QImage image(rect.width(), rect.height(), QImage::Format_ARGB32);
    // Pixels that no triangle covers stay transparent and leave the canvas as it was.
    image.fill(Qt::transparent);
    // Each triangle is taken as a copy, since its corners are moved from canvas to image
    // coordinates.
    for (auto t : triangles) {
        for (auto& v : t) {
            v.x -= rect.left();
            v.y -= rect.top();
        }
        FillGradientTriangle(image, t[0], t[1], t[2]);
    }
    canvas.DrawImage(rect, image);
}

void GradientFillDirect(TCanvas& canvas, const QRect& rc, TColor c1, int kind, TColor c2) {
    const int left = rc.left(), top = rc.top();
    // QRect's own right() and bottom() name the last pixel inside, so the outer edges are computed
    // from the sizes.
    const int right = rc.left() + rc.width(), bottom = rc.top() + rc.height();
    const int w = right - left, h = bottom - top;
    switch (kind) {
        case 0:
        case 2:
            FillLinear(canvas, Span(left, top, right, bottom), c1, c2, true);
            return;
        case 1:
            FillLinear(canvas, Span(left, top, right, bottom), c1, c2, false);
            return;
        case 3: {
            const int mid = bottom / 2;
            FillLinear(canvas, Span(left, top, right, mid), c1, c2, false);
            FillLinear(canvas, Span(left, mid, right, bottom), c2, c1, false);
            return;
        }
        case 4: {
            const int mid = right / 2;
            FillLinear(canvas, Span(left, top, mid, bottom), c1, c2, true);
            FillLinear(canvas, Span(mid, top, right, bottom), c2, c1, true);
            return;
        }
        default:
            break;
    }
    // From here both sides are at least 1, so the diagonal used as a divisor below cannot round to
    // 0.
    if (w <= 0 || h <= 0) return;
    const TGradientVertex tl{left, top}, tr{right, top}, bl{left, bottom}, br{right, bottom};
    auto at = [](TGradientVertex v, TColor c) {
        v.color = c;
        return v;
    };
    std::vector<std::array<TGradientVertex, 3>> tris;
    if (kind == 5 || kind == 7) {
        const double diag = std::nearbyint(std::sqrt(double(w) * w + double(h) * h));
        // The two side corners get their colour by their distance from the starting corner. With
        // 30 x 40 the diagonal is 50, so they lie at 0.6 and 0.8 of the way.
        const TColor cw = Between(c1, c2, w / diag), ch = Between(c1, c2, h / diag);
        if (kind == 5) {
            tris.push_back({at(tl, c1), at(tr, cw), at(br, c2)});
            tris.push_back({at(tl, c1), at(bl, ch), at(br, c2)});
        } else {
            tris.push_back({at(tr, c1), at(tl, cw), at(bl, c2)});
            tris.push_back({at(tr, c1), at(br, ch), at(bl, c2)});
        }
    } else if (kind == 6 || kind == 8) {
        // Kind 6 splits along top-right to bottom-left, kind 8 along top-left to bottom-right.
        const int longer = std::max(w, h), shorter = std::min(w, h);
        const int d = (longer - shorter) / 2;
        // The colour of a cut-off corner goes by the shorter side: 100 x 60 gives d = 20 and a
        // fraction of 60 / 80 = 0.75.
        const TColor cut = longer - d > 0 ? Between(c1, c2, double(shorter) / (longer - d)) : c2;
        TGradientVertex a = kind == 6 ? tr : tl, b = kind == 6 ? bl : br;  // diagonal ends
        const TGradientVertex oa = a, ob = b;
        // The ends move inwards along the longer side, towards each other.
        if (w > h) {
            // In a 100 x 60 rectangle at the origin, kind 6 moves its ends from (100, 0) to (80,
            // 0) and from (0, 60) to (20, 60). The line of the second colour then runs at 45
            // degrees.
            a.x += (a.x == left ? d : -d);
            b.x += (b.x == left ? d : -d);
        } else if (h > w) {
            a.y += (a.y == top ? d : -d);
            b.y += (b.y == top ? d : -d);
        }
        const TGradientVertex p = kind == 6 ? tl : tr, q = kind == 6 ? br : bl;  // colour 1
        tris.push_back({at(p, c1), at(a, c2), at(b, c2)});
        tris.push_back({at(q, c1), at(a, c2), at(b, c2)});
        // When the sides differ by less than 2, d is 0, the ends stay in their corners and the
        // first two triangles already cover the rectangle.
        if (d > 0) {
            // The corners cut off: the moved end, its old corner and the corner beside that
            // one along the shorter side.
            auto beside = [&](const TGradientVertex& corner) {
                TGradientVertex n = corner;
                if (w > h)
                    n.y = corner.y == top ? bottom : top;
                else
                    n.x = corner.x == left ? right : left;
                return n;
            };
            tris.push_back({at(a, c2), at(oa, cut), at(beside(oa), c1)});
            tris.push_back({at(b, c2), at(ob, cut), at(beside(ob), c1)});
        }
    } else {
        return;
    }
    FillTriangles(canvas, rc, tris);
}

}  // namespace

// Weights each corner by the area of the partial triangle opposite it; the three weights add up to
// 1. The image must have 32-bit pixels, as its rows are written as QRgb, and each covered pixel
// becomes opaque. Where triangles share an edge, the later one wins.
void FillGradientTriangle(QImage& image, const TGradientVertex& a, const TGradientVertex& b,
                          const TGradientVertex& c) {
    // The doubled area keeps its sign, which cancels in the weights, so the corners may run either
    // way round. It is 0 for corners on one line, which would divide by zero below.
    const double area = double(b.x - a.x) * (c.y - a.y) - double(c.x - a.x) * (b.y - a.y);
    if (area == 0) return;
    const int minX = std::max(0, std::min({a.x, b.x, c.x}));
    const int maxX = std::min(image.width(), std::max({a.x, b.x, c.x}));
    const int minY = std::max(0, std::min({a.y, b.y, c.y}));
    const int maxY = std::min(image.height(), std::max({a.y, b.y, c.y}));
    const TColor ca = ColorToRGB(a.color), cb = ColorToRGB(b.color), cc = ColorToRGB(c.color);
    for (int y = minY; y < maxY; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = minX; x < maxX; ++x) {
            // Pixel centres inside the triangle (edges included) take its colour.
            const double px = x + 0.5, py = y + 0.5;
            const double wa = ((b.x - px) * (c.y - py) - (c.x - px) * (b.y - py)) / area;
            const double wb = ((c.x - px) * (a.y - py) - (a.x - px) * (c.y - py)) / area;
            const double wc = 1.0 - wa - wb;
            // The small tolerance keeps centres that lie on an edge from being lost to rounding,
            // which would leave gaps along a shared diagonal.
            if (wa < -1e-9 || wb < -1e-9 || wc < -1e-9) continue;
            auto ch = [&](int va, int vb, int vc) {
                return std::clamp(int(va * wa + vb * wb + vc * wc), 0, 255);
            };
            line[x] = qRgb(ch(GetRValue(ca), GetRValue(cb), GetRValue(cc)),
                           ch(GetGValue(ca), GetGValue(cb), GetGValue(cc)),
                           ch(GetBValue(ca), GetBValue(cb), GetBValue(cc)));
        }
    }
}

void GradientFillRect(TCanvas& canvas, const QRect& rect, TColor color1, bool draw, int kind,
                      TColor color2) {
    if (!draw || kind < 0 || kind > 8) return;
    if (!canvas.IsMetafile()) {
        GradientFillDirect(canvas, rect, color1, kind, color2);
        return;
    }
    // A 120 x 60 target is filled as 10 x 5 and stretched; with a side under 13 the bitmap keeps
    // the full size.
    const int factor = (rect.width() < 13 || rect.height() < 13) ? 1 : 12;
    const int bw = std::max(1, rect.width() / factor), bh = std::max(1, rect.height() / factor);
    TBitmap bitmap(bw, bh);
    bitmap.Canvas().Brush.Color = clBlue;
    bitmap.Canvas().FillRect(QRect(0, 0, bw, bh));
    // Kinds 3 and 4 halve at the bottom (right) coordinate: keep the rectangle's origin.
    GradientFillDirect(bitmap.Canvas(), QRect(0, 0, bw, bh), color1, kind, color2);
    canvas.DrawImage(
        rect, bitmap.Image().scaled(rect.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}

void DrawGradientLines(TCanvas& canvas, const QRect& rect, TColor color1, double fraction,
                       bool vertical, TColor color2) {
    const int count = vertical ? rect.width() : rect.height();
    if (count <= 0) return;
    const int s = int(std::nearbyint((count - 1) * fraction));
    const TColor a = ColorToRGB(color1), b = ColorToRGB(color2);
    double part[3] = {double(GetRValue(a)), double(GetGValue(a)), double(GetBValue(a))};
    const int target[3] = {GetRValue(b), GetGValue(b), GetBValue(b)};
    double step[3];
    // No steps at all: every line keeps the first colour.
    for (int i = 0; i < 3; ++i) step[i] = s > 0 ? (target[i] - part[i]) / s : 0.0;
    QPainter& p = canvas.Painter();
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    for (int n = 0; n < count; ++n) {
        for (int i = 0; i < 3; ++i) part[i] = std::clamp(part[i] + step[i], 0.0, 255.0);
        const QColor c{int(part[0]), int(part[1]), int(part[2])};
        if (vertical)
            p.fillRect(QRect(rect.left() + n, rect.top(), 1, rect.height()), c);
        else
            p.fillRect(QRect(rect.left(), rect.top() + n, rect.width(), 1), c);
    }
}
