/*
 * Keeps a scroll position over a content size that a descendant supplies, and shows it through two
 * scroll bars. Wheel steps, scroll codes and bar movements become a new position that goes through
 * SetScrollPos, which clamps it, stores it and calls UpdateScrollbars. That method decides which
 * bars are needed and writes range, steps and value back to them; fInUpdateScrollbars and blocked
 * signals keep those writes from returning as bar movements. The content size is cached, so
 * ContentSizeChanged has to be called when the content changes.
 */
#include "ui/lists/ScrollingCustomControl.h"

#include <QInputDevice>
#include <QScrollBar>
#include <QScroller>
#include <QStyle>
#include <QWheelEvent>
#include <algorithm>

TScrollingCustomControl::TScrollingCustomControl(TComponent* owner, QWidget* parent)
    : TVclWidget<QAbstractScrollArea>(owner, parent) {
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::Box);
    setLineWidth(1);
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this,
            [this](int v) { BarMoved(false, v); });
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this,
            [this](int v) { BarMoved(true, v); });
    for (QScrollBar* bar : {horizontalScrollBar(), verticalScrollBar()}) {
        connect(bar, &QScrollBar::sliderPressed, this, [this] { fDraggingSB = true; });
        connect(bar, &QScrollBar::sliderReleased, this, [this] { fDraggingSB = false; });
    }
    // Touch panning: the content follows the finger through the bars.
    for (const QInputDevice* d : QInputDevice::devices())
        if (d->type() == QInputDevice::DeviceType::TouchScreen) {
            // Qt's scroll area answers the pan gesture by setting the bar values, so a finger
            // arrives in BarMoved as a dragged slider does. One grab serves the viewport, hence
            // the break.
            QScroller::grabGesture(viewport(), QScroller::TouchGesture);
            break;
        }
}

void TScrollingCustomControl::SetBorderStyle(TBorderStyle value) {
    // A control has no sizeable or dialog border: those draw the single frame.
    if (value != bsNone) value = bsSingle;
    if (value == fBorderStyle) return;
    fBorderStyle = value;
    setFrameShape(value == bsSingle ? QFrame::Box : QFrame::NoFrame);
    // The frame takes its room from contentsRect, so the need for bars can change with it.
    UpdateScrollbars();
}

QSize TScrollingCustomControl::ClientSize() const { return viewport()->size(); }

void TScrollingCustomControl::GetContentRect(QRect& rect) {
    rect = QRect(QPoint(0, 0), ClientSize());
}

int TScrollingCustomControl::GetPageHeight() {
    QRect r;
    GetContentRect(r);
    return r.height();
}

// Without an override the content is empty: no bar is needed and the position clamps to 0, 0.
void TScrollingCustomControl::CalcScrollContentSize(QPoint& size) { size = QPoint(0, 0); }

QPoint TScrollingCustomControl::MaxScrollPos() {
    QRect r;
    GetContentRect(r);
    return QPoint(std::max(0, fContentSize.x() - r.width()),
                  std::max(0, fContentSize.y() - r.height()));
}

// The flag is true when the result is going to be stored and false for a mere read; here both are
// treated alike.
void TScrollingCustomControl::ClampScrollPos(QPoint& pos, bool) {
    const QPoint m = MaxScrollPos();
    pos.setX(std::max(0, std::min(pos.x(), m.x())));
    pos.setY(std::max(0, std::min(pos.y(), m.y())));
}

// Clamps a copy and leaves fScrollPos alone. With 500 stored and the maximum shrunk to 300 this
// answers 300, and 500 again once the content has grown back, unless SetScrollPos stored another
// value meanwhile.
QPoint TScrollingCustomControl::ScrollPos() {
    QPoint p = fScrollPos;
    ClampScrollPos(p, false);
    return p;
}

void TScrollingCustomControl::SetScrollPos(QPoint value) {
    fScrollPos = value;
    ClampScrollPos(fScrollPos, true);
    UpdateScrollbars();
}

