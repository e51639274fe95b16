#pragma once
// tQuorCadZipFile: the zipped CAD archive (".QCZ") beside a master-data file. A thread-safe
// front: every call that reaches the archive resource holds the archive's own lock for its
// whole length. Index entries handed out are copies; streams handed out belong to the caller.

#include <QString>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "cad/files/QuorCadZip.ResourceIF.h"
#include "storage/zip/ZipUnit.h"  // TNotifyEvent

class tQuorCadZipFile : public TObject {
public:
    tQuorCadZipFile(int32_t aStammFileType, const QString& fqFilename, bool aSupportsQCZService,
                    TNotifyEvent aOnChangeEvent);
    // For a resource made elsewhere (tests).
    tQuorCadZipFile(int32_t aStammFileType, IQuorCadZipResourcePtr resource);
    ~tQuorCadZipFile() override;

    void Open();
    // Closes when open (writing what is pending), then opens on the new file.
    void Open(const QString& newFileName);
    bool isOpen();
    void Close();
    int32_t GetFileSize(const TShortString& aSupplier);
    bool DoesSupplierSupportQcz(const TShortString& aSupplier);
    TIndexXmlDbEntryList GetEntries(const TShortString& aSupplier);
    // 32 upper-case hexadecimal digits of a new random GUID.
    static QString GenerateFileGuid();
    int32_t GetFileGuidTimestamp(const TShortString& aSupplier, const QString& fileGuid);
    std::optional<TIndexXmlDbEntry> GetFileGuidEntry(const TShortString& aSupplier,
                                                     const QString& aFileGuid);
    int32_t GetFileGuidRefCount(const TShortString& aSupplier, const QString& aFileGuid);

    QString GetEntryFileGuid(const TShortString& key, float FrameMaterialGroup, int32_t EnEVGroup,
                             int32_t GllVar, int32_t SubSystem);
    QString GetEntryFileGuid(const TShortString& key, int32_t subItem);
    QString GetEntryFileGuid(const TIndexXmlDbEntry& aDbEntry);
    std::unique_ptr<TStream> GetEntryStream(const TIndexXmlDbEntry& aDbEntry);
    std::unique_ptr<TStream> GetEntryStream(const TShortString& key);
    std::unique_ptr<TStream> GetEntryStream(const TShortString& key, int32_t subItem);
    std::unique_ptr<TStream> GetEntryStream(const TShortString& key, float FrameMaterialGroup,
                                            int32_t EnEVGroup, int32_t GllVar, int32_t SubSystem);
    bool HasEntry(const TIndexXmlDbEntry& aDbEntry);
    std::unique_ptr<TStream> GetEntryStreamForGuid(const TShortString& aSupplier,
                                                   const QString& fileGuid);

    void AddEntry(const TShortString& nummer, const QString& aFileGuid, TStream* aStream);
    void AddEntry(const TShortString& nummer, int32_t subItem, const QString& aFileGuid,
                  TStream* aStream);
    void AddEntryFasT(const TShortString& nummer, int32_t FasTVerbKind, int32_t FasTVerbNumber,
                      const QString& aFileGuid, TStream* aStream);
    void AddEntry(const TShortString& nummer, float FrameMaterialGroup, int32_t EnEVGroup,
                  int32_t GllVar, int32_t SubSystem, const QString& aFileGuid, TStream* aStream);
    void AddEntry(std::unique_ptr<TIndexXmlDbEntry> aEntry, TStream* aStream);
    // Always false.
    bool AddEntryRef(const TShortString& nummer, int32_t subItem, const QString& fileGuid);

    bool UpdateEntry(const TIndexXmlDbEntry& aDbEntry, TStream* aStream);
    bool UpdateEntry(const TShortString& nummer, int32_t subItem, TStream* aStream);
    bool UpdateEntry(const TShortString& nummer, float FrameMaterialGroup, int32_t EnEVGroup,
                     int32_t GllVar, int32_t SubSystem, TStream* aStream);
    bool UpdateEntryFasT(const TShortString& nummer, int32_t FasTVerbKind, int32_t FasTVerbNumber,
                         TStream* aStream);

    bool RemoveEntry(const TIndexXmlDbEntry& aDbEntry);
    bool RemoveEntry(const TShortString& nummer);
    bool RemoveEntry(const TShortString& nummer, int32_t subItem);
    bool RemoveEntry(const TShortString& nummer, int32_t FrameMaterialGroup, int32_t EnEVGroup,
                     int32_t GllVar, int32_t SubSystem);

    void SetUseTmpZipDir(bool value);
    // Rebuilds a damaged local archive's index from what it still holds (a copy of the
    // damaged file stays beside it); answers the report. Until then a damaged archive raises
    // EQczArchiveDamaged on every write; an index cut short raises it once per opening and
    // then serves the entries before the fault.
    QString RepairArchive();
    int32_t Stammfiletype() const { return fStammFileType; }
    void SetStammfiletype(int32_t value);
    // The resource behind: the local archive, or the service's in service mode.
    const IQuorCadZipResourcePtr& Resource() const { return fResource; }

private:
    std::recursive_mutex fCriticalSection;
    IQuorCadZipResourcePtr fResource;
    int32_t fStammFileType;
};
