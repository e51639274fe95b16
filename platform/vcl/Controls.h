#pragma once
// Controls: what every control of the class library shares, over a QWidget: owner apart from
// parent, alignment on the client rectangle with anchors and size constraints, colours and
// fonts, the tab order, and messages sent with Perform or posted with PostMessage.

#include <QColor>
#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QWidget>
#include <cstdint>
#include <utility>
#include <vector>

#include "foundation/Basics.h"
#include "foundation/kBasics.h"
#include "platform/gfx/Graphics.h"
#include "platform/vcl/Classes.h"
#include "platform/vcl/Keys.h"
#include "platform/vcl/Messages.h"

// Focusing a hidden or disabled control; callers that may meet one filter it by type.
KARVELL_DECLARE_EXCEPTION(EFocusNotPossible, EInvalidOperation);

// Modal results of forms and buttons.
using TModalResult = int;
constexpr TModalResult mrNone = 0;
constexpr TModalResult mrOk = 1;
constexpr TModalResult mrCancel = 2;
constexpr TModalResult mrAbort = 3;
constexpr TModalResult mrRetry = 4;
constexpr TModalResult mrIgnore = 5;
constexpr TModalResult mrYes = 6;
constexpr TModalResult mrNo = 7;
constexpr TModalResult mrClose = 8;

enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient, alCustom };

enum TAnchorKind { akLeft = 1, akTop = 2, akRight = 4, akBottom = 8 };

// How a control reads and aligns: bdRightToLeft reads from the right and mirrors alignment;
// the other two right-to-left modes only read from the right.
enum TBiDiMode { bdLeftToRight, bdRightToLeft, bdRightToLeftNoAlign, bdRightToLeftReadingOnly };
using TAnchors = int;

// Limits of a control's size; 0 means no limit.
struct TSizeConstraints {
    int MinWidth = 0;
    int MinHeight = 0;
    int MaxWidth = 0;
    int MaxHeight = 0;
};

enum TMouseButton { mbLeft, mbRight, mbMiddle };

// Screen cursors by their numbers (crDefault, crHourGlass and crAppStart are the foundation's).
using TCursor = int;
constexpr TCursor crNone = -1, crArrow = -2, crCross = -3, crIBeam = -4, crSizeNESW = -6,
                  crSizeNS = -7, crSizeNWSE = -8, crSizeWE = -9, crUpArrow = -10, crDrag = -12,
                  crNoDrop = -13, crHSplit = -14, crVSplit = -15, crSQLWait = -17, crNo = -18,
                  crHelp = -20, crHandPoint = -21, crSizeAll = -22;
Qt::CursorShape CursorToQt(TCursor cursor);

using TMouseEvent =
    std::function<void(TObject* sender, TMouseButton button, TShiftState shift, int x, int y)>;
using TMouseMoveEvent = std::function<void(TObject* sender, TShiftState shift, int x, int y)>;
using TKeyNotifyEvent = std::function<void(TObject* sender, int& key, TShiftState shift)>;
using TKeyPressEvent = std::function<void(TObject* sender, int& key)>;
// A context-menu request at mousePos (client coordinates; (-1, -1) from the keyboard).
using TContextPopupEvent = std::function<void(TObject* sender, QPoint mousePos, bool& handled)>;

class TPopupMenu;

// A text property the translator reads and replaces by name: a text, the lines of a string
// list, a font, or a collection whose items each carry one text (ItemName).
struct TTextProperty {
    enum TKind { tpText, tpLines, tpFont, tpCollection };
    QString Name;
    TKind Kind = tpText;
    QString ItemName;
    // tpText
    std::function<QString()> Get;
    std::function<void(const QString&)> Set;
    // tpLines and tpCollection
    std::function<QStringList()> GetLines;
    std::function<void(const QStringList&)> SetLines;
    // tpFont
    std::function<TFont()> GetFont;
    std::function<void(const TFont&)> SetFont;

    static TTextProperty Text(const QString& name, std::function<QString()> get,
                              std::function<void(const QString&)> set);
    static TTextProperty Lines(const QString& name, std::function<QStringList()> get,
                               std::function<void(const QStringList&)> set);
    static TTextProperty Collection(const QString& name, const QString& itemName,
                                    std::function<QStringList()> get,
                                    std::function<void(const QStringList&)> set);
};

// The control part of a widget of the class library; reached from any QWidget with
// ControlOf. The widget stays the Qt object; this part adds the library's rules.
class TControl : public TComponent {
public:
    TControl(TComponent* owner, QWidget* self);
    ~TControl() override;

