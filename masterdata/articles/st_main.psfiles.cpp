/*
 * Keeps one variant's article records and moves them between disk and tKfmVariantEntry objects,
 * together with the colours and discount groups stored in two side files. An entry holds a byte
 * copy of its record, and its colours and groups travel through handlers that belong to the file
 * it is bound to. Write methods first prepare the entry, then store the record, then the side
 * data; updates and deletes find the record by number and act on the position that search leaves
 * behind. Older record forms pass through ConvertStart, ConvertAltNeu once per record, and
 * ConvertEnd, which share the article file opened for the run.
 */
#include "masterdata/articles/st_main.psfiles.h"

#include <QHash>
#include <cstring>
#include <map>
#include <mutex>

#include "foundation/Basics.h"
#include "foundation/SBasics.h"
#include "foundation/text/LanguageTr.h"

// Starts out empty. Calling an empty std::function throws, so Convert71 tests it before each use.
std::function<bool(const tStKey& nummer, QList<t1Oberfl>& colours)> KfmOldRecordColoursHook;

namespace kfmps71 {
namespace {
// Copies the bytes instead of casting the pointer, because old fields lie at unaligned offsets
// such as 173. The caller must make sure that offset plus the size of T stays inside the record.
template <typename T>
T At(const char* record, int offset) {
    T v;
    std::memcpy(&v, record + offset, sizeof v);
    return v;
}
}  // namespace

// The prices lie in three separate blocks, so the number selects the block first. Colour 10 is
// read at 110 + 36 = 146, colour 11 at 173 and colour 81 at 865. Numbers outside 1 to 100 give 0.
float Price(const char* r, int n) {
    if (n >= 1 && n <= 10) return At<float>(r, kPreis1 + 4 * (n - 1));
    if (n >= 11 && n <= 80) return At<float>(r, kPreis11 + 4 * (n - 11));
    if (n >= 81 && n <= 100) return At<float>(r, kPreis81 + 4 * (n - 81));
    return 0;
}

// Two blocks here, unlike the three of Price: colour 80 is read at 453 + 316 = 769, the last float
// before the stock flags at 773, and colour 81 at 945.
float PackingUnit(const char* r, int n) {
    if (n >= 1 && n <= 80) return At<float>(r, kVE1 + 4 * (n - 1));
    if (n >= 81 && n <= 100) return At<float>(r, kVE81 + 4 * (n - 81));
    return 0;
}

// One byte per colour, so the number is not multiplied: colour 80 is at 773 + 79 = 852, colour 81
// at 1025. A number outside 1 to 100 counts as in stock.
bool NotInStock(const char* r, int n) {
    if (n >= 1 && n <= 80) return At<uint8_t>(r, kNichtLager1 + n - 1) != 0;
    if (n >= 81 && n <= 100) return At<uint8_t>(r, kNichtLager81 + n - 81) != 0;
    return false;
}
}  // namespace kfmps71

namespace {

const QString kProfilText = QStringLiteral("Profil ");

// The older colour file of a variant, as a list that outlives the colour file's constructor.
const std::vector<tStOldFormat>* ColorOldFormats(const QString& ext) {
    static std::mutex lock;
    static std::map<QString, std::vector<tStOldFormat>> lists;
    std::lock_guard<std::mutex> guard(lock);
    auto& v = lists[ext];
    // Indexing the map creates an empty list on first use. Filling it only then keeps the format
    // from being added twice and leaves lists already handed out unchanged.
    if (v.empty()) {
        tStOldFormat f;
        f.filename =
            ShortString<30>((QStringLiteral("P80") + ext + QStringLiteral("C.DAT")).toUtf8());
        f.recname = ShortString<100>(QByteArray("TKfmColorEntryRec90"));
        f.rsize = 167;
        f.bisversion = {11, 2, 1, 23};
        v.push_back(f);
    }
    return &v;
}

// Called while the base class is being constructed, when fExt does not exist yet, so everything is
// derived from the argument.
tStammFileWithColorFile::TSubFileNames SubFileNames(const QString& ext) {
    tStammFileWithColorFile::TSubFileNames n;
    n.colorFile = tFileKfmPS::ColorFileNameFor(ext);
    n.discountGroupFile = tFileKfmPS::DiscountGroupFileNameFor(ext);
    n.colorOldFormats = ColorOldFormats(ext);
    return n;
}

// Cuts a number to at most 16 characters. The minimum is needed because a view must not be asked
// for more characters than it holds.
tStKey Key16(const tStKey& k) {
    return tStKey(k.View().first(std::min<qsizetype>(k.Length(), 16)));
}

QString NumberText(const tStKey& k) { return DosHashShortStringToText(k); }

}  // namespace

