/*
 * Runs statements on one worker thread in the order they were queued. A client starts a command,
 * adds values and hands it over; QueueCommand or ExecuteSql moves it into the queue, and Execute
 * takes it out and runs it with the lock released. fOpenCommands counts a command from Enqueue
 * until its run has ended, so a count of 0 means the worker is idle as well as the queue empty.
 * Failures travel back through fFirstFailure, when a callback returned false, or fError, when it
 * threw. fPreparedCommand is used without the lock, so one client thread at a time must build
 * commands.
 */
#include "storage/db/quordsadminbase.AsyncDbExecutor.h"

#include <pthread.h>
#include <unistd.h>

#include "foundation/winlog.h"
#include "storage/db/queryResult.h"

namespace {
using Lock = std::unique_lock<std::recursive_mutex>;
}

TAsyncDBExecutor::TAsyncDBExecutor(TDbCallbacks callbacks)
    : TDbExecutorBase(std::move(callbacks)), fParentThreadID(std::this_thread::get_id()) {
    // Started in the body, when the members exist, because Execute locks fMonitor and waits on
    // fQueued at once.
    fThread = std::thread([this] { Execute(); });
}

TAsyncDBExecutor::~TAsyncDBExecutor() {
    {
        // Set under the lock, so the worker cannot miss the change between testing its wait
        // condition and going to sleep.
        Lock lock(fMonitor);
        fTerminate = true;
    }
    fQueued.notify_all();
    // The worker leaves only when the queue is empty or it has stopped, so this can block for as
    // long as the queued statements take. After the join no other thread writes fFirstFailure, and
    // it is read without the lock.
    if (fThread.joinable()) fThread.join();
    if (!fFirstFailure.isEmpty())
        SendLogLine(QStringLiteral("TAsyncDBExecutor: queued statement failed: ") + fFirstFailure,
                    73);
}

QString TAsyncDBExecutor::Error() {
    Lock lock(fMonitor);
    return fError;
}

void TAsyncDBExecutor::RefuseWhenStopped() {
    if (fStopped) throw Exception(QStringLiteral("Async DB Executor stopped: ") + fError);
}

Lock TAsyncDBExecutor::WaitUntilQueueEmpty() {
    Lock lock(fMonitor);
    // A callback on the worker may come back here, for example to begin a transaction. Its own
    // command still counts as open, so waiting for 0 would never end.
    if (OnWorkerThread()) return lock;
    // The test for fStopped lets waiters out when the worker has ended. A nested call by a thread
    // that already holds the monitor finds the count at 0 and does not sleep.
    fIsEmptyEvent.wait(lock, [this] { return fOpenCommands == 0 || fStopped; });
    RefuseWhenStopped();
    if (!fFirstFailure.isEmpty()) {
        const QString failure = fFirstFailure;
        // Cleared before the throw, so one failure is raised once and the next wait succeeds. The
        // throw also releases the lock.
        fFirstFailure.clear();
        throw Exception(failure);
    }
    return lock;
}

std::unique_ptr<TExecuteSqlCommand> TAsyncDBExecutor::NewCommand() {
    // True makes the command own the streams of its no-free list, since AddStreamNoFree puts
    // clones there. The column limit is copied now; a later SetMaxColCount affects only commands
    // created after it.
    auto c = TDbExecutorBase::NewCommand(true);
    c->SetMaxColCount(fMaxNumberOfDbColumns);
    return c;
}

void TAsyncDBExecutor::StartCheck() {
    {
        Lock lock(fMonitor);
        RefuseWhenStopped();
    }
    // The previous command must have been handed over first: QueueCommand and ExecuteSql move it
    // out and leave this pointer null. Without the check a second start would silently drop the
    // values collected so far.
    if (!fPreparedCommand) return;
    const char* what = fPreparedCommand->State() == doInsert   ? "an insert"
                       : fPreparedCommand->State() == doUpdate ? "an update"
                                                               : "an unknown command";
    throw Exception(QStringLiteral("Cannot add command, currently doing ") + QLatin1String(what));
}

