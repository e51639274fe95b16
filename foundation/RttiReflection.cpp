/*
 * Supplies the untemplated parts of the type information: readable type names, constructor lookup
 * and the conversion of variants to day counts.
 */
#include "foundation/RttiReflection.h"

#include <cxxabi.h>

#include <QDate>
#include <QDateTime>
#include <cstdlib>

// Its address is the marker; the value is irrelevant.
const char detail::kNullableHasValue = 0;

QString detail::DemangledTypeName(const char* mangled) {
    int status = 0;
    // The demangler allocates the result with malloc, so it must be released with free; on failure
    // the mangled name is used.
    char* name = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    QString result = QString::fromUtf8(status == 0 && name ? name : mangled);
    std::free(name);
    return result;
}

TQuorConstructor GetFirstConstructor(const TQuorTypeInfo* typeInfo) {
    if (!typeInfo || typeInfo->Kind != TQuorTypeInfo::tkClass) return {};
    return typeInfo->Constructor;
}

TDateTime TValueToDateTime(const QVariant& value) {
    if (!value.isValid() || value.isNull()) return 0;
    switch (value.typeId()) {
        case QMetaType::Double:
        case QMetaType::Float:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
            return value.toDouble();
        case QMetaType::QDateTime:
            return QDateTimeToDateTime(value.toDateTime());
        case QMetaType::QDate:
            // A date alone converts as the start of its day.
            return QDateTimeToDateTime(value.toDate().startOfDay());
        default:
            throw EInvalidCast(SInvalidCast());
    }
}
