/*
 * Turns a source sequence into a filtered, shortened, joined or reversed one without copying its
 * elements. Sequence objects hold the source and the argument, while the progress of a run lives
 * in the enumerator that GetEnumerator makes, so two runs over one sequence keep separate
 * positions. In a chain of queries, MoveNext travels from the outermost enumerator inwards and
 * pulls elements on demand, and GetCurrent then reads through to the innermost one. Callers must
 * call MoveNext before the first GetCurrent. Concat, with two sources, and Reversed, which walks a
 * list by index, do not use the shared single-source bases.
 */
#pragma once
// The lazy query sequences behind Where, Skip, SkipWhile, Take, TakeWhile, TakeUntil, Concat
// and Reversed. A query only builds one of these; predicates run inside MoveNext, once per
// source element read, and every enumeration starts a fresh enumeration of the source.

#include "foundation/QuorCollections.h"

// Base for sequences over one source. Enumeration passes through unchanged until a derived class
// overrides GetEnumerator to wrap the source's enumerator.
template <class T>
class TEnumerableDecorator : public TEnumerableBase<T> {
public:
    explicit TEnumerableDecorator(IEnumerablePtr<T> collection)
        : fCollection(std::move(collection)) {}
    IEnumeratorPtr<T> GetEnumerator() override { return fCollection->GetEnumerator(); }

protected:
    IEnumerablePtr<T> fCollection;
};

// Forwards the three enumerator operations, so a derived class overrides just the step it changes.
template <class T>
class TEnumeratorDecorator : public TEnumeratorBase<T> {
public:
    explicit TEnumeratorDecorator(IEnumeratorPtr<T> enumerator)
        : fEnumerator(std::move(enumerator)) {}
    T GetCurrent() override { return fEnumerator->GetCurrent(); }
    bool MoveNext() override { return fEnumerator->MoveNext(); }
    void Reset() override { fEnumerator->Reset(); }

protected:
    IEnumeratorPtr<T> fEnumerator;
};

template <class T>
class TEnumeratorWithPredicate : public TEnumeratorDecorator<T> {
public:
    TEnumeratorWithPredicate(IEnumeratorPtr<T> enumerator, TPredicate<T> predicate)
        : TEnumeratorDecorator<T>(std::move(enumerator)), fPredicate(std::move(predicate)) {}
    // Moves the source on until an element passes. Over 1, 2, 3, 4 with a test for even numbers,
    // the first call reads 1 and 2 and stops on 2, which GetCurrent then reads from the source.
    // Nothing is buffered, so on an endless source without a match this does not return.
    bool MoveNext() override {
        while (this->fEnumerator->MoveNext())
            if (fPredicate(this->fEnumerator->GetCurrent())) return true;
        return false;
    }

private:
    TPredicate<T> fPredicate;
};

template <class T>
class TWhereEnumerable : public TEnumerableDecorator<T> {
public:
    TWhereEnumerable(IEnumerablePtr<T> collection, TPredicate<T> predicate)
        : TEnumerableDecorator<T>(std::move(collection)), fPredicate(std::move(predicate)) {}
    IEnumeratorPtr<T> GetEnumerator() override {
        // The enumerator gets its own copy of the predicate. A function object that changes its
        // own by-value state therefore starts from the stored state in each enumeration.
        return std::make_shared<TEnumeratorWithPredicate<T>>(this->fCollection->GetEnumerator(),
                                                             fPredicate);
    }

private:
    TPredicate<T> fPredicate;
};

