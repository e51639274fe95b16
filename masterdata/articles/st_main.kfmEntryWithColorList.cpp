/*
 * Keeps the colours, additional discount groups and set articles that belong to one master data
 * entry, and moves them between memory and the sub-entry files through handlers. Lists load
 * lazily: SetRecord marks colours and discount groups as deprecated, and the next access through
 * LoadStaleSubEntries fills them. Changing a list clears its flag, so that the list in memory then
 * counts as the truth until a save call writes it out. Plain add calls do not load first, so the
 * order of reading and adding decides whether file content is kept. Colour and discount group
 * indexes start at 1, set article indexes at 0.
 */
#include "masterdata/articles/st_main.kfmEntryWithColorList.h"

#include <cmath>

#include "foundation/ArticleNumber.h"
#include "foundation/Basics.h"
#include "foundation/SBasics.h"
#include "masterdata/articles/Oberfl.h"
#include "masterdata/articles/st_main.kfm.h"

// Optional hook that words a missing colour for hasAllcolorsFromArray, given the colour and the
// supplier key. While it is empty, DefaultOberflText supplies the wording.
std::function<QString(const t1Oberfl&, const QString&)> OberflTextHook;
// Optional factory that lets other code supply its own set article class. AddSetArticle falls back
// to TKfmSetArticle if this is empty or leaves the pointer null.
std::function<void(const IEntryWithColorListAndSetArticlesPtr&, IKfmSetArticlePtr&)>
    KfmSetArticleFactory;

// ---- TColorEntryEnumerator -----------------------------------------------------------------

bool TColorEntryEnumerator::MoveNext() {
    // The index is raised before GetCurrent reads it and may reach the count itself, because
    // GetColorEntry counts from 1. With three colours the last successful step goes from 2 to 3,
    // and the next call returns false.
    if (fCurrentIndex < fEntryWithColorList->Getcolscount()) {
        ++fCurrentIndex;
        return true;
    }
    return false;
}

IKfmColorEntryPtr TColorEntryEnumerator::GetCurrent() {
    return fEntryWithColorList->GetColorEntry(fCurrentIndex);
}

// ---- TEntryWithColorList -------------------------------------------------------------------

namespace {
// Codes for which the text is part of the colour's identity, so that two colours with the same
// code can still differ.
bool IsTextColorCode(int32_t code) {
    return code == 4 || (code >= 6 && code <= 9) || code == 53 || code == 74;
}

// The colour part of getIndexOfColor: supplier colours by code alone, text colours by their
// trimmed upper-cased texts, GUID colours by their GUIDs.
bool ColorsMatch(const t1Oberfl& a, const t1Oberfl& b) {
    if (a.art != b.art) return false;
    // Must come after the code comparison: from 102 upwards equal codes are enough, and differing
    // texts or ids are ignored.
    if (a.art > 101) return true;
    if (IsTextColorCode(a.art)) return UpperTrimDos(a.Bez().View()) == UpperTrimDos(b.Bez().View());
    if (a.art == 18 || a.art == 19) return a.Id() == b.Id();
    return true;
}

// Gives the code followed by the trimmed text, such as "53 Rot", or just "53" when the text is
// blank, so no trailing space appears.
QString DefaultOberflText(const t1Oberfl& c) {
    const QString bez = DosShortStringToText(c.Bez()).trimmed();
    return bez.isEmpty() ? QString::number(c.art) : QString::number(c.art) + QLatin1Char(' ') + bez;
}
}  // namespace

TEntryWithColorList::TEntryWithColorList(TKfmColorEntryHandler* colorHandler,
                                         TKfmDiscountGroupHandler* discountGroupHandler)
    : fColorEntryHandler(colorHandler), fDiscountGroupHandler(discountGroupHandler) {}

// Takes the handlers from the current file object. They are borrowed raw pointers that the entry
// does not delete, so they have to stay alive as long as the entry uses them.
TEntryWithColorList::TEntryWithColorList() {
    if (tFileKfm* f = GetKfmFile()) {
        fColorEntryHandler = f->ColorEntryHandler.get();
        fDiscountGroupHandler = f->DiscountGroupHandler.get();
    }
}

TEntryWithColorList::~TEntryWithColorList() {
    // Colour entries are shared and may outlive this object, so their resolver is cut here to keep
    // them from calling back into a destroyed entry.
    for (const IKfmColorEntryPtr& c : fColorList) c->SetResolver(nullptr);
}

