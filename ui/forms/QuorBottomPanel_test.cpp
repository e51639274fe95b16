/*
 * Checks the bottom bar through its public methods on a real form: captions and hints, widths,
 * gaps and tab order, the look a style forces, when a button is enabled, and where the caller's
 * own buttons land. The fixture builds a new form and bar for each test, so nothing carries over
 * and positions can be worked out from the bar's 800 pixel width. Tests choose buttons with
 * SetAutoButtons before asking for them, since a button outside the chosen set does not exist.
 */
#include "ui/forms/QuorBottomPanel.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"
#include "ui/forms/WinEdits.h"

namespace {

// The form is the bar's owner and parent, so the bar is held by a plain pointer and goes when the
// form does.
class BottomPanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        form = std::make_unique<TForm>(nullptr);
        form->resize(800, 400);
        bar = new TQuorBottomPanelV2(form.get());
        bar->SetParent(form.get());
        bar->SetBounds(0, 360, 800, 40);
    }
    std::unique_ptr<TForm> form;
    TQuorBottomPanelV2* bar = nullptr;
};

// Captions and hints can be read before any button exists, because the bar stores them apart from
// the buttons.
TEST_F(BottomPanelTest, CaptionsAndDefaults) {
    EXPECT_EQ(bar->Align(), alBottom);
    EXPECT_EQ(bar->ActiveButton(), bbMainMenu);
    EXPECT_TRUE(bar->TopLine());
    EXPECT_EQ(bar->ButtonSpaceBig(), 9);
    EXPECT_EQ(bar->ButtonSpaceSmall(), 1);
    EXPECT_EQ(bar->GetBottomButtons(bbNext), nullptr);
    const std::pair<TQuorBottomButton, const char*> captions[] = {
        {bbLast, "&Zurück"},     {bbNext, "&Weiter"},
        {bbClose, "Sch&ließen"}, {bbProgExit, "Programm beenden"},
        {bbNotes, "Notizen"},    {bbMainMenu, ""}};
    for (const auto& [b, text] : captions)
        EXPECT_EQ(bar->GetButtonCaption(b), QString::fromUtf8(text));
    EXPECT_EQ(bar->ButtonHint(bbSettings), "Einstellungen");
    EXPECT_EQ(bar->ButtonHint(bbIAChange), QStringLiteral("Innen/Außen tauschen"));
    EXPECT_EQ(bar->ButtonHint(bbHelp), "Hilfe");
    bar->SetAutoButtons({bbMainMenu, bbHelp});
    // The stored caption of the main menu entry is empty, as checked above, yet its button shows
    // the close text. The visible caption therefore need not equal the stored one.
    EXPECT_EQ(bar->GetBottomButtons(bbMainMenu)->Caption(), QStringLiteral("Sch&ließen"));
    EXPECT_EQ(bar->GetBottomButtons(bbHelp)->Hint(), "Hilfe");
    EXPECT_EQ(bar->GetBottomButtons(bbHelp)->Tag(), int(bbHelp));
    bar->SetAutoButtons({bbHelp});
    EXPECT_EQ(bar->GetBottomButtons(bbMainMenu), nullptr);
}

