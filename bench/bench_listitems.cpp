// The list view's item collection at 100,000 rows beside a QSortFilterProxyModel over a plain
// table model of the same rows with the same comparisons: sorting by a text and a number
// column, a two-word filter, and a sort that keeps 1,000 selected rows.
// karvell-libs: ui_lists
#include <benchmark/benchmark.h>

#include <QAbstractTableModel>
#include <QCoreApplication>
#include <QItemSelectionModel>
#include <QSortFilterProxyModel>
#include <random>
#include <set>

#include "BenchSize.h"
#include "foundation/SBasics.h"
#include "ui/lists/QUORBaseListItems.h"
#include "ui/lists/test_RowSelectionHost.h"

namespace {

// Both sides read one generated row set: MakeOurs copies it into a TQUORBaseListItems, while
// TPeerModel serves it in place to a TPeerProxy on top. The sort benchmarks sort once before the
// timed loop and then only turn the direction round; the filter benchmarks switch between two word
// pairs. Each timed pass ends by reading a row or a count, so that work put off until the rows are
// asked for is timed too. Column numbers mean the same on both sides, which keeps the pairs
// comparable.
const int kRows = benchsize::Size(100000, 2000);
const int kSelected = benchsize::Size(1000, 20);

struct TRow {
    QString number, text, price, serie;
};

// Built on the first call and kept until the program ends, so the reference stays valid and both
// sides see the same rows.
const std::vector<TRow>& Rows() {
    static const std::vector<TRow> rows = [] {
        static const char* words[] = {"Rahmen",   "Flügel", "Pfosten", "Sprosse",  "Kämpfer",
                                      "Schwelle", "Leiste", "Profil",  "Dichtung", "Glas"};
        std::mt19937 rng(7);
        std::vector<TRow> r;
        r.reserve(kRows);
        for (int i = 0; i < kRows; ++i) {
            // The number is padded to six digits, 42 giving "A000042". The price has a decimal
            // comma and no padding, so as text "1000,5" would sort before "20,5"; hence the
            // numeric compare for column 2.
            r.push_back({QStringLiteral("A%1").arg(rng() % 1000000, 6, 10, QLatin1Char('0')),
                         QStringLiteral("%1 %2 %3")
                             .arg(QString::fromUtf8(words[rng() % 10]),
                                  QString::fromUtf8(words[rng() % 10]))
                             .arg(rng() % 1000),
                         QStringLiteral("%1,%2").arg(rng() % 5000).arg(rng() % 100),
                         QStringLiteral("S%1").arg(rng() % 40)});
        }
        return r;
    }();
    return rows;
}

// ---- Ours ------------------------------------------------------------------------------------

// The platform list's part: selection by row number.
using TBenchView = TRowSelectionHost;

// The handler set below keeps the raw view pointer, so a view passed in must outlive the
// collection. With a null view no selection is wired up.
std::unique_ptr<TQUORBaseListItems> MakeOurs(TBenchView* view) {
    auto c = std::make_unique<TQUORBaseListItems>(view, 0, 0);
    c->BeginUpdate();
    for (const TRow& r : Rows()) {
        TQUORBaseListItem* item = c->Add();
        item->InUpdate = true;
        item->SetText(r.number);
        // The item's own text is column 0 and the sub-items follow from column 1, so the price,
        // second here, is column 2.
        item->SubItems().Assign({r.text, r.price, r.serie});
        item->InUpdate = false;
    }
    c->SetColumnType(2, ct_Number);
    c->EndUpdate();
    if (view) {
        view->items = c.get();
        // Selection is held by row number, not by item: an item that a sort moves from row 100 to
        // row 5 counts as selected only if 5 is then in the view's rows.
        c->OnIsItemSelected = [view](TObject*, TQUORBaseListItem* item, bool& sel) {
            sel = view->rows.count(view->items->IndexOf(item)) > 0;
        };
    }
    return c;
}

void OursSort(benchmark::State& state, int column) {
    auto c = MakeOurs(nullptr);
    c->SetColumnSort(column);
    c->GetItem(0);
    // Turned round before its first use, so the first timed pass is descending and no pass asks
    // for the order already there.
    bool up = true;
    for (auto _ : state) {
        up = !up;
        c->SetSortUp(up);
        benchmark::DoNotOptimize(c->GetItem(0));
    }
}

void BM_ListItemsSortText(benchmark::State& state) { OursSort(state, 1); }
void BM_ListItemsSortNumber(benchmark::State& state) { OursSort(state, 2); }

void BM_ListItemsFilterTwoWords(benchmark::State& state) {
    auto c = MakeOurs(nullptr);
    int i = 0;
    for (auto _ : state) {
        // Two filters in turn, so that each run finds other rows.
        c->Filtern(ift_filter,
                   (i++ % 2) ? QStringLiteral("rahmen glas") : QStringLiteral("profil 12"));
        benchmark::DoNotOptimize(c->count());
    }
}

void BM_ListItemsSortSelected(benchmark::State& state) {
    TBenchView view;
    view.name = QStringLiteral("lvBench");
    auto c = MakeOurs(&view);
    c->SetColumnSort(1);
    c->GetItem(0);
    // Entered after the first sort, so these are rows of the sorted list: 100,000 / 1,000 gives
    // every 100th row, 0 to 99,900.
    for (int i = 0; i < kSelected; ++i) view.rows.insert(i * (kRows / kSelected));
    bool up = true;
    for (auto _ : state) {
        up = !up;
        c->SetSortUp(up);
        benchmark::DoNotOptimize(c->GetItem(0));
    }
    // Compares the number of selected rows only, not which items they hold.
    if (view.rows.size() != size_t(kSelected)) state.SkipWithError("selection lost");
}

// ---- Peer ------------------------------------------------------------------------------------

class TPeerModel : public QAbstractTableModel {
public:
    int rowCount(const QModelIndex& = {}) const override { return int(Rows().size()); }
    int columnCount(const QModelIndex& = {}) const override { return 4; }
    // The compare and the filter call data() on an index without a role, which means DisplayRole.
    QVariant data(const QModelIndex& index, int role) const override {
        if (role != Qt::DisplayRole) return {};
        const TRow& r = Rows()[size_t(index.row())];
        switch (index.column()) {
            case 0:
                return r.number;
            case 1:
                return r.text;
            case 2:
                return r.price;
            default:
                return r.serie;
        }
    }
};

class TPeerProxy : public QSortFilterProxyModel {
public:
    QStringList words;
    void SetWords(const QString& text) {
        // Lowered once here, as filterAcceptsRow lowers the column texts; the words must be in
        // place before the filter is invalidated.
        words = text.toLower().split(QLatin1Char(' '), Qt::SkipEmptyParts);
        invalidateFilter();
    }

protected:
    bool lessThan(const QModelIndex& a, const QModelIndex& b) const override {
        const QString x = a.data().toString(), y = b.data().toString();
        if (a.column() == 2) {
            double dx = 0, dy = 0;
            const bool nx = TryTextToDouble(x, dx), ny = TryTextToDouble(y, dy);
            if (nx && ny) return dx < dy;
            // A number comes before a text that is none; two such texts fall through to the text
            // compare.
            if (nx != ny) return nx;
        }
        return QString::compare(x, y, Qt::CaseInsensitive) < 0;
    }
    bool filterAcceptsRow(int row, const QModelIndex& parent) const override {
        if (words.isEmpty()) return true;
        for (int c = 0; c < 4; ++c) {
            const QString col = sourceModel()->index(row, c, parent).data().toString().toLower();
            // All words must occur in the same column: "profil 12" accepts the text "Profil Glas
            // 312", but not "Profil Glas 45" with a price of "12,7".
            if (std::all_of(words.begin(), words.end(),
                            [&](const QString& w) { return col.contains(w); }))
                return true;
        }
        return false;
    }
};

void PeerSort(benchmark::State& state, int column) {
    TPeerModel model;
    TPeerProxy proxy;
    proxy.setSourceModel(&model);
    proxy.sort(column, Qt::AscendingOrder);
    bool up = true;
    for (auto _ : state) {
        up = !up;
        // The proxy returns at once when asked for the column and order it already has, so the
        // direction has to change on each pass.
        proxy.sort(column, up ? Qt::AscendingOrder : Qt::DescendingOrder);
        benchmark::DoNotOptimize(proxy.index(0, 0));
    }
}

void BM_PeerProxySortText(benchmark::State& state) { PeerSort(state, 1); }
void BM_PeerProxySortNumber(benchmark::State& state) { PeerSort(state, 2); }

void BM_PeerProxyFilterTwoWords(benchmark::State& state) {
    TPeerModel model;
    TPeerProxy proxy;
    proxy.setSourceModel(&model);
    int i = 0;
    for (auto _ : state) {
        proxy.SetWords((i++ % 2) ? QStringLiteral("rahmen glas") : QStringLiteral("profil 12"));
        benchmark::DoNotOptimize(proxy.rowCount());
    }
}

void BM_PeerProxySortSelected(benchmark::State& state) {
    TPeerModel model;
    TPeerProxy proxy;
    proxy.setSourceModel(&model);
    proxy.sort(1, Qt::AscendingOrder);
    // Works on proxy indexes, so the proxy's layout change on each sort makes it carry the
    // selected rows along, and that is part of the time measured.
    QItemSelectionModel selection(&proxy);
    for (int i = 0; i < kSelected; ++i)
        selection.select(proxy.index(i * (kRows / kSelected), 0),
                         QItemSelectionModel::Select | QItemSelectionModel::Rows);
    bool up = true;
    for (auto _ : state) {
        up = !up;
        proxy.sort(1, up ? Qt::AscendingOrder : Qt::DescendingOrder);
        benchmark::DoNotOptimize(proxy.index(0, 0));
    }
}

}  // namespace

// Registered in pairs, so that ours and its peer run and are reported one after the other.
BENCHMARK(BM_ListItemsSortText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeerProxySortText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListItemsSortNumber)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeerProxySortNumber)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListItemsFilterTwoWords)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeerProxyFilterTwoWords)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListItemsSortSelected)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeerProxySortSelected)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    // Nothing is painted here, so a core application without a GUI is enough.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
