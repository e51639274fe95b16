#pragma once
// QuorBaseGroupListCombo: the combo whose drop-down shows the framework tree list with
// grouped, optionally multi-column entries, type-ahead search, optional filtering while
// typing, optional item check boxes and an optional preview of the highlighted entry.
//
// The combo owns one tree list for its whole life. While the drop-down is open the tree list
// fills it; while closed it has no parent and keeps its items, selection and filter. The
// drop-down shrinks to its content, keeps itself on the monitor (above the combo near the
// bottom edge, moved left near the right edge) and shows the preview beside it or inside.

#include <functional>

#include "ui/combos/QuorCombo.h"
#include "ui/lists/QuorTreeListview.h"

enum TListComboPreviewPosition { ppRightLeft, ppBottomTop };

// A load deferred by SelectOrAddTemporary until the list is first needed.
struct TTempItemInfo {
    TNotifyEvent OnLoad;
    TTreeDataCompareEvent OnCompare;
};

class TQuorBaseGroupListCombo : public TQuorCombo {
public:
    explicit TQuorBaseGroupListCombo(TComponent* AOwner);
    ~TQuorBaseGroupListCombo() override;

    // The tree list (owned; parented into the drop-down only while open).
    TQuorTreeListview* Tree() const { return fTree; }
    TTreeListItemsRootBase* Items() const;
    TTreeListColumns* Columns() const;
    int InfoSize() const;
    void SetInfoSize(int value);
    int KeyInfoSize() const;
    void SetKeyInfoSize(int value);
    TTreeListImages* ImageList() const;
    void SetImageList(TTreeListImages* value);
    bool ShowItemCheckbox() const;
    void SetShowItemCheckbox(bool value);
    bool ShowColumnHeaders() const { return fShowColumnHeaders; }
    void SetShowColumnHeaders(bool value);
    bool SortColumnClick() const;
    void SetSortColumnClick(bool value);

    TTreeListItemBase* Selected() const;
    virtual void SetSelected(TTreeListItemBase* item);
    // -1 without a selection; writing selects the first selectable item with that tag.
    intptr_t SelectedTag() const;
    void SetSelectedTag(intptr_t value);
    void SelectItem(TTreeListItemBase* item, bool UpdateText);
    // When nothing is selected, the first entry.
    void SelectFirst();
    // The first visible entry, depth first through open and closed groups, whose caption
    // starts with the text (case-insensitive); its caption in caption.
    TTreeListItemBase* FindItemByPrefix(const QString& text, QString& caption) const;
    // Selects the entry with the key info; while the list is not loaded yet, adds a
    // placeholder entry and defers the load to aOnLoad.
    TTreeListItemBase* SelectOrAddTemporary(
        const QString& aCaption, const void* aKeyInfo, const TTreeListItemFactory& aItemClass,
        TNotifyEvent aOnLoad, TTreeDataCompareEvent aKeyInfoCompare,
        std::function<bool(const TTreeListItemBase*)> aIsClass = nullptr);
    // The list reloads through OnLoad when next needed.
    void ReLoadNeeded();
    class TQuorBaseTreeListComboDropdownWnd* GetDropDownWnd() const;

    bool AutoPreview() const { return fAutoPreview; }
    void SetAutoPreview(bool value);
    bool AutoSelectFirst() const { return fAutoSelectFirst; }
    void SetAutoSelectFirst(bool value) { fAutoSelectFirst = value; }
    bool FilterList() const { return fFilterList; }
    virtual void SetFilterList(bool value);
    bool DropDownOnKeyPressed() const { return fDropDownOnKeyPressed; }
    void SetDropDownOnKeyPressed(bool value) { fDropDownOnKeyPressed = value; }
    bool SelectFirstOnFilter() const { return fSelectFirstOnFilter; }
    void SetSelectFirstOnFilter(bool value) { fSelectFirstOnFilter = value; }
    TListComboPreviewPosition PreviewPosition() const { return fPreviewPosition; }
    void SetPreviewPosition(TListComboPreviewPosition value) { fPreviewPosition = value; }
    int PreviewWidth() const { return fPreviewWidth; }
    void SetPreviewWidth(int value) { fPreviewWidth = value; }
    int PreviewHeight() const { return fPreviewHeight; }
    void SetPreviewHeight(int value) { fPreviewHeight = value; }
    // Entries are measured for the drop-down width only up to this many (negative: always).
    int DropdownWidthMaxItems() const { return fDropDownWidthMaxItems; }
    void SetDropdownWidthMaxItems(int value) { fDropDownWidthMaxItems = value; }
    // A key asked for filtering: the next change of the text filters.
    bool FilterPending() const { return fJetztFiltern; }

