/*
 * Checks the control library from the outside, from alignment, ownership, messages, keys and focus
 * to menus, page controls, headers and the placing of forms. The tests build real widgets, drive
 * them through the public calls or through simulated input, and compare bounds, recorded events
 * and handler counts. Nothing here runs an event loop of its own: posted messages, timers and
 * deferred deletes arrive when a test pumps events. Application, Screen and the key-state provider
 * are shared by the whole process, so a test that overrides one of them puts it back before it
 * ends. The small classes at the top supply a margin, a message recorder and a quick way to make
 * an aligned child.
 */
#include "platform/vcl/Controls.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QTimer>

#include "platform/vcl/AppEvnts.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/ImgList.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/Screen.h"
#include "platform/vcl/StdCtrls.h"

namespace {

// A container whose client rectangle leaves a margin of 5 pixels on every side.
class TMarginBox : public TWinControl {
public:
    using TWinControl::TWinControl;
    // A box of 200x100 answers (5, 5, 190, 90), so an alignment that used the widget's own
    // rectangle instead of this override would miss the expected bounds by the margin.
    QRect ClientRect() const override { return rect().adjusted(5, 5, -5, -5); }
};

// A control that records the messages it is sent.
class TRecorder : public TWinControl {
public:
    using TWinControl::TWinControl;
    std::vector<uint32_t> messages;
    // Borrowed, not owned; while it is null the key hooks record nothing.
    std::vector<QString>* log = nullptr;

protected:
    // The base is not called, so even the library's own notifications are recorded and answered
    // with 7, a value a caller can tell from the base's default of 0.
    void WndProc(TMessage& m) override {
        messages.push_back(m.Msg);
        m.Result = 7;
    }
    // Logs the key as it arrived, before the base fires OnKeyDown, whose handler may change it or
    // set it to 0.
    void KeyDown(int& key, TShiftState shift) override {
        if (log) log->push_back(QStringLiteral("control down %1").arg(key));
        TWinControl::KeyDown(key, shift);
    }
    // Stops here without calling the base, so OnKeyPress does not fire for a recorder.
    void KeyPress(int& key) override {
        if (log) log->push_back(QStringLiteral("control press %1").arg(key));
    }
};

// The parent is also the owner. The bounds are set before the alignment because controls on the
// same side are ordered by their position; the alignment then overwrites them as soon as it is
// set, unless the parent has alignment disabled.
TWinControl* Child(TWinControl* parent, TAlign align, QRect bounds) {
    auto* c = new TWinControl(parent);
    c->SetBounds(bounds.x(), bounds.y(), bounds.width(), bounds.height());
    c->SetParent(parent);
    c->SetAlign(align);
    return c;
}

}  // namespace

// Each side keeps the child's own thickness and takes the rest from the client rectangle: alBottom
// lands at 5 + 90 - 20 = 75, alRight at 5 + 190 - 30 = 165, and alNone leaves the bounds alone.
TEST(Alignment, EachKindOnTheClientRect) {
    struct Case {
        TAlign align;
        QRect bounds;
        QRect expected;  // in a 200x100 box with a 5-pixel margin
    } cases[] = {
        {alTop, {0, 0, 50, 20}, {5, 5, 190, 20}},    {alBottom, {0, 0, 50, 20}, {5, 75, 190, 20}},
        {alLeft, {0, 0, 30, 20}, {5, 5, 30, 90}},    {alRight, {0, 0, 30, 20}, {165, 5, 30, 90}},
        {alClient, {0, 0, 30, 20}, {5, 5, 190, 90}}, {alNone, {7, 8, 30, 20}, {7, 8, 30, 20}},
    };
    for (const Case& c : cases) {
        TMarginBox box(nullptr);
        box.resize(200, 100);
        TWinControl* child = Child(&box, c.align, c.bounds);
        EXPECT_EQ(child->BoundsRect(), c.expected) << c.align;
    }
}

TEST(Alignment, SidesTakeTheirShareBeforeTheClient) {
    TWinControl box(nullptr);
    box.resize(200, 100);
    // Created first on purpose: the client control must still get only what the four sides leave,
    // whatever the creation order.
    TWinControl* client = Child(&box, alClient, {0, 0, 10, 10});
    TWinControl* top = Child(&box, alTop, {0, 0, 10, 10});
    TWinControl* left = Child(&box, alLeft, {0, 0, 20, 10});
    TWinControl* bottom = Child(&box, alBottom, {0, 0, 10, 15});
    TWinControl* right = Child(&box, alRight, {0, 0, 25, 10});
    EXPECT_EQ(top->BoundsRect(), QRect(0, 0, 200, 10));
    EXPECT_EQ(bottom->BoundsRect(), QRect(0, 85, 200, 15));
    // Top and bottom are laid out before the sides, so the left control has 100 - 10 - 15 = 75
    // pixels of height and starts below the top one.
    EXPECT_EQ(left->BoundsRect(), QRect(0, 10, 20, 75));
    EXPECT_EQ(right->BoundsRect(), QRect(175, 10, 25, 75));
    // What remains between the sides is 200 - 20 - 25 = 155 pixels.
    EXPECT_EQ(client->BoundsRect(), QRect(20, 10, 155, 75));
    // A second top control placed below the first stays below it.
    TWinControl* top2 = Child(&box, alTop, {0, 50, 10, 5});
    EXPECT_EQ(top2->BoundsRect(), QRect(0, 10, 200, 5));
    EXPECT_EQ(client->Top(), 15);
    // Hiding one gives its room to the others; resizing the box follows.
    top->SetVisible(false);
    // A hidden control takes no part in the layout, so the second top control moves up from 10 to
    // 0.
    EXPECT_EQ(top2->Top(), 0);
    box.SetBounds(0, 0, 300, 100);
    // 300 - 20 - 25 = 255: the sides keep their widths and the client takes the whole growth.
    EXPECT_EQ(client->Width(), 255);
}

