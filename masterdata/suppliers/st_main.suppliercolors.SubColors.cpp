/*
 * Models one selectable colour of a supplier colour, and the ordered list that holds such entries.
 * A sub colour either carries free text and a manually kept variant list, or refers to
 * order-number rules of its supplier (decor inside, decor outside, body, gasket), in which case
 * description and variants are derived from those rules on demand. The supplier is held weakly and
 * locked for each lookup, so results depend on the supplier still being alive. Attributes pass
 * through ReadAttributes into the fields and back out through WriteElement, with unrecognised ones
 * carried along. The list adds a name lookup beside the items, which must be changed together with
 * them.
 */
#include "masterdata/suppliers/st_main.suppliercolors.SubColors.h"

#include <algorithm>

#include "foundation/Basics.h"
#include "foundation/SBasics.h"
#include "foundation/text/LanguageTr.h"
#include "masterdata/suppliers/SupplierXmlValues.h"
#include "masterdata/suppliers/st_main.supplier.OrderNumberGeneration.h"
#include "storage/xml/QuorXmlSax.h"

using namespace supplierxml;

TSupplierSubColor::TSupplierSubColor() = default;

QString TSupplierSubColor::GetColorName() const { return DosShortStringToText(fColor.Bez()); }

void TSupplierSubColor::SetColorName(const QString& v) {
    fColor.SetBez(ShortString<16>(v.toUtf8()));
}

// Keeps the list free of duplicates: adding a present number or removing an absent one does
// nothing. For a sub colour with rule references the edit lasts only until RecalcAvailableVariants
// next reaches the supplier's rules, because that rebuilds the list from scratch.
void TSupplierSubColor::SetAvailableInVariant(int32_t nr, bool available) {
    auto it = std::find(fAvailableVariantList.begin(), fAvailableVariantList.end(), nr);
    if (available && it == fAvailableVariantList.end()) fAvailableVariantList.push_back(nr);
    if (!available && it != fAvailableVariantList.end()) fAvailableVariantList.erase(it);
}

// An empty list has two meanings, told apart by fNoValidVariants. If the flag is set, the rules
// exclude one another and no variant matches; if it is clear, nothing restricts the sub colour and
// the answer is true for whatever number is asked.
bool TSupplierSubColor::IsAvailableInVariant(int32_t nr) {
    RecalcAvailableVariants();
    if (!fAvailableVariantList.empty() || fNoValidVariants)
        return std::find(fAvailableVariantList.begin(), fAvailableVariantList.end(), nr) !=
               fAvailableVariantList.end();
    return true;
}

// Hands out a reference to the member, whose content changes with the next recalculation. Callers
// that go on using this object while they iterate need a copy.
const std::vector<int32_t>& TSupplierSubColor::GetAvailableVariantList() {
    RecalcAvailableVariants();
    return fAvailableVariantList;
}

bool TSupplierSubColor::HasRuleReferences() const {
    return !IsEmptyGuid(fGasket) || !IsEmptyGuid(fBody) || fDecorInside >= 1 || fDecorOutSide >= 1;
}

// Compares just the rule references, so two entries with different names, RGB values or order
// numbers still count as duplicates when they point to the same decors, body and gasket.
bool TSupplierSubColor::CheckIsDuplicate(const TSupplierSubColor& o) const {
    return fGasket == o.fGasket && fDecorInside == o.fDecorInside &&
           fDecorOutSide == o.fDecorOutSide && fDecorInsideGUID == o.fDecorInsideGUID &&
           fDecorOutSideGUID == o.fDecorOutSideGUID && fBody == o.fBody;
}

