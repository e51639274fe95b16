/*
 * Handles the header row of the list view: it finds the column under a point, turns mouse presses
 * into clicks, resizing or column moves, paints the captions and computes automatic column widths.
 * The base handler records the mouse position, the pressed buttons and a cached content size; the
 * header methods call it first and then add their own column state. A press stores the column and
 * whether its edge was hit, moves act on that stored state, and the release decides whether it was
 * a click and clears it. Hit testing and painting both walk the columns in display order and
 * subtract the horizontal scroll position after the fixed ones. Painting and measuring share one
 * routine, so a best width follows the same layout as the drawn caption.
 */
#include <QApplication>
#include <QStyle>
#include <QStyleHints>
#include <QStyleOptionHeader>
#include <algorithm>

#include "ui/lists/GeneralPaint.h"
#include "ui/lists/TreeListHandlers.h"
#include "ui/lists/TreeListviewBase.h"

namespace {
int DoubleClickTime() { return QGuiApplication::styleHints()->mouseDoubleClickInterval(); }
}  // namespace

// ---------------------------------------------------------------------------------------------
// Base handler

TBaseHandler::TBaseHandler(TTreeListviewBase* aOwner) : fOwner(aOwner) {}

// Computed lazily: the size is recalculated only while fContentSizeNeeded is set. The flag is
// cleared before the calculation, so a nested call would get the previous size instead of
// recursing.
QPoint TBaseHandler::ContentSize() {
    if (fContentSizeNeeded) {
        fContentSizeNeeded = false;
        CalcContentSize(fContentSize);
    }
    return fContentSize;
}

// With no text of its own, the base handler only empties the text and leaves the rectangle as the
// caller passed it.
void TBaseHandler::DoHintShow(QString& aText, QRect&) { aText.clear(); }

void TBaseHandler::DoMouseDown(TMouseButton aButton, TShiftState, int X, int Y) {
    SetMousePos(QPoint(X, Y));
    const QPoint scroll = fOwner->ScrollPos();
    fMouseIsDown[aButton] = true;
    // The press position is kept with the scroll offset added, so a later comparison must add the
    // current scroll offset too, as the drag test in the header's DoMouseMove does. The bounds
    // test below uses the plain position.
    fMouseDownPos[aButton] = QPoint(X, Y) + scroll;
    fMouseDownScrollPos[aButton] = scroll;
    fInBoundsOnMouseDown[aButton] = RectContains(fBounds, QPoint(X, Y));
}

void TBaseHandler::DoMouseMove(TShiftState, int X, int Y) { SetMousePos(QPoint(X, Y)); }

void TBaseHandler::DoMouseUp(TMouseButton aButton, TShiftState, int X, int Y) {
    SetMousePos(QPoint(X, Y));
    fMouseIsDown[aButton] = false;
}

// ---------------------------------------------------------------------------------------------
// Header

TListHeaderHandler::TListHeaderHandler(TTreeListviewBase* aOwner) : TBaseHandler(aOwner) {}

// The reach of the resize grip on either side of a column's right edge; GetColumnAt uses it for
// hit testing and Paint for the hot column.
int TListHeaderHandler::SizeGripWidth() const { return fOwner->TouchOptimized() ? 10 : 5; }

int TListHeaderHandler::TextHeightX() const { return QFontMetrics(fOwner->ColumnsFont()).height(); }

// Turns the owner's line break marker into CR LF, the form that HeaderLineCount counts and
// PaintColumnContent splits at. With "|" as the marker, "A|B|C" becomes three lines. An empty
// marker leaves the caption unchanged.
QString TListHeaderHandler::CaptionText(const TTreeListColumn* c) const {
    QString s = c->Caption();
    if (!fOwner->ColumnsLineBreak().isEmpty())
        s.replace(fOwner->ColumnsLineBreak(), QStringLiteral("\r\n"));
    return s;
}

// The largest number of caption lines among the visible columns, at least 1. Each CR adds a line,
// so this relies on the CR LF breaks made by CaptionText.
int TListHeaderHandler::HeaderLineCount() const {
    if (fSingleLine) return 1;
    int n = 1;
    TTreeListColumns* cols = fOwner->Columns();
    for (int i = 0; i < cols->Count(); ++i) {
        TTreeListColumn* c = cols->GetItem(i);
        if (!c->Visible()) continue;
        n = std::max(n, 1 + int(CaptionText(c).count(QLatin1Char('\r'))));
    }
    return n;
}

