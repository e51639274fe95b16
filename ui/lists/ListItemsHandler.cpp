/*
 * Turns mouse, keyboard and paint requests for a tree list control into hit tests, selection
 * changes and drawing, for a layout of rows with columns and a layout of wrapping tiles. A shared
 * base runs the press, move, release and selection logic and keeps the item under the mouse, its
 * rectangle stored in content coordinates (view position plus scroll). The two derived handlers
 * supply the geometry the base asks for, and painting uses the same geometry methods, so a button
 * or checkbox is hit where it is drawn. The row layout reads a cached table of row offsets, which
 * EnsureRows must bring up to date before use. The tile layout stores no positions: one walk,
 * LayoutItems, is run again to measure, find, collect or paint.
 */
#include <QApplication>
#include <QGuiApplication>
#include <QStyleHints>
#include <algorithm>

#include "ui/lists/GeneralPaint.h"
#include "ui/lists/TreeListHandlers.h"
#include "ui/lists/TreeListviewBase.h"

namespace {

// Cell texts show "&" as itself; Qt's text drawing does so without doubling it.
const QString& Amp(const QString& s) { return s; }

// Shift extends a keyboard selection only while the multi-select style does not switch that off.
// Otherwise SelectItemByKey receives false and the key acts like a plain move.
bool KeyShift(TTreeListviewBase* v, TShiftState s) {
    return s.Contains(TShiftStateFlag::ssShift) &&
           !v->MultiSelectStyle().Contains(TTreeMultiSelectStyles::NoShiftSelect);
}
// The same test for Ctrl. With NoControlSelect set, a Ctrl+arrow press replaces the selection
// instead of moving just the focus.
bool KeyCtrl(TTreeListviewBase* v, TShiftState s) {
    return s.Contains(TShiftStateFlag::ssCtrl) &&
           !v->MultiSelectStyle().Contains(TTreeMultiSelectStyles::NoControlSelect);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Item handler base

TListItemsHandlerBase::TListItemsHandlerBase(TTreeListviewBase* aOwner) : TBaseHandler(aOwner) {}

// The colour is passed in and out: the caller's value is the default, and the item's font may
// replace it. With a null pointer the default is clWindowText and the resulting colour is dropped,
// which suits callers that only measure.
QFont TListItemsHandlerBase::ItemFont(TTreeListItemBase* aItem, TColor* color) const {
    QFont f = fOwner->font();
    TColor c = color ? *color : clWindowText;
    if (aItem) aItem->Font()->AssignTo(f, c);
    if (color) *color = c;
    return f;
}

// Walks the visible columns in display order with a running left edge shifted by the scroll
// position. Ranges are half open, so a shared edge belongs to the right-hand column. With bounds
// at 0, widths 100 and 50 and scroll 30, the columns cover -30 to 69 and 70 to 119, so X = 80
// gives the second. Right of the last column, or with no columns, the result is null.
TTreeListColumn* TListItemsHandlerBase::GetColumnAtX(int X) {
    int x = fBounds.left() - fOwner->ScrollPos().x();
    for (TTreeListColumn* c : fOwner->Columns()->VisibleByDisplayOrder()) {
        if (X >= x && X < x + c->Width()) return c;
        x += c->Width();
    }
    return nullptr;
}

// If the root list's own count equals the total count, no item is nested, and neither buttons nor
// the space for them are needed.
bool TListItemsHandlerBase::ExpandBtnsNeeded() const {
    return fOwner->ShowExpandBtns() &&
           fOwner->Items()->Count() != fOwner->Items()->TotalItemCount();
}

// The owner adjusts a copy of the constant, and the size is asked for afresh on each use, so hit
// tests and painting follow the same adjustment.
QPoint TListItemsHandlerBase::GetExpandBtnSize() const {
    QPoint s = kTreeListExpandBtnSize;
    fOwner->AdjustExpandBtnSize(s);
    return s;
}

// A negative setting means automatic and selects fSubItemMarginAuto, while 0 is a valid margin.
// The owner is asked last and can change the value for this one list.
int TListItemsHandlerBase::GetSubItemMargin(TTreeListItemsBase* aList) {
    int m = fOwner->SubItemMargin() >= 0 ? fOwner->SubItemMargin() : fSubItemMarginAuto;
    fOwner->DoGetSubItemMargin(aList, m);
    return m;
}

// A null parent stands for the root list.
int TListItemsHandlerBase::UsedSubItemMargin(TTreeListItemsBase* aParent) {
    return GetSubItemMargin(aParent ? aParent : fOwner->Items());
}

// Adds the margin of the list that holds each ancestor, so a top-level item gets 0 and, with a
// margin of 20, a grandchild gets 40. The sum must match the indent that EnsureRows builds up on
// its way down, or presses would miss the buttons and boxes that were painted.
int TListItemsHandlerBase::GetItemIndent(TTreeListItemBase* aItem) {
    int indent = 0;
    for (TTreeListItemBase* p = aItem->ParentItem(); p; p = p->ParentItem())
        indent += GetSubItemMargin(p->Parent());
    return indent;
}

// The base leaves the size alone. It looks up the item under the mouse again without trusting the
// cached rectangle, since items may have moved when a new size is asked for.
void TListItemsHandlerBase::CalcContentSize(QPoint&) { UpdateItemUnderMouse(true); }

void TListItemsHandlerBase::SetMousePos(QPoint aPos) {
    fMousePos = aPos;
    UpdateItemUnderMouse(false);
}

// A change of size is reported to the owner, while a move at the same size just stores the new
// rectangle.
void TListItemsHandlerBase::SetBounds(const QRect& aRect) {
    const bool resized = aRect.size() != fBounds.size();
    fBounds = aRect;
    if (resized) fOwner->PartsChanged({TTreeListPart::ControlSize});
}

// Keeps the hovered item and its rectangle current. The rectangle is in content coordinates, so it
// stays valid while the view scrolls, and a move within it costs no new search. Outside the bounds
// the item is cleared and nothing else is done.
void TListItemsHandlerBase::UpdateItemUnderMouse(bool aForce) {
    if (!RectContains(fBounds, fMousePos)) {
        fItemInfoUnderMouse.Item = nullptr;
        return;
    }
    const QPoint scroll = fOwner->ScrollPos();
    bool changed;
    if (aForce || !fItemInfoUnderMouse.Item) {
        TTreeListItemBase* it = GetItemAt(fMousePos.x(), fMousePos.y());
        if (!it) {
            fItemInfoUnderMouse.Item = nullptr;
            // An unforced miss can get here only when no item was cached before, so nothing
            // changed for the hint. A forced miss may have lost an item and must refresh it.
            if (aForce) fOwner->UpdateHint(!fOwner->ShowItemHints());
            return;
        }
        fItemInfoUnderMouse.Item = it;
        // GetItemRect answers in view coordinates; adding the scroll position turns that into the
        // content coordinates used by the tests below.
        fItemInfoUnderMouse.Rect = GetItemRect(it, drBounds).translated(scroll);
        fItemInfoUnderMouse.Column = GetColumnAtX(fMousePos.x());
        changed = true;
    } else {
        // The mouse has left the cached item. The forced call takes the search branch above, so
        // the recursion goes one level deep at most.
        if (!RectContains(fItemInfoUnderMouse.Rect, fMousePos + scroll)) {
            UpdateItemUnderMouse(true);
            return;
        }
        fItemInfoUnderMouse.Column = GetColumnAtX(fMousePos.x());
        changed = false;
    }
    UpdateHintRect(fMousePos + scroll, changed);
}

// Maintains the area in which the current hint holds. HintRect is kept in content coordinates, but
// DoGetHint works relative to the item's top left corner, so the rectangle is shifted before the
// call and shifted back after it. Leaving the area counts as a change even when the item is still
// the same.
void TListItemsHandlerBase::UpdateHintRect(QPoint aPoint, bool aChanged) {
    TItemPosInfo& info = fItemInfoUnderMouse;
    if (!aChanged && info.Item) {
        if (RectContains(info.HintRect, aPoint)) {
            // While the flag that DoGetHint set stands, the item is asked again on each move
            // inside the area, as the answer may depend on the exact point. Without it, a move
            // inside the area needs no work.
            if (info.HintRectContainsRects) {
                QRect r = info.HintRect.translated(-info.Rect.topLeft());
                QString text;
                info.Item->DoGetHint(info.Column, aPoint - info.Rect.topLeft(), r, text,
                                     info.HintRectContainsRects);
                r.translate(info.Rect.topLeft());
                if (r != info.HintRect) {
                    info.HintRect = r;
                    fOwner->UpdateHint(!fOwner->ShowItemHints());
                }
            }
            return;
        }
        aChanged = true;
    }
    if (aChanged && info.Item) {
        int left = 0;
        if (info.Column && info.Column->GetDrawPos(left)) {
            // GetDrawPos gives the column's position in the view, so scroll and bounds are added
            // to reach content coordinates. Without a column, or when it has no draw position, the
            // whole item rectangle serves as the hint area.
            const int x = left + fOwner->ScrollPos().x() + fBounds.left();
            info.HintRect =
                MakeRect(x, info.Rect.top(), x + info.Column->Width(), RectBottom(info.Rect));
        } else {
            info.HintRect = info.Rect;
        }
        // Cleared before the item is asked, so that a flag from the previous area does not carry
        // over.
        info.HintRectContainsRects = false;
        QRect r = info.HintRect.translated(-info.Rect.topLeft());
        QString text;
        info.Item->DoGetHint(info.Column, aPoint - info.Rect.topLeft(), r, text,
                             info.HintRectContainsRects);
        info.HintRect = r.translated(info.Rect.topLeft());
    } else if (aChanged) {
        info.HintRect = QRect();
    }
    fOwner->UpdateHint(!fOwner->ShowItemHints());
}

// The time limit is exclusive and the distance limit inclusive, per axis. With an interval of 400
// and a first press at tick 1000, a press at 1399 counts and one at 1400 does not.
bool TListItemsHandlerBase::IsDoubleClick(uint64_t aDownTime, QPoint aLastPos, QPoint aPos) const {
    const int time = QGuiApplication::styleHints()->mouseDoubleClickInterval();
    const int dist = QGuiApplication::styleHints()->mouseDoubleClickDistance();
    return HandlerTickCount() < aDownTime + uint64_t(time) && std::abs(aPos.x() - aLastPos.x()) <= dist &&
           std::abs(aPos.y() - aLastPos.y()) <= dist;
}

// The state of a selection rectangle is derived rather than stored: it needs multi-select,
// permission from DoMouseDown, and a left button still held that went down inside the bounds.
// Clearing any of these ends the rectangle for moving and painting alike.
bool TListItemsHandlerBase::IsInRectSelection() const {
    return fOwner->MultiSelect() && fIsRangeSelectAllowed && fMouseIsDown[mbLeft] &&
           fInBoundsOnMouseDown[mbLeft];
}

// Offers a press to its possible takers in a fixed order: double click, the item itself, expand
// button, checkbox, image, and then the selection. An earlier taker can end the press or stop
// later steps. The flags for dragging, rectangle selection and delayed selection start fresh with
// each press.
void TListItemsHandlerBase::DoMouseDown(TMouseButton aButton, TShiftState aShift, int X, int Y) {
    const bool shift = aShift.Contains(TShiftStateFlag::ssShift);
    const bool ctrl = aShift.Contains(TShiftStateFlag::ssCtrl);
    fIsDragAllowed = true;
    // A press with Shift or Ctrl changes the selection by itself, so it opens no rectangle.
    // Several steps below withdraw the permission for other reasons.
    fIsRangeSelectAllowed = !shift && !ctrl;
    fNeedItemSelectOnMouseUp = false;
    TBaseHandler::DoMouseDown(aButton, aShift, X, Y);
    const QPoint pos(X, Y);
    TTreeListItemsRootBase* root = fOwner->Items();
    const bool multi = fOwner->MultiSelect();
    // The steps sit in a lambda so that an early return still reaches the line after it, which
    // stores the press position. That must come last, because the double click test needs the
    // previous position.
    [&] {
        if (!RectContains(fBounds, pos)) {
            // A press outside the area is forgotten at once, so that it cannot become the first
            // half of a double click.
            fMouseDownTime = 0;
            fMouseDownItem[aButton] = nullptr;
            return;
        }
        TTreeListItemBase* item = fItemInfoUnderMouse.Item;
        // The item of the previous left press is compared here, before the slot is overwritten
        // further down. A second press on a different item is a new first click, however quick it
        // is.
        if (aButton == mbLeft && item && item == fMouseDownItem[mbLeft] &&
            IsDoubleClick(fMouseDownTime, fLastMouseDownPos, pos)) {
            fIsRangeSelectAllowed = false;
            fOwner->DoItemDblClick(item);
            // Forgetting item and time makes a quick third press a new first click. With no item
            // in the slot, DoMouseUp also returns before it would send a click for this press.
            fMouseDownItem[mbLeft] = nullptr;
            fMouseDownTime = 0;
            fOwner->ProcessMouseUp(aButton, X, Y);
            return;
        }
        // Zero is reserved for "no first click to pair with", so a tick count of 0 is raised to 1.
        // Buttons other than the left one store 0.
        fMouseDownTime = aButton == mbLeft ? std::max<uint64_t>(1, HandlerTickCount()) : 0;
        fMouseDownItem[aButton] = item;
        if (!item) {
            // A press on empty space clears the selection in multi-select mode; in single-select
            // mode the selected item stays.
            if (multi) root->DeSelectAll();
            return;
        }
        // Moving from an item that is already selected should be able to drag it, so no rectangle
        // may start there.
        if (item->Selected()) fIsRangeSelectAllowed = false;
        bool handled = false;
        const QRect itemRect = fItemInfoUnderMouse.Rect;
        const QPoint scroll = fOwner->ScrollPos();
        // The item receives the point relative to its own top left corner. Its rectangle is in
        // content coordinates, so the scroll is added first: X = 10 with scroll 50 and a rectangle
        // starting at 0 gives 60.
        item->DoItemMouseDown(aButton, aShift, X + scroll.x() - itemRect.left(),
                              Y + scroll.y() - itemRect.top(), handled);
        const int indent = GetItemIndent(item);
        TTreeListColumn* column = GetColumnAtX(X);
        if (aButton == mbLeft && !handled) {
            int left = 0;
            // Testing X is enough, since the item found already fixes the row. The return means
            // that a press on the button neither selects nor focuses the item, and the cleared
            // time lets a second quick press toggle it again instead of counting as a double
            // click.
            if (GetExpandBtnLeft(item, indent, left) && X >= left &&
                X < left + GetExpandBtnSize().x()) {
                item->SetExpanded(!item->Expanded());
                fMouseDownTime = 0;
                fIsRangeSelectAllowed = false;
                return;
            }
        }
        // Set for a hit on a box whether or not the box is enabled; the selection step and the end
        // of the press below both depend on it.
        bool checkHit = false;
        if (aButton == mbLeft && !handled) {
            const QRect row = GetItemRect(item, drBounds);
            QRect box;
            TTreeListColumn* hitColumn = nullptr;
            if (fOwner->ShowItemCheckbox()) {
                // With one checkbox per item, the box belongs to the first visible column. A
                // full-row item is asked with no column, so its box is found even if the pointer
                // lies over a different column.
                TTreeListColumn* c = item->FullRow() ? nullptr : column;
                if (GetCheckboxRect(item, row, box, indent, c) && RectContains(box, pos)) {
                    checkHit = true;
                    hitColumn = nullptr;
                }
            } else {
                // Right of the last column there is no column under the mouse, but with
                // LastColumnFull the last visible one is treated as reaching that far.
                TTreeListColumn* c = column;
                if (!c && fOwner->LastColumnFull())
                    c = fOwner->Columns()->GetLastVisibleColumn(true);
                if (c && GetCheckboxRect(item, row, box, indent, c) && RectContains(box, pos)) {
                    checkHit = true;
                    hitColumn = c;
                }
                // In a full-row item the pointer may be over the box of one column while lying
                // within the width of another, so the remaining visible columns are tried too. The
                // column tested above is skipped.
                if (!checkHit && item->FullRow()) {
                    for (int i = 0; i < fOwner->Columns()->Count() && !checkHit; ++i) {
                        TTreeListColumn* o = fOwner->Columns()->GetItem(i);
                        if (o == c || !o->Visible()) continue;
                        if (GetCheckboxRect(item, row, box, indent, o) && RectContains(box, pos)) {
                            checkHit = true;
                            hitColumn = o;
                        }
                    }
                }
            }
            if (checkHit) {
                // A disabled box sends no click, yet it still counts as hit: the press ends below
                // and does not open a rectangle.
                bool enabled = true;
                fOwner->DoIsCheckboxEnabled(item, fOwner->ShowItemCheckbox() ? nullptr : hitColumn,
                                            enabled);
                if (enabled) {
                    fOwner->DoCheckboxClick(item, hitColumn);
                    fMouseDownTime = 0;
                    fIsRangeSelectAllowed = false;
                }
            } else {
                int left = 0;
                TTreeListImages* images = fOwner->ImageList();
                // GetImageLeft must come first because it sets the left edge that the range test
                // uses. DoImageClick is reached only for a press within the image's width, and a
                // true result keeps this press from starting a double click.
                if (GetImageLeft(item, column, left, indent) && images && X >= left &&
                    X < left + images->Width() && fOwner->DoImageClick(item, column))
                    fMouseDownTime = 0;
            }
        }
        if (item->IsSelectable()) {
            // Shift picks a range only in multi-select mode and when the style allows it;
            // otherwise the press falls back to the plain and Ctrl handling.
            const bool shiftSel =
                multi && shift &&
                !fOwner->MultiSelectStyle().Contains(TTreeMultiSelectStyles::NoShiftSelect);
            if (!shiftSel) {
                const bool ctrlCounts = ctrl && !fOwner->MultiSelectStyle().Contains(
                                                    TTreeMultiSelectStyles::NoControlSelect);
                // A plain press on one of several selected items might be the start of dragging
                // them all, so the selection must survive the press. DoMouseUp reduces it to this
                // item if no drag came in between.
                if (!checkHit && aButton == mbLeft && multi && !ctrlCounts &&
                    root->SelCount() > 1 && item->Selected()) {
                    fNeedItemSelectOnMouseUp = true;
                } else if (!(aButton == mbRight && multi && item->Selected())) {
                    // Not reached for a right press on a selected item in multi-select mode, which
                    // leaves the whole selection as it is for whatever the right click does next.
                    fOwner->BeginUpdate();
                    // Ctrl toggles just this item. Without it, an unselected item replaces the
                    // selection, and a selected one is left alone.
                    if (ctrlCounts && multi) {
                        item->SetSelected(!item->Selected());
                    } else if (!item->Selected()) {
                        root->DeSelectAll();
                        item->SetSelected(true);
                    }
                    // The pressed item also becomes the anchor from which a later Shift press or
                    // Shift key measures its range.
                    fOwner->SetFocusedItem(item);
                    fOwner->SetMultiSelStartItem(item);
                    fOwner->EndUpdate();
                }
            } else {
                // The range runs from the stored anchor to the pressed item. The anchor is not
                // moved, so a further Shift press measures from the same place.
                fOwner->BeginUpdate();
                TTreeListItemBaseList range;
                root->GetSelectableInRange(fOwner->MultiSelStartItem(), item, range);
                SelectItemRange(range);
                fOwner->EndUpdate();
            }
        } else if (item->IsFocusable()) {
            fOwner->SetFocusedItem(item);
        }
        // A press used up by a checkbox or by the item is ended here, while the button may still
        // be down, so that neither a drag nor a rectangle grows out of it.
        if (checkHit || handled) {
            fMouseDownTime = 0;
            fIsRangeSelectAllowed = false;
            fOwner->ProcessMouseUp(mbLeft, X, Y);
        }
    }();
    // Stored for each press, wherever it landed, as the reference point for the next double click
    // test.
    fLastMouseDownPos = pos;
}

// Handles one of three situations: a selection rectangle being drawn, a possible start of a drag,
// or plain hovering, where the item may choose the cursor. fMouseDownPos is in content
// coordinates, so the scroll position is subtracted or added whenever it meets a view position.
void TListItemsHandlerBase::DoMouseMove(TShiftState aShift, int X, int Y) {
    TBaseHandler::DoMouseMove(aShift, X, Y);
    Qt::CursorShape cursor = Qt::ArrowCursor;
    if (IsInRectSelection()) {
        // The scroll position is noted before selecting and put back afterwards, so that selection
        // and focus changes leave the view where it was.
        const QPoint keep = fOwner->ScrollPos();
        fOwner->BeginUpdate();
        SelectInRect(fMouseDownPos[mbLeft] - fOwner->ScrollPos(), QPoint(X, Y));
        // The item on which the rectangle began stays selected even if SelectInRect did not pick
        // it. In the row layout that happens when the rectangle lies wholly inside one row and
        // touches neither of its edges.
        if (TTreeListItemBase* it = fMouseDownItem[mbLeft])
            if (!it->Selected()) it->SetSelected(true);
        fOwner->ScrollToItem(nullptr);
        fOwner->SetScrollPos(keep);
        fOwner->EndUpdate();
    } else if (RectContains(fBounds, QPoint(X, Y))) {
        // A drag can start only from an item that took the left press. The distance is measured in
        // content coordinates, so scrolling under a resting mouse counts as movement as well.
        TTreeListItemBase* down = fMouseDownItem[mbLeft];
        if (fIsDragAllowed && fMouseIsDown[mbLeft] && down && fOwner->DragMode() == dmAutomatic) {
            const int t = QApplication::startDragDistance();
            const QPoint d = QPoint(X, Y) + fOwner->ScrollPos() - fMouseDownPos[mbLeft];
            // The limit itself is not enough: with a drag distance of 10, a move of 10 does
            // nothing and a move of 11 starts the drag.
            if (std::abs(d.x()) > t || std::abs(d.y()) > t) {
                // Selectable items may be dragged by default, and the owner can overrule this
                // either way. After a refusal the flag stays false, so the owner is not asked
                // again during this press.
                fIsDragAllowed = down->IsSelectable();
                fOwner->DoIsDragAllowed(down, fIsDragAllowed);
                if (fIsDragAllowed) {
                    // The members are written before BeginDrag, and the method returns right after
                    // it without touching one.
                    fMouseDownTime = 0;
                    fCursor = cursor;
                    // The session runs until the drop; the control may be gone afterwards.
                    fOwner->BeginDrag();
                    return;
                }
            }
        } else if (TTreeListItemBase* it = fItemInfoUnderMouse.Item) {
            // The item is asked for a cursor in its own coordinates, and only while the pointer is
            // still inside the cached rectangle; otherwise the arrow stays.
            const QPoint c = QPoint(X, Y) + fOwner->ScrollPos();
            if (RectContains(fItemInfoUnderMouse.Rect, c))
                it->DoGetCursor(cursor, c - fItemInfoUnderMouse.Rect.topLeft());
        }
    }
    fCursor = cursor;
}

// Finishes a press. Click events go out only if the pointer is over the same item as when the
// button went down, and a selection delayed by DoMouseDown is carried out here.
void TListItemsHandlerBase::DoMouseUp(TMouseButton aButton, TShiftState aShift, int X, int Y) {
    // Asked first, because clearing the permission below would already make the answer false. The
    // repaint then removes the rectangle from the screen.
    const bool wasRect = IsInRectSelection();
    TBaseHandler::DoMouseUp(aButton, aShift, X, Y);
    fIsRangeSelectAllowed = false;
    if (wasRect) fOwner->PartsChanged({TTreeListPart::Repaint});
    TTreeListItemBase* item = fMouseDownItem[aButton];
    if (!fInBoundsOnMouseDown[aButton] || !item || fItemInfoUnderMouse.Item != item) return;
    // While Qt still reports the left button as held, the press was ended early, for example after
    // a checkbox hit. The item then gets no DoItemMouseUp and a delayed selection is not applied,
    // but the click event is still sent.
    const bool released = aButton != mbLeft || !(QGuiApplication::mouseButtons() & Qt::LeftButton);
    bool claimed = false;
    if (released) {
        const QPoint scroll = fOwner->ScrollPos();
        item->DoItemMouseUp(aButton, aShift, X + scroll.x() - fItemInfoUnderMouse.Rect.left(),
                            Y + scroll.y() - fItemInfoUnderMouse.Rect.top(), claimed);
    }
    if (!claimed) {
        if (aButton == mbLeft) fOwner->DoItemClick(item);
        if (aButton == mbRight) fOwner->DoItemRightClick(item);
    }
    // No drag took place, since EndPressByDrag would have cleared the flag. With three items
    // selected, clicking one of them therefore leaves just that one selected on release.
    if (aButton == mbLeft && fNeedItemSelectOnMouseUp && released) {
        fNeedItemSelectOnMouseUp = false;
        if (fOwner->MultiSelect()) {
            fOwner->BeginUpdate();
            fOwner->Items()->DeSelectAll();
            item->SetSelected(true);
            fOwner->EndUpdate();
        } else {
            item->SetSelected(true);
        }
    }
}

// Applies a keyboard move to the selection. In multi-select mode Shift selects a range, no
// modifier replaces the selection, and Ctrl falls through to the last line and moves the focus
// alone. An item that cannot be selected is merely focused. Null is ignored, so callers can pass
// on the result of a search that ran off the end of the list.
void TListItemsHandlerBase::SelectItemByKey(TTreeListItemBase* aItem, bool aShiftSelect,
                                            bool aCtrlSelect) {
    if (!aItem) return;
    TTreeListItemsRootBase* root = fOwner->Items();
    if (aItem->IsSelectable() && fOwner->MultiSelect()) {
        if (aShiftSelect) {
            // With nothing selected there is no range to extend, so the item is simply selected.
            if (root->SelCount() == 0) {
                aItem->SetSelected(true);
                return;
            }
            fOwner->BeginUpdate();
            TTreeListItemBaseList range;
            root->GetSelectableInRange(fOwner->MultiSelStartItem(), aItem, range);
            SelectItemRange(range);
            fOwner->EndUpdate();
            return;
        }
        if (!aCtrlSelect) {
            fOwner->BeginUpdate();
            root->DeSelectAll();
            root->SetSelected(aItem);
            fOwner->EndUpdate();
            return;
        }
    } else if (aItem->IsSelectable() && !fOwner->MultiSelect() && !aItem->Selected()) {
        root->SetSelected(aItem);
        return;
    }
    fOwner->SetFocusedItem(aItem);
}

// Handles the Ctrl shortcuts common to both layouts. True tells the caller that the key is used
// up.
bool TListItemsHandlerBase::DoSelectionKey(int key, TShiftState aShift) {
    if (!aShift.Contains(TShiftStateFlag::ssCtrl)) return false;
    TTreeListItemBase* focused = fOwner->FocusedItem();
    // Ctrl+Space is used up even when there is nothing to toggle, so that it does not go on to the
    // checkbox handling of the plain Space key. Ctrl+A, in contrast, is passed on in single-select
    // mode.
    if (key == Qt::Key_Space) {
        if (fOwner->MultiSelect() && focused && focused->IsSelectable())
            focused->SetSelected(!focused->Selected());
        return true;
    }
    if (key == Qt::Key_A && fOwner->MultiSelect()) {
        fOwner->BeginUpdate();
        fOwner->Items()->SelectAll(false);
        fOwner->EndUpdate();
        return true;
    }
    return false;
}

// Makes the selection equal to the list by applying differences: selected items that are not
// wanted are dropped, then the wanted ones are set. The focus goes to the last entry, so the order
// of the list matters.
void TListItemsHandlerBase::SelectItemRange(const TTreeListItemBaseList& aList) {
    TTreeListItemsRootBase* root = fOwner->Items();
    // A set keeps the membership test cheap when both the range and the old selection are long.
    const std::unordered_set<TTreeListItemBase*> wanted(aList.begin(), aList.end());
    // Copied, because deselecting items can change the owner's collection while the loop below
    // runs through it.
    const std::vector<TTreeListItemBase*> selected(root->SelectedItems().begin(),
                                                   root->SelectedItems().end());
    // The anchor stays where it is while the range is rebuilt.
    TTreeListItemBase* anchor = fOwner->MultiSelStartItem();
    for (TTreeListItemBase* it : selected)
        if (!wanted.count(it)) it->SetSelected(false);
    for (TTreeListItemBase* it : aList) it->SetSelected(true);
    if (!aList.empty()) fOwner->SetFocusedItem(aList.back());
    if (anchor) fOwner->SetMultiSelStartItem(anchor);
}

// Sets the place where Paint shows the drop marker; an index equal to the parent's count means
// after its last item. The early return saves a repaint for each mouse move that leaves the target
// unchanged.
void TListItemsHandlerBase::DropDataSet(TTreeListItemsBase* aDropParent, int aDropIndex) {
    if (aDropParent == fDropParent && aDropIndex == fDropIndex) return;
    fDropParent = aDropParent;
    fDropIndex = aDropIndex;
    fOwner->PartsChanged({TTreeListPart::Repaint});
}

// Once a drag has taken over, the release must not reduce the selection to one item, and further
// moves must not start a second drag or a rectangle.
void TListItemsHandlerBase::EndPressByDrag(TMouseButton aButton) {
    TBaseHandler::EndPressByDrag(aButton);
    fIsDragAllowed = false;
    fIsRangeSelectAllowed = false;
    if (aButton == mbLeft) fNeedItemSelectOnMouseUp = false;
}

// Drops the plain pointers to the item from the press slots and from the hover data, because later
// mouse events would otherwise follow them to a destroyed object.
void TListItemsHandlerBase::ItemDestroyed(TTreeListItemBase* aItem) {
    for (auto& it : fMouseDownItem)
        if (it == aItem) it = nullptr;
    if (fItemInfoUnderMouse.Item == aItem) {
        fItemInfoUnderMouse.Item = nullptr;
        fOwner->UpdateHint(true);
    }
}

// The clip covers the item's height across the full width of the area, not just its own rectangle,
// and is intersected with the clip already set. Save and restore keep changes made by the owner's
// drawing from reaching the next item.
void TListItemsHandlerBase::PaintOwnerDrawItem(QPainter* canvas, TTreeListItemBase* aItem,
                                               const QRect& aRowRect, int) {
    canvas->save();
    canvas->setClipRect(
        MakeRect(fBounds.left(), aRowRect.top(), RectRight(fBounds), RectBottom(aRowRect)),
        Qt::IntersectClip);
    fOwner->DoDrawItemExtra(aItem, aRowRect, 0);
    canvas->restore();
}

void TListItemsHandlerBase::PaintSelectionRect(QPainter* canvas) {
    if (!IsInRectSelection()) return;
    // The starting corner is in content coordinates and moves with the scrolled content, while the
    // other corner is the current mouse position in the view. Either may be the smaller one, hence
    // the min and max below.
    const QPoint a = fMouseDownPos[mbLeft] - fOwner->ScrollPos();
    const QPoint b = fMousePos;
    const QRect r = MakeRect(std::min(a.x(), b.x()), std::min(a.y(), b.y()), std::max(a.x(), b.x()),
                             std::max(a.y(), b.y()));
    const QColor color = TreeListColor(fOwner->ColorMouseSelectRect());
    canvas->save();
    // The fill is about 35 percent opaque, so the items stay visible through it; the outline is
    // drawn at full strength afterwards.
    canvas->setOpacity(90.0 / 255.0);
    canvas->fillRect(r, color);
    canvas->setOpacity(1.0);
    canvas->setPen(color);
    canvas->setBrush(Qt::NoBrush);
    // A one pixel outline drawn by drawRect is one pixel larger than the rectangle in both
    // directions, so it is reduced to cover the same pixels as the fill.
    canvas->drawRect(r.adjusted(0, 0, -1, -1));
    canvas->restore();
}

// Draws a line two pixels thick at y and y + 1, with ends that taper inwards: the outer strokes
// cover y - 2 to y + 3 and the inner ones y - 1 to y + 2.
void TListItemsHandlerBase::DrawDropLine(QPainter* canvas, int y) {
    const int l = fBounds.left(), r = RectRight(fBounds);
    canvas->save();
    // For a drop before the topmost row the end strokes reach two pixels above the area, which the
    // caller's clip would cut off.
    canvas->setClipping(false);
    canvas->setPen(Qt::black);
    canvas->drawLine(l + 1, y - 2, l + 1, y + 3);
    canvas->drawLine(l + 2, y - 1, l + 2, y + 2);
    canvas->drawLine(r - 2, y - 2, r - 2, y + 3);
    canvas->drawLine(r - 3, y - 1, r - 3, y + 2);
    canvas->drawLine(l + 1, y, r - 2, y);
    canvas->drawLine(l + 1, y + 1, r - 2, y + 1);
    canvas->restore();
}

// Has two uses. When measuring, it returns the text width and does not touch the canvas, so that
// may be null. When drawing, it returns 0.
int TListItemsHandlerBase::DrawTextLine(QPainter* canvas, const QFont& font, const QString& aText,
                                        bool aMeasureOnly, const QRect& aRect,
                                        TTextLayout aAlignmentV, TAlignment aAlignment) {
    if (aMeasureOnly) return QFontMetrics(font).horizontalAdvance(aText);
    // The text is shortened to the width of the rectangle before drawing; if nothing is left, the
    // painter stays untouched.
    const QString cut = TGeneralPaint::GetPunktPunktText(aText, font, aRect.width());
    if (cut.isEmpty()) return 0;
    int flags = Qt::TextSingleLine;
    flags |= aAlignmentV == tlTop      ? Qt::AlignTop
             : aAlignmentV == tlCenter ? Qt::AlignVCenter
                                       : Qt::AlignBottom;
    flags |= aAlignment == taRightJustify ? Qt::AlignRight
             : aAlignment == taCenter     ? Qt::AlignHCenter
                                          : Qt::AlignLeft;
    canvas->setFont(font);
    // The object is named so that it lives to the end of the method and is still in force while
    // drawText runs.
    const TUnmirroredArea reading(canvas, aRect);
    canvas->drawText(aRect, flags, cut);
    return 0;
}

// Draws or measures text with line breaks and returns the widest line when measuring. The lines
// are aligned vertically as one block, and each is then placed at the top of its own strip.
int TListItemsHandlerBase::DrawTextLines(QPainter* canvas, const QFont& font, const QString& aText,
                                         bool aMeasureOnly, const QRect& aRect,
                                         TTextLayout aAlignmentV, TAlignment aAlignment) {
    QString t = aText;
    // The two-character break is replaced first. If single carriage returns were replaced first,
    // each such pair would turn into two breaks and add an empty line.
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), '\n');
    QStringList lines = t.split(QLatin1Char('\n'));
    // A break at the very end adds no line, so "a\n" is one line. This agrees with CountLines, on
    // which the row height is based.
    if (!lines.isEmpty() && lines.back().isEmpty() && lines.size() > 1) lines.removeLast();
    const int lh = QFontMetrics(font).height();
    QRect block =
        MakeRect(aRect.left(), aRect.top(), RectRight(aRect), aRect.top() + int(lines.size()) * lh);
    TGeneralPaint::AlignRect(aRect, block, aAlignment, aAlignmentV);
    int widest = 0, top = block.top();
    for (const QString& line : lines) {
        widest =
            std::max(widest, DrawTextLine(canvas, font, line, aMeasureOnly,
                                          MakeRect(block.left(), top, RectRight(block), top + lh),
                                          tlTop, aAlignment));
        top += lh;
    }
    return widest;
}

