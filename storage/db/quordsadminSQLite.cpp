/*
 * Runs SQL on an SQLite database file through libsqlite3 and manages its connection, transactions
 * and compiled statements. A select goes through Prepare, Bind and a stepping loop that copies the
 * whole result into memory, so callers move through rows without touching SQLite again. A writing
 * statement goes through ExecuteSqlCallBack, which connects on demand, makes sure a transaction is
 * open, and runs either a cached parameterised statement or literal text. Queries hold the raw
 * connection handle, so they are released before it is closed. Inside, errors travel as
 * exceptions; Connect and ExecuteSqlCallBack turn them into a stored error and a result.
 */
#include "storage/db/quordsadminSQLite.h"

#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringEncoder>
#include <algorithm>

#include "foundation/winlog.h"
#include "platform/win/WinError.h"
#include "platform/win/WinFile.h"
#include "platform/win/WinFolders.h"
#include "storage/db/EnvironmentPathModifier.h"
#include "storage/db/SqlParams.h"
#include "storage/db/quordsadminSQLite.SchemaReader.h"

namespace {
// SQLite's message (or text); a failure of the database's file names the file, and a share
// that cannot be reached.
QString ErrorOf(sqlite3* db, const char* text = nullptr) {
    // Prepare and ExecSQL come here with null before a connection exists, and sqlite3_open_v2
    // leaves the handle null when it cannot allocate one.
    if (!db) return QStringLiteral("SQLite connection is not open");
    QString message = QString::fromUtf8(text ? text : sqlite3_errmsg(db));
    // The low byte is the primary code: SQLITE_IOERR_READ is 266, and 266 & 0xFF gives 10,
    // SQLITE_IOERR. Without the mask, an extended code would miss the comparisons below.
    const int rc = sqlite3_errcode(db) & 0xFF;
    // In-memory and temporary databases have no file name, so their messages stay as SQLite words
    // them.
    const char* file = sqlite3_db_filename(db, "main");
    if ((rc == SQLITE_IOERR || rc == SQLITE_CANTOPEN || rc == SQLITE_FULL) && file && *file) {
        const QString name = QFile::decodeName(file);
        message += QStringLiteral(" (database \"%1\")").arg(name);
        // SQLite keeps the errno of the last failed system call. Its text is added just for
        // network errors; for others SQLite's own message stands.
        const uint32_t code = WinErrorFromErrno(sqlite3_system_errno(db));
        if (IsNetworkError(code))
            message += QStringLiteral(": ") + SysErrorMessageOnPath(code, name);
    }
    return message;
}

// Maps a column's declared type by substring, so lengths do not matter: "VARCHAR(20)" matches CHAR
// and gives ftWideString. The first match wins, which makes the order of the tests part of the
// rule. Null, which SQLite gives for expressions, becomes ftUnknown, and Open then settles the
// type from the first row.
TFieldType DeclaredType(const char* decl) {
    if (!decl) return ftUnknown;
    const QString d = QString::fromUtf8(decl).toUpper();
    if (d.contains(QStringLiteral("BIGINT")) || d.contains(QStringLiteral("INT64")))
        return ftLargeint;
    if (d.contains(QStringLiteral("SMALLINT"))) return ftSmallint;
    if (d.contains(QStringLiteral("TINYINT"))) return ftShortint;
    if (d.contains(QStringLiteral("BOOL"))) return ftBoolean;
    // Must follow the sized names: BIGINT, SMALLINT and TINYINT contain INT too and would end here
    // as ftInteger.
    if (d.contains(QStringLiteral("INT"))) return ftInteger;
    if (d.contains(QStringLiteral("CHAR")) || d.contains(QStringLiteral("TEXT")) ||
        d.contains(QStringLiteral("CLOB")))
        return ftWideString;
    if (d.contains(QStringLiteral("BLOB"))) return ftBlob;
    if (d.contains(QStringLiteral("SINGLE"))) return ftSingle;
    if (d.contains(QStringLiteral("REAL")) || d.contains(QStringLiteral("FLOA")) ||
        d.contains(QStringLiteral("DOUB")))
        return ftFloat;
    if (d.contains(QStringLiteral("DATE")) || d.contains(QStringLiteral("TIME"))) return ftDateTime;
    if (d.contains(QStringLiteral("NUMERIC")) || d.contains(QStringLiteral("DECIMAL")))
        return ftFMTBcd;
    return ftUnknown;
}

// Type of a column without a declaration, taken from the storage class of one value. NULL says
// nothing about the type and stays ftUnknown.
TFieldType ValueType(int sqliteType) {
    switch (sqliteType) {
        case SQLITE_INTEGER:
            return ftLargeint;
        case SQLITE_FLOAT:
            return ftFloat;
        case SQLITE_TEXT:
            return ftWideString;
        case SQLITE_BLOB:
            return ftBlob;
        default:
            return ftUnknown;
    }
}

// Copies one value out of the current row. SQLite's text and blob pointers die with the next step,
// reset or finalize, so the bytes must be copied here.
Variant ColumnValue(sqlite3_stmt* s, int i) {
    switch (sqlite3_column_type(s, i)) {
        case SQLITE_INTEGER:
            return Variant(qlonglong(sqlite3_column_int64(s, i)));
        case SQLITE_FLOAT:
            return Variant(sqlite3_column_double(s, i));
        case SQLITE_TEXT: {
            // The file keeps UTF-8: read as it is stored, converted once.
            const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(s, i));
            // The length is asked for after sqlite3_column_text, so it counts the UTF-8 bytes just
            // fetched. Passing it keeps text with an embedded NUL whole.
            return Variant(QString::fromUtf8(t, sqlite3_column_bytes(s, i)));
        }
        case SQLITE_BLOB: {
            const void* b = sqlite3_column_blob(s, i);
            return Variant(QByteArray(static_cast<const char*>(b), sqlite3_column_bytes(s, i)));
        }
        default:
            // SQL NULL becomes a variant without a value.
            return Variant();
    }
}

