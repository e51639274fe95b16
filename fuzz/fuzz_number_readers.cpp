// The comma-tolerant number readers and the hex reader on any text.
// karvell-libs: foundation platform_rtl
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "foundation/SBasics.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    int32_t i32 = 0;
    int64_t i64 = 0;
    double d = 0;
    float f = 0;
    int16_t i16;
    uint16_t u16;
    uint8_t u8;
    const bool isInt = TryTextToInt(text, i32);
    const bool isInt64 = TryTextToInt64(text, i64);
    const bool isDouble = TryTextToDouble(text, d);
    TryTextToSingle(text, f);
    TryGermanTextToSingle(text, f);
    TryTextToSmallInt(text, i16);
    TryTextToWord(text, u16);
    TryTextToByte(text, u8);
    TryHexTextToInt(text, i32);
    TextToIntVia64(text);
    // Every 32-bit reading is a 64-bit reading; a decimal integer reads as a double too.
    if (isInt && !isInt64) std::abort();
    const bool hex =
        text.contains(QLatin1Char('$')) || text.contains(QLatin1Char('x'), Qt::CaseInsensitive);
    if (isInt64 && !hex) {
        if (!isDouble || std::fabs(d - double(i64)) > std::fabs(d) * 1e-15) std::abort();
    }
    return 0;
}
