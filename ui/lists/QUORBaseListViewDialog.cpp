// The list view's generated edit dialog: the view describes its item and columns, the dialog
// of ItemEditDialog runs, and a confirmed result goes back into the item.
#include <QCoreApplication>

#include "platform/vcl/Forms.h"
#include "ui/forms/QuorDialogForm.h"
#include "ui/lists/QUORBaseListView.h"

namespace {
// Gives an empty name when the control sits on no form. EditItemDlg and ClearLastStore both use it
// with the view's name to address the stored last values, so the two must go on building the key
// alike.
QString ParentFormName(QWidget* control) {
    TForm* form = GetParentForm(control);
    return form ? form->Name() : QString();
}
}  // namespace

// Runs one edit from begin to end and tells whether it was confirmed. The callbacks put into the
// request refer to locals of this method, so they may be called during RunItemEditDialog but not
// kept beyond it. The fEdit members describe the running edit and are reset at the end.
bool TQUORBaseListView::EditItemDlg(TQUORBaseListItem* item, bool insert) {
    if (!item || !Items()) return false;
    fEditListitem = item;
    fEditListitemIsInsert = insert;
    if (OnItemBeginEdit) OnItemBeginEdit(item);
    // Remembered from before the edit: if the index differs afterwards, sorting has moved the item
    // and the whole viewport is repainted instead of the one row.
    const int index = Items()->IndexOf(item);
    const int row = RowOf(item);
    const QRect rowRect = row >= 0 ? visualRect(RowModel()->index(row, 0)) : QRect();

    TItemEditRequest r;
    r.Flavour = TItemEditFlavour::ListView;
    r.List = this;
    r.Item = item;
    r.Insert = insert;
    r.Kind = FAutoEditDialogType;
    r.RowTopLeft = viewport()->mapTo(this, QPoint(0, rowRect.top()));
    r.ClientWidth = viewport()->width();
    r.Checkboxes = Checkboxes();
    r.RowTextLeft = 0;
    r.EditDlgVertical = FEditDlgVertical;
    r.IsAutoeditControlSizeLimited = fIsAutoeditControlSizeLimited;
    for (int i = 0; i < ColumnCount(); ++i) {
        TItemEditColumn c;
        c.Caption = ColumnCaption(i);
        c.Visible = ColumnIsVisible(i);
        c.Width = c.Visible ? ColumnGetWidth(i) : 0;
        c.Alignment = i == 0 ? fFirstColumnAlignment : ColumnAlignment(i);
        // Column 0 is the item's own text and column i is sub item i - 1, so column 2 reads
        // SubItems()[1]. A row with fewer sub items gives an empty text for the rest.
        c.Text = i == 0 ? item->Text()
                        : (i - 1 < item->SubItems().Count() ? item->SubItems()[i - 1] : QString());
        c.Handler = ColumnEditHandler(i);
        r.Columns.push_back(std::move(c));
    }
    const bool keyInfo = fDialogEditInfo == eiKeyinfo;
    const int recSize = keyInfo ? Items()->KeyInfoSize() : Items()->InfoSize();
    if (recSize > 0) {
        // The buffer has exactly the size the collection states for its key info or info, and the
        // item fills it. With a size of 0 the request carries no record.
        r.Record.resize(size_t(recSize));
        if (keyInfo)
            item->GetKeyInfo(r.Record.data());
        else
            item->GetInfo(r.Record.data());
    }
    if (keyInfo && Items()->OnCloneKeyInfo) r.CloneRecord = Items()->OnCloneKeyInfo;
    const QString formName = ParentFormName(this);
    r.FromLast = FFromLast;
    // Comes after the item's own texts and record are in the request, so the last values are
    // applied to a complete request.
    if (FFromLast) TakeLastValues(r, formName, Name(), FStoreLast, fLastPtr, recSize);
    if (OnItemCreateComponent)
        r.OnCreateComponent = [&](int col, TQuorSizedDialogForm* f, TQuorCustomFormWrapper* w,
                                  const QRect& rect, bool& dontCreate, TComponent*& comp) {
            OnItemCreateComponent(this, item, col, f, w, rect, dontCreate, comp);
        };
    if (OnItemCreateEdits)
        r.OnCreateEdits = [&](int col, TQuorSizedDialogForm* f, TQuorCustomFormWrapper* w,
                              const QRect& rect, bool& dontEdit, TControl*& edit) {
            OnItemCreateEdits(this, item, col, f, w, rect, dontEdit, edit);
        };
    r.OnAdjustEditWidth = OnAdjustEditWidth;
    if (OnItemRenameEdits)
        r.OnRenameEdits = [&](int col, QString& caption) {
            OnItemRenameEdits(this, item, col, caption);
        };
    if (OnItemCreateDialog)
        r.OnCreateDialog = [&](TQuorSizedDialogForm* f, TQuorPanel* panel, int left, int top,
                               int right, TQuorCustomFormWrapper* w) {
            OnItemCreateDialog(this, item, f, panel, left, top, right, w);
        };
    if (OnItemUpdateValues)
        r.OnUpdateValues = [&](tUpdateDir dir, std::span<std::byte> e, bool& result) {
            OnItemUpdateValues(this, item, dir, e.data(), result);
        };
    // Keeps the open form within reach of AbortEditDlg while the dialog runs.
    r.OnForm = [this](TQuorSizedDialogForm* f) { fEditform = f; };

    const TItemEditResult result = RunItemEditDialog(r);
    if (result.Confirmed) {
        item->Temporary = false;
        Items()->SetSortUp(Items()->SortUp());  // a changed row may belong elsewhere now
        for (const auto& [col, text] : result.Texts) {
            if (col == 0)
                item->SetText(text);
            else if (col - 1 < item->SubItems().Count())
                item->SubItems().SetStrings(col - 1, text);
        }
        // A record of another size than the one requested is not written back, since the item
        // takes a bare pointer without a length.
        if (recSize > 0 && int(result.Record.size()) == recSize) {
            if (keyInfo)
                item->SetkeyInfo(result.Record.data());
            else
                item->SetInfo(result.Record.data());
            if (FFromLast) KeepLastValues(formName, Name(), FStoreLast, fLastPtr, result.Record);
        }
        ItemUpdate(item);
        DoChangeItems();
        if (Items()->IndexOf(item) != index) viewport()->update();
    }
    // Runs after a cancelled edit as well, so it pairs with OnItemBeginEdit; the same holds for
    // EditFinished on the visible columns below.
    if (OnItemEndEdit) OnItemEndEdit(item);
    for (int i = 0; i < ColumnCount(); ++i)
        if (ColumnIsVisible(i))
            if (IColumnEditHandlerPtr h = ColumnEditHandler(i)) h->EditFinished();
    fEditListitem = nullptr;
    fEditListitemIsInsert = false;
    fEditform = nullptr;
    return result.Confirmed;
}

