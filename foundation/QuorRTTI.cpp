/*
 * Presents the readable Qt properties of a QObject as a sorted list of entries whose values are
 * read and written as text. Rebuild walks the meta-object, filters by the kind that
 * PropertyTypeKind reports and picks an entry class for sets, for object references or for the
 * rest. Entries keep no copy of the value: reads and writes go to the object that the owning list
 * points at. Sets and object references open a child list on first request, and the children of a
 * set change bits in their parent's mask. Changing the object or the filter frees the entries, so
 * pointers to them do not survive it.
 */
#include "foundation/QuorRTTI.h"

#include <QLocale>
#include <QMetaEnum>
#include <QStringList>
#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "platform/rtl/AnsiCodePage.h"
#include "platform/rtl/FormatSettings.h"

namespace {

// The class library's general number form: shortest of fixed and scientific at the float
// type's precision, exponent without padding ("1,5E-7"), the user's decimal separator.
QString GeneralFloatText(long double value, int precision) {
    char buf[64];
    // The result code needs no check: callers ask for at most 18 digits, which fit into 64
    // characters together with sign, point and exponent.
    const auto r =
        std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, precision);
    QString s = QString::fromLatin1(buf, r.ptr - buf);
    const int e = s.indexOf(QLatin1Char('e'));
    if (e >= 0) {
        QString exp = s.mid(e + 1);
        const bool negative = exp.startsWith(QLatin1Char('-'));
        // to_chars writes a sign after the "e" in either direction, so one character goes
        // unconditionally. The loop then strips padding but keeps a last digit: "-07" becomes
        // "07", then "7".
        exp.remove(0, 1);
        while (exp.size() > 1 && exp.startsWith(QLatin1Char('0'))) exp.remove(0, 1);
        s = s.left(e) + QLatin1Char('E') + (negative ? QStringLiteral("-") : QString()) + exp;
    }
    s.replace(QLatin1Char('.'), FormatSettings().DecimalSeparator);
    return s;
}

[[noreturn]] void RaiseNotAFloat(const QString& text) {
    throw EConvertError(QStringLiteral("'%1' is not a valid floating point value").arg(text));
}

// The text with the user's decimal separator turned into "."; surrounding blanks allowed.
QString FloatTextInC(const QString& text) {
    const QChar separator = FormatSettings().DecimalSeparator;
    QString s = text.trimmed();
    // With a comma as separator, a "." in the input is refused. Otherwise it would pass for a
    // decimal point once the commas have been replaced below.
    if (s.isEmpty() || (separator != QLatin1Char('.') && s.contains(QLatin1Char('.'))))
        RaiseNotAFloat(text);
    s.replace(separator, QLatin1Char('.'));
    return s;
}

double TextToFloatChecked(const QString& text) {
    bool ok = false;
    const double value = QLocale::c().toDouble(FloatTextInC(text), &ok);
    if (!ok) RaiseNotAFloat(text);
    return value;
}

long double TextToExtendedChecked(const QString& text) {
    QByteArray s = FloatTextInC(text).toLatin1();
    // from_chars does not accept a leading plus sign.
    if (s.startsWith('+')) s.remove(0, 1);
    long double value = 0;
    const auto r = std::from_chars(s.constData(), s.constData() + s.size(), value);
    // from_chars stops quietly at the first character that does not fit, so the end pointer must
    // be compared to refuse trailing text such as "1,5x".
    if (r.ec != std::errc() || r.ptr != s.constData() + s.size()) RaiseNotAFloat(text);
    return value;
}

