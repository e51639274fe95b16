/*
 * Checks the record helpers: bringing older extra records to the present layout, merging two
 * heads, turning record fields into plain values and looking up labels in a bit set. Each test
 * builds its own records, so their order does not matter. The unary plus in the expectations makes
 * a plain value of a field, so that the macro binds no reference to the field itself and a byte
 * prints as a number.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "cad/model/CAD.Definitions.h"

// Sizes and offsets are static_asserts in the header; these tests check behaviour.

TEST(CadDefinitions, ConvertExtraRecordMovesTheOldVariantPart) {
    uint8_t old[kCadExtraEntOldSize];
    // Steps of 7 give neighbouring bytes different values (1, 8, 15), so a copy shifted by one
    // byte shows up.
    for (int i = 0; i < kCadExtraEntOldSize; ++i) old[i] = uint8_t(i * 7 + 1);
    tCadExtraEnt dst;
    // The fill is not zero, so the zeros expected below must come from the conversion.
    std::memset(&dst, 0xEE, sizeof(dst));
    ConvertExtraRecord(dst, old, 3);
    const auto* b = reinterpret_cast<const uint8_t*>(&dst);
    EXPECT_EQ(+dst.col, old[0]);
    EXPECT_EQ(+dst.pat, old[1]);
    EXPECT_EQ(+dst.mark, old[2]);
    EXPECT_EQ(+dst.typ, old[3]);
    for (int i = 3; i < 43; ++i) EXPECT_EQ(b[i], 0) << i;  // SichtVonLinks .. res
    // The variant part moves up by 40 bytes: old byte 4 lands at 44, old byte 333 at 373. Both
    // loops leave out byte 43, the place of typ, which is checked above.
    for (int i = 44; i < 374; ++i) ASSERT_EQ(b[i], old[i - 40]) << i;
    for (int i = 374; i < 384; ++i) EXPECT_EQ(b[i], 0) << i;

    uint8_t current[kCadExtraEntSize];
    for (int i = 0; i < kCadExtraEntSize; ++i) current[i] = uint8_t(i);
    // Version 4 already has the present layout, so the bytes are taken over as they are.
    ConvertExtraRecord(dst, current, 4);
    EXPECT_EQ(std::memcmp(&dst, current, kCadExtraEntSize), 0);
}

TEST(CadDefinitions, OldPolygonKeepsFillFieldsButNoTexture) {
    tCadExtraEnt poly{};
    poly.typ = EXTRA_POLY;
    poly.filltype = 36;
    poly.fillralcolglass = 0x123456;
    // The old layout ends before spacerType.
    uint8_t old[kCadExtraEntOldSize] = {};
    std::memcpy(old + 4, reinterpret_cast<const uint8_t*>(&poly) + 44,
                offsetof(tCadExtraEnt, spacerType) - 44);
    old[3] = EXTRA_POLY;
    tCadExtraEnt dst;
    ConvertExtraRecord(dst, old, 2);
    EXPECT_EQ(+dst.filltype, 36);
    EXPECT_EQ(+dst.fillralcolglass, 0x123456u);
    EXPECT_EQ(+dst.spacerType, 0);
    EXPECT_EQ(+dst.TextureReference, 0u);
}

TEST(CadDefinitions, UnionOfHeadsTakesWiderBoundsAndFieldsOfB) {
    tCADRealHead a{-5, 2, 10, 3, 7, 1, 1};
    tCADRealHead b{-1, 1, 4, 9, 3, 5, 0};
    tCADRealHead r;
    UnionCadRealHead(a, b, r);
    EXPECT_EQ(+r.Min_X, -5);
    EXPECT_EQ(+r.Min_Y, 1);
    EXPECT_EQ(+r.Max_X, 10);
    EXPECT_EQ(+r.Max_Y, 9);
    EXPECT_EQ(+r.Anzahl, 3);
    EXPECT_EQ(+r.Version, 5);
    EXPECT_EQ(+r.Compressed, 0);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    tCADRealHead n{nan, nan, nan, nan, 0, 0, 0};
    // A NaN in the first head stays in the minima but gives way to the second head's value in the
    // maxima.
    UnionCadRealHead(n, b, r);
    EXPECT_TRUE(std::isnan(r.Min_X));
    EXPECT_TRUE(std::isnan(r.Min_Y));
    EXPECT_EQ(+r.Max_X, 4);
    EXPECT_EQ(+r.Max_Y, 9);
    UnionCadRealHead(a, b, b);  // result may alias an input
    EXPECT_EQ(+b.Min_X, -5);
    // b now spans -5 to 10 and 1 to 9.
    EXPECT_DOUBLE_EQ(CadRealHeadWidth(b), 15);
    EXPECT_DOUBLE_EQ(CadRealHeadHeight(b), 8);
}

TEST(CadDefinitions, RecordFieldsConvertToTheirValueTypes) {
    tCadExtraEnt e{};
    e.startp = tKoord{1.5, -2};
    const tKoord k = e.startp;
    EXPECT_EQ(+k.X, 1.5);
    EXPECT_EQ(+k.Y, -2);
    e.framename = QByteArray(40, 'x');  // cut to 30
    EXPECT_EQ(e.framename.Length(), 30);
    EXPECT_EQ(e.refinfo.Length(), 0);
    const ShortString<30> s = e.framename;
    EXPECT_EQ(s.Bytes(), QByteArray(30, 'x'));
    TGUID g = CreateGUID();
    e.typ = EXTRA_ELEVATION;
    e.Elevation.fGUID = g;
    EXPECT_TRUE(TGUID(e.Elevation.fGUID) == g);
    EXPECT_FALSE(e.Elevation.fGUID.IsEmpty());
    EXPECT_EQ(ElevationElementsOffset(e), 214);
    e.typ = EXTRA_CROSSSECTION;
    EXPECT_EQ(ElevationElementsOffset(e), 108);
    e.typ = EXTRA_POLY;
    EXPECT_EQ(ElevationElementsOffset(e), 0);
}

TEST(CadDefinitions, LabelSetBits) {
    const TLTSet set = (1u << label_GlNummer) | (1u << label_Insertion_Text);
    EXPECT_TRUE(LabelInfoInSet(set, label_GlNummer));
    EXPECT_TRUE(LabelInfoInSet(set, 31));
    EXPECT_FALSE(LabelInfoInSet(set, label_GrundProf));
    // Shifting a 32-bit value by 32 is undefined in C++, so this number needs an answer without
    // the shift.
    EXPECT_FALSE(LabelInfoInSet(set, 32));
    EXPECT_EQ(int(label_Insertion_Text), 31);
    EXPECT_EQ(int(cs25), 28);
    EXPECT_EQ(int(bereich_einbauskizze), 11);
}
