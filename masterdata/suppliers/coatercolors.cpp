/*
 * Manages sets of lamination colours, each colour being an ID, a master colour GUID and a list of
 * extras, and resolves such IDs across the program. A set enters the shared registry when
 * constructed, provided TCoaterColorAccess::InitializeResources has already run, and leaves it
 * when destroyed. The registry searches the sets for an ID, then fetches master records through
 * the CoaterMasterFiles hooks and caches both. TCoaterColorAccess is the entry point for
 * comparisons and look-ups. One recursive lock guards sets, registry and caches, and sets can be
 * stored as XML.
 */
#include "masterdata/suppliers/coatercolors.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "foundation/SBasics.h"
#include "foundation/st_main.types.h"
#include "storage/xml/quorxmlneu.h"

// A hook may be empty; the code below tests it before calling and then reports a count of 0 or no
// record.
TCoaterMasterFiles CoaterMasterFiles;

int CoaterColorFileSize() { return CoaterMasterFiles.ColorCount ? CoaterMasterFiles.ColorCount() : 0; }

bool ReadOberflFarbeEnt(int n, tStOberflaechenFarbe& record) {
    std::memset(static_cast<void*>(&record), 0, sizeof record);
    if (!CoaterMasterFiles.ReadColor) return false;
    const std::optional<tStOberflaechenFarbe> found = CoaterMasterFiles.ReadColor(n);
    if (!found) return false;
    record = *found;
    return true;
}

// Fixed program-wide values; whatever makes lamination colours uses the same.
const TGUID kCoaterExtraKeyFormId{
    0x6B1E0C52, 0x0D3A, 0x4F1B, {0x9A, 0x61, 0x2C, 0x7E, 0x11, 0x40, 0xB8, 0x10}};
// The ids differ only in their last byte, 0x10 to 0x14. CompareExtras sorts by id bytes, so extras
// carrying them are compared in this order, whatever their order in the list.
const TGUID kCoaterExtraDecorInsideId{
    0x6B1E0C52, 0x0D3A, 0x4F1B, {0x9A, 0x61, 0x2C, 0x7E, 0x11, 0x40, 0xB8, 0x11}};
const TGUID kCoaterExtraDecorOutsideId{
    0x6B1E0C52, 0x0D3A, 0x4F1B, {0x9A, 0x61, 0x2C, 0x7E, 0x11, 0x40, 0xB8, 0x12}};
const TGUID kCoaterExtraBodyId{
    0x6B1E0C52, 0x0D3A, 0x4F1B, {0x9A, 0x61, 0x2C, 0x7E, 0x11, 0x40, 0xB8, 0x13}};
const TGUID kCoaterExtraGasketId{
    0x6B1E0C52, 0x0D3A, 0x4F1B, {0x9A, 0x61, 0x2C, 0x7E, 0x11, 0x40, 0xB8, 0x14}};

namespace {
// Re-entrant: the operations call each other while holding it.
std::recursive_mutex& Lock() {
    // A function-local static is built on first use, so the lock exists even when a set with
    // static lifetime in another source file is constructed before this file's globals.
    static std::recursive_mutex m;
    return m;
}
using TGuard = std::lock_guard<std::recursive_mutex>;
// Null before InitializeResources and after FinalizeResources, so users test it under the lock. It
// refers to the sets by plain pointer and does not own them.
std::unique_ptr<TCoaterColorSelectionList> gRegistry;

QByteArray Key(const TGUID& g) { return TCoaterColorSelectionList::KeyOf(g); }

QString GuidValue(TQuorXMLNode* parent, const QString& tag) {
    TQuorXMLNode* n = parent->GetElementByTagName(tag);
    QString v;
    if (n) n->GetAttribute(QStringLiteral("Value"), v);
    return v;
}

TGUID ReadGuidOrNull(const QString& text) {
    TGUID g{};
    // Resets the result so that unreadable text gives the null GUID, whatever a failed parse has
    // already written.
    if (!text.isEmpty() && !TryStringToGUID(text, g)) g = TGUID{};
    return g;
}
}  // namespace

