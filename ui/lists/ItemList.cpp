/*
 * Keeps an ordered list of row pointers in one of two states. While it follows a row store, the
 * list is simply the store's first fCount slots and holds no pointers; otherwise the pointers lie
 * in fItems. Changes that break the store's order call WriteOut first, which turns the first state
 * into the second. A hash index from row to place is built when IndexOf needs it and is marked
 * invalid when places shift. TExtraItemAreas is separate and keeps one area per id.
 */
#include "ui/lists/ItemList.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/rtl/SysUtils.h"
#include "ui/lists/RowPool.h"

// The range-checked access; Delete and Exchange rely on it to reject a bad index before they
// change anything.
TQUORBaseListItem* TItemList::Items(int i) const {
    if (i < 0 || i >= Count())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(i));
    return (*this)[i];
}

namespace detail {

namespace {

// From this many bytes on, the pointers live in mapped memory of their own.
constexpr std::size_t kMappedBytes = std::size_t(256) << 10;

// Rounds up to whole pages: with pages of 4096 bytes, 5000 becomes 8192.
std::size_t PageRound(std::size_t bytes) {
    const std::size_t page = std::size_t(sysconf(_SC_PAGESIZE));
    return (bytes + page - 1) / page * page;
}

}  // namespace

TRowPointers::~TRowPointers() {
    if (fMapped)
        munmap(fData, fCapacity * sizeof(TQUORBaseListItem*));
    else
        std::free(fData);
}

// At least doubles the capacity, so a block that has become mapped stays above the limit and is
// not handed to realloc. With 8-byte pointers the change comes at 32768 rows. The members are set
// last, so a failed allocation leaves the old block in use.
void TRowPointers::Grow(std::size_t needed) {
    std::size_t capacity = std::max<std::size_t>({16, fCapacity * 2, needed});
    std::size_t bytes = capacity * sizeof(TQUORBaseListItem*);
    void* grown;
    if (bytes < kMappedBytes) {
        grown = std::realloc(fData, bytes);
        if (!grown) throw std::bad_alloc();
    } else {
        bytes = PageRound(bytes);
        // Capacity is taken from the rounded size, because mremap and munmap compute the length of
        // the mapping back from it.
        capacity = bytes / sizeof(TQUORBaseListItem*);
        if (fMapped) {
            grown = mremap(fData, fCapacity * sizeof(TQUORBaseListItem*), bytes, MREMAP_MAYMOVE);
            if (grown == MAP_FAILED) throw std::bad_alloc();
        } else {
            grown =
                mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (grown == MAP_FAILED) throw std::bad_alloc();
            if (fSize > 0) std::memcpy(grown, fData, fSize * sizeof(TQUORBaseListItem*));
            std::free(fData);
            fMapped = true;
        }
        // A list of a million rows then takes a few faults to grow instead of thousands.
        AdviseHugePages(grown, bytes);
    }
    fData = static_cast<TQUORBaseListItem**>(grown);
    fCapacity = capacity;
}

// Expects at <= fSize. The ranges overlap, hence memmove.
void TRowPointers::insert(std::size_t at, TQUORBaseListItem* item) {
    if (fSize == fCapacity) Grow(fSize + 1);
    std::memmove(fData + at + 1, fData + at, (fSize - at) * sizeof(TQUORBaseListItem*));
    fData[at] = item;
    ++fSize;
}

void TRowPointers::erase(std::size_t at) {
    std::memmove(fData + at, fData + at + 1, (fSize - at - 1) * sizeof(TQUORBaseListItem*));
    --fSize;
}

// A source inside this same array cannot exceed the capacity, so it is not moved by Grow, and
// memmove copes with the overlap.
void TRowPointers::Assign(TQUORBaseListItem* const* first, TQUORBaseListItem* const* last) {
    const auto n = std::size_t(last - first);
    if (n > fCapacity) Grow(n);
    if (n > 0) std::memmove(fData, first, n * sizeof(TQUORBaseListItem*));
    fSize = n;
}

}  // namespace detail

// The list starts empty even if the store already has rows. A null store makes it an ordinary
// list.
void TItemList::FollowStore(const TRowStore* store) {
    Clear();
    fStore = store;
    fFollowing = store != nullptr;
    fCount = 0;
}