// ---- tKfmVariantEntry ----------------------------------------------------------------------

tKfmVariantEntry::tKfmVariantEntry(TKfmColorEntryHandler* colorHandler,
                                   TKfmDiscountGroupHandler* discountGroupHandler)
    : TEntryWithColorList(colorHandler, discountGroupHandler) {
    // The record is written to disk byte for byte, so the reserve bytes have to start as zero too.
    std::memset(static_cast<void*>(&fPSRecord), 0, sizeof fPSRecord);
}

// The source must hold a full 177-byte record. It is copied, so fPSRecord does not depend on the
// caller's buffer afterwards.
void tKfmVariantEntry::SetRecord(const void* record) {
    TEntryWithColorList::SetRecord(record);
    std::memcpy(static_cast<void*>(&fPSRecord), record, sizeof fPSRecord);
}

// The target needs room for 177 bytes. Colours and discount groups are not part of them; the file
// class stores those in separate calls.
void tKfmVariantEntry::GetRecord(void* record) {
    std::memcpy(record, &fPSRecord, sizeof fPSRecord);
}

// shared_from_this requires that this entry is already owned by a shared_ptr; on a stack object it
// throws.
IStammEntryPtr tKfmVariantEntry::clone() {
    auto e =
        std::make_shared<tKfmVariantEntry>(colorEntryHandler(), additionalDiscountGroupHandler());
    e->assign(std::static_pointer_cast<IEntryWithColorList>(shared_from_this()));
    return e;
}

// A null source fails the cast as well and ends in the same exception, before anything in this
// entry has changed.
void tKfmVariantEntry::assign(const IStammEntryPtr& source) {
    auto* src = dynamic_cast<tKfmVariantEntry*>(source.get());
    if (!src) throw EInvalidCast(QStringLiteral("Invalid class typecast"));
    fPSRecord = src->fPSRecord;
    SetColorEntryHandler(src->colorEntryHandler());
    SetAdditionalDiscountGroupHandler(src->additionalDiscountGroupHandler());
    TEntryWithColorList::assign(source);
}

void tKfmVariantEntry::Clear() {
    TEntryWithColorList::Clear();
    std::memset(static_cast<void*>(&fPSRecord), 0, sizeof fPSRecord);
}

// The length is compared in addition to the key, so a number that compares equal but has another
// length still counts as a change. Sub entries get the new key only on a change.
void tKfmVariantEntry::Setnummer(const tStKey& key) {
    const bool changed = !(fPSRecord.Nummer == key) || fPSRecord.Nummer.Length() != key.Length();
    fPSRecord.Nummer = key;
    if (changed) SetSubEntryKeys(key);
}

float tKfmVariantEntry::GetStablaenge(int i) const {
    return i >= 1 && i <= 3 ? fPSRecord.Stablaenge[i - 1] : 0.f;
}

// An index outside 1 to 3 is ignored without a report.
void tKfmVariantEntry::SetStablaenge(int i, float v) {
    if (i >= 1 && i <= 3) fPSRecord.Stablaenge[i - 1] = v;
}

// The old list is dropped first, even when source is null, so source must be a different entry.
// Cloning keeps later changes to the variant's colours away from the article's own entries.
void tKfmVariantEntry::assignColorsFromKfmEntry(const IEntryWithColorListPtr& source) {
    ClearColorList();
    if (!source) return;
    const int32_t n = source->Getcolscount();
    for (int32_t i = 1; i <= n; ++i)
        AddColorToExisting(
            std::dynamic_pointer_cast<IKfmColorEntry>(source->GetColorEntry(i)->clone()), false);
}

