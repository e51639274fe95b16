/*
 * Puts a database connection and its query results on top of ODBC. The connection takes SQL text
 * through its select and execute callbacks, tries a failed statement again as its settings allow,
 * and hands rows back as result objects that the caller owns. A result holds its dataset in the
 * inherited fDS and casts it back to TQuorDataset when it needs the cursor settings. Retry,
 * transaction and connection-text settings are state of the connection object, shared by the
 * statements run on it, so set them before the call they should govern.
 */
#pragma once
// The ADO connections over unixODBC: TQuorDSAdminADO with retries, auto-transactions and the
// statement and select callbacks; TQuorDSAdminIB for SQL Server (through FreeTDS); and the
// result classes over the ODBC dataset.

#include <QStringList>
#include <cstdint>
#include <memory>

#include "platform/rtl/StringList.h"
#include "storage/db/OdbcConnection.h"
#include "storage/db/quordsadminbase.h"

class TQuorDSAdminADO;

class TQuorDataset : public TOdbcQuery {
public:
    TQuorDataset(TQuorDSAdminADO* AParent, TOdbcConnection& ADatabase, const QString& Aname);
    const QString& Name() const { return fName; }
    const QString& SQLName() const { return fName; }
    // Both cursor settings are plain fields. The result classes below only store into them, so a
    // change runs no code by itself.
    TCursorLocation CursorLocation = clUseClient;
    TCursorType CursorType = ctStatic;

private:
    QString fName;
};

class TQuorAdoDataset : public TQueryResult {
public:
    TQuorAdoDataset(TQuorDSAdminADO* AParent, TOdbcConnection& ADatabase, const QString& Aname);
    explicit TQuorAdoDataset(std::unique_ptr<TQuorDataset> ds);
    const QString& Name() const { return fName; }
    const QString& SQL() const { return fName; }
    // The cast is unchecked: fDS must be set and must hold a TQuorDataset, or the behaviour is
    // undefined. The constructor that takes a finished dataset accepts only that type.
    TQuorDataset& Dataset() { return static_cast<TQuorDataset&>(*fDS); }

    bool GetPrepared() override { return fDS->Prepared(); }
    void SetPrepared(bool value) override { fDS->SetPrepared(value); }
    int GetFieldAsIntegerViaIndex(int anIdx) override;
    bool IsFieldNull(const QString& aFieldname) override;
    // Raises an Exception instead of running anything, as the tests check. Statements without rows
    // go through TQuorAdoQuery.
    int ExecSql(bool executeDirect) override;
    // Lends the pointer while the result keeps ownership. Do not delete it or use it after the
    // result is gone.
    TDbDataSet* AsDataset() override { return fDS.get(); }
    void SetCursorType(TCursorType aType) override { Dataset().CursorType = aType; }
    void SetCursorLocation(TCursorLocation aLocation) override {
        Dataset().CursorLocation = aLocation;
    }
    bool SetParameterType(const QString& aParamaterName, TFieldType aType) override;
    bool SetParameterValue(const QString& aParamaterName, const Variant& aValue) override;
    bool ReadOnly = true;

private:
    QString fName;
};

class TQuorAdoQuery : public TQueryResult {
public:
    TQuorAdoQuery(TOdbcConnection& ADatabase, const QString& ASql, bool aReadOnly);
    const QString& SQL() const { return fName; }
    // Needs the same care as Dataset() above: fDS must really hold a TQuorDataset.
    TQuorDataset& Query() { return static_cast<TQuorDataset&>(*fDS); }
    bool PreparedQuery() { return GetPrepared(); }

    bool GetPrepared() override { return fDS->Prepared(); }
    void SetPrepared(bool value) override { fDS->SetPrepared(value); }
    int GetFieldAsIntegerViaIndex(int anIdx) override;
    bool IsFieldNull(const QString& aFieldname) override;
    // Unlike TQuorAdoDataset, this passes the call on to the dataset and returns its answer
    // unchanged.
    int ExecSql(bool executeDirect) override { return fDS->ExecSQL(executeDirect); }
    TDbDataSet* AsDataset() override { return fDS.get(); }
    void SetCursorType(TCursorType aType) override { Query().CursorType = aType; }
    void SetCursorLocation(TCursorLocation aLocation) override {
        Query().CursorLocation = aLocation;
    }
    bool SetParameterType(const QString& aParamaterName, TFieldType aType) override;
    bool SetParameterValue(const QString& aParamaterName, const Variant& aValue) override;
    // Opens the statement (a select) and moves to the first row.
    void Open() { fDS->Open(); }
    void Close() { fDS->Close(); }

private:
    QString fName;
};

class TQuorDSAdminADO : public TQuorDSAdminBase {
public:
    TQuorDSAdminADO();
    ~TQuorDSAdminADO() override;

    bool GetInTransaction() override;
    void DoBeginTransaction() override;
    void DoCommitTransaction() override;
    void DoRollbackTransaction() override;
    bool Connect() override;
    bool Disconnect() override;

