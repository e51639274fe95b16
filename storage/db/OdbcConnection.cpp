/*
 * Runs SQL over ODBC for connections and for queries that hold their whole result in memory. A
 * connection opens on first use and keeps the ODBC handles, the transaction flag and the cached
 * DBMS name. A query goes through Prepare, BindParams, SQLExecute and ReadRows in that order: the
 * first fixes the marker names, the second fills the buffers that the driver reads while
 * executing, the last copies the rows. Helpers turn OLE DB style connection text into ODBC text,
 * and Check turns a failed driver call into an EDatabaseError.
 */
#include "storage/db/OdbcConnection.h"

#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#include <QDateTime>
#include <QFileInfo>

// W() and FromW() reinterpret UTF-16 storage as SQLWCHAR without converting it, so a build with a
// 32-bit SQLWCHAR must not compile.
static_assert(sizeof(SQLWCHAR) == sizeof(char16_t), "unixODBC with 16-bit SQLWCHAR expected");
static_assert(sizeof(SQLLEN) == sizeof(long));

namespace {
// The pointer belongs to s and is valid only while that string lives unchanged, so callers keep
// the string in a named variable until the driver call returns.
const SQLWCHAR* W(const QString& s) { return reinterpret_cast<const SQLWCHAR*>(s.utf16()); }

QString FromW(const SQLWCHAR* s, int chars) {
    return QString(reinterpret_cast<const QChar*>(s), chars);
}

bool Ok(SQLRETURN r) { return r == SQL_SUCCESS || r == SQL_SUCCESS_WITH_INFO; }

// SQL_NO_DATA passes because it is a normal answer, for the end of the rows or a statement that
// touched none; callers that care compare the code themselves. The message is read from h, so h
// must still be allocated.
void Check(SQLRETURN r, SQLSMALLINT type, SQLHANDLE h, const char* what) {
    if (Ok(r) || r == SQL_NO_DATA) return;
    QString text = OdbcErrorText(type, h);
    if (text.isEmpty()) text = QString::fromLatin1(what) + QStringLiteral(" failed");
    throw EDatabaseError(text);
}

// A statement handle of its own, freed on every way out.
struct TStatementHandle {
    SQLHSTMT h = nullptr;
    // If the allocation fails, the constructor throws and the destructor does not run, which fits
    // as there is no handle to free.
    explicit TStatementHandle(SQLHDBC dbc) {
        Check(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &h), SQL_HANDLE_DBC, dbc, "SQLAllocHandle");
    }
    ~TStatementHandle() {
        if (h) SQLFreeHandle(SQL_HANDLE_STMT, h);
    }
    // A copy would free the same handle twice.
    TStatementHandle(const TStatementHandle&) = delete;
    TStatementHandle& operator=(const TStatementHandle&) = delete;
};

TFieldType FieldTypeOf(SQLSMALLINT sqlType) {
    switch (sqlType) {
        case SQL_INTEGER:
            return ftInteger;
        case SQL_SMALLINT:
            return ftSmallint;
        case SQL_TINYINT:
            return ftWord;
        case SQL_BIGINT:
            return ftLargeint;
        case SQL_BIT:
            return ftBoolean;
        case SQL_REAL:
            return ftSingle;
        case SQL_FLOAT:
        case SQL_DOUBLE:
            return ftFloat;
        // Only the declared type is BCD. ReadValue has no case for these two and fetches them as
        // text, which keeps digits that a double would round.
        case SQL_NUMERIC:
        case SQL_DECIMAL:
            return ftBCD;
        case SQL_CHAR:
        case SQL_VARCHAR:
            return ftString;
        case SQL_WCHAR:
        case SQL_WVARCHAR:
            return ftWideString;
        case SQL_LONGVARCHAR:
            return ftMemo;
        case SQL_WLONGVARCHAR:
            return ftWideMemo;
        case SQL_BINARY:
            return ftBytes;
        case SQL_VARBINARY:
            return ftVarBytes;
        case SQL_LONGVARBINARY:
            return ftBlob;
        // Both codes of the date and time types are listed, since ODBC 2 drivers report the older
        // ones.
        case SQL_TYPE_DATE:
        case SQL_DATE:
            return ftDate;
        case SQL_TYPE_TIME:
        case SQL_TIME:
            return ftTime;
        case SQL_TYPE_TIMESTAMP:
        case SQL_TIMESTAMP:
            return ftDateTime;
        case SQL_GUID:
            return ftGuid;
        default:
            return ftUnknown;
    }
}

