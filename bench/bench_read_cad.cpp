// The drawing reader and the old drawing library.
// - 1,000 drawings read by name ("archive.qcz;FileGUID") from a zipped archive of 10,000
//   entries, each name opened on its own as previews do (the zip layer keeps the archive it
//   read last open), beside the same reads through one unzipper opened once.
// - 10,000 resolutions of 5-level library paths in directories of 1,000 entries, checked
//   against the contents files' times and sizes, beside the same in FASTMODE.
// karvell-libs: cad_files cad_model storage_zip storage_settings storage_xml storage_files
// foundation_text foundation platform_win platform_rtl
#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstring>

#include "BenchSize.h"
#include "cad/files/ReadCAD.h"
#include "cad/files/caddos.h"
#include "cad/model/CAD.Routines.h"
#include "platform/win/WinPath.h"
#include "storage/zip/ZipUnit.h"

namespace {

// Both pairs of sizes give a stride of kEntries / kReads = 10, so the reads spread over the whole
// archive (entries 0, 10, ... 9990). Keep kEntries at least kReads: a stride of 0 would read entry
// 0 each time.
const int kEntries = benchsize::Size(10000, 100);
const int kReads = benchsize::Size(1000, 10);

// The number in upper-case hex, zero-padded to 32 digits: 30 gives thirty zeros, then 1E. Writing
// and reading both build their entry names here, so the two sides must keep agreeing on it.
QString Guid(int i) { return QStringLiteral("%1").arg(i, 32, 16, QLatin1Char('0')).toUpper(); }

// A drawing as raw struct bytes: the head, then 20 entities. h.Count, the loop bound and the 20 in
// both benchmarks' totals must change together. The seed sets the coordinates apart: seed 5, k 3
// is a line from (5, 3) to (8, 10).
QByteArray Drawing(int seed) {
    tCadStoredHead h{};
    h.Count = 20;
    h.Version = -4;
    QByteArray bytes(reinterpret_cast<const char*>(&h), sizeof h);
    for (int k = 0; k < 20; ++k) {
        tCadRealEnt e;
        // Clears the padding too, since the whole struct goes out byte for byte.
        std::memset(&e, 0, sizeof e);
        e.col = 1;
        e.p0 = tKoord{double(seed), double(k)};
        e.p1 = tKoord{double(seed + k), 10.0};
        bytes.append(reinterpret_cast<const char*>(&e), sizeof e);
    }
    return bytes;
}

struct Archive {
    QTemporaryDir dir;
    QString file;
    Archive() {
        file = dir.path() + QStringLiteral("/bench.qcz");
        TQuorAbbreviaZip zip;
        zip.SetFileName(file);
        zip.SetPassword(FrameworkArchivePassword().toLatin1());
        for (int i = 0; i < kEntries; ++i) {
            TMemoryStream s(Drawing(i));
            s.SetPosition(0);
            zip.AddFileFromStream(Guid(i), s);
        }
        zip.DoZip();
    }
};

// Built on the first call, which both benchmarks make ahead of their timed loop, then shared; the
// temporary directory goes when the process ends.
Archive& TheArchive() {
    static Archive a;
    return a;
}

int64_t ReadAll(tReadCAD& r) {
    int64_t n = 0;
    tCadRealEnt e;
    tCadExtraEnt x;
    while (r.GetNextEnt(e, x)) ++n;
    return n;
}

void BM_LoadFromNames(benchmark::State& state) {
    Archive& a = TheArchive();
    for (auto _ : state) {
        int64_t n = 0;
        for (int i = 0; i < kReads; ++i) {
            tReadCAD r;
            // A failed open adds nothing to n, so it shows up in the total below: 1,000 reads must
            // give 20,000 entities.
            if (r.OpenFile(a.file + QLatin1Char(';') + Guid(i * (kEntries / kReads))))
                n += ReadAll(r);
        }
        if (n != int64_t(kReads) * 20) state.SkipWithError("drawings missing");
        benchmark::DoNotOptimize(n);
    }
}

void BM_OneOpenReader(benchmark::State& state) {
    Archive& a = TheArchive();
    for (auto _ : state) {
        // Inside the timed loop, so each iteration pays for one opening of the archive, spread
        // over kReads reads.
        TQuorAbbreviaUnZip unzip;
        unzip.SetFileName(a.file);
        unzip.SetUsePassword(FrameworkArchivePassword());
        int64_t n = 0;
        for (int i = 0; i < kReads; ++i) {
            std::unique_ptr<TMemoryStream> s = unzip.DoUnZipToStream(Guid(i * (kEntries / kReads)));
            // Declared after s, so it is destroyed first and its stream outlives it.
            tReadCAD r;
            if (s && r.OpenStream(s.get(), false)) n += ReadAll(r);
        }
        if (n != int64_t(kReads) * 20) state.SkipWithError("drawings missing");
        benchmark::DoNotOptimize(n);
    }
}

const int kDirEntries = benchsize::Size(1000, 50);
constexpr int kLevels = 4;  // directories above the file: 5-level paths
const int kResolutions = benchsize::Size(10000, 100);

struct Library {
    QTemporaryDir dir;
    Library() {
        QDir(dir.path()).mkpath(QStringLiteral("LIB/INHALT"));
        QDir(dir.path()).mkpath(QStringLiteral("LIB/DATEIEN"));
        for (int level = 0; level <= kLevels; ++level) {
            QByteArray bytes;
            auto add = [&](const QString& name, uint8_t attr, int32_t number) {
                tCadDirEnt e;
                std::memset(&e, 0, sizeof e);
                SetCadDirEntName(e, name);
                e.attr = attr;
                e.number = number;
                bytes.append(reinterpret_cast<const char*>(&e), sizeof e);
            };
            // The deepest level has no directories, so its files start at F0000 and each name
            // Resolve asks for exists there.
            const int dirs = level < kLevels ? 10 : 0;
            for (int j = 0; j < dirs; ++j)
                add(QStringLiteral("D%1").arg(j), 2, j == 0 ? level + 1 : 100 + level * 10 + j);
            for (int j = dirs; j < kDirEntries; ++j)
                add(QStringLiteral("F%1").arg(j, 4, 10, QLatin1Char('0')), 0, level * 1000 + j);
            QFile f(dir.path() +
                    QStringLiteral("/LIB/INHALT/INH%1.DAT").arg(level, 4, 10, QLatin1Char('0')));
            f.open(QIODevice::WriteOnly);
            f.write(bytes);
        }
        // Resolve opens its library as Y:\LIB, so this mapping must stand before the tCadDos is
        // made.
        SetWinDriveRoot(QLatin1Char('Y'), dir.path());
    }
};

Library& TheLibrary() {
    static Library l;
    return l;
}

void Resolve(benchmark::State& state, bool fast) {
    // Called for its effects alone: the contents files and the drive.
    TheLibrary();
    tCadDos lib(QStringLiteral("Y:\\LIB"), QString(), false, 2, QStringLiteral("CAD"), false);
    lib.FASTMODE = fast;
    QStringList paths;
    // Built ahead of the timing. The names wrap round the directory: i = 1234 asks for F0234, so
    // each file comes up ten times at full size.
    for (int i = 0; i < kResolutions; ++i)
        paths << QStringLiteral("\\D0\\D0\\D0\\D0\\F%1")
                     .arg(i % kDirEntries, 4, 10, QLatin1Char('0'));
    for (auto _ : state) {
        int ok = 0;
        QString file;
        for (const QString& p : paths) ok += lib.exGetDosName(p, file) == 0 ? 1 : 0;
        if (ok != kResolutions) state.SkipWithError("paths not resolved");
        benchmark::DoNotOptimize(file);
    }
    lib.FASTMODE = false;
}

void BM_ResolvePaths(benchmark::State& state) { Resolve(state, false); }
void BM_ResolvePathsFastMode(benchmark::State& state) { Resolve(state, true); }

}  // namespace

// An iteration is the whole batch, so with 1,000 reads the milliseconds shown are also
// microseconds per drawing.
BENCHMARK(BM_LoadFromNames)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OneOpenReader)->Unit(benchmark::kMillisecond);
// Here an iteration is kResolutions paths: 5 ms over 10,000 would be 0.5 microseconds each.
BENCHMARK(BM_ResolvePaths)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ResolvePathsFastMode)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
