#include "cad/model/CAD.PolyOutline.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "cad/model/CAD.Geometry.h"
#include "cad/model/CAD.Math.h"
#include "cad/model/CAD.Routines.h"
#include "cad/model/CadHandleTable.h"
#include "foundation/DoubleTools.h"
#include "storage/files/OpenArray.h"

namespace {

// The parameter of an angle in [a1, a2], trying the angle and its shifts by ∓2π and keeping
// the one nearest to 0 or 1 (the first of equal ones).
double ArcParam(double angle, double a1, double a2) {
    if (std::fabs(a2 - a1) < 1e-5) return 0.0;
    double best = 0.0, bestDist = 0.0;
    bool first = true;
    for (double c : {angle, angle - kTwoPi, angle + kTwoPi}) {
        const double t = (c - a1) / (a2 - a1);
        const double dist = std::min(std::fabs(t), std::fabs(t - 1.0));
        if (first || dist < bestDist) {
            best = t;
            bestDist = dist;
            first = false;
        }
    }
    return best;
}

void InsertCrossing(tPolyCrossings& buffer, double t, int32_t edge, bool restrict) {
    if (restrict && !IsParamOnSegment(t)) return;
    auto it = buffer.begin();
    while (it != buffer.end() && it->t < t - 1e-5) ++it;
    buffer.insert(it, tPolyCrossing{t, edge});
}

// Whether the straight edge c–d can meet the line a–b within the tolerance of the crossing
// search: false only when both ends lie so clearly on one side that no rounding of the
// intersection could bring its parameter on the edge back into range.
inline bool MayCross(const tKoord& a, const tKoord& b, const tKoord& c, const tKoord& d) {
    const double lx = b.X - a.X, ly = b.Y - a.Y;
    const double s0 = (c.X - a.X) * ly - (c.Y - a.Y) * lx;
    const double s1 = (d.X - a.X) * ly - (d.Y - a.Y) * lx;
    if ((s0 > 0) != (s1 > 0) || s0 == 0 || s1 == 0) return true;
    const double den = lx * (d.Y - c.Y) - ly * (d.X - c.X);
    if (!(std::fabs(den) > 0.001)) return true;  // the intersection itself says no
    // The parameter on c–d is s0 / (s0 - s1), and |s0 - s1| is |den|: an end nearer than 1 %
    // of that (plus the rounding of the coordinates' products the intersection is computed
    // from) keeps the edge.
    const double scale =
        std::max({std::fabs(a.X), std::fabs(a.Y), std::fabs(b.X), std::fabs(b.Y), std::fabs(c.X),
                  std::fabs(c.Y), std::fabs(d.X), std::fabs(d.Y), 1.0});
    const double near = std::min(std::fabs(s0), std::fabs(s1));
    return !(near > 0.01 * std::fabs(den) + 2e-9 * scale * scale);
}

}  // namespace

tPolyOutlineEdges::tPolyOutlineEdges(const tKoord& start, const tOpenArray* list)
    : fNone(list == nullptr) {
    if (!list) return;
    tKoord cur = start;
    const int n = list->GetSize();
    fEdges.reserve(size_t(n));
    for (int i = 1; i <= n; ++i) {
        uint8_t kind;
        tKoord pt;
        double sweep;
        GetPolyPoint(*list, i, kind, pt, sweep);
        if (IsStraightPolyPointKind(kind)) {
            fEdges.push_back({cur, pt, pt, sweep, i, false});
            cur = pt;
        } else if (IsArcPolyPointKind(kind)) {
            const tKoord E = PolyArcEndPoint(pt, cur, sweep);
            fEdges.push_back({cur, pt, E, sweep, i, true});
            cur = E;
        }
    }
}

