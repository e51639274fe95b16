/*
 * Converts numbers, dates and bytes to text and back, and trims, pads, splits and compares
 * strings. The public functions are mostly short and lean on a few helpers in the unnamed
 * namespace: ReadInteger and ReadDouble for parsing, FixedText and FractionText for output,
 * UpperSimple and UpperBytes for case. The Try readers set their result only on success, while the
 * TextTo readers give 0 for a failed reading. Number readers take "," and "." alike as the decimal
 * point, whatever the user's settings; on output FloatToText, and what builds on it, applies the
 * user's separator.
 */
#include "foundation/SBasics.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/rtl/AnsiCodePage.h"
#include "platform/rtl/FormatSettings.h"

namespace {
// Only the ordinary space counts as a blank here; tabs and no-break spaces survive trimming.
constexpr char16_t kBlank = u' ';

template <typename S>
qsizetype FirstNonBlank(const S& s) {
    // Ends at the size of the text when it holds nothing but blanks.
    qsizetype i = 0;
    while (i < s.size() && s[i] == kBlank) ++i;
    return i;
}
template <typename S>
qsizetype EndNonBlank(const S& s, qsizetype from) {
    // The search stops at from, so an all-blank text gives the length 0 and not a negative one.
    qsizetype j = s.size();
    while (j > from && s[j - 1] == kBlank) --j;
    return j;
}

// The locale's upper case as the Windows character mapping does it: one character for one.
QString UpperSimple(QStringView s) {
    QString r = s.toString();
    for (qsizetype i = 0; i < r.size(); ++i) {
        const QChar c = r[i];
        // A surrogate pair is mapped as one character; a lone half falls through to the
        // single-unit case below.
        if (c.isHighSurrogate() && i + 1 < r.size() && r[i + 1].isLowSurrogate()) {
            const char32_t u = QChar::toUpper(QChar::surrogateToUcs4(c, r[i + 1]));
            // Written back only if the upper case needs a pair as well, which keeps the length of
            // the text unchanged.
            if (QChar::requiresSurrogates(u)) {
                r[i] = QChar(QChar::highSurrogate(u));
                r[i + 1] = QChar(QChar::lowSurrogate(u));
            }
            ++i;
            continue;
        }
        // This mapping yields a single character, so "ß" stays "ß" and does not become "SS".
        const char32_t u = QChar::toUpper(char32_t(c.unicode()));
        if (!QChar::requiresSurrogates(u)) r[i] = QChar(char16_t(u));
    }
    return r;
}

// Maps one byte without looking at its neighbours; bytes that have no partner here come back
// unchanged.
uint8_t UpperDosByte(uint8_t b) {
    if (b >= 'a' && b <= 'z') return uint8_t(b - 32);
    switch (b) {
        case 0x84:
            return 0x8E;
        case 0x94:
            return 0x99;
        case 0x81:
            return 0x9A;
        default:
            return b;
    }
}

// UTF-8 continuation bytes carry 10 in their top two bits.
bool IsCont(uint8_t b) { return (b & 0xC0) == 0x80; }

// Upper-cases a short string's bytes in place (see UpperCaseShortString).
void UpperBytes(char* data, int n) {
    auto* p = reinterpret_cast<uint8_t*>(data);
    int i = 0;
    while (i < n) {
        const uint8_t b = p[i];
        int len = 0;
        // The top bits of the lead byte tell how long the UTF-8 sequence is; 0 means the byte
        // starts none.
        if ((b & 0xE0) == 0xC0)
            len = 2;
        else if ((b & 0xF0) == 0xE0)
            len = 3;
        else if ((b & 0xF8) == 0xF0)
            len = 4;
        // A sequence cut off by the end of the string counts as incomplete, and its bytes are then
        // mapped one at a time.
        bool complete = len > 0 && i + len <= n;
        for (int k = 1; complete && k < len; ++k) complete = IsCont(p[i + k]);
        if (complete) {
            const QString ch = QString::fromUtf8(reinterpret_cast<const char*>(p + i), len);
            const QByteArray up = UpperSimple(ch).toUtf8();
            // The string is changed in place and cannot grow or shrink, so a character whose upper
            // case has another byte length stays as it is. The dotless "ı" is one: two bytes, but
            // its capital "I" takes one.
            if (up.size() == len) std::memcpy(p + i, up.constData(), len);
            i += len;
            continue;
        }
        // Plain ASCII letters come through here too, since they are not part of a longer sequence.
        p[i] = UpperDosByte(b);
        ++i;
    }
}

// The decimal reader's text: "," taken as ".", and plain ASCII (anything else fails).
bool ToAscii(QStringView s, bool commaRule, std::string& out) {
    out.clear();
    out.reserve(s.size());
    for (QChar c : s) {
        char16_t u = c.unicode();
        // From here on the callers can treat each byte as one character.
        if (u >= 0x80) return false;
        if (commaRule && u == u',') u = u'.';
        out.push_back(char(u));
    }
    return true;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The run-time library's integer reader. Decimal values must fit [minValue, maxValue];
// hexadecimal ones may use all bits of the width and wrap, as there.
bool ReadInteger(QStringView text, int bits, int64_t& value) {
    std::string s;
    // A comma turns into a point, which is no digit, so "1,5" fails as an integer instead of being
    // cut to 1.
    if (!ToAscii(text, true, s)) return false;
    size_t i = 0;
    while (i < s.size() && s[i] == ' ') ++i;
    bool neg = false;
    // Blanks are accepted before the sign only; one after the sign or at the end makes the reading
    // fail.
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
    if (i >= s.size()) return false;
    uint64_t mag = 0;
    // The run-time library reads hexadecimal after "$", "x" or "0x".
    const bool zeroX = s[i] == '0' && i + 1 < s.size() && (s[i + 1] == 'x' || s[i + 1] == 'X');
    if (s[i] == '$' || s[i] == 'x' || s[i] == 'X' || zeroX) {
        i += zeroX ? 2 : 1;
        if (i >= s.size()) return false;
        const uint64_t limit = bits == 64 ? UINT64_MAX : 0xFFFFFFFFull;
        for (; i < s.size(); ++i) {
            const int d = HexDigit(s[i]);
            if (d < 0) return false;
            // Tested before the shift, so no bits are lost: with 32 bits a ninth significant digit
            // fails, while leading zeros cost nothing.
            if (mag > (limit >> 4)) return false;
            mag = (mag << 4) | uint64_t(d);
        }
        uint64_t v = neg ? (~mag + 1) : mag;
        // In 32 bits the pattern is reinterpreted as signed, so "$FFFFFFFF" gives -1.
        value = bits == 64 ? int64_t(v) : int64_t(int32_t(uint32_t(v)));
        return true;
    }
    // The negative side reaches one further than the positive one, as two's complement does.
    const uint64_t limit = bits == 64 ? (neg ? uint64_t(INT64_MAX) + 1 : uint64_t(INT64_MAX))
                                      : (neg ? 2147483648ull : 2147483647ull);
    for (; i < s.size(); ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        const uint64_t d = uint64_t(s[i] - '0');
        // Checks for overflow before multiplying. For the limit 2147483647 and the last digit 8,
        // (limit - 8) / 10 is 214748363, so 214748364 is refused; with the digit 7 it passes.
        if (mag > (limit - d) / 10) return false;
        mag = mag * 10 + d;
    }
    // Negating as unsigned also covers the smallest integer, whose magnitude has no positive
    // signed counterpart.
    value = neg ? int64_t(~mag + 1) : int64_t(mag);
    return true;
}

// The decimal order of magnitude of a valid number text (no sign): positive for large values.
int64_t DecimalOrder(std::string_view s) {
    size_t i = 0;
    int64_t order = 0;
    bool seenDigit = false;
    // Leading zeros do not count, so "0012" has order 2.
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
        if (s[i] != '0') seenDigit = true;
        if (seenDigit) ++order;
    }
    if (i < s.size() && s[i] == '.') {
        // Zeros between the point and the first significant digit lower the order: "0.001" gives
        // -2.
        for (++i; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
            if (s[i] != '0') seenDigit = true;
            if (!seenDigit) --order;
        }
    }
    int64_t exp = 0;
    bool neg = false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
        // The cap keeps an absurdly long exponent from overflowing. The digits are not checked
        // here, because ReadDouble has already checked the form of the text.
        for (; i < s.size(); ++i) exp = std::min<int64_t>(exp * 10 + (s[i] - '0'), 1000000000);
    }
    return order + (neg ? -exp : exp);
}

