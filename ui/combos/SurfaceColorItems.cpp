/*
 * Fills a tree list with surface colours and keeps an index from colour and supplier key to the
 * entries, so that a colour can be found, added and selected without walking the tree. Loading
 * gathers colours from the RAL table, the article, the supplier and the standard tables; they pass
 * the restriction and duplicate checks, get their caption and sub-items, and are then filed in the
 * index. Bulk work runs between BeginColorUpdate and EndColorUpdate, which put off column widths
 * and sorting to the end. The index, the group maps and the cached selection hold plain entry
 * pointers, so an entry's deletion must be reported through ColorItemDeleting.
 */
#include "ui/combos/SurfaceColorItems.h"

#include <QFontMetrics>
#include <cstring>

#include "cad/model/ral.h"
#include "foundation/ArticleNumber.h"
#include "foundation/text/CommonTranslations.h"
#include "foundation/text/LanguageTr.h"
#include "masterdata/articles/Oberfl.h"
#include "masterdata/articles/st_main.kfm.h"
#include "masterdata/suppliers/SurfaceColors.h"
#include "masterdata/suppliers/coatercolors.h"
#include "masterdata/suppliers/st_main.supplierfile.h"
#include "masterdata/suppliers/st_main.suppliers.types.h"
#include "platform/rtl/AnsiCodePage.h"
#include "ui/combos/LaminationTextures.h"

namespace {

// These two kinds carry a GUID in the body where other kinds carry a length byte and text. Code
// that copies or compares the body has to ask this first.
bool IsGuidKind(int16_t kind) { return kind == 18 || kind == 19; }

QString ColourText(const QString& supplierKey, const t1Oberfl& o, bool withDetails = false) {
    QString text;
    GetOberflText(supplierKey, o, false, text, false, false, withDetails);
    return text;
}

// Colour types of a supplier whose bare entry takes a typed text. FillColorItem asks this when the
// colour has no text yet.
bool IsTextEntryType(uint8_t type) {
    switch (type) {
        case ct_zweif:
        case ct_ralinfo:
        case ct_info:
        case ct_nurbeschlag_info:
        case ct_nurprofil_ralinfo:
        case ct_nurprofil_info:
        case ct_nurprofil_eloxalinfo:
            return true;
        default:
            return false;
    }
}

// The standard colours of each list type, as kind and text key.
struct TStdColor {
    // An empty text stands for the bare kind and gives a different index key from the same kind
    // with a text. {4, "9016"} and {4, ""} therefore become two entries, one fixed and one to type
    // into.
    int16_t kind;
    const char* text;
};
const TStdColor kBeschlag[] = {{53, "9016"}, {53, "9010"}, {53, ""}, {51, ""}, {76, ""}, {77, ""},
                               {78, ""},     {79, ""},     {80, ""}, {84, ""}, {81, ""}, {55, ""},
                               {54, ""},     {57, ""},     {58, ""}, {59, ""}, {60, ""}, {61, ""},
                               {62, ""},     {56, ""},     {82, ""}, {63, ""}, {64, ""}, {65, ""},
                               {66, ""},     {67, ""},     {68, ""}, {83, ""}, {69, ""}, {70, ""},
                               {71, ""},     {72, ""},     {73, ""}, {74, ""}, {75, ""}, {52, ""}};
const TStdColor kProfile[] = {{4, "9016"}, {4, ""},  {9, ""}, {12, ""}, {13, ""},
                              {10, ""},    {11, ""}, {6, ""}, {1, ""}};
const TStdColor kOhneEloxal[] = {{4, "9016"}, {4, ""}, {9, ""}, {1, ""}, {6, ""}};
const TStdColor kFixedHardware[] = {{54, ""},     {72, ""},     {51, ""},    {56, ""},
                                    {53, "9005"}, {53, "9010"}, {53, "9016"}};

}  // namespace

QString TextKeyOf(const t1Oberfl& o) { return DosShortStringToText(o.Bez()); }

// Index keys are compared byte by byte, so bytes left behind the text or in padding would make
// equal colours differ. The copy starts zeroed and takes over just the kind and either the GUID or
// the used part of the text: "9010" becomes the length 4, four characters and zeros.
t1Oberfl NormalizedOberfl(const t1Oberfl& o) {
    t1Oberfl n;
    std::memset(static_cast<void*>(&n), 0, sizeof n);
    n.art = o.art;
    if (IsGuidKind(o.art)) {
        n.SetId(o.Id());
    } else {
        // The length byte comes from the record and may be larger than the field. A value of 200
        // is cut to 16, which keeps the copy inside the body.
        const int len = std::min<int>(o.body[0], 16);
        n.body[0] = uint8_t(len);
        std::memcpy(n.body + 1, o.body + 1, size_t(len));
    }
    return n;
}

QByteArray Utf8TextKey(const QString& text) {
    QByteArray bytes = text.toUtf8();
    if (bytes.size() <= 16) return bytes;
    // With 15 ASCII characters and a two-byte "ß" there are 17 bytes. Byte 16 is a continuation
    // byte, so the cut moves back to 15, where the "ß" starts, and the whole character is dropped
    // rather than half of it kept.
    int cut = 16;
    // Back to the start of the character that does not fit whole.
    while (cut > 0 && (uint8_t(bytes[cut]) & 0xC0) == 0x80) --cut;
    return bytes.left(cut);
}

t1Oberfl MakeOberfl(int16_t kind, const QString& textKey) {
    t1Oberfl o;
    std::memset(static_cast<void*>(&o), 0, sizeof o);
    o.art = kind;
    o.SetBez(ShortString<16>(Utf8TextKey(textKey)));
    return o;
}

TSurfaceColorItems::TSurfaceColorItems(TQuorTreeListview* aTree) : fColorTree(aTree) {
    // The size must be set before entries get their key info, because ItemKeyInfo reads an entry
    // only if its tree has exactly this size.
    fColorTree->Items()->SetKeyInfoSize(kOberComboKeyInfoSize);
    fColorTree->SetShowLines(true);
    struct TColumnDef {
        const char* caption;
        int group, id, width;
        bool visible;
    };
    const TColumnDef columns[] = {{"Oberfläche", 1, 2689, 150, true},
                                  {"Bestellnummer", 99, 210391, 100, false},
                                  {"Beschreibung", 1, 8009, 120, true},
                                  {"Farbgruppe", 99, 211115, 120, false}};
    // Pairs with the column table by position, so a new column needs a row there, a member here
    // and a higher loop bound. The real index is stored because the tree may already have columns
    // of its own.
    int* indexes[] = {&fColumnColorIndex, &fColumnOrderNumberIndex, &fColumnDescriptionIndex,
                      &fColumnColorGroupIndex};
    for (int i = 0; i < 4; ++i) {
        TTreeListColumn* c = fColorTree->AddColumn(
            TranslateText(QString::fromUtf8(columns[i].caption), columns[i].group, columns[i].id),
            columns[i].width);
        c->SetVisible(columns[i].visible);
        *indexes[i] = fColorTree->Columns()->IndexOf(c);
    }
    // Must follow the loop, since it looks the columns up through the indexes stored there.
    ApplyTypOberListColumns();
}

