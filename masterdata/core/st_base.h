#pragma once
// tStammFile: the base of every binary master-data file. A headerless file of RSize-byte
// records numbered from 1, sorted by each record's primary key under the subclass's Gleich.
// The subclass gives the record size and file name, the key (GetPrimary), the comparison
// (Gleich), its kind and the version data of a record.
//
// Many threads search one file at once: each has its own read handle (its own mapping) and
// its own find cursor with a small page cache; searches take no lock but share the file's
// reader/writer protocol with file operations and write sessions, which run alone. A write
// session runs from OpenRW or CreateFile to the writer's Close; other threads' searches wait
// for it, and their page caches are dropped when the file's write generation moved on. A
// thread's handle and cursor are freed when the thread ends.
//
// Pointers answered by a find point into the calling thread's cursor and stay valid until
// the thread's next find on the same file.

#include <QString>
#include <QStringList>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "cad/files/QuorCadZip.BaseFileHandler.h"
#include "cad/files/StammFileCadBase.h"
#include "foundation/SyncBarrier.h"
#include "masterdata/core/StammEntry.h"
#include "masterdata/core/StammFileAccess.h"
#include "masterdata/core/StammFileHandle.h"
#include "masterdata/core/st_base.ThreadLists.h"
#include "masterdata/core/st_baseIF.h"
#include "storage/files/OpenArray.h"
#include "storage/files/ShareLock.h"

KARVELL_DECLARE_EXCEPTION(EFindEntNotFoundFatal, Exception);
KARVELL_DECLARE_EXCEPTION(EFindEntEmptyKeyFatal, Exception);

// Process-wide switches; each keeps its initial value unless the embedding program sets it.
// Read when a file is made: per-thread mapped handles, or (off) per-thread record-file objects.
extern bool UseMMF;
extern bool RequireLocalShadowFiles;
extern bool DeveloperChecksEnabled;
extern bool ComWrapperModificationForbidden;
extern bool FollowLinksAlways;     // every find follows the found record's link
extern bool CheckPrimaryKeys;      // writes refuse empty keys and keys with "*"
extern bool StammBackupsDisabled;  // no backups of master-data record and XML files while set

// Display colours of records (Windows order: blue, green, red from the high byte down).
extern int32_t StEntColorDeleted;        // 0xC0C0C0
extern int32_t StEntColorNichtAnzeigen;  // 0x808080
extern int32_t StEntColorEntwicklung;    // 0x0000FF
extern int32_t StEntColorSystem;         // 0x808000

enum class TShadowFileState : uint8_t { undefined, UsingLocalShadowFile, UsingRemoteFile };

using TStammFileOnChangeItemProc = std::function<void(const void* record)>;

// Reports text + CR LF + "Shutting down." as a fatal error shown in its dialog, closes every
// open master-data file (after the installed flush hook has saved pending XML changes) and
// ends the process with exit code 1.
[[noreturn]] void ShutDownWithError(const QString& text);
// Saves the registered master-data XML files; installed by their registry.
extern std::function<void()> OnFlushStammFilesBeforeShutDown;

// The program version up to which an older format was current; -1 in the last three: any.
struct tStFormatVersion {
    int16_t hauptversion = 0;
    int16_t nebenversion = 0;
    int16_t Ausgabe = 0;
    int16_t Compilierung = 0;
};

// One format of a file's chain of layouts, in memory only.
struct tStOldFormat {
    ShortString<30> filename;
    ShortString<100> recname;
    int32_t rsize = 0;
    tStFormatVersion bisversion;
};

class ILocalStammFileCache;
class TMasterDataStatus;

// What a look at a record file finds wrong without reading it through.
struct TStammFileDamage {
    enum TKind : uint8_t { sdNone, sdPartialRecord, sdBadRecord };
    TKind kind = sdNone;
    QString fileName;  // without its folder
    int64_t size = 0;  // the file's bytes
    int32_t recordSize = 0;
    int32_t record = 0;  // sdBadRecord: the record that failed
};

namespace detail {
struct TStammThreadSlot;
struct TStammFileLife;
// Erases a write marker left by a writer that died; true when there was one.
bool TakeStaleWriteMarker(const QString& marker);
}  // namespace detail

class tStammFile : public IStammFile, public tStammFileCadBase {
public:
    // path: the folder (empty: the master-data folder), or a whole file name followed by #1.
    tStammFile(const QString& path, const QString& stammName, int32_t recordSize);
    ~tStammFile() override;
    tStammFile(const tStammFile&) = delete;
    tStammFile& operator=(const tStammFile&) = delete;

