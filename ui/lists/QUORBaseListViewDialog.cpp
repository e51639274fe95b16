// The list view's generated edit dialog. Placeholders until the dialog is built.
#include "ui/lists/QUORBaseListView.h"

bool TQUORBaseListView::EditItemDlg(TQUORBaseListItem*, bool) { return false; }

bool TQUORBaseListView::EditSelectedDlg() {
    TQUORBaseListItem* item = GetSelected();
    return item && EditItemDlg(item, false);
}

bool TQUORBaseListView::InsertItemDlg(TQUORBaseListItem*& item) {
    item = nullptr;
    return false;
}

bool TQUORBaseListView::InsertItemDlg() {
    TQUORBaseListItem* item = nullptr;
    return InsertItemDlg(item);
}

void TQUORBaseListView::AbortEditDlg() { fAbortInsertItemLoop = true; }

void TQUORBaseListView::AbortInsertItemLoop() { fAbortInsertItemLoop = true; }

void TQUORBaseListView::ClearLastStore() { fLastPtr.clear(); }
