/*
 * Keeps per-article settings and stock colours as entries of CustKfm.xml and finds them by article
 * key. TCustomerKfmEntry converts itself from and to XML, with its colours as child elements.
 * TCustomerKfmXMLFile sets a supplier filter before each search by key, hands out copies of what
 * it finds, and sends each change through Edit, which opens the file, applies the change and
 * closes it again. When the file is missing, the folder's time is remembered so that repeated
 * lookups need not search the disk.
 */
#include "masterdata/articles/KfmCustomer.h"

#include <cmath>

#include "foundation/ArticleNumber.h"
#include "foundation/Basics.h"
#include "foundation/SBasics.h"
#include "foundation/text/LanguageTr.h"
#include "masterdata/articles/Oberfl.h"
#include "masterdata/core/StammXmlFilter.h"
#include "masterdata/suppliers/SupplierXmlValues.h"
#include "platform/rtl/AnsiCodePage.h"
#include "platform/win/WinFile.h"
#include "storage/settings/fkxml.h"
#include "storage/xml/QuorXmlSax.h"

using namespace supplierxml;

namespace {
// The key as text for the "Key" and "ColorKey" attributes: control characters other than
// tab, line feed and carriage return cannot stand in XML.
QString KeyAttributeText(QByteArrayView bytes) {
    QString t = StoredShortStringToText(bytes);
    // Only the readable form loses these characters: a U+0001 between A and B leaves AB. The
    // unaltered bytes travel in the companion attributes KeyMime and ColorKeyMime.
    t.removeIf([](QChar c) {
        return c.unicode() < 32 && c != QLatin1Char('\t') && c != QLatin1Char('\n') &&
               c != QLatin1Char('\r');
    });
    return t;
}

// Adds a single digit, so i must stay within 0 to 9; callers pass 1 to 3, and 2 gives
// IgnoreBarLength2.
QString IgnoreBarLengthName(int i) { return QStringLiteral("IgnoreBarLength") + QChar(u'0' + i); }
}  // namespace

// ---- colour entries ------------------------------------------------------------------------

void TCustomerKfmColorEntryList::assign(const TCustomerKfmColorEntryList& other) {
    // Emptied before copying, so a list must not be assigned to itself.
    // TCustomerKfmEntry::assignFrom returns early in that case.
    clear();
    // The list owns its colours through unique pointers, so each one is duplicated and the two
    // lists share nothing.
    for (const auto& c : other) push_back(std::make_unique<TCustomerKfmColorEntry>(*c));
}

// A colour counts only while it is a stock item, matching WriteElement, which leaves the others
// out. An empty list gives true.
bool TCustomerKfmColorEntryList::AreAllEntriesEmpty() const {
    for (const auto& c : *this)
        if (c->GetIsStockItem()) return false;
    return true;
}

// ---- entry ---------------------------------------------------------------------------------

float TCustomerKfmEntry::GetUsableResidualLength() const {
    // The entry's own length applies only with the override flag set, even if it is 0. Otherwise
    // the global default is used, or 0 when no global settings are available.
    if (fOverrideUsableResidualLength) return fUsableResidualLength;
    const TTechvorGlbXML* glb = GetTechvorGlbXML();
    return glb ? glb->ausdrucke.DefaultResidualLength.load() : 0.0f;
}

void TCustomerKfmEntry::SetUsableResidualLength(float v) {
    // Set the override flag before the length: with the flag off, passing 250 stores 0.
    fUsableResidualLength = fOverrideUsableResidualLength ? v : 0.0f;
}

bool TCustomerKfmEntry::GetIgnoreBarLength(int i) const {
    // Bar lengths are numbered 1 to 3 outside and 0 to 2 in the array. Any other number reads as
    // false, and the setter ignores it.
    return i >= 1 && i <= 3 && fIgnoreBarLength[size_t(i - 1)];
}

void TCustomerKfmEntry::SetIgnoreBarLength(int i, bool v) {
    if (i >= 1 && i <= 3) fIgnoreBarLength[size_t(i - 1)] = v;
}

QString TCustomerKfmEntry::GetProductGroup() const { return AnsiBytesToText(fProductGroup); }
void TCustomerKfmEntry::SetProductGroup(const QString& v) { fProductGroup = TextToAnsiBytes(v); }

