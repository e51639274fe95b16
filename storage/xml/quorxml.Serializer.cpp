/*
 * Turns objects into XML nodes and fills them again, guided by the property descriptions of their
 * class. The public methods at the end start a writer or a reader that holds no state, so calls do
 * not affect each other. In both, Object walks the properties of a class and Member chooses the
 * XML form by kind, calling itself for records and exports and going back to Object for list
 * items. Plain values end up as attributes, child text or CDATA. Writer and reader have to agree
 * on names and places, so a change to one usually needs its counterpart in the other.
 */
#include "storage/xml/quorxml.Serializer.h"

#include "foundation/SBasics.h"
#include "platform/rtl/AnsiCodePage.h"
#include "platform/rtl/RtlExceptions.h"
#include "storage/xml/XmlValueText.h"

// An invalid QVariant means that no default was declared. EqualsDefault and the reader's Value
// test isValid() to tell this from a default that is declared but empty.
QVariant TXmlMemberInfo::Default() const {
    const DefaultAttribute* d = Attribute<DefaultAttribute>();
    return d ? d->Value : QVariant();
}

// The name under which the writer creates the object's element; without a root name attribute it
// is the class name.
QString TXmlClassInfo::ElementName() const {
    const XmlRootNameAttribute* root = Attribute<XmlRootNameAttribute>();
    return root ? root->Name : ClassName;
}

// Accepts the class name even when a root name is declared: a TColour with root name Colour is
// read from both elements. The comparison respects case, so colour is refused.
bool TXmlClassInfo::AcceptsElement(const QString& name) const {
    const XmlRootNameAttribute* root = Attribute<XmlRootNameAttribute>();
    return (root && root->Name == name) || ClassName == name;
}

// Finds the property that an export points to by name. The result points into Properties, so it is
// valid only as long as that container is neither changed nor destroyed.
const TXmlMemberInfo* TXmlClassInfo::FindProperty(const QString& name) const {
    for (const TXmlMemberInfo& m : Properties)
        if (m.Name.compare(name, Qt::CaseInsensitive) == 0) return &m;
    return nullptr;
}

