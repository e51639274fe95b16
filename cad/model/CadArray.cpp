/*
 * Holds a drawing as a packed list of entities, counted from 1. An entity of kind CAD_EXTRA names,
 * by index, a record in a second list, and that record may hold handles to objects the drawing has
 * to free. Adding takes ownership, cloning copies the objects first, and Clear releases them. Two
 * things are kept to save work: the list of owned handles and the bounding box in fHead. Methods
 * that change entities must update these or mark them stale, after which Clear walks the records
 * and the next bounds request recalculates. Block definitions, strings and textures live in lists
 * beside the entities.
 */
#include "cad/model/CadArray.h"

#include <atomic>
#include <cfloat>
#include <cstring>
#include <vector>

#include "cad/model/CAD.Geometry.h"
#include "cad/model/CAD.Labels.h"
#include "cad/model/CAD.TextFrames.h"
#include "cad/model/CadHandleTable.h"
#include "platform/rtl/AnsiCodePage.h"

namespace {
// Both hooks can be exchanged while drawings are in use. Callers load the pointer once into a
// local, so that the null test and the call see the same function.
std::atomic<tCadExtraBoundsHook> gExtraBoundsHook{&LabelBounds};
std::atomic<tCadBoundsSplitHook> gBoundsSplitHook{&SplitForBounds};

void ResetBox(tCADRealHead& h) {
    // Starts the box inside out, so that the first point sets all four sides: after (3, 4) both X
    // limits are 3 and both Y limits are 4.
    h.Min_X = h.Min_Y = 1e308;
    h.Max_X = h.Max_Y = -1e308;
    h.Anzahl = 0;
    h.Compressed = 0;
}
}  // namespace

void SetCadExtraBoundsHook(tCadExtraBoundsHook hook) { gExtraBoundsHook = hook; }
void SetCadBoundsSplitHook(tCadBoundsSplitHook hook) { gBoundsSplitHook = hook; }
tCadExtraBoundsHook GetCadExtraBoundsHook() { return gExtraBoundsHook.load(); }
tCadBoundsSplitHook GetCadBoundsSplitHook() { return gBoundsSplitHook.load(); }

// The entities lie packed: 52 bytes each, not 56.
tCadArray::tCadArray(const QString& name) : tOpenArray(int(sizeof(tCadRealEnt)), name, true) {
    // Records are addressed as entities right where they lie in the list, so the type may not ask
    // for more than byte alignment.
    static_assert(alignof(tCadRealEnt) == 1);
    InitLists(name);
    fStrings = std::make_unique<tStringArray>(QStringLiteral("CADSTRINGS"));
}

// Composites of the block table are released only by the drawing that owns it. A clone that
// borrowed the table leaves them to the owner.
tCadArray::~tCadArray() {
    Clear();
    if (fOwnsBlocks) ClearBlocks();
}

// Serves construction as well as a later reset, so each member is either emptied or created.
void tCadArray::InitLists(const QString& name) {
    if (fExtras)
        fExtras->Clear();
    else
        fExtras = std::make_unique<tOpenArray>(kCadExtraEntSize, QLatin1StringView("EX"), name);
    // A borrowed table must not be emptied, since another drawing still uses it. In that case a
    // new one is made, and from here on this drawing owns its table.
    if (fBlocks && fOwnsBlocks)
        ClearBlocks();
    else
        fBlocks =
            std::make_shared<tOpenArray>(int(sizeof(tCadBlockRec)), QLatin1StringView("BLK"), name);
    if (fTextures)
        fTextures->Clear();
    else
        fTextures = std::make_unique<TCADTextureContainer>();
    fOwnsBlocks = true;
    fDeletedCount = 0;
    Clear();
    fNextBlockNr = 0;
    // Has to come after Clear, which declares the empty box valid.
    fHeadValid = false;
    if (fUtilSplitter)
        fUtilSplitter->Reset();
    else
        fUtilSplitter = std::make_unique<tVecCAD>(QStringLiteral("UtilCompCad"));
    fUtilSplitter->Drawing = this;
    // Dropped rather than reset: SplitUpdHead makes a new one when it next needs it.
    fBoundsSplitter.reset();
}

std::unique_ptr<tCadArray> tCadArray::InitClone(const tCadArray& source) {
    auto clone = std::make_unique<tCadArray>(source.GetName() + QStringLiteral(", cloned"));
    clone->CloneFrom(source);
    return clone;
}