// Gives null for an index outside the column list, so callers have to test the result before using
// it.
TTreeListColumn* TSurfaceColorItems::Column(int index) const {
    TTreeListColumns* columns = fColorTree->Columns();
    return index >= 0 && index < columns->Count() ? (*columns)[index] : nullptr;
}

void TSurfaceColorItems::ApplyTypOberListColumns() {
    TTreeListColumn* first = Column(fColumnColorIndex);
    TTreeListColumn* description = Column(fColumnDescriptionIndex);
    if (!first || !description) return;
    const QString beschreibung = TranslateText(QStringLiteral("Beschreibung"), 1, 8009);
    if (FTypOberList == otObflLamination) {
        description->SetVisible(false);
    } else if (FTypOberList == otObflLaminationDecor) {
        first->SetCaption(beschreibung);
        description->SetCaption(TranslateText(QStringLiteral("Struktur"), 99, 210285));
        description->SetVisible(true);
    } else {
        first->SetCaption(TranslateText(QString::fromUtf8("Oberfläche"), 1, 2689));
        description->SetCaption(beschreibung);
        description->SetVisible(true);
    }
}

TSurfaceColorItems::~TSurfaceColorItems() = default;

QByteArray TSurfaceColorItems::Key16(const TGUID& g) {
    return QByteArray(reinterpret_cast<const char*>(&g), sizeof g);
}

// The key is the raw bytes of the normalized colour followed by those of the supplier key, so the
// same colour of two suppliers gives two keys. The colour must already have gone through
// NormalizedOberfl. The supplier key is copied into zeroed memory for the same reason.
QByteArray TSurfaceColorItems::IndexKey(const t1Oberfl& normalized, const tStHerstKey& herst) {
    QByteArray key(reinterpret_cast<const char*>(&normalized), sizeof normalized);
    tStHerstKey h;
    std::memset(static_cast<void*>(&h), 0, sizeof h);
    h = herst.View();
    key.append(reinterpret_cast<const char*>(&h), sizeof h);
    return key;
}

// Reduces a supplier or article number to the supplier's key and keeps at most its first three
// ANSI bytes, so that both kinds of text lead to the same index key.
tStHerstKey TSurfaceColorItems::HerstKeyOf(const QString& text) {
    return tStHerstKey(TextToAnsiBytes(SupplierKeyOfNumberStr(text)).left(3));
}

void TSurfaceColorItems::SetCoaterColorSelections(TCoaterColorSelections* v) {
    if (fCoaterColorSelections == v) return;
    fCoaterColorSelections = v;
    // The cached GUID was handed out by the previous selections object. Dropping the item makes
    // the next Key() store the colour in the new one.
    fStoredSelectionItem = nullptr;
}

// ---- key info and index ----------------------------------------------------------------------

TOberComboKeyInfo TSurfaceColorItems::ItemKeyInfo(TTreeListItemBase* item) {
    TOberComboKeyInfo info;
    std::memset(static_cast<void*>(&info), 0, sizeof info);
    // GetKeyInfo fills a block of the tree's own size, so a tree with another size must not write
    // into this record. In that case, and for a null item, the result stays zeroed: kind 0, no
    // text entry, no RAL mark.
    if (item && item->RootItems() && item->RootItems()->KeyInfoSize() == kOberComboKeyInfoSize)
        item->GetKeyInfo(&info);
    return info;
}

// Writes the key info and moves the entry to its new place in the index. Changes of an entry's
// colour or supplier have to come through here, or FindKey goes on finding it under the old key.
void TSurfaceColorItems::StoreKeyInfo(TTreeListItemBase* item, const TOberComboKeyInfo& info) {
    TOberComboKeyInfo stored = info;
    stored.Color = NormalizedOberfl(info.Color);
    item->SetKeyInfo(&stored);
    const QByteArray key = IndexKey(stored.Color, stored.Herst);
    auto old = fIndexOfItem.constFind(item);
    if (old != fIndexOfItem.constEnd()) {
        // The key info is already written at this point, so a change of just TextEntry or AlleRal
        // is kept although the index stays as it is.
        if (*old == key) return;
        auto& entries = fKeyIndex[*old];
        entries.erase(std::remove(entries.begin(), entries.end(), item), entries.end());
        if (entries.empty()) fKeyIndex.remove(*old);
    }
    fIndexOfItem.insert(item, key);
    // Equal keys may occur more than once. New entries go to the end, and FindKey returns the
    // front, so the one filed first wins.
    fKeyIndex[key].push_back(item);
}

// Takes an entry out of the index, the group maps, the remembered single entries and the sequence
// numbers. It has to run while an entry is being deleted; otherwise lookups would return a
// dangling pointer.
void TSurfaceColorItems::ColorItemDeleting(TTreeListItemBase* item) {
    auto old = fIndexOfItem.constFind(item);
    if (old != fIndexOfItem.constEnd()) {
        auto it = fKeyIndex.find(*old);
        if (it != fKeyIndex.end()) {
            it->erase(std::remove(it->begin(), it->end(), item), it->end());
            if (it->empty()) fKeyIndex.erase(it);
        }
        fIndexOfItem.erase(old);
    }
    // The reverse map gives the group's key without a search. Both maps must mirror each other,
    // and the forward entry is erased first because the key it needs lives in the reverse entry.
    auto eraseGroup = [item](std::map<QByteArray, TTreeListItemBase*>& map,
                             std::map<TTreeListItemBase*, QByteArray>& rev) {
        auto r = rev.find(item);
        if (r == rev.end()) return;
        map.erase(r->second);
        rev.erase(r);
    };
    eraseGroup(fGroupsHerst, fGroupsHerstRev);
    eraseGroup(fGroupsCoater, fGroupsCoaterRev);
    eraseGroup(fGroupsHerstLamination, fGroupsHerstLaminationRev);
    if (item == fGroupRal) fGroupRal = nullptr;
    if (item == fGroupOther) fGroupOther = nullptr;
    if (item == fItemWieProjekt) fItemWieProjekt = nullptr;
    if (item == fStoredSelectionItem) fStoredSelectionItem = nullptr;
    fItemSeq.remove(item);
}

