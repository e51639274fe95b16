/*
 * Declares the rule objects that tie a GUID to an order number, and the rule set that holds them.
 * TBaseOrderNumber carries what the four kinds of rule share; the derived classes add their own
 * criteria and override Clone, Assign and Equals. TSupplierOrderNumberGeneration keeps one list
 * per kind plus separately held fixed rules, finds rules by GUID or surface id, and reads and
 * writes them as XML elements. Lists, maps and callers hold rules through shared pointers, so a
 * change made through one holder shows in the others. Two global hooks bring in surface colours
 * and price-variant names without a dependency on the modules that supply them.
 */
#pragma once
// The order-number rules of a supplier: which order number (or fragment) belongs to a body
// colour, a gasket colour, a decor side or a surface colour, the fixed pseudo-rules ("all
// bodies", "all decors", one per colour group …), the XML element "OrderNumberGeneration"
// and the resolution of an article's order-number template against a sub-colour.

#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "masterdata/core/StammXmlIF.h"
#include "masterdata/suppliers/st_main.suppliers.types.h"
#include "platform/rtl/Guid.h"

class TSupplierSubColor;
using ISupplierSubColorPtr = std::shared_ptr<TSupplierSubColor>;

// The article's placeholder replacements by rule GUID; the article master data implements
// it. A replacement text is used instead of the rule's own order number.
class IKfmPlaceholderReplacements {
public:
    virtual ~IKfmPlaceholderReplacements() = default;
    // The text comes back through the reference and the result says whether there is one, so an
    // empty replacement can be told from no replacement at all.
    virtual bool TryGetReplacement(const TGUID& ruleGuid, QString& replacement) const = 0;
};

// A colour of the surface-colour master file as the rules need it.
struct TSurfaceColorInfo {
    QString Name;
    uint8_t SurfaceType = 0;  // the record's byte at offset 4
    uint8_t Flag = 0;         // the record's byte at offset 270
};
// Installed by the surface-colour master data; unset: no colour is found.
extern std::function<bool(int32_t surfaceId, bool isRal, TSurfaceColorInfo& info)>
    FindSurfaceColorHook;
// The program's price variants (number, name) in the order of the variant table; installed
// by the variants module. Unset: no names.
extern std::function<std::vector<std::pair<int32_t, QString>>()> PriceVariantNamesHook;
// The names of the price variants whose numbers are in the list, joined with ", ".
QString PriceVariantNames(const std::vector<int32_t>& numbers);

class TSupplierOrderNumberGeneration;
using ISupplierOrderNumberGeneration = TSupplierOrderNumberGeneration;
using ISupplierOrderNumberGenerationPtr = std::shared_ptr<TSupplierOrderNumberGeneration>;

// Common part of the four rule kinds. The virtual destructor and the virtual Clone, Assign and
// Equals let code that holds only a base pointer copy, compare and release a rule without knowing
// its concrete class.
class TBaseOrderNumber {
public:
    // Tells the concrete class of a rule held by a base pointer. Each derived constructor passes
    // its own value and no setter exists, so a new rule class needs a new value here.
    enum class Kind : uint8_t { Body, Gasket, Decor, Surface };
    explicit TBaseOrderNumber(Kind k) : fKind(k) {}
    virtual ~TBaseOrderNumber() = default;
    Kind GetKind() const { return fKind; }

