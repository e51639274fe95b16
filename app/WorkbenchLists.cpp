#include "app/WorkbenchLists.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>
#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <numeric>
#include <optional>
#include <type_traits>

#include "app/WorkbenchTexts.h"
#include "foundation/SBasics.h"
#include "masterdata/articles/KfmRecord.h"
#include "masterdata/core/st_base.types.h"
#include "platform/vcl/Menus.h"
#include "storage/xml/quorxmlneu.h"
#include "ui/forms/WinEdits.h"
#include "ui/forms/unStatus.h"
#include "ui/lists/ListviewExport.h"
#include "ui/lists/QUORBaseListItems.h"
#include "ui/lists/TreeListLayout.h"

int WbStatusWaitTime = 1500;
std::function<void(TWinStatus& status)> OnWbLongLoad;

namespace {

// Bar lengths are millimetres, whole as a rule.
QString Millimetres(double v) {
    return v == 0 ? QString() : QLocale().toString(v, 'f', v == std::trunc(v) ? 0 : 1);
}
// How long sort keys are read before a status window is made for the rest.
constexpr qint64 kStatusAfterMs = 100;
// Marks a row whose texts were read.
void* const kFilled = reinterpret_cast<void*>(1);
// Between a cell's text and its column's edges.
constexpr int kCellMargin = 6;
// The attribute that marks a stored column width as the user's.
const QString kUserWidth = QStringLiteral("USER");

}  // namespace

TWbIgnoreInput::TWbIgnoreInput(QWidget* window) : fWindow(window) {
    QCoreApplication::instance()->installEventFilter(this);
}

TWbIgnoreInput::~TWbIgnoreInput() { QCoreApplication::instance()->removeEventFilter(this); }

QObject* TWbIgnoreInput::Handle() const { return fWindow->windowHandle(); }

bool TWbIgnoreInput::eventFilter(QObject* watched, QEvent* e) {
    switch (e->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
            break;
        default:
            return false;
    }
    if (e->type() == QEvent::Shortcut) return QGuiApplication::focusWindow() == Handle();
    if (auto* w = qobject_cast<QWidget*>(watched)) return w->window() == fWindow;
    return watched == Handle();
}

// A long work on many rows. Building the status window cost more than a supplier's usual few
// hundred rows take: it is made once the work has gone on for a moment, and shows when it would
// have (the status window of the main window's own fill serves instead while it is set). While
// a status window stands, the work takes events every few milliseconds, between its steps, so
// that a cancel or the window's close is seen at once; the window's own input goes nowhere
// meanwhile.
class TWbLongWork {
public:
    TWbLongWork(TWbListView* owner, QString text1, QString text2, int count)
        : fOwner(owner),
          fText1(std::move(text1)),
          fText2(std::move(text2)),
          fCount(count),
          fRows(owner->RowsGeneration()) {
        fClock.start();
    }
    ~TWbLongWork() {
        if (!fStatus) return;
        fIgnore.reset();
        fStatus.reset();
        // The status window's loop took the activation; the window the user works in gets it
        // back.
        QWidget* window = fOwner->window();
        if (window->isVisible() && !QApplication::activeWindow()) window->activateWindow();
    }
    TWbLongWork(const TWbLongWork&) = delete;
    TWbLongWork& operator=(const TWbLongWork&) = delete;
    // Before the row done (from 0) of a work that moves the bar.
    bool Step(int done) {
        fDone = done;
        return Go();
    }
    // The list got new rows since the work began.
    bool Superseded() const { return fOwner->RowsGeneration() != fRows; }
    // Between two steps: false once the work is cut short (the user cancelled, the window
    // closes, the list was filled anew).
    bool Go() {
        if (fOwner->Ending() || Superseded()) return false;
        const qint64 now = fClock.elapsed();
        if (now - fEvents < kEventsEveryMs) return !fStatusNow || !fStatusNow->Aborted();
        fEvents = now;
        fStatusNow = fOwner->LoadStatus();
        if (!fStatusNow && !fStatus && (WbStatusWaitTime == 0 || now >= kStatusAfterMs)) {
            fIgnore.emplace(fOwner->window());
            fStatus.emplace(fText1, fText2, false, fOwner);
            const int rest = WbStatusWaitTime - int(now);
            fStatus->SetWaitTime(WbStatusWaitTime < 0 ? WbStatusWaitTime : std::max(0, rest));
            fStatus->Form()->btnAbort->SetCaption(WbText(wbCancel));
            fStatus->SetAbortAllowed(true);
            fStatus->SetMax(fCount);
            if (OnWbLongLoad) OnWbLongLoad(*fStatus);
        }
        if (!fStatusNow && fStatus) fStatusNow = &*fStatus;
        if (!fStatusNow) return true;
        fStatusNow->SetPosition(fDone);
        QCoreApplication::processEvents();
        return !fStatusNow->Aborted() && !fOwner->Ending() && !Superseded();
    }

private:
    // The events a step takes once that time has passed since the last.
    static constexpr qint64 kEventsEveryMs = 4;
    TWbListView* fOwner;
    QString fText1, fText2;
    int fCount;
    int fDone = 0;
    const uint64_t fRows;
    QElapsedTimer fClock;
    qint64 fEvents = -kEventsEveryMs;
    std::optional<TWbIgnoreInput> fIgnore;
    std::optional<TWinStatus> fStatus;
    TWinStatus* fStatusNow = nullptr;
};

