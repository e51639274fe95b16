#pragma once
// TAsyncDBExecutor: a worker thread with a FIFO queue. Value commands and plain SQL statements
// are queued and run in order; selects, statements with a builder and transaction steps wait
// until the queue is empty and run in the caller's thread.
//
// A queued statement that fails is kept: the first such failure is raised (as Exception) at
// the next select, builder statement or transaction step of the client. A worker that ended
// on an exception wakes every waiter; from then on every operation that would queue or wait
// raises "Async DB Executor stopped: " and the worker's message.

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "storage/db/quordsadminbase.baseDbExecutor.h"

class TAsyncDBExecutor : public TDbExecutorBase {
public:
    explicit TAsyncDBExecutor(TDbCallbacks callbacks);
    // Drains the queue, then ends the worker.
    ~TAsyncDBExecutor() override;

    // The message of the exception that ended the worker; empty while it runs.
    QString Error();
    // Where the text of a failed queued statement comes from (the connection's Error).
    void SetErrorTextSource(std::function<QString()> source) { fErrorText = std::move(source); }

    int GetMaxColCount() override { return fMaxNumberOfDbColumns; }
    void SetMaxColCount(int value) override { fMaxNumberOfDbColumns = value; }
    bool ExecuteSql(const QString& anSql, TDBSQLBuilder* aBuilder) override;
    std::unique_ptr<TQueryResult> ExecuteSelect(const QString& ASQL, bool doOpen,
                                                bool ReadOnly) override;
    void StartInsert() override;
    void StartUpdate(const QString& bed) override;
    void StartUpdate(int id) override;
    void AddValue(std::unique_ptr<tQuorSqlValue> value) override;
    void AddStream(std::unique_ptr<tQuorSqlStream> stream) override;
    void AddStreamNoFree(std::unique_ptr<tQuorSqlStream> stream) override;
    QString GetStatement(const QString& ATable, int aktDurchlauf) override;
    bool ExecuteStatement(const QString& ATable, const QString& aWhereClauseAfter127) override;
    bool ExecuteSQLBuilder(const QString& aTable, const QString& aWhereClauseAfter127) override;
    void BeginTransaction() override;
    void CommitTransaction() override;
    void RollbackTransaction() override;
    void ResetValues() override;

private:
    void Execute();
    std::unique_ptr<TExecuteSqlCommand> NewCommand();  // with the column limit
    TExecuteSqlCommand& Pending();
    void StartCheck();
    bool QueueCommand(TCommandExecutionMode mode, const QString& table, const QString& where);
    void Enqueue(std::unique_ptr<TExecuteSqlCommand> command);
    // Waits for the empty queue and raises a kept failure or the worker's end; the lock is
    // held on return.
    std::unique_lock<std::recursive_mutex> WaitUntilQueueEmpty();
    void RefuseWhenStopped();
    bool OnWorkerThread() const { return std::this_thread::get_id() == fThread.get_id(); }

    std::function<QString()> fErrorText;
    int fMaxNumberOfDbColumns = 0;
    std::unique_ptr<TExecuteSqlCommand> fPreparedCommand;

    // Recursive: a connection's callback that runs under the monitor may begin a transaction.
    std::recursive_mutex fMonitor;
    std::condition_variable_any fQueued;
    std::condition_variable_any fIsEmptyEvent;
    std::deque<std::unique_ptr<TExecuteSqlCommand>> fSqlQueue;
    int fOpenCommands = 0;  // queued plus running
    bool fTerminate = false;
    bool fStopped = false;
    QString fError;
    QString fFirstFailure;
    std::thread::id fParentThreadID;
    std::thread fThread;
};
