#pragma once
// The framework's file and stream routines that report or lock, and the read-buffered file
// stream. None makes retries (the network operations in NetDialogTriggeringTask.h retry on top
// of them). The plain path, folder and existence routines are platform/win/FileRoutines.h,
// included here for every caller.
//
// Paths may use "\" or "/"; on this system the delimiter the routines add is "/".
// Dates are DOS date-times (platform/rtl/FileDate.h). Codes are Windows error codes
// (platform/win/WinError.h); "I/O results" use the same numbers for the cases that occur
// (2, 3, 5, 32).

#include <QString>
#include <cstdint>
#include <vector>

#include "platform/rtl/Streams.h"
#include "platform/rtl/SysUtils.h"
#include "platform/win/FileRoutines.h"
#include "platform/win/FileStream.h"
#include "platform/win/WinFile.h"

// An I/O error with a code, raised by the technical presets reader.
class EFileAccessError : public EInOutError {
public:
    EFileAccessError(const QString& message, int errorCode)
        : EInOutError(message), fErrorCode(errorCode) {}
    QString ClassName() const override { return QStringLiteral("EFileAccessError"); }
    int ErrorCode() const { return fErrorCode; }

private:
    int fErrorCode;
};

// A file stream that serves reads smaller than its buffer (128 KiB by default) from one
// buffer filled at the stream's position; larger reads and all writes go to the file.
// The stream keeps its own position, independent of the handle's. A read answers fewer bytes
// than asked only at the end of the file; one that fails raises EFileAccessError with the
// Windows code, "Cannot read file "<name>". <system text>".
class TBufferedFileStream : public THandleStream {
public:
    // Opens as TFileStream does (EFOpenError / EFCreateError); owns the handle.
    TBufferedFileStream(const QString& fileName, uint16_t mode);
    // Wraps an open handle, which stays the caller's; fileName is for the texts.
    explicit TBufferedFileStream(THandle handle, const QString& fileName = QString());
    ~TBufferedFileStream() override;

    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void* buffer, int64_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    void SetSize(int64_t newSize) override;

    int32_t BufferSize() const { return fBufferSize; }
    // Negative values count as 0; a new size discards the buffered bytes.
    void SetBufferSize(int32_t size);

private:
    void Refill();
    // Up to count bytes from position: fewer only at the end.
    int64_t ReadAt(int64_t position, char* buffer, int64_t count);

    QString fFileName;
    std::vector<char> fBuffer;
    int64_t fBufferPosition = 0;
    int32_t fBufferContentSize = 0;
    int32_t fBufferSize = 0;
    int64_t fPosition = 0;
    bool fOwnsHandle = false;
};

// ---- Files by name -------------------------------------------------------------------------

// Date and size of a file; sizes above 2147483647 are given as 2147483647. When the search
// fails and report is set: ReportError ("Fehler bei der Ermittlung der File-Size von ",
// name + ", error " + code).
bool GetFileTimeSizeErr(const QString& name, int32_t& date, int32_t& size, int& code, bool report);
bool GetFileTimeSize(const QString& name, int32_t& date, int32_t& size, bool report);
// The same with the full size; code (when given) receives the search result.
bool GetFileTimeSize64(const QString& name, int32_t& date, int64_t& size, bool report,
                       int* code = nullptr);
bool GetFileSize64ByName(const QString& name, int64_t& size, bool report);
bool GetFileSizeByName(const QString& name, int32_t& size, bool report);
// The file's DOS date-time; False when it has none.
bool GetFileAgeEx(const QString& name, int32_t& age);

int SetFileReadOnly(const QString& name, bool readOnly);
bool IsFileReadOnly(const QString& name);

// Removes a file the program made for its own use (a journal, a marker, a lock), whose handles
// are closed: True once it is gone. A removal refused because the file is in use is tried again
// up to the network task's time-out. One that stays is reported (ReportError "Cannot remove the "
// + what + ...), for the next writer would find it.
bool RemoveFileReported(const QString& name, const QString& what);

bool RenameFileEx(const QString& source, const QString& destination, bool replace);
bool RenameFileEx(const QString& source, const QString& destination, bool replace, uint32_t& error);

// Copies over the destination, keeping the source's date; on failure code and system text.
// A copy from a CD-ROM loses its read-only attribute.
void CopyFilePlain(const QString& source, const QString& destination, uint32_t& code,
                   QString& systemText);
// With skipWhenEqual: True at once when the destination has the source's date and size.
// A failure with report set: ReportError ("Fehler beim Kopieren von " + source + " nach " +
// destination + " Fehlercode:" + code, system text).
bool CopyFileChecked(const QString& source, const QString& destination, bool report,
                     bool skipWhenEqual);
// True when dates or sizes differ or either file cannot be examined.
bool FileTimeSizeDiffers(const QString& a, const QString& b);
// Copies when the destination is missing or differs; else code 0 and an empty message.
void CopyFileIfDifferent(const QString& source, const QString& destination, uint32_t& code,
                         QString& message);

// ---- Handles -------------------------------------------------------------------------------

// -1 when the size cannot be read; 2147483647 for 2 GiB and more.
int32_t GetHandleFileSize(THandle handle);
bool GetHandleFileSize64(THandle handle, int64_t& size);
uint32_t SetFileHandleDate(THandle handle, int32_t dosDate);
uint32_t SetFileHandleDateNow(THandle handle);
// Read-only: 0 at once. Otherwise an exclusive lock over the whole file. The lock is tried
// without waiting (ERROR_LOCK_VIOLATION when another handle holds it), so that a caller
// retries in a network task instead of hanging.
uint32_t LockFileExclusive(THandle handle, bool readOnly);
uint32_t UnlockFileExclusive(THandle handle, bool readOnly);
// A short exclusive lock that writers sharing a record file take around each append or
// insert, so that each takes the file's real end. Tried and repeated like the file lock.
uint32_t LockAppendRegion(THandle handle);
// One try without the repeats: 0, ERROR_LOCK_VIOLATION while another handle holds the region,
// or the Windows error (a network error at once, for a caller that waits for the share).
uint32_t TryLockAppendRegion(THandle handle);
uint32_t UnlockAppendRegion(THandle handle);

// ---- Streams -------------------------------------------------------------------------------

// Same size and bytes; positions are given back. EArgumentException "aStream1 is not
// assigned" / "aStream2 is not assigned" for a missing stream.
bool CompareStreams(TStream* stream1, TStream* stream2);
