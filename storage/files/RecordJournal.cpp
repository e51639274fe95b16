#include "storage/files/RecordJournal.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAtomicInteger>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/win/WinError.h"
#include "platform/win/WinPath.h"

namespace detail {

namespace {

constexpr char kMagic[4] = {'K', 'V', 'R', 'J'};
constexpr uint32_t kVersion = 1;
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
std::atomic<int64_t> gChunkBytes{64 * 1024};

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

bool ReadHeader(THandle h, Header& hd, int64_t& size) {
    if (!WinGetFileSizeEx(h, &size) || size < int64_t(sizeof hd)) return false;
    if (ReadAt(h, 0, &hd, sizeof hd) != 0) return false;
    if (std::memcmp(hd.magic, kMagic, 4) != 0 || hd.version != kVersion) return false;
    if (hd.op != kInsert && hd.op != kDelete) return false;
    if (hd.rsize == 0 || hd.n < 0 || hd.count < 0 || hd.count > (int64_t(1) << 40)) return false;
    if (hd.op == kInsert ? hd.n > hd.count : hd.n >= hd.count) return false;
    const int64_t rs = hd.rsize;
    // A damaged header may hold any numbers: products that overflow are not a journal.
    int64_t tail = 0, records = 0;
    if (__builtin_mul_overflow(hd.count - hd.n, rs, &tail) || hd.tailBytes != tail) return false;
    if (__builtin_mul_overflow(hd.count + 1, rs, &records)) return false;
    return size == int64_t(sizeof hd) + (hd.op == kInsert ? rs : 0) + hd.tailBytes;
}

// Redo: the file as it is after the move.
uint32_t Redo(THandle journal, const Header& hd, THandle data) {
    const int64_t rs = hd.rsize;
    int64_t tailAt = sizeof(Header);
    if (hd.op == kInsert) {
        if (uint32_t e = CopyBytes(journal, sizeof(Header), data, hd.n * rs, rs)) return e;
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

QAtomicInteger<int> gJournalCounter;

// A journal being written, under a name of its own beside the journal's until it is whole.
THandle CreatePiece(const QString& path, QString& temp) {
    temp = path + QStringLiteral("-%1-%2").arg(getpid()).arg(gJournalCounter.fetchAndAddOrdered(1));
    return WinCreateFile(temp, GENERIC_READ | GENERIC_WRITE | DELETE_ACCESS,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, CREATE_NEW);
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
    hd.version = kVersion;
    hd.op = newRecord ? kInsert : kDelete;
    hd.rsize = rsize;
    hd.n = n;
    hd.count = count;
    hd.tailBytes = (count - n) * rs;
    uint32_t e = 0;
    if (!WinLockFileEx(h, 0, 1, true, true)) e = Fail();
    int64_t at = sizeof hd;
    if (!e && newRecord) {
        e = WriteAt(h, at, newRecord, rs);
        at += rs;
    }
    if (!e) e = CopyBytes(data, n * rs, h, at, hd.tailBytes);
    // The header goes last and the name after it, so a journal under its name is whole.
    if (!e) e = WriteAt(h, 0, &hd, sizeof hd);
    if (!e && !WinMoveFileEx(temp, fPath, true)) e = Fail();
    if (e) {
        WinDeleteFile(temp);
        WinCloseHandle(h);
        return e;
    }
    fHandle = h;
    return 0;
}

void TRecordJournal::Commit() {
    if (fHandle == INVALID_HANDLE_VALUE) return;
    WinDeleteFile(fPath);
    WinCloseHandle(fHandle);
    fHandle = INVALID_HANDLE_VALUE;
}

uint32_t TRecordJournal::Rollback(THandle data) {
    if (fHandle == INVALID_HANDLE_VALUE) return 0;
    Header hd{};
    int64_t size = 0;
    uint32_t e = ReadHeader(fHandle, hd, size) ? 0 : ERROR_INVALID_FUNCTION;
    const int64_t rs = hd.rsize;
    if (!e)
        e = CopyBytes(fHandle, sizeof hd + (hd.op == kInsert ? rs : 0), data, hd.n * rs,
                      hd.tailBytes);
    if (!e && !WinSetFileSize(data, hd.count * rs)) e = Fail();
    if (e) return e;
    Commit();
    return 0;
}

// ---- inserts moving the tail in place ----------------------------------------------------

struct TInsertJournal::TLayout {
    int64_t slotsAt, stride, size;
    explicit TLayout(const InPlaceHeader& hd)
        : slotsAt(Align8(int64_t(sizeof hd) + hd.rsize)),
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
    if (std::memcmp(hd.magic, kMagic, 4) != 0 || hd.version != kVersionInPlace) return false;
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

uint32_t TInsertJournal::Open(const QString& dataFile, uint32_t rsize) {
    fPath = RecordJournalName(dataFile);
    QString temp;
    THandle h = CreatePiece(fPath, temp);
    if (h == INVALID_HANDLE_VALUE) return Fail();
    InPlaceHeader hd{};
    std::memcpy(hd.magic, kMagic, 4);
    hd.version = kVersionInPlace;
    hd.op = kInsert;
    hd.rsize = rsize;
    hd.chunk = std::max<int64_t>(1, gChunkBytes.load() / rsize);
    hd.current = -1;
    const TLayout layout(hd);
    const int fd = WinHandleFd(h);
    uint32_t e = 0;
    if (!WinLockFileEx(h, 0, 1, true, true)) e = Fail();
    // The slots get their blocks now: a store into the mapping cannot fail later.
    if (!e) {
        const int r = posix_fallocate(fd, 0, layout.size);
        if (r == EOPNOTSUPP || r == EINVAL) {
            if (!WinSetFileSize(h, layout.size)) e = Fail();
        } else if (r != 0) {
            e = WinErrorFromErrno(r);
        }
    }
    void* map = MAP_FAILED;
    if (!e) {
        map = mmap(nullptr, size_t(layout.size), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (map == MAP_FAILED) e = WinErrorFromErrno(errno);
    }
    if (!e) std::memcpy(map, &hd, sizeof hd);
    // The name goes last, so a journal under its name is whole.
    if (!e && !WinMoveFileEx(temp, fPath, true)) e = Fail();
    if (e) {
        if (map != MAP_FAILED) munmap(map, size_t(layout.size));
        WinDeleteFile(temp);
        WinCloseHandle(h);
        return e;
    }
    fHandle = h;
    fMap = static_cast<unsigned char*>(map);
    fMapSize = layout.size;
    return 0;
}

bool TInsertJournal::Adopt(const QString& path, THandle h) {
    int64_t size = 0;
    InPlaceHeader hd{};
    if (!WinGetFileSizeEx(h, &size) || size < int64_t(sizeof hd)) return false;
    if (ReadAt(h, 0, &hd, sizeof hd) != 0 || !ValidInPlace(hd, size)) return false;
    void* map = mmap(nullptr, size_t(size), PROT_READ | PROT_WRITE, MAP_SHARED, WinHandleFd(h), 0);
    if (map == MAP_FAILED) return false;
    fMap = static_cast<unsigned char*>(map);
    fMapSize = size;
    fPath = path;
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

void TInsertJournal::Begin(int64_t n, int64_t count, const void* newRecord) {
    auto* hd = reinterpret_cast<InPlaceHeader*>(fMap);
    hd->n = n;
    hd->count = count;
    std::memcpy(fMap + sizeof(InPlaceHeader), newRecord, hd->rsize);
    std::atomic_ref<int64_t>(Current()).store(0, std::memory_order_release);
    std::atomic_thread_fence(std::memory_order_seq_cst);
}

bool TInsertJournal::Moved() const {
    return fMap && std::atomic_ref<int64_t>(Current()).load(std::memory_order_acquire) > 0;
}

void TInsertJournal::MoveUp(unsigned char* base, int64_t p) {
    InPlaceHeader hd;
    std::memcpy(&hd, fMap, sizeof hd);
    const TLayout layout(hd);
    const int64_t rs = hd.rsize;
    std::atomic_ref<int64_t> current(Current());
    while (p > hd.n) {
        const int64_t q = std::max(hd.n, p - hd.chunk);
        const int64_t records = p - q;
        // The chunk is kept in the slot not named, then named, then moved: whenever the
        // program dies, the chunk named can be put back and the move resumed above it.
        const int64_t slot = current.load(std::memory_order_relaxed) == 1 ? 1 : 0;
        unsigned char* s = fMap + layout.slotsAt + slot * layout.stride;
        std::memcpy(s, &q, 8);
        std::memcpy(s + 8, &records, 8);
        std::memcpy(s + 16, base + q * rs, size_t(records * rs));
        current.store(slot + 1, std::memory_order_release);
        std::atomic_thread_fence(std::memory_order_seq_cst);
        const TRecordMoveProbe probe = gMoveProbe.load(std::memory_order_relaxed);
        if (probe) probe(base, q, records, false);
        std::memmove(base + (q + 1) * rs, base + q * rs, size_t(records * rs));
        std::atomic_thread_fence(std::memory_order_seq_cst);
        if (probe) probe(base, q, records, true);
        p = q;
    }
}

void TInsertJournal::Finish() {
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if (fMap) std::atomic_ref<int64_t>(Current()).store(-1, std::memory_order_release);
}

void TInsertJournal::Close() {
    const bool idle = !fMap || std::atomic_ref<int64_t>(Current()).load() == -1;
    if (fMap) munmap(fMap, size_t(fMapSize));
    fMap = nullptr;
    if (fHandle == INVALID_HANDLE_VALUE) return;
    // A journal of an insert that failed half-way stays for the next writer.
    if (idle) WinDeleteFile(fPath);
    WinCloseHandle(fHandle);
    fHandle = INVALID_HANDLE_VALUE;
}

namespace {

// Completes an insert from its journal: the file grown by one record, the chunk named put
// back, the rest of the move, the new record.
uint32_t RedoInPlace(TInsertJournal& j, const unsigned char* map, THandle data) {
    InPlaceHeader hd;
    std::memcpy(&hd, map, sizeof hd);
    if (hd.current < 0) return 0;  // no insert was running
    const int64_t rs = hd.rsize;
    const int64_t full = (hd.count + 1) * rs;
    int64_t size = 0;
    if (!WinGetFileSizeEx(data, &size)) return Fail();
    if (size < hd.count * rs) return ERROR_INVALID_FUNCTION;  // not the file the journal knew
    if (size < full) {
        // It died before the file grew, so nothing has moved yet.
        std::vector<unsigned char> last(static_cast<size_t>(rs));
        if (uint32_t e = ReadAt(data, (hd.count - 1) * rs, last.data(), rs)) return e;
        if (uint32_t e = WriteAt(data, hd.count * rs, last.data(), rs)) return e;
    }
    if (!WinSetFileSize(data, full)) return Fail();
    void* m = mmap(nullptr, size_t(full), PROT_READ | PROT_WRITE, MAP_SHARED, WinHandleFd(data), 0);
    if (m == MAP_FAILED) return WinErrorFromErrno(errno);
    auto* base = static_cast<unsigned char*>(m);
    int64_t p = hd.count;
    if (hd.current > 0) {
        const TInsertJournal::TLayout layout(hd);
        const unsigned char* slot = map + layout.slotsAt + (hd.current - 1) * layout.stride;
        int64_t first, records;
        std::memcpy(&first, slot, 8);
        std::memcpy(&records, slot + 8, 8);
        std::memcpy(base + first * rs, slot + 16, size_t(records * rs));
        p = first + records;
    }
    j.MoveUp(base, p);
    std::memcpy(base + hd.n * rs, map + sizeof hd, size_t(rs));
    munmap(m, size_t(full));
    return 0;
}

}  // namespace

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
            if (WinLockFileEx(h, 0, 1, true, true) && SameFile(h, piece)) WinDeleteFile(piece);
            WinCloseHandle(h);
        } while (FindNext(rec) == 0);
        FindClose(rec);
    }

    THandle h =
        WinCreateFile(path, GENERIC_READ | GENERIC_WRITE | DELETE_ACCESS, share, OPEN_EXISTING);
    if (h == INVALID_HANDLE_VALUE) return 0;
    uint32_t e = 0;
    // Locked: its writer is still at work. Renamed away meanwhile: its writer finished.
    if (WinLockFileEx(h, 0, 1, true, true) && SameFile(h, path)) {
        Header hd{};
        int64_t size = 0;
        TInsertJournal inPlace;
        if (ReadHeader(h, hd, size))
            e = Redo(h, hd, data);
        else if (inPlace.Adopt(path, h))
            e = RedoInPlace(inPlace, inPlace.fMap, data);
        if (!e) WinDeleteFile(path);
    }
    WinCloseHandle(h);
    return e;
}

}  // namespace detail
