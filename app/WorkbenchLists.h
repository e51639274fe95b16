#pragma once
// The two lists of the main window. The article list holds one row per record number and
// reads a row's texts only when the row is first painted; it sorts by the texts its cells
// show, read once per record and column (under the status window when that takes long) and
// ranked once per column, so that turning or repeating a sort of 100,000 rows reads nothing.
// The colour list shows the chosen article's colours with a swatch of their screen colour.

#include <QFontMetrics>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <vector>

#include "app/WorkbenchData.h"
#include "platform/rtl/ShortString.h"
#include "ui/lists/QUORBaseListView.h"

// Milliseconds before the status window of a long load shows itself (the status window's
// 1500 by default).
extern int WbStatusWaitTime;
// Called with the status window of every long load once it is set up (the screenshots use it).
class TWinStatus;
extern std::function<void(TWinStatus& status)> OnWbLongLoad;

// std::stable_sort's order, made in runs and merges of a few thousand elements with go() asked
// between them: a long list's sort can take events and stop. False once go() said stop (the
// order then half made).
template <class T, class Less, class Go>
bool StableSortInSteps(std::vector<T>& v, Less less, Go go) {
    constexpr size_t kRun = 2048;
    const size_t n = v.size();
    for (size_t i = 0; i < n; i += kRun) {
        std::stable_sort(v.begin() + ptrdiff_t(i), v.begin() + ptrdiff_t(std::min(n, i + kRun)),
                         less);
        if (!go()) return false;
    }
    if (n <= kRun) return true;
    std::vector<T> merged(n);
    for (size_t width = kRun; width < n; width *= 2) {
        for (size_t i = 0; i < n; i += 2 * width) {
            const auto at = [&](size_t k) { return v.begin() + ptrdiff_t(std::min(n, k)); };
            // Equal elements come from the left run first, as in one stable sort.
            std::merge(at(i), at(i + width), at(i + width), at(i + 2 * width),
                       merged.begin() + ptrdiff_t(i), less);
            if (!go()) return false;
        }
        v.swap(merged);
    }
    return true;
}

// A long work on many rows of a list (their keys read, ranked, the rows made); defined beside
// the lists.
class TWbLongWork;

// While it lives, the keys, clicks and shortcuts meant for the window go nowhere: a long work
// that takes events is not begun anew or undone under it.
class TWbIgnoreInput : public QObject {
public:
    explicit TWbIgnoreInput(QWidget* window);
    ~TWbIgnoreInput() override;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    QObject* Handle() const;
    QWidget* fWindow;
};

// What both lists share: each click on the sort column turns its order. The columns are as wide
// as their titles (with the sort mark) and the widest texts the rows in view show; room to
// spare goes to the columns with texts by their designed widths. Short of room, an empty
// column gives its room first, then long texts are cut down to their titles, and only what
// the rest still needs is scrolled to. A column whose divider the user moved keeps its width
// (and keeps it when stored); the others make room for it the same way.
//
// Several rows can be chosen. The list view's copy action (its context menu, Ctrl+C) puts the
// chosen rows on the clipboard as the text export writes rows (the cells tab-separated, a
// line each) and their keys in the data clipboard under the list's clipboard name. The rows
// carry no key blocks of their own: a long list would make and fill one for every row it lists.
class TWbListView : public TQUORListView {
public:
    TWbListView(TComponent* owner, QWidget* parent);
    void ColClick(int column) override;
    // What the View menu's sort entries do, as the header does: a column is sorted by as its
    // header's first click sorts (nothing when it is the sort column already); a direction
    // turns the sort column when it runs the other way.
    void SortBy(int column);
    void SetSortDirection(bool up);
    // Fired when the sort column or its direction changed.
    std::function<void()> OnSortChanged;
    // The chosen rows' texts on the clipboard and their keys in the data clipboard.
    void CopyChosenRows();
    // One column's texts of the chosen rows, a line each.
    void CopyChosenColumn(int column);
    // The size of a row's key in the data clipboard.
    virtual int ClipKeySize() const = 0;
    // mayCut: short of room, the column's texts may be cut down to its title; widest: a text
    // the column shows whole however few its rows.
    void AddFittedColumn(const QString& title, int designWidth, bool mayCut,
                         const QString& widest = {});
    bool ColumnSetByUser(int column) const;
    // Shares the width anew (the titles' font may have changed).
    void FitColumns();
    // The width the column needs for the text in one of its cells.
    int CellWidth(int column, const QString& text) const;
    int CellWidth(int column, const QString& text, const QFontMetrics& fm) const;
    // The list's layout with the columns the user sized.
    void SaveLayout(TAutosaveXml* xml);
    void LoadLayout(TAutosaveXml* xml);
    // While set, a long reading moves this status window's bar instead of making one.
    void SetLoadStatus(TWinStatus* status) { fLoadStatus = status; }
    TWinStatus* LoadStatus() const { return fLoadStatus; }
    // The window has closed: a long work on the rows stops at its next step, none goes on.
    void StopWork() { fEnding = true; }
    bool Ending() const { return fEnding; }
    // Moves on whenever the list gets new rows: a long work on the rows before (the list
    // refilled by an event it took) stops at its next step and touches them no more.
    uint64_t RowsGeneration() const { return fRowsGeneration; }

protected:
    bool viewportEvent(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    // The rows are new: their texts are measured anew as they come into view.
    void ForgetCellWidths();
    // Reads a row's texts as painting does.
    void ReadRowTexts(TQUORBaseListItem* item);
    void NewRows() { ++fRowsGeneration; }
    // Writes the row's key (ClipKeySize bytes).
    virtual void ClipKey(TQUORBaseListItem* item, std::byte* key) = 0;

private:
    // The chosen rows in the order shown: one column's texts (-1: whole rows, with their keys).
    void CopyChosen(int column);
    QFontMetrics CellMetrics() const;
    // Measures the texts of the rows in view (read for painting anyway); a column that needs
    // more room than it has is fitted anew.
    void MeasureRowsInView();

    TWinStatus* fLoadStatus = nullptr;
    bool fEnding = false;
    uint64_t fRowsGeneration = 0;
    std::vector<int> fDesignWidths;
    std::vector<bool> fMayCut;
    // A text each column shows whole, however narrow the list.
    std::vector<QString> fWidest;
    std::vector<bool> fSetByUser;
    // The widest cell of each column among the rows measured since they were listed.
    std::vector<int> fCellWidths;
    // The rows in view when they were measured last.
    struct TMeasured {
        int top = -1, bottom = -1;
        TQUORBaseListItem* first = nullptr;
        TQUORBaseListItem* last = nullptr;
    } fMeasured;
    bool fFitting = false;
    bool fHeaderPressed = false;
};

class TWbArticleList : public TWbListView {
public:
    TWbArticleList(TComponent* owner, QWidget* parent, TWorkbenchData& data);

