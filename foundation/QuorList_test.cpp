/*
 * Exercises the number lists TLongList and TDoubleList: adding, searching, comparing, stepping
 * entries, range errors and conversion to text. Two helpers build lists by appending values in the
 * given order, and SameAs serves as the main way to check contents, so its behaviour on unequal
 * lengths has a test of its own. The text test changes the shared format settings and must put
 * them back before it ends.
 */
#include "foundation/QuorList.h"

#include <gtest/gtest.h>

#include <limits>

#include "platform/rtl/FormatSettings.h"

namespace {

TLongList MakeL(std::initializer_list<int32_t> values) {
    TLongList l;
    for (int32_t v : values) l.Add(v);
    return l;
}

TDoubleList MakeD(std::initializer_list<double> values) {
    TDoubleList l;
    for (double v : values) l.Add(v);
    return l;
}

}  // namespace

TEST(LongList, ValueOperations) {
    TLongList l;
    EXPECT_TRUE(l.Empty());
    EXPECT_TRUE(l.AddOnce(7));
    EXPECT_FALSE(l.AddOnce(7));
    EXPECT_EQ(l.Count(), 1);

    TLongList f = MakeL({4, 1, 4});
    EXPECT_EQ(f.FindFirst(4), 0);
    EXPECT_EQ(f.FindNext(0, 4), 2);
    EXPECT_EQ(f.FindNext(2, 4), -1);
    EXPECT_EQ(f.FindNext(5, 4), -1);
    // The search begins one past the given index, so the largest int has no successor and must
    // raise instead of wrapping to a negative index.
    EXPECT_THROW(f.FindNext(std::numeric_limits<int>::max(), 4), EIntOverflow);

    f.DeleteVal(4);  // the first only
    EXPECT_TRUE(f.SameAs(MakeL({1, 4})));
    f.InsertSorted(-3);
    EXPECT_TRUE(f.SameAs(MakeL({-3, 1, 4})));
    EXPECT_EQ(f.ToString(0), "-3");

    TLongList c;
    c.Copy(f);
    EXPECT_TRUE(c.SameAs(f));
    c.Copy(c);
    EXPECT_EQ(c.Count(), 3);
}

TEST(LongList, SameAsOfDifferentLengthsIsFalseBothWays) {
    TLongList a = MakeL({1, 2});
    TLongList b = MakeL({1, 2, 3});
    EXPECT_FALSE(a.SameAs(b));
    EXPECT_FALSE(b.SameAs(a));
}

TEST(LongList, RangeAndOverflowErrorsLeaveTheListAlone) {
    // The two extremes of the type, so that a single step up or down leaves the 32-bit range.
    TLongList l = MakeL({std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::min()});
    EXPECT_THROW(l.IncEnt(0), EIntOverflow);
    EXPECT_THROW(l.DecEnt(1), EIntOverflow);
    // The nearest invalid indexes on either side of a list with two entries.
    for (int bad : {-1, 2}) {
        try {
            l.IncEnt(bad);
            ADD_FAILURE() << bad;
        } catch (const EArgumentOutOfRangeException& e) {
            EXPECT_EQ(e.Message(), "Argument außerhalb des Bereichs");
        }
        EXPECT_THROW(l.ToString(bad), EArgumentOutOfRangeException);
        EXPECT_THROW(l.Delete(bad), EArgumentOutOfRangeException);
    }
    EXPECT_EQ(l.Items(0), std::numeric_limits<int32_t>::max());
    EXPECT_EQ(l.Count(), 2);
}

TEST(DoubleList, ToleranceDefaultsAndZero) {
    TDoubleList l = MakeD({1.0});
    EXPECT_FALSE(l.AddOnceEPS(1.000001, -1));  // below the default 0.00001
    EXPECT_FALSE(l.AddOnceEPS(1.000001, std::numeric_limits<double>::quiet_NaN()));
    EXPECT_TRUE(l.AddOnceEPS(1.000001, 0));  // nothing differs by less than 0
    EXPECT_EQ(l.Count(), 2);
    EXPECT_EQ(l.IndexOf(1.000001), 1);
    // 1.0000001 lies within the default tolerance of both entries, and the first match wins.
    EXPECT_EQ(l.IndexOf(1.0000001, -1), 0);
    EXPECT_TRUE(l.MemberEPS(1.05, 0.1));
    EXPECT_FALSE(l.Member(1.05));

    TDoubleList one = MakeD({1.0});
    EXPECT_TRUE(one.SameAsEPS(MakeD({1.000001}), -1));
    EXPECT_FALSE(one.SameAsEPS(MakeD({1.1}), 0.01));
    EXPECT_FALSE(one.SameAs(MakeD({1.000001})));
    EXPECT_TRUE(MakeD({2.0}).Member(2.0));
}

TEST(DoubleList, ListOperations) {
    TDoubleList l = MakeD({3, 1});
    TDoubleList src = MakeD({1, 2, 2});
    l.AddListAndAvoidMultipleEntries(src);
    EXPECT_TRUE(l.SameAs(MakeD({3, 1, 2})));
    l.AddList(src);
    EXPECT_EQ(l.Count(), 6);
    l.InsertSorted(0.5);
    // The list was 3, 1, 2, 1, 2, 2 beforehand, so InsertSorted has to order the old entries too,
    // not just place the new one.
    EXPECT_TRUE(l.SameAs(MakeD({0.5, 1, 1, 2, 2, 2, 3})));
    l.IncEnt(0);
    l.DecEnt(6);
    EXPECT_EQ(l.Items(0), 1.5);
    EXPECT_EQ(l.Items(6), 2.0);
    EXPECT_THROW(l.IncEnt(7), EArgumentOutOfRangeException);
}

TEST(DoubleList, TextForms) {
    TFormatSettings fs = FormatSettings();
    fs.DecimalSeparator = QLatin1Char(',');
    const TFormatSettings old = SetFormatSettings(fs);
    // The rows straddle the switch to exponent form: 0.00001 stays fixed while 0.000001 does not,
    // and 15 integer digits stay fixed while 1e15, with 16, does not.
    struct Case {
        double v;
        const char* text;
    } cases[] = {
        {0, "0"},
        {1.5, "1,5"},
        {-2.25, "-2,25"},
        {100, "100"},
        {0.1, "0,1"},
        {1.0 / 3, "0,333333333333333"},
        {0.00001, "0,00001"},
        {0.000001, "1E-6"},
        {1.5e20, "1,5E20"},
        {123456789012345, "123456789012345"},
        {1e15, "1E15"},
    };
    for (const auto& c : cases) {
        TDoubleList l = MakeD({c.v});
        EXPECT_EQ(l.ToString(0), QString::fromUtf8(c.text)) << c.v;
    }

    // Neighbours join while the rise is no more than the step: 1.0 to 1.6 exceeds 0.5 and starts a
    // new group.
    struct Range {
        std::initializer_list<double> values;
        double step;
        const char* text;
    } ranges[] = {
        {{1, 2, 3, 5, 7, 8}, 1, "1-3; 5; 7-8"},
        {{5, 3}, 1, "5-3"},  // only the upper bound is tested
        {{4}, 1, "4"},
        {{}, 1, ""},
        {{0.5, 1.0, 1.6}, 0.5, "0,5-1; 1,6"},
    };
    for (const auto& r : ranges) {
        TDoubleList l;
        for (double v : r.values) l.Add(v);
        EXPECT_EQ(l.ToListString(r.step), QString::fromUtf8(r.text));
    }
    // EXPECT checks do not leave the test on failure, so a mismatch above still reaches this
    // restore.
    SetFormatSettings(old);
}
