// Key look-up over 10,000, 200,000 and 2,000,000 records of 708 bytes keyed by their first
// 16 bytes, on 1 and 8 threads: the record file's search path (TMappedFile::FindRecord, the
// hit copied out by the search, and beside it the hit read again by its number), the
// record-by-record path (GetRecordPageData per probe), and the peers a user would pick
// instead: std::lower_bound straight over a raw mmap of the file, and an SQLite WITHOUT ROWID
// table keyed by the same 16 bytes (read through SQLite's own mmap, one connection per
// thread). The master-data search (tStammFile::FindEnt through the per-thread cursor and
// its page cache, with and without SearchFirst, its file's key named or compared through the
// file's Gleich, as the 16 bytes or as three fields of them) runs over the same three sizes
// on one thread
// and over the 200,000 records on 2, 4 and 8 threads, beside the same peers, and at each size
// in turn with lower_bound within one benchmark, as is the record file's look-up. Also a
// sequential scan of every record beside reading the whole file first.
// clang-format off
// karvell-libs: masterdata_core storage_files storage_xml cad_files platform_win foundation platform_rtl PkgConfig::SQLITE3
// clang-format on

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/mman.h>
#include <unistd.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <ranges>

#include "BenchSize.h"
#include "InTurn.h"
#include "masterdata/core/st_base.h"
#include "storage/files/MappedFile.h"

namespace {

constexpr uint32_t kRs = 708;
constexpr int kKey = 16;
// More keys than a branch predictor learns: over 4,096 keys, repeated in the same order, a
// lower_bound's branches were learnt (in turn, 63 ns a look-up at 10,000 records against
// 172 ns alone), which no user's look-ups repeat.
constexpr int kLookups = 1 << 16;
// The size the single-size runs share.
const int kShared = benchsize::Size(200000, 10000);

// Record k: a 16-byte big-endian key of 2k (so odd keys miss), then filler.
void MakeKey(uint64_t v, unsigned char* key) {
    std::memset(key, 0, kKey);
    for (int i = 0; i < 8; ++i) key[15 - i] = static_cast<unsigned char>(v >> (8 * i));
}

struct Data {
    QTemporaryDir dir;
    uint32_t records;
    QString file;
    QByteArray dbPath;
    std::vector<std::array<unsigned char, kKey>> probes;  // three of four hit
    bool complete = true;  // false when a disk too full to hold the files cut them short

