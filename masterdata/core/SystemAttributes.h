#pragma once
// The built-in catalogue of system attributes: for each kind of classification (a "system",
// such as fire protection) its fixed list of values (attributes, such as EI30), each with its
// translated text, display order and whether it is still offered. Master data stores only
// the pair (system id, attribute id).

#include <QMap>
#include <QString>
#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

enum class TSystemAttributeCategory : uint8_t {
    none,
    sicherheit,
    allgemein,
    profile,
    einsaetze,
    beschlaege
};

struct TDefaultGlobalSystem {
    int16_t Key = 0;
    QString Value;
    bool Inactive = false;
    TSystemAttributeCategory Category = TSystemAttributeCategory::none;
};

struct TDefaultGlobalSystemAttribute {
    int16_t ID = 0;
    int16_t SystemID = 0;
    QString Value;
    bool Inactive = false;
};

#pragma pack(push, 1)
struct TStSystemAttributeSelection {
    int16_t SystemId = 0;
    int16_t SystemAttributeID = 0;

    static TStSystemAttributeSelection Create(int16_t systemId, int16_t attributeId) {
        return TStSystemAttributeSelection{systemId, attributeId};
    }
    bool IsEmpty() const { return SystemId == 0 && SystemAttributeID == 0; }
    bool operator==(const TStSystemAttributeSelection& o) const {
        return SystemId == o.SystemId && SystemAttributeID == o.SystemAttributeID;
    }
    // System text + "; " + attribute text.
    QString DisplayText() const;
    // System id + "_" + attribute id.
    QString IdText() const;
};
#pragma pack(pop)
static_assert(sizeof(TStSystemAttributeSelection) == 4);

// Filled from the front; the first empty entry ends it.
using TStSystemAttributeSelectionArray = TStSystemAttributeSelection[100];

class TStSystemAttributeSelectionList {
public:
    void Assign(const TStSystemAttributeSelectionList* other);
    std::unique_ptr<TStSystemAttributeSelectionList> Clone() const;
    bool Equals(const TStSystemAttributeSelectionList* other) const;
    // The first entries, at most 100; the rest of the array stays as it was.
    void ToPosArray(TStSystemAttributeSelectionArray& out) const;
    void Add(const TStSystemAttributeSelection& s) { fItems.push_back(s); }
    void Clear() { fItems.clear(); }
    int32_t Count() const { return int32_t(fItems.size()); }
    const TStSystemAttributeSelection& operator[](int32_t i) const { return fItems.at(size_t(i)); }

private:
    std::vector<TStSystemAttributeSelection> fItems;
};

class TDefaultGlobalSystems {
public:
    using TDefaultGlobalSystemList = std::vector<std::unique_ptr<TDefaultGlobalSystem>>;

    TDefaultGlobalSystems();
    void AddSystem(int16_t key, const QString& text, bool inactive, int32_t sortIndex,
                   TSystemAttributeCategory category);
    // Empty when unknown.
    QString GetSystemValueFromID(int16_t systemId) const;
    bool SystemAttributeInactive(int16_t systemId) const;
    // 0 when unknown.
    int32_t GetSortIndexForSystemID(int16_t systemId) const;
    const TDefaultGlobalSystemList& List() const { return fList; }

private:
    TDefaultGlobalSystemList fList;
    std::map<int16_t, int32_t> fSystemIDToSortIndexDict;
};

class TDefaultGlobalSystemAttributes {
public:
    TDefaultGlobalSystemAttributes();
    // A catalogue without the built-in attributes, to be filled with AddNext.
    struct TEmpty {};
    explicit TDefaultGlobalSystemAttributes(TEmpty) {}
    QString GetAttributeValueFromID(int16_t systemId, int16_t attributeId) const;
    bool SystemAttributeInactive(int16_t systemId, int16_t attributeId) const;
    int32_t GetSortIndexForSystemAttribute(int16_t systemId, int16_t attributeId) const;
    const std::vector<std::unique_ptr<TDefaultGlobalSystemAttribute>>& List() const {
        return fList;
    }

    // E.g. "Einbruchhemmung: RC 2, RC 3; Brandschutz: EI30".
    static QString GetSelectionText(const TStSystemAttributeSelection* selections);
    // (system text, system id) -> the attribute texts of its run joined with ", ". A system in
    // two separate runs raises EListError (the map keeps one value per key).
    static std::unique_ptr<QMap<std::pair<QString, int16_t>, QString>> GetSelectionTextAsDict(
        const TStSystemAttributeSelection* selections);

    // Continues the system of the last attribute with its next attribute id; the first
    // attribute of the catalogue names its system. With the CAD-archive service switch on, a
    // system id passed while the last attribute determines it, or none for the first attribute,
    // raises EArgumentException.
    void AddNext(const QString& text, bool inactive = false, int16_t systemId = 0);

private:
    void Add(int16_t systemId, int16_t id, const QString& text, bool inactive);
    const TDefaultGlobalSystemAttribute* Find(int16_t systemId, int16_t attributeId) const;

    std::vector<std::unique_ptr<TDefaultGlobalSystemAttribute>> fList;
    std::map<std::pair<int16_t, int16_t>, int32_t> fSystemAttributeIDToSortIndexDict;
    std::map<int16_t, int32_t> fNextSortIndex;
};
