#pragma once
// The two lists of the main window: the articles of the chosen supplier (one row per record
// number, its texts read when the row is first shown) and the chosen article's colours.

#include <functional>
#include <vector>

#include "app/WorkbenchData.h"
#include "ui/lists/QuorTreeListview.h"

class TWbArticleList : public TQuorTreeListviewBase {
public:
    TWbArticleList(TComponent* owner, TWorkbenchData& data);

    // Shows the records in the list's sort order; the selection goes.
    void SetRecords(std::vector<int32_t> records);
    // The records in the order shown.
    const std::vector<int32_t>& Records() const { return fShown; }
    int32_t SelectedRecord() const;
    bool SelectRecord(int32_t record);
    // Fired when the selected row changes (by the user or by SelectRecord).
    std::function<void()> OnChosen;

protected:
    void DoChangeSelection() override;

private:
    void Fill();
    TWorkbenchData& fData;
    std::vector<int32_t> fShown;
};

class TWbColourList : public TQuorTreeListviewBase {
public:
    explicit TWbColourList(TComponent* owner);
    void SetColours(const std::vector<TWbColour>& colours);
    int RowCount();
    QString RowText(int row, int column);
};