void TItemList::WriteOut() {
    if (!fFollowing) return;
    // The room is sized to the rows, without the doubling of appends.
    const std::size_t n = std::size_t(fCount);
    fItems.clear();
    if (n > 0) {
        fItems.Reserve(n);
        for (std::size_t i = 0; i < n; ++i)
            fItems.push_back(static_cast<TQUORBaseListItem*>(fStore->At(i)));
    }
    // Cleared after the copy, which still needs the store and fCount.
    fFollowing = false;
    fCount = 0;
    fIndexValid = false;
}

// emplace does not replace an entry, so a row listed twice keeps its first place.
void TItemList::IndexAppended() {
    fIndex.emplace(fItems[fItems.size() - 1], int(fItems.size()) - 1);
}

void TItemList::Insert(int index, TQUORBaseListItem* item) {
    if (index < 0 || index > Count())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
    if (index == Count()) return Add(item);
    WriteOut();
    fItems.insert(size_t(index), item);
    fIndexValid = false;
}

void TItemList::Delete(int index) {
    TQUORBaseListItem* item = Items(index);
    const bool last = index == Count() - 1;
    if (fFollowing) {
        // Dropping the last row shortens the followed range by one; the store itself is not
        // touched.
        if (last) return void(--fCount);
        WriteOut();
    }
    fItems.erase(size_t(index));
    if (last && fIndexValid) {
        // The last row: the others keep their places.
        auto it = fIndex.find(item);
        // The entry goes only if it names this place: for a row at 3 and 9, deleting 9 keeps the
        // entry for 3.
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
    // Both calls are there for the range check alone.
    Items(i);
    Items(j);
    WriteOut();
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
    // A list that had written out its pointers follows its store again once it is emptied.
    fFollowing = fStore != nullptr;
    fCount = 0;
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
    if (fFollowing) {
        const std::ptrdiff_t slot = fStore->SlotOf(item);
        // The store may hold more rows than this list: slot 7 with fCount 5 is not found.
        return slot >= 0 && slot < fCount ? int(slot) : -1;
    }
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
    if (&list == this) return;
    if (list.fFollowing && fStore == list.fStore) {
        // The same rows of the same store: no pointers either.
        Clear();
        fCount = list.fCount;
        return;
    }
    // The rows belong to a store this list does not follow, so their pointers are copied. fStore
    // stays set, and a later Clear returns to it.
    if (list.fFollowing) {
        const auto rows = list.Data();
        SetData(std::vector<TQUORBaseListItem*>(rows.begin(), rows.end()));
        return;
    }
    fFollowing = false;
    fCount = 0;
    fItems.Assign(list.fItems.begin(), list.fItems.end());
    fIndexValid = false;
}

void TItemList::Sort(const TListSortCompareFunction& compare) {
    if (Count() < 2) return;
    const auto less = [&](TQUORBaseListItem* a, TQUORBaseListItem* b) { return compare(a, b) < 0; };
    // Rows made in their order (a long list filled) are not sorted a second time, nor is their
    // index made anew, nor are the pointers of a list that follows its store written out.
    const TRows rows = Data();
    if (std::is_sorted(rows.begin(), rows.end(), less)) return;
    WriteOut();
    // Stable, so rows that compare equal keep their order.
    std::stable_sort(fItems.begin(), fItems.end(), less);
    fIndexValid = false;
}

void TItemList::Sort(TListSortCompare compare) {
    Sort([compare](TQUORBaseListItem* a, TQUORBaseListItem* b) { return compare(a, b); });
}

void TItemList::SetData(const std::vector<TQUORBaseListItem*>& items) {
    fFollowing = false;
    fCount = 0;
    fItems.Assign(items.data(), items.data() + items.size());
    fIndexValid = false;
}

TExtraItemArea* TExtraItemAreas::Add(TExtraItemAreaType id) {
    if (TExtraItemArea* a = Find(id)) return a;
    fAreas.push_back(std::make_unique<TExtraItemArea>(id));
    // The raw pointer stays valid when fAreas grows, since the vector moves the owning pointers
    // and not the areas.
    fIDDict[uint8_t(id)] = fAreas.back().get();
    return fAreas.back().get();
}

TExtraItemArea* TExtraItemAreas::Find(TExtraItemAreaType id) const {
    auto it = fIDDict.find(uint8_t(id));
    return it == fIDDict.end() ? nullptr : it->second;
}
