/*
 * Declares a tree of two alternating kinds of object: a list holds items, and an item holds at
 * most one list of children. The root is itself the top-level list, so the same list operations
 * work at each depth. An item keeps its list, its position there and its hidden flag; selection
 * and IDs sit in the root, keyed by the item's address. The abstract bases leave storage to
 * descendants, which TTreeListItem and TTreeListSubItem provide. Code that makes several changes
 * brackets them with TTreeListRootUpdate, and code that may lose an item while working watches it
 * with TTreeListItemDestroyCheck.
 */
#pragma once
// The item model of the tree list: items, the per-level item lists, the items root that owns
// selection, IDs, info blocks, the shared fonts and the change notification, and the sub-items
// (the cells of columns 1 and higher). The model never paints; it reaches its control only
// through TTreeListModelHost and the root's events. Every change is reported upward as a set
// of change flags that the root collects while an update runs and hands on once, when the
// outermost update ends.

#include <QHash>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/rtl/SysUtils.h"
#include "platform/vcl/Classes.h"
#include "ui/lists/FontList.h"
#include "ui/lists/TreeListTypes.h"

class QPainter;
class TTreeListColumn;
class TTreeListItemBase;
class TTreeListItemsBase;
class TTreeListItemsRootBase;
class TTreeListSubItemsBase;
class TTreeListItemDestroyCheck;

// What the model asks of the control that shows it.
class TTreeListModelHost {
public:
    virtual ~TTreeListModelHost() = default;
    // The focus lives in the control: neither the items nor the root have a field for it, so a
    // root without a host has nowhere to keep one.
    virtual TTreeListItemBase* FocusedItem() const = 0;
    virtual void SetFocusedItem(TTreeListItemBase* item) = 0;
    virtual void ScrollToItem(TTreeListItemBase* item) = 0;
    virtual QRect ItemDisplayRect(TTreeListItemBase* item, TDisplayCode code) = 0;
    virtual QPoint ItemPositionGet(TTreeListItemBase* item) = 0;
    virtual void ItemPositionSet(TTreeListItemBase* item, QPoint value) = 0;
    // The selection-notification counter.
    virtual int IgnoreNotifySelected() const = 0;
    // Sets an absolute value, not a step. Code that raises the counter has to read it first and
    // bring it back afterwards, or the control stays out of balance.
    virtual void SetIgnoreNotifySelected(int value) = 0;
    virtual bool OwnerData() const = 0;
    virtual bool CompatibilityToListView() const = 0;
    virtual bool Destroying() const = 0;
    virtual void HandleNeeded() = 0;
};

using TTreeListItemEvent = std::function<void(TObject* sender, TTreeListItemBase* item)>;
using TTreeListItemCheckEvent =
    std::function<void(TObject* sender, TTreeListItemBase* item, bool& allow)>;
using TTreeListItemsEvent = std::function<void(TObject* sender, TTreeListItemsBase* items)>;
using TTreeListNotifyChangedEvent =
    std::function<void(TObject* sender, const TTreeListParts& parts)>;
using TTreeListItemCompareEvent = std::function<void(TObject* sender, TTreeListItemBase* item1,
                                                     TTreeListItemBase* item2, int& result)>;
using TTreeDataCompareEvent = std::function<int(const void* value1, const void* value2)>;
using TTreeListItemFunction = std::function<void(TTreeListItemBase* item, bool& stop)>;
using TTreeListItemBaseList = std::vector<TTreeListItemBase*>;

// The compare events of a root, called in order; a handle removes one again.
class TCompareEvents {
public:
    int Add(TTreeListItemCompareEvent event);
    void Remove(int handle);
    int Count() const { return int(fEvents.size()); }
    // The argument is a position in 0..Count() - 1, not a handle from Add. Vector indexing does
    // not check it, so loops must be bounded by Count().
    const TTreeListItemCompareEvent& operator[](int i) const { return fEvents[size_t(i)].second; }

private:
    std::vector<std::pair<int, TTreeListItemCompareEvent>> fEvents;
    int fNext = 1;
};

