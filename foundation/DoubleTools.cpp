/*
 * Compares doubles within a shared tolerance and polices the floating-point status flags around
 * that work. The ordered comparisons reduce to EqualsEPS, which calls CheckFpuState before and
 * after its subtraction, so a comparison can also file a report and reset the environment.
 * CheckFpuState reads the flags through the detail functions, builds the text while the status is
 * still known, resets, and then reports unless a TFpuReportsHeld on the same thread suppresses it.
 * The flags are sticky, so an error may stem from any earlier calculation on the thread.
 */
#include "foundation/DoubleTools.h"

#include <xmmintrin.h>

#include <cfenv>
#include <cmath>
#include <limits>

#include "foundation/CrashReportProvider.h"
#include "foundation/QuorDependencyContainer.h"
#include "platform/rtl/SysUtils.h"

double TDoubleTools::fMaximum = std::numeric_limits<double>::max();
double TDoubleTools::fMinimum = std::numeric_limits<double>::denorm_min();
double TDoubleTools::fEpsilon = 0.00001;

void TDoubleTools::ClassCreate() {
    fMaximum = std::numeric_limits<double>::max();
    fMinimum = std::numeric_limits<double>::denorm_min();
    ResetEpsilon();
}

void TDoubleTools::ResetEpsilon() { fEpsilon = 0.00001; }
bool TDoubleTools::IsZero(double d) { return IsZeroEps(d, fEpsilon); }
bool TDoubleTools::IsZeroEps(double aValue, double aEpsilon) {
    // The comparison is strict, so a value exactly as large as the tolerance is not zero, and a
    // tolerance of 0 matches nothing.
    return std::fabs(aValue) < aEpsilon;
}
bool TDoubleTools::Equals(double d1, double d2) { return EqualsEPS(d1, d2, fEpsilon); }

bool TDoubleTools::EqualsEPS(double d1, double d2, double eps) {
    // Infinity minus infinity would be NaN and raise the invalid-operation flag, so this case must
    // be settled before the subtraction. With one infinite operand the difference is infinite and
    // the result is false.
    if (std::isinf(d1) && std::isinf(d2)) return true;
    // Flags left by earlier work are reported and cleared here, so that what the second check
    // finds comes from the subtraction below.
    CheckFpuState();
    const bool result = std::fabs(d1 - d2) < eps;
    CheckFpuState();
    return result;
}

bool TDoubleTools::GreaterThan(double d1, double d2) { return !Equals(d1, d2) && d1 > d2; }
bool TDoubleTools::GreaterThanOrEqual(double d1, double d2) { return Equals(d1, d2) || d1 > d2; }
bool TDoubleTools::LessThan(double d1, double d2) { return !Equals(d1, d2) && d1 < d2; }
bool TDoubleTools::LessThanOrEqual(double d1, double d2) { return Equals(d1, d2) || d1 < d2; }
bool TDoubleTools::GreaterThanEps(double d1, double d2, double eps) {
    return !EqualsEPS(d1, d2, eps) && d1 > d2;
}
bool TDoubleTools::GreaterThanOrEqualEps(double d1, double d2, double eps) {
    return EqualsEPS(d1, d2, eps) || d1 > d2;
}
bool TDoubleTools::LessThanEps(double d1, double d2, double eps) {
    return !EqualsEPS(d1, d2, eps) && d1 < d2;
}
bool TDoubleTools::LessThanOrEqualEPS(double d1, double d2, double eps) {
    return EqualsEPS(d1, d2, eps) || d1 < d2;
}
bool TDoubleTools::IsBetween(double x, double min, double max) {
    // The tolerance widens the range at both ends: with the default epsilon, 10.000001 still lies
    // between 5 and 10.
    return GreaterThanOrEqual(x, min) && LessThanOrEqual(x, max);
}
bool TDoubleTools::IsBetweenEps(double aValue, double aMin, double aMax, double aEpsilon) {
    return GreaterThanOrEqualEps(aValue, aMin, aEpsilon) &&
           LessThanOrEqualEPS(aValue, aMax, aEpsilon);
}
bool TDoubleTools::IsBetweenWithoutBorders(double aValue, double aLowerBound, double aUpperBound) {
    return IsBetween(aValue, aLowerBound, aUpperBound) && !Equals(aValue, aLowerBound) &&
           !Equals(aValue, aUpperBound);
}
double TDoubleTools::Minimum(double d1, double d2) { return LessThan(d1, d2) ? d1 : d2; }
double TDoubleTools::Maximum(double d1, double d2) { return GreaterThan(d1, d2) ? d1 : d2; }