// Checks the form by hand before converting, because from_chars would also accept words such as
// "inf" and would stop quietly at the first character it does not know.
bool ReadDouble(QStringView text, double& value) {
    std::string s;
    if (!ToAscii(text, true, s)) return false;
    size_t i = 0;
    while (i < s.size() && s[i] == ' ') ++i;
    const size_t start = i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    // The sign stays outside the converted range, since from_chars does not accept a plus.
    const size_t numStart = i;
    size_t digits = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
    }
    // One digit on either side of the point is enough, so "5." and ".5" are both numbers.
    if (digits == 0) return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        size_t expDigits = 0;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++expDigits;
        if (expDigits == 0) return false;
    }
    if (i != s.size()) return false;
    double v = 0;
    const char* first = s.data() + numStart;
    const char* last = s.data() + s.size();
    const auto res = std::from_chars(first, last, v, std::chars_format::general);
    if (res.ptr != last) return false;
    // The same code reports both ends of the range, so the order of magnitude decides: "1E400" has
    // order 401 and fails, "1E-400" has order -399 and becomes 0.
    if (res.ec == std::errc::result_out_of_range) {
        // Underflow reads as 0, overflow fails.
        if (DecimalOrder(std::string_view(first, size_t(last - first))) > 0) return false;
        v = 0;
    } else if (res.ec != std::errc()) {
        return false;
    }
    value = s[start] == '-' ? -v : v;
    return true;
}

// The value with exactly `decimals` places and ".", right-aligned in the width; rounded
// halves away from zero.
QString FixedText(double value, int decimals, int width) {
    // Infinity and not-a-number have no fixed form.
    if (!std::isfinite(value)) throw ERangeError(QStringLiteral("Range check error"));
    const double scaled = std::round(value * std::pow(10.0, decimals));
    QString digits;
    // From 2^63 on the scaled value no longer fits the integer used below.
    if (std::fabs(scaled) >= 9.2233720368547758e18) {
        // Beyond 64-bit scaling every digit the value holds is written.
        std::string buf(size_t(330 + std::max(decimals, 0)), '\0');
        const auto res = std::to_chars(buf.data(), buf.data() + buf.size(), value,
                                       std::chars_format::fixed, std::max(decimals, 0));
        digits = QString::fromLatin1(buf.data(), qsizetype(res.ptr - buf.data()));
    } else {
        const int64_t r = static_cast<int64_t>(scaled);
        const bool neg = r < 0;
        // The digits are built from the magnitude and the sign is added last. A value that rounds
        // to 0, such as -0.4 without decimals, therefore shows no minus.
        digits = QString::number(neg ? ~uint64_t(r) + 1 : uint64_t(r));
        if (decimals > 0) {
            // Guarantees a digit before the point: 0.05 with two decimals scales to 5, is filled
            // up to "005" and becomes "0.05".
            if (digits.size() < decimals + 1)
                digits = QString(decimals + 1 - digits.size(), QLatin1Char('0')) + digits;
            digits.insert(digits.size() - decimals, QLatin1Char('.'));
        }
        if (neg) digits.prepend(QLatin1Char('-'));
    }
    // The width is a minimum; a longer number is not cut.
    return digits.rightJustified(std::max(width, 1), QLatin1Char(' '));
}

// Counts the digits of the magnitude without the sign; 0 has one digit.
int DigitCount(int64_t v) {
    int n = 1;
    for (uint64_t u = v < 0 ? ~uint64_t(v) + 1 : uint64_t(v); u >= 10; u /= 10) ++n;
    return n;
}