// One cell. It knows its list but not its own column, so anything that depends on the column must
// go through the list. The parent link is set in the constructor and has no setter: a cell stays
// in the list that created it.
class TTreeListSubItemBase : public TObject {
public:
    explicit TTreeListSubItemBase(TTreeListSubItemsBase* parent) : fParent(parent) {}
    virtual QString Text() const = 0;
    virtual void SetText(const QString& value) = 0;
    virtual bool Checked() const = 0;
    virtual void SetChecked(bool value) = 0;
    virtual int ImageIndex() const = 0;
    virtual void SetImageIndex(int value) = 0;
    virtual TObject* InfoObject() const = 0;
    virtual void SetInfoObject(TObject* value) = 0;
    virtual void Changed(TTreeListParts parts);
    TTreeListSubItemsBase* Parent() const { return fParent; }

private:
    TTreeListSubItemsBase* fParent;
};

class TTreeListSubItem : public TTreeListSubItemBase {
public:
    using TTreeListSubItemBase::TTreeListSubItemBase;
    QString Text() const override { return fText; }
    void SetText(const QString& value) override;
    bool Checked() const override { return fChecked; }
    void SetChecked(bool value) override;
    int ImageIndex() const override { return fImageIndex; }
    void SetImageIndex(int value) override;
    TObject* InfoObject() const override { return fInfoObject; }
    void SetInfoObject(TObject* value) override;

private:
    TObject* fInfoObject = nullptr;
    QString fText;
    bool fChecked = false;
    // Cells start at -1 while TTreeListItem starts its own image index at 0, so the two defaults
    // are not interchangeable.
    int fImageIndex = -1;
};

// Owns the cells of one item. Position 0 is column 1, because column 0 is the item's caption: a
// text for column 3 therefore sits at position 2 and needs a list of three entries.
class TTreeListSubItemsBase : public TObject {
public:
    explicit TTreeListSubItemsBase(TTreeListItemBase* parent) : fParent(parent) {}
    ~TTreeListSubItemsBase() override;
    int Count() const { return int(fItems.size()); }
    // Shrinking destroys the surplus cells, as the list owns them; pointers to them are dead
    // afterwards.
    void SetCount(int n);
    // Grows the list to aIndex + 1 entries when shorter.
    TTreeListSubItemBase* GetItem(int aIndex);
    // Without growing; nil outside the list.
    TTreeListSubItemBase* ItemIfAny(int aIndex) const {
        // The sign is tested before the cast, since -1 turned into size_t would be a huge index.
        // With three cells, position 2 answers the last one and position 3 answers nil.
        return aIndex >= 0 && aIndex < Count() ? fItems[size_t(aIndex)].get() : nullptr;
    }
    TTreeListSubItemBase* Add();
    TTreeListSubItemBase* Add(const QString& text);
    void Clear() { SetCount(0); }
    // Reading through GetItem may grow the list: asking an empty list for the text at position 4
    // leaves five cells behind. Code that must not alter the item, such as painting, should use
    // ItemIfAny.
    QString GetItemText(int aIndex) { return GetItem(aIndex)->Text(); }
    void SetItemText(int aIndex, const QString& text) { GetItem(aIndex)->SetText(text); }
    virtual void Changed(TTreeListParts parts);
    TTreeListItemBase* Parent() const { return fParent; }

protected:
    // Descendants choose the class of the cells here. It is pure virtual, so the list cannot
    // create cells in its own constructor.
    virtual std::unique_ptr<TTreeListSubItemBase> NewSubItem() = 0;

private:
    // Held by unique_ptr, so a cell keeps its address when the vector grows and reallocates;
    // pointers handed out earlier stay valid until the cell itself is dropped.
    std::vector<std::unique_ptr<TTreeListSubItemBase>> fItems;
    TTreeListItemBase* fParent;
};

class TTreeListSubItems : public TTreeListSubItemsBase {
public:
    using TTreeListSubItemsBase::TTreeListSubItemsBase;

protected:
    std::unique_ptr<TTreeListSubItemBase> NewSubItem() override {
        return std::make_unique<TTreeListSubItem>(this);
    }
};

// The abstract item. It holds what each kind of item needs, namely the link to its list, the
// position, the hidden flag, the font and the cells, while caption, data and children belong to
// the descendant.
class TTreeListItemBase : public TObject {
public:
    explicit TTreeListItemBase(TTreeListItemsBase* aParent);
    // Copying is barred because the address is the identity of an item: the root's selection set
    // and ID maps use it as key, and a copy would name a parent list that does not contain it.
    TTreeListItemBase(const TTreeListItemBase&) = delete;
    TTreeListItemBase& operator=(const TTreeListItemBase&) = delete;
    ~TTreeListItemBase() override;

