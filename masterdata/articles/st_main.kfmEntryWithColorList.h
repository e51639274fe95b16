/*
 * Keeps an article entry's colours, discount groups and set articles as lists in memory, filled
 * from their files through one handler per kind. Each list has a stale flag that starts true;
 * LoadStaleSubEntries takes a load selector and the virtual Load methods fill the lists, so a
 * subclass can bring in a further kind by overriding them. Positions differ by kind, which matters
 * to every caller: colours and discount groups count from 1 with 0 for not found, set articles
 * count from 0 with a negative number for not found.
 */
#pragma once
// TEntryWithColorList: the base of entries whose record has colour entries and additional
// discount groups in files of their own; TEntryWithColorListAndSetArticles adds the set
// articles. Each list is read from its file through its handler when first needed after the
// record was set ("stale"); a missing handler switches the kind off.
//
// Entries are made with std::make_shared (the handlers are handed the entry itself).

#include <functional>

#include "masterdata/articles/KfmDiscountGroups.h"
#include "masterdata/articles/KfmSetArticles.h"
#include "masterdata/articles/st_main.kfmColorEntries.h"

// Load selectors: 0 all, 1 to 3 colours (and what stands in their place), 4 discount groups,
// 5 labour hours, 6 remark parts, 7 PT/PA, 8 base-body and 9 placeholder replacements,
// 10 set articles.
inline bool KindSelects(int32_t requested, int32_t kind) {
    // Selector 0 stands for all kinds, but only on the requested side: KindSelects(0, 10) and
    // KindSelects(4, 4) are true, KindSelects(4, 10) and KindSelects(4, 0) are false.
    return requested == 0 || requested == kind;
}

// The display text of a surface colour for a supplier; installed by the colour module. Without
// it the colour's code and text are shown.
extern std::function<QString(const t1Oberfl& color, const QString& supplierKey)> OberflTextHook;

