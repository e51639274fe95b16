// karvell-libs: masterdata_articles masterdata_core
// 200,000 old article records converted in memory, record by record as the conversion run
// hands them over:
// - KFM90 -> KFM110 (the upgrade with its field check; the steps up to KFM114 are prefix
//   copies);
// - KFM60 -> KFM80 -> KFM90 -> KFM110 with the packed colour area of each record unpacked;
// beside the peers a user would compare with: a sequential copy of the same bytes, and a
// std::sort of an in-memory copy by article number. Counter: records per second.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "BenchSize.h"
#include "masterdata/articles/st_main.kfmConversions.h"

namespace {

// Sizes the record vectors of all four benchmarks and is the factor behind the records per second,
// so the conversions and the two peers handle equal record counts.
const int kRecords = benchsize::Size(200000, 1000);
const tStOldFormat kNone{};

// Numbers are scattered yet unique: 7919 shares no factor with 200,000 or 1,000, so the remainder
// hits each value below kRecords once. With 200,000 records, i = 1 gives "ABC 7919" and i = 26
// gives 205,894 % 200,000, "ABC 5894". The product is an int and would overflow a little past
// 271,000 records.
std::vector<tStKfm90> Records90() {
    std::vector<tStKfm90> v(kRecords);
    for (int i = 0; i < kRecords; ++i) {
        tStKfm90& r = v[size_t(i)];
        std::memset(static_cast<void*>(&r), 0, sizeof r);
        r.Nummer = "ABC " + QByteArray::number((i * 7919) % kRecords);
        r.b.Teilart = uint8_t(1 + i % 3);
        r.b.opti.restlaenge = i % 10 == 0 ? 1200.f : 1000.f;  // most at the default
        r.b.Gewicht = float(i) * 0.01f;
        r.b.BezeichnungLang = "Profil " + QByteArray::number(i);
    }
    return v;
}

std::vector<tStKfm71> Records71() {
    std::vector<tStKfm71> v(kRecords);
    TColourList100 colours{};
    // Fills the first twelve slots and leaves the rest value-initialised. For c = 3 the slot gets
    // art 4, "RAL9003", "ABC 4711-3" and price 3.
    for (int c = 0; c < 12; ++c) {
        colours[size_t(c)].o.art = int16_t(c + 1);
        colours[size_t(c)].o.SetBez(ShortString<16>("RAL" + QByteArray::number(9000 + c)));
        colours[size_t(c)].nummer = "ABC 4711-" + QByteArray::number(c);
        colours[size_t(c)].preis = float(c);
    }
    for (int i = 0; i < kRecords; ++i) {
        tStKfm71& r = v[size_t(i)];
        std::memset(static_cast<void*>(&r), 0, sizeof r);
        // The colours are packed while the record still carries "ABC 4711", the stem of their own
        // numbers, so PackColours meets the same record contents each time; the scattered number
        // goes in only afterwards.
        r.Nummer = "ABC 4711";
        r.b.isUTF8 = 1;
        PackColours(r, colours, nullptr);
        r.Nummer = "ABC " + QByteArray::number((i * 7919) % kRecords);
    }
    return v;
}

// Call it after the timing loop, when iterations() holds the final count; kIsRate then divides the
// total by the measured time.
void Rate(benchmark::State& state) {
    state.counters["records/s"] = benchmark::Counter(double(kRecords) * double(state.iterations()),
                                                     benchmark::Counter::kIsRate);
}

void BM_Kfm90To110(benchmark::State& state) {
    const std::vector<tStKfm90> src = Records90();
    std::vector<tStKfm> dst(kRecords);
    for (auto _ : state) {
        // A new converter per pass carries no state into the next one. Its callback accepts every
        // number, and its construction, start and end are timed with the records.
        TKfm90_110ConverterUpgrade up([](const QByteArray&) { return true; });
        up.ConvertStart(kNone, kNone, nullptr);
        for (int i = 0; i < kRecords; ++i)
            up.Convert(kNone, kNone, &src[size_t(i)], &dst[size_t(i)], nullptr, i + 1);
        up.ConvertEnd(kNone, kNone, nullptr);
        benchmark::DoNotOptimize(dst.data());
    }
    Rate(state);
}

void BM_Kfm60PackedTo110(benchmark::State& state) {
    const std::vector<tStKfm71> src = Records71();
    std::vector<tStKfm> dst(kRecords);
    for (auto _ : state) {
        TKfm71_80Converter to80;
        TKfm90_110ConverterUpgrade up([](const QByteArray&) { return true; });
        up.ConvertStart(kNone, kNone, nullptr);
        TColourList100 list;
        // The copy into r90 takes all 707 bytes, so tStKfm90 must not be smaller than this buffer.
        uint8_t r80[707];
        tStKfm90 r90;
        for (int i = 0; i < kRecords; ++i) {
            UnpackColours(src[size_t(i)], list, nullptr);
            to80.Convert(kNone, kNone, &src[size_t(i)], r80, nullptr, i + 1);
            // Zeroes the part of r90 behind the copied prefix, which the upgrade would otherwise
            // read with leftover contents.
            std::memset(static_cast<void*>(&r90), 0, sizeof r90);
            std::memcpy(static_cast<void*>(&r90), r80, sizeof r80);  // the prefix copy
            up.Convert(kNone, kNone, &r90, &dst[size_t(i)], nullptr, i + 1);
        }
        up.ConvertEnd(kNone, kNone, nullptr);
        benchmark::DoNotOptimize(dst.data());
        benchmark::DoNotOptimize(list.data());
    }
    Rate(state);
}

void BM_PeerSequentialCopy90(benchmark::State& state) {
    const std::vector<tStKfm90> src = Records90();
    std::vector<tStKfm90> dst(kRecords);
    for (auto _ : state) {
        for (int i = 0; i < kRecords; ++i)
            std::memcpy(static_cast<void*>(&dst[size_t(i)]), &src[size_t(i)], sizeof(tStKfm90));
        benchmark::DoNotOptimize(dst.data());
    }
    Rate(state);
}

void BM_PeerSortCopy90(benchmark::State& state) {
    const std::vector<tStKfm90> src = Records90();
    for (auto _ : state) {
        // The copy belongs inside the timed loop: sorting src itself would hand every pass after
        // the first an already sorted input.
        std::vector<tStKfm90> copy = src;
        std::sort(copy.begin(), copy.end(), [](const tStKfm90& a, const tStKfm90& b) {
            return a.Nummer.Compare(b.Nummer) < 0;
        });
        benchmark::DoNotOptimize(copy.data());
    }
    Rate(state);
}

}  // namespace

BENCHMARK(BM_Kfm90To110)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Kfm60PackedTo110)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeerSequentialCopy90)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeerSortCopy90)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