    virtual QString Caption() const = 0;
    virtual void SetCaption(const QString& value) = 0;
    // A second name for the caption and not virtual; a descendant that changes the text has to
    // override Caption and SetCaption.
    QString Text() const { return Caption(); }
    void SetText(const QString& value) { SetCaption(value); }
    virtual bool Checked() const = 0;
    virtual void SetChecked(bool value) = 0;
    // The children list, created on first use.
    virtual TTreeListItemsBase* Children() = 0;
    virtual bool HasChildren() const = 0;
    // Column 0 is the caption, higher columns come from the cells. A column without a cell answers
    // an empty text and creates nothing.
    virtual QString GetColText(int aCol) const;
    // An empty text for a cell that does not exist is dropped, so clearing columns creates no
    // cells. A real text grows the list up to its column: column 3 on a bare item gives three
    // cells.
    virtual void SetColText(int aCol, const QString& aText);
    virtual void* Data() const = 0;
    virtual void SetData(void* value) = 0;
    virtual QString DisplayCaption() const = 0;
    virtual void SetDisplayCaption(const QString& value) = 0;
    virtual bool Expanded() const = 0;
    virtual void SetExpanded(bool value) = 0;
    virtual QString GetExtraText(int) const { return QString(); }
    virtual int ExtraTextCount() const { return 0; }
    virtual bool Focused() const;
    virtual void SetFocused(bool value);
    virtual bool FullRow() const = 0;
    virtual void SetFullRow(bool value) = 0;
    virtual QString ID() const;
    // An ID belongs to one item of the tree at a time; taking one that another item holds throws
    // and leaves both as they were. A new ID frees the old one for reuse, and an empty text gives
    // the ID up.
    virtual void SetID(const QString& value);
    virtual int ImageIndex() const = 0;
    virtual void SetImageIndex(int value) = 0;
    virtual TObject* InfoObject() const = 0;
    virtual void SetInfoObject(TObject* value) = 0;
    virtual void* Info() = 0;
    virtual void* KeyInfo() = 0;
    virtual std::shared_ptr<void> KeyInterface() const = 0;
    virtual void SetKeyInterface(std::shared_ptr<void> value) = 0;
    TTreeListItemsBase* Parent() const { return fParent; }
    // Moves the item to the end of another list.
    virtual void SetParent(TTreeListItemsBase* value);
    virtual QPoint Position() const = 0;
    virtual void SetPosition(QPoint value) = 0;
    virtual bool Selected() const;
    virtual void SetSelected(bool value);
    virtual bool SingleLine() const = 0;
    virtual void SetSingleLine(bool value) = 0;
    virtual intptr_t Tag() const = 0;
    virtual void SetTag(intptr_t value) = 0;
    virtual intptr_t Tag2() const = 0;
    virtual void SetTag2(intptr_t value) = 0;
    // Tells about the item's own hidden flag alone. An item inside a collapsed or hidden branch
    // still answers true although no row shows it.
    virtual bool Visible() const;
    virtual void SetVisible(bool value);

    // Hooks for descendants; the item painters call them.
    virtual void DoOutOfView() {}
    virtual void Changed(TTreeListParts parts);
    // In this hook and the ones below, reference parameters are in-out. The empty base bodies
    // leave them untouched, so the caller must set each to its default before the call.
    virtual void DoCustomDraw(QPainter*, const QRect&, bool&) {}
    virtual void DoCustomDrawColumn(QPainter*, TTreeListColumn*, bool /*measureOnly*/, QRect&,
                                    bool&) {}
    virtual bool ColTextByColumnIndex() const { return true; }
    virtual void AdjustButtonLeft(int&) {}
    virtual void AdjustCheckboxRect(QRect&, TTreeListColumn*) {}
    virtual void DoGetCursor(Qt::CursorShape&, QPoint) {}
    virtual void DoGetHint(TTreeListColumn*, QPoint, QRect&, QString&, bool&) {}
    virtual void AdjustHasButton(bool&) {}
    virtual bool FrameWhenNoCaption() const { return true; }
    virtual void AdjustHeight(int&) {}
    virtual bool IsCheckable(TTreeListColumn*) const { return true; }
    virtual void DoItemMouseDown(TMouseButton, TShiftState, int, int, bool&) {}
    virtual void DoItemMouseUp(TMouseButton, TShiftState, int, int, bool&) {}

    virtual void Collapse(bool aRecursive);
    virtual void Expand(bool aRecursive);
    virtual void DeleteChildren();
    virtual QRect DisplayRect(TDisplayCode aCode) const = 0;
    // Virtual because the owner-data placeholder stands in no list and answers a position it was
    // given.
    virtual int Index() const { return fIndex; }
    virtual bool IsFocusable() const;
    virtual bool IsSelectable() const;

