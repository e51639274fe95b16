#include "ui/lists/ItemPrioList.h"

#include <cstddef>
#include <thread>

// ---- TItemNumbers: open addressing, linear probing, at most half full ----------------------

namespace {
// Table sizes: primes, so that items allocated one after another (addresses a fixed step
// apart) take neighbouring slots of every table without piling up on a few: the queue walks
// its items in that order and finds them in memory the cache already holds.
constexpr size_t kSizes[] = {
    61,       127,      251,      509,       1021,      2039,      4093,       8191,      16381,
    32749,    65521,    131071,   262139,    524287,    1048573,   2097143,    4194301,   8388593,
    16777213, 33554393, 67108859, 134217689, 268435399, 536870909, 1073741789, 2147483647};
}  // namespace

void TItemNumbers::Grow() {
    std::vector<TSlot> old = std::move(fSlots);
    size_t size = kSizes[0];
    for (size_t candidate : kSizes) {
        size = candidate;
        if (candidate > old.size() * 2) break;
    }
    fSlots.assign(size, TSlot());
    fReciprocal = UINT64_MAX / size + 1;
    for (const TSlot& s : old)
        if (s.Item) fSlots[SlotOf(s.Item)] = s;
}

int64_t& TItemNumbers::FindOrInsert(const TTreeListItemBase* aItem, int64_t aNumber) {
    if ((fCount + 1) * 2 > fSlots.size()) Grow();
    TSlot& s = fSlots[SlotOf(aItem)];
    if (!s.Item) {
        s = TSlot{aItem, aNumber};
        ++fCount;
    }
    return s.Number;
}

bool TItemNumbers::Insert(const TTreeListItemBase* aItem, int64_t aNumber) {
    const size_t before = fCount;
    FindOrInsert(aItem, aNumber);
    return fCount != before;
}

void TItemNumbers::EraseFound(int64_t* aNumber) {
    const auto* slot = reinterpret_cast<const TSlot*>(reinterpret_cast<const char*>(aNumber) -
                                                      offsetof(TSlot, Number));
    EraseSlot(size_t(slot - fSlots.data()));
}

void TItemNumbers::EraseSlot(size_t aHole) {
    const size_t n = fSlots.size();
    size_t hole = aHole;
    // The entries after the hole that could sit in it move back, so that every probe run
    // stays unbroken without marks for removed entries.
    const auto distance = [n](size_t from, size_t to) {
        return to >= from ? to - from : to + n - from;
    };
    for (size_t i = hole + 1 == n ? 0 : hole + 1; fSlots[i].Item; i = i + 1 == n ? 0 : i + 1) {
        if (distance(Home(fSlots[i].Item), i) >= distance(hole, i)) {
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
    fPositions.EraseFound(position);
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
    int64_t& loads = fItemsInProgress.FindOrInsert(item, 0);
    ++loads;
    ++fItemsProgressCount;
    return item;
}

bool TItemPrioList::ItemLoadFinished(TTreeListItemBase* aItem) {
    int64_t* loads = fItemsInProgress.Find(aItem);
    if (!loads) return false;
    --fItemsProgressCount;
    if (--*loads > 0) return false;
    fItemsInProgress.EraseFound(loads);
    return true;
}

void TItemPrioList::RemoveItem(TTreeListItemBase* aItem) {
    fAllItems.Remove(aItem);
    fPrioItems.Remove(aItem);
    if (int64_t* loads = fItemsInProgress.Find(aItem)) {
        fItemsProgressCount -= int(*loads);
        fItemsInProgress.EraseFound(loads);
    }
}

void TItemPrioList::Reset() {
    fAllItems.Clear();
    fPrioItems.Clear();
    fItemsInProgress.Clear();
    fItemsProgressCount = 0;
}
