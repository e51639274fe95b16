#pragma once
// TQuorDbConnectionFactory: creates the connection of a database kind and finds which kind a
// database file on disk has.

#include <memory>

#include "storage/db/quordsadminAdo.LocalDb.h"

struct TDbConnectionFactoryResult {
    tSqlImplementation SqlImplementation = Access;
    std::unique_ptr<TQuorDbConnection> DbConnection;  // the receiver owns it
    bool Found = false;
    QString FilePath;
};

class TQuorDbConnectionFactory {
public:
    // A new, unbound connection of the kind.
    static std::unique_ptr<TQuorDbConnection> GetInstanceBySqlImplementation(
        tSqlImplementation aSqlImplementation);
    static TDbConnectionFactoryResult GetSqlImplementationByFileExtension(
        const QString& aFilePath, tSqlImplementation aPriorityImplementation);
    // The path with its extension replaced by the kind's.
    static QString WithExtension(const QString& aFilePath, tSqlImplementation kind);
};
