/*
 * Drives a tree list view and the scrolling control with synthetic mouse, key, wheel and drag
 * input and checks the resulting state, geometry and painted pixels. Most list tests start from a
 * helper that shows a view, runs the event loop and calls LayoutHandlers, since click positions
 * are worked out from the laid-out row height and header height. Input goes in either by direct
 * calls such as MouseDown or as Qt events sent to the viewport. Drags run through a replaceable
 * session runner that captures test locals and so must be reset before the test ends. Sort
 * indexes, limits and layout counters are compared with values traced by hand, and one test saves
 * pictures when an environment variable names a folder.
 */
#include "ui/lists/TreeListviewBase.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleHints>
#include <QTest>
#include <QWheelEvent>
#include <array>
#include <future>
#include <set>

namespace {

// Runs several rounds so that work which a handler posts while events are being processed also
// gets its turn before the test goes on.
void Pump() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

// ---------------------------------------------------------------------------------------------
// Scrolling control

class Scroller : public TScrollingCustomControl {
public:
    Scroller() : TScrollingCustomControl(nullptr) {
        // Without a border the client area is the full 200 x 100 on which the limits in the tests
        // are based.
        SetBorderStyle(bsNone);
        resize(200, 100);
    }
    // The size has to be stored before ContentSizeChanged, because the control fetches it through
    // CalcScrollContentSize and would otherwise still see the old one.
    void SetContent(QPoint s) {
        fSize = s;
        ContentSizeChanged();
    }

protected:
    void CalcScrollContentSize(QPoint& size) override { size = fSize; }

private:
    QPoint fSize;
};

TEST(ScrollingCustomControl, BarDecisionAndClamping) {
    Scroller s;
    // The bar thickness depends on the running style, so the borderline cases are computed from
    // it. With e = 16, a content height of 100 - 16 + 1 = 85 fits the bare 100 but not the 84 left
    // under a horizontal bar.
    const int e = s.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, &s);
    ASSERT_GT(e, 5);
    struct Case {
        QPoint content;
        bool h, v;
    } cases[] = {
        {{100, 50}, false, false},
        {{210, 50}, true, false},
        {{210, 100 - e + 1}, true, true},  // the horizontal bar makes the content too tall
        {{100, 300}, false, true},
        {{200 - e + 1, 300}, true, true},  // the vertical bar makes it too wide
        {{200, 100}, false, false},
    };
    // One control goes through all the cases in turn, so bars left over from the previous case
    // must not influence the next decision.
    for (const Case& c : cases) {
        s.SetContent(c.content);
        EXPECT_EQ(s.NeedsHorizontalScrollbar(), c.h) << c.content.x() << "x" << c.content.y();
        EXPECT_EQ(s.NeedsVerticalScrollbar(), c.v) << c.content.x() << "x" << c.content.y();
    }
    s.SetContent({1000, 1000});
    // A position past the end is clamped on both axes, not rejected.
    s.SetScrollPos({5000, 5000});
    EXPECT_EQ(s.ScrollPos(), s.MaxScrollPos());
    // Content that shrinks below the client size pulls the position back to zero without a further
    // SetScrollPos.
    s.SetContent({50, 50});
    EXPECT_EQ(s.ScrollPos(), QPoint(0, 0));
    // Steps 2 and 10, pages of the client height, 32-bit positions.
    s.SetContent({1000, 100000});
    s.SetScrollPos({0, 0});
    // The first argument selects the axis: true is vertical with a step of 10, false horizontal
    // with a step of 2.
    s.DoScroll(true, scLineDown);
    s.DoScroll(false, scLineDown);
    EXPECT_EQ(s.ScrollPos(), QPoint(2, 10));
    s.DoScroll(true, scPageDown);
    EXPECT_EQ(s.ScrollPos().y(), 10 + s.ClientSize().height());
    // 70000 does not fit into 16 bits. A position cut to 16 bits would come out as 70000 - 65536 =
    // 4464.
    s.DoScroll(true, scTrack, 70000);
    EXPECT_EQ(s.ScrollPos().y(), 70000);
    EXPECT_TRUE(s.DraggingScrolblar());
    s.DoScroll(true, scBottom);
    EXPECT_EQ(s.ScrollPos().y(), s.MaxScrollPos().y());
}

TEST(ScrollingCustomControl, WheelAccumulatesNotchesAndShiftScrollsSideways) {
    Scroller s;
    s.SetContent({1000, 1000});
    // Sends the event straight to the viewport and returns its accepted flag, which tells whether
    // the control used the notch or left it for the parent.
    const auto wheel = [&](QPoint delta, Qt::KeyboardModifiers mods) {
        QWheelEvent ev(QPointF(10, 10), QPointF(10, 10), QPoint(), delta, Qt::NoButton, mods,
                       Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(s.viewport(), &ev);
        return ev.isAccepted();
    };
    // A full notch is 120. The first 30 moves nothing but is remembered, and the following 90
    // completes the notch and gives one step of 10.
    wheel({0, -30}, Qt::NoModifier);
    EXPECT_EQ(s.ScrollPos(), QPoint(0, 0));
    wheel({0, -90}, Qt::NoModifier);
    EXPECT_EQ(s.ScrollPos(), QPoint(0, 10));
    // The delta is still vertical. Shift alone turns it into a horizontal step of 2, and y stays
    // at 10.
    wheel({0, -120}, Qt::ShiftModifier);
    EXPECT_EQ(s.ScrollPos(), QPoint(2, 10));
    // Without a horizontal bar Shift scrolls vertically.
    s.SetContent({100, 1000});
    // Content 100 wide fits into 200, so there is no horizontal range. x has dropped from 2 to 0
    // with the new content, and the notch takes y from 10 to 20.
    wheel({0, -120}, Qt::ShiftModifier);
    EXPECT_EQ(s.ScrollPos(), QPoint(0, 20));
    // At the range end the wheel is left to the parent.
    s.SetScrollPos({0, 0});
    EXPECT_FALSE(wheel({0, 120}, Qt::NoModifier));
    EXPECT_TRUE(wheel({0, -120}, Qt::NoModifier));
}

// ---------------------------------------------------------------------------------------------
// Columns and header

TEST(TreeListColumns, SortIndexStaysPermutationAndWidthLimits) {
    TTreeListviewBase view(nullptr);
    TTreeListColumns* cols = view.Columns();
    for (int i = 0; i < 3; ++i) view.AddColumn(QString::number(i), 50);
    // The new column comes first in the collection but last in display order: with sort indexes 0
    // to 2 taken it gets 3.
    TTreeListColumn* inserted = cols->Insert(0);
    EXPECT_EQ(inserted->SortIndex(), 3);
    // Moving one column must shift those between its old and new place. The sorted list 0, 1, 2, 3
    // shows that no index is doubled or missing.
    cols->GetItemBySortIndex(0)->SetSortIndex(2);
    std::vector<int> seen;
    for (int i = 0; i < cols->Count(); ++i) seen.push_back(cols->GetItem(i)->SortIndex());
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 3}));
    // Removing the column displayed first leaves 1, 2 and 3, which have to close up to 0, 1 and 2.
    cols->Delete(cols->IndexOf(cols->GetItemBySortIndex(0)));
    seen.clear();
    for (int i = 0; i < cols->Count(); ++i) seen.push_back(cols->GetItem(i)->SortIndex());
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 2}));

    TTreeListColumn* c = cols->GetItem(0);
    // The limits are plain fields and take effect in SetWidth, so each one is assigned before the
    // width that tests it.
    c->MinWidth = 20;
    c->SetWidth(10);
    EXPECT_EQ(c->Width(), 20);
    c->MaxWidth = 50;
    c->SetWidth(80);
    EXPECT_EQ(c->Width(), 50);
    c->MinWidth = 0;
    // A negative width is ignored altogether: the column keeps its 50 and does not fall to the
    // minimum of 0.
    c->SetWidth(-5);
    EXPECT_EQ(c->Width(), 50);
}

// A borderless view 400 wide with four columns of 100, so the column edges lie at multiples of 100
// and header positions can be written as plain numbers.
struct HeaderView {
    TTreeListviewBase view{nullptr};
    HeaderView() {
        view.resize(400, 200);
        view.SetBorderStyle(bsNone);
        for (int i = 0; i < 4; ++i) view.AddColumn(QStringLiteral("C%1").arg(i), 100);
        view.show();
        Pump();
        // Lays out explicitly after the pending events, so that the header has its final bounds
        // before a test presses or measures.
        view.LayoutHandlers();
    }
    TListHeaderHandler* h() { return view.HeaderHandler(); }
};