    virtual void SetIsVCSActive(bool value) { fIsVCSActive = value; }
    virtual void SetInProjectDatabase(bool value);
    virtual void BeforeWriteEnt(int32_t n, void* record) {
        (void)n;
        (void)record;
    }
    virtual void* FindEntInternal(const void* searchRecord, bool fatal);
    virtual void ReadEntInternal(int32_t n, void* buffer);
    virtual bool GetChanged();
    virtual void SetChanged(bool value);
    virtual bool GetQCZExists() { return fQCZBaseFileHandler->QczExists(); }
    virtual void SetQCZExists(bool value) { fQCZBaseFileHandler->SetQczExists(value); }
    virtual void SetShadowFileState(TShadowFileState value) { fShadowFileState = value; }
    virtual bool GetIsDowngradeable() { return fDowngradeable; }
    virtual void EnsureRelatedFiles() {}
    // True when a file that goes with this one is missing (the group's satellites).
    virtual bool RelatedFilesMissing() { return false; }
    virtual void ReInit(const QString& path);
    // One conversion step from the file of source to the file of target (both in MyPath):
    // written under a temporary name and renamed when whole. False when the source file is
    // missing or the target exists.
    virtual bool DoConvertFormat(const tStOldFormat& source, const tStOldFormat& target,
                                 TMasterDataStatus* statusWin, bool aRenameSource);
    virtual bool DowngradeFormat(int16_t major, int16_t minor, int16_t release, int16_t build);
    virtual bool CreatePrevStmfileFormat();
    // Converts an older file into the current one when the current file is missing.
    virtual void CheckOldFormats();
    // Hooks around and for each converted record; info keeps their state (starts empty).
    virtual void ConvertStart(const tStOldFormat& source, const tStOldFormat& target, void*& info);
    // indexInFile: the 1-based record number, -1 for a single record.
    virtual void ConvertAltNeu(const tStOldFormat& altF, const tStOldFormat& neuF, const void* alt,
                               void* neu, void*& info, int32_t indexInFile);
    virtual void ConvertEnd(const tStOldFormat& source, const tStOldFormat& target, void*& info);
    // A file step's last work before its new file takes its name: what is written here is
    // there whenever the new file is; what raises here fails the step with the old file kept.
    virtual void ConvertBeforeCommit(const tStOldFormat& source, const tStOldFormat& target,
                                     void*& info);
    virtual bool CheckSort(bool unique);
    // The handles must be closed.
    virtual void ReAssign(const QString& fileName);
    virtual bool Exist();
    virtual void NetOpen(bool readOnly, bool overwriteMode);
    virtual void OpenRW();
    virtual bool TryOpenRW();
    virtual void CreateFile();
    virtual bool CreateIfNotExists();
    // Closes every handle and the archive and ends the calling thread's write session, each
    // whatever another step raises; then raises the first failure (a write-back that failed).
    virtual void Close();
    // Close for a destructor and the shut-down: a failure goes to the log, never raised.
    void CloseBeforeDestroy() noexcept;
    virtual int32_t GetSize();
    virtual void WriteEnt(int32_t n, void* record);
    virtual void AddEnt(void* record);
    virtual void TransferEnt(void* record, tStammFile* inputFile) {
        (void)inputFile;
        AddEnt(record);
    }
    // False when the record is kept (a client-mode delete of a record known on the server).
    virtual bool DeleteEnt(int32_t n);
    virtual void ModifyEntryBeforeAdd(void* record) { (void)record; }
    // Entries: files whose records carry sub-entries answer them; the base has none.
    virtual IStammEntryPtr ReadStammEntry(int32_t index) {
        (void)index;
        return nullptr;
    }
    virtual void WriteStammEntry(int32_t index, const IStammEntryPtr& entry) {
        (void)index;
        (void)entry;
    }
    virtual void AddStammEntry(const IStammEntryPtr& entry) { (void)entry; }
    virtual void TransferStammEntry(const IStammEntryPtr& entry, tStammFile* inputFile) {
        (void)inputFile;
        AddStammEntry(entry);
    }
    // The number of the sorted-in record; 0 when nothing was written.
    virtual int32_t SortInStammEntry(const IStammEntryPtr& entry) {
        (void)entry;
        return 0;
    }
    virtual void DeleteStammEntry(int32_t index) { (void)index; }
    virtual void CloneEnt(const void* source, void* target);
    virtual void ResetEntReferences(void* record) { (void)record; }
    // 0 equal, 1 a wildcard (or first-of-group) match, < 0 before, > 1 after.
    virtual int32_t Gleich(const void* a, const void* b) {
        (void)a;
        (void)b;
        return 0;
    }
    // The key the records sort by (one field or a few in order), where Gleich compares
    // nothing else; none by default. A file that names one answers Gleich by it
    // (SearchKey().Compare), both final, so that no subclass compares otherwise than its
    // searches do.
    virtual TSearchKey SearchKey() const { return {}; }
    virtual bool IsOpen();
    virtual bool IsRO();
    virtual QString GetEntStr(const void* record) {
        (void)record;
        return QString();
    }
    virtual void GetEntInfo(const void* record, TStEntInfo& info);
    virtual void SetEntInfo(void* record, const TStEntInfo& info) {
        (void)record;
        (void)info;
    }
    virtual bool GetEntGeloescht(const void* record);
    bool GetVCSRec(const void* record, tVCSRec& vcs) override;
    virtual void SetVCSRec(void* record, const tVCSRec& vcs) {
        (void)record;
        (void)vcs;
    }
    virtual bool GetEntStyle(const void* record, TEntStyle& style);
    virtual int32_t GetEntTypeInfo();
    virtual QString GetFileName();
    QString GetVCSName() override { return fStammName; }
    QString GetItemName() override { return GetVCSName(); }
    int32_t GetRSize() override { return RSize; }
    void GetPrimary(const void* record, TShortString& key) override;
    QString GetPrimaryAlias(const void* record) override;
    QString GetPrimaryMime(const void* record) override;
    void GetHersteller(const void* record, tStHerstKey& supplierKey) override;
    // Works on a copy in the local temporary folder when it is current, copying it there
    // when not; true when the file now works on the local copy.
    virtual bool SetLocal(ILocalStammFileCache* cache);
    virtual void UnLocal();
    virtual void Sort() { SortFile(false); }
    // Sorts into a temporary file that replaces the file when whole.
    virtual void SortFile(bool aKeepRWMode);
    virtual int64_t getFileSize();
    virtual bool GetLinkName(const void* record, void* linkSearchRecord) {
        (void)record;
        (void)linkSearchRecord;
        return false;
    }
    virtual void GetLinkRec(void* record, const void* target) {
        (void)record;
        (void)target;
    }
    virtual uint64_t GetNichtAnzeigenOffset() { return ~uint64_t(0); }
    virtual int32_t GetEntAccordingFileCount(const void* record) {
        (void)record;
        return 0;
    }
    // The number of the record's index-th file that goes with it, and that file's extension.
    virtual int32_t GetEntAccordingFileNumber(const void* record, int32_t index,
                                              QString& extension) {
        (void)record;
        (void)index;
        extension.clear();
        return 0;
    }
    virtual void SetEntAccordingFileNumber(void* record, int32_t index, int32_t number) {
        (void)record;
        (void)index;
        (void)number;
    }
    tStammFileTypeEnum GetStammFileType() override { return sft_unsupported; }
    virtual bool SupportsNativeIO() { return true; }
    // A size that is not a whole number of records, or a record (the first, the middle and
    // the last are looked at) that fails the format's record check; none for a missing file.
    TStammFileDamage FindDamage();
    // The format's check of a record as stored; the base knows none.
    virtual bool RecordPlausible(const void* record) {
        (void)record;
        return true;
    }
    virtual tQuorCadZipFile* GetQuorCadZipFile(bool createIfNotExists) {
        return fQCZBaseFileHandler->GetQuorCadZipFile(createIfNotExists);
    }
    virtual QString FormatNumberForFatalError(const TShortString& number);
    virtual void CopyTo(const QString& folder, uint32_t& errorCode, QString& info);
    virtual void CopyToNet(const QString& folder);
    virtual void Open();
    virtual void RelatedFilenames(bool withOld, QStringList& list);
    virtual bool TryOpen();
    bool SupportsVCS() override;
    virtual void ClearDictionary(uint32_t threadId);
    void FillOldFormatExtensionsIntoList(QStringList& list) override;

