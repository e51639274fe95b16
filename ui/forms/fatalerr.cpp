/*
 * Takes an error reported on any thread, shows it in a modal dialog on the UI thread and ends the
 * process, unless a developer with a debugger attached lets it go on. FatalErrStart installs
 * ShowFatalErrorReport as the error hook; that composes the text, sets the two active flags and
 * reaches ShowAndDecide directly or, from a worker, through a queued call with a limited wait.
 * ShowAndDecide runs a TFatalError and acts on its modal result: mrAbort goes on, another result
 * ends the process.
 */
#include "ui/forms/fatalerr.h"

#include <QApplication>
#include <QFile>
#include <QMetaObject>
#include <QThread>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>

#include "foundation/Basics.h"
#include "foundation/QuorDependencyContainer.h"
#include "foundation/SystemHooks.h"
#include "foundation/kBasics.h"
#include "foundation/winlog.h"
#include "masterdata/core/VCSTypes.h"
#include "platform/vcl/Screen.h"
#include "platform/vcl/StdCtrls.h"

std::atomic<bool> FatalErrorActive{false};
TFatalErrorNotifyHook FatalErrorNotifyHook;
TStatusReportSender StatusReportSender;
std::atomic<int> MessageLanguage{2};
std::atomic<int> FatalErrorExitCode{3};
std::atomic<int> FatalErrorUiWaitMs{30000};

namespace {

std::mutex gProviderLock;
std::function<bool()> gDebuggerProvider;

// Without an application object the caller counts as the UI thread, because the queued way needs
// that object as its target.
bool OnUiThread() {
    QCoreApplication* app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

// Ends the process with the logs written out.
[[noreturn]] void EndProcess(int code) {
    std::fflush(stdout);
    std::fflush(stderr);
    CatastrophicExit(code);
}

// The dialog part of the report, on the UI thread: answers whether the program goes on.
bool ShowAndDecide(TDruckeScreenTyp kind, const QString& msg, const std::exception* e) {
    bool goOn = false;
    {
        // The block destroys the dialog before the steps below, so the search for the active form
        // cannot find the dialog itself.
        TFatalError dialog(kind, msg, mtError, -1, -1, e);
        goOn = !dialog.execute();
    }
    if (!goOn) {
        // Has to come before EndProcess, which does not return.
        if (auto restart = TQuorDIContainer::GetInstance()->Resolve<IRestartHandler>())
            restart->RequestRestart(0);
        EndProcess(FatalErrorExitCode.load());
    }
    if (QWidget* active = Screen->ActiveForm())
        if (active->objectName().contains(QStringLiteral("fmStatus"))) active->close();
    return true;
}

}  // namespace

bool FatalErrorDialogShowing() { return FatalErrorReportActive.load(); }

bool IsDebuggerPresent() {
    {
        std::lock_guard<std::mutex> guard(gProviderLock);
        // An installed provider decides alone. It runs with the lock held, so it must not call
        // SetDebuggerPresentProvider, which takes the same lock.
        if (gDebuggerProvider) return gDebuggerProvider();
    }
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return false;
    // The prefix is 10 characters long: "TracerPid:\t0" leaves 0 and answers false,
    // "TracerPid:\t812" leaves 812 and answers true. A missing line counts as no debugger.
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("TracerPid:")) return line.mid(10).trimmed().toInt() != 0;
    return false;
}

void SetDebuggerPresentProvider(std::function<bool()> provider) {
    std::lock_guard<std::mutex> guard(gProviderLock);
    gDebuggerProvider = std::move(provider);
}

