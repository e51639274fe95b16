/*
 * Pins down the epsilon comparisons, the rounding helpers, the floating-point error reporting and
 * the vector arithmetic. The Fpu tests provoke real errors at run time, then watch both the flags
 * that CheckFpuState returns and the texts gathered in TCrashReports::reports. The vector tests
 * check numeric results as well as exact exception messages, including how numbers are printed
 * under changed format settings.
 */
#include "foundation/DoubleTools.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <limits>
#include <thread>

#include "foundation/ErrorHandler.h"
#include "foundation/Vector3D.h"
#include "foundation/test_CrashReports.h"
#include "platform/rtl/FormatSettings.h"

namespace {
const double kInf = std::numeric_limits<double>::infinity();
const double kPi = 3.14159265358979323846;

// Returns the message of the EMathException the callable throws, or a fixed marker text when it
// throws nothing, so a missing exception shows up as a plain text mismatch. Other exception types
// pass through to the test framework.
template <class F>
QString MathMessage(F&& f) {
    try {
        f();
    } catch (const EMathException& e) {
        return e.Message();
    }
    return QStringLiteral("no EMathException");
}
}  // namespace

TEST(DoubleTools, ComparisonsAtTheEpsilon) {
    TDoubleTools::ClassCreate();
    // The calls run while the table is being built; the loop afterwards compares the stored
    // results, and the text names the failing row.
    struct Case {
        const char* what;
        bool actual, expected;
    } cases[] = {
        {"Equals(1, 1.000009)", TDoubleTools::Equals(1.0, 1.000009), true},
        {"Equals(1, 1.00001)", TDoubleTools::Equals(1.0, 1.00001), false},
        {"Equals(+inf, -inf)", TDoubleTools::Equals(kInf, -kInf), true},
        {"Equals(inf, 1e308)", TDoubleTools::Equals(kInf, 1e308), false},
        {"GreaterThan(1.000009, 1)", TDoubleTools::GreaterThan(1.000009, 1.0), false},
        {"GreaterThan(1.00002, 1)", TDoubleTools::GreaterThan(1.00002, 1.0), true},
        {"GreaterThanOrEqual(0.999995, 1)", TDoubleTools::GreaterThanOrEqual(0.999995, 1.0), true},
        {"LessThan(0.999995, 1)", TDoubleTools::LessThan(0.999995, 1.0), false},
        {"LessThanOrEqual(1.000001, 1)", TDoubleTools::LessThanOrEqual(1.000001, 1.0), true},
        {"LessThanEps(1, 1.05, 0.1)", TDoubleTools::LessThanEps(1, 1.05, 0.1), false},
        {"IsBetween(10.000001, 5, 10)", TDoubleTools::IsBetween(10.000001, 5, 10), true},
        {"IsBetweenWithoutBorders(5.000001, 5, 10)",
         TDoubleTools::IsBetweenWithoutBorders(5.000001, 5, 10), false},
        {"IsBetweenWithoutBorders(5.1, 5, 10)", TDoubleTools::IsBetweenWithoutBorders(5.1, 5, 10),
         true},
        {"IsZero(-0.000009)", TDoubleTools::IsZero(-0.000009), true},
        {"IsANumber(max)", TDoubleTools::IsANumber(std::numeric_limits<double>::max()), false},
        {"IsANumber(0)", TDoubleTools::IsANumber(0), true},
        {"IsANumber(denorm_min)",
         TDoubleTools::IsANumber(std::numeric_limits<double>::denorm_min()), true},
        {"IsANumber(-1e300)", TDoubleTools::IsANumber(-1e300), true},
        {"IsANumber(NaN)", TDoubleTools::IsANumber(std::nan("")), false},
        {"IsANumber(-inf)", TDoubleTools::IsANumber(-kInf), false},
    };
    for (const Case& c : cases) EXPECT_EQ(c.actual, c.expected) << c.what;

    // The two values differ by 0.000001, less than the epsilon, so neither counts as smaller.
    EXPECT_EQ(TDoubleTools::Minimum(1.0, 1.000001), 1.000001);  // equal: the second
    EXPECT_EQ(TDoubleTools::Minimum(1.0, 2.0), 1.0);
    EXPECT_EQ(TDoubleTools::Maximum(3.0, 2.0), 3.0);
}

TEST(DoubleTools, QuotientAndModulo) {
    EXPECT_EQ(TDoubleTools::Quotient(0.3, 0.1), 3);  // 0.3 / 0.1 truncates to 2
    EXPECT_EQ(TDoubleTools::Quotient(7, 2), 3);
    // -3.5 truncates to -3; the correction step then tests 2 * -2 = -4 against -7 and adds
    // nothing.
    EXPECT_EQ(TDoubleTools::Quotient(-7, 2), -3);
    // The value itself would fit, but the range check also demands room for the quotient plus one.
    EXPECT_THROW(TDoubleTools::Quotient(double(INT32_MAX), 1), EIntOverflow);
    EXPECT_THROW(TDoubleTools::Quotient(1e20, 1), EIntOverflow);
    EXPECT_DOUBLE_EQ(TDoubleTools::FloatModulo(7.5, 2), 1.5);
    EXPECT_DOUBLE_EQ(TDoubleTools::FloatModulo(-7.5, 2), -1.5);
}

