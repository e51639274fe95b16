/*
 * Defines the packed records for base-body and placeholder replacements, with the interface,
 * entry, list, file and handler classes for each. An entry wraps one record, and its accessors
 * read and write that record directly. Copying between entries goes through the interface, which
 * returns the full record by value. In the file classes, SearchKey lets a sparsely filled search
 * record match a whole group, and Gleich applies the same rule to two records. The lists leave
 * their entries in the order they were given.
 */
#pragma once
// Base-body replacements ("KFMBBREP.DAT": for this article, one base body is replaced by
// another) and placeholder replacements ("KFMPHREP.DAT": a lamination placeholder, narrowed
// by a GUID or not, replaced by a fixed text).

#include "masterdata/articles/st_base.subentryhandlers.h"

// The values run from 0 for BaseBody to 6 for Surface and stand as a byte in the placeholder
// record. Inserting or reordering names would give existing records another meaning, so a new kind
// belongs at the end.
enum class TLaminationPlaceholder : uint8_t {
    BaseBody,
    DecorInside,
    DecorOutside,
    DecorSide,
    Gasket,
    Ordernumber,
    Surface,
};

#pragma pack(push, 1)
// The key takes 17 bytes, the two GUIDs 16 each and the reserve 25, together 74.
struct TKfmBaseBodyReplacementRec {
    tStKey KfmKey;
    TGUID IgnoredBaseBody;
    TGUID BaseBodyReplacement;
    uint8_t reserve[25];
};
// One byte for the kind puts the GUID at offset 18. The 20-character string takes 21 bytes, from
// 34 to 54, and the 25 reserved bytes bring the record to 80.
struct TKfmPlaceholderReplacementRec {
    tStKey KfmKey;
    uint8_t IgnoredPlaceholder;  // a TLaminationPlaceholder, kept as read
    TGUID IgnoredPlaceholderGUID;
    TString20 Replacement;
    uint8_t reserve[25];
};
#pragma pack(pop)
// Both records are checked against fixed sizes and offsets, so a layout change fails at compile
// time rather than misreading stored data. Extra fields must be taken from reserve.
static_assert(sizeof(TKfmBaseBodyReplacementRec) == 74);
static_assert(offsetof(TKfmBaseBodyReplacementRec, IgnoredBaseBody) == 17);
static_assert(offsetof(TKfmBaseBodyReplacementRec, BaseBodyReplacement) == 33);
static_assert(offsetof(TKfmBaseBodyReplacementRec, reserve) == 49);
static_assert(sizeof(TKfmPlaceholderReplacementRec) == 80);
static_assert(offsetof(TKfmPlaceholderReplacementRec, IgnoredPlaceholder) == 17);
static_assert(offsetof(TKfmPlaceholderReplacementRec, IgnoredPlaceholderGUID) == 18);
static_assert(offsetof(TKfmPlaceholderReplacementRec, Replacement) == 34);
static_assert(offsetof(TKfmPlaceholderReplacementRec, reserve) == 55);

// Both kind interfaces share one identity.
constexpr TGUID kReplacementIID{
    0xB4209E52, 0xDC7D, 0x44CE, {0xAA, 0xFF, 0xD8, 0x24, 0x36, 0xFD, 0x28, 0x23}};

class IKfmBaseBodyReplacement : public IKFmSubEntry {
public:
    // This equals the IID of IKfmPlaceholderReplacement, so comparing IIDs cannot tell the two
    // kinds apart.
    static constexpr TGUID IID = kReplacementIID;
    virtual tStKey GetReplacementKfmKey() const = 0;
    virtual void SetReplacementKfmKey(const tStKey& key) = 0;
    virtual TGUID GetIgnoredBaseBody() const = 0;
    virtual void SetIgnoredBaseBody(const TGUID& value) = 0;
    virtual TGUID GetBaseBodyReplacement() const = 0;
    virtual void SetBaseBodyReplacement(const TGUID& value) = 0;
    // Returns a copy, reserve bytes included; changing it does not affect the entry.
    virtual TKfmBaseBodyReplacementRec GetKfmBaseBodyReplacementRecord() const = 0;
};
using IKfmBaseBodyReplacementPtr = std::shared_ptr<IKfmBaseBodyReplacement>;

