// A writer killed in the middle of its transactions leaves a sound file with every committed row.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "test_DbFixtures.h"

using SQLiteCrash = DbFolderTest;

// The child process commits blocks of 50 rows and reports the running total through a pipe. The
// parent kills it after 30 reports and checks what is left in the file.
TEST_F(SQLiteCrash, KilledWriterLosesNoCommittedRow) {
    const QString file = Path(QStringLiteral("crash.sqlite3"));
    {
        // The handle's scope ends before fork, since a SQLite connection must not be carried into
        // a child process.
        auto c = OpenSQLite(QStringLiteral("crash.sqlite3"));
        ASSERT_TRUE(
            c->ExecuteSQL(QStringLiteral("CREATE TABLE L (ID INTEGER PRIMARY KEY, Txt TEXT)")));
    }
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const int kRows = 50;
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        close(fds[0]);
        TQuorDSAdminSQLite c;
        if (!c.SetDatabase(file, true)) _exit(2);
        c.SetUsePreparedStatement(true);
        for (int t = 1;; ++t) {
            c.BeginTransaction();
            for (int i = 0; i < kRows; ++i) {
                c.StartInsert();
                c.AddStr(QStringLiteral("Txt"),
                         QStringLiteral("row %1 of transaction %2").arg(i).arg(t));
                if (!c.ExecuteSQLBuilder(QStringLiteral("L"))) _exit(3);
            }
            c.CommitTransaction();
            // Reported only once CommitTransaction has returned, so the parent never counts rows
            // of an open transaction.
            const int committed = t * kRows;
            if (write(fds[1], &committed, sizeof committed) != sizeof committed) _exit(4);
        }
    }
    // With the parent's copy of the write end closed, read returns 0 instead of blocking when the
    // child exits early.
    close(fds[1]);
    int committed = 0;
    for (int reports = 0; reports < 30; ++reports)
        ASSERT_EQ(read(fds[0], &committed, sizeof committed), ssize_t(sizeof committed));
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    close(fds[0]);
    // A child that left through one of its _exit codes fails here.
    ASSERT_TRUE(WIFSIGNALED(status));

    auto c = OpenSQLite(QStringLiteral("crash.sqlite3"));
    EXPECT_EQ(Scalar(*c, QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok"));
    const int rows = Scalar(*c, QStringLiteral("SELECT COUNT(*) FROM L")).toInt();
    // After the thirtieth report committed is 1500, but the child may commit more before the kill
    // lands, so a higher count is valid.
    EXPECT_GE(rows, committed);
    EXPECT_EQ(rows % kRows, 0) << "a transaction was cut in half";
}
