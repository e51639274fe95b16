/*
 * Checks the base form, the form events master, the control and colour helpers, the busy cursor,
 * the mouse state and the bitmap resources. Much of this works on process-wide state: the monitor
 * override, the size caps, the installed hooks and the mouse counters. Tests that change the
 * monitors, caps or hooks put them back at their end, so that later tests start from the defaults.
 * Several tests need a window that can really be activated, because focus and program activity are
 * read from the window system.
 */
#include "ui/forms/winbase.h"

#include <gtest/gtest.h>

#include <QTest>

#include "foundation/Basics.h"
#include "foundation/ControlHooks.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Screen.h"
#include "platform/vcl/StdCtrls.h"
#include "ui/forms/formevents.h"
#include "ui/forms/mouse.h"
#include "ui/forms/winbasics.h"

namespace {

// Two monitors side by side: 1280x800 (work area without a 40-pixel bar at the bottom) and
// 1024x768 at pixel ratio 1.5 to its right.
class TwoScreens : public ::testing::Test {
protected:
    // The order of the list gives the monitor numbers that MonitorOfRectAndBusyCursor expects: 0
    // for the first and 1 for the one starting at x 1280.
    void SetUp() override {
        TMonitor a, b;
        a.BoundsRect = QRect(0, 0, 1280, 800);
        a.WorkareaRect = QRect(0, 0, 1280, 760);
        a.Primary = true;
        b.BoundsRect = b.WorkareaRect = QRect(1280, 0, 1024, 768);
        b.DevicePixelRatio = 1.5;
        Screen->SetMonitorsOverride({a, b});
    }
    // An empty list drops the override, so tests outside this fixture see the real screens again.
    void TearDown() override { Screen->SetMonitorsOverride({}); }
};

}  // namespace

TEST_F(TwoScreens, FitBoundsToMonitorRules) {
    struct Case {
        TFormBorderStyle border;
        // The oversized sizeable form is first cut to 1280 by 760 and then moved from 10,10 to
        // 0,0. The dialog keeps its size, so its top becomes 760 - 900 = -140. On the second
        // monitor the right edge is 1280 + 1024 = 2304, which puts the left at 2304 - 400 = 1904.
        QRect proposed, expected;
    } cases[] = {
        {bsSizeable, {100, 100, 400, 300}, {100, 100, 400, 300}},
        {bsSizeable, {1000, 100, 400, 300}, {880, 100, 400, 300}},   // sticks out right
        {bsSizeable, {-100, 100, 400, 300}, {-100, 100, 400, 300}},  // partly left: kept
        {bsSizeable, {-500, 100, 400, 300}, {0, 100, 400, 300}},     // wholly left
        {bsSizeable, {100, 600, 400, 300}, {100, 460, 400, 300}},    // below the work area
        {bsSizeable, {100, -400, 400, 300}, {100, 0, 400, 300}},     // wholly above
        {bsSizeable, {10, 10, 2000, 900}, {0, 0, 1280, 760}},        // shrunk to the area
        {bsDialog, {10, 10, 2000, 900}, {-720, -140, 2000, 900}},    // fixed: only moved
        {bsSizeable, {2200, 100, 400, 300}, {1904, 100, 400, 300}},  // second monitor
    };
    for (const Case& c : cases) {
        // A fresh form for each case, not shown and so not maximised, which would make the method
        // return at once.
        TQuorBaseForm form(nullptr);
        form.SetBorderStyle(c.border);
        int l = c.proposed.x(), t = c.proposed.y(), w = c.proposed.width(), h = c.proposed.height();
        // The four values are changed in place and the form itself does not move, so the result is
        // read from the variables.
        form.FitBoundsToMonitor(l, t, w, h);
        EXPECT_EQ(QRect(l, t, w, h), c.expected) << c.proposed.x() << "," << c.proposed.y();
    }
}

TEST(BaseForm, ApplicationOwnerGivesNoOwnerAndSchemeColour) {
    auto* form = new TQuorBaseForm(Application);
    EXPECT_EQ(form->Owner(), nullptr);
    EXPECT_EQ(form->Color(), TMerovanColors::WindowColor());
    EXPECT_TRUE(form->RedrawActive());
    // With the application replaced by no owner, nobody else frees the form.
    delete form;
}

