// The entity stream and the record-store form of a drawing.
#include "cad/model/CadArray.h"

#include <cstring>
#include <limits>
#include <set>
#include <utility>

#include "cad/model/CadHandleTable.h"
#include "cad/model/CadLoader.h"
#include "cad/model/cadtext.h"
#include "platform/rtl/AnsiCodePage.h"

namespace {

// One length byte and up to 255 bytes of text.
constexpr int kStringRecSize = 256;
// BlockWrite is given its length as a uint16_t, so this is the longest run a single call can take.
constexpr int kPiece = 65535;

// Zeroing the whole record first keeps stray memory out of the file. The count is stored for
// strings and textures and ignored for the block markers.
tCadRealEnt MarkerEnt(uint8_t typ, int32_t count) {
    tCadRealEnt e;
    std::memset(&e, 0, sizeof(e));
    e.typ = typ;
    if (typ == CAD_STRINGS) e.anzstrings = count;
    if (typ == CAD_TEXTURES) e.TextureCount = count;
    return e;
}

// A null list counts as written. The write stands before "&& ok", so later records are still
// attempted after a failure while the result stays false.
bool WriteList(tFileInterface& w, const tOpenArray* list) {
    if (!list) return true;
    bool ok = true;
    for (int i = 1; i <= list->GetSize(); ++i)
        ok = w.BlockWrite(list->GetEntPtr(i), uint16_t(list->GetRecSize())) && ok;
    return ok;
}

// Cuts the data into runs a 16-bit length can express: 70000 bytes go out as 65535 and then 4465.
bool WriteBytes(tFileInterface& w, const char* data, int64_t size) {
    bool ok = true;
    for (int64_t at = 0; at < size; at += kPiece)
        ok = w.BlockWrite(data + at, uint16_t(std::min<int64_t>(kPiece, size - at))) && ok;
    return ok;
}

// Writes a length byte followed by the text, cut to 255 bytes. With a record size the rest is zero
// filled, and the size must hold the length byte and the text; with 0 the record is as long as
// needed, so "abc" takes 4 bytes.
bool WriteShortAnsi(tFileInterface& w, const QString& text, int recordSize) {
    QByteArray bytes = TextToAnsiBytes(text).left(255);
    QByteArray rec(recordSize > 0 ? recordSize : bytes.size() + 1, '\0');
    rec[0] = char(uint8_t(bytes.size()));
    std::memcpy(rec.data() + 1, bytes.constData(), size_t(bytes.size()));
    return w.BlockWrite(rec.constData(), uint16_t(rec.size()));
}

// A handle that leads to no list counts as an empty one.
int ListSize(uint32_t h) {
    const tOpenArray* list = CadHandles::Get<tOpenArray>(h);
    return list ? list->GetSize() : 0;
}

// In the stored record the handle fields carry plain numbers, counts or flags, so a value put here
// must not be resolved as a handle.
void PutField(tCadExtraEnt& x, size_t offset, uint32_t v) { SetExtraHandle(x, int(offset), v); }

// A record copied in 16-byte pieces: a plain copy of this size becomes a string move, which
// starts slowly on the processors at hand, and the load copies one for every extra.
template <size_t N>
void CopyRecord(void* to, const void* from) {
    // A size that is not a multiple of 16 would lose its last bytes, since N / 16 rounds down.
    static_assert(N % 16 == 0);
    // Each piece through memcpy: the stream's bytes keep no alignment.
    auto* d = static_cast<unsigned char*>(to);
    const auto* s = static_cast<const unsigned char*>(from);
    // The fold expands to one memcpy per k, from 0 to N / 16 - 1, with no loop left at run time.
    [&]<size_t... k>(std::index_sequence<k...>) { (std::memcpy(d + 16 * k, s + 16 * k, 16), ...); }
    (std::make_index_sequence<N / 16>());
}

// The line `ahead` bytes after a record's place asked for, to be written: the records to come
// mostly follow in the same slab, and a store into memory the caches do not hold waits.
inline void AskToWrite(const void* at, size_t ahead) {
    // The 1 asks for write access and the 3 for keeping the line close. A prefetch is a hint and
    // does not fault, so the address may lie past the end of the slab.
    __builtin_prefetch(static_cast<const char*>(at) + ahead, 1, 3);
}
// Steps by 64 bytes so that the whole of an N-byte record is asked for, not just its first line.
template <size_t N>
void AskToWriteRecord(const void* at, size_t ahead) {
    for (size_t k = 0; k < N; k += 64) AskToWrite(at, ahead + k);
}

// The texture ids the polygon extras of a drawing refer to.
std::set<QByteArray> ReferencedTextureIds(const tCadArray& d) {
    // A set, because several polygons may refer to the same texture and it is to be written once.
    std::set<QByteArray> ids;
    const tOpenArray& extras = d.Extras();
    for (int i = 1; i <= extras.GetSize(); ++i) {
        const auto* x = static_cast<const tCadExtraEnt*>(extras.GetEntPtr(i));
        if (x->typ != EXTRA_POLY) continue;
        if (const auto* ref = CadHandles::Get<TCADTextureReference>(
                GetExtraHandle(*x, offsetof(tCadExtraEnt, TextureReference))))
            ids.insert(ref->TextureId().Bytes());
    }
    return ids;
}

}  // namespace

