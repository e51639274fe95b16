/*
 * Keeps the rows behind a list view: a list of all listed rows, a list of the visible ones, and
 * extra areas such as the favourites, whose shown rows are numbered ahead of the rest in one run
 * of display indexes. Rows are loaded late, when count or GetItem is first asked after
 * ReLoadNeeded. Changes end in ItemChanged, which drops the order, sorts and tells the listener
 * unless an update bracket is open; the outermost EndUpdate catches up. Filtern empties the
 * visible lists and refills them from the full ones. The Find methods walk the visible rows,
 * mostly with sorting held off.
 */
#include "ui/lists/QUORBaseListItems.h"

#include <algorithm>
#include <cstring>

#include "foundation/SBasics.h"
#include "foundation/winlog.h"
#include "platform/rtl/AbstractError.h"
#include "platform/rtl/ShortString.h"

namespace {

int CompareText(const QString& a, const QString& b) {
    return QString::compare(a, b, Qt::CaseInsensitive);
}

// Brings a result of any size down to -1, 0 or 1: 7 gives 1 - 0 = 1, -3 gives 0 - 1 = -1.
int Sign(int v) { return (v > 0) - (v < 0); }

// Sets a flag for the lifetime of the guard and gives the old value back.
class TFlagGuard {
public:
    // The old value is read in the initialiser list, before the body overwrites the flag; the
    // other way round the guard would restore its own value.
    TFlagGuard(bool& flag, bool value) : fFlag(flag), fOld(flag) { fFlag = value; }
    ~TFlagGuard() { fFlag = fOld; }
    // A copied guard would write the old value back a second time, at the wrong moment.
    TFlagGuard(const TFlagGuard&) = delete;
    TFlagGuard& operator=(const TFlagGuard&) = delete;

private:
    // Held by reference, so the flag must outlive the guard.
    bool& fFlag;
    bool fOld;
};

bool StartsWithIgnoreCase(const QString& text, const QString& s) {
    return text.startsWith(s, Qt::CaseInsensitive);
}

}  // namespace

TQUORBaseListItems::TQUORBaseListItems(TQUORListViewHost* owner, int infoSize, int keyInfoSize)
    : FColumnType(kColumnSettings, ct_Unspecified),
      FColumnFirstSortDir(kColumnSettings, cs_Unspecified),
      FOwner(owner),
      fLastupdateTime(Now()),
      FInfoSize(infoSize),
      FKeyInfoSize(keyInfoSize) {
    // Both lists are tied to the same store, since a visible row is the same object as the listed
    // one.
    FList.FollowStore(&fRows);
    FListAll.FollowStore(&fRows);
    fFavourites = FExtraAreas.Add(TExtraItemAreaType::Favourites);
    // Hidden areas are skipped when display indexes are worked out, so favourites shift nothing
    // until SetShowFavourites turns them on.
    fFavourites->SetShow(false);
    fFavourites->SetSort(true);
}

TQUORBaseListItems::~TQUORBaseListItems() {
    // The handlers go first: Clear would otherwise call them on an object that is being destroyed.
    OnItemClear = nullptr;
    OnFilterItemVisible = nullptr;
    OnChanged = nullptr;
    Clear();
}

void TQUORBaseListItems::AssertNotPainting() const {
    // While painting, no load may be pending and the order must be settled or sorting be held off,
    // because count and GetItem could otherwise change the rows under the view. Q_ASSERT_X does
    // nothing in builds without assertions.
    Q_ASSERT_X(fPainting == 0 || (!FLoadNeeded && (FSortOk || FAvoidSort)), "TQUORBaseListItems",
               "count or GetItem would load or sort while the list view paints");
}

// ---- Adding and removing --------------------------------------------------------------------

TQUORBaseListItem* TQUORBaseListItems::CreateItem(int keyInfoSize) {
    return new (*this) TQUORBaseListItem(this, FInfoSize, keyInfoSize);
}

// Shared start of Add and Insert; the row is marked as listed but is in neither list yet.
TQUORBaseListItem* TQUORBaseListItems::NewListed() {
    TQUORBaseListItem* item = CreateItem(FKeyInfoSize);
    if (OnCloneKeyInfo) item->SetOnCloneKeyInfo(OnCloneKeyInfo);
    item->InList = true;
    return item;
}

// A row goes into the full list in any case but into the visible one only if it is visible.
// ItemChanged may sort at once, so the new row need not stay last.
void TQUORBaseListItems::AppendListed(TQUORBaseListItem* item) {
    item->InList = true;
    FListAll.Add(item);
    if (item->Visible()) FList.Add(item);
    ItemChanged(nullptr);
}

// Outside an update bracket the listener is told before the caller has filled the row, so bulk
// filling belongs between BeginUpdate and EndUpdate.
TQUORBaseListItem* TQUORBaseListItems::Add() {
    TQUORBaseListItem* item = NewListed();
    AppendListed(item);
    return item;
}

TQUORBaseListItem* TQUORBaseListItems::Insert(int index) {
    TQUORBaseListItem* item = NewListed();
    // The index is clamped to each list by itself, as a filter can make the visible one shorter:
    // with 10 rows of which 3 are visible, index 5 means place 5 in the full list and place 3 in
    // the visible one.
    FListAll.Insert(std::clamp(index, 0, FListAll.Count()), item);
    FList.Insert(std::clamp(index, 0, FList.Count()), item);
    ItemChanged(nullptr);
    return item;
}

TQUORBaseListItem* TQUORBaseListItems::AddHeadline(const QString& caption, TColor bkgColor) {
    TQUORBaseListItem* item = Add();
    item->InUpdate = true;
    item->IsHeadLine = true;
    item->SetCaption(caption);
    // Colour 0 counts as not given and leaves the row's background as it was created.
    if (bkgColor != 0) item->SetBkgColor(bkgColor);
    item->InUpdate = false;
    return item;
}

TQUORBaseListItem* TQUORBaseListItems::AddEmpty(const QString& caption) {
    TQUORBaseListItem* item = Add();
    item->InUpdate = true;
    item->IsEmpty = true;
    item->SetCaption(caption);
    item->InUpdate = false;
    return item;
}