// Reads one column of the current row in the C type its SQL type asks for.
Variant ReadValue(SQLHSTMT stmt, SQLUSMALLINT col, SQLSMALLINT sqlType, bool narrow = false) {
    // SQLGetData puts the length or SQL_NULL_DATA here, so it is tested before the buffer is used.
    // A NULL column comes back as an empty Variant.
    SQLLEN ind = 0;
    switch (sqlType) {
        case SQL_INTEGER:
        case SQL_SMALLINT:
        case SQL_TINYINT:
        case SQL_BIGINT:
        case SQL_BIT: {
            SQLBIGINT v = 0;
            Check(SQLGetData(stmt, col, SQL_C_SBIGINT, &v, 0, &ind), SQL_HANDLE_STMT, stmt,
                  "SQLGetData");
            if (ind == SQL_NULL_DATA) return Variant();
            return sqlType == SQL_BIT ? Variant(v != 0) : Variant(qlonglong(v));
        }
        case SQL_REAL:
        case SQL_FLOAT:
        case SQL_DOUBLE: {
            double v = 0;
            Check(SQLGetData(stmt, col, SQL_C_DOUBLE, &v, 0, &ind), SQL_HANDLE_STMT, stmt,
                  "SQLGetData");
            if (ind == SQL_NULL_DATA) return Variant();
            return Variant(v);
        }
        case SQL_TYPE_TIMESTAMP:
        case SQL_TIMESTAMP:
        case SQL_TYPE_DATE:
        case SQL_DATE: {
            // A plain date is fetched as a timestamp too and gets midnight as its time. The
            // fraction counts nanoseconds, so 250000000 / 1000000 gives 250 ms.
            SQL_TIMESTAMP_STRUCT ts{};
            Check(SQLGetData(stmt, col, SQL_C_TYPE_TIMESTAMP, &ts, sizeof ts, &ind),
                  SQL_HANDLE_STMT, stmt, "SQLGetData");
            if (ind == SQL_NULL_DATA) return Variant();
            return Variant(
                QDateTime(QDate(ts.year, ts.month, ts.day),
                          QTime(ts.hour, ts.minute, ts.second, int(ts.fraction / 1000000))));
        }
        case SQL_BINARY:
        case SQL_VARBINARY:
        case SQL_LONGVARBINARY: {
            QByteArray out;
            char buf[8192];
            // A long value arrives in pieces, and ind tells how much was left before the call. For
            // 10000 bytes the first call gives 10000 and fills 8192; the second gives 1808 with
            // SQL_SUCCESS, which ends the loop. SQL_NO_TOTAL means that the driver does not know
            // the rest, so the full buffer is taken.
            for (;;) {
                SQLRETURN r = SQLGetData(stmt, col, SQL_C_BINARY, buf, sizeof buf, &ind);
                if (r == SQL_NO_DATA) break;
                Check(r, SQL_HANDLE_STMT, stmt, "SQLGetData");
                if (ind == SQL_NULL_DATA) return Variant();
                const SQLLEN got =
                    (ind == SQL_NO_TOTAL || ind > SQLLEN(sizeof buf)) ? SQLLEN(sizeof buf) : ind;
                out.append(buf, int(got));
                if (r == SQL_SUCCESS) break;
            }
            return Variant(out);
        }
        default: {
            if (narrow) {
                // The pieces are joined as bytes and decoded once at the end, because a UTF-8
                // character may be cut at the border between two of them.
                QByteArray out;
                char buf[8192];
                for (;;) {
                    SQLRETURN r = SQLGetData(stmt, col, SQL_C_CHAR, buf, sizeof buf, &ind);
                    if (r == SQL_NO_DATA) break;
                    Check(r, SQL_HANDLE_STMT, stmt, "SQLGetData");
                    if (ind == SQL_NULL_DATA) return Variant();
                    // The last byte of a full piece is the terminating zero, so it carries 8191
                    // bytes of text.
                    const SQLLEN maxBytes = SQLLEN(sizeof buf) - 1;
                    SQLLEN got = (ind == SQL_NO_TOTAL || ind > maxBytes) ? maxBytes : ind;
                    out.append(buf, int(got));
                    if (r == SQL_SUCCESS) break;
                }
                return Variant(QString::fromUtf8(out));
            }
            QString out;
            SQLWCHAR buf[4096];
            for (;;) {
                SQLRETURN r = SQLGetData(stmt, col, SQL_C_WCHAR, buf, sizeof buf, &ind);
                if (r == SQL_NO_DATA) break;
                Check(r, SQL_HANDLE_STMT, stmt, "SQLGetData");
                if (ind == SQL_NULL_DATA) return Variant();
                const SQLLEN maxChars = SQLLEN(sizeof buf / sizeof(SQLWCHAR)) - 1;
                // The indicator is in bytes while the text grows in UTF-16 units: 10000 bytes are
                // 5000 units, cut to the 4095 that fit beside the terminator. The next call brings
                // the other 905.
                SQLLEN chars = (ind == SQL_NO_TOTAL) ? maxChars : ind / SQLLEN(sizeof(SQLWCHAR));
                if (chars > maxChars) chars = maxChars;
                out += FromW(buf, int(chars));
                if (r == SQL_SUCCESS) break;
            }
            return Variant(out);
        }
    }
}
}  // namespace

