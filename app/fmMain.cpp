#include "app/fmMain.h"

#include <QClipboard>
#include <QCloseEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLocale>
#include <QMimeData>
#include <QScopedValueRollback>
#include <QWindow>
#include <algorithm>

#include "app/ArticleDrawings.h"
#include "app/TranslationResources.h"
#include "app/WorkbenchLists.h"
#include "app/WorkbenchTexts.h"
#include "foundation/Basics.h"
#include "foundation/PATHES.h"
#include "foundation/quorver.h"
#include "foundation/winlog.h"
#include "masterdata/articles/st_main.kfm.h"
#include "masterdata/core/VCSTypes.h"
#include "masterdata/suppliers/st_main.supplierfile.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/Screen.h"
#include "platform/win/FileRoutines.h"
#include "platform/win/WinError.h"
#include "platform/win/WinFile.h"
#include "platform/win/WinFolders.h"
#include "storage/files/ShareLock.h"
#include "storage/settings/AutosaveXml.h"
#include "ui/forms/QUORDialogs.h"
#include "ui/forms/WinEdits.h"
#include "ui/forms/WinForm.h"
#include "ui/forms/quorstatusbar.h"
#include "ui/forms/unStatus.h"
#include "ui/forms/winlabel.h"
#include "ui/lists/QuorPreview.h"
#include "ui/lists/QuorTreeListview.h"
#include "ui/lists/TreeListItems.h"

namespace {

constexpr int VK_F5 = VK_F1 + 4;
constexpr int VK_F6 = VK_F1 + 5;
// Tags of the tree's items: suppliers 1..n, their groups n * 1000 + 1 + part kind.
constexpr intptr_t kGroupTagFactor = 1000;
const QString kLastSelection = QStringLiteral("LastSelection");
const QSize kDesignedSize(1180, 720);
const QSize kMinimumSize(800, 500);
constexpr int kMinColourPane = 80;
constexpr int kMaxColourPane = 260;
// Beside a status panel's text: its margin and the room the bar keeps for cutting it short.
constexpr int kStatusPadding = 14;
constexpr int kMinFolderPanel = 140;

// The list's long readings move the status window's bar while it lives.
class TLoadStatus {
public:
    TLoadStatus(TWbListView* list, TWinStatus* status) : fList(list) {
        fList->SetLoadStatus(status);
    }
    ~TLoadStatus() { fList->SetLoadStatus(nullptr); }
    TLoadStatus(const TLoadStatus&) = delete;
    TLoadStatus& operator=(const TLoadStatus&) = delete;

private:
    TWbListView* fList;
};

// Calls the action once, when the window is first exposed (painted) on the screen.
void OnFirstExpose(QWidget* window, std::function<void()> action) {
    class TWatch : public QObject {
    public:
        TWatch(QWindow* w, std::function<void()> a) : QObject(w), fAction(std::move(a)) {
            w->installEventFilter(this);
        }

    protected:
        bool eventFilter(QObject* watched, QEvent* e) override {
            if (e->type() != QEvent::Expose || !static_cast<QWindow*>(watched)->isExposed())
                return false;
            watched->removeEventFilter(this);
            deleteLater();
            fAction();
            return false;
        }

    private:
        std::function<void()> fAction;
    };
    QWindow* handle = window->windowHandle();
    if (!handle) return action();
    new TWatch(handle, std::move(action));
}

// A supplier in the tree: its groups are read the first time it opens.
class TWbSupplierItem : public TTreeListItem {
public:
    explicit TWbSupplierItem(TTreeListItemsBase* parent) : TTreeListItem(parent) {}
    bool groupsLoaded = false;
    void AdjustHasButton(bool& has) override { has = has || !groupsLoaded; }
};

TMenuItem* AddItem(TMenuItem* parent, const QString& caption, TShortCut shortCut = scNone,
                   TNotifyEvent onClick = nullptr) {
    auto* item = new TMenuItem(parent);
    item->SetCaption(caption);
    item->SetShortCut(shortCut);
    item->OnClick = std::move(onClick);
    parent->Add(item);
    return item;
}

// Each caption with the first of its letters no caption before it marked, so that a menu of
// column titles can be gone through by keys; "&" of a caption stays itself.
QStringList WithMnemonics(const QStringList& captions) {
    QStringList out;
    QString used;
    for (QString caption : captions) {
        caption.replace(QLatin1Char('&'), QLatin1String("&&"));
        for (qsizetype i = 0; i < caption.size(); ++i) {
            const QChar c = caption[i].toLower();
            if (!c.isLetterOrNumber() || used.contains(c)) continue;
            used += c;
            caption.insert(i, QLatin1Char('&'));
            break;
        }
        out << caption;
    }
    return out;
}

TQuorPanel* Pane(TComponent* owner, QWidget* parent, const QString& name) {
    auto* p = new TQuorPanel(owner);
    p->SetName(name);
    p->SetParent(parent);
    p->SetBevelOuter(bvNone);
    return p;
}

// The folders of the autosave document and of its local working copy. Without the local one
// (a new workstation) the shared state would be neither read nor written.
void MakeStateFolders(TAutosaveXml* xml) {
    if (!xml) return;
    QDir().mkpath(QFileInfo(xml->RemoteFileName()).path());
    QDir().mkpath(QFileInfo(xml->LocalFilename()).path());
}

QString VcsModeText() {
    switch (VCSMode) {
        case 1:
            return WbText(wbVcsClient);
        case 2:
            return WbText(wbVcsServer);
        default:
            return WbText(wbVcsOff);
    }
}

}  // namespace

int TfmMain::LargeListFrom = 10000;
bool TfmMain::DataAfterFirstPaint = false;