// Intersects the variant lists of the referenced rules. With {1,2,3} from the inside decor and
// {2,3,5} from the outside decor the result is {2,3}; a gasket rule with {5} then empties it and
// sets fNoValidVariants. A rule with an empty list sets no limit and is passed over.
void TSupplierSubColor::RecalcAvailableVariants() {
    const bool refersToRules =
        !IsEmptyGuid(fGasket) || !IsEmptyGuid(fBody) || fDecorInside != 0 || fDecorOutSide != 0;
    // Without references the manually set list is the real data and must not be cleared.
    if (!refersToRules) return;
    // The locked pointer has to outlive the raw rules pointer taken from it, so it stays in scope
    // to the end of the method.
    const IStammXmlEntryPtr supplier = fSupplier.lock();
    TSupplierOrderNumberGeneration* rules = OrderNumberRulesOf(supplier.get());
    // With no supplier or no rules to ask, the last known list stays as it is.
    if (!rules) return;
    fAvailableVariantList.clear();
    // Needed because an empty result list alone is ambiguous: before the first restricting rule it
    // means "no limit yet", after a failed intersection it means "nothing left". Without the flag,
    // the next rule would refill the list and hide the conflict.
    bool notEmpty = true;
    auto meet = [&](const TBaseOrderNumber* rule) {
        if (!notEmpty || !rule) return;
        const auto& theirs = rule->GetActiveInVariantList();
        if (!theirs.empty()) {
            if (fAvailableVariantList.empty()) {
                fAvailableVariantList = theirs;
            } else {
                // Runs from the back so that erasing an element does not shift those still to be
                // checked. The decrement sits in the condition because i is unsigned and cannot
                // fall below zero.
                for (size_t i = fAvailableVariantList.size(); i-- > 0;)
                    if (std::find(theirs.begin(), theirs.end(), fAvailableVariantList[i]) ==
                        theirs.end())
                        fAvailableVariantList.erase(fAvailableVariantList.begin() + i);
            }
            notEmpty = !fAvailableVariantList.empty();
        }
    };
    ISurfaceOrderNumberPtr in, out;
    IGasketOrderNumberPtr gasket;
    IBodyOrderNumberPtr body;
    // A reference that finds no rule takes no part in the intersection.
    if (rules->FindSurfaceOrderNumber(fDecorInside, fDecorInsideGUID, in)) meet(in.get());
    if (rules->FindSurfaceOrderNumber(fDecorOutSide, fDecorOutSideGUID, out)) meet(out.get());
    if (rules->FindGasketOrderNumber(fGasket, gasket)) meet(gasket.get());
    if (rules->FindBodyOrderNumber(fBody, body)) meet(body.get());
    fNoValidVariants = !notEmpty;
}

// Returns the stored text when there are no rule references. Otherwise the text is composed from
// the rules: surfaces first, then the gasket; when neither surface yields a text, body and gasket
// are named instead. References without reachable rules give an empty string.
QString TSupplierSubColor::GetDescriptionText() const {
    if (!HasRuleReferences()) return fDescription;
    const IStammXmlEntryPtr supplier = fSupplier.lock();
    TSupplierOrderNumberGeneration* rules = OrderNumberRulesOf(supplier.get());
    if (!rules) return QString();
    QString inside, outside;
    ISurfaceOrderNumberPtr r;
    // The number is tested before the lookup, and r is read only after a successful find, so the
    // one pointer can serve both sides.
    if (fDecorInside > 0 && rules->FindSurfaceOrderNumber(fDecorInside, fDecorInsideGUID, r))
        inside = TranslateText(QStringLiteral("Innen: #"), 99, 209264, r->GetDisplayText());
    if (fDecorOutSide > 0 && rules->FindSurfaceOrderNumber(fDecorOutSide, fDecorOutSideGUID, r))
        outside = TranslateText(QStringLiteral("Außen: #"), 99, 209265, r->GetDisplayText());
    const QString gasket = rules->GetGasketOrderNumberText(fGasket);
    if (!inside.isEmpty() || !outside.isEmpty())
        return JoinWithSeparator(
            JoinWithSeparator(inside, outside, QStringLiteral(" / ")),
            TranslateText(QStringLiteral("Dichtungsfarbe: #"), 99, 209266, gasket),
            QStringLiteral(" / "));
    return TranslateText(QStringLiteral("Grundkörper: # / Dichtungsfarbe: #"), 99, 209267,
                         rules->GetBodyOrderNumberText(fBody), gasket);
}

ISupplierSubColorPtr TSupplierSubColor::clone() {
    auto c = std::make_shared<TSupplierSubColor>();
    c->assign(*this);
    return c;
}

// The source is not const because reading its variant list may recalculate it. Sub-objects are not
// shared, but both entries refer to the same supplier afterwards. Attributes that ReadAttributes
// did not recognise are not taken over here.
void TSupplierSubColor::assign(TSupplierSubColor& s) {
    if (&s == this) return;
    fColor = s.fColor;
    fRgbValue = s.fRgbValue;
    fIsRGBValueValid = s.fIsRGBValueValid;
    fColorUsage = s.fColorUsage;
    if (!HasRuleReferences()) fDescription = s.GetDescriptionText();
    fBody = s.fBody;
    fDecorInside = s.fDecorInside;
    fDecorOutSide = s.fDecorOutSide;
    fDecorInsideGUID = s.fDecorInsideGUID;
    fDecorOutSideGUID = s.fDecorOutSideGUID;
    fGasket = s.fGasket;
    fOrderNumber = s.fOrderNumber;
    fAvailableVariantList = s.GetAvailableVariantList();
    fSupplier = s.fSupplier;
    fIsAutoGenerated = s.fIsAutoGenerated;
}