// The record's content is not used at this level. A new record means other sub-entries, so both
// lists are marked for reloading at the next access instead of being read now.
void TEntryWithColorList::SetRecord(const void* record) {
    (void)record;
    fColorsDeprecated = true;
    fDiscountGroupsDeprecated = true;
}

// Makes a deep copy: colours and discount groups are cloned, so later changes to them do not reach
// the source. Throws EInvalidCast if the source is null or has no colour list.
void TEntryWithColorList::assign(const IStammEntryPtr& source) {
    auto src = std::dynamic_pointer_cast<IEntryWithColorList>(source);
    if (!src) throw EInvalidCast(QStringLiteral("Invalid class typecast"));
    // The number has to be set before the colours, because AddColor stamps Getnummer() on the
    // clones as their key.
    Setnummer(src->Getnummer());
    AssignColors(src);
    fDiscountGroupList.clear();
    const int32_t n = src->GetAdditionalDiscountGroupCount();
    for (int32_t i = 1; i <= n; ++i)
        fDiscountGroupList.append(std::dynamic_pointer_cast<IKfmDiscountGroup>(
            src->GetAdditionalDiscountGroup(i)->clone()));
    fDiscountGroupsDeprecated = false;
    if (auto* o = dynamic_cast<TEntryWithColorList*>(src.get())) {
        // AssignColors has just marked the colours as current. Taking over the source's flag keeps
        // a list that the source itself had not loaded, for instance with automatic loading off,
        // marked as stale here too.
        fColorsDeprecated = o->fColorsDeprecated;
        fAutoLoadColorsFromFile = o->fAutoLoadColorsFromFile;
    }
}

void TEntryWithColorList::Clear() {
    ClearColorList();
    ClearDiscountGroupList();
}

// Equality means equal colours here; the number and the discount groups are not compared. A null
// or unrelated entry gives false through the failed cast.
bool TEntryWithColorList::equals(const IStammEntryPtr& other) {
    return colorsEqual(std::dynamic_pointer_cast<IEntryWithColorList>(other));
}

bool TEntryWithColorList::GetVCSRec(tVCSRec& vcs) {
    vcs = tVCSRec{};
    return false;
}

// Central gate for lazy loading. Kinds 1, 2 and 3 stand for the colour list and 4 for the discount
// groups; a list whose flag is clear is left alone, which protects unsaved changes. Colours also
// need fAutoLoadColorsFromFile, otherwise callers see the list as it is in memory.
void TEntryWithColorList::LoadStaleSubEntries(int32_t kind) {
    if (fColorsDeprecated && fAutoLoadColorsFromFile &&
        (KindSelects(kind, 1) || KindSelects(kind, 3) || KindSelects(kind, 2)))
        LoadColors();
    if (fDiscountGroupsDeprecated && KindSelects(kind, 4)) LoadDiscountGroups();
}

// Reads into a temporary list first, so that each colour is attached to this entry before it joins
// fColorList. Without a handler the list ends up empty and still counts as loaded.
void TEntryWithColorList::LoadColors() {
    fColorList.clear();
    if (fColorEntryHandler) {
        TKfmColorList loaded;
        fColorEntryHandler->FillSubEntryList(Self(), loaded);
        for (const IKfmColorEntryPtr& c : loaded) {
            AttachColorEntry(c);
            fColorList.append(c);
        }
    }
    fColorsDeprecated = false;
}

void TEntryWithColorList::LoadDiscountGroups() {
    fDiscountGroupList.clear();
    if (fDiscountGroupHandler) fDiscountGroupHandler->FillSubEntryList(Self(), fDiscountGroupList);
    fDiscountGroupsDeprecated = false;
}

// Stamps a new key on the sub-entries, but leaves the entry's own number alone. The count calls
// load stale lists first, so colours and groups still in the file are included.
void TEntryWithColorList::SetSubEntryKeys(const tStKey& key) {
    const int32_t n = Getcolscount();
    for (int32_t i = 1; i <= n; ++i) GetColorEntry(i)->SetKfmKey(key);
    const int32_t m = GetAdditionalDiscountGroupCount();
    for (int32_t i = 1; i <= m; ++i) GetAdditionalDiscountGroup(i)->SetKfmKey(key);
}

// -- colour file operations