// ---------------------------------------------------------------------------------------------
// Report view

TListItemsHandlerVSReport::TListItemsHandlerVSReport(TTreeListviewBase* aOwner)
    : TListItemsHandlerBase(aOwner) {}

// Counts breaks but skips the last character, so a closing break adds no line: "a\rb\r" gives 2. A
// two-character break would count twice, so the caller has to reduce it to one character first.
int TListItemsHandlerVSReport::CountLines(const QString& text) {
    int n = 1;
    for (int i = 0; i + 1 < text.size(); ++i)
        if (text[i] == QLatin1Char('\r') || text[i] == QLatin1Char('\n')) ++n;
    return n;
}

// Adds 4 pixels to the text height and then applies the minimum. Rounding up to an even number
// comes last, because the minimum may itself be odd. With a font height of 15, one line gives 19,
// or 20 when tree lines are shown.
int TListItemsHandlerVSReport::GetLinesHeight(int aLines, TTreeListItemBase* aItem) {
    int h = QFontMetrics(ItemFont(aItem)).height() * aLines + 4;
    h = std::max(h, fOwner->ItemHeightMin());
    if ((h & 1) && fOwner->ShowLines()) ++h;
    return h;
}

// Finds one height that fits the control's own font and each font in the shared font list, so that
// rows with different fonts come out equally high. The minimum for touch use is applied before the
// rounding, so 33 becomes 34 when tree lines are shown.
void TListItemsHandlerVSReport::RecalcItemHeightAuto() {
    int h = QFontMetrics(fOwner->font()).height();
    TFontList* fonts = fOwner->Items()->FontList();
    for (int i = 0; i < fonts->Count(); ++i) {
        // Starts again from the control's font in each round, so that settings of one list entry
        // do not leak into the next.
        QFont f = fOwner->font();
        TColor c = 0;
        fonts->AssignTo(f, c, i);
        h = std::max(h, QFontMetrics(f).height());
    }
    h = std::max(h + 4, fOwner->ItemHeightMin());
    if (fOwner->TouchOptimized()) h = std::max(h, 33);
    if ((h & 1) && fOwner->ShowLines()) ++h;
    fItemHeightAuto = h;
}

