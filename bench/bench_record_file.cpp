// Record files in record-file mode (tObjectFCB, master data with UseMMF off) on the local disk:
// records read one at a time at random, as a search of a master-data file reads them (no buffer:
// a seek and a read each), and a whole file read in order through the page buffer, each in turn
// with the plain reads of the same records into the same buffer (pread of each record; read of
// the file in pieces of the buffer's size, each record copied out).
// karvell-libs: storage_files platform_win foundation platform_rtl
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "BenchSize.h"
#include "InTurn.h"
#include "storage/files/ObjectFCB.h"

namespace {

constexpr int32_t kRSize = 708;  // an article record
const int kRecords = benchsize::Size(20000, 200);
const int kReads = benchsize::Size(20000, 100);

struct TFile {
    QTemporaryDir dir;
    QString path = dir.path() + "/KFM114.DAT";
    TFile() {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly)) std::abort();
        std::vector<unsigned char> r(kRSize);
        for (int i = 0; i < kRecords; ++i) {
            std::memset(r.data(), i & 0xFF, r.size());
            std::memcpy(r.data(), &i, sizeof i);
            f.write(reinterpret_cast<const char*>(r.data()), kRSize);
        }
    }
};

std::vector<int32_t> RandomRecords() {
    std::mt19937 rng(7);
    std::vector<int32_t> n(static_cast<size_t>(kReads));
    for (int32_t& k : n) k = int32_t(rng() % uint32_t(kRecords)) + 1;
    return n;
}

void BM_RecordFileRandomReadsInTurn(benchmark::State& state) {
    TFile file;
    const std::vector<int32_t> records = RandomRecords();
    tObjectFCB f(file.path, kRSize, true);
    if (!f.Open()) std::abort();
    const int fd = open(file.path.toLocal8Bit().constData(), O_RDONLY);
    if (fd < 0) std::abort();
    std::vector<unsigned char> buffer(kRSize);
    int64_t sum = 0;
    inturn::Run(
        state,
        [&] {
            for (int32_t n : records) {
                if (!f.ReadEnt(n, buffer.data())) std::abort();
                sum += buffer[4];
            }
        },
        [&] {
            for (int32_t n : records) {
                if (pread(fd, buffer.data(), kRSize, off_t(n - 1) * kRSize) != kRSize) std::abort();
                sum += buffer[4];
            }
        },
        double(kReads), "ns_per_read");
    benchmark::DoNotOptimize(sum);
    close(fd);
}
BENCHMARK(BM_RecordFileRandomReadsInTurn)->Iterations(benchsize::Iterations(60));

void BM_RecordFileScanInTurn(benchmark::State& state) {
    TFile file;
    tObjectFCB f(file.path, kRSize, true);
    if (!f.Open()) std::abort();
    f.SetMaxBuf();
    const int32_t piece = f.FCB().Buf.bufsize * kRSize;
    const int fd = open(file.path.toLocal8Bit().constData(), O_RDONLY);
    if (fd < 0) std::abort();
    std::vector<unsigned char> record(kRSize), block(static_cast<size_t>(piece));
    int64_t sum = 0;
    inturn::Run(
        state,
        [&] {
            for (int32_t n = 1; n <= kRecords; ++n) {
                if (!f.ReadEnt(n, record.data())) std::abort();
                sum += record[4];
            }
        },
        [&] {
            for (off_t at = 0; at < off_t(kRecords) * kRSize;) {
                const ssize_t got = pread(fd, block.data(), size_t(piece), at);
                if (got <= 0) std::abort();
                for (ssize_t r = 0; r + kRSize <= got; r += kRSize) {
                    std::memcpy(record.data(), block.data() + r, kRSize);
                    sum += record[4];
                }
                at += got;
            }
        },
        double(kRecords), "ns_per_record");
    benchmark::DoNotOptimize(sum);
    close(fd);
}
BENCHMARK(BM_RecordFileScanInTurn)->Iterations(benchsize::Iterations(100));

}  // namespace

BENCHMARK_MAIN();