TEST(Alignment, DisabledAlignmentWaitsForTheLastEnable) {
    TWinControl box(nullptr);
    box.resize(200, 100);
    box.DisableAlign();
    box.DisableAlign();
    TWinControl* c = Child(&box, alClient, {0, 0, 10, 10});
    EXPECT_EQ(c->Width(), 10);
    box.EnableAlign();
    // The first enable only lowers the count from 2 to 1, so the child still has the bounds it was
    // made with.
    EXPECT_EQ(c->Width(), 10);
    box.EnableAlign();
    EXPECT_EQ(c->BoundsRect(), QRect(0, 0, 200, 100));
}

TEST(Alignment, AnchorsKeepTheirDistances) {
    // The box grows by 100 and 50. A single right anchor moves the child by 100 (10 to 110), both
    // anchors stretch it (50 to 150), and with none it drifts by half the growth: 10 + 50 = 60
    // across and 10 + 25 = 35 down.
    struct Case {
        TAnchors anchors;
        QRect after;  // 10,10,50,20 in 200x100, then the box grows to 300x150
    } cases[] = {
        {akLeft | akTop, {10, 10, 50, 20}},
        {akRight | akTop, {110, 10, 50, 20}},
        {akLeft | akRight | akTop, {10, 10, 150, 20}},
        {akLeft | akTop | akBottom, {10, 10, 50, 70}},
        {akRight | akBottom, {110, 60, 50, 20}},
        {0, {60, 35, 50, 20}},
    };
    for (const Case& c : cases) {
        TWinControl box(nullptr);
        box.resize(200, 100);
        TWinControl* child = Child(&box, alNone, {10, 10, 50, 20});
        // Set while the box still measures 200x100, since the anchored distances are taken from
        // the sizes at that moment.
        child->SetAnchors(c.anchors);
        box.SetBounds(0, 0, 300, 150);
        EXPECT_EQ(child->BoundsRect(), c.after) << c.anchors;
    }
}

TEST(Alignment, FlippedChildrenMirrorInTheClientRect) {
    // A 200x100 box with a 5-pixel margin: mirrored positions, swapped sides and anchors.
    struct Case {
        TAlign align;
        TAnchors anchors;
        // The client rectangle runs from 5 to 195 across. An unaligned child at 5, 50 wide,
        // touches its left edge, so its mirror touches the right one: 195 - 50 = 145.
        QRect flipped;
        TAlign alignAfter;
        TAnchors anchorsAfter;
        // Shows that the swapped sides and anchors really steer later layouts: a child now
        // anchored right moves from 145 to 245, one now anchored left stays at 145, and one
        // anchored on both sides widens from 50 to 150.
        QRect afterGrowing;  // the box then 300 wide
    } cases[] = {
        {alNone, akLeft | akTop, {145, 10, 50, 20}, alNone, akRight | akTop, {245, 10, 50, 20}},
        {alNone, akRight | akTop, {145, 10, 50, 20}, alNone, akLeft | akTop, {145, 10, 50, 20}},
        {alNone, akLeft | akRight, {145, 10, 50, 20}, alNone, akLeft | akRight, {145, 10, 150, 20}},
        {alLeft, akLeft | akTop, {145, 5, 50, 90}, alRight, akLeft | akTop, {245, 5, 50, 90}},
        {alRight, akLeft | akTop, {5, 5, 50, 90}, alLeft, akLeft | akTop, {5, 5, 50, 90}},
        {alTop, akLeft | akTop, {5, 5, 190, 20}, alTop, akLeft | akTop, {5, 5, 290, 20}},
    };
    for (const Case& c : cases) {
        TMarginBox box(nullptr);
        box.resize(200, 100);
        TWinControl* child = Child(&box, c.align, {5, 10, 50, 20});
        child->SetAnchors(c.anchors);
        // Aligned children swap their side but keep their anchors, as the last three cases expect;
        // only unaligned ones swap a single left or right anchor.
        box.FlipChildren(false);
        EXPECT_EQ(child->BoundsRect(), c.flipped) << c.align << " " << c.anchors;
        EXPECT_EQ(child->Align(), c.alignAfter);
        EXPECT_EQ(child->Anchors(), c.anchorsAfter);
        box.SetBounds(0, 0, 300, 100);
        EXPECT_EQ(child->BoundsRect(), c.afterGrowing) << c.align << " " << c.anchors;
    }
    // All levels, or only the first; the mode reaches every control inside, and the widgets
    // read from the right.
    for (bool allLevels : {false, true}) {
        TWinControl box(nullptr);
        box.resize(200, 100);
        TWinControl* inner = Child(&box, alNone, {0, 0, 100, 100});
        TWinControl* leaf = Child(inner, alNone, {10, 0, 20, 20});
        box.FlipChildren(allLevels);
        // The inner box covers the left half of 200 pixels, so its mirror starts at 100.
        EXPECT_EQ(inner->Left(), 100);
        // The leaf mirrors within the 100 pixels of its own parent, 100 - 10 - 20 = 70, and only
        // when all levels are asked for.
        EXPECT_EQ(leaf->Left(), allLevels ? 70 : 10);
        box.SetBiDiMode(bdRightToLeft);
        // Setting the mode changes the box alone; this call carries it down to the leaf, two
        // levels below.
        box.ApplyBiDiModeToChildren();
        EXPECT_TRUE(leaf->UseRightToLeftAlignment());
        EXPECT_EQ(leaf->Widget()->layoutDirection(), Qt::RightToLeft);
    }
}

