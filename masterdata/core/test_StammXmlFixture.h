/*
 * Gives the XML base file the smallest entry and file type it can work with. The file type names
 * the elements and creates the entries; an entry fills itself from the parse events passed to
 * ReadElement and writes itself back in WriteElement. With grouping on, the one filter selector at
 * index 0 links the enclosing group level to the entry's Group field, in both directions. The
 * entry casts in the file class rely on CreateEntry and the tests supplying TTestEntry objects.
 */
#pragma once
// A small master-data XML file for tests: root "Root", entries "Entry" keyed by "Name" with a
// known attribute "Value", an optional grouping level "Group"/"Id" filled from the entry's
// "Group" value, and everything else kept as unassignable content.

#include <QStringList>
#include <memory>

#include "masterdata/core/NotAssignableNodes.h"
#include "masterdata/core/StammXmlBaseFile.h"
#include "masterdata/core/StammXmlFilter.h"

class TTestEntry : public IStammXmlEntry {
public:
    QString Name, Value, Group;
    tNotAssignableNodes Unknown{QStringLiteral("Entry")};
    QStringList Stack;

    static std::shared_ptr<TTestEntry> Make(const QString& name, const QString& value = {},
                                            const QString& group = {}) {
        auto e = std::make_shared<TTestEntry>();
        e->Name = name;
        e->Value = value;
        e->Group = group;
        return e;
    }

    // An empty q means the end of an element and pops the path; any other q opens one. Depth 1 is
    // the entry itself, deeper elements go to Unknown under their full path. For example "Entry",
    // "Foo", "" gives the paths [Entry], [Entry, Foo] and [Entry] again. The second parameter is
    // not used.
    void ReadElement(QString& q, QString&, const TStringDictionary& a, int32_t) override {
        if (q.isEmpty()) {
            if (!Stack.isEmpty()) Stack.removeLast();
            return;
        }
        Stack << q;
        if (Stack.size() == 1) {
            for (const auto& [n, v] : a) {
                if (n == QLatin1String("Name"))
                    Name = v;
                else if (n == QLatin1String("Value"))
                    Value = v;
                else if (n == QLatin1String("Group"))
                    Group = v;
                else
                    Unknown.AddNotAssignableAttribute({n, v});
            }
            return;
        }
        Unknown.AddNotAssignableNodeWithAttributes(Stack, a);
    }
    // Empty Value and Group are left out, while Name is written even when empty. The unknown
    // attributes must join the list before the start element is written from it, and the unknown
    // nodes must come before the end element.
    void WriteElement(TQuorEventWriter& w) override {
        TAttributeNameValueList a;
        a.Add(QStringLiteral("Name"), Name);
        if (!Value.isEmpty()) a.Add(QStringLiteral("Value"), Value);
        if (!Group.isEmpty()) a.Add(QStringLiteral("Group"), Group);
        Unknown.WriteAttributesToList(a);
        w.WriteStartElement(QStringLiteral("Entry"), a);
        Unknown.WriteNotAssignableNodes(w);
        w.WriteEndElement();
    }
    QString GetPrimary() override { return Name; }
    QString GetPrimaryAlias() override { return Name; }
    QString GetHersteller() override { return QString(); }
    bool GetVCSRec(tVCSRec&) override { return false; }
    void SetVCSRec(const tVCSRec&) override {}
    QString GetEntStr() override { return Name; }
    void GetEntInfo(TStEntInfo&) override {}
    void SetEntInfo(const TStEntInfo&) override {}
    IStammXmlEntryPtr clone() override { return std::make_shared<TTestEntry>(*this); }
    // src must hold a TTestEntry, since the result of the cast is dereferenced at once.
    void assign(const IStammXmlEntryPtr& src) override {
        *this = *std::dynamic_pointer_cast<TTestEntry>(src);
    }
};

class TTestXmlFile : public TStammXmlBaseFile {
public:
    explicit TTestXmlFile(const QString& name, bool grouped = false) : TStammXmlBaseFile(name) {
        if (grouped) UseGroups();
    }
    explicit TTestXmlFile(TMemoryStream* stream) : TStammXmlBaseFile(stream) {}
    // Closes here because the overrides of this class can still be reached; during the base
    // destructor virtual calls would no longer arrive at them.
    ~TTestXmlFile() override { CloseBeforeDestroy(); }

    // Also usable after the stream constructor, which leaves the file ungrouped. The flag makes
    // GetFilterCount answer 1; SelectGroup alone does not set it.
    void UseGroups() {
        fGrouped = true;
        SetFilterKey(0, std::make_shared<tFilterSelector>(QStringLiteral("Group"),
                                                          QStringLiteral("Id"), QString()));
    }
    // The selector for one group value (empty: all).
    void SelectGroup(const QString& value) {
        SetFilterKey(0, std::make_shared<tFilterSelector>(QStringLiteral("Group"),
                                                          QStringLiteral("Id"), value));
    }
    // Replaces whatever SelectGroup chose by the group of this entry. An entry with an empty Group
    // yields the same selector as "all".
    void SetFilterForEntry(const IStammXmlEntryPtr& entry) override {
        if (!fGrouped) return;
        SetFilterKey(0, std::make_shared<tFilterSelector>(
                            QStringLiteral("Group"), QStringLiteral("Id"),
                            std::dynamic_pointer_cast<TTestEntry>(entry)->Group));
    }
    // Overwrites a Group read from the entry's own attribute with the selector's value; without a
    // selector the attribute's value stays.
    void ApplyLastFilter(const IFilterSelectorPtr& s, const IStammXmlEntryPtr& e) override {
        if (s) std::dynamic_pointer_cast<TTestEntry>(e)->Group = s->GetFilterMatch();
    }
    int32_t GetFilterCount() override { return fGrouped ? 1 : 0; }
    QString GetRootElementName() override { return QStringLiteral("Root"); }
    QString GetPrimaryElementName() override { return QStringLiteral("Entry"); }
    QString GetPrimaryElementAttributeName() override { return QStringLiteral("Name"); }
    IStammXmlEntryPtr CreateEntry() override { return std::make_shared<TTestEntry>(); }

    std::shared_ptr<TTestEntry> Ent(int n) {
        return std::dynamic_pointer_cast<TTestEntry>(ReadEnt(n));
    }

private:
    bool fGrouped = false;
};

// UTF-16LE with byte-order mark, as the files are stored.
inline QByteArray StoredForm(const QString& text) {
    QByteArray b("\xFF\xFE", 2);
    // Low byte first: U+20AC becomes AC 20. Each UTF-16 unit gives two bytes, so a text of 3 units
    // is stored in 2 + 6 = 8 bytes.
    for (QChar c : text) b.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
    return b;
}