bool TSurfaceColorItems::IsGroupItem(TTreeListItemBase* item) const {
    return item && (item == fGroupRal || item == fGroupOther || fGroupsHerstRev.count(item) ||
                    fGroupsCoaterRev.count(item) || fGroupsHerstLaminationRev.count(item));
}

// With coater selections set, a colour of kind 18 may carry the id of a stored selection, while
// the list is filed under the GUID held in the record found for it. This maps the first to the
// second. The colour comes back unchanged if no record is found or its GUID text cannot be parsed.
t1Oberfl TSurfaceColorItems::ResolveCoaterColor(const t1Oberfl& o) const {
    if (!fCoaterColorSelections || o.art != 18 || fAddingCoaterRecords) return o;
    const tStOberflaechenFarbe* found = TCoaterColorAccess::CoaterColorFromID(o.Id());
    TGUID id;
    if (!found || !TryStringToGUID(DosShortStringToText(TShortString(found->GUID.Bytes())), id))
        return o;
    t1Oberfl resolved = o;
    resolved.SetId(id);
    return resolved;
}

TTreeListItemsRootBase* TSurfaceColorItems::LoadedColorItems() const {
    return fColorTree->LoadedItems();
}

TTreeListItemBase* TSurfaceColorItems::FindKey(const t1Oberfl& o, const QString& herst) {
    // The result is not needed; the call makes sure the list is there before the index is asked.
    LoadedColorItems();
    const QByteArray key = IndexKey(NormalizedOberfl(ResolveCoaterColor(o)), HerstKeyOf(herst));
    auto it = fKeyIndex.constFind(key);
    return it == fKeyIndex.constEnd() || it->empty() ? nullptr : it->front();
}

// Unlike FindKey this neither loads the list nor resolves coater ids, and it accepts an entry only
// if it sits directly in the given list, not deeper below it.
TTreeListItemBase* TSurfaceColorItems::FindKeyInItems(TTreeListItemsBase* aItems, const t1Oberfl& o,
                                                      const QString& herst) {
    if (!aItems) return nullptr;
    const QByteArray key = IndexKey(NormalizedOberfl(o), HerstKeyOf(herst));
    auto it = fKeyIndex.constFind(key);
    if (it == fKeyIndex.constEnd()) return nullptr;
    for (TTreeListItemBase* item : *it)
        if (item->Parent() == aItems) return item;
    return nullptr;
}

int TSurfaceColorItems::ColorCount() const {
    const int groups =
        int(fGroupsHerst.size() + fGroupsCoater.size() + fGroupsHerstLamination.size()) +
        (fGroupRal ? 1 : 0) + (fGroupOther ? 1 : 0);
    return LoadedColorItems()->TotalItemCount() - groups;
}

TTreeListItemBase* TSurfaceColorItems::ItemOhne() { return FindKey(MakeOberfl(0), QString()); }

// ---- adding ----------------------------------------------------------------------------------

bool TSurfaceColorItems::IsSupplierColorAllowed(const ICustomerSupplierColorPtr& c) const {
    if (!c) return false;
    // Unless inactive colours are shown, a colour needs both a description that is not blank and
    // the active mark.
    if (!fShowInactiveSupplierColors &&
        (c->GetDescription().trimmed().isEmpty() || !c->GetIsActive()))
        return false;
    switch (FTypOberList) {
        case otObflProfile:
            return c->GetColorType() != ct_nurbeschlag && c->GetColorType() != ct_nurbeschlag_info;
        case otObflOhneEloxal:
            return c->GetColorType() != ct_eloxal;
        case otObflProfileOhne2Farb:
            return c->GetColorType() != ct_zweif;
        default:
            return true;
    }
}

bool TSurfaceColorItems::IsSubColorAllowed(const ICustomerSupplierColorPtr&,
                                           const ISupplierSubColorPtr& s) const {
    if (!s || !fHerstRestrictionsList.IsArticleAllowed(FArtNummer, s->GetColor())) return false;
    // Sub-colours meant for profiles or for hardware show up in the lists of that use, or
    // everywhere if the matching "DontBan" switch is on. Other usages fit every list type. The
    // article's restrictions have already been applied above.
    switch (s->GetColorUsage()) {
        case TSupplierSubColorUsage::Profiles:
            return fDontBanProfileSubColors || FTypOberList == otObflProfile ||
                   FTypOberList == otObflProfileOhne2Farb;
        case TSupplierSubColorUsage::Hardware:
            return fDontBanHardwareSubColors || FTypOberList == otObflBeschlag ||
                   FTypOberList == otObflFixedHardwareColorList;
        default:
            return true;
    }
}

// Loading goes through here because AddOberflHerst does not test the colour itself against the
// article's restrictions. A direct AddOberfl therefore can list a colour that loading would leave
// out.
TTreeListItemBase* TSurfaceColorItems::AddChecked(const t1Oberfl& o, const QString& herst) {
    if (!fHerstRestrictionsList.IsArticleAllowed(FArtNummer, o)) return nullptr;
    return AddOberflHerst(o, herst, FShowHerstellerSubFarben, nullptr);
}

TTreeListItemBase* TSurfaceColorItems::AddOberfl(const t1Oberfl& o, bool MitSubcols,
                                                 const TIsSubColorAvailableFunc& func) {
    return AddOberflHerst(o, FHersteller, MitSubcols, func);
}

