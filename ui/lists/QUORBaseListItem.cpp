/*
 * Implements a list row that stays small: flags sit in the row itself, texts and colours in a body
 * made on first use, and seldom used fields in a rare part inside that body. Getters answer a
 * default while a part is missing, and setters avoid making a part just to store that default.
 * Changes go through ReportChange to the owning list or through Update to the view; a row without
 * an owner keeps its values and tells nobody. Editing, preview drawing and copying build on these
 * fields. A separate store at the end keeps the last values per form and control for the life of
 * the program.
 */
#include "ui/lists/QUORBaseListItem.h"

#include <QCoreApplication>
#include <QHash>
#include <QWidget>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>

#include "cad/files/StammFileCadBase.h"
#include "foundation/Basics.h"
#include "foundation/SBasics.h"
#include "ui/lists/QUORBaseListItems.h"

// The switch has no default label, so a compiler can warn when a new style is left out; a value
// outside the enumeration ends in black.
TColor EntityStyleColours(TItemColorStyle style) {
    switch (style) {
        case ics_Default:
            return clBlack;
        case ics_System:
            return clTeal;
        case ics_Development:
            return clRed;
        case ics_DontShow:
            return clGray;
        case ics_Deleted:
            return clSilver;
        case ics_Todo:
            return clRed;
    }
    return clBlack;
}

// ---- Row storage ------------------------------------------------------------------------------

namespace {

// Info and KeyInfo return this for a row without blocks, so that callers get a readable address
// instead of null.
const uint8_t kNoBlock[8] = {};

}  // namespace

// A long list is mostly its rows: what is not a plain field lives in the row's body, made when
// first set; what few rows set lives in the body's rare part.
static_assert(sizeof(void*) != 8 || sizeof(TQUORBaseListItem) <= 48);

// The owner's pool has slots of exactly one row's size. A larger derived row goes to the heap, and
// both delete operators ask the pool whether it owns the address rather than going by size.
void* TQUORBaseListItem::operator new(std::size_t size, TQUORBaseListItems& owner) {
    if (size == sizeof(TQUORBaseListItem)) return owner.fRows.Take();
    return ::operator new(size);
}

// The counterpart of the placement new above: the language calls it when a row's constructor
// throws.
void TQUORBaseListItem::operator delete(void* p, TQUORBaseListItems& owner) noexcept {
    if (owner.fRows.Owns(p))
        owner.fRows.Give(p);
    else
        ::operator delete(p);
}

// A destroying delete receives the row still alive. The owner has to be read before the destructor
// runs, since afterwards the field is gone and the pool could not be found. The owner must
// therefore outlive its rows.
void TQUORBaseListItem::operator delete(TQUORBaseListItem* p, std::destroying_delete_t) noexcept {
    TQUORBaseListItems* owner = p->FOwner;
    p->~TQUORBaseListItem();
    if (owner && owner->fRows.Owns(p))
        owner->fRows.Give(p);
    else
        ::operator delete(p);
}

// Pairs with the calloc in MakeBlocks; the block is larger than the type says, as the record bytes
// follow the header.
void TQUORBaseListItem::BlocksFree::operator()(Blocks* b) const { std::free(b); }

// The field kinds the rare part of a row stores compactly: each is one pointer until it holds
// something.
namespace detail {

// A text field: empty until set, then a text of its own.
class TItemText {
public:
    TItemText() = default;
    // Each copy gets a string object of its own, and an empty source costs no allocation.
    TItemText(const TItemText& o) : fText(o.fText ? new QString(*o.fText) : nullptr) {}
    // Going through Get makes an empty source free this field's text; assigning a field to itself
    // leaves its text as it is.
    TItemText& operator=(const TItemText& o) { return *this = o.Get(); }
    TItemText& operator=(const QString& s);
    ~TItemText() { delete fText; }

    const QString& Get() const { return fText ? *fText : Empty(); }

private:
    static const QString& Empty();
    QString* fText = nullptr;  // null while empty
};

// An event field: unassigned until set; rows that copy one share it (rows live on one thread).
template <class F>
class TItemEvent {
public:
    TItemEvent() = default;
    TItemEvent(const TItemEvent& o) : fHolder(o.fHolder) {
        if (fHolder) ++fHolder->refs;
    }
    // The new reference is counted before the old one is released. For a self-assignment with one
    // reference the count goes 1, 2, 1; the other way round it would reach 0 and free the holder
    // still needed.
    TItemEvent& operator=(const TItemEvent& o) {
        if (o.fHolder) ++o.fHolder->refs;
        Release();
        fHolder = o.fHolder;
        return *this;
    }
    // Makes a new holder instead of changing the shared one: when two rows share a handler,
    // setting one row's drops the count from 2 to 1 and the other row keeps the old handler.
    TItemEvent& operator=(F f) {
        Release();
        if (f) fHolder = new Holder{1, std::move(f)};
        return *this;
    }
    ~TItemEvent() { Release(); }

    // The reference points into the holder and ends with the next assignment; a caller whose
    // handler may replace itself needs a copy, as BeginEdit takes one.
    const F& Get() const { return fHolder ? fHolder->fn : Empty(); }

private:
    struct Holder {
        // A plain int, so rows that share a holder must stay on the same thread.
        int refs;
        F fn;
    };
    static const F& Empty() {
        static const F none;
        return none;
    }
    void Release() {
        if (fHolder && --fHolder->refs == 0) delete fHolder;
        fHolder = nullptr;
    }
    Holder* fHolder = nullptr;
};

// The search key of a row's drawing: a row starts with a fresh one, made when first asked for.
class TItemCadSearchRec {
public:
    TItemCadSearchRec() = default;
    TItemCadSearchRec(const TItemCadSearchRec&) = delete;
    TItemCadSearchRec& operator=(const TItemCadSearchRec&) = delete;
    ~TItemCadSearchRec() { delete fRec; }