void TEntryWithColorList::SaveColorsToFile() {
    // Without this load, a stale entry would hand the handler a list that does not yet reflect the
    // file.
    LoadStaleSubEntries(1);
    if (fColorEntryHandler) fColorEntryHandler->SaveSubEntries(Getnummer(), fColorList);
}
void TEntryWithColorList::AddColorsToFile() {
    LoadStaleSubEntries(1);
    if (fColorEntryHandler) fColorEntryHandler->AddSubEntries(fColorList);
}
void TEntryWithColorList::SortColorsInToFile() {
    LoadStaleSubEntries(1);
    if (fColorEntryHandler) fColorEntryHandler->SortInSubEntries(fColorList);
}
void TEntryWithColorList::DeleteColorsFromFile() {
    // Loading before the delete keeps the colours available in memory after they have gone from
    // the file.
    LoadStaleSubEntries(1);
    if (fColorEntryHandler) fColorEntryHandler->DeleteSubEntries(Getnummer());
}

// -- colour list

IKfmColorEntryPtr TEntryWithColorList::NewColorEntry() {
    // The CreateKfmColorEntry hook gets the first chance to build the entry. Just the fallback is
    // attached here; the result is not yet part of the list in either case.
    IKfmColorEntryPtr e;
    if (CreateKfmColorEntry) CreateKfmColorEntry(Self(), e);
    if (!e) {
        e = std::make_shared<TKfmColorEntry>();
        AttachColorEntry(e);
    }
    return e;
}

// Appends without loading and then marks the list as current, so colours still waiting in the file
// will not be read afterwards. Use AddColorToExisting to extend what the file holds. The caller's
// object itself is stored, not a copy.
void TEntryWithColorList::AddColor(const IKfmColorEntryPtr& colorEntry,
                                   bool determineNewFromAmountId) {
    colorEntry->SetKfmKey(Getnummer());
    if (determineNewFromAmountId && colorEntry->GetFromAmountId() < 1 &&
        std::fabs(colorEntry->GetFromAmount()) >= 1e-5) {
        // A colour with a from-amount but no id gets the next id among colours of the same type:
        // if those have 1 and 2, it becomes 3, and the first one becomes 1. Amounts below 1e-5
        // count as zero and get no id.
        int32_t highest = 0;
        for (const IKfmColorEntryPtr& c : fColorList)
            if (c->isSameColorType(colorEntry))
                highest = std::max<int32_t>(highest, c->GetFromAmountId());
        colorEntry->SetFromAmountId(int16_t(highest + 1));
    }
    AttachColorEntry(colorEntry);
    fColorList.append(colorEntry);
    fColorsDeprecated = false;
}

IKfmColorEntryPtr TEntryWithColorList::AddColor() {
    IKfmColorEntryPtr e = NewColorEntry();
    e->SetKfmKey(Getnummer());
    fColorList.append(e);
    fColorsDeprecated = false;
    return e;
}

void TEntryWithColorList::AddColorToExisting(const IKfmColorEntryPtr& colorEntry,
                                             bool determineNewFromAmountId) {
    LoadStaleSubEntries(1);
    AddColor(colorEntry, determineNewFromAmountId);
}

IKfmColorEntryPtr TEntryWithColorList::AddColorToExisting() {
    LoadStaleSubEntries(1);
    return AddColor();
}

// Replaces the colours with clones that carry this entry's number. Passing false keeps the
// from-amount ids as the source has them instead of assigning new ones.
void TEntryWithColorList::AssignColors(const IEntryWithColorListPtr& source) {
    fColorList.clear();
    const int32_t n = source->Getcolscount();
    for (int32_t i = 1; i <= n; ++i)
        AddColor(std::dynamic_pointer_cast<IKfmColorEntry>(source->GetColorEntry(i)->clone()),
                 false);
    fColorsDeprecated = false;
}

// Adds a colour with code 50 and a key built from the entry's number. Like AddColor, it does not
// load colours from the file first.
IKfmColorEntryPtr TEntryWithColorList::AddStandardColorEntry() {
    IKfmColorEntryPtr e = AddColor();
    e->SetKey(TKfmColorEntryKey(Getnummer().View()));
    t1Oberfl c{};
    c.art = 50;
    e->SetColor(c);
    return e;
}

