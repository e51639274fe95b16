#pragma once
// The circle's constants and the sign of the drawing code's geometry.
#include <cmath>

inline constexpr double kPi = M_PI;
inline constexpr double kTwoPi = 2 * M_PI;
inline constexpr double kHalfPi = M_PI / 2;

inline double SignOf(double v) { return v > 0 ? 1.0 : (v < 0 ? -1.0 : 0.0); }
