// The main window over demo master data: from its creation to the first complete paint, and
// switching to a supplier of 100,000 articles, beside the peers a Qt programmer would write: the
// same articles read with the master-data reader into a table model shown in a QTreeView, alone
// and in the whole window in plain Qt widgets. The peers do the window's work: the supplier's
// run of records found by two binary searches, each record's number read once as its sort key,
// the rows ordered by it, and a row's texts read when the view first shows the row, then kept.
// karvell-libs: app tools_demodata
#include <benchmark/benchmark.h>

#include <QAbstractTableModel>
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
#include <algorithm>
#include <memory>
#include <vector>

#include "BenchSize.h"
#include "QtBenchMain.h"
#include "app/WorkbenchData.h"
#include "app/WorkbenchTexts.h"
#include "app/fmMain.h"
#include "foundation/Basics.h"
#include "foundation/PATHES.h"
#include "foundation/SBasics.h"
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

// The peer's article list over the article file.
class TPeerArticleModel : public QAbstractTableModel {
public:
    // Lists the supplier's articles in the order of their numbers. Answers the first row's
    // record (0 for none).
    int32_t SetSupplier(const QString& supplier) {
        beginResetModel();
        fRows.clear();
        tFileKfm* f = GetKfmFile();
        tStKfm r;
        QByteArray want = TextToDosBytes(supplier, false).left(3).toUpper();
        while (want.size() < 3) want.append(' ');
        const auto prefix = [&](int32_t i) {
            f->ReadEnt(i, &r);
            QByteArray k = r.Nummer.View()
                               .first(std::min<qsizetype>(3, r.Nummer.View().size()))
                               .toByteArray()
                               .toUpper();
            while (k.size() < 3) k.append(' ');
            return k;
        };
        const auto bound = [&](bool upper) {
            int32_t lo = 1, hi = f->GetSize() + 1;
            while (lo < hi) {
                const int32_t mid = lo + (hi - lo) / 2;
                const QByteArray k = prefix(mid);
                if (k < want || (upper && k == want))
                    lo = mid + 1;
                else
                    hi = mid;
            }
            return lo;
        };
        const int32_t first = bound(false), end = bound(true);
        fRows.reserve(size_t(std::max(0, end - first)));
        for (int32_t i = first; i < end; ++i) {
            f->ReadEnt(i, &r);
            fRows.push_back({i, GetKfmRecordDisplayNumber(r.Nummer), {}});
        }
        std::stable_sort(fRows.begin(), fRows.end(), [](const Row& a, const Row& b) {
            return CompareNatural(a.number, b.number) < 0;
        });
        endResetModel();
        return fRows.empty() ? 0 : fRows.front().record;
    }
    int rowCount(const QModelIndex& p = {}) const override {
        return p.isValid() ? 0 : int(fRows.size());
    }
    int columnCount(const QModelIndex& p = {}) const override {
        return p.isValid() ? 0 : wbcArticleColumnCount;
    }
    QVariant headerData(int section, Qt::Orientation o, int role) const override {
        if (o != Qt::Horizontal || role != Qt::DisplayRole) return QVariant();
        return WbText(wbColNumber + section);
    }
    QVariant data(const QModelIndex& i, int role) const override {
        if (role != Qt::DisplayRole) return QVariant();
        const Row& row = fRows[size_t(i.row())];
        if (row.texts.isEmpty()) row.texts = Texts(row.record);
        return row.texts.value(i.column());
    }

private:
    // What the columns show of the record and its entry.
    static QStringList Texts(int32_t record) {
        tFileKfm* f = GetKfmFile();
        tStKfm r;
        f->ReadEnt(record, &r);
        auto e = std::dynamic_pointer_cast<TKfmEntry>(f->ReadKfmEntry(record));
        double price = 0;
        QString order;
        if (e && e->Getcolscount() > 0) {
            price = e->GetColorEntry(1)->GetPrice();
            order = e->GetColorEntry(1)->GetOrderNumber();
        }
        const uint8_t unit = r.UnitOfMeasure != me_undefined ? r.UnitOfMeasure : r.aa_me;
        QString status = WbText(wbStatusActive);
        if (TEntStyle style; f->GetEntStyle(&r, style))
            status = WbText(style.Color == StEntColorDeleted         ? wbStatusDeleted
                            : style.Color == StEntColorNichtAnzeigen ? wbStatusHidden
                            : style.Color == StEntColorEntwicklung   ? wbStatusDevelopment
                                                                     : wbStatusSystem);
        return {GetKfmRecordDisplayNumber(r.Nummer),
                e ? e->GetDescription() : QString(),
                PartKindText(uint8_t(r.Teilart)),
                unit == me_metre   ? WbText(wbUnitMetre)
                : unit == me_piece ? WbText(wbUnitPiece)
                                   : QString(),
                QLocale().toString(price, 'f', 2),
                r.Gewicht == 0 ? QString() : QLocale().toString(r.Gewicht, 'f', 3),
                order,
                status};
    }
    struct Row {
        int32_t record;
        QString number;             // the sort key
        mutable QStringList texts;  // read when first shown
    };
    std::vector<Row> fRows;
};

