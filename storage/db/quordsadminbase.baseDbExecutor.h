#pragma once
// The executor interface every connection sends its statements through, and the INSERT or
// UPDATE command that the value interface collects and splits at the column limit.

#include <QHash>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "storage/db/dbSQLBuilder.h"

class TExecuteSqlCommand;
class TQueryResult;

// The five callbacks of a concrete connection.
using tExecuteSql = std::function<bool(const QString& ASQL, TDBSQLBuilder* ASQLBuilder,
                                       TExecuteSqlCommand* aCommand)>;
using tExecuteSelect =
    std::function<std::unique_ptr<TQueryResult>(const QString& ASQL, bool doOpen, bool ReadOnly)>;
using tBeginTransaction = std::function<void()>;
using tCommitTransaction = std::function<void()>;
using tRollbackTransaction = std::function<void()>;
// The dialect of the connection's database, asked when a statement text is built.
using tSqlDialectOf = std::function<TSqlDialect()>;

// What an executor runs its work through.
struct TDbCallbacks {
    tExecuteSql ExecuteSql;
    tExecuteSelect ExecuteSelect;
    tBeginTransaction BeginTransaction;
    tCommitTransaction CommitTransaction;
    tRollbackTransaction RollbackTransaction;
    tSqlDialectOf Dialect;  // Access when unset
};

enum TExecuteCommandState { notSet, doInsert, doUpdate };
enum TCommandExecutionMode { SQL, SQLBuilder, Statement };

// Stream entries; the list owns the entries, OwnsStreams says whether they own their streams.
class TQuorSqlStreamList {
public:
    explicit TQuorSqlStreamList(bool ownsStreams = true) : fOwnsStreams(ownsStreams) {}
    void Add(std::unique_ptr<tQuorSqlStream> item);
    bool OwnsStreams() const { return fOwnsStreams; }
    void SetOwnsStreams(bool value);
    int Count() const { return int(fItems.size()); }
    tQuorSqlStream* Items(int i) const { return fItems.at(size_t(i)).get(); }
    const tQuorSqlStream* Find(const QString& tag) const;
    void Clear() { fItems.clear(); }

private:
    std::vector<std::unique_ptr<tQuorSqlStream>> fItems;
    bool fOwnsStreams;
};

class TExecuteSqlCommand {
public:
    explicit TExecuteSqlCommand(bool ownsNoFreeStreams);
    TExecuteSqlCommand(const TExecuteSqlCommand&) = delete;
    TExecuteSqlCommand& operator=(const TExecuteSqlCommand&) = delete;
    ~TExecuteSqlCommand();

    void StartInsert() { fState = doInsert; }
    void StartUpdate(const QString& aCondition) {
        fState = doUpdate;
        fBedingung = aCondition;
    }
    void StartUpdate(int anId) { StartUpdate(QStringLiteral("WHERE ID=") + QString::number(anId)); }

    // A value with a tag already present takes that value's place.
    void AddValue(std::unique_ptr<tQuorSqlValue> aValue);
    void AddStream(std::unique_ptr<tQuorSqlStream> aStream) { fStreams.Add(std::move(aStream)); }
    void AddStreamNoFree(std::unique_ptr<tQuorSqlStream> aStream) {
        fStreamsNoFree.Add(std::move(aStream));
    }
    // The stream entry of a tag in Streams, else in StreamsNoFree.
    const tQuorSqlStream* FindStream(const QString& tag) const;

    int GetLimit(int aktDurchlauf) const;
    QString GetStatement(const QString& ATable, int aktDurchlauf) const;
    bool ExecuteSQLBuilder(const QString& aTable, const QString& aWhereClauseAfter127,
                           bool aUsePreparedStatement);
    bool ExecuteStatement(const QString& ATable, const QString& aWhereClauseAfter127,
                          bool aUsePreparedStatement = false);
    void Reset();

