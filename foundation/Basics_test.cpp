/*
 * Checks the foundation's helpers against fixed values: the language table, DOS and ANSI text
 * conversion, colour schemes and fonts, scaling, points, bits and memory, time and hooks. Much of
 * what is tested is process-wide state, such as ProgramLanguage, the screen resolution, the colour
 * scheme, TZ and the installed hooks. A test that changes such state puts it back before it ends,
 * because other tests start from the white scheme at 96 pixels per inch. Those tests compare with
 * EXPECT, so the restoring lines still run after a failed comparison.
 */
#include "foundation/Basics.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "platform/rtl/AnsiCodePage.h"

namespace {
// Takes int because values above 0x7F in a braced list of signed char would be narrowing errors;
// the cast keeps the low eight bits.
QByteArray B(std::initializer_list<int> bytes) {
    QByteArray r;
    for (int b : bytes) r.append(static_cast<char>(b));
    return r;
}
}  // namespace

TEST(LanguageTable, RowsFollowTheEnumOrder) {
    EXPECT_STREQ(LanguageInfo(lg_Standard).s, "german");
    EXPECT_STREQ(LanguageInfo(lg_Persisch).s, "arabic");
    EXPECT_STREQ(LanguageInfo(lg_Arabisch).s, "Arabian");
    EXPECT_STREQ(LanguageInfo(lg_Thailaendisch).s, "thai");
    EXPECT_EQ(LanguageInfo(lg_Thailaendisch).charset, 222);
    EXPECT_EQ(LanguageInfo(lg_Slowakisch).Sublang, 27);
    EXPECT_TRUE(LanguageInfo(lg_Chinesisch).onlySecondary);
    EXPECT_STREQ(LanguageInfo(lg_Belgisch).controlfont, "Arial");
    int rtl = 0;
    // Sums the flag over the whole table, so a row wrongly marked right to left fails here
    // although no check names it.
    for (int i = 0; i < kLanguageCount; ++i) rtl += LanguageInfo(tLanguageEnum(i)).righttoleft;
    EXPECT_EQ(rtl, 3);
}

TEST(LanguageTable, RightToLeftFollowsTheProgramLanguage) {
    // ProgramLanguage is global, so the value found here is put back after the loop for the tests
    // that follow.
    const tLanguageEnum saved = ProgramLanguage;
    for (auto [lang, rtl] : {std::pair{lg_Deutsch, false},
                             {lg_Persisch, true},
                             {lg_Hebraeisch, true},
                             {lg_Arabisch, true},
                             {lg_Griechisch, false}}) {
        ProgramLanguage = lang;
        EXPECT_EQ(IsProgramLanguageRightToLeft(), rtl) << int(lang);
    }
    ProgramLanguage = saved;
}

TEST(DosTable, IsOneToOneAndMatchesKnownLetters) {
    bool seen[128] = {};
    for (uint8_t a : kDosToAnsiTable) {
        // Must be ASSERT: a value below 0x80 would give a negative index into seen on the next
        // line.
        ASSERT_GE(a, 0x80);
        // Two DOS bytes sharing one ANSI value could not both survive the round trip tested under
        // DosBytes.
        EXPECT_FALSE(seen[a - 0x80]) << int(a);
        seen[a - 0x80] = true;
    }
    // Code page 850 letters: 81 ü, 84 ä, 8E Ä, 94 ö, 99 Ö, 9A Ü, E1 ß.
    EXPECT_EQ(DosBytesToText(B({0x81, 0x84, 0x8E, 0x94, 0x99, 0x9A, 0xE1})),
              QString::fromUtf8("üäÄöÖÜß"));
}

