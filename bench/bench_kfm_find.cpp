// Finding article numbers in a 100,000-article file: the article file's FindEnt (the per-thread
// cursor with its page cache and the article key comparison) beside std::lower_bound straight
// over the mapped 708-byte records in the same key order, with and without copying the record
// found out. And the article's sub-files whose key holds a colour, a GUID or a field a search
// may leave out (colour entries, restrictions, auxiliary systems, base-body and placeholder
// replacements) at 10,000, 200,000 and 2,000,000 records: FindEnt with the file's key named
// and, as before, through a Gleich per probe (the old compare), each in turn with
// lower_bound over the mapped records with the same compare written plainly.
// clang-format off
// karvell-libs: masterdata_articles masterdata_core storage_settings storage_files storage_xml cad_files foundation_text foundation platform_win platform_rtl
// clang-format on
#include <benchmark/benchmark.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <vector>

#include "BenchSize.h"
#include "InTurn.h"
#include "masterdata/articles/KfmDiscountGroups.h"
#include "masterdata/articles/KfmRecord.h"
#include "masterdata/articles/KfmReplacements.h"
#include "masterdata/articles/Oberfl.h"
#include "masterdata/articles/st_main.kfm.h"
#include "masterdata/articles/st_main.kfmColorEntries.h"
#include "masterdata/articles/test_KfmOldCompares.h"
#include "storage/files/OpenArray.h"

namespace {

const int kArticles = benchsize::Size(100000, 2000);
const int kLookups = benchsize::Size(100000, 2000);

QByteArray ArticleKey(int i) {
    return QByteArray("A") + QByteArray::number(i).rightJustified(7, '0');
}

struct TData {
    QTemporaryDir dir;
    std::unique_ptr<tFileKfm> kfm;
    QFile file;
    const unsigned char* mapped = nullptr;
    std::vector<tStKey> queries;