TfmMain::TfmMain(TComponent* owner, std::shared_ptr<TWorkbenchData> data)
    : TQuorForm(owner), fData(std::move(data)) {
    if (!fData) fData = std::make_shared<TWorkbenchData>(GetSupplierXMLFile(), GetKfmFile());
    SetName(QStringLiteral("fmMain"));
    SetCaption(QStringLiteral("Karvell"));
    SetBorderStyle(bsSizeable);
    // The designed size where the screen has room for it, centred in the work area; a
    // stored place (read below) is brought onto the screen the same way.
    SetPosition(poDesigned);
    {
        const QRect area = Screen->WorkAreaRect();
        FitToWorkArea(area);
        const QSize size(std::min(kDesignedSize.width(), area.width()),
                         std::min(kDesignedSize.height(), area.height()));
        resize(size);
        move(area.center() - QPoint(size.width() / 2, size.height() / 2));
        FitToWorkArea(area);
    }
    // The main window keeps Enter and Esc for its own controls and sees F6 first.
    SetEnterInNextField(false);
    SetESCAbort(false);
    SetKeyPreview(true);

    InstallWbShortcutTexts();
    BuildMenu();
    BuildPanes();

    fTreeTimer.setSingleShot(true);
    fTreeTimer.setInterval(200);
    QObject::connect(&fTreeTimer, &QTimer::timeout, this, [this] { TreeChoiceTimerFired(); });
    fPreviewTimer.setSingleShot(true);
    fPreviewTimer.setInterval(120);
    QObject::connect(&fPreviewTimer, &QTimer::timeout, this, [this] { PreviewTimerFired(); });

    // A window state that cannot be read leaves the window as designed.
    try {
        MakeStateFolders(GetAutosaveXml());
        AutoLoad(true, true, true);
        FitToScreen();
        pnlMainLeft->SetAutosaveSettings(true);
        pnlMainRight->SetAutosaveSettings(true);
        // A stored proportion is applied now, not first at the next resize.
        pnlMainLeft->ResizeNeeded();
        pnlMainRight->ResizeNeeded();
        lvArticles->LoadLayout(nullptr);
        lvColours->LoadLayout(nullptr);
    } catch (const std::exception& e) {
        SendLogLine(QStringLiteral("fmMain: window state not read: ") + ExceptionMessage(e), 1);
    }
    if (DataAfterFirstPaint)
        fDataPending = true;
    else
        ReadData();
    setDragNDropEnabled(this, true);
    FitTexts();
    SetArticleDrawingDamageHandler(
        [this](const TArticleDrawingDamage& damage) { DrawingDamaged(damage); });
    // Said once the window is up, so that the message stands before it.
    QTimer::singleShot(0, this, [this] {
        fReportNow = true;
        ReportProblems();
    });
}

void TfmMain::ReadData() {
    fData->Reload();
    FillTree();
    {
        const QScopedValueRollback<bool> later(fListLater, true);
        RestoreLastSelection();
    }
    UpdateStatus();
    ShowReadOnlyReason();
}

void TfmMain::ReadPendingData() {
    if (!fDataPending || fClosed) return;
    fDataPending = false;
    ReadData();
    ReportProblems();
    if (fPending) {
        // The tree, the choice and the counts show before the long list is filled.
        repaint();
        ListPendingArticles();
    }
    CountAllArticles();
}

TfmMain::~TfmMain() {
    SetArticleDrawingDamageHandler(nullptr);
    fTreeTimer.stop();
    fPreviewTimer.stop();
}

void TfmMain::FitToWorkArea(const QRect& area) {
    // What the window system puts around the client area (nothing before it is shown).
    const QSize frame =
        isVisible() ? frameGeometry().size() - geometry().size() : QSize(0, 0);
    const QSize room = area.size() - frame;
    // Below the designed minimum every pane still shows what it is for; a smaller screen
    // gets what it has.
    setMinimumSize(std::min(kMinimumSize.width(), room.width()),
                   std::min(kMinimumSize.height(), room.height()));
    const QSize size(std::min(width(), room.width()), std::min(height(), room.height()));
    if (size != this->size()) resize(size);
    // The title bar stays reachable: the whole window lies inside the work area.
    const QSize outer = size + frame;
    const QPoint at(std::clamp(pos().x(), area.left(), area.left() + area.width() - outer.width()),
                    std::clamp(pos().y(), area.top(), area.top() + area.height() - outer.height()));
    if (at != pos()) move(at);
}

void TfmMain::FitToScreen() {
    TMonitor monitor;
    const QRect area = Screen->MonitorFromRect(frameGeometry(), monitor, mdNearest)
                           ? monitor.WorkareaRect
                           : Screen->WorkAreaRect();
    if (!isMaximized() && !isFullScreen()) FitToWorkArea(area);
}

void TfmMain::BuildMenu() {
    mnuMain = new TMainMenu(this);
    TMenuItem* root = mnuMain->Items();
    TMenuItem* file = AddItem(root, WbText(wbMenuFile));
    miExit = AddItem(file, WbText(wbMenuExit), scNone, [this](TObject*) { Close(); });
    TMenuItem* view = AddItem(root, WbText(wbMenuView));
    miRefresh = AddItem(view, WbText(wbMenuRefresh), ShortCut(VK_F5, TShiftState()),
                        [this](TObject*) { Refresh(); });
    miSearch = AddItem(view, WbText(wbMenuSearch),
                       ShortCut('F', TShiftState{TShiftStateFlag::ssCtrl}), [this](TObject*) {
                           edSearch->SetFocus();
                           edSearch->selectAll();
                       });
    AddItem(view, QStringLiteral("-"));
    miSortArticles = AddItem(view, WbText(wbMenuSortArticles));
    QStringList articleColumns;
    for (int c = 0; c < wbcArticleColumnCount; ++c) articleColumns << WbText(wbColNumber + c);
    AddSortEntries(miSortArticles, articleColumns, [this] { return lvArticles; });
    miSortColours = AddItem(view, WbText(wbMenuSortColours));
    AddSortEntries(miSortColours, {WbText(wbColColour), WbText(wbColPrice), WbText(wbColBarLength)},
                   [this] { return lvColours; });
    TMenuItem* extras = AddItem(root, WbText(wbMenuExtras));
    miServiceMenu =
        AddItem(extras, WbText(wbMenuServiceMenu), ShortCut(VK_F11, TShiftState()), [](TObject*) {
            if (TEventOBJ* hub = EventHub()) hub->ScreenPrint();
        });
    TMenuItem* help = AddItem(root, WbText(wbMenuHelp));
    miVersion = AddItem(help, WbText(wbMenuVersion), scNone, [this](TObject*) {
        tFileVersionRec version;
        const QString v = GetProgramVersion(version) ? version.ToString() : QString();
        ShowTranslatedMessage(WbText(wbVersionCaption, v), 2, this);
    });
    SetMainMenu(mnuMain);
    SetMenu(mnuMain);
}

void TfmMain::AddSortEntries(TMenuItem* menu, const QStringList& columns,
                             std::function<TWbListView*()> list) {
    const QStringList captions =
        WithMnemonics(columns + QStringList{WbText(wbSortAscending), WbText(wbSortDescending)});
    for (int c = 0; c < columns.size(); ++c)
        AddItem(menu, captions[c], scNone, [list, c](TObject*) { list()->SortBy(c); });
    AddItem(menu, QStringLiteral("-"));
    // Unsorted there is no direction to choose.
    for (const bool up : {true, false})
        AddItem(menu, captions[columns.size() + (up ? 0 : 1)], scNone, [list, up](TObject*) {
            list()->SetSortDirection(up);
        })->SetEnabled(false);
}

