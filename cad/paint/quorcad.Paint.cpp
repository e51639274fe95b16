// Painting of TQuorIMG: the passes of Draw, the entity painter and its dashed primitives, and
// the painters of polygons, areas and TrueType texts.
#include "cad/paint/quorcad.h"

#include <QBuffer>
#include <QTransform>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "cad/model/CAD.Foil.h"
#include "cad/model/CAD.Labels.h"
#include "cad/model/CAD.TextFrames.h"
#include "cad/model/CadHandleTable.h"
#include "cad/model/VecText.h"
#include "cad/model/VecTextWidth.h"
#include "cad/model/barcode.h"
#include "cad/model/cadtext.h"
#include "cad/paint/Metafile.h"
#include "cad/paint/MetafileCanvas.h"
#include "cad/paint/PictureBlobs.h"
#include "foundation/Basics.h"
#include "foundation/DoubleTools.h"
#include "foundation/SBasics.h"
#include "foundation/text/dirFkt.h"
#include "platform/rtl/SysUtils.h"

namespace {

constexpr double kRadToDeg = 57.29577951308232;
constexpr double kTwoPi = 2 * M_PI;

// Dash patterns by line pattern: positive lengths are drawn, negative ones are gaps.
struct tDashPattern {
    int n;
    int len[6];
};
// The index is the pattern number of the entity. Entry 3 has no lengths and stands for a solid
// line; the drawing loops test n for 0 before they take a length from the table.
constexpr tDashPattern kDashPatterns[10] = {{4, {1, -4, 8, -4}},
                                            {2, {3, -3}},
                                            {2, {12, -12}},
                                            {0, {}},
                                            {6, {1, -4, 1, -4, 12, -4}},
                                            {2, {16, -4}},
                                            {2, {1, -4}},
                                            {6, {1, -4, 1, -4, 1, -8}},
                                            {2, {1, -12}},
                                            {2, {1, -6}}};

// Pieces of one dashed line or arc beyond this many are not stepped.
constexpr int kMaxPieces = 200000;
// Lines reaching further than this outside the device are cut to it before dashing.
constexpr int kDeviceMargin = 4096;

// Moves each channel towards white; f is the percentage of colour that stays. A channel of 55 at
// 50 percent becomes 255 - 200 * 0.5 = 155, and 0 percent gives white.
TColor Lighten(TColor c, double f) {
    const auto ch = [f](int v) { return int(std::trunc(255 - (255 - v) * 0.01 * f)); };
    return RGB(ch(GetRValue(c)), ch(GetGValue(c)), ch(GetBValue(c)));
}

bool IsSystemColour(TColor c) { return (c & 0xFF000000u) == 0xFF000000u; }

// GDI's right edge lies one past the last pixel, whereas QRect::right() is the last pixel itself.
// For QRect(0, 0, 100, 50) this gives 100 where right() gives 99.
int GdiRight(const QRect& r) { return r.left() + r.width(); }
int GdiBottom(const QRect& r) { return r.top() + r.height(); }

// A device coordinate; beyond the 32-bit range a range error.
int CheckedRound(double v) {
    const double r = std::nearbyint(v);
    // The test is written as a negation so that NaN, for which both comparisons are false, raises
    // the error too.
    if (!(r >= -2147483648.0 && r <= 2147483647.0))
        throw ERangeError(QStringLiteral("Bereichsüberschreitung"));
    return int(r);
}

// A device coordinate of an entity's first point: beyond the 32-bit range it becomes 0.
int FirstPointRound(double v) {
    const double r = std::nearbyint(v);
    // NaN also ends up as 0 here, because neither comparison holds for it.
    if (!(r >= -2147483648.0 && r <= 2147483647.0)) return 0;
    return int(r);
}

// The part [ta, tb] of the segment inside the box (Liang-Barsky); false when none.
bool ClipParams(double x0, double y0, double x1, double y1, const QRect& box, double& ta,
                double& tb) {
    ta = 0;
    tb = 1;
    const double dx = x1 - x0, dy = y1 - y0;
    // One entry for each box edge: left, right, top, bottom. A negative p means the segment enters
    // across that edge and raises ta; a positive one means it leaves and lowers tb. From x = -10
    // to 10 with the left edge at 0, p is -20 and q is -10, so ta becomes 0.5.
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {x0 - box.left(), box.right() - x0, y0 - box.top(), box.bottom() - y0};
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0) {
            // The segment runs parallel to this edge. Outside it no part can be visible; inside it
            // the edge sets no limit, and the division below would be by zero.
            if (q[i] < 0) return false;
            continue;
        }
        const double t = q[i] / p[i];
        if (p[i] < 0)
            ta = std::max(ta, t);
        else
            tb = std::min(tb, t);
    }
    return ta <= tb;
}

}  // namespace

// One Draw (or blink tick) of a graphic: the device mapping and the entity painters.
class TQuorIMGPainter {
public:
    // EnsureImage has to come first, since the limits and the entity array are taken from FImage.
    // The limits are copies for the life of the painter, but ca points into the image, so the
    // image must not be replaced while a painter exists.
    TQuorIMGPainter(TQuorIMG& g, ICanvas& canvas) : g(g), c(canvas) {
        g.EnsureImage();
        mn = g.FImage->min();
        mx = g.FImage->max();
        ca = &g.FImage->CadArray();
    }

    void Draw(const QRect& Rect);
    void DrawEnt(tCadRealEnt e, const tCadExtraEnt& ex, const QRect& Rect, bool PolyPen,
                 bool DimPart, bool CollectRef, bool BlackPen, int Index);
    void DrawPatternLine(int X0, int Y0, int X1, int Y1, int pat);
    void DrawPatternArc(int pat, double cx, double cy, double r, double a0, double a1);
    void InvertInvRect(const QRect& Rect);
    void DrawTrueTypeText(tKoord p, uint8_t ori, uint8_t oriv, double angle, double w, double h,
                          double sx, double sy, const QString& text, uint8_t style, char charset,
                          const tQuorFontInfo& fi, const QRect& R);
    void SetFractionText(QString& text, const tCadExtraEnt& aex, tKoord& atxtkoord,
                         const QRect& arect, const tQuorFontInfo& afi, double afx, double afy,
                         double& asz);

private:
    // The device with the margin lines are stepped in; the device stays for the whole Draw.
    const QRect& NearDevice() {
        // The device rectangle is asked for once per painter, at the first line, and then reused
        // for the rest.
        if (!fNearKnown)
            fNear = c.DeviceRect().adjusted(-kDeviceMargin, -kDeviceMargin, kDeviceMargin,
                                            kDeviceMargin);
        fNearKnown = true;
        return fNear;
    }
    void Map(const QRect& Rect);
    QPoint MapPoint(double x, double y) const;
    std::vector<QPoint> PolyToScreenPoints(const tCadExtraEnt& ex, double sx_, double sy_,
                                           double ox_, double oy_) const;
    void PaintSplit(const QRect& Rect, bool PolyPen, bool DimPart, bool CollectRef, bool skipPat7,
                    int Index);
    void PaintEntSafely(const tCadRealEnt& e, const tCadExtraEnt& ex, const QRect& Rect,
                        bool PolyPen, bool DimPart, bool CollectRef, bool BlackPen, int Index);
    void DrawExtra(tCadRealEnt& e, tCadExtraEnt& ex, const QRect& Rect);
    void DrawPolygonFill(const tCadExtraEnt& ex, const QRect& Rect);
    void DrawRasterArea(const tCadExtraEnt& ex);
    void DrawMetafileArea(const tCadExtraEnt& ex);
    void DrawText(tCadExtraEnt ex, const QRect& Rect);
    void DrawTextLine(const tCadExtraEnt& L, const tQuorFontInfo& fi, const QRect& R);
    void SelectFont(const tQuorFontInfo& fi, double scale);
    void ExtendRef(int x0, int y0, int x1, int y1);
    void ReportFault(const QString& text) { g.ReportPaintFault(text); }

    TQuorIMG& g;
    ICanvas& c;
    tCadArray* ca;
    tKoord mn, mx;
    // Mapping of the current entity.
    double sx = 0, sy = 0, ox = 0, oy = 0;
    // Line width and fill percentage of the current entity; whether its colours came from RAL.
    double f = 100;
    // Set by DrawEnt when a RAL colour filled the brush; DrawPolygonFill then keeps that colour
    // instead of replacing it with the grey of the fill percentage.
    bool ralFilled = false;
    bool collect = false;
    QRect fNear;
    bool fNearKnown = false;
};

// ---- Draw ----------------------------------------------------------------------------------

void TQuorIMG::Draw(TCanvas& canvas, const QRect& rect) {
    const int ppi = canvas.Device() ? canvas.Device()->logicalDpiY() : ScreenPixelsPerInch();
    // The canvas is kept in a member because the other Draw stores its address in DrawCanvas, and
    // BlinkTimer paints on it after this call has returned. A device that gives no usable
    // resolution counts as 96 per inch.
    fOwnCanvas = std::make_unique<TQPainterCanvas>(canvas.Painter(), ppi > 0 ? ppi : 96);
    Draw(*fOwnCanvas, rect);
}

void TQuorIMG::Draw(ICanvas& canvas, const QRect& rect) {
    TQuorIMGPainter painter(*this, canvas);
    painter.Draw(rect);
    canvas.Flush();
}

// Each tick switches between two states, told apart by BackupMap. When it holds a picture, the
// blinking entities are showing and get covered by the saved image; when it is null, the area is
// saved and the entities are painted. Ticks before the first finished Draw do nothing.
void TQuorIMG::BlinkTimer() {
    if (!DrawCanvas) return;
    const QRect R(0, 0, Width(), Height());
    if (!BackupMap.isNull()) {
        DrawCanvas->DrawImage(QRect(0, 0, BackupMap.width(), BackupMap.height()), BackupMap);
        BackupMap = QImage();
    } else if (blinkca.GetSize() == 0) {
        // Reached only while nothing is showing, so a list emptied in mid-blink still has its last
        // picture taken away before the timer stops.
        ti->SetEnabled(false);
    } else {
        // The copy has to be taken before the entities are painted, or the next tick would restore
        // them as part of the background.
        BackupMap = DrawCanvas->CopyImage(R);
        DrawCanvas->Pen.Color = clRed;
        DrawCanvas->Pen.Width = 3;
        TQuorIMGPainter painter(*this, *DrawCanvas);
        tCadRealEnt e;
        tCadExtraEnt ex{};
        ex.typ = EXTRA_NONE;
        for (int i = 1; i <= blinkca.GetSize(); ++i) {
            blinkca.GetSimpleEnt(i, e);
            // DrawEnt is called directly here, without the catch of PaintEntSafely, so an error
            // while blinking goes on to the caller.
            painter.DrawEnt(e, ex, R, false, false, false, false, -1);
        }
    }
}

