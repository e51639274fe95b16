#include "storage/db/dbSQLBuilder.h"

#include <algorithm>
#include <cmath>

namespace detail {
// Made in one piece: the value interface quotes every text of every row.
QString SqlQuotedStr(const QString& value) {
    const qsizetype n = value.size();
    const qsizetype quotes = value.count(QLatin1Char('\''));
    QString r(n + quotes + 2, Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(r.data());
    const char16_t* in = reinterpret_cast<const char16_t*>(value.constData());
    *out++ = u'\'';
    if (quotes == 0) {
        std::copy(in, in + n, out);
        out += n;
    } else {
        for (qsizetype i = 0; i < n; ++i) {
            *out++ = in[i];
            if (in[i] == u'\'') *out++ = u'\'';
        }
    }
    *out = u'\'';
    return r;
}

QString SqlRealText(double value) {
    if (!std::isfinite(value)) return QStringLiteral("NULL");
    const double scaled = value * 1e8;
    if (std::fabs(scaled) < 9.0e15) {
        // Exact integer arithmetic on the rounded value avoids a second rounding in printing;
        // written by hand, as the value interface makes one per value and row.
        const long long r = std::llround(scaled);
        unsigned long long a = r < 0 ? 0ULL - (unsigned long long)r : (unsigned long long)r;
        char buf[32];
        char* end = buf + sizeof buf;
        char* p = end;
        unsigned long long frac = a % 100000000ULL;
        a /= 100000000ULL;
        if (frac != 0) {
            int digits = 8;
            while (frac % 10 == 0) {
                frac /= 10;
                --digits;
            }
            while (digits-- > 0) {
                *--p = char('0' + frac % 10);
                frac /= 10;
            }
            *--p = '.';
        }
        do {
            *--p = char('0' + a % 10);
            a /= 10;
        } while (a != 0);
        // A value that rounds to zero is written without a sign.
        if (r < 0) *--p = '-';
        return QString::fromLatin1(p, end - p);
    }
    QString s = QString::number(value, 'f', 8);
    while (s.endsWith(QLatin1Char('0'))) s.chop(1);
    if (s.endsWith(QLatin1Char('.'))) s.chop(1);
    if (s == QStringLiteral("-0")) s = QStringLiteral("0");
    return s;
}

QString SqlDateTimeText(TDateTime value) {
    int y, mo, d, h, mi, sec, ms;
    DecodeDate(value, y, mo, d);
    QString r = QString::asprintf("'%04d-%02d-%02d", y, mo, d);
    if (value - std::trunc(value) > 0) {
        DecodeTime(value, h, mi, sec, ms);
        r += QString::asprintf(" %02d:%02d:%02d", h, mi, sec);
    }
    return r + QLatin1Char('\'');
}

QString SqlDateText(TDateTime value) {
    int y, mo, d;
    DecodeDate(value, y, mo, d);
    return QString::asprintf("'%04d-%02d-%02d'", y, mo, d);
}

QString SqlTimeText(TDateTime value) {
    int h, mi, sec, ms;
    DecodeTime(value, h, mi, sec, ms);
    return QString::asprintf("'%02d:%02d:%02d'", h, mi, sec);
}

// Dotted parts of [A-Za-z_][A-Za-z0-9_]*; like the pattern "$" it has always been checked
// with, one line feed may end the name. Runs for every column of every statement.
bool IsPlainSqlName(const QString& name) {
    qsizetype n = name.size();
    if (n > 0 && name[n - 1] == QLatin1Char('\n')) --n;
    bool partStart = true;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = name[i].unicode();
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
        if (partStart) {
            if (!letter) return false;
            partStart = false;
        } else if (c == '.') {
            partStart = true;
        } else if (!letter && !(c >= '0' && c <= '9')) {
            return false;
        }
    }
    return n > 0 && !partStart;
}

QString SqlIdentifier(const QString& name, TSqlDialect dialect) {
    if (IsPlainSqlName(name)) return name;
    QString r = name;
    if (dialect == TSqlDialect::Access) {
        r.replace(QLatin1Char(']'), QStringLiteral("]]"));
        return QLatin1Char('[') + r + QLatin1Char(']');
    }
    r.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + r + QLatin1Char('"');
}

QString SqlTextWithoutNul(const QString& sql, TSqlDialect dialect) {
    if (!sql.contains(QChar(0))) return sql;
    const QString nul = dialect == TSqlDialect::Access      ? QStringLiteral("'&Chr(0)&'")
                        : dialect == TSqlDialect::SqlServer ? QStringLiteral("'+NCHAR(0)+'")
                                                            : QStringLiteral("'||char(0)||'");
    QString out;
    out.reserve(sql.size() + 16);
    // Where a text, a quoted name or a comment ends, so that a quote inside any of them is
    // not taken for the start of a text.
    char16_t close = 0;
    const qsizetype n = sql.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = sql[i].unicode();
        const char16_t next = i + 1 < n ? sql[i + 1].unicode() : 0;
        if (close == 0) {
            if (c == '\'' || c == '"' || c == '`')
                close = c;
            else if (c == '[')
                close = ']';
            else if (c == '-' && next == '-')
                close = '\n';
            else if (c == '/' && next == '*')
                close = '*';
        } else if (c == 0 && close == '\'') {
            out += nul;
            continue;
        } else if (close == '*' ? c == '*' && next == '/' : c == close) {
            if (close == '*') out += sql[i++];
            close = 0;
        }
        out += sql[i];
    }
    return out;
}
}  // namespace detail

