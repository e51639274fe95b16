/*
 * Turns typed values into SQL literals or bound parameters and passes them to the current
 * executor, which runs the statements at once or through a queue. Statements come back through the
 * callbacks given to the constructor, wrapped so that a success clears fError. The usual order is
 * StartInsert or StartUpdate, the Add methods, then ExecuteStatement or ExecuteSQLBuilder.
 * fUsePreparedStatement decides the form of a value when it is added and is read again when the
 * command runs, so it must not change in between; with the async executor the run may come after
 * the execute call has returned.
 */
#include "storage/db/quordsadminbase.h"

#include <cmath>

#include "storage/db/quordsadminbase.AsyncDbExecutor.h"
#include "storage/db/quordsadminbase.SyncDbExecutor.h"

TQuorDSAdminBase::TQuorDSAdminBase(tExecuteSelect anExecuteSelect, tExecuteSql anExecuteSQL,
                                   tBeginTransaction aBeginTransaction,
                                   tCommitTransaction aCommitTransaction,
                                   tRollbackTransaction aRollbackTransaction)
    // A statement that succeeds clears the error text of an earlier one.
    : fOnExecuteSql([this, execute = std::move(anExecuteSQL)](
                        const QString& sql, TDBSQLBuilder* builder, TExecuteSqlCommand* command) {
          const bool ok = execute(sql, builder, command);
          if (ok) fError.clear();
          return ok;
      }),
      fOnExecuteSelect([this, select = std::move(anExecuteSelect)](const QString& sql, bool doOpen,
                                                                   bool readOnly) {
          std::unique_ptr<TQueryResult> result = select(sql, doOpen, readOnly);
          // A null result leaves the earlier error text in place.
          if (result) fError.clear();
          return result;
      }),
      fOnBeginTransaction(std::move(aBeginTransaction)),
      fOnCommitTransaction(std::move(aCommitTransaction)),
      fOnRollbackTransaction(std::move(aRollbackTransaction)) {
    fDbExecutor = MakeExecutor(false);
    fDbExecutor->SetMaxColCount(127);
}

TQuorDSAdminBase::~TQuorDSAdminBase() { ShutdownExecutor(); }

IDbExecutorPtr TQuorDSAdminBase::MakeExecutor(bool async) {
    // The callbacks capture this object, so an executor must not run statements after the object
    // is gone.
    TDbCallbacks callbacks{fOnExecuteSql,          fOnExecuteSelect,
                           fOnBeginTransaction,    fOnCommitTransaction,
                           fOnRollbackTransaction, [this] { return SqlDialect(); }};
    if (!async) return std::make_shared<TSyncDBExecutor>(std::move(callbacks));
    auto e = std::make_shared<TAsyncDBExecutor>(std::move(callbacks));
    // Lets the worker fetch the connection's message when a queued statement returns false.
    e->SetErrorTextSource([this] { return fError; });
    return e;
}

bool TQuorDSAdminBase::Connect() {
    if (fOnConnecting) fOnConnecting(this);
    return false;
}

bool TQuorDSAdminBase::Disconnect() {
    if (fOnDisconnecting) fOnDisconnecting(this);
    return false;
}

bool TQuorDSAdminBase::SetDatabase(const QString&, bool) { AbstractError(); }
bool TQuorDSAdminBase::SetDatabase(const QString&, const QString&, const QString&, const QString&,
                                   bool) {
    AbstractError();
}

void TQuorDSAdminBase::SetUseAsyncExecutor(bool value) {
    if (value == fUseAsyncExecutor) return;
    // Read before the switch, because the limit is kept in the executor that is about to be
    // replaced.
    const int cols = fDbExecutor->GetMaxColCount();
    IDbExecutorPtr next = MakeExecutor(value);
    // Values collected in the old executor for a command not yet executed do not move over, so
    // switch only between commands. The limit and the prepared-statement switch are carried over
    // below, since a new executor starts with its own defaults.
    fDbExecutor = next;  // the old one drains its queue as it goes
    fUseAsyncExecutor = value;
    fDbExecutor->SetMaxColCount(cols);
    fDbExecutor->SetUsePreparedStatement(fUsePreparedStatement);
}

