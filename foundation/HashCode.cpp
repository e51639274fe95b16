#include "foundation/HashCode.h"

namespace {
constexpr uint64_t kOffsetBasis = 0xCBF29CE484222325ull;
constexpr uint64_t kPrime = 0x100000001B3ull;
// A symbol's position is its digit value, so reordering the alphabet would change every key.
constexpr char kAlphabet[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ[]()+";
static_assert(sizeof kAlphabet - 1 == 41);
}  // namespace

uint64_t HashCodeValue(QStringView text) {
    const QByteArray utf8 = text.toUtf8();
    uint64_t h = kOffsetBasis;
    for (char c : utf8) {
        // Without the cast a signed char such as 0xC3 would extend its sign into the upper 56
        // bits.
        h ^= static_cast<uint8_t>(c);
        h *= kPrime;
    }
    return h;
}

QString HashCodeOfValue(uint64_t hash) {
    QString r;
    r.reserve(12);
    for (int g = 0; g < 4; ++g) {
        unsigned w = static_cast<unsigned>((hash >> (16 * g)) & 0xFFFF);
        int digits = 0;
        // Three digits always suffice, since 41^3 is 68921. 65535 gives 17, 40, 38, written "H+(".
        do {
            r += QLatin1Char(kAlphabet[w % 41]);
            w /= 41;
            ++digits;
        } while (w != 0);
        for (; digits < 3; ++digits) r += QLatin1Char('0');
    }
    return r;
}

QString HashCodeText(QStringView text) { return HashCodeOfValue(HashCodeValue(text)); }
