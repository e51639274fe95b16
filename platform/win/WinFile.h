#pragma once
// Files with Windows semantics: handles opened with access, share mode and disposition,
// byte-range locks, and the name operations (delete, move, copy, folders, attributes,
// search), each failing with a Windows error code in GetLastError().
//
// Share modes hold among all handles of our processes and threads: every open places
// open-file-description locks on reserved bytes far beyond any data, so "many readers or
// one writer" and "an open file cannot be erased or renamed" work as on Windows. A
// conflict is ERROR_SHARING_VIOLATION (32). Programs that do not use this layer are not
// held back.
//
// Names go through WinNativePath ("\" to "/", existing names found without regard to
// case). Every operation asks the fault seam (WinSeams.h) first.

#include <QList>
#include <QString>
#include <cstdint>

#include "platform/win/WinError.h"
#include "platform/win/WinSeams.h"

// A file handle: the file descriptor; mapped-file code may use it with mmap directly.
using THandle = intptr_t;
inline constexpr THandle INVALID_HANDLE_VALUE = -1;

// Access.
inline constexpr uint32_t GENERIC_READ = 0x80000000u;
inline constexpr uint32_t GENERIC_WRITE = 0x40000000u;
inline constexpr uint32_t DELETE_ACCESS = 0x00010000u;
// Share mode: what other handles may do while this one is open.
inline constexpr uint32_t FILE_SHARE_READ = 1;
inline constexpr uint32_t FILE_SHARE_WRITE = 2;
inline constexpr uint32_t FILE_SHARE_DELETE = 4;
inline constexpr uint32_t kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// Disposition.
inline constexpr uint32_t CREATE_NEW = 1;
inline constexpr uint32_t CREATE_ALWAYS = 2;
inline constexpr uint32_t OPEN_EXISTING = 3;
inline constexpr uint32_t OPEN_ALWAYS = 4;
inline constexpr uint32_t TRUNCATE_EXISTING = 5;
// Seek origin.
inline constexpr uint32_t FILE_BEGIN = 0;
inline constexpr uint32_t FILE_CURRENT = 1;
inline constexpr uint32_t FILE_END = 2;
// Attributes. A file is read-only when its owner may not write it.
inline constexpr uint32_t FILE_ATTRIBUTE_READONLY = 0x01;
inline constexpr uint32_t FILE_ATTRIBUTE_HIDDEN = 0x02;
inline constexpr uint32_t FILE_ATTRIBUTE_SYSTEM = 0x04;
inline constexpr uint32_t FILE_ATTRIBUTE_DIRECTORY = 0x10;
inline constexpr uint32_t FILE_ATTRIBUTE_ARCHIVE = 0x20;
inline constexpr uint32_t FILE_ATTRIBUTE_NORMAL = 0x80;
inline constexpr uint32_t FILE_ATTRIBUTE_REPARSE_POINT = 0x400;  // a symbolic link
inline constexpr uint32_t INVALID_FILE_ATTRIBUTES = 0xFFFFFFFFu;

// ---- Handles -------------------------------------------------------------------------------

// Opens or creates a file. With CREATE_ALWAYS or OPEN_ALWAYS on an existing file the last
// error is ERROR_ALREADY_EXISTS on success. A file is truncated only after its share check
// passed. Folders cannot be opened (ERROR_ACCESS_DENIED).
THandle WinCreateFile(const QString& name, uint32_t access, uint32_t share, uint32_t disposition,
                      uint32_t attributes = FILE_ATTRIBUTE_NORMAL);
// "*" and "?" over the whole name, compared as given (fold both sides for case-insensitivity).
bool WinWildMatch(QStringView name, QStringView mask);

