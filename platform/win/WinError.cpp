/*
 * Translates errno values into Windows error codes and those codes into message texts, each by a
 * linear search of a constant table. A failed system call's errno passes through
 * SetLastErrorFromErrno into a per-thread slot, from which GetLastError reads it until something
 * overwrites it. The two lookups and IsNetworkError work on their argument alone and leave that
 * slot untouched.
 */
#include "platform/win/WinError.h"

#include <cerrno>

namespace {

// Each thread starts with ERROR_SUCCESS and sees only its own value, so a failure has to be read
// on the thread where it happened.
thread_local uint32_t tLastError = ERROR_SUCCESS;

// The mapping runs one way only: EACCES, EPERM and EISDIR all become ERROR_ACCESS_DENIED, so the
// errno cannot be recovered from the code. The first matching row wins, which makes a second row
// for the same errno value dead, also where two errno names share one number.
struct ErrnoRow {
    int err;
    uint32_t code;
};

// errno -> Windows code. Several errno values land on one code, as the Windows file
// system reports them.
constexpr ErrnoRow kErrnoTable[] = {
    {0, ERROR_SUCCESS},
    {ENOENT, ERROR_FILE_NOT_FOUND},
    {ENOTDIR, ERROR_PATH_NOT_FOUND},
    {EMFILE, ERROR_TOO_MANY_OPEN_FILES},
    {ENFILE, ERROR_TOO_MANY_OPEN_FILES},
    {EACCES, ERROR_ACCESS_DENIED},
    {EPERM, ERROR_ACCESS_DENIED},
    {EISDIR, ERROR_ACCESS_DENIED},
    {EBADF, ERROR_INVALID_HANDLE},
    {ENOMEM, ERROR_NOT_ENOUGH_MEMORY},
    {EXDEV, ERROR_NOT_SAME_DEVICE},
    {EROFS, ERROR_WRITE_PROTECT},
    {ENODEV, ERROR_NOT_READY},
    {ENXIO, ERROR_NOT_READY},
    {ETXTBSY, ERROR_SHARING_VIOLATION},
    {EAGAIN, ERROR_LOCK_VIOLATION},
    {EDEADLK, ERROR_LOCK_VIOLATION},
    {ENOLCK, ERROR_LOCK_VIOLATION},
    {EOPNOTSUPP, ERROR_NOT_SUPPORTED},
    {EHOSTUNREACH, ERROR_BAD_NETPATH},
    {ENETUNREACH, ERROR_BAD_NETPATH},
    {EIO, ERROR_UNEXP_NET_ERR},
    {ESTALE, ERROR_UNEXP_NET_ERR},
    {ECONNRESET, ERROR_NETNAME_DELETED},
    {ECONNABORTED, ERROR_NETNAME_DELETED},
    // A FUSE client (sshfs, smbnetfs) whose server link is gone: as a Windows client whose
    // session to the share dropped, the share that was there is no longer available.
    {ENOTCONN, ERROR_NETNAME_DELETED},
    {ENETRESET, ERROR_NETNAME_DELETED},
    {EEXIST, ERROR_FILE_EXISTS},
    {EINVAL, ERROR_INVALID_PARAMETER},
    {EFBIG, ERROR_DISK_FULL},
    {EPIPE, ERROR_BROKEN_PIPE},
    {ENOSPC, ERROR_DISK_FULL},
    {EDQUOT, ERROR_DISK_FULL},
    {ENOSYS, ERROR_CALL_NOT_IMPLEMENTED},
    {ETIMEDOUT, ERROR_SEM_TIMEOUT},
    {EILSEQ, ERROR_INVALID_NAME},
    {ENOTEMPTY, ERROR_DIR_NOT_EMPTY},
    {EBUSY, ERROR_BUSY},
    {ENAMETOOLONG, ERROR_FILENAME_EXCED_RANGE},
    {ELOOP, ERROR_CANT_RESOLVE_FILENAME},
};

// The text is decoded as Latin-1 by SysErrorMessage, so a character outside that set cannot be
// stored here.
struct MessageRow {
    uint32_t code;
    const char* text;
};

// Every code WinErrorFromErrno can return has a row here; a new code in kErrnoTable needs one as
// well, or users see only its number. Other rows, such as ERROR_HANDLE_EOF, serve codes that no
// errno maps to.
constexpr MessageRow kMessages[] = {
    {ERROR_SUCCESS, "The operation completed successfully."},
    {ERROR_INVALID_FUNCTION, "Incorrect function."},
    {ERROR_FILE_NOT_FOUND, "The system cannot find the file specified."},
    {ERROR_PATH_NOT_FOUND, "The system cannot find the path specified."},
    {ERROR_TOO_MANY_OPEN_FILES, "The system cannot open the file."},
    {ERROR_ACCESS_DENIED, "Access is denied."},
    {ERROR_INVALID_HANDLE, "The handle is invalid."},
    {ERROR_NOT_ENOUGH_MEMORY, "Not enough memory resources are available to process this command."},
    {ERROR_INVALID_DRIVE, "The system cannot find the drive specified."},
    {ERROR_NOT_SAME_DEVICE, "The system cannot move the file to a different disk drive."},
    {ERROR_NO_MORE_FILES, "There are no more files."},
    {ERROR_WRITE_PROTECT, "The media is write protected."},
    {ERROR_NOT_READY, "The device is not ready."},
    {ERROR_SHARING_VIOLATION,
     "The process cannot access the file because it is being used by another process."},
    {ERROR_LOCK_VIOLATION,
     "The process cannot access the file because another process has locked a portion of the "
     "file."},
    {ERROR_HANDLE_EOF, "Reached the end of the file."},
    {ERROR_HANDLE_DISK_FULL, "The disk is full."},
    {ERROR_NOT_SUPPORTED, "The request is not supported."},
    {ERROR_BAD_NETPATH, "The network path was not found."},
    {ERROR_UNEXP_NET_ERR, "An unexpected network error occurred."},
    {ERROR_NETNAME_DELETED, "The specified network name is no longer available."},
    {ERROR_FILE_EXISTS, "The file exists."},
    {ERROR_INVALID_PARAMETER, "The parameter is incorrect."},
    {ERROR_BROKEN_PIPE, "The pipe has been ended."},
    {ERROR_DISK_FULL, "There is not enough space on the disk."},
    {ERROR_CALL_NOT_IMPLEMENTED, "This function is not supported on this system."},
    {ERROR_SEM_TIMEOUT, "The semaphore timeout period has expired."},
    {ERROR_INVALID_NAME, "The filename, directory name, or volume label syntax is incorrect."},
    {ERROR_NEGATIVE_SEEK,
     "An attempt was made to move the file pointer before the beginning of the file."},
    {ERROR_DIR_NOT_EMPTY, "The directory is not empty."},
    {ERROR_BUSY, "The requested resource is in use."},
    {ERROR_ALREADY_EXISTS, "Cannot create a file when that file already exists."},
    {ERROR_FILENAME_EXCED_RANGE, "The filename or extension is too long."},
    {ERROR_DIRECTORY, "The directory name is invalid."},
    {ERROR_IO_DEVICE, "The request could not be performed because of an I/O device error."},
    {ERROR_CANT_RESOLVE_FILENAME, "The name of the file cannot be resolved by the system."},
};

}  // namespace

