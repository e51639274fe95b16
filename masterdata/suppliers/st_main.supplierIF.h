/*
 * Defines how the program sees a supplier, and the containers its data is kept in. ISupplier is an
 * interface of pure virtual methods: simple properties go through pairs of get and set, while
 * colours, variant data, connections, variables, combinations and attributes come back by
 * reference to be changed in place. The containers wrap maps and vectors of shared pointers,
 * unique pointers or plain values, and bring their own Assign and Equals. Classes with an
 * fNotAssignableNodes member leave it out when they are copied or compared.
 * TSupplierColorEnumerator walks over both kinds of colour through the ISupplier interface alone,
 * so it does not depend on an implementation.
 */
#pragma once
// ISupplier: the one interface through which the system reads and changes a supplier, and
// the classes that hold a supplier's lists (colours, price-variant data, frame connections,
// free variables, two-colour combinations, profile compounds, system attributes).
// Dictionaries enumerate in ascending key order, so written files are stable.

#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "masterdata/core/MasterDataTypes.h"
#include "masterdata/core/NotAssignableNodes.h"
#include "masterdata/core/StammXmlIF.h"
#include "masterdata/core/SystemAttributes.h"
#include "masterdata/suppliers/st_main.SupplierSashDiagrams.h"
#include "masterdata/suppliers/st_main.SupplierStockLengthExtensions.h"
#include "masterdata/suppliers/st_main.supplier.OrderNumberGeneration.h"
#include "masterdata/suppliers/st_main.suppliercolors.h"
#include "masterdata/suppliers/st_main.suppliers.types.h"
#include "platform/rtl/DateTime.h"

using tStWaehrKey = ShortString<3>;
using THerstVarName = ShortString<25>;

// Holds a supplier's colours by number and shares each object with whoever has fetched it. A
// colour changed through a returned pointer is therefore changed here too; Clone gives a
// dictionary with cloned colours.
class TSupplierColorDict {
public:
    void Clear() { fDictionary.clear(); }
    // A number that is not there is no error; the erase simply finds nothing.
    void Remove(int32_t nr) { fDictionary.erase(nr); }
    ISupplierColorPtr GetColor(int32_t nr) const;
    // Removes the number; a colour given takes it as its own number and is added.
    void SetColor(int32_t nr, const ISupplierColorPtr& color);
    int GetCount() const { return int(fDictionary.size()); }
    // The map is const, but the colours behind its pointers are not. Do not change a colour's
    // number from here, because its key would no longer agree with it.
    const std::map<int32_t, ISupplierColorPtr>& Items() const { return fDictionary; }
    std::vector<int32_t> GetSortedKeyList() const;
    // Replaces the whole contents by clones. Colours held here before are released, but live on
    // where someone else still holds them.
    void Assign(const TSupplierColorDict& other);
    std::unique_ptr<TSupplierColorDict> Clone() const;
    bool Equals(const TSupplierColorDict& other) const;

private:
    // SetColor writes the key into the colour it stores. One object entered under 5 and then under
    // 7 sits under both keys with the number 7, so enter a clone for a second number.
    std::map<int32_t, ISupplierColorPtr> fDictionary;
};

// The data of one price variant. The fields are public and unchecked, and IsEmpty takes the
// defaults given here to mean that nothing is set.
class TSupplierVariantData {
public:
    TSupplierVariantData() : fNotAssignableNodes(QStringLiteral("SupplierVariantData")) {}
    int32_t fVersion = 0;
    // IsEmpty reads 0 as no date, so a stored date of 0 cannot be told from an unset one.
    TDateTime fPriceLevel = 0;
    TDateTime fArticleLevel = 0;
    int32_t fDiscountGroupCategory = 0;
    // The one data field whose default is not zero: false here makes IsEmpty return false even if
    // the rest is untouched.
    bool fFreeProfileColorsAvailable = true;
    // Belongs to this object alone. IsEmpty does not look at it either, so data that holds nothing
    // but kept nodes still counts as empty.
    tNotAssignableNodes fNotAssignableNodes;

