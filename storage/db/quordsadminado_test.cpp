/*
 * Checks the ODBC connection on real SQLite files, then Access files, the SQL Server connection
 * text and the bare base class. The SQLite tests open an OdbcSQLite through the fixture and watch
 * its connects and waits counters, or use its onWait hook to act between two attempts. Where a
 * test must know what was committed or needs an outside change, it opens a second connection to
 * the same file.
 */
#include "storage/db/quordsadminado.h"

#include <gtest/gtest.h>

#include <QFile>

#include "storage/db/quordsadminaccess.SchemaReader.h"
#include "storage/db/quordsadminaccess.h"
#include "test_DbFixtures.h"
#include "testsupport/TestPaths.h"

namespace {
class OdbcConnection : public DbFolderTest {
protected:
    std::unique_ptr<OdbcSQLite> Open(const QString& name = QStringLiteral("o.sqlite3")) {
        auto c = std::make_unique<OdbcSQLite>();
        // EXPECT is used because ASSERT needs a function returning void. After a failed open the
        // test is marked failed but still runs on with the returned object.
        EXPECT_TRUE(c->SetDatabase(Path(name), true)) << c->Error().toStdString();
        return c;
    }
};
}  // namespace

TEST_F(OdbcConnection, DatasetsRefuseExecSqlAndTheCatalogAnswers) {
    auto c = Open();
    ASSERT_TRUE(
        c->ExecuteSQL(QStringLiteral("CREATE TABLE T (ID INTEGER PRIMARY KEY, Name TEXT)")));
    ASSERT_TRUE(c->ExecuteSQL(QStringLiteral("INSERT INTO T (Name) VALUES ('x')")));
    EXPECT_EQ(c->LastCountOfAffectedRows(), 1);
    std::unique_ptr<TQueryResult> r = c->ExecuteSelect(QStringLiteral("SELECT * FROM T"));
    try {
        r->ExecSql(false);
        // FAIL records the failure and returns from the test, so a call that raises nothing cannot
        // pass unnoticed.
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(),
                  QStringLiteral("TQuorAdoDataset.ExecSql: not supported, use TAdoQuery."));
    }
    EXPECT_TRUE(c->TableExists(QStringLiteral("t")));
    EXPECT_TRUE(c->FieldExists(QStringLiteral("T"), QStringLiteral("name")));
}

TEST_F(OdbcConnection, RetriesFollowTheirSettings) {
    // Attempts are the retries plus one. Waits happen only with disconnecting on and at least one
    // retry, and then also after the last failure: 2 retries give 3 attempts and 3 waits.
    const struct {
        int retries;
        bool disconnect;
        int attempts, waits;
    } cases[] = {{0, true, 1, 0}, {2, false, 3, 0}, {2, true, 3, 3}};
    for (const auto& k : cases) {
        auto c = Open();
        c->SetNumberOfRetries(uint8_t(k.retries));
        c->SetDisconnectForRetry(k.disconnect);
        int reports = 0;
        c->SetOnError([&](TObject*, const QString&) { ++reports; });
        // Opening has already connected, so the counter restarts here to hold only the attempts of
        // the statement below.
        c->connects = 0;
        EXPECT_FALSE(c->ExecuteSQL(QStringLiteral("INSERT INTO Missing VALUES (1)")));
        EXPECT_EQ(c->connects, k.attempts) << k.retries << k.disconnect;
        EXPECT_EQ(c->waits, k.waits);
        // Three failed attempts still produce a single report, since the error handler hears of
        // the statement and not of its attempts.
        EXPECT_EQ(reports, 1);
    }
}

TEST_F(OdbcConnection, StatementThatSucceedsOnRetryReportsNothing) {
    auto c = Open();
    c->SetNumberOfRetries(1);
    // The first attempt fails because Late does not exist. The hook then creates it through
    // another connection during the wait, so the one allowed retry finds it. Without a wait the
    // hook would never run.
    c->onWait = [&] {
        OdbcSQLite other;
        other.SetDatabase(Path(QStringLiteral("o.sqlite3")), true);
        other.ExecuteSQL(QStringLiteral("CREATE TABLE Late (A INTEGER)"));
    };
    c->SetOnError([](TObject*, const QString&) { ADD_FAILURE() << "reported"; });
    EXPECT_TRUE(c->ExecuteSQL(QStringLiteral("INSERT INTO Late VALUES (1)")));
}