TEST_F(BottomPanelTest, LayoutSpacingWidthsAndTabOrder) {
    bar->SetAutoButtons({bbLast, bbNext});
    TQuorWinBitBtn* last = bar->GetBottomButtons(bbLast);
    TQuorWinBitBtn* next = bar->GetBottomButtons(bbNext);
    ASSERT_TRUE(last && next);
    EXPECT_GE(last->Width(), ScaleDpi(103));
    EXPECT_GE(next->Width(), ScaleDpi(103));
    EXPECT_EQ(next->Left() - (last->Left() + last->Width()), 1);
    // At a scale of 1 the pair ends at 800 - 11 = 789.
    EXPECT_EQ(next->Left() + next->Width(), 800 - ScaleDpi(11)) << "right-aligned to R";
    // The active button started as bbMainMenu; choosing a set that contains next has moved it
    // without a call to SetActiveButton.
    EXPECT_EQ(bar->ActiveButton(), bbNext);
    // Without the next button the gap after back is the big one.
    bar->SetAutoButtons({bbLast, bbPrint});
    // Pointers are fetched again after each change of the set. SetAutoButtons frees what is left
    // out, so the old next pointer must not be used from here on.
    last = bar->GetBottomButtons(bbLast);
    TQuorWinBitBtn* print = bar->GetBottomButtons(bbPrint);
    EXPECT_EQ(print->Left() - (last->Left() + last->Width()), 9);
    // A short caption gives a square button; the left group starts at the left edge.
    bar->SetAutoButtons({bbHelp, bbSettings, bbClose, bbNotes, bbNext});
    TQuorWinBitBtn* help = bar->GetBottomButtons(bbHelp);
    TQuorWinBitBtn* settings = bar->GetBottomButtons(bbSettings);
    // The set above names help first, but places come from the layout table: settings leads the
    // left group and help follows after the big space.
    EXPECT_EQ(settings->Left(), ScaleDpi(11));
    EXPECT_EQ(help->Left(), settings->Left() + settings->Width() + 9);
    EXPECT_GE(help->Width(), help->Height());
    bar->SetButtonCaption(bbNotes, QStringLiteral("N"));
    EXPECT_EQ(bar->GetBottomButtons(bbNotes)->Width(), bar->GetBottomButtons(bbNotes)->Height());
    // Tab order follows its own table: next, close, settings, help, notes.
    EXPECT_LT(bar->GetBottomButtons(bbNext)->TabOrder(),
              bar->GetBottomButtons(bbClose)->TabOrder());
    EXPECT_LT(bar->GetBottomButtons(bbClose)->TabOrder(), settings->TabOrder());
    EXPECT_LT(help->TabOrder(), bar->GetBottomButtons(bbNotes)->TabOrder());
    // All buttons share the first one's height and stand below the top line.
    const int h = bar->GetBottomButtons(bbNotes)->Height();
    for (TQuorBottomButton b : {bbHelp, bbSettings, bbClose, bbNotes, bbNext}) {
        EXPECT_EQ(bar->GetBottomButtons(b)->Height(), h);
        // The top line takes one pixel, and the buttons are centred in what remains. With a bar of
        // 40 and h of 25, Top is (40 - 25 - 1) / 2 + 1 = 8.
        EXPECT_EQ(bar->GetBottomButtons(b)->Top(), (bar->Height() - h - 1) / 2 + 1);
    }
}

// Each case sets the opposite look both before and after SetStyle. The first round shows that the
// style overrides what it finds, the second that the setters cannot undo it while obpsStamm or
// obpsWizard is in force.
TEST_F(BottomPanelTest, StylesForceTheirLook) {
    const struct {
        TQuorBottomPanelStyle style;
        bool topLine, sameColor;
        int height;
        const char* close;
    } cases[] = {{obpsStamm, false, true, ScaleDpi(30), "Sch&ließen"},
                 {obpsWizard, true, false, ScaleDpi(34), "&Abbrechen"},
                 {obpsNone, true, false, ScaleDpi(34), "Sch&ließen"}};
    bar->SetAutoButtons({bbClose, bbNext});
    for (const auto& c : cases) {
        bar->SetTopLine(!c.topLine);
        bar->SetSameColor(!c.sameColor);
        bar->SetStyle(c.style);
        bar->SetTopLine(!c.topLine);
        bar->SetSameColor(!c.sameColor);
        // With obpsNone the setters win, so there is no forced look to compare.
        if (c.style != obpsNone) {
            EXPECT_EQ(bar->TopLine(), c.topLine) << c.style;
            EXPECT_EQ(bar->SameColor(), c.sameColor) << c.style;
            EXPECT_TRUE(bar->FixedHeight());
        }
        bar->SetBounds(0, 0, 800, 60);
        // Asking for 60 shows whether the height is fixed: at a scale of 1 the bar goes to 30 or
        // 34 instead. As obpsNone comes after obpsWizard, it must also let go of the height fixed
        // before it.
        EXPECT_EQ(bar->Height(), c.style == obpsNone ? 60 : c.height) << c.style;
        EXPECT_EQ(bar->GetBottomButtons(bbClose)->Caption(), QString::fromUtf8(c.close));
        if (c.style == obpsWizard) {
            EXPECT_GE(bar->GetBottomButtons(bbClose)->Width(), ScaleDpi(103));
        }
    }
}

