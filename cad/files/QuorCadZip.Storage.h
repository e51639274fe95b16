#pragma once
// The two storages of a zipped CAD archive.
//
// TQuorCadZipStorage keeps the entries in the zip itself. Reads go through one reader kept
// open across calls; writes and deletions wait in memory (reads of them are answered from
// there) and are written with one save on Close, so switching between writing and reading
// does not rewrite the archive each time. A save replaces the file whole: the archive on disk
// is always the old or the new one.
//
// TQuorCadZipTmpDirStorage unpacks "Index.Xml" and the FileGUID entries into a private folder
// on opening, works on plain files there and writes changed and deleted entries back on Close.
// The folder is the storage's own (two archives or two programs never share one); it is
// removed once the zip is written and kept, with the error passed on, when that fails.

#include <QByteArray>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <set>

#include "cad/files/QuorCadZip.StorageIF.h"
#include "platform/rtl/SysUtils.h"
#include "storage/files/ShareLock.h"

class TQuorAbbreviaUnZip;
class TStream;

class TQuorCadZipStorage : public IQuorCadZipStorage {
public:
    explicit TQuorCadZipStorage(const QString& aFqZipName);
    ~TQuorCadZipStorage() override;

    void AddOrReplaceEntry(const QString& anEntry, TStream& aStream) override;
    std::unique_ptr<TMemoryStream> GetEntryContents(const QString& anEntry) override;
    void DeleteEntry(const QString& anEntry) override;
    int32_t GetTimestamp(const TShortString& aSupplier, const QString& anEntry) override;
    bool IsOpen() override;
    void Open() override;
    void Close() override;
    int64_t GetZipSize(const TShortString& aSupplier) override;
    void SetZipFilename(const QString& aValue) override { fFqZipName = aValue; }
    QString GetZipFilename() override { return fFqZipName; }

    // Writes the pending entries now (Close does it too).
    void Commit();
    // Pending bytes above this are written at once, so memory stays bounded.
    static constexpr int64_t kCommitThreshold = 64 * 1024 * 1024;

private:
    struct TPending {
        bool deleted = false;
        QByteArray bytes;
        int32_t time = 0;
    };
    bool OpenReader();
    void CloseReader();

    QString fFqZipName;
    std::unique_ptr<TQuorAbbreviaUnZip> fUnzipper;
    std::unique_ptr<TStream> fUnzipFileStream;
    TGUID fZipperGuid, fUnzipperGuid;
    std::map<QString, TPending> fPending;
    int64_t fPendingBytes = 0;
    bool fOpened = false;
};

class TQuorCadZipTmpDirStorage : public IQuorCadZipStorage {
public:
    explicit TQuorCadZipTmpDirStorage(const QString& aFqZipName);
    ~TQuorCadZipTmpDirStorage() override;

    void AddOrReplaceEntry(const QString& anEntry, TStream& aStream) override;
    std::unique_ptr<TMemoryStream> GetEntryContents(const QString& anEntry) override;
    void DeleteEntry(const QString& anEntry) override;
    int32_t GetTimestamp(const TShortString& aSupplier, const QString& anEntry) override;
    bool IsOpen() override { return !fTmpZipDir.isEmpty(); }
    void Open() override;
    void Close() override;
    int64_t GetZipSize(const TShortString& aSupplier) override;
    void SetZipFilename(const QString& aValue) override { fFqZipName = aValue; }
    QString GetZipFilename() override { return fFqZipName; }

    QString GetFqEntryName(const QString& anEntry) const;
    const QString& TmpZipDir() const { return fTmpZipDir; }
    // The folder the private folders of archives lie in.
    static QString ExtractRoot();
    const std::set<QString>& ChangedFiles() const { return fChangedFilelist; }
    const std::set<QString>& DeletedFiles() const { return fToBeDeletedFilelist; }

    static constexpr int32_t kReadBufferSize = 4194304;

private:
    QString fFqZipName;
    QString fTmpZipDir;
    std::set<QString> fChangedFilelist;      // entry names written since opening
    std::set<QString> fToBeDeletedFilelist;  // entry names deleted since opening
};

// True for the names an archive keeps: "Index.Xml" and FileGUIDs.
bool IsQczEntryName(const QString& name);

// Holds the save lock of an archive: the lock file "<archive>.$l" beside it, locked
// exclusively, so that one program at a time reads what is saved, merges and writes.
// Taken again by the thread that holds it, it only counts; another thread or program waits
// (30 s at most, then EQczArchiveBusy); a share that cannot be reached now is waited for as
// the network task waits (its dialog, then EFileTimeOutError naming the archive and the
// share). Taking it removes the temporaries that saves of dead
// programs left ("<archive>.XXXXXX"): nobody else is saving.
// Letting it go removes the lock file; one a dead program left is taken as any other.
KARVELL_DECLARE_EXCEPTION(EQczArchiveBusy, Exception);
class TQczSaveLock {
public:
    explicit TQczSaveLock(const QString& archive);
    // Lets the lock go (the destructor does it too, logging what it cannot report). A lock
    // file that cannot be removed for another reason than another holder is reported
    // (ReportError, which may raise).
    void Release();
    ~TQczSaveLock();
    TQczSaveLock(const TQczSaveLock&) = delete;
    TQczSaveLock& operator=(const TQczSaveLock&) = delete;

private:
    // Other workstations, where the share's locks do not reach them.
    TShareWriteLock fShare;
    QString fKey;
    bool fReleased = false;
};

// Runs a save of archive (which builds and writes the zip whole, so that it can run again);
// a share that cannot be reached meanwhile is waited for as the network task waits, the old
// archive staying whole, and past the time-out raises EFileTimeOutError naming the archive
// and the share. Other failures pass through at once.
void SaveArchiveNet(const QString& archive, const std::function<void()>& save);

// Removes the temporaries a save killed half-way left beside the archive; answers how many.
// Only under the archive's save lock.
int RemoveStaleSaveTemporaries(const QString& archive);

// The committed content of an entry, read from the file now (not from a storage's reader);
// null when the archive or the entry is missing. A damaged entry raises EQuorZipError; a share
// that cannot be reached is waited for as SaveArchiveNet waits.
std::unique_ptr<TMemoryStream> ReadCommittedEntry(const QString& archive, const QString& entry);
