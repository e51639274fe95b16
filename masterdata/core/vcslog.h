#pragma once
// The version-control logs of master data, each over its own TVCSMDB in the global
// master-data folder: TVCSLog ("VCSLOG", the server's revisions), TVCSChangeLog ("VCSCHANGE",
// a client's local changes) and TVCSDeleteLog ("VCSDELETE", records deleted after they were
// on the server). Rows are handed out as TVCSLogEntry objects, which must not outlive their
// log. The comment and the user of a change come from the IVCSCommentProvider registered in
// the dependency container.

#include <QString>
#include <memory>
#include <optional>
#include <vector>

#include "masterdata/core/StammFileVcsLogs.h"
#include "masterdata/core/st_base.h"
#include "masterdata/core/st_baseIF.h"
#include "masterdata/core/vcsmdb.h"
#include "platform/rtl/Guid.h"
#include "platform/rtl/ShortString.h"

enum TChangeType : uint8_t { CT_Commit = 0, CT_PriceUpdate = 1 };

// What the provider is told about a change.
class TVCSCommentRequest : public TObject {
public:
    QString Comment;
    QString KeyAlias;
    QString StmInfo;  // the file's description
    QString User;
    QString Date;
    QString Time;
    bool New = false;
};

struct TVCSCommentAnswer {
    QString Comment;
    QString ProgramVersion;
};

class IVCSCommentProvider {
public:
    static constexpr TGUID IID{
        0x5B7E29C4, 0x8D13, 0x4F6A, {0x9C, 0x21, 0x47, 0xE0, 0x3A, 0xB5, 0x6D, 0x18}};
    virtual ~IVCSCommentProvider() = default;
    // The comment for a change being logged.
    virtual std::optional<TVCSCommentAnswer> AskVCSComment(TVCSCommentRequest& request) = 0;
    // The same without obligation.
    virtual std::optional<TVCSCommentAnswer> GetVCSComment(TVCSCommentRequest& request) = 0;
    // The user under which changes are logged.
    virtual QString GetVCSUserName() = 0;
};

// One log row. Setting MdbRec marks the row as referred to (and frees the one it replaces for
// the database object's next Save).
class TVCSLogEntry : public TObject {
public:
    explicit TVCSLogEntry(bool anew = false) : fNew(anew) {}
    ~TVCSLogEntry() override;
    TVCSLogEntry(const TVCSLogEntry&) = delete;
    TVCSLogEntry& operator=(const TVCSLogEntry&) = delete;

    TVCSRecordRec* MdbRec() const { return fMdbRec; }
    void SetMdbRec(TVCSRecordRec* value);
    bool New() const { return fNew; }
    void SetNew(bool v) { fNew = v; }

    QString Key() const { return Field("Key"); }
    QString KeyAlias() const;  // the key when empty
    QString KeyMime() const { return Field("KeyMime"); }
    QString Date() const { return Field("Date"); }
    QString Time() const { return Field("Time"); }
    QString User() const { return Field("User"); }
    QString ChangeInfo() const { return Field("ChangeInfo"); }
    int32_t Stmver() const { return Field("Stmver").toInt(); }
    QString ProgramVersion() const { return Field("ProgramVersion"); }
    void SetProgramVersion(const QString& v) { SetField("ProgramVersion", v); }
    QString Status() const { return Field("Status"); }
    void SetStatus(const QString& v) { SetField("Status", v); }
    TEventType StatusEnum() const { return TEventType(Field("StatusEnum").toInt()); }
    void SetStatusEnum(TEventType v) { SetField("StatusEnum", QString::number(int(v))); }
    QString Action() const { return Field("Action"); }
    void SetAction(const QString& v) { SetField("Action", v); }
    TEventType ActionEnum() const { return TEventType(Field("ActionEnum").toInt()); }
    void SetActionEnum(TEventType v) { SetField("ActionEnum", QString::number(int(v))); }
    QString Error() const { return Field("Error"); }
    void SetError(const QString& v) { SetField("Error", v); }
    QString Comment() const { return Field("Comment"); }
    void SetComment(const QString& v) { SetField("Comment", v); }
    QString LocalRev() const { return Field("LocalRev"); }
    void SetLocalRev(const QString& v) { SetField("LocalRev", v); }
    QString ServerRev() const { return Field("ServerRev"); }
    void SetServerRev(const QString& v) { SetField("ServerRev", v); }
    QString ServerLocalRev() const { return Field("ServerLocalRev"); }
    void SetServerLocalRev(const QString& v) { SetField("ServerLocalRev", v); }
    TChangeType ChangeType() const { return TChangeType(Field("ChangeType").toInt()); }
    void SetChangeType(TChangeType v) { SetField("ChangeType", QString::number(int(v))); }
    // The row's file (empty without a row).
    TVCSStammfileInfoRec StmInfo() const;

    // Date and time of now, the user and the change info; raises when no user is known.
    void SetDateTimeUser();
    // A new revision: New, comment cleared, the row's id 0.
    void SetAsNew();
    // The row goes at the next Save; the entry lets go of it.
    void DeleteNode();
    TDateTime GetDatetime() const;
    // All history rows of the entry's key, newest first (empty when none or without a row).
    std::vector<std::unique_ptr<TVCSLogEntry>> GetHistoryList();

private:
    QString Field(const char* name) const;
    void SetField(const char* name, const QString& value);
    TVCSRecordRec* fMdbRec = nullptr;
    bool fNew = false;
};

