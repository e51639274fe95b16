#pragma once
// WinForm: the application event hub. One process-wide object watches every key the
// application dispatches and gives the whole program its global keys: the service menu on
// F11 (Shift+F11 by a preset), the emergency exit on Ctrl+Shift+F1 and the diagnostics key on
// Shift+Alt+F3. The remote-support client finds and starts the support tool.

#include <QString>
#include <functional>
#include <memory>

#include "platform/vcl/AppEvnts.h"

class TQuorForm;
class TForm;

// Switches drawing of the form off around a change (and shows the wait cursor) and on again:
// a form whose drawing is still off, or any form with force, is drawn again at once.
void SuspendRedraw(TForm* form);
void ResumeRedraw(TForm* form, bool force);

class TEventOBJ : public TObject {
public:
    TEventOBJ();
    ~TEventOBJ() override;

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

// The hub of the process, made by HubStart; none before.
TEventOBJ* EventHub();
void HubStart();
void HubEnd();
// The open service menu, else none.
extern TQuorForm* ServiceMenuForm;

// Hooks of the layers above; a missing one leaves its feature out.
// Whether the service menu takes Shift+F11 (byte 113 of the technical presets by default).
extern std::function<bool()> ServiceMenuShiftSwitchHook;
// Whether an unexpected exception is being reported or its dialog is showing.
extern std::function<bool()> FatalErrorActiveHook;
// Sends the status report chosen in the service menu.
extern std::function<void()> StatusReportHook;
// The diagnostics key.
extern std::function<void()> DiagnosticsHook;
// The support mode shown and switched in the service menu.
extern bool SupportMode;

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
    // The tool's full path, found on first need.
    static QString ToolPath();
};
