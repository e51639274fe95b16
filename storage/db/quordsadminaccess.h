#pragma once
// TQuorDSAdminAccess: an Access file (".MDB"). On this system Access files are read through
// the mdbtools ODBC driver, which cannot write: new files cannot be created, and
// TVCSDatabaseFactory creates SQLite files in their place.

#include "storage/db/quordsadminAdo.LocalDb.h"

class TQuorDSAdminAccess : public TQuorDbConnection {
public:
    using TQuorDSAdminBase::SetDatabase;
    bool SetDatabase(const QString& ADatabaseFile, bool AConnect) override;
    bool CreateDatabase(const QString& ADatabaseFile, bool ASet) override;
    tSqlImplementation GetSqlImplementation() override { return Access; }
    TSqlDialect SqlDialect() override { return TSqlDialect::Access; }
    std::unique_ptr<TQueryResult> CreateQueryResult(const QString& aSqlStmt,
                                                    bool aUpdatableDataset) override;
    QString GetSelectStatementForLastInsertedId() override {
        return QStringLiteral("SELECT @@IDENTITY");
    }
    IDBSchemaReaderPtr GetSchemaReader() override;
    // Answers the previous "Jet OLEDB:Max Locks Per File"; the ODBC driver has no such
    // property, so the connection keeps the value (Jet's default 9500).
    int SetTransactionRollbackSize(int aNewSize) override;

private:
    int fMaxLocksPerFile = 9500;
};

// The process-wide Access connection, unconnected until bound.
TQuorDSAdminAccess& QuorDSAdminAccess();
