#pragma once
// Set articles ("KFMSETS.DAT"): the members of an article sold as a set, sorted by the set's
// article number, then the member's. The file also answers in which sets an article is.

#include "masterdata/articles/st_base.subentryhandlers.h"

#pragma pack(push, 1)
struct TKfmSetArticleRec {
    tStKey KfmSetKey;
    tStKey KfmSetArticleKey;
    tStKfmBezeichnung ShortDescription;
    tTeilart PartKind;
    float Weight;
    int32_t Amount;
    tSetArticleInformation SetArticleInformation;
    tSetOption SetOption;
    uint8_t reserve[24];
};
#pragma pack(pop)
static_assert(sizeof(TKfmSetArticleRec) == 130);
static_assert(offsetof(TKfmSetArticleRec, KfmSetArticleKey) == 17);
static_assert(offsetof(TKfmSetArticleRec, ShortDescription) == 34);
static_assert(offsetof(TKfmSetArticleRec, PartKind) == 95);
static_assert(offsetof(TKfmSetArticleRec, Weight) == 96);
static_assert(offsetof(TKfmSetArticleRec, Amount) == 100);
static_assert(offsetof(TKfmSetArticleRec, SetArticleInformation) == 104);
static_assert(offsetof(TKfmSetArticleRec, SetOption) == 105);
static_assert(offsetof(TKfmSetArticleRec, reserve) == 106);

class IKfmSetArticle : public IKFmSubEntry {
public:
    static constexpr TGUID IID{
        0xF27A15C2, 0x31AA, 0x441D, {0xB4, 0x43, 0x36, 0xE7, 0x11, 0xA8, 0x6A, 0x6C}};
    virtual tStKey GetKfmSetArticleKey() const = 0;
    virtual void SetKfmSetArticleKey(const tStKey& key) = 0;
    virtual tStKfmBezeichnung GetShortDescription() const = 0;
    virtual void SetShortDescription(const tStKfmBezeichnung& value) = 0;
    virtual tTeilart GetPartKind() const = 0;
    virtual void SetPartKind(tTeilart value) = 0;
    virtual double GetWeight() const = 0;
    virtual void SetWeight(double value) = 0;
    virtual int32_t GetAmount() const = 0;
    virtual void SetAmount(int32_t value) = 0;
    virtual tSetArticleInformation GetSetArticleInformation() const = 0;
    virtual void SetSetArticleInformation(tSetArticleInformation value) = 0;
    virtual tSetOption GetSetOption() const = 0;
    virtual void SetSetOption(tSetOption value) = 0;
    virtual bool GetMustBeIncludedInSet() const = 0;
    virtual TKfmSetArticleRec GetKfmSetArticleRec() const = 0;
    virtual bool GetIsValid() const = 0;
    virtual bool GetIsInSet() const = 0;
    virtual bool GetIsInSetWithKfmKey(const tStKey& setKey) const = 0;
};
using IKfmSetArticlePtr = std::shared_ptr<IKfmSetArticle>;

class TKfmSetArticle : public TRecordSubEntry<TKfmSetArticle, IKfmSetArticle, TKfmSetArticleRec> {
public:
    TKfmSetArticle() = default;
    explicit TKfmSetArticle(const IEntryWithColorListAndSetArticlesPtr& parent) : fParent(parent) {}
    explicit TKfmSetArticle(const TKfmSetArticleRec& record) { fRecord = record; }

    // Keeps the parent.
    ISubEntryPtr clone() const override;
    void assign(const ISubEntryPtr& other) override {
        fRecord = SubEntryCast<IKfmSetArticle>(other)->GetKfmSetArticleRec();
    }
    // The set key and the member key, decoded and ignoring case.
    bool equals(const ISubEntryPtr& other) const override;
    // Held weakly: the parent owns its set articles.
    IEntryWithColorListAndSetArticlesPtr Parent() const { return fParent.lock(); }