TEST(ListHeaderHandler, HitTestsAtGripEdgesWithFixedColumns) {
    HeaderView v;
    v.view.Items()->Add(QStringLiteral("wide"));
    v.view.SetColumnsFixed(1);
    // At a width of 250 the four columns take 400, which leaves enough range for the scroll by 30
    // below.
    v.view.resize(250, 200);
    Pump();
    // Column 0 is fixed and stays at 0 to 100. The others move left by 30, so column 1 starts at
    // 70, partly under column 0, and ends at 170.
    v.view.SetScrollPos({30, 0});
    ASSERT_EQ(v.view.ScrollPos().x(), 30);
    const int y = 5;
    // A grip covers four pixels to each side of an edge: 96 to 104 belongs to column 0 at edge
    // 100, and 166 to 174 to column 1 at edge 170. One pixel further out is an ordinary hit.
    struct Case {
        int x;
        int column;  // -1 none
        bool size;
    } cases[] = {
        {10, 0, false},  {95, 0, false},
        {96, 0, true},   {100, 0, true},  // the grip reaches past the right edge
        {104, 0, true},  {105, 1, false},
        {165, 1, false}, {166, 1, true},  // column 1 ends at 100 + 100 - 30 = 170
        {174, 1, true},  {175, 2, false},
    };
    for (const Case& c : cases) {
        bool inSize = false;
        // Passing the size flag makes the grips count. The same x can then belong to the column
        // left of the edge instead of the one under the pointer.
        TTreeListColumn* col = v.h()->GetColumnAt(QPoint(c.x, y), nullptr, &inSize);
        EXPECT_EQ(col ? col->Index() : -1, c.column) << "x " << c.x;
        EXPECT_EQ(inSize, c.size) << "x " << c.x;
    }
    // Without the size question the first hit counts.
    EXPECT_EQ(v.h()->GetColumnAt(QPoint(102, y))->Index(), 1);
    // The point must lie within the header's height too. At y = 500 there is no column, although x
    // = 10 falls into column 0.
    EXPECT_EQ(v.h()->GetColumnAt(QPoint(10, 500)), nullptr);
}

TEST(ListHeaderHandler, DraggingChangesSortIndexOnly) {
    HeaderView v;
    v.view.SetFullDrag(true);
    TTreeListColumn* c0 = v.view.Columns()->GetItem(0);
    // The press lands in column 0. The move to 60 starts the drag, and the one to 150 reaches the
    // middle of column 1, whose place column 0 takes.
    v.view.MouseDown(mbLeft, {}, 50, 5);
    v.view.MouseMove({TShiftStateFlag::ssLeft}, 60, 5);
    v.view.MouseMove({TShiftStateFlag::ssLeft}, 150, 5);
    v.view.MouseUp(mbLeft, {}, 150, 5);
    // Index is the place in the collection and stays. SortIndex is the display position, so the
    // two columns swap theirs.
    EXPECT_EQ(c0->Index(), 0);
    EXPECT_EQ(c0->SortIndex(), 1);
    EXPECT_EQ(v.view.Columns()->GetItem(1)->SortIndex(), 0);
    EXPECT_EQ(v.view.SortColumn(), -1);  // a drag is no click
    // Without FullDrag nothing moves.
    v.view.SetFullDrag(false);
    // Column 1 is displayed first by now, so this press at 50 takes hold of that one. Its
    // neighbour column 0 must keep sort index 1.
    v.view.MouseDown(mbLeft, {}, 50, 5);
    v.view.MouseMove({TShiftStateFlag::ssLeft}, 250, 5);
    v.view.MouseUp(mbLeft, {}, 250, 5);
    EXPECT_EQ(c0->SortIndex(), 1);
}

TEST(ListHeaderHandler, SizingClicksAndSortCycle) {
    HeaderView v;
    TTreeListColumn* c0 = v.view.Columns()->GetItem(0);
    // x = 98 lies in the grip of column 0, whose right edge is at 100, so the press sizes the
    // column and does not count as a click.
    v.view.MouseDown(mbLeft, {}, 98, 5);
    v.view.MouseMove({TShiftStateFlag::ssLeft}, -40, 5);
    v.view.MouseUp(mbLeft, {}, -40, 5);
    // Dragging from 98 to -40 asks for 100 - 138 = -38 pixels. Sizing by mouse stops at 5, which
    // leaves the column something to grab.
    EXPECT_EQ(c0->Width(), 5);
    EXPECT_EQ(v.view.SortColumn(), -1);
    // Ascending, descending, unsorted; another column starts ascending.
    const int x = 50;  // column 1 now starts at 5
    // Each pair is the expected state after one more click. In the last one the direction is a
    // filler, since it is compared only while a column is sorted.
    const std::pair<int, bool> cycle[] = {{1, true}, {1, false}, {-1, true}};
    for (auto [col, up] : cycle) {
        v.view.MouseDown(mbLeft, {}, x, 5);
        v.view.MouseUp(mbLeft, {}, x, 5);
        EXPECT_EQ(v.view.SortColumn(), col);
        if (col >= 0) {
            EXPECT_EQ(v.view.SortUp(), up);
        }
        // Slow enough for no double click on the next press.
        v.view.MouseDown(mbRight, {}, 300, 5);
        v.view.MouseUp(mbRight, {}, 300, 5);
    }
}

TEST(ListHeaderHandler, HeightAndAutoSizeDistribution) {
    HeaderView v;
    // The header is as high as its tallest caption, at the font's line height per line, plus 12
    // pixels.
    const int x = QFontMetrics(v.view.ColumnsFont()).height();
    EXPECT_EQ(v.h()->ContentSize().y(), x + 12);
    v.view.SetColumnsLineBreak(QStringLiteral("|"));
    // The line break text was set beforehand, so this caption counts as two lines and the whole
    // header grows by one line height, though the other captions still have one.
    v.view.Columns()->GetItem(1)->SetCaption(QStringLiteral("Zwei|Zeilen"));
    EXPECT_EQ(v.h()->ContentSize().y(), 2 * x + 12);
    v.h()->SetSingleLine(true);
    // After SetSingleLine the test recalculates explicitly. The caption change above took effect
    // without that.
    v.h()->RecalcContentSize();
    EXPECT_EQ(v.h()->ContentSize().y(), x + 12);
    v.h()->SetSingleLine(false);

    // Two fill columns share a remainder of 101 pixels as 50 and 51.
    v.view.SetLastColumnFull(false);
    TTreeListColumns* cols = v.view.Columns();
    // The set widths take 100 + 99 of the 300, leaving 101. Integer halving gives 50 to the first
    // fill column, and the last one gets what remains, 51, so that the sum is exactly 300.
    cols->GetItem(0)->SetWidth(100);
    cols->GetItem(1)->SetWidth(99);
    cols->GetItem(2)->AutoSize = true;
    cols->GetItem(3)->AutoSize = true;
    v.view.resize(300, 200);
    Pump();
    v.view.LayoutHandlers();
    // The remainder is worked out from a header of exactly 300 pixels, so a bar or an old layout
    // would make the expected widths meaningless.
    ASSERT_EQ(v.h()->Bounds().width(), 300);
    v.h()->CalculateAutoSizeHeaderWidth();
    EXPECT_EQ(cols->GetItem(2)->Width(), 50);
    EXPECT_EQ(cols->GetItem(3)->Width(), 51);
}

// ---------------------------------------------------------------------------------------------
// The control

struct BaseListFixture {
    TTreeListviewBase view{nullptr};
    // Pointers to the top-level items in the order of adding. The items live in the view's tree,
    // so an entry must not be used once its item has been deleted.
    std::vector<TTreeListItemBase*> groups;
    // With children = 0 this gives a flat list. Groups start collapsed, so row n on screen is
    // group n until a test expands one.
    explicit BaseListFixture(int groupsCount = 3, int children = 4, int height = 200) {
        view.resize(300, height);
        view.show();
        view.SetBorderStyle(bsNone);
        view.AddColumn(QStringLiteral("Name"), 150);
        view.AddColumn(QStringLiteral("Wert"), 100);
        // Adding the items inside one update leads to one layout at the end instead of one for
        // each item.
        view.BeginUpdate();
        for (int g = 0; g < groupsCount; ++g) {
            TTreeListItemBase* it = view.Items()->Add(QStringLiteral("Gruppe %1").arg(g));
            groups.push_back(it);
            for (int c = 0; c < children; ++c) {
                TTreeListItemBase* ch =
                    it->Children()->Add(QStringLiteral("Teil %1.%2").arg(g).arg(c));
                ch->SetColText(1, QString::number(c * 10));
            }
        }
        view.EndUpdate();
        Pump();
        // Row height and header height come from the layout, so RowPoint is meaningful only from
        // here on.
        view.LayoutHandlers();
    }
    int RowHeight() { return view.ItemsHandler()->DefaultItemHeight(); }
    int Top() { return view.ItemsHandler()->Bounds().top(); }
    // A point three pixels below the top edge of a row on screen. With Top at 20 and rows 16 high,
    // row 2 gives y = 20 + 32 + 3 = 55. The vertical scroll position is not considered, so rows
    // count from the first one shown when the view is scrolled by whole rows.
    QPoint RowPoint(int row, int x = 100) { return QPoint(x, Top() + row * RowHeight() + 3); }
};

