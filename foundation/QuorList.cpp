/*
 * Implements the searches, edits, comparisons and text forms of the integer and double lists on
 * top of the shared vector in TNumberList. Exact operations rest on ==, the tolerant ones on a
 * distance strictly below an epsilon that Eps settles first. The add-once methods search before
 * they append, so building a list of n distinct values with them takes on the order of n * n
 * comparisons.
 */
#include "foundation/QuorList.h"

#include <QStringList>
#include <cmath>
#include <limits>

#include "platform/rtl/Format.h"

namespace {

constexpr double kDefaultEps = 0.00001;

// NaN equals nothing, not even itself, so it needs its own test. Other negative values pass
// through and then match nothing, since no distance is below them.
double Eps(double aEPS) { return (aEPS == -1 || std::isnan(aEPS)) ? kDefaultEps : aEPS; }

[[noreturn]] void IntOverflow() { throw EIntOverflow(QStringLiteral("Integer-Überlauf")); }

}  // namespace

template <typename T>
int TNumberList<T>::FindAfter(int aLast, T value) const {
    // Checked first because aLast + 1 would overflow. With aLast = -1 the search starts at 0;
    // anything lower starts at a negative index, and Items raises the range error.
    if (aLast == std::numeric_limits<int>::max()) IntOverflow();
    for (int i = aLast + 1; i < Count(); ++i)
        if (Items(i) == value) return i;
    return -1;
}

// FindAfter is defined in this file alone, so other files can link only to the element types
// instantiated here.
template class TNumberList<int32_t>;
template class TNumberList<double>;

// ---- TLongList -------------------------------------------------------------------------------

bool TLongList::AddOnce(int32_t aValue) {
    if (Member(aValue)) return false;
    Add(aValue);
    return true;
}

// Removes the first match only; a value not in the list changes nothing.
void TLongList::DeleteVal(int32_t aValue) { Remove(aValue); }

int TLongList::IndexOf(int32_t aValue) const {
    for (int i = 0; i < Count(); ++i)
        if (fItems[i] == aValue) return i;
    return -1;
}

void TLongList::IncEnt(int aIndex) {
    CheckIndex(aIndex);
    // Tested before the increment, so the element keeps its value when the exception is raised.
    if (fItems[aIndex] == std::numeric_limits<int32_t>::max()) IntOverflow();
    ++fItems[aIndex];
}

void TLongList::DecEnt(int aIndex) {
    CheckIndex(aIndex);
    if (fItems[aIndex] == std::numeric_limits<int32_t>::min()) IntOverflow();
    --fItems[aIndex];
}

void TLongList::Copy(const TLongList& aOriginal) {
    // Without this, copying a list onto itself would clear it first and lose every element.
    if (&aOriginal == this) return;
    Clear();
    fItems = aOriginal.fItems;
}

void TLongList::InsertSorted(int32_t aValue) {
    Add(aValue);
    Sort();
}

bool TLongList::SameAs(const TLongList& aComp) const { return fItems == aComp.fItems; }

int TLongList::FindNext(int aLast, int32_t aValue) const { return FindAfter(aLast, aValue); }

QString TLongList::ToString(int aIndex) const { return QString::number(Items(aIndex)); }

// ---- TDoubleList -----------------------------------------------------------------------------

bool TDoubleList::AddOnce(double aValue) {
    if (Member(aValue)) return false;
    Add(aValue);
    return true;
}

bool TDoubleList::AddOnceEPS(double aValue, double aEPS) {
    if (MemberEPS(aValue, aEPS)) return false;
    Add(aValue);
    return true;
}

void TDoubleList::AddList(const TDoubleList& sourceList) {
    const std::vector<double> values = sourceList.fItems;  // safe even for the list itself
    fItems.insert(fItems.end(), values.begin(), values.end());
}

void TDoubleList::AddListAndAvoidMultipleEntries(const TDoubleList& sourceList) {
    const std::vector<double> values = sourceList.fItems;
    // AddOnce searches the growing list, so repeats within the source are dropped too: [1] with
    // [2, 2, 3] becomes [1, 2, 3].
    for (double v : values) AddOnce(v);
}

void TDoubleList::DeleteVal(double aValue) { Remove(aValue); }

int TDoubleList::IndexOf(double aValue) const {
    for (int i = 0; i < Count(); ++i)
        if (fItems[i] == aValue) return i;
    return -1;
}

int TDoubleList::IndexOf(double aValue, double aEPS) const {
    const double eps = Eps(aEPS);
    // The comparison is strict, so an aEPS of 0 finds nothing, not even an equal element.
    for (int i = 0; i < Count(); ++i)
        if (std::fabs(fItems[i] - aValue) < eps) return i;
    return -1;
}

void TDoubleList::IncEnt(int aIndex) {
    CheckIndex(aIndex);
    fItems[aIndex] += 1.0;
}

void TDoubleList::DecEnt(int aIndex) {
    CheckIndex(aIndex);
    fItems[aIndex] -= 1.0;
}

void TDoubleList::Copy(const TDoubleList& aOriginal) {
    if (&aOriginal == this) return;
    Clear();
    fItems = aOriginal.fItems;
}

void TDoubleList::InsertSorted(double aValue) {
    Add(aValue);
    Sort();
}

bool TDoubleList::SameAs(const TDoubleList& aComp) const {
    if (Count() != aComp.Count()) return false;
    for (int i = 0; i < Count(); ++i)
        if (fItems[i] != aComp.fItems[i]) return false;
    return true;
}

bool TDoubleList::SameAsEPS(const TDoubleList& aComp, double aEPS) const {
    if (Count() != aComp.Count()) return false;
    const double eps = Eps(aEPS);
    // Written as a negated < so that a NaN difference counts as unequal; >= would let it pass.
    for (int i = 0; i < Count(); ++i)
        if (!(std::fabs(fItems[i] - aComp.fItems[i]) < eps)) return false;
    return true;
}

int TDoubleList::FindNext(int aLast, double aValue) const { return FindAfter(aLast, aValue); }

QString TDoubleList::ToString(int aIndex) const { return FloatToStr(Items(aIndex)); }

// Each element either continues the run begun at runStart or closes it. With step 1, [1, 2, 3, 5]
// gives "1-3; 5": 3 reaches 4, short of 5, so the run ends there. The list is not sorted first,
// and a smaller neighbour also continues a run: [5, 1] gives "5-1".
QString TDoubleList::ToListString(double aMaxStep) const {
    QStringList entries;
    int runStart = 0;
    for (int i = 0; i < Count(); ++i) {
        bool continues = false;
        if (i < Count() - 1) {
            const double reach = fItems[i] + aMaxStep;
            // The second test accepts a neighbour exactly one step away even when rounding puts
            // the sum slightly below it, as with steps of 0.1.
            continues = reach > fItems[i + 1] || std::fabs(reach - fItems[i + 1]) < kDefaultEps;
        }
        if (continues) continue;
        if (runStart == i)
            entries << ToString(i);
        else
            entries << ToString(runStart) + QLatin1Char('-') + ToString(i);
        runStart = i + 1;
    }
    return entries.join(QStringLiteral("; "));
}
