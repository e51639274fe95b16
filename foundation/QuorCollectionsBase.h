#pragma once
// The collections library's interfaces, event types and message texts.
//
// Collections are reference-counted: hold them through std::shared_ptr of an interface and
// create them with std::make_shared. Queries that build a sequence keep their source alive.
// Indexes are 0-based and counts are 32-bit, as in the rest of the framework.
//
// Every collection also has a boxed, non-generic view: the same interfaces over TValue
// (QVariant), from AsCollection, AsList or AsSet. The view reads and changes the same items;
// an argument that does not hold a T raises EInvalidCast "Ungültige Typumwandlung".

#include <QString>
#include <QVariant>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <type_traits>
#include <vector>

#include "foundation/RttiReflection.h"
#include "platform/rtl/RtlExceptions.h"

enum TCollectionChangedAction { caAdded, caRemoved, caReplaced, caMoved, caReseted };
enum TCollectionNotification { cnAdded, cnRemoved, cnExtracted };

template <class T>
class IEnumerator;
template <class T>
class IEnumerable;
template <class T>
class ICollection;
template <class T>
class IList;
template <class T>
class ISet;
template <class T>
class TList;
// The query sequences (QuorCollectionsExtensions.h).
template <class T>
class TWhereEnumerable;
template <class T>
class TSkipEnumerable;
template <class T, class P>
class TSkipWhileEnumerableOf;
template <class T>
class TTakeEnumerable;
template <class T, class P>
class TTakeWhileEnumerableOf;
template <class T, class P>
class TTakeUntilEnumerableOf;
template <class T>
class TConcatEnumerable;
template <class T>
class TReversedEnumerable;
template <class T>
class TBoxedCollection;
template <class T>
class TBoxedList;

template <class T>
using IEnumeratorPtr = std::shared_ptr<IEnumerator<T>>;
template <class T>
using IEnumerablePtr = std::shared_ptr<IEnumerable<T>>;
template <class T>
using ICollectionPtr = std::shared_ptr<ICollection<T>>;
template <class T>
using IListPtr = std::shared_ptr<IList<T>>;
template <class T>
using ISetPtr = std::shared_ptr<ISet<T>>;

template <class T>
using TPredicate = std::function<bool(const T&)>;
// The indexed predicate: element and its 0-based position in the source.
template <class T>
using TIndexedPredicate = std::function<bool(const T&, int)>;
template <class T>
using TAction = std::function<void(const T&)>;
// Ordering: negative, 0 or positive.
template <class T>
using TComparison = std::function<int(const T&, const T&)>;
template <class T>
using IEqualityComparer = std::function<bool(const T&, const T&)>;

template <class T>
using TSkipWhileEnumerable = TSkipWhileEnumerableOf<T, TPredicate<T>>;
template <class T>
using TSkipWhileIndexEnumerable = TSkipWhileEnumerableOf<T, TIndexedPredicate<T>>;
template <class T>
using TTakeWhileEnumerable = TTakeWhileEnumerableOf<T, TPredicate<T>>;
template <class T>
using TTakeWhileIndexEnumerable = TTakeWhileEnumerableOf<T, TIndexedPredicate<T>>;
template <class T>
using TTakeUntilEnumerable = TTakeUntilEnumerableOf<T, TPredicate<T>>;
template <class T>
using TTakeUntilIndexEnumerable = TTakeUntilEnumerableOf<T, TIndexedPredicate<T>>;

// Handlers run after the change they report.
template <class T>
using TCollectionChangedEvent =
    std::function<void(IList<T>* sender, const T& item, TCollectionChangedAction action)>;
template <class T>
using TCollectionNotifyEvent =
    std::function<void(IList<T>* sender, const T& item, TCollectionNotification action)>;