TEST(DoubleTools, DigitsAndRounding) {
    EXPECT_EQ(DigitsOfEpsilon(0.00001), -5);
    EXPECT_EQ(DigitsOfEpsilon(1e-30), -20);
    EXPECT_EQ(DigitsOfEpsilon(1e30), 20);
    EXPECT_EQ(DigitsOfEpsilon(0.5), 0);  // log10 = -0.301
    // Ties go to the even neighbour: 2.5 falls to 2 while 3.5 rises to 4, and 1250 in hundreds is
    // 12.5 and falls to 1200.
    EXPECT_DOUBLE_EQ(RoundToDigits(2.5, 0), 2);
    EXPECT_DOUBLE_EQ(RoundToDigits(3.5, 0), 4);
    EXPECT_DOUBLE_EQ(RoundToDigits(1250, 2), 1200);
    EXPECT_THROW(RoundToDigits(1, 21), ERangeError);
}

TEST(Fpu, ReportTextAndFlags) {
    // Invalid operation and a stack-top field of 5: exactly one "Top of stack" line.
    const uint16_t status = 0x0001 | (5 << 11);
    // The six-digit address must come out padded to eight digits, and the status 0x0001 + 0x2800
    // as 2801.
    const QString text = detail::FpuReportText(status, 0x401A2B);
    EXPECT_EQ(text, QStringLiteral("FPU Error at $00401A2B\r\nFPU State is: 2801\r\n"
                                   "FPU Error-Flags are: \r\n\r\n"
                                   "Invalid operation\r\nTop of stack\r\n"));
    EXPECT_EQ(detail::FpuFlagsFromStatus(status), fpuInvalidOperation | fpuStackTop);
    // Bits 14 and 15 of the word move down to bits 12 and 13 of the set.
    EXPECT_EQ(detail::FpuFlagsFromStatus(0x4000 | 0x8000), fpuConditionCode3 | fpuBusy);
}

TEST(Fpu, CheckReportsToTheCrashServiceAndResets) {
    const TCrashReports crashReports;

    // Flags are sticky, so leftovers from earlier tests on this thread would otherwise trip the
    // first check.
    std::feclearexcept(FE_ALL_EXCEPT);
    EXPECT_EQ(CheckFpuState(), 0);
    // Volatile keeps the compiler from folding the division below into a constant, which would
    // raise no flag at run time.
    volatile double zero = 0;
    volatile double inexact = 1.0 / 3.0;  // precision loss alone is no error
    (void)inexact;
    EXPECT_EQ(CheckFpuState(), 0);
    volatile double q = 1.0 / zero;
    (void)q;
    const TFpuFlags flags = CheckFpuState();
    EXPECT_TRUE(flags & fpuZeroDivision);
    ASSERT_EQ(TCrashReports::reports.size(), 1);
    // The line breaks on both sides make sure the text stands as a line of its own.
    EXPECT_TRUE(TCrashReports::reports[0].contains(QStringLiteral("\r\nZero division\r\n")));
    EXPECT_EQ(CheckFpuState(), 0);  // reset: the next calculation starts clean

    // The square root of -1 raises the invalid-operation flag. ClearFpuIfFlagged must clear it
    // without filing, so the report count stays at 1.
    volatile double bad = std::sqrt(-zero - 1);
    (void)bad;
    ClearFpuIfFlagged();
    EXPECT_EQ(detail::FpuStatusWord() & 0xDF, 0);
    EXPECT_EQ(TCrashReports::reports.size(), 1);
}

TEST(Fpu, ReportsHeldBackOnOneThreadOnly) {
    const TCrashReports crashReports;
    volatile double zero = 0;
    // Raises a division by zero on whichever thread runs it and returns the flags found, which
    // must be answered whether or not a report goes out.
    const auto divide = [&] {
        volatile double q = 1.0 / zero;
        (void)q;
        return CheckFpuState();
    };
    {
        const TFpuReportsHeld held;
        {
            const TFpuReportsHeld inner;
            // A switched-off hold changes nothing, neither now nor when it is destroyed, so the
            // two holds around it still suppress the report.
            const TFpuReportsHeld off(false);
            EXPECT_TRUE(divide() & fpuZeroDivision) << "still reset and answered";
        }
        EXPECT_FALSE(FpuReportsShown()) << "the outer hold stays";
        EXPECT_TRUE(divide() & fpuZeroDivision);
        EXPECT_EQ(TCrashReports::reports.size(), 0);
        // The new thread has its own setting, which starts as shown. Joining before the count is
        // read keeps the two threads from touching the list at once.
        std::thread([&] { divide(); }).join();
        EXPECT_EQ(TCrashReports::reports.size(), 1) << "another thread reports";
    }
    EXPECT_TRUE(FpuReportsShown());
    divide();
    EXPECT_EQ(TCrashReports::reports.size(), 2);
}

