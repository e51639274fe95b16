#pragma once
// Labels (extra kind 6), multi-line texts (12) and buffered texts (5) split line by line: one
// single-line text record per line, placed where that line stands in the whole text, and the
// frame polygon of a label, whose shape depends on its kind.

#include <memory>

#include "cad/model/CAD.Definitions.h"

class tCadArray;

// The text record of line `line` (1-based; 0 the whole text) and its frame. With reverse the
// line places are counted from the other end. A buffered text keeps a buffer of its own (the
// caller owns it) with keepBuffered, else it becomes a plain text.
void GetLabelFrame(const tCadExtraEnt& record, tCadExtraEnt& text, tKoord& P1, tKoord& P2,
                   tKoord& P3, tKoord& P4, int line, bool reverse, bool keepBuffered);
// The frame polygon of a label (colour 19); the polygon owns its new point list "LABELPOLY".
void GetLabelPoly(const tCadExtraEnt& label, tCadExtraEnt& polygon);
// A drawing "LABELENTS": the frame polygon (withPoly) and one text per line, on the layer
// (0..255, else ERangeError).
std::unique_ptr<tCadArray> LabelToEnts(const tCadExtraEnt& record, int layer, bool withPoly,
                                       bool buildPolyInfo, bool reverse, bool keepBuffered);

struct tCADRealHead;
// The bounds of a label through the frame of its whole text (the drawing's label hook).
bool LabelBounds(const tCadArray& drawing, const tCadRealEnt& ent, const tCadExtraEnt& extra,
                 tCADRealHead& head);
