/*
 * Holds the platform's run-time types to fixed values: streams, string lists, dates, GUID text and
 * float formatting. Each test builds its own objects, so no test relies on another having run.
 * Within a test the order of the steps does matter, since a stream's position or a list's content
 * carries over to the next check.
 */
#include <gtest/gtest.h>

#include <limits>

#include "platform/rtl/DateTime.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Guid.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/StringList.h"

TEST(Streams, MemoryStreamReadWriteSeek) {
    TMemoryStream s;
    s.WriteBuffer("abcdef", 6);
    EXPECT_EQ(s.Size(), 6);
    s.SetPosition(2);
    char buf[3] = {};
    s.ReadBuffer(buf, 3);
    EXPECT_EQ(std::string(buf, 3), "cde");
    // The read from 2 to 5 leaves one byte, so asking for two throws.
    EXPECT_THROW(s.ReadBuffer(buf, 2), EReadError);
    s.Seek(-1, TSeekOrigin::soEnd);
    EXPECT_EQ(s.ReadAll(), QByteArray("f"));
    TMemoryStream copy;
    // A count of 0 copies the whole source: s stands at its end here, yet all 6 bytes arrive.
    EXPECT_EQ(copy.CopyFrom(s, 0), 6);
    EXPECT_EQ(copy.Bytes(), QByteArray("abcdef"));
}

TEST(StringList, SortedDuplicatesAndFind) {
    TStringList l;
    l.SetSorted(true);
    l.Add("b");
    l.Add("A");
    l.Add("a");  // ignored: case-insensitive duplicate
    l.Add("c");
    ASSERT_EQ(l.Count(), 3);
    // The spelling added first stays in the list.
    EXPECT_EQ(l[0], "A");
    int i = -1;
    EXPECT_TRUE(l.Find("B", i));
    EXPECT_EQ(i, 1);
    l.SetDuplicates(TDuplicates::dupError);
    EXPECT_THROW(l.Add("C"), EStringListError);
    // A sorted list chooses the place itself and refuses one given by index.
    EXPECT_THROW(l.Insert(0, "x"), EStringListError);
}

TEST(StringList, TextNamesValuesAndDelimited) {
    TStringList l;
    // CRLF, LF and a lone CR each end a line, and the final CR adds no empty fourth one.
    l.SetText("a=1\r\nb=2\nc\r");
    ASSERT_EQ(l.Count(), 3);
    EXPECT_EQ(l.Text(), "a=1\r\nb=2\r\nc\r\n");
    EXPECT_EQ(l.Values("B"), "2");
    // Setting an empty value removes the line, so three become two.
    l.SetValues("a", "");
    EXPECT_EQ(l.Count(), 2);
    // Quotes keep the blank inside one item, and a doubled quote within them stands for a single
    // one.
    l.SetCommaText("x,\"y z\",\"q\"\"\"");
    ASSERT_EQ(l.Count(), 3);
    EXPECT_EQ(l[1], "y z");
    EXPECT_EQ(l[2], "q\"");
    EXPECT_EQ(l.CommaText(), "x,\"y z\",\"q\"\"\"");
}

TEST(StringList, OwnedObjectsFreedOnce) {
    struct Counted : TObject {
        int* n;
        explicit Counted(int* c) : n(c) {}
        ~Counted() override { ++*n; }
    };
    int freed = 0;
    {
        TStringList l(true);
        auto* o = new Counted(&freed);
        l.AddObject("a", o);
        l.SetObjects(0, o);  // same object: kept
        EXPECT_EQ(freed, 0);
        l.AddObject("b", new Counted(&freed));
        l.Delete(1);
        EXPECT_EQ(freed, 1);
    }
    // Leaving the block destroys the list, which frees the object still in it.
    EXPECT_EQ(freed, 2);
}

