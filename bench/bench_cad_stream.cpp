// Loading a drawing stream of 100,000 and 1,000,000 entities (70 % lines, 20 % 8-point polygons,
// 10 % texts) beside two plain walks over the same bytes: one copying each record out by its
// kind, one keeping every record in plain vectors (entities, extras, polygon points) whose heap
// stays from pass to pass. The load is timed without the free; freeing the drawing is timed
// apart. BM_LoadInTurn runs the load in turn with each walk, and the free in turn with the load.
// karvell-libs: cad_model storage_settings storage_xml storage_files foundation_text foundation
// platform_win platform_rtl
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <array>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "BenchSize.h"
#include "InTurn.h"
#include "cad/model/CadArray.h"
#include "cad/model/CadHandleTable.h"

namespace {

constexpr int kHeadSize = 26;
constexpr int kPointSize = 25;

const QByteArray& Drawing(int entities) {
    static std::map<int, QByteArray> made;
    QByteArray& bytes = made[entities];
    if (!bytes.isEmpty()) return bytes;
    tCadArray d(QStringLiteral("BENCH"));
    for (int i = 0; i < entities; ++i) {
        tCadRealEnt e;
        InitDefaultLineEnt(e);
        e.p0 = tKoord{double(i), 0};
        e.p1 = tKoord{double(i), 10};
        tCadExtraEnt x{};
        x.typ = EXTRA_NONE;
        if (i % 10 < 2) {
            InitCadRealEnt(e, CAD_EXTRA, 0, 1);
            x.typ = EXTRA_POLY;
            auto poly = std::make_unique<tOpenArray>(kPointSize, QStringLiteral("POLY"));
            for (int k = 0; k < 8; ++k) {
                tPolyPoint p{0, double(i + k), double(k), 0};
                poly->AddEnt(&p);
            }
            x.poly = CadHandles::Add(std::move(poly));
        } else if (i % 10 == 2) {
            InitCadRealEnt(e, CAD_EXTRA, 0, 1);
            x.typ = EXTRA_TEXT;
            x.txtstr = "Bench text";
            x.txtcharset = 'N';  // the normal stroke font
            x.txtf_h = 10;
            x.txtf_b = 2;
        }
        d.AddEnt(e, x);
    }
    TMemoryStream s;
    d.SaveToStream(s, true);
    bytes = s.Bytes();
    return bytes;
}

int Entities(const benchmark::State& state) { return int(state.range(0)); }

// One drawing loaded and freed before the timed passes: the heap they reuse, as the keeping
// walk's vectors have theirs. Without it a pass that faults every page in stands for the load at
// 1,000,000, where one pass can fill the minimum time.
void WarmHeap(const QByteArray& bytes) {
    tCadArray d(QStringLiteral("WARM"));
    TMemoryStream s(bytes);
    d.LoadFromStream(s);
}

void BM_LoadFromStream(benchmark::State& state) {
    const QByteArray& bytes = Drawing(Entities(state));
    WarmHeap(bytes);
    for (auto _ : state) {
        auto d = std::make_unique<tCadArray>(QStringLiteral("LOAD"));
        TMemoryStream s(bytes);
        benchmark::DoNotOptimize(d->LoadFromStream(s));
        benchmark::DoNotOptimize(d->GetSize());
        state.PauseTiming();
        d.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes.size());
}

// Freeing a loaded drawing: every record, extra and polygon list given back.
void BM_FreeLoadedDrawing(benchmark::State& state) {
    const QByteArray& bytes = Drawing(Entities(state));
    WarmHeap(bytes);
    for (auto _ : state) {
        state.PauseTiming();
        auto d = std::make_unique<tCadArray>(QStringLiteral("LOAD"));
        {
            TMemoryStream s(bytes);
            benchmark::DoNotOptimize(d->LoadFromStream(s));
        }
        state.ResumeTiming();
        d.reset();
    }
}

// A peer: the records walked by their kinds, each copied out and looked at, nothing kept.
[[gnu::noinline]] void CopyingWalk(const QByteArray& bytes) {
    const char* p = bytes.constData() + kHeadSize;
    const char* end = bytes.constData() + bytes.size();
    tCadRealEnt e;
    tCadExtraEnt x;
    std::array<uint8_t, kPointSize> point;
    while (p + sizeof(e) <= end) {
        std::memcpy(&e, p, sizeof(e));
        p += sizeof(e);
        benchmark::DoNotOptimize(e);
        if (e.typ != CAD_EXTRA) continue;
        std::memcpy(&x, p, sizeof(x));
        p += sizeof(x);
        benchmark::DoNotOptimize(x);
        if (x.typ != EXTRA_POLY) continue;
        for (int k = 0; k < x.anzp; ++k, p += kPointSize) {
            std::memcpy(point.data(), p, kPointSize);
            benchmark::DoNotOptimize(point);
        }
    }
}

void BM_RawRecordCopyWalk(benchmark::State& state) {
    const QByteArray& bytes = Drawing(Entities(state));
    for (auto _ : state) CopyingWalk(bytes);
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes.size());
}

