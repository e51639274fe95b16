#pragma once
// quorxml.serializer.base: the type information the object XML serializer walks. A class
// becomes storable by describing its stored properties once:
//
//   static const TXmlClassInfo& XmlClassInfo() {
//       static const TXmlClassInfo info = TXmlClassBuilder<TColour>()
//           .ClassAttribute(std::make_shared<XmlRootNameAttribute>("Colour"))
//           .Property("Number", &TColour::Number)
//           .Property("Name", &TColour::Name, {std::make_shared<DefaultAttribute>("none")})
//           .Build();
//       return info;
//   }
//
// Records describe their fields the same way with TXmlRecordBuilder and a static
// XmlRecordInfo(). Properties are listed in the order they are written and read.

#include <QStringList>
#include <QVariant>
#include <array>
#include <functional>
#include <memory>
#include <type_traits>
#include <vector>

#include "foundation/QuorCollectionsLists.h"
#include "foundation/RttiReflection.h"
#include "platform/rtl/Guid.h"
#include "platform/rtl/Streams.h"

// The declared default of a property or record field; a value equal to it is not written.
class DefaultAttribute : public TCustomAttribute {
public:
    explicit DefaultAttribute(QVariant value) : Value(std::move(value)) {}
    QVariant Value;
};

using TXmlAttributeList = std::vector<std::shared_ptr<TCustomAttribute>>;

// The first attribute of class A or derived from it; null when none.
template <class A>
const A* FindXmlAttribute(const TXmlAttributeList& attributes) {
    for (const auto& a : attributes)
        if (auto* found = dynamic_cast<const A*>(a.get())) return found;
    return nullptr;
}

enum class TXmlValueKind {
    Integer,
    Int64,
    Enumeration,
    Set,
    Float,
    DateTime,
    String,
    Guid,
    Record,
    List,
    Export,
    Stream,
    Array
};

struct TXmlClassInfo;
struct TXmlRecordInfo;

// One stored property or record field. Owner pointers are the object, or the record itself.
// Values travel as QVariant: integers as qlonglong, enumerations (Booleans too) as their
// ordinal, sets as their member bit mask (qulonglong), floats and date-times as double, strings as
// QString, GUIDs as their text.
struct TXmlMemberInfo {
    QString Name;
    TXmlValueKind Kind = TXmlValueKind::Integer;
    TXmlAttributeList Attributes;
    QStringList Members;  // enumeration member names by ordinal
    std::function<QVariant(const void*)> Get;
    std::function<void(void*, const QVariant&)> Set;
    const TXmlRecordInfo* Record = nullptr;    // records: their fields, read and written in place
    std::function<void*(void*)> Address;       // records
    std::function<TObject*(void*)> Object;     // exported object or stream; may give null
    const TXmlClassInfo* ItemClass = nullptr;  // lists: the items; exports: the referenced class
    std::function<int(void*)> ListCount;
    std::function<TObject*(void*, int)> ListItem;
    std::function<void(void*, std::unique_ptr<TObject>)> ListAdd;
    // Static arrays: the element count, the address of element i, and how one element is
    // stored (its Get/Set or record fields work on the element's own address).
    int ArrayLength = 0;
    std::function<void*(void*, int)> ArrayItem;
    std::shared_ptr<const TXmlMemberInfo> ArrayElement;

    template <class A>
    const A* Attribute() const {
        return FindXmlAttribute<A>(Attributes);
    }
    // The declared default; invalid when there is none.
    QVariant Default() const;
};

struct TXmlRecordInfo {
    std::vector<TXmlMemberInfo> Fields;
};

struct TXmlClassInfo {
    QString ClassName;
    TXmlAttributeList Attributes;
    std::vector<TXmlMemberInfo> Properties;
    std::function<std::unique_ptr<TObject>()> Create;
    std::function<bool(const TObject*)> WriteItemToXml;  // empty: every object is written

    template <class A>
    const A* Attribute() const {
        return FindXmlAttribute<A>(Attributes);
    }
    // The XmlRootNameAttribute name, else the class name.
    QString ElementName() const;
    // True when a read object accepts an element of this name (compared with case).
    bool AcceptsElement(const QString& name) const;
    const TXmlMemberInfo* FindProperty(const QString& name) const;
};

