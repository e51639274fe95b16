#pragma once
// TVCSMDB: the version history of master-data records in one log database (see README.md for
// its tables). Every database step of every TVCSMDB in the process runs under one semaphore;
// a saved row is written in one transaction, so a crash leaves either the whole revision
// (history row, its change history and the current-row pointer) or none of it.
//
// Access files (".MDB") open read-only: rows and commits read, a write raises an error naming
// the file.

#include <QHash>
#include <QString>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "masterdata/core/vcsmdb.tabledefs.h"
#include "masterdata/core/vcsmdb.types.h"
#include "storage/db/quordsadminado.LocalDb.Factory.h"

class TSqlPreparedModifyStatement;

// The "Kestrune" row (field "path").
class TVCSRootRec : public TVCSRecord {};

// A "File" row (fields "name", "recsize", "info").
class TVCSFileRec : public TVCSRecord {
public:
    TVCSStammfileInfoRec Info() const;
};

using TVCSRecordRecList = std::vector<TVCSRecordRec*>;
using TVCSProgressStartEvent = std::function<void(TObject* sender, const QString& text, int steps)>;
using TVCSProgressStepEvent =
    std::function<void(TObject* sender, const QString& text, int step, int steps)>;
using TVCSProgressStopEvent = std::function<void(TObject* sender)>;

// Databases above this size are set aside and a new one is started.
constexpr qint64 kVCSMDBSetAsideSize = 629145600;

// Where TVCSMDB gets its connection: TVCSDatabaseFactory unless replaced (tests run the
// database over another driver this way). Answers the previous factory.
using TVCSMDBConnectionFactory = std::function<TDbConnectionFactoryResult(const QString& file)>;
TVCSMDBConnectionFactory SetVCSMDBConnectionFactory(TVCSMDBConnectionFactory factory);

// SQLite connections kept open from one database object to the next on the same file, with
// their prepared statements and the root and file rows read through them, so that a log made
// for one write costs a transaction, not an open. A kept connection holds no lock between
// writes. It is closed when the keeper goes, and opened anew when its file was deleted or
// replaced, grew too large, or the last use failed; after another connection's commit the root
// and file rows are read again. Only connections of the default factory are kept.
class TVCSMDBConnections {
public:
    TVCSMDBConnections();
    ~TVCSMDBConnections();
    TVCSMDBConnections(const TVCSMDBConnections&) = delete;
    TVCSMDBConnections& operator=(const TVCSMDBConnections&) = delete;

    struct TKept;

private:
    friend class TVCSMDB;
    std::unique_ptr<TKept> Take(const QString& file);
    void Keep(const QString& file, std::unique_ptr<TKept> kept);

    std::mutex fMutex;
    std::map<QString, std::unique_ptr<TKept>> fKept;
};

class TVCSMDB : public TObject {
public:
    // Opens or creates the database for the file (its extension chosen by the factory); with
    // keep, takes a connection kept there for the file and leaves its own there at the end.
    // Any failure raises "Error while TVCSMDB.Create for "<file>" : <message>".
    TVCSMDB(const QString& aMdbfile, bool aConvertComments, bool aIsReadOnly,
            std::shared_ptr<TVCSMDBConnections> keep = nullptr);
    ~TVCSMDB() override;
    TVCSMDB(const TVCSMDB&) = delete;
    TVCSMDB& operator=(const TVCSMDB&) = delete;

    // The key's current row; with create a new, unsaved row holding only the key when there
    // is none. Rows belong to the database object.
    TVCSRecordRec* GetCurrentRecordRec(const TVCSStammfileInfoRec& AStammfile, const QString& AKey,
                                       bool create);
    // The list belongs to the caller, the rows to the database object.
    TVCSRecordRecList GetRecordRecs(const TVCSStammfileInfoRec& AStammfile, const QString& AKey,
                                    TVCSRecordGetType gettype);
    TVCSRecordRecList GetCurrentRecordsForFile(const QString& AStammfileName);
    // The key's history row whose "ServerLocalRev_" is Revision, the newest of several.
    TVCSRecordRec* GetRevisionforKey(const TVCSStammfileInfoRec& AStammfile, const QString& AKey,
                                     int Revision);
    TVCSRecordRec* CreateNewRecordRec(const TVCSStammfileInfoRec& AStammfile, const QString& AKey);

    // Stores the root row and every changed row; rows no log entry refers to are freed.
    void Save();
    void SaveRecordRec(TVCSRecordRec& row);
    void SaveRootRec();

    // The buffer stays its caller's; it is marked not valid.
    void AddBuffer(TVCSRecordRecBuffer* value);
    void ClearBuffer() { fRecBuffer.clear(); }

    void RegisterOldfilename(const QString& aOldname, const QString& aNewname,
                             const QString& aNewInfo, int32_t aNewRecsize);
    void ConvertOldfilenames();

    std::vector<std::unique_ptr<TVCSCommitInfo>> GetCommits(int32_t minStmVer);
    bool GetLastModifiedDateTime(TDateTime& aFileAge);

    // The change-history rows of a stored row, oldest first.
    std::vector<std::unique_ptr<TVCSRecordChangeHistoryItem>> LoadChangeHistory(int32_t historyId);

