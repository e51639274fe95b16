/*
 * Keeps an article file and a set of variant files in step, where each variant holds its own
 * deleted flag and, for price variants, its own prices, colours and discount groups. TVariants
 * builds its list from VARIANTS.INI: slot 1 is the main variant, price variants follow, and
 * FPreisVar is the 1-based slot of the current one. Reading takes an article from the article file
 * and lays the main and then the current price variant over it; writing fills variant records from
 * the article. Insertions and KfmDeleteEnt collect undo steps, which run if a later file fails.
 * Methods with an open flag open and close files themselves, while the others that write expect
 * the caller to have opened them.
 */
#include "masterdata/articles/st_vars.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRegularExpression>
#include <mutex>

#include "foundation/ArticleNumber.h"
#include "foundation/Basics.h"
#include "foundation/PATHES.h"
#include "foundation/text/LanguageTr.h"
#include "masterdata/core/MasterDataUIHooks.h"
#include "masterdata/suppliers/st_main.supplierfile.h"
#include "platform/win/FileRoutines.h"
#include "platform/win/ProfileFile.h"
#include "platform/win/WinFile.h"
#include "platform/win/WinPath.h"
#include "storage/zip/ZipUnit.h"

namespace {

// Written by WriteIni and read through CurrentVariantCaption, in both cases under gCaptionLock, so
// the two may run on different threads.
QString gVariantCaption;
std::mutex gCaptionLock;

void SetCaption(const QString& text) {
    std::lock_guard<std::mutex> g(gCaptionLock);
    gVariantCaption = text;
}

// An Exception carries its text as a QString in Message(); for other exception types what() is
// read as UTF-8.
QString ExceptionText(const std::exception& e) {
    if (const auto* x = dynamic_cast<const Exception*>(&e)) return x->Message();
    return QString::fromUtf8(e.what());
}

// The raise mode of this thread for one insertion or deletion, restored on every way out.
class TRaiseScope {
public:
    // EnableRaiseOnFatalError returns the mode that was set before, and the destructor puts
    // exactly that back, so nested scopes unwind correctly.
    TRaiseScope() : fPrevious(EnableRaiseOnFatalError()) {}
    ~TRaiseScope() { SetRaiseOnFatalError(fPrevious); }
    // A copy would restore the mode a second time, at the wrong moment.
    TRaiseScope(const TRaiseScope&) = delete;
    TRaiseScope& operator=(const TRaiseScope&) = delete;

private:
    bool fPrevious;
};

// Runs f with the file open for writing, unless the caller keeps it open.
template <typename F>
void WithFileOpen(tStammFile& file, bool open, F&& f) {
    // With open false the file is neither opened nor closed here, because closing it would break
    // the caller's own sequence of writes.
    if (!open) {
        f();
        return;
    }
    file.OpenRW();
    // A failing f must not leave the file open: the undo steps of a transaction open the same file
    // again. The exception itself goes on to the caller.
    try {
        f();
    } catch (...) {
        file.Close();
        throw;
    }
    // Placed after the try block so that an exception from this Close does not lead to a second
    // Close.
    file.Close();
}

// Undo step for the article file. It holds the entry itself, not its position, since positions can
// shift while other records are inserted or deleted.
class tVariantTransactionEntryKfm : public tVariantTransactionEntry {
public:
    tVariantTransactionEntryKfm(tFileKfm* file, IKfmEntryPtr entry, bool open)
        : tVariantTransactionEntry(file), fKfmEntry(std::move(entry)), fOpen(open) {}
    // The search by number sets LastEnt, which then names the record to delete. If the article is
    // not there, nothing happens.
    void rollbackInsertion() override {
        auto& f = static_cast<tFileKfm&>(*fStammFile);
        WithFileOpen(f, fOpen, [&] {
            if (f.findStammEntry(fKfmEntry->Getnummer(), false)) f.DeleteStammEntry(f.LastEnt());
        });
    }
    // Puts the entry back only if its number is missing. The step is registered before the
    // deletion runs, so the record may still be there, and a second copy must not appear.
    void rollbackDeletion() override {
        auto& f = static_cast<tFileKfm&>(*fStammFile);
        WithFileOpen(f, fOpen, [&] {
            if (!f.findStammEntry(fKfmEntry->Getnummer(), false)) f.SortInKfmEntry(fKfmEntry);
        });
    }

private:
    IKfmEntryPtr fKfmEntry;
    // True if the undo has to open and close the file itself, false if the caller of the insertion
    // keeps it open.
    bool fOpen;
};

// The same undo step for one variant's file; here the deletion goes by article number, so no
// position is needed.
class tVariantTransactionEntryKfmPs : public tVariantTransactionEntry {
public:
    tVariantTransactionEntryKfmPs(tFileKfmPS* file, IKfmVariantEntryPtr entry, bool open)
        : tVariantTransactionEntry(file), fPsEntry(std::move(entry)), fOpen(open) {}
    void rollbackInsertion() override {
        auto& f = static_cast<tFileKfmPS&>(*fStammFile);
        WithFileOpen(f, fOpen, [&] {
            if (f.FindEnt(fPsEntry->Getnummer(), false)) f.DeletePS(fPsEntry->Getnummer());
        });
    }
    void rollbackDeletion() override {
        auto& f = static_cast<tFileKfmPS&>(*fStammFile);
        WithFileOpen(f, fOpen, [&] {
            if (!f.FindEnt(fPsEntry->Getnummer(), false)) f.SortInPSEntry(fPsEntry);
        });
    }

private:
    IKfmVariantEntryPtr fPsEntry;
    bool fOpen;
};

// Compares at most the first 16 bytes of the keys, by the search order rather than byte by byte.
bool SameNumber(const tStKey& a, const tStKey& b) {
    return CompareSearchKey(a.Bytes().left(16), b.Bytes().left(16)) == 0;
}

// The holder is created on the first call and returned by reference, so that InitVariants, its
// hook and DoneVariants can replace or empty it.
std::unique_ptr<TVariants>& ProcessVariants() {
    static std::unique_ptr<TVariants> v;
    return v;
}

}  // namespace