    QString SQL;
    std::unique_ptr<TDBSQLBuilder> SQLBuilder;
    const std::vector<std::unique_ptr<tQuorSqlValue>>& Values() const { return fValues; }
    TQuorSqlStreamList& StreamsNoFree() { return fStreamsNoFree; }
    TQuorSqlStreamList& Streams() { return fStreams; }
    const QString& Bedingung() const { return fBedingung; }
    void SetBedingung(const QString& b) { fBedingung = b; }
    QString TableName;
    // The condition of the passes after a split insert, for a queued command.
    QString WhereClauseAfter127;
    TExecuteCommandState State() const { return fState; }
    int MaxColCount() const { return fColLimit; }
    void SetMaxColCount(int v) { fColLimit = v; }
    tExecuteSql OnExecuteSQL;
    TCommandExecutionMode ExecutionMode = TCommandExecutionMode::SQL;
    tBeginTransaction OnBeginTransaction;
    tCommitTransaction OnCommitTransaction;
    tRollbackTransaction OnRollbackTransaction;
    tSqlDialectOf OnDialect;

private:
    TSqlDialect Dialect() const { return OnDialect ? OnDialect() : TSqlDialect::Access; }
    bool ExecutePasses(const QString& table, const QString& whereAfter, bool usePrepared);
    std::unique_ptr<TDBSQLBuilder> BuildPass(const QString& table, int pass, bool usePrepared);

    std::vector<std::unique_ptr<tQuorSqlValue>> fValues;
    QHash<QString, int> fValuesIndices;
    TQuorSqlStreamList fStreamsNoFree;
    TQuorSqlStreamList fStreams;
    QString fBedingung;
    TExecuteCommandState fState = notSet;
    int fColLimit = 127;
};

// Reference-counted (held by std::shared_ptr); the connection owns its executor.
class IDbExecutor {
public:
    virtual ~IDbExecutor() = default;
    virtual int GetMaxColCount() = 0;
    virtual void SetMaxColCount(int value) = 0;
    virtual bool GetUsePreparedStatement() = 0;
    virtual void SetUsePreparedStatement(bool value) = 0;
    virtual bool ExecuteSql(const QString& anSql, TDBSQLBuilder* aBuilder) = 0;
    virtual std::unique_ptr<TQueryResult> ExecuteSelect(const QString& ASQL, bool doOpen,
                                                        bool ReadOnly) = 0;
    virtual void StartInsert() = 0;
    virtual void StartUpdate(const QString& bed) = 0;
    virtual void StartUpdate(int id) = 0;
    virtual void AddValue(std::unique_ptr<tQuorSqlValue> value) = 0;
    virtual void AddStream(std::unique_ptr<tQuorSqlStream> stream) = 0;
    virtual void AddStreamNoFree(std::unique_ptr<tQuorSqlStream> stream) = 0;
    virtual QString GetStatement(const QString& ATable, int aktDurchlauf) = 0;
    virtual bool ExecuteStatement(const QString& ATable, const QString& aWhereClauseAfter127) = 0;
    virtual bool ExecuteSQLBuilder(const QString& aTable, const QString& aWhereClauseAfter127) = 0;
    virtual void BeginTransaction() = 0;
    virtual void CommitTransaction() = 0;
    virtual void RollbackTransaction() = 0;
    virtual void ResetValues() = 0;
};
using IDbExecutorPtr = std::shared_ptr<IDbExecutor>;

// What both executors share: the callbacks and the prepared-statement switch.
class TDbExecutorBase : public IDbExecutor {
public:
    explicit TDbExecutorBase(TDbCallbacks callbacks) : fCallbacks(std::move(callbacks)) {}
    bool GetUsePreparedStatement() override { return fUsePreparedStatement; }
    void SetUsePreparedStatement(bool value) override { fUsePreparedStatement = value; }

protected:
    // A command that runs through the callbacks.
    std::unique_ptr<TExecuteSqlCommand> NewCommand(bool ownsNoFreeStreams) const;

    const TDbCallbacks fCallbacks;
    bool fUsePreparedStatement = false;
};