// Appends to what is already there, so it is meant for a freshly made drawing. The order matters:
// entities first, then blocks, then the state flags.
void tCadArray::CloneFrom(const tCadArray& source) {
    tCadArray* clone = this;
    clone->fStrings->AddVram(*source.fStrings);
    clone->AddTextures(source.fTextures.get());
    tCadRealEnt ent;
    tCadExtraEnt extra;
    for (int i = 1; i <= source.GetSize(); ++i) {
        source.GetEnt(i, ent, extra);
        // Gives the copied record objects of its own before AddEnt takes it. Without this both
        // drawings would hold the same handles and each would free them.
        CallCadEntCopyHook(ent, extra, false);
        clone->AddEnt(ent, extra);
    }
    if (source.fOwnsBlocks) {
        // Each definition gets a composite of its own that uses the clone's table.
        for (int i = 1; i <= source.fBlocks->GetSize(); ++i) {
            tCadBlockRec rec;
            source.fBlocks->GetEnt(i, &rec);
            uint32_t composite = 0;
            if (const uint32_t src = rec.composite) {
                // The GetNewBlockEnts of this class reports an error and returns 0, so the
                // definition is then kept with its name and base point but with composite 0.
                if (const tCadArray* c = CadHandles::Get<tCadArray>(src))
                    composite = clone->GetNewBlockEnts(c);
                if (tCadArray* d = FromHandle(composite)) d->SetBlockTable(clone->fBlocks);
            }
            rec.composite = composite;
            clone->fBlocks->AddEnt(&rec);
        }
    } else {
        // The table is shared, not copied. The flag keeps the clone from releasing composites that
        // belong to another drawing.
        clone->fBlocks = source.fBlocks;
        clone->fOwnsBlocks = false;
    }
    // Copied last, so that whatever the AddEnt calls above did to the head and the modified flag
    // is overwritten by the state of the source.
    clone->fHeadValid = source.fHeadValid;
    clone->fHead = source.fHead;
    clone->fOriginAtTop = source.fOriginAtTop;
    clone->fViewRotation = source.fViewRotation;
    clone->fModified = source.fModified;
}

void tCadArray::NoteHandles(const tCadExtraEnt& extra) {
    try {
        for (int offset : ExtraHandleOffsets(extra))
            if (const uint32_t h = GetExtraHandle(extra, offset)) fOwned.push_back(h);
    } catch (const std::bad_alloc&) {
        // A half-filled list would let Clear miss handles. Giving the list up costs only speed,
        // since Clear then finds the handles by walking the records.
        ForgetOwned();
    }
}

// The caller must ask for the sync state before it adds, because adding changes the very sizes
// that are recorded here. Once the list is out of step, a single add cannot repair it, so it is
// given up.
void tCadArray::NoteAdded(bool wasInSync, const tCadExtraEnt* extra) {
    if (!wasInSync) {
        ForgetOwned();
        return;
    }
    if (extra) NoteHandles(*extra);
    fOwnedEnts = GetSize();
    fOwnedExtras = fExtras->GetSize();
}

int tCadArray::AddEnt(tCadRealEnt& ent, const tCadExtraEnt& extra) {
    const bool inSync = OwnedInSync();
    // Writes back into the caller's entity as well: 10 stays, 11 becomes 3.
    if (ent.pat > 10) ent.pat = 3;
    // Must precede the add of the entity, because the stored copy has to carry the index. With
    // four extras in the list the new one gets 5.
    if (ent.typ == CAD_EXTRA) ent.extraent = fExtras->AddEnt(&extra);
    const int n = tOpenArray::AddEnt(&ent);
    NoteAdded(inSync, ent.typ == CAD_EXTRA ? &extra : nullptr);
    AfterAdd(ent, extra);
    return n;
}

void tCadArray::InsertEnt(int pos, tCadRealEnt& ent, const tCadExtraEnt& extra) {
    const bool inSync = OwnedInSync();
    // The extra goes to the end of its list even when the entity goes in the middle, so the
    // indices held by other entities stay right. The order of extras may then differ from that of
    // the entities.
    if (ent.typ == CAD_EXTRA) ent.extraent = fExtras->AddEnt(&extra);
    tOpenArray::InsertEnt(pos, &ent);
    NoteAdded(inSync, ent.typ == CAD_EXTRA ? &extra : nullptr);
    AfterAdd(ent, extra);
}

