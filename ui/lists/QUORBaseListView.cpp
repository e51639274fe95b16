/*
 * Implements a row list on a QTreeView whose model supplies just row and column counts, flags and
 * header text, while the cells are painted straight from the list items. The items live in a
 * collection that is tied to the view by installed callbacks; its changes arrive in ItemsChanged,
 * which brings the model's row count into line and repaints. Column settings are kept in fColumns
 * and pushed to the Qt header, or mirrored to an attached header control, and fColumnSizes holds
 * the widths restored after row changes. The selection lives in Qt's selection model, and Change
 * compares it with the last reported item to drive events and the delayed preview. Init has to
 * follow construction, because the view's own collection is created there and not in the
 * constructor.
 */
#include "ui/lists/QUORBaseListView.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QCursor>
#include <QDragEnterEvent>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QUrl>
#include <algorithm>

#include "foundation/Basics.h"
#include "foundation/text/LanguageTr.h"
#include "platform/vcl/ImgList.h"
#include "ui/forms/QuorForm.h"
#include "ui/forms/WinEdits.h"
#include "ui/forms/quorcontrollog.h"
#include "ui/forms/winobj.h"
#include "ui/lists/QuorPreview.h"

namespace {

// A function-local static is built on first use, so the hook can be set even while other units are
// still initialising their statics. Setter and getter both go through this one object, which makes
// the hook common to all list views.
TOpenCadHook& OpenCadHookRef() {
    static TOpenCadHook hook;
    return hook;
}

// The check glyphs: a plain one and one for selected rows, whose white pixels take the
// selection colour and all others black.
struct TCheckGlyphs {
    QImage checked, notChecked, checkedSel, notCheckedSel;
};

// The glyph is built in code at a fixed 13 by 13 pixels. White is more than a background here:
// SelectedVariant later recognises the pure white pixels as the area to recolour.
QImage DrawCheckGlyph(bool checked) {
    QImage img(13, 13, QImage::Format_ARGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setPen(QColor(0x80, 0x80, 0x80));
    // An outline drawn with a one pixel pen covers one pixel more than its nominal size, so 12 by
    // 12 reaches pixels 0 to 12 and fills the 13 pixel image exactly.
    p.drawRect(0, 0, 12, 12);
    if (checked) {
        p.setPen(QPen(Qt::black, 2));
        p.drawLine(3, 6, 5, 9);
        p.drawLine(5, 9, 10, 3);
    }
    return img;
}

// The test masks off the alpha byte and compares colour alone. The grey frame, 0x808080, is not
// white and so turns black together with the tick.
QImage SelectedVariant(const QImage& plain) {
    QImage img = plain.convertToFormat(QImage::Format_ARGB32);
    const QColor sel = QColor::fromRgb(ColorToRGB(TMerovanColors::ListSelectionColor()));
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            img.setPixelColor(x, y, (img.pixel(x, y) & 0xFFFFFF) == 0xFFFFFF ? sel : Qt::black);
    return img;
}

// The images are drawn on the first call and kept for the rest of the run, so the selection colour
// in them is the one valid at that moment.
const TCheckGlyphs& CheckGlyphs() {
    static const TCheckGlyphs glyphs = [] {
        TCheckGlyphs g;
        g.checked = DrawCheckGlyph(true);
        g.notChecked = DrawCheckGlyph(false);
        g.checkedSel = SelectedVariant(g.checked);
        g.notCheckedSel = SelectedVariant(g.notChecked);
        return g;
    }();
    return glyphs;
}

// A TColor can be a symbolic system colour such as clBtnFace, which is no usable pixel value, so
// it is resolved by ColorToRGB first. The one-argument fromRgb ignores alpha, so the result is
// opaque.
QColor Qc(TColor c) { return QColor::fromRgb(ColorToRGB(c)); }

// The row's preview through the preview panel.
class TPreviewPanelTarget : public TQUORPreviewTarget {
public:
    // The adapter holds just a reference and owns nothing. ShowItemPreview creates it on the stack
    // for a single row, so neither a handler nor an item may keep the pointer after the call.
    explicit TPreviewPanelTarget(TQUORPreview& p) : fPreview(p) {}
    void SetCadTable(const TCadTable& table) override {
        // A row brings its own table and text lines: none of the row before stay.
        if (!fPreview.TextLines().isEmpty()) fPreview.SetTextLines({});
        // An unset table is handed on as an empty one instead of being skipped; otherwise the
        // table of the row shown before would stay in the panel.
        fPreview.SetCadTable(table ? *table : std::vector<QStringList>{});
    }
    bool HasCadTable() const override { return !fPreview.CadTable().empty(); }
    void SetDontBanEntLayer(bool value) override { fPreview.SetDontBanEntLayer(value); }
    void SetCadAndTextlines(const QString& cadPath, const QString& cadText, int layer) override {
        fPreview.SetCadAndTextlines(cadPath, cadText, layer);
    }
    void SetText(const QStringList& lines, bool withCadTable) override {
        // A row's text never stands beside the drawing of the row shown before it: with a
        // table, the drawing area shows the table alone above the memo.
        fPreview.SetText(lines);
        // Of the panel's four switches, the second stands for the memo and the fourth for the
        // table, as in CheckVisible below. Both go on here, and it has to follow SetText so that
        // these switches have the last word.
        if (withCadTable) fPreview.CheckVisible(false, true, false, true);
    }
    void LoadFromFileOrZip(const QString& name) override { fPreview.LoadFromFileOrZip(name); }
    void SetNoPreview() override { fPreview.SetNoPreview(); }
    void LoadFromCadStreamWithText(TStream& stream, const QString& cadText, int height) override {
        fPreview.LoadFromCadStreamWithText(stream, cadText, height);
    }
    void CheckVisible(bool cad, bool memo) override {
        // The table alone: the drawing of the row before goes.
        if (!memo) fPreview.SetText(QString());
        fPreview.CheckVisible(false, memo, false, cad);
    }

private:
    TQUORPreview& fPreview;
};

}  // namespace

// Replaces the hook for the whole application. OpenItemCad tests it before calling, so an empty
// hook just means that no drawing is opened.
void SetOpenCadHook(TOpenCadHook hook) { OpenCadHookRef() = std::move(hook); }
const TOpenCadHook& OpenCadHook() { return OpenCadHookRef(); }

// ---------------------------------------------------------------------------------------------
namespace detail {

// The view is also the QObject parent and so deletes the model; there is no separate delete for
// it.
TListviewRowModel::TListviewRowModel(TQUORBaseListView* view)
    : QAbstractTableModel(view), fView(view) {}

// A valid parent means Qt is asking for the children of a row. Answering 0 there keeps the tree
// flat; answering fRows would give each row a full list of rows beneath it.
int TListviewRowModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : fRows;
}

int TListviewRowModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : fColumns;
}

// Cells have no data for Qt, since drawRow hands each row to DrawItem, which reads the item
// itself. Qt features that rely on display text, such as type-ahead search or fitting a column to
// its contents, therefore find nothing here.
QVariant TListviewRowModel::data(const QModelIndex&, int) const { return {}; }

QVariant TListviewRowModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // The range is checked against the view's column list and not against fColumns of the model.
    // The two differ for a moment while columns are added or removed, and the header may ask in
    // between.
    if (orientation != Qt::Horizontal || section < 0 || section >= fView->ColumnCount()) return {};
    const TListColumn& c = fView->Column(section);
    if (role == Qt::DisplayRole) return c.Caption;
    if (role == Qt::TextAlignmentRole) {
        switch (c.Alignment) {
            case taRightJustify:
                return int(Qt::AlignRight | Qt::AlignVCenter);
            case taCenter:
                return int(Qt::AlignHCenter | Qt::AlignVCenter);
            default:
                return int(Qt::AlignLeft | Qt::AlignVCenter);
        }
    }
    return {};
}

// Headline and empty rows are selectable for Qt like the others. GetSelected filters them out, so
// code that reads the selection model directly has to expect them.
Qt::ItemFlags TListviewRowModel::flags(const QModelIndex& index) const {
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

// Rows are added and removed at the end, whatever really changed in the collection, because the
// model holds no contents. Going from 5 to 8 reports rows 5 to 7 as inserted, going back reports
// the same rows as removed. Qt's selection therefore stays on row numbers, not on items.
void TListviewRowModel::SetRowCount(int count) {
    if (count == fRows) return;
    if (count > fRows) {
        beginInsertRows({}, fRows, count - 1);
        fRows = count;
        endInsertRows();
    } else {
        beginRemoveRows({}, count, fRows - 1);
        fRows = count;
        endRemoveRows();
    }
}

void TListviewRowModel::ColumnsInserted(int first, int last) {
    // The begin call has to come before fColumns changes and the end call after it, since Qt and
    // the header read the old count in the first and the new one in the second. Columns 2 to 4 add
    // 4 - 2 + 1 = 3.
    beginInsertColumns({}, first, last);
    fColumns += last - first + 1;
    endInsertColumns();
}

void TListviewRowModel::ColumnsRemoved(int first, int last) {
    beginRemoveColumns({}, first, last);
    fColumns -= last - first + 1;
    endRemoveColumns();
}

// The header queries caption and alignment again on this signal, which is why ColumnSetAlignment
// uses it too.
void TListviewRowModel::CaptionChanged(int column) {
    Q_EMIT headerDataChanged(Qt::Horizontal, column, column);
}

// The sort mark of a header section, as the tree lists draw theirs: a black triangle
// before the caption (0 up, 1 down); the caption follows kSortMarkRoom after its left.
static constexpr int kSortMarkLeft = 6;
static constexpr int kSortMarkRoom = 14;
static void DrawSortMark(QPainter& painter, const QRect& rect, int mark) {
    // The triangle starts 6 pixels in and is 8 wide, so a section under 14 pixels gets none. A
    // negative mark means unsorted, which lets DrawHeaderSection call this without a test of its
    // own.
    if (mark < 0 || rect.width() < kSortMarkLeft + 8) return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(Qt::black);
    painter.setBrush(Qt::black);
    // The triangle is 4 pixels high and centred: in a section 20 pixels high, y is 8 below the top
    // and the mark reaches down to 12.
    const int x = rect.left() + kSortMarkLeft, y = rect.top() + (rect.height() - 4) / 2;
    QPolygon tri;
    if (mark == 0)
        tri << QPoint(x + 4, y) << QPoint(x, y + 4) << QPoint(x + 8, y + 4);
    else
        tri << QPoint(x, y) << QPoint(x + 8, y) << QPoint(x + 4, y + 4);
    painter.drawPolygon(tri);
    painter.restore();
}

// The header: a divider drag that ends below the minimum leaves the minimum.
class TListviewHeader : public QHeaderView {
public:
    explicit TListviewHeader(TQUORBaseListView* view)
        : QHeaderView(Qt::Horizontal, view), fView(view) {
        setSectionsClickable(true);
        setHighlightSections(false);
        // Qt's own minimum would also widen columns that are set narrow by code. With 0 here, the
        // lower limit applies to divider drags alone and is enforced when HeaderTrackEnded runs.
        setMinimumSectionSize(0);
        setStretchLastSection(false);
        setSectionsMovable(false);
        // Qt sends sectionResized for programmed changes as well. fTracking is true just between
        // mouse press and release, so it separates the user's drag from calls to resizeSection.
        connect(this, &QHeaderView::sectionResized, this, [this](int section, int, int) {
            if (fTracking) fTracked = section;
        });
        connect(this, &QHeaderView::sectionClicked, this,
                [this](int section) { CallHandler([&] { fView->ColClick(section); }); });
    }

protected:
    void mousePressEvent(QMouseEvent* e) override {
        fTracking = true;
        fTracked = -1;
        QHeaderView::mousePressEvent(e);
    }
    // The base class comes first so that a last resize during the release is still recorded.
    // fTracking and fTracked are then reset before the view is told, because HeaderTrackEnded may
    // resize the section again and that must not count as a new drag.
    void mouseReleaseEvent(QMouseEvent* e) override {
        QHeaderView::mouseReleaseEvent(e);
        fTracking = false;
        const int section = fTracked;
        fTracked = -1;
        if (section >= 0) CallHandler([&] { fView->HeaderTrackEnded(section); });
    }
    // Sections without a sort mark are left to Qt. With a mark the section is drawn in pieces,
    // because the style would otherwise put the caption where the triangle goes.
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override {
        const int mark = fView->ColumnSortImage(logicalIndex);
        if (mark < 0) {
            QHeaderView::paintSection(painter, rect, logicalIndex);
            return;
        }
        // The section without its caption, the mark, then the caption after the mark.
        QStyleOptionHeader opt;
        initStyleOption(&opt);
        initStyleOptionForIndex(&opt, logicalIndex);
        opt.rect = rect;
        const QString caption = opt.text;
        opt.text.clear();
        // The style puts back a clip of its own after the section: the rest is drawn apart.
        painter->save();
        style()->drawControl(QStyle::CE_Header, &opt, painter, this);
        painter->restore();
        DrawSortMark(*painter, rect, mark);
        opt.text = caption;
        // The caption loses 6 + 14 = 20 pixels on the left and 2 on the right. ColumnTitleWidth
        // adds the same 22, so a change here has to be made there too.
        opt.rect = rect.adjusted(kSortMarkLeft + kSortMarkRoom, 0, -2, 0);
        style()->drawControl(QStyle::CE_HeaderLabel, &opt, painter, this);
    }

private:
    TQUORBaseListView* fView;
    bool fTracking = false;
    int fTracked = -1;
};

}  // namespace detail

