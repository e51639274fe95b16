#pragma once
// The two lists of the main window. The article list holds one row per record number and
// reads a row's texts only when the row is first painted; it sorts by keys read once per
// column (under the status window when that takes long), so a supplier of 100,000 articles is
// listed without reading them all. The colour list shows the chosen article's colours with a
// swatch of their screen colour.

#include <QTimer>
#include <functional>
#include <vector>

#include "app/WorkbenchData.h"
#include "ui/lists/QUORBaseListView.h"

// Milliseconds before the status window of a long load shows itself (the status window's
// 1500 by default).
extern int WbStatusWaitTime;
// Called with the status window of every long load once it is set up (the screenshots use it).
class TWinStatus;
extern std::function<void(TWinStatus& status)> OnWbLongLoad;

// Widens the columns narrower than their titles in the font the list now has.
void WbFitColumnsToTitles(TQUORBaseListView& list);

class TWbArticleList : public TQUORListView {
public:
    TWbArticleList(TComponent* owner, QWidget* parent, TWorkbenchData& data);

    // Lists the records (in the list's sort order); the selection goes.
    void SetRecords(const std::vector<int32_t>& records);
    // The records in the order shown.
    std::vector<int32_t> Records() const;
    int32_t SelectedRecord() const;
    bool SelectRecord(int32_t record);
    // Type-ahead: the first row from the selection on whose number starts with the text
    // typed so far (a pause of a second starts a new text).
    bool TypeAhead(const QString& typed);
    // Fired when the selected row changes.
    std::function<void()> OnChosen;
    // True when the last sort was cut short by the user.
    bool SortAborted() const { return fSortAborted; }

    // The rows' texts are read when painted, never all at once for a sort or a filter.
    bool HasItemNeedData() const override { return false; }
    std::function<int(TQUORBaseListItem*, TQUORBaseListItem*)> ColumnSortCompare(
        int column) override;

protected:
    void KeyPress(int& key) override;

private:
    void FillRow(TQUORBaseListItem* item);
    void ReadSortKeys(int column);
    // Puts the records in the order of their numbers' values.
    void OrderByNumber();

    TWorkbenchData& fData;
    std::vector<int32_t> fRecords;  // by Tag2, the row's place when listed
    int fKeysColumn = -1;
    std::vector<TWorkbenchData::TSortKey> fKeys;  // by Tag2
    bool fSortAborted = false;
    QString fTyped;
    QTimer fTypedTimer;
};

class TWbColourList : public TQUORListView {
public:
    TWbColourList(TComponent* owner, QWidget* parent);
    void SetColours(const std::vector<TWbColour>& colours);
    int RowCount();
    QString RowText(int row, int column);

protected:
    // Focused without a chosen row, the list would show no sign of the focus: its first row
    // is chosen.
    void focusInEvent(QFocusEvent* e) override;
};
