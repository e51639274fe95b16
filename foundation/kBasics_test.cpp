/*
 * Checks the key ring, wait cursor, host type and emergency exit through their public functions.
 * The state under test is global to the process, so the ring and cursor tests first set what they
 * depend on.
 */
#include "foundation/kBasics.h"

#include <gtest/gtest.h>

#include <thread>

#include "foundation/test_LogReceiver.h"
#include "platform/rtl/SysUtils.h"

TEST(KeyRing, TwentyEntriesThenEventsAreDropped) {
    ClearKeyEvents();
    PutKey(0);  // ignored
    EXPECT_EQ(KeyRingCount(), 0);
    // Low bytes run from 1 to 20, below "#" (0x23), so the keys are stored unchanged.
    for (int i = 1; i <= 20; ++i) PutKeyEvent(uint16_t(0x0100 + i), uint16_t(i));
    EXPECT_EQ(KeyRingCount(), 20);
    const TKeyEvent last = KeyRingEntry(20);
    PutKeyEvent('#', 7);  // the 21st
    EXPECT_EQ(KeyRingCount(), 20);
    // The last and the first slot are both checked: a dropped event must neither replace the
    // newest entry nor wrap onto the oldest.
    EXPECT_EQ(KeyRingEntry(20).Key, last.Key);
    EXPECT_EQ(KeyRingEntry(1).Key, 0x0101);

    ClearKeyEvents();
    PutKeyEvent(uint16_t(0x0200 | '#'), 3);
    EXPECT_EQ(KeyRingEntry(KeyRingHead()).Key, 0x02FC);  // "#" kept in its stored form
    EXPECT_EQ(KeyRingEntry(KeyRingHead()).Shift, 3);
}

TEST(WaitCursor, RestoresTheCursorShownBeforeTheFirstCall) {
    SetUiThreadToCurrent();
    int cursor = 5;  // some cursor of the application
    SetWaitCursorHooks({[&] { return cursor; }, [&](int c) { cursor = c; }});
    ShowWaitCursor();
    EXPECT_EQ(cursor, crHourGlass);
    // Repeated on purpose: one hide must still bring back 5, not the hourglass.
    ShowWaitCursor();
    HideWaitCursor();
    EXPECT_EQ(cursor, 5);
    HideWaitCursor();  // not the hourglass: nothing to restore
    EXPECT_EQ(cursor, 5);

    std::thread([] { ShowWaitCursor(); }).join();  // not the UI thread: nothing happens
    EXPECT_EQ(cursor, 5);

    cursor = crAppStart;
    HideWaitCursor();  // nothing remembered: the default cursor
    EXPECT_EQ(cursor, crDefault);
    // The hooks refer to the local cursor, so they must be removed before it goes out of scope.
    SetWaitCursorHooks({});
}

TEST(HostInformation, LogsTheFlagsAndAnswersStandAlone) {
    TestLogReceiver window;
    // The name passes the setup test, yet without the Jobhall flag the answer stays stand-alone.
    EXPECT_EQ(detail::HostTypeFor(QStringLiteral("C:\\Programme\\Karvell\\KarvellSetup.EXE")),
              htStandAlone);
    const QString p = QStringLiteral("THostInformation.GetHostType - ");
    EXPECT_EQ(window.Lines(), (std::vector<QString>{
                                  p + QStringLiteral("params_IsHostOLEApplication: NEIN"),
                                  p + QStringLiteral("IsMerovanNETJobhall: NEIN"),
                                  p + QStringLiteral("TDLLInfo.IsApiV2: NEIN"),
                                  p + QStringLiteral("IsMerovanEmbedded: NEIN"),
                                  p + QStringLiteral("HostIsSetupExe: JA  "),
                                  p + QStringLiteral("progmode: 0"),
                              }));
    EXPECT_EQ(THostInformation::GetHostType(), htStandAlone);
}

TEST(CatastrophicExitDeathTest, EndsAtOnceWithTheCodeWithoutShutDown) {
    // The range check raises before the process would end, so this runs in the test process
    // itself.
    EXPECT_THROW(CatastrophicExit(-1), ERangeError);
    // The statement runs in a child process. The pattern accepts only empty stderr, so a static
    // destructor that ran and wrote "finalized" would fail the test.
    EXPECT_EXIT(
        {
            struct Finalizer {
                ~Finalizer() { std::fputs("finalized", stderr); }
            } static finalizer;
            CatastrophicExit(3);
        },
        ::testing::ExitedWithCode(3), "^$");
}