// Returns a copy taken under the lock, so the caller may keep it while the caption changes.
QString CurrentVariantCaption() {
    std::lock_guard<std::mutex> g(gCaptionLock);
    return gVariantCaption;
}

// ---- TKfmVariant ---------------------------------------------------------------------------

TKfmVariant::TKfmVariant(TVariants* owner, TVariantTyp typ) : fVarType(typ), fOwner(owner) {}

TKfmVariant::~TKfmVariant() = default;

// Only builds the file object. ReadVariants calls this after it has set the name and number of a
// price variant; until then fFile is null, which Exist, close, fileName, ReAssign and MakeLocal
// check for.
void TKfmVariant::initFiles(const QString& path) {
    fFile = std::make_unique<tFileKfmPS>(path, WithColorFile(), FileNamePart());
}

// Needs initFiles first, as fFile is used without a check. The new file is left closed and marked
// as changed.
void TKfmVariant::CreateFiles() {
    fFile->ReInit(fOwner->Path());
    fFile->CreateFile();
    fFile->Close();
    fFile->SetChanged(true);
}

bool TKfmVariant::Exist() { return fFile && fFile->Exist(); }

void TKfmVariant::close() {
    if (fFile) fFile->Close();
}

QString TKfmVariant::fileName() const { return fFile ? fFile->fileName() : QString(); }

// Changes the folder only; the file name stays as it was.
void TKfmVariant::ReAssign(const QString& path) {
    if (fFile) fFile->ReAssign(CombinePath(path, fFile->fileName()));
}

// Switches the variant's files between the global folder and the local temporary one. With local
// true it copies from global to local, with false the other way, and then points the file objects
// at the target.
void TKfmVariant::MakeLocal(bool local) {
    if (!fFile) return;
    const QString localFolder = CombinePath(GetPathLocTmp(), QStringLiteral("stm"));
    const QString globalFolder = GetPathStammGlobal();
    ForceDirectoryPath(local ? localFolder : globalFolder);
    // A variant may have no colour or discount group file; those pointers are then null and are
    // skipped below.
    for (tStammFile* f :
         {static_cast<tStammFile*>(fFile.get()), static_cast<tStammFile*>(fFile->ColorFile()),
          static_cast<tStammFile*>(fFile->DiscountGroupFile())}) {
        if (!f) continue;
        // Closed before the copy, since the file object still refers to the old location and moves
        // to the new one only at the end of the pass.
        f->Close();
        const QString name = f->StammName();
        const QString from = WinNativePath(CombinePath(local ? globalFolder : localFolder, name));
        const QString to = WinNativePath(CombinePath(local ? localFolder : globalFolder, name));
        const QFileInfo a(from), b(to);
        // Copies if the source exists and the target is missing or differs in size or date. The
        // test is for a difference, not for a newer date: equal size with a date one second apart
        // is enough to copy.
        if (a.exists() &&
            (!b.exists() || a.size() != b.size() || a.lastModified() != b.lastModified())) {
            QFile source(from);
            if (!source.open(QIODevice::ReadOnly) || !WinSaveFileAtomic(to, source.readAll()))
                throw EInOutError(QStringLiteral("Error writing file ") + to);
            source.close();
            // The copy keeps the source's date, so an unchanged file is not copied again.
            QFile copy(to);
            if (copy.open(QIODevice::ReadWrite))
                copy.setFileTime(a.lastModified(), QFileDevice::FileModificationTime);
        }
        // Done even if nothing was copied, because an identical target still has to become the
        // file in use.
        f->ReAssign(to);
    }
}

IKfmVariantEntryPtr TKfmVariant::readPSEntry(int32_t index) { return fFile->ReadPSEntry(index); }

void TKfmVariant::addPSEntry(const IKfmVariantEntryPtr& e) { fFile->AddPSEntry(e); }

int32_t TKfmVariant::sortInPSEntry(const IKfmVariantEntryPtr& e) { return fFile->SortInPSEntry(e); }

void TKfmVariant::updatePSEntry(const IKfmVariantEntryPtr& e, TKFMDatachangeStates states) {
    fFile->UpdatePsEntry(e, states);
}

// The main variant contributes nothing but the deleted flag, which replaces the one read from the
// article file.
void TKFmMainVariant::MergeVariantToKfmRec(TKfmEntry& kfm, const IKfmVariantEntryPtr& ps, bool) {
    kfm.MutableRecord().geloescht = ps->GetGeloescht();
}

// Counterpart of the merge: number and deleted flag are all that the main variant stores. A given
// ps is refilled and returned; with null a new entry is made.
IKfmVariantEntryPtr TKFmMainVariant::FillVariantFromKfmRec(TKfmEntry& kfm, IKfmVariantEntryPtr ps) {
    if (!ps) ps = std::make_shared<tKfmVariantEntry>();
    ps->SetVersion(1);
    ps->Setnummer(kfm.kfmRecord().Nummer);
    ps->SetGeloescht(kfm.kfmRecord().geloescht != 0);
    return ps;
}

// A price variant also needs its discount group file on disk, so that file is created here if the
// variant has one and it is missing.
void TKfmPriceVariant::initFiles(const QString& path) {
    TKfmVariant::initFiles(path);
    if (tFileKfmDiscountGroup* d = fFile->DiscountGroupFile()) d->CreateIfNotExists();
}

IKfmVariantEntryPtr TKfmPriceVariant::findPsEntry(const tStKey& nummer, bool fatal) {
    return fFile->FindStammEntry(nummer, fatal);
}

