/*
 * Keeps one supplier's master data in memory, answers look-ups on it and moves it to and from XML.
 * Reading is event driven: ReadElement takes one call per element start and one with an empty name
 * per element end, tracks the path in fNodeStack, and hands the Supplier attributes to
 * ReadSupplierAttributes and other elements to ReadChild, which attaches nested elements to the
 * object read last. The Supplier element has to come first, because reading it empties the
 * collections its children fill. Unrecognised supplier attributes and elements with attributes
 * collect in fNotAssignableNodes, and WriteElement puts them out again beside the known content.
 * AssignFrom and clone carry the business data; CloneForEditing adds the unrecognised content, so
 * that an edited copy can be saved without dropping it.
 */
#include "masterdata/suppliers/st_main.supplierImpl.h"

#include <cmath>

#include "foundation/Basics.h"
#include "foundation/SBasics.h"
#include "masterdata/suppliers/SupplierXmlValues.h"
#include "platform/rtl/RtlExceptions.h"
#include "platform/rtl/SysUtils.h"
#include "storage/xml/QuorXmlSax.h"

using namespace supplierxml;

// Gives null when the entry is null or is not a TSupplier, since dynamic_cast covers both cases.
// The returned pointer is borrowed: the supplier owns the rules object, so it must not be deleted
// or kept beyond the supplier's life.
TSupplierOrderNumberGeneration* OrderNumberRulesOf(IStammXmlEntry* supplier) {
    auto* s = dynamic_cast<TSupplier*>(supplier);
    return s ? &s->GetOrderNumberGeneration() : nullptr;
}

// Creates the four helper objects at once, because AssignFrom, Equals, the look-ups and the writer
// dereference them without a null check. SetMSGroupList and SetDiagramAreaList keep that promise
// by refusing null.
TSupplier::TSupplier()
    : fCustomerSupplierColorList(std::make_unique<TCustomerSupplierColorList>()),
      fOrderNumberGeneration(std::make_shared<TSupplierOrderNumberGeneration>()),
      fDiagramAreaList(std::make_unique<TSupplierDiagramAreaList>()),
      fMSGroupList(std::make_unique<TSupplierMSGroupList>()) {}

TSupplier::~TSupplier() = default;

QString TSupplier::GetPrimary() { return StoredShortStringToText(fKey); }

// Copies the record out to the caller and returns true in every case, so the result says nothing
// about whether the record holds any content.
bool TSupplier::GetVCSRec(tVCSRec& VCS) {
    VCS = fVCS.Data();
    return true;
}

void TSupplier::GetEntInfo(TStEntInfo& info) {
    info.nummer = fKey.View();
    info.fields = 256;
}

// Copies what AssignFrom copies and no more: unrecognised XML content, the fIsIndependent state
// and the key inside the customer colour list are not carried over. Use CloneForEditing when the
// copy is to be written back.
IStammXmlEntryPtr TSupplier::clone() {
    auto s = std::make_shared<TSupplier>();
    s->AssignFrom(*this);
    return s;
}

// Builds on clone and then adds what AssignFrom leaves out. Without these steps a supplier that is
// read, cloned, edited and written would lose the attributes and elements this class does not
// recognise, and also its IsIndependent attribute.
std::shared_ptr<TSupplier> TSupplier::CloneForEditing() {
    // The static cast relies on clone having created a TSupplier; a clone that produced another
    // type would make it invalid.
    auto s = std::static_pointer_cast<TSupplier>(clone());
    s->fNotAssignableNodes = fNotAssignableNodes;
    s->fIsIndependent = fIsIndependent;
    // Variants are paired by number, not by position, because the copy holds its own entry
    // objects. A number that has no entry in the copy is passed over.
    for (const auto& [nr, d] : fVariantDataDict.Items())
        if (TSupplierVariantData* o = s->fVariantDataDict.Get(nr))
            o->fNotAssignableNodes = d->fNotAssignableNodes;
    // Connections need the same pairing by index, as their unrecognised attributes sit on the
    // single connection and not on the supplier.
    for (const auto& [i, d] : fConnections.Items())
        if (IConnectionDataPtr o = s->fConnections.GetData(i))
            o->GetNotAssignableNodes() = d->GetNotAssignableNodes();
    // Colours bring their own kept content across through CopyKeptContentFrom, again matched by
    // colour number.
    for (const auto& [nr, c] : fColors.Items())
        if (ISupplierColorPtr o = s->fColors.GetColor(nr)) o->CopyKeptContentFrom(*c);
    // Its own copies of the customer colours.
    s->fCustomerSupplierColorList->SetSupplierKey(fKey);
    return s;
}

// A null source or an entry of another type leaves this supplier unchanged, without an exception.
// The caller gets no sign that nothing was copied.
void TSupplier::assign(const IStammXmlEntryPtr& src) {
    if (auto* s = dynamic_cast<TSupplier*>(src.get())) AssignFrom(*s);
}

// Copies the data fields one by one. A new data field needs a line here as well as in Equals,
// ReadSupplierAttributes and WriteElement; if it is missing here, clones carry the default value
// instead. fNotAssignableNodes and fIsIndependent are left to CloneForEditing.
void TSupplier::AssignFrom(TSupplier& o) {
    // Self-assignment stops here, so the container Assign calls below never get their own object
    // as the source.
    if (&o == this) return;
    // The key is set directly on the field, which does not pass it on to the customer colour list.
    // CloneForEditing makes up for that with its call to SetSupplierKey.
    fKey = o.fKey;
    fShortName = o.fShortName;
    fDescription = o.fDescription;
    fVersion = o.fVersion;
    fExpirationDate = o.fExpirationDate;
    fCurrency = o.fCurrency;
    fIsCustomSupplier = o.fIsCustomSupplier;
    fIsStandalone = o.fIsStandalone;
    fCadPath = o.fCadPath;
    fColors.Assign(o.fColors);
    fVCS.Assign(o.fVCS.Data());
    fVariantDataDict.Assign(o.fVariantDataDict);
    fConnections.Assign(o.fConnections);
    fVariables.Assign(o.fVariables);
    fHasAlternativeArticles = o.fHasAlternativeArticles;
    fNameInKKP = o.fNameInKKP;
    fDistributorId = o.fDistributorId;
    fMainLanguage = o.fMainLanguage;
    fNeedsHigherVersion = o.fNeedsHigherVersion;
    fProductId = o.fProductId;
    fStdClampOrientationsValid = o.fStdClampOrientationsValid;
    fIsUTF8 = o.fIsUTF8;
    fOnlyUseSupplierColors = o.fOnlyUseSupplierColors;
    fShowDefaultHardwareColors = o.fShowDefaultHardwareColors;
    fColorKey = o.fColorKey;
    fDontUseHalfShells = o.fDontUseHalfShells;
    fIsHardwareSupplier = o.fIsHardwareSupplier;
    fIsGlassSupplier = o.fIsGlassSupplier;
    fUseFixedHardwareColorList = o.fUseFixedHardwareColorList;
    fDateUntilProductIDIsValid = o.fDateUntilProductIDIsValid;
    fEliminateLeadingZeroVIJ = o.fEliminateLeadingZeroVIJ;
    fIsHidden = o.fIsHidden;
    fCurrentPriceVariant = o.fCurrentPriceVariant;
    fCurrentPriceVariantName = o.fCurrentPriceVariantName;
    fOnlyUseDoorHardwareAsTechnicalLike = o.fOnlyUseDoorHardwareAsTechnicalLike;
    fShowOrderNumberWithColorName = o.fShowOrderNumberWithColorName;
    fHerstellerFarbenRollen = o.fHerstellerFarbenRollen;
    fDualColorCombinationList.Assign(o.fDualColorCombinationList);
    fDualColorDisplayOrder = o.fDualColorDisplayOrder;
    fArticleNumberDisplayOption = o.fArticleNumberDisplayOption;
    fWaterRatingErforderlich = o.fWaterRatingErforderlich;
    fTotalDeduction = o.fTotalDeduction;
    fTotalDeductionAnodised = o.fTotalDeductionAnodised;
    fUseOrderNumberReplacement = o.fUseOrderNumberReplacement;
    fProfileCompoundData = o.fProfileCompoundData;
    fSupplierSystemAttributeList.Assign(o.fSupplierSystemAttributeList);
    fSupplierSystemDict.Assign(o.fSupplierSystemDict);
    fMaterialGroupsDescription = o.fMaterialGroupsDescription;
    // The rules are copied into the existing object; the shared pointer itself is not taken over.
    // Both suppliers therefore keep separate rules, and a pointer obtained earlier from
    // OrderNumberRulesOf for this supplier stays valid.
    fOrderNumberGeneration->Assign(*o.fOrderNumberGeneration);
    fIsLaminatedSupplier = o.fIsLaminatedSupplier;
    fIncreaseUValueForPA = o.fIncreaseUValueForPA;
    fColorsPerPriceVariant = o.fColorsPerPriceVariant;
    // These lists are held by unique_ptr and cannot be shared, so their content is assigned into
    // the lists this supplier already owns.
    fMSGroupList->Assign(*o.fMSGroupList);
    fDiagramAreaList->Assign(*o.fDiagramAreaList);
    fStockLengthExtensionDict.Assign(o.fStockLengthExtensionDict);
    fLengthReferenceForReinforcementProfiles = o.fLengthReferenceForReinforcementProfiles;
}

