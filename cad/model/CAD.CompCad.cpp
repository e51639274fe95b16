/*
 * Moves, turns, mirrors and scales CAD entities by a list of entries, and resolves block
 * references into loose entities by means of such lists. The Add methods fill the list, and an
 * entity then runs through the entries in their order, which matters because a later entry works
 * on the result of the earlier ones. Strokes, which are two points and little else, take a
 * vectorised path in runs; other kinds go through ApplyToEnt or ApplyToExtra, which also correct
 * angles, sizes and text sides. Resolving a reference turns its factors, angle and insertion point
 * into a list, places the entities of the definition through it and calls itself for nested
 * references, with one budget shared by the whole walk.
 */
#include "cad/model/CAD.CompCad.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "cad/model/CAD.Geometry.h"
#include "cad/model/CAD.Math.h"
#include "cad/model/CAD.PolyInfo.h"
#include "cad/model/CAD.Routines.h"
#include "cad/model/CAD.TextFrames.h"
#include "cad/model/CAD.Textures.h"
#include "cad/model/CadHandleTable.h"
#include "foundation/Basics.h"
#include "foundation/DoubleTools.h"
#include "foundation/text/LanguageTr.h"
#include "platform/rtl/AnsiCodePage.h"

namespace {

// Corrects by one full turn at most, so field must already lie in [0, 2 pi) and d be no larger
// than a turn. Example: 3/2 pi plus pi gives 5/2 pi, stored as pi/2.
void AddAngle(double& field, double d) {
    field += d;
    if (field >= kTwoPi)
        field -= kTwoPi;
    else if (field < 0)
        field += kTwoPi;
}

// Reads a packed field into the local v, runs the statements on it, writes it back: no
// reference may bind to an unaligned field.
#define UPD(field, ...)   \
    do {                  \
        auto v = (field); \
        __VA_ARGS__;      \
        (field) = v;      \
    } while (0)

// With y pointing up a positive angle turns clockwise: (1, 0) about the origin with c = 0 and s =
// 1 becomes (0, -1). Both differences are taken first, because p.X is overwritten before p.Y is
// computed.
void Rotate(tKoord& p, double cx, double cy, double c, double s) {
    const double dx = p.X - cx, dy = p.Y - cy;
    p.X = cx + dx * c + dy * s;
    p.Y = cy - dx * s + dy * c;
}

// Kept out of line: mirrors are rare beside moves, turns and scalings, which stay small enough
// to inline into every point of every entity. Points go by value, so that a caller's points
// stay in registers.
[[gnu::noinline]] tKoord Mirrored(const tCadFunc& f, tKoord p) {
    // A mirror keeps its angle in degrees, while a rotation entry keeps radians.
    const double phi = f.angle * kDegToRad;
    double x = p.X - f.x, y = p.Y - f.y;
    // Turns the point into the frame of the axis, flips one coordinate and turns it back. Example:
    // with 45 degrees, axis 0 and the origin as centre, (1, 0) becomes (0.707, -0.707), is flipped
    // to (0.707, 0.707) and ends at (0, 1).
    if (f.angle != 0) {
        const double c = std::cos(phi), s = std::sin(phi);
        const double x2 = x * c + y * s, y2 = -x * s + y * c;
        x = x2;
        y = y2;
    }
    if (f.axis == 0)
        y = -y;
    else
        x = -x;
    if (f.angle != 0) {
        const double c = std::cos(phi), s = std::sin(phi);
        const double x2 = x * c - y * s, y2 = x * s + y * c;
        x = x2;
        y = y2;
    }
    return tKoord{x + f.x, y + f.y};
}

void MirrorPoint(const tCadFunc& f, tKoord& p) { p = Mirrored(f, p); }

// One entry of kind K on one point; the switch over the kinds stays out of loops over many.
template <uint8_t K>
inline tKoord MovedAs(const tCadFunc& f, tKoord p) {
    if constexpr (K == kFuncMove) {
        return tKoord{p.X + f.x, p.Y + f.y};
    } else if constexpr (K == kFuncQuarter) {
        // Gives what Rotate gives for 90 degrees, but by swapping coordinates, so no rounded
        // cosine of a right angle creeps in: (1, 0) about the origin goes to (0, -1), or to (0, 1)
        // when negative.
        const double dx = p.X - f.x, dy = p.Y - f.y;
        if (f.negative) return tKoord{f.x - dy, f.y + dx};
        return tKoord{f.x + dy, f.y - dx};
    } else if constexpr (K == kFuncMirror) {
        return Mirrored(f, p);
    } else if constexpr (K == kFuncScale) {
        return tKoord{f.x + (p.X - f.x) * f.fx, f.y + (p.Y - f.y) * f.fy};
    } else if constexpr (K == kFuncRotate) {
        Rotate(p, f.x, f.y, f.cosA, f.sinA);
        return p;
    } else {
        return p;
    }
}

inline tKoord Moved(const tCadFunc& f, tKoord p) {
    switch (f.kind) {
        case kFuncMove:
            return MovedAs<kFuncMove>(f, p);
        case kFuncQuarter:
            return MovedAs<kFuncQuarter>(f, p);
        case kFuncMirror:
            return MovedAs<kFuncMirror>(f, p);
        case kFuncScale:
            return MovedAs<kFuncScale>(f, p);
        case kFuncRotate:
            return MovedAs<kFuncRotate>(f, p);
        default:
            return p;
    }
}

// Both points of a stroke as they lie in its record: p0.X, p0.Y, p1.X, p1.Y.
using tStrokePoints = double __attribute__((vector_size(32)));

// x and y for both points (a macro: a function handing out such a vector would change the
// calling convention between processors).
#define PER_AXIS(x, y) (tStrokePoints{(x), (y), (x), (y)})

// One entry made ready for strokes: its constants as whole vectors, built once per run.
struct tStrokeStep {
    tStrokePoints c;  // the move, or the centre
    tStrokePoints a;  // quarter turn: the signs; scaling: the factors; rotation: by x
    tStrokePoints b;  // rotation: by y
    // Read for mirrors, which go back to the entry itself; the entry must therefore stay in place
    // as long as the step is used.
    const tCadFunc* f;
    uint8_t kind;
};

[[gnu::always_inline]] inline tStrokeStep StrokeStep(const tCadFunc& f) {
    tStrokeStep s{PER_AXIS(f.x, f.y), PER_AXIS(0, 0), PER_AXIS(0, 0), &f, f.kind};
    if (f.kind == kFuncQuarter) s.a = f.negative ? PER_AXIS(-1, 1) : PER_AXIS(1, -1);
    if (f.kind == kFuncScale) s.a = PER_AXIS(f.fx, f.fy);
    if (f.kind == kFuncRotate) {
        // The columns of the matrix in Rotate: a is multiplied by the x difference and b by the y
        // difference, which gives dx * cos + dy * sin for X and -dx * sin + dy * cos for Y.
        s.a = PER_AXIS(f.cosA, -f.sinA);
        s.b = PER_AXIS(f.sinA, f.cosA);
    }
    return s;
}

#undef PER_AXIS

// Moved on both points of a stroke, in the same operations in the same order, so the results
// are the same to the bit: a - b is a + -b, and -(a * b) is a * -b. Tests, not a jump table:
// over a run the entry is the same, and each test is foreseen. The points go by reference for
// the reason PER_AXIS is a macro.
[[gnu::always_inline]] inline void MoveStroke(const tStrokeStep& s, tStrokePoints& p) {
    if (s.kind == kFuncMove) {
        p += s.c;
    } else if (s.kind == kFuncRotate) {
        const tStrokePoints d = p - s.c;
        // The shuffles spread dx, dx and dy, dy over the two lanes of each point. The brackets
        // keep the order of additions used in Rotate; another order could change the last bits.
        p = (s.c + __builtin_shufflevector(d, d, 0, 0, 2, 2) * s.a) +
            __builtin_shufflevector(d, d, 1, 1, 3, 3) * s.b;
    } else if (s.kind == kFuncScale) {
        p = s.c + (p - s.c) * s.a;
    } else if (s.kind == kFuncQuarter) {
        const tStrokePoints d = p - s.c;
        // Swaps the differences to dy, dx within each point and lets the signs in a finish the
        // turn.
        p = s.c + __builtin_shufflevector(d, d, 1, 0, 3, 2) * s.a;
    } else if (s.kind == kFuncMirror) {
        const tKoord a = Mirrored(*s.f, tKoord{p[0], p[1]});
        const tKoord b = Mirrored(*s.f, tKoord{p[2], p[3]});
        p = tStrokePoints{a.X, a.Y, b.X, b.Y};
    }
}

inline void MovePoint(const tCadFunc& f, tKoord& p) { p = Moved(f, p); }

// The stored point is copied into a plain tKoord and back, since MovePoint needs a reference to an
// aligned one.
void Pt(const tCadFunc& f, tKoordRec& r) {
    tKoord k = r;
    MovePoint(f, k);
    r = k;
}

// The factor of the smaller magnitude when one is below 1, else of the larger (fy on ties).
double Dominant(double fx, double fy) {
    // Examples: 0.5 and 3 give 0.5, 2 and 3 give 3, and 0.5 and 0.2 give 0.2. The sign of the
    // chosen factor is kept.
    if (std::fabs(fx) < 1 || std::fabs(fy) < 1) return std::fabs(fx) < std::fabs(fy) ? fx : fy;
    return std::fabs(fx) > std::fabs(fy) ? fx : fy;
}

// The turn angle of a rotation-like entry in the rotation sense.
double TurnOf(const tCadFunc& f) {
    // A quarter turn leaves its angle field at zero, so the angle comes from the flag. The callers
    // ask for turns alone; for a mirror the field would be in degrees.
    if (f.kind == kFuncQuarter) return f.negative ? -kHalfPi : kHalfPi;
    return f.angle;
}

// The direction angle of H - P in radians after a mirror, as the new text angle.
double MirroredTextAngle(const tCadFunc& f, const tKoord& pos, double angle) {
    // Takes a second point 10 units off along the text direction, mirrors both and reads the new
    // direction from them. pos must be the position before the mirror, since it is mirrored here.
    // The result lies between minus a full turn and 0.
    tKoord h{pos.X - 10, pos.Y};
    Rotate(h, pos.X, pos.Y, std::cos(angle), std::sin(angle));
    tKoord p = pos;
    MirrorPoint(f, h);
    MirrorPoint(f, p);
    const double dx = h.X - p.X, dy = h.Y - p.Y;
    double deg = (dx == 0 && dy == 0) ? 0 : std::atan2(dy, dx) * 180 / M_PI;
    if (deg < 0) deg += 360;
    return -deg * kDegToRad;
}

// Linear-dimension style mirror of an angle field (also fillwin, labelwin).
double MirrorLinear(double a, const tCadFunc& f) {
    // Example without an axis angle: pi/4 becomes 3/4 pi for axis 0 and 7/4 pi for the other axis.
    // With axis 0, 3/2 pi gives -pi/2 at first, which the added full turn brings back to 3/2 pi.
    const double phi = f.angle * kDegToRad;
    if (f.axis == 0) {
        double v = M_PI - (a + phi);
        if (v < 0) v += kTwoPi;
        return v - phi;
    }
    return kTwoPi - (a + phi) - phi;
}

void ArcScale(const tCadFunc& f, tKoord& M, tKoord& S, double& w) {
    // An even scaling keeps the shape, so the two points are enough and the sweep w stays as it
    // is.
    if (std::fabs(f.fx - f.fy) < 1e-5) {
        MovePoint(f, M);
        MovePoint(f, S);
        return;
    }
    tKoord E;
    // Unevenly scaled, a circle would become an ellipse, which an arc cannot hold. So the end
    // point is worked out before anything moves, and an arc through the scaled start and end is
    // sought instead.
    PolarMoveKoord(M, S, E, w);
    MovePoint(f, M);
    MovePoint(f, S);
    MovePoint(f, E);
    const tKoord mid{(S.X + E.X) / 2, (S.Y + E.Y) / 2};
    tKoord foot = mid;
    // A second point on the perpendicular through the middle of the chord. The scaled centre is
    // dropped onto this line, so the new centre is equally far from both ends. If the projection
    // fails, the scaled centre stays.
    const tKoord mid2{mid.X - (S.Y - E.Y), mid.Y + (S.X - E.X)};
    if (ProjectKoordOnLine(M, foot, mid2)) M = foot;
    const double old = w;
    w = DirectionAngleCCW(S.X - M.X, S.Y - M.Y) - DirectionAngleCCW(E.X - M.X, E.Y - M.Y);
    // The difference of two directions can be a full turn off; the sign of the old sweep decides.
    // With a positive old sweep, -3/2 pi becomes pi/2, so the arc keeps its sense.
    if (w < 0 && old > 0)
        w += kTwoPi;
    else if (w > 0 && old < 0)
        w -= kTwoPi;
}

int16_t ScaleLineScale(int16_t ms, double fx) {
    // The stored code is the factor times 100 when it is 1 or more, and minus 100 divided by the
    // factor below that. Example: 100 scaled by 0.5 gives the factor 0.5, stored as -200; read
    // back, -200 gives -2 and then 0.5 again.
    double f = ms / 100.0;
    if (f < 0) f = -1 / f;
    if (std::fabs(f) < 1e-5) f = 1;
    f *= fx;
    const double code = f >= 1 ? f * 100 : -100 / f;
    // Written as a negated test so that NaN is caught too, as well as the infinite code a factor
    // of 0 gives. Both must be turned away before the conversion to 16 bits.
    if (!(std::fabs(code) <= 32000)) return 0;
    return int16_t(std::lround(code));
}

void DeriveAngularDimension(tCadExtraEnt& e) {
    // Read before it is overwritten below: it tells whether the dimension showed the angle between
    // its legs or the rest of the full turn.
    const double oldAngle = e.bemwinkel;
    tKoord l1b = e.lin1b, l1 = e.lin1, l2 = e.lin2;
    double w1 = DirectionAngleCCW(l1b.X - l1.X, l1b.Y - l1.Y);
    double w2 = DirectionAngleCCW(l2.X - l1.X, l2.Y - l1.Y);
    tKoord l2b = e.lin2b;
    auto swap = [&] {
        std::swap(w1, w2);
        std::swap(l1b, l2);
    };
    // The two swaps order the legs so that the way from w1 up to w2 is the smaller angle, and the
    // leg points go along. Example: 350 and 10 degrees become 10 and 350, are swapped back for
    // being 340 apart, and then give w1 = -10 with an angle of 20.
    if (w1 > w2) swap();
    if (std::fabs(w1 - w2) > M_PI) swap();
    double a = w2 - w1;
    if (a < 0) {
        w1 -= kTwoPi;
        a += kTwoPi;
    }
    // If the old angle was above a half turn, the larger side is kept: 20 degrees becomes 340.
    if (oldAngle > M_PI) a = kTwoPi - a;
    e.lin1b = l1b;
    e.lin2 = l2;
    e.lin2b = l2b;
    e.bemwin1 = w1;
    e.bemwin2 = w2;
    e.bemwinkel = a;
}

void PolyPoints(const tCadFunc& f, tCadExtraEnt& e, uint32_t list, tKoordRec& start) {
    tOpenArray* poly = CadHandles::Get<tOpenArray>(list);
    if (f.kind == kFuncScale && std::fabs(f.fx - f.fy) >= 1e-5) {
        // Arcs keep their shape through the arc scaling; the unscaled points run along. An arc
        // next to a kind-5 record is scaled as the doubled arc through that record's point.
        tKoord cur = start;
        Pt(f, start);
        if (!poly) return;
        const int count = poly->GetSize();
        // The records are changed in a copy, since an arc looks at the next record and may write
        // to the one before it. They go back into the list when the walk is done.
        std::vector<tPolyPoint> recs(static_cast<size_t>(count));
        for (int n = 0; n < count; ++n) poly->GetEnt(n + 1, &recs[size_t(n)]);
        for (int n = 0; n < count; ++n) {
            tPolyPoint& r = recs[size_t(n)];
            tKoord p{r.X, r.Y};
            if (IsArcPolyPointKind(r.kind)) {
                double w = r.winkel;
                tKoord end;
                // The old end of this arc and so the old start of the next piece; ArcScale changes
                // p and the sweep, so it must be found before that.
                PolarMoveKoord(p, cur, end, w);
                // The kind-5 record before this arc is the middle of a doubled arc. Turning back
                // by w from the middle gives its start; the whole arc of 2 * w is scaled, half of
                // the new sweep becomes w, and the middle is placed again and stored in the record
                // before.
                if (n > 0 && recs[size_t(n - 1)].kind == 5) {
                    tKoord s;
                    PolarMoveKoord(p, cur, s, -w);
                    double w2 = 2 * w;
                    ArcScale(f, p, s, w2);
                    w = w2 / 2;
                    tKoord mid;
                    PolarMoveKoord(p, s, mid, w);
                    recs[size_t(n - 1)].X = mid.X;
                    recs[size_t(n - 1)].Y = mid.Y;
                } else {
                    // The first half of such a doubled arc: it is scaled with twice its sweep, so
                    // that both halves get the same circle. The modulo lets the last record look
                    // at the first, as the outline may close there.
                    const bool nextIs5 = recs[size_t((n + 1) % count)].kind == 5;
                    tKoord s = cur;
                    double ww = nextIs5 ? 2 * w : w;
                    ArcScale(f, p, s, ww);
                    w = nextIs5 ? ww / 2 : ww;
                }
                cur = end;
                r.winkel = w;
            } else {
                cur = p;
                MovePoint(f, p);
            }
            r.X = p.X;
            r.Y = p.Y;
        }
        for (int n = 0; n < count; ++n) poly->PutEnt(n + 1, &recs[size_t(n)]);
        return;
    }
    Pt(f, start);
    // The start point has been moved even when there is no point list behind the handle.
    if (!poly) return;
    for (int n = 1; n <= poly->GetSize(); ++n) {
        tPolyPoint r;
        poly->GetEnt(n, &r);
        tKoord p{r.X, r.Y};
        MovePoint(f, p);
        r.X = p.X;
        r.Y = p.Y;
        // A mirror reverses the sense in which an arc is run through.
        if (f.kind == kFuncMirror && IsArcPolyPointKind(r.kind)) r.winkel = -r.winkel;
        poly->PutEnt(n, &r);
    }
    (void)e;
}

// Width and height of a text or area: by their own factors when it lies along an axis, else
// both by the dominant one.
void ScaleBoxSizes(double angle, float& w, float& h, double fx, double fy, double D) {
    const double a = std::fabs(angle);
    const bool axial = a < 1e-5 || std::fabs(a - 1.570796326794897) < 0.05;
    // Example with the factors 2 and 3: at angle 0 the width doubles and the height triples; at
    // 0.5 radians both are tripled, so that a slanted box keeps its proportions.
    w = float(w * (axial ? fx : D));
    h = float(h * (axial ? fy : D));
}

void RotateTexture(tCadExtraEnt& e, double deg) {
    // An entity without a texture is left alone. The angle is in degrees, unlike most angles here.
    if (auto* t = CadHandles::Get<TCADTextureReference>(e.TextureReference)) t->Rotate(deg);
}

// A text marked as mirrored becomes an unmirrored one of the same appearance; an area keeps
// its angle (the no-text marker) and gets the same placement.
void MirroredTextStep(const tUtilCompCad& list, tCadExtraEnt& e) {
    if (!list.AlignMirroredText) return;
    const bool top = list.TextOriginAtTop();
    const int16_t rot = list.TextViewRotation();
    if (e.typ == EXTRA_AREA) {
        // GetTextFrame changes sizes, angle and position together, so they are held in locals and
        // all four written back. The field names differ between areas and texts, hence the two
        // nearly equal halves.
        float w = e.ber_b, h = e.ber_h;
        double a = e.berwinkel;
        tKoord p = e.berp;
        GetTextFrame(NoTextMarker(), 0, 'P', 0, 0, w, h, a, p, top, e.SichtVonLinks, rot);
        e.ber_b = w;
        e.ber_h = h;
        e.berwinkel = a;
        e.berp = p;
        return;
    }
    float w = e.txtf_b, h = e.txtf_h;
    double a = e.txtwinkel;
    tKoord p = e.txtp;
    GetTextFrame(StoredShortStringToText(e.txtstr.View()), e.txtstyle, e.txtcharset,
                 uint8_t(e.txtori), uint8_t(e.txtoriv), w, h, a, p, top, e.SichtVonLinks, rot);
    e.txtf_b = w;
    e.txtf_h = h;
    e.txtwinkel = a;
    e.txtp = p;
}

// Where an elevation or cross-section moves, the entities it holds move along.
void MoveNestedEnts(const tUtilCompCad& moves, const tCadExtraEnt& e) {
    // TransformEnt comes back here for an elevation or cross-section inside another. The counter,
    // one per thread, ends the descent at kMaxBlockDepth even where drawings hold each other in a
    // circle.
    thread_local int depth = 0;
    tCadArray* nested = tCadArray::FromHandle(GetExtraHandle(e, ElevationElementsOffset(e)));
    if (!nested || depth >= kMaxBlockDepth) return;
    ++depth;
    tCadExtraEnt x;
    for (int i = 1; i <= nested->GetSize(); ++i) {
        tCadRealEnt* ent = nested->GetCadEntPtr(i);
        // An entity whose extra index lies outside the table gets a cleared record of its own, so
        // it neither reads a foreign record nor writes one back.
        if (ent->typ == CAD_EXTRA && ent->extraent >= 1 &&
            ent->extraent <= nested->Extras().GetSize()) {
            nested->Extras().GetEnt(ent->extraent, &x);
            moves.TransformEnt(*ent, x);
            nested->Extras().PutEnt(ent->extraent, &x);
        } else {
            InitCadExtraEnt(x);
            moves.TransformEnt(*ent, x);
        }
    }
    --depth;
}

void ApplyToExtra(const tUtilCompCad& list, const tCadFunc& f, tCadRealEnt& ent, tCadExtraEnt& e) {
    const bool turn = f.kind == kFuncQuarter || f.kind == kFuncRotate;
    const double q = turn ? TurnOf(f) : 0;
    // Used in the mirror branches alone, where the angle of the entry is in degrees.
    const double phi = f.angle * kDegToRad;
    const double fx = f.fx, fy = f.fy, D = Dominant(fx, fy);
    const bool keep = f.keepSizes != 0;
    switch (e.typ) {
        case EXTRA_TEXT:
        case EXTRA_MULTITEXT:
        case EXTRA_BIGTEXT: {
            // Must come before the point moves, since the new angle is worked out from the old
            // position. Big texts have their angle and sizes changed by sign further down.
            if (f.kind == kFuncMirror && e.typ != EXTRA_BIGTEXT)
                e.txtwinkel = MirroredTextAngle(f, e.txtp, e.txtwinkel);
            Pt(f, e.txtp);
            if (e.typ == EXTRA_MULTITEXT || (e.typ == EXTRA_BIGTEXT && e.bigtext != 0))
                Pt(f, e.namedp);
            if (turn) UPD(e.txtwinkel, AddAngle(v, q));
            if (f.kind == kFuncMirror) {
                if (e.typ == EXTRA_BIGTEXT) {
                    if (f.axis == 0)
                        UPD(e.bigsizey, v = -v);
                    else
                        UPD(e.bigsizex, v = -v);
                    UPD(e.txtwinkel, v = -v);
                } else if (f.axis == 0) {
                    UPD(e.txtf_b, v = -v);
                }
                if (f.axis == 1 && e.txtori != _center)
                    e.txtori = e.txtori == _left ? _right : _left;
            }
            // With keep the scaling reaches the positions, already moved above, and leaves the
            // size of the text alone.
            if (f.kind == kFuncScale && !keep) {
                if (e.typ == EXTRA_BIGTEXT) {
                    UPD(e.bigsizex, v *= D);
                    UPD(e.bigsizey, v *= D);
                    UPD(e.bigpt, v *= D);
                } else {
                    float w = e.txtf_b, h = e.txtf_h;
                    ScaleBoxSizes(e.txtwinkel, w, h, fx, fy, D);
                    e.txtf_b = w;
                    e.txtf_h = h;
                }
            }
            // Comes last because it works from the finished angle, sizes and position.
            if ((turn || f.kind == kFuncMirror) && e.typ != EXTRA_BIGTEXT && e.txtspiegeln)
                MirroredTextStep(list, e);
            break;
        }
        case EXTRA_LINDIM:
        case EXTRA_ANGDIM:
        case EXTRA_RADDIM:
        case EXTRA_DIADIM: {
            const bool radial = e.typ == EXTRA_RADDIM || e.typ == EXTRA_DIADIM;
            if (radial) {
                Pt(f, e.lin1);
                Pt(f, e.bemp);
            } else {
                Pt(f, e.lin1b);
                Pt(f, e.lin1);
                Pt(f, e.lin2);
                Pt(f, e.bemp);
                if (e.typ == EXTRA_LINDIM || f.kind == kFuncMove || f.kind == kFuncScale)
                    Pt(f, e.lin2b);
            }
            if (e.typ == EXTRA_LINDIM) {
                if (turn) UPD(e.bemwinkel, AddAngle(v, q));
                if (f.kind == kFuncRotate)
                    UPD(e.ortho_win, double d = v; AddAngle(d, q); v = float(d));
                // A quarter turn exchanges the placements 1 and 2, as 3 - 1 is 2 and 3 - 2 is 1;
                // other values stay.
                if (f.kind == kFuncQuarter && (e.bemlage == 1 || e.bemlage == 2))
                    e.bemlage = uint8_t(3 - e.bemlage);
                if (f.kind == kFuncMirror) UPD(e.bemwinkel, v = MirrorLinear(v, f));
            } else if (radial) {
                // The angle of radial dimensions runs against that of linear ones, so the turn is
                // subtracted here.
                if (turn) UPD(e.bemwinkel, AddAngle(v, -q));
                if (f.kind == kFuncMirror) {
                    // Example without an axis angle: 30 degrees becomes 330 for axis 0 and 150 for
                    // the other; 200 degrees with the other axis gives -20 and is lifted to 340.
                    UPD(e.bemwinkel, {
                        double w = (f.axis == 0 ? kTwoPi : M_PI) - (v - phi);
                        if (w < 0) w += kTwoPi;
                        v = w + phi;
                    });
                    if (f.axis == 1 && !list.AlignMirroredText) UPD(e.bemf_b, v = -v);
                }
                if (f.kind == kFuncScale) UPD(e.bemradius, v *= D);
            } else if (turn || f.kind == kFuncMirror) {
                if (f.kind == kFuncMirror && f.axis == 1 && !list.AlignMirroredText)
                    UPD(e.bemf_b, v = -v);
                // The angles are worked out again from the moved legs instead of being turned, so
                // the points must have been moved before.
                DeriveAngularDimension(e);
            }
            if (f.kind == kFuncScale) {
                if (!keep) {
                    UPD(e.bemf_b, v *= fx);
                    UPD(e.bemf_h, v *= fy);
                    UPD(e.mass_breite, v *= fx);
                    UPD(e.mass_orgbreite, v *= fx);
                }
                if (!radial) {
                    UPD(e.AbstandBezugskante, v = float(v * fx));
                    // Measured between the points scaled above, so that the stored distance agrees
                    // with them whatever the two factors were.
                    e.abstand = KoordDistance(e.lin1b, e.lin2b);
                }
            }
            break;
        }
        case EXTRA_POLY:
        case EXTRA_OUTLINE:
            PolyPoints(f, e, e.poly, e.startp);
            if (turn) {
                UPD(e.fillwin, AddAngle(v, -q));
                RotateTexture(e, -q * 180 / M_PI);
            }
            if (f.kind == kFuncMirror) {
                UPD(e.fillwin, v = MirrorLinear(v, f));
                if (f.axis == 1) {
                    // The old type is held in t. Comparing with the field itself would let the
                    // second test undo the first: 1 would become 2 and at once 1 again.
                    const int16_t t = e.filltype;
                    static const int16_t pairs[][2] = {{1, 2}, {3, 4}, {12, 13}};
                    for (const auto& p : pairs) {
                        if (t == p[0]) e.filltype = p[1];
                        if (t == p[1]) e.filltype = p[0];
                    }
                }
                // The argument is a difference to the present angle. With axis 0, no axis angle
                // and a texture at 30 degrees it is 120, which leads to the mirrored direction of
                // 150.
                if (auto* tex = CadHandles::Get<TCADTextureReference>(e.TextureReference))
                    tex->Rotate((f.axis == 0 ? 180.0 : 360.0) - 2 * tex->AngleDeg() + 2 * f.angle);
            }
            if (f.kind == kFuncScale) UPD(e.filldist, v *= (fx + fy) / 2);
            break;
        case EXTRA_LABEL: {
            Pt(f, e.labelp);
            tBLine line = e.labelline;
            Pt(f, line.l.p0);
            Pt(f, line.l.p1);
            e.labelline = line;
            if (turn) UPD(e.labelwin, AddAngle(v, q));
            if (f.kind == kFuncMirror) {
                UPD(e.labelwin, v = MirrorLinear(v, f));
                // The sides are exchanged for either axis, while texts exchange theirs for axis 1
                // alone.
                if (e.labelorih != _center) e.labelorih = e.labelorih == _left ? _right : _left;
            }
            if (f.kind == kFuncScale && !keep) UPD(e.labelpt, v *= D);
            break;
        }
        case EXTRA_AREA:
            if (f.kind == kFuncMirror) {
                // As with texts, the angle needs the position before the mirror, so this stands
                // above the move of the point.
                e.berwinkel = MirroredTextAngle(f, e.berp, e.berwinkel);
                UPD(e.ber_b, v = -v);
            }
            Pt(f, e.berp);
            if (f.kind == kFuncMirror && e.berspiegeln && (f.axis == 1 || uint8_t(e.bertyp) != 8))
                MirroredTextStep(list, e);
            if (turn) UPD(e.berwinkel, AddAngle(v, q));
            if (f.kind == kFuncScale) {
                float w = e.ber_b, h = e.ber_h;
                ScaleBoxSizes(e.berwinkel, w, h, fx, fy, D);
                e.ber_b = w;
                e.ber_h = h;
            }
            break;
        case EXTRA_BLOCK:
            Pt(f, e.blockins);
            if (turn) UPD(e.blockdreh, AddAngle(v, q));
            if (f.kind == kFuncMirror) {
                // A mirrored block is stored as a turn with a negative factor. Example for axis 0
                // without an axis angle: 30 degrees and the factor 1 become -30 degrees and -1 in
                // y; AddAngle then lifts the angle to 330.
                if (f.axis == 0) {
                    UPD(e.blockdreh, v = -v);
                    UPD(e.blockfaky, v = -v);
                    UPD(e.blockdreh, AddAngle(v, -2 * phi));
                } else {
                    UPD(e.blockfakx, v = -v);
                    // Adding 0 serves to bring the negated angle back into the range of one turn.
                    UPD(e.blockdreh, v = -v; AddAngle(v, 0));
                }
            }
            if (f.kind == kFuncScale) {
                UPD(e.blockfakx, v *= fx);
                UPD(e.blockfaky, v *= fy);
            }
            break;
        case EXTRA_FOIL:
            PolyPoints(f, e, e.finfo, e.fstart);
            if (f.kind == kFuncMirror) UPD(e.folie_winkel, v = -v);
            if (f.kind == kFuncScale) {
                const double m = (fx + fy) / 2;
                UPD(e.folie_abstand, v *= m);
                UPD(e.folie_radius, v *= m);
                UPD(e.folie_schraff, v *= m);
                // A zoom of practically zero counts as 1 before scaling: 0 scaled by 2 becomes 2
                // and does not stay 0.
                UPD(e.folie_zoom, if (std::fabs(v) < 1e-5) v = 1; v *= fx);
            }
            break;
        case EXTRA_ELEVATION:
        case EXTRA_CROSSSECTION:
            // Turns, mirrors and scalings leave these as they are. The entities they hold are
            // moved once at the end of TransformEntUnchecked.
            if (f.kind == kFuncMove) Pt(f, ent.p0);
            break;
        default:
            break;
    }
}

bool IsStrokeKind(uint8_t typ) {
    // For these kinds the geometry lies wholly in p0 and p1, which lets them take the fast path. A
    // kind with an angle or radius to correct must not be added here.
    return typ == CAD_LINE || typ == CAD_DIMSTROKE || typ == CAD_TEXTSTROKE;
}

// The line scale of an entity after a scaling entry.
void ScaleLineScaleField(const tCadFunc& f, tCadRealEnt& ent) {
    // One line scale cannot express two different factors, so an uneven scaling clears it. A value
    // of 0 means none is set and stays 0.
    if (std::fabs(f.fx - f.fy) >= 1e-5)
        ent.ms = 0;
    else if (ent.ms != 0)
        ent.ms = ScaleLineScale(ent.ms, f.fx);
}

// What a stroke placed for a block reference takes from the reference.
struct tStrokePlacing {
    ByteBool mark;
    uint8_t layer;
    int32_t block;
    // Tells whether col applies; otherwise a stroke keeps the colour it has in the definition.
    bool colour;
    uint8_t col;
};

// The strokes from[0, count) through the first n of steps (n > 0), or through N of them when N
// is given: a short list is unrolled and its constants stay in registers. Moving, from and to
// are one, and the walk stops at the first record that is no stroke (answering where); placing,
// every record is a stroke, copied to its place in to with the reference's marks, then moved.
template <int N, bool Placing>
[[gnu::always_inline]] inline int StrokesThrough(const tStrokeStep* steps, int n,
                                                 const tCadFunc* funcs, bool lineScales,
                                                 bool uneven, const unsigned char* const* from,
                                                 unsigned char* const* to, int count,
                                                 const tStrokePlacing& place) {
    // The array has one element when N is 0, since an array of length 0 is not allowed; it is then
    // left unused.
    tStrokeStep fixed[N > 0 ? N : 1];
    if constexpr (N > 0) {
        for (int i = 0; i < N; ++i) fixed[i] = steps[i];
        steps = fixed;
        n = N;
    }
    // A copy of its own, which no store through a record can touch: it stays in registers.
    const tStrokePlacing ref = place;
    for (int r = 0; r < count; ++r) {
        const unsigned char* source = from[r];
        auto* ent = reinterpret_cast<tCadRealEnt*>(to[r]);
        if constexpr (!Placing)
            if (!IsStrokeKind(ent->typ)) return r;
        // The points are read before the copy is written: read back from it, they would wait
        // for its stores to land.
        tStrokePoints p;
        // Copies 32 bytes, both points at once. memcpy is needed because the fields of the packed
        // record may lie unaligned.
        std::memcpy(&p, source + offsetof(tCadRealEnt, p0), sizeof p);
        if constexpr (Placing) {
            std::memcpy(ent, source, sizeof *ent);
            ent->mark = ref.mark;
            ent->layer = ref.layer;
            ent->block = ref.block;
            if (ref.colour) ent->col = ref.col;
        }
        for (int i = 0; i < n; ++i) MoveStroke(steps[i], p);
        std::memcpy(&ent->p0, &p, sizeof p);
        // Without an uneven scaling only a stroke that has a line scale needs a look at it.
        if (lineScales && (uneven || ent->ms != 0))
            for (int i = 0; i < n; ++i)
                if (funcs[i].kind == kFuncScale) ScaleLineScaleField(funcs[i], *ent);
        if constexpr (Placing)
            if (ent->pat > 10) ent->pat = 3;
    }
    return count;
}

// StrokesThrough with the entries made ready once for the whole run.
template <bool Placing>
[[gnu::always_inline]] inline int StrokeRun(const tCadFunc* funcs, int nFuncs, bool keepLineScale,
                                            const unsigned char* const* from,
                                            unsigned char* const* to, int count,
                                            const tStrokePlacing& place) {
    // Strokes are read and written as one block of 32 bytes, which is right as long as p1 follows
    // p0 directly.
    static_assert(offsetof(tCadRealEnt, p1) == offsetof(tCadRealEnt, p0) + 16);
    constexpr int kSteps = 16;
    tStrokeStep own[kSteps];
    std::vector<tStrokeStep> more;
    tStrokeStep* steps = own;
    // Up to 16 entries fit on the stack; a longer list needs memory from the heap, once per run
    // and not per stroke.
    if (nFuncs > kSteps) {
        more.resize(size_t(nFuncs));
        steps = more.data();
    }
    bool lineScales = false, uneven = false;
    // Settles ahead of the loop whether line scales are touched at all, so that runs without a
    // scaling do not look at them.
    for (int i = 0; i < nFuncs; ++i) {
        steps[i] = StrokeStep(funcs[i]);
        if (funcs[i].kind == kFuncScale && !keepLineScale) {
            lineScales = true;
            uneven = uneven || std::fabs(funcs[i].fx - funcs[i].fy) >= 1e-5;
        }
    }
#define THROUGH(N) \
    StrokesThrough<N, Placing>(steps, nFuncs, funcs, lineScales, uneven, from, to, count, place)
    // A reference with a factor, a slanted turn and a move makes three entries, so the short cases
    // are common. An empty list lands in the default as well and moves nothing.
    switch (nFuncs) {
        case 1:
            return THROUGH(1);
        case 2:
            return THROUGH(2);
        case 3:
            return THROUGH(3);
        case 4:
            return THROUGH(4);
        default:
            return THROUGH(0);
    }
#undef THROUGH
}

// ThreadSanitizer's instrumentation runs inside the clones' resolvers, before the program is
// relocated, and crashes there: its builds take the default code alone.
#if defined(__SANITIZE_THREAD__)
#define STROKE_CLONES
#else
#define STROKE_CLONES [[gnu::target_clones("avx2", "default")]]
#endif

// Moves the strokes among records[from, to) in place, each through every entry in turn, up to
// the first record of another kind; answers where that lies (to when all were strokes). Where
// the processor has it, a stroke's four doubles move in one instruction; without fused
// multiply-add the results stay the same.
STROKE_CLONES int MoveStrokeRun(const tCadFunc* funcs, int nFuncs, bool keepLineScale,
                                unsigned char* const* records, int from, int to) {
    records += from;
    // StrokeRun counts from the shifted start, so from is added again: starting at 5 with three
    // strokes ahead it answers 8.
    return from + StrokeRun<false>(funcs, nFuncs, keepLineScale, records, records, to - from,
                                   tStrokePlacing{});
}

// Places count strokes, from[k] copied to to[k] with the reference's marks and moved there, as
// MoveStrokeRun moves them; a line type beyond 10 becomes 3, as when added.
STROKE_CLONES void PlaceStrokeRun(const tCadFunc* funcs, int nFuncs, bool keepLineScale,
                                  const unsigned char* const* from, unsigned char* const* to,
                                  int count, const tStrokePlacing& place) {
    StrokeRun<true>(funcs, nFuncs, keepLineScale, from, to, count, place);
}
#undef STROKE_CLONES

void ApplyToEnt(const tUtilCompCad& list, const tCadFunc& f, tCadRealEnt& ent) {
    const bool turn = f.kind == kFuncQuarter || f.kind == kFuncRotate;
    const double q = turn ? TurnOf(f) : 0;
    const double phi = f.angle * kDegToRad;
    if (f.kind == kFuncScale && !list.KeepLineScale) ScaleLineScaleField(f, ent);
    switch (ent.typ) {
        case CAD_LINE:
        case CAD_DIMSTROKE:
        case CAD_TEXTSTROKE:
            Pt(f, ent.p0);
            Pt(f, ent.p1);
            break;
        case CAD_ARC:
            // p0 is the centre and p1 the start of the arc. Scaling has to change the sweep
            // together with both points; for other entries the points can move on their own.
            if (f.kind == kFuncScale) {
                tKoord M = ent.p0, S = ent.p1;
                double w = ent.winkel;
                ArcScale(f, M, S, w);
                ent.p0 = M;
                ent.p1 = S;
                ent.winkel = w;
            } else {
                Pt(f, ent.p0);
                Pt(f, ent.p1);
                if (f.kind == kFuncMirror) UPD(ent.winkel, v = -v);
            }
            break;
        case CAD_CIRCLE:
        case CAD_VIEWPORT:
        case CAD_ARROW:
        case CAD_THICKSTROKE:
            Pt(f, ent.p0);
            // The radius takes a single factor, the dominant one, since a circle cannot hold two.
            if (f.kind == kFuncScale && (ent.typ == CAD_CIRCLE || ent.typ == CAD_ARROW))
                UPD(ent.radius, v *= Dominant(f.fx, f.fy));
            // Here p1 holds extents and no position: it is multiplied without regard to the centre
            // and is not touched by moves or turns.
            if (ent.typ == CAD_THICKSTROKE) {
                if (turn) UPD(ent.winkel, AddAngle(v, q));
                if (f.kind == kFuncScale) {
                    UPD(ent.p1.X, v *= f.fx);
                    UPD(ent.p1.Y, v *= f.fy);
                }
                if (f.kind == kFuncMirror) {
                    UPD(ent.p1.X, v = -v);
                    UPD(ent.winkel, {
                        if (f.axis == 0) {
                            // Gives the same result as MirrorLinear for the field.
                            double w = M_PI - (v + phi);
                            if (w < 0) w += kTwoPi;
                            v = w - phi;
                        } else {
                            v = kTwoPi - (v + phi) - phi;
                        }
                    });
                }
            }
            if (ent.typ == CAD_ARROW) {
                if (turn) UPD(ent.winkel, AddAngle(v, -q));
                // Example without an axis angle: 30 degrees becomes -30 for axis 0, which AddAngle
                // lifts to 330, and 150 for the other axis.
                if (f.kind == kFuncMirror)
                    UPD(ent.winkel, v = (f.axis == 0 ? 0.0 : M_PI) - (v - phi) + phi;
                        AddAngle(v, 0));
            }
            break;
        default:
            break;
    }
}

}  // namespace

