#pragma once
// winbase: the root of every form of the framework: the scheme's colour and control font,
// keys, wheel turns and moves reported to the form events master, bounds kept on a monitor's
// work area, the process-wide maximum size, and fitting to the content.

#include <QPointer>

#include "platform/vcl/Forms.h"

// Caps for the size any framework form may be maximised or dragged to; 0 = none.
extern int MaxScreenWidth;
extern int MaxScreenHeight;

// A form that nobody owns when created with the application as owner: its creator frees it.
class TQuorBaseForm : public TForm {
public:
    explicit TQuorBaseForm(TComponent* owner);
    ~TQuorBaseForm() override;

    // The window appears and disappears without a fade (stored; the window manager decides).
    bool NoFadeEffects() const { return fNoFadeEffects; }
    void SetNoFadeEffects(bool value);
    // Drawing is on (WM_SETREDRAW 0 on a visible form switches it off).
    bool RedrawActive() const { return fRedrawActive; }

    // Moves (and for a sizeable form shrinks) proposed bounds onto the nearest work area.
    virtual void FitBoundsToMonitor(int& left, int& top, int& width, int& height);
    // Width and/or height from the content's extent plus the margins.
    virtual void SizeToContent(bool fitWidth, bool fitHeight, int marginX, int marginY);
    // Sizes to the content within the work area of the form's monitor.
    void FitToControls(int marginX, int marginY);

    void Loaded() override;

    // The native window the form is parented into (0: none). A form in a foreign window takes
    // the focus back when it is enabled again while no window of the program has it.
    WId ParentWindow() const { return fParentWindow; }
    void SetParentWindow(WId window);

protected:
    void showEvent(QShowEvent* e) override;
    void KeyDown(int& key, TShiftState shift) override;
    void KeyPress(int& key) override;
    bool DoMouseWheel(TShiftState shift, int wheelDelta, QPoint mousePos) override;
    void WndProc(TMessage& message) override;
    void moveEvent(QMoveEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    void ApplyMaxScreenSize();
    void DisplayChanged();

    bool fNoFadeEffects = false;
    bool fRedrawActive = true;
    int fDisplayHandler = 0;
    WId fParentWindow = 0;
    // The control inside that had the focus last.
    QPointer<QWidget> fLastFocused;
    QMetaObject::Connection fFocusWatch;
};