TEST(Alignment, ConstraintsLimitTheSize) {
    TWinControl box(nullptr);
    box.resize(200, 100);
    TWinControl* c = Child(&box, alNone, {0, 0, 10, 10});
    // The order is minimum width, minimum height, maximum width, maximum height, and the 0 leaves
    // the minimum height free. The limits act at once on the present size, so the width goes from
    // 10 to 20 without another SetBounds.
    c->SetConstraints({20, 0, 60, 30});
    EXPECT_EQ(c->Width(), 20);
    c->SetBounds(0, 0, 500, 500);
    EXPECT_EQ(c->BoundsRect(), QRect(0, 0, 60, 30));
}

TEST(Lifetime, OwnerOrParentMayGoFirst) {
    {
        // The parent goes first: the owner's list forgets the child.
        auto* owner = new TComponent(nullptr);
        auto* parent = new TWinControl(nullptr);
        auto* child = new TWinControl(owner);
        child->SetParent(parent);
        // Qt deletes the child along with its parent, and the child's component part must then
        // leave the owner's list, or deleting the owner below would free it a second time.
        delete parent;
        EXPECT_EQ(owner->ComponentCount(), 0);
        delete owner;
    }
    {
        // The owner goes first: the widget leaves its parent.
        auto* owner = new TComponent(nullptr);
        TWinControl parent(nullptr);
        auto* child = new TWinControl(owner);
        child->SetParent(&parent);
        EXPECT_EQ(parent.ControlCount(), 1);
        // The owner frees the child while the parent lives on, so the parent, a local here, must
        // no longer hold it when its own destructor runs.
        delete owner;
        EXPECT_EQ(parent.ControlCount(), 0);
    }
    {
        // A form owning and parenting its controls.
        auto* form = new TForm(nullptr);
        auto* panel = new TPanel(form);
        panel->SetParent(form);
        auto* label = new TLabel(form);
        label->SetParent(panel);
        // The label is owned by the form but sits in the panel, so both the owner's list and the
        // panel's Qt children lead to it. Whichever reaches it first must take it out of the
        // other.
        delete form;
    }
}

TEST(Lifetime, FreeNotificationBothWays) {
    class TWatcher : public TComponent {
    public:
        using TComponent::TComponent;
        TComponent* gone = nullptr;

    protected:
        void Notification(TComponent* c, TOperation op) override {
            if (op == opRemove) gone = c;
        }
    };
    TWatcher watcher;
    auto* other = new TComponent(nullptr);
    other->FreeNotification(&watcher);
    delete other;
    // The object is already freed here, so the remembered pointer may only be compared as an
    // address and never followed.
    EXPECT_EQ(watcher.gone, other);
    // The watcher going first leaves nothing behind in the other.
    auto* watcher2 = new TWatcher;
    TComponent other2;
    other2.FreeNotification(watcher2);
    // other2 is destroyed at the end of the test; an entry for the freed watcher still in its list
    // would be notified then.
    delete watcher2;
}

TEST(Messages, PerformIsSynchronousPostedArrivesLaterAndDropsForAFreedControl) {
    TRecorder r(nullptr);
    // The 7 comes from the recorder's WndProc, which shows that Perform hands back the Result of
    // the message.
    EXPECT_EQ(r.Perform(QM_WANTSENTER), 7);
    EXPECT_EQ(r.messages, std::vector<uint32_t>{QM_WANTSENTER});
    EXPECT_TRUE(PostMessage(&r, QM_FORMSTART, 1, 2));
    // Still one message: posting only queues, and WndProc sees it when events are pumped on the
    // next line.
    EXPECT_EQ(r.messages.size(), 1u);
    QApplication::processEvents();
    EXPECT_EQ(r.messages.back(), QM_FORMSTART);

    auto* doomed = new TRecorder(nullptr);
    PostMessage(doomed, QM_FORMSTART);
    delete doomed;
    QApplication::processEvents();  // no crash: the message went with the control
    QWidget plain;
    // A plain QWidget has no control part, so it is refused like a null pointer and nothing is
    // queued.
    EXPECT_FALSE(PostMessage(&plain, QM_FORMSTART));
    EXPECT_FALSE(PostMessage(nullptr, QM_FORMSTART));
}

TEST(Exceptions, AHandlerExceptionReachesOnExceptionAndTheLoopGoesOn) {
    QString caught;
    // The lambda holds a local by reference while Application outlives the test, so it has to be
    // taken off again before the test ends.
    Application->OnException = [&](const std::exception& e) { caught = ExceptionMessage(e); };
    TForm form(nullptr);
    auto* button = new TButton(&form);
    button->SetParent(&form);
    button->OnClick = [](TObject*) { throw Exception(QStringLiteral("boom")); };
    form.Show();
    // The click is delivered within this call; that it returns normally shows the exception was
    // caught before it could unwind through Qt's frames.
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(caught, QStringLiteral("boom"));
    bool later = false;
    QTimer::singleShot(0, [&] { later = true; });
    QApplication::processEvents();
    EXPECT_TRUE(later);
    // Clearing it also sets up the second half, since OnException would otherwise take the
    // exception first.
    Application->OnException = nullptr;

    // Without OnException the first application-events component with one gets it.
    TApplicationEvents events;
    QString viaEvents;
    events.OnException = [&](TObject*, const std::exception& e) {
        viaEvents = ExceptionMessage(e);
    };
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(viaEvents, QStringLiteral("boom"));
}