// Decides in Bind whether a byte array goes in as text or as a blob. The difference matters in
// comparisons: to SQLite the blob x'6162' is not equal to the text 'ab'.
bool IsTextType(TFieldType t) {
    return t == ftString || t == ftMemo || t == ftWideString || t == ftWideMemo ||
           t == ftFixedChar || t == ftFixedWideChar;
}

// Follows the Linux link to the running executable and answers its folder with a closing
// separator: /opt/app/prog gives /opt/app/.
QString ProgramFolder() {
    QString exe = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    return QDir::toNativeSeparators(QFileInfo(exe).path()) + QDir::separator();
}
}  // namespace

// ---- TSQLiteQuery --------------------------------------------------------------------------

TSQLiteQuery::~TSQLiteQuery() { Finalize(); }

// Drops the statement together with everything learned from it, since positions and field
// definitions belong to that one compilation. The -1 matches no re-prepare count, so the next
// ReadFieldDefs reads afresh. A second call does no harm. fStmtText may stay, because Prepare
// looks at fStmt first.
void TSQLiteQuery::Finalize() {
    if (fStmt) sqlite3_finalize(fStmt);
    fStmt = nullptr;
    fParamIndex.clear();
    fBindsEveryMarker = false;
    fStmtFields.clear();
    fStmtFieldsReprepared = -1;
}

namespace {
// Statement texts and parameter names are mostly copies of one text, and the same storage
// needs no comparing.
bool SameText(const QString& a, const QString& b) {
    // Implicitly shared strings point to the same characters, which settles the usual case without
    // reading them; equal texts in different storage still match through ==.
    return (a.size() == b.size() && a.constData() == b.constData()) || a == b;
}

// The UTF-8 of t written to out, which has room for three bytes per character; answers its end.
// ASCII, the common case, is copied straight; from the first other character on the encoder
// takes over.
char* Utf8Into(char* out, const QString& t) {
    // Three bytes per UTF-16 unit are enough: a single unit needs at most three, and a surrogate
    // pair needs four for its two units.
    const char16_t* in = reinterpret_cast<const char16_t*>(t.constData());
    const qsizetype n = t.size();
    qsizetype i = 0;
    for (; i < n && in[i] < 0x80; ++i) out[i] = char(in[i]);
    if (i == n) return out + n;
    // One per thread: texts with other characters come row after row.
    thread_local QStringEncoder encoder(QStringEncoder::Utf8, QStringConverter::Flag::Stateless);
    // Each character so far took one byte, so i is the position in both buffers. For "aé", i is 1,
    // the encoder adds two bytes, and the answer is out + 3.
    return encoder.appendToBuffer(out + i, QStringView(t).mid(i));
}
}  // namespace

// Reads the connection's latest error, so no other SQLite call that could replace it may come
// between the failure and this. A sqlite3_reset in between is fine: it reports the failed step's
// error again.
void TSQLiteQuery::Fail() { throw EDatabaseError(ErrorOf(fDb)); }

// Switching on compiles nothing yet; that waits for the next Open or ExecSQL. Switching off frees
// the statement at once.
void TSQLiteQuery::SetPrepared(bool value) {
    if (!value) Finalize();
    TDbDataSet::SetPrepared(value);
}

// A prepared query keeps its compiled statement for the next run and is merely rewound; otherwise
// the statement goes too.
void TSQLiteQuery::Close() {
    if (fStmt) sqlite3_reset(fStmt);
    if (!fPrepared) Finalize();
    TDbDataSet::Close();
}