namespace detail {
// The predicate's answer for an element at its 0-based position (plain predicates ignore it).
template <class T, class P>
bool Holds(const P& predicate, const T& item, int index) {
    // The choice is made at compile time by exact type: just TIndexedPredicate receives the
    // position, and any other P must be callable with the element alone.
    if constexpr (std::is_same_v<P, TIndexedPredicate<T>>)
        return predicate(item, index);
    else
        return predicate(item);
}

// An enumerator over one source enumerator and one argument (a count or a predicate); Reset
// is not supported.
template <class T, class A>
class TQueryEnumerator : public TEnumeratorBase<T> {
public:
    // The argument is owned by the enumerator, so it stays valid even if the sequence that made it
    // is released during the run.
    TQueryEnumerator(IEnumeratorPtr<T> enumerator, A argument)
        : fEnumerator(std::move(enumerator)), fArgument(std::move(argument)) {}

protected:
    // "GetCurrent" while the state says no element is current.
    T GuardedCurrent(bool valid) {
        // Derived classes pass their own state flag, so the error is raised before the source
        // enumerator is asked.
        if (!valid) RaiseInvalidOp(QStringLiteral("GetCurrent"));
        return fEnumerator->GetCurrent();
    }
    IEnumeratorPtr<T> fEnumerator;
    A fArgument;
};

// A sequence over a source and one argument whose enumerator E does the work.
template <class T, class A, class E>
class TQuerySequence : public TEnumerableDecorator<T> {
public:
    using TEnumerator = E;
    TQuerySequence(IEnumerablePtr<T> collection, A argument)
        : TEnumerableDecorator<T>(std::move(collection)), fArgument(std::move(argument)) {}
    IEnumeratorPtr<T> GetEnumerator() override {
        // E must be constructible from the source enumerator and the argument, in that order. The
        // source's enumerator is requested here, but not yet moved.
        return std::make_shared<E>(this->fCollection->GetEnumerator(), fArgument);
    }

private:
    A fArgument;
};

// Skips more than the count of elements on the first move.
template <class T>
class TSkipEnumerator : public TQueryEnumerator<T, int> {
public:
    using TQueryEnumerator<T, int>::TQueryEnumerator;
    bool MoveNext() override {
        // Once the skipping is done, moves go straight to the source and the count is no longer
        // looked at.
        if (fSkipped) return this->fEnumerator->MoveNext();
        int read = 0;
        while (this->fEnumerator->MoveNext()) {
            // The increment comes before the test, so the element that ends the loop is the first
            // result. With a count of 2 over 5, 6, 7, read reaches 3 on 7 and the source stays
            // there. A count of 0 or less accepts the first element.
            if (++read > this->fArgument) {
                fSkipped = true;
                break;
            }
        }
        // Still false when the source ended within the skipped part, for example a count of 5 over
        // three elements; GetCurrent then raises.
        return fSkipped;
    }
    T GetCurrent() override { return this->GuardedCurrent(fSkipped); }

private:
    bool fSkipped = false;
};

// Skips while the predicate holds; the first element that fails it is the first result.
template <class T, class P>
class TSkipWhileEnumerator : public TQueryEnumerator<T, P> {
public:
    using TQueryEnumerator<T, P>::TQueryEnumerator;
    bool MoveNext() override {
        if (fSkipped) return this->fEnumerator->MoveNext();
        int index = 0;
        while (this->fEnumerator->MoveNext()) {
            // After the first failure the predicate is not asked again. Skipping while x < 3 over
            // 1, 5, 2 gives 5 and 2, although 2 would pass the test. The index counts source
            // positions from 0.
            if (!Holds(this->fArgument, this->fEnumerator->GetCurrent(), index++)) {
                fSkipped = true;
                return true;
            }
        }
        return false;
    }
    T GetCurrent() override { return this->GuardedCurrent(fSkipped); }

private:
    bool fSkipped = false;
};

// Advances the source only while fewer than the count were taken.
template <class T>
class TTakeEnumerator : public TQueryEnumerator<T, int> {
public:
    using TQueryEnumerator<T, int>::TQueryEnumerator;
    bool MoveNext() override {
        // The count is tested first, so the source is not advanced past the last element taken.
        // With a count of 2 over 5, 6, 7, the third call returns false and 7 is not read; a count
        // of 0 or less leaves the source untouched.
        if (fTakenCount < this->fArgument && this->fEnumerator->MoveNext()) {
            ++fTakenCount;
            return true;
        }
        return false;
    }
    // There is no state check here, unlike in the other query enumerators: before the first move
    // and after the end, the answer is whatever the source enumerator gives.
    T GetCurrent() override { return this->fEnumerator->GetCurrent(); }

private:
    int fTakenCount = 0;
};

// Stops at the first element that fails the predicate, and stays stopped without touching
// the source.
template <class T, class P>
class TTakeWhileEnumerator : public TQueryEnumerator<T, P> {
public:
    using TQueryEnumerator<T, P>::TQueryEnumerator;
    bool MoveNext() override {
        if (fStopped) return false;
        ++fIndex;
        // The order inside the parentheses matters: the predicate sees an element just when the
        // source has one. The end of the source and a failed test both set fStopped. Taking while
        // x < 3 over 1, 5, 2 gives 1 and stops on 5.
        fStopped = !(this->fEnumerator->MoveNext() &&
                     Holds(this->fArgument, this->fEnumerator->GetCurrent(), fIndex));
        return !fStopped;
    }
    // The guard covers the stopped state; before the first move fStopped is still false, so the
    // call goes through to the source.
    T GetCurrent() override { return this->GuardedCurrent(!fStopped); }

private:
    bool fStopped = false;
    // Starts at -1 because MoveNext increments before testing, which gives the first element
    // position 0.
    int fIndex = -1;
};

// Yields the first element that satisfies the predicate, then reads one more source element
// and stops.
template <class T, class P>
class TTakeUntilEnumerator : public TQueryEnumerator<T, P> {
public:
    using TQueryEnumerator<T, P>::TQueryEnumerator;
    bool MoveNext() override {
        if (fStopped) return false;
        ++fIndex;
        // fFound was set by the previous call, so the matching element has already been delivered
        // when it ends the run here. Until x > 2 over 1, 2, 3, 4 gives 1, 2 and 3; the fourth call
        // moves the source onto 4, sees fFound and stops without testing 4.
        if (!this->fEnumerator->MoveNext() || fFound)
            fStopped = true;
        else
            fFound = Holds(this->fArgument, this->fEnumerator->GetCurrent(), fIndex);
        return !fStopped;
    }
    T GetCurrent() override { return this->GuardedCurrent(!fStopped); }

private:
    bool fStopped = false;
    // Set on the move that delivers the match and acted on by the following one; stopping at once
    // would lose the matching element.
    bool fFound = false;
    int fIndex = -1;
};
}  // namespace detail

