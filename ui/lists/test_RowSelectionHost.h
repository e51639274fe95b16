// A stand-in list view for tests and benchmarks of the row collection: it keeps its selection
// by row number, as the platform list does, and answers everything else plainly.
#pragma once

#include <QString>
#include <set>

#include "ui/lists/QUORBaseListItems.h"

// Selection lives in `rows` as plain numbers, and items are looked up through `items` only when it
// is saved or restored. A reorder in between therefore leaves the numbers pointing at whatever
// items now stand there, unless the items were saved before it and restored after.
class TRowSelectionHost : public TQUORListViewHost {
public:
    // Not owned here; must be set before saving a non-empty selection or restoring a non-empty
    // list, since both dereference it.
    TQUORBaseListItems* items = nullptr;
    std::set<int> rows;  // selected row numbers
    bool multi = true;
    QString name = QStringLiteral("lvTest");

    QString Name() const override { return name; }
    QPoint ItemPosition(TQUORBaseListItem*) override { return {}; }
    void ItemMakeVisible(TQUORBaseListItem*, bool) override {}
    void ItemUpdate(TQUORBaseListItem*) override {}
    void ShowItemPreview(TQUORBaseListItem*) override {}
    bool EditItemDlg(TQUORBaseListItem*, bool) override { return false; }
    void ItemDeleted(TQUORBaseListItem*) override {}
    void ItemCheckedChanged(TQUORBaseListItem*) override {}
    bool MultiSelect() const override { return multi; }
    bool HasItemNeedData() const override { return false; }
    void ItemNeedData(TQUORBaseListItem*) override {}
    // The set iterates in ascending order, so rows selected as 5, then 2, come back as the items
    // of row 2, then row 5.
    std::vector<TQUORBaseListItem*> SelectedSave() override {
        std::vector<TQUORBaseListItem*> r;
        for (int row : rows) r.push_back(items->GetRealItem(row));
        return r;
    }
    // Adds to the current selection: with row 0 selected, restoring an item now at row 2 gives {0,
    // 2}. Call ClearSelection first to replace it.
    void SelectedRestore(const std::vector<TQUORBaseListItem*>& list) override {
        for (auto* item : list) rows.insert(items->IndexOf(item));
    }
    void ClearSelection() override { rows.clear(); }
    int ColumnCount() const override { return 4; }
    // The result is an empty function for every column, so callers must test it before calling.
    std::function<int(TQUORBaseListItem*, TQUORBaseListItem*)> ColumnSortCompare(int) override {
        return nullptr;
    }
    int FirstColumnWidth() const override { return 100; }
    int TextHeight() const override { return 13; }
    void HookFormClose(std::function<void()>) override {}
    void UnhookFormClose() override {}
    void ShowEditor(QWidget*) override {}
    void FocusView() override {}
    void SelectItem(TQUORBaseListItem*) override {}
};