void TQuorIMG::SetFractionText(QString& afractiontext, const tCadExtraEnt& aex, tKoord& atxtkoord,
                               const QRect& arect, ICanvas& acanvas, const tQuorFontInfo& afi,
                               double afx, double afy, double& asz) {
    TQuorIMGPainter painter(*this, acanvas);
    painter.SetFractionText(afractiontext, aex, atxtkoord, arect, afi, afx, afy, asz);
}

void TQuorIMG::DrawPatternLine(ICanvas& canvas, int X0, int Y0, int X1, int Y1, int pat) {
    TQuorIMGPainter painter(*this, canvas);
    painter.DrawPatternLine(X0, Y0, X1, Y1, pat);
}

void TQuorIMG::DrawPatternArc(ICanvas& canvas, int pat, double cx, double cy, double r, double a0,
                              double a1) {
    TQuorIMGPainter painter(*this, canvas);
    painter.DrawPatternArc(pat, cx, cy, r, a0, a1);
}

// Fits the scale to the rectangle, then paints in three passes: pictures, polygons, everything
// else. After these come the inverted rectangle, the frame, the cross and the overlay, so later
// steps lie above earlier ones. On the way it leaves behind the canvas and the state that
// BlinkTimer needs.
void TQuorIMGPainter::Draw(const QRect& Rect) {
    const double savedX = g.FaktX, savedY = g.FaktY;
    // The margin is taken off on all four sides. A width of 480 with RandSize 4 leaves Rw = 472,
    // and on the screen the range is set to 471, the distance between the first and last pixel.
    const QRect R = Rect.adjusted(g.RandSize, g.RandSize, -g.RandSize, -g.RandSize);
    const int Rw = GdiRight(R) - R.left(), Rh = GdiBottom(R) - R.top();
    CheckFpuState();
    if (!g.NoMoveMir) {
        if (g.toPrinter)
            g.SetRangeEx(Rw, Rh, true);
        else
            g.SetRangeEx(Rw - 1, Rh - 1, true);
    }
    if (!g.NoBackground) {
        // The background covers the margin as well, and it is painted before the size test below,
        // so a rectangle too small for the drawing is still filled.
        c.Brush.Color = g.BackColor;
        c.Brush.Style = bsSolid;
        c.FillRect(Rect);
    }
    if (Rw < 1 || Rh < 1) return;
    const int ppi = ScreenPixelsPerInch();
    CheckFpuState();
    if (g.CenterCad) {
        // What the drawing leaves free of the width, in pixels; half of it becomes the offset.
        // With Rw = 401, a drawing 50 wide, 96 pixels per inch and factor 1, 400 - 188.98 rounds
        // to 211 and the offset is 105.
        const double dx = (Rw - 1) - (mx.X - mn.X) * ppi * g.FaktX / 25.4;
        const double dy = (Rh - 1) - (mx.Y - mn.Y) * ppi * g.FaktY / 25.4;
        // Values outside the integer range, and NaN, fail this test and leave the old offsets in
        // place instead of being cast.
        if (std::abs(dx) < 2147483647.0 && std::abs(dy) < 2147483647.0) {
            g.CenterOffX = int32_t(std::nearbyint(dx)) / 2;
            g.CenterOffY = int32_t(std::nearbyint(dy)) / 2;
        }
    }
    if (g.zoominfo.valid) {
        // The zoom replaces the factors only after the centring offsets were worked out from the
        // fitted ones; the entry values come back after the passes.
        g.FaktX = g.zoominfo.faktx;
        g.FaktY = g.zoominfo.fakty;
    }
    g.RefRects.reset();
    if (g.DoGrepRefRects)
        g.RefRects =
            std::make_unique<tOpenArray>(int(sizeof(tRefRect)), QStringLiteral("REFRECTS"));
    // The request holds for one Draw. From here on a non-null RefRects tells pass 3 to collect the
    // text rectangles.
    g.DoGrepRefRects = false;
    c.Pen.Style = psSolid;
    c.Pen.Width = 1;
    c.Pen.Color = clBlack;
    g.vc.ViewRotation = ca->ViewRotation();

    const int n = ca->GetSize();
    const auto skipped = [this](const tCadRealEnt& e) {
        return g.fDontKeepBlock >= 1 && e.block == g.fDontKeepBlock;
    };
    const auto visible = [this](const tCadRealEnt& e, const tCadExtraEnt& ex) {
        if (!g.OnlyPinkBemass) return true;
        return g.IsEntVisible(e, ex) || (g.ShowVP && e.typ == CAD_VIEWPORT);
    };
    tCadExtraEnt zero{};
    tCadExtraEnt ex;
    bool stopped = false;
    // Cancelled is asked once every 1024 entities, first at i = 1024, so short drawings never ask.
    // The answer sticks: once stopped, the following passes end at their first entity, while frame
    // and overlay are still painted.
    const auto stop = [this, &stopped](int i) {
        if (!stopped && (i & 1023) == 0 && g.Cancelled) stopped = g.Cancelled();
        return stopped;
    };

    // The first two passes look only at extra records: a drawing without any skips them.
    const bool anyExtras = !ca->PeekExtras().IsEmpty();
    // Pass 1: pictures lie under everything else.
    if (!g.toPrinter && anyExtras) {
        for (int i = 1; i <= n && !stop(i); ++i) {
            const tCadRealEnt* pe = ca->PeekEntRef(i, ex);
            if (pe->typ != CAD_EXTRA || ex.typ != EXTRA_AREA || skipped(*pe)) continue;
            // Colour and pattern live in the base record; the painters also read them from the
            // extra record, so they are copied over.
            ex.col = pe->col;
            ex.pat = pe->pat;
            switch (ex.bertyp) {
                case 3:
                case 4:
                case 5:
                case 7:
                case 8:
                case 9:
                    // Index -1 keeps these pictures out of the KonturMode image, because DrawEnt
                    // returns there for indexes below 1.
                    PaintEntSafely(*pe, ex, R, true, false, false, false, -1);
                    break;
                default:
                    break;
            }
        }
    }
    // Pass 2: polygon fills and outlines.
    CheckFpuState();
    for (int i = 1; anyExtras && i <= n && !stop(i); ++i) {
        const tCadRealEnt* pe = ca->PeekEntRef(i, ex);
        if (pe->typ != CAD_EXTRA || (ex.typ != EXTRA_POLY && ex.typ != EXTRA_OUTLINE) ||
            skipped(*pe))
            continue;
        const tCadRealEnt e = *pe;
        ex.col = e.col;
        ex.pat = e.pat;
        // White and colour-replaced polygons wait for pass 3, where they are painted in list order
        // among the other entities and can cover what was drawn before them.
        if (ex.col == 19 || ex.replacewithcol == 1 || ex.replacewithcol == 255) continue;
        if (!visible(e, ex)) continue;
        // The fill comes before the split lines, which would otherwise vanish under it. With
        // DrawPolys off, the lines are still drawn.
        if (g.DrawPolys && ex.typ == EXTRA_POLY)
            PaintEntSafely(e, ex, R, true, false, false, false, -1);
        // For the printer the fill types of the pairs 1 and 2, 3 and 4, 12 and 13 trade places.
        // This changes the local record alone, and only after the fill above was painted with the
        // stored type.
        if (g.toPrinter) {
            switch (ex.filltype) {
                case 1:
                    ex.filltype = 2;
                    break;
                case 2:
                    ex.filltype = 1;
                    break;
                case 3:
                    ex.filltype = 4;
                    break;
                case 4:
                    ex.filltype = 3;
                    break;
                case 12:
                    ex.filltype = 13;
                    break;
                case 13:
                    ex.filltype = 12;
                    break;
                default:
                    break;
            }
        }
        // The splitter queues its lines in g.vc and PaintSplit draws them from there, so no other
        // split may come between the two calls.
        g.vc.SplitPolyEnt(ex, 0, 0, 0, !g.toPrinter, true, !ex.ohnerand);
        PaintSplit(R, true, false, false, g.toPrinter, -1);
    }
    // Pass 3: everything else.
    CheckFpuState();
    for (int i = 1; i <= n && !stop(i); ++i) {
        const tCadRealEnt* pe = ca->PeekEntRef(i, ex);
        if (skipped(*pe)) continue;
        // A local copy, so that replacefunc below gets this record and not the one stored in the
        // drawing.
        tCadRealEnt e = *pe;
        if (e.typ == CAD_EXTRA) {
            ex.col = e.col;
            ex.pat = e.pat;
        }
        const bool v = visible(e, ex);
        if (e.typ != CAD_EXTRA) {
            // The list index goes along so that KonturMode can write it into the colour.
            if (v) PaintEntSafely(e, zero, R, false, false, false, false, i);
            continue;
        }
        switch (ex.typ) {
            case EXTRA_TEXT:
            case EXTRA_BIGTEXT:
            case EXTRA_MULTITEXT: {
                if (!v) break;
                if (g.replacefunc) g.replacefunc(e, ex);
                const bool cr = g.RefRects != nullptr;
                // Text is drawn either with a TrueType font by DrawText or as strokes from the
                // splitter. Only the stroke way fills and stores a reference rectangle here.
                if (g.IsArial) {
                    PaintEntSafely(e, ex, R, false, false, cr, false, i);
                } else {
                    g.vc.SplitEnt(ex, ca);
                    std::memset(&g.rr, 0, sizeof(g.rr));
                    g.rr.name = ex.txtstr.View();
                    // The rectangle starts inside out, with the largest value as minimum and
                    // nearly the smallest as maximum, so the first stroke passed to ExtendRef sets
                    // all four sides.
                    g.rr.x1 = g.rr.y1 = 0x7FFFFFFF;
                    g.rr.x2 = g.rr.y2 = int32_t(0x80000001u);
                    PaintSplit(R, false, false, cr, false, i);
                    if (g.RefRects) g.RefRects->AddEnt(&g.rr);
                }
                if (ex.typ == EXTRA_MULTITEXT || ex.typ == EXTRA_BIGTEXT) {
                    // PaintSplit has used up the queue, and the TrueType way never filled it, so
                    // the text is split again. This time only the plain lines are drawn, since the
                    // characters are already there.
                    g.vc.SplitEnt(ex, ca);
                    tCadRealEnt se;
                    while (g.vc.GetNextEnt(se))
                        if (se.typ == CAD_LINE)
                            PaintEntSafely(se, zero, R, false, false, cr, false, i);
                    // The split can also queue extra records. They are not painted here, but they
                    // hold handles, so each one is popped and released.
                    tCadExtraEnt dropped;
                    while (g.vc.PopExtraEnt(dropped)) ReleaseExtraHandles(dropped);
                }
                break;
            }
            case EXTRA_FOIL:
                if (!v) break;
                g.vc.SplitEnt(ex, ca);
                PaintSplit(R, false, false, false, false, i);
                break;
            case EXTRA_LINDIM:
            case EXTRA_RADDIM:
            case EXTRA_ANGDIM:
            case EXTRA_DIADIM: {
                if (!PinkShowsDimension(v, g.OnlyPinkBemass, g.NoPinkBemass, ex.col)) break;
                g.vc.SplitEnt(ex, ca);
                tCadRealEnt se;
                // DimPart is true for the pieces of a dimension, which lets plot and print
                // settings give them their own width and colour.
                while (g.vc.GetNextEnt(se))
                    PaintEntSafely(se, zero, R, false, true, false, false, i);
                tCadExtraEnt px;
                while (g.vc.PopExtraEnt(px)) {
                    tCadRealEnt pe2 = e;
                    // The piece is painted with the dimension's base record but in its own colour.
                    // Its handles can be released right after, as PaintEntSafely catches the
                    // painting errors of type Exception.
                    pe2.col = px.col;
                    PaintEntSafely(pe2, px, R, false, true, false, false, i);
                    ReleaseExtraHandles(px);
                }
                break;
            }
            case EXTRA_AREA:
                if (ex.bertyp == bereich_barcode) {
                    // A copy takes the mirrored frame, so ex keeps the stored values. The frame
                    // goes through floats because GetTextFrame changes width and height in place.
                    tCadExtraEnt a = ex;
                    if (a.berspiegeln) {
                        float w = a.ber_b, h = a.ber_h;
                        double angle = a.berwinkel;
                        tKoord p = a.berp;
                        GetTextFrame(NoTextMarker(), 0, 'N', 0, 0, w, h, angle, p, g.vc.OriginAtTop,
                                     a.SichtVonLinks, g.vc.ViewRotation);
                        a.ber_b = w;
                        a.ber_h = h;
                        a.berwinkel = angle;
                        a.berp = p;
                    }
                    std::unique_ptr<tCompCad> bc =
                        TBarcode::GetBarcode(a.berstr.Bytes(), a.berp.X, a.berp.Y, a.ber_b, a.ber_h,
                                             a.berwinkel, &g.fBarcodeReports);
                    // No barcode could be made from the stored bytes, and the area stays empty.
                    if (!bc) break;
                    tCadRealEnt be;
                    tCadExtraEnt bx;
                    for (int k = 1; k <= bc->GetSize(); ++k) {
                        bc->GetEnt(k, be, bx);
                        // BlackPen is true: bars are painted black whatever colour settings, fixed
                        // colour or RAL colour apply.
                        PaintEntSafely(be, bx, R, true, false, false, true, i);
                        if (be.typ == CAD_EXTRA && bx.typ == EXTRA_POLY) {
                            // A bar given as a polygon also gets its split lines, drawn over the
                            // fill as for ordinary polygons.
                            g.vc.SplitPoly(bx, !g.toPrinter, true, true);
                            PaintSplit(R, true, false, false, g.toPrinter, i);
                        }
                    }
                } else if (ex.bertyp == bereich_emfrtf) {
                    if (v) PaintEntSafely(e, ex, R, true, false, false, false, i);
                } else if (g.toPrinter) {
                    // On the screen pass 1 has handled the pictures already. A printer run skips
                    // that pass, so they are painted here in list order.
                    PaintEntSafely(e, ex, R, true, false, false, false, i);
                }
                break;
            case EXTRA_POLY:
                if (v && (ex.col == 19 || ex.replacewithcol == 1 || ex.replacewithcol == 255)) {
                    if (g.DrawPolys) PaintEntSafely(e, ex, R, true, false, false, false, i);
                    // DrawEnt leaves the pen colour alone unless a setting, a mode or a RAL colour
                    // replaces it, so the grey set here reaches the split lines. It is read after
                    // the fill, which may have reset the pen, and put back for the next entity.
                    const TColor saved = c.Pen.Color;
                    if (ex.replacewithcol == 1 || ex.replacewithcol == 255) c.Pen.Color = 0x808080;
                    g.vc.SplitPoly(ex, !g.toPrinter, true, true);
                    PaintSplit(R, true, false, false, g.toPrinter, i);
                    c.Pen.Color = saved;
                }
                break;
            default:
                break;
        }
    }

    if (g.InvRect.valid) InvertInvRect(R);
    // BlinkTimer paints on this canvas between two draws, so it must outlive this call or
    // DrawCanvas must be cleared.
    g.DrawCanvas = &c;
    // A saved area belongs to the previous picture; the next tick would paste it over the new one.
    g.BackupMap = QImage();
    if (g.blinkca.GetSize() > 0) g.ti->SetEnabled(true);
    // The range was set for the area inside the margins and is now set for the whole rectangle.
    // This has to come before the two factors are restored below.
    if (g.RandSize != 0)
        g.SetRangeEx(GdiRight(Rect) - Rect.left() - 1, GdiBottom(Rect) - Rect.top() - 1, false);
    g.FaktX = savedX;
    g.FaktY = savedY;

    if (g.frame) {
        const TColor col = g.FixedMode ? g.FixedCol : clBlack;
        c.Pen.Color = col;
        c.Brush.Color = col;
        c.FrameRect(Rect);
    }
    if (g.cross) {
        c.Pen.Color = clBlack;
        c.MoveTo(Rect.left(), Rect.top());
        c.LineTo(GdiRight(Rect), GdiBottom(Rect));
        c.MoveTo(GdiRight(Rect), Rect.top());
        c.LineTo(Rect.left(), GdiBottom(Rect));
    }
    TCanvasFont overlayFont;
    overlayFont.Face = QStringLiteral("MS Sans Serif");
    // Eight points in pixels: at 96 per inch this is 10.67, rounded to 11. The minus sign asks GDI
    // for the character height without internal leading.
    overlayFont.Height = -int(std::lround(8.0 * c.PixelsPerInch() / 72.0));
    const int midX = (Rect.left() + GdiRight(Rect)) / 2, midY = (Rect.top() + GdiBottom(Rect)) / 2;
    if (!g.OverlayBmp.isNull()) {
        int h = g.OverlayBmp.height();
        int t = 0;
        if (!g.OverlayText.isEmpty()) {
            c.SetFont(overlayFont);
            t = c.TextExtent(g.OverlayText).width();
            // The text counts towards the block only when the rectangle is wider than the text;
            // otherwise t = 0 leaves it out. A bitmap 32 high with a text 13 high makes a block of
            // 47, including the gap of 2.
            if (Rect.width() > t)
                h += 2 + c.TextExtent(g.OverlayText).height();
            else
                t = 0;
        }
        // The colour of the top left pixel is taken as the transparent one, so it must not occur
        // in the part meant to be seen.
        const QImage shown = MakeColorTransparent(
            g.OverlayBmp, QColorToColor(QColor::fromRgb(g.OverlayBmp.pixel(0, 0))));
        const int bx = midX - g.OverlayBmp.width() / 2, by = midY - h / 2;
        c.DrawImage(QRect(bx, by, shown.width(), shown.height()), shown);
        if (t > 0) {
            c.TextColor = clBlack;
            // TextOut is given a baseline, taken as four fifths of the text height below its top:
            // 12 for a height of 15.
            const int ascent = c.TextExtent(g.OverlayText).height() * 4 / 5;
            c.TextOut(midX - t / 2, by + g.OverlayBmp.height() + 2 + ascent, g.OverlayText);
        }
    } else if (!g.OverlayText.isEmpty()) {
        c.SetFont(overlayFont);
        const QSize ext = c.TextExtent(g.OverlayText);
        c.TextColor = g.FixedMode ? g.FixedCol : clBlack;
        c.TextOut(midX - ext.width() / 2, midY - ext.height() / 2 + ext.height() * 4 / 5,
                  g.OverlayText);
        c.Brush.Style = bsSolid;
    }
    // Called last, so that what the handler paints lies above everything else.
    if (g.FOnDrawOverlay) g.FOnDrawOverlay(c, Rect);
}

