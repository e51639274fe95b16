/*
 * Queues simple drawing entities and hands them out again in the order they were added. BeginPiece
 * opens a piece, the adding methods build one record each and pass it through Append, and
 * GetNextEnt reads the records back. UpdateState belongs between filling and taking: BeginPiece
 * leaves fDone false, and GetNextEnt relies on that flag alone, so an empty piece must be closed
 * here before it is read. Extra records live in a second buffer that pieces do not touch.
 */
#include "cad/model/VecCAD.h"

#include <cmath>
#include <cstring>

namespace {
constexpr double kArrowBarb = 0.1308996938995747;  // 7.5 degrees
}

tVecCAD::tVecCAD(const QString& name)
    : fExtraBuffer(std::make_unique<tOpenArray>(kCadExtraEntSize, QStringLiteral("EXBUF:") + name)),
      fEntBuffer(std::make_unique<tOpenArray>(int(sizeof(tCadRealEnt)),
                                              QStringLiteral("ENTBUF:") + name)) {
    for (tCadRealEnt& j : JoinPiece) {
        std::memset(&j, 0, sizeof(j));
        j.typ = CAD_DELETED;
    }
}

tVecCAD::~tVecCAD() = default;

void tVecCAD::SetOptions(bool strokeTexts, bool centreTexts, bool keepMarkedCorners,
                         bool keepArrows, bool outlineEdges, bool markedRunEdges) {
    fStrokeTexts = strokeTexts;
    fCentreTexts = centreTexts;
    fKeepArrows = keepArrows;
    fOutlineEdges = outlineEdges;
    fMarkedRunEdges = markedRunEdges;
    // Marked corners are dropped only if the caller does not ask for them and both edge options
    // are on.
    fKeepMarkedCorners = keepMarkedCorners || !outlineEdges || !markedRunEdges;
}

// Options, block number and layer survive a reset.
void tVecCAD::Reset() {
    fDone = true;
    fEntBuffer->Clear();
    fExtraBuffer->Clear();
    fTaken = 0;
}

// The entity buffer is refilled piece after piece: emptied, not freed.
void tVecCAD::BeginPiece() {
    fEntBuffer->Store().Empty();
    fTaken = 0;
    fDone = false;
    fCurrent.typ = CAD_EXTRA;
}

void tVecCAD::Append(tCadRealEnt& ent) {
    ent.block = fBlockNr;
    ent.layer = fLayer;
    // The buffer holds records of exactly this size: a copy of known size, inline.
    std::memcpy(fEntBuffer->Store().GetNewPointer(), &ent, sizeof ent);
}

void tVecCAD::AddSimple(uint8_t kind, uint8_t pattern, uint8_t colour, bool mark, const tKoord& p0,
                        const tKoord& p1) {
    tCadRealEnt e;
    // Records are copied byte for byte, so fields not set below would otherwise carry stack
    // garbage.
    std::memset(&e, 0, sizeof(e));
    e.typ = kind;
    e.pat = pattern;
    e.col = colour;
    e.mark = mark ? 1 : 0;
    e.p0 = p0;
    e.p1 = p1;
    Append(e);
}

void tVecCAD::AddArc(uint8_t colour, uint8_t pattern, const tKoord& centre, const tKoord& start,
                     double swept, bool mark) {
    tCadRealEnt e;
    std::memset(&e, 0, sizeof(e));
    e.typ = CAD_ARC;
    e.col = colour;
    e.pat = pattern;
    e.mark = mark ? 1 : 0;
    e.p0 = centre;
    e.p1 = start;
    e.winkel = swept;
    Append(e);
}

void tVecCAD::AddCircle(const tKoord& centre, uint8_t colour, double radius, uint8_t pattern,
                        bool mark) {
    tCadRealEnt e;
    std::memset(&e, 0, sizeof(e));
    e.typ = CAD_CIRCLE;
    e.col = colour;
    e.pat = pattern;
    e.mark = mark ? 1 : 0;
    e.p0 = centre;
    e.radius = radius;
    Append(e);
}

void tVecCAD::EmitArrow(uint8_t kind, uint8_t pattern, double tipX, double tipY, double angle,
                        double size, uint8_t colour, bool mark) {
    // A kept arrow ignores kind and mark; its mark stays 0.
    if (fKeepArrows) {
        tCadRealEnt e;
        std::memset(&e, 0, sizeof(e));
        e.typ = CAD_ARROW;
        e.pat = pattern;
        e.col = colour;
        e.winkel = angle;
        e.p0 = tKoord{tipX, tipY};
        e.groesse = size;
        Append(e);
        return;
    }
    // The size runs along the arrow's axis, the barbs are slightly longer: size 10 at angle 0
    // gives about 10.086, which puts both far ends at x + 10.
    const double l = size * kArrowBarbLength;
    const tKoord tip{tipX, tipY};
    const tKoord p{tipX + l * std::cos(angle - kArrowBarb),
                   tipY + l * std::sin(angle - kArrowBarb)};
    const tKoord q{tipX + l * std::cos(angle + kArrowBarb),
                   tipY + l * std::sin(angle + kArrowBarb)};
    AddSimple(kind, pattern, colour, mark, tip, p);
    AddSimple(kind, pattern, colour, mark, tip, q);
    AddSimple(kind, pattern, colour, mark, p, q);
}

void tVecCAD::UpdateState(int32_t ms) {
    fDone = fEntBuffer->GetSize() <= fTaken;
    if (ms == 0) return;
    for (int i = 1; i <= fEntBuffer->GetSize(); ++i)
        static_cast<tCadRealEnt*>(fEntBuffer->GetEntPtr(i))->ms = int16_t(ms);
}

bool tVecCAD::GetNextEnt(tCadRealEnt& ent) {
    if (fDone) return false;
    // Entries count from 1, so the counter moves before the read.
    ++fTaken;
    std::memcpy(&ent, fEntBuffer->GetEntPtr(fTaken), sizeof ent);
    // Stamped again, so a block number or layer set after filling still applies.
    ent.block = fBlockNr;
    ent.layer = fLayer;
    fDone = fEntBuffer->GetSize() <= fTaken;
    // The last record is already copied out, so the buffer can be emptied at once; a piece can be
    // read only once.
    if (fDone) {
        fEntBuffer->Store().Empty();
        fTaken = 0;
    }
    return true;
}

bool tVecCAD::PopExtraEnt(tCadExtraEnt& extra) {
    const int n = fExtraBuffer->GetSize();
    if (n == 0) return false;
    // The count is also the index of the last record, which must be copied before it is deleted.
    fExtraBuffer->GetEnt(n, &extra);
    fExtraBuffer->DeleteEnt(n);
    return true;
}