// The lookup loads a stale list, so an append here extends the file's colours. A replacement keeps
// the old position: index 3 from the lookup is slot 2 of the list.
void TEntryWithColorList::AddOrSetColor(const IKfmColorEntryPtr& colorEntry) {
    const int32_t i =
        getIndexOfColor(colorEntry->GetColor(), colorEntry->GetVerbundKennzeichnung());
    if (i == 0) {
        AddColor(colorEntry, true);
    } else {
        AttachColorEntry(colorEntry);
        fColorList[i - 1] = colorEntry;
    }
    fColorsDeprecated = false;
}

void TEntryWithColorList::DeleteCol(int32_t index) {
    // Called for its index check, as the result is dropped; removeAt then needs the index counted
    // from 0.
    At(fColorList, index);
    fColorList.removeAt(index - 1);
    fColorsDeprecated = false;
}

void TEntryWithColorList::ClearColorList() {
    fColorList.clear();
    // Clearing the flag makes the empty list count. Otherwise the next access would bring the
    // colours back from the file.
    fColorsDeprecated = false;
}

void TEntryWithColorList::ClearDiscountGroupList() {
    fDiscountGroupList.clear();
    fDiscountGroupsDeprecated = false;
}

QStringList TEntryWithColorList::getColorListAsStringList() {
    LoadStaleSubEntries(1);
    return fColorList.getEntriesAsStringList();
}

// Returns the position of the first match counted from 1, or 0 if there is none. Colour, marking
// and both GUIDs must all agree.
int32_t TEntryWithColorList::getIndexOfColor(const t1Oberfl& color, uint8_t marking,
                                             const TGUID& gasket, const TGUID& baseBody) {
    // The probe is a scratch entry that is not added to the list. Sending the search values
    // through its setters and getters compares them in the same form as those of the stored
    // entries.
    IKfmColorEntryPtr probe = NewColorEntry();
    probe->SetColor(color);
    probe->SetVerbundKennzeichnung(marking);
    probe->SetGasketGUID(gasket);
    probe->SetBaseBodyGuid(baseBody);
    const int32_t n = Getcolscount();
    for (int32_t i = 1; i <= n; ++i) {
        const IKfmColorEntryPtr& c = fColorList[i - 1];
        if (ColorsMatch(c->GetColor(), probe->GetColor()) &&
            c->GetVerbundKennzeichnung() == probe->GetVerbundKennzeichnung() &&
            c->GetGasketGUID() == probe->GetGasketGUID() &&
            c->GetBaseBodyGuid() == probe->GetBaseBodyGuid())
            return i;
    }
    return 0;
}

// Searches with default GUIDs, so an entry that has its own gasket or base body GUID is not found
// by this overload.
int32_t TEntryWithColorList::getIndexOfColor(const t1Oberfl& color, uint8_t marking) {
    return getIndexOfColor(color, marking, TGUID{}, TGUID{});
}

IKfmColorEntryPtr TEntryWithColorList::FindColorEntry(const t1Oberfl& color, uint8_t marking) {
    const int32_t i = getIndexOfColor(color, marking);
    return i > 0 ? fColorList[i - 1] : nullptr;
}

IKfmColorEntryPtr TEntryWithColorList::FindColorEntry(const IKfmColorEntryPtr& colorEntry) {
    LoadStaleSubEntries(1);
    for (const IKfmColorEntryPtr& c : fColorList)
        if (c->isSamePrimaries(colorEntry)) return c;
    return nullptr;
}

IKfmColorEntryPtr TEntryWithColorList::FindColorEntryByColorConfig(
    const IKfmColorEntryPtr& colorEntry) {
    LoadStaleSubEntries(1);
    for (const IKfmColorEntryPtr& c : fColorList)
        if (c->isSameColorConfig(colorEntry)) return c;
    return nullptr;
}

void TEntryWithColorList::SortColorEntries() {
    LoadStaleSubEntries(1);
    fColorList.SortEntries();
}

void TEntryWithColorList::getColorKey(const t1Oberfl& color, uint8_t marking,
                                      TKfmColorEntryKey& key, const TGUID& gasket,
                                      const TGUID& baseBody) {
    const int32_t i = getIndexOfColor(color, marking, gasket, baseBody);
    // A miss writes a default key, so the caller does not go on with whatever the variable held
    // before.
    key = i > 0 ? fColorList[i - 1]->GetKey() : TKfmColorEntryKey();
}

