/*
 * Checks the DDL text the Access and SQLite schema readers write, and the statement lists the
 * updater composes through them. The reader tests fill table and index records by hand and gather
 * the statements in one list; the updater tests describe tables, set a connection and compare the
 * result with literal lists, so wording and order both count. The SQLite updater test also
 * executes what it got and asks again, expecting an empty list. The Access updater tests need no
 * database, because a fake reader answers from memory.
 */
#include "storage/db/DBSchemaUpdater.h"

#include <gtest/gtest.h>

#include <QFile>

#include "storage/db/quordsadminSQLite.SchemaReader.h"
#include "storage/db/quordsadminaccess.SchemaReader.h"
#include "test_DbFixtures.h"
#include "testsupport/TestPaths.h"

namespace {
// Names and defaults are decoded as Latin-1, so a non-ASCII letter in a UTF-8 literal would arrive
// garbled. pk is the 1-based position in the key, 0 for a field outside it.
TDBSUTableFieldInfo Field(const char* name, TDBSUFieldType t, bool notNull = false, int16_t pk = 0,
                          const char* def = "") {
    return {QString::fromLatin1(name), t, notNull, pk, QString::fromLatin1(def)};
}

QStringList Lines(const TStringList& l) { return l.ToQStringList(); }

// The Access dialect over a present schema that the test describes.
class FakeAccess : public TQuordsadminAccessSchemaReader {
public:
    // No connection is needed: the three queries overridden below answer from the members, and the
    // inherited DDL methods only write text.
    FakeAccess() : TQuordsadminAccessSchemaReader(nullptr) {}
    void GetTableNames(TStringList& l) override {
        l.Clear();
        // QMap iterates in key order, so the names come out sorted, however the test filled the
        // map.
        for (auto it = fields.begin(); it != fields.end(); ++it) l.Add(it.key());
    }
    void GetFieldNames(const QString& t, TStringList& l) override {
        l.Clear();
        // value() answers an empty list for an unknown table and, unlike operator[], adds no entry
        // that GetTableNames would then report.
        l.AddStrings(fields.value(t));
    }
    // Hands out copies that the list owns, so the records a test described stay unchanged between
    // runs. They are appended to what the list already holds.
    void GetIndexes(const QString& t, TDBSUIndexInfoList& l) override {
        for (const TDBSUIndexInfo& i : indexes)
            if (i.TableName == t) l.push_back(std::make_unique<TDBSUIndexInfo>(i));
    }
    QMap<QString, QStringList> fields;
    std::vector<TDBSUIndexInfo> indexes;
};
}  // namespace

TEST(AccessSchemaReader, WritesAccessDdl) {
    TStringList out;
    TQuordsadminAccessSchemaReader r(nullptr);
    // Every call below adds its statements to this one list, so the expected texts follow the
    // order of the calls.
    r.SetCommandList(&out);
    TDBSUTableInfo t;
    t.TableName = QStringLiteral("T");
    // The key position of ID leaves no trace in CREATE TABLE here: this dialect makes the key with
    // a separate index statement, WITH PRIMARY. The quote in the default must be doubled, it's
    // becoming 'it''s'.
    t.Fields = {Field("ID", suftAutoinc, true, 1), Field("Name", suftText, false, 0, "it's")};
    r.GetDDLCreateTable(t);
    // A NOT NULL column added without a default gets DEFAULT '', whereas the NOT NULL column in
    // CREATE TABLE above gets none.
    t.Fields = {Field("Flag", suftByte, true)};
    // The list goes into the statement as it stands, so a name that needs quotes, such as "A B",
    // must bring them along. Adding and dropping become two separate statements.
    t.ToBeDroppedFieldlist = QStringLiteral("Old,\"A B\"");
    r.GetDDLAlterTable(t);
    TDBSUIndexInfo pk;
    pk.TableName = QStringLiteral("T");
    pk.ItemName = QStringLiteral("T_PK");
    pk.ItemType = PrimaryKey;
    pk.Fields = {{QStringLiteral("ID"), Asc}};
    r.GetDDLCreatePrimaryKey(pk);
    r.GetDDLDropIndex(pk);
    TDBSUIndexInfo fk = pk;
    fk.ItemType = ForeignKey;
    fk.ItemName = QStringLiteral("T_FK_1");
    // Only the table is named, so REFERENCES U points to the primary key of U.
    fk.ForeignTableName = QStringLiteral("U");
    fk.Fields = {{QStringLiteral("UID"), Asc}};
    r.GetDDLCreateForeignKey(fk);
    r.GetDDLDropForeignKey(fk);
    r.GetDDLDropTable(QStringLiteral("T"));
    EXPECT_EQ(
        Lines(out),
        (QStringList{
            QStringLiteral("CREATE TABLE T (ID COUNTER NOT NULL,Name TEXT(255) DEFAULT 'it''s')"),
            QStringLiteral("ALTER TABLE T ADD COLUMN Flag BYTE NOT NULL DEFAULT ''"),
            QStringLiteral("ALTER TABLE T DROP COLUMN Old,\"A B\""),
            QStringLiteral("CREATE  INDEX T_PK ON T (ID) WITH PRIMARY"),
            QStringLiteral("DROP INDEX T_PK ON T"),
            QStringLiteral("ALTER TABLE T ADD CONSTRAINT T_FK_1 FOREIGN KEY (UID) REFERENCES U"),
            QStringLiteral("ALTER TABLE T DROP CONSTRAINT T_FK_1"),
            QStringLiteral("DROP TABLE T"),
        }));
}

