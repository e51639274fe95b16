/*
 * Provides a file stream with a read buffer, and free functions that query, copy, rename, remove,
 * lock and date files. The stream keeps a logical position apart from the handle's pointer; reads
 * come from one buffered block or straight from the file, and writing or resizing drops that block
 * first. The size queries by name rest on a directory search, and the conditional copies use them
 * to decide whether to copy. The lock and date functions return 0 on success and otherwise a
 * system error code.
 */
#include "storage/files/BufferedFileStream.h"

#include <QDateTime>
#include <algorithm>
#include <atomic>
#include <cstring>

#include "foundation/Basics.h"
#include "foundation/SBasics.h"
#include "platform/rtl/AnsiCodePage.h"
#include "platform/rtl/FileDate.h"
#include "platform/win/WinFolders.h"
#include "platform/win/WinSeams.h"
#include "storage/files/NetDialogTriggeringTask.h"

namespace {

constexpr int32_t kDefaultBufferSize = 131072;
// Upper limit for sizes handed out as 32 bits. A larger file is reported as exactly this size
// instead of wrapping to a negative number.
constexpr int64_t kMaxInt32 = 2147483647;
constexpr int kSearchMaskAll = 511;

// A read that failed is no end of the file: the caller would take what came for all of it.
[[noreturn]] void RaiseReadError(const QString& fileName, uint32_t code) {
    throw EFileAccessError(QStringLiteral("Cannot read file \"") + fileName +
                               QStringLiteral("\". ") + SysErrorMessageOnPath(code, fileName),
                           int(code));
}

}  // namespace

// ---- TBufferedFileStream -------------------------------------------------------------------

TBufferedFileStream::TBufferedFileStream(const QString& fileName, uint16_t mode)
    : THandleStream(OpenFileStreamHandle(fileName, mode)), fFileName(fileName), fOwnsHandle(true) {
    SetBufferSize(kDefaultBufferSize);
}

// Wraps a handle that is already open. Ownership is not taken here, unlike in the constructor that
// opens by name, and the name serves the read error message.
TBufferedFileStream::TBufferedFileStream(THandle handle, const QString& fileName)
    : THandleStream(handle), fFileName(fileName) {
    SetBufferSize(kDefaultBufferSize);
}

TBufferedFileStream::~TBufferedFileStream() {
    if (fOwnsHandle && fHandle != INVALID_HANDLE_VALUE) WinCloseHandle(fHandle);
}

// Buffered bytes are dropped even when the size stays the same. Negative sizes count as 0, and 0
// turns buffering off, because Read then sends every positive count straight to the file.
void TBufferedFileStream::SetBufferSize(int32_t size) {
    size = std::max(size, 0);
    if (size != fBufferSize) {
        fBufferSize = size;
        fBuffer.assign(size_t(size), 0);
    }
    fBufferContentSize = 0;
}

// Reads at an absolute position and moves the handle's pointer but not fPosition; the callers keep
// that in step. A result below count means the end of the file was reached, since a failure raises
// instead.
int64_t TBufferedFileStream::ReadAt(int64_t position, char* buffer, int64_t count) {
    if (!WinSetFilePointerEx(fHandle, position, nullptr, FILE_BEGIN))
        RaiseReadError(fFileName, LastErrorOr(ERROR_INVALID_HANDLE));
    int64_t total = 0;
    while (total < count) {
        uint32_t done = 0;
        // One call takes a 32-bit count, so large requests are split at 1 GiB: 2.5 GiB needs reads
        // of 1, 1 and 0.5 GiB. The loop also carries on after a short read.
        const auto chunk = uint32_t(std::min<int64_t>(count - total, 1 << 30));
        if (!WinReadFile(fHandle, buffer + total, chunk, &done))
            RaiseReadError(fFileName, LastErrorOr(ERROR_IO_DEVICE));
        if (done == 0) break;
        total += done;
    }
    return total;
}