// Compares business data and gives false for null or another type. The VCS record, the
// fIsIndependent state, the unrecognised XML content and the customer colours take no part, so two
// suppliers that differ only in those count as equal.
bool TSupplier::Equals(ISupplier* other) {
    auto* o = dynamic_cast<TSupplier*>(other);
    if (!o) return false;
    // Both length and content must agree. "ABC" and "ABC " differ here through their lengths 3 and
    // 4, however the string type's own comparison treats trailing blanks.
    auto sameShort = [](const auto& a, const auto& b) {
        return a.Length() == b.Length() && a == b;
    };
    // The two supplier dates are compared with a tolerance, because they are floating-point values
    // that may shift slightly when converted: 45000 and 45000.000005 count as equal, 45000 and
    // 45000.00002 do not. The other plain fields have to match exactly.
    return sameShort(fKey, o->fKey) && fShortName == o->fShortName &&
           fDescription == o->fDescription && fVersion == o->fVersion &&
           std::fabs(fExpirationDate - o->fExpirationDate) < 0.00001 &&
           sameShort(fCurrency, o->fCurrency) && fIsCustomSupplier == o->fIsCustomSupplier &&
           fIsStandalone == o->fIsStandalone && sameShort(fCadPath, o->fCadPath) &&
           fColors.Equals(o->fColors) && fVariantDataDict.Equals(o->fVariantDataDict) &&
           fConnections.Equals(o->fConnections) && fVariables.Equals(o->fVariables) &&
           fDualColorDisplayOrder == o->fDualColorDisplayOrder &&
           fDualColorCombinationList.Equals(o->fDualColorCombinationList) &&
           fHasAlternativeArticles == o->fHasAlternativeArticles && fNameInKKP == o->fNameInKKP &&
           fDistributorId == o->fDistributorId && fMainLanguage == o->fMainLanguage &&
           fNeedsHigherVersion == o->fNeedsHigherVersion && fProductId == o->fProductId &&
           fStdClampOrientationsValid == o->fStdClampOrientationsValid && fIsUTF8 == o->fIsUTF8 &&
           fOnlyUseSupplierColors == o->fOnlyUseSupplierColors &&
           fShowDefaultHardwareColors == o->fShowDefaultHardwareColors &&
           sameShort(fColorKey, o->fColorKey) && fDontUseHalfShells == o->fDontUseHalfShells &&
           fIsHardwareSupplier == o->fIsHardwareSupplier &&
           fIsGlassSupplier == o->fIsGlassSupplier &&
           fUseFixedHardwareColorList == o->fUseFixedHardwareColorList &&
           std::fabs(fDateUntilProductIDIsValid - o->fDateUntilProductIDIsValid) < 0.00001 &&
           fEliminateLeadingZeroVIJ == o->fEliminateLeadingZeroVIJ && fIsHidden == o->fIsHidden &&
           fCurrentPriceVariant == o->fCurrentPriceVariant &&
           fCurrentPriceVariantName == o->fCurrentPriceVariantName &&
           fOnlyUseDoorHardwareAsTechnicalLike == o->fOnlyUseDoorHardwareAsTechnicalLike &&
           fShowOrderNumberWithColorName == o->fShowOrderNumberWithColorName &&
           fHerstellerFarbenRollen == o->fHerstellerFarbenRollen &&
           fArticleNumberDisplayOption == o->fArticleNumberDisplayOption &&
           fWaterRatingErforderlich == o->fWaterRatingErforderlich &&
           fTotalDeduction == o->fTotalDeduction &&
           fUseOrderNumberReplacement == o->fUseOrderNumberReplacement &&
           fTotalDeductionAnodised == o->fTotalDeductionAnodised &&
           fSupplierSystemAttributeList.Equals(o->fSupplierSystemAttributeList) &&
           fSupplierSystemDict.Equals(o->fSupplierSystemDict) &&
           fMaterialGroupsDescription == o->fMaterialGroupsDescription &&
           fOrderNumberGeneration->Equals(o->fOrderNumberGeneration.get()) &&
           fIsLaminatedSupplier == o->fIsLaminatedSupplier &&
           fIncreaseUValueForPA == o->fIncreaseUValueForPA &&
           fMSGroupList->Equals(*o->fMSGroupList) &&
           fDiagramAreaList->Equals(*o->fDiagramAreaList) &&
           fColorsPerPriceVariant == o->fColorsPerPriceVariant &&
           fStockLengthExtensionDict.Equals(o->fStockLengthExtensionDict) &&
           fLengthReferenceForReinforcementProfiles == o->fLengthReferenceForReinforcementProfiles;
}

// ---- look-ups ---------------------------------------------------------------------------------

ICustomerSupplierColorPtr TSupplier::GetColor(int32_t nr) {
    // The supplier's own colour wins over a customer colour with the same number; the customer
    // list is asked only when fColors has no entry.
    if (ISupplierColorPtr c = fColors.GetColor(nr)) return c;
    return fCustomerSupplierColorList->findColor(nr);
}

// A variant without an entry yields 0 here and in the two date getters below. ResetVariantDataFrom
// leaves the same 0 behind, so a caller cannot tell an unknown variant from a reset one.
int32_t TSupplier::GetVariantVersion(int32_t nr) {
    const TSupplierVariantData* d = fVariantDataDict.Get(nr);
    return d ? d->fVersion : 0;
}
TDateTime TSupplier::GetVariantPriceLevel(int32_t nr) {
    const TSupplierVariantData* d = fVariantDataDict.Get(nr);
    return d ? d->fPriceLevel : 0;
}
TDateTime TSupplier::GetVariantArticleLevel(int32_t nr) {
    const TSupplierVariantData* d = fVariantDataDict.Get(nr);
    return d ? d->fArticleLevel : 0;
}

// A group without an entry counts as single selection, so callers need not check first whether the
// group is configured.
TNumberOfSelections TSupplier::GetNumberOfSelections(int16_t group) {
    TSupplierSystem s;
    return fSupplierSystemDict.TryGetValue(group, s) ? s.NumberOfSelections
                                                     : TNumberOfSelections::ns_SingleSelection;
}