    TItemCadSearchRec& operator=(ICadSearchInfoPtr rec);
    const ICadSearchInfoPtr& Get() const;
    // The key without making one: null for a fresh row's (whose answers are all defaults).
    ICadSearchInfo* Peek() const { return fRec ? fRec->get() : nullptr; }
    // Also true for a key that was set to null, which is not the same as a fresh one; Assign
    // treats the two differently.
    bool Made() const { return fRec != nullptr; }
    // Back to a fresh key.
    void Reset() {
        delete fRec;
        fRec = nullptr;
    }

private:
    // Null means fresh. It is mutable because Get is const and still makes the key on first use.
    mutable ICadSearchInfoPtr* fRec = nullptr;
};

}  // namespace detail

// What few rows have.
struct TQUORBaseListItem::Rare {
    QString textDos;
    QString rightText;
    TStringList textPreview;
    TStringList refs;
    TQUORPreviewTarget::TCadTable cadTable;
    std::shared_ptr<void> keyInterface;
    std::vector<int> imageIndex;
    // One byte per column: 0 never set, 1 checked, 2 unchecked.
    std::vector<uint8_t> columnChecked;
    std::vector<TQuorColumnHotspotEvent> hotspots;
    // Freed by the row when its OwnsObject is set, whereas stmObject below goes by the list's
    // OwnsObjects.
    TObject* infoObject = nullptr;
    TQuorBaseStmObject* stmObject = nullptr;
    QWidget* edit = nullptr;
    detail::TItemText displayCaption, cadPath, cadText, preview, infotext, value, hint;
    detail::TItemEvent<TQuorListItemCloneKeyInfoEvent> onCloneKeyInfo;
    detail::TItemEvent<TQUORListItemEditBeginEvent> onEditBegin;
    detail::TItemEvent<TQUORListItemEditEndEvent> onEditEnd;
    detail::TItemEvent<TItemNotifyCallback> onCangeKeyInfo;
    detail::TItemCadSearchRec cadSearchRec;
    tStammFileCadBase* stammfileForCad = nullptr;
    TQUORBaseListItem* parent = nullptr;
    // The defaults from here on must equal what CadLayer and BkgColor answer without a rare part.
    // Otherwise setting some unrelated field, which makes the part, would change those answers.
    int cadLayer = 0;
    TColor bkgColor = clWhite;
};

// The texts get the row so that a change in either list can find its way back to SubItemsChanged.
TQUORBaseListItem::Body::Body(TQUORBaseListItem* row) : texts(row) {}
// Defined here because the rare part's type must be complete where its owning pointer is
// destroyed.
TQUORBaseListItem::Body::~Body() = default;

TQUORBaseListItem::Body& TQUORBaseListItem::BodyFields() {
    if (!fBody) fBody.reset(new Body(this));
    return *fBody;
}

// Makes the body too when it is missing. Both parts then stay until the row dies, so a reference
// to a field, such as the editor pointer in BeginEdit, remains valid across calls to handlers.
TQUORBaseListItem::Rare& TQUORBaseListItem::RareFields() {
    Body& b = BodyFields();
    if (!b.rare) b.rare = std::make_unique<Rare>();
    return *b.rare;
}

// Replaces both records, and their old contents are lost. Header, info bytes and key bytes share
// one zeroed allocation: sizes 25 and 8 take the header plus 33 bytes. With both sizes 0 the row
// ends up without blocks.
void TQUORBaseListItem::MakeBlocks(int infoSize, int keyInfoSize) {
    if (fBody) fBody->blocks.reset();
    if (infoSize == 0 && keyInfoSize == 0) return;
    const std::size_t bytes =
        sizeof(Blocks) + std::size_t(std::max(infoSize, 0)) + std::size_t(std::max(keyInfoSize, 0));
    auto* b = static_cast<Blocks*>(std::calloc(1, bytes));
    if (!b) throw std::bad_alloc();
    b->infoSize = infoSize;
    b->keyInfoSize = keyInfoSize;
    BodyFields().blocks.reset(b);
}

const uint8_t* TQUORBaseListItem::Info() const {
    Blocks* b = BlocksPart();
    return b ? b->Info() : kNoBlock;
}

const uint8_t* TQUORBaseListItem::KeyInfo() const {
    Blocks* b = BlocksPart();
    return b ? b->KeyInfo() : kNoBlock;
}

// ---- Compact fields ---------------------------------------------------------------------------

namespace detail {

const QString& TItemText::Empty() {
    static const QString none;
    return none;
}

// An empty text frees the string, which brings the field back to a single null pointer.
TItemText& TItemText::operator=(const QString& s) {
    if (s.isEmpty()) {
        delete fText;
        fText = nullptr;
    } else if (fText) {
        *fText = s;
    } else {
        fText = new QString(s);
    }
    return *this;
}

// Storing a null key still counts as made, so Get returns that null and does not create a key in
// its place.
TItemCadSearchRec& TItemCadSearchRec::operator=(ICadSearchInfoPtr rec) {
    if (fRec)
        *fRec = std::move(rec);
    else
        fRec = new ICadSearchInfoPtr(std::move(rec));
    return *this;
}

const ICadSearchInfoPtr& TItemCadSearchRec::Get() const {
    if (!fRec) fRec = new ICadSearchInfoPtr(NewCadSearchInfo());
    return *fRec;
}

}  // namespace detail

// ---- Sub texts ---------------------------------------------------------------------------------

const TListItemTexts::Pair& TListItemTexts::None() {
    // Shared by the rows that have no texts. It has no row behind it, so nothing can be reported
    // from it.
    static const Pair none(nullptr);
    return none;
}

namespace {

const QString& NoText() {
    static const QString none;
    return none;
}

}  // namespace

// The member hides the file's own function of the same name; the leading colons reach that one.
const QString& TQUORBaseListItem::NoText() { return ::NoText(); }

// The length belongs to the pair, not to this list. fItems may be shorter, and the indexes past
// its end read as empty texts.
int TListItemTexts::Count() const { return fPair->count; }

const QString& TListItemTexts::Strings(int i) const {
    if (i < 0 || i >= fPair->count) throw std::out_of_range("TListItemTexts::Strings");
    // With a count of 3 and one stored text, index 2 gives the empty text, while index 3 was
    // already refused above.
    return size_t(i) < fItems.size() ? fItems[size_t(i)] : NoText();
}

