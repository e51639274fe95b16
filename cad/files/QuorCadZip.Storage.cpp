/*
 * Reads and writes the entries of a zipped CAD archive through two storages. One queues changes in
 * memory and reads everything else straight from the zip; the other extracts the archive into a
 * folder of its own and notes which names changed or went. Both save along the same path: take
 * TQczSaveLock, run the zip writer under SaveArchiveNet, which repeats it while a share cannot be
 * reached, then release the lock. The lock pairs a table shared by the threads of this process
 * with a locked file beside the archive for other programs. Noted changes are dropped only after a
 * save succeeded, so a failed Close can be called again.
 */
#include "cad/files/QuorCadZip.Storage.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

#include "cad/files/QuorCadZip.ResourceIF.h"
#include "cad/files/StreamComparer.h"
#include "foundation/PATHES.h"
#include "foundation/QuorDependencyContainer.h"
#include "foundation/ResourceLogger.h"
#include "platform/rtl/AnsiCodePage.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/FileDate.h"
#include "platform/win/FileRoutines.h"
#include "platform/win/FileStream.h"
#include "platform/win/WinFile.h"
#include "platform/win/WinFolders.h"
#include "platform/win/WinSeams.h"
#include "storage/files/BufferedFileStream.h"
#include "storage/files/NetDialogTriggeringTask.h"
#include "storage/files/XmlFileIO.h"
#include "storage/zip/ZipUnit.h"

namespace qczlog {

// Without a registered logger the answer is GUID_NULL, which Closed takes as nothing to close;
// callers therefore pair the two calls without asking whether logging is on.
TGUID Opened(const QString& resourceName, const QString& label) {
    const auto logger = TQuorDIContainer::GetInstance()->Resolve<IResourceLogger>();
    return logger ? logger->LogOpen(resourceName, label) : GUID_NULL;
}

void Closed(const TGUID& id) {
    if (id.IsEmpty()) return;
    const auto logger = TQuorDIContainer::GetInstance()->Resolve<IResourceLogger>();
    if (logger) logger->LogClose(id);
}

}  // namespace qczlog

// The comparison is exact, case included: "Index.Xml" passes, "index.xml" does not. Both storages
// rely on this test for the names they write, and the folder storage also for the names it
// extracts.
bool IsQczEntryName(const QString& name) {
    return name == QLatin1String("Index.Xml") || IsFileGuidName(name);
}

namespace {

const QString kStorageIndexName = QStringLiteral("Index.Xml");

QByteArray ArchivePassword() { return TextToAnsiBytes(FrameworkArchivePassword()); }

// For display only: a missing archive and one that cannot be reached both give 0. Code that is
// about to read must use SizeToRead, which tells the two apart.
int64_t ZipFileSize(const QString& name) {
    int64_t size = 0;
    if (name.isEmpty() || !GetFileSize64ByName(name, size, false)) return 0;
    return size;
}

// The size of an archive about to be read, 0 when it is missing. One on a share that cannot be
// reached raises: read as missing, every drawing would answer "none".
int64_t SizeToRead(const QString& name) {
    TWinFileInfo info;
    if (name.isEmpty()) return 0;
    if (WinGetFileInfo(name, &info)) return info.size;
    const uint32_t code = LastErrorOr(ERROR_ACCESS_DENIED);
    // Any failure that is not a network error counts as a missing archive, so a new archive can be
    // started under that name.
    if (!IsNetworkError(code)) return 0;
    throw EQuorZipError(
        QStringLiteral("Cannot read archive %1: ").arg(name) + SysErrorMessageOnPath(code, name),
        code);
}

// Called before a name reaches the pending map or is joined to a folder path, so a bad name raises
// before anything has changed.
void CheckEntryName(const QString& anEntry) {
    if (!IsQczEntryName(anEntry))
        throw EArgumentException(QStringLiteral("Not an archive entry name: %1").arg(anEntry));
}

// The save locks this process holds: by lock-file name, the holding thread, its depth and
// the locked handle.
struct THeldLock {
    // Set once when the entry is made. Only this thread may take the lock again without waiting.
    std::thread::id owner;
    // Counts nested locks of the owner. An outer lock and one inside it make 2; the inner Release
    // brings it to 1 and the outer one to 0, which lets the file go.
    int depth = 0;
    // Stays invalid while the owner is still trying for the lock file; the table entry alone
    // already keeps the other threads waiting.
    THandle handle = INVALID_HANDLE_VALUE;
};
std::mutex gHeldLocksMutex;
// One condition serves the locks of all archives, so it is signalled with notify_all: a single
// wake-up could reach a thread waiting for another archive, and the right one would sleep on.
std::condition_variable gHeldLocksFree;
std::map<QString, THeldLock> gHeldLocks;

// The limit applies to waiting for another program. Waiting for a thread of this process has no
// limit, and the time spent there is not counted, since the clock is read afterwards.
constexpr double kSaveLockSeconds = 30;
constexpr double kSaveLockPause = 0.05;

}  // namespace

