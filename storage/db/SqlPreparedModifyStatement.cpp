/*
 * Builds one parameterised INSERT, UPDATE or DELETE for a table from the columns the database
 * reports, then runs it repeatedly with values assigned by field name. Prepare reads the columns,
 * composes the text and ties each column to its parameter; the setters and Execute call it on
 * demand. Item finds a column by name and remembers its position to speed up the next search.
 * Changing the statement type discards the prepared state, including assigned values, so they must
 * be set again before Execute.
 */
#include "storage/db/SqlPreparedModifyStatement.h"

#include "storage/db/dbSQLBuilder.h"

TSqlPreparedModifyStatement::TSqlPreparedModifyStatement(TQuorDbConnection* aConnection,
                                                         TSqlPreparedModifyStatementType aType,
                                                         const QString& aTablename,
                                                         const QStringList& aPrimaryColumns,
                                                         bool aGetInsertedId)
    : fDbConnection(aConnection),
      fTablename(aTablename),
      fPrimaryColumns(aPrimaryColumns),
      fType(aType),
      fGetInsertedId(aGetInsertedId) {}

TSqlPreparedModifyStatement::~TSqlPreparedModifyStatement() { UnPrepare(); }

std::unique_ptr<TQueryResult> TSqlPreparedModifyStatement::CreateQuery(const QString& text,
                                                                       bool prepared) {
    std::unique_ptr<TQueryResult> q = fDbConnection->CreateQueryResult(text, false);
    if (prepared) q->SetPrepared(true);
    if (q->SupportsCursorLocation()) q->SetCursorLocation(clUseServer);
    return q;
}

void TSqlPreparedModifyStatement::UnPrepare() {
    // fParams points into the dataset of fStatement, so it is cleared before its owner is
    // destroyed.
    fParams = nullptr;
    fStatement.reset();
    fLastIDQuery.reset();
    fIsPrepared = false;
    fFieldDefs.clear();
    fNextItem = 0;
    fFieldnames.clear();
    fText.clear();
    fLastInsertedId = 0;
}

bool TSqlPreparedModifyStatement::Prepare() {
    UnPrepare();
    const TSqlDialect dialect = fDbConnection->SqlDialect();
    const QString table = detail::SqlIdentifier(fTablename, dialect);
    {
        // The condition is never true, so the query brings column definitions but no rows. The
        // block ends its life before the real statement is created.
        std::unique_ptr<TQueryResult> fields = CreateQuery(
            QStringLiteral("SELECT * FROM ") + table + QStringLiteral(" WHERE 0=1"), false);
        TDbDataSet* ds = fields->AsDataset();
        ds->Open();
        for (int i = 0; i < ds->FieldCount(); ++i) {
            const TFieldDef& def = ds->FieldDef(i);
            auto item = std::make_unique<TSqlMdyFielddefItem>();
            item->Fieldname = def.Name;
            item->Datatype = def.DataType;
            item->Required = def.Required;
            fFieldDefs.emplace_back(def.Name.toLower(), std::move(item));
            fFieldnames.append(def.Name);
        }
    }
    QStringList lowered;
    for (const auto& [key, item] : fFieldDefs) lowered.append(key);
    // Columns "Name" and "NAME" both lower to "name": one duplicate is removed, the flag becomes
    // false, and Item then searches from the first column every time.
    fUniqueKeys = lowered.removeDuplicates() == 0;
    for (const QString& key : fPrimaryColumns)
        if (TSqlMdyFielddefItem* item = Item(key)) item->Primary = true;

    QStringList cols, params, sets, keys;
    for (size_t i = 0; i < fFieldDefs.size(); ++i) {
        const TSqlMdyFielddefItem& item = *fFieldDefs[i].second;
        // The parameter number is the column's index, even when columns are left out. For columns
        // Id (auto-increment key) and Name, the insert uses only :P1, while the update sets Name
        // from :P1 where Id equals :P0.
        const QString p = QStringLiteral(":P") + QString::number(i);
        const QString name = detail::SqlIdentifier(item.Fieldname, dialect);
        // Keys are collected before the auto-increment test, so such a column can still identify
        // the row in a WHERE clause.
        if (item.Primary) keys.append(name + QLatin1Char('=') + p);
        if (item.Datatype == ftAutoInc) continue;  // the database assigns it
        cols.append(name);
        params.append(p);
        // A key column that is not auto-increment appears in both SET and WHERE with the same
        // parameter, so an update finds its row by the new key value and cannot rename a key.
        sets.append(name + QLatin1Char('=') + p);
    }
    switch (fType) {
        case mst_Insert:
            if (!cols.isEmpty())
                fText = QStringLiteral("INSERT INTO ") + table + QLatin1Char('(') +
                        cols.join(QLatin1Char(',')) + QStringLiteral(") VALUES(") +
                        params.join(QLatin1Char(',')) + QLatin1Char(')');
            break;
        case mst_Update:
            // Without key columns the text stays empty and Prepare fails, since an UPDATE or
            // DELETE with no WHERE clause would touch the whole table.
            if (!sets.isEmpty() && !keys.isEmpty())
                fText = QStringLiteral("UPDATE ") + table + QStringLiteral(" SET ") +
                        sets.join(QLatin1Char(',')) + QStringLiteral(" WHERE ") +
                        keys.join(QStringLiteral(" AND "));
            break;
        case mst_Delete:
            if (!keys.isEmpty())
                fText = QStringLiteral("DELETE FROM ") + table + QStringLiteral(" WHERE ") +
                        keys.join(QStringLiteral(" AND "));
            break;
    }
    if (fText.isEmpty()) return false;
    fStatement = CreateQuery(fText, true);
    fParams = fStatement->AsDataset();
    for (size_t i = 0; i < fFieldDefs.size(); ++i) {
        TSqlMdyFielddefItem& item = *fFieldDefs[i].second;
        const QString p = QStringLiteral("P") + QString::number(i);
        // A column whose parameter is not accepted keeps an empty Paramname, which makes Assign
        // refuse it. One accepted parameter is enough to count as prepared.
        if (fStatement->SetParameterType(p, item.Datatype)) {
            item.Paramname = p;
            // Found once: a row's values then go to their parameters without a search by name.
            if (const TDbParam* param = fParams ? fParams->FindParam(p) : nullptr)
                item.ParamIndex = int(param - fParams->Params().data());
            fIsPrepared = true;
        }
    }
    return fIsPrepared;
}