// The interface is a virtual base, so a subclass that reaches it again through another interface
// still has one copy of it, answered by these overrides. The handlers are plain pointers and have
// to stay valid for as long as the entry may load or save.
class TEntryWithColorList : public virtual IEntryWithColorList,
                            public std::enable_shared_from_this<TEntryWithColorList> {
public:
    TEntryWithColorList(TKfmColorEntryHandler* colorHandler,
                        TKfmDiscountGroupHandler* discountGroupHandler);
    // The handlers of the process-wide article file; none without it.
    TEntryWithColorList();
    ~TEntryWithColorList() override;

    // IStammEntry
    void SetRecord(const void* record) override;
    void assign(const IStammEntryPtr& source) override;
    void Clear() override;
    bool equals(const IStammEntryPtr& other) override;
    // The address is that of this class's part of the object and carries no type. Cast it back to
    // TEntryWithColorList and nothing else, as an interface or subclass part may begin at another
    // address.
    void* getSelfAsObject() override { return this; }
    void SetVCSRec(const tVCSRec& vcs) override { (void)vcs; }
    bool GetVCSRec(tVCSRec& vcs) override;

    // IEntryWithColorList
    void SaveColorsToFile() override;
    void AddColorsToFile() override;
    void SortColorsInToFile() override;
    void DeleteColorsFromFile() override;
    // With determineNewFromAmountId the id is counted within the same colour: amounts 0, 50 and
    // 100 of one colour get the ids 0, 1 and 2. An entry with amount 0 keeps the id it came with.
    void AddColor(const IKfmColorEntryPtr& colorEntry, bool determineNewFromAmountId) override;
    IKfmColorEntryPtr AddColor() override;
    void AddColorToExisting(const IKfmColorEntryPtr& colorEntry,
                            bool determineNewFromAmountId) override;
    IKfmColorEntryPtr AddColorToExisting() override;
    void AssignColors(const IEntryWithColorListPtr& source) override;
    IKfmColorEntryPtr AddStandardColorEntry() override;
    void AddOrSetColor(const IKfmColorEntryPtr& colorEntry) override;
    void DeleteCol(int32_t index) override;
    void ClearColorList() override;
    void ClearDiscountGroupList() override;
    QStringList getColorListAsStringList() override;
    bool isColorListEmpty() override { return Getcolscount() == 0; }
    // Looks for marking 0 alone, so a colour listed only under another marking answers false. The
    // test is > 0 because positions start at 1 and 0 means not found.
    bool hasColor(const t1Oberfl& color) override { return getIndexOfColor(color, 0) > 0; }
    int32_t getIndexOfColor(const t1Oberfl& color, uint8_t marking, const TGUID& gasket,
                            const TGUID& baseBody) override;
    int32_t getIndexOfColor(const t1Oberfl& color, uint8_t marking) override;
    IKfmColorEntryPtr FindColorEntry(const t1Oberfl& color, uint8_t marking) override;
    IKfmColorEntryPtr FindColorEntry(const IKfmColorEntryPtr& colorEntry) override;
    IKfmColorEntryPtr FindColorEntryByColorConfig(const IKfmColorEntryPtr& colorEntry) override;
    void SortColorEntries() override;
    void getColorKey(const t1Oberfl& color, uint8_t marking, TKfmColorEntryKey& key,
                     const TGUID& gasket, const TGUID& baseBody) override;
    void getColorKey(const t1Oberfl& color, uint8_t marking, TKfmColorEntryKey& key) override;
    void getColorKey(int32_t index, TKfmColorEntryKey& key) override;
    double getPriceForColor(const t1Oberfl& color, uint8_t marking, bool& colorExists) override;
    uint8_t getVerbundKennzeichnungForColorIndex(int32_t index) override;
    TGUID getGasketGuidForColorIndex(int32_t index) override;
    TGUID getBaseBodyGuidForColorIndex(int32_t index) override;
    bool areAllPricesZero() override;
    void LoadColorsFromFile() override { LoadColors(); }
    std::unique_ptr<TColorEntryEnumerator> GetEnumerator() override;
    // The position one past the last gives a new entry that is not put into the list, so the count
    // stays as it was; position 0 raises EListError.
    IKfmColorEntryPtr GetColorEntry(int32_t index) override;
    int32_t Getcolscount() override;
    bool isSingleCol() override;
    void SaveDiscountGroupsToFile() override;
    void AddDiscountGroupsToFile() override;
    void SortDiscountGroupsIntoFile() override;
    void DeleteDiscountGroupsFromFile() override;
    void AddAdditionalDiscountGroup(const IKfmDiscountGroupPtr& group) override;
    IKfmDiscountGroupPtr AddAdditionalDiscountGroup() override;
    void DeleteAdditionalDiscountGroup(int32_t index) override;
    int32_t GetIndexOfAdditionalDiscountGroup(const tStKey& key) override;
    bool hasAdditionalDiscountGroup(const tStKey& key) override {
        return getAdditionalDiscountGroupByKey(key) != nullptr;
    }
    IKfmDiscountGroupPtr getAdditionalDiscountGroupByKey(const tStKey& key) override;
    IKfmDiscountGroupPtr GetAdditionalDiscountGroup(int32_t index) override;
    void SetAdditionalDiscountGroup(int32_t index, const IKfmDiscountGroupPtr& group) override;
    int32_t GetAdditionalDiscountGroupCount() override;
    tFileKfmSubEntry* GetDiscountGroupFile() override;
    void SetDiscountGroupFile(tFileKfmSubEntry* file) override;
    void EnsureSubEntriesAreLoaded() override;
    bool colorsEqual(const IEntryWithColorListPtr& other) override;
    bool hasAllcolorsFromList(const QList<t1Oberfl>& colors, QString& missingColors) override;
    bool hasAllcolorsFromArray(const t1Oberfl* colors, int32_t highestIndex,
                               QString& missingColors) override;
    void AttachColorEntry(const IKfmColorEntryPtr& colorEntry) override { (void)colorEntry; }

    virtual void LoadStaleSubEntries(int32_t kind);
    virtual void LoadColors();
    virtual void LoadDiscountGroups();
    virtual void SetSubEntryKeys(const tStKey& key);

    bool autoLoadColorsFromFile() const { return fAutoLoadColorsFromFile; }
    // Switching it off does not use up the stale state: with two colours in the file the count is
    // 0 while it is off and 2 once it is on again.
    void SetAutoLoadColorsFromFile(bool value) { fAutoLoadColorsFromFile = value; }
    TKfmColorEntryHandler* colorEntryHandler() const { return fColorEntryHandler; }
    void SetColorEntryHandler(TKfmColorEntryHandler* h) { fColorEntryHandler = h; }
    TKfmDiscountGroupHandler* additionalDiscountGroupHandler() const {
        return fDiscountGroupHandler;
    }
    void SetAdditionalDiscountGroupHandler(TKfmDiscountGroupHandler* h) {
        fDiscountGroupHandler = h;
    }
    bool ColorsDeprecated() const { return fColorsDeprecated; }
    bool DiscountGroupsDeprecated() const { return fDiscountGroupsDeprecated; }
    // The list as it is, without loading.
    TKfmColorList& ColorList() { return fColorList; }

protected:
    // Needs a shared_ptr that already owns the entry: in the constructor or destructor, or for an
    // entry on the stack, shared_from_this throws std::bad_weak_ptr.
    IEntryWithColorListPtr Self() {
        return std::static_pointer_cast<IEntryWithColorList>(shared_from_this());
    }
    IKfmColorEntryPtr NewColorEntry();
    // The 1-based element, or the list's range error.
    template <typename L>
    static auto& At(L& list, int32_t index) {
        // The range is tested before 1 is taken off, so an empty list refuses every index. In a
        // list of two, index 2 gives list[1] and index 3 raises the error with the caller's own
        // number in it. The reference returned is good only until the list changes.
        if (index < 1 || index > list.size())
            throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
        return list[index - 1];
    }

    TKfmColorEntryHandler* fColorEntryHandler = nullptr;
    bool fAutoLoadColorsFromFile = true;
    // True while the list has not been filled for the current record. It starts true so that the
    // first access loads, and setting a record makes the kind stale again.
    bool fDiscountGroupsDeprecated = true;
    TKfmDiscountGroupList fDiscountGroupList;
    TKfmDiscountGroupHandler* fDiscountGroupHandler = nullptr;
    TKfmColorList fColorList;
    bool fColorsDeprecated = true;
};

