#pragma once
// A custom control that scrolls a virtual content area by its own scroll position instead of
// moving child windows: descendants paint their content shifted by ScrollPos. It owns the
// content size, keeps both scroll bars in step with content size, client size and position,
// handles the bars, the vertical and horizontal wheel and the pan gesture, and can hide its
// bars while still computing which ones would be needed.

#include <QAbstractScrollArea>
#include <QPoint>
#include <QRect>
#include <functional>

#include "platform/vcl/Controls.h"
#include "platform/vcl/Forms.h"

// Scroll codes of the scroll-bar messages.
enum TScrollCode {
    scLineUp,
    scLineDown,
    scPageUp,
    scPageDown,
    scPosition,
    scTrack,
    scTop,
    scBottom,
    scEndScroll
};

using TMouseWheelEvent =
    std::function<void(TObject* sender, int wheelDelta, QPoint mousePos, bool& handled)>;

class TScrollingCustomControl : public TVclWidget<QAbstractScrollArea> {
    Q_OBJECT
public:
    explicit TScrollingCustomControl(TComponent* owner, QWidget* parent = nullptr);

    // Read: the stored position clamped; write: stores, clamps and updates the bars.
    QPoint ScrollPos();
    void SetScrollPos(QPoint value);
    bool DraggingScrolblar() const { return fDraggingSB; }
    TMouseWheelEvent OnMouseWheel;
    TBorderStyle BorderStyle() const { return fBorderStyle; }
    void SetBorderStyle(TBorderStyle value);

    void ContentSizeChanged();
    QPoint ContentSize() const { return fContentSize; }
    QPoint MaxScrollPos();
    void SetShowScrollbarsIfNeeded(bool aValue);
    bool ShowScrollbarsIfNeeded() const { return fShowScrollbarsIfNeeded; }
    bool IsVerticalScrollbarHidden() const {
        return fNeedsVerticalScrollbar && !fShowScrollbarsIfNeeded;
    }
    bool NeedsHorizontalScrollbar() const { return fNeedsHorizontalScrollbar; }
    bool NeedsVerticalScrollbar() const { return fNeedsVerticalScrollbar; }
    int ScrollStepX() const { return fScrollStepX; }
    int ScrollStepY() const { return fScrollStepY; }
    void SetScrollStepY(int value);
    // Client size: the area inside the frame less the shown bars.
    QSize ClientSize() const;

    // A scroll-bar message for one axis; answers the message result.
    int DoScroll(bool vertical, TScrollCode code, int pos = 0);
    // A wheel step as the window message brings it (delta in 120ths of a notch, positive away
    // from the user); answers whether it was handled.
    bool DoMouseWheelMsg(int delta, bool shiftOnly, QPoint mousePos);
    bool DoMouseHWheelMsg(int delta);

protected:
    virtual void GetContentRect(QRect& rect);
    virtual int GetPageHeight();
    virtual void UpdateScrollbars();
    virtual void CalcScrollContentSize(QPoint& size);
    virtual void ClampScrollPos(QPoint& pos, bool aSet);

    void wheelEvent(QWheelEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void scrollContentsBy(int dx, int dy) override;
    bool fInSetShowScrollbarsIfNeeded = false;

private:
    void BarMoved(bool vertical, int value);

    QPoint fContentSize{0, 0};
    TBorderStyle fBorderStyle = bsSingle;
    bool fNeedsHorizontalScrollbar = false;
    bool fNeedsVerticalScrollbar = false;
    QPoint fScrollPos{0, 0};
    int fScrollStepX = 2;
    int fScrollStepY = 10;
    bool fDraggingSB = false;
    bool fShowScrollbarsIfNeeded = true;
    bool fInUpdateScrollbars = false;
    int fWheelRest = 0;
    int fHWheelRest = 0;
};