TEST(BaseForm, SetRedrawOnAHiddenFormIsSwallowed) {
    TQuorBaseForm form(nullptr);
    // The form is still hidden, so the request to stop drawing must leave it on.
    form.Perform(WM_SETREDRAW, 0);
    EXPECT_TRUE(form.RedrawActive());
    form.Show();
    // The same message on a visible form must reach both the form's own flag and Qt's
    // updatesEnabled.
    form.Perform(WM_SETREDRAW, 0);
    EXPECT_FALSE(form.RedrawActive());
    EXPECT_FALSE(form.updatesEnabled());
    form.Perform(WM_SETREDRAW, 1);
    EXPECT_TRUE(form.RedrawActive());
}

TEST_F(TwoScreens, FitToControlsStaysInTheWorkArea) {
    TQuorBaseForm form(nullptr);
    form.SetBounds(0, 0, 200, 100);
    auto* big = new TWinControl(&form);
    big->SetParent(&form);
    // The content would ask for 3018 by 2018, far beyond the first monitor's work area, so both
    // directions must be capped.
    big->SetBounds(10, 10, 3000, 2000);
    form.FitToControls(8, 8);
    EXPECT_EQ(QSize(form.Width(), form.Height()), QSize(1280, 760));

    TQuorBaseForm small(nullptr);
    small.SetBounds(0, 0, 500, 400);
    auto* c = new TWinControl(&small);
    c->SetParent(&small);
    // This control reaches 110 by 70. The width wanted is 110 + 5 = 115, below the minimum of 200
    // set further down.
    c->SetBounds(10, 20, 100, 50);
    auto* bottom = new TWinControl(&small);
    bottom->SetParent(&small);
    bottom->SetBounds(0, 0, 10, 30);
    // Aligned to the bottom, the control adds its height of 30 to the form instead of taking part
    // in the extent.
    bottom->SetAlign(alBottom);
    small.SetConstraints({200, 0, 0, 0});
    small.FitToControls(5, 5);
    EXPECT_EQ(small.Width(), 200);           // the minimum width
    EXPECT_EQ(small.Height(), 70 + 5 + 30);  // content, margin, bottom-aligned height
}

TEST(BaseForm, SizedToItsContentThereIsNothingToScroll) {
    TQuorBaseForm form(nullptr);
    form.SetBounds(0, 0, 200, 100);
    auto* c = new TWinControl(&form);
    c->SetParent(&form);
    c->SetBounds(10, 10, 100, 50);
    // Both ranges are larger than the form, so that each call shows which of them it resets.
    form.SetHorzRange(500);
    form.SetVertRange(400);
    // Fitting the width alone must clear the horizontal range and leave the vertical one at 400.
    form.SizeToContent(true, false, 8, 8);
    EXPECT_EQ(form.HorzScrollBar().Range, 0);
    EXPECT_EQ(form.VertScrollBar().Range, 400);
    EXPECT_FALSE(form.IsHorzBarShown());
    form.SizeToContent(false, true, 8, 8);
    EXPECT_EQ(form.VertScrollBar().Range, 0);
    form.SizeToContent(true, true, 8, 8);
    // The control ends at 110 by 60, and the margin of 8 is added to each. The client area is
    // measured, not the outer frame.
    EXPECT_EQ(form.ClientWidth(), 118);
    EXPECT_EQ(form.ClientHeight(), 68);
}

TEST(BaseForm, MaxScreenWidthCapsTheSize) {
    // Must come before the form is made, because the constructor reads the cap.
    MaxScreenWidth = 1024;
    TQuorBaseForm form(nullptr);
    EXPECT_EQ(form.maximumWidth(), 1024);
    EXPECT_EQ(form.maximumHeight(), QWIDGETSIZE_MAX);
    // Puts the process-wide cap back; otherwise forms in later tests would be limited too.
    MaxScreenWidth = 0;
}