// The peer of the load: the same records copied out into plain vectors (the entities, their
// extras and the polygon points) and kept until the next pass, whose vectors reuse their heap.
struct Kept {
    std::vector<tCadRealEnt> ents;
    std::vector<tCadExtraEnt> extras;
    std::vector<std::array<uint8_t, kPointSize>> points;
};

[[gnu::noinline]] void KeepingWalk(const QByteArray& bytes, Kept& kept) {
    kept.ents.clear();
    kept.extras.clear();
    kept.points.clear();
    const char* p = bytes.constData() + kHeadSize;
    const char* end = bytes.constData() + bytes.size();
    while (p + sizeof(tCadRealEnt) <= end) {
        tCadRealEnt& e = kept.ents.emplace_back();
        std::memcpy(&e, p, sizeof(e));
        p += sizeof(e);
        if (e.typ != CAD_EXTRA) continue;
        tCadExtraEnt& x = kept.extras.emplace_back();
        std::memcpy(&x, p, sizeof(x));
        p += sizeof(x);
        if (x.typ != EXTRA_POLY) continue;
        for (int k = 0; k < x.anzp; ++k, p += kPointSize)
            std::memcpy(kept.points.emplace_back().data(), p, kPointSize);
    }
    benchmark::DoNotOptimize(kept.ents.data());
    benchmark::DoNotOptimize(kept.extras.data());
    benchmark::DoNotOptimize(kept.points.data());
    benchmark::ClobberMemory();
}

void BM_RawRecordWalk(benchmark::State& state) {
    const QByteArray& bytes = Drawing(Entities(state));
    Kept kept;
    KeepingWalk(bytes, kept);  // the heap the timed passes reuse
    for (auto _ : state) KeepingWalk(bytes, kept);
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes.size());
}

// The load, then the free, each timed on its own: the nanoseconds of each.
struct LoadAndFree {
    double load = 0;
    double free = 0;
};
LoadAndFree TimedLoadAndFree(const QByteArray& bytes) {
    LoadAndFree t;
    auto d = std::make_unique<tCadArray>(QStringLiteral("LOAD"));
    TMemoryStream s(bytes);
    t.load = inturn::TimeNs([&] {
        benchmark::DoNotOptimize(d->LoadFromStream(s));
        benchmark::DoNotOptimize(d->GetSize());
    });
    t.free = inturn::TimeNs([&] { d.reset(); });
    return t;
}

// The load in turn with a peer (0 the keeping walk, 1 the copying walk), and the free in turn
// with the load (2: ours the free, the peer the load).
void BM_LoadInTurn(benchmark::State& state) {
    const QByteArray& bytes = Drawing(Entities(state));
    WarmHeap(bytes);
    Kept kept;
    KeepingWalk(bytes, kept);
    const int64_t peer = state.range(1);
    const auto ours = [&] {
        const LoadAndFree t = TimedLoadAndFree(bytes);
        return peer == 2 ? t.free : t.load;
    };
    const auto other = [&] {
        if (peer == 2) return TimedLoadAndFree(bytes).load;
        if (peer == 1) return inturn::TimeNs([&] { CopyingWalk(bytes); });
        return inturn::TimeNs([&] { KeepingWalk(bytes, kept); });
    };
    inturn::RunTimed(state, ours, other, 1e6, "ms");
}

void Sizes(benchmark::internal::Benchmark* b) {
    if (benchsize::Smoke())
        b->Arg(1000);
    else
        b->Arg(100000)->Arg(1000000);
    b->Unit(benchmark::kMillisecond);
}

}  // namespace

BENCHMARK(BM_LoadFromStream)->Apply(Sizes);
BENCHMARK(BM_RawRecordWalk)->Apply(Sizes);
BENCHMARK(BM_RawRecordCopyWalk)->Apply(Sizes);
BENCHMARK(BM_FreeLoadedDrawing)->Apply(Sizes);
BENCHMARK(BM_LoadInTurn)->Apply([](benchmark::internal::Benchmark* b) {
    for (int64_t peer : {0, 1, 2}) {
        if (benchsize::Smoke())
            b->Args({1000, peer});
        else
            b->Args({100000, peer})->Args({1000000, peer});
    }
    b->Unit(benchmark::kMillisecond)->MinTime(benchsize::Seconds(2));
});

int main(int argc, char** argv) {
    // Freed memory stays with the process, as in the XML benchmarks: the peer's vectors keep
    // their heap from pass to pass, and a drawing loaded after a freed one reuses the freed
    // heap, instead of faulting every page in again.
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    mallopt(M_MMAP_THRESHOLD, 32 << 20);  // glibc's largest: blocks above it are mapped anew
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