void TQuorIMGPainter::PaintSplit(const QRect& Rect, bool PolyPen, bool DimPart, bool CollectRef,
                                 bool skipPat7, int Index) {
    tCadRealEnt se;
    tCadExtraEnt zero{};
    // Empties the splitter's queue of plain entities. Extra records from the same split are left
    // for the caller to pop and release.
    while (g.vc.GetNextEnt(se)) {
        if (skipPat7 && se.pat == 7) continue;
        PaintEntSafely(se, zero, Rect, PolyPen, DimPart, CollectRef, false, Index);
    }
}

void TQuorIMGPainter::PaintEntSafely(const tCadRealEnt& e, const tCadExtraEnt& ex,
                                     const QRect& Rect, bool PolyPen, bool DimPart, bool CollectRef,
                                     bool BlackPen, int Index) {
    // One entity with coordinates beyond the device range or a picture that does not read is
    // left out; the rest of the drawing is still painted.
    try {
        DrawEnt(e, ex, Rect, PolyPen, DimPart, CollectRef, BlackPen, Index);
    } catch (const Exception& err) {
        // The error may have come while a polygon's clip was set, which would cut off the entities
        // that follow.
        c.ClearClip();
        ReportFault(err.Message());
    }
}

// ---- The entity painter ----------------------------------------------------------------------