TEST_F(BottomPanelTest, ClicksEventsAndDefaultClose) {
    bar->SetAutoButtons({bbMainMenu, bbNext, bbPrint});
    // Main menu has a default action, so it is enabled without an event; next has none and stays
    // disabled until SetEvent below.
    EXPECT_TRUE(bar->GetBottomButtons(bbMainMenu)->isEnabled());
    EXPECT_FALSE(bar->GetBottomButtons(bbNext)->isEnabled()) << "no event, no button";
    int nexts = 0;
    bar->SetEvent(bbNext, [&](TObject* s) {
        EXPECT_EQ(s, bar);
        ++nexts;
    });
    EXPECT_TRUE(bar->GetBottomButtons(bbNext)->isEnabled());
    // Assigning this plain member tells the bar nothing, so CheckEnabled must be called before the
    // answer counts. The callback leaves valid as it finds it for the other buttons.
    bar->OnButtonValid = [](TObject*, TQuorBottomButton b, bool& valid) {
        if (b == bbPrint) valid = true;
    };
    bar->CheckEnabled();
    EXPECT_TRUE(bar->GetBottomButtons(bbPrint)->isEnabled());
    bar->GetBottomButtons(bbNext)->Click();
    EXPECT_EQ(nexts, 1);
    form->show();
    bar->GetBottomButtons(bbMainMenu)->Click();
    EXPECT_EQ(form->ModalResult(), mrAbort);
}

TEST_F(BottomPanelTest, CustomButtonsKeepTheirPlaces) {
    // These live on the stack and are destroyed at the end of the test body, before the fixture's
    // form, so the form does not delete them as its children.
    TButton a(nullptr), b(nullptr);
    a.SetParent(bar);
    b.SetParent(bar);
    a.SetBounds(180, 5, 70, 25);
    b.SetBounds(100, 5, 70, 25);
    bar->AddCustomButton(&a);
    bar->AddCustomButton(&b);
    // Adding the same button twice must not create a second entry.
    bar->AddCustomButton(&a);
    EXPECT_EQ(bar->CustomButtonCount(), 2);
    bar->SetContentMarginRight(200);
    bar->SetAlignmentCustomButtons(TBarAlignment::taRightJustify);
    bar->SetArrangeCustomButtons(true);
    // No standard buttons: the group ends at R = 800 - 200.
    EXPECT_EQ(b.Left(), 450);
    EXPECT_EQ(a.Left(), 530);
    bar->SetAlignmentCustomButtons(TBarAlignment::taLeftJustify);
    EXPECT_EQ(b.Left(), ScaleDpi(11));
    EXPECT_EQ(a.Left(), ScaleDpi(11) + 80);
    bar->RemoveCustomButton(&a);
    EXPECT_EQ(bar->CustomButtonCount(), 1);
    bar->SetAutoButtons({bbNext});
    bar->AddCustomButton(bar->GetBottomButtons(bbNext));
    EXPECT_EQ(bar->CustomButtonCount(), 1) << "standard buttons are no custom ones";
}

// The buttons' events under their own names; a click of the user reaches them.
TEST_F(BottomPanelTest, NamedEventsTakeTheUsersClicks) {
    bar->SetAutoButtons({bbLast, bbNext, bbHelp, bbClose});
    std::vector<std::string> clicked;
    bar->SetOnLast([&](TObject*) { clicked.push_back("last"); });
    bar->SetOnNext([&](TObject*) { clicked.push_back("next"); });
    bar->SetOnHelp([&](TObject*) { clicked.push_back("help"); });
    EXPECT_TRUE(bar->OnNext());
    EXPECT_FALSE(bar->OnPrint());
    EXPECT_TRUE(bar->GetBottomButtons(bbHelp)->isEnabled());
    form->show();
    // The clicks come in a different order from the set, so the list shows that each button
    // reaches its own event. They pass through Qt's mouse handling, where a disabled button would
    // not react.
    for (TQuorBottomButton b : {bbNext, bbHelp, bbLast})
        QTest::mouseClick(bar->GetBottomButtons(b), Qt::LeftButton);
    EXPECT_EQ(clicked, (std::vector<std::string>{"next", "help", "last"}));
    // An empty function counts as no event, and the button is disabled without a call to
    // CheckEnabled.
    bar->SetOnHelp(nullptr);
    EXPECT_FALSE(bar->GetBottomButtons(bbHelp)->isEnabled());
}

}  // namespace