void TListHeaderHandler::CalcContentSize(QPoint& aSize) {
    TTreeListColumns* cols = fOwner->Columns();
    int w = 0;
    // When every column is fixed nothing can scroll sideways, so the content width stays 0.
    if (fOwner->ColumnsFixed() < cols->Count())
        for (int i = 0; i < cols->Count(); ++i)
            if (cols->GetItem(i)->Visible()) w += cols->GetItem(i)->Width();
    // A text height of 15 gives 27 for one line and 42 for two. With touch operation the 27 is
    // raised to 33.
    int h = fSingleLine ? TextHeightX() + 12 : TextHeightX() * HeaderLineCount() + 12;
    if (fOwner->TouchOptimized() && h < 34) h = 33;
    aSize = QPoint(w, h);
}

// Finds the visible column at a position, or null. Passing aInSizeRange also extends each sizeable
// column past its right edge by the grip width, and the flag then tells whether the grip was hit.
// aLeft gets the column's scrolled left edge and is not written when nothing is found.
TTreeListColumn* TListHeaderHandler::GetColumnAt(QPoint aPos, int* aLeft, bool* aInSizeRange) {
    if (aInSizeRange) *aInSizeRange = false;
    if (aPos.y() < fBounds.top() || aPos.y() >= RectBottom(fBounds)) return nullptr;
    TTreeListColumns* cols = fOwner->Columns();
    const int scrollX = fOwner->ScrollPos().x();
    const int grip = SizeGripWidth();
    int x = fBounds.left();
    int fixedEdge = fBounds.left();
    TTreeListColumn* result = nullptr;
    for (int si = 0; si < cols->Count(); ++si) {
        // From the first scrolling column on, positions shift by the scroll offset. fixedEdge
        // keeps the part of a column that has slid under the fixed ones from being hit.
        if (si == fOwner->ColumnsFixed()) {
            fixedEdge = x;
            x -= scrollX;
        }
        TTreeListColumn* c = cols->GetItemBySortIndex(si);
        if (!c || !c->Visible()) continue;
        const int g = c->Sizeable && aInSizeRange ? grip : 0;
        const bool hit = aPos.x() >= x && aPos.x() < x + c->Width() + g && aPos.x() >= fixedEdge;
        if (hit) {
            // With a grip of 5, a column from 0 to 100 is in its size range at 96 to 104.
            const bool inSize = aInSizeRange && c->Sizeable && aPos.x() > x + c->Width() - grip;
            if (!result) {
                result = c;
                if (aLeft) *aLeft = x;
                if (aInSizeRange) *aInSizeRange = inSize;
                if (!aInSizeRange) break;
            } else if (inSize) {
                // Two grips can overlap where a narrow column follows. The later one wins: with a
                // 4 wide column at 100, position 103 sizes that column, not the one ending at 100,
                // so a very narrow column can still be widened.
                result = c;
                if (aLeft) *aLeft = x;
                *aInSizeRange = true;
            }
        } else if (result) {
            break;
        }
        x += c->Width();
    }
    return result;
}

// Sums the widths of the visible columns in front by comparing sort indexes, so the loop order
// does not matter. The result counts from 0, not from the left of the bounds as in ColumnLeft. On
// false, aLeft is not written.
bool TListHeaderHandler::GetColumnDrawPos(const TTreeListColumn* aColumn, int& aLeft) {
    if (!aColumn || !aColumn->Visible() || aColumn->Index() < 0) return false;
    TTreeListColumns* cols = fOwner->Columns();
    aLeft = aColumn->SortIndex() < fOwner->ColumnsFixed() ? 0 : -fOwner->ScrollPos().x();
    for (int i = 0; i < cols->Count(); ++i) {
        TTreeListColumn* c = cols->GetItem(i);
        if (c->Visible() && c->SortIndex() < aColumn->SortIndex()) aLeft += c->Width();
    }
    return true;
}