// ---- the save lock --------------------------------------------------------------------------

TQczSaveLock::TQczSaveLock(const QString& archive)
    : fShare(archive), fKey(archive + QStringLiteral(".$l")) {
    const auto self = std::this_thread::get_id();
    {
        std::unique_lock guard(gHeldLocksMutex);
        for (;;) {
            auto it = gHeldLocks.find(fKey);
            if (it == gHeldLocks.end()) break;
            // A nested lock of the same thread only counts up and never touches the file. Waiting
            // here instead would be a deadlock, as the thread would wait for itself.
            if (it->second.owner == self) {
                ++it->second.depth;
                return;
            }
            gHeldLocksFree.wait(guard);
        }
        // The name is reserved before the file is tried, and the mutex is free again during the
        // slow file work. Other threads then wait on the condition instead of competing for the
        // file.
        gHeldLocks[fKey] = THeldLock{self, 1, INVALID_HANDLE_VALUE};
    }
    // Needed on each failing path below: a constructor that throws gets no destructor call, so an
    // entry left in the table would keep the other threads waiting forever.
    const auto release = [this] {
        {
            std::lock_guard guard(gHeldLocksMutex);
            gHeldLocks.erase(fKey);
        }
        gHeldLocksFree.notify_all();
    };
    const std::shared_ptr<IWinClock> clock = WinClock();
    const double start = clock->Seconds();
    THandle h = INVALID_HANDLE_VALUE;
    uint32_t error = 0;
    // One try: 0 with the lock held, else why not.
    const auto tryLock = [&]() -> uint32_t {
        // OPEN_ALWAYS creates the lock file when there is none. Delete sharing lets the holder
        // remove the file while others have it open, which Release makes use of.
        h = WinCreateFile(fKey, GENERIC_READ | GENERIC_WRITE,
                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_ALWAYS);
        uint32_t e = 0;
        if (h != INVALID_HANDLE_VALUE && WinLockFileEx(h, 0, 1, true, true)) {
            // The holder before removed the file it let go: a lock on it holds nothing, the
            // lock is the file that has the name now.
            for (const TWinHandleInfo& open : WinOpenHandlesOnFile(fKey))
                if (open.handle == h) return 0;
            // The lock was won on a file that no longer has the name. Reporting it as a violation
            // sends the caller's loop round again, to open the file that has the name now.
            e = ERROR_LOCK_VIOLATION;
        } else {
            e = GetLastError();
        }
        // Reached only without a usable lock. The handle must go and h become invalid again,
        // because h is what the constructor later tests for success.
        if (h != INVALID_HANDLE_VALUE) WinCloseHandle(h);
        h = INVALID_HANDLE_VALUE;
        return e;
    };
    try {
        for (;;) {
            error = tryLock();
            if (error != 0 && IsNetworkError(error)) {
                // A share that cannot be reached now costs the network task's wait and dialog.
                tNetDialogTriggeringTask task;
                task.SetFileNameToBeShownInDlg(archive);
                task.SetAccessMode(tFcbNetOpenAccessMode::Write);
                task.SetOnDoTaskEvent([&]() -> int32_t {
                    error = tryLock();
                    // Any answer that is not a network error ends the task, be it the lock itself
                    // or a busy file. The loop outside then decides whether to go on waiting.
                    if (!IsNetworkError(error)) task.SetAbortLoop(true);
                    return int32_t(error);
                });
                task.SetOnErrorEvent([&] {
                    // The last code is read when the event fires, as error is captured by
                    // reference; each further try may have changed it.
                    return std::make_exception_ptr(EFileTimeOutError(
                        QStringLiteral("Cannot lock archive %1 for saving: ").arg(archive) +
                            SysErrorMessageOnPath(error, archive),
                        {{archive, QStringLiteral("archive to be saved")}}, error));
                });
                task.Execute();
            }
            if (error == 0) break;
            const bool busy = error == ERROR_LOCK_VIOLATION || error == ERROR_SHARING_VIOLATION;
            // The time is checked after a try, so the lock is tried at least once however slow the
            // share is. With a busy file it is tried about every 0.05 seconds until more than 30
            // have passed, and the last error is kept for the message.
            if (!busy || clock->Seconds() - start > kSaveLockSeconds) break;
            clock->Sleep(kSaveLockPause);
        }
    } catch (...) {
        release();
        throw;
    }
    // An invalid handle means the loop ended on an error: busy for too long, or a failure that
    // waiting would not mend, such as a refused access.
    if (h == INVALID_HANDLE_VALUE) {
        release();
        throw EQczArchiveBusy(
            (error == ERROR_LOCK_VIOLATION
                 ? QStringLiteral("Archive %1 is being saved by another program; try again.")
                 : QStringLiteral("Cannot lock archive %1 for saving: ") + SysErrorMessage(error))
                .arg(archive));
    }
    {
        // From here on Release finds the handle in the table, which matters for nested locks: the
        // object that brings the depth to 0 need not be the one that opened the file.
        std::lock_guard guard(gHeldLocksMutex);
        gHeldLocks[fKey].handle = h;
    }
    // Only now, with the lock held, is a leftover temporary known to belong to a save that ended.
    // Done earlier, this could delete the file another program is just writing. A nested lock
    // returned above and leaves the temporaries alone.
    RemoveStaleSaveTemporaries(archive);
}