// Loads the block that starts at the logical position. Afterwards fBufferPosition equals
// fPosition, and a content size of 0 tells Read that the file has ended.
void TBufferedFileStream::Refill() {
    fBufferPosition = fPosition;
    fBufferContentSize = 0;  // none, should the read raise
    fBufferContentSize = int32_t(ReadAt(fPosition, fBuffer.data(), fBufferSize));
}

int64_t TBufferedFileStream::Read(void* buffer, int64_t count) {
    if (count <= 0) return 0;
    // A request at least as large as the buffer gains nothing from it and is read directly. The
    // buffered block stays valid, as the file has not changed, and can serve a later seek back.
    if (count >= fBufferSize) {
        const int64_t done = ReadAt(fPosition, static_cast<char*>(buffer), count);
        fPosition += done;
        return done;
    }
    char* out = static_cast<char*>(buffer);
    int64_t copied = 0;
    // Refill whenever the position lies outside the buffered bytes, also after a seek
    // forward past them.
    if (fPosition < fBufferPosition || fPosition > fBufferPosition + fBufferContentSize) Refill();
    while (copied < count) {
        // The block is used up. With 131072 bytes buffered from 0 and fPosition at 131000, a read
        // of 100 copies 72 bytes, refills at 131072 and copies the other 28.
        if (fPosition >= fBufferPosition + fBufferContentSize) {
            Refill();
            if (fBufferContentSize == 0) break;
        }
        const int64_t offset = fPosition - fBufferPosition;
        const int64_t n = std::min<int64_t>(fBufferContentSize - offset, count - copied);
        std::memcpy(out + copied, fBuffer.data() + offset, size_t(n));
        copied += n;
        fPosition += n;
    }
    return copied;
}

// Writes are not buffered. The block is dropped first, since it could hold bytes that the write
// replaces.
int64_t TBufferedFileStream::Write(const void* buffer, int64_t count) {
    fBufferContentSize = 0;
    // Refill leaves the handle's pointer at the end of the block, not at the logical position.
    // After a 10-byte read from the start of a large file it stands at 131072 while fPosition is
    // 10, so without this step the write would land in the wrong place.
    if (!WinSetFilePointerEx(fHandle, fPosition, nullptr, FILE_BEGIN)) return 0;
    const int64_t done = THandleStream::Write(buffer, count);
    int64_t position = fPosition;
    // The new position is taken from the handle, so it follows what was really written, also after
    // a partial write.
    if (WinSetFilePointerEx(fHandle, 0, &position, FILE_CURRENT)) fPosition = position;
    return std::max<int64_t>(done, 0);
}

// Moves the logical position and keeps the buffer, so a short seek inside the block costs no new
// read. A target before the start returns -1 and leaves the position as it was; a target past the
// end is accepted.
int64_t TBufferedFileStream::Seek(int64_t offset, TSeekOrigin origin) {
    int64_t size = 0;
    // Finding the size moves the handle's pointer to the end. That does no harm, because ReadAt
    // and Write set the pointer before they use it.
    if (!WinSetFilePointerEx(fHandle, 0, &size, FILE_END)) return -1;
    int64_t target = offset;
    if (origin == TSeekOrigin::soCurrent)
        target = fPosition + offset;
    else if (origin == TSeekOrigin::soEnd)
        target = size + offset;
    if (target < 0) return -1;
    fPosition = target;
    if (fPosition > size) WinSetFilePointerEx(fHandle, fPosition, nullptr, FILE_BEGIN);
    return fPosition;
}

void TBufferedFileStream::SetSize(int64_t newSize) {
    // The block could reach past the new end, and Read would still hand out the bytes cut off.
    fBufferContentSize = 0;
    THandleStream::SetSize(newSize);
}

// ---- Search and existence ------------------------------------------------------------------

// ---- Files by name -------------------------------------------------------------------------

