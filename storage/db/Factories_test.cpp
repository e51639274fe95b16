/*
 * Checks how a connection kind is chosen from the files in a folder, and how a prepared modify
 * statement builds its text, takes values by field name and writes rows. The statement tests run
 * on a real SQLite database and read the outcome back with plain queries. Each test creates its
 * own table, so the tests do not depend on one another, but the steps inside a test build on those
 * before.
 */
#include <gtest/gtest.h>

#include <QFile>

#include "storage/db/SqlPreparedModifyStatement.h"
#include "storage/db/quordsadminSQLite.h"
#include "storage/db/quordsadminaccess.h"
#include "storage/db/st_vcs.DatabaseFactory.h"
#include "test_DbFixtures.h"

using ConnectionFactory = DbFolderTest;

namespace {
// The content is no database; only the presence and the name of the file count here. A failed
// assertion leaves this function alone, and the calling test goes on.
void Touch(const QString& path) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
}
}  // namespace

// The folder fills up step by step: no file, then a SQLite file, then an Access file beside it.
// The order of the blocks therefore matters.
TEST_F(ConnectionFactory, ChoosesTheKindByTheFilesPresent) {
    EXPECT_EQ(VCSPreferredSqlImplementation, Access);
    const QString log = Path(QStringLiteral("VCSLOG.db"));
    {
        // The name asked for ends in .db, and the answer carries the extension of the chosen kind
        // instead.
        TDbConnectionFactoryResult r = TVCSDatabaseFactory::GetDatabaseInstance(log);
        EXPECT_FALSE(r.Found);
        EXPECT_EQ(r.SqlImplementation, SQLLite) << "a new file cannot be an Access file here";
        EXPECT_EQ(r.FilePath, Path(QStringLiteral("VCSLOG.sqlite3")));
        ASSERT_TRUE(r.DbConnection);
        EXPECT_EQ(r.DbConnection->GetSqlImplementation(), SQLLite);
    }
    Touch(Path(QStringLiteral("VCSLOG.sqlite3")));
    {
        TDbConnectionFactoryResult r = TVCSDatabaseFactory::GetDatabaseInstance(log);
        EXPECT_TRUE(r.Found);
        EXPECT_EQ(r.SqlImplementation, SQLLite);
        EXPECT_EQ(r.FilePath, Path(QStringLiteral("VCSLOG.sqlite3")));
        // Each name is decided by itself: the SQLite file of the log does not make VCSCHANGE count
        // as found.
        TDbConnectionFactoryResult change =
            TVCSDatabaseFactory::GetDatabaseInstance(Path(QStringLiteral("VCSCHANGE.db")));
        EXPECT_FALSE(change.Found);
        EXPECT_EQ(change.SqlImplementation, SQLLite);
        EXPECT_EQ(change.FilePath, Path(QStringLiteral("VCSCHANGE.sqlite3")));
    }
    Touch(Path(QStringLiteral("vcslog.mdb")));  // from Windows, in another case
    {
        TDbConnectionFactoryResult r = TVCSDatabaseFactory::GetDatabaseInstance(log);
        EXPECT_TRUE(r.Found);
        // With both files present Access wins, in line with the preferred kind checked at the top.
        // The path is built from the name asked for, so it reads VCSLOG.MDB although the file is
        // spelled vcslog.mdb.
        EXPECT_EQ(r.SqlImplementation, Access);
        EXPECT_EQ(r.FilePath, Path(QStringLiteral("VCSLOG.MDB")));
        EXPECT_NE(dynamic_cast<TQuorDSAdminAccess*>(r.DbConnection.get()), nullptr);
    }
    try {
        TQuorDbConnectionFactory::GetInstanceBySqlImplementation(tSqlImplementation(7));
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(),
                  QStringLiteral("TQuorDbConnectionFactory.GetInstanceBySqlImplementation: Sql "
                                 "implementation for ??? not found."));
    }
}

using PreparedStatement = DbFolderTest;

