/*
 * Compares described tables with the schema that a reader reports and collects the DDL statements
 * that bring the database into line. The updater points the reader at the caller's list, then each
 * table definition writes its create, alter and index statements through that same reader. Nothing
 * is executed here, so the database stays in its old state during the whole run. Dropping needs
 * the drop flag, and whole tables must also be listed as obsolete. The updater's setters copy
 * reader and flag into the table definitions existing at that moment, so add tables before calling
 * them.
 */
#include "storage/db/DBSchemaUpdater.h"

#include <algorithm>

#include "foundation/winlog.h"

// ---- attributes ----------------------------------------------------------------------------

TDBSUFieldAttribute* TDBSUFieldAttributes::Find(const QString& aFieldname) const {
    const QString key = aFieldname.toLower();
    for (const auto& [k, v] : fItems)
        if (k == key) return v.get();
    return nullptr;
}

// Takes ownership. A field of the same name, ignoring case, is replaced in its old slot and
// destroyed, so pointers to the former attribute become invalid.
TDBSUFieldAttribute* TDBSUFieldAttributes::Put(std::unique_ptr<TDBSUFieldAttribute> a) {
    const QString key = a->Name.toLower();
    for (auto& [k, v] : fItems)
        if (k == key) {
            v = std::move(a);
            return v.get();
        }
    fItems.emplace_back(key, std::move(a));
    return fItems.back().second.get();
}

// Destroys the attribute. Index definitions and foreign keys refer to attributes by pointer, so
// none may still use this one when they are next read.
void TDBSUFieldAttributes::Remove(const QString& aFieldname) {
    const QString key = aFieldname.toLower();
    fItems.erase(
        std::remove_if(fItems.begin(), fItems.end(), [&](const auto& p) { return p.first == key; }),
        fItems.end());
}

std::vector<TDBSUFieldAttribute*> TDBSUFieldAttributes::Items() const {
    std::vector<TDBSUFieldAttribute*> out;
    for (const auto& p : fItems) out.push_back(p.second.get());
    return out;
}

// ---- index definitions ---------------------------------------------------------------------

QString TDBSUIndexDef::OfTablename() const { return fOwner ? fOwner->Tablename : QString(); }

TDBSUIndexAttribute* TDBSUIndexDef::Add(TDBSUFieldAttribute* AField, bool ADesc) {
    Fields.push_back({AField, ADesc});
    return &Fields.back();
}

// Composes the statement itself instead of going through the reader as CheckIndexes does. An index
// without fields yields nothing.
void TDBSUIndexDef::CreateIndex(int lfdnr, TStringList& SqlCommands) {
    if (Fields.empty()) return;
    const QString table = OfTablename();
    // A generated name is stored, so a later call with another number keeps the first one. A
    // unique index on table T with lfdnr 2 becomes T_UIDX_2.
    if (Name.isEmpty())
        Name = Primary  ? table + QStringLiteral("_PK")
               : Unique ? table + QStringLiteral("_UIDX_") + QString::number(lfdnr)
                        : table + QStringLiteral("_IDX_") + QString::number(lfdnr);
    QStringList fields;
    for (const auto& f : Fields)
        fields.append(f.Field->Name + (f.Desc ? QStringLiteral(" DESC") : QString()));
    SqlCommands.Add(QStringLiteral("CREATE ") + (Unique ? QStringLiteral("UNIQUE") : QString()) +
                    QStringLiteral(" INDEX ") + Name + QStringLiteral(" ON ") + table +
                    QStringLiteral(" (") + fields.join(QLatin1Char(',')) + QStringLiteral(") ") +
                    (Primary ? QStringLiteral("WITH PRIMARY") : QString()));
}

// ---- table definitions ---------------------------------------------------------------------

TDBSUFieldAttribute* TDBSUTableDef::AddAttribute(const QString& name, TDBSUFieldType typ,
                                                 bool notnull, const QString& defaultValue,
                                                 int16_t primary) {
    auto a = std::make_unique<TDBSUFieldAttribute>();
    a->Name = name;
    a->Typ = typ;
    a->NotNull = notnull;
    a->DefaultValue = defaultValue;
    // One past the present count, even when Put then replaces a field: adding the first of three
    // fields again gives it position 4, which moves it to the end in SortedFields.
    a->Position = int16_t(Fields.Count() + 1);
    // An auto-increment field becomes first in the primary key whatever the caller passed.
    a->Primary = typ == suftAutoinc ? int16_t(1) : primary;
    return Fields.Put(std::move(a));
}