void TKfmPriceVariant::MergeVariantToKfmRec(TKfmEntry& kfm, const IKfmVariantEntryPtr& ps,
                                            bool takeInactive) {
    tStKfm& r = kfm.MutableRecord();
    // There are two ways to show that the article is deleted in this variant. Normally the flag
    // goes to GeloeschtInVar and geloescht stays as the main variant set it. With takeInactive a
    // deleted variant record marks the article itself, but a record that is not deleted never
    // clears the mark.
    if (!takeInactive)
        r.GeloeschtInVar = ps->GetGeloescht();
    else if (ps->GetGeloescht())
        r.geloescht = 1;
    r.Waehr = tStWaehrKey(ps->GetWaehr().Bytes().trimmed());
    // A version 0 record supplies only the deleted flag and the currency; the remaining values
    // stay as the article file has them. Entries made by FillVariantFromKfmRec carry version 1.
    if (ps->GetVersion() == 0) return;
    r.PreisKlasse = ps->GetPreisklasse();
    // The two flags have opposite meaning, so the value is negated here and again on the way back
    // in FillVariantFromKfmRec.
    r.KeineLagerware = !ps->GetIsStockItem();
    r.GrundVE = ps->GetGrundVE();
    // The entry counts its bar lengths from 1 to 3, the record's array from 0 to 2.
    for (int i = 1; i <= 3; ++i) r.optiStablaenge[i - 1] = ps->GetStablaenge(i);
    kfm.SetArtikelKennzeichnung(ps->GetArtikelKennzeichnung());
    r.Waehr = ps->GetWaehr();
    r.UnitOfMeasure = ps->GetUnitOfMeasure();
    r.EndAbzugGes = ps->GetTotalDeduction();
    r.OptiEndAbzugGesEloxal = ps->GetTotalDeductionAnodised();
    r.TotalDeductionAllowNull = ps->GetTotalDeductionAllowNull();
    // Articles of type taHilfsprofil keep the colours of the article file untouched.
    if (kfm.GetTeilart() != tTeilart::taHilfsprofil) {
        // The supplier decides who owns the colour list. If colours differ per price variant, the
        // variant's list replaces the article's; otherwise the article's list stands and only the
        // values of each colour come from the variant.
        if (fOwner->GetColorsPerPriceVariant(
                std::dynamic_pointer_cast<IKfmEntry>(kfm.shared_from_this()))) {
            kfm.ClearColorList();
            // Clones are added, so later changes to the article's colours do not reach the
            // variant's entry.
            for (int32_t i = 1; i <= ps->Getcolscount(); ++i)
                kfm.AddColorToExisting(
                    std::dynamic_pointer_cast<IKfmColorEntry>(ps->GetColorEntry(i)->clone()),
                    false);
        } else {
            for (int32_t i = 1; i <= kfm.Getcolscount(); ++i) {
                IKfmColorEntryPtr mine = kfm.GetColorEntry(i);
                IKfmColorEntryPtr theirs = ps->FindColorEntry(mine);
                // A colour the variant does not know yet is added to ps with the article's
                // identifying fields. The article's colour then takes the values of that fresh
                // entry, so it does not keep a price from the article file.
                if (!theirs) {
                    theirs = ps->AddColor();
                    theirs->SetKfmKey(r.Nummer);
                    theirs->SetKey(mine->GetKey());
                    theirs->SetColor(mine->GetColor());
                    theirs->SetFromAmountId(mine->GetFromAmountId());
                    theirs->SetVerbundKennzeichnung(mine->GetVerbundKennzeichnung());
                }
                // From here on only values are copied. Key, colour and from-amount id stay the
                // article's own, since they are what the match was built on.
                mine->SetPrice(theirs->GetPrice());
                mine->SetPackingUnit(theirs->GetPackingUnit());
                mine->SetDiscountGroup(theirs->GetDiscountGroup());
                mine->SetIsStockItem(theirs->GetIsStockItem());
                mine->SetArtikelKennzeichnung(theirs->GetArtikelKennzeichnung());
                mine->SetFromAmount(theirs->GetFromAmount());
                mine->SetBarLength(theirs->GetBarLength());
                mine->SetGasketGUID(theirs->GetGasketGUID());
                mine->SetWeight(theirs->GetWeight());
            }
        }
    }
    // The list is emptied first, because a reused article entry could still hold groups from an
    // earlier merge.
    kfm.ClearDiscountGroupList();
    for (int32_t i = 1; i <= ps->GetAdditionalDiscountGroupCount(); ++i)
        kfm.AddAdditionalDiscountGroup(std::dynamic_pointer_cast<IKfmDiscountGroup>(
            ps->GetAdditionalDiscountGroup(i)->clone()));
}

// Reverse of MergeVariantToKfmRec: collects from the article what a price variant stores. The
// result is only an entry in memory; the caller adds or updates it in the file.
IKfmVariantEntryPtr TKfmPriceVariant::FillVariantFromKfmRec(TKfmEntry& kfm,
                                                            IKfmVariantEntryPtr ps) {
    if (!ps) ps = std::make_shared<tKfmVariantEntry>();
    const tStKfm& r = kfm.kfmRecord();
    ps->SetVersion(1);
    fFile->BindHandlers(*ps);
    ps->Setnummer(r.Nummer);
    ps->assignColorsFromKfmEntry(std::static_pointer_cast<IEntryWithColorList>(
        std::dynamic_pointer_cast<IKfmEntry>(kfm.shared_from_this())));
    // A given ps may already hold groups, which would otherwise be doubled.
    ps->ClearDiscountGroupList();
    for (int32_t i = 1; i <= kfm.GetAdditionalDiscountGroupCount(); ++i)
        ps->AddAdditionalDiscountGroup(std::dynamic_pointer_cast<IKfmDiscountGroup>(
            kfm.GetAdditionalDiscountGroup(i)->clone()));
    // The variant's deleted flag comes from GeloeschtInVar, not from geloescht, which belongs to
    // the main variant.
    ps->SetGeloescht(r.GeloeschtInVar != 0);
    ps->SetWaehr(r.Waehr);
    ps->SetPreisklasse(r.PreisKlasse);
    ps->SetIsStockItem(r.KeineLagerware == 0);
    ps->SetGrundVE(r.GrundVE);
    ps->SetArtikelKennzeichnung(r.ArtikelKennzeichnung);
    ps->SetUnitOfMeasure(r.UnitOfMeasure);
    ps->SetTotalDeduction(r.EndAbzugGes);
    ps->SetTotalDeductionAnodised(r.OptiEndAbzugGesEloxal);
    ps->SetTotalDeductionAllowNull(r.TotalDeductionAllowNull != 0);
    for (int i = 1; i <= 3; ++i) ps->SetStablaenge(i, r.optiStablaenge[i - 1]);
    return ps;
}

