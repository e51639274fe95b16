// Several processes on one log, and processes killed in the middle of a save.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "masterdata/core/test_VCSFixtures.h"
#include "platform/win/test_TempDir.h"

namespace {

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
        EXPECT_EQ(peek.Rows("PRAGMA integrity_check").toStdString(), "ok");
        // A process killed while making the file leaves it without tables (or empty); the
        // next one makes them.
        if (peek.Count("SELECT count(*) FROM sqlite_master WHERE name = 'CurrentRec'") == 0) return;
        EXPECT_EQ(peek.Count("SELECT count(*) FROM CurrentRec WHERE HistoryID NOT IN (SELECT ID "
                             "FROM History)"),
                  0);
        EXPECT_EQ(peek.Count("SELECT count(*) FROM ChangeHistory WHERE HistoryID NOT IN (SELECT "
                             "ID FROM History)"),
                  0);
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
        EXPECT_EQ(peek.Count("SELECT count(*) FROM History WHERE CommentID NOT IN (SELECT ID FROM "
                             "Comments)"),
                  0);
    }

    TTestFolder fDir;
    std::shared_ptr<TVCSTestProvider> provider;
};

TEST_F(VCSLogProcesses, TwoProcessesSavingIntoOneLogLoseNoRow) {
    constexpr int kSaves = 40;
    pid_t children[2];
    for (int c = 0; c < 2; ++c) {
        children[c] = fork();
        ASSERT_GE(children[c], 0);
        if (children[c] == 0) {
            int rc = 0;
            try {
                provider->comment = QStringLiteral("process %1").arg(c);
                TVCSStammFileLogs logs(Folder());
                TVCSTestFile file;
                for (int i = 0; i < kSaves; ++i) {
                    const TVCSTestRec r = VCSRec("K" + QByteArray::number(i % 5), i + 1);
                    logs.AddToLog(file, &r);
                }
            } catch (...) {
                rc = 1;
            }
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
    EXPECT_EQ(peek.Count("SELECT count(*) FROM History"), 2 * kSaves);
    EXPECT_EQ(peek.Count("SELECT count(*) FROM File"), 1);
    EXPECT_EQ(peek.Count("SELECT count(*) FROM Kestrune"), 1);
    EXPECT_EQ(peek.Count("SELECT count(*) FROM Comments"), 2);
    // The current row of each key is its newest.
    EXPECT_EQ(peek.Rows("SELECT group_concat(cr.HistoryID = (SELECT max(ID) FROM History x WHERE "
                        "x.Key_ = h.Key_), '') FROM CurrentRec cr JOIN History h ON h.ID = "
                        "cr.HistoryID"),
              QStringLiteral("11111"));
}

TEST_F(VCSLogProcesses, KilledWhileSavingLeavesWholeRevisionsOnly) {
    int saved = 0;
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
                    const TVCSTestRec r = VCSRec("K" + QByteArray::number((round + i) % 7), i + 1);
                    if (i % 2)
                        logs.AddToChangeLog(file, &r);
                    else
                        logs.AddToLog(file, &r);
                    const char done = 1;
                    if (write(pipeFd[1], &done, 1) != 1) break;
                }
            } catch (...) {
            }
            _exit(1);
        }
        close(pipeFd[1]);
        // The child is killed right after a save, somewhere inside the next one.
        int acknowledged = 0;
        char byte;
        while (acknowledged < 1 + round % 4 && read(pipeFd[0], &byte, 1) == 1) ++acknowledged;
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        close(pipeFd[0]);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the child stopped by itself in round " << round;
        saved += (acknowledged + 1) / 2;  // the server saves among those acknowledged
        ExpectConsistent(File("VCSLOG"));
        ExpectConsistent(File("VCSCHANGE"));
        if (HasFailure()) FAIL() << "round " << round;
    }
    EXPECT_GE(TVCSPeek(File("VCSLOG")).Count("SELECT count(*) FROM History"), saved);
}

}  // namespace
