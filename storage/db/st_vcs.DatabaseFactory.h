#pragma once
// TVCSDatabaseFactory: the connection for a version-control log database of master data.
// Newer log files follow the kind of an existing "VCSLOG" database in the same folder.
//
// Access files can be read here but not created: where an Access file would be created, an
// SQLite file is created instead. An existing ".MDB" is opened (read-only).

#include "storage/db/quordsadminado.LocalDb.Factory.h"

// The version control's preferred database kind. The version control of master data owns this
// setting; it lives here because the factory reads it. Initially Access.
extern tSqlImplementation VCSPreferredSqlImplementation;

class TVCSDatabaseFactory : public TQuorDbConnectionFactory {
public:
    static TDbConnectionFactoryResult GetDatabaseInstance(const QString& aFilePath);
};
