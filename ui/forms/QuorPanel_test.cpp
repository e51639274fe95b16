/*
 * Exercises TQuorPanel and TQuorHighlightPanel as live children of a form, from title band
 * geometry, painting and minimizing to the state kept in the autosave document. The fixture
 * installs a new document and form for each test, and the panels reach that document through the
 * global accessor rather than by parameter. Tables of cases mostly run on one panel, so each row
 * sets again whatever an earlier row may have changed. Storage tests write or read the XML
 * directly through Entry() and compare it with what AutoSave(), AutoLoad() and the destructor do.
 */
#include "ui/forms/QuorPanel.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "foundation/PATHES.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Screen.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/win/test_TempDir.h"
#include "storage/settings/AutosaveXml.h"
#include "ui/forms/WinEdits.h"
#include "ui/forms/undmImages.h"
#include "ui/forms/winobj.h"

namespace {

// A form named "fmPanels" with a fresh autosave document.
class PanelTest : public ::testing::Test {
protected:
    // The document lives in the test's own temporary folder. The form's name matters because it is
    // the section under which the panels' entries are stored.
    void SetUp() override {
        SetAutosaveDocument(
            std::make_unique<TAutosaveXml>(dir.File(QStringLiteral("AUTOSAVE.XML")), dir.Path()));
        form = std::make_unique<TForm>(nullptr);
        form->SetName(QStringLiteral("fmPanels"));
        form->resize(600, 400);
    }
    void TearDown() override {
        // The form goes before the document, because a panel being destroyed may still write its
        // minimized state there.
        form.reset();
        SetAutosaveDocument(nullptr);
    }
    // The panel has a parent but no owner. Its name is the key of its autosave entry, and the 300
    // x 200 size is what the edges 299 and 199 and the restored heights in the tests are derived
    // from.
    TQuorPanel* NewPanel(const char* name) {
        auto* p = new TQuorPanel(nullptr);
        p->SetName(QString::fromLatin1(name));
        p->SetParent(form.get());
        p->SetBounds(10, 10, 300, 200);
        return p;
    }
    // Without create, a missing section or entry gives nullptr, so a test can tell "never written"
    // from "written". With create, both levels are made, which lets a test plant an entry before
    // its panel exists.
    TQuorXMLNode* Entry(const QString& section, const QString& name, bool create) {
        TQuorXMLNode* root = GetAutosaveXml()->DocumentNode();
        if (create)
            return root->GetElementByTagNameorCreate(section)->GetElementByTagNameorCreate(name);
        TQuorXMLNode* s = root->GetElementByTagName(section);
        return s ? s->GetElementByTagName(name) : nullptr;
    }
    TTestFolder dir;
    std::unique_ptr<TForm> form;
};

TEST_F(PanelTest, TitleBandFrameAndClientRect) {
    TQuorPanel* p = NewPanel("pnlTitle");
    EXPECT_TRUE(p->Frame());
    // All bits are set at first. The cases below use the low four: 1 top, 2 right, 4 left, 8
    // bottom, each taking one pixel from the client area.
    EXPECT_EQ(p->FrameFlags(), 255);
    EXPECT_EQ(p->TitleHeight(), ScaleDpiIfAware(29));
    const struct {
        const char* title;
        bool small;
        uint8_t flags;
        bool minimizeable;
        int spaceTop;
    } cases[] = {
        {"", false, 255, false, 0},       {"Info", false, 255, false, 0},
        {"Info", false, 1 | 4, false, 0}, {"", false, 8, true, 0},
        {"Info", true, 2, false, 3},      {"Info", false, 0, false, 0},
    };
    // Every row sets all five properties, so nothing carries over. For example, flags 1 | 4 with a
    // title give left 1, top 1 + th, right 299 and bottom 199; the small row with flags 2 and
    // space 3 gives top th + 3 and right 298.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.title << " small " << c.small << " flags " << int(c.flags));
        p->SetTitle(QString::fromLatin1(c.title));
        p->SetSmallTitle(c.small);
        p->SetFrameFlags(c.flags);
        p->SetMinimizeable(c.minimizeable);
        p->SetSpaceTop(c.spaceTop);
        const int th = p->TitleHeight();
        if (c.small) {
            TFont f = p->Font();
            // Despite its name, SetTitleFont() changes the font passed to it; the panel's own font
            // is only the starting point here.
            p->SetTitleFont(f);
            EXPECT_EQ(f.Size(), 8);
            EXPECT_EQ(th, QFontMetrics(f.ToQFont()).height() + ScaleDpiIfAware(5));
        }
        // The band appears for a title or for the minimize button alone, as in the row with an
        // empty title that is minimizeable.
        const bool band = *c.title || c.minimizeable;
        const QRect r = p->ClientRect();
        EXPECT_EQ(r.left(), (c.flags & 4) ? 1 : 0);
        EXPECT_EQ(r.top(), ((c.flags & 1) ? 1 : 0) + (band ? th : 0) + c.spaceTop);
        // QRect::right() and bottom() name the last pixel inside, so a 300 x 200 panel without a
        // frame ends at 299 and 199.
        EXPECT_EQ(r.right(), 299 - ((c.flags & 2) ? 1 : 0));
        EXPECT_EQ(r.bottom(), 199 - ((c.flags & 8) ? 1 : 0));
        // The minimized height counts the title height even in the row without a band, and adds
        // the top frame pixel but neither SpaceTop nor the bottom frame.
        EXPECT_EQ(p->MinimizedHeight(), th + ((c.flags & 1) ? 1 : 0));
    }
    // The title font: big and bold, not bold in upper case.
    TFont f = p->Font();
    p->SetSmallTitle(false);
    p->SetTitleFont(f);
    EXPECT_EQ(f.Size(), 14);
    EXPECT_TRUE(f.Style.Contains(TFontStyle::fsBold));
    // The same font object goes in again while still bold from the call before, so the upper-case
    // style has to remove the bold and not merely leave it unset.
    p->SetUpperCaseTitle(true);
    p->SetTitleFont(f);
    EXPECT_FALSE(f.Style.Contains(TFontStyle::fsBold));
}