void TListItemTexts::Changed() {
    // Quiet while the pair's updating counter is raised, as SetColCount does, and for the shared
    // empty pair.
    if (fPair->updating == 0 && fPair->row) fPair->row->SubItemsChanged();
}

void TListItemTexts::SetStrings(int i, const QString& s) {
    if (i < 0 || i >= fPair->count) throw std::out_of_range("TListItemTexts::SetStrings");
    if (size_t(i) >= fItems.size()) {
        // An empty text beyond the stored ones is already what a reader gets, so nothing is
        // stored, but the change is still reported.
        if (s.isEmpty()) return Changed();
        fItems.resize(size_t(i) + 1);
    }
    fItems[size_t(i)] = s;
    Changed();
}

int TListItemTexts::Add(const QString& s) {
    // The new index is the shared count, not the number of texts stored here. With one stored text
    // and a count of 3, the list is filled up to 3, the text lands at index 3 and the count
    // becomes 4; the other list then reads empty there.
    const int i = fPair->count;
    if (!s.isEmpty()) {
        fItems.resize(size_t(i));
        fItems.push_back(s);
    }
    ++fPair->count;
    Changed();
    return i;
}

// Moves later texts up without shortening the pair: deleting index 0 of a, b, c leaves b, c and an
// empty text at index 2. An index in the part not stored changes nothing but is reported.
void TListItemTexts::Delete(int i) {
    if (i < 0 || i >= Count())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(i));
    // The other list keeps the length: an empty text comes in at the end.
    if (size_t(i) < fItems.size()) fItems.erase(fItems.begin() + i);
    Changed();
}

void TListItemTexts::Clear() {
    if (Count() == 0) return;
    fItems.clear();
    // The other list keeps the length.
    Changed();
}

void TListItemTexts::Assign(const QStringList& list) {
    // Trailing empty texts are dropped from storage but still count: a list of "y" and "" stores
    // one text and asks for a length of 2.
    fItems.assign(list.begin(), list.end());
    while (!fItems.empty() && fItems.back().isEmpty()) fItems.pop_back();
    // The length can grow here but does not shrink, because the other list may hold texts further
    // on.
    fPair->count = std::max(fPair->count, int(list.size()));
    Changed();
}

void TListItemTexts::SetLength(int n) {
    // Cuts and does not extend, since a longer list needs no stored empties. The length must not
    // be negative; SetColCount raises it to 0 beforehand.
    if (fItems.size() > size_t(n)) fItems.resize(size_t(n));
}

QStringList TListItemTexts::ToStringList() const {
    QStringList r(fItems.begin(), fItems.end());
    // Adds the texts that are not stored, so the result has the pair's full length.
    r.resize(fPair->count);
    return r;
}

// ---- Row ---------------------------------------------------------------------------------------

TQUORBaseListItem::TQUORBaseListItem(TQUORBaseListItems* owner, int infoSize, int keyInfoSize)
    : FOwner(owner) {
    // Skipping this for a list without records spares the row its body until something is set.
    if (infoSize != 0 || keyInfoSize != 0) MakeBlocks(infoSize, keyInfoSize);
}

// The view is told first, while the row's fields can still be read. A running edit is then closed,
// since the view's form-close hook refers to this row. The objects go last, each under its own
// ownership flag, and the owner's flag is read here, so the owner must still exist.
TQUORBaseListItem::~TQUORBaseListItem() {
    if (TQUORListViewHost* v = View()) v->ItemDeleted(this);
    if (FEditing) {
        // Ends without OnEditEnd.
        FEditing = false;
        if (View()) View()->UnhookFormClose();
        FreeEditor();
    }
    if (Rare* r = RarePart()) {
        if (OwnsObject) delete r->infoObject;
        if (FOwner && FOwner->OwnsObjects) delete r->stmObject;
    }
}

TQUORListViewHost* TQUORBaseListItem::View() const { return FOwner ? FOwner->Owner() : nullptr; }

void TQUORBaseListItem::ReportChange() {
    // Changes made while InUpdate is set are not remembered here; whoever sets it has to refresh
    // the row afterwards.
    if (!InUpdate && FOwner) FOwner->ItemChanged(this);
}

void TQUORBaseListItem::SetText(const QString& v) {
    // An empty text needs no body, but once there is one the value must be written, or an earlier
    // text would stay. The other setters guarded by fBody or RarePart follow the same rule.
    if (!v.isEmpty() || fBody) BodyFields().text = v;
    ReportChange();
}

const QString& TQUORBaseListItem::TextDos() const {
    return RarePart() ? RarePart()->textDos : NoText();
}

void TQUORBaseListItem::SetTextDos(const QString& v) {
    if (!v.isEmpty() || RarePart()) RareFields().textDos = v;
    ReportChange();
}

const QString& TQUORBaseListItem::RightText() const {
    return RarePart() ? RarePart()->rightText : NoText();
}

void TQUORBaseListItem::SetRightText(const QString& v) {
    if (!v.isEmpty() || RarePart()) RareFields().rightText = v;
    ReportChange();
}

TListItemTexts::Pair& TQUORBaseListItem::Texts() { return BodyFields().texts; }

// Access through a non-const row makes the body even for mere reading; the const versions answer
// from the shared empty pair instead.
TListItemTexts& TQUORBaseListItem::SubItems() { return Texts().texts; }
TListItemTexts& TQUORBaseListItem::SubItemsDos() { return Texts().dos; }
const TListItemTexts& TQUORBaseListItem::SubItems() const {
    const TListItemTexts::Pair* t = TextsPart();
    return t ? t->texts : TListItemTexts::None().texts;
}
const TListItemTexts& TQUORBaseListItem::SubItemsDos() const {
    const TListItemTexts::Pair* t = TextsPart();
    return t ? t->dos : TListItemTexts::None().dos;
}

void TQUORBaseListItem::SubItemsChanged() {
    // Both lists share one length, so that a DOS text stands beside each text.
    ReportChange();
}

