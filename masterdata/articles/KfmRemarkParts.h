/*
 * Defines the packed records for remark parts and PT/PA data and, for each kind, the classes
 * around them: interface, entry, list, file and handler. Entries keep their fields in fRecord, so
 * getters, setters and references work directly on the record image. The file classes state
 * through SearchKey which fields identify a record, and Gleich compares two records by that
 * description. The handlers tie entry and list types to a file, pass on the record size and read
 * an entry's article key through its interface.
 */
#pragma once
// Remark parts ("KFMREM.DAT": an article's remark in numbered pieces of 50 characters) and
// PT/PA info ("KFMPTPA.DAT": how a composite profile is built from webs and shells; the
// article key stands at offset 1).

#include "masterdata/articles/st_base.subentryhandlers.h"

using TKfmRemarkPartString = ShortString<50>;

#pragma pack(push, 1)
// The 17 key bytes, 2 index bytes, 51 bytes for the 50-character string and 50 reserved bytes make
// 120.
struct TKfmRemarkPartRec {
    tStKey kfmKey;
    int16_t partIndex;
    TKfmRemarkPartString partContents;
    uint8_t res[50];
};
struct TSkinInfo {
    uint8_t Count;
    tStKey KfmKey;
};
// One isolator slot; read and written whole.
struct TIsolatorSlot {
    uint8_t bytes[35];
};
// The flag byte comes first and moves the key to offset 1, the value the entry and handler classes
// below pass as their last template argument. The isolators take 5 * 35 = 175 bytes, offsets 18 to
// 192; the three skins follow with 18 bytes each, up to offset 246.
struct TKfmPtPaRec {
    uint8_t SplitDualColoredProfile;
    tStKey KfmKey;
    TIsolatorSlot Isolators[5];
    TSkinInfo SkinInside;
    TSkinInfo SkinOutside;
    TSkinInfo SkinMiddle;
    uint8_t res[50];
};
#pragma pack(pop)
// These checks pin the stored layout: a changed field type, order or packing stops the build
// instead of shifting fields in existing records. A new field has to take its bytes from res so
// that the total stays the same.
static_assert(sizeof(TKfmRemarkPartRec) == 120);
static_assert(offsetof(TKfmRemarkPartRec, partIndex) == 17);
static_assert(offsetof(TKfmRemarkPartRec, partContents) == 19);
static_assert(offsetof(TKfmRemarkPartRec, res) == 70);
static_assert(sizeof(TSkinInfo) == 18);
static_assert(sizeof(TKfmPtPaRec) == 297);
static_assert(offsetof(TKfmPtPaRec, KfmKey) == 1);
static_assert(offsetof(TKfmPtPaRec, Isolators) == 18);
static_assert(offsetof(TKfmPtPaRec, SkinInside) == 193);
static_assert(offsetof(TKfmPtPaRec, SkinOutside) == 211);
static_assert(offsetof(TKfmPtPaRec, SkinMiddle) == 229);
static_assert(offsetof(TKfmPtPaRec, res) == 247);

// ---- Remark parts --------------------------------------------------------------------------

class IKfmRemarkPart : public IKFmSubEntry {
public:
    static constexpr TGUID IID{
        0x07BA26F0, 0xDBEC, 0x4A4E, {0xB6, 0x5D, 0x42, 0xEF, 0x87, 0x43, 0x3D, 0xFE}};
    virtual tStKey GetRemarkKfmKey() const = 0;
    virtual void SetRemarkKfmKey(const tStKey& key) = 0;
    virtual int16_t GetPartIndex() const = 0;
    virtual void SetPartIndex(int16_t value) = 0;
    virtual TKfmRemarkPartString GetPartContents() const = 0;
    // At most 50 bytes.
    virtual void SetPartContents(const TKfmRemarkPartString& value) = 0;
};
using IKfmRemarkPartPtr = std::shared_ptr<IKfmRemarkPart>;