using TVCSLogEntryList = std::vector<std::unique_ptr<TVCSLogEntry>>;

// The file's version-control name, record size and item name.
TVCSStammfileInfoRec VCSStammfileInfo(IStammFile& pf);
// The record's key as the logs keep it (its bytes read in the system code page).
QString VCSRecordKey(IStammFile& pf, const void* record);

class TVCSLog : public TObject {
public:
    TVCSLog();
    ~TVCSLog() override;
    TVCSLog(const TVCSLog&) = delete;
    TVCSLog& operator=(const TVCSLog&) = delete;

    const QString& Path() const { return fPath; }
    void SetPath(const QString& v) { fPath = v; }
    const QString& BaseFn() const { return fBaseFn; }
    // Used as the comment of every change instead of asking the provider, when set.
    QString stdComment;
    TChangeType CommitType = CT_Commit;
    // The database, opened on first use.
    TVCSMDB& Mdb();
    QString GetFileName() const;

    void Open(bool readonlystream, bool aCheckStammfileConversion);
    // Where the database takes its connection from and leaves it at the end (set before
    // the first use; none: the log's own connection, closed with it).
    void KeepConnectionsIn(std::shared_ptr<TVCSMDBConnections> keep) { fKeep = std::move(keep); }
    // Rows filed under the older formats' file names of the file belong to it (its current
    // version-control name, record size and item name); ConvertOldfilenames moves them.
    void RegisterOldFilenames(tStammFile& file);
    std::unique_ptr<TVCSLogEntry> NewLogEntry(IStammFile& pf, const void* v);
    std::unique_ptr<TVCSLogEntry> GetLastLogEntry(IStammFile& pf, const void* v);
    std::unique_ptr<TVCSLogEntry> FindLogEntry(IStammFile& pf, const TShortString& key);
    std::unique_ptr<TVCSLogEntry> FindLastLogEntry(IStammFile& pf, const TShortString& key);
    std::unique_ptr<TVCSLogEntry> FindLogEntryMime(IStammFile& pf, const QString& key);
    std::unique_ptr<TVCSLogEntry> FindLastLogEntry(const TVCSStammfileInfoRec& aInfoRec,
                                                   const QString& aKey);
    // Every current entry of the file.
    TVCSLogEntryList FindLogEntries(IStammFile& pf);
    // The key's current entry; nullopt when there is none.
    std::optional<TVCSLogEntryList> FindLogEntries(IStammFile& pf, const TShortString& key);
    // The file's current entries whose key is key (all when key is empty); nullopt when the
    // file has none.
    std::optional<TVCSLogEntryList> FindLogEntriesMime(IStammFile& pf, const QString& key);
    std::unique_ptr<TVCSLogEntry> findlogentryForRev(IStammFile& pf, const TShortString& key,
                                                     int revision);

    // Adds the record's change; the caller saves the log.
    virtual void Add(IStammFile& pf, const void* v);
    void Save();
    // Asks the provider without obligation; the entry changes only when it answers.
    void GetVCSChangeComment(TVCSLogEntry& aVCSLogEntry);

    TVCSProgressStartEvent OnProgressStart;
    TVCSProgressStepEvent OnProgressStep;
    TVCSProgressStopEvent OnProgressStop;

protected:
    explicit TVCSLog(const QString& baseFn);
    // The comment from the provider (AskVCSComment) into the entry.
    void AskComment(TVCSLogEntry& e);
    // stdComment when set, else the provider's.
    void TakeComment(TVCSLogEntry& e);
    std::unique_ptr<TVCSLogEntry> Entry(TVCSRecordRec* row, bool isNew);

private:
    QString fPath;
    QString fBaseFn;
    std::shared_ptr<TVCSMDBConnections> fKeep;
    std::unique_ptr<TVCSMDB> fMdb;
};

class TVCSChangeLog : public TVCSLog {
public:
    TVCSChangeLog() : TVCSLog(QStringLiteral("VCSCHANGE.db")) {}
    void Add(IStammFile& pf, const void* v) override;
    // Every change-log entry of the record's key goes, and the log is saved.
    void RemoveEntries(IStammFile& pf, const void* v);
};

class TVCSDeleteLog : public TVCSLog {
public:
    TVCSDeleteLog() : TVCSLog(QStringLiteral("VCSDELETE.db")) {}
    void Add(IStammFile& pf, const void* v) override;
};

// The logs as the binary master-data files reach them: one log object per call, saved and
// freed (no process-wide log objects). Their connections are kept from one call to the next
// and closed with this object. Path empty: the global master-data folder.
class TVCSStammFileLogs : public IStammFileVcsLogs {
public:
    explicit TVCSStammFileLogs(QString path = QString())
        : fPath(std::move(path)), fKeep(std::make_shared<TVCSMDBConnections>()) {}
    void AddToLog(IStammFile& file, const void* record) override;
    void AddToChangeLog(IStammFile& file, const void* record) override;
    void AddToDeleteLog(IStammFile& file, const void* record) override;
    void RemoveFromChangeLog(IStammFile& file, const void* record) override;
    bool IsInDeleteLog(IStammFile& file, const void* record) override;

private:
    void Place(TVCSLog& log) const;
    QString fPath;
    std::shared_ptr<TVCSMDBConnections> fKeep;
};