// Returns the existing entry if the colour is already listed under this supplier, null if it is
// refused, and otherwise a new filled top-level entry. Callers must expect null. A bare supplier
// colour also gets its sub-colours as children when MitSubcols is set.
TTreeListItemBase* TSurfaceColorItems::AddOberflHerst(const t1Oberfl& o, const QString& OberHerst,
                                                      bool MitSubcols,
                                                      const TIsSubColorAvailableFunc& func) {
    QString herst = SupplierKeyOfNumberStr(OberHerst);
    if (herst.isEmpty()) herst = FHersteller;
    // Runs before the duplicate check, so even a colour already listed switches the full RAL list
    // on. The rows themselves come with the next LoadAlleRAL.
    if (o.art == 4 && FTypOberList != otObflFixedHardwareColorList) fAlleRal = true;
    if (TTreeListItemBase* existing = FindKey(o, herst)) return existing;
    if (OnIsColorValidForList && !OnIsColorValidForList(o)) return nullptr;

    ISupplierPtr supplier;
    ICustomerSupplierColorPtr supplierColor;
    const QString textKey = TextKeyOf(o);
    if (IsHerstOberfl(o.art)) {
        QString notationSupplier;
        t1Oberfl parsed;
        // A text in supplier notation that names an unknown supplier is refused, whichever
        // supplier the list has.
        if (!textKey.isEmpty() && OberflFromDisplayString(textKey, notationSupplier, parsed) &&
            !notationSupplier.isEmpty() && !FindSupplierOfKey(HerstKeyOf(notationSupplier)))
            return nullptr;
        if (!herst.isEmpty()) {
            supplier = FindSupplierOfKey(HerstKeyOf(herst));
            supplierColor = GetSupplierColorOrDefault(supplier, o);
            // Just a sub-colour found in the supplier's list can be refused here. A text the
            // supplier does not know passes and becomes an entry of its own.
            if (!textKey.isEmpty()) {
                if (ISupplierSubColorPtr sub = supplierColor->GetSubColorList().FindColor(o)) {
                    if (sub->GetColor().body[0] == 0 || !IsSubColorAllowed(supplierColor, sub) ||
                        (func && !func(sub)))
                        return nullptr;
                }
            }
            if (!IsSupplierColorAllowed(supplierColor)) return nullptr;
        }
    }

    TTreeListItemBase* item = AddTopLevelEntry();
    FillColorItem(o, QString(), item, herst);

    if (supplierColor && IsHerstOberfl(o.art) && textKey.isEmpty() && MitSubcols) {
        const bool laminated = supplier && supplier->GetIsLaminatedSupplier();
        int added = 0;
        for (const ISupplierSubColorPtr& sub : supplierColor->GetSubColorList()) {
            if (sub->GetColor().body[0] == 0 || !IsSubColorAllowed(supplierColor, sub) ||
                (func && !func(sub)))
                continue;
            // Sub-colours of a laminated supplier that have a decor on either side are not put
            // below the bare entry. AddSupplierColors offers them again as entries of their own.
            if (laminated &&
                (!sub->GetDecorInsideGUID().IsEmpty() || !sub->GetDecorOutsideGUID().IsEmpty()))
                continue;
            // The sub-colour may carry kind 0, so the child takes the kind of its parent; without
            // it the child would be filed under the wrong key.
            t1Oberfl child = sub->GetColor();
            child.art = o.art;
            TTreeListItemBase* childItem = item->Children()->Add();
            FillColorItem(child, QString(), childItem, herst);
            ++added;
            if (!childItem->Caption().isEmpty())
                fColorList.push_back(std::make_unique<TQuorColor>(
                    childItem->Caption(), child,
                    childItem->HasSubItems() ? childItem->SubItems()->GetItemText(0) : QString()));
            if (!sub->GetOrderNumber().isEmpty())
                if (TTreeListColumn* c = Column(fColumnOrderNumberIndex)) c->SetVisible(true);
        }
        // The colour has sub-colours but none could be listed below it, so the bare entry is taken
        // back. Nothing has been added to fColorList for it yet.
        if (laminated && supplierColor->HasSubColors() && added == 0) {
            item->Delete();
            return nullptr;
        }
    }

    // In a bulk update the sort is left to EndColorUpdate; sorting after each insert would repeat
    // the whole work for each colour.
    if (!fColorTree->IsUpdating() && fColorUpdateCount == 0) SortColorItems();
    if (!item->Caption().isEmpty())
        fColorList.push_back(std::make_unique<TQuorColor>(
            item->Caption(), o,
            item->HasSubItems() ? item->SubItems()->GetItemText(0) : QString()));
    return item;
}

// Adds without looking for an existing entry and without checking restrictions, so two calls with
// the same colour give two entries. FindKey then returns the earlier one.
TTreeListItemBase* TSurfaceColorItems::AddOberfl(const t1Oberfl& o, const QString& text) {
    TTreeListItemBase* item = AddTopLevelEntry();
    FillColorItem(o, text, item, FHersteller);
    if (!fColorTree->IsUpdating() && fColorUpdateCount == 0) SortColorItems();
    if (!item->Caption().isEmpty())
        fColorList.push_back(std::make_unique<TQuorColor>(item->Caption(), o, QString()));
    return item;
}