void TQuorDSAdminBase::SetUsePreparedStatement(bool value) {
    fUsePreparedStatement = value;
    fDbExecutor->SetUsePreparedStatement(value);
    // Without prepared statements the kept one has no further use and is released.
    if (!value) resetPreparedStatement();
}

void TQuorDSAdminBase::resetPreparedStatement() { fUsedPreparedStatement.reset(); }

void TQuorDSAdminBase::SetFatalbreak(bool value) {
    fFatalbreak = value;
    // The two flags are set as opposites: turning fatal break on turns the display of SQL errors
    // off.
    fShowSQLError = !value;
}

// The storage layer has no screen; the flag is kept for the callers that read it.
void TQuorDSAdminBase::SetShowCursorWait(bool value) { fShowCursorWait = value; }

void TQuorDSAdminBase::StartInsert(int AID) {
    fDbExecutor->StartInsert();
    // An id of 0 or less adds no ID column. A given id is the first value, so in a split insert it
    // belongs to the first pass and later passes can find the row by it.
    if (AID > 0) AddInteger(QStringLiteral("ID"), AID);
}

void TQuorDSAdminBase::StartUpdate(const QString& bed) { fDbExecutor->StartUpdate(bed); }
void TQuorDSAdminBase::StartUpdate(int id) { fDbExecutor->StartUpdate(id); }

void TQuorDSAdminBase::AddVal(const QString& tag, const QString& value) {
    // The text goes into the statement unchanged when nothing is bound, so the caller must supply
    // a finished literal. BuildPass later turns the unknown type into ftString.
    AddVal(tag, value, ftUnknown);
}

void TQuorDSAdminBase::AddVal(const QString& aTag, const QString& aValue, TFieldType aFieldType) {
    fDbExecutor->AddValue(std::make_unique<tQuorSqlValue>(aTag, aValue, aFieldType));
}

void TQuorDSAdminBase::AddStr(const QString& tag, const QString& value) {
    // The form is fixed here: raw text for binding, a quoted literal for the statement text. A
    // change of the switch before execution would bind the quotes as data or put raw text into the
    // SQL.
    if (fUsePreparedStatement)
        AddVal(tag, value, ftString);  // bound as a parameter, never part of the text
    else
        AddVal(tag, detail::SqlQuotedStr(value), ftString);
}

void TQuorDSAdminBase::AddNull(const QString& tag) {
    // Bound, the text NULL would be stored as the word.
    if (fUsePreparedStatement)
        AddVariantVal(tag, Variant(), ftUnknown);
    else
        AddVal(tag, QStringLiteral("NULL"));
}

void TQuorDSAdminBase::AddInteger(const QString& tag, int value) {
    AddVal(tag, QString::number(value), ftInteger);
}

void TQuorDSAdminBase::AddReal(const QString& tag, double value) {
    // NaN and the infinities have no portable SQL literal and are stored as NULL.
    if (!std::isfinite(value))
        AddNull(tag);
    else
        AddVal(tag, detail::SqlRealText(value), ftFloat);
}

void TQuorDSAdminBase::AddBoolean(const QString& tag, bool value) {
    AddVal(tag, value ? QStringLiteral("1") : QStringLiteral("0"), ftBoolean);
}

namespace {
// A bound value carries no SQL quotes.
QString Unquoted(const QString& literal) { return literal.mid(1, literal.size() - 2); }
}  // namespace

void TQuorDSAdminBase::AddDateTime(const QString& tag, TDateTime value) {
    const QString text = detail::SqlDateTimeText(value);
    // The literal is built first in both cases, so the bound text and the text in the statement
    // have the same format.
    AddVal(tag, fUsePreparedStatement ? Unquoted(text) : text, ftDateTime);
}

// ISO forms: the user's regional format would be read differently by another workstation.
void TQuorDSAdminBase::AddDate(const QString& tag, TDateTime value) {
    const QString text = detail::SqlDateText(value);
    AddVal(tag, fUsePreparedStatement ? Unquoted(text) : text, ftDateTime);
}