// Joins the messages of up to four diagnostic records. They belong to the latest call on the
// handle, so this must run before the handle is used again or freed. Without records the result is
// empty and the callers supply a text.
QString OdbcErrorText(short handleType, void* handle) {
    QStringList parts;
    SQLWCHAR state[6], msg[1024];
    SQLINTEGER native = 0;
    SQLSMALLINT len = 0;
    for (SQLSMALLINT i = 1; i < 5; ++i) {
        if (!Ok(SQLGetDiagRecW(handleType, handle, i, state, &native, msg, 1023, &len))) break;
        parts.append(FromW(msg, std::min<int>(len, 1023)));
    }
    return parts.join(QStringLiteral("; "));
}

namespace detail {
// Splits the text into pairs in their order, repeated keys included. A value may stand in double
// quotes, single quotes or braces, where a semicolon is plain text: Data Source="a;b";User ID=x
// gives (Data Source, a;b) and (User ID, x). A rest without "=" is dropped.
std::vector<std::pair<QString, QString>> ParseConnectionText(const QString& text) {
    std::vector<std::pair<QString, QString>> out;
    int i = 0;
    const int n = int(text.size());
    while (i < n) {
        int eq = text.indexOf(QLatin1Char('='), i);
        if (eq < 0) break;
        QString key = text.mid(i, eq - i).trimmed();
        i = eq + 1;
        while (i < n && text[i] == QLatin1Char(' ')) ++i;
        QString value;
        const QChar open = i < n ? text[i] : QChar();
        const QChar close = open == QLatin1Char('{') ? QLatin1Char('}') : open;
        if (open == QLatin1Char('"') || open == QLatin1Char('\'') || open == QLatin1Char('{')) {
            ++i;
            while (i < n) {
                if (text[i] == close) {
                    // A doubled closing character stands for one, so "a""b" yields a"b; a single
                    // one ends the value.
                    if (i + 1 < n && text[i + 1] == close) {
                        value += close;
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                value += text[i++];
            }
            while (i < n && text[i] != QLatin1Char(';')) ++i;
        } else {
            int semi = text.indexOf(QLatin1Char(';'), i);
            if (semi < 0) semi = n;
            // Only bare values are trimmed, so blanks at the ends survive just inside quotes.
            value = text.mid(i, semi - i).trimmed();
            i = semi;
        }
        ++i;  // the ";"
        if (!key.isEmpty()) out.emplace_back(key, value);
    }
    return out;
}

namespace {
// Blanks at either end call for quotes because the parser trims bare values. An empty value
// returns early, as it has no front() or back() to look at.
bool NeedsQuotes(const QString& v, const QString& specials) {
    if (v.isEmpty()) return false;
    if (v.front().isSpace() || v.back().isSpace()) return true;
    for (QChar c : v)
        if (specials.contains(c)) return true;
    return false;
}
}  // namespace

// Doubles the inner quotes, which ParseConnectionText undoes: a;"b" becomes "a;""b""".
QString QuoteOleDbValue(const QString& value) {
    if (!NeedsQuotes(value, QStringLiteral(";\"'="))) return value;
    QString v = value;
    v.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + v + QLatin1Char('"');
}

// Inside braces only the closing one needs doubling: p}w becomes {p}}w}.
QString QuoteOdbcValue(const QString& value) {
    if (!NeedsQuotes(value, QStringLiteral(";{}="))) return value;
    QString v = value;
    v.replace(QLatin1Char('}'), QStringLiteral("}}"));
    return QLatin1Char('{') + v + QLatin1Char('}');
}

// The first folder that has the library wins, and its full path spares a registered driver.
// Otherwise the driver manager must know registeredName.
QString OdbcDriver(const QString& registeredName, const QString& library) {
    for (const char* dir :
         {"/usr/lib/x86_64-linux-gnu/odbc/", "/usr/lib/odbc/", "/usr/local/lib/"}) {
        const QString path = QString::fromLatin1(dir) + library;
        if (QFileInfo::exists(path)) return path;
    }
    return registeredName;
}

QString OdbcConnectionText(const QString& provider, const QString& connectionString) {
    // Lower-case keys make the lookups ignore case; a key given twice keeps its last value.
    QHash<QString, QString> opts;
    for (const auto& [k, v] : ParseConnectionText(connectionString)) opts.insert(k.toLower(), v);
    auto pair = [](const char* key, const QString& v) {
        return QString::fromLatin1(key) + QLatin1Char('=') + QuoteOdbcValue(v);
    };
    // Matches by prefix, so a provider name with a version suffix is accepted too. An option
    // missing from the text yields an empty value, as in "UID=".
    if (provider.startsWith(QStringLiteral("SQLOLEDB"), Qt::CaseInsensitive)) {
        QStringList parts{
            pair("DRIVER", OdbcDriver(QStringLiteral("FreeTDS"), QStringLiteral("libtdsodbc.so"))),
            pair("SERVER", opts.value(QStringLiteral("data source"))),
            pair("DATABASE", opts.value(QStringLiteral("initial catalog"))),
            pair("UID", opts.value(QStringLiteral("user id"))),
            pair("PWD", opts.value(QStringLiteral("password")))};
        return parts.join(QLatin1Char(';'));
    }
    if (provider.startsWith(QStringLiteral("Microsoft.Jet"), Qt::CaseInsensitive)) {
        QStringList parts{
            pair("DRIVER", OdbcDriver(QStringLiteral("MDBTools"), QStringLiteral("libmdbodbc.so"))),
            pair("DBQ", opts.value(QStringLiteral("data source")))};
        return parts.join(QLatin1Char(';'));
    }
    // For other providers the text counts as ODBC text already and goes through unchanged.
    return connectionString;
}
}  // namespace detail

// ---- TOdbcConnection -----------------------------------------------------------------------

TOdbcConnection::TOdbcConnection(QString connectionText)
    : fConnectionText(std::move(connectionText)) {}

TOdbcConnection::~TOdbcConnection() {
    try {
        Close();
    } catch (...) {
    }
}

// Does nothing when already open, so other methods call it freely before they use fDbc. The
// members are set only after the connect has succeeded; a failed attempt frees both handles and
// leaves the object closed.
void TOdbcConnection::Open() {
    if (fDbc) return;
    SQLHENV env = nullptr;
    SQLHDBC dbc = nullptr;
    if (!Ok(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env)))
        throw EDatabaseError(QStringLiteral("ODBC environment could not be allocated"));
    // Must come before the connection handle is allocated, which the driver manager refuses while
    // no ODBC version is set.
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    if (!Ok(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc))) {
        SQLFreeHandle(SQL_HANDLE_ENV, env);
        throw EDatabaseError(QStringLiteral("ODBC connection could not be allocated"));
    }
    // Never prompts; the text carries credentials and is not logged. The narrow call: the
    // driver manager's wide form overruns its buffer with narrow-only drivers.
    QByteArray text = fConnectionText.toUtf8();
    SQLCHAR out[1024];
    SQLSMALLINT outLen = 0;
    SQLRETURN r = SQLDriverConnect(dbc, nullptr, reinterpret_cast<SQLCHAR*>(text.data()), SQL_NTS,
                                   out, sizeof out, &outLen, SQL_DRIVER_NOPROMPT);
    if (!Ok(r)) {
        // Read before the handles go, since the diagnostics vanish with them.
        QString text = OdbcErrorText(SQL_HANDLE_DBC, dbc);
        SQLFreeHandle(SQL_HANDLE_DBC, dbc);
        SQLFreeHandle(SQL_HANDLE_ENV, env);
        throw EDatabaseError(text.isEmpty() ? QStringLiteral("Could not connect") : text);
    }
    fEnv = env;
    fDbc = dbc;
    fInTransaction = false;
    // The cached name may come from an earlier connection.
    fDbms.clear();
}

