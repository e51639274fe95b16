/*
 * Compares XML names and keeps small attribute lists in insertion order, searched linearly from
 * the front, so that the first of several equal names is the one found.
 */
#include "masterdata/core/StammXmlIF.h"

namespace {
// Only a to z are mapped ('a', 97, becomes 65); umlauts must therefore match exactly.
inline char16_t AsciiUpper(char16_t c) { return (c >= 'a' && c <= 'z') ? char16_t(c - 32) : c; }
}  // namespace

bool SameXmlName(QStringView a, QStringView b) {
    if (a.size() != b.size()) return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (AsciiUpper(a[i].unicode()) != AsciiUpper(b[i].unicode())) return false;
    return true;
}

void TStringDictionary::Set(const QString& name, const QString& value) {
    for (Item& item : fItems)
        if (item.first == name) {
            item.second = value;
            return;
        }
    fItems.emplace_back(name, value);
}

bool TStringDictionary::TryAdd(const QString& name, const QString& value) {
    if (Contains(name)) return false;
    fItems.emplace_back(name, value);
    return true;
}

QString TStringDictionary::Value(const QString& name) const {
    const int i = IndexOf(name);
    return i < 0 ? QString() : fItems[size_t(i)].second;
}

int TStringDictionary::IndexOf(const QString& name) const {
    for (size_t i = 0; i < fItems.size(); ++i)
        if (fItems[i].first == name) return int(i);
    return -1;
}

int TStringDictionary::IndexOfCI(const QString& name) const {
    // An exact hit wins even when a name differing only in case stands earlier in the list.
    const int exact = IndexOf(name);
    if (exact >= 0) return exact;
    for (size_t i = 0; i < fItems.size(); ++i)
        if (SameXmlName(fItems[i].first, name)) return int(i);
    return -1;
}

QHash<QString, QString> TStringDictionary::ToHash() const {
    QHash<QString, QString> h;
    // The order is lost here, and of names doubled through AddUnique the last value remains,
    // whereas Value gives the first.
    for (const Item& item : fItems) h.insert(item.first, item.second);
    return h;
}