TEST(ShortStringToText, DecodesUtf8DosAndAnsi) {
    // Valid UTF-8 wins whatever the flags say: 48 C3 BC 6C is "Hül" with and without DOS. The flag
    // matters for bytes that form no sequence: 81 is ü from the DOS table, but U+0081 as ANSI.
    // Three FF bytes at the start read as "HUD", while after another character they are three
    // ordinary ÿ.
    const struct {
        QByteArray bytes;
        // With both flags a single FC gives "#"; with dos alone, or hash alone, it gives ü.
        bool dos, hash;
        QString text;
    } cases[] = {
        {B({}), true, true, QString()},
        {B({0x48, 0xC3, 0xBC, 0x6C}), true, false, QString::fromUtf8("Hül")},
        {B({0x48, 0xC3, 0xBC, 0x6C}), false, false, QString::fromUtf8("Hül")},
        {B({0x48, 0x81, 0x6C}), true, false, QString::fromUtf8("Hül")},
        {B({0x48, 0x81, 0x6C}), false, false, QString::fromUtf8("H\u0081l")},
        {B({0xFF, 0xFF, 0xFF, 0x31}), true, false, QStringLiteral("HUD1")},
        {B({0xFF, 0xFF, 0xFF}), false, false, QStringLiteral("HUD")},
        {B({0x31, 0xFF, 0xFF, 0xFF}), false, false, QString::fromUtf8("1ÿÿÿ")},
        {B({0xFC}), true, true, QStringLiteral("#")},
        {B({0xFC}), true, false, QString::fromUtf8("ü")},
        {B({0xFC}), false, true, QString::fromUtf8("ü")},  // the hash flag needs the DOS flag
        {B({0x80}), false, false, QString::fromUtf8("€")},
        // An incomplete sequence at the end is one single-byte character, not dropped.
        {B({0x41, 0xC3}), false, false, QString::fromUtf8("AÃ")},
        {B({0x41, 0xC3}), true, false, QString::fromUtf8("AÃ")},
        // A lead byte without its continuation: both bytes single.
        {B({0xC3, 0x41}), false, false, QString::fromUtf8("ÃA")},
        // Byte-order marks are skipped wherever they stand.
        {B({0xEF, 0xBB, 0xBF, 0x61, 0xEF, 0xBB, 0xBF}), false, false, QStringLiteral("a")},
        {B({0xE2, 0x82, 0xAC}), true, false, QString::fromUtf8("€")},
        {B({0xF0, 0x9F, 0x98, 0x80}), true, false, QString::fromUtf8("😀")},
        // Above U+10FFFF there is no character: bytes read singly.
        {B({0xF7, 0xBF, 0xBF, 0xBF}), false, false, AnsiBytesToText(B({0xF7, 0xBF, 0xBF, 0xBF}))},
    };
    for (const auto& c : cases) {
        // The message shows the bytes in hex because several of the texts differ in characters
        // that do not print.
        EXPECT_EQ(ShortStringToText(c.bytes, c.dos, c.hash), c.text)
            << c.bytes.toHex().constData() << " dos=" << c.dos << " hash=" << c.hash;
    }
}

TEST(ShortStringToText, VariantsSetTheFlags) {
    // FC is the byte that tells the first two variants apart: "#" when the hash flag is set, ü
    // when it is not.
    const ShortString<10> fc(B({0xFC}));
    EXPECT_EQ(DosHashShortStringToText(fc), QStringLiteral("#"));
    EXPECT_EQ(DosShortStringToText(fc), QString::fromUtf8("ü"));
    // 81 separates the remaining two: ü shows that the DOS table was used, U+0081 that it was not.
    EXPECT_EQ(StoredShortStringToText(B({0x81})), QString::fromUtf8("ü"));
    EXPECT_EQ(AnsiShortStringToText(B({0x81})), QString(QChar(0x81)));
}

TEST(DosBytes, TextToDosBytesAndBack) {
    // The flag turns "#" into FC, the reverse of the hash reading above; without it "#" stays the
    // plain ASCII byte 23.
    EXPECT_EQ(TextToDosBytes(u"#", true), B({0xFC}));
    EXPECT_EQ(TextToDosBytes(u"#", false), B({0x23}));
    EXPECT_EQ(TextToDosBytes(QString::fromUtf8("Tür"), false), B({0x54, 0x81, 0x72}));
    // Not in the ANSI code page, or in it but not in the DOS table: the byte 0.
    EXPECT_EQ(TextToDosBytes(u"\u05D0", false), B({0x00}));
    // Every high DOS byte except FC (which reads as "#") survives a round trip.
    QByteArray all;
    // The counter is an int because an eight-bit one could not reach the end value 0x100.
    for (int b = 0x80; b < 0x100; ++b)
        if (b != 0xFC) all.append(static_cast<char>(b));
    EXPECT_EQ(TextToDosBytes(DosBytesToText(all), true), all);
}

