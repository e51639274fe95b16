/*
 * Turns a foil, given as a chain of points, into drawing entities: two parallel rows of lines with
 * rounded joints, closed by a line at either end and hatched with stripes for one foil type.
 * BuildFoil walks the points, and AddSegmentPair adds each leg to LinesA and LinesB and joins it
 * to the one before. LastA and LastB carry the positions of the latest lines from leg to leg;
 * BuildFoil does not reset them, so a builder is meant for one foil. Stripes go to Output during
 * the walk, the rows after it. BuildArea then reads Output as a connected outline and makes a
 * polygon of it.
 */
#include "cad/model/CAD.Foil.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "cad/model/CAD.Geometry.h"
#include "cad/model/CAD.Math.h"
#include "cad/model/CAD.Routines.h"
#include "cad/model/CadHandleTable.h"

namespace {

// Angle in radians by which each barb is turned away from the arrow's axis, one to either side.
constexpr double kBarb = 0.1308996938995747;

tOpenArray* NewPointList(const QString& name, uint32_t& handle) {
    auto list = std::make_unique<tOpenArray>(int(sizeof(tPolyPoint)), name);
    // Taken before the move, which leaves list empty. The handle table owns the points from then
    // on; the returned pointer is just for filling them.
    tOpenArray* p = list.get();
    handle = CadHandles::Add(std::move(list));
    return p;
}

void AddPoint(tOpenArray& list, const tKoord& k) {
    tPolyPoint p{};
    p.kind = 0;
    p.X = k.X;
    p.Y = k.Y;
    p.winkel = 0;
    list.AddEnt(&p);
}

// Positions count from 1 up to GetSize(). The result is a copy, so a change has to be written back
// with PutEnt.
tCadRealEnt EntAt(const tOpenArray& list, int i) {
    tCadRealEnt e;
    list.GetEnt(i, &e);
    return e;
}

}  // namespace

// The results are offsets from the tip, not points. At angle 0 both barbs lie at the same positive
// X, the first with negative and the second with positive Y, so the angle runs from the tip back
// along the shaft.
void GetArrowBarbs(double size, double angle, double& dx1, double& dy1, double& dx2, double& dy2) {
    const double L = kArrowBarbLength * size;
    dx1 = L * std::cos(angle - kBarb);
    dy1 = L * std::sin(angle - kBarb);
    dx2 = L * std::cos(angle + kBarb);
    dy2 = L * std::sin(angle + kBarb);
}

// Makes a triangle that starts and ends at the tip. startp is not part of the list, so anzp is 3:
// two barbs and the tip again. The list lives on under the handle in extra.poly.
void PfeilToPoly(const tCadRealEnt& arrow, tCadRealEnt& ent, tCadExtraEnt& extra) {
    double dx1, dy1, dx2, dy2;
    GetArrowBarbs(arrow.groesse, arrow.winkel, dx1, dy1, dx2, dy2);
    InitCadRealEnt(ent, CAD_EXTRA, 3, arrow.col);
    std::memset(&extra, 0, sizeof(extra));
    extra.typ = EXTRA_POLY;
    const tKoord tip = arrow.p0;
    extra.startp = tip;
    uint32_t h = 0;
    tOpenArray* list = NewPointList(QStringLiteral("PfeilToPoly"), h);
    AddPoint(*list, tKoord{tip.X + dx1, tip.Y + dy1});
    AddPoint(*list, tKoord{tip.X + dx2, tip.Y + dy2});
    AddPoint(*list, tip);
    extra.poly = h;
    extra.anzp = 3;
}

tFoilBuilder::tFoilBuilder(tOpenArray* output)
    : Output(output),
      LinesA(std::make_unique<tOpenArray>(int(sizeof(tCadRealEnt)), QStringLiteral("FOLIE"))),
      LinesB(std::make_unique<tOpenArray>(int(sizeof(tCadRealEnt)), QStringLiteral("FOLIE"))) {}

tFoilBuilder::~tFoilBuilder() = default;

tCadRealEnt tFoilBuilder::Line(const tKoord& a, const tKoord& b) const {
    tCadRealEnt e;
    InitCadRealEnt(e, CAD_LINE, 3, uint8_t(Colour));
    e.p0 = a;
    e.p1 = b;
    return e;
}

