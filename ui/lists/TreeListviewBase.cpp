/*
 * The core of a tree list control: it owns the columns and the item tree, passes painting and
 * input on to a header handler and an items handler, and turns changes of the model into layout,
 * sorting and redraws. Columns and items report changes as part flags to PartsChanged, which
 * collects them while an update is open and applies them when the outermost EndUpdate runs.
 * Redraws of a visible control and further rounds of on-demand loading are posted as messages, so
 * many changes share one. The handlers work in left-to-right layout coordinates; Qt positions are
 * mirrored on the way in and rectangles on the way out. BeginUpdate and EndUpdate must be paired,
 * and ItemFreed drops the item pointers kept here.
 */
#include "ui/lists/TreeListviewBase.h"

#include <QContextMenuEvent>
#include <QCursor>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHelpEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QToolTip>
#include <algorithm>
#include <utility>

#include "ui/lists/GeneralPaint.h"

namespace {

TShiftState ShiftOf(Qt::KeyboardModifiers m, Qt::MouseButtons b = Qt::NoButton) {
    return ShiftStateFromQt(m, b);
}

// Returns false for buttons the list has no name for, such as the side buttons, and then leaves
// the output unset, so callers must return before using it.
bool ButtonOf(Qt::MouseButton b, TMouseButton& out) {
    switch (b) {
        case Qt::LeftButton:
            out = mbLeft;
            return true;
        case Qt::RightButton:
            out = mbRight;
            return true;
        case Qt::MiddleButton:
            out = mbMiddle;
            return true;
        default:
            return false;
    }
}

// Case-insensitive comparison with ASCII case folding only, independent of the locale.
int CompareTextAscii(const QString& a, const QString& b) {
    // Compares UTF-16 units after lifting a to z by 32: "abc" against "ABD" ends at 'C' - 'D' =
    // -1. If the shared length is equal, the shorter text comes first. Letters outside ASCII are
    // not folded, so "ä" and "Ä" differ.
    const int n = int(std::min(a.size(), b.size()));
    for (int i = 0; i < n; ++i) {
        ushort ca = a[i].unicode(), cb = b[i].unicode();
        if (ca >= 'a' && ca <= 'z') ca -= 32;
        if (cb >= 'a' && cb <= 'z') cb -= 32;
        if (ca != cb) return int(ca) - int(cb);
    }
    return int(a.size()) - int(b.size());
}

// A text as an integer, 0 when it is none.
int StrToIntDef0(const QString& s) {
    // Blanks around the number are accepted. An empty text, "12a" and a number too large for int
    // all give 0.
    bool ok = false;
    const int v = s.trimmed().toInt(&ok);
    return ok ? v : 0;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Construction

TTreeListviewBase::TTreeListviewBase(TComponent* owner, QWidget* parent)
    : TScrollingCustomControl(owner, parent), fCreateThreadID(std::this_thread::get_id()) {
    // Single shot, so one pause in typing leads to one look-up.
    fAutoCompleteTimer.setSingleShot(true);
    connect(&fAutoCompleteTimer, &QTimer::timeout, this, [this] { AutoCompleteTimer(); });
    SetColor(clWindow);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setMouseTracking(true);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    // Qt then does not erase the background before a paint, which relies on PaintTo filling the
    // whole client area itself.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    fColumns = std::make_unique<TTreeListColumns>(this);
    fColumns->OnChange = [this](TObject*, const TTreeListParts& p) { PartsChanged(p); };
    fItems = std::make_unique<TTreeListItemsRoot>(this);
    TTreeListItemsRoot* root = fItems.get();
    root->OnChange = [this](TObject*, const TTreeListParts& p) { PartsChanged(p); };
    // Updates of the item tree count in the control's own update counter, so a bulk change of
    // items ends in a single PartsChanged.
    root->OnBeginUpdate = [this](TObject*) { BeginUpdate(); };
    root->OnEndUpdate = [this](TObject*) { EndUpdate(); };
    // This comparison is itself a subscriber of the event, which is why SortNeeded looks for more
    // than one to learn whether somebody else sorts. The handle is kept so the destructor can
    // remove it.
    fCompareHandle =
        root->OnCompare().Add([this](TObject*, TTreeListItemBase* a, TTreeListItemBase* b, int& r) {
            CompareItems(a, b, r);
        });
    // The control's own event is looked up at each call, so a handler assigned or removed later
    // takes effect without connecting again. The hooks below work the same way.
    root->OnIsFocusAllowed = [this](TObject*, TTreeListItemBase* it, bool& allow) {
        if (OnIsFocusAllowed) OnIsFocusAllowed(this, it, allow);
    };
    root->OnIsSelectAllowed = [this](TObject*, TTreeListItemBase* it, bool& allow) {
        if (OnIsSelectAllowed) OnIsSelectAllowed(this, it, allow);
    };
    root->OnSetExpanded = [](TObject*, TTreeListItemBase*, bool&) {};
    root->OnSetSelected = [this](TObject*, TTreeListItemBase* it) { DoSetSelected(it); };
    root->OnSortBegin = [this](TObject*) {
        if (OnSortBegin) OnSortBegin(this);
    };
    root->OnSortEnd = [this](TObject*) {
        if (OnSortEnd) OnSortEnd(this);
    };
    // With owner data the texts are requested for a whole level before it is sorted, because
    // CompareItems reads them. The handler writes to the items in the middle of a sort, hence the
    // IgnoreChanges bracket around it.
    root->OnSortLevelBegin = [this](TObject*, TTreeListItemsBase* list) {
        if (!fOwnerData || !OnData) return;
        for (TTreeListItemBase* it : *list) {
            it->IgnoreChangesBegin();
            DoData(it);
            it->IgnoreChangesEnd();
        }
    };
    root->OnItemCreate = [this](TObject*, TTreeListItemBase* it) { ItemNeedsData(it); };
    root->OnItemFree = [this](TObject*, TTreeListItemBase* it) { ItemFreed(it); };
    root->OnItemUpdate = [this](TObject*, TTreeListItemBase* it) { ItemUpdatedByModel(it); };
    fColumnsFont = font();
    resize(200, 100);
}

// The order matters. The shared alive flag is cleared first, so a BeginDrag still waiting for its
// drag session learns that the control is gone. Then the callbacks are unhooked, and the items are
// cleared while the handlers still exist, because ItemFreed tells them about each item. Handlers,
// menus, columns and the item root go last.
TTreeListviewBase::~TTreeListviewBase() {
    *fAlive = false;
    // From here on PartsChanged and EndUpdate do no work, so clearing the items starts no layout
    // and builds no new handlers.
    fDestroying = true;
    // Also destroys the load queue, so no item is offered for loading during the teardown.
    SetOnLoadItemData(nullptr);
    fAutoCompleteTimer.stop();
    OnDeletion = nullptr;
    fItems->OnCompare().Remove(fCompareHandle);
    fItems->OnChange = nullptr;
    fItems->OnIsFocusAllowed = nullptr;
    fItems->OnIsSelectAllowed = nullptr;
    fItems->OnSetSelected = nullptr;
    fItems->Clear();
    fHeaderHandler.reset();
    fItemsHandler.reset();
    fAutoPopup.reset();
    fAutoPopupColumns.reset();
    fColumns.reset();
    fItems.reset();
}

// ---------------------------------------------------------------------------------------------
// Update cycle

void TTreeListviewBase::BeginUpdate() { ++fUpdateCount; }

// Only the outermost call does anything: after two BeginUpdate the first EndUpdate goes from 2 to
// 1 and returns. The empty set passed on applies whatever was collected meanwhile; then the loads
// that ItemNeedsData held back are started.
void TTreeListviewBase::EndUpdate() {
    if (--fUpdateCount > 0 || fDestroying) return;
    PartsChanged({});
    DrainLoadQueue();
}

// Every change ends up here. Outside an update the flags are applied in a fixed order: sizes
// first, then sorting, scrolling and the selection event, and the redraw last. Scrolling to an
// item needs the new sizes, so it cannot move further up.
void TTreeListviewBase::PartsChanged(TTreeListParts aParts) {
    fUpdateParts |= aParts;
    if (IsUpdating() || fDestroying) return;
    // The collected flags are taken and cleared before the work starts. A step below that reports
    // changes itself then begins with an empty set and does not repeat this one.
    TTreeListParts parts = fUpdateParts;
    fUpdateParts = {};
    if (parts.Empty()) return;
    if (OnPartsApplied) OnPartsApplied(this, parts);
    using P = TTreeListPart;
    // The cached layout goes before any size is computed, or the sizes below would rest on old
    // positions.
    if (parts.Intersects({P::ItemsSize, P::ControlSize, P::HeaderSize, P::Sort}))
        ItemsHandler()->InvalidateLayout();
    if (parts.Contains(P::HeaderSize)) HeaderHandler()->RecalcContentSize();
    // A mere resize of the control recalculates the items only when their arrangement depends on
    // its size.
    if (parts.Contains(P::ItemsSize) ||
        (parts.Contains(P::ControlSize) && ItemsHandler()->ContentSizeDependsOnControlSize()))
        ItemsHandler()->RecalcContentSize();
    if (parts.Intersects({P::ControlSize, P::HeaderSize, P::ItemsSize})) {
        ++fLayoutPasses;
        ContentSizeChanged();
    }
    if (parts.Intersects({P::HeaderSize, P::ItemsSize}) && !HeaderHandler()->Sizing())
        HeaderHandler()->CalculateAutoSizeHeaderWidth();
    // With owner data a collected Sort flag is dropped here without sorting the items.
    if (parts.Contains(P::Sort) && !fOwnerData) SortNeeded(false);
    // The target was stored by ScrollToItem while an update was open; now the call goes through to
    // the actual scrolling.
    if (parts.Contains(P::FocusedItem) && fScrollToItem) ScrollToItem(fScrollToItem);
    bool postponed = false;
    // While a selection rectangle is being drawn, the event waits unless the control wants it
    // during the drag: the flag goes back into the collected set and is looked at again in the
    // next pass.
    if (parts.Contains(P::Selection)) {
        if (!NotifyChangSelectionDuringMousRect() && ItemsHandler()->IsInRectSelection()) {
            fUpdateParts.Include(P::Selection);
            postponed = true;
        } else {
            DoChangeSelection();
        }
    }
    if (postponed && !parts.Contains(P::Repaint)) return;
    if (isVisible()) {
        // At most one redraw message is under way; changes made before it arrives are covered by
        // it. A hidden control only marks its viewport for Qt.
        if (!fNeedRedrawPosted) {
            fNeedRedrawPosted = true;
            ++fPostedRedraws;
            PostMessage(this, WM_TREELIST_REDRAW);
        }
    } else {
        viewport()->update();
    }
}

void TTreeListviewBase::WndProc(TMessage& message) {
    switch (message.Msg) {
        case WM_TREELIST_REDRAW:
            // PaintTo clears the flag too, so when an ordinary paint came first, the message finds
            // nothing left to do.
            if (fNeedRedrawPosted) {
                fNeedRedrawPosted = false;
                viewport()->repaint();
            }
            message.Result = 0;
            return;
        case WM_TREELIST_LOADNEXT:
            // Cleared before draining, so a load that finishes during the drain can post the next
            // message.
            fLoadNextPosted = false;
            DrainLoadQueue();
            message.Result = 0;
            return;
        default:
            TScrollingCustomControl::WndProc(message);
    }
}

// ---------------------------------------------------------------------------------------------
// Handlers and layout

TListHeaderHandler* TTreeListviewBase::HeaderHandler() {
    if (!fHeaderHandler) fHeaderHandler = std::make_unique<TListHeaderHandler>(this);
    return fHeaderHandler.get();
}

// Built on first use for the current view style. SwitchViewStyle only drops the old handler and
// relies on the next call here to make the right kind, so the returned pointer must not be kept
// across a change of style.
TListItemsHandlerBase* TTreeListviewBase::ItemsHandler() {
    if (!fItemsHandler) {
        if (fViewStyle == tvsIcon)
            fItemsHandler = std::make_unique<TListItemsHandlerVSIcon>(this);
        else
            fItemsHandler = std::make_unique<TListItemsHandlerVSReport>(this);
    }
    return fItemsHandler.get();
}

bool TTreeListviewBase::HeaderVisible() const {
    return fShowColumnHeaders && fViewStyle == tvsReport && fColumns->Count() > 0;
}

TTreeListColumn* TTreeListviewBase::AddColumn(const QString& aCaption, int aWidth) {
    // Holds the columns' update until the return, so adding, captioning and sizing a column are
    // reported together.
    TTreeListColumnsUpdate update(fColumns.get());
    TTreeListColumn* c = fColumns->Add();
    c->SetCaption(aCaption);
    c->SetWidth(aWidth);
    return c;
}

// Places the header and the items in the client area. Hit tests, rectangles and scrolling call it
// first, because the handlers' bounds are not adjusted anywhere else in this class.
void TTreeListviewBase::LayoutHandlers() {
    QRect r(QPoint(0, 0), ClientSize());
    if (fHideScrollbarsOnMouseOut && !ShowScrollbarsIfNeeded() &&
        !ShowContentIfScrollbarsHidden()) {
        // When scrollbars are hidden because the mouse is outside, their strip stays reserved, so
        // the content does not shift once they appear.
        const int extent = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
        if (NeedsVerticalScrollbar()) r.setWidth(r.width() - extent);
        if (NeedsHorizontalScrollbar()) r.setHeight(r.height() - extent);
    }
    // The header takes its content height from the top and the items get the rest: in a client
    // area of 200 x 100 with a header 20 high, the items start at 20 and are 80 high.
    if (HeaderVisible()) {
        const int h = HeaderHandler()->ContentSize().y();
        HeaderHandler()->SetBounds(MakeRect(r.left(), r.top(), RectRight(r), r.top() + h));
        r.setTop(r.top() + h);
    }
    ItemsHandler()->SetBounds(r);
}

// Unlike LayoutHandlers this leaves out the scrollbar strip whatever ShowContentIfScrollbarsHidden
// says, and also while the scrollbar visibility is being switched.
void TTreeListviewBase::GetContentRect(QRect& rect) {
    rect = QRect(QPoint(0, 0), ClientSize());
    if (!ShowScrollbarsIfNeeded() || fInSetShowScrollbarsIfNeeded) {
        const int extent = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
        if (NeedsVerticalScrollbar()) rect.setWidth(rect.width() - extent);
        if (NeedsHorizontalScrollbar()) rect.setHeight(rect.height() - extent);
    }
}

int TTreeListviewBase::GetPageHeight() {
    LayoutHandlers();
    return ItemsHandler()->Bounds().height();
}

// Widths compete and heights add up: a header of 500 x 20 above items of 400 x 1000 gives 500 x
// 1020. A hidden header can still count for the width, but never for the height. The vertical step
// is the fixed increment when one is set, otherwise the handler's, and at least 1.
void TTreeListviewBase::CalcScrollContentSize(QPoint& size) {
    size = QPoint(0, 0);
    LayoutHandlers();
    if (HeaderVisible() ||
        (fShowScrollbarsForHiddenHeader && fViewStyle == tvsReport && fColumns->Count() > 0)) {
        const QPoint h = HeaderHandler()->ContentSize();
        size.setX(std::max(size.x(), h.x()));
        if (HeaderVisible()) size.ry() += h.y();
    }
    const QPoint i = ItemsHandler()->ContentSize();
    size.setX(std::max(size.x(), i.x()));
    size.ry() += i.y();
    SetScrollStepY(fScrollIncrementY > 0
                       ? fScrollIncrementY
                       : std::max(1, ItemsHandler()->GetVerticalScrollIncrement()));
}

// The repaint is asked for only when the position is really being set, not when a caller just
// wants to know the limits.
void TTreeListviewBase::ClampScrollPos(QPoint& pos, bool aSet) {
    TScrollingCustomControl::ClampScrollPos(pos, aSet);
    if (aSet) PartsChanged({TTreeListPart::Repaint});
}

// ---------------------------------------------------------------------------------------------
// Painting

QPoint TTreeListviewBase::LayoutPoint(QPoint client) const {
    // In a mirrored viewport 200 wide, x = 0 becomes 199 and 199 becomes 0. The handlers therefore
    // need no right-to-left case in their hit tests.
    return Mirrored() ? QPoint(viewport()->width() - 1 - client.x(), client.y()) : client;
}

// The way back for rectangles: in a viewport 200 wide, a layout rectangle at 10 with width 30
// lands at 200 - 10 - 30 = 160.
QRect TTreeListviewBase::ClientRectOf(const QRect& layout) const {
    if (!Mirrored()) return layout;
    return QRect(viewport()->width() - layout.left() - layout.width(), layout.top(), layout.width(),
                 layout.height());
}

// Draws the items and then the header within an update, so changes reported while drawing are
// collected and applied after the last stroke. Clearing the redraw flag makes a message already
// posted harmless, as this paint does its work.
void TTreeListviewBase::PaintTo(QPainter* canvas) {
    BeginUpdate();
    fNeedRedrawPosted = false;
    // A paint started from within a paint only closes its own update; the outer one finishes the
    // picture.
    if (fPainting) {
        EndUpdate();
        return;
    }
    fPainting = true;
    fDrawCanvas = canvas;
    canvas->save();
    // Moves the origin to the right edge and flips x, the drawing counterpart of LayoutPoint, so
    // the handlers paint as if reading left to right.
    if (Mirrored()) {
        canvas->translate(viewport()->width(), 0);
        canvas->scale(-1, 1);
        canvas->setLayoutDirection(Qt::RightToLeft);
    }
    // The items painted last time are set aside and a new set is gathered. The comparison at the
    // end tells the items no longer painted that they have left the view.
    const std::unordered_set<TTreeListItemBase*> last = std::move(fPaintedItems);
    fPaintedItems.clear();
    canvas->fillRect(QRect(QPoint(0, 0), ClientSize()),
                     TreeListColor(isEnabled() ? Color() : ColorDisabled()));
    LayoutHandlers();
    if (fItemPrioList) fItemPrioList->ResetPrios();
    canvas->save();
    // Keeps partly scrolled rows from drawing into the header area.
    canvas->setClipRect(ItemsHandler()->Bounds());
    ItemsHandler()->Paint(canvas);
    canvas->restore();
    if (HeaderVisible()) {
        canvas->save();
        canvas->setClipRect(HeaderHandler()->Bounds());
        HeaderHandler()->Paint(canvas);
        canvas->restore();
    }
    canvas->restore();
    for (TTreeListItemBase* it : last)
        if (!fPaintedItems.count(it)) it->DoOutOfView();
    fDrawCanvas = nullptr;
    fPainting = false;
    EndUpdate();
}

void TTreeListviewBase::paintEvent(QPaintEvent*) {
    QPainter p(viewport());
    PaintTo(&p);
}

void TTreeListviewBase::resizeEvent(QResizeEvent* e) {
    TScrollingCustomControl::resizeEvent(e);
    PartsChanged({TTreeListPart::Repaint, TTreeListPart::ControlSize});
}

// ---------------------------------------------------------------------------------------------
// View styles

void TTreeListviewBase::SetViewStyle(TTreelistviewStyle aValue) {
    // The wish is stored at once, but while the style is locked the switch waits for the last
    // UnlockViewStyle, and then the latest wish counts.
    fNewViewStyle = aValue;
    if (fViewStyleLockCount == 0) SwitchViewStyle();
}

void TTreeListviewBase::UnlockViewStyle() {
    if (--fViewStyleLockCount == 0) SwitchViewStyle();
}

// Replaces the items handler, which is why mouse handling locks the style: a switch from a click
// event would otherwise destroy the handler in the middle of its own method. The event comes after
// EndUpdate, so its receiver sees the new layout.
void TTreeListviewBase::SwitchViewStyle() {
    if (fNewViewStyle == fViewStyle) return;
    BeginUpdate();
    fViewStyle = fNewViewStyle;
    fItemsHandler.reset();
    // All items are queued again from the start for on-demand loading.
    RebuildLoadQueue(nullptr);
    PartsChanged({TTreeListPart::Repaint, TTreeListPart::ItemsSize, TTreeListPart::HeaderSize});
    EndUpdate();
    if (OnChangeViewStyle) OnChangeViewStyle(this);
}

// ---------------------------------------------------------------------------------------------
// Selection and focus

void TTreeListviewBase::SetFocusedItem(TTreeListItemBase* aItem) {
    if (aItem == fFocusedItem) return;
    // Set before anything is called, so a nested call with the same item returns at the comparison
    // above. ScrollToItem runs inside the update and thus only notes the item; the scrolling
    // happens in EndUpdate.
    fFocusedItem = aItem;
    BeginUpdate();
    if (aItem) ScrollToItem(aItem);
    FocusedItemChanged();
    PartsChanged({TTreeListPart::Repaint});
    EndUpdate();
}

// Keeps the start of a range selection: an item becomes it when it is the only one selected and
// loses the role when deselected. The ignore counter silences only the event; the focus follows a
// newly selected item either way.
void TTreeListviewBase::DoSetSelected(TTreeListItemBase* aItem) {
    const bool selected = aItem->Selected();
    if (selected && fItems->SelCount() == 1) fMultiSelStartItem = aItem;
    if (!selected && fMultiSelStartItem == aItem) fMultiSelStartItem = nullptr;
    if (fIgnoreNotifySelected <= 0 && OnSetSelected) OnSetSelected(this, aItem);
    if (selected) SetFocusedItem(aItem);
}

void TTreeListviewBase::DoChangeSelection() {
    if (OnChangeSelection) OnChangeSelection(this);
}

// The last moment at which an item may be used, so each pointer to it held by this control or its
// helpers is dropped here. A new field that stores an item needs a line here too. The handlers are
// tested through their fields, because the getters would create them.
void TTreeListviewBase::ItemFreed(TTreeListItemBase* aItem) {
    if (fItemsHandler) fItemsHandler->ItemDestroyed(aItem);
    if (fHeaderHandler) fHeaderHandler->ItemDestroyed(aItem);
    if (fItemPrioList) fItemPrioList->RemoveItem(aItem);
    fPaintedItems.erase(aItem);
    DoDeletion(aItem);
    // Goes through the setter and not a plain assignment, so the change of focus is announced.
    if (fFocusedItem == aItem) SetFocusedItem(nullptr);
    if (fScrollToItem == aItem) fScrollToItem = nullptr;
    if (fMultiSelStartItem == aItem) fMultiSelStartItem = nullptr;
}

void TTreeListviewBase::DoDeletion(TTreeListItemBase* aItem) {
    if (OnDeletion) OnDeletion(this, aItem);
}

// Both hooks may refuse. The answers start as true, so without handlers each checkable item can be
// toggled.
bool TTreeListviewBase::CheckboxToggleAllowed(TTreeListItemBase* aItem, TTreeListColumn* c) {
    if (!aItem->IsCheckable(nullptr)) return false;
    bool allowed = true, enabled = true;
    DoIsCheckboxAllowed(aItem, c, allowed);
    DoIsCheckboxEnabled(aItem, c, enabled);
    return allowed && enabled;
}

// The checkboxes of the items themselves come first, then the default checkbox column, then the
// first column that shows checkboxes.
void TTreeListviewBase::ToggleCheckedForSelected() {
    int col = -1;
    if (fShowItemCheckbox) {
        col = 0;
    } else if (fDefaultCheckboxColumn >= 0) {
        col = fDefaultCheckboxColumn;
    } else {
        for (int i = 0; i < fColumns->Count(); ++i)
            if (fColumns->GetItem(i)->ShowCheckboxes()) {
                col = i;
                break;
            }
    }
    // A default column beyond the existing ones is ignored. With item checkboxes, column 0 works
    // even when the list has no columns; the hooks then get a null column.
    if (col < 0 || (!fShowItemCheckbox && col >= fColumns->Count())) return;
    TTreeListColumn* c = col < fColumns->Count() ? fColumns->GetItem(col) : nullptr;
    const auto toggle = [&](TTreeListItemBase* it) {
        if (!CheckboxToggleAllowed(it, c)) return;
        // Column 0 is the item itself and the others are its sub-items, shifted by one: column 2
        // is sub-item 1.
        if (col == 0)
            it->SetChecked(!it->Checked());
        else {
            TTreeListSubItemBase* s = it->SubItems()->GetItem(col - 1);
            s->SetChecked(!s->Checked());
        }
    };
    BeginUpdate();
    if (MultiSelect() || !fFocusedItem) {
        // The focused item is toggled too when it is not part of the selection. If it is, it is
        // left to the loop below, or it would be toggled twice and end unchanged.
        if (fFocusedItem && !fFocusedItem->Selected()) toggle(fFocusedItem);
        // A copy, because toggling runs hooks that may change the selection while it is being
        // walked.
        const std::vector<TTreeListItemBase*> sel(fItems->SelectedItems().begin(),
                                                  fItems->SelectedItems().end());
        for (TTreeListItemBase* it : sel) toggle(it);
    } else {
        toggle(fFocusedItem);
    }
    EndUpdate();
}

// With item checkboxes a click always toggles the item, whichever column was hit; otherwise column
// i > 0 toggles sub-item i - 1. A null column counts as column 0. The event follows the change and
// so reports the new state.
void TTreeListviewBase::DoCheckboxClick(TTreeListItemBase* aItem, TTreeListColumn* aColumn) {
    const int i = aColumn ? aColumn->Index() : 0;
    if (fShowItemCheckbox || i <= 0) {
        aItem->SetChecked(!aItem->Checked());
    } else {
        TTreeListSubItemBase* s = aItem->SubItems()->GetItem(i - 1);
        s->SetChecked(!s->Checked());
    }
    if (OnCheckboxClick) OnCheckboxClick(this, aItem, aColumn);
}

// ---------------------------------------------------------------------------------------------
// Sorting and look-up

void TTreeListviewBase::SetSortColumn(int v) {
    // Anything below -1 becomes -1, which stands for no sort column.
    v = std::max(-1, v);
    if (v == fSortColumn) return;
    fSortColumn = v;
    SortNeeded(false);
    PartsChanged({TTreeListPart::Repaint});
}

void TTreeListviewBase::SetSortUp(bool v) {
    if (v == fSortUp) return;
    fSortUp = v;
    SortNeeded(false);
    PartsChanged({TTreeListPart::Repaint});
}

void TTreeListviewBase::SetAlphaSort(bool v) {
    if (v == fAlphaSort) return;
    fAlphaSort = v;
    // Switching alphabetical sorting off leaves the items in their present order.
    if (v) PartsChanged({TTreeListPart::Sort});
}

// The sort column decides if it exists, then the captions when sorting alphabetically; otherwise
// the result stays as passed in. Number columns compare as integers: "2" comes before "10" (2 - 10
// = -8), while as text it would come after. The event runs last and may overrule the result.
void TTreeListviewBase::CompareItems(TTreeListItemBase* a, TTreeListItemBase* b, int& aResult) {
    if (fSortColumn >= 0 && fSortColumn < fColumns->Count()) {
        const QString ta = a->GetColText(fSortColumn), tb = b->GetColText(fSortColumn);
        if (fColumns->GetItem(fSortColumn)->ContentType() == TTreeListColumnContentType::Number)
            aResult = StrToIntDef0(ta) - StrToIntDef0(tb);
        else
            aResult = CompareTextAscii(ta, tb);
    } else if (fAlphaSort) {
        aResult = CompareTextAscii(a->Caption(), b->Caption());
    }
    if (OnColumnSortCompare) OnColumnSortCompare(this, a, b, aResult);
}

// A forced sort runs at once and cancels a pending one. Within an update only the flag is set, and
// PartsChanged calls here again when the update ends. Otherwise the items are sorted only when
// something defines an order; the comparison this class adds itself does not count.
void TTreeListviewBase::SortNeeded(bool aForce) {
    if (aForce) {
        fItems->SortItems(fSortUp, fItems.get());
        fUpdateParts.Exclude(TTreeListPart::Sort);
    } else if (IsUpdating()) {
        PartsChanged({TTreeListPart::Sort});
    } else if (fAlphaSort || fItems->OnCompare().Count() > 1 || fSortColumn >= 0) {
        fItems->SortItems(fSortUp, fItems.get());
    }
}

// Clicks on one column go round: up, down, unsorted. A click on another column starts again with
// up. The event fires in any case, after the order has changed.
void TTreeListviewBase::DoColumnClick(TTreeListColumn* aColumn) {
    if (SortOnColumnClick()) {
        BeginUpdate();
        if (aColumn->Index() != fSortColumn) {
            // Set directly and not through SetSortUp, since SetSortColumn on the next line asks
            // for the sort anyway.
            fSortUp = true;
            SetSortColumn(aColumn->Index());
        } else if (fSortUp) {
            SetSortUp(false);
        } else {
            SetSortColumn(-1);
        }
        EndUpdate();
    }
    if (OnColumnClick) OnColumnClick(this, aColumn);
}

void TTreeListviewBase::DoColumnSizeDblClick(TTreeListColumn* aColumn) {
    if (!AutoSizeColumnOnSizeDblClick()) return;
    // The wider of the header's and the cells' wish wins. A negative result means that neither has
    // one and the width stays; a found width is never set below 6.
    const int best = std::max(HeaderHandler()->GetColumnBestSize(aColumn),
                              ItemsHandler()->GetColumnBestSize(aColumn));
    if (best >= 0) {
        aColumn->SetWidth(std::max(6, best));
        PartsChanged({TTreeListPart::Repaint, TTreeListPart::HeaderSize});
    }
}

// Expects the search text in lower case already, as LookUp prepares it once for all items. The
// match may lie anywhere: "ell" finds "Hello".
bool TTreeListviewBase::LookUpMatches(const QString& aLowerText, TTreeListItemBase* aItem) {
    return aItem->Caption().toLower().contains(aLowerText);
}

// Searches depth first, a parent before its children, and selects the first match. An invisible
// item is passed over together with everything below it.
TTreeListItemBase* TTreeListviewBase::LookUp(const QString& aText) {
    if (fItems->VisibleCount() == 0) return nullptr;
    const QString text = aText.toLower();
    std::function<TTreeListItemBase*(TTreeListItemsBase*)> walk =
        [&](TTreeListItemsBase* list) -> TTreeListItemBase* {
        for (TTreeListItemBase* it : *list) {
            if (!it->Visible()) continue;
            if (LookUpMatches(text, it)) return it;
            if (it->HasChildren())
                if (TTreeListItemBase* r = walk(it->ChildrenIfAny())) return r;
        }
        return nullptr;
    };
    TTreeListItemBase* found = walk(fItems.get());
    if (found) SetSelected(found);
    return found;
}

// Reads the content at the column's SortIndex, not at its place in the list. 0 is the item itself
// and p is sub-item p - 1. A checkbox or an image counts as content, while a sub-item that does
// not exist counts as empty.
bool TTreeListviewBase::IsCellEmpty(TTreeListItemBase* aItem, TTreeListColumn* aColumn) {
    const int p = aColumn->SortIndex();
    if (!aItem->GetColText(p).isEmpty() || aColumn->ShowCheckboxes()) return false;
    if (p == 0) return aItem->ImageIndex() < 0;
    TTreeListSubItemsBase* s = aItem->SubItemsIfAny();
    TTreeListSubItemBase* sub = s ? s->ItemIfAny(p - 1) : nullptr;
    return !sub || sub->ImageIndex() < 0;
}

void TTreeListviewBase::DoItemDblClick(TTreeListItemBase* aItem) {
    // Toggled before the event, so a handler sees the new state.
    if (aItem->HasChildren()) aItem->SetExpanded(!aItem->Expanded());
    if (OnItemDblClick) OnItemDblClick(this, aItem);
}

void TTreeListviewBase::FillColumnVisibilityMenu(QMenu* aMenu) {
    bool anyDisabled = false, visibleOutside = false;
    std::vector<QAction*> actions;
    for (int i = 0; i < fColumns->Count(); ++i) {
        TTreeListColumn* c = fColumns->GetItem(i);
        if (!c->ShowInMenu) {
            // A column that is not offered in the menu but visible keeps the list from becoming
            // empty; the last line of this method depends on that.
            if (c->Visible()) visibleOutside = true;
            continue;
        }
        QString caption = c->Caption();
        // A single "&" in a menu text marks a shortcut letter and would vanish, so it is doubled.
        caption.replace(QLatin1Char('&'), QStringLiteral("&&"));
        QAction* a = aMenu->addAction(caption);
        a->setCheckable(true);
        a->setChecked(c->Visible());
        a->setEnabled(c->ShowInMenuActive);
        anyDisabled = anyDisabled || !c->ShowInMenuActive;
        a->setData(i);
        // The index is captured, not the column, and checked again when the entry is chosen,
        // because the columns may have changed since the menu was filled.
        connect(a, &QAction::triggered, this, [this, i] {
            if (i >= 0 && i < fColumns->Count())
                fColumns->GetItem(i)->SetVisible(!fColumns->GetItem(i)->Visible());
        });
        actions.push_back(a);
    }
    // When no visible column lies outside the menu and all its entries are enabled, the first one
    // is disabled, so the menu cannot switch that column.
    if (!visibleOutside && !anyDisabled && !actions.empty()) actions.front()->setEnabled(false);
}

// ---------------------------------------------------------------------------------------------
// Hit tests, positions, scrolling into view

TTreeListItemBase* TTreeListviewBase::GetItemAt(int X, int Y) {
    LayoutHandlers();
    return ItemsHandler()->GetItemAt(X, Y);
}

TTreeListItemBase* TTreeListviewBase::ItemUnderMouse() { return ItemsHandler()->ItemUnderMouse(); }

QRect TTreeListviewBase::ItemDisplayRect(TTreeListItemBase* aItem, TDisplayCode aCode) {
    LayoutHandlers();
    return ItemsHandler()->GetItemRect(aItem, aCode);
}

QPoint TTreeListviewBase::ItemPositionGet(TTreeListItemBase* aItem) {
    return ItemDisplayRect(aItem, drBounds).topLeft();
}

void TTreeListviewBase::ItemPositionSet(TTreeListItemBase* aItem, QPoint aValue) {
    const QPoint cur = ItemDisplayRect(aItem, drBounds).topLeft();
    SetScrollPos(ScrollPos() + aValue - cur);
}

// During an update the item is only remembered, and a null item cancels an earlier wish. Otherwise
// all collapsed parents are opened first and the position is then moved just as far as needed.
void TTreeListviewBase::ScrollToItem(TTreeListItemBase* aItem) {
    if (IsUpdating()) {
        fScrollToItem = aItem;
        if (aItem) PartsChanged({TTreeListPart::FocusedItem});
        return;
    }
    fScrollToItem = nullptr;
    if (!aItem) return;
    TTreeListRootUpdate update(fItems.get());
    bool expanded = false;
    for (TTreeListItemBase* p = aItem->ParentItem(); p; p = p->ParentItem())
        if (!p->Expanded()) {
            p->SetExpanded(true);
            expanded = true;
        }
    if (expanded) {
        // The expansion changes the content size before the position is taken.
        ItemsHandler()->InvalidateLayout();
        ItemsHandler()->RecalcContentSize();
        ContentSizeChanged();
    }
    LayoutHandlers();
    const QRect r = ItemsHandler()->GetItemRect(aItem, drBounds);
    const QRect b = ItemsHandler()->Bounds();
    // An item above the area, or taller than it, is aligned with the top; one below is aligned
    // with the bottom. With an area from 20 to 100, an item from 150 to 170 moves the position by
    // 170 - 100 = 70 down, and one starting at 5 by 15 up.
    QPoint p = ScrollPos();
    if (r.top() < b.top() || r.height() > b.height())
        p.ry() -= b.top() - r.top();
    else if (RectBottom(r) > RectBottom(b))
        p.ry() += RectBottom(r) - RectBottom(b);
    SetScrollPos(p);
    PartsChanged({TTreeListPart::Repaint});
}

// Counts whole rows of the default height: an area 100 high holds five rows of 18. A height of 0
// gives 0 and not a division by zero.
int TTreeListviewBase::GetVisibleRowCount() {
    LayoutHandlers();
    const int h = ItemsHandler()->DefaultItemHeight();
    return h > 0 ? ItemsHandler()->Bounds().height() / h : 0;
}

int TTreeListviewBase::GetAllItemsHeight(bool aWithHeader, bool aWithItems) {
    int h = 0;
    if (aWithItems) {
        QPoint s;
        ItemsHandler()->GetAllItemsSize(true, false, false, s);
        h += s.y();
    }
    if (aWithHeader && HeaderVisible()) h += HeaderHandler()->ContentSize().y();
    return h;
}

void TTreeListviewBase::GetDropInsertPosition(TObject* Source, TTreeListItemsBase*& aItems,
                                              int& aIndex) {
    ItemsHandler()->DropDataGetBestInsert(Source, aItems, aIndex);
}

void TTreeListviewBase::GetDropMovePosition(TTreeListItemsBase*& aItems, int& aDstIndex) {
    bool before = false;
    ItemsHandler()->DropDataGetBestMove(aItems, aDstIndex, before);
}

void TTreeListviewBase::UpdateHint(bool aStop) {
    if (aStop || QToolTip::isVisible()) QToolTip::hideText();
}

// Asks for the actual cursor position, so entering, leaving and switching the property can all use
// the same method.
void TTreeListviewBase::UpdateScrollbarVisibility() {
    if (fHideScrollbarsOnMouseOut)
        SetShowScrollbarsIfNeeded(rect().contains(mapFromGlobal(QCursor::pos())));
    else
        SetShowScrollbarsIfNeeded(true);
}

// ---------------------------------------------------------------------------------------------
// On-demand item data

void TTreeListviewBase::SetOnLoadItemData(TTreeListItemEvent aHandler) {
    // The load queue exists only while a handler is set. The first handler creates it and fills it
    // with all present items, a replacement takes over the queue as it is, and removing the
    // handler destroys it. The generation tells a running DrainLoadQueue that its copy is out of
    // date.
    fOnLoadItemData = std::move(aHandler);
    ++fLoadHandlerGeneration;
    if (fOnLoadItemData && !fItemPrioList) {
        fItemPrioList = std::make_unique<TItemPrioList>();
        fItemPrioList->SetMaxProgressItems(fLoadItemDataMaxCoexistent);
        RebuildLoadQueue(nullptr);
    } else if (!fOnLoadItemData) {
        fItemPrioList.reset();
    }
}

void TTreeListviewBase::SetLoadItemDataMaxCoexistent(int v) {
    fLoadItemDataMaxCoexistent = std::max(0, v);
    if (fItemPrioList) fItemPrioList->SetMaxProgressItems(fLoadItemDataMaxCoexistent);
}

// With an item only its entry is refreshed. With null the queue starts over and takes the whole
// tree, including the children of collapsed items.
void TTreeListviewBase::RebuildLoadQueue(TTreeListItemBase* aItem) {
    if (!fItemPrioList) return;
    if (aItem) {
        fItemPrioList->UpdateItem(aItem);
        return;
    }
    fItemPrioList->Reset();
    std::function<void(TTreeListItemsBase*)> walk = [&](TTreeListItemsBase* list) {
        for (TTreeListItemBase* it : *list) {
            fItemPrioList->AddItem(it);
            if (it->ChildrenIfAny()) walk(it->ChildrenIfAny());
        }
    };
    walk(fItems.get());
}

// During an update the item is only queued and EndUpdate starts the loading, so adding many items
// does not call the handler in between.
void TTreeListviewBase::ItemNeedsData(TTreeListItemBase* aItem) {
    if (!fItemPrioList) return;
    fItemPrioList->AddItem(aItem);
    if (!IsUpdating()) DrainLoadQueue();
}

void TTreeListviewBase::ItemUpdatedByModel(TTreeListItemBase* aItem) {
    if (fItemPrioList) {
        // Taken out and added again, so the changed item is queued like a new one.
        fItemPrioList->RemoveItem(aItem);
        fItemPrioList->AddItem(aItem);
        if (!IsUpdating()) DrainLoadQueue();
    }
    PartsChanged({TTreeListPart::Repaint});
}

void TTreeListviewBase::DrainLoadQueue() {
    // The handler may replace itself while it runs, so it is called through a copy, taken
    // again only after a change: a copy per item cost an allocation each for a large one.
    TTreeListItemEvent handler;
    uint64_t generation = 0;
    // Both are tested in each round, because the handler may remove itself and with it the queue.
    // The loop ends when the queue has no item to hand out.
    while (fItemPrioList && fOnLoadItemData) {
        TTreeListItemBase* it = fItemPrioList->GetNextItem(LoadItemDataOnlyForVisible());
        if (!it) break;
        if (!handler || generation != fLoadHandlerGeneration) {
            handler = fOnLoadItemData;
            generation = fLoadHandlerGeneration;
        }
        handler(this, it);
    }
}

// Must be called on the thread that created the control; a loader working on another thread has to
// hand its result over first. The next round is posted and not called, so a handler that reports
// its item at once does not call itself ever deeper.
void TTreeListviewBase::LoadItemInfoFinished(TTreeListItemBase* aItem, bool aHandled) {
    if (std::this_thread::get_id() != fCreateThreadID)
        throw Exception(QStringLiteral("LoadItemInfoFinished called outside creation thread"));
    // Sizes are recalculated only when the queue accepts the item as finished and the caller says
    // that it was handled.
    if (fItemPrioList && fItemPrioList->ItemLoadFinished(aItem) && aHandled)
        PartsChanged({TTreeListPart::Repaint, TTreeListPart::ItemsSize});
    // One pending drain serves every load finished before it runs.
    if (!fLoadNextPosted) fLoadNextPosted = PostMessage(this, WM_TREELIST_LOADNEXT);
}

// ---------------------------------------------------------------------------------------------
// Events fired through hooks

void TTreeListviewBase::DoGetColumnHint(TTreeListColumn* c, QString& t) {
    // As in the other hooks below, the in and out parameters keep the caller's values when no
    // handler is set, so callers must fill in their defaults first.
    if (OnGetColumnHint) OnGetColumnHint(this, c, t);
}
void TTreeListviewBase::DoColumnMove(TTreeListColumn* c, int i, bool& a) {
    if (OnColumnMove) OnColumnMove(this, c, i, a);
}
void TTreeListviewBase::DoColumnRightClick(TTreeListColumn* c) {
    if (OnColumnRightClick) OnColumnRightClick(this, c);
}
void TTreeListviewBase::DoCustomDrawItem(TTreeListItemBase* i, QPainter* c, const QRect& r,
                                         bool& d) {
    if (OnCustomDrawItem) OnCustomDrawItem(this, i, c, r, d);
}
void TTreeListviewBase::DoGetCellBGColor(TTreeListItemBase* i, TTreeListColumn* c, TColor& col) {
    if (OnGetCellBGColor) OnGetCellBGColor(this, i, c, col);
}
void TTreeListviewBase::DoGetDropPosition(TObject* s, TTreeListItemsBase*& l, int& i) {
    if (OnGetDropPosition) OnGetDropPosition(this, s, l, i);
}
void TTreeListviewBase::DoGetSubItemMargin(TTreeListItemsBase* l, int& v) {
    if (OnGetSubItemMargin) OnGetSubItemMargin(this, l, v);
}
bool TTreeListviewBase::DoImageClick(TTreeListItemBase* i, TTreeListColumn* c) {
    // The result only says whether somebody listens, not what the handler did.
    if (!OnImageClick) return false;
    OnImageClick(this, i, c);
    return true;
}
void TTreeListviewBase::DoIsDragAllowed(TTreeListItemBase* i, bool& a) {
    if (OnIsDragAllowed) OnIsDragAllowed(this, i, a);
}
void TTreeListviewBase::DoData(TTreeListItemBase* i) {
    if (OnData) OnData(this, i);
}
void TTreeListviewBase::DoItemDrawExtraContent(QPainter* c, TTreeListItemBase* i,
                                               TTreeListColumn* col, QRect& r) {
    if (OnItemDrawExtraContent) OnItemDrawExtraContent(this, c, i, col, r);
}
void TTreeListviewBase::DoItemClick(TTreeListItemBase* i) {
    if (OnItemClick) OnItemClick(this, i);
}
void TTreeListviewBase::DoGetItemHint(TTreeListItemBase* i, TTreeListColumn* c, QString& t) {
    if (OnGetItemHint) OnGetItemHint(this, i, c, t);
}
void TTreeListviewBase::DoItemRightClick(TTreeListItemBase* i) {
    if (OnItemRightClick) OnItemRightClick(this, i);
}
void TTreeListviewBase::DoIsCheckboxAllowed(TTreeListItemBase* i, TTreeListColumn* c, bool& r) {
    if (OnIsCheckboxAllowed) OnIsCheckboxAllowed(this, i, c, r);
}
void TTreeListviewBase::DoIsCheckboxEnabled(TTreeListItemBase* i, TTreeListColumn* c, bool& r) {
    if (OnIsCheckboxEnabled) OnIsCheckboxEnabled(this, i, c, r);
}
void TTreeListviewBase::DoMeasureItem(TTreeListItemBase* i, int& h) {
    if (OnMeasureItem) OnMeasureItem(this, i, h);
}

// ---------------------------------------------------------------------------------------------
// Properties

void TTreeListviewBase::SetColorLines(TColor v) {
    fColorLines = v;
    PartsChanged({TTreeListPart::Repaint});
}
void TTreeListviewBase::SetColumnsFixed(int v) {
    fColumnsFixed = std::max(0, v);
    PartsChanged({TTreeListPart::Repaint, TTreeListPart::HeaderSize});
}
// The header has its own font, so a change of it affects the header's size and not the rows.
void TTreeListviewBase::SetColumnsFont(const QFont& f) {
    fColumnsFont = f;
    PartsChanged({TTreeListPart::HeaderSize});
}
void TTreeListviewBase::SetColumnsLineBreak(const QString& v) {
    fColumnsLineBreak = v;
    PartsChanged({TTreeListPart::HeaderSize});
}
void TTreeListviewBase::SetHideFocused(bool v) {
    fHideFocused = v;
    PartsChanged({TTreeListPart::Repaint});
}
void TTreeListviewBase::SetHideScrollbarsOnMouseOut(bool v) {
    fHideScrollbarsOnMouseOut = v;
    UpdateScrollbarVisibility();
}
void TTreeListviewBase::SetImageList(TTreeListImages* v) {
    fImageList = v;
    PartsChanged({TTreeListPart::Repaint});
}
void TTreeListviewBase::SetColumnsImageList(TTreeListImages* v) {
    fColumnsImageList = v;
    PartsChanged({TTreeListPart::Repaint});
}
void TTreeListviewBase::SetShowColumnHeaders(bool v) {
    fShowColumnHeaders = v;
    PartsChanged({TTreeListPart::HeaderSize});
}
void TTreeListviewBase::SetShowItemCheckbox(bool v) {
    fShowItemCheckbox = v;
    PartsChanged({TTreeListPart::Repaint});
}
void TTreeListviewBase::SetShowLines(bool v) {
    fShowLines = v;
    PartsChanged({TTreeListPart::ControlSize});
}
void TTreeListviewBase::SetScrollIncrementY(int v) {
    fScrollIncrementY = std::max(0, v);
    // A value of 0 changes nothing right away; the handler's step comes back with the next
    // CalcScrollContentSize.
    if (fScrollIncrementY > 0) SetScrollStepY(fScrollIncrementY);
}
void TTreeListviewBase::SetCalcHScrollOnEmptyColumns(bool v) {
    fCalcHScrollOnEmptyColumns = v;
    // The setting only matters for a list without columns, so otherwise no layout is started.
    if (fColumns->Count() == 0) PartsChanged({TTreeListPart::ItemsSize});
}
QPoint TTreeListviewBase::CheckboxSize() const { return TreeListCheckboxSize(); }
bool TTreeListviewBase::HasFocusNow() const { return hasFocus(); }

// ---------------------------------------------------------------------------------------------
// Input

void TTreeListviewBase::MouseDown(TMouseButton aButton, TShiftState aShift, int X, int Y) {
    // Clicks reach event handlers that may change the view style. The lock postpones that until
    // the items handler has returned.
    LockViewStyle();
    // Noted before the handlers run, as they may move the focus themselves.
    const bool hadFocus = hasFocus();
    if (HeaderVisible()) HeaderHandler()->DoMouseDown(aButton, aShift, X, Y);
    ItemsHandler()->DoMouseDown(aButton, aShift, X, Y);
    if (!hadFocus && focusPolicy() != Qt::NoFocus) setFocus(Qt::MouseFocusReason);
    UnlockViewStyle();
    PartsChanged({TTreeListPart::Repaint});
}

void TTreeListviewBase::MouseMove(TShiftState aShift, int X, int Y) {
    // A move reported again at the same position is dropped, which saves the handlers' work and
    // the repaint.
    if (QPoint(X, Y) == fLastMouseMovePos) return;
    fLastMouseMovePos = QPoint(X, Y);
    if (HeaderVisible()) HeaderHandler()->DoMouseMove(aShift, X, Y);
    ItemsHandler()->DoMouseMove(aShift, X, Y);
    // The header's cursor wins as soon as it is something other than the arrow; otherwise the
    // items decide.
    const Qt::CursorShape c = HeaderVisible() && HeaderHandler()->Cursor() != Qt::ArrowCursor
                                  ? HeaderHandler()->Cursor()
                                  : ItemsHandler()->Cursor();
    viewport()->setCursor(c);
    PartsChanged({TTreeListPart::Repaint});
}

void TTreeListviewBase::MouseUp(TMouseButton aButton, TShiftState aShift, int X, int Y) {
    LockViewStyle();
    if (HeaderVisible()) HeaderHandler()->DoMouseUp(aButton, aShift, X, Y);
    ItemsHandler()->DoMouseUp(aButton, aShift, X, Y);
    PartsChanged({TTreeListPart::Repaint});
    UnlockViewStyle();
}

void TTreeListviewBase::ProcessMouseUp(TMouseButton aButton, int X, int Y) {
    MouseUp(aButton, {}, X, Y);
}

void TTreeListviewBase::MouseLeave() {
    // A move to -1, -1 lies outside both areas, so neither handler has anything under the mouse
    // any more. Storing the same position makes sure that a return to the point where the mouse
    // left is not taken for a repetition.
    if (HeaderVisible()) HeaderHandler()->DoMouseMove({}, -1, -1);
    ItemsHandler()->DoMouseMove({}, -1, -1);
    fLastMouseMovePos = QPoint(-1, -1);
    viewport()->setCursor(ItemsHandler()->Cursor());
    PartsChanged({TTreeListPart::Repaint});
    UpdateScrollbarVisibility();
}

void TTreeListviewBase::KeyDown(int& aKey, TShiftState aShift) {
    // A key arriving while another is still being handled is ignored. The key is passed by
    // reference, so the items handler sees what the header handler made of it.
    if (fInWMKeyDown) return;
    fInWMKeyDown = true;
    if (HeaderVisible()) HeaderHandler()->DoKeyDown(aKey, aShift);
    ItemsHandler()->DoKeyDown(aKey, aShift);
    fInWMKeyDown = false;
}

void TTreeListviewBase::KeyPress(QChar aKey) {
    // Collects typed characters and searches once the typing pauses: "b" and "e" in quick
    // succession look for "be". A control character below 32, such as Enter or Escape, throws the
    // collected text away without a search.
    if (!AutoComplete()) return;
    fAutoCompleteTimer.stop();
    if (aKey.unicode() < 32) {
        fAutoCompleteText.clear();
        return;
    }
    fAutoCompleteText += aKey;
    fAutoCompleteTimer.start(AutoCompleteDelay());
}

void TTreeListviewBase::AutoCompleteTimer() {
    fAutoCompleteTimer.stop();
    LookUp(fAutoCompleteText);
    fAutoCompleteText.clear();
}

void TTreeListviewBase::mousePressEvent(QMouseEvent* e) {
    TMouseButton b;
    if (!ButtonOf(e->button(), b)) return;
    const QPoint p = LayoutPoint(e->position().toPoint());
    MouseDown(b, ShiftOf(e->modifiers(), e->buttons()), p.x(), p.y());
}

void TTreeListviewBase::mouseDoubleClickEvent(QMouseEvent* e) {
    // Double clicks are detected by the handlers from two presses.
    mousePressEvent(e);
}

void TTreeListviewBase::mouseMoveEvent(QMouseEvent* e) {
    const QPoint p = LayoutPoint(e->position().toPoint());
    MouseMove(ShiftOf(e->modifiers(), e->buttons()), p.x(), p.y());
}

void TTreeListviewBase::mouseReleaseEvent(QMouseEvent* e) {
    TMouseButton b;
    if (!ButtonOf(e->button(), b)) return;
    const QPoint p = LayoutPoint(e->position().toPoint());
    MouseUp(b, ShiftOf(e->modifiers(), e->buttons()), p.x(), p.y());
}

void TTreeListviewBase::leaveEvent(QEvent* e) {
    TScrollingCustomControl::leaveEvent(e);
    MouseLeave();
}

void TTreeListviewBase::enterEvent(QEnterEvent* e) {
    TScrollingCustomControl::enterEvent(e);
    UpdateScrollbarVisibility();
}

void TTreeListviewBase::keyPressEvent(QKeyEvent* e) {
    int key = e->key();
    KeyDown(key, ShiftOf(e->modifiers()));
    // Only the first character of the event's text counts. The event is accepted in all cases, so
    // keys pressed here do not travel on to the parent.
    if (!e->text().isEmpty()) KeyPress(e->text().at(0));
    e->accept();
}

void TTreeListviewBase::focusInEvent(QFocusEvent* e) {
    TScrollingCustomControl::focusInEvent(e);
    PartsChanged({TTreeListPart::Repaint});
}

void TTreeListviewBase::focusOutEvent(QFocusEvent* e) {
    TScrollingCustomControl::focusOutEvent(e);
    PartsChanged({TTreeListPart::Repaint});
}

void TTreeListviewBase::changeEvent(QEvent* e) {
    TScrollingCustomControl::changeEvent(e);
    if (e->type() == QEvent::EnabledChange) PartsChanged({TTreeListPart::Repaint});
    // The rows use the control's font, so their sizes have to be measured again.
    if (e->type() == QEvent::FontChange) PartsChanged({TTreeListPart::ItemsSize});
}

bool TTreeListviewBase::viewportEvent(QEvent* e) {
    if (e->type() == QEvent::ToolTip) {
        auto* he = static_cast<QHelpEvent*>(e);
        LayoutHandlers();
        QString text;
        QRect r;
        const QPoint at = LayoutPoint(he->pos());
        // The header comes first and always has hints; the items show them only when enabled. The
        // rectangle comes back in layout coordinates and has to be mirrored before Qt gets it as
        // the area in which the hint stays.
        if (HeaderVisible() && RectContains(HeaderHandler()->Bounds(), at))
            HeaderHandler()->DoHintShow(text, r);
        else if (ShowItemHints() && RectContains(ItemsHandler()->Bounds(), at))
            ItemsHandler()->DoHintShow(text, r);
        if (text.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(he->globalPos(), text, viewport(), ClientRectOf(r));
        return true;
    }
    return TScrollingCustomControl::viewportEvent(e);
}

void TTreeListviewBase::BeginDrag() {
    if (fDragging || DragSessionRunning()) return;
    // The session returns only after the drag has ended, and by then a handler may have deleted
    // this control. The shared flag outlives it; when it has become false, no member may be
    // touched any more.
    const std::shared_ptr<bool> alive = fAlive;
    fDragging = true;
    if (OnStartDrag) OnStartDrag(this);
    const TDragResult result = RunDragSession(this, viewport());
    if (!*alive) return;
    fDragging = false;
    // Closes the press that began the drag in both handlers, through the fields so that none is
    // created just for this.
    if (fHeaderHandler) fHeaderHandler->EndPressByDrag(mbLeft);
    if (fItemsHandler) fItemsHandler->EndPressByDrag(mbLeft);
    if (OnEndDrag) OnEndDrag(this, result.Target, result.Pos.x(), result.Pos.y());
    PartsChanged({TTreeListPart::Repaint});
}

// Lets both handlers follow the drag, asks the event whether a drop is welcome and places the drop
// marker accordingly.
void TTreeListviewBase::DragOver(TObject* Source, int X, int Y, TDragState State, bool& Accept) {
    LayoutHandlers();
    if (HeaderVisible()) HeaderHandler()->DoDragOver(Source, X, Y, State, Accept);
    ItemsHandler()->DoDragOver(Source, X, Y, State, Accept);
    // Replaces whatever the handlers answered: without a handler for the event nothing is
    // accepted, with one the answer starts as true.
    Accept = bool(OnDragOver);
    if (OnDragOver) OnDragOver(this, Source, X, Y, State, Accept);
    if (!Accept || State == dsDragLeave) {
        ItemsHandler()->DropDataSet(nullptr, -1);
        return;
    }
    if (DragAreaHighlightMode() == TDragAreaHighlightMode::Disabled) return;
    TTreeListItemsBase* list = nullptr;
    int index = -1;
    // Within the same list the drag is a move and the target depends on the side of the item. From
    // another source it is an insertion.
    if (Source == this) {
        bool before = false;
        ItemsHandler()->DropDataGetBestMove(list, index, before);
        // Moving down, the marker goes behind the target.
        if (list && !before) ++index;
    } else {
        ItemsHandler()->DropDataGetBestInsert(Source, list, index);
    }
    ItemsHandler()->DropDataSet(list, index);
}

void TTreeListviewBase::DragDrop(TObject* Source, int X, int Y) {
    LayoutHandlers();
    if (OnDragDrop) OnDragDrop(this, Source, X, Y);
    if (ShowColumnHeaders()) HeaderHandler()->DoDragDrop(Source, X, Y);
    ItemsHandler()->DoDragDrop(Source, X, Y);
    // The marker goes last, so the handlers above can still ask for the drop position.
    ItemsHandler()->DropDataSet(nullptr, -1);
}

void TTreeListviewBase::dragEnterEvent(QDragEnterEvent* e) {
    // Only drags of a session run by this program have a source object; files or text from
    // elsewhere are refused.
    fDragOverSource = DragSessionSource(e->mimeData());
    if (!fDragOverSource) {
        e->ignore();
        return;
    }
    // Kept because the leave event carries no position and dragLeaveEvent still has to report one.
    fDragOverPos = LayoutPoint(e->position().toPoint());
    bool accept = false;
    DragOver(fDragOverSource, fDragOverPos.x(), fDragOverPos.y(), dsDragEnter, accept);
    // The enter is taken even when refused here, so the moves that follow may still accept.
    e->acceptProposedAction();
}

void TTreeListviewBase::dragMoveEvent(QDragMoveEvent* e) {
    TObject* source = DragSessionSource(e->mimeData());
    if (!source) {
        e->ignore();
        return;
    }
    fDragOverSource = source;
    fDragOverPos = LayoutPoint(e->position().toPoint());
    bool accept = false;
    DragOver(source, fDragOverPos.x(), fDragOverPos.y(), dsDragMove, accept);
    if (accept)
        e->acceptProposedAction();
    else
        e->ignore();
}

void TTreeListviewBase::dragLeaveEvent(QDragLeaveEvent* e) {
    // Fetched and cleared in one step, so the leave is reported once. Outside a running session
    // the remembered source is not used.
    TObject* source = std::exchange(fDragOverSource, nullptr);
    if (source && DragSessionRunning()) {
        bool accept = false;
        DragOver(source, fDragOverPos.x(), fDragOverPos.y(), dsDragLeave, accept);
    }
    e->accept();
}

void TTreeListviewBase::dropEvent(QDropEvent* e) {
    TObject* source = DragSessionSource(e->mimeData());
    // A drop is not followed by a leave event, so the source is forgotten here.
    fDragOverSource = nullptr;
    if (!source) {
        e->ignore();
        return;
    }
    const QPoint p = e->position().toPoint();
    // The session gets the unmirrored viewport position, while DragDrop below works with the
    // layout position. It is told first, since the handlers of the drop may take a while.
    DragSessionDropped(this, p);
    e->acceptProposedAction();
    const QPoint at = LayoutPoint(p);
    DragDrop(source, at.x(), at.y());
}

void TTreeListviewBase::contextMenuEvent(QContextMenuEvent* e) {
    // Keyboard requests reach the control itself first and are taken there.
    if (e->reason() == QContextMenuEvent::Keyboard) return;
    // The viewport's own request: its position is the viewport's already.
    const QPoint pos = LayoutPoint(e->pos());
    bool taken = false;
    CallHandler([&] { taken = ContextPopup(pos, e->globalPos()); });
    if (taken) e->accept();
}

// Chooses between the header's menu and the items' menu, lets hooks fill it and shows it when
// something is in it. Both menus are created once and reused.
void TTreeListviewBase::DoContextPopup(QPoint mousePos, bool& handled) {
    TScrollingCustomControl::DoContextPopup(mousePos, handled);
    if (handled) return;
    LayoutHandlers();
    // A request from the keyboard is recognised by two negative coordinates. It always concerns an
    // item, never the header.
    const bool keyboard = mousePos.x() < 0 && mousePos.y() < 0;
    QMenu* menu = nullptr;
    TTreeListItemBase* item = nullptr;
    if (!keyboard && HeaderVisible() && RectContains(HeaderHandler()->Bounds(), mousePos)) {
        if (!fAutoPopupColumns) fAutoPopupColumns = std::make_unique<QMenu>(this);
        menu = fAutoPopupColumns.get();
        DoColumnPopup(HeaderHandler()->GetColumnAt(mousePos), menu, handled);
        if (!handled && ShowPopupColumnVisibility()) {
            FillColumnVisibilityMenu(menu);
            handled = true;
        }
    } else {
        // From the keyboard the selected item counts, or the focused one when nothing is selected.
        item = keyboard ? (Selected() ? Selected() : fFocusedItem)
                        : GetItemAt(mousePos.x(), mousePos.y());
        if (!fAutoPopup) fAutoPopup = std::make_unique<QMenu>(this);
        menu = fAutoPopup.get();
        menu->clear();
        DoAutoPopupItems(item, menu, handled);
    }
    if (!handled || menu->isEmpty()) return;
    QPoint at = keyboard ? viewport()->mapFromGlobal(QCursor::pos()) : mousePos;
    if (keyboard && item) {
        // The menu opens below the item's label, as with a drop-down. If that lies below the
        // viewport, it opens at the label's top.
        const QRect r = ItemDisplayRect(item, drLabel);
        at = QPoint(r.left(), RectBottom(r));
        if (at.y() > viewport()->height()) at.setY(r.top());
    } else if (!keyboard) {
        at = mousePos;
    }
    // Layout positions to the screen (mirrored when the control reads right to left).
    const QRect shown = ClientRectOf(QRect(at, QSize(1, 1)));
    menu->popup(
        viewport()->mapToGlobal(QPoint(Mirrored() ? shown.right() : shown.left(), shown.top())));
}

// The menu is reused, so old entries must go before FillColumnVisibilityMenu adds new ones. An
// override has to clear it as well.
void TTreeListviewBase::DoColumnPopup(TTreeListColumn*, QMenu* aMenu, bool&) { aMenu->clear(); }

void TTreeListviewBase::DoAutoPopupItems(TTreeListItemBase* aItem, QMenu* aMenu, bool& aHandled) {
    if (OnAutoPopupItems) OnAutoPopupItems(this, aItem, aMenu);
    // Replaces the caller's value: the request counts as handled exactly when the menu has
    // entries.
    aHandled = !aMenu->isEmpty();
}

void TTreeListviewBase::GetTextProperties(TTextProperties& list) {
    TScrollingCustomControl::GetTextProperties(list);
    // Offers the column captions as one list to be read and replaced. Both functions keep a
    // pointer to this control, so the list must not be used after it is gone.
    list.push_back(TTextProperty::Collection(
        QStringLiteral("COLUMNS"), QStringLiteral("CAPTION"),
        [this] {
            QStringList captions;
            for (int i = 0; i < fColumns->Count(); ++i) captions << fColumns->GetItem(i)->Caption();
            return captions;
        },
        [this](const QStringList& captions) {
            // Lists of different length are matched from the front: two texts for three columns
            // leave the third as it is, and extra texts are ignored. Unchanged captions are not
            // set again.
            for (int i = 0; i < fColumns->Count() && i < captions.size(); ++i)
                if (fColumns->GetItem(i)->Caption() != captions[i])
                    fColumns->GetItem(i)->SetCaption(captions[i]);
        }));
}