// ---- tFileKfmPS ----------------------------------------------------------------------------

QString tFileKfmPS::FileNameFor(const QString& ext) {
    return QStringLiteral("P80") + ext + QStringLiteral(".DAT");
}

QString tFileKfmPS::ColorFileNameFor(const QString& ext) {
    // Drops the first character of the extension: "_P3" gives "P112P3C.DAT", while the older
    // colour file kept the underscore.
    return QStringLiteral("P112") + ext.mid(1) + QStringLiteral("C.DAT");
}

QString tFileKfmPS::DiscountGroupFileNameFor(const QString& ext) {
    return QStringLiteral("P80") + ext + QStringLiteral("D.DAT");
}

// The base class receives its names from static functions, because neither the members nor this
// class's virtual overrides are usable while it is constructed.
tFileKfmPS::tFileKfmPS(const QString& path, bool withColorFile, const QString& ext)
    : tStammFileWithColorFile(path, withColorFile, int32_t(sizeof(tStKfmPS)), FileNameFor(ext),
                              SubFileNames(ext)),
      fExt(ext),
      fIsPreis(ext.toUtf8().contains("_P")) {
    // The sizes given here are what the conversion methods later branch on, so a changed size must
    // be changed there too.
    AddOldFormat(QStringLiteral("KFMPS") + ext + QStringLiteral(".DAT"), 150,
                 QStringLiteral("tStKFMPS42"));
    AddOldFormat(QStringLiteral("PS42") + ext + QStringLiteral(".DAT"), 469,
                 QStringLiteral("tStKFMPS60"));
    AddOldFormat(QStringLiteral("PS72") + ext + QStringLiteral(".DAT"), kfmps71::kSize,
                 QStringLiteral("tStKFMPS71"));
}

// Searches with an otherwise zeroed record, which is enough because records compare by number
// alone. The base search is told not to raise an error, so that the message here can name the
// number.
const tStKfmPS* tFileKfmPS::FindEnt(const tStKey& key, bool notFoundError) {
    tStKfmPS search;
    std::memset(static_cast<void*>(&search), 0, sizeof search);
    search.Nummer = Key16(key);
    const void* p = tStammFile::FindEnt(&search, false);
    if (!p && notFoundError)
        RaiseFindEntFatal(kProfilText + QLatin1Char('"') + NumberText(key) + QLatin1Char('"'),
                          &search);
    return static_cast<const tStKfmPS*>(p);
}

// The entry gets plain pointers while the file keeps the handlers, so a bound entry must not use
// them after the file is gone.
void tFileKfmPS::BindHandlers(tKfmVariantEntry& e) {
    e.SetColorEntryHandler(ColorEntryHandler.get());
    e.SetAdditionalDiscountGroupHandler(DiscountGroupHandler.get());
}

IKfmVariantEntryPtr tFileKfmPS::FindStammEntry(const tStKey& key, bool fatal) {
    const tStKfmPS* r = FindEnt(key, fatal);
    if (!r) return nullptr;
    // A private copy is taken so that filling the entry does not depend on the storage FindEnt
    // points to.
    const tStKfmPS copy = *r;
    auto e =
        std::make_shared<tKfmVariantEntry>(ColorEntryHandler.get(), DiscountGroupHandler.get());
    e->SetRecord(&copy);
    return e;
}

IKfmVariantEntryPtr tFileKfmPS::ReadPSEntry(int32_t index) {
    return ReadAndFillPSEntry(index, nullptr);
}

// A passed entry is reused and its record overwritten; null creates a new one. The handlers are
// bound before SetRecord so that the entry already belongs to this file when the record arrives.
IKfmVariantEntryPtr tFileKfmPS::ReadAndFillPSEntry(int32_t index, IKfmVariantEntryPtr e) {
    tStKfmPS r;
    ReadEnt(index, r);
    if (!e) e = std::make_shared<tKfmVariantEntry>();
    BindHandlers(*e);
    e->SetRecord(&r);
    return e;
}

void tFileKfmPS::PrepareForWriting(const IKfmVariantEntryPtr& e) {
    if (!hasColorFile() || !hasDiscountGroupFile()) return;
    // Must come before the binding: what is not loaded yet has to be fetched through the handlers
    // the entry arrived with, not through those of the file it is about to be written to.
    e->EnsureSubEntriesAreLoaded();
    BindHandlers(*e);
}

