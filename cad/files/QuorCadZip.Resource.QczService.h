#pragma once
// TQuorCadZipQCZServiceResource: the archive resource of service mode. Reads ask the local
// archive first and the CAD-archive web service only when it has no answer; writes go to the
// local archive (made when missing), importing from the service every entry that shares the
// written drawing. Drawings fetched from the service are cached like local ones. Not locked
// itself: the archive object serialises every call, service round trips included, which the
// client's time-outs bound.

#include <QByteArray>
#include <map>

#include "cad/files/QCZServiceStub.h"
#include "cad/files/QuorCadZip.Cache.h"
#include "cad/files/QuorCadZip.ResourceIF.h"
#include "storage/settings/QczServiceSwitch.h"
#include "storage/zip/ZipUnit.h"  // TNotifyEvent

class TQuorCadZipQCZServiceResource : public TObject, public IQuorCadZipResource {
public:
    TQuorCadZipQCZServiceResource(int32_t aType, const QString& anQczName,
                                  TNotifyEvent aOnChangeEvent);
    ~TQuorCadZipQCZServiceResource() override;

    void SetUseTmpZipDir(bool aValue) override;
    void Open() override;
    void Open(const QString& aFqFilename) override;
    bool IsOpen() override { return fQCZService != nullptr; }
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
    bool DoesSupplierSupportQcz(const TShortString& aSupplier) override;
    std::unique_ptr<TStream> GetEntryStreamForGuid(const TShortString& aSupplier,
                                                   const QString& fileGuid) override;
    int32_t GetDrawingRefCount(const TShortString& aSupplier, const QString& fileGuid) override;
    void AddEntry(std::unique_ptr<TIndexXmlDbEntry> aEntry, TStream* aStream) override;
    bool AddEntryRef(std::unique_ptr<TIndexXmlDbEntry> aEntry) override;
    // False also after the drawing was imported from the service and updated.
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

    // Door-infill files ask the service for nothing but reference counts.
    bool UsesService() const { return fStammFileType != kDoorInfillType; }
    // The local archive resource; made when asked to or when the archive file exists.
    IQuorCadZipResourcePtr GetSrQczResource(bool create);
    TZipFileCache& Cache() { return fGuidToStreamCache; }

    static constexpr int32_t kDoorInfillType = 20;

private:
    IQCZService& Service();
    template <class Request>
    void FillBySupplier(Request& request, const TShortString& aSupplier) const;
    void FillByEntry(QCZZipEntryRequest2& request, const TIndexXmlDbEntry& entry) const;
    TIndexXmlDbEntry& Scratch(const TShortString& nummer);
    void ImportEntriesOfGuid(const TIndexXmlDbEntry& entry);
    void ForgetCached(const TIndexXmlDbEntry& entry);

    QString fQczName;
    IQCZServicePtr fQCZService;
    TIndexXmlDbEntry fCachedDbEntry;
    TZipFileCache fGuidToStreamCache;
    std::map<QByteArray, bool> fSupplierExistsCache;
    IQuorCadZipResourcePtr fSrQczResource;
    TNotifyEvent fOnChangeEvent;
    int32_t fStammFileType;
    bool fUseTmpZipDir = false;
};
