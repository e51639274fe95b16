/*
 * Stores the revisions of master-data records in a version-control database, in most paths a
 * SQLite file. An object takes over a kept connection or opens the file through a factory, brings
 * the tables up to date and loads the root and file rows. Lookups then fill result rows that the
 * object owns, and changed or deleted rows are written back by Save or by the rows themselves. A
 * new revision adds a History row and moves the CurrentRec entry to it, while a rewritten one
 * first copies its old state to ChangeHistory. Writes run in transactions that lock the share and
 * can be repeated once after a lost link. At the end a fitting connection is left for the next
 * object on the same file.
 */
#include "masterdata/core/vcsmdb.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <mutex>
#include <optional>
#include <thread>

#include "foundation/text/LanguageTr.h"
#include "foundation/winlog.h"
#include "masterdata/core/MasterDataUIHooks.h"
#include "platform/win/FileRoutines.h"
#include "storage/db/SqlPreparedModifyStatement.h"
#include "storage/db/st_vcs.DatabaseFactory.h"
#include "storage/files/BufferedFileStream.h"
#include "storage/files/NetDialogTriggeringTask.h"
#include "storage/files/ShareLock.h"

namespace {

using TParams = QList<std::pair<QString, Variant>>;

// Guards gFactory while it is exchanged or copied. Open calls its own copy after the lock is
// released.
std::mutex gFactoryMutex;
// Empty stands for the default, TVCSDatabaseFactory; connections are kept only in that case.
TVCSMDBConnectionFactory gFactory;

// Without an application object the thread that loaded the program counts as the main one.
const std::thread::id gLoadThread = std::this_thread::get_id();

// Indexes into fModify. The array in TKept and the loops that move the statements count to 3, so
// another kind needs all of them changed.
enum { kHistoryInsert, kHistoryUpdate, kChangeHistoryInsert };

// Local time in a Qt format. The callers put it into the names of set-aside files and backups.
QString Now(const char* format) {
    return QDateTime::currentDateTime().toString(QString::fromLatin1(format));
}

QString Quoted(const QString& s) { return QLatin1Char('"') + s + QLatin1Char('"'); }

// Blanks around the number are dropped and anything that is no whole number becomes null: " 12 "
// gives 12, while "12a" and an empty text give null instead of a misleading 0.
Variant NumberOrNull(const QString& text) {
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    return ok ? Variant(v) : Variant();
}

// SQLite databases whose tables this process checked and brought up to date, by file, with the
// identity of their tables then: an unchanged identity needs no second check of every table.
struct TCheckedTables {
    QString identity;
    // Whether the file has an Info table, remembered so that the short way through ReadTables need
    // not ask for it.
    bool infoTable = false;
};
std::mutex gCheckedMutex;
// Made at the first call. The reference leads to shared data, so callers hold gCheckedMutex for as
// long as they use it.
QHash<QString, TCheckedTables>& CheckedTables() {
    static QHash<QString, TCheckedTables> checked;
    return checked;
}

// What stat says of a file: a file copied over it in place keeps device and inode (and
// SQLite's change counter may match), but not its size and times.
struct TFileState {
    uint64_t dev = 0, ino = 0;
    qint64 size = 0;
    int64_t modifiedNs = 0, changedNs = 0;
    // All five values have to match before a kept connection is used again.
    bool operator==(const TFileState&) const = default;
};

// Gives false when stat fails and leaves state untouched then. Symbolic links are followed, so the
// values are those of the file itself.
bool FileState(const QString& file, TFileState& state) {
    struct stat st;
    if (::stat(QFile::encodeName(file).constData(), &st) != 0) return false;
    state.dev = uint64_t(st.st_dev);
    state.ino = uint64_t(st.st_ino);
    state.size = qint64(st.st_size);
    // Seconds and nanoseconds become one number, so 2 s and 5 ns give 2000000005 and two writes
    // within a second can still be told apart.
    state.modifiedNs = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    state.changedNs = int64_t(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    return true;
}

// The device and inode of a file; false when it cannot be read.
bool FileIdentity(const QString& file, uint64_t& dev, uint64_t& ino) {
    TFileState state;
    if (!FileState(file, state)) return false;
    dev = state.dev;
    ino = state.ino;
    return true;
}

// Column names are compared without regard to case, as SQL does.
bool HasField(TQuorDbConnection& c, const QString& table, const QString& field) {
    TStringList names;
    c.GetFieldNames(table, names);
    for (int i = 0; i < names.Count(); ++i)
        if (names[i].compare(field, Qt::CaseInsensitive) == 0) return true;
    return false;
}

}  // namespace

// Hands back the factory that was in force, so that a caller can restore it later. An empty one
// brings back the default connections. Objects that are already open keep the connection they
// have.
TVCSMDBConnectionFactory SetVCSMDBConnectionFactory(TVCSMDBConnectionFactory factory) {
    std::lock_guard<std::mutex> lock(gFactoryMutex);
    std::swap(gFactory, factory);
    return factory;
}

// ---- kept connections ----------------------------------------------------------------------

struct TVCSMDBConnections::TKept {
    ~TKept() {
        // The statements go before the connection they run on.
        statements.clear();
        for (auto& m : modify) m.reset();
        if (mdb) mdb->Disconnect();
    }
    // Empty once another object has taken the connection over; the destructor then has nothing to
    // disconnect.
    std::unique_ptr<TQuorDbConnection> mdb;
    // Prepared statements by their SQL text. They run on mdb and have to travel with it.
    QHash<QString, std::shared_ptr<TQueryResult>> statements;
    std::unique_ptr<TSqlPreparedModifyStatement> modify[3];
    QString filename;
    TVCSRootRec root;
    QHash<QString, std::shared_ptr<TVCSFileRec>> files;
    bool commentsUseNewTable = true;
    bool useActionEnum = true;
    bool tableInfo = false;
    TFileState state;  // the file as the connection left it
    // SQLite's data_version belonging to the root and file rows kept here; another value at the
    // next use means that they must be read again.
    int64_t dataVersion = -1;
    // The process that left the connection. A forked child sees another number and does not use
    // it.
    pid_t pid = 0;
};

TVCSMDBConnections::TVCSMDBConnections() = default;
TVCSMDBConnections::~TVCSMDBConnections() = default;

// The entry leaves the map as it is handed out, so a connection has one user at a time. A second
// object on the same file meanwhile finds nothing and opens its own.
std::unique_ptr<TVCSMDBConnections::TKept> TVCSMDBConnections::Take(const QString& file) {
    std::lock_guard<std::mutex> lock(fMutex);
    const auto it = fKept.find(file);
    if (it == fKept.end()) return nullptr;
    std::unique_ptr<TKept> kept = std::move(it->second);
    fKept.erase(it);
    return kept;
}

void TVCSMDBConnections::Keep(const QString& file, std::unique_ptr<TKept> kept) {
    {
        std::lock_guard<std::mutex> lock(fMutex);
        // The index makes an empty place for a new file. A place already filled keeps its
        // connection, and the one offered stays in the parameter.
        std::unique_ptr<TKept>& slot = fKept[file];
        if (!slot) slot = std::move(kept);
    }
    // A second object's connection on the same file is closed (outside the lock).
}

// A record size that is missing or no number becomes 0.
TVCSStammfileInfoRec TVCSFileRec::Info() const {
    return {GetField(QStringLiteral("name")), GetField(QStringLiteral("recsize")).toInt(),
            GetField(QStringLiteral("info"))};
}

// ---- TVCSRecordRec -------------------------------------------------------------------------

TVCSRecordRec::~TVCSRecordRec() {
    // A row can write itself when it dies. An exception must not leave a destructor, so a failed
    // save ends up in the log.
    if (!fSaveOnDestroy || !fVCSMDB) return;
    try {
        fVCSMDB->SaveRecordRec(*this);
    } catch (const std::exception& e) {
        SendLogLine(QStringLiteral("TVCSRecordRec.Destroy: ") + ExceptionMessage(e), 61);
    }
}

// Makes the object an unsaved row again: with id 0 a later save inserts and does not touch the old
// History row.
void TVCSRecordRec::Clear() {
    TVCSRecord::Clear();
    fId = 0;
    fToDelete = false;
    DropChangeHistory();
}

void TVCSRecordRec::Save() {
    if (fVCSMDB) fVCSMDB->SaveRecordRec(*this);
}

std::vector<std::unique_ptr<TVCSRecordChangeHistoryItem>>& TVCSRecordRec::ChangeHistory() {
    // The former states are read at the first call only. The flag is also set for a row without an
    // id, whose list starts empty and can be filled before InsertRevision writes it. If the load
    // throws, the flag stays false and the next call tries again.
    if (!fChangeHistoryLoaded) {
        if (fVCSMDB && fId > 0) fChangeHistory = fVCSMDB->LoadChangeHistory(fId);
        fChangeHistoryLoaded = true;
    }
    return fChangeHistory;
}

// Clearing the flag matters as much as clearing the list: the next ChangeHistory call reads the
// states from the database, with the ones written since.
void TVCSRecordRec::DropChangeHistory() {
    fChangeHistory.clear();
    fChangeHistoryLoaded = false;
}

// ---- TVCSMDB: opening ----------------------------------------------------------------------

TVCSMDB::TVCSMDB(const QString& aMdbfile, bool aConvertComments, bool aIsReadOnly,
                 std::shared_ptr<TVCSMDBConnections> keep)
    : fKeep(std::move(keep)), fKeepKey(aMdbfile) {
    // The failure is only noted inside the block and thrown after it, when the semaphore has been
    // given back.
    QString failure;
    bool failed = false;
    {
        TVCSMDBSemaphore semaphore(QStringLiteral("Create"), aMdbfile);
        try {
            Open(aMdbfile, aConvertComments, aIsReadOnly);
        } catch (const std::exception& e) {
            failure = ExceptionMessage(e);
            failed = true;
        }
    }
    // The file opened: the name asked for may carry another extension.
    if (failed)
        throw Exception(QStringLiteral("Error while TVCSMDB.Create for ") +
                        Quoted(fMdbFilename.isEmpty() ? aMdbfile : fMdbFilename) +
                        QStringLiteral(" : ") + failure);
}

// The order of steps counts. A kept connection saves all the rest. Otherwise an oversized file is
// moved away before the check for existence, a missing file is created, and only then is the
// connection opened for use and the tables are read.
void TVCSMDB::Open(const QString& aMdbfile, bool aConvertComments, bool aIsReadOnly) {
    TVCSMDBConnectionFactory factory;
    {
        std::lock_guard<std::mutex> lock(gFactoryMutex);
        factory = gFactory;
    }
    // Only the default factory's connections are kept: another one may not be SQLite's.
    const bool keepable = fKeep && !factory && !aIsReadOnly;
    if (keepable && TakeKept(aConvertComments)) return;
    TDbConnectionFactoryResult r =
        factory ? factory(aMdbfile) : TVCSDatabaseFactory::GetDatabaseInstance(aMdbfile);
    if (!r.DbConnection) throw Exception(QStringLiteral("No database connection."));
    fMdb = std::move(r.DbConnection);
    // Set as soon as it is known, because the constructor names this file when a later step fails.
    fMdbFilename = r.FilePath;
    fKind = r.SqlImplementation;
    // No driver here writes Access files.
    fReadOnly = aIsReadOnly || fKind == Access;

    // Comes before the check for existence: after a move the file is missing, and a new database
    // is created below.
    if (!fReadOnly) SetAsideWhenTooLarge();

    fMdb->Disconnect();
    const bool exists = QFileInfo(fMdbFilename).isFile();
    bool created = false;
    // A log of a master-data folder that dropped from under its mount point is not made anew in
    // the folder left there.
    if (!exists && !fReadOnly) CheckMasterFileReachable(fMdbFilename);
    if (!exists) {
        // Reading never creates a file, so a missing one is an error here.
        if (fReadOnly) throw Exception(QStringLiteral("The database does not exist."));
        if (!fMdb->CreateDatabase(fMdbFilename, true)) throw Exception(fMdb->Error());
        created = true;
    }
    // The file as it is before the connection opens it: one put in its place later is a
    // different file to a kept connection.
    const bool identified = FileIdentity(fMdbFilename, fFileDev, fFileIno);
    if (!fMdb->SetDatabase(fMdbFilename, true)) throw Exception(fMdb->Error());
    Connect();
    ReadTables(aConvertComments, exists, created);
    // The checks on kind and read-only state are repeated because the factory's answer may have
    // made the database read-only. The identity is asked again if the first try before the connect
    // failed.
    if (keepable && fKind == SQLLite && !fReadOnly &&
        (identified || FileIdentity(fMdbFilename, fFileDev, fFileIno))) {
        fDataVersion = DataVersion();
        fKeepable = true;
    }
}

// Chooses between a short way, for tables this process has already checked, and the full check,
// which updates, converts or adapts to an older layout. Both ways end by loading the root and file
// rows. The flags set first describe the current layout and are changed only for an older one that
// stays as it is.
void TVCSMDB::ReadTables(bool aConvertComments, bool exists, bool created) {
    fCommentsUseNewTable = true;
    fUseActionEnum = true;
    // Opened per write, the log would otherwise read every table's layout each time.
    const bool rememberable = fKind == SQLLite && !fReadOnly;
    if (rememberable && exists) {
        std::optional<TCheckedTables> checked;
        {
            // The entry is copied out, so the lock is not held while SchemaIdentity queries the
            // file.
            std::lock_guard<std::mutex> lock(gCheckedMutex);
            const auto it = CheckedTables().constFind(fMdbFilename);
            if (it != CheckedTables().constEnd()) checked = *it;
        }
        if (checked && checked->identity == SchemaIdentity()) {
            fTableInfoAvailable = checked->infoTable;
            LoadRootAndFiles();
            return;
        }
    }
    TVCSLogMDBTableDefs defs;
    defs.SetConnection(fMdb->GetSchemaReader());
    bool converted = false;
    bool olderLayout = false;
    if (exists && fMdb->TableExists(QStringLiteral("History"))) {
        const bool hasComment =
            HasField(*fMdb, QStringLiteral("History"), QStringLiteral("Comment_"));
        const bool hasAction =
            HasField(*fMdb, QStringLiteral("History"), QStringLiteral("Action_"));
        // Either text column in History marks the older layout, and each can occur without the
        // other, so they are handled apart.
        if (hasComment || hasAction) {
            olderLayout = true;
            // Without conversion the definitions are cut back to what the file has, and the two
            // flags make the later statements use the old columns.
            if (!aConvertComments || fReadOnly) {
                if (hasAction) {
                    defs.DowngradeToNoActionAndStatusEnums();
                    fUseActionEnum = false;
                }
                if (hasComment) {
                    defs.DowngradeToNoCommentTable();
                    fCommentsUseNewTable = false;
                }
            } else {
                ConvertOlderLayout(defs, hasComment, hasAction);
                converted = true;
            }
        }
    }
    // A read-only database stays as it is; a converted one is up to date already.
    if (!fReadOnly && !converted) UpdateSchema(defs, true, created);

    // Info is no part of the normal tables; where it exists, GetLastModifiedDateTime can fall back
    // on it.
    fTableInfoAvailable = fMdb->TableExists(QStringLiteral("Info"));
    // An older layout is not remembered, since the short way above takes the current one for
    // granted. A file converted just now is entered at its next full check.
    if (rememberable && !olderLayout) {
        // Taken after the update, which itself counts up the schema version; an earlier value
        // would never match again.
        const QString identity = SchemaIdentity();
        std::lock_guard<std::mutex> lock(gCheckedMutex);
        CheckedTables().insert(fMdbFilename, TCheckedTables{identity, fTableInfoAvailable});
    }
    LoadRootAndFiles();
}

// True means that this object now has connection, statements and rows and is ready for use. False
// means that it holds nothing of the kept connection and Open has to do the work.
bool TVCSMDB::TakeKept(bool aConvertComments) {
    std::unique_ptr<TVCSMDBConnections::TKept> kept = fKeep->Take(fKeepKey);
    if (!kept) return false;
    TFileState now;
    // Deleted, replaced, written in place by anything but SQLite (a backup copied over it keeps
    // the inode, and its change counter may equal the one SQLite's page cache was read at) or
    // too large: the connection closes with kept, and the file is opened as it is now. A
    // connection never crosses into a forked process.
    if (kept->pid != getpid() || !kept->mdb || !kept->mdb->Connected() ||
        !FileState(kept->filename, now) || !(now == kept->state) || now.size > kVCSMDBSetAsideSize)
        return false;
    const uint64_t dev = now.dev, ino = now.ino;
    // From here on the connection is this object's: kept no longer has one to close when it dies.
    fMdb = std::move(kept->mdb);
    // The statements run on the moved connection and come along, which saves preparing them again.
    fStatements = std::move(kept->statements);
    for (int i = 0; i < 3; ++i) fModify[i] = std::move(kept->modify[i]);
    fMdbFilename = kept->filename;
    // Only writable SQLite connections are marked as keepable, so kind and mode need not be kept.
    fKind = SQLLite;
    fReadOnly = false;
    fFileDev = dev;
    fFileIno = ino;
    try {
        // An equal version is taken to mean that no other connection has committed, and the kept
        // rows serve without a query.
        const int64_t version = DataVersion();
        if (version == kept->dataVersion) {
            fRootRec = kept->root;
            fFileRecs = kept->files;
            fCommentsUseNewTable = kept->commentsUseNewTable;
            fUseActionEnum = kept->useActionEnum;
            fTableInfoAvailable = kept->tableInfo;
        } else {
            // Another connection wrote meanwhile: its tables, root and file rows are read as a
            // new object would read them.
            ReadTables(aConvertComments, true, false);
        }
        // The version was read before the tables. A commit falling between the two differs from it
        // at the next use and leads to another read.
        fDataVersion = version;
    } catch (const std::exception& e) {
        SendLogLine(QStringLiteral("TVCSMDB: kept connection not usable: ") + ExceptionMessage(e),
                    61);
        // Back to the state of a new object, the statements before the connection they run on, so
        // that Open can start from the beginning.
        fStatements.clear();
        for (auto& m : fModify) m.reset();
        fMdb.reset();
        fRootRec = TVCSRootRec();
        fFileRecs.clear();
        return false;
    }
    fKeepable = true;
    return true;
}

// Runs last in the destructor, when rows and change time are written. Wherever it returns early
// the connection stays with this object and is closed there: in an open transaction, after a
// failed one, or when the path now leads to another file than the one opened.
void TVCSMDB::LeaveKept() {
    if (!fKeep || !fKeepable || !fMdb || !fMdb->Connected() || fMdb->InTransaction()) return;
    // No read stays open: a kept connection holds no lock.
    for (auto& q : fStatements) q->AsDataset()->Close();
    auto kept = std::make_unique<TVCSMDBConnections::TKept>();
    // After the last write: the next user compares the file with this.
    if (!FileState(fMdbFilename, kept->state) || kept->state.dev != fFileDev ||
        kept->state.ino != fFileIno)
        return;
    // After this the object has no connection left, and the destructor finds nothing to
    // disconnect.
    kept->mdb = std::move(fMdb);
    kept->statements = std::move(fStatements);
    for (int i = 0; i < 3; ++i) kept->modify[i] = std::move(fModify[i]);
    kept->filename = fMdbFilename;
    kept->root = fRootRec;
    kept->files = fFileRecs;
    kept->commentsUseNewTable = fCommentsUseNewTable;
    kept->useActionEnum = fUseActionEnum;
    kept->tableInfo = fTableInfoAvailable;
    kept->dataVersion = fDataVersion;
    kept->pid = getpid();
    fKeep->Keep(fKeepKey, std::move(kept));
}

int64_t TVCSMDB::DataVersion() {
    // Counts the commits of other connections since this one opened.
    return ScalarInt(QStringLiteral("PRAGMA data_version"), {});
}

// Joins schema version and time of birth: version 12 of a file born at 1700000000000 ms gives
// "12@1700000000000", and "12@-1" where the file system knows no birth time.
QString TVCSMDB::SchemaIdentity() {
    // Any change of a table by any process counts up the version; a file made anew in its
    // place has another birth.
    std::unique_ptr<TQueryResult> q =
        fMdb->CreateQueryResult(QStringLiteral("PRAGMA schema_version"), false);
    TDbDataSet& ds = *q->AsDataset();
    ds.Open();
    const QString version = ds.Eof() ? QString() : ds.Value(0).toString();
    ds.Close();
    const QDateTime born = QFileInfo(fMdbFilename).birthTime();
    return version + QLatin1Char('@') +
           QString::number(born.isValid() ? born.toMSecsSinceEpoch() : -1);
}

// The timeout belongs to the connection and is lost when it closes, so each connect and reconnect
// here goes through this method.
void TVCSMDB::Connect() {
    if (!fMdb->Connect()) throw Exception(fMdb->Error());
    // Writers of other processes and workstations wait for each other this long.
    if (fKind == SQLLite) {
        std::unique_ptr<TQueryResult> q =
            fMdb->CreateQueryResult(QStringLiteral("PRAGMA busy_timeout = 30000"), false);
        q->AsDataset()->Open();
        q->AsDataset()->Close();
    }
}

// Moves a database above kVCSMDBSetAsideSize out of the way under a name with the time in it:
// VCSLOG.sqlite3 becomes, say, VCSLOG20240102-030405.sqlite3. It writes nothing to the tables.
// Open then finds no file and makes a new one.
void TVCSMDB::SetAsideWhenTooLarge() {
    const QFileInfo fi(fMdbFilename);
    if (!fi.isFile() || fi.size() <= kVCSMDBSetAsideSize) return;
    const QString target = fi.path() + QLatin1Char('/') + fi.completeBaseName() +
                           Now("yyyyMMdd-HHmmss") + QLatin1Char('.') + fi.suffix();
    bool renamed = false;
    if (fKind == SQLLite) {
        // Another process may be writing, or may have set the file aside already: the rename
        // happens under the database's exclusive lock, after the size is checked again.
        if (!fMdb->SetDatabase(fMdbFilename, true)) throw Exception(fMdb->Error());
        Connect();
        fMdb->CreateQueryResult(QStringLiteral("BEGIN EXCLUSIVE"), false)->ExecSql(true);
        uint32_t error = 0;
        const bool tooLarge = QFileInfo(fMdbFilename).size() > kVCSMDBSetAsideSize;
        if (tooLarge) renamed = RenameFileEx(fMdbFilename, target, false, error);
        // Nothing was written, so a rollback is enough. It comes after the rename, because it lets
        // go of the lock that keeps the other writers out.
        fMdb->CreateQueryResult(QStringLiteral("ROLLBACK"), false)->ExecSql(true);
        fMdb->Disconnect();
        // A file that is no longer too large was dealt with by another process, so only a rename
        // that was tried and failed is an error.
        if (tooLarge && !renamed)
            throw Exception(QStringLiteral("Could not set aside ") + Quoted(fMdbFilename) +
                            QStringLiteral(" as ") + Quoted(target) + QStringLiteral(": error ") +
                            QString::number(error));
    } else {
        uint32_t error = 0;
        renamed = RenameFileEx(fMdbFilename, target, false, error);
        if (!renamed)
            throw Exception(QStringLiteral("Could not set aside ") + Quoted(fMdbFilename) +
                            QStringLiteral(": error ") + QString::number(error));
    }
    if (renamed)
        SendLogLine(QStringLiteral("VCS database ") + Quoted(fMdbFilename) +
                        QStringLiteral(" set aside as ") + Quoted(target),
                    61);
}

// withDrops is false during the first pass of a conversion, while the old columns still have to be
// read. created tells whether this opening made the file.
void TVCSMDB::UpdateSchema(TVCSLogMDBTableDefs& defs, bool withDrops, bool created) {
    defs.SetDropCommandsIncluded(withDrops);
    try {
        // The statements are made inside the transaction: tables another process created a
        // moment ago are seen, not created again.
        InTransaction([&] {
            TStringList commands;
            defs.GetDDLStatements(commands);
            for (int i = 0; i < commands.Count(); ++i) Exec(commands[i], {});
        });
    } catch (...) {
        // Only a file made by this opening is removed, so that no database without its tables
        // stays behind. One that existed before keeps its content, as the transaction was rolled
        // back.
        if (created) {
            fStatements.clear();
            fMdb->Disconnect();
            EraseFileEx(fMdbFilename);
        }
        throw;
    }
}

// Adds the new columns and tables first, then moves the data and drops the old columns in one
// transaction, and then runs the schema update again with drops. If a step fails, the copy taken
// at the start is put back and the exception goes on to the caller.
void TVCSMDB::ConvertOlderLayout(TVCSLogMDBTableDefs& defs, bool hasComment, bool hasAction) {
    std::unique_ptr<TMasterDataStatus> status =
        CreateWinStatus(QStringLiteral("Converting VCS database ") +
                            QFileInfo(fMdbFilename).fileName() + QStringLiteral(" ..."),
                        QString(), 0, false);
    status->Show();
    auto text = [&](const QString& t) {
        status->SetText2(t);
        status->idle();
    };
    // The copy is taken before anything changes: a failure gives back the file as it was.
    const QString backup = fMdbFilename + QStringLiteral(".Backup-") + Now("yyyyMMdd-HHmmss");
    // The copy is made by file name, so the connection is closed before it and opened again after
    // it.
    fMdb->Disconnect();
    CopyFileNet(fMdbFilename, backup);
    try {
        Connect();
        text(QStringLiteral("Updating database schema"));
        // Without drops: the texts in the old columns are still needed by the steps below.
        UpdateSchema(defs, false, false);
        InTransaction([&] {
            if (hasAction) {
                text(QStringLiteral("Updating action and status in History table"));
                for (const auto& row :
                     Rows(QStringLiteral("SELECT ID, Action_, Status_ FROM History"))) {
                    const QString action = row[1].toString();
                    const TEventType a = ActionTextToEnum(action);
                    const TEventType s = ActionTextToEnum(row[2].toString());
                    // The numbers replace the texts. An action with "cad-error" in it also keeps
                    // its full text in Error_, since the number alone would lose the details.
                    Exec(QStringLiteral("UPDATE History SET ActionEnum_=:a, StatusEnum_=:s, "
                                        "Error_=:e WHERE ID=:id"),
                         {{QStringLiteral("a"), int(a)},
                          {QStringLiteral("s"), int(s)},
                          {QStringLiteral("e"), action.contains(QLatin1String("cad-error"))
                                                    ? Variant(action)
                                                    : Variant()},
                          {QStringLiteral("id"), row[0]}});
                }
                text(QStringLiteral("Updating action and status in ChangeHistory table"));
                for (const auto& row :
                     Rows(QStringLiteral("SELECT ID, Status_ FROM ChangeHistory")))
                    Exec(QStringLiteral("UPDATE ChangeHistory SET StatusEnum_=:s WHERE ID=:id"),
                         {{QStringLiteral("s"), int(ActionTextToEnum(row[1].toString()))},
                          {QStringLiteral("id"), row[0]}});
            }
            if (hasComment) {
                text(QStringLiteral("Converting empty comments"));
                // Null and empty text become the same, so they end up sharing one Comments row,
                // and each row can be linked.
                Exec(QStringLiteral("UPDATE History SET Comment_ = '' WHERE Comment_ IS NULL"), {});
                Exec(
                    QStringLiteral("UPDATE ChangeHistory SET Comment_ = '' WHERE Comment_ IS NULL"),
                    {});
                // Comment text to id, starting with the rows the table already has. The first id
                // wins for a text that occurs twice, and texts differing in case are different
                // keys.
                QHash<QString, int32_t> ids;
                for (const auto& row : Rows(QStringLiteral("SELECT ID, Comment_ FROM Comments")))
                    if (!ids.contains(row[1].toString()))
                        ids.insert(row[1].toString(), row[0].toInt());
                const QStringList tables{QStringLiteral("History"),
                                         QStringLiteral("ChangeHistory")};
                for (const QString& table : tables) {
                    text(QStringLiteral("Inserting comments from ") + table +
                         QStringLiteral(" into new table"));
                    for (const auto& row :
                         Rows(QStringLiteral("SELECT DISTINCT Comment_ FROM ") + table)) {
                        const QString c = row[0].toString();
                        if (ids.contains(c)) continue;
                        Exec(QStringLiteral("INSERT INTO Comments(Comment_) VALUES(:c)"),
                             {{QStringLiteral("c"), c}});
                        // Asked right after the insert on the same connection; another insert in
                        // between would give another id.
                        ids.insert(c, ScalarInt(fMdb->GetSelectStatementForLastInsertedId(), {}));
                    }
                }
                for (const QString& table : tables) {
                    text(QStringLiteral("Linking comments in ") + table);
                    for (const auto& row :
                         Rows(QStringLiteral("SELECT ID, Comment_ FROM ") + table)) {
                        const QString c = row[1].toString();
                        // The value 0 stands for a text without a Comments row. The conversion
                        // stops then, since the old text is about to be dropped and would be lost.
                        const int32_t id = ids.value(c, 0);
                        if (id < 1)
                            throw Exception(
                                QStringLiteral("Could not find comment ID for comment '") +
                                QString(c).replace(QLatin1Char('\''), QStringLiteral("''")) +
                                QStringLiteral("' in table '") + table + QStringLiteral("'."));
                        Exec(QStringLiteral("UPDATE ") + table +
                                 QStringLiteral(" SET CommentID=:cid WHERE ID=:id"),
                             {{QStringLiteral("cid"), id}, {QStringLiteral("id"), row[0]}});
                    }
                }
            }
            // The schema reader leaves columns in place; the old ones go here, so that the
            // next opening finds the current layout.
            if (fKind == SQLLite) {
                QList<std::pair<QString, QString>> drops;
                if (hasAction)
                    drops << std::pair(QStringLiteral("History"), QStringLiteral("Status_"))
                          << std::pair(QStringLiteral("History"), QStringLiteral("Action_"))
                          << std::pair(QStringLiteral("ChangeHistory"), QStringLiteral("Status_"));
                if (hasComment)
                    drops << std::pair(QStringLiteral("History"), QStringLiteral("Comment_"))
                          << std::pair(QStringLiteral("ChangeHistory"), QStringLiteral("Comment_"));
                // A column may be missing from one of the tables. Dropping it regardless would
                // fail and undo the whole conversion.
                for (const auto& [table, column] : drops)
                    if (HasField(*fMdb, table, column))
                        Exec(QStringLiteral("ALTER TABLE ") + table +
                                 QStringLiteral(" DROP COLUMN ") + column,
                             {});
            }
        });
        // Statements prepared against the old columns must not be used on the changed tables.
        fStatements.clear();
        text(QStringLiteral("Updating database schema"));
        UpdateSchema(defs, true, false);
    } catch (...) {
        // Everything that uses the file is closed before it is removed and the copy takes its
        // name.
        fStatements.clear();
        for (auto& m : fModify) m.reset();
        fMdb->Disconnect();
        EraseFileEx(fMdbFilename);
        uint32_t error = 0;
        // The connection is opened again only if the copy is back in place; the exception goes on
        // in either case.
        if (RenameFileEx(backup, fMdbFilename, true, error)) Connect();
        throw;
    }
    // Reached only after both schema passes and the data step went through, so until then the old
    // state can be restored.
    EraseFileEx(backup);
}

// Reads the whole result into memory, and the query is gone on return. Callers can therefore
// change the same table while they walk through the rows.
std::vector<std::vector<Variant>> TVCSMDB::Rows(const QString& sql) {
    std::vector<std::vector<Variant>> rows;
    std::unique_ptr<TQueryResult> q = fMdb->CreateQueryResult(sql, false);
    TDbDataSet& ds = *q->AsDataset();
    ds.Open();
    for (ds.First(); !ds.Eof(); ds.Next()) {
        std::vector<Variant> row;
        for (int i = 0; i < ds.FieldCount(); ++i) row.push_back(ds.Value(i));
        rows.push_back(std::move(row));
    }
    return rows;
}

void TVCSMDB::LoadRootAndFiles() {
    {
        std::unique_ptr<TQueryResult> q =
            fMdb->CreateQueryResult(QStringLiteral("SELECT * FROM kestrune ORDER BY ID"), false);
        TDbDataSet& ds = *q->AsDataset();
        ds.Open();
        // A new database has no root row, and fRootRec then stays as it was until SaveRootRec
        // writes it. With several rows the lowest id counts.
        if (!ds.Eof()) {
            FillRow(fRootRec, ds);
            fRootRec.fId = ds.Value(ds.FieldByName(QStringLiteral("ID"))).toInt();
        }
    }
    std::unique_ptr<TQueryResult> q =
        fMdb->CreateQueryResult(QStringLiteral("SELECT * FROM file"), false);
    TDbDataSet& ds = *q->AsDataset();
    ds.Open();
    const int id = ds.FieldByName(QStringLiteral("ID"));
    for (ds.First(); !ds.Eof(); ds.Next()) {
        auto file = std::make_shared<TVCSFileRec>();
        FillRow(*file, ds);
        // FillRow takes only columns whose names end in an underscore, so the id is read apart.
        file->fId = ds.Value(id).toInt();
        // Entries are found by exact name; if a name occurs twice, the row read last stays.
        fFileRecs.insert(file->GetField(QStringLiteral("name")), file);
    }
}

// The order is fixed: rows that save themselves, then the change time, then leaving the connection
// to the next object, and closing only what is left. Failures are logged, because nothing may be
// thrown out of a destructor.
TVCSMDB::~TVCSMDB() {
    // Rows that save themselves go first, so that the last change time covers them.
    while (!fResults.empty()) fResults.pop_back();
    if (fModified) UpdateModified();
    // The buffers belong to their callers and are only forgotten here.
    fRecBuffer.clear();
    try {
        LeaveKept();
    } catch (const std::exception& e) {
        SendLogLine(QStringLiteral("TVCSMDB.Destroy: ") + ExceptionMessage(e), 61);
    }
    // Already empty if the connection was left for the next object. Otherwise the statements go
    // before the connection is closed.
    for (auto& m : fModify) m.reset();
    fStatements.clear();
    if (fMdb) fMdb->Disconnect();
}

// Writes the change time for changes that were committed without it. The mark goes away only when
// one row was really written, and a failure is logged, not thrown, as the destructor calls this.
void TVCSMDB::UpdateModified() {
    if (fReadOnly) return;
    try {
        TVCSMDBSemaphore semaphore(QStringLiteral("UpdateModified"), fMdbFilename);
        bool one = false;
        InTransaction([&] { one = StampModified(); });
        fModified = !one;
    } catch (const std::exception& e) {
        SendLogLine(QStringLiteral("TVCSMDB.UpdateModified: ") + ExceptionMessage(e), 61);
    }
}

// Updates the one Metadata row, or inserts it when the update hits none, as in a new database. It
// opens no transaction of its own, so that the time commits or vanishes with the caller's change.
bool TVCSMDB::StampModified() {
    const QString now = VCSIso8601Now();
    if (Exec(QStringLiteral("UPDATE Metadata SET lastmodifiedISO8601 = :t"),
             {{QStringLiteral("t"), now}}) == 1)
        return true;
    return Exec(QStringLiteral("INSERT INTO Metadata VALUES(:t)"), {{QStringLiteral("t"), now}}) ==
           1;
}

// ---- statements ----------------------------------------------------------------------------

TQueryResult& TVCSMDB::Statement(const QString& sql) {
    // One statement per SQL text, made at its first use and kept with the connection. The
    // reference is valid until Release in unprepared mode, SetUsePrepared(false) or a reconnect
    // removes the entry.
    std::shared_ptr<TQueryResult>& q = fStatements[sql];
    if (!q) {
        q = fMdb->CreateQueryResult(sql, false);
        if (fUsePrepared) q->SetPrepared(true);
    }
    return *q;
}

// In unprepared mode this destroys the statement, so its dataset must be closed and the reference
// not used afterwards. In prepared mode it stays for the next call.
void TVCSMDB::Release(const QString& sql) {
    if (!fUsePrepared) fStatements.remove(sql);
}

// Switching off also drops the statements prepared so far; switching on takes effect for those
// made later.
void TVCSMDB::SetUsePrepared(bool v) {
    fUsePrepared = v;
    if (!v) {
        fStatements.clear();
        for (auto& m : fModify) m.reset();
    }
}

// Gives the number of rows changed, which callers compare with 1 to see whether their row was
// there. SQL without parameters, such as schema commands, runs once and is not kept.
int TVCSMDB::Exec(const QString& sql, const TParams& params) {
    if (params.isEmpty()) {
        std::unique_ptr<TQueryResult> q = fMdb->CreateQueryResult(sql, false);
        return q->ExecSql(true);
    }
    TQueryResult& q = Statement(sql);
    for (const auto& [name, value] : params) q.SetParameterValue(name, value);
    const int n = q.ExecSql(false);
    Release(sql);
    return n;
}

// First field of the first row, or 0 when there is none. Callers asking for an id take 0 or less
// as "not found".
int32_t TVCSMDB::ScalarInt(const QString& sql, const TParams& params) {
    TQueryResult& q = Statement(sql);
    for (const auto& [name, value] : params) q.SetParameterValue(name, value);
    TDbDataSet& ds = *q.AsDataset();
    ds.Open();
    const int32_t v = ds.Eof() || ds.FieldCount() == 0 ? 0 : ds.Value(0).toInt();
    ds.Close();
    Release(sql);
    return v;
}

// Made at first use on the present connection, to which it holds a plain pointer; Reconnect
// therefore has to reset all of them before it closes the connection.
TSqlPreparedModifyStatement& TVCSMDB::Modify(int which) {
    std::unique_ptr<TSqlPreparedModifyStatement>& m = fModify[which];
    if (!m) {
        switch (which) {
            case kHistoryInsert:
                m = std::make_unique<TSqlPreparedModifyStatement>(
                    fMdb.get(), mst_Insert, QStringLiteral("History"), QStringList(), true);
                break;
            case kHistoryUpdate:
                m = std::make_unique<TSqlPreparedModifyStatement>(
                    fMdb.get(), mst_Update, QStringLiteral("History"),
                    QStringList{QStringLiteral("ID")}, false);
                break;
            default:
                m = std::make_unique<TSqlPreparedModifyStatement>(
                    fMdb.get(), mst_Insert, QStringLiteral("ChangeHistory"), QStringList(), false);
                break;
        }
    }
    return *m;
}

// Called before a write begins, so that a refusal leaves no transaction behind. Access files end
// up here even when they were not opened as read-only, as Open marks them so.
void TVCSMDB::CheckWritable() {
    if (fReadOnly)
        throw Exception(QStringLiteral("The version-control database ") + Quoted(fMdbFilename) +
                        (fKind == Access
                             ? QStringLiteral(" is an Access file and cannot be written here.")
                             : QStringLiteral(" is open read-only.")));
}

// A call inside a running transaction just joins it: it neither commits nor rolls back, and its
// exception has to reach the outermost call, which undoes everything together.
void TVCSMDB::InTransaction(const std::function<void()>& f) {
    if (fMdb->InTransaction()) {
        f();
        return;
    }
    // SQLite's own locks may not reach other workstations on a share.
    TShareWriteLock share(fMdbFilename);
    // Nor does a share's client tell this connection's pages from the other workstations'
    // changes: a FUSE client reads them anew only for a new open, and SQLite, seeing the old
    // change counter, would write its old pages over the rows they added.
    if (fKind == SQLLite && !WinLocksReachOtherClients(fMdbFilename)) {
        // The size asked of the server through a handle: sshfs answers one by name from a
        // cache of its own, and SQLite would read an old size through the kernel's.
        const THandle h = WinCreateFile(fMdbFilename, GENERIC_READ, kShareAll, OPEN_EXISTING);
        // The answer is not used; asking is what counts. If the handle cannot be opened, the
        // reconnect below follows all the same.
        if (h != INVALID_HANDLE_VALUE) {
            int64_t size = 0;
            WinGetFileSizeEx(h, &size);
            WinCloseHandle(h);
        }
        // This has to happen before the transaction begins, and it drops the prepared statements.
        // A reference from Statement or Modify must therefore not be held across a call that can
        // start a transaction.
        Reconnect();
    }
    fMdb->BeginTransaction();
    try {
        f();
        // The commit stands inside the try, so a failed commit is rolled back like a failed
        // statement.
        fMdb->CommitTransaction();
    } catch (...) {
        // A connection that failed is not handed on.
        fKeepable = false;
        // An error of the rollback is only logged, so that the caller gets the error that caused
        // it.
        try {
            fMdb->RollbackTransaction();
        } catch (const std::exception& e) {
            SendLogLine(QStringLiteral("TVCSMDB rollback: ") + ExceptionMessage(e), 61);
        }
        throw;
    }
}

// Runs f in a transaction, and once more if the share was lost and came back. f must therefore
// give the same result when it is repeated, and undo has to take back what f changed in its
// caller's objects.
void TVCSMDB::InWriteTransaction(const std::function<void()>& f,
                                 const std::function<void()>& undo) {
    // Failed tries put this copy back. It shares the file rows themselves, so taking it costs
    // little.
    const auto filesBefore = fFileRecs;
    const int32_t rootId = fRootRec.fId;
    const bool rootChanged = fRootRec.fChanged;
    // Inside an outer transaction nothing is repeated here: the earlier steps of that transaction
    // are lost too, and only its own caller can run them again.
    const bool outer = fMdb->InTransaction();
    for (bool again = false;; again = true) {
        try {
            InTransaction(f);
            return;
        } catch (...) {
            // The file and root rows the failed try made are gone with it.
            fFileRecs = filesBefore;
            fRootRec.fId = rootId;
            fRootRec.fChanged = rootChanged;
            undo();
            // The wait is the last condition, so it is entered only when a second try is still
            // allowed. A second failure goes straight to the caller.
            if (again || outer || !WaitForLostShare()) throw;
        }
    }
}

// True only if the file was out of reach through a network error and can be reached again, with a
// new connection ready. For any other failure it returns at once, as trying again would not help.
bool TVCSMDB::WaitForLostShare() {
    TWinFileInfo info;
    // The error code is read directly after the failed call, before another call can replace it.
    if (WinGetFileInfo(fMdbFilename, &info) || !IsNetworkError(GetLastError())) return false;
    GetFileInfoNet(fMdbFilename, info);
    // What the failed try began is not committed by the disconnect.
    try {
        if (fMdb->InTransaction()) fMdb->RollbackTransaction();
    } catch (const std::exception& e) {
        SendLogLine(QStringLiteral("TVCSMDB rollback: ") + ExceptionMessage(e), 61);
    }
    // The statements belong to the connection that met the lost share.
    Reconnect();
    return true;
}

// Statements and modify statements go first because they belong to the old connection. Connect
// then sets the busy timeout again.
void TVCSMDB::Reconnect() {
    fStatements.clear();
    for (auto& m : fModify) m.reset();
    fMdb->Disconnect();
    Connect();
}

// ---- reading -------------------------------------------------------------------------------

bool TVCSMDB::IsMainThread() const {
    // With an application object its thread is the main one. A call from another thread skips the
    // progress hooks without a word.
    if (QCoreApplication* app = QCoreApplication::instance())
        return QThread::currentThread() == app->thread();
    return std::this_thread::get_id() == gLoadThread;
}

void TVCSMDB::ProgressStart(const QString& text, int steps) {
    if (OnProgressStart && IsMainThread()) OnProgressStart(this, text, steps);
}

void TVCSMDB::ProgressStep(const QString& text, int step, int steps) {
    if (OnProgressStep && IsMainThread()) OnProgressStep(this, text, step, steps);
}

void TVCSMDB::ProgressStop() {
    if (OnProgressStop && IsMainThread()) OnProgressStop(this);
}

// Columns with an underscore at the end are the record's own fields; ID, FileID and CommentID are
// left to the caller. Null columns leave the field unset, so TryGetField can tell them from empty
// texts. The row then counts as unchanged, or loading alone would lead to a save.
void TVCSMDB::FillRow(TVCSRecord& row, TDbDataSet& ds) {
    for (int i = 0; i < ds.FieldCount(); ++i) {
        const QString& name = ds.FieldDef(i).Name;
        if (!name.endsWith(QLatin1Char('_')) || ds.IsNull(i)) continue;
        row.SetField(name, ds.Value(i).toString());
    }
    row.fChanged = false;
}

TVCSRecordRec* TVCSMDB::NewRow(const TVCSStammfileInfoRec& info) {
    // The list owns the row. The pointer handed out lasts until Save drops the row or this object
    // is destroyed.
    fResults.push_back(std::make_unique<TVCSRecordRec>(this, info));
    return fResults.back().get();
}

// The row gets its key but no id and exists only in memory; saving it adds a History row.
TVCSRecordRec* TVCSMDB::CreateNewRecordRec(const TVCSStammfileInfoRec& AStammfile,
                                           const QString& AKey) {
    TVCSRecordRec* row = NewRow(AStammfile);
    row->SetKey(AKey);
    return row;
}

void TVCSMDB::AddBuffer(TVCSRecordRecBuffer* value) {
    if (!value) return;
    // Marked as not filled, so that the first lookup loads it. The buffer stays the caller's and
    // has to live until ClearBuffer or the end of this object.
    value->fValid = false;
    fRecBuffer.push_back(value);
}

TVCSRecordRec* TVCSMDB::GetCurrentRecordRec(const TVCSStammfileInfoRec& AStammfile,
                                            const QString& AKey, bool create) {
    const TVCSRecordRecList rows = GetRecordRecsInternal(AStammfile, AKey, rgt_current, create);
    return rows.empty() ? nullptr : rows.front();
}

TVCSRecordRecList TVCSMDB::GetRecordRecs(const TVCSStammfileInfoRec& AStammfile,
                                         const QString& AKey, TVCSRecordGetType gettype) {
    return GetRecordRecsInternal(AStammfile, AKey, gettype, false);
}

// A known file supplies its size and info as well. For an unknown name only the name is set, and
// the lookup then finds no file id and gives an empty list.
TVCSRecordRecList TVCSMDB::GetCurrentRecordsForFile(const QString& AStammfileName) {
    TVCSStammfileInfoRec info;
    info.Name = AStammfileName;
    if (auto it = fFileRecs.constFind(AStammfileName); it != fFileRecs.constEnd())
        info = it.value()->Info();
    return GetRecordRecsInternal(info, QString(), rgt_currentsforfile, false);
}

TVCSRecordRec* TVCSMDB::GetRevisionforKey(const TVCSStammfileInfoRec& AStammfile,
                                          const QString& AKey, int Revision) {
    // The rows come with the highest id first, so the newer of two rows with the same revision
    // wins: of the ids 9 and 10, both with revision 7, it is 10. A row without a readable number
    // is passed over.
    for (TVCSRecordRec* row : GetRecordRecsInternal(AStammfile, AKey, rgt_historyforkey, false)) {
        bool ok = false;
        const int rev = row->GetField(QStringLiteral("serverlocalrev")).toInt(&ok);
        if (ok && rev == Revision) return row;
    }
    return nullptr;
}

TVCSRecordRecList TVCSMDB::GetRecordRecsInternal(const TVCSStammfileInfoRec& AStammfile,
                                                 const QString& AKey, TVCSRecordGetType gettype,
                                                 bool create) {
    TVCSRecordRecList result;
    if (gettype == rgt_historyforkeyRevision) return result;
    if (gettype == rgt_current) {
        for (TVCSRecordRecBuffer* buffer : fRecBuffer) {
            if (buffer->fStammfilename.compare(AStammfile.Name, Qt::CaseInsensitive) != 0) continue;
            // Fill asks for all current rows of the file, a kind of request that does not enter
            // this branch, so the call cannot run in circles.
            if (!buffer->fValid) buffer->Fill(GetCurrentRecordsForFile(AStammfile.Name));
            const int i = buffer->FindKey(AKey);
            SendLogLine(
                QStringLiteral("Exit Buffer ") + fMdbFilename + QStringLiteral(" ThreadID=") +
                    QString::number(
                        qulonglong(std::hash<std::thread::id>()(std::this_thread::get_id()))) +
                    QStringLiteral(" Key=") + Quoted(AKey),
                61);
            if (i >= 0)
                result.push_back(buffer->Row(i));
            else if (create)
                result.push_back(CreateNewRecordRec(AStammfile, AKey));
            // A buffer for the file has the last word: a key missing there is not looked up in the
            // database again.
            return result;
        }
    }

    TVCSMDBSemaphore semaphore(QStringLiteral("GetRecordRecsInternal"), fMdbFilename);
    // This comes before the statement is fetched: making the file row can start a transaction,
    // which may reconnect and drop the prepared statements.
    const int32_t fileId = GetFilerecId(AStammfile, create);
    if (fileId > 0) {
        const QString text = gettype == rgt_current
                                 ? TranslateText(QStringLiteral("VCS-Eintrag laden"), 5, 49447)
                                 : TranslateText(QStringLiteral("VCS-Einträge laden"), 5, 49448);
        QString sql;
        const bool comments = fCommentsUseNewTable;
        if (gettype == rgt_historyforkey) {
            sql = comments ? QStringLiteral(
                                 "SELECT h.*, c.Comment_ FROM (history AS h INNER JOIN "
                                 "Comments AS c on c.ID = h.CommentID) WHERE "
                                 "h.fileid=:fileid AND h.key_=:key ORDER BY h.id DESC")
                           : QStringLiteral(
                                 "SELECT * FROM history WHERE fileid=:fileid AND "
                                 "key_=:key ORDER BY id DESC");
        } else {
            sql = comments ? QStringLiteral(
                                 "SELECT h.*, c.Comment_  FROM (history AS h INNER JOIN "
                                 "CurrentRec AS cr on cr.HistoryID = h.ID) INNER JOIN "
                                 "Comments AS c on c.ID = h.CommentID WHERE "
                                 "h.fileid=:fileid")
                           : QStringLiteral(
                                 "SELECT h.* FROM history AS h, currentrec AS cr WHERE "
                                 "h.id=cr.historyid AND h.fileid=:fileid");
            if (gettype == rgt_current) sql += QStringLiteral(" AND h.key_=:key");
        }
        const bool byKey = gettype != rgt_currentsforfile;
        TQueryResult& q = Statement(sql);
        q.SetParameterValue(QStringLiteral("fileid"), fileId);
        // At most 255 characters of the key go into the query; the loop below compares the whole
        // key.
        if (byKey) q.SetParameterValue(QStringLiteral("key"), AKey.left(255));
        TDbDataSet& ds = *q.AsDataset();
        ds.Open();
        const int steps = ds.RecordCount();
        ProgressStart(text, steps);
        const int idField = ds.FieldByName(QStringLiteral("ID"));
        const int keyField = ds.FieldIndex(QStringLiteral("Key_"));
        int step = 0;
        for (ds.First(); !ds.Eof(); ds.Next()) {
            ProgressStep(text, ++step, steps);
            // Access compares texts without regard to case: only the exact key counts.
            if (byKey && (keyField < 0 || ds.Value(keyField).toString() != AKey)) continue;
            TVCSRecordRec* row = NewRow(AStammfile);
            FillRow(*row, ds);
            row->fId = ds.Value(idField).toInt();
            result.push_back(row);
            // A key has one current row, so the first exact match ends the search.
            if (gettype == rgt_current) break;
        }
        ds.Close();
        Release(sql);
        ProgressStop();
    }
    if (create && result.empty() && gettype == rgt_current)
        result.push_back(CreateNewRecordRec(AStammfile, AKey));
    return result;
}

// The former states of one row, oldest first, while the revisions of a key come newest first. An
// inner join with Comments supplies the text where comments have their own table.
std::vector<std::unique_ptr<TVCSRecordChangeHistoryItem>> TVCSMDB::LoadChangeHistory(
    int32_t historyId) {
    std::vector<std::unique_ptr<TVCSRecordChangeHistoryItem>> items;
    TVCSMDBSemaphore semaphore(QStringLiteral("GetRecordRecsInternal"), fMdbFilename);
    const QString sql =
        fCommentsUseNewTable
            ? QStringLiteral(
                  "SELECT ch.*, c.Comment_ FROM ChangeHistory AS ch INNER JOIN "
                  "Comments AS c ON c.ID = ch.CommentID WHERE HistoryID=:historyid "
                  "ORDER BY ch.ID")
            : QStringLiteral("SELECT * FROM Changehistory WHERE Historyid=:historyid ORDER BY id");
    TQueryResult& q = Statement(sql);
    q.SetParameterValue(QStringLiteral("historyid"), historyId);
    TDbDataSet& ds = *q.AsDataset();
    ds.Open();
    const int idField = ds.FieldByName(QStringLiteral("ID"));
    for (ds.First(); !ds.Eof(); ds.Next()) {
        auto item = std::make_unique<TVCSRecordChangeHistoryItem>();
        FillRow(*item, ds);
        item->fId = ds.Value(idField).toInt();
        items.push_back(std::move(item));
    }
    ds.Close();
    Release(sql);
    return items;
}

// Gives 0 for an unknown file unless create is set. A new file is entered in fFileRecs only after
// its row is written; if an outer transaction fails later, InWriteTransaction puts the former list
// back.
int32_t TVCSMDB::GetFilerecId(const TVCSStammfileInfoRec& info, bool create) {
    if (auto it = fFileRecs.constFind(info.Name); it != fFileRecs.constEnd())
        return it.value()->fId;
    if (!create) return 0;
    CheckWritable();
    auto file = std::make_shared<TVCSFileRec>();
    InTransaction([&] {
        // The file row refers to the root row, whose id has to exist first. The call joins this
        // transaction.
        SaveRootRec();
        // Another process may have added the file since this object read the file rows.
        for (const auto& row : Rows(QStringLiteral("SELECT ID, Name_ FROM File")))
            if (row[1].toString() == info.Name) {
                file->fId = row[0].toInt();
                break;
            }
        if (file->fId <= 0) {
            Exec(QStringLiteral("INSERT INTO File(KestruneID, Name_, Recsize_, Info_) "
                                "VALUES(:kestruneid, :name, :recsize, :info)"),
                 {{QStringLiteral("kestruneid"), fRootRec.fId},
                  {QStringLiteral("name"), info.Name},
                  {QStringLiteral("recsize"), info.Recsize},
                  {QStringLiteral("info"), info.Info}});
            file->fId = ScalarInt(fMdb->GetSelectStatementForLastInsertedId(), {});
            if (file->fId <= 0) throw Exception(QStringLiteral("No id for the new file row."));
        }
    });
    // The fields are filled by hand to match the row in the database, and the record is marked as
    // unchanged.
    file->SetField(QStringLiteral("name"), info.Name);
    file->SetField(QStringLiteral("recsize"), QString::number(info.Recsize));
    file->SetField(QStringLiteral("info"), info.Info);
    file->fChanged = false;
    fFileRecs.insert(info.Name, file);
    fModified = true;
    return file->fId;
}

// ---- writing -------------------------------------------------------------------------------

void TVCSMDB::Save() {
    const QString text = TranslateText(QStringLiteral("VCS-Datenbank speichern"), 5, 48839);
    const int steps = int(fResults.size());
    ProgressStart(text, steps);
    SaveRootRec();
    int step = 0;
    // Walks from the back because rows are erased on the way: erase gives the place after the row,
    // and the next step back leads to the one before it.
    for (auto it = fResults.end(); it != fResults.begin();) {
        --it;
        TVCSRecordRec& row = **it;
        ProgressStep(text, ++step, steps);
        // Each saved row commits with its change time (or leaves it for the closing).
        if (row.fChanged || row.ToDelete()) SaveRecordRec(row);
        // Rows that a log entry still uses stay in memory. The others go, and pointers to them end
        // with this call.
        if (!row.HasLogEntry()) {
            // The row was written just above, so its destructor must not try to save it again.
            row.SetSaveOnDestroy(false);
            it = fResults.erase(it);
        }
    }
    // Buffered rows may be gone or stale now.
    for (TVCSRecordRecBuffer* b : fRecBuffer) b->fValid = false;
    ProgressStop();
}

// Writes the root row only if it changed. The mark is cleared after the transaction; when this
// call is part of an outer one that fails, InWriteTransaction restores id and mark.
void TVCSMDB::SaveRootRec() {
    if (!fRootRec.fChanged) return;
    CheckWritable();
    TVCSMDBSemaphore semaphore(QStringLiteral("SaveRootRec"), fMdbFilename);
    const QString path = fRootRec.GetField(QStringLiteral("path"));
    const int32_t oldId = fRootRec.fId;
    InWriteTransaction(
        [&] {
            int32_t id = fRootRec.fId;
            // Another process may have made the root row of a new database meanwhile.
            if (id <= 0) id = ScalarInt(QStringLiteral("SELECT ID FROM Kestrune ORDER BY ID"), {});
            // The update hits no row if the root row has vanished since it was read; then a new
            // one is inserted and its id taken.
            if (id <= 0 ||
                Exec(QStringLiteral("UPDATE Kestrune SET Path_=:path WHERE ID=:id"),
                     {{QStringLiteral("path"), path}, {QStringLiteral("id"), id}}) != 1) {
                Exec(QStringLiteral("INSERT INTO Kestrune(Path_) VALUES(:path)"),
                     {{QStringLiteral("path"), path}});
                id = ScalarInt(fMdb->GetSelectStatementForLastInsertedId(), {});
            }
            fRootRec.fId = id;
        },
        [&] { fRootRec.fId = oldId; });
    fRootRec.fChanged = false;
    fModified = true;
}

// The state of the row decides: marked for deletion it is removed, without an id it becomes a new
// revision, and otherwise its History row is rewritten. An unchanged row costs nothing.
void TVCSMDB::SaveRecordRec(TVCSRecordRec& row) {
    if (!row.ToDelete() && !row.fChanged) return;
    // A row that was never stored has nothing to delete in the database and is only emptied.
    if (row.ToDelete() && row.fId <= 0) {
        row.Clear();
        return;
    }
    CheckWritable();
    TVCSMDBSemaphore semaphore(QStringLiteral("SaveRecordRec"), fMdbFilename);
    const int32_t oldId = row.fId;
    bool stamped = false;
    InWriteTransaction(
        [&] {
            // Asked inside the transaction, so that a file row made for this change vanishes with
            // it if the change fails.
            const int32_t fileId = GetFilerecId(row.Stammfile(), true);
            if (row.ToDelete())
                DeleteRow(row, fileId);
            else if (row.fId <= 0)
                InsertRevision(row, fileId);
            else
                RewriteRevision(row, fileId);
            // The change time commits with the change: no second transaction (and sync) for
            // it when the database closes, and no change without its time after a crash.
            stamped = StampModified();
        },
        // Nothing of the transaction stays, not even the id it handed out.
        [&] { row.fId = oldId; });
    if (row.ToDelete())
        row.Clear();
    else
        row.fChanged = false;
    // Stays set only when the change time could not be written; the destructor then tries once
    // more.
    fModified = !stamped;
}

// The highest id of exactly this key, or 0 if there is none. Other databases may also hand out
// keys differing in case, and the query sees at most 255 characters, so the loop compares the full
// text and takes the first match.
int32_t TVCSMDB::NewestHistoryId(int32_t fileId, const QString& key) {
    // Only the newest row counts: SQLite compares the key exactly and hands out that one row
    // (an index walk) instead of every revision of the key.
    const QString sql = fKind == SQLLite
                            ? QStringLiteral(
                                  "SELECT ID, Key_ FROM History WHERE fileid=:fileid AND key_=:key "
                                  "COLLATE BINARY ORDER BY id DESC LIMIT 1")
                            : QStringLiteral(
                                  "SELECT ID, Key_ FROM History WHERE fileid=:fileid AND key_=:key "
                                  "ORDER BY id DESC");
    TQueryResult& q = Statement(sql);
    q.SetParameterValue(QStringLiteral("fileid"), fileId);
    q.SetParameterValue(QStringLiteral("key"), key.left(255));
    TDbDataSet& ds = *q.AsDataset();
    ds.Open();
    int32_t id = 0;
    for (ds.First(); !ds.Eof(); ds.Next())
        if (ds.Value(1).toString() == key) {
            id = ds.Value(0).toInt();
            break;
        }
    ds.Close();
    Release(sql);
    return id;
}

// Equal comments share one row. The id of an existing one is given back, a missing one is inserted
// if create is set, and 0 means not found. "It's" and "it's" are two comments.
int32_t TVCSMDB::CommentId(const QString& comment, bool create) {
    const QString sql = QStringLiteral("SELECT ID, Comment_ FROM Comments WHERE Comment_ = :c");
    TQueryResult& q = Statement(sql);
    q.SetParameterValue(QStringLiteral("c"), comment);
    TDbDataSet& ds = *q.AsDataset();
    ds.Open();
    int32_t id = 0;
    // The database may compare without regard to case: a comment counts only as typed.
    for (ds.First(); !ds.Eof(); ds.Next())
        if (ds.Value(1).toString() == comment) {
            id = ds.Value(0).toInt();
            break;
        }
    ds.Close();
    Release(sql);
    if (id > 0 || !create) return id;
    Exec(QStringLiteral("INSERT INTO Comments(Comment_) VALUES(:c)"),
         {{QStringLiteral("c"), comment}});
    id = ScalarInt(fMdb->GetSelectStatementForLastInsertedId(), {});
    if (id <= 0) throw Exception(QStringLiteral("No id for the new comment row."));
    return id;
}

// A History row without a linked comment gives no row in the join, so ScalarInt returns 0 and this
// becomes an error.
int32_t TVCSMDB::StoredCommentId(int32_t historyId) {
    const int32_t id =
        ScalarInt(QStringLiteral("SELECT c.ID FROM History AS h INNER JOIN Comments AS c ON "
                                 "c.ID = h.CommentID WHERE h.ID=:id"),
                  {{QStringLiteral("id"), historyId}});
    if (id < 1) throw Exception(QStringLiteral("Old comment could not be found in mdb."));
    return id;
}

// Both tables can refer to a comment, so both are counted. Call it after the rows that used the
// comment are changed or deleted; before that they would still count.
void TVCSMDB::DeleteCommentWhenUnused(int32_t commentId) {
    const TParams p{{QStringLiteral("id"), commentId}};
    if (ScalarInt(QStringLiteral("SELECT count(ID) FROM History WHERE CommentID = :id"), p) > 0)
        return;
    if (ScalarInt(QStringLiteral("SELECT count(ID) FROM ChangeHistory WHERE CommentID = :id"), p) >
        0)
        return;
    Exec(QStringLiteral("DELETE FROM Comments WHERE ID=:id"), p);
}

// The statement object serves one row after another, so its values are reset before the new ones
// are set. Columns with an underscore at the end take their value from the row, numeric ones
// through NumberOrNull; the id columns take theirs from others. A field the row lacks is passed
// over.
void TVCSMDB::WriteFields(TSqlPreparedModifyStatement& st, const TVCSRecord& row,
                          const QList<std::pair<QString, Variant>>& others) {
    st.SetNull(QString());
    for (const QString& column : st.GetFieldnames()) {
        if (column.endsWith(QLatin1Char('_'))) {
            QString value;
            if (!row.TryGetField(column, value)) continue;
            if (IsVCSIntegerFieldname(column) || IsVCSByteFieldname(column))
                st.SetValue(column, NumberOrNull(value));
            else
                st.SetValue(column, value);
            continue;
        }
        for (const auto& [name, value] : others)
            if (column.compare(name, Qt::CaseInsensitive) == 0) st.SetValue(column, value);
    }
}

void TVCSMDB::InsertChangeHistory(TVCSRecordRec& row, int32_t historyId, int32_t commentId) {
    // A list that was never loaded has nothing new in it, and asking for it here would only cause
    // a needless read.
    if (!row.ChangeHistoryLoaded()) return;
    TSqlPreparedModifyStatement& st = Modify(kChangeHistoryInsert);
    for (const auto& item : row.ChangeHistory()) {
        // The comment of the revision serves as the default; a former state with a text of its own
        // gets that text's id.
        Variant itemComment = commentId > 0 ? Variant(commentId) : Variant();
        QString text;
        if (fCommentsUseNewTable && item->TryGetField(QStringLiteral("comment"), text))
            itemComment = CommentId(text, true);
        WriteFields(
            st, *item,
            {{QStringLiteral("HistoryID"), historyId}, {QStringLiteral("CommentID"), itemComment}});
        if (st.Execute().RowsAffected != 1)
            throw Exception(QStringLiteral("ChangeHistory row not written."));
    }
    // The stored states now have ids, so the list in memory is dropped and read again when needed.
    row.DropChangeHistory();
}

void TVCSMDB::InsertRevision(TVCSRecordRec& row, int32_t fileId) {
    const QString key = row.GetField(QStringLiteral("key"));
    // Asked before the insert, because afterwards the new row itself would be the newest of its
    // key.
    const int32_t previous = NewestHistoryId(fileId, key);
    const int32_t commentId =
        fCommentsUseNewTable ? CommentId(row.GetField(QStringLiteral("comment")), true) : 0;
    TSqlPreparedModifyStatement& st = Modify(kHistoryInsert);
    WriteFields(st, row,
                {{QStringLiteral("FileID"), fileId},
                 {QStringLiteral("CommentID"), commentId > 0 ? Variant(commentId) : Variant()}});
    if (st.Execute().RowsAffected != 1) throw Exception(QStringLiteral("History row not written."));
    const int32_t id = st.LastInsertedId();
    if (id <= 0) throw Exception(QStringLiteral("No id for the new History row."));
    InsertChangeHistory(row, id, commentId);
    bool current = false;
    // Moves the entry in place: if row 2 was current and row 3 is new, Currentrec changes from 2
    // to 3. If no entry named the former row, the steps below clear the key's other entries and
    // insert one.
    if (previous >= 1)
        current = Exec(QStringLiteral("UPDATE Currentrec SET historyid=:historyid WHERE "
                                      "historyid=:historyidold"),
                       {{QStringLiteral("historyid"), id},
                        {QStringLiteral("historyidold"), previous}}) == 1;
    if (!current) {
        // The newest row was not the current one (a database another program wrote): no other
        // row of the key stays current beside the new one.
        if (previous >= 1)
            Exec(QStringLiteral("DELETE FROM Currentrec WHERE historyid IN (SELECT ID FROM "
                                "History WHERE fileid=:fileid AND key_=:key AND ID<>:historyid)"),
                 {{QStringLiteral("fileid"), fileId},
                  {QStringLiteral("key"), key.left(255)},
                  {QStringLiteral("historyid"), id}});
        if (Exec(QStringLiteral("INSERT INTO Currentrec VALUES(:historyid)"),
                 {{QStringLiteral("historyid"), id}}) != 1)
            throw Exception(QStringLiteral("CurrentRec row not written."));
    }
    // Known to the caller from here on; if the transaction still fails, the undo step in
    // SaveRecordRec sets the old id again.
    row.fId = id;
}

void TVCSMDB::RewriteRevision(TVCSRecordRec& row, int32_t fileId) {
    // The copy is made from the stored row inside the database, since the row in memory already
    // has the new values. There are four forms because comments and status can each be in the old
    // or the new layout.
    QString copy;
    if (fCommentsUseNewTable)
        copy = fUseActionEnum ? QStringLiteral(
                                    "INSERT INTO Changehistory(historyid,CommentID,statusenum_,"
                                    "changeinfo_,user_,date_,time_) SELECT id,CommentID,"
                                    "statusenum_,changeinfo_,user_,date_,time_ FROM History "
                                    "WHERE id=:id")
                              : QStringLiteral(
                                    "INSERT INTO Changehistory(historyid,CommentID,status_,"
                                    "changeinfo_,user_,date_,time_) SELECT id,CommentID,status_,"
                                    "changeinfo_,user_,date_,time_ FROM History WHERE id=:id");
    else
        copy = fUseActionEnum ? QStringLiteral(
                                    "INSERT INTO Changehistory(historyid,statusenum_,changeinfo_,"
                                    "comment_,user_,date_,time_) SELECT id,statusenum_,"
                                    "changeinfo_,comment_,user_,date_,time_ FROM History WHERE "
                                    "id=:id")
                              : QStringLiteral(
                                    "INSERT INTO Changehistory(historyid,status_,changeinfo_,"
                                    "comment_,user_,date_,time_) SELECT id,status_,changeinfo_,"
                                    "comment_,user_,date_,time_ FROM History WHERE id=:id");
    // No row copied means that another program deleted the revision meanwhile. The exception
    // undoes the transaction, so the change does not come back as half a row.
    if (Exec(copy, {{QStringLiteral("id"), row.fId}}) != 1)
        throw Exception(QStringLiteral("History row ") + QString::number(row.fId) +
                        QStringLiteral(" is no longer in the database."));
    row.DropChangeHistory();
    int32_t oldComment = 0, newComment = 0;
    if (fCommentsUseNewTable) {
        // Read before the update below, which replaces the link to the old comment.
        oldComment = StoredCommentId(row.fId);
        newComment = CommentId(row.GetField(QStringLiteral("comment")), true);
    }
    TSqlPreparedModifyStatement& st = Modify(kHistoryUpdate);
    WriteFields(st, row,
                {{QStringLiteral("ID"), row.fId},
                 {QStringLiteral("FileID"), fileId},
                 {QStringLiteral("CommentID"), newComment > 0 ? Variant(newComment) : Variant()}});
    if (st.Execute().RowsAffected != 1)
        throw Exception(QStringLiteral("History row ") + QString::number(row.fId) +
                        QStringLiteral(" not written."));
    // The copy made above carries the old CommentID and counts as a use, so a comment is removed
    // only if no row in either table refers to it.
    if (fCommentsUseNewTable && oldComment != newComment) DeleteCommentWhenUnused(oldComment);
}

void TVCSMDB::DeleteRow(TVCSRecordRec& row, int32_t fileId) {
    // The comment ids are collected first, because the links to them vanish with the rows deleted
    // below.
    QList<int32_t> comments;
    if (fCommentsUseNewTable) {
        comments << StoredCommentId(row.fId);
        // The comments of the row's former states go with them when nothing else uses them.
        TQueryResult& q = Statement(
            QStringLiteral("SELECT DISTINCT CommentID FROM ChangeHistory WHERE HistoryID=:id"));
        q.SetParameterValue(QStringLiteral("id"), row.fId);
        TDbDataSet& ds = *q.AsDataset();
        ds.Open();
        for (ds.First(); !ds.Eof(); ds.Next())
            if (!ds.IsNull(0) && !comments.contains(ds.Value(0).toInt()))
                comments << ds.Value(0).toInt();
        ds.Close();
    }
    const TParams p{{QStringLiteral("historyid"), row.fId}};
    // The count tells whether the row was the current one, which decides whether another has to
    // take its place.
    const int current =
        Exec(QStringLiteral("DELETE FROM Currentrec WHERE historyid=:historyid"), p);
    Exec(QStringLiteral("DELETE FROM Changehistory WHERE historyid=:historyid"), p);
    if (Exec(QStringLiteral("DELETE FROM History WHERE id=:historyid"), p) != 1)
        throw Exception(QStringLiteral("History row ") + QString::number(row.fId) +
                        QStringLiteral(" is no longer in the database."));
    // Only now are the uses by this row gone, so the counts show whether anyone else needs the
    // comments.
    for (int32_t id : comments) DeleteCommentWhenUnused(id);
    // With revisions 1 and 2 of a key, deleting 2 makes 1 current. Deleting 1 leaves the entry for
    // 2 alone, and deleting the last one leaves the key without a current row.
    if (current > 0) {
        const int32_t newest = NewestHistoryId(fileId, row.GetField(QStringLiteral("key")));
        if (newest > 0)
            Exec(QStringLiteral("INSERT INTO Currentrec VALUES(:historyid)"),
                 {{QStringLiteral("historyid"), newest}});
    }
}

// ---- file names, commits, last change ------------------------------------------------------

void TVCSMDB::RegisterOldfilename(const QString& aOldname, const QString& aNewname,
                                  const QString& aNewInfo, int32_t aNewRecsize) {
    // Only notes the change of name; the same old name registered again replaces the earlier
    // entry. ConvertOldfilenames does the work.
    fFileOldnames.insert(aOldname, TVCSStammfileInfoRec{aNewname, aNewRecsize, aNewInfo});
}

void TVCSMDB::ConvertOldfilenames() {
    if (fFileOldnames.isEmpty()) return;
    QStringList old;
    // The names are collected before anything is written, because GetFilerecId adds to the list
    // walked here. With no old name in the file nothing is locked or changed.
    for (auto it = fFileRecs.constBegin(); it != fFileRecs.constEnd(); ++it)
        if (fFileOldnames.contains(it.key())) old.append(it.key());
    if (old.isEmpty()) return;
    CheckWritable();
    TVCSMDBSemaphore semaphore(QStringLiteral("ConvertOldfilenames"), fMdbFilename);
    InTransaction([&] {
        for (const QString& name : old) {
            // Several old names may lead to one new file; its row is made for the first and found
            // again for the others.
            const int32_t newId = GetFilerecId(fFileOldnames.value(name), true);
            Exec(QStringLiteral("UPDATE History SET fileid=:new WHERE fileid=:old"),
                 {{QStringLiteral("new"), newId},
                  {QStringLiteral("old"), fFileRecs.value(name)->fId}});
        }
        // The old file rows go after all revisions have moved, so that no History row refers to a
        // missing file. Their ids still come from the list in memory.
        for (const QString& name : old)
            Exec(QStringLiteral("DELETE FROM File WHERE id=:id"),
                 {{QStringLiteral("id"), fFileRecs.value(name)->fId}});
    });
    // Forgotten only after the commit; a failed transaction leaves the old names in the list, in
    // line with the file.
    for (const QString& name : old) fFileRecs.remove(name);
    fModified = true;
}

// Lists every stored revision above the given version, lowest version first; the bound itself is
// left out. A bound of 0 or less means no filter, and then the statement has no parameter to set.
// The caller owns the entries.
std::vector<std::unique_ptr<TVCSCommitInfo>> TVCSMDB::GetCommits(int32_t minStmVer) {
    std::vector<std::unique_ptr<TVCSCommitInfo>> list;
    std::unique_ptr<TQueryResult> q = fMdb->CreateQueryResult(
        QStringLiteral("select User_, StmVer_, Date_, Time_ from history ") +
            (minStmVer > 0 ? QStringLiteral(" WHERE StmVer_ > :minstmver") : QString()) +
            QStringLiteral(" order by stmVer_ asc"),
        false);
    if (minStmVer > 0) q->SetParameterValue(QStringLiteral("minstmver"), minStmVer);
    TDbDataSet& ds = *q->AsDataset();
    ds.Open();
    for (ds.First(); !ds.Eof(); ds.Next()) {
        auto c = std::make_unique<TVCSCommitInfo>();
        c->fUser = ds.Value(0).toString();
        c->fStmVer = ds.Value(1).toInt();
        c->FDate = ds.Value(2).toString();
        c->fTime = ds.Value(3).toString();
        list.push_back(std::move(c));
    }
    return list;
}

// False, with the time set to 0, means that no change time is known. Metadata is asked first, and
// only its first row counts.
bool TVCSMDB::GetLastModifiedDateTime(TDateTime& aFileAge) {
    aFileAge = 0;
    for (const auto& row : Rows(QStringLiteral("SELECT LastModifiedISO8601 from Metadata"))) {
        aFileAge = VCSIso8601ToUtc(row[0].toString());
        break;
    }
    // Reached with 0 when Metadata has no row or no usable time. The Info table, where there is
    // one, is the second source, and a null in it leaves the time unknown.
    if (aFileAge == 0 && fTableInfoAvailable)
        for (const auto& row : Rows(QStringLiteral("SELECT LastModified from Info"))) {
            if (!row[0].isNull()) aFileAge = detail::VariantToDateTime(row[0]);
            break;
        }
    return aFileAge != 0;
}
