/*
 * Checks the geometry and timing of the stacked control panel and the scroll box beneath it. The
 * fixture lays out an empty panel of known size, so the panel tests can compare exact pixel
 * positions. Layouts and wheel scrolls travel as posted messages, so a test either pumps the event
 * loop or calls arrange directly before it looks at the result. The scroll box tests build their
 * own form and box instead of using the fixture.
 */
#include "ui/forms/QuorControlPanel.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QStyle>
#include <QTest>
#include <QWheelEvent>

#include "platform/vcl/AppEvnts.h"
#include "platform/vcl/Forms.h"
#include "ui/forms/WinEdits.h"
#include "ui/forms/winobj.h"

namespace {

class ControlPanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        form = std::make_unique<TForm>(nullptr);
        form->resize(400, 500);
        panel = new TquorControlPanel(form.get());
        panel->SetParent(form.get());
        // A client width of 300 inside the one-pixel frame.
        panel->SetBounds(0, 0, 302, 402);
        // Running the first layout here settles the margin and the scroll box, so the tests start
        // with an empty, already arranged panel.
        panel->SetArrangeNeeded(true);
        panel->arrange();
    }
    // The width of 50 is only a start value that the layout replaces; the height is what the tests
    // count with.
    TWinControl* Block(int height) {
        auto* c = new TWinControl(panel);
        c->SetBounds(0, 0, 50, height);
        return c;
    }
    // The panel gets this form as its owner, so the fixture keeps only a plain pointer to it.
    std::unique_ptr<TForm> form;
    TquorControlPanel* panel = nullptr;
};

TEST_F(ControlPanelTest, StackStartsAt4x4WithoutGapsAndSplitsNeighbours) {
    EXPECT_EQ(panel->Scrollbox()->ClientWidth(), 300);
    TWinControl* a = Block(30);
    TWinControl* b = Block(20);
    TWinControl* n = Block(20);
    panel->AddControl(a);
    panel->AddControl(b, 7, n);
    EXPECT_TRUE(panel->ArrangeNeeded());
    // Taken before the event loop runs, so that the two AddControl calls above must show up as
    // exactly one more layout.
    const int before = panel->ArrangeCount();
    // The layout waits for its message.
    EXPECT_EQ(a->Top(), 0);
    QApplication::processEvents();
    EXPECT_FALSE(panel->ArrangeNeeded());
    EXPECT_EQ(panel->ArrangeCount(), before + 1) << "many requests, one layout";
    EXPECT_EQ(panel->Margin(), 0);
    EXPECT_EQ(a->BoundsRect(), QRect(4, 4, 292, 30));
    EXPECT_EQ(b->Top(), 34);
    // The row is 300 - 2 * 4 = 292 wide; less a gap of 4 it leaves 288, so 144 for each half. The
    // neighbour then starts at 4 + 144 + 4 = 152.
    EXPECT_EQ(b->Width(), 144);
    EXPECT_EQ(n->Left(), 152);
    EXPECT_EQ(n->Width(), 144);
    EXPECT_EQ(n->Top(), 34);
    EXPECT_EQ(panel->GetPriority(1), 7);
    EXPECT_EQ(panel->GetNeighbour(1), n);
    EXPECT_EQ(panel->ControlCount(), 2);
    // The neighbour is part of the second entry and not an entry itself, so index 2 is already
    // past the end.
    EXPECT_THROW(panel->GetControl(2), std::out_of_range);
}

TEST_F(ControlPanelTest, OverflowShrinksByOneScrollBarAndStops) {
    const int bar = panel->Scrollbox()->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    std::vector<TWinControl*> blocks;
    for (int i = 0; i < 6; ++i) {
        blocks.push_back(Block(100));
        panel->AddControl(blocks.back());
    }
    panel->arrange();
    // Six blocks of 100 do not fit into a panel 402 high, so the vertical bar takes its extent
    // from the width, besides the margin of 4 on both sides.
    EXPECT_EQ(blocks[0]->Width(), 300 - bar - 8);
    EXPECT_EQ(panel->InnerPanel()->Height(), 4 + 600);
    EXPECT_EQ(blocks[5]->Top(), 504);
}