// Sets the number of sub texts for both lists; a negative number counts as 0. The texts keep what
// fits, but a different length drops the DOS texts altogether: going from 3 to 2 keeps the first
// two texts and clears the DOS list, while setting 3 again changes neither.
void TQUORBaseListItem::SetColCount(int n) {
    n = std::max(n, 0);
    // A row without texts already has length 0, so it reports without making a body.
    if (!TextsPart() && n == 0) return SubItemsChanged();
    TListItemTexts::Pair& t = Texts();
    ++t.updating;
    t.texts.SetLength(n);
    if (t.count != n) t.dos.fItems.clear();
    t.count = n;
    --t.updating;
    SubItemsChanged();
}

// Column 0 is the row's own text and column n the sub text n - 1. An empty text falls back to the
// DOS text at the same place, and a column outside the range gives an empty string, unlike
// Strings, which throws.
QString TQUORBaseListItem::GetCol(int index) const {
    if (index == 0) return Text().isEmpty() ? TextDos() : Text();
    const int i = index - 1;
    const TListItemTexts::Pair* t = TextsPart();
    if (!t || i < 0 || i >= t->count) return QString();
    const auto& a = t->texts.fItems;
    if (size_t(i) < a.size() && !a[size_t(i)].isEmpty()) return a[size_t(i)];
    const auto& b = t->dos.fItems;
    return size_t(i) < b.size() ? b[size_t(i)] : QString();
}

TStringList& TQUORBaseListItem::TextPreview() { return RareFields().textPreview; }

void TQUORBaseListItem::SetColumnChecked(int index, bool value) {
    if (index < 0) return;
    auto& checked = RareFields().columnChecked;
    if (checked.size() < size_t(index) + 1) checked.resize(size_t(index) + 1, 0);
    // Stores 1 or 2 so that an unchecked column differs from one never set. Setting column 2 on an
    // empty list makes the bytes 0, 0, 1.
    checked[size_t(index)] = value ? 1 : 2;
    if (!InUpdate) Update();
}

uint8_t TQUORBaseListItem::GetColumnCheckedByte(int index) const {
    const Rare* r = RarePart();
    if (!r || index < 0 || size_t(index) >= r->columnChecked.size()) return 0;
    return r->columnChecked[size_t(index)];
}

// Does not refresh the view by itself; the caller does that through Update.
void TQUORBaseListItem::SetImageindex(int index, int value) {
    if (index < 0) return;
    // Images never set read -1.
    if (value == -1 && GetImageIndex(index) == -1) return;
    auto& images = RareFields().imageIndex;
    // The gap is filled with -1, the value GetImageIndex gives for an image never set.
    if (images.size() < size_t(index) + 1) images.resize(size_t(index) + 1, -1);
    images[size_t(index)] = value;
}

int TQUORBaseListItem::GetImageIndex(int index) const {
    const Rare* r = RarePart();
    if (!r || index < 0 || size_t(index) >= r->imageIndex.size()) return -1;
    return r->imageIndex[size_t(index)];
}

void TQUORBaseListItem::SetOnColumnHotspot(int index, TQuorColumnHotspotEvent value) {
    // Clearing a hotspot on a row without a rare part would change nothing, so no part is made for
    // it.
    if (index < 0 || (!value && !RarePart())) return;
    auto& hotspots = RareFields().hotspots;
    if (hotspots.size() < size_t(index) + 1) hotspots.resize(size_t(index) + 1);
    hotspots[size_t(index)] = std::move(value);
}

TQuorColumnHotspotEvent TQUORBaseListItem::GetOnColumnHotspot(int index) const {
    const Rare* r = RarePart();
    if (!r || index < 0 || size_t(index) >= r->hotspots.size()) return nullptr;
    return r->hotspots[size_t(index)];
}

// ---- Blocks ------------------------------------------------------------------------------------

void TQUORBaseListItem::GetInfo(void* e) const {
    // Without a record size the call is reported and the caller's buffer stays untouched.
    // Otherwise it must have room for InfoSize bytes, as its length is not known here.
    if (InfoSize() <= 0) {
        ReportError(QStringLiteral("TQUORBaseListItem.GetInfo: Keine Info-Size definiert"),
                    QStringLiteral("Listview:") + (View() ? View()->Name() : QString()));
        return;
    }
    std::memcpy(e, BlocksPart()->Info(), size_t(InfoSize()));
}

void TQUORBaseListItem::SetInfo(const void* e) {
    if (InfoSize() <= 0) {
        ReportError(QStringLiteral("TQUORBaseListItem.SetInfo: Keine Info-Size definiert"),
                    QStringLiteral("Listview:") + (View() ? View()->Name() : QString()));
        return;
    }
    // Reads InfoSize bytes from the caller's record, so that record must be at least as long.
    std::memcpy(BlocksPart()->Info(), e, size_t(InfoSize()));
    ReportChange();
}

// The single way key records are copied: out in GetKeyInfo, in with SetkeyInfo, and between rows
// in Assign. A handler replaces the plain byte copy entirely, for keys whose bytes alone are not
// enough.
void TQUORBaseListItem::CloneKeyInfo(const void* source, void* dest) const {
    if (const TQuorListItemCloneKeyInfoEvent& clone = OnCloneKeyInfo())
        clone(source, dest);
    else if (KeyInfoSize() > 0)
        std::memcpy(dest, source, size_t(KeyInfoSize()));
}

void TQUORBaseListItem::GetKeyInfo(void* e) const {
    if (KeyInfoSize() > 0) CloneKeyInfo(BlocksPart()->KeyInfo(), e);
}

// Even without a key size the list's update time is set, the view refreshed and the handler
// called. The handler comes last, so it sees the new key in place.
void TQUORBaseListItem::SetkeyInfo(const void* e) {
    if (KeyInfoSize() > 0) CloneKeyInfo(e, BlocksPart()->KeyInfo());
    if (FOwner) FOwner->SetLastupdateTime(Now());
    Update();
    if (const TItemNotifyCallback& changed = OnCangeKeyInfo()) changed(this);
}

void TQUORBaseListItem::SetKeyInterface(std::shared_ptr<void> iface) {
    if (iface || RarePart()) RareFields().keyInterface = std::move(iface);
}

const std::shared_ptr<void>& TQUORBaseListItem::GetKeyInterface() const {
    static const std::shared_ptr<void> none;
    return RarePart() ? RarePart()->keyInterface : none;
}