void tFoilBuilder::AddStripe(const tKoord& point, double length, double width, double angle) {
    if (!Output) return;
    tCadRealEnt e;
    InitCadRealEnt(e, CAD_THICKSTROKE, 3, uint8_t(Colour));
    e.p0 = point;
    // For this entity type p1 is no point: X carries the length and Y the width.
    e.p1 = tKoord{length, width};
    e.winkel = angle;
    Output->AddEnt(&e);
}

// Places stripes of width S with gaps of S, starting at the end of the line farther from ref. With
// a length of 9 and S = 2 they begin at 0, 4 and 8, and the last is cut to the remaining 1. If S
// is practically zero the walk is skipped and one stripe remains. An index below 1, such as the -1
// for no line yet, does nothing.
void tFoilBuilder::HatchSegment(const tOpenArray& list, int index, double S, double P,
                                const tKoord& ref) {
    if (index < 1 || index > list.GetSize()) return;
    const tCadRealEnt e = EntAt(list, index);
    const tKoord p0 = e.p0, p1 = e.p1;
    tKoord start = p0, other = p1;
    if (KoordDistance(p1, ref) > KoordDistance(p0, ref)) std::swap(start, other);
    const double theta = std::atan2(other.Y - start.Y, other.X - start.X);
    double L = KoordDistance(p0, p1);
    const double step = 2 * S;
    const tKoord d{step * std::cos(theta), step * std::sin(theta)};
    const double angle = -(theta + kPi / 2);
    if (std::fabs(step) >= 0.00001) {
        // A negative width, or one that is not a number or tiny against the length, would
        // never end the walk.
        if (step < 0 || !(L / step <= kMaxFoilStripes)) return;
        while (L > step) {
            AddStripe(start, P, S, angle);
            start = tKoord{start.X + d.X, start.Y + d.Y};
            L -= step;
        }
    }
    AddStripe(start, P, std::min(L, S), angle);
}

bool tFoilBuilder::FilletJoint(tOpenArray& list, int i, int& k, const tKoord& hint, double radius) {
    tCadRealEnt e1 = EntAt(list, i), e2 = EntAt(list, k);
    tKoord a = e1.p0, b = e1.p1, c = e2.p0, d = e2.p1;
    tKoord centre, startPoint;
    double sweep = 0;
    const bool ok = FilletCorner(a, b, c, d, hint, radius, centre, startPoint, sweep);
    e1.p0 = a;
    e1.p1 = b;
    e2.p0 = c;
    e2.p1 = d;
    // Both lines are written back before the insertion, while k is still the second line's
    // position.
    list.PutEnt(i, &e1);
    list.PutEnt(k, &e2);
    if (ok) {
        tCadRealEnt arc;
        InitCadRealEnt(arc, CAD_ARC, 3, uint8_t(Colour));
        arc.p0 = centre;
        arc.p1 = startPoint;
        arc.winkel = sweep;
        list.InsertEnt(k, &arc);
        ++k;
    }
    return ok;
}

void tFoilBuilder::AddSegmentPair(const tKoord& a0, const tKoord& a1, const tKoord& b0,
                                  const tKoord& b1) {
    tCadRealEnt la = Line(a0, a1), lb = Line(b0, b1);
    int k = LinesA->AddEnt(&la);
    if (LastA > 0) FilletJoint(*LinesA, LastA, k, a0, RadiusA);
    // LastA is about to move to the new line, but the B side still needs the earlier A line to
    // judge the gap.
    const int prevA = LastA;
    LastA = k;
    k = LinesB->AddEnt(&lb);
    if (LastB > 0 && !FilletJoint(*LinesB, LastB, k, b0, RadiusB) && prevA > 0) {
        const tCadRealEnt ea = EntAt(*LinesA, prevA), eb = EntAt(*LinesB, LastB);
        const tKoord ends[4] = {ea.p0, ea.p1, eb.p0, eb.p1};
        bool far = true;
        // Written as a negation so that a distance that is NaN also prevents the arc.
        for (const tKoord& p : ends)
            if (!(KoordDistance(b0, p) > 0.001)) far = false;
        if (far) {
            const double t1 = GetDirectionAngle(a1.X - a0.X, a1.Y - a0.Y);
            const double t2 = GetDirectionAngle(a1.X - b0.X, a1.Y - b0.Y);
            tCadRealEnt arc;
            InitCadRealEnt(arc, CAD_ARC, 3, uint8_t(Colour));
            arc.mark = 0;
            arc.p0 = a0;
            arc.p1 = b0;
            // If the B row could not be rounded and its new start touches none of the earlier
            // ends, a half circle around a0 bridges the gap; the two directions decide which way
            // it turns.
            arc.winkel = (std::fabs(t1 - t2) >= kPi && t2 >= kPi) ? kPi : -kPi;
            LinesB->InsertEnt(k, &arc);
            ++k;
        }
    }
    LastB = k;
}