TEST(TreeListviewBase, OneLayoutPassAndOnePostedRedrawPerOutermostUpdate) {
    BaseListFixture f(3, 4, 800);
    // The counters run on over the life of the view, so the test compares differences to the state
    // after the fixture's own updates.
    const int passes = f.view.LayoutPasses(), posts = f.view.PostedRedraws();
    f.view.BeginUpdate();
    for (TTreeListItemBase* g : f.groups) {
        g->SetExpanded(true);
        g->SetCaption(g->Caption() + QStringLiteral("!"));
        g->Children()->Add(QStringLiteral("neu"));
    }
    f.view.SetSortColumn(0);
    // Expanding, renaming, adding and sorting are all only noted while the update is open. No
    // layout pass has run by now.
    EXPECT_EQ(f.view.LayoutPasses(), passes);
    f.view.EndUpdate();
    EXPECT_EQ(f.view.LayoutPasses() - passes, 1);
    // Counted before the event loop runs, because the redraw is posted and not done inside
    // EndUpdate.
    EXPECT_EQ(f.view.PostedRedraws() - posts, 1);
    Pump();
}

TEST(TreeListviewBase, ViewStyleWaitsForTheMouseButtonHandler) {
    BaseListFixture f;
    f.view.OnItemClick = [&](TObject*, TTreeListItemBase*) {
        // The items handler whose mouse code is still running here gets replaced by a style
        // change. The view therefore keeps the old style until the button handler has returned,
        // and ViewStyle reports the old value in the meantime.
        f.view.SetViewStyle(tvsIcon);
        EXPECT_EQ(f.view.ViewStyle(), tvsReport);
    };
    const QPoint p = f.RowPoint(0);
    f.view.MouseDown(mbLeft, {}, p.x(), p.y());
    f.view.MouseUp(mbLeft, {}, p.x(), p.y());
    EXPECT_EQ(f.view.ViewStyle(), tvsIcon);
    // The icon style has its own handler class, so the swap shows in the type of the object. A
    // handler pointer taken before a style change must not be used afterwards.
    EXPECT_NE(dynamic_cast<TListItemsHandlerVSIcon*>(f.view.ItemsHandler()), nullptr);
}

TEST(TreeListviewBase, SelectionByMouseAndKeys) {
    BaseListFixture f(6, 0);
    f.view.SetMultiSelect(true);
    auto* root = f.view.Items();
    const auto click = [&](int row, TShiftState s, TMouseButton b = mbLeft) {
        const QPoint p = f.RowPoint(row);
        f.view.MouseDown(b, s, p.x(), p.y());
        f.view.MouseUp(b, s, p.x(), p.y());
    };
    // One character per top-level item, x for selected, so that a whole selection compares as one
    // string.
    const auto selected = [&] {
        std::string out;
        for (int i = 0; i < root->Count(); ++i) out += root->GetItem(i)->Selected() ? 'x' : '.';
        return out;
    };
    const TShiftState shift{TShiftStateFlag::ssShift}, ctrl{TShiftStateFlag::ssCtrl};
    // Every step builds on the selection left by the one before. Row 1 sets the anchor, Shift on 4
    // fills 1 to 4, Ctrl on 2 takes that row out again, a right click on the selected row 3
    // changes nothing, and one on the unselected row 0 selects it alone.
    struct Step {
        int row;
        TShiftState s;
        TMouseButton b;
        const char* expect;
    } steps[] = {
        {1, {}, mbLeft, ".x...."},  {4, shift, mbLeft, ".xxxx."}, {2, ctrl, mbLeft, ".x.xx."},
        {3, {}, mbRight, ".x.xx."}, {0, {}, mbRight, "x....."},   {5, ctrl, mbLeft, "x....x"},
        {0, {}, mbLeft, "x....."},  // a plain click on one of several selects it alone on release
    };
    for (const Step& s : steps) {
        click(s.row, s.s, s.b);
        EXPECT_EQ(selected(), s.expect) << "row " << s.row;
    }
    EXPECT_EQ(f.view.FocusedItem(), root->GetItem(0));
    // Keys: Shift extends from the anchor, which stays.
    int key = Qt::Key_Down;
    // The anchor is row 0 from the last plain click. Two steps down select 0 to 2, and one step up
    // gives back row 2, because the range runs from the anchor to the focus and is not just added
    // to.
    f.view.KeyDown(key, shift);
    f.view.KeyDown(key, shift);
    EXPECT_EQ(selected(), "xxx...");
    key = Qt::Key_Up;
    f.view.KeyDown(key, shift);
    EXPECT_EQ(selected(), "xx....");
    key = Qt::Key_End;
    // Without Shift, End selects the last row alone.
    f.view.KeyDown(key, {});
    EXPECT_EQ(selected(), ".....x");
    // Rubber band across rows from empty space below the rows.
    f.view.MouseDown(mbLeft, {}, 100, f.RowPoint(7).y());
    EXPECT_EQ(selected(), "......");
    f.view.MouseMove({TShiftStateFlag::ssLeft}, 120, f.RowPoint(3).y());
    EXPECT_TRUE(f.view.ItemsHandler()->IsInRectSelection());
    EXPECT_EQ(selected(), "...xxx");
    // Pulling the band back to row 4 releases row 3, so the selection follows the current
    // rectangle and does not collect rows touched earlier.
    f.view.MouseMove({TShiftStateFlag::ssLeft}, 120, f.RowPoint(4).y());
    EXPECT_EQ(selected(), "....xx");
    f.view.MouseUp(mbLeft, {}, 120, f.RowPoint(4).y());
    EXPECT_FALSE(f.view.ItemsHandler()->IsInRectSelection());
}

// Delivers a drag as the platform would: enter, moves, and the drop only where the last move
// was accepted.
struct DragScript {
    QWidget* target = nullptr;
    std::vector<QPoint> moves;
    // Called after a move has been handled completely, when state that depends on the target's
    // answer can be read.
    std::function<void()> afterMove;
    bool dropped = false;
    void operator()(QDrag& drag) {
        const Qt::DropActions actions = Qt::MoveAction | Qt::CopyAction;
        // The enter event uses the first move's point, so the target meets that position twice,
        // once entering and once moving.
        QDragEnterEvent enter(moves.front(), actions, drag.mimeData(), Qt::LeftButton, {});
        QCoreApplication::sendEvent(target, &enter);
        // A target that refuses the enter gets nothing further, neither moves nor a leave.
        if (!enter.isAccepted()) return;
        bool accepted = false;
        for (QPoint p : moves) {
            QDragMoveEvent move(p, actions, drag.mimeData(), Qt::LeftButton, {});
            QCoreApplication::sendEvent(target, &move);
            // Each move overwrites the answer of the one before. Positions refused on the way do
            // not matter if the last one is accepted.
            accepted = move.isAccepted();
            if (afterMove) afterMove();
        }
        if (!accepted) {
            // A leave takes the place of the drop, which gives the target the chance to clear its
            // marker.
            QDragLeaveEvent leave;
            QCoreApplication::sendEvent(target, &leave);
            return;
        }
        QDropEvent drop(moves.back(), actions, drag.mimeData(), Qt::LeftButton, {});
        QCoreApplication::sendEvent(target, &drop);
        dropped = drop.isAccepted();
    }
};

