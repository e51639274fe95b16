/*
 * Implements index-addressed lists over a vector in layers. The collection layer turns range calls
 * into single Add and Remove calls; the list base searches, checks arguments and passes events on;
 * the concrete list does the storing. An insertion or removal first brings slots and count up to
 * date and then calls NotifyItem, so handlers can read the finished list through its sender. The
 * owning list builds on that last step: it overrides NotifyItem and frees an object once the
 * handlers have run.
 */
#pragma once
// TList<T>, a list with change events, and TObjectList<T>, a list of T* that may own them.
//
// Capacity grows by doubling from exactly the first need (1, 2, 4, 8, ...) and shrinks only
// through Clear. Events run after the change they report: OnChanged (caAdded, caRemoved,
// caMoved), then OnNotify (cnAdded, cnRemoved, cnExtracted); sorting raises none.

#include <climits>

#include "foundation/QuorCollections.h"

// Ranges are handled item by item through the virtual Add and Remove, so an exception midway
// leaves the items before it processed. RemoveRange ignores Remove's result, so absent items are
// passed over.
template <class T>
class TCollectionBase : public TEnumerableBase<T>, public virtual ICollection<T> {
public:
    bool GetIsReadOnly() override { return false; }
    void AddRange(const std::vector<T>& collection) override {
        for (const T& item : collection) this->Add(item);
    }
    void AddRange(const IEnumerablePtr<T>& collection) override {
        auto e = collection->GetEnumerator();
        while (e->MoveNext()) this->Add(e->GetCurrent());
    }
    void RemoveRange(const std::vector<T>& collection) override {
        for (const T& item : collection) this->Remove(item);
    }
    void RemoveRange(const IEnumerablePtr<T>& collection) override {
        auto e = collection->GetEnumerator();
        while (e->MoveNext()) this->Remove(e->GetCurrent());
    }
    ICollectionPtr<TValue> AsCollection() override {
        auto self = std::dynamic_pointer_cast<ICollection<T>>(this->Self());
        if constexpr (std::is_same_v<T, TValue>)
            return self;
        else
            return std::make_shared<TBoxedCollection<T>>(self);
    }
};

// Public methods check positions before they call the protected item operations; the overrides
// rely on that and do not check again.
template <class T>
class TListBase : public TCollectionBase<T>, public virtual IList<T> {
public:
    // An empty comparer is replaced by the default one, so fComparer can be called without a test.
    explicit TListBase(TComparison<T> comparer = {})
        : fComparer(comparer ? std::move(comparer) : detail::DefaultComparer<T>()) {}

    // Refers to the list without keeping it alive.
    class TEnumerator : public TEnumeratorBase<T> {
    public:
        explicit TEnumerator(TListBase* list) : fList(list) {}
        bool MoveNext() override {
            // The count is read afresh at each step, so items appended meanwhile are visited. On
            // an empty list -1 < -1 is false. At the end the index stays on the last item, so
            // GetCurrent still returns it.
            if (fIndex < fList->GetCount() - 1) {
                ++fIndex;
                return true;
            }
            return false;
        }
        T GetCurrent() override { return fList->GetItem(fIndex); }

    private:
        TListBase* fList;
        int fIndex = -1;
    };

    IEnumeratorPtr<T> GetEnumerator() override { return std::make_shared<TEnumerator>(this); }
    TComparison<T> GetComparer() override { return fComparer; }

    TCollectionChangedEvent<T> GetOnChanged() override { return fOnChanged; }
    TCollectionNotifyEvent<T> GetOnNotify() override { return fOnNotify; }
    void SetOnChanged(const TCollectionChangedEvent<T>& value) override { fOnChanged = value; }
    void SetOnNotify(const TCollectionNotifyEvent<T>& value) override { fOnNotify = value; }