void TQczSaveLock::Release() {
    // Makes a second call harmless. Savers call Release themselves and the destructor calls it
    // again; without the flag that second call would count down a lock an outer caller still
    // holds.
    if (std::exchange(fReleased, true)) return;
    THandle h = INVALID_HANDLE_VALUE;
    {
        std::lock_guard guard(gHeldLocksMutex);
        auto it = gHeldLocks.find(fKey);
        if (it == gHeldLocks.end() || --it->second.depth > 0) return;
        h = it->second.handle;
    }
    // The threads of this program wait until the file is let go and removed.
    uint32_t code = ERROR_SUCCESS;
    if (h != INVALID_HANDLE_VALUE) {
        // Where other programs' locks meet ours (a local disk) the file goes while held: one
        // that opened it meanwhile finds its lock on a file without a name and tries again.
        // Elsewhere the folder's writer lock keeps every other saver out, and the file goes
        // once closed: a share refuses to remove a file held open.
        const bool removed = WinLocksReachOtherClients(fKey) && WinDeleteFile(fKey);
        WinUnlockFile(h, 0, 1);
        WinCloseHandle(h);
        if (!removed && !WinDeleteFile(fKey)) code = GetLastError();
    }
    {
        std::lock_guard guard(gHeldLocksMutex);
        // The entry goes last. Were it erased before the file was closed and removed, a waiting
        // thread could open the old file and lock one about to lose its name.
        gHeldLocks.erase(fKey);
    }
    gHeldLocksFree.notify_all();
    // Refused as in use: another program opened it to take the lock, which is then its own.
    if (code != ERROR_SUCCESS && code != ERROR_FILE_NOT_FOUND && code != ERROR_SHARING_VIOLATION &&
        code != ERROR_BUSY)
        RemoveFileReported(fKey, QStringLiteral("save lock of the archive"));
}

TQczSaveLock::~TQczSaveLock() {
    // An exception must not leave a destructor, so a lock file that cannot be removed is only
    // logged here. A caller that wants to report it calls Release before the object ends.
    try {
        Release();
    } catch (const std::exception& e) {
        qWarning("%s", e.what());
    }
}

