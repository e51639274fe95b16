/*
 * Base of the local-file databases: its five virtual operations throw ENotImplemented until a file
 * kind overrides them, and SetFileNames splits a path into the stored name and folder.
 */
#include "storage/db/quordsadminAdo.LocalDb.h"

#include <QDir>
#include <QFileInfo>

namespace {
[[noreturn]] void Missing(const char* what) {
    throw ENotImplemented(
        QStringLiteral("TQuorDbConnection: Please implement %1()").arg(QLatin1String(what)));
}
}  // namespace

tSqlImplementation TQuorDbConnection::GetSqlImplementation() { Missing("GetSqlImplementation"); }
std::unique_ptr<TQueryResult> TQuorDbConnection::CreateQueryResult(const QString&, bool) {
    Missing("CreateQueryResult");
}
QString TQuorDbConnection::GetSelectStatementForLastInsertedId() {
    Missing("GetSelectStatementForLastInsertedId");
}
IDBSchemaReaderPtr TQuorDbConnection::GetSchemaReader() { Missing("GetSchemaReader"); }
int TQuorDbConnection::SetTransactionRollbackSize(int) { Missing("SetTransactionRollbackSize"); }

void TQuorDbConnection::SetFileNames(const QString& aDatabaseFile) {
    const QFileInfo fi(aDatabaseFile);
    const QString suffix = fi.suffix();
    QString name = fi.fileName();
    // Removes the extension wherever it occurs, so "a.db.db" becomes "a".
    if (!suffix.isEmpty()) name.remove(QLatin1Char('.') + suffix);
    fFileName = name;
    fFilePath = QDir::toNativeSeparators(fi.path());
    // A root folder already ends with a separator, so one is added only where it is missing.
    if (!fFilePath.endsWith(QDir::separator())) fFilePath += QDir::separator();
}
