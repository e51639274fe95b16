/*
 * Checks the fatal error handler, mostly from ReportError down to the dialog or the end of the
 * process. The fixture installs the handler before each test and resets the global hooks
 * afterwards. A ModalScript answers the dialogs from inside their modal run. Reports that end the
 * process run as death tests, which check the exit code and the text on stderr.
 */
#include "ui/forms/fatalerr.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QThread>
#include <cstdio>
#include <thread>

#include "foundation/SystemHooks.h"
#include "masterdata/core/VCSTypes.h"
#include "platform/vcl/StdCtrls.h"
#include "ui/forms/winlabel.h"
#include "ui/testing/ModalScript.h"

namespace {

class FatalTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The threadsafe style starts the test program anew for each death test instead of going
        // on in a plain fork, which matters with Qt and worker threads around.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        FatalErrStart();
    }
    void TearDown() override {
        // These settings are process-wide and would otherwise reach into the next test.
        SetErrorReportHook(DefaultErrorReportHook);
        SetDebuggerPresentProvider(nullptr);
        StatusReportSender = nullptr;
        SetRaiseOnFatalError(false);
    }
};

// Answers null when the form has no such button; the button test relies on that to skip its
// checks.
TButton* Named(QWidget* w, const char* name) {
    return w->findChild<TButton*>(QString::fromLatin1(name));
}

TEST_F(FatalTest, ZizErrorsAreOnlyLoggedAndRaiseModeRaisesTheComposedMessage) {
    ModalScript script;
    // The marker is in lower case in the text here, and in the procedure name with an empty text
    // in the next call; both have to be found.
    ReportError(QStringLiteral("tFile.Read"), QStringLiteral("zizerror 5"));
    ReportError(QStringLiteral("ZIZError.Open"), QString());
    EXPECT_EQ(script.Answered(), 0);
    EXPECT_FALSE(FatalErrorActive);

    // The exception is thrown before the abort line is added, so the message is just "P\rT\r".
    SetRaiseOnFatalError(true);
    try {
        ReportError(QStringLiteral("P"), QStringLiteral("T"));
        FAIL() << "no exception";
    } catch (const TFatalException& e) {
        EXPECT_EQ(ExceptionMessage(e), QStringLiteral("P\rT\r"));
    }
    EXPECT_FALSE(FatalErrorActive);
    EXPECT_FALSE(FatalErrorDialogShowing());
}

// Builds the dialog without showing it. OK depends on the client mode and Send on the sender,
// which gives the four combinations.
TEST_F(FatalTest, ButtonsWithAndWithoutSenderAndInClientMode) {
    struct Case {
        bool sender, client;
        QStringList names;
    } cases[] = {
        {false, false, {QStringLiteral("OK")}},
        {true, false, {QStringLiteral("OK"), QStringLiteral("Send")}},
        {false, true, {}},
        {true, true, {QStringLiteral("Send")}},
    };
    // VCSMode is a global outside the fixture's care, so it is put back at the end.
    const uint8_t oldMode = VCSMode;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.sender << c.client);
        // The sender only has to exist; it is never called here, so it takes whatever arguments
        // come.
        StatusReportSender = c.sender ? TStatusReportSender([](auto...) {}) : nullptr;
        VCSMode = c.client ? 1 : 0;
        TFatalError dialog(dstFatalError, QStringLiteral("P\r"), mtError, -1, -1, nullptr);
        TQuorMessageForm* f = dialog.Form();
        QStringList names;
        for (TButton* b : f->findChildren<TButton*>()) names << b->objectName();
        EXPECT_EQ(names, c.names);
        if (TButton* ok = Named(f, "OK")) {
            EXPECT_EQ(ok->Caption(),
                      c.sender ? QStringLiteral("&Nicht senden") : QStringLiteral("&OK"));
            EXPECT_EQ(ok->Top() + ok->Height(), f->ClientHeight() - ScaleDpi(10));
            if (!c.sender) {
                // The centring divides whole numbers, so one point may be lost: width 300 gives
                // left 112, and 224 + 75 - 300 is -1.
                EXPECT_LE(std::abs(ok->Left() * 2 + ok->Width() - f->ClientWidth()), 1);
            }
        }
        if (TButton* send = Named(f, "Send")) {
            EXPECT_EQ(send->Caption(), QStringLiteral("Status-Report &senden"));
            EXPECT_EQ(send->Width(), ScaleDpi(150));
            // Send ends 5 before its right neighbour, which is OK or, in client mode, the edge of
            // the form.
            const int right =
                c.client ? f->ClientWidth() - ScaleDpi(5) : Named(f, "OK")->Left() - ScaleDpi(5);
            EXPECT_EQ(send->Left() + send->Width(), right);
        }
    }
    VCSMode = oldMode;
}