TEST_F(PanelTest, BackgroundPictureCoversOrFitsThePanel) {
    TQuorPanel* p = NewPanel("pnlBack");
    p->SetBounds(0, 0, 300, 200);
    // Without a picture there is nothing to place, and the target is an empty rectangle.
    EXPECT_TRUE(p->BackgroundTarget().isEmpty());
    p->SetBackground(QImage(100, 100, QImage::Format_RGB32));
    EXPECT_EQ(p->BackgroundScale(), bgsExpand);
    // Expand takes the larger of the two ratios, 300/100 = 3, so the picture becomes 300 x 300 and
    // runs past the bottom edge. It starts at the top left and is not centred vertically.
    EXPECT_EQ(p->BackgroundTarget(), QRect(0, 0, 300, 300));
    p->SetBackgroundScale(bgsReduce);
    // Reduce takes the smaller ratio, 200/100 = 2. The 200 x 200 picture is centred, leaving (300
    // - 200) / 2 = 50 pixels on each side.
    EXPECT_EQ(p->BackgroundTarget(), QRect(50, 0, 200, 200));
    // This one switch turns the gradient on and replaces both of its colours.
    p->SetPraxStyle(true);
    EXPECT_TRUE(p->Farbverlauf());
    EXPECT_EQ(p->Color(), TMerovanColors::TitleGradientStartColor());
    EXPECT_EQ(p->EndColor(), TMerovanColors::TitleGradientEndColor());
    // Painting every look must not fail.
    p->SetTitle(QStringLiteral("Bild"));
    p->SetEnabled(false);
    // grab() renders the panel into a pixmap, so the paint code runs although the form was never
    // shown.
    EXPECT_FALSE(p->grab().isNull());
}

