/*
 * Checks the status window against exact expected results, then the helpers around it: wait form,
 * image lists, online help, launcher taskbar and status bar. The window tests share a fixture
 * whose clock moves only when a test adds to it, so waiting, remaining time and transfer rate come
 * out as fixed numbers. The pool tests use the real event loop instead, with timers that act while
 * the call under test is still waiting. Many replacements are process-wide (clock, taskbar, hooks,
 * resolution, colour style), so they are put back afterwards; one left in place would change later
 * tests.
 */
#include "ui/forms/unStatus.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <atomic>

#include "foundation/Basics.h"
#include "foundation/ControlHooks.h"
#include "foundation/SystemHooks.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Screen.h"
#include "ui/forms/OnlineHelpProcessor.h"
#include "ui/forms/QUORDialogs.h"
#include "ui/forms/TaskbarLauncher.h"
#include "ui/forms/WinEdits.h"
#include "ui/forms/quorstatusbar.h"
#include "ui/forms/unShowProgress.h"
#include "ui/forms/undmImages.h"
#include "ui/forms/winbasics.h"
#include "ui/forms/winlabel.h"
#include "ui/testing/ModalScript.h"

namespace {

// The status windows run on this clock; each test starts it at 10 s.
class StatusTest : public ::testing::Test {
protected:
    void SetUp() override {
        now = 10000;
        // The lambda reads the member on every call, so a test advances time simply by adding to
        // it.
        SetStatusTickSource([this] { return now; });
    }
    void TearDown() override {
        // The clock lambda holds this fixture's address, so it has to go before the fixture is
        // destroyed.
        SetStatusTickSource(nullptr);
        SetTaskbarProgress(nullptr);
    }
    uint32_t now = 0;
};

// Writes every call into one list of strings, so a test can compare the values, the states and
// their order in a single step.
class TRecordingTaskbar : public TaskbarProgress {
public:
    std::vector<QString> calls;
    void SetProgressValue(int done, int total) override {
        calls.push_back(QStringLiteral("value %1/%2").arg(done).arg(total));
    }
    void SetProgressState(TState state) override {
        // Indexed by TState, so the names must stay in the order of the enum: NoProgress,
        // Indeterminate, Normal.
        static const char* names[] = {"none", "indeterminate", "normal"};
        calls.push_back(QStringLiteral("state %1").arg(QLatin1String(names[state])));
    }
};

// A shown, active form: the status window's parent.
std::unique_ptr<TForm> ActiveParent() {
    auto form = std::make_unique<TForm>(nullptr);
    form->SetBounds(100, 100, 500, 400);
    form->Show();
    form->activateWindow();
    // A status window takes the form that is active when it is created, so the helper returns only
    // after the activation was waited for.
    EXPECT_TRUE(QTest::qWaitForWindowActive(form.get()));
    return form;
}

}  // namespace

TEST_F(StatusTest, ShowsAfterItsWaitingTime) {
    struct Case {
        const char* what;
        int waitTime;
        bool ignoreVisible;
        uint32_t after;
        bool shown;
    };
    const Case cases[] = {
        {"short work", 1500, false, 1499, false},
        {"exactly the waiting time", 1500, false, 1500, false},
        {"longer work", 1500, false, 1501, true},
        {"at once", 0, false, 0, true},
        {"never by itself", -1, false, 100000, false},
        {"only through Show", 0, true, 100000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Cases start from the same tick; without this the time added by one case would carry over
        // into the next.
        now = 10000;
        TWinStatus status("Lade", "Datei 1", false);
        status.SetWaitTime(c.waitTime);
        status.SetIgnoreVisible(c.ignoreVisible);
        // The wait counts from creation and must be exceeded: at 11500 (1500 ms gone) the window
        // stays hidden, at 11501 it shows. A waiting time of 0 is exempt and shows with no time
        // gone.
        now += c.after;
        // Time passing does not show the window here; the position update is what compares the
        // clock with the waiting time.
        status.SetPosition(1);
        EXPECT_EQ(status.Form()->isVisible(), c.shown);
    }
}

TEST_F(StatusTest, ACoveredWindowComesBackToTheFrontWhileTheProgramIsActive) {
    WinBasicsStart();
    struct TRaises : QObject {
        int count = 0;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::ZOrderChange) ++count;
            // False lets the event travel on to the window; the filter only counts.
            return false;
        }
    } raises;
    TWinStatus status("Lade", "Datei 1", false);
    status.SetWaitTime(0);
    status.Form()->installEventFilter(&raises);
    status.SetPosition(1);
    ASSERT_TRUE(status.Form()->isVisible());
    // Another window of the program becomes the active one over it.
    auto cover = ActiveParent();
    // Opening the cover may already have changed the stacking, so the count is taken afterwards
    // and only the next update is measured.
    const int covered = raises.count;
    status.SetPosition(2);
    EXPECT_GT(raises.count, covered);
    // With none of the program's windows active it stays where it is.
    cover->hide();
    // The loss of activation arrives as an event; it has to be processed before the active window
    // is asked for.
    QCoreApplication::processEvents();
    ASSERT_EQ(QApplication::activeWindow(), nullptr);
    const int inactive = raises.count;
    status.SetPosition(3);
    EXPECT_EQ(raises.count, inactive);
    // These hooks are global and would otherwise stay installed for the tests that follow.
    SetControlShownHook(nullptr);
    SetApplicationActiveHook(nullptr);
    SetMakeControlVisibleHook(nullptr);
}