TEST(ColorSchemes, WhiteIsInForceAndTheControlFontFollowsTheScreen) {
    EXPECT_EQ(TMerovanColors::ColorStyle(), cs_2016_white);
    EXPECT_TRUE(IsFlatColorStyle());
    EXPECT_TRUE(IsOffice2016ColorStyle());
    EXPECT_EQ(TMerovanColors::ControlFontName(), QStringLiteral("Segoe UI Semilight"));

    // Starts at -1 so that the comparison after SetColorStyle shows that the hook was called and
    // with which style.
    int hookStyle = -1;
    TMerovanColors::SetStyleChangedHook([&](int s) { hookStyle = s; });
    SetScreenPixelsPerInch(120);
    // The name given here comes back from BaseFontName, whereas ControlFontName answers a font
    // that depends on the resolution: Segoe UI Semilight at 96 pixels per inch, Segoe UI Light at
    // 120.
    TMerovanColors::SetControlFontName(QStringLiteral("Tahoma"));
    EXPECT_EQ(TMerovanColors::ControlFontName(), QStringLiteral("Segoe UI Light"));
    EXPECT_EQ(TMerovanColors::BaseFontName(), QStringLiteral("Tahoma"));

    TMerovanColors::SetColorStyle(2);  // every valid style gives the grey 2013 scheme
    EXPECT_EQ(TMerovanColors::ColorStyle(), cs_2013_grey);
    EXPECT_EQ(hookStyle, cs_2013_grey);
    EXPECT_FALSE(IsOffice2016ColorStyle());
    TMerovanColors::SetColorStyle(8);
    EXPECT_EQ(TMerovanColors::ColorStyle(), cs_2013_grey);

    // The hook holds a reference to the local hookStyle, so it has to go before the test returns;
    // a later style change would write to a dead variable.
    TMerovanColors::SetStyleChangedHook(nullptr);
    // Puts back the resolution, the base font and the white scheme; the last check confirms that
    // the control font followed.
    SetScreenPixelsPerInch(96);
    TMerovanColors::SetControlFontName(QStringLiteral("MS SANS SERIF"));
    TMerovanColors::SetWhite2016Values();
    EXPECT_EQ(TMerovanColors::ControlFontName(), QStringLiteral("Segoe UI Semilight"));
}

TEST(ColorSchemes, ValuesTheUiReadsPerScheme) {
    using F = TColor (*)();
    const struct {
        const char* name;
        // A function pointer rather than a value, so that the same rows can be read again after
        // the scheme has changed.
        F get;
        TColor white, grey;
    } cases[] = {
        {"frame", TMerovanColors::FrameColor, 0xD4D4D4, 0xABABAB},
        {"panel", TMerovanColors::PanelColor, 0xFDFDFD, 0xF0F0F0},
        {"title start", TMerovanColors::TitleGradientStartColor, 0xFDFDFD, 0xE6E6E6},
        {"title end", TMerovanColors::TitleGradientEndColor, 0xFDFDFD, 0xE6E6E6},
        {"tree selected focused", TMerovanColors::TreeSelectedFocusedColor, 0xF7E6CD, 0xF0CDA7},
        {"tree selected", TMerovanColors::TreeSelectedColor, 0xE1E1E1, 0xD8CEC5},
        {"tree caption text", TMerovanColors::TreeCaptionTextColor, 0, 0},
        {"tree disabled text", TMerovanColors::TreeDisabledTextColor, 0xFF000013, 0xFF000013},
        {"list selection", TMerovanColors::ListSelectionColor, 0xF7E6CD, 0xF7E6D5},
        {"list inactive selection", TMerovanColors::ListInactiveSelectionColor, 0xE1E1E1, 0xE1E1E1},
        {"list inactive selection text", TMerovanColors::ListInactiveSelectionTextColor, 0, 0},
    };
    // White is read without being set first, so this loop relies on the earlier tests having left
    // that scheme in force.
    for (const auto& c : cases) EXPECT_EQ(c.get(), c.white) << c.name;
    TMerovanColors::SetGrey2013Values();
    for (const auto& c : cases) EXPECT_EQ(c.get(), c.grey) << c.name;
    TMerovanColors::SetWhite2016Values();
    // The base font name is unchanged after a pass through both schemes.
    EXPECT_EQ(TMerovanColors::BaseFontName(), QStringLiteral("MS SANS SERIF"));
}