int64_t TruncToInt64(double v) {
    // Converting a double outside the 64-bit range is undefined in C++, so it raises before the
    // cast.
    if (!std::isfinite(v) || std::fabs(v) >= 9.2233720368547758e18)
        throw ERangeError(QStringLiteral("Range check error"));
    return static_cast<int64_t>(v);
}
int64_t RoundToInt64(double v) {  // the run-time library's Round: halves to even
    if (!std::isfinite(v) || std::fabs(v) >= 9.2233720368547758e18)
        throw ERangeError(QStringLiteral("Range check error"));
    // nearbyint follows the current rounding mode, by default to even: 2.5 gives 2 and 3.5 gives
    // 4.
    return static_cast<int64_t>(std::nearbyint(v));
}

// For a value between -1 and 0 the whole part is 0 and would lose the sign, so a lone minus stands
// in for it.
QString WholePartText(int64_t w, double x) {
    if (w != 0) return QString::number(w);
    return x < 0 ? QStringLiteral("-") : QString();
}

QString FractionText(int d, double x) {
    // A positive d is a fixed denominator that is kept unreduced. Zero or a negative d takes the
    // second half, where the denominator is chosen and the fraction reduced.
    if (d > 0) {
        if (std::fabs(x) < 0.00001) return QStringLiteral("0");
        // Adding half a part before truncating moves a fraction that would round up to a full unit
        // into the whole part. With d = 4, 1.9 becomes 2.025 and so 2; the remainder -0.1 then
        // rounds to 0 quarters, and the text is "2" instead of "1 4/4".
        const int64_t w = TruncToInt64(x < 0 ? x - 0.5 / d : x + 0.5 / d);
        QString t = WholePartText(w, x);
        const int64_t n = std::llabs(RoundToInt64(d * (x - double(w))));
        // The numerator is padded to the denominator's width so that columns line up: 2.1875 in
        // sixteenths reads "2  3/16".
        if (n != 0)
            t += QLatin1Char(' ') +
                 QString::number(n).rightJustified(DigitCount(d), QLatin1Char(' ')) +
                 QLatin1Char('/') + QString::number(d);
        return t;
    }
    const int64_t absD = std::llabs(int64_t(d));
    // A d from -4 to 0 starts with 64ths; a larger magnitude is itself the denominator.
    int64_t m = absD < 5 ? 64 : absD;
    if (std::fabs(x) >= 5e19) return QStringLiteral("NAN");
    const int64_t w = TruncToInt64(x < 0 ? x - 0.5 / double(m) : x + 0.5 / double(m));
    QString t = WholePartText(w, x);
    const double f = x - double(w);
    // Small remainders get a finer denominator. 0.01 is less than 1/64, so m doubles to 128 and
    // the result is 1/128; remainders below 1/128 are left to the rounding below.
    if (d == 0 && std::fabs(f) >= 1.0 / 128)
        while (m < 32000 && std::fabs(f) < 1.0 / double(m)) m *= 2;
    // For 0.75 in 64ths n is 48, which the loop below halves together with m through 24/32, 12/16
    // and 6/8 to 3/4.
    int64_t n = std::llabs(RoundToInt64(f * double(m)));
    // Reduced only while both halve exactly, so a maximum that is no power of two keeps the
    // value.
    while (n != 0 && n % 2 == 0 && m % 2 == 0) {
        n /= 2;
        m /= 2;
    }
    if (n != 0) {
        if (!t.isEmpty()) t += QLatin1Char(' ');
        QString ns = QString::number(n), ms = QString::number(m);
        // With a given maximum both numbers are padded to its width, even after reduction: 2.75
        // with -16 reads "2  3/ 4".
        if (d < 0) {
            const int width = DigitCount(absD);
            ns = ns.rightJustified(width, QLatin1Char(' '));
            ms = ms.rightJustified(width, QLatin1Char(' '));
        }
        t += ns + QLatin1Char('/') + ms;
    }
    return t;
}

// QChar::isDigit would accept the digits of other scripts too, which the number readers refuse.
bool IsAsciiDigit(QChar c) { return c.unicode() >= u'0' && c.unicode() <= u'9'; }

char16_t FoldAscii(char16_t c) { return c >= u'a' && c <= u'z' ? char16_t(c - 32) : c; }

// Compares runs of digits by value without converting them, so their length cannot overflow
// anything.
int CompareDigitRuns(QStringView a, QStringView b) {
    auto strip = [](QStringView s) {
        // The last character is always kept, so "000" is reduced to "0" and not to nothing.
        qsizetype i = 0;
        while (i + 1 < s.size() && s[i] == u'0') ++i;
        return s.mid(i);
    };
    a = strip(a);
    b = strip(b);
    // Without leading zeros the longer run is the larger number.
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
    return 0;
}

// Only ASCII letters are folded; other characters compare by code unit. If one run is the start of
// the other, the shorter comes first.
int CompareTextRuns(QStringView a, QStringView b) {
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t x = FoldAscii(a[i].unicode()), y = FoldAscii(b[i].unicode());
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

QString TimeSuffix(TDateTime value) {
    // The fraction of a day count is the time of day, and exact midnight gets no suffix.
    const double frac = std::fabs(value - std::trunc(value));
    if (frac == 0) return QString();
    int h, m, s, ms;
    DecodeTime(value, h, m, s, ms);
    return QStringLiteral(" %1:%2:%3")
        .arg(h, 2, 10, QLatin1Char('0'))
        .arg(m, 2, 10, QLatin1Char('0'))
        .arg(s, 2, 10, QLatin1Char('0'));
}

QString IsoDate(TDateTime value) {
    int y, mo, d;
    DecodeDate(value, y, mo, d);
    return QStringLiteral("%1-%2-%3")
        .arg(y, 4, 10, QLatin1Char('0'))
        .arg(mo, 2, 10, QLatin1Char('0'))
        .arg(d, 2, 10, QLatin1Char('0'));
}

// The position of a character is the six-bit value it encodes.
constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
}  // namespace