TEST_F(StatusTest, RangeCorrectionsKeepTheBarInside) {
    TWinStatus status("Lade", "", false);
    // A negative waiting time keeps the window hidden, yet the bar is still calculated and can be
    // read.
    status.SetWaitTime(-1);
    TProgressBar* bar = status.Form()->ProgressBar;
    status.SetMax(0);  // one step
    EXPECT_EQ(status.Max(), 1);
    status.SetPosition(1);
    // Position 1 in the range 0 to 1 is the whole way, which is 100 of the bar's default 100
    // steps.
    EXPECT_EQ(bar->Position(), 100);
    // SetMin only stores its value; the correction sits in SetMax. Min therefore comes first, and
    // a Max equal to it (5) becomes 6.
    status.SetMin(5);
    status.SetMax(5);
    EXPECT_EQ(status.Max(), 6);
    status.SetMin(0);
    status.SetMax(10);
    status.SetPosition(3);
    // 3 of 10 gives 30 of 100 bar steps.
    EXPECT_EQ(bar->Position(), 30);
    status.SetPosition(25);  // beyond the maximum: full, nothing raised
    EXPECT_EQ(bar->Position(), 100);
    // Only the bar is limited; Position still returns the value that was passed in.
    EXPECT_EQ(status.Position(), 25);
}

TEST_F(StatusTest, RemainingTimeAndTransferRateAtKnownSteps) {
    TWinStatus status("Übertrage", "", false);
    status.SetWaitTime(-1);
    status.SetShowTimeNeeded(true);
    status.SetShowTransferrate(true);
    status.SetMax(100);
    now += 10000;  // 10 s for a quarter
    // setFileSize adds to a running total, so a caller passes the size of each new portion, not
    // the sum so far.
    status.setFileSize(4 * 1048576);
    status.SetPosition(25);
    // 10 s for 25 of 100 means 40 s in total, so 30 s remain.
    EXPECT_EQ(status.Form()->lblTimeNeeded->Caption(), "00:00:30");
    // Read from the settings so that the expected text holds with a decimal comma as well as with
    // a point.
    const QString sep(FormatSettings().DecimalSeparator);
    // 4 MiB in 10 s, two decimals in seven characters.
    EXPECT_EQ(status.TransferRate(), "   0" + sep + "40 MB/s");
    status.SetMaxSize(3 * 1048576);
    EXPECT_TRUE(status.Form()->lblMaxSize->Caption().endsWith(" MB"));
    // Aborted: times show "-- : --" and the position stays.
    status.SetAborted(true);
    status.SetPosition(50);
    EXPECT_EQ(status.Form()->lblTimeNeeded->Caption(), "-- : --");
    EXPECT_EQ(status.Position(), 25);
}