void tFileKfmPS::AddPSEntry(const IKfmVariantEntryPtr& e) {
    PrepareForWriting(e);
    tStKfmPS r;
    e->GetRecord(&r);
    AddEnt(&r);
    if (hasColorFile()) e->AddColorsToFile();
    if (hasDiscountGroupFile()) e->AddDiscountGroupsToFile();
}

int32_t tFileKfmPS::SortInPSEntry(const IKfmVariantEntryPtr& e) {
    PrepareForWriting(e);
    tStKfmPS r;
    e->GetRecord(&r);
    const int32_t n = SortinEnt(&r);
    if (hasColorFile()) e->SortColorsInToFile();
    if (hasDiscountGroupFile()) e->SortDiscountGroupsIntoFile();
    return n;
}

// The colour file is touched only for KfmWriteAll or KfmColorChanged, whereas the record and the
// discount groups are written whatever the states say.
void tFileKfmPS::WritePsEntry(int32_t index, const IKfmVariantEntryPtr& e,
                              TKFMDatachangeStates states) {
    PrepareForWriting(e);
    tStKfmPS r;
    e->GetRecord(&r);
    tStammFile::WriteEnt(index, &r);
    if (hasColorFile() &&
        (HasKfmState(states, KfmWriteAll) || HasKfmState(states, KfmColorChanged)))
        e->SaveColorsToFile();
    if (hasDiscountGroupFile()) e->SaveDiscountGroupsToFile();
}

void tFileKfmPS::ReportMissing(const QString& what, const tStKey& nummer) {
    ReportError(QStringLiteral("Datei: ") + GetFileName(),
                what + QLatin1Char('"') + NumberText(nummer) +
                    QStringLiteral("\" konnte nicht ausgeführt werden. Teil nicht vorhanden."));
}

void tFileKfmPS::UpdatePsEntry(const IKfmVariantEntryPtr& e, TKFMDatachangeStates states) {
    // A successful search also sets LastEnt, which is the index written below. Another search in
    // between could move it.
    if (!FindEnt(e->Getnummer(), false)) {
        ReportMissing(QStringLiteral("Updateent für "), e->Getnummer());
        return;
    }
    WritePsEntry(LastEnt(), e, states);
}

void tFileKfmPS::DeletePS(const tStKey& nummer) {
    if (!FindEnt(nummer, false)) {
        ReportMissing(QStringLiteral("Deleteent für "), nummer);
        return;
    }
    // Remembered before the entry is read and its side data removed, since those steps may move
    // the current position.
    const int32_t index = LastEnt();
    if (hasColorFile() || hasDiscountGroupFile()) {
        // Colours and groups are deleted through an entry built from the record, so this has to
        // happen while the record still exists.
        IKfmVariantEntryPtr e = ReadPSEntry(index);
        if (hasColorFile() && ColorFile()->Exist()) e->DeleteColorsFromFile();
        if (hasDiscountGroupFile() && DiscountGroupFile()->Exist())
            e->DeleteDiscountGroupsFromFile();
    }
    DeleteEnt(index);
}

void tFileKfmPS::GetPrimary(const void* record, TShortString& key) {
    key = static_cast<const tStKfmPS*>(record)->Nummer.Bytes();
}

QString tFileKfmPS::GetEntStr(const void* record) {
    return NumberText(static_cast<const tStKfmPS*>(record)->Nummer);
}

void tFileKfmPS::GetEntInfo(const void* record, TStEntInfo& info) {
    const auto* r = static_cast<const tStKfmPS*>(record);
    info = TStEntInfo();
    info.fields = kEntInfoDescription;
    info.nummer = r->Nummer.Bytes();
    info.lengthnummer = r->Nummer.Length();
    info.description = NumberText(r->Nummer);
}

QString tFileKfmPS::GetItemName() {
    return TranslateText(QStringLiteral("Artikel Varianten "), 5, 47343);
}

// ---- conversion of older variant files -----------------------------------------------------

