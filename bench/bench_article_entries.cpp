// Loading whole articles: 10,000 articles sampled from 200,000, each with 8 colours and every
// other kind, found by number and all their sub-entries loaded, beside the same records in an
// SQLite database with one table per file, each indexed on the article key.
// clang-format off
// karvell-libs: masterdata_articles masterdata_core storage_settings storage_files storage_xml cad_files foundation_text foundation platform_win platform_rtl PkgConfig::SQLITE3
// clang-format on
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QFile>
#include <QTemporaryDir>
#include <cstring>
#include <memory>
#include <vector>

#include "BenchSize.h"
#include "masterdata/articles/st_main.kfm.h"

namespace {

const int kArticles = benchsize::Size(200000, 500);
const int kSampled = benchsize::Size(10000, 100);
// Eight characters, as long as every key from ArticleKey, so putting one in place of the other
// shifts nothing in a record.
constexpr char kTemplateKey[] = "A0000000";

QByteArray ArticleKey(int i) {
    return QByteArray("A") + QByteArray::number(i).rightJustified(7, '0');
}
// At full size n = 0 gives article 13, n = 1 gives 7932 and n = 26 wraps to 5907. 7919 and the
// article count share no factor, so the 30,000 look-ups of three iterations meet no article twice.
int SampledArticle(int n) { return int((int64_t(n) * 7919 + 13) % kArticles); }

// One article with 8 colours and every other kind, written by the article file itself.
std::shared_ptr<TKfmEntry> TemplateArticle() {
    tStKfm r;
    // Clears the padding and the fields not set below, so that no stray stack bytes reach the
    // file.
    std::memset(static_cast<void*>(&r), 0, sizeof r);
    r.Nummer = kTemplateKey;
    r.Teilart = tTeilart::taProfil;
    auto e = TKfmEntry::Create(r);
    for (int i = 1; i <= 8; ++i) {
        t1Oberfl o{};
        o.art = 4;
        o.SetBez(("RAL " + QByteArray::number(9000 + i)).constData());
        e->AddColor()->SetColor(o);
    }
    // Two of each remaining kind, told apart by the index: "DG1" and "DG2", or GUIDs that differ
    // in D1 alone.
    for (int i = 1; i <= 2; ++i) {
        const QByteArray s = QByteArray::number(i);
        e->AddAdditionalDiscountGroup()->SetDiscountGroupKey(("DG" + s).constData());
        e->AddSetArticle()->SetKfmSetArticleKey(("SET " + s).constData());
        e->AddLabourHour()->SetTimeIndex(i);
        TGUID g{};
        g.D1 = uint32_t(i);
        e->AddBaseBodyReplacement()->SetIgnoredBaseBody(g);
        e->AddPlaceholderReplacement()->SetIgnoredPlaceholderGUID(g);
    }
    e->SetRemark(QString(120, QLatin1Char('r')));
    e->GetPtPaInfo()->SetSplitDualColoredProfile(true);
    return e;
}

// A file of the template's records repeated for every article, the key replaced.
struct TTemplateFile {
    QString name;
    // Bytes per record; BuildDatabase cuts the records into rows of this length.
    int32_t rsize;
    QByteArray records;  // of the template article
};

// In the records a key follows a byte holding its length, 8. Searching for that byte together with
// the text replaces the key wherever it is stored in this form, in one record or in several, and
// the equal length keeps every record's size and offsets.
QByteArray Patched(QByteArray records, const QByteArray& key) {
    const QByteArray from = QByteArray(1, char(8)) + kTemplateKey;
    const QByteArray to = QByteArray(1, char(8)) + key;
    return records.replace(from, to);
}

// Builds both sides once from a single template. tFileKfm writes one article into a scratch
// directory, the resulting files are read back as raw bytes, and these are repeated under each
// article's key into the benchmark's files and into the SQLite tables.
struct TData {
    // Declared first and so destroyed last: the directory is removed only after kfm is gone.
    QTemporaryDir dir;
    std::vector<TTemplateFile> files;  // the article file first
    std::unique_ptr<tFileKfm> kfm;
    sqlite3* db = nullptr;

    TData() {
        StammBackupsDisabled = true;
        {
            QTemporaryDir scratch;
            tFileKfm f(scratch.path());
            // The global points to the local f only while the template is written, and is cleared
            // before f goes out of scope.
            SetKfmFile(&f);
            f.CreateFile();
            f.OpenRW();
            f.AddKfmEntry(TemplateArticle());
            // Closed before the files are read back by name below.
            f.Close();
            std::vector<tStammFile*> all{&f};
            for (tFileKfmSubEntry* s : f.SubEntryFiles()) all.push_back(s);
            for (tStammFile* s : all) {
                QFile in(s->GetFileName());
                // A kind that has no file on disk is left out, and so gets no table either.
                if (!in.open(QIODevice::ReadOnly)) continue;
                files.push_back({s->StammName(), s->RSize, in.readAll()});
            }
            SetKfmFile(nullptr);
        }
        for (const TTemplateFile& t : files) {
            QFile out(dir.path() + QLatin1Char('/') + t.name);
            out.open(QIODevice::WriteOnly);
            QByteArray chunk;
            for (int i = 0; i < kArticles; ++i) {
                chunk += Patched(t.records, ArticleKey(i));
                if (chunk.size() > (8 << 20)) out.write(chunk), chunk.clear();
            }
            out.write(chunk);
        }
        kfm = std::make_unique<tFileKfm>(dir.path());
        SetKfmFile(kfm.get());
        // The repeated blocks stand in article order, which need not be the order a sub-entry file
        // keeps. One that fails its check is sorted here, before the first look-up.
        for (tFileKfmSubEntry* s : kfm->SubEntryFiles())
            if (s->Exist() && !s->CheckSort(false)) s->Sort();
        BuildDatabase();
    }
    ~TData() {
        sqlite3_close(db);
        // The body runs before the members are destroyed, so the global is cleared while kfm still
        // exists.
        SetKfmFile(nullptr);
    }