// ---- tQuorSqlStream ------------------------------------------------------------------------

tQuorSqlStream::~tQuorSqlStream() {
    if (ownsStream) delete Stream;
}

std::unique_ptr<tQuorSqlStream> tQuorSqlStream::Clone() const {
    auto c = std::make_unique<tQuorSqlStream>(Tag, nullptr, FieldType, ownsStream);
    c->valuew = valuew;
    c->value = value;
    if (Stream) {
        auto copy = std::make_unique<TMemoryStream>();
        const int64_t pos = Stream->Position();
        copy->CopyFrom(*Stream, 0);
        Stream->SetPosition(pos);
        copy->SetPosition(pos);
        c->Stream = copy.release();
        c->ownsStream = true;
    }
    return c;
}

bool tQuorSqlStream::HasContent() const { return Stream ? Stream->Size() > 0 : false; }

QByteArray tQuorSqlStream::Content() const {
    if (!Stream) return QByteArray();
    const int64_t pos = Stream->Position();
    Stream->SetPosition(0);
    QByteArray bytes = Stream->ReadAll();
    Stream->SetPosition(pos);
    return bytes;
}

// ---- terms ---------------------------------------------------------------------------------

TDBSQLTerm::TDBSQLTerm() : fTerms(std::make_unique<TDBSQLTerms>()) {}
TDBSQLTerm::~TDBSQLTerm() = default;

bool TDBSQLTerm::HasValue() const {
    if (!Value.isEmpty()) return true;
    for (int i = 0; i < fTerms->Count(); ++i)
        if (fTerms->GetItem(i)->HasValue()) return true;
    return false;
}

TDBSQLTerm* TDBSQLTerms::Add() { return Add(QString(), op_and); }
TDBSQLTerm* TDBSQLTerms::Add(const QString& AValue) { return Add(AValue, op_and); }
TDBSQLTerm* TDBSQLTerms::Add(const QString& AValue, TDBSQLOperation AOperation) {
    auto t = std::make_unique<TDBSQLTerm>();
    t->Value = AValue;
    t->Operation = AOperation;
    fItems.push_back(std::move(t));
    return fItems.back().get();
}