TEST(Vector3D, AnglesAndCollinearity) {
    TVector3D::ClassCreate();
    const TVector3D x = TVector3D::Create(1, 0, 0), y = TVector3D::Create(0, 1, 0);
    EXPECT_DOUBLE_EQ(x.GetAngleBetween(y), kPi / 2);
    EXPECT_DOUBLE_EQ(x.GetSignedAngleBetween(y, TVector3D::Create(0, 0, 1)), kPi / 2);
    // Reversing the axis flips the sign of the angle.
    EXPECT_DOUBLE_EQ(x.GetSignedAngleBetween(y, TVector3D::Create(0, 0, -1)), -kPi / 2);
    EXPECT_DOUBLE_EQ(x.GetAngleBetween(x * 3), 0);  // no NaN from a cosine just past 1
    // Opposite directions count as collinear too.
    EXPECT_TRUE(x.GetIsCollinearTo(x * -2, 0));
    EXPECT_FALSE(x.GetIsCollinearTo(y, 0));

    // Zero vectors have no direction, so both the collinearity and the angle call must refuse
    // them, whether the zero vector is the argument or the object itself.
    EXPECT_EQ(MathMessage([&] { x.GetIsCollinearTo(TVector3D(), 0); }),
              QStringLiteral("TVector3D.GetIsCollinearTo: ZeroVectors are not allowed as input."));
    EXPECT_EQ(MathMessage([&] { TVector3D().GetAngleBetween(x); }),
              QStringLiteral(
                  "TVector3D.GetAngleBetween: Unable to calculate angle between zero vectors."));

    TFormatSettings settings = FormatSettings();
    // With a decimal comma, the component 1.5 has to appear as 1,5 in the message, next to the
    // commas that separate the components.
    settings.DecimalSeparator = QLatin1Char(',');
    const TFormatSettings old = SetFormatSettings(settings);
    EXPECT_EQ(MathMessage([&] { x.GetSignedAngleBetween(y, TVector3D::Create(1.5, 0, 0)); }),
              QStringLiteral("TVector3D.GetSignedAngleBetween: aAxis (1,5, 0, 0) is not a normal "
                             "vector here."));
    EXPECT_EQ(
        MathMessage([&] { TVector3D::Create(2, 0, 0).RaiseIfNotNormalized(); }),
        QStringLiteral("TVector3D.RaiseIfNotNormalized: Vector (2, 0, 0) should be normalized."));
    // Covers the three number shapes: large and small values use an exponent, and one third stops
    // after eight decimals.
    EXPECT_EQ(TVector3D::Create(1e20, 0.00001, 1.0 / 3).ToString(),
              QStringLiteral("1E20, 1E-05, 0,33333333"));
    // The format settings outlive this test, so the previous ones are put back for later tests.
    SetFormatSettings(old);
}

TEST(Vector3D, ArithmeticAndRounding) {
    const TVector3D v = TVector3D::Create(3, 4, 0);
    EXPECT_DOUBLE_EQ(v.GetLength(), 5);
    EXPECT_TRUE(v.Normalized().IsNormalized());
    // A vector shorter than the epsilon yields the zero vector instead of being scaled up to (1,
    // 0, 0).
    EXPECT_TRUE(TVector3D::Create(0.000001, 0, 0).Normalized().IsEqual(TVector3D()));
    TVector3D w = v;
    w.SetLength(10);
    // The length goes from 5 to 10, so each component doubles.
    EXPECT_TRUE(w.IsEqual(TVector3D::Create(6, 8, 0)));
    EXPECT_TRUE(v.CrossProduct(TVector3D::Create(0, 0, 1)).IsEqual(TVector3D::Create(4, -3, 0)));
    // The dot product is 3 * -4 + 4 * 3 + 0 * 7 = 0.
    EXPECT_TRUE(v.IsOrthogonal(TVector3D::Create(-4, 3, 7)));
    // The operator tolerates a difference of 0.0000049; it is not an exact comparison.
    EXPECT_TRUE(TVector3D::Create(1.0000049, 0, 0) == TVector3D::Create(1, 0, 0));
    EXPECT_EQ(TVector3D::RoundingDigits(), -5);
    EXPECT_DOUBLE_EQ(TVector3D::Create(1.234567, 0, 0).Rounded().x(), 1.23457);
    // The argument is a step width here, not a digit count: 1.26 goes to the nearest tenth.
    EXPECT_DOUBLE_EQ(TVector3D::Create(1.26, 0, 0).Rounded(0.1).x(), 1.3);
}
