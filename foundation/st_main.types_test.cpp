/*
 * Checks the coating details text, the RAL number lookup and the version test of an old file
 * format, with most weight on empty parts and failed lookups.
 */
#include <gtest/gtest.h>

#include "foundation/st_base.types.Attributes.h"
#include "foundation/st_base.types.h"
#include "foundation/st_main.types.h"
#include "platform/rtl/FormatSettings.h"

TEST(SurfaceColour, DetailsLeaveEmptyPartsOut) {
    // The expected texts hold a decimal point, so the global separator is fixed for this test and
    // put back at its end.
    TFormatSettings s = FormatSettings();
    s.DecimalSeparator = QLatin1Char('.');
    const TFormatSettings saved = SetFormatSettings(s);
    EXPECT_EQ(StOberflaechenFarbeDetailsAsString(60, "matt", ""),
              QString::fromUtf8("60.0 µm, matt"));
    EXPECT_EQ(StOberflaechenFarbeDetailsAsString(0, "", ""), QString());
    // DOS bytes: 0x84 is ä.
    EXPECT_EQ(StOberflaechenFarbeDetailsAsString(0.000001f, "",
                                                 "P\x84"
                                                 "1"),
              QString::fromUtf8("Pä1"));
    EXPECT_EQ(StOberflaechenFarbeDetailsAsString(80, "", "X"), QString::fromUtf8("80.0 µm, X"));
    SetFormatSettings(saved);
}

TEST(SurfaceColour, RalNumber) {
    const struct {
        const char* name;
        bool ok;
        const char* ral;
    } cases[] = {
        {"Verkehrsweiss RAL 9016", true, "9016"},
        {"RAL 9016 matt", false, ""},
        {"weiss ral 0123 ", true, "123"},  // upper-cased before the search; zeros go
        {"Weiss", false, ""},
        {"RAL", false, ""},
    };
    for (const auto& c : cases) {
        // The old value shows that a failed lookup empties the output instead of leaving it alone.
        QString ral = QStringLiteral("old");
        EXPECT_EQ(StOberflaechenFarbeRALColor(c.name, ral), c.ok) << c.name;
        EXPECT_EQ(ral, QString::fromLatin1(c.ral)) << c.name;
    }
}

TEST(OldFormat, HasVersionWhenTheMajorVersionIsSet) {
    tStOldFormat f;
    EXPECT_FALSE(OldFormatHasVersion(f));
    // A major version of -1 is not above 0, so a version made of wildcards counts as none.
    f.bisversion = {-1, -1, -1, -1};
    EXPECT_FALSE(OldFormatHasVersion(f));
    f.bisversion.hauptversion = 7;
    EXPECT_TRUE(OldFormatHasVersion(f));
    // 2^40 does not fit in 32 bits, so the size has to be carried in 64.
    EXPECT_EQ(UnspecifiedByterangeAttribute(1ll << 40).Size(), 1ll << 40);
}