    TFontAccess* Font() { return &fFont; }
    // The sub-item list, created on first use.
    TTreeListSubItemsBase* SubItems();
    // The sub-item list when it exists.
    TTreeListSubItemsBase* SubItemsIfAny() const { return fSubItems.get(); }
    // An existing but empty cell list counts as none, and the question creates no list.
    bool HasSubItems() const { return fSubItems && fSubItems->Count() > 0; }

    int ChildCount() const;
    TTreeListItemBase* GetFirstChild();
    TTreeListItemBase* GetNextSibling(bool aOnlyVisible) const;
    TTreeListItemBase* GetPreviousSibling(bool aOnlyVisible) const;
    // Steps in tree order, a parent before its children, and answers nil after the last item. The
    // flags add up: an item must pass each one that is set. With b collapsed over b1,
    // aOnlyExpanded goes from b to the next sibling, c; without it b1 comes first.
    TTreeListItemBase* GetNextItem(bool aOnlyExpanded, bool aOnlySelectable, bool aOnlyFocusable,
                                   bool aOnlyVisible) const;
    // The mirror of GetNextItem: from an item it goes to the deepest last descendant of the
    // sibling before it, or to the parent when there is none. From c behind b with child b1 it
    // answers b1, or b when only expanded branches count.
    TTreeListItemBase* GetPreviousItem(bool aOnlyExpanded, bool aOnlySelectable,
                                       bool aOnlyFocusable, bool aOnlyVisible) const;
    bool HasCheckedChildren() const;
    bool HasVisibleChildren() const;
    // Calls nest through a counter, so each Begin needs its End, also when an exception leaves the
    // code between them.
    void IgnoreChangesBegin() { ++fIgnoreChangesCount; }
    void IgnoreChangesEnd() { --fIgnoreChangesCount; }
    bool ChangeExpandAllowed();
    // The item and its whole subtree are gone on return. Read the caption, the parent or a sibling
    // before the call.
    void Delete();
    // These copies are untyped: the buffer must have room for the root's InfoSize() bytes, or
    // KeyInfoSize() for the key versions. With a size of 8, a uint64_t fits exactly.
    void GetInfo(void* aValue);
    void SetInfo(const void* aValue);
    void GetKeyInfo(void* aValue);
    void SetKeyInfo(const void* aValue);
    void MakeVisible(bool aPartialOK);
    void Update();
    TTreeListItemsRootBase* RootItems() const;
    // The list of the parent item, nil for a top-level item.
    TTreeListItemBase* ParentItem() const;

    // Children list when it exists (no creation).
    virtual TTreeListItemsBase* ChildrenIfAny() const = 0;

protected:
    // The lists write fIndex and fHidden directly. Both mirror state of the holding list, so they
    // may change only together with its fItems and fHiddenCount.
    friend class TTreeListItemsBase;
    friend class TTreeListItemsRootBase;
    // Bookkeeping of the holding list, so that Index and Visible are constant-time.
    int fIndex = -1;       // position in fParent, -1 while not recorded
    bool fHidden = false;  // in the holding list's hidden set

private:
    TFontAccess fFont;
    // Eight bits wide: at most 255 Begin calls can be open at once, and an End without a Begin
    // would turn 0 into 255.
    uint8_t fIgnoreChangesCount = 0;
    std::unique_ptr<TTreeListSubItemsBase> fSubItems;
    TTreeListItemsBase* fParent;
};

// Named ahead because TTreeListItem holds a unique_ptr to it. Destroying that pointer needs the
// complete class, so the destructor's body has to stay where TTreeListItems is fully defined.
class TTreeListItems;

class TTreeListItem : public TTreeListItemBase {
public:
    explicit TTreeListItem(TTreeListItemsBase* aParent);
    ~TTreeListItem() override;