    void Assign(const TSupplierVariantData& o);
    std::unique_ptr<TSupplierVariantData> Clone() const;
    bool Equals(const TSupplierVariantData& o) const;
    bool IsEmpty() const;
};

// Owns its entries outright through unique pointers, unlike the colour dictionary. The class can
// therefore not be copied by its copy constructor; a copy is made with Assign, which clones the
// entries.
class TSupplierVariantDataDict {
public:
    // Lends a pointer, null for an unknown number. It dangles after Set on the same number, Clear
    // or Assign, so do not keep it across a change.
    TSupplierVariantData* Get(int32_t nr) const;
    // Frees what was stored under the number.
    void Set(int32_t nr, std::unique_ptr<TSupplierVariantData> data);
    void Clear() { fItems.clear(); }
    int Count() const { return int(fItems.size()); }
    const std::map<int32_t, std::unique_ptr<TSupplierVariantData>>& Items() const { return fItems; }
    void Assign(const TSupplierVariantDataDict& other);
    bool Equals(const TSupplierVariantDataDict& other) const;

private:
    std::map<int32_t, std::unique_ptr<TSupplierVariantData>> fItems;
};

// The corner and the T connection stored under one index. The setters treat the two independently;
// the rule that drops an entry without names lies in TConnectionDict, not here.
class TConnectionData {
public:
    TConnectionData() : fNotAssignableNodes(QStringLiteral("ConnectionData")) {}
    const THerstVarName& GetCornerConnection() const { return fCornerConnection; }
    void SetCornerConnection(QByteArrayView v) { fCornerConnection = v; }
    const THerstVarName& GetTConnection() const { return fTConnection; }
    void SetTConnection(QByteArrayView v) { fTConnection = v; }
    uint8_t GetCornerConnectionType() const { return fCornerConnectionType; }
    void SetCornerConnectionType(uint8_t v) { fCornerConnectionType = v; }
    uint8_t GetTConnectionType() const { return fTConnectionType; }
    void SetTConnectionType(uint8_t v) { fTConnectionType = v; }
    tNotAssignableNodes& GetNotAssignableNodes() { return fNotAssignableNodes; }
    std::shared_ptr<TConnectionData> Clone() const;
    void Assign(const TConnectionData& o);
    // Takes a pointer so that the result of a look-up can be passed straight in; null is unequal.
    bool Equals(const TConnectionData* o) const;

private:
    THerstVarName fCornerConnection;
    THerstVarName fTConnection;
    uint8_t fCornerConnectionType = 0;
    uint8_t fTConnectionType = 0;
    tNotAssignableNodes fNotAssignableNodes;
};
using IConnectionData = TConnectionData;
using IConnectionDataPtr = std::shared_ptr<TConnectionData>;

// Connections by index. The setters for single values create an entry on demand while the getters
// do not, so reading leaves the count unchanged.
class TConnectionDict {
public:
    void Clear() { fDictionary.clear(); }
    int GetCount() const { return int(fDictionary.size()); }
    const std::map<int32_t, IConnectionDataPtr>& Items() const { return fDictionary; }
    // Gives the stored object itself, or null. Writing a name directly to it bypasses the removal
    // of entries with two empty names, which only the name setters of this class carry out.
    IConnectionDataPtr GetData(int32_t index) const;
    // Stores the caller's object without cloning it, so later changes through the caller's pointer
    // show here. The old entry is replaced as a whole and not merged; null removes the index.
    void SetData(int32_t index, const IConnectionDataPtr& data);
    // Returned by value, and empty for a missing index. A missing entry and an empty name look the
    // same here; GetData tells them apart.
    THerstVarName GetCornerConnection(int32_t index) const;
    THerstVarName GetTConnection(int32_t index) const;
    // Gives 0 both for a stored type 0 and for a missing index.
    uint8_t GetCornerConnectionType(int32_t index) const;
    uint8_t GetTConnectionType(int32_t index) const;
    // An empty name where the other is empty too removes the index.
    void SetCornerConnection(int32_t index, QByteArrayView name);
    void SetTConnection(int32_t index, QByteArrayView name);
    // Creates the entry if needed and, unlike the name setters, never removes one, not even for
    // type 0. Setting a type on a new index leaves an entry with two empty names.
    void SetCornerConnectionType(int32_t index, uint8_t type);
    void SetTConnectionType(int32_t index, uint8_t type);
    void Assign(const TConnectionDict& other);
    bool Equals(const TConnectionDict& other) const;

private:
    // Gets or creates. A new entry is put into the map at once, so the setter that asked for it
    // writes into the stored object and not into a temporary.
    IConnectionDataPtr DataFor(int32_t index);
    std::map<int32_t, IConnectionDataPtr> fDictionary;
};

