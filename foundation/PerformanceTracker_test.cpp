/*
 * Drives the trackers through their static calls and checks the log files they leave behind. The
 * fixture replaces date, computer name and memory figure with fixed values and the clock with a
 * counter the test sets, so that rows can be compared character by character. Two tests work
 * without it: one needs a state that has not been activated, the other checks the separate
 * TStopwatchTimer.
 */
#include "foundation/PerformanceTracker.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include "foundation/stopwatchTimer.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/win/test_TempDir.h"

namespace {

// Differs in the last byte alone, so distinct numbers give distinct GUIDs.
TGUID G(uint8_t n) {
    TGUID g{};
    reinterpret_cast<uint8_t*>(&g)[15] = n;
    return g;
}

// A tracker world on a clock the test moves.
class Tracker : public ::testing::Test {
protected:
    void SetUp() override {
        // Numbers in the log use the current decimal separator; a fixed one keeps the expected
        // rows the same on any machine.
        saved = SetFormatSettings(TFormatSettings::Invariant());
        TPerformanceTracker::TEnvironment env;
        // Captures the fixture itself, so TearDown has to put the system environment back before
        // this object is gone.
        env.Milliseconds = [this] { return now; };
        env.LocalNow = [] { return QDateTime(QDate(2021, 3, 3), QTime(9, 5, 7, 8)); };
        env.ComputerName = [] { return QStringLiteral("PC7"); };
        env.MemoryBytes = [] { return uint64_t(300) << 20; };
        TPerformanceTracker::SetEnvironment(env);
        TPerformanceTracker::StartUp();
        TPerformanceTracker::Activate(dir.Path());
    }
    void TearDown() override {
        // Drops trackers a test left running, without writing their logs, and clears the active
        // flag, which the inactive test relies on.
        TPerformanceTracker::Shutdown();
        TPerformanceTracker::SetEnvironment(TPerformanceTracker::TEnvironment::System());
        SetFormatSettings(saved);
    }
    QStringList LogLines(const QString& file) {
        QFile f(dir.File(file));
        if (!f.open(QIODevice::ReadOnly)) return {};
        const QString text = QString::fromLatin1(f.readAll());
        EXPECT_FALSE(text.contains(QRegularExpression("[^\r]\n"))) << "lines end with CR LF";
        QStringList lines = text.split("\r\n");
        if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
        return lines;
    }