int RemoveStaleSaveTemporaries(const QString& archive) {
    // The zip layer saves into "<archive>.XXXXXX" (six letters and digits) and renames it.
    const QFileInfo info(archive);
    // The name is escaped because its dot would otherwise match any character. For "Cad.qcz" the
    // pattern takes "Cad.qcz.a1B2c3" but not the lock file "Cad.qcz.$l", whose ending has neither
    // the length nor the characters.
    const QRegularExpression temporary(
        QStringLiteral("^%1\\.[A-Za-z0-9]{6}$").arg(QRegularExpression::escape(info.fileName())));
    // Counts only files that really went; one that is still held is passed over without an error
    // and left for a later save.
    int removed = 0;
    const QStringList names = QDir(info.absolutePath()).entryList(QDir::Files | QDir::Hidden);
    for (const QString& name : names)
        if (temporary.match(name).hasMatch() &&
            WinDeleteFile(CombinePath(info.absolutePath(), name)))
            ++removed;
    return removed;
}

namespace {

// Runs attempt under the network task: a failure of a share that cannot be reached is tried
// again, any other passes through.
void RunArchiveTaskNet(const QString& archive, const QString& failure, tFcbNetOpenAccessMode mode,
                       const std::function<void()>& attempt) {
    // Carries the last network error from the attempt to the error event, which builds the message
    // from it.
    uint32_t code = 0;
    tNetDialogTriggeringTask task;
    task.SetFileNameToBeShownInDlg(archive);
    task.SetAccessMode(mode);
    task.SetOnDoTaskEvent([&]() -> int32_t {
        try {
            // The attempt may run several times, so it must start afresh on each call and leave
            // nothing half done that the next run would trip over.
            attempt();
        } catch (const EQuorZipError& e) {
            // Only zip errors with a network code are turned into a result for the task. A damaged
            // archive or a full disk leaves at once, since trying again would not help.
            if (!IsNetworkError(e.LastError())) throw;
            code = e.LastError();
            return int32_t(code);
        }
        return 0;
    });
    task.SetOnErrorEvent([&] {
        return std::make_exception_ptr(
            EFileTimeOutError(failure.arg(archive) + SysErrorMessageOnPath(code, archive),
                              {{archive, QStringLiteral("archive to be saved")}}, code));
    });
    task.Execute();
}

}  // namespace

void SaveArchiveNet(const QString& archive, const std::function<void()>& save) {
    // Lives outside the attempt so that it survives from one try to the next: false on the first,
    // true on every later one.
    bool again = false;
    RunArchiveTaskNet(archive, QStringLiteral("Cannot save archive %1: "),
                      tFcbNetOpenAccessMode::Write, [&] {
                          // A temporary the share would not let go of when the try before
                          // failed goes now: the caller holds the save lock.
                          if (std::exchange(again, true)) RemoveStaleSaveTemporaries(archive);
                          save();
                      });
}