// ---- Trimming and case ---------------------------------------------------------------------

QString TrimBlanks(QStringView s) {
    const qsizetype i = FirstNonBlank(s);
    return s.mid(i, EndNonBlank(s, i) - i).toString();
}
QByteArray TrimBlanksAnsi(QByteArrayView s) {
    const qsizetype i = FirstNonBlank(s);
    return s.sliced(i, EndNonBlank(s, i) - i).toByteArray();
}
TShortString TrimBlanksShort(const TShortString& s) { return TrimBlanksAnsi(s.View()); }
QString TrimLeftBlanks(QStringView s) { return s.mid(FirstNonBlank(s)).toString(); }

QString CollapseBlanks(QStringView s) {
    QString r;
    r.reserve(s.size());
    // Drops a blank whose predecessor in the source is also a blank, so the first of each run
    // survives: "  a   b " becomes "a b" after the trim.
    for (qsizetype i = 0; i < s.size(); ++i)
        if (!(s[i] == kBlank && i > 0 && s[i - 1] == kBlank)) r += s[i];
    return TrimBlanks(r);
}

QByteArray RemoveBlanksAnsi(QByteArrayView s) {
    QByteArray r;
    r.reserve(s.size());
    for (char c : s)
        if (c != ' ') r += c;
    return r;
}

QString UpperTrim(QStringView s) { return TrimBlanks(UpperSimple(s)); }

QByteArray UpperTrimAnsi(QByteArrayView s) {
    // A short string holds at most 255 bytes, so the text is cut first. Blanks at its front count
    // towards that limit, because they are trimmed only afterwards.
    TShortString t(s.first(std::min<qsizetype>(s.size(), 255)));
    UpperCaseShortString(t);
    return TrimBlanksAnsi(t.View());
}

QByteArray UpperTrimDos(QByteArrayView s) {
    // Maps byte by byte without regard to UTF-8 sequences, and unlike UpperTrimAnsi it has no
    // length limit.
    QByteArray r = TrimBlanksAnsi(s);
    for (char& c : r) c = char(UpperDosByte(uint8_t(c)));
    return r;
}

void UpperCaseShortString(TShortString& s) { UpperBytes(s.data, s.Length()); }
TShortString UpperCaseShortStringConst(const TShortString& s) {
    TShortString r = s;
    UpperCaseShortString(r);
    return r;
}

QString RemoveControlChars(QStringView s) {
    QString r;
    r.reserve(s.size());
    // Tabs and line breaks fall below the limit of 30 and are removed, while the codes 30 and 31
    // stay.
    for (QChar c : s)
        if (c.unicode() >= 30) r += c;
    return r;
}
TShortString RemoveControlCharsShort(const TShortString& s) {
    QByteArray r;
    // The cast matters where char is signed: bytes from 128 on would compare as negative and
    // vanish.
    for (char c : s.View())
        if (uint8_t(c) >= 30) r += c;
    return r;
}
QString RemoveControlCharsKeepBreaks(QStringView s) {
    QString r;
    r.reserve(s.size());
    for (QChar c : s) {
        const char16_t u = c.unicode();
        // Here the limit is 32, with tab, line feed and carriage return as the exceptions.
        if (u >= 32 || u == 9 || u == 10 || u == 13) r += c;
    }
    return r;
}

bool SameTextCase(QStringView a, QStringView b, bool ignoreCase) {
    // Both sides are mapped to upper case one character for one, so "ß" does not equal "SS".
    return ignoreCase ? UpperSimple(a) == UpperSimple(b) : a == b;
}

// ---- Numbers from text ---------------------------------------------------------------------

bool TryTextToInt(QStringView s, int32_t& value) {
    int64_t v;
    if (!ReadInteger(s, 32, v)) return false;
    value = int32_t(v);
    return true;
}
bool TryTextToInt64(QStringView s, int64_t& value) { return ReadInteger(s, 64, value); }
bool TryTextToSmallInt(QStringView s, int16_t& value) {
    int32_t v;
    if (!TryTextToInt(s, v)) return false;
    // Larger values wrap instead of failing: "40000" gives -25536.
    value = int16_t(uint16_t(uint32_t(v)));
    return true;
}
bool TryTextToWord(QStringView s, uint16_t& value) {
    int32_t v;
    if (!TryTextToInt(s, v)) return false;
    // Wraps as well, so "-1" gives 65535.
    value = uint16_t(uint32_t(v));
    return true;
}
bool TryTextToByte(QStringView s, uint8_t& value) {
    int32_t v;
    if (!TryTextToInt(s, v)) return false;
    // Keeps the low eight bits, so "300" gives 44.
    value = uint8_t(uint32_t(v));
    return true;
}

bool TryHexTextToInt(QStringView s, int32_t& value) {
    // The digits may carry a leading "$", a trailing "H", both or neither; no digits at all read
    // as 0.
    qsizetype b = 0, e = s.size();
    if (b < e && s[b] == u'$') ++b;
    if (e > b && (s[e - 1] == u'H' || s[e - 1] == u'h')) --e;
    // Fifteen digits are 60 bits, so the shifts below cannot overflow.
    if (e - b > 15) return false;
    uint64_t v = 0;
    for (qsizetype i = b; i < e; ++i) {
        const char16_t c = s[i].unicode();
        const int d = c < 0x80 ? HexDigit(char(c)) : -1;
        if (d < 0) return false;
        v = (v << 4) | uint64_t(d);
    }
    // Unlike ReadInteger this does not wrap: "FFFFFFFF" fails instead of giving -1.
    if (v > uint64_t(INT32_MAX)) return false;
    value = int32_t(v);
    return true;
}

namespace {
// The reading, or 0 when it fails.
template <typename T>
T OrZero(bool (*reader)(QStringView, T&), QStringView s) {
    // A caller cannot tell a failed reading from a real 0; the Try readers are there for that.
    T v = 0;
    return reader(s, v) ? v : T(0);
}
}  // namespace