void TOdbcConnection::Close() {
    if (!fDbc) return;
    // ODBC refuses to disconnect while a transaction is open, so unfinished work is rolled back
    // first.
    if (fInTransaction) SQLEndTran(SQL_HANDLE_DBC, fDbc, SQL_ROLLBACK);
    fInTransaction = false;
    SQLDisconnect(fDbc);
    SQLFreeHandle(SQL_HANDLE_DBC, fDbc);
    SQLFreeHandle(SQL_HANDLE_ENV, fEnv);
    fDbc = fEnv = nullptr;
}

// ODBC has no begin call: with autocommit off, the next statement starts the transaction. A second
// call before the commit nests nothing, and a single commit or rollback ends it. The flag is set
// last, so a failed switch does not set it.
void TOdbcConnection::BeginTrans() {
    Open();
    Check(SQLSetConnectAttr(fDbc, SQL_ATTR_AUTOCOMMIT,
                            reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0),
          SQL_HANDLE_DBC, fDbc, "BeginTrans");
    fInTransaction = true;
}

// Does nothing without a transaction. The result is checked last, so a failed commit throws with
// the flag already cleared and autocommit requested again.
void TOdbcConnection::CommitTrans() {
    if (!fDbc || !fInTransaction) return;
    fInTransaction = false;
    SQLRETURN r = SQLEndTran(SQL_HANDLE_DBC, fDbc, SQL_COMMIT);
    SQLSetConnectAttr(fDbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON),
                      0);
    Check(r, SQL_HANDLE_DBC, fDbc, "CommitTrans");
}