// Children are indented by the width of the button and its margin, or by one row height if no
// button is needed. The second case reads fItemHeightAuto, so RecalcItemHeightAuto has to run
// before this.
void TListItemsHandlerVSReport::RecalcSubItemMarginAuto() {
    fSubItemMarginAuto =
        ExpandBtnsNeeded() ? GetExpandBtnSize().x() + fBtnRightMargin : fItemHeightAuto;
}

// Also refreshes the cached automatic height that the row table and the grid lines use.
int TListItemsHandlerVSReport::GetDefaultItemHeight() {
    RecalcItemHeightAuto();
    return fItemHeightAuto;
}

// A fixed height set on the owner comes first, then the automatic height, and for multi-line items
// a height taken from the cell with the most lines. The item may adjust the result, and the
// owner's measuring event has the last word.
int TListItemsHandlerVSReport::GetItemHeight(TTreeListItemBase* aItem) {
    int h;
    if (fOwner->ItemHeight() != 0) {
        h = fOwner->ItemHeight();
    } else {
        h = fItemHeightAuto;
        if (!aItem->SingleLine()) {
            // Takes the string by value because it changes it: a two-character break becomes one
            // character, as CountLines needs.
            const auto lines = [](QString s) {
                return CountLines(s.replace(QStringLiteral("\r\n"), QStringLiteral("\r")));
            };
            int most = 1;
            TTreeListColumns* cols = fOwner->Columns();
            if (aItem->HasSubItems() && cols->Count() > 0) {
                for (int i = 0; i < cols->Count(); ++i)
                    most = std::max(most, lines(aItem->GetColText(i)));
            } else {
                most = lines(aItem->Caption());
            }
            h = GetLinesHeight(most, aItem);
        }
    }
    aItem->AdjustHeight(h);
    fOwner->DoMeasureItem(aItem, h);
    return h;
}

// Builds the table of rows on show, with children directly after their parent and Top counted from
// 0 at the start of the content. Heights of 20, 20 and 30 give tops of 0, 20 and 40 and a total of
// 70. The table is reused until it is marked invalid or the structure version changes.
void TListItemsHandlerVSReport::EnsureRows() {
    TTreeListItemsRootBase* root = fOwner->Items();
    if (fRowsValid && fRowsVersion == root->StructureVersion()) return;
    // GetItemHeight reads the automatic height, so it must be known before the first row is
    // measured.
    if (fItemHeightAuto == 0) RecalcItemHeightAuto();
    fRows.clear();
    fRowIndex.clear();
    int top = 0;
    std::function<void(TTreeListItemsBase*, int, int)> walk = [&](TTreeListItemsBase* list,
                                                                  int level, int indent) {
        const int margin = GetSubItemMargin(list);
        for (TTreeListItemBase* it : *list) {
            // A hidden item is left out together with everything below it.
            if (!it->Visible()) continue;
            const int h = GetItemHeight(it);
            // The index is taken before the row is appended, so it equals the row's final
            // position.
            fRowIndex.emplace(it, int(fRows.size()));
            fRows.push_back({it, top, h, level, indent});
            top += h;
            // Collapsed items keep their children out of the table; their rectangles are therefore
            // empty and they cannot be hit.
            if (it->Expanded() && it->HasChildren())
                walk(it->ChildrenIfAny(), level + 1, indent + margin);
        }
    };
    walk(root, 0, 0);
    fRowsHeight = top;
    fRowsValid = true;
    fRowsVersion = root->StructureVersion();
}