// The margins beside a reduced picture take the colours named for their sides.
TEST_F(PanelTest, MarginColoursByName) {
    TQuorPanel* p = NewPanel("pnlMargins");
    p->SetBounds(0, 0, 300, 200);
    QImage picture(100, 50, QImage::Format_RGB32);
    picture.fill(Qt::white);
    p->SetBackground(picture);
    p->SetBackgroundScale(bgsReduce);  // 300 x 150 in the middle: margins above and below
    p->SetBackgroundColorTop(clRed);
    p->SetBackgroundColorBottom(clBlue);
    p->SetBackgroundColorLeft(clLime);
    p->SetBackgroundColorRight(clYellow);
    EXPECT_EQ(p->BackgroundColorTop(), clRed);
    // Index 3 of the numbered accessor is the bottom side.
    EXPECT_EQ(p->BackgroundColor(3), clBlue);
    EXPECT_EQ(p->BackgroundColorLeft(), clLime);
    EXPECT_EQ(p->BackgroundColorRight(), clYellow);
    const QImage shot = p->grab().toImage();
    // The margins are (200 - 150) / 2 = 25 pixels high, so rows 10 and 190 both lie outside the
    // white picture. There is no margin left or right at this size, which is why those two colours
    // are checked through their getters only.
    EXPECT_EQ(shot.pixelColor(150, 10), QColor(Qt::red));
    EXPECT_EQ(shot.pixelColor(150, 190), QColor(Qt::blue));
}

TEST_F(PanelTest, MinimizeKeepsTheHeightToRestore) {
    TQuorPanel* p = NewPanel("pnlInfo");
    p->SetTitle(QStringLiteral("Info"));
    p->SetMinimizeable(true);
    ASSERT_NE(p->MinimizeButton(), nullptr);
    EXPECT_EQ(p->MinimizeButton()->Name(), "btnPanelMinimize");
    EXPECT_TRUE(p->MinimizeButton()->Visible());
    // The picture index is 1 for an open panel and 0 for a minimized one, and marking adds 2. The
    // glyph direction is 3 when open, 1 when minimized and 4 when open and marked.
    EXPECT_EQ(p->GlyphDirection(), 3);
    EXPECT_EQ(p->GlyphImageIndex(), 1);
    int events = 0, diff = 0;
    p->OnMinimize = [&](TObject*) { ++events; };
    // The handler keeps only the latest difference, which is the new height minus the old one and
    // therefore negative on minimizing.
    p->OnChangeMinimized = [&](TObject*, bool, int d, bool&) { diff = d; };
    // A height of 0 means no resize while minimized. A resize to 300 is remembered and becomes the
    // restored height, while one to 100 is below the 200 from before and does not lower it.
    const struct {
        int heightWhileMinimized;
        int restored;
    } cases[] = {{0, 200}, {300, 300}, {100, 200}};
    for (const auto& c : cases) {
        // The second row leaves the panel 300 high, so each row starts again from 200.
        p->SetBounds(10, 10, 300, 200);
        p->SetMinimized(true);
        EXPECT_EQ(p->Height(), p->MinimizedHeight() + 2);
        EXPECT_EQ(diff, p->MinimizedHeight() + 2 - 200);
        EXPECT_EQ(p->GlyphDirection(), 1);
        EXPECT_EQ(p->GlyphImageIndex(), 0);
        if (c.heightWhileMinimized) p->SetBounds(10, 10, 300, c.heightWhileMinimized);
        // The resize must not open the panel; it stays at its minimized height and only the
        // remembered height may change.
        EXPECT_EQ(p->Height(), p->MinimizedHeight() + 2);
        p->SetMinimized(false);
        EXPECT_EQ(p->Height(), c.restored) << c.heightWhileMinimized;
        EXPECT_EQ(diff, c.restored - (p->MinimizedHeight() + 2));
    }
    // Three rows with one minimize and one restore each make six; the resizes in between raise no
    // event.
    EXPECT_EQ(events, 6);
    p->SetMarked(true);
    EXPECT_EQ(p->GlyphDirection(), 4);
    EXPECT_EQ(p->GlyphImageIndex(), 3);
    // The button toggles through the manual override.
    p->MinimizeButton()->Click();
    EXPECT_TRUE(p->Minimized());
    EXPECT_EQ(p->GlyphImageIndex(), 2);
    // This click opens the marked panel, which would show direction 4 as above. The direction
    // given to DrawGlyph() takes precedence over the computed one.
    p->DrawGlyph(3);
    p->MinimizeButton()->Click();
    EXPECT_EQ(p->GlyphDirection(), 3) << "a pinned glyph stays";
}

