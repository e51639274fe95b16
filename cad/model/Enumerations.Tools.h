#pragma once
// TEnumGen<T>: an enumeration's values to and from names, integers and sets. The names of an
// enumeration come from its TEnumNames specialisation.

#include <QString>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "foundation/Basics.h"

// Declared names of the enumeration T in ordinal order, from ordinal Min on.
template <class T>
struct TEnumNames;

template <class T>
class TEnumGen {
public:
    static constexpr int Min() { return 0; }
    static int Max() { return Min() + TEnumNames<T>::Count() - 1; }

    // The set whose members are Min + i for each bit i of aValue, in the byte form of stored
    // sets (bits shifted by Min mod 8; Max div 8 - Min div 8 + 1 bytes).
    static void ToSet(int32_t aValue, void* aSet) {
        if constexpr (!std::is_enum_v<T>) {
            throw Exception(QStringLiteral("TEnumGen: Not an enumartion!"));
        } else {
            const int bytes = Max() / 8 - Min() / 8 + 1;
            uint8_t buffer[32] = {};
            for (int i = 0; i <= Max() - Min() && i < 32; ++i)
                if ((uint32_t(aValue) >> i) & 1u) {
                    const int bit = i + Min() % 8;
                    buffer[bit / 8] |= uint8_t(1u << (bit % 8));
                }
            std::memcpy(aSet, buffer, size_t(bytes));
        }
    }
    static int32_t ToInteger(const void* aSet) {
        if (Max() - Min() > 32) throw Exception(QStringLiteral("TEnumGen: Invalid Set!"));
        const int bytes = Max() / 8 - Min() / 8 + 1;
        uint8_t buffer[32] = {};
        std::memcpy(buffer, aSet, size_t(bytes));
        uint32_t value = 0;
        for (int i = 0; i <= Max() - Min() && i < 32; ++i) {
            const int bit = i + Min() % 8;
            if ((buffer[bit / 8] >> (bit % 8)) & 1u) value |= 1u << i;
        }
        return int32_t(value);
    }
    static QString ToString(int aIdxOfValue) {
        if constexpr (!std::is_enum_v<T>) {
            throw Exception(QStringLiteral("TEnumGen: Not an enumeration!"));
        } else {
            if (aIdxOfValue < Min() || aIdxOfValue > Max())
                throw Exception(QStringLiteral("TEnumGen: Index not in Enum-range!"));
            return QString::fromLatin1(TEnumNames<T>::Name(aIdxOfValue - Min()));
        }
    }
    static QString ToString(T aValue) { return ToString(int(aValue)); }
    // The first ordinal whose name equals aString without regard to case; -1 when none.
    static int FromString(const QString& aString) {
        for (int i = Min(); i <= Max(); ++i)
            if (aString.compare(QString::fromLatin1(TEnumNames<T>::Name(i - Min())),
                                Qt::CaseInsensitive) == 0)
                return i;
        return -1;
    }
};