// Reads the entry as it stands on disk, past any storage's pending changes, through a handle of
// its own. The result is null when the archive does not exist or has no bytes.
std::unique_ptr<TMemoryStream> ReadCommittedEntry(const QString& archive, const QString& entry) {
    std::unique_ptr<TMemoryStream> result;
    RunArchiveTaskNet(
        archive, QStringLiteral("Cannot read archive %1: "), tFcbNetOpenAccessMode::Read, [&] {
            // A retry must not hand out what an earlier try left behind.
            result.reset();
            // A share that cannot be reached is no missing archive: saving the index read as
            // empty would drop every entry another program saved.
            const THandle h = WinCreateFile(archive, GENERIC_READ, kShareAll, OPEN_EXISTING);
            if (h == INVALID_HANDLE_VALUE) {
                const uint32_t code = LastErrorOr(ERROR_ACCESS_DENIED);
                // A missing file or folder is a valid answer, not a failure: the task ends
                // normally with a null result, as for an archive not yet written.
                if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return;
                throw EQuorZipError(QStringLiteral("Cannot read archive %1: ").arg(archive) +
                                        SysErrorMessageOnPath(code, archive),
                                    code);
            }
            TBufferedFileStream stream(h, archive);
            try {
                int64_t size = 0;
                if (!WinGetFileSizeEx(h, &size)) {
                    const uint32_t code = LastErrorOr(ERROR_IO_DEVICE);
                    throw EQuorZipError(QStringLiteral("Cannot read archive %1: ").arg(archive) +
                                            SysErrorMessageOnPath(code, archive),
                                        code);
                }
                // An archive of 0 bytes has no directory to load and is treated like a missing
                // one.
                if (size > 0) {
                    TQuorAbbreviaUnZip reader;
                    reader.LoadFromStream(&stream, archive);
                    reader.SetUsePassword(FrameworkArchivePassword());
                    reader.SetPasswordKnown(true);
                    result = reader.DoUnZipToStream(entry);
                }
            } catch (...) {
                // The handle was opened by hand and is closed by hand, here on failure and below
                // on success. An open one could hinder the save that follows.
                WinCloseHandle(h);
                throw;
            }
            WinCloseHandle(h);
        });
    return result;
}

// ---- in-zip storage -------------------------------------------------------------------------

TQuorCadZipStorage::TQuorCadZipStorage(const QString& aFqZipName) : fFqZipName(aFqZipName) {}

TQuorCadZipStorage::~TQuorCadZipStorage() {
    // The last chance to write the pending entries. A failure is only logged and the entries are
    // lost with the object, so callers that must know call Close themselves first.
    try {
        Close();
    } catch (const std::exception& e) {
        qWarning("Archive %s not written: %s", qPrintable(fFqZipName), e.what());
    }
}

// Opens the zip at the first read and keeps it open for the next ones. False means there is no
// archive or an empty one; that answer is not kept, so the next call looks again.
bool TQuorCadZipStorage::OpenReader() {
    if (fUnzipper) return true;
    if (SizeToRead(fFqZipName) == 0) return false;
    auto stream = std::make_unique<TBufferedFileStream>(fFqZipName, fmOpenRead | fmShareDenyNone);
    auto reader = std::make_unique<TQuorAbbreviaUnZip>();
    reader->LoadFromStream(stream.get(), fFqZipName);
    reader->SetUsePassword(FrameworkArchivePassword());
    reader->SetPasswordKnown(true);  // a drawing that fails its checks is damaged, not missing
    // The members are set only after every step worked: an exception above leaves the storage
    // without a reader instead of with a half loaded one. The reader points to the stream object,
    // which stays where it is when its owner changes.
    fUnzipFileStream = std::move(stream);
    fUnzipper = std::move(reader);
    fUnzipperGuid = qczlog::Opened(fFqZipName, QStringLiteral("TQuorCadZipStorage Unzipper"));
    return true;
}

void TQuorCadZipStorage::CloseReader() {
    if (!fUnzipper) return;
    // The reader goes before the stream it reads from; the other order would leave it with a
    // dangling pointer.
    fUnzipper.reset();
    fUnzipFileStream.reset();
    qczlog::Closed(fUnzipperGuid);
    fUnzipperGuid = GUID_NULL;
}

void TQuorCadZipStorage::Commit() {
    if (fPending.empty()) return;
    // The open reader knows the directory of the old file. After the save, the next read opens the
    // new one.
    CloseReader();
    TQczSaveLock lock(fFqZipName);
    // The pending entries stay until the save came through: a later Close tries again.
    SaveArchiveNet(fFqZipName, [&] {
        // Built anew in every try, from the pending map that stays unchanged meanwhile, so a
        // repeated save writes the same entries.
        TQuorAbbreviaZip zipper;
        fZipperGuid = qczlog::Opened(fFqZipName, QStringLiteral("TQuorCadZipStorage Zipper"));
        try {
            zipper.SetFileName(fFqZipName);
            zipper.SetPassword(ArchivePassword());
            for (const auto& [name, p] : fPending) {
                if (p.deleted) {
                    zipper.RemoveFile(name);
                } else {
                    TMemoryStream s(p.bytes);
                    zipper.AddFileFromStream(name, s);
                }
            }
            zipper.DoZip();
        } catch (...) {
            qczlog::Closed(fZipperGuid);
            throw;
        }
        qczlog::Closed(fZipperGuid);
    });
    // Cleared before the lock is released: should Release raise over a lock file that stays, the
    // entries are already saved and are not written a second time.
    fPending.clear();
    fPendingBytes = 0;
    lock.Release();
}