void TfmMain::UpdateSortMenus() {
    const std::pair<TMenuItem*, TWbListView*> menus[] = {{miSortArticles, lvArticles},
                                                         {miSortColours, lvColours}};
    bool changed = false;
    const auto set = [&](TMenuItem* entry, bool checked, bool enabled) {
        if (entry->Checked() == checked && entry->Enabled() == enabled) return;
        entry->SetChecked(checked);
        entry->SetEnabled(enabled);
        changed = true;
    };
    for (const auto& [menu, list] : menus) {
        const int sorted = list->SortColumn();
        const int columns = list->ColumnCount();
        for (int c = 0; c < columns; ++c) set(menu->Items(c), c == sorted, true);
        for (const bool up : {true, false})
            set(menu->Items(columns + (up ? 1 : 2)), sorted >= 0 && list->Items()->SortUp() == up,
                sorted >= 0);
    }
    // The bar shows its items as they were when it was last filled.
    if (changed) mnuMain->Rebuild();
}

void TfmMain::CopyTreeItem(TTreeListItemBase* item) {
    if (!item) return;
    QStringList cells{item->GetColText(0), item->GetColText(1)};
    while (cells.size() > 1 && cells.last().isEmpty()) cells.removeLast();
    QGuiApplication::clipboard()->setText(cells.join(QLatin1Char('\t')));
}

void TfmMain::BuildPanes() {
    sbMain = new TQuorStatusBar(this);
    sbMain->SetName(QStringLiteral("sbMain"));
    sbMain->SetParent(this);
    sbMain->SetAlign(alBottom);
    for (int w : {260, 110, 150, 130, 170, 300}) sbMain->AddPanel(w);
    sbMain->OnResize = [this](TObject*) { LayoutStatusBar(); };

    pnlMainLeft = new TQUORAutoSizePanel(this);
    pnlMainLeft->SetName(QStringLiteral("AUTOSIZEPANEL-main-left"));
    pnlMainLeft->SetParent(this);
    pnlMainLeft->SetAlign(alClient);
    pnlMainLeft->SetBorderWidth(4);
    pnlTree = Pane(this, pnlMainLeft, QStringLiteral("pnlTree"));
    pnlTree->SetBounds(0, 0, 280, 600);
    pnlRest = Pane(this, pnlMainLeft, QStringLiteral("pnlRest"));
    pnlRest->SetBounds(284, 0, 880, 600);
    // The panes share a changed width in proportion.
    // The user moves the splits; the panes share a changed width in proportion.
    pnlMainLeft->SetSplitter(true);
    pnlMainLeft->SetFixed(pfNone);
    pnlMainLeft->SetProzentTL(24);
    pnlMainLeft->SetBottomRightPanel(pnlRest);
    pnlMainLeft->SetTopLeftPanel(pnlTree);

    pnlMainRight = new TQUORAutoSizePanel(this);
    pnlMainRight->SetName(QStringLiteral("AUTOSIZEPANEL-main-right"));
    pnlMainRight->SetParent(pnlRest);
    pnlMainRight->SetAlign(alClient);
    pnlMainRight->SetBorderWidth(0);
    pnlLists = Pane(this, pnlMainRight, QStringLiteral("pnlLists"));
    pnlLists->SetBounds(0, 0, 560, 600);
    pnlPreview = Pane(this, pnlMainRight, QStringLiteral("pnlPreview"));
    pnlPreview->SetBounds(564, 0, 316, 600);
    pnlMainRight->SetSplitter(true);
    pnlMainRight->SetFixed(pfNone);
    pnlMainRight->SetProzentTL(66);
    pnlMainRight->SetTopLeftPanel(pnlLists);
    pnlMainRight->SetBottomRightPanel(pnlPreview);

    // Left: the filter and the supplier tree.
    auto* pnlFilter = Pane(this, pnlTree, QStringLiteral("pnlFilter"));
    pnlFilter->SetAlign(alTop);
    pnlFilter->SetHeight(30);
    edFilter = new TQuorWinEdit(this);
    edFilter->SetName(QStringLiteral("edFilter"));
    edFilter->SetParent(pnlFilter);
    edFilter->SetTitle(WbText(wbFilterTitle));
    edFilter->SetAutoTitleDist(true);
    edFilter->SetBounds(4 + edFilter->TitleDist(), 4, 256 - edFilter->TitleDist(), 22);
    edFilter->SetAnchors(akLeft | akTop | akRight);
    edFilter->OnChange = [this](TObject*) {
        FilterTree();
        FollowTree();
    };
    tvSuppliers = new TQuorTreeListviewBase(this);
    tvSuppliers->SetName(QStringLiteral("tvSuppliers"));
    tvSuppliers->SetParent(pnlTree);
    tvSuppliers->SetAlign(alClient);
    tvSuppliers->AddColumn(WbText(wbColSupplier), 150);
    tvSuppliers->AddColumn(WbText(wbColDescription), 120);
    tvSuppliers->SetDontChange(true);
    tvSuppliers->SetSelectFirstOnFocus(false);
    // The menu of a supplier or group: its copy (Ctrl+C through the window's keys). The tree's
    // own opening and closing entries would speak German in every language.
    tvSuppliers->SetShowExpandContextMenuItems(false);
    tvSuppliers->ExtraActionAdd(
        WbText(wbCopy), lva_Insert,
        [this](TObject*, uintptr_t) {
            CopyTreeItem(tvSuppliers->ContextMenuItem() ? tvSuppliers->ContextMenuItem()
                                                        : tvSuppliers->Selected());
        },
        [this](TObject*, TTreeListItemBase*, uintptr_t, bool& valid) {
            valid = tvSuppliers->ContextMenuItem() != nullptr;
        },
        ShortCut('C', TShiftState{TShiftStateFlag::ssCtrl}));
    tvSuppliers->OnChangeSelection = [this](TObject*) { TreeSelectionChanged(); };
    tvSuppliers->Items()->OnSetExpanded = [this](TObject*, TTreeListItemBase* item, bool&) {
        if (!fInTreeFill) LoadGroups(item);
    };

    // Middle: search, articles, colours.
    pnlSearch = Pane(this, pnlLists, QStringLiteral("pnlSearch"));
    pnlSearch->SetAlign(alTop);
    pnlSearch->SetHeight(30);
    edSearch = new TQuorWinEdit(this);
    edSearch->SetName(QStringLiteral("edSearch"));
    edSearch->SetParent(pnlSearch);
    edSearch->SetTitle(WbText(wbSearchTitle));
    edSearch->SetAutoTitleDist(true);
    edSearch->SetBounds(4 + edSearch->TitleDist(), 4, 240, 22);

    pnlColours = Pane(this, pnlLists, QStringLiteral("pnlColours"));
    pnlColours->SetAlign(alBottom);
    pnlColours->SetHeight(170);
    // The colours take a share of the lists' height: on a low window the articles keep rows.
    pnlLists->OnResize = [this](TObject*) {
        const int h = pnlLists->Height();
        const int colours = std::clamp(h / 4, std::min(kMinColourPane, h / 2), kMaxColourPane);
        if (pnlColours->Height() != colours) pnlColours->SetHeight(colours);
    };
    lvColours = new TWbColourList(this, pnlColours);
    lvColours->SetAlign(alClient);

    lvArticles = new TWbArticleList(this, pnlLists, *fData);
    lvArticles->SetAlign(alClient);
    lvArticles->OnChosen = [this] { ArticleChosen(); };
    lvArticles->OnSortChanged = [this] { UpdateSortMenus(); };
    lvColours->OnSortChanged = [this] { UpdateSortMenus(); };
    // Tab leads from the search to the list, then to its colours below.
    lvArticles->SetTabOrder(pnlColours->TabOrder());
    QWidget::setTabOrder(edSearch, lvArticles);
    QWidget::setTabOrder(lvArticles, lvColours);

    lblEmpty = new TQuorWinLabel(this);
    lblEmpty->SetName(QStringLiteral("lblEmpty"));
    lblEmpty->SetParent(lvArticles);
    lblEmpty->SetWordWrap(true);
    lblEmpty->SetBounds(12, 32, 420, 60);
    lblEmpty->SetVisible(false);

    // Right: the drawing.
    pvDrawing = new TQUORPreview(this);
    pvDrawing->SetName(QStringLiteral("pvDrawing"));
    pvDrawing->SetParent(pnlPreview);
    pvDrawing->SetAlign(alClient);
    pvDrawing->SetUseThread(true);
    pvDrawing->SetPreviewMsg(true);
    pvDrawing->Label()->SetCaption(WbText(wbNoPreview));
    // What it says of a damaged drawing is longer than the pane is wide.
    pvDrawing->Label()->SetWordWrap(true);
    pvDrawing->SetNoPreview();
}