TEST(FormEvents, DispatchOrderAndInterest) {
    TQuorBaseForm a(nullptr), b(nullptr);
    // One listener is tied to form a; the other has no form and asks for the events of all forms.
    TQuorFormEvents forA(&a), all(nullptr);
    all.SetAllForms(true);
    std::vector<QString> log;
    forA.OnKeyPress = [&](TObject* s, int& key) {
        EXPECT_EQ(s, &forA);
        log.push_back(QStringLiteral("A %1").arg(key));
        // Changing the key shows that listeners share one value: 'x' is 120, and the next listener
        // must receive 'y', which is 121.
        key = 'y';
    };
    all.OnKeyPress = [&](TObject*, int& key) { log.push_back(QStringLiteral("all %1").arg(key)); };
    int key = 'x';
    TQuorFormEventsMaster::Instance().DoKeyPress(&a, key);
    // The first dispatch left 'y' in the variable, so it is set again before form b is tried. Form
    // b has no listener of its own, which leaves a single entry, "all 120".
    key = 'x';
    TQuorFormEventsMaster::Instance().DoKeyPress(&b, key);
    EXPECT_EQ(log, (std::vector<QString>{"A 120", "all 121", "all 120"}));

    bool seenHandled = false;
    // Marking the turn as handled does not end the dispatch: the general listener is still called
    // and sees true.
    forA.OnMouseWheel = [](TObject*, TShiftState, int, QPoint, bool& handled) { handled = true; };
    all.OnMouseWheel = [&](TObject*, TShiftState, int, QPoint, bool& handled) {
        seenHandled = handled;
    };
    bool handled = false;
    TQuorFormEventsMaster::Instance().DoMouseWheel(&a, {}, 120, {}, handled);
    EXPECT_TRUE(seenHandled);
    EXPECT_TRUE(handled);
}

TEST(FormEvents, EmbeddedFormHearsTheMoveAndOnlyOneMaster) {
    TQuorBaseForm host(nullptr);
    auto* docked = new TQuorBaseForm(nullptr);
    // The docked form sits inside the host, so a move of the host also moves it on the screen
    // although its own position is unchanged.
    docked->SetParent(&host);
    TQuorFormEvents listener(docked);
    int moves = 0;
    listener.OnMove = [&](TObject*) { ++moves; };
    // The master is called directly; the host is not really moved. The listener is tied to the
    // docked form and must still be told once.
    TQuorFormEventsMaster::Instance().DoMove(&host);
    EXPECT_EQ(moves, 1);
    delete docked;
    try {
        // The calls to Instance() above have already made the one master, so constructing another
        // must throw.
        TQuorFormEventsMaster second;
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(),
                  QStringLiteral("Only one instance of TQuorFormEventsMaster allowed"));
    }
}

TEST(WinBasics, CaptionHotkeysAndColourNames) {
    // Without an ampersand there is no hotkey, and one at the end marks no letter. With "&Datei" a
    // small d matches the capital.
    EXPECT_FALSE(IsCaptionHotkey(QStringLiteral("Datei"), QLatin1Char('d')));
    EXPECT_TRUE(IsCaptionHotkey(QStringLiteral("&Datei"), QLatin1Char('d')));
    EXPECT_FALSE(IsCaptionHotkey(QStringLiteral("Datei&"), QLatin1Char('d')));
    struct Case {
        TColor color;
        // Asks for the numbers when a colour has no name: RGB(1, 2, 3) gives its numbers when true
        // and an empty text when false. White keeps its name even when true.
        bool rgb;
        const char* name;
    } cases[] = {{0, false, "Schwarz"},
                 {16777215, true, "Weiß"},
                 {13882323, false, "Hellgrau"},
                 {clNone, false, "Ohne"},
                 {RGB(1, 2, 3), true, "RGB(1, 2, 3)"},
                 {RGB(1, 2, 3), false, ""}};
    for (const Case& c : cases) {
        // Starts with text in it, so the empty result in the last case proves that the routine
        // overwrites it.
        QString text = QStringLiteral("x");
        ColorToName(c.color, c.rgb, text);
        EXPECT_EQ(text, QString::fromUtf8(c.name));
    }
}

TEST_F(TwoScreens, MonitorOfRectAndBusyCursor) {
    EXPECT_EQ(MonitorOfRect(QRect(1300, 10, 5, 5)).MonitorNum, 1);
    // This rectangle touches neither monitor and must fall to the nearer one, the first.
    EXPECT_EQ(MonitorOfRect(QRect(-50, -50, 5, 5)).MonitorNum, 0);
    {
        TBusyCursorScope outer;
        // A nested pair inside the scope: ending it must keep the hourglass, because the outer
        // scope still counts.
        BeginBusyCursor();
        EndBusyCursor();
        EXPECT_EQ(Screen->Cursor(), crHourGlass);
    }
    EXPECT_EQ(Screen->Cursor(), crDefault);
    try {
        TBusyCursorScope scope;
        // Leaving by exception must run the scope's destructor, or the count would stay above zero
        // and the cursor busy.
        throw Exception(QStringLiteral("x"));
    } catch (const Exception&) {
    }
    EXPECT_EQ(BusyCursorCount(), 0);
}