// ---- records -------------------------------------------------------------------------------

QString tStOberflaechenFarbe::GetDetailsAsString() const {
    return StOberflaechenFarbeDetailsAsString(Dicke, Glanzgrad, PulverID);
}

bool tStOberflaechenFarbe::GetRALColor(QString& aRALColor) const {
    return StOberflaechenFarbeRALColor(Bezeichnung, aRALColor);
}

// ---- extras --------------------------------------------------------------------------------

TCoaterColorExtra::TCoaterColorExtra(const TGUID& id, const TGUID& value)
    : fValue(GUIDToString(value)), fId(id) {}

TGUID TCoaterColorExtra::AsGuidValue() const {
    return fValue.isEmpty() ? TGUID{} : StringToGUID(fValue);
}

// Text that is not a number gives 0, so the caller cannot tell it from a stored 0.
int32_t TCoaterColorExtra::AsIntValue() const {
    int32_t v = 0;
    return TryTextToInt(fValue, v) ? v : 0;
}

std::unique_ptr<TCoaterColorExtra> TCoaterColorExtra::Clone() const {
    return std::make_unique<TCoaterColorExtra>(fId, fValue);
}

void TCoaterColorExtras::Assign(const TCoaterColorExtras* aValue) {
    clear();
    if (!aValue) return;
    for (const auto& e : *aValue) push_back(e->Clone());
}

bool TCoaterColorExtras::Equal(const TCoaterColorExtras* aValue) const {
    // A null list counts as equal to an empty one.
    if (!aValue) return empty();
    return CompareExtras(*this, *aValue) == 0;
}

TCoaterColorExtra* TCoaterColorExtras::GetById(const TGUID& aId) const {
    for (const auto& e : *this)
        if (e->Id() == aId) return e.get();
    return nullptr;
}

// Writes only the values, each followed by a comma, as in "A,B,"; the ids of the extras are lost.
QString TCoaterColorExtras::SaveToCommaString() const {
    QString s;
    for (const auto& e : *this) s += e->StrValue() + QLatin1Char(',');
    return s;
}

void TCoaterColorExtras::ReadFromCommaString(const QString& aCommaString) {
    // Skipping empty parts drops the piece after the trailing comma. Items are appended to what
    // the list already holds and get a null id, since the text carries none.
    for (const QString& item : aCommaString.split(QLatin1Char(','), Qt::SkipEmptyParts))
        push_back(std::make_unique<TCoaterColorExtra>(TGUID{}, StringToGUID(item)));
}

// Compares the bytes as they lie in memory, which is not the order of the GUID's text. On a
// little-endian machine a first field of 0x00000100 begins with byte 00 and 0x00000001 with byte
// 01, so the former sorts first with a result of -1.
int32_t CompareGuidBytes(const TGUID& a, const TGUID& b) {
    const auto* x = reinterpret_cast<const uint8_t*>(&a);
    const auto* y = reinterpret_cast<const uint8_t*>(&b);
    for (size_t i = 0; i < sizeof(TGUID); ++i)
        if (x[i] != y[i]) return int32_t(x[i]) - int32_t(y[i]);
    return 0;
}

int32_t CompareExtras(const TCoaterColorExtras& a, const TCoaterColorExtras& b) {
    // The shorter list sorts first: 2 extras against 3 give -1 without a look at their content.
    if (a.size() != b.size()) return int32_t(a.size()) - int32_t(b.size());
    if (a.empty()) return 0;
    using TPair = std::pair<TGUID, QString>;
    const auto Sorted = [](const TCoaterColorExtras& l) {
        std::vector<TPair> v;
        for (const auto& e : l) v.emplace_back(e->Id(), e->StrValue());
        // Sorting copies by id makes the list order irrelevant for extras with different ids.
        // Extras sharing an id, such as the null ids from ReadFromCommaString, keep their list
        // order because the sort is stable, so for them the order still counts.
        std::stable_sort(v.begin(), v.end(), [](const TPair& p, const TPair& q) {
            return CompareGuidBytes(p.first, q.first) < 0;
        });
        return v;
    };
    const std::vector<TPair> x = Sorted(a), y = Sorted(b);
    for (size_t i = 0; i < x.size(); ++i) {
        if (int32_t c = CompareGuidBytes(x[i].first, y[i].first)) return c;
        if (int32_t c = x[i].second.compare(y[i].second, Qt::CaseSensitive)) return c;
    }
    return 0;
}

