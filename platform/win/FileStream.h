#pragma once
// Streams over file handles: THandleStream on a handle the caller owns, TFileStream that
// opens (with the run-time library's mode and share flags) and owns its handle.

#include <QString>
#include <cstdint>

#include "platform/rtl/Streams.h"
#include "platform/win/WinFile.h"

// The run-time library's open modes: one of the access values or'ed with one share value;
// fmCreate creates or truncates (reading and writing, shared as the share value says,
// exclusive when none is given).
inline constexpr uint16_t fmCreate = 0xFF00;
inline constexpr uint16_t fmOpenRead = 0x0000;
inline constexpr uint16_t fmOpenWrite = 0x0001;
inline constexpr uint16_t fmOpenReadWrite = 0x0002;
inline constexpr uint16_t fmShareCompat = 0x0000;
inline constexpr uint16_t fmShareExclusive = 0x0010;
inline constexpr uint16_t fmShareDenyWrite = 0x0020;
inline constexpr uint16_t fmShareDenyRead = 0x0030;
inline constexpr uint16_t fmShareDenyNone = 0x0040;

// The access, share and disposition that a mode stands for.
struct TWinOpenArgs {
    uint32_t access;
    uint32_t share;
    uint32_t disposition;
};
TWinOpenArgs WinOpenArgsOfMode(uint16_t mode);

// Opens name as the run-time library's FileOpen/FileCreate do; INVALID_HANDLE_VALUE and the
// last error on failure.
THandle FileOpen(const QString& name, uint16_t mode);
THandle FileCreate(const QString& name, uint16_t shareMode = 0);

// Opens name as TFileStream does, raising its errors; the caller owns the handle.
THandle OpenFileStreamHandle(const QString& fileName, uint16_t mode);

// A stream on a handle; the handle stays the caller's.
class THandleStream : public TStream {
public:
    explicit THandleStream(THandle handle) : fHandle(handle) {}

    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void* buffer, int64_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    int64_t Size() override;
    // EStreamError on failure.
    void SetSize(int64_t newSize) override;
    THandle Handle() const { return fHandle; }

protected:
    THandle fHandle;
};

// A stream that opens a file; EFCreateError "Cannot create file \"name\". <system text>"
// with fmCreate, EFOpenError "Cannot open file \"name\". <system text>" otherwise.
class TFileStream : public THandleStream {
public:
    TFileStream(const QString& fileName, uint16_t mode);
    ~TFileStream() override;
    const QString& FileName() const { return fFileName; }

private:
    QString fFileName;
};
