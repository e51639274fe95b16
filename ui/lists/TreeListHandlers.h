/*
 * Splits the painting and mouse handling of a list view among objects with one base interface:
 * bounds, mouse position, press state per button and a cached content size. The owning view is
 * reached through fOwner. The item side adds the item under the mouse, the drop target and
 * selection by key, and leaves geometry such as item rectangles and hit tests to pure virtual
 * methods. The report variant keeps a cached table of rows for this, the icon variant a layout
 * walk that takes a query. Item pointers held here are not owned, so ItemDestroyed has to reach
 * the item handlers when an item goes.
 */
#pragma once
// The painting and hit-test objects of the tree list view: the common base, the column header,
// and the item handlers of the report and icon views. Positions are client coordinates of the
// control unless content coordinates (client plus scroll position) are named.

#include <QDateTime>
#include <QPainter>
#include <QPoint>
#include <QRect>
#include <QString>
#include <array>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "platform/vcl/DragDrop.h"
#include "ui/lists/TreeListColumns.h"
#include "ui/lists/TreeListItems.h"

class TTreeListviewBase;

// The clock of the handlers' double-click timing, in milliseconds.
inline uint64_t HandlerTickCount() { return uint64_t(QDateTime::currentMSecsSinceEpoch()); }

// Abstract: a handler must supply CalcContentSize and Paint. The press state sits in arrays of
// three indexed directly by TMouseButton, so a button value outside 0 to 2 would reach past them.
class TBaseHandler : public TObject {
public:
    explicit TBaseHandler(TTreeListviewBase* aOwner);

    QPoint ContentSize();
    // Marks the size as outdated and measures nothing, so calling it repeatedly costs no more than
    // calling it once.
    void RecalcContentSize() { fContentSizeNeeded = true; }
    const QRect& Bounds() const { return fBounds; }
    virtual void SetBounds(const QRect& aRect) { fBounds = aRect; }
    Qt::CursorShape Cursor() const { return fCursor; }
    QPoint MousePos() const { return fMousePos; }

    virtual void CalcContentSize(QPoint& aSize) = 0;
    // Drag moves and drops arrive here too, through the default DoDragOver and DoDragDrop, so an
    // override that tracks what is under the mouse also runs during a drag.
    virtual void SetMousePos(QPoint aPos) { fMousePos = aPos; }
    // The base keeps no item pointers and has nothing to forget. A handler that stores items must
    // override this and clear them, or it would go on using freed memory.
    virtual void ItemDestroyed(TTreeListItemBase*) {}
    virtual void Paint(QPainter* canvas) = 0;
    // Answers the hint text and the rectangle it belongs to; empty shows none.
    virtual void DoHintShow(QString& aText, QRect& aRect);
    virtual void DoKeyDown(int& /*key*/, TShiftState) {}
    virtual void DoMouseDown(TMouseButton aButton, TShiftState aShift, int X, int Y);
    virtual void DoMouseMove(TShiftState aShift, int X, int Y);
    virtual void DoMouseUp(TMouseButton aButton, TShiftState aShift, int X, int Y);
    virtual void DoDragDrop(TObject* /*source*/, int X, int Y) { SetMousePos(QPoint(X, Y)); }
    // The default leaves accept untouched, so the value the caller put there decides whether the
    // drop is allowed.
    virtual void DoDragOver(TObject* /*source*/, int X, int Y, TDragState, bool& /*accept*/) {
        SetMousePos(QPoint(X, Y));
    }
    // A drag session took the press: its release never reaches the control.
    virtual void EndPressByDrag(TMouseButton aButton) { fMouseIsDown[aButton] = false; }

    QPoint MouseDownPos(TMouseButton b) const { return fMouseDownPos[b]; }
    QPoint MouseDownScrollPos(TMouseButton b) const { return fMouseDownScrollPos[b]; }
    bool MouseIsDown(TMouseButton b) const { return fMouseIsDown[b]; }
    bool InBoundsOnMouseDown(TMouseButton b) const { return fInBoundsOnMouseDown[b]; }

protected:
    QPoint fContentSize{0, 0};
    bool fContentSizeNeeded = true;
    QRect fBounds;
    QPoint fMousePos{-1, -1};
    // One slot per mouse button. The braces value-initialise the arrays, so before the first press
    // the points are (0, 0) and the flags false; a point therefore means nothing until its button
    // has been pressed.
    std::array<QPoint, 3> fMouseDownPos{};
    std::array<QPoint, 3> fMouseDownScrollPos{};
    std::array<bool, 3> fMouseIsDown{};
    std::array<bool, 3> fInBoundsOnMouseDown{};
    TTreeListviewBase* fOwner;
    Qt::CursorShape fCursor = Qt::ArrowCursor;
};

