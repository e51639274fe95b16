/*
 * Gives a sequence its set of queries on the strength of GetEnumerator. Some queries answer at
 * once by walking the enumerator: they fetch an element, test, count, compare or copy. Others,
 * such as Where, Skip and Concat, hand back a new sequence built from a shared pointer to this
 * one. Those need the classes from the two headers included half way down, so their bodies stand
 * after the includes. An object has to be owned by a shared pointer before such a query is called
 * on it.
 */
#pragma once
// The base classes of every sequence and enumerator: the common queries over GetEnumerator.
// Include this header (or QuorCollectionsLists.h) to get the whole library.

#include "foundation/QuorCollectionsBase.h"

// Behaves as an empty sequence that cannot be rewound; an enumerator with elements has to override
// MoveNext.
template <class T>
class TEnumeratorBase : public IEnumerator<T> {
public:
    bool MoveNext() override { return false; }
    void Reset() override { detail::RaiseCannotReset(); }
};

// Implements every query by enumerating; subclasses give GetEnumerator and may answer
// queries more directly.
template <class T>
class TEnumerableBase : public virtual IEnumerable<T>, public IElementType {
public:
    // Needs an object already owned by a shared pointer, so it cannot be called from a
    // constructor.
    IEnumerablePtr<T> Self() { return this->shared_from_this(); }

    std::shared_ptr<void> AsObject() override {
        // Shares ownership with this object but points at the start of the most derived one, which
        // the cast to void finds; with virtual bases that address can differ from this.
        return std::shared_ptr<void>(this->shared_from_this(), dynamic_cast<void*>(this));
    }
    const TQuorTypeInfo* GetElementType() override { return TypeInfoOf<T>(); }

    // Hook for sequences with an order of their own; the Min and Max below follow whatever it
    // returns.
    virtual TComparison<T> GetComparer() { return detail::DefaultComparer<T>(); }

    // Reads at most one element and leaves value untouched when there is none.
    bool TryGetFirst(T& value) override {
        auto e = this->GetEnumerator();
        if (!e->MoveNext()) return false;
        value = e->GetCurrent();
        return true;
    }
    bool TryGetLast(T& value) override {
        auto e = this->GetEnumerator();
        if (!e->MoveNext()) return false;
        do {
            value = e->GetCurrent();
        } while (e->MoveNext());
        return true;
    }
    T First() override {
        T value{};
        if (!this->TryGetFirst(value)) detail::RaiseInvalidOp(QStringLiteral("First"));
        return value;
    }
    T First(const TPredicate<T>& predicate) override { return Where(predicate)->First(); }
    T FirstOrDefault() override { return FirstOrDefault(T{}); }
    T FirstOrDefault(const T& defaultValue) override {
        T value{};
        // Decides by the result and not by the value, so a first element that equals T{} is
        // returned as found and not replaced by defaultValue.
        return this->TryGetFirst(value) ? value : defaultValue;
    }
    T FirstOrDefault(const TPredicate<T>& predicate) override {
        return Where(predicate)->FirstOrDefault();
    }
    T Last() override {
        T value{};
        if (!this->TryGetLast(value)) detail::RaiseInvalidOp(QStringLiteral("Last"));
        return value;
    }
    T Last(const TPredicate<T>& predicate) override { return Where(predicate)->Last(); }
    T LastOrDefault() override { return LastOrDefault(T{}); }
    T LastOrDefault(const T& defaultValue) override {
        T value{};
        return this->TryGetLast(value) ? value : defaultValue;
    }
    T LastOrDefault(const TPredicate<T>& predicate) override {
        return Where(predicate)->LastOrDefault();
    }
    T Single() override {
        auto e = this->GetEnumerator();
        if (!e->MoveNext()) detail::RaiseInvalidOp(detail::SSequenceIsEmpty());
        T value = e->GetCurrent();
        // Looks one element further to prove there is no second: 7 alone is returned, 7 and 7
        // raise, since equal values still count as two.
        if (e->MoveNext()) detail::RaiseInvalidOp(detail::SMoreThanOneElement());
        return value;
    }
    T Single(const TPredicate<T>& predicate) override {
        T value{};
        // Keeps two errors apart: SingleMatch itself raises for an empty sequence, while false
        // means there were elements but none matched.
        if (!SingleMatch(predicate, value, true))
            detail::RaiseInvalidOp(detail::SNoElementSatisfied());
        return value;
    }
    T SingleOrDefault() override {
        auto e = this->GetEnumerator();
        if (!e->MoveNext()) return T{};
        T value = e->GetCurrent();
        if (e->MoveNext()) detail::RaiseInvalidOp(detail::SMoreThanOneElement());
        return value;
    }
    T SingleOrDefault(const TPredicate<T>& predicate) override {
        T value{};
        // An empty sequence and one without a match both give T{}; a second match still raises
        // inside SingleMatch.
        return SingleMatch(predicate, value, false) ? value : T{};
    }
    T ElementAt(int index) override {
        T value{};
        if (!ElementAtImpl(index, value)) detail::RaiseArgumentOutOfRange("index");
        return value;
    }
    // Forgives an index past the end but not a negative one, for which ElementAtImpl raises.
    T ElementAtOrDefault(int index) override {
        T value{};
        return ElementAtImpl(index, value) ? value : T{};
    }
    // True for an empty sequence; stops at the first element that fails.
    bool All(const TPredicate<T>& predicate) override {
        if (!predicate) detail::RaiseArgumentNil("predicate");
        auto e = this->GetEnumerator();
        while (e->MoveNext())
            if (!predicate(e->GetCurrent())) return false;
        return true;
    }
    // False for an empty sequence; stops at the first match.
    bool Any(const TPredicate<T>& predicate) override {
        if (!predicate) detail::RaiseArgumentNil("predicate");
        auto e = this->GetEnumerator();
        while (e->MoveNext())
            if (predicate(e->GetCurrent())) return true;
        return false;
    }
    bool Contains(const T& item) override {
        return Contains(item, detail::DefaultEqualityComparer<T>());
    }
    bool Contains(const T& item, const IEqualityComparer<T>& comparer) override {
        // Checked before enumerating, so a null item is an error even when the sequence is empty.
        if (detail::IsNull(item)) detail::RaiseArgumentNil("item");
        auto e = this->GetEnumerator();
        while (e->MoveNext())
            if (comparer(e->GetCurrent(), item)) return true;
        return false;
    }
    T Min() override { return Extreme(-1); }
    T Max() override { return Extreme(1); }

