/*
 * Declares the packed records of an article's discount groups, sub-articles and auxiliary systems,
 * with the entry, list, file and handler classes built on them. An entry object wraps one record,
 * a list holds entries, a file class finds and compares raw records, and a handler ties entry and
 * list types to a file of the same record size. File order and matching come from SearchKey, which
 * Gleich applies to two raw records. Auxiliary systems have no entry class: they are plain records
 * in a list that a sub-article loads for its key pair and keeps until marked for reload.
 */
#pragma once
// Discount groups ("KFMDGRP.DAT") and sub-articles ("KFMSUBAR.DAT") of an article, and the
// systems a sub-article is limited to (the auxiliary-systems file).

#include "masterdata/articles/st_base.subentryhandlers.h"

#pragma pack(push, 1)
// The layout is fixed at 17 + 17 + 50 = 84 bytes. The file class passes this size to its base as
// the record length, so a new field has to come out of res.
struct TKfmDiscountGroupRec {
    tStKey kfmKey;
    tStKey discountGroupKey;
    uint8_t res[50];
};
// Packing matters here: amount lies at offset 34, directly after two 17-byte keys, where natural
// alignment would move it to 36.
struct TKfmSubArticleRec {
    tStKey kfmKey;
    tStKey kfmSubArticleKey;
    int32_t amount;
    uint8_t reserve[50];
};
// Three 17-byte keys and 20 spare bytes give 71. The first two keys name the sub-article's pair,
// the third one system or supplier.
struct tStAuxiliarySystem {
    tStKey kfmKey;
    tStKey kfmArticleKey;
    tStKey system;  // a system key, or a supplier key alone
    uint8_t res[20];
};
#pragma pack(pop)
// These checks stop the build when a key type or a field changes size, before records with shifted
// fields could be read or written.
static_assert(sizeof(TKfmDiscountGroupRec) == 84);
static_assert(offsetof(TKfmDiscountGroupRec, discountGroupKey) == 17);
static_assert(offsetof(TKfmDiscountGroupRec, res) == 34);
static_assert(sizeof(TKfmSubArticleRec) == 88);
static_assert(offsetof(TKfmSubArticleRec, kfmSubArticleKey) == 17);
static_assert(offsetof(TKfmSubArticleRec, amount) == 34);
static_assert(offsetof(TKfmSubArticleRec, reserve) == 38);
static_assert(sizeof(tStAuxiliarySystem) == 71);
static_assert(offsetof(tStAuxiliarySystem, kfmArticleKey) == 17);
static_assert(offsetof(tStAuxiliarySystem, system) == 34);
static_assert(offsetof(tStAuxiliarySystem, res) == 51);

// ---- Discount groups -----------------------------------------------------------------------

class IKfmDiscountGroup : public IKFmSubEntry {
public:
    static constexpr TGUID IID{
        0x6795592D, 0x01C4, 0x4164, {0xBC, 0xEB, 0xFA, 0x0B, 0x8F, 0x52, 0x0E, 0xD8}};
    virtual void SetDiscountGroupKey(const tStKey& key) = 0;
    virtual tStKey GetDiscountGroupKey() const = 0;
};
using IKfmDiscountGroupPtr = std::shared_ptr<IKfmDiscountGroup>;

class TKfmDiscountGroup
    : public TRecordSubEntry<TKfmDiscountGroup, IKfmDiscountGroup, TKfmDiscountGroupRec> {
public:
    // Only from another TKfmDiscountGroup.
    void assign(const ISubEntryPtr& other) override {
        // The cast names the concrete class because IKfmDiscountGroup offers no way to fetch the
        // whole record, unlike IKfmSubArticle.
        fRecord = SubEntryCast<TKfmDiscountGroup>(other)->fRecord;
    }
    void SetDiscountGroupKey(const tStKey& key) override { fRecord.discountGroupKey = key; }
    tStKey GetDiscountGroupKey() const override { return fRecord.discountGroupKey; }
};

class TKfmDiscountGroupList : public TKfmSubEntryList<IKfmDiscountGroup> {
public:
    void SortEntries() override {}  // the order is kept
};