// Works on columns, not items: the hot column, the pressed column per button, and the state of a
// width change or column drag are kept as members because one gesture spans several mouse events.
class TListHeaderHandler : public TBaseHandler {
public:
    explicit TListHeaderHandler(TTreeListviewBase* aOwner);

    bool SingleLine() const { return fSingleLine; }
    void SetSingleLine(bool v) { fSingleLine = v; }
    int SizeGripWidth() const;
    int HeaderLineCount() const;
    // The column at a client point; asking for aInSizeRange switches the size-grip test on.
    TTreeListColumn* GetColumnAt(QPoint aPos, int* aLeft = nullptr, bool* aInSizeRange = nullptr);
    bool GetColumnDrawPos(const TTreeListColumn* aColumn, int& aLeft);
    int GetColumnBestSize(TTreeListColumn* aColumn);
    void CalculateAutoSizeHeaderWidth();
    bool Sizing() const { return fSizing; }
    bool Dragging() const { return fDragging; }
    TTreeListColumn* ColumnUnderMouse() const { return fColumnUnderMouse; }

    void CalcContentSize(QPoint& aSize) override;
    void SetMousePos(QPoint aPos) override;
    void Paint(QPainter* canvas) override;
    void DoHintShow(QString& aText, QRect& aRect) override;
    void DoMouseDown(TMouseButton aButton, TShiftState aShift, int X, int Y) override;
    void DoMouseMove(TShiftState aShift, int X, int Y) override;
    void DoMouseUp(TMouseButton aButton, TShiftState aShift, int X, int Y) override;
    // The header stores column pointers and no items, so a freed item leaves nothing here to
    // clear.
    void ItemDestroyed(TTreeListItemBase*) override {}

private:
    enum TState { stNormal = 1, stHot = 2, stPressed = 3 };
    void TrackColumnUnderMouse(bool aForce);
    int ColumnLeft(TTreeListColumn* c);
    void PaintColumnBackground(QPainter* canvas, const QRect& r, int state);
    int PaintColumnContent(QPainter* canvas, TTreeListColumn* c, bool measureOnly, int lines,
                           int state, QRect r);
    void PaintSortMark(QPainter* canvas, bool measureOnly, QRect& r, bool ascending);
    void PaintCaptionLine(QPainter* canvas, const QString& text, TAlignment a, const QRect& r,
                          bool vcenter);
    QString CaptionText(const TTreeListColumn* c) const;
    int TextHeightX() const;

    TTreeListColumn* fColumnUnderMouse = nullptr;
    QRect fColumnUnderMouseRect;
    bool fDragging = false;
    int fDraggingLastPos = 0;
    TTreeListColumn* fLastMouseDownColumn = nullptr;
    uint64_t fLastMouseDownTime = 0;
    bool fLastMouseDownSizing = false;
    std::array<TTreeListColumn*, 3> fMouseDownColumn{};
    bool fSingleLine = false;
    bool fSizing = false;
};

// Holds what the views share: item under the mouse, pressed item, drop target, selection and text
// drawing. A new view supplies the pure virtual geometry methods; DefaultItemHeight, for one,
// simply forwards to the virtual GetDefaultItemHeight.
class TListItemsHandlerBase : public TBaseHandler {
public:
    // Result of a hit test. A null Item means that no item was hit, which is also the state of a
    // fresh object; the column may be null with an item set, since the icon view has no columns.
    struct TItemPosInfo {
        TTreeListItemBase* Item = nullptr;
        TTreeListColumn* Column = nullptr;
        QRect Rect;
        QRect HintRect;
        bool HintRectContainsRects = false;
    };

    explicit TListItemsHandlerBase(TTreeListviewBase* aOwner);