// ---- tVariantTransaction -------------------------------------------------------------------

void tVariantTransaction::Rollback() {
    // Runs the steps in the order they were added, so the article file comes before the variants.
    for (const auto& e : fEntries) {
        // Each step is guarded on its own: if one file cannot be restored, that is reported and
        // the others still get their turn.
        try {
            if (fRollbackType == vtInsertion)
                e->rollbackInsertion();
            else
                e->rollbackDeletion();
        } catch (const std::exception& ex) {
            ReportError(QStringLiteral("tVariantTransaction.Rollback"), ExceptionText(ex), &ex);
        }
    }
}

// ---- TVariants -----------------------------------------------------------------------------

TVariants::TVariants(const QString& path, TSupplierXMLFile* supplierFile, tFileKfm* kfmFile)
    : FPath(path),
      FFilekfm(kfmFile ? kfmFile : GetKfmFile()),
      fSupplierFile(supplierFile ? supplierFile : GetSupplierXMLFile()) {
    // Without VARIANTS.INI the list stays empty, Count() is 0, and the article methods work on the
    // article file alone.
    if (!FileExistsEx(IniName())) return;
    // Must come before ReadVariants, which creates empty files for variants it does not find on
    // disk.
    UnpackVariantsDat();
    ReadVariants();
}

TVariants::~TVariants() = default;

QString TVariants::IniName() const {
    return WinNativePath(CombinePath(FPath, QStringLiteral("VARIANTS.INI")));
}

// Counts from 1, so index 1 gives FItems[0]. Both 0 and Count() + 1 throw, which is why callers
// test FPreisVar before they use it.
TKfmVariant* TVariants::GetItem(int index) const {
    if (index < 1 || index > Count())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
    return FItems[size_t(index - 1)].get();
}

int TVariants::PriceVariantCount() const {
    int n = 0;
    for (const auto& v : FItems) n += v->VarType() == vtPreise;
    return n;
}

// Returns 0 if nothing matches, which is no valid index for GetItem. The type is part of the
// search, because numbers are only compared within one type.
int TVariants::GetVarIndex(int32_t varNr, TVariantTyp typ) const {
    for (int i = 1; i <= Count(); ++i)
        if (GetItem(i)->VarType() == typ && GetItem(i)->VarNumber() == varNr) return i;
    return 0;
}

// The name is compared with regard to case, and among equal names the first one wins.
int TVariants::GetVarIndex(const QString& varName, TVariantTyp typ) const {
    for (int i = 1; i <= Count(); ++i)
        if (GetItem(i)->VarType() == typ && GetItem(i)->VarName() == varName) return i;
    return 0;
}

QString TVariants::GetBezeichnung(TVariantTyp typ, int32_t nr) const {
    const int i = GetVarIndex(nr, typ);
    return i > 0 ? GetItem(i)->VarName() : QString();
}

// The value is an index into the list, not a variant number. It is not checked here; an index
// outside the list simply means that no price variant is current.
void TVariants::Setvars(int32_t aPreisVar) {
    if (aPreisVar == FPreisVar) return;
    FPreisVar = aPreisVar;
    WriteIni();
}

// The INI file is changed only if it exists, but the caption is renewed in either case.
void TVariants::WriteIni() {
    if (FileExistsEx(IniName())) {
        TProfileFile ini(IniName());
        ini.WriteInteger(QStringLiteral("VARS"), QStringLiteral("PREISVAR"), FPreisVar);
        ini.Save();
    }
    SetCaption(FPreisVar > 0 && FPreisVar <= Count()
                   ? QStringLiteral("Variante ") + GetItem(FPreisVar)->VarName()
                   : QString());
}

QString TVariants::PreisVarStr() const {
    return FPreisVar > 0 && FPreisVar <= Count() ? GetItem(FPreisVar)->toString() : QString();
}

// Matches the text of toString without regard to case. The choice is made in memory only, without
// WriteIni, and an unknown text is reported and leaves the old choice in place.
void TVariants::SetPreisVarStr(const QString& text) {
    for (int i = 1; i <= Count(); ++i)
        if (GetItem(i)->toString().compare(text, Qt::CaseInsensitive) == 0) {
            FPreisVar = i;
            return;
        }
    ReportError(QStringLiteral("TVariants.SetPreisVarStr"),
                QStringLiteral("TVariants.SetPreisVarStr: Variante \"") + text +
                    QStringLiteral("\" existiert nicht."));
}

// Translates the index into the variant's own number. With no usable index the supplier's setting
// applies, or 0 without a supplier.
int32_t TVariants::GetCurrentPriceVariant(const ISupplierPtr& supplier) const {
    if (Count() == 0 || FPreisVar <= 0 || FPreisVar > Count())
        return supplier ? supplier->GetCurrentPriceVariant() : 0;
    return GetItem(FPreisVar)->VarNumber();
}

bool TVariants::GetColorsPerPriceVariant(const IKfmEntryPtr& kfmEntry) {
    if (!kfmEntry) return false;
    const QString key =
        SupplierKeyOfNumberStr(DosHashShortStringToText(kfmEntry->kfmRecord().Nummer));
    // fSupplier remembers the last supplier, so a run of articles from the same one needs a single
    // lookup. If a supplier was not found, the pointer is null and the next call searches again.
    if (!fSupplier || fSupplier->GetPrimary().compare(key, Qt::CaseInsensitive) != 0) {
        TSupplierXMLFile* f = fSupplierFile ? fSupplierFile : GetSupplierXMLFile();
        fSupplier = f ? f->GetSupplier(tStHerstKey(key.toUtf8()), false) : nullptr;
    }
    return fSupplier && fSupplier->GetColorsPerPriceVariant();
}