// Returns -1 for an item without a row, either because it is hidden or because it lies below a
// collapsed or hidden parent.
int TListItemsHandlerVSReport::RowIndexOf(TTreeListItemBase* aItem) {
    auto it = fRowIndex.find(aItem);
    return it == fRowIndex.end() ? -1 : it->second;
}

// Rows lie without gaps in order of Top, so a binary search finds the first row starting after y,
// and the one before it contains y. With tops 0, 20 and 40 and a total of 70, y = 25 gives row 1.
// Outside the content the result is -1.
int TListItemsHandlerVSReport::RowAtContentY(int y) {
    if (fRows.empty() || y < 0 || y >= fRowsHeight) return -1;
    auto it = std::upper_bound(fRows.begin(), fRows.end(), y,
                               [](int v, const TRow& r) { return v < r.Top; });
    return int(it - fRows.begin()) - 1;
}

// No column at all counts as not fixed, so the single area used without columns scrolls.
bool TListItemsHandlerVSReport::IsFixed(TTreeListColumn* c) const {
    return c && c->SortIndex() < fOwner->ColumnsFixed();
}

// Tree lines and buttons sit in the first visible column, so this decides whether they move when
// the view scrolls sideways.
bool TListItemsHandlerVSReport::FirstColumnFixed() const {
    TTreeListColumn* first = fOwner->Columns()->GetFirstVisibleColumn(true);
    return fOwner->ColumnsFixed() >= 1 && first && first->SortIndex() < fOwner->ColumnsFixed();
}

// Returns the left edge of a column in the view; fixed columns ignore the scroll position. With
// bounds at 0, widths of 100, 80 and 60, one fixed column and scroll 30, the columns start at 0,
// 70 and 150. Null gives the scrolled start of the content.
int TListItemsHandlerVSReport::CellStart(TTreeListColumn* c) {
    int x = fBounds.left();
    if (!IsFixed(c)) x -= fOwner->ScrollPos().x();
    if (c)
        for (TTreeListColumn* o : fOwner->Columns()->VisibleByDisplayOrder()) {
            if (o == c) break;
            x += o->Width();
        }
    return x;
}

// Returns false and leaves aLeft alone when the item has no button. The item adjusts the position
// before the scroll is subtracted, so it works with a value that does not depend on scrolling.
bool TListItemsHandlerVSReport::GetExpandBtnLeft(TTreeListItemBase* aItem, int aIndent,
                                                 int& aLeft) {
    if (!ExpandBtnsNeeded() || !aItem->HasVisibleChildren()) return false;
    aLeft = fBounds.left() + 6 + aIndent;
    aItem->AdjustButtonLeft(aLeft);
    if (!FirstColumnFixed()) aLeft -= fOwner->ScrollPos().x();
    return true;
}

// Gives the middle of the button column at this indent, so that the vertical line runs through the
// buttons. With bounds at 0, no scroll, an indent of 20 and a button 9 wide, the result is 6 + 20
// + 4 = 30.
int TListItemsHandlerVSReport::GetTreeLineLeft(int aIndent) {
    int x = fBounds.left() + 6 + aIndent + GetExpandBtnSize().x() / 2;
    if (!FirstColumnFixed()) x -= fOwner->ScrollPos().x();
    return x;
}

// Decides whether a checkbox exists and where it lies, in view coordinates. There is either one
// box per item, placed in the first visible column, or one for each column that shows checkboxes.
// The owner can overrule whether the box is shown. False leaves aRect unset.
bool TListItemsHandlerVSReport::GetCheckboxRect(TTreeListItemBase* aItem, const QRect& aRowRect,
                                                QRect& aRect, int aIndent,
                                                TTreeListColumn* aColumn) {
    TTreeListColumn* first = fOwner->Columns()->GetFirstVisibleColumn(true);
    bool shown;
    if (fOwner->ShowItemCheckbox()) {
        // With one box per item, other columns have none. A null column is accepted and means the
        // item as a whole.
        if (aColumn && aColumn != first) return false;
        shown = aItem->IsCheckable(nullptr);
        fOwner->DoIsCheckboxAllowed(aItem, nullptr, shown);
    } else {
        if (!aColumn || !aColumn->Visible() || !aColumn->ShowCheckboxes()) return false;
        shown = aItem->IsCheckable(aColumn);
        fOwner->DoIsCheckboxAllowed(aItem, aColumn, shown);
    }
    if (!shown) return false;
    TTreeListColumn* c = fOwner->ShowItemCheckbox() ? first : aColumn;
    int x = CellStart(c);
    // Space for the button is reserved even if this item has none, so that the boxes of items at
    // the same level line up.
    if (!c || c == first) {
        x += aIndent;
        if (fOwner->ShowLines() || ExpandBtnsNeeded())
            x += GetExpandBtnSize().x() + fBtnRightMargin;
    }
    const QPoint size = fOwner->CheckboxSize();
    aRect = MakeRect(x + 6, aRowRect.top(), x + 6 + size.x(), aRowRect.top() + size.y());
    // AlignRect is wanted for the vertical position here; the left edge is set again right after
    // it.
    TGeneralPaint::AlignRect(aRowRect, aRect, taLeftJustify, c ? c->AlignmentVContent : tlCenter);
    aRect.moveLeft(x + 6);
    // The item adjusts the box relative to its row, so its code does not depend on where the row
    // is on the screen.
    QRect rel = aRect.translated(-aRowRect.topLeft());
    aItem->AdjustCheckboxRect(rel, fOwner->ShowItemCheckbox() ? nullptr : aColumn);
    aRect = rel.translated(aRowRect.topLeft());
    return true;
}

// Returns whether the cell has an image and where it starts. Column 0, or no column, uses the
// item's own image, and a later column uses the sub item one place lower, so column 3 reads sub
// item 2.
bool TListItemsHandlerVSReport::GetImageLeft(TTreeListItemBase* aItem, TTreeListColumn* aColumn,
                                             int& aLeft, int aIndent) {
    TTreeListImages* images = fOwner->ImageList();
    if (!images) return false;
    int index;
    if (aColumn && aColumn->Index() > 0) {
        TTreeListSubItemsBase* s = aItem->SubItemsIfAny();
        TTreeListSubItemBase* sub = s ? s->ItemIfAny(aColumn->Index() - 1) : nullptr;
        if (!sub) return false;
        index = sub->ImageIndex();
    } else {
        index = aItem->ImageIndex();
    }
    // An index outside the image list counts as no image. PaintItem relies on this when it reads
    // the image list by the same index.
    if (index < 0 || index >= images->Count()) return false;
    TTreeListColumn* first = fOwner->Columns()->GetFirstVisibleColumn(true);
    int x = CellStart(aColumn);
    if (!aColumn || aColumn == first) {
        x += aIndent;
        if (fOwner->ShowLines() || ExpandBtnsNeeded())
            x += GetExpandBtnSize().x() + fBtnRightMargin;
    }
    QRect box;
    // Only the yes or no is needed here, so a dummy row of one pixel is passed and the resulting
    // box is ignored.
    if (GetCheckboxRect(aItem, QRect(0, 0, 1, 1), box, aIndent, aColumn))
        x += fOwner->CheckboxSize().x() + fCheckboxRightMargin;
    aLeft = x + 6;
    return true;
}

// Adds up what stands before the text: indent, button space, checkbox and image. The order and the
// amounts must match GetCheckboxRect and GetImageLeft, or the text would overlap them. With an
// indent of 20, an image 16 wide and neither button nor box, the image starts at 26 and the text
// at 44 from the column's edge.
int TListItemsHandlerVSReport::GetTextLeft(TTreeListItemBase* aItem, TTreeListColumn* aColumn,
                                           int aIndent) {
    TTreeListColumn* first = fOwner->Columns()->GetFirstVisibleColumn(true);
    int x = CellStart(aColumn);
    if (!aColumn || aColumn == first) {
        x += aIndent;
        if (fOwner->ShowLines() || ExpandBtnsNeeded())
            x += GetExpandBtnSize().x() + fBtnRightMargin;
    }
    QRect box;
    if (GetCheckboxRect(aItem, QRect(0, 0, 1, 1), box, aIndent, aColumn))
        x += fOwner->CheckboxSize().x() + fCheckboxRightMargin;
    int img = 0;
    if (GetImageLeft(aItem, aColumn, img, aIndent)) x += fOwner->ImageList()->Width() + 2;
    return x + 6;
}

QString TListItemsHandlerVSReport::CellText(TTreeListItemBase* aItem, TTreeListColumn* c,
                                            int displayPos) const {
    if (!c) return aItem->GetColText(0);
    // With ColTextByColumnIndex a text stays with its column when the columns are rearranged;
    // otherwise the n-th text goes to the n-th displayed column.
    return aItem->GetColText(aItem->ColTextByColumnIndex() ? c->Index() : displayPos);
}

// X is ignored: a row is hit across the whole width, even right of its last column. Y is converted
// to a content offset before the search.
TTreeListItemBase* TListItemsHandlerVSReport::GetItemAt(int, int Y) {
    if (Y < fBounds.top() || Y >= RectBottom(fBounds)) return nullptr;
    EnsureRows();
    const int row = RowAtContentY(Y - fBounds.top() + fOwner->ScrollPos().y());
    return row < 0 ? nullptr : fRows[size_t(row)].Item;
}

// Returns view coordinates, and an empty rectangle for null or for an item without a row, so
// callers can test for that with isNull.
QRect TListItemsHandlerVSReport::GetItemRect(TTreeListItemBase* aItem, TDisplayCode aCode) {
    EnsureRows();
    const int i = aItem ? RowIndexOf(aItem) : -1;
    if (i < 0) return QRect();
    const TRow& row = fRows[size_t(i)];
    const int top = fBounds.top() - fOwner->ScrollPos().y() + row.Top;
    const int bottom = top + row.Height;
    TTreeListColumn* first = fOwner->Columns()->GetFirstVisibleColumn(true);
    switch (aCode) {
        case drIcon: {
            int left = 0;
            if (!GetImageLeft(aItem, first, left, row.Indent)) return QRect();
            return MakeRect(left, top, left + fOwner->ImageList()->Width(), bottom);
        }
        case drLabel:
            return MakeRect(GetTextLeft(aItem, first, row.Indent), top, RectRight(fBounds), bottom);
        default:
            // The left edge follows the scroll position while the right edge stays at the end of
            // the area, so the full row has room for content that is scrolled out to the left.
            return MakeRect(-fOwner->ScrollPos().x(), top, RectRight(fBounds), bottom);
    }
}

void TListItemsHandlerVSReport::CalcContentSize(QPoint& aSize) {
    TListItemsHandlerBase::CalcContentSize(aSize);
    // The width is worked out only when there are no columns and the owner asks for it; otherwise
    // it stays 0.
    GetAllItemsSize(false, true,
                    fOwner->CalcHScrollOnEmptyColumns() && fOwner->Columns()->Count() == 0, aSize);
}

// Measures the content. The usual case, visible items with the present expansion and no width,
// uses the row table. The other cases need their own walk, because they may count hidden or
// collapsed items that the table leaves out.
void TListItemsHandlerVSReport::GetAllItemsSize(bool aAllExpanded, bool aOnlyVisible,
                                                bool aNeedWidth, QPoint& aSize) {
    aSize = QPoint(0, 0);
    // The height comes first, since the automatic margin may be taken from it.
    RecalcItemHeightAuto();
    RecalcSubItemMarginAuto();
    if (!aAllExpanded && aOnlyVisible && !aNeedWidth) {
        // Forces a rebuild, because fonts or settings can change row heights without a change in
        // the structure version.
        fRowsValid = false;
        EnsureRows();
        aSize.setY(fRowsHeight);
    } else {
        std::function<void(TTreeListItemsBase*, int)> walk = [&](TTreeListItemsBase* list,
                                                                 int indent) {
            const int margin = GetSubItemMargin(list);
            for (TTreeListItemBase* it : *list) {
                if (aOnlyVisible && !it->Visible()) continue;
                aSize.ry() += GetItemHeight(it);
                if (aNeedWidth) {
                    // The very wide rectangle keeps the right edge from limiting the measurement.
                    // Extra content may move the left edge, so the needed width is that edge plus
                    // the text width.
                    QRect r = MakeRect(GetTextLeft(it, nullptr, indent), 0, 1 << 20, 1);
                    fOwner->DoItemDrawExtraContent(nullptr, it, nullptr, r);
                    const QFont f = ItemFont(it);
                    const QString t = Amp(it->GetColText(0));
                    const int w =
                        it->SingleLine()
                            ? DrawTextLine(nullptr, f, t, true, r, tlCenter, taLeftJustify)
                            : DrawTextLines(nullptr, f, t, true, r, tlCenter, taLeftJustify);
                    aSize.setX(std::max(aSize.x(), w + r.left()));
                }
                if (it->HasChildren() && (it->Expanded() || aAllExpanded))
                    walk(it->ChildrenIfAny(), indent + margin);
            }
        };
        walk(fOwner->Items(), 0);
    }
    // The extra space below the items is left out for an empty list, which then has height 0.
    if (fOwner->Items()->Count() > 0) aSize.ry() += fOwner->ItemsBottomSpace();
}

