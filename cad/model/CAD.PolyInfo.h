#pragma once
// The polygon info of a polygon extra: one precomputed record per non-horizontal edge of its
// outline, and the inner zones, axis-parallel rectangles that lie wholly inside the outline
// between two vertical edges. The hatcher emits a stroke that lies in one zone without
// clipping it. All coordinates are in a flipped system: y' = -y, arc sweeps negated.

#include <cstdint>

#include "cad/model/CAD.Definitions.h"
#include "cad/model/CAD.PolyOutline.h"

class tOpenArray;

// A record of the "POLYINFO" list (73 bytes).
#pragma pack(push, 1)
struct tPolyInfoRec {
    uint8_t kind;  // edge: the point kind of its end record (arcs 3, 12, 14); 9 zone; 6 used up
    double minX;
    double maxX;
    double minY;  // y'
    double maxY;
    double X0;    // line: (X0, Y0') the end with the smaller y'; arc: centre; zone: X from
    double Y0;    //                                                            zone: Y' from
    double X1;    // line: the other end; arc: start angle 0..2π; zone: X to
    double Y1;    //                      arc: end angle = start + |sweep|; zone: Y' to
    double dXdY;  // line: inverse slope; arc: radius
};
#pragma pack(pop)
static_assert(sizeof(tPolyInfoRec) == 73 && offsetof(tPolyInfoRec, minX) == 1 &&
              offsetof(tPolyInfoRec, X0) == 33 && offsetof(tPolyInfoRec, dXdY) == 65);

constexpr int kPolyInfoRecSize = 73;
constexpr uint8_t kPolyInfoZone = 9;
constexpr uint8_t kPolyInfoUsedUp = 6;

// Creates a new "POLYINFO" list into extra.pinfo (the caller has released any former one).
// An empty outline leaves the list empty and the record untouched; otherwise minx..maxy hold
// the box of the edges (flipped), anzign is reset and, with zones, the inner zones and the
// ignore pairs are made.
void BuildPolyInfo(tCadExtraEnt& extra, bool zones);

// The crossings of the horizontal line at y' with the edge records, sorted by x (t holds x,
// edge the 1-based record index); answers their number.
int ScanPolyInfo(const tOpenArray& list, tPolyCrossings& buffer, double y);