// True when nothing differs from the defaults. The key is not tested, and the residual length is
// covered by its override flag. A new setting has to be added here too, or an entry holding only
// that setting would count as empty.
bool TCustomerKfmEntry::IsEmpty() const {
    return !fInactive && !fOverrideDescription && fDescription.isEmpty() && !fUseProfileComposite &&
           fProfileComposite == 0 && !fOverrideUsableResidualLength && !fIgnoreBarLength[0] &&
           !fIgnoreBarLength[1] && !fIgnoreBarLength[2] && !fIgnoreInOffer && !fIgnoreFoil &&
           fPBZSawing == 0 && fPBZMachining == 0 && fProcessingSite == 0 &&
           fProductGroup.isEmpty() && fPriceType == 0 && !fReactivated &&
           fColorEntries.AreAllEntriesEmpty();
}

// Copies every setting together with the key. Lookups and saves both go through cloneEntry, which
// relies on this method, so a field left out here would be lost on each of those ways.
void TCustomerKfmEntry::assignFrom(const TCustomerKfmEntry& o) {
    if (&o == this) return;
    fKey = o.fKey;
    fInactive = o.fInactive;
    fOverrideDescription = o.fOverrideDescription;
    fDescription = o.fDescription;
    fUseProfileComposite = o.fUseProfileComposite;
    fProfileComposite = o.fProfileComposite;
    fOverrideUsableResidualLength = o.fOverrideUsableResidualLength;
    fUsableResidualLength = o.fUsableResidualLength;
    fIgnoreBarLength = o.fIgnoreBarLength;
    fIgnoreFoil = o.fIgnoreFoil;
    fIgnoreInOffer = o.fIgnoreInOffer;
    fPBZSawing = o.fPBZSawing;
    fPBZMachining = o.fPBZMachining;
    fProcessingSite = o.fProcessingSite;
    fProductGroup = o.fProductGroup;
    fPriceType = o.fPriceType;
    fReactivated = o.fReactivated;
    fColorEntries.assign(o.fColorEntries);
}

ICustomerKfmEntryPtr TCustomerKfmEntry::cloneEntry() const {
    auto e = std::make_shared<TCustomerKfmEntry>();
    e->assignFrom(*this);
    return e;
}

void TCustomerKfmEntry::assign(const IStammXmlEntryPtr& srcEntry) {
    // An entry of another type, or a null pointer, leaves this one unchanged.
    if (auto* o = dynamic_cast<TCustomerKfmEntry*>(srcEntry.get())) assignFrom(*o);
}

// All four values must match, and the first such colour is returned, or null without one. The
// pointer still belongs to fColorEntries and is invalid once that list is cleared or reassigned.
TCustomerKfmColorEntry* TCustomerKfmEntry::FindColorEntry(const QByteArray& colorKey,
                                                          const t1Oberfl& color,
                                                          int32_t fromAmountId, uint8_t composite) {
    for (const auto& c : fColorEntries)
        if (c->ColorKey == colorKey && CompareOberfl(c->Color, color) == 0 &&
            c->FromAmountId == fromAmountId && c->ProfileComposite == composite)
            return c.get();
    return nullptr;
}

QString TCustomerKfmEntry::GetPrimary() { return KeyAttributeText(fKey.View()); }
QString TCustomerKfmEntry::GetPrimaryAlias() { return DosHashShortStringToText(fKey); }
QString TCustomerKfmEntry::GetHersteller() {
    return StoredShortStringToText(SupplierKeyOfNumber(TShortString(fKey.View())));
}

void TCustomerKfmEntry::GetEntInfo(TStEntInfo& info) {
    // Reset first, so that nothing from an earlier use of info remains.
    info = TStEntInfo();
    info.nummer = TShortString(fKey.View());
    info.lengthnummer = fKey.Length();
    info.description = GetPrimary();
}