TEST_F(OdbcConnection, NoRetryNorDisconnectInsideTheCallersTransaction) {
    auto c = Open();
    // UNIQUE lets the second, identical INSERT fail while the first row stays valid.
    c->ExecuteSQL(QStringLiteral("CREATE TABLE T (A INTEGER UNIQUE)"));
    c->SetNumberOfRetries(2);
    c->SetOnError([](TObject*, const QString&) {});
    c->BeginTransaction();
    EXPECT_TRUE(c->ExecuteSQL(QStringLiteral("INSERT INTO T VALUES (1)")));
    c->connects = 0;
    EXPECT_FALSE(c->ExecuteSQL(QStringLiteral("INSERT INTO T VALUES (1)")));
    // One attempt despite two allowed retries, because the caller's transaction is open.
    EXPECT_EQ(c->connects, 1);
    EXPECT_EQ(c->waits, 0);
    c->CommitTransaction();
    // The first row survives the failure. A disconnect would have rolled it back, and the count
    // would be 0.
    EXPECT_EQ(Scalar(*c, QStringLiteral("SELECT COUNT(*) FROM T")), QStringLiteral("1"));
}

TEST_F(OdbcConnection, AutoTransactionsCommitAfterTheCountedStatements) {
    auto c = Open();
    c->ExecuteSQL(QStringLiteral("CREATE TABLE T (A INTEGER)"));  // statement 1 of the connection
    c->SetUseAutoTransactions(true);
    // A separate connection sees only committed rows, which makes the moment of the commit
    // visible.
    auto reader = OpenSQLite(QStringLiteral("o.sqlite3"));
    auto visible = [&] { return Scalar(*reader, QStringLiteral("SELECT COUNT(*) FROM T")); };
    // A failing ASSERT leaves only this lambda, so the count checks after it still run.
    auto insert = [&](int n) {
        for (int i = 0; i < n; ++i)
            ASSERT_TRUE(c->ExecuteSQL(QStringLiteral("INSERT INTO T VALUES (1)")));
    };
    // With the CREATE TABLE this makes 10001 statements, one short of the first commit.
    insert(10000);
    EXPECT_EQ(visible(), QStringLiteral("0"));
    insert(1);  // the 10002nd statement
    // The commit includes the statement that triggers it: 10000 + 1 rows.
    EXPECT_EQ(visible(), QStringLiteral("10001"));
    insert(10000);
    EXPECT_EQ(visible(), QStringLiteral("10001"));
    // The count restarted at the commit, so this is statement 10001 of the second round and brings
    // the total to 20002 rows.
    insert(1);
    EXPECT_EQ(visible(), QStringLiteral("20002"));
    c->Disconnect();
}

TEST_F(OdbcConnection, AccessReaderReadsIndexesThroughTheCatalog) {
    auto c = Open();
    c->ExecuteSQL(
        QStringLiteral("CREATE TABLE F (ID INTEGER PRIMARY KEY, Key_ TEXT, FileID INTEGER)"));
    c->ExecuteSQL(QStringLiteral("CREATE INDEX F_IDX_0 ON F (Key_, FileID DESC)"));
    c->ExecuteSQL(QStringLiteral("CREATE UNIQUE INDEX F_UIDX_1 ON F (Key_)"));
    TQuordsadminAccessSchemaReader reader(c.get());
    TDBSUIndexInfoList list;
    reader.GetIndexes(QStringLiteral("F"), list);
    // Both pointers borrow from list, which must outlive them. They stay null when the index is
    // not reported, and the ASSERT below stops before they are used.
    const TDBSUIndexInfo* idx = nullptr;
    const TDBSUIndexInfo* uidx = nullptr;
    for (const auto& i : list) {
        if (i->ItemName == QStringLiteral("F_IDX_0")) idx = i.get();
        if (i->ItemName == QStringLiteral("F_UIDX_1")) uidx = i.get();
    }
    ASSERT_TRUE(idx && uidx);
    EXPECT_EQ(idx->ItemType, NonUniqueIndex);
    // The fields do not come back in the declared order Key_, FileID, and the DESC is not part of
    // the text.
    EXPECT_EQ(idx->Fieldlist(), QStringLiteral("FileID,Key_"));
    EXPECT_EQ(uidx->ItemType, UniqueIndex);
}