// ---- References and styles ------------------------------------------------------------------

TStringList& TQUORBaseListItem::Refs() { return RareFields().refs; }

void TQUORBaseListItem::AddKfmRef(const QString& nummer) {
    // The number is cut before the comparison, so two numbers alike in their first 18 characters
    // make one entry.
    const QString s = QStringLiteral("K:") + nummer.left(18);
    if (Refs().IndexOf(s) < 0) Refs().Add(s);
}

bool TQUORBaseListItem::IsKfmRef(int index) const {
    static const TStringList none;
    const TStringList& refs = RarePart() ? RarePart()->refs : none;
    return PadRightText(refs[index], 2).left(2) == QLatin1String("K:");
}

// Turns "K:4711" into "4711". The prefix is removed without looking at it, so ask IsKfmRef first
// when the list may hold other entries.
QString TQUORBaseListItem::GetKfmRef(int index) const {
    static const TStringList none;
    const TStringList& refs = RarePart() ? RarePart()->refs : none;
    return refs[index].mid(2, 16);
}

void TQUORBaseListItem::SetColor(TColor v) {
    if (v != clBlack || fBody) BodyFields().color = v;
}

void TQUORBaseListItem::SetFontStyle(TFontStyles v) {
    if (v.Bits() != 0 || fBody) BodyFields().fontStyle = uint8_t(v.Bits());
}

// Setting the style already in force returns early, so a colour given through SetColor in the
// meantime stays. A new style overwrites the colour: ics_Deleted gives clSilver and turns the
// parent's styles off, ics_Default gives clBlack and turns them on again.
void TQUORBaseListItem::SetColorStyle(TItemColorStyle v) {
    if (v == ColorStyle()) return;
    Body& b = BodyFields();
    b.colorStyle = uint8_t(v);
    FParentStyles = v == ics_Default;
    b.color = EntityStyleColours(v);
}

TEntStyle TQUORBaseListItem::GetEntStyle() const {
    TEntStyle s;
    s.Color = int32_t(Color());
    s.FontStyle = FontStyle().Bits();
    return s;
}

void TQUORBaseListItem::SetEntStyle(const TEntStyle& style) {
    SetColor(TColor(style.Color));
    SetFontStyle(TFontStyles::FromBits(style.FontStyle));
    // Set last and unconditionally: a row given its own style stops following the parent even when
    // the values are the defaults.
    FParentStyles = false;
}

// ---- State -------------------------------------------------------------------------------------

void TQUORBaseListItem::SetVisible(bool v) {
    if (!FOwner) {
        FVisible = v;
        return;
    }
    // While the list is cleared for a filter run, the flag is not compared with its old value: the
    // row has to be entered again even if it was visible before.
    if (FOwner->ClearedForFilter()) {
        FVisible = v;
        if (v)
            FOwner->InsertIntoVisibleFast(this);
        else if (FFavourite)
            FOwner->DeleteFromFavourite(this);
        return;
    }
    if (v == FVisible) return;
    FVisible = v;
    if (v) {
        FOwner->InsertIntoVisible(this);
    } else {
        // Deselects while the row is still among the visible ones; DeleteFromVisible comes after
        // that.
        if (Selected()) SetSelected(false);
        FOwner->DeleteFromVisible(this);
    }
}

// The row stores no selection of its own: the list's handler answers, and without a list or
// handler the answer is false.
bool TQUORBaseListItem::Selected() const {
    bool sel = false;
    if (FOwner && FOwner->OnIsItemSelected)
        FOwner->OnIsItemSelected(FOwner, const_cast<TQUORBaseListItem*>(this), sel);
    return sel;
}

void TQUORBaseListItem::SetSelected(bool v) {
    if (!FOwner) return;
    if (v && FOwner->OnSelectItem) FOwner->OnSelectItem(FOwner, this);
    if (!v && FOwner->OnUnSelectItem) FOwner->OnUnSelectItem(FOwner, this);
}

void TQUORBaseListItem::SetChecked(bool v) {
    if (v == FChecked) return;
    FChecked = v;
    // During an update neither the repaint nor the checked notification is sent, and this method
    // does not make up for them later.
    if (InUpdate) return;
    if (TQUORListViewHost* view = View()) {
        view->ItemUpdate(this);
        view->ItemCheckedChanged(this);
    }
}

void TQUORBaseListItem::SetHardSelected(bool v) {
    if (v == FHardSelected) return;
    FHardSelected = v;
    Update();
}

// The flag changes before the list is told, and an unchanged value returns early, so the list is
// not asked to add the same row twice in a row.
void TQUORBaseListItem::SetFavourite(bool v) {
    if (v == FFavourite) return;
    FFavourite = v;
    if (!FOwner) return;
    if (v)
        FOwner->AddToFavourites(this);
    else
        FOwner->RemoveFromFavourites(this);
}

int TQUORBaseListItem::Index() const {
    return FOwner ? FOwner->IndexOf(const_cast<TQUORBaseListItem*>(this)) : -1;
}

QPoint TQUORBaseListItem::POsition() const {
    TQUORListViewHost* v = View();
    return v ? v->ItemPosition(const_cast<TQUORBaseListItem*>(this)) : QPoint(0, 0);
}

QRect TQUORBaseListItem::ItemRect() const {
    TQUORListViewHost* v = View();
    if (!v) return QRect();
    const QPoint p = POsition();
    // Both corners of a QRect are inside it, hence the step back by one. At (10, 20) with a column
    // width of 100 and a text height of 16, the lower right corner is (109, 35) and the size is
    // 100 by 16.
    return QRect(QPoint(p.x(), p.y()),
                 QPoint(p.x() + v->FirstColumnWidth(), p.y() + v->TextHeight()) - QPoint(1, 1));
}

TObject* TQUORBaseListItem::InfoObject() const {
    return RarePart() ? RarePart()->infoObject : nullptr;
}

void TQUORBaseListItem::SetInfoObject(TObject* o) {
    if (!o && !RarePart()) return;
    TObject*& field = RareFields().infoObject;
    // An owned object is freed when replaced, but setting the same one again must not free it.
    // SetStmObject does likewise under the list's flag.
    if (OwnsObject && o != field) delete field;
    field = o;
}

