/*
 * Holds the rules that turn a supplier colour (body, inside and outside decor, gasket) into an
 * order number, and reads and writes those rules as XML. The rule set keeps a list per rule kind
 * plus built-in "all" rules and one generated rule per colour group, and colours refer to rules by
 * GUID or surface number. Reading goes element by element, with nested elements attached to the
 * rule read just before them. ResolveOrderNumber then takes a text with % placeholders, looks up
 * the colour's rules and fills in their numbers step by step. Surface data and price variant names
 * come from two global hooks that have to be set first.
 */
#include "masterdata/suppliers/st_main.supplier.OrderNumberGeneration.h"

#include <algorithm>

#include "foundation/SBasics.h"
#include "foundation/text/LanguageTr.h"
#include "foundation/text/placeholders.merovan.h"
#include "masterdata/suppliers/SupplierXmlValues.h"
#include "masterdata/suppliers/placeholders.lamination.h"
#include "masterdata/suppliers/st_main.suppliercolors.SubColors.h"
#include "storage/xml/QuorXmlSax.h"

using namespace supplierxml;

// Empty until the program assigns it. Without it surface lookups simply fail, so names come out
// empty, flags come out 0 and no surface type is found.
std::function<bool(int32_t, bool, TSurfaceColorInfo&)> FindSurfaceColorHook;
std::function<std::vector<std::pair<int32_t, QString>>()> PriceVariantNamesHook;

// The result follows the order of the hook's list, not that of the numbers passed in. Numbers the
// hook does not know are dropped silently, so the text can hold fewer names than there are
// numbers.
QString PriceVariantNames(const std::vector<int32_t>& numbers) {
    QString r;
    if (!PriceVariantNamesHook) return r;
    for (const auto& [nr, name] : PriceVariantNamesHook())
        if (std::find(numbers.begin(), numbers.end(), nr) != numbers.end())
            r = JoinWithSeparator(r, name, QStringLiteral(", "));
    return r;
}

namespace ordernumberguids {
// Fixed identities of the built-in rules. Colours and recommendations refer to rules by GUID, so
// changing one of these values would leave stored references to it unresolved.
const TGUID AllBaseBodies = StringToGUID(QStringLiteral("{77454503-01CB-40D0-B0A3-171E372943F5}"));
const TGUID AllGaskets = StringToGUID(QStringLiteral("{E9F7906A-ED58-43FB-B561-A2FCB0B1E659}"));
const TGUID AllDecors = StringToGUID(QStringLiteral("{30B0D94D-1D1D-4C5D-BC9C-01C0CF3F4BC7}"));
const TGUID AllDecorsWithoutColorGroup =
    StringToGUID(QStringLiteral("{872FA8E9-4387-4B9B-8E3D-970C3CE3697F}"));
const TGUID LikeDecorOutside =
    StringToGUID(QStringLiteral("{55AC80CF-E8EB-43BD-8B8A-1C0734E2B2B1}"));
}  // namespace ordernumberguids

namespace {
// The checks run left to right: an id of 0 or less means there is no surface to look up, and
// calling an empty std::function would throw std::bad_function_call.
bool FindSurface(int32_t id, bool ral, TSurfaceColorInfo& info) {
    return id > 0 && FindSurfaceColorHook && FindSurfaceColorHook(id, ral, info);
}
}  // namespace

// ---- rules ------------------------------------------------------------------------------------

void TBaseOrderNumber::SetActiveInVariant(int32_t varNumber, bool active) {
    // Keeps the list free of duplicates, so repeating a call with the same arguments changes
    // nothing. VariantsAreEqual relies on this.
    auto it = std::find(fActiveInVariantList.begin(), fActiveInVariantList.end(), varNumber);
    if (active && it == fActiveInVariantList.end()) fActiveInVariantList.push_back(varNumber);
    if (!active && it != fActiveInVariantList.end()) fActiveInVariantList.erase(it);
}

// An empty list means "active in all variants", not "in none". With the list {2}, variant 5 is
// inactive; once 2 is removed the list is empty and variant 5 counts as active.
bool TBaseOrderNumber::IsActiveInVariant(int32_t varNumber) const {
    return fActiveInVariantList.empty() ||
           std::find(fActiveInVariantList.begin(), fActiveInVariantList.end(), varNumber) !=
               fActiveInVariantList.end();
}

// Copies the GUID as well, so the target takes over the identity of the source and is found under
// the same references.
void TBaseOrderNumber::Assign(const TBaseOrderNumber& s) {
    fOrderNumber = s.fOrderNumber;
    fAlias = s.fAlias;
    fGuid = s.fGuid;
    fColor = s.fColor;
    fActiveInVariantList.clear();
    fNotSelectableInPosProperties = s.fNotSelectableInPosProperties;
    for (int32_t v : s.fActiveInVariantList) SetActiveInVariant(v, true);
}

// Leaves the GUID out; derived classes that care about identity compare it themselves. A null
// argument is never equal.
bool TBaseOrderNumber::Equals(const TBaseOrderNumber* o) const {
    return o && fOrderNumber == o->fOrderNumber && fColor == o->fColor && VariantsAreEqual(*o) &&
           fAlias == o->fAlias;
}

