#pragma once
// TSqlPreparedModifyStatement: writes rows of one table through a prepared INSERT, UPDATE or
// DELETE with parameters P0, P1, ..., set by field name. The fields come from the database.

#include <QHash>
#include <QStringList>
#include <functional>
#include <memory>

#include "storage/db/quordsadminAdo.LocalDb.h"

enum TSqlPreparedModifyStatementType { mst_Insert, mst_Update, mst_Delete };

struct TSqlPreparedModifyStatementExecuteResult {
    TSqlPreparedModifyStatementType StatementType = mst_Insert;
    int32_t RowsAffected = -1;
};

class TSqlPreparedModifyStatement;
using TSqlPreparedModifyStatementProc = std::function<void(TSqlPreparedModifyStatement&)>;

class TSqlMdyFielddefItem : public TObject {
public:
    QString Fieldname;
    QString Paramname;
    TFieldType Datatype = ftUnknown;
    bool Required = false;
    bool Primary = false;
    int ParamIndex = -1;  // of Paramname in the statement's dataset
    QString LastName;     // the caller's text this field was last found by
};

class TSqlPreparedModifyStatement : public TObject {
public:
    TSqlPreparedModifyStatement(TQuorDbConnection* aConnection,
                                TSqlPreparedModifyStatementType aType, const QString& aTablename,
                                const QStringList& aPrimaryColumns, bool aGetInsertedId);
    ~TSqlPreparedModifyStatement() override;

    bool Prepare();
    void UnPrepare();
    void SetStatementType(TSqlPreparedModifyStatementType value);
    TSqlPreparedModifyStatementType StatementType() const { return fType; }
    bool SetValue(const QString& aFieldname, int value) {
        return Assign(aFieldname, Variant(value));
    }
    bool SetValue(const QString& aFieldname, const QString& value) {
        return Assign(aFieldname, Variant(value));
    }
    bool SetValue(const QString& aFieldname, const char* value) {
        return Assign(aFieldname, Variant(QString::fromUtf8(value)));
    }
    bool SetValue(const QString& aFieldname, double value) {
        return Assign(aFieldname, Variant(value));
    }
    bool SetDateTimeValue(const QString& aFieldname, TDateTime value);
    bool SetValue(const QString& aFieldname, const Variant& value);
    // An empty name nulls every parameter; answers whether a parameter was set.
    bool SetNull(const QString& aFieldname);
    const QStringList& GetFieldnames();
    const QStringList& Fieldnames() { return GetFieldnames(); }
    TSqlPreparedModifyStatementExecuteResult Execute();
    // Update, and insert when no row was updated, in one transaction unless the caller's
    // transaction is open already.
    TSqlPreparedModifyStatementExecuteResult ExecuteUpdateOrAdd(
        const TSqlPreparedModifyStatementProc& aFillInProc);

    const QString& Tablename() const { return fTablename; }
    int LastInsertedId() const { return fLastInsertedId; }
    bool IsPrepared() const { return fIsPrepared; }
    // The statement text of the current kind (empty until prepared).
    const QString& StatementText() const { return fText; }

private:
    std::unique_ptr<TQueryResult> CreateQuery(const QString& text, bool prepared);
    TSqlMdyFielddefItem* Item(const QString& aFieldname);
    bool Assign(const QString& aFieldname, Variant&& value);

    TQuorDbConnection* fDbConnection;
    QString fTablename;
    QStringList fPrimaryColumns;
    QStringList fFieldnames;
    TSqlPreparedModifyStatementType fType;
    std::vector<std::pair<QString, std::unique_ptr<TSqlMdyFielddefItem>>> fFieldDefs;
    size_t fNextItem = 0;
    bool fUniqueKeys = false;
    std::unique_ptr<TQueryResult> fStatement;
    TDbDataSet* fParams = nullptr;  // fStatement's dataset, whose parameters the values fill
    std::unique_ptr<TQueryResult> fLastIDQuery;
    bool fGetInsertedId;
    int fLastInsertedId = 0;
    bool fIsPrepared = false;
    QString fText;
};
