/*
 * Runs SQL over an ODBC connection object and wraps the rows as query results. The base class is
 * given callbacks into this class: selects end in SelectWithRetries(), other statements in
 * ExecuteSqlCallBack() and RunStatement(). Both paths can retry, and they share fDatabase and the
 * transaction state. RecreateConnection() must have built fDatabase before anything can run;
 * Connect() then opens it when needed. A transaction is held by the caller, by an automatic group
 * or for a single statement.
 */
#include "storage/db/quordsadminado.h"

#include <QFile>
#include <QFileInfo>
#include <chrono>
#include <thread>

#include "foundation/winlog.h"
#include "storage/db/SqlParams.h"

// ---- result classes ------------------------------------------------------------------------

TQuorDataset::TQuorDataset(TQuorDSAdminADO* AParent, TOdbcConnection& ADatabase,
                           const QString& Aname)
    : TOdbcQuery(ADatabase), fName(Aname) {
    if (AParent) CursorLocation = AParent->CursorLocation();
}

TQuorAdoDataset::TQuorAdoDataset(TQuorDSAdminADO* AParent, TOdbcConnection& ADatabase,
                                 const QString& Aname)
    : TQueryResult(std::make_unique<TQuorDataset>(AParent, ADatabase, Aname)), fName(Aname) {}

// Takes over a finished data set. The name is read in the initializer list, before the move in the
// body empties ds.
TQuorAdoDataset::TQuorAdoDataset(std::unique_ptr<TQuorDataset> ds)
    : TQueryResult(nullptr), fName(ds->Name()) {
    fDS = std::move(ds);
}

int TQuorAdoDataset::GetFieldAsIntegerViaIndex(int anIdx) {
    const Variant& v = fDS->Value(anIdx);
    // A null field reads as 0 and does not reach the conversion.
    return v.isNull() ? 0 : GetFieldAsInteger(fDS->FieldDef(anIdx).Name);
}

bool TQuorAdoDataset::IsFieldNull(const QString& aFieldname) {
    return fDS->IsNull(fDS->FieldByName(aFieldname));
}

int TQuorAdoDataset::ExecSql(bool) {
    throw Exception(QStringLiteral("TQuorAdoDataset.ExecSql: not supported, use TAdoQuery."));
}

bool TQuorAdoDataset::SetParameterType(const QString& n, TFieldType t) {
    return SetParamType(n, t);
}
bool TQuorAdoDataset::SetParameterValue(const QString& n, const Variant& v) {
    return SetParamValue(n, v);
}

TQuorAdoQuery::TQuorAdoQuery(TOdbcConnection& ADatabase, const QString& ASql, bool)
    : TQueryResult(std::make_unique<TQuorDataset>(nullptr, ADatabase, QString())) {
    Query().CursorLocation = clUseServer;
    fDS->SetSQL(ASql);
}

int TQuorAdoQuery::GetFieldAsIntegerViaIndex(int anIdx) {
    const Variant& v = fDS->Value(anIdx);
    return v.isNull() ? 0 : GetFieldAsInteger(fDS->FieldDef(anIdx).Name);
}

bool TQuorAdoQuery::IsFieldNull(const QString& aFieldname) {
    return fDS->IsNull(fDS->FieldByName(aFieldname));
}

bool TQuorAdoQuery::SetParameterType(const QString& n, TFieldType t) { return SetParamType(n, t); }
bool TQuorAdoQuery::SetParameterValue(const QString& n, const Variant& v) {
    return SetParamValue(n, v);
}

// ---- TQuorDSAdminADO -----------------------------------------------------------------------

TQuorDSAdminADO::TQuorDSAdminADO()
    : TQuorDSAdminBase(
          [this](const QString& s, bool o, bool r) { return ExecuteSelectCallBack(s, o, r); },
          [this](const QString& s, TDBSQLBuilder* b, TExecuteSqlCommand* c) {
              return ExecuteSqlCallBack(s, b, c);
          },
          [this] { DoBeginTransaction(); }, [this] { DoCommitTransaction(); },
          [this] { DoRollbackTransaction(); }) {}

TQuorDSAdminADO::~TQuorDSAdminADO() {
    // The executor can call back into this object, so it is shut down before the transaction, the
    // kept statement and the database are touched.
    ShutdownExecutor();
    // Open automatic groups are committed, not lost. A failure is only logged, since an exception
    // leaving a destructor ends the program.
    try {
        if (fUseAutoTransactions && fDatabase)
            while (fDatabase->InTransaction()) fDatabase->CommitTrans();
    } catch (const std::exception& e) {
        SendLogLine(QStringLiteral("TQuorDSAdminADO.Destroy: ") + ExceptionMessage(e), 73);
    }
    fUsedPreparedStatement.reset();
}

