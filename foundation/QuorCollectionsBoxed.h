/*
 * Lets code that knows nothing of T work on a typed collection through QVariant items. Calls go
 * down through a typed pointer to the source, with arguments unboxed on the way in and results
 * boxed on the way out, so the items themselves live in the source. The three view classes build
 * on one another, from enumeration through collection to list, and each level keeps its own typed
 * pointer to the same source. A list view additionally stores the boxed event handlers and
 * installs wrappers for them in the source list.
 */
#pragma once
// The boxed, non-generic views of a collection: the collection interfaces over TValue that
// read and change the generic collection behind them (which they keep alive). Arguments are
// unboxed before anything changes; one that does not hold a T raises EInvalidCast.

#include "foundation/QuorCollectionsLists.h"

// Boxes the current item anew on each GetCurrent call; position and end of sequence are the source
// enumerator's own.
template <class T>
class TBoxedEnumerator : public TEnumeratorBase<TValue> {
public:
    explicit TBoxedEnumerator(IEnumeratorPtr<T> source) : fSource(std::move(source)) {}
    TValue GetCurrent() override { return detail::Box(fSource->GetCurrent()); }
    bool MoveNext() override { return fSource->MoveNext(); }
    void Reset() override { fSource->Reset(); }

private:
    IEnumeratorPtr<T> fSource;
};

// The read-only level of the views. What is overridden here goes straight to the source, which
// avoids boxing items just to count or search them.
template <class T>
class TBoxedEnumerable : public TEnumerableBase<TValue> {
public:
    explicit TBoxedEnumerable(IEnumerablePtr<T> source) : fSource(std::move(source)) {}

    IEnumeratorPtr<TValue> GetEnumerator() override {
        return std::make_shared<TBoxedEnumerator<T>>(fSource->GetEnumerator());
    }
    // Both boxes must hold a T, since the comparison runs on the unboxed values with T's default
    // ordering rather than with QVariant's. A box of another type raises EInvalidCast instead of
    // comparing as equal.
    TComparison<TValue> GetComparer() override {
        return [](const TValue& a, const TValue& b) {
            return detail::DefaultCompare(detail::Unbox<T>(a), detail::Unbox<T>(b));
        };
    }
    std::shared_ptr<void> AsObject() override { return fSource->AsObject(); }
    const TQuorTypeInfo* GetElementType() override { return fSource->GetElementType(); }
    int GetCount() override { return fSource->GetCount(); }
    bool GetIsEmpty() override { return fSource->GetIsEmpty(); }
    // The type must match exactly, as Unbox does not convert: asking a sequence of int for a box
    // holding the double 3.0 raises EInvalidCast and does not answer false.
    bool Contains(const TValue& item) override { return fSource->Contains(detail::Unbox<T>(item)); }
    // The source builds a list of T and the caller gets the boxed view of that list, so later
    // changes through the result are still checked against T.
    IListPtr<TValue> ToList() override {
        const IListPtr<T> list = fSource->ToList();
        if (!list) detail::RaiseArgumentNil("Result");
        return list->AsList();
    }
    // The library has no set class, so this raises for "Result".
    ISetPtr<TValue> ToSet() override {
        const ISetPtr<T> set = fSource->ToSet();
        if (!set) detail::RaiseArgumentNil("Result");
        return set->AsSet();
    }

protected:
    // Unboxes the whole range before the caller passes it on. With T = int, a range of 1 and "x"
    // raises at "x", and the 1 has not been added either.
    static std::vector<T> UnboxAll(const std::vector<TValue>& values) {
        std::vector<T> items;
        items.reserve(values.size());
        for (const TValue& v : values) items.push_back(detail::Unbox<T>(v));
        return items;
    }
    // ToArray takes a copy of the items first, so a view can be given as the range for its own
    // collection without being enumerated while that collection changes.
    static std::vector<T> UnboxAll(const IEnumerablePtr<TValue>& values) {
        if (!values) detail::RaiseArgumentNil("collection");
        return UnboxAll(values->ToArray());
    }

    IEnumerablePtr<T> fSource;
};

// Adds the changing operations. Unboxing happens while the argument is evaluated, before the
// source's method is entered.
template <class T>
class TBoxedCollection : public TBoxedEnumerable<T>, public virtual ICollection<TValue> {
public:
    // The base gets a copy of the pointer and the member takes the original. Bases are initialized
    // first, so moving in the base call instead would leave fCollection null.
    explicit TBoxedCollection(ICollectionPtr<T> source)
        : TBoxedEnumerable<T>(source), fCollection(std::move(source)) {}