namespace {

// Asked after the members are written, to drop elements that received nothing.
bool IsEmptyElement(TQuorXMLNode* e) { return !e->HasAttribute() && !e->HasChildren(); }

// The first CDATA section among the element's children; null text when there is none.
QString FirstCData(TQuorXMLNode* e) {
    for (TQuorXMLNode* c = e->GetFirstChild(); c != nullptr; c = c->NextSibling())
        if (c->NodeType() == ntCData) return c->Text();
    return QString();
}

// The element child of that name (A-Z without regard to case), or null.
TQuorXMLNode* Child(TQuorXMLNode* e, const QString& name) {
    // An empty name finds nothing, so an export with an empty TagName goes on to the property
    // name.
    return name.isEmpty() ? nullptr : e->GetElementByTagName(name);
}

// An ordinal outside the member list becomes its digits: with three members, 1 gives the second
// name and 7 gives "7".
QString EnumName(const TXmlMemberInfo& m, int ordinal) {
    return ordinal >= 0 && ordinal < m.Members.size() ? m.Members[ordinal]
                                                      : QString::number(ordinal);
}

// Bit i stands for member i: with sLeft, sTop and sRight, mask 5 gives [sLeft,sRight]. An empty
// set gives [], which is not an empty text, so it is still stored when no default is declared.
QString SetText(const TXmlMemberInfo& m, qulonglong mask) {
    QStringList names;
    // The mask has 64 bits, and a shift by 64 or more would be undefined.
    for (int i = 0; i < m.Members.size() && i < 64; ++i)
        if (mask & (qulonglong(1) << i)) names << m.Members[i];
    return QLatin1Char('[') + names.join(QLatin1Char(',')) + QLatin1Char(']');
}

// Names that are no member are passed over.
qulonglong SetFromText(const TXmlMemberInfo& m, QString text) {
    // The brackets are optional, and case and blanks around names do not matter. Thus "[sTop,
    // sNone]" gives 2 when sTop is the second member and sNone is unknown, and an empty text gives
    // 0.
    text = text.trimmed();
    if (text.startsWith(QLatin1Char('[')) && text.endsWith(QLatin1Char(']')))
        text = text.mid(1, text.size() - 2);
    qulonglong mask = 0;
    for (const QString& name : text.split(QLatin1Char(','), Qt::SkipEmptyParts))
        for (int i = 0; i < m.Members.size() && i < 64; ++i)
            if (m.Members[i].compare(name.trimmed(), Qt::CaseInsensitive) == 0)
                mask |= qulonglong(1) << i;
    return mask;
}

// The value's text form; floats use their attribute text with the given decimals.
QString ValueText(const TXmlMemberInfo& m, const QVariant& v, int floatDigits) {
    switch (m.Kind) {
        case TXmlValueKind::Enumeration:
            return EnumName(m, v.toInt());
        case TXmlValueKind::Set:
            return SetText(m, v.toULongLong());
        case TXmlValueKind::Integer:
        case TXmlValueKind::Int64:
            return QString::number(v.toLongLong());
        case TXmlValueKind::Float:
            // Narrowed to single first, because the reader also takes floats as singles; the text
            // then describes the value that will come back.
            return xmltext::FloatText(double(float(v.toDouble())), floatDigits);
        case TXmlValueKind::DateTime:
            return xmltext::FloatText(v.toDouble(), 12);
        default:
            return v.toString();
    }
}

bool EqualsDefault(const TXmlMemberInfo& m, const QVariant& v, const QVariant& d) {
    // Without a declared default nothing counts as equal, so a plain 0 is written out.
    if (!d.isValid()) return false;
    switch (m.Kind) {
        case TXmlValueKind::Enumeration: {
            // A default may name the member or give its ordinal (or a Boolean).
            if (d.typeId() == QMetaType::QString)
                return EnumName(m, v.toInt()).compare(d.toString(), Qt::CaseInsensitive) == 0;
            return v.toInt() == d.toInt();
        }
        case TXmlValueKind::DateTime:
        case TXmlValueKind::Float:
            // Compared as full doubles without narrowing, so a value of 0.1f does not equal a
            // default given as the double 0.1.
            return v.toDouble() == d.toDouble();
        default:
            // Compared as text, which lets a default be declared as a number or as a string: 5 and
            // "5" both match an Integer of 5. Case matters here.
            return ValueText(m, v, 12) == d.toString();
    }
}

// Adds nodes below the one it is given and takes back containers of its own that stay empty. What
// is left out carries meaning, as the reader fills some gaps with defaults.
class TWriter {
public:
    void Object(const TXmlClassInfo& info, TObject* o, TQuorXMLNode* node) {
        if (o == nullptr || node == nullptr) return;
        // The object can refuse to be written. List items pass through here too, so each one
        // decides for itself.
        if (info.WriteItemToXml && !info.WriteItemToXml(o)) return;
        // With this attribute the members go straight into the caller's node, and no element is
        // made for the object.
        const bool intoNode = info.Attribute<XmlParentNodeAttribute>() != nullptr;
        TQuorXMLNode* e = intoNode ? node : node->AppendChild(info.ElementName());
        for (const TXmlMemberInfo& m : info.Properties)
            if (!m.Attribute<IgnoreAttribute>()) Member(m, o, e, false, m.Default(), false);
        // Removes just an element created above; the caller's node stays even when it is empty.
        if (!intoNode && IsEmptyElement(e)) e->Remove(true);
    }

