/*
 * Implements the part of a dataset that does not depend on the driver: finding parameters in a
 * statement, keeping the rows in memory, and converting dates between variants, day numbers and
 * text. SetSQL closes an active result and rebuilds the parameters from the text; once a derived
 * class has filled fields and rows, reading goes through Value at the row fRow. Lookups come in
 * pairs, one answering null or -1 for a missing name and one throwing.
 */
#include "storage/db/DataSet.h"

#include <QDateTime>
#include <QRegularExpression>
#include <cmath>

#include "platform/rtl/FormatSettings.h"

// Depends on the order of TFieldType: everything from ftBlob to ftTypedBinary counts, so a value
// inserted between them would become a BLOB kind. ftWideMemo lies outside that range.
bool IsBlobFieldType(TFieldType t) {
    return (t >= ftBlob && t <= ftTypedBinary) || t == ftWideMemo;
}

namespace detail {
namespace {
bool IsIdentStart(QChar c) { return c.isLetter() || c == QLatin1Char('_'); }
bool IsIdentChar(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_'); }

// Leaves out untouched when it answers false. Both patterns keep hour, minute and second in groups
// 4 to 6, so the code after the date serves either form; only the ISO pattern has a fraction,
// group 7.
bool ParseIsoDateTime(const QString& s, TDateTime& out) {
    static const QRegularExpression iso(QStringLiteral(
        R"(^\s*(\d{4})-(\d{1,2})-(\d{1,2})(?:[ T](\d{1,2}):(\d{2})(?::(\d{2})(?:\.(\d{1,3})\d*)?)?)?\s*$)"));
    static const QRegularExpression german(QStringLiteral(
        R"(^\s*(\d{1,2})\.(\d{1,2})\.(\d{4})(?:\s+(\d{1,2}):(\d{2})(?::(\d{2}))?)?\s*$)"));
    int y, mo, d;
    QRegularExpressionMatch m = iso.match(s);
    if (m.hasMatch()) {
        y = m.captured(1).toInt();
        mo = m.captured(2).toInt();
        d = m.captured(3).toInt();
    } else {
        m = german.match(s);
        if (!m.hasMatch()) return false;
        d = m.captured(1).toInt();
        mo = m.captured(2).toInt();
        y = m.captured(3).toInt();
    }
    TDateTime date, time = 0;
    // The patterns check only digits; a date such as 2024-02-30 is refused here.
    if (!TryEncodeDate(y, mo, d, date)) return false;
    if (!m.captured(4).isEmpty()) {
        // The fraction is padded on the right, since .5 means 500 milliseconds, not 5. Digits
        // after the third are dropped by the pattern.
        QString ms = m.lastCapturedIndex() >= 7 ? m.captured(7) : QString();
        while (!ms.isEmpty() && ms.size() < 3) ms += QLatin1Char('0');
        if (!TryEncodeTime(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt(),
                           ms.toInt(), time))
            return false;
    }
    // In a negative TDateTime the fraction still counts forward in time: day -1 at 06:00 is -1.25,
    // not -0.75.
    out = date >= 0 ? date + time : date - time;
    return true;
}
}  // namespace

// One pass copies the text and swaps parameters: "a=:x AND b=':y'" yields the name x and "a=? AND
// b=':y'". A repeated name is listed each time, because every "?" needs its own value.
std::vector<QString> ParseSqlParams(const QString& sql, QString* odbcText) {
    std::vector<QString> names;
    QString out;
    const int n = int(sql.size());
    int i = 0;
    // Expects i on the opening character. A literal that is never closed runs to the end of the
    // text.
    auto copyUntil = [&](QChar close) {
        out += sql[i++];
        while (i < n) {
            QChar c = sql[i++];
            out += c;
            if (c == close) {
                // A doubled closing character stands for itself.
                if (i < n && sql[i] == close) {
                    out += sql[i++];
                    continue;
                }
                break;
            }
        }
    };
    while (i < n) {
        QChar c = sql[i];
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            copyUntil(c);
        } else if (c == QLatin1Char('[')) {
            copyUntil(QLatin1Char(']'));
        } else if (c == QLatin1Char('-') && i + 1 < n && sql[i + 1] == QLatin1Char('-')) {
            while (i < n && sql[i] != QLatin1Char('\n')) out += sql[i++];
        } else if (c == QLatin1Char('/') && i + 1 < n && sql[i + 1] == QLatin1Char('*')) {
            int end = sql.indexOf(QStringLiteral("*/"), i + 2);
            end = end < 0 ? n : end + 2;
            out += sql.mid(i, end - i);
            i = end;
        } else if (c == QLatin1Char(':') && i + 1 < n && sql[i + 1] == QLatin1Char(':')) {
            // Both colons are consumed together; otherwise the second one in "x::int" would start
            // a parameter named int.
            out += QStringLiteral("::");
            i += 2;
        } else if (c == QLatin1Char(':') && i + 1 < n && IsIdentStart(sql[i + 1]) &&
                   (i == 0 || !IsIdentChar(sql[i - 1]))) {
            // Reached only when no identifier character precedes the colon, so "a:b" is copied
            // unchanged.
            int j = i + 1;
            while (j < n && IsIdentChar(sql[j])) ++j;
            names.push_back(sql.mid(i + 1, j - i - 1));
            out += QLatin1Char('?');
            i = j;
        } else {
            out += c;
            ++i;
        }
    }
    if (odbcText) *odbcText = out;
    return names;
}

TDateTime VariantToDateTime(const Variant& v) {
    // Null becomes day 0 instead of an error, so callers that must tell them apart have to test
    // for null first.
    if (v.isNull()) return 0;
    switch (v.typeId()) {
        case QMetaType::QDateTime:
            return QDateTimeToDateTime(v.toDateTime());
        case QMetaType::QDate:
            return QDateTimeToDateTime(v.toDate().startOfDay());
        case QMetaType::Double:
        case QMetaType::Float:
        case QMetaType::Int:
        case QMetaType::LongLong:
            return v.toDouble();
        default:
            break;
    }
    const QString s = v.toString();
    TDateTime r;
    if (ParseIsoDateTime(s, r)) return r;
    // Qt reads months as capital M, so "d/m/yyyy" has to become "d/M/yyyy" before parsing.
    const QString fmt = FormatSettings()
                            .ShortDateFormat.replace(QStringLiteral("mm"), QStringLiteral("MM"))
                            .replace(QStringLiteral("m"), QStringLiteral("M"));
    QDate d = QDate::fromString(s.trimmed(), fmt);
    if (d.isValid()) return QDateTimeToDateTime(d.startOfDay());
    throw EConvertError(QStringLiteral("'%1' is not a valid date and time").arg(s));
}

QString DateTimeToIsoText(TDateTime dt) {
    int y, mo, d, h, mi, s, ms;
    DecodeDate(dt, y, mo, d);
    DecodeTime(dt, h, mi, s, ms);
    QString r = QString::asprintf("%04d-%02d-%02d %02d:%02d:%02d", y, mo, d, h, mi, s);
    if (ms) r += QString::asprintf(".%03d", ms);
    return r;
}
}  // namespace detail

