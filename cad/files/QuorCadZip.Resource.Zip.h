#pragma once
// TQuorCadZipFileResource: the local archive resource. Keeps the index in memory (read on
// first use after Open), the content entries in a storage under their FileGUID names, and
// copies of recently read drawings. Not locked itself: the archive object serialises every
// call.
//
// Saving (Close with changes) holds the archive's save lock, reads the index another program
// may have saved since, applies this session's additions and removals to it, deletes content
// no entry of the merged index refers to, and writes: two programs adding to one archive keep
// every drawing.
//
// An index or drawing that fails the zip layer's checks (checksum, inflation) raises
// EQczArchiveDamaged, never reads as missing. An index that is not well-formed XML raises it
// once, with the reader's text, at its first use; the entries before the fault are served from
// then on. Either damage leaves the archive read-only: every write raises until RepairIndex
// rebuilt it, and the archive is never written.

#include <set>

#include "cad/files/QuorCadZip.Cache.h"
#include "cad/files/QuorCadZip.IndexXml.h"
#include "cad/files/QuorCadZip.ResourceIF.h"
#include "cad/files/QuorCadZip.StorageIF.h"
#include "storage/zip/ZipUnit.h"  // TNotifyEvent

KARVELL_DECLARE_EXCEPTION(EQczArchiveDamaged, Exception);

class TQuorCadZipFileResource : public TObject, public IQuorCadZipResource {
public:
    TQuorCadZipFileResource(int32_t aType, const QString& aFqFilename, TNotifyEvent aOnChangeEvent);
    ~TQuorCadZipFileResource() override;

    void SetUseTmpZipDir(bool aValue) override;
    void Open() override;
    void Open(const QString& aFqFilename) override;
    bool IsOpen() override;
    void Close() override;
    int32_t GetFileSize(const TShortString& aSupplier) override;
    TIndexXmlDbEntryList GetEntries(const TShortString& aSupplier) override;
    int32_t GetTimeStamp(const TShortString& aSupplier, const QString& aFileGuid) override;
    QString GetEntryFileGuid(const TShortString& nummer, int32_t FasTVerbKind,
                             int32_t FasTVerbNumber) override;
    QString GetEntryFileGuid(const TShortString& key, float FrameMaterialGroup, int32_t EnEVGroup,
                             int32_t GllVar, int32_t SubSystem) override;
    QString GetEntryFileGuid(const TShortString& key, int32_t subItem) override;
    QString GetEntryFileGuid(const TIndexXmlDbEntry& aDbEntry) override;
    std::unique_ptr<TStream> GetEntryStream(const TShortString& aKey, float FrameMaterialGroup,
                                            int32_t EnEVGroup, int32_t GllVar,
                                            int32_t SubSystem) override;
    std::unique_ptr<TStream> GetEntryStream(const TShortString& aKey, int32_t subItem) override;
    std::unique_ptr<TStream> GetEntryStream(const TShortString& aKey) override;
    std::unique_ptr<TStream> GetEntryStream(const TIndexXmlDbEntry& aDbEntry) override;
    bool DoesSupplierSupportQcz(const TShortString&) override { return true; }
    std::unique_ptr<TStream> GetEntryStreamForGuid(const TShortString& aSupplier,
                                                   const QString& fileGuid) override;
    int32_t GetDrawingRefCount(const TShortString& aSupplier, const QString& fileGuid) override;
    void AddEntry(std::unique_ptr<TIndexXmlDbEntry> aEntry, TStream* aStream) override;
    bool AddEntryRef(std::unique_ptr<TIndexXmlDbEntry> aEntry) override;
    bool UpdateEntry(const TIndexXmlDbEntry& aDbEntry, TStream* aStream) override;
    bool UpdateEntry(const TShortString& nummer, int32_t subItem, TStream* aStream) override;
    bool UpdateEntry(const TShortString& nummer, float FrameMaterialGroup, int32_t EnEVGroup,
                     int32_t GllVar, int32_t SubSystem, TStream* aStream) override;
    bool UpdateEntry(const TShortString& nummer, int32_t FasTVerbKind, int32_t FasTVerbNumber,
                     TStream* aStream) override;
    bool RemoveEntry(const TIndexXmlDbEntry& aDbEntry) override;
    bool RemoveEntry(const TShortString& nummer, int32_t FrameMaterialGroup, int32_t EnEVGroup,
                     int32_t GllVar, int32_t SubSystem) override;
    bool RemoveEntry(const TShortString& nummer, int32_t subItem) override;
    bool RemoveEntry(const TShortString& nummer) override;
    int32_t GetStammFileType() override { return fStammFileType; }
    void SetStammfileType(int32_t aValue) override { fStammFileType = aValue; }

    // Keeps a copy of the damaged archive beside it ("<archive>.damaged-<time>"), then
    // rebuilds the index from the entries that can still be read and whose drawings are
    // whole, and removes the drawings that are not; answers what was done. The archive is
    // writable again.
    QString RepairIndex();
    // The damage found, empty while none was.
    const QString& Damage() const { return fDamage; }

    bool Changed() const { return fChanged; }
    const QString& FqFilename() const { return fFqFilename; }
    TZipFileCache& Cache() { return fGuidToStreamCache; }
    IQuorCadZipStorage& Storage() { return *fStorage; }

private:
    TIndexXmlDb& GetXmlDb();
    // The index for a change; raises when the archive is damaged.
    TIndexXmlDb& WritableXmlDb();
    void SetChanged(bool value);
    void WriteEntryContent(const QString& fileGuid, TStream* stream);
    bool UpdateFound(const TIndexXmlDbEntry* found, TStream* aStream);
    bool RemoveFound(const TIndexXmlDbEntry* found);
    [[noreturn]] void Damaged(const QString& what, const QString& reason);
    void CheckWritable();
    void SaveMerged();

    // This session's changes of the index, replayed on the saved index at the next save.
    struct TIndexChange {
        bool removed;
        TIndexXmlDbEntry entry;
    };
    std::vector<TIndexChange> fIndexChanges;
    std::set<QString> fDroppedGuids;  // content to delete when no merged entry refers to it
    QString fDamage;
    bool fIndexDamaged = false;

    QString fFqFilename;
    bool fChanged = false;
    TZipFileCache fGuidToStreamCache;
    TIndexXmlDb xmlDb;
    bool fUseTmpZipDir = false;
    IQuorCadZipStoragePtr fStorage;
    TNotifyEvent fOnChangeEvent;
    int32_t fStammFileType;
    bool fxmlDbHasToBeLoaded = false;
};
