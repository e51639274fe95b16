/*
 * Reads the structure of an SQLite database and writes the DDL that changes it. The reading
 * methods query the connection and fill the list they are given. The DDL methods execute nothing:
 * each builds command texts and hands them to Append, which collects them in fCommandList for
 * someone else to run. Column texts for new tables and for added columns both come from
 * FieldDefinition, so a change there affects both.
 */
#include "storage/db/quordsadminSQLite.SchemaReader.h"

#include "storage/db/dbSQLBuilder.h"
#include "storage/db/quordsadminSQLite.h"

// Without a command list the text is dropped silently, so the list must be set before any DDL
// method is called.
void TQuordsadminSQLiteSchemaReader::Append(const QString& s) {
    if (fCommandList) fCommandList->Add(s);
}

// Long, byte and autoincrement fields all become INTEGER; SQLite allows AUTOINCREMENT on no other
// type name. Field types without a mapping raise an exception, so no half-built command reaches
// the list.
QString TQuordsadminSQLiteSchemaReader::GetFieldtypeDDL(TDBSUFieldType aType) {
    switch (aType) {
        case suftText:
            return QStringLiteral("TEXT");
        case suftLong:
        case suftByte:
        case suftAutoinc:
            return QStringLiteral("INTEGER");
        default:
            break;
    }
    throw ENotSupportedException(QStringLiteral(
        "TQuordsadminSQLiteSchemaReader.GetFieldtypeDDL: Given TDBSUFieldType is not defined."));
}

QString TQuordsadminSQLiteSchemaReader::FieldDefinition(const TDBSUTableFieldInfo& f,
                                                        bool singlePrimary, bool alterForm) {
    QString s = detail::SqlIdentifier(f.Name, TSqlDialect::SQLite) + QLatin1Char(' ') +
                GetFieldtypeDDL(f.DataType);
    // The order matters: SQLite expects AUTOINCREMENT directly after PRIMARY KEY, so nothing may
    // be put between those two clauses.
    if (f.NotNull) s += QStringLiteral(" NOT NULL");
    if (singlePrimary) s += QStringLiteral(" PRIMARY KEY");
    if (f.DataType == suftAutoinc) s += QStringLiteral(" AUTOINCREMENT");
    // SQLite refuses to add a NOT NULL column without a default, so the alter form writes the
    // clause even when no default is given. CREATE TABLE has no such demand and leaves it out.
    if (!f.DefaultValue.isEmpty() || (alterForm && f.NotNull))
        s += QStringLiteral(" DEFAULT ") + detail::SqlQuotedStr(f.DefaultValue);
    return s;
}

void TQuordsadminSQLiteSchemaReader::GetTableNames(TStringList& aList) {
    std::unique_ptr<TStringList> tables = fConnection->GetTables();
    aList.Clear();
    // Names starting with sqlite_ are reserved for SQLite's own tables, such as sqlite_sequence,
    // and are not part of the user's schema.
    for (int i = 0; i < tables->Count(); ++i)
        if (!tables->Strings(i).startsWith(QStringLiteral("sqlite_")))
            aList.Add(tables->Strings(i));
}

void TQuordsadminSQLiteSchemaReader::GetFieldNames(const QString& aTable, TStringList& aList) {
    fConnection->GetFieldNames(aTable, aList);
}

void TQuordsadminSQLiteSchemaReader::GetIndexes(const QString& aTable, TDBSUIndexInfoList& aList) {
    aList.clear();
    if (!fConnection->Connect()) throw Exception(fConnection->Error());
    TSQLiteQuery list(fConnection->Database());
    list.SetSQL(
        QStringLiteral("SELECT name, \"unique\", origin FROM pragma_index_list(:t) ORDER BY seq"));
    list.ParamByName(QStringLiteral("t")).Value = aTable;
    list.Open();
    for (list.First(); !list.Eof(); list.Next()) {
        // Origin "c" marks indexes made by CREATE INDEX. Those SQLite creates itself for UNIQUE
        // and PRIMARY KEY constraints are skipped, since they cannot be dropped or created on
        // their own.
        if (list.Value(2).toString() != QStringLiteral("c")) continue;
        auto info = std::make_unique<TDBSUIndexInfo>();
        info->TableName = aTable;
        info->ItemName = list.Value(0).toString();
        info->ItemType =
            list.Value(1).toString() == QStringLiteral("1") ? UniqueIndex : NonUniqueIndex;
        aList.push_back(std::move(info));
    }
    for (auto& info : aList) {
        TSQLiteQuery cols(fConnection->Database());
        cols.SetSQL(QStringLiteral(
            "SELECT name, \"desc\", \"key\" FROM pragma_index_xinfo(:i) ORDER BY seqno"));
        cols.ParamByName(QStringLiteral("i")).Value = info->ItemName;
        cols.Open();
        // index_xinfo also lists columns the index merely carries along, such as the rowid; only
        // those with key = 1 belong to its definition. The order by seqno keeps the fields in
        // index order.
        for (cols.First(); !cols.Eof(); cols.Next())
            if (cols.Value(2).toString() == QStringLiteral("1"))
                info->Fields.push_back(
                    {cols.Value(0).toString(),
                     cols.Value(1).toString() == QStringLiteral("1") ? Desc : Asc});
    }
}