// ---- Both lists -----------------------------------------------------------------------------

TWbListView::TWbListView(TComponent* owner, QWidget* parent) : TQUORListView(owner, parent) {
    header()->viewport()->installEventFilter(this);
    QObject::connect(header(), &QHeaderView::sectionResized, this, [this](int section, int, int) {
        if (fHeaderPressed && !fFitting && section >= 0 && size_t(section) < fSetByUser.size())
            fSetByUser[size_t(section)] = true;
    });
    SetMultiSelect(true);
    // The lists only read: of the row actions, the copy is theirs.
    SetCaptions(lva_CopyClipboard, WbText(wbCopy));
    OnCopyClipboard = [this](TObject*, TQUORBaseListItem*) { CopyChosenRows(); };
}

void TWbListView::ColClick(int column) {
    if (SortColumnClick() && column >= 0 && column == SortColumn()) {
        ApplySort(column, column, !Items()->SortUp());
        viewport()->update();
    } else {
        TQUORListView::ColClick(column);
        // The sort mark needs its room beside the title.
        FitColumns();
    }
    if (OnSortChanged) OnSortChanged();
}

void TWbListView::SortBy(int column) {
    if (column < 0 || column >= ColumnCount() || column == SortColumn()) return;
    ColClick(column);
}

void TWbListView::SetSortDirection(bool up) {
    const int column = SortColumn();
    if (column >= 0 && Items()->SortUp() != up) ColClick(column);
}

void TWbListView::ReadRowTexts(TQUORBaseListItem* item) {
    // As painting reads the texts: filling a row is no change of the list.
    item->InUpdate = true;
    ItemNeedData(item);
    item->InUpdate = false;
}

void TWbListView::CopyChosenRows() { CopyChosen(-1); }

void TWbListView::CopyChosenColumn(int column) { CopyChosen(column); }

void TWbListView::CopyChosen(int column) {
    const std::vector<TQUORBaseListItem*> rows = SelectedSave();
    if (rows.empty()) return;
    // The rows' texts are read as painting reads them: all of a long list takes a while.
    TWbLongWork reading(this, WbText(wbCopyingRows), QString(), int(rows.size()));
    QStringList lines;
    const size_t keySize = size_t(ClipKeySize());
    std::vector<std::byte> keys(column < 0 ? rows.size() * keySize : 0);
    std::vector<const void*> entries;
    for (size_t i = 0; i < rows.size(); ++i) {
        // Cancelled, the clipboard keeps what it held.
        if (!reading.Step(int(i))) return;
        ReadRowTexts(rows[i]);
        if (column >= 0) {
            lines << rows[i]->GetCol(column);
            continue;
        }
        lines << ListviewRowText(*rows[i], ColumnCount());
        ClipKey(rows[i], keys.data() + i * keySize);
        entries.push_back(keys.data() + i * keySize);
    }
    // The platform writes a line end as its programs expect it.
    QGuiApplication::clipboard()->setText(lines.join(QLatin1Char('\n')));
    if (column < 0) DataClipboard::Copy(GetClipboardName().left(255), ClipKeySize(), entries);
}