void tCadArray::AddSimpleEnt(const tCadRealEnt& ent) {
    const bool inSync = OwnedInSync();
    // The report does not stop the add: the entity is stored with the extra index it came with.
    if (ent.typ == CAD_EXTRA)
        ReportError(QStringLiteral("VECTEXT::CadArray.AddSimpleEnt"),
                    QStringLiteral("unerwarteter Cadtyp: ") + QString::number(ent.typ));
    tOpenArray::AddEnt(&ent);
    // A kind-7 entity added here names an extra that is already there.
    NoteAdded(inSync && ent.typ != CAD_EXTRA, nullptr);
    // A valid box is widened by the new entity. A stale one is left alone, since the next request
    // goes through all entities anyway.
    if (fHeadValid) {
        tCadExtraEnt extra{};
        extra.typ = EXTRA_NONE;
        UpdHead(fHead, ent, extra);
    }
    fModified = true;
}

// Hands out copies. Handles in the copied extra still belong to this drawing, so a caller who
// wants to keep them needs copies of the objects.
void tCadArray::GetEnt(int i, tCadRealEnt& ent, tCadExtraEnt& extra) const {
    tOpenArray::GetEnt(i, &ent);
    // An index outside 1 to the size of the list, such as 3 with two records, counts as no extra:
    // the caller gets a cleared record and no error.
    if (ent.typ == CAD_EXTRA && ent.extraent >= 1 && ent.extraent <= fExtras->GetSize()) {
        fExtras->GetEnt(ent.extraent, &extra);
    } else {
        std::memset(&extra, 0, sizeof(extra));
        extra.typ = EXTRA_NONE;
    }
}

// Replaces an entity and, for CAD_EXTRA, the record it already names. No extra is added, so
// ent.extraent must be right beforehand. The new record may hold other handles, hence the list of
// owned ones is given up.
void tCadArray::PutEnt(int i, const tCadRealEnt& ent, const tCadExtraEnt& extra) {
    ForgetOwned();
    tOpenArray::PutEnt(i, &ent);
    if (ent.typ == CAD_EXTRA && ent.extraent >= 1 && ent.extraent <= fExtras->GetSize())
        fExtras->PutEnt(ent.extraent, &extra);
    fHeadValid = false;
    fModified = true;
}

// The caller can write through the pointer unnoticed, so the bounds go stale and the drawing
// counts as modified right away. PeekEnt is the way to look without these effects.
tCadRealEnt* tCadArray::GetCadEntPtr(int i) {
    fHeadValid = false;
    fModified = true;
    return static_cast<tCadRealEnt*>(GetEntPtr(i));
}

// The entity pointer leads into the list, while extra is a copy: changes to it reach the drawing
// only through PutEnt. Unlike GetCadEntPtr, this leaves the bounds and the modified flag as they
// are.
tCadRealEnt* tCadArray::GetEntRef(int i, tCadExtraEnt& extra) const {
    ForgetOwned();
    return const_cast<tCadRealEnt*>(PeekEntRef(i, extra));
}

const tCadRealEnt* tCadArray::PeekEntRef(int i, tCadExtraEnt& extra) const {
    const tCadRealEnt* ent = PeekEnt(i);
    if (ent->typ == CAD_EXTRA && ent->extraent >= 1 && ent->extraent <= fExtras->GetSize()) {
        fExtras->GetEnt(ent->extraent, &extra);
        extra.mark = ent->mark;
    } else {
        // Only the kind is set here, the other bytes stay as the caller left them. Callers that
        // use the rest need to clear the record first, as DeleteEnt does.
        extra.typ = EXTRA_NONE;
    }
    return ent;
}

void tCadArray::DeleteEnt(int i) {
    ForgetOwned();
    tCadExtraEnt extra{};
    tCadRealEnt* ref = GetEntRef(i, extra);
    // A copy is needed because the index in it is still used after the hook has run, up to the
    // point where the entity leaves the list.
    tCadRealEnt ent = *ref;
    CallCadEntReleaseHook(ent, extra);
    if (ent.typ == CAD_EXTRA && ent.extraent >= 1 && ent.extraent <= fExtras->GetSize()) {
        // Only the last record can go without renumbering. With five extras, deleting the entity
        // that names 5 shortens the list, while deleting the one that names 3 leaves record 3 in
        // place so that 4 and 5 keep their numbers.
        if (ent.extraent == fExtras->GetSize()) {
            fExtras->DeleteEnt(ent.extraent);
        } else {
            // Later entities keep their indices: the record stays as an empty kind.
            extra.typ = EXTRA_NONE;
            fExtras->PutEnt(ent.extraent, &extra);
        }
    }
    tOpenArray::DeleteEnt(i);
    fHeadValid = false;
    // Deleting the last remaining entity leaves the drawing unmodified, as an empty one has
    // nothing to save.
    fModified = GetSize() > 0;
}

