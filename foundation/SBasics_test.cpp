/*
 * Pins down the exact results of the text, number, date and Base64 helpers, including how they
 * treat malformed, oversized and empty input. Larger groups run through tables whose rows pair an
 * input with the expected value and, for the Try readers, whether the text must be accepted; a
 * failing row names its input in the message. Tests that depend on the decimal separator change
 * the shared format settings through a scoped guard, so the previous settings return even when an
 * assertion leaves the test early. Several readers look alike but differ in strictness, and the
 * tables record those differences.
 */
#include "foundation/SBasics.h"

#include <gtest/gtest.h>

#include <cmath>

#include "foundation/LenientInt.h"
#include "platform/rtl/FormatSettings.h"

namespace {
// Runs a test under a decimal separator, restoring the settings afterwards.
class WithDecimalSeparator {
public:
    explicit WithDecimalSeparator(char sep) {
        TFormatSettings s = FormatSettings();
        s.DecimalSeparator = QLatin1Char(sep);
        // SetFormatSettings answers the settings it replaces, so one call both installs the
        // changed copy and yields what the destructor must put back. The other fields keep their
        // current values.
        fSaved = SetFormatSettings(s);
    }
    ~WithDecimalSeparator() { SetFormatSettings(fSaved); }

private:
    TFormatSettings fSaved;
};

// Takes ints because byte values such as 0xC3 in a braced list would be a narrowing error where
// char is signed; the cast keeps the bit pattern.
QByteArray ShortBytes(std::initializer_list<int> bytes) {
    QByteArray r;
    for (int b : bytes) r.append(static_cast<char>(b));
    return r;
}
}  // namespace

TEST(SBasicsTrim, BlanksOnlyMeanCharacter32) {
    // The tab stops trimming on the right: only the last blank goes, and the blank before the tab
    // stays.
    EXPECT_EQ(TrimBlanks(u"  a b \t "), QStringLiteral("a b \t"));
    EXPECT_EQ(TrimLeftBlanks(u"  a "), QStringLiteral("a "));
    EXPECT_EQ(CollapseBlanks(u"  a   b  c "), QStringLiteral("a b c"));
    EXPECT_EQ(TrimBlanksAnsi("  x  "), QByteArray("x"));
    EXPECT_EQ(TrimBlanksShort(TShortString(" y ")).Bytes(), QByteArray("y"));
    EXPECT_EQ(RemoveBlanksAnsi(" a b "), QByteArray("ab"));
    // 0x1D is removed but 0x1E stays. The literals are split because a following b would otherwise
    // be read as another hex digit of the escape.
    EXPECT_EQ(RemoveControlChars(QStringLiteral("a\x01\x1D\x1E"
                                                "b")),
              QStringLiteral("a\x1E"
                             "b"));
    EXPECT_EQ(RemoveControlCharsKeepBreaks(QStringLiteral("a\t\r\n\x1F"
                                                          "b")),
              QStringLiteral("a\t\r\nb"));
}

TEST(SBasicsCase, UpperCasesUtf8AndDosBytesInPlace) {
    // UTF-8 ä (C3 A4), DOS ä (84), DOS ü (81), ASCII; ß has no one-character upper case.
    TShortString s(ShortBytes({'a', 0xC3, 0xA4, 0x84, 0x81, 'z', 0xC3, 0x9F}));
    // The string mixes encodings, so a valid UTF-8 pair must be recognised before single bytes are
    // treated as DOS characters. C3 A4 becomes C3 84 as a pair, while the lone 84 becomes 8E and
    // 81 becomes 9A. The length never changes.
    UpperCaseShortString(s);
    EXPECT_EQ(s.Bytes(), ShortBytes({'A', 0xC3, 0x84, 0x8E, 0x9A, 'Z', 0xC3, 0x9F}));
    // A truncated sequence at the end is left to the byte rules.
    EXPECT_EQ(UpperCaseShortStringConst(TShortString(ShortBytes({'b', 0xC3}))).Bytes(),
              ShortBytes({'B', 0xC3}));
    EXPECT_EQ(UpperTrimDos(ShortBytes({' ', 'a', 0x94, ' '})), ShortBytes({'A', 0x99}));
    // 302 bytes go in and 254 come out: the text is cut to 255 bytes first and then loses its
    // leading blank. Trimming before cutting would give 255.
    EXPECT_EQ(UpperTrimAnsi(QByteArray(" x") + QByteArray(300, 'y')).size(), 254);
    EXPECT_EQ(UpperTrim(QString::fromUtf8(" straße ")), QString::fromUtf8("STRAßE"));
    EXPECT_TRUE(SameTextCase(QString::fromUtf8("Tür"), QString::fromUtf8("TÜR"), true));
    EXPECT_FALSE(SameTextCase(QString::fromUtf8("Tür"), QString::fromUtf8("TÜR"), false));
}

