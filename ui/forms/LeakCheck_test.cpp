// The leak check of the sanitizer build: a program under X11 ends with its own exit code
// (outside libraries' buffers are not its leaks), while a leak of the project's own code still
// fails the program.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QTest>

#include "platform/vcl/Forms.h"
#include "ui/forms/test_Xvfb.h"

namespace {

// Only meaningful in the sanitizer build.
constexpr bool kLeakChecked =
#if defined(__SANITIZE_ADDRESS__)
    true;
#else
    false;
#endif

// Stored through a volatile pointer, so that the allocation cannot be left out.
int* volatile gLeaked = nullptr;

}  // namespace

// Runs in a child only: leaks memory allocated here, in the project's code.
TEST(LeakCheck, LeakingChild) {
    if (qEnvironmentVariableIsEmpty("KARVELL_TEST_LEAK")) GTEST_SKIP() << "runs as a child";
    gLeaked = new int[64];
    gLeaked = nullptr;
}

TEST(LeakCheck, ALeakOfTheProjectsOwnCodeFailsTheProgram) {
    if (!kLeakChecked) GTEST_SKIP() << "no leak check in this build";
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("KARVELL_TEST_LEAK"), QStringLiteral("1"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=LeakCheck.LeakingChild")});
    ASSERT_TRUE(child.waitForFinished(60000));
    const QByteArray output = child.readAll();
    EXPECT_NE(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("LeakSanitizer")) << output.toStdString();
}

// Under X11 the platform's libraries keep buffers to the end; the program's exit code stays
// its own (the run under Xvfb checks it is 0, with no suppressions from the environment).
TEST(LeakCheck, AProgramUnderX11EndsWithItsOwnExitCode) {
    RUN_UNDER_XVFB();
    // A window shown and closed: the platform's accessibility bus is joined on the way.
    TForm form(nullptr);
    form.SetBounds(20, 20, 200, 100);
    form.Show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&form));
    form.hide();
    QCoreApplication::processEvents();
}
