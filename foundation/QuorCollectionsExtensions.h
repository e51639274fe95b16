#pragma once
// The lazy query sequences behind Where, Skip, SkipWhile, Take, TakeWhile, TakeUntil, Concat
// and Reversed. A query only builds one of these; predicates run inside MoveNext, once per
// source element read, and every enumeration starts a fresh enumeration of the source.

#include "foundation/QuorCollections.h"

template <class T>
class TEnumerableDecorator : public TEnumerableBase<T> {
public:
    explicit TEnumerableDecorator(IEnumerablePtr<T> collection)
        : fCollection(std::move(collection)) {}
    IEnumeratorPtr<T> GetEnumerator() override { return fCollection->GetEnumerator(); }

protected:
    IEnumerablePtr<T> fCollection;
};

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
        return std::make_shared<TEnumeratorWithPredicate<T>>(this->fCollection->GetEnumerator(),
                                                             fPredicate);
    }

private:
    TPredicate<T> fPredicate;
};

namespace detail {
// Query enumerators over one source enumerator; Reset is not supported.
template <class T>
class TSourceEnumerator : public TEnumeratorBase<T> {
public:
    explicit TSourceEnumerator(IEnumeratorPtr<T> enumerator) : fEnumerator(std::move(enumerator)) {}

protected:
    IEnumeratorPtr<T> fEnumerator;
};
// GetCurrent guarded by a state flag: "GetCurrent" while the flag says no element is current.
template <class T>
T GuardedCurrent(bool valid, IEnumerator<T>& source) {
    if (!valid) RaiseInvalidOp(QStringLiteral("GetCurrent"));
    return source.GetCurrent();
}
}  // namespace detail

template <class T>
class TSkipEnumerable : public TEnumerableDecorator<T> {
public:
    TSkipEnumerable(IEnumerablePtr<T> collection, int count)
        : TEnumerableDecorator<T>(std::move(collection)), fCount(count) {}

    class TEnumerator : public detail::TSourceEnumerator<T> {
    public:
        TEnumerator(IEnumeratorPtr<T> e, int count)
            : detail::TSourceEnumerator<T>(std::move(e)), fCount(count) {}
        bool MoveNext() override {
            if (fSkipped) return this->fEnumerator->MoveNext();
            int read = 0;
            while (this->fEnumerator->MoveNext()) {
                if (++read > fCount) {
                    fSkipped = true;
                    break;
                }
            }
            return fSkipped;
        }
        T GetCurrent() override { return detail::GuardedCurrent(fSkipped, *this->fEnumerator); }

    private:
        int fCount;
        bool fSkipped = false;
    };

    IEnumeratorPtr<T> GetEnumerator() override {
        return std::make_shared<TEnumerator>(this->fCollection->GetEnumerator(), fCount);
    }

private:
    int fCount;
};

// Shared by the plain and the indexed SkipWhile.
template <class T, class P>
class TSkipWhileEnumerableOf : public TEnumerableDecorator<T> {
public:
    TSkipWhileEnumerableOf(IEnumerablePtr<T> collection, P predicate)
        : TEnumerableDecorator<T>(std::move(collection)), fPredicate(std::move(predicate)) {}

    class TEnumerator : public detail::TSourceEnumerator<T> {
    public:
        TEnumerator(IEnumeratorPtr<T> e, P predicate)
            : detail::TSourceEnumerator<T>(std::move(e)), fPredicate(std::move(predicate)) {}
        bool MoveNext() override {
            if (fSkipped) return this->fEnumerator->MoveNext();
            int index = 0;
            while (this->fEnumerator->MoveNext()) {
                if (!Holds(this->fEnumerator->GetCurrent(), index++)) {
                    fSkipped = true;
                    return true;
                }
            }
            return false;
        }
        T GetCurrent() override { return detail::GuardedCurrent(fSkipped, *this->fEnumerator); }

    private:
        bool Holds(const T& item, int index) {
            if constexpr (std::is_same_v<P, TIndexedPredicate<T>>)
                return fPredicate(item, index);
            else
                return fPredicate(item);
        }
        P fPredicate;
        bool fSkipped = false;
    };

    IEnumeratorPtr<T> GetEnumerator() override {
        return std::make_shared<TEnumerator>(this->fCollection->GetEnumerator(), fPredicate);
    }

private:
    P fPredicate;
};

template <class T>
class TTakeEnumerable : public TEnumerableDecorator<T> {
public:
    TTakeEnumerable(IEnumerablePtr<T> collection, int count)
        : TEnumerableDecorator<T>(std::move(collection)), fCount(count) {}