// Keeps the same order as CommitTrans(): flag, end of transaction, autocommit, and only then the
// exception.
void TOdbcConnection::RollbackTrans() {
    if (!fDbc || !fInTransaction) return;
    fInTransaction = false;
    SQLRETURN r = SQLEndTran(SQL_HANDLE_DBC, fDbc, SQL_ROLLBACK);
    SQLSetConnectAttr(fDbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON),
                      0);
    Check(r, SQL_HANDLE_DBC, fDbc, "RollbackTrans");
}

// Sends the text in one step on a statement handle of its own, so the handle of a query on this
// connection is not touched. Returns the affected rows, 0 for SQL_NO_DATA and -1 when the driver
// gives no count.
int TOdbcConnection::Execute(const QString& sql) {
    // Comes first because Dialect() asks the live connection; with no name to go by it would
    // answer Access.
    Open();
    TStatementHandle guard(fDbc);
    SQLHSTMT stmt = guard.h;
    SQLRETURN r;
    const QString text = detail::SqlTextWithoutNul(sql, Dialect());
    if (Utf8Narrow()) {
        QByteArray utf8 = text.toUtf8();
        r = SQLExecDirect(stmt, reinterpret_cast<SQLCHAR*>(utf8.data()), SQL_NTS);
    } else {
        r = SQLExecDirectW(stmt, const_cast<SQLWCHAR*>(W(text)), SQL_NTS);
    }
    Check(r, SQL_HANDLE_STMT, stmt, "SQLExecDirect");
    SQLLEN rows = -1;
    if (r != SQL_NO_DATA)
        SQLRowCount(stmt, &rows);
    else
        rows = 0;
    return int(rows);
}

// Asks once and keeps the answer until the next Open(). While the name is empty, because the
// connection is closed or the call failed, each call tries again. The driver gives len in bytes,
// hence the division by two.
QString TOdbcConnection::DbmsName() {
    if (fDbms.isEmpty() && fDbc) {
        SQLWCHAR buf[256];
        SQLSMALLINT len = 0;
        if (Ok(SQLGetInfoW(fDbc, SQL_DBMS_NAME, buf, sizeof buf, &len)))
            fDbms = FromW(buf, std::min<int>(len / 2, 255));
    }
    return fDbms;
}

bool TOdbcConnection::IsSqlServer() {
    return DbmsName().contains(QStringLiteral("SQL Server"), Qt::CaseInsensitive);
}
bool TOdbcConnection::IsSQLite() {
    return DbmsName().contains(QStringLiteral("SQLite"), Qt::CaseInsensitive);
}

// Whatever is neither SQL Server nor SQLite counts as Access, and so does a connection whose name
// could not be read.
TSqlDialect TOdbcConnection::Dialect() {
    if (IsSqlServer()) return TSqlDialect::SqlServer;
    if (IsSQLite()) return TSqlDialect::SQLite;
    return TSqlDialect::Access;
}

QStringList TOdbcConnection::TableNames() {
    Open();
    TOdbcQuery q(*this);
    // The value None stands for the list of tables; its TABLE filter leaves out views.
    q.OpenCatalog(TOdbcCatalog::None, QString());
    QStringList out;
    const int col = q.FieldIndex(QStringLiteral("TABLE_NAME"));
    // Column 2, counted from zero, is the place of TABLE_NAME in the ODBC result, for drivers that
    // label it otherwise.
    for (q.First(); !q.Eof(); q.Next()) out.append(q.Value(col < 0 ? 2 : col).toString());
    return out;
}

QStringList TOdbcConnection::FieldNames(const QString& table) {
    Open();
    TStatementHandle guard(fDbc);
    SQLHSTMT stmt = guard.h;
    Check(SQLColumnsW(stmt, nullptr, 0, nullptr, 0, const_cast<SQLWCHAR*>(W(table)), SQL_NTS,
                      nullptr, 0),
          SQL_HANDLE_STMT, stmt, "SQLColumns");
    QStringList out;
    // Column 4, counted from one, is COLUMN_NAME in the result of SQLColumns.
    while (Ok(SQLFetch(stmt)))
        out.append(ReadValue(stmt, 4, SQL_WVARCHAR, Utf8Narrow()).toString());
    return out;
}

