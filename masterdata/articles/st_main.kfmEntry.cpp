/*
 * Holds one article master record in memory together with the sub-entries stored for it:
 * references, sub-articles, labour hours, remark parts, PT/PA data and two kinds of replacements.
 * Setting a record only copies its bytes and marks these kinds stale; the getters then load a kind
 * through its handler on first use, and the add and clear methods mark it current without loading.
 * The handlers are borrowed from the process-wide article file, so without that file the lists
 * hold just what is added in memory. Customer data is looked up separately by article number and
 * reaches colour entries through a weak resolver.
 */
#include "masterdata/articles/st_main.kfmEntry.h"

#include <cstring>

#include "foundation/Basics.h"
#include "foundation/SBasics.h"
#include "masterdata/articles/st_main.kfm.h"

KARVELL_DECLARE_EXCEPTION(EKfmEntryAssertion, Exception);

namespace {
// The result is null when the clone is not a T. The argument itself must not be null, because it
// is dereferenced unchecked.
template <typename T>
std::shared_ptr<T> CloneAs(const std::shared_ptr<T>& e) {
    return std::dynamic_pointer_cast<T>(e->clone());
}
// Copies the raw bytes of the GUID, so the key stays valid after the GUID is gone and two keys
// match exactly when the GUIDs do.
QByteArray GuidKey(const TGUID& g) {
    return QByteArray(reinterpret_cast<const char*>(&g), sizeof g);
}
}  // namespace

// The record is zeroed first so that getters have defined values before any SetRecord. The handler
// pointers are not owned here: the article file has to outlive the entries built from it.
TKfmEntry::TKfmEntry(TSupplierXMLFile* fileHersteller)
    : TEntryWithColorListAndSetArticles(nullptr, nullptr, nullptr),
      ffilehersteller(fileHersteller),
      fPtPaInfo(std::make_shared<TKfmPtPaInfo>()) {
    std::memset(static_cast<void*>(&fKfmRecord), 0, sizeof fKfmRecord);
    // Without a process-wide article file every kind stays switched off.
    if (tFileKfm* f = GetKfmFile()) {
        fColorEntryHandler = f->ColorEntryHandler.get();
        fDiscountGroupHandler = f->DiscountGroupHandler.get();
        fSetArticleEntryHandler = f->SetArticleHandler();
        fAuxProfileRefHandler = f->AuxProfileRefHandler.get();
        fLabourHoursHandler = f->LabourHoursHandler.get();
        fRemarkPartsHandler = f->RemarkPartsHandler.get();
        fSubArticlesHandler = f->SubArticlesHandler.get();
        fPtPaInfoHandler = f->PtPaInfoHandler.get();
        fBaseBodyReplacementHandler = f->BaseBodyReplacementHandler();
        fPlaceholderReplacementHandler = f->PlaceholderReplacementHandler();
    }
}

TKfmEntry::~TKfmEntry() = default;

std::shared_ptr<TKfmEntry> TKfmEntry::Create(const tStKfm& record) {
    auto e = std::make_shared<TKfmEntry>();
    e->SetRecord(&record);
    return e;
}

// An unknown number, or no article file, still gives an entry, with its record zeroed. Callers
// cannot detect a failed search by testing for null.
std::shared_ptr<TKfmEntry> TKfmEntry::Create(const tStKey& nummer) {
    auto e = std::make_shared<TKfmEntry>();
    if (tFileKfm* f = GetKfmFile())
        if (const tStKfm* r = f->FindEnt(nummer, false)) e->SetRecord(r);
    return e;
}

// Exchanges the two handles for fresh clones instead of the objects themselves. Anyone else who
// holds one of the old entries keeps it unchanged. Both clones are taken before either handle is
// overwritten.
void TKfmEntry::SwapKfmEntries(IKfmEntryPtr& kfm1, IKfmEntryPtr& kfm2) {
    IKfmEntryPtr c1 = kfm1->cloneAsKfmEntry();
    IKfmEntryPtr c2 = kfm2->cloneAsKfmEntry();
    kfm1 = c2;
    kfm2 = c1;
}

// ---- Record --------------------------------------------------------------------------------

void TKfmEntry::SetRecord(const void* record) {
    // The caller must supply at least sizeof fKfmRecord readable bytes; no length is passed or
    // checked.
    std::memcpy(static_cast<void*>(&fKfmRecord), record, sizeof fKfmRecord);
    // The lists keep their old contents for now. The flags make the next getter replace them, so
    // setting a record costs no file access for kinds that nobody reads.
    fLabourHoursDeprecated = true;
    fRemarkPartsDeprecated = true;
    fPtPaInfoDeprecated = true;
    fBaseBodyReplacementDeprecated = true;
    fPlaceholderReplacementDeprecated = true;
    // The number may have changed, so the customer search has to run again for the new record.
    fCustomerSearchState = tCustomerSearchState::notResolved;
    TEntryWithColorListAndSetArticles::SetRecord(record);
}

void TKfmEntry::GetRecord(void* record) { std::memcpy(record, &fKfmRecord, sizeof fKfmRecord); }