    TData() {
        StammBackupsDisabled = true;
        {
            // The article file opens with its sub-entry files (colours, sub-articles, ...): they
            // are there, empty.
            tFileKfm f(dir.path());
            f.CreateFile();
        }
        kfm = std::make_unique<tFileKfm>(dir.path());
        {
            QFile out(kfm->GetFileName());
            out.open(QIODevice::WriteOnly);
            std::vector<tStKfm> recs(kArticles);
            for (int i = 0; i < kArticles; ++i) {
                std::memset(static_cast<void*>(&recs[size_t(i)]), 0, sizeof(tStKfm));
                recs[size_t(i)].Nummer = ArticleKey(i);
            }
            out.write(reinterpret_cast<const char*>(recs.data()),
                      qint64(recs.size() * sizeof(tStKfm)));
        }
        file.setFileName(kfm->GetFileName());
        file.open(QIODevice::ReadOnly);
        mapped = file.map(0, file.size());
        for (int i = 0; i < kLookups; ++i)
            queries.emplace_back(ArticleKey(int((int64_t(i) * 7919 + 13) % kArticles)));
    }
};

TData& Data() {
    static TData data;
    return data;
}

void BM_KfmFindEnt(benchmark::State& state) {
    TData& d = Data();
    for (auto _ : state) {
        int64_t found = 0;
        for (const tStKey& k : d.queries) {
            tStKfm probe;
            std::memset(static_cast<void*>(&probe), 0, sizeof probe);
            probe.Nummer = k;
            found += d.kfm->tStammFile::FindEnt(&probe, false) != nullptr;
        }
        if (found != kLookups) state.SkipWithError("articles missing");
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * kLookups);
}
BENCHMARK(BM_KfmFindEnt)->Unit(benchmark::kMillisecond);

// The peer: the first record whose number is not below the key, by its length-prefixed bytes;
// with copy, the record found is also copied out, as FindEnt answers a copy.
void MappedLowerBound(benchmark::State& state, bool copy) {
    TData& d = Data();
    const size_t rs = sizeof(tStKfm);
    std::vector<uint32_t> index(kArticles);
    for (uint32_t i = 0; i < uint32_t(kArticles); ++i) index[i] = i;
    auto record = [&](uint32_t n) { return reinterpret_cast<const tStKfm*>(d.mapped + n * rs); };
    tStKfm answer;
    for (auto _ : state) {
        int64_t found = 0;
        for (const tStKey& k : d.queries) {
            const QByteArrayView want = k.View();
            const auto it = std::lower_bound(
                index.begin(), index.end(), want, [&](uint32_t n, QByteArrayView w) {
                    return TShortString::CompareBytes(record(n)->Nummer.View(), w) < 0;
                });
            if (it != index.end() &&
                TShortString::CompareBytes(record(*it)->Nummer.View(), want) == 0) {
                ++found;
                if (copy) {
                    std::memcpy(static_cast<void*>(&answer), record(*it), rs);
                    benchmark::DoNotOptimize(answer);
                }
            }
        }
        if (found != kLookups) state.SkipWithError("articles missing");
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * kLookups);
}

void BM_MappedLowerBound(benchmark::State& state) { MappedLowerBound(state, false); }
BENCHMARK(BM_MappedLowerBound)->Unit(benchmark::kMillisecond);

void BM_MappedLowerBoundCopied(benchmark::State& state) { MappedLowerBound(state, true); }
BENCHMARK(BM_MappedLowerBoundCopied)->Unit(benchmark::kMillisecond);

// ---- the sub-files ---------------------------------------------------------------------------

int32_t Sign2(int c) { return c < 0 ? -2 : (c > 0 ? 2 : 0); }

// The compares written plainly: the fields in turn, the texts read in place, a GUID by its
// fields (the order of its text), a colour by CompareOberflKey (its texts decoded).
int32_t GuidTexts(const TGUID& a, const TGUID& b) {
    if (a.D1 != b.D1) return a.D1 < b.D1 ? -2 : 2;
    if (a.D2 != b.D2) return a.D2 < b.D2 ? -2 : 2;
    if (a.D3 != b.D3) return a.D3 < b.D3 ? -2 : 2;
    return Sign2(std::memcmp(a.D4, b.D4, 8));
}
int32_t PlainColourEntry(const TKfmColorEntryRec& x, const TKfmColorEntryRec& y) {
    int32_t c = CompareSearchKey(x.kfmKey.View(), y.kfmKey.View());
    if (c == 0) c = CompareSearchKey(x.key.View(), y.key.View());
    if (c == 0) c = Sign2(CompareOberflKey(x.color, y.color));
    if (c == 0) c = Sign2(int32_t(x.fromAmountId) - int32_t(y.fromAmountId));
    if (c == 0) c = Sign2(int32_t(x.verbundKennzeichnung) - int32_t(y.verbundKennzeichnung));
    return c;
}
int32_t PlainRestriction(const tStKfmRestrictions& x, const tStKfmRestrictions& y) {
    int32_t c = CompareSearchKey(x.Hersteller.View(), y.Hersteller.View());
    if (c == 0) c = CompareSearchKey(x.Nummer.View(), y.Nummer.View());
    if (c == 0) c = Sign2(CompareOberflKey(x.Farbe, y.Farbe));
    return c;
}
int32_t PlainAuxiliarySystem(const tStAuxiliarySystem& x, const tStAuxiliarySystem& y) {
    int32_t c = CompareSearchKey(x.kfmKey.View(), y.kfmKey.View());
    if (c == 0) c = CompareSearchKey(x.kfmArticleKey.View(), y.kfmArticleKey.View());
    if (c == 0 && !y.system.IsEmpty()) c = CompareSearchKey(x.system.View(), y.system.View());
    return c;
}
int32_t PlainBaseBody(const TKfmBaseBodyReplacementRec& x, const TKfmBaseBodyReplacementRec& y) {
    const int32_t r = CompareSearchKey(x.KfmKey.View(), y.KfmKey.View());
    if (r != 0 || y.IgnoredBaseBody.IsEmpty()) return r;
    return GuidTexts(x.IgnoredBaseBody, y.IgnoredBaseBody);
}
int32_t PlainPlaceholder(const TKfmPlaceholderReplacementRec& x,
                         const TKfmPlaceholderReplacementRec& y) {
    const int32_t r = CompareSearchKey(x.KfmKey.View(), y.KfmKey.View());
    if (r != 0 || y.IgnoredPlaceholderGUID.IsEmpty()) return r;
    if (x.IgnoredPlaceholder != y.IgnoredPlaceholder) {
        if (y.IgnoredPlaceholder == 0) return 1;
        return x.IgnoredPlaceholder < y.IgnoredPlaceholder ? -2 : 2;
    }
    return GuidTexts(x.IgnoredPlaceholderGUID, y.IgnoredPlaceholderGUID);
}

// The file's records searched as before its key was named: a Gleich call per probe.
template <typename R>
class GleichFile : public tStammFile {
public:
    GleichFile(const QString& path, const QString& name, int32_t (*compare)(const R&, const R&))
        : tStammFile(path, name, int32_t(sizeof(R))), fCompare(compare) {}
    int32_t Gleich(const void* a, const void* b) override {
        return fCompare(*static_cast<const R*>(a), *static_cast<const R*>(b));
    }

private:
    int32_t (*fCompare)(const R&, const R&);
};

TGUID GuidOf(uint32_t n, uint8_t tail) {
    TGUID g;
    g.D1 = 0x10000000u + n * 2654435761u % 0x70000000u;
    g.D2 = uint16_t(n);
    g.D4[7] = tail;
    return g;
}

QByteArray Numbered(const char* prefix, uint32_t n) {
    return QByteArray(prefix) + QByteArray::number(n).rightJustified(7, '0');
}

// A group of records per article, in the file's order; a miss differs from a record of the
// group in its last field.
struct TColourGroup {
    std::vector<t1Oberfl> colours;
    TColourGroup() {
        const auto text = [](int16_t art, const QByteArray& t) {
            t1Oberfl o{};
            o.art = art;
            o.body[0] = uint8_t(t.size());
            std::memcpy(o.body + 1, t.constData(), size_t(t.size()));
            return o;
        };
        const auto guid = [](int16_t art, const TGUID& g) {
            t1Oberfl o{};
            o.art = art;
            o.SetId(g);
            return o;
        };
        colours = {text(4, "1015"),    text(4, "7016"),    text(4, "9016"),
                   text(18, ""),       text(102, "Eiche"), text(102, "nussbaum"),
                   text(153, "DB703"), text(153, "e6 EV1")};
        colours[3] = guid(18, GuidOf(7, 1));
        std::sort(colours.begin(), colours.end(),
                  [](const t1Oberfl& a, const t1Oberfl& b) { return CompareOberflKey(a, b) < 0; });
    }
};

template <typename R>
struct TSubFile {
    int32_t (*compare)(const R&, const R&);  // the peer's
    int32_t (*old)(const R&, const R&);      // the file's before
    std::function<std::unique_ptr<tStammFile>(const QString& path)> make;
    uint32_t group;                                         // records per article
    std::function<R(uint32_t article, uint32_t i)> record;  // i < group
    std::function<R(const R& hit)> miss;
    bool searchFirst = false;
};

// The files' records and their probes, three of four a hit.
template <typename R>
struct TSubData {
    QTemporaryDir dir;
    std::unique_ptr<tStammFile> named, gleich;
    QFile file;
    const R* mapped = nullptr;
    uint32_t count = 0;
    std::vector<R> probes;
    bool ok = true;