class TKfmRemarkPart : public TRecordSubEntry<TKfmRemarkPart, IKfmRemarkPart, TKfmRemarkPartRec> {
public:
    // Copies the whole record, article key and reserved bytes included. The source is cast to the
    // concrete class because fRecord is read from it directly.
    void assign(const ISubEntryPtr& other) override {
        fRecord = SubEntryCast<TKfmRemarkPart>(other)->fRecord;
    }
    tStKey GetRemarkKfmKey() const override { return GetKfmKey(); }
    void SetRemarkKfmKey(const tStKey& key) override { SetKfmKey(key); }
    int16_t GetPartIndex() const override { return fRecord.partIndex; }
    // Index 0 can be stored, but a search cannot ask for it alone, since 0 matches every index
    // there.
    void SetPartIndex(int16_t value) override { fRecord.partIndex = value; }
    TKfmRemarkPartString GetPartContents() const override { return fRecord.partContents; }
    void SetPartContents(const TKfmRemarkPartString& value) override {
        fRecord.partContents = value;
    }
};

class TKfmRemarkPartsList : public TKfmSubEntryList<IKfmRemarkPart> {
public:
    // Ascending partIndex.
    void SortEntries() override;
};

class tFileKfmRemarkPart : public tFileKfmSubEntry {
public:
    explicit tFileKfmRemarkPart(const QString& path, const QString& fileName = QString());
    void* FindFirstEnt(const TShortString& mainKey, bool fatalErrorIfNotFound) override;
    // The article key, then the part's index, a search's 0 matching every index.
    TSearchKey SearchKey() const final {
        // For an article K, a search with index 0 matches the part with index 3 as well, while a
        // search with index 2 matches only part 2.
        return TSearchKey{TSearchKey::Text<tStKey>(offsetof(TKfmRemarkPartRec, kfmKey)),
                          TSearchKey::Int<int16_t>(offsetof(TKfmRemarkPartRec, partIndex),
                                                   TSearchField::sfZeroMatches)};
    }
    // Judges records by key and index, so two parts that differ just in their text count as the
    // same.
    int32_t Gleich(const void* a, const void* b) final { return SearchKey().Compare(a, b); }
    tStKey GetKfmKey(const void* record) override;
    QString GetEntStr(const void* record) override;
    void GetPrimary(const void* record, TShortString& key) override;
    void GetEntInfo(const void* record, TStEntInfo& info) override;
    QString GetItemName() override;
};

class TKfmRemarkPartsHandler
    : public TKfmRecordSubEntryHandler<IKfmRemarkPart, TKfmRemarkPart, TKfmRemarkPartsList> {
public:
    // Without an argument the base class receives a null file pointer; the record size is passed
    // either way.
    explicit TKfmRemarkPartsHandler(tFileKfmSubEntry* aSubEntryFile = nullptr)
        : TKfmRecordSubEntryHandler(int32_t(sizeof(TKfmRemarkPartRec)), aSubEntryFile) {}
    tStKey GetKeyOfSubEntry(const IKfmRemarkPartPtr& e) override { return e->GetRemarkKfmKey(); }
};

// ---- PT/PA info ----------------------------------------------------------------------------

class IKfmPtPaInfo : public IKFmSubEntry {
public:
    static constexpr TGUID IID{
        0x663883F6, 0x4AD9, 0x484F, {0x9F, 0x0A, 0x97, 0xD7, 0x85, 0x5E, 0xD9, 0x54}};
    virtual bool GetSplitDualColoredProfile() const = 0;
    virtual void SetSplitDualColoredProfile(bool value) = 0;
    virtual tStKey GetPtPaKfmKey() const = 0;
    virtual void SetPtPaKfmKey(const tStKey& key) = 0;
    // Slot n from 1 to 5, in place.
    virtual TIsolatorSlot& Isolator(int n) = 0;
    // The three skin accessors hand out references into the entry's own record. A write through
    // one changes the entry at once, with no setter involved, and the reference must not outlive
    // the entry.
    virtual TSkinInfo& SkinInside() = 0;
    virtual TSkinInfo& SkinOutside() = 0;
    virtual TSkinInfo& SkinMiddle() = 0;
    // Every byte but the article key is zero.
    virtual bool IsEmpty() const = 0;
};
using IKfmPtPaInfoPtr = std::shared_ptr<IKfmPtPaInfo>;

