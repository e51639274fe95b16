#pragma once
// Controls: what every control of the class library shares, over a QWidget: alignment,
// colours as TColor, bounds, and messages sent with Perform or posted with PostMessage.

#include <QColor>
#include <QEvent>
#include <QWidget>
#include <cstdint>
#include <utility>

#include "foundation/Basics.h"
#include "platform/vcl/Classes.h"

// TColor (foundation/Basics.h) is in Windows byte order (0x00BBGGRR); values with the high
// byte 0xFF name a system colour by its index.
constexpr TColor clBlack = 0x000000;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clNavy = 0x800000;
constexpr TColor clBtnFace = TColor(0xFF00000F);
constexpr TColor clWindow = TColor(0xFF000005);
constexpr TColor clWindowText = TColor(0xFF000008);
constexpr TColor clBtnText = TColor(0xFF000012);
QColor ColorToQColor(TColor color);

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

// Message numbers used with Perform and PostMessage.
constexpr uint32_t WM_CLOSE = 0x0010;
constexpr uint32_t WM_NEXTDLGCTL = 0x0028;
constexpr uint32_t WM_USER = 0x0400;

struct TMessage {
    uint32_t Msg = 0;
    uintptr_t WParam = 0;
    intptr_t LParam = 0;
    intptr_t Result = 0;
};

enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };

// The control part of a widget of the class library; reached from any QWidget with
// ControlOf. The widget stays the Qt object; this part adds what the Parts rely on.
class TControl : public TComponent {
public:
    TControl(TComponent* owner, QWidget* self) : TComponent(owner), fWidget(self) {}

    QWidget* Widget() const { return fWidget; }

    // Qt parent; a control that was not hidden shows with it.
    void SetParent(QWidget* parent);
    QWidget* Parent() const { return fWidget->parentWidget(); }
    void SetBounds(int left, int top, int width, int height);
    int Left() const { return fWidget->x(); }
    int Top() const { return fWidget->y(); }
    int Width() const { return fWidget->width(); }
    int Height() const { return fWidget->height(); }
    bool Visible() const { return fVisible; }
    void SetVisible(bool visible);

    TAlign Align() const { return fAlign; }
    // Re-arranges the parent's aligned controls.
    void SetAlign(TAlign align);

    TColor Color() const { return fColor; }
    // Fills the background with the colour.
    virtual void SetColor(TColor color);
    TColor FontColor() const { return fFontColor; }
    virtual void SetFontColor(TColor color);

    // Sends the message synchronously to WndProc; answers its Result.
    intptr_t Perform(uint32_t msg, uintptr_t wParam = 0, intptr_t lParam = 0);

protected:
    // Handles a message sent with Perform or posted with PostMessage; the base sets Result 0.
    virtual void WndProc(TMessage& message);
    // True for a message posted with PostMessage (asked without touching the control, which
    // may be half destroyed while Qt still sends events to the widget).
    static bool IsPostedMessage(const QEvent* event);
    // Hands a posted message to WndProc.
    void HandlePostedMessage(QEvent* event);

private:
    QWidget* fWidget;
    TAlign fAlign = alNone;
    TColor fColor = clBtnFace;
    TColor fFontColor = clWindowText;
    bool fVisible = true;
};

// The control part of a widget, or none when it is no control of ours.
inline TControl* ControlOf(QWidget* widget) { return dynamic_cast<TControl*>(widget); }

// Posts the message to the control: WndProc receives it from the event loop. Answers False
// for no control.
bool PostMessage(QWidget* control, uint32_t msg, uintptr_t wParam = 0, intptr_t lParam = 0);

// Lays out the aligned child controls of the container in the class library's order: top,
// bottom, left, right, then client, each group in creation order.
void AlignControls(QWidget* container);

// A control over a QWidget class: construct with the owner first, then the Qt arguments.
template <class Base>
class TVclWidget : public Base, public TControl {
public:
    template <class... Args>
    explicit TVclWidget(TComponent* owner, Args&&... args)
        : Base(std::forward<Args>(args)...), TControl(owner, this) {}

protected:
    bool event(QEvent* e) override {
        if (IsPostedMessage(e)) {
            HandlePostedMessage(e);
            return true;
        }
        return Base::event(e);
    }
    void resizeEvent(QResizeEvent* e) override {
        Base::resizeEvent(e);
        AlignControls(this);
    }
};
