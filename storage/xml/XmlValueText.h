#pragma once
// The locale-independent value texts of XML attributes and the escaping shared by the
// document writer and the streaming writer.

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <cstdint>

namespace xmltext {

// The number text of attributes: rounded to digits decimals, "." as mark, trailing zeros
// and a bare mark removed.
QString FloatText(double value, int digits);
// An integer > 0 is True, else "true"/"false" in any case.
bool TryReadBool(const QString& text, bool& value);

// True for the characters XML 1.0 allows (the surrogate halves are checked by pairs).
inline bool IsXmlChar(char32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
           (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

enum class Escape { Text, Attribute };
// Appends the text escaped for XML: & < > always, " in attributes, CR (and in attributes TAB
// and LF) as references so that they survive a reading; characters from maxDirect + 1 on as
// "&#N;" with the code point; characters XML does not allow become U+FFFD.
void AppendEscaped(QString& out, QStringView text, Escape kind, char32_t maxDirect);
// A CDATA section; "]]>" inside is split over two sections and characters XML does not allow
// become U+FFFD.
void AppendCData(QString& out, QStringView text);
// Characters XML does not allow (and lone surrogate halves) replaced by U+FFFD.
QString ValidXmlText(QStringView text);

}  // namespace xmltext