// Sets the caption and sub-items by kind, decides whether the entry takes typed text, then files
// it through StoreKeyInfo. Sub-item 0 is the order number, 1 the description and 2 the colour
// group. An empty supplier means the list's supplier.
void TSurfaceColorItems::FillColorItem(const t1Oberfl& aColor, const QString& aCaption,
                                       TTreeListItemBase* item, QString aSupplierText) {
    t1Oberfl o = ResolveCoaterColor(aColor);
    if (aSupplierText.isEmpty()) aSupplierText = FHersteller;
    QString textKey = TextKeyOf(o);
    // With no supplier known, the text itself may be in supplier notation. The supplier is then
    // taken from it and the text is cleared, so the entry becomes the bare kind of that supplier.
    if (aSupplierText.isEmpty() && IsHerstOberfl(o.art) && !textKey.isEmpty() &&
        IsSupplierOberflString(textKey)) {
        QString notationSupplier;
        t1Oberfl parsed;
        OberflFromDisplayString(textKey, notationSupplier, parsed);
        aSupplierText = notationSupplier;
        o.SetBez(ShortString<16>());
        textKey.clear();
    }
    if (!aCaption.isEmpty()) item->SetCaption(aCaption);
    TOberComboKeyInfo info;
    std::memset(static_cast<void*>(&info), 0, sizeof info);
    info.Herst = HerstKeyOf(aSupplierText);
    const QString herst = QString::fromLatin1(info.Herst.Bytes());
    item->SetImageIndex(-1);
    // First guess: a kind that can carry a text but has none yet is open for typing. Supplier
    // colours replace it below with the answer for their colour type.
    bool textEntry = OberflHasBez(o.art) && textKey.isEmpty();
    auto setSub = [item](int index, const QString& text) {
        item->SubItems()->GetItem(index)->SetText(text);
    };

    if (o.art == 4 || o.art == 53) {
        // Kinds 4 and 53 get their standard text even when a caption was passed in.
        item->SetCaption(GetOberflBaseText(o));
    } else if (o.art == 6) {
        if (aCaption.isEmpty())
            item->SetCaption(textEntry ? TranslateText(QStringLiteral("Frei:"), 99, 19437) +
                                             ColourText(herst, o)
                                       : ColourText(herst, o));
    } else if (o.art >= 20 && o.art <= 22) {
        item->SetCaption(ColourText(herst, o));
        setSub(1, ColourText(herst, o, true));
    } else {
        if (aCaption.isEmpty())
            item->SetCaption(o.art == 0 && !fOhneText.isEmpty() ? fOhneText : ColourText(herst, o));
        if (o.art == 19) {
            if (const ISupplierPtr s = FindSupplierOfKey(info.Herst)) {
                ISurfaceOrderNumberPtr decor;
                // The structure text needs an order number rule with a positive surface id and a
                // matching record in the surface file. Where one of these is missing, sub-item 1
                // is left as it was.
                if (s->GetOrderNumberGeneration().FindSurfaceOrderNumberByGuid(o.Id(), decor) &&
                    decor) {
                    tStSurfaceColor record;
                    if (decor->GetSurfaceID() > 0 && GetSurfaceColorFile() &&
                        FindSurfaceColor(*GetSurfaceColorFile(), decor->GetSurfaceID(),
                                         decor->GetIsRALColor(), record))
                        setSub(1, SurfaceStructureText(int32_t(record.SurfaceType)));
                    setSub(2, decor->GetColorGroup());
                    if (!decor->GetColorGroup().isEmpty())
                        if (TTreeListColumn* c = Column(fColumnColorGroupIndex))
                            c->SetVisible(true);
                }
            }
        } else if (IsHerstOberfl(o.art)) {
            const ICustomerSupplierColorPtr c =
                GetSupplierColorOrDefault(FindSupplierOfKey(info.Herst), o);
            ISupplierSubColorPtr sub;
            if (!textKey.isEmpty())
                sub = c->GetSubColorList().FindColor(o);
            else
                textEntry = IsTextEntryType(c->GetColorType());
            if (!textKey.isEmpty()) textEntry = false;
            if (c->IsColorCombination()) {
                if (sub) setSub(0, sub->GetOrderNumber());
            } else if (sub && !sub->GetDescriptionText().isEmpty()) {
                const QString description =
                    ReplaceMerovanPlaceholders(sub->GetDescriptionText(), 0);
                setSub(1, description);
                if (!textEntry) item->SetDisplayCaption(item->Caption() + u' ' + description);
            } else if (!c->GetDescription().trimmed().isEmpty() &&
                       (!c->GetShortDescription().trimmed().isEmpty() ||
                        !c->GetExtension().trimmed().isEmpty())) {
                setSub(1, c->GetDescription().trimmed());
            }
            // Supplier kinds are the colour number plus 100, so kind 105 gets "5 - " in front of
            // its caption.
            if (fWithColorNumber)
                item->SetCaption(QString::number(o.art - 100) + QStringLiteral(" - ") +
                                 item->Caption());
        } else {
            QString name;
            GetOberflColorName(o, name);
            setSub(1, name);
        }
    }
    // After this line an entry that has a text is not a text entry, whatever was decided above.
    if (!OberflHasBez(o.art) || !textKey.isEmpty()) textEntry = textEntry && textKey.isEmpty();
    info.Color = o;
    info.TextEntry = textEntry ? 1 : 0;
    // The mark is read back from the entry, so refilling a row of the full RAL list does not lose
    // it and LoadAlleRAL can still remove that row.
    info.AlleRal = ItemKeyInfo(item).AlleRal;
    StoreKeyInfo(item, info);
    fColorTree->RepaintList();
    WidenColumns(item);
}

void TSurfaceColorItems::RefillItem(TTreeListItemBase* item, const t1Oberfl& o) {
    // The old info is copied before FillColorItem overwrites it, since the supplier has to survive
    // the change of colour.
    const TOberComboKeyInfo old = ItemKeyInfo(item);
    FillColorItem(o, QString(), item, QString::fromLatin1(old.Herst.Bytes()));
}

QFont TSurfaceColorItems::MeasureFont() const { return fColorTree->font(); }

// Notes the widest text per column; the columns are changed at once only outside a bulk update. A
// caption 90 pixels wide asks for 102, a sub-item of 60 pixels for 65. Nothing is noted while the
// columns cannot be measured.
void TSurfaceColorItems::WidenColumns(TTreeListItemBase* item) {
    if (!ColumnsMeasurable()) return;
    const int columns = fColorTree->Columns()->Count();
    if (int(fPendingWidths.size()) < columns) fPendingWidths.resize(size_t(columns), 0);
    // Created once per bulk update and dropped in ApplyColumnWidths, so a changed font is picked
    // up by the next one.
    if (!fMetrics) fMetrics.emplace(MeasureFont());
    const QFontMetrics& fm = *fMetrics;
    auto widen = [this](int column, int width) {
        if (column >= 0 && column < int(fPendingWidths.size()))
            fPendingWidths[size_t(column)] = std::max(fPendingWidths[size_t(column)], width);
    };
    // The caption with the swatch (+ 12), at least the caption with the image width and 4.
    widen(fColumnColorIndex, fm.horizontalAdvance(item->Caption()) + 12);
    if (TTreeListSubItemsBase* subs = item->SubItemsIfAny()) {
        const int map[3] = {fColumnOrderNumberIndex, fColumnDescriptionIndex,
                            fColumnColorGroupIndex};
        for (int i = 0; i < std::min(3, subs->Count()); ++i)
            widen(map[i], fm.horizontalAdvance(subs->GetItemText(i)) + 5);
    }
    if (fColorUpdateCount == 0 && !fColorTree->IsUpdating()) ApplyColumnWidths();
}

// Columns grow but do not shrink: at a width of 150, a wish for 102 changes nothing and one for
// 180 sets 180. Clearing the wishes lets the next update start from zero.
void TSurfaceColorItems::ApplyColumnWidths() {
    fMetrics.reset();
    TTreeListColumns* columns = fColorTree->Columns();
    for (int i = 0; i < std::min<int>(columns->Count(), int(fPendingWidths.size())); ++i)
        if (fPendingWidths[size_t(i)] > (*columns)[i]->Width())
            (*columns)[i]->SetWidth(fPendingWidths[size_t(i)]);
    fPendingWidths.clear();
}

void TSurfaceColorItems::BeginColorUpdate() {
    ++fColorUpdateCount;
    fColorTree->BeginUpdate();
}

// Calls may be nested, and just the outermost one sets widths and sorts. The tree's own update is
// ended on each level to match BeginColorUpdate.
void TSurfaceColorItems::EndColorUpdate() {
    fColorTree->EndUpdate();
    if (--fColorUpdateCount > 0) return;
    ApplyColumnWidths();
    SortColorItems();
}

