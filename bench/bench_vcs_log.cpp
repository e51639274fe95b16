// karvell-libs: masterdata_core PkgConfig::SQLITE3
// 1,000 server-mode writes of the version-control log (five keys, one comment), each a new
// revision that becomes the key's current row:
// - through the master-data files' path, which makes a log object for every write (the logs
//   keep its connection for the next);
// - through one log object kept open for the folder;
// - the peer: raw sqlite3 prepared statements doing the same per write (the current row read,
//   then the newest row of the key, comment look-up, History insert, CurrentRec update and the
//   change time), one transaction per write and all writes in one transaction;
// - the first and the peer with a transaction per write taking turns: medians and their ratio;
// - the peer with a transaction per write under each way SQLite can make a commit durable or not:
//   what an acknowledged revision costs. The log's own connection and the peer above use
//   synchronous = EXTRA with journal_mode = DELETE (a commit answers once on the disk: FULL's
//   flushes and the folder flushed after the journal goes); NORMAL with DELETE, the earlier
//   setting, and FULL with DELETE could lose a commit to a power cut; TRUNCATE is as safe but
//   leaves an empty journal beside the database; WAL is no choice on network shares.
// Counters: ms per write. Instructions of the writes alone: valgrind --tool=callgrind
// --collect-atstart=no with one --benchmark_filter.

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QDateTime>
#include <QTemporaryDir>
#include <algorithm>
#include <string>
#include <vector>
#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define KARVELL_HAS_CALLGRIND 1
#endif

#include "BenchSize.h"
#include "foundation/QuorDependencyContainer.h"
#include "masterdata/core/vcslog.h"
#include "platform/rtl/AnsiCodePage.h"

