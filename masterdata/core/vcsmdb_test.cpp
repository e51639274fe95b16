/*
 * Runs the change log database through the conversion of an older layout, the return to the old
 * bytes when that fails, use of the older layout as it is, the setting aside of an oversized file
 * and a failing creation. The tests run twice, with the standing connection factory and with
 * VCSOdbcFactory, and work on VCSLOG.sqlite3 in a temporary folder. Inner blocks destroy the
 * database or log object first, so that the checks after them see the finished file.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "masterdata/core/test_VCSFixtures.h"
#include "platform/win/test_TempDir.h"
#include "testsupport/TestPaths.h"

namespace {

class VCSMDBTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        // fPrevious is set in the Odbc run alone, which is why TearDown tests the same parameter
        // before handing it back. Without that step the replaced factory would stay in force for
        // later tests.
        if (GetParam()) fPrevious = SetVCSMDBConnectionFactory(VCSOdbcFactory);
        provider = TVCSTestProvider::Install();
    }
    void TearDown() override {
        if (GetParam()) SetVCSMDBConnectionFactory(fPrevious);
        TVCSTestProvider::Remove();
    }
    // The older-layout fixture (made with the sqlite3 shell) as the server log of the folder.
    QString PutOldLog() const {
        // QFile::copy does not overwrite, so the folder must not hold a log yet; the tests call
        // this first.
        QFile::copy(TestData() + QStringLiteral("/vcslog-old.sqlite3"), Log());
        return Log();
    }
    QString Log() const { return fDir.Path() + QStringLiteral("/VCSLOG.sqlite3"); }
    // Sorted and complete for plain files, so comparing with a one-element list also shows that no
    // backup was left behind.
    QStringList Files() const { return QDir(fDir.Path()).entryList(QDir::Files, QDir::Name); }

    TTestFolder fDir;
    std::shared_ptr<TVCSTestProvider> provider;

private:
    TVCSMDBConnectionFactory fPrevious;
};

// The parameter turns into the last part of the test name, so a failure shows which connection it
// ran on.
INSTANTIATE_TEST_SUITE_P(Connections, VCSMDBTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Odbc" : "SQLite"; });

TEST_P(VCSMDBTest, OlderLayoutConvertsToEventNumbersAndTheCommentTable) {
    PutOldLog();
    {
        // The name asks for .db while the fixture lies at .sqlite3. The existing log is opened and
        // no second file appears, as the file list below shows.
        TVCSMDB mdb(fDir.Path() + QStringLiteral("/VCSLOG.db"), true, false);
        EXPECT_TRUE(mdb.CommentsUseNewTable());
        EXPECT_TRUE(mdb.UseActionEnum());
        // This finds history row 2 of the dump below: an empty comment, with the error text in a
        // field of its own.
        TVCSRecordRec* row = mdb.GetCurrentRecordRec({QStringLiteral("KFM114.DAT"), 48, QString()},
                                                     QStringLiteral("A1"), false);
        ASSERT_TRUE(row);
        EXPECT_EQ(row->GetField(QStringLiteral("comment")), QString());
        EXPECT_EQ(row->GetField(QStringLiteral("error")), QStringLiteral("commit cad-error: 12"));
    }
    EXPECT_EQ(Files(), QStringList{"VCSLOG.sqlite3"}) << "the backup goes";
    TVCSPeek peek(Log());
    EXPECT_EQ(peek.Rows("SELECT h.ID, StatusEnum_, ActionEnum_, Error_, c.Comment_ FROM History h "
                        "JOIN Comments c ON c.ID = h.CommentID ORDER BY h.ID"),
              QStringLiteral("1|21|0|NULL|First\n"
                             "2|21|7|commit cad-error: 12|\n"
                             "3|20|18|NULL|first\n"
                             "4|24|1|NULL|It's done"));
    EXPECT_EQ(peek.Rows("SELECT HistoryID, StatusEnum_, c.Comment_ FROM ChangeHistory ch JOIN "
                        "Comments c ON c.ID = ch.CommentID"),
              QStringLiteral("3|19|It's done"));
    // Five references, four from History and one from ChangeHistory, need four comments: "It's
    // done" is shared, while "First" and "first" stay apart because case counts.
    EXPECT_EQ(peek.Count("SELECT count(*) FROM Comments"), 4);
    // group_concat over no rows gives NULL, so this result means that none of the three text
    // columns is left.
    EXPECT_EQ(peek.Rows("SELECT group_concat(name) FROM pragma_table_info('History') WHERE name "
                        "IN ('Status_', 'Action_', 'Comment_')"),
              QStringLiteral("NULL"));
    // The next opening finds the current layout.
    TVCSMDB again(Log(), false, false);
    EXPECT_TRUE(again.CommentsUseNewTable());
    EXPECT_TRUE(again.UseActionEnum());
}

TEST_P(VCSMDBTest, FailedConversionRestoresTheDatabaseByteForByte) {
    PutOldLog();
    // No event number belongs to the text 'Commit', so the conversion must throw. The temporary
    // TVCSPeek is gone at the end of this statement, before the bytes are read for comparison.
    TVCSPeek(Log()).Exec("UPDATE History SET Action_ = 'Commit' WHERE ID = 3");
    const QByteArray before = TTestFolder::Read(Log());
    try {
        TVCSMDB mdb(Log(), true, false);
        // FAIL returns from the test, so the checks after the catch run only if the constructor
        // threw.
        FAIL() << "converted";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Error while TVCSMDB.Create for \"") + Log() +
                                   QStringLiteral("\" : Could not resolve EventType: Commit"));
    }
    EXPECT_EQ(TTestFolder::Read(Log()), before);
    EXPECT_EQ(Files(), QStringList{"VCSLOG.sqlite3"});
}

TEST_P(VCSMDBTest, LogsKeepAnOlderLayoutAsItIs) {
    PutOldLog();
    TVCSTestFile file;
    {
        TVCSLog log;
        log.SetPath(fDir.Path() + QLatin1Char('/'));
        // Opened through TVCSLog the old file is not converted; both flags stay false and the
        // texts are read from the old columns.
        EXPECT_FALSE(log.Mdb().CommentsUseNewTable());
        EXPECT_FALSE(log.Mdb().UseActionEnum());
        std::unique_ptr<TVCSLogEntry> e = log.FindLogEntry(file, TShortString("B2"));
        ASSERT_TRUE(e);
        EXPECT_EQ(e->Comment(), QStringLiteral("first"));
        EXPECT_EQ(e->Status(), QStringLiteral("changed"));
        ASSERT_EQ(e->MdbRec()->ChangeHistory().size(), 1u);
        e.reset();
        const TVCSTestRec r = VCSRec("A1", 3);
        // The fixture ends at ID 4, so this record becomes row 5, which is looked up below.
        log.Add(file, &r);
        log.Save();
    }
    {
        TVCSChangeLog changes;
        changes.SetPath(fDir.Path() + QLatin1Char('/'));
        const TVCSTestRec r = VCSRec("B2", 2);
        changes.Add(file, &r);  // no change log yet: a new database of the current layout
        changes.Save();
    }
    TVCSPeek peek(Log());
    // Status_ and Comment_ are columns the conversion drops, so the query itself shows that saving
    // kept the older layout.
    EXPECT_EQ(peek.Rows("SELECT ID, Status_, Comment_ FROM History WHERE ID = 5"),
              QStringLiteral("5|changedonserver|changed"));
    EXPECT_EQ(peek.Rows("SELECT HistoryID FROM CurrentRec ORDER BY 1"), QStringLiteral("3\n4\n5"));
}

TEST_P(VCSMDBTest, LargeDatabaseIsSetAsideAndANewOneStarted) {
    {
        TVCSLog log;
        log.SetPath(fDir.Path() + QLatin1Char('/'));
        // Creates the log and, at the end of the block, closes it; the resize below needs an
        // existing file.
        log.Open(false, true);
    }
    ASSERT_TRUE(QFile::resize(Log(), kVCSMDBSetAsideSize + 1));  // sparse
    {
        TVCSMDB mdb(Log(), false, false);
        // The shift binds before the comparison: the new file must be smaller than 1048576 bytes.
        EXPECT_TRUE(QFileInfo(Log()).size() < 1 << 20);
    }
    QStringList files = Files();
    ASSERT_EQ(files.size(), 2) << files.join(' ').toStdString();
    // With the live log taken out, files[0] is the one set aside.
    files.removeOne(QStringLiteral("VCSLOG.sqlite3"));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^VCSLOG\\d{8}-\\d{6}\\.sqlite3$"))
                    .match(files[0])
                    .hasMatch())
        << files[0].toStdString();
    EXPECT_EQ(QFileInfo(fDir.Path() + QLatin1Char('/') + files[0]).size(), kVCSMDBSetAsideSize + 1);
}

// The error names the file that was opened, whatever extension the name asked for had.
TEST_P(VCSMDBTest, CreationErrorNamesTheFileOpened) {
    // The missing folder gets no bytes, as nothing can be written there. The 4096 letters lack the
    // header an SQLite file begins with, so the second case meets a file that is no database.
    const struct {
        const char* name;
        QString asked, opened;
        QByteArray bytes;  // put at the opened name first, unless empty
    } cases[] = {
        {"folder missing",
         fDir.Path() + QStringLiteral("/missing/VCSLOG.db"),
         fDir.Path() + QStringLiteral("/missing/VCSLOG.sqlite3"),
         {}},
        {"no database at the place", fDir.Path() + QStringLiteral("/VCSLOG.db"), Log(),
         QByteArray(4096, 'x')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.bytes.isEmpty()) {
            // The file object closes at the end of its block, which flushes the bytes before the
            // database opens the file.
            QFile f(c.opened);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.bytes);
        }
        try {
            TVCSMDB mdb(c.asked, false, false);
            // ADD_FAILURE lets the test go on, so the remaining case still runs.
            ADD_FAILURE() << "created";
        } catch (const Exception& e) {
            // Only the start is compared, since the two cases fail for different reasons.
            EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Error while TVCSMDB.Create for \"") +
                                               c.opened + QStringLiteral("\" : ")))
                << e.Message().toStdString();
        }
        if (!c.bytes.isEmpty()) {
            QFile f(c.opened);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            EXPECT_EQ(f.readAll(), c.bytes);  // left as it was
        }
    }
}

}  // namespace