// Releases what the extra records own, then empties both lists. It takes the quickest of three
// ways: the noted handles, a walk over the records, or one hook call per entity if a hook other
// than the default is set. Strings, block definitions and textures are not touched.
void tCadArray::Clear() {
    if (fExtras) {
        // The default hook frees only what extra records hold.
        const bool plainOwnNothing = GetCadEntReleaseHook() == &DefaultCadEntReleaseHook;
        // Without extra records a kind-7 entity reads a cleared one, which holds nothing either.
        const int walked = plainOwnNothing && fExtras->IsEmpty() ? 0 : GetSize();
        // Needs both conditions: another hook may do more than free handles, and a list out of
        // step with the records would free too little or too much.
        if (plainOwnNothing && OwnedInSync()) {
            // What the records own is known without reading them back.
            CadHandles::ReleaseMany(fOwned.data(), fOwned.size());
        } else if (plainOwnNothing) {
            // What the default hook would free of each entity's copy is freed in place: the
            // records go with the lists, so they are only read. An extra that several entities
            // name is freed once: the visited ones are marked beside the records, which keeps
            // the records' lines clean and the marks in the cache.
            // They are handed back in batches, each under one lock of the table.
            uint32_t batch[256];
            size_t held = 0;
            unsigned char* const* ents = tOpenArray::Store().Records();
            unsigned char* const* extras = fExtras->Store().Records();
            const int extraCount = fExtras->GetSize();
            // One bit per extra, rounded up to whole words: 130 extras need (130 + 63) / 64 = 3
            // words.
            std::vector<uint64_t> visited(walked > 0 ? (size_t(extraCount) + 63) / 64 : 0);
            // The walk is bound by memory: the entities ahead are asked for, and the extras
            // ahead, which lie in the order of their entities as a rule, by the lines of their
            // kind and of the handles of polygons and outlines, the kinds that hold them most.
            constexpr int kEntsAhead = 16;
            constexpr int kExtrasAhead = 8;
            const auto ask = [&](int n) {
                // Takes a zero-based index, and near the end of the list the look ahead runs past
                // it. The prefetch is a mere hint, but reading extras[n] for the address is not,
                // so the limit is needed.
                if (n >= extraCount) return;
                const unsigned char* x = extras[n];
                __builtin_prefetch(x + offsetof(tCadExtraEnt, typ), 0);
                __builtin_prefetch(x + offsetof(tCadExtraEnt, poly), 0);
                __builtin_prefetch(x + offsetof(tCadExtraEnt, fillents), 0);
                __builtin_prefetch(x + offsetof(tCadExtraEnt, TextureReference), 0);
            };
            for (int i = 0; i < walked; ++i) {
                if (i + kEntsAhead < walked)
                    __builtin_prefetch(ents[i + kEntsAhead] + offsetof(tCadRealEnt, typ), 0);
                const auto* e = reinterpret_cast<const tCadRealEnt*>(ents[i]);
                if (e->typ != CAD_EXTRA) continue;
                const int32_t n = e->extraent;
                if (n < 1 || n > extraCount) continue;
                // Extra 70 is bit 69 % 64 = 5 in word 69 / 64 = 1. A second entity that names it
                // finds the bit set and is passed over, so its handles are not released twice.
                uint64_t& word = visited[size_t(n - 1) / 64];
                const uint64_t bit = uint64_t(1) << (size_t(n - 1) % 64);
                if (word & bit) continue;
                word |= bit;
                ask(n - 1 + kExtrasAhead);
                const auto& x = *reinterpret_cast<const tCadExtraEnt*>(extras[n - 1]);
                for (int offset : ExtraHandleOffsets(x)) {
                    const uint32_t h = GetExtraHandle(x, offset);
                    if (!h) continue;
                    batch[held++] = h;
                    // Flushed as soon as it is full, so the next handle has room again.
                    if (held == std::size(batch)) {
                        CadHandles::ReleaseMany(batch, held);
                        held = 0;
                    }
                }
            }
            // Returns the remainder that did not fill a batch.
            CadHandles::ReleaseMany(batch, held);
        } else {
            tCadRealEnt ent;
            tCadExtraEnt extra;
            // Entities without extra record own nothing in it: one cleared record serves them.
            tCadExtraEnt none;
            std::memset(&none, 0, sizeof none);
            none.typ = EXTRA_NONE;
            for (int i = 1; i <= walked; ++i) {
                const tCadRealEnt* peek = PeekEnt(i);
                if (peek->typ == CAD_EXTRA) {
                    GetEnt(i, ent, extra);
                } else {
                    ent = *peek;
                    extra = none;
                }
                // The hook may change the copies it is given, which is why both are filled anew in
                // each round.
                CallCadEntReleaseHook(ent, extra);
            }
        }
        fExtras->Clear();
    }
    tOpenArray::Clear();
    // Swapping with an empty vector gives the memory back, which clear() would not do.
    std::vector<uint32_t>().swap(fOwned);
    fOwnedEnts = fOwnedExtras = 0;
    // Nothing is owned now, and that is known for certain, so noting handles starts afresh even if
    // the list had been given up before.
    fOwnedKnown.store(true, std::memory_order_relaxed);
    fDeletedCount = 0;
    ResetBox(fHead);
    // The inside-out box of an empty drawing counts as valid, so adds can widen it step by step
    // without a recalculation.
    fHeadValid = true;
    fModified = false;
}

