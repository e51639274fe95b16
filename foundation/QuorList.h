#pragma once
// QuorList: lists of 32-bit integers and of Doubles with value-oriented operations (add once,
// delete by value, exact and tolerant search, sorted insertion, comparison, range text).
// They serve short lists: every search is linear and InsertSorted sorts the whole list.

#include <QString>
#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/rtl/SysUtils.h"

// The run-time library's generic list over a number type: 0-based, numeric order, exact
// equality. An index outside 0 to Count - 1 raises EArgumentOutOfRangeException
// "Argument außerhalb des Bereichs" before anything changes.
template <typename T>
class TNumberList : public TObject {
public:
    int Count() const { return static_cast<int>(fItems.size()); }
    T Items(int index) const {
        CheckIndex(index);
        return fItems[index];
    }
    T operator[](int index) const { return Items(index); }
    void SetItems(int index, T value) {
        CheckIndex(index);
        fItems[index] = value;
    }
    int Add(T value) {
        fItems.push_back(value);
        return Count() - 1;
    }
    // Index 0 to Count.
    void Insert(int index, T value) {
        if (index < 0 || index > Count()) RangeError();
        fItems.insert(fItems.begin() + index, value);
    }
    void Delete(int index) {
        CheckIndex(index);
        fItems.erase(fItems.begin() + index);
    }
    // Removes the first element equal to value; answers its index or -1.
    int Remove(T value) {
        auto it = std::find(fItems.begin(), fItems.end(), value);
        if (it == fItems.end()) return -1;
        const int i = static_cast<int>(it - fItems.begin());
        fItems.erase(it);
        return i;
    }
    void Clear() {
        fItems.clear();
        fItems.shrink_to_fit();
    }
    void Sort() { std::sort(fItems.begin(), fItems.end()); }
    const std::vector<T>& Values() const { return fItems; }

protected:
    [[noreturn]] static void RangeError() {
        throw EArgumentOutOfRangeException(QStringLiteral("Argument außerhalb des Bereichs"));
    }
    void CheckIndex(int index) const {
        if (index < 0 || index >= Count()) RangeError();
    }
    // First index after aLast holding value, -1 when none.
    int FindAfter(int aLast, T value) const;

    std::vector<T> fItems;
};

class TLongList : public TNumberList<int32_t> {
public:
    bool Empty() const { return Count() == 0; }
    // Appends aValue unless present; true when appended.
    bool AddOnce(int32_t aValue);
    void DeleteVal(int32_t aValue);
    int IndexOf(int32_t aValue) const;
    // Raise EIntOverflow when the element would leave the 32-bit range.
    void IncEnt(int aIndex);
    void DecEnt(int aIndex);
    void Copy(const TLongList& aOriginal);
    // Appends, then sorts the whole list ascending.
    void InsertSorted(int32_t aValue);
    bool SameAs(const TLongList& aComp) const;
    bool Member(int32_t aValue) const { return IndexOf(aValue) >= 0; }
    int FindFirst(int32_t aValue) const { return FindNext(-1, aValue); }
    // aLast = the largest 32-bit integer raises EIntOverflow.
    int FindNext(int aLast, int32_t aValue) const;
    QString ToString(int aIndex) const;
};

// In every operation with aEPS, an aEPS of exactly -1 (or NaN) means 0.00001.
class TDoubleList : public TNumberList<double> {
public:
    bool AddOnce(double aValue);
    bool AddOnceEPS(double aValue, double aEPS);
    // sourceList must be another list than this one.
    void AddList(const TDoubleList& sourceList);
    void AddListAndAvoidMultipleEntries(const TDoubleList& sourceList);
    void DeleteVal(double aValue);
    // Exact search.
    int IndexOf(double aValue) const;
    // First element e with |e - aValue| < eps.
    int IndexOf(double aValue, double aEPS) const;
    void IncEnt(int aIndex);
    void DecEnt(int aIndex);
    void Copy(const TDoubleList& aOriginal);
    void InsertSorted(double aValue);
    bool SameAs(const TDoubleList& aComp) const;
    bool SameAsEPS(const TDoubleList& aComp, double aEPS) const;
    bool Member(double Value) const { return IndexOf(Value) >= 0; }
    bool MemberEPS(double aValue, double aEPS) const { return IndexOf(aValue, aEPS) >= 0; }
    int FindFirst(double aValue) const { return FindNext(-1, aValue); }
    int FindNext(int aLast, double aValue) const;
    // General float form: at most 15 significant digits, the locale's decimal separator.
    QString ToString(int aIndex) const;
    // Runs of neighbours no further than aMaxStep apart, as "1-3; 5; 7-8".
    QString ToListString(double aMaxStep) const;
};
