/*
 * Holds the colours of suppliers, both the customer-specific kind and the kind with prices, and
 * stores the customer ones in custcols.xml. A colour wraps a binary record plus supplier key and
 * sub colours; virtual hooks for attributes, child elements and object creation let the priced
 * class extend reading, writing and cloning. One default file instance serves the whole file and
 * caches its colours grouped by supplier under a lock, rebuilding when the file's size or time
 * changes. The per-supplier list loads clones from that cache, is edited in memory, and writes
 * back through SaveColorsOfSupplier, which replaces the supplier's entries and invalidates the
 * cache.
 */
#include "masterdata/suppliers/st_main.suppliercolors.h"

#include <QFileInfo>
#include <cmath>
#include <cstring>

#include "foundation/Basics.h"
#include "foundation/PATHES.h"
#include "foundation/SBasics.h"
#include "foundation/winlog.h"
#include "masterdata/core/StammfileRegistration.h"
#include "masterdata/suppliers/SupplierXmlValues.h"
#include "platform/rtl/SysUtils.h"
#include "storage/xml/QuorXmlSax.h"

using namespace supplierxml;

// Prices are floats, so differences below 1e-5 count as equal; the minimum bar counts must match
// exactly in all ten steps.
bool SamePrices(const TStHerstColPreis& a, const TStHerstColPreis& b) {
    if (std::fabs(double(a.MinBestellpreis) - double(b.MinBestellpreis)) >= 1e-5) return false;
    for (int i = 0; i < 10; ++i) {
        const float pa = a.Ruestkosten[i].Preis, pb = b.Ruestkosten[i].Preis;
        const int16_t ma = a.Ruestkosten[i].MinStangen, mb = b.Ruestkosten[i].MinStangen;
        if (std::fabs(double(pa) - double(pb)) >= 1e-5 || ma != mb) return false;
    }
    return true;
}

namespace {
// Keys of the per-supplier lists: the supplier as text, ASCII letters upper-cased (the
// grouping element is matched without regard to ASCII case).
QString GroupKey(const QString& s) {
    // Subtracting 32 maps 'a' (97) to 'A' (65). Letters outside ASCII such as umlauts are left
    // alone, so they still distinguish two keys.
    QString r = s;
    for (QChar& c : r)
        if (c >= u'a' && c <= u'z') c = QChar(c.unicode() - 32);
    return r;
}
QString KeyText(const tStHerstKey& k) { return StoredShortStringToText(k); }
}  // namespace

// ---- TCustomerSuppliercolor -------------------------------------------------------------------

TCustomerSuppliercolor::TCustomerSuppliercolor() { fHerstColRecord.IsActive = true; }
TCustomerSuppliercolor::~TCustomerSuppliercolor() = default;

// Takes 32 bits but accepts just the 16-bit range, since the number is also stored in the
// surface's int16 field. Out-of-range values throw before the record is touched. The surface is
// wiped as a whole, so anything set in it earlier is lost.
void TCustomerSuppliercolor::SetColorNumber(int32_t v) {
    if (v < INT16_MIN || v > INT16_MAX)
        throw ERangeError(QStringLiteral("Range check error: colour number %1").arg(v));
    fHerstColRecord.colnr = v;
    std::memset(&fHerstColRecord.oberfl, 0, sizeof(t1Oberfl));
    fHerstColRecord.oberfl.art = int16_t(v);
}