// A single key field gets PRIMARY KEY in its own column definition, which AUTOINCREMENT requires.
// Two or more, say A and B, get one PRIMARY KEY(A,B) clause after the columns instead, so the key
// is never declared twice.
void TQuordsadminSQLiteSchemaReader::GetDDLCreateTable(const TDBSUTableInfo& aInfo) {
    QStringList primary;
    for (const auto& f : aInfo.Fields)
        if (f.PrimaryKey > 0) primary.append(f.Name);
    QStringList items;
    for (const auto& f : aInfo.Fields)
        items.append(FieldDefinition(
            f, primary.size() == 1 && primary.front().compare(f.Name, Qt::CaseInsensitive) == 0,
            false));
    if (primary.size() >= 2)
        items.append(QStringLiteral("PRIMARY KEY(") + detail::CommaText(primary) +
                     QLatin1Char(')'));
    // Both field lists go into the text as they stand; only the foreign table name is quoted here.
    // Names in them that need quoting must arrive quoted.
    for (const auto& fk : aInfo.ForeignKeys)
        items.append(QStringLiteral("FOREIGN KEY(") + fk.Fieldlist +
                     QStringLiteral(") REFERENCES ") +
                     detail::SqlIdentifier(fk.ForeignTableName, TSqlDialect::SQLite) +
                     QLatin1Char('(') + fk.ForeignTableKeyFieldlist + QLatin1Char(')'));
    Append(QStringLiteral("CREATE TABLE ") +
           detail::SqlIdentifier(aInfo.TableName, TSqlDialect::SQLite) + QStringLiteral(" (") +
           items.join(QLatin1Char(',')) + QLatin1Char(')'));
}

// SQLite adds one column per ALTER TABLE, so each field becomes its own command. An added column
// cannot be a primary key, hence the fixed false.
void TQuordsadminSQLiteSchemaReader::GetDDLAlterTable(const TDBSUTableInfo& aInfo) {
    for (const auto& f : aInfo.Fields)
        Append(QStringLiteral("ALTER TABLE ") +
               detail::SqlIdentifier(aInfo.TableName, TSqlDialect::SQLite) +
               QStringLiteral(" ADD COLUMN ") + FieldDefinition(f, false, true));
}

void TQuordsadminSQLiteSchemaReader::GetDDLDropTable(const QString& aTableName) {
    Append(QStringLiteral("DROP TABLE ") + detail::SqlIdentifier(aTableName, TSqlDialect::SQLite));
}

void TQuordsadminSQLiteSchemaReader::GetDDLCreateIndex(const TDBSUIndexInfo& aInfo) {
    QStringList fields;
    for (const auto& f : aInfo.Fields)
        fields.append(detail::SqlIdentifier(f.Name, TSqlDialect::SQLite) +
                      (f.Sorting == Desc ? QStringLiteral(" DESC") : QString()));
    Append(QStringLiteral("CREATE") +
           (aInfo.ItemType == UniqueIndex ? QStringLiteral(" UNIQUE") : QString()) +
           QStringLiteral(" INDEX ") + detail::SqlIdentifier(aInfo.ItemName, TSqlDialect::SQLite) +
           QStringLiteral(" ON") + QLatin1Char(' ') +
           detail::SqlIdentifier(aInfo.TableName, TSqlDialect::SQLite) + QLatin1Char('(') +
           fields.join(QLatin1Char(',')) + QLatin1Char(')'));
}

// The index name is enough, because SQLite index names are unique within the database, not per
// table.
void TQuordsadminSQLiteSchemaReader::GetDDLDropIndex(const TDBSUIndexInfo& aInfo) {
    Append(QStringLiteral("DROP INDEX ") +
           detail::SqlIdentifier(aInfo.ItemName, TSqlDialect::SQLite));
}

// SQLite declares keys as part of CREATE TABLE, where GetDDLCreateTable writes them. This method
// and the three after it therefore throw and add nothing to the command list.
void TQuordsadminSQLiteSchemaReader::GetDDLCreatePrimaryKey(const TDBSUIndexInfo&) {
    throw ENotImplemented(QStringLiteral("TQuordsadminSQLiteSchemaReader.GetDDLCreatePrimaryKey"));
}
void TQuordsadminSQLiteSchemaReader::GetDDLDropPrimaryKey(const TDBSUIndexInfo&) {
    throw ENotImplemented(QStringLiteral("TQuordsadminSQLiteSchemaReader.GetDDLDropPrimaryKey"));
}
void TQuordsadminSQLiteSchemaReader::GetDDLCreateForeignKey(const TDBSUIndexInfo&) {
    throw ENotImplemented(QStringLiteral("TQuordsadminSQLiteSchemaReader.GetDDLCreateForeignKey"));
}
void TQuordsadminSQLiteSchemaReader::GetDDLDropForeignKey(const TDBSUIndexInfo&) {
    throw ENotImplemented(QStringLiteral("TQuordsadminSQLiteSchemaReader.GetDDLDropForeignKey"));
}