    QString Caption() const override { return fCaption; }
    // Reports Repaint and Sort, because the text is drawn and a compare event may order by it.
    void SetCaption(const QString& value) override;
    bool Checked() const override { return fChecked; }
    void SetChecked(bool value) override;
    TTreeListItemsBase* Children() override;
    TTreeListItemsBase* ChildrenIfAny() const override;
    // False also when a children list exists but is empty, which happens as soon as someone has
    // called Children().
    bool HasChildren() const override;
    void* Data() const override { return fData; }
    void SetData(void* value) override;
    QString DisplayCaption() const override { return fDisplayCaption; }
    void SetDisplayCaption(const QString& value) override;
    bool Expanded() const override { return fExpanded; }
    // The root's OnSetExpanded may refuse, and then the flag silently keeps its value; callers
    // that depend on it must read Expanded() again. An item without children stores the flag but
    // reports no change, since no row appears or vanishes.
    void SetExpanded(bool value) override;
    bool FullRow() const override { return fFullRow; }
    void SetFullRow(bool value) override;
    int ImageIndex() const override { return fImageIndex; }
    void SetImageIndex(int value) override;
    TObject* InfoObject() const override { return fInfoObject; }
    void SetInfoObject(TObject* value) override;
    void* Info() override;
    void* KeyInfo() override;
    std::shared_ptr<void> KeyInterface() const override { return fKeyInterface; }
    // Stores without reporting a change. The pointer is taken by value and moved, so passing a
    // temporary costs no extra reference count.
    void SetKeyInterface(std::shared_ptr<void> value) override { fKeyInterface = std::move(value); }
    QPoint Position() const override;
    void SetPosition(QPoint value) override;
    void SetSelected(bool value) override;
    bool SingleLine() const override { return fSingleLine; }
    void SetSingleLine(bool value) override;
    intptr_t Tag() const override { return fTag; }
    void SetTag(intptr_t value) override;
    intptr_t Tag2() const override { return fTag2; }
    void SetTag2(intptr_t value) override;
    QRect DisplayRect(TDisplayCode aCode) const override;
    void DeleteChildren() override;
    bool IsSelectable() const override;
    virtual bool CanSelect() const { return fCanSelect; }
    // Stores the flag and nothing more: an item that is already selected stays selected when this
    // is switched off.
    virtual void SetCanSelect(bool value) { fCanSelect = value; }

private:
    // A shared_ptr to void still runs the deleter it was created with, so the object is destroyed
    // as its real type although the item does not know it.
    std::shared_ptr<void> fKeyInterface;
    QString fCaption;
    bool fChecked = false;
    void* fData = nullptr;
    QString fDisplayCaption;
    bool fExpanded = false;
    bool fFullRow = false;
    int fImageIndex = 0;
    TObject* fInfoObject = nullptr;
    bool fSingleLine = true;
    intptr_t fTag2 = 0;
    intptr_t fTag = 0;
    std::unique_ptr<TTreeListItems> fChildren;
    // The length of these blocks is not stored here; it is the root's InfoSize or KeyInfoSize.
    // That is why the sizes may not change while items exist.
    std::unique_ptr<uint8_t[]> fInfoPointer;
    std::unique_ptr<uint8_t[]> fKeyInfoPointer;
    bool fCanSelect = true;
};

// The placeholder of owner-data mode for positions beyond the list.
class TTreeListItemOwnerDrawDummy : public TTreeListItem {
public:
    using TTreeListItem::TTreeListItem;
    // The placeholder keeps the selected state to itself, so it does not enter the root's
    // selection set or SelCount().
    bool Selected() const override { return fSelected; }
    void SetSelected(bool value) override { fSelected = value; }
    int Index() const override { return fIndexDummy; }
    void SetIndexDummy(int value) { fIndexDummy = value; }

private:
    bool fSelected = false;
    int fIndexDummy = 0;
};

using TTreeListItemFactory = std::function<TTreeListItemBase*(TTreeListItemsBase* parent)>;

// One level of the tree. The list owns its items through raw pointers, because MoveInto passes an
// item from one list to another without recreating it. Between calls each item's fIndex equals its
// place in fItems and fHiddenCount equals the number of items with fHidden set.
class TTreeListItemsBase : public TObject {
public:
    explicit TTreeListItemsBase(TTreeListItemBase* aParent);
    TTreeListItemsBase(const TTreeListItemsBase&) = delete;
    TTreeListItemsBase& operator=(const TTreeListItemsBase&) = delete;
    ~TTreeListItemsBase() override;

    int Count() const { return fItemsCount; }
    // Growing creates default items and shrinking deletes from the end with all their children:
    // with five items, SetCount(2) keeps positions 0 and 1.
    virtual void SetCount(int n);
    virtual TTreeListItemBase* GetItem(int aIndex) const;
    TTreeListItemBase* operator[](int aIndex) const { return GetItem(aIndex); }
    TTreeListItemBase* First() const { return GetItem(0); }
    // On an empty list this asks for position -1, so an override of GetItem has to expect
    // positions outside the list.
    TTreeListItemBase* Last() const { return GetItem(fItemsCount - 1); }
    TTreeListItemBase* Parent() const { return fParent; }
    TTreeListItemsRootBase* RootItems() const;