QString TCustomerSuppliercolor::GetShortDescription() const {
    return ShortStringToText(fHerstColRecord.bezkurz, false, false);
}
void TCustomerSuppliercolor::SetShortDescription(const QString& v) {
    fHerstColRecord.bezkurz = v.toUtf8();
}
// Joins the raw bytes of both fields before decoding, because SetDescription may have split a
// multi-byte UTF-8 character between them.
QString TCustomerSuppliercolor::GetDescription() const {
    return ShortStringToText(fHerstColRecord.bez.Bytes() + fHerstColRecord.bez2.Bytes(), false,
                             false);
}
// Splits by bytes, not characters: the first 30 go to bez, the next 10 to bez2, and anything
// beyond 40 is dropped. A 45-byte text thus loses its last 5 bytes, and an umlaut takes two of the
// 40.
void TCustomerSuppliercolor::SetDescription(const QString& v) {
    const QByteArray b = v.toUtf8();
    fHerstColRecord.bez = b.left(30);
    fHerstColRecord.bez2 = b.mid(30, 10);
}
QString TCustomerSuppliercolor::GetExtension() const {
    return ShortStringToText(fHerstColRecord.ext, false, false);
}
void TCustomerSuppliercolor::SetExtension(const QString& v) { fHerstColRecord.ext = v.toUtf8(); }

// Supplier text and number padded to five digits, for example "ABC;00012" for colour 12.
// BuildFilterKey must produce the same shape for lookups to match.
QString TCustomerSuppliercolor::GetPrimary() {
    return KeyText(fSupplierKey) + QLatin1Char(';') + IntToTextZeroPadded(GetColorNumber(), 5);
}
QString TCustomerSuppliercolor::GetHersteller() { return KeyText(fSupplierKey); }

// Overridden by derived classes so that clone() yields the dynamic type and CloneForEditing keeps
// working on them.
std::shared_ptr<TCustomerSuppliercolor> TCustomerSuppliercolor::NewOfSameClass() const {
    return std::make_shared<TCustomerSuppliercolor>();
}

IStammXmlEntryPtr TCustomerSuppliercolor::clone() {
    auto c = NewOfSameClass();
    c->AssignColor(*this);
    return c;
}

// An entry of another class, or null, leaves this colour unchanged.
void TCustomerSuppliercolor::assign(const IStammXmlEntryPtr& src) {
    if (auto* c = dynamic_cast<TCustomerSuppliercolor*>(src.get())) AssignColor(*c);
}

// Copies the record, key, file group and cloned sub colours. Unrecognised attributes are left out;
// CloneForEditing adds them.
void TCustomerSuppliercolor::AssignColor(const TCustomerSuppliercolor& s) {
    if (&s == this) return;
    fHerstColRecord = s.fHerstColRecord;
    fSupplierKey = s.fSupplierKey;
    fSubColorList.assign(&s.fSubColorList);
    fFileGroup = s.fFileGroup;
}

// Pairs the sub colours by position, which fits only when this list was cloned from the other and
// not reordered since. Surplus entries on either side are skipped.
void TCustomerSuppliercolor::CopyKeptContentFrom(const TCustomerSuppliercolor& o) {
    fNotAssignableNodes = o.fNotAssignableNodes;
    for (int i = 0; i < fSubColorList.Count() && i < o.fSubColorList.Count(); ++i)
        if (fSubColorList[i] && o.fSubColorList[i])
            fSubColorList[i]->CopyKeptContentFrom(*o.fSubColorList[i]);
}

// A clone that also carries the attributes this program does not know, so that loading, editing
// and saving a colour does not drop them from the file.
ICustomerSupplierColorPtr TCustomerSuppliercolor::CloneForEditing() {
    auto c = std::static_pointer_cast<TCustomerSuppliercolor>(clone());
    c->CopyKeptContentFrom(*this);
    return c;
}

// The record is compared byte for byte, prices included, without the tolerance SamePrices allows.
// File group and unrecognised attributes do not count.
bool TCustomerSuppliercolor::Equals(const TCustomerSuppliercolor* o) const {
    return o && fSupplierKey.Length() == o->fSupplierKey.Length() &&
           fSupplierKey == o->fSupplierKey &&
           std::memcmp(&fHerstColRecord, &o->fHerstColRecord, sizeof(tHerstCol)) == 0 &&
           fSubColorList.Equals(o->fSubColorList);
}

ISupplierSubColorPtr TCustomerSuppliercolor::AddSubColorFromElement(
    const QString&, const TStringDictionary& attributes) {
    auto s = std::make_shared<TSupplierSubColor>();
    // Attributes are read before the entry is added, because the list indexes it by its name at
    // that moment.
    s->ReadAttributes(attributes);
    fSubColorList.Add(s);
    return s;
}

