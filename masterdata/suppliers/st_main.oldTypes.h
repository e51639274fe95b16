#pragma once
// The binary supplier files that "supplier.xml" replaced: "HERST80.DAT" (one 51031-byte record
// per supplier, up to 500 colours spread over fixed arrays of the record, older forms
// "HERST30.DAT", "HERST50.DAT" and "HERST60.DAT") and "HERSBCOL.DAT" (the sub-colours of
// supplier colours, several 2917-byte records per supplier). The supplier conversion reads
// them to build "supplier.xml" and writes them back for a downgrade; the old article formats
// look supplier colour extensions up in them.
//
// Colour n (1 to 500) lies in one of six groups: 1-10, 11-60, 61-100, 101-150, 151-200,
// 201-500. Names are kept per group; short names, extensions, screen colours, price types and
// the price-variant low words in arrays for 1-60, 61-100, 101-150, 151-200 and 201-500; prices
// for 1-60 only. The four 16-bit codes of a colour keep their low byte beside the colour and a
// non-zero high byte in a table of 125 places.

#include <QString>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "masterdata/core/MasterDataTypes.h"
#include "masterdata/core/VCSTypes.h"
#include "masterdata/core/st_base.h"
#include "masterdata/suppliers/st_main.suppliercolors.h"

// Booleans of the stored records are bytes: a file may hold any value there (true is not 0).
#pragma pack(push, 1)
struct tHerstColBez {
    ShortString<30> bez;
    uint8_t fcodei2LoByte;
    uint8_t typ;  // tColNrTyp
    uint8_t fcodeiLoByte;
    uint8_t fcodeaLoByte;
};

// One place of the code high-byte table; kind 0 marks a free place.
struct tHerstColCodeHiByte {
    uint8_t codeType;  // 1 S, 2 i, 3 i2, 4 a
    int16_t colnr;
    uint8_t hiByte;
};

// Inside, outside and target colour number; inside 0 is an unused entry.
struct tZweiFarbKombi {
    uint8_t innen;
    uint8_t aussen;
    uint8_t ziel;
};