void TWbListView::AddFittedColumn(const QString& title, int designWidth, bool mayCut,
                                  const QString& widest) {
    AddColumn(title, designWidth);
    fDesignWidths.push_back(designWidth);
    fMayCut.push_back(mayCut);
    fWidest.push_back(widest);
    fSetByUser.push_back(false);
    fCellWidths.push_back(0);
}

bool TWbListView::ColumnSetByUser(int column) const {
    return column >= 0 && size_t(column) < fSetByUser.size() && fSetByUser[size_t(column)];
}

int TWbListView::CellWidth(int column, const QString& text) const {
    return CellWidth(column, text, CellMetrics());
}

QFontMetrics TWbListView::CellMetrics() const {
    // The rows are painted in the control's font without its styles.
    TFont plain = Font();
    plain.Style = TFontStyles();
    return QFontMetrics(plain.ToQFont(), viewport());
}

int TWbListView::CellWidth(int column, const QString& text, const QFontMetrics& fm) const {
    if (text.isEmpty()) return 0;
    // The row's indent before the first column's text, the margins around every text.
    return fm.horizontalAdvance(text) + (column == 0 ? ItemImageWidth() + 2 : 0) + 2 * kCellMargin;
}

void TWbListView::ForgetCellWidths() {
    std::fill(fCellWidths.begin(), fCellWidths.end(), 0);
    fMeasured = {};
    FitColumns();
}

void TWbListView::MeasureRowsInView() {
    if (ColumnCount() != int(fCellWidths.size()) || !Items() || PlatformCount() == 0) return;
    const int top = RowAt(QPoint(0, 0));
    if (top < 0) return;
    int bottom = RowAt(QPoint(0, viewport()->height() - 1));
    if (bottom < 0) bottom = PlatformCount() - 1;
    TQUORBaseListItems* items = Items();
    const TMeasured now{top, bottom, items->PeekItem(top), items->PeekItem(bottom)};
    if (now.top == fMeasured.top && now.bottom == fMeasured.bottom &&
        now.first == fMeasured.first && now.last == fMeasured.last)
        return;
    fMeasured = now;
    const QFontMetrics fm = CellMetrics();
    bool wider = false;
    for (int row = top; row <= bottom; ++row) {
        TQUORBaseListItem* item = items->PeekItem(row);
        if (!item) continue;
        ReadRowTexts(item);
        for (int c = 0; c < ColumnCount(); ++c) {
            const int w = CellWidth(c, item->GetCol(c), fm);
            if (w <= fCellWidths[size_t(c)]) continue;
            fCellWidths[size_t(c)] = w;
            wider = true;
        }
    }
    if (wider) FitColumns();
}

namespace {
// Divides amount in proportion to the weights, no part above its cap; the pixels the division
// leaves go one by one to the parts with room, the heaviest first.
std::vector<int> Shares(int amount, const std::vector<int>& weights, const std::vector<int>& caps) {
    std::vector<int> out(weights.size(), 0);
    int64_t total = 0;
    for (int w : weights) total += std::max(w, 0);
    if (amount <= 0 || total == 0) return out;
    int given = 0;
    for (size_t i = 0; i < weights.size(); ++i) {
        if (weights[i] <= 0) continue;
        out[i] = std::min(caps[i], int(int64_t(amount) * weights[i] / total));
        given += out[i];
    }
    std::vector<size_t> order(weights.size());
    std::iota(order.begin(), order.end(), size_t(0));
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t x, size_t y) { return weights[x] > weights[y]; });
    for (bool gave = true; given < amount && gave;) {
        gave = false;
        for (size_t i : order) {
            if (given == amount) break;
            if (weights[i] <= 0 || out[i] >= caps[i]) continue;
            ++out[i];
            ++given;
            gave = true;
        }
    }
    return out;
}
// Takes missing pixels from the widest columns: every column wider than a common cap is cut
// to it (never below its least width), the narrower ones stay whole.
void CutLongest(std::vector<int>& width, const std::vector<int>& least, int missing) {
    const auto sum = [&](int cap) {
        int64_t total = 0;
        for (size_t c = 0; c < width.size(); ++c)
            total += std::max(least[c], std::min(width[c], cap));
        return total;
    };
    int64_t now = 0;
    for (int w : width) now += w;
    const int64_t goal = now - missing;
    // The highest cap that takes enough.
    int lo = 0, hi = *std::max_element(width.begin(), width.end());
    while (lo < hi) {
        const int mid = lo + (hi - lo + 1) / 2;
        if (sum(mid) <= goal)
            lo = mid;
        else
            hi = mid - 1;
    }
    int64_t spare = goal - sum(lo);
    for (size_t c = 0; c < width.size(); ++c) {
        const int capped = std::max(least[c], std::min(width[c], lo));
        // What the cap leaves unused goes back, a pixel each, to columns it cut.
        const bool give = spare > 0 && capped == lo && width[c] > lo;
        width[c] = capped + (give ? 1 : 0);
        if (give) --spare;
    }
}

}  // namespace

