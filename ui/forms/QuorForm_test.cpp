/*
 * Checks two jobs of TQuorSizedForm: storing and restoring its geometry in an XML tree, and
 * running nested event loops through ShowModalChild and ShowButNotModal. The geometry tests run on
 * a faked monitor, so that the expected rectangles are exact: they store attributes or save a
 * form, load them into a fresh form and compare its bounds. The loop tests queue a step before the
 * blocking call, because that step has to run inside the loop and end it. Afterwards they compare
 * the form's caption, and in places its menu and key preview, with the values from before.
 */
#include "ui/forms/QuorForm.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QTimer>

#include "foundation/PATHES.h"
#include "platform/vcl/Screen.h"
#include "platform/win/test_TempDir.h"
#include "storage/settings/AutosaveXml.h"
#include "storage/settings/SettingsResourceProvider.h"
#include "storage/xml/quorxmlneu.h"

namespace {

// One 1280x800 monitor whose work area lacks a 40-pixel bar at the bottom, at 96 dpi.
class Geometry : public ::testing::Test {
protected:
    // Also called by hand inside the loops of some tests: assigning fXml anew drops the attributes
    // of the previous case, which would otherwise leak into the next one.
    void SetUp() override {
        TMonitor m;
        m.BoundsRect = QRect(0, 0, 1280, 800);
        m.WorkareaRect = QRect(0, 0, 1280, 760);
        m.Primary = true;
        Screen->SetMonitorsOverride({m});
        Screen->SetPixelsPerInchOverride(96);
        fXml = TQuorXMLNeu::CreateNew(QString(), "AUTOSAVE", "UTF-16", true);
    }
    // The overrides belong to the global Screen and outlive the fixture, so each test resets them
    // with an empty list and 0.
    void TearDown() override {
        Screen->SetMonitorsOverride({});
        Screen->SetPixelsPerInchOverride(0);
    }
    TQuorXMLNode* Root() { return fXml->DocumentNode(); }
    // Sets the stored attributes of fmDemo/fmDemo as text, exactly as a damaged file may hold.
    void Store(const std::vector<std::pair<QString, QString>>& formAttrs,
               const QString& version = QString()) {
        // The entry has two levels of the same name: the outer element carries VERSION, the inner
        // one the geometry attributes.
        TQuorXMLNode* parent = Root()->GetElementByTagNameorCreate("fmDemo");
        // A null string means that no VERSION attribute is written at all, which differs from
        // writing an empty one.
        if (!version.isNull()) parent->SetTextAttribute("VERSION", version);
        TQuorXMLNode* node = parent->GetElementByTagNameorCreate("fmDemo");
        for (const auto& [name, value] : formAttrs) node->SetTextAttribute(name, value);
    }
    // The starting bounds 100,100 400x300 and the minimum 200x150 are what the expected rectangles
    // below are worked out from; changing them here changes those too.
    static std::unique_ptr<TQuorSizedForm> Demo(TFormBorderStyle border = bsSizeable) {
        auto form = std::make_unique<TQuorSizedForm>(nullptr);
        form->SetName("fmDemo");
        form->SetBorderStyle(border);
        TSizeConstraints c;
        c.MinWidth = 200;
        c.MinHeight = 150;
        form->SetConstraints(c);
        form->SetBounds(100, 100, 400, 300);
        return form;
    }
    std::unique_ptr<TQuorXMLNeu> fXml;
};

QRect BoundsOf(const TControl& c) { return QRect(c.Left(), c.Top(), c.Width(), c.Height()); }

}  // namespace

// Readable failures: "x,y wxh".
void PrintTo(const QRect& r, std::ostream* os) {
    *os << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
}

namespace {}  // namespace