    TSubData(const TSubFile<R>& kind, uint32_t records) {
        StammBackupsDisabled = true;
        const QString path = dir.path() + QLatin1Char('/');
        named = kind.make(path);
        const uint32_t articles = std::max<uint32_t>(1, records / kind.group);
        count = articles * kind.group;
        {
            QFile out(named->GetFileName());
            ok &= out.open(QIODevice::WriteOnly);
            std::vector<R> chunk;
            for (uint32_t a = 0; a < articles; ++a) {
                for (uint32_t i = 0; i < kind.group; ++i) chunk.push_back(kind.record(a, i));
                if (chunk.size() >= 65536 || a + 1 == articles) {
                    ok &= out.write(reinterpret_cast<const char*>(chunk.data()),
                                    qint64(chunk.size() * sizeof(R))) ==
                          qint64(chunk.size() * sizeof(R));
                    chunk.clear();
                }
            }
            ok &= out.flush();
        }
        gleich = std::make_unique<GleichFile<R>>(path, QFileInfo(named->GetFileName()).fileName(),
                                                 kind.old);
        file.setFileName(named->GetFileName());
        ok &= file.open(QIODevice::ReadOnly);
        mapped = reinterpret_cast<const R*>(file.map(0, file.size()));
        ok &= mapped != nullptr;
        std::mt19937 rng(7);
        for (int i = 0; i < (1 << 16); ++i) {
            const R& hit = mapped[rng() % count];
            probes.push_back(rng() % 4 == 0 ? kind.miss(hit) : hit);
        }
        // The order is the compare's.
        for (uint32_t n = 1; ok && n < count; ++n) ok &= kind.compare(mapped[n - 1], mapped[n]) < 0;
    }
};

// One file's records at a time: the largest take 432 MB.
template <typename R>
TSubData<R>* SubData(const TSubFile<R>& kind, uint32_t records, benchmark::State& state) {
    static std::unique_ptr<TSubData<R>> data;
    static uint32_t size = 0;
    static const TSubFile<R>* of = nullptr;
    if (!data || size != records || of != &kind) {
        data.reset();
        data = std::make_unique<TSubData<R>>(kind, records);
        size = records;
        of = &kind;
    }
    if (!data->ok) {
        state.SkipWithError("the records could not be written in order");
        return nullptr;
    }
    return data.get();
}

// range(0): records; range(1): 0 the key named (after), 1 the old compare as Gleich per probe
// (before); each in turn with lower_bound over the mapping, the hit copied out by both.
template <typename R>
void SubFileBesideLowerBound(benchmark::State& state, const TSubFile<R>& kind) {
    TSubData<R>* d = SubData(kind, uint32_t(benchsize::Size(int(state.range(0)), 2000)), state);
    if (!d) return;
    tStammFile& file = state.range(1) == 0 ? *d->named : *d->gleich;
    file.SearchFirst = kind.searchFirst;
    constexpr size_t kBatch = 64;
    R rec;
    size_t at = 0;
    int64_t found = 0;
    const auto ours = [&](const R& key) {
        const void* p = file.tStammFile::FindEnt(&key, false);
        if (p == nullptr) return false;
        std::memcpy(static_cast<void*>(&rec), p, sizeof(R));
        return true;
    };
    const auto peer = [&](const R& key) {
        const R* end = d->mapped + d->count;
        const R* it = std::lower_bound(
            d->mapped, end, key, [&](const R& r, const R& k) { return kind.compare(r, k) < 0; });
        if (it == end) return false;
        const int32_t c = kind.compare(*it, key);
        if (c != 0 && c != 1) return false;
        std::memcpy(static_cast<void*>(&rec), it, sizeof(R));
        return true;
    };
    const auto batch = [&](auto& lookUp) {
        return [&] {
            for (size_t n = 0; n < kBatch; ++n) {
                found += lookUp(d->probes[at++ % d->probes.size()]);
                benchmark::DoNotOptimize(rec);
            }
        };
    };
    // Each answer checked against the peer's, and the pages touched once before the rounds.
    for (const R& key : d->probes) {
        const bool a = ours(key);
        R mine = rec;
        const bool b = peer(key);
        if (a != b || (a && std::memcmp(&mine, &rec, sizeof(R)) != 0)) {
            state.SkipWithError("ours and the peer answer differently");
            return;
        }
    }
    inturn::Run(state, batch(ours), batch(peer), kBatch, "ns");
    state.counters["found"] = double(found) / double(state.iterations() * 2 * kBatch);
}

const TSubFile<TKfmColorEntryRec>& ColourEntries(bool first) {
    static const TColourGroup group;
    static const auto make = [](bool searchFirst) {
        TSubFile<TKfmColorEntryRec> k;
        k.compare = &PlainColourEntry;
        k.old = &OldColourEntry;
        k.make = [](const QString& p) { return std::make_unique<tFileKfmColorEntry>(p); };
        k.group = uint32_t(group.colours.size());
        k.record = [](uint32_t a, uint32_t i) {
            TKfmColorEntryRec r{};
            r.kfmKey = Numbered("A", a);
            r.color = group.colours[i];
            r.price = float(a % 100);
            return r;
        };
        // Exact keys: a verbund marking no record has; the program's FindFirstEnt: the
        // article's first entry ("*"), a missing article.
        k.miss = [searchFirst](const TKfmColorEntryRec& hit) {
            TKfmColorEntryRec r = hit;
            if (searchFirst)
                r.kfmKey = hit.kfmKey.Bytes() + "X";
            else
                r.verbundKennzeichnung = 3;
            return r;
        };
        k.searchFirst = searchFirst;
        return k;
    };
    static const TSubFile<TKfmColorEntryRec> exact = make(false), firstOf = make(true);
    return first ? firstOf : exact;
}

void BM_ColourEntriesBesideLowerBound(benchmark::State& state) {
    SubFileBesideLowerBound(state, ColourEntries(false));
}

// The program's look-up: the first colour of an article, its key "*".
void BM_ColourEntriesFirstOfArticleBesideLowerBound(benchmark::State& state) {
    const TSubFile<TKfmColorEntryRec>& kind = ColourEntries(true);
    TSubData<TKfmColorEntryRec>* d =
        SubData(kind, uint32_t(benchsize::Size(int(state.range(0)), 2000)), state);
    if (!d) return;
    for (TKfmColorEntryRec& p : d->probes) {
        const tStKey article = p.kfmKey;
        p = TKfmColorEntryRec{};
        p.kfmKey = article;
        p.key = "*";
    }
    SubFileBesideLowerBound(state, kind);
}

void BM_RestrictionsBesideLowerBound(benchmark::State& state) {
    static const TColourGroup group;
    static const TSubFile<tStKfmRestrictions> kind{
        &PlainRestriction,
        &OldRestriction,
        [](const QString& p) { return std::make_unique<tFileKfmRestrictions>(p); },
        uint32_t(group.colours.size()),
        [](uint32_t a, uint32_t i) {
            tStKfmRestrictions r{};
            r.Hersteller = "HEA";
            r.Nummer = Numbered("N", a);
            r.Farbe = group.colours[i];
            return r;
        },
        [](const tStKfmRestrictions& hit) {
            tStKfmRestrictions r = hit;
            r.Farbe.body[1] = 'Z';  // a colour text no record has
            return r;
        }};
    SubFileBesideLowerBound(state, kind);
}

void BM_AuxiliarySystemsBesideLowerBound(benchmark::State& state) {
    static const TSubFile<tStAuxiliarySystem> kind{
        &PlainAuxiliarySystem,
        &OldAuxiliarySystem,
        [](const QString& p) { return std::make_unique<tFileAuxiliarySystems>(p); },
        4,
        [](uint32_t a, uint32_t i) {
            tStAuxiliarySystem r{};
            r.kfmKey = Numbered("A", a);
            r.kfmArticleKey = Numbered("S", i / 2);
            r.system = QByteArray("SYS") + char('1' + i % 2);
            return r;
        },
        [](const tStAuxiliarySystem& hit) {
            tStAuxiliarySystem r = hit;
            r.system = "SYS3";
            return r;
        }};
    SubFileBesideLowerBound(state, kind);
}

void BM_BaseBodyReplacementsBesideLowerBound(benchmark::State& state) {
    static const TSubFile<TKfmBaseBodyReplacementRec> kind{
        &PlainBaseBody,
        &OldBaseBody,
        [](const QString& p) { return std::make_unique<TFileKfmBaseBodyReplacement>(p); },
        2,
        [](uint32_t a, uint32_t i) {
            TKfmBaseBodyReplacementRec r{};
            r.KfmKey = Numbered("A", a);
            r.IgnoredBaseBody = GuidOf(i, 0);
            return r;
        },
        [](const TKfmBaseBodyReplacementRec& hit) {
            TKfmBaseBodyReplacementRec r = hit;
            r.IgnoredBaseBody.D4[7] = 1;
            return r;
        }};
    SubFileBesideLowerBound(state, kind);
}

void BM_PlaceholderReplacementsBesideLowerBound(benchmark::State& state) {
    static const TSubFile<TKfmPlaceholderReplacementRec> kind{
        &PlainPlaceholder,
        &OldPlaceholder,
        [](const QString& p) { return std::make_unique<TFileKfmPlaceholderReplacement>(p); },
        2,
        [](uint32_t a, uint32_t i) {
            TKfmPlaceholderReplacementRec r{};
            r.KfmKey = Numbered("A", a);
            r.IgnoredPlaceholder = uint8_t(1 + i);
            r.IgnoredPlaceholderGUID = GuidOf(a, 0);
            return r;
        },
        [](const TKfmPlaceholderReplacementRec& hit) {
            TKfmPlaceholderReplacementRec r = hit;
            r.IgnoredPlaceholderGUID.D4[7] = 1;
            return r;
        }};
    SubFileBesideLowerBound(state, kind);
}

// Each size with the key named, then through Gleich; the sizes in turn so that one file's
// records are made once per size.
void SubFileSizes(benchmark::internal::Benchmark* b) {
    for (int64_t n : {10000, 200000, 2000000}) {
        b->Args({n, 0})->Args({n, 1});
        if (benchsize::Smoke()) break;
    }
    b->UseRealTime()->MinWarmUpTime(benchsize::Seconds(0.2));
}
BENCHMARK(BM_ColourEntriesBesideLowerBound)->Apply(SubFileSizes);
BENCHMARK(BM_ColourEntriesFirstOfArticleBesideLowerBound)->Apply(SubFileSizes);
BENCHMARK(BM_RestrictionsBesideLowerBound)->Apply(SubFileSizes);
BENCHMARK(BM_AuxiliarySystemsBesideLowerBound)->Apply(SubFileSizes);
BENCHMARK(BM_BaseBodyReplacementsBesideLowerBound)->Apply(SubFileSizes);
BENCHMARK(BM_PlaceholderReplacementsBesideLowerBound)->Apply(SubFileSizes);

}  // namespace

BENCHMARK_MAIN();