// Free texts by index. Since SetVariable erases instead of storing an empty text, an index is
// present only if it has a text, and GetCount counts real texts.
class TSupplierVariablesDict {
public:
    void Clear() { fDictionary.clear(); }
    int GetCount() const { return int(fDictionary.size()); }
    const std::map<int32_t, QString>& Items() const { return fDictionary; }
    QString GetVariable(int32_t index) const;
    // An empty text removes the index.
    void SetVariable(int32_t index, const QString& text);
    // Numbers and QStrings are plain values, so copying the map is a full copy. No clones are
    // needed, and std::map copes with assignment to itself.
    void Assign(const TSupplierVariablesDict& other) { fDictionary = other.fDictionary; }
    bool Equals(const TSupplierVariablesDict& other) const {
        return fDictionary == other.fDictionary;
    }

private:
    std::map<int32_t, QString> fDictionary;
};

// An inside and an outside colour (colour numbers) that together give the target colour.
class TDualColorCombination {
public:
    TDualColorCombination() : fNotAssignableNodes(QStringLiteral("DualColorCombination")) {}
    // The kept nodes are not copied.
    TDualColorCombination(const TDualColorCombination& o)
        : fColorTypeInside(o.fColorTypeInside),
          fColorTypeOutside(o.fColorTypeOutside),
          fTargetColorType(o.fTargetColorType),
          fNotAssignableNodes(QStringLiteral("DualColorCombination")) {}
    int32_t GetColorTypeInside() const { return fColorTypeInside; }
    void SetColorTypeInside(int32_t v) { fColorTypeInside = v; }
    int32_t GetColorTypeOutside() const { return fColorTypeOutside; }
    void SetColorTypeOutside(int32_t v) { fColorTypeOutside = v; }
    int32_t GetTargetColorType() const { return fTargetColorType; }
    void SetTargetColorType(int32_t v) { fTargetColorType = v; }
    tNotAssignableNodes& GetNotAssignableNodes() { return fNotAssignableNodes; }
    bool Equals(const TDualColorCombination* o) const {
        return o && fColorTypeInside == o->fColorTypeInside &&
               fColorTypeOutside == o->fColorTypeOutside && fTargetColorType == o->fTargetColorType;
    }
    // Goes through the copy constructor above, so a field added to the class has to be added there
    // too, or clones lose it.
    std::shared_ptr<TDualColorCombination> Clone() const {
        return std::make_shared<TDualColorCombination>(*this);
    }

private:
    // Both parts hold the colour number without the offset of 100 that FindByColor adds before it
    // compares: 5 here belongs to kind code 105.
    int32_t fColorTypeInside = 0;
    int32_t fColorTypeOutside = 0;
    int32_t fTargetColorType = 0;
    tNotAssignableNodes fNotAssignableNodes;
};
using IDualColorCombination = TDualColorCombination;
using IDualColorCombinationPtr = std::shared_ptr<TDualColorCombination>;