bool GetFileTimeSizeErr(const QString& name, int32_t& date, int32_t& size, int& code, bool report) {
    int64_t size64 = 0;
    // Called without reporting, so that a failure gives one message, the one below. On failure
    // size becomes 0 and date keeps the caller's value.
    const bool found = GetFileTimeSize64(name, date, size64, false, &code);
    size = int32_t(std::min(size64, kMaxInt32));
    if (!found && report)
        ReportError(QStringLiteral("Fehler bei der Ermittlung der File-Size von "),
                    name + QStringLiteral(", error ") + QString::number(code));
    return found;
}

bool GetFileTimeSize(const QString& name, int32_t& date, int32_t& size, bool report) {
    int code;
    return GetFileTimeSizeErr(name, date, size, code, report);
}

// The search result goes to code when the caller passes a pointer. On failure date and size stay
// untouched, so callers set them beforehand.
bool GetFileTimeSize64(const QString& name, int32_t& date, int64_t& size, bool report, int* code) {
    TSearchRec rec;
    const int result = FindFirstSafe(name, kSearchMaskAll, rec);
    FindCloseSafe(rec);
    if (code) *code = result;
    if (result == 0) {
        date = rec.Time;
        size = rec.Size;
        return true;
    }
    if (report)
        ReportError(QStringLiteral("Fehler bei der Ermittlung der File-Size von "),
                    name + QStringLiteral(", error ") + QString::number(result));
    return false;
}

bool GetFileSize64ByName(const QString& name, int64_t& size, bool report) {
    TSearchRec rec;
    const int result = FindFirstSafe(name, kSearchMaskAll, rec);
    FindCloseSafe(rec);
    if (result == 0) {
        size = rec.Size;
        return true;
    }
    // Unlike GetFileTimeSize64, a failure here sets the size to 0.
    size = 0;
    if (report) ReportError(QStringLiteral("Fehler bei der Ermittlung der File-Size von"), name);
    return false;
}

bool GetFileSizeByName(const QString& name, int32_t& size, bool report) {
    int64_t size64 = 0;
    const bool found = GetFileSize64ByName(name, size64, report);
    size = int32_t(std::min(size64, kMaxInt32));
    return found;
}

bool GetFileAgeEx(const QString& name, int32_t& age) {
    TWinFileInfo info;
    // Folders are refused like missing files, and age then stays unset.
    if (!WinGetFileInfo(name, &info) || (info.attributes & FILE_ATTRIBUTE_DIRECTORY)) return false;
    age = UnixNsToFileDate(info.modifiedNs);
    return true;
}

int SetFileReadOnly(const QString& name, bool readOnly) {
    const uint32_t attributes = WinGetFileAttributes(name);
    if (attributes == INVALID_FILE_ATTRIBUTES) return 0;
    // The attributes are written only when the flag has to change, and the other attribute bits
    // are kept.
    if (bool(attributes & FILE_ATTRIBUTE_READONLY) != readOnly)
        WinSetFileAttributes(name, readOnly ? attributes | FILE_ATTRIBUTE_READONLY
                                            : attributes & ~FILE_ATTRIBUTE_READONLY);
    return 0;
}

// A file whose attributes cannot be read counts as not read-only, so False does not prove that the
// file exists.
bool IsFileReadOnly(const QString& name) {
    const uint32_t attributes = WinGetFileAttributes(name);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY);
}

bool RenameFileEx(const QString& source, const QString& destination, bool replace,
                  uint32_t& error) {
    const bool ok = WinMoveFileEx(source, destination, replace);
    error = ok ? 0 : GetLastError();
    return ok;
}

