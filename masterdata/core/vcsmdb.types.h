#pragma once
// Row types of the version-control database: the event values with their stored texts, the
// generic row (a map of lower-cased field names to texts), the columns written as numbers,
// the master-data file info, the commit info and the order of a file's current rows.

#include <QMap>
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/rtl/DateTime.h"
#include "platform/rtl/SysUtils.h"

enum TEventType : uint8_t {
    EVT_None,
    EVT_Done,
    EVT_Ignore,
    EVT_ConfirmDelete,
    EVT_DeleteOK,
    EVT_CommitDelete,
    EVT_Error,
    EVT_CadError,
    EVT_CommitOK,
    EVT_Confirm,
    EVT_DeleteConfirmed,
    EVT_Confirmed,
    EVT_Conflicted,
    EVT_Updated,
    EVT_Update2Master,
    EVT_Rollback,
    EVT_Update,
    EVT_UpdateDelete,
    EVT_Commit,
    EVT_New,
    EVT_Changed,
    EVT_ChangedOnServer,
    EVT_Locked,
    EVT_Deleted,
    EVT_Committed,
    EVT_Invalid
};
constexpr int kEventTypeCount = EVT_Invalid + 1;

// The text the older layout stored ("cad-error" for EVT_CadError); empty for EVT_None.
QString EventTypeText(TEventType e);
// Exact comparison in the order of the values, "cad-error" as a contained text after "error";
// empty gives EVT_None; any other text raises "Could not resolve EventType: " + text.
TEventType ActionTextToEnum(const QString& text);

// Columns written as integers / as bytes (compared without regard to case).
bool IsVCSIntegerFieldname(const QString& name);
bool IsVCSByteFieldname(const QString& name);

// One row: field name in lower case without its trailing "_" -> value as text.
using TVCSRecAttrList = QMap<QString, QString>;
class TVCSRecord : public TObject {
public:
    TVCSRecord() = default;
    virtual void Clear() { ClearFields(); }
    // Sets fChanged when fields were present.
    void ClearFields();
    bool FieldnameExists(const QString& name) const;
    QString GetField(const QString& name) const;
    bool TryGetField(const QString& name, QString& value) const;
    void SetField(const QString& name, const QString& value);
    // The stored form of a column name: lower case, without the trailing "_".
    static QString FieldKey(const QString& name);

    const TVCSRecAttrList& Attrs() const { return fAttrs; }
    bool fChanged = false;
    int32_t fId = 0;
    QString fIdFieldname = QStringLiteral("id");

protected:
    TVCSRecAttrList fAttrs;
};

struct TVCSStammfileInfoRec {
    QString Name;
    int32_t Recsize = 0;
    QString Info;
};

class TVCSMDB;

// A "ChangeHistory" row: an earlier state of a "History" row.
class TVCSRecordChangeHistoryItem : public TVCSRecord {};

// A "History" row. The key is kept twice: as typed ("key") and as its bytes in the system code
// page, base64 coded ("keymime"), which reads back what a text column may not hold. Rows
// belong to their database object, which frees them; a row freed with SaveOnDestroy set saves
// itself first.
class TVCSRecordRec : public TVCSRecord {
public:
    TVCSRecordRec() = default;
    TVCSRecordRec(TVCSMDB* owner, const TVCSStammfileInfoRec& stammfile)
        : fVCSMDB(owner), fStammfile(stammfile) {}
    ~TVCSRecordRec() override;
    TVCSRecordRec(const TVCSRecordRec&) = delete;
    TVCSRecordRec& operator=(const TVCSRecordRec&) = delete;

    void Clear() override;
    void SetKey(const QString& key);
    QString Key() const;
    // Stores the row through its database object.
    void Save();

