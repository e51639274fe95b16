// The main window over demo master data: from its creation to the first complete paint, and
// switching to a supplier of 100,000 articles, beside the peers a Qt programmer would write:
// the same articles read with the master-data reader into a QStandardItemModel shown in a
// QTreeView, and for the start also the whole window in plain Qt widgets.
// karvell-libs: app tools_demodata
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMainWindow>
#include <QMenuBar>
#include <QSplitter>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QTreeView>
#include <QVBoxLayout>
#include <memory>

#include "BenchSize.h"
#include "app/WorkbenchData.h"
#include "app/WorkbenchTexts.h"
#include "app/fmMain.h"
#include "foundation/Basics.h"
#include "foundation/PATHES.h"
#include "masterdata/articles/MasterDataStartup.h"
#include "masterdata/articles/Oberfl.h"
#include "masterdata/articles/st_main.kfm.h"
#include "masterdata/suppliers/st_main.supplierfile.h"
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

// Every article of the supplier read through the reader into the model, one row each with the
// columns the workbench shows. Answers the record of the first.
int32_t PeerReadArticles(QStandardItemModel& model, const QString& supplier) {
    tFileKfm* f = GetKfmFile();
    model.clear();
    QStringList captions;
    for (int c = 0; c < wbcArticleColumnCount; ++c) captions << WbText(wbColNumber + c);
    model.setHorizontalHeaderLabels(captions);
    tStKfm r;
    const int32_t n = f->GetSize();
    int32_t first = 0;
    for (int32_t i = 1; i <= n; ++i) {
        f->ReadEnt(i, &r);
        if (DosBytesToText(r.Nummer.View()).left(3) != supplier) continue;
        if (first == 0) first = i;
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
    return first;
}

// The peer: the supplier's articles in a QTreeView, shown and painted.
void PeerShow(QTreeView& view, QStandardItemModel& model, const QString& supplier) {
    PeerReadArticles(model, supplier);
    view.setModel(&model);
    benchmark::DoNotOptimize(view.grab());
}

// The window a Qt programmer would write to show what the workbench shows at its start: the
// menus, the supplier tree read from the supplier file, the filter and search edits, the first
// supplier's articles in the workbench's column widths, the first article's colours with their
// swatches, the empty preview and the status panels, in the workbench's proportions.
class TPeerWindow : public QMainWindow {
public:
    TPeerWindow() {
        const auto menu = [this](int title,
                                 std::initializer_list<std::pair<int, QKeySequence>> items) {
            QMenu* m = menuBar()->addMenu(WbText(title));
            for (const auto& [text, key] : items) m->addAction(WbText(text))->setShortcut(key);
        };
        menu(wbMenuFile, {{wbMenuExit, {}}});
        menu(wbMenuView, {{wbMenuRefresh, Qt::Key_F5}, {wbMenuSearch, Qt::CTRL | Qt::Key_F}});
        menu(wbMenuExtras, {{wbMenuServiceMenu, Qt::Key_F11}});
        menu(wbMenuHelp, {{wbMenuVersion, {}}});

        auto* split = new QSplitter(this);
        setCentralWidget(split);
        auto* left = new QWidget(split);
        auto* leftLayout = new QVBoxLayout(left);
        leftLayout->addLayout(Titled(wbFilterTitle));
        auto* tree = new QTreeView(left);
        tree->setModel(&fSuppliers);
        leftLayout->addWidget(tree);
        auto* lists = new QWidget(split);
        auto* listsLayout = new QVBoxLayout(lists);
        listsLayout->addLayout(Titled(wbSearchTitle));
        auto* articles = new QTreeView(lists);
        articles->setUniformRowHeights(true);
        listsLayout->addWidget(articles, 1);
        auto* colours = new QTreeView(lists);
        colours->setFixedHeight(170);
        listsLayout->addWidget(colours);
        auto* preview = new QLabel(WbText(wbNoPreview), split);
        preview->setAlignment(Qt::AlignCenter);
        preview->setAutoFillBackground(true);
        preview->setStyleSheet(QStringLiteral("background: white"));
        split->setSizes({280, 580, 300});

        // What the window reads.
        fSuppliers.setHorizontalHeaderLabels({WbText(wbColSupplier), WbText(wbColDescription)});
        TSupplierXMLFile* sf = GetSupplierXMLFile();
        QString firstKey;
        for (int32_t i = 1, n = sf->GetSize(); i <= n; ++i) {
            auto sup = std::dynamic_pointer_cast<ISupplier>(sf->ReadEnt(i));
            if (!sup) continue;
            if (firstKey.isEmpty()) firstKey = sup->GetKeyForDisplay();
            fSuppliers.appendRow({new QStandardItem(sup->GetKeyForDisplay()),
                                  new QStandardItem(sup->GetDescription())});
        }
        tree->setColumnWidth(0, 150);
        const int first = PeerReadArticles(fArticles, firstKey);
        articles->setModel(&fArticles);
        const int widths[wbcArticleColumnCount] = {110, 220, 110, 50, 70, 70, 120, 80};
        for (int c = 0; c < wbcArticleColumnCount; ++c) articles->setColumnWidth(c, widths[c]);
        articles->setCurrentIndex(fArticles.index(0, 0));
        fColours.setHorizontalHeaderLabels(
            {WbText(wbColColour), WbText(wbColPrice), WbText(wbColBarLength)});
        if (first > 0) {
            auto e = std::dynamic_pointer_cast<TKfmEntry>(GetKfmFile()->ReadKfmEntry(first));
            for (int32_t i = 1; i <= e->Getcolscount(); ++i) {
                IKfmColorEntryPtr c = e->GetColorEntry(i);
                QString text;
                GetOberflText(firstKey, c->GetColor(), false, text);
                TColor rgb = clNone;
                auto* item = new QStandardItem(text);
                if (GetOberflRGB(firstKey, c->GetColor(), rgb)) {
                    QPixmap swatch(14, 14);
                    swatch.fill(
                        QColor(int(rgb & 0xFF), int((rgb >> 8) & 0xFF), int((rgb >> 16) & 0xFF)));
                    item->setIcon(swatch);
                }
                fColours.appendRow(
                    {item, new QStandardItem(QLocale().toString(c->GetPrice(), 'f', 2)),
                     new QStandardItem(QLocale().toString(c->GetBarLength(), 'f', 0))});
            }
        }
        colours->setModel(&fColours);
        colours->setColumnWidth(0, 220);

        const QString folder = QDir(GetPathStamm()).absolutePath();
        for (const QString& text :
             {WbText(wbStatusFolder, QDir::toNativeSeparators(folder)),
              WbCountText(fSuppliers.rowCount(), wbStatusSupplier, wbStatusSuppliers),
              WbCountText(fArticles.rowCount(), wbStatusArticleOfSupplier,
                          wbStatusArticlesOfSupplier, firstKey),
              QString(), WbText(wbStatusVcs, WbText(wbVcsOff)), QString()}) {
            auto* panel = new QLabel(text);
            panel->setFrameShape(QFrame::StyledPanel);
            statusBar()->addWidget(panel);
        }
    }

private:
    QHBoxLayout* Titled(int title) {
        auto* row = new QHBoxLayout;
        row->addWidget(new QLabel(WbText(title)));
        row->addWidget(new QLineEdit, 1);
        return row;
    }
    QStandardItemModel fSuppliers, fArticles, fColours;
};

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

void BM_StartToFirstPaint_PeerMainWindow(benchmark::State& state) {
    TDemo demo(false);
    for (auto _ : state) {
        TPeerWindow window;
        window.resize(1180, 720);
        window.show();
        benchmark::DoNotOptimize(window.grab());
    }
}
BENCHMARK(BM_StartToFirstPaint_PeerMainWindow)->Unit(benchmark::kMillisecond)->UseRealTime();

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