// Keeps the order of Add and permits duplicates. Add does not test for null, while Assign, Equals
// and FindByColor use the entries unchecked, so only real combinations may be added.
class TDualColorCombinationList {
public:
    int Count() const { return int(fItems.size()); }
    // at checks the range and throws std::out_of_range. A negative index ends there too, since the
    // cast turns -1 into the largest size_t.
    const IDualColorCombinationPtr& operator[](int i) const { return fItems.at(size_t(i)); }
    void Add(const IDualColorCombinationPtr& c) { fItems.push_back(c); }
    void Clear() { fItems.clear(); }
    void Assign(const TDualColorCombinationList& other);
    // Compares by position, so the same combinations in another order are unequal.
    bool Equals(const TDualColorCombinationList& other) const;
    // Colour numbers plus 100 against the references' kind codes; the last match wins.
    IDualColorCombinationPtr FindByColor(const t1Oberfl& inside, const t1Oberfl& outside) const;
    auto begin() const { return fItems.begin(); }
    auto end() const { return fItems.end(); }

private:
    std::vector<IDualColorCombinationPtr> fItems;
};

// A profile compound the supplier offers, with the variants that lack it.
class TProfileCompoundInfo {
public:
    TProfileCompoundInfo() : fNotAssignableNodes(QStringLiteral("ProfileCompoundInfo")) {}
    TVerbundKennzeichnung GetProfileCompound() const { return fProfileCompound; }
    void SetProfileCompound(TVerbundKennzeichnung v) { fProfileCompound = v; }
    // The variant numbers in which the compound is not offered.
    std::vector<int32_t>& GetExcludedVariants() { return fExcludedVariants; }
    const std::vector<int32_t>& GetExcludedVariants() const { return fExcludedVariants; }
    std::shared_ptr<TProfileCompoundInfo> Clone() const;
    // The kept nodes are not copied.
    void Assign(const TProfileCompoundInfo& o);
    // False for every number while the list is empty. This is the opposite of
    // TSupplierSystemAttribute, whose list names the variants that are allowed and not those left
    // out.
    bool IsExcludedInVariant(int32_t nr) const;
    tNotAssignableNodes& GetNotAssignableNodes() { return fNotAssignableNodes; }
    const QString& GetDisplayableName() const { return fDisplayableName; }
    void SetDisplayableName(const QString& v) { fDisplayableName = v; }
    double GetEModul() const { return fEModul; }
    void SetEModul(double v) { fEModul = v; }

private:
    TVerbundKennzeichnung fProfileCompound = ohne;
    std::vector<int32_t> fExcludedVariants;
    QString fDisplayableName;
    double fEModul = 0;
    tNotAssignableNodes fNotAssignableNodes;
};
using IProfileCompoundInfo = TProfileCompoundInfo;
using IProfileCompoundInfoPtr = std::shared_ptr<TProfileCompoundInfo>;

// A system attribute of the catalogue that the supplier offers, where it is preselected or to
// which it is restricted, and in which variants (none listed: all).
class TSupplierSystemAttribute {
public:
    // Together with the attribute id this is what TSupplierSystemAttributeList searches by.
    // Nothing is indexed, so a changed id on a stored attribute takes effect in the next search.
    int16_t GetSystemID() const { return fSystemID; }
    void SetSystemID(int16_t v) { fSystemID = v; }
    int16_t GetSystemAttributeID() const { return fSystemAttributeID; }
    void SetSystemAttributeID(int16_t v) { fSystemAttributeID = v; }
    const TShortString& GetDescription() const { return fDescription; }
    void SetDescription(const TShortString& v) { fDescription = v; }
    TStSystemAttributeSelectionList& GetPreselectedAt() { return fPreselectedAt; }
    const TStSystemAttributeSelectionList& GetPreselectedAt() const { return fPreselectedAt; }
    TStSystemAttributeSelectionList& GetOnlyAt() { return fOnlyAt; }
    const TStSystemAttributeSelectionList& GetOnlyAt() const { return fOnlyAt; }
    const QString& GetDrawingGUID() const { return fDrawingGUID; }
    void SetDrawingGUID(const QString& v) { fDrawingGUID = v; }
    void SetAvailableInVariant(int32_t nr, bool available);
    // True for every number while no variant is listed; with {2, 5} it is true for 2 and 5 only.
    bool IsAvailableInVariant(int32_t nr) const;
    std::vector<int32_t>& GetVariantsList() { return fVariantsList; }
    const std::vector<int32_t>& GetVariantsList() const { return fVariantsList; }
    bool Equals(const TSupplierSystemAttribute* o) const;
    // The implicit copy constructor copies every field, so a new field is cloned without further
    // work; Equals, in contrast, has to be extended by hand.
    std::shared_ptr<TSupplierSystemAttribute> Clone() const {
        return std::make_shared<TSupplierSystemAttribute>(*this);
    }

private:
    int16_t fSystemID = 0;
    int16_t fSystemAttributeID = 0;
    TShortString fDescription;
    TStSystemAttributeSelectionList fPreselectedAt;
    TStSystemAttributeSelectionList fOnlyAt;
    QString fDrawingGUID;
    std::vector<int32_t> fVariantsList;
};
using ISupplierSystemAttribute = TSupplierSystemAttribute;
using ISupplierSystemAttributePtr = std::shared_ptr<TSupplierSystemAttribute>;