bool RemoveFileReported(const QString& name, const QString& what) {
    // A share refuses to remove a file that another client holds open, if only for a look at
    // it (SMB answers EBUSY; a FUSE client's close reaches the server after close() returns):
    // such a refusal passes, and is waited out up to the network task's time-out.
    const std::shared_ptr<IWinClock> clock = WinClock();
    const double start = clock->Seconds();
    uint32_t code = 0;
    for (;;) {
        // A file that is already gone counts as removed, so calling this twice is no error.
        if (WinDeleteFile(name) || GetLastError() == ERROR_FILE_NOT_FOUND) return true;
        code = GetLastError();
        // Only busy and sharing refusals are worth another try; any other error ends the loop at
        // once. The time is checked after an attempt, so at least one is made even with a time-out
        // of 0.
        if ((code != ERROR_BUSY && code != ERROR_SHARING_VIOLATION) ||
            clock->Seconds() - start > tNetDialogTriggeringTaskConfig::TimeOutInterval())
            break;
        clock->Sleep(0.02);
    }
    ReportError(QStringLiteral("Cannot remove the ") + what,
                QStringLiteral("The ") + what + QStringLiteral(" \"") + name +
                    QStringLiteral("\" could not be removed: ") + SysErrorMessage(code));
    return false;
}

bool RenameFileEx(const QString& source, const QString& destination, bool replace) {
    uint32_t error;
    return RenameFileEx(source, destination, replace, error);
}

void CopyFilePlain(const QString& source, const QString& destination, uint32_t& code,
                   QString& systemText) {
    if (!WinCopyFile(source, destination, false)) {
        code = GetLastError();
        systemText = SysErrorMessage(code);
        return;
    }
    code = 0;
    systemText.clear();
    if (GetDriveKindOfPath(source) == 1) SetFileReadOnly(destination, false);
}

bool CopyFileChecked(const QString& source, const QString& destination, bool report,
                     bool skipWhenEqual) {
    // When the times or sizes cannot be read, FileTimeSizeDiffers answers True. The copy is then
    // attempted and yields the real error code, rather than being skipped as equal.
    if (skipWhenEqual && FileExistsEx(destination) && !FileTimeSizeDiffers(source, destination))
        return true;
    uint32_t code = 0;
    QString systemText;
    CopyFilePlain(source, destination, code, systemText);
    if (code != 0 && report)
        ReportError(QStringLiteral("Fehler beim Kopieren von ") + source +
                        QStringLiteral(" nach ") + destination + QStringLiteral(" Fehlercode:") +
                        QString::number(code),
                    systemText);
    return code == 0;
}

// Compares time and size only, never the content: two files of the same length and time count as
// equal even if their bytes differ.
bool FileTimeSizeDiffers(const QString& a, const QString& b) {
    int32_t dateA = 0, dateB = 0;
    int64_t sizeA = 0, sizeB = 0;
    if (!GetFileTimeSize64(a, dateA, sizeA, false) || !GetFileTimeSize64(b, dateB, sizeB, false))
        return true;
    return dateA != dateB || sizeA != sizeB;
}

void CopyFileIfDifferent(const QString& source, const QString& destination, uint32_t& code,
                         QString& message) {
    // A skipped copy ends like a successful one, with code 0 and an empty message.
    if (!FileExistsEx(destination) || FileTimeSizeDiffers(source, destination)) {
        CopyFilePlain(source, destination, code, message);
        return;
    }
    code = 0;
    message.clear();
}

// ---- Handles -------------------------------------------------------------------------------

int32_t GetHandleFileSize(THandle handle) {
    int64_t size = 0;
    // -1 marks a failure, so that it differs from an empty file, which gives 0.
    if (!WinGetFileSizeEx(handle, &size)) return -1;
    return int32_t(std::min(size, kMaxInt32));
}

bool GetHandleFileSize64(THandle handle, int64_t& size) { return WinGetFileSizeEx(handle, &size); }

uint32_t SetFileHandleDate(THandle handle, int32_t dosDate) {
    return WinSetFileTime(handle, FileDateToUnixNs(dosDate)) ? 0 : GetLastError();
}