// Takes over entities and their extras only. The copy has no strings, textures or block
// definitions, even if copied references name some.
std::unique_ptr<tCadArray> tCadArray::CopyLayers(const tLayerSet& layers) const {
    auto copy = std::make_unique<tCadArray>(QStringLiteral("CADARRAY"));
    tCadRealEnt ent;
    tCadExtraEnt extra;
    for (int i = 1; i <= GetSize(); ++i) {
        GetEnt(i, ent, extra);
        if (!layers.test(ent.layer)) continue;
        // Copied only when taken: a copy left behind would own its objects with nobody to free
        // them.
        CallCadEntCopyHook(ent, extra, true);
        copy->AddEnt(ent, extra);
    }
    return copy;
}

void tCadArray::AddBlocksTo(tCadArray&) {
    ReportError(QStringLiteral("AddBlocksTo:CadArray kein CompCad"), GetName());
}

uint32_t tCadArray::GetNewBlockEnts(const tCadArray*) {
    ReportError(QStringLiteral("GetNewBlockEnts:CadArray kein CompCad"), GetName());
    return 0;
}

uint32_t tCadArray::SolveBlockEnts(const tCadRealEnt&, const tCadExtraEnt&, bool,
                                   tBlockSolveBudget*) {
    ReportError(QStringLiteral("SolveBlockEnts:CadArray kein CompCad"), GetName());
    return 0;
}

void tCadArray::AppendEnts(const tCadArray& source, int first, tCadArray* blockTarget,
                           bool noBlocks, int last) {
    // The end is fixed before the loop, so a drawing appended to itself stops after its old
    // entities. With 10 entities in the source, first 0 and last 99 become 1 and 10.
    if (last == -1) last = source.GetSize();
    if (first == -1) first = 1;
    first = std::max(first, 1);
    last = std::min(last, source.GetSize());
    fHeadValid = false;
    // Marks where the new entities begin, so that only their block references are looked at below:
    // 7 entities before give 8.
    const int firstNew = GetSize() + 1;
    tCadRealEnt ent;
    tCadExtraEnt extra;
    for (int i = first; i <= last; ++i) {
        source.GetEnt(i, ent, extra);
        CallCadEntCopyHook(ent, extra, false);
        AddEnt(ent, extra);
    }
    if (!noBlocks) {
        // A clash leaves the reference on the receiving drawing's definition of that name.
        QString clash;
        // With a target the definitions go to that drawing, while the references stay in this one.
        // Without it they are imported into this drawing.
        if (blockTarget) {
            for (int i = firstNew; i <= GetSize(); ++i) {
                GetEnt(i, ent, extra);
                blockTarget->ImportBlockRefs(source, this, clash, extra, ent, i);
            }
        } else {
            ImportBlocksOfEnts(source, firstNew, clash);
        }
    }
    // All textures of the source come along, even if only a range of entities was asked for. Where
    // the id is known, the receiving drawing keeps its own.
    for (const ICADTexturePtr& t : source.fTextures->Textures())
        if (!fTextures->ContainsTexture(t->GetId())) fTextures->AddTexture(t);
}

void tCadArray::AddCadArray(const tCadArray& source) {
    // Must be asked before appending. An empty drawing ends up with the entities of the source, so
    // it can take the finished box as well; otherwise the bounds go stale.
    const bool wasEmpty = IsEmpty();
    AppendEnts(source, 1, nullptr, false, source.GetSize());
    if (wasEmpty) {
        fHead = source.fHead;
        fHeadValid = source.fHeadValid;
    } else {
        fHeadValid = false;
    }
}