void TWbListView::FitColumns() {
    if (fFitting || ColumnCount() != int(fDesignWidths.size())) return;
    fFitting = true;
    const size_t n = fDesignWidths.size();
    // The room the user's own widths leave.
    int room = viewport()->width();
    std::vector<bool> ours(n, false), filled(n, false);
    std::vector<int> want(n, 0), least(n, 0);
    bool anyFilled = false;
    for (size_t c = 0; c < n; ++c) {
        if (!ColumnIsVisible(int(c))) continue;
        if (ColumnSetByUser(int(c))) {
            room -= ColumnGetWidth(int(c));
            continue;
        }
        ours[c] = true;
        // The title with its sort mark whole, and the widest text the column shows (or must).
        const int title = ColumnTitleWidth(int(c));
        const int cells = std::max(fCellWidths[c], CellWidth(int(c), fWidest[c]));
        want[c] = std::max(title, cells);
        least[c] = fMayCut[c] ? title : want[c];
        filled[c] = fCellWidths[c] > 0;
        anyFilled = anyFilled || filled[c];
    }
    std::vector<int> width = want;
    int total = 0;
    for (size_t c = 0; c < n; ++c)
        if (ours[c]) total += want[c];
    if (total <= room) {
        // Room to spare goes to the columns with texts, by their designed widths.
        std::vector<int> weights(n, 0);
        for (size_t c = 0; c < n; ++c)
            if (ours[c] && (filled[c] || !anyFilled)) weights[c] = fDesignWidths[c];
        const std::vector<int> extra = Shares(room - total, weights, std::vector<int>(n, INT_MAX));
        for (size_t c = 0; c < n; ++c) width[c] += extra[c];
    } else {
        // Too little: an empty column gives its room first (while another has texts to show),
        // then the longest texts are cut, down to their titles; what the rest still needs is
        // scrolled to.
        int missing = total - room;
        if (anyFilled) {
            std::vector<int> slack(n, 0);
            for (size_t c = 0; c < n; ++c)
                if (ours[c] && !filled[c])
                    slack[c] = std::max(
                        0, width[c] - std::min(least[c], CellWidth(int(c), QStringLiteral("W"))));
            int all = 0;
            for (int x : slack) all += x;
            const std::vector<int> cut = Shares(std::min(missing, all), slack, slack);
            for (size_t c = 0; c < n; ++c) {
                width[c] -= cut[c];
                missing -= cut[c];
                if (!filled[c]) least[c] = width[c];
            }
        }
        if (missing > 0) CutLongest(width, least, missing);
    }
    for (size_t c = 0; c < n; ++c)
        if (ours[c] && ColumnGetWidth(int(c)) != width[c]) SetColumnWidth(int(c), width[c]);
    fFitting = false;
}

bool TWbListView::viewportEvent(QEvent* e) {
    // The rows about to be painted may hold texts wider than the columns are.
    if (e->type() == QEvent::Paint) MeasureRowsInView();
    const bool done = TQUORListView::viewportEvent(e);
    if (e->type() == QEvent::Resize) FitColumns();
    return done;
}

bool TWbListView::eventFilter(QObject* watched, QEvent* e) {
    if (watched == header()->viewport()) {
        if (e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseButtonDblClick)
            fHeaderPressed = true;
        if (e->type() == QEvent::MouseButtonRelease) {
            fHeaderPressed = false;
            // After the header has kept the new width: the other columns share the rest.
            QTimer::singleShot(0, this, [this] { FitColumns(); });
        }
    }
    return TQUORListView::eventFilter(watched, e);
}

