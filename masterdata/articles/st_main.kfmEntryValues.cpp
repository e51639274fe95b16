// Values of an article entry that combine its record with its sub-entries, its customer data
// and the process-wide article file.

#include <QSet>
#include <cmath>

#include "foundation/ArticleNumber.h"
#include "foundation/Basics.h"
#include "foundation/SBasics.h"
#include "masterdata/articles/Oberfl.h"
#include "masterdata/articles/st_main.kfm.h"
#include "masterdata/suppliers/st_main.suppliertools.h"
#include "platform/rtl/AnsiCodePage.h"
#include "platform/rtl/SysUtils.h"
#include "storage/files/OpenArray.h"

// Works out the values an article shows and is calculated with: classification, description,
// number, discount group, bar length, shells and webs. A getter starts from the entry's own record
// and lets customer data, a colour entry, the PT/PA data or a referenced profile override it or
// fill a gap. Customer values are read through GetCustomerEntry, which may give null, and written
// after TryToResolveCustomerDataAndCreateIfNotExists. Other articles are found by key in the file
// from GetKfmFile, which may be null or not exist, so lookups test both. Positions of colours,
// references, webs and hours count from 1.
bool IgnoreCustomerReactivation = false;
// When set, NumberOfKey asks this for the number of a key before it considers a record or the
// file. An empty answer falls back to the text of the key.
std::function<QString(const tStKey& key)> ArticleNumberProvider;

namespace {
using T = tTeilart;

// Either the flag or a single 0xFC byte in the number is enough. The cast to char matters where
// char is signed, because the bytes are compared as char. Dummies get their placeholders replaced
// in descriptions.
bool IsDummyRecord(const tStKfm& record) {
    return record.IstLeerprofil || record.Nummer.Bytes().contains(char(0xFC));
}

// Narrower than IsLengthMeasuredTeilart: webs, gaskets, cables and accessories sold by length are
// missing here, so they are not coatable and their keineOberfl flag is not reported.
bool IsProfileKind(T k) {
    switch (k) {
        case T::taIsoProfil:
        case T::taProfil:
        case T::taSchale:
        case T::taVerbinderProfil:
        case T::taHilfsprofil:
        case T::taHolzprofil:
        case T::taRiegelstange:
            return true;
        default:
            return false;
    }
}

// Stored values are floats, so anything closer to 0 than 0.00001 counts as not set: 0.000009 is
// zero, 0.00002 is a value.
bool IsZero(double v) { return std::fabs(v) < 1e-5; }

// The articles whose descriptions are being made on this thread's current chain.
thread_local QSet<QByteArray> tDescribing;
}  // namespace

// Also decides which per-metre field of tStExtZeit carries the minutes. FillStExtZeitOpenArray and
// SetLabourHoursFromTStExtZeitOpenArray both ask it, so an array must be read back under the same
// kind of article it was filled for.
bool IsLengthMeasuredTeilart(tTeilart k) {
    switch (k) {
        case T::taIsoProfil:
        case T::taProfil:
        case T::taSchale:
        case T::taSteg:
        case T::taDichtung:
        case T::taZubehoerMeter:
        case T::taZubehoerStkZuschnitt:
        case T::taKabel:
        case T::taVerbinderProfil:
        case T::taHilfsprofil:
        case T::taHolzprofil:
        case T::taRiegelstange:
            return true;
        default:
            return false;
    }
}

// ---- classification ------------------------------------------------------------------------

bool TKfmEntry::isCoatableArticle() const {
    return IsProfileKind(GetTeilart()) || GetTeilart() == T::taBlech;
}

// The flag counts for profile kinds alone. A sheet (taBlech) is coatable but gives false here even
// with the flag set.
bool TKfmEntry::GetkeineOberfl() const {
    return IsProfileKind(fKfmRecord.Teilart) && fKfmRecord.keineOberfl;
}

bool TKfmEntry::isDummyArticle() const { return IsDummyRecord(fKfmRecord); }

bool TKfmEntry::isEconomicArticle() const {
    const T k = GetTeilart();
    return !isDummyArticle() && k != T::taHinweis && k != T::taHilfsartikel &&
           k != T::taHilfsprofil;
}

bool TKfmEntry::GetIsSet() const {
    return fKfmRecord.Teilart == T::taZubehoerSet || fKfmRecord.Teilart == T::taBeschlagSet;
}

// Matches what SetRecordNumber leaves behind when the key does not spell out the number: isUTF8
// set and the real number in the alias. An empty alias gives false whatever the flag says.
bool TKfmEntry::GetIsHashcodeNumber() const {
    return fKfmRecord.isUTF8 && fKfmRecord.NummerAlias.Length() > 0;
}

bool TKfmEntry::GetIsPaarEffective() const {
    return fKfmRecord.Teilart == T::taZubehoerPaar || fKfmRecord.isPaar;
}

// ---- stock marking and deletion ------------------------------------------------------------

tKFMArtikelKennzeichnung TKfmEntry::GetArtikelKennzeichnung() const {
    // The stored marking is reported for stock articles alone. For others it stays in the record
    // but is hidden behind ak_keineLagerware.
    return GetIsLagerware() ? fKfmRecord.ArtikelKennzeichnung : ak_keineLagerware;
}

void TKfmEntry::SetArtikelKennzeichnung(tKFMArtikelKennzeichnung value) {
    fKfmRecord.ArtikelKennzeichnung = value;
    // Derived from the marking so that the two fields cannot disagree after this call. Setting
    // ak_keineLagerware turns it on, and another marking turns it off.
    fKfmRecord.KeineLagerware = value == ak_keineLagerware;
}

// A deleted article counts as present again once the customer has reactivated it. The customer
// data is looked up last, so articles that are not deleted never cost that lookup, and
// IgnoreCustomerReactivation makes the record's flag final.
bool TKfmEntry::Getgeloescht() {
    if (!fKfmRecord.geloescht) return false;
    if (IgnoreCustomerReactivation) return true;
    const ICustomerKfmEntryPtr c = GetCustomerEntry();
    return !(c && c->GetReactivated());
}