    // owner is untyped and must be the object or record that m describes, since the accessors of m
    // work directly on it. d is passed separately because an export applies its own default to the
    // target's property. isField marks record fields, for which lists and exports are not written.
    void Member(const TXmlMemberInfo& m, void* owner, TQuorXMLNode* e, bool cdata,
                const QVariant& d, bool isField) {
        switch (m.Kind) {
            case TXmlValueKind::Guid: {
                const QString text = m.Get(owner).toString();
                // With no default, or an empty one, the GUID is written whatever its value, all
                // zero included.
                if (!d.toString().isEmpty() && d.toString().compare(text, Qt::CaseInsensitive) == 0)
                    return;
                e->AppendChild(m.Name)->SetAttribute(QStringLiteral("Value"), text);
                return;
            }
            case TXmlValueKind::Record: {
                TQuorXMLNode* r = e->AppendChild(m.Name);
                // Fields are described relative to the record, so its address becomes the owner
                // for the next level.
                void* record = m.Address(owner);
                for (const TXmlMemberInfo& f : m.Record->Fields)
                    if (!f.Attribute<IgnoreAttribute>())
                        Member(f, record, r, false, f.Default(), true);
                // Inner records are finished first, so a chain of records without content
                // disappears from the inside out.
                if (IsEmptyElement(r)) r->Remove(true);
                return;
            }
            case TXmlValueKind::List: {
                const ListAttribute* list = m.Attribute<ListAttribute>();
                if (!list || isField) return;
                const int count = m.ListCount(owner);
                if (count == 0) return;
                // With the parent node attribute the items stand beside the owner's other members,
                // without a list element around them.
                TQuorXMLNode* le =
                    m.Attribute<XmlParentNodeAttribute>() ? e : e->AppendChild(list->TagName);
                for (int i = 0; i < count; ++i) Object(*m.ItemClass, m.ListItem(owner, i), le);
                return;
            }
            case TXmlValueKind::Export: {
                const ExportAttribute* ex = m.Attribute<ExportAttribute>();
                TObject* target = m.Object(owner);
                if (!ex || !target || isField) return;
                // An export stores a single property of the referenced object, the one named by
                // AttrName, and not the whole object.
                const TXmlMemberInfo* p = m.ItemClass->FindProperty(ex->AttrName);
                if (!p) return;
                TQuorXMLNode* c = e->AppendChild(m.Name);
                // The default is that of the exporting property, not that of the target's
                // property.
                Member(*p, target, c, ex->AsCData, m.Default(), false);
                if (IsEmptyElement(c)) c->Remove(true);
                return;
            }
            case TXmlValueKind::Array: {
                TQuorXMLNode* a = e->AppendChild(m.Name);
                const TXmlMemberInfo& el = *m.ArrayElement;
                // Every entry is written, with no default check on plain values: their elements
                // all have the same name, so leaving one out would move the later ones to a lower
                // index. For {4, 0, -2} the 0 must be stored.
                for (int i = 0; i < m.ArrayLength; ++i) {
                    void* item = m.ArrayItem(owner, i);
                    if (el.Kind == TXmlValueKind::Record) {
                        // Record entries carry their index in the name, Item0, Item1 and so on,
                        // and the reader looks them up by it. An entry without content keeps its
                        // element.
                        TQuorXMLNode* r = a->AppendChild("Item" + QString::number(i));
                        for (const TXmlMemberInfo& f : el.Record->Fields)
                            if (!f.Attribute<IgnoreAttribute>())
                                Member(f, item, r, false, f.Default(), true);
                    } else {
                        a->AppendChild(QStringLiteral("Item"))
                            ->SetAttribute(QStringLiteral("Value"),
                                           ValueText(el, el.Get(item), 12));
                    }
                }
                return;
            }
            case TXmlValueKind::Stream: {
                // A missing object, or a stream that is not a memory stream, is left out.
                auto* stream = dynamic_cast<TMemoryStream*>(m.Object(owner));
                if (!stream) return;
                // An empty stream still produces its element, with an empty CDATA section. On
                // reading, this clears the target stream, whereas a missing element would leave it
                // as it was.
                e->AppendChild(m.Name)->AppendCDataSection(MimeEncodeStream(stream));
                return;
            }
            default:
                break;
        }
        // The remaining kinds are single values with a text form.
        const QVariant v = m.Get(owner);
        const QString text = ValueText(m, v, 12);
        if (EqualsDefault(m, v, d)) return;
        // An empty text is stored only where the reader would otherwise restore a default.
        if (text.isEmpty() && d.toString().isEmpty()) return;
        const bool nodeText = m.Attribute<XmlNodeTextAttribute>() != nullptr;
        // CDATA goes before the choice by kind. The text is converted to ANSI bytes and then to
        // base64, and StoredText undoes both steps in reverse.
        if (cdata) {
            e->AppendChild(m.Name)->AppendCDataSection(MimeEncodeBytes(TextToAnsiBytes(text)));
        } else if (m.Kind == TXmlValueKind::DateTime) {
            e->SetDateTimeAttribute(m.Name, v.toDouble());
        } else if (m.Kind == TXmlValueKind::Float && !(isField && nodeText)) {
            e->SetSingAttribute(m.Name, float(v.toDouble()), 12);
        } else if (nodeText) {
            // Float text in a child element is made with 6 digits, while attributes use 12.
            e->AppendChild(m.Name)->SetText(m.Kind == TXmlValueKind::Float ? ValueText(m, v, 6)
                                                                           : text);
        } else {
            e->SetAttribute(m.Name, text);
        }
    }
};

// Changes an existing object in place. Missing records, arrays, streams and exports leave their
// target as it was, a missing GUID is reset, and list items are added to those already there.
class TReader {
public:
    void Object(const TXmlClassInfo& info, TObject* o, TQuorXMLNode* e) {
        // A null argument or a foreign element name leaves the object untouched without an error.
        if (o == nullptr || e == nullptr) return;
        // An object written into its parent's element has no element name of its own.
        if (!info.Attribute<XmlParentNodeAttribute>() && !info.AcceptsElement(e->TagName())) return;
        for (const TXmlMemberInfo& m : info.Properties)
            if (!m.Attribute<IgnoreAttribute>()) Member(m, o, e, false);
    }

