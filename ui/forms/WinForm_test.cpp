#include "ui/forms/WinForm.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QThread>

#include "platform/gfx/Graphics.h"
#include "platform/vcl/Keys.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/win/test_TempDir.h"
#include "ui/forms/QuorForm.h"
#include "ui/forms/fatalerr.h"
#include "ui/forms/winlabel.h"
#include "ui/testing/ModalScript.h"

namespace {

class CountingHub : public TEventOBJ {
public:
    void ScreenPrint() override { ++menus; }
    int menus = 0;
};

bool SendHubKey(TEventOBJ& hub, Qt::Key key, Qt::KeyboardModifiers m) {
    QKeyEvent e(QEvent::KeyPress, key, m);
    TMsg msg;
    msg.event = &e;
    msg.wParam = uintptr_t(QtKeyToVK(key));
    msg.message = (m & Qt::AltModifier) ? WM_SYSKEYDOWN : WM_KEYDOWN;
    bool handled = false;
    hub.OnMessage(msg, handled);
    if (handled) {
        EXPECT_EQ(msg.message, 0u);
    }
    return handled;
}

TEST(WinForm, GlobalKeys) {
    CountingHub hub;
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
    for (const Case& c : cases) {
        shiftSwitch = c.shiftSwitch;
        fatal = c.fatal;
        hub.menus = 0;
        EXPECT_EQ(SendHubKey(hub, c.key, c.m), c.handled) << c.key << " " << int(c.m);
        EXPECT_EQ(hub.menus, c.menus) << c.key;
    }
    EXPECT_EQ(diagnostics, 1);
    ServiceMenuShiftSwitchHook = [] { return false; };
    FatalErrorActiveHook = nullptr;
    DiagnosticsHook = nullptr;
}

TEST(WinFormDeathTest, CtrlShiftF1EndsWithCode2) {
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
    SetDebuggerPresentProvider([] { return true; });
    TEventOBJ hub;
    QStringList shown;
    ModalScript script;
    const auto goOn = [&](QWidget* w) {
        auto* f = dynamic_cast<TQuorMessageForm*>(w);
        ASSERT_NE(f, nullptr);
        shown << f->MessageLabel()->Caption();
        EXPECT_TRUE(hub.ReportingException());
        // A second exception while this one is reported is not shown.
        hub.OnException(nullptr, Exception(QStringLiteral("second")));
        QKeyEvent alt(QEvent::KeyPress, Qt::Key_F9, Qt::AltModifier);
        QApplication::sendEvent(QApplication::focusWidget() ? QApplication::focusWidget() : f,
                                &alt);
    };
    script.Answer(goOn).Answer(goOn);
    hub.OnException(nullptr, ECanvasNoDrawing(QStringLiteral("Canvas erlaubt kein Zeichnen")));
    hub.OnException(nullptr, EInvalidOperation(QStringLiteral(
                                 "Deaktiviertes oder unsichtbares Fenster kann den Fokus nicht "
                                 "erhalten")));
    EXPECT_EQ(script.Answered(), 0);
    hub.OnException(nullptr, Exception(QStringLiteral("eins")));
    EXPECT_FALSE(hub.ReportingException());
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
    ASSERT_TRUE(QDir::setCurrent(folder.Path()));
    // A tool whose name would run a command through a shell; it records its arguments.
    const QString toolName = QStringLiteral("tool; $(touch pwned) a b.sh");
    WriteTestFile(folder.File(toolName),
                  "#!/bin/sh\necho \"$#\" > \"$(dirname \"$0\")/args.txt\"\n");
    QFile::setPermissions(folder.File(toolName),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    WriteTestFile(folder.File(QStringLiteral("SERVICE.INI")),
                  "[TOOL]\r\nTITLE=Hilfe\r\nFILENAME=" + toolName.toUtf8() + "\r\n");
    TRemoteSupportClient::ResetCache();
    ServiceMenuShiftSwitchHook = [] { return false; };
    TEventOBJ hub;
    ModalScript script;
    QString caption, name;
    QSize size;
    bool second = true;
    QStringList buttons;
    script.Answer([&](QWidget* modal) {
        caption = modal->windowTitle();
        name = modal->objectName();
        size = modal->size();
        second = SendHubKey(hub, Qt::Key_F11, Qt::NoModifier);
        std::vector<TButton*> list;
        for (auto* p : modal->findChildren<QPushButton*>())
            if (auto* b = dynamic_cast<TButton*>(p)) list.push_back(b);
        for (TButton* b : list) buttons << b->Caption();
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
    EXPECT_FALSE(hub.InScreenPrint());
    EXPECT_EQ(ServiceMenuForm, nullptr);
    const QString args = folder.File(QStringLiteral("args.txt"));
    for (int i = 0; i < 200 && !QFile::exists(args); ++i) QThread::msleep(10);
    EXPECT_EQ(ReadTestFile(args).trimmed(), "0");
    EXPECT_FALSE(QFile::exists(folder.File(QStringLiteral("pwned"))));
    QDir::setCurrent(old);
    TRemoteSupportClient::ResetCache();
}

}  // namespace
