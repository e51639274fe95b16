#pragma once
// Hatching of polygon fills: parallel lines, grids, insulation loops and zigzags, rings and
// rays, a basket weave and cell patterns (dots, hexagons, small circles, concrete), each
// stroke clipped against the polygon's outline. The output is simple entities (lines, dots
// as zero-length lines, circles) appended to an entity list of tCadRealEnt records.
//
// A fill that would take more than kMaxHatchStrokes strokes (a tiny distance on a large
// polygon, or coordinates that are not numbers) is skipped and logged, so that no polygon can
// stall a drawing. Cell fills start their rows at offsets drawn from a generator seeded by the
// polygon, so a repaint draws the same cells.

#include <cstdint>

#include "cad/model/CAD.Definitions.h"
#include "foundation/Basics.h"

class tOpenArray;
class tPolyOutlineEdges;

constexpr double kMaxHatchStrokes = 100000;

// Per drawing: the skipped-fill report is logged once.
struct tHatchLog {
    bool capReported = false;
};

// Appends the hatch entities of the record's fill (distance, colour and pattern as the
// system fills give them) to out.
void HatchPolyExtra(const tCadExtraEnt& extra, tOpenArray& out, tHatchLog* log = nullptr);
// The line, grid and symbol families of fill type fillType, on a prepared copy of the record.
void HatchLineFamily(const tCadExtraEnt& extraCopy, int fillType, tOpenArray& out,
                     tHatchLog* log = nullptr);
// Emits the parts of the line A→B (restrict: of the segment) inside the outline as lines,
// each first turned by +angle about the origin when |angle| >= 1e-5; answers the crossings.
int ClipSegmentToPoly(const tOpenArray* poly, const tKoord& start, const tKoord& A, const tKoord& B,
                      tOpenArray& out, bool restrict, uint8_t mark, uint8_t col, uint8_t pat,
                      double angle);
// The same against an outline read once for many segments.
int ClipSegmentToPoly(const tPolyOutlineEdges& edges, const tKoord& A, const tKoord& B,
                      tOpenArray& out, bool restrict, uint8_t mark, uint8_t col, uint8_t pat,
                      double angle);
// Emits the circle when the outline does not cross the diagonal of its bounding square;
// answers that crossing count (0: emitted).
int EmitCircleIfUncrossed(const tOpenArray* poly, const tKoord& start, const tKoord& centre,
                          tOpenArray& out, uint8_t mark, uint8_t col, uint8_t pat, double angle,
                          double radius);
