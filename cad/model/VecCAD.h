#pragma once
// tVecCAD: the entity splitter. A splitting operation loads one piece of content (a text, a
// dimension, a polygon, a block...) into its buffers; the caller then takes the simple entities
// with GetNextEnt until it answers false, and the records handed back unsplit with PopExtraEnt
// (last in, first out). Every entity taken carries the splitter's block number and layer.

#include <QString>
#include <memory>

#include "cad/model/CAD.Definitions.h"
#include "storage/files/OpenArray.h"

class tVecCAD {
public:
    // Init.
    explicit tVecCAD(const QString& name);
    // Done.
    virtual ~tVecCAD();
    tVecCAD(const tVecCAD&) = delete;
    tVecCAD& operator=(const tVecCAD&) = delete;

    // With OutlineEdges or MarkedRunEdges off, marked outline corners are kept as corners.
    void SetOptions(bool strokeTexts, bool centreTexts, bool keepMarkedCorners, bool keepArrows,
                    bool outlineEdges, bool markedRunEdges);
    void Reset();

    // Appends a simple entity (all other fields 0).
    virtual void AddSimple(uint8_t kind, uint8_t pattern, uint8_t colour, bool mark,
                           const tKoord& p0, const tKoord& p1);
    // A kind-3 arc: p0 the centre, p1 the start point, winkel the swept angle.
    void AddArc(uint8_t colour, uint8_t pattern, const tKoord& centre, const tKoord& start,
                double swept, bool mark);
    void AddCircle(const tKoord& centre, uint8_t colour, double radius, uint8_t pattern, bool mark);
    // With KeepArrows one kind-200 entity, else the three sides of the arrow head through
    // AddSimple; the barbs leave the tip at angle -/+ 7.5 degrees.
    void EmitArrow(uint8_t kind, uint8_t pattern, double tipX, double tipY, double angle,
                   double size, uint8_t colour, bool mark);
    // Starts a piece: empties the entity buffer (the extra buffer keeps its records).
    void BeginPiece();
    // ms other than 0 is stamped on every buffered entity.
    void UpdateState(int32_t ms);
    bool GetNextEnt(tCadRealEnt& ent);
    bool PopExtraEnt(tCadExtraEnt& extra);
    // Hands a record back unsplit.
    void PushExtraEnt(const tCadExtraEnt& extra) { fExtraBuffer->AddEnt(&extra); }
    bool IsEmpty() const { return fDone && fExtraBuffer->GetSize() == 0; }

    // Written directly by the owner.
    bool TextFrameMode = false;
    bool OriginAtTop = false;
    int16_t ViewRotation = 0;

    bool StrokeTexts() const { return fStrokeTexts; }
    bool CentreTexts() const { return fCentreTexts; }
    bool KeepMarkedCorners() const { return fKeepMarkedCorners; }
    bool KeepArrows() const { return fKeepArrows; }
    bool OutlineEdges() const { return fOutlineEdges; }
    bool MarkedRunEdges() const { return fMarkedRunEdges; }
    int32_t BlockNr() const { return fBlockNr; }
    void SetBlockNr(int32_t v) { fBlockNr = v; }
    uint8_t Layer() const { return fLayer; }
    void SetLayer(uint8_t v) { fLayer = v; }
    tCadRealEnt& CurrentEnt() { return fCurrent; }
    // The pending join pieces of bold text (kind 6 when empty).
    tCadRealEnt JoinPiece[2];

protected:
    tOpenArray& EntBuffer() { return *fEntBuffer; }

private:
    void Append(tCadRealEnt& ent);

    bool fMarkedRunEdges = true;
    bool fOutlineEdges = true;
    bool fKeepMarkedCorners = false;
    bool fKeepArrows = false;
    bool fStrokeTexts = false;
    bool fCentreTexts = false;
    std::unique_ptr<tOpenArray> fExtraBuffer;
    std::unique_ptr<tOpenArray> fEntBuffer;
    tCadRealEnt fCurrent{};
    int32_t fTaken = 0;
    int32_t fBlockNr = 0;
    uint8_t fLayer = 0;
    bool fDone = true;
};