bool TKfmEntry::GetVCSRec(tVCSRec& vcs) {
    vcs = fKfmRecord.VCS;
    return true;
}

void TKfmEntry::Setnummer(const tStKey& key) {
    const tStKey cut(key.View());
    // Compares the length byte and the used characters only: a key of 4 characters compares 5
    // bytes. Leftover bytes behind the text therefore do not count as a change. The test has to
    // come before the assignment below, which makes both sides equal.
    const bool differs = std::memcmp(&cut, &fKfmRecord.Nummer, size_t(cut.Length()) + 1) != 0;
    fKfmRecord.Nummer = cut;
    if (differs) SetSubEntryKeys(cut);
}

// Remark parts are missing here on purpose of their design: they exist only while being saved, and
// SplitRemarkIntoParts stamps the current number on them then. The accessors count from 1, whereas
// the labour hour list is indexed directly and needs i - 1.
void TKfmEntry::SetSubEntryKeys(const tStKey& key) {
    TEntryWithColorListAndSetArticles::SetSubEntryKeys(key);
    for (int32_t i = 1, n = GetKfmReferenceCount(); i <= n; ++i) GetKfmReference(i)->SetKfmKey(key);
    for (int32_t i = 1, n = GetLabourHourCount(); i <= n; ++i)
        fLabourHourList[i - 1]->SetKfmKey(key);
    for (int32_t i = 1, n = GetKfmSubArticleCount(); i <= n; ++i)
        GetKfmSubArticle(i)->SetKfmKey(key);
    for (int32_t i = 1, n = GetBaseBodyReplacementCount(); i <= n; ++i)
        GetBaseBodyReplacement(i)->SetKfmKey(key);
    for (int32_t i = 1, n = GetPlaceholderReplacementCount(); i <= n; ++i)
        GetPlaceholderReplacement(i)->SetKfmKey(key);
    GetPtPaInfo()->SetKfmKey(key);
}

// Folds three stored variants into taBeschlag, so callers that switch on the kind need one case
// for them. The record keeps the stored variant, which matters to code that reads
// fKfmRecord.Teilart directly.
tTeilart TKfmEntry::GetTeilart() const {
    switch (fKfmRecord.Teilart) {
        case tTeilart::__taBeschlagFensSys:
        case tTeilart::__taBeschlagTuerSys:
        case tTeilart::__taBeschlagHstSys:
            return tTeilart::taBeschlag;
        default:
            return fKfmRecord.Teilart;
    }
}

bool TKfmEntry::GetIsSetArticle() const {
    return fKfmRecord.SetArticleInformation == tSetArticleInformation::CanBeInSet ||
           fKfmRecord.SetArticleInformation == tSetArticleInformation::OnlyInSet;
}

// ---- Copying -------------------------------------------------------------------------------

IStammEntryPtr TKfmEntry::clone() { return cloneAsKfmEntry(); }

// The copy gets its own sub-entries, since assign clones the elements of each list it walks
// instead of sharing them.
IKfmEntryPtr TKfmEntry::cloneAsKfmEntry() {
    auto e = std::make_shared<TKfmEntry>();
    e->assign(SelfEntry());
    return e;
}

// A null source or one of another class throws before anything is changed. The source must be a
// different entry, because each list here is cleared before the source's list is read.
void TKfmEntry::assign(const IStammEntryPtr& source) {
    auto src = std::dynamic_pointer_cast<TKfmEntry>(source);
    if (!src) throw EInvalidCast(QStringLiteral("Invalid class typecast"));
    tStKfm r;
    src->GetRecord(&r);
    // Has to run before the lists are filled: the Add methods stamp Getnummer() on each element,
    // and that comes from this record. It also marks the kinds stale, which the steps below undo
    // one by one.
    SetRecord(&r);
    TEntryWithColorList::assign(source);

    ClearKfmReferenceList();
    for (int32_t i = 1, n = src->GetKfmReferenceCount(); i <= n; ++i)
        AddKfmReference(CloneAs(src->GetKfmReference(i)));
    // Clearing and adding references switched the flag off. Taking over the source's flag restores
    // the true state, and the same is needed again after the sub-articles.
    fColorsDeprecated = src->fColorsDeprecated;
    fLabourHourList.clear();
    for (int32_t i = 1, n = src->GetLabourHourCount(); i <= n; ++i)
        AddLabourHour(CloneAs(src->fLabourHourList[i - 1]));
    // AddLabourHour clears the flag too, but it is not called when the source has no labour hours.
    // Without this line an empty copy would be reloaded from the file.
    fLabourHoursDeprecated = false;
    ClearSubArticleList();
    for (int32_t i = 1, n = src->GetKfmSubArticleCount(); i <= n; ++i)
        AddKfmSubArticle(CloneAs(src->GetKfmSubArticle(i)));
    fColorsDeprecated = src->fColorsDeprecated;
    // Copies the contents into this entry's own object, so later edits to one entry's PT/PA data
    // do not show in the other.
    fPtPaInfo->assign(src->GetPtPaInfo());
    fPtPaInfoDeprecated = false;
    ClearBaseBodyReplacementList();
    for (int32_t i = 1, n = src->GetBaseBodyReplacementCount(); i <= n; ++i)
        AddBaseBodyReplacement(CloneAs(src->GetBaseBodyReplacement(i)));
    ClearPlaceholderReplacementList();
    for (int32_t i = 1, n = src->GetPlaceholderReplacementCount(); i <= n; ++i)
        AddPlaceholderReplacement(CloneAs(src->GetPlaceholderReplacement(i)));

    fCustomerKfmFile = src->fCustomerKfmFile;
    // The getter lets the source finish its customer search first. The state copied below then
    // belongs to the entry cloned here.
    ICustomerKfmEntryPtr c = src->GetCustomerEntry();
    fCustomerEntry = c ? c->cloneEntry() : nullptr;
    fCustomerSearchState = src->fCustomerSearchState;
    fRemark = src->GetRemark();
    fRemarkPartsDeprecated = false;
}

