/*
 * Turns the bytes of one of five sources into entities in the current record layouts, whichever
 * header version they were stored in. GetEnt runs the whole path: the fixed entity record, then
 * for CAD_EXTRA an extra record, then the lists, text pages, blob or texture reference that follow
 * it. All bytes come through Read or TakeInPlace, so the order of the reads is the stored format
 * and must not change. Handle fields arrive holding flags or counts; these are saved and zeroed
 * before real handles go in, so that a later failure releases only what was made here.
 */
#include "cad/model/CadLoader.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "cad/model/CAD.Textures.h"
#include "cad/model/CadArray.h"
#include "cad/model/CadHandleTable.h"
#include "cad/model/cadtext.h"
#include "foundation/Basics.h"
#include "platform/rtl/AnsiCodePage.h"

namespace {

constexpr int kOldExtraSize0 = 300;
constexpr int kOldExtraSize1 = 306;
constexpr int kPointRecSize = 25;
constexpr int kXDataRecSize = 66;
constexpr int kCurrentOffset = 40;  // byte k of a 334-byte record lies at k + 40 in the current

bool IsDimension(uint8_t typ) {
    return typ == EXTRA_LINDIM || typ == EXTRA_RADDIM || typ == EXTRA_ANGDIM || typ == EXTRA_DIADIM;
}

// Copies bytes because the offsets used, such as 229 and 257, are not aligned for a float.
void PutSingle(uint8_t* rec, int offset, float v) { std::memcpy(rec + offset, &v, 4); }

// Version 0 stored its dimension style in Doubles and its tail 40 bytes further up.
void MoveOldDimension(uint8_t* cur, const uint8_t* old, uint8_t typ) {
    // Narrows one 8-byte value to the 4 bytes the current layout has for it: sources 8 apart (189,
    // 197, 205) land 4 apart (229, 233, 237).
    auto singleFromDouble = [&](int from, int to) {
        double d;
        std::memcpy(&d, old + from, 8);
        PutSingle(cur, to, float(d));
    };
    singleFromDouble(189, 229);
    singleFromDouble(197, 233);
    singleFromDouble(205, 237);
    // These two fields get a constant; nothing is taken from the old record for them.
    PutSingle(cur, 257, 0.16666667f);
    PutSingle(cur, 261, 0.16666667f);
    // From here on each byte moves up by 56: 245 goes to 301, 246..263 to 302..319, 288 to 344.
    // The 16 bytes at 320 and the 8 at 336 are copied just for the type that is tested.
    cur[301] = old[245];
    std::memcpy(cur + 302, old + 246, 18);
    if (typ == EXTRA_ANGDIM) std::memcpy(cur + 320, old + 264, 16);
    if (typ == EXTRA_RADDIM) std::memcpy(cur + 336, old + 280, 8);
    cur[344] = old[288];
    cur[345] = old[289];
}

// Read as signed so that a corrupt count shows up as negative: 0xFFFFFFFF becomes -1, which
// ReadBlockData rejects.
int32_t CountField(const tCadExtraEnt& extra, int offset) {
    return int32_t(GetExtraHandle(extra, offset));
}

// Gives ownership to the handle table and returns the handle; view is a borrowed pointer for
// filling the list afterwards. It has to be taken before the move, which empties the unique_ptr.
template <class List>
uint32_t AddList(std::unique_ptr<List> list, List*& view) {
    view = list.get();
    return CadHandles::Add(std::move(list));
}

}  // namespace

tCadLoader::tCadLoader(int32_t version, bool compressed)
    : fVersion(version), fCompressed(compressed) {}

// The loader borrows its source, so the source must outlive the reads. The setter called last
// decides which source is used; pointers set earlier stay but are ignored.
void tCadLoader::SetBlockReader(tFileInterface& r) {
    fBlockReader = &r;
    fSourceKind = kSourceBlockReader;
}
void tCadLoader::SetStream(TStream& s) {
    fStream = &s;
    fSourceKind = kSourceStream;
}
void tCadLoader::SetPakFile(tCadByteSource& p) {
    fPakReader = &p;
    fSourceKind = kSourcePak;
}
void tCadLoader::SetFile(tCadRecordFile& f) {
    fRecordFile = &f;
    fSourceKind = kSourceRecordFile;
}
void tCadLoader::SetCallback(tCadReadCallback callback, void* context) {
    fReadCallback = callback;
    fCallbackContext = context;
    fSourceKind = kSourceCallback;
}