// Makes a set article for a parent entry; the article module installs CreateKfmSetArticle.
extern std::function<void(const IEntryWithColorListAndSetArticlesPtr& parent,
                          IKfmSetArticlePtr& setArticle)>
    KfmSetArticleFactory;

class TEntryWithColorListAndSetArticles : public TEntryWithColorList,
                                          public virtual IEntryWithColorListAndSetArticles {
public:
    TEntryWithColorListAndSetArticles(TKfmColorEntryHandler* colorHandler,
                                      TKfmSetArticlesHandler* setArticleHandler,
                                      TKfmDiscountGroupHandler* discountGroupHandler);
    TEntryWithColorListAndSetArticles();
    ~TEntryWithColorListAndSetArticles() override;

    void Clear() override;
    // Virtual, so a load started in the base class arrives here and can take in the set articles,
    // kind 10.
    void LoadStaleSubEntries(int32_t kind) override;
    void EnsureSubEntriesAreLoaded() override;
    virtual void LoadSetArticles();

    void SaveSetArticlesToFile() override;
    void AddSetArticlesToFile() override;
    void SortSetArticlesIntoFile() override;
    void DeleteSetArticlesFromFile() override;
    void AddSetArticle(const IKfmSetArticlePtr& setArticle) override;
    IKfmSetArticlePtr AddSetArticle() override;
    void AssignSetArticlesFrom(const IEntryWithColorListAndSetArticlesPtr& source) override;
    void AddOrSetSetArticle(const IKfmSetArticlePtr& setArticle) override;
    void DeleteSetArticleAt(int32_t index) override;
    void ClearSetArticles() override;
    void SortSetArticles() override;
    void LoadSetArticlesFromFile() override;
    // Positions run from 0, and one outside the list gives null, where a colour at position 0
    // raises an error.
    IKfmSetArticlePtr GetSetArticleEntry(int32_t index) override;
    TKfmSetArticleList& GetSetArticles() override;
    int32_t GetIndexOfSetArticle(const IKfmSetArticlePtr& setArticle) override;
    int32_t GetIndexOfSetArticle(const tStKey& setArticleKey) override;
    // A first article sits at position 0 and counts as present, hence >= 0 here where hasColor
    // tests > 0.
    bool HasSetArticle(const IKfmSetArticlePtr& setArticle) override {
        return GetIndexOfSetArticle(setArticle) >= 0;
    }
    bool HasSetArticle(const tStKey& setArticleKey) override {
        return GetIndexOfSetArticle(setArticleKey) >= 0;
    }
    int32_t GetSetArticlesCount() override;
    bool AreSetArticlesEqualWith(const IEntryWithColorListAndSetArticlesPtr& other) override;
    bool GetHasSetArticles() override { return !fSetArticleList.isEmpty(); }

    TKfmSetArticlesHandler* setArticleHandler() const { return fSetArticleEntryHandler; }
    void SetSetArticleHandler(TKfmSetArticlesHandler* h) { fSetArticleEntryHandler = h; }
    bool SetArticlesDeprecated() const { return fSetArticlesDeprecated; }

protected:
    // The dynamic cast finds the set-article interface of the same object, and the result shares
    // its ownership, so it keeps the entry alive. Like Self(), it needs a shared_ptr that owns the
    // entry.
    IEntryWithColorListAndSetArticlesPtr SelfWithSets() {
        return std::dynamic_pointer_cast<IEntryWithColorListAndSetArticles>(Self());
    }

    TKfmSetArticlesHandler* fSetArticleEntryHandler = nullptr;
    bool fSetArticlesDeprecated = true;
    TKfmSetArticleList fSetArticleList;
};