TEST(ColorSchemes, FontSubstitution) {
    // The resolution is set before the scheme so that the control font becomes Segoe UI Light, the
    // name the table expects.
    SetScreenPixelsPerInch(120);
    TMerovanColors::SetWhite2016Values();  // control font Segoe UI Light
    const struct {
        const char* name;
        int size;
        bool replaced;
        const char* newName;
        int newSize;
    } cases[] = {
        {"Wingdings", 10, false, "Wingdings", 10},
        {"symbol", 10, false, "symbol", 10},
        {"Arial", 10, true, "Segoe UI Light", 9},  // Arial is kept only by older schemes
        {"Tahoma", 8, true, "Segoe UI Light", 8},
        {"Segoe UI Light", 12, false, "Segoe UI Light", 12},
    };
    for (const auto& c : cases) {
        QString name = QString::fromLatin1(c.name);
        int size = c.size;
        // Name and size are changed in place, hence the fresh copies for each row. Arial 10
        // becomes the control font at 9 and Tahoma 8 keeps its size, while the symbol fonts and
        // the control font itself are left alone and answer false.
        EXPECT_EQ(SubstituteFontName(name, size), c.replaced) << c.name;
        EXPECT_EQ(name, QString::fromLatin1(c.newName));
        EXPECT_EQ(size, c.newSize) << c.name;
    }
    QString name = QStringLiteral("Tahoma");
    int size = 14;
    EXPECT_TRUE(SubstituteControlFont(name, size, false, true, false));
    EXPECT_EQ(size, 9);
    // The name is assigned again because the call before works on the same variable; the
    // assignment yields an lvalue, so it can still be passed by reference. With these flags Tahoma
    // is not replaced.
    EXPECT_FALSE(SubstituteControlFont(name = QStringLiteral("Tahoma"), size, true, false, false));

    SetScreenPixelsPerInch(96);
    TMerovanColors::SetWhite2016Values();
}

TEST(Scaling, FollowsTheDpiSwitch) {
    // 144 is one and a half times the base of 96, so 10 becomes 15 and 11 becomes 16.5, where the
    // two functions round differently.
    SetScreenPixelsPerInch(144);
    EXPECT_EQ(ScaleDpi(10), 15);
    EXPECT_EQ(ScaleDpiIfAware(11), 17);  // 16.5 rounds away from zero
    // The switch affects ScaleDpiIfAware, which now returns its input, but not ScaleDpi, which
    // still scales 11.
    SetDpiAware(false);
    EXPECT_EQ(ScaleDpiIfAware(11), 11);
    EXPECT_EQ(ScaleDpi(11), 16);  // half to even, as the run-time library's Round
    SetDpiAware(true);
    SetScreenPixelsPerInch(96);
    // -1.5 is rounded to -2 rather than cut to -1, and a zero divisor is answered with -1 instead
    // of trapping.
    EXPECT_EQ(MulDiv(-3, 1, 2), -2);
    EXPECT_EQ(MulDiv(5, 1, 0), -1);
}

TEST(Points, RotateAndScale) {
    double x = 1, y = 0;
    // The angle is in degrees and turns the x axis towards the y axis. The cosine of 90 degrees is
    // not exactly 0 in floating point, so the result is compared with a tolerance.
    RotatePoint(x, y, 90);
    EXPECT_TRUE(SameKoord(MakeKoord(x, y), MakeKoord(0.0, 1.0)));
    x = 3, y = 5;
    // Scales about the centre (1, 1): x is 1 + (3 - 1) * 2 = 5 and y is 1 + (5 - 1) * 0.5 = 3.
    ScalePoint(x, y, 1, 1, 2, 0.5);
    EXPECT_DOUBLE_EQ(x, 5);
    EXPECT_DOUBLE_EQ(y, 3);
    // The default tolerance rejects a gap of 0.00001; the explicit 0.1 below accepts 0.05.
    EXPECT_FALSE(SameKoord(MakeKoord(0.0, 0.0), MakeKoord(0.00001, 0.0)));
    EXPECT_TRUE(SameKoord(MakeKoord(0.0, 0.0), MakeKoord(0.05, 0.0), 0.1));
}