// A whole number of units of 1 / scale, rounded half to even; EConvertError beyond 64 bits.
// Plain decimals are read exactly, digit by digit; exponents go through long double.
int64_t TextToScaledChecked(const QString& text, int decimals) {
    const QString s = FloatTextInC(text);
    __int128 scale = 1;
    for (int i = 0; i < decimals; ++i) scale *= 10;
    // Serves both as the final conversion and, when handed a value known to be too large, as the
    // way to raise the range error.
    const auto inRange = [&](__int128 v) {
        if (v < std::numeric_limits<int64_t>::min() || v > std::numeric_limits<int64_t>::max())
            throw EConvertError(QStringLiteral("'%1' is out of range").arg(text));
        return int64_t(v);
    };
    qsizetype i = 0;
    const bool negative = s.startsWith(QLatin1Char('-'));
    if (negative || s.startsWith(QLatin1Char('+'))) i = 1;
    __int128 units = 0;
    int fraction = -1;  // digits after the point so far; -1 before it
    bool digits = false, exact = true;
    // Digits beyond the wanted decimals are not added to units. The first one and the OR of the
    // later ones are enough to tell below, equal to and above one half.
    int firstDropped = -1, droppedNonZero = 0;
    for (; i < s.size() && exact; ++i) {
        const QChar c = s.at(i);
        if (c == QLatin1Char('.') && fraction < 0) {
            fraction = 0;
        } else if (c.isDigit() && c.unicode() < 128) {
            digits = true;
            const int d = c.unicode() - '0';
            if (fraction >= decimals) {
                if (firstDropped < 0)
                    firstDropped = d;
                else
                    droppedNonZero |= d;
                continue;
            }
            units = units * 10 + d;
            // A plain decimal this large cannot fit the 64-bit result, so the call raises.
            // Stopping here also keeps a long run of digits from overflowing the 128-bit
            // accumulator.
            if (units > (__int128(1) << 64)) inRange(units * (negative ? -1 : 1) * scale);
            if (fraction >= 0) ++fraction;
        } else {
            // An exponent, a second point or a foreign character ends the exact pass. The text is
            // then parsed again from its start, and that parser refuses what is no number.
            exact = false;
        }
    }
    if (!exact) {
        // nearbyintl follows the current rounding mode, which is half to even by default and so
        // agrees with the digit path.
        const long double v = std::nearbyintl(TextToExtendedChecked(text) * (long double)scale);
        // Casting a non-finite or oversized value to an integer is undefined, so such values must
        // be caught first. The bound lies slightly above 2^63, about 9.22e18, and inRange settles
        // the narrow band between.
        if (!std::isfinite(v) || v < -9.3e18L || v > 9.3e18L) inRange(__int128(1) << 100);
        return inRange(__int128(v));
    }
    // Reached by a lone sign or a lone separator.
    if (!digits) RaiseNotAFloat(text);
    // Supplies the decimals that were not typed: "1,5" at 4 decimals has units 15 and fraction 1,
    // so three more factors of ten give 15000. Without a point, fraction is -1 and counts as 0.
    for (int f = std::max(fraction, 0); f < decimals; ++f) units *= 10;
    // Rounds the magnitude, before the sign is applied, so both signs behave alike. At 4 decimals
    // "1,00005" leaves units 10000, which is even and stays, while "1,00015" leaves 10001, which
    // is odd and becomes 10002.
    if (firstDropped > 5 || (firstDropped == 5 && (droppedNonZero || (units & 1)))) ++units;
    return inRange(negative ? -units : units);
}

// The exact decimal form of a currency: at most 19 digits, so the general form at its
// precision is always the fixed one.
QString CurrencyText(int64_t scaled) {
    const bool negative = scaled < 0;
    // Negated in 128 bits because the lowest 64-bit value has no positive counterpart in its own
    // type.
    const unsigned __int128 magnitude = negative ? -__int128(scaled) : __int128(scaled);
    const uint64_t whole = uint64_t(magnitude / Currency::kScale);
    // Padding must come before the trailing zeros are cut: 10500 leaves a remainder of 500, which
    // becomes "0500" and then "05", giving "1,05" and not "1,5".
    QString fraction =
        QString::number(uint32_t(magnitude % Currency::kScale)).rightJustified(4, u'0');
    while (fraction.endsWith(u'0')) fraction.chop(1);
    QString s = (negative ? QStringLiteral("-") : QString()) + QString::number(whole);
    if (!fraction.isEmpty()) s += FormatSettings().DecimalSeparator + fraction;
    return s;
}

bool IsShortStringType(const QMetaType& type) {
    // Matches the template name as a prefix, so that instances with different arguments are all
    // recognised.
    return QByteArray(type.name()).startsWith("ShortString<");
}

