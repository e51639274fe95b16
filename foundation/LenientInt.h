#pragma once
// Numbers read the forgiving way the master-data readers take attribute values.

#include <QStringView>
#include <cstdint>

// The whole number at the start of the text, reading up to the first other character: leading
// blanks, a sign, decimal digits or hexadecimal ones after "$" or "0x"; 0 when the text does not
// start with a number; never fails. Decimal values beyond 64 bits saturate, hexadecimal ones
// keep all bits set. LenientInt: the low 32 bits of it.
int64_t LenientInt64(QStringView text);
int32_t LenientInt(QStringView text);
