/*
 * Declares a scrolling Qt widget that joins a column set, an item tree and two drawing and input
 * handlers behind one class. Qt events and direct calls such as MouseDown feed the handlers, which
 * call back through the virtual Do* hooks, many of them paired with a public On* event. Selection
 * lives in the items root, while focus, scrolling targets, sort state and pending change flags
 * live in the control. Calls that change several things belong between BeginUpdate and EndUpdate.
 * Items are referred to by raw pointer, so such references must be dropped when an item is freed.
 */
#pragma once
// The owner-drawn tree list control: the item tree shown as a report (rows under columns, with
// tree lines, expand buttons and check boxes) or as icons. It owns the columns, the items root
// and two handlers (the header and the item handler of the view style). Every change arrives
// as change flags and is applied once per outermost update, in a fixed order; repaints are
// coalesced through a posted message, on-demand item data is drained through another.

#include <QFont>
#include <QTimer>
#include <memory>
#include <thread>
#include <unordered_set>

#include "ui/lists/ItemPrioList.h"
#include "ui/lists/ScrollingCustomControl.h"
#include "ui/lists/TreeListColumns.h"
#include "ui/lists/TreeListHandlers.h"
#include "ui/lists/TreeListItems.h"

class QMenu;
class QImage;

// Unscoped, so tvsReport and tvsIcon are visible without the enum's name wherever this header is
// included; a new value must not clash with other global names.
enum TTreelistviewStyle { tvsReport, tvsIcon };
enum class TDragAreaHighlightMode : uint8_t { Disabled, DrawSingleLine, DrawRectangle };
enum TDragMode { dmManual, dmAutomatic };

// A list of images of one size, drawn by index.
struct TTreeListImages {
    // Width and Height report this value and do not look at the pictures, so an empty list still
    // reports 16 by 16. Whoever fills Images must keep the pictures and Size in step.
    QSize Size{16, 16};
    std::vector<QImage> Images;
    int Count() const { return int(Images.size()); }
    int Width() const { return Size.width(); }
    int Height() const { return Size.height(); }
};

// Both numbers are offsets from WM_USER (1024) and must stay different from each other and from
// other private messages sent to this control, because the message number is what tells them
// apart.
constexpr uint32_t WM_TREELIST_REDRAW = WM_USER + 20;    // 1044
constexpr uint32_t WM_TREELIST_LOADNEXT = WM_USER + 21;  // 1045

