#pragma once
// Rtti.Reflection: the type information that the container and the object XML serializer
// share, the attribute classes that steer XML serialization, and nullable values.
//
// A class here is any type derived from TObject; an interface is an abstract class, not a
// TObject, that carries its GUID as `static constexpr TGUID IID`. TypeInfoOf<T>() gives one
// descriptor per type; its first constructor takes the QVariantList constructor when T has one,
// else the default constructor, else there is none.

#include <QString>
#include <QVariant>
#include <QVariantList>
#include <functional>
#include <memory>
#include <type_traits>

#include "platform/rtl/DateTime.h"
#include "platform/rtl/Guid.h"
#include "platform/rtl/RtlExceptions.h"
#include "platform/rtl/SysUtils.h"

// A class that implements interfaces inherits their IID; being a TObject makes it a class.
template <class T>
concept QuorInterface = !std::is_base_of_v<TObject, T> && requires {
    { T::IID } -> std::convertible_to<TGUID>;
};

using TQuorConstructor = std::function<std::shared_ptr<TObject>(const QVariantList& args)>;

struct TQuorTypeInfo {
    enum TKind { tkClass, tkInterface, tkOther };
    QString Name;
    TKind Kind = tkOther;
    TGUID Guid{};                  // interfaces only
    TQuorConstructor Constructor;  // classes only; empty when the class has none
};

namespace detail {
QString DemangledTypeName(const char* mangled);
}

template <class T>
const TQuorTypeInfo* TypeInfoOf() {
    static const TQuorTypeInfo info = [] {
        TQuorTypeInfo result;
        result.Name = detail::DemangledTypeName(typeid(T).name());
        if constexpr (QuorInterface<T>) {
            result.Kind = TQuorTypeInfo::tkInterface;
            result.Guid = T::IID;
        } else if constexpr (std::is_base_of_v<TObject, T>) {
            result.Kind = TQuorTypeInfo::tkClass;
            if constexpr (std::is_constructible_v<T, const QVariantList&>) {
                result.Constructor = [](const QVariantList& args) -> std::shared_ptr<TObject> {
                    return std::make_shared<T>(args);
                };
            } else if constexpr (std::is_default_constructible_v<T>) {
                result.Constructor = [](const QVariantList&) -> std::shared_ptr<TObject> {
                    return std::make_shared<T>();
                };
            }
        }
        return result;
    }();
    return &info;
}

// The type's first constructor; empty for an unknown type or one without constructor.
TQuorConstructor GetFirstConstructor(const TQuorTypeInfo* typeInfo);

// A reflected value read as a date-time: numbers are day counts, date-times convert, an
// empty value gives 0; anything else raises EInvalidCast.
TDateTime TValueToDateTime(const QVariant& value);

// ---- Attributes of the object XML serializer ------------------------------------------------

class TCustomAttribute : public TObject {};

class ListAttribute : public TCustomAttribute {
public:
    ListAttribute(QString tagName, const TQuorTypeInfo* classTyp)
        : TagName(std::move(tagName)), ClassTyp(classTyp) {}
    QString TagName;
    const TQuorTypeInfo* ClassTyp;
};

class ExportAttribute : public TCustomAttribute {
public:
    ExportAttribute(const TQuorTypeInfo* classType, QString attrName, QString tagName, bool asCData)
        : AsCData(asCData),
          TagName(std::move(tagName)),
          AttrName(std::move(attrName)),
          ClassType(classType) {}
    bool AsCData;
    QString TagName;
    QString AttrName;
    const TQuorTypeInfo* ClassType;
};

class XmlRootNameAttribute : public TCustomAttribute {
public:
    explicit XmlRootNameAttribute(QString name) : Name(std::move(name)) {}
    QString Name;
};

class CDataAttribute : public TCustomAttribute {};
class XmlParentNodeAttribute : public TCustomAttribute {};
class XmlNodeTextAttribute : public TCustomAttribute {};
class IgnoreAttribute : public TCustomAttribute {};

// ---- Nullable values ------------------------------------------------------------------------

namespace detail {
// The one marker that every present value points at.
extern const char kNullableHasValue;
}  // namespace detail

template <class T>
struct Nullable {
    T FValue{};
    const void* FHasValue = nullptr;

    Nullable() = default;
    Nullable(const T& value) : FValue(value), FHasValue(&detail::kNullableHasValue) {}

    bool HasValue() const { return FHasValue != nullptr; }
    // Raises EInvalidOpException when no value is present.
    const T& Value() const {
        if (!HasValue()) throw EInvalidOpException(QStringLiteral("Nullable type has no value"));
        return FValue;
    }
    T GetValueOrDefault(const T& defaultValue = T{}) const {
        return HasValue() ? FValue : defaultValue;
    }
    void Clear() { *this = Nullable(); }
};
