#include "ui/lists/ItemPrioList.h"

#include <thread>

// ---- TItemNumbers: open addressing, linear probing, at most half full ----------------------

size_t TItemNumbers::Home(const TTreeListItemBase* aItem) const {
    return size_t((uint64_t(reinterpret_cast<uintptr_t>(aItem)) * 0x9E3779B97F4A7C15ULL) >> fShift);
}

size_t TItemNumbers::SlotOf(const TTreeListItemBase* aItem) const {
    const size_t mask = fSlots.size() - 1;
    size_t i = Home(aItem);
    while (fSlots[i].Item && fSlots[i].Item != aItem) i = (i + 1) & mask;
    return i;
}

int64_t* TItemNumbers::Find(const TTreeListItemBase* aItem) {
    if (fCount == 0) return nullptr;
    TSlot& s = fSlots[SlotOf(aItem)];
    return s.Item ? &s.Number : nullptr;
}

bool TItemNumbers::Contains(const TTreeListItemBase* aItem) const {
    return fCount > 0 && fSlots[SlotOf(aItem)].Item != nullptr;
}

void TItemNumbers::Grow() {
    std::vector<TSlot> old = std::move(fSlots);
    const size_t size = old.empty() ? 64 : old.size() * 2;
    fSlots.assign(size, TSlot());
    fShift = 64;
    for (size_t n = size; n > 1; n >>= 1) --fShift;
    for (const TSlot& s : old)
        if (s.Item) fSlots[SlotOf(s.Item)] = s;
}

bool TItemNumbers::Insert(const TTreeListItemBase* aItem, int64_t aNumber) {
    if ((fCount + 1) * 2 > fSlots.size()) Grow();
    TSlot& s = fSlots[SlotOf(aItem)];
    if (s.Item) return false;
    s = TSlot{aItem, aNumber};
    ++fCount;
    return true;
}

void TItemNumbers::Erase(const TTreeListItemBase* aItem) {
    if (fCount == 0) return;
    const size_t mask = fSlots.size() - 1;
    size_t hole = SlotOf(aItem);
    if (!fSlots[hole].Item) return;
    // The entries after the hole that could sit in it move back, so that every probe run
    // stays unbroken without marks for removed entries.
    for (size_t i = (hole + 1) & mask; fSlots[i].Item; i = (i + 1) & mask) {
        const size_t home = Home(fSlots[i].Item);
        if (((i - home) & mask) >= ((i - hole) & mask)) {
            fSlots[hole] = fSlots[i];
            hole = i;
        }
    }
    fSlots[hole] = TSlot();
    --fCount;
}

void TItemNumbers::Clear() {
    if (fCount == 0) return;
    fSlots.assign(fSlots.size(), TSlot());
    fCount = 0;
}

// ---- TFastItemList -------------------------------------------------------------------------

bool TFastItemList::Add(TTreeListItemBase* aItem) {
    if (!fPositions.Insert(aItem, fBase + int64_t(fOrder.size()))) return false;
    fOrder.push_back(aItem);
    return true;
}

void TFastItemList::Clear() {
    fOrder.clear();
    fPositions.Clear();
    fHead = 0;
    fBase = 0;
}

void TFastItemList::Remove(TTreeListItemBase* aItem) {
    int64_t* position = fPositions.Find(aItem);
    if (!position) return;
    fOrder[size_t(*position - fBase)] = nullptr;
    fPositions.Erase(aItem);
    while (fHead < fOrder.size() && !fOrder[fHead]) ++fHead;
    if (fHead == fOrder.size()) {
        fBase += int64_t(fOrder.size());
        fOrder.clear();
        fHead = 0;
    } else if (fHead > 1024 && fHead * 2 > fOrder.size()) {
        // The passed front goes once it is the larger part: each place is moved at most once.
        fOrder.erase(fOrder.begin(), fOrder.begin() + std::ptrdiff_t(fHead));
        fBase += int64_t(fHead);
        fHead = 0;
    }
}

// ---- TItemPrioList -------------------------------------------------------------------------

int TItemPrioList::ProcessorCount() {
    const unsigned n = std::thread::hardware_concurrency();
    return n == 0 ? 1 : int(n);
}

void TItemPrioList::SetMaxProgressItems(int aValue) {
    fMaxProgressItems = aValue <= 0 ? ProcessorCount() : aValue;
}

void TItemPrioList::AddItem(TTreeListItemBase* aItem) { fAllItems.Add(aItem); }

void TItemPrioList::SetToPrio(TTreeListItemBase* aItem) {
    if (fAllItems.Contains(aItem)) fPrioItems.Add(aItem);
}

TTreeListItemBase* TItemPrioList::GetNextItem(bool aOnlyPrio) {
    if (fItemsProgressCount >= fMaxProgressItems) return nullptr;
    TTreeListItemBase* item = fPrioItems.First();
    if (item) {
        fPrioItems.Remove(item);
        fAllItems.Remove(item);
    } else {
        if (aOnlyPrio || fAllItems.Count() == 0) return nullptr;
        item = fAllItems.First();
        fAllItems.Remove(item);
    }
    if (int64_t* loads = fItemsInProgress.Find(item))
        ++*loads;
    else
        fItemsInProgress.Insert(item, 1);
    ++fItemsProgressCount;
    return item;
}

bool TItemPrioList::ItemLoadFinished(TTreeListItemBase* aItem) {
    int64_t* loads = fItemsInProgress.Find(aItem);
    if (!loads) return false;
    --fItemsProgressCount;
    if (--*loads > 0) return false;
    fItemsInProgress.Erase(aItem);
    return true;
}

void TItemPrioList::RemoveItem(TTreeListItemBase* aItem) {
    fAllItems.Remove(aItem);
    fPrioItems.Remove(aItem);
    if (int64_t* loads = fItemsInProgress.Find(aItem)) {
        fItemsProgressCount -= int(*loads);
        fItemsInProgress.Erase(aItem);
    }
}

void TItemPrioList::Reset() {
    fAllItems.Clear();
    fPrioItems.Clear();
    fItemsInProgress.Clear();
    fItemsProgressCount = 0;
}