// Gives null for a handle whose list is not a drawing, so callers have to check the result.
tCadArray* tCadArray::FromHandle(uint32_t h) {
    return dynamic_cast<tCadArray*>(CadHandles::Get<tOpenArray>(h));
}

// Makes this drawing use another's block table. Definitions it owns are cleared first, and from
// then on WriteEnts leaves the table out, because writing it is up to the owner. A null table or
// the present one changes nothing.
void tCadArray::SetBlockTable(std::shared_ptr<tOpenArray> table) {
    if (!table || table == fBlocks) return;
    if (fOwnsBlocks) ClearBlocks();
    fBlocks = std::move(table);
    fOwnsBlocks = false;
}

// ---- Writing ---------------------------------------------------------------------------------

void tCadArray::SaveToStream(TStream& stream, bool withHead) {
    tStreamFile writer(stream);
    WriteEnts(writer, withHead);
}

// The head is expected here, so the stream must have been written by SaveToStream with withHead
// set.
int tCadArray::LoadFromStream(TStream& stream) {
    tStreamFile reader(stream);
    return ReadEnts(reader, true);
}

// Writes the optional head, then the block definitions if this drawing owns them, then its body.
// Entities on layer 255 are turned into deleted ones for the duration and restored afterwards, so
// the drawing is changed while this runs.
bool tCadArray::WriteEnts(tFileInterface& writer, bool withHead) {
    // Flat pairs of entity index and former type, which is why the restoring loop steps by 2.
    std::vector<int> hidden;
    for (int i = 1; i <= GetSize(); ++i) {
        tCadRealEnt* e = GetCadEntPtr(i);
        if (e->layer == 255 && e->typ != CAD_DELETED) {
            hidden.push_back(i);
            hidden.push_back(e->typ);
            e->typ = CAD_DELETED;
        }
    }
    if (withHead && !fHeadValid) CalcHead();
    bool ok = true;
    if (withHead) {
        tCadStoredHead head;
        const bool textures = fTextures->ContainsTextures();
        PackCadHead(head, fHead, textures);
        // The texture section starts with a marker entity of its own, and WriteBody writes it
        // under this same condition, so the count includes it.
        if (textures) head.Count = head.Count + 1;
        ok = writer.BlockWrite(&head, sizeof(head));
    }
    if (fOwnsBlocks) {
        for (int i = 1; i <= fBlocks->GetSize(); ++i) {
            tCadBlockRec rec;
            fBlocks->GetEnt(i, &rec);
            // The composite is looked up before its handle is cleared in the copy, since a handle
            // has no meaning in a file.
            const tCadArray* composite = FromHandle(rec.composite);
            rec.composite = 0;
            const tCadRealEnt start = MarkerEnt(CAD_BLOCKSTART, 0);
            const tCadRealEnt end = MarkerEnt(CAD_BLOCKEND, 0);
            ok = writer.BlockWrite(&start, sizeof(start)) && ok;
            ok = writer.BlockWrite(&rec, sizeof(rec)) && ok;
            // A composite has no head of its own. If there is none, the start and end markers
            // enclose just the record, which reads back as an empty definition.
            if (composite) ok = const_cast<tCadArray*>(composite)->WriteBody(writer) && ok;
            ok = writer.BlockWrite(&end, sizeof(end)) && ok;
        }
    }
    ok = WriteBody(writer) && ok;
    for (size_t k = 0; k < hidden.size(); k += 2)
        GetCadEntPtr(hidden[k])->typ = uint8_t(hidden[k + 1]);
    // The types are restored by now, so a head that is no longer valid is calculated from the real
    // entities.
    if (withHead && !fHeadValid) CalcHead();
    return ok;
}