// ---- colours and sets ----------------------------------------------------------------------

TCoaterColor::TCoaterColor() : fID(CreateGUID()) {}

// The ID is deliberately left out: the target keeps its own, and AddCopy sets it separately where
// a copy must keep the identity of its source.
void TCoaterColor::Assign(const TCoaterColor& other) {
    fColor = other.fColor;
    fExtras.Assign(&other.fExtras);
}

TCoaterColorSelections::TCoaterColorSelections() {
    TGuard g(Lock());
    // A set built while there is no registry stays unregistered; InitializeResources does not pick
    // it up later, so its colours are not found through the registry.
    if (gRegistry) gRegistry->Add(this);
}

TCoaterColorSelections::~TCoaterColorSelections() {
    // Remove reads the IDs of the colours in this set, which works because the members still exist
    // while the destructor body runs.
    TGuard g(Lock());
    if (gRegistry) gRegistry->Remove(this);
}

int TCoaterColorSelections::Count() const {
    TGuard g(Lock());
    return int(fList.size());
}

TCoaterColor* TCoaterColorSelections::Get(int index) const {
    TGuard g(Lock());
    // The range-checked access throws for a bad index; a negative one becomes a huge unsigned
    // value and throws too. The returned colour stays owned by the set.
    return fList.at(size_t(index)).get();
}

TCoaterColor* TCoaterColorSelections::NewColor() {
    TGuard g(Lock());
    // The list holds owning pointers, so its growth does not move the colours, and the addresses
    // kept in fSearchDict and in the registry's cache remain valid.
    fList.push_back(std::make_unique<TCoaterColor>());
    TCoaterColor* c = fList.back().get();
    fSearchDict.insert(Key(c->ID()), c);
    return c;
}

// Takes no lock itself; Assign, Append and LoadFromXMLNode call it while holding it. The copy
// keeps the source's ID, and as a repeated ID would replace the entry in fSearchDict, Append and
// LoadFromXMLNode check for it first.
void TCoaterColorSelections::AddCopy(const TCoaterColor& src) {
    auto c = std::make_unique<TCoaterColor>();
    c->SetID(src.ID());
    c->Assign(src);
    fSearchDict.insert(Key(c->ID()), c.get());
    fList.push_back(std::move(c));
}

// Reuses a colour with the same master colour and equal extras, so storing the same combination
// twice returns the same ID and adds one entry. Otherwise the new colour gets a fresh ID.
TGUID TCoaterColorSelections::StoreColor(const TGUID& aColorID, const TCoaterColorExtras& aExtras) {
    TGuard g(Lock());
    for (const auto& c : fList)
        if (c->Color() == aColorID && c->Extras().Equal(&aExtras)) return c->ID();
    TCoaterColor* c = NewColor();
    c->SetColor(aColorID);
    c->SetExtras(aExtras);
    return c->ID();
}

TGUID TCoaterColorSelections::GetColorByExtras(const TCoaterColorExtras& aExtras) const {
    TGuard g(Lock());
    // The first match in list order wins, whatever its master colour; without a match the result
    // is the null GUID.
    for (const auto& c : fList)
        if (c->Extras().Equal(&aExtras)) return c->ID();
    return TGUID{};
}

bool TCoaterColorSelections::TryGetValue(const TGUID& aID, TCoaterColor*& aColor) const {
    TGuard g(Lock());
    aColor = fSearchDict.value(Key(aID), nullptr);
    return aColor != nullptr;
}