void TQuorIMGPainter::Map(const QRect& Rect) {
    // The scale is pixels per drawing unit, with the drawing in millimetres: 96 / 25.4, about
    // 3.78, at factor 1. DrawEnt calls this for each entity, before anything is mapped.
    const int ppi = ScreenPixelsPerInch();
    sx = ppi * g.FaktX / 25.4;
    sy = ppi * g.FaktY / 25.4;
    ox = Rect.left() + (g.CenterCad ? g.CenterOffX : 0);
    oy = Rect.top() + (g.CenterCad ? g.CenterOffY : 0);
    if (g.zoominfo.valid) {
        const double zx = g.zoominfo.xpos - (g.NoMoveMir ? 0 : mn.X);
        // Moves the zoom position to the middle of the rectangle. With a rectangle 400 wide at 0,
        // no centring, sx = 2 and the position at 50, ox becomes -(100 - 200) = 100, and 100 + 50
        // * 2 is 200, the middle.
        ox = -std::nearbyint(std::nearbyint(ox + zx * sx) - (Rect.left() + GdiRight(Rect)) / 2.0);
        const double zy = g.NoMoveMir ? g.zoominfo.ypos : mx.Y - g.zoominfo.ypos;
        oy = -std::nearbyint(std::nearbyint(oy + zy * sy) - (Rect.top() + GdiBottom(Rect)) / 2.0);
        if (g.CenterCad) g.CenterOffY = g.zoominfo.CenterOffY;
    }
}

// Shifts the drawing's left edge to 0 and turns y over, so the highest point lands at the top of
// the device. With mx.Y = 130 a point at y = 130 maps to oy. NoMoveMir takes the coordinates as
// they are. A value beyond the integer range becomes 0 and raises no error.
QPoint TQuorIMGPainter::MapPoint(double x, double y) const {
    if (!g.NoMoveMir) {
        x -= mn.X;
        y = mx.Y - y;
    }
    return QPoint(FirstPointRound(ox + x * sx), FirstPointRound(oy + y * sy));
}

// The caller passes scale and offset, so the mirrored y axis is expressed by a negative sy_ and an
// oy_ moved by the upper limit. Unlike MapPoint, a point outside the device range raises an error
// here, and the whole polygon is left out.
std::vector<QPoint> TQuorIMGPainter::PolyToScreenPoints(const tCadExtraEnt& ex, double sx_,
                                                        double sy_, double ox_, double oy_) const {
    std::vector<QPoint> pts;
    const auto add = [&](double x, double y) {
        pts.emplace_back(CheckedRound(x * sx_ + ox_), CheckedRound(y * sy_ + oy_));
    };
    tKoord prev = ex.startp;
    add(prev.X, prev.Y);
    const tOpenArray* list = CadHandles::Get<tOpenArray>(ex.poly);
    // Without a point list only the start point is returned.
    if (!list) return pts;
    pts.reserve(size_t(list->GetSize()) + 1);
    tPolyPoint v;
    for (int i = 1; i <= list->GetSize(); ++i) {
        list->GetEnt(i, &v);
        const tKoord vp{v.X, v.Y};
        switch (v.kind) {
            case 0:
            case 5:
            case 8:
            case 11:
            case 13:
                add(vp.X, vp.Y);
                prev = vp;
                break;
            case 3:
            case 12:
            case 14: {
                const double chord = KoordDistance(prev, vp);
                // For an arc the stored point is the centre, so its distance to prev is the
                // radius. The arc gets about one step per 10 units of length, at least 6 and at
                // most 200: radius 50 over a quarter turn is 78.5 long and gets 8 steps.
                int n = int(std::nearbyint(std::abs(chord * v.winkel) / 10));
                n = std::clamp(n, 6, 200);
                tKoord q;
                for (int k = 1; k < n; ++k) {
                    PolarMoveKoord(vp, prev, q, v.winkel * k / n);
                    add(q.X, q.Y);
                }
                // The end of an arc is not stored. It is found by turning prev through the full
                // angle, and the next piece starts from it.
                PolarMoveKoord(vp, prev, q, v.winkel);
                add(q.X, q.Y);
                prev = q;
                break;
            }
            default:
                break;
        }
    }
    return pts;
}

void TQuorIMGPainter::ExtendRef(int x0, int y0, int x1, int y1) {
    g.rr.x1 = std::min({g.rr.x1, x0, x1});
    g.rr.x2 = std::max({g.rr.x2, x0, x1});
    g.rr.y1 = std::min({g.rr.y1, y0, y1});
    g.rr.y2 = std::max({g.rr.y2, y0, y1});
}

// Sets pen, brush and text colour for one entity and paints it. The colour sources are applied in
// order, and a later one wins: print settings, fill map or RAL colour first, then KonturMode,
// FixedMode and BlackPen. The record is taken by value because arcs are rewritten before they are
// drawn.
void TQuorIMGPainter::DrawEnt(tCadRealEnt e, const tCadExtraEnt& ex, const QRect& Rect,
                              bool PolyPen, bool DimPart, bool CollectRef, bool BlackPen,
                              int Index) {
    if (std::isnan(g.FaktX) || std::isnan(g.FaktY)) return;
    Map(Rect);
    collect = CollectRef;
    // Each entity starts with a hollow brush; the filling branches switch to a solid one
    // themselves.
    c.Brush.Style = bsClear;
    c.Brush.Color = clWhite;
    // The style matters for strokes made directly on the canvas. DrawPatternLine and
    // DrawPatternArc set a solid pen and step the dashes themselves.
    switch (e.pat) {
        case 0:
            c.Pen.Style = psDashDot;
            break;
        case 1:
        case 2:
        case 5:
            c.Pen.Style = psDash;
            break;
        case 3:
            c.Pen.Style = psSolid;
            break;
        case 4:
            c.Pen.Style = psDashDotDot;
            break;
        case 6:
            c.Pen.Style = psDot;
            break;
        default:
            break;
    }
    // The pen number of the colour, which only plot and print settings look up.
    int pen = 1;
    // The position of the colour among the eight codes gives the pen, counted from 1. A colour
    // that is not found keeps pen 1.
    if (g.PlotDefs || g.PrnVorg) {
        const int colour = GetEntColor(e, ex);
        for (int k = 0; k < 8; ++k)
            if (PrnVorColorCodes[k] == colour + 16) {
                pen = k + 1;
                break;
            }
    }
    double w = 0.01;
    f = 100;
    if (g.PlotDefs) {
        const tPlotDefs& pd = *g.PlotDefs;
        if (DimPart && pd.BemExtra) {
            w = pd.LnthickBem[0];
            f = pd.FillIntBem[0];
        } else {
            // The plot table counts from 0 and holds the polygon widths behind the line widths:
            // pen 1 reads entry 0 for lines and entry 8 for polygons. The print tables below are
            // indexed by the pen itself and keep entry 0 for dimensions.
            w = PolyPen ? pd.Lnthick[pen + 7] : pd.Lnthick[pen - 1];
            f = pd.fillint[pen - 1];
        }
    } else if (g.PrnVorg) {
        const tStPrnVor& pv = *g.PrnVorg;
        if (DimPart && pv.BemExtra) {
            w = pv.Lnthick[0];
            f = pv.fillintPoly[0];
        } else {
            w = PolyPen ? pv.LnthickPoly[pen] : pv.Lnthick[pen];
            f = pv.fillintPoly[pen];
        }
    }
    if (e.typ == CAD_ARC && std::abs(e.winkel - 0.05) < 1e-5) {
        e.p0 = tKoord(e.p1);
        e.typ = CAD_LINE;
    }
    // Coordinates that are NaN or beyond 1e30 end here. Extra records are let through, since they
    // are drawn from points of their own.
    if (e.typ != CAD_EXTRA && !(std::abs(e.p0.X) <= 1e30 && std::abs(e.p0.Y) <= 1e30)) return;
    const int D = g.dpi > 0 ? g.dpi : c.PixelsPerInch();
    // Converts millimetres to pixels: 0.35 at 600 per inch is 8.27 and becomes 8. The default of
    // 0.01 rounds to 0 at 96 per inch.
    c.Pen.Width = int(std::nearbyint(D * w / 25.4));
    ralFilled = false;
    TColor ral = 0;
    const bool hasRal = GetEntFillRalColor(e, ex, ral);
    if (g.PrnVorg) {
        const tStPrnVor& pv = *g.PrnVorg;
        TColor penColour, fill;
        if (DimPart && pv.BemExtra) {
            penColour = pv.Farbe[0];
            fill = pv.FarbePoly[0];
        } else {
            penColour = pv.Farbe[pen];
            // A print colour with the top bit set is no plain RGB value and is replaced by 1,
            // which is almost black.
            if (int32_t(penColour) < 0) penColour = 1;
            fill = pv.FarbePoly[pen];
        }
        // With print settings a RAL colour counts for polygons only; other entities keep the
        // colour of their pen.
        if (hasRal && IsPolygonEnt(e, ex)) penColour = fill = ral;
        c.Pen.Color = penColour;
        c.Brush.Color = Lighten(fill, f);
        c.TextColor = c.Brush.Color;
    } else if (g.fMaterialColorMap && e.typ == CAD_EXTRA && ex.typ == EXTRA_POLY &&
               g.fMaterialColorMap->count(ex.filltype)) {
        c.Pen.Color = g.fMaterialColorMap->at(ex.filltype);
    } else if (hasRal) {
        c.Pen.Color = ral;
        c.Brush.Color = Lighten(ral, f);
        c.TextColor = c.Brush.Color;
        ralFilled = true;
    }
    // Worked out for extra records too, although they do not use it. The lenient rounding matters
    // here: an unused p0 with odd contents must not raise an error.
    const QPoint P0 = MapPoint(e.p0.X, e.p0.Y);
    if (g.KonturMode) {
        if (Index <= 0 || Index > 65535) return;
        // Writes the list index into red and green, so a pixel can be traced back to its entity:
        // 300 gives red 44 and green 1, as 1 * 256 + 44 = 300. Two bytes hold no more than 65535.
        const TColor k = RGB(Index & 255, Index >> 8, 100);
        c.Pen.Color = c.Brush.Color = c.TextColor = k;
    }
    if (g.FixedMode) {
        c.Pen.Color = g.FixedCol;
        // The brush takes the opposite of the fixed colour, black for white and white for the
        // rest, so areas stand out from the lines.
        c.Brush.Color = (g.FixedCol & 0xFFFFFF) == 0xFFFFFF ? clBlack : clWhite;
        c.TextColor = g.FixedCol;
        c.Pen.Width = g.FixedPenWidth;
    }
    if (BlackPen) {
        c.Pen.Color = c.Brush.Color = c.TextColor = clBlack;
        c.Pen.Width = 1;
    }
    switch (e.typ) {
        case CAD_LINE:
        case CAD_DIMSTROKE:
        case CAD_TEXTSTROKE: {
            const QPoint P1 = MapPoint(e.p1.X, e.p1.Y);
            DrawPatternLine(P0.x(), P0.y(), P1.x(), P1.y(), e.pat);
            // Only lines widen the collected rectangle, which is enough for stroke text.
            if (CollectRef) ExtendRef(P0.x(), P0.y(), P1.x(), P1.y());
            break;
        }
        case CAD_CIRCLE:
            // The radius is scaled by sx alone, so a circle stays round even when the two factors
            // differ.
            DrawPatternArc(e.pat, P0.x(), P0.y(), e.radius * sx, 0, kTwoPi);
            break;
        case CAD_ARC: {
            c.Brush.Style = bsClear;
            if (std::abs(e.winkel) < 1e-5) break;
            // Rewrites the record from two points and a sweep to centre, radius and two angles. P0
            // was mapped from the old form, so the centre is mapped anew.
            ArcToCenterForm(e);
            const QPoint C = MapPoint(e.p0.X, e.p0.Y);
            // With y turned over, angles run the other way round: an arc from 0 to a quarter turn
            // is drawn from 3/2 pi to 2 pi. The ends trade places so that the sweep stays
            // positive.
            if (g.NoMoveMir)
                DrawPatternArc(e.pat, C.x(), C.y(), e.r * sx, e.winkel, e.winkel2);
            else
                DrawPatternArc(e.pat, C.x(), C.y(), e.r * sx, kTwoPi - e.winkel2,
                               kTwoPi - e.winkel);
            break;
        }
        case CAD_EXTRA: {
            // Only an extra record is changed while it is drawn: a copy of its own.
            tCadExtraEnt own = ex;
            DrawExtra(e, own, Rect);
            break;
        }
        case CAD_VIEWPORT:
            if (!g.ShowVP) break;
            c.Pen.Color = 0xFF;
            c.MoveTo(P0.x() - 3, P0.y() - 3);
            c.LineTo(P0.x() + 3, P0.y() + 3);
            c.MoveTo(P0.x() + 3, P0.y() - 3);
            c.LineTo(P0.x() - 3, P0.y() + 3);
            c.MoveTo(P0.x() - 3, P0.y() - 3);
            c.LineTo(P0.x() - 3, P0.y() + 3);
            c.MoveTo(P0.x() + 3, P0.y() - 3);
            c.LineTo(P0.x() + 3, P0.y() + 3);
            c.Pen.Color = clBlack;
            break;
        case CAD_ARROW: {
            tCadRealEnt pe;
            tCadExtraEnt px;
            // Builds a temporary polygon whose point list sits in the handle table. It must be
            // released on both ways out, as mapping a point beyond the device range throws.
            PfeilToPoly(e, pe, px);
            std::vector<QPoint> pts;
            try {
                pts = g.NoMoveMir ? PolyToScreenPoints(px, sx, sy, ox, oy)
                                  : PolyToScreenPoints(px, sx, -sy, ox - mn.X * sx, oy + mx.Y * sy);
            } catch (...) {
                CallCadEntReleaseHook(pe, px);
                throw;
            }
            CallCadEntReleaseHook(pe, px);
            c.Pen.Style = psClear;
            if (!g.FixedMode) c.Brush.Color = clBlack;
            c.Brush.Style = bsSolid;
            c.Polygon(pts);
            break;
        }
        case CAD_THICKSTROKE: {
            // Here p1 is not a point: X is the length and Y the thickness. With angle 0, p0 =
            // (110, 95), length 60 and thickness 4, the corners are (110, 95), (170, 95), (170,
            // 91) and (110, 91).
            const double a = e.winkel, W = e.p1.X, H = e.p1.Y;
            const tKoord A = e.p0;
            const tKoord B{A.X + W * std::cos(a), A.Y - W * std::sin(a)};
            const tKoord C{B.X - H * std::sin(a), B.Y - H * std::cos(a)};
            const tKoord Dk{A.X - H * std::sin(a), A.Y - H * std::cos(a)};
            std::vector<QPoint> pts;
            for (const tKoord& k : {A, B, C, Dk}) {
                const double x = g.NoMoveMir ? k.X : k.X - mn.X;
                const double y = g.NoMoveMir ? k.Y : mx.Y - k.Y;
                pts.emplace_back(CheckedRound(x * sx + ox), CheckedRound(y * sy + oy));
            }
            c.Pen.Style = psClear;
            if (!g.FixedMode) {
                // Colour 19 is white. Otherwise the stroke is black, except with print settings,
                // whose fill colour from above is kept.
                if (e.col == 19)
                    c.Brush.Color = clWhite;
                else if (!g.PrnVorg)
                    c.Brush.Color = clBlack;
            }
            c.Brush.Style = bsSolid;
            c.Polygon(pts);
            break;
        }
        default:
            break;
    }
    // Entities without a colour source of their own use the pen as they find it, so a colour set
    // for this one must not carry over to the next.
    if (g.PrnVorg || ralFilled || g.fMaterialColorMap)
        c.Pen.Color = c.TextColor = c.Brush.Color = clBlack;
}

