#pragma once
// TQuorDSAdminBase: the abstract base of every database connection. One vocabulary for all
// database kinds: state and events, a value interface that builds one INSERT or UPDATE column
// by column, execution of SQL text and builders, transactions and the error report. Every
// statement, select and transaction step travels caller -> base -> executor -> callback of the
// concrete connection.

#include <QString>
#include <functional>
#include <memory>

#include "platform/rtl/DateTime.h"
#include "platform/rtl/Streams.h"
#include "storage/db/queryResult.h"
#include "storage/db/quordsadminbase.baseDbExecutor.h"

class TQuorDSAdminBase;
using TNotifyEvent = std::function<void(TObject* Sender)>;
using TOnDBConnectEvent = std::function<void(TObject* Sender, const QString& s)>;
using TOnDBErrorEvent = std::function<void(TObject* Sender, const QString& AError)>;

class TQuorDSAdminBase : public TObject {
public:
    TQuorDSAdminBase(tExecuteSelect anExecuteSelect, tExecuteSql anExecuteSQL,
                     tBeginTransaction aBeginTransaction, tCommitTransaction aCommitTransaction,
                     tRollbackTransaction aRollbackTransaction);
    TQuorDSAdminBase(const TQuorDSAdminBase&) = delete;
    TQuorDSAdminBase& operator=(const TQuorDSAdminBase&) = delete;
    ~TQuorDSAdminBase() override;

    // Slot 0 and the unused queries 1 to 4.
    virtual bool GetInTransaction() { return fInTransaction; }
    virtual QString GetText1() { return QString(); }
    virtual QString GetText2() { return QString(); }
    virtual QString GetText3() { return QString(); }
    virtual bool GetFlag4() { return true; }
    // Transaction steps of the concrete connection.
    virtual void DoBeginTransaction() { fInTransaction = true; }
    virtual void DoCommitTransaction() { fInTransaction = false; }
    virtual void DoRollbackTransaction() { fInTransaction = false; }
    virtual bool Connect();
    virtual bool Disconnect();
    // How the database reads names and texts in SQL text.
    virtual TSqlDialect SqlDialect() { return TSqlDialect::Access; }
    virtual void AddDateTime(const QString& tag, TDateTime value);
    virtual void AddDate(const QString& tag, TDateTime value);
    // The command owns the stream.
    virtual void AddStream(const QString& tag, TStream* value);
    virtual bool ExecuteObject(TDBSQLBuilder* ASQLBuilder);
    virtual bool ExecuteStatement(const QString& ATable, const QString& aWhereAfterMaxColReached);
    virtual bool SetDatabase(const QString& ADatabaseFile, bool AConnect);
    virtual bool SetDatabase(const QString& AName, const QString& AServer, const QString& AUsername,
                             const QString& APassword, bool AConnect);

    // Value interface.
    void StartInsert() { StartInsert(-1); }
    void StartInsert(int AID);
    void StartUpdate(const QString& bed);
    void StartUpdate(int id);
    // An SQL literal or expression as it stands; never data.
    void AddVal(const QString& tag, const QString& value);
    void AddVal(const QString& aTag, const QString& aValue, TFieldType aFieldType);
    void AddStr(const QString& tag, const QString& value);
    void AddNull(const QString& tag);
    void AddInteger(const QString& tag, int value);
    void AddReal(const QString& tag, double value);
    void AddBoolean(const QString& tag, bool value);
    void AddTime(const QString& tag, TDateTime value);
    // The caller keeps the stream.
    void AddStreamWithoutFree(const QString& tag, TStream* value);
    void AddVariantVal(const QString& aTag, const Variant& aValue, TFieldType aFieldType);
    bool ExecuteSQLBuilder(const QString& aTable);
    QString getStatement(const QString& ATable) { return getStatement(ATable, 0); }
    QString getStatement(const QString& ATable, int aktDurchlauf);

    bool ExecuteSQL(const QString& ASQL);
    bool ExecuteSQL(const QString& ASQL, TDBSQLBuilder* ASQLBuilder);

    void BeginTransaction();
    void CommitTransaction();
    void RollbackTransaction();
    bool InTransaction() { return GetInTransaction(); }