int32_t TextToInt(QStringView s) { return OrZero(TryTextToInt, s); }
int64_t TextToInt64(QStringView s) { return OrZero(TryTextToInt64, s); }
// Reads with 64 bits and keeps the low 32, so "4294967295" gives -1 where TextToInt gives 0.
int32_t TextToIntVia64(QStringView s) { return int32_t(uint32_t(uint64_t(TextToInt64(s)))); }

bool TryTextToDouble(QStringView s, double& value) { return ReadDouble(s, value); }
bool TryTextToSingle(QStringView s, float& value) {
    double d;
    // Checked before the conversion, because a double beyond the float range cannot be converted
    // with a defined result.
    if (!ReadDouble(s, d) || std::fabs(d) > double(FLT_MAX)) return false;
    value = float(d);
    return true;
}
double TextToDouble(QStringView s) { return OrZero(TryTextToDouble, s); }
float TextToSingle(QStringView s) { return OrZero(TryTextToSingle, s); }
bool TryGermanTextToSingle(QStringView s, float& value) {
    // A comma marks the German form, in which points only group digits: "1.234,5" gives 1234.5.
    // Without a comma the point is the decimal point, so "1.234" is a little over one.
    if (!s.contains(u',')) return TryTextToSingle(s, value);
    QString t = s.toString();
    t.remove(QLatin1Char('.'));
    return TryTextToSingle(t, value);
}

// ---- Numbers to text -----------------------------------------------------------------------

QString IntToText(int32_t v) { return QString::number(v); }
QString CardinalToText(uint32_t v) { return QString::number(v); }
QString Int64ToText(int64_t v) { return QString::number(v); }

QString IntToTextZeroPadded(int32_t value, int width) {
    return QString::number(value).rightJustified(width, QLatin1Char('0'));
}

QString FloatToTextWidth(int width, int decimals, double value) {
    // Negative decimals mean "none for a whole number": with -2, 3.0 reads "3" and 3.5 reads
    // "3.50".
    if (decimals < 0 && std::fabs(value - std::round(value)) < 0.00001)
        decimals = 0;
    else
        decimals = std::abs(decimals);
    // The width counts the whole part only, so the point and the decimals are added to it.
    if (decimals > 0) width += decimals + 1;
    return FixedText(value, decimals, width);
}

QString FloatToText(int width, int decimals, bool fraction, int denominator, double value) {
    if (std::fabs(value) < 0.00001) value = 0;
    if (fraction) return FractionText(denominator, value);
    decimals = std::max(decimals, 0);
    // As in FloatToTextWidth, the width given covers the whole part.
    if (decimals > 0) width += decimals + 1;
    QString r = FixedText(value, decimals, width);
    const QChar sep = FormatSettings().DecimalSeparator;
    // FixedText writes a point. It is replaced unless the user's separator is a point as well or a
    // blank.
    if (sep != QLatin1Char('.') && sep != QLatin1Char(' ')) r.replace(QLatin1Char('.'), sep);
    return r;
}

QString FloatToTextTrimmed(int width, int decimals, bool fraction, int denominator, double value) {
    return RemoveTrailingZeros(FloatToText(width, decimals, fraction, denominator, value));
}

QString FloatToTextZeroPadded(int width, int decimals, double value) {
    return FloatToTextWidth(width, decimals, value).replace(QLatin1Char(' '), QLatin1Char('0'));
}

QString RemoveTrailingZeros(QStringView s) {
    QString r = TrimBlanks(s);
    // Without a separator the zeros belong to the number itself, so "100" must stay whole.
    if (!r.contains(QLatin1Char(',')) && !r.contains(QLatin1Char('.'))) return r;
    while (r.endsWith(QLatin1Char('0'))) r.chop(1);
    // Once the zeros are gone a bare separator may be left: "3,00" becomes "3," and then "3".
    if (r.endsWith(QLatin1Char(',')) || r.endsWith(QLatin1Char('.'))) r.chop(1);
    return r;
}

QString ByteSizeToText(bool longWords, int64_t byteCount) {
    // One decimal and no minimum width, with the user's separator: 1536 bytes read "1,5 KB" where
    // that is a comma.
    auto number = [](double v) { return FloatToText(0, 1, false, 0, v); };
    if (byteCount >= 1073741824)
        return number(double(byteCount) / 1073741824.0) +
               (longWords ? QStringLiteral(" Gigabyte") : QStringLiteral(" GB"));
    if (byteCount >= 1048576)
        return number(double(byteCount) / 1048576.0) +
               (longWords ? QStringLiteral(" Megabyte") : QStringLiteral(" MB"));
    if (byteCount >= 1024)
        return number(double(byteCount) / 1024.0) +
               (longWords ? QStringLiteral(" Kilobyte") : QStringLiteral(" KB"));
    // Between 1 and 1023 bytes a rounded figure could read as 0, so the text says less than one;
    // zero and negative counts read "0 KB".
    if (byteCount > 0) return longWords ? QStringLiteral("<1 Kilobyte") : QStringLiteral("<1 KB");
    return longWords ? QStringLiteral("0 Kilobyte") : QStringLiteral("0 KB");
}

// Both answers are filled up to at least four characters.
QString BoolToJaNein(bool flag) { return (flag ? kJaText : kNeinText).leftJustified(4); }
QString BoolToJaNeinText(bool flag) { return flag ? QStringLiteral("Ja") : QStringLiteral("Nein"); }

// ---- Texts and tokens ----------------------------------------------------------------------

QString PadRightText(QStringView s, int length) {
    // The result has exactly this length: longer text is cut and shorter text filled. A negative
    // length counts as 0.
    length = std::max(length, 0);
    return s.left(length).toString().leftJustified(length, QLatin1Char(' '));
}
QByteArray PadRightAnsi(QByteArrayView s, int length) {
    length = std::max(length, 0);
    return s.first(std::min<qsizetype>(length, s.size())).toByteArray().leftJustified(length, ' ');
}
QString PadLeftText(QStringView s, int length) {
    // Never cuts the text, and fills to no more than 255 characters.
    return s.toString().rightJustified(std::min(length, 255), QLatin1Char(' '));
}