void TCustomerSuppliercolor::ReadElement(QString& q, QString& text, const TStringDictionary& a,
                                         int32_t level) {
    ReadColorElement(q, text, level, a);
}

// Elements other than Color and SubColor are ignored here.
void TCustomerSuppliercolor::ReadColorElement(const QString& q, const QString&, int32_t,
                                              const TStringDictionary& a) {
    if (SameXmlName(q, u"Color")) {
        for (const auto& [n, v] : a) ReadColorAttribute(n, v);
    } else if (SameXmlName(q, u"SubColor")) {
        AddSubColorFromElement(q, a);
    }
}

// Names that match no branch are kept and written back by WriteElement. The byte-sized fields keep
// the low eight bits of the parsed number, so 257 arrives as 1, while the checked ones go through
// a range-checking helper.
void TCustomerSuppliercolor::ReadColorAttribute(const QString& n, const QString& v) {
    auto is = [&key = n](const char* name) { return NameIs(key, name); };
    tHerstCol& r = fHerstColRecord;
    if (is("SupplierKey"))
        fSupplierKey = v.toUtf8();
    else if (is("ColorNumber"))
        SetColorNumber(int32_t(CheckedInt(n, v, INT32_MIN, INT32_MAX)));
    else if (is("ShortDescription"))
        SetShortDescription(v);
    else if (is("Description"))
        SetDescription(v);
    else if (is("ColorType"))
        r.typ = uint8_t(LenientInt(v));
    else if (is("CodeS"))
        r.codeS = CheckedSmallInt(n, v);
    else if (is("CodeI"))
        r.codei = CheckedSmallInt(n, v);
    else if (is("CodeI2"))
        r.codei2 = CheckedSmallInt(n, v);
    else if (is("CodeA"))
        r.codea = CheckedSmallInt(n, v);
    else if (is("Extension"))
        SetExtension(v);
    else if (is("ColorGroup"))
        r.Farbgruppe = CheckedSmallInt(n, v);
    else if (is("RGBColor"))
        r.colrgb = LenientInt(v);
    else if (is("RGBColorValid"))
        r.colrgbvalid = LenientBool(v);
    else if (is("PriceType"))
        r.preistyp = uint8_t(LenientInt(v));
    else if (is("IsActive"))
        r.IsActive = LenientBool(v);
    else if (is("NameReplacementActive"))
        r.NameReplacementActive = LenientBool(v);
    else if (is("SubColsWithoutClass"))
        r.SubColsWithoutClass = LenientBool(v);
    else if (is("Foiling"))
        r.ColorFolierung = uint8_t(LenientInt(v));
    else if (is("SupplierColorCoatingProcess"))
        r.SupplierColorCoatingProcess = uint8_t(LenientInt(v));
    else
        fNotAssignableNodes.AddNotAssignableAttribute({n, v});
}

