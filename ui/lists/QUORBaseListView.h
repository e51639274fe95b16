#pragma once
// The framework's list view: a report-style list over a row collection (TQUORBaseListItems)
// that it never copies. The platform part is a QTreeView with uniform rows whose model only
// knows a row count (the count the view took when the collection reported a change) and the
// column captions; every row is painted by the view itself. Around that: binding to a list
// source, columns that can be hidden and whose widths are remembered, sorting by header click,
// check boxes, images and hotspots per cell, the favourites section, a delayed preview, own row
// hints, dropped files, the standard row actions with their data clipboard, the generated edit
// dialog, the stored layout, printing and the text export.

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QPageLayout>
#include <QPointer>
#include <QStringList>
#include <QTreeView>
#include <array>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Keys.h"
#include "ui/forms/winbasics.h"
#include "ui/lists/ItemEditDialog.h"
#include "ui/lists/ListviewActions.h"
#include "ui/lists/ListviewExport.h"
#include "ui/lists/ListviewTypes.h"
#include "ui/lists/QUORBaseListItems.h"
#include "ui/lists/QuorBaseListSource.h"
#include "ui/lists/QuorListColumns.h"

class QLabel;
class QMimeData;
class QPrinter;
class TImageList;
class TMenuItem;
class TPopupMenu;
class TQUORPreview;
class TQUORBaseListView;
class TQuorCustomFormWrapper;
class TQuorSizedDialogForm;
class TQuorWinBitBtn;
class TQuorWinEdit;
class TWinControl;
class TAutosaveXml;
class TQuorXMLNode;

// Offered beside IColumnEditHandler by handlers that sort their column themselves.
class IColumnSortCompare {
public:
    virtual ~IColumnSortCompare() = default;
    virtual int Compare(TQUORBaseListItem* item1, TQUORBaseListItem* item2) = 0;
};

// One platform column. The width of a hidden column is kept here; the header shows it as 0
// and its divider cannot be grabbed.
struct TListColumn {
    QString Caption;
    TAlignment Alignment = taLeftJustify;
    bool AutoSize = false;
    int ImageIndex = -1;
    int MinWidth = 0;
    int MaxWidth = 0;
    int Tag = 0;
    // Hidden: the width and max width it has when shown again (-1 and -2 are auto-size codes).
    bool Hidden = false;
    int HiddenWidth = 0;
    int HiddenMaxWidth = 0;
    // The width asked for while no header exists yet, and the auto-size codes.
    int Width = 50;
};

using TFilesDropEvent = std::function<void(TObject* sender, const QStringList& dropFiles)>;
using TOnNeedItemImageEvent = std::function<void(TObject* sender, TQUORBaseListItem* item,
                                                 int column, bool selected, QImage& image)>;
using TOnNeedItemImageListEvent =
    std::function<void(TObject* sender, TQUORBaseListItem* item, int column, bool selected,
                       TImageList*& imageList, int& imageIndex)>;
using TClickItemColumnEvent =
    std::function<void(TObject* sender, TQUORBaseListItem* item, int column)>;
using TDblClickItemColumnEvent =
    std::function<void(TObject* sender, TQUORBaseListItem* item, int column, bool& done)>;
using TQuorListviewOnShowHint =
    std::function<void(TQUORBaseListItem* item, int mousePosX, int mousePosY, QString& hintText)>;
using TAllowCheckboxEvent =
    std::function<void(TObject* sender, TQUORBaseListItem* item, bool& allowed)>;
using TQUORListViewAdjustEditWidth = std::function<bool(int column, int& value)>;
using TItemCreateComponentEvent = std::function<void(
    TObject* sender, TQUORBaseListItem* item, int column, TQuorSizedDialogForm* dialog,
    TQuorCustomFormWrapper* wrapper, const QRect& r, bool& dontCreate, TComponent*& comp)>;
using TItemCreateEditsEvent = std::function<void(
    TObject* sender, TQUORBaseListItem* item, int column, TQuorSizedDialogForm* dialog,
    TQuorCustomFormWrapper* wrapper, const QRect& r, bool& dontEdit, TControl*& edit)>;
using TItemRenameEditsEvent =
    std::function<void(TObject* sender, TQUORBaseListItem* item, int column, QString& caption)>;
using TItemCreateDialogEvent = std::function<void(
    TObject* sender, TQUORBaseListItem* item, TQuorSizedDialogForm* dialog, TQuorPanel* panel,
    int clientLeft, int clientTop, int clientRight, TQuorCustomFormWrapper* wrapper)>;
using TItemUpdateValuesEvent = std::function<void(TObject* sender, TQUORBaseListItem* item,
                                                  tUpdateDir dir, void* e, bool& result)>;