struct tStHersteller {
    tStHerstKey HKey;
    ShortString<16> KurzName;
    ShortString<26> Bezeichnung;
    int32_t StmVer;
    int32_t _CADVer;
    double Ablauf;
    ShortString<3> Waehr;
    uint8_t res1[60];
    uint8_t IstZusatz;
    ShortString<200> cadpath;
    tHerstColBez colbez[10];
    uint8_t ralfarben[400];
    double _LastImport;
    int32_t fPreisVer[16];
    uint8_t __LastImport[128];
    TStHerstColPreis colpreise[10];
    ShortString<15> colbezkurz[60];
    tHerstColBez colbez61[40];
    ShortString<15> colbezkurz61[40];
    ShortString<15> colext61[40];
    int32_t colrgb61[40];
    uint8_t colrgbvalid61[40];
    uint8_t _coltyp61[40];
    tZweiFarbKombi zweifarbkombis2[500];
    int32_t colrgb101[50];
    ShortString<15> colext101[50];
    ShortString<15> colbezkurz101[50];
    tHerstColBez colbez101[50];
    uint8_t ressubcols[570];
    double fPreisstand[16];
    uint8_t Alternativ;
    ShortString<5> PreisVarBez;
    uint8_t SprachVarBez[6];
    ShortString<60> HerstKKP;
    tHerstColBez colbez11[50];
    TStHerstColPreis colpreise11[50];
    ShortString<15> colext[60];
    int32_t Lieferant;
    int16_t MainLanguage;
    int32_t colrgb[60];
    tZweiFarbKombi zweifarbkombis[1200];
    uint8_t colrgbvalid[60];
    uint8_t colpreistyp[60];  // tColNrPreisTyp; colpreistyp61 continues it
    uint8_t colpreistyp61[40];
    uint16_t fColpreisvarsLoWord[60];  // fColpreisvars61LoWord continues it
    uint16_t fColpreisvars61LoWord[40];
    uint8_t preisvar;
    uint8_t needhigherversion;
    uint8_t zweifarbreihenfolge;  // tZweiFarbReihenfolge
    int32_t productid;
    uint8_t GrundspannlagenGueltig;
    uint8_t IsUTF8;
    uint8_t colpreistyp101[50];
    uint16_t fColpreisvars101LoWord[50];
    uint8_t colrgbvalid101[50];
    tVCSRec VCS;
    uint8_t NurHerstellerfarben;
    uint8_t fColCodeSLoByte[150];
    uint8_t StdBeschlFarbenAnzeigen;
    ShortString<20> Farbschluessel;
    uint8_t KeineHalbschalen;
    uint8_t IstBeschlaghersteller;
    int32_t colrgb151[50];
    ShortString<15> colext151[50];
    ShortString<15> colbezkurz151[50];
    tHerstColBez colbez151[50];
    uint8_t colpreistyp151[50];
    uint16_t fColpreisvars151LoWord[50];
    uint8_t colrgbvalid151[50];
    uint8_t fColCodes151LoByte[50];
    int16_t GruppPreisklassen[31];
    int32_t fPreisVer16[15];
    double fPreisstand16[15];
    uint8_t IstGlashersteller;
    ShortString<25> Herstellervariablen[20];
    uint8_t UseFixedHardwareColorList;
    double DateProductIDValid;
    uint8_t EliminateLeadingZeroVIJ;
    ShortString<25> EckverbVars[10];
    ShortString<25> TVerbVars[10];
    int32_t colrgb201[300];
    ShortString<15> colext201[300];
    ShortString<15> colbezkurz201[300];
    tHerstColBez colbez201[300];
    uint8_t colpreistyp201[300];
    uint16_t fColpreisvars201LoWord[300];
    uint8_t colrgbvalid201[300];
    uint8_t fColCodes201LoByte[300];
    uint8_t NichtAnzeigen;
    uint8_t VerbundKennzeichnungAbfragen_;
    uint8_t TuerbeschNurAlsTechnischWie;
    tHerstColCodeHiByte fColCodeHiByteArray[125];
    uint8_t BestellnummerMitFarbbez;
    uint8_t fPreisvarFreieProfilfarbenNichtVerfuegbar[30];  // price variants 1 to 30
    uint16_t fColPreisVarsHiWord[200];
    uint8_t res[66];
};

struct TStHerstellerSubCol {
    t1Oberfl o;  // kind code: main colour number + 100; a free place has an empty name
    int32_t rgb;
    uint8_t rgbvalid;
};

struct tStHerstellerSubcols {
    ShortString<16> Name;  // the supplier key
    TStHerstellerSubCol subcols[100];
    uint8_t beschcol;
    uint8_t res[499];
};

struct TSubColorPositionInFile {
    int32_t IndexSubColorList;  // record number, from 1
    int32_t IndexSubColor;      // place, 1 to 100
};
#pragma pack(pop)

