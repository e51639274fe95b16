#pragma once
// The zipped CAD archive's index entry and the interface of an archive resource: the local
// zip resource or the web-service resource behind the archive object. Entries handed out are
// copies; entries handed in belong to the index from then on. Streams handed out belong to
// the caller.

#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/rtl/ShortString.h"
#include "platform/rtl/Streams.h"

// The fields of an index entry's key besides its number.
struct TIndexXmlDbKeyFields {
    int32_t subIndex = -1;
    float system_MaterialGroup = 0;
    int32_t system_EnEVGroup = 0;
    int32_t system_GllVar = 0;
    int32_t system_SubSystem = 0;
    int32_t system_FasTVerbArt = 0;
    int32_t system_FasTVerbNr = 0;
    int32_t system_VariableIndex = 0;
    int32_t system_VariableValueIndex = 0;
    int32_t system_weatherBarIndex = -1;  // 0 and below: none
};

// One index entry: the search key of a drawing and the FileGUID of its content entry.
// Aligned, and the key fields and the guid first, so that a look-up's reads start a cache line
// and a short number ends in the next.
class alignas(64) TIndexXmlDbEntry : public TIndexXmlDbKeyFields {
public:
    TIndexXmlDbEntry() = default;
    TIndexXmlDbEntry(const TShortString& aNummer, const QString& aGuid, const QString& aMime) {
        SetData(aNummer, aGuid, aMime);
    }

    void SetData(const TShortString& aNummer, const QString& aGuid, const QString& aMime) {
        nummer = aNummer;
        guidFileName = aGuid;
        mime = aMime;
    }
    void reset() { *this = TIndexXmlDbEntry(); }
    std::unique_ptr<TIndexXmlDbEntry> clone() const {
        return std::make_unique<TIndexXmlDbEntry>(*this);
    }
    // The dictionary key: the number as text and a suffix per attribute that is set.
    QString GetLookupKey() const;
    bool isMainSystemVariant() const;
    // MIME Base64 of the number's bytes, lines of 76 characters.
    static QString GenerateMime(const TShortString& aNummer);

    QString guidFileName;
    TShortString nummer;
    QString mime;
};
using TIndexXmlDbEntryList = std::vector<TIndexXmlDbEntry>;

// True for a FileGUID as content entries are named: 32 hexadecimal digits and nothing else.
bool IsFileGuidName(const QString& name);

class IQuorCadZipResource {
public:
    virtual ~IQuorCadZipResource() = default;
    virtual void SetUseTmpZipDir(bool aValue) = 0;
    virtual void Open() = 0;
    virtual void Open(const QString& aFqFilename) = 0;
    virtual bool IsOpen() = 0;
    virtual void Close() = 0;
    virtual int32_t GetFileSize(const TShortString& aSupplier) = 0;
    virtual TIndexXmlDbEntryList GetEntries(const TShortString& aSupplier) = 0;
    virtual int32_t GetTimeStamp(const TShortString& aSupplier, const QString& aFileGuid) = 0;
    virtual QString GetEntryFileGuid(const TShortString& nummer, int32_t FasTVerbKind,
                                     int32_t FasTVerbNumber) = 0;
    virtual QString GetEntryFileGuid(const TShortString& key, float FrameMaterialGroup,
                                     int32_t EnEVGroup, int32_t GllVar, int32_t SubSystem) = 0;
    virtual QString GetEntryFileGuid(const TShortString& key, int32_t subItem) = 0;
    virtual QString GetEntryFileGuid(const TIndexXmlDbEntry& aDbEntry) = 0;
    virtual std::unique_ptr<TStream> GetEntryStream(const TShortString& aKey,
                                                    float FrameMaterialGroup, int32_t EnEVGroup,
                                                    int32_t GllVar, int32_t SubSystem) = 0;
    virtual std::unique_ptr<TStream> GetEntryStream(const TShortString& aKey, int32_t subItem) = 0;
    virtual std::unique_ptr<TStream> GetEntryStream(const TShortString& aKey) = 0;
    virtual std::unique_ptr<TStream> GetEntryStream(const TIndexXmlDbEntry& aDbEntry) = 0;
    virtual bool DoesSupplierSupportQcz(const TShortString& aSupplier) = 0;
    virtual std::unique_ptr<TStream> GetEntryStreamForGuid(const TShortString& aSupplier,
                                                           const QString& fileGuid) = 0;
    virtual int32_t GetDrawingRefCount(const TShortString& aSupplier, const QString& fileGuid) = 0;
    virtual void AddEntry(std::unique_ptr<TIndexXmlDbEntry> aEntry, TStream* aStream) = 0;
    virtual bool AddEntryRef(std::unique_ptr<TIndexXmlDbEntry> aEntry) = 0;
    virtual bool UpdateEntry(const TIndexXmlDbEntry& aDbEntry, TStream* aStream) = 0;
    virtual bool UpdateEntry(const TShortString& nummer, int32_t subItem, TStream* aStream) = 0;
    virtual bool UpdateEntry(const TShortString& nummer, float FrameMaterialGroup,
                             int32_t EnEVGroup, int32_t GllVar, int32_t SubSystem,
                             TStream* aStream) = 0;
    virtual bool UpdateEntry(const TShortString& nummer, int32_t FasTVerbKind,
                             int32_t FasTVerbNumber, TStream* aStream) = 0;
    virtual bool RemoveEntry(const TIndexXmlDbEntry& aDbEntry) = 0;
    virtual bool RemoveEntry(const TShortString& nummer, int32_t FrameMaterialGroup,
                             int32_t EnEVGroup, int32_t GllVar, int32_t SubSystem) = 0;
    virtual bool RemoveEntry(const TShortString& nummer, int32_t subItem) = 0;
    virtual bool RemoveEntry(const TShortString& nummer) = 0;
    virtual int32_t GetStammFileType() = 0;
    virtual void SetStammfileType(int32_t aValue) = 0;
};
using IQuorCadZipResourcePtr = std::shared_ptr<IQuorCadZipResource>;
