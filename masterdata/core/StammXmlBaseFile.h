#pragma once
// TStammXmlBaseFile: the base of every master-data file kept as one XML document
// ("supplier.xml", "custcols.xml", "CustKfm.xml"). Entries are numbered from 1 under the
// current filter, found by key without regard to case, changed in memory and written back
// whole at the next flush. No DOM is kept: the analyser reads the document into entry lists.
//
// Writing never loses the file:
// - a flush writes a temporary file beside the target, flushes it and renames it over the
//   target; a failed save raises and keeps the changes flagged for the next flush;
// - while open for writing the file holds a lock that other programs of ours honour, and a
//   flush first compares the file's stamp and size with what was read: a file changed
//   behind our back is not overwritten (EStammXmlFileChanged);
// - a document that was not read whole (a parse error, another root element, an entry
//   without key, an element outside the entries) refuses every write and flush
//   (EStammXmlParseFailed) until it parses again.
// A subclass calls CloseBeforeDestroy in its destructor (the document is written through its
// own operations, which the base destructor can no longer reach).
// A subclass gives the root element, the entry element and its key attribute, the entry
// factory and the filter hook; optionally its older formats and their conversion.

#include <QString>
#include <memory>
#include <mutex>
#include <vector>

#include "cad/files/QuorCadZip.BaseFileHandler.h"
#include "masterdata/core/FileFormatConverter.h"
#include "masterdata/core/StammXmlAnalyser.h"
#include "masterdata/core/StammXmlIF.h"
#include "platform/rtl/Streams.h"
#include "platform/win/WinFile.h"
#include "storage/xml/IInterfaceTools.h"

KARVELL_DECLARE_EXCEPTION(EStammEntryNotFoundFatal, Exception);
KARVELL_DECLARE_EXCEPTION(EStammEntryKeyIsEmptyFatal, Exception);
// Writes and flushes of a document that was not read whole.
KARVELL_DECLARE_EXCEPTION(EStammXmlParseFailed, Exception);
// The file changed on disk since it was read; the flush did not overwrite it.
KARVELL_DECLARE_EXCEPTION(EStammXmlFileChanged, Exception);
// Another program holds the file open for writing.
KARVELL_DECLARE_EXCEPTION(EStammXmlFileLocked, Exception);

