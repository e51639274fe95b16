#include "foundation/HashCode.h"

#include <gtest/gtest.h>

TEST(HashCodeText, MatchesPublishedFnv1a64Values) {
    // Vectors of the FNV reference test suite.
    EXPECT_EQ(HashCodeValue(u""), 0xCBF29CE484222325ull);
    EXPECT_EQ(HashCodeValue(u"a"), 0xAF63DC4C8601EC8Cull);
    EXPECT_EQ(HashCodeValue(u"foobar"), 0x85944171F73967E8ull);
    EXPECT_EQ(HashCodeValue(u"abc"), 0xE71FA2190541574Bull);
}

TEST(HashCodeText, WritesFourBase41Groups) {
    EXPECT_EQ(HashCodeText(u"abc"), QStringLiteral("2CDXW05SO48Z"));
    EXPECT_EQ(HashCodeText(u""), QStringLiteral("IE515KP[NH2V"));
    // A zero word gives "000"; 65535 is the largest group, "+" is digit 40.
    EXPECT_EQ(HashCodeOfValue(0), QStringLiteral("000000000000"));
    EXPECT_EQ(HashCodeOfValue(0xFFFF), QStringLiteral("H+(000000000"));
}

TEST(HashCodeText, HashesUtf8BytesAndIsCaseSensitive) {
    EXPECT_NE(HashCodeText(u"abc"), HashCodeText(u"ABC"));
    // Ä is C3 84 in UTF-8: hash of the two bytes, not of the one UTF-16 unit.
    uint64_t h = 0xCBF29CE484222325ull;
    for (uint8_t b : {0xC3, 0x84}) h = (h ^ b) * 0x100000001B3ull;
    EXPECT_EQ(HashCodeValue(u"\u00C4"), h);
}