void TQuorDSAdminBase::AddTime(const QString& tag, TDateTime value) {
    const QString text = detail::SqlTimeText(value);
    AddVal(tag, fUsePreparedStatement ? Unquoted(text) : text, ftDateTime);
}

void TQuorDSAdminBase::AddStream(const QString& tag, TStream* value) {
    // The column gets a placeholder, for example :DATA for the tag DATA, and the content travels
    // separately. Both entries must carry the same tag, because FindStream looks the stream up by
    // it.
    fDbExecutor->AddValue(
        std::make_unique<tQuorSqlValue>(tag, QLatin1Char(':') + tag, ftBlob, true));
    fDbExecutor->AddStream(std::make_unique<tQuorSqlStream>(tag, value, ftBlob, true));
}

void TQuorDSAdminBase::AddStreamWithoutFree(const QString& tag, TStream* value) {
    fDbExecutor->AddValue(
        std::make_unique<tQuorSqlValue>(tag, QLatin1Char(':') + tag, ftBlob, true));
    // The caller keeps ownership. The sync executor uses the stream itself, so it must live until
    // the statement has run; the async one clones it during this call.
    fDbExecutor->AddStreamNoFree(std::make_unique<tQuorSqlStream>(tag, value, ftBlob, false));
}

void TQuorDSAdminBase::AddVariantVal(const QString& aTag, const Variant& aValue,
                                     TFieldType aFieldType) {
    fDbExecutor->AddValue(std::make_unique<TQuorSqlVariantValue>(aTag, aValue, aFieldType));
}

bool TQuorDSAdminBase::ExecuteStatement(const QString& ATable,
                                        const QString& aWhereAfterMaxColReached) {
    // With the async executor true only means that the command was queued. The condition is needed
    // when an insert has more values than the column limit, which otherwise throws.
    return fDbExecutor->ExecuteStatement(ATable, aWhereAfterMaxColReached);
}

bool TQuorDSAdminBase::ExecuteSQLBuilder(const QString& aTable) {
    // The condition for the passes after a split insert comes from the member here, so it has to
    // be set before the call.
    return fDbExecutor->ExecuteSQLBuilder(aTable, fWhereClauseAfter127);
}

QString TQuorDSAdminBase::getStatement(const QString& ATable, int aktDurchlauf) {
    return fDbExecutor->GetStatement(ATable, aktDurchlauf);
}

bool TQuorDSAdminBase::ExecuteSQL(const QString& ASQL) {
    return fDbExecutor->ExecuteSql(ASQL, nullptr);
}

bool TQuorDSAdminBase::ExecuteSQL(const QString& ASQL, TDBSQLBuilder* ASQLBuilder) {
    return fDbExecutor->ExecuteSql(ASQL, ASQLBuilder);
}

bool TQuorDSAdminBase::ExecuteObject(TDBSQLBuilder* ASQLBuilder) {
    // The dialect has to be set before Statement() builds the text. As a builder is passed on, the
    // async executor waits for its queue and runs this in the caller's thread.
    ASQLBuilder->SetDialect(SqlDialect());
    return ExecuteSQL(ASQLBuilder->Statement(), ASQLBuilder);
}

void TQuorDSAdminBase::BeginTransaction() { fDbExecutor->BeginTransaction(); }
void TQuorDSAdminBase::CommitTransaction() { fDbExecutor->CommitTransaction(); }
void TQuorDSAdminBase::RollbackTransaction() { fDbExecutor->RollbackTransaction(); }

bool TQuorDSAdminBase::ReportSqlError(const QString&) {
    // With a handler the caller gets false and goes on; without one the error is thrown. Thrown
    // from a statement callback on the async worker, it ends that worker and the commands still
    // queued are dropped.
    if (fOnError) {
        const QString text = fError.isEmpty() ? QStringLiteral("Error performing SQL")
                                              : QStringLiteral("Error performing SQL: ") + fError;
        fOnError(this, text);
        return false;
    }
    throw Exception(fError);
}