TEST(SQLiteSchemaReader, WritesSQLiteDdlAndRefusesWhatSQLiteCannotDo) {
    TStringList out;
    TQuordsadminSQLiteSchemaReader r(nullptr);
    r.SetCommandList(&out);
    TDBSUTableInfo t;
    t.TableName = QStringLiteral("T");
    // SQLite accepts AUTOINCREMENT only directly on an INTEGER PRIMARY KEY column, so a single
    // autoincrement key is written inline and no PRIMARY KEY clause follows.
    t.Fields = {Field("ID", suftAutoinc, true, 1), Field("Name", suftText)};
    // SQLite's ALTER TABLE cannot add a foreign key, so it has to be part of CREATE TABLE. The
    // constraint name T_FK_0 does not appear in the text.
    t.ForeignKeys = {{QStringLiteral("T_FK_0"), QStringLiteral("Name"), QStringLiteral("U"),
                      QStringLiteral("Key")}};
    r.GetDDLCreateTable(t);
    TDBSUTableInfo two;
    two.TableName = QStringLiteral("P");
    // A key of two fields cannot be written inline; it becomes the closing clause PRIMARY
    // KEY(A,B), in the order of the key positions 1 and 2.
    two.Fields = {Field("A", suftLong, true, 1), Field("B", suftLong, true, 2)};
    r.GetDDLCreateTable(two);
    // SQLite adds one column per ALTER TABLE, hence two statements. It also refuses a new NOT NULL
    // column without a non-null default, which is why D gets DEFAULT ''.
    two.Fields = {Field("C", suftText), Field("D", suftLong, true)};
    // No statement for Old is expected: this reader writes nothing for columns to be dropped.
    two.ToBeDroppedFieldlist = QStringLiteral("Old");
    r.GetDDLAlterTable(two);
    TDBSUIndexInfo idx;
    idx.TableName = QStringLiteral("P");
    idx.ItemName = QStringLiteral("P_UIDX_0");
    idx.ItemType = UniqueIndex;
    // Descending order is written out and ascending is left implicit, giving P(C DESC,D).
    idx.Fields = {{QStringLiteral("C"), Desc}, {QStringLiteral("D"), Asc}};
    r.GetDDLCreateIndex(idx);
    r.GetDDLDropIndex(idx);
    EXPECT_EQ(Lines(out),
              (QStringList{
                  QStringLiteral(
                      "CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT,Name TEXT,"
                      "FOREIGN KEY(Name) REFERENCES U(Key))"),
                  QStringLiteral(
                      "CREATE TABLE P (A INTEGER NOT NULL,B INTEGER NOT NULL,PRIMARY KEY(A,B))"),
                  QStringLiteral("ALTER TABLE P ADD COLUMN C TEXT"),
                  QStringLiteral("ALTER TABLE P ADD COLUMN D INTEGER NOT NULL DEFAULT ''"),
                  QStringLiteral("CREATE UNIQUE INDEX P_UIDX_0 ON P(C DESC,D)"),
                  QStringLiteral("DROP INDEX P_UIDX_0"),
              }));
    try {
        TDBSUTableInfo d;
        d.TableName = QStringLiteral("X");
        d.Fields = {Field("When", suftDatetime)};
        r.GetDDLCreateTable(d);
        // Reached only if no exception came, so a date-time type that is silently accepted fails
        // the test.
        FAIL();
    } catch (const ENotSupportedException& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("TQuordsadminSQLiteSchemaReader.GetFieldtypeDDL: "
                                              "Given TDBSUFieldType is not defined."));
    }
    EXPECT_THROW(r.GetDDLCreateForeignKey(idx), ENotImplemented);
}

