/*
 * Converts numbers and booleans for XML attributes and makes strings fit to stand in XML. The
 * escaping functions share one walk over the UTF-16 text, ForEachCodePoint, which hands a lambda
 * the code point and the units to copy, with lone surrogate halves already replaced. AppendEscaped
 * and AppendCData add to the caller's string without clearing it. AppendCData has its text cleaned
 * by ValidXmlText first, since a CDATA section knows no character references.
 */
#include "storage/xml/XmlValueText.h"

#include <algorithm>

#include "foundation/SBasics.h"

namespace xmltext {

QString FloatText(double value, int digits) {
    QString s = RemoveTrailingZeros(FloatToTextWidth(0, std::max(digits, 0), value));
    // A small negative value can round to zero and keep its sign: -0.004 with 2 digits becomes
    // "-0.00", then "-0", and is returned as "0".
    return s == QLatin1String("-0") ? QStringLiteral("0") : s;
}

// The number is tried before the words, so "2" gives true while "0" and "-1" give false. On other
// text the result is false and value keeps what the caller put there.
bool TryReadBool(const QString& text, bool& value) {
    int32_t i = 0;
    if (TryTextToInt(text, i)) {
        value = i > 0;
        return true;
    }
    if (text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) {
        value = true;
        return true;
    }
    if (text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) {
        value = false;
        return true;
    }
    return false;
}

namespace {
template <typename Emit>
void ForEachCodePoint(QStringView text, Emit emit) {
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = text[i].unicode();
        // The test i + 1 < n keeps the look-ahead inside the text. A pair such as D83D DE00 is
        // emitted once as 0x1F600 with both units, and the extra ++i skips its second half.
        if (QChar::isHighSurrogate(u) && i + 1 < n &&
            QChar::isLowSurrogate(text[i + 1].unicode())) {
            emit(QChar::surrogateToUcs4(u, text[i + 1].unicode()), text.mid(i, 2));
            ++i;
        } else if (QChar::isSurrogate(u)) {
            emit(char32_t(0xFFFD), QStringView(u"\uFFFD"));
        } else {
            emit(char32_t(u), text.mid(i, 1));
        }
    }
}
}  // namespace

void AppendEscaped(QString& out, QStringView text, Escape kind, char32_t maxDirect) {
    ForEachCodePoint(text, [&](char32_t c, QStringView units) {
        // The replacement comes before the switch and the maxDirect test, so U+FFFD is treated
        // like other characters: with maxDirect 127 it is written as "&#65533;".
        if (!IsXmlChar(c)) c = 0xFFFD, units = QStringView(u"\uFFFD");
        switch (c) {
            case '&':
                out += QLatin1String("&amp;");
                return;
            case '<':
                out += QLatin1String("&lt;");
                return;
            case '>':
                out += QLatin1String("&gt;");
                return;
            // XML readers turn a literal CR into LF, so it needs a reference in text and
            // attributes alike.
            case '\r':
                out += QLatin1String("&#13;");
                return;
            case '"':
                if (kind == Escape::Attribute) {
                    out += QLatin1String("&quot;");
                    return;
                }
                break;
            // Attribute normalization would turn a literal LF or TAB into a space; in element text
            // both survive and are copied as they are.
            case '\n':
                if (kind == Escape::Attribute) {
                    out += QLatin1String("&#10;");
                    return;
                }
                break;
            case '\t':
                if (kind == Escape::Attribute) {
                    out += QLatin1String("&#9;");
                    return;
                }
                break;
            default:
                break;
        }
        // The number is that of the whole code point: with maxDirect 127, U+1F600 gives the one
        // reference "&#128512;", not one for each surrogate half.
        if (c > maxDirect) {
            out += QLatin1String("&#") + QString::number(uint32_t(c)) + QLatin1Char(';');
        } else {
            out += units;
        }
    });
}

QString ValidXmlText(QStringView text) {
    QString out;
    // The size fits exactly: surrogate pairs are allowed and copied whole, and a replaced
    // character is one unit for one unit.
    out.reserve(text.size());
    ForEachCodePoint(text, [&](char32_t c, QStringView units) {
        if (IsXmlChar(c))
            out += units;
        else
            out += QChar(0xFFFD);
    });
    return out;
}

void AppendCData(QString& out, QStringView text) {
    QString valid = ValidXmlText(text);
    // "]]>" would end the section: close after "]]" and reopen before ">".
    valid.replace(QLatin1String("]]>"), QLatin1String("]]]]><![CDATA[>"));
    out += QLatin1String("<![CDATA[") + valid + QLatin1String("]]>");
}

}  // namespace xmltext