TEST_F(StatusTest, TextsLabelsAndTheirVisibility) {
    std::vector<QString> heard;
    // The callback is static and refers to a local list, so it is removed below before that list
    // goes out of scope.
    TWinStatus::OnStatusTextChanged = [&](const QString& t) { heard.push_back(t); };
    {
        TWinStatus status("", "Nur Zeile zwei", false);
        // Taken before Show, as the reference for the move that the empty first line causes.
        const int barTop = status.Form()->ProgressBar->Top();
        status.SetText2("Zeile zwei");
        status.SetText2("Zeile zwei");  // unchanged: no report
        status.Show();
        EXPECT_FALSE(status.Form()->Label1->Visible());
        // Everything below the empty first line moved up by its height.
        EXPECT_EQ(status.Form()->ProgressBar->Top(), barTop - 33);
        EXPECT_EQ(status.Form()->Caption(), "Fortschritt");
        status.SetTyp(sta_inet);
        EXPECT_TRUE(status.Form()->lblTransfused->Visible());
        status.SetTyp(sta_normal);
        EXPECT_FALSE(status.Form()->lblTransfused->Visible());
    }
    TWinStatus::OnStatusTextChanged = nullptr;
    // The constructor reports once for both texts. The leading space is the separator after an
    // empty Text1. Exactly two entries also means that Show, the type changes and the destructor
    // report nothing.
    EXPECT_EQ(heard, (std::vector<QString>{" Nur Zeile zwei", " Zeile zwei"}));
}

TEST_F(StatusTest, AbortQuestionAnsweredYesAndNo) {
    for (const char* answer : {"No", "Yes"}) {
        SCOPED_TRACE(answer);
        TWinStatus status("Export", "", false);
        // The window must be visible at once, since the test checks that a refused Close leaves it
        // on screen.
        status.SetWaitTime(0);
        int clicked = 0;
        status.AbortClicked = [&](TObject*) { ++clicked; };
        // Without the abort allowed, Esc does nothing and the window does not close.
        status.SetPosition(1);
        ASSERT_TRUE(status.Form()->isVisible());
        status.Form()->Close();
        EXPECT_TRUE(status.Form()->isVisible());
        status.SetAbortAllowed(true);
        ModalScript script;
        QString question;
        // Registered before the click, because the click opens the question and returns only after
        // it was answered.
        script.Answer([&](QWidget* w) {
            for (QLabel* l : w->findChildren<QLabel*>())
                if (l->text().startsWith("Soll")) question = l->text();
            // A button counts as the wanted one if either its Qt object name or its control name
            // matches the answer.
            for (QPushButton* b : w->findChildren<QPushButton*>())
                if (b->objectName() == QLatin1String(answer) || ControlOf(b)->Name() == answer)
                    if (auto* button = dynamic_cast<TButton*>(b)) button->Click();
        });
        status.Form()->btnAbort->Click();
        EXPECT_EQ(script.Answered(), 1);
        EXPECT_EQ(question, "Soll der Vorgang wirklich abgebrochen werden?");
        const bool yes = QLatin1String(answer) == QLatin1String("Yes");
        EXPECT_EQ(status.Aborted(), yes);
        // AbortClicked fires only after a Yes; a No leaves the run and the button as they were.
        EXPECT_EQ(clicked, yes ? 1 : 0);
        // After a Yes the button is disabled, so the question cannot be asked again while the work
        // winds down.
        EXPECT_EQ(status.Form()->btnAbort->isEnabled(), !yes);
        if (yes) {
            EXPECT_EQ(status.StatusbarText(), "Vorgang wird abgebrochen...");
        }
    }
}

TEST_F(StatusTest, TaskbarCallsInOrder) {
    // The shared pointer keeps the recorder alive, so its list can be read after the window is
    // gone.
    auto taskbar = std::make_shared<TRecordingTaskbar>();
    SetTaskbarProgress(taskbar);
    {
        TWinStatus status("Lade", "", false);
        status.SetWaitTime(0);
        // With a maximum of 4, position 1 is reported as 25/100 and position 2 as 50/100, each
        // followed by the normal state.
        status.SetMax(4);
        status.SetPosition(1);
        status.SetPosition(1);  // no change: no call
        status.SetPosition(2);
        status.Hide(true);
    }
    // Compared after the block so that the destructor's calls count too: Hide and the end of the
    // window together clear the state twice.
    EXPECT_EQ(taskbar->calls, (std::vector<QString>{"value 25/100", "state normal", "value 50/100",
                                                    "state normal", "state none", "state none"}));
}

TEST_F(StatusTest, DisablesTheActiveFormWhileItWorks) {
    auto parent = ActiveParent();
    {
        TWinStatus status("Lade", "", true);
        ASSERT_EQ(status.ActiveForm(), parent.get());
        // The window never shows here, which proves that disabling the parent depends on the
        // position update and not on visibility.
        status.SetWaitTime(-1);
        status.SetPosition(50);
        EXPECT_FALSE(parent->Enabled());
        status.Hide(false);
        EXPECT_TRUE(parent->Enabled());
        // Hide is not final: the next position takes the parent away again, and the destructor
        // then has to give it back.
        status.SetPosition(60);
        EXPECT_FALSE(parent->Enabled());
    }
    EXPECT_TRUE(parent->Enabled());
    // The watched form may go first.
    auto status = std::make_unique<TWinStatus>("Lade", "", true);
    // The window refers to the form through a QPointer, which turns null here; the update and the
    // destructor below must cope with having no parent.
    parent.reset();
    EXPECT_EQ(status->ActiveForm(), nullptr);
    status->SetPosition(10);
    status.reset();
}