void TKfmEntry::Clear() {
    ClearKfmReferenceList();
    TEntryWithColorListAndSetArticles::Clear();
}

// Records are compared byte by byte, so two records that read the same but differ in unused bytes
// count as different. This method does not itself compare labour hours, remark, PT/PA data or
// replacements.
bool TKfmEntry::equals(const IStammEntryPtr& other) {
    auto o = std::dynamic_pointer_cast<TKfmEntry>(other);
    if (!o) return false;
    return std::memcmp(&fKfmRecord, &o->fKfmRecord, sizeof fKfmRecord) == 0 &&
           TEntryWithColorList::equals(other);
}

// ---- Lazy loading --------------------------------------------------------------------------

void TKfmEntry::LoadStaleSubEntries(int32_t kind) {
    // Kinds 2 and 3, references and sub-articles, are not tested below and are left to the base
    // class. The numbers 5 to 9 have to agree with those passed by the getters and by the file
    // methods further down.
    TEntryWithColorListAndSetArticles::LoadStaleSubEntries(kind);
    // A loader drops its flag only at its end. It must therefore work on its list directly:
    // calling a getter of its own kind would come back here with the flag still set and recurse.
    if (fLabourHoursDeprecated && KindSelects(kind, 5)) LoadLabourHours();
    if (fRemarkPartsDeprecated && KindSelects(kind, 6)) LoadRemarkParts();
    if (fPtPaInfoDeprecated && KindSelects(kind, 7)) LoadPtPaInfo();
    // Runs whatever kind was asked for; after the first completed search it returns at once.
    TryToResolveCustomerData();
    if (fBaseBodyReplacementDeprecated && KindSelects(kind, 8)) LoadBaseBodyReplacements();
    if (fPlaceholderReplacementDeprecated && KindSelects(kind, 9)) LoadPlaceholderReplacements();
}

// References, sub-articles and colours share the single flag fColorsDeprecated, and the kind of
// article decides which of them is loaded. All three lists are emptied first so that nothing
// remains from a record of another kind.
void TKfmEntry::LoadColors() {
    fSubArticlesList.clear();
    fAuxProfileRefList.clear();
    ClearColorList();
    switch (GetTeilart()) {
        case tTeilart::taHilfsartikel:
            LoadSubArticles();
            break;
        case tTeilart::taHilfsprofil:
            LoadAuxProfileRefs();
            break;
        default:
            TEntryWithColorList::LoadColors();
            break;
    }
    fColorsDeprecated = false;
}

void TKfmEntry::LoadSubArticles() {
    fSubArticlesList.clear();
    if (fSubArticlesHandler) fSubArticlesHandler->FillSubEntryList(Self(), fSubArticlesList);
    fColorsDeprecated = false;
}

void TKfmEntry::LoadAuxProfileRefs() {
    fAuxProfileRefList.clear();
    if (fAuxProfileRefHandler) fAuxProfileRefHandler->FillSubEntryList(Self(), fAuxProfileRefList);
    fColorsDeprecated = false;
}

void TKfmEntry::LoadLabourHours() {
    fLabourHourList.clear();
    // Must come after the clear, since it appends the times held in the record to the list that
    // was just emptied.
    MigrateInlineLabourTimes();
    if (fLabourHoursHandler) fLabourHoursHandler->FillSubEntryList(Self(), fLabourHourList);
    fLabourHoursDeprecated = false;
}

// Moves labour times from the record's fixed slots into list elements. Slots with index 0 are
// unused: slots with indexes 3, 0 and 7 give two elements, for 3 and 7.
void TKfmEntry::MigrateInlineLabourTimes() {
    for (const tStZeitRec& z : fKfmRecord.Zeit) {
        if (z.ZeitIndex == 0) continue;
        const tStZeitRec copy = z;
        auto h = std::make_shared<TKfmLabourHour>();
        h->SetKfmKey(Getnummer());
        h->SetTimeIndex(copy.ZeitIndex);
        h->SetMinutesPerPiece(copy.MinStk);
        h->SetMinutesPerMeter(copy.MinM);
        fLabourHourList.append(h);
    }
    // Emptying the slots keeps a second load from adding the same times twice. It also changes the
    // record, so GetRecord and equals see zeroed slots from here on.
    std::memset(static_cast<void*>(fKfmRecord.Zeit), 0, sizeof fKfmRecord.Zeit);
}