// Works for a block reader only. fAt doubles as the attached flag: once it is set, Read and
// TakeInPlace use the memory range and no longer call the reader.
bool tCadLoader::Attach() {
    if (fSourceKind != kSourceBlockReader) return false;
    const tFileInterface::tInPlace bytes = fBlockReader->InPlace();
    if (!bytes.data) return false;
    fAttached = fAt = bytes.data;
    fEnd = bytes.data + bytes.size;
    return true;
}

void tCadLoader::Detach() {
    if (!fAttached) return;
    // The reader has not moved while the cursor did, so it is advanced by the bytes consumed.
    // Without this the next block read would start again at the attach position.
    fBlockReader->SkipInPlace(fAt - fAttached);
    fAttached = fAt = fEnd = nullptr;
}

// Fills the buffer completely or returns false; after a failure part of the buffer may already be
// written and the source stays advanced. The cursor of an attached reader takes precedence over
// the selected source kind.
bool tCadLoader::Read(void* buffer, int64_t n) {
    auto* at = static_cast<uint8_t*>(buffer);
    if (fAt) {
        if (n <= 0) return true;
        // As the reader would: what is left is read, and a short read fails.
        const int64_t len = std::min<int64_t>(n, fEnd - fAt);
        std::memcpy(at, fAt, size_t(len));
        fAt += len;
        return len == n;
    }
    if (fSourceKind == kSourceNone) return false;
    // The limit keeps the casts below lossless: 32767 is the largest int16_t, and 65000 fits the
    // uint16_t of a block read.
    const int chunk = fSourceKind == kSourceRecordFile ? 32767 : kChunk;
    while (n > 0) {
        const int len = int(std::min<int64_t>(n, chunk));
        bool ok = false;
        switch (fSourceKind) {
            case kSourceRecordFile:
                ok = fRecordFile->Read(at, int16_t(len));
                break;
            case kSourcePak: {
                int read = 0;
                ok = fPakReader->ReadBytes(at, len, read) && read == len;
                break;
            }
            case kSourceCallback:
                ok = fReadCallback && fReadCallback(fCallbackContext, at, len);
                break;
            case kSourceBlockReader: {
                // A short block counts as a failure: the entity would be cut.
                int32_t count = 0;
                ok = fBlockReader->BlockReadCount(at, uint16_t(len), count) && count == len;
                break;
            }
            case kSourceStream:
                // The stream signals a short read by throwing; it is turned into false here so
                // that all sources fail in the same way.
                try {
                    fStream->ReadBuffer(at, len);
                    ok = true;
                } catch (const std::exception&) {
                    ok = false;
                }
                break;
            default:
                break;
        }
        if (!ok) return false;
        at += len;
        n -= len;
    }
    return true;
}

// Expands the 26-byte entity. The flag word is cut by shifts: 4889 gives pat 1 (4889 & 7), typ 99
// (611 & 0xFF) and col 2 (4889 >> 11), with mark 0. Fields the old layout lacks stay 0 from the
// memset.
void tCadLoader::UnpackOldEnt(tCadRealEnt& ent, const tCadOldEnt& packed) {
    std::memset(&ent, 0, sizeof(ent));
    const uint16_t flags = packed.flags;
    ent.pat = uint8_t(flags & 7);
    ent.typ = uint8_t((flags >> 3) & 0xFF);
    ent.col = uint8_t((flags >> 11) & 0xF);
    ent.mark = (flags & 0x8000) ? 1 : 0;
    // Deleted and extra entities keep zero coordinates, though their angle and block are still
    // taken over.
    if (ent.typ != CAD_DELETED && ent.typ != CAD_EXTRA) {
        ent.p0.X = packed.x0 / 10000.0;
        ent.p0.Y = packed.y0 / 10000.0;
        if (ent.typ == CAD_VIEWPORT) {
            // A viewport stores its number where other types have x1, so it is not scaled, and y1
            // is ignored.
            ent.vpnr = int16_t(packed.x1);
        } else {
            ent.p1.X = packed.x1 / 10000.0;
            ent.p1.Y = packed.y1 / 10000.0;
        }
    }
    ent.winkel = packed.winkel / 1000000.0;
    ent.block = packed.block;
}