void tCadArray::NormalizePolyPoints() {
    // Only the points change: the records and what they own stay.
    for (int i = 1; i <= GetSize(); ++i) {
        const tCadRealEnt* ent = PeekEnt(i);
        if (ent->typ != CAD_EXTRA || ent->extraent < 1 || ent->extraent > fExtras->GetSize())
            continue;
        auto* extra = static_cast<tCadExtraEnt*>(fExtras->GetEntPtr(ent->extraent));
        NormalizePolyPointKinds(*ent, *extra);
        if (extra->typ != EXTRA_BLOCK) continue;
        for (int b = 1; b <= fBlocks->GetSize(); ++b) {
            const auto* rec = static_cast<const tCadBlockRec*>(fBlocks->GetEntPtr(b));
            // The search does not stop at the first hit, so each definition of that name is
            // visited. A block referenced several times is visited as often.
            if (rec->name.View() != extra->blockbez.View()) continue;
            if (tCadArray* c = CadHandles::Get<tCadArray>(rec->composite)) {
                // Keeps a drawing that is its own block's composite from calling itself without
                // end.
                if (c != this) c->NormalizePolyPoints();
            }
        }
    }
}

bool tCadArray::AddTextures(const TCADTextureContainer* container) {
    // False means only that there was no container. True comes back even if each texture was known
    // already and nothing was added.
    if (!container) return false;
    for (const ICADTexturePtr& t : container->Textures())
        if (!fTextures->ContainsTexture(t->GetId())) fTextures->AddTexture(t);
    return true;
}

// Takes over the composite handle, which ClearBlocks later releases. Names are not checked for
// duplicates; FindBlock returns the first match.
void tCadArray::AddBlock(const QString& name, const tKoord& basePoint, uint32_t composite) {
    tCadBlockRec rec;
    std::memset(&rec, 0, sizeof(rec));
    // Names are cut to 50 ANSI bytes, and FindBlock cuts its key alike, so a name of 60 bytes is
    // still found. Names that agree in their first 50 bytes count as the same.
    rec.name.Assign(TextToAnsiBytes(name).left(50));
    rec.basePoint = basePoint;
    rec.composite = composite;
    fBlocks->AddEnt(&rec);
}

uint32_t tCadArray::FindBlock(const QString& name, tKoord& basePoint) const {
    return FindBlock(QByteArrayView(TextToAnsiBytes(name)), basePoint);
}

uint32_t tCadArray::FindBlock(QByteArrayView ansiName, tKoord& basePoint) const {
    const QByteArrayView key = ansiName.first(std::min<qsizetype>(ansiName.size(), 50));
    for (int i = 1; i <= fBlocks->GetSize(); ++i) {
        const auto* rec = static_cast<const tCadBlockRec*>(fBlocks->GetEntPtr(i));
        if (rec->name.View() == key) {
            basePoint = rec->basePoint;
            return rec->composite;
        }
    }
    // A definition whose composite is 0 returns 0 as well. The two cases differ only in basePoint,
    // which is left unchanged when no name matches.
    return 0;
}

void tCadArray::ClearBlocks() {
    if (!fBlocks) return;
    for (int i = 1; i <= fBlocks->GetSize(); ++i) {
        uint32_t h;
        std::memcpy(
            &h,
            static_cast<const uint8_t*>(fBlocks->GetEntPtr(i)) + offsetof(tCadBlockRec, composite),
            4);
        CadHandles::Release(h);
    }
    fBlocks->Clear();
}

// ---- Header ----------------------------------------------------------------------------------

void tCadArray::ExtendBox(tCADRealHead& head, double x, double y) {
    // The two tests are not mirror images for NaN: the comparison with the minimum fails and NaN
    // is stored there, while the maximum stays as it is.
    if (!(x >= head.Min_X)) head.Min_X = x;
    if (!(y >= head.Min_Y)) head.Min_Y = y;
    if (x > head.Max_X) head.Max_X = x;
    if (y > head.Max_Y) head.Max_Y = y;
}

