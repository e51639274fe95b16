/*
 * Records changes to master-data records as rows of a log database and finds those rows again. A
 * call on TVCSStammFileLogs builds a short-lived log, points it at the folder and the kept
 * connections, lets Add find or create the key's current row and fill it through a TVCSLogEntry,
 * and then saves. The database is opened lazily, so folder and connections have to be set before
 * the first lookup. An entry refers to a row of the database object and marks it for as long as it
 * does; in Add the entry is gone before the save begins.
 */
#include "masterdata/core/vcslog.h"

#include <QDateTime>

#include "foundation/Basics.h"
#include "foundation/PATHES.h"
#include "foundation/QuorDependencyContainer.h"
#include "masterdata/core/StammfileRegistration.h"
#include "platform/rtl/AnsiCodePage.h"
#include "platform/win/FileRoutines.h"
#include "storage/db/st_vcs.DatabaseFactory.h"

namespace {

std::shared_ptr<IVCSCommentProvider> Provider() {
    return TQuorDIContainer::GetInstance()->Resolve<IVCSCommentProvider>();
}

}  // namespace

TVCSStammfileInfoRec VCSStammfileInfo(IStammFile& pf) {
    return {pf.GetVCSName(), pf.GetRSize(), pf.GetItemName()};
}

QString VCSRecordKey(IStammFile& pf, const void* record) {
    TShortString key;
    pf.GetPrimary(record, key);
    return AnsiBytesToText(key.View());
}

// ---- TVCSLogEntry --------------------------------------------------------------------------

TVCSLogEntry::~TVCSLogEntry() {
    // Touches the row, so the database object must still exist when an entry dies.
    if (fMdbRec) fMdbRec->SetHasLogEntry(false);
}

void TVCSLogEntry::SetMdbRec(TVCSRecordRec* value) {
    if (fMdbRec == value) return;
    if (fMdbRec) fMdbRec->SetHasLogEntry(false);
    fMdbRec = value;
    if (fMdbRec) fMdbRec->SetHasLogEntry(true);
}

QString TVCSLogEntry::Field(const char* name) const {
    // Without a row every field reads as empty text, so the numeric getters built on this return
    // 0.
    return fMdbRec ? fMdbRec->GetField(QString::fromLatin1(name)) : QString();
}

void TVCSLogEntry::SetField(const char* name, const QString& value) {
    // Without a row the value is dropped without an error.
    if (fMdbRec) fMdbRec->SetField(QString::fromLatin1(name), value);
}

QString TVCSLogEntry::KeyAlias() const {
    const QString alias = Field("KeyAlias");
    return alias.isEmpty() ? Key() : alias;
}

TVCSStammfileInfoRec TVCSLogEntry::StmInfo() const {
    return fMdbRec ? fMdbRec->Stammfile() : TVCSStammfileInfoRec();
}

void TVCSLogEntry::SetDateTimeUser() {
    // Date and time come from one reading of the clock, so they cannot fall on different sides of
    // midnight. Five past nine and seven seconds is stored as "090507".
    const QDateTime now = QDateTime::currentDateTime();
    SetField("Date", now.toString(QStringLiteral("yyyyMMdd")));
    SetField("Time", now.toString(QStringLiteral("HHmmss")));
    QString user, shown;
    if (VCSUseWindowsUser) {
        // The account the process runs under, never what the environment claims.
        user = shown = GetWindowsUserName();
    } else {
        // Without a provider the user stays empty and the check below raises.
        if (auto provider = Provider()) user = provider->GetVCSUserName();
        shown = VCSShownUserName(user);
    }
    SetField("User", user);
    // Blanks alone count as no user. Date, time and user are already in the row at this point,
    // while ChangeInfo still has its old text.
    if (user.trimmed().isEmpty())
        throw Exception(QStringLiteral("\"User\" is not set at TVCSLogEntry.SetDateTimeUser"));
    // Reads date and time back from the row, so both must have been set before. The shown name
    // goes only in here; the User field keeps the plain one.
    SetField("ChangeInfo", Date() + QLatin1Char(' ') + Time() + QStringLiteral(", ") + shown);
}

// Works on the same row object: fields the caller does not overwrite afterwards keep the values of
// the previous revision.
void TVCSLogEntry::SetAsNew() {
    fNew = true;
    SetComment(QString());
    if (fMdbRec) {
        fMdbRec->fId = 0;
        fMdbRec->fChanged = true;
    }
}

void TVCSLogEntry::DeleteNode() {
    // The mark has to come first, because letting go of the row clears the pointer. Afterwards the
    // entry reads as empty.
    if (fMdbRec) fMdbRec->SetToDelete(true);
    SetMdbRec(nullptr);
}

