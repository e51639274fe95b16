/*
 * Keeps articles as fixed-size records in one file and the records that belong to them in
 * sub-entry files beside it, reached through one handler for each kind. A save loads the entry's
 * sub-entries, binds the entry to this file's handlers, collects the replacements as a plan
 * without writing them, then commits record and plan under a journal that a later opening redoes
 * after a broken run. Older formats are converted by the same class, which moves colours and
 * profile references out of the longest records into their own files. A variant for CAD drawings
 * works without sub-entries, and a forward-walking reader finds first colours.
 */
#include "masterdata/articles/st_main.kfm.h"

#include <QFile>
#include <algorithm>
#include <cstring>

#include "cad/files/QuorCadZip.Hooks.h"
#include "foundation/ArticleNumber.h"
#include "foundation/Basics.h"
#include "foundation/HashCode.h"
#include "foundation/ModuleRegistry.h"
#include "foundation/SBasics.h"
#include "foundation/text/LanguageTr.h"
#include "masterdata/articles/StammWrite.h"
#include "masterdata/articles/st_main.psfiles.h"
#include "masterdata/suppliers/st_main.oldTypes.h"
#include "masterdata/suppliers/st_main.supplierfile.h"
#include "masterdata/suppliers/st_main.suppliertools.h"
#include "platform/win/FileRoutines.h"
#include "storage/files/OpenArray.h"

namespace {
// Borrowed, not owned: whoever sets it keeps the file alive. The destructor of tFileKfm sets it
// back to null when the registered file goes, so GetKfmFile does not answer a dangling pointer.
tFileKfm* gKfmFile = nullptr;
}  // namespace

tFileKfm* GetKfmFile() { return gKfmFile; }
void SetKfmFile(tFileKfm* file) { gKfmFile = file; }
TKfmSupplierLookup KfmSupplierLookup;

// ---- tStammFileWithColorFile ---------------------------------------------------------------

tStammFileWithColorFile::tStammFileWithColorFile(const QString& path, bool withColorFile,
                                                 int32_t recordSize, const QString& fileName,
                                                 const TSubFileNames& names)
    : tAggregatedStammFile(path, fileName, recordSize) {
    // Without colour files the file pointers and handlers stay unset, and the later steps test for
    // that before they touch a kind.
    if (!withColorFile) return;
    fColorFile = AddSubFile(
        std::make_unique<tFileKfmColorEntry>(path, names.colorOldFormats, names.colorFile));
    // The handler only borrows the file, which the aggregate owns since AddSubFile. The
    // destructors therefore end the handler before the file.
    ColorEntryHandler = std::make_unique<TKfmColorEntryHandler>(fColorFile);
    fDiscountGroupFile =
        AddSubFile(std::make_unique<tFileKfmDiscountGroup>(path, names.discountGroupFile));
    DiscountGroupHandler = std::make_unique<TKfmDiscountGroupHandler>(fDiscountGroupFile);
}

tStammFileWithColorFile::~tStammFileWithColorFile() {
    // Comes before anything is freed, and is repeated in the destructors of the derived classes
    // because those free files of their own before this one runs.
    DetachFromEndingThreads();
    ColorEntryHandler.reset();
    DiscountGroupHandler.reset();
    // DropSubFile takes a reference to a tStammFile pointer, to which a member of a derived
    // pointer type cannot bind. Hence the local copies, and the members set to null separately
    // below.
    tStammFile* c = fColorFile;
    tStammFile* d = fDiscountGroupFile;
    DropSubFile(c);
    DropSubFile(d);
    fColorFile = nullptr;
    fDiscountGroupFile = nullptr;
}

// Closes the file while it is still a complete object, then lets the aggregate free it. A null
// pointer is accepted, so files that were not created need no test by the caller.
void tStammFileWithColorFile::DropSubFile(tStammFile*& file) {
    if (!file) return;
    file->CloseBeforeDestroy();
    RemoveAggregatedFile(file);  // freed here
    file = nullptr;
}

// ---- TStammFileWithColorAndSetFile ---------------------------------------------------------

TStammFileWithColorAndSetFile::TStammFileWithColorAndSetFile(const QString& path, bool withSetFile,
                                                             bool withColorFile, int32_t recordSize,
                                                             const QString& fileName)
    : tStammFileWithColorFile(path, withColorFile, recordSize, fileName) {
    if (!withSetFile) return;
    fSetArticleFile = AddSubFile(std::make_unique<TFileKfmSetArticle>(path));
    fSetArticleHandler = std::make_unique<TKfmSetArticlesHandler>(fSetArticleFile);
}

TStammFileWithColorAndSetFile::~TStammFileWithColorAndSetFile() {
    DetachFromEndingThreads();
    fSetArticleHandler.reset();
    tStammFile* s = fSetArticleFile;
    DropSubFile(s);
    fSetArticleFile = nullptr;
}

IKfmSetArticlePtr TStammFileWithColorAndSetFile::ReadKfmSetArticle(const tStKey& articleKey) {
    if (!fSetArticleFile) return nullptr;
    return fSetArticleFile->FindFirstSetArticle(articleKey, false);
}

IKfmSetArticlePtr TStammFileWithColorAndSetFile::ReadKfmEntryAsSetArticle(
    const IKfmEntryReadonlyPtr& entry) {
    // A missing entry, a kind other than taZubehoerStk and an entry not marked as a set article
    // all answer null before the set file is searched.
    if (!entry || entry->GetTeilart() != tTeilart::taZubehoerStk || !entry->GetIsSetArticle())
        return nullptr;
    return ReadKfmSetArticle(entry->Getnummer());
}

std::unique_ptr<QList<tStKey>> TStammFileWithColorAndSetFile::ReadAllSetKeysForSetArticle(
    const IKfmSetArticlePtr& setArticle) {
    // The list is made in any case: without a set file the caller gets an empty list, not null.
    // The two methods below keep the same rule.
    auto list = std::make_unique<QList<tStKey>>();
    if (fSetArticleFile)
        fSetArticleFile->FillListWithAllSetKeysForSetArticle(setArticle, list.get());
    return list;
}

std::unique_ptr<QList<tStKey>> TStammFileWithColorAndSetFile::ReadAllSetKeysForSetArticleKey(
    const tStKey& key) {
    auto list = std::make_unique<QList<tStKey>>();
    if (fSetArticleFile) fSetArticleFile->FillListWithAllSetKeysForSetArticleKey(key, list.get());
    return list;
}

std::unique_ptr<QList<IKfmSetArticlePtr>>
TStammFileWithColorAndSetFile::ReadAllSetArticlesForSetKey(const tStKey& setKey) {
    auto list = std::make_unique<QList<IKfmSetArticlePtr>>();
    if (fSetArticleFile) fSetArticleFile->FillListWithAllSetArticlesForSetKey(setKey, list.get());
    return list;
}

void TStammFileWithColorAndSetFile::SaveSetArticles(const IEntryWithColorListAndSetArticlesPtr& e) {
    // Without a set file the entry is not touched at all, so the call does nothing.
    if (HasSetArticleFile()) e->SaveSetArticlesToFile();
}
void TStammFileWithColorAndSetFile::SortInSetArticles(
    const IEntryWithColorListAndSetArticlesPtr& e) {
    if (HasSetArticleFile()) e->SortSetArticlesIntoFile();
}
void TStammFileWithColorAndSetFile::AddSetArticles(const IEntryWithColorListAndSetArticlesPtr& e) {
    if (HasSetArticleFile()) e->AddSetArticlesToFile();
}

// ---- tFileKfm: construction ----------------------------------------------------------------

tFileKfm::tFileKfm(const QString& path) : tFileKfm(path, QStringLiteral("KFM114.DAT"), true) {}

// Judges raw bytes by two fields: the number's length must be 1 to kCapacity, and the kind must
// not lie beyond taBeschlagSet. The kind is compared as an unsigned byte, so a stray high value
// fails and cannot slip through as a negative one.
bool tFileKfm::RecordPlausible(const void* record) {
    const auto* r = static_cast<const tStKfm*>(record);
    return r->Nummer.len > 0 && r->Nummer.len <= tStKey::kCapacity &&
           uint8_t(r->Teilart) <= uint8_t(tTeilart::taBeschlagSet);
}

// withSubEntries switches everything beyond the bare record at once: the colour, discount and set
// files of the base classes and, in InitKfmFile, the other sub-entry files, the old formats and
// the customer data.
tFileKfm::tFileKfm(const QString& path, const QString& fileName, bool withSubEntries)
    : TStammFileWithColorAndSetFile(path, withSubEntries, withSubEntries, int32_t(sizeof(tStKfm)),
                                    fileName) {
    InitKfmFile(withSubEntries);
    fIsVCSCad = false;
}