// Replaces the connection object by one for the current provider and connection string. The old
// one is closed and the kept statement freed first, because that statement was made on it. With
// AConnect false the result is true although nothing has been opened yet.
bool TQuorDSAdminADO::RecreateConnection(bool AConnect) {
    if (fDatabase) {
        Disconnect();
        fUsedPreparedStatement.reset();
        fDatabase.reset();
    }
    fDatabase =
        std::make_unique<TOdbcConnection>(detail::OdbcConnectionText(fProvider, fConnectionString));
    return AConnect ? Connect() : true;
}

// Can be called before every operation: an open connection is left as it is. Failure is answered
// with false and a stored error, so callers that ignore the result meet the problem when they
// first use the database.
bool TQuorDSAdminADO::Connect() {
    SendLogLine(QStringLiteral("TQuorDSAdminADO.Connect"), 73);
    try {
        if (!fDatabase) throw Exception(QStringLiteral("No database is set."));
        if (!fDatabase->Connected()) fDatabase->Open();
        SetConnected(true);
        return true;
    } catch (const std::exception& e) {
        SetConnected(false);
        SetError(ExceptionMessage(e));
        return false;
    }
}

bool TQuorDSAdminADO::Disconnect() {
    if (!fDatabase) {
        SetConnected(false);
        return true;
    }
    // Only automatic groups are committed here; a transaction that the caller began is not.
    if (fUseAutoTransactions)
        while (InTransaction()) CommitTransaction();
    fUsedPreparedStatement.reset();
    fDatabase->Close();
    SetConnected(false);
    return !fDatabase->Connected();
}

bool TQuorDSAdminADO::GetInTransaction() {
    // In automatic mode the database is asked directly. Otherwise the base class's own record
    // counts, which knows nothing of transactions opened straight on fDatabase.
    if (fUseAutoTransactions) return fDatabase && fDatabase->InTransaction();
    return TQuorDSAdminBase::GetInTransaction();
}

void TQuorDSAdminADO::DoBeginTransaction() {
    if (!fDatabase) throw Exception(QStringLiteral("No database is set."));
    // The database acts first, so the base class records a transaction only if BeginTrans did not
    // throw; commit and rollback keep the same order.
    fDatabase->BeginTrans();
    TQuorDSAdminBase::DoBeginTransaction();
}

void TQuorDSAdminADO::DoCommitTransaction() {
    if (fDatabase) fDatabase->CommitTrans();
    TQuorDSAdminBase::DoCommitTransaction();
}

void TQuorDSAdminADO::DoRollbackTransaction() {
    if (fDatabase) fDatabase->RollbackTrans();
    TQuorDSAdminBase::DoRollbackTransaction();
}