    void Member(const TXmlMemberInfo& m, void* owner, TQuorXMLNode* e, bool cdata) {
        switch (m.Kind) {
            case TXmlValueKind::List: {
                const ListAttribute* list = m.Attribute<ListAttribute>();
                // Items written straight into the element are read from there.
                TQuorXMLNode* le = !list ? nullptr
                                   : m.Attribute<XmlParentNodeAttribute>()
                                       ? e
                                       : Child(e, list->TagName);
                if (!le) return;
                for (TQuorXMLNode* c = le->GetFirstChild(); c != nullptr; c = c->NextSibling()) {
                    // Items are taken under the name the writer gives them (root name or
                    // class name); others, differing in case too, are not made at all.
                    if (c->NodeType() != ntElement || !m.ItemClass->AcceptsElement(c->TagName()))
                        continue;
                    std::unique_ptr<TObject> item = m.ItemClass->Create();
                    // The item is filled before the list takes it over. If a bad value throws, the
                    // item is freed and the list keeps those read so far.
                    Object(*m.ItemClass, item.get(), c);
                    m.ListAdd(owner, std::move(item));
                }
                return;
            }
            case TXmlValueKind::Export: {
                const ExportAttribute* ex = m.Attribute<ExportAttribute>();
                // The referenced object is not created here; the owner must already point to one
                // for the export to be read.
                TObject* target = m.Object(owner);
                if (!ex || !target) return;
                const TXmlMemberInfo* p = m.ItemClass->FindProperty(ex->AttrName);
                if (!p) return;
                // The writer names the child after the property; TagName is tried first.
                TQuorXMLNode* c = Child(e, ex->TagName);
                if (!c) c = Child(e, m.Name);
                if (c) Member(*p, target, c, ex->AsCData);
                return;
            }
            case TXmlValueKind::Stream: {
                auto* stream = dynamic_cast<TMemoryStream*>(m.Object(owner));
                TQuorXMLNode* c = Child(e, m.Name);
                if (!stream || !c) return;
                // The text is decoded before the stream is cleared, and the stream is cleared only
                // when its element exists.
                const QByteArray bytes = MimeDecodeBytes(FirstCData(c));
                stream->Clear();
                if (!bytes.isEmpty()) stream->Write(bytes.constData(), bytes.size());
                // The position goes back to the start so that the next user reads the content from
                // its first byte.
                stream->SetPosition(0);
                return;
            }
            case TXmlValueKind::Guid: {
                TQuorXMLNode* c = Child(e, m.Name);
                if (!c) {
                    // Left out for equalling its default, or never stored.
                    const QString d = m.Default().toString();
                    // Without a default the field becomes the all-zero GUID, whatever it held
                    // before.
                    m.Set(owner, d.isEmpty() ? GUIDToString(TGUID{}) : d);
                    return;
                }
                const QString text = c->GetTextAttribute(QStringLiteral("Value"));
                // Going through TGUID brings the text into one uniform form and makes malformed
                // text fail here. An empty Value leaves the field as it is.
                if (!text.isEmpty()) m.Set(owner, GUIDToString(StringToGUID(text)));
                return;
            }
            case TXmlValueKind::Array: {
                TQuorXMLNode* a = Child(e, m.Name);
                if (!a) return;
                const TXmlMemberInfo& el = *m.ArrayElement;
                // The array's length bounds what is read; surplus children are passed over.
                if (el.Kind == TXmlValueKind::Record) {
                    for (int i = 0; i < m.ArrayLength; ++i) {
                        // Looked up by number, so order does not matter and a missing entry keeps
                        // its old content.
                        TQuorXMLNode* r = Child(a, "Item" + QString::number(i));
                        if (!r) continue;
                        for (const TXmlMemberInfo& f : el.Record->Fields)
                            if (!f.Attribute<IgnoreAttribute>())
                                Member(f, m.ArrayItem(owner, i), r, false);
                    }
                    return;
                }
                int i = 0;
                for (TQuorXMLNode* c = a->GetFirstChild(); c && i < m.ArrayLength;
                     c = c->NextSibling()) {
                    // Comments and text between the items must not use up an index. If there are
                    // fewer items than entries, the rest of the array stays unchanged.
                    if (c->NodeType() != ntElement) continue;
                    QString text;
                    c->GetAttribute(QStringLiteral("Value"), text);
                    FromText(el, m.ArrayItem(owner, i++), text);
                }
                return;
            }
            case TXmlValueKind::Record: {
                TQuorXMLNode* c = Child(e, m.Name);
                if (!c) return;
                void* record = m.Address(owner);  // read in place, nested records included
                for (const TXmlMemberInfo& f : m.Record->Fields)
                    if (!f.Attribute<IgnoreAttribute>()) Member(f, record, c, false);
                return;
            }
            default:
                Value(m, owner, e, cdata);
                return;
        }
    }

private:
    // Reads the stored text of a value; false when nothing is stored under the name.
    static bool StoredText(const TXmlMemberInfo& m, TQuorXMLNode* e, const QString& name,
                           bool cdata, QString& text) {
        // A CDATA value whose child is missing is still looked for as an attribute below. A node
        // text value is not: without its child it counts as absent.
        if (cdata) {
            if (TQuorXMLNode* c = Child(e, name)) {
                text = AnsiBytesToText(MimeDecodeBytes(FirstCData(c)));
                return true;
            }
        } else if (m.Attribute<XmlNodeTextAttribute>()) {
            TQuorXMLNode* c = Child(e, name);
            if (!c) return false;
            text = c->Text();
            return true;
        }
        return e->GetAttribute(name, text);
    }