// Returns false for kinds without an extent of their own, CAD_EXTRA among them. It does not raise
// the count in head, which is left to the callers because one entity may be split into several
// pieces.
bool tCadArray::ExtendHeadByEnt(tCADRealHead& head, const tCadRealEnt& ent) {
    double minX, minY, maxX, maxY;
    switch (ent.typ) {
        case CAD_LINE:
        case CAD_DIMSTROKE:
        case CAD_TEXTSTROKE:
        case 204:
        case 205:
            ExtendBox(head, ent.p0.X, ent.p0.Y);
            ExtendBox(head, ent.p1.X, ent.p1.Y);
            return true;
        case CAD_CIRCLE:
            // Two opposite corners are enough: centre (10, 5) and radius 3 give 7 to 13 in X and 2
            // to 8 in Y.
            ExtendBox(head, ent.p0.X - ent.radius, ent.p0.Y - ent.radius);
            ExtendBox(head, ent.p0.X + ent.radius, ent.p0.Y + ent.radius);
            return true;
        case CAD_ARC:
            GetArcBoundsByEndPoint(ent.p0, ent.p1, ent.winkel, minX, minY, maxX, maxY);
            break;
        case CAD_ARC_CENTER:
            GetArcBounds(ent.p0, ent.r, ent.winkel, ent.winkel2, minX, minY, maxX, maxY);
            break;
        case CAD_VIEWPORT:
            ExtendBox(head, ent.p0.X, ent.p0.Y);
            return true;
        case CAD_ARROW:
            GetArrowBounds(ent.p0, ent.winkel, ent.groesse, minX, minY, maxX, maxY);
            break;
        case CAD_THICKSTROKE:
            GetRotatedRectBounds(ent.p0.X, ent.p0.Y, ent.p1.X, ent.p1.Y, ent.winkel, minX, minY,
                                 maxX, maxY);
            break;
        default:
            return false;
    }
    // Reached by the kinds whose case ended with break, the ones whose box had to be calculated
    // first. The others have returned already.
    ExtendBox(head, minX, minY);
    ExtendBox(head, maxX, maxY);
    return true;
}

void tCadArray::MergeHead(tCADRealHead& head, const tCADRealHead& other) {
    // An empty drawing hands over a zeroed box, and merging that would pull the point (0, 0) into
    // the result. The count is not merged; the caller raises it by one for the whole block.
    if (other.Anzahl <= 0) return;
    ExtendBox(head, other.Min_X, other.Min_Y);
    ExtendBox(head, other.Max_X, other.Max_Y);
}

bool tCadArray::SimpleUpdHead(tCADRealHead& head, const tCadRealEnt& ent,
                              const tCadExtraEnt& extra) const {
    bool extended;
    if (ent.typ != CAD_EXTRA) {
        extended = ExtendHeadByEnt(head, ent);
    } else if (extra.typ == EXTRA_BLOCK) {
        // The extent of a block lies in its definition, which has to be solved first. UpdHead does
        // that and therefore does not pass block references on to this method.
        ReportError(QStringLiteral("SimpleUpdHead"),
                    QStringLiteral("BLOCKREF nicht erlaubt für SimpleUpdHead"));
        extended = false;
    } else if (extra.typ == EXTRA_TEXT || extra.typ == EXTRA_AREA) {
        tKoord p1, p2, p3, p4;
        if (extra.typ == EXTRA_TEXT)
            GetTextEntFrame(extra, p1, p2, 0, p3, p4, false);
        else
            GetAreaFrame(extra, p1, p2, 0, p3, p4);
        // Two lines, p1 to p2 and p3 to p4, carry all four corners of the frame, so the box also
        // fits a turned text.
        tCadRealEnt side;
        std::memset(&side, 0, sizeof(side));
        side.typ = CAD_LINE;
        side.p0 = p1;
        side.p1 = p2;
        ExtendHeadByEnt(head, side);
        side.p0 = p3;
        side.p1 = p4;
        extended = ExtendHeadByEnt(head, side);
    } else if (extra.typ == EXTRA_LABEL) {
        const tCadExtraBoundsHook hook = gExtraBoundsHook.load();
        // Without a hook a label has no extent and is not counted.
        extended = hook && hook(*this, ent, extra, head);
    } else {
        extended = SplitUpdHead(head, ent, extra);
    }
    // Counts the entity once, however many sides or pieces widened the box.
    if (extended) ++head.Anzahl;
    return extended;
}

// Lets the hook break a complex extra into simple entities and widens the box by each. The
// splitter is created on first use and kept for later records, so its settings are made anew on
// each call.
bool tCadArray::SplitUpdHead(tCADRealHead& head, const tCadRealEnt& ent,
                             const tCadExtraEnt& extra) const {
    const tCadBoundsSplitHook hook = gBoundsSplitHook.load();
    if (!hook) return false;
    if (!fBoundsSplitter) fBoundsSplitter = std::make_unique<tVecCAD>(QStringLiteral("VECCAD"));
    tVecCAD& s = *fBoundsSplitter;
    s.OriginAtTop = fOriginAtTop;
    s.ViewRotation = fViewRotation;
    s.TextFrameMode = true;
    s.SetOptions(false, false, false, false, true, true);
    s.SetBlockNr(0);
    s.SetLayer(0);
    // Whatever an earlier record left in the buffers must not count for this one.
    s.Reset();
    if (!hook(s, ent, extra)) return false;
    bool extended = false;
    tCadRealEnt piece;
    // Reads to the end of the buffer, and a single piece with an extent is enough for the result.
    while (s.GetNextEnt(piece))
        if (ExtendHeadByEnt(head, piece)) extended = true;
    return extended;
}