// Decimal, "$" or "0x" hexadecimal, leading blanks; the default when that is no 32-bit number.
int64_t TextToIntDef(const QString& text, int64_t defaultValue) {
    QString s = text;
    while (!s.isEmpty() && s.at(0).isSpace()) s.remove(0, 1);
    bool negative = false;
    if (s.startsWith(QLatin1Char('-')) || s.startsWith(QLatin1Char('+'))) {
        negative = s.at(0) == QLatin1Char('-');
        s.remove(0, 1);
    }
    int base = 10;
    if (s.startsWith(QLatin1Char('$'))) {
        base = 16;
        s.remove(0, 1);
    } else if (s.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        base = 16;
        s.remove(0, 2);
    }
    // toLongLong would accept a sign of its own, so a second one, as in "--5" or "$-5", has to be
    // refused here.
    if (s.isEmpty() || s.at(0) == QLatin1Char('+') || s.at(0) == QLatin1Char('-'))
        return defaultValue;
    bool ok = false;
    const qint64 magnitude = s.toLongLong(&ok, base);
    if (!ok) return defaultValue;
    const int64_t value = negative ? -magnitude : magnitude;
    // Hexadecimal reaches the unsigned half as the bit pattern.
    if (value < std::numeric_limits<int32_t>::min() ||
        value > (base == 16 ? int64_t(std::numeric_limits<uint32_t>::max())
                            : int64_t(std::numeric_limits<int32_t>::max())))
        return defaultValue;
    // "$FFFFFFFF" is read as 4294967295 and comes back as -1.
    return base == 16 ? int64_t(int32_t(uint32_t(value))) : value;
}

bool IsStringListType(const QMetaType& type) { return type == QMetaType::fromType<TStringList*>(); }

// The enumeration's names in order, the first name of each value; for an enumeration whose
// highest value is at least 256 the names of 0 to 255.
QStringList EnumValueNames(const QMetaProperty& prop) {
    QStringList names;
    // A bool has no enumerator to ask. SetValue relies on "True" standing at index 1.
    if (prop.metaType().id() == QMetaType::Bool)
        return {QStringLiteral("False"), QStringLiteral("True")};
    const QMetaEnum meta = prop.enumerator();
    int highest = std::numeric_limits<int>::min();
    for (int i = 0; i < meta.keyCount(); ++i) highest = std::max(highest, meta.value(i));
    if (highest >= 256) {
        for (int v = 0; v < 256; ++v) {
            // Values without a key give an empty name and are skipped, so an index in the result
            // need not equal the value.
            const QString name = QString::fromLatin1(meta.valueToKey(v));
            if (!name.isEmpty() && !names.contains(name)) names << name;
        }
        return names;
    }
    std::vector<std::pair<int, QString>> keys;
    for (int i = 0; i < meta.keyCount(); ++i) {
        const int value = meta.value(i);
        // Aliases of a value already taken are dropped, so stepping through the names moves to a
        // different value.
        if (std::none_of(keys.begin(), keys.end(), [&](const auto& k) { return k.first == value; }))
            keys.emplace_back(value, QString::fromLatin1(meta.key(i)));
    }
    std::stable_sort(keys.begin(), keys.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& key : keys) names << key.second;
    return names;
}

// The members of a set property: (bit, name) for each single-bit value up to bit 31.
std::vector<std::pair<int, QString>> SetMemberNames(const QMetaProperty& prop) {
    std::vector<std::pair<int, QString>> members;
    const QMetaEnum meta = prop.enumerator();
    for (int i = 0; i < meta.keyCount(); ++i) {
        const uint32_t value = uint32_t(meta.value(i));
        // Zero and combined masks are no members. For 6, 6 & 5 leaves 4 and the key is skipped;
        // for 4, 4 & 3 is 0 and the key stands for bit 2.
        if (value == 0 || (value & (value - 1)) != 0) continue;
        const int bit = std::countr_zero(value);
        if (std::none_of(members.begin(), members.end(),
                         [&](const auto& m) { return m.first == bit; }))
            members.emplace_back(bit, QString::fromLatin1(meta.key(i)));
    }
    std::sort(members.begin(), members.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    return members;
}

bool HasPublishedProperty(const QObject* object) {
    // The property count includes inherited ones, and QObject itself contributes objectName.
    const QMetaObject* meta = object->metaObject();
    for (int i = 0; i < meta->propertyCount(); ++i)
        if (meta->property(i).isReadable()) return true;
    return false;
}

}  // namespace