TQUORBaseListItem* TQUORBaseListItems::AddFavourite() {
    TQUORBaseListItem* item = CreateItem(FKeyInfoSize);
    if (OnCloneKeyInfo) item->SetOnCloneKeyInfo(OnCloneKeyInfo);
    // This mark tells the row from a favourite copy of a listed row: it has no listed counterpart,
    // and SetFilterFast keeps it instead of deleting it.
    item->SetOnlyFavourite(true);
    fFavourites->AllItems().Add(item);
    if (item->Visible()) fFavourites->VisibleItems().Add(item);
    ItemChanged(nullptr);
    return item;
}

// The row is in no list, so Clear does not delete it unless AddInList has taken it in before.
TQUORBaseListItem* TQUORBaseListItems::AddNotInList() { return CreateItem(FKeyInfoSize); }

void TQUORBaseListItems::AddInList(TQUORBaseListItem* item) {
    // A row taken in twice would stand twice in the full list, and Clear would delete it twice.
    if (!item || item->InList) return;
    AppendListed(item);
}

// Works by display position, so a row without one, such as a row that is filtered out, is left
// alone. Otherwise the row leaves its visible list by position and its full list by pointer, and
// only then is it deleted.
void TQUORBaseListItems::Delete(TQUORBaseListItem* item) {
    int p = IndexOf(item);
    if (p < 0) return;
    if (item->Favourite() && !item->OnlyFavourite()) {
        if (TQUORBaseListItem* copy = FindFavouriteCopy(item)) {
            fFavourites->VisibleItems().Remove(copy);
            fFavourites->AllItems().Remove(copy);
            delete copy;
            // Taking the copy out may have moved the row up: with favourites shown, the copy at 0
            // and the row at 5, the row is now at 4.
            p = IndexOf(item);
        }
    }
    bool done = false;
    for (int i = 0; i < FExtraAreas.Count() && !done; ++i) {
        TExtraItemArea* area = FExtraAreas[i];
        if (!area->Show()) continue;
        if (p < area->VisibleItems().Count()) {
            area->VisibleItems().Delete(p);
            area->AllItems().Remove(item);
            done = true;
        } else {
            // Turns the display index into one relative to the next area: index 4 behind an area
            // of 3 shown rows becomes 1.
            p -= area->VisibleItems().Count();
        }
    }
    if (!done) {
        FList.Delete(p);
        FListAll.Remove(item);
    }
    delete item;
    // Taking a row out leaves the others in order, so the listener is called directly, without the
    // sort that ItemChanged would do.
    if (FInUpdate == 0 && OnChanged) OnChanged(this);
}

void TQUORBaseListItems::Clear() {
    if (OnItemClear) OnItemClear(this);
    const auto listed = FListAll.Data();
    // Only the full lists are collected, since the visible ones hold the same rows and would lead
    // to double deletes. The lists are emptied before the first delete, so none of them ever holds
    // a freed row.
    std::vector<TQUORBaseListItem*> doomed(listed.begin(), listed.end());
    for (int i = 0; i < FExtraAreas.Count(); ++i) {
        const auto& all = FExtraAreas[i]->AllItems().Data();
        doomed.insert(doomed.end(), all.begin(), all.end());
        FExtraAreas[i]->AllItems().Clear();
        FExtraAreas[i]->VisibleItems().Clear();
    }
    FListAll.Clear();
    FList.Clear();
    for (TQUORBaseListItem* item : doomed) delete item;
    // Must be off before the notice below: a listener that asks for count should get the empty
    // list and not start a load.
    FLoadNeeded = false;
    try {
        ItemChanged(nullptr);
    } catch (const std::exception& e) {
        // The rows are gone either way; a failing listener must not stop the caller.
        SendLogLine(QStringLiteral("TQUORBaseListItems.Clear: %1").arg(ExceptionMessage(e)), 1);
    }
}

void TQUORBaseListItems::ReLoadNeeded() {
    // Until the pending load has run, further calls change nothing and send no notice.
    if (FLoadNeeded) return;
    // Called while the old rows still exist, so a handler can still read them.
    if (OnLoadNeeded) OnLoadNeeded(this);
    Clear();
    // Set after Clear, which resets it. The notice that follows makes the view ask for the count
    // again, and that starts the load.
    FLoadNeeded = true;
    ItemChanged(nullptr);
}

// ---- Loading and access ---------------------------------------------------------------------

void TQUORBaseListItems::DoLoad() {
    // Reset before the handlers run: OnLoad may ask for count or GetItem while it adds rows, and
    // with the flag still set that would start the load again from within.
    FLoadNeeded = false;
    if (OnLoadStarted) OnLoadStarted(this);
    if (OnLoad) OnLoad(this);
}

void TQUORBaseListItems::DoLoadFinished() {
    if (OnLoadFinished) OnLoadFinished(this);
}

void TQUORBaseListItems::LoadIfNeeded() {
    if (!FLoadNeeded) return;
    DoLoad();
    DoLoadFinished();
}

// Loads only if a load is pending; rows already loaded stay as they are unless ReLoadNeeded was
// called before.
void TQUORBaseListItems::ReloadItems() { LoadIfNeeded(); }

// Counts the rows at hand without starting a load, which makes it the variant for code that must
// not change the list.
int TQUORBaseListItems::Realcount() const {
    int n = FList.Count();
    for (int i = 0; i < FExtraAreas.Count(); ++i)
        if (FExtraAreas[i]->Show()) n += FExtraAreas[i]->VisibleItems().Count();
    return n;
}

int TQUORBaseListItems::count() {
    AssertNotPainting();
    LoadIfNeeded();
    return Realcount();
}

TQUORBaseListItem* TQUORBaseListItems::GetItem(int index) {
    AssertNotPainting();
    LoadIfNeeded();
    return GetRealItem(index);
}

