/*
 * Reads and changes supplier records and their sub-colours in the two binary files. Small slot
 * helpers map a colour number to its places in the packed record, and the colour functions check
 * the number before they use them. tFileHersteller serves lookups from the file or from buffers
 * that it drops before reopening for writing, and it also reaches the customer colours that
 * GetHerstCol needs for numbers above 10000. tFileHerstellerSubcols treats the records of one
 * supplier as a pool of 100 places each, where an entry without a name is free; places are
 * addressed by record and place number, both from 1.
 */
#include "masterdata/suppliers/st_main.oldTypes.h"

#include <cstddef>
#include <cstring>

#include "foundation/Basics.h"
#include "foundation/PATHES.h"
#include "foundation/SBasics.h"
#include "foundation/text/LanguageTr.h"
#include "masterdata/suppliers/st_main.suppliers.types.h"
#include "platform/win/FileRoutines.h"
#include "storage/files/BufferedFileStream.h"
#include "storage/files/NetDialogTriggeringTask.h"
#include "storage/files/OpenArray.h"

// GetHerstCol takes customer colours from this object. While it is null, numbers above 10000 give
// an all-zero colour.
tFileHersteller* HerstFile = nullptr;

namespace {

// Where one colour's per-group fields lie (all but names, prices and the S code).
struct TColSlots {
    ShortString<15>* bezkurz = nullptr;
    ShortString<15>* ext = nullptr;
    char* rgb = nullptr;  // int32_t, unaligned in the packed record
    uint8_t* rgbvalid = nullptr;
    uint8_t* preistyp = nullptr;
    char* preisvarsLo = nullptr;  // uint16_t, unaligned
};

// The fields may be unaligned in the packed record, so they are copied out by memcpy instead of
// being read through a typed pointer.
template <typename T>
T Load(const char* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
template <typename T>
void Store(char* p, T v) {
    std::memcpy(p, &v, sizeof v);
}

// The slot helpers for names, codes and group fields do not check the number themselves; their
// callers must have passed this test first.
bool IsColorNumber(int32_t n) { return n >= 1 && n <= kHerstellerColorCount; }

// Reading goes through the same map; nothing is written through a const record.
TColSlots Slots(const tStHersteller& cr, int32_t n) {
    auto& r = const_cast<tStHersteller&>(cr);
    char* base = reinterpret_cast<char*>(&r);
    TColSlots s;
    // Takes the start of each array of a group and the index in it. The RGB values and variant
    // words come as byte offsets, hence the factors 4 and 2: colour 120 has index 19, so its RGB
    // lies 76 bytes and its variant word 38 bytes into their arrays.
    auto take = [&](ShortString<15>* bk, ShortString<15>* ex, size_t rgb, uint8_t* valid,
                    uint8_t* pt, size_t pv, int32_t i) {
        // The values are assigned by position and must follow the order of the fields in
        // TColSlots.
        s = {bk + i,    ex + i, base + rgb + 4 * size_t(i),
             valid + i, pt + i, base + pv + 2 * size_t(i)};
    };
    // The arrays for 1 to 60 and 61 to 100 of price type and variant low word lie back to
    // back, which the record's layout relies on.
    if (n <= 60)
        take(r.colbezkurz, r.colext, offsetof(tStHersteller, colrgb), r.colrgbvalid, r.colpreistyp,
             offsetof(tStHersteller, fColpreisvarsLoWord), n - 1);
    else if (n <= 100)
        take(r.colbezkurz61, r.colext61, offsetof(tStHersteller, colrgb61), r.colrgbvalid61,
             r.colpreistyp61, offsetof(tStHersteller, fColpreisvars61LoWord), n - 61);
    else if (n <= 150)
        take(r.colbezkurz101, r.colext101, offsetof(tStHersteller, colrgb101), r.colrgbvalid101,
             r.colpreistyp101, offsetof(tStHersteller, fColpreisvars101LoWord), n - 101);
    else if (n <= 200)
        take(r.colbezkurz151, r.colext151, offsetof(tStHersteller, colrgb151), r.colrgbvalid151,
             r.colpreistyp151, offsetof(tStHersteller, fColpreisvars151LoWord), n - 151);
    else
        take(r.colbezkurz201, r.colext201, offsetof(tStHersteller, colrgb201), r.colrgbvalid201,
             r.colpreistyp201, offsetof(tStHersteller, fColpreisvars201LoWord), n - 201);
    return s;
}

// Names have a split at 10 that the other group fields lack: colour 42 is colbez11[31]. A number
// that is too high would fall through to the last group, and 0 would point before the first.
tHerstColBez* BezSlot(const tStHersteller& cr, int32_t n) {
    auto& r = const_cast<tStHersteller&>(cr);
    if (n <= 10) return &r.colbez[n - 1];
    if (n <= 60) return &r.colbez11[n - 11];
    if (n <= 100) return &r.colbez61[n - 61];
    if (n <= 150) return &r.colbez101[n - 101];
    if (n <= 200) return &r.colbez151[n - 151];
    return &r.colbez201[n - 201];
}

// The first array covers 1 to 150 in one piece, so colour 120 is element 119; colour 180 is
// element 29 of the second.
uint8_t* CodeSLowSlot(const tStHersteller& cr, int32_t n) {
    auto& r = const_cast<tStHersteller&>(cr);
    if (n <= 150) return &r.fColCodeSLoByte[n - 1];
    if (n <= 200) return &r.fColCodes151LoByte[n - 151];
    return &r.fColCodes201LoByte[n - 201];
}

// Codes i, i2 and a keep their low byte in the name record of the colour. Null stands for an
// unknown code type.
uint8_t* CodeLowSlot(const tStHersteller& r, int32_t codeType, int32_t n) {
    switch (codeType) {
        case kColCodeS:
            return CodeSLowSlot(r, n);
        case kColCodeI:
            return &BezSlot(r, n)->fcodeiLoByte;
        case kColCodeI2:
            return &BezSlot(r, n)->fcodei2LoByte;
        case kColCodeA:
            return &BezSlot(r, n)->fcodeaLoByte;
        default:
            return nullptr;
    }
}

// Has to match the size of fColCodeHiByteArray: the searches and the shift in SetHerstColCode run
// up to it.
constexpr int kHiBytePlaces = 125;

// The used place holding (type, colour), or -1; used places come first.
int FindHiBytePlace(const tStHersteller& r, int32_t codeType, int32_t n) {
    for (int i = 0; i < kHiBytePlaces; ++i) {
        const tHerstColCodeHiByte& p = r.fColCodeHiByteArray[i];
        // Relies on the table having no gaps, which SetHerstColCode ensures when it removes an
        // entry.
        if (p.codeType == 0) return -1;
        const int16_t colnr = p.colnr;
        if (p.codeType == codeType && colnr == n) return i;
    }
    return -1;
}

int FirstFreeHiBytePlace(const tStHersteller& r) {
    for (int i = 0; i < kHiBytePlaces; ++i)
        if (r.fColCodeHiByteArray[i].codeType == 0) return i;
    return -1;
}

// Prices exist for colours 1 to 60 only. Unlike the other slot helpers this one accepts any number
// and answers null where there is no price.
TStHerstColPreis* PriceSlot(const tStHersteller& cr, int32_t n) {
    auto& r = const_cast<tStHersteller&>(cr);
    if (n >= 1 && n <= 10) return &r.colpreise[n - 1];
    if (n >= 11 && n <= 60) return &r.colpreise11[n - 11];
    return nullptr;
}

bool IsVariant(int32_t v) { return v >= 0 && v <= kHerstellerLastPriceVariant; }

// The first up to 3 bytes of a search text, as the record keys hold them.
tStHerstKey SupplierSearchKey(const QString& key) {
    // This key is replaced as a whole before the cut to 3 bytes, so that it finds the record of
    // the independent supplier.
    if (key == QLatin1String("HUD")) return IndependentSupplierKey();
    return tStHerstKey(Utf8Cut(key, 3));
}

QString QuotedKey(const QString& key) { return QLatin1Char('"') + key + QLatin1Char('"'); }

// The trailing space is needed: the error texts append the quoted key directly, as in Hersteller
// "ABC".
const QString kHerstellerText = QStringLiteral("Hersteller ");

// Both sides are normalised the same way, so case and padding do not separate records of one
// supplier.
bool SameSupplier(const tStHerstellerSubcols& r, const tStHerstKey& supplier) {
    return UpperTrimDos(r.Name.View()) == UpperTrimDos(supplier.View());
}

// The name alone decides. An entry that has a colour value but no name counts as free, and
// AddSubColor may overwrite it.
bool IsFree(const TStHerstellerSubCol& c) { return c.o.Bez().IsEmpty(); }

// Stricter than IsFree: an entry without a name but with other data is not all zero.
bool IsAllZero(const TStHerstellerSubCol& c) {
    static const TStHerstellerSubCol zero{};
    return std::memcmp(&c, &zero, sizeof c) == 0;
}

}  // namespace

// ---- colour view ---------------------------------------------------------------------------

tHerstColBez GetHerstColBez(const tStHersteller& r, int32_t colnr) {
    if (!IsColorNumber(colnr)) {
        ReportError(QStringLiteral("TStHersteller.GetHerstColBez"),
                    QStringLiteral("TStHersteller.GetHerstColBez: Color index (") +
                        QString::number(colnr) + QStringLiteral(") out of bounds."));
        return tHerstColBez{};
    }
    // Returned by value, so changes to the result do not reach the record; use SetHerstColBez for
    // that.
    return *BezSlot(r, colnr);
}

// Replaces the whole name record, including the low bytes of the codes i, i2 and a that it
// contains. Their high bytes in the shared table stay as they are. A number out of range is
// ignored without a report.
void SetHerstColBez(tStHersteller& r, int32_t colnr, const tHerstColBez& bez) {
    if (IsColorNumber(colnr)) *BezSlot(r, colnr) = bez;
}

// Joins the low byte at the colour with the high byte from the shared table, where a missing entry
// stands for 0: 0x06 and 0x02 give 0x0206.
int16_t GetHerstColCode(const tStHersteller& r, int32_t codeType, int32_t colnr) {
    if (!IsColorNumber(colnr)) return 0;
    const uint8_t* low = CodeLowSlot(r, codeType, colnr);
    if (!low) return 0;
    const int place = FindHiBytePlace(r, codeType, colnr);
    const uint8_t hi = place >= 0 ? r.fColCodeHiByteArray[place].hiByte : 0;
    return int16_t(uint16_t(hi) << 8 | *low);
}

void SetHerstColCode(tStHersteller& r, int32_t codeType, int32_t colnr, int16_t code) {
    if (!IsColorNumber(colnr)) return;
    uint8_t* low = CodeLowSlot(r, codeType, colnr);
    if (!low) return;
    *low = uint8_t(uint16_t(code) & 0xFF);
    const uint8_t hi = uint8_t(uint16_t(code) >> 8);
    int place = FindHiBytePlace(r, codeType, colnr);
    // A high byte of 0 is expressed by having no entry, which saves places in the table.
    if (hi == 0) {
        if (place < 0) return;
        // Closes the gap, because FindHiBytePlace stops at the first free place. Removing place 1
        // moves the 123 entries behind it; removing the last place moves none. The ranges overlap,
        // so memcpy would not do.
        std::memmove(&r.fColCodeHiByteArray[place], &r.fColCodeHiByteArray[place + 1],
                     sizeof(tHerstColCodeHiByte) * size_t(kHiBytePlaces - 1 - place));
        // After the shift the last place still holds its old entry and has to be freed.
        r.fColCodeHiByteArray[kHiBytePlaces - 1] = tHerstColCodeHiByte{};
        return;
    }
    // A new place is taken only if the pair has none yet, so no pair appears twice in the table.
    if (place < 0) place = FirstFreeHiBytePlace(r);
    if (place < 0) {
        ReportError(QStringLiteral("TStHersteller.SetColCode"),
                    QStringLiteral("No free position found for color code."));
        return;
    }
    tHerstColCodeHiByte& p = r.fColCodeHiByteArray[place];
    p.codeType = uint8_t(codeType);
    p.colnr = int16_t(colnr);
    p.hiByte = hi;
}

// The set is split into two 16-bit words: 0x0003 above and 0x0005 below give 0x30005. Colours
// above 200 have the low word only.
uint32_t GetHerstColPreisVars(const tStHersteller& r, int32_t colnr) {
    if (!IsColorNumber(colnr)) return 0;
    const uint32_t lo = Load<uint16_t>(Slots(r, colnr).preisvarsLo);
    const uint32_t hi = colnr <= 200 ? r.fColPreisVarsHiWord[colnr - 1] : 0;
    return hi << 16 | lo;
}

void SetHerstColPreisVars(tStHersteller& r, int32_t colnr, uint32_t vars) {
    if (!IsColorNumber(colnr)) return;
    Store<uint16_t>(Slots(r, colnr).preisvarsLo, uint16_t(vars & 0xFFFF));
    // Above 200 there is no room for the upper 16 bits, and they are dropped.
    if (colnr <= 200) r.fColPreisVarsHiWord[colnr - 1] = uint16_t(vars >> 16);
}

tHerstCol GetHerstCol(const tStHersteller& r, int32_t colnr) {
    tHerstCol c;
    // Callers get this zeroed record for numbers without a colour, and fields not filled below,
    // such as the prices above 60, stay 0.
    std::memset(static_cast<void*>(&c), 0, sizeof c);
    if (colnr > 10000) {
        // Customer colours are not part of the record. They are looked up by the record's own key,
        // and c stays zero if there is no file object or no such colour.
        if (HerstFile)
            if (const ICustomerSupplierColorPtr cc =
                    HerstFile->GetCustomerSuppliercolor(r.HKey, colnr))
                c = cc->GetRecord();
        return c;
    }
    // Colour 1 has places in the arrays but is not treated as a supplier colour, so it reads as
    // zero.
    if (colnr < 2 || colnr > kHerstellerColorCount) return c;
    c.colnr = colnr;
    // The kind code is always the number plus 100, so it need not be stored: colour 5 gives 105.
    c.oberfl.art = int16_t(colnr + 100);
    c.codeS = GetHerstColCode(r, kColCodeS, colnr);
    c.codei = GetHerstColCode(r, kColCodeI, colnr);
    c.codei2 = GetHerstColCode(r, kColCodeI2, colnr);
    c.codea = GetHerstColCode(r, kColCodeA, colnr);
    c.preisvars = GetHerstColPreisVars(r, colnr);
    const tHerstColBez bez = *BezSlot(r, colnr);
    c.bez = bez.bez;
    c.typ = bez.typ;
    const TColSlots s = Slots(r, colnr);
    c.bezkurz = ShortString<30>(s.bezkurz->View());
    c.ext = *s.ext;
    c.colrgb = Load<int32_t>(s.rgb);
    c.colrgbvalid = *s.rgbvalid != 0;
    c.preistyp = *s.preistyp;
    if (const TStHerstColPreis* p = PriceSlot(r, colnr)) c.preise = *p;
    return c;
}

// The counterpart of GetHerstCol for 2 and up to the last colour number. Number and kind code in
// col are ignored, as they follow from the position.
void SetHerstCol(tStHersteller& r, int32_t colnr, const tHerstCol& col) {
    if (colnr < 2 || colnr > kHerstellerColorCount) return;
    SetHerstColCode(r, kColCodeS, colnr, col.codeS);
    SetHerstColCode(r, kColCodeI, colnr, col.codei);
    SetHerstColCode(r, kColCodeI2, colnr, col.codei2);
    SetHerstColCode(r, kColCodeA, colnr, col.codea);
    SetHerstColPreisVars(r, colnr, uint32_t(col.preisvars));
    // Just name and type are set, not the whole name record: it also holds code low bytes that
    // SetHerstColCode has written above.
    tHerstColBez* bez = BezSlot(r, colnr);
    bez->bez = col.bez;
    bez->typ = col.typ;
    const TColSlots s = Slots(r, colnr);
    *s.bezkurz = ShortString<15>(col.bezkurz.View());
    *s.ext = col.ext;
    Store<int32_t>(s.rgb, col.colrgb);
    *s.rgbvalid = col.colrgbvalid ? 1 : 0;
    *s.preistyp = col.preistyp;
    // From colour 61 on there is no slot, and the prices in col are not kept.
    if (TStHerstColPreis* p = PriceSlot(r, colnr)) *p = col.preise;
}

// The second array continues at variant 16, so variant 20 is its element 4. Unknown variants read
// as 0.
int32_t GetHerstPreisVer(const tStHersteller& r, int32_t v) {
    if (!IsVariant(v)) return 0;
    return v <= 15 ? r.fPreisVer[v] : r.fPreisVer16[v - 16];
}

void SetHerstPreisVer(tStHersteller& r, int32_t v, int32_t value) {
    if (!IsVariant(v)) return;
    if (v <= 15)
        r.fPreisVer[v] = value;
    else
        r.fPreisVer16[v - 16] = value;
}

double GetHerstPreisstand(const tStHersteller& r, int32_t v) {
    if (!IsVariant(v)) return 0;
    return v <= 15 ? r.fPreisstand[v] : r.fPreisstand16[v - 16];
}

void SetHerstPreisstand(tStHersteller& r, int32_t v, double value) {
    if (!IsVariant(v)) return;
    if (v <= 15)
        r.fPreisstand[v] = value;
    else
        r.fPreisstand16[v - 16] = value;
}

// Versions and dates are cleared together so that they stay in step. A negative start counts as 0;
// a start beyond the last variant does nothing.
void ClearHerstPriceDataFrom(tStHersteller& r, int32_t variant) {
    for (int32_t v = std::max(variant, 0); v <= kHerstellerLastPriceVariant; ++v) {
        SetHerstPreisVer(r, v, 0);
        SetHerstPreisstand(r, v, 0);
    }
}

// The stored flag means "not available" and starts at variant 1, so variant 30 is element 29.
// Variant 0 and numbers out of range have no flag and count as available.
bool GetFreieProfilfarbenVerfuegbar(const tStHersteller& r, int32_t v) {
    if (v < 1 || v > kHerstellerLastPriceVariant) return true;
    return !r.fPreisvarFreieProfilfarbenNichtVerfuegbar[v - 1];
}

// Stores the negated value; variant 0 is ignored because it has no flag.
void SetFreieProfilfarbenVerfuegbar(tStHersteller& r, int32_t v, bool available) {
    if (v < 1 || v > kHerstellerLastPriceVariant) return;
    r.fPreisvarFreieProfilfarbenNichtVerfuegbar[v - 1] = available ? 0 : 1;
}

// Zero flags make the colours available again for each variant that has a flag.
void ClearFreieProfilfarbenNichtVerfuegbar(tStHersteller& r) {
    std::memset(r.fPreisvarFreieProfilfarbenNichtVerfuegbar, 0,
                sizeof r.fPreisvarFreieProfilfarbenNichtVerfuegbar);
}

QString THerstellerSubColList::ToString() const {
    QStringList names;
    for (const TStHerstellerSubCol& c : *this) names << StoredShortStringToText(c.o.Bez());
    return names.join(QStringLiteral(", "));
}

// ---- "HERST80.DAT" -------------------------------------------------------------------------

tFileHersteller::tFileHersteller(const QString& path)
    : tStammFile(path, QStringLiteral("HERST80.DAT"), kHerstellerRecordSize) {
    AddOldFormat(QStringLiteral("HERST30.DAT"), 12330, QStringLiteral("tStHersteller42"));
    AddOldFormat(QStringLiteral("HERST50.DAT"), 22330, QStringLiteral("tStHersteller51"));
    AddOldFormat(QStringLiteral("HERST60.DAT"), 31963, QStringLiteral("tStHersteller60"));
}

tFileHersteller::~tFileHersteller() {
    // The global pointer is cleared only if it refers to this object; another file object
    // registered in the meantime stays in use.
    if (HerstFile == this) HerstFile = nullptr;
}

// Pointers from FindEntBuf and references from GetCustomerSupplierColorList become invalid here.
// clear keeps the capacity, so shrink_to_fit asks for the memory of the large records to be
// released.
void tFileHersteller::DropBuffers() {
    fbuf.clear();
    fbuf.shrink_to_fit();
    fbufFilled = false;
    fCustomerColorList.reset();
}

// The buffered records come from the old path and must not answer searches for the new one.
void tFileHersteller::ReInit(const QString& path) {
    DropBuffers();
    tStammFile::ReInit(path);
}

// Records may change once the file is open for writing, so the next FindEntBuf has to read them
// again.
void tFileHersteller::OpenRW() {
    DropBuffers();
    tStammFile::OpenRW();
}

// The buffers are dropped before the attempt, so they are gone even if opening fails; the next
// search fills them again.
bool tFileHersteller::TryOpenRW() {
    DropBuffers();
    return tStammFile::TryOpenRW();
}

void tFileHersteller::GetPrimary(const void* record, TShortString& key) {
    key = static_cast<const tStHersteller*>(record)->HKey.Bytes();
}

void tFileHersteller::GetHersteller(const void* record, tStHerstKey& supplierKey) {
    supplierKey = static_cast<const tStHersteller*>(record)->HKey;
}

bool tFileHersteller::GetVCSRec(const void* record, tVCSRec& vcs) {
    vcs = static_cast<const tStHersteller*>(record)->VCS;
    return true;
}

void tFileHersteller::SetVCSRec(void* record, const tVCSRec& vcs) {
    static_cast<tStHersteller*>(record)->VCS = vcs;
}

QString tFileHersteller::GetEntStr(const void* record) {
    const auto* r = static_cast<const tStHersteller*>(record);
    return StoredShortStringToText(r->HKey) + QStringLiteral(" / ") +
           StoredShortStringToText(r->Bezeichnung);
}

void tFileHersteller::GetEntInfo(const void* record, TStEntInfo& info) {
    const auto* r = static_cast<const tStHersteller*>(record);
    // The reset keeps values of an earlier record from surviving in fields that are not set here.
    info = TStEntInfo();
    info.fields = kEntInfoDescription;
    info.nummer = r->HKey.Bytes();
    info.lengthnummer = r->HKey.Length();
    info.herst = r->HKey;
    info.description = StoredShortStringToText(r->HKey);
}

QString tFileHersteller::GetItemName() { return TranslateText(kHerstellerText, 5, 46167); }

// cedatsup.xml lies beside the data file and belongs to the copy. It is optional, and it is copied
// only after the main file succeeded, so that the first error is not overwritten.
void tFileHersteller::CopyTo(const QString& folder, uint32_t& errorCode, QString& info) {
    errorCode = 0;
    tStammFile::CopyTo(folder, errorCode, info);
    const QString extra =
        CombinePath(ExtractDirPart(GetFileName()), QStringLiteral("cedatsup.xml"));
    if (errorCode == 0 && FileExistsEx(extra)) {
        QString extraInfo;
        CopyFilePlain(extra, CombinePath(folder, QStringLiteral("cedatsup.xml")), errorCode,
                      extraInfo);
    }
}

void tFileHersteller::CopyToNet(const QString& folder) {
    tStammFile::CopyToNet(folder);
    const QString extra =
        CombinePath(ExtractDirPart(GetFileName()), QStringLiteral("cedatsup.xml"));
    if (FileExistsEx(extra))
        CopyFileNet(extra, CombinePath(folder, QStringLiteral("cedatsup.xml")));
}

const tStHersteller* tFileHersteller::FindEnt(const QString& key, bool notFoundError) {
    tStHersteller search;
    // The search record carries nothing but the key; the zeroing gives the remaining fields a
    // defined content.
    std::memset(static_cast<void*>(&search), 0, sizeof search);
    search.HKey = SupplierSearchKey(key);
    // The base is asked not to raise the error itself, so that the message below can name the
    // supplier as the caller wrote it.
    const void* p = tStammFile::FindEnt(&search, false);
    if (!p && notFoundError) RaiseFindEntFatal(kHerstellerText + QuotedKey(key), &search);
    return static_cast<const tStHersteller*>(p);
}

// Searches a copy of the whole file that is read on first use. The pointer refers into that copy
// and stays valid until DropBuffers.
const tStHersteller* tFileHersteller::FindEntBuf(const QString& key, bool notFoundError) {
    const tStHerstKey k = SupplierSearchKey(key);
    {
        // The inner block limits the life of the barrier to the check and the filling.
        const ISyncBarrierPtr barrier = GetSyncBarrier();
        if (!fbufFilled) {
            // Also set when the file does not exist, so that an absent file is not checked again
            // on each search.
            fbufFilled = true;
            if (Exist()) {
                const int32_t n = GetSize();
                // Sized once before reading: each record is read straight into its element, and
                // none is moved later. A negative size counts as 0.
                fbuf.resize(size_t(std::max(n, 0)));
                for (int32_t i = 1; i <= n; ++i) tStammFile::ReadEnt(i, &fbuf[size_t(i - 1)]);
                Close();
            }
        }
    }
    // Goes through in file order, so the first of several records with the same key wins.
    for (const tStHersteller& r : fbuf)
        if (CompareSearchKey(r.HKey.Bytes(), k.Bytes()) == 0) return &r;
    if (notFoundError) {
        // The fatal error takes a record as well as the text, so one is built with just the key.
        tStHersteller search;
        std::memset(static_cast<void*>(&search), 0, sizeof search);
        search.HKey = k;
        RaiseFindEntFatal(kHerstellerText + QuotedKey(key), &search);
    }
    return nullptr;
}

bool tFileHersteller::GetColourExt(const QString& supplierKey, int32_t colnr, QByteArray& ext) {
    const tStHersteller* r = FindEntBuf(supplierKey, false);
    if (!r) return false;
    // An unknown colour of a known supplier still gives true, with an empty extension.
    ext = GetHerstCol(*r, colnr).ext.Bytes();
    return true;
}

// Buffers the sub-colour records of one supplier at a time; a different key replaces them. The
// kind code is compared as it is, so sub-colours of main colour 5 are requested with 105, unlike
// in GetSubColorListByMainColor, which adds the 100.
THerstellerSubColList tFileHersteller::FindSubColsBuf(const tStHerstKey& key, int16_t kindCode,
                                                      tFileHerstellerSubcols* subcols) {
    if (!fsubcolbufFilled || !(SubColBufHerst == key)) {
        fsubcolbuf.clear();
        if (subcols && subcols->Exist()) {
            const int32_t n = subcols->GetSize();
            tStHerstellerSubcols r;
            for (int32_t i = 1; i <= n; ++i) {
                subcols->ReadEnt(i, r);
                if (SameSupplier(r, key)) fsubcolbuf.push_back(r);
            }
        }
        SubColBufHerst = key;
        fsubcolbufFilled = true;
    }
    THerstellerSubColList list;
    for (const tStHerstellerSubcols& r : fsubcolbuf)
        for (const TStHerstellerSubCol& c : r.subcols)
            if (c.o.art == kindCode) list.push_back(c);
    return list;
}

// For VIJ the key is shown as the record in the file spells it. Other keys, and VIJ without a
// record, are converted as given.
QString tFileHersteller::GetSupplierKeyForDisplay(const tStHerstKey& key) {
    if (key == QByteArrayView("VIJ"))
        if (const tStHersteller* r = FindEnt(StoredShortStringToText(key), false))
            return StoredShortStringToText(r->HKey);
    return StoredShortStringToText(key);
}

TShortString tFileHersteller::GetSupplierKeyForDisplayAsShortString(const tStHerstKey& key) {
    // A short string has a single length byte and so holds at most 255 bytes.
    return TShortString(Utf8Cut(GetSupplierKeyForDisplay(key), 255));
}

// There is one list, created on first use and then switched to the requested supplier. A reference
// kept from an earlier call therefore shows the colours of the supplier asked for last.
TCustomerSupplierColorList& tFileHersteller::GetCustomerSupplierColorList(const tStHerstKey& key) {
    if (!fCustomerColorList)
        fCustomerColorList = std::make_unique<TCustomerSupplierColorList>(key);
    else
        fCustomerColorList->SetSupplierKey(key);
    return *fCustomerColorList;
}

ICustomerSupplierColorPtr tFileHersteller::GetCustomerSuppliercolor(const tStHerstKey& key,
                                                                    int32_t colnr) {
    return GetCustomerSupplierColorList(key).findColor(colnr);
}

// ---- "HERSBCOL.DAT" ------------------------------------------------------------------------

tFileHerstellerSubcols::tFileHerstellerSubcols(const QString& path)
    : tStammFile(path, QStringLiteral("HERSBCOL.DAT"), kHerstellerSubcolsRecordSize) {
    SearchFirst = true;
}

void tFileHerstellerSubcols::GetPrimary(const void* record, TShortString& key) {
    key = static_cast<const tStHerstellerSubcols*>(record)->Name.Bytes();
}

QString tFileHerstellerSubcols::GetEntStr(const void* record) {
    return StoredShortStringToText(static_cast<const tStHerstellerSubcols*>(record)->Name);
}

void tFileHerstellerSubcols::GetEntInfo(const void* record, TStEntInfo& info) {
    const auto* r = static_cast<const tStHerstellerSubcols*>(record);
    info = TStEntInfo();
    info.fields = kEntInfoDescription;
    info.nummer = r->Name.Bytes();
    info.lengthnummer = r->Name.Length();
    info.herst = tStHerstKey(r->Name.View());
    info.description = StoredShortStringToText(r->Name);
}

QString tFileHerstellerSubcols::GetItemName() {
    return TranslateText(QStringLiteral("HerstellerSubcols "), 5, 47341);
}

const tStHerstellerSubcols* tFileHerstellerSubcols::FindEnt(const QByteArray& key,
                                                            bool notFoundError) {
    tStHerstellerSubcols search;
    std::memset(static_cast<void*>(&search), 0, sizeof search);
    search.Name = key;
    // As in the supplier file, the base stays silent so that the message can show the key in its
    // display form.
    const void* p = tStammFile::FindEnt(&search, false);
    if (!p && notFoundError)
        RaiseFindEntFatal(QStringLiteral("Hersteller subcol ") +
                              QuotedKey(SupplierKeyForDisplay(tStHerstKey(search.Name.View()))),
                          &search);
    return static_cast<const tStHerstellerSubcols*>(p);
}

// Reads the file afresh on each call. After a match it goes on, because AddSubColor starts a
// further record for a supplier whose places are used up.
THerstellerSubColList tFileHerstellerSubcols::GetSubColorListByMainColor(
    const tStHerstKey& supplier, int32_t mainColor) {
    THerstellerSubColList list;
    if (!Exist()) return list;
    const int32_t n = GetSize();
    tStHerstellerSubcols r;
    for (int32_t i = 1; i <= n; ++i) {
        ReadEnt(i, r);
        if (!SameSupplier(r, supplier)) continue;
        for (const TStHerstellerSubCol& c : r.subcols)
            if (c.o.art == mainColor + 100 && !IsAllZero(c)) list.push_back(c);
    }
    return list;
}

// Takes the first free place in any record of the supplier and adds a new record if there is none.
// The result can be passed to ReadSubColor or DeleteSubColor: index 3 in the second record comes
// back as {2, 4}.
TSubColorPositionInFile tFileHerstellerSubcols::AddSubColor(const TStHerstellerSubCol& subColor,
                                                            const tStHerstKey& supplier) {
    const int32_t n = GetSize();
    tStHerstellerSubcols r;
    for (int32_t i = 1; i <= n; ++i) {
        ReadEnt(i, r);
        if (!SameSupplier(r, supplier)) continue;
        for (int32_t place = 0; place < 100; ++place)
            if (IsFree(r.subcols[place])) {
                r.subcols[place] = subColor;
                WriteEnt(i, r);
                return {i, place + 1};
            }
    }
    // r still holds the last record read. Without the zeroing its sub-colours would be carried
    // into the new record; with it the other 99 places are free.
    std::memset(static_cast<void*>(&r), 0, sizeof r);
    r.Name = supplier.View();
    r.subcols[0] = subColor;
    // The record goes to its sorted position, so its number is known only from this result.
    const int32_t at = SortinEnt(r);
    return {at, 1};
}

// A position outside the file or outside 1 to 100 gives an all-zero sub-colour, and so does the
// {0, 0} that GetSubColorPosition returns when nothing is found.
TStHerstellerSubCol tFileHerstellerSubcols::ReadSubColor(const TSubColorPositionInFile& pos) {
    TStHerstellerSubCol c{};
    if (pos.IndexSubColorList < 1 || pos.IndexSubColorList > GetSize() || pos.IndexSubColor < 1 ||
        pos.IndexSubColor > 100)
        return c;
    tStHerstellerSubcols r;
    ReadEnt(pos.IndexSubColorList, r);
    return r.subcols[pos.IndexSubColor - 1];
}

// Returns the first sub-colour with this name, ignoring case, or an all-zero one. Free places are
// skipped, so an empty description does not match them.
TStHerstellerSubCol tFileHerstellerSubcols::GetSubColor(const QString& description,
                                                        const tStHerstKey& supplier) {
    if (!Exist()) return {};
    const int32_t n = GetSize();
    tStHerstellerSubcols r;
    for (int32_t i = 1; i <= n; ++i) {
        ReadEnt(i, r);
        if (!SameSupplier(r, supplier)) continue;
        for (const TStHerstellerSubCol& c : r.subcols)
            if (!IsFree(c) &&
                StoredShortStringToText(c.o.Bez()).compare(description, Qt::CaseInsensitive) == 0)
                return c;
    }
    return {};
}

// Compares all bytes, not just the name: a sub-colour that differs in its colour value is not
// found. Of identical entries the first counts.
TSubColorPositionInFile tFileHerstellerSubcols::GetSubColorPosition(
    const TStHerstellerSubCol& subColor, const tStHerstKey& supplier) {
    if (!Exist()) return {0, 0};
    const int32_t n = GetSize();
    tStHerstellerSubcols r;
    for (int32_t i = 1; i <= n; ++i) {
        ReadEnt(i, r);
        if (!SameSupplier(r, supplier)) continue;
        for (int32_t place = 0; place < 100; ++place)
            if (std::memcmp(&r.subcols[place], &subColor, sizeof subColor) == 0)
                return {i, place + 1};
    }
    return {0, 0};
}

TStHerstellerSubCol tFileHerstellerSubcols::ExtractSubColor(const TSubColorPositionInFile& pos) {
    // Has to be read before the deletion, which blanks the place and may remove the whole record.
    const TStHerstellerSubCol c = ReadSubColor(pos);
    DeleteSubColor(pos);
    return c;
}

void tFileHerstellerSubcols::DeleteSubColor(const TSubColorPositionInFile& pos) {
    if (pos.IndexSubColorList < 1 || pos.IndexSubColorList > GetSize() || pos.IndexSubColor < 1 ||
        pos.IndexSubColor > 100)
        return;
    tStHerstellerSubcols r;
    ReadEnt(pos.IndexSubColorList, r);
    // The place is blanked and the others are not moved up, so positions of the remaining
    // sub-colours in this record stay valid.
    r.subcols[pos.IndexSubColor - 1] = TStHerstellerSubCol{};
    WriteEnt(pos.IndexSubColorList, r);
    // A record without any named sub-colour is removed instead of being kept empty.
    if (!ColorListContainsSubColors(r)) DeleteEnt(pos.IndexSubColorList);
}

void tFileHerstellerSubcols::DeleteSubColor(const TStHerstellerSubCol& subColor,
                                            const tStHerstKey& supplier) {
    const TSubColorPositionInFile pos = GetSubColorPosition(subColor, supplier);
    // Record number 0 means that no identical sub-colour exists, and nothing is deleted.
    if (pos.IndexSubColorList > 0) DeleteSubColor(pos);
}

// Uses the same test as AddSubColor, so a record counts as empty exactly when all its places could
// be filled again.
bool tFileHerstellerSubcols::ColorListContainsSubColors(const tStHerstellerSubcols& record) {
    for (const TStHerstellerSubCol& c : record.subcols)
        if (!IsFree(c)) return true;
    return false;
}