void TEntryWithColorList::getColorKey(const t1Oberfl& color, uint8_t marking,
                                      TKfmColorEntryKey& key) {
    getColorKey(color, marking, key, TGUID{}, TGUID{});
}

void TEntryWithColorList::getColorKey(int32_t index, TKfmColorEntryKey& key) {
    key = index >= 1 && index <= Getcolscount() ? fColorList[index - 1]->GetKey()
                                                : TKfmColorEntryKey();
}

double TEntryWithColorList::getPriceForColor(const t1Oberfl& color, uint8_t marking,
                                             bool& colorExists) {
    const int32_t i = getIndexOfColor(color, marking);
    colorExists = i > 0;
    // The price is rounded to single precision before it is returned as double, so 0.1 comes back
    // as about 0.1000000015. The flag colorExists tells a missing colour from one priced at zero.
    return colorExists ? float(fColorList[i - 1]->GetPrice()) : 0.0;
}

uint8_t TEntryWithColorList::getVerbundKennzeichnungForColorIndex(int32_t index) {
    return GetColorEntry(index)->GetVerbundKennzeichnung();
}
TGUID TEntryWithColorList::getGasketGuidForColorIndex(int32_t index) {
    return GetColorEntry(index)->GetGasketGUID();
}
TGUID TEntryWithColorList::getBaseBodyGuidForColorIndex(int32_t index) {
    return GetColorEntry(index)->GetBaseBodyGuid();
}

// A number containing kDosHashByte gives false without a look at the prices. An entry without
// colours gives true, and amounts below 1e-5 in either direction count as zero.
bool TEntryWithColorList::areAllPricesZero() {
    if (Getnummer().View().contains(char(kDosHashByte))) return false;
    const int32_t n = Getcolscount();
    for (int32_t i = 0; i < n; ++i)
        if (std::fabs(fColorList[i]->GetPrice()) >= 1e-5) return false;
    return true;
}

std::unique_ptr<TColorEntryEnumerator> TEntryWithColorList::GetEnumerator() {
    return std::make_unique<TColorEntryEnumerator>(Self());
}

IKfmColorEntryPtr TEntryWithColorList::GetColorEntry(int32_t index) {
    LoadStaleSubEntries(1);
    // An index past the end yields a fresh entry instead of an error, for example index 4 with
    // three colours. It is not in the list, so changes made to it are not stored with this entry.
    if (index > fColorList.size()) return NewColorEntry();
    return At(fColorList, index);
}

int32_t TEntryWithColorList::Getcolscount() {
    LoadStaleSubEntries(1);
    return int32_t(fColorList.size());
}

// Compares each further colour with the first. Several entries of the same colour still count as
// single, while an empty list does not.
bool TEntryWithColorList::isSingleCol() {
    const int32_t n = Getcolscount();
    if (n == 0) return false;
    const t1Oberfl first = fColorList[0]->GetColor();
    for (int32_t i = 1; i < n; ++i)
        if (CompareOberfl(fColorList[i]->GetColor(), first) != 0) return false;
    return true;
}

// -- discount groups

void TEntryWithColorList::SaveDiscountGroupsToFile() {
    // Without a handler there is nowhere to write, so the list is not even loaded. This differs
    // from the colour operations, which load first and then check.
    if (!fDiscountGroupHandler) return;
    LoadStaleSubEntries(4);
    fDiscountGroupHandler->SaveSubEntries(Getnummer(), fDiscountGroupList);
}
void TEntryWithColorList::AddDiscountGroupsToFile() {
    if (!fDiscountGroupHandler) return;
    LoadStaleSubEntries(4);
    fDiscountGroupHandler->AddSubEntries(fDiscountGroupList);
}
void TEntryWithColorList::SortDiscountGroupsIntoFile() {
    if (!fDiscountGroupHandler) return;
    LoadStaleSubEntries(4);
    fDiscountGroupHandler->SortInSubEntries(fDiscountGroupList);
}
void TEntryWithColorList::DeleteDiscountGroupsFromFile() {
    if (!fDiscountGroupHandler) return;
    LoadStaleSubEntries(4);
    fDiscountGroupHandler->DeleteSubEntries(Getnummer());
}