// ---------------------------------------------------------------------------------------------
TQUORBaseListView::TQUORBaseListView(TComponent* owner, QWidget* parent)
    : TVclWidget<QTreeView>(owner, parent),
      fInactiveColor(TMerovanColors::ListInactiveSelectionColor()),
      fInactiveColorText(TMerovanColors::ListInactiveSelectionTextColor()) {
    // These settings turn the tree into a flat list: no branch decorations, nothing to expand,
    // whole rows selected and no editing by Qt, as the list places its own editor through
    // ShowEditor.
    setRootIsDecorated(false);
    setItemsExpandable(false);
    // Qt then measures one row and uses that height for the rest. SetTopItem and GetAllItemsHeight
    // build on this by working with the height of row 0.
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    // Hot spots and own hints must follow the pointer with no button held, and Qt sends such moves
    // only to widgets with mouse tracking switched on.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setFrameShape(QFrame::StyledPanel);
    fHeader = new detail::TListviewHeader(this);
    setHeader(fHeader);
    fRowModel = new detail::TListviewRowModel(this);
    setModel(fRowModel);
    // Taking the header, the tree view makes its sections clickable only with its own sorting,
    // which the list does not use: a click would never reach ColClick.
    fHeader->setSectionsClickable(true);
    // The external header control is a separate widget that does not scroll with the list, so its
    // offset is set from the list's scroll bar. SetHeaderControl sets the starting value once.
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, [this](int v) {
        if (fHeaderControl) fHeaderControl->setOffset(v);
    });
    // This has to come after setModel, which gives the view a new selection model; a connection
    // made earlier would stay with the old one. Current row and selection can change separately,
    // so both signals are watched. One click may fire both, but Change acts just when the selected
    // item differs from the last one.
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { CallHandler([this] { SelectionChangedByPlatform(); }); });
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { CallHandler([this] { SelectionChangedByPlatform(); }); });

    // The timers are created switched off and share this helper; tick is the member function to
    // run. A TTimer goes on firing until disabled, so the tick functions switch their own timer
    // off to run once.
    auto makeTimer = [this](int interval, void (TQUORBaseListView::*tick)()) {
        auto* t = new TTimer(this);
        t->SetEnabled(false);
        t->SetInterval(interval);
        t->SetOnTimer([this, tick](TObject*) { (this->*tick)(); });
        return t;
    };
    fPreviewInfo.timer = makeTimer(FPreviewInterval, &TQUORBaseListView::PreviewTimerTick);
    FShowItemHintTimer = makeTimer(1000, &TQUORBaseListView::HintTimerTick);
    FShowItemHintHideTimer = makeTimer(5000, &TQUORBaseListView::HintHideTimerTick);
    FRunActionEditTimer = makeTimer(50, &TQUORBaseListView::EditTimerTick);
    fPaintFont = Font().ToQFont();
    UpdateColors();
}

// A second call does nothing once the own collection exists. SetItems(nullptr) then selects that
// collection, so it has to be created first.
void TQUORBaseListView::Init() {
    if (FMyListItems) return;
    FMyListItems = CreateListItems();
    InitActionCaptions();
    SetItems(nullptr);
    StoreColumnSizes();
}

TQUORBaseListView::~TQUORBaseListView() {
    // The steps below empty the rows, and ItemsChanged would report that through this event.
    // Clearing it first keeps the owner from being called by a list that is being destroyed.
    OnSelectItem = nullptr;
    ReleaseHeaderControl();
    if (fWrapper) {
        // The wrapper hands back the handler it had taken over in SetWrapper, so OnChangeItems no
        // longer runs through the wrapper.
        OnChangeItems = fWrapper->UnregisterComp(this);
        fWrapper = nullptr;
    }
    // Saving comes before the source is released, since SetSource(nullptr) removes the columns and
    // there would be no column layout left to save.
    if (FAutoSave) CallHandler([this] { DoAutoSave(); });
    if (FSource) CallHandler([this] { SetSource(nullptr); });
    if (FNavigator) {
        FNavigator->SetListview(nullptr);
        FNavigator = nullptr;
    }
    if (FPreview) RemoveFreeNotification(FPreview);
    FPreview = nullptr;
    // The handlers capture this view. A collection that outlives it must lose them here, or its
    // next change would call into a destroyed object.
    if (FListItems) RemoveModelHandlers(FListItems);
    if (FListItems && FListItems->Owner() == this) FListItems->SetOwner(nullptr);
    FListItems = nullptr;
    CloseHint();
    // The hint label is created without a parent, so Qt does not delete it along with the view.
    delete FShowItemHintWindow;
    FShowItemHintWindow = nullptr;
    // The rows go before the widget so that nothing they tell reaches a half-gone view.
    FMyListItems.reset();
}