// Finds the row behind a display index by subtracting the size of each shown area: with 2
// favourites shown, index 3 is place 1 of the visible list. A negative index matches no area and
// ends in the EListError, which names the index as it was passed.
TQUORBaseListItem* TQUORBaseListItems::GetRealItem(int index) {
    // Within an update, or with sorting held off, Sort returns early and the row is taken from the
    // order as it stands.
    if (!FSortOk) Sort();
    int i = index;
    for (int a = 0; a < FExtraAreas.Count(); ++a) {
        TExtraItemArea* area = FExtraAreas[a];
        if (!area->Show()) continue;
        if (i >= 0 && i < area->VisibleItems().Count()) return area->VisibleItems()[i];
        i -= area->VisibleItems().Count();
    }
    if (i < 0 || i >= FList.Count())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
    return FList[i];
}

// Same index arithmetic as GetRealItem, but it neither loads nor sorts and answers an index out of
// range with null.
TQUORBaseListItem* TQUORBaseListItems::PeekItem(int index) const {
    int i = index;
    for (int a = 0; a < FExtraAreas.Count(); ++a) {
        TExtraItemArea* area = FExtraAreas[a];
        if (!area->Show()) continue;
        if (i >= 0 && i < area->VisibleItems().Count()) return area->VisibleItems()[i];
        i -= area->VisibleItems().Count();
    }
    return i >= 0 && i < FList.Count() ? FList.Items(i) : nullptr;
}

// The reverse of PeekItem: gives the display index in the present order, or -1. It does not sort,
// so the next sort can make the answer out of date.
int TQUORBaseListItems::IndexOf(TQUORBaseListItem* item) const {
    int offset = 0;
    for (int a = 0; a < FExtraAreas.Count(); ++a) {
        TExtraItemArea* area = FExtraAreas[a];
        if (!area->Show()) continue;
        const int p = area->VisibleItems().IndexOf(item);
        if (p >= 0) return offset + p;
        offset += area->VisibleItems().Count();
    }
    const int p = FList.IndexOf(item);
    return p < 0 ? -1 : offset + p;
}

// Case counts here, and a pending load is carried out first; the first match in display order
// wins.
int TQUORBaseListItems::IndexOf(const QString& caption) {
    const int n = count();
    for (int i = 0; i < n; ++i)
        if (GetItem(i)->Text() == caption) return i;
    return -1;
}

int TQUORBaseListItems::IndexOfIgnoreCase(const QString& caption) {
    const int n = count();
    for (int i = 0; i < n; ++i)
        if (CompareText(GetItem(i)->Text(), caption) == 0) return i;
    return -1;
}

int TQUORBaseListItems::SelectedCount() {
    int n = 0;
    const int c = count();
    for (int i = 0; i < c; ++i)
        if (GetItem(i)->Selected()) ++n;
    return n;
}

// Includes favourites that are filtered out or whose area is hidden.
int TQUORBaseListItems::FavouritesCount() const { return fFavourites->AllItems().Count(); }

// ---- Update bracket -------------------------------------------------------------------------

void TQUORBaseListItems::EndUpdate() {
    // Only the call that brings the counter to 0 goes on. A call without a matching BeginUpdate
    // leaves it at 0 and still sends the closing notices.
    if (FInUpdate > 0) --FInUpdate;
    if (FInUpdate != 0) return;
    // The counter is 0 by now, so Sort does its work here instead of merely setting this flag
    // again.
    if (FSortOnEndUpdate) {
        FSortOnEndUpdate = false;
        Sort();
    }
    ItemChanged(nullptr);
    if (OnEndUpdate) OnEndUpdate(nullptr);
}

void TQUORBaseListItems::ItemChanged(TQUORBaseListItem* item) {
    // Dropped even within an update or a filter run; Filtern sets it again afterwards if the order
    // still holds.
    FSortOk = false;
    // A filter run puts its old time back, and an update stamps once at its end: asking the
    // clock for each of their rows would only cost.
    if (!FJetztAmFiltern && FInUpdate == 0) fLastupdateTime = Now();
    if (FInUpdate == 0 && OnChanged) {
        // The view reads the rows on this notice: the order is settled before, never while it
        // paints.
        if (!FAvoidSort && !FJetztAmFiltern) Sort();
        OnChanged(this);
    }
    // The copy in the favourites is a row of its own and has to be brought up to date by hand. A
    // row that is only a favourite has no such copy.
    if (item && item->Favourite() && !item->OnlyFavourite())
        if (TQUORBaseListItem* copy = FindFavouriteCopy(item)) copy->Assign(item);
}

// ---- Order ----------------------------------------------------------------------------------

void TQUORBaseListItems::SetOnDefaultSort(TQUORListUserSortEvent v) {
    FOnDefaultSort = std::move(v);
    // Matters only while no other order is chosen. No notice goes out; the next GetRealItem sorts.
    if (FOnDefaultSort && FSortType == stNone) FSortOk = false;
}

// Tries the orders from the most special to the most general: default or user order, the view's
// comparison for the column, OnColumnSort, then the built-in one by column type. FSortUp is
// applied to the built-in comparison only; the others have to handle the direction themselves.
int TQUORBaseListItems::CompareItems(TQUORBaseListItem* i1, TQUORBaseListItem* i2) {
    if (i1 == i2) return 0;
    if (FSortType == stNone && !FOnDefaultSort) return 0;
    // Decided before the direction comes in, so temporary rows stay at the end in descending order
    // too.
    if (i1->Temporary != i2->Temporary) return i1->Temporary ? 1 : -1;
    if (FSortType == stNone) return FOnDefaultSort(i1, i2);
    if (FSortType == stUser) return FOnUserSort ? FOnUserSort(i1, i2) : 0;
    if (FOwner && FSortColumn >= 0 && FSortColumn < FOwner->ColumnCount())
        if (auto cmp = FOwner->ColumnSortCompare(FSortColumn)) return cmp(i1, i2);
    if (OnColumnSort) {
        // A handler sets this to false to pass the pair on to the built-in comparison.
        bool sorted = true;
        const int r = OnColumnSort(FSortColumn, i1, i2, sorted);
        if (sorted) return r;
    }
    // Full rows come first in both directions and are compared among themselves by column 0.
    if (i1->FullRow != i2->FullRow) return i1->FullRow ? -1 : 1;
    const int column = i1->FullRow ? 0 : FSortColumn;
    const QString a = i1->GetCol(column);
    const QString b = i2->GetCol(column);
    int r = 0;
    switch (GetColumnType(column)) {
        case ct_Number: {
            double x = 0, y = 0;
            // Numbers come before texts that are none: "9", "10", "n/a" going up. The direction
            // turns this round as well, giving "n/a", "10", "9" going down.
            const bool nx = TryTextToDouble(a, x), ny = TryTextToDouble(b, y);
            if (nx && ny)
                r = x < y ? -1 : (x > y ? 1 : 0);
            else if (nx != ny)
                r = nx ? -1 : 1;
            else
                r = CompareText(a, b);
            break;
        }
        case ct_Mixed:
            r = CompareNatural(a, b);
            break;
        default:
            r = CompareText(a, b);
            break;
    }
    // Equal texts fall back on the check mark; going up, 0 - 1 = -1 puts the unchecked row first.
    if (r == 0) r = int(i1->GetColumnChecked(column)) - int(i2->GetColumnChecked(column));
    return FSortUp ? r : -r;
}