namespace {
QString OperationText(TDBSQLOperation op) {
    return op == op_or ? QStringLiteral(" OR ") : QStringLiteral(" AND ");
}

void AppendTerm(QString& out, const TDBSQLTerm& term, bool last) {
    if (!term.Value.isEmpty()) {
        out += QStringLiteral(" (") + term.Value + QStringLiteral(") ");
        if (!last) out += OperationText(term.Operation);
    }
    const TDBSQLTerms& nested = term.Terms();
    std::vector<const TDBSQLTerm*> used;
    for (int i = 0; i < nested.Count(); ++i)
        if (nested.GetItem(i)->HasValue()) used.push_back(nested.GetItem(i));
    if (!used.empty()) {
        out += QLatin1Char('(');
        for (size_t i = 0; i < used.size(); ++i) AppendTerm(out, *used[i], i + 1 == used.size());
        out += QLatin1Char(')');
        if (!last) out += OperationText(term.Operation);
    }
}
}  // namespace

// ---- TDBSQLBuilder -------------------------------------------------------------------------

TDBSQLBuilder::TDBSQLBuilder(const QString& ATable) : fTable(ATable) {}
TDBSQLBuilder::~TDBSQLBuilder() = default;

void TDBSQLBuilder::Start(TDBSQLExecuteType type, const char* who) {
    if (fValues)
        throw Exception(QStringLiteral("TDBSQLBuilder.%1: fValues already initialized.")
                            .arg(QLatin1String(who)));
    if (fStreams)
        throw Exception(QStringLiteral("TDBSQLBuilder.%1: fStreams already initialized.")
                            .arg(QLatin1String(who)));
    fValues = std::make_unique<std::vector<std::unique_ptr<tQuorSqlValue>>>();
    fStreams = std::make_unique<std::vector<std::unique_ptr<tQuorSqlStream>>>();
    fExecuteType = type;
    fInitialized = true;
    fHasVariantValues = false;
}

void TDBSQLBuilder::StartInsert() { Start(sql_insert, "StartInsert"); }

void TDBSQLBuilder::StartUpdate(const QString& ATerm) {
    Start(sql_update, "StartUpdate");
    if (!ATerm.isEmpty()) fTerms.Add(ATerm, op_and);
}

void TDBSQLBuilder::StartUpdate(int AID) {
    StartUpdate(QStringLiteral("ID=") + QString::number(AID));
}

void TDBSQLBuilder::Append(std::unique_ptr<tQuorSqlValue> v, const char* who) {
    if (!fValues) throw Exception(QString::fromLatin1(who));
    fValues->push_back(std::move(v));
}

void TDBSQLBuilder::AddVal(const QString& tag, const QString& value, TFieldType AType,
                           bool aValueInStream) {
    Append(std::make_unique<tQuorSqlValue>(tag, value, AType, aValueInStream),
           "TDBSQLBuilder.AddValue: fValues=NIL.");
}

void TDBSQLBuilder::AddVariantValue(const QString& aTag, const Variant& aValue, TFieldType aType,
                                    bool aValueInStream) {
    Append(std::make_unique<TQuorSqlVariantValue>(aTag, aValue, aType, aValueInStream),
           "TDBSQLBuilder.AddValue: fValues=NIL.");
    fHasVariantValues = true;
}

void TDBSQLBuilder::AddValue(std::unique_ptr<tQuorSqlValue> aValue) {
    const bool variant = aValue->AsVariant() != nullptr;
    Append(std::move(aValue), "TDBSQLBuilder.AddValue: fValues=NIL.");
    if (variant) fHasVariantValues = true;
}