TEST_F(PreparedStatement, TextsLeaveTheIdentityToTheDatabase) {
    auto c = OpenSQLite();
    c->ExecuteSQL(
        QStringLiteral("CREATE TABLE T (ID INTEGER PRIMARY KEY AUTOINCREMENT, Name_ TEXT)"));
    // The key is given as "id" and must be matched to the column ID without regard to case.
    TSqlPreparedModifyStatement s(c.get(), mst_Update, QStringLiteral("T"), {QStringLiteral("id")},
                                  true);
    EXPECT_EQ(s.GetFieldnames(), (QStringList{QStringLiteral("ID"), QStringLiteral("Name_")}));
    // Parameters are numbered by field position: ID is P0 and Name_ is P1. The numbers stay when a
    // field is left out, so the insert below has P1 but no P0.
    EXPECT_EQ(s.StatementText(), QStringLiteral("UPDATE T SET Name_=:P1 WHERE ID=:P0"));
    s.SetStatementType(mst_Insert);
    s.Prepare();
    EXPECT_EQ(s.StatementText(), QStringLiteral("INSERT INTO T(Name_) VALUES(:P1)"));
    s.SetStatementType(mst_Delete);
    s.Prepare();
    EXPECT_EQ(s.StatementText(), QStringLiteral("DELETE FROM T WHERE ID=:P0"));
    // An unknown field is reported by the result, not by an exception.
    EXPECT_FALSE(s.SetValue(QStringLiteral("Unknown"), 1));

    TSqlPreparedModifyStatement keyless(c.get(), mst_Update, QStringLiteral("T"), {}, false);
    // With no key field an update cannot address a row, and -1 tells this apart from 0, an update
    // that matched nothing.
    EXPECT_EQ(keyless.Execute().RowsAffected, -1);
}

TEST_F(PreparedStatement, WritesRowsAndReadsTheIdentity) {
    auto c = OpenSQLite();
    c->ExecuteSQL(QStringLiteral(
        "CREATE TABLE T (ID INTEGER PRIMARY KEY AUTOINCREMENT, Name_ TEXT, N INTEGER)"));
    TSqlPreparedModifyStatement ins(c.get(), mst_Insert, QStringLiteral("T"),
                                    {QStringLiteral("ID")}, true);
    for (int i = 1; i <= 3; ++i) {
        // The same statement serves all three rows, and "name_" finds the column Name_.
        ASSERT_TRUE(ins.SetValue(QStringLiteral("name_"), QStringLiteral("n%1").arg(i)));
        ASSERT_TRUE(ins.SetValue(QStringLiteral("N"), i));
        EXPECT_EQ(ins.Execute().RowsAffected, 1);
        EXPECT_EQ(ins.LastInsertedId(), i);
    }
    // This one call covers both columns: the row written next is the only one where Name_ and N
    // are NULL.
    ins.SetNull(QString());
    ins.Execute();
    EXPECT_EQ(
        Scalar(*c, QStringLiteral("SELECT COUNT(*) FROM T WHERE Name_ IS NULL AND N IS NULL")),
        QStringLiteral("1"));
    // Built without the identity flag, so the identity is not read back and stays 0 although a row
    // was added.
    TSqlPreparedModifyStatement noId(c.get(), mst_Insert, QStringLiteral("T"), {}, false);
    noId.SetValue(QStringLiteral("N"), 9);
    noId.Execute();
    EXPECT_EQ(noId.LastInsertedId(), 0);

    // A change of kind drops the values set before.
    TSqlPreparedModifyStatement upd(c.get(), mst_Update, QStringLiteral("T"),
                                    {QStringLiteral("ID")}, false);
    upd.SetValue(QStringLiteral("ID"), 1);
    upd.SetValue(QStringLiteral("N"), 100);
    upd.SetStatementType(mst_Delete);
    upd.SetStatementType(mst_Update);
    // A count of 1 would mean that the ID set before the two changes of kind had survived.
    EXPECT_EQ(upd.Execute().RowsAffected, 0);
}

