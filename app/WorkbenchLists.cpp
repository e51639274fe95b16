#include "app/WorkbenchLists.h"

#include <QElapsedTimer>
#include <QHeaderView>
#include <QLocale>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <numeric>
#include <optional>

#include "app/WorkbenchTexts.h"
#include "foundation/SBasics.h"
#include "masterdata/core/st_base.types.h"
#include "ui/forms/WinEdits.h"
#include "ui/forms/unStatus.h"
#include "ui/lists/QUORBaseListItems.h"

int WbStatusWaitTime = 1500;
std::function<void(TWinStatus& status)> OnWbLongLoad;

namespace {

QString Money(double v) { return QLocale().toString(v, 'f', 2); }
QString Amount(double v) { return v == 0 ? QString() : QLocale().toString(v, 'f', 3); }
// Bar lengths are millimetres, whole as a rule.
QString Millimetres(double v) {
    return v == 0 ? QString() : QLocale().toString(v, 'f', v == std::trunc(v) ? 0 : 1);
}
// A column wide enough for its title in the program language and the sort arrow beside it.
int HeaderWidth(TQUORListView& list, const QString& title, int width) {
    return std::max(width, list.header()->fontMetrics().horizontalAdvance(title) + 28);
}
// How long sort keys are read before a status window is made for the rest.
constexpr qint64 kStatusAfterMs = 100;
// Marks a row whose texts were read.
void* const kFilled = reinterpret_cast<void*>(1);

}  // namespace

void WbFitColumnsToTitles(TQUORBaseListView& list) {
    for (int c = 0; c < list.ColumnCount(); ++c) {
        const QString title =
            list.model()->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
        const int need = list.header()->fontMetrics().horizontalAdvance(title) + 28;
        if (list.ColumnGetWidth(c) < need) list.SetColumnWidth(c, need);
    }
}

TWbArticleList::TWbArticleList(TComponent* owner, QWidget* parent, TWorkbenchData& data)
    : TQUORListView(owner, parent), fData(data) {
    SetName(QStringLiteral("lvArticles"));
    const int widths[wbcArticleColumnCount] = {110, 220, 110, 50, 70, 70, 120, 80};
    for (int c = 0; c < wbcArticleColumnCount; ++c)
        AddColumn(WbText(wbColNumber + c), HeaderWidth(*this, WbText(wbColNumber + c), widths[c]));
    SetColumnType(wbcPrice, ct_Number);
    SetColumnType(wbcWeight, ct_Number);
    SetSortColumnClick(true);
    SetIsReadOnly(true);
    OnItemNeedData = [this](TObject*, TQUORBaseListItem* item) { FillRow(item); };
    OnChangeSelected = [this](TObject*, TQUORBaseListItem*) {
        if (OnChosen) OnChosen();
    };
    fTypedTimer.setSingleShot(true);
    fTypedTimer.setInterval(1000);
    QObject::connect(&fTypedTimer, &QTimer::timeout, this, [this] { fTyped.clear(); });
}

void TWbArticleList::FillRow(TQUORBaseListItem* item) {
    if (item->Data == kFilled) return;
    item->Data = kFilled;
    auto a = fData.Article(item->Tag);
    if (!a) return;
    item->SetColCount(wbcArticleColumnCount - 1);
    item->SetText(a->number);
    const QString texts[] = {a->description,  PartKindText(a->partKind), a->unit,
                             Money(a->price), Amount(a->weight),         a->orderNumber,
                             a->status};
    for (int c = 1; c < wbcArticleColumnCount; ++c)
        item->SubItems().SetStrings(c - 1, texts[c - 1]);
    if (a->statusColor != clWindowText) item->SetEntStyle(TEntStyle{int32_t(a->statusColor), 0});
}

void TWbArticleList::SetRecords(const std::vector<int32_t>& records) {
    fRecords = records;
    fKeysColumn = -1;
    fKeys.clear();
    fSortAborted = false;
    // The file holds the numbers in the order of their bytes (100000, 1000000, 100001):
    // unsorted, the list shows them in the order of their values.
    if (SortColumn() < 0 && fRecords.size() > 1) OrderByNumber();
    TQUORBaseListItems* items = Items();
    items->BeginUpdate();
    items->Clear();
    for (size_t i = 0; i < fRecords.size(); ++i) {
        TQUORBaseListItem* it = items->Add();
        it->Tag = fRecords[i];
        it->Tag2 = int(i);
    }
    items->EndUpdate();
}