// Writes entities first, then strings, then textures, the last two behind a marker that carries
// their count. An empty string list leaves no marker at all.
bool tCadArray::WriteBody(tFileInterface& writer) {
    bool ok = true;
    tCadRealEnt ent;
    tCadExtraEnt extra;
    for (int i = 1; i <= GetSize(); ++i) {
        GetEnt(i, ent, extra);
        ok = WriteEntAt(writer, ent, extra, false) && ok;
    }
    if (!fStrings->IsEmpty()) {
        const tCadRealEnt head = MarkerEnt(CAD_STRINGS, fStrings->GetSize());
        ok = writer.BlockWrite(&head, sizeof(head)) && ok;
        for (int i = 1; i <= fStrings->GetSize(); ++i)
            ok = WriteShortAnsi(writer, fStrings->GetVal(i), kStringRecSize) && ok;
    }
    if (fTextures->ContainsTextures()) {
        // Only textures that are both referenced and held are written, and the count says so:
        // a count of referenced ids that are missing here would make readers misread.
        const std::set<QByteArray> ids = ReferencedTextureIds(*this);
        std::vector<ICADTexturePtr> written;
        for (const ICADTexturePtr& t : fTextures->Textures())
            if (ids.count(t->GetId().Bytes())) written.push_back(t);
        const tCadRealEnt head = MarkerEnt(CAD_TEXTURES, int32_t(written.size()));
        ok = writer.BlockWrite(&head, sizeof(head)) && ok;
        for (const ICADTexturePtr& t : written) {
            // The reader takes the length of the image data from this record, so the record must
            // come directly before the bytes.
            TCADTextureRec rec = t->ToRecord();
            ok = writer.BlockWrite(&rec, sizeof(rec)) && ok;
            if (TMemoryStream* data = t->GetTextureStream())
                ok = WriteBytes(writer, data->Bytes().constData(), data->Size()) && ok;
        }
    }
    return ok;
}

bool tCadArray::WriteEnt(tFileInterface& writer, const tCadRealEnt& ent,
                         const tCadExtraEnt& extra) {
    return WriteEntAt(writer, ent, extra, false);
}

