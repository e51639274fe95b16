/*
 * Exercises the small form controls one at a time: an image button, a turned text label, a check
 * box, a tab sheet and a placeholder. Each case builds its own controls, drives them through
 * setters or simulated mouse events, and compares the getters with pinned numbers, so the cases
 * share no state. Within a case the steps build on each other, since angles, captions and check
 * states carry over to the expectations further down.
 */
#include "ui/forms/winobj.h"

#include <gtest/gtest.h>

#include <QTabWidget>
#include <QTest>

#include "platform/vcl/Forms.h"

namespace {

TEST(SmallControls, ImageButtonTakesThePictureFromItsMiddleAndClicksOnThePress) {
    TForm form(nullptr);
    TQuorImageButton button(nullptr);
    // The button lives on the stack after the form, so it is destroyed first and detaches itself;
    // in the reverse order the form would delete a child it did not allocate.
    button.setParent(&form);
    EXPECT_EQ(button.size(), QSize(20, 20));
    EXPECT_EQ(button.CurrentGlyph(), nullptr);
    EXPECT_EQ(button.SourceRect(), QRect());
    TBitmap normal(32, 32), pressed(10, 10), disabled(32, 32);
    button.SetNormalGlyph(&normal);
    button.SetPressedGlyph(&pressed);
    button.SetDisabledGlyph(&disabled);
    // The numbers fit an extent of button size minus 1 minus offset, centred in the bitmap: 20 - 1
    // = 19 and (32 - 19) / 2 = 6. With a left offset of 3 the width is 16 and x is 8.
    EXPECT_EQ(button.SourceRect(), QRect(6, 6, 19, 19));
    button.SetGlyphLeft(3);
    button.SetGlyphTop(1);
    EXPECT_EQ(button.SourceRect(), QRect(8, 7, 16, 18));
    button.SetGlyphLeft(0);
    button.SetGlyphTop(0);

    int clicks = 0;
    // The handler runs inside the press, so the pressed state and glyph have to be checked here;
    // after the release they are gone.
    button.OnClick = [&](TObject*) {
        ++clicks;
        EXPECT_TRUE(button.Pressed());
        EXPECT_EQ(button.CurrentGlyph(), &pressed);
    };
    form.show();
    QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(clicks, 1);
    QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(clicks, 1) << "the release clicks no second time";
    EXPECT_FALSE(button.Pressed());
    QTest::mousePress(&button, Qt::RightButton, {}, QPoint(5, 5));
    EXPECT_FALSE(button.Pressed());
    button.SetEnabled(false);
    EXPECT_EQ(button.CurrentGlyph(), &disabled);
}

TEST(SmallControls, VerticalLabelAnglesAndTheRaisedRegisteredSign) {
    TQuorVerticalLabel label(nullptr);
    EXPECT_EQ(label.Angle(), ag45);
    EXPECT_EQ(label.Align(), alBottom);
    EXPECT_EQ(label.Font().Size(), 14);
    // AngleMul is ten times the angle chosen, not the one passed in: 30 lands on ag90 and gives
    // 900, while -45 and 360 both land on ag315.
    const struct {
        int value;
        TQuorVerticalLabelAngle angle;
        int mul;
    } cases[] = {{0, ag0, 0},        {90, ag90, 900},    {30, ag90, 900},   {315, ag315, 3150},
                 {-45, ag315, 3150}, {360, ag315, 3150}, {180, ag180, 1800}};
    for (const auto& c : cases) {
        label.IntToAngle(c.value);
        EXPECT_EQ(label.Angle(), c.angle) << c.value;
        EXPECT_EQ(label.AngleMul(), c.mul) << c.value;
    }

    TCanvas canvas;
    label.SetBounds(0, 0, 200, 120);
    label.IntToAngle(0);
    label.SetCaption(QStringLiteral("Marke®"));
    auto runs = label.Layout(canvas);
    ASSERT_EQ(runs.size(), 2u);
    TFont big = label.Font(), small = label.Font();
    small.SetSize(7);
    const int wordWidth = QFontMetrics(big.ToQFont()).horizontalAdvance(QStringLiteral("Marke"));
    // The sign is offset by the height difference of the two fonts, the small one having half the
    // size, 7 for 14.
    const int raise = QFontMetrics(big.ToQFont()).height() - QFontMetrics(small.ToQFont()).height();
    EXPECT_EQ(runs[0].Text, "Marke");
    EXPECT_EQ(runs[0].Size, 14);
    EXPECT_EQ(runs[0].Pos, QPoint(0, 0));
    EXPECT_EQ(runs[1].Text, QStringLiteral("®"));
    EXPECT_EQ(runs[1].Size, 7);
    EXPECT_EQ(runs[1].Pos, QPoint(wordWidth, raise));

    // Turned upright the pen starts at the bottom and climbs.
    label.IntToAngle(90);
    runs = label.Layout(canvas);
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].Pos, QPoint(0, 120));
    // The quarter turn swaps the axes: the offset (wordWidth, raise) becomes raise to the right
    // and wordWidth upwards from the bottom edge at 120.
    EXPECT_EQ(runs[1].Pos, QPoint(raise, 120 - wordWidth));
    // Text after the sign is a run of its own.
    label.SetCaption(QStringLiteral("A®B"));
    EXPECT_EQ(label.Layout(canvas).size(), 3u);

    // Auto size swaps width and height for the upright angles.
    label.SetAutoSize(true);
    label.SetCaption(QStringLiteral("Fenster"));
    const QFontMetrics fm(label.Font().ToQFont());
    EXPECT_EQ(label.Height(), fm.horizontalAdvance(QStringLiteral("Fenster")));
    EXPECT_EQ(label.Width(), fm.height());
}