    // Tries the root name, then the property name, then the declared default. What happens after
    // that depends on the kind.
    void Value(const TXmlMemberInfo& m, void* owner, TQuorXMLNode* e, bool cdata) {
        QString text;
        bool present = false;
        if (const XmlRootNameAttribute* root = m.Attribute<XmlRootNameAttribute>())
            present = StoredText(m, e, root->Name, cdata, text);
        // The writer uses the property name.
        if (!present) present = StoredText(m, e, m.Name, cdata, text);
        if (!present) {
            // A value left out for equalling its default comes back as that default.
            const QVariant d = m.Default();
            if (d.isValid()) {
                // A default given as a member name must first be turned into its ordinal, because
                // SetEnum stores ordinals.
                if (m.Kind == TXmlValueKind::Enumeration && d.typeId() == QMetaType::QString)
                    SetEnum(m, owner, d.toString());
                else
                    m.Set(owner, d);
                return;
            }
            // Enumerations and node text keep their current value when nothing is stored. Other
            // kinds go on with an empty text, so numbers and dates become 0, sets become empty and
            // strings are emptied.
            if (m.Kind == TXmlValueKind::Enumeration || m.Attribute<XmlNodeTextAttribute>()) return;
        }
        FromText(m, owner, text);
    }

    // Stores a value from its stored text.
    static void FromText(const TXmlMemberInfo& m, void* owner, const QString& text) {
        switch (m.Kind) {
            case TXmlValueKind::Integer: {
                int32_t v = 0;
                // Unreadable text such as "12x" gives 0 and no error, as does a number outside 32
                // bits.
                if (!TryTextToInt(text, v)) v = 0;
                m.Set(owner, qlonglong(v));
                return;
            }
            case TXmlValueKind::Int64: {
                int64_t v = 0;
                if (!TryTextToInt64(text, v)) v = 0;
                m.Set(owner, qlonglong(v));
                return;
            }
            case TXmlValueKind::Enumeration:
                if (!text.isEmpty()) SetEnum(m, owner, text);
                return;
            case TXmlValueKind::Set:
                m.Set(owner, SetFromText(m, text));
                return;
            case TXmlValueKind::Float: {
                // Read as a single: a value beyond its range is unreadable.
                float v = 0;
                if (!TryTextToSingle(text, v)) v = 0;
                m.Set(owner, double(v));
                return;
            }
            case TXmlValueKind::DateTime: {
                double v = 0;
                // Dates are stricter than numbers: an empty text means 0, but other text that is
                // not a number ends the whole read with an exception. Members read before it keep
                // their new values.
                if (!text.isEmpty() && !TryTextToDouble(text, v))
                    throw EInvalidCast(SInvalidCast());
                m.Set(owner, v);
                return;
            }
            default:
                m.Set(owner, text);
                return;
        }
    }