// ---- TOdbcQuery ----------------------------------------------------------------------------

TOdbcQuery::~TOdbcQuery() { FreeStatement(); }

// Clears the prepared state along with the handle, since Prepare() reuses a statement only when
// both are there.
void TOdbcQuery::FreeStatement() {
    if (fStmt) SQLFreeHandle(SQL_HANDLE_STMT, fStmt);
    fStmt = nullptr;
    fStmtPrepared = false;
}

// A prepared query closes its cursor and keeps the compiled statement for the next run; any other
// gives the handle back.
void TOdbcQuery::Close() {
    if (fStmt) SQLFreeStmt(fStmt, SQL_CLOSE);
    if (!fPrepared) FreeStatement();
    TDbDataSet::Close();
}

// Turning it on allocates nothing here; the handle comes with the next Prepare().
void TOdbcQuery::SetPrepared(bool value) {
    if (!value) FreeStatement();
    TDbDataSet::SetPrepared(value);
}

void TOdbcQuery::Prepare() {
    fConnection.Open();
    // Reuses the compiled statement. The old bindings must go, as they point into the buffers that
    // BindParams() is about to clear. fSQL is not compared, so whoever changes the text has to
    // drop the handle, as SetPrepared(false) does.
    if (fStmt && fStmtPrepared) {
        SQLFreeStmt(fStmt, SQL_CLOSE);
        SQLFreeStmt(fStmt, SQL_RESET_PARAMS);
        return;
    }
    FreeStatement();
    SQLHDBC dbc = fConnection.Handle();
    Check(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &fStmt), SQL_HANDLE_DBC, dbc, "SQLAllocHandle");
    // The timeout belongs to the handle, so a changed CommandTimeout takes effect with the next
    // statement allocated here.
    SQLSetStmtAttr(fStmt, SQL_ATTR_QUERY_TIMEOUT,
                   reinterpret_cast<SQLPOINTER>(SQLULEN(CommandTimeout)), 0);
    QString odbcText;
    // BindParams() binds name i of this list to placeholder i + 1, so the names must stand in the
    // order of the placeholders.
    fMarkers =
        detail::ParseSqlParams(detail::SqlTextWithoutNul(fSQL, fConnection.Dialect()), &odbcText);
    QByteArray utf8 = odbcText.toUtf8();
    Check(fConnection.Utf8Narrow()
              ? SQLPrepare(fStmt, reinterpret_cast<SQLCHAR*>(utf8.data()), SQL_NTS)
              : SQLPrepareW(fStmt, const_cast<SQLWCHAR*>(W(odbcText)), SQL_NTS),
          SQL_HANDLE_STMT, fStmt, "SQLPrepare");
    // Set last, so a statement that failed to compile is freed and prepared anew next time.
    fStmtPrepared = true;
}

