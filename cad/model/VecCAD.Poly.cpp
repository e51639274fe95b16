// Polygon records split into their outline edges and hatching.

#include "cad/model/VecCAD.h"

#include <cmath>
#include <cstring>

#include "cad/model/CAD.Geometry.h"
#include "cad/model/CAD.Hatch.h"
#include "cad/model/CAD.PolyOutline.h"
#include "cad/model/CAD.Routines.h"
#include "cad/model/CadHandleTable.h"

namespace {

// The edge kind chooses the pattern only when the passed pattern is 3; any other value overrides
// it. Kind 8 gives 7 under pattern 3, but 5 under pattern 5.
uint8_t StraightPattern(uint8_t kind, uint8_t outline) {
    if (outline != 3) return outline;
    switch (kind) {
        case 8:
            return 7;
        case 11:
            return 0;
        case 13:
            return 2;
        default:
            return 3;
    }
}

// Arcs take their pattern from the kind alone, so the pattern passed to PolyOutline never reaches
// them.
uint8_t ArcPattern(uint8_t kind) { return kind == 12 ? 0 : kind == 14 ? 2 : 3; }

}  // namespace

void tVecCAD::Begin(int32_t blockNr, uint8_t layer) {
    fBlockNr = blockNr;
    fLayer = layer;
    BeginPiece();
}

// Walks the points with P as the pen. Straight and arc points move P even when their edge is
// hidden, so that later edges start in the right place. A missing or empty list, or one with
// another record size, draws nothing.
void tVecCAD::PolyOutline(const tKoord& start, const tOpenArray* list, uint8_t pattern,
                          uint8_t colour, bool mark) {
    if (!list || list->GetRecSize() != int(sizeof(tPolyPoint))) return;
    const int n = list->GetSize();
    bool visible = fOutlineEdges;
    bool inRun = false;
    tKoord P = start, runStart = start;
    uint8_t prevKind = 0;
    for (int i = 1; i <= n; ++i) {
        uint8_t kind, nextKind;
        tKoord pt, np;
        double a, na;
        GetPolyPoint(*list, i, kind, pt, a);
        // The first point follows the last, so a marked first point also changes the closing edge.
        GetPolyPoint(*list, i < n ? i + 1 : 1, nextKind, np, na);
        // When marked corners are not kept, the edge before a marked point is doubled from P: P
        // (0,0) and point (10,0) give (20,0). An arc doubles its swept angle instead, because its
        // point is the centre.
        if (!fKeepMarkedCorners && nextKind == 5) {
            if (IsArcPolyPointKind(kind))
                a *= 2;
            else
                pt = tKoord{P.X + 2 * (pt.X - P.X), P.Y + 2 * (pt.Y - P.Y)};
        }
        const bool cornerOk = prevKind != 5 || fKeepMarkedCorners;
        switch (kind) {
            case 5:
                // A run opens at the pen position before a marked point and closes at a marked
                // point within 0.001 of it; in between, fMarkedRunEdges decides visibility. With
                // both edge switches on, everything is visible and no run is tracked.
                if (!(fOutlineEdges && fMarkedRunEdges)) {
                    if (!inRun) {
                        runStart = P;
                        inRun = true;
                        visible = fMarkedRunEdges;
                    }
                    if (KoordsWithin(pt, runStart, 0.001)) {
                        inRun = false;
                        visible = fOutlineEdges;
                    }
                }
                if (fOutlineEdges && fMarkedRunEdges && fKeepMarkedCorners)
                    AddSimple(CAD_LINE, 6, colour, mark, P, pt);
                P = pt;
                break;
            case 0:
            case 8:
            case 11:
            case 13:
                if (KoordDistance(P, pt) != 0 && visible && cornerOk)
                    AddSimple(CAD_LINE, StraightPattern(kind, pattern), colour, mark, P, pt);
                P = pt;
                break;
            case 3:
            case 12:
            case 14:
                if (visible && cornerOk) AddArc(colour, ArcPattern(kind), pt, P, a, mark);
                {
                    tKoord q;
                    // The arc's end is P turned about the centre by a, and the next edge starts
                    // there.
                    PolarMoveKoord(pt, P, q, a);
                    P = q;
                }
                break;
            default:
                break;
        }
        prevKind = (kind == 12 || kind == 14) ? 3 : (kind == 11 || kind == 13) ? 0 : kind;
    }
}

void tVecCAD::SplitPolyEnt(const tCadExtraEnt& extra, int32_t ms, int32_t blockNr, uint8_t layer,
                           bool forcedOutline, bool fill, bool outline) {
    Begin(blockNr, layer);
    const tOpenArray* list = CadHandles::Get<tOpenArray>(extra.poly);
    if (!list) {
        fDone = true;
        return;
    }
    fCurrent.typ = CAD_EXTRA;
    const uint8_t c = GetSystemFillColor(extra);
    const tKoord start = extra.startp;
    if (outline) {
        if (extra.typ == EXTRA_OUTLINE) {
            PolyOutline(start, list, extra.pat, c, extra.mark != 0);
        } else {
            // Here 0 means no outline. A border gives 3, a forced outline without one gives 8, and
            // a stored pattern other than 0 or 3 replaces either.
            uint8_t p = 0;
            if (!IsWithoutBorder(extra))
                p = 3;
            else if (forcedOutline)
                p = 8;
            if (p != 0) {
                if (extra.pat != 0 && extra.pat != 3) p = extra.pat;
                PolyOutline(start, list, p, c, extra.mark != 0);
            }
        }
    }
    if (fill) HatchPolyExtra(extra, EntBuffer());
    fCurrent.typ = CAD_EXTRA;
    UpdateState(ms);
}

void tVecCAD::SplitPolyOutline(const tCadExtraEnt& extra, int32_t ms, int32_t blockNr,
                               uint8_t layer) {
    // The record's pattern is passed on unchanged, even 0. PolyOutline itself returns on a missing
    // list, so UpdateState still runs.
    Begin(blockNr, layer);
    fCurrent.typ = CAD_EXTRA;
    PolyOutline(extra.startp, CadHandles::Get<tOpenArray>(extra.poly), extra.pat,
                GetSystemFillColor(extra), extra.mark != 0);
    fCurrent.typ = CAD_EXTRA;
    UpdateState(ms);
}
