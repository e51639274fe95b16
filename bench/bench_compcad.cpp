// Composite drawings: applying a transformation list (scale, rotation, move) to 1M lines beside
// plain loops over records of the same layout (the three entries one after another, and one
// composed 2x3 matrix), and resolving 10k references to a 100-entity block beside a plain loop
// copying and moving the block's records per reference.
// karvell-libs: cad_model
#include <benchmark/benchmark.h>

#include <cmath>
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

// The list applied: a scaling about (kCx, kCy), a rotation about it, a move by (0.5, -0.5).
constexpr double kScale = 1.001, kTurn = 0.3, kCx = 10, kCy = 10;

void BM_ApplyFuncs(benchmark::State& state) {
    tCompCad c(QStringLiteral("C"));
    tCadExtraEnt none;
    InitCadExtraEnt(none);
    none.typ = 9;
    for (int i = 0; i < kLines; ++i) {
        tCadRealEnt e = Line(i);
        c.AddEnt(e, none);
    }
    c.AddScale(false, false, kCx, kCy, kScale, kScale);
    c.AddRotation(true, kCx, kCy, kTurn, 0.05);
    c.AddMove(true, 0.5, -0.5);
    for (auto _ : state) {
        c.ApplyFuncs();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kLines);
}
BENCHMARK(BM_ApplyFuncs)->Unit(benchmark::kMillisecond);

// Both points of the same 52-byte records, lying side by side in a vector, moved as moved says:
// the bytes ApplyFuncs reads and writes.
template <class Move>
void MoveRecords(benchmark::State& state, Move moved) {
    std::vector<tCadRealEnt> recs;
    recs.reserve(size_t(kLines));
    for (int i = 0; i < kLines; ++i) recs.push_back(Line(i));
    for (auto _ : state) {
        for (tCadRealEnt& r : recs) {
            r.p0 = moved(r.p0);
            r.p1 = moved(r.p1);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kLines);
}

// The peer: the three entries composed into one 2x3 matrix.
void BM_AffineLoop(benchmark::State& state) {
    const double s = kScale, c = std::cos(kTurn), n = std::sin(kTurn), cx = kCx, cy = kCy;
    // x' = cx + (x - cx) s c + (y - cy) s n + 0.5, y' = cy - (x - cx) s n + (y - cy) s c - 0.5
    const double m00 = s * c, m01 = s * n, m10 = -s * n, m11 = s * c;
    const double t0 = cx - m00 * cx - m01 * cy + 0.5, t1 = cy - m10 * cx - m11 * cy - 0.5;
    MoveRecords(state, [&](tKoord p) {
        return tKoord{m00 * p.X + m01 * p.Y + t0, m10 * p.X + m11 * p.Y + t1};
    });
}
BENCHMARK(BM_AffineLoop)->Unit(benchmark::kMillisecond);

// The peer doing the same work: each point through the three entries in turn (scale about the
// centre, rotation about it, move); its bits are those of ApplyFuncs, where one composed matrix
// rounds otherwise.
void BM_StepsLoop(benchmark::State& state) {
    const double s = kScale, c = std::cos(kTurn), n = std::sin(kTurn), cx = kCx, cy = kCy;
    MoveRecords(state, [&](tKoord p) {
        p = tKoord{cx + (p.X - cx) * s, cy + (p.Y - cy) * s};
        const double dx = p.X - cx, dy = p.Y - cy;
        p = tKoord{cx + dx * c + dy * n, cy - dx * n + dy * c};
        return tKoord{p.X + 0.5, p.Y - 0.5};
    });
}
BENCHMARK(BM_StepsLoop)->Unit(benchmark::kMillisecond);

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

// The peer: per reference a new vector of the block's records, each copied, given the
// reference's mark, layer and block, and moved as the reference says: turned by its angle about
// the base point, then moved to the insertion point.
void BM_CopyTransformRecords(benchmark::State& state) {
    std::vector<tCadRealEnt> block(kBlockEnts);
    for (int i = 0; i < kBlockEnts; ++i) block[size_t(i)] = Line(i);
    int64_t ents = 0;
    for (auto _ : state) {
        for (int i = 0; i < kRefs; ++i) {
            const double dx = double(i), dy = 2.0 * i, a = (i % 2) ? 0.25 : 0;
            const double c = std::cos(a), s = std::sin(a);
            const auto moved = [&](tKoord p) {
                return tKoord{p.X * c + p.Y * s + dx, -p.X * s + p.Y * c + dy};
            };
            std::vector<tCadRealEnt> out;
            out.reserve(block.size());
            for (const tCadRealEnt& b : block) {
                tCadRealEnt& e = out.emplace_back(b);
                e.mark = 0;
                e.layer = 0;
                e.block = 0;
                e.p0 = moved(b.p0);
                e.p1 = moved(b.p1);
            }
            benchmark::DoNotOptimize(out.data());
            ents += int64_t(out.size());
        }
    }
    state.SetItemsProcessed(ents);
}
BENCHMARK(BM_CopyTransformRecords)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
