// Reading entries of a 10,000-entry encrypted archive inside one process. One entry and 1,000
// random entries through the free routine, beside libzip used directly (the archive opened
// once, names found with zip_name_locate, entries read into a buffer); our reader opened once;
// libzip opening the archive for every entry, as a program without a kept archive would; and
// Info-ZIP's "unzip -p -P" of the 1,000 entries for scale.
// karvell-libs: storage_zip storage_files platform_win foundation platform_rtl PkgConfig::LIBZIP
#include <benchmark/benchmark.h>
#include <zip.h>

#include <QDir>
#include <QProcess>
#include <QStringList>
#include <algorithm>
#include <numeric>
#include <random>

#include "BenchSize.h"
#include "storage/zip/ZipUnit.h"

namespace {

const int kEntries = benchsize::Size(10000, 200);
const int kPicked = benchsize::Size(1000, 20);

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

// The peer: one entry read by name with libzip alone into a growing buffer.
int64_t LibzipRead(zip_t* z, const QByteArray& name, const char* password, QByteArray& buf) {
    const zip_int64_t idx = zip_name_locate(z, name.constData(), 0);
    if (idx < 0) return 0;
    zip_file_t* zf = zip_fopen_index_encrypted(z, zip_uint64_t(idx), 0, password);
    if (!zf) return 0;
    buf.clear();
    char chunk[65536];
    for (zip_int64_t n; (n = zip_fread(zf, chunk, sizeof chunk)) > 0;) buf.append(chunk, n);
    zip_fclose(zf);
    return buf.size();
}

QList<QByteArray> PickedUtf8(const TFixture& f, int count) {
    QList<QByteArray> names;
    for (int i = 0; i < count; ++i) names << f.picked[i].toUtf8();
    return names;
}

// Iteration i reads entry i of the random pick, so repeated runs touch different entries.
void BM_FreeRoutineOneEntry(benchmark::State& state) {
    TFixture& f = Fixture();
    UnzipFileEntryToStream(f.archive, f.picked[0], nullptr);  // the process's first open
    int i = 0;
    for (auto _ : state) {
        auto s = UnzipFileEntryToStream(f.archive, f.picked[i++ % kPicked], nullptr);
        benchmark::DoNotOptimize(s);
    }
}
BENCHMARK(BM_FreeRoutineOneEntry)->Unit(benchmark::kMicrosecond);

void BM_LibzipOneEntry(benchmark::State& state) {
    TFixture& f = Fixture();
    int err = 0;
    zip_t* z = zip_open(QFile::encodeName(f.archive).constData(), ZIP_RDONLY, &err);
    const QByteArray password = FrameworkArchivePassword().toLatin1();
    const QList<QByteArray> names = PickedUtf8(f, kPicked);
    QByteArray buf;
    int i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(LibzipRead(z, names[i++ % kPicked], password.constData(), buf));
    zip_discard(z);
}
BENCHMARK(BM_LibzipOneEntry)->Unit(benchmark::kMicrosecond);

void BM_FreeRoutine1000Entries(benchmark::State& state) {
    TFixture& f = Fixture();
    for (auto _ : state) {
        int64_t bytes = 0;
        for (const QString& name : f.picked) {
            auto s = UnzipFileEntryToStream(f.archive, name, nullptr);
            bytes += s ? s->Size() : 0;
        }
        benchmark::DoNotOptimize(bytes);
        state.counters["bytes"] = double(bytes);
    }
}
BENCHMARK(BM_FreeRoutine1000Entries)->Unit(benchmark::kMillisecond);

void BM_Libzip1000Entries(benchmark::State& state) {
    TFixture& f = Fixture();
    const QByteArray password = FrameworkArchivePassword().toLatin1();
    const QList<QByteArray> names = PickedUtf8(f, kPicked);
    int err = 0;
    zip_t* z = zip_open(QFile::encodeName(f.archive).constData(), ZIP_RDONLY, &err);
    QByteArray buf;
    for (auto _ : state) {
        int64_t bytes = 0;
        for (const QByteArray& name : names)
            bytes += LibzipRead(z, name, password.constData(), buf);
        benchmark::DoNotOptimize(bytes);
        state.counters["bytes"] = double(bytes);
    }
    zip_discard(z);
}
BENCHMARK(BM_Libzip1000Entries)->Unit(benchmark::kMillisecond);

// For scale: libzip 1.7 converts the time of all 10,000 entries on every open.
void BM_LibzipOpenPerEntry(benchmark::State& state) {
    TFixture& f = Fixture();
    const QByteArray password = FrameworkArchivePassword().toLatin1();
    const QByteArray path = QFile::encodeName(f.archive);
    const QList<QByteArray> names = PickedUtf8(f, kPicked);
    QByteArray buf;
    int i = 0;
    for (auto _ : state) {
        int err = 0;
        zip_t* z = zip_open(path.constData(), ZIP_RDONLY, &err);
        benchmark::DoNotOptimize(LibzipRead(z, names[i++ % kPicked], password.constData(), buf));
        zip_discard(z);
    }
}
BENCHMARK(BM_LibzipOpenPerEntry)->Unit(benchmark::kMicrosecond);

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