// Writes one entity, and for CAD_EXTRA also its extra record and the objects the extra points to.
// It works in two passes: the first turns handles into counts or flags in a copy, the second
// writes the objects in the order those counts announce. A deleted entity leaves no trace and
// counts as success.
bool tCadArray::WriteEntAt(tFileInterface& writer, const tCadRealEnt& ent,
                           const tCadExtraEnt& extra, bool nested) {
    if (ent.typ == CAD_DELETED) {
        if (nested)
            ReportError(QStringLiteral("CadArray.WriteEnt"),
                        QStringLiteral("CAD_DELETED nicht erlaubt in X-Block"));
        return true;
    }
    bool ok = writer.BlockWrite(&ent, sizeof(ent));
    if (ent.typ != CAD_EXTRA) return ok;

    // The copy goes to the file; extra keeps the live handles that the second pass needs.
    tCadExtraEnt out = extra;
    for (int offset : ExtraHandleOffsets(out)) SetExtraHandle(out, offset, 0);
    if (out.typ == EXTRA_TEXT || out.typ == EXTRA_MULTITEXT) out.bigtext = 0;
    tCadArray* nestedEnts = nullptr;
    std::vector<int> nestedWritten;
    switch (out.typ) {
        case EXTRA_POLY:
        case EXTRA_OUTLINE:
            // Taken from the list itself, so the count matches the number of points that follow.
            out.anzp = ListSize(extra.poly);
            out.poly = extra.poly ? 1 : 0;
            out.TextureReference = extra.typ == EXTRA_POLY && extra.TextureReference ? 1 : 0;
            break;
        case EXTRA_FOIL:
            // The count field has 16 bits with a sign, so 40000 entries are stored as 32767. The
            // loop that writes them stops at the same limit.
            out.anzf = int16_t(std::min(ListSize(extra.finfo), 32767));
            out.finfo = extra.finfo ? 1 : 0;
            break;
        case EXTRA_BIGTEXT:
            if (tcadtext* text = CadHandles::Get<tcadtext>(extra.bigtext)) {
                // The lines must be flushed before the pages are counted, or the count could
                // differ from what WritePages puts out.
                text->FlushLines();
                out.biglines = text->GetPageCount();
                out.bigtext = 1;
                if (text->NameFlag()) out.txtstr = "IsName";
            } else {
                out.biglines = 0;
            }
            break;
        case EXTRA_AREA:
            if (TMemoryStream* blob = CadHandles::Get<TMemoryStream>(extra.berblob)) {
                out.berblobsize = int32_t(blob->Size());
                out.berblob = 1;
            } else {
                // With no blob a size left in the record would announce bytes that are not
                // written.
                out.berblobsize = 0;
            }
            break;
        case EXTRA_BLOCK: {
            nestedEnts = FromHandle(extra.xdataents);
            if (nestedEnts) {
                tCadRealEnt e;
                tCadExtraEnt x;
                // The count has to be in the record before the entities follow it, so they are
                // sorted out here. Their indices are remembered, and the second pass writes
                // exactly these.
                for (int i = 1; i <= nestedEnts->GetSize(); ++i) {
                    nestedEnts->GetEnt(i, e, x);
                    if (e.typ == CAD_DELETED) {
                        ReportError(QStringLiteral("CadArray.WriteEnt"),
                                    QStringLiteral("CAD_DELETED nicht erlaubt in X-Block"));
                        continue;
                    }
                    if (IsValidCadRealEnt(e)) nestedWritten.push_back(i);
                }
            }
            const int nXData = ListSize(extra.xdata);
            // The lists of longs, doubles, booleans and strings go along if there are nested
            // entities or xdata records; on their own they are not stored. Three nested entities
            // without xdata give xdataents 3 and xdata 0.
            if (!nestedWritten.empty() || nXData > 0) {
                PutField(out, offsetof(tCadExtraEnt, xdataents), uint32_t(nestedWritten.size()));
                PutField(out, offsetof(tCadExtraEnt, xdatalongs), ListSize(extra.xdatalongs));
                PutField(out, offsetof(tCadExtraEnt, xdatadoubs), ListSize(extra.xdatadoubs));
                PutField(out, offsetof(tCadExtraEnt, xdatabools), ListSize(extra.xdatabools));
                PutField(out, offsetof(tCadExtraEnt, xdatastrings), ListSize(extra.xdatastrings));
                PutField(out, offsetof(tCadExtraEnt, xdata), uint32_t(nXData));
            }
            break;
        }
        default:
            break;
    }
    // The record goes ahead of its objects because its counts tell a reader how much follows.
    ok = writer.BlockWrite(&out, sizeof(out)) && ok;

    switch (out.typ) {
        case EXTRA_POLY:
        case EXTRA_OUTLINE:
            ok = WriteList(writer, CadHandles::Get<tOpenArray>(extra.poly)) && ok;
            if (out.typ == EXTRA_POLY) {
                if (const auto* ref =
                        CadHandles::Get<TCADTextureReference>(extra.TextureReference)) {
                    TCADTextureReferenceRec rec = ref->ToRecord();
                    ok = writer.BlockWrite(&rec, sizeof(rec)) && ok;
                }
            }
            break;
        case EXTRA_BIGTEXT:
            if (tcadtext* text = CadHandles::Get<tcadtext>(extra.bigtext))
                ok = text->WritePages(writer) && ok;
            break;
        case EXTRA_AREA:
            if (TMemoryStream* blob = CadHandles::Get<TMemoryStream>(extra.berblob))
                ok = WriteBytes(writer, blob->Bytes().constData(), blob->Size()) && ok;
            break;
        case EXTRA_FOIL:
            if (const tOpenArray* foil = CadHandles::Get<tOpenArray>(extra.finfo)) {
                const int n = std::min(foil->GetSize(), 32767);
                for (int i = 1; i <= n; ++i)
                    ok = writer.BlockWrite(foil->GetEntPtr(i), uint16_t(foil->GetRecSize())) && ok;
            }
            break;
        case EXTRA_BLOCK: {
            // Both fields are still zero if the first pass found nothing to store, so nothing may
            // follow the record.
            if (GetExtraHandle(out, offsetof(tCadExtraEnt, xdataents)) == 0 &&
                GetExtraHandle(out, offsetof(tCadExtraEnt, xdata)) == 0)
                break;
            tCadRealEnt e;
            tCadExtraEnt x;
            for (int i : nestedWritten) {
                nestedEnts->GetEnt(i, e, x);
                // A nested entity may be an extra with objects of its own, so this recurses; the
                // flag makes a deleted entity an error there.
                ok = nestedEnts->WriteEntAt(writer, e, x, true) && ok;
            }
            ok = WriteList(writer, CadHandles::Get<tOpenArray>(extra.xdatalongs)) && ok;
            ok = WriteList(writer, CadHandles::Get<tOpenArray>(extra.xdatadoubs)) && ok;
            ok = WriteList(writer, CadHandles::Get<tOpenArray>(extra.xdatabools)) && ok;
            // Size 0 stores each string at its own length, unlike the drawing's string list with
            // its fixed 256 bytes.
            if (const auto* strings = CadHandles::Get<tStringArray>(extra.xdatastrings))
                for (int i = 1; i <= strings->GetSize(); ++i)
                    ok = WriteShortAnsi(writer, strings->GetVal(i), 0) && ok;
            ok = WriteList(writer, CadHandles::Get<tOpenArray>(extra.xdata)) && ok;
            break;
        }
        default:
            break;
    }
    return ok;
}

