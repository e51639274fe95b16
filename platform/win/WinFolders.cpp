#include "platform/win/WinFolders.h"

#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/win/WinError.h"
#include "platform/win/WinPath.h"
#include "platform/win/WinSeams.h"

namespace {

bool IsDriveLetterPath(const QString& path) {
    return path.size() >= 2 && path[1] == QLatin1Char(':') && path[0].isLetter();
}

// A field of the mount table: space, tab, newline and backslash come as octal escapes.
QString MountField(const QByteArray& field) {
    QByteArray out;
    for (qsizetype i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size()) {
            bool ok = false;
            const int c = field.mid(i + 1, 3).toInt(&ok, 8);
            if (ok) {
                out += char(c);
                i += 3;
                continue;
            }
        }
        out += field[i];
    }
    return QFile::decodeName(out);
}

bool UnderMount(const QString& path, const QString& mountPoint) {
    if (mountPoint == QLatin1String("/")) return true;
    return path == mountPoint ||
           (path.startsWith(mountPoint) && path[mountPoint.size()] == QLatin1Char('/'));
}

}  // namespace

QString WinLocalAppDataFolder() {
    const QString local = qEnvironmentVariable("LOCALAPPDATA");
    if (!local.isEmpty()) return WinSlashes(local);
    QString cache = qEnvironmentVariable("XDG_CACHE_HOME");
    if (cache.isEmpty() || !QDir::isAbsolutePath(cache))
        cache = QDir::homePath() + QStringLiteral("/.cache");
    const QByteArray raw = QFile::encodeName(cache);
    struct stat st;
    if (stat(raw.constData(), &st) != 0) {
        QDir().mkpath(QFileInfo(cache).absolutePath());
        mkdir(raw.constData(), 0700);
    }
    return cache;
}

bool WinGetDiskFreeSpaceEx(const QString& path, int64_t* freeForCaller, int64_t* total) {
    struct statvfs fs;
    if (statvfs(QFile::encodeName(WinNativePath(path)).constData(), &fs) != 0) {
        SetLastErrorFromErrno();
        return false;
    }
    if (freeForCaller) *freeForCaller = int64_t(fs.f_bavail) * int64_t(fs.f_frsize);
    if (total) *total = int64_t(fs.f_blocks) * int64_t(fs.f_frsize);
    SetLastError(ERROR_SUCCESS);
    return true;
}

namespace {

// One line of the mount table.
struct TMount {
    QString point, type, source;
};

// Each line of the mount table with its device ("major:minor"), in the table's order.
template <typename Visit>
void ForEachMount(const QByteArray& mountInfo, Visit visit) {
    for (const QByteArray& line : mountInfo.split('\n')) {
        const QList<QByteArray> f = line.split(' ');
        // id parent dev root mount-point options [optional...] - type source super-options
        const qsizetype dash = f.indexOf("-");
        if (f.size() < 5 || dash < 6 || dash + 2 >= f.size()) continue;
        visit(f[2], TMount{MountField(f[4]), MountField(f[dash + 1]), MountField(f[dash + 2])});
    }
}

// The mount that holds path in the table (the longest mount point above it), or none.
std::optional<TMount> MountOf(const QByteArray& mountInfo, const QString& absolutePath) {
    std::optional<TMount> best;
    ForEachMount(mountInfo, [&](const QByteArray&, TMount mount) {
        if (UnderMount(absolutePath, mount.point) &&
            (!best || mount.point.size() >= best->point.size()))
            best = std::move(mount);
    });
    return best;
}

QString ShareText(const TMount& mount, const QString& absolutePath) {
    if (mount.type == QLatin1String("fuse.smbnetfs")) {
        // The first two folders below the mount point are the server and its share.
        const QStringList below =
            absolutePath.mid(mount.point.size()).split(QLatin1Char('/'), Qt::SkipEmptyParts);
        if (below.size() >= 2)
            return QStringLiteral("\"//%1/%2\" (mounted at %3)")
                .arg(below[0], below[1], mount.point);
    }
    return QStringLiteral("\"%1\" (mounted at %2)").arg(mount.source, mount.point);
}

// Made absolute by name only: a hanging share is not asked.
QString AbsoluteByName(const QString& path) {
    return QDir::cleanPath(QFileInfo(WinNativePath(path)).absoluteFilePath());
}

QByteArray MountTable() {
    QFile file(QStringLiteral("/proc/self/mountinfo"));
    QByteArray table = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    if (const std::shared_ptr<IWinShare> share = detail::WinShare())
        table = share->MountTable(table);
    return table;
}

// The mount of the file system on device dev, or none.
std::optional<TMount> MountOfDevice(const QByteArray& mountInfo, dev_t dev) {
    const QByteArray id = QByteArray::number(major(dev)) + ':' + QByteArray::number(minor(dev));
    std::optional<TMount> found;
    ForEachMount(mountInfo, [&](const QByteArray& device, TMount mount) {
        if (!found && device == id) found = std::move(mount);
    });
    return found;
}

// A file system whose files other machines reach too, by its type in the mount table: the
// kernel's network clients, and every FUSE file system but one over a local block device (a
// FUSE daemon may serve files from anywhere, and its locks stay in this machine's kernel).
bool IsNetworkFileSystem(const QString& type) {
    static const QStringList kNetwork = {
        QStringLiteral("nfs"),   QStringLiteral("nfs4"),  QStringLiteral("cifs"),
        QStringLiteral("smb3"),  QStringLiteral("smbfs"), QStringLiteral("ncpfs"),
        QStringLiteral("afs"),   QStringLiteral("9p"),    QStringLiteral("ceph"),
        QStringLiteral("coda"),  QStringLiteral("glusterfs"), QStringLiteral("lustre"),
        QStringLiteral("fuse")};
    return kNetwork.contains(type) || type.startsWith(QLatin1String("fuse."));
}

std::mutex gNotedMutex;
std::vector<TMount> gNotedMounts;

}  // namespace