// Compares the lists as sets: with equal sizes and no duplicates, finding each number in the other
// list is enough, so {1, 3} equals {3, 1}. The size check must come first, because
// IsActiveInVariant answers true for everything when the other list is empty.
bool TBaseOrderNumber::VariantsAreEqual(const TBaseOrderNumber& o) const {
    if (fActiveInVariantList.size() != o.fActiveInVariantList.size()) return false;
    for (int32_t v : fActiveInVariantList)
        if (!o.IsActiveInVariant(v)) return false;
    return true;
}

// The empty list is shown as the word for "all", matching IsActiveInVariant.
QString TBaseOrderNumber::GetActiveVariants() const {
    if (fActiveInVariantList.empty()) return TranslateText(QStringLiteral("Alle"), 99, 204321);
    return PriceVariantNames(fActiveInVariantList);
}

// An empty result tells the GetDisplayText methods to fall back to their own text. That also
// happens when an alias consists only of placeholders that are replaced by nothing.
QString TBaseOrderNumber::AliasText() const {
    return fAlias.isEmpty() ? QString() : TMerovanPlaceHolderHandler::ReplacePlaceholders(fAlias);
}

QString TBodyOrderNumber::GetDisplayText() const {
    const QString a = AliasText();
    return a.isEmpty() ? BodyText(fBody) : a;
}
// The source must be a body rule too: the reference cast throws std::bad_cast otherwise, and by
// then the base fields have already been overwritten. The gasket, decor and surface versions work
// the same way.
void TBodyOrderNumber::Assign(const TBaseOrderNumber& s) {
    TBaseOrderNumber::Assign(s);
    const auto& b = dynamic_cast<const TBodyOrderNumber&>(s);
    fBody = b.fBody;
    fBodyDecorPossibilities = b.fBodyDecorPossibilities;
}
// The pointer cast gives null both for a null argument and for another rule kind, so one test
// covers both. The GUID counts here, so two rules with the same content but different identities
// are not equal.
bool TBodyOrderNumber::Equals(const TBaseOrderNumber* o) const {
    const auto* b = dynamic_cast<const TBodyOrderNumber*>(o);
    return b && TBaseOrderNumber::Equals(o) && GetGuid() == b->GetGuid() && fBody == b->fBody &&
           fBodyDecorPossibilities == b->fBodyDecorPossibilities;
}

QString TGasketOrderNumber::GetDisplayText() const {
    const QString a = AliasText();
    return a.isEmpty() ? GasketText(fGasket) : a;
}
// An empty restriction list means the gasket fits all bodies. GUIDs for which the given rule set
// has no body rule are left out of the text; the built-in "all bodies" rule is found and appears
// with its alias.
QString TGasketOrderNumber::GetOnlyAtBodyString(const TSupplierOrderNumberGeneration& rules) const {
    if (fOnlyAtBody.empty()) return TranslateText(QStringLiteral("Alle"), 99, 204321);
    QString r;
    for (const TGUID& g : fOnlyAtBody) {
        IBodyOrderNumberPtr b;
        if (rules.FindBodyOrderNumber(g, b))
            r = JoinWithSeparator(r, b->GetDisplayText(), QStringLiteral(", "));
    }
    return r;
}
void TGasketOrderNumber::Assign(const TBaseOrderNumber& s) {
    TBaseOrderNumber::Assign(s);
    const auto& g = dynamic_cast<const TGasketOrderNumber&>(s);
    fGasket = g.fGasket;
    fOnlyAtBody = g.fOnlyAtBody;
}
bool TGasketOrderNumber::Equals(const TBaseOrderNumber* o) const {
    const auto* g = dynamic_cast<const TGasketOrderNumber*>(o);
    return g && TBaseOrderNumber::Equals(o) && GetGuid() == g->GetGuid() && fGasket == g->fGasket &&
           fOnlyAtBody == g->fOnlyAtBody;
}

void TDecorOrderNumber::Assign(const TBaseOrderNumber& s) {
    TBaseOrderNumber::Assign(s);
    const auto& d = dynamic_cast<const TDecorOrderNumber&>(s);
    fDecorSide = d.fDecorSide;
    fSurfaceType = d.fSurfaceType;
}
// Compares just the three values that the XML stores for a decor rule: side, surface type and
// order number.
bool TDecorOrderNumber::Equals(const TBaseOrderNumber* o) const {
    const auto* d = dynamic_cast<const TDecorOrderNumber*>(o);
    return d && fDecorSide == d->fDecorSide && fSurfaceType == d->fSurfaceType &&
           GetOrderNumber() == d->GetOrderNumber();
}