t1Oberfl TCoaterColorSelections::CopyColor(const t1Oberfl& aColor,
                                           const TCoaterColorSelections* aColorSelections) {
    TGuard g(Lock());
    t1Oberfl result = aColor;
    // Only kinds 18 and 19 are treated as carrying a colour ID in their body; other kinds are
    // returned as they came.
    if (aColor.art != 18 && aColor.art != 19) return result;
    TCoaterColor* found = nullptr;
    // When a source set is given, it alone is searched; the registry is no fallback for an ID
    // missing there.
    if (aColorSelections)
        aColorSelections->TryGetValue(aColor.Id(), found);
    else if (gRegistry)
        gRegistry->Find(aColor.Id(), found);
    // An unknown ID is kept, so the result may refer to a colour this set does not have.
    if (!found) return result;
    const TGUID id = StoreColor(found->Color(), found->Extras());
    // Overwrites just the 16 bytes of the GUID, so the result names this set's colour while kind
    // and remaining bytes stay as copied.
    std::memcpy(result.body, &id, sizeof id);
    return result;
}

void TCoaterColorSelections::Clear() {
    TGuard g(Lock());
    // The registry's cache holds plain pointers to these colours, so they must be forgotten before
    // the list frees them.
    if (gRegistry)
        for (const auto& c : fList) gRegistry->Forget(c->ID());
    fSearchDict.clear();
    fList.clear();
}

void TCoaterColorSelections::Assign(const TCoaterColorSelections& aValue) {
    TGuard g(Lock());
    // Without this test, assigning a set to itself would clear the source before copying it.
    if (&aValue == this) return;
    Clear();
    for (const auto& c : aValue.fList) AddCopy(*c);
}

void TCoaterColorSelections::Append(const TCoaterColorSelections& aSource) {
    TGuard g(Lock());
    if (&aSource == this) return;
    // IDs already present are skipped, so on a clash the colour of this set stays and the source's
    // is ignored.
    for (const auto& c : aSource.fList)
        if (!fSearchDict.contains(Key(c->ID()))) AddCopy(*c);
}

std::unique_ptr<TCoaterColorSelections> TCoaterColorSelections::Clone() const {
    // The clone is a full set: it registers itself like any other and carries the same IDs as the
    // original.
    auto s = std::make_unique<TCoaterColorSelections>();
    s->Assign(*this);
    return s;
}

void TCoaterColorSelections::LoadFromXMLNode(TQuorXMLNode* aNode, bool aClear) {
    TGuard g(Lock());
    // Clearing comes before the null test, so a null node with aClear set leaves an empty set.
    if (aClear) Clear();
    if (!aNode) return;
    for (int i = 0; i < aNode->GetChildCount(); ++i) {
        TQuorXMLNode* n = aNode->GetChild(i);
        if (!n || n->TagName() != QLatin1String("TCoaterColor")) continue;
        TCoaterColor c;
        c.SetID(ReadGuidOrNull(GuidValue(n, QStringLiteral("ID"))));
        c.SetColor(ReadGuidOrNull(GuidValue(n, QStringLiteral("Color"))));
        if (TQuorXMLNode* extras = n->GetElementByTagName(QStringLiteral("Extras")))
            for (int k = 0; k < extras->GetChildCount(); ++k) {
                TQuorXMLNode* x = extras->GetChild(k);
                if (!x || x->TagName() != QLatin1String("TCoaterColorExtra")) continue;
                QString value;
                x->GetAttribute(QStringLiteral("StrValue"), value);
                c.Extras().push_back(std::make_unique<TCoaterColorExtra>(
                    ReadGuidOrNull(GuidValue(x, QStringLiteral("Id"))), value));
            }
        // The first colour with an ID wins. When loading without clearing, colours already in the
        // set therefore take precedence over those in the XML.
        if (!fSearchDict.contains(Key(c.ID()))) AddCopy(c);
    }
}