class TKfmPtPaInfo : public TRecordSubEntry<TKfmPtPaInfo, IKfmPtPaInfo, TKfmPtPaRec, 1> {
public:
    // The article key is copied too, so afterwards the target belongs to the source's article.
    void assign(const ISubEntryPtr& other) override {
        fRecord = SubEntryCast<TKfmPtPaInfo>(other)->fRecord;
    }
    // Another class is an invalid cast.
    bool equals(const ISubEntryPtr& other) const override;
    // A nonzero byte reads as true, while the setter stores just 0 or 1. A record read with 2 here
    // therefore returns true, yet differs in equals from one holding 1.
    bool GetSplitDualColoredProfile() const override { return fRecord.SplitDualColoredProfile; }
    void SetSplitDualColoredProfile(bool value) override {
        fRecord.SplitDualColoredProfile = value;
    }
    tStKey GetPtPaKfmKey() const override { return GetKfmKey(); }
    void SetPtPaKfmKey(const tStKey& key) override { SetKfmKey(key); }
    // Slots are numbered from 1: n = 1 gives Isolators[0] and n = 5 gives Isolators[4]. The index
    // is not checked, so the caller must keep it in that range.
    TIsolatorSlot& Isolator(int n) override { return fRecord.Isolators[n - 1]; }
    TSkinInfo& SkinInside() override { return fRecord.SkinInside; }
    TSkinInfo& SkinOutside() override { return fRecord.SkinOutside; }
    TSkinInfo& SkinMiddle() override { return fRecord.SkinMiddle; }
    bool IsEmpty() const override;
};

class TKfmPtPaInfoList : public TKfmSubEntryList<IKfmPtPaInfo> {
public:
    // By article key.
    void SortEntries() override;
};

class TFileKfmPtPaInfo : public tFileKfmSubEntry {
public:
    explicit TFileKfmPtPaInfo(const QString& path, const QString& fileName = QString());
    void* FindFirstEnt(const TShortString& mainKey, bool fatalErrorIfNotFound) override;
    // Every record of an article compares as equal: the article's key alone.
    TSearchKey SearchKey() const final {
        // The field type is taken from the record itself, so the search key follows if the type of
        // KfmKey changes.
        return TSearchKey::Text<decltype(TKfmPtPaRec::KfmKey)>(offsetof(TKfmPtPaRec, KfmKey));
    }
    int32_t Gleich(const void* a, const void* b) final { return SearchKey().Compare(a, b); }
    tStKey GetKfmKey(const void* record) override;
    QString GetEntStr(const void* record) override;
    void GetPrimary(const void* record, TShortString& key) override;
    void GetEntInfo(const void* record, TStEntInfo& info) override;
    QString GetItemName() override;
};

// The last template argument has to stay equal to the offset of KfmKey in TKfmPtPaRec, as in
// TKfmPtPaInfo.
class TKfmPtPaInfoHandler
    : public TKfmRecordSubEntryHandler<IKfmPtPaInfo, TKfmPtPaInfo, TKfmPtPaInfoList, 1> {
public:
    explicit TKfmPtPaInfoHandler(tFileKfmSubEntry* aSubEntryFile = nullptr)
        : TKfmRecordSubEntryHandler(int32_t(sizeof(TKfmPtPaRec)), aSubEntryFile) {}
    tStKey GetKeyOfSubEntry(const IKfmPtPaInfoPtr& e) override { return e->GetPtPaKfmKey(); }
};