void tFoilBuilder::BuildFoil(const tCadExtraEnt& foil) {
    const tOpenArray* points = CadHandles::Get<tOpenArray>(foil.finfo);
    Colour = foil.col;
    const double fw = foil.folie_winkel, dist = foil.folie_abstand, radius = foil.folie_radius,
                 schraff = foil.folie_schraff;
    const bool hatched = foil.FolienTyp == ft_folie;
    tKoord prev = foil.fstart, prevB2{}, A2{}, B2{};
    double theta = 0, prevDist = 0, prevSide = fw;
    bool haveStart = false;
    tCadRealEnt startLine{}, endLine{};
    // A missing list or one with another record size counts as empty, so the loop does not run and
    // no start or end line is made.
    const int n = points && points->GetRecSize() == int(sizeof(tPolyPoint)) ? points->GetSize() : 0;
    for (int i = 1; i <= n; ++i) {
        tPolyPoint R;
        points->GetEnt(i, &R);
        const double prevTheta = theta;
        theta = GetDirectionAngle(R.X - prev.X, prev.Y - R.Y);
        const double side = std::fabs(R.winkel + 1) < 0.00001 ? -fw : fw;
        const tKoord nrm{-dist * std::sin(theta), dist * std::cos(theta)};
        A2 = tKoord{R.X, R.Y};
        B2 = tKoord{A2.X + side * nrm.X, A2.Y + side * nrm.Y};
        tKoord A1, B1;
        if (i == 1) {
            A1 = foil.fstart;
            B1 = tKoord{A1.X + prevSide * nrm.X, A1.Y + prevSide * nrm.Y};
        } else {
            A1 = prev;
            B1 = prevB2;
        }
        RadiusA = RadiusB = radius;
        if (LastA >= 0) {
            // The second condition catches a turn across the zero direction: from 0.1 to 6.2 is a
            // small step back, not a large one forward.
            const bool turnA =
                (theta < prevTheta && theta > prevTheta - kPi) || theta > prevTheta + kPi;
            double& grow =
                turnA ? (side <= 0 ? RadiusA : RadiusB) : (side <= 0 ? RadiusB : RadiusA);
            // The outer side of a bend gets the foil's thickness on top, so that both arcs can
            // share a centre: a radius of 5 and a distance of 2 give 5 and 7.
            grow += dist;
        }
        if (std::fabs(side - fw) >= 0.00001) {
            std::swap(A2, B2);
            std::swap(RadiusA, RadiusB);
        }
        // Remembered before AddSegmentPair moves on. A line is hatched one leg late, once the
        // joint has trimmed it, and prevDist still belongs to that earlier leg.
        int idx = LastA;
        if (LastA == -1) {
            startLine = Line(A1, B1);
            haveStart = true;
        }
        tPLine segA, segB;
        if (std::fabs(prevSide - fw) < 0.00001) {
            segA.p0 = A1;
            segA.p1 = A2;
            OffsetLine(segA, segB, dist * fw);
        } else {
            segB.p0 = B1;
            segB.p1 = B2;
            idx = LastB;
            OffsetLine(segB, segA, -dist * fw);
        }
        AddSegmentPair(segA.p0, segA.p1, segB.p0, segB.p1);
        if (idx >= 0 && hatched) HatchSegment(*LinesA, idx, schraff, prevDist, segA.p0);
        prevDist = dist * side;
        prevSide = side;
        prev = A2;
        prevB2 = B2;
    }
    const bool made = LastA >= 0;
    if (made) {
        // No further leg follows, so the last line is hatched here.
        if (hatched) HatchSegment(*LinesA, LastA, schraff, prevDist, A2);
        endLine = Line(B2, A2);
    }
    if (!Output) return;
    if (haveStart) Output->AddEnt(&startLine);
    Output->AddVram(*LinesA);
    // With the B row reversed the entities run around the outline, down one side and back along
    // the other, which is the order BuildArea walks. This type gets no stripes that would
    // interrupt it.
    if (foil.FolienTyp == ft_putz)
        Output->AddVramReverse(*LinesB);
    else
        Output->AddVram(*LinesB);
    if (made) Output->AddEnt(&endLine);
}

