#pragma once
// Folders and drives as Windows described them.

#include <QString>
#include <cstdint>

// The user's local application-data folder: LOCALAPPDATA when set and not empty, else the
// XDG cache folder ($XDG_CACHE_HOME, else ~/.cache), created with mode 0700 when missing.
// Per user, never a folder that other users can write.
QString WinLocalAppDataFolder();

// Drive types of GetDriveType.
inline constexpr uint32_t DRIVE_UNKNOWN = 0;
inline constexpr uint32_t DRIVE_NO_ROOT_DIR = 1;
inline constexpr uint32_t DRIVE_REMOVABLE = 2;
inline constexpr uint32_t DRIVE_FIXED = 3;
inline constexpr uint32_t DRIVE_REMOTE = 4;
inline constexpr uint32_t DRIVE_CDROM = 5;
inline constexpr uint32_t DRIVE_RAMDISK = 6;

// The type of the file system that holds path. Network file systems (NFS, SMB/CIFS, AFS, 9P,
// Ceph, ...) and FUSE file systems (sshfs, smbnetfs, ...; not one over a local block device,
// "fuseblk") are DRIVE_REMOTE, told from the mount table by the path's name without asking the
// share (so also for a path below it that does not exist, and while the share hangs), else
// from statfs. ISO 9660 and UDF are DRIVE_CDROM, tmpfs and ramfs DRIVE_RAMDISK, other local
// ones DRIVE_FIXED; a local path that does not exist gives DRIVE_NO_ROOT_DIR. A drive letter
// ("C:\") names no Linux file system and gives DRIVE_NO_ROOT_DIR.
uint32_t WinGetDriveType(const QString& path);

// Free bytes for the caller and total bytes of the file system holding path.
bool WinGetDiskFreeSpaceEx(const QString& path, int64_t* freeForCaller, int64_t* total);

// The network share that holds path, as the user knows it: the mount's source and its mount
// point ("user@host:/srv/data" (mounted at /mnt/data)); for smbnetfs the server and share
// below its mount point ("//server/share"). Read from the mount table without touching the
// share itself, so it answers while the share hangs. Empty when no mount is known. A path
// below a share noted with WinNoteShareOfPath that has since left the table (unmounted: the
// path now resolves to the disk below it) is named by that share.
QString WinShareOfPath(const QString& path);
// Notes the share that holds path now (nothing for the root file system), for the texts of
// WinShareOfPath once it vanished; WinForgetNotedShares forgets every one.
void WinNoteShareOfPath(const QString& path);
void WinForgetNotedShares();
// For a network error (IsNetworkError) on path, the sentence naming the share that cannot be
// reached, with a blank before it: " The share "<share>" (mounted at ...) cannot be reached.";
// empty for other codes.
QString WinShareUnreachableText(uint32_t code, const QString& path);
// The system text for code followed by WinShareUnreachableText.
QString SysErrorMessageOnPath(uint32_t code, const QString& path);

namespace detail {
// WinShareOfPath over the text of a /proc/self/mountinfo.
QString ShareInMountInfo(const QByteArray& mountInfo, const QString& absolutePath);
}  // namespace detail