// The alias wins over the surface. Without one, an id of 0 or less reads as "without", while a
// positive id that cannot be looked up gives an empty text.
QString TSurfaceOrderNumber::GetDisplayText() const {
    const QString a = AliasText();
    if (!a.isEmpty()) return a;
    if (fSurfaceID <= 0) return TranslateText(QStringLiteral("Ohne"), 99, 209873);
    TSurfaceColorInfo info;
    return FindSurface(fSurfaceID, fIsRALColor, info) ? info.Name : QString();
}
// A result of 0 can mean either that the surface has no flag set or that it was not found.
uint8_t TSurfaceOrderNumber::GetSurfaceColorFlag() const {
    TSurfaceColorInfo info;
    return FindSurface(fSurfaceID, fIsRALColor, info) ? info.Flag : 0;
}
void TSurfaceOrderNumber::Assign(const TBaseOrderNumber& s) {
    TBaseOrderNumber::Assign(s);
    const auto& f = dynamic_cast<const TSurfaceOrderNumber&>(s);
    fSurfaceID = f.fSurfaceID;
    fRecommendedBody = f.fRecommendedBody;
    fRecommendedGasket = f.fRecommendedGasket;
    fColorGroup = f.fColorGroup;
    fIsRALColor = f.fIsRALColor;
}
bool TSurfaceOrderNumber::Equals(const TBaseOrderNumber* o) const {
    const auto* f = dynamic_cast<const TSurfaceOrderNumber*>(o);
    return f && fSurfaceID == f->fSurfaceID && fRecommendedBody == f->fRecommendedBody &&
           fRecommendedGasket == f->fRecommendedGasket && GetOrderNumber() == f->GetOrderNumber() &&
           GetGuid() == f->GetGuid() && fIsRALColor == f->fIsRALColor;
}

// ---- the rule set -----------------------------------------------------------------------------

TSupplierOrderNumberGeneration::TSupplierOrderNumberGeneration()
    : fOrderNumberAll(TranslateText(QStringLiteral("Alle"), 5, 486)) {
    // Fills in a built-in rule and returns it with its concrete type, so that it fits the typed
    // member. These rules stay out of the lists, so they are neither written to XML nor compared
    // by Equals nor removed by Clear; the Find methods check for them separately.
    auto pseudo = [&](auto rule, const TGUID& g, const QString& alias, const QString& nr) {
        rule->SetGuid(g);
        rule->SetAlias(alias);
        rule->SetOrderNumber(nr);
        return rule;
    };
    fAllBaseBodies =
        pseudo(std::make_shared<TBodyOrderNumber>(), ordernumberguids::AllBaseBodies,
               TranslateText(QStringLiteral("Alle Grundkörper"), 99, 210984), fOrderNumberAll);
    fAllGaskets =
        pseudo(std::make_shared<TGasketOrderNumber>(), ordernumberguids::AllGaskets,
               TranslateText(QStringLiteral("Alle Dichtungsfarben"), 99, 210985), fOrderNumberAll);
    fAllDecors = pseudo(std::make_shared<TSurfaceOrderNumber>(), ordernumberguids::AllDecors,
                        TranslateText(QStringLiteral("Alle Dekore"), 99, 210986), fOrderNumberAll);
    fAllDecorsWithoutColorGroup = pseudo(
        std::make_shared<TSurfaceOrderNumber>(), ordernumberguids::AllDecorsWithoutColorGroup,
        TranslateText(QStringLiteral("Alle Dekore ohne Farbgruppe"), 99, 210987), fOrderNumberAll);
    // Unlike the other built-in rules, this one carries its own text as order number instead of
    // the shared "all" text, so resolving a decor through it puts that text into the result.
    fLikeDecoroutside =
        pseudo(std::make_shared<TSurfaceOrderNumber>(), ordernumberguids::LikeDecorOutside,
               TranslateText(QStringLiteral("Wie Dekor Außen"), 99, 210988),
               TranslateText(QStringLiteral("Wie Außen"), 99, 211193));
}

// Tests the built-in rule first, then takes the first list entry with the GUID. The output is
// reset at the start, so it is null whenever the result is false.
bool TSupplierOrderNumberGeneration::FindBodyOrderNumber(const TGUID& guid,
                                                         IBodyOrderNumberPtr& rule) const {
    rule = nullptr;
    if (guid == fAllBaseBodies->GetGuid()) rule = fAllBaseBodies;
    for (size_t i = 0; !rule && i < fBodyOrderNumberList.size(); ++i)
        if (fBodyOrderNumberList[i]->GetGuid() == guid) rule = fBodyOrderNumberList[i];
    return rule != nullptr;
}

QString TSupplierOrderNumberGeneration::GetBodyOrderNumberText(const TGUID& guid) const {
    IBodyOrderNumberPtr r;
    return FindBodyOrderNumber(guid, r) ? r->GetDisplayText() : QString();
}

bool TSupplierOrderNumberGeneration::FindGasketOrderNumber(const TGUID& guid,
                                                           IGasketOrderNumberPtr& rule) const {
    rule = nullptr;
    if (guid == fAllGaskets->GetGuid()) rule = fAllGaskets;
    for (size_t i = 0; !rule && i < fGasketOrderNumberList.size(); ++i)
        if (fGasketOrderNumberList[i]->GetGuid() == guid) rule = fGasketOrderNumberList[i];
    return rule != nullptr;
}

QString TSupplierOrderNumberGeneration::GetGasketOrderNumberText(const TGUID& guid) const {
    IGasketOrderNumberPtr r;
    return FindGasketOrderNumber(guid, r) ? r->GetDisplayText() : QString();
}

