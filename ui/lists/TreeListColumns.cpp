/*
 * Keeps the columns in collection order in fItems and their display order in each column's
 * fSortIndex, which is meant to stay a permutation of 0 to Count() - 1. Setters ignore an
 * unchanged value and otherwise report change flags to the collection's Changed, which passes them
 * to OnChange at once or gathers them while an update is open. Operations with several steps open
 * such an update, so the listener hears of them once, after both orders agree again.
 */
#include "ui/lists/TreeListColumns.h"

#include <algorithm>

#include "ui/lists/TreeListviewBase.h"

namespace {
constexpr TTreeListParts kHeaderSize{TTreeListPart::HeaderSize};
}

// The count is read before the column is inserted, so a new column is displayed last wherever it
// enters the collection: Insert(0) into three columns gives Index 0 and SortIndex 3.
TTreeListColumn::TTreeListColumn(TTreeListColumns* collection)
    : fOwner(collection), fWidth(DefaultWidth()), fSortIndex(collection->Count()) {}

TTreeListColumn::~TTreeListColumn() = default;

int TTreeListColumn::Index() const { return fOwner->IndexOf(this); }

void TTreeListColumn::Changed(TTreeListParts parts) { fOwner->Changed(parts); }

void TTreeListColumn::SetIndex(int aValue) {
    TTreeListColumnsUpdate update(fOwner);
    // This has to be found out before either order changes. With A, B, C in matching orders,
    // moving C to 0 gives C, A, B in both; if the orders already differ, the display order stays
    // as it is.
    bool follows = true;
    for (int i = 0; i < fOwner->Count(); ++i)
        if (fOwner->GetItem(i)->fSortIndex != i) follows = false;
    if (follows) SetSortIndex(aValue);
    fOwner->MoveIndex(this, aValue);
}

QString TTreeListColumn::GetDisplayName() const {
    return fCaption.isEmpty() ? QStringLiteral("TTreeListColumn") : fCaption;
}

void TTreeListColumn::Assign(const TTreeListColumn& s) {
    Alignment = s.Alignment;
    AlignmentContent = s.AlignmentContent;
    AlignmentV = s.AlignmentV;
    AlignmentVContent = s.AlignmentVContent;
    SetCaption(s.fCaption);
    ColorBG = s.ColorBG;
    SetContentType(s.fContentType);
    SetImageIndex(s.fImageIndex);
    MaxWidth = s.MaxWidth;
    MinWidth = s.MinWidth;
    SetShowCheckboxes(s.fShowCheckboxes);
    ShowInMenu = s.ShowInMenu;
    ShowInMenuActive = s.ShowInMenuActive;
    Tag = s.Tag;
    SetVisible(s.fVisible);
    SetWidth(s.fWidth);
    // The limits were copied before SetWidth, which applies them. SetSortIndex clamps to this
    // collection's count, so the target needs enough columns beforehand.
    SetSortIndex(s.fSortIndex);
}

bool TTreeListColumn::GetDrawPos(int& aLeft) const {
    TTreeListviewBase* view = fOwner->Owner();
    return view && view->HeaderHandler()->GetColumnDrawPos(this, aLeft);
}

void TTreeListColumn::SetAutoSizeMode(TAutoSizeMode v) {
    if (v == fAutoSizeMode) return;
    fAutoSizeMode = v;
    // The mode matters to the layout only with AutoSize on; otherwise it is just stored.
    if (AutoSize) Changed(kHeaderSize);
}

void TTreeListColumn::SetCaption(const QString& v) {
    if (v == fCaption) return;
    fCaption = v;
    Changed(kHeaderSize);
}

void TTreeListColumn::SetContentType(TTreeListColumnContentType v) {
    if (v == fContentType) return;
    fContentType = v;
    Changed({TTreeListPart::Sort});
}

void TTreeListColumn::SetImageIndex(int v) {
    if (v == fImageIndex) return;
    fImageIndex = v;
    Changed({TTreeListPart::Repaint});
}

void TTreeListColumn::SetShowCheckboxes(bool v) {
    if (v == fShowCheckboxes) return;
    fShowCheckboxes = v;
    Changed(kHeaderSize);
}

void TTreeListColumn::SetVisible(bool v) {
    if (v == fVisible) return;
    fVisible = v;
    Changed(kHeaderSize);
}

void TTreeListColumn::SetWidth(int aValue) {
    int w = aValue;
    // A limit below 1 is off. With MinWidth 50 a request for 20 gives 50; without limits a request
    // for -5 is dropped by the test below.
    if (MaxWidth >= 1 && aValue > MaxWidth)
        w = MaxWidth;
    else if (MinWidth >= 1 && aValue < MinWidth)
        w = MinWidth;
    if (w < 0 || w == fWidth) return;
    fWidth = w;
    Changed(kHeaderSize);
}

void TTreeListColumn::SetSortIndex(int aValue) {
    aValue = std::max(0, std::min(aValue, fOwner->Count() - 1));
    const int old = fSortIndex;
    if (aValue == old) return;
    // The columns between the old and the new place move by one towards the gap. Moving a column
    // from 3 to 1 turns 1 into 2 and 2 into 3; moving from 1 to 3 turns 2 into 1 and 3 into 2.
    for (int i = 0; i < fOwner->Count(); ++i) {
        TTreeListColumn* c = fOwner->GetItem(i);
        if (c == this) continue;
        if (aValue < old && c->fSortIndex >= aValue && c->fSortIndex < old) ++c->fSortIndex;
        if (aValue > old && c->fSortIndex > old && c->fSortIndex <= aValue) --c->fSortIndex;
    }
    fSortIndex = aValue;
    Changed({TTreeListPart::Repaint});
}

