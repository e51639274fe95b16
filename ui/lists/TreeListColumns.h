#pragma once
// The columns of the tree list: a collection with two orders, the collection order (Index,
// which also picks the item text shown) and the display order (SortIndex, 0 = leftmost).
// Changes reach the control as change flags through OnChange.

#include <QString>
#include <memory>
#include <vector>

#include "ui/lists/TreeListItems.h"

class TTreeListviewBase;
class TTreeListColumns;

enum class TAutoSizeMode : uint8_t { fill, caption, items };
enum class TTreeListColumnContentType : uint8_t { Text, Number };

class TTreeListColumn : public TObject {
public:
    explicit TTreeListColumn(TTreeListColumns* collection);
    ~TTreeListColumn() override;

    static int DefaultWidth() { return 100; }
    TTreeListColumns* Collection() const { return fOwner; }
    int Index() const;
    // Moves the column in the collection; the display order follows while it equals the
    // collection order.
    void SetIndex(int aValue);
    QString GetDisplayName() const;
    void Assign(const TTreeListColumn& source);
    // The header's draw position of the column; false when it is not shown.
    bool GetDrawPos(int& aLeft) const;

    TAlignment Alignment = taLeftJustify;
    TAlignment AlignmentContent = taLeftJustify;
    TTextLayout AlignmentV = tlTop;
    TTextLayout AlignmentVContent = tlCenter;
    bool AutoSize = false;
    TColor ColorBG = clNone;
    int MaxWidth = 0;
    int MinWidth = 0;
    bool ShowInMenu = true;
    bool ShowInMenuActive = true;
    bool Sizeable = true;
    int Tag = 0;

    TAutoSizeMode AutoSizeMode() const { return fAutoSizeMode; }
    void SetAutoSizeMode(TAutoSizeMode v);
    const QString& Caption() const { return fCaption; }
    void SetCaption(const QString& v);
    TTreeListColumnContentType ContentType() const { return fContentType; }
    void SetContentType(TTreeListColumnContentType v);
    int ImageIndex() const { return fImageIndex; }
    void SetImageIndex(int v);
    bool ShowCheckboxes() const { return fShowCheckboxes; }
    void SetShowCheckboxes(bool v);
    bool Visible() const { return fVisible; }
    void SetVisible(bool v);
    int Width() const { return fWidth; }
    // Limited by MaxWidth and MinWidth; a negative result keeps the width.
    void SetWidth(int aValue);
    int SortIndex() const { return fSortIndex; }
    // Clamped to the columns; the others make room, so display positions stay a permutation.
    void SetSortIndex(int aValue);

private:
    friend class TTreeListColumns;
    void Changed(TTreeListParts parts);

    TTreeListColumns* fOwner;
    TAutoSizeMode fAutoSizeMode = TAutoSizeMode::fill;
    QString fCaption;
    TTreeListColumnContentType fContentType = TTreeListColumnContentType::Text;
    int fImageIndex = -1;
    bool fShowCheckboxes = false;
    bool fVisible = true;
    int fWidth = 100;
    int fSortIndex = 0;
};

class TTreeListColumns : public TObject {
public:
    explicit TTreeListColumns(TTreeListviewBase* owner) : fOwner(owner) {}
    ~TTreeListColumns() override;

    TTreeListColumn* Add() { return Insert(Count()); }
    TTreeListColumn* Insert(int aIndex);
    // Frees the column; the others close the gap in both orders.
    void Delete(int aIndex);
    void Clear();
    int Count() const { return int(fItems.size()); }
    TTreeListColumn* GetItem(int aIndex) const;
    TTreeListColumn* operator[](int aIndex) const { return GetItem(aIndex); }
    int IndexOf(const TTreeListColumn* aColumn) const;
    TTreeListviewBase* Owner() const { return fOwner; }
    TTreeListColumn* GetItemBySortIndex(int aSortIndex) const;
    TTreeListColumn* GetFirstVisibleColumn(bool aBySortIndex) const;
    TTreeListColumn* GetLastVisibleColumn(bool aBySortIndex) const;
    // The visible columns in display order.
    std::vector<TTreeListColumn*> VisibleByDisplayOrder() const;
    void Assign(const TTreeListColumns& source);

    void BeginUpdate() { ++fUpdateCount; }
    void EndUpdate();
    void Changed(TTreeListParts aParts);
    TTreeListNotifyChangedEvent OnChange;

private:
    friend class TTreeListColumn;
    void MoveIndex(TTreeListColumn* column, int newIndex);

    std::vector<std::unique_ptr<TTreeListColumn>> fItems;
    TTreeListviewBase* fOwner;
    int fUpdateCount = 0;
    TTreeListParts fUpdateParts;
};

// Brackets a column update.
class TTreeListColumnsUpdate {
public:
    explicit TTreeListColumnsUpdate(TTreeListColumns* c) : fC(c) { fC->BeginUpdate(); }
    ~TTreeListColumnsUpdate() { fC->EndUpdate(); }
    TTreeListColumnsUpdate(const TTreeListColumnsUpdate&) = delete;
    TTreeListColumnsUpdate& operator=(const TTreeListColumnsUpdate&) = delete;

private:
    TTreeListColumns* fC;
};