int32_t TDoubleTools::Quotient(double d1, double d2) {
    // A zero divisor gives an infinity or NaN here. The range test below is written as a negated
    // condition so that NaN, which fails every ordered comparison, also ends in the exception.
    const double truncated = std::trunc(d1 / d2);
    // q + 1 must fit as well.
    if (!(truncated >= double(INT32_MIN) && truncated < double(INT32_MAX)))
        throw EIntOverflow(QStringLiteral("Integer overflow"));
    const int32_t q = int32_t(truncated);
    // For 0.3 and 0.1 the division lands just under 3 and truncates to 2; 0.1 * 3 equals 0.3
    // within the epsilon, so the answer is 3. For 7 and 2, 2 * 4 = 8 exceeds 7 and 3 stays.
    return LessThanOrEqual(d2 * (q + 1), d1) ? q + 1 : q;
}

// The remainder takes the sign of d1, as the quotient is truncated toward zero: -7.5 and 2 give
// -1.5. No epsilon is applied, and a zero d2 gives NaN.
double TDoubleTools::FloatModulo(double d1, double d2) { return d1 - d2 * std::trunc(d1 / d2); }

bool TDoubleTools::IsANumber(double d) {
    CheckFpuState();
    bool result;
    // NaN and infinities are sorted out first, before any ordered comparison touches them. Both
    // limits below are exclusive, so the largest double itself falls through to IsZero and is
    // rejected, while 0 and the smallest denormal fall through and are accepted.
    if (std::isnan(d) || std::isinf(d))
        result = false;
    else if ((fMinimum < d && d < fMaximum) || (-fMaximum < d && d < -fMinimum))
        result = true;
    else
        result = IsZero(d);
    // Comparing a denormal can set the denormal flag; it is dropped silently here so that the test
    // itself causes no report later.
    ClearFpuIfFlagged();
    return result;
}

int DigitsOfEpsilon(double x) {
    const double digits = std::nearbyint(std::log10(x));
    if (!(digits >= -20)) return -20;  // also log10(0) and NaN
    if (digits > 20) return 20;
    return int(digits);
}

double RoundToDigits(double value, int digits) {
    if (digits < -20 || digits > 20) throw ERangeError(QStringLiteral("Range check error"));
    const double factor = std::pow(10.0, digits);
    // Works on multiples of 10^digits: 1250 with 2 digits becomes 12.5, rounds to the even 12 and
    // returns 1200. Negative digits keep decimals, so -5 rounds to 0.00001.
    return std::nearbyint(value / factor) * factor;
}