// Decor rules have no built-in "all" entry, so only the list is searched.
bool TSupplierOrderNumberGeneration::FindDecorOrderNumber(const TGUID& guid,
                                                          IDecorOrderNumberPtr& rule) const {
    rule = nullptr;
    for (const auto& d : fDecorOrderNumberList)
        if (d->GetGuid() == guid) {
            rule = d;
            break;
        }
    return rule != nullptr;
}

// Checks the built-in rules and the generated colour group rules before the list. Colour groups
// are found only if they have already been registered by AddColorGroupRule or
// ColorGroupToDecorDict; this const method does not bring the maps up to date.
bool TSupplierOrderNumberGeneration::FindSurfaceOrderNumberByGuid(
    const TGUID& guid, ISurfaceOrderNumberPtr& rule) const {
    rule = nullptr;
    if (guid == fAllDecors->GetGuid())
        rule = fAllDecors;
    else if (guid == fAllDecorsWithoutColorGroup->GetGuid())
        rule = fAllDecorsWithoutColorGroup;
    else if (auto it = fColorGroupGUIDToDecorDict.find(guid);
             it != fColorGroupGUIDToDecorDict.end())
        rule = it->second;
    else if (guid == fLikeDecoroutside->GetGuid())
        rule = fLikeDecoroutside;
    else
        for (const auto& s : fSurfaceOrderNumberList)
            if (s->GetGuid() == guid) {
                rule = s;
                break;
            }
    return rule != nullptr;
}

// A negative surface number means that the GUID decides, which is how colours reach the built-in
// and colour group rules. From 0 upwards only the number counts and the GUID is ignored; 0 is
// searched for in the list like other numbers.
bool TSupplierOrderNumberGeneration::FindSurfaceOrderNumber(int32_t surfaceId, const TGUID& guid,
                                                            ISurfaceOrderNumberPtr& rule) const {
    if (surfaceId < 0) return FindSurfaceOrderNumberByGuid(guid, rule);
    rule = nullptr;
    for (const auto& s : fSurfaceOrderNumberList)
        if (s->GetSurfaceID() == surfaceId) {
            rule = s;
            break;
        }
    return rule != nullptr;
}

QString TSupplierOrderNumberGeneration::GetSurfaceOrderNumberText(int32_t surfaceId,
                                                                  const TGUID& guid) const {
    ISurfaceOrderNumberPtr r;
    return FindSurfaceOrderNumber(surfaceId, guid, r) ? r->GetDisplayText() : QString();
}

const std::map<QString, ISurfaceOrderNumberPtr>&
TSupplierOrderNumberGeneration::ColorGroupToDecorDict() {
    // Brings both maps in line with the surface rules before handing them out. With surfaces in
    // groups A, A and B and maps holding A and C, C is removed, B is added with a new GUID, and A
    // keeps its rule and GUID so that references to it stay valid.
    RemoveUnusedColorGroups();
    for (const auto& s : fSurfaceOrderNumberList)
        if (!s->GetColorGroup().isEmpty() && !fColorGroupToDecorDict.count(s->GetColorGroup()))
            AddColorGroupRule(s->GetColorGroup(), CreateGUID());
    return fColorGroupToDecorDict;
}

void TSupplierOrderNumberGeneration::AddColorGroupRule(const QString& group, const TGUID& guid) {
    // The first registration of a group wins. A GUID read from XML therefore has to be registered
    // before ColorGroupToDecorDict would create a random one for the same group.
    if (group.isEmpty() || fColorGroupToDecorDict.count(group)) return;
    auto r = std::make_shared<TSurfaceOrderNumber>();
    r->SetGuid(guid);
    r->SetAlias(TranslateText(QStringLiteral("Alle Dekore aus Farbgruppe #"), 99, 210983, group));
    r->SetOrderNumber(fOrderNumberAll);
    r->SetColorGroup(group);
    // Both maps hold the same rule object, one keyed by name and one by GUID, and have to be
    // changed together.
    fColorGroupToDecorDict[group] = r;
    fColorGroupGUIDToDecorDict[guid] = r;
}

void TSupplierOrderNumberGeneration::RemoveUnusedColorGroups() {
    for (auto it = fColorGroupToDecorDict.begin(); it != fColorGroupToDecorDict.end();) {
        const bool used =
            std::any_of(fSurfaceOrderNumberList.begin(), fSurfaceOrderNumberList.end(),
                        [&](const auto& s) { return s->GetColorGroup() == it->first; });
        if (used) {
            ++it;
            continue;
        }
        // The GUID entry goes first, because its key is read from the rule that the next line
        // releases from the name map. That erase returns the following iterator, which is why the
        // loop header does not advance.
        fColorGroupGUIDToDecorDict.erase(it->second->GetGuid());
        it = fColorGroupToDecorDict.erase(it);
    }
}

// The source is not const because its colour group maps are refreshed while they are copied.
void TSupplierOrderNumberGeneration::Assign(TSupplierOrderNumberGeneration& o) {
    if (&o == this) return;
    fBodyOrderNumberList = o.fBodyOrderNumberList;
    fGasketOrderNumberList = o.fGasketOrderNumberList;
    fDecorOrderNumberList = o.fDecorOrderNumberList;
    fSurfaceOrderNumberList = o.fSurfaceOrderNumberList;
    AssignColorGroupDicts(o);
}