// Writes mostly values that differ from the default, which keeps the file small; ColorNumber is
// written even when it is 0. Derived classes call this first and append their own attributes.
void TCustomerSuppliercolor::WriteColorAttributes(TAttributeNameValueList& a) {
    const tHerstCol& r = fHerstColRecord;
    if (!fSupplierKey.IsEmpty()) a.Add(QStringLiteral("SupplierKey"), KeyText(fSupplierKey));
    a.Add(QStringLiteral("ColorNumber"), IntToText(r.colnr));
    if (!r.bezkurz.IsEmpty()) a.Add(QStringLiteral("ShortDescription"), GetShortDescription());
    const QString d = GetDescription();
    if (!d.isEmpty()) a.Add(QStringLiteral("Description"), d);
    if (r.typ > 0) a.Add(QStringLiteral("ColorType"), IntToText(r.typ));
    const int16_t codeS = r.codeS, codei = r.codei, codei2 = r.codei2, codea = r.codea;
    if (codeS > 0) a.Add(QStringLiteral("CodeS"), IntToText(codeS));
    if (codei > 0) a.Add(QStringLiteral("CodeI"), IntToText(codei));
    if (codei2 > 0) a.Add(QStringLiteral("CodeI2"), IntToText(codei2));
    if (codea > 0) a.Add(QStringLiteral("CodeA"), IntToText(codea));
    if (!r.ext.IsEmpty()) a.Add(QStringLiteral("Extension"), GetExtension());
    const int16_t group = r.Farbgruppe;
    if (group > 0) a.Add(QStringLiteral("ColorGroup"), IntToText(group));
    const int32_t rgb = r.colrgb;
    if (rgb > 0) a.Add(QStringLiteral("RGBColor"), IntToText(rgb));
    if (r.colrgbvalid) a.Add(QStringLiteral("RGBColorValid"), QStringLiteral("1"));
    if (r.preistyp > 0) a.Add(QStringLiteral("PriceType"), IntToText(r.preistyp));
    // The constructor sets IsActive to true, so only the deviation has to be stored.
    if (!r.IsActive) a.Add(QStringLiteral("IsActive"), QStringLiteral("0"));
    if (!r.NameReplacementActive)
        a.Add(QStringLiteral("NameReplacementActive"), QStringLiteral("0"));
    if (r.SubColsWithoutClass) a.Add(QStringLiteral("SubColsWithoutClass"), QStringLiteral("1"));
    if (r.ColorFolierung > 0) a.Add(QStringLiteral("Foiling"), IntToText(r.ColorFolierung));
    if (r.SupplierColorCoatingProcess > 0)
        a.Add(QStringLiteral("SupplierColorCoatingProcess"),
              IntToText(r.SupplierColorCoatingProcess));
}

void TCustomerSuppliercolor::WriteChildElements(TQuorEventWriter& w) {
    // No empty SubColors wrapper is written for a colour without sub colours.
    if (fSubColorList.Count() == 0) return;
    w.WriteStartElement(QStringLiteral("SubColors"));
    for (const auto& s : fSubColorList)
        if (s) s->WriteElement(w);
    w.WriteEndElement();
}

// Attributes have to be complete before the start element is written; the children follow inside
// it. Both steps are virtual, so the priced class reuses this method unchanged.
void TCustomerSuppliercolor::WriteElement(TQuorEventWriter& w) {
    TAttributeNameValueList a;
    WriteColorAttributes(a);
    fNotAssignableNodes.WriteAttributesToList(a);
    w.WriteStartElement(QStringLiteral("Color"), a);
    WriteChildElements(w);
    w.WriteEndElement();
}

// ---- TSupplierColor ---------------------------------------------------------------------------

std::shared_ptr<TCustomerSuppliercolor> TSupplierColor::NewOfSameClass() const {
    return std::make_shared<TSupplierColor>();
}

// Handles its one extra attribute and leaves the rest to the base class, which also keeps the
// unknown names.
void TSupplierColor::ReadColorAttribute(const QString& n, const QString& v) {
    if (SameXmlName(n, u"ValidPriceVariants"))
        fHerstColRecord.preisvars = uint64_t(LenientInt64(v));
    else
        TCustomerSuppliercolor::ReadColorAttribute(n, v);
}

void TSupplierColor::WriteColorAttributes(TAttributeNameValueList& a) {
    TCustomerSuppliercolor::WriteColorAttributes(a);
    const uint64_t vars = fHerstColRecord.preisvars;
    if (vars > 0) a.Add(QStringLiteral("ValidPriceVariants"), QString::number(vars));
}

// Steps count from 1 to 10 while the array starts at 0. A step is in use when it has a bar count
// or a price that is not practically zero; an index outside the range is simply not valid.
bool TSupplierColor::IsPriceValid(int i) const {
    if (i < 1 || i > 10) return false;
    const int16_t bars = fHerstColRecord.preise.Ruestkosten[i - 1].MinStangen;
    const float price = fHerstColRecord.preise.Ruestkosten[i - 1].Preis;
    return bars > 0 || std::fabs(double(price)) >= 1e-5;
}