// -- reading the list

void TVariants::UnpackVariantsDat() {
    // Converts the archive variants.dat once into single files: unpack the ps70 files, rename them
    // to PS72, then rename the archive.
    const QString archive = WinNativePath(CombinePath(FPath, QStringLiteral("variants.dat")));
    if (!FileExistsEx(archive)) return;
    QDir dir(WinNativePath(FPath));
    // Existing ps72 files mean that the conversion has taken place or that newer data is there,
    // which the archive must not replace.
    if (!dir.entryList(QDir::Files)
             .filter(QRegularExpression(QStringLiteral("^ps72.*\\.dat$"),
                                        QRegularExpression::CaseInsensitiveOption))
             .isEmpty())
        return;
    // Only plain names of the variant files land, and only in this folder.
    const QRegularExpression wanted(QStringLiteral("^ps70[^/\\\\:]*\\.dat$"),
                                    QRegularExpression::CaseInsensitiveOption);
    try {
        TQuorAbbreviaUnZip reader;
        reader.SetFileName(archive);
        reader.SetUsePassword(FrameworkArchivePassword());
        QStringList names;
        for (const auto& info : reader.FilesList()) names << info->FileName;
        for (const QString& name : names) {
            // A rejected name is reported and skipped, and the remaining files are still unpacked.
            // The extra test catches names such as ps70a..dat, which the pattern alone would
            // accept.
            if (!wanted.match(name).hasMatch() || name.contains(QLatin1String(".."))) {
                ReportError(QStringLiteral("variants.dat: ") + name,
                            QStringLiteral("Variants could not be unpacked."));
                continue;
            }
            std::unique_ptr<TMemoryStream> data = reader.DoUnZipToStream(name);
            const QByteArray bytes =
                data ? QByteArray(data->Memory(), qsizetype(data->Size())) : QByteArray();
            // A missing stream is reported, while an empty one gives an empty file.
            if (!data || !WinSaveFileAtomic(dir.filePath(name), bytes))
                ReportError(QStringLiteral("TVariants.UnpackVariants"),
                            QStringLiteral("Variants could not be unpacked."));
        }
    } catch (const std::exception& e) {
        ReportError(QStringLiteral("TVariants.UnpackVariants"),
                    QStringLiteral("Variants could not be unpacked."), &e);
        // Leaves before the renaming. The archive keeps its name and no PS72 file was made, so the
        // next start tries again.
        return;
    }
    // Takes the ps70 files found in the folder, not only those unpacked just now, so leftovers of
    // an interrupted run are converted too.
    const QRegularExpression unpacked(QStringLiteral("^ps70.*\\.dat$"),
                                      QRegularExpression::CaseInsensitiveOption);
    for (const QString& name : dir.entryList(QDir::Files)) {
        if (!unpacked.match(name).hasMatch()) continue;
        // Drops the first four characters and sets the new prefix: ps70abc.dat becomes
        // PS72ABC.DAT.
        const QString target = QStringLiteral("PS72") + name.toUpper().mid(4);
        if (!WinMoveFileEx(dir.filePath(name), dir.filePath(target), false))
            ReportError(QStringLiteral("TVariants.UnpackVariants"),
                        QStringLiteral("File could not be renamed.") + QLatin1Char(' ') + name);
    }
    // Comes last, because once variants.dat is gone this method returns at its first check.
    if (!WinMoveFileEx(archive, dir.filePath(QStringLiteral("variants.ps70")), false))
        ReportError(QStringLiteral("TVariants.UnpackVariants"),
                    QStringLiteral("variants.dat could not be renamed."));
}

// Rebuilds the list from the INI file. Main variant first, then the price variants in the order of
// their lines, because FPreisVar refers to positions in that order.
void TVariants::ReadVariants() {
    FItems.clear();
    const TProfileFile ini(IniName());
    FPreisVar = ini.ReadInteger(QStringLiteral("VARS"), QStringLiteral("PREISVAR"), 0);
    const auto lines = ini.ReadSectionValues(QStringLiteral("COMMON"));
    if (lines.empty()) {
        // A saved 3 becomes 0, while a negative value stays negative.
        FPreisVar = std::min<int32_t>(FPreisVar, 0);  // no variant to point at
        return;
    }
    // The main variant has no line in the INI file; it is added as soon as there is at least one
    // line.
    auto main = std::make_unique<TKFmMainVariant>(this);
    main->initFiles(FPath);
    if (main->File()->mustBeupgraded()) {
        main->File()->Open();
        main->File()->Close();
    }
    // Every later write goes to the main variant's file too.
    if (!main->File()->Exist()) main->CreateFiles();
    FItems.push_back(std::move(main));
    for (size_t i = 0; i < lines.size(); ++i) {
        const QString& key = lines[i].first;
        const QChar type = key.isEmpty() ? QChar() : key[0].toUpper();
        // Lines starting with S are passed over silently, whereas other unknown types are
        // reported.
        if (type == QLatin1Char('S')) continue;
        if (type != QLatin1Char('P')) {
            ReportError(QStringLiteral("var_ReadVariants"),
                        QStringLiteral("Unbekannter Varianten-Typ: Zeile: ") + QString::number(i));
            continue;
        }
        auto v = std::make_unique<TKfmPriceVariant>(this);
        // Zero means that nothing was chosen yet, so the first price variant is taken. It is not
        // in the list yet: with only the main variant there, Count() is 1 and the index becomes 2.
        // A negative value is kept and leaves no price variant current.
        if (FPreisVar == 0) FPreisVar = Count() + 1;
        QString name = lines[i].second;
        while (name.startsWith(QLatin1Char(' '))) name.remove(0, 1);
        v->SetVarName(name);
        bool ok = false;
        // The number follows the type letter, so P12 gives 12. An unreadable number is reported,
        // but the variant stays in the list with number 0, so the positions after it do not shift.
        const int32_t nr = key.mid(1).trimmed().toInt(&ok);
        if (!ok)
            ReportError(QStringLiteral("var_ReadVariants"),
                        QStringLiteral("Ungültige Varianten-Nummer: Zeile: ") + QString::number(i));
        v->SetVarNumber(ok ? nr : 0);
        v->initFiles(FPath);
        // If the current file is missing but one in an older format is found, it is opened and
        // closed once instead of being covered by a new empty file.
        if (!v->File()->Exist()) {
            tStOldFormat old;
            if (v->File()->GetActualFormat(old) > 0) {
                v->File()->Open();
                v->File()->Close();
            } else {
                v->CreateFiles();
            }
        }
        FItems.push_back(std::move(v));
    }
    // A saved index past the end is lowered to the last variant: 9 with four entries becomes 4.
    FPreisVar = std::min<int32_t>(FPreisVar, Count());
}