TTypeKind PropertyTypeKind(const QMetaProperty& prop) {
    // Flags must be tested first, because Qt reports a flag property as an enum type too.
    if (prop.isFlagType()) return tkSet;
    if (prop.isEnumType()) return tkEnumeration;
    const QMetaType type = prop.metaType();
    // These types have no constant id that could serve as a case label, so they are compared
    // before the switch.
    if (type == QMetaType::fromType<long double>() || type == QMetaType::fromType<Comp>() ||
        type == QMetaType::fromType<Currency>())
        return tkFloat;
    if (IsShortStringType(type)) return tkString;
    switch (type.id()) {
        case QMetaType::Bool:
            return tkEnumeration;
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::SChar:
        case QMetaType::UChar:
            return tkInteger;
        case QMetaType::Long:
        case QMetaType::ULong:
            // long has 32 bits on Windows and 64 on the usual 64-bit Unix systems.
            return sizeof(long) == 4 ? tkInteger : tkInt64;
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
            return tkInt64;
        case QMetaType::Char:
            return tkChar;
        case QMetaType::Float:
        case QMetaType::Double:
            return tkFloat;
        case QMetaType::QString:
            return tkUString;
        case QMetaType::QByteArray:
            return tkLString;
        case QMetaType::QChar:
        case QMetaType::Char16:
            return tkWChar;
        case QMetaType::QVariant:
            return tkVariant;
        case QMetaType::QStringList:
        case QMetaType::QVariantList:
        case QMetaType::QByteArrayList:
            return tkDynArray;
        default:
            break;
    }
    // A pointer to a QObject also carries the general pointer flag, so this test has to precede
    // the next one.
    if (type.flags() & QMetaType::PointerToQObject || IsStringListType(type)) return tkClass;
    if (type.flags() & QMetaType::IsPointer) return tkPointer;
    if (type.isValid()) return tkRecord;
    return tkUnknown;
}

// ---- TdvRTTIProp ----------------------------------------------------------------------------

TdvRTTIProp::TdvRTTIProp(TdvRTTIList* owner, const QMetaProperty& propInfo, const QString& name)
    : FPropInfo(propInfo), FOwner(owner), FName(name) {}

TdvRTTIProp::~TdvRTTIProp() = default;

// Builds the child list on first use. If creation fails, nothing is cached, the result is null and
// the next call tries again.
TdvRTTIList* TdvRTTIProp::Childs() {
    if (!FChilds && FCanHaveChilds) CreateChilds();
    return FChilds.get();
}

int TdvRTTIProp::Index() const { return FOwner ? FOwner->IndexOf(this) : -1; }

bool TdvRTTIProp::HasValues() const { return GetValues() != nullptr; }

// Advances to the next name and wraps at the end: for a bool at "True", (1 + 1) % 2 gives 0, hence
// "False".
void TdvRTTIProp::SwapValue() {
    const std::unique_ptr<TStringList> values = GetValues();
    if (!values || values->Count() <= 1) return;
    const int index = values->IndexOf(Value());
    // An ordinal without a name reads as a number, is not found among the names and stays as it
    // is.
    if (index < 0) return;
    SetValue(values->Strings((index + 1) % values->Count()));
}

QString TdvRTTIProp::TypeName() const {
    QString name = QString::fromLatin1(FPropInfo.typeName());
    const int scope = name.lastIndexOf(QLatin1String("::"));
    // Reduces a qualified pointer type to its bare name: "Scope::TItem*" becomes "TItem".
    if (scope >= 0) name = name.mid(scope + 2);
    if (name.endsWith(QLatin1Char('*'))) name.chop(1);
    return name.trimmed();
}

// Frees the child list with its entries; the next call of Childs builds a new one from the current
// value.
void TdvRTTIProp::DestroyChilds() { FChilds.reset(); }

QObject* TdvRTTIProp::Instance() const { return FOwner ? FOwner->Obj() : nullptr; }

// Without an object the result is an invalid variant, which the conversions in the callers turn
// into zero or empty.
QVariant TdvRTTIProp::Read() const {
    QObject* object = Instance();
    return object ? FPropInfo.read(object) : QVariant();
}

// False when there is no object or the property refuses the value. The SetValue methods do not
// pass this result on.
bool TdvRTTIProp::Write(const QVariant& value) const {
    QObject* object = Instance();
    return object && FPropInfo.write(object, value);
}

