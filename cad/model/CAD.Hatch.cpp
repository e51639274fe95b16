/*
 * Turns a polygon's fill type into strokes, dots and circles, appended as tCadRealEnt records to
 * an output array. HatchPolyExtra resolves distance, colour and pattern on a copy and hands it to
 * a Hatcher, which picks a generator by type. Line families and symbol bands are clipped in a
 * frame turned by -fillwin and turned back on output; rings, basket and cells work in drawing
 * coordinates through Segment and Circle. Those two use precomputed inner zones to avoid clipping
 * where they can. Each generator reserves its estimated strokes from one shared budget before it
 * draws.
 */
#include "cad/model/CAD.Hatch.h"

#include <cmath>
#include <cstring>
#include <optional>
#include <random>

#include "cad/model/CAD.Geometry.h"
#include "cad/model/CAD.PolyOutline.h"
#include "cad/model/CAD.Routines.h"
#include "cad/model/CadHandleTable.h"
#include "foundation/winlog.h"
#include "storage/files/OpenArray.h"

namespace {

constexpr double kSqrt3 = 1.7320508075688772;

// Turns about the origin. Angles below 1e-5 leave the point bit for bit unchanged, which matches
// the threshold LineFamily uses before it copies the outline.
void Turn(tKoord& p, double angle) {
    if (std::fabs(angle) >= 1e-5) RotateKoord(p.X, p.Y, 0, 0, std::cos(angle), std::sin(angle));
}

tCadRealEnt NewEnt(uint8_t typ, const tKoord& p0, uint8_t mark, uint8_t col, uint8_t pat) {
    tCadRealEnt e;
    // Clears the whole record, padding included, before the fields are set; whatever an entity
    // type does not use is then zero instead of stack content.
    std::memset(&e, 0, sizeof e);
    e.typ = typ;
    e.p0 = p0;
    e.pat = pat;
    e.col = col;
    e.mark = mark;
    return e;
}

void EmitLine(tOpenArray& out, const tKoord& p, const tKoord& q, uint8_t mark, uint8_t col,
              uint8_t pat) {
    tCadRealEnt e = NewEnt(0, p, mark, col, pat);
    e.p1 = q;
    out.AddEnt(&e);
}

// A circle keeps its centre in p0, the same field that holds a line's first point.
void EmitCircle(tOpenArray& out, const tKoord& c, double r, uint8_t mark, uint8_t col,
                uint8_t pat) {
    tCadRealEnt e = NewEnt(2, c, mark, col, pat);
    e.radius = r;
    out.AddEnt(&e);
}

// An inner zone of the polygon info: an axis-parallel rectangle wholly inside the outline.
struct Zone {
    double x1, y1, x2, y2;  // drawing coordinates
    // The border counts as inside.
    bool Contains(const tKoord& p) const {
        return x1 <= p.X && p.X <= x2 && y1 <= p.Y && p.Y <= y2;
    }
};

constexpr int kPolyInfoSize = 73;
constexpr uint8_t kZoneKind = 9;

// Gives an empty list when the handle yields nothing or the record size differs. Hatching then
// still works, only with every stroke clipped against the outline.
std::vector<Zone> ReadZones(uint32_t pinfo) {
    std::vector<Zone> zones;
    const tOpenArray* list = CadHandles::Get<tOpenArray>(pinfo);
    if (list == nullptr || list->GetRecSize() != kPolyInfoSize) return zones;
    // Entries are numbered from 1.
    for (int i = 1; i <= list->GetSize(); ++i) {
        const auto* r = static_cast<const unsigned char*>(list->GetEntPtr(i));
        // The list can hold records of other kinds; only the zone records are read.
        if (r[0] != kZoneKind) continue;
        double v[4];
        // Copied bytewise because offset 33 is not aligned for a double. The four values end at
        // byte 65, within the 73 of a record.
        std::memcpy(v, r + 33, sizeof v);  // X from, Y' from, X to, Y' to (y flipped)
        // Negating y reverses its order, so the upper limit becomes the lower one: Y' from 10 to
        // 30 gives y1 = -30 and y2 = -10.
        zones.push_back({v[0], -v[3], v[2], -v[1]});
    }
    return zones;
}

// The work on one polygon.
class Hatcher {
public:
    Hatcher(const tCadExtraEnt& extra, tOpenArray& out, tHatchLog* log)
        : fExtra(extra),
          fOut(out),
          fLog(log),
          fPoly(CadHandles::Get<tOpenArray>(extra.poly)),
          fStart(extra.startp),
          fZones(ReadZones(extra.pinfo)) {
        // The distance is used as a divisor and as a loop step, so zero becomes 1 and the sign is
        // dropped.
        fD = extra.filldist == 0 ? 1.0 : std::fabs(extra.filldist);
        PolyOutlineBounds(fStart, fPoly, fMinX, fMinY, fMaxX, fMaxY);
        // One unit beyond the lower left of the bounds, thus surely outside the outline: the fixed
        // outer point for the inside tests.
        fRef = {fMinX - 1, fMinY - 1};
        // Seeded by the polygon: the same polygon gets the same cell rows on every paint.
        uint64_t bits[2];
        std::memcpy(bits, &extra.startp, sizeof bits);
        // The upper halves are folded in because round coordinates have empty lower halves: the
        // low 32 bits of 5.0 are all zero. The factor 31 keeps X and Y from cancelling when they
        // are equal.
        fSeed = static_cast<uint32_t>(bits[0] ^ (bits[0] >> 32) ^ bits[1] * 31 ^ (bits[1] >> 32) ^
                                      uint32_t(extra.filltype));
    }