class tFileKfmDiscountGroup : public tFileKfmSubEntry {
public:
    explicit tFileKfmDiscountGroup(const QString& path, const QString& fileName = QString());
    void* FindFirstEnt(const TShortString& mainKey, bool fatalErrorIfNotFound) override;
    // The article key, then the discount group's.
    TSearchKey SearchKey() const final {
        // The keys are given as offsets into the record, so a and b in Gleich must point to
        // complete TKfmDiscountGroupRec records.
        return TSearchKey{
            TSearchKey::Text<tStKey>(offsetof(TKfmDiscountGroupRec, kfmKey)),
            TSearchKey::Text<tStKey>(offsetof(TKfmDiscountGroupRec, discountGroupKey))};
    }
    // Comparing through SearchKey keeps one definition of the order; both are final, so a derived
    // file cannot let them drift apart.
    int32_t Gleich(const void* a, const void* b) final { return SearchKey().Compare(a, b); }
    tStKey GetKfmKey(const void* record) override;
    QString GetEntStr(const void* record) override;
    void GetPrimary(const void* record, TShortString& key) override;
    void GetEntInfo(const void* record, TStEntInfo& info) override;
    QString GetItemName() override;
};

class TKfmDiscountGroupHandler
    : public TKfmRecordSubEntryHandler<IKfmDiscountGroup, TKfmDiscountGroup,
                                       TKfmDiscountGroupList> {
public:
    // The record size given here has to match that of the file passed in, which is why both take
    // it from the same struct.
    explicit TKfmDiscountGroupHandler(tFileKfmSubEntry* aSubEntryFile = nullptr)
        : TKfmRecordSubEntryHandler(int32_t(sizeof(TKfmDiscountGroupRec)), aSubEntryFile) {}
};

// ---- Auxiliary systems ---------------------------------------------------------------------

// The systems of one sub-article of one article.
class TStAuxiliarySystemList : public QList<tStAuxiliarySystem> {
public:
    TStAuxiliarySystemList(const tStKey& kfmKey, const tStKey& kfmArticleKey)
        : fkfmKey(kfmKey), fkfmArticleKey(kfmArticleKey) {}
    // Both keys in the list and in every item; the systems stay.
    void ChangeArticleKey(const tStKey& newKfmKey, const tStKey& newKfmArticleKey);

    // Kept beside the items so that an empty list still knows which pair it belongs to.
    tStKey fkfmKey;
    tStKey fkfmArticleKey;
};

// The file of auxiliary systems, sorted by article key, sub-article key and system.
class tFileAuxiliarySystems : public tStammFile {
public:
    explicit tFileAuxiliarySystems(const QString& path, const QString& fileName = QString());
    // A search without a system matches every system of the pair.
    TSearchKey SearchKey() const final {
        // OnlyWhereGiven applies to the third key, index 2. With a system filled in, the
        // comparison covers three keys; with it left empty, article and sub-article decide alone,
        // which FindFirstForPair relies on.
        return TSearchKey{TSearchKey::Text<tStKey>(offsetof(tStAuxiliarySystem, kfmKey)),
                          TSearchKey::Text<tStKey>(offsetof(tStAuxiliarySystem, kfmArticleKey)),
                          TSearchKey::Text<tStKey>(offsetof(tStAuxiliarySystem, system))}
            .OnlyWhereGiven(2, 2);
    }
    int32_t Gleich(const void* a, const void* b) final { return SearchKey().Compare(a, b); }
    void GetPrimary(const void* record, TShortString& key) override;
    // The first record of the pair, or none; fatal: the not-found error.
    void* FindFirstForPair(const tStKey& kfmKey, const tStKey& kfmArticleKey, bool fatal);
};
// Assigned by the system's set-up; none: every auxiliary-system list is empty.
extern tFileAuxiliarySystems* AuxiliarySystemsFile;

// ---- Sub-articles --------------------------------------------------------------------------