    int DefaultItemHeight() { return GetDefaultItemHeight(); }
    virtual TTreeListColumn* GetColumnAtX(int X);
    virtual int GetDefaultItemHeight() = 0;
    // The queries that answer a bool hand the position back through the reference. On false it may
    // be left unset: GetImageLeft of the icon view returns false without writing aLeft, so callers
    // must check the answer first.
    virtual bool GetExpandBtnLeft(TTreeListItemBase* aItem, int aIndent, int& aLeft) = 0;
    virtual bool GetCheckboxRect(TTreeListItemBase* aItem, const QRect& aRowRect, QRect& aRect,
                                 int aIndent, TTreeListColumn* aColumn) = 0;
    virtual bool GetImageLeft(TTreeListItemBase* aItem, TTreeListColumn* aColumn, int& aLeft,
                              int aIndent) = 0;
    virtual void SelectInRect(QPoint aFrom, QPoint aTo) = 0;
    // True where the arrangement follows the size of the control, as with icon tiles; there a
    // resize also makes the content size outdated.
    virtual bool ContentSizeDependsOnControlSize() const { return false; }
    virtual TTreeListItemBase* GetItemAt(int X, int Y) = 0;
    // A null aDropParent with aDropIndex -1 means that there is no place to drop, which is what
    // the icon view answers.
    virtual void DropDataGetBestInsert(TObject* Source, TTreeListItemsBase*& aDropParent,
                                       int& aDropIndex) = 0;
    virtual void DropDataGetBestMove(TTreeListItemsBase*& aDropParent, int& aDropIndex,
                                     bool& aBeforeItem) = 0;
    virtual void GetAllItemsSize(bool aAllExpanded, bool aOnlyVisible, bool aNeedWidth,
                                 QPoint& aSize) = 0;
    virtual QRect GetItemRect(TTreeListItemBase* aItem, TDisplayCode aCode) = 0;
    virtual int GetVerticalScrollIncrement() = 0;
    virtual int GetColumnBestSize(TTreeListColumn*) { return -1; }
    // Forgets what the layout cache knows (rows, heights); the next question rebuilds it.
    virtual void InvalidateLayout() {}

    void DropDataSet(TTreeListItemsBase* aDropParent, int aDropIndex);
    TTreeListItemsBase* DropParent() const { return fDropParent; }
    int DropIndex() const { return fDropIndex; }
    bool IsInRectSelection() const;
    TTreeListItemBase* ItemUnderMouse() const { return fItemInfoUnderMouse.Item; }
    const TItemPosInfo& ItemInfoUnderMouse() const { return fItemInfoUnderMouse; }
    int UsedSubItemMargin(TTreeListItemsBase* aParent);
    bool ExpandBtnsNeeded() const;
    QPoint GetExpandBtnSize() const;
    int GetSubItemMargin(TTreeListItemsBase* aList);
    int GetItemIndent(TTreeListItemBase* aItem);
    void SelectItemByKey(TTreeListItemBase* aItem, bool aShiftSelect, bool aCtrlSelect);
    void SelectItemRange(const TTreeListItemBaseList& aList);
    // Ctrl+Space (toggle the focused item) and Ctrl+A (select all), the same in every view;
    // answers whether the key was one of them.
    bool DoSelectionKey(int key, TShiftState aShift);
    static int DrawTextLine(QPainter* canvas, const QFont& font, const QString& aText,
                            bool aMeasureOnly, const QRect& aRect, TTextLayout aAlignmentV,
                            TAlignment aAlignment);
    static int DrawTextLines(QPainter* canvas, const QFont& font, const QString& aText,
                             bool aMeasureOnly, const QRect& aRect, TTextLayout aAlignmentV,
                             TAlignment aAlignment);

    void CalcContentSize(QPoint& aSize) override;
    void SetMousePos(QPoint aPos) override;
    // fItemInfoUnderMouse and fMouseDownItem hold plain item pointers; they have to be cleared
    // before the item's memory is reused.
    void ItemDestroyed(TTreeListItemBase* aItem) override;
    void DoMouseDown(TMouseButton aButton, TShiftState aShift, int X, int Y) override;
    void DoMouseMove(TShiftState aShift, int X, int Y) override;
    void DoMouseUp(TMouseButton aButton, TShiftState aShift, int X, int Y) override;
    void SetBounds(const QRect& aRect) override;
    void EndPressByDrag(TMouseButton aButton) override;

protected:
    void UpdateItemUnderMouse(bool aForce);
    void UpdateHintRect(QPoint aPoint, bool aChanged);
    bool IsDoubleClick(uint64_t aDownTime, QPoint aLastPos, QPoint aPos) const;
    void PaintOwnerDrawItem(QPainter* canvas, TTreeListItemBase* aItem, const QRect& aRowRect,
                            int aIndent);
    void PaintSelectionRect(QPainter* canvas);
    void DrawDropLine(QPainter* canvas, int y);
    // The font of an item: the control's with the item's own applied.
    QFont ItemFont(TTreeListItemBase* aItem, TColor* color = nullptr) const;

