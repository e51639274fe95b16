/*
 * Turns attribute texts of the supplier files into values and back. Integer readers build on
 * LenientInt64, and CheckedInt adds the range test. A base64 date is written by DecimalText and
 * then Mime, and read in reverse by FromMime and ReadDecimal. Unreadable decimals and date texts
 * give 0, while an integer out of range throws.
 */
#include "masterdata/suppliers/SupplierXmlValues.h"

#include <cmath>
#include <cstring>

#include "foundation/SBasics.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/SysUtils.h"

namespace supplierxml {

bool NameIs(QStringView name, const char* ascii) {
    const qsizetype n = qsizetype(std::strlen(ascii));
    if (name.size() != n) return false;
    for (qsizetype i = 0; i < n; ++i) {
        // The cast through uint8_t keeps a byte above 127 from being sign-extended where char is
        // signed.
        char16_t a = name[i].unicode(), b = char16_t(uint8_t(ascii[i]));
        if (a >= u'a' && a <= u'z') a = char16_t(a - 32);
        if (b >= u'a' && b <= u'z') b = char16_t(b - 32);
        if (a != b) return false;
    }
    return true;
}

bool LenientBool(const QString& text) { return LenientInt64(text) == 1; }

int64_t CheckedInt(const QString& name, const QString& text, int64_t lo, int64_t hi) {
    const int64_t v = LenientInt64(text);
    // Must run before the callers narrow the result: 70000 cast straight to int16_t would become
    // 4464.
    if (v < lo || v > hi)
        throw ERangeError(QStringLiteral("Range check error: \"%1\" = \"%2\" lies outside %3..%4")
                              .arg(name, text)
                              .arg(lo)
                              .arg(hi));
    return v;
}

QString Mime(const QByteArray& bytes) { return QString::fromLatin1(bytes.toBase64()); }

QByteArray FromMime(const QString& text) {
    // Characters outside the alphabet are skipped.
    return QByteArray::fromBase64(text.toLatin1());
}

QString DecimalText(double value, int decimals) {
    if (!std::isfinite(value)) return QStringLiteral("0");
    QString s = QString::number(value, 'f', decimals);
    // Without this test a whole number would lose its own zeros, 100 becoming "1".
    if (s.contains(u'.')) {
        while (s.endsWith(u'0')) s.chop(1);
        if (s.endsWith(u'.')) s.chop(1);
    }
    // A tiny negative value rounds to "-0.00" and is trimmed to "-0".
    if (s == QLatin1String("-0")) s = QStringLiteral("0");
    return s;
}

double ReadDecimal(const QString& text) {
    QString t = text.trimmed();
    t.replace(u',', u'.');
    double v = 0;
    return TryTextToDouble(t, v) && std::isfinite(v) ? v : 0.0;
}

QString DateB64(TDateTime value) {
    QString s = DecimalText(value, 10);
    // ReadDecimal takes comma and point alike, so the date reads back under either separator.
    s.replace(u'.', FormatSettings().DecimalSeparator);
    return Mime(s.toUtf8());
}

TDateTime ReadDateB64(const QString& text) {
    return ReadDecimal(QString::fromUtf8(FromMime(text)));
}

QString DateTimeText(TDateTime value) {
    int y, m, d, h, n, s, ms;
    DecodeDate(value, y, m, d);
    DecodeTime(value, h, n, s, ms);
    QString r = QStringLiteral("%1-%2-%3")
                    .arg(y, 4, 10, QLatin1Char('0'))
                    .arg(m, 2, 10, QLatin1Char('0'))
                    .arg(d, 2, 10, QLatin1Char('0'));
    // Milliseconds are not written; a value with only those after midnight comes out as a bare
    // date.
    if (h != 0 || n != 0 || s != 0)
        r += QStringLiteral(" %1:%2:%3")
                 .arg(h, 2, 10, QLatin1Char('0'))
                 .arg(n, 2, 10, QLatin1Char('0'))
                 .arg(s, 2, 10, QLatin1Char('0'));
    return r;
}

TDateTime ReadDateTimeText(const QString& text) {
    const QString t = text.trimmed();
    auto num = [&](qsizetype from, qsizetype len, int& out) {
        if (from + len > t.size()) return false;
        out = 0;
        for (qsizetype i = from; i < from + len; ++i) {
            if (t[i] < u'0' || t[i] > u'9') return false;
            out = out * 10 + (t[i].unicode() - u'0');
        }
        return true;
    };
    int y, m, d;
    // The length test stands first because t[4] and t[7] are indexed right after it.
    if (t.size() < 10 || t[4] != u'-' || t[7] != u'-' || !num(0, 4, y) || !num(5, 2, m) ||
        !num(8, 2, d))
        return 0;
    TDateTime date = 0;
    if (!TryEncodeDate(y, m, d, date)) return 0;
    if (t.size() == 10) return date;
    int h, n, s;
    if (t.size() != 19 || t[10] != u' ' || t[13] != u':' || t[16] != u':' || !num(11, 2, h) ||
        !num(14, 2, n) || !num(17, 2, s))
        return 0;
    TDateTime time = 0;
    if (!TryEncodeTime(h, n, s, 0, time)) return 0;
    // Before day 0 the fraction still counts forward in the day, so day -1 at 06:00 is -1.25, not
    // -0.75.
    return date < 0 ? date - time : date + time;
}

TGUID ReadGuid(const QString& text) {
    if (text.isEmpty()) return GUID_NULL;
    return StringToGUID(text);
}

}  // namespace supplierxml