    void Add(const T& item) override { Insert(this->GetCount(), item); }
    void Insert(int index, const T& item) override {
        if (index < 0 || index > this->GetCount()) detail::RaiseArgumentOutOfRange("index");
        InsertItem(index, item);
    }
    void InsertRange(int index, const std::vector<T>& collection) override {
        if (index < 0 || index > this->GetCount()) detail::RaiseArgumentOutOfRange("index");
        for (const T& item : collection) InsertItem(index++, item);
    }
    void InsertRange(int index, const IEnumerablePtr<T>& collection) override {
        if (index < 0 || index > this->GetCount()) detail::RaiseArgumentOutOfRange("index");
        auto e = collection->GetEnumerator();
        while (e->MoveNext()) InsertItem(index++, e->GetCurrent());
    }
    bool Remove(const T& item) override {
        const int index = IndexOf(item);
        if (index < 0) return false;
        DeleteItem(index, cnRemoved);
        return true;
    }
    void Delete(int index) override {
        if (index < 0 || index >= this->GetCount()) detail::RaiseArgumentOutOfRange("index");
        DeleteItem(index, cnRemoved);
    }
    void DeleteRange(int index, int count) override {
        // The sum is formed in 64 bits, since index 1 with a count of INT_MAX would overflow an
        // int.
        if (index < 0 || count < 0 || int64_t(index) + count > this->GetCount())
            throw EArgumentOutOfRangeException(
                QStringLiteral("EArgumentOutOfRangeException: index, count"));
        // An empty range is valid even at Count and raises no event.
        if (count == 0) return;
        DeleteItems(index, count);
    }
    // Removes the element without the cnRemoved notification; the default value when absent.
    T Extract(const T& item) {
        const int index = IndexOf(item);
        if (index < 0) return T{};
        // Copied before the slot is overwritten. This is the list's own element, which may differ
        // from the argument when the comparer calls the two equal.
        T result = this->GetItem(index);
        DeleteItem(index, cnExtracted);
        return result;
    }
    void Clear() override {
        if (this->GetCount() > 0) DeleteRange(0, this->GetCount());
    }
    // Equal means that the comparer returns 0. Remove, Extract and Contains rest on this search,
    // so a custom comparer also decides what they match.
    int IndexOf(const T& item) override {
        const int count = this->GetCount();
        for (int i = 0; i < count; ++i)
            if (fComparer(this->GetItem(i), item) == 0) return i;
        return -1;
    }
    int LastIndexOf(const T& item) override {
        for (int i = this->GetCount() - 1; i >= 0; --i)
            if (fComparer(this->GetItem(i), item) == 0) return i;
        return -1;
    }
    void Sort() override { SortItems(fComparer); }
    void Sort(const TComparison<T>& comparison) override {
        SortItems(comparison ? comparison : fComparer);
    }

    bool TryGetFirst(T& value) override {
        if (this->GetCount() == 0) return false;
        value = this->GetItem(0);
        return true;
    }
    bool TryGetLast(T& value) override {
        if (this->GetCount() == 0) return false;
        value = this->GetItem(this->GetCount() - 1);
        return true;
    }
    // Searches with the list's comparer; a null item is searched for like any other.
    bool Contains(const T& item) override { return IndexOf(item) >= 0; }
    using TEnumerableBase<T>::Contains;
    // Runs over the list itself, from its last position at the time of each enumeration.
    IEnumerablePtr<T> Reversed() override {
        return std::make_shared<TReversedEnumerable<T>>(
            std::dynamic_pointer_cast<IList<T>>(this->Self()));
    }
    IListPtr<TValue> AsList() override {
        auto self = std::dynamic_pointer_cast<IList<T>>(this->Self());
        if constexpr (std::is_same_v<T, TValue>)
            return self;
        else
            return std::make_shared<TBoxedList<T>>(self);
    }
    std::vector<T> ToArray() override {
        std::vector<T> result;
        const int count = this->GetCount();
        result.reserve(count);
        for (int i = 0; i < count; ++i) result.push_back(this->GetItem(i));
        return result;
    }

protected:
    virtual void NotifyChanged(const T& item, TCollectionChangedAction action) {
        if (fOnChanged) fOnChanged(this, item, action);
    }
    virtual void NotifyItem(const T& item, TCollectionNotification action) {
        // Extraction has no change action, so cnExtracted reaches only OnNotify.
        if (action == cnAdded)
            NotifyChanged(item, caAdded);
        else if (action == cnRemoved)
            NotifyChanged(item, caRemoved);
        if (fOnNotify) fOnNotify(this, item, action);
    }
    virtual void SortItems(const TComparison<T>& comparer) = 0;
    virtual void InsertItem(int index, const T& item) = 0;
    virtual void DeleteItem(int index, TCollectionNotification notification) = 0;
    virtual void DeleteItems(int index, int count) = 0;