    void Fill(int type);
    void LineFamily(int type);

private:
    // Whether strokes more strokes fit under the cap; a fill that does not is skipped whole.
    bool Budget(double strokes);
    void Parallel(int type, const tOpenArray* poly, const tKoord& start, double minX, double minY,
                  double maxX, double maxY);
    void Symbol(int type, const tOpenArray* poly, const tKoord& start, double minX, double minY,
                double maxX, double maxY);
    void RingsAndRays(bool corner);
    void Basket();
    void Cells(int type);
    // In dot mode only A is tested and a zero-length line is written there.
    void Segment(const tKoord& A, const tKoord& B, bool dotMode);
    void Circle(const tKoord& c, double r);
    // Both ends must lie in the same zone. A rectangle is convex, so the whole stroke is then
    // inside it; ends in two different zones would say nothing about the stretch between them.
    bool InOneZone(const tKoord& a, const tKoord& b) const {
        for (const Zone& z : fZones)
            if (z.Contains(a) && z.Contains(b)) return true;
        return false;
    }

    const tCadExtraEnt& fExtra;
    tOpenArray& fOut;
    tHatchLog* fLog;
    const tOpenArray* fPoly;
    tKoord fStart;
    std::vector<Zone> fZones;
    std::optional<tPolyOutlineEdges> fEdges;  // of fPoly, read on first use
    double fD = 1, fMinX = 0, fMinY = 0, fMaxX = 0, fMaxY = 0;
    tKoord fRef;
    // Sum of the estimates reserved so far, not of the lines written.
    double fStrokes = 0;
    bool fSkipped = false;
    uint32_t fSeed = 0;
    std::optional<std::mt19937> fRandom;  // made by Cells alone: seeding fills 624 words
};

// Must be called before a generator draws. One refusal sticks, so later requests of the same
// Hatcher fail too.
bool Hatcher::Budget(double strokes) {
    if (fSkipped) return false;
    if (fStrokes + strokes <= kMaxHatchStrokes) {  // false for NaN
        // An estimate below zero, as empty bounds can give, must not hand strokes back to the
        // budget.
        fStrokes += std::max(strokes, 0.0);
        return true;
    }
    fSkipped = true;
    // With a log the message appears once for all fills that share it; without one, each skipped
    // fill reports itself.
    if (fLog == nullptr || !fLog->capReported) {
        if (fLog != nullptr) fLog->capReported = true;
        SendLogLine(QStringLiteral("Schraffur übersprungen: zu viele Striche (Typ %1, Abstand %2)")
                        .arg(fExtra.filltype)
                        .arg(fExtra.filldist),
                    0);
    }
    return false;
}

// Draws one stroke given in drawing coordinates, hence the clip angle 0. A stroke inside one zone
// is written as it is, without touching the outline.
void Hatcher::Segment(const tKoord& A, const tKoord& B, bool dotMode) {
    if (!fZones.empty() && InOneZone(A, B)) {
        EmitLine(fOut, A, B, fExtra.mark, fExtra.col, 3);
        return;
    }
    if (!dotMode) {
        // The edges are built once and reused for the remaining strokes of this fill.
        if (!fEdges) fEdges.emplace(fStart, fPoly);
        ClipSegmentToPoly(*fEdges, A, B, fOut, true, fExtra.mark, fExtra.col, 3, 0);
    } else if (PointInPolyOutline(fRef, A, fStart, fPoly) == 1) {
        EmitLine(fOut, A, A, fExtra.mark, fExtra.col, 3);
    }
}

void Hatcher::Circle(const tKoord& c, double r) {
    for (const Zone& z : fZones)
        if (z.Contains({c.X - r, c.Y - r}) && z.Contains({c.X + r, c.Y + r})) {
            EmitCircle(fOut, c, r, fExtra.mark, fExtra.col, 3);
            return;
        }
    // The inside test is needed as well: a circle lying entirely outside does not cross the
    // outline either.
    if (PointInPolyOutline(fRef, c, fStart, fPoly) == 1)
        EmitCircleIfUncrossed(fPoly, fStart, c, fOut, fExtra.mark, fExtra.col, 3, 0, r);
}

// Draws one family of parallel lines across the bounds. P and Q only define an infinite line,
// since the clip runs unrestricted and finds the ends on the outline.
void Hatcher::Parallel(int type, const tOpenArray* poly, const tKoord& start, double minX,
                       double minY, double maxX, double maxY) {
    const bool rising = type == 1 || type == 3 || type == 12;
    const bool falling = type == 2 || type == 4 || type == 13;
    const bool horizontal = type == 5 || type == 18;
    const uint8_t basePat = (type == 12 || type == 13 || type == 18 || type == 19) ? 5 : 3;
    const bool alternate = type == 1 || type == 2;
    const double w = maxX - minX, h = maxY - minY;
    tKoord P, Q;
    double step, count;
    if (rising || falling) {
        // Lines at 45° with perpendicular distance fD are fD * √2 apart along y: 1.414 for fD = 1.
        step = fD * std::sqrt(2.0);
        // Starts a full width below (or above) the bounds, so that the first line just touches the
        // opposite corner. The start then travels h + w in total, which is what count is based on.
        P = {minX, rising ? minY - w : maxY + w};
        Q = {P.X + step / 2, P.Y + (rising ? step / 2 : -step / 2)};
        count = (h + w) / step + 1;
    } else if (horizontal) {
        step = fD;
        P = {minX, minY};
        Q = {minX + 1, minY};
        count = h / step + 1;
    } else {
        step = fD;
        P = {minX, minY};
        Q = {minX, minY + 1};
        count = w / step + 1;
    }
    // A start that is NaN or at 1e10 and beyond draws nothing, and is turned away before it costs
    // budget or causes a message.
    if (!(P.X < 1e10 && P.Y < 1e10) || !Budget(count)) return;
    uint8_t pat = basePat;
    const double angle = fExtra.fillwin;
    const tPolyOutlineEdges edges(start, poly);
    // Counted, not stepped: a step below the coordinates' resolution still ends.
    // Bounds that enclose nothing give a negative count: no stroke.
    const long n = count >= 0 ? static_cast<long>(std::floor(count)) + 1 : 0;
    for (long i = 0; i < n; ++i) {
        if (rising && P.Y > maxY) break;
        if (falling && P.Y < minY) break;
        if (horizontal && P.Y > maxY) break;
        if (!rising && !falling && !horizontal && P.X > maxX) break;
        ClipSegmentToPoly(edges, P, Q, fOut, false, fExtra.mark, fExtra.col, pat, angle);
        // Switches per line, not per piece, so all pieces of a line cut by the outline look the
        // same.
        if (alternate) pat = pat == 3 ? 0 : 3;
        if (rising || horizontal) {
            P.Y += step;
            Q.Y += step;
        } else if (falling) {
            P.Y -= step;
            Q.Y -= step;
        } else {
            P.X += step;
            Q.X += step;
        }
    }
}

// Draws one band of loops or zigzags over the bounds by moving a pen in steps along one side. The
// symbol is 50 units high and is scaled so that it fills the other side.
void Hatcher::Symbol(int type, const tOpenArray* poly, const tKoord& start, double minX,
                     double minY, double maxX, double maxY) {
    // Steps as (along, across). One pass adds up to 20 along, and across climbs to 50 and returns
    // to 0, so passes join without a gap.
    static constexpr double kLoop[10][2] = {{6, 2},  {3, 8},  {-8, 30},  {3, 8},  {6, 2},
                                            {6, -2}, {3, -8}, {-8, -30}, {3, -8}, {6, -2}};
    static constexpr double kZigzag[2][2] = {{10, 50}, {10, -50}};
    const bool loops = type == 9 || type == 22 || type == 23 || type == 25;
    const uint8_t pat = (type == 25 || type == 26) ? 5 : 3;
    const double w = maxX - minX, h = maxY - minY;
    bool alongX = w > h;
    if (type == 22) alongX = false;
    if (type == 23 || type == 44) alongX = true;
    // The lower limit keeps the unit above zero for an outline without thickness; it is a divisor
    // below.
    const double u = std::max(alongX ? h / 50 : w / 50, 0.01);
    const double length = alongX ? w : h;
    const int steps = loops ? 10 : 2;
    const double(*list)[2] = loops ? kLoop : kZigzag;
    // Each pass moves the pen 20 units along.
    const double passes = length / (20 * u) + 1;
    // With bounds 200 by 50 the unit is 1, which gives 200 / 20 + 1 = 11 passes, or 110 strokes
    // for loops. A negative or NaN length ends here.
    if (!(length >= 0) || !Budget(passes * steps)) return;
    const tPolyOutlineEdges edges(start, poly);
    double along = 0, across = 0;
    // Bounds the loop even if rounding keeps the pen from moving on.
    const long maxPasses = static_cast<long>(passes) + 1;
    long pass = 0;
    do {
        for (int k = 0; k < steps; ++k) {
            const double a0 = along, c0 = across;
            along += list[k][0] * u;
            across += list[k][1] * u;
            double s0a = a0, s0c = c0, s1a = along, s1c = across;
            // The loops contain backward steps. Ordering the ends makes s0a the smaller one, which
            // the cut at the far side relies on.
            if (list[k][0] < 0) {
                std::swap(s0a, s1a);
                std::swap(s0c, s1c);
            }
            if (s0a > length) continue;
            if (s1a > length) {
                // Cuts the stroke at the end of the band. With length 205, a stroke from (200, 0)
                // to (210, 50) ends at (205, 25). The divisor is positive because s0a <= length <
                // s1a.
                s1c = s0c + (s1c - s0c) * (length - s0a) / (s1a - s0a);
                s1a = length;
            }
            const tKoord A =
                alongX ? tKoord{s0a + minX, s0c + minY} : tKoord{s0c + minX, s0a + minY};
            const tKoord B =
                alongX ? tKoord{s1a + minX, s1c + minY} : tKoord{s1c + minX, s1a + minY};
            ClipSegmentToPoly(edges, A, B, fOut, true, fExtra.mark, fExtra.col, pat,
                              fExtra.fillwin);
        }
    } while (along < length && ++pass < maxPasses);
}

void Hatcher::LineFamily(int type) {
    // The outline turned by -fillwin, so that the families run along the axes.
    std::unique_ptr<tOpenArray> turned;
    const tOpenArray* poly = fPoly;
    tKoord start = fStart;
    const double angle = fExtra.fillwin;
    if (std::fabs(angle) >= 1e-5 && fPoly != nullptr) {
        // Works on a clone, since the polygon behind the handle must stay as it is. Start and
        // points are turned alike, or the outline would no longer fit together.
        turned = tOpenArray::InitClone(*fPoly);
        Turn(start, -angle);
        for (int i = 1; i <= turned->GetSize(); ++i) {
            tPolyPoint p;
            // Reads the full record and changes only X and Y, so anything else in it survives the
            // write back.
            turned->GetEnt(i, &p);
            tKoord k{p.X, p.Y};
            Turn(k, -angle);
            p.X = k.X;
            p.Y = k.Y;
            turned->PutEnt(i, &p);
        }
        poly = turned.get();
    }
    double minX = fMinX, minY = fMinY, maxX = fMaxX, maxY = fMaxY;
    // The bounds of the turned outline differ from those of the original and have to be taken
    // again.
    if (turned) PolyOutlineBounds(start, poly, minX, minY, maxX, maxY);
    auto run = [&](int t) {
        switch (t) {
            case 1:
            case 2:
            case 3:
            case 4:
            case 5:
            case 6:
            case 12:
            case 13:
            case 18:
            case 19:
                Parallel(t, poly, start, minX, minY, maxX, maxY);
                break;
            case 9:
            case 17:
            case 22:
            case 23:
            case 25:
            case 26:
            case 44:
                // Empty bounds have their minimum above their maximum and draw nothing.
                if (minX <= maxX) Symbol(t, poly, start, minX, minY, maxX, maxY);
                break;
            default:
                break;
        }
    };
    // Cross hatches are made of two simple families that share the turned outline and its bounds:
    // 7 is 3 plus 4, 20 is 12 plus 13.
    switch (type) {
        case 7:
            run(3), run(4);
            break;
        case 8:
            run(5), run(6);
            break;
        case 20:
            run(12), run(13);
            break;
        case 21:
            run(18), run(19);
            break;
        default:
            run(type);
            break;
    }
}

// Draws circles as 20 chords each, plus rays from the same centre. The radius reaches the farthest
// corner of the bounds: the full diagonal from a corner, half of it from the middle.
void Hatcher::RingsAndRays(bool corner) {
    const tKoord C =
        corner ? tKoord{fMaxX, fMaxY} : tKoord{(fMinX + fMaxX) / 2, (fMinY + fMaxY) / 2};
    double R = std::hypot(fMaxX - fMinX, fMaxY - fMinY);
    if (!corner) R /= 2;
    // For 30 by 40 bounds around the middle, R is 25; with fD = 5 that reserves (25 / 5 + 1) * 20
    // + 21 = 141 strokes.
    if (!(fMinX <= fMaxX) || !Budget((R / fD + 1) * 20 + 21)) return;
    const long rings = static_cast<long>(R / fD) + 1;
    double r = fD;
    for (long ring = 0; ring < rings && r < R; ++ring, r += fD) {
        for (int k = 1; k <= 20; ++k) {
            const double a = (k - 1) / 20.0 * 2 * M_PI, b = k / 20.0 * 2 * M_PI;
            const tKoord p{C.X + r * std::cos(a), C.Y + r * std::sin(a)};
            const tKoord q{C.X + r * std::cos(b), C.Y + r * std::sin(b)};
            // A chord whose ends are both beyond the same side cannot touch the polygon, so the
            // costlier clip is spared.
            if ((p.X > fMaxX && q.X > fMaxX) || (p.X < fMinX && q.X < fMinX) ||
                (p.Y > fMaxY && q.Y > fMaxY) || (p.Y < fMinY && q.Y < fMinY))
                continue;
            Segment(p, q, false);
        }
    }
    for (int k = 0; k <= 20; ++k) {
        const double a = k / 20.0 * 2 * M_PI;
        Segment(C, {C.X + R * std::cos(a), C.Y + R * std::sin(a)}, false);
    }
}

// Fills square cells of side 8 * fD with eight strokes each, alternating between horizontal and
// vertical like a chessboard.
void Hatcher::Basket() {
    const double cell = 8 * fD;
    const double rows = (fMaxY - fMinY) / cell + 1, cols = (fMaxX - fMinX) / cell + 1;
    if (!(fMinX <= fMaxX) || !Budget(rows * cols * 8)) return;
    int row = 0;
    // The row and column limits end the loops even when a cell is too small to change the
    // coordinate.
    for (double y = fMinY; y < fMaxY && row < rows; y += cell, ++row) {
        int col = 0;
        for (double x = fMinX; x < fMaxX && col < cols; x += cell, ++col) {
            const bool horizontal = (row + col) % 2 == 0;
            for (int k = 0; k < 8; ++k) {
                if (horizontal)
                    Segment({x, y + k * fD}, {x + cell, y + k * fD}, false);
                else
                    Segment({x + k * fD, y}, {x + k * fD, y + cell}, false);
            }
        }
    }
}

// Symbols of the cell fills, in symbol units.
constexpr double kConcreteStrokes[18][4] = {
    {8.727, 8.174, 8.229, 8.767}, {7.294, 0.408, 6.797, 1.001}, {1.322, 7.526, 0.824, 8.12},
    {7.294, 0.408, 6.677, 0.354}, {8.727, 8.174, 8.11, 8.12},   {1.322, 7.526, 0.705, 7.472},
    {6.677, 0.354, 6.797, 1.001}, {8.11, 8.12, 8.229, 8.767},   {0.705, 7.472, 0.824, 8.119},
    {9.314, 2.487, 8.51, 3.325},  {8.396, 2.344, 8.51, 3.325},  {9.314, 2.487, 8.395, 2.344},
    {8.028, 5.198, 7.305, 5.475}, {1.865, 1.041, 1.142, 1.318}, {8.028, 5.198, 7.514, 4.851},
    {1.865, 1.041, 1.351, 0.694}, {7.514, 4.851, 7.305, 5.475}, {1.351, 0.694, 1.142, 1.318}};
constexpr double kConcreteDots[22][2] = {
    {7.801, 8.014}, {7.926, 4.577}, {2.438, 8.788}, {8.052, 1.14},  {2.564, 5.351}, {2.689, 1.914},
    {9.644, 1.85},  {7.06, 2.19},   {3.15, 2.705},  {6.928, 5.922}, {4.344, 6.262}, {0.434, 6.777},
    {8.418, 0.369}, {5.084, 1.523}, {2.907, 0.136}, {8.585, 7.032}, {3.073, 6.799}, {9.964, 2.58},
    {6.417, 5.88},  {3.943, 3.613}, {0, 0},         {0.396, 6.914}};
// Centre x, centre y and radius; all three are scaled by the fill distance.
constexpr double kSmallCircles[8][3] = {
    {8.585, 7.032, 0.3}, {0.396, 6.914, 0.4}, {3.564, 5.351, 0.2}, {2.689, 1.914, 0.4},
    {4.644, 1.85, 0.3},  {7.06, 2.19, 0.4},   {5.907, 1.136, 0.2}, {6.417, 5.88, 0.3}};

// Repeats a small symbol in rows. Each row starts a random distance further left, so the symbols
// do not line up in columns.
void Hatcher::Cells(int type) {
    double advX, advY, perCell;
    switch (type) {
        case 27:
            advX = 1, advY = 1, perCell = 1;
            break;
        case 28:
            // The hexagon has radius 2 and is 4 wide, so an advance of 6 leaves a gap of 2 between
            // neighbours. It costs one stroke per side.
            advX = 6, advY = 4 + kSqrt3, perCell = 6;
            break;
        case 24:
            advX = 8.585 * 1.2, advY = 7.032, perCell = 8;
            break;
        default:
            // 40 is the 18 strokes plus the 22 dots of one cell.
            advX = 9.964, advY = 8.788, perCell = 40;
            break;  // 10 concrete
    }
    advX *= fD;
    advY *= fD;
    // A row can begin up to 5 drawing units before the left side; the added 5 supplies the columns
    // that make up for it.
    const double rows = (fMaxY - fMinY) / advY + 1, cols = (fMaxX - fMinX + 5) / advX + 1;
    if (!(fMinX <= fMaxX) || !Budget(rows * cols * perCell)) return;
    // Not a std distribution: their results differ between standard libraries.
    auto rho = [](std::mt19937& g) { return g() / 4294967296.0; };
    // Seeded afresh for each call and used once per row, so the row shifts depend only on the seed
    // and the row number.
    std::mt19937& random = fRandom.emplace(fSeed);
    const double d = fD;
    long row = 0;
    for (double y = fMinY; y < fMaxY && row < rows; y += advY, ++row) {
        long col = 0;
        for (double x = fMinX - 5 * rho(random); x < fMaxX && col < cols; x += advX, ++col) {
            // Converts symbol units within the current cell to drawing coordinates.
            auto at = [&](double sx, double sy) { return tKoord{x + sx * d, y + sy * d}; };
            switch (type) {
                case 27:
                    Segment(at(1, 1), at(1, 1), true);
                    break;
                case 28:
                    for (int k = 0; k < 6; ++k) {
                        const double a = k * M_PI / 3, b = (k + 1) * M_PI / 3;
                        Segment(at(4 + 2 * std::cos(a), 4 + 2 * std::sin(a)),
                                at(4 + 2 * std::cos(b), 4 + 2 * std::sin(b)), false);
                    }
                    break;
                case 24:
                    for (const auto& c : kSmallCircles) Circle(at(c[0], c[1]), c[2] * d);
                    break;
                default:
                    for (const auto& s : kConcreteStrokes)
                        Segment(at(s[0], s[1]), at(s[2], s[3]), false);
                    for (const auto& p : kConcreteDots)
                        Segment(at(p[0], p[1]), at(p[0], p[1]), true);
                    break;
            }
        }
    }
}

// Expects a type that is not negative; HatchPolyExtra takes the absolute value first.
void Hatcher::Fill(int type) {
    switch (type) {
        case 1:
        case 2:
        case 3:
        case 4:
        case 5:
        case 6:
        case 7:
        case 8:
        case 9:
        case 12:
        case 13:
        case 17:
        case 18:
        case 19:
        case 20:
        case 21:
        case 22:
        case 23:
        case 25:
        case 26:
        case 44:
            LineFamily(type);
            break;
        case 14:
        case 15:
            RingsAndRays(type == 14);
            break;
        case 16:
            Basket();
            break;
        case 10:
        case 24:
        case 27:
        case 28:
            Cells(type);
            break;
        default:  // 0, 11, 29 .. 43, 45 and above: no hatch
            break;
    }
}

}  // namespace

