#pragma once
// THashSet: a set of texts compared byte for byte (case-sensitive, not trimmed).

#include <QSet>
#include <QString>

#include "platform/rtl/SysUtils.h"

class THashSet {
public:
    void Clear() { fItems.clear(); }
    // A text already in the set raises EListError ("Duplicates not allowed").
    void Add(const QString& text) {
        if (fItems.contains(text)) throw EListError(QStringLiteral("Duplicates not allowed"));
        fItems.insert(text);
    }
    void AddOnce(const QString& text) { fItems.insert(text); }
    bool Contains(const QString& text) const { return fItems.contains(text); }
    int Count() const { return int(fItems.size()); }

private:
    QSet<QString> fItems;
};
