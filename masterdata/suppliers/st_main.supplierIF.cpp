/*
 * Implements the containers a supplier's data is kept in and the enumerator over its colours. In
 * the containers of pointers, Assign clears the target and fills it with clones of the source's
 * entries, and Equals compares the counts before the contents. The setters for colours, variant
 * data and connection data treat a null pointer as a removal. Look-ups of a missing number return
 * null or an empty value and insert nothing; only TConnectionDict::DataFor creates an entry, for
 * the setters that need one. The enumerator joins the supplier's own colours, copied out at the
 * start, with the customer colours, which it reads from the supplier as it goes.
 */
#include "masterdata/suppliers/st_main.supplierIF.h"

#include <algorithm>

#include "platform/rtl/SysUtils.h"

// Starts out empty, and calling an empty std::function throws std::bad_function_call, so a caller
// has to test it first.
std::function<ISupplierSubColorPtr(const TGUID&, const tStHerstKey&)>
    FindSupplierColorForLaminationColorHook;

// ---- colours ----------------------------------------------------------------------------------

ISupplierColorPtr TSupplierColorDict::GetColor(int32_t nr) const {
    // Uses find because operator[] would insert a null entry for a number that is only being asked
    // for; that would raise GetCount and make Equals fail.
    auto it = fDictionary.find(nr);
    return it == fDictionary.end() ? nullptr : it->second;
}

void TSupplierColorDict::SetColor(int32_t nr, const ISupplierColorPtr& color) {
    fDictionary.erase(nr);
    if (!color) return;
    color->SetColorNumber(nr);
    fDictionary[nr] = color;
}

std::vector<int32_t> TSupplierColorDict::GetSortedKeyList() const {
    std::vector<int32_t> r;
    // A std::map iterates in ascending key order, so no sort is needed: colours entered as 30, 10,
    // 20 give 10, 20, 30.
    for (const auto& item : fDictionary) r.push_back(item.first);
    return r;
}

void TSupplierColorDict::Assign(const TSupplierColorDict& o) {
    // Without this check the clear below would empty the source as well when a dictionary is
    // assigned to itself.
    if (&o == this) return;
    fDictionary.clear();
    // The static cast is not checked at run time and relies on clone giving back a TSupplierColor.
    for (const auto& [nr, c] : o.fDictionary)
        fDictionary[nr] = c ? std::static_pointer_cast<TSupplierColor>(c->clone()) : nullptr;
}

std::unique_ptr<TSupplierColorDict> TSupplierColorDict::Clone() const {
    auto d = std::make_unique<TSupplierColorDict>();
    d->Assign(*this);
    return d;
}

bool TSupplierColorDict::Equals(const TSupplierColorDict& o) const {
    // With equal counts it is enough to look up this side's keys in the other: {1, 2} against {1,
    // 3} passes the count and fails at 2.
    if (GetCount() != o.GetCount()) return false;
    for (const auto& [nr, c] : fDictionary) {
        const ISupplierColorPtr other = o.GetColor(nr);
        // A null colour on either side counts as a difference, even if both are null.
        if (!other || !c || !c->Equals(other.get())) return false;
    }
    return true;
}

// ---- variant data -----------------------------------------------------------------------------

void TSupplierVariantData::Assign(const TSupplierVariantData& o) {
    // The target keeps its own fNotAssignableNodes, so a clone has the one its constructor made. A
    // new data field has to be added here and also in Equals and IsEmpty.
    fVersion = o.fVersion;
    fPriceLevel = o.fPriceLevel;
    fArticleLevel = o.fArticleLevel;
    fDiscountGroupCategory = o.fDiscountGroupCategory;
    fFreeProfileColorsAvailable = o.fFreeProfileColorsAvailable;
}

std::unique_ptr<TSupplierVariantData> TSupplierVariantData::Clone() const {
    auto d = std::make_unique<TSupplierVariantData>();
    d->Assign(*this);
    return d;
}

bool TSupplierVariantData::Equals(const TSupplierVariantData& o) const {
    return fVersion == o.fVersion && fPriceLevel == o.fPriceLevel &&
           fArticleLevel == o.fArticleLevel && fDiscountGroupCategory == o.fDiscountGroupCategory &&
           fFreeProfileColorsAvailable == o.fFreeProfileColorsAvailable;
}