int TokenCount(QChar separator, QStringView s) {
    // A separator at the end counts one more, empty token: "a;" has two.
    return s.isEmpty() ? 0 : 1 + int(s.count(separator));
}

QString GetToken(QChar separator, int n, QStringView s, bool keepBlanks) {
    // Tokens count from 1. When the text has fewer than n, the result is empty, the same as for an
    // empty token.
    for (int i = 1; i < n; ++i) {
        const qsizetype p = s.indexOf(separator);
        if (p < 0) return QString();
        s = s.mid(p + 1);
    }
    const qsizetype p = s.indexOf(separator);
    // The last token is returned unchanged; losing leading blanks applies to tokens that a
    // separator follows.
    if (p < 0) return s.toString();
    if (p == 0) return QString();
    return keepBlanks ? s.left(p).toString() : TrimLeftBlanks(s.left(p));
}

QString JoinWithSeparator(const QString& a, const QString& b, const QString& separator) {
    // The separator appears only between two non-empty parts, so repeated joining leaves none at
    // either end.
    if (a.isEmpty()) return b;
    if (b.isEmpty()) return a;
    return a + separator + b;
}

QString JoinStringList(const QString& separator, const TStringList& list, int maxLength,
                       bool ellipsis) {
    QString r;
    for (int i = 0; i < list.Count(); ++i) {
        if (i > 0) r += separator;
        r += list[i];
    }
    // A limit of 0 or less means no limit. The three dots count towards it, so with a limit of 10
    // seven characters of text remain.
    if (maxLength > 0 && r.size() > maxLength) {
        if (ellipsis)
            r = r.left(std::max(maxLength - 3, 0)) + QStringLiteral("...");
        else
            r.truncate(maxLength);
    }
    return r;
}

// Cuts between characters, never inside one, so each piece is valid UTF-8 on its own.
std::vector<TShortString> SplitToShortStrings(QStringView s, int maxBytes) {
    std::vector<TShortString> pieces;
    maxBytes = std::min(maxBytes, 255);
    QByteArray piece;
    for (qsizetype i = 0; i < s.size();) {
        // Both halves of a surrogate pair must be encoded together, as neither has a UTF-8 form
        // alone.
        const qsizetype len =
            (s[i].isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate()) ? 2 : 1;
        const QByteArray ch = s.mid(i, len).toUtf8();
        // The test for an empty piece lets a character that alone exceeds the limit form its own
        // piece, and avoids empty pieces in front of it.
        if (!piece.isEmpty() && piece.size() + ch.size() > maxBytes) {
            pieces.emplace_back(piece);
            piece.clear();
        }
        piece += ch;
        i += len;
    }
    if (!piece.isEmpty()) pieces.emplace_back(piece);
    return pieces;
}

int Utf8Length(QStringView s) { return int(s.toUtf8().size()); }

QByteArray Utf8Cut(QStringView s, qsizetype maxBytes) {
    QByteArray bytes = s.toUtf8();
    if (bytes.size() <= maxBytes) return bytes;
    // bytes[n] is the first byte to be dropped, and it exists because the text is longer than the
    // limit. For "aß", three bytes with a limit of 2, it is the second half of "ß", so n steps
    // back to 1 and "a" remains.
    qsizetype n = std::max<qsizetype>(maxBytes, 0);
    // Step back over continuation bytes to the start of the character that does not fit.
    while (n > 0 && (uchar(bytes[n]) & 0xC0) == 0x80) --n;
    bytes.truncate(n);
    return bytes;
}

QString ReplaceCharByText(QStringView s, QChar c, const QString& replacement) {
    if (replacement.size() == 1 && replacement[0] == c) return s.toString();
    QString r;
    r.reserve(s.size());
    for (QChar x : s) {
        if (x == c)
            r += replacement;
        else
            r += x;
    }
    return r;
}

QString ReplaceAllWide(const QString& s, const QString& oldText, const QString& newText) {
    if (oldText.isEmpty()) return s;
    // A replacement that holds the old text would be found again at once and never end:
    // then every occurrence is replaced once, from left to right.
    if (newText.contains(oldText)) return QString(s).replace(oldText, newText);
    // Each search starts again at the front, so occurrences that only arise through a replacement
    // are caught too: replacing two blanks by one turns "a    b" into "a b".
    QString r = s;
    qsizetype last = -1;
    for (;;) {
        const qsizetype p = r.indexOf(oldText);
        if (p < 0 || p < last) break;
        r.replace(p, oldText.size(), newText);
        last = p;
    }
    return r;
}

QString DoubleAmpersands(QStringView s) {
    return s.toString().replace(QLatin1Char('&'), QStringLiteral("&&"));
}

// Splits both texts into runs of digits and of other characters and compares them pair by pair.
// "file9" comes before "file10", since the text runs are equal and 9 has fewer digits than 10.
int CompareNatural(QStringView a, QStringView b) {
    // Callers should rely on the sign only: with an empty side the result is a difference in
    // length, not just -1 or 1.
    if (a.isEmpty() || b.isEmpty()) return int(a.size() - b.size());
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        const bool da = IsAsciiDigit(a[i]), db = IsAsciiDigit(b[j]);
        qsizetype ei = i, ej = j;
        while (ei < a.size() && IsAsciiDigit(a[ei]) == da) ++ei;
        while (ej < b.size() && IsAsciiDigit(b[ej]) == db) ++ej;
        int c;
        // Where one text has a number and the other has not, the number comes first.
        if (da != db)
            c = da ? -1 : 1;
        else if (da)
            c = CompareDigitRuns(a.mid(i, ei - i), b.mid(j, ej - j));
        else
            c = CompareTextRuns(a.mid(i, ei - i), b.mid(j, ej - j));
        if (c != 0) return c;
        i = ei;
        j = ej;
    }
    // All pairs were equal, so the text with something left over comes second. "a1" and "a01" give
    // 0 although they differ.
    const qsizetype rest = (a.size() - i) - (b.size() - j);
    return rest < 0 ? -1 : (rest > 0 ? 1 : 0);
}