// ---- Pool actions --------------------------------------------------------------------------

TEST_F(StatusTest, MarqueeActionGivesItsResultAndItsException) {
    auto parent = ActiveParent();
    auto status = CreateMarqueeWinStatus("Rechne", "", true);
    // Atomic because the action writes it on a pool thread while the test reads it on this one.
    std::atomic<int> result{0};
    bool disabledWhile = false;
    status->InvokeMarqueeAction([&] {
        QThread::msleep(30);
        result = 42;
    });
    // Holds directly after the call, as InvokeMarqueeAction returns only once the action has
    // ended.
    EXPECT_EQ(result, 42);
    EXPECT_TRUE(parent->Enabled());
    EXPECT_FALSE(status->Form()->isVisible());

    QTimer probe;
    // The probe can fire only if the call keeps the event loop running. At 5 ms intervals it has
    // several chances to see the disabled parent within the 40 ms action.
    QObject::connect(&probe, &QTimer::timeout, [&] { disabledWhile |= !parent->Enabled(); });
    probe.start(5);
    bool hiddenWhenThrown = false;
    try {
        status->InvokeMarqueeAction([&] {
            QThread::msleep(40);
            throw std::runtime_error("Verbindung verloren");
        });
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        // Checked inside the handler because the order matters: a caller may open a message at
        // this point and needs the window hidden and the parent enabled already.
        hiddenWhenThrown = !status->Form()->isVisible() && parent->Enabled();
        EXPECT_STREQ(e.what(), "Verbindung verloren");
    }
    EXPECT_TRUE(hiddenWhenThrown);
    EXPECT_TRUE(disabledWhile);
}

TEST_F(StatusTest, MarqueeActionSurvivesASecondStartAndAClosedHost) {
    auto host = std::make_unique<TForm>(nullptr);
    host->Show();
    auto status = CreateMarqueeWinStatus("Rechne", "", false);
    std::atomic<bool> inner{false}, stopped{false};
    std::atomic<bool> go{false};
    // Inside the loop: a second action, then the host closes; the first action stops then.
    QTimer::singleShot(0, [&] {
        status->InvokeMarqueeAction([&] { inner = true; });
        // Destroying the host requests the stop of the outer action; the inner one has already
        // returned.
        host.reset();
        go = true;
    });
    status->InvokeMarqueeAction(
        [&](std::stop_token token) {
            // Ends after about a second (500 times 2 ms) even without a stop request, so a missing
            // one fails the test instead of hanging it.
            for (int i = 0; i < 500 && !token.stop_requested(); ++i) QThread::msleep(2);
            stopped = token.stop_requested();
        },
        host.get(), 0);
    EXPECT_TRUE(go);
    EXPECT_TRUE(inner);
    EXPECT_TRUE(stopped);
    EXPECT_FALSE(status->Form()->isVisible());
}

// ---- Wait form, image lists, help ----------------------------------------------------------

TEST(WaitForm, DisablesTheOtherWindowsUntilFreed) {
    // The pause is static and shared by all wait forms; the test drops it for speed and sets it
    // back to 200 at the end.
    TfmShowProgress::PauseMs = 0;
    TForm other(nullptr);
    other.Show();
    {
        TfmShowProgress wait(nullptr);
        EXPECT_EQ(wait.Headline(), "Bitte warten...");
        EXPECT_EQ(wait.Tag(), 6065);
        EXPECT_EQ(QSize(wait.Width(), wait.Height()), QSize(245, 87));
        // With false as second argument only the caption changes and the other windows stay
        // usable; true, further down, disables them until the form is destroyed.
        wait.Execute("Lese Stammdaten", false);
        EXPECT_TRUE(other.isEnabled());
        EXPECT_EQ(wait.Caption(), "Lese Stammdaten");
    }
    {
        TfmShowProgress wait(nullptr);
        wait.Execute("Lese", true);
        EXPECT_FALSE(other.isEnabled());
    }
    EXPECT_TRUE(other.isEnabled());
    TfmShowProgress::PauseMs = 200;
}

