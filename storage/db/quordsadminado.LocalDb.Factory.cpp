/*
 * Maps a database kind to a new connection object, and a file path to the kind whose file is on
 * disk. The search swaps the path's extension for that of Access and of SQLite in turn and looks
 * for the file, ignoring case. It creates no connection, so DbConnection stays null in its result.
 */
#include "storage/db/quordsadminado.LocalDb.Factory.h"

#include <QDir>
#include <QFileInfo>

#include "storage/db/quordsadminSQLite.h"
#include "storage/db/quordsadminaccess.h"

std::unique_ptr<TQuorDbConnection> TQuorDbConnectionFactory::GetInstanceBySqlImplementation(
    tSqlImplementation aSqlImplementation) {
    switch (aSqlImplementation) {
        case Access:
            return std::make_unique<TQuorDSAdminAccess>();
        case SQLLite:
            return std::make_unique<TQuorDSAdminSQLite>();
    }
    throw Exception(QStringLiteral("TQuorDbConnectionFactory.GetInstanceBySqlImplementation: Sql "
                                   "implementation for ") +
                    GetSqlImplementationName(aSqlImplementation) + QStringLiteral(" not found."));
}

QString TQuorDbConnectionFactory::WithExtension(const QString& aFilePath, tSqlImplementation kind) {
    const QFileInfo fi(aFilePath);
    const QString suffix = fi.suffix();
    QString base = aFilePath;
    // One more than the suffix removes its dot as well: a.b.mdb loses four characters and becomes
    // a.b, so the kind's extension must bring its own dot.
    if (!suffix.isEmpty()) base.chop(suffix.size() + 1);
    return base + GetSqlImplementationExtension(kind);
}

namespace {
// The file system here tells case apart; a database copied from Windows may carry the
// extension in another case.
bool ExistsIgnoringCase(const QString& path) {
    if (QFileInfo::exists(path)) return true;
    const QFileInfo fi(path);
    const QDir dir = fi.dir();
    for (const QString& name : dir.entryList(QDir::Files))
        if (name.compare(fi.fileName(), Qt::CaseInsensitive) == 0) return true;
    return false;
}
}  // namespace

TDbConnectionFactoryResult TQuorDbConnectionFactory::GetSqlImplementationByFileExtension(
    const QString& aFilePath, tSqlImplementation aPriorityImplementation) {
    TDbConnectionFactoryResult r;
    r.SqlImplementation = aPriorityImplementation;
    std::vector<tSqlImplementation> found;
    for (tSqlImplementation kind : {Access, SQLLite})
        if (ExistsIgnoringCase(WithExtension(aFilePath, kind))) found.push_back(kind);
    r.Found = !found.empty();
    // The preferred kind wins if its file exists. If only the other one does, that is taken; if
    // neither does, the preferred kind stays with Found false, and FilePath is where its file
    // would be.
    if (r.Found && std::find(found.begin(), found.end(), aPriorityImplementation) == found.end())
        r.SqlImplementation = found.front();
    r.FilePath = WithExtension(aFilePath, r.SqlImplementation);
    return r;
}
