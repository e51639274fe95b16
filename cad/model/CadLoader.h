#pragma once
// tCadLoader: reads entities one at a time, each with everything that hangs off it, from one of
// five sources in the record layout of a header version (0 .. 5), and hands them on in the
// current layouts (52-byte entity, 384-byte extra record). It owns nothing it reads: the objects
// it creates for an extra record (lists, text buffer, blob, texture reference) belong to that
// record, i.e. to whoever keeps it.
//
// Layouts of the old versions:
//   versions 0, 1: 26-byte packed entity (coordinates x 10000, angle x 1000000, flag word
//                  pat bits 0-2, typ 3-10, col 11-14, mark 15), optionally preceded by a presence
//                  mask (bit 26 - k set: byte k is 0 and not stored);
//   extra records: 300 bytes (version 0), 306 (1, 2), 334 (3), 384 (4, 5).
// Counts read from a source are checked: a negative count fails the entity, and lists grow only
// as their records arrive, so a corrupt count never allocates more than the source holds.

#include <cstdint>

#include "cad/model/CAD.Definitions.h"
#include "platform/rtl/Streams.h"
#include "storage/files/FileInterface.h"

class tCadArray;

// Source kind 1: a record file of the caller's file layer.
class tCadRecordFile {
public:
    virtual ~tCadRecordFile() = default;
    virtual bool Read(void* buffer, int16_t count) = 0;
};

// Source kind 2: an entry of a pack archive (tPakFileReader implements it).
class tCadByteSource {
public:
    virtual ~tCadByteSource() = default;
    // Up to count bytes; read receives how many came.
    virtual bool ReadBytes(void* buffer, int count, int& read) = 0;
};

using tCadReadCallback = bool (*)(void* context, void* buffer, int count);

#pragma pack(push, 1)
// The packed entity of versions 0 and 1 (26 bytes).
struct tCadOldEnt {
    int32_t x0;
    int32_t y0;
    int32_t x1;  // kind 99: vpnr
    int32_t y1;
    int32_t winkel;
    uint16_t flags;
    int32_t block;
};
#pragma pack(pop)
static_assert(sizeof(tCadOldEnt) == 26);

class tCadLoader {
public:
    enum : uint8_t {
        kSourceNone = 0,
        kSourceRecordFile = 1,
        kSourcePak = 2,
        kSourceCallback = 3,
        kSourceBlockReader = 4,
        kSourceStream = 5
    };
    // Nesting of block references inside block references; deeper data is a corrupt drawing.
    static constexpr int kMaxDepth = 32;
    static constexpr int kChunk = 65000;

    // Init.
    tCadLoader(int32_t version, bool compressed);

    void SetBlockReader(tFileInterface& r);
    void SetStream(TStream& s);
    void SetPakFile(tCadByteSource& p);
    void SetFile(tCadRecordFile& f);
    void SetCallback(tCadReadCallback callback, void* context);

    // n bytes in chunks of at most 65000 (a record file's count is 16-bit signed: 32767 there);
    // false at the first short or failing chunk. Without a source nothing is read: false.
    bool Read(void* buffer, int64_t n);
    bool GetNormEnt(tCadRealEnt& ent);
    static void UnpackOldEnt(tCadRealEnt& ent, const tCadOldEnt& packed);
    bool GetExtraEnt(tCadExtraEnt& extra);
    // What GetEnt does after an extra record of the current layout is read: its checks and the
    // data that depends on it. A failure releases what was made for it.
    bool FinishExtraEnt(tCadExtraEnt& extra);
    // A failure releases what was already made for the record; extra is then not usable.
    bool GetEnt(tCadRealEnt& ent, tCadExtraEnt& extra);
    // The pages of a buffered text (kind 5) into a new buffer.
    bool GetTextBuf(tCadExtraEnt& extra);

    // While attached, a block reader that holds its bytes in memory is read in place from a
    // cursor of the loader's own; Detach moves the reader's position to the cursor. Nobody else
    // may read the reader in between. Attach answers whether the bytes are in memory.
    bool Attach();
    void Detach();
    // The reader's end, through the cursor while attached.
    bool AtEnd() const { return fAt ? fAt == fEnd : fBlockReader && fBlockReader->Eof(); }
    int64_t InPlaceLeft() const { return fEnd - fAt; }
    // The next n bytes in place, the cursor moved past them; null when not attached or fewer
    // are left (nothing is read then).
    const char* TakeInPlace(int64_t n) {
        if (!fAt || fEnd - fAt < n) return nullptr;
        const char* p = fAt;
        fAt += n;
        return p;
    }

    int32_t Version() const { return fVersion; }
    bool Compressed() const { return fCompressed; }
    uint8_t SourceKind() const { return fSourceKind; }

private:
    static void CheckExtraEnt(tCadExtraEnt& extra);
    bool GetEntAt(tCadRealEnt& ent, tCadExtraEnt& extra, int depth);
    bool ReadDependents(tCadExtraEnt& extra, int depth);
    bool ReadBlockData(tCadExtraEnt& extra, int depth);
    bool ReadStreamBytes(TMemoryStream& target, int64_t size);

    uint8_t fSourceKind = kSourceNone;
    tFileInterface* fBlockReader = nullptr;
    tCadRecordFile* fRecordFile = nullptr;
    tCadByteSource* fPakReader = nullptr;
    TStream* fStream = nullptr;
    int32_t fVersion;
    bool fCompressed;
    tCadReadCallback fReadCallback = nullptr;
    void* fCallbackContext = nullptr;
    const char* fAttached = nullptr;
    const char* fAt = nullptr;
    const char* fEnd = nullptr;
};
