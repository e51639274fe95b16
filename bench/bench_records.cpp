// Key look-up over 200,000 records of 708 bytes keyed by their first 16 bytes: binary search
// through TMappedFile views against an SQLite WITHOUT ROWID table keyed by the same 16 bytes
// (read through SQLite's own mmap) and against std::lower_bound over a raw mmap of the file;
// and a sequential scan of every record through TMappedFile against reading the whole file
// into memory first.
// karvell-libs: storage_files platform_win foundation platform_rtl PkgConfig::SQLITE3

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/mman.h>
#include <unistd.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstring>
#include <random>

#include "storage/files/MappedFile.h"

namespace {

constexpr uint32_t kRs = 708;
constexpr uint32_t kRecords = 200000;
constexpr int kKey = 16;
constexpr int kLookups = 1024;

// Record k: a 16-byte big-endian key of 2k (so odd keys miss), then filler.
void MakeKey(uint64_t v, unsigned char* key) {
    std::memset(key, 0, kKey);
    for (int i = 0; i < 8; ++i) key[15 - i] = static_cast<unsigned char>(v >> (8 * i));
}

struct Data {
    QTemporaryDir dir;
    QString file;
    std::vector<std::array<unsigned char, kKey>> probes;  // three of four hit
    sqlite3* db = nullptr;
    sqlite3_stmt* lookup = nullptr;