void TScrollingCustomControl::SetScrollStepY(int value) {
    fScrollStepY = value;
    verticalScrollBar()->setSingleStep(value);
}

void TScrollingCustomControl::ContentSizeChanged() {
    CalcScrollContentSize(fContentSize);
    UpdateScrollbars();
}

void TScrollingCustomControl::SetShowScrollbarsIfNeeded(bool aValue) {
    if (aValue == fShowScrollbarsIfNeeded) return;
    // Set only during this call, so that an UpdateScrollbars override can tell a switch of this
    // property from other updates.
    fInSetShowScrollbarsIfNeeded = true;
    fShowScrollbarsIfNeeded = aValue;
    UpdateScrollbars();
    fInSetShowScrollbarsIfNeeded = false;
}

void TScrollingCustomControl::UpdateScrollbars() {
    // Changing a bar policy below can resize the viewport, and resizeEvent then calls back into
    // this method.
    if (fInUpdateScrollbars) return;
    fInUpdateScrollbars = true;
    const QPoint pos = ScrollPos();
    // The decision starts from the area without bars.
    const QRect area = contentsRect();
    int w = std::max(0, area.width()), h = std::max(0, area.height());
    const int extent = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    bool horizontal = false;
    // A bar on one axis takes room from the other and may make the second bar necessary. With a 17
    // pixel bar, an area of 200 x 100 and content of 190 x 150, the width fits at first; the
    // vertical bar leaves 183, less than 190, so a horizontal bar comes too and leaves a height of
    // 83. The ranges are then 7 and 67.
    if (w < fContentSize.x()) {
        horizontal = true;
        h -= extent;
    }
    if (h < fContentSize.y()) w -= extent;
    if (w < fContentSize.x() && !horizontal) h -= extent;
    w = std::max(0, w);
    h = std::max(0, h);
    fNeedsHorizontalScrollbar = w < fContentSize.x();
    fNeedsVerticalScrollbar = h < fContentSize.y();

    QScrollBar* hb = horizontalScrollBar();
    QScrollBar* vb = verticalScrollBar();
    const QSignalBlocker bh(hb), bv(vb);
    const bool showH = fShowScrollbarsIfNeeded && fNeedsHorizontalScrollbar;
    const bool showV = fShowScrollbarsIfNeeded && fNeedsVerticalScrollbar;
    setHorizontalScrollBarPolicy(showH ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(showV ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    // A bar that is not shown gets the range 0 to 0 and so holds the value 0; the real position
    // stays in fScrollPos.
    hb->setRange(0, showH ? fContentSize.x() - w : 0);
    hb->setPageStep(std::max(1, GetPageHeight()));
    hb->setSingleStep(fScrollStepX);
    hb->setValue(pos.x());
    vb->setRange(0, showV ? fContentSize.y() - h : 0);
    vb->setPageStep(std::max(1, GetPageHeight()));
    vb->setSingleStep(fScrollStepY);
    vb->setValue(pos.y());
    fInUpdateScrollbars = false;
    // With the bars' signals blocked Qt does not call scrollContentsBy, so the repaint is
    // requested here.
    viewport()->update();
}

void TScrollingCustomControl::BarMoved(bool vertical, int value) {
    if (fInUpdateScrollbars) return;
    // Starts from the current position so that the other axis keeps its value.
    QPoint p = ScrollPos();
    if (vertical)
        p.setY(value);
    else
        p.setX(value);
    SetScrollPos(p);
}

int TScrollingCustomControl::DoScroll(bool vertical, TScrollCode code, int pos) {
    const QPoint cur = ScrollPos();
    int c = vertical ? cur.y() : cur.x();
    QRect r;
    GetContentRect(r);
    const int m =
        std::max(0, vertical ? fContentSize.y() - r.height() : fContentSize.x() - r.width());
    const int step = vertical ? fScrollStepY : fScrollStepX;
    // Only scTrack sets this again, so any other code ends a drag. scEndScroll reaches the default
    // branch and does just that, without moving.
    fDraggingSB = false;
    switch (code) {
        case scLineUp:
            c -= step;
            break;
        case scLineDown:
            c += step;
            break;
        case scPageUp:
            c -= GetPageHeight();
            break;
        case scPageDown:
            c += GetPageHeight();
            break;
        case scPosition:  // Qt's bars carry the full int position
            c = pos;
            break;
        case scTrack:
            c = pos;
            fDraggingSB = true;
            break;
        case scTop:
            c = 0;
            break;
        case scBottom:
            c = m;
            break;
        default:
            break;
    }
    // Steps and pages may have overshot either end; SetScrollPos clamps them.
    SetScrollPos(vertical ? QPoint(cur.x(), c) : QPoint(c, cur.y()));
    return 0;
}

bool TScrollingCustomControl::DoMouseWheelMsg(int delta, bool shiftOnly, QPoint mousePos) {
    const QPoint old = ScrollPos();
    // The vertical axis is preferred; Shift chooses the horizontal one if that can scroll, and a
    // lone scrollable axis is used with or without Shift. The tests use the needed flags, not the
    // shown bars, so the wheel also works while the bars are hidden.
    QPoint p = old;
    if ((!shiftOnly || !fNeedsHorizontalScrollbar) && fNeedsVerticalScrollbar)
        p.ry() += delta < 0 ? fScrollStepY : -fScrollStepY;
    if ((!fNeedsVerticalScrollbar || shiftOnly) && fNeedsHorizontalScrollbar)
        p.rx() += delta < 0 ? fScrollStepX : -fScrollStepX;
    SetScrollPos(p);
    // Comparing clamped positions makes a step at the end of the range count as unhandled. The
    // event handler gets this answer by reference and can overrule it.
    bool handled = ScrollPos() != old;
    if (OnMouseWheel) OnMouseWheel(this, delta, mousePos, handled);
    return handled;
}

bool TScrollingCustomControl::DoMouseHWheelMsg(int delta) {
    const QPoint old = ScrollPos();
    QPoint p = old;
    if (fNeedsHorizontalScrollbar) p.rx() += delta < 0 ? -fScrollStepX : fScrollStepX;
    SetScrollPos(p);
    return ScrollPos() != old;
}

void TScrollingCustomControl::wheelEvent(QWheelEvent* e) {
    // High-resolution wheels and touchpads send parts of a notch: one step per full notch.
    const QPoint d = e->angleDelta();
    const bool shiftOnly = e->modifiers() == Qt::ShiftModifier;
    bool handled = false;
    bool stepped = false;
    if (d.y() != 0) {
        fWheelRest += d.y();
        // The remainder carries over between events: three deltas of 50 add up to 150, which gives
        // one step and leaves 30. The call stands before "|| handled" so that it still runs after
        // an earlier step was handled.
        while (std::abs(fWheelRest) >= 120) {
            const int one = fWheelRest > 0 ? 120 : -120;
            fWheelRest -= one;
            stepped = true;
            handled = DoMouseWheelMsg(one, shiftOnly, e->position().toPoint()) || handled;
        }
    } else if (d.x() != 0) {
        fHWheelRest += d.x();
        while (std::abs(fHWheelRest) >= 120) {
            const int one = fHWheelRest > 0 ? 120 : -120;
            fHWheelRest -= one;
            stepped = true;
            // Qt counts a tilt to the left as positive.
            handled = DoMouseHWheelMsg(-one) || handled;
        }
    }
    // A part of a notch that gave no step yet is accepted as well, otherwise the parent would
    // scroll on the pieces being collected here.
    if (handled || !stepped)
        e->accept();
    else
        e->ignore();  // at the range end the parent may scroll
}

void TScrollingCustomControl::resizeEvent(QResizeEvent* e) {
    TVclWidget<QAbstractScrollArea>::resizeEvent(e);
    UpdateScrollbars();
}

// Replaces Qt's handling because nothing is moved: the content is painted anew at ScrollPos.
void TScrollingCustomControl::scrollContentsBy(int, int) { viewport()->update(); }
