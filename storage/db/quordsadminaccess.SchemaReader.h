/*
 * Lets callers of TDBSchemaReaderBase list the tables, fields and indexes of an Access database
 * and obtain the statements that change them. The listings go to the connection passed in, while
 * the statements are only produced as text. Primary keys take the index path, because here they
 * are created as an index WITH PRIMARY and dropped by index name.
 */
#pragma once
// The schema reader of Access files: catalog functions of the ODBC connection, Access DDL.

#include "storage/db/DBSchemaReaderIF.h"
#include "storage/db/quordsadminado.h"

class TQuordsadminAccessSchemaReader : public TDBSchemaReaderBase {
public:
    explicit TQuordsadminAccessSchemaReader(TQuorDSAdminADO* aConnection)
        : fConnection(aConnection) {}

    TDBSchemaReaderCapabilities GetCapabilities() override { return {true, true}; }
    void GetTableNames(TStringList& aList) override;
    void GetFieldNames(const QString& aTable, TStringList& aList) override;
    void GetIndexes(const QString& aTable, TDBSUIndexInfoList& aList) override;
    void GetDDLCreateTable(const TDBSUTableInfo& aInfo) override;
    void GetDDLAlterTable(const TDBSUTableInfo& aInfo) override;
    void GetDDLDropTable(const QString& aTableName) override;
    void GetDDLCreateIndex(const TDBSUIndexInfo& aInfo) override;
    void GetDDLDropIndex(const TDBSUIndexInfo& aInfo) override;
    void GetDDLCreatePrimaryKey(const TDBSUIndexInfo& aInfo) override { GetDDLCreateIndex(aInfo); }
    void GetDDLDropPrimaryKey(const TDBSUIndexInfo& aInfo) override { GetDDLDropIndex(aInfo); }
    void GetDDLCreateForeignKey(const TDBSUIndexInfo& aInfo) override;
    void GetDDLDropForeignKey(const TDBSUIndexInfo& aInfo) override;

    static QString GetFieldtypeDDL(TDBSUFieldType aType);
    // The create form, or the alter form that gives a not-null column a default.
    static QString FieldDefinition(const TDBSUTableFieldInfo& f, bool alterForm);

private:
    // Not owned: the connection must live longer than the reader, which uses it for each listing.
    TQuorDSAdminADO* fConnection;
};
