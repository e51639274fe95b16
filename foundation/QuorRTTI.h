#pragma once
// QuorRTTI: the published properties (Q_PROPERTY) of a QObject as a flat list of entries whose
// values read and write as text. Set properties (Q_FLAG) open into one Boolean entry per
// member, object properties into the property list of the object they hold. The forms walk
// their controls with it to translate or adjust texts and fonts by name.
//
//   TdvRTTIList list(control);
//   if (TdvRTTIProp* caption = list.ItemsByName("text")) caption->SetValue(translated);

#include <QMetaProperty>
#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/rtl/StringList.h"
#include "platform/rtl/SysUtils.h"

// The type kinds of the class library, in its order; a filter holds one bit per kind.
enum TTypeKind {
    tkUnknown,
    tkInteger,
    tkChar,
    tkEnumeration,
    tkFloat,
    tkString,
    tkSet,
    tkClass,
    tkMethod,
    tkWChar,
    tkLString,
    tkWString,
    tkVariant,
    tkArray,
    tkRecord,
    tkInterface,
    tkInt64,
    tkDynArray,
    tkUString,
    tkClassRef,
    tkPointer,
    tkProcedure
};
using TTypeKinds = uint32_t;
constexpr TTypeKinds tkAny = 0x3FFFFF;  // every kind up to procedure
constexpr TTypeKinds TypeKindBit(TTypeKind kind) { return TTypeKinds(1) << kind; }

// The float kinds beside float (single) and double: extended is long double, comp a 64-bit
// integer read and written as a float, currency a fixed-point number with four decimals.
struct Comp {
    int64_t Value = 0;
    bool operator==(const Comp&) const = default;
};
struct Currency {
    static constexpr int64_t kScale = 10000;
    int64_t Scaled = 0;  // the value times kScale
    bool operator==(const Currency&) const = default;
};
Q_DECLARE_METATYPE(long double)
Q_DECLARE_METATYPE(Comp)
Q_DECLARE_METATYPE(Currency)
// A ShortString<N> property (declare Q_DECLARE_METATYPE(ShortString<N>) for its N) is a short
// string: its text is the bytes in the system code page, cut to N bytes when written.

// The kind a property's type maps to: bool and Q_ENUM are enumerations, Q_FLAG sets, QString
// Unicode strings, QByteArray long strings, ShortString<N> short strings, long double, Comp and
// Currency floats, QObject and TStringList pointers classes.
TTypeKind PropertyTypeKind(const QMetaProperty& prop);

class TdvRTTIList;
using TOnGetObjectEvent = std::function<QObject*(TdvRTTIList* sender, const QString& name)>;

class TdvRTTIProp : public TObject {
public:
    TdvRTTIProp(TdvRTTIList* owner, const QMetaProperty& propInfo, const QString& name);
    ~TdvRTTIProp() override;
    TdvRTTIProp(const TdvRTTIProp&) = delete;
    TdvRTTIProp& operator=(const TdvRTTIProp&) = delete;

    TdvRTTIList* Owner() const { return FOwner; }
    const QString& Name() const { return FName; }
    // The child list, made on first request when the entry can have one; else none.
    virtual TdvRTTIList* Childs();
    int Index() const;
    bool CanHaveChilds() const { return FCanHaveChilds; }
    const QMetaProperty& PropInfo() const { return FPropInfo; }
    TTypeKind Kind() const { return PropertyTypeKind(FPropInfo); }
    // The bare name: no scope, no pointer mark.
    QString TypeName() const;

    virtual void GetValue(QString& value) const = 0;
    virtual void SetValue(const QString& value) = 0;
    QString Value() const {
        QString value;
        GetValue(value);
        return value;
    }
    // The values the property can take, in order, or none.
    virtual std::unique_ptr<TStringList> GetValues() const { return nullptr; }
    virtual bool CreateChilds() { return false; }
    virtual bool HasValues() const;
    // Steps to the next value of the value list, after the last to the first.
    virtual void SwapValue();
    virtual void DestroyChilds();

protected:
    // The object whose property this entry reads.
    virtual QObject* Instance() const;
    QVariant Read() const;
    // False when the object refused the value.
    bool Write(const QVariant& value) const;

