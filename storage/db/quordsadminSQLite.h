#pragma once
// TQuorDSAdminSQLite: the local database in an SQLite file (".sqlite3"), libsqlite3 linked
// directly. It stands in for the Access file wherever a TQuorDbConnection is expected.
//
// The file keeps a rollback journal (journal_mode DELETE; WAL is unsafe on network shares) with
// synchronous NORMAL: a killed process or a failed statement never leaves a damaged file.
// Speed comes from transactions: with UseAutoTransactions, statements are committed in groups.

#include <QHash>
#include <memory>

#include "storage/db/quordsadminAdo.LocalDb.h"

struct sqlite3;
struct sqlite3_stmt;

// A statement on an SQLite connection; named parameters bind by name.
class TSQLiteQuery : public TDbDataSet {
public:
    explicit TSQLiteQuery(sqlite3* db) : fDb(db) {}
    ~TSQLiteQuery() override;
    void Open() override;
    int ExecSQL(bool direct) override;
    void Close() override;
    void SetPrepared(bool value) override;

private:
    void Prepare();
    void Bind();
    void Finalize();
    void ReadFieldDefs();
    [[noreturn]] void Fail();
    sqlite3* fDb;
    sqlite3_stmt* fStmt = nullptr;
    QString fStmtText;
    // Per prepared statement: the position of each parameter name and the field definitions
    // (valid while SQLite has not prepared the statement anew for a changed schema).
    std::vector<std::pair<QString, int>> fParamIndex;
    // Whether the parameters bind every marker of the statement, so that nothing of the last
    // row can stay bound and the bindings need no clearing first.
    bool fBindsEveryMarker = false;
    std::vector<QByteArray> fBindBuffers;  // bound without a copy: kept while bound
    std::vector<TFieldDef> fStmtFields;
    int fStmtFieldsReprepared = -1;
};

class TQuorSQLiteDataset : public TQueryResult {
public:
    TQuorSQLiteDataset(sqlite3* ADatabase, const QString& aSql);
    TSQLiteQuery& Dataset() { return static_cast<TSQLiteQuery&>(*fDS); }

    bool GetPrepared() override { return fDS->Prepared(); }
    void SetPrepared(bool value) override { fDS->SetPrepared(value); }
    int GetFieldAsIntegerViaIndex(int anIdx) override;
    bool IsFieldNull(const QString& aFieldname) override;
    int ExecSql(bool executeDirect) override { return fDS->ExecSQL(executeDirect); }
    TDbDataSet* AsDataset() override { return fDS.get(); }
    bool SupportsCursorType() override { return false; }
    bool SupportsCursorLocation() override { return false; }
    bool SetParameterType(const QString& aParamaterName, TFieldType aType) override;
    bool SetParameterValue(const QString& aParamaterName, const Variant& aValue) override;
    void Open() { fDS->Open(); }
    void Close() { fDS->Close(); }
};

class TQuorDSAdminSQLite : public TQuorDbConnection {
public:
    TQuorDSAdminSQLite();
    ~TQuorDSAdminSQLite() override;

    bool GetInTransaction() override;
    void DoBeginTransaction() override;
    void DoCommitTransaction() override;
    void DoRollbackTransaction() override;
    bool Connect() override;
    bool Disconnect() override;
    using TQuorDSAdminBase::SetDatabase;
    bool SetDatabase(const QString& ADatabaseFile, bool AConnect) override;
    std::unique_ptr<TQueryResult> ExecuteSelectCallBack(const QString& ASQL, bool doOpen,
                                                        bool ReadOnly) override;
    bool ExecuteSqlCallBack(const QString& ASQL, TDBSQLBuilder* ASQLBuilder,
                            TExecuteSqlCommand* aCommand) override;
    bool CreateDatabase(const QString& ADatabaseFile, bool ASet) override;
    bool DatabaseExists(const QString& ADatabaseFile) override;
    bool TableExists(const QString& aTableName, bool doRefresh = false) override;
    std::unique_ptr<TStringList> GetTables() override;
    void GetFieldNames(const QString& table, TStringList& AStrings) override;
    bool FieldExists(const QString& aTableName, const QString& aFieldName) override;
    tSqlImplementation GetSqlImplementation() override { return SQLLite; }
    TSqlDialect SqlDialect() override { return TSqlDialect::SQLite; }
    std::unique_ptr<TQueryResult> CreateQueryResult(const QString& aSqlStmt,
                                                    bool aUpdatableDataset) override;
    QString GetSelectStatementForLastInsertedId() override {
        return QStringLiteral("SELECT last_insert_rowid()");
    }
    IDBSchemaReaderPtr GetSchemaReader() override;

    sqlite3* Database() { return fSqlDatabase; }
    const QString& FqPath() const { return fFqPath; }

private:
    void Exec(const QString& sql);
    // The value interface sends one statement text per table and column set: each is
    // prepared once and kept until the connection closes.
    QHash<QString, std::shared_ptr<TSQLiteQuery>> fStatements;
    sqlite3* fSqlDatabase = nullptr;
    QString fFqPath;
    bool fDefaultTransaction = false;
};