bool TQUORBaseListView::EditSelectedDlg() {
    TQUORBaseListItem* item = GetSelected();
    return item && EditItemDlg(item, false);
}

// Puts a real row into the list first and then edits it. Confirmed, the row stays and is returned
// through item; cancelled, it is deleted again and item remains null.
bool TQUORBaseListView::InsertItemDlg(TQUORBaseListItem*& item) {
    item = nullptr;
    if (!Items()) return false;
    TQUORBaseListItem* remembered = GetSelected();
    TQUORBaseListItem* added = Items()->Add();
    added->Temporary = true;
    // Gives the new row a sub item for each column after the first. Without them EditItemDlg would
    // drop the texts entered there, because it writes back to existing sub items only.
    added->SetColCount(std::max(0, ColumnCount() - 1));
    if (MultiSelect()) DeselectAll();
    SetSelected(added);
    ItemMakeVisible(added, false);
    QCoreApplication::processEvents();
    if (EditItemDlg(added, true)) {
        item = added;
        return true;
    }
    Items()->Delete(added);
    QCoreApplication::processEvents();
    SetSelected(remembered);
    // When the remembered row cannot be selected again, or there was none, the last row takes its
    // place: with 4 rows left that is row 3.
    if (!GetSelected() && PlatformCount() > 0) SetSelected(ItemAtRow(PlatformCount() - 1));
    return false;
}

bool TQUORBaseListView::InsertItemDlg() {
    TQUORBaseListItem* item = nullptr;
    return InsertItemDlg(item);
}

// Closes an open edit form with mrAbort and stops the insert loop as well; AbortInsertItemLoop
// does the second part alone.
void TQUORBaseListView::AbortEditDlg() {
    if (fEditform) fEditform->SetModalResult(mrAbort);
    fActions->AbortInsertItemLoop();
}

void TQUORBaseListView::AbortInsertItemLoop() { fActions->AbortInsertItemLoop(); }

void TQUORBaseListView::ClearLastStore() { DeleteLastStore(ParentFormName(this), Name()); }

void TQUORBaseListView::InitializeColumns() {
    for (int i = 0; i < ColumnCount(); ++i)
        if (auto* init = dynamic_cast<IColumnInitialize*>(ColumnEditHandler(i).get()))
            init->InitializeColumn(i);
}