std::unique_ptr<tFileKfm> tFileKfm::CreateWithoutCostumerKfm(const QString& path) {
    // The constructor has already switched customer data on; it is switched off again before an
    // entry can be bound to it.
    auto f = std::make_unique<tFileKfm>(path);
    f->SetCustomerKfmEnabled(false);
    return f;
}

void tFileKfm::InitKfmFile(bool withSubEntries) {
    if (!withSubEntries) return;
    // The sub-entry files lie in the folder of the article file. A new kind also needs its place
    // in the destructor, SubEntryFiles, BindSubEntryHandlers and the save, sort-in, add and delete
    // sequences; where it is left out, its records are silently passed over.
    const QString path = DosBytesToText(MyPath.View());
    AuxProfileRefHandler = std::make_unique<TAuxProfileRefHandler>(
        AddSubFile(std::make_unique<tFileAuxProfileReference>(path)));
    LabourHoursHandler = std::make_unique<TKfmLabourHoursHandler>(
        AddSubFile(std::make_unique<TFileKfmLabourHour>(path)));
    RemarkPartsHandler = std::make_unique<TKfmRemarkPartsHandler>(
        AddSubFile(std::make_unique<tFileKfmRemarkPart>(path)));
    SubArticlesHandler = std::make_unique<TKfmSubArticlesHandler>(
        AddSubFile(std::make_unique<tFileSubArticle>(path)));
    PtPaInfoHandler =
        std::make_unique<TKfmPtPaInfoHandler>(AddSubFile(std::make_unique<TFileKfmPtPaInfo>(path)));
    fBaseBodyReplacementHandler = std::make_unique<TKfmBaseBodyReplacementHandler>(
        AddSubFile(std::make_unique<TFileKfmBaseBodyReplacement>(path)));
    fPlaceholderReplacementHandler = std::make_unique<TKfmPlaceholderReplacementHandler>(
        AddSubFile(std::make_unique<TFileKfmPlaceholderReplacement>(path)));
    AddOldFormat(QStringLiteral("KFM.DAT"), 1143, QStringLiteral("tStKfm42"), 0, -1, -1, -1);
    AddOldFormat(QStringLiteral("KFM50.DAT"), 1193, QStringLiteral("tStKfm51"), 0, -1, -1, -1);
    AddOldFormat(QStringLiteral("KFM60.DAT"), kKfm60RecordSize, QStringLiteral("tStKfm71"), 8, 0, 0,
                 94);
    AddOldFormat(QStringLiteral("KFM80.DAT"), 707, QStringLiteral("tStKfm81"), 9, 0, 0, 60);
    AddOldFormat(QStringLiteral("KFM90.DAT"), 732, QStringLiteral("tStKfm90"), 11, 0, 0, 54);
    // This format and the next have the same record size, 708, so size alone does not tell them
    // apart. ConvertStart compares file names for these steps.
    AddOldFormat(QStringLiteral("KFM110.DAT"), 708, QStringLiteral("tStKfm110"), 11, 3, 2, 26);
    AddOldFormat(QStringLiteral("KFM113.DAT"), 708, QStringLiteral("tStKfm113"), 11, 4, 16, 4);
    SetCustomerKfmEnabled(true);
}

tFileKfm::~tFileKfm() {
    DetachFromEndingThreads();
    // The file pointer is fetched before the handler goes, because this class keeps no other
    // pointer to these files. The handler ends first, as it still refers to the file.
    auto drop = [this](auto& handler) {
        if (!handler) return;
        tStammFile* f = handler->SubEntryFile();
        handler.reset();
        DropSubFile(f);
    };
    drop(AuxProfileRefHandler);
    drop(LabourHoursHandler);
    drop(RemarkPartsHandler);
    drop(SubArticlesHandler);
    drop(PtPaInfoHandler);
    drop(fBaseBodyReplacementHandler);
    drop(fPlaceholderReplacementHandler);
    fCustomerKfmXMLFile.reset();
    // A conversion that broke off before ConvertEnd leaves the process-wide colour lookup
    // replaced. The saved one is put back here.
    if (fColourExtBeforeConversion) DefaultOldSupplierColourExt = *fColourExtBeforeConversion;
    if (gKfmFile == this) gKfmFile = nullptr;
}

// Switching on twice keeps the existing object, so entries bound to it stay valid. Switching off
// frees it, while entries bound earlier still hold its address: bind them again before their
// customer data is used.
void tFileKfm::SetCustomerKfmEnabled(bool value) {
    if (value && !fCustomerKfmXMLFile)
        fCustomerKfmXMLFile =
            std::make_unique<TCustomerKfmXMLFile>(ShortStringToText(MyPath, false, false));
    else if (!value)
        fCustomerKfmXMLFile.reset();
}

// Lists the sub-entry files that exist, leaving out kinds without a handler. RedoArticleIntent
// looks up the files named in a journal here: a kind missing from this list would make a journal
// that names it count as unreadable, and nothing of it would be redone.
std::vector<tFileKfmSubEntry*> tFileKfm::SubEntryFiles() const {
    std::vector<tFileKfmSubEntry*> files;
    auto add = [&files](tFileKfmSubEntry* f) {
        if (f) files.push_back(f);
    };
    add(fColorFile);
    add(fDiscountGroupFile);
    add(fSetArticleFile);
    for (tFileKfmSubEntry* f :
         {AuxProfileRefHandler ? AuxProfileRefHandler->SubEntryFile() : nullptr,
          LabourHoursHandler ? LabourHoursHandler->SubEntryFile() : nullptr,
          RemarkPartsHandler ? RemarkPartsHandler->SubEntryFile() : nullptr,
          SubArticlesHandler ? SubArticlesHandler->SubEntryFile() : nullptr,
          PtPaInfoHandler ? PtPaInfoHandler->SubEntryFile() : nullptr,
          fBaseBodyReplacementHandler ? fBaseBodyReplacementHandler->SubEntryFile() : nullptr,
          fPlaceholderReplacementHandler ? fPlaceholderReplacementHandler->SubEntryFile()
                                         : nullptr})
        add(f);
    return files;
}

// ---- tFileKfm: records ---------------------------------------------------------------------

tStKfm* tFileKfm::FindEnt(const tStKey& key, bool fatal) {
    // The search record is zeroed so that no field but the number carries a chance value into the
    // comparison.
    tStKfm search;
    std::memset(static_cast<void*>(&search), 0, sizeof search);
    search.Nummer = key;
    auto* r = static_cast<tStKfm*>(tStammFile::FindEnt(&search, false));
    // The base search is told not to raise, so that the error raised below can name the article in
    // its readable form. Callers in this code copy the record found before they use the file
    // again.
    if (!r && fatal) {
        const QString q(QLatin1Char('"'));
        RaiseFindEntFatalForKey(
            QStringLiteral("Profil ") + q + TKfmEntry::GetRecordNumber(search) + q,
            TShortString(key.View()));
    }
    return r;
}

void tFileKfm::WriteEnt(int32_t n, void* record, TKFMDatachangeStates states) {
    // With KFMDataChanged the write takes the normal path. For other states the VCS handling is
    // switched off for this one write.
    if (HasKfmState(states, KFMDataChanged)) {
        tStammFile::WriteEnt(n, record);
        return;
    }
    const bool old = IgnoreVCS;
    // The old value is restored on both ways out. Left at true after a failed write, the flag
    // would also silence the VCS handling of later, real data changes.
    IgnoreVCS = true;
    try {
        tStammFile::WriteEnt(n, record);
    } catch (...) {
        IgnoreVCS = old;
        throw;
    }
    IgnoreVCS = old;
}

void tFileKfm::GetPrimary(const void* record, TShortString& key) {
    key = static_cast<const tStKfm*>(record)->Nummer.View();
}

QString tFileKfm::GetPrimaryAlias(const void* record) {
    return TKfmEntry::GetRecordNumber(*static_cast<const tStKfm*>(record));
}

QString tFileKfm::GetEntStr(const void* record) {
    return TKfmEntry::GetRecordNumber(*static_cast<const tStKfm*>(record));
}

QString tFileKfm::GetItemName() {
    return fIsVCSCad ? TranslateText(QStringLiteral("CAD-Zeichnung "), 5, 47342)
                     : TranslateText(QStringLiteral("Artikel "), 5, 46158);
}