bool tCadLoader::GetNormEnt(tCadRealEnt& ent) {
    if (fVersion == 0 || fVersion == 1) {
        uint8_t bytes[sizeof(tCadOldEnt)] = {};
        if (fCompressed) {
            // Byte k is absent when bit 26 - k is set: bit 26 stands for byte 0 and bit 1 for byte
            // 25. An absent byte keeps the 0 it was initialised with, so the array must start
            // cleared.
            int32_t mask;
            if (!Read(&mask, 4)) return false;
            for (int k = 0; k < int(sizeof(bytes)); ++k)
                if (!(mask & (int32_t(1) << (26 - k))) && !Read(&bytes[k], 1)) return false;
        } else if (!Read(bytes, sizeof(bytes))) {
            return false;
        }
        tCadOldEnt packed;
        std::memcpy(&packed, bytes, sizeof(packed));
        UnpackOldEnt(ent, packed);
        // Version 0 arrows are turned to the later convention by taking the angle from pi/2: a
        // stored 0 becomes 1.5707963, and pi/2 becomes 0.
        if (fVersion == 0 && ent.typ == CAD_ARROW) ent.winkel = 1.570796326794897 - ent.winkel;
        return true;
    }
    // From version 2 on the record is read straight into the struct, so the layout of tCadRealEnt
    // is itself the file format. The compressed flag has no effect here.
    if (fVersion >= 2 && fVersion <= 5) return Read(&ent, sizeof(ent));
    ReportError(QStringLiteral("CadLoader:GetNormEnt"),
                QStringLiteral("Invalid header version: ") + QString::number(fVersion));
    return false;
}

bool tCadLoader::GetExtraEnt(tCadExtraEnt& extra) {
    // Zero-filled at the size of the largest old record, so that the conversion finds zeros past
    // the 300 or 306 bytes which the shorter versions deliver.
    uint8_t old[kCadExtraEntOldSize] = {};
    switch (fVersion) {
        case 0:
            if (!Read(old, kOldExtraSize0)) return false;
            // The general conversion goes first; MoveOldDimension then overwrites the dimension
            // fields, which version 0 keeps at other offsets. In the reverse order its values
            // would be lost.
            ConvertExtraRecord(extra, old, 3);
            if (old[3] >= EXTRA_LINDIM && old[3] <= EXTRA_ANGDIM)
                MoveOldDimension(reinterpret_cast<uint8_t*>(&extra), old, old[3]);
            break;
        case 1:
        case 2:
            if (!Read(old, kOldExtraSize1)) return false;
            ConvertExtraRecord(extra, old, 3);
            break;
        case 3:
            if (!Read(old, kCadExtraEntOldSize)) return false;
            ConvertExtraRecord(extra, old, 3);
            break;
        case 4:
        case 5:
            if (!Read(&extra, sizeof(extra))) return false;
            break;
        default:
            return false;
    }
    CheckExtraEnt(extra);
    return true;
}

// Repairs the orientation of dimensions and clears cached bounds, so that stored bounds are not
// relied on. Running it twice on a record changes nothing more.
void tCadLoader::CheckExtraEnt(tCadExtraEnt& extra) {
    if (IsDimension(extra.typ)) {
        const uint8_t lage = extra.bemlage;
        if (lage < 1 || lage > 3) {
            const double x1 = extra.lin1b.X, x2 = extra.lin2b.X;
            extra.ortho_win = 0;
            // An orientation outside 1..3 is derived from the two points: 2 when their X values
            // differ by less than 1e-5, otherwise 1. X values 5.0 and 5.0 give 2; 5.0 and 8.0 give
            // 1.
            extra.bemlage = std::fabs(x1 - x2) < 1e-5 ? 2 : 1;
        }
        extra.mminx = extra.mminy = extra.mmaxx = extra.mmaxy = 0;
    } else if (extra.typ == EXTRA_POLY) {
        extra.minx = extra.miny = extra.maxx = extra.maxy = 0;
    } else if (extra.typ == EXTRA_BLOCK) {
        extra.blockminx = extra.blockminy = extra.blockmaxx = extra.blockmaxy = 0;
    }
}

// Entry for a caller that already holds the extra record in the current layout; the source must
// stand at the first byte after it.
bool tCadLoader::FinishExtraEnt(tCadExtraEnt& extra) {
    CheckExtraEnt(extra);
    if (ReadDependents(extra, 0)) return true;
    ReleaseExtraHandles(extra);
    return false;
}

bool tCadLoader::GetEnt(tCadRealEnt& ent, tCadExtraEnt& extra) { return GetEntAt(ent, extra, 0); }

bool tCadLoader::GetEntAt(tCadRealEnt& ent, tCadExtraEnt& extra, int depth) {
    if (!GetNormEnt(ent)) return false;
    if (ent.typ != CAD_EXTRA) return true;
    // No release on this failure: the handle fields may still hold raw source values, and
    // releasing those could hit handles that belong to other records. After ReadDependents they
    // hold 0 or handles made here.
    if (!GetExtraEnt(extra)) return false;
    if (ReadDependents(extra, depth)) return true;
    ReleaseExtraHandles(extra);
    return false;
}

