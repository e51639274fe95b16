#pragma once
// The load queue of on-demand item data: the waiting items in queueing order, those painted
// since the last paint began in painting order, and the items handed out for loading with the
// number of their outstanding loads, limited to MaxProgressItems (default: the processors).

#include <cstdint>
#include <unordered_map>

class TTreeListItemBase;

// Items in insertion order with constant-time membership, removal and taking the first.
class TFastItemList {
public:
    // Appends unless present; answers false when it was there already.
    bool Add(TTreeListItemBase* aItem);
    void Clear();
    bool Contains(TTreeListItemBase* aItem) const { return fLinks.count(aItem) > 0; }
    int Count() const { return int(fLinks.size()); }
    TTreeListItemBase* First() const { return fFirst; }
    void Remove(TTreeListItemBase* aItem);

private:
    // The order is linked through the entries themselves: one node per item.
    struct TLinks {
        TTreeListItemBase* Prev = nullptr;
        TTreeListItemBase* Next = nullptr;
    };
    std::unordered_map<TTreeListItemBase*, TLinks> fLinks;
    TTreeListItemBase* fFirst = nullptr;
    TTreeListItemBase* fLast = nullptr;
};

class TItemPrioList {
public:
    int MaxProgressItems() const { return fMaxProgressItems; }
    // aValue <= 0: the number of processors.
    void SetMaxProgressItems(int aValue);
    void AddItem(TTreeListItemBase* aItem);
    void UpdateItem(TTreeListItemBase* aItem) { AddItem(aItem); }
    void SetToPrio(TTreeListItemBase* aItem);
    TTreeListItemBase* GetNextItem(bool aOnlyPrio);
    // Answers true when that was the item's last outstanding load.
    bool ItemLoadFinished(TTreeListItemBase* aItem);
    void RemoveItem(TTreeListItemBase* aItem);
    void Reset();
    void ResetPrios() { fPrioItems.Clear(); }
    int WaitingCount() const { return fAllItems.Count(); }
    int ProgressCount() const { return fItemsProgressCount; }

private:
    TFastItemList fAllItems;
    TFastItemList fPrioItems;
    std::unordered_map<TTreeListItemBase*, uint16_t> fItemsInProgress;
    int fItemsProgressCount = 0;
    int fMaxProgressItems = ProcessorCount();
    static int ProcessorCount();
};