// Compares the effective description and variants rather than the stored fields, so both objects
// may recalculate their lists during the comparison.
bool TSupplierSubColor::Equals(TSupplierSubColor& o) {
    return GetColorType() == o.GetColorType() && GetColorName() == o.GetColorName() &&
           fRgbValue == o.fRgbValue && fIsRGBValueValid == o.fIsRGBValueValid &&
           fColorUsage == o.fColorUsage && GetDescriptionText() == o.GetDescriptionText() &&
           fBody == o.fBody && fDecorInside == o.fDecorInside && fDecorOutSide == o.fDecorOutSide &&
           fGasket == o.fGasket && fOrderNumber == o.fOrderNumber &&
           fIsAutoGenerated == o.fIsAutoGenerated && VariantsAreEqual(o);
}

// Compares the lists as sets: with equal sizes and no duplicates, finding each of this object's
// numbers in the other is enough, so {1,2} equals {2,1}.
bool TSupplierSubColor::VariantsAreEqual(TSupplierSubColor& o) {
    // A copy, because IsAvailableInVariant recalculates; if both sides were the same object, a
    // reference would change under the loop.
    const std::vector<int32_t> mine = GetAvailableVariantList();
    if (mine.size() != o.GetAvailableVariantList().size()) return false;
    for (int32_t v : mine)
        if (!o.IsAvailableInVariant(v)) return false;
    return true;
}

QString TSupplierSubColor::GetAvailableVariants() {
    RecalcAvailableVariants();
    // Must be tested before the empty list, since "none" and "all" both leave the list empty.
    if (fNoValidVariants) return TranslateText(QStringLiteral("Keine"), 99, 209942);
    if (!fAvailableVariantList.empty()) return PriceVariantNames(fAvailableVariantList);
    return TranslateText(QStringLiteral("Alle"), 99, 204321);
}

void TSupplierSubColor::ReadAttributes(const TStringDictionary& attributes) {
    for (const auto& [n, v] : attributes) {
        // The init-capture gives the key a name of its own, as a structured binding cannot be
        // captured directly before C++20.
        auto is = [&key = n](const char* name) { return NameIs(key, name); };
        if (is("ColorType"))
            SetColorType(CheckedSmallInt(n, v));
        else if (is("ColorName"))
            SetColorName(v);
        else if (is("RGBColor"))
            fRgbValue = LenientInt(v);
        else if (is("RGBColorValid"))
            fIsRGBValueValid = LenientBool(v);
        else if (is("ColorUsage"))
            fColorUsage = TSupplierSubColorUsage(uint8_t(LenientInt(v)));
        else if (is("Description"))
            fDescription = v;
        else if (is("Body"))
            fBody = ReadGuid(v);
        else if (is("DecorInside"))
            fDecorInside = LenientInt(v);
        else if (is("DecorOutside"))
            fDecorOutSide = LenientInt(v);
        else if (is("DecorInsideGUID"))
            fDecorInsideGUID = ReadGuid(v);
        else if (is("DecorOutsideGUID"))
            fDecorOutSideGUID = ReadGuid(v);
        else if (is("Gasket"))
            fGasket = ReadGuid(v);
        else if (is("OrderNumber"))
            fOrderNumber = v;
        else if (is("IsAutoGenerated"))
            fIsAutoGenerated = LenientBool(v);
        else
            fNotAssignableNodes.AddNotAssignableAttribute({n, v});
    }
}

