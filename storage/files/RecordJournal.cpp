#include "storage/files/RecordJournal.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAtomicInteger>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <functional>
#include <mutex>
#include <vector>

#include "foundation/Basics.h"
#include "platform/rtl/SysUtils.h"
#include "platform/win/FileRoutines.h"
#include "platform/win/WinError.h"
#include "platform/win/WinPath.h"
#include "platform/win/WinSeams.h"
#include "storage/files/BufferedFileStream.h"

namespace detail {

namespace {

constexpr char kMagic[4] = {'K', 'V', 'R', 'J'};
constexpr uint32_t kVersion = 1;       // names no file
constexpr uint32_t kVersionNamed = 3;  // names its file
constexpr uint32_t kInsert = 1;
constexpr uint32_t kDelete = 2;
constexpr int64_t kChunk = 1 << 20;

#pragma pack(push, 1)
struct Header {
    char magic[4];
    uint32_t version;
    uint32_t op;
    uint32_t rsize;
    int64_t n;
    int64_t count;
    int64_t tailBytes;
};
#pragma pack(pop)
static_assert(sizeof(Header) == 40);

constexpr uint32_t kVersionInPlace = 2;
constexpr uint32_t kVersionInPlaceNamed = 4;
std::atomic<int64_t> gChunkBytes{kRecordMoveChunkBytes};

// The file a journal belongs to: its inode and some of its records before the move.
constexpr int kSamples = 8;
#pragma pack(push, 1)
struct TSample {
    int64_t index;
    uint64_t hash;
};
struct TFileState {
    uint64_t inode;
    int64_t samples;
    TSample at[kSamples];
};
#pragma pack(pop)
static_assert(sizeof(TFileState) == 144);

#pragma pack(push, 1)
struct InPlaceHeader {
    char magic[4];
    uint32_t version;
    uint32_t op;
    uint32_t rsize;
    int64_t n;
    int64_t count;
    int64_t chunk;
    int64_t current;  // 8-byte aligned in the mapping: stored in one piece
};
#pragma pack(pop)
static_assert(sizeof(InPlaceHeader) == 48);
constexpr int64_t kCurrentAt = 40;

constexpr int64_t Align8(int64_t v) { return (v + 7) & ~int64_t(7); }

uint32_t Fail() {
    const uint32_t e = GetLastError();
    return e ? e : ERROR_INVALID_FUNCTION;
}

// Copies count bytes from one handle to another, through a bounded buffer.
uint32_t CopyBytes(THandle from, int64_t fromOffset, THandle to, int64_t toOffset, int64_t count) {
    std::vector<char> buf(static_cast<size_t>(std::min(count, kChunk)));
    for (int64_t done = 0; done < count;) {
        const int64_t n = std::min<int64_t>(kChunk, count - done);
        if (uint32_t e = ReadAt(from, fromOffset + done, buf.data(), n)) return e;
        if (uint32_t e = WriteAt(to, toOffset + done, buf.data(), n)) return e;
        done += n;
    }
    return 0;
}

// The bytes before a copy journal's records.
int64_t HeadBytes(const Header& hd) {
    return int64_t(sizeof hd) + (hd.version == kVersionNamed ? int64_t(sizeof(TFileState)) : 0);
}

bool ReadHeader(THandle h, Header& hd, int64_t& size) {
    if (!WinGetFileSizeEx(h, &size) || size < int64_t(sizeof hd)) return false;
    if (ReadAt(h, 0, &hd, sizeof hd) != 0) return false;
    if (std::memcmp(hd.magic, kMagic, 4) != 0 ||
        (hd.version != kVersion && hd.version != kVersionNamed))
        return false;
    if (hd.op != kInsert && hd.op != kDelete) return false;
    if (hd.rsize == 0 || hd.n < 0 || hd.count < 0 || hd.count > (int64_t(1) << 40)) return false;
    if (hd.op == kInsert ? hd.n > hd.count : hd.n >= hd.count) return false;
    const int64_t rs = hd.rsize;
    // A damaged header may hold any numbers: products that overflow are not a journal.
    int64_t tail = 0, records = 0;
    if (__builtin_mul_overflow(hd.count - hd.n, rs, &tail) || hd.tailBytes != tail) return false;
    if (__builtin_mul_overflow(hd.count + 1, rs, &records)) return false;
    return size == HeadBytes(hd) + (hd.op == kInsert ? rs : 0) + hd.tailBytes;
}

// Redo: the file as it is after the move.
uint32_t Redo(THandle journal, const Header& hd, THandle data) {
    const int64_t rs = hd.rsize;
    int64_t tailAt = HeadBytes(hd);
    if (hd.op == kInsert) {
        if (uint32_t e = CopyBytes(journal, tailAt, data, hd.n * rs, rs)) return e;
        tailAt += rs;
        if (uint32_t e = CopyBytes(journal, tailAt, data, (hd.n + 1) * rs, hd.tailBytes)) return e;
        if (!WinSetFileSize(data, (hd.count + 1) * rs)) return Fail();
    } else {
        if (uint32_t e = CopyBytes(journal, tailAt + rs, data, hd.n * rs, hd.tailBytes - rs))
            return e;
        if (!WinSetFileSize(data, (hd.count - 1) * rs)) return Fail();
    }
    return 0;
}

bool SameFile(THandle h, const QString& path) {
    struct stat a {
    }, b{};
    if (fstat(WinHandleFd(h), &a) != 0) return false;
    if (stat(QFile::encodeName(WinNativePath(path)).constData(), &b) != 0) return false;
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

uint64_t Hash(const unsigned char* p, int64_t n) {
    uint64_t h = 0xcbf29ce484222325ull;
    for (int64_t i = 0; i < n; ++i) h = (h ^ p[i]) * 0x100000001b3ull;
    return h;
}

uint64_t InodeOf(THandle h) {
    struct stat st {};
    return fstat(WinHandleFd(h), &st) == 0 ? uint64_t(st.st_ino) : 0;
}

// The records a journal samples: those below n, and with tail those from n up as well (a copy
// journal holds its tail, an insert moving in place only the chunk it moves). record(i) gives
// record i as it is before the move.
template <typename Record>
TFileState Sample(THandle data, int64_t n, int64_t count, bool tail, uint32_t rsize,
                  Record record) {
    TFileState st{};
    st.inode = InodeOf(data);
    // Without the tail, only records the move leaves in place.
    const int64_t end = tail ? count : n;
    auto add = [&](int64_t i) {
        if (i < 0 || i >= end || st.samples == kSamples) return;
        for (int64_t k = 0; k < st.samples; ++k)
            if (st.at[k].index == i) return;
        st.at[st.samples++].index = i;
    };
    add(n - 1);
    add(0);
    if (tail) {
        add(count - 1);
        add(n);
        for (int k = 1; k <= 3; ++k) add(n + (count - n) * k / 4);
        add(n / 2);
    } else {
        for (int k = 1; k < 7 && n > 0; ++k) add(n * k / 7);
    }
    for (int64_t k = 0; k < st.samples; ++k) st.at[k].hash = Hash(record(st.at[k].index), rsize);
    return st;
}

// Whether the record at pos of the file behind data has the hash.
bool RecordIs(THandle data, int64_t pos, uint32_t rsize, uint64_t hash,
              std::vector<unsigned char>& buffer) {
    buffer.resize(rsize);
    return ReadAt(data, pos * int64_t(rsize), buffer.data(), rsize) == 0 &&
           Hash(buffer.data(), rsize) == hash;
}

QAtomicInteger<int> gJournalCounter;

constexpr uint32_t kJournalAccess = GENERIC_READ | GENERIC_WRITE | DELETE_ACCESS;
// How long a share's client may take to see a name it renamed to (smbnetfs: 3 s).
constexpr double kRenamedNameSeen = 5.0;

// A journal being written, under a name of its own beside the journal's until it is whole.
THandle CreatePiece(const QString& path, QString& temp) {
    temp = path + QStringLiteral("-%1-%2").arg(getpid()).arg(gJournalCounter.fetchAndAddOrdered(1));
    return WinCreateFile(temp, kJournalAccess, kShareAll, CREATE_NEW);
}

// Puts the whole piece h under the journal's name and answers the journal opened again, locked
// (0), or the error with nothing left. A share refuses to rename or remove a file held open: the
// piece is closed first. No other writer comes between: the data file is ours meanwhile.
uint32_t NamePiece(THandle h, const QString& temp, const QString& path, THandle& journal) {
    journal = INVALID_HANDLE_VALUE;
    uint32_t e = WinFlushFileBuffers(h) ? 0 : Fail();
    WinCloseHandle(h);
    if (!e && !WinMoveFileEx(temp, path, true, true)) e = Fail();
    if (e) {
        RemoveFileReported(temp, QStringLiteral("unfinished record journal"));
        return e;
    }
    // A share's client may answer for seconds that the name it just renamed to is not there
    // (smbnetfs keeps a "not found" it answered before): the open waits that out.
    const std::shared_ptr<IWinClock> clock = WinClock();
    for (const double start = clock->Seconds();;) {
        journal = WinCreateFile(path, kJournalAccess, kShareAll, OPEN_EXISTING);
        if (journal != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_NOT_FOUND ||
            clock->Seconds() - start > kRenamedNameSeen)
            break;
        clock->Sleep(0.05);
    }
    if (journal == INVALID_HANDLE_VALUE) e = Fail();
    if (!e && !WinLockFileEx(journal, 0, 1, true, true)) e = Fail();
    if (!e) return 0;
    if (journal != INVALID_HANDLE_VALUE) WinCloseHandle(journal);
    journal = INVALID_HANDLE_VALUE;
    if (RemoveFileReported(path, QStringLiteral("record journal"))) WinFlushFolderOf(path);
    return e;
}

// Removes a journal whose handle is closed, the removal on the disk before the file changes
// again: found after a power cut, it would move records that have moved already.
void RemoveJournal(const QString& path) {
    if (RemoveFileReported(path, QStringLiteral("record journal"))) WinFlushFolderOf(path);
}

}  // namespace

uint32_t ReadAt(THandle h, int64_t offset, void* buffer, int64_t count) {
    if (!WinSetFilePointerEx(h, offset, nullptr, FILE_BEGIN)) return Fail();
    auto* p = static_cast<char*>(buffer);
    while (count > 0) {
        uint32_t done = 0;
        const auto step = static_cast<uint32_t>(std::min<int64_t>(count, 1 << 30));
        if (!WinReadFile(h, p, step, &done)) return Fail();
        if (done == 0) return ERROR_HANDLE_EOF;
        p += done;
        count -= done;
    }
    return 0;
}

uint32_t WriteAt(THandle h, int64_t offset, const void* buffer, int64_t count) {
    if (!WinSetFilePointerEx(h, offset, nullptr, FILE_BEGIN)) return Fail();
    const auto* p = static_cast<const char*>(buffer);
    while (count > 0) {
        uint32_t done = 0;
        const auto step = static_cast<uint32_t>(std::min<int64_t>(count, 1 << 30));
        if (!WinWriteFile(h, p, step, &done)) return Fail();
        if (done == 0) return ERROR_DISK_FULL;
        p += done;
        count -= done;
    }
    return 0;
}

QString RecordJournalName(const QString& dataFile) { return dataFile + QStringLiteral(".jnl"); }

TRecordJournal::~TRecordJournal() {
    // An unfinished journal stays on disk for the next writer; only our handle goes.
    if (fHandle != INVALID_HANDLE_VALUE) WinCloseHandle(fHandle);
}

uint32_t TRecordJournal::Begin(const QString& dataFile, THandle data, int64_t n, int64_t count,
                               uint32_t rsize, const void* newRecord) {
    fPath = RecordJournalName(dataFile);
    QString temp;
    THandle h = CreatePiece(fPath, temp);
    if (h == INVALID_HANDLE_VALUE) return Fail();
    const int64_t rs = rsize;
    Header hd{};
    std::memcpy(hd.magic, kMagic, 4);
    hd.version = kVersionNamed;
    hd.op = newRecord ? kInsert : kDelete;
    hd.rsize = rsize;
    hd.n = n;
    hd.count = count;
    hd.tailBytes = (count - n) * rs;
    uint32_t e = 0;
    if (!WinLockFileEx(h, 0, 1, true, true)) e = Fail();
    std::vector<unsigned char> record(rsize);
    const TFileState st = Sample(data, n, count, false, rsize, [&](int64_t i) {
        if (!e) e = ReadAt(data, i * rs, record.data(), rs);
        return record.data();
    });
    if (!e) e = WriteAt(h, sizeof hd, &st, sizeof st);
    int64_t at = HeadBytes(hd);
    if (!e && newRecord) {
        e = WriteAt(h, at, newRecord, rs);
        at += rs;
    }
    if (!e) e = CopyBytes(data, n * rs, h, at, hd.tailBytes);
    // The header goes last and the name after it, so a journal under its name is whole; both
    // are on the disk before the first byte the journal guards changes.
    if (!e) e = WriteAt(h, 0, &hd, sizeof hd);
    if (e) {
        WinCloseHandle(h);
        RemoveFileReported(temp, QStringLiteral("unfinished record journal"));
        return e;
    }
    return NamePiece(h, temp, fPath, fHandle);
}

void TRecordJournal::Commit() {
    if (fHandle == INVALID_HANDLE_VALUE) return;
    WinCloseHandle(fHandle);
    fHandle = INVALID_HANDLE_VALUE;
    RemoveJournal(fPath);
}

uint32_t TRecordJournal::Rollback(THandle data) {
    if (fHandle == INVALID_HANDLE_VALUE) return 0;
    Header hd{};
    int64_t size = 0;
    uint32_t e = ReadHeader(fHandle, hd, size) ? 0 : ERROR_INVALID_FUNCTION;
    const int64_t rs = hd.rsize;
    if (!e)
        e = CopyBytes(fHandle, HeadBytes(hd) + (hd.op == kInsert ? rs : 0), data, hd.n * rs,
                      hd.tailBytes);
    if (!e && !WinSetFileSize(data, hd.count * rs)) e = Fail();
    if (!e && !WinFlushFileBuffers(data)) e = Fail();
    if (e) return e;
    Commit();
    return 0;
}

// ---- inserts moving the tail in place ----------------------------------------------------

struct TInsertJournal::TLayout {
    int64_t stateAt, recordAt, slotsAt, stride, size;
    explicit TLayout(const InPlaceHeader& hd)
        : stateAt(int64_t(sizeof hd)),
          recordAt(stateAt +
                   (hd.version == kVersionInPlaceNamed ? int64_t(sizeof(TFileState)) : 0)),
          slotsAt(Align8(recordAt + hd.rsize)),
          stride(Align8(16 + hd.chunk * int64_t(hd.rsize))),
          size(slotsAt + 2 * stride) {}
};

void SetRecordMoveChunkBytes(int64_t bytes) { gChunkBytes.store(std::max<int64_t>(1, bytes)); }

namespace {
std::atomic<TRecordMoveProbe> gMoveProbe{nullptr};
}

void SetRecordMoveProbe(TRecordMoveProbe probe) { gMoveProbe.store(probe); }

namespace {

// The numbers of a journal written by a writer of this kind, and only those: anything else
// is no journal.
bool ValidInPlace(const InPlaceHeader& hd, int64_t size) {
    if (std::memcmp(hd.magic, kMagic, 4) != 0 ||
        (hd.version != kVersionInPlace && hd.version != kVersionInPlaceNamed))
        return false;
    if (hd.op != kInsert || hd.rsize == 0 || hd.rsize > (uint32_t(1) << 30)) return false;
    if (hd.chunk < 1 || hd.chunk > (int64_t(1) << 30) / hd.rsize) return false;
    if (hd.current < -1 || hd.current > 2) return false;
    if (hd.current >= 0 &&
        (hd.count <= 0 || hd.count > (int64_t(1) << 40) || hd.n < 0 || hd.n >= hd.count))
        return false;
    return TInsertJournal::TLayout(hd).size == size;
}

}  // namespace

TInsertJournal::~TInsertJournal() {
    if (fMap) munmap(fMap, size_t(fMapSize));
    if (fHandle != INVALID_HANDLE_VALUE) WinCloseHandle(fHandle);
}

int64_t& TInsertJournal::Current() const { return *reinterpret_cast<int64_t*>(fMap + kCurrentAt); }

uint32_t TInsertJournal::Open(const QString& dataFile, THandle data, uint32_t rsize) {
    fPath = RecordJournalName(dataFile);
    QString temp;
    THandle h = CreatePiece(fPath, temp);
    if (h == INVALID_HANDLE_VALUE) return Fail();
    InPlaceHeader hd{};
    std::memcpy(hd.magic, kMagic, 4);
    hd.version = kVersionInPlaceNamed;
    hd.op = kInsert;
    hd.rsize = rsize;
    // A chunk holds no more than the file: a small file keeps a small journal.
    int64_t size = 0;
    if (!WinGetFileSizeEx(data, &size)) size = 0;
    hd.chunk = std::max<int64_t>(1, std::min(gChunkBytes.load(), size) / rsize);
    hd.current = -1;
    const TLayout layout(hd);
    uint32_t e = 0;
    if (!WinLockFileEx(h, 0, 1, true, true)) e = Fail();
    // The slots get their blocks now: a store into the mapping cannot fail later.
    if (!e && !WinAllocateFileSize(h, layout.size)) e = Fail();
    const uint64_t inode = InodeOf(data);
    if (!e) e = WriteAt(h, 0, &hd, sizeof hd);
    if (!e) e = WriteAt(h, layout.stateAt, &inode, sizeof inode);
    if (e) {
        WinCloseHandle(h);
        RemoveFileReported(temp, QStringLiteral("unfinished record journal"));
        return e;
    }
    // The name goes last, so a journal under its name is whole; it is on the disk before an
    // insert relies on it. It is mapped under that name only: a mapping holds the file open.
    THandle named = INVALID_HANDLE_VALUE;
    if ((e = NamePiece(h, temp, fPath, named))) return e;
    void* map = mmap(nullptr, size_t(layout.size), PROT_READ | PROT_WRITE, MAP_SHARED,
                     WinHandleFd(named), 0);
    if (map == MAP_FAILED) {
        e = WinErrorFromErrno(errno);
        WinCloseHandle(named);
        RemoveJournal(fPath);
        return e;
    }
    fHandle = named;
    fData = data;
    fMap = static_cast<unsigned char*>(map);
    fMapSize = layout.size;
    return 0;
}

void TInsertJournal::ThrowJournal(uint32_t e) const {
    throw EInOutError(QStringLiteral("Cannot write the journal ") + fPath + QStringLiteral(": ") +
                      SysErrorMessage(e));
}

void TInsertJournal::ThrowData(uint32_t e) const {
    throw EInOutError(QStringLiteral("Cannot write the records beside the journal ") + fPath +
                      QStringLiteral(": ") + SysErrorMessage(e));
}

void TInsertJournal::FlushJournal(int64_t offset, int64_t length) const {
    if (!WinFlushViewOfFile(fHandle, fMap + offset, offset, length)) ThrowJournal(GetLastError());
}

void TInsertJournal::FlushData(const unsigned char* base, int64_t offset, int64_t length) const {
    if (!WinFlushViewOfFile(fData, base + offset, offset, length)) ThrowData(GetLastError());
}

bool TInsertJournal::Adopt(const QString& path, THandle h, THandle data) {
    int64_t size = 0;
    InPlaceHeader hd{};
    if (!WinGetFileSizeEx(h, &size) || size < int64_t(sizeof hd)) return false;
    if (ReadAt(h, 0, &hd, sizeof hd) != 0 || !ValidInPlace(hd, size)) return false;
    void* map = mmap(nullptr, size_t(size), PROT_READ | PROT_WRITE, MAP_SHARED, WinHandleFd(h), 0);
    if (map == MAP_FAILED) return false;
    fMap = static_cast<unsigned char*>(map);
    fMapSize = size;
    fPath = path;
    fHandle = h;
    fData = data;
    fNamed = std::max<int64_t>(0, hd.current);
    // The slot named must describe a chunk of the move.
    if (hd.current > 0) {
        const TLayout layout(hd);
        int64_t first, records;
        const unsigned char* slot = fMap + layout.slotsAt + (hd.current - 1) * layout.stride;
        std::memcpy(&first, slot, 8);
        std::memcpy(&records, slot + 8, 8);
        if (first < hd.n || records < 1 || records > hd.chunk || first > hd.count - records)
            return false;
    }
    return true;
}

void TInsertJournal::Begin(int64_t n, int64_t count, const void* newRecord,
                           const unsigned char* base) {
    auto* hd = reinterpret_cast<InPlaceHeader*>(fMap);
    hd->n = n;
    hd->count = count;
    const TLayout layout(*hd);
    const int64_t rs = hd->rsize;
    // The inode was noted when the journal was made; the samples are this insert's.
    uint64_t inode;
    std::memcpy(&inode, fMap + layout.stateAt, sizeof inode);
    TFileState st = Sample(INVALID_HANDLE_VALUE, n, count, true, hd->rsize,
                           [&](int64_t i) { return base + i * rs; });
    st.inode = inode;
    std::memcpy(fMap + layout.stateAt, &st, sizeof st);
    std::memcpy(fMap + layout.recordAt, newRecord, hd->rsize);
    std::atomic_ref<int64_t>(Current()).store(0, std::memory_order_release);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    // On the disk with the first chunk kept, before the file changes.
    fBegun = true;
    fDone = false;
}

bool TInsertJournal::Moved() const {
    return fMap && std::atomic_ref<int64_t>(Current()).load(std::memory_order_acquire) > 0;
}

void TInsertJournal::MoveUp(unsigned char* base, int64_t p, const void* newRecord) {
    InPlaceHeader hd;
    std::memcpy(&hd, fMap, sizeof hd);
    const TLayout layout(hd);
    const int64_t rs = hd.rsize;
    std::atomic_ref<int64_t> current(Current());
    // The chunk's records go through a buffer of their own: written from the mapping into the
    // place they move to, they would overwrite themselves. The new record lies before them.
    const size_t buffer = size_t((std::min(hd.chunk, p - hd.n) + 1) * rs);
    if (fBuffer.size() < buffer) fBuffer.resize(buffer);
    unsigned char* records = fBuffer.data() + rs;
    while (p > hd.n) {
        const int64_t q = std::max(hd.n, p - hd.chunk);
        const int64_t count = p - q;
        // The chunk is kept in the slot not named, then named, then moved: whenever the
        // program dies, the chunk named can be put back and the move resumed above it.
        // Not the slot named on the disk: that may still be the last insert's.
        const int64_t slot = fNamed == 1 ? 1 : 0;
        const int64_t at = layout.slotsAt + slot * layout.stride;
        // Written through the handles, not stored into mappings: a store into a page a flush
        // has just cleaned faults, and the moves would take a fault for every page.
        std::memcpy(records, base + q * rs, size_t(count * rs));
        const int64_t place[2] = {q, count};
        uint32_t e = WriteAt(fHandle, at, place, sizeof place);
        if (!e) e = WriteAt(fHandle, at + 16, records, count * rs);
        if (e) ThrowJournal(e);
        // On the disk too, each step before the next: the slot (with the insert begun) before
        // it is named, the name before the chunk moves, the chunk moved before the next is named.
        const int64_t flushFrom = fBegun ? 0 : at;
        FlushJournal(flushFrom, at + 16 + count * rs - flushFrom);
        fBegun = false;
        current.store(slot + 1, std::memory_order_release);
        std::atomic_thread_fence(std::memory_order_seq_cst);
        FlushJournal(kCurrentAt, 8);
        fNamed = slot + 1;
        const TRecordMoveProbe probe = gMoveProbe.load(std::memory_order_relaxed);
        if (probe) probe(base, q, count, false);
        // The last chunk takes the new record along: one write and one flush.
        const bool last = q == hd.n && newRecord;
        if (last) std::memcpy(fBuffer.data(), newRecord, size_t(rs));
        const int64_t from = last ? q : q + 1;
        e = WriteAt(fData, from * rs, last ? fBuffer.data() : records,
                    (count + (last ? 1 : 0)) * rs);
        if (e) ThrowData(e);
        // The chunk at the end grows the file: its size must reach the disk with it.
        if (p == hd.count) {
            if (!WinFlushFileBuffers(fData)) ThrowData(GetLastError());
        } else {
            FlushData(base, from * rs, (count + (last ? 1 : 0)) * rs);
        }
        if (probe) probe(base, q, count, true);
        p = q;
    }
}

void TInsertJournal::Finish() { fDone = fMap != nullptr; }

void TInsertJournal::Settle() {
    if (!fMap) return;
    std::atomic_thread_fence(std::memory_order_seq_cst);
    std::atomic_ref<int64_t>(Current()).store(-1, std::memory_order_release);
    FlushJournal(kCurrentAt, 8);
    fDone = false;
    fNamed = 0;
}

void TInsertJournal::Close() {
    // Idle on the disk before it goes: a removal not yet on the disk may come back after a cut,
    // and must not move records again that changed since. One that cannot settle stays and
    // completes its done insert once more when the file opens next.
    if (fDone) try {
            Settle();
        } catch (const EInOutError&) {
        }
    const bool idle = !fMap || std::atomic_ref<int64_t>(Current()).load() == -1;
    if (fMap) munmap(fMap, size_t(fMapSize));
    fMap = nullptr;
    if (fHandle == INVALID_HANDLE_VALUE) return;
    WinCloseHandle(fHandle);
    fHandle = INVALID_HANDLE_VALUE;
    // A journal of an insert that failed half-way stays for the next writer.
    if (idle) RemoveJournal(fPath);
}

namespace {

// Completes an insert from its journal: the file grown by one record, the chunk named put
// back, the rest of the move, the new record. The file is the journal's (TLeftJournal).
uint32_t RedoInPlace(TInsertJournal& j, const unsigned char* map, THandle data) {
    InPlaceHeader hd;
    std::memcpy(&hd, map, sizeof hd);
    if (hd.current < 0) return 0;  // no insert was running
    const TInsertJournal::TLayout layout(hd);
    const int64_t rs = hd.rsize;
    const int64_t full = (hd.count + 1) * rs;
    int64_t size = 0;
    if (!WinGetFileSizeEx(data, &size)) return Fail();
    // Mapped whole; the move writes the record past the old end with its first chunk.
    if (size < full && !WinSetFileSize(data, full)) return Fail();
    void* m = mmap(nullptr, size_t(full), PROT_READ | PROT_WRITE, MAP_SHARED, WinHandleFd(data), 0);
    if (m == MAP_FAILED) return WinErrorFromErrno(errno);
    auto* base = static_cast<unsigned char*>(m);
    int64_t p = hd.count;
    if (hd.current > 0) {
        const unsigned char* slot = map + layout.slotsAt + (hd.current - 1) * layout.stride;
        int64_t first, records;
        std::memcpy(&first, slot, 8);
        std::memcpy(&records, slot + 8, 8);
        std::memcpy(base + first * rs, slot + 16, size_t(records * rs));
        p = first + records;
    }
    uint32_t e = 0;
    try {
        j.MoveUp(base, p, map + layout.recordAt);
        // The chunk put back, where it stays, was stored through the mapping.
        if (!WinFlushFileBuffers(data)) e = Fail();
    } catch (const EInOutError&) {
        e = Fail();
    }
    munmap(m, size_t(full));
    return e;
}

}  // namespace

// A journal left beside a file, read whole enough to judge whether it belongs to the file
// and to complete it or read around it.
class TLeftJournal {
public:
    // False when the bytes are no journal of ours.
    bool Read(THandle h) {
        fHandle = h;
        int64_t size = 0;
        if (ReadHeader(h, fCopy, size)) {
            fInPlace = false;
            if (fCopy.version == kVersionNamed &&
                ReadAt(h, sizeof fCopy, &fState, sizeof fState) != 0)
                return false;
            return fCopy.version != kVersionNamed ||
                   (fState.samples >= 0 && fState.samples <= kSamples);
        }
        fInPlace = true;
        InPlaceHeader hd{};
        // A writer keeps chunks of 8 MiB; more than this is no journal of ours.
        if (!WinGetFileSizeEx(h, &size) || size < int64_t(sizeof hd) || size > (int64_t(1) << 28))
            return false;
        if (ReadAt(h, 0, &hd, sizeof hd) != 0 || !ValidInPlace(hd, size)) return false;
        fBytes.resize(qsizetype(size));
        if (ReadAt(h, 0, fBytes.data(), size) != 0) return false;
        std::memcpy(&fPlace, fBytes.constData(), sizeof fPlace);
        const TInsertJournal::TLayout layout(fPlace);
        if (fPlace.version == kVersionInPlaceNamed) {
            std::memcpy(&fState, fBytes.constData() + layout.stateAt, sizeof fState);
            if (fState.samples < 0 || fState.samples > kSamples) return false;
        }
        // The slot named must describe a chunk of the move.
        if (fPlace.current > 0) {
            const char* slot =
                fBytes.constData() + layout.slotsAt + (fPlace.current - 1) * layout.stride;
            std::memcpy(&fFirst, slot, 8);
            std::memcpy(&fRecords, slot + 8, 8);
            if (fFirst < fPlace.n || fRecords < 1 || fRecords > fPlace.chunk ||
                fFirst > fPlace.count - fRecords)
                return false;
            fSlot = reinterpret_cast<const unsigned char*>(slot + 16);
        }
        return true;
    }
    // No move was running: the file is whole.
    bool Idle() const { return fInPlace && fPlace.current < 0; }
    // The chunk named is the first of the move, the one at the end of the file.
    bool TopChunk() const { return fPlace.current > 0 && fFirst + fRecords == fPlace.count; }

