#pragma once
// The collection behind one list view: all rows and the visible (filtered) rows apart, a
// favourites section in front of the normal rows, sorting by column type or by events,
// filtering by words, finding by many keys and loading on demand.
//
// Contract with the view: count and GetItem load and sort on access. A view never calls them
// while it paints or answers its row count; it paints from the count it was given when the
// collection reported a change (OnChanged, OnEndUpdate), which is also when sorting happens.
// Debug builds assert this inside a TQUORBaseListItems::PaintScope.

#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "platform/rtl/DateTime.h"
#include "ui/lists/ItemList.h"
#include "ui/lists/QUORBaseListItem.h"

class TKeyInterfacePool;

using TQUORListUserSortEvent =
    std::function<int(TQUORBaseListItem* item1, TQUORBaseListItem* item2)>;
using TQUORListColumnSortEvent = std::function<int(int column, TQUORBaseListItem* item1,
                                                   TQUORBaseListItem* item2, bool& sorted)>;
using TQUORListItemSelectEvent = std::function<void(TObject* sender, TQUORBaseListItem* item)>;
using TQUORListItemSelectedEvent =
    std::function<void(TObject* sender, TQUORBaseListItem*& selected)>;
using TQUORListIsItemSelectedEvent =
    std::function<void(TObject* sender, TQUORBaseListItem* item, bool& isSelected)>;
using TQUORItemInfoCompare = std::function<int(const void* item1, const void* item2)>;
using TQUORItemKeyInterfaceCompare =
    std::function<int(const std::shared_ptr<void>& item1, const std::shared_ptr<void>& item2)>;

class TWinStatusTick {
public:
    virtual ~TWinStatusTick() = default;
    virtual void idle() = 0;
};

class TQUORBaseListItems : public TObject {
public:
    static constexpr int kColumnSettings = 100;

    TQUORBaseListItems(TQUORListViewHost* owner, int infoSize, int keyInfoSize);
    TQUORBaseListItems(const TQUORBaseListItems&) = delete;
    TQUORBaseListItems& operator=(const TQUORBaseListItems&) = delete;
    ~TQUORBaseListItems() override;

    // While a scope is alive (the view paints), count and GetItem must find nothing to load or
    // sort; debug builds assert it.
    class PaintScope {
    public:
        explicit PaintScope(TQUORBaseListItems& items) : fItems(items) { ++fItems.fPainting; }
        ~PaintScope() { --fItems.fPainting; }
        PaintScope(const PaintScope&) = delete;
        PaintScope& operator=(const PaintScope&) = delete;

    private:
        TQUORBaseListItems& fItems;
    };

    // ---- Adding and removing
    TQUORBaseListItem* Add();
    TQUORBaseListItem* Insert(int index);
    TQUORBaseListItem* AddHeadline(const QString& caption, TColor bkgColor);
    TQUORBaseListItem* AddEmpty(const QString& caption);
    TQUORBaseListItem* AddFavourite();
    TQUORBaseListItem* AddNotInList();
    void AddInList(TQUORBaseListItem* item);
    void Delete(TQUORBaseListItem* item);
    void Clear();
    virtual void ReLoadNeeded();

    // ---- Counting and access
    int count();
    int Realcount() const;
    int SelectedCount();
    int FavouritesCount() const;
    TQUORBaseListItem* GetItem(int index);
    TQUORBaseListItem* GetRealItem(int index);
    // The row at the index as the rows stand now: nothing is loaded or sorted; none outside.
    // What a view paints and clicks from.
    TQUORBaseListItem* PeekItem(int index) const;
    int GetAllCount() const { return FListAll.Count(); }
    TQUORBaseListItem* GetAllItem(int idx) const { return FListAll.Items(idx); }
    int IndexOf(TQUORBaseListItem* item) const;
    int IndexOf(const QString& caption);
    int IndexOfIgnoreCase(const QString& caption);
    void ReloadItems();
    bool LoadNeeded() const { return FLoadNeeded; }
    void SetLoadNeeded(bool v) { FLoadNeeded = v; }
    bool SortOk() const { return FSortOk; }

    // ---- Update bracket
    void BeginUpdate() { ++FInUpdate; }
    void EndUpdate();
    int InUpdate() const { return FInUpdate; }
    void ItemChanged(TQUORBaseListItem* item);