void TDBSUTableDef::RemoveAttribute(const QString& name) { Fields.Remove(name); }

TDBSUIndexDef* TDBSUTableDef::AddIndex() {
    Indexes.push_back(std::make_unique<TDBSUIndexDef>(this));
    return Indexes.back().get();
}

// The referenced table is kept as a plain pointer and read again when statements are built, so it
// must live at least until then.
TDBSUForeignKey* TDBSUTableDef::AddForeignKey(TDBSUTableDef* OfTable) {
    auto fk = std::make_unique<TDBSUForeignKey>();
    fk->OfTable = OfTable;
    ForeignKeys.push_back(std::move(fk));
    return ForeignKeys.back().get();
}

// Removes every foreign key to that table. Call it before the referenced definition is destroyed,
// for instance by RemoveTableDef.
void TDBSUTableDef::RemoveForeignKey(TDBSUTableDef* OfTable) {
    ForeignKeys.erase(std::remove_if(ForeignKeys.begin(), ForeignKeys.end(),
                                     [&](const auto& fk) { return fk->OfTable == OfTable; }),
                      ForeignKeys.end());
}

IDBSchemaReader& TDBSUTableDef::Reader() {
    if (!Connection) throw Exception(QStringLiteral("IDBSchemaReader is not assigned."));
    return *Connection;
}

bool TDBSUTableDef::TableExists() {
    TStringList names;
    Reader().GetTableNames(names);
    for (int i = 0; i < names.Count(); ++i)
        if (names[i].compare(Tablename, Qt::CaseInsensitive) == 0) return true;
    return false;
}

// Refills and returns a member list, so the caller may consume it, as GetAlterSql does, but the
// next call overwrites it. A missing table gives an empty list.
TStringList& TDBSUTableDef::GetExistingFieldNames() {
    fExistingFields.Clear();
    fExistingFields.SetCaseSensitive(false);
    if (TableExists()) Reader().GetFieldNames(Tablename, fExistingFields);
    return fExistingFields;
}

std::vector<TDBSUFieldAttribute*> TDBSUTableDef::SortedFields() const {
    std::vector<TDBSUFieldAttribute*> f = Fields.Items();
    std::stable_sort(f.begin(), f.end(),
                     [](auto* a, auto* b) { return a->Position < b->Position; });
    return f;
}

// With true, only key fields are listed, in key order; otherwise all fields in the order they are
// stored, not by Position. With A at key position 2, B outside the key and C at 1, the results are
// "C,A" and "A,B,C".
QString TDBSUTableDef::GetFieldnamesList(bool aPrimaryKeyFieldnames) const {
    std::vector<TDBSUFieldAttribute*> f = Fields.Items();
    QStringList names;
    if (aPrimaryKeyFieldnames) {
        f.erase(std::remove_if(f.begin(), f.end(), [](auto* a) { return a->Primary <= 0; }),
                f.end());
        std::stable_sort(f.begin(), f.end(),
                         [](auto* a, auto* b) { return a->Primary < b->Primary; });
    }
    for (auto* a : f) names.append(a->Name);
    return names.join(QLatin1Char(','));
}

void TDBSUTableDef::GetCreateSql() {
    TDBSUTableInfo info;
    info.TableName = Tablename;
    for (auto* a : SortedFields())
        info.Fields.push_back({a->Name, a->Typ, a->NotNull, a->Primary, a->DefaultValue});
    for (size_t j = 0; j < ForeignKeys.size(); ++j) {
        const TDBSUForeignKey& fk = *ForeignKeys[j];
        // A foreign key without fields is skipped but still uses up its number, which keeps the
        // names equal to those CheckIndexes builds: if number 0 is empty, the next is still
        // T_FK_1.
        if (fk.FkFields.empty()) continue;
        QStringList own;
        for (auto* f : fk.FkFields) own.append(f->Name);
        info.ForeignKeys.push_back({Tablename + QStringLiteral("_FK_") + QString::number(j),
                                    own.join(QLatin1Char(',')), fk.OfTable->Tablename,
                                    fk.OfTable->GetFieldnamesList(true)});
    }
    Reader().GetDDLCreateTable(info);
}

