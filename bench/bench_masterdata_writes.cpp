// Writing master-data files: 1,000 inserts in key order into 200,000 records beside the same
// inserts into an SQLite WITHOUT ROWID table and beside the plain form of an insert (find the
// place, write a journal record, move the tail once in a mapping, write the record); the same
// inserts, each on the disk before the next, in turn with the plain durable insert; and a
// 200,000-record conversion beside a plain copy of the same bytes.
// clang-format off
// karvell-libs: masterdata_core storage_settings storage_files storage_xml cad_files platform_win foundation platform_rtl PkgConfig::SQLITE3
// clang-format on
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/mman.h>
#include <unistd.h>

#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "BenchSize.h"
#include "InTurn.h"
#include "masterdata/core/st_base.h"

namespace {

const int kRecords = benchsize::Size(200000, 2000);
constexpr int kRSize = 32;

// Big-endian numbers as keys: byte order is key order.
void Key(uint32_t v, unsigned char* r) {
    std::memset(r, 0, kRSize);
    r[0] = uint8_t(v >> 24), r[1] = uint8_t(v >> 16), r[2] = uint8_t(v >> 8), r[3] = uint8_t(v);
}

class BenchFile : public tStammFile {
public:
    BenchFile(const QString& dir, const QString& name, int32_t rs) : tStammFile(dir, name, rs) {}
    int32_t Gleich(const void* a, const void* b) override {
        const int c = std::memcmp(a, b, 4);
        return c < 0 ? -2 : c > 0 ? 2 : 0;
    }
};

class Converting : public BenchFile {
public:
    explicit Converting(const QString& dir) : BenchFile(dir, "CUR120.DAT", 120) {
        AddOldFormat("OLD100.DAT", 100, "REC100");
    }
};

QByteArray Sorted(int count, int rs) {
    QByteArray d(qsizetype(count) * rs, '\0');
    for (int i = 0; i < count; ++i)
        Key(uint32_t(i) * 2, reinterpret_cast<unsigned char*>(d.data()) + qsizetype(i) * rs);
    return d;
}

// On the disk before the timing starts, so that no side syncs it.
void Write(const QString& path, const QByteArray& d) {
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(d);
    f.flush();
    fsync(f.handle());
}

std::vector<uint32_t> NewKeys() {
    std::mt19937 rng(30);
    std::vector<uint32_t> k(1000);
    for (auto& v : k) v = uint32_t(rng() % kRecords) * 2 + 1;
    return k;
}

// The place of the first of count records whose key sorts after r's.
size_t After(const unsigned char* data, size_t count, const unsigned char* r) {
    size_t lo = 0, len = count;
    while (len > 0) {
        const size_t half = len / 2;
        if (std::memcmp(r, data + (lo + half) * kRSize, 4) < 0) {
            len = half;
        } else {
            lo += half + 1;
            len -= half + 1;
        }
    }
    return lo;
}

// A write session of SortinEnt for each key.
void SortIn(BenchFile& f, const std::vector<uint32_t>& keys) {
    f.OpenRW();
    unsigned char r[kRSize];
    for (uint32_t k : keys) {
        Key(k, r);
        f.SortinEnt(r);
    }
    f.Close();
}

void BM_SortinEnt1000(benchmark::State& state) {
    QTemporaryDir dir;
    const QByteArray base = Sorted(kRecords, kRSize);
    const auto keys = NewKeys();
    StammBackupsDisabled = true;
    for (auto _ : state) {
        state.PauseTiming();
        Write(dir.path() + "/S.DAT", base);
        BenchFile f(dir.path(), "S.DAT", kRSize);
        state.ResumeTiming();
        SortIn(f, keys);
    }
}
BENCHMARK(BM_SortinEnt1000)->Unit(benchmark::kMillisecond)->Iterations(benchsize::Iterations(3));

// The plain durable insert into a sorted file of fixed-size records: the records held in memory
// as well, a binary search there, the moved tail and the new record written in one call and
// synced with fdatasync before the next insert.
double PlainDurableInserts(const QString& path, const std::vector<uint32_t>& keys) {
    const QByteArray name = path.toLocal8Bit();
    return inturn::TimeNs([&] {
        const int fd = open(name.constData(), O_RDWR);
        if (fd < 0) std::abort();
        const off_t size = lseek(fd, 0, SEEK_END);
        std::vector<unsigned char> data(static_cast<size_t>(size));
        if (pread(fd, data.data(), data.size(), 0) != ssize_t(size)) std::abort();
        unsigned char r[kRSize];
        for (uint32_t k : keys) {
            Key(k, r);
            const size_t count = data.size() / kRSize;
            const size_t lo = After(data.data(), count, r);
            data.insert(data.begin() + std::ptrdiff_t(lo * kRSize), r, r + kRSize);
            const size_t bytes = (count + 1 - lo) * kRSize;
            if (pwrite(fd, data.data() + lo * kRSize, bytes, off_t(lo * kRSize)) != ssize_t(bytes) ||
                fdatasync(fd) != 0)
                std::abort();
        }
        close(fd);
    });
}

// Ours (a write session of 1,000 SortinEnt, each on the disk when it answers) and the plain
// durable insert, in turn, on the same file and keys; the files they leave are compared.
void BM_DurableInsertInTurn(benchmark::State& state) {
    QTemporaryDir dir;
    const QByteArray base = Sorted(kRecords, kRSize);
    const auto keys = NewKeys();
    StammBackupsDisabled = true;
    const QString ours = dir.path() + "/S.DAT", peer = dir.path() + "/P.DAT";
    inturn::RunTimed(
        state,
        [&] {
            Write(ours, base);
            BenchFile f(dir.path(), "S.DAT", kRSize);
            return inturn::TimeNs([&] { SortIn(f, keys); });
        },
        [&] {
            Write(peer, base);
            return PlainDurableInserts(peer, keys);
        },
        1e6, "ms");
    QFile a(ours), b(peer);
    if (!a.open(QIODevice::ReadOnly) || !b.open(QIODevice::ReadOnly) || a.readAll() != b.readAll())
        state.SkipWithError("ours and the peer left different files");
}
BENCHMARK(BM_DurableInsertInTurn)->Unit(benchmark::kMillisecond)->Iterations(benchsize::Iterations(3));

// The plain insert: a binary search over the mapped keys, a journal record (position, count,
// the new record) written in one call, the tail moved once, the record written.
void BM_TailMove1000(benchmark::State& state) {
    QTemporaryDir dir;
    const QByteArray base = Sorted(kRecords, kRSize);
    const auto keys = NewKeys();
    const QByteArray path = (dir.path() + "/T.DAT").toLocal8Bit();
    const QByteArray journalPath = (dir.path() + "/T.JNL").toLocal8Bit();
    const size_t capacity = size_t(kRecords + int(keys.size())) * kRSize;
    for (auto _ : state) {
        state.PauseTiming();
        Write(QString::fromLocal8Bit(path), base);
        state.ResumeTiming();
        const int fd = open(path.constData(), O_RDWR);
        const int jfd = open(journalPath.constData(), O_RDWR | O_CREAT | O_TRUNC, 0644);
        if (fd < 0 || jfd < 0 || ftruncate(fd, off_t(capacity)) != 0) {
            state.SkipWithError("cannot open");
            break;
        }
        auto* data = static_cast<unsigned char*>(
            mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0));
        size_t count = size_t(kRecords);
        unsigned char r[kRSize];
        for (uint32_t k : keys) {
            Key(k, r);
            const size_t lo = After(data, count, r);
            struct {
                uint64_t n, count;
                unsigned char record[kRSize];
            } journal{lo, count, {}};
            std::memcpy(journal.record, r, kRSize);
            if (pwrite(jfd, &journal, sizeof journal, 0) != ssize_t(sizeof journal)) break;
            std::memmove(data + (lo + 1) * kRSize, data + lo * kRSize, (count - lo) * kRSize);
            std::memcpy(data + lo * kRSize, r, kRSize);
            ++count;
        }
        munmap(data, capacity);
        if (ftruncate(fd, off_t(count * kRSize)) != 0) state.SkipWithError("cannot cut");
        close(fd);
        close(jfd);
    }
}
BENCHMARK(BM_TailMove1000)->Unit(benchmark::kMillisecond)->Iterations(benchsize::Iterations(3));