void TKfmEntry::SetReactivated(bool value) {
    TryToResolveCustomerDataAndCreateIfNotExists();
    // Without customer data there is nowhere to keep the reactivation, so the record's marking is
    // left alone too.
    if (!fCustomerEntry) return;
    fCustomerEntry->SetReactivated(value);
    // Read back from the customer entry instead of using the argument, so the marking follows what
    // the entry really holds.
    fKfmRecord.ArtikelKennzeichnung =
        fCustomerEntry->GetReactivated() ? ak_reaktivierterArtikel : ak_undefiniert;
}

// ---- values kept in the customer data -----------------------------------------------------

namespace {
// Gives the passed default when there is no customer data. The reader's result is converted to the
// type of that default, which is why callers write int16_t(0) or uint8_t(0).
template <typename R, typename F>
R CustomerValue(const ICustomerKfmEntryPtr& c, F read, R none) {
    return c ? R(read(*c)) : none;
}
}  // namespace

// Expands to two statements, so it must stand inside braces and not directly under an if. When no
// customer entry can be had even after the attempt to create one, the value is dropped without an
// error.
#define KFM_CUSTOMER_WRITE(body)                    \
    TryToResolveCustomerDataAndCreateIfNotExists(); \
    if (ICustomerKfmEntryPtr c = fCustomerEntry) c->body

float TKfmEntry::GetUsableResidualLength() {
    const ICustomerKfmEntryPtr c = GetCustomerEntry();
    // The default comes from a freshly built customer entry, so it is defined in one place and
    // need not be 0.
    return c ? c->GetUsableResidualLength() : TCustomerKfmEntry().GetUsableResidualLength();
}
void TKfmEntry::SetUsableResidualLength(float v) { KFM_CUSTOMER_WRITE(SetUsableResidualLength(v)); }
// Passes the override flag along with the length, which the overload with one argument does not.
// Both go to the same entry, or neither is stored if there is none.
void TKfmEntry::SetUsableResidualLength(bool override, float value) {
    TryToResolveCustomerDataAndCreateIfNotExists();
    if (!fCustomerEntry) return;
    fCustomerEntry->SetOverrideUsableResidualLength(override);
    fCustomerEntry->SetUsableResidualLength(value);
}
bool TKfmEntry::GetReactivated() {
    return CustomerValue(
        GetCustomerEntry(), [](auto& c) { return c.GetReactivated(); }, false);
}
bool TKfmEntry::GetInactive() {
    return CustomerValue(
        GetCustomerEntry(), [](auto& c) { return c.GetInactive(); }, false);
}
void TKfmEntry::SetInactive(bool v) { KFM_CUSTOMER_WRITE(SetInactive(v)); }
int16_t TKfmEntry::GetPBZSawing() {
    return CustomerValue(
        GetCustomerEntry(), [](auto& c) { return c.GetPBZSawing(); }, int16_t(0));
}
void TKfmEntry::SetPBZSawing(int16_t v) { KFM_CUSTOMER_WRITE(SetPBZSawing(v)); }
int16_t TKfmEntry::GetPBZMachining() {
    return CustomerValue(
        GetCustomerEntry(), [](auto& c) { return c.GetPBZMachining(); }, int16_t(0));
}
void TKfmEntry::SetPBZMachining(int16_t v) { KFM_CUSTOMER_WRITE(SetPBZMachining(v)); }
uint8_t TKfmEntry::GetProcessingSite() {
    return CustomerValue(
        GetCustomerEntry(), [](auto& c) { return c.GetProcessingSite(); }, uint8_t(0));
}
void TKfmEntry::SetProcessingSite(uint8_t v) { KFM_CUSTOMER_WRITE(SetProcessingSite(v)); }
int32_t TKfmEntry::GetPriceType() {
    return CustomerValue(
        GetCustomerEntry(), [](auto& c) { return c.GetPriceType(); }, 0);
}
void TKfmEntry::SetPriceType(uint8_t v) { KFM_CUSTOMER_WRITE(SetPriceType(v)); }
bool TKfmEntry::GetUseProfileComposite() {
    return CustomerValue(
        GetCustomerEntry(), [](auto& c) { return c.GetUseProfileComposite(); }, false);
}
void TKfmEntry::SetUseProfileComposite(bool v) { KFM_CUSTOMER_WRITE(SetUseProfileComposite(v)); }
QString TKfmEntry::GetProductGroup() {
    const ICustomerKfmEntryPtr c = GetCustomerEntry();
    // Readers get at most six characters: a stored ABCDEFGH reads as ABCDEF. The setter hands on
    // the full text.
    return c ? c->GetProductGroup().left(6) : QString();
}
void TKfmEntry::SetProductGroup(const QString& v) { KFM_CUSTOMER_WRITE(SetProductGroup(v)); }
bool TKfmEntry::GetIgnoreFoil() {
    return CustomerValue(
        GetCustomerEntry(), [](auto& c) { return c.GetIgnoreFoil(); }, false);
}
void TKfmEntry::SetIgnoreFoil(bool v) { KFM_CUSTOMER_WRITE(SetIgnoreFoil(v)); }
bool TKfmEntry::GetIgnoreBarLength(int32_t i) {
    // Tested before the customer data is fetched, so an index outside 1 to 3 throws even for an
    // article without any.
    if (i < 1 || i > 3) throw ERangeError(QStringLiteral("Range check error"));
    const ICustomerKfmEntryPtr c = GetCustomerEntry();
    return c && c->GetIgnoreBarLength(i);
}
void TKfmEntry::SetIgnoreBarLength(int32_t i, bool v) {
    // Has to come before the write, which may create customer data. A bad index then throws and
    // leaves nothing behind.
    if (i < 1 || i > 3) throw ERangeError(QStringLiteral("Range check error"));
    KFM_CUSTOMER_WRITE(SetIgnoreBarLength(i, v));
}
bool TKfmEntry::GetIgnoreInOffer() {
    return CustomerValue(
        GetCustomerEntry(), [](auto& c) { return c.GetIgnoreInOffer(); }, false);
}
void TKfmEntry::SetIgnoreInOffer(bool v) { KFM_CUSTOMER_WRITE(SetIgnoreInOffer(v)); }
bool TKfmEntry::GetOverrideDescription() {
    return CustomerValue(
        GetCustomerEntry(), [](auto& c) { return c.GetOverrideDescription(); }, false);
}
void TKfmEntry::SetOverrideDescription(bool v) { KFM_CUSTOMER_WRITE(SetOverrideDescription(v)); }