TEST(SmallControls, TransparentCheckBoxFiresOnceForACodeChangeAndForAClick) {
    TForm form(nullptr);
    TTransparentCheckbox box(nullptr);
    box.setParent(&form);
    EXPECT_EQ(box.size(), QSize(97, 17));
    int clicks = 0;
    box.OnClick = [&](TObject*) { ++clicks; };
    box.SetChecked(true);
    EXPECT_EQ(clicks, 1);
    box.SetChecked(true);
    EXPECT_EQ(clicks, 1) << "no change, no event";
    form.show();
    // The box was checked by code above, so this click unchecks it and counts as the second event.
    QTest::mouseClick(&box, Qt::LeftButton, {}, QPoint(4, 8));
    EXPECT_EQ(clicks, 2);
    EXPECT_FALSE(box.Checked());
    box.SetEnabled(false);
    box.Click();
    EXPECT_EQ(clicks, 2);
    EXPECT_FALSE(box.Checked());

    // The 13 pixel box is centred in the height of 17, (17 - 13) / 2 = 2.
    EXPECT_EQ(box.BoxRect(), QRect(0, 2, 13, 13));
    box.SetAlignment(taLeftJustifyLR);
    EXPECT_EQ(box.BoxRect(), QRect(97 - 13, 2, 13, 13));
    box.SetAutoSize(true);
    // Without a caption the gap of 5 is dropped too, which leaves just the box.
    EXPECT_EQ(box.size(), QSize(13, 13));
    box.SetCaption(QStringLiteral("Aktiv"));
    const QFontMetrics fm(box.Font().ToQFont());
    EXPECT_EQ(box.Width(), 13 + fm.horizontalAdvance(QStringLiteral("Aktiv")) + 5);
    EXPECT_EQ(box.Height(), std::max(13, fm.height()));
}

TEST(SmallControls, TabSheetMarksAndEnablesEveryDepth) {
    TQuorTabSheet lonely(nullptr);
    lonely.SetMarked(true);
    EXPECT_TRUE(lonely.Marked());
    EXPECT_EQ(lonely.PageControl(), nullptr);
    // A sheet without tabs has nothing to activate; the call just has to return.
    lonely.MakeActive();

    QTabWidget tabs;
    // The sheets come from the heap because addTab hands them to the tab widget, which deletes
    // them.
    auto* first = new TQuorTabSheet(nullptr);
    auto* second = new TQuorTabSheet(nullptr);
    tabs.addTab(first, QStringLiteral("Eins"));
    tabs.addTab(second, QStringLiteral("Zwei"));
    EXPECT_EQ(second->PageControl(), &tabs);
    second->MakeActive();
    EXPECT_EQ(tabs.currentWidget(), second);
    tabs.setTabVisible(0, false);
    EXPECT_FALSE(first->IsTabVisible());
    EXPECT_TRUE(second->IsTabVisible());

    auto* inner = new TWinControl(nullptr);
    inner->setParent(second);
    auto* deep = new TWinControl(nullptr);
    deep->setParent(inner);
    second->SetControlsEnabled(false);
    EXPECT_FALSE(deep->Enabled());
    EXPECT_FALSE(second->isEnabled());
    second->SetControlsEnabled(true);
    EXPECT_TRUE(deep->Enabled());
}

TEST(SmallControls, PlaceholderReportsItsEnd) {
    TObject* gone = nullptr;
    auto* holder = new TPlaceHolderControl(nullptr);
    holder->OnDestroy = [&](TObject* sender) { gone = sender; };
    // The base pointer is taken while the object still exists; afterwards the two addresses are
    // compared but not dereferenced.
    TObject* self = holder;
    delete holder;
    EXPECT_EQ(gone, self);
}

}  // namespace