namespace detail {

template <class T>
struct IsSharedPtr : std::false_type {};
template <class T>
struct IsSharedPtr<std::shared_ptr<T>> : std::true_type {};
template <class T>
struct IsFunction : std::false_type {};
template <class R, class... A>
struct IsFunction<std::function<R(A...)>> : std::true_type {};

// Element types whose values may be null: objects, interfaces, pointers, functions.
template <class T>
constexpr bool IsObjectType =
    std::is_pointer_v<T> || std::is_member_pointer_v<T> || IsSharedPtr<T>::value ||
    IsFunction<T>::value || std::is_null_pointer_v<T>;

template <class T>
bool IsNull(const T& value) {
    if constexpr (IsObjectType<T>)
        return !value;
    else
        return false;
}

// Boxed values order as QVariant compares them; values that do not compare are equal.
inline int CompareBoxed(const QVariant& a, const QVariant& b) {
    const QPartialOrdering order = QVariant::compare(a, b);
    return order == QPartialOrdering::Less ? -1 : order == QPartialOrdering::Greater ? 1 : 0;
}

// The default ordering of T: operator< where it exists, else the bytes (as for records).
template <class T>
int DefaultCompare(const T& a, const T& b) {
    if constexpr (std::is_pointer_v<T>) {
        return std::less<T>()(a, b) ? -1 : std::less<T>()(b, a) ? 1 : 0;
    } else if constexpr (std::is_same_v<T, QVariant>) {
        return CompareBoxed(a, b);
    } else if constexpr (requires { a < b; }) {
        return a < b ? -1 : b < a ? 1 : 0;
    } else {
        static_assert(std::is_trivially_copyable_v<T>, "T needs operator< or plain bytes");
        return std::memcmp(&a, &b, sizeof(T));
    }
}

template <class T>
bool DefaultEquals(const T& a, const T& b) {
    if constexpr (requires { a == b; })
        return a == b;
    else
        return DefaultCompare(a, b) == 0;
}

template <class T>
TComparison<T> DefaultComparer() {
    return [](const T& a, const T& b) { return DefaultCompare(a, b); };
}
template <class T>
IEqualityComparer<T> DefaultEqualityComparer() {
    return [](const T& a, const T& b) { return DefaultEquals(a, b); };
}

// The library's message texts.
inline QString SSequenceIsEmpty() { return QStringLiteral("This sequence is empty."); }
inline QString SMoreThanOneElement() {
    return QStringLiteral("This sequence contains more than one element.");
}
inline QString SMoreThanOneElementSatisfied() {
    return QStringLiteral("More than one element satisfies the condition in predicate.");
}
inline QString SNoElementSatisfied() {
    return QStringLiteral("No element satisfies the condition in predicate.");
}
inline QString SCannotResetEnumerator() { return QStringLiteral("Cannot reset the enumerator."); }

[[noreturn]] inline void RaiseArgumentNil(const char* argument) {
    throw EArgumentNilException(
        QStringLiteral("EArgumentNullException: %1").arg(QLatin1String(argument)));
}
[[noreturn]] inline void RaiseArgumentOutOfRange(const char* argument) {
    throw EArgumentOutOfRangeException(
        QStringLiteral("EArgumentOutOfRangeException: %1").arg(QLatin1String(argument)));
}
[[noreturn]] inline void RaiseInvalidOp(const QString& message) {
    throw EInvalidOpException(message);
}
[[noreturn]] inline void RaiseCannotReset() {
    throw ENotSupportedException(SCannotResetEnumerator());
}

}  // namespace detail

// The boxed value of the non-generic views.
using TValue = QVariant;

// The run-time type description of a sequence's elements.
class IElementType {
public:
    static constexpr TGUID IID{
        0xFE986DD7, 0x41D5, 0x4312, {0xA2, 0xF9, 0x94, 0xF7, 0xD9, 0xE6, 0x42, 0xEE}};
    virtual ~IElementType() = default;
    virtual const TQuorTypeInfo* GetElementType() = 0;
};

namespace detail {

[[noreturn]] inline void RaiseInvalidCast() {
    throw EInvalidCast(QStringLiteral("Ungültige Typumwandlung"));
}

template <class T>
TValue Box(const T& value) {
    if constexpr (std::is_same_v<T, TValue>)
        return value;
    else
        return QVariant::fromValue(value);
}

// Only a value of T itself unboxes (an empty box gives a null object).
template <class T>
T Unbox(const TValue& value) {
    if constexpr (std::is_same_v<T, TValue>) {
        return value;
    } else {
        if (value.metaType() == QMetaType::fromType<T>()) return value.value<T>();
        if constexpr (IsObjectType<T>)
            if (!value.isValid()) return T{};
        RaiseInvalidCast();
    }
}

}  // namespace detail

template <class T>
class IEnumerator {
public:
    virtual ~IEnumerator() = default;
    virtual T GetCurrent() = 0;
    virtual bool MoveNext() = 0;
    virtual void Reset() = 0;
};

// Every sequence: enumeration and the common queries. Lazy queries (Where, Skip, Take, ...)
// read the source only when their result is enumerated, afresh for every enumeration.
template <class T>
class IEnumerable : public std::enable_shared_from_this<IEnumerable<T>> {
public:
    IEnumerable() = default;
    IEnumerable(const IEnumerable&) = delete;
    IEnumerable& operator=(const IEnumerable&) = delete;
    virtual ~IEnumerable() = default;

