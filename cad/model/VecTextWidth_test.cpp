/*
 * Checks the text measuring, field splitting and dimension widths with tables of cases. Expected
 * widths for the proportional font are put together from single glyph factors, so the tables do
 * not repeat the font's numbers; digits are entered as 1.0. The counting fonts use plain character
 * counts.
 */
#include "cad/model/VecTextWidth.h"

#include <gtest/gtest.h>

#include "cad/model/VecText.h"

namespace {

// The font is requested first so that the width table is there when the factor is read. Without
// that, a factor could come back as 1.0 and the expected sums would be wrong.
double F(char16_t c, uint8_t style = 0) {
    GetVecFont(VecFontRegistry(), 'P');
    return GetGlyphWidthFactor(VecFontRegistry(), 'P', c, style);
}

struct WidthCase {
    const char16_t* text;
    uint8_t style;
    char font;
    bool lines;
    // A lambda without captures converts to this pointer, so a factor is looked up when its case
    // is compared and not while the table is being built.
    double (*expected)();
};

TEST(GetStrokeTextWidth, Cases) {
    // The "S" case shows that a counting font reads no markup: caret, "2", return, line feed and
    // "x" make 5. Style 7 must equal style 3, because only the two low bits choose the width
    // variant. Style 9 must give the same as style 8, because Arial metrics ignore bold.
    const WidthCase cases[] = {
        {u"Hallo", 0, 'N', true, [] { return 5.0; }},
        {u"Hal\x01lo", 0, 'N', true, [] { return 3.0; }},
        {u"^2\r\nx", 3, 'S', false, [] { return 5.0; }},
        {u"\x01", 0, 'P', true, [] { return 0.0; }},
        {u"\x01", 0, 'N', true, [] { return 0.0; }},
        {u"0123456789", 0, 'P', true, [] { return 10.0; }},
        {u"Wil", 0, 'P', true, [] { return F('W') + F('i') + F('l'); }},
        {u"Wil", 1, 'P', true, [] { return F('W', 1) + F('i', 1) + F('l', 1); }},
        {u"Wil", 7, 'P', true, [] { return F('W', 3) + F('i', 3) + F('l', 3); }},
        // Lines: the wider line counts; without lines the return is measured as a character.
        {u"W\r00", 0, 'P', true, [] { return 2.0; }},
        {u"W\r00", 0, 'P', false, [] { return F('W') + F('\r') + 2.0; }},
        // A caret raises the next character; two carets count as one; "R" after it lowers more.
        {u"1^2", 0, 'P', true, [] { return 1.0 + 0.8; }},
        {u"1^^2", 0, 'P', true, [] { return 1.0 + 0.8; }},
        {u"^xR", 0, 'P', true, [] { return 0.45 * F('x') + F('R'); }},
        {u"1^", 0, 'P', true, [] { return 1.0 + F('^'); }},
        {u"^^", 0, 'P', true, [] { return F('^'); }},
        {u"\u00e0\u20ac", 0, 'P', true, [] { return 2 * F('a'); }},
        {u"A1\x01+0.1", 0, 'P', true, [] { return F('A') + 1.0; }},
        // Arial metrics: relative to the A of the font, else the factor / 1.025.
        {u"Ai", 8, 'P', true, [] { return F('A') / 4.7 * 4.45 + F('A') / 4.7 * 1.2; }},
        {u"@ ", 9, 'P', true, [] { return F('@') / 1.025 + F('A') / 4.7 * 1.95; }},
        {u"", 0, 'P', true, [] { return 0.0; }},
    };
    for (const WidthCase& c : cases) {
        // fromUtf16 without a length reads up to the terminating zero, so a case text cannot
        // contain U+0000.
        const QString text = QString::fromUtf16(c.text);
        EXPECT_NEAR(GetStrokeTextWidth(text, c.style, c.font, c.lines), c.expected(), 1e-6)
            << text.toStdString() << " style " << int(c.style) << " font " << c.font;
    }
}

TEST(SplitTextFields, Fields) {
    // The last case has its mark at position 300. Both parts come back cut to 255 characters,
    // which shows that the cut does not move the start of the second field.
    struct {
        QString text, main, f2, f3;
    } cases[] = {
        {"10", "10", "", ""},
        {QStringLiteral("10\x01+0.1"), "10", "+0.1", ""},
        {QStringLiteral("10\x01+0.1\x01-0.2"), "10", "+0.1", "-0.2"},
        {QStringLiteral("\x01\x01\x01"), "", "", QStringLiteral("\x01")},
        {QString(300, 'x') + QChar(1) + QString(300, 'y'), QString(255, 'x'), QString(255, 'y'),
         ""},
    };
    for (const auto& c : cases) {
        QString m, f2, f3;
        SplitTextFields(c.text, m, f2, f3);
        EXPECT_EQ(m, c.main) << c.text.toStdString();
        EXPECT_EQ(f2, c.f2) << c.text.toStdString();
        EXPECT_EQ(f3, c.f3) << c.text.toStdString();
    }
}

TEST(GetDimTextWidth, FractionsTolerancesAndTags) {
    // For "R3 1/2" the sum is prefix "R", whole number 1.0, then a blank, two digits and the
    // slash. The tolerance "+1/8" is measured as plain text, so no blank is added to it. "^21 5"
    // is no fraction: the raised "2" gives 0.8, then "1", a blank and "5" follow.
    struct {
        QString text;
        char font;
        double factor;
        double expected;
    } cases[] = {
        {"125", 'N', 0.5, 3.0},
        {QStringLiteral("125\x01+0.1\x01-0.25"), 'N', 0.5, 3.0 + 2.5},
        {QStringLiteral("125\x01+0.1\x01-0.25"), 'P', 0.6, 3.0 + 0.6 * (F('-') + 3.0 + F('.'))},
        // A mixed fraction is measured as " 5/16" after the whole number, with its suffix.
        {"3 5/16\"", 'P', 1.0, F(' ') + 3.0 + F('/') + 1.0 + F('"')},
        {"3 5/16\"", 'N', 1.0, 5.0 + 1.0 + 1.0},
        {QStringLiteral("R3 1/2\x01+1/8"), 'P', 0.5,
         F('R') + 1.0 + F(' ') + 2.0 + F('/') + 0.5 * (F('+') + 2.0 + F('/'))},
        {"^21 5", 'P', 1.0, 0.8 + 2.0 + F(' ')},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(GetDimTextWidth(c.text, 0, c.font, c.factor), c.expected, 1e-6)
            << c.text.toStdString() << " " << c.font;
}

}  // namespace
