#pragma once
// IDBSchemaReader: reads the present schema of one database kind and writes DDL statements of
// its dialect into the command list it was given. It executes nothing.

#include <memory>

#include "platform/rtl/StringList.h"
#include "storage/db/DBSchema.Types.h"

struct TDBSchemaReaderCapabilities {
    bool PrimaryKeyAsIndex = false;         // the key is created and dropped as an index
    bool ForeignKeysAsConstraints = false;  // foreign keys can be added and dropped
};

class IDBSchemaReader {
public:
    virtual ~IDBSchemaReader() = default;
    virtual TDBSchemaReaderCapabilities GetCapabilities() = 0;
    virtual void SetCommandList(TStringList* aList) = 0;
    virtual void GetTableNames(TStringList& aList) = 0;
    virtual void GetFieldNames(const QString& aTable, TStringList& aList) = 0;
    virtual void GetIndexes(const QString& aTable, TDBSUIndexInfoList& aList) = 0;
    virtual void GetDDLCreateTable(const TDBSUTableInfo& aInfo) = 0;
    virtual void GetDDLAlterTable(const TDBSUTableInfo& aInfo) = 0;
    virtual void GetDDLDropTable(const QString& aTableName) = 0;
    virtual void GetDDLCreateIndex(const TDBSUIndexInfo& aInfo) = 0;
    virtual void GetDDLDropIndex(const TDBSUIndexInfo& aInfo) = 0;
    virtual void GetDDLCreatePrimaryKey(const TDBSUIndexInfo& aInfo) = 0;
    virtual void GetDDLDropPrimaryKey(const TDBSUIndexInfo& aInfo) = 0;
    virtual void GetDDLCreateForeignKey(const TDBSUIndexInfo& aInfo) = 0;
    virtual void GetDDLDropForeignKey(const TDBSUIndexInfo& aInfo) = 0;
};

// What the schema readers share: the list their DDL statements go to.
class TDBSchemaReaderBase : public IDBSchemaReader {
public:
    void SetCommandList(TStringList* aList) override { fCommandList = aList; }

protected:
    void Append(const QString& s) {
        if (fCommandList) fCommandList->Add(s);
    }

private:
    TStringList* fCommandList = nullptr;
};
using IDBSchemaReaderPtr = std::shared_ptr<IDBSchemaReader>;