    // Whether the file behind data is the one the journal was written for, as the move left it:
    // a size the move can leave, and, where the journal names its file, the inode and every
    // sampled record where the move leaves it.
    bool Belongs(THandle data) const {
        const int64_t rs = fInPlace ? fPlace.rsize : fCopy.rsize;
        const int64_t count = fInPlace ? fPlace.count : fCopy.count;
        int64_t size = 0;
        if (!WinGetFileSizeEx(data, &size)) return false;
        const bool named =
            fInPlace ? fPlace.version == kVersionInPlaceNamed : fCopy.version == kVersionNamed;
        // An insert grows the file by a record, a delete cuts one off last.
        const bool deletes = !fInPlace && fCopy.op == kDelete;
        const int64_t most = (deletes ? count : count + 1) * rs;
        int64_t least = most - rs;
        // The file grows with the first chunk it moves (the one at its end): once another
        // chunk is named, it has grown.
        if (fInPlace && fPlace.current > 0 && !TopChunk()) least = most;
        if (size < least || size > most) return false;
        if (!named) return true;
        if (InodeOf(data) != fState.inode) return false;
        std::vector<unsigned char> buffer;
        for (int64_t k = 0; k < fState.samples; ++k) {
            const TSample& s = fState.at[k];
            if (s.index < 0 || s.index >= count) return false;
            int64_t pos = s.index;
            if (fInPlace && fPlace.current > 0) {
                if (s.index >= fFirst + fRecords) {
                    pos = s.index + 1;  // moved
                } else if (s.index >= fFirst) {
                    // The chunk in flux: as it was, in the slot.
                    if (Hash(fSlot + (s.index - fFirst) * rs, rs) != s.hash) return false;
                    continue;
                }
            }
            if (!RecordIs(data, pos, uint32_t(rs), s.hash, buffer)) return false;
        }
        return true;
    }