TEST_F(ControlPanelTest, AreasUpdatesAndTags) {
    TQuorControlPanelArea* area = panel->AddAreaPnl(QStringLiteral("Ansicht"));
    EXPECT_TRUE(area->Minimizeable());
    EXPECT_TRUE(area->SmallTitle());
    EXPECT_EQ(area->Title(), "Ansicht");
    area->SetTag(11);
    TWinControl* x = Block(25);
    x->SetParent(area);
    x->SetTag(12);
    TWinControl* y = Block(15);
    y->SetParent(area);
    panel->AddControl(x, 0, nullptr, area);
    panel->AddControl(y, 0, nullptr, area);
    EXPECT_EQ(panel->ControlCount(), 1) << "area controls stay in their area";
    panel->arrange();
    EXPECT_EQ(area->VisibleControlCount(), 2);
    EXPECT_EQ(x->Top(), 0);
    EXPECT_EQ(y->Top(), 25);
    // The 40 is the sum of the two stacked heights, 25 + 15, added to the title band and its
    // scaled gap.
    EXPECT_EQ(area->Height(), area->MinimizedHeight() + ScaleDpi(2) + 40);
    EXPECT_EQ(panel->GetComponent(11), area);
    EXPECT_EQ(panel->GetComponent(12), x);
    EXPECT_EQ(panel->GetComponent(99), nullptr);
    // A toggle lays out at once.
    area->OverrideMinimizedStateManually(true);
    EXPECT_FALSE(panel->ArrangeNeeded());
    EXPECT_EQ(area->Height(), area->MinimizedHeight() + 2);
    // Nothing is laid out inside an update bracket; EndUpdate never counts below 0.
    panel->BeginUpdate();
    // Adding marks a layout pending, and arrange must leave that mark set while the counter is
    // above 0, or the new block would stay unplaced.
    panel->AddControl(Block(10));
    panel->arrange();
    EXPECT_TRUE(panel->ArrangeNeeded());
    panel->EndUpdate();
    // One call more than BeginUpdate: a counter of -1 would make the next BeginUpdate reach just 0
    // and so hold back nothing.
    panel->EndUpdate();
    EXPECT_EQ(panel->UpdateCounter(), 0);
    panel->arrange();
    EXPECT_FALSE(panel->ArrangeNeeded());
    panel->ClearControls();
    EXPECT_EQ(panel->ControlCount(), 0);
}

TEST(ScrollBox, RangeControlKeepsTheMinimumContent) {
    TForm form(nullptr);
    TQuorWinScrollBox box(nullptr);
    box.SetParent(&form);
    box.SetBounds(0, 0, 200, 100);
    TWinControl bottom(nullptr);
    bottom.SetParent(&box);
    bottom.SetBounds(0, 0, 200, 40);
    bottom.SetAlign(alBottom);
    ASSERT_NE(box.RangeControl(), nullptr);
    box.SetMinContentHeight(500);
    // The bottom-aligned child takes 40 of the 500, so the range control stands at 500 - 40 = 460.
    EXPECT_EQ(box.RangeControl()->Top(), 460);
    box.SetMinContentWidth(-3);
    EXPECT_EQ(box.MinContentWidth(), 0);
    EXPECT_EQ(box.RangeControl()->Left(), 0);
    int scrolls = 0;
    box.OnScroll = [&](TObject*) { ++scrolls; };
    box.SetAutoScroll(true);
    box.LineScroll(1);
    box.ScrollToTop();
    // Only a lower bound is checked, because LineScroll and ScrollToTop may each report scrolling.
    EXPECT_GE(scrolls, 1);
}

TEST(ScrollBox, WheelTurnsOverTheBoxBecomeLineScrolls) {
    TForm form(nullptr);
    form.resize(300, 300);
    TQuorControlPanelScrollBox box(nullptr);
    box.SetParent(&form);
    box.SetBounds(0, 0, 200, 100);
    box.SetAutoScroll(true);
    box.SetMinContentHeight(1000);
    form.Show();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form, 2000));
    // Positions are in box coordinates. The handler only posts the line scroll, so the events are
    // processed before the caller reads the scroll bar; a delta of -120 is one wheel notch down.
    const auto turn = [&](QPoint at, int delta) {
        QWheelEvent wheel(at, box.mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        TMsg msg;
        msg.message = WM_MOUSEWHEEL;
        msg.event = &wheel;
        bool handled = false;
        box.DoHandleMessageEvent(msg, handled);
        QCoreApplication::processEvents();
        return handled;
    };
    EXPECT_TRUE(turn(QPoint(50, 50), -120));
    const int down = box.VertScrollBar().Position;
    EXPECT_GT(down, 0);
    EXPECT_TRUE(turn(QPoint(50, 50), 120));
    EXPECT_LT(box.VertScrollBar().Position, down);
    // The point lies inside the form of 300 x 300 but outside the box of 200 x 100.
    EXPECT_FALSE(turn(QPoint(250, 250), -120)) << "outside the box";
    box.SetEnabled(false);
    EXPECT_FALSE(turn(QPoint(50, 50), -120));
}

}  // namespace