// Takes one of three ways: the view's comparison, CompareItems for the default and user orders and
// for OnColumnSort, or prepared keys for the built-in column order. A change to the built-in rules
// in CompareItems has to be made in the key comparison too.
void TQUORBaseListItems::SortList(TItemList& list) {
    const int n = list.Count();
    if (n < 2) return;
    // The view's comparison of the column, asked once for the whole sort: CompareItems asks
    // for it in every comparison.
    TListSortCompareFunction viewCompare;
    if (FSortType == stColumn && FOwner && FSortColumn >= 0 && FSortColumn < FOwner->ColumnCount())
        viewCompare = FOwner->ColumnSortCompare(FSortColumn);
    if (viewCompare) {
        list.Sort([&viewCompare](TQUORBaseListItem* a, TQUORBaseListItem* b) {
            if (a == b) return 0;
            // CompareItems is bypassed here, so its rule for temporary rows is repeated.
            if (a->Temporary != b->Temporary) return a->Temporary ? 1 : -1;
            return viewCompare(a, b);
        });
        return;
    }
    const bool builtIn = FSortType == stColumn && !OnColumnSort;
    if (!builtIn) {
        list.Sort(
            [this](TQUORBaseListItem* a, TQUORBaseListItem* b) { return CompareItems(a, b); });
        return;
    }
    // The built-in column comparison with each row's key read once: the same order as
    // CompareItems, without reading, folding and parsing the texts in every comparison (an
    // ordinal comparison of case-folded texts is the case-insensitive one).
    struct Key {
        TQUORBaseListItem* item;
        QString text;
        double number;
        bool temporary, fullRow, isNumber, checked;
    };
    std::vector<Key> keys;
    keys.reserve(size_t(n));
    for (TQUORBaseListItem* item : list.Data()) {
        const int column = item->FullRow ? 0 : FSortColumn;
        Key k{item,  item->GetCol(column),          0, item->Temporary, item->FullRow,
              false, item->GetColumnChecked(column)};
        const TQUORColumnType type = GetColumnType(column);
        // The number is parsed from the text as read, before the folding below changes it.
        if (type == ct_Number) k.isNumber = TryTextToDouble(k.text, k.number);
        // Mixed columns keep the text as it is, because CompareItems also passes the unfolded text
        // to CompareNatural.
        if (type != ct_Mixed) k.text = k.text.toCaseFolded();
        keys.push_back(std::move(k));
    }
    // A column beyond the settings raises ERangeError in GetColumnType, while the list is still
    // untouched.
    const TQUORColumnType typeOther = GetColumnType(FSortColumn);
    const TQUORColumnType typeFull = GetColumnType(0);
    const bool up = FSortUp;
    std::stable_sort(keys.begin(), keys.end(), [&](const Key& x, const Key& y) {
        // The two differ here, so y being temporary means that x is not and goes first.
        if (x.temporary != y.temporary) return y.temporary;
        if (x.fullRow != y.fullRow) return x.fullRow;
        int r = 0;
        switch (x.fullRow ? typeFull : typeOther) {
            case ct_Number:
                if (x.isNumber && y.isNumber)
                    r = x.number < y.number ? -1 : (x.number > y.number ? 1 : 0);
                else if (x.isNumber != y.isNumber)
                    r = x.isNumber ? -1 : 1;
                else
                    r = QString::compare(x.text, y.text);
                break;
            case ct_Mixed:
                r = CompareNatural(x.text, y.text);
                break;
            default:
                r = QString::compare(x.text, y.text);
                break;
        }
        if (r == 0) r = int(x.checked) - int(y.checked);
        // Equal rows give false in both directions, as a strict order requires, and the stable
        // sort then leaves them as they stood. Negating an up result for down would break this.
        return up ? r < 0 : r > 0;
    });
    std::vector<TQUORBaseListItem*> order;
    order.reserve(size_t(n));
    for (const Key& k : keys) order.push_back(k.item);
    list.SetData(std::move(order));
}

