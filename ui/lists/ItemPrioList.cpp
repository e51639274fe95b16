#include "ui/lists/ItemPrioList.h"

#include <thread>

bool TFastItemList::Add(TTreeListItemBase* aItem) {
    if (!fLinks.try_emplace(aItem, TLinks{fLast, nullptr}).second) return false;
    if (fLast)
        fLinks.find(fLast)->second.Next = aItem;
    else
        fFirst = aItem;
    fLast = aItem;
    return true;
}

void TFastItemList::Clear() {
    fLinks.clear();
    fFirst = fLast = nullptr;
}

void TFastItemList::Remove(TTreeListItemBase* aItem) {
    auto it = fLinks.find(aItem);
    if (it == fLinks.end()) return;
    const TLinks links = it->second;
    fLinks.erase(it);
    if (links.Prev)
        fLinks.find(links.Prev)->second.Next = links.Next;
    else
        fFirst = links.Next;
    if (links.Next)
        fLinks.find(links.Next)->second.Prev = links.Prev;
    else
        fLast = links.Prev;
}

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
    ++fItemsInProgress[item];
    ++fItemsProgressCount;
    return item;
}

bool TItemPrioList::ItemLoadFinished(TTreeListItemBase* aItem) {
    auto it = fItemsInProgress.find(aItem);
    if (it == fItemsInProgress.end()) return false;
    --fItemsProgressCount;
    if (--it->second > 0) return false;
    fItemsInProgress.erase(it);
    return true;
}

void TItemPrioList::RemoveItem(TTreeListItemBase* aItem) {
    fAllItems.Remove(aItem);
    fPrioItems.Remove(aItem);
    auto it = fItemsInProgress.find(aItem);
    if (it != fItemsInProgress.end()) {
        fItemsProgressCount -= it->second;
        fItemsInProgress.erase(it);
    }
}

void TItemPrioList::Reset() {
    fAllItems.Clear();
    fPrioItems.Clear();
    fItemsInProgress.clear();
    fItemsProgressCount = 0;
}