// ---- Dashed primitives -----------------------------------------------------------------------

void TQuorIMGPainter::DrawPatternLine(int X0, int Y0, int X1, int Y1, int pat) {
    // Device points are whole numbers: a line shorter than 1e-5 has no length at all. Only a
    // printer's dashes need the length itself.
    if ((X0 == X1 && Y0 == Y1) || pat > 9 || pat < 0) return;
    // The dashes are made here by moving and drawing, so the canvas pen has to be solid.
    c.Pen.Style = psSolid;
    const QRect& near = NearDevice();
    const auto isNear = [&near](int x, int y) {
        return x >= near.left() && x <= near.right() && y >= near.top() && y <= near.bottom();
    };
    const bool inside = isNear(X0, Y0) && isNear(X1, Y1);
    if (kDashPatterns[pat].n == 0 && inside) {
        // A solid line near the device is stepped from end to end.
        c.MoveTo(X0, Y0);
        c.LineTo(X1, Y1);
        // GDI's LineTo stops short of its end point; one more pixel step sets it.
        if (g.DoLastPixel) c.LineTo(X1 + 1, Y1 + 1);
        return;
    }
    // One pattern unit on a printer is ppi / 150 pixels, 4 at 600 per inch. Elsewhere it is 2
    // percent of the line, so the number of dashes does not depend on the length. The division is
    // by a length above 0, since equal end points have returned already.
    const int ppi = c.PixelsPerInch();
    const double s =
        c.IsPrinter() ? ppi / 150.0 / std::hypot(double(X0) - X1, double(Y0) - Y1) : 0.02;
    tDashPattern p = kDashPatterns[pat];
    // A pen wider than 0.005 inch eats into the gaps, so each gap grows by one unit. At 600 per
    // inch this starts at a width of 4.
    if (double(c.Pen.Width) / ppi > 0.005)
        for (int k = 0; k < p.n; ++k)
            if (p.len[k] < 0) p.len[k] -= 1;
    const auto at = [&](double t) {
        return QPoint(int(std::nearbyint(X0 + (double(X1) - X0) * t)),
                      int(std::nearbyint(Y0 + (double(Y1) - Y0) * t)));
    };
    // Only what reaches near the device is stepped, in the phase it has on the whole line.
    double ta = 0, tb = 1;
    // When both ends are near, the clipping is skipped and the range stays 0 to 1. A far line that
    // misses the area altogether is dropped.
    if (!inside && !ClipParams(X0, Y0, X1, Y1, near, ta, tb)) return;
    double t = 0;
    int k = 0;
    if (p.n > 0 && ta > 0) {
        double period = 0;
        for (int j = 0; j < p.n; ++j) period += std::abs(p.len[j]) * s;
        // Jumps over whole periods before the visible part, which keeps the dashes where they
        // would be on the full line. Pattern 1 on a screen with a hairline pen has the period 6 *
        // 0.02 = 0.12, so for ta = 0.5 stepping starts at 4 * 0.12 = 0.48.
        if (period > 0) t = std::floor(ta / period) * period;
    }
    const QPoint start = at(t);
    c.MoveTo(start.x(), start.y());
    int pieces = 0;
    while (t < 1 && t <= tb && pieces++ < kMaxPieces) {
        bool gap = false;
        if (p.n > 0) {
            // Counts 1 to n and starts over, so p.len is read with k - 1. A pattern of two lengths
            // gives 1, 2, 1, 2.
            k = k % p.n + 1;
            t += std::abs(p.len[k - 1]) * s;
            gap = p.len[k - 1] < 0;
        } else {
            t = 1;
        }
        t = std::min(t, 1.0);
        // For a cut line the last piece ends at the edge of the area, which keeps far coordinates
        // away from the canvas.
        const QPoint q = at(inside ? t : std::min(t, tb));
        if (gap)
            c.MoveTo(q.x(), q.y());
        else
            c.LineTo(q.x(), q.y());
    }
    if (g.DoLastPixel) c.LineTo(X1 + 1, Y1 + 1);
}