// Stamps the entry's number and appends without loading. As the flag is cleared, groups still in
// the file are no longer read, so call GetAdditionalDiscountGroupCount first if they should be
// kept.
void TEntryWithColorList::AddAdditionalDiscountGroup(const IKfmDiscountGroupPtr& group) {
    group->SetKfmKey(Getnummer());
    fDiscountGroupList.append(group);
    fDiscountGroupsDeprecated = false;
}

IKfmDiscountGroupPtr TEntryWithColorList::AddAdditionalDiscountGroup() {
    auto g = std::make_shared<TKfmDiscountGroup>();
    AddAdditionalDiscountGroup(g);
    return g;
}

void TEntryWithColorList::DeleteAdditionalDiscountGroup(int32_t index) {
    At(fDiscountGroupList, index);
    fDiscountGroupList.removeAt(index - 1);
    fDiscountGroupsDeprecated = false;
}

// Returns a position counted from 1, or 0 if there is none. Keys are compared as text regardless
// of case, so "ab1" finds "AB1".
int32_t TEntryWithColorList::GetIndexOfAdditionalDiscountGroup(const tStKey& key) {
    const int32_t n = GetAdditionalDiscountGroupCount();
    const QString k = DosHashShortStringToText(key);
    for (int32_t i = 0; i < n; ++i)
        if (DosHashShortStringToText(fDiscountGroupList[i]->GetDiscountGroupKey())
                .compare(k, Qt::CaseInsensitive) == 0)
            return i + 1;
    return 0;
}

IKfmDiscountGroupPtr TEntryWithColorList::getAdditionalDiscountGroupByKey(const tStKey& key) {
    const int32_t i = GetIndexOfAdditionalDiscountGroup(key);
    return i > 0 ? fDiscountGroupList[i - 1] : nullptr;
}

IKfmDiscountGroupPtr TEntryWithColorList::GetAdditionalDiscountGroup(int32_t index) {
    LoadStaleSubEntries(4);
    return At(fDiscountGroupList, index);
}

void TEntryWithColorList::SetAdditionalDiscountGroup(int32_t index,
                                                     const IKfmDiscountGroupPtr& group) {
    // Loads first, since a later reload would otherwise shift what the index refers to. The group
    // is stored as passed, without stamping the entry's number.
    LoadStaleSubEntries(4);
    At(fDiscountGroupList, index) = group;
    fDiscountGroupsDeprecated = false;
}

int32_t TEntryWithColorList::GetAdditionalDiscountGroupCount() {
    LoadStaleSubEntries(4);
    return int32_t(fDiscountGroupList.size());
}

tFileKfmSubEntry* TEntryWithColorList::GetDiscountGroupFile() {
    return fDiscountGroupHandler ? fDiscountGroupHandler->SubEntryFile() : nullptr;
}

void TEntryWithColorList::SetDiscountGroupFile(tFileKfmSubEntry* file) {
    if (!fDiscountGroupHandler) return;
    // Only a different file makes the groups stale. Setting the same file again keeps unsaved
    // changes in memory.
    if (fDiscountGroupHandler->SubEntryFile() != file) {
        fDiscountGroupHandler->SetSubEntryFile(file);
        fDiscountGroupsDeprecated = true;
    }
}

void TEntryWithColorList::EnsureSubEntriesAreLoaded() {
    if (fColorEntryHandler && fDiscountGroupHandler) LoadStaleSubEntries(0);
}

bool TEntryWithColorList::colorsEqual(const IEntryWithColorListPtr& other) {
    // The concrete class is needed because both private lists are compared directly; another
    // implementation of the interface gives false.
    auto* o = other ? dynamic_cast<TEntryWithColorList*>(other.get()) : nullptr;
    if (!o) return false;
    LoadStaleSubEntries(1);
    // Both sides are brought up to date, otherwise a list not yet loaded could pass for an entry
    // without colours.
    o->LoadStaleSubEntries(1);
    return fColorList.equals(&o->fColorList);
}

// The upper bound is the last valid index, not a count, so -1 stands for an empty array and gives
// true with an empty text. Codes below 1 are skipped as unused slots. If the array holds codes 0,
// 50 and 53 and the entry has just 50, the result is false and the text names 53.
bool TEntryWithColorList::hasAllcolorsFromArray(const t1Oberfl* colors, int32_t highestIndex,
                                                QString& missingColors) {
    missingColors.clear();
    bool all = true;
    const QString supplier = SupplierKeyOfNumberStr(DosHashShortStringToText(Getnummer()));
    for (int32_t i = 0; i <= highestIndex; ++i) {
        const t1Oberfl& c = colors[i];
        if (c.art < 1 || hasColor(c)) continue;
        all = false;
        if (!missingColors.isEmpty()) missingColors += QStringLiteral(", ");
        missingColors += OberflTextHook ? OberflTextHook(c, supplier) : DefaultOberflText(c);
    }
    return all;
}