QString tFileKfm::GetVCSName() {
    return fIsVCSCad ? VCSNameKfmCad : tAggregatedStammFile::GetVCSName();
}

// A record carries two VCS blocks, and fIsVCSCad chooses which one this file works with. SetVCSRec
// has to choose by the same flag, or a block would be read from one place and written to the
// other.
bool tFileKfm::GetVCSRec(const void* record, tVCSRec& vcs) {
    const auto* r = static_cast<const tStKfm*>(record);
    vcs = fIsVCSCad ? r->VCScad : r->VCS;
    return true;
}

void tFileKfm::SetVCSRec(void* record, const tVCSRec& vcs) {
    auto* r = static_cast<tStKfm*>(record);
    if (fIsVCSCad)
        r->VCScad = vcs;
    else
        r->VCS = vcs;
}

void tFileKfm::GetEntInfo(const void* record, TStEntInfo& info) {
    // The base fills the structure first; the values set below then replace its own.
    tAggregatedStammFile::GetEntInfo(record, info);
    const auto* r = static_cast<const tStKfm*>(record);
    const QString number = TKfmEntry::GetRecordNumber(*r);
    info.sys.geloescht = r->geloescht != 0;
    info.description = number;
    info.nummer = number.toUtf8();
    info.serie = TShortString();
    info.fields = 0x4148;
}

bool tFileKfm::GetEntGeloescht(const void* record) {
    return static_cast<const tStKfm*>(record)->geloescht != 0;
}

// False means that the record has no style of its own; style is then left as the caller passed it.
bool tFileKfm::GetEntStyle(const void* record, TEntStyle& style) {
    if (!GetEntGeloescht(record)) return false;
    style.Color = StEntColorDeleted;
    return true;
}

// ---- tFileKfm: entries ---------------------------------------------------------------------

void tFileKfm::BindSubEntryHandlers(TKfmEntry& e) {
    // The entry receives plain addresses of objects this file owns, so it must not use them after
    // the file is gone. Handlers that were not created are passed as null, which also takes away a
    // handler the entry had from another file.
    e.SetColorEntryHandler(ColorEntryHandler.get());
    e.SetSetArticleHandler(fSetArticleHandler.get());
    e.fAuxProfileRefHandler = AuxProfileRefHandler.get();
    e.SetAdditionalDiscountGroupHandler(DiscountGroupHandler.get());
    e.fLabourHoursHandler = LabourHoursHandler.get();
    e.fRemarkPartsHandler = RemarkPartsHandler.get();
    e.fSubArticlesHandler = SubArticlesHandler.get();
    e.fPtPaInfoHandler = PtPaInfoHandler.get();
    e.SetCustomerKfmFile(fCustomerKfmXMLFile.get());
    e.fBaseBodyReplacementHandler = fBaseBodyReplacementHandler.get();
    e.fPlaceholderReplacementHandler = fPlaceholderReplacementHandler.get();
}

namespace {
std::shared_ptr<TKfmEntry> EntryOf(tFileKfm& f, const tStKfm& record) {
    auto e = TKfmEntry::Create(record);
    f.BindSubEntryHandlers(*e);
    return e;
}
}  // namespace

IStammEntryPtr tFileKfm::ReadStammEntry(int32_t index) { return ReadKfmEntry(index); }

IKfmEntryPtr tFileKfm::ReadKfmEntry(int32_t index) {
    tStKfm r;
    ReadEnt(index, &r);
    return EntryOf(*this, r);
}

void tFileKfm::ReadAndFillKfmEntry(int32_t index, const std::shared_ptr<TKfmEntry>& entry) {
    tStKfm r;
    // The record is read into a local one first, so a failed read leaves the caller's entry as it
    // was.
    ReadEnt(index, &r);
    entry->SetRecord(&r);
    BindSubEntryHandlers(*entry);
}

IKfmEntryPtr tFileKfm::findStammEntry(const tStKey& key, bool fatal) {
    const tStKfm* r = FindEnt(key, fatal);
    if (!r) return nullptr;
    // Copied at once, because the pointer refers to the file's own storage and the entry must not
    // depend on what later searches leave there.
    const tStKfm copy = *r;
    return EntryOf(*this, copy);
}

// Fills an existing entry and answers false, with the entry unchanged, when the key is missing.
// Unlike ReadAndFillKfmEntry it binds no handlers: the entry keeps those it has, so bind it
// beforehand if its sub-entries are needed.
bool tFileKfm::findAndFillStammEntry(const tStKey& key, const std::shared_ptr<TKfmEntry>& entry,
                                     bool fatal) {
    const tStKfm* r = FindEnt(key, fatal);
    if (!r) return false;
    const tStKfm copy = *r;
    entry->SetRecord(&copy);
    return true;
}

// Continues the search that the last find on this file began, so no other search may come between
// the calls.
IKfmEntryPtr tFileKfm::FindNextEntry() {
    const auto* r = static_cast<const tStKfm*>(FindNextEnt());
    if (!r) return nullptr;
    const tStKfm copy = *r;
    return EntryOf(*this, copy);
}

void tFileKfm::FindAndFillNextEntry(std::shared_ptr<TKfmEntry>& entry) {
    const auto* r = static_cast<const tStKfm*>(FindNextEnt());
    if (!r) {
        // The caller's pointer is emptied to mark the end of the run, so a loop can simply test
        // it.
        entry.reset();
        return;
    }
    const tStKfm copy = *r;
    entry->SetRecord(&copy);
}

// The handlers and customer data are reached through the concrete class. A null entry fails the
// cast as well and raises the same exception.
TKfmEntry& tFileKfm::EntryObject(const IKfmEntryPtr& entry) {
    auto* e = dynamic_cast<TKfmEntry*>(entry.get());
    if (!e) throw EInvalidCast(QStringLiteral("Invalid class typecast"));
    return *e;
}

void tFileKfm::PrepareEntryForWrite(const IKfmEntryPtr& entry) {
    if (hasColorFile() && hasDiscountGroupFile() && AuxProfileRefHandler) {
        // The order matters. The sub-entries are loaded through the handlers the entry came with,
        // perhaps those of another file, and only then is it bound to this one. The other way
        // round, an article copied between files would load its sub-entries from the target. A
        // file without sub-entry files leaves the entry's handlers alone.
        entry->EnsureSubEntriesAreLoaded();
        BindSubEntryHandlers(EntryObject(entry));
    }
}

void tFileKfm::WriteCustomerData(const IKfmEntryPtr& entry) {
    if (!fCustomerKfmXMLFile) return;
    ICustomerKfmEntryPtr c = EntryObject(entry).GetCustomerEntry();
    if (!c) return;
    // An empty customer entry means its data was cleared, so the stored one is deleted. A missing
    // customer entry, handled above, leaves the stored data alone.
    if (c->IsEmpty())
        fCustomerKfmXMLFile->DeleteCustomerEntry(c->GetKey());
    else
        fCustomerKfmXMLFile->WriteCustomerEntry(*c);
}

// The entry must implement IKfmEntry. The cast gives null for another kind, and the write goes on
// to dereference it.
void tFileKfm::WriteStammEntry(int32_t index, const IStammEntryPtr& entry) {
    WriteKfmEntry(index, std::dynamic_pointer_cast<IKfmEntry>(entry));
}

void tFileKfm::WriteStammEntryForDataChangeState(int32_t index, const IStammEntryPtr& entry,
                                                 TKFMDatachangeStates states) {
    WriteKfmEntry(index, std::dynamic_pointer_cast<IKfmEntry>(entry), states);
}

namespace {
// The fixed order of the sub-entries after the colours.
void SaveSubEntriesAfterColors(tFileKfm& f, const IKfmEntryPtr& e) {
    // Colours are left to the callers, because the write with change states may skip them. Each
    // test mirrors the construction: a kind whose file was not created is passed over.
    if (f.AuxProfileRefHandler) e->SaveKfmReferencesToFile();
    if (f.hasDiscountGroupFile()) e->SaveDiscountGroupsToFile();
    if (f.LabourHoursHandler) e->SaveLabourHoursToFile();
    if (f.RemarkPartsHandler) e->SaveRemarkPartsToFile();
    if (f.SubArticlesHandler) e->SaveKfmSubArticlesToFile();
    if (f.PtPaInfoHandler) e->SavePtPaInfoToFile();
    if (f.HasSetArticleFile()) e->SaveSetArticlesToFile();
    if (f.BaseBodyReplacementHandler()) e->SaveBaseBodyReplacementsToFile();
    if (f.PlaceholderReplacementHandler()) e->SavePlaceholderReplacementsToFile();
}
}  // namespace