    IEnumerablePtr<T> Where(const TPredicate<T>& predicate) override;
    IEnumerablePtr<T> Skip(int count) override;
    IEnumerablePtr<T> SkipWhile(const TPredicate<T>& predicate) override;
    IEnumerablePtr<T> SkipWhile(const TIndexedPredicate<T>& predicate) override;
    IEnumerablePtr<T> Take(int count) override;
    IEnumerablePtr<T> TakeWhile(const TPredicate<T>& predicate) override;
    IEnumerablePtr<T> TakeWhile(const TIndexedPredicate<T>& predicate) override;
    IEnumerablePtr<T> TakeUntil(const TPredicate<T>& predicate) override;
    IEnumerablePtr<T> TakeUntil(const TIndexedPredicate<T>& predicate) override;
    IEnumerablePtr<T> Concat(const IEnumerablePtr<T>& collection) override;
    // A sequence over a snapshot taken now.
    IEnumerablePtr<T> Reversed() override;

    void ForEach(const TAction<T>& action) override {
        if (!action) detail::RaiseArgumentNil("action");
        auto e = this->GetEnumerator();
        while (e->MoveNext()) action(e->GetCurrent());
    }
    bool EqualsTo(const IEnumerablePtr<T>& collection) override {
        return EqualsTo(collection, detail::DefaultEqualityComparer<T>());
    }
    bool EqualsTo(const IEnumerablePtr<T>& collection,
                  const IEqualityComparer<T>& comparer) override {
        if (!collection) detail::RaiseArgumentNil("collection");
        if (!comparer) detail::RaiseArgumentNil("comparer");
        auto a = this->GetEnumerator();
        auto b = collection->GetEnumerator();
        for (;;) {
            // Both sides move before the comparison so that a length difference shows: 1, 2
            // against 1, 2, 3 agrees twice, then false meets true and the answer is false. Order
            // matters, as elements are compared by position.
            const bool hasA = a->MoveNext();
            const bool hasB = b->MoveNext();
            if (hasA != hasB) return false;
            if (!hasA) return true;
            if (!comparer(a->GetCurrent(), b->GetCurrent())) return false;
        }
    }
    std::vector<T> ToArray() override;
    IListPtr<T> ToList() override;
    ISetPtr<T> ToSet() override { return nullptr; }
    // Walks the whole sequence, so an endless one does not return. GetIsEmpty goes through this
    // call, so a subclass with a stored count speeds up both.
    int GetCount() override {
        int count = 0;
        auto e = this->GetEnumerator();
        while (e->MoveNext()) ++count;
        return count;
    }
    bool GetIsEmpty() override { return this->GetCount() == 0; }

private:
    // A lazy sequence S over this one; the null-argument error for "predicate" at once.
    template <class S, class P>
    IEnumerablePtr<T> PredicateQuery(const P& predicate) {
        // Checked here and not on enumeration, so the error appears at the call that passed the
        // null predicate.
        if (!predicate) detail::RaiseArgumentNil("predicate");
        return std::make_shared<S>(Self(), predicate);
    }
    // Enumerates to the end; raises on a second match and, when asked, on an empty sequence.
    bool SingleMatch(const TPredicate<T>& predicate, T& value, bool raiseWhenEmpty) {
        if (!predicate) detail::RaiseArgumentNil("predicate");
        auto e = this->GetEnumerator();
        if (!e->MoveNext()) {
            if (raiseWhenEmpty) detail::RaiseInvalidOp(detail::SSequenceIsEmpty());
            return false;
        }
        bool found = false;
        do {
            T current = e->GetCurrent();
            if (predicate(current)) {
                // The walk cannot stop at the first match, because a later one has to raise.
                if (found) detail::RaiseInvalidOp(detail::SMoreThanOneElementSatisfied());
                found = true;
                value = current;
            }
        } while (e->MoveNext());
        return found;
    }
    bool ElementAtImpl(int index, T& value) {
        if (index < 0) detail::RaiseArgumentOutOfRange("index");
        auto e = this->GetEnumerator();
        int position = 0;
        while (e->MoveNext()) {
            // Index 2 needs three successful MoveNext calls; a sequence of two ends first and
            // leaves value as it was.
            if (position == index) {
                value = e->GetCurrent();
                return true;
            }
            ++position;
        }
        return false;
    }
    // The first of equal extremes wins: only a strictly better element replaces it.
    T Extreme(int sign) {
        auto comparer = GetComparer();
        auto e = this->GetEnumerator();
        if (!e->MoveNext()) detail::RaiseInvalidOp(detail::SSequenceIsEmpty());
        T result = e->GetCurrent();
        while (e->MoveNext()) {
            T current = e->GetCurrent();
            // A negative result means current is smaller, and sign flips that for Min. For 3, 1, 2
            // with sign -1, comparing 1 with 3 gives a positive product and replaces the result;
            // comparing 2 with 1 gives a negative one and does not.
            if (comparer(current, result) * sign > 0) result = current;
        }
        return result;
    }
};