// Draws or measures the contents of a cell. Extra content and the item's own drawing may both move
// the left edge of aRect, and the result is this shift plus the measured text: an edge moved from
// 10 to 30 and a text 50 wide give 70. When drawing, the text part is 0.
int TListItemsHandlerVSReport::DrawCellText(QPainter* canvas, const QFont& font, TTreeListColumn* c,
                                            bool aMeasureOnly, QRect& aRect, const QString& aText,
                                            TTreeListItemBase* aItem) {
    const int left = aRect.left();
    fOwner->DoItemDrawExtraContent(canvas, aItem, c, aRect);
    bool doDefault = true;
    aItem->DoCustomDrawColumn(canvas, c, aMeasureOnly, aRect, doDefault);
    int result = aRect.left() - left;
    // If the item has drawn the cell itself, its text is neither drawn nor measured, and the shift
    // alone is returned.
    if (doDefault) {
        const TTextLayout v = c ? c->AlignmentVContent : tlCenter;
        const TAlignment a = c ? c->AlignmentContent : taLeftJustify;
        result += aItem->SingleLine()
                      ? DrawTextLine(canvas, font, aText, aMeasureOnly, aRect, v, a)
                      : DrawTextLines(canvas, font, aText, aMeasureOnly, aRect, v, a);
    }
    return result;
}

// Paints from back to front: column backgrounds, rows, grid lines, drop marker, the edge of the
// fixed columns and the selection rectangle. A different order would let the row backgrounds cover
// the marks that belong on top.
void TListItemsHandlerVSReport::Paint(QPainter* canvas) {
    canvas->save();
    canvas->setClipRect(fBounds, Qt::IntersectClip);
    EnsureRows();
    const int scrollX = fOwner->ScrollPos().x(), scrollY = fOwner->ScrollPos().y();
    // PaintItem reads this list for each row, so it has to be complete before the first row is
    // painted.
    fColInfos.clear();
    {
        int x = fBounds.left() - scrollX;
        for (TTreeListColumn* c : fOwner->Columns()->VisibleByDisplayOrder()) {
            fColInfos.push_back({c->Width(), c});
            if (c->ColorBG != clNone)
                canvas->fillRect(MakeRect(x, fBounds.top(), x + c->Width(), RectBottom(fBounds)),
                                 TreeListColor(c->ColorBG));
            x += c->Width();
        }
        // Without columns, one entry with no column and the width of the whole scrollable content
        // lets PaintItem run its loop in the usual way.
        if (fColInfos.empty())
            fColInfos.push_back({fOwner->MaxScrollPos().x() + fBounds.width(), nullptr});
    }
    // Rows above the area are passed over through the row offsets.
    const int firstRow = std::max(0, RowAtContentY(scrollY));
    TTreeListItemsRootBase* root = fOwner->Items();
    // The end of the last row in view coordinates; the grid below the rows and the marker for a
    // drop at the end start from it.
    int lastBottom = fBounds.top() - scrollY + fRowsHeight;
    for (size_t i = size_t(firstRow); i < fRows.size(); ++i) {
        const TRow& row = fRows[i];
        const int y = fBounds.top() - scrollY + row.Top;
        // Rows are sorted from top to bottom, so the first one below the area ends the loop.
        if (y >= RectBottom(fBounds)) break;
        if (y + row.Height <= fBounds.top()) continue;
        TTreeListItemBase* it = row.Item;
        const bool data = fOwner->HasDataEvent();
        // The owner fills the item with data just before it is painted. Changes are ignored from
        // here to the matching call below, so that filling the item does not set off further
        // updates.
        if (data) {
            it->IgnoreChangesBegin();
            fOwner->DoData(it);
        }
        fOwner->PaintedItems().insert(it);
        const QRect rowRect =
            MakeRect(fBounds.left() - scrollX, y, RectRight(fBounds), y + row.Height);
        if (fOwner->OwnerDraw())
            PaintOwnerDrawItem(canvas, it, rowRect, row.Indent);
        else
            PaintItem(canvas, it, rowRect, row);
        if (data) {
            // With OwnerData the item gives its texts back once it is painted. This has to happen
            // before changes are noticed again.
            if (fOwner->OwnerData()) {
                it->SetCaption(QString());
                if (it->SubItemsIfAny()) it->SubItemsIfAny()->Clear();
            }
            it->IgnoreChangesEnd();
        }
        // Marks a drop before this item. A drop behind the last child has no row of its own and is
        // handled after the loop.
        if (fDropParent == it->Parent() && fDropIndex == it->Index()) {
            if (fOwner->DragAreaHighlightMode() == TDragAreaHighlightMode::DrawSingleLine)
                DrawDropLine(canvas, y);
            else if (fOwner->DragAreaHighlightMode() == TDragAreaHighlightMode::DrawRectangle)
                canvas->drawRect(GetItemRect(it, drBounds).adjusted(0, 0, -1, -1));
        }
        if (fOwner->ShowGridLines()) {
            canvas->setPen(TreeListColor(fOwner->ColorGridLines()));
            canvas->drawLine(fBounds.left(), y + row.Height - 1, RectRight(fBounds) - 1,
                             y + row.Height - 1);
        }
    }
    if (fOwner->ShowGridLines()) {
        // Below the last row the grid goes on in steps of the automatic height. The lower limit of
        // 1 keeps the loop from running forever when that height is 0. With rows ending at 100 and
        // a height of 20, lines appear at 119, 139 and so on, like the bottom lines of real rows.
        const int h = std::max(1, fItemHeightAuto);
        canvas->setPen(TreeListColor(fOwner->ColorGridLines()));
        for (int y = lastBottom + h - 1; y < RectBottom(fBounds); y += h)
            canvas->drawLine(fBounds.left(), y, RectRight(fBounds) - 1, y);
        // x counts unscrolled through the fixed columns; at the first other column the scroll is
        // subtracted and the edge noted. Lines left of that edge would run through the fixed part
        // and are skipped. With widths 100 and 80, one fixed column and scroll 90, the second line
        // would fall at 89, left of 100, so it is not drawn.
        int x = 0, fixedEdge = 0;
        for (TTreeListColumn* c : fOwner->Columns()->VisibleByDisplayOrder()) {
            if (c->SortIndex() == fOwner->ColumnsFixed()) {
                fixedEdge = x;
                x -= scrollX;
            }
            x += c->Width();
            if (x - 1 >= fixedEdge)
                canvas->drawLine(fBounds.left() + x - 1, fBounds.top(), fBounds.left() + x - 1,
                                 RectBottom(fBounds) - 1);
        }
    }
    // An index equal to the count means a drop behind the last child. The line goes below that
    // child, or to the end of the rows if the parent is empty or its last child has no row.
    if (fDropParent && fDropIndex == fDropParent->Count() && root->Count() > 0 &&
        fOwner->DragAreaHighlightMode() != TDragAreaHighlightMode::DrawRectangle) {
        int y = lastBottom;
        if (fDropParent->Count() > 0) {
            const QRect r = GetItemRect(fDropParent->Last(), drBounds);
            if (!r.isNull()) y = RectBottom(r);
        }
        DrawDropLine(canvas, y);
    }
    // The edge is drawn only if some columns are fixed and others can scroll beneath them.
    if (fOwner->ColumnsFixed() > 0 && fOwner->ColumnsFixed() < fOwner->Columns()->Count()) {
        int w = 0;
        for (TTreeListColumn* c : fOwner->Columns()->VisibleByDisplayOrder())
            if (c->SortIndex() < fOwner->ColumnsFixed()) w += c->Width();
        if (w > 0) {
            canvas->setPen(Qt::black);
            canvas->drawLine(fBounds.left() + w - 1, fBounds.top(), fBounds.left() + w - 1,
                             RectBottom(fBounds) - 1);
        }
    }
    PaintSelectionRect(canvas);
    canvas->restore();
}