// Keeps the order of Add, which does not check for duplicates. FindByIDs and
// IndexOfSystemAttribute search from the front, so of two entries with the same ids the first
// hides the second.
class TSupplierSystemAttributeList {
public:
    int Count() const { return int(fItems.size()); }
    const ISupplierSystemAttributePtr& operator[](int i) const { return fItems.at(size_t(i)); }
    void Add(const ISupplierSystemAttributePtr& a) { fItems.push_back(a); }
    void Clear() { fItems.clear(); }
    void Assign(const TSupplierSystemAttributeList& other);
    bool Equals(const TSupplierSystemAttributeList& other) const;
    ISupplierSystemAttributePtr FindByIDs(int16_t systemId, int16_t attributeId) const;
    bool SystemHasEntries(int16_t systemId) const;
    // Matches on the two ids alone and not with Equals, so it finds the stored entry even for an
    // attribute whose description or variants differ. Gives -1 if there is none.
    int IndexOfSystemAttribute(const TSupplierSystemAttribute& a) const;
    auto begin() const { return fItems.begin(); }
    auto end() const { return fItems.end(); }

private:
    std::vector<ISupplierSystemAttributePtr> fItems;
};

// Settings by system group, held as plain values: reading copies an entry out, and a change to
// that copy has to be put back with AddOrSetValue.
class TSupplierSystemDict {
public:
    int Count() const { return int(fItems.size()); }
    // Fills out and returns true for a known group; otherwise out keeps the value the caller put
    // there, so a default can be set beforehand.
    bool TryGetValue(int16_t group, TSupplierSystem& out) const;
    // EListError "Duplicates not allowed" for a group already there.
    void Add(int16_t group, const TSupplierSystem& s);
    // Overwrites an existing group without notice, where Add throws.
    void AddOrSetValue(int16_t group, const TSupplierSystem& s) { fItems[group] = s; }
    void Clear() { fItems.clear(); }
    void Assign(const TSupplierSystemDict& other) { fItems = other.fItems; }
    bool Equals(const TSupplierSystemDict& other) const;
    const std::map<int16_t, TSupplierSystem>& Items() const { return fItems; }

private:
    std::map<int16_t, TSupplierSystem> fItems;
};

using TSupplierColorMatcherFunc = std::function<bool(const ISupplierColorPtr&)>;

// Declared early because the enumerator stores a shared pointer to the supplier, while ISupplier
// in turn returns enumerators.
class ISupplier;
using ISupplierPtr = std::shared_ptr<ISupplier>;

// Supplier colours in ascending number, then the customer colours in list order.
class TSupplierColorEnumerator {
public:
    // Takes a shared pointer and keeps it, so the supplier lives at least as long as the walk. A
    // null supplier is allowed and gives an empty walk.
    explicit TSupplierColorEnumerator(ISupplierPtr supplier);
    // Has to be called before the first GetCurrent. Own colours 3 and 8 and one customer colour
    // give true three times, then false.
    bool MoveNext();
    // Null before the first MoveNext and again once MoveNext has returned false.
    ICustomerSupplierColorPtr GetCurrent() const { return fCurrentColor; }

private:
    ISupplierPtr fSupplier;
    // Filled once in the constructor. Colours added to or removed from the supplier later do not
    // disturb the walk, and the pointers keep the listed objects alive.
    std::vector<ISupplierColorPtr> fOwn;
    size_t fOwnIndex = 0;
    // A position and not an iterator, because MoveNext fetches the customer list from the supplier
    // again at each step; an entry appended during the walk is still reached.
    int fCurrentCustomerColorIndex = 0;
    // Typed as a customer colour so that it can hold both kinds; own colours convert to this type
    // on assignment.
    ICustomerSupplierColorPtr fCurrentColor;
};