void TQuorCadZipStorage::AddOrReplaceEntry(const QString& anEntry, TStream& aStream) {
    CheckEntryName(anEntry);
    aStream.SetPosition(0);
    TPending& p = fPending[anEntry];
    // The old bytes leave the sum before the new ones join it. Replacing a pending entry of 1000
    // bytes by one of 400 lowers the sum by 600; for a new name the old size is 0.
    fPendingBytes -= p.bytes.size();
    p.deleted = false;
    p.bytes = aStream.ReadAll();
    // Noted now so that GetTimestamp can answer for an entry that is not in the archive yet.
    p.time = DateTimeToFileDate(Now());
    fPendingBytes += p.bytes.size();
    // Limits the memory used by a long run of additions. The commit may raise from here; the entry
    // just added then stays pending with the rest.
    if (fPendingBytes > kCommitThreshold) Commit();
}

// Pending changes come before the archive, so a caller reads its own additions before they are
// saved. The stream handed out is built for the caller.
std::unique_ptr<TMemoryStream> TQuorCadZipStorage::GetEntryContents(const QString& anEntry) {
    const auto it = fPending.find(anEntry);
    if (it != fPending.end()) {
        // A pending removal hides the entry still in the zip, and a pending entry without bytes
        // also reads as none.
        if (it->second.deleted || it->second.bytes.isEmpty()) return nullptr;
        return std::make_unique<TMemoryStream>(it->second.bytes);
    }
    if (!OpenReader()) return nullptr;
    return fUnzipper->DoUnZipToStream(anEntry);
}

// Only marks the name; the zip is changed at the next Commit. Deletions add nothing to the pending
// bytes and so never start a commit themselves.
void TQuorCadZipStorage::DeleteEntry(const QString& anEntry) {
    CheckEntryName(anEntry);
    TPending& p = fPending[anEntry];
    fPendingBytes -= p.bytes.size();
    p = TPending{true, {}, 0};
}

int32_t TQuorCadZipStorage::GetTimestamp(const TShortString&, const QString& anEntry) {
    const auto it = fPending.find(anEntry);
    // As with the contents, the pending state wins: -1 for a removed entry, otherwise the time it
    // was added.
    if (it != fPending.end()) return it->second.deleted ? -1 : it->second.time;
    if (!OpenReader()) return -1;
    for (const auto& info : fUnzipper->FilesList())
        if (info->FileName == anEntry) return info->FileAge;
    return -1;
}

// Entry calls work without Open, so a loaded reader or a pending change also counts as open.
bool TQuorCadZipStorage::IsOpen() { return fOpened || fUnzipper || !fPending.empty(); }

// Touches no file: the archive is opened by the first read that needs it.
void TQuorCadZipStorage::Open() { fOpened = true; }

void TQuorCadZipStorage::Close() {
    // When the commit raises, the lines below are skipped: the storage stays open with its pending
    // entries, and Close can be tried again.
    Commit();
    CloseReader();
    fOpened = false;
}

// The size on disk, without the changes still pending.
int64_t TQuorCadZipStorage::GetZipSize(const TShortString&) { return ZipFileSize(fFqZipName); }

// ---- temporary-folder storage ---------------------------------------------------------------

TQuorCadZipTmpDirStorage::TQuorCadZipTmpDirStorage(const QString& aFqZipName)
    : fFqZipName(aFqZipName) {}

TQuorCadZipTmpDirStorage::~TQuorCadZipTmpDirStorage() {
    try {
        Close();
    } catch (const std::exception& e) {
        qWarning("Archive %s not written, its entries stay in %s: %s", qPrintable(fFqZipName),
                 qPrintable(fTmpZipDir), e.what());
    }
}