// ---- TdvStandardProp ------------------------------------------------------------------------

void TdvStandardProp::GetValue(QString& value) const {
    const QVariant v = Read();
    switch (Kind()) {
        case tkInteger:
            value = QString::number(v.toLongLong());
            break;
        case tkChar:
            value = QString(QChar(AnsiByteToChar(uint8_t(v.value<char>()))));
            break;
        case tkEnumeration: {
            if (FPropInfo.metaType().id() == QMetaType::Bool) {
                value = v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
                break;
            }
            const int ordinal = v.toInt();
            const char* key = FPropInfo.enumerator().valueToKey(ordinal);
            // valueToKey yields null for a value that has no key, and the number is shown in its
            // place.
            value = key ? QString::fromLatin1(key) : QString::number(ordinal);
            break;
        }
        case tkFloat: {
            // Currency is formatted from its integer, without a detour through floating point. The
            // others are cut to the digits their type can hold: a float of 0.1, widened to double,
            // would show stray digits at 15 places but reads "0,1" at 7.
            const QMetaType type = FPropInfo.metaType();
            if (type == QMetaType::fromType<Currency>())
                value = CurrencyText(v.value<Currency>().Scaled);
            else if (type == QMetaType::fromType<Comp>())
                value = GeneralFloatText((long double)v.value<Comp>().Value, 18);
            else if (type == QMetaType::fromType<long double>())
                value = GeneralFloatText(v.value<long double>(), 18);
            else
                value = GeneralFloatText(v.toDouble(), type.id() == QMetaType::Float ? 7 : 15);
            break;
        }
        case tkString: {
            // A length byte and N bytes.
            const auto* bytes = static_cast<const uint8_t*>(v.constData());
            // The length byte is limited to the room the type has, so the read stays inside the
            // value.
            const int capacity = int(FPropInfo.metaType().sizeOf()) - 1;
            value = bytes ? AnsiBytesToText(QByteArray(reinterpret_cast<const char*>(bytes) + 1,
                                                       std::min<int>(bytes[0], capacity)))
                          : QString();
            break;
        }
        case tkUString:
        case tkWString:
            value = v.toString();
            break;
        case tkLString:
            value = AnsiBytesToText(v.toByteArray());
            break;
        case tkWChar:
            value = v.metaType().id() == QMetaType::Char16 ? QString(QChar(v.value<char16_t>()))
                                                           : QString(v.toChar());
            break;
        case tkVariant:
            value = v.value<QVariant>().toString();
            break;
        default:
            // Kinds without a text form, such as tkRecord and tkDynArray, read as empty text.
            value.clear();
    }
}

