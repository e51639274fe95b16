/*
 * Collects the values and streams of one INSERT or UPDATE and sends them to the database in passes
 * of at most fColLimit columns. ExecuteSQLBuilder calls ExecutePasses, which has BuildPass make a
 * builder for each slice and hands its text to OnExecuteSQL. A split INSERT goes on as UPDATEs of
 * the same row, so the command's state and condition change while it runs. It is reset at the end,
 * whatever the outcome. TDbExecutorBase creates such commands already wired to the connection's
 * callbacks.
 */
#include "storage/db/quordsadminbase.baseDbExecutor.h"

#include <QRegularExpression>

namespace {
// The update passes take the command's condition without its leading WHERE, which the
// builder writes itself; the keyword may come in any case.
QString WithoutLeadingWhere(const QString& condition) {
    // The word boundary leaves a column name that merely begins with these letters untouched. "
    // where ID=5" becomes "ID=5"; a condition without the keyword is only trimmed.
    static const QRegularExpression where(QStringLiteral(R"(^\s*WHERE\b)"),
                                          QRegularExpression::CaseInsensitiveOption);
    QString r = condition;
    return r.remove(where).trimmed();
}
}  // namespace

void TQuorSqlStreamList::Add(std::unique_ptr<tQuorSqlStream> item) {
    // The list decides about ownership and overrides what the entry was created with. This is how
    // a cloned stream that came in as not owned is still freed in a list that owns its streams.
    item->ownsStream = fOwnsStreams;
    fItems.push_back(std::move(item));
}

void TQuorSqlStreamList::SetOwnsStreams(bool value) {
    fOwnsStreams = value;
    for (auto& i : fItems) i->ownsStream = value;
}

const tQuorSqlStream* TQuorSqlStreamList::Find(const QString& tag) const {
    // The comparison is case-sensitive, and of several entries with one tag the first added is
    // returned.
    for (const auto& i : fItems)
        if (i->Tag == tag) return i.get();
    return nullptr;
}

TExecuteSqlCommand::TExecuteSqlCommand(bool ownsNoFreeStreams)
    : fStreamsNoFree(ownsNoFreeStreams), fStreams(true) {}

TExecuteSqlCommand::~TExecuteSqlCommand() = default;

void TExecuteSqlCommand::AddValue(std::unique_ptr<tQuorSqlValue> aValue) {
    // A row has a handful of values: they are searched in place, and an index of the tags
    // is made only for wide rows.
    constexpr size_t kIndexFrom = 32;
    if (fValues.size() < kIndexFrom) {
        for (auto& v : fValues)
            if (v->Tag == aValue->Tag) {
                // The replacement keeps the old position, so the column order and the positions in
                // fValuesIndices stay valid.
                v = std::move(aValue);
                return;
            }
        fValues.push_back(std::move(aValue));
        // The 32nd value triggers the index over all 32. From the 33rd on, the code below looks
        // tags up there and must enter each new one.
        if (fValues.size() == kIndexFrom)
            for (size_t i = 0; i < fValues.size(); ++i)
                fValuesIndices.insert(fValues[i]->Tag, int(i));
        return;
    }
    auto it = fValuesIndices.constFind(aValue->Tag);
    if (it != fValuesIndices.constEnd()) {
        fValues[size_t(*it)] = std::move(aValue);
        return;
    }
    fValuesIndices.insert(aValue->Tag, int(fValues.size()));
    fValues.push_back(std::move(aValue));
}

const tQuorSqlStream* TExecuteSqlCommand::FindStream(const QString& tag) const {
    if (const tQuorSqlStream* s = fStreams.Find(tag)) return s;
    return fStreamsNoFree.Find(tag);
}

// Returns the end, exclusive, of a pass's slice. With 300 values and a limit of 127 the passes 0,
// 1 and 2 end at 127, 254 and 300.
int TExecuteSqlCommand::GetLimit(int aktDurchlauf) const {
    const int n = int(fValues.size());
    if (n <= fColLimit) return n;
    return std::min((aktDurchlauf + 1) * fColLimit, n);
}

QString TExecuteSqlCommand::GetStatement(const QString& ATable, int aktDurchlauf) const {
    if (fState == notSet) return QString();
    const int from = fColLimit > 0 ? aktDurchlauf * fColLimit : 0;
    const int to = GetLimit(aktDurchlauf);
    const TSqlDialect dialect = Dialect();
    QStringList tags, vals, sets;
    for (int i = from; i < to; ++i) {
        const tQuorSqlValue& v = *fValues[size_t(i)];
        const QString name = detail::SqlIdentifier(v.Tag, dialect);
        tags.append(name);
        // The text is inserted as it stands, so it must already be an SQL literal or a
        // placeholder.
        vals.append(v.Value);
        sets.append(name + QLatin1Char('=') + v.Value);
    }
    const QString table = detail::SqlIdentifier(ATable, dialect);
    if (fState == doInsert)
        return QStringLiteral("INSERT INTO ") + table + QStringLiteral(" (") +
               tags.join(QStringLiteral(", ")) + QStringLiteral(") values (") +
               vals.join(QStringLiteral(", ")) + QLatin1Char(')');
    // The condition is appended as stored, including its WHERE, unlike in BuildPass. This method
    // does not change the state, so for an insert each pass gives INSERT text.
    return QStringLiteral("UPDATE ") + table + QStringLiteral(" set ") +
           sets.join(QStringLiteral(", ")) + QLatin1Char(' ') + fBedingung;
}