TEST(Keys, PreviewOrderFormThenControl) {
    class TPreviewForm : public TForm {
    public:
        using TForm::TForm;
        // The control writes to this same list, so one vector holds the order across both objects.
        std::vector<QString> log;
        bool eatDown = false;

    protected:
        // Does not call the base. Setting the key to 0 is the signal that it goes no further.
        void KeyDown(int& key, TShiftState) override {
            log.push_back(QStringLiteral("form down %1").arg(key));
            if (eatDown) key = 0;
        }
        void KeyPress(int& key) override {
            log.push_back(QStringLiteral("form press %1").arg(key));
        }
    };
    TPreviewForm form(nullptr);
    form.SetKeyPreview(true);
    auto* control = new TRecorder(&form);
    control->setFocusPolicy(Qt::StrongFocus);
    control->log = &form.log;
    control->SetParent(&form);
    form.Show();
    form.activateWindow();
    // Without an active window QApplication::focusWidget is null and the key test would mean
    // nothing, so it stops here.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    control->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), control);
    QTest::keyClick(control, Qt::Key_A);
    // Each stage goes to the form first and then to the control. The down stage carries the key
    // code 65, the press stage the character typed, 97 for a small a, as no Shift is held.
    EXPECT_EQ(form.log, (std::vector<QString>{"form down 65", "control down 65", "form press 97",
                                              "control press 97"}));
    form.log.clear();
    form.eatDown = true;
    QTest::keyClick(control, Qt::Key_B);
    // A key eaten on the way down reaches neither the control nor the press stage of either
    // object.
    EXPECT_EQ(form.log, (std::vector<QString>{"form down 66"}));
}

TEST(Focus, HiddenOrDisabledControlsRaiseTheirOwnType) {
    TForm form(nullptr);
    auto* edit = new TWinControl(&form);
    edit->setFocusPolicy(Qt::StrongFocus);
    edit->SetParent(&form);
    form.Show();
    edit->SetFocus();
    // Asks the form, not the application: a window remembers its focus child even when the
    // platform has not made it active.
    EXPECT_EQ(form.focusWidget(), edit);
    for (const bool hide : {true, false}) {
        if (hide)
            edit->SetVisible(false);
        else {
            // Shown again before it is disabled, so that the second round can fail only because of
            // the disabling.
            edit->SetVisible(true);
            edit->SetEnabled(false);
        }
        try {
            edit->SetFocus();
            ADD_FAILURE() << "no exception";
        } catch (const EFocusNotPossible& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("Deaktiviertes oder unsichtbares Fenster kann "
                                                  "den Fokus nicht erhalten"));
        }
    }
}

TEST(Keys, TableBothWaysAndShortCutTexts) {
    struct Case {
        int qt;
        int vk;
    } cases[] = {{Qt::Key_Return, VK_RETURN},
                 {Qt::Key_Escape, VK_ESCAPE},
                 {Qt::Key_F1, VK_F1},
                 {Qt::Key_F12, VK_F12},
                 {Qt::Key_A, 'A'},
                 {Qt::Key_5, '5'},
                 {Qt::Key_Left, VK_LEFT},
                 {Qt::Key_PageDown, VK_NEXT},
                 {Qt::Key_Delete, VK_DELETE},
                 {Qt::Key_Tab, VK_TAB},
                 {Qt::Key_Space, VK_SPACE}};
    for (const Case& c : cases) {
        EXPECT_EQ(QtKeyToVK(c.qt), c.vk);
        EXPECT_EQ(VKToQtKey(c.vk), c.qt);
    }
    // The keypad's Enter shares VK_RETURN with the main key, so the way back can give only
    // Key_Return; the pair therefore cannot stand in the table above, which is checked in both
    // directions.
    EXPECT_EQ(QtKeyToVK(Qt::Key_Enter), VK_RETURN);
    // A key without a code answers 0, the same value that marks an eaten key.
    EXPECT_EQ(QtKeyToVK(Qt::Key_VolumeUp), 0);
    const TShortCut sc = ShortCut('S', {TShiftStateFlag::ssCtrl, TShiftStateFlag::ssShift});
    // The low byte is the key, 'S' = 0x53; Ctrl and Shift together add 0x6000.
    EXPECT_EQ(sc, 0x6053);
    // The text has a fixed order of modifiers, Shift before Ctrl, although the set above names
    // Ctrl first.
    EXPECT_EQ(ShortCutToText(sc), QStringLiteral("Shift+Ctrl+S"));
    EXPECT_EQ(TextToShortCut(QStringLiteral("Shift+Ctrl+S")), sc);
    // The function keys are numbered in a row, so F9 is VK_F1 + 8.
    EXPECT_EQ(TextToShortCut(QStringLiteral("Alt+F9")),
              ShortCut(VK_F1 + 8, {TShiftStateFlag::ssAlt}));
    EXPECT_EQ(TextToShortCut(QStringLiteral("nonsense")), scNone);
    EXPECT_EQ(KeySequenceToShortCut(ShortCutToKeySequence(sc)), sc);
    // The facade answers the test's keys.
    TKeyStateProvider old = SetKeyStateProvider([](int vk) { return vk == VK_CONTROL; });
    EXPECT_TRUE(IsKeyDown(VK_CONTROL));
    // A held key is reported by the sign bit, so the test is for a negative value and not for a
    // particular one.
    EXPECT_LT(GetKeyState(VK_CONTROL), 0);
    EXPECT_EQ(GetShiftState(), TShiftState{TShiftStateFlag::ssCtrl});
    SetKeyStateProvider(old);
}