    TVCSRootRec& RootRec() { return fRootRec; }
    const QString& MdbFilename() const { return fMdbFilename; }
    bool IsReadOnly() const { return fReadOnly; }
    bool Modified() const { return fModified; }
    bool CommentsUseNewTable() const { return fCommentsUseNewTable; }
    bool UseActionEnum() const { return fUseActionEnum; }
    bool UsePrepared() const { return fUsePrepared; }
    void SetUsePrepared(bool v);
    TQuorDbConnection& Connection() { return *fMdb; }
    int ResultCount() const { return int(fResults.size()); }

    TVCSProgressStartEvent OnProgressStart;
    TVCSProgressStepEvent OnProgressStep;
    TVCSProgressStopEvent OnProgressStop;

private:
    void Open(const QString& aMdbfile, bool aConvertComments, bool aIsReadOnly);
    // The tables checked (or converted) and the root and file rows read, on a connection.
    void ReadTables(bool aConvertComments, bool exists, bool created);
    // Takes the connection kept for the file when it still serves; answers whether it did.
    bool TakeKept(bool aConvertComments);
    // The connection to the keeper when it may serve the next object on the file.
    void LeaveKept();
    int64_t DataVersion();
    void Connect();
    void SetAsideWhenTooLarge();
    void ConvertOlderLayout(TVCSLogMDBTableDefs& defs, bool hasComment, bool hasAction);
    void UpdateSchema(TVCSLogMDBTableDefs& defs, bool withDrops, bool created);
    void LoadRootAndFiles();
    void UpdateModified();
    // Writes the change time inside the caller's transaction; answers whether a row took it.
    bool StampModified();
    // The identity of the file's tables: SQLite's schema counter and the file's birth.
    QString SchemaIdentity();

    TVCSRecordRecList GetRecordRecsInternal(const TVCSStammfileInfoRec& AStammfile,
                                            const QString& AKey, TVCSRecordGetType gettype,
                                            bool create);
    int32_t GetFilerecId(const TVCSStammfileInfoRec& info, bool create);
    TVCSRecordRec* NewRow(const TVCSStammfileInfoRec& info);
    void FillRow(TVCSRecord& row, TDbDataSet& ds);

    // Statements by text, prepared once and kept while fUsePrepared.
    TQueryResult& Statement(const QString& sql);
    void Release(const QString& sql);
    int Exec(const QString& sql, const QList<std::pair<QString, Variant>>& params);
    // Every row of a select, read at once (for conversions and small tables).
    std::vector<std::vector<Variant>> Rows(const QString& sql);
    int32_t ScalarInt(const QString& sql, const QList<std::pair<QString, Variant>>& params);
    TSqlPreparedModifyStatement& Modify(int which);

    void CheckWritable();
    // Runs f in one transaction (BEGIN IMMEDIATE on SQLite), rolled back on any error.
    void InTransaction(const std::function<void()>& f);
    // InTransaction for a write: where the log's share cannot be reached, waits for it and runs
    // f once more over a new connection (not inside an outer transaction); undo puts back what
    // the failed try left in memory.
    void InWriteTransaction(const std::function<void()>& f, const std::function<void()>& undo);
    // After a failed write: when the log's share cannot be reached now, waits for it as the
    // network task waits (EFileTimeOutError naming the log and the share at its time-out),
    // connects again and answers True; False when the share answers.
    bool WaitForLostShare();
    // A new connection in place of this one (its statements go with it).
    void Reconnect();
    void DeleteRow(TVCSRecordRec& row, int32_t fileId);
    void InsertRevision(TVCSRecordRec& row, int32_t fileId);
    void RewriteRevision(TVCSRecordRec& row, int32_t fileId);
    int32_t NewestHistoryId(int32_t fileId, const QString& key);
    int32_t CommentId(const QString& comment, bool create);
    int32_t StoredCommentId(int32_t historyId);
    void DeleteCommentWhenUnused(int32_t commentId);
    // The row's fields into the columns ending in "_", others by column name; the rest NULL.
    void WriteFields(TSqlPreparedModifyStatement& st, const TVCSRecord& row,
                     const QList<std::pair<QString, Variant>>& others);
    void InsertChangeHistory(TVCSRecordRec& row, int32_t historyId, int32_t commentId);

    bool IsMainThread() const;
    void ProgressStart(const QString& text, int steps);
    void ProgressStep(const QString& text, int step, int steps);
    void ProgressStop();

    std::unique_ptr<TQuorDbConnection> fMdb;
    tSqlImplementation fKind = SQLLite;
    QString fMdbFilename;
    bool fReadOnly = false;
    bool fModified = false;
    TVCSRootRec fRootRec;
    QHash<QString, std::shared_ptr<TVCSFileRec>> fFileRecs;
    QHash<QString, TVCSStammfileInfoRec> fFileOldnames;
    std::list<std::unique_ptr<TVCSRecordRec>> fResults;
    std::vector<TVCSRecordRecBuffer*> fRecBuffer;
    bool fUsePrepared = true;
    bool fCommentsUseNewTable = true;
    bool fUseActionEnum = true;
    bool fTableInfoAvailable = false;
    QHash<QString, std::shared_ptr<TQueryResult>> fStatements;
    std::unique_ptr<TSqlPreparedModifyStatement> fModify[3];
    std::shared_ptr<TVCSMDBConnections> fKeep;
    QString fKeepKey;  // the file as asked for
    // The file as the connection opened it (device and inode), the other connections' commit
    // count then, and whether the connection may be kept (cleared by a failed transaction).
    uint64_t fFileDev = 0, fFileIno = 0;
    int64_t fDataVersion = -1;
    bool fKeepable = false;
};