    // Inserts at the record's sorted place, after equal keys; answers its number.
    int32_t SortinEnt(void* record);
    void CheckPrimaryKey(const void* record);
    void CheckLocked(const void* record);
    bool IsLocked(const void* record);
    bool IsLocked(bool forDelete, const void* record, bool& deleteButAlreadyOnServer);
    bool IsToBeReverted(const void* record);
    // Updates the record's version data for a change (without logging it).
    void UpdateRevision(void* record, bool isNew);
    void DeleteRevision(const void* record);
    bool isVCSDeleted(const void* record);
    bool MustBackup();
    void BackupStammFile();
    void DoChangeItem(const void* record);
    // Counts the records per primary key into "DebugCountGroupbyPrimary_" + stamm name +
    // ".csv" in the local temporary folder.
    void DebugCountGroupbyPrimary();

    // Older formats, oldest first; the current format follows the last.
    void AddOldFormat(const QString& filename, int32_t rsize, const QString& recname);
    void AddOldFormat(const QString& filename, int32_t rsize, const QString& recname, int16_t major,
                      int16_t minor, int16_t release, int16_t build);
    const std::vector<tStOldFormat>& OldFormats() const { return fOldFormats; }
    const std::vector<tStOldFormat>& ConvertedFormats() const { return fConvertedFormats; }
    void GetCurrentFormat(tStOldFormat& format);
    // 0 current, k an older format's index (1 the oldest), -1 none on disk.
    int32_t GetActualFormat(tStOldFormat& format);
    bool HasConverted(const QString& text);
    bool mustBeupgraded();
    int32_t GetOldFormatIndex(const QString& name);
    int32_t GetSchemaRevision() { return int32_t(fOldFormats.size()) + 1; }
    // Records are malloc'ed blocks of their format's size.
    bool UpgradeRecord(const QString& sourceFileName, void*& record, bool freeOld);
    bool DowngradeRecord(const QString& targetFileName, void*& record, bool freeOld);
    bool DoConvertRecordFormat(const tStOldFormat& sourceFm, const tStOldFormat& targetFm,
                               void*& aSourceRec, void*& aTargetRec, bool aFreeSourcePointer);
    bool AmbiguousStammformatFound(QStringList* list);
    void SetTempForConvert();