// ---- Collection ------------------------------------------------------------------------------
void TQUORBaseListView::InstallModelHandlers(TQUORBaseListItems* items) {
    // The collection knows nothing of Qt; these callbacks let it report changes and ask for or set
    // the selection. OnChanged leads to ItemsChanged, and the others translate between items and
    // row numbers. An item without a row in the view is ignored, or reported as not selected.
    items->OnChanged = [this](TObject*) { ItemsChanged(); };
    items->OnSelectItem = [this](TObject*, TQUORBaseListItem* item) {
        const int row = RowOf(item);
        if (row < 0) return;
        const QModelIndex idx = fRowModel->index(row, 0);
        // With multiple selection the row joins those already selected, while with single
        // selection it replaces them. In both cases it becomes the current row, which GetSelected
        // looks at first.
        selectionModel()->setCurrentIndex(
            idx, fMultiSelect ? QItemSelectionModel::Select | QItemSelectionModel::Rows
                              : QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        scrollTo(idx, QAbstractItemView::EnsureVisible);
    };
    items->OnUnSelectItem = [this](TObject*, TQUORBaseListItem* item) {
        const int row = RowOf(item);
        if (row < 0) return;
        selectionModel()->select(fRowModel->index(row, 0),
                                 QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
    };
    // The current row wins if it is selected, otherwise the first of the selected rows is taken.
    // Unlike GetSelected, this also hands out headline and empty rows.
    items->OnSelectedItem = [this](TObject*, TQUORBaseListItem*& selected) {
        selected = nullptr;
        const QModelIndex cur = selectionModel()->currentIndex();
        if (cur.isValid() && IsRowSelected(cur.row()))
            selected = ItemAtRow(cur.row());
        else if (const auto rows = selectionModel()->selectedRows(); !rows.isEmpty())
            selected = ItemAtRow(rows.front().row());
    };
    items->OnIsItemSelected = [this](TObject*, TQUORBaseListItem* item, bool& isSelected) {
        const int row = RowOf(item);
        isSelected = row >= 0 && IsRowSelected(row);
    };
}

// Counterpart of InstallModelHandlers. A handler added there has to be cleared here as well,
// because each of them holds a pointer to this view.
void TQUORBaseListView::RemoveModelHandlers(TQUORBaseListItems* items) {
    items->OnChanged = nullptr;
    items->OnSelectItem = nullptr;
    items->OnUnSelectItem = nullptr;
    items->OnSelectedItem = nullptr;
    items->OnIsItemSelected = nullptr;
}

void TQUORBaseListView::SetItems(TQUORBaseListItems* value) {
    // Null means the view's own collection. That pointer is null too before Init and during
    // destruction, so FListItems can still end up null and is tested throughout.
    if (!value) value = FMyListItems.get();
    if (value == FListItems) return;
    if (FListItems) {
        RemoveModelHandlers(FListItems);
        // The owner is cleared only if it is this view, so that a collection meanwhile taken over
        // by another view keeps its new owner.
        if (FListItems->Owner() == this) FListItems->SetOwner(nullptr);
        FInfoSize = 0;
        FKeyInfoSize = 0;
    }
    FListItems = value;
    // Both pointers refer to rows of the old collection. Left standing, the preview timer could
    // show such a row, or Change could take a new item for the old one.
    fPreviewInfo.selected = nullptr;
    fPreviewInfo.li = nullptr;
    if (value) {
        InstallModelHandlers(value);
        value->SetOwner(this);
        FInfoSize = value->InfoSize();
        FKeyInfoSize = value->KeyInfoSize();
    }
    // Swapping collections is not a deselection by the user, so the event is set aside while
    // ItemsChanged runs. It is put back on both paths, also when ItemsChanged throws.
    auto saved = std::move(OnSelectItem);
    try {
        ItemsChanged();
    } catch (...) {
        OnSelectItem = std::move(saved);
        throw;
    }
    OnSelectItem = std::move(saved);
}

int TQUORBaseListView::PlatformCount() const { return fRowModel->RowCount(); }

// Only the row count is compared with the model; changed texts or a new order need no more than
// the repaint at the end. Column widths are restored here unless an update is running, in which
// case EndUpdate does it.
void TQUORBaseListView::ItemsChanged() {
    const int n = FListItems ? FListItems->count() : 0;
    if (n != PlatformCount()) {
        fRowModel->SetRowCount(n);
        // An emptied list is reported at once as having no selection, even inside an update, where
        // Change would not run.
        if (n == 0 && OnSelectItem) OnSelectItem(this, nullptr, false);
    }
    if (FinUpdate == 0) UpdateColumnSizes();
    viewport()->update();
}

// Calls may be nested. Painting is switched off by the outermost call alone, whereas the
// collection counts each level itself and so gets each call.
void TQUORBaseListView::BeginUpdate() {
    if (FinUpdate == 0) setUpdatesEnabled(false);
    if (FListItems) FListItems->BeginUpdate();
    ++FinUpdate;
}

void TQUORBaseListView::EndUpdate() {
    // The collection is released while FinUpdate still counts this level. If it reports its
    // changes now, ItemsChanged leaves the column widths alone, and they are handled once below.
    if (FListItems) FListItems->EndUpdate();
    // The counter is held at 0, so a surplus EndUpdate cannot make it negative and cause the next
    // BeginUpdate to leave painting switched on.
    FinUpdate = std::max(0, FinUpdate - 1);
    if (FinUpdate == 0) {
        setUpdatesEnabled(true);
        // The collection may have changed without telling (its change events wait for the end).
        ItemsChanged();
    }
    UpdateColumnSizes();
}

void TQUORBaseListView::clear() {
    if (FListItems) FListItems->Clear();
}

void TQUORBaseListView::Sort() {
    if (FListItems) FListItems->Sort();
}

// The source recorded during loading is connected now, because it may bring columns whose widths
// StoreColumnSizes has to record. Automatic loading comes last, when columns and rows stand, and
// runs once even if Loaded is called again.
void TQUORBaseListView::Loaded() {
    TComponent::Loaded();
    if (FLoadedSource && FLoadedSource != FSource) SetSource(FLoadedSource);
    FLoadedSource = nullptr;
    StoreColumnSizes();
    ItemsChanged();
    if (!FLoadedCalled && FAutoSave) DoAutoLoad();
    FLoadedCalled = true;
}

void TQUORBaseListView::SetSource(TQuorBaseListSource* value) {
    if (value == FSource) return;
    // The old source is released completely before the new one is bound: its collection loses the
    // handlers and, if this view owned it, the owner.
    if (FSource) {
        FSource->DoneReference(this);
        if (TQUORBaseListItems* items = FSource->Items()) {
            RemoveModelHandlers(items);
            if (items->Owner() == this) items->SetOwner(nullptr);
        }
        FSource->DoneForComponent(this);
        RemoveFreeNotification(FSource);
    }
    if (value) value->InitReference(this);  // raises when bound elsewhere
    TQuorBaseListSource* old = FSource;
    FSource = value;
    if (value) {
        FreeNotification(value);
        // Done before the columns are assigned. A source without a collection passes null, which
        // selects the view's own items.
        SetItems(value->Items());
        if (value->ImageList) FImagelist = value->ImageList;
        SetSortColumnClick(value->SortColumnClick);
        // Columns of the source replace those of the list only if it has some, so a source without
        // columns leaves the existing ones. The new widths are recorded before the last column is
        // fitted.
        if (FColumnsFromSource && value->Columns().Count() > 0) {
            value->Columns().AssignToListview(*this);
            StoreColumnSizes();
            FitLastColumn();
        }
        if (value->OnItemFindCad) OnItemFindCad = value->OnItemFindCad;
        // SetItems returns early when the collection is already the current one, for example if
        // two sources share it. The release above has then taken off the owner and the handlers,
        // so both are set again here.
        if (TQUORBaseListItems* items = value->Items()) {
            items->SetOwner(this);
            InstallModelHandlers(items);
        }
        value->InitForComponent(this);
    } else if (old) {
        // Without a source the list falls back to its own items and its own image list, and loses
        // columns and sorting by header click, which had come from the source.
        SetItems(nullptr);
        FImagelist = FMyImagelist;
        ClearColumns();
        SetSortColumnClick(false);
    }
    if (Owner()) ClearSelection();
    if (FPreview) {
        FPreview->SetNoPreview();
        if (FSource) FPreview->SetShowAllEnts(FSource->PreviewShowAllEnts);
    }
}

// Called while the component is being destroyed, so the pointers are just dropped and nothing is
// called on it. Each component registered with FreeNotification needs its line here, or the view
// would keep a dangling pointer.
void TQUORBaseListView::Notification(TComponent* component, TOperation operation) {
    TVclWidget<QTreeView>::Notification(component, operation);
    if (operation != opRemove) return;
    if (component == FSource) {
        FSource = nullptr;
        SetItems(nullptr);
        FImagelist = FMyImagelist;
    }
    if (FPreview && component == FPreview) FPreview = nullptr;
    if (component == fWrapper) fWrapper = nullptr;
    if (component == FNavigator) FNavigator = nullptr;
    if (component == fHeaderControl) {
        // The list is not left without headers.
        fHeaderControl = nullptr;
        setHeaderHidden(false);
    }
    if (component == FLookUpEdit) FLookUpEdit = nullptr;
    fActions->ComponentRemoved(component);
    if (component == FMyImagelist) {
        // The image list in use may be the list's own one or one from the source. The comparison
        // has to come before FMyImagelist is cleared, or it would no longer be known that both
        // were the same.
        if (FImagelist == FMyImagelist) FImagelist = nullptr;
        FMyImagelist = nullptr;
    }
}

// The wrapper places itself in the OnChangeItems chain: RegisterComp takes the present handler and
// returns the one to install, and UnregisterComp returns the one to put back. The old wrapper
// therefore has to leave before the new one registers.
void TQUORBaseListView::SetWrapper(TQuorCustomFormWrapper* v) {
    if (v == fWrapper) return;
    if (fWrapper) {
        OnChangeItems = fWrapper->UnregisterComp(this);
        RemoveFreeNotification(fWrapper);
    }
    fWrapper = v;
    if (v) {
        OnChangeItems = v->RegisterComp(this, OnChangeItems);
        FreeNotification(v);
    }
}

void TQUORBaseListView::SetNavigator(TQuorListviewNavigator* v) {
    if (v == FNavigator) return;
    // A navigator serves one list at a time. The test comes before the old navigator is released,
    // so after the exception this list is still as it was.
    if (v && v->Listview() && v->Listview() != this)
        throw Exception(QStringLiteral("Navigator bereits anderer Klasse zugeordnet: ") +
                        v->Name());
    if (FNavigator) {
        FNavigator->SetListview(nullptr);
        RemoveFreeNotification(FNavigator);
    }
    FNavigator = v;
    if (v) {
        FreeNotification(v);
        v->SetListview(this);
    }
}

// There is no early return for the same panel: setting it again shows the selected row anew. A new
// panel shows that row at once, without the preview delay.
void TQUORBaseListView::SetPreview(TQUORPreview* v) {
    if (FPreview) RemoveFreeNotification(FPreview);
    FPreview = v;
    if (v) {
        FreeNotification(v);
        if (TQUORBaseListItem* sel = GetSelected()) ShowItemPreview(sel);
    }
}

void TQUORBaseListView::SetShowFavourites(bool v) {
    if (v == FShowFavourites) return;
    FShowFavourites = v;
    if (FListItems) FListItems->SetShowFavourites(v);
}

void TQUORBaseListView::SetInfoSize(int v) {
    FInfoSize = v;
    if (FListItems) FListItems->SetInfoSize(v);
}

void TQUORBaseListView::SetKeyInfoSize(int v) {
    FKeyInfoSize = v;
    if (FListItems) FListItems->SetKeyInfoSize(v);
}

void TQUORBaseListView::SetImagelist(TImageList* v) {
    // FImagelist is the list used for painting, FMyImagelist the one set on this view. When a
    // source has supplied its own, the new list is only remembered and comes into use once the
    // source is gone.
    if (FImagelist == FMyImagelist) FImagelist = v;
    if (FMyImagelist) RemoveFreeNotification(FMyImagelist);
    FMyImagelist = v;
    if (v) FreeNotification(v);
    viewport()->update();
}

void TQUORBaseListView::DoChangeItems() {
    if (OnChangeItems) OnChangeItems(this);
}

// ---- Selection -------------------------------------------------------------------------------
TQUORBaseListItem* TQUORBaseListView::ItemAtRow(int row) const {
    // The row is checked against the model's count, not the collection's, as the two can differ
    // until ItemsChanged has run. Callers have to expect null.
    if (!FListItems || row < 0 || row >= PlatformCount()) return nullptr;
    return FListItems->PeekItem(row);
}

int TQUORBaseListView::RowOf(TQUORBaseListItem* item) const {
    if (!item || !FListItems) return -1;
    const int i = FListItems->IndexOf(item);
    // An index of -1 passes the comparison and is returned as it is. An item the collection
    // already holds but the model does not know yet also gives -1, so no invalid model index is
    // built from it.
    return i < PlatformCount() ? i : -1;
}

bool TQUORBaseListView::IsRowSelected(int row) const {
    return row >= 0 && row < PlatformCount() && selectionModel()->isRowSelected(row, QModelIndex());
}

int TQUORBaseListView::RowAt(const QPoint& viewportPos) const {
    const QModelIndex idx = indexAt(viewportPos);
    return idx.isValid() ? idx.row() : -1;
}

int TQUORBaseListView::ColumnAtX(int x) const {
    // The walk starts left of the view by the scrolled distance. With an offset of 30 and widths
    // 100 and 50, the columns span -30 to 70 and 70 to 120, so x = 80 gives 1. Both bounds count,
    // and the shared 70 goes to the left column. Beyond the last column the result is -1.
    int left = -horizontalOffset();
    for (int i = 0; i < ColumnCount(); ++i) {
        const int w = header()->sectionSize(i);
        if (x >= left && x <= left + w) return i;
        left += w;
    }
    return -1;
}

// With several rows selected, the current one is the answer if it is selected itself, otherwise
// the first of the selected rows. Headline and empty rows count as no selection, so callers always
// get a real entry or null.
TQUORBaseListItem* TQUORBaseListView::GetSelected() const {
    const QModelIndex cur = selectionModel()->currentIndex();
    int row = -1;
    if (cur.isValid() && IsRowSelected(cur.row())) {
        row = cur.row();
    } else {
        const auto rows = selectionModel()->selectedRows();
        if (!rows.isEmpty()) row = rows.front().row();
    }
    TQUORBaseListItem* item = ItemAtRow(row);
    if (item && (item->IsHeadLine || item->IsEmpty)) return nullptr;
    return item;
}

// Null clears the selection, while an item that has no row here leaves it as it is. The action is
// logged in both cases.
void TQUORBaseListView::SetSelected(TQUORBaseListItem* value) {
    const int row = value ? RowOf(value) : -1;
    if (row >= 0) {
        selectionModel()->setCurrentIndex(
            fRowModel->index(row, 0),
            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    } else if (!value) {
        selectionModel()->clearSelection();
        // The current row is taken away as well, and NoUpdate keeps this step from touching the
        // selection again.
        selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    }
    LogControlAction(this, QStringLiteral("SetSelected"));
}

int TQUORBaseListView::SelCount() const { return int(selectionModel()->selectedRows().size()); }

// Besides the selection in the view, the flag of each item the collection delivers through
// GetAllItem is cleared. The update bracket holds back painting and Change during the loop.
void TQUORBaseListView::DeselectAll() {
    BeginUpdate();
    SetSelected(nullptr);
    if (FListItems)
        for (int i = 0; i < FListItems->GetAllCount(); ++i)
            FListItems->GetAllItem(i)->SetSelected(false);
    EndUpdate();
}

std::vector<TQUORBaseListItem*> TQUORBaseListView::SelectedSave() {
    std::vector<TQUORBaseListItem*> list;
    if (!FListItems) return list;
    auto rows = selectionModel()->selectedRows();
    std::vector<int> r;
    for (const QModelIndex& i : rows) r.push_back(i.row());
    // Qt delivers the rows in the order of its selection ranges, not from top to bottom. Callers
    // rely on ascending rows; DeleteSelected walks them backwards.
    std::sort(r.begin(), r.end());
    for (int row : r)
        if (TQUORBaseListItem* item = ItemAtRow(row)) list.push_back(item);
    return list;
}

// Items are looked up again by pointer, so the selection follows them to new rows after sorting.
// Those without a row are left out, and whatever was selected before is replaced in one step.
void TQUORBaseListView::SelectedRestore(const std::vector<TQUORBaseListItem*>& rows) {
    QItemSelection sel;
    for (TQUORBaseListItem* item : rows) {
        const int row = RowOf(item);
        if (row >= 0) sel.select(fRowModel->index(row, 0), fRowModel->index(row, 0));
    }
    selectionModel()->select(sel, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void TQUORBaseListView::ClearSelection() {
    selectionModel()->clearSelection();
    selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
}

void TQUORBaseListView::SelectItem(TQUORBaseListItem* item) { SetSelected(item); }

void TQUORBaseListView::SetMultiSelect(bool value) {
    // While AutoItemClipboard is on, multiple selection stays on and the request to end it is
    // ignored.
    if (!value && AutoItemClipboard()) return;
    fMultiSelect = value;
    setSelectionMode(value ? QAbstractItemView::ExtendedSelection
                           : QAbstractItemView::SingleSelection);
}

// With nothing selected, the first visible row is taken whichever the direction. Otherwise the
// selection moves one row and stops at either end without wrapping. A headline row counts as no
// selection in GetSelected, so after landing on one nothing is scrolled.
void TQUORBaseListView::MoveCursor(bool up) {
    if (PlatformCount() == 0) return;
    TQUORBaseListItem* sel = GetSelected();
    if (!sel) {
        if (TQUORBaseListItem* top = TopItem()) SetSelected(top);
    } else {
        const int i = RowOf(sel);
        if (!up && i + 1 < PlatformCount()) SetSelected(ItemAtRow(i + 1));
        if (up && i > 0) SetSelected(ItemAtRow(i - 1));
    }
    if (TQUORBaseListItem* s = GetSelected()) ItemMakeVisible(s, true);
}

TQUORBaseListItem* TQUORBaseListView::TopItem() const {
    const QModelIndex idx = indexAt(QPoint(1, 1));
    return idx.isValid() ? ItemAtRow(idx.row()) : nullptr;
}

void TQUORBaseListView::SetTopItem(TQUORBaseListItem* item) {
    const int i = RowOf(item);
    if (i < 0) return;
    // The size hint can be 0 or -1, for instance with no rows; at least 1 keeps the division below
    // valid.
    const int rowH = std::max(1, sizeHintForRow(0));
    const int visible = viewport()->height() / rowH;
    const int row = std::min(i + visible, PlatformCount() - 1);
    scrollTo(fRowModel->index(row, 0), QAbstractItemView::EnsureVisible);
}

void TQUORBaseListView::DeleteSelected() {
    if (!FListItems) return;
    std::vector<TQUORBaseListItem*> sel = SelectedSave();
    if (sel.empty()) return;
    BeginUpdate();
    // Deleting from the bottom up leaves the row numbers of the items still to go unchanged.
    for (auto it = sel.rbegin(); it != sel.rend(); ++it) {
        // The preview timer might still hold a row that is about to go, so it is stopped and its
        // pointer cleared before each deletion.
        fPreviewInfo.timer->SetEnabled(false);
        fPreviewInfo.li = nullptr;
        FListItems->Delete(*it);
    }
    EndUpdate();
    // Reported once after the whole batch, when rows and view agree again.
    DoChangeItems();
}

int TQUORBaseListView::CheckCount() {
    int n = 0;
    if (!FListItems) return 0;
    for (int i = 0; i < FListItems->count(); ++i)
        if (FListItems->GetItem(i)->Checked()) ++n;
    return n;
}

// An empty list, or none at all, counts as completely checked.
bool TQUORBaseListView::IsAllChecked() {
    if (!FListItems) return true;
    for (int i = 0; i < FListItems->count(); ++i)
        if (!FListItems->GetItem(i)->Checked()) return false;
    return true;
}

void TQUORBaseListView::SetIsAllChecked(bool value) { CheckAll(value); }

intptr_t TQUORBaseListView::SelectedTag() const {
    TQUORBaseListItem* s = GetSelected();
    // -1 stands for no selection and cannot be told apart from an item whose Tag is -1.
    return s ? s->Tag : -1;
}

intptr_t TQUORBaseListView::SelectedTag2() const {
    TQUORBaseListItem* s = GetSelected();
    return s ? s->Tag2 : -1;
}

void TQUORBaseListView::SetSelectedTag(int tag) {
    // Nothing happens if the selected item already carries the tag, so no needless selection
    // change is raised. Because an empty selection reads as -1, setting -1 then has no effect
    // either.
    if (SelectedTag() == tag || !FListItems) return;
    if (TQUORBaseListItem* i = FListItems->FindTag(tag)) SetSelected(i);
}

void TQUORBaseListView::SetSelectedTag2(int tag) {
    if (SelectedTag2() == tag || !FListItems) return;
    if (TQUORBaseListItem* i = FListItems->FindTag2(tag)) SetSelected(i);
}

bool TQUORBaseListView::SetKeyInfo(const void* e, const TQUORItemInfoCompare& compare) {
    return FListItems && FListItems->GotoKeyInfo(e, compare);
}

// With nothing selected the result is false and the caller's buffer stays untouched.
bool TQUORBaseListView::GetKeyInfo(void* e) const {
    TQUORBaseListItem* s = GetSelected();
    if (!s) return false;
    s->GetKeyInfo(e);
    return true;
}

std::shared_ptr<void> TQUORBaseListView::GetSelectedKeyInterface() const {
    TQUORBaseListItem* s = GetSelected();
    return s ? s->GetKeyInterface() : nullptr;
}

// Searches from startIndex to the end and, with wrap, from the top up to just before startIndex.
// For 10 rows, start 3 and not inclusive, that is 4 to 9 and then 0 to 2; row 3 itself is not
// tested. A start of -1 begins at row 0. The partial search compares the first 255 characters in
// upper case, and an empty value matches the first row tried.
TQUORBaseListItem* TQUORBaseListView::FindCaption(int startIndex, const QString& value,
                                                  bool partial, bool inclusive, bool wrap) {
    if (!FListItems) return nullptr;
    const int n = FListItems->count();
    const QString v = value.left(255).toUpper();
    auto matches = [&](TQUORBaseListItem* item) {
        if (partial) return item->Text().left(255).toUpper().contains(v);
        return item->Text().compare(value, Qt::CaseInsensitive) == 0;
    };
    const int from = std::max(0, inclusive ? startIndex : startIndex + 1);
    for (int i = from; i < n; ++i)
        if (matches(FListItems->GetItem(i))) return FListItems->GetItem(i);
    if (wrap)
        for (int i = 0; i < std::min(startIndex, n); ++i)
            if (matches(FListItems->GetItem(i))) return FListItems->GetItem(i);
    return nullptr;
}

// Compares the Data pointers themselves, not what they point to. The rows are walked as in
// FindCaption.
TQUORBaseListItem* TQUORBaseListView::FindData(int startIndex, const void* value, bool inclusive,
                                               bool wrap) {
    if (!FListItems) return nullptr;
    const int n = FListItems->count();
    const int from = std::max(0, inclusive ? startIndex : startIndex + 1);
    for (int i = from; i < n; ++i)
        if (FListItems->GetItem(i)->Data == value) return FListItems->GetItem(i);
    if (wrap)
        for (int i = 0; i < std::min(startIndex, n); ++i)
            if (FListItems->GetItem(i)->Data == value) return FListItems->GetItem(i);
    return nullptr;
}

// ---- What rows ask of the view -----------------------------------------------------------------
QPoint TQUORBaseListView::ItemPosition(TQUORBaseListItem* item) {
    const int i = FListItems ? FListItems->IndexOf(item) : -1;
    // An item without a row gives (0, 0), a position that a visible row can have as well.
    if (i < 0 || i >= PlatformCount()) return QPoint(0, 0);
    return visualRect(fRowModel->index(i, 0)).topLeft();
}

void TQUORBaseListView::ItemMakeVisible(TQUORBaseListItem* item, bool partialOK) {
    const int i = FListItems ? FListItems->IndexOf(item) : -1;
    if (i < 0 || i >= PlatformCount()) return;
    const QModelIndex idx = fRowModel->index(i, 0);
    // With partialOK a row that shows even in part stays where it is, so moving through the list
    // does not make it jump.
    if (partialOK && viewport()->rect().intersects(visualRect(idx))) return;
    scrollTo(idx, QAbstractItemView::EnsureVisible);
}

void TQUORBaseListView::ItemUpdate(TQUORBaseListItem* item) {
    // During an update the single repaint can be left out, because EndUpdate repaints the whole
    // viewport.
    if (FinUpdate > 0 || !FListItems || FListItems->InUpdate() > 0) return;
    const int i = FListItems->IndexOf(item);
    if (i < 0 || i >= PlatformCount()) return;
    QRect r = visualRect(fRowModel->index(i, 0));
    // The rectangle covers the first column alone, so it is stretched over the whole width; a
    // change in another column would otherwise not be redrawn.
    r.setLeft(0);
    r.setRight(viewport()->width());
    viewport()->update(r);
}

// The view drops each pointer it holds to the item, so that neither the editor, the preview timer
// nor the comparison in Change works with a deleted row. The owner's event comes first, while
// those pointers still stand.
void TQUORBaseListView::ItemDeleted(TQUORBaseListItem* item) {
    if (OnItemDeletion) OnItemDeletion(this, item);
    if (fEditListitem == item) fEditListitem = nullptr;
    if (fPreviewInfo.selected == item) fPreviewInfo.selected = nullptr;
    if (FPreview) {
        // The panel is cleared whichever row is deleted, not only when it shows this one.
        if (!FPreview->Empty()) FPreview->SetNoPreview();
    }
    if (fPreviewInfo.li == item) {
        fPreviewInfo.timer->SetEnabled(false);
        fPreviewInfo.li = nullptr;
    }
}

void TQUORBaseListView::ItemCheckedChanged(TQUORBaseListItem* item) {
    if (OnChangeChecked && IsCheckboxAllowed(item)) OnChangeChecked(this, item);
}

bool TQUORBaseListView::HasItemNeedData() const {
    if (OnItemNeedData) return true;
    for (const auto& h : fColumnEditHandlers)
        if (h) return true;
    return false;
}

void TQUORBaseListView::ItemNeedData(TQUORBaseListItem* item) {
    if (!item) return;
    if (OnItemNeedData) {
        // The first column is the item's own text and the others are its sub-items, hence one less
        // than the columns: 4 columns need 3 sub-items.
        item->SetColCount(ColumnCount() - 1);
        OnItemNeedData(this, item);
    }
    // The column handlers run after the event and receive the text it has left, so a handler has
    // the last word on what is displayed. The sub-items are sized once, at the first handler
    // found.
    bool first = true;
    for (int c = 0; c < ColumnCount() && c < int(fColumnEditHandlers.size()); ++c) {
        const IColumnEditHandlerPtr& h = fColumnEditHandlers[size_t(c)];
        if (!h) continue;
        if (first) item->SetColCount(ColumnCount() - 1);
        first = false;
        // Column 2 is read by its column number but written back to sub-item 1, as the sub-items
        // start at the second column.
        QString text = item->GetCol(c);
        h->GetDisplayText(item, text);
        if (c == 0)
            item->SetText(text);
        else
            item->SubItems().SetStrings(c - 1, text);
    }
}

std::function<int(TQUORBaseListItem*, TQUORBaseListItem*)> TQUORBaseListView::ColumnSortCompare(
    int column) {
    IColumnEditHandlerPtr h = ColumnEditHandler(column);
    auto* cmp = dynamic_cast<IColumnSortCompare*>(h.get());
    if (!cmp) return nullptr;
    // The function captures h along with the raw cmp pointer. That copy keeps the handler alive if
    // the column is deleted while a sort still uses the function.
    return [h, cmp](TQUORBaseListItem* a, TQUORBaseListItem* b) { return cmp->Compare(a, b); };
}

int TQUORBaseListView::FirstColumnWidth() const {
    return ColumnCount() > 0 ? ColumnGetWidth(0) : viewport()->width();
}

int TQUORBaseListView::TextHeight() const { return fontMetrics().height(); }

void TQUORBaseListView::HookFormClose(std::function<void()> abortEdit) {
    fFormCloseHook = std::move(abortEdit);
}

void TQUORBaseListView::UnhookFormClose() { fFormCloseHook = nullptr; }

void TQUORBaseListView::ShowEditor(QWidget* editor) {
    if (!editor) return;
    // Coordinates in the viewport match those from ItemPosition. Qt hides a widget when its parent
    // changes, so show has to follow, and only a visible editor can take the focus.
    editor->setParent(viewport());
    editor->show();
    editor->setFocus();
}

void TQUORBaseListView::FocusView() { setFocus(); }

void TQUORBaseListView::OpenItemCad(TObject*) {
    if (!OnItemFindCad) return;
    TQUORBaseListItem* item = GetSelected();
    if (!item) return;
    bool isAux = false;
    // The handler fills the item's search record and reports through isAux whether it is an
    // auxiliary profile. Such a profile has no drawing of its own, so the user gets a notice, with
    // the number if there is one, and the hook is not called.
    OnItemFindCad(this, item, isAux, item->CadSearchRec());
    if (isAux) {
        const QString nr =
            item->CadSearchRec() ? QString::fromUtf8(item->CadSearchRec()->GetNummer()) : QString();
        if (!nr.isEmpty())
            ShowUserNotice(TranslateText(QStringLiteral("Das Hilfsprofil # hat keine eigene "
                                                        "CAD-Zeichnung, sondern besteht aus "
                                                        "mehreren Einzelteilen."),
                                         4, 9432, nr),
                           1);
        else
            ShowUserNotice(TranslateText(QStringLiteral("Ein Hilfsprofil hat keine eigene "
                                                        "CAD-Zeichnung, sondern besteht aus "
                                                        "mehreren Einzelteilen."),
                                         99, 19173),
                           1);
        return;
    }
    if (const TOpenCadHook& hook = OpenCadHook())
        hook(item->StammfileForCad(), item->CadSearchRec());
}

// ---- Columns -----------------------------------------------------------------------------------
int TQUORBaseListView::ColumnAdd() {
    const int i = ColumnCount();
    // The three lists run in parallel and grow before the model is told, because the header asks
    // for caption and sort mark as soon as the column is inserted.
    fColumns.push_back(TListColumn{});
    fColumnEditHandlers.push_back(nullptr);
    fSortImages.push_back(-1);
    fRowModel->ColumnsInserted(i, i);
    ApplyColumnToHeader(i);
    return i;
}

// Carries the stored settings over to the Qt header and then to the header control. c.Width is
// only read, so an auto-size code stays stored while the header gets a real width.
void TQUORBaseListView::ApplyColumnToHeader(int index) {
    TListColumn& c = fColumns[size_t(index)];
    if (c.Hidden) {
        header()->setSectionHidden(index, true);
        if (fHeaderControl) UpdateHeaderSections();
        return;
    }
    header()->setSectionHidden(index, false);
    int w = c.Width;
    // The auto-size codes: -1 fits the contents, -2 the caption; both the caption here.
    if (w < 0) w = fontMetrics().horizontalAdvance(c.Caption) + 12;
    // The minimum is applied last and wins over the maximum: a width of 200 with maximum 150 and
    // minimum 180 first becomes 150 and then 180.
    if (c.MaxWidth > 0) w = std::min(w, c.MaxWidth);
    if (c.MinWidth > 0) w = std::max(w, c.MinWidth);
    header()->resizeSection(index, w);
    if (fHeaderControl) UpdateHeaderSections();
}

int TQUORBaseListView::AddColumn(const QString& caption, int width) {
    const int i = ColumnAdd();
    ColumnSetCaption(i, caption);
    ColumnSetWidth(i, width);
    // Without recording the sizes, the next change of the rows would know nothing of the new
    // column's width. The other column methods that change the layout for good end the same way.
    StoreColumnSizes();
    return i;
}

int TQUORBaseListView::AddColumn(const QString& caption, int width,
                                 IColumnEditHandlerPtr editHandler) {
    const int i = AddColumn(caption, width);
    fColumnEditHandlers[size_t(i)] = std::move(editHandler);
    return i;
}

void TQUORBaseListView::UpdateColumn(int index, const QString& caption, int width) {
    ColumnSetCaption(index, caption);
    ColumnSetWidth(index, width);
    StoreColumnSizes();
}

void TQUORBaseListView::DeleteColumn(int index) {
    if (index < 0 || index >= ColumnCount()) return;
    // The parallel lists all lose the same index; if one were left out, handlers or sort marks
    // would slip to the neighbouring column. The model follows after that.
    fColumns.erase(fColumns.begin() + index);
    fColumnEditHandlers.erase(fColumnEditHandlers.begin() + index);
    fSortImages.erase(fSortImages.begin() + index);
    fRowModel->ColumnsRemoved(index, index);
    if (fHeaderControl) UpdateHeaderSections();
    StoreColumnSizes();
}

void TQUORBaseListView::ClearColumns() {
    if (ColumnCount() > 0) {
        const int n = ColumnCount();
        fColumns.clear();
        fSortImages.clear();
        // The count is taken before the lists are emptied, because the model needs the old range
        // to remove its columns.
        fRowModel->ColumnsRemoved(0, n - 1);
        if (fHeaderControl) UpdateHeaderSections();
    }
    fColumnEditHandlers.clear();
    StoreColumnSizes();
}

void TQUORBaseListView::SetColumnWidth(int index, int width) {
    ColumnSetWidth(index, width);
    StoreColumnSizes();
}

bool TQUORBaseListView::ColumnIsVisible(int index) const { return !Column(index).Hidden; }

// A hidden column answers with the width it will have when shown again. A negative auto-size code
// comes back only if the header has given the column no width yet; StoreColumnSizes has to allow
// for that.
int TQUORBaseListView::ColumnGetWidth(int index) const {
    const TListColumn& c = Column(index);
    if (c.Hidden) return c.HiddenWidth;
    if (c.Width < 0 && header()->sectionSize(index) == 0) return c.Width;
    return header()->sectionSize(index);
}

int TQUORBaseListView::ColumnGetMaxWidth(int index) const {
    const TListColumn& c = Column(index);
    return c.Hidden ? c.HiddenMaxWidth : c.MaxWidth;
}

// The width is not recorded in fColumnSizes, so UpdateColumnSizes puts the old one back later. Use
// SetColumnWidth, or call StoreColumnSizes afterwards, if it is to last. For a hidden column the
// value is kept for showing it again.
void TQUORBaseListView::ColumnSetWidth(int index, int value) {
    if (index < 0 || index >= ColumnCount()) return;
    TListColumn& c = fColumns[size_t(index)];
    if (c.Hidden) {
        c.HiddenWidth = value;
        return;
    }
    c.Width = value;
    ApplyColumnToHeader(index);
}

void TQUORBaseListView::ColumnSetMaxWidth(int index, int value) {
    if (index < 0 || index >= ColumnCount()) return;
    TListColumn& c = fColumns[size_t(index)];
    if (c.Hidden) {
        c.HiddenMaxWidth = value;
        return;
    }
    c.MaxWidth = value;
    // A smaller maximum narrows the column at once; a larger one does not widen it. 0 means no
    // limit.
    if (value > 0 && header()->sectionSize(index) > value) header()->resizeSection(index, value);
}

void TQUORBaseListView::ColumnSetVisible(int index, bool visible) {
    if (index < 0 || index >= ColumnCount()) return;
    TListColumn& c = fColumns[size_t(index)];
    // Hiding a hidden column again must do nothing, as the widths saved on the first call would
    // otherwise be overwritten.
    if (visible == !c.Hidden) return;
    if (visible) {
        c.Hidden = false;
        c.MaxWidth = c.HiddenMaxWidth;
        c.Width = c.HiddenWidth;
        ApplyColumnToHeader(index);
    } else {
        // The minimum width is given up for good here; showing the column again does not bring it
        // back.
        c.MinWidth = 0;
        // The width has to be read before Hidden is set, because ColumnGetWidth then returns
        // HiddenWidth itself and the real width would be lost.
        c.HiddenWidth = ColumnGetWidth(index);
        c.HiddenMaxWidth = c.MaxWidth;
        c.Hidden = true;
        ApplyColumnToHeader(index);
    }
    viewport()->update();
}

void TQUORBaseListView::ColumnSetAlignment(int index, TAlignment value) {
    if (index < 0 || index >= ColumnCount()) return;
    fColumns[size_t(index)].Alignment = value;
    fRowModel->CaptionChanged(index);
    if (fHeaderControl) fHeaderControl->viewport()->update();
}

void TQUORBaseListView::ColumnSetAutoSize(int index, bool value) {
    if (index >= 0 && index < ColumnCount()) fColumns[size_t(index)].AutoSize = value;
}

void TQUORBaseListView::ColumnSetCaption(int index, const QString& value) {
    if (index < 0 || index >= ColumnCount()) return;
    fColumns[size_t(index)].Caption = value;
    fRowModel->CaptionChanged(index);
    if (fHeaderControl) UpdateHeaderSections();
}

void TQUORBaseListView::ColumnSetImageIndex(int index, int value) {
    if (index >= 0 && index < ColumnCount()) fColumns[size_t(index)].ImageIndex = value;
}

void TQUORBaseListView::ColumnSetMinWidth(int index, int value) {
    if (index >= 0 && index < ColumnCount()) fColumns[size_t(index)].MinWidth = value;
}

// Records the present widths as the ones to keep. Columns that still carry an auto-size code are
// recorded as 50 pixels.
void TQUORBaseListView::StoreColumnSizes() {
    fColumnSizes.clear();
    for (int i = 0; i < ColumnCount(); ++i) {
        const int w = ColumnGetWidth(i);
        fColumnSizes.push_back(w < 0 ? 50 : w);
    }
}

// Puts the recorded widths back after row changes. The comparison spares the header a resize and
// repaint for columns that have not moved. If there are fewer entries than columns, the rest stay
// as they are.
void TQUORBaseListView::UpdateColumnSizes() {
    for (int i = 0; i < int(fColumnSizes.size()) && i < ColumnCount(); ++i)
        if (ColumnGetWidth(i) != fColumnSizes[size_t(i)])
            ColumnSetWidth(i, fColumnSizes[size_t(i)]);
}

// Mirrors widths and captions only: 10, 20, 30 become 30, 20, 10. Alignment, edit handlers and
// sort marks stay at their index.
void TQUORBaseListView::FlipColumns() {
    StoreColumnSizes();
    const int n = ColumnCount();
    const std::vector<int> sizes = fColumnSizes;
    QStringList captions;
    // The captions are collected first, since the loop below overwrites them and would read its
    // own results from the middle on.
    for (int i = 0; i < n; ++i) captions << Column(i).Caption;
    for (int i = 0; i < n; ++i) {
        ColumnSetWidth(i, sizes[size_t(n - 1 - i)]);
        ColumnSetCaption(i, captions[n - 1 - i]);
    }
    StoreColumnSizes();
}

void TQUORBaseListView::SetLastColumnFull(bool v) {
    fLastColumnFull = v;
    FitLastColumn();
}

// The last column is widened, never narrowed. With a viewport of 500, a scaled margin of 20 and
// 300 taken by the other columns, a last column of 100 grows to 180.
void TQUORBaseListView::FitLastColumn() {
    if (!fLastColumnFull || ColumnCount() == 0) return;
    int a = 0;
    for (int i = 0; i + 1 < ColumnCount(); ++i) a += ColumnGetWidth(i);
    const int avail = viewport()->width() - ScaleDpi(20);
    const int last = ColumnCount() - 1;
    if (a < avail && ColumnGetWidth(last) < avail - a) ColumnSetWidth(last, avail - a);
}

TQUORColumnType TQUORBaseListView::GetColumnType(int index) const {
    return FListItems ? FListItems->GetColumnType(index) : ct_Unspecified;
}

void TQUORBaseListView::SetColumnType(int index, TQUORColumnType value) {
    if (FListItems) FListItems->SetColumnType(index, value);
}

TQUORColumnFirstSortDir TQUORBaseListView::GetColumnFirstSortDir(int index) const {
    return FListItems ? FListItems->GetColumnFirstSortDir(index) : cs_Unspecified;
}

void TQUORBaseListView::SetColumnFirstSortDir(int index, TQUORColumnFirstSortDir value) {
    if (FListItems) FListItems->SetColumnFirstSortDir(index, value);
}

bool TQUORBaseListView::GetColumnNoDblClick(int index) const {
    // Uses a checked access that throws std::out_of_range, unlike the column setters above, which
    // ignore an index outside the range.
    return FColumnNoDblClick.at(size_t(index));
}

void TQUORBaseListView::SetColumnNoDblClick(int index, bool value) {
    FColumnNoDblClick.at(size_t(index)) = value;
}

IColumnEditHandlerPtr TQUORBaseListView::ColumnEditHandler(int column) const {
    if (column < 0 || column >= int(fColumnEditHandlers.size())) return nullptr;
    return fColumnEditHandlers[size_t(column)];
}

int TQUORBaseListView::GetHeaderHeight() const {
    return header()->isHidden() ? 0 : header()->height();
}

int TQUORBaseListView::GetItemHeight(TQUORBaseListItem* item) const {
    const int row = RowOf(item);
    return row < 0 ? 0 : visualRect(fRowModel->index(row, 0)).height();
}

int TQUORBaseListView::GetAllItemsHeight(bool withHeader, bool withItems) const {
    int h = withHeader ? GetHeaderHeight() : 0;
    // One measured height is enough, as all rows have the same; rows outside the visible area
    // count too.
    if (withItems && PlatformCount() > 0) h += sizeHintForRow(0) * PlatformCount();
    return h;
}

bool TQUORBaseListView::ShowColumnHeaders() const { return !header()->isHidden(); }

void TQUORBaseListView::SetShowColumnHeaders(bool v) { setHeaderHidden(!v); }

int TQUORBaseListView::ColumnSortImage(int index) const {
    return index >= 0 && index < int(fSortImages.size()) ? fSortImages[size_t(index)] : -1;
}

int TQUORBaseListView::ColumnTitleWidth(int index) const {
    if (index < 0 || index >= ColumnCount()) return 0;
    // The header's own measure: the caption between the style's margins. A sort mark takes
    // the left margin's place and its room before the caption.
    const int plain = header()->sectionSizeHint(index);
    if (ColumnSortImage(index) < 0) return plain;
    const int margin = header()->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header());
    // For example, a plain width of 60 with a margin of 4 gives 60 - 8 + 6 + 14 + 2 = 74. The last
    // 2 are the space paintSection leaves to the right of the caption.
    return plain - 2 * margin + detail::kSortMarkLeft + detail::kSortMarkRoom + 2;
}

void TQUORBaseListView::SectionResizedByUser(int) {}

// Takes the width the user has dragged into the column data and the recorded sizes. Otherwise
// UpdateColumnSizes would undo the drag at the next change of the rows.
void TQUORBaseListView::HeaderTrackEnded(int section) {
    if (section < 0 || section >= ColumnCount()) return;
    if (header()->sectionSize(section) < kMinTrackWidth && !Column(section).Hidden)
        header()->resizeSection(section, kMinTrackWidth);
    fColumns[size_t(section)].Width = header()->sectionSize(section);
    StoreColumnSizes();
    viewport()->update();
}

// ---- External header control -------------------------------------------------------------------
// The first section reaches over the list's frame.
static constexpr int kHeaderControlFirstExtra = 3;

void TQUORBaseListView::SetHeaderControl(THeaderControl* value) {
    if (value == fHeaderControl) return;
    // The old control gives up its callbacks before the new one is bound, so two controls never
    // report to this list.
    ReleaseHeaderControl();
    fHeaderControl = value;
    if (!value) {
        setHeaderHidden(false);
        return;
    }
    FreeNotification(value);
    // The Qt header is only hidden. Its sections still hold the real column widths, and the
    // control gets copies of them.
    setHeaderHidden(true);
    value->OnSectionClick = [this](THeaderControl*, int section) { ColClick(section); };
    value->OnSectionResize = [this](THeaderControl*, int section) {
        HeaderSectionResized(section);
    };
    value->OnDrawSection = [this](THeaderControl*, int section, QPainter& painter,
                                  const QRect& rect, bool pressed) {
        DrawHeaderSection(painter, section, rect, pressed);
    };
    value->setOffset(horizontalScrollBar()->value());
    UpdateHeaderSections();
}

// The Qt header is not shown again here; SetHeaderControl does that when no new control follows.
void TQUORBaseListView::ReleaseHeaderControl() {
    if (!fHeaderControl) return;
    fHeaderControl->OnSectionClick = nullptr;
    fHeaderControl->OnSectionResize = nullptr;
    fHeaderControl->OnDrawSection = nullptr;
    RemoveFreeNotification(fHeaderControl);
    fHeaderControl = nullptr;
}

// Builds the complete section list anew from the columns, so each change of caption, width or
// visibility can simply call it. The sections are owner-drawn, which sends their painting to
// DrawHeaderSection.
void TQUORBaseListView::UpdateHeaderSections() {
    if (!fHeaderControl) return;
    std::vector<THeaderSection> sections;
    for (int i = 0; i < ColumnCount(); ++i) {
        THeaderSection s;
        s.Text = Column(i).Caption;
        s.OwnerDraw = true;
        // A hidden column keeps its width for showing again; its section shows nothing.
        s.Width = ColumnIsVisible(i) ? std::max(0, header()->sectionSize(i)) : 0;
        // The first section is 3 pixels wider than its column, and HeaderSectionResized takes them
        // off again: 100 becomes 103 and returns as 100. A change on one side alone would let the
        // column grow or shrink with each drag.
        if (i == 0 && s.Width > 0) s.Width += kHeaderControlFirstExtra;
        sections.push_back(s);
    }
    fHeaderControl->SetSections(sections);
}

void TQUORBaseListView::HeaderSectionResized(int section) {
    if (section < 0 || section >= ColumnCount() || !ColumnIsVisible(section)) return;
    int w = fHeaderControl->Section(section).Width;
    if (section == 0) w -= kHeaderControlFirstExtra;
    ColumnSetWidth(section, std::max(0, w));
    // Kept like a divider drag, or the next change of the rows would put the old width back.
    StoreColumnSizes();
    viewport()->update();
}

void TQUORBaseListView::DrawHeaderSection(QPainter& painter, int section, const QRect& rect,
                                          bool pressed) const {
    if (section < 0 || section >= ColumnCount()) return;
    // HederColumonESPTitle, if set, replaces the caption in each section.
    const QString text =
        HederColumonESPTitle.isEmpty() ? Column(section).Caption : HederColumonESPTitle;
    if (text.isEmpty()) return;
    const QColor light = ColorToQColor(clBtnHighlight), dark = ColorToQColor(clBtnShadow);
    // Light above and left with dark below and right looks raised; swapping the two colours gives
    // the pressed state.
    painter.setPen(pressed ? dark : light);
    painter.drawLine(rect.topLeft(), rect.topRight());
    painter.drawLine(rect.topLeft(), rect.bottomLeft());
    painter.setPen(pressed ? light : dark);
    painter.drawLine(rect.bottomLeft(), rect.bottomRight());
    painter.drawLine(rect.topRight(), rect.bottomRight());
    const int textLeft =
        ColumnSortImage(section) >= 0 ? detail::kSortMarkLeft + detail::kSortMarkRoom : 1;
    // A marked section starts its text 6 + 14 = 20 pixels in, so the triangle drawn at the end
    // does not cover it.
    const QRect r = rect.adjusted(textLeft, 0, -4, 0);
    Qt::Alignment align = Qt::AlignLeft;
    if (Column(section).Alignment == taRightJustify) align = Qt::AlignRight;
    if (Column(section).Alignment == taCenter) align = Qt::AlignHCenter;
    painter.setPen(palette().color(QPalette::ButtonText));
    painter.setFont(fHeaderControl->font());
    painter.drawText(r, int(align | Qt::AlignVCenter), text);
    detail::DrawSortMark(painter, rect, ColumnSortImage(section));
}

// ---- Sorting by header click --------------------------------------------------------------------
void TQUORBaseListView::SetSortColumnClick(bool v) { FSortColumnClick = v; }

// -1 means that the rows are not sorted by a column, even if the collection still remembers one.
int TQUORBaseListView::SortColumn() const {
    if (!FListItems || FListItems->SortType() != stColumn) return -1;
    return FListItems->SortColumn();
}

// Always sorts upwards; -1 removes the sorting and with it the mark of the last column.
void TQUORBaseListView::SetSortColumn(int column) {
    if (!FListItems) return;
    ApplySort(FListItems->LastSortColumn(), column, true);
}

// The one place where sort marks and the collection's sorting are changed together. A newColumn of
// -1 means unsorted. The old mark is cleared just when the column changes, as the same column gets
// its new value below.
void TQUORBaseListView::ApplySort(int oldColumn, int newColumn, bool up) {
    if (!FListItems) return;
    if (oldColumn != newColumn && oldColumn >= 0 && oldColumn < ColumnCount())
        fSortImages[size_t(oldColumn)] = -1;
    // The direction first: setting the sort runs it, and the rows must come out as marked.
    FListItems->SetSortUp(up);
    if (newColumn < 0)
        FListItems->SetNoSort();
    else
        FListItems->SetColumnSort(newColumn);
    if (newColumn >= 0 && newColumn < ColumnCount()) fSortImages[size_t(newColumn)] = up ? 0 : 1;
    header()->viewport()->update();
    if (fHeaderControl) fHeaderControl->viewport()->update();
    // Sorting reorders the rows: done now, never while painting.
    if (FListItems->count() != PlatformCount()) ItemsChanged();
    viewport()->update();
}

// Clicks on the last sorted column step from up to down and from down to unsorted; if it is not
// sorted at the moment, up comes first. Another column starts upwards unless its first direction
// is set to down.
void TQUORBaseListView::ColClick(int column) {
    if (!FSortColumnClick || !FListItems) return;
    const int last = FListItems->LastSortColumn();
    if (column == last) {
        if (FListItems->SortType() != stColumn)
            ApplySort(last, column, true);
        else if (FListItems->SortUp())
            ApplySort(last, column, false);
        else
            ApplySort(last, -1, true);
    } else {
        ApplySort(last, column, GetColumnFirstSortDir(column) != cs_Down);
    }
    viewport()->update();
}

// ---- Painting
// --------------------------------------------------------------------------------------
void TQUORBaseListView::paintEvent(QPaintEvent* e) {
    // A single column fills the client width; the fit is posted once per width so that a
    // scroll bar coming or going cannot make fit and paint feed each other.
    if (ColumnCount() == 1 && header()->sectionSize(0) != viewport()->width()) PostFitColumn();
    if (!FListItems) {
        QTreeView::paintEvent(e);
        return;
    }
    TQUORBaseListItems::PaintScope scope(*FListItems);
    TFont plain = Font();
    // The styles are stripped from the base font because DrawItem sets bold, italic and the rest
    // for each row. Converting the font once per paint spares a conversion per row.
    plain.Style = TFontStyles();
    fPaintFont = plain.ToQFont();
    QTreeView::paintEvent(e);
}

void TQUORBaseListView::PostFitColumn() {
    const int w = viewport()->width();
    // fFitPending covers a message still on its way, and fFitPostedWidth a width already handled.
    // WndProc resets the first and Resize the second.
    if (fFitPending || w == fFitPostedWidth) return;
    fFitPending = true;
    fFitPostedWidth = w;
    PostMessage(this, QM_FITCOLUMN, 1, 0);
}

void TQUORBaseListView::drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
    QRect r = option.rect;
    // A row starts left of the viewport by the scrolled distance and reaches at least to the right
    // edge, so background and selection also fill the space beyond the last column.
    r.setLeft(-horizontalOffset());
    r.setRight(std::max(r.right(), viewport()->width() - 1));
    const_cast<TQUORBaseListView*>(this)->DrawItem(*painter, index.row(), r);
}

bool TQUORBaseListView::IsCheckboxAllowed(TQUORBaseListItem* item) {
    bool allowed = true;
    if (OnCheckboxAllowedForItem) OnCheckboxAllowedForItem(this, item, allowed);
    return allowed;
}

void TQUORBaseListView::DrawItem(QPainter& painter, int row, const QRect& rect) {
    painter.save();
    // Headlines and long texts may run past their cell, so painting is limited to the visible part
    // of this row.
    painter.setClipRect(rect.intersected(viewport()->rect()));
    auto fill = [&](const QColor& c, const QRect& rr) { painter.fillRect(rr, c); };
    const QColor controlColour = Qc(Color());
    // The background is filled before the item is looked up, so a row without an item is still
    // painted over and shows no leftovers. Each early return has to restore the painter, as it is
    // shared with the next rows.
    fill(controlColour, rect);
    if (!FListItems || row < 0 || row >= PlatformCount()) {
        painter.restore();
        return;
    }
    TQUORBaseListItem* item = FListItems->PeekItem(row);
    if (!item) {
        painter.restore();
        return;
    }
    // The handlers write their texts into the item in the middle of painting; the flag marks the
    // item for exactly that time.
    item->InUpdate = true;
    ItemNeedData(item);
    item->InUpdate = false;

    const int p = ShowColumnHeaders() ? 6 : 2;
    int separatorRow = -1;
    if (TExtraItemArea* fav = FListItems->Favourites();
        fav && fav->Show() && fav->VisibleItems().Count() > 0)
        separatorRow = fav->VisibleItems().Count() - 1;

    TFont font = Font();
    font.Style = TFontStyles();
    QColor brush = controlColour;
    // The text colour is settled by overwriting, from weakest to strongest: list font, headline,
    // disabled list, selection, the item's own colour, and last the grey for invalid or unchecked
    // rows. A new rule has to go to the place that matches its rank.
    QColor fontColour = Qc(Font().Color);
    if (!item->ParentStyles()) font.Style = item->FontStyle();
    if (!item->ParentBkgColor()) brush = Qc(item->BkgColor());
    if (item->Highlighted) font.Style.Include(TFontStyle::fsBold);
    const bool selected = IsRowSelected(row);
    if (item->ParentStyles() && item->IsHeadLine) {
        if (!item->ParentBkgColor()) brush = Qc(clSilver);
        fontColour = Qc(clBlack);
    }
    if (!isEnabled() && FHideEnabled) fontColour = Qc(clSilver);
    if (item->HardSelected() || (selected && !item->Editing())) {
        // A hard-selected row keeps the strong colour without focus, while an ordinary selection
        // changes to the inactive colours. A row being edited is not highlighted unless it is
        // hard-selected.
        if (item->HardSelected() || hasFocus()) {
            brush = Qc(TMerovanColors::ListSelectionColor());
            fontColour = Qc(clBlack);
        } else {
            brush = Qc(fInactiveColor);
            fontColour = Qc(fInactiveColorText);
        }
    }
    if (!item->ParentStyles()) fontColour = Qc(item->Color());
    if (item->Invalid ||
        (fCheckboxes && IsCheckboxAllowed(item) && FInvalidIfNotChecked && !item->Checked()))
        fontColour = Qc(clSilver);
    fill(brush, rect);

    QFont qfont = fPaintFont;
    qfont.setBold(font.Style.Contains(TFontStyle::fsBold));
    qfont.setItalic(font.Style.Contains(TFontStyle::fsItalic));
    qfont.setUnderline(font.Style.Contains(TFontStyle::fsUnderline));
    qfont.setStrikeOut(font.Style.Contains(TFontStyle::fsStrikeOut));
    painter.setFont(qfont);
    const QFontMetrics fm(qfont);
    const bool rtl = QApplication::layoutDirection() == Qt::RightToLeft;
    const int clientW = viewport()->width();
    if (!FHideItems) {
        // Headlines, empty rows and full rows are drawn as one cell across the whole width, with
        // the text of column 0.
        const bool spanning = item->IsHeadLine || item->IsEmpty || item->FullRow;
        const int cells = spanning ? 1 : ColumnCount();
        int x = rect.left();
        int allowedState = -1;  // the row's check-box event is asked once per row
        for (int i = 0; i < cells; ++i) {
            const int w = spanning ? rect.width() : header()->sectionSize(i);
            // Hidden columns have a section size of 0 and drop out here, so no event is raised for
            // them.
            if (w == 0 && !spanning) continue;
            // Where the header shows the column: from the right in right-to-left.
            if (!spanning) x = header()->sectionViewportPosition(i);
            const QString text = item->GetCol(i);
            if (x + w < 0 || x > clientW) continue;
            QImage image;
            // The image is found in steps: first the image list, then a check glyph, then
            // OnNeedItemImage if there is still none. OnNeedItemImageList is asked last and
            // replaces whatever was found when it names a list and an index.
            if (FImagelist && item->GetImageIndex(i) >= 0)
                image = FImagelist->Image(item->GetImageIndex(i));
            if (allowedState < 0) allowedState = IsCheckboxAllowed(item) ? 1 : 0;
            const bool allowed = allowedState == 1;
            if (allowed) {
                // 1 draws a checked box and 2 an unchecked one. Any other value reaches the last
                // branch only in column 0 of a list with check boxes, where the row's own Checked
                // state decides.
                const uint8_t state = item->GetColumnCheckedByte(i);
                if ((image.isNull() && state != 0) || (i == 0 && fCheckboxes)) {
                    const TCheckGlyphs& g = CheckGlyphs();
                    if (state == 1)
                        image = selected ? g.checkedSel : g.checked;
                    else if (state == 2)
                        image = selected ? g.notCheckedSel : g.notChecked;
                    else
                        image = item->Checked() ? g.checked : g.notChecked;
                }
            }
            int d = x;
            if (image.isNull() && OnNeedItemImage) OnNeedItemImage(this, item, i, selected, image);
            // A first column without an image is indented by the image width, so its text lines up
            // with the rows that have one.
            if (image.isNull() && i == 0) d = x + FItemImageWidth + 2;
            if (OnNeedItemImageList) {
                TImageList* list = nullptr;
                int idx = -1;
                OnNeedItemImageList(this, item, i, selected, list, idx);
                if (!list && i == 0) d += FItemImageWidth + 2;
                if (list && idx >= 0) image = list->Image(idx);
            }
            QRect c;
            if (spanning)
                c = rect;
            else if (i == 0 && fCheckboxes && allowed)
                c = QRect(QPoint(d + 18, rect.top()), QPoint(x + w - 1, rect.bottom()));
            else
                c = QRect(QPoint(d, rect.top()), QPoint(x + w - 1, rect.bottom()));
            if (c.right() > rect.right()) c.setRight(rect.right());
            QFont cellFont = qfont;
            QColor cellColour = fontColour;
            if (fColumnHotspot && fMouse.over && fMouse.item == row && fMouse.column == i &&
                item->GetOnColumnHotspot(i)) {
                cellFont.setUnderline(true);
                cellColour = Qc(clHighlight);
            }
            painter.setFont(cellFont);
            painter.setPen(cellColour);
            // The first column follows fFirstColumnAlignment; the alignment stored in column 0
            // affects its header alone.
            TAlignment align = i == 0 ? fFirstColumnAlignment : Column(i).Alignment;
            if (rtl && align == taLeftJustify) align = taRightJustify;
            const int iw = image.isNull() ? 0 : image.width();
            // Only a right or centred text needs its width: measuring shapes it a second time.
            const bool measured = align == taRightJustify || align == taCenter;
            const int tw =
                text.isEmpty() || !measured ? 0 : painter.fontMetrics().horizontalAdvance(text);
            // Centres the image and sets it one pixel lower: a row from 0 to 19 with a 13 pixel
            // image gives 10 - 6 + 1 = 5.
            const int iy = (rect.top() + rect.bottom() + 1) / 2 - image.height() / 2 + 1;
            QRect tr;
            int ix = 0;
            switch (align) {
                case taRightJustify:
                    // With d = 0, a width of 100, text 30, image 16 and p = 6, the image goes to
                    // 78 and the text to 46, which ends 2 pixels before it. Without an image the
                    // text starts at 64.
                    tr = QRect(QPoint(iw ? d + w - tw - iw - p - 2 : d + w - tw - p, c.top()),
                               c.bottomRight());
                    ix = d + w - iw - p;
                    break;
                case taCenter: {
                    // Image and text are centred as one block with 4 pixels between them. Image 16
                    // and text 30 make 50; in a column 100 wide at 0 the image starts at 23 and
                    // the text at 43.
                    const int total = iw ? iw + (text.isEmpty() ? 0 : tw + 4) : tw;
                    const int s = d + w / 2 - total / 2 - 2;
                    ix = s;
                    tr = QRect(QPoint(iw ? s + iw + 4 : s, c.top()), c.bottomRight());
                    break;
                }
                default:
                    tr = QRect(QPoint(iw ? d + p + iw + 2 : d + p, c.top()), c.bottomRight());
                    ix = d + p;
                    break;
            }
            if (!image.isNull()) {
                painter.drawImage(QPoint(ix, iy), image);
                // Holds the glyph painted last, whichever row that was. MouseDown therefore uses
                // only its left and right edges and takes the row from the pointer.
                if (i == 0 && fCheckboxes) fCheckBoxRect = QRect(QPoint(ix, iy), image.size());
            }
            if (!text.isEmpty() && tr.width() > 0) {
                // Clipped to its rectangle; "&" shows as it is (no mnemonics here).
                painter.drawText(tr, int(Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine),
                                 text);
            }
            painter.setFont(qfont);
            x += w;
        }
        if (!item->RightText().isEmpty()) {
            // The text ends at the right edge of the last column, not of the window: columns of
            // 300 in total and a text of 40 put it 260 from the row's left.
            int total = 0;
            for (int i = 0; i < ColumnCount(); ++i) total += header()->sectionSize(i);
            painter.setPen(fontColour);
            const int tw = fm.horizontalAdvance(item->RightText());
            painter.drawText(QRect(rect.left() + total - tw, rect.top(), tw, rect.height()),
                             int(Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine),
                             item->RightText());
        }
        if (row == separatorRow) {
            painter.setPen(QPen(Qt::black, 1));
            painter.drawLine(rect.left(), rect.bottom() - 1, clientW, rect.bottom() - 1);
            painter.drawLine(rect.left(), rect.bottom(), clientW, rect.bottom());
        }
    }
    painter.restore();
}

// ---- Colours and focus -------------------------------------------------------------------------
void TQUORBaseListView::UpdateColors() {
    const bool usable = fAktiv && isEnabled() && !fReadOnly;
    // SetColor raises CM_COLORCHANGED, and WndProc would then take the colour for one set from
    // outside. Without the flag, a switch to the disabled colour would be stored as the new
    // enabled colour.
    fAktivAmUmschalten = true;
    SetColor(usable ? fEnabledColor : fDisabledColor);
    fAktivAmUmschalten = false;
    // The area below the last row shows the same colour.
    QPalette pal = viewport()->palette();
    pal.setColor(QPalette::Base, Qc(Color()));
    viewport()->setPalette(pal);
    viewport()->update();
}

void TQUORBaseListView::SetAktiv(bool v) {
    if (v == fAktiv) return;
    fAktiv = v;
    UpdateColors();
    UpdateActionControls();
}

bool TQUORBaseListView::IsReadOnly() const {
    // A source that is read-only makes the list read-only as well, whatever its own setting.
    // UpdateColors looks at the list's own flag alone.
    return fReadOnly || (FSource && FSource->IsReadonly());
}

void TQUORBaseListView::SetIsReadOnly(bool v) {
    if (v == fReadOnly) return;
    fReadOnly = v;
    UpdateColors();
    UpdateActionControls();
}

void TQUORBaseListView::SetEnabled(bool v) { TControl::SetEnabled(v); }

// Walks up the parents, because one disabled or hidden parent is enough to keep the focus away. A
// disabled chain ends the attempt, with a notice if DesignWarnings is on; a hidden one is shown
// first. A hidden window does not count as invisible here.
void TQUORBaseListView::SetFocus() {
    bool enabled = true, visible = true;
    for (QWidget* w = this; w; w = w->parentWidget()) {
        enabled = enabled && w->isEnabled();
        if (!w->isWindow()) visible = visible && !w->isHidden();
    }
    if (!enabled) {
        if (DesignWarnings)
            ShowUserNotice(Name() + QStringLiteral(" kann nicht fokussiert werden, da nicht "
                                                   "visible/enabled."),
                           2);
        return;
    }
    if (!visible) {
        for (QWidget* w = this; w; w = w->parentWidget()) w->show();
    }
    setFocus(Qt::OtherFocusReason);
}

void TQUORBaseListView::SetHideItems(bool v) {
    FHideItems = v;
    viewport()->update();
}

void TQUORBaseListView::SetCheckboxes(bool v) {
    fCheckboxes = v;
    viewport()->update();
}

void TQUORBaseListView::changeEvent(QEvent* e) {
    QTreeView::changeEvent(e);
    if (e->type() == QEvent::EnabledChange) viewport()->update();
}

// ---- Messages
// ------------------------------------------------------------------------------------
void TQUORBaseListView::WndProc(TMessage& message) {
    switch (message.Msg) {
        case QM_FITCOLUMN:
            // The flag is released before the fit, so a paint caused by the new width can post
            // again if the width has changed once more.
            fFitPending = false;
            if (ColumnCount() == 1) ColumnSetWidth(0, viewport()->width());
            message.Result = 0;
            return;
        case QM_WANTSENTER:
            // The list claims the Enter key only while its edit action can run.
            message.Result = ActionIsValid(lva_Edit, true) ? 1 : 0;
            return;
        case CM_ENABLEDCHANGED:
            UpdateColors();
            UpdateActionControls();
            break;
        case CM_COLORCHANGED:
            // Only a colour set from outside gets here; it becomes the enabled colour, and the
            // disabled one goes to clBtnFace. Changes made by UpdateColors are held off by the
            // flag.
            if (!fAktivAmUmschalten) {
                fEnabledColor = Color();
                fDisabledColor = clBtnFace;
            }
            break;
        default:
            break;
    }
    TControl::WndProc(message);
}

void TQUORBaseListView::Resize() {
    TControl::Resize();
    // A new width may need a new fit.
    fFitPostedWidth = -1;
    FitLastColumn();
}

// ---- Selection changes and the preview
// ------------------------------------------------------------
void TQUORBaseListView::SelectionChangedByPlatform() {
    viewport()->update();
    // Selection changes inside BeginUpdate and EndUpdate are repainted but do not run Change.
    if (FinUpdate == 0) Change();
}

// Compares the selected item with the one reported last, so repeated signals for the same row
// raise no events. OnChangeSelected runs while the old item is still remembered, OnSelectItem
// after the new one has been stored.
void TQUORBaseListView::Change() {
    TQUORBaseListItem* sel = GetSelected();
    if (sel != fPreviewInfo.selected) {
        const bool fromNone = fPreviewInfo.selected == nullptr && sel != nullptr;
        if (OnChangeSelected) OnChangeSelected(this, sel);
        fPreviewInfo.selected = sel;
        if (FPreview) {
            if (!sel) {
                FPreview->SetNoPreview();
                fPreviewInfo.timer->SetEnabled(false);
                fPreviewInfo.li = nullptr;
            } else if (FPreviewInterval == 0 || FPreview->UseThread()) {
                ShowItemPreview(sel);
            } else {
                fPreviewInfo.timer->SetEnabled(false);
                fPreviewInfo.timer->SetInterval(FPreviewInterval);
                fPreviewInfo.li = sel;
                fPreviewInfo.timer->SetEnabled(true);
            }
        }
        // Only the step from no selection to one is handled here; Click covers the case where the
        // selection has gone.
        if (fromNone) UpdateActionControls();
        if (OnSelectItem) OnSelectItem(this, sel, sel != nullptr);
    }
    if (fShowOwnHint) {
        CloseHint();
        FShowItemHintMousePos = QCursor::pos();
    }
}

void TQUORBaseListView::PreviewTimerTick() {
    fPreviewInfo.timer->SetEnabled(false);
    if (TQUORBaseListItem* li = fPreviewInfo.li) {
        // The pointer is cleared before the preview is drawn, so the row is shown once even if
        // drawing leads to further events.
        fPreviewInfo.li = nullptr;
        ShowItemPreview(li);
    }
}

// OnNeedPreview may fill the panel itself and set handled; otherwise the item draws itself. Both
// write through the adapter, not to the panel directly.
void TQUORBaseListView::ShowItemPreview(TQUORBaseListItem* item) {
    if (!item || !FPreview) return;
    bool handled = false;
    TPreviewPanelTarget target(*FPreview);
    if (OnNeedPreview) OnNeedPreview(this, item, &target, handled);
    if (!handled) item->DrawToPreview(target);
}

void TQUORBaseListView::UpdatePreview() {
    if (TQUORBaseListItem* s = GetSelected()) ShowItemPreview(s);
}

// ---- Own hints
// ------------------------------------------------------------------------------------
void TQUORBaseListView::SetShowOwnHint(bool v) {
    fShowOwnHint = v;
    // Own hints and the standard hints exclude each other, so one is switched off when the other
    // comes on.
    SetShowHint(!v);
}

void TQUORBaseListView::CloseHint() {
    if (FShowItemHintWindow) FShowItemHintWindow->hide();
}

void TQUORBaseListView::HintTimerTick() {
    // During an update the timer is left running, so the hint is tried again at the next tick.
    if (FListItems && FListItems->InUpdate() > 0) return;
    FShowItemHintTimer->SetEnabled(false);
    FShowItemHintHideTimer->SetEnabled(false);
    const QPoint local = viewport()->mapFromGlobal(FShowItemHintMousePos);
    TQUORBaseListItem* item = ItemAtRow(RowAt(local));
    // The pointer must still be exactly where the timer was started; otherwise the hint would
    // belong to a place the user has already left.
    if (!item || QCursor::pos() != FShowItemHintMousePos) return;
    QString text = item->Hint();
    // The handler gets the item's hint and may change it. It is asked even when that is empty, so
    // it can supply a hint of its own.
    if (OnShowHint) OnShowHint(item, local.x(), local.y(), text);
    if (text.isEmpty()) return;
    if (!FShowItemHintWindow) {
        FShowItemHintWindow = new QLabel(nullptr, Qt::ToolTip);
        FShowItemHintWindow->setWordWrap(true);
        FShowItemHintWindow->setMargin(2);
        FShowItemHintWindow->setStyleSheet(
            QStringLiteral("QLabel { background: #ffffe1; border: 1px solid black; }"));
    }
    FShowItemHintWindow->setMaximumWidth(150);
    FShowItemHintWindow->setText(text);
    FShowItemHintWindow->adjustSize();
    FShowItemHintWindow->move(FShowItemHintMousePos + QPoint(15, 15));
    FShowItemHintWindow->show();
    FShowItemHintHideTimer->SetEnabled(true);
}

void TQUORBaseListView::HintHideTimerTick() {
    FShowItemHintHideTimer->SetEnabled(false);
    if (fShowOwnHint) CloseHint();
}

// ---- Pointer input
// ----------------------------------------------------------------------------------
bool TQUORBaseListView::viewportEvent(QEvent* e) {
    switch (e->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
            // Stored before the event is passed on, because DblClick receives no coordinates and
            // takes them from here.
            fPointerPos = static_cast<QMouseEvent*>(e)->position().toPoint();
            if (DispatchQtEvent(e)) return true;
            break;
        default:
            break;
    }
    return QTreeView::viewportEvent(e);
}

void TQUORBaseListView::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    TControl::MouseDown(button, shift, x, y);
    if (button != mbLeft) return;
    TQUORBaseListItem* item = ItemAtRow(RowAt(QPoint(x, y)));
    if (!item) return;
    const int column = ColumnAtX(x);
    if (column < 0) return;
    ClickItemColumn(item, column);
    // Just the horizontal position is tested against the glyph, since the row is already known
    // from the pointer. Items with AllowUnCheck off, and invalid ones, cannot be switched by mouse
    // in either direction.
    if (fCheckboxes && column == 0 && x >= fCheckBoxRect.left() && x <= fCheckBoxRect.right() &&
        item->AllowUnCheck && !item->Invalid)
        item->SetChecked(!item->Checked());
}

void TQUORBaseListView::ClickItemColumn(TQUORBaseListItem* item, int column) {
    if (OnClickItemColumn) OnClickItemColumn(this, item, column);
    // The general click event comes first and the cell's own hot spot handler after it, if the
    // cell has one.
    if (fColumnHotspot)
        if (TQuorColumnHotspotEvent h = item->GetOnColumnHotspot(column)) h(this, column);
}

void TQUORBaseListView::MouseMove(TShiftState shift, int x, int y) {
    TControl::MouseMove(shift, x, y);
    const int row = RowAt(QPoint(x, y));
    TQUORBaseListItem* item = ItemAtRow(row);
    if (fColumnHotspot) {
        const int column = item ? ColumnAtX(x) : -1;
        const bool over = item && column >= 0;
        // Nothing is repainted while the pointer stays in the same cell. On a change the old row
        // is redrawn to lose its underline and the new one to get it.
        if (over != fMouse.over || row != fMouse.item || column != fMouse.column) {
            const int previous = fMouse.over ? fMouse.item : -1;
            fMouse.over = over;
            fMouse.item = over ? row : -1;
            fMouse.column = over ? column : -1;
            if (previous >= 0) ItemUpdate(ItemAtRow(previous));
            if (over) ItemUpdate(item);
        }
        viewport()->setCursor(over && item->GetOnColumnHotspot(column) ? Qt::PointingHandCursor
                                                                       : Qt::ArrowCursor);
    }
    if (!fShowOwnHint) return;
    const QPoint screen = viewport()->mapToGlobal(QPoint(x, y));
    if (!item) {
        FShowItemHintHideTimer->SetEnabled(false);
        CloseHint();
        return;
    }
    if (screen.x() != FShowItemHintMousePos.x() && screen.y() != FShowItemHintMousePos.y()) {
        CloseHint();
        FShowItemHintMousePos = screen;
        // Switching the timer off and on starts its full second again, so the hint waits until the
        // pointer rests.
        FShowItemHintTimer->SetEnabled(false);
        FShowItemHintTimer->SetEnabled(true);
    } else {
        FShowItemHintMousePos = screen;
    }
}

void TQUORBaseListView::leaveEvent(QEvent* e) {
    QTreeView::leaveEvent(e);
    if (fMouse.over) {
        const int previous = fMouse.item;
        // Cleared before the repaint, as DrawItem underlines the hot spot for as long as this flag
        // is set.
        fMouse.over = false;
        if (previous >= 0) ItemUpdate(ItemAtRow(previous));
        viewport()->setCursor(Qt::ArrowCursor);
    }
}

void TQUORBaseListView::DblClick() {
    TControl::DblClick();
    // A handler on OnDblClick replaces the built-in editing completely; OnDblClickItemColumn
    // further down is more limited and prevents it only by setting done.
    if (!ActionIsValid(lva_Edit, true) || OnDblClick) return;
    TQUORBaseListItem* sel = GetSelected();
    const QPoint pos = fPointerPos;
    if (fCheckboxes && sel && pos.x() <= sel->POsition().x()) return;
    const int column = ColumnAtX(pos.x());
    // The range is tested first because the array has a fixed size, while the list may have more
    // columns than that.
    if (column >= 0 && column < kMaxColumns && FColumnNoDblClick[size_t(column)]) return;
    bool done = false;
    if (OnDblClickItemColumn) OnDblClickItemColumn(this, sel, column, done);
    if (!done) RunAction(lva_Edit);
}

void TQUORBaseListView::Click() {
    TControl::Click();
    // Change updates the action controls when a selection appears, but not when it goes; a click
    // on empty space is caught here.
    if (!GetSelected()) UpdateActionControls();
}

void TQUORBaseListView::contextMenuEvent(QContextMenuEvent* e) {
    // Keyboard requests reach the control itself first and are taken there.
    if (e->reason() == QContextMenuEvent::Keyboard) return;
    bool handled = false;
    // The position is converted from the screen, so ContextPopup gets viewport coordinates like
    // the other mouse methods.
    const QPoint pos = viewport()->mapFromGlobal(e->globalPos());
    CallHandler([&] { handled = ContextPopup(pos, e->globalPos()); });
    if (handled) e->accept();
}

// ---- Dropped files
// --------------------------------------------------------------------------------
void TQUORBaseListView::SetOnDropFiles(TFilesDropEvent handler) {
    // The parameter is empty after the move, so the lines below have to test the member. Drops
    // reach the viewport and not the frame around it, so both are switched; an empty handler turns
    // them off.
    FOnDropFiles = std::move(handler);
    setAcceptDrops(bool(FOnDropFiles));
    viewport()->setAcceptDrops(bool(FOnDropFiles));
}

void TQUORBaseListView::DropFiles(const QStringList& files) {
    if (!files.isEmpty() && FOnDropFiles) FOnDropFiles(this, files);
}

void TQUORBaseListView::dragEnterEvent(QDragEnterEvent* e) {
    if (FOnDropFiles && e->mimeData()->hasUrls())
        e->acceptProposedAction();
    else
        e->ignore();
}

// Qt's item view would refuse the move here, because the model accepts no drops, and the drop
// would never arrive. The condition matches that in dragEnterEvent.
void TQUORBaseListView::dragMoveEvent(QDragMoveEvent* e) {
    if (FOnDropFiles && e->mimeData()->hasUrls())
        e->acceptProposedAction();
    else
        e->ignore();
}

QStringList TQUORBaseListView::DroppedFiles(const QMimeData& mime) {
    QStringList files;
    for (const QUrl& url : mime.urls())
        if (url.isLocalFile()) files << url.toLocalFile();
    return files;
}

void TQUORBaseListView::dropEvent(QDropEvent* e) {
    const QStringList files = DroppedFiles(*e->mimeData());
    e->acceptProposedAction();
    CallHandler([&] { DropFiles(files); });
}

// ---- Keys
// -------------------------------------------------------------------------------------------
void TQUORBaseListView::EditTimerTick() {
    // Switched off first, as the timer would otherwise fire again while the edit action is still
    // running.
    FRunActionEditTimer->SetEnabled(false);
    RunAction(lva_Edit);
}