using SQLiteSchema = DbFolderTest;

TEST_F(SQLiteSchema, ReadsWhatTheShellCreated) {
    // Works on a copy in the test's own folder, so the stored fixture stays as it is.
    const QString file = Path(QStringLiteral("indexes.sqlite3"));
    ASSERT_TRUE(QFile::copy(TestData() + QStringLiteral("/indexes.sqlite3"), file));
    TQuorDSAdminSQLite c;
    ASSERT_TRUE(c.SetDatabase(file, true));
    IDBSchemaReaderPtr r = c.GetSchemaReader();
    TStringList tables;
    r->GetTableNames(tables);
    EXPECT_EQ(Lines(tables), (QStringList{QStringLiteral("F"), QStringLiteral("P")}))
        << "sqlite_sequence left out";
    TDBSUIndexInfoList list;
    r->GetIndexes(QStringLiteral("F"), list);
    ASSERT_EQ(list.size(), 2u) << "constraint indexes left out";
    // The order in which the reader lists indexes is not relied on: whichever entry is named
    // F_IDX_0 is taken, and the other must be the unique one. The size assertion above makes both
    // accesses valid.
    const TDBSUIndexInfo& idx =
        list[0]->ItemName == QStringLiteral("F_IDX_0") ? *list[0] : *list[1];
    const TDBSUIndexInfo& uidx =
        list[0]->ItemName == QStringLiteral("F_IDX_0") ? *list[1] : *list[0];
    EXPECT_EQ(idx.ItemType, NonUniqueIndex);
    EXPECT_EQ(idx.Fieldlist(), QStringLiteral("Key_,FileID"));
    // Fieldlist gives names without directions, so the descending second field is checked on its
    // own.
    EXPECT_EQ(idx.Fields[1].Sorting, Desc);
    EXPECT_EQ(uidx.ItemType, UniqueIndex);
    // The list still holds the two indexes of F, so an empty result also shows that the reader
    // clears it first.
    r->GetIndexes(QStringLiteral("P"), list);
    EXPECT_TRUE(list.empty());
}

namespace {
// Describes two tables, whose order here is the order of their statements and of TableDefs. ID is
// given no key position; its autoincrement type alone makes it the primary key in the expected
// DDL.
void Describe(TDBSchemaUpdater& u) {
    TDBSUTableDef* files = u.AddNew(QStringLiteral("Files"));
    files->AddAttribute(QStringLiteral("ID"), suftAutoinc, true);
    TDBSUFieldAttribute* key = files->AddAttribute(QStringLiteral("Key_"), suftText);
    TDBSUFieldAttribute* fid = files->AddAttribute(QStringLiteral("FileID"), suftLong);
    TDBSUIndexDef* i = files->AddIndex();
    // The index keeps plain pointers to attributes the table definition owns, so they must outlive
    // it.
    i->Add(key, false);
    i->Add(fid, true);
    TDBSUTableDef* hist = u.AddNew(QStringLiteral("History"));
    hist->AddAttribute(QStringLiteral("ID"), suftAutoinc, true);
    hist->AddAttribute(QStringLiteral("FileRef"), suftLong, true, QStringLiteral("0"));
}

// A refused statement makes ASSERT_TRUE return before the commit. It leaves only this helper; the
// calling test runs on with the failure recorded.
void RunAll(TQuorDSAdminSQLite& c, const TStringList& statements) {
    c.BeginTransaction();
    for (int i = 0; i < statements.Count(); ++i)
        ASSERT_TRUE(c.ExecuteSQL(statements[i])) << statements[i].toStdString();
    c.CommitTransaction();
}
}  // namespace

