// Saving one article with one more colour into a 1,000,000-record colour file, beside the same
// insert into an SQLite table indexed on the article key (one transaction per save).
// clang-format off
// karvell-libs: masterdata_articles masterdata_core storage_settings storage_files storage_xml cad_files foundation_text foundation platform_win platform_rtl PkgConfig::SQLITE3
// clang-format on
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QFile>
#include <QTemporaryDir>
#include <cstring>

#include "BenchSize.h"
#include "masterdata/articles/st_main.kfmColorEntries.h"

namespace {

// The full size gives 1,000,000 records, the smoke run 1,000.
const int kArticles = benchsize::Size(500000, 500);  // two colours each
constexpr int kRSize = int(sizeof(TKfmColorEntryRec));

// Padding to seven digits makes byte order agree with numeric order: 42 becomes "A0000042".
// Records written by ascending i are thus in key order.
QByteArray ArticleKey(int i) {
    return QByteArray("A") + QByteArray::number(i).rightJustified(7, '0');
}

IKfmColorEntryPtr Colour(const QByteArray& kfm, const char* ral) {
    auto e = std::make_shared<TKfmColorEntry>();
    e->SetKfmKey(kfm.constData());
    e->SetKey("K");
    t1Oberfl o{};
    o.art = 4;
    o.SetBez(ral);
    e->SetColor(o);
    return e;
}

// Both sides store these bytes, the colour file directly and SQLite as a blob, so they handle
// records of the same size and content.
QByteArray Record(const QByteArray& kfm, const char* ral) {
    QByteArray r(kRSize, '\0');
    Colour(kfm, ral)->GetRecord(reinterpret_cast<TKfmColorEntryRec*>(r.data()));
    return r;
}

// The articles saved one after the other, spread over the file.
int SavedArticle(int n) { return int((int64_t(n) * 7919) % kArticles); }

void BM_SaveOneMoreColour(benchmark::State& state) {
    QTemporaryDir dir;
    {
        // The inner block closes the file, and so flushes it, before OpenRW below.
        QFile f(dir.path() + "/KFMC112.DAT");
        f.open(QIODevice::WriteOnly);
        QByteArray chunk;
        for (int i = 0; i < kArticles; ++i) {
            const QByteArray k = ArticleKey(i);
            chunk += Record(k, "1000");
            chunk += Record(k, "2000");
            // Written out in pieces of a little over 8 MiB to bound the memory; the remainder
            // follows after the loop.
            if (chunk.size() > (8 << 20)) f.write(chunk), chunk.clear();
        }
        f.write(chunk);
    }
    StammBackupsDisabled = true;
    tFileKfmColorEntry file(dir.path());
    TKfmColorEntryHandler handler(&file);
    file.OpenRW();
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // At full size n = 0, 1, 2 give articles 0, 7919 and 15838, and n = 64 wraps to 6816. 7919
        // shares no factor with the article count, so no article repeats within the 50 saves and
        // each one still has two colours when its turn comes.
        const QByteArray k = ArticleKey(SavedArticle(n++));
        TKfmColorList l;
        // The handler is given the article's whole list, the two colours on file and the new one,
        // whereas the SQLite side inserts just the third record. Building the list is not timed.
        for (const char* c : {"1000", "2000", "3000"}) l.append(Colour(k, c));
        state.ResumeTiming();
        handler.SaveSubEntries(tStKey(k.constData()), l);
    }
    file.Close();
}
BENCHMARK(BM_SaveOneMoreColour)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(benchsize::Iterations(50));

void BM_SqliteOneMoreColour(benchmark::State& state) {
    QTemporaryDir dir;
    sqlite3* db = nullptr;
    sqlite3_open((dir.path() + "/c.sqlite3").toUtf8().constData(), &db);
    sqlite3_exec(db, "CREATE TABLE colours(kfm BLOB, rec BLOB)", nullptr, nullptr, nullptr);
    sqlite3_stmt* ins = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO colours VALUES(?, ?)", -1, &ins, nullptr);
    auto insert = [&](const QByteArray& k, const QByteArray& r) {
        // SQLITE_TRANSIENT makes SQLite copy the bytes: a reset keeps the bindings, while the
        // caller's temporary record is gone after the call.
        sqlite3_bind_blob(ins, 1, k.constData(), int(k.size()), SQLITE_TRANSIENT);
        sqlite3_bind_blob(ins, 2, r.constData(), int(r.size()), SQLITE_TRANSIENT);
        sqlite3_step(ins);
        sqlite3_reset(ins);
    };
    // One transaction for the whole fill, as each insert would otherwise commit on its own.
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    for (int i = 0; i < kArticles; ++i) {
        const QByteArray k = ArticleKey(i);
        insert(k, Record(k, "1000"));
        insert(k, Record(k, "2000"));
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    // Indexing the finished table is one pass, cheaper than keeping an index up to date through a
    // million inserts.
    sqlite3_exec(db, "CREATE INDEX colours_kfm ON colours(kfm)", nullptr, nullptr, nullptr);
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const QByteArray k = ArticleKey(SavedArticle(n++));
        const QByteArray r = Record(k, "3000");
        state.ResumeTiming();
        // Begin, insert and commit are all timed, so each iteration pays for one complete commit.
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        insert(k, r);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    }
    // sqlite3_close refuses to close a connection that still has an unfinalized statement.
    sqlite3_finalize(ins);
    sqlite3_close(db);
}
BENCHMARK(BM_SqliteOneMoreColour)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(benchsize::Iterations(50));

}  // namespace

BENCHMARK_MAIN();