TEST(Keys, TabOrderWalksIntoContainersAndWraps) {
    TForm form(nullptr);
    auto* a = new TButton(&form);
    a->SetParent(&form);
    auto* panel = new TPanel(&form);
    panel->SetParent(&form);
    auto* b = new TButton(&form);
    b->SetParent(panel);
    auto* hidden = new TButton(&form);
    hidden->SetParent(&form);
    hidden->SetVisible(false);
    auto* c = new TButton(&form);
    c->SetParent(&form);
    // Visible and enabled, so its tab stop alone keeps it out of the lists asked for with
    // checkTabStop.
    c->SetTabStop(false);
    form.Show();
    // The panel comes next among the siblings, but the search enters it and answers the button
    // inside.
    EXPECT_EQ(FindNextControl(&form, a, true, true), b);
    EXPECT_EQ(FindNextControl(&form, b, true, true), a);  // hidden and no-tab-stop skipped
    // Going back from the first control wraps around to the last one that qualifies, which is b,
    // as hidden and c are left out.
    EXPECT_EQ(FindNextControl(&form, a, false, true), b);
    // Without a current control the search starts at the beginning.
    EXPECT_EQ(FindNextControl(&form, nullptr, true, true), a);
}

TEST(Screen, OverrideMonitorsAndNearest) {
    TMonitor left, right;
    left.BoundsRect = QRect(0, 0, 1280, 800);
    left.WorkareaRect = QRect(0, 0, 1280, 760);
    left.Primary = true;
    right.BoundsRect = QRect(1280, 0, 1024, 768);
    right.WorkareaRect = right.BoundsRect;
    right.PixelsPerInch = 144;
    int changes = 0;
    // The handler refers to a local, so it is removed by its id before the test ends.
    const int id = Screen->AddDisplayChangeHandler([&] { ++changes; });
    Screen->SetMonitorsOverride({left, right});
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(Screen->MonitorCount(), 2);
    TMonitor m;
    // The rectangle spans 1200 to 1400: 80 columns lie on the left monitor and 120 on the right.
    // No MonitorNum was set for the right one, so the 1 is its place in the override list.
    ASSERT_TRUE(Screen->MonitorFromRect(QRect(1200, 10, 200, 100), m));
    EXPECT_EQ(m.MonitorNum, 1);  // most of it lies there
    ASSERT_TRUE(Screen->MonitorFromRect(QRect(5000, 10, 10, 10), m));
    EXPECT_EQ(m.MonitorNum, 1);  // nearest
    // With mdNull there is no falling back to the nearest monitor, and a rectangle outside all of
    // them answers False.
    EXPECT_FALSE(Screen->MonitorFromRect(QRect(5000, 10, 10, 10), m, mdNull));
    EXPECT_EQ(Screen->WorkAreaRect(), QRect(0, 0, 1280, 760));
    Screen->SetPixelsPerInchOverride(120);
    EXPECT_EQ(ScreenPixelsPerInch(), 120);
    // 100 * 120 / 96 = 125: sizes are scaled from a base of 96 pixels per inch.
    EXPECT_EQ(ScaleDpi(100), 125);
    // Zero lifts the override, as the empty list does for the monitors.
    Screen->SetPixelsPerInchOverride(0);
    Screen->SetMonitorsOverride({});
    Screen->RemoveDisplayChangeHandler(id);
    EXPECT_EQ(ScreenPixelsPerInch(), 96);
}

TEST(ScrollingWinControl, ScrollingMovesTheChildren) {
    TScrollingWinControl box(nullptr);
    box.resize(100, 100);
    auto* child = new TWinControl(&box);
    child->SetParent(&box);
    child->SetBounds(10, 150, 20, 20);
    box.SetAutoScroll(true);
    EXPECT_TRUE(box.IsVertBarShown());
    EXPECT_FALSE(box.IsHorzBarShown());
    // The range reaches to the lowest edge of the child, 150 + 20 = 170, which is more than the
    // height of 100; across, the child ends at 30, so no horizontal bar is needed.
    EXPECT_EQ(box.VertScrollBar().Range, 170);
    box.SetVertPosition(40);
    // Scrolling moves the child itself: 150 - 40 = 110.
    EXPECT_EQ(child->Top(), 110);
    box.SetVertPosition(10000);  // clamped to range less client height
    EXPECT_EQ(box.VertScrollBar().Position, 170 - box.ClientRect().height());
    box.SetVertPosition(0);
    box.ScrollInView(child);
    // QRect::bottom is the last row inside, one less than top plus height, hence the + 1.
    EXPECT_LE(child->Top() + child->Height(), box.ClientRect().bottom() + 1);
}

TEST(Menus, ShortCutsSubItemsAndFreeing) {
    TMainMenu menu;
    auto* file = new TMenuItem(&menu);
    file->SetCaption(QStringLiteral("&Datei"));
    menu.Items()->Add(file);
    auto* save = new TMenuItem(&menu);
    save->SetCaption(QStringLiteral("&Speichern"));
    save->SetShortCut(ShortCut('S', {TShiftStateFlag::ssCtrl}));
    int clicks = 0;
    save->OnClick = [&](TObject*) { ++clicks; };
    file->Add(save);
    EXPECT_TRUE(menu.IsShortCut('S', {TShiftStateFlag::ssCtrl}));
    // IsShortCut does more than look the key up: a match also clicks the item.
    EXPECT_EQ(clicks, 1);
    save->SetEnabled(false);
    // A disabled item does not answer its shortcut, so the key stays free for others.
    EXPECT_FALSE(menu.IsShortCut('S', {TShiftStateFlag::ssCtrl}));
    EXPECT_EQ(save->Parent(), file);
    EXPECT_EQ(save->MenuIndex(), 0);
    delete save;  // leaves its parent
    EXPECT_EQ(file->Count(), 0);

    TForm form(nullptr);
    form.resize(300, 200);
    auto* client = new TWinControl(&form);
    client->SetParent(&form);
    client->SetAlign(alClient);
    form.SetMenu(&menu);
    EXPECT_GT(client->Top(), 0);  // below the bar
    form.SetMenu(nullptr);
    EXPECT_EQ(client->Top(), 0);
}