// Changes existing groups only. For an unknown group nothing is created and ns_SingleSelection
// comes back whatever v was, matching what GetNumberOfSelections reports for it. For a known group
// the result is v.
TNumberOfSelections TSupplier::SetNumberOfSelections(int16_t group, TNumberOfSelections v) {
    TSupplierSystem s;
    if (!fSupplierSystemDict.TryGetValue(group, s)) return TNumberOfSelections::ns_SingleSelection;
    s.NumberOfSelections = v;
    // TryGetValue filled the local s, so the changed record has to be stored again; without this
    // line the new value would be lost on return. Its LevelID and SystemID survive because the
    // whole record was fetched first.
    fSupplierSystemDict.AddOrSetValue(group, s);
    return v;
}

// Takes ownership and destroys the previous list, so references into the old list end here. Null
// is refused because the rest of the class uses fMSGroupList without checking it.
void TSupplier::SetMSGroupList(std::unique_ptr<TSupplierMSGroupList> list) {
    if (!list) throw EArgumentNilException(QStringLiteral("MSGroupList cannot be nil"));
    fMSGroupList = std::move(list);
}

// Same contract as SetMSGroupList: ownership passes to the supplier, the old list goes away, and
// null raises an exception before anything has changed.
void TSupplier::SetDiagramAreaList(std::unique_ptr<TSupplierDiagramAreaList> list) {
    if (!list) throw EArgumentNilException(QStringLiteral("DiagramAreaList cannot be nil."));
    fDiagramAreaList = std::move(list);
}

// The pair is directional: a combination stored as inside 1, outside 2 is not found for inside 2,
// outside 1. If the pair is stored twice, the earlier entry in the list wins. Null means there is
// no such combination.
IDualColorCombinationPtr TSupplier::FindDualColorCombination(const t1Oberfl& inside,
                                                             const t1Oberfl& outside) {
    const int16_t in = inside.art, out = outside.art;
    for (const auto& c : fDualColorCombinationList)
        if (c->GetColorTypeInside() == in && c->GetColorTypeOutside() == out) return c;
    return nullptr;
}

// Translates a surface into a colour of this supplier. Most surfaces carry the colour number
// directly in art; art 19 goes through the lamination hook, which finds the number from the
// colour's Id and this supplier's key.
ICustomerSupplierColorPtr TSupplier::GetSupplierColor(const t1Oberfl& color) {
    int32_t nr = color.art;
    if (nr == 19) {
        // The number falls back to 0 before the hook is tried. With no hook installed, or no hit
        // from it, the look-up below runs for colour 0 and not for 19.
        nr = 0;
        if (FindSupplierColorForLaminationColorHook)
            if (ISupplierSubColorPtr s = FindSupplierColorForLaminationColorHook(color.Id(), fKey))
                nr = s->GetColorType();
    }
    return GetColor(nr);
}

// Zeroes version, price level and article level for variants numbered nr and above. With nr 3 and
// variants 1 to 5, the variants 3, 4 and 5 are reset while 1 and 2 keep their values. The entries
// themselves remain, as do their discount group category and free-colour flag.
void TSupplier::ResetVariantDataFrom(int32_t nr) {
    for (const auto& [v, d] : fVariantDataDict.Items())
        if (v >= nr) {
            d->fVersion = 0;
            d->fPriceLevel = 0;
            d->fArticleLevel = 0;
        }
}

// Changes the flag on variants that already have an entry; it neither creates nor removes entries.
void TSupplier::ClearFreeProfileColorsAvailable() {
    for (const auto& item : fVariantDataDict.Items())
        item.second->fFreeProfileColorsAvailable = false;
}

// Searches the supplier's own colours only, not the customer colours, and stops at the first one
// the matcher accepts. An empty matcher accepts nothing, so the result is null instead of the
// exception that calling an empty std::function would raise.
ISupplierColorPtr TSupplier::FindSupplierColor(const TSupplierColorMatcherFunc& matcher) {
    for (const auto& item : fColors.Items())
        if (matcher && matcher(item.second)) return item.second;
    return nullptr;
}

// The text is cut to 255 before conversion because a short string keeps its length in a single
// byte and cannot hold more.
TShortString TSupplier::GetKeyForDisplayAsShortString() {
    return TShortString(Utf8Cut(GetKeyForDisplay(), 255));
}

// Order comes from the sorted key list; each colour is then fetched by its number, so the result
// ascends or descends exactly as GetSortedKeyList does.
std::vector<ISupplierColorPtr> TSupplier::GetSortedListOfSupplierColors() {
    std::vector<ISupplierColorPtr> r;
    for (int32_t nr : fColors.GetSortedKeyList()) r.push_back(fColors.GetColor(nr));
    return r;
}

// The supplier's own colours come first in key order, followed by the customer colours in the
// order of their own list. The joined result is not sorted as a whole, and a number that occurs in
// both parts appears twice.
std::vector<ICustomerSupplierColorPtr> TSupplier::GetSortedListOfAllColors() {
    std::vector<ICustomerSupplierColorPtr> r;
    for (const auto& c : GetSortedListOfSupplierColors()) r.push_back(c);
    for (const auto& c : *fCustomerSupplierColorList) r.push_back(c);
    return r;
}

// The enumerator receives a shared pointer to this supplier. shared_from_this needs an object
// already owned by a shared_ptr, as clone creates it; on a supplier placed on the stack it would
// throw.
std::unique_ptr<TSupplierColorEnumerator> TSupplier::GetColorEnumerator() {
    return std::make_unique<TSupplierColorEnumerator>(shared_from_this());
}

// When a compound occurs more than once, the last entry alone decides: if the first excludes
// variant 2 and a later one does not, the answer for 2 is false. A compound without an entry is
// not excluded anywhere.
bool TSupplier::IsProfileCompoundExcludedInVariant(TVerbundKennzeichnung compound, int32_t nr) {
    IProfileCompoundInfoPtr last;
    for (const auto& i : fProfileCompoundData)
        if (i->GetProfileCompound() == compound) last = i;
    return last && last->IsExcludedInVariant(nr);
}

// The last entry with a non-blank name wins, so a later entry whose name is empty or only spaces
// does not hide an earlier name. This differs from the exclusion check above, where the last entry
// counts even without a name. The name is returned untrimmed; no match gives an empty string.
QString TSupplier::ResolveProfileCompoundName(TVerbundKennzeichnung compound) {
    QString r;
    for (const auto& i : fProfileCompoundData)
        if (i->GetProfileCompound() == compound && !i->GetDisplayableName().trimmed().isEmpty())
            r = i->GetDisplayableName();
    return r;
}

// Built on first use and then reused, so suppliers that are never asked for it do not pay for it.
// The supplier keeps ownership; callers get a reference to the one instance.
TDefaultGlobalSystems& TSupplier::GetDefaultGlobalSystems() {
    if (!fDefaultGlobalSystems) fDefaultGlobalSystems = std::make_unique<TDefaultGlobalSystems>();
    return *fDefaultGlobalSystems;
}

TDefaultGlobalSystemAttributes& TSupplier::GetDefaultGlobalSystemAttributes() {
    if (!fDefaultGlobalSystemAttributes)
        fDefaultGlobalSystemAttributes = std::make_unique<TDefaultGlobalSystemAttributes>();
    return *fDefaultGlobalSystemAttributes;
}