// The driver keeps the addresses given to SQLBindParameter and reads them in SQLExecute, so both
// vectors must stay untouched until then.
void TOdbcQuery::BindParams() {
    fBuffers.clear();
    fIndicators.clear();
    fBuffers.reserve(fMarkers.size());
    // Without this a growing vector would move the indicators whose addresses are already bound.
    fIndicators.reserve(fMarkers.size());
    for (size_t i = 0; i < fMarkers.size(); ++i) {
        TDbParam* p = FindParam(fMarkers[i]);
        // A marker without a parameter is sent as NULL.
        const Variant v = p ? p->Value : Variant();
        const TFieldType t = p ? p->DataType : ftUnknown;
        SQLSMALLINT ctype = SQL_C_WCHAR, sqltype = SQL_WVARCHAR, digits = 0;
        SQLULEN size = 1;
        QByteArray buf;
        SQLLEN ind = 0;
        // Even NULL needs a type: binary for blob fields, text for the rest, with one dummy byte
        // as the buffer.
        if (v.isNull()) {
            ctype = SQL_C_CHAR;
            sqltype = IsBlobFieldType(t) ? SQL_LONGVARBINARY : SQL_VARCHAR;
            ind = SQL_NULL_DATA;
            buf = QByteArray(1, '\0');
        } else if (v.typeId() == QMetaType::QByteArray && !(t == ftString || t == ftMemo)) {
            // Bytes go out as binary unless the parameter is declared ftString or ftMemo; those
            // reach the last branch and are decoded as UTF-8.
            buf = v.toByteArray();
            ctype = SQL_C_BINARY;
            sqltype = SQL_LONGVARBINARY;
            size = std::max<SQLULEN>(1, SQLULEN(buf.size()));
            ind = buf.size();
        } else if (v.typeId() == QMetaType::Int || v.typeId() == QMetaType::LongLong ||
                   v.typeId() == QMetaType::Bool || v.typeId() == QMetaType::UInt) {
            // Bool and the integers travel as 64 bits, true as 1. The size is the 19 digits a
            // BIGINT can have.
            const SQLBIGINT x = v.toLongLong();
            buf = QByteArray(reinterpret_cast<const char*>(&x), sizeof x);
            ctype = SQL_C_SBIGINT;
            sqltype = SQL_BIGINT;
            size = 19;
        } else if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float) {
            const double x = v.toDouble();
            buf = QByteArray(reinterpret_cast<const char*>(&x), sizeof x);
            ctype = SQL_C_DOUBLE;
            sqltype = SQL_DOUBLE;
            size = 15;
        } else if (v.typeId() == QMetaType::QDateTime) {
            const QDateTime dt = v.toDateTime();
            SQL_TIMESTAMP_STRUCT ts{};
            ts.year = SQLSMALLINT(dt.date().year());
            ts.month = SQLUSMALLINT(dt.date().month());
            ts.day = SQLUSMALLINT(dt.date().day());
            ts.hour = SQLUSMALLINT(dt.time().hour());
            ts.minute = SQLUSMALLINT(dt.time().minute());
            ts.second = SQLUSMALLINT(dt.time().second());
            // 250 ms become 250000000 ns. The size 23 is the length of "yyyy-mm-dd hh:mm:ss.fff",
            // and digits counts the three places after the point.
            ts.fraction = SQLUINTEGER(dt.time().msec()) * 1000000u;
            buf = QByteArray(reinterpret_cast<const char*>(&ts), sizeof ts);
            ctype = SQL_C_TYPE_TIMESTAMP;
            sqltype = SQL_TYPE_TIMESTAMP;
            size = 23;
            digits = 3;
        } else {
            const QString s = v.typeId() == QMetaType::QByteArray
                                  ? QString::fromUtf8(v.toByteArray())
                                  : v.toString();
            if (fConnection.Utf8Narrow()) {
                buf = s.toUtf8();
                // Taken before the terminator is added, so the zero byte is not part of the value.
                // An empty text gives 0 here, yet a declared size of 1.
                ind = buf.size();
                buf.append('\0');
                ctype = SQL_C_CHAR;
                sqltype = SQL_VARCHAR;
                size = std::max<SQLULEN>(1, SQLULEN(ind));
            } else {
                // Three measures for one text: "ab" has a buffer of 6 bytes with its terminator,
                // an indicator of 4 bytes and a size of 2 characters.
                buf = QByteArray(reinterpret_cast<const char*>(s.utf16()), (s.size() + 1) * 2);
                ind = s.size() * 2;
                size = std::max<SQLULEN>(1, SQLULEN(s.size()));
                // 4000 units still go as SQL_WVARCHAR, 4001 as SQL_WLONGVARCHAR.
                sqltype = s.size() > 4000 ? SQL_WLONGVARCHAR : SQL_WVARCHAR;
            }
        }
        fBuffers.push_back(buf);
        fIndicators.push_back(ind);
        // Binds the stored element, because the local buf is gone after this pass.
        QByteArray& b = fBuffers.back();
        Check(SQLBindParameter(fStmt, SQLUSMALLINT(i + 1), SQL_PARAM_INPUT, ctype, sqltype, size,
                               digits, b.data(), b.size(), &fIndicators.back()),
              SQL_HANDLE_STMT, fStmt, "SQLBindParameter");
    }
}