void TfmMain::FitTexts() {
    // The edits stand right of their titles, however long the language makes them.
    for (TQuorWinEdit* e : {edFilter, edSearch}) {
        // The filter reaches to its panel's edge as it is now, which the anchor then keeps.
        const int right =
            e == edFilter ? e->parentWidget()->width() - 4 : e->Left() + e->Width();
        e->SetAutoTitleDist(true);
        const int left = 4 + e->TitleDist();
        e->SetBounds(left, e->Top(), e == edFilter ? std::max(40, right - left) : e->Width(),
                     e->Height());
    }
    lvArticles->FitColumns();
    lvColours->FitColumns();
}

// ---- The tree -------------------------------------------------------------------------------

void TfmMain::FillTree() {
    fInTreeFill = true;
    ++fChoosing;
    tvSuppliers->BeginUpdate();
    tvSuppliers->Items()->Clear();
    const auto& suppliers = fData->Suppliers();
    for (size_t i = 0; i < suppliers.size(); ++i) {
        TTreeListItemBase* it = tvSuppliers->Items()->Add(
            suppliers[i].display, [](TTreeListItemsBase* p) { return new TWbSupplierItem(p); });
        it->SetColText(1, suppliers[i].name);
        it->SetTag(intptr_t(i + 1));
    }
    tvSuppliers->EndUpdate();
    --fChoosing;
    fInTreeFill = false;
}

void TfmMain::LoadGroups(TTreeListItemBase* supplierItem) {
    auto* item = dynamic_cast<TWbSupplierItem*>(supplierItem);
    if (!item || item->groupsLoaded) return;
    item->groupsLoaded = true;
    const size_t index = size_t(item->Tag() - 1);
    if (index >= fData->Suppliers().size()) return;
    for (uint8_t kind : fData->PartKinds(fData->Suppliers()[index].key)) {
        TTreeListItemBase* g = item->Children()->Add(PartKindText(kind));
        g->SetTag(intptr_t(item->Tag()) * kGroupTagFactor + 1 + kind);
    }
    ReportProblems();
}

TTreeListItemBase* TfmMain::SupplierItem(const QString& key) const {
    const int index = fData->SupplierIndex(key);
    return index < 0 ? nullptr : tvSuppliers->Items()->GetItem(index);
}

TTreeListItemBase* TfmMain::GroupItem(TTreeListItemBase* supplier, uint8_t partKind) {
    LoadGroups(supplier);
    const intptr_t tag = supplier->Tag() * kGroupTagFactor + 1 + partKind;
    for (int i = 0; i < supplier->ChildCount(); ++i)
        if (supplier->Children()->GetItem(i)->Tag() == tag) return supplier->Children()->GetItem(i);
    return nullptr;
}

void TfmMain::FilterTree() {
    tvSuppliers->Filtern(edFilter->Text().trimmed().isEmpty() ? ift_alle : ift_filter,
                         edFilter->Text());
}

bool TfmMain::TreeShows(TTreeListItemBase* item) const {
    for (TTreeListItemBase* i = item; i; i = i->ParentItem())
        if (!i->Visible()) return false;
    return item != nullptr;
}

TTreeListItemBase* TfmMain::ChoiceItem(const QString& supplier, std::optional<uint8_t> kind) {
    TTreeListItemBase* item = SupplierItem(supplier);
    if (!item || !kind) return item;
    // A group not read yet is not shown either.
    auto* s = dynamic_cast<TWbSupplierItem*>(item);
    if (s && !s->groupsLoaded) return nullptr;
    return GroupItem(item, *kind);
}

std::optional<TfmMain::TChoice> TfmMain::ChoiceOf(TTreeListItemBase* item) const {
    if (!item) return std::nullopt;
    intptr_t tag = item->Tag();
    std::optional<uint8_t> kind;
    if (tag >= kGroupTagFactor) {
        kind = uint8_t(tag % kGroupTagFactor - 1);
        tag /= kGroupTagFactor;
    }
    const size_t index = size_t(tag - 1);
    if (index >= fData->Suppliers().size()) return std::nullopt;
    return TChoice{fData->Suppliers()[index].key, kind, {}};
}