// A rebuilt main menu stays the form's bar: shown above the client area, with the new items,
// also when an entry of the bar rebuilds it while the bar runs that entry.
TEST(Menus, RebuildUpdatesTheFormsBarInPlace) {
    TForm form(nullptr);
    form.SetBounds(10, 10, 300, 200);
    auto* client = new TWinControl(&form);
    client->SetParent(&form);
    client->SetAlign(alClient);
    // Owned by the form but declared after it, so it is destroyed first and leaves the form's list
    // before the form frees what it owns. Declared the other way round, the form would delete a
    // local.
    TMainMenu menu(&form);
    const auto item = [&](TMenuItem* parent, const char* caption) {
        auto* i = new TMenuItem(&menu);
        i->SetCaption(QString::fromUtf8(caption));
        parent->Add(i);
        return i;
    };
    // Filled after the form took it, the bar grows from nothing and the client moves below it.
    form.SetMenu(&menu);
    form.Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    // The pointer turns null if the bar is deleted, which is how the later checks tell the same
    // bar from a replacement.
    const QPointer<QMenuBar> bar = form.findChild<QMenuBar*>();
    ASSERT_NE(bar, nullptr);
    // A bar without entries takes no room from the client area.
    EXPECT_EQ(client->Top(), 0);
    TMenuItem* view = item(menu.Items(), "&Datei");
    item(view, "&Alt");
    menu.Rebuild();
    ASSERT_FALSE(bar.isNull()) << "the form's bar was freed";
    const int barHeight = bar->height();
    ASSERT_GT(barHeight, 0);
    EXPECT_EQ(client->Top(), barHeight);
    const auto captions = [](QWidget* w) {
        QStringList out;
        for (QAction* a : w->actions()) out << (a->isSeparator() ? QStringLiteral("-") : a->text());
        return out;
    };

    view->SetCaption(QStringLiteral("&Ansicht"));
    view->Clear();
    int sorts = 0, closes = 0;
    TMenuItem* sort = item(view, "&Sortieren");
    item(menu.Items(), "&Hilfe");
    menu.Rebuild();
    ASSERT_FALSE(bar.isNull());
    // Also rules out a second bar left beside the first by a rebuild.
    EXPECT_EQ(form.findChildren<QMenuBar*>().size(), 1);
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->height(), barHeight);
    EXPECT_EQ(client->Top(), barHeight);
    EXPECT_EQ(captions(bar), (QStringList{"&Ansicht", "&Hilfe"}));
    form.SetBounds(10, 10, 360, 240);
    EXPECT_EQ(bar->width(), 360) << "the form no longer places its bar";
    EXPECT_EQ(client->Top(), barHeight);
    EXPECT_EQ(client->Height(), 240 - barHeight);

    // Opens the bar's first menu by a click on its title and clicks the entry there.
    const auto choose = [&](const QString& caption) {
        QAction* title = bar->actions().value(0);
        if (!title) return false;
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(title).center());
        auto* open = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        // The open popup must be the menu of this very title; one left over from before the
        // rebuild would not count.
        if (!open || open != title->menu()) return false;
        for (QAction* a : open->actions())
            if (a->text() == caption) {
                // Returns straight after the click, because its handler may rebuild the menu and
                // replace the actions being walked.
                QTest::mouseClick(open, Qt::LeftButton, {}, open->actionGeometry(a).center());
                return true;
            }
        return false;
    };
    // Rebuilds the menu from inside a click of one of its own entries, while Qt is still working
    // with the old menu and action. Those may therefore be freed only later, by the deferred
    // deletes sent further down.
    sort->OnClick = [&](TObject*) {
        ++sorts;
        sort->SetChecked(true);
        item(view, "&Schließen")->OnClick = [&](TObject*) { ++closes; };
        menu.Rebuild();
    };
    ASSERT_TRUE(choose(QStringLiteral("&Sortieren")));
    EXPECT_EQ(sorts, 1);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    ASSERT_FALSE(bar.isNull());
    // The old menus go now: the bar and the form keep nothing of them.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Still two entries once the old menus are really gone, so the bar does not depend on anything
    // they owned.
    ASSERT_EQ(bar->actions().size(), 2);
    QMenu* rebuilt = bar->actions()[0]->menu();
    ASSERT_NE(rebuilt, nullptr);
    EXPECT_EQ(captions(rebuilt), (QStringList{"&Sortieren", "&Schließen"}));
    // The check mark was set on the item, not on a Qt action, and so has to be carried over into
    // the newly built one.
    EXPECT_TRUE(rebuilt->actions()[0]->isChecked());
    ASSERT_TRUE(choose(QStringLiteral("&Schließen")));
    EXPECT_EQ(closes, 1);
    // Choosing the new entry must not run the handler of the old one again.
    EXPECT_EQ(sorts, 1);
    EXPECT_EQ(client->Top(), barHeight);
}

