#pragma once
// Composite drawings: an entity array with a list of transformations (moves, quarter turns,
// mirrors, scalings, rotations) applied to its entities in list order, and the resolution of
// block references into placed plain entities. tCompCadList walks several composites as one
// drawing.

#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

#include "cad/model/CadArray.h"
#include "cad/model/DrawingReports.h"

#pragma pack(push, 1)
// One entry of the transformation list (61 bytes).
struct tCadFunc {
    uint8_t kind;  // 1 move, 2 quarter turn, 3 mirror, 4 scale, 5 rotation
    uint8_t negative;
    uint8_t zero;
    uint8_t axis;  // mirror: 0 the axis line, 1 the line perpendicular to it
    double x;      // move: dx; else the centre (mirror: a point on the axis)
    double y;
    double cosA;
    double sinA;
    double fx;
    double fy;
    double angle;  // mirror: degrees; rotation: radians
    uint8_t keepSizes;
};
#pragma pack(pop)
static_assert(sizeof(tCadFunc) == 61 && offsetof(tCadFunc, x) == 4 &&
              offsetof(tCadFunc, angle) == 52 && offsetof(tCadFunc, keepSizes) == 60);

constexpr int kMaxCadFuncs = 200;
enum : uint8_t {
    kFuncMove = 1,
    kFuncQuarter = 2,
    kFuncMirror = 3,
    kFuncScale = 4,
    kFuncRotate = 5
};

class tUtilCompCad {
public:
    virtual ~tUtilCompCad() = default;
    void AddMove(bool append, double dx, double dy);
    void AddQuarterTurn(bool append, bool negative, double cx, double cy);
    void AddMirror(bool append, uint8_t axis, double x, double y, double angleDeg);
    void AddScale(bool append, bool keepSizes, double cx, double cy, double fx, double fy);
    // Angles within toleranceDeg of whole quarter turns become quarter turns.
    void AddRotation(bool append, double cx, double cy, double angle, double toleranceDeg);
    void ClearFuncs() { fCount = 0; }
    // n = 0: n := count, all slots copied; n > 0: the entries appended behind buffer's first n.
    void GetFuncs(int16_t& n, tCadFunc* buffer) const;
    void SetFuncs(int16_t n, const tCadFunc* buffer);
    int16_t Count() const { return fCount; }
    // Slots never filled read as zeros.
    const tCadFunc& Func(int i) const;

    // Options.
    bool RebuildPolyInfo = false;
    bool KeepLineScale = false;
    bool AlignMirroredText = true;

    // Entries 1..count on one entity and its extra record.
    void TransformEnt(tCadRealEnt& ent, tCadExtraEnt& extra) const;
    // The view in which mirrored texts are placed readable again.
    virtual bool TextOriginAtTop() const { return false; }
    virtual int16_t TextViewRotation() const { return 0; }

protected:
    tCadFunc* NewFunc(bool append, uint8_t kind);
    // TransformEnt without the floating-point status check.
    void TransformEntUnchecked(tCadRealEnt& ent, tCadExtraEnt& extra) const;
    // TransformEntUnchecked of a line, dimension stroke or text stroke; of the run of strokes
    // among records[from, to) in place, answering where the first other record lies (or to).
    void TransformStroke(tCadRealEnt& ent) const;
    int MoveStrokes(unsigned char* const* records, int from, int to) const;
    // count strokes of a block placed for a reference: from[k] copied to to[k] with the
    // reference's mark, layer, block and colour, then moved; line types beyond 10 become 3.
    void PlaceStrokes(const unsigned char* const* from, unsigned char* const* to, int count,
                      const tCadRealEnt& ref, const tCadExtraEnt& refExtra) const;

    int16_t fCount = 0;
    // Slots from fFilled on were never written and stand for zeros: a composite is made per
    // block reference, and clearing 12 KB of list each time cost more than placing a block.
    int16_t fFilled = 0;
    tCadFunc fFuncs[kMaxCadFuncs];
};

// Block references nested deeper than this are taken for a cycle (A holds B, B holds A).
constexpr int kMaxBlockDepth = 32;

class tCompCad : public tCadArray, public tUtilCompCad {
public:
    explicit tCompCad(const QString& name);
    // InitCopy: entities, strings, blocks, textures; an empty list.
    static std::unique_ptr<tCompCad> InitCopy(const tCompCad& source);
    std::unique_ptr<tCadArray> Clone() const override;

    bool IsKind(uint8_t kind) const override { return kind == 0 || kind == 1; }
    std::unique_ptr<tCadArray> CopyLayers(const tLayerSet& layers) const override;
    void AddBlocksTo(tCadArray& target) override;
    uint32_t GetNewBlockEnts(const tCadArray* source) override;
    // A handle of a new composite (tCadArray handle) or 0.
    uint32_t SolveBlockEnts(const tCadRealEnt& ent, const tCadExtraEnt& extra, bool report,
                            tBlockSolveBudget* budget = nullptr) override;
    // The reference's entities placed, nested references resolved; null only without report.
    // Faults are told once per drawing (BlockReports) and resolving goes on.
    std::unique_ptr<tCompCad> Solve(const tCadRealEnt& ent, const tCadExtraEnt& extra, bool report,
                                    tBlockSolveBudget& budget);
    // A new empty composite "BLOCKCC" sharing this one's block table.
    std::unique_ptr<tCompCad> NewBlockEnts();
    // The block faults already told for this drawing.
    tDrawingReports& BlockReports() const { return fBlockReports; }

    void ApplyFuncs();
    bool TextOriginAtTop() const override { return OriginAtTop(); }
    int16_t TextViewRotation() const override { return ViewRotation(); }

private:
    std::unique_ptr<tCompCad> SolveAt(const tCadRealEnt& ent, const tCadExtraEnt& extra,
                                      bool report, tBlockSolveBudget& budget, int depth);

    mutable tDrawingReports fBlockReports;
};

// Composite handles live in the handle table as tCadArray objects.
uint32_t AddCompCadHandle(std::unique_ptr<tCompCad> c);
tCompCad* GetCompCad(uint32_t h);

// Several composites walked as one drawing; the list does not own them.
class tCompCadList {
public:
    int Count() const { return int(Composites.size()); }
    void First();
    bool Next(tCadRealEnt& ent, tCadExtraEnt& extra);
    tCompCad* Current() const { return CurCompCad; }
    bool AtEnd() const { return CurCompCad == nullptr; }
    void CalcHead(tCADRealHead& head);

    tCompCad* CurCompCad = nullptr;
    int32_t CurIndex = -1;
    int32_t EntIndex = 0;
    tCADRealHead Head{};
    std::vector<tCompCad*> Composites;
};