// Called per XML element: Entry fills the settings and starts an empty colour list, then each
// ColEntry appends one colour to it. Names that match neither are ignored.
void TCustomerKfmEntry::ReadElement(QString& q, QString&, const TStringDictionary& a, int32_t) {
    if (SameXmlName(q, u"Entry")) {
        // Without this, reading into an entry already in use would add the new colours to the old
        // ones.
        fColorEntries.clear();
        bool keyFromMime = false;
        for (const auto& [name, value] : a) {
            // An empty attribute counts as absent, so the field keeps the value it had.
            if (value.isEmpty()) continue;
            if (SameXmlName(name, u"KeyMime")) {
                // The exact bytes win over the readable Key in either order: coming second they
                // overwrite it, coming first they set the flag that blocks it. A key holds at most
                // 16 bytes, and the rest is cut off.
                fKey = tStKey(FromMime(value).left(16));
                keyFromMime = true;
            } else if (SameXmlName(name, u"Key")) {
                if (!keyFromMime && fKey.Length() == 0)
                    fKey = tStKey(TextToDosBytes(value, false).left(16));
            } else if (SameXmlName(name, u"Inactive")) {
                fInactive = LenientInt(value) != 0;
            } else if (SameXmlName(name, u"OverrideDescription")) {
                fOverrideDescription = LenientInt(value) != 0;
            } else if (SameXmlName(name, u"Description")) {
                fDescription = value;
            } else if (SameXmlName(name, u"UseProfileComposite")) {
                fUseProfileComposite = LenientInt(value) != 0;
            } else if (SameXmlName(name, u"ProfileComposite")) {
                fProfileComposite = uint8_t(LenientInt(value));
            } else if (SameXmlName(name, u"UsableResidualLength")) {
                // The presence of a non-empty attribute is what switches the override on;
                // WriteElement in turn adds it only for an entry that overrides.
                fOverrideUsableResidualLength = true;
                fUsableResidualLength = float(ReadDecimal(value));
            } else if (SameXmlName(name, u"IgnoreFoil")) {
                fIgnoreFoil = LenientInt(value) != 0;
            } else if (SameXmlName(name, u"IgnoreInOffer")) {
                fIgnoreInOffer = LenientInt(value) != 0;
            } else if (SameXmlName(name, u"PBZSawing")) {
                fPBZSawing = int16_t(LenientInt(value));
            } else if (SameXmlName(name, u"PBZMachining")) {
                fPBZMachining = int16_t(LenientInt(value));
            } else if (SameXmlName(name, u"ProcessingSite")) {
                fProcessingSite = uint8_t(LenientInt(value));
            } else if (SameXmlName(name, u"ProductGroup_Mime")) {
                fProductGroup = FromMime(value);
            } else if (SameXmlName(name, u"PriceType")) {
                fPriceType = uint8_t(LenientInt(value));
            } else if (SameXmlName(name, u"Reactivated")) {
                fReactivated = LenientInt(value) != 0;
            } else {
                for (int i = 1; i <= 3; ++i)
                    if (SameXmlName(name, IgnoreBarLengthName(i)))
                        fIgnoreBarLength[size_t(i - 1)] = LenientInt(value) != 0;
            }
        }
    } else if (SameXmlName(q, u"ColEntry")) {
        // Built completely before it is added; the flag below belongs to this colour alone and
        // gives ColorKeyMime the same priority as KeyMime above.
        auto c = std::make_unique<TCustomerKfmColorEntry>();
        bool keyFromMime = false;
        for (const auto& [name, value] : a) {
            if (value.isEmpty()) continue;
            if (SameXmlName(name, u"ColorKeyMime")) {
                c->ColorKey = FromMime(value);
                keyFromMime = true;
            } else if (SameXmlName(name, u"ColorKey")) {
                if (!keyFromMime && c->ColorKey.isEmpty())
                    c->ColorKey = TextToDosBytes(value, false);
            } else if (SameXmlName(name, u"ColorType")) {
                c->Color.art = int16_t(LenientInt(value));
            } else if (SameXmlName(name, u"ColorName")) {
                // Cut to the 16 bytes the colour name can hold.
                c->Color.SetBez(ShortString<16>(FromMime(value).left(16)));
            } else if (SameXmlName(name, u"Color")) {
                c->FromAmountId = LenientInt(value);
            } else if (SameXmlName(name, u"ProfileComposite")) {
                c->ProfileComposite = uint8_t(LenientInt(value));
            } else if (SameXmlName(name, u"IsInStock")) {
                c->SetIsStockItem(LenientInt(value) != 0);
            }
        }
        fColorEntries.push_back(std::move(c));
    }
}

