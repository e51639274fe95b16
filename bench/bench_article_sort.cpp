// Sorting the workbench's article list of a supplier of 100,000 articles by price, from the
// click on the header to the rows in their new order: the first sort, whose keys are read from
// the master data, and a sort by price again after one by number. The peer does the same work
// the way a Qt programmer would: the first colour's price of every article read through the
// master-data reader into a vector beside its record, sorted with std::stable_sort, the order
// of the records kept; again, the same kept keys sorted once more.
// karvell-libs: app tools_demodata
#include <benchmark/benchmark.h>

#include <QDir>
#include <algorithm>
#include <memory>
#include <vector>

#include "BenchSize.h"
#include "QtBenchMain.h"
#include "app/WorkbenchData.h"
#include "app/WorkbenchLists.h"
#include "foundation/PATHES.h"
#include "masterdata/articles/MasterDataStartup.h"
#include "masterdata/articles/st_main.kfm.h"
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

private:
    TDemo() {
        TDemoDataOptions options;
        options.large = kLarge;
        WriteDemoMasterData(fDir.Path(), options);
        QDir::setCurrent(fDir.Path());
        MasterDataStart(fDir.File(QStringLiteral("stamm")));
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

// The peer's key: the first colour's price, none for an article without colours.
struct TPeerKey {
    bool hasPrice;
    double price;
    int32_t record;
};

std::vector<TPeerKey> PeerReadKeys(const std::vector<int32_t>& records) {
    tFileKfm* f = GetKfmFile();
    std::vector<TPeerKey> keys;
    keys.reserve(records.size());
    for (int32_t n : records) {
        auto e = std::dynamic_pointer_cast<TKfmEntry>(f->ReadKfmEntry(n));
        const bool has = e && e->Getcolscount() > 0;
        keys.push_back({has, has ? e->GetColorEntry(1)->GetPrice() : 0.0, n});
    }
    return keys;
}

std::vector<int32_t> PeerSort(std::vector<TPeerKey> keys, bool up) {
    std::stable_sort(keys.begin(), keys.end(), [up](const TPeerKey& a, const TPeerKey& b) {
        const int r = a.hasPrice != b.hasPrice ? (a.hasPrice ? 1 : -1)
                      : a.price < b.price      ? -1
                      : a.price > b.price      ? 1
                                               : 0;
        return up ? r < 0 : r > 0;
    });
    std::vector<int32_t> order;
    order.reserve(keys.size());
    for (const TPeerKey& k : keys) order.push_back(k.record);
    return order;
}

void BM_SortByPrice_First(benchmark::State& state) {
    TDemo::Get();
    for (auto _ : state) {
        state.PauseTiming();
        auto l = std::make_unique<TList>();
        state.ResumeTiming();
        l->list.ColClick(wbcPrice);
        benchmark::DoNotOptimize(l->First());
        state.PauseTiming();
        l.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SortByPrice_First)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(benchsize::Iterations(5));

void BM_SortByPrice_First_PeerStableSort(benchmark::State& state) {
    TDemo::Get();
    const std::vector<int32_t> records = NewData()->ArticleRecords(kBig);
    for (auto _ : state) {
        std::vector<int32_t> order = PeerSort(PeerReadKeys(records), true);
        benchmark::DoNotOptimize(order.data());
    }
}
BENCHMARK(BM_SortByPrice_First_PeerStableSort)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(benchsize::Iterations(5));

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

void BM_SortByPrice_Again_PeerStableSort(benchmark::State& state) {
    TDemo::Get();
    const std::vector<TPeerKey> keys = PeerReadKeys(NewData()->ArticleRecords(kBig));
    for (auto _ : state) {
        std::vector<int32_t> order = PeerSort(keys, true);
        benchmark::DoNotOptimize(order.data());
    }
    state.counters["rows"] = double(keys.size());
}
BENCHMARK(BM_SortByPrice_Again_PeerStableSort)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(benchsize::Iterations(10));

}  // namespace

KARVELL_PROGRAM_BENCHMARK_MAIN()