// Leaves fStmt compiled for the current fSQL and ready for binding. Must run before Bind, which
// relies on fStmt being set.
void TSQLiteQuery::Prepare() {
    if (!fDb) throw EDatabaseError(ErrorOf(nullptr));
    // Same text as last time: reuse the compilation. The reset is needed because SQLite refuses
    // new bindings on a statement that has been stepped and not reset.
    if (fStmt && SameText(fStmtText, fSQL)) {
        sqlite3_reset(fStmt);
        return;
    }
    Finalize();
    const QByteArray sql = detail::SqlTextWithoutNul(fSQL, TSqlDialect::SQLite).toUtf8();
    // With no tail pointer, just the first statement of the text is compiled; a text of several
    // statements has to take the direct path of ExecSQL. On failure fStmt is null, so Finalize
    // makes no SQLite call and Fail still finds the message.
    if (sqlite3_prepare_v2(fDb, sql.constData(), int(sql.size()), &fStmt, nullptr) != SQLITE_OK) {
        Finalize();
        Fail();
    }
    // Blank text or a lone comment compiles without an error but yields no statement.
    if (!fStmt) throw EDatabaseError(QStringLiteral("Empty statement"));
    fStmtText = fSQL;
}

// Binds fParams to the statement's markers. fParamIndex runs parallel to fParams and remembers
// each name's position, so from the second row on a name costs one comparison instead of a lookup.
// Expects a freshly prepared or reset statement.
void TSQLiteQuery::Bind() {
    bool namesChanged = fParamIndex.size() != fParams.size();
    if (fParamIndex.size() > fParams.size()) fParamIndex.resize(fParams.size());
    // The buffers grow but are not shrunk, so their memory is reused from row to row.
    if (fBindBuffers.size() < fParams.size()) fBindBuffers.resize(fParams.size());
    for (size_t i = 0; i < fParams.size(); ++i) {
        const TDbParam& p = fParams[i];
        if (i == fParamIndex.size() || !SameText(fParamIndex[i].first, p.Name)) {
            // SQLite counts the prefix as part of the name: parameter "t" is looked up as ":t". A
            // marker written as @t or $t is not found this way.
            const QByteArray name = (QLatin1Char(':') + p.Name).toUtf8();
            // The answer is 0 when the text has no such marker. A name used several times in the
            // text has a single position, so one binding serves all its places.
            const std::pair entry(p.Name, sqlite3_bind_parameter_index(fStmt, name.constData()));
            if (i == fParamIndex.size())
                fParamIndex.push_back(entry);
            else
                fParamIndex[i] = entry;
            namesChanged = true;
        }
    }
    if (namesChanged) {
        // Positions start at 1; slot 0 collects names without a marker and is left out of the
        // test. With markers :a and :b and parameters a and x, slots 0 and 1 are set and slot 2 is
        // not, so the result is false.
        std::vector<bool> bound(size_t(sqlite3_bind_parameter_count(fStmt)) + 1);
        for (const auto& entry : fParamIndex) bound[size_t(entry.second)] = true;
        fBindsEveryMarker = std::all_of(bound.begin() + 1, bound.end(), [](bool b) { return b; });
    }
    // sqlite3_reset keeps old bindings. Once cleared, a marker without a parameter reads as NULL.
    if (!fBindsEveryMarker) sqlite3_clear_bindings(fStmt);
    for (size_t i = 0; i < fParams.size(); ++i) {
        const TDbParam& p = fParams[i];
        const int idx = fParamIndex[i].second;
        // A parameter the text does not use is passed over; binding at position 0 would be a range
        // error.
        if (idx == 0) continue;
        const Variant& v = p.Value;
        int rc;
        // One look at the type: this runs for every value of every row. A value of the types
        // bound straight is null only when it holds none; every other type asks the variant.
        int type = v.data_ptr().is_null ? QMetaType::UnknownType : v.typeId();
        switch (type) {
            case QMetaType::UnknownType:
            case QMetaType::Int:
            case QMetaType::LongLong:
            case QMetaType::UInt:
            case QMetaType::Bool:
            case QMetaType::Double:
            case QMetaType::Float:
            case QMetaType::QByteArray:
            case QMetaType::QString:
                break;
            default:
                if (v.isNull()) type = QMetaType::UnknownType;
                break;
        }
        switch (type) {
            case QMetaType::UnknownType:
                rc = sqlite3_bind_null(fStmt, idx);
                break;
            case QMetaType::Int:
                rc = sqlite3_bind_int64(fStmt, idx, *static_cast<const int*>(v.constData()));
                break;
            case QMetaType::LongLong:
            case QMetaType::UInt:
            case QMetaType::Bool:
                // Widening to 64 bits keeps large unsigned values positive, such as 4000000000.
                // Booleans are stored as 0 or 1.
                rc = sqlite3_bind_int64(fStmt, idx, v.toLongLong());
                break;
            case QMetaType::Double:
                rc = sqlite3_bind_double(fStmt, idx, *static_cast<const double*>(v.constData()));
                break;
            case QMetaType::Float:
                rc = sqlite3_bind_double(fStmt, idx, v.toDouble());
                break;
            case QMetaType::QByteArray: {
                const QByteArray& b = *static_cast<const QByteArray*>(v.constData());
                // The declared parameter type decides, since the bytes alone do not show whether
                // they are text. SQLITE_TRANSIENT makes SQLite take its own copy.
                if (IsTextType(p.DataType))
                    rc = sqlite3_bind_text(fStmt, idx, b.constData(), int(b.size()),
                                           SQLITE_TRANSIENT);
                else
                    rc = sqlite3_bind_blob(fStmt, idx, b.constData(), int(b.size()),
                                           SQLITE_TRANSIENT);
                break;
            }
            case QMetaType::QDateTime: {
                // The text lives only until the end of this case, before the statement is stepped,
                // so SQLite has to copy it.
                const QByteArray t =
                    detail::DateTimeToIsoText(detail::VariantToDateTime(v)).toUtf8();
                rc = sqlite3_bind_text(fStmt, idx, t.constData(), int(t.size()), SQLITE_TRANSIENT);
                break;
            }
            default: {
                // As UTF-8, the form the file keeps, into a buffer of this parameter that stays
                // until the next binding: neither we nor SQLite allocate per row.
                const QString t = type == QMetaType::QString
                                      ? *static_cast<const QString*>(v.constData())
                                      : v.toString();
                QByteArray& buffer = fBindBuffers[i];
                // Sized for the worst case of Utf8Into: 10 characters ask for 30 bytes. The length
                // bound is what was really written, not the buffer's size. Under SQLITE_STATIC
                // SQLite reads this memory while stepping, so nothing may change the buffer before
                // the statement is reset.
                if (buffer.size() < t.size() * 3) buffer.resize(t.size() * 3);
                const char* end = Utf8Into(buffer.data(), t);
                rc = sqlite3_bind_text(fStmt, idx, buffer.constData(),
                                       int(end - buffer.constData()), SQLITE_STATIC);
            }
        }
        if (rc != SQLITE_OK) Fail();
    }
}