void tCadArray::UpdHead(tCADRealHead& head, const tCadRealEnt& ent,
                        const tCadExtraEnt& extra) const {
    if (ent.typ == CAD_EXTRA) {
        switch (extra.typ) {
            case EXTRA_BLOCK: {
                // The handle belongs to this call and is released below, also when no drawing is
                // found under it. The const_cast is needed because solving a block is not a const
                // operation.
                const uint32_t composite =
                    const_cast<tCadArray*>(this)->SolveBlockEnts(ent, extra, true);
                if (tCadArray* c = CadHandles::Get<tCadArray>(composite)) {
                    tCADRealHead other;
                    c->GetHead(other);
                    MergeHead(head, other);
                    // The whole reference counts as one entity, whatever its definition holds.
                    ++head.Anzahl;
                }
                CadHandles::Release(composite);
                return;
            }
            case EXTRA_ELEVATION:
            case EXTRA_CROSSSECTION:
                // These kinds neither widen the box nor count, while a simplification just below
                // counts without widening it.
                return;
            case EXTRA_SIMPLIFICATION:
                ++head.Anzahl;
                return;
            default:
                break;
        }
    }
    SimpleUpdHead(head, ent, extra);
}

// The same as CalcHeadFiltered with an empty filter.
void tCadArray::CalcHeadRange(tCADRealHead& head, int first, const std::bitset<256>& extraKinds,
                              const std::bitset<256>& kinds, bool onlyMarked, int last) const {
    CalcHeadFiltered(head, first, {}, extraKinds, kinds, onlyMarked, last);
}

void tCadArray::CalcHeadFiltered(tCADRealHead& head, int first, const tCadEntFilter& filter,
                                 const std::bitset<256>& extraKinds, const std::bitset<256>& kinds,
                                 bool onlyMarked, int last) const {
    InitCadRealHead(head);
    // A negative last means up to the end. A given last is not limited to the size, so the caller
    // must keep it in range, while a first below 1 is raised to 1.
    if (last < 0) last = GetSize();
    tCadRealEnt ent;
    tCadExtraEnt extra;
    for (int i = std::max(first, 1); i <= last; ++i) {
        GetEnt(i, ent, extra);
        if (onlyMarked && !ent.mark) continue;
        // Bits that are set leave kinds out. GetEnt gives entities without an extra the kind
        // EXTRA_NONE, so setting that bit in extraKinds drops all of them.
        if (kinds.test(ent.typ) || extraKinds.test(extra.typ)) continue;
        if (filter && filter(ent, extra)) continue;
        UpdHead(head, ent, extra);
    }
    // With nothing counted the box still has its start values, so callers get zeros instead.
    if (head.Anzahl == 0) std::memset(&head, 0, sizeof(head));
}

void tCadArray::CalcHead() {
    CalcHeadFiltered(fHead, 1, {}, {}, {}, false, GetSize());
    fHeadValid = true;
}

double tCadArray::GetMinX() {
    if (!fHeadValid) CalcHead();
    // The test for empty is needed although the head is valid: after Clear the box is valid and
    // inside out, and its minimum would come back as 1e308.
    return IsEmpty() ? 0 : fHead.Min_X;
}
double tCadArray::GetMinY() {
    if (!fHeadValid) CalcHead();
    return IsEmpty() ? 0 : fHead.Min_Y;
}
double tCadArray::GetMaxX() {
    if (!fHeadValid) CalcHead();
    return IsEmpty() ? 0 : fHead.Max_X;
}
double tCadArray::GetMaxY() {
    if (!fHeadValid) CalcHead();
    return IsEmpty() ? 0 : fHead.Max_Y;
}

void tCadArray::GetHead(tCADRealHead& head) {
    // An empty drawing returns this zeroed head, and its count of 0 is what MergeHead looks for.
    std::memset(&head, 0, sizeof(head));
    if (IsEmpty()) return;
    head.Min_X = GetMinX();
    head.Min_Y = GetMinY();
    head.Max_X = GetMaxX();
    head.Max_Y = GetMaxY();
    // Counts entities, not extents, and so may differ from the count in fHead. Three lines and one
    // elevation give 4 here, while CalcHead arrives at 3 because it passes over the elevation.
    int32_t count = 0;
    for (int i = 1; i <= GetSize(); ++i)
        if (PeekEnt(i)->typ != CAD_DELETED) ++count;
    head.Anzahl = count;
}