// Builds the edges for this one call. For many strokes on one outline, build them once and use the
// overload below, as Parallel and Symbol do.
int ClipSegmentToPoly(const tOpenArray* poly, const tKoord& start, const tKoord& A, const tKoord& B,
                      tOpenArray& out, bool restrict, uint8_t mark, uint8_t col, uint8_t pat,
                      double angle) {
    return ClipSegmentToPoly(tPolyOutlineEdges(start, poly), A, B, out, restrict, mark, col, pat,
                             angle);
}

// Writes the parts of the line A-B inside the polygon and returns the number of crossings, not of
// pieces. Crossings are taken in pairs by ascending parameter: inside from the first to the
// second, outside up to the third, and so on.
int ClipSegmentToPoly(const tPolyOutlineEdges& edges, const tKoord& A, const tKoord& B,
                      tOpenArray& out, bool restrict, uint8_t mark, uint8_t col, uint8_t pat,
                      double angle) {
    // The buffer belongs to the edges and is overwritten by the next clip against them, so its
    // content must not be kept.
    tPolyCrossings& buf = edges.Scratch();
    const int n = edges.Crossings(A, B, buf, false);
    if (restrict && n > 0) {
        int i = 0;
        while (i < n && !(buf[size_t(i)].t > 0)) ++i;
        // Pulls the last crossing before A onto A, and below the first one after B onto B.
        // Crossings at -0.5, 0.4, 0.7, 1.8 become 0, 0.4, 0.7, 1 and give the pieces 0..0.4 and
        // 0.7..1.
        if (i < n && i >= 1) buf[size_t(i - 1)].t = 0;
        int j = n - 1;
        while (j >= 0 && !(buf[size_t(j)].t < 1)) --j;
        if (j >= 0 && j < n - 1) buf[size_t(j + 1)].t = 1;
    }
    for (int k = 0; k + 1 < n; k += 2) {
        const double t0 = buf[size_t(k)].t, t1 = buf[size_t(k + 1)].t;
        // Drops pairs outside the segment. If A-B lies in a gap, with crossings -2, -1, 3, 4, the
        // step above gives -2, 0, 1, 4 and both pairs fail here.
        if (restrict && !(IsParamOnSegment(t0) && IsParamOnSegment(t1))) continue;
        tKoord P = InterpolateKoord(A, B, t0), Q = InterpolateKoord(A, B, t1);
        // Turned only after interpolation, because the parameters belong to the frame in which the
        // edges were given.
        Turn(P, angle);
        Turn(Q, angle);
        EmitLine(out, P, Q, mark, col, pat);
    }
    return n;
}