// ---- The list --------------------------------------------------------------------------------

tCadFunc* tUtilCompCad::NewFunc(bool append, uint8_t kind) {
    // Without append the list starts anew, but the old entries stay in memory behind the count.
    if (!append) fCount = 0;
    // A full list is reported and answered with null; the Add methods then leave the list as it
    // is.
    if (fCount >= kMaxCadFuncs) {
        ReportError(QStringLiteral("VECTEXT::tUtilCompCad:zuviele Cad-Funcs"),
                    QStringLiteral(">%1").arg(kMaxCadFuncs));
        return nullptr;
    }
    tCadFunc* f = &fFuncs[size_t(fCount++)];
    std::memset(f, 0, sizeof *f);
    // The highest count reached so far, which a new start does not lower: after five entries and a
    // fresh list of one, fCount is 1 and fFilled is 5.
    fFilled = std::max(fFilled, fCount);
    f->kind = kind;
    return f;
}

void tUtilCompCad::AddMove(bool append, double dx, double dy) {
    if (tCadFunc* f = NewFunc(append, kFuncMove)) {
        f->x = dx;
        f->y = dy;
    }
}

void tUtilCompCad::AddQuarterTurn(bool append, bool negative, double cx, double cy) {
    if (tCadFunc* f = NewFunc(append, kFuncQuarter)) {
        f->negative = negative ? 1 : 0;
        f->x = cx;
        f->y = cy;
    }
}

