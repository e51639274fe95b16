/*
 * Picks the database kind and file path for a log and returns an instance of that kind. When the
 * lookup for the path itself finds nothing, the kind found for the folder's log decides, and the
 * path is given the matching extension.
 */
#include "storage/db/st_vcs.DatabaseFactory.h"

#include <QDir>
#include <QFileInfo>

tSqlImplementation VCSPreferredSqlImplementation = Access;

TDbConnectionFactoryResult TVCSDatabaseFactory::GetDatabaseInstance(const QString& aFilePath) {
    TDbConnectionFactoryResult r =
        GetSqlImplementationByFileExtension(aFilePath, VCSPreferredSqlImplementation);
    if (!r.Found) {
        const QString folder = QFileInfo(aFilePath).path();
        const TDbConnectionFactoryResult log = GetSqlImplementationByFileExtension(
            folder + QLatin1Char('/') + QStringLiteral("VCSLOG"), VCSPreferredSqlImplementation);
        r.SqlImplementation = log.SqlImplementation;
        r.FilePath = WithExtension(aFilePath, r.SqlImplementation);
    }
    // A new database cannot be an Access file on this system.
    if (!r.Found && r.SqlImplementation == Access) {
        r.SqlImplementation = SQLLite;
        // The extension set above was the Access one, so it is replaced too.
        r.FilePath = WithExtension(aFilePath, SQLLite);
    }
    r.DbConnection = GetInstanceBySqlImplementation(r.SqlImplementation);
    return r;
}
