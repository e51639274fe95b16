// Extracting 1,000 random entries of a 10,000-entry encrypted archive: our reader opened once
// against Info-ZIP's "unzip -p -P" of the same entries, in one run; and, for scale, the free
// routine that opens the archive for each of 20 entries.
// karvell-libs: storage_zip storage_files platform_win foundation platform_rtl
#include <benchmark/benchmark.h>

#include <QDir>
#include <QProcess>
#include <QStringList>
#include <algorithm>
#include <numeric>
#include <random>

#include "storage/zip/ZipUnit.h"

namespace {

constexpr int kEntries = 10000;
constexpr int kPicked = 1000;

struct TFixture {
    QString archive;
    QStringList picked;

    TFixture() {
        archive = QDir::tempPath() + QStringLiteral("/karvell_bench_zip_%1.zip").arg(kEntries);
        std::mt19937 rng(42);
        std::vector<int64_t> sizes(kEntries);
        if (!QFile::exists(archive)) {
            TQuorAbbreviaZip w;
            w.SetFileName(archive + QStringLiteral(".tmp"));
            for (int i = 0; i < kEntries; ++i) {
                QByteArray bytes(int(200 + rng() % 3000), '\0');
                // Half random, half repeated text, so deflate has work either way.
                for (qsizetype k = 0; k < bytes.size(); ++k)
                    bytes[k] = k % 2 ? char(rng()) : char('a' + k % 26);
                TMemoryStream s(bytes);
                w.AddFileFromStream(QStringLiteral("dir%1/entry%2.dat").arg(i % 50).arg(i), s);
            }
            w.SetPassword(FrameworkArchivePassword().toLatin1());
            w.DoZip();
            QFile::rename(archive + QStringLiteral(".tmp"), archive);
        }
        // Distinct entries: Info-ZIP reports a name asked for twice as not matched.
        std::vector<int> order(kEntries);
        std::iota(order.begin(), order.end(), 0);
        std::shuffle(order.begin(), order.end(), std::mt19937(7));
        for (int i = 0; i < kPicked; ++i)
            picked << QStringLiteral("dir%1/entry%2.dat").arg(order[i] % 50).arg(order[i]);
    }
};

TFixture& Fixture() {
    static TFixture f;
    return f;
}

void BM_KarvellReader(benchmark::State& state) {
    TFixture& f = Fixture();
    for (auto _ : state) {
        TQuorAbbreviaUnZip reader;
        reader.SetFileName(f.archive);
        reader.SetUsePassword(FrameworkArchivePassword());
        int64_t bytes = 0;
        for (const QString& name : f.picked) {
            auto s = reader.DoUnZipToStream(name);
            bytes += s ? s->Size() : 0;
        }
        benchmark::DoNotOptimize(bytes);
        state.counters["bytes"] = double(bytes);
    }
}
BENCHMARK(BM_KarvellReader)->Unit(benchmark::kMillisecond);

void BM_KarvellFreeRoutinePerEntry(benchmark::State& state) {
    TFixture& f = Fixture();
    for (auto _ : state) {
        int64_t bytes = 0;
        // Each call opens the archive, and libzip 1.7 converts the time of all 10,000 entries
        // on every open: 20 entries show the cost per entry.
        for (const QString& name : f.picked.mid(0, 20)) {
            auto s = UnzipFileEntryToStream(f.archive, name, nullptr);
            bytes += s ? s->Size() : 0;
        }
        benchmark::DoNotOptimize(bytes);
        state.counters["bytes"] = double(bytes);
    }
}
BENCHMARK(BM_KarvellFreeRoutinePerEntry)->Unit(benchmark::kMillisecond);

void BM_InfoZipUnzipP(benchmark::State& state) {
    TFixture& f = Fixture();
    const QStringList args =
        QStringList{"-p", "-P", FrameworkArchivePassword(), f.archive} + f.picked;
    for (auto _ : state) {
        QProcess p;
        p.start(QStringLiteral("unzip"), args);
        p.waitForFinished(-1);
        const int64_t bytes = p.readAllStandardOutput().size();
        if (p.exitCode() != 0) state.SkipWithError("unzip failed");
        state.counters["bytes"] = double(bytes);
    }
}
BENCHMARK(BM_InfoZipUnzipP)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
