/*
 * Exercises the application's event hub, the service menu and the support-tool lookup, mostly with
 * real forms and files in a temporary folder. Keys reach the hub either as a hand-built message
 * passed to its handler or as Qt key events sent to a focused control. Dialogs block their caller,
 * so the answers are queued in a script before the call that opens them. Much of the state is
 * process-wide (hooks, candidate list, program language, working directory, legacy surface), so
 * the cases put back what would dangle or mislead a later one. Cases that end the process run as
 * death tests in a child.
 */
#include "ui/forms/WinForm.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QThread>

#include "cad/files/PraxDLLCallbacks.h"
#include "cad/paint/Canvas.h"
#include "cad/paint/VESA8.h"
#include "foundation/BugtrackerAccessor.h"
#include "foundation/QuorDependencyContainer.h"
#include "platform/gfx/Graphics.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Keys.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/win/test_TempDir.h"
#include "ui/forms/QuorForm.h"
#include "ui/forms/WinEdits.h"
#include "ui/forms/fatalerr.h"
#include "ui/forms/winlabel.h"
#include "ui/testing/ModalScript.h"

namespace {

// Replaces the virtual menu call with a counter. F11 can then be tested without a modal dialog,
// which would block the table test on its first row.
class CountingHub : public TEventOBJ {
public:
    void ScreenPrint() override { ++menus; }
    int menus = 0;
};

// Passes one key press straight to the hub's handler, past Qt's dispatch, and returns whether the
// hub took it. The message only points to the event on this stack frame, so it is valid just for
// the duration of the call.
bool SendHubKey(TEventOBJ& hub, Qt::Key key, Qt::KeyboardModifiers m) {
    QKeyEvent e(QEvent::KeyPress, key, m);
    TMsg msg;
    msg.event = &e;
    msg.wParam = uintptr_t(QtKeyToVK(key));
    // Windows reports a key pressed with Alt as a system key. Shift+Alt+F3 therefore arrives as
    // WM_SYSKEYDOWN, while Ctrl+Shift+F1 arrives as WM_KEYDOWN.
    msg.message = (m & Qt::AltModifier) ? WM_SYSKEYDOWN : WM_KEYDOWN;
    bool handled = false;
    hub.OnMessage(msg, handled);
    // Taking a key has two parts: the flag is set and the message number is cleared to 0. A hub
    // that did only the first would fail here.
    if (handled) {
        EXPECT_EQ(msg.message, 0u);
    }
    return handled;
}

TEST(WinForm, GlobalKeys) {
    CountingHub hub;
    // The hooks below capture these locals by reference, so one installation serves the whole
    // table: each row just changes the values.
    bool shiftSwitch = false, fatal = false;
    int diagnostics = 0;
    ServiceMenuShiftSwitchHook = [&] { return shiftSwitch; };
    FatalErrorActiveHook = [&] { return fatal; };
    DiagnosticsHook = [&] { ++diagnostics; };
    struct Case {
        bool shiftSwitch, fatal;
        Qt::Key key;
        Qt::KeyboardModifiers m;
        bool handled;
        int menus;
    } cases[] = {
        {false, false, Qt::Key_F11, Qt::NoModifier, true, 1},
        {false, false, Qt::Key_F11, Qt::ShiftModifier, false, 0},
        {true, false, Qt::Key_F11, Qt::NoModifier, false, 0},
        {true, false, Qt::Key_F11, Qt::ShiftModifier, true, 1},
        {false, true, Qt::Key_F11, Qt::NoModifier, false, 0},
        {false, false, Qt::Key_F2, Qt::ControlModifier | Qt::ShiftModifier, true, 0},
        {false, false, Qt::Key_F3, Qt::ShiftModifier | Qt::AltModifier, true, 0},
        {false, false, Qt::Key_F3, Qt::ShiftModifier, false, 0},
    };
    // Each row gives the two switches, the key, and the expected result. With the shift switch on,
    // plain F11 is left alone and Shift+F11 opens the menu; with a fatal error active, F11 does
    // nothing. Ctrl+Shift+F2 is taken although it opens no menu.
    for (const Case& c : cases) {
        shiftSwitch = c.shiftSwitch;
        fatal = c.fatal;
        // The menu count is checked per row and so starts again at 0, while the diagnostics count
        // runs on over the whole table.
        hub.menus = 0;
        EXPECT_EQ(SendHubKey(hub, c.key, c.m), c.handled) << c.key << " " << int(c.m);
        EXPECT_EQ(hub.menus, c.menus) << c.key;
    }
    // Two rows press F3, but only the one with Shift and Alt may reach the hook, hence 1.
    EXPECT_EQ(diagnostics, 1);
    // The hooks still refer to locals of this test and must be replaced before it returns. The
    // shift hook gets a fixed "no" that keeps the menu on plain F11.
    ServiceMenuShiftSwitchHook = [] { return false; };
    FatalErrorActiveHook = nullptr;
    DiagnosticsHook = nullptr;
}

TEST(WinFormDeathTest, CtrlShiftF1EndsWithCode2) {
    // The threadsafe style starts the test binary afresh for the child instead of going on from a
    // bare fork, which matters once threads exist. The key must end that child with code 2; a hub
    // that merely returned would fail the case.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            TEventOBJ hub;
            SendHubKey(hub, Qt::Key_F1, Qt::ControlModifier | Qt::ShiftModifier);
        },
        ::testing::ExitedWithCode(2), "");
}