TEST(WinBasics, ContentExtentByAlignment) {
    TWinControl box(nullptr);
    box.SetBounds(0, 0, 400, 300);
    auto add = [&](TAlign a, QRect r) {
        auto* c = new TWinControl(&box);
        c->SetBounds(r.x(), r.y(), r.width(), r.height());
        c->SetParent(&box);
        c->SetAlign(a);
        return c;
    };
    // The unaligned control gives the extent: 10 + 100 = 110 and 20 + 50 = 70. The aligned ones
    // are reported through right and bottom instead.
    add(alNone, {10, 20, 100, 50});
    add(alRight, {0, 0, 30, 10});
    add(alBottom, {0, 0, 10, 25});
    QPoint extent;
    int right = 0, bottom = 0;
    GetContentExtent(&box, extent, right, bottom);
    EXPECT_EQ(extent, QPoint(110, 70));
    EXPECT_EQ(right, 30);
    EXPECT_EQ(bottom, 25);
}

namespace {
// A page that counts how often it is asked to show itself, so tests can tell a call to ShowPage
// from a plain change of visibility.
class TNotebookPage : public TWinControl, public IQuorPage {
public:
    using TWinControl::TWinControl;
    void ShowPage() override {
        ++shown;
        SetVisible(true);
    }
    int shown = 0;
};
// Adds no behaviour; deriving from IQuorPageContainer is what lets the routines recognise it as a
// container of pages.
class TNotebook : public TWinControl, public IQuorPageContainer {
public:
    using TWinControl::TWinControl;
};
}  // namespace

TEST(WinBasics, ShowAndFocusBringsPagesForward) {
    TForm form(nullptr);
    form.SetBounds(0, 0, 400, 300);
    form.Show();
    form.activateWindow();
    // A widget reports hasFocus() just in an active window, so the focus checks below depend on
    // this wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    auto* pages = new TPageControl(&form);
    pages->SetParent(&form);
    pages->SetAlign(alClient);
    auto* first = new TTabSheet(&form);
    first->SetPageControl(pages);
    auto* second = new TTabSheet(&form);
    second->SetCaption(QStringLiteral("Zwei"));
    second->SetPageControl(pages);
    auto* inner = new TWinControl(&form);  // a plain hidden panel is not the routine's to show
    inner->SetParent(second);
    auto* edit = new TWinControl(&form);
    edit->setFocusPolicy(Qt::StrongFocus);
    // The chain is now form, page control, second sheet, plain panel, edit. The edit can be seen
    // once the second sheet is turned to the front.
    edit->SetParent(inner);
    ASSERT_EQ(pages->ActivePage(), first);
    EXPECT_FALSE(second->Visible());

    // Installs the hooks through which MakeControlVisible reaches the routine; the end of the test
    // takes that hook away again.
    WinBasicsStart();
    EXPECT_TRUE(MakeControlVisible(edit, true));
    EXPECT_EQ(pages->ActivePage(), second);
    EXPECT_FALSE(first->Visible());
    EXPECT_TRUE(edit->hasFocus());

    // With the panel hidden and the first page in front, the call can do half the work: it turns
    // the page but reports failure, since the edit stays unseen.
    inner->SetVisible(false);
    pages->SetActivePage(first);
    EXPECT_FALSE(ShowAndFocusControl(edit, true));  // the page turns; the hidden panel stays
    EXPECT_EQ(pages->ActivePage(), second);
    EXPECT_FALSE(inner->Visible());
    inner->SetVisible(true);

    // A page of the framework's own notebook shows itself; the walk ends at the first page.
    auto* book = new TNotebook(&form);
    // The notebook sits on the second sheet, inside the panel, so two levels of pages lie between
    // the field and the form.
    book->SetParent(inner);
    auto* page = new TNotebookPage(&form);
    page->SetParent(book);
    page->SetVisible(false);
    auto* field = new TWinControl(&form);
    field->setFocusPolicy(Qt::StrongFocus);
    field->SetParent(page);
    // Puts the outer control back on its first sheet, so a walk that went beyond the notebook page
    // would be noticed.
    pages->SetActivePage(first);
    EXPECT_FALSE(ShowAndFocusControl(field, false));
    EXPECT_EQ(page->shown, 1);
    EXPECT_EQ(pages->ActivePage(), first);  // the walk stopped at the page

    // For a disabled field the routine gives up before turning any page, so the count of ShowPage
    // calls stays at 1.
    field->SetEnabled(false);
    EXPECT_FALSE(ShowAndFocusControl(field, true));
    EXPECT_EQ(page->shown, 1);
    SetMakeControlVisibleHook(nullptr);
}