TQuorBaseStmObject* TQUORBaseListItem::StmObject() const {
    return RarePart() ? RarePart()->stmObject : nullptr;
}

void TQUORBaseListItem::SetStmObject(TQuorBaseStmObject* o) {
    if (!o && !RarePart()) return;
    TQuorBaseStmObject*& field = RareFields().stmObject;
    if (FOwner && FOwner->OwnsObjects && o != field) delete field;
    field = o;
}

const TQUORPreviewTarget::TCadTable& TQUORBaseListItem::CadTable() const {
    static const TQUORPreviewTarget::TCadTable none;
    return RarePart() ? RarePart()->cadTable : none;
}

void TQUORBaseListItem::SetCadTable(TQUORPreviewTarget::TCadTable t) {
    if (t || RarePart()) RareFields().cadTable = std::move(t);
}

// ---- Fields few rows set ---------------------------------------------------------------------

namespace {

// A field of the rare part, or its default while the row has none.
template <class R>
const QString& TextOf(const R* rare, detail::TItemText R::*field) {
    return rare ? (rare->*field).Get() : NoText();
}

template <class R, class F>
const F& EventOf(const R* rare, detail::TItemEvent<F> R::*field) {
    // One empty handler per event type, static so that the returned reference stays valid.
    static const F none;
    return rare ? (rare->*field).Get() : none;
}

}  // namespace

const QString& TQUORBaseListItem::DisplayCaption() const {
    return TextOf(RarePart(), &Rare::displayCaption);
}
// This setter and those below, up to SetCadSearchRec, just store the value and report nothing; a
// caller who wants the row redrawn calls Update.
void TQUORBaseListItem::SetDisplayCaption(const QString& v) {
    if (!v.isEmpty() || RarePart()) RareFields().displayCaption = v;
}
const QString& TQUORBaseListItem::CadPath() const { return TextOf(RarePart(), &Rare::cadPath); }
void TQUORBaseListItem::SetCadPath(const QString& v) {
    if (!v.isEmpty() || RarePart()) RareFields().cadPath = v;
}
const QString& TQUORBaseListItem::CadText() const { return TextOf(RarePart(), &Rare::cadText); }
void TQUORBaseListItem::SetCadText(const QString& v) {
    if (!v.isEmpty() || RarePart()) RareFields().cadText = v;
}
const QString& TQUORBaseListItem::Preview() const { return TextOf(RarePart(), &Rare::preview); }
void TQUORBaseListItem::SetPreview(const QString& v) {
    if (!v.isEmpty() || RarePart()) RareFields().preview = v;
}
const QString& TQUORBaseListItem::Infotext() const { return TextOf(RarePart(), &Rare::infotext); }
void TQUORBaseListItem::SetInfotext(const QString& v) {
    if (!v.isEmpty() || RarePart()) RareFields().infotext = v;
}
const QString& TQUORBaseListItem::Value() const { return TextOf(RarePart(), &Rare::value); }
void TQUORBaseListItem::SetValue(const QString& v) {
    if (!v.isEmpty() || RarePart()) RareFields().value = v;
}
const QString& TQUORBaseListItem::Hint() const { return TextOf(RarePart(), &Rare::hint); }
void TQUORBaseListItem::SetHint(const QString& v) {
    if (!v.isEmpty() || RarePart()) RareFields().hint = v;
}

const TQuorListItemCloneKeyInfoEvent& TQUORBaseListItem::OnCloneKeyInfo() const {
    return EventOf(RarePart(), &Rare::onCloneKeyInfo);
}
void TQUORBaseListItem::SetOnCloneKeyInfo(TQuorListItemCloneKeyInfoEvent v) {
    if (v || RarePart()) RareFields().onCloneKeyInfo = std::move(v);
}
const TQUORListItemEditBeginEvent& TQUORBaseListItem::OnEditBegin() const {
    return EventOf(RarePart(), &Rare::onEditBegin);
}
void TQUORBaseListItem::SetOnEditBegin(TQUORListItemEditBeginEvent v) {
    if (v || RarePart()) RareFields().onEditBegin = std::move(v);
}
const TQUORListItemEditEndEvent& TQUORBaseListItem::OnEditEnd() const {
    return EventOf(RarePart(), &Rare::onEditEnd);
}
void TQUORBaseListItem::SetOnEditEnd(TQUORListItemEditEndEvent v) {
    if (v || RarePart()) RareFields().onEditEnd = std::move(v);
}
const TItemNotifyCallback& TQUORBaseListItem::OnCangeKeyInfo() const {
    return EventOf(RarePart(), &Rare::onCangeKeyInfo);
}
void TQUORBaseListItem::SetOnCangeKeyInfo(TItemNotifyCallback v) {
    if (v || RarePart()) RareFields().onCangeKeyInfo = std::move(v);
}

tStammFileCadBase* TQUORBaseListItem::StammfileForCad() const {
    return RarePart() ? RarePart()->stammfileForCad : nullptr;
}
void TQUORBaseListItem::SetStammfileForCad(tStammFileCadBase* v) {
    if (v || RarePart()) RareFields().stammfileForCad = v;
}
int TQUORBaseListItem::CadLayer() const { return RarePart() ? RarePart()->cadLayer : 0; }
void TQUORBaseListItem::SetCadLayer(int v) {
    if (v != 0 || RarePart()) RareFields().cadLayer = v;
}
TQUORBaseListItem* TQUORBaseListItem::Parent() const {
    return RarePart() ? RarePart()->parent : nullptr;
}
void TQUORBaseListItem::SetParent(TQUORBaseListItem* v) {
    if (v || RarePart()) RareFields().parent = v;
}
TColor TQUORBaseListItem::BkgColor() const { return RarePart() ? RarePart()->bkgColor : clWhite; }
void TQUORBaseListItem::SetBkgColor(TColor v) {
    if (v != clWhite || RarePart()) RareFields().bkgColor = v;
    // Cleared even for white on a row without a rare part: the row now has a background of its own
    // that happens to equal the default.
    FParentBkgColor = false;
}