    // Without a factory: a TTreeListItem.
    TTreeListItemBase* Add(const TTreeListItemFactory& aClass = nullptr);
    TTreeListItemBase* Add(const QString& aCaption, const TTreeListItemFactory& aClass = nullptr);
    // Moves an existing item to the end of this list.
    void Add(TTreeListItemBase* aItem) { MoveInto(aItem, -1); }
    TTreeListItemBase* Insert(int aIndex, const TTreeListItemFactory& aClass = nullptr);
    // For an item already in this list, aIndex counts after the item was taken out: in a b c,
    // inserting a at 2 gives b c a, and the highest position is Count() - 1. An item from another
    // list may also go to Count(), behind the last one.
    void Insert(int aIndex, TTreeListItemBase* aItem) { MoveInto(aItem, aIndex); }
    void Delete(int aIndex);
    void Remove(TTreeListItemBase* aItem);
    void Clear() { SetCount(0); }
    void Move(int aCurrIndex, int aNewIndex);
    void Exchange(int aIndex1, int aIndex2);
    int IndexOf(const TTreeListItemBase* aItem) const;
    // Counts this level alone and needs no walk: five items with two hidden give 3, whether or not
    // the branch is expanded.
    int VisibleCount() const { return fItemsCount - fHiddenCount; }
    int HiddenCount() const { return fHiddenCount; }
    void CollapseAll(bool aRecursive);
    void ExpandAll(bool aRecursive);
    void SelectAll(bool aOnlyVisible);
    void DeSelectAll();
    int GetChecked(bool aRecursive, TTreeListItemBaseList* aItems, int aSubItemIndex = -1);
    TTreeListItemBase* GetItemByKeyInfo(const void* aInfo, const TTreeDataCompareEvent& aCompare);
    // Sorts this list and the lists below it by the root's compare events; without one the order
    // stays. Equal items keep their order in both directions, so descending is not the reverse of
    // ascending: keys 2 1 2 at positions 0 1 2 become 1 0 2 upwards and 0 2 1 downwards.
    void Sort(bool aSortUp);

    // These are iterators into the vector. Adding, deleting or moving items inside such a loop
    // invalidates them; copy the list first.
    auto begin() const { return fItems.begin(); }
    auto end() const { return fItems.end(); }

    virtual bool IsFocusAllowed(TTreeListItemBase* aItem);
    virtual bool IsSelectAllowed(TTreeListItemBase* aItem);
    virtual bool IsItemSelected(const TTreeListItemBase* aItem) const;
    // The value is a reference so that the callee can answer with another outcome than the one
    // asked for, as when a selection is refused.
    virtual void SetItemSelected(TTreeListItemBase* aItem, bool& aValue);
    virtual bool IsItemVisible(const TTreeListItemBase* aItem) const { return !aItem->fHidden; }
    // Keeps the visible count right in any branch, but a change is reported just for rows that can
    // be seen: hiding an item below a collapsed parent raises no notification.
    virtual void SetItemVisible(TTreeListItemBase* aItem, bool aValue);
    virtual void Changed(TTreeListParts parts);
    virtual void ItemCreated(TTreeListItemBase* aItem);
    virtual void ItemUpdated(TTreeListItemBase* aItem);
    virtual void ItemDeleting(TTreeListItemBase* aItem);

protected:
    virtual TTreeListItemBase* NewItem(const TTreeListItemFactory& aClass);
    // Position -1 means the end. A destination inside the item's own subtree or under another root
    // throws before anything has changed. An item that changes lists becomes visible again; one
    // moved within its list keeps its hidden flag.
    void MoveInto(TTreeListItemBase* aItem, int aPosition);
    // Since fIndex caches the position, an insert at 2 leaves the items behind it one too low
    // until they are numbered again; items before aPos are not affected.
    void RenumberFrom(int aPos);
    void ForgetHidden(TTreeListItemBase* aItem);
    // Frees the item at the end of the list (its deletion hooks ran).
    void FreeItem(TTreeListItemBase* aItem);

    friend class TTreeListItemsRootBase;
    friend class TTreeListItemBase;
    std::vector<TTreeListItemBase*> fItems;
    // Count() reads this field while begin() and end() walk the vector, so both must agree
    // whenever callers can look at the list.
    int fItemsCount = 0;
    TTreeListItemBase* fParent;
    int fHiddenCount = 0;
};