// Adds the fixed table of a list type under the list's supplier. The lamination lists have no
// table and get nothing here. Kind 50 joins the hardware list only if fRoh is set.
void TSurfaceColorItems::AddTypOberList(tTypOberList ATypOberList) {
    auto addAll = [this](const auto& table) {
        for (const TStdColor& c : table)
            AddChecked(MakeOberfl(c.kind, QString::fromLatin1(c.text)), FHersteller);
    };
    switch (ATypOberList) {
        case otObflBeschlag:
            if (fRoh) AddChecked(MakeOberfl(50), FHersteller);
            addAll(kBeschlag);
            break;
        case otObflProfile:
        case otObflProfileOhne2Farb:
            addAll(kProfile);
            break;
        case otObflOhneEloxal:
            addAll(kOhneEloxal);
            break;
        case otObflFixedHardwareColorList:
            addAll(kFixedHardware);
            break;
        default:
            break;
    }
}

// Turned on, adds the rows of the RAL table that are missing and marks them; turned off, removes
// the marked rows and the coater groups. The mark is what tells these rows from RAL colours added
// in other ways.
void TSurfaceColorItems::LoadAlleRAL() {
    BeginColorUpdate();
    if (fAlleRal) {
        // Hardware lists use kind 53 for RAL colours and the other lists kind 4. A wrong kind here
        // would give keys that lookups of that list do not use.
        const int16_t kind = FTypOberList == otObflBeschlag ? 53 : 4;
        const tRalRow* rows = RalRows();
        for (int i = 0; i < kRalCount; ++i) {
            const QString number = QString::number(rows[i].nr);
            const t1Oberfl o = MakeOberfl(kind, number);
            if (!fHerstRestrictionsList.IsArticleAllowed(FArtNummer, o)) continue;
            // An entry already listed is left as it is and gets no mark, so switching the full
            // list off later does not delete it.
            if (FindKey(o, FHersteller)) continue;
            TTreeListItemBase* item = AddOberfl(o, false);
            if (!item) continue;
            item->SubItems()->GetItem(0)->SetText(GetRalName(number));
            TOberComboKeyInfo info = ItemKeyInfo(item);
            info.AlleRal = 1;
            StoreKeyInfo(item, info);
        }
        if (fCoaterColorSelections) LoadCoaterColors();
    } else {
        // The loop below deletes the first coater group until the map is empty. It ends because a
        // deletion reaches ColorItemDeleting, which takes the group out of the map.
        DeleteAllRalEntries(fColorTree->Items());
        while (!fGroupsCoater.empty()) fGroupsCoater.begin()->second->Delete();
    }
    EndColorUpdate();
}

void TSurfaceColorItems::DeleteAllRalEntries(TTreeListItemsBase* list) {
    // Runs backwards so that a deletion does not shift entries still to be visited. Children are
    // handled before their parent, because the parent may be deleted right after.
    for (int i = list->Count() - 1; i >= 0; --i) {
        TTreeListItemBase* item = (*list)[i];
        if (TTreeListItemsBase* children = item->ChildrenIfAny()) DeleteAllRalEntries(children);
        if (ItemKeyInfo(item).AlleRal) item->Delete();
    }
}

void TSurfaceColorItems::LoadCoaterColors() {
    const int count = CoaterColorFileSize();
    if (count <= 0) return;
    TGUID lastGroupId{};
    const tStOberflaechenFarbgruppe* group = nullptr;
    const tStOberflaechenBeschichter* coater = nullptr;
    bool first = true;
    for (int n = 1; n <= count; ++n) {
        tStOberflaechenFarbe record;
        if (!ReadOberflFarbeEnt(n, record)) continue;
        TGUID id;
        if (!TryStringToGUID(QString::fromLatin1(record.GUID.Bytes()), id)) continue;
        t1Oberfl o;
        std::memset(static_cast<void*>(&o), 0, sizeof o);
        o.art = 18;
        o.SetId(id);
        // Turns ResolveCoaterColor off for this lookup, as the id comes straight from the colour
        // file. It must be reset at once, or later lookups of stored selections would fail.
        fAddingCoaterRecords = true;
        const bool listed = FindKey(o, FHersteller) != nullptr;
        fAddingCoaterRecords = false;
        if (listed) continue;
        // The group and its coater are looked up again just when the group id changes. The extra
        // flag is needed for the first record, whose id could equal the zeroed start value.
        if (first || !(record.FGrpGUID == lastGroupId)) {
            group = TCoaterColorAccess::CoaterColorGroupFromGroupId(record.FGrpGUID);
            coater = group
                         ? TCoaterColorAccess::CoaterColorBeschichterFromId(group->BeschichterGUID)
                         : nullptr;
            lastGroupId = record.FGrpGUID;
            first = false;
        }
        // A colour is left out if it, its group or its coater is inactive, or if the group or
        // coater is missing. Its GUID is noted instead.
        if (record.Inaktiv || !group || group->Inaktiv || !coater || coater->Inaktiv) {
            fInactiveCoaterColors.insert(Key16(id), true);
            continue;
        }
        // The file's GUIDs are colours already: nothing to resolve.
        fAddingCoaterRecords = true;
        AddOberfl(o, false);
        fAddingCoaterRecords = false;
    }
}

// ---- loading and sorting ---------------------------------------------------------------------

void TSurfaceColorItems::AddSupplierColors(const ISupplierPtr& supplier,
                                           const ICustomerSupplierColorPtr& c, int16_t kind,
                                           const QString& herst) {
    if (!IsSupplierColorAllowed(c)) return;
    AddChecked(MakeOberfl(kind), herst);
    if (!FShowHerstellerSubFarben) return;
    (void)supplier;
    // Sub-colours that AddChecked has just put below the bare entry are found again under the same
    // kind and not added twice. Those left out there for their decor become top-level entries
    // here.
    for (const ISupplierSubColorPtr& sub : c->GetSubColorList()) {
        if (!IsSubColorAllowed(c, sub)) continue;
        t1Oberfl o = sub->GetColor();
        if (o.art == 0) o.art = kind;
        AddChecked(o, herst);
    }
}

