/*
 * Exercises the SQLite connection against a real database file: settings applied on connect, split
 * inserts, error reporting, automatic transaction groups, field types, parameter binding and the
 * asynchronous executor. The tests get their connections from OpenSQLite() and mostly read results
 * back with Scalar(), so what is compared is SQLite's own answer as text. Where only committed
 * data may count, a second connection to the same file does the reading.
 */
#include "storage/db/quordsadminSQLite.h"

#include <gtest/gtest.h>

#include <QFileInfo>

#include "storage/db/EnvironmentPathModifier.h"
#include "test_DbFixtures.h"

using SQLiteConnection = DbFolderTest;

TEST_F(SQLiteConnection, ConnectCreatesTheFileWithARollbackJournal) {
    // A marker set before connecting; it must read the same afterwards, which shows that opening
    // the connection leaves this setting as it found it.
    SetDllDirectory(QStringLiteral("/before"));
    auto c = OpenSQLite();
    EXPECT_TRUE(QFileInfo::exists(Path(QStringLiteral("t.sqlite3"))));
    EXPECT_EQ(GetDllDirectory(), QStringLiteral("/before"));
    // In delete mode the rollback journal is removed when its transaction ends. Synchronous level
    // 3 is SQLite's EXTRA, and foreign keys are switched on per connection because SQLite normally
    // leaves them off.
    EXPECT_EQ(Scalar(*c, QStringLiteral("PRAGMA journal_mode")), QStringLiteral("delete"));
    EXPECT_EQ(Scalar(*c, QStringLiteral("PRAGMA synchronous")), QStringLiteral("3"));
    EXPECT_EQ(Scalar(*c, QStringLiteral("PRAGMA foreign_keys")), QStringLiteral("1"));
    sqlite3* before = c->Database();
    EXPECT_TRUE(c->Connect());
    EXPECT_EQ(c->Database(), before) << "no reopen when connected";
    SetDllDirectory(QString());
}

TEST_F(SQLiteConnection, SplitInsertUpdatesTheSameRow) {
    auto c = OpenSQLite();
    EXPECT_EQ(c->DbExecutor().GetMaxColCount(), 2000);
    // With a limit of 3, the eight values of the insert below (K and C0 to C6) cannot go into one
    // statement, so the row is created first and completed by updates.
    c->DbExecutor().SetMaxColCount(3);  // SQLite tables stop at 2000 columns
    QStringList cols;
    for (int i = 0; i < 7; ++i) cols << QStringLiteral("C%1 INTEGER").arg(i);
    ASSERT_TRUE(c->ExecuteSQL(QStringLiteral("CREATE TABLE W (K INTEGER, ") +
                              cols.join(QLatin1Char(',')) + ")"));
    // A second row that the updates must not touch: its C6 stays NULL only if they keep to the
    // WHERE clause given with the insert.
    ASSERT_TRUE(c->ExecuteSQL(QStringLiteral("INSERT INTO W (K, C0) VALUES (2, 0)")));
    c->StartInsert();
    c->AddInteger(QStringLiteral("K"), 1);
    for (int i = 0; i < 7; ++i) c->AddInteger(QStringLiteral("C%1").arg(i), i + 10);
    ASSERT_TRUE(c->ExecuteStatement(QStringLiteral("W"), QStringLiteral("WHERE K=1")));
    EXPECT_EQ(Scalar(*c, QStringLiteral("SELECT C6 FROM W WHERE K=1")), QStringLiteral("16"));
    EXPECT_EQ(Scalar(*c, QStringLiteral("SELECT C6 IS NULL FROM W WHERE K=2")),
              QStringLiteral("1"));
}

TEST_F(SQLiteConnection, FailureReportsThroughOnErrorOrRaisesTheDriverMessage) {
    auto c = OpenSQLite();
    try {
        c->ExecuteSQL(QStringLiteral("INSERT INTO Missing VALUES (1)"));
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("no such table: Missing"));
    }
    QString reported;
    // With a handler the same failure is passed on with a prefix and ExecuteSQL answers false;
    // without one, as above, the bare driver text is raised.
    c->SetOnError([&](TObject*, const QString& s) { reported = s; });
    EXPECT_FALSE(c->ExecuteSQL(QStringLiteral("INSERT INTO Missing VALUES (1)")));
    EXPECT_EQ(reported, QStringLiteral("Error performing SQL: no such table: Missing"));
}