TEST(WinBasics, TheFoundationLearnsWhetherAControlIsShownAndTheProgramActive) {
    WinBasicsStart();
    TForm form(nullptr);
    form.SetBounds(0, 0, 300, 200);
    auto* panel = new TPanel(&form);
    panel->SetParent(&form);
    auto* button = new TButton(&form);
    button->SetParent(panel);
    // No control means not shown, whatever classes are listed.
    EXPECT_FALSE(IsControlShownByHook(nullptr, QStringLiteral("TPanel")));
    EXPECT_FALSE(IsControlShownByHook(button, QString()));  // the form is not shown yet
    form.Show();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    EXPECT_TRUE(IsControlShownByHook(button, QString()));
    EXPECT_TRUE(IsApplicationActive());
    // A hidden parent of one of the listed classes counts as shown.
    panel->SetVisible(false);
    // The list names the button's class, but the hidden parent is a TPanel, so it does not help.
    EXPECT_FALSE(IsControlShownByHook(button, QStringLiteral("TButton")));
    EXPECT_TRUE(IsControlShownByHook(button, QStringLiteral("TLabel, TPanel")));
    // The class list may also be separated by line breaks, and letter case does not matter.
    EXPECT_TRUE(IsControlShownByHook(button, QStringLiteral("TLabel\r\ntpanel")));
    // Callers holding the control part pass that: the hooks find the widget behind it.
    TControl* control = button;
    EXPECT_FALSE(IsControlShownByHook(control, QStringLiteral("TButton")));
    EXPECT_TRUE(IsControlShownByHook(control, QStringLiteral("TPanel")));
    panel->SetVisible(true);
    EXPECT_TRUE(IsControlShownByHook(control, QString()));
    auto* edit = new TWinControl(&form);
    edit->setFocusPolicy(Qt::StrongFocus);
    edit->SetParent(panel);
    TControl* editControl = edit;
    EXPECT_TRUE(MakeControlVisible(editControl, true));
    EXPECT_TRUE(edit->hasFocus());
    form.hide();
    // Lets Qt deliver the events that follow from hiding the form before the active state is asked
    // for.
    QCoreApplication::processEvents();
    EXPECT_FALSE(IsApplicationActive());
    // All three hooks are process-wide and are cleared here so that later tests do not run with
    // them.
    SetControlShownHook(nullptr);
    SetApplicationActiveHook(nullptr);
    SetMakeControlVisibleHook(nullptr);
}

TEST(WinBasics, ContentExtentCountsEveryPage) {
    TNotebook book(nullptr);
    book.SetBounds(0, 0, 300, 200);
    for (int i = 0; i < 2; ++i) {
        auto* page = new TNotebookPage(&book);
        page->SetParent(&book);
        page->SetBounds(0, 0, 300, 200);
        page->SetVisible(i == 0);  // the hidden page counts too
        auto* field = new TWinControl(&book);
        field->SetParent(page);
        // The first field ends at 110 by 60 and the second at 260 by 30. The expected 260 by 60
        // takes the larger value in each direction, so it joins both pages.
        field->SetBounds(10, 10, i == 0 ? 100 : 250, i == 0 ? 50 : 20);
    }
    QPoint extent;
    int right = 0, bottom = 0;
    GetContentExtent(&book, extent, right, bottom);
    EXPECT_EQ(extent, QPoint(260, 60));
    TWinControl plain(nullptr);  // outside a page container a hidden child does not count
    plain.SetBounds(0, 0, 300, 200);
    auto* hidden = new TWinControl(&plain);
    hidden->SetParent(&plain);
    hidden->SetBounds(0, 0, 250, 250);
    hidden->SetVisible(false);
    // The variables still hold the notebook's result, so a zero extent also shows that the routine
    // resets them.
    GetContentExtent(&plain, extent, right, bottom);
    EXPECT_EQ(extent, QPoint(0, 0));
}