class TTreeListItems : public TTreeListItemsBase {
public:
    using TTreeListItemsBase::TTreeListItemsBase;
};

// The top-level list and the keeper of state for the whole tree. An item that is freed has to
// leave the selection and both ID maps first, or they would keep a dangling pointer as key or
// value.
class TTreeListItemsRootBase : public TTreeListItemsBase {
public:
    // The host may be nil; the model then works without a control.
    explicit TTreeListItemsRootBase(TTreeListModelHost* aListview);
    ~TTreeListItemsRootBase() override;

    TFontList* FontList() { return fFontList.get(); }
    int InfoSize() const { return fInfoSize; }
    // Throws while the list holds items and leaves the old size in place. Set both sizes before
    // the first Add, or call Clear first.
    virtual void SetInfoSize(int aValue);
    int KeyInfoSize() const { return fKeyInfoSize; }
    virtual void SetKeyInfoSize(int aValue);
    TTreeListModelHost* ListView() const { return fListView; }
    bool MultiSelect() const { return fMultiSelect; }
    // Switching off with more than one item selected clears the whole selection; a single selected
    // item stays.
    virtual void SetMultiSelect(bool aValue);
    TTreeMultiSelectStyle MultiSelectStyle() const { return fMultiSelectStyle; }
    virtual void SetMultiSelectStyle(TTreeMultiSelectStyle aValue);
    bool OwnsInfoObjects() const { return fOwnsInfoObjects; }
    void SetOwnsInfoObjects(bool v) { fOwnsInfoObjects = v; }
    virtual TTreeListItemBase* Selected();
    virtual void SetSelected(TTreeListItemBase* aItem);
    // The set has no order; walk the tree or use GetSelectableInRange where tree order matters.
    const std::unordered_set<TTreeListItemBase*>& SelectedItems() const { return fSelectedItems; }
    // Counts all levels, including hidden items and those in collapsed branches.
    int TotalItemCount() const { return fTotalItemCount; }
    TCompareEvents& OnCompare() { return fCompareEvents; }

    void BeginUpdate();
    // Needs one call for each BeginUpdate. Fifty Add calls inside one bracket lead to one OnChange
    // with the flags united.
    void EndUpdate();
    bool Updating() const { return fUpdateCount > 0; }
    void SetCount(int n) override;
    // In owner-data mode a position beyond the list answers the placeholder: with three items, 2
    // is a real item and 8 the placeholder with Index() 8.
    TTreeListItemBase* GetItem(int aIndex) const override;
    int SelCount() const { return int(fSelectedItems.size()); }
    TTreeListItemBase* SelectFirst();
    TTreeListItemBase* GetFirstSelected();
    TTreeListItemBase* GetFirst(bool aOnlySelectable, bool aOnlyFocusable, bool aOnlyVisible) const;
    // The flags differ from those of GetFirst: the first one here is aOnlyExpanded, there
    // aOnlySelectable. All are plain bools, so a mix-up still compiles.
    TTreeListItemBase* GetLast(bool aOnlyExpanded, bool aOnlySelectable, bool aOnlyVisible) const;
    TTreeListItemBase* GetItemByID(const QString& aID) const;
    // The list may be nil when just the number of IDs is wanted.
    int GetItemIDs(QStringList* aDestList) const;
    virtual QString GetItemID(const TTreeListItemBase* aItem) const;
    virtual void SetItemID(TTreeListItemBase* aItem, const QString& aID);
    TTreeListItemBase* AddChild(TTreeListItemBase* aParentItem, const QString& aCaption,
                                const TTreeListItemFactory& aClass = nullptr);
    TTreeListItemBase* AddChild(TTreeListItemsBase* aParentList, const QString& aCaption,
                                const TTreeListItemFactory& aClass = nullptr);
    void EnumItems(const TTreeListItemFunction& aFunction);
    // Both ends belong to the range and the result runs from aFrom to aTo, backwards too. Hidden
    // items are left out.
    void GetSelectableInRange(TTreeListItemBase* aFrom, TTreeListItemBase* aTo,
                              TTreeListItemBaseList& aItemsToSelect);
    virtual void SortItems(bool aSortUp, TTreeListItemsBase* aList);
    void SortAll(bool aSortUp) { SortItems(aSortUp, this); }
    virtual bool IsExpandAllowed(TTreeListItemBase* aItem);
    virtual bool IsSelectionCompatible(TTreeListItemBase* aItem);

