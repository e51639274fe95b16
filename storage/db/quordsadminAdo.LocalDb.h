#pragma once
// TQuorDbConnection: the local-file database the factories and the version control work with.
// Each file kind supplies the five operations below.

#include "storage/db/DBSchemaReaderIF.h"
#include "storage/db/databases.types.h"
#include "storage/db/quordsadminado.h"

class TQuorDbConnection : public TQuorDSAdminADO {
public:
    const QString& FileName() const { return fFileName; }  // without folder and extension
    const QString& FilePath() const { return fFilePath; }  // folder with trailing separator

    virtual tSqlImplementation GetSqlImplementation();
    virtual std::unique_ptr<TQueryResult> CreateQueryResult(const QString& aSqlStmt,
                                                            bool aUpdatableDataset);
    virtual QString GetSelectStatementForLastInsertedId();
    virtual IDBSchemaReaderPtr GetSchemaReader();
    virtual int SetTransactionRollbackSize(int aNewSize);

protected:
    // FileName (every occurrence of the extension removed) and FilePath of a database file.
    void SetFileNames(const QString& aDatabaseFile);
    QString fFileName;
    QString fFilePath;
};