namespace {
// Notes the sub-entry replacements the steps would make on this thread, making none.
class TPlanScope {
public:
    explicit TPlanScope(std::vector<tFileKfmSubEntry::TPlanned>& plan) {
        tFileKfmSubEntry::SetReplacementPlan(&plan);
    }
    // Sets the plan back to none, not to an earlier one, so these scopes must not be nested on a
    // thread. The scope must also have ended before CommitArticle runs, or its replacements would
    // again be noted instead of written.
    ~TPlanScope() { tFileKfmSubEntry::SetReplacementPlan(nullptr); }
    TPlanScope(const TPlanScope&) = delete;
    TPlanScope& operator=(const TPlanScope&) = delete;
};

// "<file>.$ai", little-endian: "KVAI", version 1 (u32), record size (u32), the article key
// (17 bytes), the record before (record size), whether a record follows (u32: 1 write,
// 0 delete), the record after, the number of files (u32), then per file its name's length
// (u32) and name (UTF-8), record size (u32), record count (u32) and the records.
constexpr char kIntentMagic[4] = {'K', 'V', 'A', 'I'};
// Raise this when the layout changes. RedoArticleIntent does not carry out a journal of another
// version, so no field is read from a shifted place. A changed tStKfm is caught by the record size
// that follows.
constexpr uint32_t kIntentVersion = 1;

// Copies the value as it lies in memory, so the little-endian layout rests on the byte order of
// the machine.
void PutU32(QByteArray& b, uint32_t v) { b.append(reinterpret_cast<const char*>(&v), 4); }

class TIntentReader {
public:
    // Keeps a reference, so the byte array must outlive the reader.
    explicit TIntentReader(const QByteArray& b) : fBytes(b) {}
    bool U32(uint32_t& v) { return Take(&v, 4); }
    // Refuses a length that runs past the end and then leaves the position where it was. A damaged
    // length therefore ends the reading instead of going beyond the buffer.
    bool Bytes(qsizetype n, QByteArray& out) {
        if (n < 0 || fPos + n > fBytes.size()) return false;
        out = fBytes.mid(fPos, n);
        fPos += n;
        return true;
    }
    bool Take(void* p, qsizetype n) {
        if (fPos + n > fBytes.size()) return false;
        std::memcpy(p, fBytes.constData() + fPos, size_t(n));
        fPos += n;
        return true;
    }
    // Lets the caller turn down a journal with bytes left over after its last field.
    bool AtEnd() const { return fPos == fBytes.size(); }

private:
    const QByteArray& fBytes;
    qsizetype fPos = 0;
};
}  // namespace

// Writes an article and its sub-entries so that a broken run can be completed. An index above 0
// names the stored record to overwrite or delete; 0 means a new article, for which record must be
// given because the key is taken from it. A null record stands for a deletion. writeRecord makes
// the change to the article file itself, while the plan holds the replacements in the other files.
void tFileKfm::CommitArticle(int32_t index, const tStKfm* record, const TPlan& plan,
                             const std::function<void()>& writeRecord) {
    // The record alone is one step of its own file.
    if (plan.empty()) return writeRecord();
    tStKfm before;
    if (index > 0) ReadEnt(index, &before);
    // For a stored article the key comes from the record as it is in the file, since the redo must
    // find that record by it.
    const tStKey& key = index > 0 ? before.Nummer : record->Nummer;
    QByteArray bytes(kIntentMagic, 4);
    PutU32(bytes, kIntentVersion);
    PutU32(bytes, uint32_t(sizeof(tStKfm)));
    bytes.append(reinterpret_cast<const char*>(&key), sizeof key);
    // This flag stands in front of the record before: 0, with no record following, tells the redo
    // that the article was new.
    PutU32(bytes, index > 0 ? 1 : 0);
    if (index > 0) bytes.append(reinterpret_cast<const char*>(&before), sizeof before);
    PutU32(bytes, record ? 1 : 0);
    if (record) bytes.append(reinterpret_cast<const char*>(record), sizeof *record);
    PutU32(bytes, uint32_t(plan.size()));
    for (const tFileKfmSubEntry::TPlanned& p : plan) {
        const QByteArray name = p.file->StammName().toUtf8();
        PutU32(bytes, uint32_t(name.size()));
        bytes.append(name);
        // The record size goes with the name, because the redo accepts a file only when both agree
        // with one it has open.
        PutU32(bytes, uint32_t(p.file->RSize));
        PutU32(bytes, uint32_t(p.records.size()));
        for (const QByteArray& r : p.records) bytes.append(r);
    }
    // The journal has to be complete before the first file changes; if it cannot be written, the
    // exception leaves the files as they were. The object lives to the end of the method and so
    // spans the record write and the replacements after it.
    kfmjournal::TLockedJournal intent;
    if (!intent.Begin(ArticleIntentName(), bytes))
        throw EInOutError(QStringLiteral("Cannot write the journal ") + ArticleIntentName());
    // The record goes first and the sub-entries follow in plan order. The redo repeats the same
    // order.
    writeRecord();
    for (const tFileKfmSubEntry::TPlanned& p : plan)
        p.file->ReplaceArticleRecords(p.key, p.records);
}

void tFileKfm::RedoArticleIntent() {
    const QString name = ArticleIntentName();
    QByteArray bytes;
    // The handle is kept until the redo has finished. Without a journal left behind there is
    // nothing to do, which is the usual case.
    const THandle h = kfmjournal::TakeLeftBehind(name, bytes);
    if (h == INVALID_HANDLE_VALUE) return;
    try {
        TIntentReader in(bytes);
        char magic[4] = {};
        uint32_t version = 0, rsize = 0, stored = 0, writes = 0, files = 0;
        tStKfm before, after;
        tStKey key;
        // The chain stops at the first field that fails, so later ones are not read from a wrong
        // position. A record is read only when its flag says it is there. The last condition turns
        // down a journal with neither a record before nor one after, as it describes no change.
        bool whole = in.Take(magic, 4) && std::memcmp(magic, kIntentMagic, 4) == 0 &&
                     in.U32(version) && version == kIntentVersion && in.U32(rsize) &&
                     rsize == sizeof(tStKfm) && in.Take(&key, sizeof key) && in.U32(stored) &&
                     (stored == 0 || in.Take(&before, sizeof before)) && in.U32(writes) &&
                     (writes == 0 || in.Take(&after, sizeof after)) && in.U32(files) &&
                     (stored || writes);
        TPlan plan;
        const std::vector<tFileKfmSubEntry*> mine = SubEntryFiles();
        for (uint32_t i = 0; whole && i < files; ++i) {
            uint32_t length = 0, size = 0, count = 0;
            QByteArray fileName;
            whole = in.U32(length) && in.Bytes(length, fileName) && in.U32(size) && in.U32(count);
            tFileKfmSubEntry* file = nullptr;
            // A file is accepted by name and record size together. If none fits, the journal as a
            // whole is rejected rather than redone in part.
            for (tFileKfmSubEntry* f : mine)
                if (f->StammName().toUtf8() == fileName && uint32_t(f->RSize) == size) file = f;
            // Limits the count by what the journal could hold before records are collected: 1000
            // bytes with records of 100 allow at most 10. The max keeps a size of 0 from dividing
            // by zero.
            whole = whole && file && count <= uint32_t(bytes.size()) / std::max<uint32_t>(size, 1);
            QList<QByteArray> records;
            for (uint32_t j = 0; whole && j < count; ++j) {
                records.append(QByteArray());
                whole = in.Bytes(qsizetype(size), records.back());
            }
            if (whole) plan.push_back({file, key, records});
        }
        // Redone only when whole and written by this file; anything else was never begun.
        if (whole && in.AtEnd()) {
            // The record is written again only when it still is the one before, or, for an
            // article sorted in, while it is missing.
            const tStKfm* found = FindEnt(key, false);
            // For a new article that is missing, the run broke off before the insert, so it is
            // made now; if it is there, a second insert would double it. For a stored article, a
            // record still equal byte for byte to the one before means that the write or deletion
            // is outstanding. In other cases the record is left as found.
            if (!stored && !found) {
                SortinEnt(&after);
            } else if (stored && found && std::memcmp(found, &before, sizeof before) == 0) {
                // The number belongs to the record FindEnt has just found, so it has to be fetched
                // before another search on this file.
                const int32_t n = LastEnt();
                if (writes)
                    tStammFile::WriteEnt(n, &after);
                else
                    DeleteEnt(n);
            }
            // Repeated whether or not the record needed work, since the run may have stopped
            // between two files. Giving a key the same records a second time ends in the same
            // state.
            for (const tFileKfmSubEntry::TPlanned& p : plan)
                p.file->ReplaceArticleRecords(p.key, p.records);
        }
    } catch (...) {
        // The journal is closed but not deleted, so that the next opening for writing can try the
        // redo again.
        WinCloseHandle(h);
        throw;
    }
    // Closed first, then deleted. A journal that was not whole is deleted here too, so it does not
    // come up at each opening.
    WinCloseHandle(h);
    WinDeleteFile(name);
}