namespace {
// These two forms need the article file: the 150-byte form takes price class, stock flag and
// packing unit from it, the 1165-byte form its colours.
bool NeedsArticleFile(int32_t rsize) { return rsize == 150 || rsize == kfmps71::kSize; }
}  // namespace

// Replaces a target of another size by the current form. A step from 150 to 469 bytes, for
// example, becomes one from 150 to 177.
bool tFileKfmPS::DoConvertFormat(const tStOldFormat& source, const tStOldFormat& target,
                                 TMasterDataStatus* statusWin, bool aRenameSource) {
    if (target.rsize == RSize)
        return tStammFile::DoConvertFormat(source, target, statusWin, aRenameSource);
    tStOldFormat current;
    current.filename = ShortString<30>(fStammName.left(30).toUtf8());
    current.rsize = RSize;
    return tStammFile::DoConvertFormat(source, current, statusWin, aRenameSource);
}

void tFileKfmPS::ConvertStart(const tStOldFormat& source, const tStOldFormat& target, void*& info) {
    // Reset for each run, so the report about the unset hook appears once per conversion.
    fOldColoursReported = false;
    // Created up front because Convert71 appends colours to it record by record.
    if (source.rsize == kfmps71::kSize && fIsPreis && ColorFile()) ColorFile()->CreateFile();
    if (!NeedsArticleFile(source.rsize)) {
        tStammFileWithColorFile::ConvertStart(source, target, info);
        return;
    }
    fConvertArticles = std::make_unique<tFileKfm>(ShortStringToText(MyPath, false, false));
    fConvertArticles->IgnoreBackup = true;
    // Only a borrowed pointer; fConvertArticles owns the article file until ConvertEnd.
    info = fConvertArticles.get();
}

// Has to branch on the same test as ConvertStart, because that decides who set info. It is cleared
// here since the article file it pointed to has just been destroyed.
void tFileKfmPS::ConvertEnd(const tStOldFormat& source, const tStOldFormat& target, void*& info) {
    if (NeedsArticleFile(source.rsize)) {
        fConvertArticles.reset();
        info = nullptr;
    } else {
        tStammFileWithColorFile::ConvertEnd(source, target, info);
    }
    if (fIsPreis && ColorFile() && ColorFile()->Exist()) {
        // Convert71 appends colours in article order, so they are brought into the colour file's
        // own order once at the end.
        ColorFile()->Sort();
        ColorFile()->Close();
    }
}

void tFileKfmPS::ConvertAltNeu(const tStOldFormat& altF, const tStOldFormat& neuF, const void* alt,
                               void* neu, void*& info, int32_t indexInFile) {
    // info is an article file only for the forms that opened one, so the cast depends on the same
    // test.
    auto* kfm = NeedsArticleFile(altF.rsize) ? static_cast<tFileKfm*>(info) : nullptr;
    auto& r = *static_cast<tStKfmPS*>(neu);
    if (altF.rsize == kfmps71::kSize) {
        Convert71(static_cast<const char*>(alt), r, kfm, indexInFile);
        return;
    }
    tStammFile::ConvertAltNeu(altF, neuF, alt, neu, info, indexInFile);
    if (altF.rsize != 150 || !fIsPreis || !kfm || !kfm->Exist()) return;
    // Runs after the base conversion, because it needs the converted number and fills in values on
    // top of it. Version 1 marks the record as carrying more than the deleted flag. Without a
    // matching article the record stays as the base left it.
    if (const tStKfm* a = kfm->FindEnt(Key16(r.Nummer), false)) {
        r.Version = 1;
        r.Preisklasse = a->PreisKlasse;
        r.KeineLagerware = a->KeineLagerware;
        r.GrundVE = a->GrundVE;
    }
}