// Takes a text apart into a mixed number and what surrounds it: "ca. 2 3/4 Zoll" gives the prefix
// "ca. ", 2, 3, 4 and the suffix " Zoll". On failure the outputs may be partly filled, so the
// result has to be checked first.
bool ParseFractionText(QStringView s, int32_t& whole, int32_t& denominator, QString& suffix,
                       QString& prefix, int32_t& numerator) {
    whole = denominator = numerator = 0;
    suffix.clear();
    prefix.clear();
    if (!s.contains(u'/')) return false;
    const QString t = TrimBlanks(s);
    // Everything before the first digit goes to the prefix, a minus sign included.
    qsizetype first = 0;
    while (first < t.size() && !IsAsciiDigit(t[first])) ++first;
    if (first == t.size()) {
        prefix = t;
        return false;
    }
    // Needs no lower bound, because a digit is known to exist at first.
    qsizetype last = t.size() - 1;
    while (!IsAsciiDigit(t[last])) --last;
    prefix = t.left(first);
    suffix = t.mid(last + 1);
    QString core;
    for (qsizetype i = first; i <= last; ++i) {
        // Blanks matter only between two digits, where they part the whole number from the
        // numerator. Those next to the slash are dropped, so "2 3 / 4" becomes "2 3/4".
        if (t[i] == kBlank) {
            qsizetype l = i, r = i;
            while (l > first && t[l - 1] == kBlank) --l;
            while (r < last && t[r + 1] == kBlank) ++r;
            if (l > first && IsAsciiDigit(t[l - 1]) && IsAsciiDigit(t[r + 1])) core += t[i];
            continue;
        }
        core += t[i];
    }
    const qsizetype slash = core.indexOf(QLatin1Char('/'));
    // The slash may have been outside the digits, as in "/5", and then there is no fraction.
    if (slash < 0) return false;
    const QString before = core.left(slash);
    if (!TryTextToInt(core.mid(slash + 1), denominator)) return false;
    const qsizetype blank = before.indexOf(QLatin1Char(' '));
    // Without a blank there is no whole number, and whole keeps the 0 set at the start.
    if (blank < 0) {
        if (!TryTextToInt(before, numerator)) return false;
    } else if (!TryTextToInt(before.left(blank), whole) ||
               !TryTextToInt(before.mid(blank + 1), numerator)) {
        return false;
    }
    // A zero denominator is refused, so a caller may divide after success.
    return denominator != 0;
}

QString WideArrayToText(const char16_t* array, int count) {
    // Stops at the first zero or after count characters, so a full array needs no terminator.
    int n = 0;
    while (n < count && array[n] != 0) ++n;
    return QString(reinterpret_cast<const QChar*>(array), n);
}

void TextToWideArray(char16_t* array, int count, QStringView s) {
    // The array must have room for count + 1 characters. A text of just that length is accepted
    // and leaves no terminating zero.
    if (s.size() > qsizetype(count) + 1) throw ERangeError(QStringLiteral("Range check error"));
    std::memset(array, 0, (size_t(count) + 1) * sizeof(char16_t));
    std::memcpy(array, s.utf16(), size_t(s.size()) * sizeof(char16_t));
}

void ShortStringToCharArray(char* array, int length, QByteArrayView s) {
    std::memset(array, 0, size_t(length) + 1);
    // The array takes length + 1 bytes. Longer input is cut, where TextToWideArray raises.
    const qsizetype n = std::min<qsizetype>(s.size(), qsizetype(length) + 1);
    if (n > 0) std::memcpy(array, s.data(), size_t(n));
}

QString ExpandPath(const QString& fileName) {
    // Relative names are resolved against the current directory, and "." and ".." are removed by
    // text alone, so the file need not exist.
    return QDir::cleanPath(QFileInfo(fileName).absoluteFilePath());
}

QString GetEnvironmentValue(const QString& name) {
    const char* v = std::getenv(name.toLocal8Bit().constData());
    // A variable that is not set cannot be told from an empty one.
    return v ? QString::fromLocal8Bit(v) : QString();
}

bool IsDefaultDpi() { return ScreenPixelsPerInch() == 96; }

// ---- Dates ---------------------------------------------------------------------------------

QString DateTimeToIsoText(TDateTime value) {
    int h, m, s, ms;
    DecodeTime(value, h, m, s, ms);
    return IsoDate(value) + QStringLiteral(" %1:%2:%3")
                                .arg(h, 2, 10, QLatin1Char('0'))
                                .arg(m, 2, 10, QLatin1Char('0'))
                                .arg(s, 2, 10, QLatin1Char('0'));
}

bool TryIsoTextToDateTime(QStringView s, TDateTime& value) {
    // Repeated blanks would produce empty tokens, so they are reduced before the date and time are
    // split off.
    const QString t = CollapseBlanks(s);
    const QString datePart = GetToken(QLatin1Char(' '), 1, t);
    // Empty when the text has no time; the hour then fails to read, so a date alone is refused.
    const QString timePart = GetToken(QLatin1Char(' '), 2, t);
    uint16_t y, mo, d, h, mi, se;
    if (!TryTextToWord(GetToken(QLatin1Char('-'), 1, datePart), y) ||
        !TryTextToWord(GetToken(QLatin1Char('-'), 2, datePart), mo) ||
        !TryTextToWord(GetToken(QLatin1Char('-'), 3, datePart), d) ||
        !TryTextToWord(GetToken(QLatin1Char(':'), 1, timePart), h) ||
        !TryTextToWord(GetToken(QLatin1Char(':'), 2, timePart), mi) ||
        !TryTextToWord(GetToken(QLatin1Char(':'), 3, timePart), se))
        return false;
    TDateTime date, time;
    // An impossible date or time is a failed reading, not an exception.
    if (!TryEncodeDate(y, mo, d, date) || !TryEncodeTime(h, mi, se, 0, time)) return false;
    // Before day 0 the day count is negative and the time counts away from zero: day -1 at 06:00
    // is -1.25, not -0.75.
    value = date >= 0 ? date + time : date - time;
    return true;
}

