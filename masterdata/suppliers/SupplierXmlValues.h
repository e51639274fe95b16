#pragma once
// The value forms of the supplier files' attributes: lenient integers, "1"/"0" Booleans,
// base64 twins of byte strings, dates as base64 numbers or as "yyyy-mm-dd hh:nn:ss",
// doubles with "." and trimmed decimals. Range-checked readers raise ERangeError with the
// attribute's name and value.

#include <QByteArray>
#include <QString>
#include <cstdint>

#include "foundation/LenientInt.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Guid.h"

namespace supplierxml {

// ASCII letters compared without regard to case (element and attribute names).
bool NameIs(QStringView name, const char* ascii);

// Numbers read as the whole number at the start of the text.
using ::LenientInt;
using ::LenientInt64;
// True only when the lenient reading gives 1.
bool LenientBool(const QString& text);
inline QString BoolText(bool value) { return value ? QStringLiteral("1") : QStringLiteral("0"); }

// ERangeError naming the attribute when the lenient value lies outside [lo, hi].
int64_t CheckedInt(const QString& name, const QString& text, int64_t lo, int64_t hi);
inline int16_t CheckedSmallInt(const QString& name, const QString& text) {
    return int16_t(CheckedInt(name, text, INT16_MIN, INT16_MAX));
}
inline uint8_t CheckedByte(const QString& name, const QString& text) {
    return uint8_t(CheckedInt(name, text, 0, 255));
}

QString Mime(const QByteArray& bytes);
QByteArray FromMime(const QString& text);

// A number with "." and at most `decimals` decimals, trailing zeros and point removed.
QString DecimalText(double value, int decimals);
// "," or "." as decimal mark; 0 when empty or not a number.
double ReadDecimal(const QString& text);

// The date as a number with the user's decimal separator (up to 10 decimals, trimmed),
// base64 of its bytes.
QString DateB64(TDateTime value);
TDateTime ReadDateB64(const QString& text);

// "yyyy-mm-dd", with " hh:nn:ss" when the value has a time of day; 0 for a text of another
// form or an impossible date.
QString DateTimeText(TDateTime value);
TDateTime ReadDateTimeText(const QString& text);

inline QString GuidText(const TGUID& g) { return GUIDToString(g); }
// The empty GUID for an empty text; EConvertError for a text that is no GUID.
TGUID ReadGuid(const QString& text);
inline bool IsEmptyGuid(const TGUID& g) { return g == GUID_NULL; }

}  // namespace supplierxml