TEST_F(OdbcConnection, AccessFilesAreReadAndNotCreated) {
    const QString mdb = Path(QStringLiteral("nwind.MDB"));
    const QString sample = SharedTestData() + QStringLiteral("/access/nwind.mdb");
    // The sample lies in the shared test data beside the checkout, which a lone clone lacks.
    if (!QFile::exists(sample)) GTEST_SKIP() << "no Access sample at " << sample.toStdString();
    // Works on a copy so that the shared sample stays unchanged. The upper-case extension checks
    // that FileName drops it in that form too.
    ASSERT_TRUE(QFile::copy(sample, mdb));
    TQuorDSAdminAccess access;
    ASSERT_TRUE(access.SetDatabase(mdb, true)) << access.Error().toStdString();
    EXPECT_EQ(access.FileName(), QStringLiteral("nwind"));
    EXPECT_TRUE(access.TableExists(QStringLiteral("customers")));
    EXPECT_EQ(Scalar(access, QStringLiteral("SELECT COUNT(*) FROM Customers")),
              QStringLiteral("91"));
    EXPECT_EQ(access.SetTransactionRollbackSize(100000), 9500);
    // The setter returns the previous size, so this call gives back the 100000 set just above.
    EXPECT_EQ(access.SetTransactionRollbackSize(5), 100000);

    TQuorDSAdminAccess fresh;
    EXPECT_FALSE(fresh.CreateDatabase(mdb, false)) << "an existing file is kept";
    QFile empty(Path(QStringLiteral("empty.mdb")));
    // Opening for writing creates the file with zero bytes, which is the case wanted here.
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();
    EXPECT_FALSE(fresh.CreateDatabase(empty.fileName(), false));
    EXPECT_FALSE(empty.exists()) << "the empty file is removed first";
}

TEST(ServerConnection, CredentialsCannotAddOptions) {
    TQuorDSAdminIB ib;
    // The last argument is false, so only the texts are built and no server is needed.
    ASSERT_TRUE(ib.SetDatabase(QStringLiteral("Db"), QStringLiteral("host"), QStringLiteral("sa"),
                               QStringLiteral("x;Trusted_Connection=yes}"), false));
    EXPECT_EQ(ib.DatabaseName(), QStringLiteral("host:Db"));
    EXPECT_EQ(ib.ConnectionString(),
              QStringLiteral(
                  "Provider=SQLOLEDB.1;Password=\"x;Trusted_Connection=yes}\";Persist Security "
                  "Info=False;User ID=sa;Initial Catalog=Db;Data Source=host"));
    const QString odbc = detail::OdbcConnectionText(ib.Provider(), ib.ConnectionString());
    // Inside braces a closing brace is doubled, so the password's own one becomes two and the
    // third ends the value.
    EXPECT_TRUE(odbc.endsWith(
        QStringLiteral(";SERVER=host;DATABASE=Db;UID=sa;PWD={x;Trusted_Connection=yes}}}")))
        << odbc.toStdString();
    const auto parsed = detail::ParseConnectionText(odbc);
    // The password is the fifth pair, at index 4. Had its semicolon split the text, there would be
    // six pairs.
    ASSERT_EQ(parsed.size(), 5u);
    EXPECT_EQ(parsed[4].second, QStringLiteral("x;Trusted_Connection=yes}"));
}

TEST(LocalDbConnection, MissingOperationsRaiseTheirTexts) {
    // Overrides nothing, so the calls below reach the base class's own bodies, which raise instead
    // of returning.
    struct Bare : TQuorDbConnection {};
    Bare b;
    try {
        b.GetSchemaReader();
        FAIL();
    } catch (const ENotImplemented& e) {
        EXPECT_EQ(e.Message(),
                  QStringLiteral("TQuorDbConnection: Please implement GetSchemaReader()"));
    }
    EXPECT_THROW(b.SetDatabase(QStringLiteral("x"), false), EAbstractError);
}