namespace detail {

uint16_t FpuStatusWord() {
    const int raised = std::fetestexcept(FE_ALL_EXCEPT);
    uint16_t status = 0;
    if (raised & FE_INVALID) status |= fpuInvalidOperation;
    // Standard cfenv has no macro for the denormal flag, so it is read straight from the SSE
    // control and status register.
    if (_mm_getcsr() & 0x0002) status |= fpuDenormalizedOperand;
    if (raised & FE_DIVBYZERO) status |= fpuZeroDivision;
    if (raised & FE_OVERFLOW) status |= fpuOverflow;
    if (raised & FE_UNDERFLOW) status |= fpuUnderflow;
    if (raised & FE_INEXACT) status |= fpuPrecisionLoss;
    return status;
}

TFpuFlags FpuFlagsFromStatus(uint16_t status) {
    // Bits 0-10 and 12-13 carry over; the 3-bit stack-top field (11-13 of the x87 word)
    // becomes one flag, and condition code 3 sits at bit 14 of the word.
    TFpuFlags flags = status & 0x07FF;
    // A stack-top field of 5 sets this one flag, so status 0x2801 becomes flag set 0x0801.
    if (status & 0x3800) flags |= fpuStackTop;
    if (status & 0x4000) flags |= fpuConditionCode3;
    if (status & 0x8000) flags |= fpuBusy;
    return flags;
}

QString FpuReportText(uint16_t status, uintptr_t address) {
    // Indexed by flag bit, so the order and the count of 14 must match TFpuFlag and the loop
    // below.
    static const char* const kFlagTexts[] = {
        "Invalid operation",
        "Denormalized operand",
        "Zero division",
        "Operand overflow",
        "Operand underflow",
        "Operand precision loss",
        "Stack fault",
        "Error Summary Status",
        "Arithmetic Condition Code 0",
        "Arithmetic Condition Code 1",
        "Arithmetic Condition Code 2",
        "Top of stack",
        "Arithmetic Condition Code 3",
        "Busy (Interrupt request)",
    };
    const QString crlf = QStringLiteral("\r\n");
    // The address is cut to its low 32 bits to fit the eight hex digits.
    QString text = QStringLiteral("FPU Error at $") +
                   QStringLiteral("%1").arg(quint32(address), 8, 16, QLatin1Char('0')).toUpper() +
                   crlf + QStringLiteral("FPU State is: ") +
                   QStringLiteral("%1").arg(status, 4, 16, QLatin1Char('0')).toUpper() + crlf +
                   QStringLiteral("FPU Error-Flags are: ") + crlf + crlf;
    const TFpuFlags flags = FpuFlagsFromStatus(status);
    for (int bit = 0; bit < 14; ++bit)
        if (flags & (1u << bit)) text += QLatin1String(kFlagTexts[bit]) + crlf;
    return text;
}

void ResetFpu() {
    std::feclearexcept(FE_ALL_EXCEPT);
    // Power-up state: every exception masked, round to nearest, no sticky flags.
    _mm_setcsr(0x1F80);
    // Loading the default environment also discards a rounding mode the caller had set, as does
    // the register write above.
    std::fesetenv(FE_DFL_ENV);
}

}  // namespace detail

namespace {
// Starts true in each new thread; a hold is not inherited by threads started under it.
thread_local bool tFpuReportsShown = true;
}  // namespace

// The earlier state is remembered rather than assumed true, so an inner hold that ends leaves an
// outer one in force. Nested holds must end in reverse order, on the thread that made them.
TFpuReportsHeld::TFpuReportsHeld(bool on) : fOn(on), fWasShown(tFpuReportsShown) {
    if (fOn) tFpuReportsShown = false;
}

TFpuReportsHeld::~TFpuReportsHeld() {
    if (fOn) tFpuReportsShown = fWasShown;
}

bool FpuReportsShown() { return tFpuReportsShown; }

// Must not be inlined: the return address taken below has to point into the caller, since it names
// the faulty place in the report.
__attribute__((noinline)) TFpuFlags CheckFpuState() {
    const uint16_t status = detail::FpuStatusWord();
    // The mask leaves out bit 5, precision loss, which nearly every calculation raises. When
    // another error is present, the returned set still includes that bit.
    if ((status & 0x00DF) == 0) return 0;
    const QString report =
        detail::FpuReportText(status, reinterpret_cast<uintptr_t>(__builtin_return_address(0)));
    // The reset comes before the provider is called, so its own calculations start without the old
    // flags; the saved status still supplies the return value.
    detail::ResetFpu();
    if (!tFpuReportsShown) return detail::FpuFlagsFromStatus(status);
    if (auto provider = TQuorDIContainer::GetInstance()->Resolve<ICrashReportProvider>())
        provider->CreateCrashReport(report);
    return detail::FpuFlagsFromStatus(status);
}

void ClearFpuIfFlagged() {
    if (detail::FpuStatusWord() & 0x00DF) detail::ResetFpu();
}

double FpuSin(double x) { return std::sin(x); }
double FpuCos(double x) { return std::cos(x); }
double FpuArcTan(double x) { return std::atan(x); }
double FpuArcSin(double x) { return std::asin(x); }