static_assert(sizeof(tHerstColBez) == 35);
static_assert(offsetof(tHerstColBez, fcodei2LoByte) == 31);
static_assert(offsetof(tHerstColBez, fcodeaLoByte) == 34);
static_assert(sizeof(tHerstColCodeHiByte) == 4);
static_assert(sizeof(TStHerstellerSubCol) == 24);
static_assert(sizeof(tStHerstellerSubcols) == 2917);
static_assert(offsetof(tStHerstellerSubcols, subcols) == 17);
static_assert(offsetof(tStHerstellerSubcols, beschcol) == 2417);
static_assert(sizeof(TSubColorPositionInFile) == 8);
static_assert(sizeof(tStHersteller) == 51031);
static_assert(offsetof(tStHersteller, KurzName) == 4);
static_assert(offsetof(tStHersteller, Bezeichnung) == 21);
static_assert(offsetof(tStHersteller, StmVer) == 48);
static_assert(offsetof(tStHersteller, Ablauf) == 56);
static_assert(offsetof(tStHersteller, Waehr) == 64);
static_assert(offsetof(tStHersteller, IstZusatz) == 128);
static_assert(offsetof(tStHersteller, cadpath) == 129);
static_assert(offsetof(tStHersteller, colbez) == 330);
static_assert(offsetof(tStHersteller, ralfarben) == 680);
static_assert(offsetof(tStHersteller, _LastImport) == 1080);
static_assert(offsetof(tStHersteller, fPreisVer) == 1088);
static_assert(offsetof(tStHersteller, colpreise) == 1280);
static_assert(offsetof(tStHersteller, colbezkurz) == 1920);
static_assert(offsetof(tStHersteller, colbez61) == 2880);
static_assert(offsetof(tStHersteller, colbezkurz61) == 4280);
static_assert(offsetof(tStHersteller, colext61) == 4920);
static_assert(offsetof(tStHersteller, colrgb61) == 5560);
static_assert(offsetof(tStHersteller, colrgbvalid61) == 5720);
static_assert(offsetof(tStHersteller, zweifarbkombis2) == 5800);
static_assert(offsetof(tStHersteller, colrgb101) == 7300);
static_assert(offsetof(tStHersteller, colext101) == 7500);
static_assert(offsetof(tStHersteller, colbezkurz101) == 8300);
static_assert(offsetof(tStHersteller, colbez101) == 9100);
static_assert(offsetof(tStHersteller, ressubcols) == 10850);
static_assert(offsetof(tStHersteller, fPreisstand) == 11420);
static_assert(offsetof(tStHersteller, Alternativ) == 11548);
static_assert(offsetof(tStHersteller, PreisVarBez) == 11549);
static_assert(offsetof(tStHersteller, HerstKKP) == 11561);
static_assert(offsetof(tStHersteller, colbez11) == 11622);
static_assert(offsetof(tStHersteller, colpreise11) == 13372);
static_assert(offsetof(tStHersteller, colext) == 16572);
static_assert(offsetof(tStHersteller, Lieferant) == 17532);
static_assert(offsetof(tStHersteller, MainLanguage) == 17536);
static_assert(offsetof(tStHersteller, colrgb) == 17538);
static_assert(offsetof(tStHersteller, zweifarbkombis) == 17778);
static_assert(offsetof(tStHersteller, colrgbvalid) == 21378);
static_assert(offsetof(tStHersteller, colpreistyp) == 21438);
static_assert(offsetof(tStHersteller, colpreistyp61) == 21498);
static_assert(offsetof(tStHersteller, fColpreisvarsLoWord) == 21538);
static_assert(offsetof(tStHersteller, fColpreisvars61LoWord) == 21658);
static_assert(offsetof(tStHersteller, preisvar) == 21738);
static_assert(offsetof(tStHersteller, productid) == 21741);
static_assert(offsetof(tStHersteller, IsUTF8) == 21746);
static_assert(offsetof(tStHersteller, colpreistyp101) == 21747);
static_assert(offsetof(tStHersteller, fColpreisvars101LoWord) == 21797);
static_assert(offsetof(tStHersteller, colrgbvalid101) == 21897);
static_assert(offsetof(tStHersteller, VCS) == 21947);
static_assert(offsetof(tStHersteller, NurHerstellerfarben) == 21963);
static_assert(offsetof(tStHersteller, fColCodeSLoByte) == 21964);
static_assert(offsetof(tStHersteller, StdBeschlFarbenAnzeigen) == 22114);
static_assert(offsetof(tStHersteller, Farbschluessel) == 22115);
static_assert(offsetof(tStHersteller, KeineHalbschalen) == 22136);
static_assert(offsetof(tStHersteller, IstBeschlaghersteller) == 22137);
static_assert(offsetof(tStHersteller, colrgb151) == 22138);
static_assert(offsetof(tStHersteller, colext151) == 22338);
static_assert(offsetof(tStHersteller, colbezkurz151) == 23138);
static_assert(offsetof(tStHersteller, colbez151) == 23938);
static_assert(offsetof(tStHersteller, colpreistyp151) == 25688);
static_assert(offsetof(tStHersteller, fColpreisvars151LoWord) == 25738);
static_assert(offsetof(tStHersteller, colrgbvalid151) == 25838);
static_assert(offsetof(tStHersteller, fColCodes151LoByte) == 25888);
static_assert(offsetof(tStHersteller, GruppPreisklassen) == 25938);
static_assert(offsetof(tStHersteller, fPreisVer16) == 26000);
static_assert(offsetof(tStHersteller, fPreisstand16) == 26060);
static_assert(offsetof(tStHersteller, IstGlashersteller) == 26180);
static_assert(offsetof(tStHersteller, Herstellervariablen) == 26181);
static_assert(offsetof(tStHersteller, UseFixedHardwareColorList) == 26701);
static_assert(offsetof(tStHersteller, DateProductIDValid) == 26702);
static_assert(offsetof(tStHersteller, EliminateLeadingZeroVIJ) == 26710);
static_assert(offsetof(tStHersteller, EckverbVars) == 26711);
static_assert(offsetof(tStHersteller, TVerbVars) == 26971);
static_assert(offsetof(tStHersteller, colrgb201) == 27231);
static_assert(offsetof(tStHersteller, colext201) == 28431);
static_assert(offsetof(tStHersteller, colbezkurz201) == 33231);
static_assert(offsetof(tStHersteller, colbez201) == 38031);
static_assert(offsetof(tStHersteller, colpreistyp201) == 48531);
static_assert(offsetof(tStHersteller, fColpreisvars201LoWord) == 48831);
static_assert(offsetof(tStHersteller, colrgbvalid201) == 49431);
static_assert(offsetof(tStHersteller, fColCodes201LoByte) == 49731);
static_assert(offsetof(tStHersteller, NichtAnzeigen) == 50031);
static_assert(offsetof(tStHersteller, TuerbeschNurAlsTechnischWie) == 50033);
static_assert(offsetof(tStHersteller, fColCodeHiByteArray) == 50034);
static_assert(offsetof(tStHersteller, BestellnummerMitFarbbez) == 50534);
static_assert(offsetof(tStHersteller, fPreisvarFreieProfilfarbenNichtVerfuegbar) == 50535);
static_assert(offsetof(tStHersteller, fColPreisVarsHiWord) == 50565);
static_assert(offsetof(tStHersteller, res) == 50965);