void TfmMain::FollowTree() {
    if (fFollowing) return;
    ++fFollowing;
    // The choice stays while the tree shows it, else its supplier does; else the choice the
    // filter hid with every supplier comes back when it shows again; else the first supplier.
    TTreeListItemBase* next = nullptr;
    QByteArray article;
    if (!fSupplier.isEmpty()) {
        if (TTreeListItemBase* c = ChoiceItem(fSupplier, fPartKind); TreeShows(c))
            next = c;
        else if (TTreeListItemBase* s = SupplierItem(fSupplier); TreeShows(s))
            next = s;
    } else if (fHiddenChoice) {
        if (TTreeListItemBase* c = ChoiceItem(fHiddenChoice->supplier, fHiddenChoice->kind);
            TreeShows(c))
            next = c;
        else if (TTreeListItemBase* s = SupplierItem(fHiddenChoice->supplier); TreeShows(s))
            next = s;
        if (next) article = fHiddenChoice->article;
    }
    for (int i = 0; !next && i < tvSuppliers->Items()->Count(); ++i)
        if (TTreeListItemBase* it = tvSuppliers->Items()->GetItem(i); TreeShows(it)) next = it;
    if (const auto choice = ChoiceOf(next)) {
        fHiddenChoice.reset();
        if (choice->supplier != fSupplier || choice->kind != fPartKind ||
            tvSuppliers->Selected() != next) {
            ChooseSupplier(choice->supplier, choice->kind);
            if (const int32_t record = fData->RecordOfKey(article); record > 0)
                ChooseArticle(record);
        }
    } else if (!fSupplier.isEmpty()) {
        // Nothing shown, nothing listed.
        fHiddenChoice = TChoice{fSupplier, fPartKind, fChosenKey};
        ++fChoosing;
        tvSuppliers->SetSelected(nullptr);
        --fChoosing;
        fTreeTimer.stop();
        fSupplier.clear();
        fPartKind.reset();
        ListArticles();
    }
    UpdateStatus();
    --fFollowing;
}

void TfmMain::TreeSelectionChanged() {
    if (fChoosing > 0) return;
    // Holding an arrow key moves through many suppliers: only the one it stops at is listed.
    fTreeTimer.start();
}

void TfmMain::TreeChoiceTimerFired() {
    fTreeTimer.stop();
    ApplyTreeSelection();
}

void TfmMain::ApplyTreeSelection() {
    const auto choice = ChoiceOf(tvSuppliers->Selected());
    if (!choice || (choice->supplier == fSupplier && choice->kind == fPartKind)) return;
    fSupplier = choice->supplier;
    fPartKind = choice->kind;
    ListArticles();
}

bool TfmMain::ChooseSupplier(const QString& key, std::optional<uint8_t> partKind) {
    TTreeListItemBase* item = SupplierItem(key);
    if (!item) return false;
    if (partKind) {
        TTreeListItemBase* g = GroupItem(item, *partKind);
        if (!g) return false;
        item->SetExpanded(true);
        item = g;
    }
    ++fChoosing;
    tvSuppliers->SetSelected(item);
    item->MakeVisible(false);
    --fChoosing;
    fTreeTimer.stop();
    fSupplier = fData->Suppliers()[size_t(fData->SupplierIndex(key))].key;
    fPartKind = partKind;
    ListArticles();
    return true;
}

// ---- The lists ------------------------------------------------------------------------------

void TfmMain::ListArticles() {
    const int32_t chosen = CurrentArticle();
    std::vector<int32_t> records;
    if (!fSupplier.isEmpty()) records = fData->ArticleRecords(fSupplier, fPartKind);
    fPending.reset();
    if (!fListLater || records.size() < size_t(std::max(1, LargeListFrom))) {
        ShowArticles(records, chosen);
        return;
    }
    // The window shows first, the list empty; the article to choose waits with the records.
    fSupplierArticles = int32_t(records.size());
    fPending = TPendingList{std::move(records), 0};
    fListing = true;
    lvArticles->SetRecords(std::vector<int32_t>());
    fListing = false;
    lblEmpty->SetVisible(false);
    fChosenKey.clear();
    ChooseArticle(chosen);
    fPreviewTimer.stop();
    ShowColours(0);
    pvDrawing->Label()->SetCaption(WbText(wbNoPreview));
    ShowPreview(std::nullopt);
    UpdateStatus();
    ReportProblems();
}

void TfmMain::ListPendingArticles() {
    if (!fPending || fClosed) return;
    const TPendingList pending = std::move(*fPending);
    fPending.reset();
    {
        const int s = fData->SupplierIndex(fSupplier);
        TWinStatus status(WbText(wbLoadingArticles),
                          s < 0 ? QString() : fData->Suppliers()[size_t(s)].display, false, this);
        // It shows at once: until it goes, the list is empty.
        status.SetWaitTime(WbStatusWaitTime < 0 ? WbStatusWaitTime : 0);
        status.SetMax(int(pending.records.size()));
        // The reading of the keys lets the window paint; a click or key meanwhile would act
        // on a list half made.
        const TWbIgnoreInput ignore(this);
        const QScopedValueRollback<TWinStatus*> filling(fFillStatus, &status);
        if (OnWbLongLoad) OnWbLongLoad(status);
        const TLoadStatus loading(lvArticles, &status);
        status.SetPosition(0);
        ShowArticles(pending.records, pending.chosen);
        status.SetPosition(status.Max());
    }
    EndIfClosed();
    // The status window's loop took the activation; the window the user works in gets it back.
    if (isVisible() && !QApplication::activeWindow()) activateWindow();
}

void TfmMain::EndWork() {
    fClosed = true;
    fTreeTimer.stop();
    fPreviewTimer.stop();
    if (TQUORPreviewThread* thread = pvDrawing->Thread()) thread->Stop();
    // A list being filled stops at its next step, unsorted, with the rows made so far; the
    // count of all articles stops as its host window has gone.
    lvArticles->StopWork();
    lvColours->StopWork();
    if (fFillStatus) fFillStatus->SetAborted(true);
}

void TfmMain::EndIfClosed() {
    // The end was refused while a status window stood.
    if (fClosed && Application && Application->MainForm() == this) Application->Terminate();
}

