// Finding article numbers in a 100,000-article file: the article file's FindEnt (the per-thread
// cursor with its page cache and the article key comparison) beside std::lower_bound straight
// over the mapped 708-byte records in the same key order, with and without copying the record
// found out.
// clang-format off
// karvell-libs: masterdata_articles masterdata_core storage_settings storage_files storage_xml cad_files foundation_text foundation platform_win platform_rtl
// clang-format on
#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "BenchSize.h"
#include "masterdata/articles/st_main.kfm.h"

namespace {

const int kArticles = benchsize::Size(100000, 2000);
const int kLookups = benchsize::Size(100000, 2000);

QByteArray ArticleKey(int i) {
    return QByteArray("A") + QByteArray::number(i).rightJustified(7, '0');
}

struct TData {
    QTemporaryDir dir;
    std::unique_ptr<tFileKfm> kfm;
    QFile file;
    const unsigned char* mapped = nullptr;
    std::vector<tStKey> queries;

    TData() {
        StammBackupsDisabled = true;
        {
            // The article file opens with its sub-entry files (colours, sub-articles, ...): they
            // are there, empty.
            tFileKfm f(dir.path());
            f.CreateFile();
        }
        kfm = std::make_unique<tFileKfm>(dir.path());
        {
            QFile out(kfm->GetFileName());
            out.open(QIODevice::WriteOnly);
            std::vector<tStKfm> recs(kArticles);
            for (int i = 0; i < kArticles; ++i) {
                std::memset(static_cast<void*>(&recs[size_t(i)]), 0, sizeof(tStKfm));
                recs[size_t(i)].Nummer = ArticleKey(i);
            }
            out.write(reinterpret_cast<const char*>(recs.data()),
                      qint64(recs.size() * sizeof(tStKfm)));
        }
        file.setFileName(kfm->GetFileName());
        file.open(QIODevice::ReadOnly);
        mapped = file.map(0, file.size());
        for (int i = 0; i < kLookups; ++i)
            queries.emplace_back(ArticleKey(int((int64_t(i) * 7919 + 13) % kArticles)));
    }
};

TData& Data() {
    static TData data;
    return data;
}

void BM_KfmFindEnt(benchmark::State& state) {
    TData& d = Data();
    for (auto _ : state) {
        int64_t found = 0;
        for (const tStKey& k : d.queries) {
            tStKfm probe;
            std::memset(static_cast<void*>(&probe), 0, sizeof probe);
            probe.Nummer = k;
            found += d.kfm->tStammFile::FindEnt(&probe, false) != nullptr;
        }
        if (found != kLookups) state.SkipWithError("articles missing");
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * kLookups);
}
BENCHMARK(BM_KfmFindEnt)->Unit(benchmark::kMillisecond);

// The peer: the first record whose number is not below the key, by its length-prefixed bytes;
// with copy, the record found is also copied out, as FindEnt answers a copy.
void MappedLowerBound(benchmark::State& state, bool copy) {
    TData& d = Data();
    const size_t rs = sizeof(tStKfm);
    std::vector<uint32_t> index(kArticles);
    for (uint32_t i = 0; i < uint32_t(kArticles); ++i) index[i] = i;
    auto record = [&](uint32_t n) { return reinterpret_cast<const tStKfm*>(d.mapped + n * rs); };
    tStKfm answer;
    for (auto _ : state) {
        int64_t found = 0;
        for (const tStKey& k : d.queries) {
            const QByteArrayView want = k.View();
            const auto it = std::lower_bound(
                index.begin(), index.end(), want, [&](uint32_t n, QByteArrayView w) {
                    return TShortString::CompareBytes(record(n)->Nummer.View(), w) < 0;
                });
            if (it != index.end() &&
                TShortString::CompareBytes(record(*it)->Nummer.View(), want) == 0) {
                ++found;
                if (copy) {
                    std::memcpy(static_cast<void*>(&answer), record(*it), rs);
                    benchmark::DoNotOptimize(answer);
                }
            }
        }
        if (found != kLookups) state.SkipWithError("articles missing");
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * kLookups);
}

void BM_MappedLowerBound(benchmark::State& state) { MappedLowerBound(state, false); }
BENCHMARK(BM_MappedLowerBound)->Unit(benchmark::kMillisecond);

void BM_MappedLowerBoundCopied(benchmark::State& state) { MappedLowerBound(state, true); }
BENCHMARK(BM_MappedLowerBoundCopied)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