    TTestFolder dir;
    int64_t now = 0;
    TFormatSettings saved;
};

const char* kHeader =
    "Id;ParentId;Type;Description;Tag;ElapsedSeconds;DeltaSeconds;DeltaPercentage;"
    "DeltaSecondsScope;ScopeDurationPercentage;MemoryUsage;GUID";

// The clock stays at 0, so the total is 0 and the percentages have to print as 0.00 instead of
// dividing by zero. The end row repeats the text and tag of the start row.
TEST_F(Tracker, StartAndStopWriteTheOuterScope) {
    TPerformanceTracker::StartTracking("Import", G(1), OneFile);
    TPerformanceTracker::StopTracking("Import", G(1));
    const QString guid = GUIDToString(G(1));
    EXPECT_EQ(
        LogLines("PC7_PerformanceLog.csv"),
        (QStringList{
            kHeader, "1;0;SCOPE_START;Import;2021-03-03 09:05;0.00;0.00;0.00;0.00;0.00;300;" + guid,
            "2;0;SCOPE_END;Import;2021-03-03 09:05;0.00;0.00;0.00;0.00;0.00;300;" + guid}));
}

TEST_F(Tracker, RowsCarryParentsDeltasAndScopeShares) {
    TPerformanceTracker::StartTracking("T", G(1), OneFile);
    now = 1000;
    // The semicolon and the line breaks would split the row; they come back as a comma and single
    // blanks.
    TPerformanceTracker::BeginScope("T", "Load; parse\r\nall", G(2), "tag\n2");
    now = 3000;
    TPerformanceTracker::Snapshot("T", "half", G(3), "");
    now = 4000;
    TPerformanceTracker::EndScope("T", G(2));
    now = 5000;
    TPerformanceTracker::StopTracking("T", G(1));
    // A second tracker's block in the same file starts with its own header.
    TPerformanceTracker::StartTracking("T", G(1), OneFile);
    TPerformanceTracker::StopTracking("T", G(1));
    const QStringList lines = LogLines("PC7_PerformanceLog.csv");
    // Header and five rows from the first run, header and two rows from the second.
    ASSERT_EQ(lines.size(), 9);
    auto fields = [&](int i) { return lines[i].split(';').mid(0, 11); };
    EXPECT_EQ(lines[0], kHeader);
    EXPECT_EQ(
        fields(2),
        QString("2;1;SCOPE_START;Load, parse all;tag 2;1.00;1.00;20.00;1.00;0.00;300").split(';'));
    // 3.00 minus 1.00 for the previous row gives 2.00, which is 40 percent of 5.00; the scope also
    // began at 1.00. Parent 2 is the id of the open scope's start row.
    EXPECT_EQ(fields(3), QString("3;2;SNAPSHOT;half;;3.00;2.00;40.00;2.00;0.00;300").split(';'));
    // Parent 1 matches the start row, since the scope is off the stack when its end is recorded.
    // 3.00 of 5.00 seconds make 60 percent.
    EXPECT_EQ(
        fields(4),
        QString("4;1;SCOPE_END;Load, parse all;tag 2;4.00;1.00;20.00;3.00;60.00;300").split(';'));
    EXPECT_EQ(
        fields(5),
        QString("5;0;SCOPE_END;T;2021-03-03 09:05;5.00;1.00;20.00;5.00;100.00;300").split(';'));
    EXPECT_EQ(lines[6], kHeader);
    // Numbers follow the user's decimal separator.
    TFormatSettings german = TFormatSettings::Invariant();
    german.DecimalSeparator = ',';
    SetFormatSettings(german);
    TPerformanceTracker::StartTracking("U", G(1), PerTracker);
    now = 6500;
    TPerformanceTracker::StopTracking("U", G(1));
    // Started at 5000 and stopped at 6500, hence 1,50. For a missing row value gives an empty
    // string, and the check fails.
    EXPECT_TRUE(LogLines("PC7_PerformanceLog_U.csv").value(2).contains(";1,50;1,50;100,00;"));
}

TEST_F(Tracker, FileNamesFollowThePartitioning) {
    const struct {
        TFilePartitioning p;
        const char* name;
    } cases[] = {
        {PerDay, "PC7_PerformanceLog_2021-03-03.csv"},
        {PerTracker, "PC7_PerformanceLog_Import.csv"},
        {PerDayAndTracker, "PC7_PerformanceLog_Import_2021-03-03.csv"},
        {OneFile, "PC7_PerformanceLog.csv"},
        {PerRun, "PC7_PerformanceLog_2021030309050708.csv"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TPerformanceTracker::LogFileName("Import", c.p), dir.File(c.name));
    // An empty name leaves just the date, with no doubled underscore.
    EXPECT_EQ(TPerformanceTracker::LogFileName("", PerDayAndTracker),
              dir.File("PC7_PerformanceLog_2021-03-03.csv"));
}

TEST_F(Tracker, PausesNestAndOnlyTheOutermostResumeRestarts) {
    TPerformanceTracker::StartTracking("T", G(1), OneFile);
    now = 1000;
    TPerformanceTracker::PauseAllTrackers();
    TPerformanceTracker::PauseAllTrackers();
    now = 5000;
    TPerformanceTracker::ResumeAllTrackers();
    now = 6000;  // still paused
    TPerformanceTracker::ResumeAllTrackers();
    now = 7000;
    TPerformanceTracker::StopTracking("T", G(1));
    // The clock ran from 0 to 1000 and from 6000 to 7000, so 2 of the 7 seconds count.
    EXPECT_TRUE(LogLines("PC7_PerformanceLog.csv").value(2).contains(";2.00;2.00;100.00;"));
}

TEST_F(Tracker, RefusesMisuseAndIgnoresUnknownNames) {
    TPerformanceTracker::StartTracking("T", G(1), OneFile);
    try {
        TPerformanceTracker::StartTracking("T", G(9), OneFile);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "StartTracker called twice");
    }
    TPerformanceTracker::Snapshot("T", "a", G(2), "");
    TPerformanceTracker::Snapshot("T", "a", G(2), "");  // same GUID, same text: allowed
    try {
        TPerformanceTracker::Snapshot("T", "b", G(2), "");
        FAIL();
    } catch (const EInvalidOperation& e) {
        EXPECT_EQ(e.Message(), "TPerformanceTracker.AddLogEntry(): tried to add duplicate GUID");
    }
    // Closes the outer scope that StartTracking opened, so the next call finds the stack empty.
    TPerformanceTracker::EndScope("T", G(1));
    EXPECT_THROW(TPerformanceTracker::EndScope("T", G(1)), EListError);
    // Unknown names change nothing and write nothing.
    TPerformanceTracker::Snapshot("nobody", "x", G(5), "");
    TPerformanceTracker::StopTracking("nobody", G(5));
    EXPECT_FALSE(QFile::exists(dir.File("PC7_PerformanceLog.csv")));
}

TEST_F(Tracker, AFailedWriteKeepsTheTracker) {
    // A second activation just moves the log folder; the fixture's tracker map stays in use.
    TPerformanceTracker::Activate(dir.File("logs"));
    TPerformanceTracker::StartTracking("T", G(1), OneFile);
    // A folder where the log file should be makes the write fail.
    QDir().mkpath(dir.File("logs/PC7_PerformanceLog.csv"));
    EXPECT_THROW(TPerformanceTracker::StopTracking("T", G(1)), EInOutError);
    // The second start is refused because the name is still in the map, which shows that the
    // tracker survived the failed write.
    EXPECT_THROW(TPerformanceTracker::StartTracking("T", G(1), OneFile), Exception);
}

// Works without the fixture, whose SetUp would activate tracking.
TEST(PerformanceTrackerInactive, DoesNothingBeforeActivate) {
    TTestFolder dir;
    TPerformanceTracker::StartUp();
    EXPECT_FALSE(TPerformanceTracker::Active());
    TPerformanceTracker::StartTracking("T", G(1), OneFile);
    EXPECT_NO_THROW(TPerformanceTracker::StartTracking("T", G(1), OneFile));  // no "called twice"
    // Nothing was tracked: a stop after activation finds no tracker and writes no log.
    TPerformanceTracker::Activate(dir.Path());
    TPerformanceTracker::StopTracking("T", G(1));
    EXPECT_TRUE(QDir(dir.Path()).entryList(QDir::Files).isEmpty());
    // Once active, the same second start is refused.
    TPerformanceTracker::StartTracking("T", G(1), OneFile);
    EXPECT_THROW(TPerformanceTracker::StartTracking("T", G(1), OneFile), Exception);
    TPerformanceTracker::Shutdown();
    EXPECT_FALSE(TPerformanceTracker::Active());
}

TEST(Stopwatch, TimesInMillisecondsWithTwoDecimals) {
    // The pattern below expects a point, so the separator is fixed for this test and put back at
    // the end.
    const TFormatSettings saved = SetFormatSettings(TFormatSettings::Invariant());
    TStopwatchTimer w;
    const double first = w.GetTimeMs();
    EXPECT_GE(first, 0.0);
    EXPECT_GE(w.GetTimeMs(), first);
    EXPECT_TRUE(QRegularExpression("^\\d+\\.\\d\\dms$").match(w.GetMsString()).hasMatch())
        << w.GetMsString().toStdString();
    w.Reset();
    // The minute of slack keeps a slow machine from failing the test.
    EXPECT_LT(w.GetTimeMs(), first + 60000.0);
    SetFormatSettings(saved);
}

}  // namespace
