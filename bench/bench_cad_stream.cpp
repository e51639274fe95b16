// Loading a drawing stream of 1,000,000 entities (70 % lines, 20 % 8-point polygons, 10 % texts)
// beside the plainest walk over the same bytes: each record copied out into plain vectors.
// karvell-libs: cad_model storage_settings storage_xml storage_files foundation_text foundation
// platform_win platform_rtl
#include <benchmark/benchmark.h>

#include <array>
#include <cstring>
#include <memory>
#include <vector>

#include "BenchSize.h"
#include "cad/model/CadArray.h"
#include "cad/model/CadHandleTable.h"

namespace {

const int kEntities = benchsize::Size(1000000, 1000);

const QByteArray& Drawing() {
    static const QByteArray bytes = [] {
        tCadArray d(QStringLiteral("BENCH"));
        for (int i = 0; i < kEntities; ++i) {
            tCadRealEnt e;
            InitDefaultLineEnt(e);
            e.p0 = tKoord{double(i), 0};
            e.p1 = tKoord{double(i), 10};
            tCadExtraEnt x{};
            x.typ = EXTRA_NONE;
            if (i % 10 < 2) {
                InitCadRealEnt(e, CAD_EXTRA, 0, 1);
                x.typ = EXTRA_POLY;
                auto poly = std::make_unique<tOpenArray>(25, QStringLiteral("POLY"));
                for (int k = 0; k < 8; ++k) {
                    tPolyPoint p{0, double(i + k), double(k), 0};
                    poly->AddEnt(&p);
                }
                x.poly = CadHandles::Add(std::move(poly));
            } else if (i % 10 == 2) {
                InitCadRealEnt(e, CAD_EXTRA, 0, 1);
                x.typ = EXTRA_TEXT;
                x.txtcharset = 'N';
                x.txtstr = "Bench text";
                x.txtcharset = 'N';  // the normal stroke font
                x.txtf_h = 10;
                x.txtf_b = 2;
            }
            d.AddEnt(e, x);
        }
        TMemoryStream s;
        d.SaveToStream(s, true);
        return s.Bytes();
    }();
    return bytes;
}

void BM_LoadFromStream(benchmark::State& state) {
    const QByteArray& bytes = Drawing();
    for (auto _ : state) {
        TMemoryStream s(bytes);
        tCadArray d(QStringLiteral("LOAD"));
        benchmark::DoNotOptimize(d.LoadFromStream(s));
        benchmark::DoNotOptimize(d.GetSize());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes.size());
}

// Freeing a loaded drawing: every record, extra and polygon list given back.
void BM_FreeLoadedDrawing(benchmark::State& state) {
    const QByteArray& bytes = Drawing();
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

// The peer: the same records walked by their kinds and copied out into plain vectors (the
// entities, their extras and the polygon points), kept until the next pass.
void BM_RawRecordWalk(benchmark::State& state) {
    const QByteArray& bytes = Drawing();
    for (auto _ : state) {
        const char* p = bytes.constData() + 26;
        const char* end = bytes.constData() + bytes.size();
        std::vector<tCadRealEnt> ents;
        std::vector<tCadExtraEnt> extras;
        std::vector<std::array<uint8_t, 25>> points;
        while (p + 52 <= end) {
            tCadRealEnt& e = ents.emplace_back();
            std::memcpy(&e, p, 52);
            p += 52;
            if (e.typ == CAD_EXTRA) {
                tCadExtraEnt& x = extras.emplace_back();
                std::memcpy(&x, p, 384);
                p += 384;
                if (x.typ == EXTRA_POLY)
                    for (int k = 0; k < x.anzp; ++k, p += 25)
                        std::memcpy(points.emplace_back().data(), p, 25);
            }
        }
        benchmark::DoNotOptimize(ents.data());
        benchmark::DoNotOptimize(extras.data());
        benchmark::DoNotOptimize(points.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes.size());
}

}  // namespace

BENCHMARK(BM_LoadFromStream)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawRecordWalk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FreeLoadedDrawing)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