    virtual std::unique_ptr<TQueryResult> ExecuteSelectCallBack(const QString& ASQL, bool doOpen,
                                                                bool ReadOnly);
    virtual bool ExecuteSqlCallBack(const QString& ASQL, TDBSQLBuilder* ASQLBuilder,
                                    TExecuteSqlCommand* aCommand);
    // The driver names the database once connected.
    TSqlDialect SqlDialect() override;
    virtual bool CreateDatabase(const QString& ADatabaseFile, bool ASet);
    // The lookup ignores case: the tests find a table created as T under t, and FieldExists finds
    // the column Name under name.
    virtual bool TableExists(const QString& aTableName, bool doRefresh = false);
    virtual std::unique_ptr<TStringList> GetTables();
    virtual std::unique_ptr<TQueryResult> ExecuteSelect(const QString& ASQL, bool doOpen = true,
                                                        bool ReadOnly = true);

    bool RecreateConnection(bool AConnect);
    virtual bool FieldExists(const QString& aTableName, const QString& aFieldName);
    virtual void GetFieldNames(const QString& table, TStringList& AStrings);
    virtual bool DatabaseExists(const QString& ADatabaseFile);
    bool IsValidDatabaseFile(const QString& ADatabaseFile);
    std::unique_ptr<TQuorDataset> ExecuteSelectAdo(const QString& ASQL, bool doOpen, bool ReadOnly);

    // The connection object stays owned by fDatabase, so the pointer must not be deleted or kept
    // beyond it.
    TOdbcConnection* Database() { return fDatabase.get(); }
    const QString& DataSource() const { return fDataSource; }
    void SetDataSource(const QString& v) { fDataSource = v; }
    const QString& Provider() const { return fProvider; }
    void SetProvider(const QString& v) { fProvider = v; }
    // Carries credentials: never logged.
    const QString& ConnectionString() const { return fConnectionString; }
    // Like the setters above, this only stores the text. An open connection is not touched by the
    // new value.
    void SetConnectionString(const QString& v) { fConnectionString = v; }
    TCursorLocation CursorLocation() const { return fCursorLocation; }
    void SetCursorLocation(TCursorLocation v) { fCursorLocation = v; }
    bool UseAutoTransactions() const { return fUseAutoTransactions; }
    void SetUseAutoTransactions(bool v) { fUseAutoTransactions = v; }
    // There is one slot per connection, so read it before running another statement. After a
    // one-row INSERT it is 1.
    int LastCountOfAffectedRows() const { return fLastCountOfAffectedRows; }
    uint8_t NumberOfRetries() const { return fNumberOfRetries; }
    // Counts the attempts after the first: 2 allows up to three in total, 0 allows one. The type
    // holds 0 to 255, so 256 would wrap to 0.
    void SetNumberOfRetries(uint8_t v) { fNumberOfRetries = v; }
    int SecondsBetweenRetries() const { return fSecondsBetweenRetries; }
    void SetSecondsBetweenRetries(int v) { fSecondsBetweenRetries = v; }

protected:
    // 500 ms, or SecondsBetweenRetries seconds when that is positive.
    virtual void WaitForRetry();
    // Rows of a text run on the ODBC connection directly.
    std::unique_ptr<TQuorDataset> OpenQuery(const QString& sql);
    // Limit behind the automatic commits. In the tests a fresh connection commits with its 10002nd
    // statement, and again 10001 statements later.
    int fMaxTransaction = 10000;
    int fActTransaction = -1;
    std::unique_ptr<TOdbcConnection> fDatabase;

private:
    // Because sent is a reference, what was written to it stays readable when the call ends in an
    // exception, where a return value would be lost.
    void RunStatement(const QString& sql, TDBSQLBuilder* builder, TExecuteSqlCommand* command,
                      bool& sent);
    std::unique_ptr<TQuorDataset> SelectWithRetries(const QString& sql, bool doOpen,
                                                    const QString& logText, int level);
    // Dropping a connection discards its uncommitted work, so a retry must not do so inside the
    // caller's transaction. The tests see one attempt and no wait there.
    bool MayDisconnectForRetry();
    QString fDataSource;
    QString fProvider;
    QString fConnectionString;
    TCursorLocation fCursorLocation = clUseClient;
    bool fUseAutoTransactions = false;
    int fLastCountOfAffectedRows = 0;
    uint8_t fNumberOfRetries = 0;
    int fSecondsBetweenRetries = 0;
};

// Builds its connection text from separate server, name and credential arguments. The using line
// is needed because declaring one SetDatabase here would otherwise hide the base class's other
// overloads.
class TQuorDSAdminIB : public TQuorDSAdminADO {
public:
    using TQuorDSAdminBase::SetDatabase;
    // User name and password go into the connection text, quoted, and nowhere else.
    bool SetDatabase(const QString& AName, const QString& AServer, const QString& AUsername,
                     const QString& APassword, bool AConnect) override;
};

// The process-wide SQL Server connection, unconnected until bound.
TQuorDSAdminIB& QuorDSAdminIB();
