// List view: owner-data rows painted by our control beside plain Qt views: the rows made, laid
// out and first painted (at 100,000 and 1,000,000 rows, with the memory they take, with and
// without transparent huge pages, apart and in turn) beside a QTreeView over a model of the
// same rows and one over the plainest owner-data model, and a frame of page-downs over
// 1,000,000 rows.
// karvell-libs: ui_lists
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <QAbstractTableModel>
#include <QApplication>
#include <QImage>
#include <QListView>
#include <QScrollBar>
#include <QTreeView>
#include <fstream>
#include <memory>
#include <vector>

#include "BenchSize.h"
#include "InTurn.h"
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

// The plainest owner-data model: a row count, the texts made on request.
class TPeerModel : public QAbstractTableModel {
public:
    void SetRows(int n) {
        beginResetModel();
        fRows = n;
        endResetModel();
    }
    void Clear() { SetRows(0); }
    int rowCount(const QModelIndex& p = {}) const override { return p.isValid() ? 0 : fRows; }
    int columnCount(const QModelIndex& p = {}) const override { return p.isValid() ? 0 : 4; }
    QVariant data(const QModelIndex& i, int role) const override {
        return role == Qt::DisplayRole ? QVariant(Cell(i.row(), i.column())) : QVariant();
    }

private:
    int fRows = kRows;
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
// would hand them out warm, to whichever view comes after it, so each view starts from a heap
// given back to the system.
void ColdHeap() { malloc_trim(0); }

// The process's resident bytes.
double ResidentBytes() {
    std::ifstream statm("/proc/self/statm");
    double total = 0, resident = 0;
    statm >> total >> resident;
    return resident * double(sysconf(_SC_PAGESIZE));
}

// Transparent huge pages for the memory faulted in while it lives, on (as the system has them:
// always, or where asked for) or off (the process's own switch), as many machines run.
class THugePages {
public:
    explicit THugePages(bool on) { prctl(PR_SET_THP_DISABLE, on ? 0 : 1, 0, 0, 0); }
    ~THugePages() { prctl(PR_SET_THP_DISABLE, 0, 0, 0, 0); }
    THugePages(const THugePages&) = delete;
    THugePages& operator=(const THugePages&) = delete;
};

// The three lists, each empty until MakeRows: ours, a QTreeView over a model of the same rows,
// and a QTreeView over the plainest owner-data model.
struct TOursSide : TOursView {
    QWidget& View() { return view; }
    void MakeRows(int n) { AddRows(n, false); }
    // The view hears of the rows.
    void Tell() { view.Items()->EndUpdate(); }
    void Free() { view.Items()->Clear(); }
};

template <class Model>
struct TPeerSide {
    Model model;
    QTreeView view;
    TPeerSide() {
        view.setUniformRowHeights(true);
        view.setRootIsDecorated(false);
        view.resize(640, 480);
        view.setModel(&model);
        for (int c = 0; c < kColumns; ++c) view.setColumnWidth(c, 140);
        model.SetRows(0);
    }
    QWidget& View() { return view; }
    void MakeRows(int n) { model.SetRows(n); }
    void Tell() {}
    void Free() { model.Clear(); }
};
using TPeerRowsSide = TPeerSide<TPeerRowModel>;
using TPeerOwnerDataSide = TPeerSide<TPeerModel>;

// One first paint: from nothing to the first picture of n rows, the rows made, the view told,
// laid out and painted (ns, the time measured), with the memory the rows take alone and with
// the view's first layout, and the time they take to go (not measured).
struct TFirstPaint {
    double ns = 0, rowsNs = 0, rowsBytes = 0, withViewBytes = 0, freeMs = 0;
};

template <class Side>
TFirstPaint FirstPaint(int n) {
    Side side;
    QImage img(side.View().size(), QImage::Format_ARGB32_Premultiplied);
    ColdHeap();
    TFirstPaint r;
    const double before = ResidentBytes();
    r.rowsNs = inturn::TimeNs([&] { side.MakeRows(n); });
    r.rowsBytes = ResidentBytes() - before;
    r.ns = r.rowsNs + inturn::TimeNs([&] {
               side.Tell();
               side.View().render(&img);
               benchmark::DoNotOptimize(img.constBits());
           });
    r.withViewBytes = ResidentBytes() - before;
    r.freeMs = inturn::TimeNs([&] { side.Free(); }) / 1e6;
    return r;
}

// Arguments: rows, huge pages (0 off, 1 as the system has them). Counters: the time the rows
// take to make (rows_ms, of the time measured), the bytes a row takes once made
// (bytes_per_row) and with the view's first layout (with_view_per_row), and the time the rows
// take to go (free_ms).
template <class Side>
void FirstPaintApart(benchmark::State& state) {
    const int n = int(state.range(0));
    const THugePages huge(state.range(1) != 0);
    TFirstPaint sum;
    for (auto _ : state) {
        const TFirstPaint r = FirstPaint<Side>(n);
        state.SetIterationTime(r.ns / 1e9);
        sum.rowsNs += r.rowsNs;
        sum.rowsBytes += r.rowsBytes;
        sum.withViewBytes += r.withViewBytes;
        sum.freeMs += r.freeMs;
    }
    const double k = double(state.iterations());
    state.counters["rows_ms"] = sum.rowsNs / k / 1e6;
    state.counters["bytes_per_row"] = sum.rowsBytes / k / n;
    state.counters["with_view_per_row"] = sum.withViewBytes / k / n;
    state.counters["free_ms"] = sum.freeMs / k;
}

void FirstPaintSizes(benchmark::internal::Benchmark* b) {
    for (int huge : {0, 1}) {
        b->Args({benchsize::Size(100000, 2000), huge});
        if (!benchsize::Smoke()) b->Args({1000000, huge});
    }
    b->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(benchsize::Iterations(3));
}

void BM_ListViewRows_FirstPaint(benchmark::State& s) { FirstPaintApart<TOursSide>(s); }
void BM_ListViewRows_FirstPaint_PeerQTreeView(benchmark::State& s) {
    FirstPaintApart<TPeerRowsSide>(s);
}
void BM_ListViewRows_FirstPaint_PeerOwnerData(benchmark::State& s) {
    FirstPaintApart<TPeerOwnerDataSide>(s);
}
BENCHMARK(BM_ListViewRows_FirstPaint)->Apply(FirstPaintSizes);
BENCHMARK(BM_ListViewRows_FirstPaint_PeerQTreeView)->Apply(FirstPaintSizes);
BENCHMARK(BM_ListViewRows_FirstPaint_PeerOwnerData)->Apply(FirstPaintSizes);

// Ours and a peer in turn, one first paint each a round. Arguments: rows, the peer (0 the
// QTreeView over the same rows, 1 over the plainest owner-data model), huge pages (0 off, 1 as
// the system has them).
void BM_ListViewFirstPaintInTurn(benchmark::State& state) {
    const int n = int(state.range(0));
    const THugePages huge(state.range(2) != 0);
    const auto ours = [n] { return FirstPaint<TOursSide>(n).ns; };
    if (state.range(1) == 0)
        inturn::RunTimed(
            state, ours, [n] { return FirstPaint<TPeerRowsSide>(n).ns; }, 1e6, "ms");
    else
        inturn::RunTimed(
            state, ours, [n] { return FirstPaint<TPeerOwnerDataSide>(n).ns; }, 1e6, "ms");
}
BENCHMARK(BM_ListViewFirstPaintInTurn)->Apply([](benchmark::internal::Benchmark* b) {
    for (int huge : {0, 1})
        for (int peer : {0, 1}) {
            b->Args({benchsize::Size(100000, 2000), peer, huge});
            if (!benchsize::Smoke()) b->Args({1000000, peer, huge});
        }
    b->Unit(benchmark::kMillisecond)->Iterations(benchsize::Iterations(12));
});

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