// A developer who goes on past a report (Alt+F9 under a debugger) sees the next one too.
TEST(WinForm, UnexpectedExceptionsReachTheReportAgainAfterADeveloperAbort) {
    // Alt+F9 leaves a report only under a debugger, so the test claims one is present. The
    // provider is process-wide and is taken back at the end.
    SetDebuggerPresentProvider([] { return true; });
    TEventOBJ hub;
    QStringList shown;
    ModalScript script;
    // Runs inside the open report, while the outer OnException call has not yet returned, so the
    // reporting flag must still be on. Were the nested exception shown too, its text would turn up
    // in the list checked below.
    const auto goOn = [&](QWidget* w) {
        auto* f = dynamic_cast<TQuorMessageForm*>(w);
        ASSERT_NE(f, nullptr);
        shown << f->MessageLabel()->Caption();
        EXPECT_TRUE(hub.ReportingException());
        // A second exception while this one is reported is not shown.
        hub.OnException(nullptr, Exception(QStringLiteral("second")));
        // The key goes to the focused control, or to the form if nothing has the focus. sendEvent
        // delivers before it returns, so an event on the stack is enough.
        QKeyEvent alt(QEvent::KeyPress, Qt::Key_F9, Qt::AltModifier);
        QApplication::sendEvent(QApplication::focusWidget() ? QApplication::focusWidget() : f,
                                &alt);
    };
    // Both answers are meant for "eins" and "zwei". The two harmless errors that come first must
    // use up none of them, which the count of 0 confirms.
    script.Answer(goOn).Answer(goOn);
    hub.OnException(nullptr, ECanvasNoDrawing(QStringLiteral("Canvas erlaubt kein Zeichnen")));
    hub.OnException(nullptr, EInvalidOperation(QStringLiteral(
                                 "Deaktiviertes oder unsichtbares Fenster kann den Fokus nicht "
                                 "erhalten")));
    EXPECT_EQ(script.Answered(), 0);
    hub.OnException(nullptr, Exception(QStringLiteral("eins")));
    // The flag must fall again even when the report is left by the developer's key; otherwise the
    // hub would ignore every later exception.
    EXPECT_FALSE(hub.ReportingException());
    // This has the same class as the ignored focus error but a different text, and it must be
    // reported. The class alone does not make an error harmless.
    hub.OnException(nullptr, EInvalidOperation(QStringLiteral("zwei")));
    EXPECT_EQ(script.Answered(), 2);
    ASSERT_EQ(shown.size(), 2);
    EXPECT_TRUE(shown[0].startsWith(
        QStringLiteral("In der Anwendung ist folgender Fehler aufgetreten:\n")));
    EXPECT_TRUE(shown[0].contains(QStringLiteral("eins")));
    EXPECT_TRUE(shown[1].contains(QStringLiteral("zwei")));
    SetDebuggerPresentProvider(nullptr);
}