bool TSupplierColor::HasValidSetupCosts() const {
    for (int i = 1; i <= 10; ++i)
        if (IsPriceValid(i)) return true;
    return false;
}

// preisvars is a bit mask with variant 1 in the lowest bit: the value 5 (binary 101) allows
// variants 1 and 3. A mask of 0 means no restriction, and numbers of 0 or below are accepted as
// well.
bool TSupplierColor::IsValidInPriceVariant(int32_t nr) const {
    const uint64_t vars = fHerstColRecord.preisvars;
    if (nr <= 0 || vars == 0) return true;
    // Shifting a 64-bit value by 64 or more is undefined, so higher numbers must be turned away
    // first.
    if (nr > 64) return false;
    return (vars >> (nr - 1)) & 1u;
}

void TSupplierColor::ReadPriceElement(const QString& q, const TStringDictionary& a) {
    TStHerstColPreis& p = fHerstColRecord.preise;
    if (SameXmlName(q, u"Prices")) {
        // Prices opens a new block, so old values are cleared. SetupCosts elements must come after
        // it, or they would be wiped again.
        std::memset(&p, 0, sizeof p);
        const int i = a.IndexOfCI(QStringLiteral("MinOrderPrice"));
        if (i >= 0) p.MinBestellpreis = float(ReadDecimal(a.At(i).second));
        return;
    }
    if (!SameXmlName(q, u"SetupCosts")) return;
    const int ii = a.IndexOfCI(QStringLiteral("Index"));
    if (ii < 0) return;
    const int64_t index = LenientInt64(a.At(ii).second);
    // A missing, zero or negative index drops the element silently, while one above 10 throws as
    // soon as a price or bar count comes with it. Index 3 fills array slot 2.
    if (index <= 0) return;
    for (const auto& [n, v] : a) {
        const bool bars = SameXmlName(n, u"MinBarCount"), price = SameXmlName(n, u"Price");
        if (!bars && !price) continue;
        if (index > 10)
            throw ERangeError(
                QStringLiteral("Range check error: \"SetupCosts\" index %1 lies outside 1..10")
                    .arg(index));
        if (bars)
            p.Ruestkosten[index - 1].MinStangen = CheckedSmallInt(n, v);
        else
            p.Ruestkosten[index - 1].Preis = float(ReadDecimal(v));
    }
}

void TSupplierColor::WriteChildElements(TQuorEventWriter& w) {
    TCustomerSuppliercolor::WriteChildElements(w);
    const TStHerstColPreis p = fHerstColRecord.preise;
    const bool hasMin = std::fabs(double(p.MinBestellpreis)) >= 1e-5;
    // The Prices element appears only if there is a minimum order price or at least one used step.
    if (!hasMin && !HasValidSetupCosts()) return;
    TAttributeNameValueList a;
    // Prices are written with "." whatever the user's locale, so that they read back.
    if (hasMin) a.Add(QStringLiteral("MinOrderPrice"), DecimalText(double(p.MinBestellpreis), 10));
    w.WriteStartElement(QStringLiteral("Prices"), a);
    for (int i = 1; i <= 10; ++i) {
        // Unused steps are skipped, so the explicit Index attribute is what puts the others back
        // into their slots on reading.
        if (!IsPriceValid(i)) continue;
        TAttributeNameValueList s;
        s.Add(QStringLiteral("Index"), IntToText(i));
        const int16_t bars = p.Ruestkosten[i - 1].MinStangen;
        const float price = p.Ruestkosten[i - 1].Preis;
        if (bars > 0) s.Add(QStringLiteral("MinBarCount"), IntToText(bars));
        if (std::fabs(double(price)) >= 1e-5)
            s.Add(QStringLiteral("Price"), DecimalText(double(price), 10));
        w.WriteEmptyElement(QStringLiteral("SetupCosts"), s);
    }
    w.WriteEndElement();
}