QString TQuorCadZipTmpDirStorage::ExtractRoot() {
    return CombinePath(GetPathLocTmp(), QStringLiteral("ExtractedQCZ"));
}

namespace {

void RemoveFolder(const QString& folder) {
    QString failure;
    // The failure text is dropped on purpose of the callers' flow: rmdir removes only an empty
    // folder, so one with a file still in use stays behind without an error.
    KillDirContents(folder, failure);
    QDir().rmdir(folder);
}

}  // namespace

void TQuorCadZipTmpDirStorage::Open() {
    // Lets the entry methods call Open each time; only the first call extracts, and later ones
    // keep the changes already in the folder.
    if (IsOpen()) return;
    const QString root = ExtractRoot();
    if (!ForceDirectoryPath(root))
        throw EInOutError(QStringLiteral("Cannot create folder %1").arg(root));
    // One folder per opening: named for people by the archive, kept apart by a hash of its
    // full path and a unique part.
    const QString full = QFileInfo(fFqZipName).absoluteFilePath();
    // 16 of the 40 hexadecimal digits keep the name short while still telling apart archives of
    // the same name in different folders.
    const QString hash = QString::fromLatin1(
        QCryptographicHash::hash(full.toUtf8(), QCryptographicHash::Sha1).toHex().left(16));
    // For an archive "Cad.qcz" the pattern is "Cad-", the 16 digits and "-XXXXXX".
    QByteArray pattern = QFile::encodeName(CombinePath(
        root, QFileInfo(fFqZipName).completeBaseName() + u'-' + hash + QStringLiteral("-XXXXXX")));
    if (!mkdtemp(pattern.data()))
        throw EInOutError(QStringLiteral("Cannot create a folder in %1").arg(root));
    // mkdtemp wrote the unique part over the six X in the buffer, so the pattern now holds the
    // real folder name.
    const QString folder = QFile::decodeName(pattern);
    try {
        // Without an archive, or with an empty one, the folder simply starts empty, and the first
        // Close with changes creates the zip.
        if (SizeToRead(fFqZipName) > 0) {
            TBufferedFileStream stream(fFqZipName, fmOpenRead | fmShareDenyNone);
            stream.SetBufferSize(kReadBufferSize);
            const TGUID logId = qczlog::Opened(
                fFqZipName, QStringLiteral("TQuorCadZipTmpDirStorage.Open Unzipper"));
            try {
                TQuorAbbreviaUnZip reader;
                reader.LoadFromStream(&stream, fFqZipName);
                reader.SetUsePassword(FrameworkArchivePassword());
                reader.SetPasswordKnown(true);
                QStringList names;
                // Other names in the zip are passed over. As names become file paths, this also
                // keeps one with folder parts from being written outside the folder.
                for (const auto& info : reader.FilesList())
                    if (IsQczEntryName(info->FileName)) names << info->FileName;
                for (const QString& name : names) {
                    const auto bytes = reader.DoUnZipToStream(name);
                    if (!bytes) continue;
                    const QString target = CombinePath(folder, name);
                    if (!WinSaveFileAtomic(target, bytes->Bytes()))
                        throw EInOutError(QStringLiteral("Cannot write %1").arg(target));
                }
            } catch (...) {
                qczlog::Closed(logId);
                throw;
            }
            qczlog::Closed(logId);
        }
    } catch (...) {
        // A partly filled folder would make the entries not yet extracted read as missing, so it
        // is removed and the storage stays closed.
        RemoveFolder(folder);
        throw;
    }
    // Set last, once everything is extracted.
    fTmpZipDir = folder;
}

QString TQuorCadZipTmpDirStorage::GetFqEntryName(const QString& anEntry) const {
    if (fTmpZipDir.isEmpty())
        throw Exception(
            QStringLiteral("TQuorCadZipTmpDirStorage.GetFqEntryName: The storage is not open"));
    CheckEntryName(anEntry);
    return CombinePath(fTmpZipDir, anEntry);
}