TEST(WinForm, ServiceMenuOpensOnceAndStartsTheToolAsOnePath) {
    TTestFolder folder;
    const QString old = QDir::currentPath();
    // The tool and "SERVICE.INI" are looked up in the working directory here, so the test moves
    // into its own folder and goes back at the end.
    ASSERT_TRUE(QDir::setCurrent(folder.Path()));
    // A tool whose name would run a command through a shell; it records its arguments.
    const QString toolName = QStringLiteral("tool; $(touch pwned) a b.sh");
    // The script writes the number of its arguments next to itself. A "0" in that file shows that
    // the name, spaces included, was started as one path.
    WriteTestFile(folder.File(toolName),
                  "#!/bin/sh\necho \"$#\" > \"$(dirname \"$0\")/args.txt\"\n");
    QFile::setPermissions(folder.File(toolName),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    WriteTestFile(folder.File(QStringLiteral("SERVICE.INI")),
                  "[TOOL]\r\nTITLE=Hilfe\r\nFILENAME=" + toolName.toUtf8() + "\r\n");
    // The tool's path is kept after the first lookup. The cache is emptied once the files exist,
    // and again at the end so that no later case gets a path into this folder.
    TRemoteSupportClient::ResetCache();
    ServiceMenuShiftSwitchHook = [] { return false; };
    TEventOBJ hub;
    ModalScript script;
    QString caption, name;
    QSize size;
    // Starts as true so that the later check for false also fails if the dialog script did not
    // run.
    bool second = true;
    QStringList buttons;
    script.Answer([&](QWidget* modal) {
        caption = modal->windowTitle();
        name = modal->objectName();
        size = modal->size();
        // F11 is pressed again while the menu is open. The hub must leave it unhandled rather than
        // open a second menu over the first.
        second = SendHubKey(hub, Qt::Key_F11, Qt::NoModifier);
        std::vector<TButton*> list;
        for (auto* p : modal->findChildren<QPushButton*>())
            if (auto* b = dynamic_cast<TButton*>(p)) list.push_back(b);
        for (TButton* b : list) buttons << b->Caption();
        // The button with result 14 starts the tool. It is clicked only after all captions have
        // been collected, since a click with a modal result closes the dialog.
        for (TButton* b : list)
            if (b->ModalResult() == 14) b->Click();
    });
    EXPECT_TRUE(SendHubKey(hub, Qt::Key_F11, Qt::NoModifier));
    EXPECT_EQ(script.Answered(), 1);
    EXPECT_FALSE(second);
    EXPECT_EQ(caption, QStringLiteral("Service Menü"));
    EXPECT_EQ(name, "TEventObjScreenPrint");
    EXPECT_EQ(size.width(), 326);
    EXPECT_EQ(buttons,
              (QStringList{QStringLiteral("Statusreport senden"),
                           QStringLiteral("Hilfe starten (&6)"), QStringLiteral("&Schließen")}));
    // Once the menu has closed, the flag and the global pointer must both be reset, or F11 would
    // stay blocked and the pointer would refer to a form that is gone.
    EXPECT_FALSE(hub.InScreenPrint());
    EXPECT_EQ(ServiceMenuForm, nullptr);
    const QString args = folder.File(QStringLiteral("args.txt"));
    // The tool runs as a process of its own, so the test polls for its file, at most 200 times 10
    // ms, or about two seconds.
    for (int i = 0; i < 200 && !QFile::exists(args); ++i) QThread::msleep(10);
    EXPECT_EQ(ReadTestFile(args).trimmed(), "0");
    EXPECT_FALSE(QFile::exists(folder.File(QStringLiteral("pwned"))));
    QDir::setCurrent(old);
    TRemoteSupportClient::ResetCache();
}

// The report button files a bug-tracker issue when one is registered, else a status report.
class TBugtracker : public TObject, public IBugtrackerAccessor {};

TEST(WinForm, ServiceMenuReportThroughTheBugtracker) {
    TTestFolder folder;
    const QString old = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(folder.Path()));
    TRemoteSupportClient::ResetCache();
    const std::vector<TRemoteSupportCandidate> candidates = RemoteSupportCandidates;
    // An empty candidate list in a folder without "SERVICE.INI" leaves no support tool to find;
    // the saved list is put back at the end.
    RemoteSupportCandidates.clear();
    ServiceMenuShiftSwitchHook = [] { return false; };
    std::vector<TDruckeScreenTyp> sent;
    // Records the kind of report instead of sending one. It refers to a local list and is
    // therefore removed before the test ends.
    StatusReportSender = [&](TDruckeScreenTyp kind, const QString& msg, const QStringList& lines,
                             const TGUID&, bool history) {
        EXPECT_TRUE(msg.isEmpty() && lines.isEmpty() && !history);
        sent.push_back(kind);
    };
    TEventOBJ hub;
    QStringList captions;
    ModalScript script;
    // Finds the report button by its result, 13, because its caption is what changes between
    // openings. It returns straight after the click, which may close the dialog that owns the
    // remaining buttons.
    const auto report = [&](QWidget* modal) {
        for (auto* p : modal->findChildren<QPushButton*>())
            if (auto* b = dynamic_cast<TButton*>(p); b && b->ModalResult() == 13) {
                captions << b->Caption();
                QTest::mouseClick(b, Qt::LeftButton);
                return;
            }
    };
    script.Answer(report).Answer(report).Answer(report);
    SendHubKey(hub, Qt::Key_F11, Qt::NoModifier);
    // Registered under another name: not the one asked for.
    auto* container = TQuorDIContainer::GetInstance();
    container->RegisterComponent<TBugtracker>().Implements<IBugtrackerAccessor>();
    SendHubKey(hub, Qt::Key_F11, Qt::NoModifier);
    // The unnamed registration is removed first, so the third opening finds only the named one.
    // The container is shared by the process, hence the last removal below as well.
    container->Unregister<IBugtrackerAccessor>();
    container->RegisterComponent<TBugtracker>().Implements<IBugtrackerAccessor>().SetName(
        QStringLiteral("JIRAAccessor"));
    // The same hub is used for all three openings, so the accessor must be looked up each time the
    // menu is built, not once when the hub is created.
    SendHubKey(hub, Qt::Key_F11, Qt::NoModifier);
    container->Unregister<IBugtrackerAccessor>();
    EXPECT_EQ(captions, (QStringList{QStringLiteral("Statusreport senden"),
                                     QStringLiteral("Statusreport senden"),
                                     QStringLiteral("JIRA Issue erstellen")}));
    EXPECT_EQ(sent, (std::vector<TDruckeScreenTyp>{dstNormal, dstNormal, dstJira}));
    StatusReportSender = nullptr;
    RemoteSupportCandidates = candidates;
    QDir::setCurrent(old);
}