TExecuteSqlCommand& TAsyncDBExecutor::Pending() {
    if (!fPreparedCommand) throw Exception(QStringLiteral("TAsyncDBExecutor: no command started"));
    return *fPreparedCommand;
}

void TAsyncDBExecutor::StartInsert() {
    StartCheck();
    fPreparedCommand = NewCommand();
    fPreparedCommand->StartInsert();
}

void TAsyncDBExecutor::StartUpdate(const QString& bed) {
    StartCheck();
    fPreparedCommand = NewCommand();
    fPreparedCommand->StartUpdate(bed);
}

void TAsyncDBExecutor::StartUpdate(int id) {
    StartCheck();
    fPreparedCommand = NewCommand();
    fPreparedCommand->StartUpdate(id);
}

void TAsyncDBExecutor::AddValue(std::unique_ptr<tQuorSqlValue> value) {
    Pending().AddValue(std::move(value));
}

void TAsyncDBExecutor::AddStream(std::unique_ptr<tQuorSqlStream> stream) {
    Pending().AddStream(std::move(stream));
}

void TAsyncDBExecutor::AddStreamNoFree(std::unique_ptr<tQuorSqlStream> stream) {
    // The caller keeps its stream and may free it before the worker gets to the command.
    Pending().AddStreamNoFree(stream->Clone());
}

QString TAsyncDBExecutor::GetStatement(const QString& ATable, int aktDurchlauf) {
    return fPreparedCommand ? fPreparedCommand->GetStatement(ATable, aktDurchlauf) : QString();
}

void TAsyncDBExecutor::ResetValues() {
    if (fPreparedCommand) fPreparedCommand->Reset();
}

void TAsyncDBExecutor::Enqueue(std::unique_ptr<TExecuteSqlCommand> command) {
    {
        // Push and count change under one lock, so a waiter never sees a queued command with the
        // count still at 0.
        Lock lock(fMonitor);
        RefuseWhenStopped();
        fSqlQueue.push_back(std::move(command));
        ++fOpenCommands;
    }
    // One wake-up is enough, because only the worker waits on fQueued.
    fQueued.notify_one();
}

bool TAsyncDBExecutor::QueueCommand(TCommandExecutionMode mode, const QString& table,
                                    const QString& where) {
    // Called for its check alone: it throws when no command was started, before the pointer is
    // used below.
    Pending();
    fPreparedCommand->ExecutionMode = mode;
    fPreparedCommand->TableName = table;
    fPreparedCommand->WhereClauseAfter127 = where;
    fPreparedCommand->OnExecuteSQL = fCallbacks.ExecuteSql;
    // The move empties fPreparedCommand even if Enqueue throws, in which case the command is
    // destroyed. The true returned afterwards means queued, not executed; a failure shows up at a
    // later wait.
    Enqueue(std::move(fPreparedCommand));
    return true;
}

bool TAsyncDBExecutor::ExecuteStatement(const QString& ATable,
                                        const QString& aWhereClauseAfter127) {
    return QueueCommand(TCommandExecutionMode::Statement, ATable, aWhereClauseAfter127);
}

bool TAsyncDBExecutor::ExecuteSQLBuilder(const QString& aTable,
                                         const QString& aWhereClauseAfter127) {
    return QueueCommand(TCommandExecutionMode::SQLBuilder, aTable, aWhereClauseAfter127);
}

bool TAsyncDBExecutor::ExecuteSql(const QString& anSql, TDBSQLBuilder* aBuilder) {
    if (aBuilder) {
        // The builder stays the caller's, so the statement runs here and now rather than in the
        // queue. The lock is held during the callback, which keeps other threads from queueing
        // work in the meantime.
        Lock lock = WaitUntilQueueEmpty();
        return fCallbacks.ExecuteSql(anSql, aBuilder, nullptr);
    }
    // A started command is taken along, so streams added to it reach the callback together with
    // this SQL text.
    std::unique_ptr<TExecuteSqlCommand> c =
        fPreparedCommand ? std::move(fPreparedCommand) : NewCommand();
    c->SQL = anSql;
    c->SQLBuilder.reset();
    c->ExecutionMode = TCommandExecutionMode::SQL;
    Enqueue(std::move(c));
    return true;
}

