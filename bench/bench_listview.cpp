// List view: owner-data rows painted by our control beside plain Qt views over a minimal table
// model of the same rows: the rows made, laid out and first painted (at 100,000 and 1,000,000
// rows, with the memory they take), and a frame of page-downs over 1,000,000 rows.
// karvell-libs: ui_lists
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <QAbstractTableModel>
#include <QApplication>
#include <QImage>
#include <QListView>
#include <QScrollBar>
#include <QTreeView>
#include <chrono>
#include <fstream>
#include <memory>
#include <vector>

#include "BenchSize.h"
#include "QtBenchMain.h"
#include "ui/lists/QUORBaseListView.h"

namespace {

const int kRows = benchsize::Size(1000000, 2000);
const int kColumns = 4;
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

// Our list view with the columns and the owner-data handler: the texts of a row come when it is
// first painted and stay with it.
struct TOursView {
    TQUORListView view{nullptr};
    TOursView() {
        view.resize(640, 480);
        for (int c = 0; c < kColumns; ++c) view.AddColumn(QStringLiteral("C%1").arg(c), 140);
        view.OnItemNeedData = [](TObject*, TQUORBaseListItem* item) {
            if (!item->Text().isEmpty()) return;
            const int row = item->Tag;
            item->SetText(Cell(row, 0));
            for (int c = 1; c < kColumns; ++c) item->SubItems().SetStrings(c - 1, Cell(row, c));
        };
    }
    // The rows are added inside an update of the collection; the view hears of them at its end.
    void AddRows(int n, bool tell = true) {
        TQUORBaseListItems* items = view.Items();
        items->BeginUpdate();
        for (int i = 0; i < n; ++i) items->Add()->Tag = i;
        if (tell) items->EndUpdate();
    }
};

struct TOurs : TOursView {
    TOurs() { AddRows(kRows); }
};

// The peer's rows: what ours keep of a row (its tag, and its texts once painted) in a vector.
struct TPeerRow {
    int tag = 0;
    bool filled = false;
    QString cells[kColumns];
};

class TPeerRowModel : public QAbstractTableModel {
public:
    void SetRows(int n) {
        beginResetModel();
        fRows.clear();
        fRows.reserve(size_t(n));
        for (int i = 0; i < n; ++i) fRows.push_back(TPeerRow{i, false, {}});
        endResetModel();
    }
    void Clear() {
        beginResetModel();
        std::vector<TPeerRow>().swap(fRows);
        endResetModel();
    }
    int rowCount(const QModelIndex& p = {}) const override {
        return p.isValid() ? 0 : int(fRows.size());
    }
    int columnCount(const QModelIndex& p = {}) const override { return p.isValid() ? 0 : kColumns; }
    QVariant data(const QModelIndex& i, int role) const override {
        if (role != Qt::DisplayRole) return QVariant();
        TPeerRow& r = fRows[size_t(i.row())];
        if (!r.filled) {
            for (int c = 0; c < kColumns; ++c) r.cells[c] = Cell(r.tag, c);
            r.filled = true;
        }
        return r.cells[i.column()];
    }

private:
    mutable std::vector<TPeerRow> fRows;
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

// The process's resident bytes.
double ResidentBytes() {
    std::ifstream statm("/proc/self/statm");
    double total = 0, resident = 0;
    statm >> total >> resident;
    return resident * double(sysconf(_SC_PAGESIZE));
}

using TClock = std::chrono::steady_clock;
double Millis(TClock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Counters: the bytes a row takes once made (bytes_per_row) and with the view's first layout
// (with_view_per_row), and the time the rows take to go (free_ms, not in the time measured).
void Report(benchmark::State& state, int n, double rows, double withView, double freeMs) {
    const double k = double(state.iterations());
    state.counters["bytes_per_row"] = rows / k / n;
    state.counters["with_view_per_row"] = withView / k / n;
    state.counters["free_ms"] = freeMs / k;
}

// From nothing to the first picture of n rows: the rows made, the view told, laid out and
// painted.
void BM_ListViewRows_FirstPaint(benchmark::State& state) {
    const int n = int(state.range(0));
    double rows = 0, withView = 0, freeMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto ours = std::make_unique<TOursView>();
        QImage img(ours->view.size(), QImage::Format_ARGB32_Premultiplied);
        ColdHeap();
        const double before = ResidentBytes();
        state.ResumeTiming();
        ours->AddRows(n, false);
        state.PauseTiming();
        rows += ResidentBytes() - before;
        state.ResumeTiming();
        ours->view.Items()->EndUpdate();
        ours->view.render(&img);
        benchmark::DoNotOptimize(img.constBits());
        state.PauseTiming();
        withView += ResidentBytes() - before;
        const auto t0 = TClock::now();
        ours->view.Items()->Clear();
        freeMs += Millis(TClock::now() - t0);
        ours.reset();
        state.ResumeTiming();
    }
    Report(state, n, rows, withView, freeMs);
}
BENCHMARK(BM_ListViewRows_FirstPaint)
    ->Arg(benchsize::Size(100000, 2000))
    ->Arg(benchsize::Size(1000000, 3000))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(benchsize::Iterations(3));

void BM_ListViewRows_FirstPaint_PeerQTreeView(benchmark::State& state) {
    const int n = int(state.range(0));
    double rows = 0, withView = 0, freeMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto model = std::make_unique<TPeerRowModel>();
        auto view = std::make_unique<QTreeView>();
        view->setUniformRowHeights(true);
        view->setRootIsDecorated(false);
        view->resize(640, 480);
        view->setModel(model.get());
        for (int c = 0; c < kColumns; ++c) view->setColumnWidth(c, 140);
        QImage img(view->size(), QImage::Format_ARGB32_Premultiplied);
        ColdHeap();
        const double before = ResidentBytes();
        state.ResumeTiming();
        model->SetRows(n);
        state.PauseTiming();
        rows += ResidentBytes() - before;
        state.ResumeTiming();
        view->render(&img);
        benchmark::DoNotOptimize(img.constBits());
        state.PauseTiming();
        withView += ResidentBytes() - before;
        const auto t0 = TClock::now();
        model->Clear();
        freeMs += Millis(TClock::now() - t0);
        view.reset();
        model.reset();
        state.ResumeTiming();
    }
    Report(state, n, rows, withView, freeMs);
}
BENCHMARK(BM_ListViewRows_FirstPaint_PeerQTreeView)
    ->Arg(benchsize::Size(100000, 2000))
    ->Arg(benchsize::Size(1000000, 3000))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(benchsize::Iterations(3));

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