    QWidget* Widget() const { return fWidget; }

    // Qt parent; a control that was not hidden shows with it.
    void SetParent(QWidget* parent);
    QWidget* Parent() const { return fWidget->parentWidget(); }
    // The parent when it is a control of ours.
    TControl* ParentControl() const;
    // The child controls in creation order.
    int ControlCount() const;
    TControl* Controls(int index) const;

    // Bounds within the size constraints; aligned siblings are arranged again.
    void SetBounds(int left, int top, int width, int height);
    QRect BoundsRect() const { return fWidget->geometry(); }
    // Where SetBounds put it: for a window the client origin, never the window manager's frame,
    // so that a stored position comes back without drifting by the frame.
    int Left() const { return fWidget->geometry().x(); }
    int Top() const { return fWidget->geometry().y(); }
    int Width() const { return fWidget->width(); }
    int Height() const { return fWidget->height(); }
    void SetLeft(int v) { SetBounds(v, Top(), Width(), Height()); }
    void SetTop(int v) { SetBounds(Left(), v, Width(), Height()); }
    void SetWidth(int v) { SetBounds(Left(), Top(), v, Height()); }
    void SetHeight(int v) { SetBounds(Left(), Top(), Width(), v); }
    // The area the children are aligned in, in the control's own coordinates.
    virtual QRect ClientRect() const { return fWidget->contentsRect(); }
    int ClientWidth() const { return ClientRect().width(); }
    int ClientHeight() const { return ClientRect().height(); }

    bool Visible() const { return fVisible; }
    void SetVisible(bool visible);
    bool Enabled() const { return fWidget->isEnabled(); }
    void SetEnabled(bool enabled);
    // Visible and enabled with all its parents, and able to take the focus.
    virtual bool CanFocus() const;
    // Takes the keyboard focus; a control that cannot raises EFocusNotPossible.
    virtual void SetFocus();
    bool Focused() const { return fWidget->hasFocus(); }

    TAlign Align() const { return fAlign; }
    // Re-arranges the parent's aligned controls.
    void SetAlign(TAlign align);
    TAnchors Anchors() const { return fAnchors; }
    void SetAnchors(TAnchors anchors);
    const TSizeConstraints& Constraints() const { return fConstraints; }
    void SetConstraints(const TSizeConstraints& constraints);
    // While disabled (counted), the children are not arranged; the last enable arranges them.
    void DisableAlign() { ++fAlignDisabled; }
    void EnableAlign();
    bool AlignDisabled() const { return fAlignDisabled > 0; }
    void Realign();

    // Right-to-left reading is Qt's layout direction of the widget, which its children take
    // unless they were given one of their own.
    TBiDiMode BiDiMode() const { return fBiDiMode; }
    void SetBiDiMode(TBiDiMode mode);
    bool UseRightToLeftReading() const { return fBiDiMode != bdLeftToRight; }
    bool UseRightToLeftAlignment() const { return fBiDiMode == bdRightToLeft; }
    // Every control inside takes this one's mode.
    void ApplyBiDiModeToChildren();
    // Mirrors the children within the client area: the left edge becomes the right one, left
    // and right alignment swap and so do a single left or right anchor; with allLevels the
    // children's children too. A container that places some of its children itself places
    // them again instead.
    virtual void FlipChildren(bool allLevels);

    // Scales the control by m / d for another screen resolution: the children first, then
    // its bounds (a window keeps its place) and a font of its own.
    void ScaleBy(int m, int d) { ChangeScale(m, d); }
    virtual void ChangeScale(int m, int d);

    TColor Color() const { return fColor; }
    // Fills the background with the colour.
    virtual void SetColor(TColor color);
    TColor FontColor() const { return fFont.Color; }
    virtual void SetFontColor(TColor color);
    const TFont& Font() const { return fFont; }
    virtual void SetFont(const TFont& font);
    QString Hint() const { return fHint; }
    void SetHint(const QString& hint);
    bool ShowHint() const { return fShowHint; }
    void SetShowHint(bool value);
    TCursor Cursor() const { return fCursor; }
    void SetCursor(TCursor cursor);

    // The position among its siblings in the tab order, and whether Tab stops here.
    int TabOrder() const;
    void SetTabOrder(int order);
    bool TabStop() const { return fTabStop; }
    void SetTabStop(bool value);

