#include "storage/files/RecordJournal.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QAtomicInteger>
#include <QFile>
#include <QFileInfo>
#include <cstring>
#include <vector>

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
    const QString temp =
        fPath + QStringLiteral("-%1-%2").arg(getpid()).arg(gJournalCounter.fetchAndAddOrdered(1));
    const uint32_t share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    THandle h =
        WinCreateFile(temp, GENERIC_READ | GENERIC_WRITE | DELETE_ACCESS, share, CREATE_NEW);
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
        if (ReadHeader(h, hd, size)) e = Redo(h, hd, data);
        if (!e) WinDeleteFile(path);
    }
    WinCloseHandle(h);
    return e;
}

}  // namespace detail