void TDBSQLBuilder::AddStr(const QString& tag, const QString& value) {
    AddVal(tag, detail::SqlQuotedStr(value), ftString);
}
void TDBSQLBuilder::AddNull(const QString& tag) { AddVal(tag, QStringLiteral("NULL")); }
void TDBSQLBuilder::AddInteger(const QString& tag, int value) {
    AddVal(tag, QString::number(value), ftInteger);
}
void TDBSQLBuilder::AddReal(const QString& tag, double value) {
    AddVal(tag, detail::SqlRealText(value), ftFloat);
}
void TDBSQLBuilder::AddFloat(const QString& tag, float value) {
    AddVal(tag, detail::SqlRealText(double(value)), ftFloat);
}
void TDBSQLBuilder::AddBoolean(const QString& tag, bool value) {
    AddVal(tag, value ? QStringLiteral("1") : QStringLiteral("0"), ftBoolean);
}
void TDBSQLBuilder::AddDateTime(const QString& tag, TDateTime value) {
    if (fAddVariantValues)
        AddVariantValue(tag, DateTimeToQDateTime(value), ftDateTime);
    else
        AddVal(tag, detail::SqlDateTimeText(value), ftDateTime);
}
void TDBSQLBuilder::AddDate(const QString& tag, TDateTime value) {
    AddVal(tag, detail::SqlDateText(value), ftDateTime);
}
void TDBSQLBuilder::AddTime(const QString& tag, TDateTime value) {
    AddVal(tag, detail::SqlTimeText(value), ftDateTime);
}

void TDBSQLBuilder::AddStream(const QString& tag, TStream* value, TFieldType atype) {
    if (!fStreams) {
        delete value;
        throw Exception(QStringLiteral("TDBSQLBuilder:AddStream: Streams=NIL"));
    }
    AddVal(tag, QLatin1Char(':') + tag, atype, true);
    fStreams->push_back(std::make_unique<tQuorSqlStream>(tag, value, atype, true));
}

// Bound texts are data, not SQL: they are stored as given, without doubling quotes.
void TDBSQLBuilder::AddStrStream(const QString& tag, const QString& value) {
    AddStream(tag, new TMemoryStream(value.toUtf8()), ftString);
}

void TDBSQLBuilder::AddUtf16StrStream(const QString& tag, const QString& value) {
    QByteArray bytes(reinterpret_cast<const char*>(value.utf16()), value.size() * 2);
    AddStream(tag, new TMemoryStream(bytes), ftWideString);
}

void TDBSQLBuilder::AddStrW(const QString& tag, const QString& value) {
    if (!fStreams) throw Exception(QStringLiteral("TQuorDSAdminIB:AddStream: Streams=NIL"));
    AddVal(tag, QLatin1Char(':') + tag, ftString, true);
    auto entry = std::make_unique<tQuorSqlStream>(tag, nullptr, ftString, true);
    entry->valuew = value;
    fStreams->push_back(std::move(entry));
}

const tQuorSqlStream* TDBSQLBuilder::GetStreamEntry(const QString& aTag) const {
    if (!fStreams) return nullptr;
    for (const auto& s : *fStreams)
        if (s->Tag == aTag) return s.get();
    return nullptr;
}

TStream* TDBSQLBuilder::GetStream(const QString& aTag) const {
    const tQuorSqlStream* s = GetStreamEntry(aTag);
    return s ? s->Stream : nullptr;
}

bool TDBSQLBuilder::ValueAsParameter(const tQuorSqlValue& aValue) const {
    return fValuesAsParams || aValue.AsVariant() != nullptr;
}

void TDBSQLBuilder::AddSelect(const QString& AValue, const QString& ATable) {
    fSelects.append(AValue);
    if (!ATable.isEmpty()) fTable = ATable;
}

QString TDBSQLBuilder::GetOrder(bool AContraint) const {
    QString s = fOrders.join(QStringLiteral(" "));
    if (!s.isEmpty() && AContraint) s = QStringLiteral(" ORDER BY ") + s;
    return s;
}

QString TDBSQLBuilder::GetTerms(bool AContraint) const {
    QString out;
    // Empty terms are skipped, so "last" is the last term that writes anything; otherwise a
    // trailing empty term would leave a dangling operator.
    std::vector<const TDBSQLTerm*> used;
    for (int i = 0; i < fTerms.Count(); ++i)
        if (fTerms.GetItem(i)->HasValue()) used.push_back(fTerms.GetItem(i));
    for (size_t i = 0; i < used.size(); ++i) AppendTerm(out, *used[i], i + 1 == used.size());
    if (!out.isEmpty() && AContraint) out = QStringLiteral("WHERE ") + out;
    return out;
}