void tUtilCompCad::AddMirror(bool append, uint8_t axis, double x, double y, double angleDeg) {
    if (tCadFunc* f = NewFunc(append, kFuncMirror)) {
        f->axis = axis;
        f->x = x;
        f->y = y;
        f->angle = angleDeg;
    }
}

void tUtilCompCad::AddScale(bool append, bool keepSizes, double cx, double cy, double fx,
                            double fy) {
    // A negative factor becomes a mirror about the same centre followed by its positive value, so
    // the branches for scalings need not deal with signs. A factor of -2 in x gives a mirror with
    // axis 1 and then a scaling by 2.
    if (fx < 0) {
        AddMirror(append, 1, cx, cy, 0);
        // From here on entries must be appended; a second start would throw away the mirror just
        // added.
        append = true;
        fx = -fx;
    }
    if (fy < 0) {
        AddMirror(append, 0, cx, cy, 0);
        append = true;
        fy = -fy;
    }
    if (tCadFunc* f = NewFunc(append, kFuncScale)) {
        f->x = cx;
        f->y = cy;
        f->fx = fx;
        f->fy = fy;
        f->keepSizes = keepSizes ? 1 : 0;
    }
}

void tUtilCompCad::AddRotation(bool append, double cx, double cy, double angle,
                               double toleranceDeg) {
    // The angle counted in quarter turns. Close to a whole number it is replaced by exact quarter
    // turns: pi gives 2, so two of them are added and the remaining angle goes from pi to pi/2 to
    // 0.
    const double q = std::fabs(angle) / kHalfPi;
    const double n = std::nearbyint(q);
    if (toleranceDeg * M_PI / 180 > std::fabs(q - n)) {
        // An angle close to zero adds no entry at all, but the list must still be emptied when
        // nothing is to be appended.
        if (!append) fCount = 0;
        // Counted: a huge angle must not take forever.
        for (int k = 0; k < 8 && std::fabs(angle) > M_PI / 4; ++k) {
            AddQuarterTurn(append, angle < 0, cx, cy);
            angle = angle <= 0 ? angle + kHalfPi : angle - kHalfPi;
            append = true;
        }
        return;
    }
    if (tCadFunc* f = NewFunc(append, kFuncRotate)) {
        f->x = cx;
        f->y = cy;
        f->angle = angle;
        f->cosA = std::cos(angle);
        f->sinA = std::sin(angle);
    }
}