    // ---- Order
    void Sort();
    void SortOnce(const TListSortCompareFunction& compare);
    void Swap(TQUORBaseListItem* item1, TQUORBaseListItem* item2);
    void SetNoSort();
    void SetNoSortFast() { FSortType = stNone; }
    void SetColumnSort(int column);
    void SetTextSort() { SetColumnSort(0); }
    void SetUserSort(TQUORListUserSortEvent proc);
    void SetColumnType(int index, TQUORColumnType value);
    TQUORColumnType GetColumnType(int index) const;
    void SetColumnFirstSortDir(int index, TQUORColumnFirstSortDir value);
    TQUORColumnFirstSortDir GetColumnFirstSortDir(int index) const;
    TSortType SortType() const { return FSortType; }
    int SortColumn() const { return FSortColumn; }
    int LastSortColumn() const { return FLastSortColumn; }
    bool SortUp() const { return FSortUp; }
    void SetSortUp(bool v) {
        FSortUp = v;
        FSortOk = false;
    }
    bool InSort() const { return FInSort; }
    const TQUORListUserSortEvent& OnDefaultSort() const { return FOnDefaultSort; }
    void SetOnDefaultSort(TQUORListUserSortEvent v);
    // Negative puts item1 first.
    int CompareItems(TQUORBaseListItem* i1, TQUORBaseListItem* i2);

    // ---- Filtering
    void Filtern(TItemsFiltertyp filtertyp, const QString& filtertext,
                 const TQUORListIsItemSelectedEvent& cancelproc = nullptr);
    // Extra filters are removed by the handle Add answered.
    int ExtraFilterAdd(TQUORListIsItemSelectedEvent filter);
    void ExtraFilterRemove(int handle);
    void SetFilterFast();
    void SetFilterNormal() { fClearedForFilter = false; }
    void InsertIntoVisible(TQUORBaseListItem* item);
    void InsertIntoVisibleFast(TQUORBaseListItem* item);
    void DeleteFromVisible(TQUORBaseListItem* item);
    void DeleteFromFavourite(TQUORBaseListItem* item);
    bool ClearedForFilter() const { return fClearedForFilter; }
    void SetClearedForFilter(bool v) { fClearedForFilter = v; }

    // ---- Favourites
    // Puts a favourite copy of the item into the favourites section; a descendant's job.
    virtual void AddToFavourites(TQUORBaseListItem* item);
    void RemoveFromFavourites(TQUORBaseListItem* item);
    TQUORBaseListItem* FindFavouriteCopy(TQUORBaseListItem* item) const;
    TExtraItemArea* Favourites() const { return fFavourites; }
    bool ShowFavourites() const { return fFavourites->Show(); }
    void SetShowFavourites(bool v);
    bool SortFavs() const { return fFavourites->Sort(); }
    void SetSortFavs(bool v) { fFavourites->SetSort(v); }

    // ---- Finding; each answers the first match or none
    TQUORBaseListItem* FindCaption(const QString& caption, bool partial);
    TQUORBaseListItem* FindSubitem(int subitem, const QString& text, bool partial);
    TQUORBaseListItem* FindNearest(const QString& s, QString& nearest, int column);
    TQUORBaseListItem* FindNearestFast(const QString& s, QString& nearest, int column,
                                       int startAt = -1);
    TQUORBaseListItem* FindInfo(const void* info, const TQUORItemInfoCompare& compare,
                                TWinStatusTick* stat = nullptr);
    TQUORBaseListItem* FindKeyInfo(const void* info, const TQUORItemInfoCompare& compare,
                                   TWinStatusTick* stat = nullptr);
    TQUORBaseListItem* FindKeyInterfaceItem(const std::shared_ptr<void>& interfaceToFind,
                                            const TQUORItemKeyInterfaceCompare& compare,
                                            TWinStatusTick* stat = nullptr);
    TQUORBaseListItem* FindTag(int tag);
    TQUORBaseListItem* FindTag2(int tag);
    TQUORBaseListItem* FindTag12(int tag1, int tag2);
    TQUORBaseListItem* FindTagInAllItems(int tag) const;
    TQUORBaseListItem* FindData(void* data, const TQUORItemInfoCompare& compare = nullptr);
    TQUORBaseListItem* FindInfoText(const QString& infoText);
    TQUORBaseListItem* FindInfoObject(TObject* infoObject);
    TQUORBaseListItem* FindStmObject(TQuorBaseStmObject* stmObject);
    bool GotoCaption(const QString& caption, bool partial);
    bool GotoInfo(const void* info, const TQUORItemInfoCompare& compare);
    bool GotoKeyInfo(const void* info, const TQUORItemInfoCompare& compare);
    bool GotoKeyInterface(const std::shared_ptr<void>& iface,
                          const TQUORItemKeyInterfaceCompare& compare);