    // Sends the message synchronously to WndProc; answers its Result.
    intptr_t Perform(uint32_t msg, uintptr_t wParam = 0, intptr_t lParam = 0);

    // A focused control that takes Enter itself as a dialog key (a button clicks).
    virtual bool HandleDialogEnter() { return false; }
    // A form previewing its controls' keys sees them here first; the base passes them on.
    virtual void PreviewKeyDown(int&, TShiftState) {}
    virtual void PreviewKeyPress(int&) {}
    // The control a form without an active control starts on (a bottom panel's button).
    virtual TControl* FormActiveControl() const { return nullptr; }
    // A window hands a modal result chosen inside it to its modal loop (forms do).
    virtual void TakeModalResult(TModalResult) {}
    // Clicks as the user would.
    virtual void Click();
    // Hint and Font.
    void GetTextProperties(TTextProperties& list) override;

    TNotifyEvent OnClick;
    TNotifyEvent OnDblClick;
    TNotifyEvent OnResize;
    TNotifyEvent OnEnter;
    TNotifyEvent OnExit;
    TMouseEvent OnMouseDown;
    TMouseEvent OnMouseUp;
    TMouseMoveEvent OnMouseMove;
    TKeyNotifyEvent OnKeyDown;
    TKeyNotifyEvent OnKeyUp;
    TKeyPressEvent OnKeyPress;
    TContextPopupEvent OnContextPopup;

    // The menu a context request shows when DoContextPopup leaves it (cleared when it goes).
    TPopupMenu* PopupMenu() const { return fPopupMenu; }
    void SetPopupMenu(TPopupMenu* menu);
    // Runs a context request: DoContextPopup, then the PopupMenu at globalPos (for the keyboard,
    // the control's top-left). Answers whether the request was taken.
    bool ContextPopup(QPoint mousePos, QPoint globalPos);

    // Keys go through KeyDown and KeyPress (a form previewing keys sees them itself).
    virtual bool WantsKeyHooks() const { return true; }
    // Used by the widget template; not for callers.
    bool DispatchQtEvent(QEvent* e);
    void AfterResize();

protected:
    // Handles a message sent with Perform or posted with PostMessage; the base answers the
    // library's notifications and sets Result 0 for the rest.
    virtual void WndProc(TMessage& message);
    // True for a message posted with PostMessage (asked without touching the control, which
    // may be half destroyed while Qt still sends events to the widget).
    static bool IsPostedMessage(const QEvent* event);
    // Hands a posted message to WndProc.
    void HandlePostedMessage(QEvent* event);

    // Input hooks; each fires the event of the same name. A key set to 0 goes no further.
    virtual void MouseDown(TMouseButton button, TShiftState shift, int x, int y);
    virtual void MouseUp(TMouseButton button, TShiftState shift, int x, int y);
    virtual void MouseMove(TShiftState shift, int x, int y);
    virtual void DblClick();
    virtual void KeyDown(int& key, TShiftState shift);
    virtual void KeyUp(int& key, TShiftState shift);
    virtual void KeyPress(int& key);
    // Answers whether the turn was used; the base hands it to nobody.
    virtual bool DoMouseWheel(TShiftState shift, int wheelDelta, QPoint mousePos);
    virtual void Resize();
    virtual void DoEnter();
    virtual void DoExit();
    // The base fires OnContextPopup.
    virtual void DoContextPopup(QPoint mousePos, bool& handled);
    void Notification(TComponent* component, TOperation operation) override;

private:
    friend void AlignControls(QWidget* container);
    void RememberAnchors();
    bool DispatchInput(QEvent* e);
    void ApplyConstraints(int& width, int& height) const;

    QWidget* fWidget;
    TAlign fAlign = alNone;
    TAnchors fAnchors = akLeft | akTop;
    TBiDiMode fBiDiMode = bdLeftToRight;
    TSizeConstraints fConstraints;
    TColor fColor = clBtnFace;
    TFont fFont;
    QString fHint;
    bool fShowHint = false;
    TCursor fCursor = crDefault;
    bool fVisible = true;
    bool fTabStop = true;
    int fAlignDisabled = 0;
    bool fPressed = false;
    TPopupMenu* fPopupMenu = nullptr;
    // The distances kept by the right and bottom anchors: parent size and bounds when set.
    QSize fAnchorParentSize;
    QRect fAnchorBounds;
    bool fAnchoring = false;
};