#undef KFM_CUSTOMER_WRITE

// ---- descriptions --------------------------------------------------------------------------

namespace {

TShortString LongDescription(const tStKfm& record, const TCustomerKfmEntry* c) {
    // The override flag decides, not the text: a customer description that is empty still hides
    // the record's own. The cut at 255 counts UTF-8 bytes, since a short string holds no more.
    if (c && c->GetOverrideDescription())
        return TShortString(c->GetDescription().toUtf8().left(255));
    return TShortString(record.BezeichnungLang.View());
}

// The text of the description before references and placeholders: an old record without a
// description of its own is named by its alias.
QString OwnDescriptionText(const tStKfm& record, const TCustomerKfmEntry* c) {
    TShortString t = LongDescription(record, c);
    // The alias can stand in only where isUTF8 is off. With the flag on, SetRecordNumber has put
    // the article's number there.
    if (t.Length() == 0 && !record.isUTF8) t = TShortString(record.NummerAlias.View());
    return StoredShortStringToText(t);
}

}  // namespace

TShortString TKfmEntry::GetBezeichnungLang() {
    // The pointer returned by GetCustomerEntry lives until the end of this statement, so the raw
    // pointer stays valid for the call.
    return LongDescription(fKfmRecord, GetCustomerEntry().get());
}

// Writes to the place GetBezeichnungLang reads from: the customer data while its override is on,
// otherwise the record. With the override on, the record's text stays unchanged.
void TKfmEntry::SetBezeichnungLang(const TShortString& value) {
    const ICustomerKfmEntryPtr c = GetCustomerEntry();
    if (c && c->GetOverrideDescription()) {
        c->SetDescription(DosShortStringToText(value));
    } else {
        fKfmRecord.BezeichnungLang = value.View();
    }
}

// Starts with the entry's own text. A taHilfsprofil without one is described by the profiles it
// refers to, joined with commas, such as "Frame, Sash" for two references. Placeholders of dummies
// and the translation follow. References are described by calling this method again, and an
// article already being described on the thread gives an empty text, which ends circular
// references.
QString TKfmEntry::GetRecordDescription(const std::shared_ptr<TKfmEntry>& entry, bool translate) {
    if (!entry) return QString();
    // Upper case, so that an article met again under another spelling of its key is still
    // recognised as the same one.
    const QByteArray self = entry->fKfmRecord.Nummer.Bytes().toUpper();
    // Must leave before the insert and the try block. Otherwise the inner call would remove the
    // mark that the outer call still needs.
    if (tDescribing.contains(self)) return QString();
    tDescribing.insert(self);
    QString text;
    try {
        text = OwnDescriptionText(entry->fKfmRecord, entry->GetCustomerEntry().get());
        tFileKfm* file = GetKfmFile();
        if (text.isEmpty() && entry->GetTeilart() == T::taHilfsprofil && file && file->Exist())
            for (int32_t i = 1; i <= entry->GetKfmReferenceCount(); ++i) {
                const tStKey key = entry->GetKfmReference(i)->GetKfmReferenceKey();
                // A reference without a key names no article and adds nothing to the text, and
                // neither does one whose key is not found in the file.
                if (key.Length() == 0) continue;
                auto ref = std::dynamic_pointer_cast<TKfmEntry>(file->findStammEntry(key, false));
                if (ref)
                    text = JoinWithSeparator(text, GetRecordDescription(ref, true),
                                             QStringLiteral(", "));
            }
        // Placeholders are filled in before the translation, so TranslateArticleText receives the
        // finished text of a dummy.
        if (entry->isDummyArticle()) text = ReplaceMerovanPlaceholders(text, 0);
        // A description the customer wrote stands as it is.
        if (translate && !entry->GetOverrideDescription()) {
            const TShortString number(entry->fKfmRecord.Nummer.View());
            // The translation is looked up by article number, so an entry with a blank number
            // keeps its text as it is.
            if (!number.Bytes().trimmed().isEmpty())
                text = TranslateArticleText(number, text.toUtf8(), false);
        }
    } catch (...) {
        // Without this, one exception would leave the article marked, and later calls on this
        // thread would describe it as empty.
        tDescribing.remove(self);
        throw;
    }
    tDescribing.remove(self);
    return text;
}

// The key's own text stands in when there is no file or the file has no such article. An article
// that is found but has no description still gives an empty text.
QString TKfmEntry::GetRecordDescription(const tStKey& key, bool translate) {
    if (tFileKfm* file = GetKfmFile(); file && file->Exist())
        if (auto entry = std::dynamic_pointer_cast<TKfmEntry>(file->findStammEntry(key, false)))
            return GetRecordDescription(entry, translate);
    return DosHashShortStringToText(key);
}

QString TKfmEntry::GetDescription() { return GetRecordDescription(SelfEntry(), false); }

std::optional<QString> TKfmEntry::DescriptionOfRecord(const tStKfm& record,
                                                      const TCustomerKfmEntry* customer) {
    QString text = OwnDescriptionText(record, customer);
    // No value, as opposed to an empty text, tells the caller that the record alone cannot answer:
    // the description would come from the references, which need the full entry. Otherwise the
    // result is built like an untranslated GetRecordDescription.
    if (text.isEmpty() && record.Teilart == T::taHilfsprofil) return std::nullopt;
    if (IsDummyRecord(record)) text = ReplaceMerovanPlaceholders(text, 0);
    return text;
}

// ---- numbers -------------------------------------------------------------------------------

