/*
 * Turns run-time library open modes into Win access, share and disposition values and runs streams
 * over the resulting handles. WinOpenArgsOfMode does the translation for FileOpen and FileCreate,
 * which report failure through the handle; OpenFileStreamHandle picks one of them and turns a
 * failure into an exception. TFileStream passes that handle to THandleStream, whose methods do the
 * input and output, and closes it in its destructor.
 */
#include "platform/win/FileStream.h"

#include <algorithm>

// The mode packs three fields: fmCreate fills the high byte, the low two bits hold the access and
// bits 4 to 7 the share value. So 0x0022 is fmOpenReadWrite with fmShareDenyWrite: read and write
// access, with others allowed to read only.
TWinOpenArgs WinOpenArgsOfMode(uint16_t mode) {
    TWinOpenArgs args{};
    if ((mode & fmCreate) == fmCreate) {
        args.access = GENERIC_READ | GENERIC_WRITE;
        args.disposition = CREATE_ALWAYS;
    } else {
        switch (mode & 3) {
            case fmOpenWrite:
                args.access = GENERIC_WRITE;
                break;
            case fmOpenReadWrite:
                args.access = GENERIC_READ | GENERIC_WRITE;
                break;
            default:
                args.access = GENERIC_READ;
                break;
        }
        args.disposition = OPEN_EXISTING;
    }
    switch (mode & 0xF0) {
        case fmShareExclusive:
            args.share = 0;
            break;
        case fmShareDenyWrite:
            args.share = FILE_SHARE_READ;
            break;
        case fmShareDenyRead:
            args.share = FILE_SHARE_WRITE;
            break;
        case fmShareDenyNone:
            args.share = FILE_SHARE_READ | FILE_SHARE_WRITE;
            break;
        default:  // compatibility mode: exclusive when creating, else shared for reading
            args.share = (mode & fmCreate) == fmCreate ? 0 : FILE_SHARE_READ | FILE_SHARE_WRITE;
            break;
    }
    return args;
}

THandle FileOpen(const QString& name, uint16_t mode) {
    // Dropping the high byte keeps fmCreate out, so this call opens existing files and cannot
    // truncate one.
    const TWinOpenArgs args = WinOpenArgsOfMode(mode & 0x00FF);
    return WinCreateFile(name, args.access, args.share, args.disposition);
}

THandle FileCreate(const QString& name, uint16_t shareMode) {
    // Only the share bits are taken over; access bits in shareMode have no effect, as creating
    // always asks for reading and writing.
    const TWinOpenArgs args = WinOpenArgsOfMode(fmCreate | (shareMode & 0xF0));
    return WinCreateFile(name, args.access, args.share, args.disposition);
}

// The Win call counts in 32 bits, so large requests go in pieces of at most 1 GiB: 2.5 GiB takes
// at least three calls. An error after some bytes have moved returns their count; -1 means that
// nothing was read.
int64_t THandleStream::Read(void* buffer, int64_t count) {
    int64_t total = 0;
    char* out = static_cast<char*>(buffer);
    while (count > 0) {
        uint32_t done = 0;
        const uint32_t chunk = uint32_t(std::min<int64_t>(count, 1 << 30));
        if (!WinReadFile(fHandle, out + total, chunk, &done)) return total > 0 ? total : -1;
        if (done == 0) break;
        total += done;
        count -= done;
    }
    return total;
}

// Mirrors Read, so a result below count can mean an error part-way; callers must compare it with
// count.
int64_t THandleStream::Write(const void* buffer, int64_t count) {
    int64_t total = 0;
    const char* in = static_cast<const char*>(buffer);
    while (count > 0) {
        uint32_t done = 0;
        const uint32_t chunk = uint32_t(std::min<int64_t>(count, 1 << 30));
        if (!WinWriteFile(fHandle, in + total, chunk, &done)) return total > 0 ? total : -1;
        if (done == 0) break;
        total += done;
        count -= done;
    }
    return total;
}

int64_t THandleStream::Seek(int64_t offset, TSeekOrigin origin) {
    int64_t position = -1;
    // The origin's number is passed on as the move method, so the values of TSeekOrigin must keep
    // matching FILE_BEGIN, FILE_CURRENT and FILE_END.
    if (!WinSetFilePointerEx(fHandle, offset, &position, uint32_t(origin))) return -1;
    return position;
}

int64_t THandleStream::Size() {
    int64_t size = 0;
    return WinGetFileSizeEx(fHandle, &size) ? size : -1;
}

void THandleStream::SetSize(int64_t newSize) {
    if (!WinSetFileSize(fHandle, newSize)) throw EStreamError(SysErrorMessage(GetLastError()));
    // After shrinking, a position past the end moves back to it: at position 100, SetSize(40)
    // leaves 40. Otherwise the next write would leave a gap.
    if (Position() > newSize) Seek(newSize, TSeekOrigin::soBeginning);
}

THandle OpenFileStreamHandle(const QString& fileName, uint16_t mode) {
    if ((mode & fmCreate) == fmCreate) {
        const THandle h = FileCreate(fileName, mode & 0xF0);
        if (h == INVALID_HANDLE_VALUE)
            throw EFCreateError(QStringLiteral("Cannot create file \"%1\". %2")
                                    .arg(fileName, SysErrorMessage(GetLastError())));
        return h;
    }
    const THandle h = FileOpen(fileName, mode);
    if (h == INVALID_HANDLE_VALUE)
        throw EFOpenError(QStringLiteral("Cannot open file \"%1\". %2")
                              .arg(fileName, SysErrorMessage(GetLastError())));
    return h;
}

// The file is opened while the base class is being initialised, so a failure throws before a
// stream exists and no destructor runs.
TFileStream::TFileStream(const QString& fileName, uint16_t mode)
    : THandleStream(OpenFileStreamHandle(fileName, mode)), fFileName(fileName) {}

TFileStream::~TFileStream() {
    if (fHandle != INVALID_HANDLE_VALUE) WinCloseHandle(fHandle);
}
