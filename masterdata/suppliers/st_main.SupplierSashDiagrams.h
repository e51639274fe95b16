#pragma once
// The named areas of a supplier's sash diagrams and the MS groups they are arranged in: two
// families of plain named entries with an information text, each kept in a list.

#include <QString>
#include <memory>
#include <vector>

#include "masterdata/core/StammXmlIF.h"
#include "storage/xml/QuorXmlSax.h"

// One named entry; the element name tells the family.
class TSupplierSashDiagramItem {
public:
    void SetName(const QString& v) { fName = v; }
    const QString& GetName() const { return fName; }
    void SetInfo(const QString& v) { fInfo = v; }
    const QString& GetInfo() const { return fInfo; }
    bool Equals(const TSupplierSashDiagramItem* other) const {
        return other && fName == other->fName && fInfo == other->fInfo;
    }
    void Assign(const TSupplierSashDiagramItem& other) {
        fName = other.fName;
        fInfo = other.fInfo;
    }
    // "Name" and "Info", compared exactly; others ignored.
    void ReadAttributes(const TStringDictionary& attributes);
    void WriteToXML(TQuorEventWriter& writer, const QString& element) const;

private:
    QString fName;
    QString fInfo;
};

class TSupplierDiagramArea : public TSupplierSashDiagramItem {
public:
    static QString ElementName() { return QStringLiteral("DiagramArea"); }
    std::shared_ptr<TSupplierDiagramArea> Clone() const {
        return std::make_shared<TSupplierDiagramArea>(*this);
    }
    void WriteToXML(TQuorEventWriter& w) const {
        TSupplierSashDiagramItem::WriteToXML(w, ElementName());
    }
};
class TSupplierMSGroup : public TSupplierSashDiagramItem {
public:
    static QString ElementName() { return QStringLiteral("MSGroup"); }
    std::shared_ptr<TSupplierMSGroup> Clone() const {
        return std::make_shared<TSupplierMSGroup>(*this);
    }
    void WriteToXML(TQuorEventWriter& w) const {
        TSupplierSashDiagramItem::WriteToXML(w, ElementName());
    }
};
using ISupplierDiagramArea = TSupplierDiagramArea;
using ISupplierMSGroup = TSupplierMSGroup;
using ISupplierDiagramAreaPtr = std::shared_ptr<TSupplierDiagramArea>;
using ISupplierMSGroupPtr = std::shared_ptr<TSupplierMSGroup>;

// A list in insertion order.
template <class Item>
class TSupplierSashItemList {
public:
    using Ptr = std::shared_ptr<Item>;
    int Count() const { return int(fItems.size()); }
    const Ptr& operator[](int i) const { return fItems.at(size_t(i)); }
    void Add(const Ptr& item) { fItems.push_back(item); }
    void Clear() { fItems.clear(); }
    // Clones of the other's items, in order.
    void Assign(const TSupplierSashItemList& other) {
        fItems.clear();
        for (const Ptr& p : other.fItems) fItems.push_back(p ? p->Clone() : nullptr);
    }
    bool Equals(const TSupplierSashItemList& other) const {
        if (Count() != other.Count()) return false;
        for (size_t i = 0; i < fItems.size(); ++i)
            if (!fItems[i] || !fItems[i]->Equals(other.fItems[i].get())) return false;
        return true;
    }
    // The container, also when empty, and a line break after its end tag.
    void WriteToXML(TQuorEventWriter& writer) const {
        writer.WriteStartElement(Item::ElementName() + QLatin1Char('s'));
        for (const Ptr& p : fItems)
            if (p) p->WriteToXML(writer);
        writer.WriteEndElement(true);
    }
    auto begin() const { return fItems.begin(); }
    auto end() const { return fItems.end(); }

private:
    std::vector<Ptr> fItems;
};
using TSupplierDiagramAreaList = TSupplierSashItemList<TSupplierDiagramArea>;
using TSupplierMSGroupList = TSupplierSashItemList<TSupplierMSGroup>;