// Builds the record field by field from fixed offsets, then writes the variant's colours to the
// colour file. Fields that are not copied, such as UnitOfMeasure and the deductions, stay zero.
// Each early return skips only the colours; the record itself is already complete.
void tFileKfmPS::Convert71(const char* alt, tStKfmPS& r, tFileKfm* kfm, int32_t indexInFile) {
    using namespace kfmps71;
    std::memset(static_cast<void*>(&r), 0, sizeof r);
    std::memcpy(static_cast<void*>(&r.Nummer), alt + kNummer, sizeof r.Nummer);
    std::memcpy(static_cast<void*>(&r.Waehr), alt + kWaehr, sizeof r.Waehr);
    r.geloescht = uint8_t(alt[kGeloescht]);
    r.Version = uint8_t(alt[kVersion]);
    r.KeineLagerware = uint8_t(alt[kKeineLagerware]);
    std::memcpy(static_cast<void*>(&r.Preisklasse), alt + kPreisklasse, sizeof r.Preisklasse);
    std::memcpy(&r.GrundVE, alt + kGrundVE, sizeof r.GrundVE);
    std::memcpy(r.Stablaenge, alt + kStablaenge, sizeof r.Stablaenge);
    r.ArtikelKennzeichnung = tKFMArtikelKennzeichnung(uint8_t(alt[kArtikelKennzeichnung]));
    // Article and variant are paired by position, so the index must lie between 1 and the size of
    // the article file.
    if (!kfm || !kfm->Exist() || indexInFile < 1 || indexInFile > kfm->GetSize()) return;

    tStKfm a;
    kfm->ReadEnt(indexInFile, &a);
    // Position alone is not enough proof of a pair, so the numbers must also agree in their first
    // 16 characters.
    if (!(Key16(a.Nummer) == Key16(r.Nummer))) {
        ReportError(QStringLiteral("Keys of kfm record and ps record do not match"),
                    NumberText(a.Nummer) + QStringLiteral("<>") + NumberText(r.Nummer));
        // Colours are never attached to another article's record.
        return;
    }
    if (!fIsPreis || a.Teilart == tTeilart::taHilfsprofil || !ColorFile()) return;
    QList<t1Oberfl> oldColours;
    if (!KfmOldRecordColoursHook) {
        if (!fOldColoursReported)
            ReportError(QStringLiteral("tFileKfmPS.ConvertAltNeu"),
                        QStringLiteral("Backups of old records are missing. Conversion of the "
                                       "variant colours can not be completed."));
        fOldColoursReported = true;
        return;
    }
    // Reported for each article concerned, unlike the unset hook, because the message names the
    // number.
    if (!KfmOldRecordColoursHook(a.Nummer, oldColours)) {
        ReportError(QStringLiteral("tFileKfmPS.ConvertAltNeu"),
                    QStringLiteral("Backup of old record ") + NumberText(a.Nummer) +
                        QStringLiteral(" not found. Conversion can not be completed."));
        return;
    }
    // The colours come from the article as it is now; the old list only tells which slot of the
    // 1165-byte record held each colour's values.
    IKfmEntryPtr article = kfm->ReadKfmEntry(indexInFile);
    const int32_t n = article->Getcolscount();
    for (int32_t i = 1; i <= n; ++i) {
        IKfmColorEntryPtr c = article->GetColorEntry(i);
        const t1Oberfl colour = c->GetColor();
        // Slot number counted from 1, with 0 for not found. The search stops at the first match,
        // so a repeated colour uses its lowest slot. A match at k = 11 gives 12: price at 177,
        // packing unit at 497, stock flag at 784.
        int index = 0;
        for (int k = 0; k < oldColours.size() && index == 0; ++k)
            if (std::memcmp(&oldColours[k], &colour, sizeof colour) == 0) index = k + 1;
        auto copy = std::dynamic_pointer_cast<IKfmColorEntry>(c->clone());
        // A discount group that only repeats the article's price class is emptied; a different one
        // is kept.
        if (!copy->GetDiscountGroup().IsEmpty() && copy->GetDiscountGroup() == a.PreisKlasse)
            copy->SetDiscountGroup(tStKey());
        // A colour absent from the old list keeps the price, packing unit and stock flag cloned
        // from the article.
        if (index > 0) {
            copy->SetPrice(Price(alt, index));
            copy->SetPackingUnit(PackingUnit(alt, index));
            copy->SetIsStockItem(!NotInStock(alt, index));
        }
        TKfmColorEntryRec rec;
        copy->GetColorEntryRecord(rec);
        ColorFile()->AddEnt(&rec);
    }
}