    TComparison<T> fComparer;
    TCollectionChangedEvent<T> fOnChanged;
    TCollectionNotifyEvent<T> fOnNotify;
};

template <class T>
class TList : public TListBase<T> {
public:
    TList() = default;
    explicit TList(TComparison<T> comparer) : TListBase<T>(std::move(comparer)) {}
    // Filled in order (no handlers are attached yet, so no events).
    explicit TList(const std::vector<T>& collection) { this->AddRange(collection); }
    // A handler that raises while the list is destroyed cannot pass the exception on.
    ~TList() override {
        // Items still held are reported as removed here. Overrides in derived classes are out of
        // reach by now, so a class that needs them has to clear in its own destructor.
        try {
            Clear();
        } catch (...) {
        }
    }

    int GetCount() override { return fCount; }
    int GetCapacity() const { return int(fItems.size()); }

    T GetItem(int index) override {
        if (index < 0 || index >= fCount) detail::RaiseArgumentOutOfRange("index");
        return fItems[index];
    }
    void SetItem(int index, const T& item) override {
        if (index < 0 || index >= fCount) detail::RaiseArgumentOutOfRange("index");
        // Kept because the slot is overwritten before the first event; both events then see the
        // new item in place.
        T old = fItems[index];
        fItems[index] = item;
        this->NotifyItem(old, cnRemoved);
        this->NotifyItem(item, cnAdded);
    }
    void Clear() override {
        TListBase<T>::Clear();
        // The vector's size is the capacity, so clear() is what resets it to 0; shrink_to_fit only
        // asks for the memory back.
        fItems.clear();
        fItems.shrink_to_fit();
    }
    void Exchange(int index1, int index2) override {
        if (index1 < 0 || index1 >= fCount) detail::RaiseArgumentOutOfRange("index1");
        if (index2 < 0 || index2 >= fCount) detail::RaiseArgumentOutOfRange("index2");
        std::swap(fItems[index1], fItems[index2]);
        this->NotifyChanged(fItems[index2], caMoved);
        this->NotifyChanged(fItems[index1], caMoved);
    }
    // Callers pass positions within 0 to Count - 1.
    void Move(int currentIndex, int newIndex) override {
        // Lifts the item out and shifts those between by one place, reading each slot before it is
        // overwritten. Moving 0 to 2 in {40, 10, 21, 30} shifts 10 and 21 left and gives {10, 21,
        // 40, 30}. One event reports the moved item.
        T item = std::move(fItems[currentIndex]);
        if (currentIndex < newIndex) {
            for (int i = currentIndex; i < newIndex; ++i) fItems[i] = std::move(fItems[i + 1]);
        } else {
            for (int i = currentIndex; i > newIndex; --i) fItems[i] = std::move(fItems[i - 1]);
        }
        fItems[newIndex] = item;
        this->NotifyChanged(item, caMoved);
    }
    void Reverse() override {
        // Works through Exchange, so each pair raises two caMoved events; the middle item of an
        // odd count stays unreported.
        for (int i = 0, j = fCount - 1; i < j; ++i, --j) Exchange(i, j);
    }

protected:
    // Compares with == and not with the comparer. The body is compiled only where it is used, so a
    // plain list accepts items without ==.
    bool Holds(const T& item) const {
        for (int i = 0; i < fCount; ++i)
            if (fItems[i] == item) return true;
        return false;
    }
    void SortItems(const TComparison<T>& comparer) override {
        if (fCount > 1) QuickSort(0, fCount - 1, comparer);
    }
    void InsertItem(int index, const T& item) override {
        // Growing comes first, so an overflow error leaves the list as it was. The shift runs from
        // the end down so that no item is overwritten before it has moved.
        Grow(fCount + 1);
        for (int i = fCount; i > index; --i) fItems[i] = std::move(fItems[i - 1]);
        fItems[index] = item;
        ++fCount;
        this->NotifyItem(item, cnAdded);
    }
    void DeleteItem(int index, TCollectionNotification notification) override {
        T item = std::move(fItems[index]);
        // Matters when the last item goes, as no shift follows then. Otherwise the vacated last
        // slot is reset afterwards: deleting 0 from {1, 2, 3} shifts to {2, 3, 3} and then resets
        // slot 2.
        fItems[index] = T{};
        --fCount;
        for (int i = index; i < fCount; ++i) fItems[i] = std::move(fItems[i + 1]);
        if (index < fCount) fItems[fCount] = T{};
        this->NotifyItem(item, notification);
    }
    void DeleteItems(int index, int count) override {
        // Copied out first, since the shift overwrites the range and the events come last.
        // Deleting two at 1 from {30, 10, 21, 40} moves 40 to slot 1, resets slots 2 and 3 and
        // sets the count to 2 before 10 is reported.
        std::vector<T> removed(fItems.begin() + index, fItems.begin() + index + count);
        for (int i = index; i + count < fCount; ++i) fItems[i] = std::move(fItems[i + count]);
        for (int i = fCount - count; i < fCount; ++i) fItems[i] = T{};
        fCount -= count;
        for (const T& item : removed) this->NotifyItem(item, cnRemoved);
    }

private:
    void Grow(int needed) {
        // 64 bits wide, so that doubling 2^30 gives 2^31 and meets the INT_MAX test instead of
        // overflowing.
        int64_t capacity = fItems.size();
        if (capacity >= needed) return;
        // Doubling 0 would never reach the need.
        if (capacity == 0) {
            capacity = needed;
        } else {
            while (capacity < needed) capacity *= 2;
        }
        if (capacity > INT_MAX) throw EIntOverflow(QStringLiteral("Integer overflow"));
        fItems.resize(size_t(capacity));
    }
    // The run-time library's array quicksort: the middle element of each range is the pivot.
    void QuickSort(int left, int right, const TComparison<T>& comparer) {
        while (left < right) {
            int i = left, j = right;
            // A copy, because swaps may move the pivot's slot. For {5, 3, 9, 3, 1, 8, 2, 7} it is
            // the 3 at index 3; three swaps give {2, 1, 3, 9, 3, 8, 5, 7}, leaving the parts 0 to
            // 2 and 3 to 7 to sort.
            const T pivot = fItems[left + (right - left) / 2];
            // The scans have no bounds test: they stop at items equal to the pivot or on the wrong
            // side of it, so the comparer has to be consistent. Equal items may change their
            // order.
            do {
                while (comparer(fItems[i], pivot) < 0) ++i;
                while (comparer(fItems[j], pivot) > 0) --j;
                if (i <= j) {
                    if (i != j) std::swap(fItems[i], fItems[j]);
                    ++i;
                    --j;
                }
            } while (i <= j);
            if (left < j) QuickSort(left, j, comparer);
            left = i;
        }
    }