bool WinCloseHandle(THandle h);
// Reads or writes up to count bytes at the handle's position; *done is set to the bytes
// moved (0 at the end of the file on a read, which is success).
bool WinReadFile(THandle h, void* buffer, uint32_t count, uint32_t* done);
bool WinWriteFile(THandle h, const void* buffer, uint32_t count, uint32_t* done);
// Moves the handle's position; *newPosition may be null. Before 0: ERROR_NEGATIVE_SEEK.
bool WinSetFilePointerEx(THandle h, int64_t distance, int64_t* newPosition, uint32_t method);
bool WinGetFileSizeEx(THandle h, int64_t* size);
// Cuts or extends the file at the handle's position.
bool WinSetEndOfFile(THandle h);
// Cuts or extends the file to size; the position stays.
bool WinSetFileSize(THandle h, int64_t size);
// Sets the file's size, its blocks allocated (so that stores into a mapping of it cannot
// fail for want of space); a smaller size cuts it.
bool WinAllocateFileSize(THandle h, int64_t size);

// ---- What reaches the disk -----------------------------------------------------------------
// A write, a resize or a change through a mapping reaches the disk only when flushed; a new
// name, a rename or a delete only when its folder is flushed. Each of these calls answers
// once the disk holds what it names (SetWinFlushesReachDisk lets a test turn that off).

// The file's data and size (fsync).
bool WinFlushFileBuffers(THandle h);
// The pages of a shared mapping of the file behind h that hold length bytes from address,
// which lies at fileOffset in the file (msync MS_SYNC); not the file's size.
bool WinFlushViewOfFile(THandle h, const void* address, int64_t fileOffset, int64_t length);
// The names in a folder: the files created, renamed or removed in it (fsync of the folder).
bool WinFlushFolder(const QString& folder);
// The folder that holds file.
bool WinFlushFolderOf(const QString& file);

// Byte-range locks among our handles; without failImmediately the call waits. A refused
// lock is ERROR_LOCK_VIOLATION. Ranges reaching into the reserved share bytes are cut
// there. The locks are advisory: reads and writes of other handles are not refused.
bool WinLockFileEx(THandle h, int64_t offset, int64_t length, bool exclusive, bool failImmediately);
bool WinUnlockFile(THandle h, int64_t offset, int64_t length);

// Whether the byte-range locks of handles on path reach the file's other clients, so that they
// exclude other workstations: not on a network file system (its client may keep them to
// itself, as sshfs and FUSE SMB clients do), nor on a share a test installed that keeps them.
bool WinLocksReachOtherClients(const QString& path);

// The modification time of an open file in nanoseconds since 1970 (UTC).
bool WinGetFileTime(THandle h, int64_t* modifiedNs);
bool WinSetFileTime(THandle h, int64_t modifiedNs);

// The descriptor behind a handle, for mmap and fstat.
inline int WinHandleFd(THandle h) { return static_cast<int>(h); }

// What the layer knows of an open handle, for messages that name who holds a file.
struct TWinHandleInfo {
    THandle handle = INVALID_HANDLE_VALUE;
    QString path;  // as resolved at open
    uint32_t access = 0;
    uint32_t share = 0;
    uint64_t threadId = 0;  // the Linux thread id (gettid) of the opener
};
// The open handles of this process on the same file as name (same device and inode).
QList<TWinHandleInfo> WinOpenHandlesOnFile(const QString& name);

// ---- Names ---------------------------------------------------------------------------------

struct TWinFileInfo {
    uint32_t attributes = INVALID_FILE_ATTRIBUTES;
    int64_t size = 0;
    int64_t modifiedNs = 0;  // nanoseconds since 1970 (UTC)
    // The volume and the file's number on it, as its client numbers them.
    uint64_t volume = 0, fileIndex = 0;
};
// Attributes, size and time of a file or folder (links followed).
bool WinGetFileInfo(const QString& name, TWinFileInfo* info);
uint32_t WinGetFileAttributes(const QString& name);
// Only FILE_ATTRIBUTE_READONLY changes anything: it takes away or gives back write rights.
bool WinSetFileAttributes(const QString& name, uint32_t attributes);
// Sets a file's modification time by name.
bool WinSetFileTimeByName(const QString& name, int64_t modifiedNs);

