/*
 * Checks the RAL colour table, its lookup by text and its names per program language, then the
 * fixed palette. The lookup tests reuse one result record, so a failed search has to show that it
 * wiped what the previous one left. Two tests change process-wide state: the names test switches
 * the program language, and the palette test sets system colours, which count only if the palette
 * has not been built earlier in the process.
 */
#include "cad/model/ral.h"

#include <gtest/gtest.h>

#include "cad/model/paldef.h"
#include "platform/gfx/Graphics.h"
#include "platform/gfx/SysColors.h"

namespace {
// Puts the language back on every way out of the scope, so tests that run later in the same
// process see the language they started with.
struct LanguageGuard {
    tLanguageEnum saved = ProgramLanguage;
    ~LanguageGuard() { ProgramLanguage = saved; }
};
}  // namespace

TEST(Ral, TableOrderAndGivenRows) {
    const tRalRow* rows = RalRows();
    // Strictly ascending numbers rule out duplicates as well as disorder.
    for (int i = 1; i < kRalCount; ++i) EXPECT_LT(rows[i - 1].nr, rows[i].nr);
    EXPECT_EQ(rows[0].nr, 1000);
    EXPECT_EQ(rows[kRalCount - 1].nr, 9023);
    tRalEnt e;
    ASSERT_TRUE(FindRalEnt(QStringLiteral("7016"), e));
    EXPECT_EQ(e.name, QStringLiteral("Anthrazitgrau"));
    EXPECT_EQ(e.language[0], QStringLiteral("Antracietgrijs"));
    EXPECT_EQ(e.language[1], QStringLiteral("Gris anthracite"));
    EXPECT_EQ(e.language[2], QStringLiteral("Anthracite grey"));
    EXPECT_EQ(e.r1, 38);
    EXPECT_EQ(e.b2, 65);
    EXPECT_EQ(e.k, 80);
    ASSERT_TRUE(FindRalEnt(QStringLiteral("9022"), e));
    EXPECT_EQ(e.r1, e.r2);
    EXPECT_EQ(e.c + e.m + e.y + e.k, 0);
    ASSERT_TRUE(FindRalEnt(QStringLiteral("9005"), e));
    EXPECT_EQ(e.language[1], QString::fromUtf8("Noir foncé"));
}

TEST(Ral, FindRalEntEdgeCases) {
    tRalEnt e;
    EXPECT_TRUE(FindRalEnt(QStringLiteral("9016"), e));
    EXPECT_EQ(e.nr, 9016);
    EXPECT_TRUE(FindRalEnt(QString::fromUtf8("9016 Verkehrsweiß"), e));
    EXPECT_TRUE(FindRalEnt(QStringLiteral("   9016"), e));
    // None of these may match: a prefix before the number, an unknown number, empty text and a
    // letter among the digits. The 5 is planted first, so the zero afterwards proves that a failed
    // lookup clears the record.
    for (const char* text : {"RAL 9016", "9999", "", "90x16"}) {
        e.nr = 5;
        EXPECT_FALSE(FindRalEnt(QString::fromLatin1(text), e)) << text;
        EXPECT_EQ(e.nr, 0) << text;
        EXPECT_TRUE(e.name.isEmpty());
    }
    ASSERT_TRUE(FindRalEnt(QStringLiteral("9016"), e));
    // Red sits in the lowest byte, then green, then blue.
    EXPECT_EQ(RalEntToColor(e), 241u + 256u * 241u + 65536u * 237u);
    EXPECT_EQ(RalEntBrightness(e), 239);
}

TEST(Ral, NamesByProgramLanguage) {
    LanguageGuard guard;
    const struct {
        tLanguageEnum lang;
        const char* name;
    } cases[] = {{lg_Deutsch, "Feuerrot"},
                 {lg_Englisch, "Flame red"},
                 {lg_Franzoesisch, "Rouge feu"},
                 {lg_Niederl, "Vuurrood"},
                 {lg_Polnisch, ""}};
    // The last case has no name in the table's languages and must give an empty text, not fall
    // back to another language.
    for (const auto& c : cases) {
        ProgramLanguage = c.lang;
        EXPECT_EQ(GetRalName(QStringLiteral("3000")), QString::fromUtf8(c.name)) << int(c.lang);
    }
    ProgramLanguage = lg_Deutsch;
    EXPECT_EQ(GetRalName(QStringLiteral("1")), QString());
}

TEST(Palette, EntriesAndFixedColours) {
    auto rgb = [](uint32_t r, uint32_t g, uint32_t b) { return r | (g << 8) | (b << 16); };
    // Entries 1 and 7 are the desktop's caption and button face when the palette is built.
    SetSysColor(int(clActiveCaption & 0xFF), rgb(10, 20, 30));
    // Must come before the first GetPaletteColor below, which may build the palette.
    SetSysColor(int(clBtnFace & 0xFF), rgb(200, 190, 180));
    EXPECT_EQ(GetPaletteColor(300), 0u);
    EXPECT_EQ(GetPaletteColor(14), rgb(252, 252, 84));
    EXPECT_EQ(GetPaletteColor(40), rgb(0, 0, 126));
    EXPECT_EQ(GetPaletteColor(200), 0u);
    EXPECT_EQ(GetPaletteColor(0), 0u);
    EXPECT_EQ(GetPaletteColor(1), rgb(10, 20, 30));
    EXPECT_EQ(GetPaletteColor(7), rgb(200, 190, 180));
    EXPECT_EQ(GetPaletteColor(8), rgb(128, 128, 128));
    EXPECT_EQ(GetPaletteColor(15), rgb(255, 255, 255));
    EXPECT_EQ(GetPaletteColor(33), rgb(36, 36, 36));
    EXPECT_EQ(GetPaletteColor(47), rgb(70, 28, 0));
    EXPECT_EQ(GetPaletteColor(48), rgb(154, 154, 154));
    EXPECT_EQ(GetPaletteColor(49), rgb(138, 138, 138));
    EXPECT_EQ(GetPaletteColor(50), 0u);
    EXPECT_EQ(GetPaletteColor(31), rgb(140, 56, 0));
    // A later change of the colour scheme leaves the palette as it is.
    SetSysColor(int(clActiveCaption & 0xFF), rgb(1, 2, 3));
    EXPECT_EQ(GetPaletteColor(1), rgb(10, 20, 30));
    // Leaves neutral colours behind for later tests in place of the marker values above.
    SetSysColor(int(clActiveCaption & 0xFF), rgb(153, 180, 209));
    SetSysColor(int(clBtnFace & 0xFF), rgb(240, 240, 240));
    // A negative index raises, whereas one past the end, such as 300 above, gives 0.
    EXPECT_THROW(GetPaletteColor(-1), ERangeError);
}