void TKfmEntry::SetRecordNumber(tStKfm& record, const QString& number, tFileKfm* file,
                                const QString& supplierKey) {
    // Supplier keys have three characters. With none given, the key is taken from the number the
    // record holds now, so this must happen before Nummer is overwritten.
    QString key = supplierKey.left(3);
    if (key.isEmpty())
        key = DosBytesToText(SupplierKeyOfNumber(TShortString(record.Nummer.View())).View());
    const QString n = TrimBlanks(number);
    TShortString stored;
    // A key the file already has for this number is preferred. GetHash is asked just when the
    // search gives nothing or the file does not exist yet.
    if (file && file->Exist()) stored = file->FindEntHash(key, TextToAnsiBytes(n));
    if (stored.Length() == 0 && file) stored = file->GetHash(key, n);
    // A record key holds at most 16 bytes, so a longer result is cut to fit.
    record.Nummer = tStKey(stored.View().first(std::min(stored.Length(), 16)));
    // Compares the key, less its supplier part, with the number as entered. If they match, the key
    // spells the number and the alias is cleared. If not, the alias is the place the displayed
    // number comes from later, and isUTF8 marks it.
    const QString part =
        DosBytesToText(StripSupplierKey(TShortString(record.Nummer.View()), true, true).View());
    if (SameTextCase(part, n, true)) {
        record.isUTF8 = 0;
        record.NummerAlias = tStBezeich();
    } else {
        record.isUTF8 = 1;
        // The limit counts UTF-8 bytes, not characters: a number of 30 ASCII characters keeps its
        // first 26.
        record.NummerAlias = tStBezeich(n.toUtf8().left(26));
    }
}

void TKfmEntry::SetRecordNumber(tStKfm& record, const QString& number, const QString& supplierKey) {
    SetRecordNumber(record, number, GetKfmFile(), supplierKey);
}

// Takes the number from the alias for records marked as hash codes and from the key for others. It
// then puts the supplier key in front, drops zeros and shortens the suffix by that supplier's
// rules.
QString TKfmEntry::GetRecordNumber(const tStKfm& r) {
    TShortString key = SupplierKeyOfNumber(TShortString(r.Nummer.View()));
    // Three 0xFF bytes are a supplier key without readable characters, so the text HUD is shown
    // for it.
    QString keyText = key.View() == QByteArrayView("\xFF\xFF\xFF") ? QStringLiteral("HUD")
                                                                   : DosHashShortStringToText(key);
    QString number;
    if (IsHashCodeRecord(r)) {
        number = ShortStringToText(ComposeArticleNumber(key, TShortString(r.NummerAlias.View())),
                                   true, true);
        if (keyText == QLatin1String("HUD"))
            number = ComposeArticleNumberStr(keyText, number.mid(4));
    } else {
        const QString part =
            StripSupplierKeyUpperStr(DosHashShortStringToText(r.Nummer), true, true);
        number = ComposeArticleNumberStr(keyText, part);
    }
    DropNumberZerosStr(keyText, number, true);
    ShortenNumberSuffixStr(keyText, number);
    return number;
}

QString TKfmEntry::getDisplayableNumber() const { return GetRecordNumber(fKfmRecord); }

// The byte counterpart of GetRecordNumber, with the same choice between alias and key. It does not
// replace the 0xFF key with HUD, so the two results can differ for that supplier.
TShortString TKfmEntry::GetRecordNumberAsShortString(const tStKfm& r) {
    const TShortString key = SupplierKeyOfNumber(TShortString(r.Nummer.View()));
    TShortString number = IsHashCodeRecord(r)
                              ? ComposeArticleNumber(key, TShortString(r.NummerAlias.View()))
                              : TShortString(r.Nummer.View());
    DropNumberZeros(key, number, true);
    ShortenNumberSuffix(key, number, 255);
    return number;
}

TShortString TKfmEntry::getDisplayableNumberAsShortString() const {
    return GetRecordNumberAsShortString(fKfmRecord);
}

tStHerstKey TKfmEntry::GetHersteller() const {
    return tStHerstKey(SupplierKeyOfNumber(TShortString(fKfmRecord.Nummer.View())).View());
}

QString TKfmEntry::getDisplayableNumberWithoutSupplierKey() const {
    return StripSupplierKeyUpperStr(getDisplayableNumber(), true, true);
}

// The name is looked up from the stored number, because the displayed one may already have lost or
// changed its supplier key.
QString TKfmEntry::getDisplayableNumberWithSupplierName() const {
    return GetSupplierShortNameOfNumberStr(TShortString(fKfmRecord.Nummer.View())) +
           QLatin1Char(' ') + getDisplayableNumberWithoutSupplierKey();
}

// Lists the referenced profiles flagged for display. The first keeps its supplier key and later
// ones are stripped of theirs, so ABC 100 and ABC 200 read as "ABC 100, 200".
QString TKfmEntry::getDisplayableNumberEE() {
    QString text;
    bool first = true;
    for (int32_t i = 1; i <= GetKfmReferenceCount(); ++i) {
        const IAuxProfileReferencePtr r = GetKfmReference(i);
        if (!r->GetShowNumberInEE()) continue;
        const TShortString key(r->GetKfmReferenceKey().View());
        const QString part = first
                                 ? DosHashShortStringToText(key)
                                 : DosHashShortStringToText(StripSupplierKeyAnsi(key, true, true));
        text = JoinWithSeparator(text, part, QStringLiteral(", "));
        first = false;
    }
    // Still true when no reference was flagged, and then the article's own number is used, with
    // the supplier's name where several suppliers are in play.
    if (!first) return text;
    return HasSeveralSuppliers() ? getDisplayableNumberWithSupplierName()
                                 : getDisplayableNumberWithoutSupplierKey();
}

QString TKfmEntry::getDisplayableNumberForColorIndex(int32_t i) {
    // An index outside the colours, such as 0 for no colour, means the article itself and is not
    // an error.
    if (i < 1 || i > Getcolscount()) return getDisplayableNumber();
    const TKfmColorEntryKey key = GetColorEntry(i)->GetKey();
    // A colour entry whose key is blank has no number of its own and shows the article's.
    if (CollapseBlanks(DosShortStringToText(key)).isEmpty()) return getDisplayableNumber();
    return DosHashShortStringToText(key);
}