const tCadFunc& tUtilCompCad::Func(int i) const {
    static const tCadFunc kZero{};
    // Counts from 1 and reaches up to fFilled, so entries behind the current count can still be
    // read. Outside this range a zeroed entry is returned.
    return i >= 1 && i <= fFilled ? fFuncs[size_t(i - 1)] : kZero;
}

void tUtilCompCad::GetFuncs(int16_t& n, tCadFunc* buffer) const {
    // With n = 0 the whole buffer is written, the rest with zeros, so it must have room for
    // kMaxCadFuncs entries. With n above 0 the entries are added behind those already there.
    if (n == 0) {
        n = fCount;
        std::memcpy(buffer, fFuncs, sizeof(tCadFunc) * size_t(fFilled));
        std::memset(buffer + fFilled, 0, sizeof(tCadFunc) * size_t(kMaxCadFuncs - fFilled));
        return;
    }
    // If both lists do not fit together, neither n nor the buffer is changed.
    if (n + fCount > kMaxCadFuncs) {
        ReportError(QStringLiteral("tUtilCompCad.GetFuncs:zuviele Zielfunktionen"),
                    QStringLiteral("%1+%2").arg(n).arg(fCount));
        return;
    }
    std::memcpy(buffer + n, fFuncs, sizeof(tCadFunc) * size_t(fCount));
    n = int16_t(n + fCount);
}

