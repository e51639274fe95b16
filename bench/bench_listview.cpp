// List view: 1,000,000 owner-data rows painted by our control beside plain Qt views over a
// minimal table model of the same rows: the first paint and a frame of page-downs.
// karvell-libs: ui_lists
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <QAbstractTableModel>
#include <QApplication>
#include <QImage>
#include <QListView>
#include <QScrollBar>
#include <QTreeView>
#include <memory>

#include "BenchSize.h"
#include "QtBenchMain.h"
#include "ui/lists/QUORBaseListView.h"

namespace {

const int kRows = benchsize::Size(1000000, 2000);
const int kPages = benchsize::Size(200, 3);

QString Cell(int row, int column) {
    return column == 0 ? QStringLiteral("Artikel %1").arg(row)
                       : QStringLiteral("%1-%2").arg(row * 7 % 100000).arg(column);
}

// The plainest owner-data model: the texts made on request.
class TPeerModel : public QAbstractTableModel {
public:
    int rowCount(const QModelIndex& p = {}) const override { return p.isValid() ? 0 : kRows; }
    int columnCount(const QModelIndex& p = {}) const override { return p.isValid() ? 0 : 4; }
    QVariant data(const QModelIndex& i, int role) const override {
        return role == Qt::DisplayRole ? QVariant(Cell(i.row(), i.column())) : QVariant();
    }
};

struct TOurs {
    TQUORListView view{nullptr};
    // The rows are added inside an update of the collection; the view hears of them at its end.
    explicit TOurs(bool tell = true) {
        view.resize(640, 480);
        for (int c = 0; c < 4; ++c) view.AddColumn(QStringLiteral("C%1").arg(c), 140);
        // Owner data: the rows exist, their texts come on request.
        view.OnItemNeedData = [](TObject*, TQUORBaseListItem* item) {
            if (!item->Text().isEmpty()) return;
            const int row = item->Tag;
            item->SetText(Cell(row, 0));
            for (int c = 1; c < 4; ++c) item->SubItems().SetStrings(c - 1, Cell(row, c));
        };
        TQUORBaseListItems* items = view.Items();
        items->BeginUpdate();
        for (int i = 0; i < kRows; ++i) items->Add()->Tag = i;
        if (tell) items->EndUpdate();
    }
};

template <class View>
void Frames(benchmark::State& state, View& view) {
    QImage img(view.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        view.verticalScrollBar()->setValue(0);
        view.render(&img);
        for (int p = 0; p < kPages; ++p) {
            view.verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
            view.render(&img);
        }
        benchmark::DoNotOptimize(img.constBits());
    }
    state.counters["s_per_frame"] = benchmark::Counter(
        kPages + 1, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The first layout fills a fresh 40-byte record per row (Qt's view items): what it costs is
// mostly the kernel handing out those pages. Whatever a run before left free in the heap
// would hand them out warm, to whichever view comes after it, so both start from a heap
// given back to the system.
void ColdHeap() { malloc_trim(0); }

// From the collection's report of its rows to the first picture; making the row objects is
// the caller's work and not timed (the peer's model has none to make).
void BM_ListView1M_FirstPaint(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto ours = std::make_unique<TOurs>(false);
        QImage img(ours->view.size(), QImage::Format_ARGB32_Premultiplied);
        ColdHeap();
        state.ResumeTiming();
        ours->view.Items()->EndUpdate();
        ours->view.render(&img);
        benchmark::DoNotOptimize(img.constBits());
        state.PauseTiming();
        ours.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ListView1M_FirstPaint)->Unit(benchmark::kMillisecond);

void BM_ListView1M_FirstPaint_PeerQTreeView(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto model = std::make_unique<TPeerModel>();
        auto view = std::make_unique<QTreeView>();
        view->setUniformRowHeights(true);
        view->setRootIsDecorated(false);
        view->resize(640, 480);
        QImage img(view->size(), QImage::Format_ARGB32_Premultiplied);
        ColdHeap();
        state.ResumeTiming();
        view->setModel(model.get());
        view->render(&img);
        benchmark::DoNotOptimize(img.constBits());
        state.PauseTiming();
        view.reset();
        model.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ListView1M_FirstPaint_PeerQTreeView)->Unit(benchmark::kMillisecond);

void BM_ListView1M_PageDowns(benchmark::State& state) {
    TOurs ours;
    Frames(state, ours.view);
}
BENCHMARK(BM_ListView1M_PageDowns)->Unit(benchmark::kMillisecond);

void BM_ListView1M_PageDowns_PeerQTreeView(benchmark::State& state) {
    TPeerModel model;
    QTreeView view;
    view.setUniformRowHeights(true);
    view.setRootIsDecorated(false);
    view.resize(640, 480);
    view.setModel(&model);
    Frames(state, view);
}
BENCHMARK(BM_ListView1M_PageDowns_PeerQTreeView)->Unit(benchmark::kMillisecond);

void BM_ListView1M_PageDowns_PeerQListView(benchmark::State& state) {
    TPeerModel model;
    QListView view;
    view.setUniformItemSizes(true);
    view.resize(640, 480);
    view.setModel(&model);
    Frames(state, view);
}
BENCHMARK(BM_ListView1M_PageDowns_PeerQListView)->Unit(benchmark::kMillisecond);

}  // namespace

KARVELL_QT_BENCHMARK_MAIN()