// ---- Reading ---------------------------------------------------------------------------------

int tCadArray::ReadEnts(tFileInterface& reader, bool withHead) {
    return ReadEntsAt(reader, withHead, 0);
}

// Returns 1 at an end marker, 0 when the data runs out or a texture or string section breaks off,
// and -1 when the head, an entity or a block definition cannot be read. What was read before that
// stays in the drawing. The depth counts nested definitions.
int tCadArray::ReadEntsAt(tFileInterface& reader, bool withHead, int depth) {
    // These values hold for data without a head, which includes the inside of each block
    // definition.
    int32_t version = 5;
    bool compressed = false;
    int32_t count = 0;
    if (withHead) {
        tCadStoredHead stored;
        tCADRealHead head;
        // The real version stands inside the head, so the head is read by a loader of its own with
        // fixed settings.
        tCadLoader raw(5, false);
        raw.SetBlockReader(reader);
        if (!raw.Read(&stored, sizeof(stored)) || !UnpackCadHead(head, stored)) return -1;
        version = head.Version;
        compressed = head.Compressed != 0;
        count = head.Anzahl;
    }
    tCadLoader loader(version, compressed);
    loader.SetBlockReader(reader);
    // A memory stream is read where its bytes lie; the reader's position follows whenever the
    // loader lets go (a nested block reads the reader itself).
    struct Attached {
        tCadLoader& loader;
        // Runs on every return below, so the reader's position is correct for the caller even
        // after a failure.
        ~Attached() { loader.Detach(); }
    } attached{loader};
    // Entities and extras of the current layouts lying in memory are copied from there into
    // the lists at once; everything else is read as it comes.
    const bool inPlace = loader.Attach() && (version == 4 || version == 5);
    // The head's count is a hint that the bytes bound: a corrupt one reserves no more.
    if (inPlace && count > 0)
        tOpenArray::Store().Reserve(
            int(std::min<int64_t>(count, loader.InPlaceLeft() / int64_t(sizeof(tCadRealEnt)))));
    // Records placed here directly have the handles their loader made noted; the counts
    // follow when the reading ends, whichever way it ends.
    struct Placed {
        tCadArray& d;
        bool inSync;
        // The final sizes are taken over just when the books were in order at the start, because
        // then each record added here was noted as well.
        ~Placed() {
            if (inSync) {
                d.fOwnedEnts = d.GetSize();
                d.fOwnedExtras = d.fExtras->GetSize();
            }
        }
    } placed{*this, inPlace && OwnedInSync()};
    if (inPlace && !placed.inSync) ForgetOwned();
    tCadRealEnt ent;
    tCadExtraEnt extra;
    tCadExtraEnt finished;  // an extra read in place, before it goes to its place
    // Only records of the older layouts are read into a part of the extra; entities of other
    // kinds than 7 never look at it.
    const bool clearExtra = version < 4;
    // Needed once even for the current layouts, because entities without an extra pass this record
    // on to AfterAdd.
    std::memset(&extra, 0, sizeof(extra));
    // Keeps the next block number above those seen: if it stands at 5, block 9 raises it to 10 and
    // block 3 leaves it alone.
    const auto noteBlock = [this](int32_t block) {
        // The largest number there is stays the next one: past it lies overflow.
        if (block >= fNextBlockNr)
            fNextBlockNr = block < std::numeric_limits<int32_t>::max() ? block + 1 : block;
    };
    while (!loader.AtEnd()) {
        if (inPlace) {
            const char* p = loader.TakeInPlace(sizeof(ent));
            if (!p) {
                loader.Read(&ent, sizeof(ent));  // the short rest, read as a failing read
                return -1;
            }
            // The kind is looked at before copying, since an ordinary entity can go directly to
            // the list while extras and markers need more work.
            const uint8_t typ = reinterpret_cast<const tCadRealEnt*>(p)->typ;
            if (typ != CAD_EXTRA && typ != CAD_END && typ != CAD_BLOCKEND && typ != CAD_TEXTURES &&
                typ != CAD_BLOCKSTART && typ != CAD_STRINGS) {
                // Straight into its place, and seen there.
                auto* e = static_cast<tCadRealEnt*>(tOpenArray::Store().GetNewPointer());
                AskToWrite(e, 8 * 64);
                std::memcpy(e, p, sizeof(*e));
                if (e->pat > 10) e->pat = 3;
                AfterAdd(*e, extra);
                noteBlock(e->block);
                continue;
            }
            std::memcpy(&ent, p, sizeof(ent));
            if (ent.typ == CAD_EXTRA) {
                // An extra record lies directly behind its entity, so it must be taken before
                // anything else is read.
                const char* q = loader.TakeInPlace(sizeof(extra));
                if (!q) {
                    loader.Read(&extra, sizeof(extra));
                    return -1;
                }
                TQuorList& extras = fExtras->Store();
                auto* x = static_cast<tCadExtraEnt*>(extras.GetNewPointer());
                AskToWriteRecord<sizeof(extra)>(x, sizeof(extra));
                // Finished in a copy of its own, where its checks and handles change it, then
                // written to its place in one run: changed in place, its lines were written
                // twice, the second time while the first stores still waited for memory.
                CopyRecord<sizeof(extra)>(&finished, q);
                if (!loader.FinishExtraEnt(finished)) {
                    // The place was taken but nothing has been copied into it yet, so it is given
                    // back. No entity refers to it, as the entity is added later.
                    extras.Delete(extras.Count() - 1);
                    return -1;
                }
                CopyRecord<sizeof(extra)>(x, &finished);
                if (ent.pat > 10) ent.pat = 3;
                // Extras are counted from 1, so the count after adding is the index of the new
                // one.
                ent.extraent = extras.Count();
                // This pointer hides the Placed object of the same name until the end of the
                // block.
                void* placed = tOpenArray::Store().GetNewPointer();
                AskToWrite(placed, 8 * 64);
                std::memcpy(placed, &ent, sizeof(ent));
                if (OwnedKnown()) NoteHandles(finished);
                AfterAdd(ent, finished);
                noteBlock(ent.block);
                continue;
            }
        } else {
            if (clearExtra) std::memset(&extra, 0, sizeof(extra));
            if (!loader.GetEnt(ent, extra)) return -1;
        }
        // From the in-place path just the marker kinds arrive here; older or compressed data
        // brings every kind.
        switch (ent.typ) {
            // For a block definition this hands control back to the outer call, with the reader
            // standing right behind the marker.
            case CAD_END:
            case CAD_BLOCKEND:
                return 1;
            case CAD_TEXTURES: {
                const int32_t count = ent.TextureCount;
                if (count < 0) return 0;
                for (int32_t i = 0; i < count; ++i) {
                    TCADTextureRec rec;
                    if (!loader.Read(&rec, sizeof(rec))) return 0;
                    const int64_t size = rec.fTextureSize;
                    if (rec.fFiletype == 0 || size < 0) return 0;
                    auto data = std::make_unique<TMemoryStream>();
                    QByteArray chunk;
                    // Memory grows as bytes actually arrive, so an exaggerated size fails at the
                    // first short piece. A texture of 150000 bytes comes as 65535, 65535 and
                    // 18930.
                    for (int64_t left = size; left > 0;) {
                        const int len = int(std::min<int64_t>(left, kPiece));
                        chunk.resize(len);
                        if (!loader.Read(chunk.data(), len)) return 0;
                        data->WriteBuffer(chunk.constData(), len);
                        left -= len;
                    }
                    // Writing has left the position at the end of the data.
                    data->SetPosition(0);
                    ICADTexturePtr t = TCADTexture::FromRecord(std::move(data), rec);
                    // A texture already held under this id is kept, but the bytes of the second
                    // one had to be read to reach what follows.
                    if (!fTextures->ContainsTexture(t->GetId())) fTextures->AddTexture(t);
                }
                break;
            }
            case CAD_BLOCKSTART: {
                tCadBlockRec rec;
                if (!loader.Read(&rec, sizeof(rec))) return -1;
                // Bounds the recursion, which the data would otherwise control.
                if (depth >= tCadLoader::kMaxDepth) return -1;
                uint32_t h = GetNewBlockEnts(nullptr);
                tCadArray* composite = FromHandle(h);
                if (!composite) {
                    // Without a composite the definition is still kept, as a plain drawing.
                    CadHandles::Release(h);
                    auto plain = std::make_unique<tCadArray>(QStringLiteral("BLOCK"));
                    composite = plain.get();
                    h = CadHandles::Add(std::move(plain));
                }
                loader.Detach();
                const int inner = composite->ReadEntsAt(reader, false, depth + 1);
                loader.Attach();
                // Shared after the inner read, so definitions the composite collected in a table
                // of its own are dropped at this point.
                composite->SetBlockTable(fBlocks);
                rec.composite = h;
                // Entered before a failure is returned, so the new handle is held by the table in
                // either case. An inner result of 0 does not stop the outer reading.
                fBlocks->AddEnt(&rec);
                if (inner < 0) return -1;
                break;
            }
            case CAD_STRINGS: {
                const int32_t count = ent.anzstrings;
                // The first byte is the length, at most 255, so the text cannot reach past the
                // record.
                uint8_t rec[kStringRecSize];
                for (int32_t i = 0; i < count; ++i) {
                    if (!loader.Read(rec, sizeof(rec))) return 0;
                    fStrings->AddVal(AnsiBytesToText(
                        QByteArrayView(reinterpret_cast<const char*>(rec) + 1, qsizetype(rec[0]))));
                }
                break;
            }
            default:
                AddEnt(ent, extra);
                noteBlock(ent.block);
                break;
        }
    }
    // The normal end of a drawing from WriteEnts, which puts no end marker behind its body.
    return 0;
}

