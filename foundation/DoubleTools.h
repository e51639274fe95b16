#pragma once
// TDoubleTools: every Double comparison of the framework, with one program-wide epsilon
// (0.00001; drawings are in millimetres). Two values are equal when they differ by less than
// the epsilon; both infinite (of either sign) also counts as equal. Results for NaN operands
// are unspecified: test IsANumber first.
//
// CheckFpuState: called around floating-point work; when the floating-point environment shows
// an error it builds a report, hands it to the registered ICrashReportProvider, and resets
// the environment so one faulty calculation does not poison the next.

#include <QString>
#include <cstdint>

class TDoubleTools {
public:
    static double Maximum() { return fMaximum; }
    static double Minimum() { return fMinimum; }
    static double Epsilon() { return fEpsilon; }

    static void ResetEpsilon();
    static bool IsZero(double d);
    static bool IsZeroEps(double aValue, double aEpsilon);
    static bool Equals(double d1, double d2);
    static bool EqualsEPS(double d1, double d2, double eps);
    static bool GreaterThan(double d1, double d2);
    static bool GreaterThanOrEqual(double d1, double d2);
    static bool LessThan(double d1, double d2);
    static bool LessThanOrEqual(double d1, double d2);
    static bool GreaterThanEps(double d1, double d2, double eps);
    static bool GreaterThanOrEqualEps(double d1, double d2, double eps);
    static bool LessThanEps(double d1, double d2, double eps);
    static bool LessThanOrEqualEPS(double d1, double d2, double eps);
    static bool IsBetween(double x, double min, double max);
    static bool IsBetweenEps(double aValue, double aMin, double aMax, double aEpsilon);
    static bool IsBetweenWithoutBorders(double aValue, double aLowerBound, double aUpperBound);
    // The first argument only when it is smaller (greater) beyond the epsilon, else the second.
    static double Minimum(double d1, double d2);
    static double Maximum(double d1, double d2);
    static double ToDouble(double aValue) { return aValue; }
    // d1 / d2 truncated, plus one where the truncation lost a whole step (0.3 / 0.1 gives 3).
    // EIntOverflow when the quotient does not fit a 32-bit integer.
    static int32_t Quotient(double d1, double d2);
    static double FloatModulo(double d1, double d2);
    // Finite and not beyond the largest Double; 0 and the smallest denormal are numbers.
    static bool IsANumber(double d);

    // The class start: largest and smallest Double, epsilon.
    static void ClassCreate();

private:
    static double fMaximum;
    static double fMinimum;
    static double fEpsilon;
};

// The decimal logarithm of x rounded (halves to even), limited to -20..20.
int DigitsOfEpsilon(double x);
// The value rounded to 10^digits (halves to even); ERangeError outside -20..20.
double RoundToDigits(double value, int digits);

// FPU flag set, bit i as listed (an x87-style status emulated from the SSE environment; the
// stack fault, summary, condition codes, stack top and busy bits stay clear on x86-64).
enum TFpuFlag : uint16_t {
    fpuInvalidOperation = 1 << 0,
    fpuDenormalizedOperand = 1 << 1,
    fpuZeroDivision = 1 << 2,
    fpuOverflow = 1 << 3,
    fpuUnderflow = 1 << 4,
    fpuPrecisionLoss = 1 << 5,
    fpuStackFault = 1 << 6,
    fpuErrorSummary = 1 << 7,
    fpuConditionCode0 = 1 << 8,
    fpuConditionCode1 = 1 << 9,
    fpuConditionCode2 = 1 << 10,
    fpuStackTop = 1 << 11,
    fpuConditionCode3 = 1 << 12,
    fpuBusy = 1 << 13,
};
using TFpuFlags = uint16_t;

// The flag set, empty when the environment shows no error (precision loss alone is none).
TFpuFlags CheckFpuState();
// Resets the environment when it shows an error other than precision loss; reports nothing.
void ClearFpuIfFlagged();

// While one lives (switched on), CheckFpuState on the calling thread still resets the
// environment but hands no report on: the state before comes back at its end. Per thread, so
// a drawing read in the background silences nothing else.
class TFpuReportsHeld {
public:
    explicit TFpuReportsHeld(bool on = true);
    ~TFpuReportsHeld();
    TFpuReportsHeld(const TFpuReportsHeld&) = delete;
    TFpuReportsHeld& operator=(const TFpuReportsHeld&) = delete;

private:
    bool fOn;
    bool fWasShown;
};
// Whether CheckFpuState reports on this thread now.
bool FpuReportsShown();

double FpuSin(double x);
double FpuCos(double x);
double FpuArcTan(double x);
double FpuArcSin(double x);

namespace detail {
// The status word of the calling thread's floating-point environment.
uint16_t FpuStatusWord();
// The flag set of a status word.
TFpuFlags FpuFlagsFromStatus(uint16_t status);
// The report text for a status word; address names the place in the code.
QString FpuReportText(uint16_t status, uintptr_t address);
// Flags cleared, every exception masked.
void ResetFpu();
}  // namespace detail