void TQUORBaseListItems::Sort() {
    if (FAvoidSort) return;
    // Many changes within a bracket thus cost one sort at its end. FSortOk stays unset until then.
    if (FInUpdate > 0) {
        FSortOnEndUpdate = true;
        return;
    }
    // Set before the work starts: handlers and comparisons that call GetItem during the sort would
    // otherwise start another one.
    FSortOk = true;
    if (FSortType == stNone && !FOnDefaultSort) return;
    TFlagGuard inSort(FInSort, true);
    const bool multi = FOwner && FOwner->MultiSelect();
    std::vector<TQUORBaseListItem*> saved;
    TQUORBaseListItem* selected = nullptr;
    if (SortSaveSelected) {
        // The selection is remembered by row and not by index, as the rows are about to move.
        if (multi) saved = FOwner->SelectedSave();
        if (OnSelectedItem) OnSelectedItem(this, selected);
    }
    // Happens even when SortSaveSelected is off; with multiple selection the selection is then
    // lost on sorting.
    if (multi) FOwner->ClearSelection();
    if (FOwner && FOwner->HasItemNeedData()) {
        // A view that supplies row data on demand fills all rows first, so that the comparisons do
        // not read texts still missing.
        for (TQUORBaseListItem* item : FListAll.Data()) {
            item->InUpdate = true;
            FOwner->ItemNeedData(item);
            item->InUpdate = false;
        }
    }
    // Different lengths mean that a filter hides rows. Then only the visible list is sorted and
    // the full one keeps its old order, which Filtern must know when it next fills the visible
    // list from it.
    FNeedSortOnFilter = FList.Count() != FListAll.Count();
    if (FNeedSortOnFilter) {
        SortList(FList);
    } else {
        SortList(FListAll);
        // With nothing hidden, both lists hold the same rows, so one sort serves for both.
        FList.Assign(FListAll);
    }
    FLastSortColumn = FSortColumn;
    for (int i = 0; i < FExtraAreas.Count(); ++i) {
        TExtraItemArea* area = FExtraAreas[i];
        if (area->Sort() && area->AllItems().Count() > 1) {
            SortList(area->AllItems());
            // The visible rows follow the order of all rows.
            std::vector<TQUORBaseListItem*> visible;
            for (TQUORBaseListItem* item : area->AllItems().Data())
                if (area->VisibleItems().Contains(item)) visible.push_back(item);
            area->VisibleItems().SetData(std::move(visible));
        }
    }
    if (SortSaveSelected) {
        if (multi) {
            FOwner->ClearSelection();
            FOwner->SelectedRestore(saved);
        }
        if (selected && OnSelectItem) OnSelectItem(this, selected);
    }
}

// Orders the rows a single time: with stNone no column or user order sorts over the result. A
// default order, if set, still applies, since stNone falls back to it when the bracket closes.
void TQUORBaseListItems::SortOnce(const TListSortCompareFunction& compare) {
    BeginUpdate();
    FSortType = stNone;
    if (FList.Count() == FListAll.Count()) {
        FListAll.Sort(compare);
        FList.Assign(FListAll);
    } else {
        FList.Sort(compare);
    }
    EndUpdate();
}

// The rows are looked up in each list separately, as a filter gives them different places, and a
// list that lacks one of them is left alone. No notice is sent.
void TQUORBaseListItems::Swap(TQUORBaseListItem* item1, TQUORBaseListItem* item2) {
    const int a = FList.IndexOf(item1), b = FList.IndexOf(item2);
    if (a >= 0 && b >= 0) FList.Exchange(a, b);
    const int c = FListAll.IndexOf(item1), d = FListAll.IndexOf(item2);
    if (c >= 0 && d >= 0) FListAll.Exchange(c, d);
    FSortOk = false;
}

// The rows stay as they last stood unless a default order is set; the order in which they were
// added is not brought back.
void TQUORBaseListItems::SetNoSort() {
    FSortType = stNone;
    ItemChanged(nullptr);
}

// The direction is not touched; FSortUp keeps its last value.
void TQUORBaseListItems::SetColumnSort(int column) {
    FSortType = stColumn;
    FSortColumn = column;
    ItemChanged(nullptr);
}

void TQUORBaseListItems::SetUserSort(TQUORListUserSortEvent proc) {
    FSortType = stUser;
    FOnUserSort = std::move(proc);
    ItemChanged(nullptr);
}

namespace {
// Index of a per-column setting; a column beyond the settings is a range error.
size_t ColumnSetting(int index) {
    if (index < 0 || index >= TQUORBaseListItems::kColumnSettings)
        throw ERangeError(QStringLiteral("Range check error"));
    return size_t(index);
}
}  // namespace

void TQUORBaseListItems::SetColumnType(int index, TQUORColumnType value) {
    FColumnType[ColumnSetting(index)] = value;
}

TQUORColumnType TQUORBaseListItems::GetColumnType(int index) const {
    return FColumnType[ColumnSetting(index)];
}

void TQUORBaseListItems::SetColumnFirstSortDir(int index, TQUORColumnFirstSortDir value) {
    FColumnFirstSortDir[ColumnSetting(index)] = value;
}

TQUORColumnFirstSortDir TQUORBaseListItems::GetColumnFirstSortDir(int index) const {
    return FColumnFirstSortDir[ColumnSetting(index)];
}

// ---- Filtering ------------------------------------------------------------------------------