// Every method declared here is pure virtual, so adding one obliges each implementation to define
// it. Edits to a container obtained by reference do not pass through a setter of this interface,
// so an implementation cannot notice them there.
class ISupplier : public IStammXmlEntry {
public:
    virtual tStHerstKey GetKey() = 0;
    virtual void SetKey(QByteArrayView key) = 0;
    virtual QString GetShortName() = 0;
    virtual void SetShortName(const QString& v) = 0;
    virtual QString GetDescription() = 0;
    virtual void SetDescription(const QString& v) = 0;
    virtual int32_t GetVersion() = 0;
    virtual void SetVersion(int32_t v) = 0;
    virtual TDateTime GetExpirationDate() = 0;
    virtual void SetExpirationDate(TDateTime v) = 0;
    virtual tStWaehrKey GetCurrency() = 0;
    virtual void SetCurrency(QByteArrayView v) = 0;
    virtual TIsIndependentState GetIsIndependent() = 0;
    virtual void SetIsIndependent(TIsIndependentState v) = 0;
    virtual bool GetIsCustomSupplier() = 0;
    virtual bool SetIsCustomSupplier(bool v) = 0;
    virtual bool GetIsStandalone() = 0;
    virtual bool SetIsStandalone(bool v) = 0;
    virtual TShortString GetCadPath() = 0;
    virtual void SetCadPath(QByteArrayView v) = 0;
    virtual TSupplierColorDict& GetColors() = 0;
    // Returns the same wider pointer type as the enumerator; a look-up in GetColors gives the
    // supplier-colour type instead.
    virtual ICustomerSupplierColorPtr GetColor(int32_t nr) = 0;
    virtual bool GetHasAlternativeArticles() = 0;
    virtual bool SetHasAlternativeArticles(bool v) = 0;
    virtual QString GetNameInKKP() = 0;
    virtual void SetNameInKKP(const QString& v) = 0;
    virtual int32_t GetDistributorId() = 0;
    virtual void SetDistributorId(int32_t v) = 0;
    virtual int16_t GetMainLanguage() = 0;
    virtual void SetMainLanguage(int16_t v) = 0;
    virtual bool GetNeedsHigherVersion() = 0;
    virtual bool SetNeedsHigherVersion(bool v) = 0;
    virtual int32_t GetProductId() = 0;
    virtual void SetProductId(int32_t v) = 0;
    virtual bool GetStdClampOrientationsValid() = 0;
    virtual bool SetStdClampOrientationsValid(bool v) = 0;
    virtual bool GetIsUTF8() = 0;
    virtual bool SetIsUTF8(bool v) = 0;
    virtual bool GetOnlyUseSupplierColors() = 0;
    virtual bool SetOnlyUseSupplierColors(bool v) = 0;
    virtual bool GetShowDefaultHardwareColors() = 0;
    virtual bool SetShowDefaultHardwareColors(bool v) = 0;
    virtual TShortString GetColorKey() = 0;
    virtual void SetColorKey(QByteArrayView v) = 0;
    virtual bool GetDontUseHalfShells() = 0;
    virtual bool SetDontUseHalfShells(bool v) = 0;
    virtual bool GetIsHardwareSupplier() = 0;
    virtual bool SetIsHardwareSupplier(bool v) = 0;
    virtual bool GetIsGlassSupplier() = 0;
    virtual bool SetIsGlassSupplier(bool v) = 0;
    virtual bool GetUseFixedHardwareColorList() = 0;
    virtual bool SetUseFixedHardwareColorList(bool v) = 0;
    virtual TDateTime GetDateUntilProductIDIsValid() = 0;
    virtual void SetDateUntilProductIDIsValid(TDateTime v) = 0;
    virtual bool GetEliminateLeadingZero() = 0;
    virtual bool SetEliminateLeadingZero(bool v) = 0;
    virtual bool GetIsHidden() = 0;
    virtual bool SetIsHidden(bool v) = 0;
    virtual bool GetOnlyUseDoorHardwareAsTechnicalLike() = 0;
    virtual bool SetOnlyUseDoorHardwareAsTechnicalLike(bool v) = 0;
    virtual bool GetShowOrderNumberWithColorName() = 0;
    virtual bool SetShowOrderNumberWithColorName(bool v) = 0;
    virtual TSupplierVariantDataDict& GetVariantDataDict() = 0;
    virtual TSupplierVariantData* GetVariantData(int32_t nr) = 0;
    // The unique pointer is moved in, so the caller gives up the data and has to fetch it with
    // GetVariantData to go on editing it.
    virtual void SetVariantData(int32_t nr, std::unique_ptr<TSupplierVariantData> data) = 0;
    virtual int32_t GetVariantVersion(int32_t nr) = 0;
    virtual TDateTime GetVariantPriceLevel(int32_t nr) = 0;
    virtual TDateTime GetVariantArticleLevel(int32_t nr) = 0;
    virtual TConnectionDict& GetConnections() = 0;
    virtual TSupplierVariablesDict& GetVariables() = 0;
    virtual TDualColorCombinationList& GetDualColorCombinations() = 0;
    virtual void SetDualColorDisplayOrder(tZweiFarbReihenfolge v) = 0;
    virtual tZweiFarbReihenfolge GetDualColorDisplayOrder() = 0;
    virtual TCustomerSupplierColorList& GetCustomerSupplierColorList() = 0;
    virtual int32_t GetCurrentPriceVariant() = 0;
    virtual QString GetCurrentPriceVariantName() = 0;
    virtual void SetCurrentPriceVariant(int32_t v) = 0;
    virtual void SetCurrentPriceVariantName(const QString& v) = 0;
    virtual TArticleNumberDisplayOption GetArticleNumberDisplayOption() = 0;
    virtual void SetArticleNumberDisplayOption(TArticleNumberDisplayOption v) = 0;
    virtual void SetUseOrderNumberReplacement(TUseOrderNumberReplacement v) = 0;
    virtual TUseOrderNumberReplacement GetUseOrderNumberReplacement() = 0;
    virtual bool GetHerstellerFarbenRollen() = 0;
    virtual bool SetHerstellerFarbenRollen(bool v) = 0;
    virtual bool GetWaterRatingErforderlich() = 0;
    virtual bool SetWaterRatingErforderlich(bool v) = 0;
    virtual double GetTotalDeduction() = 0;
    virtual void SetTotalDeduction(double v) = 0;
    virtual double GetTotalDeductionAnodised() = 0;
    virtual void SetTotalDeductionAnodised(double v) = 0;
    virtual TSupplierSystemAttributeList& GetSupplierSystemAttributeList() = 0;
    virtual TNumberOfSelections GetNumberOfSelections(int16_t group) = 0;
    virtual TNumberOfSelections SetNumberOfSelections(int16_t group, TNumberOfSelections v) = 0;
    virtual void SetMaterialGroupsDescription(TMaterialGroupsDescription v) = 0;
    virtual TMaterialGroupsDescription GetMaterialGroupsDescription() = 0;
    virtual TSupplierOrderNumberGeneration& GetOrderNumberGeneration() = 0;
    virtual bool GetColorsPerPriceVariant() = 0;
    virtual bool SetColorsPerPriceVariant(bool v) = 0;
    virtual TSupplierMSGroupList& GetMSGroupList() = 0;
    virtual TSupplierDiagramAreaList& GetDiagramAreaList() = 0;
    // EArgumentNilException for none; the old list stays.
    virtual void SetMSGroupList(std::unique_ptr<TSupplierMSGroupList> list) = 0;
    // The caller hands over the list. Fetch it again with GetDiagramAreaList afterwards instead of
    // using an earlier reference, since the list object may have been replaced.
    virtual void SetDiagramAreaList(std::unique_ptr<TSupplierDiagramAreaList> list) = 0;
    virtual TSupplierStockLengthExtensionDict& GetStockLengthExtensions() = 0;
    virtual bool TryGetStockLengthExtension(float length,
                                            ISupplierStockLengthExtensionPtr& out) = 0;
    virtual void SetStockLengthExtension(float length,
                                         const ISupplierStockLengthExtensionPtr& ext) = 0;
    virtual TReinforcementProfileLengthReference GetLengthReferenceForReinforcementProfiles() = 0;
    virtual void SetLengthReferenceForReinforcementProfiles(
        TReinforcementProfileLengthReference v) = 0;
    virtual bool Equals(ISupplier* other) = 0;
    virtual bool HasDualColorCombinations() = 0;
    // The order of the arguments matters: swapping inside and outside asks for a different
    // combination.
    virtual IDualColorCombinationPtr FindDualColorCombination(const t1Oberfl& inside,
                                                              const t1Oberfl& outside) = 0;
    virtual ICustomerSupplierColorPtr GetSupplierColor(const t1Oberfl& color) = 0;
    virtual void ResetVariantDataFrom(int32_t nr) = 0;
    virtual void ClearFreeProfileColorsAvailable() = 0;
    virtual ISupplierColorPtr FindSupplierColor(const TSupplierColorMatcherFunc& matcher) = 0;
    virtual QString GetKeyForDisplay() = 0;
    virtual TShortString GetKeyForDisplayAsShortString() = 0;
    // The vector is returned by value, so the caller may reorder or shorten it without touching
    // the supplier's dictionary.
    virtual std::vector<ISupplierColorPtr> GetSortedListOfSupplierColors() = 0;
    virtual std::vector<ICustomerSupplierColorPtr> GetSortedListOfAllColors() = 0;
    // Each enumerator carries its own position, so several walks can run side by side. The caller
    // owns the one returned.
    virtual std::unique_ptr<TSupplierColorEnumerator> GetColorEnumerator() = 0;
    // A plain vector without an Assign of its own: copying it copies only the shared pointers, so
    // independent entries need a Clone of each one.
    virtual std::vector<IProfileCompoundInfoPtr>& GetProfileCompoundData() = 0;
    virtual bool IsProfileCompoundExcludedInVariant(TVerbundKennzeichnung compound, int32_t nr) = 0;
    virtual TDefaultGlobalSystems& GetDefaultGlobalSystems() = 0;
    virtual TDefaultGlobalSystemAttributes& GetDefaultGlobalSystemAttributes() = 0;
    virtual TSupplierSystemDict& GetSupplierSystemDict() = 0;
    virtual bool SetIsLaminatedSupplier(bool v) = 0;
    virtual bool GetIsLaminatedSupplier() = 0;
    virtual bool SetIncreaseUValueForPA(bool v) = 0;
    virtual bool GetIncreaseUValueForPA() = 0;
    // Starts from a surface reference and a numeric stock length, whereas
    // TSupplierOrderNumberGeneration::ResolveOrderNumber expects a sub-colour and the stock-length
    // extension as text.
    virtual QString ResolveOrderNumberFully(const t1Oberfl& color, const QString& orderNumber,
                                            float stockLength,
                                            const IKfmPlaceholderReplacements* replacements) = 0;
    virtual QString ResolveProfileCompoundName(TVerbundKennzeichnung compound) = 0;
    virtual bool IsSystemInCategory(int16_t system, TSystemAttributeCategory category) = 0;
    virtual ISupplierMSGroupPtr GetMSGroup(int32_t index, bool oneBased) = 0;
};

// The lamination-colour look-ups of the surface colours; installed by that module. Unset:
// nothing is found.
extern std::function<ISupplierSubColorPtr(const TGUID& laminationColor, const tStHerstKey& key)>
    FindSupplierColorForLaminationColorHook;