TTreeListColumns::~TTreeListColumns() {
    // Dropped first so that the teardown cannot notify the listener.
    OnChange = nullptr;
    fItems.clear();
}

TTreeListColumn* TTreeListColumns::Insert(int aIndex) {
    aIndex = std::max(0, std::min(aIndex, Count()));
    auto c = std::make_unique<TTreeListColumn>(this);
    TTreeListColumn* result = c.get();
    fItems.insert(fItems.begin() + aIndex, std::move(c));
    Changed(kHeaderSize);
    return result;
}

void TTreeListColumns::Delete(int aIndex) {
    // Raises EListError for a bad index before anything has changed.
    TTreeListColumn* c = GetItem(aIndex);
    TTreeListColumnsUpdate update(this);
    // Count() is clamped to the last display place, so the columns displayed after this one move
    // down by one and the erase leaves no gap in the display order.
    c->SetSortIndex(Count());
    fItems.erase(fItems.begin() + aIndex);
    Changed(kHeaderSize);
}

void TTreeListColumns::Clear() {
    fItems.clear();
    Changed({TTreeListPart::HeaderSize, TTreeListPart::ItemsSize});
}

TTreeListColumn* TTreeListColumns::GetItem(int aIndex) const {
    if (aIndex < 0 || aIndex >= Count())
        throw EListError(
            QStringLiteral("Listenindex außerhalb des gültigen Bereichs (%1)").arg(aIndex));
    return fItems[size_t(aIndex)].get();
}

int TTreeListColumns::IndexOf(const TTreeListColumn* aColumn) const {
    for (int i = 0; i < Count(); ++i)
        if (fItems[size_t(i)].get() == aColumn) return i;
    return -1;
}

void TTreeListColumns::MoveIndex(TTreeListColumn* column, int newIndex) {
    const int from = IndexOf(column);
    newIndex = std::max(0, std::min(newIndex, Count() - 1));
    if (from < 0 || from == newIndex) return;
    // newIndex is the place after the move, so the column is taken out first: A moved to 2 in A,
    // B, C, D goes into B, C, D and gives B, C, A, D. Only the owning pointer moves, so pointers
    // to the column stay valid.
    auto own = std::move(fItems[size_t(from)]);
    fItems.erase(fItems.begin() + from);
    fItems.insert(fItems.begin() + newIndex, std::move(own));
    Changed({TTreeListPart::Repaint});
}

TTreeListColumn* TTreeListColumns::GetItemBySortIndex(int aSortIndex) const {
    for (const auto& c : fItems)
        if (c->fSortIndex == aSortIndex) return c.get();
    return nullptr;
}

std::vector<TTreeListColumn*> TTreeListColumns::VisibleByDisplayOrder() const {
    // Puts each column straight into the place its sort index names, which needs no sorting, and
    // then drops hidden columns and empty places. The pointers remain owned by the collection.
    std::vector<TTreeListColumn*> out(size_t(Count()), nullptr);
    for (const auto& c : fItems)
        if (c->fSortIndex >= 0 && c->fSortIndex < Count()) out[size_t(c->fSortIndex)] = c.get();
    out.erase(std::remove_if(out.begin(), out.end(),
                             [](TTreeListColumn* c) { return !c || !c->Visible(); }),
              out.end());
    return out;
}

TTreeListColumn* TTreeListColumns::GetFirstVisibleColumn(bool aBySortIndex) const {
    if (aBySortIndex) {
        auto v = VisibleByDisplayOrder();
        return v.empty() ? nullptr : v.front();
    }
    for (const auto& c : fItems)
        if (c->Visible()) return c.get();
    return nullptr;
}

TTreeListColumn* TTreeListColumns::GetLastVisibleColumn(bool aBySortIndex) const {
    if (aBySortIndex) {
        auto v = VisibleByDisplayOrder();
        return v.empty() ? nullptr : v.back();
    }
    for (auto it = fItems.rbegin(); it != fItems.rend(); ++it)
        if ((*it)->Visible()) return it->get();
    return nullptr;
}

void TTreeListColumns::Assign(const TTreeListColumns& source) {
    TTreeListColumnsUpdate update(this);
    fItems.clear();
    // Every column is added before the first is filled, because SetSortIndex would clamp a display
    // place beyond the current count.
    for (int i = 0; i < source.Count(); ++i) Add();
    for (int i = 0; i < source.Count(); ++i) GetItem(i)->Assign(*source.GetItem(i));
    Changed({TTreeListPart::HeaderSize, TTreeListPart::ItemsSize});
}

void TTreeListColumns::EndUpdate() {
    // Updates nest, and only the outermost end sends what was gathered; the empty set adds
    // nothing, so an update without changes stays silent.
    if (--fUpdateCount == 0) Changed({});
}

void TTreeListColumns::Changed(TTreeListParts aParts) {
    fUpdateParts |= aParts;
    if (fUpdateCount > 0) return;
    // The flags are cleared before the call, so a change made inside the handler starts a fresh
    // set and is reported on its own.
    const TTreeListParts taken = fUpdateParts;
    fUpdateParts = {};
    if (!taken.Empty() && OnChange) OnChange(this, taken);
}
