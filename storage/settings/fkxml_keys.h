#pragma once
// The key tables of the settings readers: one entry per XML attribute, with its type, the
// field it fills, its default when the element exists and its value when the element is
// missing. Internal to storage/settings.

#include <QString>
#include <QStringList>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <vector>

#include "platform/rtl/DateTime.h"
#include "storage/xml/quorxmlneu.h"

namespace fkxml_detail {

// Mime: a text stored as Base64 of its bytes (passwords of older files).
enum class TKeyKind { Bool, Int, Int16, Byte, Sing, Doub, Text, Mime, Date, DateTime };

template <class R>
struct TKey {
    QString name;
    TKeyKind kind;
    std::ptrdiff_t offset;  // of the field in the record
    double defPresent;      // default when the element exists but the attribute does not
    double defMissing;      // value when the element is missing
    QString textDef;        // text default when the element exists
};

// Tests watch every field a table writes (node, attribute name, field, size); empty otherwise.
using TKeyTrace =
    std::function<void(TQuorXMLNode* node, const QString& name, const void* field, size_t size)>;
const TKeyTrace& KeyTrace();
void SetKeyTrace(TKeyTrace trace);

inline size_t KeyFieldSize(TKeyKind kind) {
    switch (kind) {
        case TKeyKind::Bool:
        case TKeyKind::Byte:
            return 1;
        case TKeyKind::Int16:
            return 2;
        case TKeyKind::Int:
        case TKeyKind::Sing:
            return 4;
        case TKeyKind::Doub:
            return sizeof(double);
        case TKeyKind::Date:
        case TKeyKind::DateTime:
            return sizeof(TDateTime);
        case TKeyKind::Text:
        case TKeyKind::Mime:
            return sizeof(QString);
    }
    return 0;
}

// The field of type T at the key's offset. A key whose kind does not fit its record there is a
// fault of its table: refused rather than written past the record.
template <class T, class R>
T& KeyField(R& r, const TKey<R>& k) {
    if constexpr (sizeof(T) > sizeof(R)) {
        throw std::logic_error("settings key of a kind larger than its record");
    } else {
        if (k.offset < 0 || size_t(k.offset) > sizeof(R) - sizeof(T))
            throw std::logic_error("settings key names a field outside its record");
        return *reinterpret_cast<T*>(reinterpret_cast<char*>(&r) + k.offset);
    }
}

template <class R>
void ReadKey(TQuorXMLNode* node, R& r, const TKey<R>& k) {
    const double d = node ? k.defPresent : k.defMissing;
    switch (k.kind) {
        case TKeyKind::Bool:
            KeyField<bool>(r, k) = node ? node->GetBoolAttributeDef(k.name, d != 0) : d != 0;
            break;
        case TKeyKind::Int: {
            // Copied, not assigned through an int32_t: the field may be an enumeration.
            const int32_t v = node ? node->GetIntAttributeDef(k.name, int32_t(d)) : int32_t(d);
            std::memcpy(&KeyField<int32_t>(r, k), &v, sizeof v);
            break;
        }
        case TKeyKind::Int16:
            KeyField<int16_t>(r, k) =
                node ? node->GetInt16AttributeDef(k.name, int16_t(d)) : int16_t(d);
            break;
        case TKeyKind::Byte:
            KeyField<uint8_t>(r, k) =
                node ? node->GetByteAttributeDef(k.name, uint8_t(d)) : uint8_t(d);
            break;
        case TKeyKind::Sing:
            KeyField<float>(r, k) = node ? node->GetSingAttributeDef(k.name, float(d)) : float(d);
            break;
        case TKeyKind::Doub:
            KeyField<double>(r, k) = node ? node->GetDoubAttributeDef(k.name, d) : d;
            break;
        case TKeyKind::Date:
            KeyField<TDateTime>(r, k) = node ? node->GetDateAttributeDef(k.name, d) : d;
            break;
        case TKeyKind::DateTime:
            KeyField<TDateTime>(r, k) = node ? node->GetDateTimeAttributeDef(k.name, d) : d;
            break;
        case TKeyKind::Text:
            KeyField<QString>(r, k) =
                node ? node->GetTextAttributeDef(k.name, k.textDef) : QString();
            break;
        case TKeyKind::Mime:
            KeyField<QString>(r, k) = node ? node->GetMimeTextAttribute(k.name) : QString();
            break;
    }
    if (node && KeyTrace())
        KeyTrace()(node, k.name, reinterpret_cast<char*>(&r) + k.offset, KeyFieldSize(k.kind));
}

template <class R>
void ReadKeys(TQuorXMLNode* node, R& r, const std::vector<TKey<R>>& keys) {
    for (const auto& k : keys) ReadKey(node, r, k);
}

template <class R>
QStringList NamesOf(const std::vector<TKey<R>>& keys) {
    QStringList names;
    for (const auto& k : keys) names << k.name;
    return names;
}

// The record the tables take their field offsets from; one per record type, never read.
template <class R>
R& Probe() {
    static R* probe = new R();
    return *probe;
}

template <class R>
std::ptrdiff_t FieldOffset(R& probe, const void* field) {
    const std::ptrdiff_t offset =
        static_cast<const char*>(field) - reinterpret_cast<const char*>(&probe);
    if (offset < 0 || size_t(offset) >= sizeof(R))
        throw std::logic_error("settings key names a field outside its record");
    return offset;
}

// KEY(record type, kind, attribute name, field expression on r, default present, missing);
// KEYN's field expression may use a loop index i. Tables keep offsets, not accessors: one
// accessor object per key made these units the slowest of the build.
#define KEY(R, kind, name, expr, present, missing)                                                 \
    fkxml_detail::TKey<R> {                                                                        \
        name, fkxml_detail::TKeyKind::kind,                                                        \
            [&](R& r) { return fkxml_detail::FieldOffset(r, &(expr)); }(fkxml_detail::Probe<R>()), \
            present, missing, {}                                                                   \
    }
#define KEYN(R, kind, name, expr, present, missing) KEY(R, kind, name, expr, present, missing)
// A text key with a default for the element-present case.
#define KEYT(R, name, expr, textDefault)                                                           \
    fkxml_detail::TKey<R> {                                                                        \
        name, fkxml_detail::TKeyKind::Text,                                                        \
            [&](R& r) { return fkxml_detail::FieldOffset(r, &(expr)); }(fkxml_detail::Probe<R>()), \
            0, 0, textDefault                                                                      \
    }

inline TQuorXMLNode* Child(TQuorXMLNode* node, const QString& name) {
    return node ? node->GetElementByTagName(name) : nullptr;
}

// "A/B/C" below node; none when a level is missing.
inline TQuorXMLNode* ByPath(TQuorXMLNode* root, const QString& path) {
    TQuorXMLNode* n = root;
    for (const QString& part : path.split('/')) n = Child(n, part);
    return n;
}

// Child elements in document order.
inline std::vector<TQuorXMLNode*> ChildElements(TQuorXMLNode* node) {
    std::vector<TQuorXMLNode*> out;
    if (!node) return out;
    for (TQuorXMLNode* c = node->GetFirstChild(); c; c = c->NextSibling()) {
        if (c->NodeType() == ntElement) out.push_back(c);
    }
    return out;
}

// Child elements of that name (without regard to case), in document order.
inline std::vector<TQuorXMLNode*> ChildElements(TQuorXMLNode* node, const QString& name) {
    std::vector<TQuorXMLNode*> out;
    for (TQuorXMLNode* c : ChildElements(node)) {
        if (c->TagName().compare(name, Qt::CaseInsensitive) == 0) out.push_back(c);
    }
    return out;
}

}  // namespace fkxml_detail