// Without "SERVICE.INI" the first existing candidate of the program language is the tool.
TEST(WinForm, RemoteSupportToolFromTheCandidates) {
    TTestFolder folder;
    const QString old = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(folder.Path()));
    const std::vector<TRemoteSupportCandidate> candidates = RemoteSupportCandidates;
    const tLanguageEnum language = ProgramLanguage;
    // In German the first entry matches no file and the second finds "Fernwartung-Kunde.sh",
    // despite the different case. In English the second is skipped for its language and the third
    // has no file yet, so the result is empty.
    RemoteSupportCandidates = {{QStringLiteral("missing-tool"), lg_Standard},
                               {QStringLiteral("fernwartung*"), lg_Deutsch},
                               {QStringLiteral("Support.sh"), lg_Standard}};
    WriteTestFile(folder.File(QStringLiteral("Fernwartung-Kunde.sh")), "#!/bin/sh\n");
    struct Case {
        tLanguageEnum language;
        const char* found;  // empty: none
    } cases[] = {{lg_Deutsch, "Fernwartung-Kunde.sh"}, {lg_Englisch, ""}};
    for (const Case& c : cases) {
        ProgramLanguage = c.language;
        TRemoteSupportClient::ResetCache();
        EXPECT_EQ(QFileInfo(TRemoteSupportClient::ToolPath()).fileName(), c.found) << c.language;
        EXPECT_EQ(TRemoteSupportClient::IsAvailable(), *c.found != 0);
        EXPECT_TRUE(TRemoteSupportClient::ToolTitle().isEmpty());
    }
    // A later candidate for every language; a file "SERVICE.INI" names comes first.
    WriteTestFile(folder.File(QStringLiteral("support.sh")), "#!/bin/sh\n");
    // The program language is still English from the last row, so the German entry is passed over
    // and the third one now matches. The result carries the file's own spelling, not the
    // "Support.sh" of the list.
    TRemoteSupportClient::ResetCache();
    EXPECT_EQ(QFileInfo(TRemoteSupportClient::ToolPath()).fileName(), "support.sh");
    EXPECT_TRUE(TRemoteSupportClient::IsAvailable());
    WriteTestFile(folder.File(QStringLiteral("hilfe.sh")), "#!/bin/sh\n");
    WriteTestFile(folder.File(QStringLiteral("SERVICE.INI")),
                  "[TOOL]\r\nTITLE=Hilfe\r\nFILENAME=hilfe.sh\r\n");
    // Back in German the wildcard entry would match again, so this shows that the name in
    // "SERVICE.INI" wins over a usable candidate.
    ProgramLanguage = lg_Deutsch;
    TRemoteSupportClient::ResetCache();
    EXPECT_EQ(QFileInfo(TRemoteSupportClient::ToolPath()).fileName(), "hilfe.sh");
    ProgramLanguage = language;
    RemoteSupportCandidates = candidates;
    TRemoteSupportClient::ResetCache();
    QDir::setCurrent(old);
}

