/*
 * Turns a polygon extra's outline into packed edge records and cuts zones out of them.
 * BuildPolyInfo stores a fresh list, BuildEdges fills it and grows the extra's box, and
 * DetectZones then pairs vertical edges: ScanPolyInfo tells whether the space between two of them
 * is inside, NarrowZone shrinks their common height, and CutEdge takes that height off both.
 * Records are addressed by 1-based index, so used-up ones stay in place, marked, until the pairing
 * is over. A later scan passes over zones and therefore reports only the edges they have left.
 */
#include "cad/model/CAD.PolyInfo.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "cad/model/CAD.Geometry.h"
#include "cad/model/CAD.Math.h"
#include "cad/model/CAD.Routines.h"
#include "cad/model/CadHandleTable.h"
#include "foundation/DoubleTools.h"
#include "storage/files/OpenArray.h"

namespace {

constexpr double kInfoZero = 1e-5;
// A polygon whose zones keep splitting its edges (only possible with coordinates beyond any
// drawing's resolution) stops making zones here instead of running on.
constexpr int kMaxZones = 100000;

// A record unpacked: its fields may be passed by reference.
struct Edge {
    uint8_t kind = 0;
    double minX = 0, maxX = 0, minY = 0, maxY = 0, X0 = 0, Y0 = 0, X1 = 0, Y1 = 0, dXdY = 0;
};

// Returns a copy, which does not follow later Put or Append calls; read the record again after a
// CutEdge.
Edge Rec(const tOpenArray& list, int n) {
    tPolyInfoRec r;
    list.GetEnt(n, &r);
    return {r.kind, r.minX, r.maxX, r.minY, r.maxY, r.X0, r.Y0, r.X1, r.Y1, r.dXdY};
}

tPolyInfoRec Packed(const Edge& e) {
    tPolyInfoRec r;
    r.kind = e.kind;
    r.minX = e.minX;
    r.maxX = e.maxX;
    r.minY = e.minY;
    r.maxY = e.maxY;
    r.X0 = e.X0;
    r.Y0 = e.Y0;
    r.X1 = e.X1;
    r.Y1 = e.Y1;
    r.dXdY = e.dXdY;
    return r;
}

void Append(tOpenArray& list, const Edge& e) {
    const tPolyInfoRec r = Packed(e);
    list.AddEnt(&r);
}

void Put(tOpenArray& list, int n, const Edge& e) {
    const tPolyInfoRec r = Packed(e);
    list.PutEnt(n, &r);
}

bool IsScanArc(uint8_t kind) { return IsArcPolyPointKind(kind); }

void Widen(tCadExtraEnt& e, double minX, double minY, double maxX, double maxY) {
    e.minx = std::min(double(e.minx), minX);
    e.miny = std::min(double(e.miny), minY);
    e.maxx = std::max(double(e.maxx), maxX);
    e.maxy = std::max(double(e.maxy), maxY);
}

// cur carries the end of the previous edge, beginning with startp. No closing edge is added, so
// the last outline record has to lead back to the start for crossings to pair up.
void BuildEdges(tCadExtraEnt& extra, const tOpenArray& poly, tOpenArray& info) {
    tKoord cur = extra.startp;
    cur.Y = -cur.Y;
    for (int n = 1; n <= poly.GetSize(); ++n) {
        uint8_t kind = 0;
        tKoord p;
        double angle = 0;
        GetPolyPoint(poly, n, kind, p, angle);
        p.Y = -p.Y;
        Edge r;
        r.kind = kind;
        if (IsArcPolyPointKind(kind)) {
            double sweep = -angle;
            double minX, minY, maxX, maxY;
            GetArcBoundsByEndPoint(p, cur, sweep, minX, minY, maxX, maxY);
            r.minX = minX;
            r.maxX = maxX;
            r.minY = minY;
            r.maxY = maxY;
            r.X0 = p.X;
            r.Y0 = p.Y;
            // cur must still be the arc's start here: the radius and the angle a are measured from
            // the centre to it, before it moves on to the arc's end.
            r.dXdY = KoordDistance(p, cur);
            const double a = DirectionAngleCCW(cur.X - p.X, cur.Y - p.Y);
            tKoord next;
            PolarMoveKoord(p, cur, next, sweep);
            cur = next;
            double start;
            // The stored range ascends whichever way the arc runs. With a = 0, a flipped sweep of
            // π starts at -π, lifted to π, and ends at 2π; a sweep of -π gives 0 to π.
            if (sweep < 0) {
                sweep = -sweep;
                start = a;
            } else {
                start = a - sweep;
                if (start < 0) start += kTwoPi;
            }
            r.X1 = start;
            r.Y1 = start + sweep;
            Widen(extra, minX, minY, maxX, maxY);
            Append(info, r);
            continue;
        }
        const tKoord a = cur, b = p;
        cur = p;
        r.minX = std::min(a.X, b.X);
        r.maxX = std::max(a.X, b.X);
        r.minY = std::min(a.Y, b.Y);
        r.maxY = std::max(a.Y, b.Y);
        // Comes before the test below, so that horizontal edges count in the box although they
        // give no record.
        Widen(extra, r.minX, r.minY, r.maxX, r.maxY);
        if (!(std::fabs(a.Y - b.Y) >= kInfoZero)) continue;  // horizontal (or not a number)
        const bool aLow = a.Y <= b.Y;
        r.X0 = aLow ? a.X : b.X;
        r.Y0 = aLow ? a.Y : b.Y;
        r.X1 = aLow ? b.X : a.X;
        r.Y1 = aLow ? b.Y : a.Y;
        r.dXdY = (b.X - a.X) / (b.Y - a.Y);
        Append(info, r);
    }
}

void InsertCrossing(tPolyCrossings& buffer, double x, int edge) {
    // Stops at the first crossing not left of x, so crossings at one x end up in reverse record
    // order.
    auto at = std::find_if(buffer.begin(), buffer.end(),
                           [x](const tPolyCrossing& c) { return !(c.t < x); });
    buffer.insert(at, tPolyCrossing{x, edge});
}

bool IsZoneEdgeKind(uint8_t kind) { return kind == 0 || kind == 8 || kind == 11 || kind == 13; }

// The kind test has to exclude zones, whose box fields stay 0 and would pass for a vertical edge.
bool IsVerticalEdge(const Edge& r) {
    return IsZoneEdgeKind(r.kind) && std::fabs(r.minX - r.maxX) < kInfoZero;
}

bool TakesPart(const Edge& r) { return r.kind != kPolyInfoZone && r.kind != kPolyInfoUsedUp; }

// Narrows the Y' range [lo, hi] of a zone over [xlo, xhi] by the records that reach into
// it; false when a record covers the range or too little of it is left.
bool NarrowZone(const tOpenArray& list, int skipI, int skipJ, double xlo, double xhi, double& lo,
                double& hi) {
    for (int k = 1; k <= list.GetSize(); ++k) {
        if (k == skipI || k == skipJ) continue;
        const Edge r = Rec(list, k);
        if (!TakesPart(r)) continue;
        if (!(r.maxX >= xlo && r.minX <= xhi && r.maxY >= lo && r.minY <= hi)) continue;
        if (r.minY <= lo && r.maxY >= hi) return false;
        // A record inside the range leaves two parts, of which the larger survives, the upper one
        // on a tie. For a range of 0 to 10 and a record from 2 to 3 the parts are 7 and 2 high, so
        // lo becomes 3.
        if (lo <= r.minY && r.maxY <= hi) {
            if (hi - r.maxY >= r.minY - lo)
                lo = r.maxY;
            else
                hi = r.minY;
        } else if (lo < r.maxY && r.maxY < hi) {
            lo = r.maxY;
        } else if (lo < r.minY && r.minY < hi) {
            hi = r.minY;
        }
    }
    // Also turns away edges that merely touch end to end, whose common range has no height.
    return hi - lo >= kInfoZero;
}

// The edge n gives up [lo, hi] to a zone; answers whether it is used up.
bool CutEdge(tOpenArray& list, int n, double lo, double hi) {
    Edge r = Rec(list, n);
    const bool loMatches = std::fabs(lo - r.minY) < kInfoZero;
    const bool hiMatches = std::fabs(hi - r.maxY) < kInfoZero;
    const double oldMin = r.minY, oldMax = r.maxY;
    // X0, X1 and dXdY can stay as they are because only vertical edges are cut.
    auto setEnds = [](Edge& e, double y0, double y1) {
        e.Y0 = y0;
        e.Y1 = y1;
        e.minY = std::min(y0, y1);
        e.maxY = std::max(y0, y1);
    };
    if (loMatches && hiMatches) {
        r.kind = kPolyInfoUsedUp;
    } else if (!loMatches && !hiMatches) {
        // The zone lies in the middle: record n keeps the upper rest and the lower one goes to the
        // end of the list, where the outer loop of DetectZones reaches it later. An edge from 0 to
        // 10 giving up 4 to 6 becomes 6 to 10 in place and a new 0 to 4.
        Edge below = r;
        setEnds(r, hi, oldMax);
        setEnds(below, oldMin, lo);
        Put(list, n, r);
        Append(list, below);
        return false;
    } else if (loMatches) {
        setEnds(r, hi, oldMax);
    } else {
        setEnds(r, oldMin, lo);
    }
    Put(list, n, r);
    return r.kind == kPolyInfoUsedUp;
}

int PositionIn(const tPolyCrossings& scan, int edge) {
    for (size_t k = 0; k < scan.size(); ++k)
        if (scan[k].edge == edge) return int(k) + 1;
    return 0;
}

void DetectZones(tCadExtraEnt& extra, tOpenArray& list) {
    tPolyCrossings scan;
    int zonesMade = 0;
    for (int i = 1; i <= list.GetSize();) {
        bool again = false;
        const Edge ri = Rec(list, i);
        if (IsVerticalEdge(ri) && zonesMade < kMaxZones) {
            const int last = list.GetSize();
            for (int j = i + 1; j <= last; ++j) {
                const Edge a = Rec(list, i);
                const Edge b = Rec(list, j);
                if (!IsVerticalEdge(b) || !(a.minY <= b.maxY && b.minY <= a.maxY)) continue;
                double lo = std::max(a.minY, b.minY), hi = std::min(a.maxY, b.maxY);
                double y = (lo + hi) / 2;
                int count = ScanPolyInfo(list, scan, y);
                // A closed outline is normally crossed an even number of times; a line through
                // edge ends can give an odd count, so the scan is moved slightly, at most twice.
                for (int cast = 1; cast < 3 && count % 2 != 0; ++cast) {
                    y += 0.001;
                    count = ScanPolyInfo(list, scan, y);
                }
                const int pi = PositionIn(scan, i), pj = PositionIn(scan, j);
                // Counted from 1, crossings 1 and 2 enclose the inside, 2 and 3 a gap, 3 and 4 the
                // inside again. Neighbours therefore qualify only if the left one has an odd
                // position.
                const bool span = count == 2 || (std::abs(pi - pj) == 1 && std::min(pi, pj) % 2);
                if (!span) continue;
                const double xlo = std::min(a.X0, b.X0), xhi = std::max(a.X0, b.X0);
                if (!NarrowZone(list, i, j, xlo, xhi, lo, hi)) continue;
                Edge zone;
                zone.kind = kPolyInfoZone;
                zone.X0 = xlo;
                zone.Y0 = lo;
                zone.X1 = xhi;
                zone.Y1 = hi;
                Append(list, zone);
                ++zonesMade;
                // While edge i has height left, i does not advance, and the remainder is compared
                // with the following records again.
                again = !CutEdge(list, i, lo, hi);
                CutEdge(list, j, lo, hi);
                // Must follow both cuts, or the pair's own edges would cover the range. The search
                // spans the whole width, so a pair is kept only for heights that no remaining edge
                // crosses; lo and hi may shrink here, after the zone has been stored.
                if (extra.anzign < 10 && NarrowZone(list, 0, 0, -1e20, 1e20, lo, hi)) {
                    tPolyIgnore ignore = extra.ignore;
                    ignore.e[extra.anzign] = {lo, hi};
                    extra.ignore = ignore;
                    extra.anzign = int16_t(extra.anzign + 1);
                }
                break;
            }
        }
        if (!again) ++i;
    }
    // Runs backwards so that a deletion shifts only records already looked at.
    for (int n = list.GetSize(); n >= 1; --n)
        if (static_cast<const uint8_t*>(list.GetEntPtr(n))[0] == kPolyInfoUsedUp) list.DeleteEnt(n);
}

}  // namespace

