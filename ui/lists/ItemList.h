#pragma once
// The item lists of the list view's collection: TItemList, a list of rows with a stable sort
// and a lazily rebuilt row -> position index, and the extra sections (the favourites) that
// stand in front of the normal rows.

#include <compare>
#include <cstddef>
#include <functional>
#include <iterator>
#include <memory>
#include <span>
#include <unordered_map>
#include <vector>

#include "ui/lists/RowPool.h"

class TQUORBaseListItem;

using TListSortCompareFunction =
    std::function<int(TQUORBaseListItem* item1, TQUORBaseListItem* item2)>;
using TListSortCompare = int (*)(void* item1, void* item2);

namespace detail {

// The pointers of a list of rows. A long list's live in memory of their own that grows by
// remapping: neither copied nor faulted in again as the list doubles.
class TRowPointers {
public:
    TRowPointers() = default;
    TRowPointers(const TRowPointers& o) { Assign(o.begin(), o.end()); }
    TRowPointers& operator=(const TRowPointers& o) {
        if (this != &o) Assign(o.begin(), o.end());
        return *this;
    }
    ~TRowPointers();

    std::size_t size() const { return fSize; }
    bool empty() const { return fSize == 0; }
    TQUORBaseListItem** begin() const { return fData; }
    TQUORBaseListItem** end() const { return fData + fSize; }
    TQUORBaseListItem*& operator[](std::size_t i) const { return fData[i]; }
    void push_back(TQUORBaseListItem* item) {
        if (fSize == fCapacity) Grow(fSize + 1);
        fData[fSize++] = item;
    }
    void Reserve(std::size_t n) {
        if (n > fCapacity) Grow(n);
    }
    void insert(std::size_t at, TQUORBaseListItem* item);
    void erase(std::size_t at);
    // Keeps the room, as a refilled list takes as many rows again.
    void clear() { fSize = 0; }
    void Assign(TQUORBaseListItem* const* first, TQUORBaseListItem* const* last);

private:
    void Grow(std::size_t needed);
    TQUORBaseListItem** fData = nullptr;
    std::size_t fSize = 0;
    std::size_t fCapacity = 0;
    bool fMapped = false;
};

}  // namespace detail

// Rows in order; the list does not own them. IndexOf is a hash look-up: the index is dropped by
// every change that moves rows and rebuilt on the next look-up, appends keep it.
//
// A list may follow a row store (FollowStore): while its rows are the store's slots 0, 1, 2, ...
// in that order, as a collection's rows are when only added, it keeps no pointers and finds a
// row's place from its slot. Anything else (a row added out of that order, an insert, a delete
// other than of the last row, a sort, an exchange, another order set) writes the pointers out
// first and the list goes on as a plain one until it is cleared.
class TItemList {
public:
    // The rows in order, without a copy: iterable and indexable.
    class TRows {
    public:
        class iterator {
        public:
            using iterator_category = std::random_access_iterator_tag;
            using value_type = TQUORBaseListItem*;
            using difference_type = std::ptrdiff_t;
            using pointer = void;
            using reference = TQUORBaseListItem*;
            iterator() = default;
            iterator(const TItemList* list, int i) : fList(list), fI(i) {}
            TQUORBaseListItem* operator*() const { return (*fList)[fI]; }
            TQUORBaseListItem* operator[](difference_type n) const { return (*fList)[fI + int(n)]; }
            iterator& operator++() { return ++fI, *this; }
            iterator operator++(int) { return {fList, fI++}; }
            iterator& operator--() { return --fI, *this; }
            iterator operator--(int) { return {fList, fI--}; }
            iterator& operator+=(difference_type n) { return fI += int(n), *this; }
            iterator& operator-=(difference_type n) { return fI -= int(n), *this; }
            iterator operator+(difference_type n) const { return {fList, fI + int(n)}; }
            friend iterator operator+(difference_type n, iterator it) { return it + n; }
            iterator operator-(difference_type n) const { return {fList, fI - int(n)}; }
            difference_type operator-(const iterator& o) const { return fI - o.fI; }
            bool operator==(const iterator& o) const { return fI == o.fI; }
            auto operator<=>(const iterator& o) const { return fI <=> o.fI; }

