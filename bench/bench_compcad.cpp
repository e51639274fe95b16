// Composite drawings: applying a transformation list (scale, rotation, move) to 1M lines
// beside a plain 2x3 affine loop over the same points, and resolving 10k references to a
// 100-entity block beside memcpy of as many entity records.
// karvell-libs: cad_model
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "BenchSize.h"
#include "cad/model/CAD.CompCad.h"

namespace {

const int kLines = benchsize::Size(1000000, 1000);
const int kRefs = benchsize::Size(10000, 100);
constexpr int kBlockEnts = 100;

tCadRealEnt Line(int i) {
    tCadRealEnt e;
    InitCadRealEnt(e, CAD_LINE, 3, 1);
    e.p0 = tKoord{double(i % 1000), double(i / 1000)};
    e.p1 = tKoord{double(i % 1000) + 0.5, double(i / 1000) + 0.25};
    return e;
}

void BM_ApplyFuncs(benchmark::State& state) {
    tCompCad c(QStringLiteral("C"));
    tCadExtraEnt none;
    InitCadExtraEnt(none);
    none.typ = 9;
    for (int i = 0; i < kLines; ++i) {
        tCadRealEnt e = Line(i);
        c.AddEnt(e, none);
    }
    c.AddScale(false, false, 10, 10, 1.001, 1.001);
    c.AddRotation(true, 10, 10, 0.3, 0.05);
    c.AddMove(true, 0.5, -0.5);
    for (auto _ : state) {
        c.ApplyFuncs();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kLines);
}
BENCHMARK(BM_ApplyFuncs)->Unit(benchmark::kMillisecond);

// The peer: the three entries composed into one 2x3 matrix over the same 2M points.
void BM_AffineLoop(benchmark::State& state) {
    std::vector<double> pts;
    pts.reserve(size_t(kLines) * 4);
    for (int i = 0; i < kLines; ++i) {
        const tCadRealEnt e = Line(i);
        const tKoord a = e.p0, b = e.p1;
        pts.insert(pts.end(), {a.X, a.Y, b.X, b.Y});
    }
    const double s = 1.001, c = std::cos(0.3), n = std::sin(0.3), cx = 10, cy = 10;
    // x' = cx + (x - cx) s c + (y - cy) s n + 0.5, y' = cy - (x - cx) s n + (y - cy) s c - 0.5
    const double m00 = s * c, m01 = s * n, m10 = -s * n, m11 = s * c;
    const double t0 = cx - m00 * cx - m01 * cy + 0.5, t1 = cy - m10 * cx - m11 * cy - 0.5;
    for (auto _ : state) {
        for (size_t i = 0; i < pts.size(); i += 2) {
            const double x = pts[i], y = pts[i + 1];
            pts[i] = m00 * x + m01 * y + t0;
            pts[i + 1] = m10 * x + m11 * y + t1;
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kLines);
}
BENCHMARK(BM_AffineLoop)->Unit(benchmark::kMillisecond);

void BM_SolveBlockRefs(benchmark::State& state) {
    tCompCad d(QStringLiteral("D"));
    auto def = std::make_unique<tCompCad>(QStringLiteral("B"));
    tCadExtraEnt none;
    InitCadExtraEnt(none);
    none.typ = 9;
    for (int i = 0; i < kBlockEnts; ++i) {
        tCadRealEnt e = Line(i);
        def->AddEnt(e, none);
    }
    d.AddBlock(QStringLiteral("B"), tKoord{0, 0}, AddCompCadHandle(std::move(def)));
    tCadRealEnt ref;
    InitCadRealEnt(ref, CAD_EXTRA, 3, 1);
    tCadExtraEnt x;
    InitCadExtraEnt(x);
    x.typ = EXTRA_BLOCK;
    x.blockbez = "B";
    x.blockfakx = 1;
    x.blockfaky = 1;
    int64_t ents = 0;
    for (auto _ : state) {
        tBlockSolveBudget st;
        for (int i = 0; i < kRefs; ++i) {
            x.blockins = tKoord{double(i), 2.0 * i};
            x.blockdreh = (i % 2) ? 0.25 : 0;
            auto r = d.Solve(ref, x, true, st);
            ents += r->GetSize();
        }
    }
    state.SetItemsProcessed(ents);
}
BENCHMARK(BM_SolveBlockRefs)->Unit(benchmark::kMillisecond);

// The peer: copying as many 52-byte entity records.
void BM_MemcpyRecords(benchmark::State& state) {
    std::vector<tCadRealEnt> block(kBlockEnts);
    for (int i = 0; i < kBlockEnts; ++i) block[size_t(i)] = Line(i);
    std::vector<tCadRealEnt> out(size_t(kRefs) * kBlockEnts);
    for (auto _ : state) {
        for (int i = 0; i < kRefs; ++i)
            std::memcpy(&out[size_t(i) * kBlockEnts], block.data(),
                        sizeof(tCadRealEnt) * kBlockEnts);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kRefs * kBlockEnts);
}
BENCHMARK(BM_MemcpyRecords)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
