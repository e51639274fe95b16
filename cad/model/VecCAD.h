#pragma once
// tVecCAD: the entity splitter. A splitting operation loads one piece of content (a text, a
// dimension, a polygon, a block...) into its buffers; the caller then takes the simple entities
// with GetNextEnt until it answers false, and the records handed back unsplit with PopExtraEnt
// (last in, first out). Every entity taken carries the splitter's block number and layer.

#include <QString>
#include <memory>

#include "cad/model/CAD.Definitions.h"
#include "cad/model/VecText.h"
#include "cad/model/VecTextWidth.h"
#include "storage/files/OpenArray.h"

class tCadArray;

// What resolving block references may still produce during one walk over a drawing: a block
// that holds ten references to one that holds ten... multiplies its entities by ten a level.
// Beyond the cap resolving stops for the rest of the walk, reported once.
constexpr int64_t kMaxSolvedBlockEnts = 2000000;
struct tBlockSolveBudget {
    int64_t maxEnts = kMaxSolvedBlockEnts;
    int64_t expanded = 0;
    bool stopped = false;
};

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

    // ---- Stroke texts ----------------------------------------------------------------------
    // Lays a text out from (x, y) by the alignments: strokes with StrokeTexts, else one text
    // record on the extra buffer (with TextFrameMode its frame lines instead). width is the
    // cell width, height the character height; a positive angle turns clockwise.
    void AddText(bool clearFirst, uint8_t hAlign, uint8_t mark, uint8_t colour, uint8_t pattern,
                 uint8_t style, char fontLetter, const QString& text, uint8_t vAlign, double angle,
                 double width, double height, double y, double x);
    // Loads one character (a text character, looked up at its DOS glyph position).
    void SetChar(char fontLetter, char16_t c, uint8_t style, uint8_t mark, uint8_t colour,
                 uint8_t pattern, double height, double width, double y, double x, double angle);
    // The ends of one glyph stroke in drawing units, before rotation.
    void StrokeToLine(const tGlyphStroke& stroke, tCadRealEnt& out, bool flipY) const;
    // The next entity of the loaded character; false when it is exhausted.
    bool GetNextStroke(tCadRealEnt& out, bool flipY);
    int StrokesLeft() const { return fStrokesLeft + fUnderlinePending; }

    // ---- Splitting extra records ------------------------------------------------------------
    // Loads one extra record (of a kind-7 entity); composite resolves block references.
    void Split(const tCadExtraEnt& extra, int32_t ms, int32_t blockNr, uint8_t layer,
               tCadArray* composite);
    void SplitEnt(const tCadExtraEnt& extra, tCadArray* composite) {
        Split(extra, 0, 0, 0, composite);
    }
    void SplitTextExtra(const tCadExtraEnt& extra, bool originAtTop);
    // Re-anchors a text for the view; true when its angle changed.
    bool ReanchorText(tCadExtraEnt& extra, bool originAtTop);
    void SplitTextBuffer(const tCadExtraEnt& extra);

    // ---- Polygon outlines ---------------------------------------------------------------------
    void SplitPolyEnt(const tCadExtraEnt& extra, int32_t ms, int32_t blockNr, uint8_t layer,
                      bool forcedOutline, bool fill, bool outline);
    void SplitPoly(const tCadExtraEnt& extra, bool forcedOutline, bool fill, bool outline) {
        SplitPolyEnt(extra, 0, 0, 0, forcedOutline, fill, outline);
    }
    void SplitPolyOutline(const tCadExtraEnt& extra, int32_t ms, int32_t blockNr, uint8_t layer);
    void PolyOutline(const tKoord& start, const tOpenArray* list, uint8_t pattern, uint8_t colour,
                     bool mark);

    // ---- Dimensions ---------------------------------------------------------------------------
    // P moved by u along and v across a frame turned by a (counter-clockwise).
    static void OffsetInFrame(tKoord& P, double u, double v, double a);
    // given: the fields of the dimension's text when the caller has them already.
    void AddDimText(const tCadExtraEnt& extra, const tKoord& P, double W, double Hc, double phi,
                    const tDimTextFields* given = nullptr);
    void AddLinearDim(const tCadExtraEnt& extra);
    void AddRadiusDim(const tCadExtraEnt& extra);
    void AddAngularDim(const tCadExtraEnt& extra);

    // Written directly by the owner.
    bool TextFrameMode = false;
    bool OriginAtTop = false;
    int16_t ViewRotation = 0;
    // Spans the walk over one drawing; the owner starts it anew for the next one.
    tBlockSolveBudget BlockBudget;
    // The drawing whose own splitter this is (tCadArray::UtilSplitter); null for others.
    tCadArray* Drawing = nullptr;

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
    void Begin(int32_t blockNr, uint8_t layer);
    void DrawChar(char fontLetter, char16_t c, uint8_t style, uint8_t mark, uint8_t colour,
                  uint8_t pattern, double height, double width, double y, double x, double angle);
    void AddJoin(const tKoord& joint, const tKoord& other, int neighbour, bool flipY);
    void StrokeEnds(const tGlyphStroke& stroke, bool flipY, tKoord& p0, tKoord& p1) const;
    // The ends of the loaded character's next stroke (the underline first), turned; false when
    // none is left. prev and next: the stroke's neighbours at its ends.
    bool NextStrokeEnds(bool flipY, tKoord& p0, tKoord& p1, int& prev, int& next);
    void EndSymbol(const tCadExtraEnt& extra, const tKoord& E, double arrowAngle, double sigma,
                   double arrowSize);
    void Stroke(const tCadExtraEnt& extra, const tKoord& a, const tKoord& b);
    void SplitLabel(const tCadExtraEnt& extra);
    void SplitMultiText(const tCadExtraEnt& extra);
    void SplitBlockRef(const tCadExtraEnt& extra, tCadArray* composite);
    void SplitFoil(const tCadExtraEnt& extra);

    // Text state of the loaded character.
    const tVecText* fFont = nullptr;
    int32_t fUnderlinePending = 0;
    int32_t fNextStroke = 0;
    int32_t fFirstStroke = 0;
    int32_t fStrokesLeft = 0;
    int32_t fGlyphCount = 0;
    double fSin = 0, fCos = 1, fAngle = 0;  // fSin, fCos: of fAngle
    double fOriginX = 0, fOriginY = 0;
    double fScaleX = 0, fScaleY = 0;
    uint8_t fStyle = 0, fTextPat = 0, fTextCol = 0, fTextMark = 0;
    char16_t fChar = 0;
    char fFontLetter = 0;
    char fFontOf = 0;  // the letter of fFont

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

// The bounds split of a drawing's header upkeep: loads a record into the splitter (polygons by
// their outline alone); false for block references, which are boxed through their block.
bool SplitForBounds(tVecCAD& splitter, const tCadRealEnt& ent, const tCadExtraEnt& extra);