TEST(SBasicsNumbers, IntegerReaders) {
    // Leading blanks are accepted, trailing ones are not. Hex may fill all 32 bits, so $FFFFFFFF
    // reads as -1, while $100000000 needs a 33rd bit and fails. Decimal text must fit the signed
    // range. The x prefix counts only directly after the sign, which is why 00x1 fails.
    const struct {
        const char16_t* text;
        bool ok;
        int32_t value;
    } cases[] = {
        {u" 42", true, 42},        {u"42 ", false, 0},
        {u"-17", true, -17},       {u"+8", true, 8},
        {u"$1F", true, 31},        {u"-$10", true, -16},
        {u"$FFFFFFFF", true, -1},  {u"$100000000", false, 0},
        {u"0x10", true, 16},       {u"-0X1f", true, -31},
        {u"x10", true, 16},        {u"0x", false, 0},
        {u"00x1", false, 0},       {u"2147483647", true, INT32_MAX},
        {u"2147483648", false, 0}, {u"-2147483648", true, INT32_MIN},
        {u"", false, 0},           {u"-", false, 0},
        {u"1,0", false, 0},        {u"12a", false, 0},
        {u"\u0661", false, 0},  // Arabic-Indic digit one
    };
    for (const auto& c : cases) {
        int32_t v = 0;
        EXPECT_EQ(TryTextToInt(c.text, v), c.ok) << QString::fromUtf16(c.text).toStdString();
        if (c.ok) {
            EXPECT_EQ(v, c.value) << QString::fromUtf16(c.text).toStdString();
        }
        // The variant without a success flag answers 0 for unreadable text, so its callers cannot
        // tell that from a real zero.
        EXPECT_EQ(TextToInt(c.text), c.ok ? c.value : 0);
    }
    int64_t v64 = 0;
    EXPECT_TRUE(TryTextToInt64(u"-9223372036854775808", v64));
    EXPECT_EQ(v64, INT64_MIN);
    EXPECT_FALSE(TryTextToInt64(u"9223372036854775808", v64));
    // 4294967297 is 2^32 + 1; reading it in 64 bits and keeping the low 32 leaves 1, where
    // TryTextToInt refuses numbers of that size.
    EXPECT_EQ(TextToIntVia64(u"4294967297"), 1);
    // Narrow readers cut to their low bits without failing.
    uint8_t b = 0;
    // 257 is 256 + 1, so the low byte is 1. Success here does not mean that the number fitted the
    // type.
    EXPECT_TRUE(TryTextToByte(u"257", b));
    EXPECT_EQ(b, 1);
    int16_t sm = 0;
    EXPECT_TRUE(TryTextToSmallInt(u"65535", sm));
    EXPECT_EQ(sm, -1);
}

TEST(SBasicsNumbers, LenientReaderTakesTheNumberTheTextStartsWith) {
    // Reading stops at the first character that does not belong to the number, and without digits
    // the result is 0. Decimal overflow clamps the magnitude before the sign is applied, so the
    // negative limit is -INT64_MAX, one above INT64_MIN. Hex overflow does not clamp: eighteen F
    // digits give -1.
    const struct {
        const char16_t* text;
        int64_t value;
    } cases[] = {
        {u"12abc", 12},
        {u"  -7 items", -7},
        {u"+3", 3},
        {u"12,5", 12},
        {u"$1Fg", 31},
        {u"-0x10", -16},
        {u"0x", 0},
        {u"$", 0},
        {u"abc", 0},
        {u"", 0},
        {u"-", 0},
        {u"99999999999999999999", INT64_MAX},
        {u"-99999999999999999999", -INT64_MAX},
        {u"$FFFFFFFFFFFFFFFFFF", -1},
        {u"\u0661", 0},  // Arabic-Indic digit one
    };
    for (const auto& c : cases)
        EXPECT_EQ(LenientInt64(c.text), c.value) << QString::fromUtf16(c.text).toStdString();
    EXPECT_EQ(LenientInt(u"4294967297x"), 1) << "the low 32 bits";
}