TEST_F(SQLiteConnection, AutoTransactionsCommitInGroups) {
    auto c = OpenSQLite();
    c->ExecuteSQL(QStringLiteral("CREATE TABLE T (A INTEGER)"));
    c->SetUseAutoTransactions(true);
    // A second connection sees only what c has committed, so its count shows where each group
    // ends.
    auto reader = OpenSQLite();
    auto insert = [&](int n) {
        for (int i = 0; i < n; ++i)
            c->ExecuteSQL(QStringLiteral("INSERT INTO T VALUES (%1)").arg(i));
    };
    auto visible = [&] { return Scalar(*reader, QStringLiteral("SELECT COUNT(*) FROM T")); };
    // The CREATE TABLE was the connection's first statement.
    insert(999);
    // CREATE TABLE counted as statement 1, so 999 inserts make 1000 and the group is still open.
    EXPECT_TRUE(c->InTransaction());
    EXPECT_EQ(visible(), QStringLiteral("0"));
    // Statement 1001 passes the limit and commits. The count then starts again at 0, so the next
    // group needs 1001 inserts: 1000 leave the visible count at 1000, one more makes it 2001.
    insert(1);
    EXPECT_EQ(visible(), QStringLiteral("1000"));
    insert(1000);
    EXPECT_EQ(visible(), QStringLiteral("1000"));
    insert(1);
    EXPECT_EQ(visible(), QStringLiteral("2001"));
    // This insert sits in an open group, which Disconnect() has to commit, not drop.
    insert(1);
    c->Disconnect();
    EXPECT_EQ(visible(), QStringLiteral("2002"));
}

TEST_F(SQLiteConnection, ResultsDescribeTheirFields) {
    auto c = OpenSQLite();
    c->ExecuteSQL(
        QStringLiteral("CREATE TABLE T (ID INTEGER PRIMARY KEY AUTOINCREMENT, Big BIGINT, S TEXT "
                       "NOT NULL, F REAL, B BLOB, N INTEGER)"));
    // B and N are left NULL: B must still be known as a blob from its declaration, and N, the
    // sixth column with index 5, must read as 0.
    c->ExecuteSQL(QStringLiteral("INSERT INTO T (Big, S, F) VALUES (5000000000, 'x', 1.5)"));
    std::unique_ptr<TQueryResult> r = c->ExecuteSelect(QStringLiteral("SELECT * FROM T"));
    EXPECT_EQ(r->GetFieldType(QStringLiteral("ID")), dtUnknown);
    EXPECT_EQ(r->GetFieldType(QStringLiteral("big")), dtInteger);
    EXPECT_EQ(r->GetFieldType(QStringLiteral("S")), dtString);
    EXPECT_EQ(r->GetFieldType(QStringLiteral("F")), dtDouble);
    EXPECT_TRUE(r->IsFieldBlob(QStringLiteral("B")));
    EXPECT_EQ(r->GetColCount(), 6);
    EXPECT_TRUE(r->IsFieldNull(QStringLiteral("N")));
    EXPECT_EQ(r->GetFieldAsIntegerViaIndex(5), 0);
    EXPECT_FALSE(r->HasField(QStringLiteral("Nope")));
    EXPECT_THROW(r->GetFieldAsString(QStringLiteral("Nope")), EDatabaseError);
    try {
        r->SetCursorLocation(clUseServer);
        FAIL();
    } catch (const ENotSupportedException& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("TQueryResult.SetCursorLocation() is not supported"));
    }
}

TEST_F(SQLiteConnection, TablesAndRefusals) {
    auto c = OpenSQLite();
    c->ExecuteSQL(QStringLiteral("CREATE TABLE history (a INTEGER, Name_ TEXT)"));
    EXPECT_TRUE(c->TableExists(QStringLiteral("History")));
    EXPECT_FALSE(c->TableExists(QStringLiteral("Other")));
    EXPECT_TRUE(c->FieldExists(QStringLiteral("HISTORY"), QStringLiteral("name_")));
    EXPECT_EQ(c->GetSqlImplementation(), SQLLite);
    try {
        c->CreateQueryResult(QStringLiteral("SELECT 1"), true);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(
            e.Message(),
            QStringLiteral(
                "TQuorDSAdminSQLite.ExecuteSelectCallBack: TQuorSQLiteDataset isn't updatable."));
    }
    try {
        c->SetTransactionRollbackSize(10);
        FAIL();
    } catch (const ENotImplemented& e) {
        EXPECT_EQ(
            e.Message(),
            QStringLiteral("TQuorDbConnection: Please implement SetTransactionRollbackSize()"));
    }
    // Setting a parameter that the statement lacks is answered with false, not raised.
    std::unique_ptr<TQueryResult> q = c->CreateQueryResult(QStringLiteral("SELECT :a"), false);
    EXPECT_FALSE(q->SetParameterValue(QStringLiteral("zz"), 1));
    EXPECT_TRUE(q->SetParameterValue(QStringLiteral("a"), 7));
}