// The six handle fields of a block arrive as counts, and the data follows in a fixed order:
// entities, longs, doubles, bools, strings, XDATA records. Each list is attached to extra before
// it is filled, so a failure halfway leaves it where the caller's release finds it.
bool tCadLoader::ReadBlockData(tCadExtraEnt& extra, int depth) {
    const int32_t nEnts = CountField(extra, offsetof(tCadExtraEnt, xdataents));
    const int32_t nLongs = CountField(extra, offsetof(tCadExtraEnt, xdatalongs));
    const int32_t nDoubs = CountField(extra, offsetof(tCadExtraEnt, xdatadoubs));
    const int32_t nBools = CountField(extra, offsetof(tCadExtraEnt, xdatabools));
    const int32_t nStrings = CountField(extra, offsetof(tCadExtraEnt, xdatastrings));
    const int32_t nXData = CountField(extra, offsetof(tCadExtraEnt, xdata));
    // Must follow the reading of the counts and precede every return, or the caller would release
    // a count as if it were a handle.
    for (int offset : ExtraHandleOffsets(extra)) SetExtraHandle(extra, offset, 0);
    // Without entities and XDATA nothing is read and no list is made, even if another count is not
    // 0. This comes before the depth check, so an empty block is accepted at any depth.
    if (nEnts == 0 && nXData == 0) return true;
    if (nEnts < 0 || nLongs < 0 || nDoubs < 0 || nBools < 0 || nStrings < 0 || nXData < 0 ||
        depth >= kMaxDepth)
        return false;

    tCadArray* ents;
    SetExtraHandle(extra, offsetof(tCadExtraEnt, xdataents),
                   AddList(std::make_unique<tCadArray>(QStringLiteral("XDATAENTS")), ents));
    tCadRealEnt e;
    tCadExtraEnt x;
    for (int32_t i = 0; i < nEnts; ++i) {
        // GetEntAt leaves x untouched for a plain entity; uncleared, that entity would be added
        // with the handles of the one before it.
        std::memset(&x, 0, sizeof(x));
        if (!GetEntAt(e, x, depth + 1)) return false;
        ents->AddEnt(e, x);
    }
    // Fixed-size values: each list gets its records as they arrive.
    auto fill = [&]<class List>(std::unique_ptr<List> list, size_t field, int32_t n) {
        List* view;
        SetExtraHandle(extra, int(field), AddList(std::move(list), view));
        // Sized for the widest record read here, 66 bytes; a list with longer records must not be
        // passed to fill.
        uint8_t rec[kXDataRecSize];
        for (int32_t i = 0; i < n; ++i) {
            if (!Read(rec, view->GetRecSize())) return false;
            view->AddEnt(rec);
        }
        return true;
    };
    if (!fill(std::make_unique<tLongArray>(QStringLiteral("XDATALONGS")),
              offsetof(tCadExtraEnt, xdatalongs), nLongs) ||
        !fill(std::make_unique<tDoubArray>(QStringLiteral("XDATADOUBS")),
              offsetof(tCadExtraEnt, xdatadoubs), nDoubs) ||
        !fill(std::make_unique<tBoolArray>(QStringLiteral("XDATABOOLS")),
              offsetof(tCadExtraEnt, xdatabools), nBools))
        return false;
    tStringArray* strings;
    SetExtraHandle(
        extra, offsetof(tCadExtraEnt, xdatastrings),
        AddList(std::make_unique<tStringArray>(QStringLiteral("XDATASTRINGS")), strings));
    for (int32_t i = 0; i < nStrings; ++i) {
        // One length byte, then that many ANSI bytes without a terminator. The length is at most
        // 255, so it fits the buffer, and 0 gives an empty string.
        uint8_t len;
        char bytes[255];
        if (!Read(&len, 1) || !Read(bytes, len)) return false;
        strings->AddVal(AnsiBytesToText(QByteArrayView(bytes, len)));
    }
    return fill(std::make_unique<tOpenArray>(kXDataRecSize, QStringLiteral("XDATA")),
                offsetof(tCadExtraEnt, xdata), nXData);
}

bool tCadLoader::ReadStreamBytes(TMemoryStream& target, int64_t size) {
    // Grows with what arrives, so a corrupt size costs no more memory than the source holds.
    QByteArray chunk;
    while (size > 0) {
        const int len = int(std::min<int64_t>(size, kChunk));
        chunk.resize(len);
        if (!Read(chunk.data(), len)) return false;
        target.WriteBuffer(chunk.constData(), len);
        size -= len;
    }
    // Writing left the position at the end; the blob is handed over rewound to its start.
    target.SetPosition(0);
    return true;
}

