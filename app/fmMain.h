#pragma once
// fmMain: the program's main window, a workbench over the master data. Left the supplier tree
// (suppliers with their article groups by part kind) under a filter edit; in the middle the
// search edit, the articles of the chosen supplier or group and beneath them the chosen
// article's colours; right the article's drawing. It only reads the master data.
//
// What the user left comes back: the window, the splits, the lists' columns and sort orders,
// and the last supplier and article (autosave element "fmMain/LastSelection").

#include <QTimer>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/WorkbenchData.h"
#include "platform/rtl/StringList.h"
#include "ui/forms/AutoSizePanel.h"
#include "ui/forms/QuorForm.h"
#include "ui/forms/QuorPanel.h"

class TMainMenu;
class TMenuItem;
class TQuorWinEdit;
class TQuorStatusBar;
class TQuorTreeListviewBase;
class TTreeListItemBase;
class TQUORPreview;
class TWbArticleList;
class TWbColourList;
class TWbListView;
class TWinStatus;
class TQuorWinLabel;
struct TArticleDrawingDamage;

class TfmMain : public TQuorForm {
public:
    // data: the master data to show (the program's when none is given).
    explicit TfmMain(TComponent* owner, std::shared_ptr<TWorkbenchData> data = nullptr);
    ~TfmMain() override;

    TMainMenu* mnuMain;
    TMenuItem* miExit;
    TMenuItem* miRefresh;
    TMenuItem* miSearch;
    // The sort of each list, as its header sorts: a column each, then the two directions.
    TMenuItem* miSortArticles;
    TMenuItem* miSortColours;
    TMenuItem* miServiceMenu;
    TMenuItem* miVersion;
    TQUORAutoSizePanel* pnlMainLeft;   // the tree | the rest
    TQUORAutoSizePanel* pnlMainRight;  // the lists | the preview
    TQuorPanel* pnlTree;
    TQuorPanel* pnlRest;
    TQuorPanel* pnlLists;
    TQuorPanel* pnlPreview;
    TQuorPanel* pnlSearch;
    TQuorPanel* pnlColours;
    TQuorWinEdit* edFilter;
    TQuorWinEdit* edSearch;
    TQuorTreeListviewBase* tvSuppliers;
    TWbArticleList* lvArticles;
    TWbColourList* lvColours;
    // Said in the list area when there is nothing to list.
    TQuorWinLabel* lblEmpty;
    TQUORPreview* pvDrawing;
    TQuorStatusBar* sbMain;

    // Status bar panels.
    enum { sbFolder, sbSuppliers, sbSupplierArticles, sbAllArticles, sbVcs, sbMessage };

    TWorkbenchData& Data() const { return *fData; }
    // The chosen supplier's key ("" without one), the part kind of a chosen group, and the
    // chosen article's record (0 without one).
    QString CurrentSupplier() const { return fSupplier; }
    std::optional<uint8_t> CurrentPartKind() const { return fPartKind; }
    int32_t CurrentArticle() const;
    // The records the article list shows, in its order.
    std::vector<int32_t> ListedRecords() const;

