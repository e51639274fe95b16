/*
 * Implements the data side of a tree list: items, their sub-items and the nested lists that hold
 * them, up to one root. A change climbs from sub-item to item to list until the root gathers its
 * parts, and OnChange gets them in one call when the last open update ends. The root also keeps
 * the selection, the IDs and the registered destroy checks, which is why a deleted item is
 * announced to it before its memory goes. Lists own their items, and an item's cached index must
 * match its place in its list.
 */
#include "ui/lists/TreeListItems.h"

#include <algorithm>
#include <cstring>

namespace {

[[noreturn]] void ListIndexError(int index) {
    throw EListError(QStringLiteral("Listenindex außerhalb des gültigen Bereichs (%1)").arg(index));
}

// Change sets for Changed(). Sort is included where a new value or a new item can alter the order,
// so a listener can tell a plain repaint from a change that may need sorting.
constexpr TTreeListParts kItemsSizeSort{TTreeListPart::ItemsSize, TTreeListPart::Sort};
constexpr TTreeListParts kRepaint{TTreeListPart::Repaint};
constexpr TTreeListParts kRepaintSort{TTreeListPart::Repaint, TTreeListPart::Sort};
constexpr TTreeListParts kDataSort{TTreeListPart::Data, TTreeListPart::Sort};

// Two separate questions during a walk: may this item be the answer, and may its children be
// looked at. An item that fails Qualifies can still lead to children that pass, unless the visible
// or expanded filter cuts off its branch.
struct TNavFilter {
    bool expanded, selectable, focusable, visible;
    bool Qualifies(const TTreeListItemBase* it) const {
        return (!selectable || it->IsSelectable()) && (!focusable || it->IsFocusable()) &&
               (!visible || it->Visible());
    }
    bool Descends(const TTreeListItemBase* it) const {
        return it->HasChildren() && (!expanded || it->Expanded()) && (!visible || it->Visible());
    }
};

// Walks in display order: an item before its children, the children before the next sibling. A
// match returns at once, without a look at its children; GetNextItem starts with those on the next
// call.
TTreeListItemBase* SearchForward(const TTreeListItemsBase* list, int from, const TNavFilter& f) {
    for (int i = from; i < list->Count(); ++i) {
        TTreeListItemBase* it = list->GetItem(i);
        if (f.Qualifies(it)) return it;
        if (f.Descends(it)) {
            if (TTreeListItemBase* r = SearchForward(it->ChildrenIfAny(), 0, f)) return r;
        }
    }
    return nullptr;
}

// Mirror image of SearchForward: the deepest last child comes before its parent. For A with
// children A1 and A2, followed by B, going back from B meets A2, A1 and then A.
TTreeListItemBase* SearchBackward(const TTreeListItemsBase* list, int from, const TNavFilter& f) {
    for (int i = from; i >= 0; --i) {
        TTreeListItemBase* it = list->GetItem(i);
        if (f.Descends(it)) {
            const TTreeListItemsBase* c = it->ChildrenIfAny();
            if (TTreeListItemBase* r = SearchBackward(c, c->Count() - 1, f)) return r;
        }
        if (f.Qualifies(it)) return it;
    }
    return nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Compare events

int TCompareEvents::Add(TTreeListItemCompareEvent event) {
    // The handle comes from a counter that does not go back on Remove, so an old handle cannot hit
    // a later event. Sorting runs the events in the order of their registration.
    fEvents.emplace_back(fNext, std::move(event));
    return fNext++;
}

void TCompareEvents::Remove(int handle) {
    fEvents.erase(std::remove_if(fEvents.begin(), fEvents.end(),
                                 [handle](const auto& e) { return e.first == handle; }),
                  fEvents.end());
}

// ---------------------------------------------------------------------------------------------
// Sub-items

void TTreeListSubItemBase::Changed(TTreeListParts parts) { fParent->Changed(parts); }

void TTreeListSubItem::SetText(const QString& value) {
    if (fText == value) return;
    fText = value;
    Changed(kRepaintSort);
}

void TTreeListSubItem::SetChecked(bool value) {
    if (fChecked == value) return;
    fChecked = value;
    Changed(kRepaintSort);
}

void TTreeListSubItem::SetImageIndex(int value) {
    if (fImageIndex == value) return;
    fImageIndex = value;
    Changed(kRepaint);
}

void TTreeListSubItem::SetInfoObject(TObject* value) {
    if (fInfoObject == value) return;
    fInfoObject = value;
    Changed(kDataSort);
}

TTreeListSubItemsBase::~TTreeListSubItemsBase() { fItems.clear(); }

// Growing appends new sub-items, shrinking destroys those at the end; a negative count empties the
// list. The update keeps the reports together until the end.
void TTreeListSubItemsBase::SetCount(int n) {
    TTreeListRootUpdate update(fParent->RootItems());
    if (n == Count()) return;
    if (n < Count()) {
        fItems.resize(size_t(std::max(0, n)));
    } else {
        while (Count() < n) fItems.push_back(NewSubItem());
    }
    Changed(kRepaint);
}

// Asking past the end grows the list, so an index is out of range just when it is negative. With
// two sub-items, GetItem(4) creates three more and returns the fifth. Add relies on this by asking
// for the index one past the end.
TTreeListSubItemBase* TTreeListSubItemsBase::GetItem(int aIndex) {
    if (aIndex < 0) ListIndexError(aIndex);
    if (aIndex >= Count()) SetCount(aIndex + 1);
    return fItems[size_t(aIndex)].get();
}

TTreeListSubItemBase* TTreeListSubItemsBase::Add() { return GetItem(Count()); }

TTreeListSubItemBase* TTreeListSubItemsBase::Add(const QString& text) {
    TTreeListSubItemBase* s = Add();
    s->SetText(text);
    return s;
}

void TTreeListSubItemsBase::Changed(TTreeListParts parts) { fParent->Changed(parts); }

// ---------------------------------------------------------------------------------------------
// Item base

TTreeListItemBase::TTreeListItemBase(TTreeListItemsBase* aParent) : fParent(aParent) {
    if (TTreeListItemsRootBase* root = aParent ? aParent->RootItems() : nullptr)
        fFont.Init(root->FontList());
}

TTreeListItemBase::~TTreeListItemBase() {
    fSubItems.reset();
    fFont.Done();
}

TTreeListItemsRootBase* TTreeListItemBase::RootItems() const {
    return fParent ? fParent->RootItems() : nullptr;
}

TTreeListItemBase* TTreeListItemBase::ParentItem() const {
    return fParent ? fParent->Parent() : nullptr;
}

QString TTreeListItemBase::GetColText(int aCol) const {
    if (aCol == 0) return Caption();
    // Column n lives in sub-item n - 1: column 3 needs a count of at least 3 and reads index 2. A
    // missing sub-item reads as empty, without being created.
    if (aCol >= 1 && fSubItems && fSubItems->Count() >= aCol)
        return fSubItems->ItemIfAny(aCol - 1)->Text();
    return QString();
}

void TTreeListItemBase::SetColText(int aCol, const QString& aText) {
    if (aCol == 0) {
        SetCaption(aText);
        return;
    }
    if (aCol < 1) return;
    if (!aText.isEmpty() || HasSubItems()) SubItems()->SetItemText(aCol - 1, aText);
}

TTreeListSubItemsBase* TTreeListItemBase::SubItems() {
    if (!fSubItems) fSubItems = std::make_unique<TTreeListSubItems>(this);
    return fSubItems.get();
}

bool TTreeListItemBase::Focused() const {
    TTreeListItemsRootBase* root = RootItems();
    return root && root->ListView() && root->ListView()->FocusedItem() == this;
}

void TTreeListItemBase::SetFocused(bool value) {
    TTreeListItemsRootBase* root = RootItems();
    if (!root || !root->ListView() || value == Focused()) return;
    if (value) {
        if (IsFocusable()) root->ListView()->SetFocusedItem(this);
    } else {
        // Reached just when this item has the focus, as the early return compares value with
        // Focused(), so another item's focus is not cleared.
        root->ListView()->SetFocusedItem(nullptr);
    }
}

QString TTreeListItemBase::ID() const {
    TTreeListItemsRootBase* root = RootItems();
    return root ? root->GetItemID(this) : QString();
}

void TTreeListItemBase::SetID(const QString& value) {
    if (TTreeListItemsRootBase* root = RootItems()) root->SetItemID(this, value);
}

void TTreeListItemBase::SetParent(TTreeListItemsBase* value) {
    if (value) value->Add(this);
}

bool TTreeListItemBase::Selected() const { return fParent->IsItemSelected(this); }

// The root may refuse the change and reports the resulting state through the reference; here that
// is the local parameter, so a caller has to ask Selected() to learn the outcome.
void TTreeListItemBase::SetSelected(bool value) { fParent->SetItemSelected(this, value); }

bool TTreeListItemBase::Visible() const { return fParent->IsItemVisible(this); }

void TTreeListItemBase::SetVisible(bool value) { fParent->SetItemVisible(this, value); }

// A positive fIgnoreChangesCount silences the item and also what lies below it, since sub-items
// and child lists report through this method.
void TTreeListItemBase::Changed(TTreeListParts parts) {
    if (fIgnoreChangesCount > 0) return;
    if (fParent) fParent->Changed(parts);
}

void TTreeListItemBase::Collapse(bool aRecursive) {
    TTreeListRootUpdate update(RootItems());
    SetExpanded(false);
    if (aRecursive && HasChildren()) Children()->CollapseAll(true);
}

void TTreeListItemBase::Expand(bool aRecursive) {
    TTreeListRootUpdate update(RootItems());
    SetExpanded(true);
    if (aRecursive && HasChildren()) Children()->ExpandAll(true);
}

void TTreeListItemBase::DeleteChildren() {
    if (TTreeListItemsBase* c = ChildrenIfAny()) c->Clear();
}

bool TTreeListItemBase::IsFocusable() const {
    return fParent->IsFocusAllowed(const_cast<TTreeListItemBase*>(this));
}

bool TTreeListItemBase::IsSelectable() const {
    return fParent->IsSelectAllowed(const_cast<TTreeListItemBase*>(this));
}

int TTreeListItemBase::ChildCount() const { return HasChildren() ? ChildrenIfAny()->Count() : 0; }

TTreeListItemBase* TTreeListItemBase::GetFirstChild() {
    return HasChildren() ? ChildrenIfAny()->GetItem(0) : nullptr;
}

TTreeListItemBase* TTreeListItemBase::GetNextSibling(bool aOnlyVisible) const {
    for (int i = Index() + 1; i < fParent->Count(); ++i) {
        TTreeListItemBase* it = fParent->GetItem(i);
        if (!aOnlyVisible || !it->fHidden) return it;
    }
    return nullptr;
}

TTreeListItemBase* TTreeListItemBase::GetPreviousSibling(bool aOnlyVisible) const {
    for (int i = Index() - 1; i >= 0; --i) {
        TTreeListItemBase* it = fParent->GetItem(i);
        if (!aOnlyVisible || !it->fHidden) return it;
    }
    return nullptr;
}

// Children come first, then the later siblings, then the later siblings of the ancestors, until
// the root list, whose Parent() is null, ends the climb. Ancestors themselves are not returned,
// since they come before this item in display order.
TTreeListItemBase* TTreeListItemBase::GetNextItem(bool aOnlyExpanded, bool aOnlySelectable,
                                                  bool aOnlyFocusable, bool aOnlyVisible) const {
    const TNavFilter f{aOnlyExpanded, aOnlySelectable, aOnlyFocusable, aOnlyVisible};
    if (f.Descends(this)) {
        if (TTreeListItemBase* r = SearchForward(ChildrenIfAny(), 0, f)) return r;
    }
    const TTreeListItemBase* cur = this;
    while (cur) {
        const TTreeListItemsBase* list = cur->fParent;
        if (TTreeListItemBase* r = SearchForward(list, cur->Index() + 1, f)) return r;
        cur = list->Parent();
    }
    return nullptr;
}

// Searches the earlier siblings from the nearest back, with their subtrees, and then offers the
// parent itself. A parent that does not qualify is stepped over and the climb goes on from it.
TTreeListItemBase* TTreeListItemBase::GetPreviousItem(bool aOnlyExpanded, bool aOnlySelectable,
                                                      bool aOnlyFocusable,
                                                      bool aOnlyVisible) const {
    const TNavFilter f{aOnlyExpanded, aOnlySelectable, aOnlyFocusable, aOnlyVisible};
    const TTreeListItemBase* cur = this;
    while (cur) {
        const TTreeListItemsBase* list = cur->fParent;
        if (TTreeListItemBase* r = SearchBackward(list, cur->Index() - 1, f)) return r;
        TTreeListItemBase* p = list->Parent();
        if (!p) return nullptr;
        if (f.Qualifies(p)) return p;
        cur = p;
    }
    return nullptr;
}

bool TTreeListItemBase::HasCheckedChildren() const {
    if (!HasChildren()) return false;
    for (TTreeListItemBase* c : *ChildrenIfAny())
        if (c->Checked()) return true;
    return false;
}

bool TTreeListItemBase::HasVisibleChildren() const {
    return HasChildren() && ChildrenIfAny()->VisibleCount() > 0;
}

bool TTreeListItemBase::ChangeExpandAllowed() {
    TTreeListItemsRootBase* root = RootItems();
    return !root || root->IsExpandAllowed(this);
}

void TTreeListItemBase::Delete() { fParent->Delete(Index()); }

// The buffer must hold InfoSize() bytes of the root, as the copy has no other limit. Without a
// root or with size 0 the buffer stays untouched.
void TTreeListItemBase::GetInfo(void* aValue) {
    TTreeListItemsRootBase* root = RootItems();
    if (root && root->InfoSize() > 0) std::memcpy(aValue, Info(), size_t(root->InfoSize()));
}

void TTreeListItemBase::SetInfo(const void* aValue) {
    TTreeListItemsRootBase* root = RootItems();
    if (root && root->InfoSize() > 0) std::memcpy(Info(), aValue, size_t(root->InfoSize()));
    Changed(kDataSort);
}

void TTreeListItemBase::GetKeyInfo(void* aValue) {
    TTreeListItemsRootBase* root = RootItems();
    if (root && root->KeyInfoSize() > 0)
        std::memcpy(aValue, KeyInfo(), size_t(root->KeyInfoSize()));
}

void TTreeListItemBase::SetKeyInfo(const void* aValue) {
    TTreeListItemsRootBase* root = RootItems();
    if (root && root->KeyInfoSize() > 0)
        std::memcpy(KeyInfo(), aValue, size_t(root->KeyInfoSize()));
    Changed(kDataSort);
}

void TTreeListItemBase::MakeVisible(bool) {
    TTreeListItemsRootBase* root = RootItems();
    if (root && root->ListView()) root->ListView()->ScrollToItem(this);
}

void TTreeListItemBase::Update() { fParent->ItemUpdated(this); }

// ---------------------------------------------------------------------------------------------
// Item

TTreeListItem::TTreeListItem(TTreeListItemsBase* aParent) : TTreeListItemBase(aParent) {}

TTreeListItem::~TTreeListItem() { fChildren.reset(); }

void TTreeListItem::SetCaption(const QString& value) {
    if (fCaption == value) return;
    fCaption = value;
    Changed(kRepaintSort);
}

void TTreeListItem::SetChecked(bool value) {
    if (fChecked == value) return;
    fChecked = value;
    Changed(kRepaint);
}

// Creates the list on first use. ChildrenIfAny and HasChildren are there for questions that should
// not leave an empty list behind.
TTreeListItemsBase* TTreeListItem::Children() {
    if (!fChildren) fChildren = std::make_unique<TTreeListItems>(this);
    return fChildren.get();
}

TTreeListItemsBase* TTreeListItem::ChildrenIfAny() const { return fChildren.get(); }

bool TTreeListItem::HasChildren() const { return fChildren && fChildren->Count() > 0; }

void TTreeListItem::SetData(void* value) {
    if (fData == value) return;
    fData = value;
    Changed(kDataSort);
}

void TTreeListItem::SetDisplayCaption(const QString& value) {
    if (fDisplayCaption == value) return;
    fDisplayCaption = value;
    Changed(kRepaint);
}

// Asks the root first, so a refusing OnSetExpanded leaves the item as it was. Without children no
// row appears or vanishes, and the size change is not reported.
void TTreeListItem::SetExpanded(bool value) {
    if (fExpanded == value) return;
    if (!ChangeExpandAllowed()) return;
    fExpanded = value;
    if (HasChildren()) Changed({TTreeListPart::ItemsSize});
}

void TTreeListItem::SetFullRow(bool value) {
    if (fFullRow == value) return;
    fFullRow = value;
    Changed(kRepaint);
}

void TTreeListItem::SetImageIndex(int value) {
    if (fImageIndex == value) return;
    fImageIndex = value;
    Changed(kRepaint);
}

void TTreeListItem::SetInfoObject(TObject* value) {
    if (fInfoObject == value) return;
    fInfoObject = value;
    Changed(kDataSort);
}

// Allocated on first use and filled with zeros. The block carries no length of its own; it stays
// right because the root refuses to change InfoSize while its list has items.
void* TTreeListItem::Info() {
    TTreeListItemsRootBase* root = RootItems();
    const int size = root ? root->InfoSize() : 0;
    if (size <= 0) return nullptr;
    if (!fInfoPointer) fInfoPointer = std::make_unique<uint8_t[]>(size_t(size));
    return fInfoPointer.get();
}

void* TTreeListItem::KeyInfo() {
    TTreeListItemsRootBase* root = RootItems();
    const int size = root ? root->KeyInfoSize() : 0;
    if (size <= 0) return nullptr;
    if (!fKeyInfoPointer) fKeyInfoPointer = std::make_unique<uint8_t[]>(size_t(size));
    return fKeyInfoPointer.get();
}

QPoint TTreeListItem::Position() const {
    TTreeListItemsRootBase* root = RootItems();
    if (!root || !root->ListView()) return QPoint(-1, -1);
    return root->ListView()->ItemPositionGet(const_cast<TTreeListItem*>(this));
}

void TTreeListItem::SetPosition(QPoint value) {
    TTreeListItemsRootBase* root = RootItems();
    if (root && root->ListView()) root->ListView()->ItemPositionSet(this, value);
}

void TTreeListItem::SetSelected(bool value) { TTreeListItemBase::SetSelected(fCanSelect && value); }

void TTreeListItem::SetSingleLine(bool value) {
    if (fSingleLine == value) return;
    fSingleLine = value;
    Changed({TTreeListPart::ControlSize});
}

void TTreeListItem::SetTag(intptr_t value) {
    if (fTag == value) return;
    fTag = value;
    Changed({TTreeListPart::Data});
}

void TTreeListItem::SetTag2(intptr_t value) {
    if (fTag2 == value) return;
    fTag2 = value;
    Changed({TTreeListPart::Data});
}

QRect TTreeListItem::DisplayRect(TDisplayCode aCode) const {
    TTreeListItemsRootBase* root = RootItems();
    if (!root || !root->ListView()) return QRect(0, 0, 0, 0);
    return root->ListView()->ItemDisplayRect(const_cast<TTreeListItem*>(this), aCode);
}

// Removes the list object as well as its items, so a pointer taken from Children() earlier is no
// longer valid. The update gathers the reports of the deletions into one.
void TTreeListItem::DeleteChildren() {
    TTreeListRootUpdate update(RootItems());
    fChildren.reset();
}

bool TTreeListItem::IsSelectable() const { return fCanSelect && TTreeListItemBase::IsSelectable(); }

// ---------------------------------------------------------------------------------------------
// Item lists

TTreeListItemsBase::TTreeListItemsBase(TTreeListItemBase* aParent) : fParent(aParent) {}

TTreeListItemsBase::~TTreeListItemsBase() { TTreeListItemsBase::SetCount(0); }

// Climbs to the topmost list. The answer is null when that list is not a root, and also once a
// root's own destructor has finished, because the object then counts as its base class alone.
TTreeListItemsRootBase* TTreeListItemsBase::RootItems() const {
    const TTreeListItemsBase* list = this;
    while (list->fParent) list = list->fParent->Parent();
    return dynamic_cast<TTreeListItemsRootBase*>(const_cast<TTreeListItemsBase*>(list));
}

TTreeListItemBase* TTreeListItemsBase::GetItem(int aIndex) const {
    if (aIndex < 0 || aIndex >= fItemsCount) ListIndexError(aIndex);
    return fItems[size_t(aIndex)];
}

// The item is announced through ItemCreated before the caller has put it into fItems, so an
// OnItemCreate handler sees it without its final index.
TTreeListItemBase* TTreeListItemsBase::NewItem(const TTreeListItemFactory& aClass) {
    TTreeListItemBase* item = aClass ? aClass(this) : new TTreeListItem(this);
    ItemCreated(item);
    return item;
}

TTreeListItemBase* TTreeListItemsBase::Add(const TTreeListItemFactory& aClass) {
    if (aClass) return Insert(fItemsCount, aClass);
    TTreeListRootUpdate update(RootItems());
    SetCount(fItemsCount + 1);
    return fItems.back();
}

TTreeListItemBase* TTreeListItemsBase::Add(const QString& aCaption,
                                           const TTreeListItemFactory& aClass) {
    TTreeListRootUpdate update(RootItems());
    TTreeListItemBase* item = Add(aClass);
    item->SetCaption(aCaption);
    return item;
}

TTreeListItemBase* TTreeListItemsBase::Insert(int aIndex, const TTreeListItemFactory& aClass) {
    if (aIndex < 0 || aIndex > fItemsCount) ListIndexError(aIndex);
    TTreeListRootUpdate update(RootItems());
    TTreeListItemBase* item = NewItem(aClass);
    fItems.insert(fItems.begin() + aIndex, item);
    ++fItemsCount;
    RenumberFrom(aIndex);
    Changed(kItemsSizeSort);
    return item;
}

void TTreeListItemsBase::RenumberFrom(int aPos) {
    for (int i = std::max(0, aPos); i < int(fItems.size()); ++i) fItems[size_t(i)]->fIndex = i;
}

// Called by several lists on the way up, so it checks that the item belongs to this one. Clearing
// the flag together with the count makes a second call harmless; otherwise fHiddenCount would drop
// twice.
void TTreeListItemsBase::ForgetHidden(TTreeListItemBase* aItem) {
    if (aItem->fParent == this && aItem->fHidden) {
        aItem->fHidden = false;
        --fHiddenCount;
    }
}

// The index goes to -1 before the destructor runs, so IndexOf no longer finds an item that is
// being destroyed.
void TTreeListItemsBase::FreeItem(TTreeListItemBase* aItem) {
    aItem->fIndex = -1;
    delete aItem;
}

// The order matters: ItemDeleting runs while the item still has its place and index, then it
// leaves the list and the rest is renumbered, and the memory goes last. Handlers called while its
// children are destroyed therefore find a list without it.
void TTreeListItemsBase::Delete(int aIndex) {
    if (aIndex < 0 || aIndex >= fItemsCount) ListIndexError(aIndex);
    TTreeListRootUpdate update(RootItems());
    TTreeListItemBase* item = fItems[size_t(aIndex)];
    ItemDeleting(item);
    fItems.erase(fItems.begin() + aIndex);
    --fItemsCount;
    RenumberFrom(aIndex);
    FreeItem(item);
    Changed({TTreeListPart::ItemsSize});
}

void TTreeListItemsBase::Remove(TTreeListItemBase* aItem) {
    const int i = IndexOf(aItem);
    if (i >= 0) Delete(i);
}

// Resizes from the end. With owner data the host's ignore counter is raised meanwhile, so
// deselecting removed items does not send a selection notice; the inner block ends the update
// before the counter comes down again.
void TTreeListItemsBase::SetCount(int n) {
    if (n < 0) n = 0;
    TTreeListItemsRootBase* root = RootItems();
    TTreeListModelHost* host = root ? root->ListView() : nullptr;
    const bool ownerData = host && host->OwnerData();
    if (ownerData) host->SetIgnoreNotifySelected(host->IgnoreNotifySelected() + 1);
    {
        TTreeListRootUpdate update(root);
        if (n != fItemsCount) {
            while (fItemsCount > n) {
                TTreeListItemBase* item = fItems.back();
                ItemDeleting(item);
                fItems.pop_back();
                --fItemsCount;
                FreeItem(item);
            }
            fItems.reserve(size_t(n));
            while (fItemsCount < n) {
                ++fItemsCount;
                TTreeListItemBase* item = NewItem(nullptr);
                fItems.push_back(item);
                item->fIndex = int(fItems.size()) - 1;
            }
            Changed(kItemsSizeSort);
        }
    }
    if (ownerData) host->SetIgnoreNotifySelected(host->IgnoreNotifySelected() - 1);
}

// aNewIndex is the final position. On A, B, C, D, Move(0, 2) gives B, C, A, D and Move(2, 0) gives
// C, A, B, D. Just the stretch between the two indexes shifts, so just that is renumbered.
void TTreeListItemsBase::Move(int aCurrIndex, int aNewIndex) {
    if (aCurrIndex < 0 || aCurrIndex >= fItemsCount) ListIndexError(aCurrIndex);
    if (aNewIndex < 0 || aNewIndex >= fItemsCount) ListIndexError(aNewIndex);
    if (aCurrIndex == aNewIndex) return;
    TTreeListItemBase* item = fItems[size_t(aCurrIndex)];
    if (aCurrIndex < aNewIndex) {
        std::rotate(fItems.begin() + aCurrIndex, fItems.begin() + aCurrIndex + 1,
                    fItems.begin() + aNewIndex + 1);
    } else {
        std::rotate(fItems.begin() + aNewIndex, fItems.begin() + aCurrIndex,
                    fItems.begin() + aCurrIndex + 1);
    }
    (void)item;
    for (int i = std::min(aCurrIndex, aNewIndex); i <= std::max(aCurrIndex, aNewIndex); ++i)
        fItems[size_t(i)]->fIndex = i;
    Changed(kRepaint);
}

// Swaps and fixes the two indexes but reports no change. SortList calls it repeatedly, and
// SortItems reports once at the end.
void TTreeListItemsBase::Exchange(int aIndex1, int aIndex2) {
    if (aIndex1 < 0 || aIndex1 >= fItemsCount) ListIndexError(aIndex1);
    if (aIndex2 < 0 || aIndex2 >= fItemsCount) ListIndexError(aIndex2);
    std::swap(fItems[size_t(aIndex1)], fItems[size_t(aIndex2)]);
    fItems[size_t(aIndex1)]->fIndex = aIndex1;
    fItems[size_t(aIndex2)]->fIndex = aIndex2;
}

// Uses the cached index in place of a search, and accepts it after finding the item at that place.
// Null, an item of another list and one not yet inserted give -1.
int TTreeListItemsBase::IndexOf(const TTreeListItemBase* aItem) const {
    if (!aItem || aItem->fParent != this || aItem->fIndex < 0 || aItem->fIndex >= fItemsCount ||
        fItems[size_t(aItem->fIndex)] != aItem)
        return -1;
    return aItem->fIndex;
}

// Handles three cases: an item not yet in a list is inserted and announced as created, an item of
// this list is moved by Move, and an item of another list under the same root changes lists. A
// negative position means the end.
void TTreeListItemsBase::MoveInto(TTreeListItemBase* aItem, int aPosition) {
    TTreeListItemsBase* old = aItem->fParent;
    if (aItem->fIndex < 0 || !old || old->IndexOf(aItem) < 0) {
        // Constructed for a list but never inserted into it.
        if (old) {
            auto it = std::find(old->fItems.begin(), old->fItems.end(), aItem);
            if (it != old->fItems.end()) old->fItems.erase(it);
        }
        const int pos = aPosition < 0 || aPosition > fItemsCount ? fItemsCount : aPosition;
        TTreeListRootUpdate update(RootItems());
        fItems.insert(fItems.begin() + pos, aItem);
        aItem->fParent = this;
        aItem->fHidden = false;
        ++fItemsCount;
        RenumberFrom(pos);
        ItemCreated(aItem);
        Changed(kItemsSizeSort);
        return;
    }
    if (old == this) {
        Move(aItem->fIndex, aPosition < 0 ? fItemsCount - 1 : aPosition);
        return;
    }
    if (old->RootItems() != RootItems())
        throw Exception(QStringLiteral("Unable to move item because RootItems differ!"));
    // Climbs from the destination to the root: if the moved item is met, it would end up below
    // itself and the branch would lose its link to the root. Moving A into the children of its
    // child A1 meets A1, then A, and throws.
    for (TTreeListItemBase* p = fParent; p; p = p->ParentItem()) {
        if (p == aItem)
            throw Exception(
                QStringLiteral("Unable to move item because destination is a child of it!"));
    }
    if (aPosition > fItemsCount) ListIndexError(aPosition);
    TTreeListRootUpdate update(RootItems());
    const int from = aItem->fIndex;
    // The hidden count belongs to the old list, so it is corrected while fParent still points
    // there; the item arrives unhidden.
    old->ForgetHidden(aItem);
    old->fItems.erase(old->fItems.begin() + from);
    --old->fItemsCount;
    old->RenumberFrom(from);
    const int pos = aPosition < 0 ? fItemsCount : aPosition;
    fItems.insert(fItems.begin() + pos, aItem);
    aItem->fParent = this;
    ++fItemsCount;
    RenumberFrom(pos);
    Changed(kItemsSizeSort);
}

void TTreeListItemsBase::CollapseAll(bool aRecursive) {
    TTreeListRootUpdate update(RootItems());
    for (TTreeListItemBase* it : fItems) {
        it->SetExpanded(false);
        if (aRecursive && it->HasChildren()) it->ChildrenIfAny()->CollapseAll(true);
    }
}

void TTreeListItemsBase::ExpandAll(bool aRecursive) {
    TTreeListRootUpdate update(RootItems());
    for (TTreeListItemBase* it : fItems) {
        it->SetExpanded(true);
        if (aRecursive && it->HasChildren()) it->ChildrenIfAny()->ExpandAll(true);
    }
}

void TTreeListItemsBase::SelectAll(bool aOnlyVisible) {
    TTreeListRootUpdate update(RootItems());
    for (TTreeListItemBase* it : fItems) {
        if (aOnlyVisible && it->fHidden) continue;
        it->SetSelected(true);
        if (it->HasChildren()) it->ChildrenIfAny()->SelectAll(false);
    }
}

// Called on a nested list with multi-select this clears the selection of that branch, on the root
// that of the tree. Without multi-select the root's Selected() item is cleared, wherever it lies.
void TTreeListItemsBase::DeSelectAll() {
    TTreeListItemsRootBase* root = RootItems();
    if (!root) return;
    TTreeListRootUpdate update(root);
    if (!root->MultiSelect()) {
        if (TTreeListItemBase* s = root->Selected()) s->SetSelected(false);
        return;
    }
    if (root == this) {
        // Every selected item lies in the tree: the same as walking it.
        const std::vector<TTreeListItemBase*> selected(root->SelectedItems().begin(),
                                                       root->SelectedItems().end());
        // Works on a copy, because deselecting erases from the container being walked.
        for (TTreeListItemBase* it : selected) it->SetSelected(false);
        return;
    }
    for (TTreeListItemBase* it : fItems) {
        it->SetSelected(false);
        if (it->HasChildren()) it->ChildrenIfAny()->DeSelectAll();
    }
}

// Returns the number found and appends to aItems without clearing it first. A negative
// aSubItemIndex tests the item's own mark, otherwise that of the sub-item; a missing sub-item
// counts as unchecked.
int TTreeListItemsBase::GetChecked(bool aRecursive, TTreeListItemBaseList* aItems,
                                   int aSubItemIndex) {
    int n = 0;
    for (TTreeListItemBase* it : fItems) {
        bool checked;
        if (aSubItemIndex < 0) {
            checked = it->Checked();
        } else {
            TTreeListSubItemsBase* s = it->SubItemsIfAny();
            TTreeListSubItemBase* sub = s ? s->ItemIfAny(aSubItemIndex) : nullptr;
            checked = sub && sub->Checked();
        }
        if (checked) {
            ++n;
            if (aItems) aItems->push_back(it);
        }
        if (aRecursive && it->HasChildren())
            n += it->ChildrenIfAny()->GetChecked(true, aItems, aSubItemIndex);
    }
    return n;
}

// Depth first, an item before its children; the first match wins. aCompare gets the searched block
// first and the item's second, and 0 means equal.
TTreeListItemBase* TTreeListItemsBase::GetItemByKeyInfo(const void* aInfo,
                                                        const TTreeDataCompareEvent& aCompare) {
    for (TTreeListItemBase* it : fItems) {
        if (aCompare(aInfo, it->KeyInfo()) == 0) return it;
        if (it->HasChildren()) {
            if (TTreeListItemBase* r = it->ChildrenIfAny()->GetItemByKeyInfo(aInfo, aCompare))
                return r;
        }
    }
    return nullptr;
}

void TTreeListItemsBase::Sort(bool aSortUp) {
    if (TTreeListItemsRootBase* root = RootItems()) root->SortItems(aSortUp, this);
}

bool TTreeListItemsBase::IsFocusAllowed(TTreeListItemBase* aItem) {
    return fParent ? fParent->Parent()->IsFocusAllowed(aItem) : true;
}

bool TTreeListItemsBase::IsSelectAllowed(TTreeListItemBase* aItem) {
    return fParent ? fParent->Parent()->IsSelectAllowed(aItem) : true;
}

bool TTreeListItemsBase::IsItemSelected(const TTreeListItemBase* aItem) const {
    TTreeListItemsRootBase* root = RootItems();
    return root && root->IsItemSelected(aItem);
}

void TTreeListItemsBase::SetItemSelected(TTreeListItemBase* aItem, bool& aValue) {
    if (TTreeListItemsRootBase* root = RootItems()) root->SetItemSelected(aItem, aValue);
}

// The flag and fHiddenCount change together. The report is left out when an ancestor is collapsed,
// since the item has no row then and the layout stays as it is.
void TTreeListItemsBase::SetItemVisible(TTreeListItemBase* aItem, bool aValue) {
    if (aItem->fParent != this || aItem->fHidden == !aValue) return;
    aItem->fHidden = !aValue;
    fHiddenCount += aValue ? -1 : 1;
    for (TTreeListItemBase* p = fParent; p; p = p->ParentItem())
        if (!p->Expanded()) return;
    Changed({TTreeListPart::ItemsSize});
}

void TTreeListItemsBase::Changed(TTreeListParts parts) {
    if (fParent) fParent->Changed(parts);
}

void TTreeListItemsBase::ItemCreated(TTreeListItemBase* aItem) {
    if (fParent) fParent->Parent()->ItemCreated(aItem);
}

void TTreeListItemsBase::ItemUpdated(TTreeListItemBase* aItem) {
    if (fParent) fParent->Parent()->ItemUpdated(aItem);
}

void TTreeListItemsBase::ItemDeleting(TTreeListItemBase* aItem) {
    if (fParent) fParent->Parent()->ItemDeleting(aItem);
    ForgetHidden(aItem);
}

// ---------------------------------------------------------------------------------------------
// Items root

TTreeListItemsRootBase::TTreeListItemsRootBase(TTreeListModelHost* aListview)
    : TTreeListItemsBase(nullptr), fFontList(std::make_unique<TFontList>()), fListView(aListview) {
    fFontList->SetOnVisualChange([this](TObject*) {
        Changed({TTreeListPart::Repaint, TTreeListPart::ItemsSize});
    });
}

// Empties the list here, while the object is still a root: once the base destructor runs,
// RootItems() would answer null, and selection, IDs and destroy checks would not be told about the
// items. The qualified call also avoids the root's own SetCount, which may ask the view for its
// handle.
TTreeListItemsRootBase::~TTreeListItemsRootBase() {
    fDestroying = true;
    OnChange = nullptr;  // a root going away reports no changes
    TTreeListItemsBase::SetCount(0);
    fOwnerDataItem.reset();
    // Checks still registered must learn that the root is gone, since their destructor would
    // otherwise call it.
    for (TTreeListItemDestroyCheck* c : fDestroyChecks) c->MarkDestroyed();
}

// Blocks already allocated have the old size, and copies go by the current one, so a larger size
// with items present would let them run past the end.
void TTreeListItemsRootBase::SetInfoSize(int aValue) {
    if (aValue == fInfoSize) return;
    if (Count() > 0)
        throw Exception(
            QStringLiteral("TTreeListItemsRoot.SetInfoSize: Änderung der Info-Grösse "
                           "bei gefüllter Liste nicht möglich."));
    fInfoSize = aValue;
}

void TTreeListItemsRootBase::SetKeyInfoSize(int aValue) {
    if (aValue == fKeyInfoSize) return;
    if (Count() > 0)
        throw Exception(
            QStringLiteral("TTreeListItemsRoot.SetKeyInfoSize: Änderung der "
                           "Key-Info-Grösse bei gefüllter Liste nicht möglich."));
    fKeyInfoSize = aValue;
}

// Deselects before the flag changes: DeSelectAll clears one item in single mode, so the others
// would stay selected if the order were reversed. A single selected item is kept.
void TTreeListItemsRootBase::SetMultiSelect(bool aValue) {
    if (aValue == fMultiSelect) return;
    if (!aValue && SelCount() > 1) DeSelectAll();
    fMultiSelect = aValue;
}

void TTreeListItemsRootBase::SetMultiSelectStyle(TTreeMultiSelectStyle aValue) {
    if (aValue == fMultiSelectStyle) return;
    if (fMultiSelect && SelCount() > 1) DeSelectAll();
    fMultiSelectStyle = aValue;
}

// After the last selected item is deselected, another entry of the container takes its place.
// GetFirstSelected is the one that goes by tree order.
TTreeListItemBase* TTreeListItemsRootBase::Selected() {
    if (!fSelected && !fSelectedItems.empty()) fSelected = *fSelectedItems.begin();
    return fSelected;
}

void TTreeListItemsRootBase::SetSelected(TTreeListItemBase* aItem) {
    if (aItem)
        aItem->SetSelected(true);
    else
        DeSelectAll();
}

void TTreeListItemsRootBase::BeginUpdate() {
    ++fUpdateCount;
    if (OnBeginUpdate) OnBeginUpdate(this);
}

// The guard object calls OnEndUpdate when the function is left, so after Changed and also if an
// OnChange handler throws. Changed({}) adds nothing and delivers what was gathered during the
// update.
void TTreeListItemsRootBase::EndUpdate() {
    --fUpdateCount;
    struct TEnd {
        TTreeListItemsRootBase* root;
        ~TEnd() {
            if (root->OnEndUpdate) root->OnEndUpdate(root);
        }
    } end{this};
    if (fUpdateCount == 0) Changed({});
}

void TTreeListItemsRootBase::SetCount(int n) {
    if (fListView && fListView->CompatibilityToListView() && !fListView->Destroying())
        fListView->HandleNeeded();
    TTreeListItemsBase::SetCount(n);
}

// With owner data, an index at or beyond the count gets one shared placeholder item that takes on
// that index. The next such call changes it again, so the pointer must not be kept to tell two
// rows apart.
TTreeListItemBase* TTreeListItemsRootBase::GetItem(int aIndex) const {
    if (fListView && fListView->OwnerData() && aIndex >= Count()) {
        if (!fOwnerDataItem)
            fOwnerDataItem = std::make_unique<TTreeListItemOwnerDrawDummy>(
                const_cast<TTreeListItemsRootBase*>(this));
        fOwnerDataItem->SetIndexDummy(aIndex);
        return fOwnerDataItem.get();
    }
    return TTreeListItemsBase::GetItem(aIndex);
}

TTreeListItemBase* TTreeListItemsRootBase::SelectFirst() {
    TTreeListItemBase* it = GetFirst(true, true, true);
    if (it) it->SetSelected(true);
    return it;
}

// With several selected items the tree is walked, parents before children, so the answer goes by
// position in the tree and not by the container's order.
TTreeListItemBase* TTreeListItemsRootBase::GetFirstSelected() {
    if (fSelectedItems.empty()) return nullptr;
    if (fSelectedItems.size() == 1) return *fSelectedItems.begin();
    TTreeListItemBase* found = nullptr;
    std::function<bool(TTreeListItemsBase*)> walk = [&](TTreeListItemsBase* list) {
        for (TTreeListItemBase* it : *list) {
            if (IsItemSelected(it)) {
                found = it;
                return true;
            }
            if (it->HasChildren() && walk(it->ChildrenIfAny())) return true;
        }
        return false;
    };
    walk(this);
    return found;
}

TTreeListItemBase* TTreeListItemsRootBase::GetFirst(bool aOnlySelectable, bool aOnlyFocusable,
                                                    bool aOnlyVisible) const {
    if (Count() == 0) return nullptr;
    TTreeListItemBase* first = fItems[0];
    const TNavFilter f{false, aOnlySelectable, aOnlyFocusable, aOnlyVisible};
    if (f.Qualifies(first)) return first;
    return first->GetNextItem(false, aOnlySelectable, aOnlyFocusable, aOnlyVisible);
}

// Last in display order: a branch is searched from its end before the item above it is considered.
// Hidden items are left out together with what is below them.
TTreeListItemBase* TTreeListItemsRootBase::GetLast(bool aOnlyExpanded, bool aOnlySelectable,
                                                   bool) const {
    std::function<TTreeListItemBase*(const TTreeListItemsBase*)> last =
        [&](const TTreeListItemsBase* list) -> TTreeListItemBase* {
        for (int i = list->Count() - 1; i >= 0; --i) {
            TTreeListItemBase* it = list->fItems[size_t(i)];
            if (it->fHidden) continue;
            if (it->HasChildren() && (!aOnlyExpanded || it->Expanded())) {
                if (TTreeListItemBase* r = last(it->ChildrenIfAny())) return r;
            }
            if (!aOnlySelectable || it->IsSelectable()) return it;
        }
        return nullptr;
    };
    return last(this);
}

TTreeListItemBase* TTreeListItemsRootBase::GetItemByID(const QString& aID) const {
    return fListIDToItem.value(aID, nullptr);
}

int TTreeListItemsRootBase::GetItemIDs(QStringList* aDestList) const {
    if (aDestList)
        for (auto it = fListIDToItem.cbegin(); it != fListIDToItem.cend(); ++it)
            aDestList->append(it.key());
    return int(fListIDToItem.size());
}

QString TTreeListItemsRootBase::GetItemID(const TTreeListItemBase* aItem) const {
    auto it = fListItemToID.find(aItem);
    return it == fListItemToID.end() ? QString() : it->second;
}

// fListIDToItem and fListItemToID mirror each other and must change together. The check for a
// holder comes before the first change, so a refused ID leaves the old one in place. An empty ID
// removes the entry.
void TTreeListItemsRootBase::SetItemID(TTreeListItemBase* aItem, const QString& aID) {
    if (!aID.isEmpty()) {
        TTreeListItemBase* holder = fListIDToItem.value(aID, nullptr);
        if (holder == aItem) return;
        if (holder) throw Exception(QStringLiteral("Item-ID already in use."));
    }
    auto old = fListItemToID.find(aItem);
    if (old != fListItemToID.end()) {
        fListIDToItem.remove(old->second);
        fListItemToID.erase(old);
    }
    if (!aID.isEmpty()) {
        fListIDToItem.insert(aID, aItem);
        fListItemToID.emplace(aItem, aID);
    }
}

TTreeListItemBase* TTreeListItemsRootBase::AddChild(TTreeListItemBase* aParentItem,
                                                    const QString& aCaption,
                                                    const TTreeListItemFactory& aClass) {
    return aParentItem ? aParentItem->Children()->Add(aCaption, aClass) : Add(aCaption, aClass);
}

TTreeListItemBase* TTreeListItemsRootBase::AddChild(TTreeListItemsBase* aParentList,
                                                    const QString& aCaption,
                                                    const TTreeListItemFactory& aClass) {
    return (aParentList ? aParentList : this)->Add(aCaption, aClass);
}

// Goes backwards with children before their parent, so the callback may delete the item it is
// given: the indexes still to be visited do not move. A with children A1 and A2, then B, is
// visited as B, A2, A1, A.
void TTreeListItemsRootBase::EnumItems(const TTreeListItemFunction& aFunction) {
    bool stop = false;
    std::function<void(TTreeListItemsBase*)> visit = [&](TTreeListItemsBase* list) {
        for (int i = list->Count() - 1; i >= 0 && !stop; --i) {
            TTreeListItemBase* it = list->fItems[size_t(i)];
            if (it->HasChildren()) visit(it->ChildrenIfAny());
            if (stop) return;
            aFunction(it, stop);
        }
    };
    visit(this);
}

// Collects the items from aFrom to aTo inclusive, in walking order, which may run backwards.
// Hidden items are left out, while unselectable ones and those in collapsed branches are
// collected; SetItemSelected decides later whether an item can be selected.
void TTreeListItemsRootBase::GetSelectableInRange(TTreeListItemBase* aFrom, TTreeListItemBase* aTo,
                                                  TTreeListItemBaseList& aItemsToSelect) {
    if (!fMultiSelect) return;
    if (!aFrom) aFrom = GetFirst(true, true, true);
    if (!aFrom || !aTo) return;
    const auto path = [](TTreeListItemBase* it) {
        std::vector<int> p;
        for (; it; it = it->ParentItem()) p.push_back(it->Index());
        std::reverse(p.begin(), p.end());
        return p;
    };
    // Index paths from the root decide the direction. {0, 2} against {1} differs at the first
    // place, 0 < 1, so the walk goes forward. If one path is the start of the other, the shorter
    // one is the ancestor and comes first.
    const std::vector<int> a = path(aFrom), b = path(aTo);
    bool fromAfter = false;
    size_t k = 0;
    while (k < a.size() && k < b.size() && a[k] == b[k]) ++k;
    if (k < a.size() && k < b.size())
        fromAfter = a[k] > b[k];
    else
        fromAfter = a.size() > b.size();
    TTreeListRootUpdate update(this);
    for (TTreeListItemBase* it = aFrom; it;) {
        aItemsToSelect.push_back(it);
        if (it == aTo) break;
        it = fromAfter ? it->GetPreviousItem(false, false, false, true)
                       : it->GetNextItem(false, false, false, true);
    }
}

// Quicksort that swaps in place, with start holding the original positions alongside. Equal items
// fall back to these, and since the direction is reversed before that, they keep their order in
// both directions.
void TTreeListItemsRootBase::SortList(bool aSortUp, TTreeListItemsBase* aList) {
    const int n = aList->Count();
    if (n < 2) return;
    std::vector<int> start(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) start[size_t(i)] = i;
    const auto compare = [&](int a, int b) {
        if (a == b) return 0;
        int result = 0;
        TTreeListItemBase* ia = aList->fItems[size_t(a)];
        TTreeListItemBase* ib = aList->fItems[size_t(b)];
        // Events run one after another on the same result, so a later one can see and change what
        // an earlier one decided.
        for (int e = 0; e < fCompareEvents.Count(); ++e) fCompareEvents[e](this, ia, ib, result);
        if (!aSortUp) result = -result;
        if (result == 0) result = start[size_t(a)] - start[size_t(b)];
        return result;
    };
    // p follows the pivot item when a swap moves it. Keys 3, 1, 2 start with p = 1: swapping
    // places 0 and 1 gives 1, 3, 2 and p becomes 0. The next round swaps places 1 and 2, which
    // gives 1, 2, 3.
    std::function<void(int, int)> quick = [&](int l, int r) {
        int i;
        do {
            i = l;
            int j = r;
            int p = (l + r) / 2;
            do {
                while (i != p && compare(i, p) < 0) ++i;
                while (j != p && compare(j, p) > 0) --j;
                if (i <= j) {
                    if (i != j) {
                        aList->Exchange(i, j);
                        std::swap(start[size_t(i)], start[size_t(j)]);
                    }
                    if (p == i)
                        p = j;
                    else if (p == j)
                        p = i;
                    ++i;
                    --j;
                }
            } while (i <= j);
            if (l < j) quick(l, j);
            l = i;
        } while (i < r);
    };
    quick(0, n - 1);
}

// Sorts a list and then the branches below it. The swaps are reported as one repaint when the
// update ends, and OnSortEnd fires after that block.
void TTreeListItemsRootBase::SortItems(bool aSortUp, TTreeListItemsBase* aList) {
    if (OnSortBegin) OnSortBegin(this);
    {
        TTreeListRootUpdate update(this);
        std::function<void(TTreeListItemsBase*)> level = [&](TTreeListItemsBase* list) {
            if (list->Count() > 1) {
                if (OnSortLevelBegin) OnSortLevelBegin(this, list);
                SortList(aSortUp, list);
                if (OnSortLevelEnd) OnSortLevelEnd(this, list);
            }
            for (TTreeListItemBase* it : *list)
                if (it->HasChildren()) level(it->ChildrenIfAny());
        };
        level(aList);
        Changed(kRepaint);
    }
    if (OnSortEnd) OnSortEnd(this);
}

bool TTreeListItemsRootBase::IsExpandAllowed(TTreeListItemBase* aItem) {
    bool allow = true;
    if (OnSetExpanded) OnSetExpanded(this, aItem, allow);
    return allow;
}

// Sibling-only selection compares with a single entry, relying on the selected items already
// sharing one list.
bool TTreeListItemsRootBase::IsSelectionCompatible(TTreeListItemBase* aItem) {
    if (fMultiSelect && fMultiSelectStyle.Contains(TTreeMultiSelectStyles::SiblingOnly) &&
        !fSelectedItems.empty())
        return (*fSelectedItems.begin())->Parent() == aItem->Parent();
    return true;
}

bool TTreeListItemsRootBase::IsFocusAllowed(TTreeListItemBase* aItem) {
    bool allow = true;
    if (OnIsFocusAllowed) OnIsFocusAllowed(this, aItem, allow);
    return allow;
}

bool TTreeListItemsRootBase::IsSelectAllowed(TTreeListItemBase* aItem) {
    bool allow = true;
    if (OnIsSelectAllowed) OnIsSelectAllowed(this, aItem, allow);
    return allow;
}

bool TTreeListItemsRootBase::IsItemSelected(const TTreeListItemBase* aItem) const {
    return fSelectedItems.count(const_cast<TTreeListItemBase*>(aItem)) > 0;
}

// aValue goes in as the wish and comes back as the actual state, which differs if the item is not
// selectable or not a sibling of the selection. In single mode the old selection is cleared before
// the new item goes in.
void TTreeListItemsRootBase::SetItemSelected(TTreeListItemBase* aItem, bool& aValue) {
    const bool current = IsItemSelected(aItem);
    if (aValue != current && aItem->IsSelectable() && (!aValue || IsSelectionCompatible(aItem))) {
        TTreeListRootUpdate update(this);
        if (aValue && !fMultiSelect) DeSelectAll();
        if (aValue) {
            fSelectedItems.insert(aItem);
            fSelected = aItem;
        } else {
            fSelectedItems.erase(aItem);
            if (fSelected == aItem) fSelected = nullptr;
        }
        Changed(kRepaint);
        if (OnSetSelected) OnSetSelected(this, aItem);
        // Just the Selection part can be held back by the view; the repaint and OnSetSelected take
        // place regardless.
        if (!fListView || fListView->IgnoreNotifySelected() <= 0)
            Changed({TTreeListPart::Selection});
    }
    aValue = IsItemSelected(aItem);
}

// Parts are gathered with OR until no update is open. The store is emptied before OnChange is
// called, so changes made by a handler start a new set and are not mixed up or lost.
void TTreeListItemsRootBase::Changed(TTreeListParts parts) {
    fUpdateParts |= parts;
    if (Updating()) return;
    const TTreeListParts taken = fUpdateParts;
    fUpdateParts = {};
    if (!taken.Empty() && OnChange) OnChange(this, taken);
}

void TTreeListItemsRootBase::ItemCreated(TTreeListItemBase* aItem) {
    ++fTotalItemCount;
    if (OnItemCreate) OnItemCreate(this, aItem);
}

void TTreeListItemsRootBase::ItemUpdated(TTreeListItemBase* aItem) {
    if (OnItemUpdate) OnItemUpdate(this, aItem);
}

// Last moment at which the item is intact. Children arrive here as well, one by one, when the
// destructor of their parent empties its list.
void TTreeListItemsRootBase::ItemDeleting(TTreeListItemBase* aItem) {
    ForgetHidden(aItem);
    if (OnItemFree) OnItemFree(this, aItem);
    // Backwards, so erasing an entry does not shift those still to be tested.
    for (size_t i = fDestroyChecks.size(); i-- > 0;) {
        if (fDestroyChecks[i]->Item() == aItem) {
            fDestroyChecks[i]->MarkDestroyed();
            fDestroyChecks.erase(fDestroyChecks.begin() + ptrdiff_t(i));
        }
    }
    if (fOwnsInfoObjects) {
        delete aItem->InfoObject();
        if (TTreeListSubItemsBase* s = aItem->SubItemsIfAny())
            for (int i = 0; i < s->Count(); ++i) delete s->ItemIfAny(i)->InfoObject();
    }
    if (IsItemSelected(aItem)) {
        bool off = false;
        SetItemSelected(aItem, off);
        // A freed item never stays selected, even when it is no longer selectable.
        if (fSelectedItems.erase(aItem) > 0 && fSelected == aItem) fSelected = nullptr;
    }
    if (fListItemToID.count(aItem)) SetItemID(aItem, QString());
    --fTotalItemCount;
}

void TTreeListItemsRootBase::UnregisterDestroyCheck(TTreeListItemDestroyCheck* check) {
    fDestroyChecks.erase(std::remove(fDestroyChecks.begin(), fDestroyChecks.end(), check),
                         fDestroyChecks.end());
}

// ---------------------------------------------------------------------------------------------
// Destroy check

TTreeListItemDestroyCheck::TTreeListItemDestroyCheck(TTreeListItemBase* aItem)
    : fItem(aItem), fRoot(aItem ? aItem->RootItems() : nullptr) {
    // An item without a root cannot be watched, so the check reports it as destroyed from the
    // start.
    if (fRoot)
        fRoot->RegisterDestroyCheck(this);
    else
        fDestroyed = true;
}

TTreeListItemDestroyCheck::~TTreeListItemDestroyCheck() {
    // Once marked, the root has dropped this check or is itself gone, so fRoot must not be used.
    if (!fDestroyed && fRoot) fRoot->UnregisterDestroyCheck(this);
}