    class TEnumerator : public detail::TSourceEnumerator<T> {
    public:
        TEnumerator(IEnumeratorPtr<T> e, int count)
            : detail::TSourceEnumerator<T>(std::move(e)), fCount(count) {}
        bool MoveNext() override {
            if (fTakenCount < fCount && this->fEnumerator->MoveNext()) {
                ++fTakenCount;
                return true;
            }
            return false;
        }
        T GetCurrent() override { return this->fEnumerator->GetCurrent(); }

    private:
        int fCount;
        int fTakenCount = 0;
    };

    IEnumeratorPtr<T> GetEnumerator() override {
        return std::make_shared<TEnumerator>(this->fCollection->GetEnumerator(), fCount);
    }

private:
    int fCount;
};

// Shared by the plain and the indexed TakeWhile.
template <class T, class P>
class TTakeWhileEnumerableOf : public TEnumerableDecorator<T> {
public:
    TTakeWhileEnumerableOf(IEnumerablePtr<T> collection, P predicate)
        : TEnumerableDecorator<T>(std::move(collection)), fPredicate(std::move(predicate)) {}

    class TEnumerator : public detail::TSourceEnumerator<T> {
    public:
        TEnumerator(IEnumeratorPtr<T> e, P predicate)
            : detail::TSourceEnumerator<T>(std::move(e)), fPredicate(std::move(predicate)) {}
        bool MoveNext() override {
            if (fStopped) return false;
            if constexpr (std::is_same_v<P, TIndexedPredicate<T>>) {
                ++fIndex;
                fStopped = !(this->fEnumerator->MoveNext() &&
                             fPredicate(this->fEnumerator->GetCurrent(), fIndex));
            } else {
                fStopped =
                    !(this->fEnumerator->MoveNext() && fPredicate(this->fEnumerator->GetCurrent()));
            }
            return !fStopped;
        }
        T GetCurrent() override { return detail::GuardedCurrent(!fStopped, *this->fEnumerator); }

    private:
        P fPredicate;
        bool fStopped = false;
        int fIndex = -1;
    };

    IEnumeratorPtr<T> GetEnumerator() override {
        return std::make_shared<TEnumerator>(this->fCollection->GetEnumerator(), fPredicate);
    }

private:
    P fPredicate;
};

// Shared by the plain and the indexed TakeUntil: the first matching element is still yielded.
template <class T, class P>
class TTakeUntilEnumerableOf : public TEnumerableDecorator<T> {
public:
    TTakeUntilEnumerableOf(IEnumerablePtr<T> collection, P predicate)
        : TEnumerableDecorator<T>(std::move(collection)), fPredicate(std::move(predicate)) {}

    class TEnumerator : public detail::TSourceEnumerator<T> {
    public:
        TEnumerator(IEnumeratorPtr<T> e, P predicate)
            : detail::TSourceEnumerator<T>(std::move(e)), fPredicate(std::move(predicate)) {}
        bool MoveNext() override {
            if (fStopped) return false;
            ++fIndex;
            const bool advanced = this->fEnumerator->MoveNext();
            if (!advanced || fFound) {
                fStopped = true;
            } else {
                if constexpr (std::is_same_v<P, TIndexedPredicate<T>>)
                    fFound = fPredicate(this->fEnumerator->GetCurrent(), fIndex);
                else
                    fFound = fPredicate(this->fEnumerator->GetCurrent());
            }
            return !fStopped;
        }
        T GetCurrent() override { return detail::GuardedCurrent(!fStopped, *this->fEnumerator); }

    private:
        P fPredicate;
        bool fStopped = false;
        bool fFound = false;
        int fIndex = -1;
    };

    IEnumeratorPtr<T> GetEnumerator() override {
        return std::make_shared<TEnumerator>(this->fCollection->GetEnumerator(), fPredicate);
    }

private:
    P fPredicate;
};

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
        const int64_t sum = int64_t(fFirst->GetCount()) + fSecond->GetCount();
        if (sum > INT32_MAX) throw EIntOverflow(QStringLiteral("Integer overflow"));
        return int(sum);
    }
    bool GetIsEmpty() override { return fFirst->GetIsEmpty() && fSecond->GetIsEmpty(); }
    bool TryGetFirst(T& value) override {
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
            const bool result = fIndex >= 1 && fIndex <= fCount;
            --fIndex;
            return result;
        }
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
