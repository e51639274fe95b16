#pragma once
// QuorTreeListview: the framework's ready-to-use tree list view: standard item actions
// (insert, edit, delete, copy; the clipboard actions carry captions and shortcuts but are never
// valid here) with their validity, confirmations and keys, lazy loading through OnLoad,
// filtering and finding of items, the exchange of the top-level items with a record array,
// a debounced preview, and the layout kept in the autosave document.

#include <QMenu>
#include <QTimer>
#include <array>
#include <functional>
#include <optional>
#include <span>

#include "platform/vcl/Keys.h"
#include "ui/forms/winbasics.h"
#include "ui/lists/ListviewTypes.h"
#include "ui/lists/TreeListviewBase.h"

class TQUORPreview;
class TQuorCustomFormWrapper;
class TTreeListItemEditor;

using TTreeListActionValidEvent =
    std::function<void(TObject*, TTreeListItemBase*, TBaseListviewActions, bool& valid)>;
using TTreeListItemNotify = std::function<void(TObject*, TTreeListItemBase*)>;
using TTreeListPreviewEvent =
    std::function<void(TObject*, TTreeListItemBase*, TQUORPreview*, bool& handled)>;
using TTreeListItemVerdict = std::function<void(TTreeListItemBase*, bool& visible)>;
using TTreeListFetchDeleteMessage = std::function<QString(TObject*, TTreeListItemBase*)>;
using TArrayEntValidEvent = std::function<void(TObject*, std::span<std::byte> entry, bool& valid)>;
// Compares an item's block with a given one: 0 means equal.
using TTreeListItemDataCompareEvent =
    std::function<int(TObject* sender, const void* aItemData, const void* aData)>;

// One caller-defined action of the context menu and the keys, listed behind a standard one.
class TTreeListExtraAction : public TObject {
public:
    QString Caption;
    uintptr_t Info = 0;
    TBaseListviewActions InsertAfter = lva_Insert;
    std::function<void(TObject*, uintptr_t info)> OnActionExecute;
    std::function<void(TObject*, TTreeListItemBase*, uintptr_t info, bool& valid)> OnActionValid;
    TShortCut ShortCut = 0;
};

class TQuorTreeListviewBase : public TTreeListviewBase {
public:
    explicit TQuorTreeListviewBase(TComponent* owner, QWidget* parent = nullptr);
    // Saves the layout (AutoSave) before the control goes.
    ~TQuorTreeListviewBase() override;

    QString ActionCaption(TBaseListviewActions a) const { return fActionCaptions[a]; }
    void SetActionCaption(TBaseListviewActions a, const QString& v) { fActionCaptions[a] = v; }
    TShortCut ActionShortcut(TBaseListviewActions a) const { return fActionShortcuts[a]; }
    virtual bool ActionIsValid(TBaseListviewActions a, bool withSelected);
    virtual void ActionRun(TBaseListviewActions a);
    virtual void DeleteSelectedAction();
    // Deletes the selected items, children first, the last of each list first.
    void DeleteSelected();
    TQuorListViewMultiDeleteInfo MultideleteInfo() const { return fMultideleteInfo; }

    // The generated item edit dialog (AutoItemEdit), its settings and events.
    TTreeListItemEditor& ItemEditor() const { return *fItemEditor; }
    bool EditItemDlg(TTreeListItemBase* item, bool insert);
    bool EditSelectedDlg();
    // A new item in parent (the root when none); removed again when cancelled.
    bool InsertItemDlg(TTreeListItemBase*& item, TTreeListItemsBase* parent);
    bool InsertItemDlg(TTreeListItemsBase* parent);

    bool DontChange() const { return fDontChange; }
    void SetDontChange(bool v) { fDontChange = v; }
    bool AutoItemEdit() const { return fAutoItemEdit; }
    void SetAutoItemEdit(bool v) { fAutoItemEdit = v; }
    bool DeleteRequest() const { return fDeleteRequest; }
    void SetDeleteRequest(bool v) { fDeleteRequest = v; }
    int MaxItems() const { return fMaxItems; }
    void SetMaxItems(int v) { fMaxItems = v; }
    // The selected item's tag; -1 without a selection.
    intptr_t SelectedTag() const;