    // Lists the records (in the list's sort order); the selection goes. False when the list
    // was filled anew meanwhile, by an event its work took (the rows are that fill's).
    bool SetRecords(const std::vector<int32_t>& records);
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
    // A row's key: the article's key as the article file holds it.
    int ClipKeySize() const override;
    std::function<int(TQUORBaseListItem*, TQUORBaseListItem*)> ColumnSortCompare(
        int column) override;

protected:
    void KeyPress(int& key) override;
    // A click below the rows keeps the chosen article.
    bool viewportEvent(QEvent* e) override;
    void ClipKey(TQUORBaseListItem* item, std::byte* key) override;

private:
    void FillRow(TQUORBaseListItem* item);
    // The rank of every row's key in the column (equal keys share one), read and ranked as part
    // of the work (a work of its own when none is given); false when it was cut short (the
    // user's cancel, the window's close): the list is then unsorted.
    bool RankRows(int column, TWbLongWork* work = nullptr);
    bool ReadSortKeys(int column, std::vector<const TWorkbenchData::TSortKey*>& keys,
                      TWbLongWork& work);
    // A work cut short ends the sort by the column: the rows keep their order, the list is
    // unsorted, and the next click reads anew (not for rows the list no longer holds).
    void SortCutShort(int column, const TWbLongWork& work);
    // Puts the records in the order of their numbers' values (none when cut short).
    void OrderByNumber(TWbLongWork& work);
    // The places in fRecords in the order the sort column shows them; false when cut short.
    bool SortedOrder(int column, std::vector<size_t>& order, TWbLongWork& work);

    TWorkbenchData& fData;
    std::vector<int32_t> fRecords;                   // by Tag2, the row's place when listed
    std::vector<int> fRanks[wbcArticleColumnCount];  // by Tag2; empty until needed
    // The ranks and direction the comparison of a running sort reads.
    const int* fSortRanks = nullptr;
    bool fSortUp = true;
    bool fSortAborted = false;
    // The column whose keys the user stopped reading, until the list is unsorted.
    int fAbortedColumn = -1;
    QString fTyped;
    QTimer fTypedTimer;
};

class TWbColourList : public TWbListView {
public:
    TWbColourList(TComponent* owner, QWidget* parent);
    // Shows the colours of the article with the key from the first row on.
    void SetColours(const std::vector<TWbColour>& colours, const QByteArray& articleKey = {});
    int RowCount();
    QString RowText(int row, int column);
    std::function<int(TQUORBaseListItem*, TQUORBaseListItem*)> ColumnSortCompare(
        int column) override;
    // A row's key: the article's key and the colour's place among its colours (from 1).
    int ClipKeySize() const override;

protected:
    // Focused without a chosen row, the list would show no sign of the focus: its first row
    // is chosen.
    void focusInEvent(QFocusEvent* e) override;
    void ClipKey(TQUORBaseListItem* item, std::byte* key) override;

private:
    // The colours shown, by the rows' Tag2.
    std::vector<TWbColour> fColours;
    QByteArray fArticleKey;
};

// The keys the lists put in the data clipboard.
#pragma pack(push, 1)
struct TWbArticleClipKey {
    ShortString<16> article;  // the article key as the article file holds it
};
struct TWbColourClipKey {
    ShortString<16> article;
    int32_t colour;  // from 1, in the article's order
};
#pragma pack(pop)