    virtual IEnumeratorPtr<T> GetEnumerator() = 0;
    virtual bool TryGetFirst(T& value) = 0;
    virtual bool TryGetLast(T& value) = 0;
    virtual T First() = 0;
    virtual T First(const TPredicate<T>& predicate) = 0;
    virtual T FirstOrDefault() = 0;
    virtual T FirstOrDefault(const T& defaultValue) = 0;
    virtual T FirstOrDefault(const TPredicate<T>& predicate) = 0;
    virtual T Last() = 0;
    virtual T Last(const TPredicate<T>& predicate) = 0;
    virtual T LastOrDefault() = 0;
    virtual T LastOrDefault(const T& defaultValue) = 0;
    virtual T LastOrDefault(const TPredicate<T>& predicate) = 0;
    virtual T Single() = 0;
    virtual T Single(const TPredicate<T>& predicate) = 0;
    virtual T SingleOrDefault() = 0;
    virtual T SingleOrDefault(const TPredicate<T>& predicate) = 0;
    virtual T ElementAt(int index) = 0;
    virtual T ElementAtOrDefault(int index) = 0;
    virtual bool All(const TPredicate<T>& predicate) = 0;
    virtual bool Any(const TPredicate<T>& predicate) = 0;
    virtual bool Contains(const T& item) = 0;
    virtual bool Contains(const T& item, const IEqualityComparer<T>& comparer) = 0;
    virtual T Min() = 0;
    virtual T Max() = 0;
    virtual IEnumerablePtr<T> Where(const TPredicate<T>& predicate) = 0;
    virtual IEnumerablePtr<T> Skip(int count) = 0;
    virtual IEnumerablePtr<T> SkipWhile(const TPredicate<T>& predicate) = 0;
    virtual IEnumerablePtr<T> SkipWhile(const TIndexedPredicate<T>& predicate) = 0;
    virtual IEnumerablePtr<T> Take(int count) = 0;
    virtual IEnumerablePtr<T> TakeWhile(const TPredicate<T>& predicate) = 0;
    virtual IEnumerablePtr<T> TakeWhile(const TIndexedPredicate<T>& predicate) = 0;
    virtual IEnumerablePtr<T> TakeUntil(const TPredicate<T>& predicate) = 0;
    virtual IEnumerablePtr<T> TakeUntil(const TIndexedPredicate<T>& predicate) = 0;
    virtual IEnumerablePtr<T> Concat(const IEnumerablePtr<T>& collection) = 0;
    virtual IEnumerablePtr<T> Reversed() = 0;
    virtual void ForEach(const TAction<T>& action) = 0;
    virtual bool EqualsTo(const IEnumerablePtr<T>& collection) = 0;
    virtual bool EqualsTo(const IEnumerablePtr<T>& collection,
                          const IEqualityComparer<T>& comparer) = 0;
    virtual std::vector<T> ToArray() = 0;
    virtual IListPtr<T> ToList() = 0;
    // Always null: the library has no set class.
    virtual ISetPtr<T> ToSet() = 0;
    virtual int GetCount() = 0;
    virtual bool GetIsEmpty() = 0;
    // The implementing object itself: a boxed view answers its collection.
    virtual std::shared_ptr<void> AsObject() = 0;
    virtual const TQuorTypeInfo* GetElementType() = 0;
};

template <class T>
class ICollection : public virtual IEnumerable<T> {
public:
    virtual bool GetIsReadOnly() = 0;
    virtual void Add(const T& item) = 0;
    virtual void AddRange(const std::vector<T>& collection) = 0;
    virtual void AddRange(const IEnumerablePtr<T>& collection) = 0;
    virtual bool Remove(const T& item) = 0;
    virtual void RemoveRange(const std::vector<T>& collection) = 0;
    virtual void RemoveRange(const IEnumerablePtr<T>& collection) = 0;
    virtual void Clear() = 0;
    // The non-generic view of the same collection.
    virtual ICollectionPtr<TValue> AsCollection() = 0;
};

template <class T>
class IList : public virtual ICollection<T> {
public:
    virtual T GetItem(int index) = 0;
    virtual void SetItem(int index, const T& item) = 0;
    virtual TCollectionChangedEvent<T> GetOnChanged() = 0;
    virtual TCollectionNotifyEvent<T> GetOnNotify() = 0;
    virtual void SetOnChanged(const TCollectionChangedEvent<T>& value) = 0;
    virtual void SetOnNotify(const TCollectionNotifyEvent<T>& value) = 0;
    virtual void Insert(int index, const T& item) = 0;
    virtual void InsertRange(int index, const std::vector<T>& collection) = 0;
    virtual void InsertRange(int index, const IEnumerablePtr<T>& collection) = 0;
    virtual void Delete(int index) = 0;
    virtual void DeleteRange(int index, int count) = 0;
    virtual void Exchange(int index1, int index2) = 0;
    virtual void Move(int currentIndex, int newIndex) = 0;
    virtual void Reverse() = 0;
    virtual void Sort() = 0;
    virtual void Sort(const TComparison<T>& comparison) = 0;
    virtual int IndexOf(const T& item) = 0;
    virtual int LastIndexOf(const T& item) = 0;
    // The non-generic view of the same list.
    virtual IListPtr<TValue> AsList() = 0;
};

// Declared for callers; no class implements it.
template <class T>
class ISet : public virtual ICollection<T> {
public:
    virtual void ExceptWith(const IEnumerablePtr<T>& collection) = 0;
    virtual void IntersectWith(const IEnumerablePtr<T>& collection) = 0;
    virtual void UnionWith(const IEnumerablePtr<T>& collection) = 0;
    virtual bool SetEquals(const IEnumerablePtr<T>& collection) = 0;
    virtual bool Overlaps(const IEnumerablePtr<T>& collection) = 0;
    virtual ISetPtr<TValue> AsSet() = 0;
};

// Read and write the owns-objects flag of an owning list.
class ICollectionOwnership {
public:
    virtual ~ICollectionOwnership() = default;
    virtual bool GetOwnsObjects() const = 0;
    virtual void SetOwnsObjects(bool value) = 0;
};