void TWbListView::SaveLayout(TAutosaveXml* xml) {
    DoAutoSave(xml);
    TQuorXMLNode* node = LayoutElement(AutosaveLayoutRoot(xml), false);
    TQuorXMLNode* cols = node ? node->GetElementByTagName(QStringLiteral("COLUMNS")) : nullptr;
    if (!cols) return;
    for (int c = 0; c < ColumnCount(); ++c)
        if (TQuorXMLNode* e = cols->GetElementByTagName(QStringLiteral("COLUMN%1").arg(c)))
            e->SetBoolAttribute(kUserWidth, ColumnSetByUser(c));
}

void TWbListView::LoadLayout(TAutosaveXml* xml) {
    DoAutoLoad(xml);
    TQuorXMLNode* node = LayoutElement(AutosaveLayoutRoot(xml), false);
    TQuorXMLNode* cols = node ? node->GetElementByTagName(QStringLiteral("COLUMNS")) : nullptr;
    for (int c = 0; c < ColumnCount(); ++c) {
        TQuorXMLNode* e =
            cols ? cols->GetElementByTagName(QStringLiteral("COLUMN%1").arg(c)) : nullptr;
        fSetByUser[size_t(c)] = e && e->GetBoolAttributeDef(kUserWidth, false);
    }
    FitColumns();
    if (OnSortChanged) OnSortChanged();
}

// ---- The article list -----------------------------------------------------------------------