// Works in two steps: the system must appear among the global system attributes, and only then is
// its category taken from the global systems.
bool TSupplier::IsSystemInCategory(int16_t system, TSystemAttributeCategory category) {
    bool known = false;
    for (const auto& a : GetDefaultGlobalSystemAttributes().List())
        if (a->SystemID == system) {
            known = true;
            break;
        }
    // An unlisted system ends here with false, even when the caller asks for the category none.
    if (!known) return false;
    // A system that has attributes but no entry in the systems list keeps this value, so it
    // matches a query for none and no other category.
    TSystemAttributeCategory c = TSystemAttributeCategory::none;
    for (const auto& s : GetDefaultGlobalSystems().List())
        if (s->Key == system) {
            c = s->Category;
            break;
        }
    return c == category;
}

// Accepts both counting styles. In a list of three groups, index 3 with oneBased becomes position
// 2 and finds the last group, whereas index 3 without it is out of range and gives null. Negative
// indexes, and 0 in one-based use, give null as well.
ISupplierMSGroupPtr TSupplier::GetMSGroup(int32_t index, bool oneBased) {
    if (index == 0 && oneBased) return nullptr;
    const int32_t pos = oneBased ? index - 1 : index;
    if (pos < 0 || pos >= fMSGroupList->Count()) return nullptr;
    return (*fMSGroupList)[pos];
}

// Gathers the two inputs the order number rules need besides the number itself, a stock length
// extension and a sub colour, and lets fOrderNumberGeneration build the final text. Either may be
// missing: the extension then stays empty and the sub colour null, and both are passed on like
// that.
QString TSupplier::ResolveOrderNumberFully(const t1Oberfl& color, const QString& orderNumber,
                                           float stockLength,
                                           const IKfmPlaceholderReplacements* replacements) {
    QString extension;
    ISupplierStockLengthExtensionPtr ext;
    if (fStockLengthExtensionDict.TryGetValue(stockLength, ext)) extension = ext->GetExtension();
    ISupplierSubColorPtr sub;
    // A sub colour is looked up for laminated suppliers only; for others the rules receive null.
    if (fIsLaminatedSupplier) {
        if (color.art == 19) {
            // The supplier key for the hook is derived from the first three characters of the
            // order number, not from fKey as in GetSupplierColor. For "abc4711" it is "abc" after
            // it has gone through UpperTrim.
            const tStHerstKey key(UpperTrim(orderNumber.left(3)).toUtf8());
            if (FindSupplierColorForLaminationColorHook)
                sub = FindSupplierColorForLaminationColorHook(color.Id(), key);
        } else if (ISupplierColorPtr c = fColors.GetColor(color.art); c && c->HasSubColors()) {
            // art has already selected the parent colour; the complete surface is passed on so
            // that the list can pick the matching sub colour within it.
            sub = c->GetSubColorList().FindColor(color);
        }
    }
    return fOrderNumberGeneration->ResolveOrderNumber(sub, orderNumber, replacements, extension)
        .trimmed();
}

// ---- reading ----------------------------------------------------------------------------------

void TSupplier::ReadElement(QString& q, QString& text, const TStringDictionary& a, int32_t level) {
    // An empty name marks the end of an element and removes its name from the path. The check on
    // the stack lets a surplus end event pass without effect.
    if (q.isEmpty()) {
        if (!fNodeStack.isEmpty()) fNodeStack.removeLast();
        return;
    }
    // The name goes on the stack before the element is handled, so the path already includes the
    // element itself. For a variable it reads Supplier, Variables, Variable. ReadChild stores this
    // path along with unrecognised nodes.
    fNodeStack << q;
    try {
        if (SameXmlName(q, u"Supplier"))
            ReadSupplierAttributes(a);
        else
            ReadChild(q, text, level, a);
    } catch (Exception& e) {
        // Name the supplier; the file adds the element and the line.
        e.SetMessage(QStringLiteral("Supplier \"%1\": %2").arg(GetKeyForDisplay(), e.Message()));
        // The plain throw passes on the same exception object, so its original type and the
        // extended message both reach the caller. Exceptions not derived from Exception go past
        // this handler unchanged.
        throw;
    }
}

// Starts a fresh read: the collections below are emptied so that their children do not add to
// older content. Simple fields are not reset, so an attribute that is absent from the element
// leaves the field at its current value.
void TSupplier::ReadSupplierAttributes(const TStringDictionary& attrs) {
    fColors.Clear();
    fDualColorCombinationList.Clear();
    fConnections.Clear();
    fVariantDataDict.Clear();
    fVariables.Clear();
    fProfileCompoundData.clear();
    fSupplierSystemAttributeList.Clear();
    fSupplierSystemDict.Clear();
    fOrderNumberGeneration->BodyOrderNumbers().clear();
    // With no colour remembered, a SubColor or Prices element that arrives before the first Color
    // is ignored and cannot attach to a colour from an earlier read.
    fLastReadColor = nullptr;
    fLastReadSubColor = nullptr;
    // The state notFound is kept apart from false, which lets WriteElement leave the attribute out
    // when the source had none.
    fIsIndependent = TIsIndependentState::notFound;
    // Attributes may come in any order. One that matches no branch ends up in fNotAssignableNodes
    // through the last else, and WriteElement adds it to the attribute list again.
    for (const auto& [n, v] : attrs) {
        // The init-capture gives the structured binding n a plain name, since C++17 lambdas cannot
        // capture a structured binding directly. The same form recurs in the loops of ReadChild.
        auto is = [&key = n](const char* name) { return NameIs(key, name); };
        // These readable forms have to be caught here even though their value is not used.
        // Otherwise they would reach the last else, be kept as unrecognised, and stand beside the
        // ones WriteElement produces itself.
        if (is("Key") || is("Currency") || is("CadPath") || is("ColorKey"))
            continue;  // the base64 twins hold the bytes
        if (is("KeyMime"))
            SetKey(TrimBlanksAnsi(FromMime(v)));
        else if (is("ShortName"))
            fShortName = v;
        else if (is("Description"))
            fDescription = v;
        else if (is("Version"))
            fVersion = LenientInt(v);
        else if (is("ExpirationDate"))
            fExpirationDate = ReadDateB64(v);
        else if (is("CurrencyMime"))
            SetCurrency(FromMime(v));
        else if (is("IsCustomSupplier"))
            fIsCustomSupplier = LenientBool(v);
        else if (is("IsStandalone"))
            fIsStandalone = LenientBool(v);
        else if (is("IsIndependent"))
            fIsIndependent =
                LenientBool(v) ? TIsIndependentState::isTrue : TIsIndependentState::isFalse;
        else if (is("CadPathMime"))
            fCadPath = FromMime(v);
        else if (is("HasAlternativeArticles"))
            fHasAlternativeArticles = LenientBool(v);
        else if (is("NameInKKP"))
            fNameInKKP = v;
        else if (is("DistributorId"))
            fDistributorId = LenientInt(v);
        else if (is("MainLanguage"))
            fMainLanguage = CheckedSmallInt(n, v);
        else if (is("NeedsHigherVersion"))
            fNeedsHigherVersion = LenientBool(v);
        else if (is("ProductID"))
            fProductId = LenientInt(v);
        else if (is("StdClampOrientationsValid"))
            fStdClampOrientationsValid = LenientBool(v);
        else if (is("IsUTF8"))
            fIsUTF8 = LenientBool(v);
        else if (is("OnlyUseSupplierColors"))
            fOnlyUseSupplierColors = LenientBool(v);
        else if (is("ShowDefaultHardwareColors"))
            fShowDefaultHardwareColors = LenientBool(v);
        else if (is("ColorKeyMime"))
            fColorKey = FromMime(v);
        else if (is("DontUseHalfShells"))
            fDontUseHalfShells = LenientBool(v);
        else if (is("IsHardwareSupplier"))
            fIsHardwareSupplier = LenientBool(v);
        else if (is("IsGlassSupplier"))
            fIsGlassSupplier = LenientBool(v);
        else if (is("UseFixedHardwareColorList"))
            fUseFixedHardwareColorList = LenientBool(v);
        else if (is("DateUntilProductIDIsValid"))
            fDateUntilProductIDIsValid = ReadDateB64(v);
        else if (is("EliminateLeadingZero"))
            fEliminateLeadingZeroVIJ = LenientBool(v);
        else if (is("IsHidden"))
            fIsHidden = LenientBool(v);
        else if (is("OnlyUseDoorHardwareAsTechnicalLike"))
            fOnlyUseDoorHardwareAsTechnicalLike = LenientBool(v);
        else if (is("ShowOrderNumberWithColorName"))
            fShowOrderNumberWithColorName = LenientBool(v);
        else if (is("HerstellerFarbenRollen"))
            fHerstellerFarbenRollen = LenientBool(v);
        else if (is("CurrentPriceVariant"))
            fCurrentPriceVariant = LenientInt(v);
        else if (is("CurrentPriceVariantName"))
            fCurrentPriceVariantName = v;
        else if (is("DualColorDisplayOrder"))
            fDualColorDisplayOrder = tZweiFarbReihenfolge(uint8_t(LenientInt(v)));
        else if (is("ArticleNumberDisplayOption"))
            fArticleNumberDisplayOption = TArticleNumberDisplayOption(uint8_t(LenientInt(v)));
        else if (is("WaterRatingErforderlich"))
            fWaterRatingErforderlich = LenientBool(v);
        else if (is("TotalDeduction"))
            fTotalDeduction = ReadDecimal(v);
        else if (is("TotalDeductionAnodised"))
            fTotalDeductionAnodised = ReadDecimal(v);
        else if (is("IsLaminatedSupplier"))
            fIsLaminatedSupplier = LenientBool(v);
        else if (is("IncreaseUValueForPA"))
            fIncreaseUValueForPA = LenientBool(v);
        else if (is("ColorsPerPriceVariant"))
            fColorsPerPriceVariant = LenientBool(v);
        else if (is("MaterialGroupsDescription"))
            fMaterialGroupsDescription = TMaterialGroupsDescription(uint8_t(LenientInt(v)));
        else if (is("UseOrderNumberReplacement"))
            fUseOrderNumberReplacement = TUseOrderNumberReplacement(uint8_t(LenientInt(v)));
        else if (is("ReinforcementLengthReference"))
            fLengthReferenceForReinforcementProfiles =
                TReinforcementProfileLengthReference(uint8_t(LenientInt(v)));
        else
            fNotAssignableNodes.AddNotAssignableAttribute({n, v});
    }
    // Must follow the loop, because KeyMime can stand anywhere among the attributes and the
    // customer colour list needs the final key.
    fCustomerSupplierColorList->SetSupplierKey(fKey);
}