    // A name that matches no member leaves the value unchanged. Ordinals written as digits are not
    // recognised.
    static void SetEnum(const TXmlMemberInfo& m, void* owner, const QString& name) {
        for (int i = 0; i < m.Members.size(); ++i)
            if (m.Members[i].compare(name, Qt::CaseInsensitive) == 0) {
                m.Set(owner, i);
                return;
            }
    }
};

}  // namespace

// A mismatch between the node's name and the class is not reported; the object simply stays as it
// was.
void TQuorXMLSerializer::ReadObjectInfo(const TXmlClassInfo& info, TObject* object,
                                        TQuorXMLNode* node) {
    TReader().Object(info, object, node);
}

void TQuorXMLSerializer::WriteObjectInfo(const TXmlClassInfo& info, TObject* object,
                                         TQuorXMLNode* node) {
    TWriter().Object(info, object, node);
}

// Reads direct children of the node and passes each finished item to add, which receives
// ownership.
void TQuorXMLSerializer::ReadObjectListInfo(
    const TXmlClassInfo& info, TQuorXMLNode* node,
    const std::function<void(std::unique_ptr<TObject>)>& add) {
    if (node == nullptr) return;
    for (TQuorXMLNode* c = node->GetFirstChild(); c != nullptr; c = c->NextSibling()) {
        if (!info.Create) return;
        // Created before the node is checked; for a skipped node the unique_ptr frees it again.
        std::unique_ptr<TObject> item = info.Create();
        if (c->NodeType() != ntElement || !info.AcceptsElement(c->TagName())) continue;
        ReadObjectInfo(info, item.get(), c);
        add(std::move(item));
    }
}