void tFileKfm::OpenRW() {
    // The redo searches and writes through this file, so the file has to be open for writing
    // first.
    TStammFileWithColorAndSetFile::OpenRW();
    RedoArticleIntent();
}

void tFileKfm::Open() {
    // A reader never reads an article a dead writer left half-saved.
    kfmjournal::RedoBeforeReading(*this, ArticleIntentName());
    TStammFileWithColorAndSetFile::Open();
}

// Saves an existing article with its sub-entries in three steps: the entry is loaded and bound,
// its save methods run under a plan that merely notes their replacements, and CommitArticle
// carries out record and plan. The customer data follows after the commit, as it is not part of
// the journal.
void tFileKfm::WriteKfmEntry(int32_t index, const IKfmEntryPtr& entry) {
    PrepareEntryForWrite(entry);
    tStKfm r;
    entry->GetRecord(&r);
    TPlan plan;
    {
        TPlanScope scope(plan);
        if (hasColorFile()) entry->SaveColorsToFile();
        SaveSubEntriesAfterColors(*this, entry);
    }
    // The record is passed by reference to the write, which works on r itself. The VCS blocks that
    // r holds afterwards are handed back to the entry, so its next save starts from what was
    // stored.
    CommitArticle(index, &r, plan, [&] { tStammFile::WriteEnt(index, &r); });
    entry->SetVCSRec(r.VCS);
    entry->SetVCSRecCAD(r.VCScad);
    WriteCustomerData(entry);
}

void tFileKfm::WriteKfmEntry(int32_t index, const IKfmEntryPtr& entry,
                             TKFMDatachangeStates states) {
    PrepareEntryForWrite(entry);
    tStKfm r;
    entry->GetRecord(&r);
    TPlan plan;
    {
        TPlanScope scope(plan);
        // Colours are saved only for KfmWriteAll or KfmColorChanged; otherwise their stored
        // records stay untouched. The remaining kinds are saved whatever the states are.
        if (hasColorFile() &&
            (HasKfmState(states, KfmWriteAll) || HasKfmState(states, KfmColorChanged)))
            entry->SaveColorsToFile();
        SaveSubEntriesAfterColors(*this, entry);
    }
    CommitArticle(index, &r, plan, [&] { WriteEnt(index, &r, states); });
    // The CAD block is handed back only when the CAD data was the subject of the change, whereas
    // the article's own block is handed back in any case.
    if (HasKfmState(states, KFMCadDataChanged)) entry->SetVCSRecCAD(r.VCScad);
    entry->SetVCSRec(r.VCS);
    WriteCustomerData(entry);
}

int32_t tFileKfm::SortInStammEntry(const IStammEntryPtr& entry) {
    return SortInKfmEntry(std::dynamic_pointer_cast<IKfmEntry>(entry));
}

// Stores a new article at its sorted place and answers its record number. The sub-entries are
// sorted in beside records already stored under the key, except the PT/PA info, which replaces
// them.
int32_t tFileKfm::SortInKfmEntry(const IKfmEntryPtr& e) {
    PrepareEntryForWrite(e);
    tStKfm r;
    e->GetRecord(&r);
    TPlan plan;
    {
        TPlanScope scope(plan);
        if (hasColorFile()) e->SortColorsInToFile();
        if (AuxProfileRefHandler) e->SortKfmReferencesIntoFile();
        if (hasDiscountGroupFile()) e->SortDiscountGroupsIntoFile();
        if (LabourHoursHandler) e->SortLabourHoursIntoFile();
        if (RemarkPartsHandler) e->SortRemarkPartsIntoFile();
        if (SubArticlesHandler) e->SortKfmSubArticlesIntoFile();
        if (PtPaInfoHandler) e->SavePtPaInfoToFile();
        if (HasSetArticleFile()) e->SortSetArticlesIntoFile();
        if (fBaseBodyReplacementHandler) e->SortBaseBodyReplacementsIntoFile();
        if (fPlaceholderReplacementHandler) e->SortPlaceholderReplacementsIntoFile();
    }
    int32_t n = 0;
    // Index 0 tells CommitArticle that there is no record before. The number is known only inside
    // the write step, so the lambda passes it out through n.
    CommitArticle(0, &r, plan, [&] { n = SortinEnt(&r); });
    e->SetVCSRec(r.VCS);
    e->SetVCSRecCAD(r.VCScad);
    // A new article with empty customer data writes nothing. Unlike WriteCustomerData, this does
    // not delete an entry already stored under the number.
    if (fCustomerKfmXMLFile)
        if (ICustomerKfmEntryPtr c = EntryObject(e).GetCustomerEntry())
            if (!c->IsEmpty()) fCustomerKfmXMLFile->WriteCustomerEntry(*c);
    return n;
}

void tFileKfm::AddStammEntry(const IStammEntryPtr& entry) {
    AddKfmEntry(std::dynamic_pointer_cast<IKfmEntry>(entry));
}

// Appends the record and its sub-entries directly, with no plan and no journal. The handlers'
// appends do not keep the files sorted, so whoever adds articles in bulk has to sort the files
// afterwards.
void tFileKfm::AddKfmEntry(const IKfmEntryPtr& e) {
    PrepareEntryForWrite(e);
    tStKfm r;
    e->GetRecord(&r);
    AddEnt(&r);
    e->SetVCSRec(r.VCS);
    e->SetVCSRecCAD(r.VCScad);
    if (hasColorFile()) e->AddColorsToFile();
    if (AuxProfileRefHandler) e->AddKfmReferencesToFile();
    if (hasDiscountGroupFile()) e->AddDiscountGroupsToFile();
    if (LabourHoursHandler) e->AddLabourHoursToFile();
    if (RemarkPartsHandler) e->AddRemarkPartsToFile();
    if (SubArticlesHandler) e->AddKfmSubArticlesToFile();
    // The PT/PA info is saved here, not appended: it replaces what is stored under the key, as it
    // does when sorting in.
    if (PtPaInfoHandler) e->SavePtPaInfoToFile();
    if (HasSetArticleFile()) e->AddSetArticlesToFile();
    if (fBaseBodyReplacementHandler) e->AddBaseBodyReplacementsToFile();
    if (fPlaceholderReplacementHandler) e->AddPlaceholderReplacementsToFile();
    if (fCustomerKfmXMLFile)
        if (ICustomerKfmEntryPtr c = EntryObject(e).GetCustomerEntry())
            if (!c->IsEmpty()) fCustomerKfmXMLFile->WriteCustomerEntry(*c);
}

// Removes a stored article with its sub-entries. The index must name an existing record, because a
// deletion passes no new record from which the key could be taken.
void tFileKfm::DeleteStammEntry(int32_t index) {
    IKfmEntryPtr e = ReadKfmEntry(index);
    TPlan plan;
    {
        TPlanScope scope(plan);
        // For the kinds whose handler finds no record of the key, nothing is planned. An article
        // without sub-entries therefore has an empty plan, and its record is deleted without a
        // journal.
        DeleteSubEntries(e);
    }
    CommitArticle(index, nullptr, plan, [&] {
        if (fCustomerKfmXMLFile) fCustomerKfmXMLFile->DeleteCustomerEntry(e->Getnummer());
        DeleteEnt(index);
    });
}

// Whether this writes depends on the caller: under a plan scope the deletions are merely noted,
// without one they take effect at once.
void tFileKfm::DeleteSubEntries(const IKfmEntryPtr& e) {
    if (hasColorFile()) e->DeleteColorsFromFile();
    if (AuxProfileRefHandler) e->DeleteKfmReferencesFromFile();
    if (hasDiscountGroupFile()) e->DeleteDiscountGroupsFromFile();
    if (LabourHoursHandler) e->DeleteLabourHoursFromFile();
    if (RemarkPartsHandler) e->DeleteRemarkPartsFromFile();
    if (SubArticlesHandler) e->DeleteKfmSubArticlesFromFile();
    if (PtPaInfoHandler) e->DeletePtPaInfoFromFile();
    if (HasSetArticleFile()) e->DeleteSetArticlesFromFile();
    if (fBaseBodyReplacementHandler) e->DeleteBaseBodyReplacementsFromFile();
    if (fPlaceholderReplacementHandler) e->DeletePlaceholderReplacementsFromFile();
}