void TSupplierOrderNumberGeneration::AssignColorGroupDicts(TSupplierOrderNumberGeneration& o) {
    for (const auto& [group, rule] : o.ColorGroupToDecorDict()) {
        // Each group rule is cloned, so the two rule sets do not share these objects, and one
        // clone goes into both maps. The static cast relies on AddColorGroupRule creating nothing
        // but TSurfaceOrderNumber objects for these maps.
        auto c = std::static_pointer_cast<TSurfaceOrderNumber>(rule->Clone());
        fColorGroupToDecorDict[group] = c;
        fColorGroupGUIDToDecorDict[c->GetGuid()] = c;
    }
}

// The built-in rules survive, so lookups by their GUIDs still work on an emptied rule set.
void TSupplierOrderNumberGeneration::Clear() {
    fBodyOrderNumberList.clear();
    fGasketOrderNumberList.clear();
    fDecorOrderNumberList.clear();
    fSurfaceOrderNumberList.clear();
    fColorGroupToDecorDict.clear();
    fColorGroupGUIDToDecorDict.clear();
}

namespace {
// Compares position by position, so the same rules in a different order are not equal.
template <class L>
bool ListsEqual(const L& a, const L& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (!a[i]->Equals(b[i].get())) return false;
    return true;
}
}  // namespace

bool TSupplierOrderNumberGeneration::Equals(const TSupplierOrderNumberGeneration* o) const {
    if (!o) return false;
    // Compares all sizes up front, so that a differing count in a later list is noticed before
    // rules are compared one by one. The colour group maps take no part in the comparison.
    if (fBodyOrderNumberList.size() != o->fBodyOrderNumberList.size() ||
        fGasketOrderNumberList.size() != o->fGasketOrderNumberList.size() ||
        fDecorOrderNumberList.size() != o->fDecorOrderNumberList.size() ||
        fSurfaceOrderNumberList.size() != o->fSurfaceOrderNumberList.size())
        return false;
    return ListsEqual(fBodyOrderNumberList, o->fBodyOrderNumberList) &&
           ListsEqual(fGasketOrderNumberList, o->fGasketOrderNumberList) &&
           ListsEqual(fDecorOrderNumberList, o->fDecorOrderNumberList) &&
           ListsEqual(fSurfaceOrderNumberList, o->fSurfaceOrderNumberList);
}

// Lists the elements that ReadOrderNumberElement evaluates. Wrapper elements such as
// BodyOrderNumbers carry no data and are not in it. A new element needs an entry here as well as a
// branch there.
bool TSupplierOrderNumberGeneration::IsValidReadTag(const QString& q) {
    static const char* const kTags[] = {
        "BodyOrderNumber", "GasketOrderNumber", "DecorOrderNumber", "SurfaceOrderNumber",
        "ActiveInVariant", "GasketOnlyAtBody",  "ColorGroupToGUID"};
    for (const char* t : kTags)
        if (NameIs(q, t)) return true;
    return false;
}

// ---- XML --------------------------------------------------------------------------------------