    const QString& GetAlias() const { return fAlias; }
    void SetAlias(const QString& v) { fAlias = v; }
    int32_t GetColor() const { return fColor; }
    void SetColor(int32_t v) { fColor = v; }
    const QString& GetOrderNumber() const { return fOrderNumber; }
    void SetOrderNumber(const QString& v) { fOrderNumber = v; }
    void SetActiveInVariant(int32_t varNumber, bool active);
    bool IsActiveInVariant(int32_t varNumber) const;
    // Hands out the list itself, so callers edit the rule in place. Clearing it makes the rule
    // active in all variants, because IsActiveInAllVariants reads an empty list that way.
    std::vector<int32_t>& GetActiveInVariantList() { return fActiveInVariantList; }
    const std::vector<int32_t>& GetActiveInVariantList() const { return fActiveInVariantList; }
    const TGUID& GetGuid() const { return fGuid; }
    void SetGuid(const TGUID& v) { fGuid = v; }
    bool GetNotSelectableInPosProperties() const { return fNotSelectableInPosProperties; }
    void SetNotSelectableInPosProperties(bool v) { fNotSelectableInPosProperties = v; }
    // The derived classes copy themselves with their copy constructor, so the clone has every
    // field of the original, the GUID included. Code that adds a clone to the same rule set as a
    // further rule has to give it a GUID of its own, or a look-up by GUID cannot tell the two
    // apart.
    virtual std::shared_ptr<TBaseOrderNumber> Clone() const = 0;
    // The source must be of the same class.
    virtual void Assign(const TBaseOrderNumber& source);
    virtual bool Equals(const TBaseOrderNumber* other) const;
    bool VariantsAreEqual(const TBaseOrderNumber& other) const;
    // "Alle" for all variants, else the names of the price variants of the list.
    QString GetActiveVariants() const;
    // An empty list stands for no restriction, not for no variant. With {2, 5} this is false; with
    // {} it is true, which is also the state of a new rule.
    bool IsActiveInAllVariants() const { return fActiveInVariantList.empty(); }

protected:
    QString AliasText() const;

private:
    Kind fKind;
    QString fAlias;
    TGUID fGuid{};
    int32_t fColor = 0;
    std::vector<int32_t> fActiveInVariantList;
    QString fOrderNumber;
    bool fNotSelectableInPosProperties = false;
};
using IBaseOrderNumber = TBaseOrderNumber;
using IBaseOrderNumberPtr = std::shared_ptr<TBaseOrderNumber>;

class TBodyOrderNumber : public TBaseOrderNumber {
public:
    TBodyOrderNumber() : TBaseOrderNumber(Kind::Body) {}
    TBody GetBody() const { return fBody; }
    void SetBody(TBody v) { fBody = v; }
    TBodyDecorPossibilities GetBodyDecorPossibilities() const { return fBodyDecorPossibilities; }
    void SetBodyDecorPossibilities(TBodyDecorPossibilities v) { fBodyDecorPossibilities = v; }
    QString GetDisplayText() const;
    IBaseOrderNumberPtr Clone() const override { return std::make_shared<TBodyOrderNumber>(*this); }
    void Assign(const TBaseOrderNumber& source) override;
    bool Equals(const TBaseOrderNumber* other) const override;

private:
    TBody fBody = TBody::Without;
    TBodyDecorPossibilities fBodyDecorPossibilities = TBodyDecorPossibilities::All;
};

class TGasketOrderNumber : public TBaseOrderNumber {
public:
    TGasketOrderNumber() : TBaseOrderNumber(Kind::Gasket) {}
    TGasket GetGasket() const { return fGasket; }
    void SetGasket(TGasket v) { fGasket = v; }
    // The bodies are named by GUID and not by pointer, so turning them into text needs the rule
    // set; that is why GetOnlyAtBodyString takes one.
    std::vector<TGUID>& GetOnlyAtBody() { return fOnlyAtBody; }
    const std::vector<TGUID>& GetOnlyAtBody() const { return fOnlyAtBody; }
    QString GetDisplayText() const;
    QString GetOnlyAtBodyString(const TSupplierOrderNumberGeneration& rules) const;
    IBaseOrderNumberPtr Clone() const override {
        return std::make_shared<TGasketOrderNumber>(*this);
    }
    void Assign(const TBaseOrderNumber& source) override;
    bool Equals(const TBaseOrderNumber* other) const override;

private:
    TGasket fGasket = TGasket::Without;
    std::vector<TGUID> fOnlyAtBody;
};

class TDecorOrderNumber : public TBaseOrderNumber {
public:
    TDecorOrderNumber() : TBaseOrderNumber(Kind::Decor) {}
    TDecorSide GetDecorSide() const { return fDecorSide; }
    void SetDecorSide(TDecorSide v) { fDecorSide = v; }
    TSurfaceType GetSurfaceType() const { return fSurfaceType; }
    void SetSurfaceType(TSurfaceType v) { fSurfaceType = v; }
    IBaseOrderNumberPtr Clone() const override {
        return std::make_shared<TDecorOrderNumber>(*this);
    }
    void Assign(const TBaseOrderNumber& source) override;
    bool Equals(const TBaseOrderNumber* other) const override;

private:
    TDecorSide fDecorSide = TDecorSide::Without;
    TSurfaceType fSurfaceType = TSurfaceType::Without;
};

