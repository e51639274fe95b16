#pragma once
// TDBSchemaUpdater: the tables a database must have, and the DDL statements that bring an
// existing database there (through a schema reader; it executes nothing).
//
// Tables present in the database but not described are left alone unless the description
// owns them: a table whose definition was removed (RemoveTableDef) or that is named by
// AddObsoleteTable. An older program thus never drops what a newer one added. Every DROP
// statement generated is logged.

#include <QHash>
#include <cstdint>
#include <memory>
#include <vector>

#include "storage/db/DBSchemaReaderIF.h"

class TDBSUTableDef;

class TDBSUFieldAttribute {
public:
    QString Name;
    TDBSUFieldType Typ = suftText;
    QString DefaultValue;
    int16_t Primary = 0;   // position in the primary key, 0 = none
    int16_t Position = 0;  // 1-based position in the table
    bool NotNull = false;
};

// Lower-cased field name -> attribute, in the order added.
class TDBSUFieldAttributes {
public:
    TDBSUFieldAttribute* Find(const QString& aFieldname) const;
    TDBSUFieldAttribute* Put(std::unique_ptr<TDBSUFieldAttribute> a);
    void Remove(const QString& aFieldname);
    int Count() const { return int(fItems.size()); }
    std::vector<TDBSUFieldAttribute*> Items() const;

private:
    std::vector<std::pair<QString, std::unique_ptr<TDBSUFieldAttribute>>> fItems;
};

struct TDBSUIndexAttribute {
    TDBSUFieldAttribute* Field = nullptr;
    bool Desc = false;
};

class TDBSUIndexDef {
public:
    explicit TDBSUIndexDef(TDBSUTableDef* owner) : fOwner(owner) {}
    QString OfTablename() const;
    QString Name;
    bool Primary = false;
    bool Unique = false;
    std::vector<TDBSUIndexAttribute> Fields;
    TDBSUIndexAttribute* Add(TDBSUFieldAttribute* AField, bool ADesc);
    void CreateIndex(int lfdnr, TStringList& SqlCommands);

private:
    TDBSUTableDef* fOwner;
};

class TDBSUForeignKey {
public:
    TDBSUTableDef* OfTable = nullptr;
    std::vector<TDBSUFieldAttribute*> FkFields;
};

class TDBSUTableDef {
public:
    explicit TDBSUTableDef(const QString& tablename) : Tablename(tablename) {}
    QString Tablename;
    bool DontCreate = false;
    TDBSUFieldAttributes Fields;
    std::vector<std::unique_ptr<TDBSUIndexDef>> Indexes;
    std::vector<std::unique_ptr<TDBSUForeignKey>> ForeignKeys;
    IDBSchemaReaderPtr Connection;
    bool DropCommandsIncluded = true;

    TDBSUFieldAttribute* AddAttribute(const QString& name, TDBSUFieldType typ, bool notnull = false,
                                      const QString& defaultValue = QString(), int16_t primary = 0);
    void RemoveAttribute(const QString& name);
    TDBSUIndexDef* AddIndex();
    TDBSUForeignKey* AddForeignKey(TDBSUTableDef* OfTable);
    void RemoveForeignKey(TDBSUTableDef* OfTable);
    bool TableExists();
    TStringList& GetExistingFieldNames();
    QString GetFieldnamesList(bool aPrimaryKeyFieldnames) const;
    void GetDDLStatements(TStringList& aSqlCommands);

private:
    std::vector<TDBSUFieldAttribute*> SortedFields() const;
    void GetCreateSql();
    void GetAlterSql();
    void CheckIndexes();
    IDBSchemaReader& Reader();
    TStringList fExistingFields;
};

class TDBSchemaUpdater {
public:
    TDBSUTableDef* AddNew(const QString& tablename);
    void RemoveTableDef(TDBSUTableDef* aTableDef);
    // A table the description owns and no longer wants: dropped when present and drops are
    // included.
    void AddObsoleteTable(const QString& tablename);
    void GetDDLStatements(TStringList& aSqlCommands);

    const IDBSchemaReaderPtr& Connection() const { return fConnection; }
    void SetConnection(IDBSchemaReaderPtr value);
    bool DropCommandsIncluded() const { return fDropCommandsIncluded; }
    void SetDropCommandsIncluded(bool value);
    const std::vector<std::unique_ptr<TDBSUTableDef>>& TableDefs() const { return fTableDefs; }

private:
    std::vector<std::unique_ptr<TDBSUTableDef>> fTableDefs;
    QStringList fObsoleteTables;
    IDBSchemaReaderPtr fConnection;
    bool fDropCommandsIncluded = true;
};