bool TEntryWithColorList::hasAllcolorsFromList(const QList<t1Oberfl>& colors,
                                               QString& missingColors) {
    return hasAllcolorsFromArray(colors.constData(), int32_t(colors.size()) - 1, missingColors);
}

// ---- TEntryWithColorListAndSetArticles -----------------------------------------------------

TEntryWithColorListAndSetArticles::TEntryWithColorListAndSetArticles(
    TKfmColorEntryHandler* colorHandler, TKfmSetArticlesHandler* setArticleHandler,
    TKfmDiscountGroupHandler* discountGroupHandler)
    : TEntryWithColorList(colorHandler, discountGroupHandler),
      fSetArticleEntryHandler(setArticleHandler) {}

TEntryWithColorListAndSetArticles::TEntryWithColorListAndSetArticles() {
    if (tFileKfm* f = GetKfmFile()) fSetArticleEntryHandler = f->SetArticleHandler();
}

TEntryWithColorListAndSetArticles::~TEntryWithColorListAndSetArticles() { fSetArticleList.clear(); }

void TEntryWithColorListAndSetArticles::Clear() {
    ClearSetArticles();
    TEntryWithColorList::Clear();
}

// Adds kind 10, the set articles, to the kinds that the base class handles.
void TEntryWithColorListAndSetArticles::LoadStaleSubEntries(int32_t kind) {
    TEntryWithColorList::LoadStaleSubEntries(kind);
    if (fSetArticlesDeprecated && KindSelects(kind, 10)) LoadSetArticles();
}

void TEntryWithColorListAndSetArticles::EnsureSubEntriesAreLoaded() {
    TEntryWithColorList::EnsureSubEntriesAreLoaded();
    if (fSetArticleEntryHandler) LoadStaleSubEntries(0);
}

// Stays stale: every later read goes to the file again until the entry changes the list.
void TEntryWithColorListAndSetArticles::LoadSetArticles() {
    // While the flag stays set, each access rebuilds this list, so an object obtained from one
    // read need not be in the list after the next.
    fSetArticleList.clear();
    if (fSetArticleEntryHandler) fSetArticleEntryHandler->FillSubEntryList(Self(), fSetArticleList);
}

void TEntryWithColorListAndSetArticles::SaveSetArticlesToFile() {
    LoadStaleSubEntries(10);
    if (fSetArticleEntryHandler)
        fSetArticleEntryHandler->SaveSubEntries(Getnummer(), fSetArticleList);
}
void TEntryWithColorListAndSetArticles::AddSetArticlesToFile() {
    LoadStaleSubEntries(10);
    if (fSetArticleEntryHandler) fSetArticleEntryHandler->AddSubEntries(fSetArticleList);
}
void TEntryWithColorListAndSetArticles::SortSetArticlesIntoFile() {
    LoadStaleSubEntries(10);
    if (fSetArticleEntryHandler) fSetArticleEntryHandler->SortInSubEntries(fSetArticleList);
}
void TEntryWithColorListAndSetArticles::DeleteSetArticlesFromFile() {
    LoadStaleSubEntries(10);
    if (fSetArticleEntryHandler) fSetArticleEntryHandler->DeleteSubEntries(Getnummer());
}

void TEntryWithColorListAndSetArticles::AddSetArticle(const IKfmSetArticlePtr& setArticle) {
    setArticle->SetKfmKey(Getnummer());
    fSetArticleList.append(setArticle);
    // Ends the repeated reading from the file, which would otherwise drop the new set article at
    // the next access.
    fSetArticlesDeprecated = false;
}

IKfmSetArticlePtr TEntryWithColorListAndSetArticles::AddSetArticle() {
    IKfmSetArticlePtr s;
    if (KfmSetArticleFactory) KfmSetArticleFactory(SelfWithSets(), s);
    if (!s) s = std::make_shared<TKfmSetArticle>(SelfWithSets());
    AddSetArticle(s);
    return s;
}

