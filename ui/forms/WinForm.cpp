/*
 * Watches application messages and exceptions through one hub, turns certain function keys into a
 * service menu and other emergency functions, and finds and starts a remote support tool. HubStart
 * creates the hub and HubEnd takes it down; exceptions reach it only after AttachExceptionHandler.
 * Messages pass first to the active sized form, if a legacy host is set, and then to the hub's own
 * keys. Two flags in the hub keep the service menu and the error report from opening inside
 * themselves or the menu from opening over a report. SuspendRedraw and ResumeRedraw stand apart
 * and are meant to be called in pairs.
 */
#include "ui/forms/WinForm.h"

#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QProcess>

#include "cad/files/PraxDLLCallbacks.h"
#include "cad/paint/VESA8.h"
#include "foundation/Basics.h"
#include "foundation/BugtrackerAccessor.h"
#include "foundation/ErrorHandler.h"
#include "foundation/PATHES.h"
#include "foundation/QuorDependencyContainer.h"
#include "foundation/kBasics.h"
#include "foundation/quorver.h"
#include "foundation/text/LanguageTr.h"
#include "platform/vcl/Screen.h"
#include "platform/win/FileRoutines.h"
#include "platform/win/WinPath.h"
#include "storage/settings/fktypes.h"
#include "ui/forms/QuorForm.h"
#include "ui/forms/WinEdits.h"
#include "ui/forms/fatalerr.h"

// Points to a form on ScreenPrint's stack, so it is valid only while the menu is open and null
// otherwise.
TQuorForm* ServiceMenuForm = nullptr;
// Shown in the service menu and taken over from its check box when the menu closes.
bool SupportMode = false;
// While this returns true, F11 doesn't open the service menu. Without a hook nothing holds it
// back.
std::function<bool()> FatalErrorActiveHook;
std::function<void()> DiagnosticsHook;
// Searched in this order, and the first file found wins. A name with a wildcard is matched against
// the folder, and an entry for a certain language counts only while the program runs in it.
std::vector<TRemoteSupportCandidate> RemoteSupportCandidates = {
    {QStringLiteral("remotesupport"), lg_Standard},
    {QStringLiteral("Fernwartung*"), lg_Deutsch},
    {QStringLiteral("teamviewer*"), lg_Standard},
    {QStringLiteral("anydesk*"), lg_Standard},
};
// True moves the service menu from plain F11 to Shift+F11, so only one of the two opens it at a
// time.
std::function<bool()> ServiceMenuShiftSwitchHook = [] {
    try {
        const TTechVorGlb* presets = GetTechVorGlb();
        return presets && presets->ServiceMenuShiftF11 != 0;
    } catch (const std::exception&) {
        return false;  // without presets the plain key serves
    }
};

namespace {

std::unique_ptr<TEventOBJ> gHub;
// The tool found by the last successful search, empty until then.
QString gToolPath;
// Becomes null by itself when the form is destroyed, so a forgotten host can't be used afterwards.
QPointer<TForm> gLegacyHost;

// The legacy host's own handlers: its repaint goes through the legacy surface.
class THostWatcher : public QObject {
public:
    // Clears the legacy surface before the host paints, provided a FormControl is set. It returns
    // false, so the host still gets every event.
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() == QEvent::Paint && watched == gLegacyHost.data() && Vesa8().FormControl)
            ClearDevice();
        return false;
    }
};
THostWatcher* gHostWatcher = nullptr;

}  // namespace