#include "foundation/QuorCollectionsExtensions.h"
#include "foundation/QuorCollectionsLists.h"

template <class T>
IEnumerablePtr<T> TEnumerableBase<T>::Where(const TPredicate<T>& predicate) {
    return PredicateQuery<TWhereEnumerable<T>>(predicate);
}
// The count is passed on unchecked, here and in Take, so the sequence class decides what a
// negative one means.
template <class T>
IEnumerablePtr<T> TEnumerableBase<T>::Skip(int count) {
    return std::make_shared<TSkipEnumerable<T>>(Self(), count);
}
template <class T>
IEnumerablePtr<T> TEnumerableBase<T>::SkipWhile(const TPredicate<T>& predicate) {
    return PredicateQuery<TSkipWhileEnumerable<T>>(predicate);
}
template <class T>
IEnumerablePtr<T> TEnumerableBase<T>::SkipWhile(const TIndexedPredicate<T>& predicate) {
    return PredicateQuery<TSkipWhileIndexEnumerable<T>>(predicate);
}
template <class T>
IEnumerablePtr<T> TEnumerableBase<T>::Take(int count) {
    return std::make_shared<TTakeEnumerable<T>>(Self(), count);
}
template <class T>
IEnumerablePtr<T> TEnumerableBase<T>::TakeWhile(const TPredicate<T>& predicate) {
    return PredicateQuery<TTakeWhileEnumerable<T>>(predicate);
}
template <class T>
IEnumerablePtr<T> TEnumerableBase<T>::TakeWhile(const TIndexedPredicate<T>& predicate) {
    return PredicateQuery<TTakeWhileIndexEnumerable<T>>(predicate);
}
template <class T>
IEnumerablePtr<T> TEnumerableBase<T>::TakeUntil(const TPredicate<T>& predicate) {
    return PredicateQuery<TTakeUntilEnumerable<T>>(predicate);
}
template <class T>
IEnumerablePtr<T> TEnumerableBase<T>::TakeUntil(const TIndexedPredicate<T>& predicate) {
    return PredicateQuery<TTakeUntilIndexEnumerable<T>>(predicate);
}
template <class T>
IEnumerablePtr<T> TEnumerableBase<T>::Concat(const IEnumerablePtr<T>& collection) {
    // Raised at once, as for a null predicate, instead of when the second part is reached.
    if (!collection) detail::RaiseArgumentNil("collection");
    return std::make_shared<TConcatEnumerable<T>>(Self(), collection);
}
template <class T>
IEnumerablePtr<T> TEnumerableBase<T>::Reversed() {
    // ToList runs while the argument is built, so the source is walked now and elements added to
    // it later do not show in the result.
    return std::make_shared<TReversedEnumerable<T>>(ToList());
}
template <class T>
std::vector<T> TEnumerableBase<T>::ToArray() {
    // The list has to answer ToArray itself; coming back to this body would recurse without end.
    return ToList()->ToArray();
}
template <class T>
IListPtr<T> TEnumerableBase<T>::ToList() {
    // A new list on each call, filled from this sequence, so adding to or removing from it leaves
    // the source alone.
    auto list = std::make_shared<TList<T>>();
    list->AddRange(Self());
    return list;
}