void TSqlPreparedModifyStatement::SetStatementType(TSqlPreparedModifyStatementType value) {
    // Setting the current type again keeps the prepared statement and its values; only a real
    // change drops them.
    if (value == fType) return;
    fType = value;
    UnPrepare();
}

namespace {
// Whether name lowered is key, without making the lowered text for ASCII names.
bool IsLoweredName(const QString& key, const QString& name) {
    const qsizetype n = name.size();
    if (key.size() != n) return false;
    const char16_t* k = reinterpret_cast<const char16_t*>(key.constData());
    const char16_t* s = reinterpret_cast<const char16_t*>(name.constData());
    for (qsizetype i = 0; i < n; ++i) {
        char16_t c = s[i];
        // Outside ASCII the A to Z shift is not enough, so the whole name is lowered with toLower,
        // as Prepare did for the key.
        if (c >= 0x80) return key == name.toLower();
        if (c >= 'A' && c <= 'Z') c += 'a' - 'A';
        if (k[i] != c) return false;
    }
    return true;
}
}  // namespace

TSqlMdyFielddefItem* TSqlPreparedModifyStatement::Item(const QString& aFieldname) {
    // Rows are mostly filled field by field in one order: the search starts after the last
    // field found, unless two names are the same once lowered and the first must win.
    const size_t n = fFieldDefs.size();
    const size_t start = fUniqueKeys && fNextItem < n ? fNextItem : 0;
    // A caller names its fields with the same texts row after row: a name that is the very
    // text last found for the field is the field.
    if (start < n) {
        TSqlMdyFielddefItem* item = fFieldDefs[start].second.get();
        // Comparing addresses avoids reading the characters. LastName shares the caller's buffer
        // and keeps it alive, so another text cannot take over that address meanwhile. Null names
        // are excluded because they could match a LastName that was never set.
        if (item->LastName.constData() == aFieldname.constData() &&
            item->LastName.size() == aFieldname.size() && !aFieldname.isNull()) {
            fNextItem = start + 1;
            return item;
        }
    }
    // The counter k limits the search to one full round while i wraps: with three columns and a
    // start of 2, the order is 2, 0, 1.
    for (size_t k = 0, i = start; k < n; ++k, i = i + 1 == n ? 0 : i + 1) {
        if (IsLoweredName(fFieldDefs[i].first, aFieldname)) {
            fNextItem = i + 1;
            TSqlMdyFielddefItem* item = fFieldDefs[i].second.get();
            item->LastName = aFieldname;
            return item;
        }
    }
    return nullptr;
}