void TKfmEntry::LoadRemarkParts() {
    TKfmRemarkPartsList parts;
    if (fRemarkPartsHandler) fRemarkPartsHandler->FillSubEntryList(Self(), parts);
    JoinRemarkParts(parts);
    fRemarkPartsDeprecated = false;
}

// Parts are joined in list order with nothing between them; their part index is not consulted, so
// the list must arrive sorted.
void TKfmEntry::JoinRemarkParts(const TKfmRemarkPartsList& list) {
    fRemark.clear();
    for (const IKfmRemarkPartPtr& p : list) fRemark += DosShortStringToText(p->GetPartContents());
}

// Empties the existing object in place, which is visible to anyone who still holds a pointer from
// GetPtPaInfo.
void TKfmEntry::ResetPtPaInfo() {
    fPtPaInfo->clear();
    fPtPaInfo->SetKfmKey(Getnummer());
}

void TKfmEntry::LoadPtPaInfo() {
    ResetPtPaInfo();
    TKfmPtPaInfoList list;
    if (fPtPaInfoHandler) fPtPaInfoHandler->FillSubEntryList(Self(), list);
    // Only the first stored element is used. With none, the cleared object that already carries
    // this article's number stays, so GetPtPaInfo has an object to return either way. When one is
    // found, pointers handed out earlier no longer refer to this entry's data.
    if (!list.isEmpty()) fPtPaInfo = list.first();
    fPtPaInfoDeprecated = false;
}

void TKfmEntry::LoadBaseBodyReplacements() {
    fBaseBodyReplacementList.clear();
    if (fBaseBodyReplacementHandler)
        fBaseBodyReplacementHandler->FillSubEntryList(Self(), fBaseBodyReplacementList);
    fBaseBodyReplacementDeprecated = false;
}

void TKfmEntry::LoadPlaceholderReplacements() {
    fPlaceholderReplacementList.clear();
    if (fPlaceholderReplacementHandler)
        fPlaceholderReplacementHandler->FillSubEntryList(Self(), fPlaceholderReplacementList);
    // The dictionary still points at the elements of the previous list, so the next look-up has to
    // rebuild it.
    fPlaceholderReplacementDictValid = false;
    fPlaceholderReplacementDeprecated = false;
}

void TKfmEntry::AttachColorEntry(const IKfmColorEntryPtr& colorEntry) {
    TEntryWithColorListAndSetArticles::AttachColorEntry(colorEntry);
    // Lets the colour entry ask for customer data without knowing the article entry.
    colorEntry->SetResolver(Resolver());
}

namespace {
// Colour entries may outlive their article entry; they then find no customer data.
class TWeakCustomerResolver : public ICustomerKfmColorEntryResolver {
public:
    // Held weakly because the article entry itself owns the resolver; a shared pointer back would
    // form a cycle, and neither would be freed.
    explicit TWeakCustomerResolver(std::weak_ptr<TKfmEntry> owner) : fOwner(std::move(owner)) {}
    TCustomerKfmColorEntry* FindCustomerColorEntry(const QByteArray& colorKey,
                                                   const t1Oberfl& color, int32_t fromAmountId,
                                                   uint8_t composite) override {
        // The lock keeps the article entry alive during the call, even if its last other owner
        // lets go meanwhile.
        auto o = fOwner.lock();
        return o ? o->FindCustomerColorEntry(colorKey, color, fromAmountId, composite) : nullptr;
    }
    TCustomerKfmColorEntry* FindOrCreateCustomerColorEntry(const QByteArray& colorKey,
                                                           const t1Oberfl& color,
                                                           int32_t fromAmountId,
                                                           uint8_t composite) override {
        auto o = fOwner.lock();
        return o ? o->FindOrCreateCustomerColorEntry(colorKey, color, fromAmountId, composite)
                 : nullptr;
    }

private:
    std::weak_ptr<TKfmEntry> fOwner;
};
}  // namespace

// Made on first use and then shared by the colour entries attached to this article.
ICustomerKfmColorEntryResolverPtr TKfmEntry::Resolver() {
    if (!fResolver) fResolver = std::make_shared<TWeakCustomerResolver>(SelfEntry());
    return fResolver;
}

// ---- Remark --------------------------------------------------------------------------------

QString TKfmEntry::GetRemark() {
    // Loads stored parts before the test below. A long remark in fRemark wins; otherwise the text
    // comes from the record's own field.
    LoadStaleSubEntries(6);
    return fRemark.isEmpty() ? DosShortStringToText(fKfmRecord.BezeichnungLang) : fRemark;
}