// Follows the same fallbacks as getDisplayableNumberForColorIndex, but returns the key's bytes
// unconverted.
TShortString TKfmEntry::getDisplayableNumberForColorIndexAsShortString(int32_t i) {
    if (i < 1 || i > Getcolscount()) return getDisplayableNumberAsShortString();
    const TKfmColorEntryKey key = GetColorEntry(i)->GetKey();
    if (CollapseBlanks(DosShortStringToText(key)).isEmpty())
        return getDisplayableNumberAsShortString();
    return TShortString(key.View());
}

QString TKfmEntry::GetDescriptionForEE() {
    QString text;
    if (GetTeilart() == T::taHinweis) {
        // The remark belongs to the sub-entries, so they must be brought up to date before fRemark
        // is read.
        LoadStaleSubEntries(6);
        text = fRemark;
    }
    if (text.isEmpty()) text = GetRecordDescription(SelfEntry(), true);
    // Reached when even the references gave no text. The overload taking a key still answers with
    // the key's text if the profile is not in the file, so the line need not stay empty.
    if (text.isEmpty() && isAuxiliaryProfile() && GetKfmReferenceCount() == 1)
        text = GetRecordDescription(GetKfmReference(1)->GetKfmReferenceKey(), true);
    return text;
}

// Differs from GetDescriptionForEE in two ways: placeholders are replaced for non-dummies as well,
// and an empty text is not filled from a single reference.
QString TKfmEntry::GetDescriptionForPrint() {
    QString text;
    if (GetTeilart() == T::taHinweis) {
        LoadStaleSubEntries(6);
        text = ReplaceMerovanPlaceholders(fRemark, 0);
    }
    if (text.isEmpty())
        text = ReplaceMerovanPlaceholders(GetRecordDescription(SelfEntry(), true), 0);
    return text;
}

namespace {

// record: the key's record in the process-wide file, when the caller holds it.
QString NumberOfKey(const tStKey& key, const tStKfm* record) {
    // The sources are tried in this order: text after the special marker, ArticleNumberProvider,
    // the record passed in, the file, and finally the key's own text.
    QString result = DosHashShortStringToText(key);
    const TShortString k(key.View());
    // Special numbers are answered from the key itself, without asking the provider or the file.
    // If nothing remains after the marker, the normal search goes on.
    if (IsSpecialArticleNumber(k)) {
        const QString special = DosHashShortStringToText(StripSpecialArticleMarker(k));
        if (!special.isEmpty()) return special;
    }
    if (key.Length() > 0) {
        // Goes before the passed record, so a provider that is set also decides the numbers of
        // records the caller already holds.
        if (ArticleNumberProvider) {
            result = ArticleNumberProvider(key);
        } else if (record) {
            result = TKfmEntry::GetRecordNumber(*record);
        } else if (tFileKfm* file = GetKfmFile(); file && file->Exist()) {
            if (const tStKfm* r = file->FindEnt(key, false))
                result = TKfmEntry::GetRecordNumber(*r);
        }
    }
    // Catches an empty answer from the provider or a record, so a non-empty key does not turn into
    // an empty number merely because a source had none.
    return result.isEmpty() ? DosHashShortStringToText(key) : result;
}

}  // namespace

QString TKfmEntry::GetRecordNumber(const tStKey& key) { return NumberOfKey(key, nullptr); }

// Hands the record over to spare the file search. Special numbers and the provider still take
// precedence.
QString TKfmEntry::GetRecordNumberOfStored(const tStKfm& record) {
    return NumberOfKey(record.Nummer, &record);
}

// ---- colour look-ups -----------------------------------------------------------------------

tStKey TKfmEntry::getDiscountgroupKeyForColorIndex(int32_t i) {
    if (i >= 1 && i <= Getcolscount()) {
        const tStKey g = GetColorEntry(i)->GetDiscountGroup();
        // An empty group on the colour means it has none of its own, and the article's PreisKlasse
        // applies, as it does for an index out of range.
        if (g.Length() > 0) return g;
    }
    return fKfmRecord.PreisKlasse;
}

tStPreisklasse TKfmEntry::getDiscountgroupForColorIndex(int32_t i, bool throwFatalErrorIfNotFound) {
    tStPreisklasse r;
    // The zeroed record is the answer for "no discount group". Callers get it for an empty key,
    // for a missing price class file and for a key that is not found.
    std::memset(static_cast<void*>(&r), 0, sizeof r);
    const tStKey key = getDiscountgroupKeyForColorIndex(i);
    if (key.IsEmpty() || !PreisklassenFile) return r;
    // The flag for a fatal error matters just here. An empty key or a missing file has already
    // returned the zeroed record.
    if (const tStPreisklasse* p =
            FindPriceClass(*PreisklassenFile, TShortString(key.View()), throwFatalErrorIfNotFound))
        r = *p;
    return r;
}

tKFMArtikelKennzeichnung TKfmEntry::getArtikelKennzeichnungForColorIndex(int32_t i) {
    if (i >= 1 && i <= Getcolscount()) return GetColorEntry(i)->GetArtikelKennzeichnung();
    // Goes through the getter and not the record field, so an article that is not stocked reports
    // ak_keineLagerware.
    return GetArtikelKennzeichnung();
}

double TKfmEntry::getBarLengthForColorIndex(int32_t barLengthIndex, int32_t i) {
    if (i > 0 && i <= Getcolscount()) {
        const double own = GetColorEntry(i)->GetBarLength();
        // A colour has a single bar length, so barLengthIndex plays no part when it is set. It
        // picks among the article's own lengths when the colour has none.
        if (!IsZero(own)) return own;
    }
    return GetoptiStablaenge(barLengthIndex);
}

// Finds the colour of the given surface type with the highest starting amount that stk still
// reaches. With starting amounts 10, 50 and 100 and 60 pieces, the colour starting at 50 wins.
// Returns 0 when none fits.
int32_t TKfmEntry::GetColNrForAmount(int16_t oberflArt, double stk) {
    int32_t best = 0;
    double bestAmount = 0;
    const int32_t n = Getcolscount();
    for (int32_t i = 1; i <= n; ++i) {
        const IKfmColorEntryPtr c = GetColorEntry(i);
        const double from = c->GetFromAmount();
        // Colours without a starting amount are passed over, so they are never chosen here, not
        // even as a fallback.
        if (c->GetColor().art != oberflArt || IsZero(from) || from < 0 || from > stk) continue;
        // The strict comparison keeps the earlier of two colours with equal starting amounts.
        if (best == 0 || from > bestAmount) {
            best = i;
            bestAmount = from;
        }
    }
    return best;
}