// -- file operations on all of them

void TVariants::KfmOpenRW() {
    FFilekfm->OpenRW();
    for (auto& v : FItems) v->File()->OpenRW();
}

void TVariants::KfmOpen() {
    FFilekfm->Open();
    for (auto& v : FItems) {
        // A variant file may still be open, for instance after KfmOpenRW, and is closed before it
        // is opened again.
        v->File()->Close();
        v->File()->Open();
    }
}

void TVariants::KfmClose() {
    FFilekfm->Close();
    for (auto& v : FItems) v->File()->Close();
}

void TVariants::KfmSort() {
    FFilekfm->Sort();
    for (auto& v : FItems) {
        v->File()->Sort();
        // The variant files are closed after sorting; the article file is not closed here.
        v->File()->Close();
    }
}

// Applies to the article file and its attached files only; the variant files keep their setting.
void TVariants::KfmCacheWholeFile(bool enabled) {
    FFilekfm->SetCacheWholeFile(enabled);
    if (FFilekfm->ColorFile()) FFilekfm->ColorFile()->SetCacheWholeFile(enabled);
    if (FFilekfm->DiscountGroupFile()) FFilekfm->DiscountGroupFile()->SetCacheWholeFile(enabled);
    if (FFilekfm->AuxProfileRefHandler)
        FFilekfm->AuxProfileRefHandler->SubEntryFile()->SetCacheWholeFile(enabled);
}

void TVariants::KfmCheck() {
    const int32_t kfmCount = FFilekfm->GetSize();
    for (auto& v : FItems) {
        tFileKfmPS& f = *v->File();
        const int32_t n = f.Exist() ? f.GetSize() : 0;
        // Differing counts are reported, but the search by number below still runs.
        if (n != kfmCount)
            ReportError(QStringLiteral("Variante \"") + v->VarName() + QLatin1Char('"'),
                        QStringLiteral("Grösse unterschiedlich zur Kfm.dat: Variante:") +
                            QString::number(n) + QStringLiteral(" Kfm:") +
                            QString::number(kfmCount));
        // Looks up each article number in the variant. The first exception ends the search for
        // this variant, and the next variant is still checked.
        try {
            tStKfm r;
            for (int32_t i = 1; i <= kfmCount; ++i) {
                FFilekfm->ReadEnt(i, &r);
                f.FindEnt(r.Nummer, true);
            }
        } catch (const std::exception& e) {
            ReportError(QStringLiteral("Variante \"") + v->VarName() + QLatin1Char('"'),
                        ExceptionText(e), &e);
        }
    }
}

// -- reading articles

TKfmEntry& TVariants::Entry(const IKfmEntryPtr& e) const {
    // A null pointer fails the cast as well, so it too ends in EInvalidCast.
    auto* k = dynamic_cast<TKfmEntry*>(e.get());
    if (!k) throw EInvalidCast(QStringLiteral("Invalid class typecast"));
    return *k;
}

// Reads the article at position snr and overlays the variants. A given entry is refilled and
// returned, which saves a new object in loops.
IKfmEntryPtr TVariants::KfmReadEnt(int32_t snr, IKfmEntryPtr kfmEntry, bool takeInactive) {
    if (!kfmEntry) {
        kfmEntry = FFilekfm->ReadKfmEntry(snr);
    } else {
        FFilekfm->ReadAndFillKfmEntry(snr, std::dynamic_pointer_cast<TKfmEntry>(kfmEntry));
    }
    MergeCurrentVariantsToKfm(kfmEntry, takeInactive);
    return kfmEntry;
}

void TVariants::MergeCurrentVariantsToKfm(const IKfmEntryPtr& e, bool takeInactive) {
    if (Count() == 0) return;
    // The main variant goes first, since it sets geloescht outright; in the reverse order it would
    // wipe out a mark made by the price variant.
    MergeVariantToKfm(e, 1, takeInactive);
    // For taHinweis articles takeInactive is switched off, so a deletion in the price variant
    // shows in GeloeschtInVar and does not mark the article itself.
    if (FPreisVar > 0 && FPreisVar <= Count())
        MergeVariantToKfm(e, FPreisVar, takeInactive && e->GetTeilart() != tTeilart::taHinweis);
}

void TVariants::MergeVariantToKfm(const IKfmEntryPtr& e, int varIndex, bool takeInactive) {
    TKfmVariant* v = GetItem(varIndex);
    IKfmVariantEntryPtr ps = v->File()->FindStammEntry(e->kfmRecord().Nummer, false);
    // An article without a record in the variant keeps the values it already has.
    if (ps) v->MergeVariantToKfmRec(Entry(e), ps, takeInactive);
}

// -- inserting and deleting