// The limit applies to UTF-8 bytes, not characters: 31 umlauts of two bytes each make 62 and go to
// fRemark. Up to 60 bytes go into the record, and fRemark is emptied so that GetRemark falls back
// to the record. For a longer text the record field keeps its old value, which GetRemark then
// ignores.
void TKfmEntry::SetRemark(const QString& remark) {
    if (Utf8Length(remark) > 60) {
        fRemark = remark;
    } else {
        SetBezeichnungLang(TShortString(remark.toUtf8()));
        fRemark.clear();
    }
    // Without this the next GetRemark would load the stored parts over the new text.
    fRemarkPartsDeprecated = false;
}

// Reads fRemark as it stands and loads nothing, so kind 6 must be current before the call. Part
// indexes start at 0: three pieces get 0, 1 and 2. Text held only in the record's own field is not
// split into parts.
std::unique_ptr<TKfmRemarkPartsList> TKfmEntry::SplitRemarkIntoParts() {
    auto list = std::make_unique<TKfmRemarkPartsList>();
    int16_t i = 0;
    for (const TShortString& piece : SplitToShortStrings(fRemark, 50)) {
        auto p = std::make_shared<TKfmRemarkPart>();
        p->SetKfmKey(Getnummer());
        p->SetPartIndex(i++);
        p->SetPartContents(TKfmRemarkPartString(piece.View()));
        list->append(p);
    }
    return list;
}

// ---- PT/PA ---------------------------------------------------------------------------------

IKfmPtPaInfoPtr TKfmEntry::GetPtPaInfo() {
    LoadStaleSubEntries(7);
    return fPtPaInfo;
}

// Empty PT/PA data gives an empty list, so no blank element is passed on for storing. Otherwise
// the list shares the entry's own object, and changes made through it reach this entry.
std::unique_ptr<TKfmPtPaInfoList> TKfmEntry::PreparePtPaInfoListForHandler() {
    LoadStaleSubEntries(7);
    auto list = std::make_unique<TKfmPtPaInfoList>();
    if (!fPtPaInfo->IsEmpty()) {
        fPtPaInfo->SetKfmKey(Getnummer());
        list->append(fPtPaInfo);
    }
    return list;
}

namespace {
// An empty key forces the count to 0, and a filled key needs at least 1. So empty with 3 gives 0,
// filled with 0 gives 1, and filled with 4 stays 4.
uint8_t CountForKey(bool keyEmpty, uint8_t count) {
    return keyEmpty ? 0 : (count == 0 ? 1 : count);
}
}  // namespace

void TKfmEntry::NormaliseShellCounts() {
    IKfmPtPaInfoPtr pt = GetPtPaInfo();
    // For split dual-coloured profiles the counts in the record are left as they are; those in the
    // PT/PA data below are adjusted in either case.
    if (!pt->GetSplitDualColoredProfile()) {
        tStKfm& r = fKfmRecord;
        for (int i = 0; i < 2; ++i) {
            r.SchalenAnzahl[i] = CountForKey(r.Schalen[i].IsEmpty(), r.SchalenAnzahl[i]);
            r.StegAnzahl[i] = CountForKey(r.Steg[i].IsEmpty(), r.StegAnzahl[i]);
            // StegAnzahl has four counts for two key arrays: Steg uses 0 and 1, steg34 uses 2 and
            // 3. For i = 1, steg34[1] belongs to StegAnzahl[3].
            r.StegAnzahl[i + 2] = CountForKey(r.steg34[i].IsEmpty(), r.StegAnzahl[i + 2]);
        }
        r.SchaleMAnzahl = CountForKey(r.schaleM.IsEmpty(), r.SchaleMAnzahl);
    }
    for (TSkinInfo* s : {&pt->SkinInside(), &pt->SkinOutside(), &pt->SkinMiddle()}) {
        const tStKey key = s->KfmKey;
        s->Count = CountForKey(key.IsEmpty(), s->Count);
    }
    for (int n = 1; n <= 4; ++n) {
        TIsolatorSlot& slot = pt->Isolator(n);
        // count, first web key, second web key
        tStKey k1, k2;
        // The slot is raw bytes, so the keys are copied out instead of read in place. Byte 0 is
        // the count, the first key starts at 1 and the second 17 bytes later at 18.
        std::memcpy(&k1, slot.bytes + 1, sizeof k1);
        std::memcpy(&k2, slot.bytes + 18, sizeof k2);
        // One count serves both keys and becomes 0 only when both are empty. With just the second
        // key filled and a count of 0, it becomes 1.
        slot.bytes[0] = CountForKey(k1.IsEmpty() && k2.IsEmpty(), slot.bytes[0]);
    }
}

// ---- Element lists -------------------------------------------------------------------------