bool TSqlPreparedModifyStatement::SetValue(const QString& aFieldname, const Variant& value) {
    return Assign(aFieldname, Variant(value));
}

bool TSqlPreparedModifyStatement::Assign(const QString& aFieldname, Variant&& value) {
    if (!fIsPrepared && !Prepare()) return false;
    TSqlMdyFielddefItem* item = Item(aFieldname);
    if (!item || item->Paramname.isEmpty()) return false;
    // The cast turns a negative index into a huge number, so this one test also sends an index
    // that was never found to the assignment by name below.
    if (fParams && size_t(item->ParamIndex) < fParams->Params().size()) {
        fParams->Params()[size_t(item->ParamIndex)].Value = std::move(value);
        return true;
    }
    return fStatement->SetParameterValue(item->Paramname, value);
}

bool TSqlPreparedModifyStatement::SetDateTimeValue(const QString& aFieldname, TDateTime value) {
    return SetValue(aFieldname, Variant(DateTimeToQDateTime(value)));
}

bool TSqlPreparedModifyStatement::SetNull(const QString& aFieldname) {
    if (!fIsPrepared && !Prepare()) return false;
    // An empty name means every column that has a parameter; a given name goes through the usual
    // assignment.
    if (!aFieldname.isEmpty()) return SetValue(aFieldname, Variant());
    bool any = false;
    // The call stands before "|| any" so that it runs for each parameter; the other way round, the
    // first success would skip the rest.
    for (auto& [k, item] : fFieldDefs)
        if (!item->Paramname.isEmpty())
            any = fStatement->SetParameterValue(item->Paramname, Variant()) || any;
    return any;
}

const QStringList& TSqlPreparedModifyStatement::GetFieldnames() {
    // Prepare collects the names before it composes the text, so they are available even when no
    // statement can be built. The returned list is a member that UnPrepare empties, for instance
    // on a change of type.
    if (!fIsPrepared) Prepare();
    return fFieldnames;
}

TSqlPreparedModifyStatementExecuteResult TSqlPreparedModifyStatement::Execute() {
    TSqlPreparedModifyStatementExecuteResult r;
    // A result of -1 tells the caller that nothing ran, as distinct from 0, a statement that
    // matched no row.
    r.RowsAffected = -1;
    r.StatementType = fType;
    fLastInsertedId = 0;
    if (!fIsPrepared && !Prepare()) return r;
    r.RowsAffected = fStatement->ExecSql(false);
    r.StatementType = fType;
    if (fType == mst_Insert && fGetInsertedId) {
        // The id query is created once and kept until UnPrepare; opening and closing it around
        // each insert fetches a fresh id. If it answers no row, the id stays 0.
        if (!fLastIDQuery)
            fLastIDQuery = CreateQuery(fDbConnection->GetSelectStatementForLastInsertedId(), true);
        TDbDataSet* ds = fLastIDQuery->AsDataset();
        ds->Open();
        if (!ds->Eof() && ds->FieldCount() > 0)
            fLastInsertedId = fLastIDQuery->GetFieldAsIntegerViaIndex(0);
        ds->Close();
    }
    return r;
}

TSqlPreparedModifyStatementExecuteResult TSqlPreparedModifyStatement::ExecuteUpdateOrAdd(
    const TSqlPreparedModifyStatementProc& aFillInProc) {
    // Two writers could both find the row missing and both insert it: the update and the
    // insert run in one transaction, which takes the write lock before the update.
    const bool own = !fDbConnection->InTransaction();
    // A transaction the caller already opened is joined, and its commit or rollback remains the
    // caller's business.
    if (own) fDbConnection->BeginTransaction();
    try {
        SetStatementType(mst_Update);
        aFillInProc(*this);
        TSqlPreparedModifyStatementExecuteResult r = Execute();
        // Only a definite 0 leads to the insert. A -1, such as when the update could not be
        // prepared, is returned as it is.
        if (r.RowsAffected == 0) {
            SetStatementType(mst_Insert);
            // The change of type threw away the values, so the callback runs a second time and
            // must be able to supply the same row again.
            aFillInProc(*this);
            r = Execute();
        }
        if (own) fDbConnection->CommitTransaction();
        return r;
    } catch (...) {
        if (own) {
            // An error from the rollback is swallowed so that the rethrow below still delivers the
            // original exception.
            try {
                fDbConnection->RollbackTransaction();
            } catch (...) {
            }
        }
        throw;
    }
}
