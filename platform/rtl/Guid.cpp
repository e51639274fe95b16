/*
 * Converts between the packed GUID record and braced text and makes new random ones, leaving hex
 * parsing and randomness to QUuid.
 */
#include "platform/rtl/Guid.h"

#include <QUuid>

#include "platform/rtl/SysUtils.h"

bool TGUID::IsEmpty() const { return *this == GUID_NULL; }

QString GUIDToString(const TGUID& g) {
    QString s = QStringLiteral("{%1-%2-%3-").arg(g.D1, 8, 16, QLatin1Char('0'))
                    .arg(g.D2, 4, 16, QLatin1Char('0'))
                    .arg(g.D3, 4, 16, QLatin1Char('0'));
    for (int i = 0; i < 8; ++i) {
        // The dash before the third D4 byte splits the eight bytes into groups of four and twelve
        // digits.
        if (i == 2) s += QLatin1Char('-');
        s += QStringLiteral("%1").arg(g.D4[i], 2, 16, QLatin1Char('0'));
    }
    s += QLatin1Char('}');
    return s.toUpper();
}

bool TryStringToGUID(const QString& text, TGUID& result) {
    // 38 is 32 digits, four dashes and two braces; testing it first keeps the indexing below in
    // range.
    if (text.size() != 38 || text[0] != QLatin1Char('{') || text[37] != QLatin1Char('}'))
        return false;
    for (int i : {9, 14, 19, 24})
        if (text[i] != QLatin1Char('-')) return false;
    const QUuid u(text);
    // QUuid is null for unparsable text as well as for the all-zero GUID, so the zero text is told
    // apart here.
    if (u.isNull() && text.compare(QLatin1String("{00000000-0000-0000-0000-000000000000}")) != 0)
        return false;
    result.D1 = u.data1;
    result.D2 = u.data2;
    result.D3 = u.data3;
    std::memcpy(result.D4, u.data4, 8);
    return true;
}

TGUID StringToGUID(const QString& text) {
    TGUID g;
    if (!TryStringToGUID(text, g))
        throw EConvertError(QStringLiteral("'%1' is not a valid GUID value").arg(text));
    return g;
}

TGUID CreateGUID() {
    const QUuid u = QUuid::createUuid();
    TGUID g;
    g.D1 = u.data1;
    g.D2 = u.data2;
    g.D3 = u.data3;
    std::memcpy(g.D4, u.data4, 8);
    return g;
}