namespace detail {
template <class R>
concept XmlRecord = requires {
    { R::XmlRecordInfo() } -> std::same_as<const TXmlRecordInfo&>;
};
template <class C>
concept XmlClass = requires {
    { C::XmlClassInfo() } -> std::same_as<const TXmlClassInfo&>;
};

template <class V>
constexpr TXmlValueKind ValueKindOf() {
    if constexpr (std::is_same_v<V, bool>)
        return TXmlValueKind::Enumeration;
    else if constexpr (std::is_integral_v<V> && sizeof(V) <= 4)
        return TXmlValueKind::Integer;
    else if constexpr (std::is_integral_v<V>)
        return TXmlValueKind::Int64;
    else if constexpr (std::is_floating_point_v<V>)
        return TXmlValueKind::Float;
    else if constexpr (std::is_same_v<V, QString>)
        return TXmlValueKind::String;
    else if constexpr (std::is_same_v<V, TGUID>)
        return TXmlValueKind::Guid;
    else
        static_assert(sizeof(V) == 0, "no stored form for this type; use EnumProperty for enums");
}

template <class V>
QVariant ToVariant(const V& v) {
    if constexpr (std::is_same_v<V, bool>)
        return QVariant(int(v ? 1 : 0));
    else if constexpr (std::is_integral_v<V>)
        return QVariant(qlonglong(v));
    else if constexpr (std::is_floating_point_v<V>)
        return QVariant(double(v));
    else if constexpr (std::is_same_v<V, TGUID>)
        return QVariant(GUIDToString(v));
    else
        return QVariant(v);
}

template <class V>
V FromVariant(const QVariant& v) {
    if constexpr (std::is_same_v<V, bool>)
        return v.toInt() != 0;
    else if constexpr (std::is_integral_v<V>)
        return V(v.toLongLong());
    else if constexpr (std::is_floating_point_v<V>)
        return V(v.toDouble());
    else if constexpr (std::is_same_v<V, TGUID>)
        return StringToGUID(v.toString());
    else
        return v.value<V>();
}
}  // namespace detail

// The member declarations that classes and records share; Owner is the class or record.
template <class Owner, class Self>
class TXmlMemberBuilder {
public:
    // A plain value or a record field/property held as a data member.
    template <class V>
    Self& Property(const QString& name, V Owner::*field, TXmlAttributeList attributes = {}) {
        TXmlMemberInfo m = Base(name, std::move(attributes));
        if constexpr (detail::XmlRecord<V>) {
            m.Kind = TXmlValueKind::Record;
            m.Record = &V::XmlRecordInfo();
            m.Address = [field](void* o) -> void* { return &(static_cast<Owner*>(o)->*field); };
        } else {
            m.Kind = detail::ValueKindOf<V>();
            if constexpr (std::is_same_v<V, bool>)
                m.Members = {QStringLiteral("False"), QStringLiteral("True")};
            m.Get = [field](const void* o) {
                return detail::ToVariant(static_cast<const Owner*>(o)->*field);
            };
            m.Set = [field](void* o, const QVariant& v) {
                static_cast<Owner*>(o)->*field = detail::FromVariant<V>(v);
            };
        }
        return Add(std::move(m));
    }
    // A plain value behind a getter and a setter.
    template <class G, class V>
    Self& Property(const QString& name, G (Owner::*getter)() const, void (Owner::*setter)(V),
                   TXmlAttributeList attributes = {}) {
        using T = std::decay_t<G>;
        TXmlMemberInfo m = Base(name, std::move(attributes));
        m.Kind = detail::ValueKindOf<T>();
        if constexpr (std::is_same_v<T, bool>)
            m.Members = {QStringLiteral("False"), QStringLiteral("True")};
        m.Get = [getter](const void* o) {
            return detail::ToVariant((static_cast<const Owner*>(o)->*getter)());
        };
        m.Set = [setter](void* o, const QVariant& v) {
            (static_cast<Owner*>(o)->*setter)(detail::FromVariant<T>(v));
        };
        return Add(std::move(m));
    }
    template <class E>
    Self& EnumProperty(const QString& name, E Owner::*field, QStringList members,
                       TXmlAttributeList attributes = {}) {
        TXmlMemberInfo m = Base(name, std::move(attributes));
        m.Kind = TXmlValueKind::Enumeration;
        m.Members = std::move(members);
        m.Get = [field](const void* o) {
            return QVariant(int(static_cast<const Owner*>(o)->*field));
        };
        m.Set = [field](void* o, const QVariant& v) {
            static_cast<Owner*>(o)->*field = E(v.toInt());
        };
        return Add(std::move(m));
    }
    // A set held as a bit mask, bit i for member i.
    template <class M>
    Self& SetProperty(const QString& name, M Owner::*field, QStringList members,
                      TXmlAttributeList attributes = {}) {
        static_assert(std::is_unsigned_v<M>, "a set is an unsigned bit mask");
        TXmlMemberInfo m = Base(name, std::move(attributes));
        m.Kind = TXmlValueKind::Set;
        m.Members = std::move(members);
        m.Get = [field](const void* o) {
            return QVariant(qulonglong(static_cast<const Owner*>(o)->*field));
        };
        m.Set = [field](void* o, const QVariant& v) {
            static_cast<Owner*>(o)->*field = M(v.toULongLong());
        };
        return Add(std::move(m));
    }
    Self& DateTimeProperty(const QString& name, TDateTime Owner::*field,
                           TXmlAttributeList attributes = {}) {
        Property(name, field, std::move(attributes));
        fMembers.back().Kind = TXmlValueKind::DateTime;
        return static_cast<Self&>(*this);
    }
    // An object list; the attributes carry its ListAttribute.
    template <class Item>
    Self& ListProperty(const QString& name, TObjectList<Item> Owner::*field,
                       TXmlAttributeList attributes) {
        TXmlMemberInfo m = Base(name, std::move(attributes));
        m.Kind = TXmlValueKind::List;
        m.ItemClass = &Item::XmlClassInfo();
        m.ListCount = [field](void* o) { return int((static_cast<Owner*>(o)->*field).GetCount()); };
        m.ListItem = [field](void* o, int i) -> TObject* {
            return (static_cast<Owner*>(o)->*field).GetItem(i);
        };
        m.ListAdd = [field](void* o, std::unique_ptr<TObject> item) {
            (static_cast<Owner*>(o)->*field).Add(static_cast<Item*>(item.release()));
        };
        return Add(std::move(m));
    }
    // A referenced object of which one property is stored; the attributes carry its
    // ExportAttribute.
    template <class Ref>
    Self& ExportProperty(const QString& name, Ref* Owner::*field, TXmlAttributeList attributes) {
        TXmlMemberInfo m = Base(name, std::move(attributes));
        m.Kind = TXmlValueKind::Export;
        m.ItemClass = &Ref::XmlClassInfo();
        m.Object = [field](void* o) -> TObject* { return static_cast<Owner*>(o)->*field; };
        return Add(std::move(m));
    }
    // A static array of plain values (each an "Item" child with "Value") or of records (each
    // a child "Item" + index holding the record's fields).
    template <class V, size_t N>
    Self& ArrayProperty(const QString& name, std::array<V, N> Owner::*field,
                        TXmlAttributeList attributes = {}) {
        TXmlMemberInfo m = Base(name, std::move(attributes));
        m.Kind = TXmlValueKind::Array;
        m.ArrayLength = int(N);
        m.ArrayItem = [field](void* o, int i) -> void* {
            return &(static_cast<Owner*>(o)->*field)[size_t(i)];
        };
        auto e = std::make_shared<TXmlMemberInfo>();
        e->Name = QStringLiteral("Value");
        if constexpr (detail::XmlRecord<V>) {
            e->Kind = TXmlValueKind::Record;
            e->Record = &V::XmlRecordInfo();
            e->Address = [](void* p) { return p; };
        } else {
            e->Kind = detail::ValueKindOf<V>();
            if constexpr (std::is_same_v<V, bool>)
                e->Members = {QStringLiteral("False"), QStringLiteral("True")};
            e->Get = [](const void* p) { return detail::ToVariant(*static_cast<const V*>(p)); };
            e->Set = [](void* p, const QVariant& v) {
                *static_cast<V*>(p) = detail::FromVariant<V>(v);
            };
        }
        m.ArrayElement = std::move(e);
        return Add(std::move(m));
    }
    // A stream stored as base64 in CDATA.
    Self& StreamProperty(const QString& name, TMemoryStream Owner::*field,
                         TXmlAttributeList attributes = {}) {
        TXmlMemberInfo m = Base(name, std::move(attributes));
        m.Kind = TXmlValueKind::Stream;
        m.Object = [field](void* o) -> TObject* { return &(static_cast<Owner*>(o)->*field); };
        return Add(std::move(m));
    }

protected:
    std::vector<TXmlMemberInfo> fMembers;

private:
    static TXmlMemberInfo Base(const QString& name, TXmlAttributeList attributes) {
        TXmlMemberInfo m;
        m.Name = name;
        m.Attributes = std::move(attributes);
        return m;
    }
    Self& Add(TXmlMemberInfo m) {
        fMembers.push_back(std::move(m));
        return static_cast<Self&>(*this);
    }
};

