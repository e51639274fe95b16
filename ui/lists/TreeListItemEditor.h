#pragma once
// TreeListItemEditor: the framework tree list view's generated edit dialog for one item and
// its insert loop, over the dialog the list view uses too (ItemEditDialog): one editor per
// visible column over the item's row or stacked in a separate window, the item's key-info or
// info block edited through the dialog form's record cycle, the last accepted record kept.

#include <QByteArray>
#include <functional>

#include "ui/lists/ItemEditDialog.h"

class TQuorTreeListviewBase;
class TTreeListItemBase;
class TTreeListItemsBase;

using TTreeListItemCreateComponentEvent = std::function<void(
    TObject* sender, TTreeListItemBase* item, int column, TQuorSizedDialogForm* dialog,
    TQuorCustomFormWrapper* wrapper, const QRect& r, bool& dontCreate, TComponent*& comp)>;
using TTreeListItemCreateEditsEvent = std::function<void(
    TObject* sender, TTreeListItemBase* item, int column, TQuorSizedDialogForm* dialog,
    TQuorCustomFormWrapper* wrapper, const QRect& r, bool& dontEdit, TControl*& edit)>;
using TTreeListItemCreateDialogEvent = std::function<void(
    TObject* sender, TTreeListItemBase* item, TQuorSizedDialogForm* dialog, TQuorPanel* panel,
    int clientLeft, int clientTop, int clientRight, TQuorCustomFormWrapper* wrapper)>;
using TTreeListItemUpdateValueEvent =
    std::function<void(TObject* sender, TTreeListItemBase* item, tUpdateDir dir,
                       std::span<std::byte> e, bool& result)>;
using TTreeListItemEditEvent = std::function<void(TObject* sender, TTreeListItemBase* item)>;

class TTreeListItemEditor {
public:
    explicit TTreeListItemEditor(TQuorTreeListviewBase& view) : fView(view) {}

    // True when the user confirmed.
    bool EditItemDlg(TTreeListItemBase* item, bool insert);
    // False without a selection.
    bool EditSelectedDlg();
    // A new item in parent (the root when none), edited; removed again when cancelled.
    bool InsertItemDlg(TTreeListItemBase*& item, TTreeListItemsBase* parent);
    bool InsertItemDlg(TTreeListItemsBase* parent);
    // The insert action's loop: dialogs while confirmed, InsertItemLoop is on, not aborted
    // and fewer than maxItems (above 0) items exist.
    void InsertLoop(int maxItems);
    void AbortInsertItemLoop() { fAbortInsertItemLoop = true; }

    TQuorSizedDialogForm* EditForm() const { return fEditForm; }
    TTreeListItemBase* EditListItem() const { return fEditListItem; }
    bool EditListItemIsInsert() const { return fEditListItemIsInsert; }

    TQuorAutoEditDlgType AutoItemEditDialogType = TQuorAutoEditDlgType::Auto;
    tQuorDialogEditInfo DialogEditInfo = eiKeyinfo;
    bool FromLast = false;
    bool StoreLast = false;
    bool InsertItemLoop = false;

    TTreeListItemEditEvent OnItemBeginEdit, OnItemEndEdit;
    TTreeListItemCreateComponentEvent OnItemCreateComponent;
    TTreeListItemCreateEditsEvent OnItemCreateEdits;
    std::function<bool(int column, int& width)> OnAdjustEditWidth;
    TTreeListItemCreateDialogEvent OnItemCreateDialog;
    TTreeListItemUpdateValueEvent OnItemUpdateValues;

private:
    TQuorTreeListviewBase& fView;
    TQuorSizedDialogForm* fEditForm = nullptr;
    TTreeListItemBase* fEditListItem = nullptr;
    bool fEditListItemIsInsert = false;
    bool fAbortInsertItemLoop = false;
    QByteArray fLastPtr;
};