    // Comparisons of blocks that begin with a short string.
    static int CompareByStkey(const void* item1, const void* item2);
    static int CompareByStHerstkey(const void* item1, const void* item2);
    static int CompareByStBezeich(const void* item1, const void* item2);
    // 0 when the second text occurs in the first, ignoring case.
    static int ComparePartStBezeich(const void* item1, const void* item2);
    static int CompareByProflistKey(const void* item1, const void* item2);
    static int CompareByProflistKeyPartial(const void* item1, const void* item2);

    // ---- Settings
    int InfoSize() const { return FInfoSize; }
    void SetInfoSize(int v);
    int KeyInfoSize() const { return FKeyInfoSize; }
    void SetKeyInfoSize(int v);
    TQUORListViewHost* Owner() const { return FOwner; }
    void SetOwner(TQUORListViewHost* v) { FOwner = v; }
    bool AvoidSort() const { return FAvoidSort; }
    void SetAvoidSort(bool v) { FAvoidSort = v; }
    TDateTime LastupdateTime() const { return fLastupdateTime; }
    void SetLastupdateTime(TDateTime v) { fLastupdateTime = v; }
    TKeyInterfacePool* KeyInfoPool() const { return fkeyInfoPool; }
    void SetKeyInfoPool(TKeyInterfacePool* v) { fkeyInfoPool = v; }

    bool SortSaveSelected = true;
    bool OwnsObjects = false;
    TObject* ItemOwner = nullptr;
    TNotifyEvent OnChanged;
    TNotifyEvent OnItemClear;
    TQUORListItemSelectEvent OnSelectItem;
    TQUORListItemSelectEvent OnUnSelectItem;
    TQUORListItemSelectedEvent OnSelectedItem;
    TQUORListIsItemSelectedEvent OnIsItemSelected;
    TQUORListIsItemSelectedEvent OnFilterItemVisible;
    TQUORListColumnSortEvent OnColumnSort;
    TNotifyEvent OnLoad, OnLoadNeeded, OnLoadFinished, OnLoadStarted, OnEndUpdate;
    TQuorListItemCloneKeyInfoEvent OnCloneKeyInfo;

protected:
    virtual TQUORBaseListItem* CreateItem(int keyInfoSize);
    virtual void DoLoadFinished();
    virtual void DoLoad();

private:
    friend class TQUORBaseListItem;
    void LoadIfNeeded();
    void AssertNotPainting() const;
    TQUORBaseListItem* NewListed();
    void AppendListed(TQUORBaseListItem* item);
    void SortList(TItemList& list);
    template <class Pred>
    TQUORBaseListItem* FindVisible(Pred pred, TWinStatusTick* stat = nullptr);
    bool GotoItem(TQUORBaseListItem* item);

    bool FInSort = false;
    bool FNeedSortOnFilter = false;
    TSortType FSortType = stNone;
    int FSortColumn = 0;
    int FLastSortColumn = -1;
    std::vector<TQUORColumnType> FColumnType;
    std::vector<TQUORColumnFirstSortDir> FColumnFirstSortDir;
    bool FAvoidSort = false;
    TQUORListUserSortEvent FOnUserSort;
    TQUORListUserSortEvent FOnDefaultSort;
    bool FSortUp = true;
    TQUORListViewHost* FOwner;
    bool FSortOnEndUpdate = false;
    bool FJetztAmFiltern = false;
    int FindNearestPos = 0;
    bool fClearedForFilter = false;
    TDateTime fLastupdateTime;
    std::vector<std::pair<int, TQUORListIsItemSelectedEvent>> fExtraFilter;
    int fNextExtraFilter = 1;
    bool FLoadNeeded = false;
    bool FSortOk = true;
    // The rows, in the order made; FList and FListAll follow it while they can.
    TRowStore fRows{sizeof(TQUORBaseListItem)};
    TItemList FList;
    TItemList FListAll;
    TExtraItemAreas FExtraAreas;
    TExtraItemArea* fFavourites;
    int FInfoSize;
    int FKeyInfoSize;
    int FInUpdate = 0;
    TKeyInterfacePool* fkeyInfoPool = nullptr;
    int fPainting = 0;
};