TEST(SBasicsNumbers, HexReader) {
    // Unlike the integer readers, this one takes empty text and a lone $ as 0, allows a trailing h
    // (1Ah is 16 + 10 = 26) and refuses values above INT32_MAX instead of wrapping to negative.
    // The two rows with leading zeros differ only in length: 15 digits pass, 16 fail although the
    // value is still 1.
    const struct {
        const char16_t* text;
        bool ok;
        int32_t value;
    } cases[] = {
        {u"", true, 0},
        {u"$ff", true, 255},
        {u"1Ah", true, 26},
        {u"$7FFFFFFF", true, INT32_MAX},
        {u"80000000", false, 0},
        {u"000000000000001", true, 1},
        {u"0000000000000001", false, 0},
        {u"1,5", false, 0},
        {u" 1", false, 0},
        {u"$", true, 0},
        {u"G", false, 0},
    };
    for (const auto& c : cases) {
        // Starting from -99 shows that a successful read really stores its result, which matters
        // for the rows that expect 0.
        int32_t v = -99;
        EXPECT_EQ(TryHexTextToInt(c.text, v), c.ok) << QString::fromUtf16(c.text).toStdString();
        if (c.ok) {
            EXPECT_EQ(v, c.value) << QString::fromUtf16(c.text).toStdString();
        }
    }
}

TEST(SBasicsNumbers, DecimalReadersTakeCommaForPointWhateverTheLocale) {
    // A comma is read as a decimal point, not as a grouping sign, so 1.234,5 holds two points and
    // fails. Overflow (1e400) is a failure, but underflow (1e-400) succeeds with 0.
    const struct {
        const char16_t* text;
        bool ok;
        double value;
    } cases[] = {
        {u"12,5", true, 12.5},   {u"12.5", true, 12.5}, {u"1.234,5", false, 0},
        {u" -1e3", true, -1000}, {u"2E-2", true, 0.02}, {u".5", true, 0.5},
        {u"5.", true, 5},        {u"1e", false, 0},     {u"1 ", false, 0},
        {u"", false, 0},         {u".", false, 0},      {u"inf", false, 0},
        {u"1e400", false, 0},    {u"1e-400", true, 0},  {u"+3", true, 3},
    };
    for (char sep : {',', '.'}) {
        // Lives for one pass of the loop, so the settings are restored before the next separator
        // is installed. Both passes must give the same results.
        WithDecimalSeparator locale(sep);
        for (const auto& c : cases) {
            double v = -99;
            EXPECT_EQ(TryTextToDouble(c.text, v), c.ok) << QString::fromUtf16(c.text).toStdString();
            if (c.ok) {
                EXPECT_DOUBLE_EQ(v, c.value) << QString::fromUtf16(c.text).toStdString();
            }
            EXPECT_DOUBLE_EQ(TextToDouble(c.text), c.ok ? c.value : 0);
        }
    }
    float f = 0;
    // 1e39 fits a double but exceeds the largest float, about 3.4e38, so it must fail rather than
    // become infinity.
    EXPECT_FALSE(TryTextToSingle(u"1e39", f));
    // Once a comma is present the points count as thousands separators and are dropped, giving
    // 1234.5; TryTextToDouble refuses the same text.
    EXPECT_TRUE(TryGermanTextToSingle(u"1.234,5", f));
    EXPECT_FLOAT_EQ(f, 1234.5f);
    EXPECT_TRUE(TryGermanTextToSingle(u"1.5", f));  // no comma: the point is a decimal point
    EXPECT_FLOAT_EQ(f, 1.5f);
}