TEST_F(PanelTest, TitleButtonsDrawFromTheImageListsAndScaleWithTheScreen) {
    TQuorPanel* p = NewPanel("pnlList");
    p->SetTitle(QStringLiteral("Info"));
    p->SetMinimizeable(true);
    p->SetShowConfigPanel(true);
    // The form is on screen before the buttons are measured and clicked, and the test stops here
    // if the window is never exposed.
    form->Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    TQuorWinSpeedButton* minimize = p->MinimizeButton();
    // The minimize button shows the list's picture of its state, centred; the configuration
    // button picture 18.
    EXPECT_EQ(minimize->ImageList(), GetDmImages()->OtherIcons24x24());
    EXPECT_TRUE(minimize->Glyph().isNull());
    EXPECT_EQ(minimize->ImageIndex(), 1);
    EXPECT_EQ(minimize->Origin(),
              QPoint((minimize->Width() - 24) / 2, (minimize->Height() - 24) / 2));
    // Starting from the minimize button makes it the mark for "not found": the assertion after the
    // loop fails unless the panel has a second speed button.
    TQuorWinSpeedButton* config = minimize;
    for (auto* b : p->findChildren<TQuorWinSpeedButton*>())
        if (b != minimize) config = b;
    ASSERT_NE(config, minimize);
    EXPECT_EQ(config->ImageList(), GetDmImages()->OtherIcons24x24());
    EXPECT_EQ(config->ImageIndex(), 18);
    // A simulated mouse click takes the same way as the user's, through the button's events, and
    // the picture has to follow the new state.
    QTest::mouseClick(minimize, Qt::LeftButton);
    EXPECT_TRUE(p->Minimized());
    EXPECT_EQ(minimize->ImageIndex(), 0);
    // A small title takes the small list; under the flat styles the bitmaps of its own.
    p->SetSmallTitle(true);
    // Which branch runs depends on the active style, so one run checks only one of the two.
    if (IsFlatColorStyle()) {
        EXPECT_FALSE(minimize->Glyph().isNull());
    } else {
        EXPECT_EQ(minimize->ImageList(), GetDmImages()->List(QStringLiteral("OtherIcons16x16")));
    }
    p->SetSmallTitle(false);
    // Without the lists a triangle is drawn.
    p->SetMinimizeImages(false);
    EXPECT_EQ(minimize->ImageList(), nullptr);
    EXPECT_FALSE(minimize->Glyph().isNull());
    p->SetMinimizeImages(true);

    // At 144 dpi the minimized panel restores to the scaled height; a panel that is not
    // Scaled keeps its bounds.
    TQuorPanel* fixed = NewPanel("pnlFixed");
    fixed->SetBounds(320, 10, 100, 50);
    fixed->SetScaled(false);
    // The factor is 144 / 96 = 1.5: left 10 becomes 15 and width 300 becomes 450. The current
    // height is not scaled but stays the minimized height plus 2, while the remembered 200 becomes
    // the 300 seen after restoring.
    form->ScaleBy(144, 96);
    EXPECT_EQ(fixed->BoundsRect(), QRect(320, 10, 100, 50));
    EXPECT_EQ(p->Left(), 15);
    EXPECT_EQ(p->Width(), 450);
    EXPECT_EQ(p->Height(), p->MinimizedHeight() + 2);
    QTest::mouseClick(minimize, Qt::LeftButton);
    EXPECT_FALSE(p->Minimized());
    EXPECT_EQ(p->Height(), 300);
}