bool TKfmEntry::hasVerbundKennzeichnung() {
    const int32_t n = Getcolscount();
    for (int32_t i = 1; i <= n; ++i)
        if (GetColorEntry(i)->GetVerbundKennzeichnung() != 0) return true;
    return false;
}

// All four properties must agree on the same colour entry. Matches spread over several entries do
// not count, and a null entry gives false.
bool TKfmEntry::HasColorEntryLike(const IKfmColorEntryPtr& entry) {
    if (!entry) return false;
    const int32_t n = Getcolscount();
    for (int32_t i = 1; i <= n; ++i) {
        const IKfmColorEntryPtr c = GetColorEntry(i);
        if (c->isSameColorType(entry) && c->isSameVerbundKennzeichnung(entry) &&
            c->isSameFromAmount(entry) && c->isSameGasket(entry))
            return true;
    }
    return false;
}

// A marking that stands for no material maps to 0, so it matches a record whose Material is 0.
bool TKfmEntry::MaterialEqualsVerbundKennzeichung(uint8_t v) const {
    return GetMaterialForVerbundKennzeichnung(v) == uint8_t(fKfmRecord.Material);
}

int32_t TKfmEntry::MaterialCount() {
    // Distinct markings are counted, 0 included. Markings 1, 1 and 4 give 2 even though 1 and 4
    // map to the same material, and an article without colours gives 0.
    QSet<uint8_t> markings;
    const int32_t n = Getcolscount();
    for (int32_t i = 1; i <= n; ++i) markings.insert(GetColorEntry(i)->GetVerbundKennzeichnung());
    return int32_t(markings.size());
}

// ---- bar lengths ---------------------------------------------------------------------------

int32_t TKfmEntry::GetoptiStablaengeCount() const {
    // Counts used slots, not the last used one: 6000, 0, 7000 gives 2 although the third slot is
    // filled.
    int32_t n = 0;
    for (float v : fKfmRecord.optiStablaenge) n += v != 0;
    return n;
}

QList<double> TKfmEntry::GetAllBarLengthList() const {
    // Empty slots are left out, so a position in this list need not be the index GetoptiStablaenge
    // expects.
    QList<double> l;
    for (float v : fKfmRecord.optiStablaenge)
        if (v != 0) l.append(v);
    return l;
}

// ---- values of the referenced profile ------------------------------------------------------

std::shared_ptr<TKfmEntry> TKfmEntry::SingleReferencedProfile() {
    // With two or more references it would be unclear whose values apply, so exactly one is
    // required.
    if (!isAuxiliaryProfile() || GetKfmReferenceCount() != 1) return nullptr;
    tFileKfm* file = GetKfmFile();
    if (!file || !file->Exist()) return nullptr;
    auto ref = std::dynamic_pointer_cast<TKfmEntry>(
        file->findStammEntry(GetKfmReference(1)->GetKfmReferenceKey(), false));
    // A reference that is itself auxiliary is refused. Values are thus borrowed over one step at
    // most, and no chain or circle can arise.
    return ref && !ref->isAuxiliaryProfile() ? ref : nullptr;
}

// Uses the entry's own value if set, otherwise the same field of the single referenced profile: an
// own IxWert of 0 with 12.5 on the reference gives 12.5. The member pointer names the field to
// read there. Without such a profile the own value is returned as stored.
double TKfmEntry::EffectiveValue(float own, float tStKfm::*field) {
    if (!IsZero(own)) return own;
    const auto ref = SingleReferencedProfile();
    return ref ? double(ref->fKfmRecord.*field) : double(own);
}

double TKfmEntry::GetIxWertEffective() {
    return EffectiveValue(fKfmRecord.IxWert, &tStKfm::IxWert);
}
double TKfmEntry::GetIyWertEffective() {
    return EffectiveValue(fKfmRecord.IyWert, &tStKfm::IyWert);
}
double TKfmEntry::GetWxWertEffective() {
    return EffectiveValue(fKfmRecord.WxWert, &tStKfm::WxWert);
}
double TKfmEntry::GetWyWertEffective() {
    return EffectiveValue(fKfmRecord.WyWert, &tStKfm::WyWert);
}
double TKfmEntry::GetkleinBEffective() {
    return EffectiveValue(fKfmRecord.kleinB, &tStKfm::kleinB);
}

bool TKfmEntry::GetkleinBgueltigEffective() {
    // The entry's own flag settles it, and the referenced profile is looked up when that flag is
    // off.
    if (fKfmRecord.kleinBgueltig) return true;
    const auto ref = SingleReferencedProfile();
    return ref && ref->fKfmRecord.kleinBgueltig;
}

// ---- labour hours as short labour-time records ---------------------------------------------

std::unique_ptr<tOpenArray> TKfmEntry::GetLabourHoursAsTStExtZeitOpenArray() {
    // The element size must be that of tStExtZeit, since both conversions pass whole records. The
    // caller owns the array.
    auto a = std::make_unique<tOpenArray>(int(sizeof(tStExtZeit)), QStringLiteral("LABOURHOURS"));
    FillStExtZeitOpenArray(*a);
    return a;
}