TEST(DateTime, EncodeDecodeRoundTrip) {
    struct Case {
        int y, m, d;
        double value;
    };
    // Day 0 is 30 December 1899 and earlier dates count down from it, so the day before is -1.
    for (const Case& c : {Case{1899, 12, 30, 0}, Case{1900, 1, 1, 2}, Case{2000, 2, 29, 36585},
                          Case{1899, 12, 29, -1}, Case{1, 1, 1, kMinDateTime}}) {
        EXPECT_EQ(EncodeDate(c.y, c.m, c.d), c.value);
        int y, m, d;
        DecodeDate(c.value, y, m, d);
        EXPECT_EQ(y * 10000 + m * 100 + d, c.y * 10000 + c.m * 100 + c.d);
    }
    EXPECT_THROW(EncodeDate(2001, 2, 29), EConvertError);
    int h, n, s, ms;
    DecodeTime(EncodeTime(13, 45, 30, 250), h, n, s, ms);
    // Packs the parts into one number: 13:45:30.250 becomes 134530250.
    EXPECT_EQ(h * 10000000 + n * 100000 + s * 1000 + ms, 134530250);
    // Day 0 was a Saturday, which is 7 when Sunday is 1.
    EXPECT_EQ(DayOfWeek(0), 7);
    EXPECT_EQ(UnixToDateTime(0), 25569.0);
}

TEST(DateTime, ValuesNoDayCountHoldsDecodeAsNoDate) {
    for (const double value : {5.4e67, -5.4e67, 1e300, std::numeric_limits<double>::infinity(),
                               std::numeric_limits<double>::quiet_NaN(), -1e6}) {
        // Starting at -1 shows that the decoders write the parts even for a value they cannot
        // decode.
        int y = -1, m = -1, d = -1, h = -1, n = -1, s = -1, ms = -1;
        DecodeDate(value, y, m, d);
        EXPECT_EQ(y * 10000 + m * 100 + d, 0) << value;
        DecodeTime(value, h, n, s, ms);
        EXPECT_EQ(h * 10000000 + n * 100000 + s * 1000 + ms, 0) << value;
        EXPECT_GE(DayOfWeek(value), 1);
        EXPECT_LE(DayOfWeek(value), 7);
    }
}

TEST(Guid, TextRoundTrip) {
    const TGUID g = StringToGUID("{01234567-89AB-CDEF-0123-456789ABCDEF}");
    EXPECT_EQ(g.D1, 0x01234567u);
    EXPECT_EQ(g.D4[7], 0xEF);
    EXPECT_EQ(GUIDToString(g), "{01234567-89AB-CDEF-0123-456789ABCDEF}");
    TGUID r;
    // The braces are part of the format: without them the text is refused.
    EXPECT_FALSE(TryStringToGUID("01234567-89AB-CDEF-0123-456789ABCDEF", r));
    EXPECT_THROW(StringToGUID("nope"), EConvertError);
    EXPECT_FALSE(CreateGUID().IsEmpty());
}

// The general format switches to an exponent where the run-time library does and writes it
// as it does: no plus sign, no leading zeros.
TEST(Format, GeneralFloatsAsTheRunTimeWritesThem) {
    TFormatSettings fs = FormatSettings();
    fs.DecimalSeparator = QLatin1Char(',');
    struct Case {
        const char* format;
        double value;
        const char* text;
    };
    // 1e14 has 15 digits and stays plain while 1e20 does not; with three digits allowed, 1234 is
    // too long and becomes 1,23E3.
    for (const Case& c : {Case{"%g", 1e20, "1E20"}, Case{"%g", 1e-6, "1E-6"},
                          Case{"%g", -1.5e-7, "-1,5E-7"}, Case{"%g", 1.25e300, "1,25E300"},
                          Case{"%g", 0.0001, "0,0001"}, Case{"%g", 123.456, "123,456"},
                          Case{"%g", 1e14, "100000000000000"}, Case{"%.3g", 1234.0, "1,23E3"},
                          Case{"%g", 0.0, "0"}, Case{"%e", 1e20, "1,00000000000000E+020"}})
        EXPECT_EQ(Format(QString::fromLatin1(c.format), {c.value}, fs), QString::fromLatin1(c.text))
            << c.format << " " << c.value;
}