TEST_F(PanelTest, CheckBoxDisablesTheOtherControls) {
    TQuorPanel* p = NewPanel("pnlCheck");
    p->SetTitle(QStringLiteral("Zuschlag"));
    p->SetMinimizeable(true);
    p->SetCheckable(true);
    ASSERT_NE(p->CheckBox(), nullptr);
    EXPECT_EQ(p->CheckBox()->Left(), 4);
    EXPECT_FALSE(p->Checked());
    auto* edit = new TQuorWinEdit(p);
    edit->SetParent(p);
    // The second check box sits one level down in an inner panel, to show that disabling reaches
    // nested controls and not just direct children.
    auto* inner = new TQuorPanel(p);
    inner->SetParent(p);
    auto* deep = new TQuorWinCheckbox(p);
    deep->SetParent(inner);
    int clicks = 0;
    p->OnCheckboxClick = [&](TObject* s) {
        EXPECT_EQ(s, p);
        ++clicks;
    };
    // The box is unchecked, so switching this on disables the controls at once and calls the
    // handler although nobody clicked. The check box and the minimize button are left out;
    // otherwise the user could not check the box again.
    p->SetDisableOnCheck(true);
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(edit->isEnabled());
    EXPECT_FALSE(deep->isEnabled());
    EXPECT_TRUE(p->CheckBox()->isEnabled());
    EXPECT_TRUE(p->MinimizeButton()->isEnabled());
    p->SetChecked(true);
    EXPECT_EQ(clicks, 2);
    EXPECT_TRUE(p->Checked());
    EXPECT_TRUE(edit->isEnabled());
    EXPECT_TRUE(deep->isEnabled());
    EXPECT_TRUE(p->CheckboxChanged());
    // Giving up the check box also drops the checked state, which was true until here.
    p->SetCheckable(false);
    EXPECT_EQ(p->CheckBox(), nullptr);
    EXPECT_FALSE(p->Checked());
}

TEST_F(PanelTest, TitleButtonsFromTheRightWithGaps) {
    TQuorPanel* p = NewPanel("pnlButtons");
    p->SetTitle(QStringLiteral("Liste"));
    // The buttons are locals but have the panel as parent. They are destroyed at the end of the
    // test, before TearDown() deletes the form, and so leave their parent before it could delete
    // them.
    TButton a(nullptr), b(nullptr), c(nullptr);
    for (TButton* x : {&a, &b, &c}) {
        x->SetParent(p);
        x->SetBounds(0, 0, 40, 20);
    }
    p->CustomTitleButtons() = {};
    p->CustomTitleButtons().push_back(&a);
    // A null entry is a gap: the buttons on either side of it stand ScaleDpi(10) apart instead of
    // ScaleDpi(2).
    p->CustomTitleButtons().push_back(nullptr);
    p->CustomTitleButtons().push_back(&b);
    p->CustomTitleButtons().push_back(&c);
    p->LayoutTitleButtons();
    const int th = p->TitleHeight();
    // By default two title heights stay free at the right. Unscaled, with a title height of 29 and
    // the client area ending at 298, the edge is 299 - 2 - 58 = 239; so c starts at 199, b ends at
    // 197 and starts at 157, and a ends at 147.
    const int right = p->ClientRect().right() + 1 - ScaleDpi(2) - 2 * th;
    EXPECT_EQ(c.Left() + c.Width(), right);
    EXPECT_EQ(b.Left() + b.Width(), c.Left() - ScaleDpi(2));
    EXPECT_EQ(a.Left() + a.Width(), b.Left() - ScaleDpi(10));
    // The button is centred in the band less ScaleDpi(2). With the same numbers this is (29 - 2 -
    // 20) / 2 = 3, plus the band's start at 30 - 27 = 3, giving 6.
    EXPECT_EQ(c.Top(), (th - ScaleDpi(2) - 20) / 2 + (p->ClientRect().top() - (th - ScaleDpi(2))));
    // Without the right margin the configuration button takes the right end and the custom buttons
    // follow it, 24 pixels of button and a gap of 2 further left before scaling. The new positions
    // need no further call of LayoutTitleButtons() here.
    p->CustomTitleButtons().SetRightMargin(false);
    p->SetShowConfigPanel(true);
    ASSERT_NE(p->ConfigButton(), nullptr);
    EXPECT_EQ(p->ConfigButton()->Left() + p->ConfigButton()->Width(),
              p->ClientRect().right() + 1 - ScaleDpi(2));
    EXPECT_EQ(c.Left() + c.Width(),
              p->ClientRect().right() + 1 - ScaleDpi(2) - ScaleDpi(2) - ScaleDpi(24));
    EXPECT_EQ(c.Top(), p->ConfigButton()->Top());
    // The list holds plain pointers and the panel outlives the local buttons, so it is emptied
    // before they go.
    p->CustomTitleButtons().clear();
}