// This and the next four are real classes, not aliases, because the base header forward-declares
// these names as class templates. They add nothing but the inherited constructor.
template <class T>
class TSkipEnumerable : public detail::TQuerySequence<T, int, detail::TSkipEnumerator<T>> {
public:
    using detail::TQuerySequence<T, int, detail::TSkipEnumerator<T>>::TQuerySequence;
};
// One class serves both the plain and the indexed form: P is the predicate type, and Holds decides
// whether the position is passed. The two TakeWhile and TakeUntil forms work the same way.
template <class T, class P>
class TSkipWhileEnumerableOf
    : public detail::TQuerySequence<T, P, detail::TSkipWhileEnumerator<T, P>> {
public:
    using detail::TQuerySequence<T, P, detail::TSkipWhileEnumerator<T, P>>::TQuerySequence;
};
template <class T>
class TTakeEnumerable : public detail::TQuerySequence<T, int, detail::TTakeEnumerator<T>> {
public:
    using detail::TQuerySequence<T, int, detail::TTakeEnumerator<T>>::TQuerySequence;
};
template <class T, class P>
class TTakeWhileEnumerableOf
    : public detail::TQuerySequence<T, P, detail::TTakeWhileEnumerator<T, P>> {
public:
    using detail::TQuerySequence<T, P, detail::TTakeWhileEnumerator<T, P>>::TQuerySequence;
};
template <class T, class P>
class TTakeUntilEnumerableOf
    : public detail::TQuerySequence<T, P, detail::TTakeUntilEnumerator<T, P>> {
public:
    using detail::TQuerySequence<T, P, detail::TTakeUntilEnumerator<T, P>>::TQuerySequence;
};