// Asking makes the rare part and the key, hence the cast. Code that just wants to look uses
// PeekCadSearchRec, which keeps a fresh row small.
const ICadSearchInfoPtr& TQUORBaseListItem::CadSearchRec() const {
    return const_cast<TQUORBaseListItem*>(this)->RareFields().cadSearchRec.Get();
}
void TQUORBaseListItem::SetCadSearchRec(ICadSearchInfoPtr v) {
    RareFields().cadSearchRec = std::move(v);
}
ICadSearchInfo* TQUORBaseListItem::PeekCadSearchRec() const {
    return RarePart() ? RarePart()->cadSearchRec.Peek() : nullptr;
}

// ---- Editing and the view ------------------------------------------------------------------

void TQUORBaseListItem::Update() {
    if (TQUORListViewHost* v = View()) v->ItemUpdate(this);
}

void TQUORBaseListItem::UpdatePreview() {
    if (TQUORListViewHost* v = View()) v->ShowItemPreview(this);
}

void TQUORBaseListItem::MakeVisible(bool partialOK) {
    if (TQUORListViewHost* v = View()) v->ItemMakeVisible(this, partialOK);
}

void TQUORBaseListItem::FreeEditor() {
    Rare* r = RarePart();
    if (r && r->edit) {
        // Detached from its parent before it is deleted. The field is cleared afterwards, so a
        // second call finds nothing to free.
        r->edit->setParent(nullptr);
        delete r->edit;
        r->edit = nullptr;
    }
}

// Does nothing when an edit is running, there is no view, or no begin handler is set. The handler
// puts its editor into the row's field; the view shows it afterwards.
void TQUORBaseListItem::BeginEdit() {
    TQUORListViewHost* view = View();
    if (FEditing || !view || !OnEditBegin()) return;
    MakeVisible(false);
    // Set before the handler runs, so a nested BeginEdit returns at once and an EndEdit from
    // inside takes effect.
    FEditing = true;
    // The callback holds this row's address, so the hook has to be removed before the row goes;
    // EndEdit and the destructor both do so.
    view->HookFormClose([this] { EndEdit(true); });
    QWidget*& edit = RareFields().edit;
    // A copy: the handler may set the row's handler anew.
    const TQUORListItemEditBeginEvent begin = OnEditBegin();
    begin(view, edit, ItemRect(), this, 0);
    // No editor, either because the handler made none or because the edit has ended meanwhile. In
    // the first case EndEdit runs the end handler with a null editor and abort set; in the second
    // it returns at once.
    if (!edit) {
        EndEdit(true);
        return;
    }
    SetSelected(true);
    Update();
    view->ShowEditor(edit);
}

void TQUORBaseListItem::EndEdit(bool abort) {
    if (!FEditing) return;
    // Cleared first, so that a second call, for instance from the end handler itself, returns at
    // the top.
    FEditing = false;
    // Taken into a local because the row may be deleted below, and the view is still needed
    // afterwards to get the focus back.
    TQUORListViewHost* view = View();
    if (view) view->UnhookFormClose();
    QWidget*& edit = RareFields().edit;
    if (edit) edit->setParent(nullptr);
    bool deleteItem = false;
    if (const TQUORListItemEditEndEvent end = OnEditEnd())
        end(view, edit, this, abort, 0, deleteItem);
    // The editor goes before the row can be deleted, and after the end handler, which may still
    // read its contents.
    FreeEditor();
    if (deleteItem && FOwner) {
        FOwner->Delete(this);  // frees this row
    } else {
        SetSelected(true);
        Update();
    }
    if (view) view->FocusView();
}

// Waits in the event loop until EndEdit clears the flag, so the caller goes on after the edit. The
// result is true for a finished, an aborted and a refused edit alike.
bool TQUORBaseListItem::EditAlt() {
    QCoreApplication::processEvents();
    BeginEdit();
    while (FEditing) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return true;
}

bool TQUORBaseListItem::EditDialog() {
    TQUORListViewHost* v = View();
    return v ? v->EditItemDlg(this, false) : false;
}

// Picks one source for the preview. A drawing path comes first, then a drawing searched by key,
// then one from the key's callback. Without a usable key it falls back to the preview lines, then
// to the preview file, and finally to an empty panel.
void TQUORBaseListItem::DrawToPreview(TQUORPreviewTarget& p) {
    p.SetCadTable(CadTable());
    // A fresh search key answers the defaults: it is not made for asking.
    const ICadSearchInfo* key = PeekCadSearchRec();
    p.SetDontBanEntLayer(key && key->GetDontBanPreviewLayer());
    if (!CadPath().isEmpty()) {
        p.SetCadAndTextlines(CadPath(), CadText(), CadLayer());
        return;
    }
    // A search needs both the master file and a key with a defined type; a callback on the key
    // works without either. When both are possible, the search is used.
    const bool searchable = StammfileForCad() && key && key->GetSearchType() != csrst_undefined;
    const bool callback = key && key->GetResolveDrawingCallback();
    if (!searchable && !callback) {
        if (const Rare* r = RarePart(); r && r->textPreview.Count() > 0) {
            const TStringList& preview = r->textPreview;
            QStringList lines;
            for (int i = 0; i < preview.Count(); ++i) lines << preview[i];
            p.SetText(lines, false);
            // The lines are shown together with the table when the panel has one.
            if (p.HasCadTable()) p.CheckVisible(true, true);
        } else if (!Preview().isEmpty()) {
            p.LoadFromFileOrZip(Preview());
        } else {
            p.SetNoPreview();
        }
        return;
    }
    // A key was peeked: the row has its rare part.
    const ICadSearchInfoPtr& rec = RarePart()->cadSearchRec.Get();
    std::unique_ptr<TStream> stream;
    if (searchable)
        stream = StammfileForCad()->SearchCadStream(rec);
    else
        stream = rec->GetResolveDrawingCallback()(rec, this);
    // A search without a result still leaves something to show: the drawing text if there is one,
    // otherwise the table alone.
    if (stream)
        p.LoadFromCadStreamWithText(*stream, CadText(), 0);
    else if (!CadText().isEmpty())
        p.SetText(QStringList{CadText()}, p.HasCadTable());
    else if (p.HasCadTable())
        p.CheckVisible(true, false);
}

