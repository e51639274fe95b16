/*
 * Runs the generated edit dialog for one tree item and writes the outcome back. EditItemDlg turns
 * the visible columns and the item's data block into a request, wires the optional events into it,
 * and applies texts and record once the dialog is confirmed. Inserting is editing too: a fresh
 * item is added and selected first, then edited, and deleted again on cancel. The insert loop
 * repeats that, and the view's own methods at the end merely forward to the editor.
 */
#include "ui/lists/TreeListItemEditor.h"

#include <QCoreApplication>

#include "platform/vcl/Forms.h"
#include "ui/lists/QUORBaseListItem.h"
#include "ui/lists/QuorTreeListview.h"
#include "ui/lists/TreeListColumns.h"
#include "ui/lists/TreeListItems.h"

bool TTreeListItemEditor::EditItemDlg(TTreeListItemBase* item, bool insert) {
    if (!item) return false;
    TQuorTreeListviewBase& v = fView;
    // Set before OnItemBeginEdit and reset after OnItemEndEdit, so both handlers can ask the
    // editor which item is being edited and whether it is new.
    fEditListItem = item;
    fEditListItemIsInsert = insert;
    if (OnItemBeginEdit) OnItemBeginEdit(&v, item);

    TItemEditRequest r;
    r.Flavour = TItemEditFlavour::TreeList;
    r.List = &v;
    r.Insert = insert;
    r.Kind = AutoItemEditDialogType;
    r.RowTopLeft = v.ItemDisplayRect(item, drBounds).topLeft();
    r.ClientWidth = v.ClientWidth();
    // Maps a dialog column back to its list column, since the request lists visible columns in
    // display order. If column 2 is shown before column 0, the map is {2, 0}, and a text for
    // dialog column 0 goes to list column 2.
    std::vector<int> columnIndex;
    for (TTreeListColumn* col : v.Columns()->VisibleByDisplayOrder()) {
        TItemEditColumn c;
        c.Caption = col->Caption();
        c.Width = col->Width();
        c.Alignment = col->Alignment;
        c.Text = item->GetColText(col->Index());
        r.Columns.push_back(std::move(c));
        columnIndex.push_back(col->Index());
    }
    TTreeListItemsRootBase* root = v.Items();
    const bool keyInfo = DialogEditInfo == eiKeyinfo;
    const int recSize = keyInfo ? root->KeyInfoSize() : root->InfoSize();
    if (recSize > 0) {
        r.Record.resize(size_t(recSize));
        if (keyInfo)
            item->GetKeyInfo(r.Record.data());
        else
            item->GetInfo(r.Record.data());
    }
    TForm* parentForm = GetParentForm(&v);
    const QString formName = parentForm ? parentForm->Name() : QString();
    r.FromLast = FromLast;
    if (FromLast) TakeLastValues(r, formName, v.Name(), StoreLast, fLastPtr, recSize);
    if (OnItemCreateComponent)
        r.OnCreateComponent = [&](int col, TQuorSizedDialogForm* f, TQuorCustomFormWrapper* w,
                                  const QRect& rect, bool& dontCreate, TComponent*& comp) {
            OnItemCreateComponent(&v, item, columnIndex[size_t(col)], f, w, rect, dontCreate, comp);
        };
    if (OnItemCreateEdits)
        r.OnCreateEdits = [&](int col, TQuorSizedDialogForm* f, TQuorCustomFormWrapper* w,
                              const QRect& rect, bool& dontEdit, TControl*& edit) {
            OnItemCreateEdits(&v, item, columnIndex[size_t(col)], f, w, rect, dontEdit, edit);
        };
    r.OnAdjustEditWidth = OnAdjustEditWidth;
    if (OnItemCreateDialog)
        r.OnCreateDialog = [&](TQuorSizedDialogForm* f, TQuorPanel* panel, int left, int top,
                               int right, TQuorCustomFormWrapper* w) {
            OnItemCreateDialog(&v, item, f, panel, left, top, right, w);
        };
    if (OnItemUpdateValues)
        r.OnUpdateValues = [&](tUpdateDir dir, std::span<std::byte> e, bool& result) {
            OnItemUpdateValues(&v, item, dir, e, result);
        };
    r.OnForm = [this](TQuorSizedDialogForm* f) { fEditForm = f; };

    const TItemEditResult result = RunItemEditDialog(r);
    if (result.Confirmed) {
        v.BeginUpdate();
        for (const auto& [col, text] : result.Texts) {
            const int index = columnIndex[size_t(col)];
            // Column 0 is the caption, column n is sub-item n - 1. A text whose sub-item does not
            // exist is dropped.
            if (index == 0)
                item->SetCaption(text);
            else if (item->HasSubItems() && index - 1 < item->SubItems()->Count())
                item->SetColText(index, text);
        }
        // The block is copied by size alone, so a record of another length is left out instead of
        // being read past its end.
        if (recSize > 0 && int(result.Record.size()) == recSize) {
            if (keyInfo)
                item->SetKeyInfo(result.Record.data());
            else
                item->SetInfo(result.Record.data());
            if (FromLast) KeepLastValues(formName, v.Name(), StoreLast, fLastPtr, result.Record);
        }
        v.EndUpdate();
        v.PartsChanged({TTreeListPart::Repaint, TTreeListPart::Sort});
        item->MakeVisible(false);
        v.DoChangeItems();
    }
    if (OnItemEndEdit) OnItemEndEdit(&v, item);
    fEditListItem = nullptr;
    fEditListItemIsInsert = false;
    return result.Confirmed;
}

