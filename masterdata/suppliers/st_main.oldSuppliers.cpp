/*
 * Gives access to single colours inside a packed supplier record and reads the binary supplier and
 * sub-colour files. PlaceOf turns a colour number into pointers to the array elements that belong
 * to it; GetHerstCol gathers a whole colour through them and SetHerstCol spreads one back. Colour
 * codes are split: the low byte lies with the colour, a non-zero high byte in a table shared by
 * the whole record, so codes must go through GetColCode and SetColCode. The file classes look
 * records up by supplier key, and tFileHersteller does so in a copy in memory that is dropped
 * before the file is opened for writing or moved to another path.
 */
#include "masterdata/suppliers/st_main.oldSuppliers.h"

#include <cstring>

#include "foundation/Basics.h"
#include "foundation/SBasics.h"
#include "storage/files/OpenArray.h"

// While no function is assigned, GetHerstCol answers numbers above 10000 with an all-zero colour.
TOldCustomerColour OldCustomerSupplierColour;

namespace {

// Where the fields of one colour lie: element `i` of the arrays of its group.
struct Place {
    const tHerstColBez* bez = nullptr;
    const tStColKey15* bezkurz = nullptr;
    const tStColKey15* ext = nullptr;
    const int32_t* rgb = nullptr;
    const uint8_t* rgbvalid = nullptr;
    const uint8_t* preistyp = nullptr;
    const uint16_t* loWord = nullptr;
    const uint8_t* sLoByte = nullptr;
    const TStHerstColPreis* preise = nullptr;  // colours 1 to 60 only
    const uint16_t* hiWord = nullptr;          // colours 1 to 200 only
};

// Each group counts from its own first colour, and the groups differ from field to field. Colour
// 42 has its name in colbez11[31] and its prices in colpreise11[31], but its extension in
// colext[41], because that array runs from 1 to 60 without a break.
Place PlaceOf(const tStHersteller& h, int n) {
    Place p;
    // Outside 1 to 500 every pointer stays null. Callers must either test the pointer they need or
    // check the number first.
    if (n < 1 || n > kOldSupplierColours) return p;
    if (n <= 10)
        p.bez = &h.colbez[n - 1];
    else if (n <= 60)
        p.bez = &h.colbez11[n - 11];
    if (n <= 60) {
        p.preise = n <= 10 ? &h.colpreise[n - 1] : &h.colpreise11[n - 11];
        p.bezkurz = &h.colbezkurz[n - 1];
        p.ext = &h.colext[n - 1];
        p.rgb = &h.colrgb[n - 1];
        p.rgbvalid = &h.colrgbvalid[n - 1];
    } else if (n <= 100) {
        p.bez = &h.colbez61[n - 61];
        p.bezkurz = &h.colbezkurz61[n - 61];
        p.ext = &h.colext61[n - 61];
        p.rgb = &h.colrgb61[n - 61];
        p.rgbvalid = &h.colrgbvalid61[n - 61];
    } else if (n <= 150) {
        p.bez = &h.colbez101[n - 101];
        p.bezkurz = &h.colbezkurz101[n - 101];
        p.ext = &h.colext101[n - 101];
        p.rgb = &h.colrgb101[n - 101];
        p.rgbvalid = &h.colrgbvalid101[n - 101];
        p.preistyp = &h.colpreistyp101[n - 101];
        p.loWord = &h.fColpreisvars101LoWord[n - 101];
    } else if (n <= 200) {
        p.bez = &h.colbez151[n - 151];
        p.bezkurz = &h.colbezkurz151[n - 151];
        p.ext = &h.colext151[n - 151];
        p.rgb = &h.colrgb151[n - 151];
        p.rgbvalid = &h.colrgbvalid151[n - 151];
        p.preistyp = &h.colpreistyp151[n - 151];
        p.loWord = &h.fColpreisvars151LoWord[n - 151];
    } else {
        p.bez = &h.colbez201[n - 201];
        p.bezkurz = &h.colbezkurz201[n - 201];
        p.ext = &h.colext201[n - 201];
        p.rgb = &h.colrgb201[n - 201];
        p.rgbvalid = &h.colrgbvalid201[n - 201];
        p.preistyp = &h.colpreistyp201[n - 201];
        p.loWord = &h.fColpreisvars201LoWord[n - 201];
    }
    // The price types and low words of 1 to 60 and 61 to 100 lie back to back: one array.
    if (n <= 100) {
        // Colour 65 gives offset 64, which is 60 elements of colpreistyp plus element 4 of
        // colpreistyp61. Moving or resizing one of these arrays in the record would break this.
        p.preistyp = &h.colpreistyp[0] + (n - 1);
        p.loWord = &h.fColpreisvarsLoWord[0] + (n - 1);
    }
    // The low bytes of the S code are grouped differently from the other fields: one array covers
    // 1 to 150. Colour 120 uses element 119 here, but element 19 of the arrays for 101 to 150.
    if (n <= 150)
        p.sLoByte = &h.fColCodeSLoByte[n - 1];
    else if (n <= 200)
        p.sLoByte = &h.fColCodes151LoByte[n - 151];
    else
        p.sLoByte = &h.fColCodes201LoByte[n - 201];
    if (n <= 200) p.hiWord = &h.fColPreisVarsHiWord[n - 1];
    return p;
}

// Lets the setters share the read-only map of PlaceOf. It may be applied only to places in a
// record that the caller received as non-const.
template <class T>
T* Writable(const T* p) {
    return const_cast<T*>(p);
}

// Copies byte by byte because the record is packed: a 16-bit or 32-bit element may lie at an odd
// address, where reading through the pointer is undefined.
template <class T>
T Load(const T* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
template <class T>
void Store(const T* p, T v) {
    std::memcpy(Writable(p), &v, sizeof v);
}

// The S code has its low byte in an array of its own, the other three have theirs inside the
// colour's name record. Null means an unknown code type or a number outside 1 to 500, and both
// code functions rely on that as their only range check.
const uint8_t* LowByteOf(const Place& p, int codeType) {
    switch (codeType) {
        case kCodeS:
            return p.sLoByte;
        case kCodeI:
            return p.bez ? &p.bez->fcodeiLoByte : nullptr;
        case kCodeI2:
            return p.bez ? &p.bez->fcodei2LoByte : nullptr;
        case kCodeA:
            return p.bez ? &p.bez->fcodeaLoByte : nullptr;
        default:
            return nullptr;
    }
}

}  // namespace

tHerstColBez GetHerstColBez(const tStHersteller& h, int number) {
    const Place p = PlaceOf(h, number);
    if (!p.bez) {
        ReportError(QStringLiteral("TStHersteller.GetHerstColBez: Color index (") +
                        QString::number(number) + QStringLiteral(") out of bounds."),
                    QString());
        return tHerstColBez{};
    }
    return *p.bez;
}

int16_t GetColCode(const tStHersteller& h, int codeType, int number) {
    const uint8_t* low = LowByteOf(PlaceOf(h, number), codeType);
    if (!low) return 0;
    uint8_t high = 0;
    for (const tColCodeHiByte& place : h.fColCodeHiByteArray) {
        // Used places stand together at the front, so the first free one ends the search.
        if (place.codeType == 0) break;
        if (place.codeType == codeType && place.colour == number) {
            high = place.hiByte;
            break;
        }
    }
    // Low byte 0x06 and a table entry with 0x02 give 0x0206; without an entry the code is just
    // 0x06. The 16 bits are then taken as signed.
    return int16_t(uint16_t(high << 8 | *low));
}

// Splits the code into its two bytes and keeps the table packed: a pair of code type and colour
// has at most one entry, and a code below 256 that is not negative has none.
void SetColCode(tStHersteller& h, int codeType, int number, int16_t code) {
    const uint8_t* low = LowByteOf(PlaceOf(h, number), codeType);
    if (!low) return;
    *Writable(low) = uint8_t(uint16_t(code));
    // Going through uint16_t keeps the bit pattern of negative codes: -1 becomes 0xFFFF, so its
    // high byte 0xFF needs a place in the table.
    const uint8_t high = uint8_t(uint16_t(code) >> 8);
    constexpr int kPlaces = 125;
    int found = -1, free = -1;
    for (int i = 0; i < kPlaces; ++i) {
        const tColCodeHiByte& place = h.fColCodeHiByteArray[i];
        // No entry can follow the first free place, so the pair is known to be absent here and
        // this place can take it.
        if (place.codeType == 0) {
            free = i;
            break;
        }
        if (place.codeType == codeType && place.colour == number) {
            found = i;
            break;
        }
    }
    if (high != 0) {
        // An existing entry is overwritten in place. With all 125 places used by other pairs, both
        // indexes are -1.
        const int at = found >= 0 ? found : free;
        if (at < 0) {
            ReportError(QStringLiteral("No free position found for color code."), QString());
            return;
        }
        h.fColCodeHiByteArray[at] = {uint8_t(codeType), int16_t(number), high};
    } else if (found >= 0) {
        // Later entries move down by one, since a gap would end the search in GetColCode early and
        // hide the entries behind it. The last place is then cleared, as the shift leaves its old
        // content there.
        for (int i = found; i + 1 < kPlaces; ++i)
            h.fColCodeHiByteArray[i] = h.fColCodeHiByteArray[i + 1];
        h.fColCodeHiByteArray[kPlaces - 1] = tColCodeHiByte{};
    }
}

tHerstCol GetHerstCol(const tStHersteller& h, int number) {
    tHerstCol c;
    std::memset(static_cast<void*>(&c), 0, sizeof c);
    if (number > 10000) {
        if (OldCustomerSupplierColour) {
            // The lookup fills a separate record, so c stays all zero when it returns false,
            // whatever it has written by then.
            tHerstCol customer;
            if (OldCustomerSupplierColour(h.HKey.Bytes(), number, customer)) c = customer;
        }
        return c;
    }
    // From here on the number is 2 to 500, so the pointers used below without a test are set. Just
    // hiWord and preise can still be null.
    if (number < 2 || number > kOldSupplierColours) return c;
    const Place p = PlaceOf(h, number);
    c.colnr = number;
    // Surface kind codes of supplier colours are the number plus 100: colour 5 has 105.
    c.oberfl.art = int16_t(number + 100);
    c.codeS = GetColCode(h, kCodeS, number);
    c.codei = GetColCode(h, kCodeI, number);
    c.codei2 = GetColCode(h, kCodeI2, number);
    c.codea = GetColCode(h, kCodeA, number);
    const uint32_t hiWord = p.hiWord ? Load(p.hiWord) : 0;
    // Low word 0x0005 and high word 0x0003 give 0x30005. Colours above 200 have no high word, so
    // their set is limited to the lower 16 bits.
    c.preisvars = uint64_t(hiWord) << 16 | Load(p.loWord);
    c.bez = p.bez->bez;
    c.typ = p.bez->typ;
    c.bezkurz = p.bezkurz->View();
    c.ext = *p.ext;
    c.colrgb = Load(p.rgb);
    c.colrgbvalid = *p.rgbvalid != 0;
    c.preistyp = *p.preistyp;
    if (p.preise) std::memcpy(static_cast<void*>(&c.preise), p.preise, sizeof c.preise);
    return c;
}

// Number and kind code of col are not stored, because GetHerstCol derives them from the position.
// Above 60 the prices and above 200 the upper bits of the variant set have no place in the record
// and are dropped.
void SetHerstCol(tStHersteller& h, int number, const tHerstCol& col) {
    if (number < 2 || number > kOldSupplierColours) return;
    const Place p = PlaceOf(h, number);
    SetColCode(h, kCodeS, number, col.codeS);
    SetColCode(h, kCodeI, number, col.codei);
    SetColCode(h, kCodeI2, number, col.codei2);
    SetColCode(h, kCodeA, number, col.codea);
    const uint64_t sets = col.preisvars;
    Store(p.loWord, uint16_t(sets));
    if (p.hiWord) Store(p.hiWord, uint16_t(sets >> 16));
    // Name and type are assigned one by one: the same name record also holds the low bytes of the
    // codes i, i2 and a, which were written just above and would be lost if it were replaced
    // whole.
    tHerstColBez* bez = Writable(p.bez);
    bez->bez = col.bez;
    bez->typ = col.typ;
    *Writable(p.bezkurz) = col.bezkurz.View();
    *Writable(p.ext) = col.ext;
    Store(p.rgb, col.colrgb);
    *Writable(p.rgbvalid) = col.colrgbvalid ? 1 : 0;
    *Writable(p.preistyp) = col.preistyp;
    if (p.preise)
        std::memcpy(static_cast<void*>(Writable(p.preise)), &col.preise, sizeof col.preise);
}

// Variants 0 to 15 lie in the first array and 16 to 30 in the second, so variant 20 is element 4
// of fPreisVer16.
int32_t GetPreisVer(const tStHersteller& h, int variant) {
    if (variant < 0 || variant > 30) return 0;
    return variant < 16 ? h.fPreisVer[variant] : h.fPreisVer16[variant - 16];
}

void SetPreisVer(tStHersteller& h, int variant, int32_t v) {
    if (variant < 0 || variant > 30) return;
    (variant < 16 ? h.fPreisVer[variant] : h.fPreisVer16[variant - 16]) = v;
}

double GetPreisstand(const tStHersteller& h, int variant) {
    if (variant < 0 || variant > 30) return 0;
    return variant < 16 ? h.fPreisstand[variant] : h.fPreisstand16[variant - 16];
}

void SetPreisstand(tStHersteller& h, int variant, double v) {
    if (variant < 0 || variant > 30) return;
    (variant < 16 ? h.fPreisstand[variant] : h.fPreisstand16[variant - 16]) = v;
}

// Clears version and date value from the given variant up to 30. A negative start counts as 0, and
// a start above 30 changes nothing.
void ClearPriceDataFrom(tStHersteller& h, int variant) {
    for (int v = std::max(variant, 0); v <= 30; ++v) {
        SetPreisVer(h, v, 0);
        SetPreisstand(h, v, 0);
    }
}

// The record stores the opposite, "not available", so a zeroed record has the colours available
// for each variant. Variant 0 has no flag and counts as available.
bool FreeProfileColoursAvailable(const tStHersteller& h, int variant) {
    if (variant < 1 || variant > 30) return true;
    return h.fPreisvarFreieProfilfarbenNichtVerfuegbar[variant - 1] == 0;
}

void SetFreeProfileColoursAvailable(tStHersteller& h, int variant, bool available) {
    if (variant < 1 || variant > 30) return;
    h.fPreisvarFreieProfilfarbenNichtVerfuegbar[variant - 1] = available ? 0 : 1;
}

void ClearFreeProfileColoursAvailable(tStHersteller& h) {
    std::memset(h.fPreisvarFreieProfilfarbenNichtVerfuegbar, 0,
                sizeof h.fPreisvarFreieProfilfarbenNichtVerfuegbar);
}

// ---- the files -----------------------------------------------------------------------------

tFileHersteller::tFileHersteller(const QString& path)
    : tStammFile(path, QStringLiteral("HERST80.DAT"), sizeof(tStHersteller)) {
    AddOldFormat(QStringLiteral("HERST30.DAT"), 12330, QStringLiteral("tStHersteller42"));
    AddOldFormat(QStringLiteral("HERST50.DAT"), 22330, QStringLiteral("tStHersteller51"));
    AddOldFormat(QStringLiteral("HERST60.DAT"), 31963, QStringLiteral("tStHersteller60"));
}

// A result of 0 means the same supplier; the rest of the record does not take part.
int32_t tFileHersteller::Gleich(const void* a, const void* b) {
    return CompareSearchKey(static_cast<const tStHersteller*>(a)->HKey.Bytes(),
                            static_cast<const tStHersteller*>(b)->HKey.Bytes());
}

void tFileHersteller::GetPrimary(const void* record, TShortString& key) {
    key = static_cast<const tStHersteller*>(record)->HKey.View();
}

bool tFileHersteller::GetVCSRec(const void* record, tVCSRec& vcs) {
    std::memcpy(&vcs, &static_cast<const tStHersteller*>(record)->VCS, sizeof vcs);
    return true;
}

void tFileHersteller::SetVCSRec(void* record, const tVCSRec& vcs) {
    std::memcpy(&static_cast<tStHersteller*>(record)->VCS, &vcs, sizeof vcs);
}

// The copy has to go first, since records written from now on would differ from it. Pointers
// handed out by FindEntBuf end here as well.
void tFileHersteller::OpenRW() {
    DropBuffer();
    tStammFile::OpenRW();
}

void tFileHersteller::ReInit(const QString& path) {
    DropBuffer();
    tStammFile::ReInit(path);
}

void tFileHersteller::DropBuffer() {
    fbuf.clear();
    fbufValid = false;
}

const tStHersteller* tFileHersteller::FindEntBuf(const QByteArray& key) {
    if (!fbufValid) {
        // A file that does not exist also counts as read, so it is not looked for again until
        // DropBuffer.
        fbufValid = true;
        if (Exist()) {
            NetOpen(true, false);
            for (int32_t k = 1; k <= GetSize(); ++k) {
                // Each record has its own allocation, so the vector can grow without moving the
                // large records.
                auto r = std::make_unique<tStHersteller>();
                ReadEnt(k, r.get());
                fbuf.push_back(std::move(r));
            }
            Close();
        }
    }
    // Longer texts are cut to the length of the record key: "XYZ 4711" finds "XYZ".
    const QByteArray wanted = key.left(3);
    for (const auto& r : fbuf)
        if (CompareSearchKey(r->HKey.Bytes(), wanted) == 0) return r.get();
    return nullptr;
}

bool tFileHersteller::GetColourExt(const QByteArray& supplierKey, int colour, QByteArray& ext) {
    const tStHersteller* h = FindEntBuf(supplierKey);
    if (!h) return false;
    // A known supplier gives true even if the colour has no extension; ext is then empty.
    ext = GetHerstCol(*h, colour).ext.Bytes();
    return true;
}

tFileHerstellerSubcols::tFileHerstellerSubcols(const QString& path)
    : tStammFile(path, QStringLiteral("HERSBCOL.DAT"), sizeof(tStHerstellerSubcols)) {}

int32_t tFileHerstellerSubcols::Gleich(const void* a, const void* b) {
    return CompareSearchKey(static_cast<const tStHerstellerSubcols*>(a)->Name.Bytes(),
                            static_cast<const tStHerstellerSubcols*>(b)->Name.Bytes());
}

void tFileHerstellerSubcols::GetPrimary(const void* record, TShortString& key) {
    key = static_cast<const tStHerstellerSubcols*>(record)->Name.View();
}

std::vector<TStHerstellerSubCol> tFileHerstellerSubcols::GetSubColorListByMainColor(
    const QByteArray& supplier, int mainColour) {
    std::vector<TStHerstellerSubCol> list;
    if (!Exist()) return list;
    NetOpen(true, false);
    auto r = std::make_unique<tStHerstellerSubcols>();
    static const TStHerstellerSubCol kZero{};
    for (int32_t k = 1; k <= GetSize(); ++k) {
        ReadEnt(k, r.get());
        // The search goes on after a match, because a supplier may have several records of 100
        // places.
        if (QString::fromLatin1(r->Name.Bytes())
                .compare(QString::fromLatin1(supplier), Qt::CaseInsensitive) != 0)
            continue;
        for (const TStHerstellerSubCol& s : r->subcols)
            if (s.o.art == mainColour + 100 && std::memcmp(&s, &kZero, sizeof s) != 0)
                list.push_back(s);
    }
    Close();
    return list;
}