constexpr int32_t kHerstellerRecordSize = 51031;
constexpr int32_t kHerstellerSubcolsRecordSize = 2917;
constexpr int32_t kHerstellerColorCount = 500;
constexpr int32_t kHerstellerLastPriceVariant = 30;

// Colour code kinds of the high-byte table.
enum : int32_t { kColCodeS = 1, kColCodeI = 2, kColCodeI2 = 3, kColCodeA = 4 };

class tFileHersteller;
class tFileHerstellerSubcols;

// The old supplier file the colour views of customer colours (numbers above 10000) and the
// old article formats use when they are given none; none until the embedding program sets it.
extern tFileHersteller* HerstFile;

// ---- colour view over a supplier record ----------------------------------------------------

// The colour's name record; an index outside 1 to 500 is reported and answers zeros.
tHerstColBez GetHerstColBez(const tStHersteller& r, int32_t colnr);
void SetHerstColBez(tStHersteller& r, int32_t colnr, const tHerstColBez& bez);
// Code type 1 to 4 of colour 1 to 500: low byte beside the colour, high byte from the table.
int16_t GetHerstColCode(const tStHersteller& r, int32_t codeType, int32_t colnr);
// A non-zero high byte takes the place of (type, colour) or the first free one ("No free
// position found for color code." when there is none); zero removes the place and closes the
// gap.
void SetHerstColCode(tStHersteller& r, int32_t codeType, int32_t colnr, int16_t code);
// The 32-bit set of price variants (colours above 200: the low word only).
uint32_t GetHerstColPreisVars(const tStHersteller& r, int32_t colnr);
void SetHerstColPreisVars(tStHersteller& r, int32_t colnr, uint32_t vars);
// All zero for numbers outside 2 to 500, except customer colours (above 10000), which come
// from the customer colour list of HerstFile.
tHerstCol GetHerstCol(const tStHersteller& r, int32_t colnr);
// Colours 2 to 500 only: codes, price-variant set and the fields of the colour's group.
void SetHerstCol(tStHersteller& r, int32_t colnr, const tHerstCol& col);
// Price version and price date of price variant 0 to 30.
int32_t GetHerstPreisVer(const tStHersteller& r, int32_t variant);
void SetHerstPreisVer(tStHersteller& r, int32_t variant, int32_t value);
double GetHerstPreisstand(const tStHersteller& r, int32_t variant);
void SetHerstPreisstand(tStHersteller& r, int32_t variant, double value);
// Price version and date of variants n to 30 become 0.
void ClearHerstPriceDataFrom(tStHersteller& r, int32_t variant);
// Variants 1 to 30.
bool GetFreieProfilfarbenVerfuegbar(const tStHersteller& r, int32_t variant);
void SetFreieProfilfarbenVerfuegbar(tStHersteller& r, int32_t variant, bool available);
void ClearFreieProfilfarbenNichtVerfuegbar(tStHersteller& r);