// ---- TXmlFileCustomerSupplierColor ------------------------------------------------------------

namespace {
// The instance lives in a function-local static, which is created on first use and owns the
// object.
std::unique_ptr<TXmlFileCustomerSupplierColor>& DefaultCustCols() {
    static std::unique_ptr<TXmlFileCustomerSupplierColor> instance;
    return instance;
}
}  // namespace

TXmlFileCustomerSupplierColor::TXmlFileCustomerSupplierColor()
    : TStammXmlBaseFile(getStdFilePath()) {
    InitFile();
}

TXmlFileCustomerSupplierColor::TXmlFileCustomerSupplierColor(const QString& fileName)
    : TStammXmlBaseFile(fileName) {
    InitFile();
}

TXmlFileCustomerSupplierColor::TXmlFileCustomerSupplierColor(TMemoryStream* buffer)
    : TStammXmlBaseFile(buffer) {
    InitFile();
}

void TXmlFileCustomerSupplierColor::InitFile() {
    // Every supplier's load shares this one file: reads and writes are serialized.
    SetIsSynchronized(true);
    SetEnableLastFilterApply(true);
    // This one selector, which names no supplier, is reused wherever the whole file has to be
    // visible, as in BuildCache and after a save.
    fAllSuppliers = std::make_shared<tFilterSelector>(QStringLiteral("Supplier"),
                                                      QStringLiteral("Name"), QString());
    SetFilterKey(0, fAllSuppliers);
}

// Closing happens here, while the object is still of this class; once the base destructor runs,
// virtual calls no longer reach the overrides defined here.
TXmlFileCustomerSupplierColor::~TXmlFileCustomerSupplierColor() { CloseBeforeDestroy(); }

QString TXmlFileCustomerSupplierColor::getStdFilePath() {
    return CombinePath(GetPathKndStamm(GetCompanyNumber()), QStringLiteral("custcols.xml"));
}

void TXmlFileCustomerSupplierColor::CreateDefaultInstance() {
    auto& d = DefaultCustCols();
    // A second call changes nothing, so the registration happens once per instance.
    if (d) return;
    d = std::make_unique<TXmlFileCustomerSupplierColor>();
    TStammfileRegistration::RegisterStammXml(d.get(), 8);
    SetStammXmlInstanceFactory(d.get(), [](const QString& name) -> std::unique_ptr<IStammXmlFile> {
        return std::make_unique<TXmlFileCustomerSupplierColor>(name);
    });
}

void TXmlFileCustomerSupplierColor::DestroyDefaultInstance() {
    auto& d = DefaultCustCols();
    if (!d) return;
    // The registry was given a raw pointer, so it has to let go before reset() destroys the
    // object.
    TStammfileRegistration::UnRegisterStammXml(d.get());
    d.reset();
}

TXmlFileCustomerSupplierColor* TXmlFileCustomerSupplierColor::DefaultInstance() {
    return DefaultCustCols().get();
}

// Chooses the group an entry belongs to: its own supplier key first, otherwise the group it was
// read from.
void TXmlFileCustomerSupplierColor::SetFilterForEntry(const IStammXmlEntryPtr& entry) {
    auto* c = dynamic_cast<TCustomerSuppliercolor*>(entry.get());
    QString key = c ? KeyText(c->GetSupplierKey()) : QString();
    if (key.isEmpty() && c) key = c->FileGroup();
    SetFilterKey(0, std::make_shared<tFilterSelector>(QStringLiteral("Supplier"),
                                                      QStringLiteral("Name"), key));
}

void TXmlFileCustomerSupplierColor::ApplyLastFilter(const IFilterSelectorPtr& selector,
                                                    const IStammXmlEntryPtr& entry) {
    // A colour without its own key stays in the group it was read from.
    auto* c = dynamic_cast<TCustomerSuppliercolor*>(entry.get());
    if (c && selector) c->SetFileGroup(selector->GetFilterMatch());
}