void TSupplierOrderNumberGeneration::ReadOrderNumberElement(const QString& q,
                                                            const TStringDictionary& attrs) {
    auto is = [&](const char* n) { return NameIs(q, n); };
    // Handles the attributes shared by the rule kinds. Each branch tries its own attributes first
    // and passes on the rest; names unknown to both are ignored.
    auto base = [&](TBaseOrderNumber& r, const QString& n, const QString& v) {
        if (SameXmlName(n, u"GUID"))
            r.SetGuid(ReadGuid(v));
        else if (SameXmlName(n, u"Alias"))
            r.SetAlias(v);
        else if (SameXmlName(n, u"Color"))
            r.SetColor(LenientInt(v));
        else if (SameXmlName(n, u"OrderNumber"))
            r.SetOrderNumber(v);
        else if (SameXmlName(n, u"NotSelectableInPosProperties"))
            r.SetNotSelectableInPosProperties(LenientBool(v));
    };
    if (is("BodyOrderNumber")) {
        auto r = std::make_shared<TBodyOrderNumber>();
        for (const auto& [n, v] : attrs) {
            if (SameXmlName(n, u"Body"))
                r->SetBody(TBody(uint8_t(LenientInt(v))));
            else if (SameXmlName(n, u"BodyDecorPossibilities"))
                r->SetBodyDecorPossibilities(TBodyDecorPossibilities(uint8_t(LenientInt(v))));
            else
                base(*r, n, v);
        }
        fBodyOrderNumberList.push_back(r);
        // Remembers the rule so that the ActiveInVariant elements nested in it, which arrive as
        // separate calls, can be added to it. This works only if elements are passed in document
        // order.
        fLastOrderNumber = r;
    } else if (is("GasketOrderNumber")) {
        auto r = std::make_shared<TGasketOrderNumber>();
        for (const auto& [n, v] : attrs) {
            if (SameXmlName(n, u"Gasket"))
                r->SetGasket(TGasket(uint8_t(LenientInt(v))));
            else
                base(*r, n, v);
        }
        fGasketOrderNumberList.push_back(r);
        fLastOrderNumber = r;
    } else if (is("DecorOrderNumber")) {
        auto r = std::make_shared<TDecorOrderNumber>();
        for (const auto& [n, v] : attrs) {
            if (SameXmlName(n, u"DecorSide"))
                r->SetDecorSide(TDecorSide(uint8_t(LenientInt(v))));
            else if (SameXmlName(n, u"SurfaceType"))
                r->SetSurfaceType(TSurfaceType(uint8_t(LenientInt(v))));
            else if (SameXmlName(n, u"OrderNumber"))
                r->SetOrderNumber(v);
        }
        fDecorOrderNumberList.push_back(r);
    } else if (is("SurfaceOrderNumber")) {
        auto r = std::make_shared<TSurfaceOrderNumber>();
        for (const auto& [n, v] : attrs) {
            if (SameXmlName(n, u"SurfaceID"))
                r->SetSurfaceID(LenientInt(v));
            else if (SameXmlName(n, u"RecommendedBody"))
                r->SetRecommendedBody(ReadGuid(v));
            else if (SameXmlName(n, u"RecommendedGasket"))
                r->SetRecommendedGasket(ReadGuid(v));
            else if (SameXmlName(n, u"ColorGroup"))
                r->SetColorGroup(v);
            else if (SameXmlName(n, u"IsRALColor"))
                r->SetIsRALColor(LenientBool(v));
            else
                base(*r, n, v);
        }
        // A surface rule without a GUID gets a new one, so that it can be referenced and does not
        // match a lookup for the empty GUID.
        if (IsEmptyGuid(r->GetGuid())) r->SetGuid(CreateGUID());
        fSurfaceOrderNumberList.push_back(r);
        fLastOrderNumber = r;
    } else if (is("ActiveInVariant")) {
        const int i = attrs.IndexOfCI(QStringLiteral("VarNumber"));
        // Skips the element if no rule has been read yet or the number is missing or empty. Since
        // an empty list means "all variants", the first number added narrows the rule to that
        // single variant.
        if (fLastOrderNumber && i >= 0 && !attrs.At(i).second.isEmpty())
            fLastOrderNumber->SetActiveInVariant(LenientInt(attrs.At(i).second), true);
    } else if (is("GasketOnlyAtBody")) {
        const int i = attrs.IndexOfCI(QStringLiteral("OnlyAtBodyGUID"));
        // The cast gives null if there is no last rule or if it is not a gasket rule, so a
        // misplaced element is ignored.
        auto* g = dynamic_cast<TGasketOrderNumber*>(fLastOrderNumber.get());
        if (g && i >= 0 && !attrs.At(i).second.isEmpty())
            g->GetOnlyAtBody().push_back(ReadGuid(attrs.At(i).second));
    } else if (is("ColorGroupToGUID")) {
        const int gi = attrs.IndexOfCI(QStringLiteral("ColorGroup"));
        const int ui = attrs.IndexOfCI(QStringLiteral("GUID"));
        // Restores the stored GUID of a group, so that colours referring to the group still find
        // it after loading. A missing group name becomes an empty one, which AddColorGroupRule
        // ignores.
        AddColorGroupRule(gi >= 0 ? attrs.At(gi).second : QString(),
                          ui >= 0 ? ReadGuid(attrs.At(ui).second) : GUID_NULL);
    }
}

namespace {
void WriteVariants(TQuorEventWriter& w, const TBaseOrderNumber& r) {
    // Writing nothing for an empty list is enough, because a rule read without such elements is
    // again active in all variants.
    if (r.GetActiveInVariantList().empty()) return;
    w.WriteStartElement(QStringLiteral("ActiveInVariants"));
    for (int32_t v : r.GetActiveInVariantList())
        w.WriteEmptyElement(QStringLiteral("ActiveInVariant"),
                            TAttributeNameValuePair(QStringLiteral("VarNumber"), IntToText(v)));
    w.WriteEndElement();
}
}  // namespace

