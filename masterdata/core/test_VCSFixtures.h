/*
 * Supplies the pieces a version-control test puts together: records with a key and a revision
 * block, the file interface that reads them, and a comment provider placed in the global
 * container. The log database runs over ODBC, while its schema reader and TVCSPeek each open
 * SQLite directly, so that up to three connections may use one database file. The provider is
 * shared state: Install replaces the registered one and Remove leaves none behind.
 */
#pragma once
// Test fixtures of the version-control logs: a versioned file over small records, a comment
// provider that records what it is asked, the log database over the SQLite ODBC driver, and
// direct reads of a database file.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QFileInfo>
#include <QString>
#include <memory>

#include "foundation/QuorDependencyContainer.h"
#include "masterdata/core/vcslog.h"
#include "platform/rtl/AnsiCodePage.h"
#include "storage/db/OdbcConnection.h"
#include "storage/db/quordsadminSQLite.SchemaReader.h"
#include "storage/db/quordsadminSQLite.h"

// Google Test finds this overload through QString's namespace and then shows readable text when a
// comparison fails.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

#pragma pack(push, 1)
// Packed, so no padding lies between key and vcs. TVCSTestFile casts raw record pointers to this
// type and reports its sizeof as the record size, so both must describe the same layout.
struct TVCSTestRec {
    ShortString<20> key;
    tVCSRec vcs;
};
#pragma pack(pop)

// The record is value-initialized first, so the fields of vcs not set here do not hold random
// bytes.
inline TVCSTestRec VCSRec(const QByteArray& key, int32_t local = 1, int32_t server = 0) {
    TVCSTestRec r{};
    r.key = key;
    r.vcs.revisionlocal = local;
    r.vcs.revisionserver = server;
    return r;
}

class TVCSTestFile : public IStammFile {
public:
    explicit TVCSTestFile(QString name = QStringLiteral("KFM114.DAT")) : fName(std::move(name)) {}
    QString GetVCSName() override { return fName; }
    QString GetItemName() override { return QStringLiteral("Articles"); }
    int32_t GetRSize() override { return sizeof(TVCSTestRec); }
    void GetPrimary(const void* record, TShortString& key) override {
        key = static_cast<const TVCSTestRec*>(record)->key.View();
    }
    QString GetPrimaryAlias(const void* record) override {
        return AnsiBytesToText(static_cast<const TVCSTestRec*>(record)->key.View());
    }
    // Base64 of the key's bytes, without the code page conversion of GetPrimaryAlias: the bytes 41
    // 31 give "QTE=".
    QString GetPrimaryMime(const void* record) override {
        return QString::fromLatin1(static_cast<const TVCSTestRec*>(record)->key.Bytes().toBase64());
    }
    bool GetVCSRec(const void* record, tVCSRec& vcs) override {
        vcs = static_cast<const TVCSTestRec*>(record)->vcs;
        return true;
    }
    void GetHersteller(const void*, tStHerstKey& key) override { key = tStHerstKey(); }
    tStammFileTypeEnum GetStammFileType() override { return sft_Kfm; }
    bool SupportsVCS() override { return true; }
    void FillOldFormatExtensionsIntoList(QStringList&) override {}

private:
    QString fName;
};

class TVCSTestProvider : public TObject, public IVCSCommentProvider {
public:
    // Counts the question and keeps its key alias before answering, so a test can check both that
    // it was asked and for which record. GetVCSComment answers nothing and is not counted.
    std::optional<TVCSCommentAnswer> AskVCSComment(TVCSCommentRequest& request) override {
        ++asked;
        lastRequest = request.KeyAlias;
        return TVCSCommentAnswer{comment, QStringLiteral("7.1")};
    }
    std::optional<TVCSCommentAnswer> GetVCSComment(TVCSCommentRequest&) override {
        return std::nullopt;
    }
    QString GetVCSUserName() override { return user; }

    // A new provider in place of the container's one; removed again by Remove.
    static std::shared_ptr<TVCSTestProvider> Install() {
        auto provider = std::make_shared<TVCSTestProvider>();
        auto* container = TQuorDIContainer::GetInstance();
        container->Unregister<IVCSCommentProvider>();
        // The lambda holds its own reference, so the provider lives as long as the registration,
        // even if the test drops its pointer. It hands out this same object, so changes the test
        // makes to comment or user reach the code that asks.
        std::shared_ptr<TObject> held = provider;
        container->RegisterComponent<TVCSTestProvider>()
            .Implements<IVCSCommentProvider>()
            .AsCustomCreate([held] { return held; });
        return provider;
    }
    static void Remove() { TQuorDIContainer::GetInstance()->Unregister<IVCSCommentProvider>(); }

    QString comment = QStringLiteral("changed");
    QString user = QStringLiteral("alice@x");
    QString lastRequest;
    int asked = 0;
};