    int fBtnRightMargin = 5;
    int fDropIndex = -1;
    TTreeListItemsBase* fDropParent = nullptr;
    bool fIsDragAllowed = false;
    bool fIsRangeSelectAllowed = true;
    TItemPosInfo fItemInfoUnderMouse;
    QPoint fLastMouseDownPos;
    std::array<TTreeListItemBase*, 3> fMouseDownItem{};
    uint64_t fMouseDownTime = 0;
    bool fNeedItemSelectOnMouseUp = false;
    int fSubItemMarginAuto = 0;
};

// Rows with columns. Layout questions go through the cache in fRows, which EnsureRows builds; an
// item finds its row through fRowIndex, a content position through the ascending row tops.
class TListItemsHandlerVSReport : public TListItemsHandlerBase {
public:
    explicit TListItemsHandlerVSReport(TTreeListviewBase* aOwner);

    int GetDefaultItemHeight() override;
    bool GetExpandBtnLeft(TTreeListItemBase* aItem, int aIndent, int& aLeft) override;
    bool GetCheckboxRect(TTreeListItemBase* aItem, const QRect& aRowRect, QRect& aRect, int aIndent,
                         TTreeListColumn* aColumn) override;
    bool GetImageLeft(TTreeListItemBase* aItem, TTreeListColumn* aColumn, int& aLeft,
                      int aIndent) override;
    void SelectInRect(QPoint aFrom, QPoint aTo) override;
    TTreeListItemBase* GetItemAt(int X, int Y) override;
    void DropDataGetBestInsert(TObject* Source, TTreeListItemsBase*& aDropParent,
                               int& aDropIndex) override;
    void DropDataGetBestMove(TTreeListItemsBase*& aDropParent, int& aDropIndex,
                             bool& aBeforeItem) override;
    void GetAllItemsSize(bool aAllExpanded, bool aOnlyVisible, bool aNeedWidth,
                         QPoint& aSize) override;
    QRect GetItemRect(TTreeListItemBase* aItem, TDisplayCode aCode) override;
    // Plain getter: it reports 0 until the automatic item height has been computed and does not
    // start that computation itself.
    int GetVerticalScrollIncrement() override { return fItemHeightAuto; }
    int GetColumnBestSize(TTreeListColumn* aColumn) override;
    // Just drops the flag; fRows and fRowIndex keep their old entries, including pointers to items
    // that may be gone. Code that reads them must call EnsureRows first.
    void InvalidateLayout() override { fRowsValid = false; }

    void CalcContentSize(QPoint& aSize) override;
    void Paint(QPainter* canvas) override;
    void DoHintShow(QString& aText, QRect& aRect) override;
    void DoDragDrop(TObject* source, int X, int Y) override;
    void DoKeyDown(int& key, TShiftState aShift) override;

    int GetItemHeight(TTreeListItemBase* aItem);
    static int CountLines(const QString& text);
    bool IsTextFullyVisible(TTreeListItemBase* aItem, TTreeListColumn* aColumn);

private:
    struct TColumnDrawInfo {
        int Width;
        TTreeListColumn* Column;
    };
    // One laid-out row: rows follow in tree order, tops are prefix sums of the heights.
    struct TRow {
        TTreeListItemBase* Item;
        // With heights of 20, 20 and 35 and a first top of 0 the tops are 0, 20 and 40, and the
        // whole is 75 high. Changing one height shifts the tops below it, so a row cannot be
        // altered on its own.
        int Top;
        int Height;
        int Level;
        int Indent;
    };
    void RecalcItemHeightAuto();
    void RecalcSubItemMarginAuto();
    int GetLinesHeight(int aLines, TTreeListItemBase* aItem);
    void EnsureRows();
    int RowIndexOf(TTreeListItemBase* aItem);
    // Takes a content coordinate: a client y must have the scroll position added before it is
    // passed. At scroll position 100, client y 30 is content y 130.
    int RowAtContentY(int y);
    int CellStart(TTreeListColumn* c);
    bool IsFixed(TTreeListColumn* c) const;
    bool FirstColumnFixed() const;
    int GetTextLeft(TTreeListItemBase* aItem, TTreeListColumn* aColumn, int aIndent);
    int GetTreeLineLeft(int aIndent);
    QString CellText(TTreeListItemBase* aItem, TTreeListColumn* c, int displayPos) const;
    void PaintItem(QPainter* canvas, TTreeListItemBase* aItem, const QRect& aRowRect,
                   const TRow& row);
    int DrawCellText(QPainter* canvas, const QFont& font, TTreeListColumn* c, bool aMeasureOnly,
                     QRect& aRect, const QString& aText, TTreeListItemBase* aItem);
    void PageMove(bool aUp, bool aShift, bool aCtrl);