void TDBSQLBuilder::CheckInited() const {
    if (!fInitialized)
        throw Exception(QStringLiteral("TDBSQLBuilder.CheckInited: SQL not initilized."));
}

QString TDBSQLBuilder::ParamRef(const QString& tag) const {
    // A parameter name is read up to the first character that is no name character.
    if (!detail::IsPlainSqlName(tag) || tag.contains(QLatin1Char('.')))
        throw EArgumentException(
            QStringLiteral("TDBSQLBuilder: \"%1\" cannot be a parameter name.").arg(tag));
    QString ref;
    ref.reserve(tag.size() + 1);
    ref += QLatin1Char(':');
    ref += tag;
    return ref;
}

QString TDBSQLBuilder::Statement() const {
    if (!fStatement.isEmpty()) return fStatement;
    const QString table = detail::SqlIdentifier(fTable, fDialect);
    if (fExecuteType == sql_select)
        return QStringLiteral("SELECT ") + GetAttributes() + QStringLiteral(" FROM ") + table +
               QLatin1Char(' ') + GetJoin() + QLatin1Char(' ') + GetTerms(true) + QLatin1Char(' ') +
               GetOrder(true);
    CheckInited();
    QString out;
    const auto appendValue = [&](const tQuorSqlValue& v) {
        if (ValueAsParameter(v))
            out += ParamRef(v.Tag);
        else
            out += v.Value;
    };
    bool first = true;
    if (fExecuteType == sql_insert) {
        // The value interface makes one statement per row, mostly of the same fields again:
        // the text up to the values depends on the table and the field names only, and an
        // insert of parameters not even on the values. Both are kept per thread.
        struct LastInsert {
            QString table;
            TSqlDialect dialect = TSqlDialect::Access;
            QStringList tags;
            QString head;    // "INSERT INTO t (a, b) values ("
            QString params;  // the whole text when every value is a parameter
        };
        thread_local LastInsert last;
        const bool sameColumns =
            !last.head.isEmpty() && last.dialect == fDialect && last.table == fTable &&
            std::equal(last.tags.begin(), last.tags.end(), fValues->begin(), fValues->end(),
                       [](const QString& t, const std::unique_ptr<tQuorSqlValue>& v) {
                           return t == v->Tag;
                       });
        if (!sameColumns) {
            QString head = QStringLiteral("INSERT INTO ") + table + QStringLiteral(" (");
            for (const auto& v : *fValues) {
                if (!first) head += QStringLiteral(", ");
                first = false;
                head += detail::SqlIdentifier(v->Tag, fDialect);
            }
            head += QStringLiteral(") values (");
            last.table = fTable;
            last.dialect = fDialect;
            last.tags.clear();
            for (const auto& v : *fValues) last.tags.append(v->Tag);
            last.head = std::move(head);
            last.params.clear();
        }
        const bool onlyParams = std::all_of(
            fValues->begin(), fValues->end(),
            [this](const std::unique_ptr<tQuorSqlValue>& v) { return ValueAsParameter(*v); });
        if (onlyParams && !last.params.isEmpty()) return last.params;
        out.reserve(last.head.size() + 8 + qsizetype(fValues->size()) * 24);
        out += last.head;
        first = true;
        for (const auto& v : *fValues) {
            if (!first) out += QStringLiteral(", ");
            first = false;
            appendValue(*v);
        }
        out += QLatin1Char(')');
        if (onlyParams) last.params = out;
        return out;
    }
    out.reserve(48 + qsizetype(fValues->size()) * 40);
    out += QStringLiteral("UPDATE ") + table + QStringLiteral(" set ");
    for (const auto& v : *fValues) {
        if (!first) out += QStringLiteral(", ");
        first = false;
        out += detail::SqlIdentifier(v->Tag, fDialect);
        out += QLatin1Char('=');
        appendValue(*v);
    }
    out += QLatin1Char(' ') + GetTerms(true);
    return out;
}