TDateTime TVCSLogEntry::GetDatetime() const {
    TVCSCommitInfo info;
    info.FDate = Date();
    info.fTime = Time();
    return info.GetDateTime();
}

std::vector<std::unique_ptr<TVCSLogEntry>> TVCSLogEntry::GetHistoryList() {
    std::vector<std::unique_ptr<TVCSLogEntry>> list;
    if (!fMdbRec || !fMdbRec->VCSMDB()) return list;
    // Each row gets an entry of its own, in the order the database returns them.
    for (TVCSRecordRec* row :
         fMdbRec->VCSMDB()->GetRecordRecs(fMdbRec->Stammfile(), Key(), rgt_historyforkey)) {
        auto e = std::make_unique<TVCSLogEntry>(false);
        e->SetMdbRec(row);
        list.push_back(std::move(e));
    }
    return list;
}

// ---- TVCSLog -------------------------------------------------------------------------------

TVCSLog::TVCSLog() : TVCSLog(QStringLiteral("VCSLOG.db")) {}

TVCSLog::TVCSLog(const QString& baseFn) : fPath(GetPathStammGlobal()), fBaseFn(baseFn) {}

TVCSLog::~TVCSLog() = default;

// This is the name given to TVCSMDB; the process tests find the data of "VCSLOG.db" in
// VCSLOG.sqlite3 in the same folder.
QString TVCSLog::GetFileName() const { return CombinePath(fPath, fBaseFn); }

TVCSMDB& TVCSLog::Mdb() {
    Open(true, true);
    return *fMdb;
}

void TVCSLog::Open(bool readonlystream, bool aCheckStammfileConversion) {
    (void)readonlystream;
    // Only the call that really opens looks at aCheckStammfileConversion. A path or connection
    // store set after it no longer reaches the open database.
    if (fMdb) return;
    // Kept in a local until it is set up, so an exception on the way leaves the log closed and the
    // next call tries again.
    auto mdb = std::make_unique<TVCSMDB>(GetFileName(), false, false, fKeep);
    // The handlers look up the log's events when they are called, so an event assigned after
    // opening still works, and they pass the log as the sender.
    mdb->OnProgressStart = [this](TObject*, const QString& text, int steps) {
        if (OnProgressStart) OnProgressStart(this, text, steps);
    };
    mdb->OnProgressStep = [this](TObject*, const QString& text, int step, int steps) {
        if (OnProgressStep) OnProgressStep(this, text, step, steps);
    };
    mdb->OnProgressStop = [this](TObject*) {
        if (OnProgressStop) OnProgressStop(this);
    };
    // Only a root record without an id yet gets the path; one that has an id keeps what it holds.
    if (mdb->RootRec().fId <= 0) mdb->RootRec().SetField(QStringLiteral("Path"), fPath);
    fMdb = std::move(mdb);
    // The registered files' handles have no resolver here, and nothing registers any: the
    // walk finds nothing, as in the system itself.
    if (aCheckStammfileConversion && GetRegisteredStammFileCount() > 0)
        SendLogLine(QStringLiteral("TVCSLog.Open: registered files are not resolved"), 61);
    if (aCheckStammfileConversion) fMdb->ConvertOldfilenames();
}

void TVCSLog::RegisterOldFilenames(tStammFile& file) {
    Open(true, false);
    for (const tStOldFormat& old : file.OldFormats())
        fMdb->RegisterOldfilename(AnsiBytesToText(old.filename.View()), file.GetVCSName(),
                                  file.GetItemName(), file.GetRSize());
}

// Null in gives null out, so the lookups can pass their result straight through.
std::unique_ptr<TVCSLogEntry> TVCSLog::Entry(TVCSRecordRec* row, bool isNew) {
    if (!row) return nullptr;
    auto e = std::make_unique<TVCSLogEntry>(isNew);
    e->SetMdbRec(row);
    return e;
}

std::unique_ptr<TVCSLogEntry> TVCSLog::NewLogEntry(IStammFile& pf, const void* v) {
    TVCSMDB& mdb = Mdb();
    std::unique_ptr<TVCSLogEntry> e =
        Entry(mdb.CreateNewRecordRec(VCSStammfileInfo(pf), VCSRecordKey(pf, v)), true);
    tVCSRec vcs{};
    pf.GetVCSRec(v, vcs);
    TVCSRecordRec* row = e->MdbRec();
    row->SetField(QStringLiteral("KeyAlias"), pf.GetPrimaryAlias(v));
    row->SetField(QStringLiteral("LocalRev"), QString::number(vcs.revisionlocal));
    row->SetField(QStringLiteral("ServerRev"), QString::number(vcs.revisionserver));
    return e;
}