void tUtilCompCad::SetFuncs(int16_t n, const tCadFunc* buffer) {
    fCount = std::clamp<int16_t>(n, 0, kMaxCadFuncs);
    // Copies the full array whatever n says, so the buffer must hold kMaxCadFuncs entries, as
    // GetFuncs with n = 0 leaves it.
    std::memcpy(fFuncs, buffer, sizeof fFuncs);
    fFilled = kMaxCadFuncs;
}

// The commonest entities: both points taken out of the packed record once for all entries,
// with the very same arithmetic per entry as the general path.
inline void tUtilCompCad::TransformStroke(tCadRealEnt& ent) const {
    tKoord a = ent.p0, b = ent.p1;
    for (int i = 0; i < fCount; ++i) {
        const tCadFunc& f = fFuncs[i];
        if (f.kind == kFuncScale && !KeepLineScale) ScaleLineScaleField(f, ent);
        a = Moved(f, a);
        b = Moved(f, b);
    }
    ent.p0 = a;
    ent.p1 = b;
}

int tUtilCompCad::MoveStrokes(unsigned char* const* records, int from, int to) const {
    return MoveStrokeRun(fFuncs, fCount, KeepLineScale, records, from, to);
}

void tUtilCompCad::PlaceStrokes(const unsigned char* const* from, unsigned char* const* to,
                                int count, const tCadRealEnt& ref,
                                const tCadExtraEnt& refExtra) const {
    const tStrokePlacing place{ref.mark, ref.layer, ref.block, refExtra.blockcolvalid != 0,
                               refExtra.blockcol};
    PlaceStrokeRun(fFuncs, fCount, KeepLineScale, from, to, count, place);
}

