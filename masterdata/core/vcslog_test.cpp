/*
 * Runs the version-control log against real SQLite files in a test folder and checks both the
 * stored rows and what the log objects read back. The parameterised tests run once per connection
 * kind; changes go through log objects, and the file is then read through a separate peek
 * connection, which shows what was really committed. A provider installed for each of these tests
 * supplies user and comment and counts how often it is asked. The share tests put faults into
 * SQLite's file calls and use a manual clock, so that lost links and refused deletes can be
 * produced on demand. The closing test stands outside the fixture and exchanges the process-wide
 * logs.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>

#include "foundation/Basics.h"
#include "masterdata/core/VCSTypes.h"
#include "masterdata/core/test_VCSFixtures.h"
#include "platform/win/WinFolders.h"
#include "platform/win/test_Share.h"
#include "platform/win/test_TempDir.h"
#include "storage/db/test_SqlitePowerCut.h"
#include "storage/files/NetDialogTriggeringTask.h"

namespace {

// Each test runs over the direct SQLite connection and over the SQLite ODBC driver.
class VCSLogTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        // The factory is process-wide, so the former one is kept for TearDown; without that, tests
        // after an ODBC run would go on using ODBC.
        if (GetParam()) fPrevious = SetVCSMDBConnectionFactory(VCSOdbcFactory);
        provider = TVCSTestProvider::Install();
    }
    void TearDown() override {
        if (GetParam()) SetVCSMDBConnectionFactory(fPrevious);
        TVCSTestProvider::Remove();
    }
    template <class Log>
    std::unique_ptr<Log> MakeLog() {
        auto log = std::make_unique<Log>();
        // The slash at the end belongs to the path: the first test expects exactly this text in
        // the root row.
        log->SetPath(fDir.Path() + QLatin1Char('/'));
        return log;
    }
    QString File(const char* base) const {
        return fDir.Path() + QLatin1Char('/') + QLatin1String(base) + QStringLiteral(".sqlite3");
    }
    // One change through a log object of its own, as the master-data files log.
    template <class Log>
    void Change(const TVCSTestRec& r) {
        auto log = MakeLog<Log>();
        log->Add(file, &r);
        log->Save();
    }

    TTestFolder fDir;
    TVCSTestFile file;
    std::shared_ptr<TVCSTestProvider> provider;

private:
    // Set and read in the ODBC run only; the SQLite run leaves the installed factory alone.
    TVCSMDBConnectionFactory fPrevious;
};

// The parameter false leaves the default connections in place and true installs the ODBC factory;
// the lambda turns them into the endings SQLite and Odbc of the test names.
INSTANTIATE_TEST_SUITE_P(Connections, VCSLogTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Odbc" : "SQLite"; });

TEST_P(VCSLogTest, NewDatabaseHasEveryTableButInfoAndWritesMetadataWhenClosedAfterAChange) {
    {
        // Opening makes the tables but records no change time. The block ends the log's life
        // before the file is looked at, so a time written on closing would be noticed too.
        auto log = MakeLog<TVCSLog>();
        log->Open(false, true);
        TDateTime age = 1;
        EXPECT_FALSE(log->Mdb().GetLastModifiedDateTime(age));
    }
    TVCSPeek peek(File("VCSLOG"));
    // Rows gives the fields of a row separated by bars and the rows by line breaks, and the
    // expected texts here and below are written in that form.
    EXPECT_EQ(
        peek.Rows("SELECT name FROM sqlite_master WHERE type='table' AND name NOT LIKE "
                  "'sqlite%' ORDER BY name"),
        QStringLiteral("ChangeHistory\nComments\nCurrentRec\nFile\nHistory\nKestrune\nMetadata"));
    // The root row waits for the first change.
    EXPECT_EQ(peek.Count("SELECT count(*) FROM Metadata"), 0);
    Change<TVCSLog>(VCSRec("A1"));
    EXPECT_EQ(peek.Rows("SELECT Path_ FROM Kestrune"), fDir.Path() + QLatin1Char('/'));
    const QString stamp = peek.Rows("SELECT LastModifiedISO8601 FROM Metadata");
    EXPECT_TRUE(VCSIso8601ToUtc(stamp) > 0) << stamp.toStdString();
    // A new log object has to find the time in the file, not in the memory of the one that wrote
    // it.
    auto log = MakeLog<TVCSLog>();
    TDateTime age = 0;
    EXPECT_TRUE(log->Mdb().GetLastModifiedDateTime(age));
    EXPECT_DOUBLE_EQ(age, VCSIso8601ToUtc(stamp));
}

// The log is opened per write: a table another program took away since is made again, and each
// change commits with its change time, not only when the log closes.
TEST_P(VCSLogTest, TablesChangedSinceAreMadeAgainAndEachChangeCommitsWithItsTime) {
    Change<TVCSLog>(VCSRec("A1"));
    TVCSPeek peek(File("VCSLOG"));
    peek.Exec("DROP TABLE Comments");
    // With no Metadata row the update of the change time hits nothing, so it is the insert behind
    // it that has to bring the row back.
    peek.Exec("DELETE FROM Metadata");
    Change<TVCSLog>(VCSRec("A1", 2));
    // Both revisions are there, but the first one's comment went with the dropped table, so the
    // new Comments table holds just the comment of the second change.
    EXPECT_EQ(peek.Count("SELECT count(*) FROM History"), 2);
    EXPECT_EQ(peek.Count("SELECT count(*) FROM Comments"), 1);

    // Cleared once more, this time with a log that stays open: the row counted below cannot come
    // from the log's destructor.
    peek.Exec("DELETE FROM Metadata");
    auto open = MakeLog<TVCSLog>();
    const TVCSTestRec r = VCSRec("A2");
    open->Add(file, &r);
    open->Save();
    EXPECT_EQ(peek.Count("SELECT count(*) FROM Metadata"), 1) << "with the log still open";
}

TEST_P(VCSLogTest, ServerChangesAddRevisionsAndMoveTheCurrentRow) {
    // The text holds both kinds of quote mark, which must come through the statements unchanged.
    provider->comment = QStringLiteral("It's \"quoted\"");
    Change<TVCSLog>(VCSRec("A1", 1, 4));
    provider->comment = QStringLiteral("it's \"quoted\"");  // another comment: case counts
    Change<TVCSLog>(VCSRec("A1", 2, 5));
    // B2 takes the same comment as the change before it, which is why three History rows share two
    // Comments rows below.
    Change<TVCSLog>(VCSRec("B2", 1, 0));
    EXPECT_EQ(provider->asked, 3);
    EXPECT_EQ(provider->lastRequest, QStringLiteral("B2"));

    TVCSPeek peek(File("VCSLOG"));
    EXPECT_EQ(peek.Rows("SELECT h.ID, Key_, LocalRev_, ServerLocalRev_, ServerRev_, StatusEnum_, "
                        "ActionEnum_, User_, c.Comment_, ProgramVersion_ FROM History h JOIN "
                        "Comments c ON c.ID = h.CommentID ORDER BY h.ID"),
              QStringLiteral("1|A1|1|1|4|21|0|alice@x|It's \"quoted\"|7.1\n"
                             "2|A1|2|2|5|21|0|alice@x|it's \"quoted\"|7.1\n"
                             "3|B2|1|1|0|21|0|alice@x|it's \"quoted\"|7.1"));
    // A1 has the ids 1 and 2 and B2 has 3. Inserting revision 2 of A1 moved its current row from 1
    // to 2.
    EXPECT_EQ(peek.Rows("SELECT HistoryID FROM CurrentRec ORDER BY HistoryID"),
              QStringLiteral("2\n3"));
    EXPECT_EQ(peek.Count("SELECT count(*) FROM Comments"), 2);
    // This log adds a History row per change and rewrites none, so no former state is stored.
    EXPECT_EQ(peek.Count("SELECT count(*) FROM ChangeHistory"), 0);
    const QString info = peek.Rows("SELECT ChangeInfo_ FROM History WHERE ID = 2");
    EXPECT_TRUE(info.endsWith(QStringLiteral(", alice"))) << info.toStdString();
    // The time differs from run to run, so its length is compared: 8 digits, a space, 6 digits, a
    // comma, a space and 5 letters make 22.
    EXPECT_EQ(info.size(), QStringLiteral("yyyymmdd hhnnss, alice").size());

    auto log = MakeLog<TVCSLog>();
    std::unique_ptr<TVCSLogEntry> e = log->FindLogEntry(file, TShortString("A1"));
    ASSERT_TRUE(e);
    EXPECT_EQ(e->Status(), QString()) << "not stored";
    EXPECT_EQ(e->StatusEnum(), EVT_ChangedOnServer);
    EXPECT_EQ(e->User(), QStringLiteral("alice@x"));
    EXPECT_EQ(e->Comment(), QStringLiteral("it's \"quoted\""));
    EXPECT_EQ(e->StmInfo().Name, QStringLiteral("KFM114.DAT"));
    const auto history = e->GetHistoryList();
    ASSERT_EQ(history.size(), 2u);
    // The history list begins with the newest revision, so index 0 is revision 2 and index 1 the
    // first one.
    EXPECT_EQ(history[0]->LocalRev(), QStringLiteral("2"));
    EXPECT_EQ(history[1]->Comment(), QStringLiteral("It's \"quoted\""));
    EXPECT_GT(e->GetDatetime(), 40000);
    ASSERT_TRUE(log->findlogentryForRev(file, TShortString("A1"), 1));
    EXPECT_EQ(log->findlogentryForRev(file, TShortString("A1"), 1)->ServerRev(),
              QStringLiteral("4"));
    EXPECT_EQ(log->FindLogEntries(file).size(), 2u);
    // A key without rows gives an empty optional, not an empty list.
    EXPECT_FALSE(log->FindLogEntries(file, TShortString("C3")).has_value());
    EXPECT_EQ(log->FindLogEntriesMime(file, QStringLiteral("B2"))->size(), 1u);
}

// A change logged while the log's share is lost waits for it, with the wait dialog, and lands
// over a new connection; a share that stays lost ends in a time-out naming the log and the
// share, and nothing of that change is in the log.
TEST_P(VCSLogTest, AWriteWaitsForALostShareAndNamesTheLogWhenItStaysLost) {
    TSqliteFileCalls calls;  // SQLite's file calls meet the share's faults
    Change<TVCSLog>(VCSRec("A1", 1));
    auto clock = std::make_shared<TManualClock>();
    TScopedWinClock scoped(clock);
    TTestShare share(fDir.Path());
    // Only the link fails here: locks reach other handles, held files may be replaced.
    share.SetLocksSeen(true);
    share.SetBusyWhileOpen(false);
    int shown = 0;
    OnShowNetWaitDialog = [&](const QString&, int32_t, tFcbNetOpenAccessMode, const QString&) {
        ++shown;
    };
    auto log = MakeLog<TVCSLog>();
    const TVCSTestRec b = VCSRec("B2", 1);
    // Added while the link is up, so that it is the save that meets the lost share.
    log->Add(file, &b);
    // The link is down for 5 seconds of the manual clock. The wait sleeps on that clock, so the
    // test itself does not take that long.
    share.DropLink(ENOTCONN, 5);
    log->Save();
    EXPECT_GE(clock->Slept(), 5.0);
    EXPECT_EQ(shown, 1);

    const TVCSTestRec c = VCSRec("C3", 1);
    log->Add(file, &c);
    // Without a duration the link stays down until Reconnect, and the save has to give up.
    share.DropLink(EIO);
    QString message;
    try {
        log->Save();
    } catch (const Exception& e) {
        message = e.Message();
    }
    // The link is back before the log is destroyed, because closing the log still works on the
    // file.
    share.Reconnect();
    // The hook refers to a local counter and must not outlive the test.
    OnShowNetWaitDialog = nullptr;
    EXPECT_TRUE(message.contains("\"" + File("VCSLOG") + "\"")) << message.toStdString();
    EXPECT_TRUE(message.endsWith(SysErrorMessageOnPath(WinErrorFromErrno(EIO), File("VCSLOG"))))
        << message.toStdString();
    log.reset();
    TVCSPeek peek(File("VCSLOG"));
    EXPECT_EQ(peek.Rows("SELECT Key_ FROM History ORDER BY ID"), QStringLiteral("A1\nB2"));
}

// An SMB share refuses to remove a file that is held (by another workstation, or by our own
// close on its way to the server): a commit on a share removes no journal, so the change that
// is on the disk is not answered as failed.
TEST_P(VCSLogTest, ACommitOnAShareRemovesNoJournal) {
    if (GetParam()) GTEST_SKIP() << "the ODBC driver's connection keeps its own journal mode";
    TSqliteFileCalls calls;
    TTestShare share(fDir.Path());
    // Deletes of files with -journal in the name fail with ERROR_BUSY from here on, as for a file
    // that is held elsewhere.
    FailWinFileOperation(1, ERROR_BUSY, TWinFileOp::Delete, 1000, QStringLiteral("-journal"));
    auto log = MakeLog<TVCSLog>();
    // Two saves through one log object: a journal left by the first must not hinder the second.
    for (const char* key : {"A1", "B2"}) {
        const TVCSTestRec r = VCSRec(key, 1);
        log->Add(file, &r);
        EXPECT_NO_THROW(log->Save()) << key;
    }
    ClearWinFileFaults();
    log.reset();
    TVCSPeek peek(File("VCSLOG"));
    EXPECT_EQ(peek.Rows("SELECT Key_ FROM History ORDER BY ID"), QStringLiteral("A1\nB2"));
}

TEST_P(VCSLogTest, StandardCommentAsksNoProviderButTheDeletionLogAsksAllTheSame) {
    auto log = MakeLog<TVCSLog>();
    log->stdComment = QStringLiteral("price update");
    log->CommitType = CT_PriceUpdate;
    const TVCSTestRec r = VCSRec("A1");
    log->Add(file, &r);
    log->Save();
    auto deletions = MakeLog<TVCSDeleteLog>();
    deletions->stdComment = QStringLiteral("ignored");
    deletions->Add(file, &r);
    deletions->Save();
    // Two logs wrote, but the provider was asked once, by the deletion log; the server log took
    // its standard comment.
    EXPECT_EQ(provider->asked, 1);
    EXPECT_EQ(TVCSPeek(File("VCSLOG"))
                  .Rows("SELECT c.Comment_, ChangeType_ FROM History h JOIN "
                        "Comments c ON c.ID = h.CommentID"),
              QStringLiteral("price update|1"));
    EXPECT_EQ(TVCSPeek(File("VCSDELETE"))
                  .Rows("SELECT StatusEnum_, c.Comment_ FROM History h JOIN "
                        "Comments c ON c.ID = h.CommentID"),
              QStringLiteral("23|changed"));
    TVCSStammFileLogs logs(fDir.Path() + QLatin1Char('/'));
    EXPECT_TRUE(logs.IsInDeleteLog(file, &r));
    const TVCSTestRec other = VCSRec("a1");  // a case twin is another key
    EXPECT_FALSE(logs.IsInDeleteLog(file, &other));
}

TEST_P(VCSLogTest, ClientChangesRewriteOneRowAndKeepItsFormerStates) {
    TVCSStammFileLogs logs(fDir.Path() + QLatin1Char('/'));
    const TVCSTestRec r = VCSRec("A1");
    logs.AddToChangeLog(file, &r);
    provider->comment = QStringLiteral("second");
    // The second change of the key finds row 1, copies its state to ChangeHistory and updates it
    // in place. The id stays 1, the row says "second" and the copy says "changed".
    logs.AddToChangeLog(file, &r);
    {
        TVCSPeek peek(File("VCSCHANGE"));
        EXPECT_EQ(
            peek.Rows("SELECT h.ID, StatusEnum_, c.Comment_ FROM History h JOIN Comments c ON "
                      "c.ID = h.CommentID"),
            QStringLiteral("1|20|second"));
        EXPECT_EQ(peek.Rows("SELECT HistoryID, StatusEnum_, c.Comment_ FROM ChangeHistory ch JOIN "
                            "Comments c ON c.ID = ch.CommentID"),
                  QStringLiteral("1|20|changed"));
        EXPECT_EQ(peek.Count("SELECT count(*) FROM CurrentRec"), 1);
    }
    {
        auto log = MakeLog<TVCSChangeLog>();
        std::unique_ptr<TVCSLogEntry> e = log->FindLogEntry(file, TShortString("A1"));
        ASSERT_TRUE(e);
        // The former states are not read with the entry; this call fetches them from the database.
        ASSERT_EQ(e->MdbRec()->ChangeHistory().size(), 1u);
        EXPECT_EQ(e->MdbRec()->ChangeHistory()[0]->GetField(QStringLiteral("comment")),
                  QStringLiteral("changed"));
    }
    // A record never on the server leaves the change log with all its rows and comments.
    logs.RemoveFromChangeLog(file, &r);
    TVCSPeek peek(File("VCSCHANGE"));
    // Four counts joined into one text, a digit each for History, ChangeHistory, CurrentRec and
    // Comments.
    EXPECT_EQ(peek.Rows("SELECT (SELECT count(*) FROM History) || (SELECT count(*) FROM "
                        "ChangeHistory) || (SELECT count(*) FROM CurrentRec) || (SELECT count(*) "
                        "FROM Comments)"),
              QStringLiteral("0000"));
}

TEST_P(VCSLogTest, DeletingTheNewestRevisionMakesThePreviousCurrent) {
    Change<TVCSLog>(VCSRec("A1", 1));
    Change<TVCSLog>(VCSRec("A1", 2));
    Change<TVCSLog>(VCSRec("a1", 3));  // a case twin: its own key
    auto log = MakeLog<TVCSLog>();
    TVCSMDB& mdb = log->Mdb();
    const TVCSStammfileInfoRec info = VCSStammfileInfo(file);
    TVCSRecordRec* newest = mdb.GetCurrentRecordRec(info, QStringLiteral("A1"), false);
    ASSERT_TRUE(newest);
    // The changes above got the ids 1 and 2 for A1 and 3 for a1.
    EXPECT_EQ(newest->fId, 2);
    EXPECT_EQ(mdb.GetRecordRecs(info, QStringLiteral("A1"), rgt_historyforkey).size(), 2u);
    EXPECT_TRUE(mdb.GetRecordRecs(info, QStringLiteral("A1"), rgt_historyforkeyRevision).empty());
    // The mark alone leaves the file as it is. Save then deletes row 2 and makes row 1, the
    // highest id left for the key, the current one.
    newest->SetToDelete(true);
    // Save may drop rows from the object's result list, so the pointer in newest is not used after
    // it.
    mdb.Save();
    TVCSRecordRec* current = mdb.GetCurrentRecordRec(info, QStringLiteral("A1"), false);
    ASSERT_TRUE(current);
    EXPECT_EQ(current->fId, 1);
    EXPECT_EQ(current->Key(), QStringLiteral("A1"));
    EXPECT_EQ(mdb.GetCurrentRecordRec(info, QStringLiteral("a1"), false)->fId, 3);
    EXPECT_EQ(mdb.GetCurrentRecordRec(info, QStringLiteral("A2"), false), nullptr);
    TVCSRecordRec* made = mdb.GetCurrentRecordRec(info, QStringLiteral("A2"), true);
    ASSERT_TRUE(made);
    // Id 0 means that the row is not in the database yet; a save would insert it.
    EXPECT_EQ(made->fId, 0);
    EXPECT_TRUE(made->fChanged);
    EXPECT_EQ(TVCSPeek(File("VCSLOG")).Rows("SELECT HistoryID FROM CurrentRec ORDER BY 1"),
              QStringLiteral("1\n3"));
}

TEST_P(VCSLogTest, RevisionLookupPrefersTheHigherIdAndCommitsComeByVersion) {
    Change<TVCSLog>(VCSRec("A1"));
    {
        TVCSPeek peek(File("VCSLOG"));
        // Rows 9 and 10 share key and server revision 7, so the lookup has to choose between them;
        // row 11 has revision 8 and a time that cannot be read.
        peek.Exec(
            "INSERT INTO History(ID, FileID, CommentID, Key_, ServerLocalRev_, Stmver_, User_, "
            "Date_, Time_) VALUES(9, 1, 1, 'K', 7, 30, 'u9', '20240102', '030405'), (10, 1, "
            "1, 'K', 7, 20, 'u10', '2024010', '030405'), (11, 1, 1, 'K', 8, 40, 'u11', "
            "'20240102', 'x')");
        // Puts the row of the real change between the versions 20 and 30 of the planted ones.
        peek.Exec("UPDATE History SET Stmver_ = 25 WHERE ID = 1");
    }
    auto log = MakeLog<TVCSLog>();
    TVCSRecordRec* row =
        log->Mdb().GetRevisionforKey(VCSStammfileInfo(file), QStringLiteral("K"), 7);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->fId, 10);
    EXPECT_EQ(log->Mdb().GetRevisionforKey(VCSStammfileInfo(file), QStringLiteral("K"), 6),
              nullptr);

    auto commits = log->Mdb().GetCommits(0);
    QStringList users;
    for (const auto& c : commits)
        users << c->fUser + QLatin1Char(':') + QString::number(c->fStmVer);
    EXPECT_EQ(users, (QStringList{"u10:20", "alice@x:25", "u9:30", "u11:40"}));
    // Seven digits of date: the time part alone; no valid time: the date part alone.
    EXPECT_DOUBLE_EQ(commits[0]->GetDateTime(), EncodeTime(3, 4, 5, 0));
    EXPECT_DOUBLE_EQ(commits[3]->GetDateTime(), EncodeDate(2024, 1, 2));
    // The bound itself is left out: 30 and 40 pass, 25 does not.
    EXPECT_EQ(log->Mdb().GetCommits(25).size(), 2u);
}

TEST_P(VCSLogTest, NoUserRaisesAndLeavesTheLogUnchanged) {
    // A name of blanks counts as no user.
    provider->user = QStringLiteral("  ");
    auto log = MakeLog<TVCSLog>();
    const TVCSTestRec r = VCSRec("A1");
    try {
        // The exception has to come from Add already, before anything is saved.
        log->Add(file, &r);
        FAIL() << "no user";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(),
                  QStringLiteral("\"User\" is not set at TVCSLogEntry.SetDateTimeUser"));
    }
    log.reset();
    EXPECT_EQ(TVCSPeek(File("VCSLOG")).Count("SELECT count(*) FROM History"), 0);
    // The account of the process, when so set.
    VCSUseWindowsUser = true;
    Change<TVCSLog>(r);
    VCSUseWindowsUser = false;
    EXPECT_EQ(TVCSPeek(File("VCSLOG")).Rows("SELECT User_ FROM History"), GetWindowsUserName());
}

TEST_P(VCSLogTest, BufferedLookupsServeTheCurrentRows) {
    Change<TVCSLog>(VCSRec("B"));
    Change<TVCSLog>(VCSRec("A"));
    auto log = MakeLog<TVCSLog>();
    // The first lookup fills the buffer with the current rows of the file, and the later ones are
    // answered from it. B was logged first and so has id 1.
    TVCSRecordRecBuffer buffer(file.GetVCSName());
    log->Mdb().AddBuffer(&buffer);
    const TVCSStammfileInfoRec info = VCSStammfileInfo(file);
    EXPECT_EQ(log->Mdb().GetCurrentRecordRec(info, QStringLiteral("B"), false)->fId, 1);
    EXPECT_TRUE(buffer.fValid);
    EXPECT_EQ(buffer.Count(), 2);
    EXPECT_EQ(log->Mdb().GetCurrentRecordRec(info, QStringLiteral("b"), false), nullptr);
    // The database holds a plain pointer to the buffer, which is destroyed before the log, so it
    // is taken out here.
    log->Mdb().ClearBuffer();
}

TEST_P(VCSLogTest, ReadOnlyDatabaseReadsAndRefusesWrites) {
    Change<TVCSLog>(VCSRec("A1"));
    // The whole file is compared as hex text, so a changed byte in its header would show as well.
    const QString before = QString::fromLatin1(TTestFolder::Read(File("VCSLOG")).toHex());
    // The name asked for ends in .db, while the file opened, and named in the error below, is the
    // .sqlite3 one.
    TVCSMDB mdb(fDir.Path() + QStringLiteral("/VCSLOG.db"), false, true);
    EXPECT_TRUE(mdb.IsReadOnly());
    TVCSRecordRec* row =
        mdb.GetCurrentRecordRec(VCSStammfileInfo(file), QStringLiteral("A1"), false);
    ASSERT_TRUE(row);
    // Marks the row as changed; Save would pass over an unchanged row and have nothing to refuse.
    row->SetField(QStringLiteral("Cad"), QStringLiteral("x"));
    try {
        mdb.Save();
        FAIL() << "written";
    } catch (const Exception& e) {
        EXPECT_TRUE(e.Message().contains(File("VCSLOG"))) << e.Message().toStdString();
    }
    EXPECT_EQ(QString::fromLatin1(TTestFolder::Read(File("VCSLOG")).toHex()), before);
}

TEST_P(VCSLogTest, OldFileNamesMoveToTheCurrentFile) {
    TVCSTestFile old(QStringLiteral("KFM90.DAT"));
    {
        auto log = MakeLog<TVCSLog>();
        const TVCSTestRec r = VCSRec("A1");
        log->Add(old, &r);
        log->Save();
    }
    auto log = MakeLog<TVCSLog>();
    log->Open(false, false);
    // This only notes the new name. The rows move in ConvertOldfilenames.
    log->Mdb().RegisterOldfilename(QStringLiteral("KFM90.DAT"), file.GetVCSName(),
                                   file.GetItemName(), file.GetRSize());
    log->Mdb().ConvertOldfilenames();
    EXPECT_TRUE(log->FindLogEntry(file, TShortString("A1")));
    EXPECT_EQ(TVCSPeek(File("VCSLOG")).Rows("SELECT Name_, Recsize_, Info_ FROM File"),
              QStringLiteral("KFM114.DAT|") + QString::number(sizeof(TVCSTestRec)) +
                  QStringLiteral("|Articles"));
}

}  // namespace

namespace {

TEST(VCSStammFileLogs, AreTheLogsOfTheMasterDataFilesUnlessOthersAreInstalled) {
    // The logs installed before are kept and put back at the end, since they serve the whole
    // process.
    auto installed = SetStammFileVcsLogs(std::make_shared<IStammFileVcsLogs>());
    EXPECT_FALSE(dynamic_cast<TVCSStammFileLogs*>(StammFileVcsLogs().get()));
    // A null pointer brings back the default logs.
    SetStammFileVcsLogs(nullptr);
    EXPECT_TRUE(dynamic_cast<TVCSStammFileLogs*>(StammFileVcsLogs().get()));
    SetStammFileVcsLogs(installed);
}

}  // namespace