// The crossings of one edge; false when the line runs through its end (unless accepting).
inline bool tPolyOutlineEdges::EdgeCrossings(const Edge& e, const tKoord& a, const tKoord& b,
                                             tPolyCrossings& buffer, bool restrict,
                                             bool acceptVertices) const {
    const int i = e.record;
    if (!e.arc) {
        const tKoord& cur = e.from;
        const tKoord& pt = e.to;
        if (!MayCross(a, b, cur, pt)) return true;
        tKoord X;
        if (IntersectLines(a, b, cur, pt, false, X)) {
            const double t2 = GetSegmentParam(X, cur, pt);
            if (IsParamOnSegment(t2)) {
                if (IsParamAtSegmentEnd(t2) && !acceptVertices) return false;
                InsertCrossing(buffer, GetSegmentParam(X, a, b), i, restrict);
            }
        }
        return true;
    }
    const tKoord& cur = e.from;
    const tKoord& pt = e.to;
    const double sweep = e.sweep;
    const tKoord& E = e.end;
    double a1 = DirectionAngleCCW(cur.X - pt.X, cur.Y - pt.Y);
    double a2 = DirectionAngleCCW(E.X - pt.X, E.Y - pt.Y);
    if (sweep > 0) std::swap(a1, a2);
    if (a1 > a2) a1 -= kTwoPi;
    // A full circle ends where it starts: its range is the whole turn.
    if (std::fabs(a1 - a2) < 1e-5 && std::fabs(sweep) >= M_PI) a2 = a1 + kTwoPi;
    if (std::fabs(a1 - a2) >= 1e-5) {
        tCrossPoint c[2];
        const int k = IntersectArcLine(pt, cur, a, b, sweep, false, c);
        for (int j = 0; j < k; ++j) {
            const double ca = DirectionAngleCCW(c[j].X - pt.X, c[j].Y - pt.Y);
            const double t = ArcParam(ca, a1, a2);
            if ((std::fabs(t - 1.0) < 1e-5 || std::fabs(t) < 1e-5) && !acceptVertices) return false;
            if (IsParamOnSegment(t))
                InsertCrossing(buffer, GetSegmentParam({c[j].X, c[j].Y}, a, b), i, restrict);
        }
    }
    return true;
}

void tPolyOutlineEdges::BuildBands(double nx, double ny) const {
    Bands& B = fBands;
    B.nx = nx;
    B.ny = ny;
    const size_t edges = fEdges.size();
    B.lo.assign(edges, 0);
    B.hi.assign(edges, 0);
    B.arcs.clear();
    double scale = 1, lo = 1e300, hi = -1e300, spans = 0;
    for (size_t k = 0; k < edges; ++k) {
        const Edge& e = fEdges[k];
        if (e.arc) {
            B.arcs.push_back(int32_t(k));
            continue;
        }
        const double ax = std::fabs(e.from.X), ay = std::fabs(e.from.Y);
        const double bx = std::fabs(e.to.X), by = std::fabs(e.to.Y);
        scale = std::max(scale, std::max(std::max(ax, ay), std::max(bx, by)));
        const double p = nx * e.from.X + ny * e.from.Y, q = nx * e.to.X + ny * e.to.Y;
        // An end within 1 % of the edge's length of a line is asked (see MayCross); 2 % and
        // the taxicab length leave room for rounding.
        const double m = 0.02 * (std::fabs(e.to.X - e.from.X) + std::fabs(e.to.Y - e.from.Y));
        const double l = std::min(p, q) - m, h = std::max(p, q) + m;
        B.lo[k] = l;
        B.hi[k] = h;
        lo = std::min(lo, l);
        hi = std::max(hi, h);
        spans += h - l;
    }
    // Coordinates that are not numbers, or so large that offsets lose their meaning, keep
    // the plain pass over every edge.
    if (!(scale < 1e100) || !(hi - lo < 1e300) || !std::isfinite(spans)) {
        fBandState = 3;
        return;
    }
    B.scale = scale;
    const size_t straight = edges - B.arcs.size();
    // As many bands as edges, fewer where long edges would be listed in too many of them.
    double bands = double(std::max<size_t>(straight, 1));
    const double range = hi - lo;
    if (spans > 0 && range > 0) bands = std::min(bands, 7.0 * double(straight) * range / spans);
    size_t n = size_t(std::clamp(bands, 1.0, 65536.0));
    B.first = lo;
    // Edges and lines find their bands by one formula, so that overlapping ranges meet.
    B.perBand = range > 0 ? double(n) / range : 1.0;
    // A range too narrow to be divided (bands per unit overflow) is one band.
    if (!std::isfinite(B.perBand)) {
        n = 1;
        B.perBand = 1.0;
    }
    const double perBand = B.perBand, last = double(n - 1);
    // First and last band of each straight edge, kept in lo / hi's place until counted.
    std::vector<uint32_t> band(2 * edges);
    B.begin.assign(n + 1, 0);
    for (size_t k = 0; k < edges; ++k) {
        if (fEdges[k].arc) continue;
        const uint32_t j0 = uint32_t(std::clamp((B.lo[k] - B.first) * perBand, 0.0, last));
        const uint32_t j1 = uint32_t(std::clamp((B.hi[k] - B.first) * perBand, 0.0, last));
        band[2 * k] = j0;
        band[2 * k + 1] = j1;
        for (uint32_t j = j0; j <= j1; ++j) ++B.begin[j + 1];
    }
    for (size_t j = 0; j < n; ++j) B.begin[j + 1] += B.begin[j];
    B.entries.assign(B.begin[n], 0);
    // Placed from the last edge down, so that each band lists its edges in outline order and
    // each band's start moves back to where it belongs.
    std::vector<uint32_t> end(B.begin.begin() + 1, B.begin.end());
    for (size_t k = edges; k-- > 0;) {
        if (fEdges[k].arc) continue;
        for (uint32_t j = band[2 * k]; j <= band[2 * k + 1]; ++j) B.entries[--end[j]] = int32_t(k);
    }
    fBandState = 2;
}