// One use makes a getter, a setter and a private field: (int, ItemHeight, 0) gives ItemHeight(),
// SetItemHeight() and fItemHeight starting at 0. The setter only stores the value. Each use ends
// in a private section, so ordinary public members after the last one need their own "public:". A
// type containing a comma would be split into two macro arguments.
#define KARVELL_TL_PROP(T, Name, def)    \
public:                                  \
    T Name() const { return f##Name; }   \
    void Set##Name(T v) { f##Name = v; } \
                                         \
private:                                 \
    T f##Name = def;

using TTreeListColumnEvent = std::function<void(TObject*, TTreeListColumn*)>;
using TTreeListColumnMoveEvent =
    std::function<void(TObject*, TTreeListColumn*, int aNewSortIndex, bool& aAllowed)>;
using TTreeListColumnTextEvent = std::function<void(TObject*, TTreeListColumn*, QString&)>;
using TTreeListItemColumnEvent =
    std::function<void(TObject*, TTreeListItemBase*, TTreeListColumn*)>;
using TTreeListItemCheckColumnEvent =
    std::function<void(TObject*, TTreeListItemBase*, TTreeListColumn*, bool&)>;
using TTreeListItemColumnColEvent =
    std::function<void(TObject*, TTreeListItemBase*, TTreeListColumn*, TColor&)>;
using TTreeListItemMeasureEvent = std::function<void(TObject*, TTreeListItemBase*, int&)>;
using TTreeListItemColumnDrawEvent =
    std::function<void(TObject*, QPainter*, TTreeListItemBase*, TTreeListColumn*, QRect&)>;
using TTreeListItemColumnTextEvent =
    std::function<void(TObject*, TTreeListItemBase*, TTreeListColumn*, QString&)>;
using TTreeListItemPopupEvent = std::function<void(TObject*, TTreeListItemBase*, QMenu*)>;
using TTreeListItemInsertEvent =
    std::function<void(TObject*, TObject* Source, TTreeListItemsBase*&, int&)>;
using TTreeListItemsGetIntEvent = std::function<void(TObject*, TTreeListItemsBase*, int&)>;
using TTreeListItemDrawEvent =
    std::function<void(TObject*, TTreeListItemBase*, QPainter*, const QRect&, bool&)>;

// The scrolling control has to stay the first base, since Qt's meta-object compiler requires the
// QObject side to come first. The second base is the interface through which the items and columns
// can ask their host for focus, positions and flags.
class TTreeListviewBase : public TScrollingCustomControl, public TTreeListModelHost {
    Q_OBJECT
public:
    explicit TTreeListviewBase(TComponent* owner, QWidget* parent = nullptr);
    // Needs its body where QMenu is a complete type: two unique_ptr members hold a QMenu, which is
    // only forward-declared here, and deleting it needs the full definition.
    ~TTreeListviewBase() override;

    // Updates nest with those of the items root; the outermost EndUpdate applies the flags.
    virtual void BeginUpdate();
    // Must be matched one to one with BeginUpdate, also on early returns. With two BeginUpdate
    // calls open, the first EndUpdate only lowers the count to 1 and the collected flags keep
    // waiting.
    virtual void EndUpdate();
    bool IsUpdating() const { return fUpdateCount > 0; }
    void PartsChanged(TTreeListParts aParts);
    // Takes the same path as any other change, so inside an update it waits for the outermost
    // EndUpdate instead of painting at once.
    void RepaintList() { PartsChanged({TTreeListPart::Repaint}); }

    // The returned column stays owned by the control's column set; the caller may configure it but
    // must not delete it.
    TTreeListColumn* AddColumn(const QString& aCaption, int aWidth);
    TTreeListColumns* Columns() const { return fColumns.get(); }
    // Hint, Font and the column captions as COLUMNS<n>.CAPTION, for the form translator.
    void GetTextProperties(TTextProperties& list) override;
    // Hands out the base type although the field holds the concrete root, so callers depend only
    // on the base interface. Ownership stays with the control.
    TTreeListItemsRootBase* Items() const { return fItems.get(); }
    TListHeaderHandler* HeaderHandler();
    // This handler goes with the view style, so ask for it again after a style change instead of
    // keeping the pointer.
    TListItemsHandlerBase* ItemsHandler();
    bool HeaderVisible() const;
    // The painter of the running paint, else none.
    QPainter* DrawCanvas() const { return fDrawCanvas; }
    void LayoutHandlers();

    // The style in effect. While a requested change waits for the lock to be released, this still
    // gives the old one.
    TTreelistviewStyle ViewStyle() const { return fViewStyle; }
    virtual void SetViewStyle(TTreelistviewStyle aValue);
    // Held by the mouse-button handlers: a view-style change waits for its release.
    void LockViewStyle() { ++fViewStyleLockCount; }
    // Call once for each LockViewStyle. The lock is a count: after two locks and one unlock it
    // stands at 1 and the change still waits. Switching earlier could replace the item handler
    // while one of its own mouse methods is still running.
    void UnlockViewStyle();

    // Selection and focus.
    TTreeListItemBase* FocusedItem() const override { return fFocusedItem; }
    void SetFocusedItem(TTreeListItemBase* aItem) override;
    // Selection is read from the items root while focus is kept in the control, so the two can
    // name different items and changing one does not by itself imply the other.
    TTreeListItemBase* Selected() const { return fItems->Selected(); }
    virtual void SetSelected(TTreeListItemBase* aItem) { fItems->SetSelected(aItem); }
    TTreeListItemBase* MultiSelStartItem() const { return fMultiSelStartItem; }
    // Stores the pointer and nothing more: no flag is raised and no ownership taken. The item must
    // still exist for as long as it is kept here.
    void SetMultiSelStartItem(TTreeListItemBase* aItem) { fMultiSelStartItem = aItem; }
    bool MultiSelect() const { return fItems->MultiSelect(); }
    virtual void SetMultiSelect(bool v) { fItems->SetMultiSelect(v); }
    TTreeMultiSelectStyle MultiSelectStyle() const { return fItems->MultiSelectStyle(); }
    virtual void SetMultiSelectStyle(TTreeMultiSelectStyle v) { fItems->SetMultiSelectStyle(v); }
    void ToggleCheckedForSelected();

    // Sorting.
    int SortColumn() const { return fSortColumn; }
    void SetSortColumn(int v);
    bool SortUp() const { return fSortUp; }
    void SetSortUp(bool v);
    bool AlphaSort() const { return fAlphaSort; }
    virtual void SetAlphaSort(bool v);
    // Goes through the virtual SortNeeded with aForce set, so an override of SortNeeded also
    // governs explicit sorts.
    void Sort() { SortNeeded(true); }
    virtual void SortNeeded(bool aForce);
    virtual void CompareItems(TTreeListItemBase* a, TTreeListItemBase* b, int& aResult);
    virtual TTreeListItemBase* LookUp(const QString& aText);
    virtual bool LookUpMatches(const QString& aLowerText, TTreeListItemBase* aItem);
    bool IsCellEmpty(TTreeListItemBase* aItem, TTreeListColumn* aColumn);
    void FillColumnVisibilityMenu(QMenu* aMenu);

    // Right to left (a mirrored form) the control lays itself out left to right and shows that
    // layout mirrored, with texts and pictures reading as they should: its first column and
    // its tree stand at the right. The positions of its interface are those of the layout;
    // these two turn a point of the screen into one and a rectangle of it back.
    bool Mirrored() const { return UseRightToLeftAlignment(); }
    // Mouse positions from Qt have to pass through this before they reach the hit tests, which
    // work on layout positions; otherwise a mirrored control would pick cells from the opposite
    // side.
    QPoint LayoutPoint(QPoint client) const;
    // For rectangles handed back to Qt, such as an area to repaint, because Qt knows only
    // positions on the screen.
    QRect ClientRectOf(const QRect& layout) const;

    // Hit tests and positions (client coordinates of the layout).
    TTreeListItemBase* GetItemAt(int X, int Y);
    TTreeListItemBase* ItemUnderMouse();
    QRect ItemDisplayRect(TTreeListItemBase* aItem, TDisplayCode aCode) override;
    QPoint ItemPositionGet(TTreeListItemBase* aItem) override;
    void ItemPositionSet(TTreeListItemBase* aItem, QPoint aValue) override;
    void ScrollToItem(TTreeListItemBase* aItem) override;
    // The rows the item area holds whole.
    int GetVisibleRowCount();
    int VisibleRowCount() { return GetVisibleRowCount(); }
    int GetAllItemsHeight(bool aWithHeader, bool aWithItems);
    // The list and the index form one answer: the index counts within the list returned in aItems,
    // so use both together.
    void GetDropInsertPosition(TObject* Source, TTreeListItemsBase*& aItems, int& aIndex);
    void GetDropMovePosition(TTreeListItemsBase*& aItems, int& aDstIndex);
    void UpdateHint(bool aStop);
    void UpdateScrollbarVisibility();

    // Drag and drop inside the program. BeginDrag runs the session until the drop or cancel;
    // the control moves nothing itself: OnDragDrop does, with the drop positions above.
    void BeginDrag();
    // BeginDrag does not return until the session is over, so code reached by events during the
    // drag can test this to know that it runs inside one.
    bool Dragging() const { return fDragging; }
    virtual void DragOver(TObject* Source, int X, int Y, TDragState State, bool& Accept);
    virtual void DragDrop(TObject* Source, int X, int Y);

    // On-demand item data.
    const TTreeListItemEvent& OnLoadItemData() const { return fOnLoadItemData; }
    // The way to change the handler: each assignment has to be counted in fLoadHandlerGeneration,
    // so writing the field directly would leave that number behind.
    void SetOnLoadItemData(TTreeListItemEvent aHandler);
    int LoadItemDataMaxCoexistent() const { return fLoadItemDataMaxCoexistent; }
    void SetLoadItemDataMaxCoexistent(int v);
    TItemPrioList* ItemPrioList() const { return fItemPrioList.get(); }
    void RebuildLoadQueue(TTreeListItemBase* aItem);
    void DrainLoadQueue();
    // Reports a finished load on the control's creation thread.
    void LoadItemInfoFinished(TTreeListItemBase* aItem, bool aHandled);
    // Gives the live set, not a copy, so changes by the caller take effect directly. Its keys are
    // bare addresses: an entry left after its item is freed could later match a new item created
    // at the same address.
    std::unordered_set<TTreeListItemBase*>& PaintedItems() { return fPaintedItems; }

    // Control operations the handlers call.
    virtual void DoChangeSelection();
    virtual void DoCheckboxClick(TTreeListItemBase* aItem, TTreeListColumn* aColumn);
    virtual void DoColumnClick(TTreeListColumn* aColumn);
    // The header's menu for the column (none between columns): the base empties it.
    virtual void DoColumnPopup(TTreeListColumn* aColumn, QMenu* aMenu, bool& aHandled);
    // The item menu (item none on empty space): the base lets OnAutoPopupItems fill it and
    // counts the request as handled when it then has entries.
    virtual void DoAutoPopupItems(TTreeListItemBase* aItem, QMenu* aMenu, bool& aHandled);
    virtual void DoGetColumnHint(TTreeListColumn* aColumn, QString& aText);
    // aAllowed is a reference, so an override or handler can refuse the move; aNewSortIndex is
    // passed by value, so it cannot send the column elsewhere.
    virtual void DoColumnMove(TTreeListColumn* aColumn, int aNewSortIndex, bool& aAllowed);
    virtual void DoColumnRightClick(TTreeListColumn* aColumn);
    virtual void DoColumnSizeDblClick(TTreeListColumn* aColumn);
    virtual void DoCustomDrawItem(TTreeListItemBase* aItem, QPainter* c, const QRect& r, bool& d);
    virtual void AdjustExpandBtnSize(QPoint&) {}
    // The base draws nothing and leaves the flag as the caller set it, so the caller must
    // initialise it before the call.
    virtual void DoDrawExpandBtn(TTreeListItemBase*, QPainter*, const QRect&, bool&) {}
    virtual void DoGetCellBGColor(TTreeListItemBase* aItem, TTreeListColumn* c, TColor& color);
    virtual void DoGetDropPosition(TObject* Source, TTreeListItemsBase*& aItems, int& aIndex);
    virtual void DoGetSubItemMargin(TTreeListItemsBase* aItems, int& aValue);
    virtual bool DoImageClick(TTreeListItemBase* aItem, TTreeListColumn* c);
    // With the empty base body the value passed in stands; an override can turn the button on or
    // off for a single item.
    virtual void AdjustItemHasButton(TTreeListItemBase*, bool&) {}
    virtual void DoIsDragAllowed(TTreeListItemBase* aItem, bool& aAllowed);
    virtual void DoData(TTreeListItemBase* aItem);
    virtual void DoDrawItemExtra(TTreeListItemBase*, const QRect&, int) {}
    virtual void DoItemDblClick(TTreeListItemBase* aItem);
    // The rectangle is passed by reference, so extra drawing can also change the area the caller
    // goes on with afterwards.
    virtual void DoItemDrawExtraContent(QPainter* c, TTreeListItemBase* i, TTreeListColumn* col,
                                        QRect& r);
    virtual void DoItemClick(TTreeListItemBase* aItem);
    virtual void DoGetItemHint(TTreeListItemBase* aItem, TTreeListColumn* c, QString& aText);
    virtual void DoItemRightClick(TTreeListItemBase* aItem);
    virtual void DoIsCheckboxAllowed(TTreeListItemBase* aItem, TTreeListColumn* c, bool& r);
    virtual void DoIsCheckboxEnabled(TTreeListItemBase* aItem, TTreeListColumn* c, bool& r);
    virtual void DoMeasureItem(TTreeListItemBase* aItem, int& aHeight);
    // Tests only whether OnData has a handler. A class that overrides DoData without assigning
    // OnData still gets false here.
    bool HasDataEvent() const { return bool(OnData); }
    // Looks at the event alone, so an override of DoMeasureItem does not make this true.
    bool HasMeasureEvent() const { return bool(OnMeasureItem); }
    // Posts a left-button release at once (after a check-box or handled click).
    void ProcessMouseUp(TMouseButton aButton, int X, int Y);

    // TTreeListModelHost
    int IgnoreNotifySelected() const override { return fIgnoreNotifySelected; }
    // Sets the number and does not count by itself. Nested users should read the old value and
    // restore it: going from 1 to 2 and back to 1 keeps the outer suppression, while writing 0
    // would end it.
    void SetIgnoreNotifySelected(int v) override { fIgnoreNotifySelected = v; }
    bool OwnerData() const override { return fOwnerData; }
    void SetOwnerData(bool v) { fOwnerData = v; }
    bool CompatibilityToListView() const override { return fCompatibilityToListView; }
    // Lets the model parts recognise that their host is being torn down before they call back into
    // it.
    bool Destroying() const override { return fDestroying; }
    void HandleNeeded() override {}

    // Properties with an effect.
    void SetColorLines(TColor v);
    TColor ColorLines() const { return fColorLines; }
    int ColumnsFixed() const { return fColumnsFixed; }
    void SetColumnsFixed(int v);
    const QFont& ColumnsFont() const { return fColumnsFont; }
    void SetColumnsFont(const QFont& f);
    const QString& ColumnsLineBreak() const { return fColumnsLineBreak; }
    void SetColumnsLineBreak(const QString& v);
    int DefaultCheckboxColumn() const { return fDefaultCheckboxColumn; }
    // Anything below -1 becomes -1, so -5 is stored as -1 and 3 stays 3. There is no upper limit
    // here, so the value may lie beyond the last column and users must check it against the column
    // count.
    void SetDefaultCheckboxColumn(int v) { fDefaultCheckboxColumn = std::max(-1, v); }
    bool HideFocused() const { return fHideFocused; }
    void SetHideFocused(bool v);
    bool HideScrollbarsOnMouseOut() const { return fHideScrollbarsOnMouseOut; }
    void SetHideScrollbarsOnMouseOut(bool v);
    TTreeListImages* ImageList() const { return fImageList; }
    // The list is borrowed through a raw pointer. It has to outlive the control or be replaced,
    // with null for example, before it is destroyed.
    void SetImageList(TTreeListImages* v);
    TTreeListImages* ColumnsImageList() const { return fColumnsImageList; }
    void SetColumnsImageList(TTreeListImages* v);
    bool ShowColumnHeaders() const { return fShowColumnHeaders; }
    void SetShowColumnHeaders(bool v);
    bool ShowItemCheckbox() const { return fShowItemCheckbox; }
    void SetShowItemCheckbox(bool v);
    bool ShowLines() const { return fShowLines; }
    void SetShowLines(bool v);
    int ScrollIncrementY() const { return fScrollIncrementY; }
    void SetScrollIncrementY(int v);
    bool CalcHScrollOnEmptyColumns() const { return fCalcHScrollOnEmptyColumns; }
    void SetCalcHScrollOnEmptyColumns(bool v);
    double ScalingFactor() const { return fScalingFactor; }
    QPoint CheckboxSize() const;
    // A fixed number, not multiplied by ScalingFactor.
    int DragDistance() const { return 5; }
    int UsedSubItemMargin() { return ItemsHandler()->UsedSubItemMargin(nullptr); }
    bool HasFocusNow() const;
    // Counters for tests and benchmarks: layout passes and posted redraws.
    int LayoutPasses() const { return fLayoutPasses; }
    int PostedRedraws() const { return fPostedRedraws; }

    // Unlike the setters above, the ones generated here raise no change flag. SetItemHeight(24)
    // stores 24 and returns; to make a change show at once, report the affected parts through
    // PartsChanged, or use RepaintList where only the drawing differs.
    KARVELL_TL_PROP(bool, AutoComplete, false)
    KARVELL_TL_PROP(int, AutoCompleteDelay, 500)
    KARVELL_TL_PROP(bool, AutoSizeColumnOnSizeDblClick, true)
    KARVELL_TL_PROP(TColor, ColorBGSelected, clInactiveCaption)
    KARVELL_TL_PROP(TColor, ColorBGSelectedFocused, clHighlight)
    KARVELL_TL_PROP(TColor, ColorDisabled, clWindow)
    KARVELL_TL_PROP(TColor, ColorGridLines, clSilver)
    KARVELL_TL_PROP(TColor, ColorMouseSelectRect, 0xFF9933)
    KARVELL_TL_PROP(TColor, ColorTextSelected, clInactiveCaptionText)
    KARVELL_TL_PROP(TColor, ColorTextSelectedFocused, clHighlightText)
    KARVELL_TL_PROP(bool, ColumnClick, true)
    KARVELL_TL_PROP(int, ColumnTrackWidthMin, 5)
    KARVELL_TL_PROP(TDragMode, DragMode, dmManual)
    KARVELL_TL_PROP(bool, FullDrag, false)
    KARVELL_TL_PROP(bool, HideSelection, false)
    KARVELL_TL_PROP(bool, LastColumnFull, true)
    KARVELL_TL_PROP(bool, ShowGridLines, false)
    KARVELL_TL_PROP(bool, ShowExpandBtns, true)
    KARVELL_TL_PROP(TDragAreaHighlightMode, DragAreaHighlightMode, TDragAreaHighlightMode::Disabled)
    KARVELL_TL_PROP(bool, ShowContentIfScrollbarsHidden, true)
    KARVELL_TL_PROP(bool, ShowPopupColumnVisibility, false)
    KARVELL_TL_PROP(bool, SortOnColumnClick, true)
    KARVELL_TL_PROP(int, SubItemMargin, -1)
    KARVELL_TL_PROP(int, ItemHeight, 0)
    KARVELL_TL_PROP(int, ItemHeightIconOnly, 0)
    KARVELL_TL_PROP(int, ItemHeightMin, 17)
    KARVELL_TL_PROP(int, ItemWidth, 0)
    KARVELL_TL_PROP(int, ItemWidthIconOnly, 0)
    KARVELL_TL_PROP(int, ItemsBottomSpace, 5)
    KARVELL_TL_PROP(bool, OwnerDraw, false)
    KARVELL_TL_PROP(bool, NotifyChangSelectionDuringMousRect, false)
    KARVELL_TL_PROP(bool, LoadItemDataOnlyForVisible, false)
    KARVELL_TL_PROP(bool, ShowItemHints, false)
    KARVELL_TL_PROP(bool, ShowScrollbarsForHiddenHeader, false)
    KARVELL_TL_PROP(bool, TouchOptimized, false)
    KARVELL_TL_PROP(bool, UseFollowingColumnsIfEmpty, false)

public:
    TTreeListNotifyChangedEvent OnPartsApplied;  // a probe for tests: every applied flag set
    TNotifyEvent OnChangeSelection, OnChangeViewStyle, OnSortBegin, OnSortEnd;
    // These are std::function objects, empty until assigned. Calling an empty one throws
    // std::bad_function_call, so test it first, as HasDataEvent does for OnData.
    TTreeListItemColumnEvent OnCheckboxClick, OnImageClick;
    TTreeListColumnEvent OnColumnClick, OnColumnRightClick;
    TTreeListColumnMoveEvent OnColumnMove;
    TTreeListItemCompareEvent OnColumnSortCompare;
    TTreeListItemDrawEvent OnCustomDrawItem;
    TTreeListItemEvent OnData, OnDeletion, OnItemClick, OnItemDblClick, OnItemRightClick,
        OnSetSelected;
    TTreeListItemColumnColEvent OnGetCellBGColor;
    TTreeListColumnTextEvent OnGetColumnHint;
    TTreeListItemInsertEvent OnGetDropPosition;
    TTreeListItemColumnTextEvent OnGetItemHint;
    TTreeListItemsGetIntEvent OnGetSubItemMargin;
    TTreeListItemCheckColumnEvent OnIsCheckboxAllowed, OnIsCheckboxEnabled;
    TTreeListItemCheckEvent OnIsDragAllowed, OnIsFocusAllowed, OnIsSelectAllowed;
    TTreeListItemColumnDrawEvent OnItemDrawExtraContent;
    TTreeListItemMeasureEvent OnMeasureItem;
    TTreeListItemPopupEvent OnAutoPopupItems;
    TStartDragEvent OnStartDrag;
    TDragOverEvent OnDragOver;
    TDragDropEvent OnDragDrop;
    TEndDragEvent OnEndDrag;

    // Input as the window messages bring it (also used by tests).
    void MouseDown(TMouseButton aButton, TShiftState aShift, int X, int Y);
    void MouseMove(TShiftState aShift, int X, int Y);
    void MouseUp(TMouseButton aButton, TShiftState aShift, int X, int Y);
    void MouseLeave();
    // The key is a reference, so processing can change it and the caller sees the changed value on
    // return.
    void KeyDown(int& aKey, TShiftState aShift);
    void KeyPress(QChar aKey);
    // Paints the whole control.
    void PaintTo(QPainter* canvas);

protected:
    void GetContentRect(QRect& rect) override;
    int GetPageHeight() override;
    void CalcScrollContentSize(QPoint& size) override;
    void ClampScrollPos(QPoint& pos, bool aSet) override;
    // The posted redraw and load-next messages arrive here, after the code that posted them has
    // returned to the event loop.
    void WndProc(TMessage& message) override;

    // In a Qt scroll area the paint, mouse and resize handlers receive the viewport's events, so
    // positions are relative to the viewport and painting has to open its painter on it, not on
    // the outer frame.
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    // Qt sends this in place of the second press, so a double click arrives as press, release,
    // double click, release. Whatever a press sets up has to be considered here too, as one more
    // release follows.
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void leaveEvent(QEvent* e) override;
    // QEnterEvent is the Qt 6 parameter type; with Qt 5, which passes a plain QEvent, this
    // override would not compile.
    void enterEvent(QEnterEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void changeEvent(QEvent* e) override;
    bool viewportEvent(QEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    // OnContextPopup first; then the header's menu over the header, else the item menu; a
    // request left unhandled shows the control's PopupMenu.
    void DoContextPopup(QPoint mousePos, bool& handled) override;
    // Qt delivers move and drop events only after the enter event has been accepted.
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    // Comes instead of dropEvent when the drag leaves or is cancelled, so drag-over state has to
    // be cleared on both ways out.
    void dragLeaveEvent(QDragLeaveEvent* e) override;
    void dropEvent(QDropEvent* e) override;

    virtual void DoSetSelected(TTreeListItemBase* aItem);
    virtual void ItemNeedsData(TTreeListItemBase* aItem);
    virtual void FocusedItemChanged() {}
    virtual void DoDeletion(TTreeListItemBase* aItem);

private:
    // The control keeps raw item pointers in fFocusedItem, fScrollToItem, fMultiSelStartItem and
    // fPaintedItems, and each would dangle once its item is gone. A new member that holds an item
    // needs the same care.
    void ItemFreed(TTreeListItemBase* aItem);
    void ItemUpdatedByModel(TTreeListItemBase* aItem);
    void SwitchViewStyle();
    void AutoCompleteTimer();
    bool CheckboxToggleAllowed(TTreeListItemBase* aItem, TTreeListColumn* c);

    // Members are destroyed in reverse order, so the load queue and both handlers go before the
    // items, and the items before the columns. Keep this order: a handler must not outlive the
    // model it draws.
    std::unique_ptr<TTreeListColumns> fColumns;
    std::unique_ptr<TTreeListItemsRoot> fItems;
    std::unique_ptr<TListHeaderHandler> fHeaderHandler;
    std::unique_ptr<TListItemsHandlerBase> fItemsHandler;
    std::unique_ptr<TItemPrioList> fItemPrioList;
    std::unique_ptr<QMenu> fAutoPopup, fAutoPopupColumns;
    // A default-constructed id matches no running thread, so it has to be set during construction
    // before any comparison with the current thread makes sense.
    std::thread::id fCreateThreadID;
    // Qt allows a timer to be started and stopped only from the thread it lives in, so load
    // workers must not touch it.
    QTimer fAutoCompleteTimer;
    QString fAutoCompleteText;
    bool fAlphaSort = false;
    bool fCalcHScrollOnEmptyColumns = false;
    bool fCompatibilityToListView = false;
    TColor fColorLines = clGray;
    int fColumnsFixed = 0;
    QFont fColumnsFont;
    TTreeListImages* fColumnsImageList = nullptr;
    QString fColumnsLineBreak;
    int fDefaultCheckboxColumn = -1;
    TTreeListItemBase* fFocusedItem = nullptr;
    bool fHideFocused = true;
    bool fHideScrollbarsOnMouseOut = false;
    int fIgnoreNotifySelected = 0;
    TTreeListImages* fImageList = nullptr;
    // Lies outside the control, so the first real move inside it always differs from the stored
    // position.
    QPoint fLastMouseMovePos{-1, -1};
    int fLoadItemDataMaxCoexistent = 0;
    // Set while a redraw message is under way, so ten repaint requests in that time need one
    // message. It must be cleared when the message is handled, otherwise no later repaint would be
    // posted.
    bool fNeedRedrawPosted = false;
    // Plays the same part for the load-next message, independently of redraws.
    bool fLoadNextPosted = false;
    bool fOwnerData = false;
    double fScalingFactor = 1.0;
    int fScrollIncrementY = 0;
    TTreeListItemBase* fScrollToItem = nullptr;
    bool fShowColumnHeaders = true;
    bool fShowItemCheckbox = false;
    bool fShowLines = false;
    // Starts at -1, which is no valid column index, so check it before using it to fetch a column.
    int fSortColumn = -1;
    bool fSortUp = true;
    int fUpdateCount = 0;
    // Collects parts as a set: one that is raised three times during an update is still applied
    // once.
    TTreeListParts fUpdateParts;
    TTreelistviewStyle fViewStyle = tvsReport;
    // Holds the requested style apart from fViewStyle, so the running style stays readable until
    // the switch is made.
    TTreelistviewStyle fNewViewStyle = tvsReport;
    int fViewStyleLockCount = 0;
    TTreeListItemEvent fOnLoadItemData;
    // std::function objects cannot be compared with each other, so this number stands in for the
    // handler's identity. A load that noted 3 can tell from a current 4 that the handler has been
    // assigned again since.
    uint64_t fLoadHandlerGeneration = 0;  // counts the assignments of fOnLoadItemData
    bool fInWMKeyDown = false;
    bool fDragging = false;
    TObject* fDragOverSource = nullptr;
    QPoint fDragOverPos{-1, -1};
    TTreeListItemBase* fMultiSelStartItem = nullptr;
    std::unordered_set<TTreeListItemBase*> fPaintedItems;
    // Borrowed from the running paint and valid only until it ends, so it must go back to null
    // before that painter is destroyed.
    QPainter* fDrawCanvas = nullptr;
    bool fPainting = false;
    bool fDestroying = false;
    int fCompareHandle = 0;
    int fLayoutPasses = 0;
    int fPostedRedraws = 0;
    // Shared so that it can outlive the control: a delayed callback can hold a copy or a weak
    // reference and check it before touching the control, whose own members may be gone by then.
    std::shared_ptr<bool> fAlive = std::make_shared<bool>(true);
};
