// Tree list: our model and control beside Qt's item views doing the same work.
// karvell-libs: ui_lists
#include <benchmark/benchmark.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTreeView>
#include <algorithm>
#include <deque>
#include <random>
#include <unordered_map>

#include "BenchSize.h"
#include "QtBenchMain.h"
#include "ui/lists/TreeListviewBase.h"

namespace {

// The row counts the names speak of, small in the smoke run.
const int kHundredK = benchsize::Size(100000, 1000);
// In the smoke run 200 page-downs over 2,000 rows leave 10 rows per page, so with taller pages the
// last steps stay at the bottom.
const int kMillion = benchsize::Size(1000000, 2000);

// Draws twice from rng, for the word and for a number below 100,000, giving texts such as "Glas
// 4711". The caller's seed fixes the whole sequence, so two benchmarks with the same seed work on
// the same texts.
QString RandomText(std::mt19937& rng) {
    static const char* words[] = {"Rahmen",   "Flügel", "Pfosten", "Sprosse",  "Kämpfer",
                                  "Schwelle", "Leiste", "Profil",  "Dichtung", "Glas"};
    return QStringLiteral("%1 %2").arg(QString::fromUtf8(words[rng() % 10])).arg(rng() % 100000);
}

// Negative, zero or positive like QString::compare, without regard to case or locale. Both sort
// benchmarks go through it, so they pay the same price per comparison.
int CompareCaption(TTreeListItemBase* a, TTreeListItemBase* b) {
    return QString::compare(a->Caption(), b->Caption(), Qt::CaseInsensitive);
}

// ---------------------------------------------------------------------------------------------

void BM_SortModel100k(benchmark::State& state) {
    // The peer below uses the same seed, so both sort identical captions.
    std::mt19937 rng(7);
    std::vector<QString> texts;
    for (int i = 0; i < kHundredK; ++i) texts.push_back(RandomText(rng));
    TTreeListItemsRoot root(nullptr);
    // The handler returns its result through r, with the sign convention of CompareCaption.
    root.OnCompare().Add([](TObject*, TTreeListItemBase* a, TTreeListItemBase* b, int& r) {
        r = CompareCaption(a, b);
    });
    root.SetCount(kHundredK);
    for (auto _ : state) {
        state.PauseTiming();
        // Sorting moves the items, not the texts. Writing texts[i] to whatever item now stands at
        // position i restores the unsorted input; without this every iteration after the first
        // would sort a sorted list. It is kept out of the timing.
        for (int i = 0; i < kHundredK; ++i) root.GetItem(i)->SetCaption(texts[size_t(i)]);
        state.ResumeTiming();
        root.SortAll(true);
    }
}
BENCHMARK(BM_SortModel100k)->Unit(benchmark::kMillisecond);

void BM_SortModel100k_PeerStdStableSort(benchmark::State& state) {
    std::mt19937 rng(7);
    std::vector<QString> texts;
    for (int i = 0; i < kHundredK; ++i) texts.push_back(RandomText(rng));
    TTreeListItemsRoot root(nullptr);
    root.SetCount(kHundredK);
    // Only this vector of pointers gets sorted; the order inside root stays as it is. Root owns
    // the items and has to outlive the vector.
    std::vector<TTreeListItemBase*> items(root.begin(), root.end());
    for (auto _ : state) {
        state.PauseTiming();
        // Goes through the vector, already permuted by the previous iteration, so that position i
        // again holds texts[i] and the sort starts from the same unsorted sequence.
        for (int i = 0; i < kHundredK; ++i) items[size_t(i)]->SetCaption(texts[size_t(i)]);
        state.ResumeTiming();
        // A stable sort keeps items whose captions differ only in case in their previous order.
        // The comparator must be a strict "less", hence the < 0: equal captions have to give false
        // both ways.
        std::stable_sort(
            items.begin(), items.end(),
            [](TTreeListItemBase* a, TTreeListItemBase* b) { return CompareCaption(a, b) < 0; });
        benchmark::DoNotOptimize(items.data());
    }
}
BENCHMARK(BM_SortModel100k_PeerStdStableSort)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------------------------------------
// 10 groups x 10,000 items, expanded.

constexpr int kGroups = 10;
// The smoke run has 10 x 100 = 1,000 children. The group rows come on top, so the full tree has
// 100,010 items.
const int kPerGroup = benchsize::Size(10000, 100);

// Builds the same tree as the overload for QStandardItemModel: same seed, and for each child first
// the caption, then the number. A changed order of draws in one of them would give the two sides
// different data.
void Fill(TTreeListviewBase& view) {
    std::mt19937 rng(3);
    view.BeginUpdate();
    for (int g = 0; g < kGroups; ++g) {
        TTreeListItemBase* group = view.Items()->Add(QStringLiteral("Gruppe %1").arg(g));
        TTreeListItemsBase* children = group->Children();
        children->SetCount(kPerGroup);
        for (TTreeListItemBase* it : *children) {
            it->SetCaption(RandomText(rng));
            it->SetColText(1, QString::number(rng() % 1000));
        }
        // Expansion is part of the items here. A Qt model has no such state, so the peers call
        // expandAll on their view instead.
        group->SetExpanded(true);
    }
    view.EndUpdate();
}

// Ownership passes on with each appendRow: the group takes its row items, the model takes the
// group. Each group is filled before it joins the model, so its children cause no row signals one
// by one.
void Fill(QStandardItemModel& model) {
    std::mt19937 rng(3);
    model.setColumnCount(2);
    for (int g = 0; g < kGroups; ++g) {
        auto* group = new QStandardItem(QStringLiteral("Gruppe %1").arg(g));
        for (int i = 0; i < kPerGroup; ++i) {
            // A braced list is evaluated left to right, which fixes the order of the two draws:
            // caption first, then number, as in the other Fill.
            QList<QStandardItem*> row{new QStandardItem(RandomText(rng)),
                                      new QStandardItem(QString::number(rng() % 1000))};
            group->appendRow(row);
        }
        model.appendRow(group);
    }
}

// The view has no parent, so the caller owns it; the callers put it into a unique_ptr. The size
// matches the 800 x 600 given to the peers' trees.
TTreeListviewBase* MakeView() {
    auto* view = new TTreeListviewBase(nullptr);
    view->resize(800, 600);
    view->AddColumn(QStringLiteral("Name"), 300);
    view->AddColumn(QStringLiteral("Wert"), 100);
    return view;
}

// The painter ends with this scope, so the image is free again for the next painter when the
// function returns. The image is not cleared between calls.
void PaintOnce(TTreeListviewBase& view, QImage& img) {
    QPainter p(&img);
    view.PaintTo(&p);
}

// The view is created and destroyed inside the loop, so tearing down the items is timed along with
// building them.
void BM_TreeList100k_Build(benchmark::State& state) {
    for (auto _ : state) {
        std::unique_ptr<TTreeListviewBase> view(MakeView());
        Fill(*view);
        benchmark::DoNotOptimize(view->Items()->TotalItemCount());
    }
}
BENCHMARK(BM_TreeList100k_Build)->Unit(benchmark::kMillisecond);

void BM_TreeList100k_Build_PeerQTreeView(benchmark::State& state) {
    for (auto _ : state) {
        // Declared before the tree, so the tree is destroyed first and never outlives its model.
        // The model is filled before the tree sees it, which spares the view the insert
        // notifications.
        QStandardItemModel model;
        Fill(model);
        QTreeView tree;
        tree.setModel(&model);
        tree.resize(800, 600);
        tree.expandAll();
        benchmark::DoNotOptimize(model.rowCount());
    }
}
BENCHMARK(BM_TreeList100k_Build_PeerQTreeView)->Unit(benchmark::kMillisecond);

// Building the tree is set-up and not timed. The view lives through all iterations, so each
// operation first brings it into its own starting state.
void BM_TreeList100k_Operations(benchmark::State& state) {
    std::unique_ptr<TTreeListviewBase> view(MakeView());
    Fill(*view);
    QImage img(view->viewport()->size(), QImage::Format_RGB32);
    const int op = int(state.range(0));
    for (auto _ : state) {
        // An op without a case would time an empty loop: a new case here also needs the range
        // below widened, and the same number in the peer.
        switch (op) {
            case 0:  // paint at top
                view->SetScrollPos({0, 0});
                PaintOnce(*view, img);
                break;
            case 1:  // paint at bottom
                // 1 << 30 is 1,073,741,824, far beyond the height of 100,010 rows; the step relies
                // on SetScrollPos limiting it to the end.
                view->SetScrollPos({0, 1 << 30});
                PaintOnce(*view, img);
                break;
            case 2:  // 1,000 mouse moves at the bottom
                view->SetScrollPos({0, 1 << 30});
                // x alternates between 100 and 101, so no two moves in a row hit the same point. y
                // runs from 100 to 499 and starts over: i = 399 gives (101, 499), i = 400 gives
                // (100, 100).
                for (int i = 0; i < 1000; ++i) view->MouseMove({}, 100 + (i % 2), 100 + i % 400);
                break;
            case 3:  // scroll the last item into view
                // Back to the top first, or from the second iteration on the item would already be
                // in view.
                view->SetScrollPos({0, 0});
                view->ScrollToItem(view->Items()->GetLast(true, false, true));
                break;
            case 4:  // expand all
                // Collapse and expand each have an update block of their own, so the collapse is
                // closed before the expand begins. Both are timed, as in the peer.
                view->BeginUpdate();
                view->Items()->CollapseAll(true);
                view->EndUpdate();
                view->BeginUpdate();
                view->Items()->ExpandAll(true);
                view->EndUpdate();
                break;
            case 5:  // sort by the text column
                // Taking the sort column away first makes setting it to 0 a change in every
                // iteration, and the direction is flipped while no column is set. Alternating it
                // keeps the list from arriving already in the wanted order.
                view->SetSortColumn(-1);
                view->SetSortUp(!view->SortUp());
                view->SetSortColumn(0);
                break;
        }
    }
}
BENCHMARK(BM_TreeList100k_Operations)
    ->ArgNames({"op"})
    ->DenseRange(0, 5)
    ->Unit(benchmark::kMillisecond);

void BM_TreeList100k_Operations_PeerQTreeView(benchmark::State& state) {
    QStandardItemModel model;
    Fill(model);
    QTreeView tree;
    tree.setModel(&model);
    tree.resize(800, 600);
    tree.expandAll();
    // The whole widget, because render() draws the tree together with its children, such as header
    // and scroll bars.
    QImage img(tree.size(), QImage::Format_RGB32);
    const int op = int(state.range(0));
    for (auto _ : state) {
        switch (op) {
            case 0:
                tree.scrollToTop();
                tree.render(&img);
                break;
            case 1:
                tree.scrollToBottom();
                tree.render(&img);
                break;
            case 2:
                tree.scrollToBottom();
                // The same points as in the control's run. indexAt does the hit test directly,
                // without a mouse event; the result is kept so that the call can't be dropped.
                for (int i = 0; i < 1000; ++i)
                    benchmark::DoNotOptimize(tree.indexAt(QPoint(100 + (i % 2), 100 + i % 400)));
                break;
            case 3:
                tree.scrollToTop();
                // The inner index is the last group, row 9; the outer one its last child, row
                // 9,999 in the full run.
                tree.scrollTo(model.index(kPerGroup - 1, 0, model.index(kGroups - 1, 0)));
                break;
            case 4:
                tree.collapseAll();
                tree.expandAll();
                break;
            case 5:
                model.sort(0, op % 2 ? Qt::AscendingOrder : Qt::DescendingOrder);
                break;
        }
    }
}
BENCHMARK(BM_TreeList100k_Operations_PeerQTreeView)
    ->ArgNames({"op"})
    ->DenseRange(0, 5)
    ->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------------------------------------
// 1,000,000 flat rows, 200 page-downs each painted.

class FlatModel : public QAbstractItemModel {
public:
    explicit FlatModel(int n) : fN(n) {}
    // Only the invisible root has children. A valid parent gets an invalid index, in agreement
    // with rowCount, which returns 0 for it; otherwise every row would seem to hold another fN
    // rows.
    QModelIndex index(int r, int c, const QModelIndex& p) const override {
        return p.isValid() ? QModelIndex() : createIndex(r, c);
    }
    QModelIndex parent(const QModelIndex&) const override { return {}; }
    int rowCount(const QModelIndex& p) const override { return p.isValid() ? 0 : fN; }
    int columnCount(const QModelIndex&) const override { return 1; }
    // The text is made on request and nothing is stored per row, so the model costs the same
    // memory for any row count.
    QVariant data(const QModelIndex& i, int role) const override {
        if (role != Qt::DisplayRole) return {};
        return QStringLiteral("Zeile %1").arg(i.row());
    }

private:
    int fN;
};

void BM_TreeListScroll1M(benchmark::State& state) {
    std::unique_ptr<TTreeListviewBase> view(MakeView());
    view->Items()->SetCount(kMillion);
    int n = 0;
    // Captions are set before the loop, so neither they nor the creation of the items count in the
    // scroll time.
    for (TTreeListItemBase* it : *view->Items())
        it->SetCaption(QStringLiteral("Zeile %1").arg(n++));
    QImage img(view->size(), QImage::Format_RGB32);
    for (auto _ : state) {
        view->SetScrollPos({0, 0});
        for (int i = 0; i < 200; ++i) {
            view->DoScroll(true, scPageDown);
            view->render(&img);
        }
    }
    // 200 frames times the iterations, divided by the measured time, then inverted: time per frame
    // in seconds. Ten iterations in 4 s are 2,000 frames, 500 per second, so 0.002. The 200 must
    // match the inner loop.
    state.counters["frame_ms"] = benchmark::Counter(
        200, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_TreeListScroll1M)->Unit(benchmark::kMillisecond);

void BM_TreeListScroll1M_PeerQTreeView(benchmark::State& state) {
    FlatModel model(kMillion);
    QTreeView tree;
    // Lets the tree take one row's height for all rows instead of measuring each of them.
    tree.setUniformRowHeights(true);
    tree.setModel(&model);
    tree.resize(800, 600);
    QImage img(tree.size(), QImage::Format_RGB32);
    for (auto _ : state) {
        tree.scrollToTop();
        for (int i = 0; i < 200; ++i) {
            // Pages through the scroll bar's own action, so the step is the tree's page step.
            tree.verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
            tree.render(&img);
        }
    }
    state.counters["frame_ms"] = benchmark::Counter(
        200, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_TreeListScroll1M_PeerQTreeView)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------------------------------------
// 100,000 items loaded on demand, each completion posting the next drain.

// 100,000 items complete their on-demand data: every load is handed out by the queue (painted
// items first, at most one per processor outstanding) and reported back, the next ones handed
// out by the posted drain.
void BM_TreeListLoadQueue100k(benchmark::State& state) {
    std::unique_ptr<TTreeListviewBase> view(MakeView());
    view->Items()->SetCount(kHundredK);
    int loaded = 0;
    std::vector<TTreeListItemBase*> pending;
    // The handler only notes the item; the loop below plays the loader and reports back later. It
    // refers to the local vector, so it must not stay installed beyond this function.
    view->SetOnLoadItemData([&](TObject*, TTreeListItemBase* it) { pending.push_back(it); });
    for (auto _ : state) {
        loaded = 0;
        view->RebuildLoadQueue(nullptr);
        view->DrainLoadQueue();
        while (!pending.empty()) {
            // The batch is taken out first, so loads handed out meanwhile go to pending and can't
            // disturb the iteration. A moved-from vector has no guaranteed content, hence the
            // clear().
            const std::vector<TTreeListItemBase*> batch = std::move(pending);
            pending.clear();
            for (TTreeListItemBase* it : batch) {
                ++loaded;
                view->LoadItemInfoFinished(it, false);
            }
            // No event loop runs here, so the posted drain is delivered by hand. Without it
            // pending would stay empty and the loop would end after the first batch.
            QCoreApplication::sendPostedEvents();
        }
    }
    // The view is declared before pending and so destroyed after it; detaching the handler keeps
    // the view from calling into a dead vector.
    view->SetOnLoadItemData(nullptr);
    state.counters["loaded"] = loaded;
}
BENCHMARK(BM_TreeListLoadQueue100k)->Unit(benchmark::kMillisecond);

// Every item, each before its children.
void QueueInTreeOrder(TTreeListItemsBase* list, std::deque<TTreeListItemBase*>& queue) {
    for (TTreeListItemBase* it : *list) {
        queue.push_back(it);
        // Null means no children. The recursion goes as deep as the tree; the peers' list is flat.
        if (it->ChildrenIfAny()) QueueInTreeOrder(it->ChildrenIfAny(), queue);
    }
}

// What the peers share: the items, the limit, and the loads handed out.
struct TPeerLoads {
    TPeerLoads() { root.SetCount(kHundredK); }
    TTreeListItemsRoot root{nullptr};
    // hardware_concurrency() may return 0 when the count is unknown; a limit of 0 would hand out
    // nothing at all.
    const int limit = int(std::max(1u, std::thread::hardware_concurrency()));
    int loaded = 0;
    std::vector<TTreeListItemBase*> pending;
    // Captures this, so the object must stay where it is: a copy's onLoad would still fill the
    // pending of the original.
    const std::function<void(TObject*, TTreeListItemBase*)> onLoad =
        [this](TObject*, TTreeListItemBase* it) { pending.push_back(it); };
};

// The floor: a plain deque handing out the same loads through the same callbacks, with the
// same limit, but draining inside the report (the control must not) and without priorities
// or membership.
void BM_TreeListLoadQueue100k_PeerDeque(benchmark::State& state) {
    TPeerLoads peer;
    // A reference binding: the names are the members themselves, so what onLoad pushes is what the
    // loop below reads.
    auto& [root, limit, loaded, pending, onLoad] = peer;
    for (auto _ : state) {
        loaded = 0;
        int outstanding = 0;
        std::deque<TTreeListItemBase*> queue;
        QueueInTreeOrder(&root, queue);
        const auto drain = [&] {
            // With a limit of 8, eight items go out and the drain stops; once all eight are
            // reported, outstanding is 0 and the next call hands out eight more.
            while (!queue.empty() && outstanding < limit) {
                TTreeListItemBase* it = queue.front();
                queue.pop_front();
                ++outstanding;
                onLoad(nullptr, it);
            }
        };
        drain();
        while (!pending.empty()) {
            const std::vector<TTreeListItemBase*> batch = std::move(pending);
            pending.clear();
            for (TTreeListItemBase* it : batch) {
                benchmark::DoNotOptimize(it);
                ++loaded;
                --outstanding;
            }
            drain();
        }
    }
    state.counters["loaded"] = loaded;
}
BENCHMARK(BM_TreeListLoadQueue100k_PeerDeque)->Unit(benchmark::kMillisecond);

// The same work done plainly: a deque in tree order, the items handed out counted in a hash
// map so that a late or repeated report changes nothing, and the next loads handed out by a
// drain posted through Qt's event queue (at most one pending), never inside the report.
void BM_TreeListLoadQueue100k_PeerDequePostedDrain(benchmark::State& state) {
    TPeerLoads peer;
    auto& [root, limit, loaded, pending, onLoad] = peer;
    // Gives the queued calls a context object in this thread; Qt drops calls still pending for it
    // when it is destroyed.
    QObject receiver;
    for (auto _ : state) {
        loaded = 0;
        int outstanding = 0;
        bool drainPosted = false;
        std::deque<TTreeListItemBase*> queue;
        std::unordered_map<TTreeListItemBase*, int> inProgress;
        QueueInTreeOrder(&root, queue);
        const auto drain = [&] {
            while (!queue.empty() && outstanding < limit) {
                TTreeListItemBase* it = queue.front();
                queue.pop_front();
                ++inProgress[it];
                ++outstanding;
                onLoad(nullptr, it);
            }
        };
        const auto finished = [&](TTreeListItemBase* it) {
            // A report for an item not in the map leaves outstanding alone. An item handed out
            // twice counts 2: the first report leaves 1, the second erases it, a third changes
            // nothing.
            auto found = inProgress.find(it);
            if (found != inProgress.end()) {
                --outstanding;
                if (--found->second == 0) inProgress.erase(found);
            }
            // A batch of eight reports posts a single drain, since the flag stays set until that
            // drain runs.
            if (!drainPosted) {
                drainPosted = true;
                QMetaObject::invokeMethod(
                    &receiver,
                    [&] {
                        // Cleared before draining, so a report arriving during the drain could
                        // post the next one.
                        drainPosted = false;
                        drain();
                    },
                    Qt::QueuedConnection);
            }
        };
        drain();
        while (!pending.empty()) {
            const std::vector<TTreeListItemBase*> batch = std::move(pending);
            pending.clear();
            for (TTreeListItemBase* it : batch) {
                ++loaded;
                finished(it);
            }
            // Delivers the posted drain, which refills pending. It also runs after the last batch,
            // when the queue is empty: the posted call refers to locals of this iteration and must
            // not be left over for the next.
            QCoreApplication::sendPostedEvents();
        }
    }
    state.counters["loaded"] = loaded;
}
BENCHMARK(BM_TreeListLoadQueue100k_PeerDequePostedDrain)->Unit(benchmark::kMillisecond);

}  // namespace

// Widgets need a QApplication before the first one is built, which the library's plain
// BENCHMARK_MAIN() does not create.
KARVELL_QT_BENCHMARK_MAIN()