// Clears the selection, then adds the RAL rows, the special entries, the colours of the article,
// those of the supplier and last the standard table. Duplicates are caught by AddOberflHerst, so a
// colour from several sources keeps its first entry. RAL rows and standard table are left out if
// just supplier colours are wanted.
void TSurfaceColorItems::LoadColorItems() {
    fColorTree->Items()->SetSelected(nullptr);
    BeginColorUpdate();
    if (!FShowOnlyHerstellerFarben && fAlleRal) LoadAlleRAL();
    if (fOhneVorgabe) {
        AddChecked(MakeOberfl(0, fOhneText.isEmpty() ? GetCommonTranslation(3000) : fOhneText),
                   FHersteller);
    } else if (fImmer && FTypOberList == otObflBeschlag) {
        AddChecked(MakeOberfl(0, TranslateText(QStringLiteral("Immer"), 99, 15884)), FHersteller);
    }
    // Stays null if the article's restrictions or the validity callback refuse kind 16;
    // SelectFirstColor copes with that.
    if (fWieProjekt) fItemWieProjekt = AddChecked(MakeOberfl(16), FHersteller);

    bool standardList = true;
    // Compares list types by their order, so the place of otObflFixedHardwareColorList in the
    // enumeration matters: types from there on do not ask the article.
    if (FShowHerstellerFarben && !FArtNummer.IsEmpty() &&
        FTypOberList < otObflFixedHardwareColorList) {
        const QString number = DosShortStringToText(TShortString(FArtNummer.Bytes()));
        const ISupplierPtr supplier = FindSupplierOfKey(HerstKeyOf(number));
        tFileKfm* articles = GetKfmFile();
        const IKfmEntryPtr entry =
            supplier && articles ? articles->findStammEntry(FArtNummer, false) : nullptr;
        if (entry) {
            const int count = entry->Getcolscount();
            for (int i = 1; i <= count; ++i) {
                const t1Oberfl col = entry->GetColorEntry(i)->GetColor();
                if (col.art == 0) continue;
                AddSupplierColors(supplier, GetSupplierColorOrDefault(supplier, col), col.art,
                                  number);
            }
            // A found article replaces the standard list unless its first colour has kind 50. An
            // article without colours replaces it too, and testing the count first avoids reading
            // entry 1 of an empty list.
            if (count == 0 || entry->GetColorEntry(1)->GetColor().art != 50) standardList = false;
        }
    }
    if (FShowHerstellerFarben && !FHersteller.isEmpty() &&
        (FTypOberList == otObflBeschlag || FTypOberList == otObflProfile ||
         FTypOberList == otObflOhneEloxal || FTypOberList == otObflProfileOhne2Farb)) {
        if (const ISupplierPtr supplier = FindSupplierOfKey(HerstKeyOf(FHersteller)))
            for (const ICustomerSupplierColorPtr& c : supplier->GetSortedListOfAllColors())
                AddSupplierColors(supplier, c, int16_t(c->GetColorNumber()), FHersteller);
    }
    if (standardList && !FShowOnlyHerstellerFarben) AddTypOberList(FTypOberList);
    EndColorUpdate();
}

// Tells which entries SortColorItems puts at the top. Kinds 0 and 50 count without further checks,
// kind 19 depends on the supplier's order number rules, and the other kinds do not count.
bool TSurfaceColorItems::IsBaseEntry(TTreeListItemBase* item) const {
    const TOberComboKeyInfo info = ItemKeyInfo(item);
    const int16_t kind = info.Color.art;
    if (kind == 0 || kind == 50) return true;
    if (kind != 19) return false;
    const ISupplierPtr s = FindSupplierOfKey(info.Herst);
    if (!s) return false;
    TSupplierOrderNumberGeneration& rules = s->GetOrderNumberGeneration();
    const TGUID id = info.Color.Id();
    ISurfaceOrderNumberPtr decor;
    // If a surface rule exists for the GUID, it decides alone. The body and gasket rules further
    // down are asked only when there is none.
    if (rules.FindSurfaceOrderNumberByGuid(id, decor) && decor) {
        if (decor->GetSurfaceID() <= 0) return true;
        tStSurfaceColor record;
        return GetSurfaceColorFile() &&
               FindSurfaceColor(*GetSurfaceColorFile(), decor->GetSurfaceID(),
                                decor->GetIsRALColor(), record) &&
               uint8_t(record.SurfaceType) == 0;
    }
    IBodyOrderNumberPtr body;
    if (rules.FindBodyOrderNumber(id, body) && body && int(body->GetBody()) == 1) return true;
    IGasketOrderNumberPtr gasket;
    return rules.FindGasketOrderNumber(id, gasket) && gasket && int(gasket->GetGasket()) == 2;
}

TTreeListItemBase* TSurfaceColorItems::AddTopLevelEntry() {
    // New entries stand first; appending and letting the sort's tie-break put the later one
    // first keeps that order without shifting every entry on each insert.
    TTreeListItemBase* item = fColorTree->Items()->Add();
    fItemSeq.insert(item, ++fAddSeq);
    return item;
}

// Does nothing while the tree is sorted by a column, so that choice is kept. Otherwise the sort
// keys are computed first and the tree is sorted with a temporary comparison handler.
void TSurfaceColorItems::SortColorItems() {
    if (fColorTree->SortColumn() >= 0) return;
    TTreeListItemsRootBase* root = fColorTree->Items();
    if (root->TotalItemCount() < 2) return;
    // What the comparison needs, taken once per entry rather than once per comparison (the base
    // test asks the supplier's rules).
    struct TSortKey {
        bool top, group, base, supplier;
        intptr_t tag;
        uint64_t seq;
        QString folded;
    };
    QHash<TTreeListItemBase*, TSortKey> keys;
    keys.reserve(root->TotalItemCount());
    root->EnumItems([&](TTreeListItemBase* item, bool&) {
        keys.insert(item,
                    TSortKey{item->ParentItem() == nullptr, IsGroupItem(item), IsBaseEntry(item),
                             ItemKeyInfo(item).Color.art > 100, item->Tag(), fItemSeq.value(item),
                             item->Caption().toCaseFolded()});
    });
    // The handler refers to the local keys, so it has to be removed again before this method
    // returns.
    const int handle = root->OnCompare().Add(
        [&keys](TObject*, TTreeListItemBase* a, TTreeListItemBase* b, int& result) {
            const TSortKey& ka = *keys.constFind(a);
            const TSortKey& kb = *keys.constFind(b);
            const bool top = ka.top && kb.top;
            // Groups are compared at the top level and go below the ordinary entries. Among
            // themselves the lower tag comes first, then the caption without regard to case.
            if (top && (ka.group || kb.group)) {
                if (ka.group != kb.group)
                    result = ka.group ? 1 : -1;
                else if (ka.tag != kb.tag)
                    result = ka.tag < kb.tag ? -1 : 1;
                else
                    result = ka.folded.compare(kb.folded);
                return;
            }
            // Base entries come first, then supplier kinds above 100, then the rest by caption.
            // Two base entries count as equal, which leaves their order to the sequence number.
            if (ka.base && kb.base)
                result = 0;
            else if (ka.base != kb.base)
                result = ka.base ? -1 : 1;
            else if (ka.supplier != kb.supplier)
                result = ka.supplier ? -1 : 1;
            else
                result = ka.folded.compare(kb.folded);
            // On a tie the entry added later goes first: number 7 stands before number 3. Children
            // have no sequence number, so this applies to top-level entries.
            if (result == 0 && top && ka.seq != kb.seq) result = ka.seq > kb.seq ? -1 : 1;
        });
    root->Sort(true);
    root->OnCompare().Remove(handle);
}