TEST(TreeListviewBase, DragAndDropInsideTheControl) {
    BaseListFixture f(6, 0);
    f.view.SetDragMode(dmAutomatic);
    f.view.SetDragAreaHighlightMode(TDragAreaHighlightMode::DrawSingleLine);
    auto* root = f.view.Items();
    auto* handler = f.view.ItemsHandler();
    // Takes the last character of each caption, the group number. This works as long as the
    // numbers have a single digit.
    const auto order = [&] {
        std::string out;
        for (TTreeListItemBase* it : *root) out += it->Caption().back().toLatin1();
        return out;
    };
    std::vector<std::pair<TDragState, int>> markers;  // the marker after each drag-over
    bool refuse = false;
    f.view.OnDragOver = [&](TObject*, TObject* source, int, int, TDragState state, bool& accept) {
        EXPECT_EQ(source, &f.view);
        accept = !refuse;
        // -2 means not read yet. The marker is not settled until the view has seen the value of
        // accept, so afterMove fills in the real index later. The entry from the enter event keeps
        // its -2, and a drop index of -1 stands for no marker.
        markers.emplace_back(state, -2);
    };
    // Moving the row is left to this callback. GetDropMovePosition supplies the list and the index
    // to move to, and these must be read here, because the marker is gone once the drop is over.
    f.view.OnDragDrop = [&](TObject*, TObject* source, int, int) {
        ASSERT_EQ(source, &f.view);
        TTreeListItemsBase* list = nullptr;
        int index = -1;
        f.view.GetDropMovePosition(list, index);
        ASSERT_EQ(list, root);
        root->Move(f.view.Selected()->Index(), index);
    };
    TObject* endTarget = &f.view;
    int ends = 0;
    f.view.OnEndDrag = [&](TObject*, TObject* target, int, int) {
        endTarget = target;
        ++ends;
    };
    DragScript script;
    script.target = f.view.viewport();
    script.afterMove = [&] {
        if (!markers.empty()) markers.back().second = handler->DropIndex();
    };
    // Replaces the platform's drag loop. The script runs inside the MouseMove that starts the
    // drag, so all results are there when that call returns.
    SetDragSessionRunner([&](QDrag& d) { script(d); });
    const auto drag = [&](int fromRow, std::vector<int> rows) {
        markers.clear();
        script.moves.clear();
        script.dropped = false;
        const int endsBefore = ends;
        for (int r : rows) script.moves.push_back(f.RowPoint(r, 60));
        const QPoint p = f.RowPoint(fromRow, 60);
        f.view.MouseDown(mbLeft, {}, p.x(), p.y());
        f.view.MouseMove({TShiftStateFlag::ssLeft}, p.x(), p.y() + 1);  // within the threshold
        EXPECT_EQ(ends, endsBefore);
        // Two pixels past the platform's threshold, so this second move is the one that starts the
        // session.
        const int far = QApplication::startDragDistance() + 2;
        f.view.MouseMove({TShiftStateFlag::ssLeft}, p.x() + far, p.y() + 1);
    };
    // Down: the marker goes behind the target, then before it going up; the drop moves.
    drag(1, {2, 4, 0, 4});
    EXPECT_EQ(ends, 1);
    EXPECT_TRUE(script.dropped);
    EXPECT_EQ(endTarget, &f.view);
    ASSERT_GE(markers.size(), 4u);
    // Entry 0 belongs to the enter event, so entry 1 is the first move, the one over row 2.
    EXPECT_EQ(markers[1].second, 3);  // over row 2 moving down: behind it
    EXPECT_EQ(markers[2].second, 5);  // over row 4: behind it
    EXPECT_EQ(markers[3].second, 0);  // over row 0 moving up: before it
    // The marker stood at 5, yet row 1 ends up at index 4: once it is taken out, the rows behind
    // it move up by one.
    EXPECT_EQ(order(), "023415");
    EXPECT_EQ(handler->DropIndex(), -1);  // cleared by the drop
    EXPECT_EQ(f.view.Selected(), root->GetItem(4));
    // The press ended with the drag: a later plain move starts nothing.
    f.view.MouseMove({}, 60, f.RowPoint(0).y());
    EXPECT_EQ(ends, 1);
    // Refused: no drop, no move, no marker; the end reports no target.
    refuse = true;
    // Row 4 now holds the group moved before. The last move is refused, so the script sends a
    // leave and no drop.
    drag(4, {2, 0});
    EXPECT_EQ(ends, 2);
    EXPECT_FALSE(script.dropped);
    EXPECT_EQ(endTarget, nullptr);
    EXPECT_EQ(order(), "023415");
    EXPECT_EQ(handler->DropIndex(), -1);
    // Without the automatic drag mode the press becomes no drag.
    refuse = false;
    f.view.SetDragMode(dmManual);
    // The press and both moves happen as before, but no session starts, so the number of ends
    // stays at 2.
    drag(1, {3});
    EXPECT_EQ(ends, 2);
    // No session has ended this press, so the button is released explicitly.
    f.view.MouseUp(mbLeft, {}, 60, f.RowPoint(1).y());
    // The runner refers to the local script, so it has to go before the script does.
    SetDragSessionRunner(nullptr);
}

TEST(TreeListviewBase, DragsFromOutsideTheSessionAreRefused) {
    BaseListFixture f(3, 0);
    int overs = 0;
    f.view.OnDragOver = [&](TObject*, TObject*, int, int, TDragState, bool& accept) {
        ++overs;
        accept = true;
    };
    QMimeData foreign;
    foreign.setText(QStringLiteral("Gruppe 1"));
    // The data carries a drag session format but was not made by a drag of this program. The
    // format name alone does not make the view take part.
    foreign.setData(QStringLiteral("application/x-karvell-drag-session"), "1");
    QDragEnterEvent enter(f.RowPoint(1), Qt::CopyAction, &foreign, Qt::LeftButton, {});
    QCoreApplication::sendEvent(f.view.viewport(), &enter);
    EXPECT_FALSE(enter.isAccepted());
    QDropEvent drop(f.RowPoint(1), Qt::CopyAction, &foreign, Qt::LeftButton, {});
    QCoreApplication::sendEvent(f.view.viewport(), &drop);
    EXPECT_FALSE(drop.isAccepted());
    // The view refuses by itself, without asking OnDragOver, which would have accepted.
    EXPECT_EQ(overs, 0);
    // The platform's own drag loop (offscreen: it ends at once) reports no target.
    TObject* target = &f.view;
    f.view.OnEndDrag = [&](TObject*, TObject* t, int, int) { target = t; };
    // No runner is set here, so the real drag loop runs inside BeginDrag, and the end has been
    // reported by the time the call returns.
    f.view.BeginDrag();
    EXPECT_EQ(target, nullptr);
    EXPECT_FALSE(f.view.Dragging());
}

TEST(TreeListviewBase, ExpandCheckboxAndImageClicks) {
    BaseListFixture f(2, 2);
    TTreeListImages images;
    images.Size = QSize(16, 16);
    // The pixels are left unset, because only the image size matters for where the clicks land.
    images.Images.assign(2, QImage(16, 16, QImage::Format_ARGB32));
    f.view.SetImageList(&images);
    f.view.Columns()->GetItem(0)->SetShowCheckboxes(true);
    int imageClicks = 0, checkClicks = 0;
    f.view.OnImageClick = [&](TObject*, TTreeListItemBase*, TTreeListColumn*) { ++imageClicks; };
    f.view.OnCheckboxClick = [&](TObject*, TTreeListItemBase*, TTreeListColumn*) { ++checkClicks; };
    // Check boxes and images change what stands in a row, so the layout is renewed before
    // positions are computed.
    f.view.LayoutHandlers();
    TTreeListItemBase* g = f.groups[0];
    // The expand button lies at 6 + indent, any height within the row.
    const int y = f.RowPoint(0).y();
    f.view.MouseDown(mbLeft, {}, 8, y);
    f.view.MouseUp(mbLeft, {}, 8, y);
    EXPECT_TRUE(g->Expanded());
    // A click on the expand button opens the group and must not select it as well.
    EXPECT_FALSE(g->Selected());
    // Check box after button and its margin: 6 + 9 + 5 + 6.
    const int box = 6 + 9 + 5 + 6 + 2;
    // The box is centred in the row. With a row of 20 and a box of 13 it starts (20 - 13) / 2 = 3
    // below the row's top, and 2 more are inside it.
    const int boxY = f.Top() + (f.RowHeight() - f.view.CheckboxSize().y()) / 2 + 2;
    f.view.MouseDown(mbLeft, {}, box, boxY);
    f.view.MouseUp(mbLeft, {}, box, boxY);
    EXPECT_TRUE(g->Checked());
    EXPECT_EQ(checkClicks, 1);
    // Behind the check box come a gap of 5 and a margin of 6, then 3 pixels into the image. A box
    // 13 wide gives x = 47.
    const int img = 6 + 9 + 5 + f.view.CheckboxSize().x() + 5 + 6 + 3;
    f.view.MouseDown(mbLeft, {}, img, y);
    f.view.MouseUp(mbLeft, {}, img, y);
    EXPECT_EQ(imageClicks, 1);
    // Still checked, so the click on the image did not toggle the box beside it.
    EXPECT_TRUE(g->Checked());
    // Hit tests at row edges.
    const int h = f.RowHeight();
    // A row owns the pixels from its top to top + h - 1, and the next pixel belongs to the
    // following row. That is the first child here, as the group was expanded above.
    EXPECT_EQ(f.view.GetItemAt(50, f.Top()), g);
    EXPECT_EQ(f.view.GetItemAt(50, f.Top() + h - 1), g);
    EXPECT_EQ(f.view.GetItemAt(50, f.Top() + h), g->Children()->GetItem(0));
    EXPECT_EQ(f.view.GetItemAt(50, f.Top() - 1), nullptr);
    EXPECT_EQ(f.view.GetItemAt(50, f.Top() + 100 * h), nullptr);
}