    bool CopyToLocal(bool copyArchive);
    void CheckMustBeLocalized();

    // Reads record n (1 to GetSize).
    void ReadEnt(int32_t n, void* buffer);
    void* FindEnt(const void* searchRecord, bool fatal);
    void* FindNextEnt();
    // A new list "FillInBlock" of every record whose key equals the search record's.
    std::unique_ptr<tOpenArray> FindBlock(const void* searchRecord, bool fatal);
    int32_t LastEnt();
    void SetLastEnt(int32_t n);
    void ResetPages();
    void* FindLink(void* record);
    // Resolves the record's links in place.
    void FindLinkInPlace(void* record);
    bool CheckLink(void* record);

    void SetStammName(const QString& name);
    void SetExt(const QString& ext);
    QString QCZName() const { return fQCZBaseFileHandler->QCZName(); }
    QString StammnameQCZ() const { return fQCZBaseFileHandler->QCZStammName(); }
    bool DoesSupplierSupportQcz(const QString& supplierKey);
    // The file's DOS date-time stamp, -1 without file.
    int32_t FileTime();
    // False with mapped handles; else the calling thread's record-file object's flag.
    bool IsDB();
    QString GetEntName(const void* record);

    // Raise EFindEntNotFoundFatal, or EFindEntEmptyKeyFatal for an empty key.
    [[noreturn]] void RaiseFindEntFatal(const QString& text, const void* record);
    [[noreturn]] void RaiseFindEntFatalForKey(const QString& text, const TShortString& key);

    bool CacheWholeFile();
    void SetCacheWholeFile(bool on);
    bool IsVCSActive() const { return fIsVCSActive && !IgnoreVCS; }
    bool InProjectDatabase() const { return fInProjectDatabase; }
    tStammFile* AdditionalStammfile() const { return fAdditionalStammfile; }
    void SetAdditionalStammfile(tStammFile* f) { fAdditionalStammfile = f; }
    const QString& CurrentFilename() const { return fCurrentFilename; }
    void SetCurrentFilename(const QString& name);
    const QString& StammName() const { return fStammName; }
    TShadowFileState ShadowFileState() const { return fShadowFileState; }
    const TStammFileOnChangeItemProc& OnChangeItem() const { return fOnChangeItem; }
    void SetOnChangeItem(TStammFileOnChangeItemProc p) { fOnChangeItem = std::move(p); }
    // Moves on with every write session and file operation; cursors drop their caches.
    uint64_t WriteGeneration() const { return fWriteGeneration.load(); }