void tUtilCompCad::TransformEnt(tCadRealEnt& ent, tCadExtraEnt& extra) const {
    // Callers with many entities use the unchecked form and test the state once after their loop.
    TransformEntUnchecked(ent, extra);
    CheckFpuState();
}

void tUtilCompCad::TransformEntUnchecked(tCadRealEnt& ent, tCadExtraEnt& extra) const {
    if (IsStrokeKind(ent.typ)) {
        TransformStroke(ent);
        return;
    }
    const bool isExtra = ent.typ == CAD_EXTRA;
    if (isExtra) {
        switch (extra.typ) {
            // The stored bounds belong to the old place and are dropped before the entries run.
            case EXTRA_BLOCK:
                extra.blockminx = extra.blockminy = extra.blockmaxx = extra.blockmaxy = 0;
                break;
            case EXTRA_LINDIM:
            case EXTRA_RADDIM:
            case EXTRA_ANGDIM:
            case EXTRA_DIADIM:
                extra.mminx = extra.mminy = extra.mmaxx = extra.mmaxy = 0;
                break;
            case EXTRA_POLY:
            case EXTRA_OUTLINE:
                extra.minx = extra.miny = extra.maxx = extra.maxy = 0;
                break;
            default:
                break;
        }
    }
    for (int i = 0; i < fCount; ++i) {
        if (isExtra)
            ApplyToExtra(*this, fFuncs[i], ent, extra);
        else
            ApplyToEnt(*this, fFuncs[i], ent);
    }
    if (isExtra) {
        // The extra record repeats colour, line type and mark; they are brought in step with the
        // entity here.
        extra.col = ent.col;
        extra.pat = ent.pat;
        extra.mark = ent.mark;
        if (extra.typ == EXTRA_POLY) {
            // The data derived from the outline no longer fits the moved points. The handles are
            // released before they are zeroed, as nothing could reach the objects afterwards; the
            // rebuild then starts from the finished points.
            CadHandles::Release(extra.pinfo);
            CadHandles::Release(extra.fillents);
            extra.pinfo = 0;
            extra.fillents = 0;
            extra.minx = extra.miny = extra.maxx = extra.maxy = 0;
            if (RebuildPolyInfo) BuildPolyInfo(extra, true);
        }
        if (extra.typ == EXTRA_LINDIM || extra.typ == EXTRA_RADDIM || extra.typ == EXTRA_ANGDIM ||
            extra.typ == EXTRA_DIADIM)
            extra.mminx = extra.mminy = extra.mmaxx = extra.mmaxy = 0;
        if (extra.typ == EXTRA_BIGTEXT) UpdateBigTextFrame(extra);
        if (extra.typ == EXTRA_ELEVATION || extra.typ == EXTRA_CROSSSECTION) {
            // The nested entities follow the moves alone. From a list of a move and a rotation
            // just the move is passed on, and without a move they are not visited.
            tUtilCompCad moves;
            for (int i = 0; i < fCount; ++i)
                if (fFuncs[i].kind == kFuncMove) moves.AddMove(true, fFuncs[i].x, fFuncs[i].y);
            if (moves.Count() > 0) MoveNestedEnts(moves, extra);
        }
    }
}