        private:
            const TItemList* fList = nullptr;
            int fI = 0;
        };
        explicit TRows(const TItemList* list) : fList(list) {}
        iterator begin() const { return {fList, 0}; }
        iterator end() const { return {fList, fList->Count()}; }
        std::size_t size() const { return std::size_t(fList->Count()); }
        bool empty() const { return fList->Count() == 0; }
        TQUORBaseListItem* operator[](std::size_t i) const { return (*fList)[int(i)]; }

    private:
        const TItemList* fList;
    };

    int Count() const { return fFollowing ? fCount : int(fItems.size()); }
    TQUORBaseListItem* operator[](int i) const {
        return fFollowing ? static_cast<TQUORBaseListItem*>(fStore->At(std::size_t(i)))
                          : fItems[size_t(i)];
    }
    // Raises EListError outside 0..Count-1.
    TQUORBaseListItem* Items(int i) const;
    TRows Data() const { return TRows(this); }

    void Add(TQUORBaseListItem* item) {
        if (fFollowing) {
            if (size_t(fCount) < fStore->Made() && item == fStore->At(size_t(fCount))) {
                ++fCount;
                return;
            }
            WriteOut();
        }
        fItems.push_back(item);
        if (fIndexValid) IndexAppended();
    }
    void Insert(int index, TQUORBaseListItem* item);
    void Delete(int index);
    // Takes the first occurrence out; answers its position or -1.
    int Remove(TQUORBaseListItem* item);
    void Exchange(int i, int j);
    // Empties the list; a list that follows a store follows it again.
    void Clear();
    int IndexOf(TQUORBaseListItem* item) const;
    bool Contains(TQUORBaseListItem* item) const { return IndexOf(item) >= 0; }
    void Assign(const TItemList& list);
    // Stable: rows that compare equal keep their order.
    void Sort(const TListSortCompareFunction& compare);
    void Sort(TListSortCompare compare);
    // Replaces the order (a permutation of the same rows, or any rows).
    void SetData(const std::vector<TQUORBaseListItem*>& items);

    // An empty list that follows the store (which outlives it) from now on.
    void FollowStore(const TRowStore* store);
    // The list keeps no pointers: its rows are the store's first slots.
    bool Following() const { return fFollowing; }

private:
    void IndexNeeded() const;
    void IndexAppended();
    // The rows as pointers of the list's own, before a change the store's order cannot show.
    void WriteOut();

    detail::TRowPointers fItems;
    mutable std::unordered_map<const TQUORBaseListItem*, int> fIndex;
    mutable bool fIndexValid = false;
    const TRowStore* fStore = nullptr;
    bool fFollowing = false;
    int fCount = 0;  // while following
};

enum class TExtraItemAreaType : uint8_t { Favourites = 0 };

// One section: its rows and the visible ones, shown in front of the normal rows when Show.
class TExtraItemArea {
public:
    explicit TExtraItemArea(TExtraItemAreaType id) : fID(id) {}
    TExtraItemArea(const TExtraItemArea&) = delete;
    TExtraItemArea& operator=(const TExtraItemArea&) = delete;

    TExtraItemAreaType ID() const { return fID; }
    TItemList& AllItems() { return fAllItems; }
    TItemList& VisibleItems() { return fVisibleItems; }
    bool Show() const { return fShow; }
    void SetShow(bool v) { fShow = v; }
    bool Sort() const { return fSort; }
    void SetSort(bool v) { fSort = v; }

private:
    TItemList fVisibleItems;
    TItemList fAllItems;
    TExtraItemAreaType fID;
    bool fShow = false;
    bool fSort = false;
};

// The sections in the order they were added.
class TExtraItemAreas {
public:
    // The section of that ID, made and appended on first use.
    TExtraItemArea* Add(TExtraItemAreaType id);
    TExtraItemArea* Find(TExtraItemAreaType id) const;
    int Count() const { return int(fAreas.size()); }
    TExtraItemArea* operator[](int i) const { return fAreas[size_t(i)].get(); }

private:
    std::vector<std::unique_ptr<TExtraItemArea>> fAreas;
    std::unordered_map<uint8_t, TExtraItemArea*> fIDDict;
};
