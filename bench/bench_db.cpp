// karvell-libs: storage_db foundation platform_rtl
// The database layer beside raw sqlite3 doing the same work on the same file, opened with the
// layer's own settings:
// - 100,000 log rows inserted in one transaction through the value interface (bound and as
//   literal text), the prepared modify statement, a raw prepared loop and, as the peer of the
//   literal form, raw sqlite3_exec of the same literal text per row;
// - 20,000 look-ups by key through a prepared TQueryResult beside a raw prepared select loop
//   that makes the same texts of the columns.
// BM_InsertPreparedInTurn runs the prepared modify statement and the raw prepared loop in turn.
// Run with --benchmark_repetitions=N to see the spread.

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QTemporaryDir>
#include <random>

#include "BenchSize.h"
#include "InTurn.h"
#include "storage/db/SqlPreparedModifyStatement.h"
#include "storage/db/dbSQLBuilder.h"
#include "storage/db/quordsadminSQLite.h"

namespace {
const int kRows = benchsize::Size(100000, 500);
const int kLookups = benchsize::Size(20000, 100);
const char* kCreate =
    "CREATE TABLE Log (ID INTEGER PRIMARY KEY AUTOINCREMENT, FileID INTEGER, "
    "Key_ TEXT, Comment TEXT, Stamp REAL)";

std::unique_ptr<TQuorDSAdminSQLite> Fresh(QTemporaryDir& dir) {
    auto c = std::make_unique<TQuorDSAdminSQLite>();
    c->SetDatabase(dir.path() + QStringLiteral("/log.sqlite3"), true);
    c->ExecuteSQL(QString::fromLatin1(kCreate));
    return c;
}

QString KeyOf(int i) { return QStringLiteral("ART-%1").arg(i); }

void ValueInterface(benchmark::State& state, bool prepared) {
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        auto c = Fresh(dir);
        c->SetUsePreparedStatement(prepared);
        state.ResumeTiming();
        c->BeginTransaction();
        for (int i = 0; i < kRows; ++i) {
            c->StartInsert();
            c->AddInteger(QStringLiteral("FileID"), i);
            c->AddStr(QStringLiteral("Key_"), KeyOf(i));
            c->AddStr(QStringLiteral("Comment"), QStringLiteral("changed by bench"));
            c->AddReal(QStringLiteral("Stamp"), 45000.25 + i);
            c->ExecuteSQLBuilder(QStringLiteral("Log"));
        }
        c->CommitTransaction();
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_InsertValueInterfaceLiterals(benchmark::State& s) { ValueInterface(s, false); }
void BM_InsertValueInterfaceBound(benchmark::State& s) { ValueInterface(s, true); }

// The rows of every insert benchmark, through the prepared modify statement.
void InsertRows(TQuorDSAdminSQLite& c) {
    TSqlPreparedModifyStatement s(&c, mst_Insert, QStringLiteral("Log"), {QStringLiteral("ID")},
                                  false);
    c.BeginTransaction();
    for (int i = 0; i < kRows; ++i) {
        s.SetValue(QStringLiteral("FileID"), i);
        s.SetValue(QStringLiteral("Key_"), KeyOf(i));
        s.SetValue(QStringLiteral("Comment"), QStringLiteral("changed by bench"));
        s.SetValue(QStringLiteral("Stamp"), 45000.25 + i);
        s.Execute();
    }
    c.CommitTransaction();
}

void BM_InsertPreparedModifyStatement(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        auto c = Fresh(dir);
        state.ResumeTiming();
        InsertRows(*c);
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

// The raw file is opened as the layer opens its own (the same settings, so the same work for
// SQLite: its page cache holds the whole transaction here too).
sqlite3* RawFresh(QTemporaryDir& dir) {
    sqlite3* db = nullptr;
    sqlite3_open_v2((dir.path() + QStringLiteral("/raw.sqlite3")).toUtf8().constData(), &db,
                    SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
    sqlite3_exec(db,
                 "PRAGMA synchronous = NORMAL; PRAGMA page_size = 4096; PRAGMA cache_size = 32768; "
                 "PRAGMA temp_store = MEMORY; PRAGMA journal_mode = DELETE; "
                 "PRAGMA foreign_keys = 1",
                 nullptr, nullptr, nullptr);
    sqlite3_exec(db, kCreate, nullptr, nullptr, nullptr);
    return db;
}

// insertRows on db in one transaction.
template <typename InsertRows>
void RawTransaction(sqlite3* db, InsertRows insertRows) {
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    insertRows(db);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
}

// Runs insertRows on a fresh raw connection, in one transaction, per iteration.
template <typename InsertRows>
void RawInserts(benchmark::State& state, InsertRows insertRows) {
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        sqlite3* db = RawFresh(dir);
        state.ResumeTiming();
        RawTransaction(db, insertRows);
        state.PauseTiming();
        sqlite3_close(db);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

// The rows of the prepared insert, raw.
void RawPreparedRows(sqlite3* db) {
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO Log (FileID, Key_, Comment, Stamp) VALUES (?, ?, ?, ?)", -1,
                       &st, nullptr);
    for (int i = 0; i < kRows; ++i) {
        const QByteArray key = KeyOf(i).toUtf8();
        sqlite3_bind_int(st, 1, i);
        sqlite3_bind_text(st, 2, key.constData(), int(key.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 3, "changed by bench", -1, SQLITE_STATIC);
        sqlite3_bind_double(st, 4, 45000.25 + i);
        sqlite3_step(st);
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
}

void BM_InsertRawPreparedLoop(benchmark::State& state) { RawInserts(state, RawPreparedRows); }

// The prepared modify statement and the raw prepared loop in turn, each on a fresh file a
// round; the files' making is not measured.
void BM_InsertPreparedInTurn(benchmark::State& state) {
    const auto ours = [] {
        QTemporaryDir dir;
        auto c = Fresh(dir);
        return inturn::TimeNs([&] { InsertRows(*c); });
    };
    const auto raw = [] {
        QTemporaryDir dir;
        sqlite3* db = RawFresh(dir);
        const double t = inturn::TimeNs([&] { RawTransaction(db, RawPreparedRows); });
        sqlite3_close(db);
        return t;
    };
    inturn::RunTimed(state, ours, raw, 1e6, "ms");
}

// The peer of the literal value interface: the same statement text, made and run per row.
void BM_InsertRawExecLiterals(benchmark::State& state) {
    RawInserts(state, [](sqlite3* db) {
        for (int i = 0; i < kRows; ++i) {
            const QByteArray sql =
                (QStringLiteral("INSERT INTO Log (FileID, Key_, Comment, Stamp) values (") +
                 QString::number(i) + QStringLiteral(", ") + detail::SqlQuotedStr(KeyOf(i)) +
                 QStringLiteral(", 'changed by bench', ") + detail::SqlRealText(45000.25 + i) +
                 QLatin1Char(')'))
                    .toUtf8();
            sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr);
        }
    });
}

// One filled file for the look-ups, made before the first measurement.
struct LookupFile {
    QTemporaryDir dir;
    QString path = dir.path() + QStringLiteral("/lookup.sqlite3");
    std::vector<int> ids;
    LookupFile() {
        TQuorDSAdminSQLite c;
        c.SetDatabase(path, true);
        c.ExecuteSQL(QString::fromLatin1(kCreate));
        InsertRows(c);
        std::mt19937 random(15);
        std::uniform_int_distribution<int> id(1, kRows);
        for (int i = 0; i < kLookups; ++i) ids.push_back(id(random));
    }
};
LookupFile* gLookup = nullptr;

const char* kSelect = "SELECT FileID, Key_, Comment, Stamp FROM Log WHERE ID = ";

void BM_LookupQueryResult(benchmark::State& state) {
    TQuorDSAdminSQLite c;
    c.SetDatabase(gLookup->path, true);
    std::unique_ptr<TQueryResult> q =
        c.CreateQueryResult(QString::fromLatin1(kSelect) + QStringLiteral(":id"), false);
    q->SetPrepared(true);
    for (auto _ : state) {
        int64_t sum = 0;
        for (int id : gLookup->ids) {
            q->SetParameterValue(QStringLiteral("id"), id);
            q->AsDataset()->Open();
            sum += q->GetFieldAsInteger(QStringLiteral("FileID"));
            sum += q->GetFieldAsString(QStringLiteral("Key_")).size();
            sum += q->GetFieldAsString(QStringLiteral("Comment")).size();
            sum += int64_t(q->GetFieldAsFloat(QStringLiteral("Stamp")));
            q->AsDataset()->Close();
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kLookups);
}

void BM_LookupRawPreparedLoop(benchmark::State& state) {
    sqlite3* db = nullptr;
    sqlite3_open(gLookup->path.toUtf8().constData(), &db);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, (QByteArray(kSelect) + "?").constData(), -1, &st, nullptr);
    for (auto _ : state) {
        int64_t sum = 0;
        for (int id : gLookup->ids) {
            sqlite3_bind_int(st, 1, id);
            if (sqlite3_step(st) == SQLITE_ROW) {
                sum += sqlite3_column_int(st, 0);
                sum += QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 1)),
                                         sqlite3_column_bytes(st, 1))
                           .size();
                sum += QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 2)),
                                         sqlite3_column_bytes(st, 2))
                           .size();
                sum += int64_t(sqlite3_column_double(st, 3));
            }
            sqlite3_reset(st);
        }
        benchmark::DoNotOptimize(sum);
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    state.SetItemsProcessed(state.iterations() * kLookups);
}
}  // namespace

BENCHMARK(BM_InsertValueInterfaceLiterals)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(benchsize::Iterations(3));
BENCHMARK(BM_InsertValueInterfaceBound)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(benchsize::Iterations(3));
BENCHMARK(BM_InsertPreparedModifyStatement)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(benchsize::Iterations(3));
BENCHMARK(BM_InsertRawPreparedLoop)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(benchsize::Iterations(3));
BENCHMARK(BM_InsertPreparedInTurn)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(benchsize::Iterations(10));
BENCHMARK(BM_InsertRawExecLiterals)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(benchsize::Iterations(3));
BENCHMARK(BM_LookupQueryResult)->Unit(benchmark::kMillisecond)->MinTime(benchsize::Seconds(0.5));
BENCHMARK(BM_LookupRawPreparedLoop)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(benchsize::Seconds(0.5));

int main(int argc, char** argv) {
    LookupFile lookup;
    gLookup = &lookup;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
