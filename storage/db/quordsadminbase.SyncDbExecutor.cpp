#include "storage/db/quordsadminbase.SyncDbExecutor.h"

#include "storage/db/queryResult.h"

TSyncDBExecutor::TSyncDBExecutor(tExecuteSql executeSql, tExecuteSelect ExecuteSelect,
                                 tBeginTransaction aBeginTransaction,
                                 tCommitTransaction aCommitTransaction,
                                 tRollbackTransaction aRollbackTransaction)
    : fExecuteSql(std::move(executeSql)),
      fExecuteSelect(std::move(ExecuteSelect)),
      fBeginTransaction(std::move(aBeginTransaction)),
      fCommitTransaction(std::move(aCommitTransaction)),
      fRollbackTransaction(std::move(aRollbackTransaction)),
      fCommand(std::make_unique<TExecuteSqlCommand>(false)) {
    fCommand->OnExecuteSQL = fExecuteSql;
    fCommand->OnBeginTransaction = fBeginTransaction;
    fCommand->OnCommitTransaction = fCommitTransaction;
    fCommand->OnRollbackTransaction = fRollbackTransaction;
}

TSyncDBExecutor::~TSyncDBExecutor() = default;

bool TSyncDBExecutor::ExecuteSql(const QString& anSql, TDBSQLBuilder* aBuilder) {
    return fExecuteSql(anSql, aBuilder, fCommand.get());
}

std::unique_ptr<TQueryResult> TSyncDBExecutor::ExecuteSelect(const QString& ASQL, bool doOpen,
                                                             bool ReadOnly) {
    return fExecuteSelect(ASQL, doOpen, ReadOnly);
}

void TSyncDBExecutor::StartInsert() {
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

void TSyncDBExecutor::BeginTransaction() { fBeginTransaction(); }
void TSyncDBExecutor::CommitTransaction() { fCommitTransaction(); }
void TSyncDBExecutor::RollbackTransaction() { fRollbackTransaction(); }