TEST_F(PanelTest, StoredStateRoundTrip) {
    {
        TQuorPanel* p = NewPanel("pnlInfo");
        p->SetTitle(QStringLiteral("Info"));
        p->SetMinimizeable(true);
        p->SetCheckable(true);
        p->SetBounds(10, 10, 250, 180);
        p->SetChecked(true);
        p->OverrideMinimizedStateManually(true);
        p->AutoSave();
    }
    TQuorXMLNode* e = Entry(QStringLiteral("fmPanels"), QStringLiteral("pnlInfo"), false);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->GetTextAttribute(QStringLiteral("MINIMIZED")), "1");
    EXPECT_EQ(e->GetTextAttribute(QStringLiteral("CHECKED")), "1");
    EXPECT_EQ(e->GetTextAttribute(QStringLiteral("WIDTH")), "250");
    // The panel is minimized when it saves, yet the stored height is the 180 it will be restored
    // to.
    EXPECT_EQ(e->GetTextAttribute(QStringLiteral("HEIGHT")), "180");
    // Replacing the form destroys the first panel with it, so the second one of the same name can
    // take its state from the document only.
    form = std::make_unique<TForm>(nullptr);
    form->SetName(QStringLiteral("fmPanels"));
    form->resize(600, 400);
    TQuorPanel* p = NewPanel("pnlInfo");
    p->SetTitle(QStringLiteral("Info"));
    p->SetMinimizeable(true);
    p->SetCheckable(true);
    ASSERT_TRUE(p->AutoLoad(true, true));
    EXPECT_TRUE(p->Minimized());
    EXPECT_TRUE(p->Checked());
    EXPECT_EQ(p->Width(), 250);
    // The loaded panel is minimized, so the stored height shows in the height to restore and not
    // in Height().
    EXPECT_EQ(p->OriginalHeight(), 180);
    // The stored state wins over code; the user's override does not.
    p->SetMinimized(false);
    EXPECT_TRUE(p->Minimized());
    p->OverrideMinimizedStateManually(false);
    EXPECT_FALSE(p->Minimized());
    EXPECT_EQ(p->Height(), 180);
    // A panel without entry counts as changed and saves.
    TQuorPanel* fresh = NewPanel("pnlFresh");
    EXPECT_FALSE(fresh->AutoLoad(true, true));
    EXPECT_TRUE(fresh->SizeChanged());
    // The destructor keeps a changed minimized state.
    fresh->SetMinimizeable(true);
    fresh->SetMinimized(true);
    // No AutoSave() was called, so the entry found below comes from the destructor. It writes the
    // minimized state but no width, although the size counts as changed.
    delete fresh;
    TQuorXMLNode* f = Entry(QStringLiteral("fmPanels"), QStringLiteral("pnlFresh"), false);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->GetTextAttribute(QStringLiteral("MINIMIZED")), "1");
    EXPECT_FALSE(f->HasAttribute(QStringLiteral("WIDTH")));
}

