/*
 * Builds version-control log databases in a temporary folder from the table definitions and checks
 * the resulting schema by reading it back. Each test opens a new SQLite file, chooses the layout
 * on the definitions object, runs the generated statements through a shared helper and then
 * queries tables, columns and indexes on the same connection. The layout has to be chosen before
 * the helper runs, because the statements are taken from the definitions at that point.
 */
#include <gtest/gtest.h>

#include "masterdata/core/vcsmdb.tabledefs.h"
#include "platform/win/test_TempDir.h"
#include "storage/db/quordsadminSQLite.h"

namespace {

std::unique_ptr<TQuorDSAdminSQLite> Open(const TTestFolder& dir) {
    auto c = std::make_unique<TQuorDSAdminSQLite>();
    EXPECT_TRUE(c->SetDatabase(dir.File(QStringLiteral("VCSLOG.sqlite3")), true));
    return c;
}

// The updater is given this connection's schema reader before it is asked for statements.
// ASSERT_TRUE returns from this helper only, so after a failing statement the commit is not
// reached and the calling test goes on.
void Apply(TQuorDSAdminSQLite& c, TDBSchemaUpdater& u) {
    u.SetConnection(c.GetSchemaReader());
    TStringList ddl;
    u.GetDDLStatements(ddl);
    c.BeginTransaction();
    for (int i = 0; i < ddl.Count(); ++i) ASSERT_TRUE(c.ExecuteSQL(ddl[i])) << ddl[i].toStdString();
    c.CommitTransaction();
}

QStringList Columns(TQuorDSAdminSQLite& c, const QString& table) {
    TStringList names;
    c.GetSchemaReader()->GetFieldNames(table, names);
    return names.ToQStringList();
}

}  // namespace

TEST(VCSLogTableDefs, ANewDatabaseGetsEveryTableButInfo) {
    TTestFolder dir;
    auto c = Open(dir);
    TVCSLogMDBTableDefs defs;
    Apply(*c, defs);
    for (const char* t :
         {"Kestrune", "File", "Comments", "History", "ChangeHistory", "CurrentRec", "Metadata"})
        EXPECT_TRUE(c->TableExists(QString::fromLatin1(t))) << t;
    EXPECT_FALSE(c->TableExists(QStringLiteral("Info")));
    EXPECT_EQ(Columns(*c, QStringLiteral("History")).size(), 24);
    EXPECT_TRUE(Columns(*c, QStringLiteral("History")).contains(QStringLiteral("ActionEnum_")));
    TDBSUIndexInfoList indexes;
    c->GetSchemaReader()->GetIndexes(QStringLiteral("History"), indexes);
    int plain = 0;
    // Only non-unique indexes are counted, so an index that enforces uniqueness does not alter the
    // expected 2.
    for (const auto& i : indexes) plain += i->ItemType == NonUniqueIndex ? 1 : 0;
    EXPECT_EQ(plain, 2);
    // The layout is complete: a second pass has nothing to do.
    TVCSLogMDBTableDefs again;
    // A fresh definitions object is compared with the committed schema, so nothing is carried over
    // from the first pass.
    again.SetConnection(c->GetSchemaReader());
    TStringList ddl;
    again.GetDDLStatements(ddl);
    EXPECT_EQ(ddl.Count(), 0) << ddl.ToQStringList().join(QStringLiteral("; ")).toStdString();
    // A file name is unique.
    EXPECT_TRUE(c->ExecuteSQL(QStringLiteral("INSERT INTO File (Name_) VALUES ('KFM')")));
    // The second insert of the same name is expected to throw, not to return false.
    EXPECT_ANY_THROW(c->ExecuteSQL(QStringLiteral("INSERT INTO File (Name_) VALUES ('KFM')")));
}

TEST(VCSLogTableDefs, OlderLayouts) {
    TTestFolder dir;
    auto c = Open(dir);
    TVCSLogMDBTableDefs defs;
    // Both downgrades act on the same object, so the checks below see their combined effect on
    // "History" and "ChangeHistory".
    defs.DowngradeToNoActionAndStatusEnums();
    defs.DowngradeToNoCommentTable();
    Apply(*c, defs);
    const QStringList history = Columns(*c, QStringLiteral("History"));
    for (const char* f : {"Status_", "Action_", "Comment_"})
        EXPECT_TRUE(history.contains(QString::fromLatin1(f))) << f;
    for (const char* f : {"StatusEnum_", "ActionEnum_", "Error_", "CommentID"})
        EXPECT_FALSE(history.contains(QString::fromLatin1(f))) << f;
    const QStringList change = Columns(*c, QStringLiteral("ChangeHistory"));
    EXPECT_TRUE(change.contains(QStringLiteral("Status_")));
    EXPECT_TRUE(change.contains(QStringLiteral("Comment_")));
    EXPECT_FALSE(c->TableExists(QStringLiteral("Comments")));
}