// The item handler's mouse rules as the user meets them, pressed and released on the
// viewport: double clicks from two presses, the selection decided at the release, right clicks
// on a multiple selection, expand buttons, presses beside the rows, text cut to its cell.
TEST(ListItemsHandlerBase, PressesAndReleasesOnTheRows) {
    BaseListFixture f(6, 0);
    QWidget* vp = f.view.viewport();
    auto* root = f.view.Items();
    int dblClicks = 0, clicks = 0;
    f.view.OnItemDblClick = [&](TObject*, TTreeListItemBase*) { ++dblClicks; };
    f.view.OnItemClick = [&](TObject*, TTreeListItemBase*) { ++clicks; };
    // Sends real Qt events to the viewport, so the view itself has to decide when two presses make
    // a double click.
    const auto click = [&](int row, Qt::KeyboardModifiers mods = {},
                           Qt::MouseButton b = Qt::LeftButton,
                           int x = 100) { QTest::mouseClick(vp, b, mods, f.RowPoint(row, x)); };
    const auto selected = [&] {
        std::string out;
        for (int i = 0; i < root->Count(); ++i) out += root->GetItem(i)->Selected() ? 'x' : '.';
        return out;
    };

    // Two presses on one row run the double click once; the third starts a new click.
    click(1);
    click(1);
    EXPECT_EQ(dblClicks, 1);
    click(1);
    EXPECT_EQ(dblClicks, 1);
    click(1);
    EXPECT_EQ(dblClicks, 2);
    // Too far apart, or on another row, is no double click.
    const int dist = QGuiApplication::styleHints()->mouseDoubleClickDistance();
    click(2, {}, Qt::LeftButton, 40);
    // The horizontal distance is one pixel over the platform's limit, although the row and the
    // time would still fit.
    click(2, {}, Qt::LeftButton, 40 + dist + 1);
    click(3);
    EXPECT_EQ(dblClicks, 2);
    // The first and third press on row 1, two on row 2 and one on row 3 make five.
    EXPECT_EQ(clicks, 5) << "a click for every press that is no double click";

    // With several selected, a press on one of them keeps the selection until the release.
    f.view.SetMultiSelect(true);
    click(0);
    click(3, Qt::ShiftModifier);
    ASSERT_EQ(selected(), "xxxx..");
    // Lets the double click interval run out, so that the next press counts as a first one.
    QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 50);
    // The press alone must keep all four rows, since it could still become a drag of the whole
    // selection. Only the release, with no drag in between, reduces it to row 2.
    QTest::mousePress(vp, Qt::LeftButton, {}, f.RowPoint(2));
    EXPECT_EQ(selected(), "xxxx..");
    QTest::mouseRelease(vp, Qt::LeftButton, {}, f.RowPoint(2));
    EXPECT_EQ(selected(), "..x...");
    EXPECT_EQ(f.view.FocusedItem(), root->GetItem(2));
    // A right click on a selected row keeps the selection, on another selects that row alone.
    click(4, Qt::ShiftModifier);
    ASSERT_EQ(selected(), "..xxx.");
    click(3, {}, Qt::RightButton);
    EXPECT_EQ(selected(), "..xxx.");
    click(5, {}, Qt::RightButton);
    EXPECT_EQ(selected(), ".....x");
    // Ctrl toggles one row; with NoControlSelect it is a plain click.
    click(1, Qt::ControlModifier);
    EXPECT_EQ(selected(), ".x...x");
    // With this style Ctrl no longer toggles, so the click on row 3 replaces rows 1 and 5 instead
    // of adding to them.
    f.view.SetMultiSelectStyle(TTreeMultiSelectStyle{TTreeMultiSelectStyles::NoControlSelect});
    click(3, Qt::ControlModifier);
    EXPECT_EQ(selected(), "...x..");
    // A press beside the rows clears a multiple selection.
    QTest::mouseClick(vp, Qt::LeftButton, {}, f.RowPoint(7));
    EXPECT_EQ(selected(), "......");

    // Text wider than its cell ends in "..." inside it; narrower text is drawn whole.
    QImage cell(200, 20, QImage::Format_RGB32);
    cell.fill(Qt::white);
    const QFont font = f.view.font();
    const QString text = QStringLiteral("Blendrahmen mit sehr langer Bezeichnung");
    {
        QPainter p(&cell);
        // In measuring mode the result is the full text width, even though the cell is only 60
        // wide.
        EXPECT_EQ(TListItemsHandlerBase::DrawTextLine(&p, font, text, true, QRect(0, 0, 60, 20),
                                                      tlCenter, taLeftJustify),
                  QFontMetrics(font).horizontalAdvance(text));
    }
    EXPECT_EQ(cell.pixelColor(5, 10), QColor(Qt::white)) << "measuring draws nothing";
    // Finds the rightmost column with a dark pixel, or -1 if there is none. The limit of 160
    // passes over faint edge smoothing.
    const auto inkRight = [](const QImage& im) {
        int right = -1;
        for (int x = 0; x < im.width(); ++x)
            for (int y = 0; y < im.height(); ++y)
                if (QColor(im.pixel(x, y)).lightness() < 160) right = x;
        return right;
    };
    {
        QPainter p(&cell);
        TListItemsHandlerBase::DrawTextLine(&p, font, text, false, QRect(0, 0, 60, 20), tlCenter,
                                            taLeftJustify);
    }
    const int cut = inkRight(cell);
    // The cut text has to fill most of the 60 pixels and still end inside them, which rules out
    // both an early cut and an overrun.
    EXPECT_GT(cut, 40);
    EXPECT_LT(cut, 60);
    QImage whole(200, 20, QImage::Format_RGB32);
    whole.fill(Qt::white);
    {
        QPainter p(&whole);
        TListItemsHandlerBase::DrawTextLine(&p, font, QStringLiteral("Tür"), false,
                                            QRect(0, 0, 190, 20), tlCenter, taLeftJustify);
    }
    // A few pixels of tolerance, because the last glyph's ink need not end exactly at its advance
    // width.
    EXPECT_NEAR(inkRight(whole), QFontMetrics(font).horizontalAdvance(QStringLiteral("Tür")), 3);

    // An expand button opens its item without selecting it, wherever in the row's height.
    BaseListFixture t(2, 2);
    TTreeListItemBase* g = t.groups[1];
    const int rowTop = t.Top() + t.RowHeight();
    // The first click is near the row's upper edge and the next on its last pixel line. Both hit
    // the button, so the group opens and closes again.
    QTest::mouseClick(t.view.viewport(), Qt::LeftButton, {}, QPoint(8, rowTop + 1));
    EXPECT_TRUE(g->Expanded());
    EXPECT_FALSE(g->Selected());
    QTest::mouseClick(t.view.viewport(), Qt::LeftButton, {}, QPoint(8, rowTop + t.RowHeight() - 1));
    EXPECT_FALSE(g->Expanded());
    EXPECT_EQ(t.view.Items()->SelCount(), 0);
}