// Hand-edited or damaged entries: the panel loads, stays inside its parent and at least its
// 20-pixel floor, and keeps its size where the entry says nothing usable.
TEST_F(PanelTest, BadAutosaveEntriesNeverCollapseAPanel) {
    const int screenW = Screen->Width();
    // Missing, unreadable or oversized numbers keep the panel's 300 x 200, numbers below 20 are
    // raised to 20, and blanks around a number are ignored. Thus "0" and "-5" give 20 x 20, "21"
    // stays 21 and " 90 " gives 90.
    const struct {
        const char* width;  // nullptr: missing
        const char* height;
        const char* minimized;
        const char* checked;
        int expectWidth, expectHeight;
        // The two flags differ when their attribute is missing or empty: minimized is then false
        // and checked is true. "0" and "False" mean false, while "1", "2", "x" and "True" count as
        // true in the rows that use them.
        bool expectMinimized, expectChecked;
    } cases[] = {
        {nullptr, "150", nullptr, nullptr, 300, 150, false, true},
        {"x", "x", "0", "0", 300, 200, false, false},
        {"0", "-5", "1", "1", 20, 20, true, true},
        {"15", "21", "2", "x", 20, 21, true, true},
        {"100000", "100000", "", "", 300, 200, false, true},
        {"", " 90 ", "False", "True", 300, 90, false, true},
    };
    int i = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << i);
        // Each case has its own panel name and so its own entry; the panels of earlier cases stay
        // on the form.
        const QString name = QStringLiteral("pnl%1").arg(i++);
        TQuorXMLNode* e = Entry(QStringLiteral("fmPanels"), name, true);
        if (c.width) e->SetTextAttribute(QStringLiteral("WIDTH"), QString::fromLatin1(c.width));
        if (c.height) e->SetTextAttribute(QStringLiteral("HEIGHT"), QString::fromLatin1(c.height));
        if (c.minimized)
            e->SetTextAttribute(QStringLiteral("MINIMIZED"), QString::fromLatin1(c.minimized));
        if (c.checked)
            e->SetTextAttribute(QStringLiteral("CHECKED"), QString::fromLatin1(c.checked));
        // The temporary byte array lives until the end of the whole call, so the pointer stays
        // valid while NewPanel() reads it.
        TQuorPanel* p = NewPanel(name.toLatin1().constData());
        p->SetTitle(QStringLiteral("T"));
        p->SetMinimizeable(true);
        p->SetCheckable(true);
        EXPECT_NO_THROW(EXPECT_TRUE(p->AutoLoad(true, true)));
        EXPECT_EQ(p->Width(), c.expectWidth);
        EXPECT_EQ(p->OriginalHeight(), c.expectHeight);
        EXPECT_EQ(p->Minimized(), c.expectMinimized);
        EXPECT_EQ(p->Checked(), c.expectChecked);
        // The floor holds for the actual height too, including the rows in which the panel is
        // minimized.
        EXPECT_GE(p->Height(), 20);
        EXPECT_LE(p->Width(), std::max(screenW, form->width()));
        EXPECT_TRUE(form->rect().contains(p->geometry()));
    }
    // Names that are no XML element names: nothing is written, nothing raised.
    const char* badNames[] = {"1pnl", "pnl Info", "pnl<"};
    for (const char* bad : badNames) {
        TQuorPanel* p = NewPanel(bad);
        p->SetMinimizeable(true);
        // Minimizing gives the destructor a changed state to write, so the delete below tests that
        // path as well as AutoSave().
        p->SetMinimized(true);
        EXPECT_NO_THROW(p->AutoSave()) << bad;
        EXPECT_NO_THROW(EXPECT_FALSE(p->AutoLoad(true, true))) << bad;
        EXPECT_NO_THROW(delete p) << bad;
    }
    // The form's name becomes the section element, so here that part of the path is bad while the
    // panel's own name is good.
    form->SetName(QStringLiteral("fm Panels"));
    TQuorPanel* p = NewPanel("pnlOk");
    p->SetMinimizeable(true);
    p->SetMinimized(true);
    EXPECT_NO_THROW(p->AutoSave());
}

