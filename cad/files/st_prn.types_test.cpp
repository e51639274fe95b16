/*
 * Checks the colour code lookup and the default preset, with and without colours. The preset is
 * filled with junk first, so a field left unset by the defaults shows up as a mismatch.
 */
#include <gtest/gtest.h>

#include "cad/files/st_prn.types.h"
#include "cad/model/paldef.h"

TEST(PrintPresets, PenIndexOfColourCodes) {
    // Codes 0 and 36 are not in the table and fall back to pen 1, the same answer as for code 24.
    const struct {
        int code;
        int pen;
    } cases[] = {{24, 1}, {26, 2}, {30, 4}, {25, 5}, {31, 8}, {35, 11}, {0, 1}, {36, 1}};
    for (const auto& c : cases) EXPECT_EQ(PrnVorPenIndex(c.code), c.pen) << c.code;
}

TEST(PrintPresets, Defaults) {
    for (bool colours : {true, false}) {
        tStPrnVor pv;
        std::memset(&pv, 0xCC, sizeof(pv));
        InitDefaultPrnVor(colours, pv);
        // The unary plus makes a copy, because the macros take references and packed fields may be
        // misaligned.
        EXPECT_EQ(+pv.WinPaperConst, 9);
        EXPECT_EQ(+pv.Orientation, Orientation_Auto);
        EXPECT_EQ(+pv.Mstb1, -1.0f);
        EXPECT_EQ(+pv.BemExtra, colours ? 0 : 1);
        EXPECT_EQ(pv.Name.Length(), 0);
        // Indexed by pen: code 24 is pen 1 with 40, code 25 is pen 5 with 50.
        const int fill[9] = {100, 40, 30, 30, 100, 50, 100, 50, 100};
        for (int i = 0; i <= 8; ++i) {
            EXPECT_EQ(+pv.Lnthick[i], 0.1f);
            EXPECT_EQ(+pv.LnthickPoly[i], 0.1f);
            EXPECT_EQ(+pv.fillintPoly[i], fill[i]) << i;
            const int code = i == 0 ? -1 : PrnVorColorCodes[i - 1];
            TColor expected = i == 0 ? 0 : GetPaletteColor(int16_t(code));
            if (!colours && (i == 4 || i == 6)) expected = 0;
            EXPECT_EQ(+pv.Farbe[i], expected) << i;
            EXPECT_EQ(+pv.FarbePoly[i], expected) << i;
        }
        if (!colours) continue;
        EXPECT_NE(+pv.Farbe[4], 0u);  // palette 30 is not black
        for (int i = 9; i <= 32; ++i) {
            EXPECT_EQ(+pv.Lnthick[i], 0.0f);
            EXPECT_EQ(+pv.Farbe[i], 0u);
            EXPECT_EQ(+pv.fillintPoly[i], 0);
        }
        EXPECT_EQ(+pv.PlaceableArea.TopMargin, 0.0f);
        EXPECT_TRUE(IsBufferZero(pv.reserve, sizeof(pv.reserve)));
        EXPECT_TRUE(IsBufferZero(pv.Schriftfeld, sizeof(pv.Schriftfeld)));
    }
}
