#pragma once
// The schema reader of SQLite files: PRAGMA queries, SQLite DDL. Primary and foreign keys are
// declared inside CREATE TABLE; columns are never dropped.

#include "storage/db/DBSchemaReaderIF.h"

class TQuorDSAdminSQLite;

class TQuordsadminSQLiteSchemaReader : public TDBSchemaReaderBase {
public:
    explicit TQuordsadminSQLiteSchemaReader(TQuorDSAdminSQLite* aConnection)
        : fConnection(aConnection) {}

    TDBSchemaReaderCapabilities GetCapabilities() override { return {false, false}; }
    void GetTableNames(TStringList& aList) override;
    void GetFieldNames(const QString& aTable, TStringList& aList) override;
    // Indexes made by CREATE INDEX; those SQLite makes for PRIMARY KEY and UNIQUE
    // constraints cannot be dropped and are left out.
    void GetIndexes(const QString& aTable, TDBSUIndexInfoList& aList) override;
    void GetDDLCreateTable(const TDBSUTableInfo& aInfo) override;
    void GetDDLAlterTable(const TDBSUTableInfo& aInfo) override;
    void GetDDLDropTable(const QString& aTableName) override;
    void GetDDLCreateIndex(const TDBSUIndexInfo& aInfo) override;
    void GetDDLDropIndex(const TDBSUIndexInfo& aInfo) override;
    void GetDDLCreatePrimaryKey(const TDBSUIndexInfo& aInfo) override;
    void GetDDLDropPrimaryKey(const TDBSUIndexInfo& aInfo) override;
    void GetDDLCreateForeignKey(const TDBSUIndexInfo& aInfo) override;
    void GetDDLDropForeignKey(const TDBSUIndexInfo& aInfo) override;

    static QString GetFieldtypeDDL(TDBSUFieldType aType);
    static QString FieldDefinition(const TDBSUTableFieldInfo& f, bool singlePrimary,
                                   bool alterForm);

private:
    TQuorDSAdminSQLite* fConnection;
};