IStammXmlEntryPtr TXmlFileCustomerSupplierColor::CreateEntry() {
    return std::make_shared<TCustomerSuppliercolor>();
}

// Mirrors GetPrimary: with match "ABC" and key "12" the result is "ABC;00012".
QString TXmlFileCustomerSupplierColor::BuildFilterKey(const IFilterSelectorPtr& selector,
                                                      const QString& key) {
    const QString match = selector ? selector->GetFilterMatch() : QString();
    return match + QLatin1Char(';') + IntToTextZeroPadded(LenientInt(key), 5);
}

void TXmlFileCustomerSupplierColor::FilterBySupplier(const tStHerstKey& key) {
    SetFilterKey(0, std::make_shared<tFilterSelector>(QStringLiteral("Supplier"),
                                                      QStringLiteral("Name"), KeyText(key)));
}

namespace {
void FileStamp(const QString& name, int64_t& size, int64_t& time) {
    const QFileInfo fi(name);
    if (!fi.exists()) {
        // -1 marks a missing file. An absent file can thus be cached as "no colours", and the
        // cache expires once the file appears because its size is then 0 or more.
        size = time = -1;
        return;
    }
    size = fi.size();
    time = fi.lastModified().toMSecsSinceEpoch();
}
}  // namespace

// Size and modification time must both match what BuildCache noted. This also notices changes made
// to the file by other programs.
bool TXmlFileCustomerSupplierColor::CacheIsCurrent() const {
    if (!fCacheValid) return false;
    int64_t size, time;
    FileStamp(const_cast<TXmlFileCustomerSupplierColor*>(this)->GetFilename(), size, time);
    return size == fCacheSize && time == fCacheTime;
}

// Reads the whole file once and groups the colours by supplier. Call it with the lock held, as
// ColorsOfSupplier does. After an exception the cache is empty and marked invalid, so the next
// request tries again.
void TXmlFileCustomerSupplierColor::BuildCache() {
    fBySupplier.clear();
    fCacheValid = false;
    int64_t size, time;
    // Taken before reading: if the file changes meanwhile, the noted stamp is the older one and
    // the next check rebuilds.
    FileStamp(GetFilename(), size, time);
    if (size >= 0) {
        SetFilterKey(0, fAllSuppliers);
        Open();
        try {
            const int32_t n = GetSize();
            for (int32_t i = 1; i <= n; ++i) {
                auto c = std::dynamic_pointer_cast<TCustomerSuppliercolor>(ReadEnt(i));
                if (!c) continue;
                // The group the colour was read from takes precedence over its own key, so a
                // colour without a key is still found under its supplier.
                QString group = c->FileGroup();
                if (group.isEmpty()) group = KeyText(c->GetSupplierKey());
                fBySupplier[GroupKey(group)].push_back(c);
            }
        } catch (...) {
            Close();
            fBySupplier.clear();
            throw;
        }
        Close();
    }
    fCacheSize = size;
    fCacheTime = time;
    fCacheValid = true;
}

// Returns clones, so callers may edit them freely without altering the cache. An unknown supplier
// gives an empty vector. The lock is released on the error path too, before the exception goes on
// to the caller.
std::vector<ICustomerSupplierColorPtr> TXmlFileCustomerSupplierColor::ColorsOfSupplier(
    const tStHerstKey& key) {
    std::vector<ICustomerSupplierColorPtr> r;
    Lock();
    try {
        if (!CacheIsCurrent()) BuildCache();
        for (const auto& c : fBySupplier.value(GroupKey(KeyText(key))))
            r.push_back(c->CloneForEditing());
    } catch (...) {
        Unlock();
        throw;
    }
    Unlock();
    return r;
}