void TKfmEntry::AddKfmReference(const IAuxProfileReferencePtr& e) {
    e->SetKfmKey(Getnummer());
    // Sort indexes start at 1 and are taken before the append: with two references in the list,
    // the new one gets 3.
    e->SetSortIndex(int16_t(fAuxProfileRefList.size() + 1));
    fAuxProfileRefList.append(e);
    // Adding does not load first. On a stale entry this cancels the pending load, so a caller who
    // wants to extend the stored references has to read their count beforehand.
    fColorsDeprecated = false;
}
IAuxProfileReferencePtr TKfmEntry::AddKfmReference() {
    auto e = std::make_shared<TAuxProfileReference>();
    AddKfmReference(e);
    return e;
}
void TKfmEntry::ClearKfmReferenceList() {
    fAuxProfileRefList.clear();
    fColorsDeprecated = false;
}
int32_t TKfmEntry::GetKfmReferenceCount() {
    LoadStaleSubEntries(2);
    return int32_t(fAuxProfileRefList.size());
}
IAuxProfileReferencePtr TKfmEntry::GetKfmReference(int32_t index) {
    // Indexes count from 1. Loading first makes sure the range is checked against the complete
    // list.
    LoadStaleSubEntries(2);
    return At(fAuxProfileRefList, index);
}
void TKfmEntry::SetKfmReference(int32_t index, const IAuxProfileReferencePtr& value) {
    LoadStaleSubEntries(2);
    // Unlike AddKfmReference this stamps neither article number nor sort index on the element; the
    // caller has to have set both.
    At(fAuxProfileRefList, index) = value;
}
tFileKfmSubEntry* TKfmEntry::GetKfmReferenceFile() const {
    return fAuxProfileRefHandler ? fAuxProfileRefHandler->SubEntryFile() : nullptr;
}
void TKfmEntry::SetKfmReferenceFile(tFileKfmSubEntry* value) {
    // The handler comes from the process-wide article file, so the change reaches other entries
    // that use the same handler.
    if (fAuxProfileRefHandler) fAuxProfileRefHandler->SetSubEntryFile(value);
}

void TKfmEntry::AddKfmSubArticle(const IKfmSubArticlePtr& e) {
    e->SetKfmKey(Getnummer());
    fSubArticlesList.append(e);
    fColorsDeprecated = false;
}
IKfmSubArticlePtr TKfmEntry::AddKfmSubArticle() {
    auto e = std::make_shared<TKfmSubArticle>();
    AddKfmSubArticle(e);
    return e;
}
void TKfmEntry::ClearSubArticleList() {
    fSubArticlesList.clear();
    fColorsDeprecated = false;
}
int32_t TKfmEntry::GetKfmSubArticleCount() {
    LoadStaleSubEntries(3);
    return int32_t(fSubArticlesList.size());
}
IKfmSubArticlePtr TKfmEntry::GetKfmSubArticle(int32_t index) {
    LoadStaleSubEntries(3);
    return At(fSubArticlesList, index);
}
void TKfmEntry::SetKfmSubArticle(int32_t index, const IKfmSubArticlePtr& value) {
    LoadStaleSubEntries(3);
    At(fSubArticlesList, index) = value;
}
tFileKfmSubEntry* TKfmEntry::GetKfmSubArticleFile() const {
    return fSubArticlesHandler ? fSubArticlesHandler->SubEntryFile() : nullptr;
}
void TKfmEntry::SetKfmSubArticleFile(tFileKfmSubEntry* value) {
    if (fSubArticlesHandler) fSubArticlesHandler->SetSubEntryFile(value);
}

void TKfmEntry::AddLabourHour(const IKfmLabourHourPtr& e) {
    e->SetKfmKey(Getnummer());
    fLabourHourList.append(e);
    fLabourHoursDeprecated = false;
}
IKfmLabourHourPtr TKfmEntry::AddLabourHour() {
    auto e = std::make_shared<TKfmLabourHour>();
    AddLabourHour(e);
    return e;
}
void TKfmEntry::clearLabourHours() {
    fLabourHourList.clear();
    // The times in the record have to go as well, or a record written out later would still carry
    // them.
    std::memset(static_cast<void*>(fKfmRecord.Zeit), 0, sizeof fKfmRecord.Zeit);
    fLabourHoursDeprecated = false;
}
// Hands out the list itself. Elements appended through this reference bypass AddLabourHour and do
// not get the article number.
TKfmLabourHourList& TKfmEntry::LabourHourList() {
    LoadStaleSubEntries(5);
    return fLabourHourList;
}
IKfmLabourHourPtr TKfmEntry::GetLabourHour(int32_t index) { return At(LabourHourList(), index); }
void TKfmEntry::SetLabourHour(int32_t index, const IKfmLabourHourPtr& value) {
    At(LabourHourList(), index) = value;
}
void TKfmEntry::DeleteLabourHour(int32_t index) {
    At(fLabourHourList, index);  // the range error, before anything changes
    fLabourHourList.removeAt(index - 1);
    fLabourHoursDeprecated = false;
}

void TKfmEntry::AddBaseBodyReplacement(const IKfmBaseBodyReplacementPtr& e) {
    e->SetKfmKey(Getnummer());
    fBaseBodyReplacementList.append(e);
    fBaseBodyReplacementDeprecated = false;
}
IKfmBaseBodyReplacementPtr TKfmEntry::AddBaseBodyReplacement() {
    auto e = std::make_shared<TKfmBaseBodyReplacement>();
    AddBaseBodyReplacement(e);
    return e;
}
void TKfmEntry::ClearBaseBodyReplacementList() {
    fBaseBodyReplacementList.clear();
    fBaseBodyReplacementDeprecated = false;
}
int32_t TKfmEntry::GetBaseBodyReplacementCount() {
    LoadStaleSubEntries(8);
    return int32_t(fBaseBodyReplacementList.size());
}
IKfmBaseBodyReplacementPtr TKfmEntry::GetBaseBodyReplacement(int32_t index) {
    LoadStaleSubEntries(8);
    return At(fBaseBodyReplacementList, index);
}
void TKfmEntry::SetBaseBodyReplacement(int32_t index, const IKfmBaseBodyReplacementPtr& value) {
    LoadStaleSubEntries(8);
    At(fBaseBodyReplacementList, index) = value;
}