void TfmMain::ShowArticles(const std::vector<int32_t>& records, int32_t chosen) {
    // The chosen article stays chosen where the new list holds it, else the first row is.
    fListing = true;
    // Closed meanwhile, the list stopped and nothing it would show is read; listed anew
    // meanwhile, the new list is what shows.
    if (!lvArticles->SetRecords(records) || fClosed) {
        fListing = false;
        return;
    }
    fSupplierArticles = int32_t(records.size());
    if (!lvArticles->SelectRecord(chosen) && !records.empty())
        lvArticles->SelectRecord(lvArticles->Records().front());
    fListing = false;
    lblEmpty->SetVisible(false);
    if (fSupplierArticles == 0 && !fSupplier.isEmpty()) {
        lblEmpty->SetCaption(WbText(wbNoArticles));
        lblEmpty->SetVisible(true);
    } else if (fSupplier.isEmpty() && !fData->Suppliers().empty()) {
        lblEmpty->SetCaption(WbText(wbNoSupplierShown, edFilter->Text().trimmed()));
        lblEmpty->SetVisible(true);
    }
    ArticleChosen();
    UpdateStatus();
    ReportProblems();
}

int32_t TfmMain::CurrentArticle() const {
    return fPending ? fPending->chosen : lvArticles->SelectedRecord();
}

std::vector<int32_t> TfmMain::ListedRecords() const { return lvArticles->Records(); }

bool TfmMain::ChooseArticle(int32_t record) {
    if (!fPending) return lvArticles->SelectRecord(record);
    // The records wait in the order of the file.
    if (record <= 0 ||
        !std::binary_search(fPending->records.begin(), fPending->records.end(), record))
        return false;
    fPending->chosen = record;
    // Kept for the state, should the window close before the list is filled.
    const std::optional<TWbArticle> a = fData->Article(record, false);
    fChosenKey = a ? a->key : QByteArray();
    return true;
}

void TfmMain::ArticleChosen() {
    if (fListing) return;
    // A message belongs to the moment it was said in.
    SetMessage(QString());
    const int32_t record = CurrentArticle();
    std::optional<TWbArticle> a;
    if (record > 0) a = fData->Article(record, false);
    fChosenKey = a ? a->key : QByteArray();
    ShowColours(record);
    fPreviewTimer.stop();
    // What the preview said of the article before is no longer true.
    pvDrawing->Label()->SetCaption(WbText(wbNoPreview));
    // An article without a drawing says so at once; a drawing follows after the pause.
    if (a && a->hasDrawing)
        fPreviewTimer.start();
    else
        ShowPreview(std::nullopt);
}

void TfmMain::PreviewTimerFired() {
    fPreviewTimer.stop();
    const int32_t record = CurrentArticle();
    ShowPreview(record > 0 ? fData->Article(record, false) : std::nullopt);
}

void TfmMain::ShowColours(int32_t record) {
    lvColours->SetColours(record > 0 ? fData->Colours(record) : std::vector<TWbColour>(),
                          fChosenKey);
}

void TfmMain::ShowPreview(const std::optional<TWbArticle>& a) {
    if (!a || !a->hasDrawing) {
        pvDrawing->SetCadTable({});
        pvDrawing->SetNoPreview();
        return;
    }
    pvDrawing->SetCadTable({{WbText(wbColNumber) + QStringLiteral(": "), a->number},
                            {WbText(wbColDescription) + QStringLiteral(": "), a->description}});
    // The render thread reads the drawing: moving on never waits for it.
    pvDrawing->SetCadNummer(QString::fromLatin1(a->key));
}

// ---- Search ---------------------------------------------------------------------------------

bool TfmMain::Search(const QString& text) {
    if (text.trimmed().isEmpty()) return false;
    const auto found = fData->Find(text, fSupplier);
    if (!found) {
        // Without the suppliers no number can be found: that is the news, not "not found".
        SetMessage(fData->Suppliers().empty() && fData->SupplierFileDamaged()
                       ? WbText(wbSuppliersUnreadable, fData->SupplierFileName())
                       : WbText(wbNotFound, text.trimmed()));
        return false;
    }
    // The tree shows the supplier it lists: a filter that hides it goes.
    if (!TreeShows(SupplierItem(found->supplierKey))) edFilter->SetText(QString());
    if (found->supplierKey != fSupplier || fPartKind) ChooseSupplier(found->supplierKey);
    if (!ChooseArticle(found->record)) {
        // The article is outside the chosen group: list the whole supplier.
        ChooseSupplier(found->supplierKey);
        ChooseArticle(found->record);
    }
    if (auto a = fData->Article(found->record, false))
        SetMessage(WbText(wbFound, a->number,
                          fData->Suppliers()[size_t(fData->SupplierIndex(fSupplier))].display));
    return true;
}

// ---- State ----------------------------------------------------------------------------------

void TfmMain::RestoreLastSelection() {
    QString supplier, article;
    if (TAutosaveXml* xml = GetAutosaveXml()) {
        try {
            if (TQuorXMLNode* parent = GetAutosaveParentNode(xml->DocumentNode(), false))
                if (TQuorXMLNode* last = parent->GetElementByTagName(kLastSelection)) {
                    supplier = last->GetTextAttribute(QStringLiteral("SUPPLIER"));
                    article = last->GetTextAttribute(QStringLiteral("ARTICLE"));
                }
        } catch (const std::exception&) {
            // An unreadable element is as good as none.
        }
    }
    if (fData->Suppliers().empty()) return;
    if (fData->SupplierIndex(supplier) < 0) supplier = fData->Suppliers().front().key;
    ChooseSupplier(supplier);
    const int32_t record = fData->RecordOfKey(TextToDosBytes(article, false));
    if (record <= 0 || !ChooseArticle(record)) {
        if (!ListedRecords().empty()) ChooseArticle(ListedRecords().front());
    }
}

void TfmMain::SaveState() {
    TAutosaveXml* xml = GetAutosaveXml();
    if (!xml) return;
    try {
        TQuorXMLNode* root = xml->DocumentNode();
        SaveGeometry(root);
        pnlMainLeft->SaveToXML(root);
        pnlMainRight->SaveToXML(root);
        lvArticles->SaveLayout(xml);
        lvColours->SaveLayout(xml);
        // Closed before the master data was read, the window knows no choice: the stored one
        // stays.
        if (TQuorXMLNode* parent = fDataPending ? nullptr : GetAutosaveParentNode(root, true)) {
            TQuorXMLNode* last = parent->GetElementByTagNameorCreate(kLastSelection);
            last->SetTextAttribute(QStringLiteral("SUPPLIER"), fSupplier.trimmed());
            // The key kept from the choice: ending never opens the master data.
            last->SetTextAttribute(QStringLiteral("ARTICLE"), DosBytesToText(fChosenKey));
        }
        MakeStateFolders(xml);
        xml->Save();
    } catch (const std::exception& e) {
        SendLogLine(QStringLiteral("fmMain: state not saved: ") + ExceptionMessage(e), 1);
    }
}

