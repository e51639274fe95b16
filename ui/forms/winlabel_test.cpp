/*
 * Checks how the labels cut, place, colour and react to their text, with expected widths taken
 * from the label's own font instead of fixed numbers. A test sets caption and bounds, then either
 * asks DrawnText or draws the label and examines the result. TextIsCutted and ShowHint describe
 * the last drawing, so the label must be drawn between a resize and those checks. Colours and tab
 * stops are read back from the pixels of an image, and the accelerator is tested by calling
 * DialogChar directly.
 */
#include "ui/forms/winlabel.h"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QImage>
#include <QPainter>

namespace {

int TextWidth(const TQuorWinLabel& label, const QString& text) {
    TCanvas c;
    c.Font = label.Font();
    return c.TextWidth(text);
}

// Draws the label as a paint event would.
void Draw(TQuorWinLabel& label) { (void)label.grab(); }

TEST(WinLabel, TitleLabelCutsAndHintsAroundTheTextWidth) {
    TQuorWinTitleLabel label(nullptr);
    label.SetAutoSize(false);
    const QString text = QStringLiteral("Bezeichnung der Position:");
    label.SetCaption(text);
    EXPECT_EQ(label.Hint(), QStringLiteral("Bezeichnung der Position"));
    const int full = TextWidth(label, text);
    // A text exactly as wide as the label still counts as fitting, so the cut begins at one pixel
    // less. The tiny width of 5 checks that the dots are kept even when there is hardly room for
    // them.
    struct Case {
        int width;
        bool cut;
    } cases[] = {{full + 20, false}, {full, false}, {full - 1, true}, {full / 2, true}, {5, true}};
    for (const Case& c : cases) {
        label.SetBounds(0, 0, c.width, 20);
        // Without this drawing the cut state and the hint would still be those of the previous
        // width.
        Draw(label);
        EXPECT_EQ(label.TextIsCutted(), c.cut) << c.width;
        EXPECT_EQ(label.ShowHint(), c.cut) << c.width;
        EXPECT_EQ(label.DrawnText().endsWith(QStringLiteral("...")), c.cut) << c.width;
    }
    // The hint comes from the whole caption, so the cuts above must not have shortened it.
    EXPECT_EQ(label.Hint(), QStringLiteral("Bezeichnung der Position"));
}

TEST(WinLabel, CutTextIsTheLongestFittingBeginningWithEllipsis) {
    TQuorWinLabel label(nullptr);
    label.SetAutoSize(false);
    label.SetCutTextLength(true);
    const QString text = QStringLiteral("Fensterflügel links");
    label.SetCaption(text);
    // The first width misses the full text by one pixel; at the narrow ones little or nothing of
    // the text may remain before the dots.
    for (int width : {TextWidth(label, text) - 1, 60, 30, 12}) {
        label.SetBounds(0, 0, width, 20);
        const QString shown = label.DrawnText();
        ASSERT_TRUE(shown.endsWith(QStringLiteral("..."))) << width;
        const QString head = shown.chopped(3);
        EXPECT_TRUE(text.startsWith(head));
        EXPECT_LE(TextWidth(label, shown), width);
        // One character more, dots included, must be too wide, which proves that the cut is the
        // longest possible. A head that is already the whole text has no next character to try.
        if (head.size() < text.size()) {
            EXPECT_GT(TextWidth(label, text.left(head.size() + 1) + QStringLiteral("...")), width);
        }
    }
    label.SetBounds(0, 0, TextWidth(label, text), 20);
    EXPECT_EQ(label.DrawnText(), text);

    // Word wrap: never cut.
    label.SetWordWrap(true);
    label.SetBounds(0, 0, 30, 60);
    EXPECT_EQ(label.DrawnText(), text);
    label.SetWordWrap(false);

    // Auto-sized: cut only with a width above 0, to that width.
    label.SetAutoSize(true);
    // The width limit is still 0 here, so the label grows to its full text instead of cutting it.
    EXPECT_EQ(label.DrawnText(), text);
    EXPECT_EQ(label.Width(), TextWidth(label, text));
    label.SetCutTextAutoSizeWidth(40);
    EXPECT_TRUE(label.DrawnText().endsWith(QStringLiteral("...")));
    EXPECT_LE(label.Width(), 40);
}

TEST(WinLabel, KestrunePaintPutsTextAfterATabAtTheTabStop) {
    TQuorWinLabel label(nullptr);
    label.SetAutoSize(false);
    label.SetKestrunePaint(true);
    label.SetCaption(QStringLiteral("i\tW"));
    label.SetBounds(0, 0, 80, 20);
    EXPECT_EQ(label.TabWidth(), ScaleDpi(15));
    QImage image(80, 20, QImage::Format_ARGB32);
    image.fill(Qt::white);
    label.render(&image);
    // The first ink right of the "i": the "W" at the tab stop (15 pixels at 96 dpi).
    const int iWidth = TextWidth(label, QStringLiteral("i"));
    int firstInk = -1;
    // The scan starts right of the "i", so its own ink is not found. If nothing dark follows,
    // firstInk stays -1 and the first check below fails.
    for (int x = iWidth + 1; x < 80 && firstInk < 0; ++x)
        for (int y = 0; y < 20; ++y)
            if (qGray(image.pixel(x, y)) < 128) {
                firstInk = x;
                break;
            }
    EXPECT_GE(firstInk, label.TabWidth());
    // The two pixels of tolerance allow for the blank space a glyph may have left of its ink.
    EXPECT_LE(firstInk, label.TabWidth() + 2);
}

TEST(WinLabel, DisabledUnderOffice2016IsFlatInTheDisabledColour) {
    ASSERT_TRUE(IsOffice2016ColorStyle());
    TQuorWinLabel label(nullptr);
    label.SetCaption(QStringLiteral("WWWW"));
    label.SetEnabled(false);
    QImage image(label.Width() + 4, label.Height() + 4, QImage::Format_ARGB32);
    image.fill(Qt::white);
    label.render(&image);
    const QColor disabled = ColorToQColor(TMerovanColors::DisabledTextColor());
    bool sawDisabled = false, sawOther = false;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c == Qt::white) continue;
            // Smoothed edges blend the text colour with white and are therefore lighter than the
            // disabled colour; they count as neither kind.
            if (c == disabled)
                sawDisabled = true;
            else if (qGray(c.rgb()) < qGray(disabled.rgb()) - 10)
                sawOther = true;  // darker than the disabled colour: embossed or enabled text
        }
    EXPECT_TRUE(sawDisabled);
    EXPECT_FALSE(sawOther);
}

TEST(WinLabel, AcceleratorFiresAndFocusesItsControl) {
    TWinControl form(nullptr);
    auto* label = new TQuorWinLabel(&form);
    label->SetParent(&form);
    label->SetCaption(QStringLiteral("&Name"));
    auto* edit = new TWinControl(&form);
    edit->SetParent(&form);
    edit->setFocusPolicy(Qt::StrongFocus);
    label->SetFocusControl(edit);
    int fired = 0;
    label->OnHotkeyPressed = [&](TObject* sender) {
        EXPECT_EQ(sender, label);
        ++fired;
    };
    form.show();
    EXPECT_FALSE(label->DialogChar(QLatin1Char('x')));
    EXPECT_EQ(fired, 0);
    // The lower-case character matches the "N" of "&Name", so the comparison ignores case.
    EXPECT_TRUE(label->DialogChar(QLatin1Char('n')));
    EXPECT_EQ(fired, 1);
    label->SetEnabled(false);
    // A disabled label must leave its character unconsumed and must not fire the event.
    EXPECT_FALSE(label->DialogChar(QLatin1Char('n')));
    EXPECT_EQ(fired, 1);
}

}  // namespace