// Dragging with the left button held: a rubber band over unselected rows selects what it
// spans, keeps the scroll position and is painted as a translucent box with an outline; a
// drag of a row starts only past the threshold and only where it is allowed.
TEST(ListItemsHandlerBase, RubberBandsAndDragsByTheMouse) {
    BaseListFixture f(30, 0);
    QWidget* vp = f.view.viewport();
    auto* root = f.view.Items();
    const int h = f.RowHeight();
    f.view.SetMultiSelect(true);
    // Scrolled by exactly five rows, so that row n on screen is item n + 5 and begins at a row
    // edge.
    f.view.SetScrollPos(QPoint(0, 5 * h));
    Pump();
    const QPoint scrolled = f.view.ScrollPos();
    ASSERT_EQ(scrolled.y(), 5 * h);
    // Rows on screen: 0 is item 5.
    const QPoint from = f.RowPoint(2, 160), to = f.RowPoint(6, 240) + QPoint(0, h / 2);
    QTest::mousePress(vp, Qt::LeftButton, {}, from);
    QTest::mouseMove(vp, from + QPoint(10, h));
    QTest::mouseMove(vp, to);
    ASSERT_TRUE(f.view.ItemsHandler()->IsInRectSelection());
    std::string band;
    for (int i = 5; i < 13; ++i) band += root->GetItem(i)->Selected() ? 'x' : '.';
    EXPECT_EQ(band, "..xxxxx.");
    EXPECT_EQ(f.view.ScrollPos(), scrolled) << "the selection does not scroll";
    // Taken while the button is still down. The picture after the release shows the same rows,
    // still selected but without the band.
    const QImage during = vp->grab().toImage();
    QTest::mouseRelease(vp, Qt::LeftButton, {}, to);
    EXPECT_FALSE(f.view.ItemsHandler()->IsInRectSelection());
    EXPECT_EQ(root->SelCount(), 5);
    const QImage after = vp->grab().toImage();
    // The outline in the band's colour, the inside blended over the rows at 90 of 255.
    const QColor bandColour = TreeListColor(f.view.ColorMouseSelectRect());
    // The start point is a corner of the band, so it shows the outline in its plain colour.
    EXPECT_EQ(during.pixelColor(from), bandColour);
    const QPoint inside = (from + to) / 2;
    const QColor base = after.pixelColor(inside), blended = during.pixelColor(inside);
    // Blends per channel with weights of 165 and 90, which add up to 255. White under a channel
    // value of 0 becomes 255 * 165 / 255 = 165.
    const auto mix = [](int under, int over) { return (under * 165 + over * 90) / 255; };
    EXPECT_NEAR(blended.red(), mix(base.red(), bandColour.red()), 3);
    EXPECT_NEAR(blended.green(), mix(base.green(), bandColour.green()), 3);
    EXPECT_NEAR(blended.blue(), mix(base.blue(), bandColour.blue()), 3);
    EXPECT_EQ(after.pixelColor(from), after.pixelColor(from + QPoint(4, 0))) << "gone after";

    // Single selection: a press and a move start a drag of the row, past the threshold only.
    f.view.SetMultiSelect(false);
    f.view.SetDragMode(dmAutomatic);
    int sessions = 0;
    // Counts sessions and lets each one end at once, without any drag events.
    SetDragSessionRunner([&](QDrag&) { ++sessions; });
    std::vector<TTreeListItemBase*> asked;
    f.view.OnIsDragAllowed = [&](TObject*, TTreeListItemBase* item, bool& allowed) {
        asked.push_back(item);
        allowed = item != root->GetItem(8);
    };
    const int far = QApplication::startDragDistance() + 2;
    const auto dragRow = [&](int row) {
        const QPoint p = f.RowPoint(row, 60);
        QTest::mousePress(vp, Qt::LeftButton, {}, p);
        QTest::mouseMove(vp, p + QPoint(1, 1));
        // Read after the move by one pixel, so a session that began too early would not be counted
        // and the expected 1 would fail.
        const int before = sessions;
        QTest::mouseMove(vp, p + QPoint(far, 1));
        QTest::mouseRelease(vp, Qt::LeftButton, {}, p + QPoint(far, 1));
        return sessions - before;
    };
    EXPECT_EQ(dragRow(2), 1);
    EXPECT_EQ(dragRow(3), 0) << "refused by OnIsDragAllowed";
    // One question for each press: the move within the threshold does not ask yet. Screen rows 2
    // and 3 are items 7 and 8.
    EXPECT_EQ(asked, (std::vector<TTreeListItemBase*>{root->GetItem(7), root->GetItem(8)}));
    // The runner refers to the local counter and must not outlive it.
    SetDragSessionRunner(nullptr);
}

// The rows the item area holds whole, after a size change not yet laid out and without the
// header.
TEST(TreeListviewBase, VisibleRowCountIsTheWholeRowsShown) {
    BaseListFixture f(40, 0);
    // Counts rows whose last pixel still lies inside the item area. With Top at 20, rows of 17 and
    // bottom at 199, the tenth row ends at 189 and the eleventh at 206, so ten are whole.
    const auto wholeRows = [&] {
        f.view.LayoutHandlers();
        const int h = f.RowHeight(), bottom = f.view.ItemsHandler()->Bounds().bottom();
        int n = 0;
        while (f.Top() + (n + 1) * h - 1 <= bottom) ++n;
        return n;
    };
    for (int height : {200, 137, 61}) {
        for (bool header : {true, false}) {
            SCOPED_TRACE(testing::Message() << height << (header ? " header" : ""));
            f.view.SetShowColumnHeaders(header);
            f.view.resize(300, height);
            // Asked before wholeRows does its layout, so the view has to take the new size into
            // account by itself.
            const int counted = f.view.GetVisibleRowCount();
            EXPECT_EQ(counted, wholeRows());
            EXPECT_EQ(f.view.VisibleRowCount(), counted);
        }
    }
    // Checks the smallest case, height 61 without the header, so that the comparisons above cannot
    // all be zero against zero.
    EXPECT_GT(wholeRows(), 0);
}

// Lines measured and drawn as one block inside their rectangle.
TEST(ListItemsHandlerBase, TextLinesAsABlock) {
    QFont font(QStringLiteral("Liberation Sans"), 9);
    const QFontMetrics fm(font);
    const QString text = QStringLiteral("Tür\nBlendrahmen\nFlügel");
    QImage img(200, 100, QImage::Format_RGB32);
    img.fill(Qt::white);
    {
        QPainter p(&img);
        // Measuring returns the width of the widest line, not the sum of all three.
        EXPECT_EQ(TListItemsHandlerBase::DrawTextLines(&p, font, text, true, QRect(0, 0, 200, 100),
                                                       tlTop, taLeftJustify),
                  fm.horizontalAdvance(QStringLiteral("Blendrahmen")));
        // Drawing returns 0, so a caller who needs the width must ask for it in a measuring call.
        EXPECT_EQ(TListItemsHandlerBase::DrawTextLines(&p, font, text, false, QRect(0, 0, 200, 100),
                                                       tlBottom, taRightJustify),
                  0);
    }
    // Collects the dark pixels into one bounding rectangle for the whole block.
    QRect ink;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (QColor(img.pixel(x, y)).lightness() < 160) ink |= QRect(x, y, 1, 1);
    ASSERT_FALSE(ink.isEmpty());
    const int lineHeight = fm.height();
    EXPECT_GE(ink.top(), 100 - 3 * lineHeight) << "the block stands at the bottom";
    EXPECT_GE(ink.right(), 195) << "each line at the right";
    // The widest line decides the left edge of the ink. The two limits leave a little room for
    // glyph edges and together show that the line is neither cut nor shifted.
    EXPECT_LE(ink.left(), 200 - fm.horizontalAdvance(QStringLiteral("Blendrahmen")) + 2);
    EXPECT_GT(ink.left(), 200 - fm.horizontalAdvance(QStringLiteral("Blendrahmen")) - 4);
}

TEST(TreeListviewBase, ScrollToItemAtTopMiddleAndLast) {
    BaseListFixture f(30, 3);
    TTreeListItemBase* deep = f.groups[20]->Children()->GetItem(2);
    // The item is inside a collapsed group, so that group has to be expanded first. As the item
    // lies below the visible part, it ends up at the bottom edge.
    f.view.ScrollToItem(deep);
    EXPECT_TRUE(f.groups[20]->Expanded());
    QRect r = f.view.ItemDisplayRect(deep, drBounds);
    const QRect b = f.view.ItemsHandler()->Bounds();
    EXPECT_EQ(RectBottom(r), RectBottom(b));
    // Coming from below, the target is aligned at the top edge, which for the first group means
    // scroll position 0.
    f.view.ScrollToItem(f.groups[0]);
    EXPECT_EQ(f.view.ItemDisplayRect(f.groups[0], drBounds).top(), b.top());
    EXPECT_EQ(f.view.ScrollPos().y(), 0);
    TTreeListItemBase* last = f.view.Items()->Last();
    f.view.ScrollToItem(last);
    r = f.view.ItemDisplayRect(last, drBounds);
    EXPECT_GE(r.top(), b.top());
    EXPECT_LE(RectBottom(r), RectBottom(b));
    // Inside an update it waits for the outermost EndUpdate.
    f.view.BeginUpdate();
    f.view.ScrollToItem(f.groups[5]);
    // Still at its old place: the request is remembered and carried out by EndUpdate.
    EXPECT_NE(f.view.ItemDisplayRect(f.groups[5], drBounds).top(), b.top());
    f.view.EndUpdate();
    EXPECT_EQ(f.view.ItemDisplayRect(f.groups[5], drBounds).top(), b.top());
    // A null item is an allowed argument.
    f.view.ScrollToItem(nullptr);
}

TEST(TreeListviewBase, SortColumnsTextAndNumber) {
    BaseListFixture f(0, 0);
    for (const char* t : {"10", "9", "x", "2"}) {
        TTreeListItemBase* it = f.view.Items()->Add(QString::fromLatin1(t));
        it->SetColText(1, QString::fromLatin1(t));
    }
    const auto order = [&] {
        QStringList out;
        for (TTreeListItemBase* it : *f.view.Items()) out << it->Caption();
        return out.join(' ').toStdString();
    };
    f.view.SetSortColumn(0);
    // Compared as text, where "10" comes before "2" because the first characters decide.
    EXPECT_EQ(order(), "10 2 9 x");
    f.view.Columns()->GetItem(1)->SetContentType(TTreeListColumnContentType::Number);
    f.view.SetSortColumn(1);
    // As numbers 2, 9 and 10 get their natural order, and the text that is no number goes before
    // them.
    EXPECT_EQ(order(), "x 2 9 10");
    f.view.SetSortUp(false);
    EXPECT_EQ(order(), "10 9 2 x");
}