bool TTreeListItemEditor::EditSelectedDlg() {
    TTreeListItemBase* item = fView.Selected();
    return item && EditItemDlg(item, false);
}

bool TTreeListItemEditor::InsertItemDlg(TTreeListItemBase*& item, TTreeListItemsBase* parent) {
    TQuorTreeListviewBase& v = fView;
    TTreeListItemsBase* list = parent ? parent : v.Items();
    TTreeListItemBase* remembered = v.Selected();
    item = list->Add();
    // Creates the sub-items up front, because EditItemDlg stores texts just for existing ones.
    // Four columns give three sub-items, for columns 1 to 3.
    for (int i = 1; i < v.Columns()->Count(); ++i) item->SubItems()->Add();
    // Clears the old selection first; with multi-select, selecting the new item would otherwise
    // add to it.
    v.Items()->SetSelected(nullptr);
    v.SetSelected(item);
    item->MakeVisible(false);
    v.SetFocusedItem(item);
    if (EditItemDlg(item, true)) return true;
    // Cancelled: the caller's pointer is cleared with the item, and the former selection returns.
    // If nothing is selected after that, the first visible item that can be selected and focused
    // takes over.
    item->Delete();
    item = nullptr;
    v.SetSelected(remembered);
    if (v.Items()->SelCount() == 0 && v.Items()->Count() > 0)
        if (TTreeListItemBase* first = v.Items()->GetFirst(true, true, true)) v.SetSelected(first);
    return false;
}

bool TTreeListItemEditor::InsertItemDlg(TTreeListItemsBase* parent) {
    TTreeListItemBase* item = nullptr;
    return InsertItemDlg(item, parent);
}

void TTreeListItemEditor::InsertLoop(int maxItems) {
    // Cleared at the start so an abort of an earlier loop has no effect. The dialog comes first in
    // the condition, so one is shown even when maxItems is already reached.
    fAbortInsertItemLoop = false;
    while (InsertItemDlg(nullptr) && InsertItemLoop && !fAbortInsertItemLoop &&
           !(maxItems > 0 && fView.Items()->Count() >= maxItems)) {
    }
}

// The tree list view's entry points.
bool TQuorTreeListviewBase::EditItemDlg(TTreeListItemBase* item, bool insert) {
    return fItemEditor->EditItemDlg(item, insert);
}

bool TQuorTreeListviewBase::EditSelectedDlg() { return fItemEditor->EditSelectedDlg(); }

bool TQuorTreeListviewBase::InsertItemDlg(TTreeListItemBase*& item, TTreeListItemsBase* parent) {
    return fItemEditor->InsertItemDlg(item, parent);
}

bool TQuorTreeListviewBase::InsertItemDlg(TTreeListItemsBase* parent) {
    return fItemEditor->InsertItemDlg(parent);
}