// Returns 0 when the circle was written, otherwise the number of crossings. It does not tell
// inside from outside; the caller has to test the centre.
int EmitCircleIfUncrossed(const tOpenArray* poly, const tKoord& start, const tKoord& centre,
                          tOpenArray& out, uint8_t mark, uint8_t col, uint8_t pat, double angle,
                          double radius) {
    tPolyCrossings buf;
    const int n = GetPolyCrossings(start, poly, {centre.X - radius, centre.Y - radius},
                                   {centre.X + radius, centre.Y + radius}, buf, true);
    if (n == 0) {
        tKoord c = centre;
        Turn(c, angle);
        EmitCircle(out, c, radius, mark, col, pat);
    }
    return n;
}

// Resolves the system settings on a copy, so the caller's entity stays unchanged while seed,
// message and strokes all use the resolved values.
void HatchPolyExtra(const tCadExtraEnt& extra, tOpenArray& out, tHatchLog* log) {
    tCadExtraEnt copy = extra;
    copy.filldist = GetSystemFillDistance(extra);
    copy.col = GetSystemFillColor(extra);
    copy.filltype = static_cast<int16_t>(GetSystemFillPattern(extra));
    // Widened to int before the absolute value, so that -32768 becomes 32768 instead of
    // overflowing 16 bits.
    Hatcher(copy, out, log).Fill(std::abs(int(copy.filltype)));
}

// Uses the entity's distance and colour as they are, so the caller must have resolved them. The
// type is passed separately and may differ from the one stored; a type that is no line family
// draws nothing.
void HatchLineFamily(const tCadExtraEnt& extraCopy, int fillType, tOpenArray& out, tHatchLog* log) {
    Hatcher(extraCopy, out, log).LineFamily(fillType);
}
