#include "ui/lists/ItemList.h"

#include <algorithm>

#include "platform/rtl/SysUtils.h"
#include "ui/lists/RowPool.h"

TQUORBaseListItem* TItemList::Items(int i) const {
    if (i < 0 || i >= Count())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(i));
    return fItems[size_t(i)];
}

void TItemList::Add(TQUORBaseListItem* item) {
    if (fItems.size() == fItems.capacity()) Grow();
    fItems.push_back(item);
    if (fIndexValid) fIndex.emplace(item, int(fItems.size()) - 1);
}

void TItemList::Grow() {
    // The new room is advised before the rows move in: a list of a million rows then takes a
    // few faults to grow instead of thousands.
    std::vector<TQUORBaseListItem*> grown;
    grown.reserve(std::max<size_t>(16, fItems.capacity() * 2));
    AdviseHugePages(grown.data(), grown.capacity() * sizeof(TQUORBaseListItem*));
    grown.assign(fItems.begin(), fItems.end());
    fItems.swap(grown);
}

void TItemList::Insert(int index, TQUORBaseListItem* item) {
    if (index < 0 || index > Count())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
    if (index == Count()) return Add(item);
    fItems.insert(fItems.begin() + index, item);
    fIndexValid = false;
}

void TItemList::Delete(int index) {
    TQUORBaseListItem* item = Items(index);
    const bool last = index == Count() - 1;
    fItems.erase(fItems.begin() + index);
    if (last && fIndexValid) {
        // The last row: the others keep their places.
        auto it = fIndex.find(item);
        if (it != fIndex.end() && it->second == index) fIndex.erase(it);
        return;
    }
    fIndexValid = false;
}

int TItemList::Remove(TQUORBaseListItem* item) {
    const int i = IndexOf(item);
    if (i >= 0) Delete(i);
    return i;
}

void TItemList::Exchange(int i, int j) {
    Items(i);
    Items(j);
    std::swap(fItems[size_t(i)], fItems[size_t(j)]);
    if (fIndexValid) {
        fIndex[fItems[size_t(i)]] = i;
        fIndex[fItems[size_t(j)]] = j;
    }
}

void TItemList::Clear() {
    fItems.clear();
    fIndex.clear();
    fIndexValid = false;
}

void TItemList::IndexNeeded() const {
    if (fIndexValid) return;
    fIndex.clear();
    fIndex.reserve(fItems.size());
    // A row listed twice answers its first place, as a linear search would.
    for (int i = int(fItems.size()) - 1; i >= 0; --i) fIndex[fItems[size_t(i)]] = i;
    fIndexValid = true;
}

int TItemList::IndexOf(TQUORBaseListItem* item) const {
    // Short lists are searched; the index pays from a few dozen rows on.
    if (fItems.size() <= 16) {
        auto it = std::find(fItems.begin(), fItems.end(), item);
        return it == fItems.end() ? -1 : int(it - fItems.begin());
    }
    IndexNeeded();
    auto it = fIndex.find(item);
    return it == fIndex.end() ? -1 : it->second;
}

void TItemList::Assign(const TItemList& list) {
    fItems = list.fItems;
    fIndexValid = false;
}

void TItemList::Sort(const TListSortCompareFunction& compare) {
    if (fItems.size() < 2) return;
    std::stable_sort(fItems.begin(), fItems.end(),
                     [&](TQUORBaseListItem* a, TQUORBaseListItem* b) { return compare(a, b) < 0; });
    fIndexValid = false;
}

void TItemList::Sort(TListSortCompare compare) {
    Sort([compare](TQUORBaseListItem* a, TQUORBaseListItem* b) { return compare(a, b); });
}

void TItemList::SetData(std::vector<TQUORBaseListItem*> items) {
    fItems = std::move(items);
    fIndexValid = false;
}

TExtraItemArea* TExtraItemAreas::Add(TExtraItemAreaType id) {
    if (TExtraItemArea* a = Find(id)) return a;
    fAreas.push_back(std::make_unique<TExtraItemArea>(id));
    fIDDict[uint8_t(id)] = fAreas.back().get();
    return fAreas.back().get();
}

TExtraItemArea* TExtraItemAreas::Find(TExtraItemAreaType id) const {
    auto it = fIDDict.find(uint8_t(id));
    return it == fIDDict.end() ? nullptr : it->second;
}