// Finds or creates, so the Add methods use the result without a null check. In a found row only
// the alias is refreshed; its revision fields stay until the caller sets them.
std::unique_ptr<TVCSLogEntry> TVCSLog::GetLastLogEntry(IStammFile& pf, const void* v) {
    TVCSRecordRec* row =
        Mdb().GetCurrentRecordRec(VCSStammfileInfo(pf), VCSRecordKey(pf, v), false);
    if (!row) return NewLogEntry(pf, v);
    row->SetField(QStringLiteral("KeyAlias"), pf.GetPrimaryAlias(v));
    return Entry(row, false);
}

std::unique_ptr<TVCSLogEntry> TVCSLog::FindLastLogEntry(const TVCSStammfileInfoRec& aInfoRec,
                                                        const QString& aKey) {
    return Entry(Mdb().GetCurrentRecordRec(aInfoRec, aKey, false), false);
}

std::unique_ptr<TVCSLogEntry> TVCSLog::FindLogEntry(IStammFile& pf, const TShortString& key) {
    // The key bytes are converted exactly as in VCSRecordKey; any other conversion would miss keys
    // with non-ASCII characters.
    return FindLastLogEntry(VCSStammfileInfo(pf), AnsiBytesToText(key.View()));
}

std::unique_ptr<TVCSLogEntry> TVCSLog::FindLastLogEntry(IStammFile& pf, const TShortString& key) {
    return FindLogEntry(pf, key);
}

std::unique_ptr<TVCSLogEntry> TVCSLog::FindLogEntryMime(IStammFile& pf, const QString& key) {
    return FindLastLogEntry(VCSStammfileInfo(pf), key);
}

TVCSLogEntryList TVCSLog::FindLogEntries(IStammFile& pf) {
    TVCSLogEntryList list;
    // Selects by the version-control name alone, whereas the lookups by key also pass record size
    // and item name.
    for (TVCSRecordRec* row : Mdb().GetCurrentRecordsForFile(pf.GetVCSName()))
        list.push_back(Entry(row, false));
    return list;
}

std::optional<TVCSLogEntryList> TVCSLog::FindLogEntries(IStammFile& pf, const TShortString& key) {
    std::unique_ptr<TVCSLogEntry> e = FindLogEntry(pf, key);
    if (!e) return std::nullopt;
    TVCSLogEntryList list;
    list.push_back(std::move(e));
    return list;
}

// Tells two kinds of nothing apart: nullopt when the file has no entries, an empty list when it
// has some but none match. With entries A and B, asking for C gives an empty list.
std::optional<TVCSLogEntryList> TVCSLog::FindLogEntriesMime(IStammFile& pf, const QString& key) {
    TVCSLogEntryList all = FindLogEntries(pf);
    if (all.empty()) return std::nullopt;
    if (key.isEmpty()) return all;
    TVCSLogEntryList list;
    for (auto& e : all)
        if (e->Key() == key) list.push_back(std::move(e));
    return list;
}

std::unique_ptr<TVCSLogEntry> TVCSLog::findlogentryForRev(IStammFile& pf, const TShortString& key,
                                                          int revision) {
    return Entry(
        Mdb().GetRevisionforKey(VCSStammfileInfo(pf), AnsiBytesToText(key.View()), revision),
        false);
}

// Opens the database if nothing has used it yet.
void TVCSLog::Save() { Mdb().Save(); }

void TVCSLog::AskComment(TVCSLogEntry& e) {
    auto provider = Provider();
    if (!provider) return;
    // The Add methods ask before SetDateTimeUser runs, so the provider sees the date, time and
    // user already in the row, not those of the change being logged.
    TVCSCommentRequest request;
    request.KeyAlias = e.KeyAlias();
    request.StmInfo = e.StmInfo().Info;
    request.New = e.New();
    request.Date = e.Date();
    request.Time = e.Time();
    request.User = e.User();
    request.Comment = e.Comment();
    if (std::optional<TVCSCommentAnswer> answer = provider->AskVCSComment(request)) {
        e.SetComment(answer->Comment);
        e.SetProgramVersion(answer->ProgramVersion);
    }
}

void TVCSLog::TakeComment(TVCSLogEntry& e) {
    // With stdComment the provider is not asked, so ProgramVersion keeps the value it has in the
    // row.
    if (!stdComment.isEmpty())
        e.SetComment(stdComment);
    else
        AskComment(e);
}