// The element and attribute names must match those in ReadOrderNumberElement. Wrappers for the
// four rule lists are left out when a list is empty, while ColorGroupToGUIDs is written in each
// case.
void TSupplierOrderNumberGeneration::WriteOrderNumberElements(TQuorEventWriter& w) {
    if (!fBodyOrderNumberList.empty()) {
        w.WriteStartElement(QStringLiteral("BodyOrderNumbers"));
        for (const auto& r : fBodyOrderNumberList) {
            TAttributeNameValueList a;
            a.Add(QStringLiteral("GUID"), GuidText(r->GetGuid()));
            a.Add(QStringLiteral("Body"), IntToText(int(r->GetBody())));
            a.Add(QStringLiteral("Alias"), r->GetAlias());
            a.Add(QStringLiteral("Color"), IntToText(r->GetColor()));
            a.Add(QStringLiteral("BodyDecorPossibilities"),
                  IntToText(int(r->GetBodyDecorPossibilities())));
            a.Add(QStringLiteral("OrderNumber"), r->GetOrderNumber());
            a.Add(QStringLiteral("NotSelectableInPosProperties"),
                  BoolText(r->GetNotSelectableInPosProperties()));
            // The element stays open so that variants, and for gaskets the permitted bodies, are
            // nested inside it. The reader attaches them to the rule whose start it saw last.
            w.WriteStartElement(QStringLiteral("BodyOrderNumber"), a);
            WriteVariants(w, *r);
            w.WriteEndElement();
        }
        w.WriteEndElement();
    }
    if (!fGasketOrderNumberList.empty()) {
        w.WriteStartElement(QStringLiteral("GasketOrderNumbers"));
        for (const auto& r : fGasketOrderNumberList) {
            TAttributeNameValueList a;
            a.Add(QStringLiteral("GUID"), GuidText(r->GetGuid()));
            a.Add(QStringLiteral("Gasket"), IntToText(int(r->GetGasket())));
            a.Add(QStringLiteral("Alias"), r->GetAlias());
            a.Add(QStringLiteral("Color"), IntToText(r->GetColor()));
            a.Add(QStringLiteral("OrderNumber"), r->GetOrderNumber());
            a.Add(QStringLiteral("NotSelectableInPosProperties"),
                  BoolText(r->GetNotSelectableInPosProperties()));
            w.WriteStartElement(QStringLiteral("GasketOrderNumber"), a);
            WriteVariants(w, *r);
            if (!r->GetOnlyAtBody().empty()) {
                w.WriteStartElement(QStringLiteral("GasketOnlyAtBodies"));
                for (const TGUID& g : r->GetOnlyAtBody())
                    w.WriteEmptyElement(
                        QStringLiteral("GasketOnlyAtBody"),
                        TAttributeNameValuePair(QStringLiteral("OnlyAtBodyGUID"), GuidText(g)));
                w.WriteEndElement();
            }
            w.WriteEndElement();
        }
        w.WriteEndElement();
    }
    if (!fDecorOrderNumberList.empty()) {
        w.WriteStartElement(QStringLiteral("DecorOrderNumbers"));
        for (const auto& r : fDecorOrderNumberList) {
            TAttributeNameValueList a;
            a.Add(QStringLiteral("DecorSide"), IntToText(int(r->GetDecorSide())));
            a.Add(QStringLiteral("SurfaceType"), IntToText(int(r->GetSurfaceType())));
            a.Add(QStringLiteral("OrderNumber"), r->GetOrderNumber());
            w.WriteEmptyElement(QStringLiteral("DecorOrderNumber"), a);
        }
        w.WriteEndElement();
    }
    if (!fSurfaceOrderNumberList.empty()) {
        w.WriteStartElement(QStringLiteral("SurfaceOrderNumbers"));
        for (const auto& r : fSurfaceOrderNumberList) {
            TAttributeNameValueList a;
            a.Add(QStringLiteral("SurfaceID"), IntToText(r->GetSurfaceID()));
            a.Add(QStringLiteral("Alias"), r->GetAlias());
            a.Add(QStringLiteral("Color"), IntToText(r->GetColor()));
            a.Add(QStringLiteral("RecommendedBody"), GuidText(r->GetRecommendedBody()));
            a.Add(QStringLiteral("RecommendedGasket"), GuidText(r->GetRecommendedGasket()));
            a.Add(QStringLiteral("OrderNumber"), r->GetOrderNumber());
            a.Add(QStringLiteral("ColorGroup"), r->GetColorGroup());
            a.Add(QStringLiteral("GUID"), GuidText(r->GetGuid()));
            a.Add(QStringLiteral("IsRALColor"), BoolText(r->GetIsRALColor()));
            w.WriteStartElement(QStringLiteral("SurfaceOrderNumber"), a);
            WriteVariants(w, *r);
            w.WriteEndElement();
        }
        w.WriteEndElement();
    }
    w.WriteStartElement(QStringLiteral("ColorGroupToGUIDs"));
    // Going through ColorGroupToDecorDict instead of the map itself drops unused groups and gives
    // new ones a GUID before saving, so that the stored GUIDs belong to the groups in use. This is
    // also why writing is not const.
    for (const auto& [group, rule] : ColorGroupToDecorDict()) {
        TAttributeNameValueList a;
        a.Add(QStringLiteral("ColorGroup"), group);
        a.Add(QStringLiteral("GUID"), GuidText(rule->GetGuid()));
        w.WriteEmptyElement(QStringLiteral("ColorGroupToGUID"), a);
    }
    w.WriteEndElement();
}

// ---- resolution -------------------------------------------------------------------------------

QString TSupplierOrderNumberGeneration::ResolveRuleOrderNumber(
    const TBaseOrderNumber& rule, const IKfmPlaceholderReplacements* replacements) {
    // A replacement registered for the rule's GUID takes precedence and is cut to 20 characters:
    // one of 25 characters loses its last five. The rule's own number is returned at full length.
    QString r;
    if (replacements && replacements->TryGetReplacement(rule.GetGuid(), r)) return r.left(20);
    return rule.GetOrderNumber();
}