void TKfmEntry::AddPlaceholderReplacement(const IKfmPlaceholderReplacementPtr& e) {
    e->SetKfmKey(Getnummer());
    fPlaceholderReplacementList.append(e);
    fPlaceholderReplacementDeprecated = false;
    // The element's GUID may not be set yet, so the dictionary is only marked invalid and not
    // extended here.
    fPlaceholderReplacementDictValid = false;
}
IKfmPlaceholderReplacementPtr TKfmEntry::AddPlaceholderReplacement() {
    auto e = std::make_shared<TKfmPlaceholderReplacement>();
    AddPlaceholderReplacement(e);
    return e;
}
void TKfmEntry::ClearPlaceholderReplacementList() {
    fPlaceholderReplacementList.clear();
    fPlaceholderReplacementDict.clear();
    // An empty dictionary matches an empty list, so no rebuild is needed.
    fPlaceholderReplacementDictValid = true;
    fPlaceholderReplacementDeprecated = false;
}
int32_t TKfmEntry::GetPlaceholderReplacementCount() {
    LoadStaleSubEntries(9);
    return int32_t(fPlaceholderReplacementList.size());
}
IKfmPlaceholderReplacementPtr TKfmEntry::GetPlaceholderReplacement(int32_t index) {
    LoadStaleSubEntries(9);
    return At(fPlaceholderReplacementList, index);
}
void TKfmEntry::SetPlaceholderReplacement(int32_t index,
                                          const IKfmPlaceholderReplacementPtr& value) {
    LoadStaleSubEntries(9);
    At(fPlaceholderReplacementList, index) = value;
    // Rebuilt from the list, so the replaced element is not found under its GUID any more.
    fPlaceholderReplacementDictValid = false;
}

// The dictionary is a cache of the list: built on the first look-up after a change, and
// again when a hit no longer carries the GUID or a GUID is missing (an element's GUID may be
// set after its add). A GUID stored twice keeps its first replacement instead of failing the
// load.
void TKfmEntry::RebuildPlaceholderReplacementDict() {
    fPlaceholderReplacementDict.clear();
    for (const IKfmPlaceholderReplacementPtr& p : fPlaceholderReplacementList) {
        const QByteArray k = GuidKey(p->GetIgnoredPlaceholderGUID());
        // QHash::insert replaces an existing value, so without this test the last duplicate would
        // win. For GUIDs A, B, A the key A leads to the first element.
        if (!fPlaceholderReplacementDict.contains(k)) fPlaceholderReplacementDict.insert(k, p);
    }
    fPlaceholderReplacementDictValid = true;
}

// Neither loads a stale kind 9 nor checks whether an element's GUID has changed since the last
// build, as FindPlaceholderReplacement does. The reference shows the live cache, so a later
// rebuild changes what the caller sees.
const QHash<QByteArray, IKfmPlaceholderReplacementPtr>& TKfmEntry::GetPlaceholderReplacementDict() {
    if (!fPlaceholderReplacementDictValid) RebuildPlaceholderReplacementDict();
    return fPlaceholderReplacementDict;
}

IKfmPlaceholderReplacementPtr TKfmEntry::FindPlaceholderReplacement(const TGUID& guid) {
    LoadStaleSubEntries(9);
    const QByteArray key = GuidKey(guid);
    if (fPlaceholderReplacementDictValid) {
        IKfmPlaceholderReplacementPtr hit = fPlaceholderReplacementDict.value(key);
        // An element cached under A may since have been given GUID B. Looking for A then fails
        // this test, and the rebuild drops A. Looking for B misses the cache and is found after
        // the rebuild.
        if (hit && hit->GetIgnoredPlaceholderGUID() == guid) return hit;
    }
    RebuildPlaceholderReplacementDict();
    // An unknown GUID gives a null pointer. Each such miss costs one full rebuild.
    return fPlaceholderReplacementDict.value(key);
}

// ---- Sub-entry files -----------------------------------------------------------------------

// Each family loads its kind when stale and does nothing without a handler.
#define KFM_FILE_FAMILY(Name, Kind, Handler, List)  \
    void TKfmEntry::Save##Name##ToFile() {          \
        if (!Handler) return;                       \
        LoadStaleSubEntries(Kind);                  \
        Handler->SaveSubEntries(Getnummer(), List); \
    }                                               \
    void TKfmEntry::Add##Name##ToFile() {           \
        if (!Handler) return;                       \
        LoadStaleSubEntries(Kind);                  \
        Handler->AddSubEntries(List);               \
    }                                               \
    void TKfmEntry::Sort##Name##IntoFile() {        \
        if (!Handler) return;                       \
        LoadStaleSubEntries(Kind);                  \
        Handler->SortInSubEntries(List);            \
    }                                               \
    void TKfmEntry::Delete##Name##FromFile() {      \
        if (!Handler) return;                       \
        LoadStaleSubEntries(Kind);                  \
        Handler->DeleteSubEntries(Getnummer());     \
    }