// Attributes at their default are left out, so a missing attribute has to read back as that
// default. Zero and negative RGB values are not written.
void TSupplierSubColor::WriteElement(TQuorEventWriter& w) {
    TAttributeNameValueList a;
    if (GetColorType() > 0) a.Add(QStringLiteral("ColorType"), IntToText(GetColorType()));
    const QString name = GetColorName();
    if (!name.isEmpty()) a.Add(QStringLiteral("ColorName"), name);
    if (fRgbValue > 0) a.Add(QStringLiteral("RGBColor"), IntToText(fRgbValue));
    if (fIsRGBValueValid) a.Add(QStringLiteral("RGBColorValid"), QStringLiteral("1"));
    if (fColorUsage != TSupplierSubColorUsage::Default)
        a.Add(QStringLiteral("ColorUsage"), IntToText(int(fColorUsage)));
    // With rule references the description is derived and could go stale in the file, so it is
    // stored only when it is free text.
    if (!HasRuleReferences()) {
        const QString d = GetDescriptionText();
        if (!d.isEmpty()) a.Add(QStringLiteral("Description"), d);
    }
    if (!IsEmptyGuid(fBody)) a.Add(QStringLiteral("Body"), GuidText(fBody));
    if (fDecorInside != 0) a.Add(QStringLiteral("DecorInside"), IntToText(fDecorInside));
    if (fDecorOutSide != 0) a.Add(QStringLiteral("DecorOutside"), IntToText(fDecorOutSide));
    if (!IsEmptyGuid(fDecorInsideGUID))
        a.Add(QStringLiteral("DecorInsideGUID"), GuidText(fDecorInsideGUID));
    if (!IsEmptyGuid(fDecorOutSideGUID))
        a.Add(QStringLiteral("DecorOutsideGUID"), GuidText(fDecorOutSideGUID));
    if (!IsEmptyGuid(fGasket)) a.Add(QStringLiteral("Gasket"), GuidText(fGasket));
    if (!fOrderNumber.isEmpty()) a.Add(QStringLiteral("OrderNumber"), fOrderNumber);
    if (fIsAutoGenerated) a.Add(QStringLiteral("IsAutoGenerated"), QStringLiteral("1"));
    fNotAssignableNodes.WriteAttributesToList(a);
    const std::vector<int32_t> variants = GetAvailableVariantList();
    // Without variants the element is closed at once; otherwise the numbers follow as nested
    // SubColorVariant elements, and both open elements must be ended.
    if (variants.empty()) {
        w.WriteEmptyElement(QStringLiteral("SubColor"), a);
        return;
    }
    w.WriteStartElement(QStringLiteral("SubColor"), a);
    w.WriteStartElement(QStringLiteral("SubColorVariants"));
    for (int32_t v : variants)
        w.WriteEmptyElement(QStringLiteral("SubColorVariant"),
                            TAttributeNameValuePair(QStringLiteral("VarNumber"), IntToText(v)));
    w.WriteEndElement();
    w.WriteEndElement();
}

// ---- the list ---------------------------------------------------------------------------------

void TSupplierSubColorList::Add(const ISupplierSubColorPtr& c) {
    // Null entries keep their place in the list but get no lookup entry. With equal names the
    // first one added stays the one FindColor returns. The lookup key is the name at this moment,
    // so the name should be set before adding.
    fItems.push_back(c);
    if (c && !fFindCache.contains(c->GetColorName())) fFindCache.insert(c->GetColorName(), c);
}

void TSupplierSubColorList::Delete(int i) {
    // at() throws for an index outside the list, negative ones included, before anything is
    // changed. The copied pointer keeps the object alive after the erase, as its name is still
    // needed.
    const ISupplierSubColorPtr c = fItems.at(size_t(i));
    fItems.erase(fItems.begin() + i);
    if (c) {
        const QString name = c->GetColorName();
        // When a later duplicate is deleted, the lookup entry belongs to the earlier item and must
        // stay.
        if (fFindCache.value(name) == c) fFindCache.remove(name);
    }
}

// Looks for the same object, not an equal one. An unknown pointer is ignored.
void TSupplierSubColorList::Remove(const ISupplierSubColorPtr& c) {
    auto it = std::find(fItems.begin(), fItems.end(), c);
    if (it != fItems.end()) Delete(int(it - fItems.begin()));
}

void TSupplierSubColorList::Clear() {
    fItems.clear();
    fFindCache.clear();
}

std::unique_ptr<TSupplierSubColorList> TSupplierSubColorList::clone() const {
    auto l = std::make_unique<TSupplierSubColorList>();
    l->assign(this);
    return l;
}

// Deep copy: items are cloned, so edits in one list do not reach the other. Null as source empties
// the list.
void TSupplierSubColorList::assign(const TSupplierSubColorList* source) {
    // Without this guard Clear would wipe the source before it is copied.
    if (source == this) return;
    Clear();
    if (!source) return;
    for (const auto& c : source->fItems) Add(c ? c->clone() : nullptr);
}

// Order matters, and a null item on either side makes the lists unequal.
bool TSupplierSubColorList::Equals(const TSupplierSubColorList& o) const {
    if (Count() != o.Count()) return false;
    for (size_t i = 0; i < fItems.size(); ++i)
        if (!fItems[i] || !o.fItems[i] || !fItems[i]->Equals(*o.fItems[i])) return false;
    return true;
}

QString TSupplierSubColorList::toString() const {
    QString r;
    for (const auto& c : fItems)
        if (c) r = JoinWithSeparator(r, c->GetColorName(), QStringLiteral(", "));
    return r;
}

// Builds the key with the same text conversion as GetColorName, which is what Add used as key. An
// unknown name gives a null pointer.
ISupplierSubColorPtr TSupplierSubColorList::FindColor(const t1Oberfl& col) const {
    return fFindCache.value(DosShortStringToText(col.Bez()));
}