int ScanPolyInfo(const tOpenArray& list, tPolyCrossings& buffer, double y) {
    buffer.clear();
    for (int n = 1; n <= list.GetSize(); ++n) {
        const Edge r = Rec(list, n);
        if (!TakesPart(r) || !(r.minY <= y && y <= r.maxY)) continue;
        if (!IsScanArc(r.kind)) {
            InsertCrossing(buffer, r.X1 + (y - r.Y1) * r.dXdY, n);
            continue;
        }
        const double radius = r.dXdY;
        if (!(radius >= kInfoZero)) continue;
        const double s = std::fabs(r.Y0 - y) / radius;
        if (!(s >= -1 && s <= 1)) continue;
        const double d = std::asin(s);
        double angles[2];
        // These are the circle's two points at this height. With centre 0, radius 5 and y' = 3,
        // the ratio is 0.6 and the cosines are 0.8 and -0.8, giving x = 4 and -4.
        if (y >= r.Y0) {
            angles[0] = d;
            angles[1] = M_PI - d;
        } else {
            angles[0] = kTwoPi - d;
            angles[1] = d + M_PI;
        }
        for (double a : angles) {
            // The end angle may pass 2π: an arc from 1.5π to 2.5π contains 0.25π only as 2.25π.
            const bool in = (a >= r.X1 && a <= r.Y1) || (a + kTwoPi >= r.X1 && a + kTwoPi <= r.Y1);
            if (in) InsertCrossing(buffer, r.X0 + radius * std::cos(a), n);
        }
    }
    CheckFpuState();
    return int(buffer.size());
}

void BuildPolyInfo(tCadExtraEnt& extra, bool zones) {
    auto info = std::make_unique<tOpenArray>(kPolyInfoRecSize, QStringLiteral("POLYINFO"));
    tOpenArray& list = *info;
    extra.pinfo = CadHandles::Add(std::move(info));
    const tOpenArray* poly = CadHandles::Get<tOpenArray>(extra.poly);
    // GetPolyPoint copies sizeof(tPolyPoint) bytes per record, so a list with another record size
    // is not read.
    if (poly == nullptr || poly->IsEmpty() || poly->GetRecSize() != int(sizeof(tPolyPoint))) return;
    extra.minx = extra.miny = 1e308;
    extra.maxx = extra.maxy = -1e308;
    extra.anzign = 0;
    BuildEdges(extra, *poly, list);
    if (zones) DetectZones(extra, list);
    CheckFpuState();
}