void TfmMain::Refresh() {
    if (fDataPending) {
        ReadPendingData();
        return;
    }
    RefreshData();
    if (!fPending) return;
    if (!isVisible()) {
        ListPendingArticles();
        return;
    }
    // What was read anew shows before the long list is filled.
    repaint();
    QTimer::singleShot(0, this, [this] { ListPendingArticles(); });
}

void TfmMain::RefreshData() {
    const QScopedValueRollback<bool> later(fListLater, true);
    const QString supplier = fSupplier;
    const std::optional<uint8_t> kind = fPartKind;
    const QByteArray article = fChosenKey;
    SetMessage(QString());
    fData->Reload();
    fReported.clear();
    fToldArchives.clear();
    fSupplier.clear();
    fPartKind.reset();
    fAllArticles.reset();
    FillTree();
    // The filter still holds for the suppliers read anew.
    FilterTree();
    if (!fData->Suppliers().empty()) {
        if (!supplier.isEmpty() && (ChooseSupplier(supplier, kind) || ChooseSupplier(supplier))) {
            const int32_t record = fData->RecordOfKey(article);
            if (record > 0) ChooseArticle(record);
        }
        FollowTree();
    } else {
        lvArticles->SetRecords(std::vector<int32_t>());
        ArticleChosen();
    }
    UpdateStatus();
    ReportProblems();
}

void TfmMain::CountAllArticles() {
    if (fClosed) return;
    {
        TWinStatus status(WbText(wbCountingArticles), QString(), false, this);
        status.SetWaitTime(WbStatusWaitTime);
        status.Form()->btnAbort->SetCaption(WbText(wbCancel));
        std::optional<int32_t> count;
        std::shared_ptr<TWorkbenchData> data = fData;
        sbMain->SetPanelText(sbAllArticles, WbText(wbStatusArticlesCounting));
        try {
            status.InvokeMarqueeAction(
                [data, &count](std::stop_token stop) { count = data->LiveArticleCount(stop); },
                this);
            if (count) fAllArticles = count;
        } catch (const std::exception& e) {
            SendLogLine(QStringLiteral("fmMain: articles not counted: ") + ExceptionMessage(e), 1);
        }
    }
    EndIfClosed();
    // The status window's loop takes the activation; the window the user works in gets it back.
    if (isVisible() && !QApplication::activeWindow()) activateWindow();
    UpdateStatus();
}

void TfmMain::SetMessage(const QString& text) {
    // One line: a message with line breaks would run out of its panel.
    QString line = text;
    line.replace(QLatin1String("\r\n"), QLatin1String(" "));
    line.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    sbMain->SetPanelText(sbMessage, line.simplified());
    LayoutStatusBar();
}

void TfmMain::LayoutStatusBar() {
    // The counts and the version control whole, then the message, the folder in the room that
    // is left (cut in its middle, where a path matters least).
    const QFontMetrics fm(sbMain->Font().ToQFont());
    auto need = [&](int panel) {
        const QString text = sbMain->PanelText(panel);
        return text.isEmpty() ? 0 : fm.horizontalAdvance(text) + kStatusPadding;
    };
    int rest = sbMain->Width();
    for (int panel : {int(sbSuppliers), int(sbSupplierArticles), int(sbAllArticles), int(sbVcs)}) {
        const int w = need(panel);
        sbMain->SetPanelWidth(panel, w);
        rest -= w;
    }
    // A message is news, the folder is not: the folder keeps a little of it, the message the rest.
    const int folder = need(sbFolder), message = need(sbMessage);
    const int messageWidth =
        std::max(0, std::min(message, std::max(rest - kMinFolderPanel, rest - folder)));
    sbMain->SetPanelWidth(sbMessage, messageWidth);
    sbMain->SetPanelWidth(sbFolder, std::max(0, rest - messageWidth));
}

void TfmMain::DrawingDamaged(const TArticleDrawingDamage& damage) {
    // Told of an article the user has left, it would mislead.
    if (damage.articleKey != fChosenKey || fChosenKey.isEmpty()) return;
    const QString file = damage.fileName.isEmpty() ? QString::fromLatin1(damage.articleKey)
                                                   : damage.fileName;
    const QString text = damage.archive     ? WbText(wbDamagedArchive, file)
                         : damage.inArchive ? WbText(wbDamagedArchiveDrawing, file)
                                            : WbText(wbDamagedDrawing, file);
    pvDrawing->Label()->SetCaption(text);
    if (!pvDrawing->Empty()) pvDrawing->SetNoPreview();
    // An archive is told once in the status bar: each of its drawings says so in the preview.
    if (damage.archive) {
        if (fToldArchives.contains(file)) return;
        fToldArchives.append(file);
    }
    SetMessage(text);
}

void TfmMain::UpdateStatus() {
    const QString folder = QDir(GetPathStamm()).absolutePath();
    sbMain->SetPanelText(sbFolder, WbText(wbStatusFolder, QDir::toNativeSeparators(folder)));
    // The suppliers the tree shows.
    const int suppliers = int(fData->Suppliers().size());
    int shown = 0;
    for (int i = 0; i < tvSuppliers->Items()->Count(); ++i)
        if (TreeShows(tvSuppliers->Items()->GetItem(i))) ++shown;
    sbMain->SetPanelText(sbSuppliers,
                         shown == suppliers
                             ? WbCountText(suppliers, wbStatusSupplier, wbStatusSuppliers)
                             : WbText(wbStatusSuppliersShown, WbLocale().toString(shown),
                                      WbLocale().toString(suppliers)));
    const int s = fData->SupplierIndex(fSupplier);
    sbMain->SetPanelText(
        sbSupplierArticles,
        s < 0 ? QString()
              : WbCountText(fSupplierArticles, wbStatusArticleOfSupplier,
                            wbStatusArticlesOfSupplier, fData->Suppliers()[size_t(s)].display));
    if (fAllArticles)
        sbMain->SetPanelText(
            sbAllArticles, WbCountText(*fAllArticles, wbStatusArticleInAll, wbStatusArticlesInAll));
    sbMain->SetPanelText(sbVcs, WbText(wbStatusVcs, VcsModeText()));
    LayoutStatusBar();
    if (fData->Suppliers().empty()) {
        // A damaged supplier file is what leaves the tree empty then, not a lack of data; a
        // folder that answers with an error (a share that fails) is there but cannot be read.
        const QString native = QDir::toNativeSeparators(folder);
        const uint32_t err = FolderError(folder);
        // A share that cannot be reached outweighs what it keeps its files from telling.
        QString text;
        if (IsNetworkError(err))
            text = WbText(wbUnreadableFolder, native, SysErrorMessageOnPath(err, folder));
        else if (!fData->Problems().isEmpty())
            text = fData->Problems().front();
        else if (err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND || err == ERROR_DIRECTORY)
            text = WbText(wbNoFolder, native);
        else if (err != 0)
            text = WbText(wbUnreadableFolder, native, SysErrorMessage(err));
        else
            text = WbText(wbNoMasterData, native);
        lblEmpty->SetCaption(text);
        lblEmpty->SetVisible(true);
        SetMessage(text);
        // Why nothing can be written outweighs what the tree already shows.
        ShowReadOnlyReason();
    }
}