// Runs an event handler; an exception it raises goes to the application's handler and never
// unwinds through Qt's frames. Without an application it goes to the error report.
void CallHandler(const std::function<void()>& handler);
// The application installs where handler exceptions go.
void SetHandlerExceptionHook(std::function<void(const std::exception&)> hook);

// The control part of a widget, or none when it is no control of ours.
inline TControl* ControlOf(QWidget* widget) { return dynamic_cast<TControl*>(widget); }

// Posts the message to the control: WndProc receives it from the event loop. Answers False
// for no control; a message to a control freed before it arrives is dropped.
bool PostMessage(QWidget* control, uint32_t msg, uintptr_t wParam = 0, intptr_t lParam = 0);

// Lays out the child controls of the container: the aligned ones on its client rectangle in
// the order top, bottom, left, right, client (each group by position, then creation order),
// the others by their anchors.
void AlignControls(QWidget* container);

// The controls of the container in tab order, depth first; with checkTabStop only those that
// can take the focus and stop Tab.
std::vector<TControl*> TabOrderList(QWidget* container, bool checkTabStop);
// The next (or previous) control after the current one in the container's tab order,
// wrapping around; none when nothing can take the focus.
TControl* FindNextControl(QWidget* container, QWidget* current, bool goForward, bool checkTabStop);

// A control over a QWidget class: construct with the owner first, then the Qt arguments.
template <class Base>
class TVclWidget : public Base, public TControl {
public:
    template <class... Args>
    explicit TVclWidget(TComponent* owner, Args&&... args)
        : Base(std::forward<Args>(args)...), TControl(owner, this) {}
    // The owned components go while the widget is whole.
    ~TVclWidget() override { DestroyComponents(); }

protected:
    bool event(QEvent* e) override {
        if (IsPostedMessage(e)) {
            HandlePostedMessage(e);
            return true;
        }
        if (DispatchQtEvent(e)) return true;
        return Base::event(e);
    }
    void resizeEvent(QResizeEvent* e) override {
        Base::resizeEvent(e);
        AfterResize();
    }
};

// A plain windowed container.
class TWinControl : public TVclWidget<QWidget> {
public:
    explicit TWinControl(TComponent* owner) : TVclWidget<QWidget>(owner) {}
};

// A windowed control that paints itself on its canvas.
class TCustomControl : public TWinControl {
public:
    explicit TCustomControl(TComponent* owner);
    TCanvas& Canvas() { return fCanvas; }

protected:
    // Paints the control; the canvas draws on it only during the call.
    virtual void Paint() {}
    void paintEvent(QPaintEvent* e) override;

private:
    TCanvas fCanvas;
};

// A control without a window of its own: it paints on its canvas and takes no focus.
class TGraphicControl : public TVclWidget<QWidget> {
public:
    explicit TGraphicControl(TComponent* owner);
    TCanvas& Canvas() { return fCanvas; }
    bool CanFocus() const override { return false; }

protected:
    virtual void Paint() {}
    void paintEvent(QPaintEvent* e) override;

private:
    TCanvas fCanvas;
};

// A scroll bar of a scrolling control: the range is the content's extent; a range above the
// client size shows the bar.
struct TControlScrollBar {
    int Range = 0;
    int Position = 0;
    int Increment = 8;
    bool Visible = true;
};

class QScrollBar;

// A container that scrolls its children: moving the position moves every child control.
class TScrollingWinControl : public TWinControl {
public:
    explicit TScrollingWinControl(TComponent* owner);

    const TControlScrollBar& HorzScrollBar() const { return fHorz; }
    const TControlScrollBar& VertScrollBar() const { return fVert; }
    void SetHorzRange(int range);
    void SetVertRange(int range);
    void SetHorzPosition(int position);
    void SetVertPosition(int position);
    // With AutoScroll the ranges follow the children's extent.
    bool AutoScroll() const { return fAutoScroll; }
    void SetAutoScroll(bool value);
    // Scrolls so that the control lies inside the client area.
    void ScrollInView(TControl* control);
    QRect ClientRect() const override;
    bool IsHorzBarShown() const;
    bool IsVertBarShown() const;

protected:
    void resizeEvent(QResizeEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;

private:
    void UpdateBars();
    void ScrollBy(int dx, int dy);
    void CalcAutoRange();

    TControlScrollBar fHorz, fVert;
    QScrollBar* fHorzBar;
    QScrollBar* fVertBar;
    bool fAutoScroll = false;
    bool fUpdating = false;
};
