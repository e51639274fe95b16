#pragma once
// fatalerr: the program-wide error report's handler. It shows the error in a modal dialog
// (on the UI thread, whichever thread reported it), offers to send a status report when a
// sender is installed, and ends the process with exit code 3. A developer with a debugger
// attached may go on with Alt+F9.

#include <QString>
#include <atomic>
#include <exception>
#include <functional>
#include <memory>

#include "foundation/CrashReportProvider.h"
#include "ui/forms/QUORDialogs.h"

class TStringList;

// The kinds of report handed to the status-report sender.
enum TDruckeScreenTyp { dstNormal = 0, dstException = 1, dstFatalError = 2, dstJira = 5 };

// True while the handler runs.
extern std::atomic<bool> FatalErrorActive;
// True from just before the dialog is made until the handler ends (the foundation's flag).
bool FatalErrorDialogShowing();

// Called first with procedure and text when installed; nothing installs one.
using TFatalErrorNotifyHook =
    std::function<void(const QString& procName, const QString& text, const std::exception* e)>;
extern TFatalErrorNotifyHook FatalErrorNotifyHook;
// The status-report sender: kind, message, a list of extra lines, crash-report GUID, send
// history. Nothing installs one.
using TStatusReportSender =
    std::function<void(TDruckeScreenTyp kind, const QString& msg, const QStringList& lines,
                       const TGUID& guid, bool sendHistory)>;
extern TStatusReportSender StatusReportSender;
// 1: German abort line; otherwise English. 2 in this program.
extern std::atomic<int> MessageLanguage;
// The exit code after a fatal error.
extern std::atomic<int> FatalErrorExitCode;
// How long a reporting worker thread waits for the UI thread to show the report before the
// process ends without it.
extern std::atomic<int> FatalErrorUiWaitMs;

// A restart service the container may hold; nothing registers one.
class IRestartHandler {
public:
    static constexpr TGUID IID{
        0x5A7D2C3E, 0x91B4, 0x4F0A, {0x8E, 0x61, 0x2D, 0x4B, 0x7C, 0x90, 0x13, 0xA5}};
    virtual ~IRestartHandler() = default;
    virtual void RequestRestart(int code) = 0;
};

// A debugger is attached to the process (the TracerPid of the process status); tests answer
// through the provider.
bool IsDebuggerPresent();
void SetDebuggerPresentProvider(std::function<bool()> provider);

// The dialog of one report.
class TFatalError {
public:
    TFatalError(TDruckeScreenTyp typ, const QString& msg, TMsgDlgType dlgType, int x, int y,
                const std::exception* exception);
    virtual ~TFatalError();
    // Shows the dialog modally; False only when it ended with mrAbort (the developer's Alt+F9).
    virtual bool execute();
    virtual void FormKeyDown(TObject* sender, int& key, TShiftState shift);
    // Sends the status report and closes the dialog.
    void ProtokollClick(TObject* sender);
    TQuorMessageForm* Form() const { return fForm.get(); }
    const TCrashReportCreationResult& CrashReportResult() const {
        return FCrashReportCreationResult;
    }

private:
    bool fSendHistory = false;
    QString FMsg;
    TDruckeScreenTyp FTyp;
    TCrashReportCreationResult FCrashReportCreationResult;
    std::unique_ptr<TQuorMessageForm> fForm;
};

// The handler: composes "<procedure>\r<text>\r", shows it and ends the process (see the
// header comment). "ZIZError" reports are only logged; in raise mode TFatalException is
// raised instead.
void ShowFatalErrorReport(TDruckeScreenTyp kind, const QString& procName, const QString& text,
                          const std::exception* e);

// The module start: the handler becomes the hook of ReportError.
void FatalErrStart();