QString DateTimeToGermanText(TDateTime value) {
    int y, mo, d;
    DecodeDate(value, y, mo, d);
    return QStringLiteral("%1.%2.%3")
               .arg(d, 2, 10, QLatin1Char('0'))
               .arg(mo, 2, 10, QLatin1Char('0'))
               .arg(y, 4, 10, QLatin1Char('0')) +
           TimeSuffix(value);
}

QString DateTimeToIsoDateText(TDateTime value) { return IsoDate(value) + TimeSuffix(value); }

// Anything unreadable or impossible gives 0, which is also the value of day 0 itself.
TDateTime IsoTextToDate(QStringView s) {
    const QString t = TrimBlanks(s);
    const QStringList parts = t.split(QLatin1Char('-'));
    if (parts.size() != 3) return 0;
    int v[3];
    for (int i = 0; i < 3; ++i) {
        const QString p = TrimBlanks(parts[i]);
        // Nine digits always fit an int, so toInt cannot overflow.
        if (p.isEmpty() || p.size() > 9) return 0;
        for (QChar c : p)
            if (!IsAsciiDigit(c)) return 0;
        v[i] = p.toInt();
    }
    int year = v[0];
    // The number of digits written decides, not the value: "0024" stays the year 24.
    if (TrimBlanks(parts[0]).size() <= 2) {
        // Two-digit years: the century window of 50 years around today.
        int cy, cm, cd;
        DecodeDate(Date(), cy, cm, cd);
        // In 2025, "70" becomes 2070 and stays, while "80" becomes 2080, lies past 2075 and turns
        // into 1980.
        year += cy / 100 * 100;
        if (year > cy + 50) year -= 100;
    }
    TDateTime r;
    return TryEncodeDate(year, v[1], v[2], r) ? r : 0;
}

// ---- Base64 --------------------------------------------------------------------------------

QString MimeEncodeBytes(QByteArrayView bytes) {
    QString r;
    // Four characters for three bytes, plus two for the break after each 76.
    r.reserve((bytes.size() + 2) / 3 * 4 * 78 / 76 + 4);
    int line = 0;
    auto put = [&](char c) {
        // The break is written only when another character follows, so the text never ends with
        // one.
        if (line == 76) {
            r += QStringLiteral("\r\n");
            line = 0;
        }
        r += QLatin1Char(c);
        ++line;
    };
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
    qsizetype i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        // Three bytes form 24 bits, which are written as four groups of six.
        const uint32_t v = (uint32_t(p[i]) << 16) | (uint32_t(p[i + 1]) << 8) | p[i + 2];
        put(kBase64[v >> 18]);
        put(kBase64[(v >> 12) & 63]);
        put(kBase64[(v >> 6) & 63]);
        put(kBase64[v & 63]);
    }
    const qsizetype rest = bytes.size() - i;
    if (rest > 0) {
        // Missing bytes count as zero bits, and "=" fills the group up to four: the single byte
        // 0x4D gives 19 and 16, hence "TQ==".
        uint32_t v = uint32_t(p[i]) << 16;
        if (rest == 2) v |= uint32_t(p[i + 1]) << 8;
        put(kBase64[v >> 18]);
        put(kBase64[(v >> 12) & 63]);
        put(rest == 2 ? kBase64[(v >> 6) & 63] : '=');
        put('=');
    }
    return r;
}

// Characters outside the alphabet are skipped, so line breaks, blanks and the closing "=" need no
// treatment of their own.
QByteArray MimeDecodeBytes(QStringView s) {
    QByteArray r;
    r.reserve(s.size() * 3 / 4);
    uint32_t acc = 0;
    int n = 0;
    for (QChar c : s) {
        const char16_t u = c.unicode();
        int v;
        if (u >= u'A' && u <= u'Z')
            v = u - u'A';
        else if (u >= u'a' && u <= u'z')
            v = u - u'a' + 26;
        else if (u >= u'0' && u <= u'9')
            v = u - u'0' + 52;
        else if (u == u'+')
            v = 62;
        else if (u == u'/')
            v = 63;
        else
            continue;
        acc = (acc << 6) | uint32_t(v);
        if (++n == 4) {
            // Each cast to char keeps the low eight bits, which takes the three bytes out of the
            // 24 in turn.
            r += char(acc >> 16);
            r += char(acc >> 8);
            r += char(acc);
            acc = 0;
            n = 0;
        }
    }
    // Two characters left over hold 12 bits, of which the last four are filling; three hold 18
    // with two to spare. A single one has too few bits for a byte and is dropped.
    if (n == 2) {
        r += char(acc >> 4);
    } else if (n == 3) {
        r += char(acc >> 10);
        r += char(acc >> 2);
    }
    return r;
}

QString MimeEncodeShortString(const TShortString* s) {
    return s ? MimeEncodeBytes(s->View()) : QString();
}

void MimeDecodeToShortString(QStringView s, TShortString& out) { out = MimeDecodeBytes(s); }

QString MimeDecodeText(QStringView s, int kind) {
    const QByteArray b = MimeDecodeBytes(s);
    // Kind 1 means UTF-8; other values read the bytes in the ANSI code page.
    return kind == 1 ? QString::fromUtf8(b) : AnsiBytesToText(b);
}

QString MimeEncodeStream(TMemoryStream* stream) {
    // A missing stream and an empty one both give an empty text.
    if (!stream || stream->Bytes().isEmpty()) return QString();
    return MimeEncodeBytes(stream->Bytes());
}

std::unique_ptr<TMemoryStream> MimeDecodeToStream(QStringView s) {
    // The caller owns the new stream, which is empty when the text holds no Base64 characters.
    return std::make_unique<TMemoryStream>(MimeDecodeBytes(s));
}