// The column's left edge in the same coordinates as the mouse position, scrolled unless the column
// is fixed. A column missing from the visible ones gets the position after the last of them.
int TListHeaderHandler::ColumnLeft(TTreeListColumn* column) {
    int x = fBounds.left();
    if (column->SortIndex() >= fOwner->ColumnsFixed()) x -= fOwner->ScrollPos().x();
    for (TTreeListColumn* c : fOwner->Columns()->VisibleByDisplayOrder()) {
        if (c == column) break;
        x += c->Width();
    }
    return x;
}

// Measures by running the paint routine without a canvas; the very wide rectangle only supplies a
// left edge and the height.
int TListHeaderHandler::GetColumnBestSize(TTreeListColumn* aColumn) {
    return PaintColumnContent(nullptr, aColumn, true, HeaderLineCount(), stNormal,
                              MakeRect(0, fBounds.top(), 1 << 20, RectBottom(fBounds)));
}

void TListHeaderHandler::SetMousePos(QPoint aPos) {
    fMousePos = aPos;
    TrackColumnUnderMouse(false);
}

void TListHeaderHandler::TrackColumnUnderMouse(bool aForce) {
    if (!RectContains(fBounds, fMousePos)) {
        fColumnUnderMouse = nullptr;
        return;
    }
    const int scrollX = fOwner->ScrollPos().x();
    // While the mouse stays inside the remembered rectangle no new search is made. Once it leaves,
    // one forced call searches again, and being forced it updates the hint even if no column is
    // found. The rectangle includes the scroll offset, so the mouse position needs it added before
    // comparing.
    if (fColumnUnderMouse && !aForce) {
        const int cx = fMousePos.x() + scrollX;
        if (cx < fColumnUnderMouseRect.left() || cx >= RectRight(fColumnUnderMouseRect))
            TrackColumnUnderMouse(true);
        return;
    }
    int left = 0;
    fColumnUnderMouse = GetColumnAt(fMousePos, &left);
    if (fColumnUnderMouse)
        fColumnUnderMouseRect =
            MakeRect(left + scrollX, fBounds.top(), left + scrollX + fColumnUnderMouse->Width(),
                     RectBottom(fBounds));
    if (fColumnUnderMouse || aForce) fOwner->UpdateHint(false);
}

void TListHeaderHandler::DoHintShow(QString& aText, QRect& aRect) {
    aText.clear();
    if (fColumnUnderMouse) {
        fOwner->DoGetColumnHint(fColumnUnderMouse, aText);
        // Takes the scroll offset out again, as the remembered rectangle was stored with it added.
        aRect = fColumnUnderMouseRect.translated(-fOwner->ScrollPos().x(), 0);
    }
}

void TListHeaderHandler::DoMouseDown(TMouseButton aButton, TShiftState aShift, int X, int Y) {
    TBaseHandler::DoMouseDown(aButton, aShift, X, Y);
    bool inSize = false;
    TTreeListColumn* c = GetColumnAt(QPoint(X, Y), nullptr, &inSize);
    fMouseDownColumn[aButton] = c;
    fSizing = c && inSize;
    // Only a second left press on the grip of the same column within the double-click interval
    // counts. Zeroing the time keeps a third press from pairing with this one and makes DoMouseUp
    // ignore the release as a click; clearing fSizing stops further moves from resizing.
    if (aButton == mbLeft && fSizing && fLastMouseDownSizing && fLastMouseDownColumn == c &&
        fLastMouseDownTime != 0 && HandlerTickCount() < fLastMouseDownTime + uint64_t(DoubleClickTime())) {
        fLastMouseDownTime = 0;
        if (c->Sizeable) fOwner->DoColumnSizeDblClick(c);
        fSizing = false;
        return;
    }
    if (aButton != mbLeft) {
        fLastMouseDownTime = 0;
    } else {
        fLastMouseDownTime = HandlerTickCount();
        // Zero means that no earlier press counts, so a real tick count of 0 is stored as 1.
        if (fLastMouseDownTime == 0) fLastMouseDownTime = 1;
        fLastMouseDownColumn = c;
        fLastMouseDownSizing = fSizing;
    }
}