// A list of sub-colour places; ToString joins their names with ", ".
class THerstellerSubColList : public std::vector<TStHerstellerSubCol> {
public:
    QString ToString() const;
};

// ---- "HERST80.DAT" -------------------------------------------------------------------------

class tFileHersteller : public tStammFile {
public:
    explicit tFileHersteller(const QString& path);
    ~tFileHersteller() override;

    void ReInit(const QString& path) override;
    void OpenRW() override;
    bool TryOpenRW() override;
    // Records sort by the supplier key alone.
    TSearchKey SearchKey() const final {
        return TSearchKey::Text<decltype(tStHersteller::HKey)>(offsetof(tStHersteller, HKey));
    }
    int32_t Gleich(const void* a, const void* b) final { return SearchKey().Compare(a, b); }
    void GetPrimary(const void* record, TShortString& key) override;
    void GetHersteller(const void* record, tStHerstKey& supplierKey) override;
    bool GetVCSRec(const void* record, tVCSRec& vcs) override;
    void SetVCSRec(void* record, const tVCSRec& vcs) override;
    QString GetEntStr(const void* record) override;
    void GetEntInfo(const void* record, TStEntInfo& info) override;
    QString GetItemName() override;
    void CopyTo(const QString& folder, uint32_t& errorCode, QString& info) override;
    void CopyToNet(const QString& folder) override;

    void ReadEnt(int32_t n, tStHersteller& record) { tStammFile::ReadEnt(n, &record); }
    using tStammFile::WriteEnt;
    void WriteEnt(int32_t n, tStHersteller& record) { tStammFile::WriteEnt(n, &record); }
    int32_t SortinEnt(tStHersteller& record) { return tStammFile::SortinEnt(&record); }
    // By the first 3 characters of the key; not found: "Hersteller \"KEY\"" as the file's
    // error when notFoundError, else nil.
    const tStHersteller* FindEnt(const QString& key, bool notFoundError);
    const tStHersteller* FindNextEnt() {
        return static_cast<const tStHersteller*>(tStammFile::FindNextEnt());
    }
    // The same over copies of every record, read once and kept until the file is reopened
    // for writing or re-initialised.
    const tStHersteller* FindEntBuf(const QString& key, bool notFoundError);
    // The extension of the supplier's colour (from the buffered records); false when the
    // supplier is not in the file.
    bool GetColourExt(const QString& supplierKey, int32_t colnr, QByteArray& ext);
    // The sub-colours of one colour kind (main colour + 100) of a supplier; the supplier's
    // records are read once and kept until another supplier is asked for.
    THerstellerSubColList FindSubColsBuf(const tStHerstKey& key, int16_t kindCode,
                                         tFileHerstellerSubcols* subcols);
    // The sub-colours of a colour view (by the view's kind code).
    THerstellerSubColList SubColorsOfColor(const tStHerstKey& key, const tHerstCol& col,
                                           tFileHerstellerSubcols* subcols) {
        return FindSubColsBuf(key, col.oberfl.art, subcols);
    }
    // The key as stored text; for "VIJ" the key of that supplier's record.
    QString GetSupplierKeyForDisplay(const tStHerstKey& key);
    TShortString GetSupplierKeyForDisplayAsShortString(const tStHerstKey& key);
    ICustomerSupplierColorPtr GetCustomerSuppliercolor(const tStHerstKey& key, int32_t colnr);
    TCustomerSupplierColorList& GetCustomerSupplierColorList(const tStHerstKey& key);
    void ClearCustomerSupplierColorList() { fCustomerColorList.reset(); }

private:
    void DropBuffers();

