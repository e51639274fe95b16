#include "platform/win/WinFolders.h"

#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>

#include "platform/win/WinError.h"
#include "platform/win/WinPath.h"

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

uint32_t WinGetDriveType(const QString& path) {
    if (IsDriveLetterPath(path)) return DRIVE_NO_ROOT_DIR;
    struct statfs fs;
    if (statfs(QFile::encodeName(WinNativePath(path)).constData(), &fs) != 0)
        return DRIVE_NO_ROOT_DIR;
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

namespace detail {

QString ShareInMountInfo(const QByteArray& mountInfo, const QString& absolutePath) {
    QString bestPoint, bestSource, bestType;
    for (const QByteArray& line : mountInfo.split('\n')) {
        const QList<QByteArray> f = line.split(' ');
        // id parent dev root mount-point options [optional...] - type source super-options
        const qsizetype dash = f.indexOf("-");
        if (f.size() < 5 || dash < 6 || dash + 2 >= f.size()) continue;
        const QString point = MountField(f[4]);
        if (!UnderMount(absolutePath, point) || point.size() < bestPoint.size()) continue;
        bestPoint = point;
        bestType = MountField(f[dash + 1]);
        bestSource = MountField(f[dash + 2]);
    }
    if (bestPoint.isEmpty()) return QString();
    if (bestType == QLatin1String("fuse.smbnetfs")) {
        // The first two folders below the mount point are the server and its share.
        const QStringList below =
            absolutePath.mid(bestPoint.size()).split(QLatin1Char('/'), Qt::SkipEmptyParts);
        if (below.size() >= 2)
            return QStringLiteral("\"//%1/%2\" (mounted at %3)").arg(below[0], below[1], bestPoint);
    }
    return QStringLiteral("\"%1\" (mounted at %2)").arg(bestSource, bestPoint);
}

}  // namespace detail

QString WinShareOfPath(const QString& path) {
    QFile table(QStringLiteral("/proc/self/mountinfo"));
    if (!table.open(QIODevice::ReadOnly)) return QString();
    // Made absolute by name only: a hanging share is not asked.
    return detail::ShareInMountInfo(
        table.readAll(), QDir::cleanPath(QFileInfo(WinNativePath(path)).absoluteFilePath()));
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