// Refreshes fStmtFields when SQLite has compiled the statement anew. The counter is read without
// resetting it: it starts at 0, differs from the initial -1 and so forces the first read; a schema
// change raises it to 1 and forces another. Repeated runs skip the metadata lookups.
void TSQLiteQuery::ReadFieldDefs() {
    const int reprepared = sqlite3_stmt_status(fStmt, SQLITE_STMTSTATUS_REPREPARE, 0);
    if (reprepared == fStmtFieldsReprepared) return;
    fStmtFields.clear();
    const int cols = sqlite3_column_count(fStmt);
    for (int i = 0; i < cols; ++i) {
        TFieldDef def{QString::fromUtf8(sqlite3_column_name(fStmt, i)),
                      DeclaredType(sqlite3_column_decltype(fStmt, i)), false};
        const char* table = sqlite3_column_table_name(fStmt, i);
        const char* origin = sqlite3_column_origin_name(fStmt, i);
        int notNull = 0, primary = 0, autoInc = 0;
        // Expressions such as COUNT(*) have no table or origin column; they keep the type found
        // above and are not marked as required.
        if (table && origin &&
            sqlite3_table_column_metadata(fDb, sqlite3_column_database_name(fStmt, i), table,
                                          origin, nullptr, nullptr, &notNull, &primary,
                                          &autoInc) == SQLITE_OK) {
            def.Required = notNull != 0;
            // Set for columns declared AUTOINCREMENT. A plain INTEGER PRIMARY KEY keeps its
            // declared type, although SQLite numbers it too.
            if (autoInc) def.DataType = ftAutoInc;
        }
        fStmtFields.push_back(def);
    }
    fStmtFieldsReprepared = reprepared;
}

// Runs the query and reads the whole result into fRows before it returns. The dataset therefore
// holds no open cursor, at the price of memory for every row.
void TSQLiteQuery::Open() {
    Prepare();
    Bind();
    ResetRows();
    // The first step prepares the statement anew when the schema changed since: the columns
    // are read after it.
    int rc = sqlite3_step(fStmt);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
        sqlite3_reset(fStmt);
        Fail();
    }
    ReadFieldDefs();
    // A copy, because the loop below may fill in types from this run's values, and those must not
    // settle in the cached definitions.
    fFields = fStmtFields;
    const int cols = int(fFields.size());
    for (; rc == SQLITE_ROW; rc = sqlite3_step(fStmt)) {
        std::vector<Variant> row;
        row.reserve(size_t(cols));
        for (int i = 0; i < cols; ++i) {
            row.push_back(ColumnValue(fStmt, i));
            // Just the first row decides, and just for columns without a declaration: COUNT(*)
            // becomes ftLargeint here. If that first value is NULL, the type stays ftUnknown.
            if (fRows.empty() && fFields[size_t(i)].DataType == ftUnknown &&
                !sqlite3_column_decltype(fStmt, i))
                fFields[size_t(i)].DataType = ValueType(sqlite3_column_type(fStmt, i));
        }
        fRows.push_back(std::move(row));
    }
    // An error after some rows, a lock or a failed read for instance, raises an exception instead
    // of passing off a partial result as complete.
    if (rc != SQLITE_DONE) {
        sqlite3_reset(fStmt);
        Fail();
    }
    sqlite3_reset(fStmt);
    // The rows are already copied, so a query that is not kept prepared can give up its statement.
    if (!fPrepared) Finalize();
    fActive = true;
    fRow = 0;
}