    tStKey GetKfmSetArticleKey() const override { return fRecord.KfmSetArticleKey; }
    void SetKfmSetArticleKey(const tStKey& key) override { fRecord.KfmSetArticleKey = key; }
    tStKfmBezeichnung GetShortDescription() const override { return fRecord.ShortDescription; }
    void SetShortDescription(const tStKfmBezeichnung& value) override {
        fRecord.ShortDescription = value;
    }
    tTeilart GetPartKind() const override { return fRecord.PartKind; }
    void SetPartKind(tTeilart value) override { fRecord.PartKind = value; }
    double GetWeight() const override { return fRecord.Weight; }
    void SetWeight(double value) override { fRecord.Weight = float(value); }
    int32_t GetAmount() const override { return fRecord.Amount; }
    void SetAmount(int32_t value) override { fRecord.Amount = value; }
    tSetArticleInformation GetSetArticleInformation() const override {
        return fRecord.SetArticleInformation;
    }
    void SetSetArticleInformation(tSetArticleInformation value) override {
        fRecord.SetArticleInformation = value;
    }
    tSetOption GetSetOption() const override { return fRecord.SetOption; }
    void SetSetOption(tSetOption value) override { fRecord.SetOption = value; }
    bool GetMustBeIncludedInSet() const override {
        return fRecord.SetOption == tSetOption::MustBeIncluded;
    }
    TKfmSetArticleRec GetKfmSetArticleRec() const override { return fRecord; }
    bool GetIsValid() const override;
    bool GetIsInSet() const override;
    bool GetIsInSetWithKfmKey(const tStKey& setKey) const override;

private:
    std::weak_ptr<IEntryWithColorListAndSetArticles> fParent;
};

class TKfmSetArticleList : public TKfmSubEntryList<IKfmSetArticle> {
public:
    void SortEntries() override {}  // the order is kept
};

class TFileKfmSetArticle : public tFileKfmSubEntry {
public:
    explicit TFileKfmSetArticle(const QString& path, const QString& fileName = QString());
    void* FindFirstEnt(const TShortString& mainKey, bool fatalErrorIfNotFound) override;
    // The set's article key, then its member's.
    TSearchKey SearchKey() const final {
        return TSearchKey{TSearchKey::Text<tStKey>(offsetof(TKfmSetArticleRec, KfmSetKey)),
                          TSearchKey::Text<tStKey>(offsetof(TKfmSetArticleRec, KfmSetArticleKey))};
    }
    int32_t Gleich(const void* a, const void* b) final { return SearchKey().Compare(a, b); }
    tStKey GetKfmKey(const void* record) override;
    QString GetEntStr(const void* record) override;
    void GetPrimary(const void* record, TShortString& key) override;
    void GetEntInfo(const void* record, TStEntInfo& info) override;
    QString GetItemName() override;

    // The first record in file order whose member is the article; none, or the not-found
    // error with fatal set.
    IKfmSetArticlePtr FindFirstSetArticle(const tStKey& memberKey, bool fatalErrorIfNotFound);
    void FillListWithAllSetKeysForSetArticle(const IKfmSetArticlePtr& setArticle,
                                             QList<tStKey>* keyList);
    // The set keys of every record whose member is the article, in file order.
    void FillListWithAllSetKeysForSetArticleKey(const tStKey& memberKey, QList<tStKey>* keyList);
    // A new element for every record of the set, in file order.
    void FillListWithAllSetArticlesForSetKey(const tStKey& setKey, QList<IKfmSetArticlePtr>* list);

private:
    // Calls visit for every record whose field (by pick) equals key, decoded ignoring case;
    // stops when visit answers false.
    template <typename Pick, typename Visit>
    void ScanByKey(const tStKey& key, Pick pick, Visit visit);
};

class TKfmSetArticlesHandler
    : public TKfmRecordSubEntryHandler<IKfmSetArticle, TKfmSetArticle, TKfmSetArticleList> {
public:
    explicit TKfmSetArticlesHandler(TFileKfmSetArticle* aSetArticleFile = nullptr)
        : TKfmRecordSubEntryHandler(int32_t(sizeof(TKfmSetArticleRec)), aSetArticleFile),
          fSetArticleFile(aSetArticleFile) {}

    TFileKfmSetArticle* fSetArticleFile;
};