// The peer: the supplier's articles in a QTreeView, shown and painted.
void PeerShow(QTreeView& view, TPeerArticleModel& model, const QString& supplier) {
    model.SetSupplier(supplier);
    if (view.model() != &model) view.setModel(&model);
    view.setCurrentIndex(model.index(0, 0));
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
        fArticleView = new QTreeView(lists);
        fArticleView->setUniformRowHeights(true);
        listsLayout->addWidget(fArticleView, 1);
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
        fArticleView->setModel(&fArticles);
        const int widths[wbcArticleColumnCount] = {110, 220, 110, 50, 70, 70, 120, 80};
        for (int c = 0; c < wbcArticleColumnCount; ++c) fArticleView->setColumnWidth(c, widths[c]);
        colours->setModel(&fColours);
        colours->setColumnWidth(0, 220);

        const QString folder = QDir(GetPathStamm()).absolutePath();
        const QString texts[] = {
            WbText(wbStatusFolder, QDir::toNativeSeparators(folder)),
            WbCountText(fSuppliers.rowCount(), wbStatusSupplier, wbStatusSuppliers),
            QString(),
            QString(),
            WbText(wbStatusVcs, WbText(wbVcsOff)),
            QString()};
        for (const QString& text : texts) {
            auto* panel = new QLabel(text);
            panel->setFrameShape(QFrame::StyledPanel);
            statusBar()->addWidget(panel);
            fPanels.push_back(panel);
        }
        ChooseSupplier(firstKey);
    }

    // What choosing a supplier in the tree does: its articles listed, the first chosen with its
    // colours, the status counting them.
    void ChooseSupplier(const QString& key) {
        const int32_t first = fArticles.SetSupplier(key);
        fArticleView->setCurrentIndex(fArticles.index(0, 0));
        fColours.clear();
        fColours.setHorizontalHeaderLabels(
            {WbText(wbColColour), WbText(wbColPrice), WbText(wbColBarLength)});
        if (first > 0) {
            auto e = std::dynamic_pointer_cast<TKfmEntry>(GetKfmFile()->ReadKfmEntry(first));
            for (int32_t i = 1; i <= e->Getcolscount(); ++i) {
                IKfmColorEntryPtr c = e->GetColorEntry(i);
                QString text;
                GetOberflText(key, c->GetColor(), false, text);
                TColor rgb = clNone;
                auto* item = new QStandardItem(text);
                if (GetOberflRGB(key, c->GetColor(), rgb)) {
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
        fPanels[2]->setText(WbCountText(fArticles.rowCount(), wbStatusArticleOfSupplier,
                                        wbStatusArticlesOfSupplier, key));
    }

private:
    QHBoxLayout* Titled(int title) {
        auto* row = new QHBoxLayout;
        row->addWidget(new QLabel(WbText(title)));
        row->addWidget(new QLineEdit, 1);
        return row;
    }
    QStandardItemModel fSuppliers, fColours;
    TPeerArticleModel fArticles;
    QTreeView* fArticleView = nullptr;
    std::vector<QLabel*> fPanels;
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

void BM_StartToFirstPaint_PeerTreeView(benchmark::State& state) {
    TDemo demo(false);
    for (auto _ : state) {
        TPeerArticleModel model;
        QTreeView view;
        view.setUniformRowHeights(true);
        view.resize(1180, 720);
        view.show();
        PeerShow(view, model, QStringLiteral("ALV"));
    }
}
BENCHMARK(BM_StartToFirstPaint_PeerTreeView)->Unit(benchmark::kMillisecond)->UseRealTime();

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

void BM_SwitchTo100kSupplier_PeerTreeView(benchmark::State& state) {
    TDemo demo(kLarge);
    TPeerArticleModel model;
    QTreeView view;
    view.setUniformRowHeights(true);
    view.resize(1180, 720);
    view.show();
    for (auto _ : state) PeerShow(view, model, kBig);
    state.counters["rows"] = double(model.rowCount());
}
BENCHMARK(BM_SwitchTo100kSupplier_PeerTreeView)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SwitchTo100kSupplier_PeerMainWindow(benchmark::State& state) {
    TDemo demo(kLarge);
    TPeerWindow window;
    window.resize(1180, 720);
    window.show();
    for (auto _ : state) {
        window.ChooseSupplier(kBig);
        benchmark::DoNotOptimize(window.grab());
    }
}
BENCHMARK(BM_SwitchTo100kSupplier_PeerMainWindow)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

KARVELL_PROGRAM_BENCHMARK_MAIN()