// Deletes a file: ERROR_SHARING_VIOLATION while a handle without FILE_SHARE_DELETE is open,
// ERROR_ACCESS_DENIED for a read-only file or a folder. A link is removed, not its target.
bool WinDeleteFile(const QString& name);
// Moves a file (also to another file system). An existing target is ERROR_ALREADY_EXISTS
// unless replaceExisting; source and a replaced target must not be open without
// FILE_SHARE_DELETE. With writeThrough (MOVEFILE_WRITE_THROUGH) it answers once the move is
// on the disk: the folders of both names are flushed.
bool WinMoveFileEx(const QString& from, const QString& to, bool replaceExisting,
                   bool writeThrough = false);
// Copies a file with its modification time and rights. The copy is written to a temporary
// file in the target's folder and renamed over the target, so the target is the old file
// or the whole new one. The source must not be open for writing by another handle; the
// target must not be open at all.
bool WinCopyFile(const QString& from, const QString& to, bool failIfExists);
// Folders: an existing one is ERROR_ALREADY_EXISTS; removing a non-empty one is
// ERROR_DIR_NOT_EMPTY; removing a link to a folder removes the link.
bool WinCreateDirectory(const QString& name);
bool WinRemoveDirectory(const QString& name);

// Writes data as the whole content of name: a temporary file in the same folder, written,
// flushed to disk and renamed over the target, the folder flushed, so a crash or a power cut
// leaves the old file or the new, and the new one once it answers.
// The target must not be open by another handle without FILE_SHARE_DELETE.
bool WinSaveFileAtomic(const QString& name, const QByteArray& data);

// A whole-file save written piece by piece, as WinSaveFileAtomic writes one at once: Begin
// answers the handle of a temporary file beside the target to write; Commit flushes it, renames
// it over the target (keeping the target's rights) and flushes the folder, so a crash or a power
// cut leaves the old file or the new one, and the new one once Commit answered. A replacement
// not committed leaves nothing behind.
class TWinFileReplacement {
public:
    TWinFileReplacement() = default;
    ~TWinFileReplacement();
    TWinFileReplacement(const TWinFileReplacement&) = delete;
    TWinFileReplacement& operator=(const TWinFileReplacement&) = delete;

    // INVALID_HANDLE_VALUE with the last error when the temporary cannot be made.
    THandle Begin(const QString& target);
    bool Commit();
    void Abandon();

private:
    QString fTarget, fTemp;
    THandle fHandle = INVALID_HANDLE_VALUE;
    int fMode = -1;
};

// ---- Search --------------------------------------------------------------------------------

// The run-time library's search attributes.
inline constexpr int faReadOnly = 0x01;
inline constexpr int faHidden = 0x02;
inline constexpr int faSysFile = 0x04;
inline constexpr int faVolumeID = 0x08;
inline constexpr int faDirectory = 0x10;
inline constexpr int faArchive = 0x20;
inline constexpr int faNormal = 0x80;
inline constexpr int faSymLink = 0x400;
inline constexpr int faAnyFile = 0x1FF;

namespace detail {
struct TWinFindState;
}

// A directory search. Time is the entry's DOS date-time (local time).
struct TSearchRec {
    int32_t Time = 0;
    int64_t Size = 0;
    int Attr = 0;
    QString Name;
    int ExcludeAttr = 0;
    int64_t ModifiedNs = 0;
    std::shared_ptr<detail::TWinFindState> FindHandle;
};

// Starts a search for path, whose last part may hold "*" and "?" (matched without regard
// to case; "*.*" matches every name). An entry is found unless it has one of the
// attributes hidden, system, volume or directory that attr does not include. Folders list
// "." and ".." first, as on Windows. Answers 0, ERROR_FILE_NOT_FOUND when nothing
// matches, ERROR_PATH_NOT_FOUND when the folder is missing.
int FindFirst(const QString& path, int attr, TSearchRec& rec);
// The next entry, or ERROR_NO_MORE_FILES.
int FindNext(TSearchRec& rec);
void FindClose(TSearchRec& rec);