TEST_F(SQLiteSchema, UpdaterBringsADatabaseToItsDescriptionAndKeepsForeignTables) {
    auto c = OpenSQLite();
    // Stands for a table the description knows nothing about; it must appear in no statement and
    // still exist after the first run.
    c->ExecuteSQL(QStringLiteral("CREATE TABLE NewerProgram (X INTEGER)"));
    TDBSchemaUpdater u;
    Describe(u);
    u.SetConnection(c->GetSchemaReader());
    TStringList ddl;
    u.GetDDLStatements(ddl);
    EXPECT_EQ(Lines(ddl),
              (QStringList{
                  QStringLiteral("CREATE TABLE Files (ID INTEGER NOT NULL PRIMARY KEY "
                                 "AUTOINCREMENT,Key_ TEXT,FileID INTEGER)"),
                  QStringLiteral("CREATE INDEX Files_IDX_0 ON Files(Key_,FileID DESC)"),
                  QStringLiteral("CREATE TABLE History (ID INTEGER NOT NULL PRIMARY KEY "
                                 "AUTOINCREMENT,FileRef INTEGER NOT NULL DEFAULT '0')"),
              }));
    RunAll(*c, ddl);
    // The list still holds the three executed statements, so a count of 0 shows both that the call
    // empties it and that nothing is left to change.
    u.GetDDLStatements(ddl);
    EXPECT_EQ(ddl.Count(), 0) << Lines(ddl).join(QStringLiteral("; ")).toStdString();
    EXPECT_TRUE(c->TableExists(QStringLiteral("NewerProgram")));

    // A new field and an index under another name with the same fields.
    c->ExecuteSQL(QStringLiteral("DROP INDEX Files_IDX_0"));
    // Indexes are matched by fields and directions, ignoring case, and not by name. Legacy
    // therefore stands in for Files_IDX_0 and is neither dropped nor doubled.
    c->ExecuteSQL(QStringLiteral("CREATE INDEX Legacy ON Files (key_, fileid DESC)"));
    u.TableDefs()[1]->AddAttribute(QStringLiteral("Note"), suftText);
    // Hands over a new reader, since the indexes were changed directly on the connection and not
    // through the updater's statements.
    u.SetConnection(c->GetSchemaReader());
    u.GetDDLStatements(ddl);
    EXPECT_EQ(Lines(ddl), QStringList{QStringLiteral("ALTER TABLE History ADD COLUMN Note TEXT")});
    RunAll(*c, ddl);

    // Only a table the description gives up is dropped.
    u.RemoveTableDef(u.TableDefs()[1].get());
    u.GetDDLStatements(ddl);
    EXPECT_EQ(Lines(ddl), QStringList{QStringLiteral("DROP TABLE History")});
}

