/*
 * Runs the script against real forms, then checks the screens the process started with. The screen
 * test passes only if the two-screen set-up was chosen before the application was created.
 */
#include "ui/testing/ModalScript.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <QScreen>

#include "platform/vcl/Forms.h"
#include "ui/testing/OffscreenConfig.h"

TEST(ModalScript, AnswersInOrder) {
    ModalScript script;
    script.Answer([](QWidget* w) { ControlOf(w)->TakeModalResult(mrYes); }).Answer([](QWidget* w) {
        ControlOf(w)->TakeModalResult(mrNo);
    });
    TForm first(nullptr), second(nullptr);
    EXPECT_EQ(first.ShowModal(), mrYes);
    EXPECT_EQ(second.ShowModal(), mrNo);
    EXPECT_EQ(script.Answered(), 2);
}

TEST(ModalScript, WatchdogFailsAndClosesAWindowLeftOpen) {
    TForm form(nullptr);
    // Expects exactly one non-fatal failure containing this text, so a result other than mrCancel
    // would add a second and fail the test.
    EXPECT_NONFATAL_FAILURE(
        {
            ModalScript script;
            script.SetTimeout(50);
            EXPECT_EQ(form.ShowModal(), mrCancel);
        },
        "stayed open");
}

TEST(OffscreenConfig, TwoScreensWithTheSecondAtOnePointFive) {
    const QList<QScreen*> screens = QGuiApplication::screens();
    // Stops the test here on a wrong count, before screens[1] is indexed.
    ASSERT_EQ(screens.size(), 2);
    EXPECT_EQ(screens[0]->geometry(), QRect(0, 0, 1280, 800));
    EXPECT_EQ(screens[1]->geometry(), QRect(1280, 0, 1024, 768));
    EXPECT_DOUBLE_EQ(screens[1]->devicePixelRatio(), 1.5);
}