void TOdbcQuery::ReadRows(bool skipToRows) {
    ResetRows();
    SQLSMALLINT cols = 0;
    SQLNumResultCols(fStmt, &cols);
    // Passes over results without columns, such as the row counts of statements ahead of a SELECT
    // in the same batch.
    while (skipToRows && cols == 0) {
        SQLRETURN r = SQLMoreResults(fStmt);
        if (r == SQL_NO_DATA) break;
        Check(r, SQL_HANDLE_STMT, fStmt, "SQLMoreResults");
        SQLNumResultCols(fStmt, &cols);
    }
    std::vector<SQLSMALLINT> types;
    for (SQLUSMALLINT c = 1; c <= SQLUSMALLINT(cols); ++c) {
        SQLWCHAR name[256];
        SQLSMALLINT nameLen = 0, type = 0, digits = 0, nullable = 0;
        SQLULEN size = 0;
        Check(SQLDescribeColW(fStmt, c, name, 255, &nameLen, &type, &size, &digits, &nullable),
              SQL_HANDLE_STMT, fStmt, "SQLDescribeCol");
        // Stays SQL_FALSE when the driver does not know the attribute, and the field then keeps
        // its described type.
        SQLLEN autoInc = SQL_FALSE;
        SQLColAttributeW(fStmt, c, SQL_DESC_AUTO_UNIQUE_VALUE, nullptr, 0, nullptr, &autoInc);
        TFieldDef def{FromW(name, std::min<int>(nameLen, 255)), FieldTypeOf(type),
                      nullable == SQL_NO_NULLS};
        if (autoInc == SQL_TRUE) def.DataType = ftAutoInc;
        fFields.push_back(def);
        types.push_back(type);
    }
    for (;;) {
        SQLRETURN r = SQLFetch(fStmt);
        if (r == SQL_NO_DATA) break;
        Check(r, SQL_HANDLE_STMT, fStmt, "SQLFetch");
        // Columns are read once each from left to right, the order that SQLGetData supports with
        // every driver.
        std::vector<Variant> row;
        row.reserve(size_t(cols));
        for (SQLUSMALLINT c = 1; c <= SQLUSMALLINT(cols); ++c)
            row.push_back(ReadValue(fStmt, c, types[c - 1], fConnection.Utf8Narrow()));
        fRows.push_back(std::move(row));
    }
    // The rows are copies by now, so the cursor can go while a prepared statement stays usable.
    SQLFreeStmt(fStmt, SQL_CLOSE);
    fActive = true;
    fRow = 0;
}

void TOdbcQuery::Open() {
    Prepare();
    BindParams();
    Check(SQLExecute(fStmt), SQL_HANDLE_STMT, fStmt, "SQLExecute");
    ReadRows(false);
    if (!fPrepared) FreeStatement();
}

// Differs from Open() in taking the first result that has columns, not the last one, for batches
// whose SELECT follows other statements.
void TOdbcQuery::OpenLastResult() {
    Prepare();
    BindParams();
    Check(SQLExecute(fStmt), SQL_HANDLE_STMT, fStmt, "SQLExecute");
    ReadRows(true);
    if (!fPrepared) FreeStatement();
}

int TOdbcQuery::ExecSQL(bool direct) {
    // Without parameters the text can skip Prepare(), so it is not searched for markers. With
    // parameters the flag has no effect.
    if (direct && fParams.empty()) {
        return fConnection.Execute(fSQL);
    }
    Prepare();
    BindParams();
    SQLRETURN r = SQLExecute(fStmt);
    Check(r, SQL_HANDLE_STMT, fStmt, "SQLExecute");
    SQLLEN rows = -1;
    if (r == SQL_NO_DATA)
        rows = 0;
    else
        SQLRowCount(fStmt, &rows);
    SQLFreeStmt(fStmt, SQL_CLOSE);
    if (!fPrepared) FreeStatement();
    return int(rows);
}

// Fills the rows from a catalog function instead of fSQL. The query has a single handle, so a
// prepared statement is dropped and the next Prepare() compiles it again.
void TOdbcQuery::OpenCatalog(TOdbcCatalog which, const QString& table) {
    fConnection.Open();
    FreeStatement();
    SQLHDBC dbc = fConnection.Handle();
    Check(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &fStmt), SQL_HANDLE_DBC, dbc, "SQLAllocHandle");
    SQLWCHAR* t = const_cast<SQLWCHAR*>(W(table));
    // A value outside the switch leaves this code in place, so Check() throws before anything is
    // read.
    SQLRETURN r = SQL_ERROR;
    static const QString kTable = QStringLiteral("TABLE");
    switch (which) {
        case TOdbcCatalog::None:
            r = SQLTablesW(fStmt, nullptr, 0, nullptr, 0, nullptr, 0,
                           const_cast<SQLWCHAR*>(W(kTable)), SQL_NTS);
            break;
        case TOdbcCatalog::Statistics:
            // SQL_INDEX_ALL lists unique and other indexes alike; SQL_QUICK asks for size figures
            // only if they are at hand.
            r = SQLStatisticsW(fStmt, nullptr, 0, nullptr, 0, t, SQL_NTS, SQL_INDEX_ALL, SQL_QUICK);
            break;
        case TOdbcCatalog::ForeignKeys:
            // The name is passed as the referencing table, so the rows are the keys this table
            // holds on others, not those pointing at it.
            r = SQLForeignKeysW(fStmt, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0,
                                t, SQL_NTS);
            break;
        case TOdbcCatalog::PrimaryKeys:
            r = SQLPrimaryKeysW(fStmt, nullptr, 0, nullptr, 0, t, SQL_NTS);
            break;
    }
    Check(r, SQL_HANDLE_STMT, fStmt, "catalog function");
    ReadRows(false);
    FreeStatement();
}
