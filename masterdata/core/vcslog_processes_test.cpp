// Several processes on one log, and processes killed in the middle of a save.

#include <gtest/gtest.h>
#include <signal.h>
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QFile>
#include <functional>

#include "masterdata/core/test_VCSFixtures.h"
#include "platform/win/test_TempDir.h"

namespace {

// Gives each test a folder of its own and a provider whose comment it can set. Forked children
// inherit a copy of both.
class VCSLogProcesses : public ::testing::Test {
protected:
    void SetUp() override { provider = TVCSTestProvider::Install(); }
    void TearDown() override { TVCSTestProvider::Remove(); }
    QString Folder() const { return fDir.Path() + QLatin1Char('/'); }
    QString File(const char* base) const {
        return Folder() + QLatin1String(base) + QStringLiteral(".sqlite3");
    }
    // What no save may leave behind, committed or not.
    static void ExpectConsistent(const QString& file) {
        SCOPED_TRACE(file.toStdString());
        if (!QFileInfo::exists(file)) return;  // not made yet
        TVCSPeek peek(file);
        // SQLite answers with the single row "ok" when it finds no damage.
        EXPECT_EQ(peek.Rows("PRAGMA integrity_check").toStdString(), "ok");
        // A process killed while making the file leaves it without tables (or empty); the
        // next one makes them.
        if (peek.Count("SELECT count(*) FROM sqlite_master WHERE name = 'CurrentRec'") == 0) return;
        // Every current pointer must lead to a History row that exists.
        EXPECT_EQ(peek.Count("SELECT count(*) FROM CurrentRec WHERE HistoryID NOT IN (SELECT ID "
                             "FROM History)"),
                  0);
        EXPECT_EQ(peek.Count("SELECT count(*) FROM ChangeHistory WHERE HistoryID NOT IN (SELECT "
                             "ID FROM History)"),
                  0);
        // Together with the next check this demands exactly one current row for each pair of file
        // and key that has history.
        EXPECT_EQ(peek.Count("SELECT count(*) FROM History h WHERE NOT EXISTS (SELECT 1 FROM "
                             "CurrentRec cr JOIN History c ON c.ID = cr.HistoryID WHERE "
                             "c.FileID = h.FileID AND c.Key_ = h.Key_)"),
                  0)
            << "a key without current row";
        EXPECT_EQ(peek.Count("SELECT count(*) FROM (SELECT h.FileID, h.Key_ FROM CurrentRec cr "
                             "JOIN History h ON h.ID = cr.HistoryID GROUP BY h.FileID, h.Key_ "
                             "HAVING count(*) > 1)"),
                  0)
            << "a key with two current rows";
        // A revision written without its comment would be counted here.
        EXPECT_EQ(peek.Count("SELECT count(*) FROM History WHERE CommentID NOT IN (SELECT ID FROM "
                             "Comments)"),
                  0);
    }