// Paints one row: backgrounds, custom drawing, then the cells with tree lines, button, checkbox,
// image and text, and finally the focus frame. It needs fColInfos from Paint and the level and
// indent from the row table.
void TListItemsHandlerVSReport::PaintItem(QPainter* canvas, TTreeListItemBase* aItem,
                                          const QRect& aRowRect, const TRow& row) {
    if (TItemPrioList* q = fOwner->ItemPrioList()) q->SetToPrio(aItem);
    canvas->save();
    const bool focused = fOwner->HasFocusNow();
    // With HideSelection a selected item looks unselected while the control is without focus; this
    // affects both background and text colour.
    const bool selected = aItem->Selected() && (!fOwner->HideSelection() || focused);
    const int top = aRowRect.top(), bottom = RectBottom(aRowRect);
    if (selected)
        canvas->fillRect(
            MakeRect(fBounds.left(), top, RectRight(fBounds), bottom),
            TreeListColor(focused ? fOwner->ColorBGSelectedFocused() : fOwner->ColorBGSelected()));
    TColor rowColor = clNone;
    // A null column asks for the colour of the whole row. It is painted over the selection
    // background, and a colour for a single cell, asked for below, goes over both.
    fOwner->DoGetCellBGColor(aItem, nullptr, rowColor);
    if (rowColor != clNone) canvas->fillRect(aRowRect, TreeListColor(rowColor));
    TColor textColor =
        selected ? (focused ? fOwner->ColorTextSelectedFocused() : fOwner->ColorTextSelected())
                 : clWindowText;
    // The colour chosen for the selection state goes in as the default, and the item's font can
    // replace it.
    const QFont font = ItemFont(aItem, &textColor);
    canvas->setFont(font);
    const QRect rowClip = MakeRect(fBounds.left(), top, RectRight(fBounds), bottom) & fBounds;
    canvas->setClipRect(rowClip, Qt::IntersectClip);
    bool doDefault = true;
    // The owner may draw the row first, then the item. Whoever clears doDefault stops what
    // follows, except the focus frame.
    fOwner->DoCustomDrawItem(aItem, canvas, aRowRect, doDefault);
    if (doDefault) aItem->DoCustomDraw(canvas, aRowRect, doDefault);
    if (doDefault) {
        const int scrollX = fOwner->ScrollPos().x();
        // The right edge of the fixed columns in the view; cells that scroll are clipped to the
        // part right of it.
        int fixedEdge = fBounds.left();
        for (const TColumnDrawInfo& ci : fColInfos)
            if (IsFixed(ci.Column)) fixedEdge += ci.Width;
        const bool anyFixed = fOwner->ColumnsFixed() > 0;
        int x = aRowRect.left();
        for (size_t i = 0; i < fColInfos.size(); ++i) {
            const TColumnDrawInfo& ci = fColInfos[i];
            TTreeListColumn* c = ci.Column;
            const bool firstEntry = i == 0, lastEntry = i + 1 == fColInfos.size();
            const QString text = Amp(CellText(aItem, c, int(i)));
            QRect cell = MakeRect(x + 6, top, x + ci.Width - 6, bottom);
            // x runs in scrolled positions for all columns, so a fixed column has the scroll added
            // back: with bounds at 0 and scroll 30, the first cell starts at -30 + 30 = 0.
            const int shift = IsFixed(c) ? scrollX : 0;
            cell.translate(shift, 0);
            if (firstEntry) cell.setLeft(cell.left() + row.Indent);
            // A left-aligned last column is extended to the end of the row. With other alignments
            // the text would move away from its column, so the cell keeps its width.
            if (lastEntry && fOwner->LastColumnFull() && (!c || c->Alignment == taLeftJustify) &&
                RectRight(aRowRect) > RectRight(cell))
                cell.setRight(RectRight(aRowRect) - 1);
            canvas->save();
            // A separate clip for the two groups keeps scrolled cells from painting over the fixed
            // ones.
            if (anyFixed) {
                if (IsFixed(c))
                    canvas->setClipRect(MakeRect(fBounds.left(), top, fixedEdge, bottom),
                                        Qt::IntersectClip);
                else
                    canvas->setClipRect(MakeRect(fixedEdge, top, RectRight(fBounds), bottom),
                                        Qt::IntersectClip);
            }
            TColor cellColor = clNone;
            fOwner->DoGetCellBGColor(aItem, c, cellColor);
            if (cellColor != clNone)
                canvas->fillRect(MakeRect(x + shift, top, x + shift + ci.Width, bottom),
                                 TreeListColor(cellColor));
            // The furthest point to which the contents of this cell may reach, used first for the
            // clip and later for the text rectangle.
            int rightLimit = RectRight(cell);
            if (aItem->FullRow() || (lastEntry && fOwner->LastColumnFull())) {
                rightLimit = RectRight(aRowRect);
            } else if (fOwner->UseFollowingColumnsIfEmpty()) {
                // Text may run on across empty cells up to the first one with content. With a cell
                // ending at 94 and empty neighbours 50 and 60 wide, the limit becomes 204, but not
                // more than the end of the row.
                for (size_t k = i + 1; k < fColInfos.size(); ++k) {
                    if (!fColInfos[k].Column || !fOwner->IsCellEmpty(aItem, fColInfos[k].Column))
                        break;
                    rightLimit += fColInfos[k].Width;
                }
                rightLimit = std::min(rightLimit, RectRight(aRowRect));
            }
            const TTextLayout alignV = c ? c->AlignmentVContent : tlCenter;
            if (firstEntry && fOwner->ShowLines()) {
                canvas->save();
                canvas->setClipRect(MakeRect(fBounds.left(), top, rightLimit, bottom),
                                    Qt::IntersectClip);
                canvas->setPen(TreeListColor(fOwner->ColorLines()));
                TTreeListItemBase* levelItem = aItem;
                int indent = row.Indent;
                const int half = GetExpandBtnSize().x() / 2;
                // Goes from the item up through its ancestors, one vertical line per level. An
                // ancestor gets a line only if it has a later visible sibling, because the line
                // leads to that sibling past this row.
                for (int level = row.Level; level >= 0 && levelItem; --level) {
                    const int left = GetTreeLineLeft(indent);
                    const QRect lr = MakeRect(left, top, left + half + fBtnRightMargin - 1, bottom);
                    const bool own = levelItem == aItem;
                    const bool down = levelItem->GetNextSibling(true) != nullptr;
                    bool up;
                    // The item's own line goes up to its parent or previous sibling, so only the
                    // first visible top-level item has no upper half.
                    if (own)
                        up = !(levelItem->Parent() == fOwner->Items() &&
                               levelItem->GetPreviousSibling(true) == nullptr);
                    else
                        up = down;
                    if (own || down)
                        TGeneralPaint::DrawTreeLine(canvas, lr, own ? up : true, down, own, alignV);
                    levelItem = levelItem->ParentItem();
                    // Takes back the margin that EnsureRows added for this level, so the next line
                    // falls under the ancestor's button.
                    if (levelItem) indent -= GetSubItemMargin(levelItem->Parent());
                }
                canvas->restore();
            }
            // The first cell was moved right by its indent; subtracting this and the 6 pixels of
            // padding brings the clip back to the column's real edge, so that button and checkbox
            // are not cut off.
            canvas->setClipRect(
                MakeRect(cell.left() - 6 - (firstEntry ? row.Indent : 0) - (firstEntry ? 0 : 0),
                         top, rightLimit, bottom),
                Qt::IntersectClip);
            if (firstEntry) {
                int left = 0;
                if (GetExpandBtnLeft(aItem, row.Indent, left)) {
                    const QPoint s = GetExpandBtnSize();
                    QRect br = MakeRect(left, top, left + s.x(), top + s.y());
                    TGeneralPaint::AlignRect(aRowRect, br, taLeftJustify, alignV);
                    // AlignRect is used for the vertical position; the left edge worked out by
                    // GetExpandBtnLeft is the one that hit tests use and must be kept.
                    br.moveLeft(left);
                    bool handled = false;
                    fOwner->DoDrawExpandBtn(aItem, canvas, br, handled);
                    if (!handled) {
                        canvas->save();
                        canvas->setPen(selected ? Qt::white : TreeListColor(clSilver));
                        // Fills the button's area first, so that the tree line does not show
                        // through it.
                        if (fOwner->ShowLines())
                            canvas->fillRect(br, TreeListColor(fOwner->Color()));
                        TGeneralPaint::DrawExpandBtn(canvas, br, aItem->Expanded());
                        canvas->restore();
                    }
                }
            }
            QRect box;
            if (GetCheckboxRect(aItem, aRowRect, box, row.Indent, c ? c : nullptr)) {
                bool enabled = true;
                fOwner->DoIsCheckboxEnabled(aItem, fOwner->ShowItemCheckbox() ? nullptr : c,
                                            enabled);
                bool checked = false;
                // The item holds the state for column 0, for the box per item and when there is no
                // column. Other columns read their sub item, and a missing sub item counts as
                // unchecked.
                if (fOwner->ShowItemCheckbox() || !c || c->Index() == 0) {
                    checked = aItem->Checked();
                } else if (TTreeListSubItemsBase* s = aItem->SubItemsIfAny()) {
                    TTreeListSubItemBase* sub = s->ItemIfAny(c->Index() - 1);
                    checked = sub && sub->Checked();
                }
                TGeneralPaint::DrawCheckbox(canvas, box, checked, enabled);
            }
            int imgLeft = 0;
            if (GetImageLeft(aItem, c, imgLeft, row.Indent)) {
                TTreeListImages* images = fOwner->ImageList();
                int index = aItem->ImageIndex();
                // GetImageLeft returned true, which for these columns means that the sub item
                // exists, so it is read without another test.
                if (c && c->Index() > 0)
                    index = aItem->SubItemsIfAny()->ItemIfAny(c->Index() - 1)->ImageIndex();
                QRect ir =
                    MakeRect(imgLeft, top, imgLeft + images->Width(), top + images->Height());
                TGeneralPaint::AlignRect(aRowRect, ir, taLeftJustify, alignV);
                const QImage& image = images->Images[size_t(index)];
                const TUnmirroredArea picture(canvas,
                                              QRect(QPoint(imgLeft, ir.top()), image.size()));
                canvas->drawImage(imgLeft, ir.top(), image);
            }
            QRect tr = MakeRect(GetTextLeft(aItem, c, row.Indent), top, RectRight(cell), bottom);
            // The text follows the limit found above: to the end of the row for full rows and a
            // full last column, or across empty neighbours. Otherwise it stays within its cell and
            // is shortened there.
            if (aItem->FullRow() || (lastEntry && fOwner->LastColumnFull()))
                tr.setRight(std::max(RectRight(tr), RectRight(aRowRect)) - 1);
            else if (fOwner->UseFollowingColumnsIfEmpty())
                tr.setRight(rightLimit - 1);
            canvas->setPen(TreeListColor(textColor));
            DrawCellText(canvas, font, c, false, tr, text, aItem);
            canvas->restore();
            // Moves on by the plain column width; the shift for fixed columns was applied to the
            // cell alone.
            x += ci.Width;
        }
    }
    canvas->restore();
    const bool multi = fOwner->MultiSelect();
    // In single-select mode a selected item shows where the focus is by its background, so the
    // frame is drawn only for an unselected one. In multi-select mode the two can differ, and the
    // frame is needed either way.
    if (fOwner->FocusedItem() == aItem && (multi || !aItem->Selected()) &&
        (focused || !fOwner->HideFocused())) {
        canvas->save();
        canvas->setPen(TreeListColor(clGray));
        canvas->setBrush(Qt::NoBrush);
        canvas->drawRect(MakeRect(fBounds.left() - fOwner->ScrollPos().x(), top,
                                  RectRight(fBounds) - 1, bottom - 1)
                             .adjusted(0, 0, -1, -1));
        canvas->restore();
    }
}

// Moves by a page in two stages: the first press goes to the outermost fully visible item, and if
// the focus is already there, the view scrolls and the new outermost item is taken.
void TListItemsHandlerVSReport::PageMove(bool aUp, bool aShift, bool aCtrl) {
    TTreeListItemsRootBase* root = fOwner->Items();
    TTreeListItemBase* focused = fOwner->FocusedItem();
    TTreeListItemBase* target = nullptr;
    const auto topItem = [&]() -> TTreeListItemBase* {
        TTreeListItemBase* it = GetItemAt(fBounds.left(), fBounds.top());
        // An item cut off by the upper edge is passed over in favour of the next one, which starts
        // inside the area.
        if (it && GetItemRect(it, drBounds).top() < fBounds.top())
            it = it->GetNextItem(true, false, false, true);
        return it ? it : root->GetFirst(false, false, true);
    };
    const auto bottomItem = [&]() -> TTreeListItemBase* {
        TTreeListItemBase* it = GetItemAt(fBounds.left(), RectBottom(fBounds) - 1);
        if (it && RectBottom(GetItemRect(it, drBounds)) > RectBottom(fBounds))
            it = it->GetPreviousItem(true, false, false, true);
        return it ? it : root->GetLast(true, false, true);
    };
    if (aUp) {
        // A focused item that starts above the area becomes the target itself, so the key first
        // brings it back into view. An item without a row has an empty rectangle and must not
        // count as lying above.
        if (focused && GetItemRect(focused, drBounds).top() < fBounds.top() &&
            !GetItemRect(focused, drBounds).isNull())
            target = focused;
        else
            target = topItem();
        if (target && target == focused) {
            QPoint p = fOwner->ScrollPos();
            // Scrolls so that the target ends at the lower edge. QRect::bottom is the last pixel
            // inside, hence the extra 1: with an area from 0 to 200 and an item 20 high at the
            // top, the step is 200 - 19 - 1 = 180.
            p.ry() -= RectBottom(fBounds) - GetItemRect(target, drBounds).bottom() - 1;
            fOwner->SetScrollPos(p);
            target = topItem();
        }
    } else {
        if (focused && RectBottom(GetItemRect(focused, drBounds)) > RectBottom(fBounds))
            target = focused;
        else
            target = bottomItem();
        if (target && target == focused) {
            QPoint p = fOwner->ScrollPos();
            // The counterpart downwards: the target's top moves to the upper edge. An item at 180
            // in an area starting at 0 scrolls the view by 180.
            p.ry() += GetItemRect(target, drBounds).top() - fBounds.top();
            fOwner->SetScrollPos(p);
            target = bottomItem();
        }
    }
    if (!target) return;
    fOwner->BeginUpdate();
    SelectItemByKey(target, aShift, aCtrl);
    fOwner->ScrollToItem(target);
    fOwner->EndUpdate();
}

// The Ctrl shortcuts are tried first; what is left moves the focus, opens or closes items, scrolls
// or toggles checkboxes. The shift and ctrl values passed on already respect the multi-select
// style.
void TListItemsHandlerVSReport::DoKeyDown(int& key, TShiftState aShift) {
    if (DoSelectionKey(key, aShift)) return;
    const bool shift = KeyShift(fOwner, aShift), ctrl = KeyCtrl(fOwner, aShift);
    TTreeListItemsRootBase* root = fOwner->Items();
    TTreeListItemBase* focused = fOwner->FocusedItem();
    switch (key) {
        case Qt::Key_Up:
        case Qt::Key_Down: {
            // Without a focused item both arrows begin at the first item. If the search finds
            // nothing further, SelectItemByKey ignores the null.
            TTreeListItemBase* it =
                focused ? (key == Qt::Key_Up ? focused->GetPreviousItem(true, false, true, true)
                                             : focused->GetNextItem(true, false, true, true))
                        : root->GetFirst(false, true, true);
            SelectItemByKey(it, shift, ctrl);
            break;
        }
        case Qt::Key_Left:
        case Qt::Key_Minus:
            if (focused) focused->SetExpanded(false);
            break;
        case Qt::Key_Right:
        case Qt::Key_Plus:
            if (focused) focused->SetExpanded(true);
            break;
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
            PageMove(key == Qt::Key_PageUp, shift, ctrl);
            break;
        case Qt::Key_Home:
            SelectItemByKey(root->GetFirst(true, true, true), shift, ctrl);
            // Scrolling comes after the selection, so that this position wins over one that the
            // selection may have caused. The horizontal position is kept. The End key works the
            // same way.
            fOwner->SetScrollPos(QPoint(fOwner->ScrollPos().x(), 0));
            break;
        case Qt::Key_End:
            SelectItemByKey(root->GetLast(true, false, true), shift, ctrl);
            fOwner->SetScrollPos(QPoint(fOwner->ScrollPos().x(), fOwner->MaxScrollPos().y()));
            break;
        case Qt::Key_Space: {
            // Finds the column whose boxes Space toggles: 0 for one box per item, else the owner's
            // default column, else the first column with checkboxes. If none is found, -1 ends the
            // case.
            int col = -1;
            if (fOwner->ShowItemCheckbox())
                col = 0;
            else if (fOwner->DefaultCheckboxColumn() >= 0)
                col = fOwner->DefaultCheckboxColumn();
            else
                for (int i = 0; i < fOwner->Columns()->Count(); ++i)
                    if (fOwner->Columns()->GetItem(i)->ShowCheckboxes()) {
                        col = i;
                        break;
                    }
            // A default column beyond the existing ones is ignored. With one box per item there
            // may be no columns at all, and then the column below is null.
            if (col < 0 || (!fOwner->ShowItemCheckbox() && col >= fOwner->Columns()->Count()))
                break;
            TTreeListColumn* c =
                col < fOwner->Columns()->Count() ? fOwner->Columns()->GetItem(col) : nullptr;
            // Works on its own list, because a click handler may change the selection. In
            // multi-select mode the focused item is toggled along with the selected ones, and
            // added separately only if it is not among them.
            std::vector<TTreeListItemBase*> items;
            if (fOwner->MultiSelect() || !focused) {
                if (focused && !focused->Selected()) items.push_back(focused);
                items.insert(items.end(), root->SelectedItems().begin(),
                             root->SelectedItems().end());
            } else {
                items.push_back(focused);
            }
            fOwner->BeginUpdate();
            for (TTreeListItemBase* it : items) {
                bool allowed = it->IsCheckable(nullptr), enabled = true;
                fOwner->DoIsCheckboxAllowed(it, c, allowed);
                fOwner->DoIsCheckboxEnabled(it, c, enabled);
                if (allowed && enabled)
                    fOwner->DoCheckboxClick(it, fOwner->ShowItemCheckbox() ? nullptr : c);
            }
            fOwner->EndUpdate();
            break;
        }
        default:
            break;
    }
}

// Selects by height alone; the horizontal extent of the rectangle plays no part. A row is taken if
// its top or bottom edge lies in the range, so with a row from 100 to 120, a range of 90 to 110
// selects it and 105 to 115 does not. Rows outside are deselected, while items without a row are
// left alone.
void TListItemsHandlerVSReport::SelectInRect(QPoint aFrom, QPoint aTo) {
    const int top = std::min(aFrom.y(), aTo.y()), bottom = std::max(aFrom.y(), aTo.y());
    EnsureRows();
    TTreeListItemBase* focused = fOwner->FocusedItem();
    fOwner->BeginUpdate();
    const int scrollY = fOwner->ScrollPos().y();
    // The loop uses a copy, because a reaction to the selection change may rebuild the table.
    const std::vector<TRow> rows = fRows;
    for (const TRow& r : rows) {
        const int y = fBounds.top() - scrollY + r.Top;
        const int yb = y + r.Height;
        r.Item->SetSelected((y >= top && y < bottom) || (yb >= top && yb < bottom));
    }
    // Selecting items can move the focus, so the item that had it before gets it back.
    fOwner->SetFocusedItem(focused);
    fOwner->EndUpdate();
}

