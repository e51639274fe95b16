/*
 * Passes each call straight to the connection's callbacks or to fCommand, the single command that
 * collects values. StartInsert or StartUpdate empties that command, the Add methods fill it, and
 * ExecuteStatement or ExecuteSQLBuilder runs it and leaves it empty again. Results and exceptions
 * reach the caller directly, so there is no failure to keep for later.
 */
#include "storage/db/quordsadminbase.SyncDbExecutor.h"

#include "storage/db/queryResult.h"

TSyncDBExecutor::TSyncDBExecutor(TDbCallbacks callbacks)
    : TDbExecutorBase(std::move(callbacks)), fCommand(NewCommand(false)) {}

TSyncDBExecutor::~TSyncDBExecutor() = default;

bool TSyncDBExecutor::ExecuteSql(const QString& anSql, TDBSQLBuilder* aBuilder) {
    // The command goes along so that the callback can look up streams added beforehand. It is not
    // reset here, so its contents remain until the next start, execute or ResetValues.
    return fCallbacks.ExecuteSql(anSql, aBuilder, fCommand.get());
}

std::unique_ptr<TQueryResult> TSyncDBExecutor::ExecuteSelect(const QString& ASQL, bool doOpen,
                                                             bool ReadOnly) {
    return fCallbacks.ExecuteSelect(ASQL, doOpen, ReadOnly);
}

void TSyncDBExecutor::StartInsert() {
    // Values left from a command that was never executed would otherwise end up in the new row.
    fCommand->Reset();
    fCommand->StartInsert();
}

void TSyncDBExecutor::StartUpdate(const QString& bed) {
    fCommand->Reset();
    fCommand->StartUpdate(bed);
}

void TSyncDBExecutor::StartUpdate(int id) {
    fCommand->Reset();
    fCommand->StartUpdate(id);
}

void TSyncDBExecutor::AddValue(std::unique_ptr<tQuorSqlValue> value) {
    fCommand->AddValue(std::move(value));
}

void TSyncDBExecutor::AddStream(std::unique_ptr<tQuorSqlStream> stream) {
    fCommand->AddStream(std::move(stream));
}

void TSyncDBExecutor::AddStreamNoFree(std::unique_ptr<tQuorSqlStream> stream) {
    fCommand->AddStreamNoFree(std::move(stream));
}

QString TSyncDBExecutor::GetStatement(const QString& ATable, int aktDurchlauf) {
    return fCommand->GetStatement(ATable, aktDurchlauf);
}

bool TSyncDBExecutor::ExecuteStatement(const QString& ATable, const QString& aWhereClauseAfter127) {
    return fCommand->ExecuteStatement(ATable, aWhereClauseAfter127, fUsePreparedStatement);
}

bool TSyncDBExecutor::ExecuteSQLBuilder(const QString& aTable,
                                        const QString& aWhereClauseAfter127) {
    return fCommand->ExecuteSQLBuilder(aTable, aWhereClauseAfter127, fUsePreparedStatement);
}

void TSyncDBExecutor::BeginTransaction() { fCallbacks.BeginTransaction(); }
void TSyncDBExecutor::CommitTransaction() { fCallbacks.CommitTransaction(); }
void TSyncDBExecutor::RollbackTransaction() { fCallbacks.RollbackTransaction(); }
