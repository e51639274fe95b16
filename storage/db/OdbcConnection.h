#pragma once
// The ADO stand-in: a connection and a dataset over unixODBC. Statement texts use named
// parameters (":name"), which are sent to the driver as "?" markers.

#include <QString>
#include <QStringList>
#include <memory>

#include "storage/db/DataSet.h"
#include "storage/db/dbSQLBuilder.h"

namespace detail {
// key=value pairs of a connection text; values may be quoted "..." or '...' or {...}.
std::vector<std::pair<QString, QString>> ParseConnectionText(const QString& text);
// A value as OLE DB connection texts quote it: in double quotes (inner ones doubled) when it
// holds ";", a quote, "=" or blanks at either end.
QString QuoteOleDbValue(const QString& value);
// A value as ODBC connection texts quote it: in braces ("}" doubled) when it holds ";", a
// brace, "=" or blanks at either end.
QString QuoteOdbcValue(const QString& value);
// The ODBC text for a provider and its OLE DB connection text: SQL Server through FreeTDS,
// Access through mdbtools; any other text is taken as an ODBC text already.
QString OdbcConnectionText(const QString& provider, const QString& connectionString);
// The driver of that name, by its library path when the library is installed.
QString OdbcDriver(const QString& registeredName, const QString& library);
}  // namespace detail

class TOdbcConnection {
public:
    explicit TOdbcConnection(QString connectionText);
    TOdbcConnection(const TOdbcConnection&) = delete;
    TOdbcConnection& operator=(const TOdbcConnection&) = delete;
    ~TOdbcConnection();

    void Open();
    void Close();
    bool Connected() const { return fDbc != nullptr; }
    void BeginTrans();
    void CommitTrans();
    void RollbackTrans();
    bool InTransaction() const { return fInTransaction; }
    // Runs a text that answers no rows; the rows affected (-1 when unknown).
    int Execute(const QString& sql);
    QString DbmsName();
    bool IsSqlServer();
    bool IsSQLite();
    // From the database the driver names: SQL Server, SQLite, else Access.
    TSqlDialect Dialect();
    // The SQLite driver has only the narrow interface and takes UTF-8 there; the driver
    // manager's wide-to-narrow conversion would lose every character outside ASCII.
    bool Utf8Narrow() { return IsSQLite(); }
    QStringList TableNames();
    QStringList FieldNames(const QString& table);
    void* Handle() const { return fDbc; }

private:
    QString fConnectionText;
    void* fEnv = nullptr;
    void* fDbc = nullptr;
    bool fInTransaction = false;
    QString fDbms;
};

enum class TOdbcCatalog { None, Statistics, ForeignKeys, PrimaryKeys };

class TOdbcQuery : public TDbDataSet {
public:
    explicit TOdbcQuery(TOdbcConnection& connection) : fConnection(connection) {}
    ~TOdbcQuery() override;
    void Open() override;
    int ExecSQL(bool direct) override;
    void Close() override;
    void SetPrepared(bool value) override;
    // Reads a catalog function's rows instead of a text.
    void OpenCatalog(TOdbcCatalog which, const QString& table);
    // Opens the text and moves on to the first result that has columns (a batch such as
    // "INSERT ...; SELECT SCOPE_IDENTITY()").
    void OpenLastResult();
    int CommandTimeout = 1200;

private:
    void Prepare();
    void BindParams();
    void ReadRows(bool skipToRows);
    void FreeStatement();
    TOdbcConnection& fConnection;
    void* fStmt = nullptr;
    bool fStmtPrepared = false;
    std::vector<QString> fMarkers;  // parameter name of each "?"
    std::vector<QByteArray> fBuffers;
    std::vector<long> fIndicators;
};

// The driver's diagnostic text of a failed call.
QString OdbcErrorText(short handleType, void* handle);