// Hands the drawing of a row to an external CAD program; nothing in the program installs it.
using TOpenCadHook =
    std::function<void(tStammFileCadBase* stammfile, const ICadSearchInfoPtr& searchRecord)>;
void SetOpenCadHook(TOpenCadHook hook);
const TOpenCadHook& OpenCadHook();

namespace detail {
// The row-count adapter: the platform's rows are the count the view set, never the
// collection's lazy count; count changes are tail inserts or removes (a reset would drop the
// selection).
class TListviewRowModel : public QAbstractTableModel {
public:
    explicit TListviewRowModel(TQUORBaseListView* view);
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    void SetRowCount(int count);
    void ColumnsInserted(int first, int last);
    void ColumnsRemoved(int first, int last);
    void CaptionChanged(int column);
    int RowCount() const { return fRows; }

private:
    TQUORBaseListView* fView;
    int fRows = 0;
    int fColumns = 0;
};
class TListviewHeader;
}  // namespace detail

class TQUORBaseListView : public TVclWidget<QTreeView>,
                          public TQUORListViewHost,
                          public TListviewNavigatorTarget,
                          public TQuorListColumnsTarget {
public:
    static constexpr int kMaxColumns = 101;
    // A divider drag never leaves a column narrower than this.
    static constexpr int kMinTrackWidth = 20;

    explicit TQUORBaseListView(TComponent* owner, QWidget* parent = nullptr);
    // Saves the layout (AutoSave) and unbinds source, navigator and preview.
    ~TQUORBaseListView() override;
    // Creates the own collection; a concrete view's job. Call once its fields are set up.
    void Init();

    // ---- Collection and source
    TQUORBaseListItems* Items() const { return FListItems; }
    // None shows the own collection again.
    void SetItems(TQUORBaseListItems* value);
    TQUORBaseListItems* MyListItems() const { return FMyListItems.get(); }
    TQuorBaseListSource* Source() const { return FSource; }
    void SetSource(TQuorBaseListSource* value);
    // The collection reported a change: the platform count follows its count.
    void ItemsChanged();
    // The platform's row count (what paint and clicks may reach).
    int PlatformCount() const;
    void BeginUpdate();
    void EndUpdate();
    int InUpdateDepth() const { return FinUpdate; }
    void clear();
    void Sort();
    void Loaded() override;

    // ---- Selection
    TQUORBaseListItem* GetSelected() const;
    void SetSelected(TQUORBaseListItem* value);
    TQUORBaseListItem* Selected() const { return GetSelected(); }
    // The platform row is selected.
    bool IsRowSelected(int row) const;
    int SelCount() const;
    void DeselectAll();
    std::vector<TQUORBaseListItem*> SelectedSave() override;
    void SelectedRestore(const std::vector<TQUORBaseListItem*>& rows) override;
    void ClearSelection() override;
    void SelectItem(TQUORBaseListItem* item) override;
    void MoveCursor(bool up);
    TQUORBaseListItem* TopItem() const;
    void SetTopItem(TQUORBaseListItem* item);
    void DeleteSelected();
    bool MultiSelect() const override { return fMultiSelect; }
    void SetMultiSelect(bool value);
    int CheckCount();
    bool IsAllChecked();
    void SetIsAllChecked(bool value);
    intptr_t SelectedTag() const;
    void SetSelectedTag(int tag);
    intptr_t SelectedTag2() const;
    void SetSelectedTag2(int tag);
    bool SetKeyInfo(const void* e, const TQUORItemInfoCompare& compare);
    bool GetKeyInfo(void* e) const;
    std::shared_ptr<void> GetSelectedKeyInterface() const;
    TQUORBaseListItem* FindCaption(int startIndex, const QString& value, bool partial,
                                   bool inclusive, bool wrap);
    TQUORBaseListItem* FindData(int startIndex, const void* value, bool inclusive, bool wrap);
    // The platform row of the item (its index), or -1 when it lies beyond the platform rows.
    int RowOf(TQUORBaseListItem* item) const;
    // The item of the platform row; none beyond the platform rows.
    TQUORBaseListItem* ItemAtRow(int row) const;
    // The platform row at the point of the viewport, or -1.
    int RowAt(const QPoint& viewportPos) const;
    // The column whose span holds x (viewport coordinates), or -1.
    int ColumnAtX(int x) const;

    // ---- Columns
    int ColumnCount() const override { return int(fColumns.size()); }
    const TListColumn& Column(int index) const { return fColumns.at(size_t(index)); }
    int AddColumn(const QString& caption, int width);
    int AddColumn(const QString& caption, int width, IColumnEditHandlerPtr editHandler);
    void UpdateColumn(int index, const QString& caption, int width);
    void DeleteColumn(int index);
    void ClearColumns();
    void SetColumnWidth(int index, int width);
    bool ColumnIsVisible(int index) const;
    int ColumnGetWidth(int index) const;
    int ColumnGetMaxWidth(int index) const;
    void ColumnSetWidth(int index, int value) override;
    void ColumnSetMaxWidth(int index, int value) override;
    void ColumnSetVisible(int index, bool visible);
    QString ColumnCaption(int index) const { return Column(index).Caption; }
    TAlignment ColumnAlignment(int index) const { return Column(index).Alignment; }
    void StoreColumnSizes() override;
    void UpdateColumnSizes();
    const std::vector<int>& ColumnSizes() const { return fColumnSizes; }
    void FlipColumns();
    void FitLastColumn();
    bool LastColumnFull() const { return fLastColumnFull; }
    void SetLastColumnFull(bool v);
    TQUORColumnType GetColumnType(int index) const;
    void SetColumnType(int index, TQUORColumnType value);
    TQUORColumnFirstSortDir GetColumnFirstSortDir(int index) const;
    void SetColumnFirstSortDir(int index, TQUORColumnFirstSortDir value);
    bool GetColumnNoDblClick(int index) const;
    void SetColumnNoDblClick(int index, bool value);
    IColumnEditHandlerPtr ColumnEditHandler(int column) const;
    int GetHeaderHeight() const;
    int GetItemHeight(TQUORBaseListItem* item) const;
    int GetAllItemsHeight(bool withHeader, bool withItems) const;
    bool ShowColumnHeaders() const;
    void SetShowColumnHeaders(bool v);
    // The header's sort mark of a column: -1 none, 0 ascending, 1 descending.
    int ColumnSortImage(int index) const;
    // The width at which the header shows the column's caption whole, with its sort mark.
    int ColumnTitleWidth(int index) const;
    // A header control beside the list in place of its own column headers: one owner-drawn
    // section per column, following the columns' widths, visibility and sort marks. None
    // shows the own headers again.
    THeaderControl* HeaderControl() const { return fHeaderControl; }
    void SetHeaderControl(THeaderControl* value);
    void UpdateHeaderSections();

    // ---- Sorting by header click
    bool SortColumnClick() const { return FSortColumnClick; }
    void SetSortColumnClick(bool v);
    int SortColumn() const;
    void SetSortColumn(int column);
    void ApplySort(int oldColumn, int newColumn, bool up);
    // A click on the column's header.
    virtual void ColClick(int column);

    // ---- Painting and pointer input
    bool HideItems() const { return FHideItems; }
    void SetHideItems(bool v);
    bool HideEnabled() const { return FHideEnabled; }
    void SetHideEnabled(bool v) { FHideEnabled = v; }
    bool Checkboxes() const { return fCheckboxes; }
    void SetCheckboxes(bool v);
    bool ColumnHotspot() const { return fColumnHotspot; }
    void SetColumnHotspot(bool v) { fColumnHotspot = v; }
    bool InvalidIfNotChecked() const { return FInvalidIfNotChecked; }
    void SetInvalidIfNotChecked(bool v) { FInvalidIfNotChecked = v; }
    int ItemImageWidth() const { return FItemImageWidth; }
    void SetItemImageWidth(int v) { FItemImageWidth = v; }
    TAlignment FirstColumnAlignment() const { return fFirstColumnAlignment; }
    void SetFirstColumnAlignment(TAlignment v) { fFirstColumnAlignment = v; }
    TImageList* Imagelist() const { return FMyImagelist; }
    void SetImagelist(TImageList* v);
    TImageList* ImagelistInUse() const { return FImagelist; }
    TColor InactiveColor() const { return fInactiveColor; }
    void SetInactiveColor(TColor v) { fInactiveColor = v; }
    TColor InactiveColorText() const { return fInactiveColorText; }
    void SetInactiveColorText(TColor v) { fInactiveColorText = v; }
    bool Aktiv() const { return fAktiv; }
    void SetAktiv(bool v);
    bool IsReadOnly() const;
    void SetIsReadOnly(bool v);
    virtual void UpdateColors();
    void SetEnabled(bool v);
    void SetFocus() override;
    virtual void ClickItemColumn(TQUORBaseListItem* item, int column);
    virtual bool IsCheckboxAllowed(TQUORBaseListItem* item);
    // Paints the platform row into the rectangle (the row's whole width).
    void DrawItem(QPainter& painter, int row, const QRect& rect);
    bool ShowOwnHint() const { return fShowOwnHint; }
    void SetShowOwnHint(bool v);
    // The own hint window while it shows, and the timers (for tests, which tick them).
    QLabel* HintWindow() const { return FShowItemHintWindow; }
    TTimer* HintTimer() const { return FShowItemHintTimer; }
    TTimer* HintHideTimer() const { return FShowItemHintHideTimer; }
    TTimer* PreviewTimer() const { return fPreviewInfo.timer; }
    void SetOnDropFiles(TFilesDropEvent handler);
    const TFilesDropEvent& OnDropFiles() const { return FOnDropFiles; }
    // Files dropped on the control (what a drop of text/uri-list hands over).
    void DropFiles(const QStringList& files);
    // The local files of a text/uri-list drop, in drop order.
    static QStringList DroppedFiles(const QMimeData& mime);
    // The hotspot hover state.
    bool MouseOver() const { return fMouse.over; }
    int MouseRow() const { return fMouse.item; }
    int MouseColumn() const { return fMouse.column; }

    // ---- Preview
    TQUORPreview* Preview() const { return FPreview; }
    void SetPreview(TQUORPreview* v);
    int PreviewInterval() const { return FPreviewInterval; }
    void SetPreviewInterval(int v) { FPreviewInterval = v; }
    void ShowItemPreview(TQUORBaseListItem* item) override;
    void UpdatePreview();
    // The item waiting for its delayed preview.
    TQUORBaseListItem* PreviewWaiting() const { return fPreviewInfo.li; }

    // ---- Binding
    TQuorListviewNavigator* Navigator() const { return FNavigator; }
    void SetNavigator(TQuorListviewNavigator* v);
    TQuorCustomFormWrapper* Wrapper() const { return fWrapper; }
    void SetWrapper(TQuorCustomFormWrapper* v);
    bool ColumnsFromSource() const { return FColumnsFromSource; }
    void SetColumnsFromSource(bool v) { FColumnsFromSource = v; }
    bool ShowFavourites() const { return FShowFavourites; }
    void SetShowFavourites(bool v);
    bool AutoFavourites() const { return FAutoFavourites; }
    void SetAutoFavourites(bool v) { FAutoFavourites = v; }
    int InfoSize() const { return FInfoSize; }
    void SetInfoSize(int v);
    int KeyInfoSize() const { return FKeyInfoSize; }
    void SetKeyInfoSize(int v);
    bool OwnsObjects() const { return FListItems && FListItems->OwnsObjects; }
    void SetOwnsObjects(bool v) {
        if (FListItems) FListItems->OwnsObjects = v;
    }
    // The CAD drawing of the selected item (menu command).
    virtual void OpenItemCad(TObject* sender);
    virtual void ItemNeedData(TQUORBaseListItem* item) override;
    virtual void AddAutoPopupItems(TPopupMenu* popup) { (void)popup; }
    virtual void SearchDlg() {}
    // Rows were added, deleted or pasted by the control.
    void DoChangeItems();

    // ---- Actions, keys, menu, data clipboard
    bool ActionIsValid(TBaseListviewActions action, bool withSelected) override;
    bool ActionIsPresent(TBaseListviewActions action) override;
    void RunAction(TBaseListviewActions action) override;
    QString ActionCaption(TBaseListviewActions action) override { return GetCaptions(action); }
    QString GetCaptions(TBaseListviewActions action) const {
        return fActionConfig.Captions[action];
    }
    void SetCaptions(TBaseListviewActions action, const QString& text) {
        fActionConfig.Captions[action] = text;
    }
    void UpdateActionControls();
    void RebuildToolbar();
    void CheckAll(bool checked);
    void PopupContextMenu(const QPoint& mousePos);
    bool HasClipboardEntries();
    std::vector<QByteArray> GetClipboardEntries();
    QString GetClipboardName() const;
    bool LookUp(const QString& text);
    void ProcessKey(int& key, TShiftState shift);
    void ProcessKeyDown(int& key, TShiftState shift);
    void ProcessKeyUP(int& key, TShiftState shift);
    TQuorWinBitBtn* Button(TBaseListviewActions action) const;
    void SetButton(TBaseListviewActions action, TQuorWinBitBtn* button);
    TMenuItem* Menu(TBaseListviewActions action) const { return fActions->MenuItem(action); }
    void SetMenu(TBaseListviewActions action, TMenuItem* item);
    // The same by action.
    TQuorWinBitBtn* ButtonInsert() const { return Button(lva_Insert); }
    void SetButtonInsert(TQuorWinBitBtn* b) { SetButton(lva_Insert, b); }
    TQuorWinBitBtn* ButtonEdit() const { return Button(lva_Edit); }
    void SetButtonEdit(TQuorWinBitBtn* b) { SetButton(lva_Edit, b); }
    TQuorWinBitBtn* ButtonDelete() const { return Button(lva_Delete); }
    void SetButtonDelete(TQuorWinBitBtn* b) { SetButton(lva_Delete, b); }
    TQuorWinBitBtn* ButtonCopyItem() const { return Button(lva_Copy); }
    void SetButtonCopyItem(TQuorWinBitBtn* b) { SetButton(lva_Copy, b); }
    TQuorWinBitBtn* ButtonCut() const { return Button(lva_CutClipboard); }
    void SetButtonCut(TQuorWinBitBtn* b) { SetButton(lva_CutClipboard, b); }
    TQuorWinBitBtn* ButtonCopy() const { return Button(lva_CopyClipboard); }
    void SetButtonCopy(TQuorWinBitBtn* b) { SetButton(lva_CopyClipboard, b); }
    TQuorWinBitBtn* ButtonPaste() const { return Button(lva_PasteClipboard); }
    void SetButtonPaste(TQuorWinBitBtn* b) { SetButton(lva_PasteClipboard, b); }
    TMenuItem* MenuInsert() const { return Menu(lva_Insert); }
    void SetMenuInsert(TMenuItem* m) { SetMenu(lva_Insert, m); }
    TMenuItem* MenuEdit() const { return Menu(lva_Edit); }
    void SetMenuEdit(TMenuItem* m) { SetMenu(lva_Edit, m); }
    TMenuItem* MenuDelete() const { return Menu(lva_Delete); }
    void SetMenuDelete(TMenuItem* m) { SetMenu(lva_Delete, m); }
    TMenuItem* MenuCopyItem() const { return Menu(lva_Copy); }
    void SetMenuCopyItem(TMenuItem* m) { SetMenu(lva_Copy, m); }
    TMenuItem* MenuCut() const { return Menu(lva_CutClipboard); }
    void SetMenuCut(TMenuItem* m) { SetMenu(lva_CutClipboard, m); }
    TMenuItem* MenuCopy() const { return Menu(lva_CopyClipboard); }
    void SetMenuCopy(TMenuItem* m) { SetMenu(lva_CopyClipboard, m); }
    TMenuItem* MenuPaste() const { return Menu(lva_PasteClipboard); }
    void SetMenuPaste(TMenuItem* m) { SetMenu(lva_PasteClipboard, m); }
    TWinControl* Toolbar() const { return FToolbar; }
    void SetToolbar(TWinControl* v);
    TPopupMenu* AutoPopup() const { return FAutoPopup; }
    TQuorWinEdit* LookUpEdit() const { return FLookUpEdit; }
    void SetLookUpEdit(TQuorWinEdit* v);

    bool DontChange() const { return fActionConfig.DontChange; }
    void SetDontChange(bool v);
    bool AutoItemEdit() const { return fActionConfig.AutoItemEdit; }
    void SetAutoItemEdit(bool v);
    bool AutoItemClipboard() const { return fActionConfig.AutoItemClipboard; }
    void SetAutoItemClipboard(bool v);
    bool DeleteRequest() const { return fActionConfig.DeleteRequest; }
    void SetDeleteRequest(bool v) { fActionConfig.DeleteRequest = v; }
    bool DontChangeFocus() const { return fActionConfig.DontChangeFocus; }
    void SetDontChangeFocus(bool v) { fActionConfig.DontChangeFocus = v; }
    int MaxItems() const { return fActionConfig.MaxItems; }
    void SetMaxItems(int v) { fActionConfig.MaxItems = v; }
    bool InsertItemLoop() const { return fActionConfig.InsertItemLoop; }
    void SetInsertItemLoop(bool v) { fActionConfig.InsertItemLoop = v; }
    bool IsInInsertItemLoop() const { return fActions->IsInInsertItemLoop(); }
    bool AutoGotoKey() const { return fActionConfig.AutoGotoKey; }
    void SetAutoGotoKey(bool v) { fActionConfig.AutoGotoKey = v; }
    int AutoGotoColumn() const { return fActionConfig.AutoGotoColumn; }
    void SetAutoGotoColumn(int v) { fActionConfig.AutoGotoColumn = v; }
    int LookUpColumn() const { return fActionConfig.LookUpColumn; }
    void SetLookUpColumn(int v) { fActionConfig.LookUpColumn = v; }
    bool LookUpKeyProcess() const { return fLookUpKeyProcess; }
    void SetLookUpKeyProcess(bool v) { fLookUpKeyProcess = v; }
    QString ClipboardID() const { return fActionConfig.ClipboardID; }
    void SetClipboardID(const QString& v) { fActionConfig.ClipboardID = v; }
    bool ShowItemCaptionOnDelete() const { return fActionConfig.ShowItemCaptionOnDelete; }
    void SetShowItemCaptionOnDelete(bool v) { fActionConfig.ShowItemCaptionOnDelete = v; }
    bool AutoSelectPastedItems() const { return fActionConfig.AutoSelectPastedItems; }
    void SetAutoSelectPastedItems(bool v) { fActionConfig.AutoSelectPastedItems = v; }
    TQuorListViewMultiDeleteInfo MultideleteInfo() const { return fActions->MultideleteInfo(); }
    TQUORListViewActions& Actions() const { return *fActions; }

    // ---- Generated edit dialog
    bool EditItemDlg(TQUORBaseListItem* item, bool insert) override;
    bool EditSelectedDlg();
    bool InsertItemDlg(TQUORBaseListItem*& item);
    bool InsertItemDlg();
    void AbortEditDlg();
    void AbortInsertItemLoop();
    void ClearLastStore();
    // Every column whose edit handler offers IColumnInitialize prepares itself.
    void InitializeColumns();
    TQuorAutoEditDlgType AutoItemEditDialogType() const { return FAutoEditDialogType; }
    void SetAutoItemEditDialogType(TQuorAutoEditDlgType v) { FAutoEditDialogType = v; }
    tQuorDialogEditInfo DialogEditInfo() const { return fDialogEditInfo; }
    void SetDialogEditInfo(tQuorDialogEditInfo v) { fDialogEditInfo = v; }
    bool FromLast() const { return FFromLast; }
    void SetFromLast(bool v) { FFromLast = v; }
    bool StoreLast() const { return FStoreLast; }
    void SetStoreLast(bool v) { FStoreLast = v; }
    bool EditDlgVertical() const { return FEditDlgVertical; }
    void SetEditDlgVertical(bool v) { FEditDlgVertical = v; }
    bool IsAutoeditControlSizeLimited() const { return fIsAutoeditControlSizeLimited; }
    void SetIsAutoeditControlSizeLimited(bool v) { fIsAutoeditControlSizeLimited = v; }
    TQUORBaseListItem* EditListitem() const { return fEditListitem; }
    bool EditListitemIsInsert() const { return fEditListitemIsInsert; }
    TQuorSizedDialogForm* Editform() const { return fEditform; }

    // ---- Layout, printing, export, array exchange
    bool AutoSave() const { return FAutoSave; }
    void SetAutoSave(bool v);
    // The control's element of the autosave document (form, then control); none when a name
    // is missing or no element name.
    TQuorXMLNode* LayoutElement(TQuorXMLNode* root, bool create) const;
    void DoAutoLoad(TAutosaveXml* xml = nullptr);
    void DoAutoSave(TAutosaveXml* xml = nullptr);
    // Prints title, a header row on every page and the rows; the printer is the program's
    // unless given (tests print to PDF).
    void Print(const QString& head, bool msg, QPageLayout::Orientation orientation,
               QPrinter* printer = nullptr);
    // An empty name asks for one.
    void ExportToFile(const QString& fileName);
    void UpdateArrayVar(std::span<std::byte> v, int entSize, int count, tUpdateDir dir,
                        const TListArrayEntValidEvent& validEvent);
    void UpdateArrayVar(std::span<std::byte> v1, std::span<std::byte> v2, int entSize, int count1,
                        int count2, tUpdateDir dir, const TListArrayEntValidEvent& validEvent);

    // ---- What rows ask of their view
    QString Name() const override { return TComponent::Name(); }
    QPoint ItemPosition(TQUORBaseListItem* item) override;
    void ItemMakeVisible(TQUORBaseListItem* item, bool partialOK) override;
    void ItemUpdate(TQUORBaseListItem* item) override;
    virtual void ItemDeleted(TQUORBaseListItem* item) override;
    void ItemCheckedChanged(TQUORBaseListItem* item) override;
    bool HasItemNeedData() const override;
    std::function<int(TQUORBaseListItem*, TQUORBaseListItem*)> ColumnSortCompare(
        int column) override;
    int FirstColumnWidth() const override;
    int TextHeight() const override;
    void HookFormClose(std::function<void()> abortEdit) override;
    void UnhookFormClose() override;
    void ShowEditor(QWidget* editor) override;
    void FocusView() override;

    // ---- Navigator and column targets
    TControl* NavigatorControl() override { return this; }
    void ColumnsClear() override { ClearColumns(); }
    int ColumnAdd() override;
    void ColumnSetAlignment(int index, TAlignment value) override;
    void ColumnSetAutoSize(int index, bool value) override;
    void ColumnSetCaption(int index, const QString& value) override;
    void ColumnSetImageIndex(int index, int value) override;
    void ColumnSetMinWidth(int index, int value) override;

    QHeaderView* HeaderView() const { return header(); }
    detail::TListviewRowModel* RowModel() const { return fRowModel; }

private:
    // The actions' settings and events; the action events below refer into it.
    TListviewActionConfig fActionConfig;

public:
    // ---- Events
    TOnNeedPreviewEvent OnNeedPreview;
    TOnNeedItemImageEvent OnNeedItemImage;
    TOnNeedItemImageListEvent OnNeedItemImageList;
    TActionNotifyEvent& OnInsertAction = fActionConfig.OnInsertAction;
    TItemNotifyEvent& OnDeleteAction = fActionConfig.OnDeleteAction;
    TItemNotifyEvent& OnEditAction = fActionConfig.OnEditAction;
    TItemNotifyEvent& OnCopyAction = fActionConfig.OnCopyAction;
    TItemNotifyEvent& OnCutClipboard = fActionConfig.OnCutClipboard;
    TItemNotifyEvent& OnCopyClipboard = fActionConfig.OnCopyClipboard;
    TActionNotifyEvent& OnPasteClipboard = fActionConfig.OnPasteClipboard;
    TActionValidEvent& OnActionValid = fActionConfig.OnActionValid;
    TAutoPopupEvent& OnAutoPopup = fActionConfig.OnAutoPopup;
    TPasteValidEvent& OnAutoPasteValid = fActionConfig.OnAutoPasteValid;
    TItemSetFavouriteEvent& OnSetFavourite = fActionConfig.OnSetFavourite;
    TQUORListViewCaptionForDeletion& OnCaptionForDeletion = fActionConfig.OnCaptionForDeletion;
    TQuorListViewRemoveItemFromFavAllowed& OnRemoveFromFavAllowed =
        fActionConfig.OnRemoveFromFavAllowed;
    TActionNotifyEvent& OnUpdateButtons = fActionConfig.OnUpdateButtons;
    TItemNotifyEvent OnItemDeletion;
    TClickItemColumnEvent OnClickItemColumn;
    TDblClickItemColumnEvent OnDblClickItemColumn;
    TNotifyEvent OnItemBeginEdit, OnItemEndEdit;
    TItemCreateEditsEvent OnItemCreateEdits;
    TItemCreateComponentEvent OnItemCreateComponent;
    TItemCreateDialogEvent OnItemCreateDialog;
    TItemUpdateValuesEvent OnItemUpdateValues;
    TItemRenameEditsEvent OnItemRenameEdits;
    TQUORListViewAdjustEditWidth OnAdjustEditWidth;
    TItemFindCadEvent OnItemFindCad;
    TItemNotifyEvent OnItemNeedData;
    TItemNotifyEvent OnChangeChecked;
    TItemNotifyEvent OnChangeSelected;
    TNotifyEvent OnChangeItems;
    TQuorListviewOnShowHint OnShowHint;
    TAllowCheckboxEvent OnCheckboxAllowedForItem;
    // The platform's selection event (item or none, selected).
    std::function<void(TObject* sender, TQUORBaseListItem* item, bool selected)> OnSelectItem;

    // Plain settings kept for callers.
    bool AllowArticleInfo = true;
    bool PerformCheckedItem = true;
    bool ItalicIfChanged = false;
    bool AllChecked = false;
    int PreviewCol = 0;
    QString HederColumonESPTitle;

protected:
    // Makes the collection the view shows by default; every concrete view implements it.
    virtual std::unique_ptr<TQUORBaseListItems> CreateListItems() = 0;
    void WndProc(TMessage& message) override;
    void Notification(TComponent* component, TOperation operation) override;
    void Resize() override;
    void KeyDown(int& key, TShiftState shift) override;
    void KeyPress(int& key) override;
    void DblClick() override;
    void Click() override;
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void MouseMove(TShiftState shift, int x, int y) override;
    // The platform's selection changed.
    virtual void Change();
    // Context menu at the client position ((-1, -1): under the selected row); always taken, and
    // OnContextPopup is not raised.
    void DoContextPopup(QPoint mousePos, bool& handled) override;

    void drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                 const QModelIndex& index) const override;
    void paintEvent(QPaintEvent* e) override;
    bool viewportEvent(QEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dropEvent(QDropEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    friend class detail::TListviewRowModel;
    friend class detail::TListviewHeader;
    void InstallModelHandlers(TQUORBaseListItems* items);
    void RemoveModelHandlers(TQUORBaseListItems* items);
    void SectionResizedByUser(int section);
    void HeaderTrackEnded(int section);
    void ApplyColumnToHeader(int index);
    void ReleaseHeaderControl();
    void HeaderSectionResized(int section);
    void DrawHeaderSection(QPainter& painter, int section, const QRect& rect, bool pressed) const;
    void PostFitColumn();
    void PreviewTimerTick();
    void HintTimerTick();
    void HintHideTimerTick();
    void CloseHint();
    void SelectionChangedByPlatform();
    void EditTimerTick();
    // The actions' captions in the program language.
    void InitActionCaptions();

    std::unique_ptr<TQUORBaseListItems> FMyListItems;
    TQUORBaseListItems* FListItems = nullptr;
    TQuorBaseListSource* FSource = nullptr;
    TQuorBaseListSource* FLoadedSource = nullptr;
    detail::TListviewRowModel* fRowModel = nullptr;
    detail::TListviewHeader* fHeader = nullptr;
    THeaderControl* fHeaderControl = nullptr;
    std::vector<TListColumn> fColumns;
    std::vector<IColumnEditHandlerPtr> fColumnEditHandlers;
    std::vector<int> fColumnSizes;
    std::vector<int> fSortImages;
    std::array<bool, kMaxColumns> FColumnNoDblClick{};
    int FinUpdate = 0;
    int FInfoSize = 0;
    int FKeyInfoSize = 0;
    bool fMultiSelect = false;
    bool fCheckboxes = false;
    bool FLoadedCalled = false;
    bool FSortColumnClick = false;
    bool FHideItems = false;
    bool FHideEnabled = false;
    bool FInvalidIfNotChecked = false;
    bool fColumnHotspot = false;
    int FItemImageWidth = 12;
    TAlignment fFirstColumnAlignment = taLeftJustify;
    TImageList* FImagelist = nullptr;
    TImageList* FMyImagelist = nullptr;
    TColor fInactiveColor;
    TColor fInactiveColorText;
    TColor fEnabledColor = clWindow;
    TColor fDisabledColor = clBtnFace;
    bool fAktiv = true;
    bool fReadOnly = false;
    bool fAktivAmUmschalten = false;
    bool fLastColumnFull = false;
    // The single-column fit: a posted fit is pending; the width it was posted for.
    bool fFitPending = false;
    int fFitPostedWidth = -1;
    bool fShowOwnHint = false;
    TTimer* FShowItemHintTimer = nullptr;
    TTimer* FShowItemHintHideTimer = nullptr;
    TTimer* FRunActionEditTimer = nullptr;
    QPoint FShowItemHintMousePos{-1, -1};
    QLabel* FShowItemHintWindow = nullptr;
    TFilesDropEvent FOnDropFiles;
    struct {
        TTimer* timer = nullptr;
        TQUORBaseListItem* selected = nullptr;
        TQUORBaseListItem* li = nullptr;
    } fPreviewInfo;
    struct {
        bool over = false;
        int item = -1;
        int column = -1;
    } fMouse;
    QRect fCheckBoxRect;
    // The control's font without styles, made once per paint.
    QFont fPaintFont;
    // Where the last pointer event on the rows happened (viewport coordinates).
    QPoint fPointerPos;
    TQUORPreview* FPreview = nullptr;
    int FPreviewInterval = 200;
    TQuorListviewNavigator* FNavigator = nullptr;
    TQuorCustomFormWrapper* fWrapper = nullptr;
    bool FColumnsFromSource = true;
    bool FShowFavourites = false;
    bool FAutoFavourites = false;
    bool FAutoSave = true;

    // Actions and dialogs.
    std::vector<TComponent*> FToolbuttons;
    // The actions present when the tool bar was built (an event assigned later changes them).
    uint8_t fToolbarActions = 0;
    TWinControl* FToolbar = nullptr;
    TPopupMenu* FAutoPopup = nullptr;
    std::vector<TMenuItem*> fPopupMenuItems;
    TQuorWinEdit* FLookUpEdit = nullptr;
    QMetaObject::Connection fLookUpWatch;
    bool fLookUpKeyProcess = false;
    TQuorAutoEditDlgType FAutoEditDialogType = TQuorAutoEditDlgType::Auto;
    tQuorDialogEditInfo fDialogEditInfo = eiKeyinfo;
    bool FFromLast = false;
    bool FStoreLast = false;
    bool FEditDlgVertical = false;
    bool fIsAutoeditControlSizeLimited = false;
    TQUORBaseListItem* fEditListitem = nullptr;
    bool fEditListitemIsInsert = false;
    TQuorSizedDialogForm* fEditform = nullptr;
    QByteArray fLastPtr;
    std::function<void()> fFormCloseHook;
    // The actions over a bridge that answers their questions from this view.
    static std::unique_ptr<TListviewActionView> MakeActionBridge(TQUORBaseListView* view);
    friend class TQUORBaseListViewActionBridge;
    std::unique_ptr<TListviewActionView> fActionBridge = MakeActionBridge(this);
    std::unique_ptr<TQUORListViewActions> fActions =
        std::make_unique<TQUORListViewActions>(*fActionBridge);
};

// The plain list view: its own collection of rows with the given block sizes.
class TQUORListView : public TQUORBaseListView {
public:
    explicit TQUORListView(TComponent* owner, QWidget* parent = nullptr, int infoSize = 0,
                           int keyInfoSize = 0)
        : TQUORBaseListView(owner, parent), fInfo(infoSize), fKeyInfo(keyInfoSize) {
        Init();
    }

protected:
    std::unique_ptr<TQUORBaseListItems> CreateListItems() override {
        return std::make_unique<TQUORBaseListItems>(this, fInfo, fKeyInfo);
    }

private:
    int fInfo;
    int fKeyInfo;
};
