// Hatching 1,000 polygons of 100 vertices with 45-degree lines at distance 1 (fill type 3):
// our hatcher (crossing search and clipping per line, entities out) beside a plain scan-line
// clipper doing the same work (per line the crossings with every edge, sorted and paired, a
// 52-byte line record per piece), and beside GEOS intersecting the same hatch lines with each
// polygon, as a plain GEOS user would write it.
// karvell-libs: cad_model PkgConfig::GEOS
#include <benchmark/benchmark.h>
#include <geos_c.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "BenchSize.h"
#include "cad/model/CAD.Hatch.h"
#include "cad/model/CadHandleTable.h"
#include "storage/files/OpenArray.h"

namespace {

const int kPolygons = benchsize::Size(1000, 20);
constexpr int kVertices = 100;

// Vertex k gets an angle inside its own sector of 3.6 degrees (k = 25 with jitter 0.5 gives 91.8),
// so the angles rise strictly and the outline runs once round the origin without crossing itself.
// The changing radius makes it jagged, so one line can cut it into several pieces. The fixed seed
// repeats the same shapes in every run.
std::vector<std::vector<tKoord>> MakePolygons() {
    std::mt19937 rng(42);
    std::uniform_real_distribution<double> r(10, 20), jitter(0.1, 0.9);
    std::vector<std::vector<tKoord>> all(kPolygons);
    for (auto& pts : all)
        for (int k = 0; k < kVertices; ++k) {
            const double a = (k + jitter(rng)) * 2 * M_PI / kVertices, rr = r(rng);
            pts.push_back({rr * std::cos(a), rr * std::sin(a)});
        }
    return all;
}

// Made at the first call and then shared, so all three benchmarks hatch the same shapes. Each
// calls this before its timed loop, which keeps the making out of the measurement.
const std::vector<std::vector<tKoord>>& Polygons() {
    static const auto all = MakePolygons();
    return all;
}

void BM_HatchPolyExtra(benchmark::State& state) {
    std::vector<tCadExtraEnt> extras;
    for (const auto& pts : Polygons()) {
        tCadExtraEnt e;
        std::memset(&e, 0, sizeof e);
        e.typ = 4;
        e.startp = pts[0];
        auto list = std::make_unique<tOpenArray>(int(sizeof(tPolyPoint)), QStringLiteral("POLY"));
        // Starts at 1 because vertex 0 is already in startp; at k = 100 the index wraps to 0, so
        // the last entry closes the outline.
        for (int k = 1; k <= kVertices; ++k) {
            tPolyPoint p{0, pts[k % kVertices].X, pts[k % kVertices].Y, 0};
            list->AddEnt(&p);
        }
        // The list is handed over to the table and the entity keeps just a handle. Copies of the
        // entity share that handle, so it is released once, through extras, after the loop.
        e.poly = CadHandles::Add(std::move(list));
        e.filltype = 3;
        e.filldist = 1;
        extras.push_back(e);
    }
    size_t pieces = 0;
    for (auto _ : state) {
        tOpenArray out(sizeof(tCadRealEnt), QStringLiteral("ENTS"));
        for (const auto& e : extras) HatchPolyExtra(e, out);
        // Overwritten in each iteration: the counter shows the pieces of one pass, not a sum.
        pieces = size_t(out.GetSize());
        benchmark::DoNotOptimize(pieces);
    }
    state.counters["pieces"] = double(pieces);
    for (auto& e : extras) ReleaseExtraHandles(e);
}
BENCHMARK(BM_HatchPolyExtra)->Unit(benchmark::kMillisecond);

// The plain peer: lines y = x + c at the hatcher's spacing across each polygon's box.
void BM_PlainScanLineClipper(benchmark::State& state) {
    const auto& polys = Polygons();
    size_t pieces = 0;
    for (auto _ : state) {
        std::vector<tCadRealEnt> out;
        std::vector<double> xs;
        for (const auto& pts : polys) {
            double x0 = 1e30, y0 = 1e30, x1 = -1e30, y1 = -1e30;
            for (const tKoord& p : pts) {
                x0 = std::min(x0, p.X), y0 = std::min(y0, p.Y);
                x1 = std::max(x1, p.X), y1 = std::max(y1, p.Y);
            }
            // Lines y = x + c whose c differs by d lie d / sqrt(2) apart, so this step gives the
            // distance 1.
            const double step = std::sqrt(2.0);
            // c runs from y0 - x1, the line through the lower right corner of the box, to y1 - x0,
            // the one through the upper left. A box from -20 to 20 both ways gives c from -40 to
            // 40, which is 57 lines.
            for (double c = y0 - (x1 - x0) - x0; c + x0 <= y1; c += step) {
                xs.clear();
                for (size_t k = 0; k < pts.size(); ++k) {
                    const tKoord& p = pts[k];
                    const tKoord& q = pts[(k + 1) % pts.size()];
                    const double fp = p.Y - p.X - c, fq = q.Y - q.X - c;
                    // A vertex exactly on the line counts as not above it. Every vertex thus has
                    // one definite side, and a closed outline changes sides an even number of
                    // times, which the pairing below relies on. Past this test fp and fq differ,
                    // so the division is never by zero.
                    if ((fp > 0) == (fq > 0)) continue;
                    // With fp = 1 and fq = -3 the crossing lies a quarter of the way from p to q.
                    xs.push_back(p.X + (q.X - p.X) * (fp / (fp - fq)));
                }
                std::sort(xs.begin(), xs.end());
                // In sorted order the crossings alternate between entering and leaving, so 0-1 and
                // 2-3 are pieces inside and 1-2 is a gap.
                for (size_t k = 0; k + 1 < xs.size(); k += 2) {
                    tCadRealEnt e;
                    std::memset(&e, 0, sizeof e);
                    e.p0 = tKoord{xs[k], xs[k] + c};
                    e.p1 = tKoord{xs[k + 1], xs[k + 1] + c};
                    e.pat = 3;
                    out.push_back(e);
                }
            }
        }
        pieces = out.size();
        benchmark::DoNotOptimize(out.data());
        // Together with the escaped data pointer this makes the compiler treat the records as
        // read, so their stores cannot be dropped.
        benchmark::ClobberMemory();
    }
    state.counters["pieces"] = double(pieces);
}
BENCHMARK(BM_PlainScanLineClipper)->Unit(benchmark::kMillisecond);

void BM_GeosIntersection(benchmark::State& state) {
    GEOSContextHandle_t h = GEOS_init_r();
    std::vector<GEOSGeometry*> polys;
    std::vector<std::array<double, 4>> boxes;
    for (const auto& pts : Polygons()) {
        GEOSCoordSequence* seq = GEOSCoordSeq_create_r(h, kVertices + 1, 2);
        double x0 = 1e30, y0 = 1e30, x1 = -1e30, y1 = -1e30;
        // GEOS wants a closed ring, hence 101 coordinates with the first repeated at the end.
        for (int k = 0; k <= kVertices; ++k) {
            const tKoord& p = pts[k % kVertices];
            GEOSCoordSeq_setXY_r(h, seq, k, p.X, p.Y);
            x0 = std::min(x0, p.X), y0 = std::min(y0, p.Y);
            x1 = std::max(x1, p.X), y1 = std::max(y1, p.Y);
        }
        // The ring takes over the sequence and the polygon the ring, so destroying the polygon
        // later frees all three.
        polys.push_back(
            GEOSGeom_createPolygon_r(h, GEOSGeom_createLinearRing_r(h, seq), nullptr, 0));
        boxes.push_back({x0, y0, x1, y1});
    }
    size_t pieces = 0;
    for (auto _ : state) {
        pieces = 0;
        for (size_t i = 0; i < polys.size(); ++i) {
            const auto [x0, y0, x1, y1] = boxes[i];
            const double w = x1 - x0, step = std::sqrt(2.0);
            // The lines y = x + c of the rising family, across the polygon's box.
            for (double c = y0 - w - x0; c + x0 <= y1; c += step) {
                GEOSCoordSequence* ls = GEOSCoordSeq_create_r(h, 2, 2);
                // Both ends reach 1 beyond the box in x, so they lie outside the polygon and no
                // piece ends early.
                GEOSCoordSeq_setXY_r(h, ls, 0, x0 - 1, x0 - 1 + c);
                GEOSCoordSeq_setXY_r(h, ls, 1, x1 + 1, x1 + 1 + c);
                GEOSGeometry* line = GEOSGeom_createLineString_r(h, ls);
                GEOSGeometry* cut = GEOSIntersection_r(h, line, polys[i]);
                // A cut in several parts counts each part, a single line counts 1. GEOSisEmpty_r
                // gives 2 on an error, so comparing with 0 leaves that out too.
                if (GEOSisEmpty_r(h, cut) == 0) pieces += size_t(GEOSGetNumGeometries_r(h, cut));
                GEOSGeom_destroy_r(h, cut);
                // Frees ls as well, which the line string took over.
                GEOSGeom_destroy_r(h, line);
            }
        }
        benchmark::DoNotOptimize(pieces);
    }
    state.counters["pieces"] = double(pieces);
    // The polygons go before the context handle that their destruction still needs.
    for (auto* g : polys) GEOSGeom_destroy_r(h, g);
    GEOS_finish_r(h);
}
BENCHMARK(BM_GeosIntersection)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
