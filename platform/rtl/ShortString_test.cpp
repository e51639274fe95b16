/*
 * Pins down truncation, zero fill, unsigned ordering and the length cap of ShortString.
 */
#include "platform/rtl/ShortString.h"

#include <gtest/gtest.h>

TEST(ShortString, KeepsTheFirstNBytesAndZeroFillsTheRest) {
    ShortString<3> s("abcdef");
    EXPECT_EQ(s.len, 3);
    EXPECT_EQ(s.Bytes(), QByteArray("abc"));
    // The shorter text overwrites "abc", so leftover b and c would show in the two bytes checked
    // below.
    s = QByteArrayView("x");
    EXPECT_EQ(s.Bytes(), QByteArray("x"));
    EXPECT_EQ(s.data[1], 0);
    EXPECT_EQ(s.data[2], 0);
}

TEST(ShortString, ComparesAsUnsignedBytesThenLength) {
    // 0xFC sorts after 'z' as an unsigned byte; a signed char compare gets this wrong.
    EXPECT_LT(ShortString<5>("z"), ShortString<5>("\xFC"));
    // Operands of different capacity compare by content, so N plays no part in the order.
    EXPECT_LT(ShortString<5>("ab"), ShortString<9>("abc"));
    EXPECT_EQ(ShortString<5>("ab"), ShortString<9>("ab"));
}

TEST(ShortString, ACorruptLengthByteIsCappedAtTheCapacity) {
    ShortString<4> s("abcd");
    s.len = 200;
    EXPECT_EQ(s.Length(), 4);
    EXPECT_EQ(s.Bytes(), QByteArray("abcd"));
}