QString TSupplierOrderNumberGeneration::ResolveOrderNumber(
    const ISupplierSubColorPtr& color, const QString& orderNumber,
    const IKfmPlaceholderReplacements* repl, const QString& stockLengthExtension) const {
    auto replace = [](QString& s, const char* ph, const QString& by) {
        s.replace(QLatin1String(ph), by, Qt::CaseSensitive);
    };
    // Lamination placeholders and %SL need no colour, so they are handled before the null check.
    // Without a colour the other placeholders stay in the text.
    QString result = ReplaceLaminationPlaceholders(orderNumber);
    if (result.contains(QLatin1String("%SL"))) replace(result, "%SL", stockLengthExtension);
    if (!color) return result;
    // Has to run before the steps below, because the colour's own number may itself contain
    // placeholders. With "%ON-%BO", colour number "A%FI", body number "7" and inside number "12",
    // the text becomes "A%FI-%BO", then "A%FI-7", then "A12-7".
    if (result.contains(QLatin1String("%ON")))
        replace(result, "%ON", ReplaceLaminationPlaceholders(color->GetOrderNumber()));
    IBodyOrderNumberPtr body;
    // If no rule is found, %BO stays visible in the result; %FI, %FO and %GA behave the same way.
    if (FindBodyOrderNumber(color->GetBody(), body))
        replace(result, "%BO", ResolveRuleOrderNumber(*body, repl));
    const int32_t i = color->GetDecorInside(), o = color->GetDecorOutside();
    ISurfaceOrderNumberPtr inside;
    if (FindSurfaceOrderNumber(i, color->GetDecorInsideGUID(), inside)) {
        replace(result, "%FI", ResolveRuleOrderNumber(*inside, repl));
        // %FL is one number for the whole decor. The inside supplies it if both sides have the
        // same number or only the inside has a decor, such as 5/5 or 5/0. Each replacement covers
        // all occurrences, so the first step that applies settles %FL and later ones find nothing.
        if (i == o || (i > 0 && o == 0)) replace(result, "%FL", inside->GetOrderNumber());
    }
    ISurfaceOrderNumberPtr outside;
    if (FindSurfaceOrderNumber(o, color->GetDecorOutsideGUID(), outside)) {
        replace(result, "%FO", ResolveRuleOrderNumber(*outside, repl));
        // Covers a decor on the outside only, such as 0/5.
        if (i == 0 && o > 0) replace(result, "%FL", ResolveRuleOrderNumber(*outside, repl));
    }
    IGasketOrderNumberPtr gasket;
    if (FindGasketOrderNumber(color->GetGasket(), gasket))
        replace(result, "%GA", ResolveRuleOrderNumber(*gasket, repl));
    // Catches a %FL that is still there with differing sides, such as 5/7, and marks it as a
    // custom product. It also applies to 5/0 or 0/5 if no rule was found for the decorated side,
    // so it must stay after both decor steps.
    if (i != o)
        replace(result, "%FL", TranslateText(QStringLiteral("_Sonderanfertigung"), 99, 210418));
    // Unlike the other placeholders, %FS disappears from the text when no decor rule matches,
    // because the lookup then returns an empty string.
    replace(result, "%FS", GetDecorSideOrderNumber(color, repl));
    return result;
}

QString TSupplierOrderNumberGeneration::GetDecorSideOrderNumber(
    const ISupplierSubColorPtr& color, const IKfmPlaceholderReplacements* repl) const {
    if (!color) return QString();
    const int32_t i = color->GetDecorInside(), o = color->GetDecorOutside();
    // Only numbers from 1 upwards count as a decor here. Pairs such as 0/0, or those with a
    // negative number that refers to a rule by GUID, keep the side Without.
    TDecorSide side = TDecorSide::Without;
    if (i >= 1 && o == 0)
        side = TDecorSide::Inside;
    else if (i == 0 && o >= 1)
        side = TDecorSide::Outside;
    else if (i >= 1 && o >= 1)
        side = TDecorSide::Both;
    uint8_t type = uint8_t(TSurfaceType::Without);
    // Goes through the rule to get the surface number and its RAL flag, then asks the hook for the
    // type. If either step fails, t keeps its previous value.
    auto typeOf = [&](int32_t nr, const TGUID& g, uint8_t& t) {
        ISurfaceOrderNumberPtr r;
        TSurfaceColorInfo info;
        if (FindSurfaceOrderNumber(nr, g, r) &&
            FindSurface(r->GetSurfaceID(), r->GetIsRALColor(), info))
            t = info.SurfaceType;
    };
    if (side == TDecorSide::Inside || side == TDecorSide::Both)
        typeOf(i, color->GetDecorInsideGUID(), type);
    // With decor on both sides, paint on the inside decides the type and the outside is not looked
    // at. Otherwise the outside type replaces the inside one, so paint on either side wins; if the
    // outside type cannot be found, the inside type remains.
    if (side == TDecorSide::Outside ||
        (side == TDecorSide::Both && type != uint8_t(TSurfaceType::Paint)))
        typeOf(o, color->GetDecorOutsideGUID(), type);
    // The first rule matching both side and type wins, so list order matters if there are
    // duplicates. A rule with Without for both values also serves colours that have no decor. The
    // types are compared as plain numbers because the hook delivers a number, not the enum.
    for (const auto& d : fDecorOrderNumberList)
        if (d->GetDecorSide() == side && uint8_t(d->GetSurfaceType()) == type)
            return ResolveRuleOrderNumber(*d, repl);
    return QString();
}