bool tPolyOutlineEdges::UseBands(double nx, double ny) const {
    // Lines of one direction computed anew give normals that differ in the last bits.
    auto same = [&] { return std::fabs(nx - fBands.nx) + std::fabs(ny - fBands.ny) <= 1e-9; };
    switch (fBandState) {
        case 0:
            fBands.nx = nx;
            fBands.ny = ny;
            fBandState = 1;
            return false;
        case 1:
            if (!same()) return false;
            BuildBands(fBands.nx, fBands.ny);
            return fBandState == 2;
        case 2:
            return same();
        default:
            return false;
    }
}

// One pass over the outline; false when the line runs through a vertex (unless accepting).
bool tPolyOutlineEdges::Pass(const tKoord& a, const tKoord& b, double len, tPolyCrossings& buffer,
                             bool restrict, bool acceptVertices, bool banded) const {
    buffer.clear();
    if (!banded) {
        for (const Edge& e : fEdges)
            if (!EdgeCrossings(e, a, b, buffer, restrict, acceptVertices)) return false;
        return true;
    }
    const Bands& B = fBands;
    // Skipping an edge must never skip one the search would ask: the offset is widened by the
    // rounding of the normal and the search's own allowance for products of coordinates.
    const double q =
        std::max({B.scale, std::fabs(a.X), std::fabs(a.Y), std::fabs(b.X), std::fabs(b.Y)}) + 1;
    const double slack = 1e-8 * q + 4e-9 * q * q / len;
    const double o = B.nx * a.X + B.ny * a.Y, o0 = o - slack, o1 = o + slack;
    const size_t n = B.begin.size() - 1;
    const double f0 = (o0 - B.first) * B.perBand, f1 = (o1 - B.first) * B.perBand;
    if (!(f0 == f0 && f1 == f1)) {  // not numbers: ask every edge
        for (const Edge& e : fEdges)
            if (!EdgeCrossings(e, a, b, buffer, restrict, acceptVertices)) return false;
        return true;
    }
    std::vector<int32_t>& c = fCandidates;
    c.clear();
    const size_t j0 = size_t(std::clamp(f0, 0.0, double(n - 1))),
                 j1 = size_t(std::clamp(f1, 0.0, double(n - 1)));
    for (size_t j = j0; j <= j1; ++j)
        for (uint32_t k = B.begin[j]; k < B.begin[j + 1]; ++k) {
            const int32_t e = B.entries[k];
            if (B.lo[size_t(e)] <= o1 && B.hi[size_t(e)] >= o0) c.push_back(e);
        }
    if (j1 > j0) {
        std::sort(c.begin(), c.end());
        c.erase(std::unique(c.begin(), c.end()), c.end());
    }
    if (!B.arcs.empty()) {
        const size_t mid = c.size();
        c.insert(c.end(), B.arcs.begin(), B.arcs.end());
        std::inplace_merge(c.begin(), c.begin() + std::ptrdiff_t(mid), c.end());
    }
    // In outline order, as the plain pass: crossings equal within the tolerance keep theirs.
    for (const int32_t k : c)
        if (!EdgeCrossings(fEdges[size_t(k)], a, b, buffer, restrict, acceptVertices)) return false;
    return true;
}

int tPolyOutlineEdges::Crossings(const tKoord& a, const tKoord& b, tPolyCrossings& buffer,
                                 bool restrict) const {
    buffer.clear();
    const double dx = b.X - a.X, dy = b.Y - a.Y;
    const double len = std::hypot(dx, dy);
    if (!(len >= 1e-5) || fNone) return 0;
    const double nx = -dy / len / 100.0, ny = dx / len / 100.0;
    const bool banded = UseBands(-dy / len, dx / len);
    tKoord la = a, lb = b;
    for (int pass = 0; pass <= kPolyCrossingRetries; ++pass) {
        if (Pass(la, lb, len, buffer, restrict, pass == kPolyCrossingRetries, banded)) break;
        la = {la.X + nx, la.Y + ny};
        lb = {lb.X + nx, lb.Y + ny};
    }
    CheckFpuState();
    return static_cast<int>(buffer.size());
}