class TStammXmlBaseFile : public TNoRefCountedObject,
                          public IStammXmlFile,
                          public IFileFormatConvertable {
public:
    enum class tOpenMode : uint8_t { ReadOnly, ReadWrite };

    explicit TStammXmlBaseFile(const QString& filename);
    // A document held in a stream (the caller's); no file name, no backups.
    explicit TStammXmlBaseFile(TMemoryStream* buffer);
    ~TStammXmlBaseFile() override;

    // ---- virtual slots ----
    bool GetIsLocal() override { return fIsLocal; }
    void SetIsLocal(bool value) override { fIsLocal = value; }
    void UnLocal() override;
    void ReAssign(const QString& aFqFilename) override;
    bool IsRO() override { return fOpenMode == tOpenMode::ReadOnly; }
    void SetFilterForEntry(const IStammXmlEntryPtr& entry) override = 0;
    bool SupportsVCS() override { return false; }
    QString GetItemName() override { return QString(); }
    QString GetVCSName() override { return QString(); }
    QString GetRootElementName() override = 0;
    QString GetPrimaryElementName() override = 0;
    QString GetPrimaryElementAttributeName() override = 0;
    IStammXmlEntryPtr CreateEntry() override = 0;
    int32_t GetFilterCount() override { return 0; }
    QString BuildFilterKey(const IFilterSelectorPtr& selector, const QString& key) override;
    void ApplyLastFilter(const IFilterSelectorPtr&, const IStammXmlEntryPtr&) override {}
    void AddOldFormats() override {}
    void ConvertStart() override;
    void ConvertEnd(bool converted) override;
    bool DoConvertFormat(const TFileOldFormat&, const TFileOldFormat&) override { return false; }
    tStammFileTypeEnum GetStammFileType() override { return sft_unsupported; }
    bool createIfNotExists() override;
    void ReInit(const QString& aFullQualifiedFileName) override;
    void CopyTo(const QString& aDestDir, int32_t& aCopyErr, QString& aCopyInfo) override;
    void CopyToNet(const QString& aDestDir) override;
    int32_t GetSize() override;
    IStammXmlEntryPtr ReadEnt(int32_t snr) override;
    void WriteEnt(int32_t snr, const IStammXmlEntryPtr& entry) override;
    void WriteEnt(const IStammXmlEntryPtr& entry) override;
    IStammXmlEntryPtr FindEnt(const QString& aKeyOrWildcard, bool aFatalBreak) override;
    IStammXmlEntryPtr FindNextEnt() override;
    void AddEnt(const IStammXmlEntryPtr& entry) override;
    virtual void TransferEnt(const IStammXmlEntryPtr& entry, IStammXmlFile* srcfile);
    int32_t SortInEnt(const IStammXmlEntryPtr& entry) override;
    void DeleteEnt(int32_t snr) override;
    void DeleteEnt(const IStammXmlEntryPtr& entry) override;
    int32_t Gleich(const IStammXmlEntryPtr& p1, const IStammXmlEntryPtr& p2) override;

    // ---- the rest of the file interface ----
    void CreateFile() override;
    bool FileExists() override;
    bool IsOpen() override { return fIsOpen; }
    void Open() override;
    bool TryOpen() override;
    void OpenRw() override;
    bool TryOpenRW() override;
    void Close() override;
    void Flush();
    QString GetFilename() override;
    QString GetPath() override;
    QString GetFileNameOnly() override;
    QString GetStammFilename() override { return fStammFilename; }
    void Sort() override;
    int32_t GetLastEnt() override { return fLastEnt; }
    void SetLastEnt(int32_t value) { fLastEnt = value; }
    void SetFilterKey(int32_t Index, const IFilterSelectorPtr& aFilter) override;
    IFilterSelectorPtr GetFilterKey(int32_t Index) override;
    void ResetFilters() override;
    QString GetRootElementAttribute(const QString& aName);
    void setRootElementAttribute(const QString& aName, const QString& aValue);
    bool IsDowngradeable() override;
    bool Downgrade(int16_t aMajor, int16_t aMinor, int16_t aRelease, int16_t aBuild) override;
    bool CreatePrevStmfileFormat() override;
    bool GetChanged() override;
    void SetChanged(bool value) override;
    bool Changed() { return GetChanged(); }
    tQuorCadZipFile* GetQuorCadZipFile(bool createIfNotExists) override;
    bool SetLocal(ILocalStammFileCache* cache) override;
    bool GetIsSynchronized() override { return fIsSynchronized; }
    void SetIsSynchronized(bool value);
    bool GetQczExists() override;
    void SetQczExists(bool value) override;
    bool QCZExists() { return GetQczExists(); }
    TShadowFileState GetShadowFileState() override { return fShadowFileState; }
    void SetShadowFileState(TShadowFileState value) override { fShadowFileState = value; }
    QString QCZName() override;
    QString StammnameQCZ() override;
    int32_t GetSchemaRevision() override;
    bool EnableLastFilterApply() const { return fAnalyser->EnableLastFilterApply(); }
    void SetEnableLastFilterApply(bool value) { fAnalyser->SetEnableLastFilterApply(value); }
    bool NeedsFlush() const { return fNeedsFlush; }
    // Backups are off for a file made from a file name; an owner that wants the ".BK1" /
    // ".BK2" rotation clears this.
    bool IgnoreBackup() const { return fIgnoreBackup; }
    void SetIgnoreBackup(bool value) { fIgnoreBackup = value; }
    // Set while the document was not read whole; its reason.
    bool ParseFailed() const { return fAnalyser->ParseFailed(); }
    QString ParseError() const { return fAnalyser->ParseError(); }
    // Where the document stopped being well-formed (0 when it is, or when that is not known).
    int ParseErrorLine() const { return fAnalyser->ErrorLine(); }
    int ParseErrorColumn() const { return fAnalyser->ErrorColumn(); }

    // ---- format conversion side ----
    int32_t GetRecordSize() override { return 0; }
    bool ConvertRecord(const TFileOldFormat&, const TFileOldFormat&, void*&, void*) override {
        return false;
    }
    void Lock() override;
    void Unlock() override;
    // Asks the subclass for its older formats on first use.
    TFileFormatConverter& FormatConverter();

    [[noreturn]] void RaiseFindEntError(const QString& aKeyOrWildcard);
    [[noreturn]] void RaiseFindEntError(const QString& aMsg, const QString& aKeyOrWildcard);

protected:
    // Closes (and so flushes); an error is logged, never raised.
    void CloseBeforeDestroy() noexcept;
    // Writes the text as the whole document (UTF-16LE with byte-order mark): for a file, a
    // temporary file renamed over the target.
    void SaveText(const QString& text);
    void EnsureOpen();
    void EnsureAnalysed();
    IFilterSelectorPtr GetCurrentFilter();
    void ResetAnalysis();
    void CreateBackup();
    // False (after the report) while the file is open read-only.
    bool CheckWritable();
    void CheckNotParseFailed();
    TStammXmlAnalyser& Analyser() { return *fAnalyser; }

private:
    class TLockGuard;
    void MarkNeedsFlush();
    void CloseFile(bool releaseLock);
    bool CopyToLocal(bool withArchive);
    void CheckNotAFolder();
    void TakeWriteLock();
    void ReleaseWriteLock();
    // written: the bytes just saved, when the stamp follows a save.
    void RememberStamp(const QByteArray* written = nullptr);
    void CheckStampBeforeSave();

    bool fIsOpen = false;
    bool fChanged = false;
    bool fIsLocal = false;
    QString fStammFilename;
    int32_t fLastEnt = 0;
    std::vector<IFilterSelectorPtr> fFilter;
    std::unique_ptr<TStammXmlAnalyser> fAnalyser;
    tOpenMode fOpenMode = tOpenMode::ReadOnly;
    std::unique_ptr<TFileFormatConverter> fStmFormatConverter;
    bool fIsSynchronized = false;
    std::unique_ptr<std::recursive_mutex> fCriticalSection;
    bool fIgnoreVcsBeforeConvert = false;
    TShadowFileState fShadowFileState = TShadowFileState::undefined;
    bool fIgnoreBackup = false;
    bool fNeedsFlush = false;
    std::unique_ptr<TQCZBaseFileHandler> fQCZBaseFileHandler;
    TMemoryStream* fBuffer = nullptr;
    bool fFlushing = false;
    bool fFormatsAdded = false;
    // The write lock: a handle on the file with an exclusive lock on its first byte.
    THandle fLockHandle = INVALID_HANDLE_VALUE;
    // Stamp of the file as last read or written: present, size, modification time, and the
    // content's digest where the time has whole seconds only.
    bool fStampKnown = false;
    bool fStampExists = false;
    int64_t fStampSize = 0;
    int64_t fStampTime = 0;
    QByteArray fStampDigest;
};