// Runs a statement for its effect and answers SQLite's change count. Direct text without
// parameters goes to sqlite3_exec, which runs all statements in it; otherwise one statement is
// compiled and bound, even when direct is asked for.
int TSQLiteQuery::ExecSQL(bool direct) {
    if (!fDb) throw EDatabaseError(ErrorOf(nullptr));
    if (direct && fParams.empty()) {
        char* err = nullptr;
        const QByteArray sql = detail::SqlTextWithoutNul(fSQL, TSqlDialect::SQLite).toUtf8();
        if (sqlite3_exec(fDb, sql.constData(), nullptr, nullptr, &err) != SQLITE_OK) {
            // The message is copied into the QString first, because sqlite3_free releases the text
            // err points to.
            const QString msg = ErrorOf(fDb, err);
            sqlite3_free(err);
            throw EDatabaseError(msg);
        }
        // Counts the rows of the latest INSERT, UPDATE or DELETE. Other statements do not set it,
        // so after a CREATE TABLE it still shows an earlier count.
        return sqlite3_changes(fDb);
    }
    Prepare();
    Bind();
    int rc;
    // Rows, from a RETURNING clause for example, are discarded, but stepping must go on until the
    // statement is finished.
    while ((rc = sqlite3_step(fStmt)) == SQLITE_ROW) {
    }
    sqlite3_reset(fStmt);
    if (rc != SQLITE_DONE) Fail();
    const int changes = sqlite3_changes(fDb);
    if (!fPrepared) Finalize();
    return changes;
}

// ---- TQuorSQLiteDataset --------------------------------------------------------------------

TQuorSQLiteDataset::TQuorSQLiteDataset(sqlite3* ADatabase, const QString& aSql)
    : TQueryResult(std::make_unique<TSQLiteQuery>(ADatabase)) {
    fDS->SetSQL(aSql);
}

// Null reads as 0; a caller that must tell it from a stored 0 has to ask for null separately.
int TQuorSQLiteDataset::GetFieldAsIntegerViaIndex(int anIdx) {
    if (fDS->IsNull(anIdx)) return 0;
    return GetFieldAsInteger(fDS->FieldDef(anIdx).Name);
}

bool TQuorSQLiteDataset::IsFieldNull(const QString& aFieldname) {
    return fDS->IsNull(fDS->FieldByName(aFieldname));
}

bool TQuorSQLiteDataset::SetParameterType(const QString& n, TFieldType t) {
    return SetParamType(n, t);
}

bool TQuorSQLiteDataset::SetParameterValue(const QString& n, const Variant& v) {
    return SetParamValue(n, v);
}

// ---- TQuorDSAdminSQLite --------------------------------------------------------------------

TQuorDSAdminSQLite::TQuorDSAdminSQLite() {
    DbExecutor().SetMaxColCount(2000);
    // Size of a commit group under automatic transactions. ExecuteSqlCallBack tests for more than
    // this, so the 1001st counted statement triggers the commit.
    fMaxTransaction = 1000;
    fActTransaction = 0;
}

TQuorDSAdminSQLite::~TQuorDSAdminSQLite() {
    ShutdownExecutor();
    try {
        // Commits the group still open, which closing the connection would roll back. A failure is
        // logged and goes no further, since an exception leaving a destructor ends the program.
        if (UseAutoTransactions() && fSqlDatabase)
            while (GetInTransaction()) DoCommitTransaction();
    } catch (const std::exception& e) {
        SendLogLine(QStringLiteral("TQuorDSAdminSQLite.Destroy: ") + ExceptionMessage(e), 76);
    }
    // Finalizes the cached statements first; sqlite3_close_v2 keeps a connection alive in the
    // background while statements on it remain.
    fStatements.clear();
    if (fSqlDatabase) sqlite3_close_v2(fSqlDatabase);
    fSqlDatabase = nullptr;
}

// Runs text without parameters and throws on failure. Callers see to it that the connection is
// open.
void TQuorDSAdminSQLite::Exec(const QString& sql) {
    char* err = nullptr;
    if (sqlite3_exec(fSqlDatabase, sql.toUtf8().constData(), nullptr, nullptr, &err) != SQLITE_OK) {
        const QString msg = ErrorOf(fSqlDatabase, err);
        sqlite3_free(err);
        throw EDatabaseError(msg);
    }
}