    TVCSMDB* VCSMDB() const { return fVCSMDB; }
    const TVCSStammfileInfoRec& Stammfile() const { return fStammfile; }
    void SetStammfile(const TVCSStammfileInfoRec& v) { fStammfile = v; }
    bool SaveOnDestroy() const { return fSaveOnDestroy; }
    void SetSaveOnDestroy(bool v) { fSaveOnDestroy = v; }
    bool ToDelete() const { return fToDelete; }
    void SetToDelete(bool v) { fToDelete = v; }
    bool HasLogEntry() const { return fHasLogEntry; }
    void SetHasLogEntry(bool v) { fHasLogEntry = v; }
    // The row's "ChangeHistory" rows, oldest first, loaded on first access.
    std::vector<std::unique_ptr<TVCSRecordChangeHistoryItem>>& ChangeHistory();
    bool ChangeHistoryLoaded() const { return fChangeHistoryLoaded; }
    // Drops the loaded change history (it was written or is stale).
    void DropChangeHistory();

private:
    TVCSMDB* fVCSMDB = nullptr;
    TVCSStammfileInfoRec fStammfile;
    bool fSaveOnDestroy = false;
    bool fToDelete = false;
    bool fHasLogEntry = false;
    bool fChangeHistoryLoaded = false;
    std::vector<std::unique_ptr<TVCSRecordChangeHistoryItem>> fChangeHistory;
};

class TVCSCommitInfo : public TObject {
public:
    QString FDate;  // "yyyymmdd"
    QString fUser;
    int32_t fStmVer = 0;
    QString fTime;  // "hhnnss"
    // The date part (exactly 8 digits, else 0) plus the time part (exactly 6 digits, else 0);
    // digits of no valid date or time raise the date library's conversion error.
    TDateTime GetDateTime() const;
};

enum TVCSRecordGetType : uint8_t {
    rgt_current,
    rgt_historyforkey,
    rgt_currentsforfile,
    rgt_historyforkeyRevision
};

// The order of a file's current rows: file name without regard to case, then key exactly;
// negative, 0 or positive.
int CompareVCSRecordKeys(const QString& fileA, const QString& keyA, const QString& fileB,
                         const QString& keyB);

// A sorted copy of the current rows of one file (the rows stay their database's); looked up by
// binary search in the order of CompareVCSRecordKeys.
class TVCSRecordRecBuffer {
public:
    explicit TVCSRecordRecBuffer(const QString& stammfilename) : fStammfilename(stammfilename) {}
    void Fill(const std::vector<TVCSRecordRec*>& rows);
    // The position of the key's row, -1 when absent.
    int FindKey(const QString& key) const;
    TVCSRecordRec* Row(int i) const { return fRows[size_t(i)]; }
    int Count() const { return int(fRows.size()); }

    QString fStammfilename;
    bool fValid = false;

private:
    std::vector<TVCSRecordRec*> fRows;
};

// The name shown in ChangeInfo: the part before the first "@", the whole name when there is
// none or nothing before it.
QString VCSShownUserName(const QString& user);
// Date + " " + time + ", " + the shown name.
QString VCSChangeInfo(const QString& date, const QString& time, const QString& user);

// The one process-wide semaphore of all version-control databases. Not re-entrant: a thread
// that already holds it (a progress handler that logs, say) is not made to wait for itself;
// its Enter answers false and the matching Leave does nothing. Each step is logged at level
// 61 with the operation, the database file and the thread.
class TVCSMDBSemaphore {
public:
    TVCSMDBSemaphore(const QString& tx, const QString& file);
    ~TVCSMDBSemaphore();
    TVCSMDBSemaphore(const TVCSMDBSemaphore&) = delete;
    TVCSMDBSemaphore& operator=(const TVCSMDBSemaphore&) = delete;
    bool Entered() const { return fEntered; }

private:
    QString fTx;
    QString fFile;
    bool fEntered = false;
};

// Local time as ISO 8601 with milliseconds and the offset ("+01:00", or "Z" at offset 0).
QString VCSIso8601Now();
// The text read back in UTC; 0 when it is no ISO 8601 time.
TDateTime VCSIso8601ToUtc(const QString& text);
