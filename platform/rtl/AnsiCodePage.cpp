/*
 * Converts between bytes and UTF-16 units one for one, so a text and its byte string have the same
 * length. Only the row 0x80..0x9F needs kHigh: going to text it is indexed by the byte, going back
 * it is searched for the character. The whole-string functions build on the single-character ones.
 */
#include "platform/rtl/AnsiCodePage.h"

namespace {
// 0x80..0x9F; the rest of the code page is Latin-1.
constexpr char16_t kHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98
};
}  // namespace

char16_t AnsiByteToChar(uint8_t b) {
    if (b >= 0x80 && b < 0xA0) return kHigh[b - 0x80];
    return b;
}

bool CharToAnsiByte(char16_t c, uint8_t& b) {
    // Units 0x80..0x9F are left to the search, since a C1 value is its own byte only where the
    // table holds it: 0x81 is found at index 1, while 0x80 is found nowhere and fails.
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
        b = static_cast<uint8_t>(c);
        return true;
    }
    for (int i = 0; i < 32; ++i) {
        if (kHigh[i] == c) {
            b = static_cast<uint8_t>(0x80 + i);
            return true;
        }
    }
    return false;
}

QString AnsiBytesToText(QByteArrayView bytes) {
    QString s(bytes.size(), Qt::Uninitialized);
    QChar* out = s.data();
    for (qsizetype i = 0; i < bytes.size(); ++i)
        out[i] = QChar(AnsiByteToChar(static_cast<uint8_t>(bytes[i])));
    return s;
}

QByteArray TextToAnsiBytes(QStringView text, char defaultByte) {
    const qsizetype n = text.size();
    QByteArray r(n, Qt::Uninitialized);
    const char16_t* in = text.utf16();
    char* out = r.data();
    // Names and keys are mostly ASCII: those characters are their own bytes, in one pass.
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = in[i];
        uint8_t b = static_cast<uint8_t>(c);
        if (c >= 0x80 && !CharToAnsiByte(c, b)) b = static_cast<uint8_t>(defaultByte);
        out[i] = static_cast<char>(b);
    }
    return r;
}