uint32_t WinErrorFromErrno(int err) {
    for (const auto& row : kErrnoTable)
        if (row.err == err) return row.code;
    // The fallback is not zero, so an errno without a row still reads as a failure: EOWNERDEAD
    // gives 1.
    return ERROR_INVALID_FUNCTION;
}

// Through kErrnoTable this covers unreachable hosts and networks, dropped connections and
// ETIMEDOUT, but also EIO and ESTALE, which both become ERROR_UNEXP_NET_ERR. An EIO from a local
// disk therefore counts as a network error too. ERROR_NOT_READY and ERROR_IO_DEVICE do not.
bool IsNetworkError(uint32_t code) {
    return code == ERROR_BAD_NETPATH || code == ERROR_UNEXP_NET_ERR ||
           code == ERROR_NETNAME_DELETED || code == ERROR_SEM_TIMEOUT;
}

uint32_t GetLastError() { return tLastError; }

// Replaces the value without condition; passing ERROR_SUCCESS clears it.
void SetLastError(uint32_t code) { tLastError = code; }

// Call it directly after the failed call, since any library call in between may change errno. With
// errno at 0 it stores ERROR_SUCCESS and so wipes an earlier error.
uint32_t SetLastErrorFromErrno() {
    tLastError = WinErrorFromErrno(errno);
    return tLastError;
}

QString SysErrorMessage(uint32_t code) {
    for (const auto& row : kMessages)
        if (row.code == code) return QString::fromLatin1(row.text);
    // The number is written in decimal, so 99999 gives "Unknown error 99999".
    return QStringLiteral("Unknown error %1").arg(code);
}