// A rule for one surface colour. It refers to its recommended body and gasket by GUID, so a clone
// keeps the same recommendations, and the rule set has to be asked for the rules behind them.
class TSurfaceOrderNumber : public TBaseOrderNumber {
public:
    TSurfaceOrderNumber() : TBaseOrderNumber(Kind::Surface) {}
    int32_t GetSurfaceID() const { return fSurfaceID; }
    void SetSurfaceID(int32_t v) { fSurfaceID = v; }
    const TGUID& GetRecommendedBody() const { return fRecommendedBody; }
    void SetRecommendedBody(const TGUID& v) { fRecommendedBody = v; }
    const TGUID& GetRecommendedGasket() const { return fRecommendedGasket; }
    void SetRecommendedGasket(const TGUID& v) { fRecommendedGasket = v; }
    QString GetDisplayText() const;
    const QString& GetColorGroup() const { return fColorGroup; }
    void SetColorGroup(const QString& v) { fColorGroup = v; }
    // The id alone does not name a colour: FindSurfaceColorHook takes the RAL flag beside the
    // surface id, so set both when a rule moves to another colour.
    bool GetIsRALColor() const { return fIsRALColor; }
    void SetIsRALColor(bool v) { fIsRALColor = v; }
    uint8_t GetSurfaceColorFlag() const;
    IBaseOrderNumberPtr Clone() const override {
        return std::make_shared<TSurfaceOrderNumber>(*this);
    }
    void Assign(const TBaseOrderNumber& source) override;
    bool Equals(const TBaseOrderNumber* other) const override;

private:
    QString fColorGroup;
    int32_t fSurfaceID = 0;
    TGUID fRecommendedBody{};
    TGUID fRecommendedGasket{};
    bool fIsRALColor = false;
};

// The rules as their interfaces are named.
using IBodyOrderNumber = TBodyOrderNumber;
using IGasketOrderNumber = TGasketOrderNumber;
using IDecorOrderNumber = TDecorOrderNumber;
using ISurfaceOrderNumber = TSurfaceOrderNumber;
using IBodyOrderNumberPtr = std::shared_ptr<TBodyOrderNumber>;
using IGasketOrderNumberPtr = std::shared_ptr<TGasketOrderNumber>;
using IDecorOrderNumberPtr = std::shared_ptr<TDecorOrderNumber>;
using ISurfaceOrderNumberPtr = std::shared_ptr<TSurfaceOrderNumber>;

namespace ordernumberguids {
// Fixed GUIDs of pseudo-rules. They are declared extern, so the whole program shares one
// definition of each and a stored GUID can be compared with them anywhere.
extern const TGUID AllBaseBodies;
extern const TGUID AllGaskets;
extern const TGUID AllDecors;
extern const TGUID AllDecorsWithoutColorGroup;
extern const TGUID LikeDecorOutside;
}  // namespace ordernumberguids

// Ordinary rules lie in four lists, one per kind, while the fixed pseudo-rules have members of
// their own. The decor pseudo-rules and the colour-group rules are of the surface class, not of
// the decor class, so they carry a surface id and a colour group but no decor side.
class TSupplierOrderNumberGeneration {
public:
    TSupplierOrderNumberGeneration();