// Makes the file's entries for this supplier match the given list: present ones are overwritten,
// new ones added and the rest deleted. An empty list therefore removes all of the supplier's
// colours.
void TXmlFileCustomerSupplierColor::SaveColorsOfSupplier(
    const tStHerstKey& key, const std::vector<ICustomerSupplierColorPtr>& colors) {
    Lock();
    // Invalidated before the first write, so a save that fails halfway cannot leave an outdated
    // cache in use.
    fCacheValid = false;
    try {
        // The filter must be set before opening. The deletion below removes whatever it sees that
        // was not handed in, so without the filter it would reach other suppliers' colours.
        FilterBySupplier(key);
        OpenRw();
        QSet<QString> kept;
        for (const auto& c : colors) {
            if (!c) continue;
            // The key is set on a copy, which leaves the caller's object untouched and ensures
            // that GetPrimary below is built with the target supplier.
            const ICustomerSupplierColorPtr copy = c->CloneForEditing();
            copy->SetSupplierKey(key);
            kept.insert(NormalisedStammXmlKey(copy->GetPrimary()));
            if (FindEnt(copy->GetPrimary(), false))
                WriteEnt(GetLastEnt(), copy);
            else
                AddEnt(copy);
        }
        // Colours the customer removed leave the file too.
        for (int32_t i = GetSize(); i >= 1; --i) {
            // Going from the last entry to the first keeps the indices valid: deleting entry 3 of
            // 5 moves only 4 and 5, which have already been checked.
            const IStammXmlEntryPtr e = ReadEnt(i);
            if (e && !kept.contains(NormalisedStammXmlKey(e->GetPrimary()))) DeleteEnt(i);
        }
        Close();
    } catch (...) {
        // A second failure while closing is swallowed so that the rethrow below passes on the
        // original error.
        try {
            Close();
        } catch (...) {
        }
        SetFilterKey(0, fAllSuppliers);
        Unlock();
        throw;
    }
    // The instance is shared, so the supplier filter must not remain for the next user.
    SetFilterKey(0, fAllSuppliers);
    Unlock();
}

// ---- TCustomerSupplierColorList ---------------------------------------------------------------

TCustomerSupplierColorList::TCustomerSupplierColorList(const tStHerstKey& key)
    : fSupplierKey(key.View()) {
    // An empty key leaves the list empty without touching the file.
    if (!fSupplierKey.IsEmpty()) LoadFromStammFile();
}

// Replaces the items with fresh clones, discarding unsaved edits. Read errors are logged and not
// passed on; the list is then empty.
void TCustomerSupplierColorList::LoadFromStammFile() {
    fItems.clear();
    TXmlFileCustomerSupplierColor* f = TXmlFileCustomerSupplierColor::DefaultInstance();
    if (!f) return;
    try {
        fItems = f->ColorsOfSupplier(fSupplierKey);
    } catch (const std::exception& e) {
        // The file refuses writes until it reads again: nothing of it is lost.
        SendLogLine(QStringLiteral("custcols.xml not read: %1")
                        .arg(dynamic_cast<const Exception*>(&e)
                                 ? dynamic_cast<const Exception*>(&e)->Message()
                                 : QString::fromUtf8(e.what())),
                    1);
    }
}

// Does nothing without a default instance. Unlike on loading, exceptions from the file reach the
// caller.
void TCustomerSupplierColorList::SaveToStammFile() {
    TXmlFileCustomerSupplierColor* f = TXmlFileCustomerSupplierColor::DefaultInstance();
    if (f) f->SaveColorsOfSupplier(fSupplierKey, fItems);
}

// Returns the first colour with this number, or null. The pointer refers to the list's own object,
// so changes to it are saved with the list.
ICustomerSupplierColorPtr TCustomerSupplierColorList::findColor(int32_t nr) const {
    for (const auto& c : fItems)
        if (c && c->GetColorNumber() == nr) return c;
    return nullptr;
}

// Changing the supplier reloads the items, so edits for the previous supplier must be saved
// beforehand. Setting the same key again keeps them.
void TCustomerSupplierColorList::SetSupplierKey(const tStHerstKey& key) {
    const tStHerstKey k(key.View());
    if (k.Length() == fSupplierKey.Length() && k == fSupplierKey) return;
    fSupplierKey = k;
    LoadFromStammFile();
}