// The list argument is pasted into the handler call, so it is evaluated after the stale kind has
// been loaded. This matters for the two calls that build a temporary list, which lives until the
// handler returns. The delete methods load too, although they pass only the number: the elements
// stay available in memory after the stored ones are gone.
KFM_FILE_FAMILY(KfmReferences, 2, fAuxProfileRefHandler, fAuxProfileRefList)
KFM_FILE_FAMILY(KfmSubArticles, 3, fSubArticlesHandler, fSubArticlesList)
KFM_FILE_FAMILY(LabourHours, 5, fLabourHoursHandler, fLabourHourList)
KFM_FILE_FAMILY(RemarkParts, 6, fRemarkPartsHandler, *SplitRemarkIntoParts())
KFM_FILE_FAMILY(PtPaInfo, 7, fPtPaInfoHandler, *PreparePtPaInfoListForHandler())
KFM_FILE_FAMILY(BaseBodyReplacements, 8, fBaseBodyReplacementHandler, fBaseBodyReplacementList)
KFM_FILE_FAMILY(PlaceholderReplacements, 9, fPlaceholderReplacementHandler,
                fPlaceholderReplacementList)
#undef KFM_FILE_FAMILY

// ---- Customer data -------------------------------------------------------------------------

void TKfmEntry::TryToResolveCustomerData() {
    // Without a customer file the state stays notResolved, so a file set later is still searched.
    // A search that finds nothing counts as resolved too and is not repeated until the next
    // SetRecord.
    if (!fCustomerKfmFile || fCustomerSearchState != tCustomerSearchState::notResolved) return;
    fCustomerEntry = fCustomerKfmFile->FindCustomerEntry(Getnummer());
    fCustomerSearchState = tCustomerSearchState::Resolved;
}

void TKfmEntry::TryToResolveCustomerDataAndCreateIfNotExists() {
    if (!fCustomerKfmFile) return;
    TryToResolveCustomerData();
    if (!fCustomerEntry) CreateCustomerEntry();
    // Guards the callers that use fCustomerEntry without a test of their own, such as
    // FindOrCreateCustomerColorEntry.
    if (!fCustomerEntry)
        throw EKfmEntryAssertion(QStringLiteral(
            "TryToResolveCustomerDataAndCreateIfNotExists: CustomerEntry is not valid after "
            "create."));
}

void TKfmEntry::CreateCustomerEntry() {
    if (fCustomerEntry) return;
    // Must be set along with the new entry. Otherwise the next TryToResolveCustomerData would
    // search the file and overwrite the entry created here.
    fCustomerSearchState = tCustomerSearchState::Resolved;
    fCustomerEntry = std::make_shared<TCustomerKfmEntry>();
    fCustomerEntry->SetKey(Getnummer());
}

ICustomerKfmEntryPtr TKfmEntry::GetCustomerEntry() {
    TryToResolveCustomerData();
    return fCustomerEntry;
}

TCustomerKfmColorEntry* TKfmEntry::FindCustomerColorEntry(const QByteArray& colorKey,
                                                          const t1Oberfl& color,
                                                          int32_t fromAmountId, uint8_t composite) {
    // Null can mean no customer file, no customer entry for this article, or no matching colour;
    // callers cannot tell these apart.
    if (!fCustomerKfmFile) return nullptr;
    TryToResolveCustomerData();
    if (!fCustomerEntry) return nullptr;
    return fCustomerEntry->FindColorEntry(colorKey, color, fromAmountId, composite);
}

TCustomerKfmColorEntry* TKfmEntry::FindOrCreateCustomerColorEntry(const QByteArray& colorKey,
                                                                  const t1Oberfl& color,
                                                                  int32_t fromAmountId,
                                                                  uint8_t composite) {
    if (!fCustomerKfmFile) return nullptr;
    // From here on fCustomerEntry is set, because a failed creation throws. Only a missing
    // customer file makes this method return null.
    TryToResolveCustomerDataAndCreateIfNotExists();
    if (TCustomerKfmColorEntry* c =
            FindCustomerColorEntry(colorKey, color, fromAmountId, composite))
        return c;
    auto c = std::make_unique<TCustomerKfmColorEntry>();
    c->ColorKey = colorKey;
    c->Color = color;
    c->FromAmountId = fromAmountId;
    c->ProfileComposite = composite;
    fCustomerEntry->ColorEntries().push_back(std::move(c));
    // The local pointer was emptied by the move, so the result is fetched from the container. The
    // customer entry keeps ownership, and callers must not delete it or use it after that entry is
    // gone.
    return fCustomerEntry->ColorEntries().back().get();
}