bool TCoaterColorSelections::LoadFromStream(TStream& aStream) {
    auto doc = TQuorXMLNeu::CreateNew(QString(), QStringLiteral("CoaterColors"),
                                      QStringLiteral("UTF-16"), false);
    // A document that cannot be read returns here, before anything is cleared, so the set keeps
    // its old content.
    if (!doc->LoadFromStream(aStream, true)) return false;
    LoadFromXMLNode(doc->DocumentNode(), true);
    return true;
}

void TCoaterColorSelections::SaveToXMLNode(TQuorXMLNode* aNode, bool aClear) const {
    TGuard g(Lock());
    if (!aNode) return;
    if (aClear) aNode->RemoveChildren();
    for (const auto& c : fList) {
        TQuorXMLNode* n = aNode->AddChild(QStringLiteral("TCoaterColor"));
        n->AddChild(QStringLiteral("ID"))
            ->SetAttribute(QStringLiteral("Value"), GUIDToString(c->ID()));
        n->AddChild(QStringLiteral("Color"))
            ->SetAttribute(QStringLiteral("Value"), GUIDToString(c->Color()));
        // Colours without extras get no Extras element; the loader takes its absence as an empty
        // list.
        if (c->Extras().empty()) continue;
        TQuorXMLNode* extras = n->AddChild(QStringLiteral("Extras"));
        for (const auto& e : c->Extras()) {
            TQuorXMLNode* x = extras->AddChild(QStringLiteral("TCoaterColorExtra"));
            x->SetAttribute(QStringLiteral("StrValue"), e->StrValue());
            x->AddChild(QStringLiteral("Id"))
                ->SetAttribute(QStringLiteral("Value"), GUIDToString(e->Id()));
        }
    }
}

void TCoaterColorSelections::SaveToStream(TStream& aStream) const {
    auto doc = TQuorXMLNeu::CreateNew(QString(), QStringLiteral("CoaterColors"),
                                      QStringLiteral("UTF-16"), false);
    SaveToXMLNode(doc->DocumentNode(), false);
    doc->SaveToStream(aStream);
}

// ---- registry ------------------------------------------------------------------------------

void TCoaterColorSelectionList::Add(TCoaterColorSelections* aSelections) {
    TGuard g(Lock());
    if (std::find(fList.begin(), fList.end(), aSelections) == fList.end())
        fList.push_back(aSelections);
}

void TCoaterColorSelectionList::Remove(TCoaterColorSelections* aSelections) {
    TGuard g(Lock());
    fList.erase(std::remove(fList.begin(), fList.end(), aSelections), fList.end());
    // Drops the cached pointers to the set's colours, since after removal the set may be freed at
    // once and Find would otherwise return a dead address.
    for (int i = 0; i < aSelections->Count(); ++i) Forget(aSelections->Get(i)->ID());
}

// Caches hits only. A miss searches all sets again next time, because the colour may have been
// added meanwhile. If several sets hold the ID, the one registered first answers.
bool TCoaterColorSelectionList::Find(const TGUID& aId, TCoaterColor*& aColor) {
    TGuard g(Lock());
    aColor = fCache.value(Key(aId), nullptr);
    if (aColor) return true;
    for (TCoaterColorSelections* s : fList)
        if (s->TryGetValue(aId, aColor)) {
            fCache.insert(Key(aId), aColor);
            return true;
        }
    return false;
}

const tStOberflaechenFarbe* TCoaterColorSelectionList::FindBeschichterFarbe(const TGUID& aId) {
    TGuard g(Lock());
    TGUID id = aId;
    TCoaterColor* selection = nullptr;
    // Accepts both kinds of ID: a lamination colour is replaced by its master colour, and an ID
    // not found in the sets is taken as a master colour ID directly.
    if (Find(aId, selection)) id = selection->Color();
    const QByteArray k = Key(id);
    auto it = fColorCache.constFind(k);
    if (it == fColorCache.constEnd()) {
        std::shared_ptr<tStOberflaechenFarbe> r;
        if (CoaterMasterFiles.FindColor)
            if (auto found = CoaterMasterFiles.FindColor(id))
                r = std::make_shared<tStOberflaechenFarbe>(*found);
        // A null pointer is stored for a miss too, so the master file is asked once per ID until
        // the cache is cleared. The record belongs to the cache, and callers may use the pointer
        // only until then.
        it = fColorCache.insert(k, r);
    }
    return it->get();
}