    // Keys of the actions: their shortcuts, the extra actions' shortcuts, Enter, Insert/F13
    // and Delete.
    void ProcessActionKey(int& key, TShiftState shift);

    TTreeListExtraAction* ExtraActionAdd(
        const QString& caption, TBaseListviewActions insertAfter,
        std::function<void(TObject*, uintptr_t)> onExecute,
        std::function<void(TObject*, TTreeListItemBase*, uintptr_t, bool&)> onValid = nullptr,
        TShortCut shortCut = 0, uintptr_t info = 0);
    void ExtraActionDelete(TTreeListExtraAction* action);
    bool ExtraActionIsValid(const TTreeListExtraAction& action);

    // The standard context menu: valid actions with their extra actions, opening and closing of
    // items and of all groups, the view styles allowed and the article information. A right
    // click shows it with the caller's OnAutoPopupItems entries after it; a control with a
    // PopupMenu of its own shows only what OnAutoPopupItems puts in, else that menu.
    void FillContextMenu(QMenu* menu, TTreeListItemBase* item);
    TTreeListItemBase* ContextMenuItem() const { return fContextMenuItem; }
    bool ShowExpandContextMenuItems() const { return fShowExpandContextMenuItems; }
    void SetShowExpandContextMenuItems(bool v) { fShowExpandContextMenuItems = v; }
    // Styles the menu offers; none: no "Ansicht" entry.
    std::vector<TTreelistviewStyle> AllowedViewStyles;

    // Lazy loading: the next Items() read runs OnLoad.
    void ReloadNeeded();
    // The same, keeping the present items until the load runs.
    void MarkReloadNeeded() { fReloadNeeded = true; }
    bool IsReloadNeeded() const { return fReloadNeeded; }
    TTreeListItemsRootBase* LoadedItems();

    // Shows every item whose texts hold all words of the text (or that a verdict allows);
    // parents of shown items show too and open.
    void Filtern(TItemsFiltertyp typ, const QString& text,
                 const std::function<void(bool& cancel)>& cancel = nullptr);
    std::vector<TTreeListItemVerdict>& ExtraFilters() { return fExtraFilters; }
    TTreeListItemVerdict OnFilterItemVisible;
    TTreeListItemBase* FindTag(intptr_t tag) const;
    bool SelectTag(intptr_t tag);
    // The item whose Info (KeyInfo) block the function finds equal (answers 0) to the given
    // block, in the order of the items' walk (children first, the last item first).
    TTreeListItemBase* FindInfo(const void* aInfo, const TTreeListItemDataCompareEvent& aCompare);
    bool SelectInfo(const void* aInfo, const TTreeListItemDataCompareEvent& aCompare);
    TTreeListItemBase* FindKeyInfo(const void* aKeyInfo,
                                   const TTreeListItemDataCompareEvent& aCompare);
    bool SelectKeyInfo(const void* aKeyInfo, const TTreeListItemDataCompareEvent& aCompare);

    // The key info of the top-level items and a record array in both directions. A record
    // size other than the items' key-info size is reported and nothing is copied.
    void UpdateArrayVar(std::span<std::byte> values, int entSize, int entCount,
                        const TArrayEntValidEvent& valid, tUpdateDir dir);