void TQUORBaseListItems::Filtern(TItemsFiltertyp filtertyp, const QString& filtertext,
                                 const TQUORListIsItemSelectedEvent& cancelproc) {
    // Handlers called during the run may ask for a filter again; such a call is ignored.
    if (FJetztAmFiltern) return;
    const TDateTime oldTime = fLastupdateTime;
    struct TRunGuard {
        TQUORBaseListItems& c;
        TDateTime time;
        ~TRunGuard() {
            // Runs on every way out, exceptions included. Filtering changes what is shown and not
            // the rows' data, so the time of the last change is put back.
            c.fLastupdateTime = time;
            c.FJetztAmFiltern = false;
        }
    } runGuard{*this, oldTime};
    FJetztAmFiltern = true;
    const QString text = filtertext.toLower();
    const TSortType oldType = FSortType;
    TQUORListUserSortEvent oldDefault = FOnDefaultSort;
    const bool wasSorted = FSortOk;
    // With both orders off, the rows go back in the order in which they are walked. The old
    // settings return before EndUpdate.
    FOnDefaultSort = nullptr;
    FSortType = stNone;
    BeginUpdate();
    SetFilterFast();
    QStringList words;
    if (!OnFilterItemVisible) {
        const int n = TokenCount(QLatin1Char(' '), text);
        // Tokens are numbered from 1. Blank ones are dropped because every text contains the empty
        // string, so they would filter nothing.
        for (int i = 1; i <= n; ++i) {
            const QString w = GetToken(QLatin1Char(' '), i, text).trimmed();
            if (!w.isEmpty()) words << w;
        }
    }
    // The rows to walk are taken first: making them visible changes the visible lists only.
    const auto listed = FListAll.Data();
    // Collected after SetFilterFast, which deletes the favourite copies; a list made before it
    // would hold freed rows.
    std::vector<TQUORBaseListItem*> walk(listed.begin(), listed.end());
    for (int i = 0; i < FExtraAreas.Count(); ++i) {
        const auto& all = FExtraAreas[i]->AllItems().Data();
        walk.insert(walk.end(), all.begin(), all.end());
    }
    bool cancelled = false;
    // A blank text filters nothing by itself, but the extra filters below still have their say.
    const bool byText = filtertyp == ift_filter && !text.trimmed().isEmpty();
    for (TQUORBaseListItem* item : walk) {
        if (cancelproc && !cancelled) {
            cancelproc(this, item, cancelled);
            // The visible lists were emptied at the start, so the rows not reached stay out of
            // them after a cancel.
            if (cancelled) break;
        }
        bool visible = filtertyp != ift_keine;
        if (byText) {
            if (OnFilterItemVisible) {
                OnFilterItemVisible(this, item, visible);
            } else if (!words.isEmpty()) {
                visible = false;
                const int columns = item->SubItems().Count();
                // Column 0 comes on top of the sub texts, hence <=: 3 sub texts mean columns 0 to
                // 3. All words must occur in the same column, in any order: "red car" finds "Car,
                // red" but not "red" in one column and "car" in the next.
                for (int c = 0; c <= columns && !visible; ++c) {
                    const QString col = item->GetCol(c).toLower();
                    visible = std::all_of(words.begin(), words.end(),
                                          [&](const QString& w) { return col.contains(w); });
                }
            }
        }
        // Each extra filter receives the verdict so far and may overturn it, so the one added last
        // decides.
        for (const auto& f : fExtraFilter) f.second(this, item, visible);
        item->SetVisible(visible);
    }
    // Back in place before EndUpdate, whose sort must use the real order.
    FOnDefaultSort = std::move(oldDefault);
    FSortType = oldType;
    // The last sort reached only the visible rows, so rows taken from the full list are not in
    // order.
    if (FNeedSortOnFilter) FSortOnEndUpdate = true;
    EndUpdate();
    // EndUpdate dropped the flag through ItemChanged, yet the rows were walked in sorted order or
    // have just been sorted. Without this the next GetItem would sort once more.
    if (wasSorted) FSortOk = true;
    if (FOwner) FOwner->ClearSelection();
}

int TQUORBaseListItems::ExtraFilterAdd(TQUORListIsItemSelectedEvent filter) {
    fExtraFilter.emplace_back(fNextExtraFilter, std::move(filter));
    // Handles only count up, so removing one filter never changes the handle of another.
    return fNextExtraFilter++;
}

void TQUORBaseListItems::ExtraFilterRemove(int handle) {
    auto it = std::find_if(fExtraFilter.begin(), fExtraFilter.end(),
                           [handle](const auto& f) { return f.first == handle; });
    // An unknown handle, or one already removed, is ignored.
    if (it != fExtraFilter.end()) fExtraFilter.erase(it);
}

void TQUORBaseListItems::SetFilterFast() {
    FList.Clear();
    for (int i = 0; i < FExtraAreas.Count(); ++i) FExtraAreas[i]->VisibleItems().Clear();
    TItemList& favs = fFavourites->AllItems();
    // Runs backwards so that deleting an entry does not shift those still to be visited. Only
    // copies of listed rows go; they are made again when their row returns to the visible list.
    for (int i = favs.Count() - 1; i >= 0; --i) {
        TQUORBaseListItem* item = favs[i];
        if (!item->OnlyFavourite()) {
            favs.Delete(i);
            delete item;
        }
    }
    fClearedForFilter = true;
}

// Appends without looking for the row or its place, so it relies on lists emptied by SetFilterFast
// and on rows arriving in order.
void TQUORBaseListItems::InsertIntoVisibleFast(TQUORBaseListItem* item) {
    if (item->OnlyFavourite()) {
        fFavourites->VisibleItems().Add(item);
    } else {
        FList.Add(item);
        if (item->Favourite()) AddToFavourites(item);
    }
    ItemChanged(nullptr);
}

void TQUORBaseListItems::InsertIntoVisible(TQUORBaseListItem* item) {
    const int a = FListAll.IndexOf(item);
    if (a >= 0 && !FList.Contains(item)) {
        // The place in the full list is only an upper guess when rows are hidden: row 7 with 3
        // visible rows goes to place 3.
        FList.Insert(std::min(a, FList.Count()), item);
        if (item->Favourite()) AddToFavourites(item);
    }
    ItemChanged(nullptr);
}

void TQUORBaseListItems::DeleteFromVisible(TQUORBaseListItem* item) {
    if (!FList.Contains(item)) return;
    // The favourite copy goes along with its row; the notice below covers both.
    if (item->Favourite()) DeleteFromFavourite(item);
    FList.Remove(item);
    ItemChanged(nullptr);
}

void TQUORBaseListItems::DeleteFromFavourite(TQUORBaseListItem* item) {
    TQUORBaseListItem* copy = FindFavouriteCopy(item);
    if (!copy) return;
    // Deselected while the copy is still alive and in its lists; after the delete there would be
    // nothing left to deselect. The notice is left to the caller.
    if (copy->Selected()) copy->SetSelected(false);
    fFavourites->VisibleItems().Remove(copy);
    fFavourites->AllItems().Remove(copy);
    delete copy;
}

// ---- Favourites -----------------------------------------------------------------------------

void TQUORBaseListItems::AddToFavourites(TQUORBaseListItem*) { AbstractErrorProc(); }

void TQUORBaseListItems::RemoveFromFavourites(TQUORBaseListItem* item) {
    TQUORBaseListItem* copy = FindFavouriteCopy(item);
    if (!copy) return;
    fFavourites->VisibleItems().Remove(copy);
    fFavourites->AllItems().Remove(copy);
    delete copy;
    ItemChanged(nullptr);
}

TQUORBaseListItem* TQUORBaseListItems::FindFavouriteCopy(TQUORBaseListItem* item) const {
    // A copy is known by its parent, the listed row it stands for. The search goes through all
    // favourites, including those not visible.
    for (TQUORBaseListItem* f : fFavourites->AllItems().Data())
        if (f->Parent() == item) return f;
    return nullptr;
}