const tStOberflaechenBeschichter* TCoaterColorSelectionList::FindBeschichter(const TGUID& aId) {
    TGuard g(Lock());
    const QByteArray k = Key(aId);
    auto it = fCoaterCache.constFind(k);
    if (it == fCoaterCache.constEnd()) {
        // Stays null when the hook is empty or finds nothing, and that miss is cached as well.
        std::shared_ptr<tStOberflaechenBeschichter> r;
        if (CoaterMasterFiles.FindCoater)
            if (auto found = CoaterMasterFiles.FindCoater(aId))
                r = std::make_shared<tStOberflaechenBeschichter>(*found);
        it = fCoaterCache.insert(k, r);
    }
    return it->get();
}

const tStOberflaechenFarbgruppe* TCoaterColorSelectionList::FindBeschichterGroup(const TGUID& aId) {
    TGuard g(Lock());
    const QByteArray k = Key(aId);
    auto it = fGroupCache.constFind(k);
    if (it == fGroupCache.constEnd()) {
        std::shared_ptr<tStOberflaechenFarbgruppe> r;
        if (CoaterMasterFiles.FindGroup)
            if (auto found = CoaterMasterFiles.FindGroup(aId))
                r = std::make_shared<tStOberflaechenFarbgruppe>(*found);
        it = fGroupCache.insert(k, r);
    }
    return it->get();
}

// Must run for changed master records to be seen. It invalidates record pointers handed out
// earlier but leaves the cache of lamination colours alone.
void TCoaterColorSelectionList::ClearBeschichterFarbeCache() {
    TGuard g(Lock());
    fColorCache.clear();
    fCoaterCache.clear();
    fGroupCache.clear();
}

// ---- access --------------------------------------------------------------------------------

void TCoaterColorAccess::InitializeResources() {
    TGuard g(Lock());
    // A repeated call keeps the existing registry and thus the sets registered in it.
    if (!gRegistry) gRegistry = std::make_unique<TCoaterColorSelectionList>();
}

void TCoaterColorAccess::FinalizeResources() {
    TGuard g(Lock());
    // Frees the registry and its caches but not the sets, whose destructors then find no registry
    // and skip the removal.
    gRegistry.reset();
}

bool TCoaterColorAccess::Initialized() {
    TGuard g(Lock());
    return gRegistry != nullptr;
}

std::unique_ptr<TCoaterColorSelections> TCoaterColorAccess::CreateFlattenedCoaterColorSelection() {
    auto flat = std::make_unique<TCoaterColorSelections>();
    std::vector<TCoaterColorSelections*> sets;
    {
        TGuard g(Lock());
        if (!gRegistry) return flat;
        for (int i = 0; i < gRegistry->Count(); ++i)
            if (gRegistry->Get(i) != flat.get()) sets.push_back(gRegistry->Get(i));
    }
    for (TCoaterColorSelections* s : sets) {
        // The lock is taken anew for each set, letting other threads in between copies. The
        // pointer is only compared until the set is known to be registered, and the registry
        // itself may have gone by then.
        TGuard g(Lock());
        // A set freed meanwhile has left the registry.
        bool registered = false;
        for (int i = 0; gRegistry && i < gRegistry->Count(); ++i)
            registered |= gRegistry->Get(i) == s;
        if (registered) flat->Append(*s);
    }
    return flat;
}