// Returns false and leaves Y untouched if there is nothing to read. Otherwise Y.poly receives the
// handle of a new point list.
bool tFoilBuilder::BuildArea(tCadExtraEnt& Y) {
    if (!Output || Output->GetSize() == 0) return false;
    Y.typ = EXTRA_POLY;
    Y.filltype = 10;
    uint32_t h = 0;
    tOpenArray* list = NewPointList(QStringLiteral("FLAECHE"), h);
    Y.poly = h;
    std::vector<tKoord> pts;  // startp, then the appended points
    tKoord cur;
    auto append = [&](const tKoord& k) {
        AddPoint(*list, k);
        pts.push_back(k);
        cur = k;
    };
    const int n = Output->GetSize();
    const tCadRealEnt F = EntAt(*Output, 1);
    const tKoord f0 = F.p0, f1 = F.p1;
    bool firstIsP0 = false;
    if (n >= 2) {
        const tCadRealEnt S = EntAt(*Output, 2);
        firstIsP0 = KoordsCoincide(S.p0, f0) || KoordsCoincide(S.p1, f0);
    }
    // The walk must leave the first line at the end that touches the second entity, so the
    // opposite end becomes the start.
    const tKoord startp = firstIsP0 ? f1 : f0;
    Y.startp = startp;
    pts.push_back(startp);
    append(firstIsP0 ? f0 : f1);
    bool walked = false;
    tKoord lastE{};
    // The last entity is not walked, but arcs look at it as their successor. Its edge arises when
    // the walk jumps from one row to the other.
    for (int i = 2; i <= n - 1; ++i) {
        const tCadRealEnt E = EntAt(*Output, i);
        tKoord s = E.p0, e = E.p1;
        if (E.typ == CAD_ARC) {
            const double w = E.winkel;
            tKoord st = E.p1;
            if (std::fabs(w) < 0.00001) {
                if (!KoordsCoincide(st, cur)) append(st);
                lastE = st;
            } else {
                tKoord q;
                PolarMoveKoord(E.p0, st, q, w);
                // The arc may be met from its far end; after the swap st is where the walk arrives
                // and q where it leaves.
                if (KoordsCoincide(q, cur)) std::swap(st, q);
                const tKoord p = pts.size() >= 2 ? pts[pts.size() - 2] : pts.front();
                const tCadRealEnt next = EntAt(*Output, i + 1);
                const tKoord r = KoordsCoincide(next.p1, q) ? tKoord(next.p0) : tKoord(next.p1);
                tKoord X;
                // The arc is replaced by the corner of its neighbouring lines: between (0,0)-(8,0)
                // and (10,2)-(10,10) the point (10,0) is added, then (10,2).
                if (IntersectLines(p, st, q, r, true, X) && !KoordsCoincide(X, cur)) append(X);
                if (!KoordsCoincide(q, cur)) append(q);
                lastE = q;
            }
        } else {
            if (KoordsCoincide(e, cur)) {
                std::swap(s, e);
            } else if (!KoordsCoincide(s, cur)) {
                // Neither end continues the walk, so it jumps to p1 and follows the line
                // backwards, as the reversed row requires.
                std::swap(s, e);
                append(s);
            }
            if (!KoordsCoincide(e, cur)) append(e);
            lastE = e;
        }
        walked = true;
    }
    // Closes the polygon unless the walk has already come back to the start; with one or two
    // entities there was no walk, so the start is added.
    if (!walked || !KoordsCoincide(lastE, startp)) AddPoint(*list, startp);
    Y.anzp = list->GetSize();
    return true;
}