TFatalError::TFatalError(TDruckeScreenTyp typ, const QString& msg, TMsgDlgType dlgType, int x,
                         int y, const std::exception* exception)
    : FMsg(msg), FTyp(typ) {
    TMsgDlgConfig config;
    config.Msg = msg;
    config.DlgType = dlgType;
    fForm = CreateMessageForm(config);
    TQuorMessageForm* form = fForm.get();
    // A negative coordinate is left open: x = 100, y = -1 changes only the horizontal position,
    // and two negatives centre the form.
    if (x >= 0 || y >= 0) {
        form->SetPosition(poDesigned);
        form->move(x >= 0 ? x : form->x(), y >= 0 ? y : form->y());
    } else {
        form->SetPosition(poScreenCenter);
    }
    form->SetKeyPreview(true);
    form->OnKeyDown = [this](TObject* sender, int& key, TShiftState shift) {
        FormKeyDown(sender, key, shift);
    };

    const bool sender = bool(StatusReportSender);
    // Top edge of the button row, 25 high with 10 free below; the later changes touch only the
    // width.
    const int bottom = form->ClientHeight() - ScaleDpi(10) - ScaleDpi(25);
    int nextRight;
    if (!IsVCSClientMode()) {
        auto* ok = new TButton(form);
        ok->SetParent(form);
        ok->SetModalResult(mrOk);
        if (sender) {
            ok->SetCaption(QStringLiteral("&Nicht senden"));
            // Makes room for two buttons: at 340 and no scaling this one spans 255 to 335,
            // nextRight is 250 and Send spans 100 to 250.
            if (form->ClientWidth() < ScaleDpi(320)) form->SetClientWidth(ScaleDpi(340));
            ok->SetBounds(form->ClientWidth() - ScaleDpi(5) - ScaleDpi(80), bottom, ScaleDpi(80),
                          ScaleDpi(25));
        } else {
            ok->SetCaption(QStringLiteral("&OK"));
            ok->SetBounds((form->ClientWidth() - ScaleDpi(75)) / 2, bottom, ScaleDpi(75),
                          ScaleDpi(25));
        }
        ok->setObjectName(QStringLiteral("OK"));
        ok->setFocus();
        nextRight = ok->Left() - ScaleDpi(5);
    } else {
        if (form->ClientWidth() < ScaleDpi(310)) form->SetClientWidth(ScaleDpi(310));
        nextRight = form->ClientWidth() - ScaleDpi(5);
    }
    if (sender) {
        auto* send = new TButton(form);
        send->setObjectName(QStringLiteral("Send"));
        send->SetParent(form);
        send->SetCaption(QStringLiteral("Status-Report &senden"));
        send->SetBounds(nextRight - ScaleDpi(150), bottom, ScaleDpi(150), ScaleDpi(25));
        send->setDefault(true);
        // Comes after the focus call for OK, so Send has the focus when both buttons exist.
        send->setFocus();
        send->OnClick = [this](TObject* s) { ProtokollClick(s); };
    }

    // Made together with the dialog, so that the GUID is ready when the report is sent. The
    // exception's own text is preferred to msg.
    if (auto provider = TQuorDIContainer::GetInstance()->Resolve<ICrashReportProvider>())
        FCrashReportCreationResult =
            provider->CreateCrashReport(exception ? ExceptionMessage(*exception) : msg);
}

TFatalError::~TFatalError() = default;

bool TFatalError::execute() { return fForm->ShowModal() != mrAbort; }

// Serves both the Send button and F11. While the sender runs, the form stands just past the lower
// right corner of the screen; the events are processed first so that the move takes effect. The
// closing mrOk makes execute() answer true, so sending leads to the end of the process.
void TFatalError::ProtokollClick(TObject*) {
    if (!StatusReportSender) return;
    TQuorMessageForm* form = fForm.get();
    const QPoint place = form->pos();
    form->move(Screen->Width(), Screen->Height());
    QApplication::processEvents();
    StatusReportSender(FTyp, FMsg, QStringList(), FCrashReportCreationResult.GUID, fSendHistory);
    form->move(place);
    QApplication::processEvents();
    form->SetModalResult(mrOk);
}