// ---- The composite ---------------------------------------------------------------------------

tCompCad::tCompCad(const QString& name) : tCadArray(name) {}

uint32_t AddCompCadHandle(std::unique_ptr<tCompCad> c) {
    // Stored under the base type, because the lookups here ask for tCadArray.
    return CadHandles::Add(std::unique_ptr<tCadArray>(std::move(c)));
}

tCompCad* GetCompCad(uint32_t h) {
    tCadArray* a = CadHandles::Get<tCadArray>(h);
    // The handle may belong to a plain drawing; the kind must be tested before the cast, and null
    // is returned for it.
    return a != nullptr && a->IsKind(1) ? static_cast<tCompCad*>(a) : nullptr;
}

std::unique_ptr<tCompCad> tCompCad::InitCopy(const tCompCad& source) {
    auto copy = std::make_unique<tCompCad>(source.GetName() + QStringLiteral(", cloned"));
    copy->CloneFrom(source);
    copy->RebuildPolyInfo = source.RebuildPolyInfo;
    return copy;
}

std::unique_ptr<tCadArray> tCompCad::Clone() const { return InitCopy(*this); }

std::unique_ptr<tCadArray> tCompCad::CopyLayers(const tLayerSet& layers) const {
    std::unique_ptr<tCompCad> copy = InitCopy(*this);
    // Runs from the end, so that a deletion does not shift the entities still to be looked at.
    for (int i = copy->GetSize(); i >= 1; --i)
        if (!layers.test(copy->PeekEnt(i)->layer)) copy->DeleteEnt(i);
    return copy;
}

std::unique_ptr<tCompCad> tCompCad::NewBlockEnts() {
    auto c = std::make_unique<tCompCad>(QStringLiteral("BLOCKCC"));
    c->SetHeadValid(false);
    c->SetBlockTable(BlockTable());
    return c;
}

uint32_t tCompCad::GetNewBlockEnts(const tCadArray* source) {
    // Without a source the answer is a handle to an empty composite, not 0.
    if (!source) return AddCompCadHandle(NewBlockEnts());
    if (const auto* c = dynamic_cast<const tCompCad*>(source))
        return AddCompCadHandle(InitCopy(*c));
    // A plain drawing held as a definition: its entities in a composite of their own.
    auto c = std::make_unique<tCompCad>(source->GetName());
    c->CloneFrom(*source);
    return AddCompCadHandle(std::move(c));
}

void tCompCad::AddBlocksTo(tCadArray& target) {
    for (int i = 1; i <= Blocks().GetSize(); ++i) {
        tCadBlockRec rec;
        Blocks().GetEnt(i, &rec);
        const QString name = AnsiBytesToText(rec.name.View());
        bool known = false;
        // A name already present in the target wins and its definition is left alone. The names
        // are compared as stored bytes.
        for (int k = 1; k <= target.Blocks().GetSize() && !known; ++k)
            known = static_cast<const tCadBlockRec*>(target.Blocks().GetEntPtr(k))->name.View() ==
                    rec.name.View();
        if (known) continue;
        // Stays 0 when the definition has no drawing behind it; the block is then still added,
        // under its name and base point.
        uint32_t composite = 0;
        if (const tCadArray* c = CadHandles::Get<tCadArray>(rec.composite))
            composite = GetNewBlockEnts(c);
        // Definitions use the table of the drawing that holds them.
        if (tCadArray* d = tCadArray::FromHandle(composite)) d->SetBlockTable(target.BlockTable());
        target.AddBlock(name, rec.basePoint, composite);
    }
}

void tCompCad::ApplyFuncs() {
    // The bounds in the head can be carried over by moving their box. After a free rotation the
    // box around the turned box would be too large, so the head is left invalid then.
    bool keepHead = IsHeadValid();
    for (int i = 0; i < fCount; ++i)
        if (fFuncs[i].kind == kFuncRotate) keepHead = false;
    tCADRealHead head = *GetHeadPtr();
    SetHeadValid(false);
    // Entities of other kinds than 7 never read or write the extra record: one cleared
    // record serves them all.
    tCadExtraEnt none;
    std::memset(&none, 0, sizeof none);
    none.typ = EXTRA_NONE;
    tCadExtraEnt extra;
    const int count = GetSize();
    if (count > 0) GetCadEntPtr(1);  // marks the drawing changed, once
    // Moving an entity leaves the index as it is. Runs of strokes move in place, each through
    // the whole list at once.
    unsigned char* const* records = tOpenArray::Store().Records();
    for (int i = 0; i < count; ++i) {
        // Answers the index of the first entity that is no stroke. With strokes at 0 to 2 and an
        // arc at 3 it gives 3; the arc is handled below and the loop goes on at 4.
        i = MoveStrokes(records, i, count);
        if (i == count) break;
        auto* ent = reinterpret_cast<tCadRealEnt*>(records[i]);
        const int x = ent->typ == CAD_EXTRA ? int(ent->extraent) : 0;
        if (x >= 1 && x <= Extras().GetSize()) {
            Extras().GetEnt(x, &extra);
            TransformEntUnchecked(*ent, extra);
            Extras().PutEnt(x, &extra);
        } else if (ent->typ == CAD_EXTRA) {
            // Copied afresh each time, because transforming an extra entity writes into its record
            // and the next one must not see that.
            extra = none;
            TransformEntUnchecked(*ent, extra);
        } else {
            TransformEntUnchecked(*ent, none);
        }
    }
    // The status flags stay set: one check after the loop sees what any entity raised.
    CheckFpuState();
    if (!keepHead) return;
    if (head.Anzahl != 0) {
        float minX = 0, minY = 0, maxX = 0, maxY = 0;
        bool first = true;
        // The two diagonals give all four corners of the old box. Example: a box from (0, 0) to
        // (2, 1) after a quarter turn about the origin spans (0, -2) to (1, 0), which takes the
        // new smallest and largest values of the corners.
        const double diag[2][4] = {{head.Min_X, head.Min_Y, head.Max_X, head.Max_Y},
                                   {head.Min_X, head.Max_Y, head.Max_X, head.Min_Y}};
        for (const auto& d : diag) {
            tCadRealEnt line;
            InitCadRealEnt(line, CAD_LINE, 3, 0);
            line.p0 = tKoord{d[0], d[1]};
            line.p1 = tKoord{d[2], d[3]};
            tCadExtraEnt none;
            std::memset(&none, 0, sizeof none);
            TransformEnt(line, none);
            for (const tKoordRec& p : {line.p0, line.p1}) {
                const float px = float(double(p.X)), py = float(double(p.Y));
                if (first || px < minX) minX = px;
                if (first || py < minY) minY = py;
                if (first || px > maxX) maxX = px;
                if (first || py > maxY) maxY = py;
                first = false;
            }
        }
        head.Min_X = minX;
        head.Min_Y = minY;
        head.Max_X = maxX;
        head.Max_Y = maxY;
    }
    *GetHeadPtr() = head;
    SetHeadValid(true);
}

// ---- Block resolution ------------------------------------------------------------------------

uint32_t tCompCad::SolveBlockEnts(const tCadRealEnt& ent, const tCadExtraEnt& extra, bool report,
                                  tBlockSolveBudget* budget) {
    // A caller that resolves several references can pass one budget for them together; otherwise
    // this call gets its own.
    tBlockSolveBudget own;
    return AddCompCadHandle(Solve(ent, extra, report, budget ? *budget : own));
}

std::unique_ptr<tCompCad> tCompCad::Solve(const tCadRealEnt& ent, const tCadExtraEnt& extra,
                                          bool report, tBlockSolveBudget& budget) {
    auto result = SolveAt(ent, extra, report, budget, 0);
    CheckFpuState();
    return result;
}