class IKfmPlaceholderReplacement : public IKFmSubEntry {
public:
    static constexpr TGUID IID = kReplacementIID;
    virtual tStKey GetReplacementKfmKey() const = 0;
    virtual void SetReplacementKfmKey(const tStKey& key) = 0;
    // Passed as a plain byte, not as the enum, so a value above 6 found in a record survives
    // reading and writing back unchanged.
    virtual uint8_t GetIgnoredPlaceholder() const = 0;
    virtual void SetIgnoredPlaceholder(uint8_t value) = 0;
    virtual TGUID GetIgnoredPlaceholderGUID() const = 0;
    virtual void SetIgnoredPlaceholderGUID(const TGUID& value) = 0;
    virtual TString20 GetReplacement() const = 0;
    // At most 20 bytes.
    virtual void SetReplacement(const TString20& value) = 0;
    virtual TKfmPlaceholderReplacementRec GetKfmPlaceholderReplacementRecord() const = 0;
};
using IKfmPlaceholderReplacementPtr = std::shared_ptr<IKfmPlaceholderReplacement>;

class TKfmBaseBodyReplacement
    : public TRecordSubEntry<TKfmBaseBodyReplacement, IKfmBaseBodyReplacement,
                             TKfmBaseBodyReplacementRec> {
public:
    // Needs only the interface of the source, not its concrete class, because the record is
    // fetched through a virtual call. Everything is overwritten, the article key included.
    void assign(const ISubEntryPtr& other) override {
        fRecord = SubEntryCast<IKfmBaseBodyReplacement>(other)->GetKfmBaseBodyReplacementRecord();
    }
    tStKey GetReplacementKfmKey() const override { return GetKfmKey(); }
    void SetReplacementKfmKey(const tStKey& key) override { SetKfmKey(key); }
    TGUID GetIgnoredBaseBody() const override { return fRecord.IgnoredBaseBody; }
    void SetIgnoredBaseBody(const TGUID& value) override { fRecord.IgnoredBaseBody = value; }
    TGUID GetBaseBodyReplacement() const override { return fRecord.BaseBodyReplacement; }
    void SetBaseBodyReplacement(const TGUID& value) override {
        fRecord.BaseBodyReplacement = value;
    }
    TKfmBaseBodyReplacementRec GetKfmBaseBodyReplacementRecord() const override { return fRecord; }
};

class TKfmPlaceholderReplacement
    : public TRecordSubEntry<TKfmPlaceholderReplacement, IKfmPlaceholderReplacement,
                             TKfmPlaceholderReplacementRec> {
public:
    // As with base bodies, the source is reached through its interface and its whole record
    // replaces this one, so kind, GUID and text always change together.
    void assign(const ISubEntryPtr& other) override {
        fRecord =
            SubEntryCast<IKfmPlaceholderReplacement>(other)->GetKfmPlaceholderReplacementRecord();
    }
    tStKey GetReplacementKfmKey() const override { return GetKfmKey(); }
    void SetReplacementKfmKey(const tStKey& key) override { SetKfmKey(key); }
    uint8_t GetIgnoredPlaceholder() const override { return fRecord.IgnoredPlaceholder; }
    void SetIgnoredPlaceholder(uint8_t value) override { fRecord.IgnoredPlaceholder = value; }
    TGUID GetIgnoredPlaceholderGUID() const override { return fRecord.IgnoredPlaceholderGUID; }
    void SetIgnoredPlaceholderGUID(const TGUID& value) override {
        fRecord.IgnoredPlaceholderGUID = value;
    }
    TString20 GetReplacement() const override { return fRecord.Replacement; }
    void SetReplacement(const TString20& value) override { fRecord.Replacement = value; }
    TKfmPlaceholderReplacementRec GetKfmPlaceholderReplacementRecord() const override {
        return fRecord;
    }
};

class TKfmBaseBodyReplacementList : public TKfmSubEntryList<IKfmBaseBodyReplacement> {
public:
    // The empty body means that a caller may request sorting on this list as on others without
    // moving an entry.
    void SortEntries() override {}  // the order is kept
};
class TKfmPlaceholderReplacementList : public TKfmSubEntryList<IKfmPlaceholderReplacement> {
public:
    void SortEntries() override {}  // the order is kept
};