std::unique_ptr<TDBSQLBuilder> TExecuteSqlCommand::BuildPass(const QString& table, int pass,
                                                             bool usePrepared) {
    auto b = std::make_unique<TDBSQLBuilder>(table);
    b->SetDialect(Dialect());
    if (fState == doInsert)
        b->StartInsert();
    else if (fState == doUpdate)
        b->StartUpdate(WithoutLeadingWhere(fBedingung));
    b->SetValuesAsParams(usePrepared);
    const int from = pass * fColLimit;
    const int to = GetLimit(pass);
    // Each value belongs to one pass and the command is reset after the last: the values
    // move into the pass's builder instead of being copied per row.
    for (int i = from; i < to && b->Initialized(); ++i) {
        std::unique_ptr<tQuorSqlValue>& v = fValues[size_t(i)];
        // A plain value of unknown type is treated as a string, while a variant value keeps
        // ftUnknown.
        if (!v->AsVariant() && v->FieldType == ftUnknown) v->FieldType = ftString;
        // From here on the entry in fValues is null, also while OnExecuteSQL runs. A callback must
        // take the values from the builder, not from Values().
        b->AddValue(std::move(v));
    }
    return b;
}

bool TExecuteSqlCommand::ExecutePasses(const QString& table, const QString& whereAfter,
                                       bool usePrepared) {
    if (fColLimit <= 0) fColLimit = 127;
    const int n = int(fValues.size());
    // Rounds up: 300 values with a limit of 127 give 426 / 127 = 3 passes, and 254 give exactly 2.
    // No values still give one pass.
    const int passes = n <= fColLimit ? 1 : (n + fColLimit - 1) / fColLimit;
    // The passes after a split INSERT update "the same row": without a condition they
    // would write every row of the table.
    if (fState == doInsert && passes > 1 && whereAfter.trimmed().isEmpty())
        throw Exception(QStringLiteral("TExecuteSqlCommand: an insert of %1 values needs a "
                                       "condition for the columns after %2.")
                            .arg(n)
                            .arg(fColLimit));
    bool result = true;
    for (int p = 0; p < passes; ++p) {
        std::unique_ptr<TDBSQLBuilder> b = BuildPass(table, p, usePrepared);
        const QString stmt = b->Statement();
        result = OnExecuteSQL ? OnExecuteSQL(stmt, b.get(), this) : false;
        // No transaction is begun here, so passes that already succeeded stay written unless the
        // caller has opened one and rolls it back.
        if (!result) break;
        // The row exists after the first pass; the remaining columns are added by UPDATE with the
        // caller's condition. A command that began as an UPDATE keeps its own condition and
        // ignores whereAfter.
        if (p == 0 && fState == doInsert) {
            fBedingung = whereAfter;
            fState = doUpdate;
        }
    }
    return result;
}

bool TExecuteSqlCommand::ExecuteSQLBuilder(const QString& aTable,
                                           const QString& aWhereClauseAfter127,
                                           bool aUsePreparedStatement) {
    // The destructor also runs when a pass throws. Resetting earlier would be wrong: the async
    // worker passes the command's own TableName and WhereClauseAfter127 by reference, and Reset
    // clears both.
    struct ResetAtEnd {
        TExecuteSqlCommand* c;
        ~ResetAtEnd() { c->Reset(); }
    } reset{this};
    return ExecutePasses(aTable, aWhereClauseAfter127, aUsePreparedStatement);
}

bool TExecuteSqlCommand::ExecuteStatement(const QString& ATable,
                                          const QString& aWhereClauseAfter127,
                                          bool aUsePreparedStatement) {
    // Takes the same route as the builder variant, so the text that is executed comes from
    // TDBSQLBuilder and not from GetStatement.
    return ExecuteSQLBuilder(ATable, aWhereClauseAfter127, aUsePreparedStatement);
}

void TExecuteSqlCommand::Reset() {
    SQL.clear();
    SQLBuilder.reset();
    fValues.clear();
    // Must go together with fValues, since old positions would point past the end or at other
    // values. The callbacks, the column limit and ExecutionMode survive a reset.
    fValuesIndices.clear();
    fStreams.Clear();
    fStreamsNoFree.Clear();
    fBedingung.clear();
    TableName.clear();
    WhereClauseAfter127.clear();
    fState = notSet;
}

std::unique_ptr<TExecuteSqlCommand> TDbExecutorBase::NewCommand(bool ownsNoFreeStreams) const {
    auto c = std::make_unique<TExecuteSqlCommand>(ownsNoFreeStreams);
    c->OnExecuteSQL = fCallbacks.ExecuteSql;
    c->OnBeginTransaction = fCallbacks.BeginTransaction;
    c->OnCommitTransaction = fCallbacks.CommitTransaction;
    c->OnRollbackTransaction = fCallbacks.RollbackTransaction;
    c->OnDialect = fCallbacks.Dialect;
    return c;
}