bool TSupplierVariantData::IsEmpty() const {
    // Empty means unchanged from the constructor's defaults, and the flag's default is true. All
    // zeros with the flag at true is empty; all zeros with the flag at false is not, because that
    // false would be lost if the entry were dropped.
    return fVersion == 0 && fPriceLevel == 0 && fArticleLevel == 0 && fDiscountGroupCategory == 0 &&
           fFreeProfileColorsAvailable;
}

TSupplierVariantData* TSupplierVariantDataDict::Get(int32_t nr) const {
    auto it = fItems.find(nr);
    return it == fItems.end() ? nullptr : it->second.get();
}

void TSupplierVariantDataDict::Set(int32_t nr, std::unique_ptr<TSupplierVariantData> data) {
    fItems.erase(nr);
    if (data) fItems[nr] = std::move(data);
}

void TSupplierVariantDataDict::Assign(const TSupplierVariantDataDict& o) {
    if (&o == this) return;
    fItems.clear();
    // Set stores no null, so d can be used unchecked.
    for (const auto& [nr, d] : o.fItems) fItems[nr] = d->Clone();
}

bool TSupplierVariantDataDict::Equals(const TSupplierVariantDataDict& o) const {
    if (Count() != o.Count()) return false;
    for (const auto& [nr, d] : fItems) {
        const TSupplierVariantData* other = o.Get(nr);
        if (!other || !d->Equals(*other)) return false;
    }
    return true;
}

// ---- connections ------------------------------------------------------------------------------

std::shared_ptr<TConnectionData> TConnectionData::Clone() const {
    auto c = std::make_shared<TConnectionData>();
    c->Assign(*this);
    return c;
}

void TConnectionData::Assign(const TConnectionData& o) {
    fCornerConnection = o.fCornerConnection;
    fTConnection = o.fTConnection;
    fCornerConnectionType = o.fCornerConnectionType;
    fTConnectionType = o.fTConnectionType;
}

bool TConnectionData::Equals(const TConnectionData* o) const {
    // A null o gives false, which lets TConnectionDict::Equals pass on the result of a failed
    // look-up directly. The kept nodes take no part in the comparison.
    return o && fCornerConnection.Length() == o->fCornerConnection.Length() &&
           fCornerConnection == o->fCornerConnection &&
           fTConnection.Length() == o->fTConnection.Length() && fTConnection == o->fTConnection &&
           fCornerConnectionType == o->fCornerConnectionType &&
           fTConnectionType == o->fTConnectionType;
}

IConnectionDataPtr TConnectionDict::GetData(int32_t index) const {
    auto it = fDictionary.find(index);
    return it == fDictionary.end() ? nullptr : it->second;
}

void TConnectionDict::SetData(int32_t index, const IConnectionDataPtr& data) {
    fDictionary.erase(index);
    if (data) fDictionary[index] = data;
}

IConnectionDataPtr TConnectionDict::DataFor(int32_t index) {
    IConnectionDataPtr d = GetData(index);
    if (!d) {
        d = std::make_shared<TConnectionData>();
        fDictionary[index] = d;
    }
    return d;
}

THerstVarName TConnectionDict::GetCornerConnection(int32_t index) const {
    const IConnectionDataPtr d = GetData(index);
    return d ? d->GetCornerConnection() : THerstVarName();
}
THerstVarName TConnectionDict::GetTConnection(int32_t index) const {
    const IConnectionDataPtr d = GetData(index);
    return d ? d->GetTConnection() : THerstVarName();
}
uint8_t TConnectionDict::GetCornerConnectionType(int32_t index) const {
    const IConnectionDataPtr d = GetData(index);
    return d ? d->GetCornerConnectionType() : 0;
}
uint8_t TConnectionDict::GetTConnectionType(int32_t index) const {
    const IConnectionDataPtr d = GetData(index);
    return d ? d->GetTConnectionType() : 0;
}

void TConnectionDict::SetCornerConnection(int32_t index, QByteArrayView name) {
    const IConnectionDataPtr d = GetData(index);
    // An existing entry whose two names would both be empty is dropped, and its connection types
    // go with it. With corner "A" and an empty T name at index 4, an empty corner name removes
    // index 4; with T name "B" the entry stays and only the corner name is cleared.
    if (name.isEmpty() && d && d->GetTConnection().IsEmpty()) {
        fDictionary.erase(index);
        return;
    }
    DataFor(index)->SetCornerConnection(name);
}

