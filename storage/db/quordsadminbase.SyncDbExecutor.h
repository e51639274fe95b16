/*
 * Declares an executor without queue, thread or lock, whose state is one reusable command besides
 * the settings of the base class. Since that command is shared by successive statements, one must
 * be executed or reset before the next is built.
 */
#pragma once
// TSyncDBExecutor: runs every statement, select and transaction step at once in the caller's
// thread.

#include "storage/db/quordsadminbase.baseDbExecutor.h"

class TSyncDBExecutor : public TDbExecutorBase {
public:
    explicit TSyncDBExecutor(TDbCallbacks callbacks);
    ~TSyncDBExecutor() override;

    // The limit is stored in the command and Reset leaves it alone, so it holds from statement to
    // statement. Executing with a limit of 0 or less sets it to 127, which is then returned here.
    int GetMaxColCount() override { return fCommand->MaxColCount(); }
    void SetMaxColCount(int value) override { fCommand->SetMaxColCount(value); }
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
    void ResetValues() override { fCommand->Reset(); }

private:
    std::unique_ptr<TExecuteSqlCommand> fCommand;
};