TEST_F(SQLiteConnection, ParametersBindByNameInAnyCaseAndTextsKeepEveryCharacter) {
    auto c = OpenSQLite();
    c->ExecuteSQL(QStringLiteral("CREATE TABLE T (N INTEGER, S TEXT)"));
    // The samples mix characters that take one, two, three and four bytes in UTF-8, the last being
    // a surrogate pair.
    const QString texts[] = {QStringLiteral(""),
                             QStringLiteral("plain ascii"),
                             QStringLiteral("\u00e4"),
                             QStringLiteral("Gr\u00f6\u00dfe 12 \u00d7 3"),
                             QStringLiteral("ascii first, then \u20ac"),
                             QStringLiteral("a\u20ac") + QChar(0xD83D) + QChar(0xDE00)};
    std::unique_ptr<TQueryResult> q =
        c->CreateQueryResult(QStringLiteral("INSERT INTO T VALUES (:Nr, :Text)"), false);
    for (int i = 0; i < int(std::size(texts)); ++i) {
        EXPECT_TRUE(q->SetParameterValue(QStringLiteral("nr"), i));
        EXPECT_TRUE(q->SetParameterValue(QStringLiteral("Text"), texts[i]));
        q->ExecSql(false);
    }
    for (int i = 0; i < int(std::size(texts)); ++i) {
        const QString row = QStringLiteral(" FROM T WHERE N = %1").arg(i);
        // A text bound as bytes would show up here as blob. The hex check then compares the stored
        // UTF-8 exactly: U+00E4 has to come back as C3A4.
        EXPECT_EQ(Scalar(*c, QStringLiteral("SELECT typeof(S)") + row), QStringLiteral("text"));
        EXPECT_EQ(Scalar(*c, QStringLiteral("SELECT hex(S)") + row),
                  QString::fromLatin1(texts[i].toUtf8().toHex().toUpper()))
            << i;
    }
}

// A kept statement is bound again for every row without clearing what the last row bound.
TEST_F(SQLiteConnection, AMarkerWhoseParameterWentIsBoundNullNotToTheLastRowsValue) {
    auto c = OpenSQLite();
    c->ExecuteSQL(QStringLiteral("CREATE TABLE T (N INTEGER, S TEXT)"));
    std::unique_ptr<TQueryResult> q =
        c->CreateQueryResult(QStringLiteral("INSERT INTO T VALUES (:N, :S)"), false);
    q->SetPrepared(true);
    q->SetParameterValue(QStringLiteral("N"), 1);
    q->SetParameterValue(QStringLiteral("S"), QStringLiteral("one"));
    q->ExecSql(false);
    TDbDataSet* ds = q->AsDataset();
    // Both parameters go and only N returns, so the :S marker is left without a value of its own.
    ds->ClearParams();
    ds->AddParam(QStringLiteral("N"), ftInteger).Value = 2;
    q->ExecSql(false);
    EXPECT_EQ(Scalar(*c, QStringLiteral("SELECT S FROM T WHERE N = 1")), QStringLiteral("one"));
    EXPECT_EQ(Scalar(*c, QStringLiteral("SELECT typeof(S) FROM T WHERE N = 2")),
              QStringLiteral("null"));
}

TEST_F(SQLiteConnection, AsyncExecutorKeepsSettingsAndOrder) {
    auto c = OpenSQLite();
    c->ExecuteSQL(QStringLiteral("CREATE TABLE T (A INTEGER)"));
    c->SetUsePreparedStatement(true);
    // Changing the executor must carry over the column limit and the prepared-statement choice of
    // the one before it.
    c->SetUseAsyncExecutor(true);
    EXPECT_EQ(c->DbExecutor().GetMaxColCount(), 2000);
    EXPECT_TRUE(c->DbExecutor().GetUsePreparedStatement());
    for (int i = 0; i < 3; ++i) {
        c->StartInsert();
        c->AddInteger(QStringLiteral("A"), i);
        c->ExecuteSQLBuilder(QStringLiteral("T"));
    }
    // The select has to count all three queued inserts, so it may run only after them.
    EXPECT_EQ(Scalar(*c, QStringLiteral("SELECT COUNT(*) FROM T")), QStringLiteral("3"));
    c->SetOnError([](TObject*, const QString&) {});
    // The failing insert goes to the queue, and its error must surface at the next ExecuteSelect,
    // even with an OnError handler set.
    c->ExecuteSQL(QStringLiteral("INSERT INTO Missing VALUES (1)"));
    EXPECT_THROW(c->ExecuteSelect(QStringLiteral("SELECT 1")), Exception);
    c->SetUseAsyncExecutor(false);
    EXPECT_EQ(c->DbExecutor().GetMaxColCount(), 2000);
}