TEST(MouseState, ButtonsWheelAndArea) {
    InitMouse();
    // The area counts from zero: a start size of 800 by 600 gives highest positions of 799 and
    // 599.
    EXPECT_EQ(GetMouseArea().MaxX, 799);
    EXPECT_EQ(GetMouseArea().MaxY, 599);
    EXPECT_EQ(GetMouseSettings().Threshold, -1);
    ASSERT_TRUE(ScreenSizeHook());
    // A new size also puts the mouse in the middle, halved as whole numbers: 80 / 2 = 40 and 25 /
    // 2 = 12.
    ScreenSizeHook()(80, 25);  // the host changes its screen size
    EXPECT_EQ(GetMouseArea().X, 40);
    EXPECT_EQ(GetMouseArea().Y, 12);
    EXPECT_EQ(GetMouseArea().MaxX, 79);

    // Clears bits left from earlier, so the sum below comes from these four calls alone.
    SetMouseButtons(0);
    MouseStateButtonDown(mbLeft, false);
    MouseStateButtonDown(mbRight, true);
    MouseStateButtonDown(mbMiddle, true);
    MouseStateButtonDown(mbMiddle, false);
    EXPECT_EQ(GetMouseButtons(), 1 | 2 | 4 | 8);
    MouseStateMove(true, false, true);  // right released elsewhere; a held middle keeps 4
    EXPECT_EQ(GetMouseButtons(), 1 | 4 | 8);
    // Releasing the middle button removes 4 and 8 together, leaving the left button's 1.
    MouseStateButtonUp(mbMiddle);
    EXPECT_EQ(GetMouseButtons(), 1);
    SetMouseButtons(0xF1);
    EXPECT_EQ(GetMouseButtons(), 1);  // only the low four bits

    SetWheelCount(0);
    // Each turn counts as one step whatever its size: 120 and 240 add one each and -120 takes one
    // away, leaving 1.
    MouseStateWheel(120);
    MouseStateWheel(240);
    MouseStateWheel(-120);
    EXPECT_EQ(GetWheelCount(false), 1);
    // Passing true returns the count and then sets it to zero, as the next call shows.
    EXPECT_EQ(GetWheelCount(true), 1);
    EXPECT_EQ(GetWheelCount(false), 0);
    // Removes the hook that InitMouse installed.
    ScreenSizeHook() = nullptr;
}

TEST(WinBasics, BitmapResourcesByName) {
    const struct {
        const char* name;
        int width, height;
    } cases[] = {{"BOTTOMPANEL_HELP", 24, 24},  {"PFEILLINKS", 16, 16},
                 {"QUORLISTBOX_PLUS", 9, 9},    {"CHECKED", 13, 13},
                 {"LVNAV_PASTE", 16, 16},       {"KESTRUNELOGO", 160, 48},
                 {"SPLITTER_MOVE_VER", 16, 16}, {"BTNCHECKPOPUP3", 12, 12}};
    for (const auto& c : cases) {
        auto bitmap = LoadBitmapResource(QString::fromLatin1(c.name));
        // The name is added to the message because the loop would otherwise not tell which picture
        // failed.
        EXPECT_EQ(bitmap->Width(), c.width) << c.name;
        EXPECT_EQ(bitmap->Height(), c.height) << c.name;
    }
    // An unknown name gives an empty bitmap, not a null pointer, so the result can be used at
    // once.
    EXPECT_TRUE(LoadBitmapResource(QStringLiteral("NO_SUCH_BITMAP"))->Empty());
    TResourceGraphicList list;
    TGraphic* help = list.GetGraphic(QStringLiteral("BOTTOMPANEL_HELP"));
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(list.GetGraphic(QStringLiteral("BOTTOMPANEL_HELP")), help);  // cached
    // Unlike LoadBitmapResource, the list answers an unknown name with null, so its callers must
    // check.
    EXPECT_EQ(list.GetGraphic(QStringLiteral("NO_SUCH_BITMAP")), nullptr);
}