void TdvStandardProp::SetValue(const QString& value) {
    switch (Kind()) {
        case tkInteger:
            if (value.isEmpty()) return;
            // Text that is no 32-bit number stores 0, whereas empty text above leaves the property
            // unchanged. Qt converts the 64-bit variant to the property's own integer type.
            Write(QVariant::fromValue(qlonglong(TextToIntDef(value, 0))));
            return;
        case tkChar: {
            // Empty text stores a blank, and a character that cannot be converted to an ANSI byte
            // stores "?".
            uint8_t byte = ' ';
            if (!value.isEmpty() && !CharToAnsiByte(value.at(0).unicode(), byte)) byte = '?';
            Write(QVariant::fromValue(char(byte)));
            return;
        }
        case tkEnumeration: {
            const QStringList names = EnumValueNames(FPropInfo);
            int found = -1;
            for (int i = 0; i < names.size() && found < 0; ++i)
                if (names.at(i).compare(value, Qt::CaseInsensitive) == 0) found = i;
            // An unknown name is ignored without an error, unlike in a set, where it raises.
            if (found < 0) return;
            if (FPropInfo.metaType().id() == QMetaType::Bool) {
                Write(QVariant(found == 1));
                return;
            }
            // keyToValue is case-sensitive, so the declared spelling is looked up and not the text
            // as typed.
            Write(QVariant(FPropInfo.enumerator().keyToValue(names.at(found).toLatin1())));
            return;
        }
        case tkFloat: {
            if (value.isEmpty()) return;
            const QMetaType type = FPropInfo.metaType();
            // The scaled types take their number of decimals here: "1,5" becomes 15000 for
            // Currency, while Comp rounds it to the even whole number 2.
            if (type == QMetaType::fromType<Currency>())
                Write(QVariant::fromValue(Currency{TextToScaledChecked(value, 4)}));
            else if (type == QMetaType::fromType<Comp>())
                Write(QVariant::fromValue(Comp{TextToScaledChecked(value, 0)}));
            else if (type == QMetaType::fromType<long double>())
                Write(QVariant::fromValue(TextToExtendedChecked(value)));
            else
                Write(QVariant(TextToFloatChecked(value)));
            return;
        }
        case tkString: {
            // Starts from a default value of the property's exact type and fills its bytes in
            // place: length first, then the text.
            QVariant v(FPropInfo.metaType());
            auto* bytes = static_cast<uint8_t*>(v.data());
            const int capacity = int(FPropInfo.metaType().sizeOf()) - 1;
            const QByteArray text = TextToAnsiBytes(value);
            // The limit counts ANSI bytes, and longer text is cut off without an error.
            const int n = std::min<int>(int(text.size()), capacity);
            // Clears the whole text area, so that the bytes behind a shorter text are zero.
            std::memset(bytes + 1, 0, size_t(capacity));
            std::memcpy(bytes + 1, text.constData(), size_t(n));
            bytes[0] = uint8_t(n);
            Write(v);
            return;
        }
        case tkUString:
            Write(QVariant(value));
            return;
        case tkLString:
            Write(QVariant(TextToAnsiBytes(value)));
            return;
        case tkWChar:
            SetWideCharProperty(value);
            return;
        case tkWString:
            SetWideStringProperty(value);
            return;
        case tkVariant:
            Write(QVariant::fromValue(QVariant(value)));
            return;
        default:
            // GetValue answers such kinds with empty text, but writing them is refused.
            throw Exception(QStringLiteral("TdvStandardProp.SetValue"));
    }
}

// Null marks a property without a fixed choice of values; HasValues and SwapValue both depend on
// that.
std::unique_ptr<TStringList> TdvStandardProp::GetValues() const {
    if (Kind() != tkEnumeration) return nullptr;
    auto list = std::make_unique<TStringList>();
    for (const QString& name : EnumValueNames(FPropInfo)) list->Add(name);
    return list;
}

void TdvStandardProp::SetWideCharProperty(const QString& value) {
    // Must come before at(0), which requires a character to be there.
    if (value.isEmpty()) throw ERangeError(QStringLiteral("Range check error"));
    if (FPropInfo.metaType().id() == QMetaType::Char16)
        Write(QVariant::fromValue(char16_t(value.at(0).unicode())));
    else
        Write(QVariant(value.at(0)));
}

void TdvStandardProp::SetWideStringProperty(const QString& value) { Write(QVariant(value)); }

// ---- TdvSetProp -----------------------------------------------------------------------------

TdvSetProp::TdvSetProp(TdvRTTIList* owner, const QMetaProperty& propInfo, const QString& name)
    : TdvRTTIProp(owner, propInfo, name) {
    FCanHaveChilds = true;
}

// Bit 31 makes the int negative; the cast restores the mask. Without an object the mask is 0.
uint32_t TdvSetProp::Members() const { return uint32_t(Read().toInt()); }

// Replaces the whole mask. The fallback copies raw bytes from the 32-bit argument, so the flag
// type must not be larger than that.
void TdvSetProp::SetMembers(uint32_t members) const {
    QVariant value{int(members)};
    // Flags take their own type; a plain conversion from int is not offered for every one.
    if (!value.convert(FPropInfo.metaType())) value = QVariant(FPropInfo.metaType(), &members);
    Write(value);
}

void TdvSetProp::GetValue(QString& value) const {
    const uint32_t members = Members();
    QStringList names;
    // Names appear in bit order, whatever the order in the text last set. Bits without a
    // single-bit key are not shown.
    for (const auto& [bit, name] : SetMemberNames(FPropInfo))
        if (members & (uint32_t(1) << bit)) names << name;
    value = QLatin1Char('[') + names.join(QLatin1Char(',')) + QLatin1Char(']');
}