// ---- Record store ----------------------------------------------------------------------------

void tCadArray::Store(tRecordStore& store) {
    // Three lists go to the store in a fixed order: entities, extras, strings. Read has to take
    // them in the same order.
    store.ProcessList(*this);
    // Handles mean nothing outside this process: the stored extras carry presence flags.
    tOpenArray extras(kCadExtraEntSize, QStringLiteral("EXTRAS"));
    tCadExtraEnt x;
    for (int i = 1; i <= fExtras->GetSize(); ++i) {
        fExtras->GetEnt(i, &x);
        // Works on a copy of each extra, so the live handles in the drawing stay as they are.
        for (int offset : ExtraHandleOffsets(x))
            if (GetExtraHandle(x, offset)) SetExtraHandle(x, offset, 1);
        extras.AddEnt(&x);
    }
    store.ProcessList(extras);
    store.ProcessList(*fStrings);
}

// Replaces the contents with the three lists from the store. The record size of the second list
// decides whether extras are read directly, converted from the old layout or skipped.
void tCadArray::Read(tRecordStore& store) {
    ForgetOwned();
    store.ProcessList(*this);
    uint16_t count = 0, recordSize = 0;
    const bool next = store.NextListInfo(count, recordSize);
    fExtras->Clear();
    if (next) {
        tCadExtraEnt x;
        if (recordSize == kCadExtraEntOldSize) {
            tOpenArray old(kCadExtraEntOldSize, QStringLiteral("CADARRAY003"));
            store.ProcessList(old);
            for (int16_t i = 1; i <= int16_t(std::min(old.GetSize(), 32767)); ++i) {
                ConvertExtraRecord(x, old.GetEntPtr(i), 3);
                fExtras->AddEnt(&x);
            }
        } else if (recordSize == kCadExtraEntSize) {
            store.ProcessList(*fExtras);
        } else {
            // A list of unknown layout is still read, into a list that is thrown away, so that the
            // strings come next. A record size of 0 is raised to 1 for it.
            tOpenArray skipped(recordSize > 0 ? recordSize : 1, QStringLiteral("SKIPPED"));
            store.ProcessList(skipped);
            ReportError(QStringLiteral("CADARRAY::Read:RecSize nicht erkannt"),
                        QString::number(recordSize));
        }
        // The objects the records pointed to are not in the store.
        for (int i = 1; i <= fExtras->GetSize(); ++i) {
            // The stored fields may hold the presence flag 1, which would otherwise be taken for a
            // real handle.
            auto* rec = static_cast<tCadExtraEnt*>(fExtras->GetEntPtr(i));
            for (int offset : ExtraHandleOffsets(*rec)) SetExtraHandle(*rec, offset, 0);
        }
    } else {
        // Without extras the number still moves on, so the strings are looked for in their usual
        // third place.
        store.AdvanceListNumber();
    }
    store.ProcessList(*fStrings);
    // The entities have been replaced, so the head must be calculated anew before it is next
    // written.
    fHeadValid = false;
    fModified = false;
}