namespace {
// Ignores upper and lower case in the attribute name. A missing attribute and an empty one look
// the same to isEmpty; where the difference matters, HasAttrCI has to be used.
QString AttrCI(const TStringDictionary& a, const char* name) {
    const int i = a.IndexOfCI(QLatin1String(name));
    return i >= 0 ? a.At(i).second : QString();
}
bool HasAttrCI(const TStringDictionary& a, const char* name) {
    return a.IndexOfCI(QLatin1String(name)) >= 0;
}
}  // namespace

// Elements arrive one at a time without their parent, so nesting is rebuilt from memory:
// fLastReadColor, fLastReadSubColor, fTempSupplierSystemAttribute and fTempCompoundInfo point to
// the object that following child elements belong to. This works only if children are delivered
// directly after their parent, in document order.
void TSupplier::ReadChild(const QString& q, const QString& text, int32_t level,
                          const TStringDictionary& a) {
    auto is = [&](const char* name) { return NameIs(q, name); };
    if (is("Color")) {
        auto c = std::make_shared<TSupplierColor>();
        // The element is read before the colour is stored, because the number used as its key in
        // fColors comes from these attributes.
        c->ReadColorElement(q, text, level + 1, a);
        fColors.SetColor(c->GetColorNumber(), c);
        fLastReadColor = c;
        // A new colour has no sub colours yet. Without this reset, a SubColorVariant read next
        // could be attached to a sub colour of the previous colour.
        fLastReadSubColor = nullptr;
    } else if (is("SubColor")) {
        if (fLastReadColor) fLastReadSubColor = fLastReadColor->AddSubColorFromElement(q, a);
    } else if (is("SubColorVariant")) {
        // The presence of the element is the information: each one marks a single variant as
        // available for the sub colour read last. Without a sub colour or without a number it is
        // ignored.
        const QString v = AttrCI(a, "VarNumber");
        if (fLastReadSubColor && !v.isEmpty())
            fLastReadSubColor->SetAvailableInVariant(LenientInt(v), true);
    } else if (is("Prices") || is("SetupCosts")) {
        if (fLastReadColor) fLastReadColor->ReadPriceElement(q, a);
    } else if (is("Variable")) {
        const int32_t index = LenientInt(AttrCI(a, "Index"));
        const QString value = AttrCI(a, "Value");
        // Variables count from 1, and empty ones are not stored; an entry with index 0, a negative
        // index or no value is dropped.
        if (index > 0 && !value.isEmpty()) fVariables.SetVariable(index, value);
    } else if (is("SupplierVariantData")) {
        auto d = std::make_unique<TSupplierVariantData>();
        // Used when the element has no Index attribute. Since Index may follow other attributes,
        // the entry is filled first and stored under its number after the loop.
        int32_t index = 0;
        for (const auto& [n, v] : a) {
            auto an = [&key = n](const char* name) { return NameIs(key, name); };
            if (an("Index"))
                index = LenientInt(v);
            else if (an("Version"))
                d->fVersion = LenientInt(v);
            else if (an("PriceLevel"))
                d->fPriceLevel = ReadDateTimeText(v);
            else if (an("ArticleLevel"))
                d->fArticleLevel = ReadDateTimeText(v);
            else if (an("DiscountGroupCategory"))
                d->fDiscountGroupCategory = LenientInt(v);
            else if (an("FreeProfileColorsAvailable"))
                d->fFreeProfileColorsAvailable = LenientBool(v);
            else
                d->fNotAssignableNodes.AddNotAssignableAttribute({n, v});
        }
        // Ownership moves into the dictionary here, so d must not be used afterwards.
        fVariantDataDict.Set(index, std::move(d));
    } else if (is("ConnectionData")) {
        // The connection texts come from the Mime attributes and are cut to their first 25 bytes.
        // The readable CornerConnection and TConnection are skipped on purpose: WriteChildren
        // derives them again from the bytes, and they must not be kept as unrecognised attributes.
        auto d = std::make_shared<TConnectionData>();
        int32_t index = 0;
        for (const auto& [n, v] : a) {
            auto an = [&key = n](const char* name) { return NameIs(key, name); };
            if (an("Index"))
                index = LenientInt(v);
            else if (an("CornerConnectionMime"))
                d->SetCornerConnection(FromMime(v).left(25));
            else if (an("TConnectionMime"))
                d->SetTConnection(FromMime(v).left(25));
            else if (an("CornerConnectionType"))
                d->SetCornerConnectionType(CheckedByte(n, v));
            else if (an("TConnectionType"))
                d->SetTConnectionType(CheckedByte(n, v));
            else if (an("CornerConnection") || an("TConnection"))
                continue;
            else
                d->GetNotAssignableNodes().AddNotAssignableAttribute({n, v});
        }
        fConnections.SetData(index, d);
    } else if (is("DualColorCombination")) {
        auto c = std::make_shared<TDualColorCombination>();
        c->SetColorTypeInside(LenientInt(AttrCI(a, "ColorInside")));
        c->SetColorTypeOutside(LenientInt(AttrCI(a, "ColorOutside")));
        c->SetTargetColorType(LenientInt(AttrCI(a, "TargetColor")));
        // The order of the elements is preserved in the list and has meaning, because
        // FindDualColorCombination returns the first match.
        fDualColorCombinationList.Add(c);
    } else if (is("SupplierSystemAttribute")) {
        auto s = std::make_shared<TSupplierSystemAttribute>();
        for (const auto& [n, v] : a) {
            auto an = [&key = n](const char* name) { return NameIs(key, name); };
            if (an("SystemID"))
                s->SetSystemID(CheckedSmallInt(n, v));
            else if (an("SystemAttributeID"))
                s->SetSystemAttributeID(CheckedSmallInt(n, v));
            else if (an("SystemDescription"))
                s->SetDescription(v.toLatin1());
            else if (an("SystemDrawingGUID"))
                s->SetDrawingGUID(v);
        }
        fSupplierSystemAttributeList.Add(s);
        // Remembered so that the SystemAttributePreselectedAt, SystemAttributeOnlyAt and
        // SystemAttributeVariant elements that follow can add to it. The list entry and this
        // pointer share one object.
        fTempSupplierSystemAttribute = s;
    } else if (is("SystemAttributePreselectedAt") || is("SystemAttributeOnlyAt")) {
        // Without a preceding SupplierSystemAttribute there is nothing to attach the selection to,
        // so the element is skipped.
        if (!fTempSupplierSystemAttribute) return;
        // Both elements have the same structure and differ only in attribute names and target
        // list. The name chosen here serves both for the look-up and as the label handed to
        // CheckedSmallInt.
        const bool pre = is("SystemAttributePreselectedAt");
        const char* sysName = pre ? "PreselectedAtSystemID" : "OnlyAtSystemID";
        const char* attrName = pre ? "PreselectedAtSystemAttributeID" : "OnlyAtSystemAttributeID";
        const int16_t sys = CheckedSmallInt(QLatin1String(sysName), AttrCI(a, sysName));
        const int16_t attr = CheckedSmallInt(QLatin1String(attrName), AttrCI(a, attrName));
        (pre ? fTempSupplierSystemAttribute->GetPreselectedAt()
             : fTempSupplierSystemAttribute->GetOnlyAt())
            .Add(TStSystemAttributeSelection::Create(sys, attr));
    } else if (is("SystemAttributeVariant")) {
        const QString v = AttrCI(a, "VarNumber");
        if (fTempSupplierSystemAttribute && !v.isEmpty())
            fTempSupplierSystemAttribute->SetAvailableInVariant(LenientInt(v), true);
    } else if (is("NumberOfSelectionsForGroup")) {
        TSupplierSystem s;
        const int16_t group = CheckedSmallInt(QStringLiteral("NumberOfSelectionsGroupID"),
                                              AttrCI(a, "NumberOfSelectionsGroupID"));
        // The group number is stored twice, as the dictionary key and as SystemID inside the
        // record, and both must stay the same.
        s.SystemID = group;
        s.NumberOfSelections =
            TNumberOfSelections(uint8_t(LenientInt(AttrCI(a, "NumberOfSelections"))));
        s.LevelID = CheckedSmallInt(QStringLiteral("SystemLevel"), AttrCI(a, "SystemLevel"));
        fSupplierSystemDict.Add(group, s);
    } else if (is("OrderNumberGeneration") || TSupplierOrderNumberGeneration::IsValidReadTag(q)) {
        // The OrderNumberGeneration container takes this path too, together with its inner
        // elements, which is why it is absent from the container list further down. The rules
        // object itself decides what each tag means.
        fOrderNumberGeneration->ReadOrderNumberElement(q, a);
    } else if (is("ProfileCompoundInfo")) {
        auto c = std::make_shared<TProfileCompoundInfo>();
        // Added to the list before its attributes are read. That works because the list,
        // fTempCompoundInfo and c all point to the same object, so values set later, including the
        // excluded variants, show up in the list.
        fProfileCompoundData.push_back(c);
        fTempCompoundInfo = c;
        for (const auto& [n, v] : a) {
            auto an = [&key = n](const char* name) { return NameIs(key, name); };
            if (an("ProfileCompound"))
                c->SetProfileCompound(TVerbundKennzeichnung(uint8_t(LenientInt(v))));
            else if (an("ProfileCompoundDisplayableName"))
                c->SetDisplayableName(v);
            else if (an("ProfileCompoundEModul"))
                c->SetEModul(ReadDecimal(v));
            else
                c->GetNotAssignableNodes().AddNotAssignableAttribute({n, v});
        }
    } else if (is("ProfileCompoundVariant")) {
        // Tests for the attribute itself and not for a value, so an element that lacks
        // ExcludedVarIndex adds no number to the exclusions.
        if (fTempCompoundInfo && HasAttrCI(a, "ExcludedVarIndex"))
            fTempCompoundInfo->GetExcludedVariants().push_back(
                LenientInt(AttrCI(a, "ExcludedVarIndex")));
    } else if (is("VCS")) {
        fVCS.Read(q, a.ToHash());
    } else if (is("DiagramArea")) {
        auto d = std::make_shared<TSupplierDiagramArea>();
        d->ReadAttributes(a);
        // An area without a name is discarded after reading, and groups are treated the same way
        // below. The name is known only once the attributes have been read, hence the check comes
        // afterwards.
        if (!d->GetName().isEmpty()) fDiagramAreaList->Add(d);
    } else if (is("MSGroup")) {
        auto g = std::make_shared<TSupplierMSGroup>();
        g->ReadAttributes(a);
        if (!g->GetName().isEmpty()) fMSGroupList->Add(g);
    } else if (is("StockLengthExtension")) {
        auto e = std::make_shared<TSupplierStockLengthExtension>();
        e->ReadAttributes(a);
        // Keyed by its stock length, which is how ResolveOrderNumberFully finds the extension for
        // a given length.
        fStockLengthExtensionDict.Add(e->GetStockLength(), e);
    } else {
        // These elements only group others and are created anew when writing. A container with
        // attributes that was not listed here would be recorded as an unrecognised node and
        // written again. A new container in WriteChildren therefore belongs in this list too.
        static const char* const kContainers[] = {"Colors",
                                                  "SubColors",
                                                  "SubColorVariants",
                                                  "Variables",
                                                  "Variants",
                                                  "Connections",
                                                  "DualColorCombinations",
                                                  "ProfileCompoundData",
                                                  "SupplierSystemAttributes",
                                                  "SystemAttributeVariants",
                                                  "NumberOfSelectionsForGroups",
                                                  "MSGroups",
                                                  "DiagramAreas",
                                                  "StockLengthExtensions"};
        for (const char* c : kContainers)
            if (is(c)) return;
        // An unrecognised element is kept with its full path and its attributes; one inside Colors
        // is stored under Supplier, Colors and its own name. An element without attributes is not
        // recorded.
        if (!a.IsEmpty()) fNotAssignableNodes.AddNotAssignableNodeWithAttributes(fNodeStack, a);
    }
}