void TdvSetProp::SetValue(const QString& value) {
    QString text = value.trimmed();
    // The brackets are optional, and "[]" as well as empty text gives the empty set.
    if (text.startsWith(QLatin1Char('['))) text.remove(0, 1);
    if (text.endsWith(QLatin1Char(']'))) text.chop(1);
    const auto members = SetMemberNames(FPropInfo);
    // Built from zero, so bits that have no name are lost when a text is written back.
    uint32_t result = 0;
    for (const QString& part : text.split(QLatin1Char(','))) {
        const QString name = part.trimmed();
        if (name.isEmpty()) continue;
        const auto it = std::find_if(members.begin(), members.end(), [&](const auto& m) {
            return m.second.compare(name, Qt::CaseInsensitive) == 0;
        });
        // Raised before SetMembers is called, so one wrong name leaves the property as it was.
        if (it == members.end())
            throw EConvertError(QStringLiteral("Invalid property element: %1").arg(name));
        result |= uint32_t(1) << it->first;
    }
    SetMembers(result);
}

bool TdvSetProp::CreateChilds() {
    if (!FChilds) {
        // This list gets entries but no object. Setting one would run Rebuild, which throws the
        // entries away.
        FChilds = std::make_unique<TdvRTTIList>();
        if (FOwner) FChilds->SetOnGetObject(FOwner->OnGetObject());
        // The items keep a plain pointer to this set, which is sound because the set owns the list
        // that owns them.
        for (const auto& [bit, name] : SetMemberNames(FPropInfo))
            FChilds->Add(std::make_unique<TdvSetItemProp>(FChilds.get(), this, bit, name));
    }
    return true;
}

// ---- TdvSetItemProp -------------------------------------------------------------------------

TdvSetItemProp::TdvSetItemProp(TdvRTTIList* owner, TdvSetProp* set, int item, const QString& name)
    : TdvRTTIProp(owner, set->PropInfo(), name), FItem(item), FSet(set) {}

// The item's own list has no object, so the item goes through the list that holds its set.
QObject* TdvSetItemProp::Instance() const { return FSet->Owner() ? FSet->Owner()->Obj() : nullptr; }

void TdvSetItemProp::GetValue(QString& value) const {
    value =
        FSet->Members() & (uint32_t(1) << FItem) ? QStringLiteral("True") : QStringLiteral("False");
}