template <class R>
class TXmlRecordBuilder : public TXmlMemberBuilder<R, TXmlRecordBuilder<R>> {
public:
    TXmlRecordInfo Build() { return TXmlRecordInfo{std::move(this->fMembers)}; }
};

template <class C>
class TXmlClassBuilder : public TXmlMemberBuilder<C, TXmlClassBuilder<C>> {
public:
    TXmlClassBuilder& ClassAttribute(std::shared_ptr<TCustomAttribute> attribute) {
        fAttributes.push_back(std::move(attribute));
        return *this;
    }
    TXmlClassInfo Build() {
        TXmlClassInfo info;
        // The class name as stored: without namespaces.
        info.ClassName = TypeInfoOf<C>()->Name.section(QStringLiteral("::"), -1);
        info.Attributes = std::move(fAttributes);
        info.Properties = std::move(this->fMembers);
        if constexpr (std::is_default_constructible_v<C>)
            info.Create = [] { return std::unique_ptr<TObject>(new C()); };
        if constexpr (requires(const C& c) {
                          { c.writeItemToXml() } -> std::convertible_to<bool>;
                      })
            info.WriteItemToXml = [](const TObject* o) {
                return static_cast<const C*>(o)->writeItemToXml();
            };
        return info;
    }

private:
    TXmlAttributeList fAttributes;
};

// Holds the type-information context of one serializer pass.
class TQuorBaseSerializer : public TObject {
public:
    TQuorBaseSerializer() = default;
    ~TQuorBaseSerializer() override = default;
    // The first constructor the type information lists for the type; empty when none.
    TQuorConstructor GetConstructor(const TQuorTypeInfo* typeInfo) const {
        return GetFirstConstructor(typeInfo);
    }
};