    // Chooses the supplier (and group) in the tree and lists its articles at once.
    bool ChooseSupplier(const QString& key, std::optional<uint8_t> partKind = std::nullopt);
    // Chooses the article of the listed ones.
    bool ChooseArticle(int32_t record);
    // The search edit's Enter: selects the article, switching supplier when needed; not found
    // is said in the status bar and nothing changes.
    bool Search(const QString& text);
    // Reads the master data anew, keeping the choice where it still exists.
    void Refresh();
    // At the start and after a refresh, the articles of a supplier with this many or more are
    // listed once the window has shown itself, behind the status window's progress.
    static int LargeListFrom;
    // With it set (the program's own start), the window's frame (menu, panes, status bar) is
    // painted before the master data is read: the suppliers, the check of the article files,
    // the tree, the last choice and the counts follow once it is, then a long list.
    static bool DataAfterFirstPaint;
    // True while the master data waits for the window to be painted.
    bool DataPending() const { return fDataPending; }
    // True while the article list waits for the window to show.
    bool ListPending() const { return fPending.has_value(); }
    // Fills the waiting article list behind the status window (the window's input waits).
    void ListPendingArticles();
    // The tree's pause after a move has run out (its timer calls it).
    void TreeChoiceTimerFired();
    bool TreeChoicePending() const { return fTreeTimer.isActive(); }
    // The preview follows the list after a short pause, so a quick run of moves renders only
    // the article it ends on (its timer calls it).
    void PreviewTimerFired();
    bool PreviewPending() const { return fPreviewTimer.isActive(); }
    // F6 / Shift+F6: the next or previous pane of tree, search, list, colours.
    void FocusNextPane(bool backwards);
    // The pane the focus is in (0 tree, 1 search, 2 list, 3 colours; -1 elsewhere).
    int FocusedPane() const;
    // Counts every article through the status window (the window stays usable meanwhile).
    void CountAllArticles();
    // The autosave: geometry, splits, lists and LastSelection; the document is written.
    void SaveState();
    // Files dropped on the window; nothing can be opened yet, so every file is reported as
    // not supported.
    void FilesDropped(const TStringList& fileNames);

protected:
    void KeyDown(int& key, TShiftState shift) override;
    void closeEvent(QCloseEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dropEvent(QDropEvent* e) override;

private:
    // Brings the window inside the area: no larger than it, no part of it outside.
    void FitToWorkArea(const QRect& area);
    // The same for the work area of the screen the window is on.
    void FitToScreen();
    void LayoutStatusBar();
    void DrawingDamaged(const TArticleDrawingDamage& damage);
    void BuildMenu();
    void AddSortEntries(TMenuItem* menu, const QStringList& columns,
                        std::function<TWbListView*()> list);
    // The sort entries check the sort column and direction the lists have now.
    void UpdateSortMenus();
    void BuildPanes();
    // A row of the tree on the clipboard: its texts tab-separated.
    void CopyTreeItem(TTreeListItemBase* item);
    // Sizes the edits' titles and the lists' columns to their texts in the fonts the window's
    // controls have now (a parent's font reaches them after they were built).
    void FitTexts();
    void FillTree();
    void LoadGroups(TTreeListItemBase* supplierItem);
    void TreeSelectionChanged();
    void ApplyTreeSelection();
    // Refresh without the list that waits for the window.
    void RefreshData();
    // The suppliers, the tree, the last choice and the status bar, read at the start.
    void ReadData();
    // The master data that waited for the first paint, then what waited for it.
    void ReadPendingData();
    // The window has closed: the preview's thread, a list being filled and the count of all
    // articles stop, and nothing new starts.
    void EndWork();
    // Ends the program once closed, should a status window have stood in the way of the end.
    void EndIfClosed();
    void ListArticles();
    void ShowArticles(const std::vector<int32_t>& records, int32_t chosen);
    void ArticleChosen();
    void ShowColours(int32_t record);
    void ShowPreview(const std::optional<TWbArticle>& article);
    void RestoreLastSelection();
    void UpdateStatus();
    // 0, or the Windows error with which the folder cannot be listed (2, 3, 267: missing).
    static uint32_t FolderError(const QString& folder);
    void ShowReadOnlyReason();
    void SetMessage(const QString& text);
    void ReportProblems();
    // Filters the tree by the filter edit's text; the lists follow what it shows then.
    void FilterTree();
    void FollowTree();
    // The item and all above it are shown.
    bool TreeShows(TTreeListItemBase* item) const;
    struct TChoice {
        QString supplier;
        std::optional<uint8_t> kind;
        QByteArray article;
    };
    // The supplier and group of a tree item.
    std::optional<TChoice> ChoiceOf(TTreeListItemBase* item) const;
    // The tree item of a supplier or group (none for a group not read yet).
    TTreeListItemBase* ChoiceItem(const QString& supplier, std::optional<uint8_t> kind);
    TTreeListItemBase* SupplierItem(const QString& key) const;
    TTreeListItemBase* GroupItem(TTreeListItemBase* supplier, uint8_t partKind);

    std::shared_ptr<TWorkbenchData> fData;
    QString fSupplier;
    std::optional<uint8_t> fPartKind;
    int32_t fSupplierArticles = 0;
    std::optional<int32_t> fAllArticles;
    QTimer fTreeTimer;
    QTimer fPreviewTimer;
    bool fInTreeFill = false;
    bool fShownOnce = false;
    QStringList fReported;
    // The damaged drawing archives told in the status bar.
    QStringList fToldArchives;
    // Off while the window is built: what it finds then is told once it is up.
    bool fReportNow = false;
    // The chosen article's key, kept so that saving the state reads no master data.
    QByteArray fChosenKey;
    // Set while the list is filled: its selection events wait for the end.
    bool fListing = false;
    // Set while the window is built and while a refresh reads: a long list waits in fPending
    // (its records and the article to choose, 0 for the first row) until the window shows.
    bool fListLater = false;
    struct TPendingList {
        std::vector<int32_t> records;
        int32_t chosen = 0;
    };
    std::optional<TPendingList> fPending;
    // The status window of the list being filled, while it is.
    TWinStatus* fFillStatus = nullptr;
    // Set once the window has closed.
    bool fClosed = false;
    // Set while the master data waits for the window's first paint.
    bool fDataPending = false;
    // Set while a choice is made by code, so that the tree's event does not start the pause.
    int fChoosing = 0;
    int fFollowing = 0;
    // The choice the filter hid with every supplier, to come back when it shows again.
    std::optional<TChoice> fHiddenChoice;
};