    std::vector<T> fItems;  // size is the capacity; slots from fCount on hold T{}
    int fCount = 0;
};

// A list of T* that frees an element on its removal when it owns its objects; Extract
// hands the object out unfreed. An object the list still holds is never freed.
template <class T>
class TObjectList : public TList<T*>, public ICollectionOwnership {
public:
    explicit TObjectList(bool ownsObjects = true) : fOwnsObjects(ownsObjects) {}
    TObjectList(TComparison<T*> comparer, bool ownsObjects)
        : TList<T*>(std::move(comparer)), fOwnsObjects(ownsObjects) {}
    ~TObjectList() override {
        try {
            // Has to happen here: in the base destructor NotifyItem would no longer reach the
            // override below, and owned objects would not be freed.
            this->Clear();
        } catch (...) {
        }
    }

    bool GetOwnsObjects() const override { return fOwnsObjects; }
    void SetOwnsObjects(bool value) override { fOwnsObjects = value; }

protected:
    void NotifyItem(T* const& item, TCollectionNotification action) override {
        T* object = item;
        // Handlers run before the object is freed, so they can still read it.
        TList<T*>::NotifyItem(item, action);
        // Acts on cnRemoved alone, which is how Extract leaves the object to its caller. When
        // SetItem stores the object a slot already has, the slot holds it again by the time the
        // removal is reported, so Holds keeps it alive.
        if (fOwnsObjects && action == cnRemoved && object && !this->Holds(object)) delete object;
    }

private:
    bool fOwnsObjects;
};

#include "foundation/QuorCollectionsBoxed.h"