    // Reports a failed statement or select: OnError with "Error performing SQL: " + Error and
    // False, or without a handler an Exception carrying Error.
    bool ReportSqlError(const QString& ASQL);
    void resetPreparedStatement();

    // Properties.
    const TNotifyEvent& OnConnecting() const { return fOnConnecting; }
    void SetOnConnecting(TNotifyEvent e) { fOnConnecting = std::move(e); }
    const TOnDBConnectEvent& OnConnected() const { return fOnConnected; }
    void SetOnConnected(TOnDBConnectEvent e) { fOnConnected = std::move(e); }
    const TNotifyEvent& OnDisconnecting() const { return fOnDisconnecting; }
    void SetOnDisconnecting(TNotifyEvent e) { fOnDisconnecting = std::move(e); }
    const TNotifyEvent& OnDisconnected() const { return fOnDisconnected; }
    void SetOnDisconnected(TNotifyEvent e) { fOnDisconnected = std::move(e); }
    const TOnDBErrorEvent& OnError() const { return fOnError; }
    void SetOnError(TOnDBErrorEvent e) { fOnError = std::move(e); }
    bool Fatalbreak() const { return fFatalbreak; }
    void SetFatalbreak(bool value);
    bool ShowConnectStatus() const { return fShowConnectStatus; }
    void SetShowConnectStatus(bool v) { fShowConnectStatus = v; }
    bool ShowCursorWait() const { return fShowCursorWait; }
    void SetShowCursorWait(bool value);
    bool ShowSQLError() const { return fShowSQLError; }
    void SetShowSQLError(bool v) { fShowSQLError = v; }
    const QString& Error() const { return fError; }
    void SetError(const QString& e) { fError = e; }
    bool Connected() const { return fConnected; }
    void SetConnected(bool v) { fConnected = v; }
    const QString& DatabaseName() const { return fDatabaseName; }
    void SetDatabaseName(const QString& v) { fDatabaseName = v; }
    const QString& WhereClauseAfter127() const { return fWhereClauseAfter127; }
    void SetWhereClauseAfter127(const QString& v) { fWhereClauseAfter127 = v; }
    bool InError() const { return fInError; }
    void SetInError(bool v) { fInError = v; }
    bool IgnoreError() const { return fIgnoreError; }
    void SetIgnoreError(bool v) { fIgnoreError = v; }
    bool ErrorAsException() const { return fErrorAsException; }
    void SetErrorAsException(bool v) { fErrorAsException = v; }
    bool UseAsyncExecutor() const { return fUseAsyncExecutor; }
    void SetUseAsyncExecutor(bool value);
    bool DisconnectForRetry() const { return fDisconnectForRetry; }
    void SetDisconnectForRetry(bool v) { fDisconnectForRetry = v; }
    bool UsePreparedStatement() const { return fUsePreparedStatement; }
    void SetUsePreparedStatement(bool value);
    IDbExecutor& DbExecutor() { return *fDbExecutor; }

protected:
    IDbExecutorPtr MakeExecutor(bool async);
    // Drains and releases the executor; the concrete connection calls it first in its
    // destructor, while the callbacks still have their object.
    void ShutdownExecutor() { fDbExecutor.reset(); }
    // The statement object the ADO connection keeps while UsePreparedStatement is on.
    std::unique_ptr<TQueryResult> fUsedPreparedStatement;

private:
    TOnDBConnectEvent fOnConnected;
    TNotifyEvent fOnConnecting, fOnDisconnecting, fOnDisconnected;
    tExecuteSql fOnExecuteSql;
    tExecuteSelect fOnExecuteSelect;
    tBeginTransaction fOnBeginTransaction;
    tCommitTransaction fOnCommitTransaction;
    tRollbackTransaction fOnRollbackTransaction;
    bool fErrorAsException = false;
    bool fInError = false;
    bool fConnected = false;
    bool fShowCursorWait = true;
    bool fShowConnectStatus = true;
    bool fFatalbreak = true;
    QString fError;
    QString fDatabaseName;
    bool fShowSQLError = true;
    bool fIgnoreError = false;
    TOnDBErrorEvent fOnError;
    bool fUseAsyncExecutor = false;
    bool fDisconnectForRetry = true;
    bool fUsePreparedStatement = false;
    QString fWhereClauseAfter127;
    bool fInTransaction = false;
    IDbExecutorPtr fDbExecutor;
};