void TVariants::InsertEverywhere(const IKfmEntryPtr& e, bool updateMode, bool sortIn) {
    // While this scope lasts, fatal errors arrive as exceptions, which the rollback below depends
    // on.
    TRaiseScope raise;
    tVariantTransaction transaction(vtInsertion);
    try {
        WithFileOpen(*FFilekfm, !updateMode, [&] {
            if (sortIn)
                FFilekfm->SortInKfmEntry(e);
            else
                FFilekfm->AddKfmEntry(e);
            // The undo step gets its own clone, because e belongs to the caller, who may change
            // it.
            transaction.Add(std::make_unique<tVariantTransactionEntryKfm>(
                FFilekfm, e->cloneAsKfmEntry(), !updateMode));
        });
        const tStKey nummer = e->kfmRecord().Nummer;
        for (int i = 1; i <= Count(); ++i) {
            TKfmVariant* v = GetItem(i);
            // A fresh clone per variant, so the changes below reach neither e nor the next
            // variant.
            IKfmEntryPtr copy = e->cloneAsKfmEntry();
            TKfmEntry& c = Entry(copy);
            // In update mode the article becomes active only in the current price variant. With
            // FPreisVar 2 and four entries, slots 3 and 4 get it as deleted, without currency and
            // with colour prices of 0, while slots 1 and 2 take the article's values. A taHinweis
            // article is not marked deleted.
            if (updateMode && v->VarType() == vtPreise && i != FPreisVar) {
                if (c.GetTeilart() != tTeilart::taHinweis) c.MutableRecord().GeloeschtInVar = 1;
                c.MutableRecord().Waehr = tStWaehrKey();
                if (c.GetTeilart() != tTeilart::taHilfsprofil)
                    for (int32_t k = 1; k <= c.Getcolscount(); ++k) c.GetColorEntry(k)->SetPrice(0);
            }
            IKfmVariantEntryPtr ps = v->FillVariantFromKfmRec(c, nullptr);
            WithFileOpen(*v->File(), !updateMode, [&] {
                // An existing record is updated and gets no undo step, since undoing an insertion
                // deletes the record and this one was there before.
                if (v->File()->FindEnt(nummer, false)) {
                    v->updatePSEntry(ps);
                } else {
                    if (sortIn)
                        v->sortInPSEntry(ps);
                    else
                        v->addPSEntry(ps);
                    transaction.Add(std::make_unique<tVariantTransactionEntryKfmPs>(
                        v->File(), std::dynamic_pointer_cast<tKfmVariantEntry>(ps->clone()),
                        !updateMode));
                }
            });
        }
    } catch (const Exception& ex) {
        // WithFileOpen has already closed the file it opened for the failed step, so the undo
        // steps can open it again.
        transaction.Rollback();
        ReportError(QStringLiteral("TVariants.KfmAddNewEntryToAllVariants"), ex.Message(), &ex);
    }
}

void TVariants::KfmAddNewEntryToAllVariants(const IKfmEntryPtr& e, bool updateMode) {
    InsertEverywhere(e, updateMode, false);
}

void TVariants::KfmSortInEntToAllVariants(const IKfmEntryPtr& e, bool updateMode) {
    InsertEverywhere(e, updateMode, true);
}

// Appends without opening files and without undo steps; the flags choose which of the three files
// are written.
void TVariants::AddEntryToCurrentVariants(const IKfmEntryPtr& e, bool addToKfmFile,
                                          bool addToMainVariant, bool addToPriceVariant) {
    if (addToKfmFile) FFilekfm->AddKfmEntry(e);
    if (Count() == 0) return;
    if (addToMainVariant)
        GetItem(1)->addPSEntry(GetItem(1)->FillVariantFromKfmRec(Entry(e), nullptr));
    if (addToPriceVariant && FPreisVar > 0 && FPreisVar <= Count()) {
        TKfmVariant* v = GetItem(FPreisVar);
        v->addPSEntry(v->FillVariantFromKfmRec(Entry(e), nullptr));
    }
}

void TVariants::WriteEntryToCurrentVariants(int32_t index, const IKfmEntryPtr& e, bool doOpenRW,
                                            bool writeKfm, bool writeMainVariant,
                                            bool writePriceVariant, TKFMDatachangeStates states) {
    if (writeKfm)
        WithFileOpen(*FFilekfm, doOpenRW, [&] { FFilekfm->WriteKfmEntry(index, e, states); });
    // With fewer than two entries there is no price variant, and then the main variant is not
    // written either.
    if (Count() < 2) return;
    // Builds a new variant entry from the article and passes states on, so the file learns which
    // parts have changed.
    auto update = [&](TKfmVariant* v) {
        IKfmVariantEntryPtr ps = v->FillVariantFromKfmRec(Entry(e), nullptr);
        WithFileOpen(*v->File(), doOpenRW, [&] { v->updatePSEntry(ps, states); });
    };
    if (writeMainVariant) update(GetItem(1));
    if (writePriceVariant && FPreisVar > 0 && FPreisVar <= Count()) update(GetItem(FPreisVar));
}

void TVariants::WriteEntryToAllVariants(int32_t index, const IKfmEntryPtr& e, bool doOpenRW) {
    WithFileOpen(*FFilekfm, doOpenRW, [&] { FFilekfm->WriteKfmEntry(index, e); });
    // Unlike an insertion in update mode, this gives all variants the same values, prices and
    // deleted flag included.
    for (auto& v : FItems) {
        IKfmVariantEntryPtr ps = v->FillVariantFromKfmRec(Entry(e), nullptr);
        WithFileOpen(*v->File(), doOpenRW, [&] { v->updatePSEntry(ps); });
    }
}