namespace detail {

QString ShareInMountInfo(const QByteArray& mountInfo, const QString& absolutePath) {
    const std::optional<TMount> mount = MountOf(mountInfo, absolutePath);
    return mount ? ShareText(*mount, absolutePath) : QString();
}

}  // namespace detail

void WinNoteShareOfPath(const QString& path) {
    const std::optional<TMount> mount = MountOf(MountTable(), AbsoluteByName(path));
    if (!mount || mount->point == QLatin1String("/")) return;
    std::lock_guard lock(gNotedMutex);
    for (TMount& noted : gNotedMounts)
        if (noted.point == mount->point) {
            noted = *mount;
            return;
        }
    gNotedMounts.push_back(*mount);
}

void WinForgetNotedShares() {
    std::lock_guard lock(gNotedMutex);
    gNotedMounts.clear();
}

QString WinShareOfPath(const QString& path) {
    const QString absolute = AbsoluteByName(path);
    std::optional<TMount> mount = MountOf(MountTable(), absolute);
    // A share noted below the mount that holds the path now has vanished from the table: the
    // path is still the one opened on it.
    std::lock_guard lock(gNotedMutex);
    for (const TMount& noted : gNotedMounts)
        if (UnderMount(absolute, noted.point) &&
            (!mount || noted.point.size() > mount->point.size()))
            mount = noted;
    return mount ? ShareText(*mount, absolute) : QString();
}

uint32_t WinGetDriveType(const QString& path) {
    if (IsDriveLetterPath(path)) return DRIVE_NO_ROOT_DIR;
    // The mount table answers without asking a share that may hang.
    const QByteArray table = MountTable();
    const std::optional<TMount> mount = MountOf(table, AbsoluteByName(path));
    if (mount && IsNetworkFileSystem(mount->type)) return DRIVE_REMOTE;
    const QByteArray raw = QFile::encodeName(WinNativePath(path));
    struct statfs fs;
    if (statfs(raw.constData(), &fs) != 0) return DRIVE_NO_ROOT_DIR;
    switch (static_cast<uint32_t>(fs.f_type)) {
        case 0x6969u:      // NFS
        case 0x517Bu:      // SMB
        case 0xFF534D42u:  // CIFS
        case 0xFE534D42u:  // SMB2
        case 0x5346414Fu:  // AFS
        case 0x01021997u:  // 9P
        case 0x00C36400u:  // Ceph
        case 0x73757245u:  // Coda
        case 0x564C:       // NCP
            return DRIVE_REMOTE;
        case 0x65735546u: {  // FUSE, reached by a name the table does not show under it
            struct stat st;
            const std::optional<TMount> device =
                stat(raw.constData(), &st) == 0 ? MountOfDevice(table, st.st_dev) : std::nullopt;
            return device && !IsNetworkFileSystem(device->type) ? DRIVE_FIXED : DRIVE_REMOTE;
        }
        case 0x9660u:      // ISO 9660
        case 0x15013346u:  // UDF
            return DRIVE_CDROM;
        case 0x01021994u:  // tmpfs
        case 0x858458F6u:  // ramfs
            return DRIVE_RAMDISK;
        default:
            return DRIVE_FIXED;
    }
}

QString WinShareUnreachableText(uint32_t code, const QString& path) {
    if (!IsNetworkError(code)) return QString();
    const QString share = WinShareOfPath(path);
    return share.isEmpty()
               ? QStringLiteral(" The share holding \"%1\" cannot be reached.").arg(path)
               : QStringLiteral(" The share %1 cannot be reached.").arg(share);
}

QString SysErrorMessageOnPath(uint32_t code, const QString& path) {
    return SysErrorMessage(code) + WinShareUnreachableText(code, path);
}