    // A button that runs the action and is enabled while the action is valid.
    TControl* Button(TBaseListviewActions a) const { return fButtons[a]; }
    void SetButton(TBaseListviewActions a, TControl* button);
    TControl* ButtonInsert() const { return Button(lva_Insert); }
    void SetButtonInsert(TControl* b) { SetButton(lva_Insert, b); }
    TControl* ButtonEdit() const { return Button(lva_Edit); }
    void SetButtonEdit(TControl* b) { SetButton(lva_Edit, b); }
    TControl* ButtonDelete() const { return Button(lva_Delete); }
    void SetButtonDelete(TControl* b) { SetButton(lva_Delete, b); }
    TControl* ButtonCopyItem() const { return Button(lva_Copy); }
    void SetButtonCopyItem(TControl* b) { SetButton(lva_Copy, b); }
    void UpdateButtons();
    TNotifyEvent OnUpdateButtons;
    bool EditActionOnDblClick() const { return fEditActionOnDblClick; }
    void SetEditActionOnDblClick(bool v) { fEditActionOnDblClick = v; }
    bool SelectFirstOnFocus() const { return fSelectFirstOnFocus; }
    void SetSelectFirstOnFocus(bool v) { fSelectFirstOnFocus = v; }

    // Keys of an edit placed on the control (the in-list edit): paging and up and down always
    // go to the control, left and right when the caret stands at the edit's start or end. A key
    // handed over is posted to the control and cleared.
    void ProcessKey(int& key, TShiftState shift, TObject* sender);

    // The form wrapper watches the list's changes: it holds OnChangeItems and gives back the
    // handler the list uses from then on.
    TQuorCustomFormWrapper* Wrapper() const { return fWrapper; }
    void SetWrapper(TQuorCustomFormWrapper* w);

    // Article information in the context menu: the item's references starting with "K:" name
    // article keys; each article the finder knows gets an entry handing its key to the host's
    // context-menu callback. Without the callback, the finder or references: no entry.
    bool AllowArticleInfo() const { return fAllowArticleInfo; }
    void SetAllowArticleInfo(bool v) { fAllowArticleInfo = v; }
    std::function<QStringList(TTreeListItemBase*)> OnGetItemReferences;

    TQUORPreview* Preview() const { return fPreview; }
    void SetPreview(TQUORPreview* p);
    uint32_t PreviewInterval() const { return fPreviewInterval; }
    void SetPreviewInterval(uint32_t ms) { fPreviewInterval = ms; }
    virtual void ShowPreview(TTreeListItemBase* item, bool withoutInterval);
    bool PreviewPending() const { return fPreviewTimer.isActive(); }
    // The debounce has run out (the timer calls it).
    void PreviewTimerFired();

    bool AutoSave() const { return fAutoSave; }
    void SetAutoSave(bool v);
    bool AutoSaveItems() const { return fAutoSaveItems; }
    void SetAutoSaveItems(bool v) { fAutoSaveItems = v; }

    TTreeListActionValidEvent OnActionValid;
    TNotifyEvent OnActionInsert;
    TTreeListItemNotify OnActionEdit, OnActionDelete, OnActionCopy;
    TNotifyEvent OnDeleteSelected;
    TNotifyEvent OnChangeItems;
    TNotifyEvent OnLoad;
    TNotifyEvent OnSetNoPreview;
    TTreeListPreviewEvent OnNeedPreview;
    TTreeListFetchDeleteMessage OnGetDeleteRequestMessage;

protected:
    void DoChangeSelection() override;
    void DoItemDblClick(TTreeListItemBase* item) override;
    void DoEnter() override;
    void DoAutoPopupItems(TTreeListItemBase* item, QMenu* menu, bool& handled) override;
    void AdjustExpandBtnSize(QPoint& size) override;
    void DoDrawExpandBtn(TTreeListItemBase* item, QPainter* c, const QRect& r,
                         bool& handled) override;
    virtual void DoChangeItems();
    void DoLoad();
    void Notification(TComponent* component, TOperation operation) override;

private:
    friend class TTreeListItemEditor;
    void SelectFirstSelectable();
    void AddArticleInfo(QMenu* menu, TTreeListItemBase* item);
    std::unique_ptr<TTreeListItemEditor> fItemEditor;
    std::array<QString, kListviewActionCount> fActionCaptions;
    std::array<TShortCut, kListviewActionCount> fActionShortcuts{};
    bool fDontChange = false;
    bool fAutoItemEdit = false;
    bool fDeleteRequest = true;
    int fMaxItems = 0;
    TQuorListViewMultiDeleteInfo fMultideleteInfo = lmvd_none;
    bool fReloadNeeded = false;
    bool fInLoad = false;
    bool fFiltering = false;
    std::vector<TTreeListItemVerdict> fExtraFilters;
    TQUORPreview* fPreview = nullptr;
    QMetaObject::Connection fPreviewWatch;
    uint32_t fPreviewInterval = 200;
    QTimer fPreviewTimer;
    TTreeListItemBase* fPreviewLi = nullptr;
    bool fAutoSave = true;
    bool fAutoSaveItems = false;
    std::vector<std::unique_ptr<TTreeListExtraAction>> fExtraActions;
    std::array<TControl*, kListviewActionCount> fButtons{};
    std::array<QMetaObject::Connection, kListviewActionCount> fButtonWatch;
    bool fEditActionOnDblClick = true;
    bool fSelectFirstOnFocus = true;
    TTreeListItemBase* fContextMenuItem = nullptr;
    bool fShowExpandContextMenuItems = true;
    TQuorCustomFormWrapper* fWrapper = nullptr;
    TNotifyEvent fOwnChangeItems;
    bool fAllowArticleInfo = true;
};