TEST(TreeListviewBase, LookUpSkipsHiddenAndToggleCheckedInSingleSelect) {
    BaseListFixture f(3, 2);
    f.groups[0]->SetVisible(false);
    // Children of a hidden group count as hidden as well. The search ignores case.
    TTreeListItemBase* found = f.view.LookUp(QStringLiteral("TEIL 0"));
    EXPECT_EQ(found, nullptr);
    found = f.view.LookUp(QStringLiteral("TEIL 1.1"));
    ASSERT_NE(found, nullptr);
    // The item found is selected too, even though its group was collapsed.
    EXPECT_TRUE(found->Selected());
    f.view.ToggleCheckedForSelected();  // no check column: nothing
    EXPECT_FALSE(found->Checked());
    f.view.SetShowItemCheckbox(true);
    f.view.SetFocusedItem(f.groups[2]);
    // In single selection the toggle goes to the newly focused item, and the one found before
    // stays unchecked.
    f.view.ToggleCheckedForSelected();
    EXPECT_TRUE(f.groups[2]->Checked());
    EXPECT_FALSE(found->Checked());
    // Freeing the focused item clears the focus.
    f.groups[2]->Delete();
    EXPECT_EQ(f.view.FocusedItem(), nullptr);
}

TEST(TreeListviewBase, OnDemandLoadingPrefersPaintedItemsAndKeepsTheLimit) {
    BaseListFixture f(0, 0);
    f.view.BeginUpdate();
    for (int i = 0; i < 200; ++i) f.view.Items()->Add(QStringLiteral("i%1").arg(i));
    f.view.EndUpdate();
    std::vector<TTreeListItemBase*> requested;
    // At most two items may be requested and not yet reported as finished.
    f.view.SetLoadItemDataMaxCoexistent(2);
    f.view.SetOnLoadItemData([&](TObject*, TTreeListItemBase* it) { requested.push_back(it); });
    f.view.DrainLoadQueue();
    EXPECT_EQ(requested.size(), 2u);  // no completions: two outstanding
    // Kept as a copy, because the list is emptied before these items are reported and then filled
    // by new requests.
    const auto first = requested;
    requested.clear();
    for (TTreeListItemBase* it : first) f.view.LoadItemInfoFinished(it, true);
    Pump();  // the posted drain asks for the next two
    EXPECT_EQ(requested.size(), 2u);
    // Loops over a copy, since finishing an item can lead to new requests that would change the
    // list during the loop.
    for (TTreeListItemBase* it : std::vector<TTreeListItemBase*>(requested))
        f.view.LoadItemInfoFinished(it, false);
    requested.clear();
    f.view.SetScrollPos({0, 50 * f.RowHeight()});
    QImage img(f.view.viewport()->size(), QImage::Format_RGB32);
    {
        QPainter p(&img);
        // No events have run since the items were finished, so painting comes first and the two
        // free places go to the topmost visible rows, 50 and 51, instead of the next in order.
        f.view.PaintTo(&p);
    }
    ASSERT_EQ(requested.size(), 2u);
    EXPECT_EQ(requested[0], f.view.Items()->GetItem(50));
    EXPECT_EQ(requested[1], f.view.Items()->GetItem(51));
    // A deleted outstanding item no longer counts; each item is asked once.
    f.view.Items()->GetItem(50)->Delete();
    f.view.DrainLoadQueue();
    EXPECT_EQ(requested.size(), 3u);
    std::set<TTreeListItemBase*> once(requested.begin(), requested.end());
    EXPECT_EQ(once.size(), requested.size());
    // Finishing from another thread is refused.
    auto other = std::async(std::launch::async, [&] {
        try {
            f.view.LoadItemInfoFinished(requested[1], true);
            return std::string();
        } catch (const Exception& e) {
            return e.Message().toStdString();
        }
    });
    EXPECT_EQ(other.get(), "LoadItemInfoFinished called outside creation thread");
    // Takes away the handler, which refers to the local list, and with it the priority list goes.
    f.view.SetOnLoadItemData(nullptr);
    EXPECT_EQ(f.view.ItemPrioList(), nullptr);
}

TEST(TreeListviewBase, AHandlerReplacedWhileItRunsSeesNoFurtherRequests) {
    BaseListFixture f(0, 0);
    for (int i = 0; i < 6; ++i) f.view.Items()->Add(QStringLiteral("i%1").arg(i));
    f.view.SetLoadItemDataMaxCoexistent(4);
    std::vector<TTreeListItemBase*> byFirst, bySecond;
    // Large enough to live on the heap: calling it after its replacement would read freed
    // memory.
    std::array<char, 256> payload{};
    payload[0] = 'A';
    // The handler replaces itself in the middle of its own call and then goes on using its
    // captured data, so the view has to keep the running function alive until it returns.
    f.view.SetOnLoadItemData([&, payload](TObject*, TTreeListItemBase* it) {
        f.view.SetOnLoadItemData(
            [&](TObject*, TTreeListItemBase* later) { bySecond.push_back(later); });
        byFirst.push_back(payload[0] == 'A' ? it : nullptr);
    });
    f.view.DrainLoadQueue();
    ASSERT_EQ(byFirst.size(), 1u);
    EXPECT_EQ(byFirst[0], f.view.Items()->GetItem(0));
    // The limit is 4 and one request went to the old handler, so 4 - 1 = 3 are left for the new
    // one, beginning with item 1.
    ASSERT_EQ(bySecond.size(), 3u) << "the rest of the limit goes to the new handler";
    EXPECT_EQ(bySecond[0], f.view.Items()->GetItem(1));
    f.view.SetOnLoadItemData(nullptr);
}

// Paints the view into an image the size of its viewport, directly and without waiting for a paint
// event, so pixels can be checked at once.
QImage Render(TTreeListviewBase& view) {
    QImage img(view.viewport()->size(), QImage::Format_RGB32);
    QPainter p(&img);
    view.PaintTo(&p);
    return img;
}

TEST(TreeListviewBase, ReportPaintByPixels) {
    BaseListFixture f(3, 2);
    f.view.SetShowGridLines(true);
    f.groups[1]->SetExpanded(true);
    f.groups[0]->SetSelected(true);
    const QImage img = Render(f.view);
    const int h = f.RowHeight(), top = f.Top();
    // Selected row (not focused control): the inactive selection colour over the row.
    const TColor sel = f.view.hasFocus() ? clHighlight : clInactiveCaption;
    // x = 200 lies in the second column, which starts at 150 and is empty for groups, so no text
    // disturbs the colour.
    EXPECT_EQ(img.pixelColor(200, top + 3), TreeListColor(sel));
    // Even rows are white, grid lines silver at the row's last pixel.
    EXPECT_EQ(img.pixelColor(200, top + h + 3), QColor(Qt::white));
    // The second row ends at top + 2h - 1, and the grid line takes that last pixel line.
    EXPECT_EQ(img.pixelColor(200, top + 2 * h - 1), TreeListColor(clSilver));
    // The first column is 150 wide, so its last pixel is x = 149, where the vertical line stands.
    EXPECT_EQ(img.pixelColor(149, top + 2 * h + 3), TreeListColor(clSilver));  // column edge
    // The expanded group shows a minus: the button frame in silver at x = 6.
    EXPECT_EQ(img.pixelColor(6, top + h + (h - 9) / 2 + 1), TreeListColor(clSilver));
    // Header band above the rows is not white.
    EXPECT_NE(img.pixelColor(60, 2), QColor(Qt::white));
}