bool IsStraightPolyPointKind(uint8_t kind) {
    return kind == 0 || kind == 5 || kind == 8 || kind == 11 || kind == 13;
}

bool IsArcPolyPointKind(uint8_t kind) { return kind == 3 || kind == 12 || kind == 14; }

void GetPolyPoint(const tOpenArray& list, int n, uint8_t& kind, tKoord& point, double& angle) {
    tPolyPoint rec;
    std::memcpy(&rec, list.GetEntPtr(n), sizeof rec);
    kind = rec.kind;
    point = {rec.X, rec.Y};
    angle = rec.winkel;
}

tKoord PolyArcEndPoint(const tKoord& centre, const tKoord& point, double a) {
    tKoord result;
    PolarMoveKoord(centre, point, result, a);
    return result;
}

void PolyOutlineBounds(const tKoord& start, const tOpenArray* list, double& minX, double& minY,
                       double& maxX, double& maxY) {
    minX = minY = 1e30;
    maxX = maxY = -1e30;
    if (list == nullptr) return;
    tKoord cur = start;
    for (int i = 1; i <= list->GetSize(); ++i) {
        uint8_t kind;
        tKoord pt;
        double sweep;
        GetPolyPoint(*list, i, kind, pt, sweep);
        if (IsStraightPolyPointKind(kind)) {
            minX = std::min(minX, pt.X), maxX = std::max(maxX, pt.X);
            minY = std::min(minY, pt.Y), maxY = std::max(maxY, pt.Y);
            cur = pt;
        } else if (IsArcPolyPointKind(kind)) {
            double x0, y0, x1, y1;
            GetArcBoundsByEndPoint(pt, cur, sweep, x0, y0, x1, y1);
            minX = std::min(minX, x0), maxX = std::max(maxX, x1);
            minY = std::min(minY, y0), maxY = std::max(maxY, y1);
            cur = PolyArcEndPoint(pt, cur, sweep);
        }
    }
    CheckFpuState();
}

int CountPolyCrossings(const tKoord& a, const tKoord& p, const tKoord& start, int stop,
                       const tOpenArray* list) {
    int count = 0;
    if (list == nullptr) return 0;
    tKoord cur = start;
    const int n = list->GetSize();
    for (int i = 1; i <= n; ++i) {
        uint8_t kind;
        tKoord pt;
        double sweep;
        GetPolyPoint(*list, i, kind, pt, sweep);
        if (IsStraightPolyPointKind(kind)) {
            tKoord X;
            if (IntersectLines(a, p, cur, pt, true, X)) {
                const double t1 = GetSegmentParam(X, a, p), t2 = GetSegmentParam(X, cur, pt);
                if (IsParamOnSegment(t1) && IsParamOnSegment(t2)) {
                    ++count;
                    if (IsParamAtSegmentEnd(t2)) return -1;
                    if (count == stop) return count;
                }
            }
            cur = pt;
        } else if (IsArcPolyPointKind(kind)) {
            const tKoord E = PolyArcEndPoint(pt, cur, sweep);
            double s = 0, e = 0;
            GetArcAngleRange(pt, cur, s, e, sweep);
            tCrossPoint c[2];
            const int k = IntersectArcLineTol(pt, cur, a, p, sweep, true, c, 0.001);
            for (int j = 0; j < k; ++j) {
                const double t = ArcParam(c[j].Angle, s, e);
                if (IsParamOnSegment(t)) {
                    ++count;
                    if (IsParamAtSegmentEnd(t)) return -1;
                    if (count == stop) return count;
                }
            }
            cur = E;
        }
    }
    CheckFpuState();
    return count;
}

int8_t PointInPolyOutline(const tKoord& a, const tKoord& p, const tKoord& start,
                          const tOpenArray* list) {
    const int count = CountPolyCrossings(a, p, start, -1, list);
    if (count < 0) return 0;
    return count % 2 == 1 ? 1 : -1;
}

int GetPolyCrossings(const tKoord& start, const tOpenArray* list, const tKoord& a, const tKoord& b,
                     tPolyCrossings& buffer, bool restrict) {
    return tPolyOutlineEdges(start, list).Crossings(a, b, buffer, restrict);
}

int8_t PointInPolyEnt(const tKoord& p, const tCadExtraEnt& extra) {
    const tOpenArray* list = CadHandles::Get<tOpenArray>(extra.poly);
    const tKoord start = extra.startp;
    double minX, minY, maxX, maxY;
    PolyOutlineBounds(start, list, minX, minY, maxX, maxY);
    if (p.X < minX || p.X > maxX || p.Y < minY || p.Y > maxY) return -1;
    return PointInPolyOutline({minX - 2, minY - 1}, p, start, list);
}