TEST(ImageLists, ChoicePerDpiAndStyle) {
    struct Case {
        int ppi;
        bool office, small;
        const char* combo;
        const char* other;
    };
    // In-between and larger resolutions fall back: 110 dpi uses the 96 dpi lists, while 192 dpi
    // takes the 144 dpi combo buttons but the 96 dpi icons. The names are compared exactly,
    // including "Dpi" in the Office 2016 lists against "dpi" in the others.
    const Case cases[] = {
        {96, false, false, "ComboButtons96dpiNormal", "OtherIcons96dpi24x24"},
        {96, false, true, "ComboButtons96dpiSmall", "OtherIcons96dpi24x24"},
        {120, false, false, "ComboButtons120dpiNormal", "OtherIcons120dpi24x24"},
        {144, true, true, "ComboButtons144DpiSmallOffice2016", "OtherIcons144dpi24x24"},
        {192, false, false, "ComboButtons144dpiNormal", "OtherIcons96dpi24x24"},
        {192, true, false, "ComboButtons144DpiNormalOffice2016", "OtherIcons96dpi24x24"},
        {110, true, true, "ComboButtons96DpiSmallOffice2016", "OtherIcons96dpi24x24"},
    };
    // The colour style is global; it is remembered here and restored after the loop.
    const int style = TMerovanColors::ColorStyle();
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 dpi").arg(c.ppi).toStdString());
        Screen->SetPixelsPerInchOverride(c.ppi);
        if (c.office)
            TMerovanColors::SetWhite2016Values();
        else
            TMerovanColors::SetGrey2013Values();
        EXPECT_EQ(GetDmImages()->ComboButtons(c.small)->Name(), c.combo);
        EXPECT_EQ(GetDmImages()->OtherIcons24x24()->Name(), c.other);
    }
    // 0 ends the override and returns to the real resolution.
    Screen->SetPixelsPerInchOverride(0);
    if (style == cs_2016_white)
        TMerovanColors::SetWhite2016Values();
    else
        TMerovanColors::SetGrey2013Values();

    TImageList* big = GetDmImages()->List("ComboButtons144dpiNormal");
    EXPECT_EQ(QSize(big->Width(), big->Height()), QSize(24, 28));
    EXPECT_EQ(big->Count(), 9);
    EXPECT_EQ(GetDmImages()->List("UiBasicIcons20x20")->Count(), 34);
    EXPECT_EQ(GetDmImages()->Lists().size(), 32u);
    EXPECT_EQ(GetDmImages()->GetArticleWarnings(clWhite)->Name(), "ArticleWarnings");
    // A medium grey of 126 per channel already counts as a dark background.
    EXPECT_EQ(GetDmImages()->GetArticleWarnings(RGB(126, 126, 126))->Name(),
              "ArticleWarningsDarkBackground");
    // The same bitmap object for the same key, also after the resolution changed.
    TBitmap* first = GetComboButtonBitmap(true, 3);
    Screen->SetPixelsPerInchOverride(144);
    EXPECT_EQ(GetComboButtonBitmap(true, 3), first);
    EXPECT_NE(GetComboButtonBitmap(false, 3), first);
    Screen->SetPixelsPerInchOverride(0);
    DmImagesEnd();
}

TEST(WinStatus, ElapsedTimeUnderTheProgramsName) {
    // Runs without the fixture and so on the real clock; only flags and label visibility are
    // checked, never a time.
    TWinStatus status(QStringLiteral("Lade"), QString(), false);
    status.SetShowTimeLasr(true);
    EXPECT_TRUE(status.ShowTimeLasr());
    EXPECT_TRUE(status.ShowTimeLast());
    status.SetShowTimeLasr(false);
    // The switch governs the value label and its caption together.
    EXPECT_FALSE(status.Form()->lblTimeLast->Visible());
    EXPECT_FALSE(status.Form()->lblTimeLast1->Visible());
}