// Round trip through the disk: the first document is saved to the file, then a second one on the
// same path replaces it, so the values can't come from memory.
TEST_F(Geometry, SavedGeometryComesBackInAFreshFile) {
    TDefaultSettingsResourceProvider::InitializeDIContainer();
    TTestFolder folder;
    const QString shared = folder.File("AUTOSAVE.XML");
    SetAutosaveDocument(std::make_unique<TAutosaveXml>(shared, folder.Path()));
    {
        auto form = Demo();
        form->SetBounds(40, 30, 700, 500);
        form->AutoSave();
        // The upper-case and lower-case lookups find the element stored as fmDemo, so element
        // names have to match without regard to case.
        TQuorXMLNode* node = GetAutosaveXml()->DocumentNode()->GetElementByTagName("FMDEMO");
        ASSERT_NE(node, nullptr);
        node = node->GetElementByTagName("fmdemo");
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->GetIntAttribute("WIDTH"), 700);
        EXPECT_EQ(node->GetIntAttribute("LEFT"), 40);
        EXPECT_EQ(node->GetIntAttribute("WINDOWSTATE"), 0);
        EXPECT_EQ(node->GetIntAttribute("DPI"), 96);
        EXPECT_FALSE(node->GetBoolAttribute("RELATIVE"));
        GetAutosaveXml()->Save();
    }
    SetAutosaveDocument(std::make_unique<TAutosaveXml>(shared, folder.Path()));
    auto form = Demo();
    EXPECT_TRUE(form->AutoLoad(true, true, false));
    EXPECT_TRUE(form->GotPosFromXML());
    EXPECT_EQ(BoundsOf(*form), QRect(40, 30, 700, 500));
    // Showing keeps the place: no centring over the stored position.
    form->Show();
    EXPECT_EQ(BoundsOf(*form), QRect(40, 30, 700, 500));
    // Drops the global document while the temporary folder still exists; the folder goes at the
    // end of this scope.
    SetAutosaveDocument(nullptr);
}

// Forms of a company come back with their stored geometry by themselves; with no company
// nothing is read.
TEST_F(Geometry, ACompanysFormsComeBackWithTheirStoredGeometry) {
    TDefaultSettingsResourceProvider::InitializeDIContainer();
    TTestFolder folder;
    SetAutosaveDocument(std::make_unique<TAutosaveXml>(folder.File("AUTOSAVE.XML"), folder.Path()));
    TQuorXMLNode* node = GetAutosaveXml()->DocumentNode()->GetElementByTagNameorCreate("fmDemo");
    node = node->GetElementByTagNameorCreate("fmDemo");
    node->SetIntAttribute("LEFT", 60);
    node->SetIntAttribute("TOP", 50);
    node->SetIntAttribute("WIDTH", 640);
    node->SetIntAttribute("HEIGHT", 480);
    // Both rounds meet the same stored entry and differ in the company number alone, so the number
    // has to decide whether Show reads it.
    for (int company : {0, 3}) {
        SetCompanyNumber(company);
        auto form = Demo();
        form->Show();
        EXPECT_EQ(form->GotPosFromXML(), company != 0) << company;
        if (company != 0) EXPECT_EQ(BoundsOf(*form), QRect(60, 50, 640, 480));
    }
    // The company number is global; 0 is put back so that later tests don't load geometry by
    // themselves.
    SetCompanyNumber(0);
    SetAutosaveDocument(nullptr);
}

// While the switch is set a new form stays where it was put; otherwise it is centred.
TEST_F(Geometry, NewFormsKeepThePlatformsPlaceWhileAsked) {
    for (bool keep : {false, true}) {
        // The switch is on just while the constructor runs. That Position still follows it
        // afterwards shows that the form takes it over at construction.
        KeepNewFormPosition = keep;
        TQuorSizedForm form(nullptr);
        KeepNewFormPosition = false;
        EXPECT_EQ(form.Position(), keep ? poDefaultPosOnly : poMainFormCenter);
        form.SetBounds(10, 20, 300, 200);
        form.Show();
        EXPECT_EQ(form.Left() == 10 && form.Top() == 20, keep) << keep;
    }
}