uint32_t SetFileHandleDateNow(THandle handle) {
    // Milliseconds become nanoseconds, the unit that WinSetFileTime is also given in
    // SetFileHandleDate.
    const int64_t now = QDateTime::currentMSecsSinceEpoch() * 1000000;
    return WinSetFileTime(handle, now) ? 0 : GetLastError();
}

namespace {

// Tried without waiting and repeated in a network task, which gives up after its time-out
// instead of hanging on a lock that is never released.
uint32_t LockRegion(THandle handle, int64_t offset, int64_t length) {
    tNetDialogTriggeringTask task;
    task.SetOnDoTaskEvent([=]() -> int32_t {
        return WinLockFileEx(handle, offset, length, true, true) ? 0 : int32_t(GetLastError());
    });
    try {
        // The time-out is swallowed because the caller learns of it through the error of the last
        // run, returned below; 0 means that the lock is held.
        task.Execute();
    } catch (const ETimeOutError&) {
    }
    return uint32_t(task.ErrorOfLastRun());
}

constexpr int64_t kWholeFile = 0x7FFFFFFFFFFFFFFELL;
// Far past any record file's end, inside what the whole-file lock covers, so that a writer
// in lock mode keeps appenders of other handles out as well.
constexpr int64_t kAppendRegion = 0x7FFFFFFEFFFFFFF0LL;

}  // namespace

uint32_t LockFileExclusive(THandle handle, bool readOnly) {
    // A read-only handle takes no lock and still reports success. UnlockFileExclusive needs the
    // same flag, or it would release a region that was never locked.
    if (readOnly) return 0;
    return LockRegion(handle, 0, kWholeFile);
}

uint32_t UnlockFileExclusive(THandle handle, bool readOnly) {
    if (readOnly) return 0;
    // Offset and length must be the same as in the lock call, since a region is released only as a
    // whole.
    return WinUnlockFile(handle, 0, kWholeFile) ? 0 : GetLastError();
}

// Locks a single byte, so appenders exclude one another without locking the records themselves. It
// waits through the network task, whereas TryLockAppendRegion makes one attempt and returns.
uint32_t LockAppendRegion(THandle handle) { return LockRegion(handle, kAppendRegion, 1); }

uint32_t TryLockAppendRegion(THandle handle) {
    return WinLockFileEx(handle, kAppendRegion, 1, true, true) ? 0 : LastErrorOr(ERROR_LOCK_VIOLATION);
}

uint32_t UnlockAppendRegion(THandle handle) {
    return WinUnlockFile(handle, kAppendRegion, 1) ? 0 : GetLastError();
}

// ---- Folders -------------------------------------------------------------------------------

// ---- Paths ---------------------------------------------------------------------------------

// ---- Environment, time, streams ------------------------------------------------------------

bool CompareStreams(TStream* stream1, TStream* stream2) {
    if (!stream1) throw EArgumentException(QStringLiteral("aStream1 is not assigned"));
    if (!stream2) throw EArgumentException(QStringLiteral("aStream2 is not assigned"));
    const int64_t size = stream1->Size();
    // Different sizes settle the answer before any position is moved. Two empty streams pass this
    // test, skip the loop and count as equal.
    if (size != stream2->Size()) return false;
    const int64_t position1 = stream1->Position(), position2 = stream2->Position();
    stream1->SetPosition(0);
    stream2->SetPosition(0);
    char block1[4096], block2[4096];
    bool same = true;
    // Goes on in blocks of 4096 bytes until the first difference; 5000 bytes take two rounds, 4096
    // and 904. A read that yields nothing before the end counts as a difference, which also keeps
    // the loop from running forever.
    while (same && stream1->Position() < size) {
        const int64_t n1 = stream1->Read(block1, sizeof block1);
        const int64_t n2 = stream2->Read(block2, sizeof block2);
        if (n1 <= 0 || n2 < n1 || std::memcmp(block1, block2, size_t(n1)) != 0) same = false;
    }
    stream1->SetPosition(position1);
    stream2->SetPosition(position2);
    return same;
}