// Matches fields by name alone, so a changed type, default or NOT NULL on an existing field
// produces no statement.
void TDBSUTableDef::GetAlterSql() {
    TStringList& present = GetExistingFieldNames();
    TDBSUTableInfo info;
    info.TableName = Tablename;
    for (auto* a : SortedFields()) {
        const int i = present.IndexOf(a->Name);
        if (i < 0)
            info.Fields.push_back({a->Name, a->Typ, a->NotNull, a->Primary, a->DefaultValue});
        else
            present.Delete(i);
    }
    if (DropCommandsIncluded && present.Count() > 0)
        info.ToBeDroppedFieldlist = detail::CommaText(present.ToQStringList());
    if (!info.Fields.empty() || !info.ToBeDroppedFieldlist.isEmpty())
        Reader().GetDDLAlterTable(info);
}

// Builds the list of wanted items, strikes out those the database already has, then drops what is
// left on one side and creates what is left on the other.
void TDBSUTableDef::CheckIndexes() {
    IDBSchemaReader& reader = Reader();
    const TDBSchemaReaderCapabilities caps = reader.GetCapabilities();
    TDBSUIndexInfoList wanted;
    for (size_t i = 0; i < Indexes.size(); ++i) {
        const TDBSUIndexDef& d = *Indexes[i];
        if (d.Fields.empty()) continue;
        auto info = std::make_unique<TDBSUIndexInfo>();
        info->TableName = Tablename;
        info->ItemType = d.Unique ? UniqueIndex : NonUniqueIndex;
        // The name comes from the position in Indexes, not from the definition's own Name. As
        // SameItem ignores names, a shifted number alone does not rebuild an index.
        info->ItemName = Tablename +
                         (d.Unique ? QStringLiteral("_UIDX_") : QStringLiteral("_IDX_")) +
                         QString::number(i);
        for (const auto& f : d.Fields) info->Fields.push_back({f.Field->Name, f.Desc ? Desc : Asc});
        wanted.push_back(std::move(info));
    }
    // Readers without this capability get the key only through the Primary value of each field
    // passed to them.
    if (caps.PrimaryKeyAsIndex) {
        std::vector<TDBSUFieldAttribute*> f = Fields.Items();
        f.erase(std::remove_if(f.begin(), f.end(), [](auto* a) { return a->Primary <= 0; }),
                f.end());
        std::stable_sort(f.begin(), f.end(),
                         [](auto* a, auto* b) { return a->Primary < b->Primary; });
        if (!f.empty()) {
            auto pk = std::make_unique<TDBSUIndexInfo>();
            pk->TableName = Tablename;
            pk->ItemName = Tablename + QStringLiteral("_PK");
            pk->ItemType = PrimaryKey;
            for (auto* a : f) pk->Fields.push_back({a->Name, Asc});
            // Put in front so that the key is created before the other indexes and the foreign
            // keys.
            wanted.insert(wanted.begin(), std::move(pk));
        }
    }
    if (caps.ForeignKeysAsConstraints) {
        for (size_t j = 0; j < ForeignKeys.size(); ++j) {
            const TDBSUForeignKey& fk = *ForeignKeys[j];
            if (fk.FkFields.empty()) continue;
            auto info = std::make_unique<TDBSUIndexInfo>();
            info->TableName = Tablename;
            info->ItemName = Tablename + QStringLiteral("_FK_") + QString::number(j);
            info->ItemType = ForeignKey;
            info->ForeignTableName = fk.OfTable->Tablename;
            info->ForeignTableKeyFieldlist = fk.OfTable->GetFieldnamesList(true);
            for (auto* f : fk.FkFields) info->Fields.push_back({f->Name, Asc});
            wanted.push_back(std::move(info));
        }
    }
    TDBSUIndexInfoList present;
    reader.GetIndexes(Tablename, present);
    // Both loops run backwards and stop at the first match, so erasing does not disturb positions
    // still to be visited. Each present item satisfies one wanted item: of two identical indexes
    // in the database, one stays in present when only one is wanted.
    for (int w = int(wanted.size()) - 1; w >= 0; --w)
        for (int p = int(present.size()) - 1; p >= 0; --p)
            if (present[size_t(p)]->SameItem(*wanted[size_t(w)])) {
                present.erase(present.begin() + p);
                wanted.erase(wanted.begin() + w);
                break;
            }
    // Drops come before creates because a changed index can reuse its old name, such as T_IDX_0.
    if (DropCommandsIncluded)
        for (const auto& item : present) {
            if (item->ItemType == ForeignKey)
                reader.GetDDLDropForeignKey(*item);
            else
                reader.GetDDLDropIndex(*item);
        }
    for (const auto& item : wanted) {
        if (item->ItemType == ForeignKey)
            reader.GetDDLCreateForeignKey(*item);
        else
            reader.GetDDLCreateIndex(*item);
    }
}