void TConnectionDict::SetTConnection(int32_t index, QByteArrayView name) {
    const IConnectionDataPtr d = GetData(index);
    // Mirror of SetCornerConnection: here the corner name decides whether the entry goes.
    if (name.isEmpty() && d && d->GetCornerConnection().IsEmpty()) {
        fDictionary.erase(index);
        return;
    }
    DataFor(index)->SetTConnection(name);
}

void TConnectionDict::SetCornerConnectionType(int32_t index, uint8_t type) {
    DataFor(index)->SetCornerConnectionType(type);
}
void TConnectionDict::SetTConnectionType(int32_t index, uint8_t type) {
    DataFor(index)->SetTConnectionType(type);
}

void TConnectionDict::Assign(const TConnectionDict& o) {
    if (&o == this) return;
    fDictionary.clear();
    for (const auto& [i, d] : o.fDictionary) fDictionary[i] = d->Clone();
}

bool TConnectionDict::Equals(const TConnectionDict& o) const {
    if (GetCount() != o.GetCount()) return false;
    for (const auto& [i, d] : fDictionary)
        if (!d->Equals(o.GetData(i).get())) return false;
    return true;
}

// ---- variables --------------------------------------------------------------------------------

QString TSupplierVariablesDict::GetVariable(int32_t index) const {
    // An empty result means that the index is absent, since SetVariable stores no empty text.
    auto it = fDictionary.find(index);
    return it == fDictionary.end() ? QString() : it->second;
}

void TSupplierVariablesDict::SetVariable(int32_t index, const QString& text) {
    if (text.isEmpty())
        fDictionary.erase(index);
    else
        fDictionary[index] = text;
}

// ---- combinations -----------------------------------------------------------------------------

void TDualColorCombinationList::Assign(const TDualColorCombinationList& o) {
    if (&o == this) return;
    fItems.clear();
    for (const auto& c : o.fItems) fItems.push_back(c->Clone());
}

bool TDualColorCombinationList::Equals(const TDualColorCombinationList& o) const {
    if (Count() != o.Count()) return false;
    for (size_t i = 0; i < fItems.size(); ++i)
        if (!fItems[i]->Equals(o.fItems[i].get())) return false;
    return true;
}

IDualColorCombinationPtr TDualColorCombinationList::FindByColor(const t1Oberfl& inside,
                                                                const t1Oberfl& outside) const {
    const int16_t in = inside.art, out = outside.art;
    IDualColorCombinationPtr r;
    // Both sides have to match in their own place: a stored pair 5 and 12 fits kind codes 105
    // inside and 112 outside, but not 112 inside and 105 outside. The loop runs on after a match,
    // so a later duplicate replaces an earlier one; the result stays null if nothing fits.
    for (const auto& c : fItems)
        if (c->GetColorTypeInside() + 100 == in && c->GetColorTypeOutside() + 100 == out) r = c;
    return r;
}

// ---- profile compounds ------------------------------------------------------------------------

void TProfileCompoundInfo::Assign(const TProfileCompoundInfo& o) {
    fProfileCompound = o.GetProfileCompound();
    fDisplayableName = o.GetDisplayableName();
    fExcludedVariants = o.GetExcludedVariants();
    fEModul = o.GetEModul();
}

std::shared_ptr<TProfileCompoundInfo> TProfileCompoundInfo::Clone() const {
    auto c = std::make_shared<TProfileCompoundInfo>();
    c->Assign(*this);
    return c;
}

bool TProfileCompoundInfo::IsExcludedInVariant(int32_t nr) const {
    return std::find(fExcludedVariants.begin(), fExcludedVariants.end(), nr) !=
           fExcludedVariants.end();
}

// ---- system attributes ------------------------------------------------------------------------

void TSupplierSystemAttribute::SetAvailableInVariant(int32_t nr, bool available) {
    // Searching first keeps the list free of duplicates, so one erase is enough. Because an empty
    // list stands for all variants, adding 3 to an empty list narrows the attribute to variant 3.
    auto it = std::find(fVariantsList.begin(), fVariantsList.end(), nr);
    if (available && it == fVariantsList.end()) fVariantsList.push_back(nr);
    if (!available && it != fVariantsList.end()) fVariantsList.erase(it);
}