// Proposes where content from another source would be inserted: at the item under the mouse, at
// the start if the mouse is above the area, and otherwise at the end. The owner can change the
// proposal. A drag from this control gets no position here and uses DropDataGetBestMove.
void TListItemsHandlerVSReport::DropDataGetBestInsert(TObject* Source,
                                                      TTreeListItemsBase*& aDropParent,
                                                      int& aDropIndex) {
    if (Source == fOwner) {
        aDropParent = nullptr;
        aDropIndex = -1;
        return;
    }
    if (TTreeListItemBase* it = fItemInfoUnderMouse.Item) {
        aDropParent = it->Parent();
        aDropIndex = it->Index();
    } else {
        aDropParent = fOwner->Items();
        aDropIndex = fMousePos.y() < fBounds.top() ? 0 : fOwner->Items()->Count();
    }
    fOwner->DoGetDropPosition(Source, aDropParent, aDropIndex);
}

// Proposes a move within the control, which is offered only in single-select mode and between
// different items of the same parent. Other cases return null and -1.
void TListItemsHandlerVSReport::DropDataGetBestMove(TTreeListItemsBase*& aDropParent,
                                                    int& aDropIndex, bool& aBeforeItem) {
    aDropParent = nullptr;
    aDropIndex = -1;
    aBeforeItem = false;
    TTreeListItemBase* under = fItemInfoUnderMouse.Item;
    TTreeListItemBase* sel = fOwner->Selected();
    if (fOwner->MultiSelect() || !under || !sel || under == sel || under->Parent() != sel->Parent())
        return;
    aDropParent = under->Parent();
    aDropIndex = under->Index();
    // An item dragged upwards goes before the one under the mouse, and one dragged downwards goes
    // after it: from index 4 to 1 gives true, from 1 to 4 gives false.
    aBeforeItem = under->Index() < sel->Index();
}

void TListItemsHandlerVSReport::DoDragDrop(TObject* source, int X, int Y) {
    TListItemsHandlerBase::DoDragDrop(source, X, Y);
    // Items of the control may have moved under the mouse.
    if (source == fOwner) UpdateItemUnderMouse(true);
}

// Tells DoHintShow whether the cell's text fits. The start and the text come from the same methods
// as in painting, and extra content may narrow the space from either side.
bool TListItemsHandlerVSReport::IsTextFullyVisible(TTreeListItemBase* aItem,
                                                   TTreeListColumn* aColumn) {
    const int indent = GetItemIndent(aItem);
    const int left = GetTextLeft(aItem, aColumn, indent);
    int right = RectRight(fBounds);
    if (aColumn) {
        // The column ends 6 pixels early, as in painting. Full rows and the last visible column
        // may use the space up to the end of the area.
        right = CellStart(aColumn) + aColumn->Width() - 6;
        if (aItem->FullRow() || aColumn == fOwner->Columns()->GetLastVisibleColumn(true))
            right = std::max(right, RectRight(fBounds));
    }
    QRect r = MakeRect(left, 0, right, 1);
    fOwner->DoItemDrawExtraContent(nullptr, aItem, aColumn, r);
    const QString t = Amp(CellText(aItem, aColumn, aColumn ? aColumn->SortIndex() : 0));
    // Text that fills the space exactly counts as cut off: from 10 to 90, a width of 79 fits and a
    // width of 80 does not.
    return QFontMetrics(ItemFont(aItem)).horizontalAdvance(t) + r.left() < RectRight(r);
}

// An empty text means that no hint is shown. A hint appears if the item or the owner supplied a
// text different from the cell's, or if the cell's own text does not fit.
void TListItemsHandlerVSReport::DoHintShow(QString& aText, QRect& aRect) {
    aText.clear();
    TTreeListItemBase* it = fItemInfoUnderMouse.Item;
    if (!fOwner->ShowItemHints() || !it) return;
    TTreeListColumn* c = fItemInfoUnderMouse.Column;
    QString text = CellText(it, c, c ? c->SortIndex() : 0);
    const QString copy = text;
    const QPoint rel = fMousePos + fOwner->ScrollPos() - fItemInfoUnderMouse.Rect.topLeft();
    // A local copy of the area is passed, so what the item changes in it here does not alter the
    // stored hint area.
    QRect r = fItemInfoUnderMouse.HintRect.translated(-fItemInfoUnderMouse.Rect.topLeft());
    bool flag = false;
    it->DoGetHint(c, rel, r, text, flag);
    fOwner->DoGetItemHint(it, c, text);
    if (!text.isEmpty() && (text != copy || !IsTextFullyVisible(it, c))) {
        aText = text;
        // The stored area is in content coordinates and is converted back to the view for the
        // caller.
        aRect = fItemInfoUnderMouse.HintRect.translated(-fOwner->ScrollPos());
    }
}

// Returns the width at which the longest text in the rows on show fits, including 6 pixels on the
// right. A column starting at 100 with text at 106 that is 50 wide needs 62. Rows with empty text
// are skipped, and if all are empty the result is 0. The column must not be null.
int TListItemsHandlerVSReport::GetColumnBestSize(TTreeListColumn* aColumn) {
    EnsureRows();
    const int columnLeft = CellStart(aColumn);
    int best = 0;
    // Runs over a copy, because the owner's data event may lead to a rebuild of the row table.
    for (const TRow& row : std::vector<TRow>(fRows)) {
        TTreeListItemBase* it = row.Item;
        const bool data = fOwner->HasDataEvent();
        // Data supplied by the owner is present only while it is needed, so the item is filled,
        // measured and emptied as in Paint.
        if (data) {
            it->IgnoreChangesBegin();
            fOwner->DoData(it);
        }
        const QString text = CellText(it, aColumn, aColumn->SortIndex());
        if (!text.isEmpty()) {
            const int left = GetTextLeft(it, aColumn, row.Indent);
            QRect r = MakeRect(left, 0, 1 << 20, row.Height);
            const int w = DrawCellText(nullptr, ItemFont(it), aColumn, true, r, Amp(text), it);
            best = std::max(best, left + w - columnLeft + 6);
        }
        if (data) {
            if (fOwner->OwnerData()) {
                it->SetCaption(QString());
                if (it->SubItemsIfAny()) it->SubItemsIfAny()->Clear();
            }
            it->IgnoreChangesEnd();
        }
    }
    return best;
}

// ---------------------------------------------------------------------------------------------
// Icon view

TListItemsHandlerVSIcon::TListItemsHandlerVSIcon(TTreeListviewBase* aOwner)
    : TListItemsHandlerBase(aOwner) {
    // The tile layout uses a fixed margin and does not derive it from button size or row height.
    fSubItemMarginAuto = 20;
}

// Decides whether an item is laid out as a band across the full width, with a button and its
// children beneath it, or as a plain tile. The owner is asked first, and the item has the final
// say.
bool TListItemsHandlerVSIcon::HasButton(TTreeListItemBase* aItem) {
    bool b = aItem->HasChildren() || aItem->FullRow();
    fOwner->AdjustItemHasButton(aItem, b);
    aItem->AdjustHasButton(b);
    return b;
}

// The built-in size is scaled and rounded, so 100 at a factor of 1.25 gives 125. Settings on the
// owner replace it unscaled, those for the icon layout before the general ones. Null is accepted
// and skips the measuring event.
QPoint TListItemsHandlerVSIcon::GetItemSize(TTreeListItemBase* aItem) {
    const double f = fOwner->ScalingFactor();
    QPoint s(int(std::nearbyint(fItemSizeDefault.x() * f)),
             int(std::nearbyint(fItemSizeDefault.y() * f)));
    if (fOwner->ItemHeightIconOnly() > 0)
        s.setY(fOwner->ItemHeightIconOnly());
    else if (fOwner->ItemHeight() > 0)
        s.setY(fOwner->ItemHeight());
    if (fOwner->ItemWidthIconOnly() > 0)
        s.setX(fOwner->ItemWidthIconOnly());
    else if (fOwner->ItemWidth() > 0)
        s.setX(fOwner->ItemWidth());
    if (aItem) {
        int h = s.y();
        fOwner->DoMeasureItem(aItem, h);
        s.setY(h);
    }
    return s;
}

// With scroll the start is in view coordinates, as hit tests and painting need; without it, the
// result is a content position that suits measuring.
QPoint TListItemsHandlerVSIcon::StartPos(bool withScroll) {
    QPoint p(fBounds.left() + fStartpos.x(), fBounds.top() + fStartpos.y());
    if (withScroll) p -= fOwner->ScrollPos();
    return p;
}

// Places tiles in rows from left to right and carries out the query on the way, so that painting,
// hit tests and measuring share one set of positions. On return aPos.y lies below the last row,
// and q.done tells every level of the recursion to stop.
void TListItemsHandlerVSIcon::LayoutItems(TTreeListItemsBase* aList, QPoint& aPos, TLayoutQuery& q,
                                          bool aMeasureOnly, int aIndent, QPainter* canvas) {
    const int rowStart = aPos.x() + aIndent;
    int x = rowStart;
    int rowHeight = 0;
    bool rowEmpty = true, lastWasTile = false;
    // Closes the current row: back to the left start, and down by the tallest item in the row. The
    // gap is optional because a band is followed directly by what comes next.
    const auto endRow = [&](bool gap) {
        x = rowStart;
        aPos.ry() += rowHeight + (gap ? fItemSpace.y() : 0);
        rowHeight = 0;
        rowEmpty = true;
    };
    for (TTreeListItemBase* it : *aList) {
        if (!it->Visible()) continue;
        const bool area = HasButton(it);
        QPoint size = GetItemSize(it);
        // A band starts a new row, and so does a tile that would cross the right edge. With a
        // width of 300, tiles 100 wide and gaps of 10, the third would end at 320 and wraps. The
        // test for an empty row lets a tile wider than the area still be placed.
        if (!rowEmpty && (area || x + size.x() > RectRight(fBounds))) endRow(lastWasTile);
        // A band covers the full width whatever its indent. Its height comes from the font and the
        // item's adjustment and replaces the one from GetItemSize.
        if (area) {
            x = fBounds.left();
            size.setX(fBounds.width());
            int h = QFontMetrics(ItemFont(it)).height() + 4;
            it->AdjustHeight(h);
            size.setY(h);
        }
        rowHeight = std::max(rowHeight, size.y());
        rowEmpty = false;
        const QRect r = MakeRect(x, aPos.y(), x + size.x(), aPos.y() + size.y());
        switch (q.kind) {
            case qPoint:
                if (RectContains(r, q.point)) {
                    q.found = it;
                    q.foundRect = r;
                    q.done = true;
                }
                break;
            case qItem:
                if (it == q.item) {
                    q.found = it;
                    q.foundRect = r;
                    q.done = true;
                }
                break;
            // A tile is collected if at least one of its corners lies in the rectangle. The walk
            // does not stop at a hit, since further tiles may follow.
            case qRect:
                for (QPoint corner : {r.topLeft(), QPoint(RectRight(r) - 1, r.top()),
                                      QPoint(r.left(), RectBottom(r) - 1),
                                      QPoint(RectRight(r) - 1, RectBottom(r) - 1)})
                    if (RectContains(q.rect, corner)) {
                        q.collected.push_back(it);
                        break;
                    }
                break;
            case qNone:
                if (!aMeasureOnly && canvas) {
                    // This break leaves just the switch, so a tile above the area is not painted
                    // but still moves the position forward.
                    if (RectBottom(r) <= fBounds.top()) break;
                    // Positions only grow downwards, so nothing after this item can be visible and
                    // the whole walk may end.
                    if (r.top() >= RectBottom(fBounds)) {
                        q.done = true;
                        break;
                    }
                    const bool data = fOwner->HasDataEvent();
                    // The owner's data is present only while the tile is painted, with changes
                    // ignored in between, as in the row layout.
                    if (data) {
                        it->IgnoreChangesBegin();
                        fOwner->DoData(it);
                    }
                    fOwner->PaintedItems().insert(it);
                    if (fOwner->OwnerDraw())
                        PaintOwnerDrawItem(canvas, it, r, aIndent);
                    else
                        PaintTile(canvas, it, r, area);
                    if (data) {
                        if (fOwner->OwnerData()) {
                            it->SetCaption(QString());
                            if (it->SubItemsIfAny()) it->SubItemsIfAny()->Clear();
                        }
                        it->IgnoreChangesEnd();
                    }
                }
                break;
        }
        if (q.done) return;
        // After a band, x lies beyond the right edge, so the next tile wraps to a new row.
        x += size.x() + fItemSpace.x();
        lastWasTile = !area;
        if (area && it->Expanded() && it->HasChildren()) {
            endRow(true);
            // Children get their own position, with the indent handed over separately, and just
            // the height they used is taken back, so the parent's row start is unchanged.
            QPoint childPos(aPos.x(), aPos.y());
            LayoutItems(it->ChildrenIfAny(), childPos, q, aMeasureOnly,
                        aIndent + GetSubItemMargin(aList), canvas);
            aPos.setY(childPos.y());
            if (q.done) return;
            lastWasTile = false;
        }
    }
    // The last row is closed too, since CalcContentSize relies on aPos.y including its height.
    if (!rowEmpty) endRow(true);
}

