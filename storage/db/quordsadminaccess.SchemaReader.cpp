/*
 * Reads the structure of an Access database through ODBC catalog calls and turns descriptions of
 * tables, columns, indexes and keys into Access DDL text. The listing methods ask the connection
 * and fill the caller's list. The DDL methods run nothing: they build statements and hand them to
 * Append(), which adds them to the command list and drops them silently if there is none, so that
 * list must be set beforehand. Names are written with SqlIdentifier in the Access dialect, apart
 * from the list of columns to drop.
 */
#include "storage/db/quordsadminaccess.SchemaReader.h"

#include <QHash>
#include <algorithm>

#include "storage/db/dbSQLBuilder.h"

void TQuordsadminAccessSchemaReader::Append(const QString& s) {
    if (fCommandList) fCommandList->Add(s);
}

QString TQuordsadminAccessSchemaReader::GetFieldtypeDDL(TDBSUFieldType aType) {
    switch (aType) {
        case suftText:
            return QStringLiteral("TEXT(255)");
        case suftLong:
            return QStringLiteral("LONG");
        case suftByte:
            return QStringLiteral("BYTE");
        case suftAutoinc:
            return QStringLiteral("COUNTER");
        case suftDouble:
            return QStringLiteral("DOUBLE");
        case suftSingle:
            return QStringLiteral("SINGLE");
        case suftDatetime:
            return QStringLiteral("DATETIME");
        case suftBlob:
            return QStringLiteral("LONGBINARY");
    }
    // Reached only by a value outside the cases above; no type is guessed for it.
    throw ENotSupportedException(QStringLiteral(
        "TQuordsadminAccessSchemaReader.GetFieldtypeDDL: Given TDBSUFieldType is not defined."));
}

QString TQuordsadminAccessSchemaReader::FieldDefinition(const TDBSUTableFieldInfo& f,
                                                        bool alterForm) {
    QString s = detail::SqlIdentifier(f.Name, TSqlDialect::Access) + QLatin1Char(' ') +
                GetFieldtypeDDL(f.DataType);
    if (f.NotNull) s += QStringLiteral(" NOT NULL");
    // Altering a table can add the column to rows that already exist, so a not-null column then
    // gets a DEFAULT clause even if DefaultValue is empty; the create form writes one only for a
    // value that was given.
    if (!f.DefaultValue.isEmpty() || (alterForm && f.NotNull))
        s += QStringLiteral(" DEFAULT ") + detail::SqlQuotedStr(f.DefaultValue);
    return s;
}

void TQuordsadminAccessSchemaReader::GetTableNames(TStringList& aList) {
    // The tables are fetched before the list is cleared, so an exception from GetTables leaves
    // aList as it was. Access keeps its own system tables under names beginning with MSys.
    std::unique_ptr<TStringList> tables = fConnection->GetTables();
    aList.Clear();
    for (int i = 0; i < tables->Count(); ++i)
        if (!tables->Strings(i).startsWith(QStringLiteral("MSys"), Qt::CaseInsensitive))
            aList.Add(tables->Strings(i));
}

void TQuordsadminAccessSchemaReader::GetFieldNames(const QString& aTable, TStringList& aList) {
    fConnection->GetFieldNames(aTable, aList);
}