void TKfmEntry::FillStExtZeitOpenArray(tOpenArray& aZeitArray) {
    // The array is replaced, not extended, so filling it twice does not double the hours.
    aZeitArray.Clear();
    const bool byLength = IsLengthMeasuredTeilart(GetTeilart());
    for (const IKfmLabourHourPtr& h : LabourHourList()) {
        tStExtZeit z;
        // Clears the fields that are not assigned below, among them the per-metre field this kind
        // of article does not use.
        std::memset(static_cast<void*>(&z), 0, sizeof z);
        // The record keeps the count in 16 bits, so 40000 throws instead of wrapping to a negative
        // number. Hours added before that one stay in the array.
        if (h->GetAnzahl() < INT16_MIN || h->GetAnzahl() > INT16_MAX)
            throw ERangeError(QStringLiteral("Range check error"));
        z.timeIndex = int16_t(h->GetTimeIndex());
        z.minutesPerPiece = float(h->GetMinutesPerPiece());
        (byLength ? z.minutesPerMeter : z.minutesPerMeterOther) = float(h->GetMinutesPerMeter());
        z.Anzahl = int16_t(h->GetAnzahl());
        z.AbQm1000 = h->GetAbQm1000();
        z.BisQm1000 = h->GetBisQm1000();
        z.abLaenge = float(h->GetAbLaenge());
        z.bisLaenge = float(h->GetBisLaenge());
        z.abHoehe = float(h->GetAbHoehe());
        z.bisHoehe = float(h->GetBisHoehe());
        z.subser = h->GetSubser();
        // The comment field takes 20 bytes in the DOS code page, so longer comments are cut.
        z.comment = ShortString<20>(TextToDosBytes(h->GetComment(), false).left(20));
        z.abKg = float(h->GetAbKg());
        z.bisKg = float(h->GetBisKg());
        z.AbQm10 = h->GetAbQm10();
        z.BisQm10 = h->GetBisQm10();
        z.projectVarValue = h->GetProjectVarValue();
        z.projectVarIndex = h->GetProjectVarIndex();
        z.verarbeitungsOrt = uint8_t(h->GetVerarbeitungsOrt());
        aZeitArray.AddEnt(&z);
    }
}

void TKfmEntry::SetLabourHoursFromTStExtZeitOpenArray(const tOpenArray& aZeitArray) {
    // Existing hours are discarded first, so an empty array leaves the article with none.
    clearLabourHours();
    const bool byLength = IsLengthMeasuredTeilart(GetTeilart());
    for (int n = 1; n <= aZeitArray.GetSize(); ++n) {
        tStExtZeit z;
        aZeitArray.GetEnt(n, &z);
        IKfmLabourHourPtr h = AddLabourHour();
        h->SetTimeIndex(z.timeIndex);
        h->SetMinutesPerPiece(z.minutesPerPiece);
        h->SetAnzahl(z.Anzahl);
        // Mirrors the choice made in FillStExtZeitOpenArray. The two must change together, or
        // per-metre minutes would be read from the field that was left at zero.
        h->SetMinutesPerMeter(byLength ? z.minutesPerMeter : z.minutesPerMeterOther);
        h->SetMinutesPerQM(z.minutesPerMeterOther);
        h->SetAbLaenge(z.abLaenge);
        h->SetBisLaenge(z.bisLaenge);
        h->SetAbHoehe(z.abHoehe);
        h->SetBisHoehe(z.bisHoehe);
        h->SetAbKg(z.abKg);
        h->SetBisKg(z.bisKg);
        h->SetSubser(z.subser);
        h->SetComment(DosShortStringToText(z.comment));
        h->SetAbQm10(z.AbQm10);
        h->SetAbQm1000(z.AbQm1000);
        h->SetBisQm10(z.BisQm10);
        h->SetBisQm1000(z.BisQm1000);
        h->SetProjectVarIndex(z.projectVarIndex);
        h->SetProjectVarValue(z.projectVarValue);
        h->SetVerarbeitungsOrt(tVerarbeitungsOrt(z.verarbeitungsOrt));
    }
}

void TKfmEntry::CloneLabourHours(const IKfmEntryPtr& from) {
    // Cloned before clearing, so an entry cloning its own hours keeps them.
    QList<IKfmLabourHourPtr> copies;
    // A null source yields no copies, and the hours are still cleared below, so cloning from null
    // empties the list.
    if (from)
        for (int32_t i = 1; i <= from->GetLabourHourCount(); ++i)
            if (auto copy =
                    std::dynamic_pointer_cast<IKfmLabourHour>(from->GetLabourHour(i)->clone()))
                copies.append(copy);
    clearLabourHours();
    for (const IKfmLabourHourPtr& copy : copies) AddLabourHour(copy);
}

void TKfmEntry::setDisplayableNumber(const QString& value, const QString& supplierKey) {
    // A copy, because SetRecordNumber overwrites the field. Sub-entries carry the article's key,
    // so they are given the new one, but just when it really changed.
    const tStKey old = fKfmRecord.Nummer;
    SetRecordNumber(fKfmRecord, value, GetKfmFile(), supplierKey);
    if (!(fKfmRecord.Nummer == old)) SetSubEntryKeys(fKfmRecord.Nummer);
}

// ---- shells, webs and PT/PA ----------------------------------------------------------------

namespace {
// A key of nothing but blanks counts as empty.
bool HasText(const tStKey& key) { return !CollapseBlanks(DosShortStringToText(key)).isEmpty(); }

// Bytes 1 to 17 of a slot: the first web key, 18 to 34: the second (the PT web).
tStKey SlotKey(const TIsolatorSlot& slot, bool second) {
    tStKey k;
    // The offsets rely on a key taking 17 bytes: the first starts at 1 and the second at 1 + 17 =
    // 18. Byte 0 before them is the count that GetIsolatorAnzahl reads.
    std::memcpy(&k, slot.bytes + (second ? 18 : 1), sizeof k);
    return k;
}
}  // namespace

tStKey TKfmEntry::GetSteg(int32_t index) const {
    if (index < 1 || index > 4) throw ERangeError(QStringLiteral("Range check error"));
    // The four webs lie in two arrays of the record: 1 and 2 in Steg, 3 and 4 in steg34, so index
    // 3 reads steg34[0].
    return index <= 2 ? fKfmRecord.Steg[index - 1] : fKfmRecord.steg34[index - 3];
}

void TKfmEntry::SetSteg(int32_t index, const tStKey& key) {
    if (index < 1 || index > 4) throw ERangeError(QStringLiteral("Range check error"));
    (index <= 2 ? fKfmRecord.Steg[index - 1] : fKfmRecord.steg34[index - 3]) = key;
}

