#pragma once
// The load queue of on-demand item data: the waiting items in queueing order, those painted
// since the last paint began in painting order, and the items handed out for loading with the
// number of their outstanding loads, limited to MaxProgressItems (default: the processors).

#include <cstddef>
#include <cstdint>
#include <vector>

class TTreeListItemBase;

// Items to numbers, in one flat table: a queue of 100,000 items makes no allocation per item.
class TItemNumbers {
public:
    // The item's number, or null.
    int64_t* Find(const TTreeListItemBase* aItem);
    bool Contains(const TTreeListItemBase* aItem) const;
    // Adds the item with the number unless present; answers false when it was there.
    bool Insert(const TTreeListItemBase* aItem, int64_t aNumber);
    void Erase(const TTreeListItemBase* aItem);
    void Clear();
    int Count() const { return int(fCount); }

private:
    struct TSlot {
        const TTreeListItemBase* Item = nullptr;
        int64_t Number = 0;
    };
    size_t Home(const TTreeListItemBase* aItem) const;
    size_t SlotOf(const TTreeListItemBase* aItem) const;  // its slot or the empty one it'd take
    void Grow();
    std::vector<TSlot> fSlots;
    size_t fCount = 0;
};

// Items in insertion order with constant-time membership, removal and taking the first.
class TFastItemList {
public:
    // Appends unless present; answers false when it was there already.
    bool Add(TTreeListItemBase* aItem);
    void Clear();
    bool Contains(TTreeListItemBase* aItem) const { return fPositions.Contains(aItem); }
    int Count() const { return fPositions.Count(); }
    TTreeListItemBase* First() const { return fHead < fOrder.size() ? fOrder[fHead] : nullptr; }
    void Remove(TTreeListItemBase* aItem);

private:
    // The order as a queue whose removed places stay empty until the front passes them;
    // positions count from the start of the list, fBase of them are cut off the front.
    std::vector<TTreeListItemBase*> fOrder;
    TItemNumbers fPositions;
    size_t fHead = 0;
    int64_t fBase = 0;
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
    TItemNumbers fItemsInProgress;  // outstanding loads per item
    int fItemsProgressCount = 0;
    int fMaxProgressItems = ProcessorCount();
    static int ProcessorCount();
};