TEST(OnlineHelp, OnlyWebAddressesOpen) {
    std::vector<QString> opened;
    // Takes the place of the real opener, so no browser starts and refused addresses can be
    // counted.
    SetHelpUrlOpener([&](const QUrl& url) {
        opened.push_back(url.toString());
        return true;
    });
    TOnlineHelpProcessor help;
    EXPECT_TRUE(help.OpenHelpDocument("https://hilfe.example/seite?id=5"));
    EXPECT_TRUE(help.OpenHelpDocument("HTTP://hilfe.example/"));
    for (const char* bad : {"file:///etc/passwd", "javascript:alert(1)", "", "/usr/bin/xterm",
                            "smb://server/share", "http://"})
        EXPECT_FALSE(help.OpenHelpDocument(bad)) << bad;
    EXPECT_EQ(opened.size(), 2u);
    SetHelpUrlOpener(nullptr);

    help.HelpRequestStarted();
    ASSERT_NE(help.Status(), nullptr);
    EXPECT_EQ(help.Status()->Text1(), "Onlinehilfe wird abgerufen");
    EXPECT_TRUE(help.Status()->Marquee());
    std::vector<QString> shown;
    SetShowMessageDlgHook([&](const QString& text, int, const QString&, bool) {
        shown.push_back(text);
        return 1;
    });
    // Finishing frees the status window, hence the null pointer. Success shows no message; failure
    // shows exactly one, even when no window is open any more.
    help.HelpRequestFinished(true);
    EXPECT_EQ(help.Status(), nullptr);
    help.HelpRequestFinished(false);
    SetShowMessageDlgHook(nullptr);
    EXPECT_EQ(shown, (std::vector<QString>{"Die Onlinehilfe steht zurzeit nicht zur Verfügung."}));
}

TEST(LauncherTaskbar, SignalsCarryTheShareAndVisibility) {
    std::vector<std::pair<double, bool>> sent;
    QString uri;
    // The second argument receives the finished D-Bus message, so the test needs no session bus.
    TLauncherEntryTaskbar taskbar("karvell.desktop", [&](const QDBusMessage& m) {
        EXPECT_EQ(m.interface(), "com.canonical.Unity.LauncherEntry");
        EXPECT_EQ(m.member(), "Update");
        uri = m.arguments().at(0).toString();
        const QVariantMap p = m.arguments().at(1).toMap();
        sent.emplace_back(p.value("progress").toDouble(), p.value("progress-visible").toBool());
    });
    // The value is kept although nothing is sent: the following change to Normal delivers it as
    // 0.25.
    taskbar.SetProgressValue(25, 100);  // no state yet: nothing sent
    taskbar.SetProgressState(TaskbarProgress::Normal);
    taskbar.SetProgressValue(50, 100);
    // Indeterminate sends a share of 0 but stays visible; NoProgress sends 0 and hides the bar.
    taskbar.SetProgressState(TaskbarProgress::Indeterminate);
    taskbar.SetProgressState(TaskbarProgress::NoProgress);
    EXPECT_EQ(uri, "application://karvell.desktop");
    EXPECT_EQ(sent, (std::vector<std::pair<double, bool>>{
                        {0.25, true}, {0.5, true}, {0.0, true}, {0.0, false}}));
}

TEST(StatusBar, ScalesWithTheFormAndRereadsTheSystemFont) {
    TForm form(nullptr);
    form.resize(400, 200);
    auto* plain = new TQuorStatusBar(&form);
    plain->SetParent(&form);
    // This bar keeps its own font and therefore scales by the plain ratio 144/96: 19 becomes 28.5,
    // rounded to 29, and the width 400 becomes 600.
    plain->SetUseSystemFont(false);
    plain->SetAlign(alTop);
    auto* bar = new TQuorStatusBar(&form);
    bar->SetParent(&form);
    ASSERT_EQ(bar->Height(), 19);
    ASSERT_EQ(bar->Font().Height(), -11);
    // The override has to be active during ScaleBy, because the other bar reads the system font
    // for the current resolution at that moment.
    Screen->SetPixelsPerInchOverride(144);
    form.ScaleBy(144, 96);
    Screen->SetPixelsPerInchOverride(0);
    // Its own font: the height follows the ratio. The system font at 144 dpi, and room for it.
    EXPECT_EQ(plain->Height(), 29);
    EXPECT_EQ(plain->Width(), 600);
    EXPECT_EQ(bar->Font().Height(), -16);
    TCanvas measure;
    measure.Font = bar->Font();
    // Measured with the bar's own font instead of a fixed number, since text height depends on the
    // installed fonts; 6 pixels are added around it.
    EXPECT_EQ(bar->Height(), measure.TextHeight(QStringLiteral("0")) + 6);
    EXPECT_GT(bar->Height(), 19);
    // After growing, the bar must still end exactly at the lower edge of the client area.
    EXPECT_EQ(bar->Top() + bar->Height(), form.ClientHeight());
}
