#include "storage/xml/XmlValueText.h"

#include <QRegularExpression>
#include <cctype>
#include <cmath>
#include <limits>

namespace xmltext {

QString FloatText(double value, int digits) {
    if (digits < 0) digits = 0;
    QString s = QString::number(value, 'f', digits);
    if (s.contains(QLatin1Char('.'))) {
        int end = s.size();
        while (end > 0 && s[end - 1] == QLatin1Char('0')) --end;
        if (end > 0 && s[end - 1] == QLatin1Char('.')) --end;
        s.truncate(end);
    }
    if (s == QLatin1String("-0")) s = QStringLiteral("0");
    return s;
}

bool TryReadFloat(QString text, double& value) {
    static const QRegularExpression number(
        QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?$"));
    text.replace(QLatin1Char(','), QLatin1Char('.'));
    if (!number.match(text).hasMatch()) return false;
    bool ok = false;
    double d = text.toDouble(&ok);  // QString::toDouble is locale-independent
    if (!ok || !std::isfinite(d)) return false;
    value = d;
    return true;
}

bool TryReadInt64(const QString& text, int64_t& value) {
    int i = 0;
    const int n = text.size();
    while (i < n && text[i] == QLatin1Char(' ')) ++i;
    bool negative = false;
    if (i < n && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+'))) {
        negative = text[i] == QLatin1Char('-');
        ++i;
    }
    int base = 10;
    if (i < n && text[i] == QLatin1Char('$')) {
        base = 16;
        ++i;
    } else if (i + 1 < n && text[i] == QLatin1Char('0') &&
               (text[i + 1] == QLatin1Char('x') || text[i + 1] == QLatin1Char('X'))) {
        base = 16;
        i += 2;
    }
    if (i >= n) return false;
    uint64_t acc = 0;
    const uint64_t limit = base == 16 ? std::numeric_limits<uint64_t>::max()
                                      : uint64_t(std::numeric_limits<int64_t>::max()) + 1;
    for (; i < n; ++i) {
        const char16_t u = text[i].unicode();
        int d = -1;
        if (u >= '0' && u <= '9')
            d = u - '0';
        else if (base == 16 && u >= 'a' && u <= 'f')
            d = u - 'a' + 10;
        else if (base == 16 && u >= 'A' && u <= 'F')
            d = u - 'A' + 10;
        if (d < 0) return false;
        if (acc > (limit - uint64_t(d)) / uint64_t(base)) return false;
        acc = acc * uint64_t(base) + uint64_t(d);
    }
    if (base == 10 && !negative && acc > uint64_t(std::numeric_limits<int64_t>::max()))
        return false;
    value = negative ? int64_t(0 - acc) : int64_t(acc);
    return true;
}

bool TryReadInt32(const QString& text, int32_t& value) {
    int64_t v = 0;
    if (!TryReadInt64(text, v)) return false;
    const bool hex = text.contains(QLatin1Char('$')) || text.contains(QLatin1String("0x")) ||
                     text.contains(QLatin1String("0X"));
    // Hexadecimal texts may spell the 32-bit pattern of a negative number ($FFFFFFFF = -1).
    if (hex && v >= 0 && v <= int64_t(std::numeric_limits<uint32_t>::max())) {
        value = int32_t(uint32_t(v));
        return true;
    }
    if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
        return false;
    value = int32_t(v);
    return true;
}

bool TryReadBool(const QString& text, bool& value) {
    int32_t i = 0;
    if (TryReadInt32(text, i)) {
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

QString Base64Lines(const QByteArray& bytes) {
    const QByteArray b64 = bytes.toBase64();
    QString out;
    out.reserve(b64.size() + b64.size() / 38 + 2);
    for (qsizetype i = 0; i < b64.size(); i += 76) {
        if (i > 0) out += QLatin1String("\r\n");
        out += QLatin1String(b64.mid(i, 76));
    }
    return out;
}

QByteArray FromBase64Lines(const QString& text) {
    QByteArray clean;
    clean.reserve(text.size());
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 128 && (std::isalnum(u) || u == '+' || u == '/' || u == '=')) clean += char(u);
    }
    return QByteArray::fromBase64(clean);
}

namespace {
template <typename Emit>
void ForEachCodePoint(QStringView text, Emit emit) {
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = text[i].unicode();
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
            case '\r':
                out += QLatin1String("&#13;");
                return;
            case '"':
                if (kind == Escape::Attribute) {
                    out += QLatin1String("&quot;");
                    return;
                }
                break;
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
        if (c > maxDirect) {
            out += QLatin1String("&#") + QString::number(uint32_t(c)) + QLatin1Char(';');
        } else {
            out += units;
        }
    });
}

QString ValidXmlText(QStringView text) {
    QString out;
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