TEST_F(PanelTest, HighlightTakesTheDirectChildAndMarksOnlyBoxesAndSpeedButtons) {
    auto* p = new TQuorHighlightPanel(nullptr);
    p->SetName(QStringLiteral("pnlHigh"));
    p->SetParent(form.get());
    p->SetBounds(0, 0, 400, 300);
    auto* box = new TQuorWinCheckbox(p);
    box->SetParent(p);
    box->SetBounds(40, 20, 120, 17);
    auto* sub = new TQuorPanel(p);
    sub->SetParent(p);
    sub->SetBounds(10, 60, 200, 100);
    // All controls are owned by p, but what counts for the highlight is the chain of parents: edit
    // lies in sub, and deepEdit lies in subsub within sub.
    auto* edit = new TQuorWinEdit(p);
    edit->SetParent(sub);
    auto* subsub = new TQuorPanel(p);
    subsub->SetParent(sub);
    subsub->SetBounds(0, 40, 100, 50);
    auto* deepEdit = new TQuorWinEdit(p);
    deepEdit->SetParent(subsub);
    form->Show();
    form->activateWindow();
    // Keyboard focus moves only within an active window, and the second half of the test depends
    // on it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get(), 2000));

    p->SetHighlightControl(box);
    EXPECT_EQ(p->HighlightControl(), box);
    // The mark is a frame one pixel outside the box: 40, 20, 120 x 17 becomes 39, 19, 122 x 19.
    EXPECT_EQ(p->HighlightRects(box), (std::vector<QRect>{QRect(39, 19, 122, 19)}));
    p->SetHighlightControl(edit);
    // For a control one panel down, the direct child that contains it is highlighted. Two panels
    // down, as with deepEdit, the highlight is cleared instead.
    EXPECT_EQ(p->HighlightControl(), sub);
    EXPECT_TRUE(p->HighlightRects(sub).empty()) << "a panel gets no mark";
    p->SetHighlightControl(deepEdit);
    EXPECT_EQ(p->HighlightControl(), nullptr);
    // In this mode there are two rectangles rather than a frame, one ending right at the box's
    // left edge and one starting right at its right edge.
    p->SetPfeile(true);
    const auto arrows = p->HighlightRects(box);
    ASSERT_EQ(arrows.size(), 2u);
    EXPECT_EQ(arrows[0].right() + 1, box->Left());
    EXPECT_EQ(arrows[1].left(), box->Left() + box->Width());
    // The focus moves the mark; the application losing it clears it.
    edit->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(p->HighlightControl(), sub);
    box->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(p->HighlightControl(), box);
    p->ApplicationDeactivated();
    EXPECT_EQ(p->HighlightControl(), nullptr);
    p->SetKeepHighlight(true);
    p->SetHighlightControl(box);
    // Focus leaves every control of the panel, and the mark stays on the box because it is to be
    // kept.
    form->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(p->HighlightControl(), box);
}

TEST_F(PanelTest, FitAndArrangeChildren) {
    TQuorPanel* p = NewPanel("pnlFit");
    p->SetFrame(false);
    auto add = [&](int l, int t, int w, int h) {
        auto* c = new TWinControl(p);
        c->SetParent(p);
        c->SetBounds(l, t, w, h);
        return c;
    };
    TWinControl* a = add(10, 10, 50, 30);
    TWinControl* b = add(10, 45, 50, 30);  // 5 pixels below a
    EXPECT_TRUE(p->ArrangeControls(true, false, 1000, 4));
    EXPECT_EQ(a->Top(), 10);
    // The distance of 5 the two controls had is kept and the spacing of 4 is added: 10 + 30 + 4 +
    // 5 = 49.
    EXPECT_EQ(b->Top(), 10 + 30 + 4 + 5);
    // A column too short for the first control starts a new one at once.
    EXPECT_TRUE(p->ArrangeControls(true, false, 20, 4));
    EXPECT_EQ(a->Left(), 10 + 4);

    p->SetAlign(alClient);
    // A panel aligned to fill its parent does not choose its own size, so fitting is refused.
    EXPECT_FALSE(p->FitToControls(true, true, 8, 8));
    p->SetAlign(alNone);
    TSizeConstraints k;
    k.MaxWidth = 100;
    p->SetConstraints(k);
    // This control reaches to 310, far wider than the constraint, so the maximum width of 100 must
    // win over the fit.
    add(10, 10, 300, 30);
    p->FitToControls(true, true, 8, 8);
    EXPECT_EQ(p->Width(), 100);
    // The call disables the panel itself along with its children.
    p->SetControlsEnabled(false);
    EXPECT_FALSE(a->Enabled());
    EXPECT_FALSE(p->Enabled());
}

}  // namespace