TEST(BitsAndMemory, Helpers) {
    uint8_t b = 0x0F;
    // Clearing 03 from 0F leaves 0C, and setting 80 then gives 8C.
    SetByteFlag(0x03, false, b);
    SetByteFlag(0x80, true, b);
    EXPECT_EQ(b, 0x8C);
    // One common bit is enough: 81 and 8C share 80, although bit 01 is clear in b.
    EXPECT_TRUE(ByteFlagSet(0x81, b));
    EXPECT_EQ(ShiftLeft64(40, 1), 1ull << 40);
    // The count comes first. Shifting a 64-bit value by 64 is undefined in C++, so the helper has
    // to answer 0 itself.
    EXPECT_EQ(ShiftLeft64(64, 1), 0u);
    EXPECT_EQ(Hex4Text(0xAB), QStringLiteral("00AB"));
    EXPECT_EQ(ByteToHex2(0x5), QStringLiteral("05"));
    // Two digits are a minimum width; a larger value is not cut.
    EXPECT_EQ(ByteToHex2(0x1F3), QStringLiteral("1F3"));
    EXPECT_EQ(LongToHexText(0x0012ABCD), QStringLiteral("$0012ABCD"));
    EXPECT_TRUE(GreaterOrEqualTol(1.0, 1.000001));
    EXPECT_FALSE(GreaterOrEqualTol(1.0, 1.1));

    void* p = GetMemZeroed(100);
    EXPECT_TRUE(IsBufferZero(p, 100));
    // Sets the last byte, so the check fails unless the scan reaches the end of the buffer.
    static_cast<char*>(p)[99] = 1;
    EXPECT_FALSE(IsBufferZero(p, 100));
    FreeMemAndNil(p);
    EXPECT_EQ(p, nullptr);
    EXPECT_THROW(GetMemZeroed(65536), ERangeError);

    // Arrays, not pointers to literals, because SwapMem writes to both; a count of 3 leaves the
    // terminating zeros in place.
    char a[] = "abc", c[] = "xyz";
    SwapMem(a, c, 3);
    EXPECT_STREQ(a, "xyz");
    EXPECT_STREQ(c, "abc");
}

TEST(System, LocalTimeToUtcUsesTheOffsetOfTheGivenDate) {
    const char* old = std::getenv("TZ");
    // Copied at once because setenv may invalidate the pointer from getenv. Afterwards old serves
    // just to tell an unset TZ from an empty one, which are restored differently.
    const std::string saved = old ? old : "";
    setenv("TZ", "Europe/Berlin", 1);
    // Makes the C library read the changed TZ; the same call is needed after restoring it.
    tzset();
    // Winter (UTC+1) and summer (UTC+2), whatever today's offset is.
    EXPECT_NEAR(LocalTimeToUtc(EncodeDateTime(2024, 1, 15, 12, 0, 0, 0)),
                EncodeDateTime(2024, 1, 15, 11, 0, 0, 0), 1e-9);
    // Dates count in days, so 1e-9 allows less than a tenth of a millisecond, far below the one
    // hour between the two offsets.
    EXPECT_NEAR(LocalTimeToUtc(EncodeDateTime(2024, 7, 15, 12, 0, 0, 0)),
                EncodeDateTime(2024, 7, 15, 10, 0, 0, 0), 1e-9);
    if (old)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

TEST(System, ProcessFacts) {
    EXPECT_FALSE(GetWindowsUserName().isEmpty());
    // Ties the test to its executable's name: renaming the build target breaks this check.
    EXPECT_TRUE(GetModulePath().endsWith(QLatin1String("karvell_foundation_tests")));
    EXPECT_FALSE(IsStartedAsSetupExe());
    // Read once so that both bounds judge the same value of a running counter.
    const int t = DosTimerTicks();
    EXPECT_GE(t, 0);
    EXPECT_LE(t, 1555200);
}

TEST(Hooks, AnswerDefaultsUntilInstalled) {
    EXPECT_FALSE(IsControlShownByHook(nullptr, QStringLiteral("TButton")));
    EXPECT_FALSE(ShowMessageInMainThread(QStringLiteral("x")));
    ShowUserNotice(QStringLiteral("x"), 1);  // no hook: nothing happens
    QString seen;
    SetControlShownHook([&](TControlRef, const QString& names) {
        seen = names;
        return true;
    });
    EXPECT_TRUE(IsControlShownByHook(nullptr, QStringLiteral("TButton")));
    EXPECT_EQ(seen, QStringLiteral("TButton"));
    // The hook refers to the local seen and must be removed before the test returns; the next line
    // shows that the default answer is back.
    SetControlShownHook(nullptr);
    EXPECT_FALSE(IsControlShownByHook(nullptr, QStringLiteral("TButton")));
}