// ---- writing ----------------------------------------------------------------------------------

void TSupplier::WriteElement(TQuorEventWriter& w) {
    // Attribute names are the file format and must match the names in ReadSupplierAttributes, even
    // where the field is called something else: fEliminateLeadingZeroVIJ, for example, is stored
    // as EliminateLeadingZero. A name changed on one side only would be read back as an
    // unrecognised attribute.
    TAttributeNameValueList a;
    // The key is written twice, as readable text and as base64 of its raw bytes. Reading uses
    // KeyMime alone, so a change made by hand to the readable Key has no effect. Currency, CadPath
    // and ColorKey follow the same scheme.
    a.Add(QStringLiteral("Key"), StoredShortStringToText(fKey));
    a.Add(QStringLiteral("KeyMime"), Mime(fKey.Bytes()));
    a.Add(QStringLiteral("ShortName"), fShortName);
    a.Add(QStringLiteral("Description"), fDescription);
    a.Add(QStringLiteral("Version"), IntToText(fVersion));
    a.Add(QStringLiteral("ExpirationDate"), DateB64(fExpirationDate));
    a.Add(QStringLiteral("Currency"), DosShortStringToText(fCurrency));
    a.Add(QStringLiteral("CurrencyMime"), Mime(fCurrency.Bytes()));
    a.Add(QStringLiteral("IsCustomSupplier"), BoolText(fIsCustomSupplier));
    a.Add(QStringLiteral("IsStandalone"), BoolText(fIsStandalone));
    // Written only if the source had the attribute or a value was set, so that reading and writing
    // alone does not introduce it.
    if (fIsIndependent != TIsIndependentState::notFound)
        a.Add(QStringLiteral("IsIndependent"),
              BoolText(fIsIndependent == TIsIndependentState::isTrue));
    a.Add(QStringLiteral("CadPath"), StoredShortStringToText(fCadPath));
    a.Add(QStringLiteral("CadPathMime"), Mime(fCadPath.Bytes()));
    a.Add(QStringLiteral("HasAlternativeArticles"), BoolText(fHasAlternativeArticles));
    a.Add(QStringLiteral("NameInKKP"), fNameInKKP);
    a.Add(QStringLiteral("DistributorId"), IntToText(fDistributorId));
    a.Add(QStringLiteral("MainLanguage"), IntToText(fMainLanguage));
    a.Add(QStringLiteral("NeedsHigherVersion"), BoolText(fNeedsHigherVersion));
    a.Add(QStringLiteral("ProductID"), IntToText(fProductId));
    a.Add(QStringLiteral("StdClampOrientationsValid"), BoolText(fStdClampOrientationsValid));
    a.Add(QStringLiteral("IsUTF8"), BoolText(fIsUTF8));
    a.Add(QStringLiteral("OnlyUseSupplierColors"), BoolText(fOnlyUseSupplierColors));
    a.Add(QStringLiteral("ShowDefaultHardwareColors"), BoolText(fShowDefaultHardwareColors));
    a.Add(QStringLiteral("ColorKey"), ShortStringToText(fColorKey, false, false));
    a.Add(QStringLiteral("ColorKeyMime"), Mime(fColorKey.Bytes()));
    a.Add(QStringLiteral("DontUseHalfShells"), BoolText(fDontUseHalfShells));
    a.Add(QStringLiteral("IsHardwareSupplier"), BoolText(fIsHardwareSupplier));
    a.Add(QStringLiteral("IsGlassSupplier"), BoolText(fIsGlassSupplier));
    a.Add(QStringLiteral("UseFixedHardwareColorList"), BoolText(fUseFixedHardwareColorList));
    a.Add(QStringLiteral("DateUntilProductIDIsValid"), DateB64(fDateUntilProductIDIsValid));
    a.Add(QStringLiteral("EliminateLeadingZero"), BoolText(fEliminateLeadingZeroVIJ));
    a.Add(QStringLiteral("IsHidden"), BoolText(fIsHidden));
    a.Add(QStringLiteral("OnlyUseDoorHardwareAsTechnicalLike"),
          BoolText(fOnlyUseDoorHardwareAsTechnicalLike));
    a.Add(QStringLiteral("ShowOrderNumberWithColorName"), BoolText(fShowOrderNumberWithColorName));
    a.Add(QStringLiteral("HerstellerFarbenRollen"), BoolText(fHerstellerFarbenRollen));
    a.Add(QStringLiteral("CurrentPriceVariant"), IntToText(fCurrentPriceVariant));
    a.Add(QStringLiteral("CurrentPriceVariantName"), fCurrentPriceVariantName);
    a.Add(QStringLiteral("DualColorDisplayOrder"), IntToText(int(fDualColorDisplayOrder)));
    a.Add(QStringLiteral("ArticleNumberDisplayOption"),
          IntToText(int(fArticleNumberDisplayOption)));
    a.Add(QStringLiteral("WaterRatingErforderlich"), BoolText(fWaterRatingErforderlich));
    a.Add(QStringLiteral("TotalDeduction"), DecimalText(fTotalDeduction, 12));
    a.Add(QStringLiteral("TotalDeductionAnodised"), DecimalText(fTotalDeductionAnodised, 12));
    a.Add(QStringLiteral("IsLaminatedSupplier"), BoolText(fIsLaminatedSupplier));
    a.Add(QStringLiteral("IncreaseUValueForPA"), BoolText(fIncreaseUValueForPA));
    a.Add(QStringLiteral("ColorsPerPriceVariant"), BoolText(fColorsPerPriceVariant));
    a.Add(QStringLiteral("MaterialGroupsDescription"), IntToText(int(fMaterialGroupsDescription)));
    a.Add(QStringLiteral("UseOrderNumberReplacement"), IntToText(int(fUseOrderNumberReplacement)));
    a.Add(QStringLiteral("ReinforcementLengthReference"),
          IntToText(int(fLengthReferenceForReinforcementProfiles)));
    // Has to run before WriteStartElement, which takes the finished attribute list; anything added
    // later would not reach the element.
    fNotAssignableNodes.WriteAttributesToList(a);
    w.WriteStartElement(QStringLiteral("Supplier"), a);
    WriteChildren(w);
    fNotAssignableNodes.WriteNotAssignableNodes(w);
    fVCS.Write(w);
    w.WriteEndElement();
}

