// The list view's standard row actions, their controls, keys, context menu and data clipboard.
// Placeholders until the actions are built: nothing is valid, nothing runs.
#include "ui/lists/QUORBaseListView.h"

void TQUORBaseListView::InitActionCaptions() {}

bool TQUORBaseListView::ActionIsValid(TBaseListviewActions, bool) { return false; }

bool TQUORBaseListView::ActionIsPresent(TBaseListviewActions action) {
    return ActionIsValid(action, false);
}

void TQUORBaseListView::RunAction(TBaseListviewActions) {}

void TQUORBaseListView::UpdateActionControls() {
    if (OnUpdateButtons) OnUpdateButtons(this);
}

void TQUORBaseListView::RebuildToolbar() {}

void TQUORBaseListView::CheckAll(bool checked) {
    if (!Items()) return;
    BeginUpdate();
    for (int i = 0; i < Items()->count(); ++i) Items()->GetItem(i)->SetChecked(checked);
    EndUpdate();
}

void TQUORBaseListView::PopupContextMenu(const QPoint& mousePos) { DoContextPopup(mousePos); }

bool TQUORBaseListView::DoContextPopup(const QPoint&) { return false; }

bool TQUORBaseListView::HasClipboardEntries() { return false; }

std::vector<QByteArray> TQUORBaseListView::GetClipboardEntries() { return {}; }

QString TQUORBaseListView::GetClipboardName() const { return Name() + FClipboardID; }

bool TQUORBaseListView::LookUp(const QString&) { return false; }

void TQUORBaseListView::ProcessKey(int&, TShiftState) {}
void TQUORBaseListView::ProcessKeyDown(int&, TShiftState) {}
void TQUORBaseListView::ProcessKeyUP(int&, TShiftState) {}

void TQUORBaseListView::SetButton(TBaseListviewActions action, TQuorWinBitBtn* button) {
    FButtons[action] = button;
}

void TQUORBaseListView::SetMenu(TBaseListviewActions action, TMenuItem* item) {
    FMenus[action] = item;
}

void TQUORBaseListView::SetToolbar(TWinControl* v) { FToolbar = v; }

void TQUORBaseListView::SetLookUpEdit(TQuorWinEdit* v) { FLookUpEdit = v; }

void TQUORBaseListView::SetDontChange(bool v) { fDontChange = v; }

void TQUORBaseListView::SetAutoItemEdit(bool v) { FAutoItemEdit = v; }

void TQUORBaseListView::SetAutoItemClipboard(bool v) {
    FAutoItemClipboard = v;
    if (v) SetMultiSelect(true);
}

void TQUORBaseListView::KeyDown(int& key, TShiftState shift) { TControl::KeyDown(key, shift); }

void TQUORBaseListView::KeyPress(int& key) { TControl::KeyPress(key); }