// True just when PT/PA data is there and asks for a split. The getters below rely on this to use
// GetPtPaInfo without a null test of their own.
bool TKfmEntry::PtPaSplits() {
    const IKfmPtPaInfoPtr p = GetPtPaInfo();
    return p && p->GetSplitDualColoredProfile();
}

bool TKfmEntry::GetZweifarbigEffective() { return RecordSplits() || PtPaSplits(); }

tStKey TKfmEntry::GetSchaleInnen() {
    // The PT/PA data goes before the record when both describe a split. Without a split the key is
    // empty, even if the record still holds one.
    if (PtPaSplits()) return GetPtPaInfo()->SkinInside().KfmKey;
    return RecordSplits() ? fKfmRecord.Schalen[0] : tStKey();
}
tStKey TKfmEntry::GetSchaleAussen() {
    if (PtPaSplits()) return GetPtPaInfo()->SkinOutside().KfmKey;
    return RecordSplits() ? fKfmRecord.Schalen[1] : tStKey();
}
tStKey TKfmEntry::GetSchaleMitte() {
    if (PtPaSplits()) return GetPtPaInfo()->SkinMiddle().KfmKey;
    return RecordSplits() ? fKfmRecord.schaleM : tStKey();
}
int32_t TKfmEntry::GetSchaleInnenAnzahl() {
    // Picks its source in the same order as GetSchaleInnen, so that key and count describe the
    // same shell.
    if (PtPaSplits()) return GetPtPaInfo()->SkinInside().Count;
    return RecordSplits() ? fKfmRecord.SchalenAnzahl[0] : 0;
}
int32_t TKfmEntry::GetSchaleAussenAnzahl() {
    if (PtPaSplits()) return GetPtPaInfo()->SkinOutside().Count;
    return RecordSplits() ? fKfmRecord.SchalenAnzahl[1] : 0;
}
int32_t TKfmEntry::GetSchaleMitteAnzahl() {
    if (PtPaSplits()) return GetPtPaInfo()->SkinMiddle().Count;
    return RecordSplits() ? fKfmRecord.SchaleMAnzahl : 0;
}

tStKey TKfmEntry::GetSchaleByIndex(int32_t n) {
    // 1 is the inner and 2 the outer shell. The middle one cannot be reached by index, and other
    // values give an empty key without throwing.
    return n == 1 ? GetSchaleInnen() : n == 2 ? GetSchaleAussen() : tStKey();
}
int32_t TKfmEntry::GetSchaleAnzahlByIndex(int32_t n) {
    return n == 1 ? GetSchaleInnenAnzahl() : n == 2 ? GetSchaleAussenAnzahl() : 0;
}

// The PT/PA data has five slots, while the record has four webs.
int32_t TKfmEntry::GetIsolatorCount() { return PtPaSplits() ? 5 : 4; }

uint8_t TKfmEntry::GetMaterialForVerbundKennzeichnung(uint8_t v) {
    switch (v) {
        case 1:
        case 4:
        case 39:
        case 41:
            return 8;  // km_PTSteg
        case 2:
        case 5:
        case 40:
        case 42:
            return 7;  // km_PASteg
        default:
            return 0;
    }
}

tStKey TKfmEntry::GetIsolatorKey(int32_t index, uint8_t verbundKennzeichnung) {
    // A slot holds two keys, and the marking picks one. Marking 4 maps to 8 and takes the second
    // key, marking 5 maps to 7 and takes the first, as does a marking without a material. Webs
    // from the record ignore the marking.
    if (PtPaSplits())
        return SlotKey(GetPtPaInfo()->Isolator(index),
                       GetMaterialForVerbundKennzeichnung(verbundKennzeichnung) == 8);
    return RecordSplits() ? GetSteg(index) : tStKey();
}

int32_t TKfmEntry::GetIsolatorAnzahl(int32_t index) {
    if (PtPaSplits()) return GetPtPaInfo()->Isolator(index).bytes[0];
    // Comes before the range check, so an article without a split answers 0 for whatever index is
    // passed.
    if (!RecordSplits()) return 0;
    if (index < 1 || index > 4) throw ERangeError(QStringLiteral("Range check error"));
    return fKfmRecord.StegAnzahl[index - 1];
}

bool TKfmEntry::HasShellKeys() {
    if (GetTeilart() != T::taIsoProfil) return false;
    // With a PT/PA split the record's shells are not looked at. The middle shell is not considered
    // in either case.
    if (PtPaSplits())
        return HasText(GetPtPaInfo()->SkinInside().KfmKey) ||
               HasText(GetPtPaInfo()->SkinOutside().KfmKey);
    if (!RecordSplits()) return false;
    return HasText(fKfmRecord.Schalen[0]) || HasText(fKfmRecord.Schalen[1]);
}

bool TKfmEntry::HasIsolatorKeys() {
    if (GetTeilart() != T::taIsoProfil) return false;
    const bool pt = PtPaSplits();
    if (!pt && !RecordSplits()) return false;
    // Both keys of a slot are tested, because a slot may name a web for one material alone.
    if (pt)
        for (int i = 1; i <= 5; ++i)
            if (HasText(SlotKey(GetPtPaInfo()->Isolator(i), false)) ||
                HasText(SlotKey(GetPtPaInfo()->Isolator(i), true)))
                return true;
    // Unlike in HasShellKeys, the record's webs are searched as well when the PT/PA slots turn out
    // empty.
    if (RecordSplits())
        for (int i = 1; i <= 4; ++i)
            if (HasText(GetSteg(i))) return true;
    return false;
}

IKfmBaseBodyReplacementPtr TKfmEntry::GetReplacementForBody(const TGUID& aId) {
    for (int32_t i = 1; i <= GetBaseBodyReplacementCount(); ++i) {
        IKfmBaseBodyReplacementPtr r = GetBaseBodyReplacement(i);
        // The first replacement that ignores this body wins, and later ones for the same body are
        // not seen. Null means the body is not replaced.
        if (r->GetIgnoredBaseBody() == aId) return r;
    }
    return nullptr;
}
