#pragma once
// Forms: top-level forms with the class library's modal loop and modal results, and the
// application object over QApplication.

#include <QApplication>
#include <QEventLoop>
#include <exception>
#include <functional>
#include <memory>

#include "platform/vcl/Controls.h"
#include "platform/vcl/Menus.h"

enum TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog };
// The border of a control: bsNone or bsSingle.
using TBorderStyle = TFormBorderStyle;
// poDefaultPosOnly: where the platform (the window manager) puts a new window.
enum TPosition { poDesigned, poScreenCenter, poMainFormCenter, poDefaultPosOnly };
// The monitor a centred form goes to: the primary one, the main form's or the active form's
// (each falling back to the primary one when that form is not shown).
enum TDefaultMonitor { dmPrimary, dmMainForm, dmActiveForm };
enum TCloseAction { caNone, caHide, caFree, caMinimize };

// A top-level window. Hidden until shown; ShowModal runs a loop of its own that ends when
// ModalResult becomes non-zero (closing the window gives mrCancel). Its scroll ranges keep
// content reachable that does not fit on the screen.
class TForm : public TScrollingWinControl {
public:
    explicit TForm(TComponent* owner);
    ~TForm() override;

    QString Caption() const { return windowTitle(); }
    void SetCaption(const QString& caption) { setWindowTitle(caption); }
    void GetTextProperties(TTextProperties& list) override;
    void SetClientWidth(int value);
    void SetClientHeight(int value);
    TFormBorderStyle BorderStyle() const { return fBorderStyle; }
    void SetBorderStyle(TFormBorderStyle style);
    TPosition Position() const { return fPosition; }
    void SetPosition(TPosition position) { fPosition = position; }
    TDefaultMonitor DefaultMonitor() const { return fDefaultMonitor; }
    void SetDefaultMonitor(TDefaultMonitor value) { fDefaultMonitor = value; }

    TModalResult ModalResult() const { return fModalResult; }
    // A non-zero result ends a running modal loop.
    void SetModalResult(TModalResult value);
    virtual TModalResult ShowModal();
    bool InModalLoop() const { return fModalLoop != nullptr; }
    void Show();
    // As the close box: OnClose decides; a modal form gets mrCancel when it has no result.
    void Close();

    // With KeyPreview the form sees its controls' keys first (KeyDown, then KeyPress); a
    // handler that sets the key to 0 keeps it from the control.
    bool KeyPreview() const { return fKeyPreview; }
    void SetKeyPreview(bool value);
    // The focused control inside the form, or none.
    QWidget* ActiveControl() const;

    // The main menu shown above the client area (none removes it).
    TMainMenu* Menu() const { return fMenu; }
    void SetMenu(TMainMenu* menu);
    QRect ClientRect() const override;

    std::function<void(TObject* sender, TCloseAction& action)> OnClose;

protected:
    void resizeEvent(QResizeEvent* e) override;
    void Notification(TComponent* component, TOperation operation) override;
    // WM_NCHITTEST: the frame's edges and corners of a sizeable form, its caption above.
    void WndProc(TMessage& message) override;

public:
    void TakeModalResult(TModalResult value) override { SetModalResult(value); }
    bool WantsKeyHooks() const override { return !fKeyPreview; }
    void PreviewKeyDown(int& key, TShiftState shift) override {
        if (fKeyPreview) KeyDown(key, shift);
    }
    void PreviewKeyPress(int& key) override {
        if (fKeyPreview) KeyPress(key);
    }

protected:
    // Moves the focus to the next (or previous) control in the form's tab order.
    void SelectNext(bool forward = true);

    void closeEvent(QCloseEvent* e) override;
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void ApplyBorderStyle();
    bool PreviewKey(QKeyEvent* e);

    TFormBorderStyle fBorderStyle = bsSizeable;
    TPosition fPosition = poDesigned;
    TDefaultMonitor fDefaultMonitor = dmPrimary;
    TModalResult fModalResult = mrNone;
    QEventLoop* fModalLoop = nullptr;
    bool fKeyPreview = false;
    bool fFilterInstalled = false;
    TMainMenu* fMenu = nullptr;
    QPointer<QMenuBar> fMenuBar;
};

// A part of a form built once and placed on several: its own Tag numbers its texts.
class TFrame : public TScrollingWinControl {
public:
    explicit TFrame(TComponent* owner) : TScrollingWinControl(owner) {}
};

// The form a control is placed on, or none.
TForm* GetParentForm(QWidget* control);
// Called when a form's close is accepted, before it hides (none installed).
extern std::function<void(TForm* form)> FormClosingHook;

// The application object. Creates the QApplication (Fusion style, fixed palette, Liberation
// fonts) and is reached through the global Application while it lives. Exceptions that reach
// the event loop go to HandleException and never cross a Qt frame.
class TApplication : public TComponent {
public:
    TApplication(int& argc, char** argv);
    ~TApplication() override;

    void Initialize() {}
    TForm* MainForm() const { return fMainForm; }
    void SetMainForm(TForm* form) { fMainForm = form; }
    // Shows the main form and runs the message loop until it closes.
    void Run();
    // Ends the message loop and every modal loop.
    void Terminate();
    bool Terminated() const { return fTerminated; }
    void ProcessMessages();
    // OnException when set, else the program-wide error report.
    void HandleException(const std::exception& e);
    std::function<void(const std::exception& e)> OnException;

private:
    std::unique_ptr<QApplication> fQtApp;
    TForm* fMainForm = nullptr;
    bool fTerminated = false;
};

extern TApplication* Application;

// Fusion style, the fixed palette and the font substitutions (the test main calls it too).
void InitVclStyle();
