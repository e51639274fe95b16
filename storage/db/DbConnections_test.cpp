// What every connection must do alike, run over SQLite and over the ODBC driver.

#include <gtest/gtest.h>

#include "platform/rtl/DateTime.h"
#include "storage/db/dbSQLBuilder.h"
#include "test_DbFixtures.h"

namespace {

// Runs each test once per driver name. Both drivers are handed out as TQuorDSAdminADO and work on
// an SQLite file in the test's folder, so the test bodies can use only what the connections share.
class DbConnections : public DbFolderTest, public ::testing::WithParamInterface<const char*> {
protected:
    std::unique_ptr<TQuorDSAdminADO> Open(const QString& name = QStringLiteral("c.sqlite3")) {
        if (QLatin1String(GetParam()) == QLatin1String("SQLite")) return OpenSQLite(name);
        auto c = std::make_unique<OdbcSQLite>();
        // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot stand in a
        // function that returns one.
        EXPECT_TRUE(c->SetDatabase(Path(name), true)) << c->Error().toStdString();
        return c;
    }
};

TEST_P(DbConnections, ValuesReadBackAsWrittenOnBothStatementPaths) {
    const TDateTime when = EncodeDate(2024, 1, 2) + EncodeTime(3, 4, 5, 0);
    // Holds a quote, a statement end, a comment mark and non-ASCII letters. If the quote were not
    // doubled on the literal path, the rest would run as SQL.
    const QString name = QStringLiteral("O'Neil'); DROP TABLE H; -- Grüße ;");
    for (bool prepared : {false, true}) {
        // Each path gets its own file, so CREATE TABLE meets an empty database both times.
        auto c = Open(prepared ? QStringLiteral("p.sqlite3") : QStringLiteral("l.sqlite3"));
        c->SetUsePreparedStatement(prepared);
        ASSERT_TRUE(
            c->ExecuteSQL(QStringLiteral("CREATE TABLE H (ID INTEGER PRIMARY KEY AUTOINCREMENT, "
                                         "Name TEXT, R REAL, D TEXT, B BLOB, N TEXT)")));
        for (int row = 0; row < 2; ++row) {
            c->StartInsert(row + 1);
            c->AddStr(QStringLiteral("Name"), name);
            c->AddReal(QStringLiteral("R"), -2.5);
            c->AddDateTime(QStringLiteral("D"), when);
            // The length is given because the data starts with a zero byte; without it the array
            // would end there and be empty.
            c->AddStream(QStringLiteral("B"), new TMemoryStream(QByteArray("\x00\x01\xff", 3)));
            c->AddNull(QStringLiteral("N"));
            ASSERT_TRUE(c->ExecuteSQLBuilder(QStringLiteral("H"))) << c->Error().toStdString();
        }
        std::unique_ptr<TQueryResult> r =
            c->ExecuteSelect(QStringLiteral("SELECT * FROM H ORDER BY ID"));
        ASSERT_EQ(r->RecordCount(), 2);
        for (r->First(); !r->Eof(); r->Next()) {
            EXPECT_EQ(r->GetFieldAsString(QStringLiteral("Name")), name);
            EXPECT_DOUBLE_EQ(r->GetFieldAsFloat(QStringLiteral("R")), -2.5);
            // 1e-9 of a day is about 0.09 milliseconds, enough for rounding on the way through
            // text but far less than the one second the value resolves.
            EXPECT_NEAR(r->GetFieldAsDateTime(QStringLiteral("D")), when, 1e-9);
            TMemoryStream blob;
            r->SaveBlobToStream(QStringLiteral("B"), blob);
            EXPECT_EQ(blob.Bytes(), QByteArray("\x00\x01\xff", 3)) << "prepared=" << prepared;
            EXPECT_TRUE(r->IsFieldNull(QStringLiteral("N")));
        }
    }
}

// Every name the builder accepts is one identifier, whichever connection runs it.
TEST_P(DbConnections, OddNamesStayOneIdentifier) {
    auto c = Open();
    // Quoting rules belong to the connection, so the names written by hand below must use its
    // dialect, as the builder's do.
    const TSqlDialect d = c->SqlDialect();
    // This table is the witness: the third name below would drop it if it broke out of its quotes,
    // and the count at the end would then fail.
    ASSERT_TRUE(c->ExecuteSQL(QStringLiteral("CREATE TABLE t (A TEXT)")));
    const char* names[] = {"we]ird", "a\"b", "x] TEXT); DROP TABLE t;--", "with space", "Grüße"};
    for (const char* n : names) {
        const QString name = QString::fromUtf8(n);
        SCOPED_TRACE(n);
        // The same odd name serves as table and as column, so both places are tried.
        ASSERT_TRUE(c->ExecuteSQL(QStringLiteral("CREATE TABLE ") + detail::SqlIdentifier(name, d) +
                                  QStringLiteral(" (") + detail::SqlIdentifier(name, d) +
                                  QStringLiteral(" TEXT)")))
            << c->Error().toStdString();
        c->StartInsert();
        c->AddStr(name, QStringLiteral("value interface"));
        ASSERT_TRUE(c->ExecuteSQLBuilder(name)) << c->Error().toStdString();
        // A second insert through the builder object; together with the one through the
        // connection's own value interface it makes the expected count of 2.
        TDBSQLBuilder b(name);
        b.StartInsert();
        b.AddStr(name, QStringLiteral("builder"));
        ASSERT_TRUE(c->ExecuteObject(&b)) << c->Error().toStdString();
        EXPECT_EQ(
            Scalar(*c, QStringLiteral("SELECT COUNT(*) FROM ") + detail::SqlIdentifier(name, d)),
            QStringLiteral("2"));
    }
    EXPECT_EQ(Scalar(*c, QStringLiteral("SELECT COUNT(*) FROM t")), QStringLiteral("0"));
}

TEST_P(DbConnections, TextsWithNulStoreExactlyOnEveryPath) {
    // Six characters, with a NUL in the middle and one at the end. Code that takes the text as
    // zero-terminated would keep only "a", and code that trims the end would lose the last one.
    const QString text = QStringLiteral("a") + QChar(0) + QStringLiteral("b'c") + QChar(0);
    for (bool prepared : {false, true}) {
        auto c = Open(prepared ? QStringLiteral("p.sqlite3") : QStringLiteral("l.sqlite3"));
        c->SetUsePreparedStatement(prepared);
        ASSERT_TRUE(c->ExecuteSQL(QStringLiteral("CREATE TABLE H (ID INTEGER, Name TEXT)")));
        c->StartInsert(1);
        c->AddStr(QStringLiteral("Name"), text);
        ASSERT_TRUE(c->ExecuteSQLBuilder(QStringLiteral("H"))) << c->Error().toStdString();
        TDBSQLBuilder b(QStringLiteral("H"));
        b.StartInsert();
        b.AddInteger(QStringLiteral("ID"), 2);
        b.AddStr(QStringLiteral("Name"), text);
        ASSERT_TRUE(c->ExecuteObject(&b)) << c->Error().toStdString();
        // The third way in, after the value interface and the builder: a literal written straight
        // into the statement text.
        ASSERT_TRUE(c->ExecuteSQL(QStringLiteral("INSERT INTO H VALUES (3, ") +
                                  detail::SqlQuotedStr(text) + QLatin1Char(')')));
        c.reset();
        // The SQLite ODBC driver measures the texts it reads up to their first NUL, so what
        // was stored is read through the file's own connection.
        auto check =
            OpenSQLite(prepared ? QStringLiteral("p.sqlite3") : QStringLiteral("l.sqlite3"));
        std::unique_ptr<TQueryResult> r =
            check->ExecuteSelect(QStringLiteral("SELECT Name FROM H ORDER BY ID"));
        ASSERT_EQ(r->RecordCount(), 3);
        for (r->First(); !r->Eof(); r->Next())
            EXPECT_EQ(r->GetFieldAsString(QStringLiteral("Name")), text) << "prepared=" << prepared;
    }
}

TEST_P(DbConnections, BuilderReceivesTheInsertedIdentity) {
    auto c = Open();
    c->ExecuteSQL(QStringLiteral("CREATE TABLE T (ID INTEGER PRIMARY KEY AUTOINCREMENT, A TEXT)"));
    // Uses up identity 1, so the 2 expected below cannot be confused with the number of rows
    // inserted.
    c->ExecuteSQL(QStringLiteral("INSERT INTO T (A) VALUES ('x')"));
    TDBSQLBuilder b(QStringLiteral("T"));
    b.StartInsert();
    b.AddStr(QStringLiteral("A"), QStringLiteral("y"));
    // Has to be requested before the statement runs, as the identity is fetched along with the
    // execution.
    b.SetReceiveInsertedID(true);
    ASSERT_TRUE(c->ExecuteObject(&b));
    EXPECT_EQ(b.InsertedAutoIncID(), 2);
}

TEST_P(DbConnections, FailedStatementInsideTransactionLeavesEarlierWork) {
    auto c = Open();
    c->ExecuteSQL(QStringLiteral("CREATE TABLE T (A INTEGER UNIQUE)"));
    // An empty handler receives the report of the failure this test provokes.
    c->SetOnError([](TObject*, const QString&) {});
    c->BeginTransaction();
    EXPECT_TRUE(c->ExecuteSQL(QStringLiteral("INSERT INTO T VALUES (1)")));
    // Violates UNIQUE. SQLite undoes only the failing statement and keeps the transaction open, so
    // the commit still stores the first row and the count is 1.
    EXPECT_FALSE(c->ExecuteSQL(QStringLiteral("INSERT INTO T VALUES (1)")));
    c->CommitTransaction();
    EXPECT_EQ(Scalar(*c, QStringLiteral("SELECT COUNT(*) FROM T")), QStringLiteral("1"));
}

TEST_P(DbConnections, ASucceedingStatementClearsTheLastError) {
    auto c = Open();
    c->SetOnError([](TObject*, const QString&) {});
    EXPECT_FALSE(c->ExecuteSQL(QStringLiteral("INSERT INTO Missing VALUES (1)")));
    EXPECT_FALSE(c->Error().isEmpty());
    EXPECT_TRUE(c->ExecuteSQL(QStringLiteral("CREATE TABLE T (A INTEGER)")));
    EXPECT_EQ(c->Error(), QString());
    // Sets an error again, so that the select below has one to clear; the check on ExecuteSQL
    // above already left it empty.
    EXPECT_FALSE(c->ExecuteSQL(QStringLiteral("INSERT INTO Missing VALUES (1)")));
    EXPECT_NE(c->ExecuteSelect(QStringLiteral("SELECT COUNT(*) FROM T")), nullptr);
    EXPECT_EQ(c->Error(), QString());
}

// The strings must match the test in Open, where anything other than "SQLite" selects ODBC. They
// also become part of the test names, for which GoogleTest accepts only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Connections, DbConnections, ::testing::Values("SQLite", "ODBC"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