void TQuorIMGPainter::DrawPatternArc(int pat, double cx, double cy, double r, double a0,
                                     double a1) {
    const double m = (a1 - a0) * r;
    // Arc length 0, an unknown pattern and a length that is not finite draw nothing; the step size
    // below divides by m.
    if (std::abs(m) < 1e-5 || pat > 9 || pat < 0 || !std::isfinite(m)) return;
    c.Pen.Style = psSolid;
    c.Brush.Style = bsClear;
    const int ppi = c.PixelsPerInch();
    // The step is taken positive so that an arc of negative sweep ends as well.
    const double s = std::abs(c.IsPrinter() ? ppi / 150.0 / m : 3.0 / m);
    // One unit of the pattern is 3 pixels of arc on a screen, so pattern 6 there draws 3 pixels
    // and leaves 12 free, or 15 once the gaps are widened for the pen. On a printer the unit is
    // ppi / 150 pixels, as for lines.
    tDashPattern p = kDashPatterns[pat];
    if (double(c.Pen.Width) / ppi > 0.005)
        for (int k = 0; k < p.n; ++k)
            if (p.len[k] < 0) p.len[k] -= 1;
    const double H = g.ToFile ? 15.0 : 5.0;
    const auto point = [&](double a) {
        return QPoint(int(std::nearbyint(cx + r * std::cos(a))),
                      int(std::nearbyint(cy + r * std::sin(a))));
    };
    double t = 0;
    int k = 0;
    int pieces = 0;
    std::vector<QPoint> pts;
    while (t < 1 && pieces++ < kMaxPieces) {
        const double t0 = t;
        bool gap = false;
        if (p.n > 0) {
            k = k % p.n + 1;
            t += std::abs(p.len[k - 1]) * s;
            gap = p.len[k - 1] < 0;
        } else {
            t = 1;
        }
        t = std::min(t, 1.0);
        // A gap only moves t on; the next dash starts from its own angle, so no pen position has
        // to be kept.
        if (gap) continue;
        const double b0 = a0 + (a1 - a0) * t0, b1 = a0 + (a1 - a0) * t;
        // Chords are about H pixels long but never turn more than H degrees. With H = 5 a full
        // circle of radius 100 is 628 long and gets 126 chords; at radius 20 the degree limit
        // takes over and gives 72.
        double delta = (b1 - b0) / std::max(1.0, std::abs(m * (t - t0)) / H);
        const double maxStep = H / kRadToDeg;
        if (std::abs(delta) > maxStep) delta = std::copysign(maxStep, delta);
        pts.clear();
        pts.push_back(point(b0));
        // The small subtraction keeps a rounding error from adding a chord when the division comes
        // out whole.
        const int steps = int(std::min(double(kMaxPieces), std::ceil((b1 - b0) / delta - 1e-9)));
        for (int j = 1; j < steps; ++j) pts.push_back(point(b0 + delta * j));
        // The end is computed from its own angle and not by adding steps, so neighbouring pieces
        // and closed circles meet exactly.
        const QPoint end = point(b1);
        pts.push_back(end);
        c.Polyline(pts);
        if (g.DoLastPixel) {
            c.MoveTo(end.x(), end.y());
            c.LineTo(end.x() + 1, end.y() + 1);
        }
    }
}

void TQuorIMGPainter::InvertInvRect(const QRect& Rect) {
    const int ppi = ScreenPixelsPerInch();
    sx = ppi * g.FaktX / 25.4;
    sy = ppi * g.FaktY / 25.4;
    ox = Rect.left() + (g.CenterCad ? g.CenterOffX : 0);
    oy = Rect.top() + (g.CenterCad ? g.CenterOffY : 0);
    // The two corners may lie in any order, and mapping turns y over, so the smaller and larger
    // values are sorted out below.
    const QPoint a = MapPoint(g.InvRect.p1.X, g.InvRect.p1.Y);
    const QPoint b = MapPoint(g.InvRect.p2.X, g.InvRect.p2.Y);
    // QRect built from two points includes the second one; taking 1 off makes the right and bottom
    // edges exclusive as in GDI.
    c.InvertRect(QRect(QPoint(std::min(a.x(), b.x()), std::min(a.y(), b.y())),
                       QPoint(std::max(a.x(), b.x()) - 1, std::max(a.y(), b.y()) - 1)));
}

// ---- Extra records -----------------------------------------------------------------------------

void TQuorIMGPainter::DrawExtra(tCadRealEnt& e, tCadExtraEnt& ex, const QRect& Rect) {
    // Only texts, polygons and areas are painted from the extra record itself. Foils, dimensions
    // and outlines are split by Draw beforehand, and another type arriving here is reported
    // without stopping the drawing.
    switch (ex.typ) {
        case EXTRA_TEXT:
        case EXTRA_BIGTEXT:
        case EXTRA_MULTITEXT:
            DrawText(ex, Rect);
            break;
        case EXTRA_POLY:
            DrawPolygonFill(ex, Rect);
            break;
        case EXTRA_AREA:
            if (ex.bertyp == bereich_emf || ex.bertyp == bereich_emfrtf)
                DrawMetafileArea(ex);
            else
                DrawRasterArea(ex);
            break;
        default:
            ReportFault(QStringLiteral("typ:") + QString::number(ex.typ));
            break;
    }
    (void)e;
}

void TQuorIMGPainter::DrawPolygonFill(const tCadExtraEnt& ex, const QRect& Rect) {
    // Polygons with a system fill pattern get no solid fill; their lines come from the splitter.
    if (GetSystemFillPattern(ex) > 0) return;
    const std::vector<QPoint> pts =
        g.NoMoveMir ? PolyToScreenPoints(ex, sx, sy, ox, oy)
                    : PolyToScreenPoints(ex, sx, -sy, ox - mn.X * sx, oy + mx.Y * sy);
    // No outline is drawn with the fill, because the split lines supply it separately.
    c.Pen.Style = psClear;
    if (!g.FixedMode) {
        if (ex.col == 19)
            c.Brush.Color = clWhite;
        else if (!g.PrnVorg && !ralFilled) {
            // The fill percentage becomes a grey: 100 is black, and 40 gives 0.6 * 255 = 153.
            // Print settings and RAL colours have set the brush in DrawEnt already and are kept.
            const int v = std::min(255, int(std::nearbyint((1 - f / 100) * 255)));
            c.Brush.Color = RGB(v, v, v);
        }
    }
    c.Brush.Style = bsSolid;
    const TCADTextureReference* ref = CadHandles::Get<TCADTextureReference>(ex.TextureReference);
    if (!ex.verlauf && (!ref || g.FixedMode)) {
        c.Polygon(pts);
        return;
    }
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    QPolygon poly(int(pts.size()));
    for (size_t i = 0; i < pts.size(); ++i) poly[int(i)] = pts[i];
    path.addPolygon(poly);
    path.closeSubpath();
    // Widened by one pixel so that the right and bottom edge points of the polygon are filled too.
    const QRect box = poly.boundingRect().adjusted(0, 0, 1, 1);
    // Texture and gradient fill the whole box, and the clip cuts them to the polygon. It has to be
    // removed on every way out, or it would cut the next entity.
    c.SetClipPath(path);
    // A texture goes before a gradient. If its id is not among the drawing's textures, nothing is
    // filled, even when a gradient is set. In FixedMode textures are ignored.
    if (ref && !g.FixedMode) {
        ICADTexturePtr tex = ca->Textures().GetTexture(ref->TextureId());
        if (tex) {
            // The last argument is the size of a screen pixel in millimetres, about 0.265 at 96
            // per inch.
            const TCADTextureRenderInfo info =
                TCADTextureRenderInfo::Init(ref, tex, 25.4 / ScreenPixelsPerInch());
            const QRect screen(QPoint(Rect.left(), Rect.top()),
                               QPoint(GdiRight(Rect), GdiBottom(Rect)));
            try {
                g.fTextureRenderer.Draw(c, box, screen, info);
            } catch (...) {
                c.ClearClip();
                throw;
            }
        }
    } else if (ex.verlauf) {
        GradientFillRect(c, box, ex.verlaufStartCol, ex.fillralcol, 6,
                         g.UseRTFCompatibleGradient());
    }
    c.ClearClip();
}

void TQuorIMGPainter::DrawRasterArea(const tCadExtraEnt& ex) {
    TPictureKind kind;
    switch (ex.bertyp) {
        case bereich_bmp:
        case bereich_bmpogl:
            kind = TPictureKind::Bitmap;
            break;
        case bereich_jpg:
            kind = TPictureKind::Jpeg;
            break;
        case bereich_png:
            kind = TPictureKind::Png;
            break;
        default:
            return;
    }
    tKoord P[4];
    GetAreaFrame(ex, P[0], P[1], 0, P[2], P[3]);
    QPoint D[4];
    for (int k = 0; k < 4; ++k) {
        const double x = g.NoMoveMir ? P[k].X : P[k].X - mn.X;
        const double y = g.NoMoveMir ? P[k].Y : mx.Y - P[k].Y;
        D[k] = QPoint(CheckedRound(ox + x * sx), CheckedRound(oy + y * sy));
    }
    TMemoryStream* blob = CadHandles::Get<TMemoryStream>(ex.berblob);
    if (!blob) return;
    // The picture is decoded anew at each painting. A damaged one throws here, and PaintEntSafely
    // leaves out this area alone.
    const std::unique_ptr<TGraphic> picture = LoadPictureBlob(kind, *blob);
    // The ignored parts are percentages of the area, positive at the top left and negative at the
    // bottom right. With 10, -20 and a width of 50 the visible width is (100 - 10 - 20) * 50 / 100
    // = 35.
    const double wx = (100 - ex.BerTLIgnore.X + ex.BerBRIgnore.X) * ex.ber_b / 100;
    const double wy = (100 - ex.BerTLIgnore.Y + ex.BerBRIgnore.Y) * ex.ber_h / 100;
    const int tw = CheckedRound(std::abs(wx * sx)), th = CheckedRound(std::abs(wy * sy));
    if (tw <= 0 || th <= 0) return;
    // The same limit as for stored pictures: at a strong zoom the image to be allocated could
    // otherwise grow without bound, so the picture is left out.
    if (tw > kMaxPictureSide || th > kMaxPictureSide) return;
    QImage T(tw, th, QImage::Format_ARGB32_Premultiplied);
    TColor brush = clWhite;
    if (kind == TPictureKind::Png && picture->ToImage().hasAlphaChannel()) {
        // A transparent PNG gets the colour found under its first corner as background. That is a
        // single pixel, so over a patterned ground the transparent parts still show one colour.
        const TColor under = c.Pixel(D[0].x(), D[0].y());
        if (under != clNone) brush = under;
    }
    T.fill(ColorToQColor(brush));
    QRect R(0, 0, tw, th);
    // The picture is laid out at full size and hangs over the edges of T by the ignored parts. For
    // the width 50 with 10 and -20 at sx = 2, T is 70 wide and R runs from -10 to 89, which is 100
    // pixels.
    R.setLeft(R.left() - CheckedRound(std::abs(ex.ber_b / 100 * ex.BerTLIgnore.X * sx)));
    R.setTop(R.top() - CheckedRound(std::abs(ex.ber_h / 100 * ex.BerTLIgnore.Y * sy)));
    R.setRight(R.right() + CheckedRound(std::abs(ex.ber_b / 100 * ex.BerBRIgnore.X * sx)));
    R.setBottom(R.bottom() + CheckedRound(std::abs(ex.ber_h / 100 * ex.BerBRIgnore.Y * sy)));
    {
        QPainter p(&T);
        const QImage img = picture->ToImage();
        const bool sameSize = img.size() == T.size();
        // Smoothing is used only when the picture is scaled, so one drawn at its own size keeps
        // its exact pixels.
        p.setRenderHint(QPainter::SmoothPixmapTransform, !sameSize);
        p.drawImage(R, img);
    }
    double a = ex.berwinkel;
    if (a < 0) a += kTwoPi;
    if (a > kTwoPi) a -= kTwoPi;
    // A negative size means a mirrored picture. The image was painted with absolute sizes, so it
    // is mirrored now, before it is turned.
    if (wy < 0) T = T.mirrored(false, true);
    if (wx < 0) T = T.mirrored(true, false);
    QTransform turn;
    // Only quarter turns are carried out; at other angles the picture stays upright. The drawing
    // counts angles against the clock and Qt's rotate goes with it, as y points down, hence -90
    // for a quarter turn.
    if (std::abs(a - M_PI / 2) < 1e-5)
        turn.rotate(-90);
    else if (std::abs(a - M_PI) < 1e-5)
        turn.rotate(180);
    else if (std::abs(a - 3 * M_PI / 2) < 1e-5)
        turn.rotate(90);
    if (!turn.isIdentity()) T = T.transformed(turn);
    // For quarter turns, three corners of the frame already contain both x and both y values, so
    // their minimum is the top left of the turned picture.
    const int left = std::min({D[0].x(), D[1].x(), D[2].x()});
    const int top = std::min({D[0].y(), D[1].y(), D[2].y()});
    c.DrawImage(QRect(left, top, T.width(), T.height()), T);
}