int32_t TCoaterColorAccess::CompareColor(const TGUID& aColor1, const TGUID& aColor2) {
    TGuard g(Lock());
    if (aColor1 == aColor2) return 0;
    TCoaterColor *c1 = nullptr, *c2 = nullptr;
    if (gRegistry) {
        gRegistry->Find(aColor1, c1);
        gRegistry->Find(aColor2, c2);
    }
    if (c1 && c2) {
        if (int32_t c = CompareGuidBytes(c1->Color(), c2->Color())) return c;
        return CompareExtras(c1->Extras(), c2->Extras());
    }
    // With at least one ID unresolved, extras play no part: a lamination colour based on master
    // colour X compares equal to the plain ID X.
    return CompareGuidBytes(c1 ? c1->Color() : aColor1, c2 ? c2->Color() : aColor2);
}

int32_t TCoaterColorAccess::CompareLaminationColor(const TGUID& aColor1, const TGUID& aColor2) {
    TGuard g(Lock());
    TCoaterColor *c1 = nullptr, *c2 = nullptr;
    if (gRegistry) {
        gRegistry->Find(aColor1, c1);
        gRegistry->Find(aColor2, c2);
    }
    // Unlike CompareColor, two known colours are judged by their extras alone, so different master
    // colours with equal extras give 0.
    if (c1 && c2) return CompareExtras(c1->Extras(), c2->Extras());
    return CompareGuidBytes(c1 ? c1->Color() : aColor1, c2 ? c2->Color() : aColor2);
}

const tStOberflaechenFarbe* TCoaterColorAccess::CoaterColorFromID(const TGUID& aID) {
    TGuard g(Lock());
    // The lock ends with the return, but the record lives on in the registry's cache until that is
    // cleared or the registry is finalized.
    return gRegistry ? gRegistry->FindBeschichterFarbe(aID) : nullptr;
}

TCoaterColor* TCoaterColorAccess::LaminationColorFromID(const QString& aSupplier,
                                                        const TGUID& aID) {
    (void)aSupplier;
    TGuard g(Lock());
    TCoaterColor* c = nullptr;
    if (gRegistry) gRegistry->Find(aID, c);
    return c;
}

bool TCoaterColorAccess::CoaterColorGroupIDFromColorID(const TGUID& aID, TGUID& aGroup) {
    TGuard g(Lock());
    const tStOberflaechenFarbe* r = CoaterColorFromID(aID);
    // On failure aGroup keeps the value the caller gave it.
    if (!r) return false;
    aGroup = r->FGrpGUID;
    return true;
}

const tStOberflaechenBeschichter* TCoaterColorAccess::CoaterColorHerstFromColorID(
    const TGUID& aID) {
    TGuard g(Lock());
    const tStOberflaechenFarbe* r = CoaterColorFromID(aID);
    if (!r || !gRegistry) return nullptr;
    // The coater is reached in two steps, from the colour to its group and from the group to its
    // coater; a missing link gives null.
    const tStOberflaechenFarbgruppe* group = gRegistry->FindBeschichterGroup(r->FGrpGUID);
    return group ? gRegistry->FindBeschichter(group->BeschichterGUID) : nullptr;
}

const tStOberflaechenFarbgruppe* TCoaterColorAccess::CoaterColorGroupFromGroupId(const TGUID& aID) {
    TGuard g(Lock());
    return gRegistry ? gRegistry->FindBeschichterGroup(aID) : nullptr;
}

const tStOberflaechenBeschichter* TCoaterColorAccess::CoaterColorBeschichterFromId(
    const TGUID& aID) {
    TGuard g(Lock());
    return gRegistry ? gRegistry->FindBeschichter(aID) : nullptr;
}

bool TCoaterColorAccess::IsCoaterColorAnodisiert(const TGUID& aID) {
    TGuard g(Lock());
    const tStOberflaechenFarbe* r = CoaterColorFromID(aID);
    // An unknown colour counts as not anodised.
    return r && r->Typ == ot_anodisiert;
}

void TCoaterColorAccess::ClearBeschichterFarbeCache() {
    TGuard g(Lock());
    if (gRegistry) gRegistry->ClearBeschichterFarbeCache();
}