    Data() {
        file = dir.filePath(QStringLiteral("articles.dat"));
        QByteArray all(qsizetype(kRecords) * kRs, '\0');
        auto* p = reinterpret_cast<unsigned char*>(all.data());
        for (uint32_t k = 0; k < kRecords; ++k) {
            unsigned char* r = p + size_t(k) * kRs;
            MakeKey(uint64_t(k) * 2, r);
            for (uint32_t i = kKey; i < kRs; i += 8)
                std::memcpy(r + i, &k, std::min<uint32_t>(4, kRs - i));
        }
        QFile f(file);
        f.open(QIODevice::WriteOnly);
        f.write(all);
        f.close();

        std::mt19937 rng(7);
        probes.resize(kLookups);
        for (auto& key : probes) {
            const uint64_t k = rng() % kRecords;
            MakeKey(k * 2 + (rng() % 4 == 0 ? 1 : 0), key.data());
        }

        const QByteArray dbPath =
            QFile::encodeName(dir.filePath(QStringLiteral("articles.sqlite")));
        sqlite3_open(dbPath.constData(), &db);
        sqlite3_exec(db, "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;", nullptr, nullptr,
                     nullptr);
        sqlite3_exec(db, "CREATE TABLE recs(k BLOB PRIMARY KEY, v BLOB) WITHOUT ROWID", nullptr,
                     nullptr, nullptr);
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt* ins = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO recs VALUES(?, ?)", -1, &ins, nullptr);
        for (uint32_t k = 0; k < kRecords; ++k) {
            const unsigned char* r = p + size_t(k) * kRs;
            sqlite3_bind_blob(ins, 1, r, kKey, SQLITE_STATIC);
            sqlite3_bind_blob(ins, 2, r + kKey, kRs - kKey, SQLITE_STATIC);
            sqlite3_step(ins);
            sqlite3_reset(ins);
        }
        sqlite3_finalize(ins);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_exec(db, "PRAGMA mmap_size=268435456", nullptr, nullptr, nullptr);
        sqlite3_prepare_v2(db, "SELECT k, v FROM recs WHERE k = ?", -1, &lookup, nullptr);
    }
    ~Data() {
        sqlite3_finalize(lookup);
        sqlite3_close(db);
    }
};

Data& TheData() {
    static Data data;
    return data;
}

void BM_MappedFileBinarySearch(benchmark::State& state) {
    Data& d = TheData();
    TMappedFile f(d.file, true, kRs);
    f.Open();
    unsigned char rec[kRs];
    size_t i = 0;
    int64_t found = 0;
    for (auto _ : state) {
        const unsigned char* key = d.probes[i++ % kLookups].data();
        int64_t lo = 0, hi = int64_t(f.NumberOfRecords()) - 1;
        while (lo <= hi) {
            const int64_t mid = (lo + hi) / 2;
            const int c = std::memcmp(f.GetRecordPageData(uint32_t(mid)), key, kKey);
            if (c == 0) {
                f.ReadRecordData(uint32_t(mid), rec);
                ++found;
                break;
            }
            if (c < 0)
                lo = mid + 1;
            else
                hi = mid - 1;
        }
        benchmark::DoNotOptimize(rec);
    }
    state.counters["found"] = double(found) / double(state.iterations());
}
BENCHMARK(BM_MappedFileBinarySearch);

void BM_MappedFileBinarySearchWholeFileView(benchmark::State& state) {
    Data& d = TheData();
    TMappedFile f(d.file, true, kRs);
    f.SetCacheWholeFile(true);
    f.Open();
    unsigned char rec[kRs];
    size_t i = 0;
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
BENCHMARK(BM_MappedFileBinarySearchWholeFileView);

void BM_SqliteWithoutRowidLookup(benchmark::State& state) {
    Data& d = TheData();
    unsigned char rec[kRs];
    size_t i = 0;
    int64_t found = 0;
    for (auto _ : state) {
        const unsigned char* key = d.probes[i++ % kLookups].data();
        sqlite3_bind_blob(d.lookup, 1, key, kKey, SQLITE_STATIC);
        if (sqlite3_step(d.lookup) == SQLITE_ROW) {
            std::memcpy(rec, sqlite3_column_blob(d.lookup, 0), kKey);
            std::memcpy(rec + kKey, sqlite3_column_blob(d.lookup, 1), kRs - kKey);
            ++found;
        }
        sqlite3_reset(d.lookup);
        benchmark::DoNotOptimize(rec);
    }
    state.counters["found"] = double(found) / double(state.iterations());
}
BENCHMARK(BM_SqliteWithoutRowidLookup);

void BM_RawMmapLowerBound(benchmark::State& state) {
    Data& d = TheData();
    const int fd = open(QFile::encodeName(d.file).constData(), O_RDONLY);
    const size_t size = size_t(kRecords) * kRs;
    auto* base =
        static_cast<const unsigned char*>(mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0));
    std::vector<uint32_t> index(kRecords);
    for (uint32_t k = 0; k < kRecords; ++k) index[k] = k;
    unsigned char rec[kRs];
    size_t i = 0;
    for (auto _ : state) {
        const unsigned char* key = d.probes[i++ % kLookups].data();
        auto it = std::lower_bound(index.begin(), index.end(), key,
                                   [&](uint32_t n, const unsigned char* k) {
                                       return std::memcmp(base + size_t(n) * kRs, k, kKey) < 0;
                                   });
        if (it != index.end() && std::memcmp(base + size_t(*it) * kRs, key, kKey) == 0)
            std::memcpy(rec, base + size_t(*it) * kRs, kRs);
        benchmark::DoNotOptimize(rec);
    }
    munmap(const_cast<unsigned char*>(base), size);
    close(fd);
}
BENCHMARK(BM_RawMmapLowerBound);

void BM_MappedFileSequentialScan(benchmark::State& state) {
    Data& d = TheData();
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
    state.SetBytesProcessed(int64_t(state.iterations()) * kRecords * kRs);
}
BENCHMARK(BM_MappedFileSequentialScan)->Unit(benchmark::kMillisecond);

void BM_ReadFileIntoMemoryScan(benchmark::State& state) {
    Data& d = TheData();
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
    state.SetBytesProcessed(int64_t(state.iterations()) * kRecords * kRs);
}
BENCHMARK(BM_ReadFileIntoMemoryScan)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
