#include "storage/files/ShareLock.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSysInfo>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <random>

#include "foundation/Basics.h"
#include "platform/win/WinError.h"
#include "platform/win/WinFile.h"
#include "platform/win/WinFolders.h"
#include "platform/win/WinPath.h"
#include "storage/files/BufferedFileStream.h"
#include "storage/files/NetDialogTriggeringTask.h"

namespace {

struct TNotedFolder {
    uint64_t volume = 0, index = 0;
    QStringList names;
};

std::mutex gMutex;
std::map<QString, TNotedFolder> gNoted;
std::map<QString, TShareReadOnlyReason> gProbed;
std::map<QString, int> gHeld;  // folder: writers of this process holding its lock
std::mutex gAcquire;           // one acquisition at a time in the process

constexpr double kLockPause = 0.05;

// Absolute, so that a folder noted as the program names it ("./stamm/") is the folder of the
// files its writers name, however they name them.
QString CleanPath(const QString& path) {
    return QDir::cleanPath(QDir().absoluteFilePath(WinNativePath(path)));
}

QString CleanFolder(const QString& folder) { return CleanPath(folder); }

QString FolderOfFile(const QString& file) {
    const QString path = CleanPath(file);
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

QByteArray Raw(const QString& path) { return QFile::encodeName(path); }

QString HostName() {
    static const QString host = QSysInfo::machineHostName();
    return host;
}

QString RandomTag() {
    static std::mutex mutex;
    static std::mt19937_64 random(std::random_device{}() ^ uint64_t(getpid()) << 32);
    std::lock_guard lock(mutex);
    return QString::number(random(), 36);
}

// What a lock file says of its holder.
struct THolder {
    QString host, time, id;
    qint64 pid = 0;
    static THolder Parse(const QByteArray& bytes) {
        THolder h;
        for (const QByteArray& line : bytes.split('\n')) {
            const qsizetype eq = line.indexOf('=');
            if (eq < 0) continue;
            const QByteArray key = line.left(eq);
            const QString value = QString::fromUtf8(line.mid(eq + 1)).trimmed();
            if (key == "host") h.host = value;
            if (key == "pid") h.pid = value.toLongLong();
            if (key == "time") h.time = value;
            if (key == "id") h.id = value;
        }
        return h;
    }
    QString Text() const {
        if (host.isEmpty()) return QStringLiteral("a workstation that does not say which");
        return QStringLiteral("%1 (process %2, since %3)").arg(host).arg(pid).arg(time);
    }
    // Left by a process of this host that is gone.
    bool Stale() const {
        if (host != HostName() || pid <= 0) return false;
        if (pid == getpid()) return true;  // none of our writers holds it
        return kill(pid_t(pid), 0) != 0 && errno == ESRCH;
    }
};

bool ReadWhole(const QString& path, QByteArray& bytes) {
    const THandle h = WinCreateFile(path, GENERIC_READ, kShareAll, OPEN_EXISTING);
    if (h == INVALID_HANDLE_VALUE) return false;
    bytes.clear();
    char buffer[512];
    uint32_t done = 0;
    while (WinReadFile(h, buffer, sizeof buffer, &done) && done > 0) bytes.append(buffer, done);
    WinCloseHandle(h);
    return true;
}

// The lock is a folder, made with mkdir: a FUSE SMB client (smbnetfs) creates a file it has
// not seen yet without O_EXCL, so two workstations both "create" a lock file, while a folder's
// creation is refused by the server for a name that exists. It holds the holder's file. An
// earlier version's lock is the file itself.
QString HolderOf(const QString& lock) { return lock + QStringLiteral("/holder"); }

bool ReadHolder(const QString& lock, QByteArray& bytes) {
    return ReadWhole(HolderOf(lock), bytes) || ReadWhole(lock, bytes);
}

bool LockExists(const QString& lock) {
    if (WinGetFileAttributes(lock) != INVALID_FILE_ATTRIBUTES) return true;
    const uint32_t code = GetLastError();
    return code != ERROR_FILE_NOT_FOUND && code != ERROR_PATH_NOT_FOUND;
}

// A removal or rename refused as "in use" (SMB, while another workstation reads the holder, or
// our own close is on its way) or by a link that stalled is tried again up to the network
// task's time-out. Answers whether it is done (or the name gone).
bool RetryInUse(const std::function<bool()>& remove) {
    const std::shared_ptr<IWinClock> clock = WinClock();
    const double start = clock->Seconds();
    while (!remove()) {
        const uint32_t code = GetLastError();
        if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return true;
        if ((code != ERROR_BUSY && code != ERROR_SHARING_VIOLATION && !IsNetworkError(code)) ||
            clock->Seconds() - start > tNetDialogTriggeringTaskConfig::TimeOutInterval())
            return false;
        clock->Sleep(kLockPause);
    }
    return true;
}

// Removes a lock no one holds under its name any more (moved aside), folder or file.
bool RemoveLockAside(const QString& aside) {
    if (!RetryInUse([&] { return WinDeleteFile(HolderOf(aside)); })) return false;
    return RetryInUse([&] {
        return WinRemoveDirectory(aside) ||
               (GetLastError() == ERROR_DIRECTORY && WinDeleteFile(aside));
    });
}

// Moves a stale lock aside and removes it; one that changed meanwhile (another took it over
// and holds it now) is put back.
void TakeOverStale(const QString& lock, const QByteArray& seen) {
    const QString aside = lock + QStringLiteral(".stale-") + RandomTag();
    if (!WinMoveFileEx(lock, aside, false)) return;
    QByteArray now;
    if (ReadHolder(aside, now) && now != seen) {
        WinMoveFileEx(aside, lock, false);
        return;
    }
    RemoveLockAside(aside);
}

// A lock of ours would keep every workstation out until it is gone, for good once it names no
// holder: it leaves its name in one step (a rename, tried again while refused), what was moved
// aside goes then, and a failure is reported. Answers whether the name is free.
bool RemoveOwnLock(const QString& lock) {
    const QString aside = lock + QStringLiteral(".released-") + RandomTag();
    auto report = [](const QString& name) {
        ReportError(QStringLiteral("Cannot remove the writer lock of the master data"),
                    QStringLiteral("The writer lock of the master data \"") + name +
                        QStringLiteral("\" could not be removed: ") +
                        SysErrorMessage(GetLastError()));
    };
    if (!RetryInUse([&] { return WinMoveFileEx(lock, aside, false); })) {
        report(lock);
        return false;
    }
    if (!RemoveLockAside(aside)) report(aside);
    return true;
}

// One attempt at the lock: 0, ERROR_LOCK_VIOLATION while another holds it, or the error.
uint32_t TryTake(const QString& lock, THolder& holder) {
    for (int round = 0; round < 3; ++round) {
        const QByteArray mine = QStringLiteral("host=%1\npid=%2\ntime=%3\nid=%4\n")
                                    .arg(HostName())
                                    .arg(getpid())
                                    .arg(QDateTime::currentDateTime().toString(Qt::ISODate))
                                    .arg(RandomTag())
                                    .toUtf8();
        if (WinCreateDirectory(lock)) {
            const THandle h =
                WinCreateFile(HolderOf(lock), GENERIC_WRITE, FILE_SHARE_READ, CREATE_ALWAYS);
            uint32_t code = h == INVALID_HANDLE_VALUE ? GetLastError() : 0;
            if (h != INVALID_HANDLE_VALUE) {
                uint32_t done = 0;
                if (!WinWriteFile(h, mine.constData(), uint32_t(mine.size()), &done))
                    code = GetLastError();
                WinCloseHandle(h);
            }
            if (code == 0) return 0;
            RemoveOwnLock(lock);
            return code;
        }
        const uint32_t code = GetLastError();
        if (code != ERROR_FILE_EXISTS && code != ERROR_ALREADY_EXISTS) return code;
        QByteArray seen;
        if (!ReadHolder(lock, seen)) {
            // Being taken or let go this moment; or released meanwhile.
            holder = THolder();
            if (LockExists(lock)) return ERROR_LOCK_VIOLATION;
            continue;
        }
        holder = THolder::Parse(seen);
        if (!holder.Stale()) return ERROR_LOCK_VIOLATION;
        TakeOverStale(lock, seen);
    }
    return ERROR_LOCK_VIOLATION;
}

// Without an answer (nullopt) where the share cannot be reached now: that tells nothing of its
// creates.
std::optional<TShareReadOnlyReason> Probe(const QString& folder) {
    const QString probe = folder + QStringLiteral("/.karvell-probe-") + HostName() +
                          QLatin1Char('-') + QString::number(getpid()) + QLatin1Char('-') +
                          RandomTag();
    TShareReadOnlyReason why;
    const THandle h = WinCreateFile(probe, GENERIC_WRITE, kShareAll, CREATE_NEW);
    if (h == INVALID_HANDLE_VALUE) {
        const uint32_t code = GetLastError();
        if (IsNetworkError(code)) return std::nullopt;
        why.kind = code == ERROR_ACCESS_DENIED || code == ERROR_WRITE_PROTECT
                       ? TShareReadOnly::FolderNotWritable
                       : TShareReadOnly::NoExclusiveCreate;
        why.detail = SysErrorMessage(code);
        return why;
    }
    WinCloseHandle(h);
    // The share itself must refuse a second exclusive create of the name, of a file and of the
    // folder the writer lock is.
    const int again = open(Raw(probe).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    int err = errno;
    if (again >= 0) {
        close(again);
        why.kind = TShareReadOnly::NoExclusiveCreate;
    } else if (err != EEXIST) {
        why.kind = TShareReadOnly::NoExclusiveCreate;
        why.detail = SysErrorMessage(WinErrorFromErrno(err));
    }
    // A FUSE client sends the close after close() returns: SMB refuses the removal till then.
    RetryInUse([&] { return WinDeleteFile(probe); });
    if (why.kind != TShareReadOnly::None) return why;
    const QString folderProbe = probe + QStringLiteral(".d");
    if (!WinCreateDirectory(folderProbe)) {
        const uint32_t code = GetLastError();
        if (IsNetworkError(code)) return std::nullopt;
        why.kind = TShareReadOnly::NoExclusiveCreate;
        why.detail = SysErrorMessage(code);
        return why;
    }
    err = mkdir(Raw(folderProbe).constData(), 0777) == 0 ? 0 : errno;
    if (err != EEXIST) {
        why.kind = TShareReadOnly::NoExclusiveCreate;
        if (err) why.detail = SysErrorMessage(WinErrorFromErrno(err));
    }
    RetryInUse([&] { return WinRemoveDirectory(folderProbe); });
    return why;
}

// The client's idea of the file's size and time, asked of the server: a FUSE client answers a
// program's stat and fstat (libzip's, SQLite's) from the kernel's attribute cache, which keeps
// another workstation's change unseen for a while. By name, so that no handle of ours is on its
// way to the server when the writer renames over the file (SMB would refuse it).
void SeeChangesOfOthers(const QString& file) {
    TWinFileInfo info;
    WinGetFileInfo(file, &info);
}

void Unreachable(const QString& file, const QString& folder) {
    throw EMasterDataUnreachable(QStringLiteral("Cannot write \"%1\": the master-data folder %2 "
                                                "can no longer be reached.")
                                     .arg(file, folder));
}

// The folder's identity and names as they are now; false when it cannot be looked at.
bool NoteFolder(const QString& clean) {
    // Its texts name the share it lies on also once that left the mount table.
    WinNoteShareOfPath(clean);
    TWinFileInfo info;
    if (!WinGetFileInfo(clean, &info) || !(info.attributes & FILE_ATTRIBUTE_DIRECTORY))
        return false;
    TNotedFolder noted;
    noted.volume = info.volume;
    noted.index = info.fileIndex;
    noted.names = QDir(clean).entryList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::System |
                                        QDir::NoDotAndDotDot);
    std::lock_guard lock(gMutex);
    gNoted[clean] = noted;
    return true;
}

}  // namespace

QString TShareReadOnlyReason::Text() const {
    QString text;
    switch (kind) {
        case TShareReadOnly::None:
            return QString();
        case TShareReadOnly::FolderNotWritable:
            text = QStringLiteral("the folder cannot be written");
            break;
        case TShareReadOnly::NoExclusiveCreate:
            text = QStringLiteral(
                "the share does not create files exclusively, so two "
                "workstations could overwrite each other");
            break;
    }
    return detail.isEmpty() ? text : text + QStringLiteral(" (") + detail + QLatin1Char(')');
}

TShareReadOnlyReason NoteMasterDataFolder(const QString& folder) {
    const QString clean = CleanFolder(folder);
    if (NoteFolder(clean)) {
        std::lock_guard lock(gMutex);
        gProbed.erase(clean);
    }
    return MasterDataReadOnlyReason(clean);
}

void NoteMasterFileFolder(const QString& file) {
    const QString folder = FolderOfFile(file);
    {
        std::lock_guard lock(gMutex);
        for (const auto& [noted, n] : gNoted)
            if (folder == noted || folder.startsWith(noted + QLatin1Char('/'))) return;
    }
    // A local folder does not drop from under its files.
    if (WinLocksReachOtherClients(folder)) return;
    NoteFolder(folder);
}

void ForgetMasterDataFolders() {
    {
        std::lock_guard lock(gMutex);
        gNoted.clear();
        gProbed.clear();
    }
    WinForgetNotedShares();
}

TShareReadOnlyReason MasterDataReadOnlyReason(const QString& folder) {
    const QString clean = CleanFolder(folder);
    if (WinLocksReachOtherClients(clean)) return {};
    {
        std::lock_guard lock(gMutex);
        const auto it = gProbed.find(clean);
        if (it != gProbed.end()) return it->second;
    }
    const std::optional<TShareReadOnlyReason> why = Probe(clean);
    // Asked again once the share answers; meanwhile its writes fail as unreachable.
    if (!why) return {};
    std::lock_guard lock(gMutex);
    gProbed[clean] = *why;
    return *why;
}

void CheckMasterFileReachable(const QString& file) {
    const QString path = CleanPath(file);
    std::map<QString, TNotedFolder> noted;
    {
        std::lock_guard lock(gMutex);
        noted = gNoted;
    }
    for (const auto& [folder, n] : noted) {
        if (!path.startsWith(folder + QLatin1Char('/'))) continue;
        // A link that dropped costs a wait, as every other step on the share does: the folder
        // is judged once it answers again.
        TWinFileInfo info;
        const auto look = [&] { return WinGetFileInfo(folder, &info) ? 0u : GetLastError(); };
        const uint32_t code =
            RetryWhileShareUnreachable(file, tFcbNetOpenAccessMode::Write, look(), look);
        // A network client's inode numbers are its own and may be given anew (smbnetfs numbers
        // a folder again once the kernel looked it up again): there the device tells a mount
        // dropped from under the folder, and the names a folder put in its place.
        const bool inodesKept = WinLocksReachOtherClients(folder);
        if (code != 0 || !(info.attributes & FILE_ATTRIBUTE_DIRECTORY) || info.volume != n.volume ||
            (inodesKept && info.fileIndex != n.index))
            Unreachable(file, folder);
        // A folder that lost everything it held is not the one opened; one file gone is a file
        // the program itself removed or renamed (a backup moved on).
        bool holdsOne = n.names.isEmpty();
        for (const QString& name : n.names) {
            if (access(Raw(folder + QLatin1Char('/') + name).constData(), F_OK) == 0) {
                holdsOne = true;
                break;
            }
        }
        if (!holdsOne) Unreachable(file, folder);
    }
}

QString TShareWriteLock::LockFileOf(const QString& folder) {
    return CleanFolder(folder) + QStringLiteral("/karvell-writer.lck");
}

TShareWriteLock::TShareWriteLock(const QString& file) {
    CheckMasterFileReachable(file);
    const QString folder = FolderOfFile(file);
    if (WinLocksReachOtherClients(folder)) return;
    const TShareReadOnlyReason why = MasterDataReadOnlyReason(folder);
    if (why.kind != TShareReadOnly::None)
        throw EMasterDataReadOnly(QStringLiteral("Cannot write \"%1\": the master data in %2 are "
                                                 "open read-only: %3.")
                                      .arg(file, folder, why.Text()));
    auto joined = [&] {
        std::lock_guard lock(gMutex);
        const auto it = gHeld.find(folder);
        if (it == gHeld.end()) return false;
        ++it->second;
        return true;
    };
    if (joined()) {
        fFolder = folder;
        SeeChangesOfOthers(file);
        return;
    }
    std::lock_guard acquire(gAcquire);
    if (joined()) {
        fFolder = folder;
        SeeChangesOfOthers(file);
        return;
    }
    const QString lock = LockFileOf(folder);
    // A wait like every other on the share: the dialog after a while, the time-out naming the
    // holder; only polled more often, so that a turn ends soon after the holder's.
    THolder holder;
    tNetDialogTriggeringTask task;
    task.SetFileNameToBeShownInDlg(file);
    task.SetAccessMode(tFcbNetOpenAccessMode::Write);
    task.SetPauseBetweenAttempts(kLockPause);
    task.SetOnDoTaskEvent2([&](tTaskErrorCodeAndMessage& result) {
        result.ErrorCode = TryTake(lock, holder);
        if (result.ErrorCode == ERROR_LOCK_VIOLATION)
            result.Message = QStringLiteral("The master data in %1 are being written by %2.")
                                 .arg(folder, holder.Text());
    });
    task.SetOnErrorEvent([&]() -> std::exception_ptr {
        const uint32_t code = uint32_t(task.ErrorOfLastRun());
        const QList<TNetPathDescriptor> paths{
            {lock, QStringLiteral("writer lock of the master-data folder")}};
        if (code == ERROR_LOCK_VIOLATION)
            return std::make_exception_ptr(EFileTimeOutError(
                QStringLiteral("Timeout while waiting to write \"%1\": the master data in %2 "
                               "are being written by %3 (\"%4\").")
                    .arg(file, folder, holder.Text(), lock),
                paths, code));
        return std::make_exception_ptr(
            EFileTimeOutError(QStringLiteral("Timeout while creating the writer lock \"%1\", "
                                             "last error was :%2")
                                  .arg(lock, SysErrorMessage(code)),
                              paths, code));
    });
    task.Execute();
    {
        std::lock_guard guard(gMutex);
        gHeld[folder] = 1;
        fFolder = folder;
    }
    SeeChangesOfOthers(file);
}

TShareWriteLock::~TShareWriteLock() {
    if (fFolder.isEmpty()) return;
    // No writer of ours takes the lock anew before the file is gone.
    std::lock_guard acquire(gAcquire);
    {
        std::lock_guard lock(gMutex);
        const auto it = gHeld.find(fFolder);
        if (it == gHeld.end() || --it->second > 0) return;
        gHeld.erase(it);
    }
    // Left behind, it would keep every other workstation out until someone removes it.
    try {
        RemoveOwnLock(LockFileOf(fFolder));
    } catch (...) {
    }
}
