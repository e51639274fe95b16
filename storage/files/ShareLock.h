#pragma once
// Writers of master files in a folder that several workstations open.
//
// Where the byte-range locks of a folder's files may not reach the other workstations (a network
// file system: WinLocksReachOtherClients), a writer changes them only while it holds the folder's
// writer lock "karvell-writer.lck", a folder the share itself creates exclusively (mkdir; a FUSE
// SMB client sends a file's O_CREAT | O_EXCL without the O_EXCL). Its file "holder" names the
// host, the process and the time; one left by a dead process of this host is taken over. In one
// process every writer of the folder shares it: among them the layer's share modes hold. Once the
// lock is held, the writer reads its file's size and time again. The lock need not be durable: it
// guards the moment, nothing acknowledged stands on it.
//
// Where the share cannot show that an exclusive create excludes (the probe file cannot be made,
// or a second exclusive create of it or of a probe folder is not refused as "exists"), the
// folder's master data are read-only and the reason says why.
//
// A folder noted when the data set was opened (NoteMasterDataFolder, or NoteMasterFileFolder as
// each file opens) is checked before each write: when it is gone, is another folder now (its
// device or inode changed: a share dropped from under its mount point) or holds none of the
// files it held then, the save fails with "the master-data folder … can no longer be reached"
// and creates nothing. The share it lay on is noted with it, so that the texts of a share that
// left the mount table still name it.

#include <QString>
#include <memory>

#include "platform/rtl/SysUtils.h"

KARVELL_DECLARE_EXCEPTION(EMasterDataUnreachable, EInOutError);
KARVELL_DECLARE_EXCEPTION(EMasterDataReadOnly, EInOutError);

// Why a folder's master data may not be written.
enum class TShareReadOnly {
    None,
    FolderNotWritable,  // the probe file cannot be created: no rights, a read-only share
    NoExclusiveCreate,  // an exclusive create is not refused, or fails without saying "exists"
};
struct TShareReadOnlyReason {
    TShareReadOnly kind = TShareReadOnly::None;
    QString detail;  // the system's text of the failure, where there is one
    QString Text() const;
};

// Notes the folder as the data set opens it: its identity and the names it holds; and answers
// whether its master data may be written (probing the share once where it needs the lock file).
TShareReadOnlyReason NoteMasterDataFolder(const QString& folder);
// The same for the folder of a master file as it is opened, where that lies on a share and
// neither it nor a folder above it is noted yet (a data set opened file by file).
void NoteMasterFileFolder(const QString& file);
void ForgetMasterDataFolders();
// The probe's answer for a folder (cached for the process).
TShareReadOnlyReason MasterDataReadOnlyReason(const QString& folder);

// Raises EMasterDataUnreachable when file lies in a noted folder that can no longer be reached.
void CheckMasterFileReachable(const QString& file);

// Held while a writer changes file (in the folder of it). Raises EMasterDataUnreachable,
// EMasterDataReadOnly, or EFileTimeOutError naming the holder when the lock stays with another
// workstation past the network task's time-out.
class TShareWriteLock {
public:
    explicit TShareWriteLock(const QString& file);
    ~TShareWriteLock();
    TShareWriteLock(const TShareWriteLock&) = delete;
    TShareWriteLock& operator=(const TShareWriteLock&) = delete;

    // The name of the writer lock of a folder.
    static QString LockFileOf(const QString& folder);

private:
    QString fFolder;  // empty: nothing held
};