void TQUORBaseListItems::SetShowFavourites(bool v) {
    if (v == fFavourites->Show()) return;
    // Moves the display index of every listed row by the number of visible favourites: with 2 of
    // them, row 0 becomes row 2. Indexes kept from before are no longer valid.
    fFavourites->SetShow(v);
    ItemChanged(nullptr);
}

// ---- Finding --------------------------------------------------------------------------------

template <class Pred>
TQUORBaseListItem* TQUORBaseListItems::FindVisible(Pred pred, TWinStatusTick* stat) {
    // GetItem would sort if the order is open, which could cost time and move rows during the
    // walk. The guard prevents that and resets the flag even if pred throws; a pending load still
    // runs.
    TFlagGuard avoid(FAvoidSort, true);
    const int n = count();
    for (int i = 0; i < n; ++i) {
        TQUORBaseListItem* item = GetItem(i);
        if (pred(item)) return item;
        if (stat) stat->idle();
    }
    return nullptr;
}

TQUORBaseListItem* TQUORBaseListItems::FindCaption(const QString& caption, bool partial) {
    // Every text starts with the empty string, so a partial search for it would hit the first row.
    if (caption.isEmpty()) return nullptr;
    return FindVisible([&](TQUORBaseListItem* item) {
        const QString c = item->GetCol(0);
        return partial ? StartsWithIgnoreCase(c, caption) : CompareText(c, caption) == 0;
    });
}

TQUORBaseListItem* TQUORBaseListItems::FindSubitem(int subitem, const QString& text, bool partial) {
    if (text.isEmpty()) return nullptr;
    return FindVisible([&](TQUORBaseListItem* item) {
        // Sub text number subitem (from 0): rows with no more sub texts than that are skipped.
        if (subitem < 0 || item->SubItems().Count() <= subitem) return false;
        const QString c = item->SubItems()[subitem];
        return partial ? StartsWithIgnoreCase(c, text) : CompareText(c, text) == 0;
    });
}

// Sorting stays active here, unlike in FindVisible, because which match comes first depends on the
// order. An empty s matches the first row.
TQUORBaseListItem* TQUORBaseListItems::FindNearest(const QString& s, QString& nearest, int column) {
    nearest.clear();
    const int n = count();
    for (int i = 0; i < n; ++i) {
        TQUORBaseListItem* item = GetItem(i);
        const QString c = item->GetCol(column);
        if (StartsWithIgnoreCase(c, s)) {
            nearest = c;
            return item;
        }
    }
    return nullptr;
}

TQUORBaseListItem* TQUORBaseListItems::FindNearestFast(const QString& s, QString& nearest,
                                                       int column, int startAt) {
    nearest.clear();
    const int n = count();
    // A negative startAt means to go on from the last hit, which is close by when the user types
    // one more letter.
    if (startAt >= 0) FindNearestPos = startAt;
    // The list may have become shorter since the last hit.
    if (FindNearestPos >= n) FindNearestPos = 0;
    const int p = FindNearestPos;
    auto test = [&](int i) -> TQUORBaseListItem* {
        TQUORBaseListItem* item = GetItem(i);
        const QString c = item->GetCol(column);
        if (!StartsWithIgnoreCase(c, s)) return nullptr;
        nearest = c;
        FindNearestPos = i;
        return item;
    };
    // Spreads out from p to both sides, the lower one first: p = 5 with 8 rows tests 4, 5, 3, 6,
    // 2, 7, 1, 0. Each row is tested once, and the hit is the one nearest to p, not the first in
    // the list. An empty list ends the loop at once.
    for (int k = 0; p - 1 - k >= 0 || p + k < n; ++k) {
        if (p - 1 - k >= 0)
            if (TQUORBaseListItem* item = test(p - 1 - k)) return item;
        if (p + k < n)
            if (TQUORBaseListItem* item = test(p + k)) return item;
    }
    return nullptr;
}

TQUORBaseListItem* TQUORBaseListItems::FindInfo(const void* info,
                                                const TQUORItemInfoCompare& compare,
                                                TWinStatusTick*) {
    // The row's block is the first argument and the sought one the second; one-sided comparisons
    // such as ComparePartStBezeich depend on this order.
    return FindVisible([&](TQUORBaseListItem* item) { return compare(item->Info(), info) == 0; });
}

TQUORBaseListItem* TQUORBaseListItems::FindKeyInfo(const void* info,
                                                   const TQUORItemInfoCompare& compare,
                                                   TWinStatusTick* stat) {
    return FindVisible([&](TQUORBaseListItem* item) { return compare(item->KeyInfo(), info) == 0; },
                       stat);
}

TQUORBaseListItem* TQUORBaseListItems::FindKeyInterfaceItem(
    const std::shared_ptr<void>& interfaceToFind, const TQUORItemKeyInterfaceCompare& compare,
    TWinStatusTick* stat) {
    return FindVisible(
        [&](TQUORBaseListItem* item) {
            return compare(item->GetKeyInterface(), interfaceToFind) == 0;
        },
        stat);
}

TQUORBaseListItem* TQUORBaseListItems::FindTag(int tag) {
    return FindVisible([&](TQUORBaseListItem* item) { return item->Tag == tag; });
}

TQUORBaseListItem* TQUORBaseListItems::FindTag2(int tag) {
    return FindVisible([&](TQUORBaseListItem* item) { return item->Tag2 == tag; });
}

TQUORBaseListItem* TQUORBaseListItems::FindTag12(int tag1, int tag2) {
    return FindVisible(
        [&](TQUORBaseListItem* item) { return item->Tag == tag1 && item->Tag2 == tag2; });
}

// Goes straight to the full list, so it also finds rows that are filtered out, starts no load and
// does not see rows that are only favourites.
TQUORBaseListItem* TQUORBaseListItems::FindTagInAllItems(int tag) const {
    for (TQUORBaseListItem* item : FListAll.Data())
        if (item->Tag == tag) return item;
    return nullptr;
}