    bool IsFocusAllowed(TTreeListItemBase* aItem) override;
    bool IsSelectAllowed(TTreeListItemBase* aItem) override;
    bool IsItemSelected(const TTreeListItemBase* aItem) const override;
    void SetItemSelected(TTreeListItemBase* aItem, bool& aValue) override;
    void Changed(TTreeListParts parts) override;
    void ItemCreated(TTreeListItemBase* aItem) override;
    void ItemUpdated(TTreeListItemBase* aItem) override;
    void ItemDeleting(TTreeListItemBase* aItem) override;

    void RegisterDestroyCheck(TTreeListItemDestroyCheck* check) { fDestroyChecks.push_back(check); }
    void UnregisterDestroyCheck(TTreeListItemDestroyCheck* check);

    TNotifyEvent OnBeginUpdate, OnEndUpdate;
    TTreeListNotifyChangedEvent OnChange;
    TTreeListItemEvent OnItemCreate, OnItemFree, OnItemUpdate, OnSetSelected;
    // A handler refuses by setting allow to false. The events may stay empty, and assigning
    // nullptr lifts a veto again.
    TTreeListItemCheckEvent OnIsFocusAllowed, OnIsSelectAllowed, OnSetExpanded;
    TNotifyEvent OnSortBegin, OnSortEnd;
    TTreeListItemsEvent OnSortLevelBegin, OnSortLevelEnd;

private:
    void SortList(bool aSortUp, TTreeListItemsBase* aList);

    TCompareEvents fCompareEvents;
    std::vector<TTreeListItemDestroyCheck*> fDestroyChecks;
    std::unique_ptr<TFontList> fFontList;
    int fInfoSize = 0;
    int fKeyInfoSize = 0;
    // This map and fListItemToID mirror each other and must change together. Items without an ID
    // are not counted among the IDs.
    QHash<QString, TTreeListItemBase*> fListIDToItem;
    std::unordered_map<const TTreeListItemBase*, QString> fListItemToID;
    TTreeListModelHost* fListView;
    bool fMultiSelect = false;
    TTreeMultiSelectStyle fMultiSelectStyle;
    // One placeholder serves all positions beyond the list, so keep no pointer to it across calls
    // of GetItem. It is mutable because GetItem is const.
    mutable std::unique_ptr<TTreeListItemOwnerDrawDummy> fOwnerDataItem;
    bool fOwnsInfoObjects = true;
    TTreeListItemBase* fSelected = nullptr;
    std::unordered_set<TTreeListItemBase*> fSelectedItems;
    int fTotalItemCount = 0;
    int fUpdateCount = 0;
    TTreeListParts fUpdateParts;
    bool fDestroying = false;
};

class TTreeListItemsRoot : public TTreeListItemsRootBase {
public:
    using TTreeListItemsRootBase::TTreeListItemsRootBase;
};

// Brackets a root update; the update ends also when an exception leaves the scope.
class TTreeListRootUpdate {
public:
    explicit TTreeListRootUpdate(TTreeListItemsRootBase* root) : fRoot(root) {
        // A nil root is allowed and makes the bracket do nothing. Otherwise the root must outlive
        // this object, as the destructor calls it.
        if (fRoot) fRoot->BeginUpdate();
    }
    ~TTreeListRootUpdate() {
        if (fRoot) fRoot->EndUpdate();
    }
    // A copy would call EndUpdate a second time for one BeginUpdate.
    TTreeListRootUpdate(const TTreeListRootUpdate&) = delete;
    TTreeListRootUpdate& operator=(const TTreeListRootUpdate&) = delete;

private:
    TTreeListItemsRootBase* fRoot;
};

// Tells whether the watched item was freed while the check existed.
class TTreeListItemDestroyCheck : public TObject {
public:
    explicit TTreeListItemDestroyCheck(TTreeListItemBase* aItem);
    ~TTreeListItemDestroyCheck() override;
    bool Destroyed() const { return fDestroyed; }
    // Ask Destroyed() first: once that is true, this is the address of a freed item and may be
    // compared but not followed.
    TTreeListItemBase* Item() const { return fItem; }
    void MarkDestroyed() { fDestroyed = true; }

private:
    bool fDestroyed = false;
    TTreeListItemBase* fItem;
    // Kept apart from the item, because the destructor has to unregister at the root even when the
    // item is already gone.
    TTreeListItemsRootBase* fRoot;
};