// Forms are searched among the control's child widgets, frames among the components it owns. In
// both groups the hidden one is added first, so returning simply the first entry would fail.
TEST(WinForm, FormAndFrameClients) {
    TForm host(nullptr);
    auto* panel = new TPanel(&host);
    panel->SetParent(&host);
    EXPECT_EQ(TEventOBJ::HasFormClient(panel), nullptr);
    TForm hidden(nullptr), shown(nullptr);
    // The Qt::Widget flag embeds the form in the panel; with a window flag it would stay a
    // separate top-level window.
    hidden.setParent(panel, Qt::Widget);
    shown.setParent(panel, Qt::Widget);
    shown.SetVisible(true);
    host.Show();
    EXPECT_EQ(TEventOBJ::HasFormClient(panel), &shown);
    auto* frameHidden = new TFrame(panel);
    frameHidden->SetVisible(false);
    auto* frame = new TFrame(panel);
    EXPECT_EQ(TEventOBJ::HasFrameClient(panel), frame);
    // The frames belong to the panel and the panel to the host, so this shows that the search does
    // not descend into owned components.
    EXPECT_EQ(TEventOBJ::HasFrameClient(&host), nullptr);
    // A Qt parent deletes its children. These forms live on the stack, so they are detached before
    // the panel goes.
    hidden.setParent(nullptr);
    shown.setParent(nullptr);
    (void)frameHidden;
}

// With a legacy host window the active sized form hears every key, down and up.
TEST(WinForm, LegacyHostHandsKeysToTheActiveForm) {
    TEventOBJ hub;
    TForm host(nullptr);
    TQuorSizedForm form(nullptr);
    auto* edit = new TQuorWinEdit(&form);
    edit->SetParent(&form);
    edit->SetBounds(10, 10, 100, 21);
    std::vector<std::pair<int, bool>> keys;
    // The key is passed by reference, and setting it to 0 takes it away from the focused control.
    // Presses and releases both come through here, told apart by the last argument.
    form.GlobalKeyEvent = [&](TObject* sender, int& key, TShiftState, bool up) {
        EXPECT_EQ(sender, &form);
        keys.emplace_back(key, up);
        if (key == 'X') key = 0;  // taken
    };
    form.Show();
    form.activateWindow();
    // The hub hands keys to the active form, so the test must wait until the window system has
    // really activated it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_A);
    EXPECT_TRUE(keys.empty());  // no host: nothing
    SetLegacyHostWindow(&host);
    QTest::keyClick(edit, Qt::Key_A);
    QTest::keyClick(edit, Qt::Key_X);
    // The host is a local, and the hub's pointer to it is process-wide, so it is cleared before
    // the form is destroyed.
    SetLegacyHostWindow(nullptr);
    EXPECT_EQ(keys, (std::vector<std::pair<int, bool>>{
                        {'A', false}, {'A', true}, {'X', false}, {'X', true}}));
    // One "a" was typed before the host was set and one after it, so watching a key does not
    // consume it.
    EXPECT_EQ(edit->Text(), "aa");  // the X was taken
}