TEST(TreeListviewBase, IconViewTilesWrapAndAreasStartRows) {
    BaseListFixture f(0, 0);
    // High enough for all tiles, so that no vertical bar takes away from the width of 330.
    f.view.resize(330, 2000);
    Pump();
    TTreeListItemsRootBase* root = f.view.Items();
    for (int i = 0; i < 3; ++i) root->Add(QStringLiteral("k%1").arg(i));
    TTreeListItemBase* area = root->Add(QStringLiteral("Bereich"));
    TTreeListItemBase* child = area->Children()->Add(QStringLiteral("kind"));
    TTreeListItemBase* after = root->Add(QStringLiteral("danach"));
    area->SetExpanded(true);
    f.view.SetViewStyle(tvsIcon);
    f.view.LayoutHandlers();
    ASSERT_EQ(f.view.ItemsHandler()->Bounds().width(), 330)
        << f.view.height() << " " << f.view.ContentSize().y();
    const QRect r0 = f.view.ItemDisplayRect(root->GetItem(0), drBounds);
    const QRect r1 = f.view.ItemDisplayRect(root->GetItem(1), drBounds);
    const QRect r2 = f.view.ItemDisplayRect(root->GetItem(2), drBounds);
    const QRect ra = f.view.ItemDisplayRect(area, drBounds);
    const QRect rc = f.view.ItemDisplayRect(child, drBounds);
    EXPECT_EQ(r0, QRect(10, 2, 150, 150));
    EXPECT_EQ(r1.topLeft(), QPoint(170, 2));   // 10 + 150 + 10 + 150 = 320 fits
    // One tile and one gap further down: 2 + 150 + 10 = 162.
    EXPECT_EQ(r2.topLeft(), QPoint(10, 162));  // the third wraps
    // The third tile has a row to itself, so the area follows at 162 + 150 + 10 = 322 instead of
    // taking the free place beside it. It spans the full width.
    EXPECT_EQ(ra.top(), 322);                  // an area starts its own row
    EXPECT_EQ(ra.width(), 330);
    EXPECT_EQ(rc.topLeft(), QPoint(30, RectBottom(ra) + 10));  // children indented by 20
    EXPECT_EQ(f.view.GetItemAt(r1.left() + 5, r1.top() + 5), root->GetItem(1));
    root->GetItem(1)->SetSelected(true);
    const QImage img = Render(f.view);
    const TColor sel = f.view.hasFocus() ? clHighlight : clInactiveCaption;
    EXPECT_EQ(img.pixelColor(r1.left() + 50, r1.top() + 50), TreeListColor(sel));
    EXPECT_EQ(img.pixelColor(r0.left(), r0.top() + 50), QColor(Qt::black));  // frame of a tile
    // The inside of a tile that is not selected stays white, in contrast to the selected one
    // checked above.
    EXPECT_EQ(img.pixelColor(r0.left() + 50, r0.top() + 50), QColor(Qt::white));
    // A collapsed area hides its children; the next item follows without the gap.
    area->SetExpanded(false);
    EXPECT_EQ(f.view.ItemDisplayRect(after, drBounds).top(), RectBottom(ra));
}

}  // namespace

namespace {

// Pictures for a person to look at: written only when KARVELL_SCREENSHOTS names a folder.
TEST(TreeListScreenshots, HeaderReportAndIcons) {
    const QString dir = QString::fromLocal8Bit(qgetenv("KARVELL_SCREENSHOTS"));
    if (dir.isEmpty()) GTEST_SKIP() << "KARVELL_SCREENSHOTS not set";
    TTreeListImages images;
    images.Size = QSize(16, 16);
    // Three coloured discs on a transparent ground, told apart in the pictures by the image index.
    for (QColor c : {QColor(200, 60, 40), QColor(40, 140, 60), QColor(40, 80, 200)}) {
        QImage img(16, 16, QImage::Format_ARGB32);
        img.fill(Qt::transparent);
        QPainter p(&img);
        p.setBrush(c);
        p.setPen(Qt::black);
        p.drawEllipse(1, 1, 13, 13);
        images.Images.push_back(img);
    }
    {
        TTreeListviewBase view(nullptr);
        view.resize(520, 120);
        view.SetColumnsLineBreak(QStringLiteral("|"));
        view.AddColumn(QStringLiteral("Nummer"), 90);
        view.AddColumn(QStringLiteral("Bezeichnung|des Artikels"), 180);
        view.AddColumn(QStringLiteral("Preis"), 90);
        view.AddColumn(QStringLiteral("Lieferant|Ort"), 200);
        view.SetColumnsFixed(1);
        view.SetSortColumn(2);
        for (int i = 0; i < 3; ++i) {
            TTreeListItemBase* it = view.Items()->Add(QStringLiteral("10%1").arg(i));
            it->SetColText(1, QStringLiteral("Fensterrahmen Typ %1").arg(i));
            it->SetColText(2, QStringLiteral("%1,50").arg(12 * (i + 1)));
            it->SetColText(3, QStringLiteral("Karvell Profile GmbH"));
        }
        view.show();
        Pump();
        // The columns add up to 90 + 180 + 90 + 200 = 560 in a view of 520. Scrolled sideways by
        // 40, the picture shows the fixed first column covering part of the second.
        view.SetScrollPos({40, 0});
        Pump();
        view.grab().save(dir + QStringLiteral("/header.png"));
    }
    {
        TTreeListviewBase view(nullptr);
        view.resize(520, 330);
        view.AddColumn(QStringLiteral("Name"), 260);
        view.AddColumn(QStringLiteral("Wert"), 120);
        view.AddColumn(QStringLiteral("Ort"), 120);
        view.SetShowLines(true);
        view.SetShowItemCheckbox(true);
        view.SetShowGridLines(true);
        view.SetImageList(&images);
        view.SetMultiSelect(true);
        view.SetHideFocused(false);
        view.BeginUpdate();
        for (int g = 0; g < 3; ++g) {
            TTreeListItemBase* group = view.Items()->Add(QStringLiteral("Lieferant %1").arg(g + 1));
            group->SetImageIndex(g);
            for (int c = 0; c < 4; ++c) {
                TTreeListItemBase* it =
                    group->Children()->Add(QStringLiteral("Profil %1.%2").arg(g + 1).arg(c + 1));
                it->SetImageIndex((g + c) % 3);
                it->SetChecked(c % 2 == 0);
                it->SetColText(1, QString::number(10 * c + g));
                it->SetColText(2, c == 1 ? QStringLiteral("Lager A") : QStringLiteral("Lager B"));
                // The third part in each group gets a child of its own, which gives the picture a
                // third level.
                if (c == 2) it->Children()->Add(QStringLiteral("Zubehör"));
            }
        }
        view.Items()->GetItem(0)->SetExpanded(true);
        view.Items()->GetItem(1)->SetExpanded(true);
        view.Items()->GetItem(0)->Children()->GetItem(2)->SetExpanded(true);
        view.EndUpdate();
        view.show();
        Pump();
        view.SetFocusedItem(view.Items()->GetItem(0)->Children()->GetItem(1));
        view.LayoutHandlers();
        const QRect b = view.ItemsHandler()->Bounds();
        // A rubber band in progress from below the last row upwards.
        view.MouseDown(mbLeft, {}, 380, RectBottom(b) - 4);
        // The button is released only after the picture has been taken, because the release would
        // end the band.
        view.MouseMove({TShiftStateFlag::ssLeft}, 300, b.top() + 150);
        Pump();
        view.grab().save(dir + QStringLiteral("/treelist-report.png"));
        view.MouseUp(mbLeft, {}, 300, b.top() + 150);
    }
    {
        TTreeListviewBase view(nullptr);
        view.resize(520, 420);
        view.SetViewStyle(tvsIcon);
        view.SetShowItemCheckbox(true);
        view.SetHideFocused(false);
        for (int a = 0; a < 2; ++a) {
            TTreeListItemBase* area = view.Items()->Add(QStringLiteral("Bereich %1").arg(a + 1));
            for (int i = 0; i < 3; ++i) area->Children()->Add(QStringLiteral("Kachel %1").arg(i));
            // One area open and one closed, so both states appear in the picture.
            area->SetExpanded(a == 0);
        }
        view.Items()->GetItem(0)->Children()->GetItem(1)->SetSelected(true);
        view.Items()->GetItem(0)->Children()->GetItem(2)->SetChecked(true);
        view.show();
        Pump();
        view.grab().save(dir + QStringLiteral("/treelist-icons.png"));
    }
}

}  // namespace

TEST(TreeListviewBase, ColumnCaptionsAreTextsOfTheTranslator) {
    TTreeListviewBase view(nullptr);
    view.Columns()->Add()->SetCaption("Name");
    view.Columns()->Add()->SetCaption("Preis");
    TTextProperties props;
    view.GetTextProperties(props);
    // Points into props, so the list must stay unchanged while the pointer is in use.
    const TTextProperty* columns = nullptr;
    for (const TTextProperty& p : props)
        if (p.Name == "COLUMNS") columns = &p;
    ASSERT_NE(columns, nullptr);
    EXPECT_EQ(columns->Kind, TTextProperty::tpCollection);
    EXPECT_EQ(columns->ItemName, "CAPTION");
    // One line per column, in collection order. SetLines expects the same order back.
    EXPECT_EQ(columns->GetLines(), (QStringList{"Name", "Preis"}));
    // Writes through to the view's own columns: the second caption changes, although the property
    // list was fetched earlier.
    columns->SetLines({"Name", "Price"});
    EXPECT_EQ(view.Columns()->GetItem(1)->Caption(), "Price");
}