TQUORBaseListItem* TQUORBaseListItems::FindData(void* data, const TQUORItemInfoCompare& compare) {
    return FindVisible([&](TQUORBaseListItem* item) {
        // Without a comparison the pointers themselves must be equal.
        return compare ? compare(item->Data, data) == 0 : item->Data == data;
    });
}

// An empty text is not turned away as in FindCaption: it finds the first row whose info text is
// empty.
TQUORBaseListItem* TQUORBaseListItems::FindInfoText(const QString& infoText) {
    return FindVisible(
        [&](TQUORBaseListItem* item) { return CompareText(item->Infotext(), infoText) == 0; });
}

TQUORBaseListItem* TQUORBaseListItems::FindInfoObject(TObject* infoObject) {
    return FindVisible([&](TQUORBaseListItem* item) { return item->InfoObject() == infoObject; });
}

TQUORBaseListItem* TQUORBaseListItems::FindStmObject(TQuorBaseStmObject* stmObject) {
    return FindVisible([&](TQUORBaseListItem* item) { return item->StmObject() == stmObject; });
}

// Takes the result of a Find method as it is; null means nothing was found and leaves the
// selection alone.
bool TQUORBaseListItems::GotoItem(TQUORBaseListItem* item) {
    if (!item) return false;
    item->SetSelected(true);
    return true;
}

bool TQUORBaseListItems::GotoCaption(const QString& caption, bool partial) {
    return GotoItem(FindCaption(caption, partial));
}

bool TQUORBaseListItems::GotoInfo(const void* info, const TQUORItemInfoCompare& compare) {
    return GotoItem(FindInfo(info, compare));
}

bool TQUORBaseListItems::GotoKeyInfo(const void* info, const TQUORItemInfoCompare& compare) {
    return GotoItem(FindKeyInfo(info, compare));
}

bool TQUORBaseListItems::GotoKeyInterface(const std::shared_ptr<void>& iface,
                                          const TQUORItemKeyInterfaceCompare& compare) {
    return GotoItem(FindKeyInterfaceItem(iface, compare));
}

// ---- Block comparisons ----------------------------------------------------------------------

namespace {

// Reads a string whose first byte is its length, 0 to 255: the bytes 3, 'A', 'B', 'C' give "ABC".
// The pointer must not be null, and as many bytes as stated must follow it.
QByteArray ShortStringAt(const void* p) {
    const auto* b = static_cast<const uint8_t*>(p);
    return QByteArray(reinterpret_cast<const char*>(b + 1), b[0]);
}

QString AnsiText(const QByteArray& b) { return QString::fromLatin1(b); }

// Orders by unsigned byte values; if one text is the start of the other, the shorter comes first,
// so "AB" is before "ABC".
int ByteCompare(const QByteArray& a, const QByteArray& b) {
    const int n = int(std::min(a.size(), b.size()));
    const int r = n > 0 ? std::memcmp(a.constData(), b.constData(), size_t(n)) : 0;
    if (r != 0) return Sign(r);
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

}  // namespace

// Like the comparisons below, it expects both blocks to begin with a length-prefixed string and
// reads nothing after it. Case does not count.
int TQUORBaseListItems::CompareByStkey(const void* item1, const void* item2) {
    return CompareText(AnsiText(ShortStringAt(item1)), AnsiText(ShortStringAt(item2)));
}

int TQUORBaseListItems::CompareByStHerstkey(const void* item1, const void* item2) {
    return CompareByStkey(item1, item2);
}

int TQUORBaseListItems::CompareByStBezeich(const void* item1, const void* item2) {
    // Bytes are compared as they are, so case counts here.
    return ByteCompare(ShortStringAt(item1), ShortStringAt(item2));
}

// Tells whether the second text occurs within the first, ignoring case. It answers only 0 or 1 and
// is not symmetric, so it serves for finding and not for sorting. An empty second text matches
// everything.
int TQUORBaseListItems::ComparePartStBezeich(const void* item1, const void* item2) {
    const QByteArray a = ShortStringAt(item1).toUpper(), b = ShortStringAt(item2).toUpper();
    return a.contains(b) ? 0 : 1;
}

int TQUORBaseListItems::CompareByProflistKey(const void* item1, const void* item2) {
    // Trimming comes before the cut, so leading blanks do not use up the 49 bytes. Keys that
    // differ only after byte 49 count as equal.
    return CompareText(AnsiText(UpperTrimDos(ShortStringAt(item1)).left(49)),
                       AnsiText(UpperTrimDos(ShortStringAt(item2)).left(49)));
}

int TQUORBaseListItems::CompareByProflistKeyPartial(const void* item1, const void* item2) {
    QByteArray a = ShortStringAt(item1).left(49), b = ShortStringAt(item2).left(49);
    const qsizetype n = std::min(a.size(), b.size());
    // Both are cut to the shorter length, so one key only has to begin with the other: "AB" and
    // "ABC" give 0, and an empty key matches any. Case counts, unlike in CompareByProflistKey.
    return ByteCompare(a.left(n), b.left(n));
}

// ---- Settings -------------------------------------------------------------------------------

void TQUORBaseListItems::SetInfoSize(int v) {
    // Setting the present size again is allowed even while the list is filled.
    if (v == FInfoSize) return;
    if (FListAll.Count() > 0 || FList.Count() > 0)
        throw Exception(
            QStringLiteral("TQUORBaseListItems.SetInfoSize: Änderung der Info-Grösse "
                           "bei gefüllter Liste nicht möglich."));
    // Rows get this size when CreateItem makes them, which is why it may not change while there
    // are rows of the old size.
    FInfoSize = v;
}

void TQUORBaseListItems::SetKeyInfoSize(int v) {
    if (v == FKeyInfoSize) return;
    if (FListAll.Count() > 0 || FList.Count() > 0)
        throw Exception(
            QStringLiteral("TQUORBaseListItems.SetKeyInfoSize: Änderung der "
                           "Key-Info-Grösse bei gefüllter Liste nicht möglich."));
    // Likewise passed to each row when it is created, so it takes effect for later rows only.
    FKeyInfoSize = v;
}