std::vector<int32_t> TWbArticleList::Records() const {
    std::vector<int32_t> shown;
    TQUORBaseListItems* items = Items();
    const int n = items->count();
    shown.reserve(size_t(n));
    for (int i = 0; i < n; ++i) shown.push_back(items->GetItem(i)->Tag);
    return shown;
}

int32_t TWbArticleList::SelectedRecord() const {
    TQUORBaseListItem* s = GetSelected();
    return s ? s->Tag : 0;
}

bool TWbArticleList::SelectRecord(int32_t record) {
    TQUORBaseListItems* items = Items();
    const int n = items->count();
    for (int i = 0; i < n; ++i)
        if (TQUORBaseListItem* it = items->GetItem(i); it->Tag == record) {
            SetSelected(it);
            return true;
        }
    return false;
}

bool TWbArticleList::TypeAhead(const QString& typed) {
    TQUORBaseListItems* items = Items();
    const int n = items->count();
    if (n == 0 || typed.isEmpty()) return false;
    TQUORBaseListItem* sel = GetSelected();
    const int start = sel ? sel->Index() : 0;
    for (int k = 0; k < n; ++k) {
        TQUORBaseListItem* it = items->GetItem((start + k) % n);
        FillRow(it);
        if (it->Text().startsWith(typed, Qt::CaseInsensitive)) {
            if (it != sel) SetSelected(it);
            return true;
        }
    }
    return false;
}

void TWbArticleList::KeyPress(int& key) {
    const QChar c(key);
    if (key > 32 && c.isPrint()) {
        fTyped += c;
        fTypedTimer.start();
        TypeAhead(fTyped);
        key = 0;
        return;
    }
    TQUORListView::KeyPress(key);
}

void TWbArticleList::OrderByNumber() {
    ReadSortKeys(wbcNumber);
    if (fSortAborted) return;  // cut short: the file's order stays
    std::vector<size_t> order(fRecords.size());
    std::iota(order.begin(), order.end(), size_t(0));
    std::stable_sort(order.begin(), order.end(), [this](size_t x, size_t y) {
        return CompareNatural(fKeys[x].text, fKeys[y].text) < 0;
    });
    std::vector<int32_t> records(order.size());
    std::vector<TWorkbenchData::TSortKey> keys(order.size());
    for (size_t i = 0; i < order.size(); ++i) {
        records[i] = fRecords[order[i]];
        keys[i] = std::move(fKeys[order[i]]);
    }
    fRecords = std::move(records);
    fKeys = std::move(keys);
}

void TWbArticleList::ReadSortKeys(int column) {
    fKeysColumn = column;
    fKeys.assign(fRecords.size(), {});
    fSortAborted = false;
    // Building the status window cost more than reading a supplier's usual few hundred keys:
    // it is made once the reading has gone on for a moment, and shows when it would have.
    std::optional<TWinStatus> status;
    QElapsedTimer clock;
    clock.start();
    for (size_t i = 0; i < fRecords.size(); ++i) {
        fKeys[i] = fData.SortKey(fRecords[i], TWbArticleColumn(column));
        if ((i & 255) != 0) continue;
        if (!status && (WbStatusWaitTime == 0 || clock.elapsed() >= kStatusAfterMs)) {
            status.emplace(WbText(wbLoadingArticles), WbText(wbColNumber + column), false, this);
            const int rest = WbStatusWaitTime - int(clock.elapsed());
            status->SetWaitTime(WbStatusWaitTime < 0 ? WbStatusWaitTime : std::max(0, rest));
            status->Form()->btnAbort->SetCaption(WbText(wbCancel));
            status->SetAbortAllowed(true);
            status->SetMax(int(fRecords.size()));
            if (OnWbLongLoad) OnWbLongLoad(*status);
        }
        if (!status) continue;
        status->SetPosition(int(i));
        if (status->Aborted()) {
            // A cancel ends the load: the rows keep their order and the list becomes
            // unsorted, so no further comparison reads the keys again.
            fSortAborted = true;
            QTimer::singleShot(0, this, [this, column] {
                if (fKeysColumn != column || !fSortAborted) return;
                fKeysColumn = -1;
                if (SortColumn() == column) ApplySort(column, -1, true);
            });
            break;
        }
    }
}

