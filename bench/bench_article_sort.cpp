// Sorting the workbench's article list of a supplier of 100,000 articles, from the click on the
// header to the rows in their new order: the first sort by each column, whose keys are read
// from the master data, and a sort by price again after one by number.
//
// The peer is the plain code a programmer would write for the first sort by price: the article
// and colour files mapped, a binary search per article for its first colour record in the
// colour file, its price beside the record number, then std::sort (no price first, equal
// prices in the order of the articles). It gives the same price as the list for every article
// (checked before the runs). The first sorts run in turn with it (bench/InTurn.h); each round
// starts from a list and master data that have read nothing for a sort.
// karvell-libs: app tools_demodata
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <algorithm>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

#include "BenchSize.h"
#include "InTurn.h"
#include "QtBenchMain.h"
#include "app/WorkbenchData.h"
#include "app/WorkbenchLists.h"
#include "foundation/PATHES.h"
#include "masterdata/articles/KfmRecord.h"
#include "masterdata/articles/MasterDataStartup.h"
#include "masterdata/articles/st_main.kfm.h"
#include "masterdata/articles/st_main.kfmColorEntriesIF.h"
#include "masterdata/suppliers/st_main.supplierfile.h"
#include "platform/vcl/Forms.h"
#include "platform/win/test_TempDir.h"
#include "storage/settings/AutosaveXml.h"
#include "storage/settings/SettingsResourceProvider.h"
#include "tools/demodata/DemoData.h"
#include "ui/forms/QUORDialogs.h"
#include "ui/lists/QUORBaseListItems.h"