    // The writer's redo, on a file the journal belongs to.
    uint32_t Redo(const QString& path, THandle data) {
        if (!fInPlace) return detail::Redo(fHandle, fCopy, data);
        TInsertJournal j;
        const uint32_t e = j.Adopt(path, fHandle, data) ? RedoInPlace(j, j.fMap, data)
                                                        : uint32_t(ERROR_INVALID_FUNCTION);
        j.fHandle = INVALID_HANDLE_VALUE;  // the caller's
        return e;
    }

    // The records a reader reads instead: an insert in place that moved something as it will
    // be completed, one that moved nothing as before; of a copy journal, an insert as before and
    // a delete as after (what the file still holds of either).
    uint32_t Overlay(THandle data, std::unique_ptr<TRecordOverlay>& overlay) const {
        auto o = std::make_unique<TRecordOverlay>();
        int64_t size = 0;
        if (!WinGetFileSizeEx(data, &size)) return Fail();
        if (fInPlace) {
            const int64_t rs = fPlace.rsize;
            o->fSize = fPlace.count * rs;
            if (TopChunk() && size < o->fSize + rs) {
                // The file has not grown: the first chunk, as it was, gives the file before.
                o->fSteps.push_back(
                    {fFirst * rs, -1, fRecords * rs,
                     QByteArray(reinterpret_cast<const char*>(fSlot), qsizetype(fRecords * rs))});
            } else if (fPlace.current > 0) {
                o->fSize += rs;
                o->fSteps.push_back(
                    {fFirst * rs, -1, fRecords * rs,
                     QByteArray(reinterpret_cast<const char*>(fSlot), qsizetype(fRecords * rs))});
                o->fSteps.push_back(
                    {(fPlace.n + 1) * rs, fPlace.n * rs, (fFirst + fRecords - fPlace.n) * rs, {}});
                const TInsertJournal::TLayout layout(fPlace);
                o->fSteps.push_back({fPlace.n * rs, -1, rs, fBytes.mid(layout.recordAt, rs)});
            }
        } else {
            const int64_t rs = fCopy.rsize;
            const bool insert = fCopy.op == kInsert;
            o->fSize = (insert ? fCopy.count : fCopy.count - 1) * rs;
            // The tail as it was; a deleted record's place taken by the next.
            const int64_t skip = insert ? 0 : rs;
            QByteArray tail(qsizetype(fCopy.tailBytes - skip), Qt::Uninitialized);
            if (uint32_t e = ReadAt(fHandle, HeadBytes(fCopy) + (insert ? rs : 0) + skip,
                                    tail.data(), tail.size()))
                return e;
            o->fSteps.push_back({fCopy.n * rs, -1, tail.size(), tail});
        }
        overlay = std::move(o);
        return 0;
    }

private:
    THandle fHandle = INVALID_HANDLE_VALUE;
    bool fInPlace = false;
    Header fCopy{};
    InPlaceHeader fPlace{};
    TFileState fState{};
    QByteArray fBytes;  // an insert journal, whole
    int64_t fFirst = 0, fRecords = 0;
    const unsigned char* fSlot = nullptr;
};

void TRecordOverlay::Apply(unsigned char* base) const {
    for (const TStep& s : fSteps) {
        if (s.from < 0)
            std::memcpy(base + s.to, s.bytes.constData(), size_t(s.length));
        else
            std::memmove(base + s.to, base + s.from, size_t(s.length));
    }
}

namespace {

// Renames a journal that belongs to another file aside; answers the new name, empty when it
// could not be renamed.
QString SetAside(const QString& path) {
    const QString aside = path + QStringLiteral(".stale-") +
                          QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss"));
    return WinMoveFileEx(path, aside, true, true) ? aside : QString();
}

void ReportStale(const QString& dataFile, const QString& aside) {
    // One that stays (a folder that may not be written) is reported once, not at every open.
    static std::mutex reportedMutex;
    static QSet<QString> reported;
    if (aside.isEmpty()) {
        std::lock_guard<std::mutex> lock(reportedMutex);
        if (reported.contains(dataFile)) return;
        reported.insert(dataFile);
    }
    ReportError(QStringLiteral("Interrupted record move"),
                QStringLiteral("The journal of a record move in \"") + dataFile +
                    QStringLiteral("\" was written for another state of the file (put back from "
                                   "a backup?). The file is left as it is; the journal ") +
                    (aside.isEmpty()
                         ? QStringLiteral("stays beside it.")
                         : QStringLiteral("was set aside as \"") + aside + QStringLiteral("\".")));
}

// A journal under the caller's hold: no journal of ours or an idle one (nothing to do), one
// of another file (set aside as aside, for the caller to report once it let go), or one of
// this file, handed to act (its error in e).
enum class TLeft { kNothing, kStale, kActed };
TLeft OnLeftJournal(THandle h, THandle data, const QString& path, QString& aside, uint32_t& e,
                    const std::function<uint32_t(TLeftJournal&)>& act) {
    TLeftJournal journal;
    if (!journal.Read(h) || journal.Idle()) return TLeft::kNothing;
    if (!journal.Belongs(data)) {
        aside = SetAside(path);
        return TLeft::kStale;
    }
    e = act(journal);
    return TLeft::kActed;
}

}  // namespace

bool RecordJournalLeft(const QString& dataFile) {
    return FileExistsEx(RecordJournalName(dataFile));
}

bool ReaderMayCompleteJournal(const QString& dataFile) {
    return WinLocksReachOtherClients(dataFile);
}

void CompleteJournalAsReader(const QString& dataFile, bool fileLock) {
    if (!RecordJournalLeft(dataFile) || !ReaderMayCompleteJournal(dataFile)) return;
    const uint32_t share = fileLock ? FILE_SHARE_READ | FILE_SHARE_WRITE : FILE_SHARE_READ;
    const THandle h = WinCreateFile(dataFile, GENERIC_READ | GENERIC_WRITE, share, OPEN_EXISTING);
    if (h == INVALID_HANDLE_VALUE) return;
    try {
        if (!fileLock || LockFileExclusive(h, false) == 0) RecoverRecordJournal(dataFile, h);
    } catch (...) {
        WinCloseHandle(h);
        throw;
    }
    WinCloseHandle(h);
}

uint32_t RecoverRecordJournal(const QString& dataFile, THandle data) {
    const QString path = RecordJournalName(dataFile);
    const uint32_t share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

    // Pieces of journals whose writer died before naming them: the file was not touched yet.
    TSearchRec rec;
    const QString folder = QFileInfo(path).path();
    if (FindFirst(path + QStringLiteral("-*"), faAnyFile & ~faDirectory, rec) == 0) {
        do {
            const QString piece = folder + QLatin1Char('/') + rec.Name;
            THandle h = WinCreateFile(piece, GENERIC_READ | GENERIC_WRITE | DELETE_ACCESS, share,
                                      OPEN_EXISTING);
            if (h == INVALID_HANDLE_VALUE) continue;
            const bool dead = WinLockFileEx(h, 0, 1, true, true) && SameFile(h, piece);
            WinCloseHandle(h);
            if (dead) RemoveFileReported(piece, QStringLiteral("unfinished record journal"));
        } while (FindNext(rec) == 0);
        FindClose(rec);
    }

    THandle h =
        WinCreateFile(path, GENERIC_READ | GENERIC_WRITE | DELETE_ACCESS, share, OPEN_EXISTING);
    if (h == INVALID_HANDLE_VALUE) return 0;
    uint32_t e = 0;
    TLeft left = TLeft::kNothing;
    QString aside;
    // Locked: its writer is still at work. Renamed away meanwhile: its writer finished.
    if (WinLockFileEx(h, 0, 1, true, true) && SameFile(h, path)) {
        left = OnLeftJournal(h, data, path, aside, e, [&](TLeftJournal& j) {
            const uint32_t r = j.Redo(path, data);
            return r || WinFlushFileBuffers(data) ? r : Fail();
        });
        // Gone from the disk before the writer changes the file.
        if (!e && left != TLeft::kStale) {
            WinCloseHandle(h);
            h = INVALID_HANDLE_VALUE;
            RemoveJournal(path);
        }
    }
    if (h != INVALID_HANDLE_VALUE) WinCloseHandle(h);
    if (left == TLeft::kStale) ReportStale(dataFile, aside);
    return e;
}

uint32_t ReadAroundRecordJournal(const QString& dataFile, THandle data,
                                 std::unique_ptr<TRecordOverlay>& overlay) {
    overlay.reset();
    const QString path = RecordJournalName(dataFile);
    if (!FileExistsEx(path)) return 0;
    THandle h = WinCreateFile(
        path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING);
    if (h == INVALID_HANDLE_VALUE) return 0;
    uint32_t e = 0;
    TLeft left = TLeft::kNothing;
    QString aside;
    // A shared hold: readers read around together, a writer completing it waits for them.
    if (!WinLockFileEx(h, 0, 1, false, true))
        e = ERROR_LOCK_VIOLATION;
    else if (SameFile(h, path))
        left = OnLeftJournal(h, data, path, aside, e,
                             [&](TLeftJournal& j) { return j.Overlay(data, overlay); });
    WinCloseHandle(h);
    if (left == TLeft::kStale) ReportStale(dataFile, aside);
    return e;
}

}  // namespace detail