class TFileKfmBaseBodyReplacement : public tFileKfmSubEntry {
public:
    explicit TFileKfmBaseBodyReplacement(const QString& path, const QString& fileName = QString());
    void* FindFirstEnt(const TShortString& mainKey, bool fatalErrorIfNotFound) override;
    // A search without a base body matches every one of the article.
    TSearchKey SearchKey() const final {
        // Field 0 is the article key and field 1 the GUID. OnlyWhereGiven makes the GUID count
        // only if the search has one: article K without a GUID matches all records of K, while K
        // with GUID G matches only the record that ignores G.
        return TSearchKey{TSearchKey::Text<tStKey>(offsetof(TKfmBaseBodyReplacementRec, KfmKey)),
                          TSearchKey::Guid(offsetof(TKfmBaseBodyReplacementRec, IgnoredBaseBody))}
            .OnlyWhereGiven(1, 1);
    }
    // BaseBodyReplacement plays no part, so two records that replace the same base body
    // differently compare as equal.
    int32_t Gleich(const void* a, const void* b) final { return SearchKey().Compare(a, b); }
    tStKey GetKfmKey(const void* record) override;
    QString GetEntStr(const void* record) override;
    void GetPrimary(const void* record, TShortString& key) override;
    void GetEntInfo(const void* record, TStEntInfo& info) override;
    QString GetItemName() override;
};

class TFileKfmPlaceholderReplacement : public tFileKfmSubEntry {
public:
    explicit TFileKfmPlaceholderReplacement(const QString& path,
                                            const QString& fileName = QString());
    void* FindFirstEnt(const TShortString& mainKey, bool fatalErrorIfNotFound) override;
    // Without a placeholder GUID a search compares the article alone; with one, a placeholder
    // kind of 0 matches every kind.
    TSearchKey SearchKey() const final {
        using R = TKfmPlaceholderReplacementRec;
        // Field 2, the GUID, decides whether the kind is looked at. A search for article K with
        // kind 3 but no GUID also matches a record of kind 5. With GUID G, kind 3 must match
        // exactly, while kind 0 accepts any kind that has G. BaseBody is 0 itself, so a search
        // cannot be limited to that kind.
        return TSearchKey{
            TSearchKey::Text<tStKey>(offsetof(R, KfmKey)),
            TSearchKey::Int<uint8_t>(offsetof(R, IgnoredPlaceholder), TSearchField::sfZeroMatches),
            TSearchKey::Guid(offsetof(R, IgnoredPlaceholderGUID))}
            .OnlyWhereGiven(2, 1);
    }
    // The Replacement text is ignored, so records that differ only there compare as equal.
    int32_t Gleich(const void* a, const void* b) final { return SearchKey().Compare(a, b); }
    tStKey GetKfmKey(const void* record) override;
    QString GetEntStr(const void* record) override;
    void GetPrimary(const void* record, TShortString& key) override;
    void GetEntInfo(const void* record, TStEntInfo& info) override;
    QString GetItemName() override;
};

class TKfmBaseBodyReplacementHandler
    : public TKfmRecordSubEntryHandler<IKfmBaseBodyReplacement, TKfmBaseBodyReplacement,
                                       TKfmBaseBodyReplacementList> {
public:
    explicit TKfmBaseBodyReplacementHandler(tFileKfmSubEntry* aSubEntryFile = nullptr)
        : TKfmRecordSubEntryHandler(int32_t(sizeof(TKfmBaseBodyReplacementRec)), aSubEntryFile) {}
    // Asks the interface for the key, so any implementation of IKfmBaseBodyReplacement will do;
    // the pointer must not be null.
    tStKey GetKeyOfSubEntry(const IKfmBaseBodyReplacementPtr& e) override {
        return e->GetReplacementKfmKey();
    }
};

class TKfmPlaceholderReplacementHandler
    : public TKfmRecordSubEntryHandler<IKfmPlaceholderReplacement, TKfmPlaceholderReplacement,
                                       TKfmPlaceholderReplacementList> {
public:
    // The size given here must be that of the placeholder record, 80 bytes, not the 74 of the
    // base-body record. The file pointer is null unless the caller supplies one.
    explicit TKfmPlaceholderReplacementHandler(tFileKfmSubEntry* aSubEntryFile = nullptr)
        : TKfmRecordSubEntryHandler(int32_t(sizeof(TKfmPlaceholderReplacementRec)), aSubEntryFile) {
    }
    tStKey GetKeyOfSubEntry(const IKfmPlaceholderReplacementPtr& e) override {
        return e->GetReplacementKfmKey();
    }
};