void TVariants::WriteEntryToCurrentVariantsWithoutOpenRW(int32_t index, const IKfmEntryPtr& e,
                                                         bool setInactive) {
    WriteEntryToCurrentVariants(index, e, false);
    // The other price variants are marked only if the caller wants it and the article itself is
    // not deleted.
    if (!setInactive || e->kfmRecord().geloescht) return;
    const tStKey nummer = e->kfmRecord().Nummer;
    for (int i = 1; i <= Count(); ++i) {
        TKfmVariant* v = GetItem(i);
        if (v->VarType() != vtPreise || i == FPreisVar) continue;
        tFileKfmPS& f = *v->File();
        int32_t at = index;
        tStKfmPS r{};
        // The variant file normally has the article at the same position as the article file, so
        // that place is tried first. The range is checked beforehand, and the number is compared
        // afterwards.
        if (at >= 1 && at <= f.GetSize()) f.ReadEnt(at, r);
        if (at < 1 || at > f.GetSize() || !SameNumber(r.Nummer, nummer)) {
            ReportError(QStringLiteral("TVariants.WriteEntryToCurrentVariants"),
                        QStringLiteral("Variant ") + QString::number(i) +
                            QStringLiteral(" invalid: ") + DosHashShortStringToText(nummer));
            // The article's own record, wherever it lies; never another article's.
            if (!f.FindEnt(nummer, false)) continue;
            at = f.LastEnt();
            f.ReadEnt(at, r);
        }
        // Records already marked are not written again. For the others only the flag in the record
        // changes, and the colours are left out of the write.
        if (!r.geloescht) {
            r.geloescht = 1;
            f.WriteEntWithoutColors(at, r);
        }
    }
}

void TVariants::KfmDeleteEnt(int32_t snr) {
    TRaiseScope raise;
    tVariantTransaction transaction(vtDeletion);
    try {
        tStKey nummer;
        WithFileOpen(*FFilekfm, true, [&] {
            IKfmEntryPtr e = FFilekfm->ReadKfmEntry(snr);
            // Colours and other sub-entries must be in memory before the deletion, or the undo
            // could not write them back.
            e->EnsureSubEntriesAreLoaded();
            nummer = e->kfmRecord().Nummer;
            // Registered before the deletion, so that a deletion failing halfway is undone as
            // well.
            transaction.Add(std::make_unique<tVariantTransactionEntryKfm>(FFilekfm, e, true));
            FFilekfm->DeleteStammEntry(snr);
        });
        for (auto& v : FItems)
            WithFileOpen(*v->File(), true, [&] {
                // The whole record with its colours, so that an undo loses nothing.
                IKfmVariantEntryPtr ps = v->File()->FindStammEntry(nummer, false);
                // A variant that lacks the article has nothing to delete or to restore.
                if (!ps) return;
                ps->EnsureSubEntriesAreLoaded();
                transaction.Add(
                    std::make_unique<tVariantTransactionEntryKfmPs>(v->File(), ps, true));
                v->File()->DeletePS(nummer);
            });
    } catch (const Exception& ex) {
        transaction.Rollback();
        ReportError(QStringLiteral("TVariants.KfmDeleteEnt"), ex.Message(), &ex);
    }
}

// Works without undo steps, on files the caller has opened.
void TVariants::KfmDeleteEntWithoutOpenRW(int32_t snr) {
    tStKfm r;
    // The number is read first, because the variants delete by number and after the deletion
    // position snr no longer holds this article.
    FFilekfm->ReadEnt(snr, &r);
    FFilekfm->DeleteStammEntry(snr);
    for (auto& v : FItems) v->File()->DeletePS(r.Nummer);
}

// True if the article is deleted in all variants, the main one included. A missing record counts
// as not deleted, and an empty list gives true.
bool TVariants::KfmKomplettGeloescht(const IKfmEntryPtr& e) {
    for (auto& v : FItems) {
        const tStKfmPS* r = v->File()->FindEnt(e->kfmRecord().Nummer, true);
        if (!r || !r->geloescht) return false;
    }
    return true;
}

// Writes the merged view of the current price variant into the article file itself. Because
// takeInactive is true, articles deleted in that variant end up as geloescht there.
void TVariants::KfmCompleteKfmDat() {
    if (!hasVariants() || FPreisVar <= 0) return;
    const int32_t n = FFilekfm->GetSize();
    std::unique_ptr<TMasterDataStatus> status =
        CreateWinStatus(TranslateText(QStringLiteral("Erstelle..."), 5, 20825),
                        TranslateText(QStringLiteral("Erstelle Kfm.dat"), 5, 20826), n, false);
    if (status) status->Show();
    QElapsedTimer clock;
    clock.start();
    int32_t sinceUpdate = 0;
    WithFileOpen(*FFilekfm, true, [&] {
        for (int32_t i = 1; i <= n; ++i) {
            IKfmEntryPtr e = KfmReadEnt(i, nullptr, true);
            FFilekfm->WriteKfmEntry(i, e);
            ++sinceUpdate;
            // The display is refreshed at most every 100 ms to keep the loop fast. Articles since
            // the last refresh times ten give the rate: 37 in about 100 ms show as 370/sec.
            if (status && clock.elapsed() >= 100) {
                status->SetPosition(i);
                status->SetText2(QLatin1Char(' ') + QString::number(sinceUpdate * 10) +
                                 QStringLiteral("/sec"));
                status->idle();
                sinceUpdate = 0;
                clock.restart();
            }
        }
    });
}

// Moves the variant files only; the article file is not touched here.
void TVariants::MakeLocal(bool local) {
    for (auto& v : FItems) v->MakeLocal(local);
    fLocal = local;
}

// FPath stays as it is, so VARIANTS.INI is still looked for in the old folder.
void TVariants::ReAssign(const QString& path) {
    for (auto& v : FItems) v->ReAssign(path);
}

// ---- the process-wide variants -------------------------------------------------------------

TVariants* GetVariants() { return ProcessVariants().get(); }

void InitVariants(const QString& folder) {
    const QString path = folder.isEmpty() ? GetPathStammGlobal() : folder;
    // The old object is destroyed before the new one is built, as both may work on the same files.
    // Until the new one is complete, GetVariants returns null.
    ProcessVariants().reset();
    ProcessVariants() = std::make_unique<TVariants>(path, nullptr, nullptr);
    // Holds its own copy of the path, so a later rebuild uses the same folder even if the global
    // one has changed since.
    ReInitVariantsHook = [path] {
        ProcessVariants().reset();
        ProcessVariants() = std::make_unique<TVariants>(path, nullptr, nullptr);
    };
}

void DoneVariants() {
    // Cleared first, so that the hook cannot bring the variants back after they are gone.
    ReInitVariantsHook = nullptr;
    ProcessVariants().reset();
}