// Without AConnect this just notes the path. To move an open connection to another file,
// disconnect first: Connect answers at once while one is open.
bool TQuorDSAdminSQLite::SetDatabase(const QString& ADatabaseFile, bool AConnect) {
    fFqPath = ADatabaseFile;
    return AConnect ? Connect() : true;
}

// Opens the file if it is not open yet; the other methods call this first, so a connection comes
// about on first use. Failure does not throw: it answers false and leaves the text in Error(),
// which those callers then throw.
bool TQuorDSAdminSQLite::Connect() {
    if (Connected() && fSqlDatabase) return true;
    std::unique_ptr<TEnvironmentPathModifier> path;
    try {
        path = std::make_unique<TEnvironmentPathModifier>(ProgramFolder());
        if (fFqPath.isEmpty()) throw Exception(QStringLiteral("No database is set."));
        sqlite3* db = nullptr;
        // An existing database is opened as such: gone meanwhile (a share dropped from under
        // its folder), it is not made anew empty.
        const int create = QFileInfo(fFqPath).isFile() ? 0 : SQLITE_OPEN_CREATE;
        // SQLITE_OPEN_FULLMUTEX makes SQLite serialise calls, so several threads may share this
        // connection.
        const int rc = sqlite3_open_v2(fFqPath.toUtf8().constData(), &db,
                                       SQLITE_OPEN_READWRITE | create | SQLITE_OPEN_FULLMUTEX,
                                       nullptr);
        // A failed open usually still hands back a handle, which holds the message and must be
        // closed. It is not yet in fSqlDatabase, so the handler below does not close it a second
        // time.
        if (rc != SQLITE_OK) {
            const QString msg = ErrorOf(db);
            sqlite3_close_v2(db);
            throw EDatabaseError(msg);
        }
        fSqlDatabase = db;
        path.reset();
        // Another program or workstation may hold the file for a moment.
        sqlite3_busy_timeout(fSqlDatabase, 5000);
        // A commit answers once it is on the disk: EXTRA is FULL (the journal flushed before the
        // database is written, the database before the journal goes) and flushes the folder
        // after the journal is removed; under FULL alone a power cut could bring the removed
        // journal back and roll an answered commit back. WAL is no choice on network shares.
        // On a share the journal is cut to nothing instead of removed: an SMB share refuses the
        // removal while another workstation, or our own close on its way to the server, holds
        // the file, and the commit that is on the disk would answer "disk I/O error".
        const char* journal = WinLocksReachOtherClients(fFqPath) ? "PRAGMA journal_mode = DELETE"
                                                                 : "PRAGMA journal_mode = TRUNCATE";
        // These settings belong to the connection for the most part and are repeated at each
        // connect; SQLite's usual default leaves foreign keys unchecked. The page size takes
        // effect in a database still empty. cache_size counts pages: 32768 pages of 4096 bytes
        // allow 128 MiB.
        for (const char* pragma : {"PRAGMA synchronous = EXTRA", "PRAGMA page_size = 4096",
                                   "PRAGMA cache_size = 32768", "PRAGMA temp_store = MEMORY",
                                   journal, "PRAGMA foreign_keys = 1"})
            Exec(QString::fromLatin1(pragma));
        SetConnected(true);
        return true;
    } catch (const std::exception& e) {
        if (fSqlDatabase) sqlite3_close_v2(fSqlDatabase);
        fSqlDatabase = nullptr;
        SetConnected(false);
        SetError(ExceptionMessage(e));
        SendLogLine(QStringLiteral("TQuorDSAdminSQLite.Connect() Error = ") + Error(), 76);
        return false;
    }
}

bool TQuorDSAdminSQLite::Disconnect() {
    // Commits the automatic group. A transaction begun by hand is not committed here, and SQLite
    // rolls back what is open when the connection closes.
    if (UseAutoTransactions())
        while (InTransaction()) CommitTransaction();
    // Prepared statements go before the handle they were compiled on.
    fUsedPreparedStatement.reset();
    fStatements.clear();
    if (fSqlDatabase) sqlite3_close_v2(fSqlDatabase);
    fSqlDatabase = nullptr;
    fDefaultTransaction = false;
    SetConnected(false);
    return true;
}

bool TQuorDSAdminSQLite::GetInTransaction() {
    // Asks SQLite itself, because some errors, such as a full disk, can make it roll back on its
    // own; a flag kept here would not notice.
    if (UseAutoTransactions()) return fSqlDatabase && !sqlite3_get_autocommit(fSqlDatabase);
    return TQuorDSAdminBase::GetInTransaction();
}