// Takes over the other row's contents and state, not its place: owner, parent, references, image
// indexes and hotspots stay this row's own. Nothing is reported, so the caller refreshes the view.
void TQUORBaseListItem::Assign(const TQUORBaseListItem* s) {
    if (!s || s == this) return;
    const Rare* from = s->RarePart();
    // The fields of the rare part, taken when the source has one or this row has one already.
    if (from || RarePart()) {
        // An empty part takes the place of a missing source part, so the fields copied below fall
        // back to their defaults instead of keeping this row's old values.
        static const Rare none;
        const Rare& f = from ? *from : none;
        Rare& r = RareFields();
        r.onCloneKeyInfo = f.onCloneKeyInfo;
        r.onEditBegin = f.onEditBegin;
        r.onEditEnd = f.onEditEnd;
        r.infoObject = f.infoObject;
        r.infotext = f.infotext;
        r.cadPath = f.cadPath;
        r.cadLayer = f.cadLayer;
        r.stammfileForCad = f.stammfileForCad;
        r.preview = f.preview;
        r.rightText = f.rightText;
        r.textDos = f.textDos;
        if (f.textPreview.Count() > 0)
            r.textPreview.Assign(f.textPreview);
        else
            r.textPreview.Clear();
    }
    Data = s->Data;
    Tag = s->Tag;
    IsHeadLine = s->IsHeadLine;
    FullRow = s->FullRow;
    FVisible = s->FVisible;
    IsEmpty = s->IsEmpty;
    if (!s->Text().isEmpty() || fBody) BodyFields().text = s->Text();
    SetFontStyle(s->FontStyle());
    SetColor(s->Color());
    FParentStyles = s->FParentStyles;
    FParentBkgColor = s->FParentBkgColor;
    Invalid = s->Invalid;
    FChecked = s->FChecked;
    // A copy taking its row's values is no change of its own to report.
    if (const TListItemTexts::Pair* from = s->TextsPart()) {
        TListItemTexts::Pair& t = Texts();
        t.texts.fItems = from->texts.fItems;
        t.dos.fItems = from->dos.fItems;
        t.count = from->count;
    } else if (TListItemTexts::Pair* t = TextsPart()) {
        t->texts.fItems.clear();
        t->dos.fItems.clear();
        t->count = 0;
    }
    FOnlyFavourite = false;
    // Gives this row the source's record sizes. The key copy below uses this row's clone handler,
    // which was taken from the source further up, so that step has to stay before this one.
    MakeBlocks(s->InfoSize(), s->KeyInfoSize());
    if (InfoSize() > 0) std::memcpy(BlocksPart()->Info(), s->Info(), size_t(InfoSize()));
    if (KeyInfoSize() > 0) CloneKeyInfo(s->KeyInfo(), BlocksPart()->KeyInfo());
    // A fresh key in the source means a fresh one here, without making either.
    if (!from || !from->cadSearchRec.Made()) {
        if (RarePart()) RarePart()->cadSearchRec.Reset();
    } else {
        const ICadSearchInfoPtr& key = from->cadSearchRec.Get();
        // Cloned so that the rows do not share one key and a change to one leaves the other alone.
        // A source key set to null becomes a new default key.
        RarePart()->cadSearchRec = key ? key->Clone() : NewCadSearchInfo();
    }
    // A row without an object of its own keeps none: it has nothing to take the values into.
    if (TQuorBaseStmObject* source = s->StmObject()) {
        if (TQuorBaseStmObject* own = StmObject()) own->Assign(*source);
    } else if (RarePart()) {
        RarePart()->stmObject = nullptr;
    }
}

// ---- Last-values store ---------------------------------------------------------------------

namespace {

// Made on first use and shared by the functions below. There is no lock, so they belong on one
// thread.
QHash<QString, QByteArray>& LastStore() {
    static QHash<QString, QByteArray> store;
    return store;
}

// Form "F" and control "C" give the key "F.C". With either name empty there is no key, and the
// callers then do nothing or return null.
bool LastStoreKey(const QString& form, const QString& control, QString& key) {
    if (form.isEmpty() || control.isEmpty()) return false;
    key = form + QLatin1Char('.') + control;
    return true;
}

}  // namespace

// The first call for a key fixes the block's size. After 8 bytes, a later 12 copies the first 8,
// and a later 4 overwrites the first 4 and leaves the rest. The returned pointer leads into the
// store and ends when the entry is deleted or the store cleared.
void* SetLastStore(const QString& form, const QString& control, int size, const void* values) {
    QString key;
    if (!LastStoreKey(form, control, key) || size <= 0) return nullptr;
    auto& store = LastStore();
    auto it = store.find(key);
    if (it == store.end()) it = store.insert(key, QByteArray(size, '\0'));
    // The block keeps the size of its first store.
    std::memcpy(it->data(), values, size_t(std::min<qsizetype>(size, it->size())));
    return it->data();
}

// From a block of 8 bytes a request for 4 gets the pointer and one for 12 gets null. The pointer
// is the stored block itself, so writing through it changes the stored values.
void* GetLastStore(const QString& form, const QString& control, int size) {
    QString key;
    if (!LastStoreKey(form, control, key) || size <= 0) return nullptr;
    auto& store = LastStore();
    auto it = store.find(key);
    // A block smaller than the caller's record would be read past its end.
    if (it == store.end() || it->size() < size) return nullptr;
    return it->data();
}

void DeleteLastStore(const QString& form, const QString& control) {
    QString key;
    if (LastStoreKey(form, control, key)) LastStore().remove(key);
}

void ClearAllLastStores() { LastStore().clear(); }

QString GetListviewActionName(TBaseListviewActions action) {
    // Indexed by the action's value, so the order must follow the enumeration, and the bound of 7
    // below must grow with it. lva_Copy is 3 and gives "Copy"; a value outside 0 to 6 gives an
    // empty string.
    static const char* const names[] = {"Insert",       "Edit",          "Delete",        "Copy",
                                        "CutClipboard", "CopyClipboard", "PasteClipboard"};
    const int i = int(action);
    return i >= 0 && i < 7 ? QString::fromLatin1(names[i]) : QString();
}