std::unique_ptr<TMemoryStream> TQuorCadZipTmpDirStorage::GetEntryContents(const QString& anEntry) {
    Open();
    const QString file = GetFqEntryName(anEntry);
    if (!FileExistsEx(file)) return nullptr;
    return std::make_unique<TMemoryStream>(xmlfileio::ReadWholeFileNet(file));
}

void TQuorCadZipTmpDirStorage::AddOrReplaceEntry(const QString& anEntry, TStream& aStream) {
    Open();
    const QString file = GetFqEntryName(anEntry);
    if (FileExistsEx(file)) {
        TBufferedFileStream existing(file, fmOpenRead | fmShareDenyNone);
        // Identical content is not noted as a change, so storing the same drawing again does not
        // cause a save at Close.
        if (TStreamComparer::StreamsAreIdentical(existing, aStream)) return;
    }
    // The comparison may have moved the position, and the caller may have left it anywhere.
    aStream.SetPosition(0);
    if (!WinSaveFileAtomic(file, aStream.ReadAll()))
        throw EInOutError(QStringLiteral("Cannot write %1").arg(file));
    // Each name is in at most one of the two sets. An entry added, deleted and added again ends as
    // changed only; in both, it would be added and then removed by the same save.
    fChangedFilelist.insert(anEntry);
    fToBeDeletedFilelist.erase(anEntry);
}

void TQuorCadZipTmpDirStorage::DeleteEntry(const QString& anEntry) {
    Open();
    const QString file = GetFqEntryName(anEntry);
    QFile::remove(file);
    // The missing file answers reads from now on; the set is what carries the removal into the zip
    // at Close.
    fToBeDeletedFilelist.insert(anEntry);
    fChangedFilelist.erase(anEntry);
}

int32_t TQuorCadZipTmpDirStorage::GetTimestamp(const TShortString&, const QString& anEntry) {
    // Unlike the content methods this does not open the storage: GetFqEntryName raises when it is
    // closed.
    const QString file = GetFqEntryName(anEntry);
    int32_t date = 0, size = 0;
    int code = 0;
    if (!FileExistsEx(file) || !GetFileTimeSizeErr(file, date, size, code, false)) return 0;
    return date;
}

int64_t TQuorCadZipTmpDirStorage::GetZipSize(const TShortString&) {
    return ZipFileSize(fFqZipName);
}

void TQuorCadZipTmpDirStorage::Close() {
    if (!IsOpen()) return;
    // A lock file that stays is reported once the folder is gone.
    std::exception_ptr report;
    // Without changes the folder is just removed; neither the lock nor the archive is touched.
    if (!fChangedFilelist.empty() || !fToBeDeletedFilelist.empty()) {
        TQczSaveLock lock(fFqZipName);
        // The folder keeps the only copy of the changes: on a failure it stays, and so does
        // the storage's state, for another try.
        SaveArchiveNet(fFqZipName, [&] {
            TQuorAbbreviaZip zipper;
            const TGUID logId = qczlog::Opened(
                fFqZipName, QStringLiteral("TQuorCadZipTmpDirStorage.Close Zipper"));
            try {
                zipper.SetFileName(fFqZipName);
                zipper.SetPassword(ArchivePassword());
                for (const QString& name : fChangedFilelist) {
                    // Read from the folder in each try, one file at a time, rather than kept in
                    // memory across tries.
                    TMemoryStream s(xmlfileio::ReadWholeFileNet(CombinePath(fTmpZipDir, name)));
                    zipper.AddFileFromStream(name, s);
                }
                for (const QString& name : fToBeDeletedFilelist) zipper.RemoveFile(name);
                zipper.DoZip();
            } catch (...) {
                qczlog::Closed(logId);
                throw;
            }
            qczlog::Closed(logId);
        });
        // The save is through, so the sets are emptied before the release can raise; a later Close
        // will not write them again.
        fChangedFilelist.clear();
        fToBeDeletedFilelist.clear();
        try {
            lock.Release();
        } catch (...) {
            report = std::current_exception();
        }
    }
    // Reached only when the changes are in the archive or there were none. A failed save has left
    // the method before this point, with the folder intact.
    RemoveFolder(fTmpZipDir);
    fTmpZipDir.clear();
    if (report) std::rethrow_exception(report);
}