// Each row loads a damaged entry into a fresh form. An unreadable or zero value leaves that one
// measure at the form's own, while the others in the same entry still count: WIDTH "abc" with LEFT
// 50 gives 50,100 400x300.
TEST_F(Geometry, DamagedAutosaveLoadsInsideTheWorkArea) {
    // Sizes are converted from the stored dpi to the screen's: 900 * 96 / 144 = 600 and 450 * 96 /
    // 144 = 300. For the dpi values 0, -1 and 10000 the stored width of 700 is taken unscaled.
    struct Case {
        const char* what;
        std::vector<std::pair<QString, QString>> attrs;
        bool loaded;
        // Positions are pulled back until the whole form fits the work area: far right gives 1280
        // - 400 = 880, below gives 760 - 300 = 460. The oversized form is cut to 1280x760 and
        // moved to 0,0.
        QRect expected;  // from 100,100,400,300, minimum 200x150
    } cases[] = {
        {"dpi 144",
         {{"DPI", "144"}, {"WIDTH", "900"}, {"HEIGHT", "450"}},
         true,
         {100, 100, 600, 300}},
        {"dpi 0", {{"DPI", "0"}, {"WIDTH", "700"}}, true, {100, 100, 700, 300}},
        {"dpi -1", {{"DPI", "-1"}, {"WIDTH", "700"}}, true, {100, 100, 700, 300}},
        {"dpi 10000", {{"DPI", "10000"}, {"WIDTH", "700"}}, true, {100, 100, 700, 300}},
        {"width missing", {{"LEFT", "50"}}, true, {50, 100, 400, 300}},
        {"width 0", {{"WIDTH", "0"}}, true, {100, 100, 400, 300}},
        {"width abc", {{"WIDTH", "abc"}, {"LEFT", "50"}}, true, {50, 100, 400, 300}},
        {"below minimum", {{"WIDTH", "20"}, {"HEIGHT", "-5"}}, true, {100, 100, 200, 150}},
        {"above the monitor", {{"WIDTH", "5000"}, {"HEIGHT", "4000"}}, true, {0, 0, 1280, 760}},
        {"far left", {{"LEFT", "-5000"}}, true, {0, 100, 400, 300}},
        {"far right", {{"LEFT", "90000"}}, true, {880, 100, 400, 300}},
        {"title above", {{"TOP", "-100"}}, true, {100, 0, 400, 300}},
        {"below", {{"TOP", "700"}}, true, {100, 460, 400, 300}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        Store(c.attrs);
        auto form = Demo();
        // Stays false if the load throws, so that the comparison below fails too instead of
        // reading an unset value.
        bool loaded = false;
        EXPECT_NO_THROW(loaded = form->LoadGeometry(Root(), true, true, false));
        EXPECT_EQ(loaded, c.loaded);
        EXPECT_EQ(BoundsOf(*form), c.expected);
    }
}

// The form asks for version 2: a missing or lower stored version is refused and the left edge
// stays at 100, an equal or higher one is loaded.
TEST_F(Geometry, VersionBelowTheFormsIsIgnored) {
    for (const auto& [stored, loaded] :
         {std::pair<QString, bool>{QString(), false}, {"1", false}, {"2", true}, {"3", true}}) {
        SCOPED_TRACE(stored.toStdString());
        SetUp();
        Store({{"LEFT", "10"}}, stored);
        auto form = Demo();
        form->SetAutoSaveVersion(2);
        EXPECT_EQ(form->LoadGeometry(Root(), true, true, false), loaded);
        EXPECT_EQ(form->Left(), loaded ? 10 : 100);
    }
    // The tree still holds version 3 from the last round, so reading 2 afterwards proves that
    // saving writes the form's own version over it.
    auto form = Demo();
    form->SetAutoSaveVersion(2);
    form->SaveGeometry(Root());
    EXPECT_EQ(Root()->GetElementByTagName("fmDemo")->GetIntAttribute("VERSION"), 2);
}

// Three forms read the same entry: a dialog border takes the position alone, a fixed width still
// takes the height of 500, and false as the third argument of LoadGeometry holds back the height.
TEST_F(Geometry, FixedBordersAndAxesKeepTheirSize) {
    Store({{"LEFT", "10"}, {"TOP", "20"}, {"WIDTH", "700"}, {"HEIGHT", "500"}});
    auto dialog = Demo(bsDialog);
    EXPECT_TRUE(dialog->LoadGeometry(Root(), true, true, false));
    EXPECT_EQ(BoundsOf(*dialog), QRect(10, 20, 400, 300));

    auto fixedWidth = Demo();
    fixedWidth->SetFixedFormWidth(true);
    fixedWidth->LoadGeometry(Root(), true, true, false);
    EXPECT_EQ(BoundsOf(*fixedWidth), QRect(10, 20, 400, 500));

    auto noHeight = Demo();
    noHeight->LoadGeometry(Root(), true, false, false);
    EXPECT_EQ(BoundsOf(*noHeight), QRect(10, 20, 700, 300));
}

TEST_F(Geometry, MaximisedRestoresToTheWorkArea) {
    // WINDOWSTATE 2 stands for maximised. It is applied when the last argument of LoadGeometry is
    // true; otherwise the bounds count, here with the left edge moved from -5000 to 0.
    Store({{"LEFT", "-5000"}, {"WIDTH", "700"}, {"WINDOWSTATE", "2"}});
    auto form = Demo();
    EXPECT_TRUE(form->LoadGeometry(Root(), true, true, true));
    EXPECT_TRUE(form->windowState() & Qt::WindowMaximized);

    auto ignored = Demo();
    EXPECT_TRUE(ignored->LoadGeometry(Root(), true, true, false));
    EXPECT_FALSE(ignored->windowState() & Qt::WindowMaximized);
    EXPECT_EQ(BoundsOf(*ignored), QRect(0, 100, 700, 300));
}

TEST_F(Geometry, NamesThatAreNoXmlNamesAreRefusedAndTheFormWorks) {
    // A leading digit, a space and an empty name can't be XML element names. Saving must neither
    // throw nor leave a half-made entry behind, which the final child count of 0 confirms.
    for (const QString& name : {QString("1fm"), QString("fm Demo"), QString()}) {
        auto form = Demo();
        form->SetName(name);
        EXPECT_NO_THROW(form->SaveGeometry(Root()));
        EXPECT_FALSE(form->LoadGeometry(Root(), true, true, false));
        EXPECT_EQ(BoundsOf(*form), QRect(100, 100, 400, 300));
    }
    EXPECT_EQ(Root()->GetChildCount(), 0);
}

namespace {

// Sends the key synchronously, as a real key press would arrive: to the focused widget if it lies
// in the target's window, otherwise to that window itself. An embedded child has the window of the
// form around it.
void SendKey(QWidget* target, Qt::Key key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier,
                    key == Qt::Key_Escape ? QString(QChar(27)) : QString());
    QWidget* focus = QApplication::focusWidget();
    QApplication::sendEvent(focus && focus->window() == target->window() ? focus : target->window(),
                            &press);
}

// A form that answers once its loop runs, by the given step.
void Later(std::function<void()> step) { QTimer::singleShot(0, std::move(step)); }

}  // namespace