// Runs the layout without scroll and without drawing. The width is reported as 0, because tiles
// wrap and need no sideways scrolling.
void TListItemsHandlerVSIcon::CalcContentSize(QPoint& aSize) {
    TListItemsHandlerBase::CalcContentSize(aSize);
    TLayoutQuery q;
    QPoint pos = StartPos(false);
    LayoutItems(fOwner->Items(), pos, q, true, 0, nullptr);
    aSize = QPoint(0, pos.y() - fBounds.top());
}

// Finds the item by running the layout until a rectangle contains the point. A gap between tiles
// gives null.
TTreeListItemBase* TListItemsHandlerVSIcon::GetItemAt(int X, int Y) {
    if (!RectContains(fBounds, QPoint(X, Y))) return nullptr;
    TLayoutQuery q;
    q.kind = qPoint;
    q.point = QPoint(X, Y);
    QPoint pos = StartPos(true);
    LayoutItems(fOwner->Items(), pos, q, true, 0, nullptr);
    return q.found;
}

// Returns an empty rectangle for an item that the layout does not reach, such as one below a
// collapsed parent. Each call runs the layout from the start, which matters in loops over many
// items.
QRect TListItemsHandlerVSIcon::GetItemRect(TTreeListItemBase* aItem, TDisplayCode) {
    TLayoutQuery q;
    q.kind = qItem;
    q.item = aItem;
    QPoint pos = StartPos(true);
    LayoutItems(fOwner->Items(), pos, q, true, 0, nullptr);
    return q.found ? q.foundRect : QRect();
}

void TListItemsHandlerVSIcon::Paint(QPainter* canvas) {
    // The query keeps its default kind, so with a canvas and aMeasureOnly off the walk paints
    // instead of searching.
    TLayoutQuery q;
    QPoint pos = StartPos(true);
    LayoutItems(fOwner->Items(), pos, q, false, 0, canvas);
    PaintSelectionRect(canvas);
}

// Only bands have a button. It stands at the left edge of the area whatever the indent, because a
// band begins there at every level.
bool TListItemsHandlerVSIcon::GetExpandBtnLeft(TTreeListItemBase* aItem, int, int& aLeft) {
    if (!ExpandBtnsNeeded() || !aItem->HasVisibleChildren() || !HasButton(aItem)) return false;
    aLeft = fBounds.left() + 6;
    aItem->AdjustButtonLeft(aLeft);
    return true;
}

// One box per item at a fixed offset of 10 pixels from the tile's corner; the indent and column
// passed in play no part. The item adjusts it relative to the tile.
bool TListItemsHandlerVSIcon::GetCheckboxRect(TTreeListItemBase* aItem, const QRect& aRowRect,
                                              QRect& aRect, int, TTreeListColumn*) {
    if (!fOwner->ShowItemCheckbox()) return false;
    bool allowed = aItem->IsCheckable(nullptr);
    fOwner->DoIsCheckboxAllowed(aItem, nullptr, allowed);
    if (!allowed) return false;
    const QPoint s = fOwner->CheckboxSize();
    aRect = MakeRect(aRowRect.left() + 10, aRowRect.top() + 10, aRowRect.left() + 10 + s.x(),
                     aRowRect.top() + 10 + s.y());
    QRect rel = aRect.translated(-aRowRect.topLeft());
    aItem->AdjustCheckboxRect(rel, nullptr);
    aRect = rel.translated(aRowRect.topLeft());
    return true;
}

// Paints one tile or band. The caption is drawn for bands only: the picture of a plain tile comes
// from the item's own DoCustomDraw, and without that it gets at most a frame.
void TListItemsHandlerVSIcon::PaintTile(QPainter* canvas, TTreeListItemBase* aItem,
                                        const QRect& aRect, bool aIsArea) {
    if (TItemPrioList* q = fOwner->ItemPrioList()) q->SetToPrio(aItem);
    canvas->save();
    canvas->setClipRect(aRect & fBounds, Qt::IntersectClip);
    const bool focused = fOwner->HasFocusNow();
    const bool selected = aItem->Selected() && (!fOwner->HideSelection() || focused);
    if (selected)
        canvas->fillRect(aRect, TreeListColor(focused ? fOwner->ColorBGSelectedFocused()
                                                      : fOwner->ColorBGSelected()));
    TColor textColor =
        selected ? (focused ? fOwner->ColorTextSelectedFocused() : fOwner->ColorTextSelected())
                 : clWindowText;
    const QFont font = ItemFont(aItem, &textColor);
    canvas->setFont(font);
    bool doDefault = true;
    aItem->DoCustomDraw(canvas, aRect, doDefault);
    if (doDefault) {
        QRect text = MakeRect(aRect.left() + 6, aRect.top(), RectRight(aRect), RectBottom(aRect));
        int left = 0;
        if (GetExpandBtnLeft(aItem, 0, left)) {
            const QPoint s = GetExpandBtnSize();
            QRect br = MakeRect(left, aRect.top(), left + s.x(), aRect.top() + s.y());
            TGeneralPaint::AlignRect(aRect, br, taLeftJustify, tlCenter);
            // Restores the left edge from GetExpandBtnLeft after the vertical alignment, so that
            // the painted button matches the hit test.
            br.moveLeft(left);
            bool handled = false;
            fOwner->DoDrawExpandBtn(aItem, canvas, br, handled);
            if (!handled) {
                canvas->save();
                canvas->setPen(selected ? Qt::white : TreeListColor(clSilver));
                if (fOwner->ShowLines()) canvas->fillRect(br, canvas->brush());
                TGeneralPaint::DrawExpandBtn(canvas, br, aItem->Expanded());
                canvas->restore();
            }
            // The caption of a band with a button starts to the right of the button instead of at
            // the edge.
            text.setLeft(RectRight(br) + fBtnRightMargin);
        }
        QRect box;
        if (GetCheckboxRect(aItem, aRect, box, 0, nullptr)) {
            bool enabled = true;
            fOwner->DoIsCheckboxEnabled(aItem, nullptr, enabled);
            TGeneralPaint::DrawCheckbox(canvas, box, aItem->Checked(), enabled);
        }
        if (aIsArea) {
            // The display caption is preferred, and the plain caption is used if it is empty.
            const QString caption =
                aItem->DisplayCaption().isEmpty() ? aItem->Caption() : aItem->DisplayCaption();
            canvas->setPen(TreeListColor(textColor));
            if (aItem->SingleLine())
                DrawTextLine(canvas, font, Amp(caption), false, text, tlCenter, taLeftJustify);
            else
                DrawTextLines(canvas, font, Amp(caption), false, text, tlCenter, taLeftJustify);
        } else if (aItem->FrameWhenNoCaption()) {
            canvas->setPen(Qt::black);
            canvas->setBrush(Qt::NoBrush);
            canvas->drawRect(aRect.adjusted(0, 0, -1, -1));
        }
    }
    canvas->restore();
    // Follows the same rule as the row layout. The frame is drawn after the restore, so the clip
    // set for the tile no longer applies to it.
    if (fOwner->FocusedItem() == aItem && (fOwner->MultiSelect() || !aItem->Selected()) &&
        (focused || !fOwner->HideFocused())) {
        canvas->save();
        canvas->setPen(TreeListColor(clGray));
        canvas->setBrush(Qt::NoBrush);
        canvas->drawRect(aRect.adjusted(0, 0, -1, -1));
        canvas->restore();
    }
}

// Works in two steps: the layout first collects the tiles touched, and the selection is changed
// afterwards, so reactions to the changes cannot disturb the running layout.
void TListItemsHandlerVSIcon::SelectInRect(QPoint aFrom, QPoint aTo) {
    const QRect r = MakeRect(std::min(aFrom.x(), aTo.x()), std::min(aFrom.y(), aTo.y()),
                             std::max(aFrom.x(), aTo.x()), std::max(aFrom.y(), aTo.y()));
    TTreeListItemBase* focused = fOwner->FocusedItem();
    fOwner->BeginUpdate();
    TLayoutQuery q;
    q.kind = qRect;
    q.rect = r;
    QPoint pos = StartPos(true);
    LayoutItems(fOwner->Items(), pos, q, true, 0, nullptr);
    const std::unordered_set<TTreeListItemBase*> hit(q.collected.begin(), q.collected.end());
    // Goes through the whole tree, including collapsed and hidden items. As the layout does not
    // collect those, they lose their selection, unlike in the row layout.
    std::function<void(TTreeListItemsBase*)> walk = [&](TTreeListItemsBase* list) {
        for (TTreeListItemBase* it : *list) {
            it->SetSelected(hit.count(it) > 0);
            if (it->ChildrenIfAny()) walk(it->ChildrenIfAny());
        }
    };
    walk(fOwner->Items());
    // Puts the focus back where it was, since selecting may have moved it.
    fOwner->SetFocusedItem(focused);
    fOwner->EndUpdate();
}

// Tiles have no cell text to compare with, so a hint appears only when the item or the owner
// supplies one. It applies to the whole tile.
void TListItemsHandlerVSIcon::DoHintShow(QString& aText, QRect& aRect) {
    aText.clear();
    TTreeListItemBase* it = fItemInfoUnderMouse.Item;
    if (!fOwner->ShowItemHints() || !it) return;
    QString text;
    QRect r;
    bool flag = false;
    it->DoGetHint(nullptr, fMousePos + fOwner->ScrollPos() - fItemInfoUnderMouse.Rect.topLeft(), r,
                  text, flag);
    fOwner->DoGetItemHint(it, nullptr, text);
    if (!text.isEmpty()) {
        aText = text;
        aRect = fItemInfoUnderMouse.Rect.translated(-fOwner->ScrollPos());
    }
}

// Arrow keys follow the tiles on the screen, while items with children act as headings that open,
// close or are stepped over one by one.
void TListItemsHandlerVSIcon::DoKeyDown(int& key, TShiftState aShift) {
    if (DoSelectionKey(key, aShift)) return;
    const bool shift = KeyShift(fOwner, aShift), ctrl = KeyCtrl(fOwner, aShift);
    TTreeListItemsRootBase* root = fOwner->Items();
    TTreeListItemBase* focused = fOwner->FocusedItem();
    const bool arrow =
        key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_Left || key == Qt::Key_Right;
    // The arrow cases below use the focused item without testing it, so this return must stay
    // ahead of them.
    if (!focused && arrow) {
        SelectItemByKey(root->GetFirst(true, true, true), shift, ctrl);
        return;
    }
    switch (key) {
        case Qt::Key_Up:
        case Qt::Key_Down: {
            const bool up = key == Qt::Key_Up;
            // An item with children has no neighbour straight above or below in the sense of
            // tiles, so the move goes to the previous or next item in list order.
            if (focused->HasChildren()) {
                SelectItemByKey(up ? focused->GetPreviousItem(true, false, true, true)
                                   : focused->GetNextItem(true, false, true, true),
                                shift, ctrl);
                break;
            }
            // Looks for the tile in the neighbouring row whose centre is nearest to that of the
            // focused one. With a centre at 150 and tiles at 50, 150 and 250 below, the distances
            // are 100, 0 and 100, so the second is chosen.
            const QRect f = GetItemRect(focused, drBounds);
            const int centre = f.left() + f.width() / 2;
            TTreeListItemBase* best = nullptr;
            int bestDist = 0;
            int rowTop = 0;
            // Goes through the items in list order, away from the focused one. Tiles in its own
            // row are skipped, and the first one beyond it fixes which row is searched.
            for (TTreeListItemBase* it = focused;;) {
                it = up ? it->GetPreviousItem(true, false, false, true)
                        : it->GetNextItem(true, false, false, true);
                if (!it) break;
                const QRect r = GetItemRect(it, drBounds);
                if (r.isNull()) continue;
                const bool beyond = up ? RectBottom(r) <= f.top() : r.top() >= RectBottom(f);
                if (!beyond) continue;
                const int dist = std::abs(r.left() + r.width() / 2 - centre);
                if (!best) {
                    best = it;
                    bestDist = dist;
                    rowTop = r.top();
                    continue;
                }
                // Within a row the distance first falls and then grows, so the search can stop
                // once it grows or another row begins.
                if (r.top() != rowTop || dist > bestDist) break;
                best = it;
                bestDist = dist;
            }
            if (best) SelectItemByKey(best, shift, ctrl);
            break;
        }
        case Qt::Key_Left:
        case Qt::Key_Right:
            // An item with children opens with Right and closes with Left; other items move the
            // selection by one in list order.
            if (focused->HasChildren())
                focused->SetExpanded(key == Qt::Key_Right);
            else
                SelectItemByKey(key == Qt::Key_Left
                                    ? focused->GetPreviousItem(true, false, true, true)
                                    : focused->GetNextItem(true, false, true, true),
                                shift, ctrl);
            break;
        case Qt::Key_Plus:
        case Qt::Key_Minus:
            if (focused) focused->SetExpanded(key == Qt::Key_Plus);
            break;
        case Qt::Key_Home:
            // Home and End just scroll here and leave selection and focus alone, unlike in the row
            // layout.
            fOwner->SetScrollPos(QPoint(fOwner->ScrollPos().x(), 0));
            break;
        case Qt::Key_End:
            fOwner->SetScrollPos(QPoint(fOwner->ScrollPos().x(), fOwner->MaxScrollPos().y()));
            break;
        case Qt::Key_Space:
            if (fOwner->ShowItemCheckbox()) {
                // Toggles the boxes of the selected items from a copy, because a click handler may
                // change the selection during the loop.
                std::vector<TTreeListItemBase*> items(root->SelectedItems().begin(),
                                                      root->SelectedItems().end());
                fOwner->BeginUpdate();
                for (TTreeListItemBase* it : items) fOwner->DoCheckboxClick(it, nullptr);
                fOwner->EndUpdate();
            }
            break;
        default:
            break;
    }
}