// IMMEDIATE: the write lock is taken at the start, so that two writers cannot both read
// "missing" and then both insert.
void TQuorDSAdminSQLite::DoBeginTransaction() {
    // SQLite does not nest BEGIN, so a second one inside an open transaction fails.
    if (!Connect()) throw Exception(Error());
    Exec(QStringLiteral("BEGIN IMMEDIATE"));
    // Set after BEGIN has succeeded: if the lock cannot be had, Exec throws and neither this flag
    // nor the base class records a transaction.
    fDefaultTransaction = true;
    TQuorDSAdminBase::DoBeginTransaction();
}

void TQuorDSAdminSQLite::DoCommitTransaction() {
    if (fDefaultTransaction && fSqlDatabase) {
        fDefaultTransaction = false;
        // SQLite may have ended the transaction by itself after an error; a COMMIT would then fail
        // because none is active.
        if (!sqlite3_get_autocommit(fSqlDatabase)) Exec(QStringLiteral("COMMIT"));
    }
    TQuorDSAdminBase::DoCommitTransaction();
}

void TQuorDSAdminSQLite::DoRollbackTransaction() {
    if (fDefaultTransaction && fSqlDatabase) {
        fDefaultTransaction = false;
        // The same check as for COMMIT: a ROLLBACK without an active transaction is an error.
        if (!sqlite3_get_autocommit(fSqlDatabase)) Exec(QStringLiteral("ROLLBACK"));
    }
    TQuorDSAdminBase::DoRollbackTransaction();
}

// Makes no SQLite call: it records the path, and Connect later creates a missing file through
// SQLITE_OPEN_CREATE.
bool TQuorDSAdminSQLite::CreateDatabase(const QString& ADatabaseFile, bool ASet) {
    SendLogLine(QStringLiteral("TQuorDSAdminSQLite.CreateDatabase Start"), 76);
    bool result = true;
    fFqPath = ADatabaseFile;
    SetFileNames(ADatabaseFile);
    if (ASet) {
        try {
            SetDatabase(ADatabaseFile, false);
        } catch (const std::exception& e) {
            SetError(ExceptionMessage(e));
            SendLogLine(QStringLiteral("Error: ") + Error(), 76);
            result = false;
        }
    }
    SendLogLine(QStringLiteral("TQuorDSAdminSQLite.CreateDatabase End"), 76);
    return result;
}

// True for any regular file of that name, whatever it contains; a folder answers false.
bool TQuorDSAdminSQLite::DatabaseExists(const QString& ADatabaseFile) {
    return QFileInfo(ADatabaseFile).isFile();
}

std::unique_ptr<TStringList> TQuorDSAdminSQLite::GetTables() {
    auto list = std::make_unique<TStringList>();
    if (!Connect()) throw Exception(Error());
    TSQLiteQuery q(fSqlDatabase);
    // Views are left out by the type filter. SQLite's own sqlite_sequence appears in the list once
    // a table uses AUTOINCREMENT.
    q.SetSQL(QStringLiteral("SELECT name FROM sqlite_master WHERE type='table' ORDER BY name"));
    q.Open();
    for (q.First(); !q.Eof(); q.Next()) list->Add(q.Value(0).toString());
    return list;
}

bool TQuorDSAdminSQLite::TableExists(const QString& aTableName, bool) {
    // Reads the schema anew at each call, so the refresh argument has nothing to do. Names are
    // compared without case, as SQLite treats them.
    std::unique_ptr<TStringList> tables = GetTables();
    for (int i = 0; i < tables->Count(); ++i)
        if (tables->Strings(i).toLower() == aTableName.toLower()) return true;
    return false;
}

void TQuorDSAdminSQLite::GetFieldNames(const QString& table, TStringList& AStrings) {
    AStrings.Clear();
    if (!Connect()) throw Exception(Error());
    TSQLiteQuery q(fSqlDatabase);
    q.SetSQL(QStringLiteral("SELECT name FROM pragma_table_info(:t) ORDER BY cid"));
    q.ParamByName(QStringLiteral("t")).Value = table;
    q.Open();
    for (q.First(); !q.Eof(); q.Next()) AStrings.Add(q.Value(0).toString());
}

// A missing table answers false, since its list of names is empty.
bool TQuorDSAdminSQLite::FieldExists(const QString& aTableName, const QString& aFieldName) {
    TStringList names;
    GetFieldNames(aTableName, names);
    for (int i = 0; i < names.Count(); ++i)
        if (names[i].compare(aFieldName, Qt::CaseInsensitive) == 0) return true;
    return false;
}

IDBSchemaReaderPtr TQuorDSAdminSQLite::GetSchemaReader() {
    // The reader keeps a plain pointer to this object and must not outlive it.
    return std::make_shared<TQuordsadminSQLiteSchemaReader>(this);
}