void TQuorDSAdminADO::WaitForRetry() {
    // A setting of 0 or less means half a second; 2 means 2000 ms.
    const int ms = fSecondsBetweenRetries <= 0 ? 500 : fSecondsBetweenRetries * 1000;
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// A disconnect ends the connection's transaction: inside a transaction the caller began, it
// would drop the caller's earlier statements without a word.
bool TQuorDSAdminADO::MayDisconnectForRetry() {
    return DisconnectForRetry() && (fUseAutoTransactions || !InTransaction());
}

// Builds the data set, opens it if doOpen is set, and tries again after an error. If
// MayDisconnectForRetry() refuses, the next try follows at once, without a pause or a new
// connection.
std::unique_ptr<TQuorDataset> TQuorDSAdminADO::SelectWithRetries(const QString& sql, bool doOpen,
                                                                 const QString& logText,
                                                                 int level) {
    Connect();
    // The first try is not a retry: fNumberOfRetries 2 gives up to three tries, 0 gives one.
    for (int attempt = 0; attempt <= fNumberOfRetries; ++attempt) {
        SendLogLine(logText + sql, level);
        try {
            if (!fDatabase) throw Exception(QStringLiteral("No database is set."));
            auto ds = std::make_unique<TQuorDataset>(this, *fDatabase, sql);
            ds->CommandTimeout = 1200;
            ds->SetSQL(sql);
            if (doOpen) {
                ds->Open();
                ds->First();
            }
            return ds;
        } catch (const std::exception& e) {
            SetError(ExceptionMessage(e));
            if (fNumberOfRetries > 0 && MayDisconnectForRetry()) {
                try {
                    Disconnect();
                } catch (const std::exception& d) {
                    SetError(ExceptionMessage(d));
                }
                WaitForRetry();
                Connect();
            }
        }
    }
    // If ReportSqlError returns instead of raising, the caller gets nullptr and has to check for
    // it.
    ReportSqlError(sql);
    return nullptr;
}

std::unique_ptr<TQueryResult> TQuorDSAdminADO::ExecuteSelectCallBack(const QString& ASQL,
                                                                     bool doOpen, bool ReadOnly) {
    auto ds =
        SelectWithRetries(ASQL, doOpen, QStringLiteral("TQuorDSAdminADO.ExecuteSelectAdo: "), 42);
    if (!ds) return nullptr;
    auto r = std::make_unique<TQuorAdoDataset>(std::move(ds));
    r->ReadOnly = ReadOnly;
    return r;
}

std::unique_ptr<TQuorDataset> TQuorDSAdminADO::ExecuteSelectAdo(const QString& ASQL, bool doOpen,
                                                                bool) {
    // Gives back the bare data set without using the executor, while ExecuteSelect passes through
    // DbExecutor() and yields a TQueryResult.
    return SelectWithRetries(ASQL, doOpen, QStringLiteral("TQuorDSAdminADO.ExecuteSelect: "), 73);
}

std::unique_ptr<TQueryResult> TQuorDSAdminADO::ExecuteSelect(const QString& ASQL, bool doOpen,
                                                             bool ReadOnly) {
    return DbExecutor().ExecuteSelect(ASQL, doOpen, ReadOnly);
}

TSqlDialect TQuorDSAdminADO::SqlDialect() {
    // The connection is asked for its dialect only while it is open; until then Access is assumed.
    return fDatabase && fDatabase->Connected() ? fDatabase->Dialect() : TSqlDialect::Access;
}

std::unique_ptr<TQuorDataset> TQuorDSAdminADO::OpenQuery(const QString& sql) {
    auto q = std::make_unique<TQuorDataset>(this, *fDatabase, sql);
    q->SetSQL(sql);
    q->Open();
    return q;
}

// Sends one statement and lets errors go up to ExecuteSqlCallBack(). The builder may be null. The
// text is completed for SQL Server, then a data set is chosen if parameters, streams or a returned
// id need one; a plain statement goes to Execute(). Through sent the caller learns whether the
// database may already have acted.
void TQuorDSAdminADO::RunStatement(const QString& sql, TDBSQLBuilder* builder,
                                   TExecuteSqlCommand* command, bool& sent) {
    if (!fDatabase) throw Exception(QStringLiteral("No database is set."));
    const bool sqlServer = fDatabase->IsSqlServer();
    QString text = sql;
    const bool wantsId = builder && builder->ReceiveInsertedID();
    // SCOPE_IDENTITY() sees only ids made in its own scope, so it has to travel in the same batch
    // as the insert.
    if (wantsId && sqlServer) text += QStringLiteral(" SELECT SCOPE_IDENTITY()");
    if (builder && builder->IsNewWithID() && sqlServer) {
        const QString table = detail::SqlIdentifier(builder->Table(), TSqlDialect::SqlServer);
        // SQL Server accepts explicit identity values only while this is ON, and for one table per
        // session at a time, hence the OFF in the same batch.
        text = QStringLiteral("SET IDENTITY_INSERT ") + table + QStringLiteral(" ON; ") + text +
               QStringLiteral(";") + QStringLiteral("SET IDENTITY_INSERT ") + table +
               QStringLiteral(" OFF;");
    }

    std::unique_ptr<TQuorDataset> owned;
    TQuorDataset* ds = nullptr;
    if (detail::BuilderNeedsParams(builder)) {
        if (UsePreparedStatement()) {
            auto* kept = dynamic_cast<TQuorAdoDataset*>(fUsedPreparedStatement.get());
            // The kept statement is reused while the text is the same: 100 inserts of one form
            // have their parameters defined once, and FillBuilderParams sets the values each time.
            // Another text replaces it.
            if (!kept || kept->Dataset().SQL() != text) {
                fUsedPreparedStatement.reset();
                auto made = std::make_unique<TQuorAdoDataset>(this, *fDatabase, text);
                made->Dataset().SetSQL(text);
                made->Dataset().SetPrepared(true);
                made->Dataset().CursorType = ctOpenForwardOnly;
                detail::DefineBuilderParams(made->Dataset(), *builder);
                kept = made.get();
                fUsedPreparedStatement = std::move(made);
            }
            ds = &kept->Dataset();
        } else {
            owned = std::make_unique<TQuorDataset>(this, *fDatabase, text);
            owned->SetSQL(text);
            detail::DefineBuilderParams(*owned, *builder);
            ds = owned.get();
        }
        detail::FillBuilderParams(*ds, *builder, command);
    } else if (detail::CommandHasStreams(command)) {
        owned = std::make_unique<TQuorDataset>(this, *fDatabase, text);
        owned->SetSQL(text);
        owned->CursorType = ctOpenForwardOnly;
        detail::DefineCommandStreamParams(*owned, *command);
        ds = owned.get();
    } else if (wantsId && sqlServer) {
        // The id comes back as a result of the batch, so a data set is needed even without
        // parameters; ds is therefore never null at OpenLastResult().
        owned = std::make_unique<TQuorDataset>(this, *fDatabase, text);
        owned->SetSQL(text);
        ds = owned.get();
    }

    // Both change before the first call that can execute anything: an error from here on may mean
    // that the statement took effect, and failed statements count towards the group as well.
    ++fActTransaction;
    sent = true;
    if (wantsId) {
        builder->SetInsertedAutoIncID(0);
        std::unique_ptr<TQuorDataset> idQuery;
        TDbDataSet* rows = nullptr;
        if (sqlServer) {
            ds->OpenLastResult();
            rows = ds;
        } else {
            // Here the statement runs first and the id is asked for in a second query, which must
            // use the same connection because both functions answer per connection.
            fLastCountOfAffectedRows = ds ? ds->ExecSQL(false) : fDatabase->Execute(text);
            idQuery = OpenQuery(fDatabase->IsSQLite() ? QStringLiteral("SELECT last_insert_rowid()")
                                                      : QStringLiteral("SELECT @@IDENTITY"));
            rows = idQuery.get();
        }
        if (!rows->Eof() && rows->FieldCount() > 0 && !rows->IsNull(0))
            builder->SetInsertedAutoIncID(int(rows->Value(0).toDouble()));
        rows->Close();
    } else if (ds) {
        fLastCountOfAffectedRows = ds->ExecSQL(false);
    } else {
        fLastCountOfAffectedRows = fDatabase->Execute(text);
    }
}

// Runs one statement inside a transaction, which may be one already open and left to its owner, an
// automatic group started here (ownAuto), or one for this statement alone (ownDirect). On failure
// only a transaction started here is rolled back.
bool TQuorDSAdminADO::ExecuteSqlCallBack(const QString& ASQL, TDBSQLBuilder* ASQLBuilder,
                                         TExecuteSqlCommand* aCommand) {
    for (int attempt = 0; attempt <= fNumberOfRetries; ++attempt) {
        bool ownAuto = false, ownDirect = false, sent = false;
        try {
            Connect();
            SendLogLine(QStringLiteral("TQuorDSAdminADO.ExecuteSQL: ") + ASQL, 73);
            if (!InTransaction() && fUseAutoTransactions) {
                BeginTransaction();
                ownAuto = true;
            }
            if (!InTransaction()) {
                if (!fDatabase) throw Exception(QStringLiteral("No database is set."));
                // Begun on fDatabase itself, past BeginTransaction(), so the base class does not
                // record it; InTransaction() stays false and the commit below is reached.
                fDatabase->BeginTrans();
                ownDirect = true;
            }
            RunStatement(ASQL, ASQLBuilder, aCommand, sent);
            if (fUseAutoTransactions) {
                // The group closes when the limit is passed, not when it is reached: with a limit
                // of 1000 the 1001st statement commits. A new group starts at once, so the next
                // statement finds one open.
                if (fActTransaction > fMaxTransaction) {
                    CommitTransaction();
                    BeginTransaction();
                    fActTransaction = 0;
                }
            } else if (!InTransaction() && ownDirect) {
                fDatabase->CommitTrans();
            }
            return true;
        } catch (const std::exception& e) {
            SetError(ExceptionMessage(e));
            bool rolledBack = false;
            if ((ownAuto || ownDirect) && fDatabase) {
                try {
                    fDatabase->RollbackTrans();
                    // RollbackTrans has already run, so only the base class's record is brought up
                    // to date; this class's own method would roll back a second time.
                    if (ownAuto) TQuorDSAdminBase::DoRollbackTransaction();
                    rolledBack = true;
                } catch (...) {
                }
            }
            if (UsePreparedStatement()) resetPreparedStatement();
            if (fNumberOfRetries > 0 && MayDisconnectForRetry()) {
                try {
                    Disconnect();
                } catch (const std::exception& d) {
                    SetError(ExceptionMessage(d));
                }
                WaitForRetry();
            }
            // Only a statement that never reached the database, or whose own transaction was
            // rolled back, can be sent again without the risk of running it twice.
            if (sent && !rolledBack) {
                if (attempt < fNumberOfRetries)
                    SendLogLine(QStringLiteral("TQuorDSAdminADO.ExecuteSQL: not retried, the "
                                               "statement may have taken effect"),
                                73);
                break;
            }
        }
    }
    return ReportSqlError(ASQL);
}

bool TQuorDSAdminADO::TableExists(const QString& aTableName, bool) {
    std::unique_ptr<TStringList> tables = GetTables();
    for (int i = 0; i < tables->Count(); ++i)
        if (tables->Strings(i).compare(aTableName, Qt::CaseInsensitive) == 0) return true;
    return false;
}

std::unique_ptr<TStringList> TQuorDSAdminADO::GetTables() {
    auto list = std::make_unique<TStringList>();
    Connect();
    // With no database the list is empty, never null.
    if (fDatabase) list->AddStrings(fDatabase->TableNames());
    return list;
}

void TQuorDSAdminADO::GetFieldNames(const QString& table, TStringList& AStrings) {
    AStrings.Clear();
    Connect();
    if (fDatabase) AStrings.AddStrings(fDatabase->FieldNames(table));
}

bool TQuorDSAdminADO::FieldExists(const QString& aTableName, const QString& aFieldName) {
    TStringList names;
    GetFieldNames(aTableName, names);
    for (int i = 0; i < names.Count(); ++i)
        if (names[i].compare(aFieldName, Qt::CaseInsensitive) == 0) return true;
    return false;
}

bool TQuorDSAdminADO::DatabaseExists(const QString& ADatabaseFile) {
    return QFileInfo(ADatabaseFile).isFile();
}

bool TQuorDSAdminADO::IsValidDatabaseFile(const QString& ADatabaseFile) {
    QFileInfo fi(ADatabaseFile);
    return fi.isFile() && fi.size() > 0;
}

bool TQuorDSAdminADO::CreateDatabase(const QString& ADatabaseFile, bool ASet) {
    try {
        QFileInfo fi(ADatabaseFile);
        // An empty file counts as no database and makes way for the new one; anything else found
        // at the path is an error.
        if (fi.isFile() && fi.size() == 0) QFile::remove(ADatabaseFile);
        if (QFileInfo(ADatabaseFile).exists())
            throw Exception(QStringLiteral("Database already exists."));
        QString provider;
        for (const auto& [k, v] : detail::ParseConnectionText(fDataSource))
            if (k.compare(QStringLiteral("Provider"), Qt::CaseInsensitive) == 0) provider = v;
        // No ODBC driver on this system writes Access files; the SQLite connection takes
        // their place for new databases.
        if (provider.startsWith(QStringLiteral("Microsoft.Jet"), Qt::CaseInsensitive))
            throw Exception(QStringLiteral("Access databases cannot be created on this system."));
        TOdbcConnection creator(detail::OdbcConnectionText(provider, fDataSource));
        // Nothing is written here: the driver is left to create the database as it opens.
        creator.Open();
        creator.Close();
        // Only binds the new file; it is opened by a later Connect().
        if (ASet) SetDatabase(ADatabaseFile, false);
        return true;
    } catch (const std::exception& e) {
        SetError(ExceptionMessage(e));
        return false;
    }
}

// ---- TQuorDSAdminIB ------------------------------------------------------------------------

bool TQuorDSAdminIB::SetDatabase(const QString& AName, const QString& AServer,
                                 const QString& AUsername, const QString& APassword,
                                 bool AConnect) {
    SetProvider(QStringLiteral("SQLOLEDB.1"));
    SetDatabaseName(AServer + QLatin1Char(':') + AName);
    using detail::QuoteOleDbValue;
    // Each value goes through QuoteOleDbValue, because a bare semicolon in a password, for
    // instance, would end its entry early.
    SetConnectionString(
        QStringLiteral("Provider=SQLOLEDB.1;Password=") + QuoteOleDbValue(APassword) +
        QStringLiteral(";Persist Security Info=False;User ID=") + QuoteOleDbValue(AUsername) +
        QStringLiteral(";Initial Catalog=") + QuoteOleDbValue(AName) +
        QStringLiteral(";Data Source=") + QuoteOleDbValue(AServer));
    return RecreateConnection(AConnect);
}

TQuorDSAdminIB& QuorDSAdminIB() {
    static TQuorDSAdminIB instance;
    return instance;
}