// ---- the selected colour -----------------------------------------------------------------------

void TSurfaceColorItems::SelectColorItem(TTreeListItemBase* item) { fColorTree->SetSelected(item); }

// Selects a colour again, for example after a reload, going from the exact key to looser matches
// and at last to adding it. Returns null and leaves the selection alone if nothing fits. Kind 16
// is looked up without a supplier.
TTreeListItemBase* TSurfaceColorItems::ReFindKey(const t1Oberfl& k, const QString& kh) {
    if (k.art < 1) return nullptr;
    const QString herst = k.art == 16 ? QString() : kh;
    TTreeListItemBase* item = FindKey(k, herst);
    // Entries carry the list's supplier key: after a change of supplier a colour that does not
    // belong to a supplier is found under the new key.
    if (!item && !IsHerstOberfl(k.art) && k.art != 19 && herst != FHersteller)
        item = FindKey(k, FHersteller);
    if (!item) {
        t1Oberfl resolved = k;
        if (ResolveSupplierSubColor(herst, resolved)) item = FindKey(resolved, herst);
    }
    // A colour with text is added if the list holds the bare entry of its kind. RAL 3001 can thus
    // be added to a list that has {4, ""}, but not to one that does not offer the kind.
    if (!item && OberflHasBez(k.art) && FindKey(MakeOberfl(k.art), herst))
        item = AddOberflHerst(k, herst, true, nullptr);
    // LoadCoaterColors leaves inactive colours out, so one that is already in use has to be added
    // here to be shown.
    if (!item && k.art == 18 && IsCoaterColorInactive(k.Id())) item = AddOberfl(k, true);
    if (item) SelectColorItem(item);
    return item;
}

// Keeps an existing selection. With the switch on, the entry fItemWieProjekt is passed over for
// the next one; if there is none, nothing is selected.
void TSurfaceColorItems::SelectFirstColor(bool aIgnoreWieProjekt) {
    TTreeListItemsRootBase* root = LoadedColorItems();
    if (root->Selected()) return;
    TTreeListItemBase* item = root->GetFirst(true, true, true);
    if (aIgnoreWieProjekt && item && item == fItemWieProjekt)
        item = item->GetNextItem(false, true, true, true);
    if (item) SelectColorItem(item);
}

// Returns kind 0 if nothing is selected. For kind 18 with coater selections set, the result
// carries the id of a stored selection and not the list's own GUID; ResolveCoaterColor turns it
// back on lookup.
t1Oberfl TSurfaceColorItems::Key() {
    TTreeListItemBase* selected = LoadedColorItems()->Selected();
    if (!selected) return MakeOberfl(0);
    t1Oberfl color = ItemKeyInfo(selected).Color;
    if (color.art == 18 && fCoaterColorSelections) {
        const TGUID source = color.Id();
        // Repeated calls must not store the same colour again, so the id is reused while both the
        // entry and its source GUID are unchanged.
        if (fStoredSelectionItem != selected || !(fStoredSelectionSource == source)) {
            fStoredSelectionGuid = fCoaterColorSelections->StoreColor(source, TCoaterColorExtras());
            fStoredSelectionItem = selected;
            fStoredSelectionSource = source;
        }
        color.SetId(fStoredSelectionGuid);
    }
    return color;
}

void TSurfaceColorItems::SetKey(const t1Oberfl& v) {
    if (TTreeListItemBase* item = FindKey(v, FHersteller)) {
        SelectColorItem(item);
        return;
    }
    // A colour not in the list is added if it can carry a text, or if the list has a supplier and
    // is not the hardware list. Otherwise, or if adding is refused, the selection stays as it was.
    if ((FTypOberList != otObflBeschlag && !FHersteller.isEmpty()) || OberflHasBez(v.art))
        if (TTreeListItemBase* item = AddOberfl(v)) SelectColorItem(item);
}

// Reads the tree as it is and does not load the list, so the result is empty while nothing is
// selected.
QString TSurfaceColorItems::KeyHerst() const {
    TTreeListItemBase* selected = fColorTree->Items()->Selected();
    return selected ? QString::fromLatin1(ItemKeyInfo(selected).Herst.Bytes()) : QString();
}

void TSurfaceColorItems::UpdateVar(const tStHerstKey& herst, t1Oberfl& v, tUpdateDir dir) {
    const QString key = QString::fromLatin1(herst.Bytes());
    // The supplier is changed before the colour is handled, because SetKey looks the colour up
    // under the list's current supplier.
    if (key != FHersteller) {
        SetHersteller(key);
        if (!key.isEmpty()) SetShowHerstellerFarben(true);
    }
    UpdateVar(v, dir);
}

void TSurfaceColorItems::UpdateVar(t1Oberfl& v, tUpdateDir dir) {
    switch (dir) {
        case ud_get:
            v = Key();
            break;
        case ud_set:
            SetKey(v);
            break;
        case ud_clear:
            if (ColorCount() > 0) {
                SelectFirstColor(false);
            } else {
                // With an empty list the caller's variable becomes kind 0 as well; with a filled
                // list it is not written.
                v = MakeOberfl(0);
                SetKey(v);
            }
            break;
    }
}

t1Oberfl TSurfaceColorItems::UpdateColor(const t1Oberfl& aValue, tUpdateDir aDirection) {
    t1Oberfl result = aValue;
    switch (aDirection) {
        case ud_get:
            return Key();
        case ud_set:
            // Kind 0 leaves the selection untouched here, while UpdateVar passes it on to SetKey.
            if (aValue.art == 0) return result;
            SetKey(aValue);
            return aValue;
        case ud_clear:
            if (ColorCount() > 0) {
                SelectFirstColor(false);
                return result;
            }
            SetKey(aValue);
            return aValue;
    }
    return result;
}

// Compares the top-level entries position by position by kind and text, so the same colours in
// another order count as different. Children, captions and suppliers are not compared, and neither
// list is loaded for it.
bool TSurfaceColorItems::SameItemsAs(TSurfaceColorItems& oc) {
    TTreeListItemsRootBase* a = fColorTree->Items();
    TTreeListItemsRootBase* b = oc.fColorTree->Items();
    if (a->Count() != b->Count()) return false;
    for (int i = 0; i < a->Count(); ++i) {
        const t1Oberfl ca = ItemKeyInfo((*a)[i]).Color, cb = ItemKeyInfo((*b)[i]).Color;
        if (ca.art != cb.art || !(ca.Bez() == cb.Bez())) return false;
    }
    return true;
}
