// karvell-libs: masterdata_core PkgConfig::SQLITE3
// 1,000 server-mode writes of the version-control log (five keys, one comment), each a new
// revision that becomes the key's current row:
// - through the master-data files' path, which opens the log database for every write;
// - through one log object kept open for the folder;
// - the peer: raw sqlite3 prepared statements doing the same per write (newest row of the
//   key, comment look-up, History insert, CurrentRec update), one transaction per write and
//   all writes in one transaction.
// Counters: ms per write. Run with --benchmark_repetitions=N to see the spread.

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QTemporaryDir>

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
        const auto start = std::chrono::steady_clock::now();
        write(folder, file);
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    PerWrite(state, total / double(state.iterations()));
}

void BM_LogOpenedPerWrite(benchmark::State& state) {
    RunLog(state, [](const QString& folder, TFile& file) {
        TVCSStammFileLogs logs(folder);
        for (int i = 0; i < kWrites; ++i) {
            const TRec r = Rec(i);
            logs.AddToLog(file, &r);
        }
    });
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

// The peer on a database of the same tables (made by the log, then written raw).
void Peer(benchmark::State& state, bool oneTransaction) {
    InstallProvider();
    double total = 0;
    for (auto _ : state) {
        QTemporaryDir dir;
        {
            TVCSLog log;
            log.SetPath(dir.path() + QLatin1Char('/'));
            log.Open(false, true);
        }
        sqlite3* db = nullptr;
        sqlite3_open((dir.path() + QStringLiteral("/VCSLOG.sqlite3")).toUtf8().constData(), &db);
        sqlite3_exec(db,
                     "PRAGMA synchronous = NORMAL; PRAGMA journal_mode = DELETE; INSERT INTO "
                     "Kestrune(Path_) VALUES('x'); INSERT INTO File(KestruneID, Name_, Recsize_, "
                     "Info_) VALUES(1, 'KFM114.DAT', 20, 'Articles')",
                     nullptr, nullptr, nullptr);
        sqlite3_stmt *newest, *comment, *addComment, *insert, *update, *current;
        sqlite3_prepare_v2(db,
                           "SELECT ID, Key_ FROM History WHERE FileID=?1 AND Key_=?2 ORDER BY "
                           "ID DESC",
                           -1, &newest, nullptr);
        sqlite3_prepare_v2(db, "SELECT ID, Comment_ FROM Comments WHERE Comment_ = ?1", -1,
                           &comment, nullptr);
        sqlite3_prepare_v2(db, "INSERT INTO Comments(Comment_) VALUES(?1)", -1, &addComment,
                           nullptr);
        sqlite3_prepare_v2(db,
                           "INSERT INTO History(FileID, CommentID, Key_, KeyAlias_, KeyMime_, "
                           "LocalRev_, ServerRev_, StatusEnum_, ActionEnum_, ChangeInfo_, "
                           "ServerLocalRev_, User_, Date_, Time_, ChangeType_, ProgramVersion_) "
                           "VALUES(1, ?1, ?2, ?2, ?3, ?4, ?5, 21, 0, ?6, ?4, 'alice@x', ?7, ?8, "
                           "0, '7.1')",
                           -1, &insert, nullptr);
        sqlite3_prepare_v2(db, "UPDATE CurrentRec SET HistoryID=?1 WHERE HistoryID=?2", -1, &update,
                           nullptr);
        sqlite3_prepare_v2(db, "INSERT INTO CurrentRec VALUES(?1)", -1, &current, nullptr);
        const auto start = std::chrono::steady_clock::now();
        if (oneTransaction) sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        for (int i = 0; i < kWrites; ++i) {
            if (!oneTransaction) sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
            const QByteArray key = "ART-" + QByteArray::number(i % 5);
            sqlite3_bind_int(newest, 1, 1);
            sqlite3_bind_text(newest, 2, key.constData(), int(key.size()), SQLITE_TRANSIENT);
            int previous = 0;
            if (sqlite3_step(newest) == SQLITE_ROW) previous = sqlite3_column_int(newest, 0);
            sqlite3_reset(newest);
            sqlite3_bind_text(comment, 1, "price update", -1, SQLITE_STATIC);
            int commentId = 0;
            if (sqlite3_step(comment) == SQLITE_ROW) commentId = sqlite3_column_int(comment, 0);
            sqlite3_reset(comment);
            if (commentId == 0) {
                sqlite3_bind_text(addComment, 1, "price update", -1, SQLITE_STATIC);
                sqlite3_step(addComment);
                sqlite3_reset(addComment);
                commentId = int(sqlite3_last_insert_rowid(db));
            }
            const QByteArray mime = key.toBase64();
            const QByteArray date = QDateTime::currentDateTime().toString("yyyyMMdd").toLatin1();
            const QByteArray time = QDateTime::currentDateTime().toString("HHmmss").toLatin1();
            const QByteArray info = date + ' ' + time + ", alice";
            sqlite3_bind_int(insert, 1, commentId);
            sqlite3_bind_text(insert, 2, key.constData(), int(key.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 3, mime.constData(), int(mime.size()), SQLITE_TRANSIENT);
            sqlite3_bind_int(insert, 4, i + 1);
            sqlite3_bind_int(insert, 5, i);
            sqlite3_bind_text(insert, 6, info.constData(), int(info.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 7, date.constData(), int(date.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 8, time.constData(), int(time.size()), SQLITE_TRANSIENT);
            sqlite3_step(insert);
            sqlite3_reset(insert);
            const int id = int(sqlite3_last_insert_rowid(db));
            if (previous > 0) {
                sqlite3_bind_int(update, 1, id);
                sqlite3_bind_int(update, 2, previous);
                sqlite3_step(update);
                sqlite3_reset(update);
            } else {
                sqlite3_bind_int(current, 1, id);
                sqlite3_step(current);
                sqlite3_reset(current);
            }
            if (!oneTransaction) sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        }
        if (oneTransaction) sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        for (sqlite3_stmt* s : {newest, comment, addComment, insert, update, current})
            sqlite3_finalize(s);
        sqlite3_close(db);
    }
    PerWrite(state, total / double(state.iterations()));
}

void BM_PeerTransactionPerWrite(benchmark::State& state) { Peer(state, false); }
void BM_PeerOneTransaction(benchmark::State& state) { Peer(state, true); }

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

BENCHMARK_MAIN();