// Gives the elements of the first source, then those of the second. Count, emptiness, first and
// last are put together from the two sources' own answers instead of enumerating the joined
// sequence.
template <class T>
class TConcatEnumerable : public TEnumerableBase<T> {
public:
    TConcatEnumerable(IEnumerablePtr<T> first, IEnumerablePtr<T> second)
        : fFirst(std::move(first)), fSecond(std::move(second)) {}

    class TEnumerator : public TEnumeratorBase<T> {
    public:
        // Both source enumerators are made at once.
        TEnumerator(IEnumeratorPtr<T> first, IEnumeratorPtr<T> second)
            : fFirst(std::move(first)), fSecond(std::move(second)), fCurrentEnumerator(fFirst) {}
        bool MoveNext() override {
            if (fCurrentEnumerator->MoveNext()) return true;
            // Comparing the pointers tells which half is running: if it is no longer the first,
            // the second has ended too. Otherwise the switch happens in the same call, so an empty
            // first source causes no early end.
            if (fCurrentEnumerator != fFirst) return false;
            fCurrentEnumerator = fSecond;
            return fCurrentEnumerator->MoveNext();
        }
        T GetCurrent() override { return fCurrentEnumerator->GetCurrent(); }

    private:
        IEnumeratorPtr<T> fFirst, fSecond, fCurrentEnumerator;
    };

    IEnumeratorPtr<T> GetEnumerator() override {
        return std::make_shared<TEnumerator>(fFirst->GetEnumerator(), fSecond->GetEnumerator());
    }
    int GetCount() override {
        // The cast widens the addition to 64 bits, so a sum such as 2147483647 + 1 is computed
        // correctly and then refused, where 32-bit addition would overflow before the test.
        const int64_t sum = int64_t(fFirst->GetCount()) + fSecond->GetCount();
        if (sum > INT32_MAX) throw EIntOverflow(QStringLiteral("Integer overflow"));
        return int(sum);
    }
    bool GetIsEmpty() override { return fFirst->GetIsEmpty() && fSecond->GetIsEmpty(); }
    bool TryGetFirst(T& value) override {
        // The second source is asked just when the first has no element; TryGetLast does the same
        // the other way round.
        return fFirst->TryGetFirst(value) || fSecond->TryGetFirst(value);
    }
    bool TryGetLast(T& value) override {
        return fSecond->TryGetLast(value) || fFirst->TryGetLast(value);
    }

private:
    IEnumerablePtr<T> fFirst, fSecond;
};

template <class T>
class TReversedEnumerable : public TEnumerableBase<T> {
public:
    explicit TReversedEnumerable(IListPtr<T> list) : fList(std::move(list)) {}

    // Visits the positions Count - 1 down to 0 of the moment it was made.
    class TEnumerator : public TEnumeratorBase<T> {
    public:
        explicit TEnumerator(IListPtr<T> list)
            : fList(std::move(list)), fCount(fList->GetCount()), fIndex(fCount) {}
        bool MoveNext() override {
            // fIndex starts one past the last position, and the test runs before the decrement.
            // For three items the calls leave it at 2, 1 and 0 with true; the fourth finds 0 and
            // returns false.
            const bool result = fIndex >= 1 && fIndex <= fCount;
            --fIndex;
            return result;
        }
        // Reads the list at the time of the call, so an item replaced during the run is seen with
        // its new value, while the count stays as first taken. Valid just after a MoveNext that
        // returned true.
        T GetCurrent() override { return fList->GetItem(fIndex); }

    private:
        IListPtr<T> fList;
        int fCount;
        int fIndex;
    };

    IEnumeratorPtr<T> GetEnumerator() override { return std::make_shared<TEnumerator>(fList); }

private:
    IListPtr<T> fList;
};
