#pragma once
// tCadArray: the drawing in memory. A 1-based list of 52-byte entities with, beside it, the
// 384-byte extra records of its kind-7 entities, a block table, a string table, textures and a
// cached header (bounds and count) with a valid flag and a modified flag.
//
// Records handed out by GetEnt are copies; the objects their handles name stay the drawing's.
// The entity copy hook runs where entities move into another drawing, the release hook before
// an entity is removed.

#include <QString>
#include <atomic>
#include <functional>
#include <memory>

#include "cad/model/CAD.Definitions.h"
#include "cad/model/CAD.Routines.h"
#include "cad/model/CAD.Textures.h"
#include "cad/model/VecCAD.h"
#include "storage/files/FileInterface.h"
#include "storage/files/OpenArray.h"
#include "storage/files/RecordStore.h"

#pragma pack(push, 1)
// A block definition (271 bytes); composite is a handle, not meaningful in a stream.
struct tCadBlockRec {
    tRecShortString<50> name;
    tKoordRec basePoint;
    uint32_t composite;
    uint8_t reserved[200];
};
#pragma pack(pop)
static_assert(sizeof(tCadBlockRec) == 271 && offsetof(tCadBlockRec, basePoint) == 51 &&
              offsetof(tCadBlockRec, composite) == 67);

class tCadArray : public tOpenArray {
public:
    // Init.
    explicit tCadArray(const QString& name);
    // Done.
    ~tCadArray() override;
    // InitClone: entities (through the copy hook), strings, textures, header and flags; a block
    // table the source does not own is shared.
    static std::unique_ptr<tCadArray> InitClone(const tCadArray& source);
    // The handle table copies drawings by InitClone.
    virtual std::unique_ptr<tCadArray> Clone() const { return InitClone(*this); }

    using tOpenArray::GetEnt;
    // The record itself, for change: Clear walks the records again from now on (see fOwned).
    void* GetEntPtr(int n) const {
        ForgetOwned();
        return tOpenArray::GetEntPtr(n);
    }
    void* GetPtr(int n) const { return GetEntPtr(n); }
    void InsertEnt(int n, const void* record) {
        ForgetOwned();
        tOpenArray::InsertEnt(n, record);
    }
    void PutEnt(int n, const void* record) {
        ForgetOwned();
        tOpenArray::PutEnt(n, record);
    }

    // A pattern above 10 becomes 3 (also in the caller's record); kind 7 appends its extra.
    int AddEnt(tCadRealEnt& ent, const tCadExtraEnt& extra);
    // As AddEnt before position pos (1 .. size + 1), without the pattern correction.
    void InsertEnt(int pos, tCadRealEnt& ent, const tCadExtraEnt& extra);
    // Entities without extra record; a kind-7 entity is reported.
    void AddSimpleEnt(const tCadRealEnt& ent);
    void GetSimpleEnt(int i, tCadRealEnt& ent) const { tOpenArray::GetEnt(i, &ent); }
    // A copy; extra is zeros with typ 9 for entities of other kinds than 7.
    void GetEnt(int i, tCadRealEnt& ent, tCadExtraEnt& extra) const;
    void PutEnt(int i, const tCadRealEnt& ent, const tCadExtraEnt& extra);
    // For change: the header becomes stale and the drawing modified.
    tCadRealEnt* GetCadEntPtr(int i);
    const tCadRealEnt* PeekEnt(int i) const {
        return static_cast<const tCadRealEnt*>(tOpenArray::GetEntPtr(i));
    }
    // Kind 7: extra := a copy with the entity's mark; other kinds: only extra.typ := 9.
    tCadRealEnt* GetEntRef(int i, tCadExtraEnt& extra) const;
    // The same for reading only (painting, hit tests): the free stays quick.
    const tCadRealEnt* PeekEntRef(int i, tCadExtraEnt& extra) const;
    void DeleteEnt(int i) override;
    void Clear() override;

    virtual bool IsKind(uint8_t kind) const { return kind == 0; }
    // A new drawing of the entities whose layer is in layers (copy hook, deep).
    virtual std::unique_ptr<tCadArray> CopyLayers(const tLayerSet& layers) const;
    virtual void AddBlocksTo(tCadArray& target);
    // Composite drawings are a kind of their own: a plain drawing reports and gives none.
    // Without a source a new empty one on this drawing's block table.
    virtual uint32_t GetNewBlockEnts(const tCadArray* source);
    // A walk over a drawing hands its budget to every reference it resolves; without one the
    // reference gets a budget of its own.
    virtual uint32_t SolveBlockEnts(const tCadRealEnt& ent, const tCadExtraEnt& extra, bool report,
                                    tBlockSolveBudget* budget = nullptr);

    // first -1: 1, last -1: the source's size.
    void AppendEnts(const tCadArray& source, int first, tCadArray* blockTarget, bool noBlocks,
                    int last);
    void AddCadArray(const tCadArray& source);
    void NormalizePolyPoints();
    bool AddTextures(const TCADTextureContainer* container);