TWbArticleList::TWbArticleList(TComponent* owner, QWidget* parent, TWorkbenchData& data)
    : TWbListView(owner, parent), fData(data) {
    SetName(QStringLiteral("lvArticles"));
    const int widths[wbcArticleColumnCount] = {110, 220, 110, 50, 70, 70, 120, 80};
    // Short of room, only the long texts are cut: a number, a unit, a price or a status cut
    // short would read as another. A number of seven digits stays whole however few the rows.
    for (int c = 0; c < wbcArticleColumnCount; ++c)
        AddFittedColumn(WbText(wbColNumber + c), widths[c],
                        c == wbcDescription || c == wbcPartKind || c == wbcOrderNumber,
                        c == wbcNumber ? QStringLiteral("8888888") : QString());
    SetColumnType(wbcPrice, ct_Number);
    SetColumnType(wbcWeight, ct_Number);
    SetSortColumnClick(true);
    SetIsReadOnly(true);
    OnItemNeedData = [this](TObject*, TQUORBaseListItem* item) { FillRow(item); };
    OnChangeSelected = [this](TObject*, TQUORBaseListItem*) {
        if (OnChosen) OnChosen();
    };
    // After the copy of the rows: the numbers alone, to be typed elsewhere.
    OnAutoPopup = [this](TObject*, TQUORBaseListItem*, TPopupMenu* popup) {
        if (SelCount() == 0) return;
        auto* entry = new TMenuItem(popup);
        entry->SetCaption(WbText(wbCopyNumber));
        entry->OnClick = [this](TObject*) { CopyChosenColumn(wbcNumber); };
        popup->Items()->Add(entry);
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
    item->SetText(TWorkbenchData::CellText(*a, wbcNumber));
    for (int c = 1; c < wbcArticleColumnCount; ++c)
        item->SubItems().SetStrings(c - 1, TWorkbenchData::CellText(*a, TWbArticleColumn(c)));
    if (a->statusColor != clWindowText) item->SetEntStyle(TEntStyle{int32_t(a->statusColor), 0});
}

bool TWbArticleList::SetRecords(const std::vector<int32_t>& records) {
    NewRows();
    fRecords = records;
    for (auto& ranks : fRanks) ranks.clear();
    fSortAborted = false;
    fAbortedColumn = -1;
    const int column = SortColumn();
    // One work for the whole fill: the keys read and ranked, the rows made in the order shown,
    // so that the list's own sort finds them in it.
    TWbLongWork work(this, WbText(wbLoadingArticles), WbText(wbColNumber + std::max(column, 0)),
                     int(fRecords.size()));
    std::vector<size_t> order;
    // The file holds the numbers in the order of their bytes (100000, 1000000, 100001):
    // unsorted, the list shows them in the order of their values.
    if (column < 0 && fRecords.size() > 1)
        OrderByNumber(work);
    else if (column >= 0 && fRecords.size() > 1)
        SortedOrder(column, order, work);  // cut short: the rows keep the file's order
    if (work.Superseded()) return false;
    TQUORBaseListItems* items = Items();
    // The view lets the old rows go first: the rows are made while events are taken.
    items->Clear();
    items->BeginUpdate();
    const size_t n = fRecords.size();
    for (size_t k = 0; k < n; ++k) {
        // Only the window's close stops the rows (a cancel left them unsorted); a fill begun
        // meanwhile has made its own.
        if ((k & 1023) == 0 && !work.Go()) {
            if (work.Superseded()) {
                items->EndUpdate();
                return false;
            }
            if (Ending()) break;
        }
        const size_t i = order.empty() ? k : order[k];
        TQUORBaseListItem* it = items->Add();
        it->Tag = fRecords[i];
        it->Tag2 = int(i);
    }
    items->EndUpdate();
    ForgetCellWidths();
    return true;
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
    TWbListView::KeyPress(key);
}

static_assert(std::is_same_v<decltype(TWbArticleClipKey::article), tStKey>);

int TWbArticleList::ClipKeySize() const { return int(sizeof(TWbArticleClipKey)); }

void TWbArticleList::ClipKey(TQUORBaseListItem* item, std::byte* key) {
    TWbArticleClipKey k{};
    if (const auto a = fData.Article(item->Tag, false)) k.article.Assign(a->key);
    std::memcpy(key, &k, sizeof k);
}

bool TWbArticleList::viewportEvent(QEvent* e) {
    switch (e->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
            if (!indexAt(static_cast<QMouseEvent*>(e)->position().toPoint()).isValid()) {
                if (e->type() == QEvent::MouseButtonPress && CanFocus()) SetFocus();
                return true;
            }
            break;
        default:
            break;
    }
    return TWbListView::viewportEvent(e);
}

void TWbArticleList::OrderByNumber(TWbLongWork& work) {
    if (!RankRows(wbcNumber, &work)) return;  // cut short: the file's order stays
    std::vector<int>& ranks = fRanks[wbcNumber];
    std::vector<size_t> order(fRecords.size());
    std::iota(order.begin(), order.end(), size_t(0));
    if (!StableSortInSteps(
            order, [&](size_t x, size_t y) { return ranks[x] < ranks[y]; },
            [&] { return work.Go(); })) {
        SortCutShort(wbcNumber, work);
        return;
    }
    std::vector<int32_t> records(order.size());
    std::vector<int> sorted(order.size());
    for (size_t i = 0; i < order.size(); ++i) {
        records[i] = fRecords[order[i]];
        sorted[i] = ranks[order[i]];
    }
    fRecords = std::move(records);
    ranks = std::move(sorted);
}

bool TWbArticleList::SortedOrder(int column, std::vector<size_t>& order, TWbLongWork& work) {
    if (!RankRows(column, &work)) return false;
    const std::vector<int>& ranks = fRanks[column];
    const bool up = Items()->SortUp();
    order.resize(fRecords.size());
    std::iota(order.begin(), order.end(), size_t(0));
    // As ColumnSortCompare orders the rows: by rank, equal ranks by their place.
    if (StableSortInSteps(
            order,
            [&](size_t x, size_t y) {
                return ranks[x] != ranks[y] ? (ranks[x] < ranks[y]) == up : x < y;
            },
            [&] { return work.Go(); }))
        return true;
    order.clear();
    SortCutShort(column, work);
    return false;
}

void TWbArticleList::SortCutShort(int column, const TWbLongWork& work) {
    if (work.Superseded()) return;
    fSortAborted = true;
    fAbortedColumn = column;
    QTimer::singleShot(0, this, [this, column] {
        if (fAbortedColumn != column) return;
        if (SortColumn() == column) {
            ApplySort(column, -1, true);
            if (OnSortChanged) OnSortChanged();
        }
        // The next click reads anew.
        fAbortedColumn = -1;
    });
}

bool TWbArticleList::ReadSortKeys(int column, std::vector<const TWorkbenchData::TSortKey*>& keys,
                                  TWbLongWork& work) {
    fSortAborted = false;
    if (!fData.ReadSortKeys(fRecords, TWbArticleColumn(column),
                            [&](size_t read) { return work.Step(int(read)); }))
        return false;
    keys.resize(fRecords.size());
    for (size_t i = 0; i < fRecords.size(); ++i)
        keys[i] = &fData.SortKey(fRecords[i], TWbArticleColumn(column));
    return true;
}

bool TWbArticleList::RankRows(int column, TWbLongWork* outer) {
    std::vector<int>& ranks = fRanks[column];
    if (ranks.size() == fRecords.size() && !fRecords.empty()) return true;
    std::optional<TWbLongWork> own;
    if (!outer)
        own.emplace(this, WbText(wbLoadingArticles), WbText(wbColNumber + column),
                    int(fRecords.size()));
    TWbLongWork& work = outer ? *outer : *own;
    std::vector<const TWorkbenchData::TSortKey*> keys;
    // A cancel ends the load: the rows keep their order and the list becomes unsorted, so no
    // further comparison reads the keys again.
    if (!ReadSortKeys(column, keys, work)) {
        SortCutShort(column, work);
        return false;
    }
    const size_t n = keys.size();
    const bool numeric = column == wbcPrice || column == wbcWeight;
    // Texts in the language's order: each text's collation key made once, compared as bytes.
    std::optional<TWbSortKeys> collated;
    if (!numeric && column != wbcNumber) {
        collated.emplace();
        collated->Reserve(n);
        // A text many rows share (a part kind, a unit, a state: one string for all of them) is
        // collated once.
        constexpr size_t kRecent = 8;
        std::array<std::pair<const QChar*, size_t>, kRecent> recent{};
        size_t nextRecent = 0;
        for (size_t i = 0; i < n; ++i) {
            if ((i & 255) == 0 && !work.Go()) {
                SortCutShort(column, work);
                return false;
            }
            const QChar* text = keys[i]->text.constData();
            const auto seen = std::find_if(recent.begin(), recent.end(),
                                           [&](const auto& r) { return r.first == text; });
            if (seen != recent.end()) {
                collated->Repeat(seen->second);
                continue;
            }
            recent[nextRecent++ % kRecent] = {text, i};
            collated->Add(keys[i]->text);
        }
    }
    auto compare = [&](size_t x, size_t y) -> int {
        if (numeric) {
            const auto& a = *keys[x];
            const auto& b = *keys[y];
            // No value (a price that could not be read) goes first.
            if (a.hasValue != b.hasValue) return a.hasValue ? 1 : -1;
            return a.value < b.value ? -1 : (a.value > b.value ? 1 : 0);
        }
        if (column == wbcNumber) return CompareNatural(keys[x]->text, keys[y]->text);
        return collated->Compare(x, y);
    };
    std::vector<size_t> order(n);
    std::iota(order.begin(), order.end(), size_t(0));
    if (!StableSortInSteps(
            order, [&](size_t x, size_t y) { return compare(x, y) < 0; },
            [&] { return work.Go(); })) {
        SortCutShort(column, work);
        return false;
    }
    // Equal keys share the rank of the first of them, so that either direction keeps them in
    // the order of their numbers.
    ranks.assign(n, 0);
    for (size_t i = 0; i < n; ++i)
        ranks[order[i]] =
            i > 0 && compare(order[i - 1], order[i]) == 0 ? ranks[order[i - 1]] : int(i);
    return true;
}

std::function<int(TQUORBaseListItem*, TQUORBaseListItem*)> TWbArticleList::ColumnSortCompare(
    int column) {
    if (column < 0 || column >= wbcArticleColumnCount) return nullptr;
    const auto unsorted = [](TQUORBaseListItem*, TQUORBaseListItem*) { return 0; };
    if (column == fAbortedColumn) return unsorted;
    // Asked for every comparison of a sort: what it needs is ready after the first one.
    if (fRanks[column].size() != fRecords.size() || fRecords.empty()) {
        if (!RankRows(column)) return unsorted;
    }
    fSortRanks = fRanks[column].data();
    fSortUp = Items()->SortUp();
    return [this](TQUORBaseListItem* a, TQUORBaseListItem* b) {
        const int x = fSortRanks[a->Tag2], y = fSortRanks[b->Tag2];
        if (x != y) return (x < y) == fSortUp ? -1 : 1;
        // Equal keys keep the order of the numbers.
        return a->Tag2 < b->Tag2 ? -1 : (a->Tag2 > b->Tag2 ? 1 : 0);
    };
}

// ---- The colour list ------------------------------------------------------------------------

TWbColourList::TWbColourList(TComponent* owner, QWidget* parent) : TWbListView(owner, parent) {
    SetName(QStringLiteral("lvColours"));
    AddFittedColumn(WbText(wbColColour), 220, true);
    AddFittedColumn(WbText(wbColPrice), 80, false);
    AddFittedColumn(WbText(wbColBarLength), 80, false);
    SetSortColumnClick(true);
    SetIsReadOnly(true);
    SetItemImageWidth(16);
    // Rows are painted often: each colour's swatch is drawn once.
    auto swatches = std::make_shared<std::map<TColor, QImage>>();
    OnNeedItemImage = [this, swatches](TObject*, TQUORBaseListItem* item, int column, bool,
                                       QImage& image) {
        if (column != 0 || size_t(item->Tag2) >= fColours.size()) return;
        const TWbColour& colour = fColours[size_t(item->Tag2)];
        if (!colour.hasSwatch) return;
        const TColor c = colour.swatch;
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

void TWbColourList::SetColours(const std::vector<TWbColour>& colours,
                               const QByteArray& articleKey) {
    NewRows();
    TQUORBaseListItems* items = Items();
    items->BeginUpdate();
    items->Clear();
    fColours = colours;
    fArticleKey = articleKey;
    for (size_t i = 0; i < fColours.size(); ++i) {
        const TWbColour& c = fColours[i];
        TQUORBaseListItem* it = items->Add();
        it->SetText(c.text);
        it->SubItems().Add(WbMoneyText(c.price));
        it->SubItems().Add(Millimetres(c.barLength));
        it->Tag2 = int(i);
    }
    items->EndUpdate();
    ForgetCellWidths();
    // The list starts at its first row: the rows are new, the place in them is not kept.
    if (items->count() > 0) {
        const QModelIndex first = model()->index(0, 0);
        if (GetSelected() || hasFocus())
            SetSelected(items->GetItem(0));
        else
            selectionModel()->setCurrentIndex(first, QItemSelectionModel::NoUpdate);
    }
    scrollToTop();
}

std::function<int(TQUORBaseListItem*, TQUORBaseListItem*)> TWbColourList::ColumnSortCompare(
    int column) {
    if (column < 0 || column > 2) return nullptr;
    // The colours sort by the names in the language's order, prices and lengths by their
    // values; equal ones keep the reader's order.
    return [this, column, up = Items()->SortUp(), collator = WbCollator()](TQUORBaseListItem* a,
                                                                           TQUORBaseListItem* b) {
        const size_t x = size_t(a->Tag2), y = size_t(b->Tag2);
        if (x >= fColours.size() || y >= fColours.size()) return 0;
        const TWbColour& p = fColours[x];
        const TWbColour& q = fColours[y];
        int r = 0;
        if (column == 0)
            r = collator.compare(p.text, q.text);
        else if (const double u = column == 1 ? p.price : p.barLength,
                 v = column == 1 ? q.price : q.barLength;
                 u != v)
            r = u < v ? -1 : 1;
        if (r != 0) return up ? r : -r;
        return x < y ? -1 : (x > y ? 1 : 0);
    };
}

int TWbColourList::ClipKeySize() const { return int(sizeof(TWbColourClipKey)); }

void TWbColourList::ClipKey(TQUORBaseListItem* item, std::byte* key) {
    TWbColourClipKey k{};
    k.article.Assign(fArticleKey);
    k.colour = item->Tag2 + 1;
    std::memcpy(key, &k, sizeof k);
}

void TWbColourList::focusInEvent(QFocusEvent* e) {
    TWbListView::focusInEvent(e);
    if (!GetSelected() && Items()->count() > 0) SetSelected(Items()->GetItem(0));
}

int TWbColourList::RowCount() { return Items()->count(); }

QString TWbColourList::RowText(int row, int column) {
    TQUORBaseListItem* it = Items()->GetItem(row);
    return it ? it->GetCol(column) : QString();
}