// Each block mirrors a branch of ReadChild. Containers are opened only when their collection has
// entries, and attributes kept from reading are appended after the known ones.
void TSupplier::WriteChildren(TQuorEventWriter& w) {
    if (fColors.GetCount() > 0) {
        w.WriteStartElement(QStringLiteral("Colors"));
        for (const auto& item : fColors.Items()) item.second->WriteElement(w);
        w.WriteEndElement();
    }
    if (fVariables.GetCount() > 0) {
        w.WriteStartElement(QStringLiteral("Variables"));
        for (const auto& [i, v] : fVariables.Items()) {
            TAttributeNameValueList a;
            a.Add(QStringLiteral("Index"), IntToText(i));
            a.Add(QStringLiteral("Value"), v);
            w.WriteEmptyElement(QStringLiteral("Variable"), a);
        }
        w.WriteEndElement();
    }
    if (fVariantDataDict.Count() > 0) {
        w.WriteStartElement(QStringLiteral("Variants"));
        for (const auto& [i, d] : fVariantDataDict.Items()) {
            // Variants without content are left out, which can leave an empty Variants element
            // behind. Reading skips that container, so it does no more than take up space in the
            // file.
            if (d->IsEmpty()) continue;
            TAttributeNameValueList a;
            a.Add(QStringLiteral("Index"), IntToText(i));
            a.Add(QStringLiteral("Version"), IntToText(d->fVersion));
            // Variant dates use DateTimeText, paired with ReadDateTimeText, while the dates on the
            // supplier use DateB64 with ReadDateB64. The two formats must not be mixed.
            a.Add(QStringLiteral("PriceLevel"), DateTimeText(d->fPriceLevel));
            a.Add(QStringLiteral("ArticleLevel"), DateTimeText(d->fArticleLevel));
            a.Add(QStringLiteral("DiscountGroupCategory"), IntToText(d->fDiscountGroupCategory));
            a.Add(QStringLiteral("FreeProfileColorsAvailable"),
                  BoolText(d->fFreeProfileColorsAvailable));
            d->fNotAssignableNodes.WriteAttributesToList(a);
            w.WriteEmptyElement(QStringLiteral("SupplierVariantData"), a);
        }
        w.WriteEndElement();
    }
    if (fConnections.GetCount() > 0) {
        w.WriteStartElement(QStringLiteral("Connections"));
        for (const auto& [i, d] : fConnections.Items()) {
            // A connection with neither a corner nor a T text is not written at all. If one of the
            // two is present, just that half is written, with its type and its base64 form.
            if (d->GetCornerConnection().IsEmpty() && d->GetTConnection().IsEmpty()) continue;
            TAttributeNameValueList a;
            a.Add(QStringLiteral("Index"), IntToText(i));
            if (!d->GetCornerConnection().IsEmpty()) {
                a.Add(QStringLiteral("CornerConnection"),
                      ShortStringToText(d->GetCornerConnection(), false, false));
                a.Add(QStringLiteral("CornerConnectionType"),
                      IntToText(d->GetCornerConnectionType()));
                a.Add(QStringLiteral("CornerConnectionMime"),
                      Mime(d->GetCornerConnection().Bytes()));
            }
            if (!d->GetTConnection().IsEmpty()) {
                a.Add(QStringLiteral("TConnection"),
                      ShortStringToText(d->GetTConnection(), false, false));
                a.Add(QStringLiteral("TConnectionType"), IntToText(d->GetTConnectionType()));
                a.Add(QStringLiteral("TConnectionMime"), Mime(d->GetTConnection().Bytes()));
            }
            d->GetNotAssignableNodes().WriteAttributesToList(a);
            w.WriteEmptyElement(QStringLiteral("ConnectionData"), a);
        }
        w.WriteEndElement();
    }
    if (fDualColorCombinationList.Count() > 0) {
        w.WriteStartElement(QStringLiteral("DualColorCombinations"));
        for (const auto& c : fDualColorCombinationList) {
            TAttributeNameValueList a;
            a.Add(QStringLiteral("ColorInside"), IntToText(c->GetColorTypeInside()));
            a.Add(QStringLiteral("ColorOutside"), IntToText(c->GetColorTypeOutside()));
            a.Add(QStringLiteral("TargetColor"), IntToText(c->GetTargetColorType()));
            c->GetNotAssignableNodes().WriteAttributesToList(a);
            w.WriteEmptyElement(QStringLiteral("DualColorCombination"), a);
        }
        w.WriteEndElement();
    }
    if (!fProfileCompoundData.empty()) {
        w.WriteStartElement(QStringLiteral("ProfileCompoundData"));
        for (const auto& c : fProfileCompoundData) {
            TAttributeNameValueList a;
            a.Add(QStringLiteral("ProfileCompound"), IntToText(int(c->GetProfileCompound())));
            a.Add(QStringLiteral("ProfileCompoundDisplayableName"), c->GetDisplayableName());
            a.Add(QStringLiteral("ProfileCompoundEModul"), DecimalText(c->GetEModul(), 12));
            c->GetNotAssignableNodes().WriteAttributesToList(a);
            // Opened as a full element and not as an empty one, because the excluded variants
            // follow as children and ReadChild assigns them to the compound read last.
            w.WriteStartElement(QStringLiteral("ProfileCompoundInfo"), a);
            for (int32_t v : c->GetExcludedVariants())
                w.WriteEmptyElement(
                    QStringLiteral("ProfileCompoundVariant"),
                    TAttributeNameValuePair(QStringLiteral("ExcludedVarIndex"), IntToText(v)));
            w.WriteEndElement();
        }
        w.WriteEndElement();
    }
    if (fSupplierSystemAttributeList.Count() > 0) {
        w.WriteStartElement(QStringLiteral("SupplierSystemAttributes"));
        for (const auto& s : fSupplierSystemAttributeList) {
            TAttributeNameValueList a;
            a.Add(QStringLiteral("SystemID"), IntToText(s->GetSystemID()));
            a.Add(QStringLiteral("SystemAttributeID"), IntToText(s->GetSystemAttributeID()));
            // The description is held as Latin-1 bytes; ReadChild stores it with toLatin1, so the
            // conversion back has to use the same encoding.
            a.Add(QStringLiteral("SystemDescription"),
                  QString::fromLatin1(s->GetDescription().Bytes()));
            a.Add(QStringLiteral("SystemDrawingGUID"), s->GetDrawingGUID());
            w.WriteStartElement(QStringLiteral("SupplierSystemAttribute"), a);
            // Shared by the two selection lists below. The element and attribute names passed in
            // must be the ones ReadChild looks for in its SystemAttributePreselectedAt and
            // SystemAttributeOnlyAt branch.
            auto pairs = [&](const TStSystemAttributeSelectionList& l, const char* element,
                             const char* sysName, const char* attrName) {
                for (int32_t i = 0; i < l.Count(); ++i) {
                    const int16_t sys = l[i].SystemId, attr = l[i].SystemAttributeID;
                    TAttributeNameValueList p;
                    // Ids of 0 or less are omitted: the pair 5 and 0 produces an element with the
                    // system id alone. On reading, AttrCI then supplies an empty text for the
                    // missing id.
                    if (sys > 0) p.Add(QLatin1String(sysName), IntToText(sys));
                    if (attr > 0) p.Add(QLatin1String(attrName), IntToText(attr));
                    w.WriteEmptyElement(QLatin1String(element), p);
                }
            };
            pairs(s->GetPreselectedAt(), "SystemAttributePreselectedAt", "PreselectedAtSystemID",
                  "PreselectedAtSystemAttributeID");
            pairs(s->GetOnlyAt(), "SystemAttributeOnlyAt", "OnlyAtSystemID",
                  "OnlyAtSystemAttributeID");
            if (!s->GetVariantsList().empty()) {
                w.WriteStartElement(QStringLiteral("SystemAttributeVariants"));
                for (int32_t v : s->GetVariantsList())
                    w.WriteEmptyElement(
                        QStringLiteral("SystemAttributeVariant"),
                        TAttributeNameValuePair(QStringLiteral("VarNumber"), IntToText(v)));
                w.WriteEndElement();
            }
            w.WriteEndElement();
        }
        w.WriteEndElement();
    }
    if (fSupplierSystemDict.Count() > 0) {
        w.WriteStartElement(QStringLiteral("NumberOfSelectionsForGroups"));
        for (const auto& [g, s] : fSupplierSystemDict.Items()) {
            const int16_t level = s.LevelID;
            TAttributeNameValueList a;
            a.Add(QStringLiteral("NumberOfSelectionsGroupID"), IntToText(g));
            a.Add(QStringLiteral("NumberOfSelections"), IntToText(int(s.NumberOfSelections)));
            a.Add(QStringLiteral("SystemLevel"), IntToText(level));
            w.WriteEmptyElement(QStringLiteral("NumberOfSelectionsForGroup"), a);
        }
        w.WriteEndElement();
    }
    // The wrapper is written only when there are body order numbers, the same collection that
    // ReadSupplierAttributes empties before a read.
    if (!fOrderNumberGeneration->BodyOrderNumbers().empty()) {
        w.WriteStartElement(QStringLiteral("OrderNumberGeneration"));
        fOrderNumberGeneration->WriteOrderNumberElements(w);
        w.WriteEndElement();
    }
    // The last three collections write themselves, so whether anything appears for an empty one is
    // decided there and not by a count check here.
    fMSGroupList->WriteToXML(w);
    fDiagramAreaList->WriteToXML(w);
    fStockLengthExtensionDict.WriteToXML(w);
}