void TQuorIMGPainter::DrawMetafileArea(const tCadExtraEnt& ex) {
    tKoord P[4];
    GetAreaFrame(ex, P[0], P[1], 0, P[2], P[3]);
    QPoint D[2];
    for (int k = 0; k < 2; ++k) {
        // Corners 0 and 2 span the target rectangle; their order does not matter, as they are
        // sorted below.
        const tKoord& q = P[k == 0 ? 0 : 2];
        const double x = g.NoMoveMir ? q.X : q.X - mn.X;
        const double y = g.NoMoveMir ? q.Y : mx.Y - q.Y;
        D[k] = QPoint(CheckedRound(ox + x * sx), CheckedRound(oy + y * sy));
    }
    const QRect target(QPoint(std::min(D[0].x(), D[1].x()), std::min(D[0].y(), D[1].y())),
                       QPoint(std::max(D[0].x(), D[1].x()) - 1, std::max(D[0].y(), D[1].y()) - 1));
    TMemoryStream* blob = CadHandles::Get<TMemoryStream>(ex.berblob);
    if (!blob) return;
    const std::unique_ptr<TGraphic> meta = LoadPictureBlob(TPictureKind::Metafile, *blob);
    double angle = 0;
    // An angle of about 0 or a half turn leaves angle at 0, and the picture is then played
    // directly, without a turned copy.
    if (std::abs(ex.berwinkel) >= 1e-5 &&
        std::abs(std::abs(ex.berwinkel * kRadToDeg) - 180) >= 1e-5) {
        angle = ex.berwinkel * kRadToDeg;
        if (!TDoubleTools::IsZero(std::fmod(angle, 90.0)))
            ReportError(QStringLiteral("tQuorIMG.RotateMetafile"),
                        QStringLiteral("Invalid rotation angle: '") +
                            FloatToTextZeroPadded(0, 0, angle) +
                            QStringLiteral("' Angle has to be a multiple of 90°."));
    }
    // An area that shrinks to nothing on the device is skipped before the picture is turned.
    if (target.isEmpty()) return;
    // Transparent: the player paints only what the picture draws.
    const TMetafile& picture = static_cast<const TMetafile&>(*meta);
    if (angle == 0) {
        picture.PlayTo(c, target);
        return;
    }
    // A turned copy at the picture's own size, stretched like the picture itself.
    if (picture.Width() <= 0 || picture.Height() <= 0) return;
    TMetafile turned;
    turned.SetBytes(
        RotateMetafile(picture.Bytes(), QSize(picture.Width(), picture.Height()), angle));
    turned.PlayTo(c, target);
}

// ---- TrueType texts --------------------------------------------------------------------------

void TQuorIMGPainter::SelectFont(const tQuorFontInfo& fi, double scale) {
    TCanvasFont font;
    font.Face = QString::fromLatin1(fi.name.Bytes());
    // At scale 1 the stored sizes are used untouched; raised and lowered characters get a share of
    // them, so a height of 20 at 0.6 becomes 12.
    font.Height = scale == 1.0 ? fi.v1 : int(std::nearbyint(fi.v1 * scale));
    font.Width = scale == 1.0 ? fi.v2 : int(std::nearbyint(fi.v2 * scale));
    font.Escapement = fi.v3;
    font.Weight = fi.v4;
    font.Italic = fi.v5 != 0;
    font.Underline = fi.v6 != 0;
    c.SetFont(font);
}

// Works out the font and the anchor of a text, then has DrawTrueTypeText place its characters. The
// record comes by value because a mirrored text overwrites its size, angle and position here.
void TQuorIMGPainter::DrawText(tCadExtraEnt ex, const QRect& Rect) {
    if (ex.txtspiegeln && ex.typ != EXTRA_BIGTEXT) {
        float w = ex.txtf_b, h = ex.txtf_h;
        double a = ex.txtwinkel;
        tKoord p = ex.txtp;
        GetTextFrame(StoredShortStringToText(ex.txtstr.View()), ex.txtstyle, ex.txtcharset,
                     ex.txtori, ex.txtoriv, w, h, a, p, g.vc.OriginAtTop, ex.SichtVonLinks,
                     g.vc.ViewRotation);
        ex.txtf_b = w;
        ex.txtf_h = h;
        ex.txtwinkel = a;
        ex.txtp = p;
    }
    double h, w, angle = ex.txtwinkel;
    if (ex.typ == EXTRA_BIGTEXT) {
        float fh, fw;
        PointSizeToMM(fh, fw, ex.bigpt);
        // Only the signs of bigsizex and bigsizey count here, as the direction of the text. The
        // height comes from the point size, stretched by bigabst.
        h = (ex.bigsizey > 0 ? 1 : ex.bigsizey < 0 ? -1 : 0) * fh * ex.bigabst;
        w = (ex.bigsizex > 0 ? 1 : ex.bigsizex < 0 ? -1 : 0) * fw;
    } else {
        h = ex.txtf_h;
        w = ex.txtf_b;
        if (h < 0) {
            // A negative height means upside down. Changing both signs and adding a half turn
            // shows the same picture with a positive height.
            h = -h;
            w = -w;
            angle += M_PI;
        }
    }
    tQuorFontInfo fi{};
    fi.name = ex.txtcharset == 'P' ? "ARIAL" : "COURIER NEW";
    // Cell height and width in pixels. With 96 pixels per inch and factor 1, a text 5 high and 4
    // wide gets 28 and 12.
    const double v1 = std::abs(std::nearbyint(h * sy * 1.5));
    const double v2 = std::abs(std::nearbyint(w * sx * 0.797));
    // Tested before the casts, which have no defined result for larger values; NaN fails the test
    // as well.
    if (!(v1 <= 2147483647.0 && v2 <= 2147483647.0))
        throw ERangeError(QStringLiteral("Bereichsüberschreitung"));
    fi.v1 = int32_t(v1);
    fi.v2 = int32_t(v2);
    // GDI takes the angle in tenths of a degree, so a quarter turn becomes -900.
    fi.v3 = -CheckedRound(ex.txtwinkel * kRadToDeg * 10);
    if (g.toPrinter) {
        // The style bits 1, 2 and 4 stand for bold, italic and underlined. They take effect on the
        // printer; the screen font stays at normal weight.
        fi.v4 = (ex.txtstyle & 1) ? 700 : 400;
        fi.v5 = (ex.txtstyle & 2) ? 1 : 0;
        fi.v6 = (ex.txtstyle & 4) ? 1 : 0;
    } else {
        fi.v4 = 400;
    }
    // The text is smaller than a pixel in both directions. GDI would read a height of 0 as its
    // default size and draw it far too large.
    if (fi.v1 == 0 && fi.v2 == 0) return;
    const TCanvasFont previous = c.Font();
    SelectFont(fi, 1.0);
    if (!IsSystemColour(c.Pen.Color)) c.TextColor = c.Pen.Color;
    // Only the left and top of R are used for placing the characters; they carry the mapping
    // offset.
    const QRect R(int(ox), int(oy), Rect.width(), Rect.height());
    if (ex.typ == EXTRA_MULTITEXT || (ex.typ == EXTRA_BIGTEXT && IsBigTextEnt(ex))) {
        // Labels of several lines are laid out into one entity per line, and the lines all share
        // the font chosen above.
        std::unique_ptr<tCadArray> lines = LabelToEnts(ex, 0, false, false, false, true);
        tCadRealEnt le;
        tCadExtraEnt lx;
        for (int k = 1; k <= lines->GetSize(); ++k) {
            lines->GetEnt(k, le, lx);
            DrawTextLine(lx, fi, R);
        }
    } else {
        QString text = StoredShortStringToText(ex.txtstr.View());
        // The characters are drawn one by one in increasing x, so right-to-left text has to be put
        // into visual order first.
        if (IsProgramLanguageRightToLeft()) text = TdirFkt().GetSortedText(text, true);
        DrawTrueTypeText(ex.txtp, ex.txtori, ex.txtoriv, angle, w, h, sx, sy, text, ex.txtstyle,
                         ex.txtcharset, fi, R);
    }
    c.SetFont(previous);
}