    std::vector<tStHersteller> fbuf;
    bool fbufFilled = false;
    std::vector<tStHerstellerSubcols> fsubcolbuf;
    tStHerstKey SubColBufHerst;
    bool fsubcolbufFilled = false;
    std::unique_ptr<TCustomerSupplierColorList> fCustomerColorList;
};

// ---- "HERSBCOL.DAT" ------------------------------------------------------------------------

class tFileHerstellerSubcols : public tStammFile {
public:
    explicit tFileHerstellerSubcols(const QString& path);

    // Records sort by the name alone.
    TSearchKey SearchKey() const final {
        return TSearchKey::Text<decltype(tStHerstellerSubcols::Name)>(offsetof(tStHerstellerSubcols, Name));
    }
    int32_t Gleich(const void* a, const void* b) final { return SearchKey().Compare(a, b); }
    void GetPrimary(const void* record, TShortString& key) override;
    QString GetEntStr(const void* record) override;
    void GetEntInfo(const void* record, TStEntInfo& info) override;
    QString GetItemName() override;

    void ReadEnt(int32_t n, tStHerstellerSubcols& record) { tStammFile::ReadEnt(n, &record); }
    using tStammFile::WriteEnt;
    void WriteEnt(int32_t n, tStHerstellerSubcols& record) { tStammFile::WriteEnt(n, &record); }
    int32_t SortinEnt(tStHerstellerSubcols& record) { return tStammFile::SortinEnt(&record); }
    // The first record of the key; not found: "Hersteller subcol \"KEY\"" when notFoundError.
    const tStHerstellerSubcols* FindEnt(const QByteArray& key, bool notFoundError);
    const tStHerstellerSubcols* FindNextEnt() {
        return static_cast<const tStHerstellerSubcols*>(tStammFile::FindNextEnt());
    }

    // The non-empty places of kind main colour + 100 in every record of the supplier.
    THerstellerSubColList GetSubColorListByMainColor(const tStHerstKey& supplier,
                                                     int32_t mainColor);
    // Into the first free place of the supplier's records (a new record when all are full);
    // the file must be open for writing.
    TSubColorPositionInFile AddSubColor(const TStHerstellerSubCol& subColor,
                                        const tStHerstKey& supplier);
    TStHerstellerSubCol ReadSubColor(const TSubColorPositionInFile& position);
    // The first place named so (without regard to case); all zero when none.
    TStHerstellerSubCol GetSubColor(const QString& description, const tStHerstKey& supplier);
    // The first place holding the same 24 bytes; all zero when none.
    TSubColorPositionInFile GetSubColorPosition(const TStHerstellerSubCol& subColor,
                                                const tStHerstKey& supplier);
    TStHerstellerSubCol ExtractSubColor(const TSubColorPositionInFile& position);
    // Clears the place; a record left without any named place is deleted.
    void DeleteSubColor(const TSubColorPositionInFile& position);
    void DeleteSubColor(const TStHerstellerSubCol& subColor, const tStHerstKey& supplier);
    static bool ColorListContainsSubColors(const tStHerstellerSubcols& record);
};