TEST_F(FatalTest, AltF9WithADebuggerGoesOnAndClosesTheStatusWindow) {
    // Stands in for a real debugger; without it Alt+F9 would be swallowed and the dialog would
    // stay open.
    SetDebuggerPresentProvider([] { return true; });
    TForm status(nullptr);
    status.setObjectName(QStringLiteral("fmStatus"));
    status.Show();
    status.activateWindow();
    QString shownText;
    bool escEnded = false;
    ModalScript script;
    script.Answer([&](QWidget* w) {
        auto* f = dynamic_cast<TQuorMessageForm*>(w);
        ASSERT_NE(f, nullptr);
        shownText = f->MessageLabel()->Caption();
        EXPECT_TRUE(FatalErrorActive);
        EXPECT_TRUE(FatalErrorDialogShowing());
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        // Keys go to the focused widget, as real ones do, and to the form only when nothing has
        // the focus.
        QApplication::sendEvent(QApplication::focusWidget() ? QApplication::focusWidget() : f,
                                &esc);
        // Read before Alt+F9 is sent, because that key sets a modal result itself.
        escEnded = f->ModalResult() != mrNone;
        QKeyEvent alt(QEvent::KeyPress, Qt::Key_F9, Qt::AltModifier);
        QApplication::sendEvent(QApplication::focusWidget() ? QApplication::focusWidget() : f,
                                &alt);
        // Runs from the event loop after this answer has returned. ShowAndDecide looks only at the
        // active form, so the status form has to be active by then.
        QTimer::singleShot(0, &status, [&] { status.activateWindow(); });
    });
    ReportError(QStringLiteral("TTest.Run"), QStringLiteral("Kaputt"));
    EXPECT_EQ(script.Answered(), 1);
    EXPECT_FALSE(escEnded);
    // The label shows each carriage return as a line feed; the empty line comes from the two in a
    // row before the abort line.
    EXPECT_EQ(shownText, QStringLiteral("TTest.Run\nKaputt\n\nThe program is aborted."));
    EXPECT_FALSE(FatalErrorActive);
    EXPECT_FALSE(FatalErrorDialogShowing());
}

// The report ends the process: each of these runs in a child process.
void ReportAndAnswerOk() {
    ModalScript script;
    script.Answer([](QWidget* w) {
        // The death tests match this line on stderr, which is how the parent process learns the
        // thread.
        std::fprintf(stderr, "shown on the %s thread\n",
                     QThread::currentThread() == qApp->thread() ? "UI" : "other");
        Named(w, "OK")->Click();
    });
    ReportError(QStringLiteral("TTest.Run"), QStringLiteral("Kaputt"));
}

TEST_F(FatalTest, TheDialogEndsTheProcessWithCode3) {
    EXPECT_EXIT(ReportAndAnswerOk(), testing::ExitedWithCode(3), "shown on the UI thread");
}

// The endless wait keeps the UI thread's event loop turning, so that the worker's queued call can
// run; the loop is left only through the end of the process.
TEST_F(FatalTest, AWorkersReportShowsOnTheUiThread) {
    EXPECT_EXIT(
        {
            ModalScript script;
            script.Answer([](QWidget* w) {
                std::fprintf(stderr, "shown on the %s thread\n",
                             QThread::currentThread() == qApp->thread() ? "UI" : "other");
                Named(w, "OK")->Click();
            });
            std::thread worker([] { ReportError(QStringLiteral("TWorker.Run"), QString()); });
            for (;;) QTest::qWait(10);
        },
        testing::ExitedWithCode(3), "shown on the UI thread");
}

// The join blocks the UI thread, so the queued dialog cannot start and the worker's wait runs out.
// The limit of 200 ms replaces the 30000 in the child process only.
TEST_F(FatalTest, AWorkerReportingWhileTheUiThreadWaitsForItEndsByTimeOut) {
    EXPECT_EXIT(
        {
            FatalErrorUiWaitMs = 200;
            std::thread worker(
                [] { ReportError(QStringLiteral("TWorker.Run"), QStringLiteral("x")); });
            worker.join();  // the UI thread never comes back to its event loop
        },
        testing::ExitedWithCode(3), "the UI thread did not show it: TWorker.Run x");
}

}  // namespace