void TdvSetItemProp::SetValue(const QString& value) {
    // Starts from the current mask so the other bits survive. With mask 5, turning on item 1 gives
    // 5 | 2 = 7, and turning off item 2 gives 5 & ~4 = 1. Text other than "True" turns the bit
    // off.
    uint32_t members = FSet->Members();
    if (value.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
        members |= uint32_t(1) << FItem;
    else
        members &= ~(uint32_t(1) << FItem);
    FSet->SetMembers(members);
}

std::unique_ptr<TStringList> TdvSetItemProp::GetValues() const {
    auto list = std::make_unique<TStringList>();
    list->Add(QStringLiteral("False"));
    list->Add(QStringLiteral("True"));
    return list;
}

// ---- TdvClassProp ---------------------------------------------------------------------------

TdvClassProp::TdvClassProp(TdvRTTIList* owner, const QMetaProperty& propInfo, const QString& name)
    : TdvRTTIProp(owner, propInfo, name) {
    // Decided once, from the object held at construction. A reference that is null then offers no
    // children until the owner rebuilds its entries.
    const QObject* held = HoldsStringList() ? nullptr : _Object();
    FCanHaveChilds = held && HasPublishedProperty(held);
}

bool TdvClassProp::HoldsStringList() const { return IsStringListType(FPropInfo.metaType()); }

QObject* TdvClassProp::_Object() const {
    if (HoldsStringList()) return nullptr;
    const QVariant v = Read();
    // The variant stores the pointer under its concrete class, and its storage is read as a
    // QObject pointer. That needs QObject to be the first base, as moc demands of such classes.
    return v.isValid() ? *static_cast<QObject* const*>(v.constData()) : nullptr;
}

void TdvClassProp::Set_Object(QObject* object) const {
    if (HoldsStringList()) return;
    // Wraps the pointer in the property's exact type, so null is written as a typed null too. The
    // class is not checked here; SetValue does that beforehand.
    Write(QVariant(FPropInfo.metaType(), &object));
}

void TdvClassProp::GetValue(QString& value) const {
    if (HoldsStringList()) {
        TStringList* list = Read().value<TStringList*>();
        // An empty list shows a placeholder in place of empty text, and a missing list shows
        // "(leer)".
        if (list)
            value = list->Count() > 0 ? list->Text() : QStringLiteral("(TStringList)");
        else
            value = QStringLiteral("(leer)");
        return;
    }
    const QObject* held = _Object();
    value = held ? QStringLiteral("(%1)").arg(QString::fromLatin1(held->metaObject()->className()))
                 : QStringLiteral("(leer)");
}

void TdvClassProp::SetValue(const QString& value) {
    if (HoldsStringList()) {
        // Loads the text into the list already held and does not write the property; with no list
        // there is nothing to do.
        if (TStringList* list = Read().value<TStringList*>()) list->SetText(value);
        return;
    }
    // The callback is what turns text into an object. Without it the reference stays unchanged.
    if (!FOwner || !FOwner->OnGetObject()) return;
    QObject* found = FOwner->OnGetObject()(FOwner, value);
    const QMetaObject* wanted = FPropInfo.metaType().metaObject();
    // A name that finds nothing, or an object of an unrelated class, clears the reference. The
    // class check matters because Set_Object would store the pointer under the wrong type.
    Set_Object(found && wanted && found->metaObject()->inherits(wanted) ? found : nullptr);
}

bool TdvClassProp::CreateChilds() {
    // An existing child list stays bound to the object it was made for, even if the reference
    // changes, until DestroyChilds is called.
    if (!FChilds) {
        QObject* held = _Object();
        if (!held) return false;
        FChilds = std::make_unique<TdvRTTIList>();
        if (FOwner) FChilds->SetOnGetObject(FOwner->OnGetObject());
        FChilds->SetObj(held);
    }
    return true;
}

// ---- TdvRTTIList ----------------------------------------------------------------------------

TdvRTTIList::TdvRTTIList(QObject* obj) { SetObj(obj); }

TdvRTTIList::~TdvRTTIList() = default;

// Compares addresses, so it finds the very entry and not one with an equal name.
int TdvRTTIList::IndexOf(const TdvRTTIProp* entry) const {
    for (size_t i = 0; i < FList.size(); ++i)
        if (FList[i].get() == entry) return int(i);
    return -1;
}

TdvRTTIProp* TdvRTTIList::GetItemsbyName(const QString& name) const {
    for (const auto& entry : FList)
        if (entry->Name().compare(name, Qt::CaseInsensitive) == 0) return entry.get();
    return nullptr;
}

void TdvRTTIList::SetFilter(TTypeKinds kinds) {
    // Leaving early on an unchanged filter keeps the entries and their open child lists alive.
    if (kinds == FFilter) return;
    FFilter = kinds;
    Rebuild();
}

void TdvRTTIList::SetObj(QObject* obj) {
    if (obj == FObj) return;
    // Has to be set before Rebuild, because the constructor of TdvClassProp already reads its
    // property through this list.
    FObj = obj;
    Rebuild();
}

void TdvRTTIList::Rebuild() {
    // Frees the old entries along with their child lists, including those put in through Add.
    // Without an object the list stays empty.
    FList.clear();
    if (!FObj) return;
    const QMetaObject* meta = FObj->metaObject();
    std::vector<QMetaProperty> props;
    for (int i = 0; i < meta->propertyCount(); ++i) {
        const QMetaProperty prop = meta->property(i);
        // A property is kept if the bit of its kind is set in the filter.
        if (prop.isReadable() && (FFilter & TypeKindBit(PropertyTypeKind(prop))))
            props.push_back(prop);
    }
    // Names that differ just in case compare as equal and keep the order in which the meta-object
    // lists them.
    std::stable_sort(props.begin(), props.end(),
                     [](const QMetaProperty& a, const QMetaProperty& b) {
                         return qstricmp(a.name(), b.name()) < 0;
                     });
    for (const QMetaProperty& prop : props) {
        const QString name = QString::fromLatin1(prop.name());
        switch (PropertyTypeKind(prop)) {
            case tkSet:
                FList.push_back(std::make_unique<TdvSetProp>(this, prop, name));
                break;
            case tkClass:
                FList.push_back(std::make_unique<TdvClassProp>(this, prop, name));
                break;
            default:
                FList.push_back(std::make_unique<TdvStandardProp>(this, prop, name));
        }
    }
}