namespace {

const bool kLarge = !benchsize::Smoke();
const QString kBig = kLarge ? QStringLiteral("BIG") : QStringLiteral("ALV");

// The demo data (with its supplier of 100,000 articles), written once for every benchmark.
class TDemo {
public:
    static TDemo& Get() {
        static TDemo demo;
        return demo;
    }
    QString Stamm() const { return fDir.File(QStringLiteral("stamm")); }

private:
    TDemo() {
        TDemoDataOptions options;
        options.large = kLarge;
        WriteDemoMasterData(fDir.Path(), options);
        QDir::setCurrent(fDir.Path());
        MasterDataStart(Stamm());
        SetAutosaveDocument(
            std::make_unique<TAutosaveXml>(fDir.File(QStringLiteral("A.XML")), fDir.Path()));
    }
    TTestFolder fDir;
};

std::unique_ptr<TWorkbenchData> NewData() {
    auto data = std::make_unique<TWorkbenchData>(GetSupplierXMLFile(), GetKfmFile());
    data->Reload();
    return data;
}

// The list over the big supplier, with nothing read for its sorts.
struct TList {
    std::unique_ptr<TWorkbenchData> data = NewData();
    TWbArticleList list{nullptr, nullptr, *data};
    TList() {
        list.resize(600, 400);
        list.SetRecords(data->ArticleRecords(kBig));
    }
    int32_t First() { return list.Items()->PeekItem(0)->Tag; }
};

// ---- The plain peer -------------------------------------------------------------------------

// A file mapped read-only as a run of fixed-size records.
template <typename Record>
class TMapped {
public:
    explicit TMapped(const QString& name) {
        const int fd = open(QFile::encodeName(name).constData(), O_RDONLY);
        if (fd < 0) throw std::runtime_error("cannot open " + name.toStdString());
        struct stat st;
        fstat(fd, &st);
        fSize = size_t(st.st_size);
        fBase = mmap(nullptr, fSize, PROT_READ, MAP_SHARED, fd, 0);
        close(fd);
        if (fBase == MAP_FAILED) throw std::runtime_error("cannot map " + name.toStdString());
    }
    ~TMapped() { munmap(fBase, fSize); }
    const Record* begin() const { return static_cast<const Record*>(fBase); }
    const Record* end() const { return begin() + fSize / sizeof(Record); }
    // Record n, counted from 1 as the master-data files count.
    const Record& operator[](int32_t n) const { return begin()[n - 1]; }

private:
    void* fBase = nullptr;
    size_t fSize = 0;
};

struct TPeerFiles {
    TMapped<tStKfm> articles{QDir(TDemo::Get().Stamm()).filePath(QStringLiteral("KFM114.DAT"))};
    TMapped<TKfmColorEntryRec> colours{
        QDir(TDemo::Get().Stamm()).filePath(QStringLiteral("KFMC112.DAT"))};
};

TPeerFiles& PeerFiles() {
    static TPeerFiles files;
    return files;
}

QByteArrayView KeyView(const tStKey& key) { return key.View(); }

// The first colour's price of each article; none without a colour record.
struct TPeerKey {
    bool hasPrice;
    float price;
    int32_t at;  // the article's place in the list
};

std::vector<TPeerKey> PeerReadKeys(const std::vector<int32_t>& records) {
    const TPeerFiles& f = PeerFiles();
    std::vector<TPeerKey> keys;
    keys.reserve(records.size());
    for (size_t i = 0; i < records.size(); ++i) {
        const QByteArrayView key = KeyView(f.articles[records[i]].Nummer);
        const TKfmColorEntryRec* c = std::lower_bound(
            f.colours.begin(), f.colours.end(), key,
            [](const TKfmColorEntryRec& r, QByteArrayView k) { return KeyView(r.kfmKey) < k; });
        const bool has = c != f.colours.end() && KeyView(c->kfmKey) == key;
        keys.push_back({has, has ? c->price : 0.0f, int32_t(i)});
    }
    return keys;
}

std::vector<int32_t> PeerSort(std::vector<TPeerKey> keys, const std::vector<int32_t>& records) {
    std::sort(keys.begin(), keys.end(), [](const TPeerKey& a, const TPeerKey& b) {
        if (a.hasPrice != b.hasPrice) return b.hasPrice;
        if (a.price != b.price) return a.price < b.price;
        return a.at < b.at;
    });
    std::vector<int32_t> order;
    order.reserve(keys.size());
    for (const TPeerKey& k : keys) order.push_back(records[size_t(k.at)]);
    return order;
}

// The records as the list holds them before its first sort, and whether the peer gives the
// list's price for every one of them.
struct TPeerInput {
    std::vector<int32_t> records;
    QString mismatch;
};

const TPeerInput& PeerInput() {
    static const TPeerInput input = [] {
        TPeerInput in;
        TList l;
        in.records = l.list.Records();
        const std::vector<TPeerKey> keys = PeerReadKeys(in.records);
        for (size_t i = 0; i < keys.size() && in.mismatch.isEmpty(); ++i) {
            const TWorkbenchData::TSortKey& k = l.data->SortKey(in.records[i], wbcPrice);
            if (k.hasValue != keys[i].hasPrice || (k.hasValue && k.value != keys[i].price))
                in.mismatch =
                    QStringLiteral("record %1: the peer's price differs").arg(in.records[i]);
        }
        return in;
    }();
    return input;
}

// ---- The first sort by each column, in turn with the peer -----------------------------------

void BM_SortFirstInTurn(benchmark::State& state) {
    TDemo::Get();
    const TPeerInput& in = PeerInput();
    if (!in.mismatch.isEmpty()) {
        state.SkipWithError(in.mismatch.toStdString().c_str());
        return;
    }
    const int column = int(state.range(0));
    inturn::RunTimed(
        state,
        [&] {
            auto l = std::make_unique<TList>();
            const double ns = inturn::TimeNs([&] {
                l->list.ColClick(column);
                benchmark::DoNotOptimize(l->First());
            });
            l.reset();
            return ns;
        },
        [&] {
            return inturn::TimeNs([&] {
                std::vector<int32_t> order = PeerSort(PeerReadKeys(in.records), in.records);
                benchmark::DoNotOptimize(order.data());
            });
        },
        1e6, "ms");
}
BENCHMARK(BM_SortFirstInTurn)
    ->ArgName("column")
    ->DenseRange(0, wbcArticleColumnCount - 1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(benchsize::Iterations(8));

// ---- Again, the keys read -------------------------------------------------------------------

void BM_SortByPrice_Again(benchmark::State& state) {
    TDemo::Get();
    TList l;
    l.list.ColClick(wbcPrice);
    for (auto _ : state) {
        state.PauseTiming();
        l.list.ColClick(wbcNumber);
        state.ResumeTiming();
        l.list.ColClick(wbcPrice);
        benchmark::DoNotOptimize(l.First());
    }
    state.counters["rows"] = double(l.list.Items()->GetAllCount());
}
BENCHMARK(BM_SortByPrice_Again)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(benchsize::Iterations(10));

// The peer's sort of the keys it read.
void BM_SortByPrice_Again_Peer(benchmark::State& state) {
    TDemo::Get();
    const TPeerInput& in = PeerInput();
    const std::vector<TPeerKey> keys = PeerReadKeys(in.records);
    for (auto _ : state) {
        std::vector<int32_t> order = PeerSort(keys, in.records);
        benchmark::DoNotOptimize(order.data());
    }
    state.counters["rows"] = double(keys.size());
}
BENCHMARK(BM_SortByPrice_Again_Peer)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(benchsize::Iterations(10));

}  // namespace

KARVELL_PROGRAM_BENCHMARK_MAIN()