// The host's close callback runs when the main window closes, while it still shows.
TEST(WinFormDeathTest, HostHearsTheMainWindowClose) {
    // The child sets a main form and ends the process itself. The refused close must leave the
    // callback count at 0 and the form visible; the second must raise it to 1 and hide the form.
    // Exit code 0 stands for all of these together.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            HubStart();
            TForm main(nullptr);
            Application->SetMainForm(&main);
            static int calls = 0;
            static bool shownThen = false;
            static TForm* watched = &main;
            TPraxDLLCallbacks host;
            host.Close = [] {
                // The callback captures nothing and reaches its results through static variables.
                ++calls;
                shownThen = watched->isVisible();
            };
            SetPraxDLLCallbacks(host);
            main.Show();
            // A close the form refuses is no close.
            main.OnClose = [](TObject*, TCloseAction& action) { action = caNone; };
            main.Close();
            const bool refusedQuiet = calls == 0 && main.isVisible();
            main.OnClose = nullptr;
            main.Close();
            HubEnd();
            std::exit(refusedQuiet && calls == 1 && shownThen && !main.isVisible() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// An adapter that lets a form tell the legacy surface its client size.
class TFormSurface : public IVesaSurfaceControl {
public:
    // Keeps a borrowed pointer, so the form must outlive the adapter. Sizes are asked from the
    // form on each call and follow a resize.
    explicit TFormSurface(TForm* form) : fForm(form) {}
    int ClientWidth() const override { return fForm->ClientWidth(); }
    int ClientHeight() const override { return fForm->ClientHeight(); }

private:
    TForm* fForm;
};

TEST(WinForm, HubStartClearsTheLegacySurfaceAndTheHostRepaintsThroughIt) {
    TQuorPaintBox box(nullptr);
    // Leaves a control and a flag behind on purpose, so that the checks after HubStart can tell
    // clearing from values that were unset anyway.
    Vesa8().SurfaceControl = &box;
    Vesa8().WhiteClear = true;
    HubStart();
    EXPECT_EQ(Vesa8().SurfaceControl, nullptr);
    EXPECT_FALSE(Vesa8().WhiteClear);
    EXPECT_EQ(Vesa8().ScreenWidth, Screen->Width());
    // The host paints itself through the surface once a form control is set.
    TForm host(nullptr);
    host.SetBorderStyle(bsSizeable);
    host.SetBounds(0, 0, 200, 120);
    // The paint box leaves some of the host to paint itself.
    auto* paint = new TQuorPaintBox(&host);
    paint->SetParent(&host);
    paint->SetBounds(0, 0, 100, 60);
    TFormSurface form(&host);
    QImage one(220, 140, QImage::Format_RGB32), two(220, 140, QImage::Format_RGB32);
    // Both images start black and the surface clears to white, so a single white pixel shows that
    // a clear took place.
    one.fill(Qt::black);
    two.fill(Qt::black);
    TQPainterCanvas c1(one), c2(two);
    // HubStart has emptied the surface, so the control and the white clear have to be set again
    // after it.
    Vesa8().SurfaceControl = paint;
    Vesa8().Canvas1 = &c1;
    Vesa8().Canvas2 = &c2;
    Vesa8().WhiteClear = true;
    SetLegacyHostWindow(&host);
    host.Show();
    // A window that is not yet exposed may skip painting, which would make the black pixel below
    // prove nothing.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    host.repaint();
    EXPECT_EQ(one.pixelColor(50, 40), QColor(Qt::black));  // no form control yet
    Vesa8().FormControl = &form;
    host.repaint();
    EXPECT_EQ(static_cast<IVesaSurfaceControl*>(paint)->ClientWidth(), 100);
    EXPECT_EQ(one.pixelColor(50, 40), QColor(Qt::white));
    EXPECT_EQ(one.pixelColor(199, 119), QColor(Qt::black));  // GetMaxX and GetMaxY stay out
    // The clear goes to the first canvas only; the second must stay untouched.
    EXPECT_EQ(two.pixelColor(50, 40), QColor(Qt::black));
    SetLegacyHostWindow(nullptr);
    HubEnd();
    // The surface still points to the canvases, the paint box and the adapter, all of which end
    // with this test, so it is reset last.
    ResetVesa8();
}

}  // namespace
