#include "platform/win/WinFolders.h"

#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>

#include <QDir>
#include <QFile>

#include "platform/win/WinError.h"
#include "platform/win/WinPath.h"

namespace {

bool IsDriveLetterPath(const QString& path) {
    return path.size() >= 2 && path[1] == QLatin1Char(':') && path[0].isLetter();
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