using TQuorTreeListview = TQuorTreeListviewBase;

// The display number of an article key when the program's article file knows the article; none
// otherwise. The program installs it over its article file; unset, no article is known.
using TTreeListArticleFinder = std::function<std::optional<QString>(const QString& key)>;
void SetTreeListArticleFinder(TTreeListArticleFinder finder);

enum class TSortColumnTextBySortIndex { Auto, Yes, No };
enum class TVisualItemStyle { Default, Windows, Office2016 };

// A group ("area") item: open, a full row, bold in its own colour; styled groups of the root
// list are 27 pixels high with their own button, caption font and line, others draw a line
// under their row.
class TQuorAreaItem : public TTreeListItem {
public:
    explicit TQuorAreaItem(TTreeListItemsBase* parent);
    // For Add(caption, factory).
    static TTreeListItemFactory Factory();

    bool IsCheckableItem() const { return fIsCheckable; }
    void SetIsCheckable(bool v);
    TColor LineColor() const { return fLineColor; }
    void SetLineColor(TColor c) { fLineColor = c; }
    bool ShowLine() const { return fShowLine; }
    virtual void SetShowLine(bool v);
    TVisualItemStyle Style() const { return fStyle; }
    void SetStyle(TVisualItemStyle v);
    bool Disabled() const { return fDisabled; }
    void SetDisabled(bool v) { fDisabled = v; }
    TSortColumnTextBySortIndex SortColumnTextBySortIndex() const { return fSortColumnText; }
    void SetSortColumnTextBySortIndex(TSortColumnTextBySortIndex v);
    // A styled group: Windows or Office 2016 look, with its line, in the root list.
    bool Styled() const;

    void AdjustButtonLeft(int& x) override;
    void AdjustHeight(int& height) override;
    // When the group still refuses selection afterwards, its selection is applied anew.
    void SetCanSelect(bool value) override;
    // A right-aligned or centred first column: the group's caption still starts at the left.
    void DoCustomDrawColumn(QPainter* c, TTreeListColumn* column, bool measureOnly, QRect& r,
                            bool& doDefault) override;
    bool IsCheckable(TTreeListColumn*) const override { return fIsCheckable; }
    bool ColTextByColumnIndex() const override;
    void DoCustomDraw(QPainter* c, const QRect& r, bool& doDefault) override;

private:
    TSortColumnTextBySortIndex fSortColumnText = TSortColumnTextBySortIndex::Auto;
    bool fIsCheckable = false;
    TColor fLineColor;
    TColor fLineColorDisabled;
    bool fShowLine = true;
    TVisualItemStyle fStyle = TVisualItemStyle::Default;
    int fBtnLeft = 6;
    bool fDisabled = false;
};