std::unique_ptr<TQueryResult> TQuorDSAdminSQLite::ExecuteSelectCallBack(const QString& ASQL,
                                                                        bool doOpen,
                                                                        bool ReadOnly) {
    // The rows are copies in memory with no way back to the table, so an updatable result is
    // refused rather than handed out.
    if (!ReadOnly)
        throw Exception(QStringLiteral(
            "TQuorDSAdminSQLite.ExecuteSelectCallBack: TQuorSQLiteDataset isn't updatable."));
    if (!Connect()) throw Exception(Error());
    auto r = std::make_unique<TQuorSQLiteDataset>(fSqlDatabase, ASQL);
    // Without doOpen the result comes back unopened, so that the caller can set parameters first.
    if (doOpen) {
        r->Open();
        r->First();
    }
    return r;
}

std::unique_ptr<TQueryResult> TQuorDSAdminSQLite::CreateQueryResult(const QString& aSqlStmt,
                                                                    bool aUpdatableDataset) {
    // The flag turns round here: asking for an updatable dataset means ReadOnly is false, which
    // throws.
    return ExecuteSelectCallBack(aSqlStmt, false, !aUpdatableDataset);
}

// Executes one writing statement inside a transaction: the one already open, the automatic group,
// or one opened for this statement alone. Exceptions end in the handler below and do not reach the
// caller from the try block.
bool TQuorDSAdminSQLite::ExecuteSqlCallBack(const QString& ASQL, TDBSQLBuilder* ASQLBuilder,
                                            TExecuteSqlCommand* aCommand) {
    bool ownTransaction = false;
    try {
        if (!Connect()) throw Exception(Error());
        if (!InTransaction() && UseAutoTransactions()) BeginTransaction();
        // Reached without an open transaction when automatic ones are off. This BEGIN bypasses the
        // base class, so InTransaction() stays false and ownTransaction alone remembers it.
        if (!InTransaction()) {
            Exec(QStringLiteral("BEGIN"));
            ownTransaction = true;
        }
        std::shared_ptr<TSQLiteQuery> q;
        if (detail::BuilderNeedsParams(ASQLBuilder)) {
            q = fStatements.value(ASQL);
            if (!q) {
                // A simple bound on the cache: with 64 texts held, the next new one empties it and
                // becomes its first entry.
                if (fStatements.size() >= 64) fStatements.clear();
                q = std::make_shared<TSQLiteQuery>(fSqlDatabase);
                q->SetSQL(ASQL);
                // Without this, ExecSQL would finalize the statement after each run and the cache
                // would save nothing.
                q->SetPrepared(true);
                fStatements.insert(ASQL, q);
            }
            detail::DefineBuilderParams(*q, *ASQLBuilder);
            detail::FillBuilderParams(*q, *ASQLBuilder, aCommand);
        } else if (detail::CommandHasStreams(aCommand)) {
            // Statements with streams are built for this one run and not cached.
            q = std::make_shared<TSQLiteQuery>(fSqlDatabase);
            q->SetSQL(ASQL);
            detail::DefineCommandStreamParams(*q, *aCommand);
        }
        ++fActTransaction;
        try {
            if (q) {
                q->ExecSQL(false);
            } else {
                // Literal text: run as it stands, without a query object that would look
                // for parameters in every row's text only to drop them.
                Exec(detail::SqlTextWithoutNul(ASQL, TSqlDialect::SQLite));
            }
        } catch (const std::exception& e) {
            // Logged here, where the statement's text is at hand, then passed on so that the outer
            // handler can store the error and roll back.
            SendLogLine(QStringLiteral("Fehler bei dem Ausführen des Statements \"") + ASQL +
                            QStringLiteral("\": ") + ExceptionMessage(e),
                        76);
            throw;
        }
        // SQLite keeps this number per connection, so it must be read before another insert runs
        // on it.
        if (ASQLBuilder && ASQLBuilder->ReceiveInsertedID()) {
            ASQLBuilder->SetInsertedAutoIncID(int(sqlite3_last_insert_rowid(fSqlDatabase)));
        }
        if (UseAutoTransactions()) {
            // The next group begins at once, so later statements find a transaction already open.
            if (fActTransaction > fMaxTransaction) {
                CommitTransaction();
                BeginTransaction();
                fActTransaction = 0;
            }
        } else if (!InTransaction() && ownTransaction) {
            ownTransaction = false;
            Exec(QStringLiteral("COMMIT"));
        }
        return true;
    } catch (const std::exception& e) {
        SetError(ExceptionMessage(e));
        // Undoes just the transaction opened above; an automatic group or the caller's own
        // transaction is left to whoever ends it.
        if (ownTransaction && fSqlDatabase && !sqlite3_get_autocommit(fSqlDatabase)) {
            char* err = nullptr;
            // Called directly rather than through Exec, which could throw from within the handler
            // and replace the original error.
            sqlite3_exec(fSqlDatabase, "ROLLBACK", nullptr, nullptr, &err);
            sqlite3_free(err);
        }
    }
    return ReportSqlError(ASQL);
}