void TQuorIMGPainter::DrawTextLine(const tCadExtraEnt& L, const tQuorFontInfo& fi, const QRect& R) {
    double h, w;
    QString text;
    tKoord p = L.txtp;
    double angle = L.txtwinkel;
    if (L.typ == EXTRA_BIGTEXT) {
        float fh, fw;
        PointSizeToMM(fh, fw, L.bigpt);
        h = (L.bigsizey > 0 ? 1 : L.bigsizey < 0 ? -1 : 0) * fh * L.bigabst;
        w = (L.bigsizex > 0 ? 1 : L.bigsizex < 0 ? -1 : 0) * fw;
        if (tcadtext* buf = CadHandles::Get<tcadtext>(L.bigtext)) text = buf->GetText();
        const double a = L.txtwinkel;
        if (L.txtori == _right) {
            // Moves the anchor from the start of the text box to its far edge or middle;
            // DrawTrueTypeText then moves back by the width of the text itself. At angle 0 a
            // centred line in a box 100 wide starts from p.X + 50.
            p.X += L.bigsizex * std::cos(a);
            p.Y -= L.bigsizex * std::sin(a);
        } else if (L.txtori == _center) {
            p.X += L.bigsizex * std::cos(a) / 2;
            p.Y -= L.bigsizex * std::sin(a) / 2;
        }
        if (L.txtoriv == _top) {
            p.X -= L.bigsizey * std::sin(a);
            p.Y += L.bigsizey * std::cos(a);
        } else if (L.txtoriv == _centerV) {
            p.X -= L.bigsizey * std::sin(a) / 2;
            p.Y += L.bigsizey * std::cos(a) / 2;
        }
    } else {
        float fw = L.txtf_b, fh = L.txtf_h;
        text = StoredShortStringToText(L.txtstr.View());
        GetTextFrame(text, L.txtstyle, L.txtcharset, L.txtori, L.txtoriv, fw, fh, angle, p,
                     g.vc.OriginAtTop, L.SichtVonLinks, g.vc.ViewRotation);
        h = fh;
        w = fw;
    }
    if (IsProgramLanguageRightToLeft()) text = TdirFkt().GetSortedText(text, true);
    DrawTrueTypeText(p, L.txtori, L.txtoriv, angle, w, h, sx, sy, text, L.txtstyle, L.txtcharset,
                     fi, R);
}

// Draws character by character instead of passing the whole string, so the text takes the widths
// of the stroke font and keeps the length the drawing reckons with. Each position is computed
// along the unturned line and then rotated round the anchor p.
void TQuorIMGPainter::DrawTrueTypeText(tKoord p, uint8_t ori, uint8_t oriv, double angle, double w,
                                       double h, double sx_, double sy_, const QString& text,
                                       uint8_t style, char charset, const tQuorFontInfo& fi,
                                       const QRect& R) {
    if (fi.v3 != 0) {
        double a = angle * kRadToDeg;
        if (!g.NoMoveMir) a = -a;
        if (w < 0) a += 180;
        // Compares the direction of the text with that of the font, leaving out full turns. For a
        // quarter turn with negative width, a is -90 + 180 = 90 while the font has -90, so d is
        // 180. The font then runs the other way, so left and right trade places and the width
        // changes its sign.
        const double q = (a - fi.v3 / 10.0) / 360;
        const double d = (q - std::trunc(q)) * 360;
        if (std::abs(std::abs(d) - 180) < 1e-5) {
            if (ori == _left)
                ori = _right;
            else if (ori == _right)
                ori = _left;
            w = -w;
        }
    }
    double dx = 0, dy = 0;
    if (ori == _right || ori == _center) {
        // The width comes in units of the character width w, so it is multiplied by w to get
        // drawing units.
        const double W = GetStrokeTextWidth(text, style, charset, true);
        dx = ori == _right ? -W * w : -W * w / 2;
    }
    if (oriv == _centerV)
        dy = -h / 2;
    else if (oriv == _top)
        dy = -h;
    // Glyph widths exist only for the charsets A to Z with a loaded stroke font; without one, each
    // character advances by the full w.
    const bool widths = charset >= 'A' && charset <= 'Z' && GetVecFont(VecFontRegistry(), charset);
    const double ca_ = std::cos(angle), sa_ = std::sin(angle);
    double x = p.X, y = p.Y, s = 1, r = 0;
    const int n = int(text.size());
    int i = 1;
    while (i <= n) {
        double Px = x + dx, Py = y + r + dy;
        RotateKoord(Px, Py, p.X, p.Y, ca_, sa_);
        double wx = Px, wy = Py;
        if (!g.NoMoveMir) {
            wx -= mn.X;
            wy = mx.Y - wy;
        }
        const int X = CheckedRound(R.left() + wx * sx_), Y = CheckedRound(R.top() + wy * sy_);
        QChar ch = text[i - 1];
        // A caret shrinks and shifts the next character: in A^2 the 2 is drawn at 0.6 of the size,
        // shifted by 0.4 h. A second caret, as in x^^3, shifts it by -0.4 h instead. A caret at
        // the very end has nothing to act on and is drawn itself.
        if (ch == QLatin1Char('^') && i < n) {
            s = 0.6;
            r = 0.4 * h;
            ++i;
            ch = text[i - 1];
            if (ch == QLatin1Char('R')) {
                s = 0.45;
                r = 0.55 * h;
            } else if (ch == QLatin1Char('^') && i < n) {
                r = -0.4 * h;
                ++i;
                ch = text[i - 1];
                if (ch == QLatin1Char('^')) {
                    s = 1;
                    r = 0;
                }
            }
            // Nothing has been drawn yet: the next round computes the position again, now with the
            // new shift r.
            continue;
        }
        // This code is shown as a Greek alpha from the symbol font, but it still advances by the
        // width of its original code.
        if (ch.unicode() == 0x00E0) {
            const TCanvasFont previous = c.Font();
            tQuorFontInfo sym = fi;
            sym.name = "SYMBOL";
            SelectFont(sym, 1.0);
            c.TextOut(X, Y, QString(QChar(0x03B1)));
            c.SetFont(previous);
        } else if (std::abs(1 - s) >= 1e-5) {
            const TCanvasFont previous = c.Font();
            SelectFont(fi, s);
            c.TextOut(X, Y, QString(ch));
            c.SetFont(previous);
        } else {
            c.TextOut(X, Y, QString(ch));
        }
        const double factor = widths ? GetGlyphWidthFactor(VecFontRegistry(), charset,
                                                           VecGlyphCode(ch.unicode()), style)
                                     : 1.0;
        // A character of width 5 moves x on by 5, and by 3 when it is drawn at 0.6. Size and shift
        // are then reset, so a caret affects a single character.
        x += factor * w * s;
        s = 1;
        r = 0;
        ++i;
    }
}

void TQuorIMGPainter::SetFractionText(QString& text, const tCadExtraEnt& aex, tKoord& atxtkoord,
                                      const QRect& arect, const tQuorFontInfo& afi, double afx,
                                      double afy, double& asz) {
    int32_t whole = 0, denominator = 0, numerator = 0;
    QString suffix, prefix;
    // Text that is no fraction is drawn in the normal font, moved by its own width along the text
    // direction, and asz returns that width.
    if (!ParseFractionText(text, whole, denominator, suffix, prefix, numerator)) {
        const double W = GetStrokeTextWidth(text, aex.txtstyle, aex.txtcharset, false) * aex.txtf_b;
        tKoord p = atxtkoord;
        TQuorIMG::SetTxtKoord(p, aex.txtwinkel, W, 0);
        DrawTrueTypeText(p, aex.txtori, aex.txtoriv, aex.txtwinkel, aex.txtf_b, aex.txtf_h, afx,
                         afy, text, aex.txtstyle, aex.txtcharset, afi, arect);
        asz = W;
        return;
    }
    // Nothing is drawn for a numerator of 0, and asz keeps the value the caller put in.
    if (numerator == 0) return;
    const TCanvasFont previous = c.Font();
    TCanvasFont small;
    small.Face = QString::fromLatin1(afi.name.Bytes());
    // Numerator and denominator get 55 percent of the size, cut to whole pixels: 28 becomes 15.
    small.Height = int(std::trunc(afi.v1 * 0.55));
    small.Width = int(std::trunc(afi.v2 * 0.55));
    small.Escapement = afi.v3;
    small.Weight = afi.v4;
    small.Italic = afi.v5 != 0;
    small.Underline = afi.v6 != 0;
    c.SetFont(small);
    const double fh = aex.txtf_h * 0.55, fb = aex.txtf_b * 0.55;
    const QString num = QString::number(numerator), den = QString::number(denominator);
    const double Wn = GetStrokeTextWidth(num, aex.txtstyle, aex.txtcharset, false) * fb;
    const double Wd = GetStrokeTextWidth(den, aex.txtstyle, aex.txtcharset, false) * fb;
    const double m = std::max(Wn, Wd);
    // Both numbers are anchored half the wider width away from the text point, to the side that
    // txtori tells, so they stand one above the other.
    const double o = aex.txtori != 0 ? -m / 2 : m / 2;
    // The smaller font is drawn as it stands: the scale of the characters is 1 here.
    tQuorFontInfo fi = afi;
    fi.v1 = small.Height;
    fi.v2 = small.Width;
    tKoord pn = atxtkoord;
    // The numerator stands 0.6 of the text height above the text point, at the level of the
    // fraction bar, and the denominator 0.1 below it.
    TQuorIMG::SetTxtKoord(pn, aex.txtwinkel, o, 0.6 * aex.txtf_h);
    DrawTrueTypeText(pn, aex.txtori, aex.txtoriv, aex.txtwinkel, fb, fh, afx, afy, num,
                     aex.txtstyle, aex.txtcharset, fi, arect);
    tKoord pd = atxtkoord;
    TQuorIMG::SetTxtKoord(pd, aex.txtwinkel, o, -0.1 * aex.txtf_h);
    DrawTrueTypeText(pd, aex.txtori, aex.txtoriv, aex.txtwinkel, fb, fh, afx, afy, den,
                     aex.txtstyle, aex.txtcharset, fi, arect);
    c.SetFont(previous);
    tKoord b0 = atxtkoord, b1 = atxtkoord;
    TQuorIMG::SetTxtKoord(b0, aex.txtwinkel, 0, 0.6 * aex.txtf_h);
    TQuorIMG::SetTxtKoord(b1, aex.txtwinkel, aex.txtori != 0 ? -m : m, 0.6 * aex.txtf_h);
    int x0, y0, x1, y1;
    g.World2Screen(b0.X, b0.Y, afx, afy, x0, y0, arect);
    g.World2Screen(b1.X, b1.Y, afx, afy, x1, y1, arect);
    // Pattern 3 is the solid one. The bar goes through the device mapping of World2Screen, since
    // DrawPatternLine takes pixels.
    DrawPatternLine(x0, y0, x1, y1, 3);
    // Returns 2.05 times the wider width as the room the fraction takes, 8.2 for a width of 4.
    asz = 1.05 * m + m;
}