bool TSupplierSystemAttribute::IsAvailableInVariant(int32_t nr) const {
    return fVariantsList.empty() ||
           std::find(fVariantsList.begin(), fVariantsList.end(), nr) != fVariantsList.end();
}

bool TSupplierSystemAttribute::Equals(const TSupplierSystemAttribute* o) const {
    // The variant lists are compared as vectors, so {1, 2} and {2, 1} count as different although
    // they allow the same variants.
    return o && fSystemID == o->GetSystemID() && fSystemAttributeID == o->GetSystemAttributeID() &&
           fDescription.Length() == o->fDescription.Length() && fDescription == o->fDescription &&
           fPreselectedAt.Equals(&o->GetPreselectedAt()) && fOnlyAt.Equals(&o->GetOnlyAt()) &&
           fDrawingGUID == o->GetDrawingGUID() && fVariantsList == o->GetVariantsList();
}

void TSupplierSystemAttributeList::Assign(const TSupplierSystemAttributeList& o) {
    if (&o == this) return;
    fItems.clear();
    for (const auto& a : o.fItems) fItems.push_back(a->Clone());
}

bool TSupplierSystemAttributeList::Equals(const TSupplierSystemAttributeList& o) const {
    if (Count() != o.Count()) return false;
    for (size_t i = 0; i < fItems.size(); ++i)
        if (!fItems[i]->Equals(o.fItems[i].get())) return false;
    return true;
}

ISupplierSystemAttributePtr TSupplierSystemAttributeList::FindByIDs(int16_t s, int16_t a) const {
    for (const auto& x : fItems)
        if (x->GetSystemID() == s && x->GetSystemAttributeID() == a) return x;
    return nullptr;
}

bool TSupplierSystemAttributeList::SystemHasEntries(int16_t s) const {
    return std::any_of(fItems.begin(), fItems.end(),
                       [&](const auto& x) { return x->GetSystemID() == s; });
}

int TSupplierSystemAttributeList::IndexOfSystemAttribute(const TSupplierSystemAttribute& a) const {
    for (size_t i = 0; i < fItems.size(); ++i)
        if (fItems[i]->GetSystemID() == a.GetSystemID() &&
            fItems[i]->GetSystemAttributeID() == a.GetSystemAttributeID())
            return int(i);
    return -1;
}

bool TSupplierSystemDict::TryGetValue(int16_t group, TSupplierSystem& out) const {
    auto it = fItems.find(group);
    if (it == fItems.end()) return false;
    out = it->second;
    return true;
}

void TSupplierSystemDict::Add(int16_t group, const TSupplierSystem& s) {
    // emplace leaves an existing entry untouched and reports the clash in second, so the
    // dictionary is unchanged when the exception is thrown.
    if (!fItems.emplace(group, s).second)
        throw EListError(QStringLiteral("Duplicates not allowed (system group %1)").arg(group));
}

bool TSupplierSystemDict::Equals(const TSupplierSystemDict& o) const {
    if (Count() != o.Count()) return false;
    for (const auto& [g, s] : fItems) {
        TSupplierSystem other;
        if (!o.TryGetValue(g, other)) return false;
        // Only the level and the number of selections decide; a further field of TSupplierSystem
        // that is to count has to be added here.
        const int16_t level = s.LevelID, otherLevel = other.LevelID;
        if (s.NumberOfSelections != other.NumberOfSelections || level != otherLevel) return false;
    }
    return true;
}

// ---- colour enumerator ------------------------------------------------------------------------

TSupplierColorEnumerator::TSupplierColorEnumerator(ISupplierPtr supplier)
    : fSupplier(std::move(supplier)) {
    if (fSupplier)
        for (const auto& item : fSupplier->GetColors().Items()) fOwn.push_back(item.second);
}

bool TSupplierColorEnumerator::MoveNext() {
    // Own colours come first. Once they are used up, fOwnIndex stays at the end and each further
    // call falls through to the customer colours.
    if (fOwnIndex < fOwn.size()) {
        fCurrentColor = fOwn[fOwnIndex++];
        return true;
    }
    if (!fSupplier) return false;
    TCustomerSupplierColorList& customer = fSupplier->GetCustomerSupplierColorList();
    if (fCurrentCustomerColorIndex < customer.Count()) {
        fCurrentColor = customer[fCurrentCustomerColorIndex++];
        return true;
    }
    fCurrentColor = nullptr;
    return false;
}