    // ---- Entity stream ----
    // Layout: [26-byte head, version word -4, or -5 when a texture section follows]
    // [block definitions: kind 253, 271-byte block record, its entities, kind 254]
    // [entities, each 52 bytes with its 384-byte extra and the extra's dependent data]
    // [kind 255 + count strings of 256 bytes] [kind 100 + count 367-byte texture heads + bytes].
    // Entities on layer 255 and deleted ones are not written. Pointer fields are written as
    // presence flags (1) or counts, never as handles.
    void SaveToStream(TStream& stream, bool withHead);
    // Appends what the stream holds; the result as ReadEnts.
    int LoadFromStream(TStream& stream);
    // False when a write failed.
    bool WriteEnts(tFileInterface& writer, bool withHead);
    bool WriteEnt(tFileInterface& writer, const tCadRealEnt& ent, const tCadExtraEnt& extra);
    // -1: an entity could not be read (the entities before stay); 0: the end of the stream was
    // reached, or a string or texture record could not be read; 1: a kind-10 or kind-254 record
    // ended the reading.
    int ReadEnts(tFileInterface& reader, bool withHead);
    // The record store form: entities, extras, strings.
    virtual void Store(tRecordStore& store);
    virtual void Read(tRecordStore& store);

    // The drawing of a handle, whatever kind of drawing it is; null for other objects.
    static tCadArray* FromHandle(uint32_t h);

    // Block table.
    // Uses another drawing's table from now on (an owned table is cleared and dropped).
    void SetBlockTable(std::shared_ptr<tOpenArray> table);
    std::shared_ptr<tOpenArray> BlockTable() const { return fBlocks; }
    void AddBlock(const QString& name, const tKoord& basePoint, uint32_t composite);
    uint32_t FindBlock(const QString& name, tKoord& basePoint) const;
    // The same by the name's ANSI bytes, as the table stores them.
    uint32_t FindBlock(QByteArrayView ansiName, tKoord& basePoint) const;
    // base when a separator is given and no name begins with base; else base + separator + n,
    // n one above every number that follows base (or base + separator) in the table, at least 2
    // when a name begins with base, else 1.
    QString MakeUniqueBlockName(const QString& base, const QString& separator) const;
    // Brings the definition name (and those it needs) over from other; clash: the name of a
    // definition that other lacks or that differs between the two, else empty.
    void ImportBlock(const QString& name, const tCadArray& other, QString& clash);
    // For one block reference of this drawing (entArray null) or of entArray at index: named
    // references import their definition, anonymous ones get a copy under a new name.
    void ImportBlockRefs(const tCadArray& other, tCadArray* entArray, QString& clash,
                         tCadExtraEnt& extra, tCadRealEnt& ent, int index);
    void ImportBlocksOfEnts(const tCadArray& other, int first, QString& clash);
    void ClearBlocks();
    tOpenArray& Blocks() const { return *fBlocks; }

    // Header.
    void CalcHead();
    void CalcHeadRange(tCADRealHead& head, int first, const std::bitset<256>& extraKinds,
                       const std::bitset<256>& kinds, bool onlyMarked, int last) const;
    // As CalcHeadRange; entities for which filter answers true are left out too.
    using tCadEntFilter = std::function<bool(const tCadRealEnt&, const tCadExtraEnt&)>;
    void CalcHeadFiltered(tCADRealHead& head, int first, const tCadEntFilter& filter,
                          const std::bitset<256>& extraKinds, const std::bitset<256>& kinds,
                          bool onlyMarked, int last) const;
    void UpdHead(tCADRealHead& head, const tCadRealEnt& ent, const tCadExtraEnt& extra) const;
    bool SimpleUpdHead(tCADRealHead& head, const tCadRealEnt& ent, const tCadExtraEnt& extra) const;
    static bool ExtendHeadByEnt(tCADRealHead& head, const tCadRealEnt& ent);
    static void MergeHead(tCADRealHead& head, const tCADRealHead& other);
    double GetMinX();
    double GetMinY();
    double GetMaxX();
    double GetMaxY();
    void GetHead(tCADRealHead& head);
    tCADRealHead* GetHeadPtr() { return &fHead; }
    bool IsHeadValid() const { return fHeadValid; }
    void SetHeadValid(bool v) { fHeadValid = v; }