TEST(ModalChild, EscEndsOnlyTheChildAndTheParentIsAsBefore) {
    TQuorSizedForm parent(nullptr);
    parent.SetCaption("Parent");
    // Set to false beforehand so that the check after the loop notices a preview that was switched
    // on for the child and not put back.
    parent.SetKeyPreview(false);
    parent.SetBounds(0, 0, 600, 400);
    parent.Show();
    TQuorSizedForm child(nullptr);
    child.SetCaption("Child");
    TMainMenu childMenu(&child);
    child.SetMenu(&childMenu);
    QString captionInside;
    TMainMenu* menuInside = nullptr;
    // Has to be queued first: ShowModalChild returns after the child has ended, so code placed
    // behind it could not look at the state in between.
    Later([&] {
        captionInside = parent.Caption();
        menuInside = parent.Menu();
        EXPECT_EQ(parent.ModalChild(), &child);
        EXPECT_EQ(child.ModalParent(), &parent);
        EXPECT_EQ(child.parentWidget(), &parent);
        SendKey(&child, Qt::Key_Escape);
    });
    // Esc ends the child with mrAbort, while the parent's own result stays mrNone and the parent
    // stays visible.
    EXPECT_EQ(parent.ShowModalChild(&child), mrAbort);
    EXPECT_EQ(captionInside, "Child");
    EXPECT_EQ(menuInside, &childMenu);
    EXPECT_EQ(parent.Caption(), "Parent");
    EXPECT_EQ(parent.Menu(), nullptr);
    EXPECT_FALSE(parent.KeyPreview());
    EXPECT_TRUE(parent.isVisible());
    EXPECT_EQ(parent.ModalResult(), mrNone);
    EXPECT_EQ(parent.ModalChild(), nullptr);
    EXPECT_EQ(child.ModalParent(), nullptr);
    EXPECT_FALSE(child.isVisible());
    // Inside the loop the parent was the child's parent widget; afterwards the child must be a
    // top-level window again, so that it can be shown by itself.
    EXPECT_TRUE(child.isWindow());
}