TEST(SchemaUpdater, AccessDialectDropsColumnsAndIndexesOnlyWithDropsIncluded) {
    auto reader = std::make_shared<FakeAccess>();
    reader->fields[QStringLiteral("T")] = {QStringLiteral("ID"), QStringLiteral("Gone")};
    TDBSUIndexInfo old;
    old.TableName = QStringLiteral("T");
    old.ItemName = QStringLiteral("T_PK");
    old.ItemType = PrimaryKey;
    // Lower case on purpose: the key must still be recognised as the one over ID, so T_PK gets
    // neither a DROP nor a CREATE.
    old.Fields = {{QStringLiteral("id"), Asc}};
    reader->indexes = {old};
    // The vector took a copy, so the record can be reused. Stale has the key's field but is no
    // key, matches nothing described and has to go.
    old.ItemName = QStringLiteral("Stale");
    old.ItemType = NonUniqueIndex;
    reader->indexes.push_back(old);

    TDBSchemaUpdater u;
    TDBSUTableDef* t = u.AddNew(QStringLiteral("T"));
    t->AddAttribute(QStringLiteral("ID"), suftAutoinc, true);
    TDBSUTableDef* parent = u.AddNew(QStringLiteral("U"));
    // U is absent from the fake schema, yet no CREATE TABLE is expected; it is described only so
    // that T can refer to it.
    parent->DontCreate = true;
    parent->AddAttribute(QStringLiteral("Key"), suftLong, true, QString(), 1);
    t->AddForeignKey(parent);  // no own fields: no constraint
    // Constraints are numbered by place in the list, skipped ones included. The empty key before
    // this one takes 0, so this one is T_FK_1.
    TDBSUForeignKey* fk = t->AddForeignKey(parent);
    fk->FkFields.push_back(t->AddAttribute(QStringLiteral("UKey"), suftLong));
    u.SetConnection(reader);
    TStringList ddl;
    u.GetDDLStatements(ddl);
    // New columns come first, because the constraint at the end needs UKey to exist.
    EXPECT_EQ(
        Lines(ddl),
        (QStringList{
            QStringLiteral("ALTER TABLE T ADD COLUMN UKey LONG"),
            QStringLiteral("ALTER TABLE T DROP COLUMN Gone"),
            QStringLiteral("DROP INDEX Stale ON T"),
            QStringLiteral("ALTER TABLE T ADD CONSTRAINT T_FK_1 FOREIGN KEY (UKey) REFERENCES U"),
        }));
    // With drops off, Gone and Stale simply stay, while the two additions are the same as before.
    u.SetDropCommandsIncluded(false);
    u.GetDDLStatements(ddl);
    EXPECT_EQ(
        Lines(ddl),
        (QStringList{
            QStringLiteral("ALTER TABLE T ADD COLUMN UKey LONG"),
            QStringLiteral("ALTER TABLE T ADD CONSTRAINT T_FK_1 FOREIGN KEY (UKey) REFERENCES U"),
        }));
}

TEST(SchemaUpdater, DescriptionRules) {
    TDBSchemaUpdater u;
    TStringList ddl;
    // Without a connection there is nothing to compare with, so the call throws.
    EXPECT_THROW(u.GetDDLStatements(ddl), Exception);
    TDBSUTableDef* t = u.AddNew(QStringLiteral("T"));
    t->AddAttribute(QStringLiteral("A"), suftLong);
    t->AddAttribute(QStringLiteral("B"), suftLong, false, QString(), 2);
    t->AddAttribute(QStringLiteral("C"), suftLong, false, QString(), 1);
    // Names are compared without case, so this replaces A and the count stays 3. The new field
    // does not inherit position 1 but goes behind 2 and 3, as 4.
    TDBSUFieldAttribute* a = t->AddAttribute(QStringLiteral("a"), suftText);
    EXPECT_EQ(t->Fields.Count(), 3);
    EXPECT_EQ(a->Position, 4) << "the later one sorts after the others";
    // Sorted by key position, not by order of adding: C has 1, B has 2.
    EXPECT_EQ(t->GetFieldnamesList(true), QStringLiteral("C,B"));
    TDBSUTableDef* empty = u.AddNew(QStringLiteral("Empty"));
    // The fake has no tables at all, so T would have to be created if DontCreate were not set
    // later. The definition without fields is reported only when statements are requested, not by
    // AddNew.
    u.SetConnection(std::make_shared<FakeAccess>());
    try {
        u.GetDDLStatements(ddl);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(),
                  QStringLiteral("There are no field definitions for table \"Empty\""));
    }
    // Empty was never in the database, so giving it up yields no DROP and the final list is empty.
    u.RemoveTableDef(empty);
    t->DontCreate = true;
    u.GetDDLStatements(ddl);
    EXPECT_EQ(ddl.Count(), 0);
}