std::unique_ptr<tCompCad> tCompCad::SolveAt(const tCadRealEnt& ref, const tCadExtraEnt& refExtra,
                                            bool report, tBlockSolveBudget& budget, int depth) {
    // Most failures have two outcomes: with report a message goes out and the result so far is
    // returned, without it the answer is null. A scale factor near zero and a budget that runs out
    // are reported in either case.
    auto result = std::make_unique<tCompCad>(QStringLiteral("BLOCKCC"));
    // The block's name as text only for a report: most references are placed without one.
    const auto name = [&refExtra] { return AnsiBytesToText(refExtra.blockbez.View()); };
    // Resolving stopped at the cap earlier in this walk.
    if (budget.stopped) return report ? std::move(result) : nullptr;
    // Ends circles that run over several blocks, such as A holding B and B holding A; the name
    // test further down sees direct self-reference alone.
    if (depth >= kMaxBlockDepth) {
        if (!report) return nullptr;
        fBlockReports.Report(TranslateText(QStringLiteral("Ungültige Zeichnung!"), 5, 49268),
                             name());
        return result;
    }
    std::unique_ptr<tCadArray> owned;
    const tCadArray* source = nullptr;
    tKoord base{0, 0};
    // Entities attached to the reference itself go before the definition of that name, and their
    // base point stays at the origin. owned keeps the copy alive until the function returns.
    if (const tCadArray* x = CadHandles::Get<tCadArray>(refExtra.xdataents)) {
        owned = tCadArray::InitClone(*x);
        source = owned.get();
    } else {
        source = CadHandles::Get<tCadArray>(FindBlock(refExtra.blockbez.View(), base));
    }
    if (source == nullptr) {
        if (!report) return nullptr;
        fBlockReports.Report(QStringLiteral("Block nicht gefunden"), name());
        return result;
    }
    const double fx = refExtra.blockfakx, fy = refExtra.blockfaky, rot = refExtra.blockdreh;
    if (std::fabs(fx) < 1e-5 || std::fabs(fy) < 1e-5)
        fBlockReports.Report(QStringLiteral("BlockFakX/Y ungültig"), name());
    bool append = false;
    if (std::fabs(1 - fx) >= 1e-5 || std::fabs(1 - fy) >= 1e-5) {
        // Scaling and turn work about the base point, and the move then carries that point to the
        // insertion point. Example: base (1, 0), factor 2, no turn, insertion at (10, 5): the
        // point (2, 0) goes to (3, 0) and then to (12, 5).
        result->AddScale(false, false, base.X, base.Y, fx, fy);
        append = true;
    }
    if (std::fabs(rot) >= 1e-5) {
        result->AddRotation(append, base.X, base.Y, rot, 0.05);
        // A tiny turn passes the test above and still adds nothing: 0.0005 radians counts as no
        // quarter turn. So the real count decides whether the move is appended.
        append = append || result->Count() > 0;
    }
    const tKoord ins = refExtra.blockins;
    result->AddMove(append, ins.X - base.X, ins.Y - base.Y);

    tCadRealEnt ent;
    tCadExtraEnt own;
    // Entities without extra record share one cleared record: copying out 384 bytes for each
    // would cost more than placing it.
    tCadExtraEnt none;
    std::memset(&none, 0, sizeof none);
    none.typ = EXTRA_NONE;
    result->tOpenArray::Store().Reserve(source->GetSize());
    // Strokes are copied straight into their places in the result and moved there, run by run;
    // anything else is added on its own. The default copy hook does nothing to them; another
    // hook sees each on its own.
    const bool strokesAsTheyAre = GetCadEntCopyHook() == &DefaultCadEntCopyHook;
    none.mark = ref.mark;
    TQuorList& placed = result->tOpenArray::Store();
    const int count = source->GetSize();
    for (int i = 1; i <= count && !budget.stopped; ++i) {
        const tCadRealEnt* peek = source->PeekEnt(i);
        if (strokesAsTheyAre && IsStrokeKind(peek->typ)) {
            // The run of strokes from here, as far as the budget lets it go: the stroke that
            // goes beyond is placed, then resolving stops.
            unsigned char* const* from = source->tOpenArray::Store().Records() + (i - 1);
            // The extra one lets a single stroke pass the limit, which is what triggers the stop
            // below. Example: with a limit of 100 and 98 used, the run may have three strokes and
            // ends at 101.
            const int64_t room = int64_t(budget.maxEnts) - budget.expanded + 1;
            const int most = int(std::clamp<int64_t>(room, 1, count - i + 1));
            int run = 1;
            while (run < most && IsStrokeKind(from[run][offsetof(tCadRealEnt, typ)])) ++run;
            placed.AddUndefined(run);
            // Asked for after the list has grown, so that it points to the new places at its end.
            unsigned char* const* to = placed.Records() + (placed.Count() - run);
            result->PlaceStrokes(from, to, run, ref, refExtra);
            if (result->IsHeadValid())
                for (int k = 0; k < run; ++k)
                    result->AfterAdd(*reinterpret_cast<const tCadRealEnt*>(to[k]), none);
            result->SetModified(true);
            budget.expanded += run;
            if (budget.expanded > budget.maxEnts) {
                budget.stopped = true;
                fBlockReports.Report(QStringLiteral("Block: zu viele Elemente"), name());
            }
            // The loop adds one itself, so the run is skipped less one.
            i += run - 1;
            continue;
        }
        const bool plain = peek->typ != CAD_EXTRA;
        tCadExtraEnt& extra = plain ? none : own;
        if (plain)
            ent = *peek;
        else
            source->GetEnt(i, ent, extra);
        ent.mark = ref.mark;
        ent.layer = ref.layer;
        ent.block = ref.block;
        // Without a valid colour in the reference the entity keeps its own.
        if (refExtra.blockcolvalid) SetEntColor(ent, extra, refExtra.blockcol);
        extra.mark = ref.mark;
        // Deleted entities are neither placed nor counted against the budget.
        if (ent.typ == CAD_DELETED) continue;
        if (ent.typ == CAD_EXTRA && extra.typ == EXTRA_BLOCK) {
            const QByteArrayView inner = extra.blockbez.View();
            // Two empty names are not taken for the same block.
            if (!inner.isEmpty() && inner == refExtra.blockbez.View()) {
                if (!report) return nullptr;
                fBlockReports.Report(QStringLiteral("Block in sich selber eingebettet"), name());
                return result;
            }
            std::unique_ptr<tCompCad> nested = SolveAt(ent, extra, report, budget, depth + 1);
            if (!nested) return nullptr;
            int16_t n = 0;
            // GetFuncs with n = 0 fills the full length and SetFuncs reads it, hence the size. The
            // nested entities, already placed by the inner reference, thus run through the list of
            // the outer one.
            std::vector<tCadFunc> buffer(kMaxCadFuncs);
            result->GetFuncs(n, buffer.data());
            nested->SetFuncs(n, buffer.data());
            nested->ApplyFuncs();
            tCadRealEnt e2;
            tCadExtraEnt x2;
            for (int k = 1; k <= nested->GetSize(); ++k) {
                nested->GetEnt(k, e2, x2);
                e2.mark = ref.mark;
                x2.mark = ref.mark;
                CallCadEntCopyHook(e2, x2, false);
                result->AddEnt(e2, x2);
            }
            // These were counted when the nested reference was resolved and count again when
            // copied, so ten entities one level down cost twenty.
            budget.expanded += nested->GetSize();
        } else {
            CallCadEntCopyHook(ent, extra, false);
            result->TransformEntUnchecked(ent, extra);
            result->AddEnt(ent, extra);
            ++budget.expanded;
        }
        if (budget.expanded > budget.maxEnts) {
            // Ends this loop and, through the shared budget, those of the callers; what has been
            // placed so far is kept.
            budget.stopped = true;
            fBlockReports.Report(QStringLiteral("Block: zu viele Elemente"), name());
        }
    }
    return result;
}

// ---- The list --------------------------------------------------------------------------------

void tCompCadList::First() {
    // Sets the cursor before the first entity: Next raises EntIndex before it reads. CurIndex
    // counts from 1, and -1 means there is no composite.
    CurIndex = -1;
    CurCompCad = nullptr;
    EntIndex = 0;
    if (!Composites.empty()) {
        CurIndex = 1;
        CurCompCad = Composites.front();
    }
}

bool tCompCadList::Next(tCadRealEnt& ent, tCadExtraEnt& extra) {
    if (CurCompCad == nullptr) return false;
    ++EntIndex;
    // A loop and not a single test, so that empty composites are passed over. With the sizes 2, 0
    // and 1 the third call leaves the first composite, skips the second and answers entity 1 of
    // the third.
    while (EntIndex > CurCompCad->GetSize()) {
        EntIndex = 1;
        if (CurIndex >= Count()) {
            CurIndex = -1;
            // Further calls answer false until First is called again.
            CurCompCad = nullptr;
            return false;
        }
        ++CurIndex;
        CurCompCad = Composites[size_t(CurIndex - 1)];
    }
    CurCompCad->GetEnt(EntIndex, ent, extra);
    return true;
}

void tCompCadList::CalcHead(tCADRealHead& head) {
    InitCadRealHead(Head);
    for (tCompCad* c : Composites) {
        tCADRealHead h;
        c->GetHead(h);
        // An empty composite is not merged, since its bounds say nothing and could widen the
        // total.
        if (h.Anzahl > 0) tCadArray::MergeHead(Head, h);
        Head.Anzahl += h.Anzahl;
    }
    head = Head;
}