TEST(ModalChild, ASecondChildHidesTheFirstUntilItEnds) {
    TQuorSizedForm parent(nullptr);
    parent.SetCaption("Parent");
    parent.Show();
    TQuorSizedForm first(nullptr), second(nullptr);
    first.SetCaption("First");
    second.SetCaption("Second");
    bool firstHidden = false, firstBack = false;
    QString captionBetween;
    // Two loops are nested here. The outer step runs in the loop of the first child and opens the
    // second; the inner step runs in the second loop and ends it with mrOk. Control then returns
    // to the outer step, which ends the first child with mrYes.
    Later([&] {
        Later([&] {
            firstHidden = !first.isVisible();
            EXPECT_EQ(parent.ChildForms().size(), 2u);
            second.SetModalResult(mrOk);
        });
        EXPECT_EQ(parent.ShowModalChild(&second), mrOk);
        firstBack = first.isVisible();
        captionBetween = parent.Caption();
        first.SetModalResult(mrYes);
    });
    EXPECT_FALSE(first.IgnoreLoadConfig());
    EXPECT_EQ(parent.ShowModalChild(&first), mrYes);
    EXPECT_TRUE(firstHidden);
    EXPECT_TRUE(firstBack);
    // Shown again, the first child does not load its configuration anew.
    EXPECT_TRUE(first.IgnoreLoadConfig());
    // The second child was shown once and not hidden in between, so its flag stays down, unlike
    // that of the first.
    EXPECT_FALSE(second.IgnoreLoadConfig());
    EXPECT_EQ(captionBetween, "First");
    EXPECT_EQ(parent.Caption(), "Parent");
    EXPECT_TRUE(parent.ChildForms().empty());
}

TEST(ModalChild, AChildFreedInsideItsLoopEndsIt) {
    TQuorSizedForm parent(nullptr);
    parent.SetCaption("Parent");
    parent.Show();
    // Allocated on the heap because the queued step deletes it while ShowModalChild is still
    // running; the call has to notice this, return mrCancel and not touch the child again.
    auto* child = new TQuorSizedForm(nullptr);
    child->SetCaption("Gone");
    Later([&] { delete child; });
    EXPECT_EQ(parent.ShowModalChild(child), mrCancel);
    EXPECT_EQ(parent.Caption(), "Parent");
    EXPECT_EQ(parent.ModalChild(), nullptr);
}

// The call blocks until a result is set, yet other windows stay enabled, unlike with a modal
// dialog. A caption changed meanwhile is replaced by the one from before the call.
TEST(ShowButNotModal, GivesTheResultAndPutsTheCaptionBack) {
    TQuorSizedForm form(nullptr);
    form.SetCaption("Before");
    TQuorSizedForm other(nullptr);
    other.Show();
    bool otherUsable = false;
    Later([&] {
        otherUsable = other.isEnabled() && !other.isHidden();
        form.SetCaption("While");
        form.SetModalResult(mrOk);
    });
    EXPECT_EQ(form.ShowButNotModal(), mrOk);
    EXPECT_TRUE(otherUsable);
    EXPECT_EQ(form.Caption(), "Before");
    EXPECT_FALSE(form.isVisible());
}

namespace {
class TThrowingChild : public TQuorSizedForm {
public:
    TThrowingChild() : TQuorSizedForm(nullptr) { SetCaption("Child"); }

protected:
    // Throws after the child already has a menu, so that ShowModalChild is interrupted halfway
    // through its preparations.
    void BeforeShowAsModalChild() override {
        TMainMenu* menu = new TMainMenu(this);
        SetMenu(menu);
        throw std::runtime_error("refused");
    }
};
}  // namespace

TEST(ModalChild, AnExceptionLeavesTheParentAsBefore) {
    TQuorSizedForm parent(nullptr);
    parent.SetCaption("Parent");
    parent.SetKeyPreview(false);
    parent.Show();
    TThrowingChild child;
    // The exception must reach the caller, with caption, menu, key preview and the list of child
    // forms undone on the way out.
    EXPECT_THROW(parent.ShowModalChild(&child), std::runtime_error);
    EXPECT_EQ(parent.Caption(), "Parent");
    EXPECT_EQ(parent.Menu(), nullptr);
    EXPECT_FALSE(parent.KeyPreview());
    EXPECT_TRUE(parent.ChildForms().empty());
    EXPECT_EQ(child.ModalParent(), nullptr);
    EXPECT_TRUE(child.isWindow());
}