void BM_SqliteInsert1000(benchmark::State& state) {
    QTemporaryDir dir;
    sqlite3* db = nullptr;
    sqlite3_open((dir.path() + "/s.sqlite3").toUtf8().constData(), &db);
    sqlite3_exec(db, "CREATE TABLE t(k BLOB PRIMARY KEY, v BLOB) WITHOUT ROWID", nullptr, nullptr,
                 nullptr);
    sqlite3_stmt* ins = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO t VALUES(?, ?)", -1, &ins, nullptr);
    unsigned char r[kRSize];
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    for (int i = 0; i < kRecords; ++i) {
        Key(uint32_t(i) * 2, r);
        sqlite3_bind_blob(ins, 1, r, 4, SQLITE_TRANSIENT);
        sqlite3_bind_blob(ins, 2, r + 4, kRSize - 4, SQLITE_TRANSIENT);
        sqlite3_step(ins);
        sqlite3_reset(ins);
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    const auto keys = NewKeys();
    sqlite3_stmt* del = nullptr;
    sqlite3_prepare_v2(db, "DELETE FROM t WHERE k = ?", -1, &del, nullptr);
    for (auto _ : state) {
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        for (uint32_t k : keys) {
            Key(k, r);
            sqlite3_bind_blob(ins, 1, r, 4, SQLITE_TRANSIENT);
            sqlite3_bind_blob(ins, 2, r + 4, kRSize - 4, SQLITE_TRANSIENT);
            sqlite3_step(ins);
            sqlite3_reset(ins);
        }
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        state.PauseTiming();
        for (uint32_t k : keys) {
            Key(k, r);
            sqlite3_bind_blob(del, 1, r, 4, SQLITE_TRANSIENT);
            sqlite3_step(del);
            sqlite3_reset(del);
        }
        state.ResumeTiming();
    }
    sqlite3_finalize(del);
    sqlite3_finalize(ins);
    sqlite3_close(db);
}
BENCHMARK(BM_SqliteInsert1000)->Unit(benchmark::kMillisecond)->Iterations(benchsize::Iterations(3));

void BM_Convert200000(benchmark::State& state) {
    QTemporaryDir dir;
    const QByteArray old = Sorted(kRecords, 100);
    StammBackupsDisabled = true;
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(dir.path() + "/CUR120.DAT");
        QFile::remove(dir.path() + "/OLD100.DAT.REC100");
        Write(dir.path() + "/OLD100.DAT", old);
        Converting f(dir.path());
        state.ResumeTiming();
        f.Exist();
    }
}
BENCHMARK(BM_Convert200000)->Unit(benchmark::kMillisecond)->Iterations(benchsize::Iterations(5));

void BM_PlainCopy200000(benchmark::State& state) {
    QTemporaryDir dir;
    Write(dir.path() + "/OLD100.DAT", Sorted(kRecords, 100));
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(dir.path() + "/COPY.DAT");
        state.ResumeTiming();
        WinCopyFile(dir.path() + "/OLD100.DAT", dir.path() + "/COPY.DAT", false);
    }
}
BENCHMARK(BM_PlainCopy200000)->Unit(benchmark::kMillisecond)->Iterations(benchsize::Iterations(5));

}  // namespace

BENCHMARK_MAIN();