TEventOBJ* EventHub() { return gHub.get(); }
// Can be called again: the legacy state starts afresh, but an existing hub and its handlers stay.
void HubStart() {
    SetLegacyHostWindow(nullptr);
    ResetVesa8();
    // Set after the reset, so that these are the values that remain.
    Vesa8().ScreenWidth = Screen->Width();
    Vesa8().ScreenHeight = Screen->Height();
    // The host hears of the main window's close while the window still shows.
    FormClosingHook = [](TForm* form) {
        // Other forms close without the host hearing of it.
        if (Application && Application->MainForm() == form) CallPraxClose();
    };
    if (!gHub) gHub = std::make_unique<TEventOBJ>();
}
void HubEnd() {
    gHub.reset();
    FormClosingHook = nullptr;
    // Must come before the watcher is deleted, because detaching needs it to remove the event
    // filter.
    SetLegacyHostWindow(nullptr);
    delete gHostWatcher;
    gHostWatcher = nullptr;
}

// Takes the filter off the old host before the new one gets it, so setting the same form twice is
// harmless. Null only detaches.
void SetLegacyHostWindow(TForm* form) {
    if (gLegacyHost && gHostWatcher) gLegacyHost->removeEventFilter(gHostWatcher);
    gLegacyHost = form;
    if (!form) return;
    if (!gHostWatcher) gHostWatcher = new THostWatcher;
    form->installEventFilter(gHostWatcher);
}

TForm* LegacyHostWindow() { return gLegacyHost; }

// Looks at direct children only and returns the first visible form, or null.
TForm* TEventOBJ::HasFormClient(QWidget* control) {
    if (!control) return nullptr;
    for (QObject* o : control->children())
        if (auto* form = dynamic_cast<TForm*>(o); form && form->isVisible()) return form;
    return nullptr;
}

// Goes by ownership, not by parent: it searches the components the control owns, so a frame merely
// placed on it isn't found.
TFrame* TEventOBJ::HasFrameClient(TComponent* control) {
    if (!control) return nullptr;
    for (int i = 0; i < control->ComponentCount(); ++i)
        if (auto* frame = dynamic_cast<TFrame*>(control->Components(i)); frame && frame->Visible())
            return frame;
    return nullptr;
}

TEventOBJ::TEventOBJ() : fAppEvnts(std::make_unique<TApplicationEvents>()) {
    // The lambda holds this, which works because the events object belongs to the hub and ends
    // with it.
    fAppEvnts->OnMessage = [this](TMsg& msg, bool& handled) { OnMessage(msg, handled); };
}

TEventOBJ::~TEventOBJ() = default;