// A field gets its value whether it is named by the text named last time, by another text of
// the same name or in another order; a value that holds none is NULL.
TEST_F(PreparedStatement, FieldsAreFoundByTheirNamesWhateverTheText) {
    auto c = OpenSQLite();
    c->ExecuteSQL(QStringLiteral(
        "CREATE TABLE T (ID INTEGER PRIMARY KEY AUTOINCREMENT, A TEXT, B INTEGER, C REAL)"));
    TSqlPreparedModifyStatement ins(c.get(), mst_Insert, QStringLiteral("T"),
                                    {QStringLiteral("ID")}, false);
    // Kept in variables so that the first and third rows name the fields with the very same
    // strings, while the second row uses fresh lower-case ones in reverse order.
    const QString a = QStringLiteral("A"), b = QStringLiteral("B");
    ASSERT_TRUE(ins.SetValue(a, QStringLiteral("x1")));
    ASSERT_TRUE(ins.SetValue(b, 1));
    ASSERT_TRUE(ins.SetValue(QStringLiteral("C"), 1.5));
    ins.Execute();
    ASSERT_TRUE(ins.SetValue(QString::fromLatin1("c"), 2.5));
    ASSERT_TRUE(ins.SetValue(QString::fromLatin1("b"), 2));
    ASSERT_TRUE(ins.SetValue(QString::fromLatin1("a"), QStringLiteral("x2")));
    ins.Execute();
    // A typed Variant without a value must be stored as NULL, not as an empty text or, for B, as
    // 0.
    ASSERT_TRUE(ins.SetValue(a, Variant(QMetaType::fromType<QString>())));
    ASSERT_TRUE(ins.SetValue(b, Variant(QMetaType::fromType<int>())));
    ASSERT_TRUE(ins.SetValue(QStringLiteral("C"), 3.5));
    ins.Execute();
    // In SQL a NULL operand makes the whole concatenation NULL, and group_concat skips such rows.
    // Without coalesce the third row would vanish from the text instead of showing as -/-/3.5.
    EXPECT_EQ(Scalar(*c, QStringLiteral("SELECT group_concat(coalesce(A, '-') || '/' || "
                                        "coalesce(B, '-') || '/' || C, ';') FROM T")),
              QStringLiteral("x1/1/1.5;x2/2/2.5;-/-/3.5"));
}

TEST_F(PreparedStatement, UpdateOrAddInsertsOnceForAMissingRow) {
    auto c = OpenSQLite();
    c->ExecuteSQL(QStringLiteral("CREATE TABLE K (Key_ TEXT PRIMARY KEY, V INTEGER)"));
    TSqlPreparedModifyStatement s(c.get(), mst_Update, QStringLiteral("K"),
                                  {QStringLiteral("Key_")}, false);
    int fills = 0;
    auto fill = [&](int v) {
        // Copies v, which belongs to a call that has ended when the callback runs, and refers to
        // fills, which lives as long as the test.
        return [&fills, v](TSqlPreparedModifyStatement& st) {
            ++fills;
            st.SetValue(QStringLiteral("Key_"), QStringLiteral("a"));
            st.SetValue(QStringLiteral("V"), v);
        };
    };
    // The table is empty, so the update finds nothing and an insert follows. The change of kind
    // drops the values, which is why the callback has to fill them a second time.
    TSqlPreparedModifyStatementExecuteResult r = s.ExecuteUpdateOrAdd(fill(1));
    EXPECT_EQ(r.StatementType, mst_Insert);
    EXPECT_EQ(fills, 2);
    fills = 0;
    // The row exists now, so the update is enough and one fill does.
    r = s.ExecuteUpdateOrAdd(fill(2));
    EXPECT_EQ(r.StatementType, mst_Update);
    EXPECT_EQ(r.RowsAffected, 1);
    EXPECT_EQ(fills, 1);
    // Whichever way was taken, no transaction may stay open behind the call.
    EXPECT_FALSE(c->InTransaction());
    EXPECT_EQ(Scalar(*c, QStringLiteral("SELECT V FROM K")), QStringLiteral("2"));
}
