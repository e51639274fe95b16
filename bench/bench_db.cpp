// karvell-libs: storage_db foundation platform_rtl
// 100,000 log rows into SQLite in one transaction: through the connection's value interface,
// through a prepared modify statement, and through a raw sqlite3 prepared loop.

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QTemporaryDir>

#include "storage/db/SqlPreparedModifyStatement.h"
#include "storage/db/quordsadminSQLite.h"

namespace {
constexpr int kRows = 100000;
const char* kCreate =
    "CREATE TABLE Log (ID INTEGER PRIMARY KEY AUTOINCREMENT, FileID INTEGER, "
    "Key_ TEXT, Comment TEXT, Stamp REAL)";

std::unique_ptr<TQuorDSAdminSQLite> Fresh(QTemporaryDir& dir) {
    auto c = std::make_unique<TQuorDSAdminSQLite>();
    c->SetDatabase(dir.path() + QStringLiteral("/log.sqlite3"), true);
    c->ExecuteSQL(QString::fromLatin1(kCreate));
    return c;
}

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
            c->AddStr(QStringLiteral("Key_"), QStringLiteral("ART-%1").arg(i));
            c->AddStr(QStringLiteral("Comment"), QStringLiteral("changed by bench"));
            c->AddReal(QStringLiteral("Stamp"), 45000.25 + i);
            c->ExecuteSQLBuilder(QStringLiteral("Log"));
        }
        c->CommitTransaction();
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_ValueInterfaceLiterals(benchmark::State& s) { ValueInterface(s, false); }
void BM_ValueInterfaceBound(benchmark::State& s) { ValueInterface(s, true); }

void BM_PreparedModifyStatement(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        auto c = Fresh(dir);
        state.ResumeTiming();
        TSqlPreparedModifyStatement s(c.get(), mst_Insert, QStringLiteral("Log"),
                                      {QStringLiteral("ID")}, false);
        c->BeginTransaction();
        for (int i = 0; i < kRows; ++i) {
            s.SetValue(QStringLiteral("FileID"), i);
            s.SetValue(QStringLiteral("Key_"), QStringLiteral("ART-%1").arg(i));
            s.SetValue(QStringLiteral("Comment"), QStringLiteral("changed by bench"));
            s.SetValue(QStringLiteral("Stamp"), 45000.25 + i);
            s.Execute();
        }
        c->CommitTransaction();
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_RawSqlitePreparedLoop(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        sqlite3* db = nullptr;
        sqlite3_open((dir.path() + QStringLiteral("/raw.sqlite3")).toUtf8().constData(), &db);
        sqlite3_exec(db, "PRAGMA journal_mode = DELETE; PRAGMA synchronous = NORMAL", nullptr,
                     nullptr, nullptr);
        sqlite3_exec(db, kCreate, nullptr, nullptr, nullptr);
        state.ResumeTiming();
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO Log (FileID, Key_, Comment, Stamp) VALUES (?, ?, ?, ?)",
                           -1, &st, nullptr);
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        for (int i = 0; i < kRows; ++i) {
            const QByteArray key = QStringLiteral("ART-%1").arg(i).toUtf8();
            sqlite3_bind_int(st, 1, i);
            sqlite3_bind_text(st, 2, key.constData(), int(key.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(st, 3, "changed by bench", -1, SQLITE_STATIC);
            sqlite3_bind_double(st, 4, 45000.25 + i);
            sqlite3_step(st);
            sqlite3_reset(st);
        }
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_finalize(st);
        state.PauseTiming();
        sqlite3_close(db);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
}  // namespace

BENCHMARK(BM_ValueInterfaceLiterals)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ValueInterfaceBound)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PreparedModifyStatement)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RawSqlitePreparedLoop)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_MAIN();
