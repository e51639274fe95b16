/*
 * Reads a whole number from the start of a text in one pass: blanks, sign, then either the
 * hexadecimal or the decimal loop. Both loops use the same digit probe, which answers -1 at the
 * end of the text or at a foreign character and so ends them.
 */
#include "foundation/LenientInt.h"

namespace {
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
}  // namespace

int64_t LenientInt64(QStringView text) {
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && text[i] == u' ') ++i;
    bool neg = false;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) neg = text[i++] == u'-';
    auto digit = [&](qsizetype at, bool hex) {
        // Non-ASCII units are refused before the narrowing to char, which would otherwise turn
        // U+0130 into "0".
        if (at >= n || text[at].unicode() >= 0x80) return -1;
        const char c = char(text[at].unicode());
        return hex ? HexValue(c) : (c >= '0' && c <= '9' ? c - '0' : -1);
    };
    qsizetype hexFrom = -1;
    if (i < n && text[i] == u'$')
        hexFrom = i + 1;
    else if (i + 1 < n && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X'))
        hexFrom = i + 2;
    uint64_t mag = 0;
    // A prefix without a hexadecimal digit falls through to the decimal loop: "0xZ" reads as 0.
    if (hexFrom >= 0 && digit(hexFrom, true) >= 0) {
        for (i = hexFrom; digit(i, true) >= 0; ++i)
            mag = mag > (UINT64_MAX >> 4) ? UINT64_MAX : (mag << 4) | uint64_t(digit(i, true));
        // Negating in unsigned arithmetic cannot overflow; "$FFFFFFFFFFFFFFFF" gives -1.
        return neg ? int64_t(~mag + 1) : int64_t(mag);
    }
    for (; digit(i, false) >= 0; ++i) {
        const uint64_t d = uint64_t(digit(i, false));
        // The limit is tested before multiplying, so mag never exceeds INT64_MAX and its negation
        // below is defined.
        mag = mag > (uint64_t(INT64_MAX) - d) / 10 ? uint64_t(INT64_MAX) : mag * 10 + d;
    }
    return neg ? -int64_t(mag) : int64_t(mag);
}

int32_t LenientInt(QStringView text) { return int32_t(uint32_t(uint64_t(LenientInt64(text)))); }