void TDbDataSet::SetSQL(const QString& sql) {
    if (fActive) Close();
    fSQL = sql;
    fParams.clear();
    // fParams must be empty by now, as FindParam decides what is new. It ignores case, so ":id"
    // and ":ID" share one parameter under the first spelling.
    for (const QString& name : detail::ParseSqlParams(sql))
        if (!FindParam(name)) fParams.push_back(TDbParam{name, ftUnknown, Variant()});
}

TDbParam* TDbDataSet::FindParam(const QString& name) {
    // Callers mostly name a parameter as the statement does: the exact pass is cheap.
    for (TDbParam& p : fParams)
        if (p.Name == name) return &p;
    for (TDbParam& p : fParams)
        if (p.Name.compare(name, Qt::CaseInsensitive) == 0) return &p;
    return nullptr;
}

TDbParam& TDbDataSet::ParamByName(const QString& name) {
    if (TDbParam* p = FindParam(name)) return *p;
    throw EDatabaseError(QStringLiteral("Parameter '%1' not found").arg(name));
}

// Does not look for an existing parameter of that name. The reference is valid only until the next
// one is added, as the vector may move.
TDbParam& TDbDataSet::AddParam(const QString& name, TFieldType type) {
    fParams.push_back(TDbParam{name, type, Variant()});
    return fParams.back();
}

// Text and parameters survive, so the same statement can be opened again.
void TDbDataSet::Close() {
    ResetRows();
    fActive = false;
}

void TDbDataSet::ResetRows() {
    fFields.clear();
    fRows.clear();
    fRow = 0;
}

const TFieldDef& TDbDataSet::FieldDef(int index) const {
    if (index < 0 || index >= FieldCount())
        throw EDatabaseError(QStringLiteral("Field index out of range"));
    return fFields[size_t(index)];
}

// With duplicate column names, as in a join, the first one wins.
int TDbDataSet::FieldIndex(const QString& name) const {
    for (size_t i = 0; i < fFields.size(); ++i)
        if (fFields[i].Name.compare(name, Qt::CaseInsensitive) == 0) return int(i);
    return -1;
}

int TDbDataSet::FieldByName(const QString& name) const {
    int i = FieldIndex(name);
    if (i < 0) throw EDatabaseError(QStringLiteral("Field '%1' not found").arg(name));
    return i;
}

const Variant& TDbDataSet::Value(int field) const {
    // Called only for its range check, which therefore comes before the row check.
    FieldDef(field);
    if (Eof()) throw EDatabaseError(QStringLiteral("Operation not allowed on an empty row"));
    return fRows[size_t(fRow)][size_t(field)];
}