uint32_t TfmMain::FolderError(const QString& folder) {
    TWinFileInfo info;
    if (!WinGetFileInfo(folder, &info)) return GetLastError();
    if (!(info.attributes & FILE_ATTRIBUTE_DIRECTORY)) return ERROR_DIRECTORY;
    TSearchRec rec;
    const int code = FindFirst(IncludeBackslash(folder) + QStringLiteral("*"), faAnyFile, rec);
    FindClose(rec);
    return code == ERROR_FILE_NOT_FOUND || code == ERROR_NO_MORE_FILES ? 0 : uint32_t(code);
}

void TfmMain::ShowReadOnlyReason() {
    const TShareReadOnlyReason why = MasterDataReadOnlyReason(GetPathStamm());
    if (why.kind == TShareReadOnly::None) return;
    QString reason = WbText(why.kind == TShareReadOnly::FolderNotWritable
                                ? wbReadOnlyNotWritable
                                : wbReadOnlyNoExclusiveCreate);
    if (!why.detail.isEmpty()) reason += QStringLiteral(" (") + why.detail + QLatin1Char(')');
    SetMessage(WbText(wbReadOnlyMasterData,
                      QDir::toNativeSeparators(QDir(GetPathStamm()).absolutePath()), reason));
}

void TfmMain::ReportProblems() {
    // Each damaged file is reported once; the rest of the master data stays usable.
    if (!fReportNow) return;
    for (const QString& p : fData->Problems()) {
        if (fReported.contains(p)) continue;
        fReported.append(p);
        SetMessage(p);
        MessageDlgEx(p, mtError, {mbOK}, 0, mbOK);
    }
}

// ---- Keys and focus -------------------------------------------------------------------------

int TfmMain::FocusedPane() const {
    const QWidget* f = QApplication::focusWidget();
    const QWidget* panes[] = {tvSuppliers, edSearch, lvArticles, lvColours};
    for (int i = 0; i < 4; ++i)
        for (const QWidget* w = f; w; w = w->parentWidget())
            if (w == panes[i]) return i;
    return -1;
}

void TfmMain::FocusNextPane(bool backwards) {
    TControl* panes[] = {tvSuppliers, edSearch, lvArticles, lvColours};
    int at = FocusedPane();
    for (int step = 0; step < 4; ++step) {
        at = at < 0 ? (backwards ? 3 : 0) : (at + (backwards ? 3 : 1)) % 4;
        if (panes[at]->CanFocus()) {
            panes[at]->SetFocus();
            return;
        }
    }
}

void TfmMain::KeyDown(int& key, TShiftState shift) {
    const bool plain =
        !shift.Contains(TShiftStateFlag::ssCtrl) && !shift.Contains(TShiftStateFlag::ssAlt);
    if (key == VK_F6 && plain) {
        FocusNextPane(shift.Contains(TShiftStateFlag::ssShift));
        key = 0;
        return;
    }
    if (FocusedPane() == 1 && shift.Empty()) {
        if (key == VK_RETURN) {
            Search(edSearch->Text());
            key = 0;
            return;
        }
        if (key == VK_ESCAPE) {
            edSearch->SetText(QString());
            SetMessage(QString());
            key = 0;
            return;
        }
    }
    if (FocusedPane() == 0 && key == VK_RIGHT && shift.Empty())
        if (TTreeListItemBase* s = tvSuppliers->Selected()) LoadGroups(s);
    // The tree's own Ctrl+C belongs to a clipboard it never offers.
    if (FocusedPane() == 0 && key == 'C' && shift == TShiftState{TShiftStateFlag::ssCtrl}) {
        CopyTreeItem(tvSuppliers->Selected());
        key = 0;
        return;
    }
    TQuorForm::KeyDown(key, shift);
}

void TfmMain::showEvent(QShowEvent* e) {
    TQuorForm::showEvent(e);
    if (fShownOnce) return;
    fShownOnce = true;
    // Only now does the window system's frame count; a window manager tells it a moment later.
    FitToScreen();
    QTimer::singleShot(250, this, [this] { FitToScreen(); });
    FitTexts();
    // Arrows and typing work at once: the list has the focus when the window comes up.
    if (lvArticles->CanFocus()) lvArticles->SetFocus();
    if (fDataPending) {
        OnFirstExpose(this, [this] { QTimer::singleShot(0, this, [this] { ReadPendingData(); }); });
        return;
    }
    // The count of every article runs once the window is up, after a list that waits for it.
    if (!fPending) {
        QTimer::singleShot(0, this, [this] { CountAllArticles(); });
        return;
    }
    OnFirstExpose(this, [this] {
        QTimer::singleShot(0, this, [this] {
            ListPendingArticles();
            CountAllArticles();
        });
    });
}

void TfmMain::closeEvent(QCloseEvent* e) {
    TQuorForm::closeEvent(e);
    if (!e->isAccepted()) return;
    SaveState();
    EndWork();
}

void TfmMain::FilesDropped(const TStringList& fileNames) {
    if (fileNames.Count() == 0) return;
    QStringList names = fileNames.ToQStringList();
    ShowTranslatedMessage(TranslationResources().Find(17) + names.join(QStringLiteral(", ")), 0,
                          this);
}

void TfmMain::dragEnterEvent(QDragEnterEvent* e) {
    if (e->mimeData()->hasUrls()) e->acceptProposedAction();
}

void TfmMain::dropEvent(QDropEvent* e) {
    TDragNDropHandler handler(e->mimeData());
    handler.DetermineDroppedFiles();
    e->acceptProposedAction();
    FilesDropped(handler.Filenames());
}