// Counterpart of ReadElement: a setting added to one needs the same attribute name in the other.
void TCustomerKfmEntry::WriteElement(TQuorEventWriter& w) {
    TAttributeNameValueList a;
    // Added before default values are set to be ignored; the attributes after that switch are
    // subject to it. ColorKey is handled the same way below.
    a.Add(QStringLiteral("Key"), KeyAttributeText(fKey.View()));
    a.SetIgnoreDefaultAttributeValues(true);
    a.Add(QStringLiteral("KeyMime"), Mime(fKey.Bytes()));
    a.Add(QStringLiteral("Inactive"), BoolText(fInactive));
    a.Add(QStringLiteral("OverrideDescription"), BoolText(fOverrideDescription));
    a.Add(QStringLiteral("Description"), fDescription);
    a.Add(QStringLiteral("UseProfileComposite"), BoolText(fUseProfileComposite));
    a.Add(QStringLiteral("ProfileComposite"), IntToText(fProfileComposite));
    if (fOverrideUsableResidualLength)
        a.Add(QStringLiteral("UsableResidualLength"), DecimalText(fUsableResidualLength, 6));
    for (int i = 1; i <= 3; ++i)
        a.Add(IgnoreBarLengthName(i), BoolText(fIgnoreBarLength[size_t(i - 1)]));
    a.Add(QStringLiteral("IgnoreFoil"), BoolText(fIgnoreFoil));
    a.Add(QStringLiteral("IgnoreInOffer"), BoolText(fIgnoreInOffer));
    a.Add(QStringLiteral("PBZSawing"), IntToText(fPBZSawing));
    a.Add(QStringLiteral("PBZMachining"), IntToText(fPBZMachining));
    a.Add(QStringLiteral("ProcessingSite"), IntToText(fProcessingSite));
    a.Add(QStringLiteral("ProductGroup_Mime"), Mime(fProductGroup));
    a.Add(QStringLiteral("PriceType"), IntToText(fPriceType));
    a.Add(QStringLiteral("Reactivated"), BoolText(fReactivated));
    w.WriteStartElement(QStringLiteral("Entry"), a);
    for (const auto& c : fColorEntries) {
        // Colours not in stock are dropped on saving, which is why IsInStock can be written as a
        // constant true.
        if (!c->GetIsStockItem()) continue;
        TAttributeNameValueList ca;
        ca.Add(QStringLiteral("ColorKey"), KeyAttributeText(c->ColorKey));
        ca.SetIgnoreDefaultAttributeValues(true);
        ca.Add(QStringLiteral("ColorKeyMime"), Mime(c->ColorKey));
        ca.Add(QStringLiteral("ColorType"), IntToText(c->Color.art));
        const QByteArray name = c->Color.Bez().Bytes();
        if (!name.isEmpty()) ca.Add(QStringLiteral("ColorName"), Mime(name));
        ca.Add(QStringLiteral("Color"), IntToText(c->FromAmountId));
        ca.Add(QStringLiteral("ProfileComposite"), IntToText(c->ProfileComposite));
        ca.Add(QStringLiteral("IsInStock"), BoolText(true));
        w.WriteEmptyElement(QStringLiteral("ColEntry"), ca);
    }
    w.WriteEndElement();
}

// ---- file ----------------------------------------------------------------------------------

namespace {
// Adds a slash only where one is missing: data becomes data/CustKfm.xml, while data/ keeps its
// single slash. An empty path gives the bare file name.
QString CustKfmFileIn(const QString& path) {
    QString p = path;
    if (!p.isEmpty() && !p.endsWith(QLatin1Char('/')) && !p.endsWith(QLatin1Char('\\')))
        p += QLatin1Char('/');
    return p + QStringLiteral("CustKfm.xml");
}
}  // namespace

TCustomerKfmXMLFile::TCustomerKfmXMLFile(const QString& path)
    : TStammXmlBaseFile(CustKfmFileIn(path)), fFolder(path) {
    FilterAllEntries();
    SetEnableLastFilterApply(true);
    SetIsSynchronized(true);
}

// Reads from memory, so fFolder stays empty, FolderTime has no value, and no missing file is ever
// remembered.
TCustomerKfmXMLFile::TCustomerKfmXMLFile(TMemoryStream* buffer) : TStammXmlBaseFile(buffer) {
    FilterAllEntries();
    SetEnableLastFilterApply(true);
    SetIsSynchronized(true);
}

// Closed here because, once the base destructor runs, virtual calls no longer reach the overrides
// of this class.
TCustomerKfmXMLFile::~TCustomerKfmXMLFile() { CloseBeforeDestroy(); }

QString TCustomerKfmXMLFile::GetItemName() {
    return TranslateText(QStringLiteral("Eigene Artikeldaten "), 99, 206913);
}

void TCustomerKfmXMLFile::SetFilterForEntry(const IStammXmlEntryPtr& entry) {
    auto* c = dynamic_cast<TCustomerKfmEntry*>(entry.get());
    // An entry of another type is treated like an empty article number.
    ConfigureFilters(c ? DosHashShortStringToText(c->GetKey()) : QString());
}

