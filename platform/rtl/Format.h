#pragma once
// Format: the run-time library's format strings ("%d", "%s", "%.2f", "%-8s", "%1:s", "%%"),
// with the decimal separator of the given format settings.

#include <QString>
#include <cstdint>
#include <initializer_list>
#include <variant>

#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/SysUtils.h"

// One argument: an integer, a floating value or a text.
using TVarRec = std::variant<int64_t, double, QString>;

// Formats like the run-time library: [index:][-][width][.precision]type with the types
// d u x (integers), e f g n m (floating), s (text), p; "%%" is a percent sign. A missing
// argument or a wrong type raises EConvertError.
QString Format(const QString& format, std::initializer_list<TVarRec> args,
               const TFormatSettings& settings);
QString Format(const QString& format, std::initializer_list<TVarRec> args);

// FloatToStr: the general format with 15 significant digits, fixed unless the exponent reaches
// 15 or the value is below 0.00001 ("1E20", "1,5E-7"), trailing zeros dropped.
QString FloatToStr(double value, const TFormatSettings& settings = FormatSettings());