    QMetaProperty FPropInfo;
    TdvRTTIList* FOwner;
    std::unique_ptr<TdvRTTIList> FChilds;
    bool FCanHaveChilds = false;
    QString FName;
};

// Every kind but sets and classes.
class TdvStandardProp : public TdvRTTIProp {
public:
    using TdvRTTIProp::TdvRTTIProp;
    void GetValue(QString& value) const override;
    // EConvertError for a malformed floating value or one outside a comp's or currency's range,
    // ERangeError for an empty wide character,
    // Exception "TdvStandardProp.SetValue" for a kind without a text form.
    void SetValue(const QString& value) override;
    std::unique_ptr<TStringList> GetValues() const override;
    bool IsWideChar() const { return Kind() == tkWChar; }
    bool IsWideString() const { return Kind() == tkWString; }
    void SetWideCharProperty(const QString& value);
    void SetWideStringProperty(const QString& value);
};

class TdvSetProp : public TdvRTTIProp {
public:
    TdvSetProp(TdvRTTIList* owner, const QMetaProperty& propInfo, const QString& name);
    // "[a,c]"
    void GetValue(QString& value) const override;
    // The same form, brackets optional; EConvertError for a name that is no member.
    void SetValue(const QString& value) override;
    bool CreateChilds() override;

    uint32_t Members() const;
    void SetMembers(uint32_t members) const;
};

// One member of a set: "True" or "False".
class TdvSetItemProp : public TdvRTTIProp {
public:
    TdvSetItemProp(TdvRTTIList* owner, TdvSetProp* set, int item, const QString& name);
    void GetValue(QString& value) const override;
    void SetValue(const QString& value) override;
    std::unique_ptr<TStringList> GetValues() const override;

protected:
    QObject* Instance() const override;

private:
    int FItem;
    TdvSetProp* FSet;
};

class TdvClassProp : public TdvRTTIProp {
public:
    TdvClassProp(TdvRTTIList* owner, const QMetaProperty& propInfo, const QString& name);
    // A string list's text, else "(" + class name + ")", "(leer)" for none.
    void GetValue(QString& value) const override;
    // A string list takes the text; else the owner's OnGetObject names the object.
    void SetValue(const QString& value) override;
    bool CreateChilds() override;

    QObject* _Object() const;
    void Set_Object(QObject* object) const;

private:
    bool HoldsStringList() const;
};

class TdvRTTIList : public TObject {
public:
    TdvRTTIList() = default;
    explicit TdvRTTIList(QObject* obj);
    ~TdvRTTIList() override;
    TdvRTTIList(const TdvRTTIList&) = delete;
    TdvRTTIList& operator=(const TdvRTTIList&) = delete;

    int count() const { return int(FList.size()); }
    int IndexOf(const TdvRTTIProp* entry) const;
    TdvRTTIProp* GetItems(int index) const { return FList.at(size_t(index)).get(); }
    TdvRTTIProp* Items(int index) const { return GetItems(index); }
    // The first entry of that name without regard to case, or none.
    TdvRTTIProp* GetItemsbyName(const QString& name) const;
    TdvRTTIProp* ItemsByName(const QString& name) const { return GetItemsbyName(name); }

    TTypeKinds Filter() const { return FFilter; }
    void SetFilter(TTypeKinds kinds);
    QObject* Obj() const { return FObj; }
    void SetObj(QObject* obj);
    const TOnGetObjectEvent& OnGetObject() const { return FOnGetObject; }
    void SetOnGetObject(TOnGetObjectEvent handler) { FOnGetObject = std::move(handler); }

    // Appends an entry the list then owns (the members of a set).
    void Add(std::unique_ptr<TdvRTTIProp> entry) { FList.push_back(std::move(entry)); }

private:
    void Rebuild();

    QObject* FObj = nullptr;
    std::vector<std::unique_ptr<TdvRTTIProp>> FList;
    TTypeKinds FFilter = tkAny;
    TOnGetObjectEvent FOnGetObject;
};

Q_DECLARE_METATYPE(TStringList*)
