/*
 * Checks the built-in stroke fonts and the registry that builds them. The tests read a font as one
 * long list of strokes with a first index and a count per character code, both starting at 1. The
 * parameterized tests check the structure shared by the three fonts; the others pin single glyphs,
 * width factors, character mapping, error reports and building from several threads. Most tests
 * share the global registry, while the error and thread tests use a local one to start with
 * nothing built.
 */
#include "cad/model/VecText.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

#include "foundation/Basics.h"

namespace {

// The codes expected to have strokes: 93 from the printable ASCII range, without blank and "@",
// and 13 from the upper half, 106 in all.
const std::vector<int>& GlyphCodes() {
    static const std::vector<int> codes = [] {
        std::vector<int> c;
        for (int i = 33; i <= 126; ++i)
            if (i != 64) c.push_back(i);
        for (int i : {0x81, 0x84, 0x8E, 0x94, 0x99, 0x9A, 0xE1, 0xE6, 0xED, 0xF1, 0xF8, 0xFC, 0xFD})
            c.push_back(i);
        return c;
    }();
    return codes;
}

// Requests the font before looking it up, so a test works whichever one runs first. The reference
// is to the registry's own font, not to a copy.
const tVecText& Font(char letter) {
    EXPECT_TRUE(GetVecFont(VecFontRegistry(), letter));
    return *VecFontRegistry().VecFonts(letter);
}

// Each row is previous link, next link, start x, start y, end x, end y. The rows count from 0 but
// the links from 1 within the glyph, so link k means rows[k - 1].
std::vector<std::array<int, 6>> Rows(const tVecText& f, int code) {
    std::vector<std::array<int, 6>> rows;
    for (int i = 0; i < f.StrokeCount[code]; ++i) {
        const tGlyphStroke& s = f.Stroke(f.FirstStroke[code] + i);
        rows.push_back({s.prev, s.next, s.x0, s.y0, s.x1, s.y1});
    }
    return rows;
}

// total is the stroke count of the whole font. largestCode is the one code with the most strokes,
// and largest is that number; a tie would fail the test.
struct FontFacts {
    char letter;
    const char* name;
    int total;
    int largestCode;
    int largest;
};

class EveryFont : public ::testing::TestWithParam<FontFacts> {};

TEST_P(EveryFont, HoldsTheSameGlyphsBackToBack) {
    const FontFacts& p = GetParam();
    const tVecText& f = Font(p.letter);
    EXPECT_EQ(f.FontName, QString::fromLatin1(p.name));
    EXPECT_EQ(f.GetName(), QStringLiteral("GZ1:") + QChar(p.letter));
    EXPECT_EQ(f.GetRecSize(), 6);
    EXPECT_EQ(f.GetSize(), p.total);
    const std::set<int> codes(GlyphCodes().begin(), GlyphCodes().end());
    // Runs along as the expected start of the next glyph. Codes without strokes also carry the
    // current start, so the check holds for all 256 codes and finds both gaps and overlaps.
    int32_t first = 1;
    for (int c = 0; c < 256; ++c) {
        EXPECT_EQ(f.FirstStroke[c], first) << c;
        first += f.StrokeCount[c];
        EXPECT_EQ(f.StrokeCount[c] > 0, codes.count(c) == 1) << c;
        if (c != p.largestCode) {
            EXPECT_LT(f.StrokeCount[c], p.largest) << c;
        }
    }
    EXPECT_EQ(f.StrokeCount[p.largestCode], p.largest);
    // With indexes starting at 1, the last stroke is start plus count minus 1. This also holds if
    // code 255 has no strokes.
    EXPECT_EQ(f.FirstStroke[255] + f.StrokeCount[255] - 1, f.GetSize());
    // The codes before "!" have no strokes, so the first stroke of the font belongs to it.
    EXPECT_EQ(f.FirstStroke['!'], 1);
    EXPECT_EQ(f.StrokeCount[' '], 0);
    EXPECT_EQ(f.StrokeCount['@'], 0);
}

// Coordinates stay on the grid; the raised figures and the degree sign stay in their band;
// every link names a stroke of the glyph that touches the linked end.
TEST_P(EveryFont, StrokesStayOnTheGridAndLinksTouch) {
    const tVecText& f = Font(GetParam().letter);
    for (int code : GlyphCodes()) {
        const auto rows = Rows(f, code);
        const int n = static_cast<int>(rows.size());
        // These three codes must stay in the upper half of the cell, y 51 to 100, while the others
        // may go down to -33.
        const bool raised = code == 0xF8 || code == 0xFC || code == 0xFD;
        for (int i = 0; i < n; ++i) {
            const auto& r = rows[i];
            // 2 and 4 are the positions of the two x values in a row; the matching y follows each.
            for (int k : {2, 4}) {
                EXPECT_TRUE(r[k] >= 0 && r[k] <= 50) << code << " stroke " << i + 1;
                EXPECT_TRUE(r[k + 1] >= -33 && r[k + 1] <= 100) << code << " stroke " << i + 1;
                if (raised) {
                    EXPECT_TRUE(r[k + 1] >= 51 && r[k + 1] <= 100) << code;
                }
            }
            // Either end of the linked stroke may meet the point, so neighbouring strokes need not
            // run in the same direction.
            auto touches = [&](int link, int x, int y) {
                const auto& o = rows[link - 1];
                return (o[2] == x && o[3] == y) || (o[4] == x && o[5] == y);
            };
            if (r[1] != 0) {
                // A link of 0 means none. ASSERT is used here because an index outside the glyph
                // must stop the test before touches reads that row.
                ASSERT_TRUE(r[1] >= 1 && r[1] <= n) << code;
                EXPECT_TRUE(touches(r[1], r[4], r[5])) << code << " next of " << i + 1;
            }
            if (r[0] != 0) {
                ASSERT_TRUE(r[0] >= 1 && r[0] <= n) << code;
                EXPECT_TRUE(touches(r[0], r[2], r[3])) << code << " prev of " << i + 1;
            }
        }
    }
}

// The letter becomes the suffix of the test name, so a failure shows which font it concerns.
INSTANTIATE_TEST_SUITE_P(Fonts, EveryFont,
                         ::testing::Values(FontFacts{'N', "NORMAL", 550, '8', 15},
                                           FontFacts{'P', "PROP", 550, '8', 15},
                                           FontFacts{'S', "SCHOEN", 1024, '%', 33}),
                         [](const auto& info) { return std::string(1, info.param.letter); });

using R = std::vector<std::array<int, 6>>;

TEST(VecText, TheGivenRowsOfNormal) {
    const tVecText& n = Font('N');
    EXPECT_EQ(Rows(n, '!'), (R{{0, 0, 25, 8, 25, 0}, {0, 0, 25, 25, 25, 100}}));
    // Pins the place of a glyph in the middle of the font: a stroke added or removed before "A"
    // shifts this number.
    EXPECT_EQ(n.FirstStroke['A'], 147);
    EXPECT_EQ(Rows(n, 'A'), (R{{0, 2, 0, 0, 0, 83},
                               {0, 3, 0, 83, 17, 100},
                               {0, 4, 17, 100, 33, 100},
                               {0, 5, 33, 100, 50, 83},
                               {0, 0, 50, 83, 50, 0},
                               {0, 0, 50, 50, 0, 50}}));
    EXPECT_EQ(Rows(n, '_'), (R{{0, 0, 0, -17, 50, -17}}));
    const R o = Rows(n, 'o');
    ASSERT_EQ(o.size(), 8u);
    // "o" is a closed ring: stroke 1 names stroke 8 as its predecessor, and both meet at (17, 0).
    EXPECT_EQ(o[0], (std::array<int, 6>{8, 2, 17, 0, 0, 17}));
    const int ring[8][2] = {{0, 17},  {0, 50},  {17, 67}, {33, 67},
                            {50, 50}, {50, 17}, {33, 0},  {17, 0}};
    // Stroke i + 1 must run from ring point i - 1 to ring point i. The last one ends at (17, 0),
    // where the first began.
    for (int i = 1; i < 8; ++i) {
        EXPECT_EQ(o[i][2], ring[i - 1][0]);
        EXPECT_EQ(o[i][3], ring[i - 1][1]);
        EXPECT_EQ(o[i][4], ring[i][0]);
        EXPECT_EQ(o[i][5], ring[i][1]);
    }
}

TEST(VecText, PropIsNormalStrokeForStroke) {
    const tVecText& n = Font('N');
    const tVecText& p = Font('P');
    // Equal sizes are required first, because the loop uses the size of one font to index both.
    ASSERT_EQ(n.GetSize(), p.GetSize());
    for (int i = 1; i <= n.GetSize(); ++i)
        ASSERT_EQ(memcmp(&n.Stroke(i), &p.Stroke(i), sizeof(tGlyphStroke)), 0) << i;
    EXPECT_EQ(n.FirstStroke, p.FirstStroke);
    EXPECT_EQ(n.StrokeCount, p.StrokeCount);
}

TEST(VecText, SchoenHasAPointedAAndATriangleUnderItsExclamationMark) {
    const tVecText& s = Font('S');
    EXPECT_EQ(Rows(s, 'A'),
              (R{{0, 2, 0, 0, 25, 100}, {0, 0, 25, 100, 50, 0}, {0, 0, 8, 33, 42, 33}}));
    int points = 0, closing = 0;
    std::set<std::pair<int, int>> corners;
    for (const auto& r : Rows(s, '!')) {
        // A stroke whose two ends coincide is a point. The other strokes count only if they reach
        // below y 25, and closing counts those with a previous link.
        if (r[2] == r[4] && r[3] == r[5]) {
            ++points;
            corners.insert({r[2], r[3]});
        } else if (r[3] < 25 || r[5] < 25) {
            corners.erase({r[2], r[3]});
            closing += r[0] != 0;
        }
    }
    EXPECT_EQ(points, 3);
    EXPECT_EQ(closing, 1);  // the triangle is one closed outline
}

TEST(VecText, WidthFactors) {
    auto& reg = VecFontRegistry();
    // 256 and 1000 lie outside the 256 codes of a font and must still give 1.0 instead of reading
    // past a table.
    for (int code : {0, int('A'), int('i'), 0xFF, 256, 1000}) {
        EXPECT_EQ(GetGlyphWidthFactor(reg, 'N', code, 0), 1.0f);
        EXPECT_EQ(GetGlyphWidthFactor(reg, 'S', code, 3), 1.0f);
    }
    ASSERT_TRUE(GetVecFont(reg, 'P'));
    EXPECT_EQ(GetGlyphWidthFactor(reg, 'P', 256, 0), 1.0f);
    // The width tests enter each digit as exactly 1.0 and depend on this value.
    EXPECT_EQ(GetGlyphWidthFactor(reg, 'P', '0', 0), 1.0f);
    EXPECT_LT(GetGlyphWidthFactor(reg, 'P', 'i', 0), 0.5f);
    EXPECT_GT(GetGlyphWidthFactor(reg, 'P', 'W', 0), 1.5f);
    EXPECT_GT(GetGlyphWidthFactor(reg, 'P', 'r', 1), GetGlyphWidthFactor(reg, 'P', 'r', 0));
}

TEST(VecText, UmlautsSelectTheirGlyphsInEveryFont) {
    // Pairs a Unicode character with the font position it must select. "A" stands for the
    // characters that keep their own code.
    const std::pair<char16_t, int> cases[] = {
        {u'ü', 0x81}, {u'ä', 0x84}, {u'Ä', 0x8E}, {u'ö', 0x94}, {u'Ö', 0x99}, {u'Ü', 0x9A},
        {u'ß', 0xE1}, {u'µ', 0xE6}, {u'±', 0xF1}, {u'°', 0xF8}, {u'²', 0xFD}, {u'A', 'A'}};
    for (char letter : {'N', 'P', 'S'}) {
        const tVecText& f = Font(letter);
        for (auto [c, code] : cases) {
            EXPECT_EQ(VecGlyphCode(c), code) << int(c);
            EXPECT_GT(f.StrokeCount[VecGlyphCode(c)], 0) << letter << int(c);
        }
    }
    EXPECT_EQ(VecGlyphCode(u'€'), 0xEE);  // a DOS position without a glyph
    EXPECT_EQ(VecGlyphCode(u'\u4E00'), 0);
}

TEST(VecText, UnknownLettersAreReported) {
#if defined(__SANITIZE_THREAD__)
    // ThreadSanitizer's pthread_once leaves a once whose function threw as running: the second
    // report would wait for it for ever.
    GTEST_SKIP() << "a throwing call_once hangs under ThreadSanitizer";
#endif
    // A new registry, so fonts built by other tests play no part here.
    tVecFontRegistry reg;
    try {
        GetVecFont(reg, '1');
        FAIL();
    } catch (const TFatalException& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("VECCad:SetText: Zeichensatz \"1\" ungültig!"));
    }
    for (int round = 0; round < 2; ++round) {  // reported again: nothing was stored
        try {
            GetVecFont(reg, 'Q');
            FAIL();
        } catch (const TFatalException& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("tVecText.init: Unbekannter Charset:Q"));
        }
    }
    // With a hook that simply returns, the same faults no longer throw and GetVecFont answers
    // false. The former hook has to be put back at the end, or later tests would run with this
    // one.
    const TErrorReportHook old = SetErrorReportHook([](auto&, auto&, auto) {});
    EXPECT_FALSE(GetVecFont(reg, '1'));
    EXPECT_FALSE(GetVecFont(reg, 'Q'));
    EXPECT_EQ(reg.VecFonts('Q'), nullptr);
    SetErrorReportHook(old);
}

