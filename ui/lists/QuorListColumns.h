/*
 * Separates the column definitions and the navigator from the list view by two small interfaces. A
 * collection owns its columns and each column points back to it, which is how a column finds its
 * index and reports edits. The collection writes itself out through TQuorListColumnsTarget, while
 * the navigator asks TListviewNavigatorTarget which actions exist and are valid and sends clicks
 * back to it. Neither interface pointer is owned here, so a view that goes away must first be
 * taken off the navigator with SetListview(nullptr).
 */
#pragma once
// The column definitions a list source hands to its list views, and the navigator: a strip of
// speed buttons beside a list view that runs its actions.

#include <QString>
#include <array>
#include <memory>
#include <vector>

#include "platform/vcl/Classes.h"
#include "platform/vcl/Controls.h"
#include "ui/forms/QuorPanel.h"
#include "ui/lists/QUORBaseListItem.h"
#include "ui/lists/TreeListTypes.h"

class TQuorListColumns;
class TQuorWinSpeedButton;

// One column definition. Widths below 0 are the platform's auto-size codes and pass as they are.
class TQuorListColumn {
public:
    // A null collection is allowed: Index() then answers -1 and edits notify nobody.
    explicit TQuorListColumn(TQuorListColumns* collection);

    TAlignment Alignment() const { return FAlignment; }
    // The first column keeps its alignment.
    void SetAlignment(TAlignment value);
    bool AutoSize() const { return FAutoSize; }
    void SetAutoSize(bool v) { FAutoSize = v; }
    const QString& Caption() const { return FCaption; }
    void SetCaption(const QString& v) { FCaption = v; }
    int ImageIndex() const { return FImageIndex; }
    void SetImageIndex(int v) { FImageIndex = v; }
    int MaxWidth() const { return FMaxWidth; }
    void SetMaxWidth(int v);
    int MinWidth() const { return FMinWidth; }
    void SetMinWidth(int v);
    int Width() const { return FWidth; }
    void SetWidth(int value);
    int WidthType() const { return FWidth; }
    // The position at which the column was created. It is not renumbered and Assign does not copy
    // it, unlike Index(), which is worked out afresh.
    int OrderTag() const { return FOrderTag; }
    int Tag = 0;
    int PrivateWidth = 0;
    int Index() const;
    void Assign(const TQuorListColumn& source);
    QString GetDisplayName() const;

private:
    // Not owned; the collection holds the column and so outlives it.
    TQuorListColumns* fCollection;
    TAlignment FAlignment = taLeftJustify;
    bool FAutoSize = false;
    QString FCaption;
    int FMaxWidth = 0;
    int FMinWidth = 0;
    int FImageIndex = -1;
    int FWidth = 50;
    int FOrderTag = 0;
};

// What AssignToListview sets on a list view's own columns.
class TQuorListColumnsTarget {
public:
    virtual ~TQuorListColumnsTarget() = default;
    virtual void ColumnsClear() = 0;
    // Answers the index that the setters below are then called with.
    virtual int ColumnAdd() = 0;
    virtual void ColumnSetAlignment(int index, TAlignment value) = 0;
    virtual void ColumnSetAutoSize(int index, bool value) = 0;
    virtual void ColumnSetCaption(int index, const QString& value) = 0;
    virtual void ColumnSetImageIndex(int index, int value) = 0;
    virtual void ColumnSetMaxWidth(int index, int value) = 0;
    virtual void ColumnSetMinWidth(int index, int value) = 0;
    virtual void ColumnSetWidth(int index, int value) = 0;
    // Called last, once the widths of the whole set are in place.
    virtual void StoreColumnSizes() = 0;
};

class TQuorListColumns {
public:
    explicit TQuorListColumns(TObject* owner) : FOwner(owner) {}
    // Copying is off because the columns point back at their collection; Assign builds new columns
    // that point at the right one.
    TQuorListColumns(const TQuorListColumns&) = delete;
    TQuorListColumns& operator=(const TQuorListColumns&) = delete;

    TObject* Owner() const { return FOwner; }
    int Count() const { return int(fItems.size()); }
    TQuorListColumn* Add();
    // An index out of range throws std::out_of_range, a negative one included, since it turns into
    // a huge size_t.
    TQuorListColumn* GetItem(int index) const { return fItems.at(size_t(index)).get(); }
    void SetItem(int index, const TQuorListColumn& value);
    void Clear() { fItems.clear(); }
    void Assign(const TQuorListColumns& source);
    void AssignToListview(TQuorListColumnsTarget& lv) const;
    int IndexOf(const TQuorListColumn* column) const;
    // A definition changed (alignment, min or max width).
    void ItemChanged() {}
    void DoChange();
    bool Changed() const { return FChanged; }
    void SetChanged(bool v) { FChanged = v; }
    TNotifyEvent OnChange;

private:
    TObject* FOwner;
    // Held by pointer so that a column returned by Add keeps its address when the vector grows;
    // Clear and Assign do end its life.
    std::vector<std::unique_ptr<TQuorListColumn>> fItems;
    // Set by DoChange and left set until someone calls SetChanged(false).
    bool FChanged = false;
};

// The values index the alignment table in PlaceBesideListview.
enum TNavigatorPosition { npTop = 0, npBottom = 1, npLeft = 2, npRight = 3 };

// What the navigator asks of its list view.
class TListviewNavigatorTarget {
public:
    virtual ~TListviewNavigatorTarget() = default;
    virtual TControl* NavigatorControl() = 0;
    virtual bool ActionIsPresent(TBaseListviewActions action) = 0;
    virtual bool ActionIsValid(TBaseListviewActions action, bool withSelection) = 0;
    virtual void RunAction(TBaseListviewActions action) = 0;
    virtual QString ActionCaption(TBaseListviewActions action) = 0;
    virtual bool Designing() const { return false; }
};

class TQuorListviewNavigator : public TQuorPanel {
public:
    explicit TQuorListviewNavigator(TComponent* owner);
    ~TQuorListviewNavigator() override;

    TListviewNavigatorTarget* Listview() const { return FListview; }
    void SetListview(TListviewNavigatorTarget* view);
    TNavigatorPosition Position() const { return FPosition; }
    void SetPosition(TNavigatorPosition value);
    // Brings the set of buttons in line with the actions present and then refreshes their enabled
    // state; needed when actions come or go, while UpdateButtons is enough for a changed
    // selection.
    void RebuildButtons();
    void UpdateButtons();
    void ArrangeButtons();
    void PlaceBesideListview();
    // The button of the action, or none.
    TQuorWinSpeedButton* Button(TBaseListviewActions action) const;

protected:
    void Resize() override;

private:
    void FreeButtons();
    // Indexed by the action's value, so an action that gets a button must have a value from 0 to
    // 6. A null slot means no button.
    std::array<TQuorWinSpeedButton*, 7> FButtons{};
    TListviewNavigatorTarget* FListview = nullptr;
    TNavigatorPosition FPosition = npTop;
};