bool tCadLoader::GetTextBuf(tCadExtraEnt& extra) {
    // Copied because biglines itself may change inside the loop, which would end it early.
    const int32_t pages = extra.biglines;
    auto text = std::make_unique<tcadtext>(uint8_t(extra.txtcharset), extra.bigmaxchars, false);
    tcadtext* view = text.get();
    extra.bigtext = CadHandles::Add(std::move(text));
    if (pages < 0) return false;
    uint8_t page[tcadtext::kPageBytes];
    for (int32_t i = 0; i < pages; ++i) {
        if (!Read(page, sizeof(page))) return false;
        view->AddPage(page);
        // A block reader reads the pages as the buffer's own; other sources count them down.
        if (fSourceKind != kSourceBlockReader) extra.biglines = extra.biglines - 1;
    }
    // A text whose txtstr contains "isname" in any letter case is marked as a name; the marker is
    // then removed from the string.
    const QByteArray txt = extra.txtstr.Bytes();
    const bool isName = txt.toLower().contains("isname");
    view->SetNameFlag(isName);
    if (isName) extra.txtstr.Clear();
    return true;
}

// Reads what follows an extra record, chosen by its type. On false the objects made so far hang on
// extra and the caller has to release them; both GetEntAt and FinishExtraEnt do.
bool tCadLoader::ReadDependents(tCadExtraEnt& extra, int depth) {
    // Stored pointer fields are presence flags or counts at most; none survives as a handle.
    const uint32_t polyPresent = extra.typ == EXTRA_POLY ? extra.TextureReference : 0;
    const uint32_t blobPresent = extra.typ == EXTRA_AREA ? extra.berblob : 0;
    // Blocks branch off before the loop below, which would wipe the counts they keep in their
    // handle fields.
    if (extra.typ == EXTRA_BLOCK) return ReadBlockData(extra, depth);
    for (int offset : ExtraHandleOffsets(extra)) SetExtraHandle(extra, offset, 0);
    switch (extra.typ) {
        case EXTRA_POLY:
        case EXTRA_OUTLINE: {
            const int32_t n = extra.anzp;
            if (n < 0) return false;
            tOpenArray* poly;
            // Points that lie in memory are counted there: the list is made with room for them.
            if (const char* points = TakeInPlace(int64_t(n) * kPointRecSize)) {
                extra.poly = AddList(
                    tOpenArray::WithRecords(kPointRecSize, QStringLiteral("POLY"), n, true), poly);
                // Packed, the records lie as the stream holds them: one copy fills them.
                if (n > 0) std::memcpy(poly->GetEntPtr(1), points, size_t(n) * kPointRecSize);
            } else {
                extra.poly = AddList(
                    std::make_unique<tOpenArray>(kPointRecSize, QStringLiteral("POLY")), poly);
                uint8_t rec[kPointRecSize];
                for (int32_t i = 0; i < n; ++i) {
                    if (!Read(rec, kPointRecSize)) return false;
                    poly->AddEnt(rec);
                }
            }
            // The texture reference follows the points, so it can be read only after all of them.
            // For an outline polyPresent is always 0.
            if (polyPresent != 0) {
                TCADTextureReferenceRec ref;
                if (!Read(&ref, sizeof(ref))) return false;
                extra.TextureReference = CadHandles::Add(TCADTextureReference::FromRecord(ref));
            }
            return true;
        }
        case EXTRA_FOIL: {
            const int16_t n = extra.anzf;
            tOpenArray* foil;
            extra.finfo =
                AddList(std::make_unique<tOpenArray>(kPointRecSize, QStringLiteral("FOLIE")), foil);
            if (n < 0) return false;
            uint8_t rec[kPointRecSize];
            for (int i = 0; i < n; ++i) {
                if (!Read(rec, kPointRecSize)) return false;
                foil->AddEnt(rec);
            }
            return true;
        }
        case EXTRA_BIGTEXT:
            return GetTextBuf(extra);
        case EXTRA_TEXT:
        case EXTRA_MULTITEXT:
            extra.bigtext = 0;
            return true;
        case EXTRA_AREA: {
            if (blobPresent == 0) return true;
            // Size 0 with the flag set still creates a blob, an empty one.
            const int32_t size = extra.berblobsize;
            if (size < 0) return false;
            auto blob = std::make_unique<TMemoryStream>();
            TMemoryStream* view = blob.get();
            extra.berblob = CadHandles::Add(std::move(blob));
            return ReadStreamBytes(*view, size);
        }
        default:
            return true;
    }
}