namespace {

const int kWrites = benchsize::Size(1000, 10);

#pragma pack(push, 1)
struct TRec {
    ShortString<20> key;
    tVCSRec vcs;
};
#pragma pack(pop)

class TFile : public IStammFile {
public:
    QString GetVCSName() override { return QStringLiteral("KFM114.DAT"); }
    QString GetItemName() override { return QStringLiteral("Articles"); }
    int32_t GetRSize() override { return sizeof(TRec); }
    void GetPrimary(const void* r, TShortString& key) override {
        key = static_cast<const TRec*>(r)->key.View();
    }
    QString GetPrimaryAlias(const void* r) override {
        return AnsiBytesToText(static_cast<const TRec*>(r)->key.View());
    }
    QString GetPrimaryMime(const void*) override { return QString(); }
    bool GetVCSRec(const void* r, tVCSRec& vcs) override {
        vcs = static_cast<const TRec*>(r)->vcs;
        return true;
    }
    void GetHersteller(const void*, tStHerstKey& key) override { key = tStHerstKey(); }
    tStammFileTypeEnum GetStammFileType() override { return sft_Kfm; }
    bool SupportsVCS() override { return true; }
    void FillOldFormatExtensionsIntoList(QStringList&) override {}
};

class TProvider : public TObject, public IVCSCommentProvider {
public:
    std::optional<TVCSCommentAnswer> AskVCSComment(TVCSCommentRequest&) override {
        return TVCSCommentAnswer{QStringLiteral("price update"), QStringLiteral("7.1")};
    }
    std::optional<TVCSCommentAnswer> GetVCSComment(TVCSCommentRequest&) override {
        return std::nullopt;
    }
    QString GetVCSUserName() override { return QStringLiteral("alice@x"); }
};

void InstallProvider() {
    static bool done = [] {
        auto held = std::static_pointer_cast<TObject>(std::make_shared<TProvider>());
        TQuorDIContainer::GetInstance()
            ->RegisterComponent<TProvider>()
            .Implements<IVCSCommentProvider>()
            .AsCustomCreate([held] { return held; });
        return true;
    }();
    (void)done;
}

TRec Rec(int i) {
    TRec r{};
    r.key = "ART-" + QByteArray::number(i % 5);
    r.vcs.revisionlocal = i + 1;
    r.vcs.revisionserver = i;
    return r;
}

// Under callgrind (--collect-atstart=no) only the writes are counted.
struct Collect {
    Collect() { Toggle(); }
    ~Collect() { Toggle(); }
    static void Toggle() {
#ifdef KARVELL_HAS_CALLGRIND
        CALLGRIND_TOGGLE_COLLECT;
#endif
    }
};

void PerWrite(benchmark::State& state, double seconds) {
    state.counters["ms/write"] = benchmark::Counter(seconds * 1000.0 / kWrites);
}

template <class Write>
void RunLog(benchmark::State& state, Write write) {
    InstallProvider();
    TFile file;
    double total = 0;
    for (auto _ : state) {
        QTemporaryDir dir;
        const QString folder = dir.path() + QLatin1Char('/');
        Collect collect;
        const auto start = std::chrono::steady_clock::now();
        write(folder, file);
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    PerWrite(state, total / double(state.iterations()));
}

void BM_LogKeptOpen(benchmark::State& state) {
    RunLog(state, [](const QString& folder, TFile& file) {
        TVCSLog log;
        log.SetPath(folder);
        for (int i = 0; i < kWrites; ++i) {
            const TRec r = Rec(i);
            log.Add(file, &r);
            log.Save();
        }
    });
}

// The peer: raw sqlite3 on a database of the same tables (made by the log), doing per write
// what the log does: the key's current row read and copied (outside the transaction, as the
// log reads it), then in one transaction the newest row of the key, the comment, the History
// row, the current-row pointer and the last change time.
constexpr const char* kLogPragmas = "PRAGMA synchronous = EXTRA; PRAGMA journal_mode = DELETE";

class TPeer {
public:
    explicit TPeer(const QString& folder, const char* pragmas = kLogPragmas) {
        {
            TVCSLog log;
            log.SetPath(folder);
            log.Open(false, true);
        }
        sqlite3_open((folder + QStringLiteral("VCSLOG.sqlite3")).toUtf8().constData(), &fDb);
        Exec(pragmas);
        Exec(
            "INSERT INTO Kestrune(Path_) VALUES('x'); INSERT INTO File(KestruneID, Name_, "
            "Recsize_, Info_) VALUES(1, 'KFM114.DAT', 20, 'Articles')");
        fCurrent = Prepare(
            "SELECT h.*, c.Comment_ FROM (History AS h INNER JOIN CurrentRec AS cr ON "
            "cr.HistoryID = h.ID) INNER JOIN Comments AS c ON c.ID = h.CommentID WHERE "
            "h.FileID=?1 AND h.Key_=?2");
        fNewest = Prepare(
            "SELECT ID, Key_ FROM History WHERE FileID=?1 AND Key_=?2 ORDER BY ID DESC LIMIT 1");
        fComment = Prepare("SELECT ID, Comment_ FROM Comments WHERE Comment_ = ?1");
        fAddComment = Prepare("INSERT INTO Comments(Comment_) VALUES(?1)");
        fInsert = Prepare(
            "INSERT INTO History(FileID, CommentID, Key_, KeyAlias_, KeyMime_, LocalRev_, "
            "ServerRev_, StatusEnum_, ActionEnum_, ChangeInfo_, ServerLocalRev_, User_, Date_, "
            "Time_, ChangeType_, ProgramVersion_) VALUES(1, ?1, ?2, ?2, ?3, ?4, ?5, 21, 0, ?6, "
            "?4, 'alice@x', ?7, ?8, 0, '7.1')");
        fUpdate = Prepare("UPDATE CurrentRec SET HistoryID=?1 WHERE HistoryID=?2");
        fAddCurrent = Prepare("INSERT INTO CurrentRec VALUES(?1)");
        fStamp = Prepare("UPDATE Metadata SET LastModifiedISO8601 = ?1");
        fAddStamp = Prepare("INSERT INTO Metadata VALUES(?1)");
    }
    ~TPeer() {
        for (sqlite3_stmt* s : {fCurrent, fNewest, fComment, fAddComment, fInsert, fUpdate,
                                fAddCurrent, fStamp, fAddStamp})
            sqlite3_finalize(s);
        sqlite3_close(fDb);
    }

    void Write(int i, bool ownTransaction) {
        const QByteArray key = "ART-" + QByteArray::number(i % 5);
        sqlite3_bind_int(fCurrent, 1, 1);
        sqlite3_bind_text(fCurrent, 2, key.constData(), int(key.size()), SQLITE_STATIC);
        std::vector<std::string> copy;
        if (sqlite3_step(fCurrent) == SQLITE_ROW)
            for (int c = 0; c < sqlite3_column_count(fCurrent); ++c)
                if (const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(fCurrent, c)))
                    copy.emplace_back(t, size_t(sqlite3_column_bytes(fCurrent, c)));
        sqlite3_reset(fCurrent);
        benchmark::DoNotOptimize(copy.data());
        if (ownTransaction) Exec("BEGIN IMMEDIATE");
        sqlite3_bind_int(fNewest, 1, 1);
        sqlite3_bind_text(fNewest, 2, key.constData(), int(key.size()), SQLITE_STATIC);
        int previous = 0;
        if (sqlite3_step(fNewest) == SQLITE_ROW) previous = sqlite3_column_int(fNewest, 0);
        sqlite3_reset(fNewest);
        sqlite3_bind_text(fComment, 1, "price update", -1, SQLITE_STATIC);
        int commentId = 0;
        if (sqlite3_step(fComment) == SQLITE_ROW) commentId = sqlite3_column_int(fComment, 0);
        sqlite3_reset(fComment);
        if (commentId == 0) {
            sqlite3_bind_text(fAddComment, 1, "price update", -1, SQLITE_STATIC);
            sqlite3_step(fAddComment);
            sqlite3_reset(fAddComment);
            commentId = int(sqlite3_last_insert_rowid(fDb));
        }
        const QByteArray mime = key.toBase64();
        const QDateTime now = QDateTime::currentDateTime();
        const QByteArray date = now.toString(QStringLiteral("yyyyMMdd")).toLatin1();
        const QByteArray time = now.toString(QStringLiteral("HHmmss")).toLatin1();
        const QByteArray info = date + ' ' + time + ", alice";
        sqlite3_bind_int(fInsert, 1, commentId);
        sqlite3_bind_text(fInsert, 2, key.constData(), int(key.size()), SQLITE_STATIC);
        sqlite3_bind_text(fInsert, 3, mime.constData(), int(mime.size()), SQLITE_STATIC);
        sqlite3_bind_int(fInsert, 4, i + 1);
        sqlite3_bind_int(fInsert, 5, i);
        sqlite3_bind_text(fInsert, 6, info.constData(), int(info.size()), SQLITE_STATIC);
        sqlite3_bind_text(fInsert, 7, date.constData(), int(date.size()), SQLITE_STATIC);
        sqlite3_bind_text(fInsert, 8, time.constData(), int(time.size()), SQLITE_STATIC);
        sqlite3_step(fInsert);
        sqlite3_reset(fInsert);
        const int id = int(sqlite3_last_insert_rowid(fDb));
        sqlite3_stmt* current = previous > 0 ? fUpdate : fAddCurrent;
        sqlite3_bind_int(current, 1, id);
        if (previous > 0) sqlite3_bind_int(current, 2, previous);
        sqlite3_step(current);
        sqlite3_reset(current);
        const QByteArray stamp = now.toString(Qt::ISODateWithMs).toLatin1();
        sqlite3_bind_text(fStamp, 1, stamp.constData(), int(stamp.size()), SQLITE_STATIC);
        sqlite3_step(fStamp);
        sqlite3_reset(fStamp);
        if (sqlite3_changes(fDb) != 1) {
            sqlite3_bind_text(fAddStamp, 1, stamp.constData(), int(stamp.size()), SQLITE_STATIC);
            sqlite3_step(fAddStamp);
            sqlite3_reset(fAddStamp);
        }
        if (ownTransaction) Exec("COMMIT");
    }
    void Exec(const char* sql) { sqlite3_exec(fDb, sql, nullptr, nullptr, nullptr); }

private:
    sqlite3_stmt* Prepare(const char* sql) {
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(fDb, sql, -1, &s, nullptr);
        return s;
    }
    sqlite3* fDb = nullptr;
    sqlite3_stmt *fCurrent, *fNewest, *fComment, *fAddComment, *fInsert, *fUpdate, *fAddCurrent,
        *fStamp, *fAddStamp;
};

// The writes only, in a fresh folder (the peer's tables made beforehand).
double TimedOpenedPerWrite(TFile& file) {
    QTemporaryDir dir;
    TVCSStammFileLogs logs(dir.path() + QLatin1Char('/'));
    Collect collect;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kWrites; ++i) {
        const TRec r = Rec(i);
        logs.AddToLog(file, &r);
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double TimedPeer(bool oneTransaction, const char* pragmas = kLogPragmas) {
    QTemporaryDir dir;
    TPeer peer(dir.path() + QLatin1Char('/'), pragmas);
    Collect collect;
    const auto start = std::chrono::steady_clock::now();
    if (oneTransaction) peer.Exec("BEGIN IMMEDIATE");
    for (int i = 0; i < kWrites; ++i) peer.Write(i, !oneTransaction);
    if (oneTransaction) peer.Exec("COMMIT");
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void Peer(benchmark::State& state, bool oneTransaction) {
    InstallProvider();
    double total = 0;
    for (auto _ : state) total += TimedPeer(oneTransaction);
    PerWrite(state, total / double(state.iterations()));
}

void BM_LogOpenedPerWrite(benchmark::State& state) {
    InstallProvider();
    TFile file;
    double total = 0;
    for (auto _ : state) total += TimedOpenedPerWrite(file);
    PerWrite(state, total / double(state.iterations()));
}

void BM_PeerTransactionPerWrite(benchmark::State& state) { Peer(state, false); }

// The peer, a transaction per write, under each durability setting (the first is the one of
// before, which a power cut could undo).
const struct {
    const char* name;
    const char* pragmas;
} kDurability[] = {
    {"NORMAL+DELETE", "PRAGMA synchronous = NORMAL; PRAGMA journal_mode = DELETE"},
    {"FULL+DELETE", "PRAGMA synchronous = FULL; PRAGMA journal_mode = DELETE"},
    {"EXTRA+DELETE", kLogPragmas},
    {"FULL+TRUNCATE", "PRAGMA synchronous = FULL; PRAGMA journal_mode = TRUNCATE"},
    {"FULL+WAL", "PRAGMA synchronous = FULL; PRAGMA journal_mode = WAL"},
};

void BM_PeerDurability(benchmark::State& state) {
    InstallProvider();
    const auto& d = kDurability[state.range(0)];
    state.SetLabel(d.name);
    double total = 0;
    for (auto _ : state) total += TimedPeer(false, d.pragmas);
    PerWrite(state, total / double(state.iterations()));
}
void BM_PeerOneTransaction(benchmark::State& state) { Peer(state, true); }

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The log opened per write and the peer with a transaction per write, taking turns, so that
// a load on the machine falls on both alike.
void BM_OpenedPerWriteVsPeerAlternated(benchmark::State& state) {
    InstallProvider();
    TFile file;
    const int rounds = benchsize::Size(9, 1);
    for (auto _ : state) {
        std::vector<double> ours, peer;
        for (int r = 0; r < rounds; ++r) {
            ours.push_back(TimedOpenedPerWrite(file));
            peer.push_back(TimedPeer(false));
        }
        state.counters["ours ms/write"] = Median(ours) * 1000.0 / kWrites;
        state.counters["peer ms/write"] = Median(peer) * 1000.0 / kWrites;
        state.counters["ratio"] = Median(ours) / Median(peer);
    }
}

}  // namespace

BENCHMARK(BM_LogOpenedPerWrite)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(benchsize::Iterations(1));
BENCHMARK(BM_LogKeptOpen)->Unit(benchmark::kMillisecond)->Iterations(benchsize::Iterations(1));
BENCHMARK(BM_PeerTransactionPerWrite)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(benchsize::Iterations(1));
BENCHMARK(BM_PeerOneTransaction)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(benchsize::Iterations(1));
BENCHMARK(BM_OpenedPerWriteVsPeerAlternated)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PeerDurability)
    ->DenseRange(0, int(std::size(kDurability)) - 1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(benchsize::Iterations(1));

BENCHMARK_MAIN();