std::function<int(TQUORBaseListItem*, TQUORBaseListItem*)> TWbArticleList::ColumnSortCompare(
    int column) {
    if (column < 0 || column >= wbcArticleColumnCount) return nullptr;
    if (column != fKeysColumn || fKeys.size() != fRecords.size()) ReadSortKeys(column);
    if (fSortAborted) return [](TQUORBaseListItem*, TQUORBaseListItem*) { return 0; };
    const bool numeric = column == wbcPrice || column == wbcWeight;
    const int direction = Items()->SortUp() ? 1 : -1;
    return [this, numeric, column, direction](TQUORBaseListItem* a, TQUORBaseListItem* b) {
        const auto& x = fKeys[size_t(a->Tag2)];
        const auto& y = fKeys[size_t(b->Tag2)];
        int r;
        if (numeric)
            r = x.value < y.value ? -1 : (x.value > y.value ? 1 : 0);
        else if (column == wbcNumber)
            r = CompareNatural(x.text, y.text);
        else
            r = QString::compare(x.text, y.text, Qt::CaseInsensitive);
        if (r != 0) return r < 0 ? -direction : direction;
        // Equal keys keep the order of the numbers.
        return a->Tag2 < b->Tag2 ? -1 : (a->Tag2 > b->Tag2 ? 1 : 0);
    };
}

TWbColourList::TWbColourList(TComponent* owner, QWidget* parent) : TQUORListView(owner, parent) {
    SetName(QStringLiteral("lvColours"));
    AddColumn(WbText(wbColColour), HeaderWidth(*this, WbText(wbColColour), 220));
    AddColumn(WbText(wbColPrice), HeaderWidth(*this, WbText(wbColPrice), 80));
    AddColumn(WbText(wbColBarLength), HeaderWidth(*this, WbText(wbColBarLength), 80));
    SetColumnType(1, ct_Number);
    SetColumnType(2, ct_Number);
    SetSortColumnClick(true);
    SetIsReadOnly(true);
    SetItemImageWidth(16);
    // Rows are painted often: each colour's swatch is drawn once.
    auto swatches = std::make_shared<std::map<TColor, QImage>>();
    OnNeedItemImage = [swatches](TObject*, TQUORBaseListItem* item, int column, bool,
                                 QImage& image) {
        if (column != 0 || item->Tag2 == 0) return;
        const TColor c = TColor(item->Tag);
        QImage& swatch = (*swatches)[c];
        if (swatch.isNull()) {
            swatch = QImage(14, 14, QImage::Format_RGB32);
            swatch.fill(QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)));
            QPainter p(&swatch);
            p.setPen(Qt::darkGray);
            p.drawRect(0, 0, 13, 13);
        }
        image = swatch;
    };
}

void TWbColourList::SetColours(const std::vector<TWbColour>& colours) {
    TQUORBaseListItems* items = Items();
    items->BeginUpdate();
    items->Clear();
    for (const TWbColour& c : colours) {
        TQUORBaseListItem* it = items->Add();
        it->SetText(c.text);
        it->SubItems().Add(Money(c.price));
        it->SubItems().Add(Millimetres(c.barLength));
        it->Tag = int(c.swatch);
        it->Tag2 = c.hasSwatch ? 1 : 0;
    }
    items->EndUpdate();
}

void TWbColourList::focusInEvent(QFocusEvent* e) {
    TQUORListView::focusInEvent(e);
    if (!GetSelected() && Items()->count() > 0) SetSelected(Items()->GetItem(0));
}

int TWbColourList::RowCount() { return Items()->count(); }

QString TWbColourList::RowText(int row, int column) {
    TQUORBaseListItem* it = Items()->GetItem(row);
    return it ? it->GetCol(column) : QString();
}