void TFatalError::FormKeyDown(TObject* sender, int& key, TShiftState shift) {
    if (key == VK_F11) {
        if (StatusReportSender) {
            ProtokollClick(sender);
            key = 0;
        }
    } else if (key == VK_F1 + 8 && shift.Contains(TShiftStateFlag::ssAlt)) {
        // VK_F1 + 8 is F9, as the function key codes are consecutive. Without a debugger the key
        // is swallowed and the dialog stays open.
        if (IsDebuggerPresent()) fForm->SetModalResult(mrAbort);
        key = 0;
    } else if (key == VK_ESCAPE) {
        // The report has no Abort: Esc does not let the program go on.
        key = 0;
    }
}

void ShowFatalErrorReport(TDruckeScreenTyp kind, const QString& procName, const QString& text,
                          const std::exception* e) {
    QString msg = procName + QLatin1Char('\r');
    if (!text.isEmpty()) msg += text + QLatin1Char('\r');
    // Upper case on both sides finds "zizerror 5" too. The test precedes the flags, so such a
    // report never sets them.
    if ((procName + text).toUpper().contains(QStringLiteral("ZIZERROR"))) {
        SendLogLine(QStringLiteral("Fehler nicht gemeldet: ") + msg, 1);
        return;
    }
    FatalErrorActive = true;
    if (FatalErrorNotifyHook) FatalErrorNotifyHook(procName, text, nullptr);
    if (RaiseOnFatalError()) {
        // Cleared by hand, since the guard object that clears the flags on the later ways out does
        // not exist yet.
        FatalErrorActive = false;
        throw TFatalException(msg);
    }
    const QString abortLine = MessageLanguage.load() == 1
                                  ? QStringLiteral("Das Programm wird abgebrochen.")
                                  : QStringLiteral("The program is aborted.");
    FatalErrorReportActive = true;
    msg += QLatin1Char('\r') + abortLine;
    struct TClearFlags {
        ~TClearFlags() {
            FatalErrorReportActive = false;
            FatalErrorActive = false;
        }
    } clearFlags;

    if (OnUiThread()) {
        ShowAndDecide(kind, msg, e);
        return;
    }
    // Forms live on the UI thread: it shows the report while this thread waits. The UI
    // thread may itself wait for this thread; then the report only goes to the log.
    struct TWait {
        std::mutex lock;
        std::condition_variable done;
        bool finished = false;
    };
    // Owned by this frame and the queued call together, so the mutex and the condition last until
    // both are done with them.
    auto wait = std::make_shared<TWait>();
    // The queued call gets a copy of the text and builds its own exception from it, so it does not
    // depend on the lifetime of e.
    const QString description = e ? ExceptionMessage(*e) : QString();
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [wait, kind, msg, description] {
            const Exception copy(description);
            ShowAndDecide(kind, msg, description.isEmpty() ? nullptr : &copy);
            std::lock_guard<std::mutex> guard(wait->lock);
            wait->finished = true;
            wait->done.notify_all();
        },
        Qt::QueuedConnection);
    std::unique_lock<std::mutex> guard(wait->lock);
    // The finished flag covers wake-ups without cause and a notification that comes before the
    // wait begins.
    if (!wait->done.wait_for(guard, std::chrono::milliseconds(FatalErrorUiWaitMs.load()),
                             [&] { return wait->finished; })) {
        const QString line = QStringLiteral("Fatal error, the UI thread did not show it: ") + msg;
        SendLogLine(line, 1);
        // The carriage returns become spaces, so stderr gets one line: "TWorker.Run\rx" reads
        // "TWorker.Run x".
        std::fprintf(stderr, "%s\n",
                     qPrintable(QString(line).replace(QLatin1Char('\r'), QLatin1Char(' '))));
        EndProcess(FatalErrorExitCode.load());
    }
}

void FatalErrStart() {
    SetErrorReportHook([](const QString& procName, const QString& text, const std::exception* e) {
        ShowFatalErrorReport(dstFatalError, procName, text, e);
    });
}