void tFileKfm::CheckHalbschalenAnzahl(const IKfmEntryPtr& entry) { entry->NormaliseShellCounts(); }

// ---- tFileKfm: keys of article numbers -----------------------------------------------------

namespace {
// The characters a number may keep in its key. Others, such as a slash, make GetHash use the hash
// form. The star is not among them, which matters because searches treat it as a wildcard.
bool IsPlainKeyChar(char32_t c) {
    if (c == U' ' || c == U'!' || c == U'#' || c == U'(' || c == U')' || c == U'+' || c == U',' ||
        c == U'-' || c == U'.' || c == U';' || c == U'=' || c == U'[' || c == U']')
        return true;
    return (c >= U'0' && c <= U'9') || (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z');
}

TShortString SupplierKey3(const QString& herst) { return TextToDosBytes(herst.left(3), false); }

TShortString PlainKey(const QString& herst, const QString& ss) {
    return ComposeArticleNumber(SupplierKey3(herst), TShortString(TextToDosBytes(ss, true)));
}

TShortString HashKey(const QString& herst, const QString& ss) {
    // The hash stands in place of the number's text, but the supplier's three characters stay in
    // front, so keys of one supplier still begin alike.
    return ComposeArticleNumber(SupplierKey3(herst), TShortString(HashCodeText(ss).toLatin1()));
}

// Counts code points, not UTF-16 units: a character outside the basic plane has size 2 in a
// QString but counts as one here.
int32_t CharCount(const QString& s) { return int32_t(s.toUcs4().size()); }
}  // namespace

// Gives the key for a number: as written when it has at most 12 characters, all of them plain, and
// hashed otherwise. So "AB-12" keeps its text, while "AB/12" is hashed for its slash and a number
// of 13 letters for its length.
TShortString tFileKfm::GetHash(const QString& herst, const QString& ss) {
    if (CharCount(ss) > 12) return HashKey(herst, ss);
    for (char32_t c : ss.toUcs4())
        if (!IsPlainKeyChar(c)) return HashKey(herst, ss);
    return PlainKey(herst, ss);
}

// Answers the key under which the article is really stored, or an empty one. Three forms are tried
// in turn: the plain text, the form GetHash chooses, and the bytes as passed in. The plain form is
// tried for short numbers even with special characters, since an article may be stored that way
// although GetHash would hash it.
TShortString tFileKfm::FindEntHash(const QString& herst, const QByteArray& ssAnsi) {
    const QString ss = AnsiShortStringToText(QByteArrayView(ssAnsi));
    if (CharCount(ss) <= 12) {
        const TShortString plain = PlainKey(herst, ss);
        if (FindEnt(tStKey(plain.View()), false)) return plain;
    }
    const TShortString hashed = GetHash(herst, ss);
    // A composed key of more than 16 bytes does not fit a tStKey, so it is not searched for.
    if (hashed.Length() <= 16 && FindEnt(tStKey(hashed.View()), false)) return hashed;
    const TShortString raw = ComposeArticleNumber(SupplierKey3(herst), TShortString(ssAnsi));
    // The unconverted bytes are looked up only while the composed key has at most 12 bytes; a
    // longer one counts as not found.
    if (raw.Length() > 12 || !FindEnt(tStKey(raw.View()), false)) return TShortString();
    return raw;
}

// ---- tFileKfm: conversion ------------------------------------------------------------------

namespace {
// Downgrades keep the newer file under a backup name instead of deleting it.
void MoveAsideAndReInit(tStammFile* f) {
    if (!f) return;
    // The name is taken before the file is closed and set up anew.
    const QString name = f->GetFileName();
    f->Close();
    if (FileExistsEx(name)) {
        const QString backup = name + QStringLiteral(".$dg");
        // QFile::rename does not overwrite an existing file, so the backup of an earlier downgrade
        // has to go first. Only the latest one is kept.
        if (QFile::exists(backup)) QFile::remove(backup);
        QFile::rename(name, backup);
    }
    f->ReInit(DosBytesToText(f->MyPath.View()));
}
}  // namespace

void tFileKfm::ConvertStart(const tStOldFormat& source, const tStOldFormat& target, void*& info) {
    TStammFileWithColorAndSetFile::ConvertStart(source, target, info);
    // The suppliers beside the old file, in an instance of its own: the process-wide supplier
    // file stays where other threads read it. The 90 -> 110 step asks it too: only articles
    // of known suppliers keep customer data.
    const QString folder = DosBytesToText(MyPath.View());
    const bool oldest = source.rsize == kKfm60RecordSize || target.rsize == kKfm60RecordSize;
    // 732 is the record size registered for KFM90.DAT. Other steps do without the supplier file,
    // and the lookup passed to the converter then answers false.
    if (oldest || source.rsize == 732) {
        fConversionSupplierFile = std::make_unique<TSupplierXMLFile>(folder);
        fConversionSupplierFile->Open();
    }
    // Colours of the oldest records name supplier colours by their extensions: those of the
    // old supplier file beside the old article file, else of the supplier file.
    if (oldest) {
        // Saved only once: if a second conversion starts before ConvertEnd, the lookup in force is
        // already a replacement, and saving that would lose the original.
        if (!fColourExtBeforeConversion) fColourExtBeforeConversion = DefaultOldSupplierColourExt;
        if (FileExistsEx(folder + QStringLiteral("HERST80.DAT"))) {
            auto old = std::make_shared<tFileHersteller>(folder);
            // The lambda holds the file by shared pointer, because the lookup it contains refers
            // to that file. The file thus lives as long as a copy of the hook does.
            DefaultOldSupplierColourExt = [old, ext = OldSupplierColourExtOf(*old)](
                                              const QByteArray& key, int nr, QByteArray& e) {
                return ext(key, nr, e);
            };
        } else {
            auto current = std::make_shared<TSupplierXMLFile>(folder);
            current->Open();
            DefaultOldSupplierColourExt = [current, ext = OldSupplierColourExtOf(*current)](
                                              const QByteArray& key, int nr, QByteArray& e) {
                return ext(key, nr, e);
            };
        }
    }
    // The 80 -> 71 step: the article of the record in hand, with the colours and references
    // of the sub-entry files (the article file itself is being converted).
    TFindStammEntryFunc find = [this](const TShortString& key, bool) {
        // The article file cannot be searched in the middle of its conversion, so a zeroed record
        // with just number and kind stands in for the stored one. Once bound, the entry gets its
        // colours and references from the sub-entry files by that number.
        tStKfm r;
        std::memset(static_cast<void*>(&r), 0, sizeof r);
        r.Nummer = tStKey(key.View());
        if (fConvertingRecord)
            r.Teilart = tTeilart(static_cast<const tStKfm81*>(fConvertingRecord)->b.Teilart);
        auto e = TKfmEntry::Create(r);
        BindSubEntryHandlers(*e);
        return std::optional<TKfm71Article>(Kfm71ArticleOf(*e));
    };
    // The lambdas refer to this object and look at fConversionSupplierFile when they are called.
    // The converter must therefore have ended before that file is released, an order that
    // ConvertEnd keeps.
    fKfmConverter = KfmConverterFor(
        source, target, std::move(find),
        [this](const QByteArray& key) {
            return fConversionSupplierFile &&
                   fConversionSupplierFile->GetSupplier(tStHerstKey(key), false) != nullptr;
        },
        CustomerKfmXMLFile(),
        [this](const tStKfm& article) {
            std::vector<TKfmColorEntryRec> colours;
            // Tested with Exist and not created here: a missing colour file simply means an
            // article without colours.
            if (!fColorFile || !fColorFile->Exist()) return colours;
            for (void* p = fColorFile->FindFirstEnt(TShortString(article.Nummer.View()), false); p;
                 p = fColorFile->FindNextEnt())
                colours.push_back(*static_cast<const TKfmColorEntryRec*>(p));
            return colours;
        });
    if (fKfmConverter) fKfmConverter->ConvertStart(source, target, info);
    if (fColorFile) fColorFile->CreateIfNotExists();
    if (AuxProfileRefHandler) AuxProfileRefHandler->SubEntryFile()->CreateIfNotExists();
    if (fDiscountGroupFile) fDiscountGroupFile->CreateIfNotExists();
    // Runs only from the KFM60.DAT size to a shorter record. In that direction the colours and
    // references held inside the article record have to move to their own files.
    if (source.rsize == kKfm60RecordSize && target.rsize < kKfm60RecordSize) StartColourAreaMove();
    // File names decide here, because KFM110.DAT and KFM113.DAT share the record size 708. Going
    // up creates the file that the newer format adds; going down moves it aside, since the older
    // format does not have it.
    const QString from = source.filename.Bytes().toUpper();
    const QString to = target.filename.Bytes().toUpper();
    tStammFile* bb =
        fBaseBodyReplacementHandler ? fBaseBodyReplacementHandler->SubEntryFile() : nullptr;
    tStammFile* ph =
        fPlaceholderReplacementHandler ? fPlaceholderReplacementHandler->SubEntryFile() : nullptr;
    const QString k110 = QStringLiteral("KFM110.DAT"), k113 = QStringLiteral("KFM113.DAT"),
                  k114 = QStringLiteral("KFM114.DAT");
    if (from == k110 && to == k113 && bb) bb->CreateIfNotExists();
    if (from == k113 && to == k110) MoveAsideAndReInit(bb);
    if (from == k113 && to == k114 && ph) ph->CreateIfNotExists();
    if (from == k114 && to == k113) MoveAsideAndReInit(ph);
}

namespace {
// What makes a sub-entry record the same one again (its place in the file's order).
QByteArray IdentityOf(const TKfmColorEntryRec& r) {
    // The leading letter keeps colours and references apart in the one set they share. The zero
    // byte after each key keeps the borders clear: without it the keys "AB" and "C" would give the
    // same identity as "A" and "BC".
    QByteArray id = "C" + r.kfmKey.Bytes() + '\0' + r.key.Bytes() + '\0';
    id.append(reinterpret_cast<const char*>(&r.color), sizeof r.color);
    id.append(reinterpret_cast<const char*>(&r.fromAmountId), sizeof r.fromAmountId);
    return id + char(r.verbundKennzeichnung);
}
QByteArray IdentityOf(const TAuxProfileReferenceRec& r) {
    QByteArray id = "A" + r.kfmKey.Bytes() + '\0' + r.kfmReferenceKey.Bytes() + '\0';
    return id.append(reinterpret_cast<const char*>(&r.sortIndex), sizeof r.sortIndex);
}
}  // namespace

void tFileKfm::StartColourAreaMove() {
    fColourAreaFiles.clear();
    fColourAreaIdentities.clear();
    tStammFile* aux = AuxProfileRefHandler ? AuxProfileRefHandler->SubEntryFile() : nullptr;
    if (!fColorFile || !aux) return;
    fColourAreaFiles = {fColorFile, aux};
    // A run killed half-way left some of its records: those are not added twice.
    std::vector<unsigned char> buffer;
    // Opens both files for writing, where they stay until EndColourAreaMove, and collects the
    // identities of the records already there. Record numbers run from 1 to GetSize inclusive.
    for (tStammFile* f : fColourAreaFiles) {
        f->OpenRW();
        buffer.assign(size_t(f->RSize), 0);
        for (int32_t i = 1, n = f->GetSize(); i <= n; ++i) {
            f->ReadEnt(i, buffer.data());
            if (f == fColorFile)
                fColourAreaIdentities.insert(
                    IdentityOf(*reinterpret_cast<const TKfmColorEntryRec*>(buffer.data())));
            else
                fColourAreaIdentities.insert(
                    IdentityOf(*reinterpret_cast<const TAuxProfileReferenceRec*>(buffer.data())));
        }
    }
}

void tFileKfm::MoveColourArea(const tStKfm71& record) {
    const TKfm71SubEntries entries = SubEntriesOfKfm71(record, DefaultOldSupplierColourExt);
    auto add = [this](tStammFile* f, const auto& r) {
        // The identity is noted with the first record added, so a repetition within this run is
        // passed over just like one left by an earlier run.
        if (!fColourAreaIdentities.contains(IdentityOf(r))) {
            fColourAreaIdentities.insert(IdentityOf(r));
            auto copy = r;  // the file may adjust what it adds
            f->AddEnt(&copy);
        }
    };
    // Relies on the order set in StartColourAreaMove: the colour file at 0, the reference file at
    // 1. Records are appended in conversion order, and ConvertEnd sorts the files if that left
    // them unsorted.
    for (const TKfmColorEntryRec& r : entries.colours) add(fColourAreaFiles[0], r);
    for (const TAuxProfileReferenceRec& r : entries.auxProfileReferences)
        add(fColourAreaFiles[1], r);
}

void tFileKfm::EndColourAreaMove() {
    // Clearing the list also marks the move as finished, so a second call, which ConvertEnd makes
    // after a commit, finds nothing to close.
    for (tStammFile* f : fColourAreaFiles) f->Close();
    fColourAreaFiles.clear();
    fColourAreaIdentities.clear();
}

void tFileKfm::ConvertAltNeu(const tStOldFormat& altF, const tStOldFormat& neuF, const void* alt,
                             void* neu, void*& info, int32_t indexInFile) {
    // The embedded records are taken from the old record before it is converted, since the shorter
    // target has no room for them.
    if (!fColourAreaFiles.empty() && altF.rsize == kKfm60RecordSize)
        MoveColourArea(*static_cast<const tStKfm71*>(alt));
    if (fKfmConverter) {
        // Makes the old record available to the find lambda of ConvertStart for the length of this
        // call. It is cleared on both ways out, because alt belongs to the caller and may not be
        // valid later.
        fConvertingRecord = alt;
        try {
            fKfmConverter->Convert(altF, neuF, alt, neu, info, indexInFile);
        } catch (...) {
            fConvertingRecord = nullptr;
            throw;
        }
        fConvertingRecord = nullptr;
    } else
        TStammFileWithColorAndSetFile::ConvertAltNeu(altF, neuF, alt, neu, info, indexInFile);
}

void tFileKfm::ConvertBeforeCommit(const tStOldFormat& source, const tStOldFormat& target,
                                   void*& info) {
    TStammFileWithColorAndSetFile::ConvertBeforeCommit(source, target, info);
    EndColourAreaMove();  // on the disk before the converted file is
    if (fKfmConverter) {
        // Moved into a local first, which leaves the member empty: the converter is ended once,
        // and ConvertEnd does not end it again.
        std::unique_ptr<IStammfileConverter> converter = std::move(fKfmConverter);
        converter->ConvertEnd(source, target, info);
    }
}

void tFileKfm::ConvertEnd(const tStOldFormat& source, const tStOldFormat& target, void*& info) {
    EndColourAreaMove();
    // A single record has no commit: its converter ends here.
    if (fKfmConverter) {
        std::unique_ptr<IStammfileConverter> converter = std::move(fKfmConverter);
        converter->ConvertEnd(source, target, info);
    }
    TStammFileWithColorAndSetFile::ConvertEnd(source, target, info);
    // The move appended its records at the end, so the two files are checked and sorted only where
    // the order is broken. Searches by key depend on it.
    for (tStammFile* f :
         {static_cast<tStammFile*>(fColorFile),
          AuxProfileRefHandler ? static_cast<tStammFile*>(AuxProfileRefHandler->SubEntryFile())
                               : nullptr})
        if (f && f->Exist() && !f->CheckSort(false)) f->Sort();
    // The old records stay under their backup name: the price variants of that time take
    // their colours from there.
    if (source.rsize == kKfm60RecordSize) {
        // The backup carries the file name and the record name joined by a dot. For the source
        // registered as KFM60.DAT with tStKfm71 that is KFM60.DAT.tStKfm71.
        const QString backup =
            DosBytesToText(MyPath.View()) +
            QString::fromUtf8(source.filename.Bytes() + '.' + source.recname.Bytes());
        if (FileExistsEx(backup)) KfmOldRecordColoursHook = OldRecordColoursOf(backup);
    }
    // Gives the process-wide lookup back. The reset marks it as done, so the destructor does not
    // restore it a second time.
    if (fColourExtBeforeConversion) {
        DefaultOldSupplierColourExt = *fColourExtBeforeConversion;
        fColourExtBeforeConversion.reset();
    }
    fConversionSupplierFile.reset();
}

// ---- TFileKfmCad ---------------------------------------------------------------------------

TFileKfmCad::TFileKfmCad(const QString& path)
    : tFileKfm(path, QStringLiteral("KFMCAD.DAT"), false) {
    // Set after the base constructor, which puts the flag to false for article files.
    fIsVCSCad = true;
}

bool TFileKfmCad::DoConvertFormat(const tStOldFormat& source, const tStOldFormat& target,
                                  TMasterDataStatus* statusWin, bool aRenameSource) {
    (void)source, (void)target, (void)statusWin, (void)aRenameSource;
    // Reports success without doing anything. The base constructor registers no old formats for
    // this file, as it is built without sub-entries.
    return true;
}

bool TFileKfmCad::GetVCSRec(const void* record, tVCSRec& vcs) {
    vcs = static_cast<const tStKfm*>(record)->VCScad;
    return true;
}

void TFileKfmCad::SetVCSRec(void* record, const tVCSRec& vcs) {
    static_cast<tStKfm*>(record)->VCScad = vcs;
}

QString TFileKfmCad::GetItemName() {
    return TranslateText(QStringLiteral("CAD-Zeichnung "), 5, 47342);
}

void TFileKfmCad::GetEntInfo(const void* record, TStEntInfo& info) {
    // The base fills the structure for an article; description and fields are then replaced with
    // the values for drawings.
    tFileKfm::GetEntInfo(record, info);
    info.description =
        NumberToDisplayString(TShortString(static_cast<const tStKfm*>(record)->Nummer.View()));
    info.serie = TShortString();
    info.fields = 0x4040;
}

// ---- First colours ---------------------------------------------------------------------------

TKfmFirstColours::TKfmFirstColours(tFileKfm& file) {
    // Without a colour handler the pointer stays unset, and Of then answers null for every
    // article.
    if (file.ColorEntryHandler) fColours = file.ColorEntryHandler->SubEntryFile();
}

void TKfmFirstColours::ReadNext() {
    fColours->ReadEnt(fNext, &fAt);
    fAtRead = true;
}

// Moves on from the record in fAt past the others of the same key. Afterwards fNext is the first
// record behind them, already read into fAt unless the file ended, and fBefore is the key just
// before it. Of relies on these three to decide whether the walk can go on.
void TKfmFirstColours::PassColoursOf(const tStKey& key) {
    for (;;) {
        fBefore = fAt.kfmKey;
        ++fNext;
        fAtRead = false;
        if (fNext > fCount) return;
        ReadNext();
        if (CompareSearchKey(fAt.kfmKey.View(), key.View()) != 0) return;
    }
}

const TKfmColorEntryRec* TKfmFirstColours::Search(const tStKey& key) {
    // Set to 0 first, so that after a miss or an exception the walk counts as not placed and the
    // next call searches again.
    fNext = 0;
    const void* p = fColours->FindFirstEnt(TShortString(key.View()), false);
    if (!p) return nullptr;
    std::memcpy(static_cast<void*>(&fAt), p, sizeof fAt);
    // The result is kept apart from fAt, because passing the remaining colours overwrites fAt.
    fFound = fAt;
    fNext = fColours->LastEnt();
    PassColoursOf(key);
    return &fFound;
}

// Answers the article's first colour, or null, quickest when articles come in ascending key order.
// With colours of K1, K1 and K3, asking for K1 searches and stops at record 3; K2 answers null
// since K3 lies above it; K3 is taken from the walk without a search; asking for K1 again lies
// behind the walk and searches. The pointer refers to a member that the next call may overwrite.
const TKfmColorEntryRec* TKfmFirstColours::Of(const tStKfm& article) {
    if (!fColours) return nullptr;
    const tTeilart kind = article.Teilart;
    if (kind == tTeilart::taHilfsartikel || kind == tTeilart::taHilfsprofil) return nullptr;
    const tStKey key = article.Nummer;
    if (key.IsEmpty()) return nullptr;
    try {
        if (!fMade) {
            fColours->CreateIfNotExists();
            fMade = true;
        }
        const int32_t count = fColours->GetSize();
        // A different record count means that positions may have shifted, so the place reached is
        // given up.
        if (count != fCount) {
            fCount = count;
            fNext = 0;
        }
        // A star in the key would match as a wildcard: only the search answers for it.
        if (fNext <= 0 || key.View().contains('*')) return Search(key);
        // The walk holds what the search would find where the record before lies below the
        // key: the key's first record, or none.
        if (fNext > 1 && CompareSearchKey(fBefore.View(), key.View()) >= 0) return Search(key);
        // Colours of articles not asked for are passed, a few of them.
        for (int passed = 0; passed < 16; ++passed) {
            // Past the last record, with the key before it lower than the one asked for, no colour
            // can follow.
            if (fNext > fCount) return nullptr;
            if (!fAtRead) ReadNext();
            const int c = CompareSearchKey(fAt.kfmKey.View(), key.View());
            if (c > 0) return nullptr;
            if (c == 0) {
                fFound = fAt;
                PassColoursOf(key);
                return &fFound;
            }
            // This record lies below the key. It becomes the record before, which keeps the
            // condition tested above true for the next round.
            fBefore = fAt.kfmKey;
            ++fNext;
            fAtRead = false;
        }
        // After 16 passed records the key may still lie far ahead, so the search takes over and
        // places the walk anew.
        return Search(key);
    } catch (...) {
        // A failed read may leave position and buffer out of step. With both reset, the next call
        // begins with a search.
        fNext = 0;
        fAtRead = false;
        throw;
    }
}

// ---- Rules and hooks -----------------------------------------------------------------------

namespace {
// Only the first three characters of the key are compared, in either case. Without a lookup, or
// when it knows no current variant, the answer is yes for any variant, so modes 3 and 4 can both
// hold at once. With a current variant of 3, mode 3 holds and mode 4 does not.
bool IsVijWithPriceVariant(const QString& supplierKey, int32_t variant) {
    if (supplierKey.left(3).compare(QLatin1String("VIJ"), Qt::CaseInsensitive) != 0) return false;
    if (!KfmSupplierLookup.CurrentPriceVariant) return true;
    const std::optional<int32_t> v = KfmSupplierLookup.CurrentPriceVariant(QStringLiteral("VIJ"));
    return !v || *v == variant;
}
}  // namespace

bool IsSpecialSupplierMode4(const QString& supplierKey) {
    return IsVijWithPriceVariant(supplierKey, 4);
}
bool IsSpecialSupplierMode3(const QString& supplierKey) {
    return IsVijWithPriceVariant(supplierKey, 3);
}

bool HasSeveralSuppliers() {
    // Without the lookup the number of suppliers is unknown, and the answer is false.
    return KfmSupplierLookup.SupplierCount && KfmSupplierLookup.SupplierCount() > 1;
}

void CreateKfmSetArticle(const IEntryWithColorListAndSetArticlesPtr& parent,
                         IKfmSetArticlePtr& setArticle) {
    setArticle = std::make_shared<TKfmSetArticle>(parent);
    // A new set article takes over its parent's number as key, so that it is stored among the
    // parent's records.
    if (parent) setArticle->SetKfmKey(parent->Getnummer());
}

std::unique_ptr<TStream> FindArticleCadStreamInKfmFile(const TShortString& articleNumber) {
    tFileKfm* file = GetKfmFile();
    // A master-data folder without articles has no drawings either.
    return file && file->Exist() ? file->FindCadStream(articleNumber.Bytes()) : nullptr;
}

void KfmImplStart() {
    // These hooks are process-wide and let lower layers reach the article code without depending
    // on it. A hook added here must also be cleared in KfmImplEnd.
    ArticleNumberDropZerosHook = IsSpecialSupplierMode4;
    ArticleNumberSuffixHook = IsSpecialSupplierMode3;
    KfmSetArticleFactory = CreateKfmSetArticle;
    SetFindArticleCadStreamHook(FindArticleCadStreamInKfmFile);
    KfmRecordNumberHook = [](const tStKey& key) { return TKfmEntry::GetRecordNumber(key); };
}

void KfmImplEnd() {
    // Takes back the hooks that KfmImplStart set, so that no call reaches this module after its
    // end.
    KfmRecordNumberHook = nullptr;
    SetFindArticleCadStreamHook(nullptr);
    ArticleNumberDropZerosHook = nullptr;
    ArticleNumberSuffixHook = nullptr;
    KfmSetArticleFactory = nullptr;
}

void RegisterKfmImplModule() {
    RegisterModule({QStringLiteral("st_main.kfmImpl"), KfmImplStart, KfmImplEnd,
                    QStringLiteral("st_main.kfmImpl"), 0});
}