void TListHeaderHandler::DoMouseMove(TShiftState aShift, int X, int Y) {
    TBaseHandler::DoMouseMove(aShift, X, Y);
    if (!fMouseIsDown[mbLeft]) {
        bool inSize = false;
        GetColumnAt(QPoint(X, Y), nullptr, &inSize);
        fCursor = inSize ? Qt::SplitHCursor : Qt::ArrowCursor;
        return;
    }
    TTreeListColumn* c = fMouseDownColumn[mbLeft];
    if (!c) return;
    if (fSizing) {
        // The right edge follows the mouse: with the column's left edge at 120 and the mouse at
        // 200 the width becomes 80, but not less than the owner's minimum.
        c->SetWidth(std::max(X - ColumnLeft(c), fOwner->ColumnTrackWidthMin()));
        return;
    }
    if (!fDragging && fOwner->FullDrag()) {
        const int cx = X + fOwner->ScrollPos().x();
        // Only horizontal travel beyond the drag distance starts a move, so a slightly shaky press
        // still ends as a click.
        if (std::abs(cx - fMouseDownPos[mbLeft].x()) > fOwner->DragDistance()) {
            fDragging = true;
            fDraggingLastPos = c->SortIndex();
            fCursor = Qt::DragMoveCursor;
        }
    }
    if (fDragging && fOwner->FullDrag()) {
        int left = 0;
        TTreeListColumn* target = GetColumnAt(QPoint(X, Y), &left);
        if (!target || target->SortIndex() == fDraggingLastPos) return;
        // Waits until the mouse is where the dragged column will lie if it starts at the target's
        // left edge. A 50 wide column dragged left over a 200 wide one at 0 moves only once X is
        // below 50; moved at 190, it would not be under the mouse.
        if (X >= left + c->Width()) return;
        bool allowed = true;
        const int to = target->SortIndex();
        fOwner->DoColumnMove(c, to, allowed);
        if (allowed) c->SetSortIndex(to);
        // Remembered even when the owner refuses, so the same position is not asked for again on
        // every mouse move.
        fDraggingLastPos = to;
    }
}

void TListHeaderHandler::DoMouseUp(TMouseButton aButton, TShiftState aShift, int X, int Y) {
    TBaseHandler::DoMouseUp(aButton, aShift, X, Y);
    TTreeListColumn* pressed = fMouseDownColumn[aButton];
    // Must be worked out before the state below is cleared. The time is zero after a double-click
    // on a grip, where fSizing is already off again, or after another button was pressed
    // meanwhile; neither release is a left click. The owner is notified last, when the header no
    // longer counts as pressed, sizing or dragging.
    const bool click = fOwner->ColumnClick() && !fDragging && !fSizing && pressed &&
                       (aButton != mbLeft || fLastMouseDownTime != 0) &&
                       GetColumnAt(QPoint(X, Y)) == pressed;
    fMouseDownColumn[aButton] = nullptr;
    fSizing = false;
    if (fDragging) fCursor = Qt::ArrowCursor;
    fDragging = false;
    if (!click) return;
    if (aButton == mbLeft) fOwner->DoColumnClick(pressed);
    if (aButton == mbRight) fOwner->DoColumnRightClick(pressed);
}

