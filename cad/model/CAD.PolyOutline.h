#pragma once
// Tests on a polygon outline: a start point and a list of 25-byte outline point records
// (kind byte, X, Y, angle). Straight kinds 0, 5, 8, 11, 13 run to (X, Y); arc kinds 3, 12, 14
// turn the current point about the centre (X, Y) by minus the angle; other kinds are skipped.
// Bounds, point-in-polygon by counting crossings, and the sorted crossings of a line.

#include <cstdint>
#include <vector>

#include "cad/model/CAD.Definitions.h"
#include "foundation/Basics.h"

class tOpenArray;

// One crossing of a line with an outline: its parameter along the line (0 at its first point,
// 1 at its second) and the 1-based index of the outline record that produced it.
#pragma pack(push, 1)
struct tPolyCrossing {
    double t;
    int32_t edge;
};
#pragma pack(pop)
static_assert(sizeof(tPolyCrossing) == 12, "crossing entry");

// The crossings of one line, sorted by t. Grows as needed: a long hatch line across a comb
// profile may cross more edges than a fixed buffer holds.
using tPolyCrossings = std::vector<tPolyCrossing>;

// Kinds of outline point records.
bool IsStraightPolyPointKind(uint8_t kind);
bool IsArcPolyPointKind(uint8_t kind);
// Record n (1-based) of an outline point list.
void GetPolyPoint(const tOpenArray& list, int n, uint8_t& kind, tKoord& point, double& angle);

// Box of the outline's edges (arcs with their bounds); the start point itself is not added.
// Starts from 1e30 / -1e30, which an empty list leaves.
void PolyOutlineBounds(const tKoord& start, const tOpenArray* list, double& minX, double& minY,
                       double& maxX, double& maxY);
// Crossings of the segment a–p with the outline, stopping at stop; -1 when the segment
// touches an edge end (undecided).
int CountPolyCrossings(const tKoord& a, const tKoord& p, const tKoord& start, int stop,
                       const tOpenArray* list);
// 1 inside (odd crossings of a–p), -1 outside, 0 undecided.
int8_t PointInPolyOutline(const tKoord& a, const tKoord& p, const tKoord& start,
                          const tOpenArray* list);
// 1 inside the outline of the polygon extra (startp, poly), -1 outside (also outside its box;
// the box border counts as inside the box), 0 undecided.
int8_t PointInPolyEnt(const tKoord& p, const tCadExtraEnt& extra);
// The crossings of the line a–b (with restrict only the segment) with the outline, sorted by
// t, and their number. A line through an outline vertex is shifted by 0.01 along its normal
// and searched again, at most kPolyCrossingRetries times; the last pass then counts as found.
int GetPolyCrossings(const tKoord& start, const tOpenArray* list, const tKoord& a, const tKoord& b,
                     tPolyCrossings& buffer, bool restrict);
constexpr int kPolyCrossingRetries = 16;

// An outline read once for many lines (a hatch's): the crossings of GetPolyCrossings, bit for
// bit, with the edges that lie clearly on one side of a line passed over unintersected. From
// the second line of one direction on, the straight edges are kept in bands across that
// direction, so that a line looks only at the edges of its band.
class tPolyOutlineEdges {
public:
    tPolyOutlineEdges(const tKoord& start, const tOpenArray* list);
    int Crossings(const tKoord& a, const tKoord& b, tPolyCrossings& buffer, bool restrict) const;
    // A buffer for callers that clip line after line.
    tPolyCrossings& Scratch() const { return fScratch; }

private:
    struct Edge {
        tKoord from, to;  // a straight edge; an arc's centre is `to`, its end `end`
        tKoord end;
        double sweep;
        int32_t record;  // 1-based index of the outline record
        bool arc;
    };
    // Straight edges by the offsets they span along the normal (nx, ny) of one line direction,
    // widened beyond what the crossing search could still take for a crossing.
    struct Bands {
        double nx = 0, ny = 0;
        double first = 0, perBand = 1;  // offset where band 0 starts; bands per unit offset
        double scale = 1;               // the largest coordinate of a straight edge, at least 1
        std::vector<double> lo, hi;     // per edge (arcs: none)
        std::vector<uint32_t> begin;  // per band, its first entry in `entries`; one more at the end
        std::vector<int32_t> entries;  // edge indices, in outline order within a band
        std::vector<int32_t> arcs;     // arcs, asked on every line
    };
    bool Pass(const tKoord& a, const tKoord& b, double len, tPolyCrossings& buffer, bool restrict,
              bool acceptVertices, bool banded) const;
    bool EdgeCrossings(const Edge& e, const tKoord& a, const tKoord& b, tPolyCrossings& buffer,
                       bool restrict, bool acceptVertices) const;
    // Whether the bands serve lines of normal (nx, ny), building them on the second such line.
    bool UseBands(double nx, double ny) const;
    void BuildBands(double nx, double ny) const;

    std::vector<Edge> fEdges;
    bool fNone;
    mutable tPolyCrossings fScratch;
    mutable Bands fBands;
    mutable int fBandState = 0;  // 0 no line yet, 1 one line of (fBands.nx, ny), 2 built, 3 none
    mutable std::vector<int32_t> fCandidates;
};

// The end of an arc record: the point turned about the centre by -a (PolarMoveKoord).
tKoord PolyArcEndPoint(const tKoord& centre, const tKoord& point, double a);