TEST(SBasicsNumbers, FixedWidthWriters) {
    // The width covers the integer part with its sign, not the whole text: 3.25 at width 5 is four
    // blanks, the 3 and then .25. Decimals of -2 write two places but leave them out for a whole
    // number. Halves round away from zero, so 2.5 gives 3 and -1.0625 gives -1.063.
    const struct {
        int width, decimals;
        double value;
        const char* text;
    } cases[] = {
        {5, -2, 3.0, "    3"}, {5, -2, 3.25, "    3.25"},  {0, 2, 2.5, "2.50"},
        {1, 1, 0.05, "0.1"},   {1, 1, -0.05, "-0.1"},      {3, 0, 2.5, "  3"},
        {0, 0, -2.5, "-3"},    {3, 3, -1.0625, " -1.063"}, {0, 2, 123456.789, "123456.79"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FloatToTextWidth(c.width, c.decimals, c.value), QString::fromLatin1(c.text))
            << c.width << " " << c.decimals << " " << c.value;
    // Zeros simply take the place of the padding blanks, so they stand in front of the minus sign.
    // A number longer than the width is not cut.
    EXPECT_EQ(FloatToTextZeroPadded(4, 1, -3.5), QStringLiteral("00-3.5"));
    EXPECT_EQ(IntToTextZeroPadded(-5, 4), QStringLiteral("00-5"));
    EXPECT_EQ(IntToTextZeroPadded(123, 2), QStringLiteral("123"));
    // Values beyond 64-bit scaling keep every digit; only infinities cannot be written.
    EXPECT_EQ(FloatToTextWidth(0, 12, 1e7), QStringLiteral("10000000.000000000000"));
    EXPECT_EQ(FloatToTextWidth(0, 2, -1e20), QStringLiteral("-100000000000000000000.00"));
    // A 1 and 300 more digits. Only the length is compared because 1e300 has no exact double, so
    // the digits written are not all zeros.
    EXPECT_EQ(FloatToTextWidth(0, 0, 1e300).size(), 301);
    EXPECT_THROW(FloatToTextWidth(0, 2, HUGE_VAL), ERangeError);
}

TEST(SBasicsNumbers, LocaleWritersAndTrailingZeros) {
    {
        WithDecimalSeparator locale(',');
        // Trailing zeros go first, and the separator follows when nothing is left behind it: 2,50
        // becomes 2,5 but 2,00 becomes 2.
        EXPECT_EQ(FloatToTextTrimmed(0, 2, false, 0, 2.50), QStringLiteral("2,5"));
        EXPECT_EQ(FloatToTextTrimmed(0, 2, false, 0, 2.00), QStringLiteral("2"));
        EXPECT_EQ(FloatToText(4, 1, false, 0, 0.000001), QStringLiteral("   0,0"));
        EXPECT_EQ(ByteSizeToText(true, 1536), QStringLiteral("1,5 Kilobyte"));
    }
    WithDecimalSeparator locale('.');
    // Units step by 1024, so 1536 bytes are 1.5 KB. Zero is written without decimals, and a size
    // of 1023 becomes <1 KB instead of being rounded up.
    EXPECT_EQ(ByteSizeToText(false, 1536), QStringLiteral("1.5 KB"));
    EXPECT_EQ(ByteSizeToText(true, 0), QStringLiteral("0 Kilobyte"));
    EXPECT_EQ(ByteSizeToText(false, 1023), QStringLiteral("<1 KB"));
    EXPECT_EQ(ByteSizeToText(false, 3 * 1048576), QStringLiteral("3.0 MB"));
    // The cast comes before the shift because 5 << 30 does not fit a 32-bit int.
    EXPECT_EQ(ByteSizeToText(true, int64_t(5) << 30), QStringLiteral("5.0 Gigabyte"));
    // Zeros are removed only behind a separator, so 100 keeps its own. Comma and point both count
    // as one, whatever the current setting, as 7,000 shows under the point.
    EXPECT_EQ(RemoveTrailingZeros(u" 100 "), QStringLiteral("100"));
    EXPECT_EQ(RemoveTrailingZeros(u"10.0500"), QStringLiteral("10.05"));
    EXPECT_EQ(RemoveTrailingZeros(u"7,000"), QStringLiteral("7"));
}

TEST(SBasicsNumbers, FractionTexts) {
    // A positive denominator is fixed and never reduced: -1.5 in sixteenths is -1 8/16. A negative
    // one sets the largest denominator and reduces, padding both parts to two places, so 1.25
    // gives 1/ 4. Zero looks for a simple fraction without padding. Rounding may carry into the
    // whole number: .999 * 16 rounds to 16/16, so 2.999 becomes 3.
    const struct {
        int denominator;
        double value;
        const char* text;
    } cases[] = {
        {16, 3.3125, "3  5/16"}, {16, 3.95, "3 15/16"}, {16, 0.000001, "0"}, {16, 2.999, "3"},
        {16, -1.5, "-1  8/16"},  {0, 0.5, "1/2"},       {0, 2.75, "2 3/4"},  {0, 3, "3"},
        {-16, 1.25, "1  1/ 4"},  {0, 6e19, "NAN"},      {-10, 0.4, " 2/ 5"},  // no false halving of
                                                                              // an odd maximum
    };
    for (const auto& c : cases)
        EXPECT_EQ(FloatToText(0, 0, true, c.denominator, c.value), QString::fromLatin1(c.text))
            << c.denominator << " " << c.value;
}

TEST(SBasicsTexts, TokensAndJoins) {
    // Tokens count from 1. By default the leading blank of a token is dropped and the trailing one
    // kept; passing true keeps both.
    EXPECT_EQ(GetToken(QLatin1Char(';'), 2, u"a; b ;c"), QStringLiteral("b "));
    EXPECT_EQ(GetToken(QLatin1Char(';'), 2, u"a; b ;c", true), QStringLiteral(" b "));
    EXPECT_EQ(GetToken(QLatin1Char(';'), 3, u"a; b ; c"), QStringLiteral(" c"));  // the rest as is
    EXPECT_EQ(GetToken(QLatin1Char(';'), 2, u"a;;c"), QString());
    // An index past the end answers the same empty text as an empty token, so callers that must
    // tell them apart need TokenCount.
    EXPECT_EQ(GetToken(QLatin1Char(';'), 4, u"a;b"), QString());
    EXPECT_EQ(TokenCount(QLatin1Char(';'), u""), 0);
    EXPECT_EQ(TokenCount(QLatin1Char(';'), u"a;;"), 3);
    EXPECT_EQ(JoinWithSeparator(QString(), QStringLiteral("b"), QStringLiteral(", ")),
              QStringLiteral("b"));
    EXPECT_EQ(JoinWithSeparator(QStringLiteral("a"), QStringLiteral("b"), QStringLiteral(", ")),
              QStringLiteral("a, b"));
    TStringList list;
    list.Add(QStringLiteral("alpha"));
    list.Add(QStringLiteral("beta"));
    // A limit of 0 means no limit. Otherwise the joined text is cut to that length, and the dots
    // count towards it: alpha... is exactly 8 characters.
    EXPECT_EQ(JoinStringList(QStringLiteral(","), list, 0, true), QStringLiteral("alpha,beta"));
    EXPECT_EQ(JoinStringList(QStringLiteral(","), list, 8, false), QStringLiteral("alpha,be"));
    EXPECT_EQ(JoinStringList(QStringLiteral(","), list, 8, true), QStringLiteral("alpha..."));
    EXPECT_EQ(PadRightText(u"abc", 5), QStringLiteral("abc  "));
    // Padding also cuts, so the result has exactly the requested width.
    EXPECT_EQ(PadRightText(u"abcdef", 2), QStringLiteral("ab"));
    EXPECT_EQ(PadRightAnsi("ab", 3), QByteArray("ab "));
    EXPECT_EQ(PadLeftText(u"7", 3), QStringLiteral("  7"));
    // Padded to the length of NEIN, so both answers take four characters.
    EXPECT_EQ(BoolToJaNein(true), QStringLiteral("JA  "));
    EXPECT_EQ(BoolToJaNein(false), QStringLiteral("NEIN"));
}

TEST(SBasicsTexts, SplitToShortStringsKeepsCharactersWhole) {
    // A character longer than the maximum stands alone rather than being cut.
    const auto pieces = SplitToShortStrings(QString::fromUtf8("aüb😀c"), 3);
    // Lengths count UTF-8 bytes: a (1) and ü (2) fill the first piece, b stays alone because the
    // emoji needs 4 bytes, and the emoji exceeds the limit of 3 by itself. The assertion stops the
    // test before the indexing below could run past the end.
    ASSERT_EQ(pieces.size(), 4u);
    EXPECT_EQ(pieces[0].Bytes(), QByteArray("a\xC3\xBC"));
    EXPECT_EQ(pieces[1].Bytes(), QByteArray("b"));
    EXPECT_EQ(pieces[2].Bytes(), QByteArray("\xF0\x9F\x98\x80"));
    EXPECT_EQ(pieces[3].Bytes(), QByteArray("c"));
    EXPECT_TRUE(SplitToShortStrings(u"", 10).empty());
    // A short string holds at most 255 bytes, so a larger maximum is capped: 600 splits into 255,
    // 255 and 90.
    EXPECT_EQ(SplitToShortStrings(QString(600, QLatin1Char('x')), 1000).size(), 3u);
}

TEST(SBasicsTexts, Replacements) {
    EXPECT_EQ(ReplaceCharByText(u"a-b-c", QLatin1Char('-'), QStringLiteral("--")),
              QStringLiteral("a--b--c"));
    // A replacement can take part in the next match: xaaa becomes xaa and then xa. A plain single
    // pass would stop at xaa.
    EXPECT_EQ(ReplaceAllWide(QStringLiteral("xaaa"), QStringLiteral("aa"), QStringLiteral("a")),
              QStringLiteral("xa"));
    // Stops once the next occurrence lies before the last replacement.
    EXPECT_EQ(ReplaceAllWide(QStringLiteral("bab"), QStringLiteral("ab"), QStringLiteral("a")),
              QStringLiteral("ba"));
    EXPECT_EQ(ReplaceAllWide(QStringLiteral("abab"), QStringLiteral("b"), QStringLiteral("ab")),
              QStringLiteral("aabaab"));  // would never end if searched from the start
    EXPECT_EQ(DoubleAmpersands(u"A&B&"), QStringLiteral("A&&B&&"));
}

TEST(SBasicsTexts, CompareNatural) {
    // Runs of digits compare by value, so 9 comes before 10 and x01 equals x1; letters compare
    // without case. The last row exceeds 64 bits, so digit runs must not be converted to a
    // built-in integer.
    const struct {
        const char16_t *a, *b;
        int sign;
    } cases[] = {
        {u"item9", u"item10", -1},
        {u"Item10", u"item10", 0},
        {u"a", u"", 1},
        {u"", u"ab", -1},
        {u"9", u"a", -1},
        {u"x01", u"x1", 0},
        {u"x1", u"x1a", -1},
        {u"b", u"A", 1},
        {u"n99999999999999999999", u"n100000000000000000000", -1},
    };
    for (const auto& c : cases) {
        const int r = CompareNatural(c.a, c.b);
        // Reduced to its sign, since the size of the result is not part of what callers may rely
        // on.
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << QString::fromUtf16(c.a).toStdString() << " "
                                             << QString::fromUtf16(c.b).toStdString();
    }
}

TEST(SBasicsTexts, ParseFractionText) {
    int32_t w, d, n;
    QString suffix, prefix;
    // Mind the order of the output arguments: whole number, denominator, suffix, prefix,
    // numerator. Outer blanks are dropped, but the prefix keeps the blank before the number.
    EXPECT_TRUE(ParseFractionText(u" ca. 3 5 / 16\" ", w, d, suffix, prefix, n));
    EXPECT_EQ(w, 3);
    EXPECT_EQ(n, 5);
    EXPECT_EQ(d, 16);
    EXPECT_EQ(prefix, QStringLiteral("ca. "));
    EXPECT_EQ(suffix, QStringLiteral("\""));
    // The variables still hold the previous results, so the whole number must be written as 0 even
    // when the text has none.
    EXPECT_TRUE(ParseFractionText(u"7/8", w, d, suffix, prefix, n));
    EXPECT_EQ(w, 0);
    EXPECT_EQ(n, 7);
    // A zero denominator, a text without a slash and parts that are not digits are all refused.
    EXPECT_FALSE(ParseFractionText(u"1/0", w, d, suffix, prefix, n));
    EXPECT_FALSE(ParseFractionText(u"3.5", w, d, suffix, prefix, n));
    EXPECT_FALSE(ParseFractionText(u"a/b", w, d, suffix, prefix, n));
}

TEST(SBasicsTexts, FixedArrays) {
    char16_t wide[4];
    // The second argument is the highest index, not the size: 3 describes an array of four. Unused
    // elements are filled with zero, and a fifth character throws.
    TextToWideArray(wide, 3, u"ab");
    EXPECT_EQ(WideArrayToText(wide, 3), QStringLiteral("ab"));
    EXPECT_EQ(wide[3], 0);
    TextToWideArray(wide, 3, u"abcd");  // count + 1 characters still fit
    EXPECT_EQ(WideArrayToText(wide, 4), QStringLiteral("abcd"));
    EXPECT_THROW(TextToWideArray(wide, 3, u"abcde"), ERangeError);
    char bytes[4] = {'x', 'x', 'x', 'x'};
    // The byte version cuts text that is too long instead of throwing. It clears the rest of the
    // array too, so nothing of abcd survives the shorter text below.
    ShortStringToCharArray(bytes, 3, ShortString<10>("abcdef"));
    EXPECT_EQ(QByteArray(bytes, 4), QByteArray("abcd"));
    ShortStringToCharArray(bytes, 3, ShortString<10>("a"));
    EXPECT_EQ(QByteArray(bytes, 4), QByteArray("a\0\0\0", 4));
    // The low byte comes first.
    EXPECT_EQ(MakeWordOf(0x34, 0x12), 0x1234);
    QString path, name, ext;
    // Only the last dot of the file name starts the extension; the dot in the directory b.c does
    // not count. The path keeps its final slash and the extension its dot.
    SplitFileName(QStringLiteral("/a/b.c/file.tar.gz"), path, name, ext);
    EXPECT_EQ(path, QStringLiteral("/a/b.c/"));
    EXPECT_EQ(name, QStringLiteral("file.tar"));
    EXPECT_EQ(ext, QStringLiteral(".gz"));
    EXPECT_EQ(ExpandPath(QStringLiteral("/a/./b/../c")), QStringLiteral("/a/c"));
}

TEST(SBasicsDates, IsoAndGermanTexts) {
    const TDateTime dt = EncodeDateTime(2024, 2, 29, 7, 5, 9, 0);
    EXPECT_EQ(DateTimeToIsoText(dt), QStringLiteral("2024-02-29 07:05:09"));
    // This writer keeps the time even at midnight, while the German writer and
    // DateTimeToIsoDateText leave it out then. Years are padded to four digits.
    EXPECT_EQ(DateTimeToIsoText(EncodeDate(2024, 3, 1)), QStringLiteral("2024-03-01 00:00:00"));
    EXPECT_EQ(DateTimeToGermanText(dt), QStringLiteral("29.02.2024 07:05:09"));
    EXPECT_EQ(DateTimeToGermanText(EncodeDate(999, 1, 2)), QStringLiteral("02.01.0999"));
    EXPECT_EQ(DateTimeToIsoDateText(EncodeDate(2024, 3, 1)), QStringLiteral("2024-03-01"));
    EXPECT_EQ(DateTimeToIsoDateText(dt), QStringLiteral("2024-02-29 07:05:09"));
    // One-digit months and days are accepted. Failure is reported as 0, both for a day that does
    // not exist and for another order of the parts.
    EXPECT_DOUBLE_EQ(IsoTextToDate(u"2024-02-29"), EncodeDate(2024, 2, 29));
    EXPECT_DOUBLE_EQ(IsoTextToDate(u"2024-2-3"), EncodeDate(2024, 2, 3));
    EXPECT_EQ(IsoTextToDate(u"2023-02-29"), 0);
    EXPECT_EQ(IsoTextToDate(u"29.02.2024"), 0);
}

TEST(SBasicsDates, TryIsoTextToDateTime) {
    // The time is required here, unlike in IsoTextToDate, and hour 24 is refused. Extra blanks
    // around and between the two parts do not matter.
    const struct {
        const char16_t* text;
        bool ok;
        TDateTime value;
    } cases[] = {
        {u"2024-02-29 07:05:09", true, EncodeDateTime(2024, 2, 29, 7, 5, 9, 0)},
        {u"  2024-02-29    07:05:09 ", true, EncodeDateTime(2024, 2, 29, 7, 5, 9, 0)},
        {u"2023-02-29 00:00:00", false, 0},  // no such day: a failed reading, not an exception
        {u"2024-02-29 24:00:00", false, 0},
        {u"2024-02-29", false, 0},
        {u"2024-02-x 00:00:00", false, 0},
        {u"", false, 0},
    };
    for (const auto& c : cases) {
        TDateTime v = -1;
        EXPECT_EQ(TryIsoTextToDateTime(c.text, v), c.ok)
            << QString::fromUtf16(c.text).toStdString();
        if (c.ok) {
            // TDateTime counts in days, so 1e-9 is about 0.09 milliseconds: enough for
            // floating-point noise, far too little to hide a wrong second.
            EXPECT_NEAR(v, c.value, 1e-9);
        }
    }
    // Round trip through the writer.
    const TDateTime dt = EncodeDateTime(1999, 12, 31, 23, 59, 58, 0);
    TDateTime back = 0;
    ASSERT_TRUE(TryIsoTextToDateTime(DateTimeToIsoText(dt), back));
    EXPECT_NEAR(back, dt, 1e-9);
}

TEST(SBasicsBase64, LinesOf76AndLenientDecoding) {
    // 103 bytes make 35 groups of three, the last one padded, hence 140 characters: one line of 76
    // and one of 64. Finding exactly two lines also shows that no line break follows the last one.
    // The zero byte checks that the data is not treated as a terminated string.
    const QByteArray data = QByteArray::fromHex("00ff10") + QByteArray(100, 'x');
    const QString text = MimeEncodeBytes(data);
    const QStringList lines = text.split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0].size(), 76);
    EXPECT_EQ(QString(lines.join(QString())), QString::fromLatin1(data.toBase64()));
    EXPECT_EQ(MimeDecodeBytes(text), data);
    // Characters outside the Base64 alphabet are skipped, so this reads as TWFu.
    EXPECT_EQ(MimeDecodeBytes(u"TW\n F u!"), QByteArray("Man"));
    EXPECT_EQ(MimeDecodeBytes(u"TWE="), QByteArray("Ma"));
    EXPECT_EQ(MimeDecodeBytes(u"TQ=="), QByteArray("M"));

    EXPECT_EQ(MimeEncodeShortString(nullptr), QString());
    TShortString s;
    // 300 decoded bytes do not fit a short string; the result is cut to 255 without an error.
    MimeDecodeToShortString(MimeEncodeBytes(QByteArray(300, 'z')), s);
    EXPECT_EQ(s.Length(), 255);
    // The second argument selects how the decoded bytes become text: 1 reads C3 BC as UTF-8 and
    // gives one character, 0 turns each byte into a character of its own.
    EXPECT_EQ(MimeDecodeText(MimeEncodeBytes("\xC3\xBC"), 1), QString::fromUtf8("ü"));
    EXPECT_EQ(MimeDecodeText(MimeEncodeBytes("\xC3\xBC"), 0), QString::fromUtf8("Ã¼"));

    TMemoryStream empty;
    EXPECT_EQ(MimeEncodeStream(&empty), QString());
    TMemoryStream stream(QByteArray("hello"));
    auto back = MimeDecodeToStream(MimeEncodeStream(&stream));
    // The stream comes back rewound, so a caller can read from the start without seeking.
    EXPECT_EQ(back->Position(), 0);
    EXPECT_EQ(back->Bytes(), QByteArray("hello"));
}