    int32_t DeletedCount() const { return fDeletedCount; }
    bool OwnsBlocks() const { return fOwnsBlocks; }
    // The list itself, open to change: Clear walks the records again from now on.
    tOpenArray& Extras() const {
        ForgetOwned();
        return *fExtras;
    }
    const tOpenArray& PeekExtras() const { return *fExtras; }
    tStringArray& Strings() const { return *fStrings; }
    TCADTextureContainer& Textures() const { return *fTextures; }
    bool Modified() const { return fModified; }
    void SetModified(bool v) { fModified = v; }
    bool OriginAtTop() const { return fOriginAtTop; }
    void SetOriginAtTop(bool v) { fOriginAtTop = v; }
    int16_t ViewRotation() const { return fViewRotation; }
    void SetViewRotation(int16_t v) { fViewRotation = v; }
    int32_t NextBlockNr() const { return fNextBlockNr; }
    void SetNextBlockNr(int32_t v) { fNextBlockNr = v; }
    // The drawing's own splitter "UtilCompCad", linked to it; emptied by InitLists.
    tVecCAD& UtilSplitter() const { return *fUtilSplitter; }

protected:
    void InitLists(const QString& name);
    // The body of InitClone for a drawing just made.
    void CloneFrom(const tCadArray& source);
    // The upkeep of AddEnt, for a record the caller placed in the store itself.
    void AfterAdd(const tCadRealEnt& ent, const tCadExtraEnt& extra) {
        if (ent.typ == CAD_DELETED) ++fDeletedCount;
        if (fHeadValid) UpdHead(fHead, ent, extra);
        fModified = true;
    }
    // Whether fOwned still names all that the entities own: known, and no record was added
    // behind this class's back since it was brought up to date.
    bool OwnedInSync() const {
        return OwnedKnown() && fOwnedEnts == GetSize() && fOwnedExtras == fExtras->GetSize();
    }
    // After records were added through this class: the handles of a new kind-7 entity's
    // extra (null for none) join fOwned while it is in sync, else it stays unknown.
    void NoteAdded(bool wasInSync, const tCadExtraEnt* extra);
    void NoteHandles(const tCadExtraEnt& extra);

private:
    int ReadEntsAt(tFileInterface& reader, bool withHead, int depth);
    // A copy of the definition source as a composite on this drawing's table; null on failure.
    uint32_t NewDefinition(uint32_t source, tCadArray*& composite);
    bool WriteBody(tFileInterface& writer);
    bool WriteEntAt(tFileInterface& writer, const tCadRealEnt& ent, const tCadExtraEnt& extra,
                    bool nested);
    static void ExtendBox(tCADRealHead& head, double x, double y);
    bool SplitUpdHead(tCADRealHead& head, const tCadRealEnt& ent, const tCadExtraEnt& extra) const;

    int32_t fDeletedCount = 0;
    bool fOwnsBlocks = true;
    // A shared table belongs to another drawing, which outlives this one.
    std::shared_ptr<tOpenArray> fBlocks;
    std::unique_ptr<tOpenArray> fExtras;
    std::unique_ptr<tStringArray> fStrings;
    bool fOriginAtTop = false;
    int16_t fViewRotation = 0;
    int32_t fNextBlockNr = 0;
    bool fModified = false;
    bool fHeadValid = false;
    tCADRealHead fHead{};
    std::unique_ptr<TCADTextureContainer> fTextures;
    std::unique_ptr<tVecCAD> fUtilSplitter;
    // Made on first use by the header upkeep.
    mutable std::unique_ptr<tVecCAD> fBoundsSplitter;
    // The handles held by the extras of the entities, in the order they came, while every
    // record was added through this class (AddEnt, InsertEnt, reading a stream) and no record
    // or list was handed out for change since: Clear then frees them without reading back a
    // record. Any pointer or list handed out may be written through, so it makes them unknown
    // until the next Clear; so does any change of an entity or extra (PutEnt, DeleteEnt). A
    // record placed in the lists from outside shows in their counts.
    std::vector<uint32_t> fOwned;
    int fOwnedEnts = 0;
    int fOwnedExtras = 0;
    // Marked from readers too, which may be on several threads (a shared block definition).
    mutable std::atomic<bool> fOwnedKnown{true};
    void ForgetOwned() const { fOwnedKnown.store(false, std::memory_order_relaxed); }

public:
    // Whether Clear can free what the entities own without reading their records back.
    bool OwnedKnown() const { return fOwnedKnown.load(std::memory_order_relaxed); }
};

// The box of a label extra record through the frame of its whole text: extends head and
// answers true. LabelBounds is installed from the start; without a hook labels leave the box as
// it is.
using tCadExtraBoundsHook = bool (*)(const tCadArray& drawing, const tCadRealEnt& ent,
                                     const tCadExtraEnt& extra, tCADRealHead& head);
void SetCadExtraBoundsHook(tCadExtraBoundsHook hook);
tCadExtraBoundsHook GetCadExtraBoundsHook();

// Loads an extra record that has no frame (dimensions, polygons, foils, ...) into the bounds
// splitter, whose simple entities then make up the record's box; false when nothing was loaded.
// SplitForBounds is installed from the start; without a hook such records leave the box as it is.
using tCadBoundsSplitHook = bool (*)(tVecCAD& splitter, const tCadRealEnt& ent,
                                     const tCadExtraEnt& extra);
void SetCadBoundsSplitHook(tCadBoundsSplitHook hook);
tCadBoundsSplitHook GetCadBoundsSplitHook();

// Block names: "*" or empty is anonymous, "*O" begins an object block.
bool IsStarBlockRef(const tCadExtraEnt& extra);
bool IsObjectBlockRef(const tCadExtraEnt& extra);
bool IsObjectBlockName(QByteArrayView name);
bool BlockRefHasXData(const tCadExtraEnt& extra);
