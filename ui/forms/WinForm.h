#pragma once
// WinForm: the application event hub. One process-wide object watches every key the
// application dispatches and gives the whole program its global keys: the service menu on
// F11 (Shift+F11 by a preset), the emergency exit on Ctrl+Shift+F1 and the diagnostics key on
// Shift+Alt+F3. The remote-support client finds and starts the support tool.

#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "cad/paint/VESA8.h"
#include "foundation/Basics.h"
#include "platform/vcl/AppEvnts.h"
#include "platform/vcl/ExtCtrls.h"

class TQuorForm;
class TForm;
class TFrame;
class TWinControl;

// Switches drawing of the form off around a change (and shows the wait cursor) and on again:
// a form whose drawing is still off, or any form with force, is drawn again at once.
void SuspendRedraw(TForm* form);
void ResumeRedraw(TForm* form, bool force);

class TEventOBJ : public TObject {
public:
    TEventOBJ();
    ~TEventOBJ() override;

    // The mouse is over the legacy host's paint box.
    bool MouseInPaintBox = false;
    // The next window of the clipboard viewer chain (none: no viewer is registered here).
    uintptr_t NextClipboardHandle = 0;

    // The first visible form among the control's children, else none.
    static TForm* HasFormClient(QWidget* control);
    // The first visible frame among the components the control owns, else none.
    static TFrame* HasFrameClient(TComponent* control);
    void PaintBoxMouseEnter(TObject*) { MouseInPaintBox = true; }
    void PaintBoxMouseLeave(TObject*) { MouseInPaintBox = false; }

    void OnMessage(TMsg& msg, bool& handled);
    bool InScreenPrint() const { return fInScreenPrint; }
    // Builds and shows the service menu; runs only when no other one is open.
    virtual void ScreenPrint();
    // Reports an unexpected exception through the fatal-error report; while one is reported
    // the next is ignored, and the class library's harmless focus and canvas errors are too.
    void OnException(TObject* sender, const std::exception& e);
    bool ReportingException() const { return fReportingException; }
    // A host makes OnException the application's exception handler.
    void AttachExceptionHandler();

    // The exit code of Ctrl+Shift+F1: a forced end is no clean one.
    static constexpr int kEmergencyExitCode = 2;

private:
    std::unique_ptr<TApplicationEvents> fAppEvnts;
    bool fInScreenPrint = false;
    bool fReportingException = false;
};

// The paint box forms use as the legacy drawing surface (the surface control or the form
// control of VESA8).
class TQuorPaintBox : public TPaintBox, public IVesaSurfaceControl {
public:
    explicit TQuorPaintBox(TComponent* owner) : TPaintBox(owner) {}
    int ClientWidth() const override { return TPaintBox::ClientWidth(); }
    int ClientHeight() const override { return TPaintBox::ClientHeight(); }
};

// The hub of the process, made by HubStart (which also clears the legacy drawing surface and
// gives it the screen's size); none before.
TEventOBJ* EventHub();
void HubStart();
void HubEnd();
// The open service menu, else none.
extern TQuorForm* ServiceMenuForm;

// The legacy host window: a form that embeds an old drawing work area. While one is set the
// hub hands the keys to the active sized form's GlobalKeyEvent and repaints the host through
// the legacy surface's ClearDevice (once its form control is set). The main window's close
// goes to the host's close callback, before the window hides. The program sets no host.
void SetLegacyHostWindow(TForm* form);
TForm* LegacyHostWindow();

// Hooks of the layers above; a missing one leaves its feature out.
// Whether the service menu takes Shift+F11 (byte 113 of the technical presets by default).
extern std::function<bool()> ServiceMenuShiftSwitchHook;
// Whether an unexpected exception is being reported or its dialog is showing.
extern std::function<bool()> FatalErrorActiveHook;
// The diagnostics key.
extern std::function<void()> DiagnosticsHook;
// The support mode shown and switched in the service menu.
extern bool SupportMode;

// A file name of the remote-support tool, relative to the program's base folder ("*" and "?"
// probe for one), for every program language or only for one.
struct TRemoteSupportCandidate {
    QString FileName;
    tLanguageEnum Language = lg_Standard;
};
// The setting of the candidates tried in order when "SERVICE.INI" names no tool.
extern std::vector<TRemoteSupportCandidate> RemoteSupportCandidates;

class TRemoteSupportClient {
public:
    TRemoteSupportClient() = delete;
    static bool IsAvailable();
    static void ResetCache();
    // Starts the tool as one program path with no arguments and no shell; False when there is
    // none or it could not start.
    static bool Run();
    // The title "SERVICE.INI" gives the tool; empty when it names none.
    static QString ToolTitle();
    // The tool's full path, found on first need: the one "SERVICE.INI" names, else the first
    // existing candidate of the program language.
    static QString ToolPath();
};