    void BuildDatabase() {
        sqlite3_open((dir.path() + "/articles.sqlite3").toUtf8().constData(), &db);
        // Journal and syncing only cost time while filling a database that is thrown away
        // afterwards; the timed part merely reads.
        sqlite3_exec(db, "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF", nullptr, nullptr,
                     nullptr);
        for (size_t t = 0; t < files.size(); ++t) {
            // Tables are named by position in files, t0 being the article file.
            // BM_SqliteSelectByKfmKey builds the same names.
            const QByteArray table = "t" + QByteArray::number(qulonglong(t));
            sqlite3_exec(db, ("CREATE TABLE " + table + "(kfmKey BLOB, rec BLOB)").constData(),
                         nullptr, nullptr, nullptr);
            sqlite3_stmt* ins = nullptr;
            sqlite3_prepare_v2(db, ("INSERT INTO " + table + " VALUES(?, ?)").constData(), -1, &ins,
                               nullptr);
            sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
            const TTemplateFile& f = files[t];
            for (int i = 0; i < kArticles; ++i) {
                const QByteArray key = ArticleKey(i);
                const QByteArray recs = Patched(f.records, key);
                // One row per record: a file with eight records for the article yields eight rows
                // under one key. An incomplete record at the end would be left out.
                for (qsizetype p = 0; p + f.rsize <= recs.size(); p += f.rsize) {
                    // SQLITE_STATIC saves a copy: key and recs outlive the step, and both bindings
                    // are replaced before the next one.
                    sqlite3_bind_blob(ins, 1, key.constData(), int(key.size()), SQLITE_STATIC);
                    sqlite3_bind_blob(ins, 2, recs.constData() + p, f.rsize, SQLITE_STATIC);
                    sqlite3_step(ins);
                    sqlite3_reset(ins);
                }
            }
            sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
            sqlite3_finalize(ins);
            // Created after the rows, so that the index is built once instead of growing with each
            // insert.
            sqlite3_exec(db,
                         ("CREATE INDEX " + table + "_key ON " + table + "(kfmKey)").constData(),
                         nullptr, nullptr, nullptr);
        }
    }
};

// Built on the first call, which both benchmarks make ahead of their timed loop, and shared by
// them so that both read the same articles.
TData& Data() {
    static TData data;
    return data;
}

void BM_EnsureSubEntriesAreLoaded(benchmark::State& state) {
    TData& d = Data();
    // Runs on across the iterations: the second one starts at n = 10,000 with articles not loaded
    // before.
    int n = 0;
    for (auto _ : state) {
        for (int i = 0; i < kSampled; ++i) {
            IKfmEntryPtr e = d.kfm->findStammEntry(tStKey(ArticleKey(SampledArticle(n++))), true);
            e->EnsureSubEntriesAreLoaded();
            benchmark::DoNotOptimize(e->Getcolscount());
        }
    }
    // A rate turned over: CPU time divided by the number of articles loaded. With 3 iterations of
    // 10,000 articles, 0.6 s gives 0.00002 s, or 20 µs per article.
    state.counters["us_per_article"] = benchmark::Counter(
        double(state.iterations()) * kSampled,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert, benchmark::Counter::kIs1000);
}
BENCHMARK(BM_EnsureSubEntriesAreLoaded)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(benchsize::Iterations(3));

// The peer reads every record of the article from each table and keeps copies of them, as the
// entry keeps its elements.
void BM_SqliteSelectByKfmKey(benchmark::State& state) {
    TData& d = Data();
    std::vector<sqlite3_stmt*> selects;
    // One statement per table, prepared outside the timed loop, so that parsing the SQL does not
    // count against SQLite.
    for (size_t t = 0; t < d.files.size(); ++t) {
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(
            d.db,
            ("SELECT rec FROM t" + QByteArray::number(qulonglong(t)) + " WHERE kfmKey = ?")
                .constData(),
            -1, &s, nullptr);
        selects.push_back(s);
    }
    int n = 0;
    // Cleared for each article but never shrunk, so its own storage is soon reused; the copies of
    // the records are still allocated each time.
    std::vector<QByteArray> kept;
    for (auto _ : state) {
        for (int i = 0; i < kSampled; ++i) {
            const QByteArray key = ArticleKey(SampledArticle(n++));
            kept.clear();
            for (sqlite3_stmt* s : selects) {
                sqlite3_bind_blob(s, 1, key.constData(), int(key.size()), SQLITE_STATIC);
                // The column's pointer holds only until the next step or reset, so each row is
                // copied at once. A table without the key simply adds nothing.
                while (sqlite3_step(s) == SQLITE_ROW)
                    kept.emplace_back(static_cast<const char*>(sqlite3_column_blob(s, 0)),
                                      sqlite3_column_bytes(s, 0));
                // A statement has to be reset before the next article's key can be bound to it.
                sqlite3_reset(s);
            }
            benchmark::DoNotOptimize(kept.size());
        }
    }
    // Done here because the connection is closed later, in the destructor of TData, and that needs
    // every statement finalized.
    for (sqlite3_stmt* s : selects) sqlite3_finalize(s);
    state.counters["us_per_article"] = benchmark::Counter(
        double(state.iterations()) * kSampled,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert, benchmark::Counter::kIs1000);
}
BENCHMARK(BM_SqliteSelectByKfmKey)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(benchsize::Iterations(3));

}  // namespace

BENCHMARK_MAIN();