    // The calling thread's handle and cursor, made on first use: its mapping (null in
    // record-file mode) or its record-file object (null with mappings), and the one in use.
    TMappedFile* GetThreadMappedFile();
    tStammObjectFCB* GetThreadFCB();
    TStammFileHandle GetThreadHandle();
    bool UsesMappedFiles() const { return fUseMMF; }
    TThreadFindEnt* GetThreadFindEnt();
    void FillMMFInstances(QList<tMMFInfoRec>& list);

    bool SearchFirst = false;
    QString XYname;
    TShortString MyPath;
    bool NoReset = false;
    bool IgnoreBackup = false;
    int32_t RSize;
    bool IsLocal = false;
    bool Saved = false;

protected:
    // Called first by every destructor that takes sub-files apart: from then on no thread that
    // ends reaches into the file to free its handles, so none walks parts already gone.
    void DetachFromEndingThreads();
    ISyncBarrierPtr GetSyncBarrier() { return tSyncBarrier::Create(&kritischerAbschnitt); }
    // Opens the calling thread's handle read-only unless it is open.
    void EnsureOpen();
    static void OpenReadOnlyIfClosed(TStammFileHandle h);
    // Every thread's handle, under the file's lock.
    void CloseAllHandles();
    void ReAssignAllHandles(const QString& name);
    // Drops the calling thread's page cache and LastEnt.
    void ResetCursor();
    // Holds the file alone until the calling thread's Close.
    // True when a writer before died in its write session.
    bool BeginWriteSession();
    void EndWriteSession();
    // EndWriteSession where another failure ended the session: nothing it meets is raised.
    void EndSessionAfterFailure() noexcept;
    // A write session opened by open on the calling thread's writable handle.
    void OpenForWriting(const std::function<void(TStammFileHandle&)>& open);
    // Older formats, local copy and backup, before a write-open.
    void PrepareWriteOpen(bool backup);
    bool SetLocalFromCache(ILocalStammFileCache& cache);
    // After a writer died in a write session: checks the order and reports an unsorted file.
    void CheckUncleanEnd();
    QString WriteMarkerName() const;
    // "<file>.$cv" lies beside the current file from the start of a conversion until the
    // converted file and all that goes with it are complete and sorted.
    QString ConversionMarkerName() const;
    bool ConversionLeftUnfinished();
    void MoveConvertedSourceAside(const tStOldFormat& source, const QString& target);
    void RemoveStaleSortFile();
    void FlushAfterWriteSession();
    void ArchiveOpen();
    QString FullName(const QString& path) const;

    TCriticalSection kritischerAbschnitt;
    bool fChanged = false;
    QString fStammName;
    QString fCurrentFilename;
    TShadowFileState fShadowFileState = TShadowFileState::undefined;
    int32_t fDoesExist = 0;
    bool fDowngradeable = false;
    tStammFile* fAdditionalStammfile = nullptr;
    bool fInProjectDatabase = false;
    bool fIsVCSActive = true;
    std::unique_ptr<TQCZBaseFileHandler> fQCZBaseFileHandler;
    bool fModificationInComWrapperForbidden;
    bool fIgnoreVcsBeforeConvert = false;
    bool fConverting = false;
    std::vector<tStOldFormat> fOldFormats;
    std::vector<tStOldFormat> fConvertedFormats;
    intptr_t fWriteMarker = -1;                   // the writer's open marker file
    std::unique_ptr<TShareWriteLock> fShareLock;  // the folder's, for the write session
    bool fTryWritableOpen = false;                // OpenRW on behalf of TryOpenRW
    TStammFileOnChangeItemProc fOnChangeItem;

private:
    // The calling thread's cache of this file's handle and cursor; none once the thread's
    // slots are gone.
    detail::TStammThreadSlot* Slot();
    // The cursor compares with this file's Gleich.
    void BindGleich(TThreadFindEnt& c);

    std::mutex fFindEntMonitor;  // guards fThreadFindEntDict
    std::map<uint32_t, std::unique_ptr<TThreadFindEnt>> fThreadFindEntDict;
    const bool fUseMMF;
    std::unique_ptr<TThreadClassList> fMMFToThreadDict;
    // Record-file mode: one object per thread id, under the file's lock.
    std::map<uint32_t, std::unique_ptr<tStammObjectFCB>> Objectfcbs;
    detail::TStammFileAccess fAccess;
    std::atomic<uint64_t> fWriteGeneration{1};
    std::atomic<uint64_t> fDictionaryGeneration{1};
    std::atomic<std::thread::id> fWriteSessionOwner{};
    const uint64_t fSerial;
    std::shared_ptr<detail::TStammFileLife> fLife;
};