class IKfmSubArticle : public IKFmSubEntry {
public:
    static constexpr TGUID IID{
        0x252E2E49, 0xD98F, 0x4E6D, {0xBB, 0xB5, 0xE3, 0x4C, 0xED, 0xF8, 0xDE, 0xDB}};
    virtual int32_t GetAmount() const = 0;
    virtual void SetAmount(int32_t value) = 0;
    virtual tStKey GetKfmSubArticleKey() const = 0;
    virtual void SetKfmSubArticleKey(const tStKey& key) = 0;
    // Hands out a copy of the whole record; assign uses it to copy from another implementation of
    // the interface.
    virtual void GetKfmSubArticleRecord(TKfmSubArticleRec& record) const = 0;
    // True when the sub-article applies to the system (or to every system).
    virtual bool IsForSystem(const tStKey& systemKey) = 0;
    // The reference points into the entry's own cache, so it must not outlive the entry.
    virtual TStAuxiliarySystemList& GetAuxiliarySystemList() = 0;
    // To be called when the stored auxiliary systems change: the cached list does not notice that
    // by itself.
    virtual void MarkAuxiliarySystemListForReload() = 0;
};
using IKfmSubArticlePtr = std::shared_ptr<IKfmSubArticle>;

class TKfmSubArticle : public TRecordSubEntry<TKfmSubArticle, IKfmSubArticle, TKfmSubArticleRec> {
public:
    void SetRecord(const void* record) override;
    void clear() override;
    void assign(const ISubEntryPtr& other) override;
    void SetKfmKey(const tStKey& key) override;
    int32_t GetAmount() const override { return fRecord.amount; }
    // The amount is not part of the key pair, so the cached systems stay valid, unlike after a key
    // change.
    void SetAmount(int32_t value) override { fRecord.amount = value; }
    tStKey GetKfmSubArticleKey() const override { return fRecord.kfmSubArticleKey; }
    void SetKfmSubArticleKey(const tStKey& key) override;
    void GetKfmSubArticleRecord(TKfmSubArticleRec& record) const override { record = fRecord; }
    bool IsForSystem(const tStKey& systemKey) override;
    TStAuxiliarySystemList& GetAuxiliarySystemList() override;
    void MarkAuxiliarySystemListForReload() override {
        fAuxiliarySystemListCacheReloadNeeded = true;
    }

private:
    // Null until the list is first asked for, then owned here and reused for later reloads.
    std::unique_ptr<TStAuxiliarySystemList> fAuxiliarySystemListCache;
    // Starts true, so the first request reads the file. Setting it costs nothing by itself;
    // several key changes in a row lead to one reload.
    bool fAuxiliarySystemListCacheReloadNeeded = true;
};

class TKfmSubArticleList : public TKfmSubEntryList<IKfmSubArticle> {
public:
    void SortEntries() override {}  // the order is kept
};

class tFileSubArticle : public tFileKfmSubEntry {
public:
    explicit tFileSubArticle(const QString& path, const QString& fileName = QString());
    void* FindFirstEnt(const TShortString& mainKey, bool fatalErrorIfNotFound) override;
    // The article key, then the sub-article's.
    TSearchKey SearchKey() const final {
        // Both keys take part in the comparison here, without the optional last key that the
        // auxiliary systems have.
        return TSearchKey{TSearchKey::Text<tStKey>(offsetof(TKfmSubArticleRec, kfmKey)),
                          TSearchKey::Text<tStKey>(offsetof(TKfmSubArticleRec, kfmSubArticleKey))};
    }
    int32_t Gleich(const void* a, const void* b) final { return SearchKey().Compare(a, b); }
    tStKey GetKfmKey(const void* record) override;
    QString GetEntStr(const void* record) override;
    void GetPrimary(const void* record, TShortString& key) override;
    void GetEntInfo(const void* record, TStEntInfo& info) override;
    QString GetItemName() override;
};

class TKfmSubArticlesHandler
    : public TKfmRecordSubEntryHandler<IKfmSubArticle, TKfmSubArticle, TKfmSubArticleList> {
public:
    // Without a file the handler is built with a null pointer; the record size is fixed either
    // way.
    explicit TKfmSubArticlesHandler(tFileKfmSubEntry* aSubEntryFile = nullptr)
        : TKfmRecordSubEntryHandler(int32_t(sizeof(TKfmSubArticleRec)), aSubEntryFile) {}
};