// Runs in two stages. The form may swallow a key by setting it to 0 or replace it by another, and
// what is left is then checked against the hub's own keys.
void TEventOBJ::OnMessage(TMsg& msg, bool& handled) {
    // With a legacy host the active sized form hears every key first.
    if (gLegacyHost && (msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN ||
                        msg.message == WM_KEYUP || msg.message == WM_SYSKEYUP))
        if (auto* form = dynamic_cast<TQuorSizedForm*>(Screen->ActiveForm());
            form && form->GlobalKeyEvent) {
            // Modifiers come from the Qt event. A message without one counts as having none.
            auto* ke = dynamic_cast<QKeyEvent*>(msg.event);
            int key = int(msg.wParam);
            form->GlobalKeyEvent(form, key, ShiftStateFromQt(ke ? ke->modifiers() : Qt::NoModifier),
                                 msg.message == WM_KEYUP || msg.message == WM_SYSKEYUP);
            if (key == 0) {
                handled = true;
                msg.wParam = 0;
                msg.message = 0;
                return;
            }
            // The replaced key goes on to the receiver and is also the one compared below.
            msg.wParam = uintptr_t(key);
        }
    // Releases matter only to the form above; the hub's own keys act on the press.
    if (msg.message != WM_KEYDOWN && msg.message != WM_SYSKEYDOWN) return;
    auto* ke = dynamic_cast<QKeyEvent*>(msg.event);
    // Reduced to the three modifiers that count, so that keypad flags don't spoil the exact
    // comparisons below.
    const Qt::KeyboardModifiers m = (ke ? ke->modifiers() : Qt::NoModifier) &
                                    (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    const int key = int(msg.wParam);
    bool done = false;
    if (key == VK_F11 && (m == Qt::NoModifier || m == Qt::ShiftModifier)) {
        const bool shiftSwitch = ServiceMenuShiftSwitchHook && ServiceMenuShiftSwitchHook();
        // Opens when Shift and the switch agree: both on, or both off. With the switch on, plain
        // F11 fails here and goes on to the window as an ordinary key.
        if ((m == Qt::ShiftModifier) == shiftSwitch && !fInScreenPrint && !fReportingException &&
            !(FatalErrorActiveHook && FatalErrorActiveHook())) {
            done = true;
            ScreenPrint();
        }
    } else if (key == VK_F1 && m == (Qt::ControlModifier | Qt::ShiftModifier)) {
        // Both handlers go before the application object is replaced, so nothing more comes in
        // through them. The key isn't marked as handled.
        fAppEvnts->OnMessage = nullptr;
        fAppEvnts->OnException = nullptr;
        ReplaceApplicationObject(kEmergencyExitCode);
    } else if (key == VK_F1 + 1 && m == (Qt::ControlModifier | Qt::ShiftModifier)) {
        // Ctrl+Shift+F2 is swallowed without any action.
        done = true;
    } else if (key == VK_F1 + 2 && m == (Qt::ShiftModifier | Qt::AltModifier)) {
        // Shift+Alt+F3 is swallowed even if no hook is set.
        if (DiagnosticsHook) DiagnosticsHook();
        done = true;
    }
    if (done) {
        handled = true;
        msg.wParam = 0;
        msg.message = 0;
    }
}

// Separate from the constructor, so the hub can handle keys before it takes over exceptions.
void TEventOBJ::AttachExceptionHandler() {
    fAppEvnts->OnException = [this](TObject* sender, const std::exception& e) {
        OnException(sender, e);
    };
}

void TEventOBJ::OnException(TObject* /*sender*/, const std::exception& e) {
    // An exception raised while a report is open is dropped, otherwise reports would pile up.
    if (fReportingException) return;
    if (dynamic_cast<const EInvalidOperation*>(&e)) {
        const QString m = ExceptionMessage(e);
        // Recognised by the exact German wording, so a changed or translated message would be
        // reported like any other error.
        if (m == QStringLiteral("Canvas erlaubt kein Zeichnen") ||
            m == QStringLiteral(
                     "Deaktiviertes oder unsichtbares Fenster kann den Fokus nicht erhalten"))
            return;
    }
    // Cleared however the report ends, so a developer who went on still sees the next one.
    fReportingException = true;
    struct TReset {
        bool& flag;
        ~TReset() { flag = false; }
    } reset{fReportingException};
    QString text;
    GetExceptionMessageText(text);
    // The collected text has priority. Only if it is empty does the exception's own message serve,
    // cut to 1024 characters.
    if (text.isEmpty()) text = ExceptionMessage(e).left(1024);
    SetRaiseOnFatalError(false);
    ShowFatalErrorReport(dstException,
                         QStringLiteral("In der Anwendung ist folgender Fehler aufgetreten:"), text,
                         &e);
}

void TEventOBJ::ScreenPrint() {
    if (fInScreenPrint) return;
    tFileVersionRec version;
    // Without a readable version the menu still opens and shows 1.0.
    if (!GetProgramVersion(version)) version = tFileVersionRec::CreateValue(1, 0, 0, 0);
    const std::shared_ptr<IBugtrackerAccessor> bugtracker =
        TQuorDIContainer::GetInstance()->Resolve<IBugtrackerAccessor>(
            QString::fromLatin1(IBugtrackerAccessor::kRegistrationName));
    fInScreenPrint = true;
    // Declared before the form, so it runs after the form is gone, and also when something in
    // between throws.
    struct TReset {
        bool& flag;
        ~TReset() {
            flag = false;
            ServiceMenuForm = nullptr;
        }
    } reset{fInScreenPrint};
    TQuorForm form(nullptr);
    ServiceMenuForm = &form;
    form.setObjectName(QStringLiteral("TEventObjScreenPrint"));
    form.SetName(QStringLiteral("TEventObjScreenPrint"));
    form.SetESCAbort(true);
    form.SetPosition(poScreenCenter);
    form.SetBorderStyle(bsDialog);
    form.SetClientWidth(ScaleDpi(326));
    // Only a starting height; the real one follows from the controls below.
    form.SetClientHeight(ScaleDpi(333));
    form.SetCaption(TranslateText(QStringLiteral("Service Menü"), 5, 38334));
    const int x = ScaleDpi(46), w = ScaleDpi(256);
    auto* title = new TLabel(&form);
    title->setParent(&form);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    // Version 1.2 with Ausgabe 3 and Compilierung 4 ends in "1.2 (Compilierung 3.4)".
    title->SetCaption(
        kProductName + QLatin1Char(' ') + TranslateText(QStringLiteral("Version:"), 99, 4187) +
        QString::number(version.hauptversion) + QLatin1Char('.') +
        QString::number(version.nebenversion) +
        TranslateText(QStringLiteral(" (Compilierung #)"), 5, 45658)
            .replace(QLatin1Char('#'),
                     QStringLiteral("%1.%2").arg(version.Ausgabe).arg(version.Compilierung)));
    title->move(x, 8);
    auto* memo = new TQuorWinMemo(&form);
    memo->setParent(&form);
    memo->setGeometry(x, 30, w, ScaleDpi(60));
    memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The top of the next control. Every control added moves it down, so the order of the calls is
    // the order on screen.
    int y = 30 + memo->height() + ScaleDpi(5) + 5;
    // The result given here closes the dialog and comes back from ShowModal, where 13 and 14 are
    // told apart.
    const auto addButton = [&](const QString& caption, TModalResult result, int width, int left) {
        auto* b = new TButton(&form);
        b->setParent(&form);
        b->SetCaption(caption);
        b->SetModalResult(result);
        b->setGeometry(left, y, width, ScaleDpi(25));
        y += b->height() + ScaleDpi(5);
        return b;
    };
    // Without a registered bugtracker the same button offers a status report instead, and the
    // result below is handled to match.
    addButton(bugtracker ? TranslateText(QStringLiteral("JIRA Issue erstellen"), 99, 201493)
                         : TranslateText(QStringLiteral("Statusreport senden"), 5, 38339),
              13, w, x);
    // Without a tool the button is left out and the rest moves up.
    if (TRemoteSupportClient::IsAvailable()) {
        const QString tool = TRemoteSupportClient::ToolTitle();
        addButton(tool.isEmpty() ? TranslateText(QStringLiteral("Fernwartung starten"), 5, 38340)
                                 : TranslateText(QStringLiteral("# starten (&6)"), 5, 48016)
                                       .replace(QLatin1Char('#'), tool),
                  14, w, x);
    }
    y += ScaleDpi(10);
    auto* support = new TQuorWinCheckbox(&form);
    support->setParent(&form);
    support->SetCaption(TranslateText(QStringLiteral("Support-Modus"), 5, 47931));
    support->setGeometry(x, y, w, support->height());
    support->SetChecked(SupportMode);
    y += support->height() + ScaleDpi(5);
    // Narrower than the others and set flush with their right edge.
    addButton(TranslateText(QStringLiteral("&Schließen"), 5, 38342), mrAbort, ScaleDpi(75),
              x + w - ScaleDpi(75));
    y += ScaleDpi(5);
    form.SetClientHeight(y);
    const TModalResult result = form.ShowModal();
    if (result == 13) {
        // Lets the windows behind the closed menu repaint before the report begins.
        QCoreApplication::processEvents();
        if (StatusReportSender)
            StatusReportSender(bugtracker ? dstJira : dstNormal, QString(), QStringList(), TGUID{},
                               false);
    } else if (result == 14) {
        TRemoteSupportClient::Run();
    }
    // Taken over however the menu was closed, also by Escape. The box still exists, as the form
    // lives until the function returns.
    SupportMode = support->Checked();
}

// ---------------------------------------------------------------------------------------------
// Remote support

QString TRemoteSupportClient::ToolTitle() {
    QString title, file;
    ReadServiceTool(title, file);
    // A title without a file is of no use, so both must be configured.
    return file.isEmpty() ? QString() : title;
}

// Tries the configured tool first and then the candidates. Only a hit is remembered, so after a
// failure the next call searches again.
QString TRemoteSupportClient::ToolPath() {
    if (!gToolPath.isEmpty()) return gToolPath;
    QString title, file;
    if (ReadServiceTool(title, file)) {
        const QString path = CombinePath(GetPathBase(), file);
        // If the configured file is missing, the search goes on with the candidates.
        if (QFileInfo(path).isFile()) return gToolPath = path;
    }
    for (const TRemoteSupportCandidate& c : RemoteSupportCandidates) {
        // For example, the lg_Deutsch entry is passed over while the program runs in another
        // language.
        if (c.FileName.isEmpty() || (c.Language != lg_Standard && c.Language != ProgramLanguage))
            continue;
        const QString path = CombinePath(GetPathBase(), c.FileName);
        const QFileInfo info(path);
        if (!c.FileName.contains(QLatin1Char('*')) && !c.FileName.contains(QLatin1Char('?'))) {
            // The spelling on disk, found without regard to case.
            const QString native = WinNativePath(path);
            if (QFileInfo(native).isFile()) return gToolPath = native;
            continue;
        }
        // A probe: the first file of the folder whose name fits, without regard to case.
        QDir folder = info.dir();
        folder.setNameFilters({info.fileName()});
        folder.setFilter(QDir::Files);
        // Sorted, so that among several fitting files the same one is taken each time.
        folder.setSorting(QDir::Name | QDir::IgnoreCase);
        const QStringList found = folder.entryList();
        if (!found.isEmpty()) return gToolPath = folder.filePath(found.first());
    }
    return gToolPath;
}

// Checks the disk again, because a remembered file may have been removed since.
bool TRemoteSupportClient::IsAvailable() {
    const QString path = ToolPath();
    return !path.isEmpty() && QFileInfo(path).isFile();
}

// Needed after the candidates, the language or the base path change, as the old hit would
// otherwise stay.
void TRemoteSupportClient::ResetCache() { gToolPath.clear(); }

// False if there is no tool or it couldn't be started. The tool runs on its own and outlives the
// program.
bool TRemoteSupportClient::Run() {
    if (!IsAvailable()) return false;
    // The path is the program; nothing of it reaches a shell or an argument list.
    return QProcess::startDetached(ToolPath(), {});
}

// Needs a matching ResumeRedraw, which also takes back the wait cursor. Both ignore a null form,
// so the pair stays balanced.
void SuspendRedraw(TForm* form) {
    if (!form) return;
    form->Perform(WM_SETREDRAW, 0);
    ShowWaitCursor();
}

void ResumeRedraw(TForm* form, bool force) {
    if (!form) return;
    auto* base = dynamic_cast<TQuorBaseForm*>(form);
    // A base form with RedrawActive set is left as it is unless force is given. Any other form is
    // switched on in every case.
    if (!base || !base->RedrawActive() || force) {
        form->Perform(WM_SETREDRAW, 1);
        form->update();
        // update only queues a paint, while repaint draws before the call returns.
        form->repaint();
    }
    // Runs even when the redraw was skipped, and so does hiding the cursor. Pending events are
    // handled here, so callers must expect other handlers to run.
    QCoreApplication::processEvents();
    HideWaitCursor();
}