// Collects the table's indexes from three catalog queries. Foreign keys and the primary key are
// read first, since the statistics rows name an index without saying which key it serves. Each
// statistics row becomes one text key, the keys are sorted, and rows of the same index are folded
// into one entry with several fields. Entries are appended to aList without clearing it.
void TQuordsadminAccessSchemaReader::GetIndexes(const QString& aTable, TDBSUIndexInfoList& aList) {
    fConnection->Connect();
    TOdbcConnection* db = fConnection->Database();
    if (!db) throw Exception(QStringLiteral("No database is set."));
    QHash<QString, QString> foreign;  // constraint name -> referenced table
    {
        TOdbcQuery fk(*db);
        fk.OpenCatalog(TOdbcCatalog::ForeignKeys, aTable);
        const int fkTable = fk.FieldIndex(QStringLiteral("FKTABLE_NAME"));
        const int fkName = fk.FieldIndex(QStringLiteral("FK_NAME"));
        const int pkTable = fk.FieldIndex(QStringLiteral("PKTABLE_NAME"));
        for (fk.First(); fkTable >= 0 && fkName >= 0 && !fk.Eof(); fk.Next())
            if (fk.Value(fkTable).toString() == aTable)
                foreign.insert(fk.Value(fkName).toString(), fk.Value(pkTable).toString());
    }
    QString primaryName;
    {
        TOdbcQuery pk(*db);
        pk.OpenCatalog(TOdbcCatalog::PrimaryKeys, aTable);
        const int pkName = pk.FieldIndex(QStringLiteral("PK_NAME"));
        if (pkName >= 0 && !pk.Eof()) primaryName = pk.Value(pkName).toString();
    }
    QStringList keys;
    {
        TOdbcQuery st(*db);
        st.OpenCatalog(TOdbcCatalog::Statistics, aTable);
        const int idxName = st.FieldIndex(QStringLiteral("INDEX_NAME"));
        const int nonUnique = st.FieldIndex(QStringLiteral("NON_UNIQUE"));
        const int column = st.FieldIndex(QStringLiteral("COLUMN_NAME"));
        const int ordinal = st.FieldIndex(QStringLiteral("ORDINAL_POSITION"));
        const int order = st.FieldIndex(QStringLiteral("ASC_OR_DESC"));
        for (st.First(); idxName >= 0 && !st.Eof(); st.Next()) {
            if (st.IsNull(idxName)) continue;  // the table's statistics row
            const QString name = st.Value(idxName).toString();
            QString tag;
            // The order decides: a primary key's index is unique as well, so its name must be
            // tested before NON_UNIQUE or it would come out as U. An index counts as a foreign key
            // when it bears the constraint's name.
            if (foreign.contains(name))
                tag = QStringLiteral("FK_") + foreign.value(name);
            else if (!primaryName.isEmpty() && name == primaryName)
                tag = QStringLiteral("P");
            else if (nonUnique >= 0 && st.Value(nonUnique).toInt() == 0)
                tag = QStringLiteral("U");
            else
                tag = QStringLiteral("N");
            const int collation =
                order >= 0 && st.Value(order).toString() == QStringLiteral("D") ? 2 : 1;
            // The parts are name, tag, column, position and direction, for example
            // PrimaryKey|P|ID|1|1 for an ascending primary key on ID.
            keys.append(name + QLatin1Char('|') + tag + QLatin1Char('|') +
                        st.Value(column).toString() + QLatin1Char('|') +
                        QString::number(st.Value(ordinal).toInt()) + QLatin1Char('|') +
                        QString::number(collation));
        }
    }
    // Brings the rows of an index next to each other; the loop below starts a new entry whenever
    // the name changes, so it depends on this.
    std::sort(keys.begin(), keys.end(), [](const QString& a, const QString& b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    TDBSUIndexInfo* current = nullptr;
    QString previous;
    for (const QString& key : keys) {
        const QStringList parts = key.split(QLatin1Char('|'));
        if (!current || parts[0] != previous) {
            auto info = std::make_unique<TDBSUIndexInfo>();
            info->TableName = aTable;
            info->ItemName = parts[0];
            const QString& tag = parts[1];
            if (tag.startsWith(QStringLiteral("FK_"))) {
                info->ItemType = ForeignKey;
                info->ForeignTableName = tag.mid(3);
            } else if (tag == QStringLiteral("P")) {
                info->ItemType = PrimaryKey;
            } else if (tag == QStringLiteral("U")) {
                info->ItemType = UniqueIndex;
            } else {
                info->ItemType = NonUniqueIndex;
            }
            // The raw pointer is taken before the move. The object stays where it is when
            // ownership passes to the list, so later rows can still add fields to it.
            current = info.get();
            aList.push_back(std::move(info));
            previous = parts[0];
        }
        current->Fields.push_back({parts[2], parts[4] == QStringLiteral("2") ? Desc : Asc});
    }
}

// Writes one CREATE TABLE with columns only, such as (A LONG,B TEXT(255)); keys and indexes need
// their own commands.
void TQuordsadminAccessSchemaReader::GetDDLCreateTable(const TDBSUTableInfo& aInfo) {
    QStringList defs;
    for (const TDBSUTableFieldInfo& f : aInfo.Fields) defs.append(FieldDefinition(f, false));
    Append(QStringLiteral("CREATE TABLE ") +
           detail::SqlIdentifier(aInfo.TableName, TSqlDialect::Access) + QStringLiteral(" (") +
           defs.join(QLatin1Char(',')) + QLatin1Char(')'));
}

// Gives up to two commands, additions before removals, and none if there is nothing to change.
void TQuordsadminAccessSchemaReader::GetDDLAlterTable(const TDBSUTableInfo& aInfo) {
    const QString table = detail::SqlIdentifier(aInfo.TableName, TSqlDialect::Access);
    if (!aInfo.Fields.empty()) {
        QStringList defs;
        for (const TDBSUTableFieldInfo& f : aInfo.Fields) defs.append(FieldDefinition(f, true));
        Append(QStringLiteral("ALTER TABLE ") + table + QStringLiteral(" ADD COLUMN ") +
               defs.join(QLatin1Char(',')));
    }
    // The list goes into the statement as it stands, so it must arrive comma-separated and already
    // quoted where a name needs it.
    if (!aInfo.ToBeDroppedFieldlist.isEmpty())
        Append(QStringLiteral("ALTER TABLE ") + table + QStringLiteral(" DROP COLUMN ") +
               aInfo.ToBeDroppedFieldlist);
}

void TQuordsadminAccessSchemaReader::GetDDLDropTable(const QString& aTableName) {
    Append(QStringLiteral("DROP TABLE ") + detail::SqlIdentifier(aTableName, TSqlDialect::Access));
}

// Also serves primary keys, which Access can create as an index WITH PRIMARY. An index without
// fields yields no command. A unique index on A and B descending gives CREATE UNIQUE INDEX name ON
// table (A,B DESC).
void TQuordsadminAccessSchemaReader::GetDDLCreateIndex(const TDBSUIndexInfo& aInfo) {
    if (aInfo.Fields.empty()) return;
    QStringList fields;
    for (const auto& f : aInfo.Fields)
        fields.append(detail::SqlIdentifier(f.Name, TSqlDialect::Access) +
                      (f.Sorting == Desc ? QStringLiteral(" DESC") : QString()));
    Append(QStringLiteral("CREATE ") +
           (aInfo.ItemType == UniqueIndex ? QStringLiteral("UNIQUE") : QString()) +
           QStringLiteral(" INDEX ") + detail::SqlIdentifier(aInfo.ItemName, TSqlDialect::Access) +
           QStringLiteral(" ON ") + detail::SqlIdentifier(aInfo.TableName, TSqlDialect::Access) +
           QStringLiteral(" (") + fields.join(QLatin1Char(',')) + QStringLiteral(") ") +
           (aInfo.ItemType == PrimaryKey ? QStringLiteral("WITH PRIMARY") : QString()));
}

// Access index names are unique only within a table, so the statement must name the table too.
void TQuordsadminAccessSchemaReader::GetDDLDropIndex(const TDBSUIndexInfo& aInfo) {
    Append(QStringLiteral("DROP INDEX ") +
           detail::SqlIdentifier(aInfo.ItemName, TSqlDialect::Access) + QStringLiteral(" ON ") +
           detail::SqlIdentifier(aInfo.TableName, TSqlDialect::Access));
}

void TQuordsadminAccessSchemaReader::GetDDLCreateForeignKey(const TDBSUIndexInfo& aInfo) {
    QStringList fields;
    for (const auto& f : aInfo.Fields)
        fields.append(detail::SqlIdentifier(f.Name, TSqlDialect::Access));
    // No column list follows REFERENCES, so the key points at the primary key of the foreign
    // table, and the fields must match it in number and order.
    Append(QStringLiteral("ALTER TABLE ") +
           detail::SqlIdentifier(aInfo.TableName, TSqlDialect::Access) +
           QStringLiteral(" ADD CONSTRAINT ") +
           detail::SqlIdentifier(aInfo.ItemName, TSqlDialect::Access) +
           QStringLiteral(" FOREIGN KEY") + QStringLiteral(" (") + fields.join(QLatin1Char(',')) +
           QStringLiteral(") REFERENCES ") +
           detail::SqlIdentifier(aInfo.ForeignTableName, TSqlDialect::Access));
}

void TQuordsadminAccessSchemaReader::GetDDLDropForeignKey(const TDBSUIndexInfo& aInfo) {
    Append(QStringLiteral("ALTER TABLE ") +
           detail::SqlIdentifier(aInfo.TableName, TSqlDialect::Access) +
           QStringLiteral(" DROP CONSTRAINT ") +
           detail::SqlIdentifier(aInfo.ItemName, TSqlDialect::Access));
}