// The log database over the SQLite ODBC driver (found by its library path). Its schema is read
// through a second, direct connection: the SQLite schema reader reads SQLite's own catalog.
class TVCSOdbcSQLite : public TQuorDbConnection {
public:
    using TQuorDSAdminBase::SetDatabase;
    // fFile is kept because GetSchemaReader opens the same file a second time; call this before
    // asking for a reader. Driver and path are quoted since they become values in a
    // semicolon-separated connection string.
    bool SetDatabase(const QString& file, bool connect) override {
        fFile = file;
        SetFileNames(file);
        SetConnectionString(QStringLiteral("DRIVER=") +
                            detail::QuoteOdbcValue(detail::OdbcDriver(
                                QStringLiteral("SQLite3"), QStringLiteral("libsqlite3odbc.so"))) +
                            QStringLiteral(";Database=") + detail::QuoteOdbcValue(file));
        return RecreateConnection(connect);
    }
    // Creates no file itself: with set it only points the connection at the path without
    // connecting, otherwise it does nothing and answers true.
    bool CreateDatabase(const QString& file, bool set) override {
        return set ? SetDatabase(file, false) : true;
    }
    tSqlImplementation GetSqlImplementation() override { return SQLLite; }
    TSqlDialect SqlDialect() override { return TSqlDialect::SQLite; }
    // Connects on demand, so SetDatabase with connect = false is enough beforehand. A failed
    // connection ends in an exception with the connection's error text. The query takes the flag
    // inverted.
    std::unique_ptr<TQueryResult> CreateQueryResult(const QString& sql, bool updatable) override {
        if (!Connect()) throw Exception(Error());
        return std::make_unique<TQuorAdoQuery>(*fDatabase, sql, !updatable);
    }
    // SQLite keeps this value per connection, so the select must run on the connection that did
    // the insert.
    QString GetSelectStatementForLastInsertedId() override {
        return QStringLiteral("SELECT last_insert_rowid()");
    }
    IDBSchemaReaderPtr GetSchemaReader() override { return std::make_shared<SideReader>(fFile); }

private:
    struct SideConnection {
        std::unique_ptr<TQuorDSAdminSQLite> side = std::make_unique<TQuorDSAdminSQLite>();
    };
    // Bases are built in the order listed, so SideConnection has to come first: side must exist
    // when its pointer goes to the schema reader, and it is destroyed only after the reader.
    class SideReader : private SideConnection, public TQuordsadminSQLiteSchemaReader {
    public:
        explicit SideReader(const QString& file)
            : SideConnection(), TQuordsadminSQLiteSchemaReader(side.get()) {
            side->SetDatabase(file, false);
        }
    };
    QString fFile;
};

// Found describes the file after the extension was applied. The connection is returned without a
// database; SetDatabase still has to be called with the path.
inline TDbConnectionFactoryResult VCSOdbcFactory(const QString& file) {
    TDbConnectionFactoryResult r;
    r.SqlImplementation = SQLLite;
    r.FilePath = TQuorDbConnectionFactory::WithExtension(file, SQLLite);
    r.Found = QFileInfo::exists(r.FilePath);
    r.DbConnection = std::make_unique<TVCSOdbcSQLite>();
    return r;
}

// Direct reads of a database file, apart from the code under test.
class TVCSPeek {
public:
    explicit TVCSPeek(const QString& file) {
        // Without the create flag a missing file is not created by looking at it.
        sqlite3_open_v2(file.toUtf8().constData(), &fDb, SQLITE_OPEN_READWRITE, nullptr);
        // Waits up to 30 seconds for a lock held by another connection before a statement gives up
        // as busy.
        sqlite3_busy_timeout(fDb, 30000);
    }
    ~TVCSPeek() { sqlite3_close_v2(fDb); }
    TVCSPeek(const TVCSPeek&) = delete;
    TVCSPeek& operator=(const TVCSPeek&) = delete;
    // Every row of a select, columns joined by "|", rows by "\n".
    QString Rows(const char* sql) const {
        sqlite3_stmt* s = nullptr;
        // A statement that does not compile comes back as text, so a comparison with the expected
        // rows shows the reason.
        if (sqlite3_prepare_v2(fDb, sql, -1, &s, nullptr) != SQLITE_OK)
            return QStringLiteral("error: ") + QString::fromUtf8(sqlite3_errmsg(fDb));
        QStringList rows;
        while (sqlite3_step(s) == SQLITE_ROW) {
            QStringList cols;
            // The rows (1, NULL) and (2, 'x') give "1|NULL" and "2|x". NULL is spelled out to keep
            // it apart from an empty text. The text is copied at once because SQLite's pointer
            // does not outlast the next step.
            for (int i = 0; i < sqlite3_column_count(s); ++i)
                cols << (sqlite3_column_type(s, i) == SQLITE_NULL
                             ? QStringLiteral("NULL")
                             : QString::fromUtf8(
                                   reinterpret_cast<const char*>(sqlite3_column_text(s, i))));
            rows << cols.join(QLatin1Char('|'));
        }
        sqlite3_finalize(s);
        return rows.join(QLatin1Char('\n'));
    }
    // Meant for a select of one number. No row, several columns or an error text do not convert
    // and give 0 as well.
    int Count(const char* sql) const { return Rows(sql).toInt(); }
    void Exec(const char* sql) const { sqlite3_exec(fDb, sql, nullptr, nullptr, nullptr); }

private:
    sqlite3* fDb = nullptr;
};