// Takes a full article number despite the parameter name and derives the supplier key from it. A
// filter already set to that key is kept, so successive articles of one supplier share it.
void TCustomerKfmXMLFile::ConfigureFilters(const QString& aSupplier) {
    const QString key = SupplierKeyOfNumberStr(aSupplier);
    const IFilterSelectorPtr f = GetFilterKey(0);
    if (f && f->GetFilterValue() == key) return;
    SetFilterKey(0, std::make_shared<tFilterSelector>(QStringLiteral("Supplier"),
                                                      QStringLiteral("Name"), key));
}

// No value when there is no folder or its data cannot be read; a missing file is then not
// remembered.
std::optional<int64_t> TCustomerKfmXMLFile::FolderTime() const {
    TWinFileInfo info;
    if (fFolder.isEmpty() || !WinGetFileInfo(fFolder, &info)) return std::nullopt;
    return info.modifiedNs;
}

// Answers whether an earlier failed search still holds. Creating a file changes the time of its
// folder, so an unchanged time means the file is still missing. A time that can no longer be read
// differs from the remembered one and leads to a new search.
bool TCustomerKfmXMLFile::KnownMissing() {
    if (!fMissingAtFolderTime) return false;
    // While fLookOnce is above 0, one check is enough and even the folder's time is not read
    // again.
    if (fLookOnce > 0 && fLooked) return true;
    const bool missing = FolderTime() == fMissingAtFolderTime;
    fLooked = fLookOnce > 0 && missing;
    return missing;
}

ICustomerKfmEntryPtr TCustomerKfmXMLFile::FindCustomerEntry(const tStKey& key) {
    // A file read once is known to be there until it closes: no file-system search per article.
    const bool read = IsOpen() && !Analyser().NeedsReAnalyse();
    if (!read) {
        if (KnownMissing()) return nullptr;
        // The folder's time before the search: a file made during it changes the time.
        const std::optional<int64_t> folderTime = FolderTime();
        if (!FileExists()) {
            fMissingAtFolderTime = folderTime;
            fLooked = fLookOnce > 0;
            return nullptr;
        }
        fMissingAtFolderTime.reset();
    }
    ConfigureFilters(DosHashShortStringToText(key));
    auto* e = dynamic_cast<TCustomerKfmEntry*>(FindEnt(KeyAttributeText(key.View()), false).get());
    // Returned as a copy: the caller may change it freely, and the file's own entry changes only
    // through WriteCustomerEntry.
    return e ? e->cloneEntry() : nullptr;
}

// Frame for every change: creates the file if needed, opens it for writing, sets the filter for
// the key's supplier and runs body. The file is closed on both ways out, and an exception from
// body is passed on to the caller.
template <typename F>
void TCustomerKfmXMLFile::Edit(const tStKey& key, F&& body) {
    // The file is about to exist. With the old note kept, FindCustomerEntry could go on reporting
    // it as missing while fLookOnce is above 0.
    fMissingAtFolderTime.reset();
    createIfNotExists();
    OpenRw();
    try {
        ConfigureFilters(DosHashShortStringToText(key));
        body();
    } catch (...) {
        Close();
        throw;
    }
    Close();
}

void TCustomerKfmXMLFile::WriteCustomerEntry(const TCustomerKfmEntry& entry) {
    Edit(entry.GetKey(), [&] {
        const IStammXmlEntryPtr stored = FindEnt(KeyAttributeText(entry.GetKey().View()), false);
        if (stored) {
            stored->assign(entry.cloneEntry());
            // GetLastEnt refers to the entry found by FindEnt just before, so no other search may
            // come between the two calls.
            WriteEnt(GetLastEnt(), stored);
        } else {
            SortInEnt(entry.cloneEntry());
        }
    });
}

void TCustomerKfmXMLFile::DeleteCustomerEntry(const tStKey& key) {
    // Also keeps Edit from creating a file merely to delete something from it.
    if (!FindCustomerEntry(key)) return;  // nothing to save
    Edit(key, [&] {
        // Searched again because Edit has opened the file anew, and DeleteEnt needs the position
        // of this search.
        if (FindEnt(KeyAttributeText(key.View()), false)) DeleteEnt(GetLastEnt());
    });
}

int32_t TCustomerKfmXMLFile::Count() {
    if (!FileExists()) return 0;
    // An earlier lookup may have left the filter on one supplier, and the size would then cover
    // only that part.
    FilterAllEntries();
    return GetSize();
}