void TListHeaderHandler::Paint(QPainter* canvas) {
    canvas->save();
    canvas->setFont(fOwner->ColumnsFont());
    canvas->setClipRect(fBounds, Qt::IntersectClip);
    const int lines = HeaderLineCount();
    // Shifts the hot test left by the grip width, so a column stays hot while the mouse is on the
    // grip beyond its edge: with a grip of 5, position 103 tests as 98. Close to the left border
    // there is no shift, as the test point would fall in front of the first column.
    const int offset = fMousePos.x() - fBounds.left() > SizeGripWidth() ? SizeGripWidth() : 0;
    TTreeListColumns* cols = fOwner->Columns();
    int x = fBounds.left();
    const int scrollX = fOwner->ScrollPos().x();
    TTreeListColumn* pressed = fMouseDownColumn[mbLeft];
    for (int si = 0; si < cols->Count(); ++si) {
        if (si == fOwner->ColumnsFixed() && si > 0) {
            // Replaces the clip with the area right of the fixed columns, so that scrolled columns
            // cannot paint over them.
            canvas->setClipRect(
                MakeRect(x, fBounds.top(), RectRight(fBounds), RectBottom(fBounds)));
            x -= scrollX;
        } else if (si == fOwner->ColumnsFixed()) {
            x -= scrollX;
        }
        TTreeListColumn* c = cols->GetItemBySortIndex(si);
        if (!c || !c->Visible()) continue;
        const QRect r = MakeRect(x, fBounds.top(), x + c->Width(), RectBottom(fBounds));
        x += c->Width();
        if (RectRight(r) < 0 || r.left() >= RectRight(fBounds)) continue;
        int state = stNormal;
        if (fOwner->ColumnClick()) {
            // While a column is held, only that one stands out: hot when sizing, otherwise
            // pressed. With none held, a left press that began outside the header keeps its
            // columns from turning hot.
            if (pressed) {
                if (pressed == c) state = fSizing ? stHot : stPressed;
            } else if (RectContains(fBounds, fMousePos) &&
                       (!fMouseIsDown[mbLeft] || fInBoundsOnMouseDown[mbLeft]) &&
                       RectContains(r, QPoint(fMousePos.x() - offset, fMousePos.y()))) {
                state = stHot;
            }
        }
        PaintColumnBackground(canvas, r, state);
        PaintColumnContent(canvas, c, false, lines, state, r);
    }
    // Fills the rest of the row behind the last column with an empty section.
    if (x < RectRight(fBounds))
        PaintColumnBackground(
            canvas, MakeRect(x, fBounds.top(), RectRight(fBounds), RectBottom(fBounds)), stNormal);
    canvas->restore();
}

void TListHeaderHandler::PaintColumnBackground(QPainter* canvas, const QRect& r, int state) {
    QStyleOptionHeader opt;
    opt.rect = r;
    opt.state = QStyle::State_Enabled | QStyle::State_Raised | QStyle::State_Horizontal;
    if (state == stHot) opt.state |= QStyle::State_MouseOver;
    if (state == stPressed) opt.state |= QStyle::State_Sunken;
    opt.position = QStyleOptionHeader::Middle;
    QApplication::style()->drawControl(QStyle::CE_HeaderSection, &opt, canvas, fOwner);
}

// Draws a triangle 9 wide and 5 high, centred vertically. The left edge moves on by 14, the mark
// and a gap of 5, when only measuring too, so that both passes lay out alike.
void TListHeaderHandler::PaintSortMark(QPainter* canvas, bool measureOnly, QRect& r,
                                       bool ascending) {
    if (!measureOnly && canvas) {
        const int x = r.left();
        const int y = r.top() + (r.height() - 4) / 2;
        QPolygon tri;
        if (ascending)
            tri << QPoint(x + 4, y) << QPoint(x, y + 4) << QPoint(x + 8, y + 4);
        else
            tri << QPoint(x, y) << QPoint(x + 8, y) << QPoint(x + 4, y + 4);
        canvas->save();
        canvas->setPen(Qt::black);
        canvas->setBrush(Qt::black);
        canvas->drawPolygon(tri);
        canvas->restore();
    }
    r.setLeft(r.left() + 9 + 5);
}

void TListHeaderHandler::PaintCaptionLine(QPainter* canvas, const QString& text, TAlignment a,
                                          const QRect& r, bool vcenter) {
    // The text is fitted with the canvas font, which Paint has set to the columns' font.
    const QString cut = TGeneralPaint::GetPunktPunktText(text, canvas->font(), r.width());
    if (cut.isEmpty()) return;
    int flags = Qt::TextSingleLine | (vcenter ? Qt::AlignVCenter : Qt::AlignTop);
    flags |= a == taRightJustify ? Qt::AlignRight
             : a == taCenter     ? Qt::AlignHCenter
                                 : Qt::AlignLeft;
    canvas->save();
    canvas->setPen(Qt::black);
    const TUnmirroredArea reading(canvas, r);
    canvas->drawText(r, flags, cut);
    canvas->restore();
}