    bool GetIsReadOnly() override { return fCollection->GetIsReadOnly(); }
    void Add(const TValue& item) override { fCollection->Add(detail::Unbox<T>(item)); }
    void AddRange(const std::vector<TValue>& collection) override {
        fCollection->AddRange(this->UnboxAll(collection));
    }
    void AddRange(const IEnumerablePtr<TValue>& collection) override {
        fCollection->AddRange(this->UnboxAll(collection));
    }
    // A box that holds no T raises EInvalidCast here rather than returning false.
    bool Remove(const TValue& item) override { return fCollection->Remove(detail::Unbox<T>(item)); }
    void RemoveRange(const std::vector<TValue>& collection) override {
        fCollection->RemoveRange(this->UnboxAll(collection));
    }
    void RemoveRange(const IEnumerablePtr<TValue>& collection) override {
        fCollection->RemoveRange(this->UnboxAll(collection));
    }
    void Clear() override { fCollection->Clear(); }
    // This object is already the non-generic view, so it answers itself. The cast has to be
    // dynamic because IEnumerable is a virtual base, from which a static cast cannot go down.
    ICollectionPtr<TValue> AsCollection() override {
        return std::dynamic_pointer_cast<ICollection<TValue>>(this->Self());
    }

private:
    ICollectionPtr<T> fCollection;
};

// Adds positions, sorting and events. Indexes are passed on unchanged, so range checks are left to
// the source list; where a call also has an item, a wrong item type is reported before a wrong
// index.
template <class T>
class TBoxedList : public TBoxedCollection<T>, public virtual IList<TValue> {
public:
    explicit TBoxedList(IListPtr<T> source)
        : TBoxedCollection<T>(source), fList(std::move(source)) {}

    TValue GetItem(int index) override { return detail::Box(fList->GetItem(index)); }
    void SetItem(int index, const TValue& item) override {
        fList->SetItem(index, detail::Unbox<T>(item));
    }
    // The handlers are the list's own, seen through boxes; the sender is this view while it
    // lives.
    TCollectionChangedEvent<TValue> GetOnChanged() override { return fOnChanged; }
    TCollectionNotifyEvent<TValue> GetOnNotify() override { return fOnNotify; }
    // Keeps the boxed handler for GetOnChanged and gives the list a wrapper that boxes the item
    // and replaces the sender. An empty handler is passed on as an empty function, because a
    // wrapper around it would look set and throw when called.
    void SetOnChanged(const TCollectionChangedEvent<TValue>& value) override {
        fOnChanged = value;
        // The wrapper holds the view weakly: the view owns the list and the list owns the wrapper,
        // so a strong pointer would close a cycle and neither would be freed. Once the view is
        // gone the wrapper does nothing.
        fList->SetOnChanged(!value ? TCollectionChangedEvent<T>()
                                   : [value, self = Weak()](IList<T>*, const T& item,
                                                            TCollectionChangedAction action) {
                                         if (auto view = self.lock())
                                             value(view.get(), detail::Box(item), action);
                                     });
    }
    void SetOnNotify(const TCollectionNotifyEvent<TValue>& value) override {
        fOnNotify = value;
        fList->SetOnNotify(!value ? TCollectionNotifyEvent<T>()
                                  : [value, self = Weak()](IList<T>*, const T& item,
                                                           TCollectionNotification action) {
                                        // The locked pointer keeps the view alive until the
                                        // handler returns, even if the handler drops the last
                                        // other reference to it.
                                        if (auto view = self.lock())
                                            value(view.get(), detail::Box(item), action);
                                    });
    }
    void Insert(int index, const TValue& item) override {
        fList->Insert(index, detail::Unbox<T>(item));
    }
    void InsertRange(int index, const std::vector<TValue>& collection) override {
        fList->InsertRange(index, this->UnboxAll(collection));
    }
    void InsertRange(int index, const IEnumerablePtr<TValue>& collection) override {
        fList->InsertRange(index, this->UnboxAll(collection));
    }
    void Delete(int index) override { fList->Delete(index); }
    void DeleteRange(int index, int count) override { fList->DeleteRange(index, count); }
    void Exchange(int index1, int index2) override { fList->Exchange(index1, index2); }
    void Move(int currentIndex, int newIndex) override { fList->Move(currentIndex, newIndex); }
    void Reverse() override { fList->Reverse(); }
    void Sort() override { fList->Sort(); }
    void Sort(const TComparison<TValue>& comparison) override {
        // Checked here because the lambda below is a non-empty function even around an empty
        // comparison, so the list could not notice the missing one.
        if (!comparison) detail::RaiseArgumentNil("comparison");
        // Two boxes are built per comparison, which makes this slower than the parameterless Sort
        // on large lists.
        fList->Sort([comparison](const T& a, const T& b) {
            return comparison(detail::Box(a), detail::Box(b));
        });
    }
    // As with Contains, an item of another type raises EInvalidCast instead of giving a not-found
    // result.
    int IndexOf(const TValue& item) override { return fList->IndexOf(detail::Unbox<T>(item)); }
    int LastIndexOf(const TValue& item) override {
        return fList->LastIndexOf(detail::Unbox<T>(item));
    }
    IListPtr<TValue> AsList() override {
        return std::dynamic_pointer_cast<IList<TValue>>(this->Self());
    }

private:
    // The shared pointer made by the cast is temporary, so the result adds no lasting reference to
    // the view.
    std::weak_ptr<IList<TValue>> Weak() {
        return std::dynamic_pointer_cast<IList<TValue>>(this->Self());
    }

    IListPtr<T> fList;
    TCollectionChangedEvent<TValue> fOnChanged;
    TCollectionNotifyEvent<TValue> fOnNotify;
};