std::unique_ptr<TQueryResult> TAsyncDBExecutor::ExecuteSelect(const QString& ASQL, bool doOpen,
                                                              bool ReadOnly) {
    Lock lock = WaitUntilQueueEmpty();
    return fCallbacks.ExecuteSelect(ASQL, doOpen, ReadOnly);
}

void TAsyncDBExecutor::BeginTransaction() {
    Lock lock = WaitUntilQueueEmpty();
    fCallbacks.BeginTransaction();
}

void TAsyncDBExecutor::CommitTransaction() {
    // If a queued statement failed, this throws and the commit callback is not reached.
    Lock lock = WaitUntilQueueEmpty();
    fCallbacks.CommitTransaction();
}

void TAsyncDBExecutor::RollbackTransaction() {
    Lock lock = WaitUntilQueueEmpty();
    fCallbacks.RollbackTransaction();
}

void TAsyncDBExecutor::Execute() {
    // Linux accepts thread names of at most 15 characters plus the terminator and refuses longer
    // ones. The prefix takes 8, which leaves room for a process id of 7 digits.
    const QByteArray name = QStringLiteral("AsyncDB %1").arg(qint64(getpid())).left(15).toLatin1();
    pthread_setname_np(pthread_self(), name.constData());
    for (;;) {
        std::unique_ptr<TExecuteSqlCommand> command;
        {
            Lock lock(fMonitor);
            fQueued.wait(lock, [this] { return !fSqlQueue.empty() || fTerminate; });
            // The queue is tested, not fTerminate, so commands queued before the destructor ran
            // are still executed.
            if (fSqlQueue.empty()) break;  // terminate requested and drained
            command = std::move(fSqlQueue.front());
            fSqlQueue.pop_front();
        }
        QString failure;
        bool ok = true;
        // The lock is free here, so clients can go on queueing while the statement runs. A
        // callback that returns false only records a failure and the next command follows; one
        // that throws ends the worker.
        try {
            switch (command->ExecutionMode) {
                case TCommandExecutionMode::SQL:
                    ok = fCallbacks.ExecuteSql(command->SQL, command->SQLBuilder.get(),
                                               command.get());
                    break;
                case TCommandExecutionMode::SQLBuilder:
                    ok = command->ExecuteSQLBuilder(
                        command->TableName, command->WhereClauseAfter127, fUsePreparedStatement);
                    break;
                case TCommandExecutionMode::Statement:
                    ok = command->ExecuteStatement(command->TableName, command->WhereClauseAfter127,
                                                   fUsePreparedStatement);
                    break;
            }
            // Read at once, because the next statement that succeeds may clear the connection's
            // error text.
            if (!ok) failure = fErrorText ? fErrorText() : QString();
            if (!ok && failure.isEmpty()) failure = QStringLiteral("Error performing SQL");
        } catch (const std::exception& e) {
            failure = ExceptionMessage(e);
            Lock lock(fMonitor);
            fError = failure.isEmpty() ? QStringLiteral("Error performing SQL") : failure;
            fStopped = true;
        } catch (...) {
            Lock lock(fMonitor);
            fError = QStringLiteral("unknown exception");
            fStopped = true;
        }
        // Destroyed before the count drops, so the command and the streams it owns are gone when a
        // waiter sees 0.
        command.reset();
        Lock lock(fMonitor);
        --fOpenCommands;
        // Only the first failure is kept until a client collects it: if statements 2 and 3 both
        // fail, the message is that of 2.
        if (!ok && fFirstFailure.isEmpty()) fFirstFailure = failure;
        // The dropped commands leave the count too, or waiters would sleep on. With 3 commands
        // behind the one that threw, the count goes from 4 to 3 and then to 0.
        if (fStopped) {
            // Nothing queued after the failure runs; the client learns of it when it waits.
            fOpenCommands -= int(fSqlQueue.size());
            fSqlQueue.clear();
            fIsEmptyEvent.notify_all();
            return;
        }
        if (fOpenCommands == 0) fIsEmptyEvent.notify_all();
    }
    Lock lock(fMonitor);
    fIsEmptyEvent.notify_all();
}