    void Clear() override;
    void BeginUpdate() override;
    void EndUpdate() override;
    void DropDown() override;
    void DropUp(bool Abort) override;
    void EditKeyPress(int& Key) override;
    void EditKeyDown(int& Key, TShiftState Shift) override;

    TTreeListItemColumnEvent OnCheckboxClick;
    TTreeListItemCheckColumnEvent OnIsCheckboxEnabled;
    TTreeListItemPopupEvent OnAutoPopupItems;
    // Fills the list when the tree list asks for its items.
    TNotifyEvent OnLoad;
    TTreeListPreviewEvent OnNeedPreview;

    // The width the drop-down takes for the entries (0 when they are not measured).
    int MeasureEntriesWidth() const;

protected:
    virtual void DoAutoPopup(TTreeListItemBase* aItem, QMenu* aPopupmenu);
    virtual void TreeActionEdit(TTreeListItemBase* aItem);
    virtual void TreeDeletion(TTreeListItemBase* aItem) { (void)aItem; }
    virtual void TreeSetSelected(TTreeListItemBase* aItem);
    virtual void TreeIsSelectAllowed(TTreeListItemBase* aItem, bool& Allowed);
    virtual void DoCheckboxClick(TTreeListItemBase* aItem, TTreeListColumn* aColumn);
    virtual void DoIsCheckboxEnabled(TTreeListItemBase* aItem, TTreeListColumn* aColumn,
                                     bool& aResult);
    virtual void LoadItems();
    // The text type-ahead completes with.
    virtual QString GetItemText(TTreeListItemBase* item) const;
    virtual bool CanFilter() const { return true; }
    virtual bool AcceptFilterItem(TTreeListItemBase* item) const {
        (void)item;
        return true;
    }
    virtual void DoNeedPreview(TTreeListItemBase* aItem, TQUORPreview* aPreview, bool& aHandled);

    void CreateDropDownWnd() override;
    void DoMouseWheel(TObject* Sender, TShiftState Shift, int WheelDelta, QPoint MousePos,
                      bool& Handled) override;
    void Change() override;
    void DoExitCombo() override;

    TQuorTreeListview* fTree = nullptr;
    bool fJetztFiltern = false;

private:
    friend class TQuorBaseTreeListComboDropdownWnd;
    void MoveInDropDown(bool down);

    TTempItemInfo fTempItemInfo;
    bool fHasTempItem = false;
    bool fAutoPreview = false;
    bool fAutoSelectFirst = false;
    bool fFilterList = false;
    bool fDropDownOnKeyPressed = true;
    TListComboPreviewPosition fPreviewPosition = ppRightLeft;
    int fPreviewWidth = 220;
    int fPreviewHeight = 220;
    bool fSelectFirstOnFilter = true;
    bool fShowColumnHeaders = false;
    int fDropDownWidthMaxItems = 19;
    int fHoldReload = 0;
};

class TQuorBaseTreeListComboDropdownWnd : public TQuorComboDropdownWnd {
public:
    TQuorBaseTreeListComboDropdownWnd(TQuorCombo* ACombo, TQuorTreeListview* aListview);

    bool GetDroppedDown() const override { return fDroppedDown && fDropDownFinished; }
    void WndDropDownAtPos(QPoint Pos, int AWidth, bool DoShow, int AHeight) override;
    TQuorTreeListview* Listview() const { return fListview; }
    // Widen once by a scroll bar when the items do not fit.
    bool AddVScrollSpaceIfNeeded() const { return fAddVScrollSpaceIfNeeded; }
    void SetAddVScrollSpaceIfNeeded(bool value) { fAddVScrollSpaceIfNeeded = value; }

    // The preview of the highlighted entry: inside the window for tool-window combos, else
    // the floating preview form beside it.
    void ShowPreview();
    void HidePreview();
    // After a preview request: the floating preview shows when it has content, else hides.
    void PreviewChanged(TQUORPreview* preview);
    // Puts the floating preview beside the window on the window's monitor.
    void PlacePreview();

private:
    bool fDropDownFinished = false;
    TQuorTreeListview* fListview;
    bool fAddVScrollSpaceIfNeeded = false;
};

// Where the drop-down of a combo stands on its monitor: above the combo when it would reach
// within 30 pixels of the monitor's bottom (shortened to 5 above the monitor's top when even
// that does not fit), and moved left when it would pass the monitor's right edge.
// P is the combo's bottom-left corner on the screen; answers the window's bounds.
QRect PlaceDropDownOnMonitor(const QRect& window, QPoint P, int comboWidth, int comboHeight,
                             const QRect& monitor);
// Where the floating preview of a drop-down stands on the drop-down's monitor.
QRect PlaceFloatingPreview(const QRect& dropDown, QSize preview, TListComboPreviewPosition pos,
                           int comboScreenTop, int comboHeight, const QRect& monitor);