// Lays out sort mark, image and caption from left to right, each moving the left edge of what
// remains. When measuring, the result is the full width needed: a caption of 80 alone gives 92,
// with the sort mark 106. When painting, the text width stays 0 and Paint ignores the result.
int TListHeaderHandler::PaintColumnContent(QPainter* canvas, TTreeListColumn* c, bool measureOnly,
                                           int lines, int, QRect r) {
    const QFontMetrics fm(fOwner->ColumnsFont());
    QRect content = r.adjusted(6, 0, -6, 0);
    const int columnLeft = r.left();
    if (c->Index() == fOwner->SortColumn())
        PaintSortMark(canvas, measureOnly, content, fOwner->SortUp());
    TTreeListImages* images = fOwner->ColumnsImageList();
    if (images && c->ImageIndex() >= 0 && c->ImageIndex() < images->Count()) {
        if (!measureOnly && canvas) {
            const QImage& image = images->Images[size_t(c->ImageIndex())];
            const QPoint at(content.left(),
                            content.top() + (content.height() - images->Height()) / 2);
            const TUnmirroredArea picture(canvas, QRect(at, image.size()));
            canvas->drawImage(at, image);
        }
        content.setLeft(content.left() + images->Width() + 6);
    }
    content.setBottom(content.bottom() - 2);
    int textWidth = 0;
    const QString caption = CaptionText(c);
    if (fSingleLine) {
        QString one = caption;
        one.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
        if (measureOnly)
            textWidth = fm.horizontalAdvance(one);
        else
            PaintCaptionLine(canvas, one, c->Alignment, content, true);
    } else {
        const QStringList parts = caption.split(QStringLiteral("\r\n"));
        const int lh = fm.height();
        // The block has room for the tallest caption of the header and is centred; a shorter
        // caption is aligned inside it. With 3 lines of 15 in a height of 55 the block starts at
        // 5, and a single line starts at 5, 20 or 35 for top, centre or bottom.
        const int blockTop = content.top() + (content.height() - lines * lh) / 2;
        const int own = int(parts.size()) * lh;
        int top = blockTop;
        if (c->AlignmentV == tlCenter) top = blockTop + (lines * lh - own) / 2;
        if (c->AlignmentV == tlBottom) top = blockTop + lines * lh - own;
        for (const QString& line : parts) {
            if (measureOnly)
                textWidth = std::max(textWidth, fm.horizontalAdvance(line));
            else
                PaintCaptionLine(canvas, line, c->Alignment,
                                 MakeRect(content.left(), top, RectRight(content), top + lh),
                                 false);
            top += lh;
        }
    }
    return textWidth + (content.left() - columnLeft) + 6;
}

void TListHeaderHandler::CalculateAutoSizeHeaderWidth() {
    TTreeListColumns* cols = fOwner->Columns();
    TTreeListColumn* last = cols->GetLastVisibleColumn(true);
    // Falls back to the owner's client width while the header has no width of its own.
    const int headerWidth = fBounds.width() > 0 ? fBounds.width() : fOwner->ClientSize().width();
    fOwner->BeginUpdate();
    int s = 0, n = 0;
    std::vector<TTreeListColumn*> fill;
    for (int i = 0; i < cols->Count(); ++i) {
        TTreeListColumn* c = cols->GetItem(i);
        if (!c->Visible()) continue;
        if (c->AutoSize) {
            int floor = 0;
            // The last column takes at least what the columns counted so far leave free. Fill
            // columns are not in that sum, as their widths are set only after this loop.
            if (fOwner->LastColumnFull() && c == last)
                floor = std::max(0, std::max(GetColumnBestSize(c), headerWidth - s));
            switch (c->AutoSizeMode()) {
                case TAutoSizeMode::fill:
                    ++n;
                    fill.push_back(c);
                    // Continues the column loop, not just the switch, so a fill column's old width
                    // is not added to the used width.
                    continue;
                case TAutoSizeMode::caption:
                    c->SetWidth(std::max(6, std::max(floor, GetColumnBestSize(c))));
                    break;
                case TAutoSizeMode::items:
                    c->SetWidth(
                        std::max(6, std::max({floor, GetColumnBestSize(c),
                                              fOwner->ItemsHandler()->GetColumnBestSize(c)})));
                    break;
            }
        }
        s += c->Width();
    }
    int r = std::max(0, headerWidth - s);
    for (TTreeListColumn* c : fill) {
        // Dividing what is left by the columns still to come passes the rounding rest on: 100 over
        // three columns gives 33, 33 and 34. With no space left each still gets the minimum of 6,
        // so the sum may then exceed the header width.
        const int w = r / n;
        c->SetWidth(std::max(6, w));
        r -= w;
        --n;
    }
    fOwner->EndUpdate();
}
