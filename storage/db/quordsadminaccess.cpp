/*
 * Supplies the Jet settings for an Access file to the inherited ADO connection code. SetDatabase()
 * builds an OLE DB connection string, and RecreateConnection() makes the connection object from
 * it; queries and the schema reader then work on that connection. One instance is also shared by
 * the whole process.
 */
#include "storage/db/quordsadminaccess.h"

#include "storage/db/quordsadminaccess.SchemaReader.h"

bool TQuorDSAdminAccess::SetDatabase(const QString& ADatabaseFile, bool AConnect) {
    SetProvider(QStringLiteral("Microsoft.Jet.OLEDB.4.0"));
    // The quotes keep a path with a semicolon in it as one value, since the options are joined
    // with semicolons below.
    const QString quoted = QLatin1Char('"') + ADatabaseFile + QLatin1Char('"');
    QStringList opts{
        QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0"),
        QStringLiteral("User ID=Admin"),
        QStringLiteral("Data Source=") + quoted,
        QStringLiteral("Mode=Share Deny None"),
        QStringLiteral("Extended Properties=\"\""),
        QStringLiteral("Persist Security Info=False"),
        QStringLiteral("Jet OLEDB:System database=\"\""),
        QStringLiteral("Jet OLEDB:Registry Path=\"\""),
        QStringLiteral("Jet OLEDB:Database Password=\"\""),
        QStringLiteral("Jet OLEDB:Engine Type=5"),
        QStringLiteral("Jet OLEDB:Database Locking Mode=1"),
        QStringLiteral("Jet OLEDB:Global Partial Bulk Ops=2"),
        QStringLiteral("Jet OLEDB:Global Bulk Transactions=1"),
        QStringLiteral("Jet OLEDB:New Database Password=\"\""),
        QStringLiteral("Jet OLEDB:Create System Database=False"),
        QStringLiteral("Jet OLEDB:Encrypt Database=False"),
        QStringLiteral("Jet OLEDB:Don't Copy Locale on Compact=False"),
        QStringLiteral("Jet OLEDB:Compact Without Replica Repair=False"),
        QStringLiteral("Jet OLEDB:SFP=False"),
    };
    SetConnectionString(opts.join(QLatin1Char(';')));
    SetFileNames(ADatabaseFile);
    return RecreateConnection(AConnect);
}

bool TQuorDSAdminAccess::CreateDatabase(const QString& ADatabaseFile, bool ASet) {
    // The inherited CreateDatabase takes the provider from the data source, so this must be set
    // first; for a Microsoft.Jet provider it answers false and stores the error.
    SetDataSource(QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=\"") +
                  ADatabaseFile + QStringLiteral("\";Jet OLEDB:Engine Type=5"));
    SetFileNames(ADatabaseFile);
    return TQuorDSAdminADO::CreateDatabase(ADatabaseFile, ASet);
}

std::unique_ptr<TQueryResult> TQuorDSAdminAccess::CreateQueryResult(const QString& aSqlStmt,
                                                                    bool aUpdatableDataset) {
    // Connect() reports failure by its result; here that becomes an exception, because the query
    // is built on an existing fDatabase.
    if (!Connect()) throw Exception(Error());
    return std::make_unique<TQuorAdoQuery>(*fDatabase, aSqlStmt, !aUpdatableDataset);
}

IDBSchemaReaderPtr TQuorDSAdminAccess::GetSchemaReader() {
    return std::make_shared<TQuordsadminAccessSchemaReader>(this);
}

int TQuorDSAdminAccess::SetTransactionRollbackSize(int aNewSize) {
    // Only the stored number changes: a first call with 10 answers 9500, and the next one answers
    // 10.
    const int previous = fMaxLocksPerFile;
    fMaxLocksPerFile = aNewSize;
    return previous;
}

TQuorDSAdminAccess& QuorDSAdminAccess() {
    static TQuorDSAdminAccess instance;
    return instance;
}