    TTestFolder fDir;
    std::shared_ptr<TVCSTestProvider> provider;
};

TEST_F(VCSLogProcesses, TwoProcessesSavingIntoOneLogLoseNoRow) {
    // With i % 5 each process writes K0 to K4 eight times, so both compete for the same keys.
    constexpr int kSaves = 40;
    pid_t children[2];
    for (int c = 0; c < 2; ++c) {
        // The parent has not opened the log yet, so no SQLite connection is carried across the
        // fork.
        children[c] = fork();
        ASSERT_GE(children[c], 0);
        if (children[c] == 0) {
            int rc = 0;
            try {
                // Changes only the child's copy of the provider, which gives each process a
                // comment text of its own.
                provider->comment = QStringLiteral("process %1").arg(c);
                TVCSStammFileLogs logs(Folder());
                TVCSTestFile file;
                for (int i = 0; i < kSaves; ++i) {
                    const TVCSTestRec r = VCSRec("K" + QByteArray::number(i % 5), i + 1);
                    logs.AddToLog(file, &r);
                }
            } catch (...) {
                // A failure in the child reaches the parent only through the exit code.
                rc = 1;
            }
            // Leaves without running the parent's destructors or the rest of the test run in the
            // child.
            _exit(rc);
        }
    }
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    ExpectConsistent(File("VCSLOG"));
    TVCSPeek peek(File("VCSLOG"));
    // Each AddToLog makes a revision of its own, so 80 rows are due even though there are only
    // five keys.
    EXPECT_EQ(peek.Count("SELECT count(*) FROM History"), 2 * kSaves);
    EXPECT_EQ(peek.Count("SELECT count(*) FROM File"), 1);
    EXPECT_EQ(peek.Count("SELECT count(*) FROM Kestrune"), 1);
    // Forty saves with the same text share one comment row, which leaves one for each process.
    EXPECT_EQ(peek.Count("SELECT count(*) FROM Comments"), 2);
    // The current row of each key is its newest.
    EXPECT_EQ(peek.Rows("SELECT group_concat(cr.HistoryID = (SELECT max(ID) FROM History x WHERE "
                        "x.Key_ = h.Key_), '') FROM CurrentRec cr JOIN History h ON h.ID = "
                        "cr.HistoryID"),
              QStringLiteral("11111"));
}

TEST_F(VCSLogProcesses, KilledWhileSavingLeavesWholeRevisionsOnly) {
    int saved = 0;
    // All rounds use the same folder, so each child starts from whatever the last kill left
    // behind.
    for (int round = 0; round < 30; ++round) {
        int pipeFd[2];
        ASSERT_EQ(pipe(pipeFd), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(pipeFd[0]);
            TVCSStammFileLogs logs(Folder());
            TVCSTestFile file;
            try {
                for (int i = 0;; ++i) {
                    // The starting key moves with the round: round 3 begins at K3, then K4 and so
                    // on, wrapping after K6.
                    const TVCSTestRec r = VCSRec("K" + QByteArray::number((round + i) % 7), i + 1);
                    if (i % 2)
                        logs.AddToChangeLog(file, &r);
                    else
                        logs.AddToLog(file, &r);
                    // Sent only after the call has returned, so each byte stands for a finished
                    // save.
                    const char done = 1;
                    if (write(pipeFd[1], &done, 1) != 1) break;
                }
            } catch (...) {
            }
            _exit(1);
        }
        // Without this the parent would hold the write end open itself, and read would block
        // forever if the child stopped early.
        close(pipeFd[1]);
        // The child is killed right after a save, somewhere inside the next one.
        int acknowledged = 0;
        // Waits for one to four saves depending on the round; round 6 waits for 1 + 6 % 4 = 3.
        char byte;
        while (acknowledged < 1 + round % 4 && read(pipeFd[0], &byte, 1) == 1) ++acknowledged;
        // SIGKILL cannot be caught, so no destructor or rollback runs in the child.
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        close(pipeFd[0]);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the child stopped by itself in round " << round;
        // Even i goes to VCSLOG, starting at 0. Of three acknowledged saves, 0 and 2 went there:
        // (3 + 1) / 2 = 2.
        saved += (acknowledged + 1) / 2;  // the server saves among those acknowledged
        ExpectConsistent(File("VCSLOG"));
        ExpectConsistent(File("VCSCHANGE"));
        // Later rounds would build on the damaged file and hide where it began.
        if (HasFailure()) FAIL() << "round " << round;
    }
    // A lower bound, because the child may finish another save between its last byte and the kill.
    EXPECT_GE(TVCSPeek(File("VCSLOG")).Count("SELECT count(*) FROM History"), saved);
}

// One logs object writes, something happens to its log file, and it writes again: the second
// revision must land in the file that is there now, under the file row that is there now.
TEST_F(VCSLogProcesses, AKeptConnectionFollowsItsFile) {
    const struct {
        const char* name;
        // A failed ASSERT inside one of these functions leaves only that function, not the test.
        std::function<void(const QString& log)> meanwhile;
    } cases[] = {
        {"deleted", [](const QString& log) { ASSERT_TRUE(QFile::remove(log)); }},
        {"replaced by another log",
         [](const QString& log) {
             TTestFolder other;
             {
                 TVCSStammFileLogs logs(other.Path() + QLatin1Char('/'));
                 // Another file name, so the log moved into place has no file row for the file
                 // under test.
                 TVCSTestFile otherFile(QStringLiteral("OTHER.DAT"));
                 const TVCSTestRec r = VCSRec("X", 1);
                 logs.AddToLog(otherFile, &r);
             }
             // The rename puts a different file under the same path, while a connection opened
             // earlier would still refer to the old one.
             ASSERT_EQ(::rename(QFile::encodeName(other.File(QStringLiteral("VCSLOG.sqlite3"))),
                                QFile::encodeName(log)),
                       0);
         }},
        {"file row renumbered by another writer",
         [](const QString& log) {
             // Both tables change in one transaction, so the log stays consistent and only a
             // remembered file ID goes stale.
             TVCSPeek(log).Exec(
                 "BEGIN; UPDATE File SET ID = 7; UPDATE History SET FileID = 7; COMMIT");
         }},
        {"a backup with the same change counter copied over it in place",
         [](const QString& log) {
             TTestFolder other;
             const QString backup = other.File(QStringLiteral("VCSLOG.sqlite3"));
             {
                 TVCSStammFileLogs logs(other.Path() + QLatin1Char('/'));
                 TVCSTestFile same;
                 const TVCSTestRec r = VCSRec("B0", 1);
                 logs.AddToLog(same, &r);
             }
             QFile from(backup), to(log);
             ASSERT_TRUE(from.open(QIODevice::ReadOnly));
             // ReadWrite does not truncate, so the bytes are replaced within the same file, unlike
             // in the rename case.
             ASSERT_TRUE(to.open(QIODevice::ReadWrite));
             const QByteArray bytes = from.readAll();
             // Bytes 24 to 27 of an SQLite header hold the change counter, by which a connection
             // notices that its cached pages are out of date. The case needs equal counters, so
             // that the counter alone cannot reveal the copy.
             ASSERT_EQ(to.read(28).mid(24), bytes.mid(24, 4)) << "the change counters differ";
             ASSERT_TRUE(to.seek(0));
             ASSERT_EQ(to.write(bytes), bytes.size());
             // Cuts off what is left when the old log was longer than the backup.
             ASSERT_TRUE(to.resize(bytes.size()));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts each case without the previous one's log; in the first there is nothing to
        // remove.
        QFile::remove(File("VCSLOG"));
        // One object for both writes, as its kept connection is what is being tested.
        TVCSStammFileLogs logs(Folder());
        TVCSTestFile file;
        const TVCSTestRec first = VCSRec("K0", 1), second = VCSRec("K0", 2);
        logs.AddToLog(file, &first);
        c.meanwhile(File("VCSLOG"));
        ASSERT_NO_THROW(logs.AddToLog(file, &second));
        ExpectConsistent(File("VCSLOG"));
        TVCSPeek peek(File("VCSLOG"));
        EXPECT_EQ(peek.Rows("SELECT h.LocalRev_ FROM CurrentRec cr JOIN History h ON h.ID = "
                            "cr.HistoryID JOIN File f ON f.ID = h.FileID WHERE h.Key_ = 'K0' AND "
                            "f.Name_ = 'KFM114.DAT'"),
                  QStringLiteral("2"));
        EXPECT_EQ(peek.Rows("PRAGMA foreign_key_check"), QString());
        // What was put back stays.
        if (QByteArray(c.name).contains("backup")) {
            EXPECT_EQ(peek.Rows("SELECT LocalRev_ FROM History WHERE Key_ = 'B0'"),
                      QStringLiteral("1"));
        }
    }
}

// Between two writes of one logs object another process takes the log at once (the kept
// connection holds no lock) and writes a revision of the same key.
TEST_F(VCSLogProcesses, AnotherProcessWritesBetweenTwoWritesOfOneLogsObject) {
    TVCSStammFileLogs logs(Folder());
    TVCSTestFile file;
    const TVCSTestRec first = VCSRec("K0", 1), third = VCSRec("K0", 3);
    logs.AddToLog(file, &first);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        int rc = 0;
        try {
            sqlite3* db = nullptr;
            sqlite3_open_v2(File("VCSLOG").toUtf8().constData(), &db, SQLITE_OPEN_READWRITE,
                            nullptr);
            // An exclusive transaction cannot start while another connection holds a lock, and no
            // busy timeout is set here, so a lock shows at once. The ROLLBACK frees the log for
            // the write below.
            if (sqlite3_exec(db, "BEGIN EXCLUSIVE; ROLLBACK", nullptr, nullptr, nullptr) !=
                SQLITE_OK)
                rc = 2;
            sqlite3_close_v2(db);
            TVCSStammFileLogs own(Folder());
            const TVCSTestRec second = VCSRec("K0", 2);
            own.AddToLog(file, &second);
        } catch (...) {
            rc = 1;
        }
        // Also keeps the child from destroying the logs object, and with it the connection,
        // inherited from the parent.
        _exit(rc);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    // Checked before the general exit code so that a held lock gets its own message.
    ASSERT_NE(WEXITSTATUS(status), 2) << "the log stayed locked between writes";
    ASSERT_EQ(WEXITSTATUS(status), 0);
    logs.AddToLog(file, &third);
    ExpectConsistent(File("VCSLOG"));
    TVCSPeek peek(File("VCSLOG"));
    // In ID order this shows that no revision was lost or overwritten and that the child's came in
    // between.
    EXPECT_EQ(peek.Rows("SELECT group_concat(LocalRev_, ',') FROM (SELECT LocalRev_ FROM History "
                        "ORDER BY ID)"),
              QStringLiteral("1,2,3"));
    EXPECT_EQ(peek.Rows("SELECT h.LocalRev_ FROM CurrentRec cr JOIN History h ON h.ID = "
                        "cr.HistoryID"),
              QStringLiteral("3"));
}

}  // namespace