    explicit Data(uint32_t count) : records(count) {
        file = dir.filePath(QStringLiteral("articles.dat"));
        dbPath = QFile::encodeName(dir.filePath(QStringLiteral("articles.sqlite")));
        sqlite3* db = nullptr;
        sqlite3_open(dbPath.constData(), &db);
        sqlite3_exec(db, "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;", nullptr, nullptr,
                     nullptr);
        sqlite3_exec(db, "CREATE TABLE recs(k BLOB PRIMARY KEY, v BLOB) WITHOUT ROWID", nullptr,
                     nullptr, nullptr);
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt* ins = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO recs VALUES(?, ?)", -1, &ins, nullptr);
        QFile f(file);
        f.open(QIODevice::WriteOnly);
        constexpr uint32_t kChunk = 4096;
        QByteArray chunk(qsizetype(kChunk) * kRs, '\0');
        for (uint32_t first = 0; first < records; first += kChunk) {
            const uint32_t n = std::min(kChunk, records - first);
            auto* p = reinterpret_cast<unsigned char*>(chunk.data());
            for (uint32_t j = 0; j < n; ++j) {
                const uint32_t k = first + j;
                unsigned char* r = p + size_t(j) * kRs;
                MakeKey(uint64_t(k) * 2, r);
                for (uint32_t i = kKey; i < kRs; i += 8)
                    std::memcpy(r + i, &k, std::min<uint32_t>(4, kRs - i));
                sqlite3_bind_blob(ins, 1, r, kKey, SQLITE_STATIC);
                sqlite3_bind_blob(ins, 2, r + kKey, kRs - kKey, SQLITE_STATIC);
                complete &= sqlite3_step(ins) == SQLITE_DONE;
                sqlite3_reset(ins);
            }
            complete &= f.write(chunk.constData(), qsizetype(n) * kRs) == qsizetype(n) * kRs;
        }
        complete &= f.flush();
        f.close();
        sqlite3_finalize(ins);
        complete &= sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
        sqlite3_close(db);
        // On disk before the first measurement: otherwise the write-back of the fresh files
        // falls into whichever repetition runs first.
        for (const QByteArray& path : {QFile::encodeName(file), dbPath}) {
            const int fd = open(path.constData(), O_RDONLY);
            complete &= fd >= 0 && fsync(fd) == 0;
            close(fd);
        }

        std::mt19937 rng(7);
        probes.resize(kLookups);
        for (auto& key : probes) {
            const uint64_t k = rng() % records;
            MakeKey(k * 2 + (rng() % 4 == 0 ? 1 : 0), key.data());
        }
    }
};

// One set of files per size, made once and shared by the threads of a run.
Data& MakeData(uint32_t records) {
    static std::mutex m;
    static std::map<uint32_t, std::unique_ptr<Data>> all;
    std::lock_guard<std::mutex> lock(m);
    auto& d = all[records];
    if (!d) d = std::make_unique<Data>(records);
    return *d;
}

// The files of that size, or null with the benchmark skipped when they could not be written.
Data* TheData(benchmark::State& state, uint32_t records) {
    Data& d = MakeData(records);
    if (d.complete) return &d;
    state.SkipWithError("the record files could not be written whole (disk full?)");
    return nullptr;
}

// One open file per size and thread, kept for the whole run, for ours and for the raw peer
// alike: a look-up is measured, not the page faults of a fresh mapping per repetition.
template <typename T, typename Make>
T& PerThread(const benchmark::State& state, uint32_t records, Make make) {
    static std::mutex m;
    // Never freed: the files stay open until the process ends, past the destruction of the
    // statics that closing them needs.
    static auto* all = new std::map<std::pair<uint32_t, int>, std::unique_ptr<T>>;
    std::lock_guard<std::mutex> lock(m);
    auto& p = (*all)[{records, state.thread_index()}];
    if (!p) p = make();
    return *p;
}

// Each thread starts at its own place in the probe list.
size_t FirstProbe(const benchmark::State& state) { return size_t(state.thread_index()) * 509; }

constexpr auto CompareKey = [](const unsigned char* record, const void* key) {
    return std::memcmp(record, key, kKey);
};

// The record file of that size, open, one per thread.
TMappedFile& TheRecordFile(const benchmark::State& state, const Data& d) {
    return PerThread<TMappedFile>(state, d.records, [&] {
        auto f = std::make_unique<TMappedFile>(d.file, true, kRs);
        f->Open();
        return f;
    });
}

// Look-ups through the record file; lookUp answers whether the key was found, the record in rec.
template <typename LookUp>
void FindRecords(benchmark::State& state, LookUp lookUp) {
    Data* data = TheData(state, uint32_t(state.range(0)));
    if (data == nullptr) return;
    Data& d = *data;
    TMappedFile& f = TheRecordFile(state, d);
    unsigned char rec[kRs];
    size_t i = FirstProbe(state);
    int64_t found = 0;
    for (auto _ : state) {
        if (lookUp(f, d.probes[i++ % kLookups].data(), rec)) ++found;
        benchmark::DoNotOptimize(rec);
    }
    state.counters["found"] = double(found) / double(state.iterations());
}

void BM_FindRecord(benchmark::State& state) {
    FindRecords(state, [](TMappedFile& f, const unsigned char* key, unsigned char* rec) {
        return f.FindRecord(key, CompareKey, rec) >= 0;
    });
}

// The search answering the number only, the record then read by it: the hit found twice.
bool FindRecordThenRead(TMappedFile& f, const unsigned char* key, unsigned char* rec) {
    const int64_t n = f.FindRecord(key, CompareKey);
    if (n >= 0) f.ReadRecordData(uint32_t(n), rec);
    return n >= 0;
}

void BM_FindRecordThenRead(benchmark::State& state) { FindRecords(state, FindRecordThenRead); }

void BM_GetRecordPageDataPerProbe(benchmark::State& state) {
    Data* data = TheData(state, uint32_t(state.range(0)));
    if (data == nullptr) return;
    Data& d = *data;
    TMappedFile f(d.file, true, kRs);
    f.Open();
    unsigned char rec[kRs];
    size_t i = FirstProbe(state);
    for (auto _ : state) {
        const unsigned char* key = d.probes[i++ % kLookups].data();
        int64_t lo = 0, hi = int64_t(f.NumberOfRecords()) - 1;
        while (lo <= hi) {
            const int64_t mid = (lo + hi) / 2;
            const int c = std::memcmp(f.GetRecordPageData(uint32_t(mid)), key, kKey);
            if (c == 0) {
                f.ReadRecordData(uint32_t(mid), rec);
                break;
            }
            if (c < 0)
                lo = mid + 1;
            else
                hi = mid - 1;
        }
        benchmark::DoNotOptimize(rec);
    }
}

// The raw peer's mapping of the file, one per size and thread.
const unsigned char* RawMapping(const benchmark::State& state, const Data& d) {
    struct Mapping {
        const unsigned char* base;
    };
    return PerThread<Mapping>(
               state, d.records,
               [&] {
                   const int fd = open(QFile::encodeName(d.file).constData(), O_RDONLY);
                   void* p = mmap(nullptr, size_t(d.records) * kRs, PROT_READ, MAP_SHARED, fd, 0);
                   close(fd);
                   return std::make_unique<Mapping>(Mapping{static_cast<const unsigned char*>(p)});
               })
        .base;
}

// The raw peer's look-up: lower_bound over the mapping, the hit copied to rec.
bool LowerBoundLookUp(const unsigned char* base, uint32_t records, const unsigned char* key,
                      unsigned char* rec) {
    const auto record = [base](uint32_t n) { return base + size_t(n) * kRs; };
    const auto it = std::ranges::lower_bound(
        std::views::iota(0u, records), key,
        [](const unsigned char* a, const unsigned char* b) { return std::memcmp(a, b, kKey) < 0; },
        record);
    if (it == std::ranges::end(std::views::iota(0u, records)) ||
        std::memcmp(record(*it), key, kKey) != 0)
        return false;
    std::memcpy(rec, record(*it), kRs);
    return true;
}

// How the bench file compares keys (TheStammFile's mode): kGleich, each probe calls its Gleich over
// the 16 bytes; kNamed, the file names them as its key (a compare in place per probe); and
// over three fields of 8, 4 and 4 bytes compared in turn, as the sub-files of the article
// file compare an article key then a second key or an index: kFieldsGleich through Gleich,
// kFieldsNamed named as its key.
enum TKeyMode : int64_t { kGleich, kNamed, kFieldsGleich, kFieldsNamed };
constexpr std::array<std::pair<size_t, size_t>, 3> kFields{{{0, 8}, {8, 4}, {12, 4}}};

// The plain field-by-field compare, the same for the file's Gleich and the peer.
int CompareFields(const unsigned char* a, const unsigned char* b) {
    for (const auto& [offset, size] : kFields)
        if (const int c = std::memcmp(a + offset, b + offset, size); c != 0) return c;
    return 0;
}

// The same as LowerBoundLookUp over the three fields, compared in turn.
bool LowerBoundByFieldsLookUp(const unsigned char* base, uint32_t records, const unsigned char* key,
                              unsigned char* rec) {
    const auto record = [base](uint32_t n) { return base + size_t(n) * kRs; };
    const auto it = std::ranges::lower_bound(
        std::views::iota(0u, records), key,
        [](const unsigned char* a, const unsigned char* b) { return CompareFields(a, b) < 0; },
        record);
    if (it == std::ranges::end(std::views::iota(0u, records)) ||
        CompareFields(record(*it), key) != 0)
        return false;
    std::memcpy(rec, record(*it), kRs);
    return true;
}

void BM_RawMmapLowerBound(benchmark::State& state) {
    Data* data = TheData(state, uint32_t(state.range(0)));
    if (data == nullptr) return;
    Data& d = *data;
    const unsigned char* base = RawMapping(state, d);
    unsigned char rec[kRs];
    size_t i = FirstProbe(state);
    int64_t found = 0;
    for (auto _ : state) {
        if (LowerBoundLookUp(base, d.records, d.probes[i++ % kLookups].data(), rec)) ++found;
        benchmark::DoNotOptimize(rec);
    }
    state.counters["found"] = double(found) / double(state.iterations());
}

void BM_SqliteWithoutRowidLookup(benchmark::State& state) {
    Data* data = TheData(state, uint32_t(state.range(0)));
    if (data == nullptr) return;
    Data& d = *data;
    sqlite3* db = nullptr;
    sqlite3_open_v2(d.dbPath.constData(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
    sqlite3_exec(db, "PRAGMA mmap_size=2147483648", nullptr, nullptr, nullptr);
    sqlite3_stmt* lookup = nullptr;
    sqlite3_prepare_v2(db, "SELECT k, v FROM recs WHERE k = ?", -1, &lookup, nullptr);
    unsigned char rec[kRs];
    size_t i = FirstProbe(state);
    int64_t found = 0;
    for (auto _ : state) {
        const unsigned char* key = d.probes[i++ % kLookups].data();
        sqlite3_bind_blob(lookup, 1, key, kKey, SQLITE_STATIC);
        if (sqlite3_step(lookup) == SQLITE_ROW) {
            std::memcpy(rec, sqlite3_column_blob(lookup, 0), kKey);
            std::memcpy(rec + kKey, sqlite3_column_blob(lookup, 1), kRs - kKey);
            ++found;
        }
        sqlite3_reset(lookup);
        benchmark::DoNotOptimize(rec);
    }
    state.counters["found"] = double(found) / double(state.iterations());
    sqlite3_finalize(lookup);
    sqlite3_close(db);
}

void Sizes(benchmark::internal::Benchmark* b) {
    // The warm-up makes the files and brings them into the page cache.
    if (benchsize::Smoke())
        b->Arg(kShared)->Threads(1)->Threads(2)->UseRealTime();
    else
        b->Arg(10000)
            ->Arg(200000)
            ->Arg(2000000)
            ->Threads(1)
            ->Threads(8)
            ->UseRealTime()
            ->MinWarmUpTime(0.2);
}
BENCHMARK(BM_FindRecord)->Apply(Sizes);
BENCHMARK(BM_FindRecordThenRead)->Apply(Sizes);
BENCHMARK(BM_RawMmapLowerBound)->Apply(Sizes);
BENCHMARK(BM_SqliteWithoutRowidLookup)->Apply(Sizes);
BENCHMARK(BM_GetRecordPageDataPerProbe)->Apply(Sizes);

// Keys compare as 16 raw bytes, so that the search machinery is measured, not the key text.
class BenchStammFile : public tStammFile {
public:
    BenchStammFile(const QString& file, TKeyMode mode)
        : tStammFile(file + QChar(1), QStringLiteral("articles.dat"), kRs), fMode(mode) {}
    int32_t Gleich(const void* a, const void* b) override {
        const auto* x = static_cast<const unsigned char*>(a);
        const auto* y = static_cast<const unsigned char*>(b);
        const int c = fMode >= kFieldsGleich ? CompareFields(x, y) : std::memcmp(x, y, kKey);
        return 2 * ((c > 0) - (c < 0));  // -2, 0 or 2: 1 would mean a wildcard match
    }
    TSearchKey SearchKey() const override {
        if (fMode == kNamed) return TSearchKey::Bytes(0, kKey);
        if (fMode == kFieldsNamed)
            return {TSearchKey::Bytes(kFields[0].first, kFields[0].second),
                    TSearchKey::Bytes(kFields[1].first, kFields[1].second),
                    TSearchKey::Bytes(kFields[2].first, kFields[2].second)};
        return {};
    }

private:
    TKeyMode fMode;
};

// The master-data file over the records of that size, shared by the threads of a run.
BenchStammFile& TheStammFile(const Data& d, int64_t mode) {
    static std::mutex m;
    static std::map<std::pair<uint32_t, int64_t>, std::unique_ptr<BenchStammFile>> files;
    std::lock_guard<std::mutex> lock(m);
    auto& f = files[{d.records, mode}];
    if (!f) f = std::make_unique<BenchStammFile>(d.file, TKeyMode(mode));
    return *f;
}

// Our look-up: the search record is built from the key, as a caller builds it (the key, then
// the rest of a record), and the hit copied to rec.
bool FindEntLookUp(BenchStammFile& file, const unsigned char* key, unsigned char* search,
                   unsigned char* rec) {
    std::memcpy(search, key, kKey);
    const void* p = file.FindEnt(search, false);
    if (p == nullptr) return false;
    std::memcpy(rec, p, kRs);
    return true;
}

void BM_FindEnt(benchmark::State& state) {
    Data* data = TheData(state, uint32_t(state.range(0)));
    if (data == nullptr) return;
    Data& d = *data;
    BenchStammFile& file = TheStammFile(d, state.range(2));
    file.SearchFirst = state.range(1) != 0;
    std::array<unsigned char, kRs> search{};
    unsigned char rec[kRs];
    size_t i = FirstProbe(state);
    int64_t found = 0;
    for (auto _ : state) {
        if (FindEntLookUp(file, d.probes[i++ % kLookups].data(), search.data(), rec)) ++found;
        benchmark::DoNotOptimize(rec);
    }
    state.counters["found"] = double(found) / double(state.iterations());
}

// Ours and the raw peer in turn, a batch of look-ups each a round, each on its own keys of the
// round, so that neither reads lines the other has just brought in for the same keys.
// ourLookUp(key, rec) answers whether the key was found, the record copied to rec.
// kByFields: the peer compares the three fields (kFields).
template <bool kByFields = false, typename LookUp>
void InTurnWithLowerBound(benchmark::State& state, const Data& d, LookUp ourLookUp) {
    const unsigned char* base = RawMapping(state, d);
    constexpr size_t kBatch = 64;
    unsigned char rec[kRs];
    size_t i = 0;
    int64_t found = 0;
    const auto batch = [&](auto&& lookUp) {
        return [&, lookUp] {
            for (size_t n = 0; n < kBatch; ++n) {
                if (lookUp(d.probes[i++ % kLookups].data(), rec)) ++found;
                benchmark::DoNotOptimize(rec);
            }
        };
    };
    const auto peerLookUp = [&](const unsigned char* key, unsigned char* r) {
        if constexpr (kByFields)
            return LowerBoundByFieldsLookUp(base, d.records, key, r);
        else
            return LowerBoundLookUp(base, d.records, key, r);
    };
    // Every key looked up once by both before the rounds: a round measures look-ups, not the
    // first touch of each page of a fresh mapping (at 2,000,000 records a round of such faults
    // took longer than the minimum time, which then held a single round).
    for (const auto& key : d.probes) {
        ourLookUp(key.data(), rec);
        peerLookUp(key.data(), rec);
    }
    inturn::Run(state, batch(ourLookUp), batch(peerLookUp), kBatch, "ns");
    state.counters["found"] = double(found) / double(state.iterations() * 2 * kBatch);
}

void BM_FindEntBesideLowerBound(benchmark::State& state) {
    Data* data = TheData(state, uint32_t(state.range(0)));
    if (data == nullptr) return;
    BenchStammFile& file = TheStammFile(*data, state.range(2));
    file.SearchFirst = state.range(1) != 0;
    std::array<unsigned char, kRs> search{};
    const auto ours = [&](const unsigned char* key, unsigned char* rec) {
        return FindEntLookUp(file, key, search.data(), rec);
    };
    if (state.range(2) >= kFieldsGleich)
        InTurnWithLowerBound<true>(state, *data, ours);
    else
        InTurnWithLowerBound(state, *data, ours);
}

void BM_FindRecordThenReadBesideLowerBound(benchmark::State& state) {
    Data* data = TheData(state, uint32_t(state.range(0)));
    if (data == nullptr) return;
    TMappedFile& f = TheRecordFile(state, *data);
    InTurnWithLowerBound(state, *data, [&](const unsigned char* key, unsigned char* rec) {
        return FindRecordThenRead(f, key, rec);
    });
}
BENCHMARK(BM_FindRecordThenReadBesideLowerBound)->Apply([](benchmark::internal::Benchmark* b) {
    if (benchsize::Smoke())
        b->Arg(kShared);
    else
        b->Arg(10000)->Arg(200000)->Arg(2000000)->MinWarmUpTime(0.2);
    b->UseRealTime();
});

// Each size with SearchFirst off and on (the second argument), in each TKeyMode (the third);
// the threads over the shared size.
void FindEntSizes(benchmark::internal::Benchmark* b) {
    for (int64_t keyed : {kNamed, kGleich, kFieldsNamed, kFieldsGleich})
        if (benchsize::Smoke()) {
            b->Args({kShared, 0, keyed})->Args({kShared, 1, keyed});
        } else {
            for (int64_t n : {10000, 200000, 2000000}) b->Args({n, 0, keyed})->Args({n, 1, keyed});
            b->MinWarmUpTime(0.2);
        }
    b->UseRealTime();
}
BENCHMARK(BM_FindEnt)->Apply(FindEntSizes);
BENCHMARK(BM_FindEntBesideLowerBound)->Apply(FindEntSizes);
BENCHMARK(BM_FindEnt)
    ->Args({kShared, 0, 1})
    ->Args({kShared, 1, 1})
    ->ThreadRange(2, 8)
    ->UseRealTime();
BENCHMARK(BM_RawMmapLowerBound)->Arg(kShared)->Threads(2)->Threads(4)->UseRealTime();
BENCHMARK(BM_SqliteWithoutRowidLookup)->Arg(kShared)->Threads(2)->Threads(4)->UseRealTime();

void BM_MappedFileSequentialScan(benchmark::State& state) {
    Data* data = TheData(state, kShared);
    if (data == nullptr) return;
    Data& d = *data;
    TMappedFile f(d.file, true, kRs);
    f.Open();
    unsigned char rec[kRs];
    for (auto _ : state) {
        uint64_t sum = 0;
        for (uint32_t n = 0; n < f.NumberOfRecords(); ++n) {
            f.ReadRecordData(n, rec);
            sum += rec[kKey];
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * d.records * kRs);
}
BENCHMARK(BM_MappedFileSequentialScan)->Unit(benchmark::kMillisecond);

void BM_ReadFileIntoMemoryScan(benchmark::State& state) {
    Data* data = TheData(state, kShared);
    if (data == nullptr) return;
    Data& d = *data;
    const QByteArray path = QFile::encodeName(d.file);
    for (auto _ : state) {
        const int fd = open(path.constData(), O_RDONLY);
        std::vector<char> all(size_t(lseek(fd, 0, SEEK_END)));
        for (size_t at = 0; at < all.size();) {
            const ssize_t n = pread(fd, all.data() + at, all.size() - at, off_t(at));
            if (n <= 0) break;
            at += size_t(n);
        }
        close(fd);
        uint64_t sum = 0;
        unsigned char rec[kRs];
        for (size_t at = 0; at + kRs <= all.size(); at += kRs) {
            std::memcpy(rec, all.data() + at, kRs);
            sum += rec[kKey];
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * d.records * kRs);
}
BENCHMARK(BM_ReadFileIntoMemoryScan)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