    std::vector<TColumnDrawInfo> fColInfos;
    int fCheckboxRightMargin = 5;
    int fItemHeightAuto = 0;
    std::vector<TRow> fRows;
    std::unordered_map<const TTreeListItemBase*, int> fRowIndex;
    bool fRowsValid = false;
    int fRowsHeight = 0;
    uint64_t fRowsVersion = 0;
};

// Tiles without columns, so the column and image queries answer null or false. The content size
// depends on the size of the control, and drops get no insert position.
class TListItemsHandlerVSIcon : public TListItemsHandlerBase {
public:
    explicit TListItemsHandlerVSIcon(TTreeListviewBase* aOwner);

    // A null item asks GetItemSize for the default tile, so that method must accept null. A tile
    // 150 high with a gap of 10 gives 160.
    int GetDefaultItemHeight() override { return GetItemSize(nullptr).y() + fItemSpace.y(); }
    TTreeListColumn* GetColumnAtX(int) override { return nullptr; }
    bool GetExpandBtnLeft(TTreeListItemBase* aItem, int aIndent, int& aLeft) override;
    bool GetCheckboxRect(TTreeListItemBase* aItem, const QRect& aRowRect, QRect& aRect, int aIndent,
                         TTreeListColumn* aColumn) override;
    bool GetImageLeft(TTreeListItemBase*, TTreeListColumn*, int&, int) override { return false; }
    void SelectInRect(QPoint aFrom, QPoint aTo) override;
    bool ContentSizeDependsOnControlSize() const override { return true; }
    TTreeListItemBase* GetItemAt(int X, int Y) override;
    void DropDataGetBestInsert(TObject*, TTreeListItemsBase*& p, int& i) override {
        p = nullptr;
        i = -1;
    }
    void DropDataGetBestMove(TTreeListItemsBase*& p, int& i, bool& b) override {
        p = nullptr;
        i = -1;
        b = false;
    }
    // Zero whatever the flags ask for; the size of the tile area comes from CalcContentSize
    // instead.
    void GetAllItemsSize(bool, bool, bool, QPoint& aSize) override { aSize = QPoint(0, 0); }
    QRect GetItemRect(TTreeListItemBase* aItem, TDisplayCode aCode) override;
    int GetVerticalScrollIncrement() override { return GetItemSize(nullptr).y() + fItemSpace.y(); }

    void CalcContentSize(QPoint& aSize) override;
    void Paint(QPainter* canvas) override;
    void DoHintShow(QString& aText, QRect& aRect) override;
    void DoKeyDown(int& key, TShiftState aShift) override;

    bool HasButton(TTreeListItemBase* aItem);
    QPoint GetItemSize(TTreeListItemBase* aItem);

private:
    enum TQuery { qNone, qPoint, qItem, qRect };
    // One layout walk serves several questions. kind selects which input counts: point, item or
    // rect. Answers come back in found, foundRect and collected, and done lets the walk end early
    // once the answer is known.
    struct TLayoutQuery {
        TQuery kind = qNone;
        QPoint point;
        TTreeListItemBase* item = nullptr;
        QRect rect;
        TTreeListItemBase* found = nullptr;
        QRect foundRect;
        std::vector<TTreeListItemBase*> collected;
        bool done = false;
    };
    // aPos is a reference, so the running position carries on from one list into the next and back
    // out of nested calls; q is shared the same way and gathers results across levels.
    void LayoutItems(TTreeListItemsBase* aList, QPoint& aPos, TLayoutQuery& q, bool aMeasureOnly,
                     int aIndent, QPainter* canvas);
    void PaintTile(QPainter* canvas, TTreeListItemBase* aItem, const QRect& aRect, bool aIsArea);
    QPoint StartPos(bool withScroll);

    int fAreaHeightDefault = 25;
    QPoint fItemSizeDefault{150, 150};
    QPoint fItemSpace{10, 10};
    QPoint fStartpos{10, 2};
};