// The parameter is unused: statements go to the list last given to the reader's SetCommandList,
// which therefore has to be called first. A missing table with DontCreate set yields nothing.
void TDBSUTableDef::GetDDLStatements(TStringList&) {
    if (Fields.Count() == 0)
        throw Exception(
            QStringLiteral("There are no field definitions for table \"%1\"").arg(Tablename));
    if (TableExists()) {
        GetAlterSql();
        CheckIndexes();
    } else if (!DontCreate) {
        GetCreateSql();
        // The create statement has only been collected, so the reader is asked here for the
        // indexes of a table that does not exist yet.
        CheckIndexes();
    }
}

// ---- updater -------------------------------------------------------------------------------

TDBSUTableDef* TDBSchemaUpdater::AddNew(const QString& tablename) {
    fTableDefs.push_back(std::make_unique<TDBSUTableDef>(tablename));
    return fTableDefs.back().get();
}

// Also marks the table as obsolete, which allows GetDDLStatements to drop it from the database. An
// unknown pointer changes nothing.
void TDBSchemaUpdater::RemoveTableDef(TDBSUTableDef* aTableDef) {
    auto it = std::find_if(fTableDefs.begin(), fTableDefs.end(),
                           [&](const auto& t) { return t.get() == aTableDef; });
    if (it == fTableDefs.end()) return;
    // The name has to be taken before erase destroys the definition.
    AddObsoleteTable((*it)->Tablename);
    fTableDefs.erase(it);
}

void TDBSchemaUpdater::AddObsoleteTable(const QString& tablename) {
    if (!fObsoleteTables.contains(tablename, Qt::CaseInsensitive))
        fObsoleteTables.append(tablename);
}

void TDBSchemaUpdater::SetConnection(IDBSchemaReaderPtr value) {
    fConnection = std::move(value);
    for (auto& t : fTableDefs) t->Connection = fConnection;
}

void TDBSchemaUpdater::SetDropCommandsIncluded(bool value) {
    fDropCommandsIncluded = value;
    for (auto& t : fTableDefs) t->DropCommandsIncluded = value;
}

void TDBSchemaUpdater::GetDDLStatements(TStringList& aSqlCommands) {
    if (!fConnection) throw Exception(QStringLiteral("IDBSchemaReader is not assigned."));
    // Must precede the table loop, as the table definitions write only through the reader. The
    // reader keeps this pointer after the call.
    fConnection->SetCommandList(&aSqlCommands);
    aSqlCommands.Clear();
    TStringList present;
    fConnection->GetTableNames(present);
    present.SetCaseSensitive(false);
    for (auto& t : fTableDefs) {
        t->GetDDLStatements(aSqlCommands);
        // Repeats until no spelling of the name is left, so a described table is never dropped
        // here, even if it is also listed as obsolete.
        for (int i = present.IndexOf(t->Tablename); i >= 0; i = present.IndexOf(t->Tablename))
            present.Delete(i);
    }
    if (fDropCommandsIncluded) {
        for (int i = 0; i < present.Count(); ++i) {
            // A table that is neither described nor obsolete may belong to someone else's data, so
            // it is only logged.
            if (fObsoleteTables.contains(present[i], Qt::CaseInsensitive))
                fConnection->GetDDLDropTable(present[i]);
            else
                SendLogLine(
                    QStringLiteral("TDBSchemaUpdater: table not described, kept: ") + present[i],
                    73);
        }
    }
    for (int i = 0; i < aSqlCommands.Count(); ++i) {
        const QString& s = aSqlCommands[i];
        // The blanks around the word catch "ALTER TABLE T DROP COLUMN X" but not a name such as
        // Drops. This only logs; the statements stay in the list.
        if (s.startsWith(QStringLiteral("DROP "), Qt::CaseInsensitive) ||
            s.contains(QStringLiteral(" DROP "), Qt::CaseInsensitive))
            SendLogLine(QStringLiteral("TDBSchemaUpdater: ") + s, 73);
    }
}
