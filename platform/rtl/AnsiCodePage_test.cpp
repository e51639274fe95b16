/*
 * Checks the code page conversion in both directions: all 256 bytes through text and back, single
 * pairs from the remapped row and around it, and characters that have no byte.
 */
#include "platform/rtl/AnsiCodePage.h"

#include <gtest/gtest.h>

TEST(AnsiCodePage, EveryByteSurvivesARoundTrip) {
    QByteArray all;
    for (int i = 0; i < 256; ++i) all.append(static_cast<char>(i));
    EXPECT_EQ(TextToAnsiBytes(AnsiBytesToText(all)), all);
}

TEST(AnsiCodePage, MapsTheWindowsRowAndPassesUndefinedBytes) {
    const struct {
        uint8_t byte;
        char16_t ch;
    } cases[] = {{0x80, 0x20AC}, {0x81, 0x0081}, {0x8A, 0x0160}, {0x8D, 0x008D}, {0x9F, 0x0178},
                 {0x9D, 0x009D}, {0xE4, 0x00E4}, {0xFC, 0x00FC}, {0x41, 0x0041}};
    for (const auto& c : cases) {
        EXPECT_EQ(AnsiByteToChar(c.byte), c.ch) << int(c.byte);
        uint8_t b = 0;
        EXPECT_TRUE(CharToAnsiByte(c.ch, b));
        EXPECT_EQ(b, c.byte);
    }
}

TEST(AnsiCodePage, CharactersOutsideTheCodePageBecomeTheDefaultByte) {
    uint8_t b;
    EXPECT_FALSE(CharToAnsiByte(0x0100, b));  // A with macron: no best-fit guessing
    EXPECT_FALSE(CharToAnsiByte(0x0080, b));  // C1 control that 1252 puts the euro on
    // The literal is split because a hex escape takes in the hex digits that follow it, so "\x80b"
    // would be read as one escape and not as the euro byte and a b.
    EXPECT_EQ(TextToAnsiBytes(u"a\u05D0\u20ACb"), QByteArray("a?\x80"
                                                             "b"));
}
