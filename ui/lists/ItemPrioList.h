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
    int64_t* Find(const TTreeListItemBase* aItem) {
        if (fCount == 0) return nullptr;
        TSlot& s = fSlots[SlotOf(aItem)];
        return s.Item ? &s.Number : nullptr;
    }
    bool Contains(const TTreeListItemBase* aItem) const {
        return fCount > 0 && fSlots[SlotOf(aItem)].Item != nullptr;
    }
    // The item's number, added as aNumber when it was not there.
    int64_t& FindOrInsert(const TTreeListItemBase* aItem, int64_t aNumber);
    // Adds the item with the number unless present; answers false when it was there.
    bool Insert(const TTreeListItemBase* aItem, int64_t aNumber);
    // Erases the entry whose number Find answered, without looking for it again.
    void EraseFound(int64_t* aNumber);
    void Clear();
    int Count() const { return int(fCount); }

private:
    struct TSlot {
        const TTreeListItemBase* Item = nullptr;
        int64_t Number = 0;
    };
    size_t Home(const TTreeListItemBase* aItem) const {
        // The remainder by the prime table size through its reciprocal, two multiplications
        // in place of a division per probe. The low 32 bits of the address make the key.
        const uint32_t key = uint32_t(reinterpret_cast<uintptr_t>(aItem) >> 4);
        const uint64_t fraction = fReciprocal * key;
        return size_t((static_cast<unsigned __int128>(fraction) * fSlots.size()) >> 64);
    }
    // The item's slot or the empty one it would take.
    size_t SlotOf(const TTreeListItemBase* aItem) const {
        const size_t n = fSlots.size();
        size_t i = Home(aItem);
        while (fSlots[i].Item && fSlots[i].Item != aItem)
            if (++i == n) i = 0;
        return i;
    }
    void EraseSlot(size_t aHole);
    void Grow();
    std::vector<TSlot> fSlots;
    size_t fCount = 0;
    uint64_t fReciprocal = 0;  // 2^64 / the table size, rounded up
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