// A right click asks OnContextPopup first, then shows the control's own PopupMenu; a child
// without one leaves the request to its parent.
TEST(Menus, ContextRequestsGoToOnContextPopupThenThePopupMenu) {
    TForm form(nullptr);
    form.SetBounds(10, 10, 300, 200);
    auto* panel = new TPanel(&form);
    panel->SetParent(&form);
    panel->SetBounds(0, 0, 200, 150);
    auto* inner = new TPanel(&form);
    inner->SetParent(panel);
    inner->SetBounds(10, 10, 50, 50);
    form.Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    TPopupMenu menu(&form);
    auto* entry = new TMenuItem(&menu);
    entry->SetCaption(QStringLiteral("Eintrag"));
    menu.Items()->Add(entry);
    const auto rightClick = [&](QPoint inPanel) {
        // An open popup takes the mouse, so one left by the previous click is closed before the
        // next.
        if (QMenu* open = menu.ShownMenu()) open->close();
        // Sent to the window rather than to the panel, so that Qt finds the widget under the point
        // and makes the context request itself, as for a real click.
        QTest::mouseClick(form.windowHandle(), Qt::RightButton, {}, panel->mapTo(&form, inPanel));
        return menu.ShownMenu() && menu.ShownMenu()->isVisible();
    };
    std::vector<QPoint> asked;
    bool claim = true;
    panel->OnContextPopup = [&](TObject* sender, QPoint at, bool& handled) {
        // Holds even for a click on the inner panel, whose request is passed up.
        EXPECT_EQ(sender, panel);
        asked.push_back(at);
        handled = claim;
    };
    EXPECT_FALSE(rightClick(QPoint(100, 100))) << "no menu yet";
    panel->SetPopupMenu(&menu);
    EXPECT_FALSE(rightClick(QPoint(100, 100))) << "the handler took it";
    claim = false;
    EXPECT_TRUE(rightClick(QPoint(120, 90)));
    // One question per click, also for the first one, when there was no menu to show.
    EXPECT_EQ(asked, (std::vector<QPoint>{{100, 100}, {100, 100}, {120, 90}}));
    EXPECT_TRUE(rightClick(QPoint(20, 20))) << "the child has none: the panel's shows";
    // The inner panel starts at (10, 10), so in its own coordinates the point is (10, 10); the
    // panel is asked with its own, (20, 20).
    EXPECT_EQ(asked.back(), QPoint(20, 20));
    // The menu key asks with (-1, -1).
    menu.ShownMenu()->close();
    // The event carries (5, 5), but for a request from the keyboard the handler gets (-1, -1) in
    // its place.
    QContextMenuEvent key(QContextMenuEvent::Keyboard, QPoint(5, 5),
                          panel->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(panel, &key);
    EXPECT_EQ(asked.back(), QPoint(-1, -1));
    ASSERT_NE(menu.ShownMenu(), nullptr);
    menu.ShownMenu()->close();
    {
        TPopupMenu brief;
        // The menu dies at the end of this block while the panel lives on, so the panel has to
        // drop its pointer by itself.
        inner->SetPopupMenu(&brief);
    }
    EXPECT_EQ(inner->PopupMenu(), nullptr) << "a freed menu is let go";
}

TEST(Timer, FiresWhileEnabledAndAssigned) {
    TTimer timer;
    timer.SetInterval(1);
    int ticks = 0;
    timer.SetOnTimer([&](TObject*) { ++ticks; });
    QTest::qWait(30);
    // Only some tick is required, since the number that fits into 30 ms depends on the machine.
    EXPECT_GT(ticks, 0);
    timer.SetEnabled(false);
    const int stopped = ticks;
    QTest::qWait(10);
    EXPECT_EQ(ticks, stopped);
}

TEST(ApplicationEvents, CreationOrderAndHandled) {
    std::vector<int> order;
    TApplicationEvents first, second;
    first.OnMessage = [&](TMsg& m, bool& handled) {
        // Other messages come through here as well; the filter keeps the recorded order to key
        // presses.
        if (m.message == WM_KEYDOWN) {
            order.push_back(1);
            // Only X is claimed, so A goes on to the second component while X ends with the first.
            handled = m.wParam == 'X';
        }
    };
    second.OnMessage = [&](TMsg& m, bool&) {
        if (m.message == WM_KEYDOWN) order.push_back(2);
    };
    TRecorder target(nullptr);
    target.setFocusPolicy(Qt::StrongFocus);
    target.show();
    target.activateWindow();
    target.setFocus();
    QTest::keyPress(&target, Qt::Key_A);
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    order.clear();
    QTest::keyPress(&target, Qt::Key_X);
    EXPECT_EQ(order, (std::vector<int>{1}));
}

TEST(ImageList, CutsStripsMasksAndDraws) {
    TImageList list(nullptr, 4, 4);
    TBitmap strip(12, 4);
    strip.Canvas().Brush.Color = clRed;
    strip.Canvas().FillRect(QRect(0, 0, 12, 4));
    strip.Canvas().SetPixel(0, 3, clLime);
    // The strip of 12 pixels is cut into three images of 4, and the answer is the index of the
    // first one.
    EXPECT_EQ(list.AddMasked(strip, clLime), 0);
    EXPECT_EQ(list.Count(), 3);
    // The single lime pixel matched the mask colour and became transparent in the first image.
    EXPECT_EQ(qAlpha(list.Image(0).pixel(0, 3)), 0);
    TBitmap target(4, 4);
    list.Draw(target.Canvas(), 0, 0, 1);
    EXPECT_EQ(target.Canvas().Pixel(2, 2), clRed);
    // Drawing an index out of range does nothing, whereas deleting one raises EListError.
    list.Draw(target.Canvas(), 0, 0, 99);  // nothing
    EXPECT_THROW(list.Delete(5), EListError);
    list.Delete(0);
    EXPECT_EQ(list.Count(), 2);
}

TEST(PageControl, TabsSwitchPagesAndFreedPagesLeave) {
    TPageControl pages(nullptr);
    pages.SetBounds(0, 0, 300, 200);
    auto* a = new TTabSheet(&pages);
    a->SetCaption(QStringLiteral("A"));
    a->SetPageControl(&pages);
    auto* b = new TTabSheet(&pages);
    b->SetCaption(QStringLiteral("B"));
    b->SetPageControl(&pages);
    auto* c = new TTabSheet(&pages);
    c->SetPageControl(&pages);
    c->SetTabVisible(false);
    EXPECT_EQ(pages.ActivePage(), a);  // the first page put on becomes active
    // The page with the hidden tab still belongs to the control but has no tab in the bar, so
    // positions in the bar and page indexes can differ.
    EXPECT_EQ(pages.TabBar()->count(), 2);
    // The second page already fills the client area although it is not the active one.
    EXPECT_EQ(b->BoundsRect(), pages.ClientRect());
    int changes = 0;
    pages.OnChange = [&](TObject*) { ++changes; };
    // The tab bar's own signal starts the switch, so OnChange fires, unlike with
    // SetActivePageIndex below.
    pages.TabBar()->setCurrentIndex(1);  // as a click on the tab
    EXPECT_EQ(pages.ActivePage(), b);
    EXPECT_TRUE(b->Visible());
    EXPECT_FALSE(a->Visible());
    EXPECT_EQ(changes, 1);
    pages.SetActivePageIndex(0);  // by code: no OnChange
    EXPECT_EQ(changes, 1);
    delete a;  // the active page goes: its neighbour takes over
    // The two pages left are b and c, whose tab is hidden; b moves from index 1 to 0.
    EXPECT_EQ(pages.PageCount(), 2);
    EXPECT_EQ(pages.ActivePage(), b);
    EXPECT_EQ(b->PageIndex(), 0);
}

TEST(HeaderControl, WidthsByCodeStayQuietAndTextsAreTranslatable) {
    THeaderControl hc(nullptr);
    hc.SetBounds(0, 0, 300, 20);
    std::vector<int> resized;
    hc.OnSectionResize = [&](THeaderControl*, int section) { resized.push_back(section); };
    hc.SetSections(
        {{QStringLiteral("A"), 40}, {QStringLiteral("B"), 0}, {QStringLiteral("C"), 60}});
    hc.SetSectionWidth(2, 70);
    EXPECT_TRUE(resized.empty());
    EXPECT_TRUE(hc.isSectionHidden(1));  // width 0: no divider to grab
    EXPECT_EQ(hc.sectionSize(2), 70);
    // Resizing the Qt header directly stands for the user's drag: it fires the event once and is
    // written back to the section's Width, which the setters above must not report.
    hc.resizeSection(0, 55);  // as a drag
    EXPECT_EQ(resized, std::vector<int>{0});
    EXPECT_EQ(hc.Section(0).Width, 55);
    hc.SetSections(
        {{QStringLiteral("A"), 55}, {QStringLiteral("B"), 30}, {QStringLiteral("C"), 70}});
    // A section hidden for its width of 0 must come back when it is given a real width.
    EXPECT_FALSE(hc.isSectionHidden(1));
    EXPECT_EQ(hc.sectionSize(1), 30);

    TTextProperties props;
    hc.GetTextProperties(props);
    auto it = std::find_if(props.begin(), props.end(), [](const TTextProperty& p) {
        return p.Name == QStringLiteral("SECTIONS");
    });
    ASSERT_NE(it, props.end());
    EXPECT_EQ(it->ItemName, QStringLiteral("TEXT"));
    EXPECT_EQ(it->GetLines(),
              (QStringList{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}));
    // The lines go to the sections by position, and both the stored text and the text the header
    // shows must follow.
    it->SetLines({QStringLiteral("Name"), QStringLiteral("B"), QStringLiteral("C")});
    EXPECT_EQ(hc.Section(0).Text, QStringLiteral("Name"));
    EXPECT_EQ(hc.model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Name"));
}

TEST(Forms, CentredFormGoesToTheActiveFormsMonitor) {
    TMonitor left, right;
    left.BoundsRect = left.WorkareaRect = QRect(0, 0, 1000, 800);
    left.Primary = true;
    right.MonitorNum = 1;
    right.BoundsRect = QRect(1000, 0, 1000, 800);
    right.WorkareaRect = QRect(1000, 0, 1000, 760);
    Screen->SetMonitorsOverride({left, right});
    TForm active(nullptr);
    active.SetBounds(1200, 100, 300, 200);
    active.Show();
    active.activateWindow();
    QApplication::processEvents();
    // The dialog is placed by the active form, so without one the test proves nothing; the
    // override is lifted first, because the skip leaves the test at once.
    if (Screen->ActiveForm() != &active) {
        Screen->SetMonitorsOverride({});
        GTEST_SKIP() << "the platform activates no window";
    }
    TForm dialog(nullptr);
    // Starts on the left monitor, so only the placing done by Show can bring it to the right one.
    dialog.SetBounds(0, 0, 200, 100);
    dialog.SetPosition(poScreenCenter);
    dialog.SetDefaultMonitor(dmActiveForm);
    dialog.Show();
    const QPoint offset = dialog.geometry().center() - right.WorkareaRect.center();
    // Two pixels allow for rounding. Centring on the full monitor of 800 rows instead of the 760
    // of the work area would be off by 20 and fail.
    EXPECT_LE(offset.manhattanLength(), 2) << "centred in the work area of the right monitor";
    Screen->SetMonitorsOverride({});
}
