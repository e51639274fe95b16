// The main window over demo master data: from its creation to the first complete paint, and
// switching to a supplier of 100,000 articles, beside the peer a Qt programmer would write:
// the same articles read with the master-data reader into a QStandardItemModel shown in a
// QTreeView.
// karvell-libs: app tools_demodata
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QLocale>
#include <QStandardItemModel>
#include <QTreeView>
#include <memory>

#include "BenchSize.h"
#include "app/WorkbenchData.h"
#include "app/WorkbenchTexts.h"
#include "app/fmMain.h"
#include "foundation/Basics.h"
#include "foundation/PATHES.h"
#include "masterdata/articles/MasterDataStartup.h"
#include "masterdata/articles/st_main.kfm.h"
#include "masterdata/suppliers/st_main.suppliertools.h"
#include "platform/vcl/Forms.h"
#include "platform/win/test_TempDir.h"
#include "storage/settings/AutosaveXml.h"
#include "storage/settings/SettingsResourceProvider.h"
#include "tools/demodata/DemoData.h"
#include "ui/forms/QUORDialogs.h"

namespace {

// The supplier of 100,000 articles; in the smoke run the small demo data and one of its suppliers.
const bool kLarge = !benchsize::Smoke();
const QString kBig = kLarge ? QStringLiteral("BIG") : QStringLiteral("ALV");

// A program folder of demo data, its master data started, the program inside it.
class TDemo {
public:
    explicit TDemo(bool large) {
        TDemoDataOptions options;
        options.large = large;
        WriteDemoMasterData(fDir.Path(), options);
        fOld = QDir::currentPath();
        QDir::setCurrent(fDir.Path());
        MasterDataStart(fDir.File(QStringLiteral("stamm")));
        SetAutosaveDocument(
            std::make_unique<TAutosaveXml>(fDir.File(QStringLiteral("A.XML")), fDir.Path()));
    }
    ~TDemo() {
        SetAutosaveDocument(nullptr);
        MasterDataEnd();
        QDir::setCurrent(fOld);
    }

private:
    TTestFolder fDir;
    QString fOld;
};

// The peer: every article of the supplier read through the reader, one model row each with
// the columns the workbench shows, the view shown and painted.
void PeerShow(QTreeView& view, QStandardItemModel& model, const QString& supplier) {
    tFileKfm* f = GetKfmFile();
    model.clear();
    QStringList captions;
    for (int c = 0; c < wbcArticleColumnCount; ++c) captions << WbText(wbColNumber + c);
    model.setHorizontalHeaderLabels(captions);
    tStKfm r;
    const int32_t n = f->GetSize();
    QList<QList<QStandardItem*>> rows;
    for (int32_t i = 1; i <= n; ++i) {
        f->ReadEnt(i, &r);
        if (DosBytesToText(r.Nummer.View()).left(3) != supplier) continue;
        auto e = std::dynamic_pointer_cast<TKfmEntry>(f->ReadKfmEntry(i));
        double price = 0;
        QString order;
        if (e->Getcolscount() > 0) {
            price = e->GetColorEntry(1)->GetPrice();
            order = e->GetColorEntry(1)->GetOrderNumber();
        }
        QList<QStandardItem*> row;
        row << new QStandardItem(GetKfmRecordDisplayNumber(r.Nummer))
            << new QStandardItem(e->GetDescription())
            << new QStandardItem(PartKindText(uint8_t(r.Teilart))) << new QStandardItem(QString())
            << new QStandardItem(QLocale().toString(price, 'f', 2))
            << new QStandardItem(QLocale().toString(r.Gewicht, 'f', 3)) << new QStandardItem(order)
            << new QStandardItem(QString());
        model.appendRow(row);
    }
    view.setModel(&model);
    benchmark::DoNotOptimize(view.grab());
}

void BM_StartToFirstPaint(benchmark::State& state) {
    TDemo demo(false);
    for (auto _ : state) {
        TfmMain form(nullptr);
        form.resize(1180, 720);
        form.show();
        benchmark::DoNotOptimize(form.grab());
    }
}
BENCHMARK(BM_StartToFirstPaint)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_StartToFirstPaint_PeerStandardItemModel(benchmark::State& state) {
    TDemo demo(false);
    for (auto _ : state) {
        QStandardItemModel model;
        QTreeView view;
        view.setUniformRowHeights(true);
        view.resize(1180, 720);
        view.show();
        PeerShow(view, model, QStringLiteral("ALV"));
    }
}
BENCHMARK(BM_StartToFirstPaint_PeerStandardItemModel)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SwitchTo100kSupplier(benchmark::State& state) {
    TDemo demo(kLarge);
    TfmMain form(nullptr);
    form.resize(1180, 720);
    form.show();
    for (auto _ : state) {
        form.ChooseSupplier(kBig);
        benchmark::DoNotOptimize(form.grab());
    }
    state.counters["rows"] = double(form.ListedRecords().size());
}
BENCHMARK(BM_SwitchTo100kSupplier)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SwitchTo100kSupplier_PeerStandardItemModel(benchmark::State& state) {
    TDemo demo(kLarge);
    QStandardItemModel model;
    QTreeView view;
    view.setUniformRowHeights(true);
    view.resize(1180, 720);
    view.show();
    for (auto _ : state) PeerShow(view, model, kBig);
    state.counters["rows"] = double(model.rowCount());
}
BENCHMARK(BM_SwitchTo100kSupplier_PeerStandardItemModel)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(benchsize::Iterations(3));

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TApplication app(argc, argv);
    DialogsStart();
    TDefaultSettingsResourceProvider::InitializeDIContainer();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
