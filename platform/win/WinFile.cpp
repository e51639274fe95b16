/*
 * Carries Windows file semantics over to POSIX calls: handles with share modes, range locks,
 * attributes, moves, copies, whole-file saves and wildcard searches. A handle is the file
 * descriptor itself; a table guarded by one mutex adds its path, access and locked ranges, which
 * reading, locking and the fault checks consult. Calls on a name first turn it into a native path
 * and ask the fault hook, then make the system call and translate errno into the last error. Share
 * modes and range locks are kernel locks, so they also hold between processes. Whole-file writes
 * fill a temporary file beside the target, flush it, rename it over the target and flush the
 * folder, in that order. An optional share object can change the answers as a network client
 * would, and an observer is told of changes and flushes.
 */
#include "platform/win/WinFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSysInfo>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <map>
#include <mutex>
#include <random>
#include <vector>

#include "platform/rtl/FileDate.h"
#include "platform/win/WinFolders.h"
#include "platform/win/WinPath.h"

namespace {

// ---- Share modes on reserved bytes ---------------------------------------------------------
//
// Each handle holds shared (read) locks far beyond any data: one byte per access it has and
// one per access it denies to others. An opener first places its own bytes, then looks for
// a conflicting holder and backs out if it finds one, so two racing openers can both fail
// (and retry) but never both succeed.

constexpr int64_t kReservedBase = 0x7FFFFFFF00000000LL;
// Offsets from kReservedBase. UnlockShareBytes releases offsets 0 to 15 in one call, so a new byte
// must stay below 16.
enum ShareByte : int64_t {
    kHasRead = 1,
    kHasWrite = 2,
    kHasDelete = 3,
    kDeniesRead = 4,
    kDeniesWrite = 5,
    kDeniesDelete = 6,
};

// Open file description locks belong to this one open of the file, not to the process: two handles
// in the same process conflict as two processes would, and closing one handle leaves the other's
// bytes in place. The call never waits. The zeroed struct matters, since these commands demand
// l_pid to be 0.
bool LockByte(int fd, int64_t byte, short type) {
    struct flock lock = {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = kReservedBase + byte;
    lock.l_len = 1;
    return fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

// True when another open file description holds a lock on the byte.
bool ByteHeldByOther(int fd, int64_t byte) {
    struct flock lock = {};
    // Asks about a write lock because that collides with shared locks too; a read lock query would
    // not notice the shared bytes that LockByte places. Locks of fd's own description never count
    // as a conflict.
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = kReservedBase + byte;
    lock.l_len = 1;
    // A query that fails counts as "not held", so a file system without these locks does not block
    // opens.
    if (fcntl(fd, F_OFD_GETLK, &lock) != 0) return false;
    return lock.l_type != F_UNLCK;
}

// Releases by range, so bytes that were never placed need no bookkeeping.
void UnlockShareBytes(int fd) {
    struct flock lock = {};
    lock.l_type = F_UNLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = kReservedBase;
    lock.l_len = 16;
    fcntl(fd, F_OFD_SETLK, &lock);
}

// Places the bytes for access/share on fd and checks them against the other holders.
// Answers 0 or ERROR_SHARING_VIOLATION (the bytes are then released again).
uint32_t ClaimShare(int fd, uint32_t access, uint32_t share) {
    // One row per kind of access. A handle's "has" byte collides with another's "denies" byte of
    // the same row, and the other way round.
    struct Rule {
        bool has;
        int64_t hasByte;
        bool denies;
        int64_t deniesByte;
    };
    // For example, GENERIC_READ with FILE_SHARE_READ alone places bytes 1, 5 and 6. It then
    // conflicts with a holder of byte 4 (denies reading), 2 (has write access) or 3 (has delete
    // access).
    const Rule rules[] = {
        {(access & GENERIC_READ) != 0, kHasRead, (share & FILE_SHARE_READ) == 0, kDeniesRead},
        {(access & GENERIC_WRITE) != 0, kHasWrite, (share & FILE_SHARE_WRITE) == 0, kDeniesWrite},
        {(access & DELETE_ACCESS) != 0, kHasDelete, (share & FILE_SHARE_DELETE) == 0,
         kDeniesDelete},
    };
    // Only shared locks go on these bytes, and range locks end below kReservedBase, so placing
    // them does not collide with other handles. Conflicts show up only in the queries further
    // down.
    bool placed = true;
    for (const Rule& r : rules) {
        // LockByte stands left of && so that the remaining bytes are still tried after one has
        // failed.
        if (r.has) placed = LockByte(fd, r.hasByte, F_RDLCK) && placed;
        if (r.denies) placed = LockByte(fd, r.deniesByte, F_RDLCK) && placed;
    }
    // A descriptor that cannot hold read locks (opened write-only) takes part without them.
    if (!placed && errno == EBADF) return ERROR_SUCCESS;
    // The search starts only when all own bytes are placed. Looking first and placing afterwards
    // would let two openers both see a free file and both go on.
    bool conflict = false;
    for (const Rule& r : rules) {
        if (r.has && ByteHeldByOther(fd, r.deniesByte)) conflict = true;
        if (r.denies && ByteHeldByOther(fd, r.hasByte)) conflict = true;
    }
    if (!conflict) return ERROR_SUCCESS;
    // Needed although callers close fd after a violation: until then the bytes of a failed open
    // would turn other openers away.
    UnlockShareBytes(fd);
    return ERROR_SHARING_VIOLATION;
}

// ---- Handle table --------------------------------------------------------------------------

struct HandleEntry {
    // The descriptor, path, access, share mode and opening thread, as WinOpenHandlesOnFile hands
    // them out.
    TWinHandleInfo info;
    // Device and inode identify the file whatever name it was opened by, so hard links and links
    // lead to the same entry.
    dev_t dev = 0;
    ino_t ino = 0;
    // The byte ranges this handle has locked (start, end), as WinLockFileEx placed them.
    std::vector<std::pair<int64_t, int64_t>> locks;
    // On a share whose locks do not reach other clients: they are only noted, never placed.
    bool locksUnseen = false;
    uint64_t serial = 0;  // the open's place in the order of the process's opens
};

// Guards the map from Handles(). It is not recursive, and HandleLocksUnseen, PathOfHandle and
// NotLockedByHandle take it themselves, so none of them may be called while it is held.
std::mutex gHandleMutex;
std::map<int, HandleEntry>& Handles() {
    // Built on first use, so handles may be opened during the start-up of other static objects.
    static std::map<int, HandleEntry> handles;
    return handles;
}
// Counts successful WinCreateFile calls: the first handle gets 1, and WinHandlesOpened answers the
// highest serial given so far.
std::atomic<uint64_t> gHandleSerial{0};

// The seams' answer for an operation through handle h: the fault hook (which names no path
// for these), then the share, which may have lost the handle.
bool HandleFault(TWinFileOp op, THandle h) {
    if (detail::WinFault(op, QString())) return true;
    const std::shared_ptr<IWinShare> share = detail::WinShare();
    if (!share) return false;
    QString path;
    uint64_t serial = 0;
    {
        // Path and serial are copied out so that the share is asked with the mutex free.
        std::lock_guard lock(gHandleMutex);
        const auto it = Handles().find(int(h));
        // A descriptor that is not in the table, such as the temporary file of a
        // TWinFileReplacement, has no path to ask the share about and passes.
        if (it == Handles().end()) return false;
        path = it->second.info.path;
        serial = it->second.serial;
    }
    const int err = share->FailHandle(path, serial);
    if (err == 0) return false;
    SetLastError(WinErrorFromErrno(err));
    return true;
}

// The kernel's thread id, stored with each handle to tell which thread opened it.
uint64_t CurrentThreadId() { return uint64_t(syscall(SYS_gettid)); }

// ---- Helpers -------------------------------------------------------------------------------

QByteArray Encode(const QString& path) { return QFile::encodeName(path); }

// Whether locks on path reach the file's other clients (a test's share may say no).
bool LocksSeen(const QString& path) {
    const std::shared_ptr<IWinShare> share = detail::WinShare();
    return !share || share->LocksSeen(path);
}

// Whether CREATE_NEW can rely on the exclusive creation of a file, which holds when no share is
// set. When the share says no, WinCreateFile neither refuses an existing file nor uses O_EXCL.
bool CreatesExclusively(const QString& path) {
    const std::shared_ptr<IWinShare> share = detail::WinShare();
    return !share || share->CreatesExclusively(path);
}

// A descriptor unknown to the table answers false, so its locks are really placed.
bool HandleLocksUnseen(int fd) {
    std::lock_guard lock(gHandleMutex);
    const auto it = Handles().find(fd);
    return it != Handles().end() && it->second.locksUnseen;
}

QString PathOfHandle(int fd) {
    std::lock_guard lock(gHandleMutex);
    const auto it = Handles().find(fd);
    return it != Handles().end() ? it->second.info.path : QString();
}

// A look-up of path by name (result: its lstat's or stat's) as the share's client answers it.
int ClientLookUp(const QString& path, int result) {
    const std::shared_ptr<IWinShare> share = detail::WinShare();
    if (!share) return result;
    // The share gets the errno of the local look-up, or 0 if that succeeded. Its answer 0 keeps
    // the local result, also a failed one; another value becomes errno, so callers handle it like
    // a failed system call.
    const int err = share->LookUp(path, result == 0 ? 0 : errno);
    if (err == 0) return result;
    errno = err;
    return -1;
}

// fstat and lstat as the share's client answers them. A FUSE client (smbnetfs, sshfs) answers
// from the kernel's attribute cache, which keeps another workstation's change of a file's size
// or time unseen for a while, even across a new open: fromServer asks the server first, with a
// forced statx (on a local disk it costs nothing).
int ClientFstat(int fd, struct stat& st, bool fromServer) {
    // The contents go unused: the forced request only refreshes the kernel's cached attributes,
    // which fstat then reads. Its failure is ignored, leaving a plain fstat.
    struct statx sx;
    if (fromServer)
        statx(fd, "", AT_EMPTY_PATH | AT_STATX_FORCE_SYNC, STATX_SIZE | STATX_MTIME, &sx);
    if (fstat(fd, &st) != 0) return -1;
    if (const std::shared_ptr<IWinShare> share = detail::WinShare())
        share->Attributes(PathOfHandle(fd), fromServer, st);
    return 0;
}

// The by-name counterpart of ClientFstat. A link is looked at itself and not followed, in the
// statx as in the lstat.
int ClientLstat(const QString& path, struct stat& st, bool fromServer) {
    const QByteArray raw = Encode(path);
    struct statx sx;
    if (fromServer)
        statx(AT_FDCWD, raw.constData(), AT_SYMLINK_NOFOLLOW | AT_STATX_FORCE_SYNC,
              STATX_SIZE | STATX_MTIME, &sx);
    if (ClientLookUp(path, lstat(raw.constData(), &st)) != 0) return -1;
    if (const std::shared_ptr<IWinShare> share = detail::WinShare())
        share->Attributes(path, fromServer, st);
    return 0;
}

// rename(2) and unlink(2) as the share answers them.
int RenamePath(const QString& from, const QString& to) {
    // A refusal is turned into errno and -1, so callers need not tell it from a rename that the
    // system refused.
    if (const std::shared_ptr<IWinShare> share = detail::WinShare()) {
        if (const int err = share->RefuseRename(from, to)) {
            errno = err;
            return -1;
        }
    }
    return rename(Encode(from).constData(), Encode(to).constData());
}

int UnlinkPath(const QString& path) {
    if (const std::shared_ptr<IWinShare> share = detail::WinShare()) {
        if (const int err = share->RefuseRemove(path)) {
            errno = err;
            return -1;
        }
    }
    return unlink(Encode(path).constData());
}

// Events about a bare name (rename, delete, folder flush) carry fd -1; events on an open file
// carry its descriptor. Without an observer no event is built.
void Tell(TWinFileEventKind kind, int fd, const QString& path = QString(),
          const QString& path2 = QString(), int64_t offset = 0, int64_t length = 0,
          const void* data = nullptr) {
    if (!detail::WinObserved()) return;
    detail::WinTell({kind, fd, path, path2, offset, length, data});
}

// Returns false so that a caller can set the code and leave in one statement.
bool Fail(uint32_t code) {
    SetLastError(code);
    return false;
}

// Reads errno, so nothing that may change it should run between the failed call and this one.
bool FailErrno() {
    SetLastErrorFromErrno();
    return false;
}

// ERROR_FILE_NOT_FOUND when the folder of path exists, ERROR_PATH_NOT_FOUND when it does not,
// else why the folder cannot be looked at: a share that dropped is no missing folder.
uint32_t MissingCode(const QString& path) {
    // Trailing slashes go first, else the name itself would be taken for its folder: "/a/b/"
    // becomes "/a/b", whose folder is "/a".
    QString folder = path;
    while (folder.endsWith(QLatin1Char('/')) && folder.size() > 1) folder.chop(1);
    const qsizetype slash = folder.lastIndexOf(QLatin1Char('/'));
    // A bare name lies in the current folder, so only the file can be missing.
    if (slash < 0) return ERROR_FILE_NOT_FOUND;
    folder = slash == 0 ? QStringLiteral("/") : folder.left(slash);
    struct stat st;
    // A plain file standing where the folder should be also makes the path wrong, not just the
    // file.
    if (stat(Encode(folder).constData(), &st) == 0)
        return S_ISDIR(st.st_mode) ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
    if (errno == ENOENT || errno == ENOTDIR) return ERROR_PATH_NOT_FOUND;
    return WinErrorFromErrno(errno);
}

// ENOENT alone does not say whether the file or its folder is missing, and Windows has a code for
// each, so only this errno costs a second look-up.
uint32_t ErrnoCode(int err, const QString& path) {
    if (err == ENOENT) return MissingCode(path);
    return WinErrorFromErrno(err);
}

bool FailPath(const QString& path) {
    SetLastError(ErrnoCode(errno, path));
    return false;
}

// The owner's write bit alone decides, whatever the group and other bits say. WinSetFileAttributes
// sets and clears this same bit.
bool IsReadOnlyMode(mode_t mode) { return (mode & S_IWUSR) == 0; }

int64_t StatMtimeNs(const struct stat& st) {
    // Seconds are widened to 64 bits before the multiplication: 2 s and 5 ns give 2000000005.
    return int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

// Callers pass the link's target in st and the link's nature in isLink, so a link to a folder
// shows as a directory and a reparse point at once. Whatever is not a folder carries the archive
// flag.
uint32_t AttributesOf(const struct stat& st, bool isLink) {
    uint32_t attributes = S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE;
    if (IsReadOnlyMode(st.st_mode)) attributes |= FILE_ATTRIBUTE_READONLY;
    if (isLink) attributes |= FILE_ATTRIBUTE_REPARSE_POINT;
    return attributes;
}

// Gives "." for "a.txt", "/" for "/a.txt" and "/x" for "/x/a.txt", so the result can be opened as
// a folder in each case.
QString FolderOf(const QString& path) {
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash < 0) return QStringLiteral(".");
    if (slash == 0) return QStringLiteral("/");
    return path.left(slash);
}

// Without a slash lastIndexOf gives -1, and mid(0) answers the whole name.
QString NameOf(const QString& path) { return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1); }

// Opens an existing file only to take part in the share check of a name operation; the caller
// closes it again before it renames or removes the file, which a share refuses while it is open.
// Answers -1 with the last error set when the check fails; a file that cannot be opened
// for reading is let through without a check (answer -2).
int ClaimForNameOp(const QString& path, uint32_t access, uint32_t share) {
    // Bytes that other clients cannot see would prove nothing, so the check is left out.
    if (!LocksSeen(path)) return -2;
    // O_NOFOLLOW makes a link end in -2 instead of claiming its target, and O_NONBLOCK keeps the
    // open of a named pipe from waiting for a writer.
    const int fd = open(Encode(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return -2;
    const uint32_t code = ClaimShare(fd, access, share);
    if (code != ERROR_SUCCESS) {
        close(fd);
        SetLastError(code);
        return -1;
    }
    return fd;
}

// Takes the answers -1 and -2 as well and does nothing for them. Closing the descriptor also drops
// its share bytes.
void ReleaseNameOp(int fd) {
    if (fd >= 0) close(fd);
}

// The writer of a temporary file: process id and machine, so that a later save on the same
// machine can tell a temporary file left by a killed writer from one being written.
QString TempOwnerTag() {
    static const QString host = [] {
        QString h = QSysInfo::machineHostName();
        // Leaves no dot or "@" in the host name, as RemoveOrphanedTemps splits the file name at
        // these: "my.pc" becomes "my_pc".
        h.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9_-]")), QStringLiteral("_"));
        return h;
    }();
    return QString::number(getpid()) + QLatin1Char('@') + host;
}

QString UniqueTempName(const QString& target) {
    static std::mutex mutex;
    // The shift binds tighter than ^, so the process id is mixed into the upper half of the seed,
    // and two processes differ even if their random devices agreed.
    static std::mt19937_64 random(std::random_device{}() ^ uint64_t(getpid()) << 32);
    uint64_t value;
    {
        // The generator is shared by all threads and does not guard itself.
        std::lock_guard lock(mutex);
        value = random();
    }
    // For "/d/a.txt", process 123 and host "pc" this gives "/d/.a.txt.123@pc.<base 36
    // number>.tmp". It lies in the target's folder because a rename only replaces a file at one
    // stroke within one file system. RemoveOrphanedTemps parses this form, so both must change
    // together.
    return FolderOf(target) + QLatin1Char('/') + QLatin1Char('.') + NameOf(target) +
           QLatin1Char('.') + TempOwnerTag() + QLatin1Char('.') + QString::number(value, 36) +
           QStringLiteral(".tmp");
}

// Removes the temporary files of earlier saves of target whose writer on this machine is
// gone; those of live processes and of other machines stay.
void RemoveOrphanedTemps(const QString& target) {
    const QString prefix = QLatin1Char('.') + NameOf(target) + QLatin1Char('.');
    const QString host = TempOwnerTag().section(QLatin1Char('@'), 1);
    const QDir folder(FolderOf(target));
    // The names start with a dot, so they are listed only with QDir::Hidden.
    const QStringList names =
        folder.entryList({prefix + QStringLiteral("*.tmp")}, QDir::Files | QDir::Hidden);
    static const QRegularExpression owner(QStringLiteral("^(\\d+)@([^.]+)\\.[0-9a-z]+\\.tmp$"));
    for (const QString& name : names) {
        if (!name.startsWith(prefix)) continue;  // the pattern ignores case
        const QRegularExpressionMatch m = owner.match(name.mid(prefix.size()));
        if (!m.hasMatch() || m.captured(2) != host) continue;
        const pid_t pid = pid_t(m.captured(1).toLongLong());
        // Signal 0 only asks whether the process exists. Just ESRCH proves it gone; EPERM means a
        // live process of another user, whose file stays.
        if (pid <= 0 || pid == getpid() || kill(pid, 0) == 0 || errno != ESRCH) continue;
        if (UnlinkPath(folder.filePath(name)) == 0)
            Tell(TWinFileEventKind::Delete, -1, folder.filePath(name));
    }
}

// Writes a fresh file from its start.
bool WriteAll(int fd, const char* data, int64_t size) {
    int64_t at = 0;
    while (size > 0) {
        // write may take fewer bytes than offered, so the loop moves on by what was taken. One
        // call is limited to 1 GiB, which keeps the count within what a single write can report.
        const ssize_t n = write(fd, data, size_t(std::min<int64_t>(size, 1 << 30)));
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        Tell(TWinFileEventKind::Write, fd, QString(), QString(), at, n, data);
        data += n;
        size -= n;
        at += n;
    }
    return true;
}

// With flushing switched off the fsync is skipped but the event is still told, so an observer sees
// the same order of steps either way.
bool SyncFile(int fd) {
    if (WinFlushesReachDisk() && fsync(fd) != 0) return false;
    Tell(TWinFileEventKind::FlushFile, fd);
    return true;
}

// Flushing a file does not secure its name: a created or renamed entry is on disk only once its
// folder is flushed too.
bool SyncFolder(const QString& folder) {
    if (WinFlushesReachDisk()) {
        const int fd = open(Encode(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) return false;
        const bool ok = fsync(fd) == 0;
        // close may change errno, which the caller turns into the error code.
        const int err = errno;
        close(fd);
        errno = err;
        if (!ok) return false;
    }
    Tell(TWinFileEventKind::FlushFolder, -1, folder);
    return true;
}

// Creates a fresh temporary file beside target; answers its descriptor or -1 (errno set).
int CreateTempBeside(const QString& target, QString& tempName, mode_t mode) {
    RemoveOrphanedTemps(target);
    // Only a name already taken is worth another try; other errors would come back each time.
    // O_EXCL ensures that an existing file is never reused. The mode is cut by the umask here, so
    // callers that need exact bits set them again with fchmod.
    for (int attempt = 0; attempt < 16; ++attempt) {
        tempName = UniqueTempName(target);
        const int fd =
            open(Encode(tempName).constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0) Tell(TWinFileEventKind::Created, fd, tempName);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    // All 16 names were taken, and errno still says EEXIST.
    return -1;
}

// The last step of a whole-file write: a complete temporary file (code 0) is renamed over
// the target and the folder synced; otherwise the temporary file goes. Answers the code.
// A share may have made a rename whose answer it lost or gave too late (a FUSE client's
// reply time-out): the temporary file gone and the target holding the whole new file is the
// rename made, and not a save to report as failed.
bool RenameWasMade(const QString& tempName, const QString& target, const QByteArray& data) {
    struct stat st;
    // Only a temporary file that is certainly gone hints at a rename made. Any other failure of
    // the look-up leaves the question open and counts as no.
    if (lstat(Encode(tempName).constData(), &st) == 0 || errno != ENOENT) return false;
    QFile file(target);
    // The sizes are compared first, so that a target of another length is not read in.
    return file.open(QIODevice::ReadOnly) && file.size() == data.size() && file.readAll() == data;
}

// written: the temporary file's bytes, when known, to tell a rename made whose answer failed.
uint32_t PutTempInPlace(const QString& tempName, const QString& target, uint32_t code,
                        const QByteArray* written = nullptr) {
    if (code == ERROR_SUCCESS) {
        const int renamed = RenamePath(tempName, target);
        // Saved at once, because RenameWasMade makes further system calls.
        const int err = errno;
        if (renamed != 0 && !(written && RenameWasMade(tempName, target, *written)))
            code = ErrnoCode(err, target);
        else
            Tell(TWinFileEventKind::Rename, -1, tempName, target);
    }
    if (code != ERROR_SUCCESS) {
        // The target has not been touched at this point, so removing the temporary file brings
        // back the state before the write.
        if (UnlinkPath(tempName) == 0) Tell(TWinFileEventKind::Delete, -1, tempName);
    } else if (!SyncFolder(FolderOf(target))) {
        // The new file already stands under its name here; the code says only that the rename may
        // not have reached the disk.
        code = WinErrorFromErrno(errno);
    }
    return code;
}

// The target of a replacement must be writable and not held by others.
// Answers the claim descriptor (>= -2) or -1 with the last error set.
int ClaimTargetForReplace(const QString& target, uint32_t share) {
    struct stat st;
    // No target means nothing to claim, and the write goes on.
    if (lstat(Encode(target).constData(), &st) != 0) return -2;
    if (S_ISDIR(st.st_mode)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return -1;
    }
    // A link's own permission bits say nothing about its target, so they are not judged.
    if (!S_ISLNK(st.st_mode) && IsReadOnlyMode(st.st_mode)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return -1;
    }
    // Claims deletion and writing, so a handle that denies either one blocks the replacement. What
    // share leaves out also blocks holders with that access: with 0, another handle reading the
    // file is enough.
    return ClaimForNameOp(target, DELETE_ACCESS | GENERIC_WRITE, share);
}

}  // namespace

// ---- Wildcards -----------------------------------------------------------------------------

// Backtracks only to the last "*", so long names against many stars stay linear-ish.
bool WinWildMatch(QStringView name, QStringView mask) {
    // starM is the place of the last "*" and starN where the text after it was last tried. For
    // "aab" against "*ab" the first try takes "a" and fails at the second "a"; starN moves to 1,
    // and "ab" then matches. The comparison is exact, so a caller that ignores case must fold both
    // sides first.
    qsizetype n = 0, m = 0, starM = -1, starN = 0;
    while (n < name.size()) {
        if (m < mask.size() && (mask[m] == u'?' || mask[m] == name[n])) {
            ++n;
            ++m;
        } else if (m < mask.size() && mask[m] == u'*') {
            starM = m++;
            starN = n;
        } else if (starM >= 0) {
            m = starM + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (m < mask.size() && mask[m] == u'*') ++m;
    // Once the name is used up only stars may be left in the mask, as they match nothing too: "a"
    // fits "a*" but not "a?".
    return m == mask.size();
}

// ---- Handles -------------------------------------------------------------------------------

uint64_t detail::WinHandlesOpened() { return gHandleSerial.load(); }

// Looks the file up and refuses what Windows would refuse, opens it, claims the share mode and
// only then empties it. That order keeps CREATE_ALWAYS and TRUNCATE_EXISTING from clearing a file
// that another handle protects. On success the descriptor is the handle, and WinCloseHandle must
// give it back.
THandle WinCreateFile(const QString& name, uint32_t access, uint32_t share, uint32_t disposition,
                      uint32_t attributes) {
    const QString path = WinNativePath(name);
    if (detail::WinFault(TWinFileOp::Open, path)) return INVALID_HANDLE_VALUE;
    if (path.isEmpty()) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    const QByteArray raw = Encode(path);
    const bool wantsWrite = (access & GENERIC_WRITE) != 0;

    struct stat st;
    // stat follows links, so a link to a folder is refused just as the folder itself.
    const bool existed = ClientLookUp(path, stat(raw.constData(), &st)) == 0;
    const int lookedUp = existed ? 0 : errno;
    if (existed && S_ISDIR(st.st_mode)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    const bool exclusive = disposition == CREATE_NEW && CreatesExclusively(path);
    if (existed && exclusive) {
        SetLastError(ERROR_FILE_EXISTS);
        return INVALID_HANDLE_VALUE;
    }
    // A file that did not exist is empty already, so it is neither truncated nor reported as
    // resized.
    const bool truncates =
        existed && (disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING);
    // Windows refuses writing to a read-only file even to its owner (and to root).
    if (existed && (wantsWrite || truncates) && IsReadOnlyMode(st.st_mode)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }

    int flags = O_CLOEXEC;
    // Writing alone is also opened for reading and writing, because the share bytes are read locks
    // and need a readable descriptor.
    flags |= (wantsWrite || truncates) ? O_RDWR : O_RDONLY;
    switch (disposition) {
        case CREATE_NEW:
            flags |= O_CREAT | (exclusive ? O_EXCL : O_TRUNC);
            break;
        case CREATE_ALWAYS:
        case OPEN_ALWAYS:
            flags |= O_CREAT;
            break;
        case OPEN_EXISTING:
        case TRUNCATE_EXISTING:
            break;
        default:
            SetLastError(ERROR_INVALID_PARAMETER);
            return INVALID_HANDLE_VALUE;
    }
    // A name the client answers missing is not opened as one that is there.
    if (lookedUp == ENOENT && !(flags & O_CREAT)) {
        errno = lookedUp;
        FailPath(path);
        return INVALID_HANDLE_VALUE;
    }
    // Takes effect for later opens: the descriptor that creates a 0444 file can still write to it.
    // The kernel also removes the umask's bits.
    const mode_t mode = (attributes & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;
    int fd = open(raw.constData(), flags, mode);
    // The file may be writable but not readable for this user. If the caller did not ask to read,
    // a write-only descriptor will do; ClaimShare then lets it through without share bytes.
    if (fd < 0 && errno == EACCES && (flags & O_ACCMODE) == O_RDWR && !(access & GENERIC_READ))
        fd = open(raw.constData(), (flags & ~O_ACCMODE) | O_WRONLY, mode);
    if (fd < 0) {
        FailPath(path);
        return INVALID_HANDLE_VALUE;
    }
    const bool created = !existed;
    const bool locksSeen = LocksSeen(path);
    const uint32_t code = locksSeen ? ClaimShare(fd, access, share) : ERROR_SUCCESS;
    if (code != ERROR_SUCCESS) {
        close(fd);
        // A file we just created for this open goes again with it.
        if (created) UnlinkPath(path);
        SetLastError(code);
        return INVALID_HANDLE_VALUE;
    }
    if (truncates && ftruncate(fd, 0) != 0) {
        SetLastErrorFromErrno();
        const uint32_t err = GetLastError();
        close(fd);
        SetLastError(err);
        return INVALID_HANDLE_VALUE;
    }
    if (created) Tell(TWinFileEventKind::Created, fd, path);
    if (truncates) Tell(TWinFileEventKind::Resize, fd, QString(), QString(), 0);
    {
        struct stat opened;
        // Identity is taken from the open descriptor, since the earlier stat went by name and
        // found nothing for a new file.
        fstat(fd, &opened);
        HandleEntry entry;
        entry.info = {fd, path, access, share, CurrentThreadId()};
        entry.dev = opened.st_dev;
        entry.ino = opened.st_ino;
        entry.locksUnseen = !locksSeen;
        entry.serial = ++gHandleSerial;
        std::lock_guard lock(gHandleMutex);
        // Replaces any entry left under the same number, since the kernel hands out closed
        // descriptor numbers again.
        Handles()[fd] = entry;
    }
    // ERROR_ALREADY_EXISTS here goes with a valid handle: it tells the caller that an existing
    // file was opened and not a new one made.
    SetLastError(existed && (disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS)
                     ? ERROR_ALREADY_EXISTS
                     : ERROR_SUCCESS);
    return fd;
}

bool WinCloseHandle(THandle h) {
    if (h < 0) return Fail(ERROR_INVALID_HANDLE);
    {
        std::lock_guard lock(gHandleMutex);
        // The entry goes before the descriptor. After close another thread may at once get the
        // same number, and erasing then would remove its new entry.
        Handles().erase(int(h));
    }
    if (close(int(h)) != 0) return FailErrno();
    SetLastError(ERROR_SUCCESS);
    return true;
}

namespace {

// The parts of [start, end) that none of the handle's own locks covers.
std::vector<std::pair<int64_t, int64_t>> NotLockedByHandle(int fd, int64_t start, int64_t end) {
    // A second lock by the same open file description does not conflict but converts the first: a
    // read lock over the handle's own exclusive lock would weaken it, and the unlock afterwards
    // would drop it. Hence reads lock only the gaps.
    std::vector<std::pair<int64_t, int64_t>> own;
    {
        std::lock_guard lock(gHandleMutex);
        const auto it = Handles().find(fd);
        if (it != Handles().end()) own = it->second.locks;
    }
    // The walk below needs ascending starts. With own locks [10,20) and [30,40), the range [5,35)
    // gives [5,10) and [20,30); start has then moved to 40, past the end.
    std::sort(own.begin(), own.end());
    std::vector<std::pair<int64_t, int64_t>> parts;
    for (const auto& [a, b] : own) {
        if (b <= start || a >= end) continue;
        if (a > start) parts.push_back({start, a});
        // max keeps start from moving back when one own lock lies inside another.
        start = std::max(start, b);
    }
    if (start < end) parts.push_back({start, end});
    return parts;
}

// Does not wait for other holders. start must be below end, since a length of 0 would mean "to the
// end of the file, however far it grows".
bool SetRangeLock(int fd, int64_t start, int64_t end, short type) {
    struct flock lock = {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = start;
    lock.l_len = end - start;
    int result;
    do {
        result = fcntl(fd, F_OFD_SETLK, &lock);
    } while (result != 0 && errno == EINTR);
    return result == 0;
}

// A read holds a shared lock on its range while it reads, so that a range another handle
// has locked cannot be read, as on Windows, where such a read fails.
class TReadLock {
public:
    TReadLock(int fd, int64_t start, int64_t length) : fFd(fd) {
        // Takes no lock when the position is unknown (lseek gave -1), nothing is to be read, the
        // range starts in the reserved bytes, or the handle's locks are only noted.
        if (start < 0 || length <= 0 || start >= kReservedBase || HandleLocksUnseen(fd)) return;
        for (const auto& part :
             NotLockedByHandle(fd, start, std::min(start + length, kReservedBase))) {
            // Stops at the first part that another handle has locked; the parts taken before it
            // are released by the destructor.
            if (!SetRangeLock(fd, part.first, part.second, F_RDLCK)) {
                // A handle without read access cannot hold read locks: it cannot read either.
                fRefused = errno != EBADF;
                break;
            }
            fParts.push_back(part);
        }
    }
    ~TReadLock() {
        // Unlocks just the parts taken here, so the handle's own range locks outlive the read.
        for (const auto& [a, b] : fParts) SetRangeLock(fFd, a, b, F_UNLCK);
    }
    // A copy would release the same ranges when it ends, while the other object still relies on
    // them.
    TReadLock(const TReadLock&) = delete;
    TReadLock& operator=(const TReadLock&) = delete;
    bool Refused() const { return fRefused; }

private:
    int fFd;
    bool fRefused = false;
    std::vector<std::pair<int64_t, int64_t>> fParts;
};

}  // namespace

bool WinReadFile(THandle h, void* buffer, uint32_t count, uint32_t* done) {
    if (done) *done = 0;
    if (HandleFault(TWinFileOp::Read, h)) return false;
    // Covers count bytes from the current position and stays until the function returns, past the
    // read itself.
    const TReadLock lock(int(h), int64_t(lseek(int(h), 0, SEEK_CUR)), count);
    if (lock.Refused()) return Fail(ERROR_LOCK_VIOLATION);
    for (;;) {
        const ssize_t n = read(int(h), buffer, count);
        if (n >= 0) {
            // Fewer bytes than asked for, or 0 at the end of the file, still count as success; the
            // caller has to look at *done.
            if (done) *done = uint32_t(n);
            SetLastError(ERROR_SUCCESS);
            return true;
        }
        if (errno != EINTR) return FailErrno();
    }
}

bool WinWriteFile(THandle h, const void* buffer, uint32_t count, uint32_t* done) {
    if (done) *done = 0;
    if (HandleFault(TWinFileOp::Write, h)) return false;
    const char* data = static_cast<const char*>(buffer);
    uint32_t written = 0;
    // Only the event needs the position, so without an observer the extra call is saved.
    const int64_t at = detail::WinObserved() ? int64_t(lseek(int(h), 0, SEEK_CUR)) : 0;
    while (written < count) {
        const ssize_t n = write(int(h), data + written, count - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            // What was written before the error stays in the file, so its count is reported along
            // with the failure.
            if (done) *done = written;
            Tell(TWinFileEventKind::Write, int(h), QString(), QString(), at, written, data);
            return FailErrno();
        }
        written += uint32_t(n);
    }
    Tell(TWinFileEventKind::Write, int(h), QString(), QString(), at, written, data);
    if (done) *done = written;
    SetLastError(ERROR_SUCCESS);
    return true;
}

// A position beyond the end is accepted and leaves the size as it is; the file grows only by a
// later write or WinSetEndOfFile.
bool WinSetFilePointerEx(THandle h, int64_t distance, int64_t* newPosition, uint32_t method) {
    if (HandleFault(TWinFileOp::Seek, h)) return false;
    int whence = SEEK_SET;
    if (method == FILE_CURRENT)
        whence = SEEK_CUR;
    else if (method == FILE_END)
        whence = SEEK_END;
    else if (method != FILE_BEGIN)
        return Fail(ERROR_INVALID_PARAMETER);
    const off_t result = lseek(int(h), off_t(distance), whence);
    // The method is valid by now, so EINVAL means that the position would fall before the start of
    // the file.
    if (result < 0) return errno == EINVAL ? Fail(ERROR_NEGATIVE_SEEK) : FailErrno();
    if (newPosition) *newPosition = result;
    SetLastError(ERROR_SUCCESS);
    return true;
}

bool WinGetFileSizeEx(THandle h, int64_t* size) {
    if (HandleFault(TWinFileOp::Size, h)) return false;
    struct stat st;
    // Asks the server first, because another workstation may have changed the size since the
    // kernel cached it.
    if (ClientFstat(int(h), st, true) != 0) return FailErrno();
    if (size) *size = st.st_size;
    SetLastError(ERROR_SUCCESS);
    return true;
}

// Cuts or extends the file at the handle's current position, which itself does not move.
bool WinSetEndOfFile(THandle h) {
    const off_t position = lseek(int(h), 0, SEEK_CUR);
    if (position < 0) return FailErrno();
    return WinSetFileSize(h, position);
}

bool WinSetFileSize(THandle h, int64_t size) {
    if (HandleFault(TWinFileOp::Truncate, h)) return false;
    if (size < 0) return Fail(ERROR_NEGATIVE_SEEK);
    int result;
    do {
        // Also lengthens the file; the added part reads as zeros.
        result = ftruncate(int(h), off_t(size));
    } while (result != 0 && errno == EINTR);
    if (result != 0) return FailErrno();
    Tell(TWinFileEventKind::Resize, int(h), QString(), QString(), size);
    SetLastError(ERROR_SUCCESS);
    return true;
}

// Growing reserves disk blocks at once, so a full disk shows here and not at some later write. A
// size at or below the present one goes through WinSetFileSize.
bool WinAllocateFileSize(THandle h, int64_t size) {
    if (HandleFault(TWinFileOp::Truncate, h)) return false;
    if (size < 0) return Fail(ERROR_NEGATIVE_SEEK);
    int64_t now = 0;
    if (!WinGetFileSizeEx(h, &now)) return false;
    if (size <= now) return WinSetFileSize(h, size);
    const int r = posix_fallocate(int(h), 0, off_t(size));
    // File systems without block allocation get a plain extension.
    if (r == EOPNOTSUPP || r == EINVAL) return WinSetFileSize(h, size);
    // posix_fallocate returns its error code and does not set errno, so r itself is translated.
    if (r != 0) return Fail(WinErrorFromErrno(r));
    Tell(TWinFileEventKind::Resize, int(h), QString(), QString(), size);
    SetLastError(ERROR_SUCCESS);
    return true;
}

bool WinFlushFileBuffers(THandle h) {
    if (HandleFault(TWinFileOp::Flush, h)) return false;
    if (!SyncFile(int(h))) return FailErrno();
    SetLastError(ERROR_SUCCESS);
    return true;
}

bool WinFlushViewOfFile(THandle h, const void* address, int64_t fileOffset, int64_t length) {
    if (HandleFault(TWinFileOp::Flush, h)) return false;
    if (length <= 0) {
        SetLastError(ERROR_SUCCESS);
        return true;
    }
    static const int64_t page = sysconf(_SC_PAGESIZE);
    const auto start = reinterpret_cast<uintptr_t>(address);
    // msync wants an address on a page boundary. With 4096-byte pages, address 0x5010 and length
    // 100, the flush starts at 0x5000 and covers 116 bytes, and the event names an offset 16 lower
    // than the caller's.
    const uintptr_t first = start & ~uintptr_t(page - 1);
    const int64_t bytes = length + int64_t(start - first);
    if (WinFlushesReachDisk() && msync(reinterpret_cast<void*>(first), size_t(bytes), MS_SYNC) != 0)
        return FailErrno();
    Tell(TWinFileEventKind::FlushRange, int(h), QString(), QString(),
         fileOffset - int64_t(start - first), bytes);
    SetLastError(ERROR_SUCCESS);
    return true;
}

bool WinFlushFolder(const QString& folder) {
    const QString path = WinNativePath(folder);
    if (detail::WinFault(TWinFileOp::Flush, path)) return false;
    if (!SyncFolder(path)) return FailPath(path);
    SetLastError(ERROR_SUCCESS);
    return true;
}

bool WinFlushFolderOf(const QString& file) { return WinFlushFolder(FolderOf(WinNativePath(file))); }

bool WinLockFileEx(THandle h, int64_t offset, int64_t length, bool exclusive,
                   bool failImmediately) {
    if (HandleFault(TWinFileOp::Lock, h)) return false;
    if (offset < 0 || length < 0) return Fail(ERROR_INVALID_PARAMETER);
    // A range that starts in the reserved bytes succeeds without a lock, so callers cannot disturb
    // the share modes. Length 0 must leave here too, as fcntl would lock everything from the
    // offset on.
    if (offset >= kReservedBase || length == 0) {
        SetLastError(ERROR_SUCCESS);
        return true;
    }
    struct flock lock = {};
    lock.l_type = exclusive ? F_WRLCK : F_RDLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = offset;
    // A range that reaches too far, such as a "whole file" lock of the greatest length, ends just
    // before the share bytes.
    lock.l_len = std::min(length, kReservedBase - offset);
    int result = 0;
    if (!HandleLocksUnseen(int(h))) {
        do {
            // The waiting form may block for long, so it runs without gHandleMutex; otherwise no
            // other thread could unlock or close a handle meanwhile.
            result = fcntl(int(h), failImmediately ? F_OFD_SETLK : F_OFD_SETLKW, &lock);
        } while (result != 0 && errno == EINTR);
    }
    if (result != 0) {
        // Both values mean that another holder is in the way; which one appears depends on the
        // system.
        if (errno == EAGAIN || errno == EACCES) return Fail(ERROR_LOCK_VIOLATION);
        return FailErrno();
    }
    {
        // Noted only after the lock is held. NotLockedByHandle relies on this list to keep reads
        // from converting the handle's own locks.
        std::lock_guard guard(gHandleMutex);
        const auto it = Handles().find(int(h));
        if (it != Handles().end())
            it->second.locks.push_back({offset, offset + int64_t(lock.l_len)});
    }
    SetLastError(ERROR_SUCCESS);
    return true;
}

bool WinUnlockFile(THandle h, int64_t offset, int64_t length) {
    if (offset < 0 || length < 0) return Fail(ERROR_INVALID_PARAMETER);
    if (offset >= kReservedBase || length == 0) {
        SetLastError(ERROR_SUCCESS);
        return true;
    }
    struct flock lock = {};
    lock.l_type = F_UNLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = offset;
    // Shortened as in WinLockFileEx, so that the end computed below equals the one noted there.
    lock.l_len = std::min(length, kReservedBase - offset);
    if (!HandleLocksUnseen(int(h)) && fcntl(int(h), F_OFD_SETLK, &lock) != 0) return FailErrno();
    {
        std::lock_guard guard(gHandleMutex);
        const auto it = Handles().find(int(h));
        if (it != Handles().end()) {
            auto& locks = it->second.locks;
            // The noted range is found by its exact start and end, so an unlock must name the same
            // offset and length as the lock did. Of equal entries one is removed per call.
            const auto found = std::find(locks.begin(), locks.end(),
                                         std::make_pair(offset, offset + int64_t(lock.l_len)));
            if (found != locks.end()) locks.erase(found);
        }
    }
    SetLastError(ERROR_SUCCESS);
    return true;
}

bool WinLocksReachOtherClients(const QString& path) {
    const QString native = WinNativePath(path);
    // A network client's locks may stay on it, and a FUSE client (sshfs, smbnetfs) answers them
    // in the kernel of this machine alone: both are remote drives.
    return LocksSeen(native) && WinGetDriveType(native) != DRIVE_REMOTE;
}

bool WinGetFileTime(THandle h, int64_t* modifiedNs) {
    struct stat st;
    if (ClientFstat(int(h), st, true) != 0) return FailErrno();
    if (modifiedNs) *modifiedNs = StatMtimeNs(st);
    SetLastError(ERROR_SUCCESS);
    return true;
}

bool WinSetFileTime(THandle h, int64_t modifiedNs) {
    if (HandleFault(TWinFileOp::SetTime, h)) return false;
    struct timespec times[2];
    times[0].tv_sec = 0;
    // UTIME_OMIT leaves the access time as it is; only the modification time changes.
    times[0].tv_nsec = UTIME_OMIT;
    // The nanosecond count is split in two: 2500000000 becomes 2 s and 500000000 ns.
    times[1].tv_sec = time_t(modifiedNs / 1000000000);
    times[1].tv_nsec = long(modifiedNs % 1000000000);
    if (futimens(int(h), times) != 0) return FailErrno();
    SetLastError(ERROR_SUCCESS);
    return true;
}

QList<TWinHandleInfo> WinOpenHandlesOnFile(const QString& name) {
    QList<TWinHandleInfo> result;
    struct stat st;
    // Follows links, and a name that cannot be looked up gives an empty list.
    if (stat(Encode(WinNativePath(name)).constData(), &st) != 0) return result;
    std::lock_guard lock(gHandleMutex);
    // Finds the handles that this process opened with WinCreateFile, under whatever name; handles
    // of other processes are not in the table.
    for (const auto& [fd, entry] : Handles())
        if (entry.dev == st.st_dev && entry.ino == st.st_ino) result.append(entry.info);
    return result;
}

// ---- Names ---------------------------------------------------------------------------------

bool WinGetFileInfo(const QString& name, TWinFileInfo* info) {
    const QString path = WinNativePath(name);
    if (detail::WinFault(TWinFileOp::Attributes, path)) return false;
    struct stat st, lst;
    if (path.isEmpty()) return Fail(ERROR_PATH_NOT_FOUND);
    // The link itself comes first, because only lstat can tell that the name is one. Size, time
    // and identity are then taken from its target where there is one.
    if (ClientLstat(path, lst, true) != 0) return FailPath(path);
    const bool isLink = S_ISLNK(lst.st_mode);
    if (!isLink)
        st = lst;
    else if (stat(Encode(path).constData(), &st) != 0)
        st = lst;  // a dangling link is seen as itself
    // info may be null, which makes the call a mere test for existence.
    if (info) {
        info->attributes = AttributesOf(st, isLink);
        info->size = S_ISDIR(st.st_mode) ? 0 : int64_t(st.st_size);
        info->modifiedNs = StatMtimeNs(st);
        info->volume = uint64_t(st.st_dev);
        info->fileIndex = uint64_t(st.st_ino);
    }
    SetLastError(ERROR_SUCCESS);
    return true;
}

uint32_t WinGetFileAttributes(const QString& name) {
    TWinFileInfo info;
    return WinGetFileInfo(name, &info) ? info.attributes : INVALID_FILE_ATTRIBUTES;
}

// Only the read-only flag has an effect; the others have no counterpart here and are accepted
// without change.
bool WinSetFileAttributes(const QString& name, uint32_t attributes) {
    const QString path = WinNativePath(name);
    if (detail::WinFault(TWinFileOp::Attributes, path)) return false;
    struct stat st;
    const QByteArray raw = Encode(path);
    if (stat(raw.constData(), &st) != 0) return FailPath(path);
    mode_t mode = st.st_mode & 07777;
    if (attributes & FILE_ATTRIBUTE_READONLY)
        mode &= ~mode_t(S_IWUSR | S_IWGRP | S_IWOTH);
    else
        mode |= S_IWUSR;
    // Without a change chmod is skipped, so a user who does not own the file can still set the
    // attributes it already has.
    if (mode != (st.st_mode & 07777) && chmod(raw.constData(), mode) != 0) return FailErrno();
    SetLastError(ERROR_SUCCESS);
    return true;
}

bool WinSetFileTimeByName(const QString& name, int64_t modifiedNs) {
    const QString path = WinNativePath(name);
    if (detail::WinFault(TWinFileOp::SetTime, path)) return false;
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = time_t(modifiedNs / 1000000000);
    times[1].tv_nsec = long(modifiedNs % 1000000000);
    // Flag 0 follows a link, so the target's time is set and not the link's.
    if (utimensat(AT_FDCWD, Encode(path).constData(), times, 0) != 0) return FailPath(path);
    SetLastError(ERROR_SUCCESS);
    return true;
}

bool WinDeleteFile(const QString& name) {
    const QString path = WinNativePath(name);
    if (detail::WinFault(TWinFileOp::Delete, path)) return false;
    const QByteArray raw = Encode(path);
    struct stat st;
    if (path.isEmpty()) return Fail(ERROR_PATH_NOT_FOUND);
    // lstat, because deleting a link removes the link and leaves its target.
    if (lstat(raw.constData(), &st) != 0) return FailPath(path);
    if (S_ISDIR(st.st_mode)) return Fail(ERROR_ACCESS_DENIED);
    // unlink asks only for write permission on the folder, so the refusal of read-only files has
    // to be made here.
    if (!S_ISLNK(st.st_mode) && IsReadOnlyMode(st.st_mode)) return Fail(ERROR_ACCESS_DENIED);
    // Shares everything, so only a handle that denies deletion stands in the way. Links are
    // removed without a check, as they hold no share bytes of their own.
    const int claim = S_ISLNK(st.st_mode)
                          ? -2
                          : ClaimForNameOp(path, DELETE_ACCESS,
                                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
    if (claim == -1) return false;
    // The claim only checks: a share refuses to remove a file that one of our handles holds.
    ReleaseNameOp(claim);
    const int result = UnlinkPath(path);
    const int err = errno;
    if (result != 0) {
        errno = err;
        return FailPath(path);
    }
    Tell(TWinFileEventKind::Delete, -1, path);
    SetLastError(ERROR_SUCCESS);
    return true;
}

// Checks both names first and renames afterwards, as rename would replace an existing target
// without asking. Files on different file systems are copied and then deleted; other kinds fail
// there.
bool WinMoveFileEx(const QString& from, const QString& to, bool replaceExisting,
                   bool writeThrough) {
    const QString source = WinNativePath(from);
    QString target = WinNativePath(to);
    if (detail::WinFault(TWinFileOp::Rename, source)) return false;
    const QByteArray rawSource = Encode(source);
    struct stat st;
    if (source.isEmpty() || target.isEmpty()) return Fail(ERROR_PATH_NOT_FOUND);
    if (lstat(rawSource.constData(), &st) != 0) return FailPath(source);
    // A change of case only: the new spelling is the one given.
    if (target == source) {
        const QString given = NameOf(WinSlashes(to));
        target = FolderOf(source) + QLatin1Char('/') + given;
        if (target == source) {
            SetLastError(ERROR_SUCCESS);
            return true;
        }
    }
    const QByteArray rawTarget = Encode(target);
    struct stat tst;
    // The same device and inode under the new name is the source itself, as in a change of case,
    // and not a file to be replaced.
    const bool targetExists = lstat(rawTarget.constData(), &tst) == 0 &&
                              !(tst.st_dev == st.st_dev && tst.st_ino == st.st_ino);
    if (targetExists && !replaceExisting) return Fail(ERROR_ALREADY_EXISTS);

    const int sourceClaim =
        S_ISREG(st.st_mode) ? ClaimForNameOp(source, DELETE_ACCESS,
                                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE)
                            : -2;
    if (sourceClaim == -1) return false;
    int targetClaim = -2;
    if (targetExists) {
        targetClaim =
            ClaimTargetForReplace(target, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
        if (targetClaim == -1) {
            // Kept across the release so that the caller gets the reason of the claim.
            const uint32_t code = GetLastError();
            ReleaseNameOp(sourceClaim);
            return Fail(code);
        }
    }
    // Both claims end before the rename, since a share refuses to rename files that are still
    // open.
    ReleaseNameOp(targetClaim);
    ReleaseNameOp(sourceClaim);
    int result = RenamePath(source, target);
    int err = errno;
    // Across file systems the move is a copy and a delete, each told on its own.
    const bool renamed = result == 0;
    if (result != 0 && err == EXDEV && S_ISREG(st.st_mode)) {
        if (!WinCopyFile(source, target, false)) return false;
        if (!WinDeleteFile(source)) {
            const uint32_t code = GetLastError();
            // If the source cannot be deleted, the copy is taken away again, so the move does not
            // leave two files.
            WinDeleteFile(target);
            return Fail(code);
        }
        result = 0;
    }
    if (result != 0) {
        // The source was found a moment ago, so a missing name is put down to the target's side.
        if (err == ENOENT) return Fail(MissingCode(target));
        errno = err;
        return FailErrno();
    }
    if (renamed) Tell(TWinFileEventKind::Rename, -1, source, target);
    if (writeThrough) {
        if (!SyncFolder(FolderOf(target))) return FailErrno();
        // A move between folders changes two of them, and each needs its own flush.
        if (FolderOf(source) != FolderOf(target) && !SyncFolder(FolderOf(source)))
            return FailErrno();
    }
    SetLastError(ERROR_SUCCESS);
    return true;
}

bool WinCopyFile(const QString& from, const QString& to, bool failIfExists) {
    const QString source = WinNativePath(from);
    const QString target = WinNativePath(to);
    if (detail::WinFault(TWinFileOp::Copy, source)) return false;
    // Writers are not let in while the copy runs, so the copy holds one consistent state of the
    // source.
    const THandle in =
        WinCreateFile(source, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, OPEN_EXISTING);
    if (in == INVALID_HANDLE_VALUE) return false;
    struct stat st;
    fstat(int(in), &st);
    auto failWith = [&](uint32_t code) {
        // WinCloseHandle sets the last error to success, so the code comes in as a value and is
        // set afterwards.
        WinCloseHandle(in);
        return Fail(code);
    };
    struct stat tst;
    const bool targetExists = stat(Encode(target).constData(), &tst) == 0;
    // Source and target are one file, perhaps under two names; replacing it by its own copy is
    // refused.
    if (targetExists && tst.st_dev == st.st_dev && tst.st_ino == st.st_ino)
        return failWith(ERROR_SHARING_VIOLATION);
    if (targetExists && failIfExists) return failWith(ERROR_FILE_EXISTS);
    // Shares nothing: any other handle on the target with read, write or delete access stops the
    // copy.
    const int targetClaim = targetExists ? ClaimTargetForReplace(target, 0) : -2;
    if (targetClaim == -1) return failWith(GetLastError());

    QString tempName;
    const int out = CreateTempBeside(target, tempName, st.st_mode & 0777);
    if (out < 0) {
        const uint32_t code = ErrnoCode(errno, target);
        ReleaseNameOp(targetClaim);
        return failWith(code);
    }
    bool ok = true;
    std::vector<char> buffer(1 << 16);
    for (;;) {
        const ssize_t n = read(int(in), buffer.data(), buffer.size());
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            ok = false;
            break;
        }
        if (!WriteAll(out, buffer.data(), n)) {
            ok = false;
            break;
        }
    }
    uint32_t code = ok ? ERROR_SUCCESS : WinErrorFromErrno(errno);
    if (ok) {
        // Sets the source's exact mode, as creation lost the umask's bits and the special ones.
        // The times follow after the last write, which would change them again.
        fchmod(out, st.st_mode & 07777);
        struct timespec times[2] = {st.st_atim, st.st_mtim};
        futimens(out, times);
        if (!SyncFile(out)) code = WinErrorFromErrno(errno);
    }
    close(out);
    // The target must not be open any more when the temporary file is renamed over it.
    ReleaseNameOp(targetClaim);
    code = PutTempInPlace(tempName, target, code);
    if (code != ERROR_SUCCESS) return failWith(code);
    WinCloseHandle(in);
    SetLastError(ERROR_SUCCESS);
    return true;
}

bool WinCreateDirectory(const QString& name) {
    const QString path = WinNativePath(name);
    if (detail::WinFault(TWinFileOp::CreateDir, path)) return false;
    if (path.isEmpty()) return Fail(ERROR_PATH_NOT_FOUND);
    if (mkdir(Encode(path).constData(), 0777) != 0) {
        // Holds for a plain file of that name as well as for a folder.
        if (errno == EEXIST) return Fail(ERROR_ALREADY_EXISTS);
        // mkdir makes only the last part of the path, so a missing name means a missing parent.
        return errno == ENOENT ? Fail(ERROR_PATH_NOT_FOUND) : FailErrno();
    }
    SetLastError(ERROR_SUCCESS);
    return true;
}

bool WinRemoveDirectory(const QString& name) {
    QString path = WinNativePath(name);
    while (path.size() > 1 && path.endsWith(QLatin1Char('/'))) path.chop(1);
    if (detail::WinFault(TWinFileOp::RemoveDir, path)) return false;
    const QByteArray raw = Encode(path);
    struct stat st;
    if (path.isEmpty()) return Fail(ERROR_PATH_NOT_FOUND);
    if (lstat(raw.constData(), &st) != 0) return FailPath(path);
    if (S_ISLNK(st.st_mode)) {
        struct stat target;
        // Only a link to a folder may go this way; the link is removed, and the folder behind it
        // keeps its contents.
        if (stat(raw.constData(), &target) != 0 || !S_ISDIR(target.st_mode))
            return Fail(ERROR_DIRECTORY);
        if (UnlinkPath(path) != 0) return FailErrno();
    } else if (!S_ISDIR(st.st_mode)) {
        return Fail(ERROR_DIRECTORY);
    } else if (rmdir(raw.constData()) != 0) {
        // Systems may report a folder that is not empty with either value.
        if (errno == ENOTEMPTY || errno == EEXIST) return Fail(ERROR_DIR_NOT_EMPTY);
        return FailErrno();
    }
    SetLastError(ERROR_SUCCESS);
    return true;
}

// Other programs see either the old contents or the new ones, as the target changes only through
// the final rename. An existing file's mode is carried over; a new one gets 0666 less the umask.
bool WinSaveFileAtomic(const QString& name, const QByteArray& data) {
    const QString target = WinNativePath(name);
    if (detail::WinFault(TWinFileOp::Write, target)) return false;
    if (target.isEmpty()) return Fail(ERROR_PATH_NOT_FOUND);
    struct stat st;
    mode_t mode = 0666 & ~mode_t(0);
    const bool exists = stat(Encode(target).constData(), &st) == 0;
    if (exists) mode = st.st_mode & 07777;
    // Only an existing target can be held by someone, and the claim shares everything, so readers
    // that allow writing and deletion do not block the save.
    const int claim = exists ? ClaimTargetForReplace(
                                   target, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE)
                             : -2;
    if (claim == -1) return false;
    QString tempName;
    const int fd = CreateTempBeside(target, tempName, exists ? mode : 0666);
    if (fd < 0) {
        const uint32_t code = ErrnoCode(errno, target);
        ReleaseNameOp(claim);
        return Fail(code);
    }
    uint32_t code = ERROR_SUCCESS;
    // The data is flushed before the rename; otherwise a power cut could leave the target's name
    // on a file whose contents never reached the disk.
    if (!WriteAll(fd, data.constData(), data.size()) || !SyncFile(fd))
        code = WinErrorFromErrno(errno);
    // Brings back the bits that the umask took when the temporary file was created.
    if (exists) fchmod(fd, mode);
    close(fd);
    ReleaseNameOp(claim);
    // Hands over the data so that a rename which worked but whose answer was lost is recognised by
    // comparing contents.
    code = PutTempInPlace(tempName, target, code, &data);
    if (code != ERROR_SUCCESS) return Fail(code);
    SetLastError(ERROR_SUCCESS);
    return true;
}

// A replacement that was not committed leaves the target as it was.
TWinFileReplacement::~TWinFileReplacement() { Abandon(); }

// The caller writes the new contents through the returned handle and then calls Commit or Abandon.
// The object owns this handle, which is not in the handle table, so it must not be closed with
// WinCloseHandle.
THandle TWinFileReplacement::Begin(const QString& target) {
    // One object handles one replacement at a time, so an unfinished one is dropped, with its
    // temporary file.
    Abandon();
    fTarget = WinNativePath(target);
    if (detail::WinFault(TWinFileOp::Write, fTarget)) return INVALID_HANDLE_VALUE;
    if (fTarget.isEmpty()) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    struct stat st;
    const bool exists = stat(Encode(fTarget).constData(), &st) == 0;
    // -1 records that there was no target, and Commit then leaves the mode from creation alone.
    fMode = exists ? int(st.st_mode & 07777) : -1;
    const int fd = CreateTempBeside(fTarget, fTemp, exists ? mode_t(fMode) : 0666);
    if (fd < 0) {
        SetLastError(ErrnoCode(errno, fTarget));
        return INVALID_HANDLE_VALUE;
    }
    fHandle = fd;
    SetLastError(ERROR_SUCCESS);
    return fHandle;
}

bool TWinFileReplacement::Commit() {
    if (fHandle == INVALID_HANDLE_VALUE) return Fail(ERROR_INVALID_HANDLE);
    // The seam sees the flush and the rename, as WinFlushFileBuffers and WinMoveFileEx.
    uint32_t code = HandleFault(TWinFileOp::Flush, fHandle) ? LastErrorOr(ERROR_IO_DEVICE)
                    : SyncFile(int(fHandle))                ? ERROR_SUCCESS
                                                            : WinErrorFromErrno(errno);
    // The target's full mode is restored while the descriptor is still open, before the file gets
    // its final name.
    if (fMode >= 0) fchmod(int(fHandle), mode_t(fMode));
    close(int(fHandle));
    // Cleared here so that the destructor's Abandon does not close the number again, which may
    // belong to another file by then.
    fHandle = INVALID_HANDLE_VALUE;
    if (code == ERROR_SUCCESS) code = detail::WinFault(TWinFileOp::Rename, fTemp);
    // A failed flush arrives as a code other than 0, so the temporary file is removed and the
    // target stays unchanged.
    code = PutTempInPlace(fTemp, fTarget, code);
    fTemp.clear();
    if (code != ERROR_SUCCESS) return Fail(code);
    SetLastError(ERROR_SUCCESS);
    return true;
}

void TWinFileReplacement::Abandon() {
    // Nothing is open after a Commit or an earlier Abandon, so repeated calls have no effect.
    if (fHandle == INVALID_HANDLE_VALUE) return;
    close(int(fHandle));
    fHandle = INVALID_HANDLE_VALUE;
    if (UnlinkPath(fTemp) == 0) Tell(TWinFileEventKind::Delete, -1, fTemp);
    fTemp.clear();
}

// ---- Search --------------------------------------------------------------------------------

struct detail::TWinFindState {
    // The names are gathered once, by FindFirst; next is the index of the first one not yet looked
    // at. Files that appear later are not found.
    QString folder;
    QStringList names;
    qsizetype next = 0;
};

namespace {

int FillNext(TSearchRec& rec) {
    auto& state = *rec.FindHandle;
    while (state.next < state.names.size()) {
        // Moves on before the checks, so that a skipped name is not looked at again.
        const QString name = state.names[state.next++];
        const QString full = state.folder.endsWith(QLatin1Char('/'))
                                 ? state.folder + name
                                 : state.folder + QLatin1Char('/') + name;
        struct stat st, lst;
        const QByteArray raw = Encode(full);
        // A file deleted since the listing is passed over and does not end the search. The server
        // is not asked first, which would cost a request for each name.
        if (ClientLstat(full, lst, false) != 0) continue;
        const bool isLink = S_ISLNK(lst.st_mode);
        // A link reports its target's size and time; a dangling one reports its own.
        if (!isLink || stat(raw.constData(), &st) != 0) st = lst;
        const int attr = int(AttributesOf(st, isLink));
        // Passes over names carrying a kind of attribute that the caller did not ask for.
        if (attr & rec.ExcludeAttr) continue;
        rec.Name = name;
        rec.Attr = attr;
        rec.Size = S_ISDIR(st.st_mode) ? 0 : int64_t(st.st_size);
        rec.ModifiedNs = StatMtimeNs(st);
        rec.Time = UnixNsToFileDate(rec.ModifiedNs);
        return 0;
    }
    return int(ERROR_NO_MORE_FILES);
}

}  // namespace

int FindFirst(const QString& path, int attr, TSearchRec& rec) {
    rec = TSearchRec();
    const QString slashed = WinSlashes(path);
    if (detail::WinFault(TWinFileOp::Find, slashed)) return int(GetLastError());
    // Only these four kinds are left out unless asked for. With attr 0 folders are skipped; with
    // faDirectory they come in addition to plain files, not in place of them.
    rec.ExcludeAttr = ~attr & (faHidden | faSysFile | faVolumeID | faDirectory);
    const qsizetype slash = slashed.lastIndexOf(QLatin1Char('/'));
    const QString pattern = slashed.mid(slash + 1);
    const QString folderGiven =
        slash < 0 ? QString() : (slash == 0 ? QStringLiteral("/") : slashed.left(slash));
    auto state = std::make_shared<detail::TWinFindState>();
    state->folder = folderGiven.isEmpty() ? QStringLiteral(".") : WinNativePath(folderGiven);
    if (pattern.isEmpty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return int(ERROR_FILE_NOT_FOUND);
    }
    const bool wild = pattern.contains(QLatin1Char('*')) || pattern.contains(QLatin1Char('?'));
    // A plain name needs no listing: one look-up decides, and its error tells a missing file from
    // a missing folder.
    if (!wild) {
        const QString full = WinNativePath(slashed);
        struct stat st;
        if (ClientLookUp(full, lstat(Encode(full).constData(), &st)) != 0) {
            const uint32_t code = ErrnoCode(errno, full);
            SetLastError(code);
            return int(code);
        }
        // Takes the spelling that WinNativePath answers, which may differ from the one given.
        state->names.append(NameOf(full));
    } else {
        DIR* dir = opendir(Encode(state->folder).constData());
        if (!dir) {
            const uint32_t code = errno == ENOENT || errno == ENOTDIR ? ERROR_PATH_NOT_FOUND
                                                                      : WinErrorFromErrno(errno);
            SetLastError(code);
            return int(code);
        }
        // "*.*" stands for every name, with or without a dot.
        const QString effective = pattern == QLatin1String("*.*") ? QStringLiteral("*") : pattern;
        // Mask and names are both folded, so that matching ignores case although WinWildMatch does
        // not.
        const QString folded = effective.toCaseFolded();
        QStringList dots, names;
        while (dirent* entry = readdir(dir)) {
            const QString name = QFile::decodeName(entry->d_name);
            if (!WinWildMatch(name.toCaseFolded(), folded)) continue;
            if (name == QLatin1String(".") || name == QLatin1String(".."))
                dots.append(name);
            else
                names.append(name);
        }
        closedir(dir);
        // readdir gives no particular order; sorting makes the results repeatable, with "." and
        // ".." ahead of the rest.
        std::sort(dots.begin(), dots.end());
        std::sort(names.begin(), names.end());
        // The root has no parent folder, so its "." and ".." entries are left out.
        if (state->folder != QLatin1String("/")) state->names = dots;
        state->names += names;
    }
    rec.FindHandle = state;
    const int code = FillNext(rec);
    if (code != 0) {
        // Even a listing with matches can end here if the attributes exclude them all. The first
        // call then answers "file not found" instead of "no more files", and a later FindNext
        // finds no state to go on with.
        rec.FindHandle.reset();
        SetLastError(ERROR_FILE_NOT_FOUND);
        return int(ERROR_FILE_NOT_FOUND);
    }
    SetLastError(ERROR_SUCCESS);
    return 0;
}

int FindNext(TSearchRec& rec) {
    // A record that was closed, or whose FindFirst failed, simply answers that there is nothing
    // more.
    if (!rec.FindHandle) return int(ERROR_NO_MORE_FILES);
    if (detail::WinFault(TWinFileOp::Find, rec.FindHandle->folder)) return int(GetLastError());
    // At the end the state is kept, so further calls give the same answer until FindClose.
    const int code = FillNext(rec);
    SetLastError(uint32_t(code));
    return code;
}

// Lets go of the gathered names. No folder stays open between calls, so nothing else has to be
// released, and closing twice does no harm.
void FindClose(TSearchRec& rec) { rec.FindHandle.reset(); }
