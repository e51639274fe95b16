// NCS notation: what is accepted, the colours it gives, and hostile input.
#include "ui/combos/NcsColor.h"

#include <gtest/gtest.h>

namespace {

struct NcsCase {
    const char* text;
    bool accepted;
    TNcsRgb rgb;
};

TEST(NcsColor, NotationsAndTheirColours) {
    // Expected bytes from an independent evaluation of the formulas.
    const NcsCase cases[] = {
        {"S 1050-Y20R", true, {241, 192, 86}},
        {"  s 1050-y20r  ", true, {241, 192, 86}},  // any case, blanks around
        {"S1050Y20R", true, {241, 192, 86}},        // without blank and hyphen
        {"S 2030-R80B", true, {103, 123, 214}},
        {"S 3040-B10G", true, {87, 162, 188}},
        {"S 0560-G90Y", true, {255, 237, 75}},  // blackness 05: brightest exactly 255
        {"S 7010-B90G", true, {66, 80, 74}},
        {"S 1050-Y20R trailing", true, {241, 192, 86}},
        {"S 1050-Y", false, {}},     // one hue letter only
        {"S 1050-Y20B", false, {}},  // not the neighbour of Y
        {"S 1050-R20Y", false, {}},
        {"S 1050-G20B", false, {}},
        {"S 0050-Y20R", false, {}},  // blackness 0
        {"S 0150-Y20R", false, {}},  // 01 to 04 overflow the brightest channel
        {"S 0450-Y20R", false, {}},
        {"NCS S 1050-Y20R", false, {}},
        {"S 105-Y20R", false, {}},
        {"", false, {}},
    };
    for (const NcsCase& c : cases) {
        SCOPED_TRACE(c.text);
        TNcsRgb rgb;
        ASSERT_EQ(ParseNcsNotation(QString::fromLatin1(c.text), rgb), c.accepted);
        EXPECT_EQ(IsNcsNotation(QString::fromLatin1(c.text)), c.accepted);
        TColor color = 0xABCDEF;
        EXPECT_EQ(NcsNotationToColor(QString::fromLatin1(c.text), color), c.accepted);
        if (!c.accepted) {
            EXPECT_EQ(color, 0u);
            continue;
        }
        EXPECT_EQ(rgb.Red, c.rgb.Red);
        EXPECT_EQ(rgb.Green, c.rgb.Green);
        EXPECT_EQ(rgb.Blue, c.rgb.Blue);
        EXPECT_EQ(color, TColor(c.rgb.Red | c.rgb.Green << 8 | c.rgb.Blue << 16));
    }
}

TEST(NcsColor, GreysAndChannelRange) {
    // Chromaticness 00 is a grey for every hue.
    for (const char hue : {'Y', 'R', 'B', 'G'}) {
        const auto grey = NcsToColor(50, 0, hue, 30);
        ASSERT_TRUE(grey.has_value()) << hue;
        EXPECT_EQ(*grey & 0xFF, *grey >> 8 & 0xFF) << hue;
        EXPECT_EQ(*grey & 0xFF, *grey >> 16 & 0xFF) << hue;
    }
    EXPECT_FALSE(NcsToColor(4, 50, 'Y', 20).has_value());
    EXPECT_FALSE(NcsToColor(10, 50, 'X', 20).has_value());
    // Blackness 05 brings the brightest channel to the top (255, or 254 where x / x rounds
    // below 1), for every percentage.
    for (int p = 0; p <= 99; p += 11) {
        const auto c = NcsToColor(5, 80, 'R', uint8_t(p));
        ASSERT_TRUE(c.has_value()) << p;
        const TColor v = *c;
        EXPECT_GE(std::max({v & 0xFF, v >> 8 & 0xFF, v >> 16 & 0xFF}), 254u) << p;
    }
}

TEST(NcsColor, HostileInputEndsWithTheRightAnswer) {
    // A backtracking expression would hit the matcher's limit on these and answer "no match";
    // the right answers show it matched them straight through.
    QString repeated = QStringLiteral("S 1050-Y");
    for (int i = 0; i < 100000; ++i) repeated += QStringLiteral("20R");
    EXPECT_TRUE(IsNcsNotation(repeated + QStringLiteral("!")));
    EXPECT_FALSE(IsNcsNotation(repeated + QStringLiteral("20B!")));  // the last group decides
    QString pairs = QStringLiteral("S 1050-Y");
    for (int i = 0; i < 100000; ++i) pairs += QStringLiteral("20B");
    pairs += QStringLiteral("20R");
    TNcsRgb rgb;
    EXPECT_TRUE(ParseNcsNotation(pairs + QStringLiteral("x"), rgb));
    EXPECT_EQ(rgb.Red, 241);

    QString blanks = QStringLiteral("S");
    blanks += QString(200000, u' ');
    EXPECT_TRUE(IsNcsNotation(blanks + QStringLiteral("1050-Y20R")));
    EXPECT_FALSE(IsNcsNotation(blanks + QStringLiteral("1050-Y")));
    EXPECT_FALSE(IsNcsNotation(blanks + QString(200000, u'9')));
    EXPECT_FALSE(IsNcsNotation(QString(300000, u'S')));
}

}  // namespace