    // Returns the list itself, so adding or removing entries changes the rule set at once.
    // Iterators into the vector become invalid when it grows; shared pointers copied out of it
    // stay valid.
    std::vector<IBodyOrderNumberPtr>& BodyOrderNumbers() { return fBodyOrderNumberList; }
    const std::vector<IBodyOrderNumberPtr>& BodyOrderNumbers() const {
        return fBodyOrderNumberList;
    }
    bool FindBodyOrderNumber(const TGUID& guid, IBodyOrderNumberPtr& rule) const;
    QString GetBodyOrderNumberText(const TGUID& guid) const;
    std::vector<IGasketOrderNumberPtr>& GasketOrderNumbers() { return fGasketOrderNumberList; }
    bool FindGasketOrderNumber(const TGUID& guid, IGasketOrderNumberPtr& rule) const;
    QString GetGasketOrderNumberText(const TGUID& guid) const;
    bool FindDecorOrderNumber(const TGUID& guid, IDecorOrderNumberPtr& rule) const;
    std::vector<IDecorOrderNumberPtr>& DecorOrderNumbers() { return fDecorOrderNumberList; }
    std::vector<ISurfaceOrderNumberPtr>& SurfaceOrderNumbers() { return fSurfaceOrderNumberList; }
    bool FindSurfaceOrderNumberByGuid(const TGUID& guid, ISurfaceOrderNumberPtr& rule) const;
    // A negative surface id selects by GUID; else the first rule with that id.
    bool FindSurfaceOrderNumber(int32_t surfaceId, const TGUID& guid,
                                ISurfaceOrderNumberPtr& rule) const;
    QString GetSurfaceOrderNumberText(int32_t surfaceId, const TGUID& guid) const;
    const IBodyOrderNumberPtr& AllBaseBodies() const { return fAllBaseBodies; }
    const IGasketOrderNumberPtr& AllGaskets() const { return fAllGaskets; }
    const ISurfaceOrderNumberPtr& AllDecors() const { return fAllDecors; }
    // Refreshed from the surface rules first.
    const std::map<QString, ISurfaceOrderNumberPtr>& ColorGroupToDecorDict();
    const ISurfaceOrderNumberPtr& AllDecorsWithoutColorGroup() const {
        return fAllDecorsWithoutColorGroup;
    }
    const ISurfaceOrderNumberPtr& LikeDecorOutside() const { return fLikeDecoroutside; }
    // Const, and it returns the stored map as it stands, whereas ColorGroupToDecorDict is
    // non-const because it refreshes its map first.
    const std::map<TGUID, ISurfaceOrderNumberPtr>& ColorGroupGUIDToDecorDict() const {
        return fColorGroupGUIDToDecorDict;
    }
    void ReadOrderNumberElement(const QString& qName, const TStringDictionary& attributes);
    void WriteOrderNumberElements(TQuorEventWriter& writer);
    // Shares the other's rule objects.
    void Assign(TSupplierOrderNumberGeneration& other);
    void AssignColorGroupDicts(TSupplierOrderNumberGeneration& other);
    void Clear();
    bool Equals(const TSupplierOrderNumberGeneration* other) const;
    static bool IsValidReadTag(const QString& qName);
    QString ResolveOrderNumber(const ISupplierSubColorPtr& color, const QString& orderNumber,
                               const IKfmPlaceholderReplacements* replacements,
                               const QString& stockLengthExtension) const;
    QString GetDecorSideOrderNumber(const ISupplierSubColorPtr& color,
                                    const IKfmPlaceholderReplacements* replacements) const;
    void AddColorGroupRule(const QString& group, const TGUID& guid);
    void RemoveUnusedColorGroups();

    // Static, because the rule and the replacements passed in are all it works from. It takes the
    // rule by its base class and so serves all four kinds.
    static QString ResolveRuleOrderNumber(const TBaseOrderNumber& rule,
                                          const IKfmPlaceholderReplacements* replacements);

private:
    std::vector<IBodyOrderNumberPtr> fBodyOrderNumberList;
    std::vector<IGasketOrderNumberPtr> fGasketOrderNumberList;
    std::vector<IDecorOrderNumberPtr> fDecorOrderNumberList;
    std::vector<ISurfaceOrderNumberPtr> fSurfaceOrderNumberList;
    IBodyOrderNumberPtr fAllBaseBodies;
    IGasketOrderNumberPtr fAllGaskets;
    ISurfaceOrderNumberPtr fAllDecors;
    ISurfaceOrderNumberPtr fAllDecorsWithoutColorGroup;
    ISurfaceOrderNumberPtr fLikeDecoroutside;
    // Both maps hold shared pointers to surface rules, one keyed by text and the other by GUID. A
    // rule that is to be found both ways has to be entered in, and removed from, both maps
    // together, or the two look-ups disagree.
    std::map<QString, ISurfaceOrderNumberPtr> fColorGroupToDecorDict;
    std::map<TGUID, ISurfaceOrderNumberPtr> fColorGroupGUIDToDecorDict;
    // A base-class pointer, so it can refer to a rule of any of the four kinds. As a shared
    // pointer it also keeps that rule alive after it has left its list.
    IBaseOrderNumberPtr fLastOrderNumber;
    QString fOrderNumberAll;
};

// The rule set of a supplier entry; none for any other entry (or none).
TSupplierOrderNumberGeneration* OrderNumberRulesOf(IStammXmlEntry* supplier);
