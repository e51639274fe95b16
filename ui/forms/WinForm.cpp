#include "ui/forms/WinForm.h"

#include <QFileInfo>
#include <QKeyEvent>
#include <QProcess>

#include "foundation/Basics.h"
#include "foundation/ErrorHandler.h"
#include "foundation/PATHES.h"
#include "foundation/kBasics.h"
#include "foundation/quorver.h"
#include "foundation/text/LanguageTr.h"
#include "platform/win/FileRoutines.h"
#include "storage/settings/fktypes.h"
#include "ui/forms/QuorForm.h"
#include "ui/forms/WinEdits.h"
#include "ui/forms/fatalerr.h"

TQuorForm* ServiceMenuForm = nullptr;
bool SupportMode = false;
std::function<bool()> FatalErrorActiveHook;
std::function<void()> StatusReportHook;
std::function<void()> DiagnosticsHook;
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
QString gToolPath;

}  // namespace

TEventOBJ* EventHub() { return gHub.get(); }
void HubStart() {
    if (!gHub) gHub = std::make_unique<TEventOBJ>();
}
void HubEnd() { gHub.reset(); }

TEventOBJ::TEventOBJ() : fAppEvnts(std::make_unique<TApplicationEvents>()) {
    fAppEvnts->OnMessage = [this](TMsg& msg, bool& handled) { OnMessage(msg, handled); };
}

TEventOBJ::~TEventOBJ() = default;

void TEventOBJ::OnMessage(TMsg& msg, bool& handled) {
    if (msg.message != WM_KEYDOWN && msg.message != WM_SYSKEYDOWN) return;
    auto* ke = dynamic_cast<QKeyEvent*>(msg.event);
    const Qt::KeyboardModifiers m = (ke ? ke->modifiers() : Qt::NoModifier) &
                                    (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    const int key = int(msg.wParam);
    bool done = false;
    if (key == VK_F11 && (m == Qt::NoModifier || m == Qt::ShiftModifier)) {
        const bool shiftSwitch = ServiceMenuShiftSwitchHook && ServiceMenuShiftSwitchHook();
        if ((m == Qt::ShiftModifier) == shiftSwitch && !fInScreenPrint && !fReportingException &&
            !(FatalErrorActiveHook && FatalErrorActiveHook())) {
            done = true;
            ScreenPrint();
        }
    } else if (key == VK_F1 && m == (Qt::ControlModifier | Qt::ShiftModifier)) {
        fAppEvnts->OnMessage = nullptr;
        fAppEvnts->OnException = nullptr;
        ReplaceApplicationObject(kEmergencyExitCode);
    } else if (key == VK_F1 + 1 && m == (Qt::ControlModifier | Qt::ShiftModifier)) {
        done = true;
    } else if (key == VK_F1 + 2 && m == (Qt::ShiftModifier | Qt::AltModifier)) {
        if (DiagnosticsHook) DiagnosticsHook();
        done = true;
    }
    if (done) {
        handled = true;
        msg.wParam = 0;
        msg.message = 0;
    }
}

void TEventOBJ::AttachExceptionHandler() {
    fAppEvnts->OnException = [this](TObject* sender, const std::exception& e) {
        OnException(sender, e);
    };
}

void TEventOBJ::OnException(TObject* /*sender*/, const std::exception& e) {
    if (fReportingException) return;
    if (dynamic_cast<const EInvalidOperation*>(&e)) {
        const QString m = ExceptionMessage(e);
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
    if (text.isEmpty()) text = ExceptionMessage(e).left(1024);
    SetRaiseOnFatalError(false);
    ShowFatalErrorReport(dstException,
                         QStringLiteral("In der Anwendung ist folgender Fehler aufgetreten:"), text,
                         &e);
}

void TEventOBJ::ScreenPrint() {
    if (fInScreenPrint) return;
    tFileVersionRec version;
    if (!GetProgramVersion(version)) version = tFileVersionRec::CreateValue(1, 0, 0, 0);
    fInScreenPrint = true;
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
    form.SetClientHeight(ScaleDpi(333));
    form.SetCaption(TranslateText(QStringLiteral("Service Menü"), 5, 38334));
    const int x = ScaleDpi(46), w = ScaleDpi(256);
    auto* title = new TLabel(&form);
    title->setParent(&form);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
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
    int y = 30 + memo->height() + ScaleDpi(5) + 5;
    const auto addButton = [&](const QString& caption, TModalResult result, int width, int left) {
        auto* b = new TButton(&form);
        b->setParent(&form);
        b->SetCaption(caption);
        b->SetModalResult(result);
        b->setGeometry(left, y, width, ScaleDpi(25));
        y += b->height() + ScaleDpi(5);
        return b;
    };
    addButton(TranslateText(QStringLiteral("Statusreport senden"), 5, 38339), 13, w, x);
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
    addButton(TranslateText(QStringLiteral("&Schließen"), 5, 38342), mrAbort, ScaleDpi(75),
              x + w - ScaleDpi(75));
    y += ScaleDpi(5);
    form.SetClientHeight(y);
    const TModalResult result = form.ShowModal();
    if (result == 13) {
        if (StatusReportHook) StatusReportHook();
    } else if (result == 14) {
        TRemoteSupportClient::Run();
    }
    SupportMode = support->Checked();
}

// ---------------------------------------------------------------------------------------------
// Remote support

QString TRemoteSupportClient::ToolTitle() {
    QString title, file;
    ReadServiceTool(title, file);
    return file.isEmpty() ? QString() : title;
}

QString TRemoteSupportClient::ToolPath() {
    if (gToolPath.isEmpty()) {
        QString title, file;
        if (ReadServiceTool(title, file)) {
            const QString path = CombinePath(GetPathBase(), file);
            if (QFileInfo(path).isFile()) gToolPath = path;
        }
    }
    return gToolPath;
}

bool TRemoteSupportClient::IsAvailable() {
    const QString path = ToolPath();
    return !path.isEmpty() && QFileInfo(path).isFile();
}

void TRemoteSupportClient::ResetCache() { gToolPath.clear(); }

bool TRemoteSupportClient::Run() {
    if (!IsAvailable()) return false;
    // The path is the program; nothing of it reaches a shell or an argument list.
    return QProcess::startDetached(ToolPath(), {});
}

void SuspendRedraw(TForm* form) {
    if (!form) return;
    form->Perform(WM_SETREDRAW, 0);
    ShowWaitCursor();
}

void ResumeRedraw(TForm* form, bool force) {
    if (!form) return;
    auto* base = dynamic_cast<TQuorBaseForm*>(form);
    if (!base || !base->RedrawActive() || force) {
        form->Perform(WM_SETREDRAW, 1);
        form->update();
        form->repaint();
    }
    QCoreApplication::processEvents();
    HideWaitCursor();
}