// Replaces the set articles with clones. They are appended directly and not through AddSetArticle,
// so they are not stamped with this entry's number.
void TEntryWithColorListAndSetArticles::AssignSetArticlesFrom(
    const IEntryWithColorListAndSetArticlesPtr& source) {
    fSetArticleList.clear();
    const int32_t n = source->GetSetArticlesCount();
    for (int32_t i = 0; i < n; ++i)
        fSetArticleList.append(
            std::dynamic_pointer_cast<IKfmSetArticle>(source->GetSetArticleEntry(i)->clone()));
    fColorsDeprecated = false;
    fSetArticlesDeprecated = false;
}

void TEntryWithColorListAndSetArticles::AddOrSetSetArticle(const IKfmSetArticlePtr& setArticle) {
    const int32_t i = GetIndexOfSetArticle(setArticle);
    // Here 0 is a valid position and -1 means not found, unlike the colour lookup. The lookup has
    // already loaded a stale list, so both branches work on the file's content.
    if (i >= 0) {
        fSetArticleList[i] = setArticle;
        fSetArticlesDeprecated = false;
    } else {
        AddSetArticle(setArticle);
    }
}

void TEntryWithColorListAndSetArticles::DeleteSetArticleAt(int32_t index) {
    LoadStaleSubEntries(10);
    // An index out of range is ignored and leaves the flag unchanged, so a stale list goes on
    // being read from the file.
    if (index < 0 || index >= fSetArticleList.size()) return;
    fSetArticleList.removeAt(index);
    fSetArticlesDeprecated = false;
}

void TEntryWithColorListAndSetArticles::ClearSetArticles() {
    fSetArticleList.clear();
    fSetArticlesDeprecated = false;
}

void TEntryWithColorListAndSetArticles::SortSetArticles() {
    LoadStaleSubEntries(10);
    fSetArticleList.SortEntries();
    // Needed to keep the sorted order, since the next read of a stale list would fill it from the
    // file again.
    fSetArticlesDeprecated = false;
}

// Reads from the file whatever the flag says, which discards unsaved changes. The flag itself
// stays as it was.
void TEntryWithColorListAndSetArticles::LoadSetArticlesFromFile() {
    fSetArticleList.clear();
    if (fSetArticleEntryHandler) fSetArticleEntryHandler->FillSubEntryList(Self(), fSetArticleList);
}

IKfmSetArticlePtr TEntryWithColorListAndSetArticles::GetSetArticleEntry(int32_t index) {
    LoadStaleSubEntries(10);
    return index >= 0 && index < fSetArticleList.size() ? fSetArticleList[index] : nullptr;
}

// Hands out the member itself, not a copy. On a stale entry a later read refills the same list
// that the caller is holding.
TKfmSetArticleList& TEntryWithColorListAndSetArticles::GetSetArticles() {
    LoadStaleSubEntries(10);
    return fSetArticleList;
}

int32_t TEntryWithColorListAndSetArticles::GetIndexOfSetArticle(
    const IKfmSetArticlePtr& setArticle) {
    return setArticle ? GetIndexOfSetArticle(setArticle->GetKfmSetArticleKey()) : -1;
}

int32_t TEntryWithColorListAndSetArticles::GetIndexOfSetArticle(const tStKey& setArticleKey) {
    LoadStaleSubEntries(10);
    const QString k = DosHashShortStringToText(setArticleKey);
    for (qsizetype i = 0; i < fSetArticleList.size(); ++i)
        if (DosHashShortStringToText(fSetArticleList[i]->GetKfmSetArticleKey())
                .compare(k, Qt::CaseInsensitive) == 0)
            return int32_t(i);
    return -1;
}

int32_t TEntryWithColorListAndSetArticles::GetSetArticlesCount() {
    LoadStaleSubEntries(10);
    return int32_t(fSetArticleList.size());
}

bool TEntryWithColorListAndSetArticles::AreSetArticlesEqualWith(
    const IEntryWithColorListAndSetArticlesPtr& other) {
    if (!other) return false;
    LoadStaleSubEntries(10);
    // The other side is read through its interface into a temporary list, so any implementation
    // can be compared, not just this class.
    TKfmSetArticleList theirs;
    const int32_t n = other->GetSetArticlesCount();
    for (int32_t i = 0; i < n; ++i) theirs.append(other->GetSetArticleEntry(i));
    return fSetArticleList.equals(&theirs);
}