void TVCSLog::GetVCSChangeComment(TVCSLogEntry& aVCSLogEntry) {
    auto provider = Provider();
    if (!provider) return;
    TVCSCommentRequest request;
    request.KeyAlias = aVCSLogEntry.KeyAlias();
    request.StmInfo = aVCSLogEntry.StmInfo().Info;
    request.New = aVCSLogEntry.New();
    request.Date = aVCSLogEntry.Date();
    request.Time = aVCSLogEntry.Time();
    request.User = aVCSLogEntry.User();
    request.Comment = aVCSLogEntry.Comment();
    if (std::optional<TVCSCommentAnswer> answer = provider->GetVCSComment(request)) {
        aVCSLogEntry.SetComment(answer->Comment);
        aVCSLogEntry.SetProgramVersion(answer->ProgramVersion);
    }
}

void TVCSLog::Add(IStammFile& pf, const void* v) {
    std::unique_ptr<TVCSLogEntry> e = GetLastLogEntry(pf, v);
    // The new revision starts as a copy of the current one.
    e->SetAsNew();
    // For a record with revisionlocal 5 and revisionserver 3 the row gets LocalRev "5",
    // ServerLocalRev "5" and ServerRev "3".
    tVCSRec vcs{};
    pf.GetVCSRec(v, vcs);
    e->SetLocalRev(QString::number(vcs.revisionlocal));
    e->SetServerLocalRev(QString::number(vcs.revisionlocal));
    e->SetServerRev(QString::number(vcs.revisionserver));
    // Has to follow SetAsNew, which would clear the comment again.
    TakeComment(*e);
    e->SetChangeType(CommitType);
    e->SetDateTimeUser();
    e->SetStatus(EventTypeText(EVT_ChangedOnServer));
    e->SetStatusEnum(EVT_ChangedOnServer);
    e->SetActionEnum(EVT_None);
}

// There is no SetAsNew here: a found row keeps its id, and its old comment if the provider gives
// no answer. The provider is told New only when the key had no row before.
void TVCSChangeLog::Add(IStammFile& pf, const void* v) {
    std::unique_ptr<TVCSLogEntry> e = GetLastLogEntry(pf, v);
    TakeComment(*e);
    e->SetChangeType(CommitType);
    e->SetDateTimeUser();
    e->SetStatus(EventTypeText(EVT_Changed));
    e->SetStatusEnum(EVT_Changed);
    e->SetActionEnum(EVT_None);
}

void TVCSChangeLog::RemoveEntries(IStammFile& pf, const void* v) {
    TShortString key;
    pf.GetPrimary(v, key);
    if (std::optional<TVCSLogEntryList> entries = FindLogEntries(pf, key))
        for (auto& e : *entries) e->DeleteNode();
    // Saves even when the key had no entry.
    Save();
}

void TVCSDeleteLog::Add(IStammFile& pf, const void* v) {
    std::unique_ptr<TVCSLogEntry> e = GetLastLogEntry(pf, v);
    // Asks the provider directly, so stdComment has no effect on deletions, and the change type is
    // left alone.
    AskComment(*e);
    e->SetDateTimeUser();
    e->SetStatus(EventTypeText(EVT_Deleted));
    e->SetStatusEnum(EVT_Deleted);
    e->SetActionEnum(EVT_None);
}

// ---- the binary files' logs ----------------------------------------------------------------

void TVCSStammFileLogs::Place(TVCSLog& log) const {
    // An empty path keeps the global folder chosen by the log's constructor.
    if (!fPath.isEmpty()) log.SetPath(fPath);
    log.KeepConnectionsIn(fKeep);
}

void TVCSStammFileLogs::AddToLog(IStammFile& file, const void* record) {
    TVCSLog log;
    Place(log);
    // If this raises, for instance because no user is known, the save below is not reached.
    log.Add(file, record);
    log.Save();
}

void TVCSStammFileLogs::AddToChangeLog(IStammFile& file, const void* record) {
    TVCSChangeLog log;
    Place(log);
    log.Add(file, record);
    log.Save();
}

void TVCSStammFileLogs::AddToDeleteLog(IStammFile& file, const void* record) {
    TVCSDeleteLog log;
    Place(log);
    log.Add(file, record);
    log.Save();
}

void TVCSStammFileLogs::RemoveFromChangeLog(IStammFile& file, const void* record) {
    TVCSChangeLog log;
    Place(log);
    // RemoveEntries saves by itself.
    log.RemoveEntries(file, record);
}

bool TVCSStammFileLogs::IsInDeleteLog(IStammFile& file, const void* record) {
    TVCSDeleteLog log;
    // Has to come before the existence check, which depends on the folder.
    Place(log);
    // A question makes no database: without one nothing was deleted.
    if (!TVCSDatabaseFactory::GetDatabaseInstance(log.GetFileName()).Found) return false;
    TShortString key;
    file.GetPrimary(record, key);
    // Any current row under the key counts, whatever its status.
    return log.FindLogEntry(file, key) != nullptr;
}