TEST(VecText, ThreadsShareOneBuildOfEachFont) {
    tVecFontRegistry reg;
    std::vector<std::thread> threads;
    std::array<const tVecText*, 8> seen{};
    std::array<float, 8> factor{};
    // Threads 0, 3 and 6 ask for N, 1, 4 and 7 for P, 2 and 5 for S, so each font is requested by
    // at least two threads. Each thread writes only its own array slot, and the slots are read
    // after the joins, so the arrays need no lock.
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            const char letter = "NPS"[t % 3];
            GetVecFont(reg, letter);
            seen[t] = reg.VecFonts(letter);
            factor[t] = GetGlyphWidthFactor(reg, 'P', 'W', 0);
        });
    for (auto& th : threads) th.join();
    for (int t = 0; t < 8; ++t) {
        // The same address for each thread with that letter shows that the font was built once and
        // then shared.
        EXPECT_EQ(seen[t], reg.VecFonts("NPS"[t % 3]));
        EXPECT_NE(seen[t], nullptr);
        EXPECT_EQ(seen[t]->GetSize(), t % 3 == 2 ? 1024 : 550);
    }
    // A thread that asked for P before measuring saw the table; the others may see 1.0.
    EXPECT_GT(factor[1], 1.5f);
}

}  // namespace
