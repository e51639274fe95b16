// Splitting 10,000 linear dimensions and 100,000 stroke characters into simple entities, each
// beside a loop that only appends the same number of 52-byte records to a vector and reads them
// back (the floor any splitter pays for handing its pieces out).
// karvell-libs: cad_model
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "BenchSize.h"
#include "cad/model/CAD.Routines.h"
#include "cad/model/VecCAD.h"

namespace {

const int kDims = benchsize::Size(10000, 200);
const int kTexts = benchsize::Size(10000, 200);  // of 10 characters each

std::vector<tCadExtraEnt> MakeDims() {
    std::vector<tCadExtraEnt> dims(kDims);
    for (int i = 0; i < kDims; ++i) {
        tCadExtraEnt& x = dims[size_t(i)];
        std::memset(&x, 0, sizeof x);
        x.typ = EXTRA_LINDIM;
        const double y = i * 0.5, l = 10 + i % 90;
        x.lin1 = tKoord{l, y - 5};
        x.lin1b = tKoord{l, y};
        x.lin2 = tKoord{0, y - 5};
        x.lin2b = tKoord{0, y};
        x.bemp = tKoord{l / 2, y};
        x.bemwinkel = -M_PI / 2;
        x.bemf_h = 2.5;
        x.bemf_b = 2;
        x.bemart = TBemassArt(i % 3);
        x.modus = uint8_t(i % 3);
        x.abstand = l;
        x.mass_breite = 6;
        x.bemcharset = 'P';
        x.info.tol_faktor = 0.7f;
        x.info.f_radius = 0.2f;
        x.info.f_schraegelinie = 1;
        x.bemastr.Assign(QByteArray::number(int(l)) + (i % 4 == 0 ? "\x01"
                                                                    "0,1\x01"
                                                                    "0,2"
                                                                  : ""));
    }
    return dims;
}

tCadExtraEnt MakeText(int i) {
    tCadExtraEnt t;
    std::memset(&t, 0, sizeof t);
    t.typ = EXTRA_TEXT;
    t.txtstr.Assign(QByteArray("Profil ") + QByteArray::number(100 + i % 900));
    t.txtcharset = 'N';
    t.txtf_h = 5;
    t.txtf_b = 2.5;
    t.txtwinkel = (i % 8) * 0.3;
    t.txtp = tKoord{double(i % 100), double(i / 100)};
    return t;
}

int64_t gDimEnts = 0, gTextEnts = 0;

void BM_SplitLinearDims(benchmark::State& state) {
    const auto dims = MakeDims();
    tVecCAD v(QStringLiteral("BENCH"));
    v.SetOptions(true, false, false, false, true, true);
    for (auto _ : state) {
        int64_t n = 0;
        tCadRealEnt e;
        for (const tCadExtraEnt& x : dims) {
            v.Split(x, 0, 0, 0, nullptr);
            while (v.GetNextEnt(e)) ++n;
        }
        gDimEnts = n;
        benchmark::DoNotOptimize(n);
    }
    state.counters["entities"] = double(gDimEnts);
}

void BM_SplitStrokeCharacters(benchmark::State& state) {
    std::vector<tCadExtraEnt> texts;
    for (int i = 0; i < kTexts; ++i) texts.push_back(MakeText(i));
    tVecCAD v(QStringLiteral("BENCH"));
    v.SetOptions(true, false, false, false, true, true);
    for (auto _ : state) {
        int64_t n = 0;
        tCadRealEnt e;
        for (const tCadExtraEnt& x : texts) {
            v.Split(x, 0, 0, 0, nullptr);
            while (v.GetNextEnt(e)) ++n;
        }
        gTextEnts = n;
        benchmark::DoNotOptimize(n);
    }
    state.counters["entities"] = double(gTextEnts);
}

// The peer: the same number of 52-byte records appended to a plain vector and read back, in
// the same pieces.
void EmitRecords(benchmark::State& state, int64_t total, int pieces) {
    std::vector<tCadRealEnt> list;
    tCadRealEnt e;
    std::memset(&e, 0, sizeof e);
    const int64_t per = total / pieces;
    for (auto _ : state) {
        int64_t n = 0;
        for (int p = 0; p < pieces; ++p) {
            list.clear();
            for (int64_t k = 0; k < per; ++k) {
                e.p0.X = double(k);
                list.push_back(e);
            }
            tCadRealEnt out;
            for (const tCadRealEnt& r : list) {
                out = r;
                benchmark::DoNotOptimize(out);
                ++n;
            }
        }
        benchmark::DoNotOptimize(n);
    }
}

void BM_PeerRecordsLikeDims(benchmark::State& state) {
    EmitRecords(state, gDimEnts > 0 ? gDimEnts : 200000, kDims);
}
void BM_PeerRecordsLikeTexts(benchmark::State& state) {
    EmitRecords(state, gTextEnts > 0 ? gTextEnts : 600000, kTexts);
}

}  // namespace

BENCHMARK(BM_SplitLinearDims)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeerRecordsLikeDims)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SplitStrokeCharacters)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeerRecordsLikeTexts)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
