#pragma once
// The superseded binary supplier files: "HERST80.DAT" (tStHersteller, 51031 bytes, one
// supplier with up to 500 colours spread over six groups of arrays) and "HERSBCOL.DAT"
// (tStHerstellerSubcols, 2917 bytes, sub-colours of supplier colours), the colour view over a
// supplier record and the two files. The supplier conversion reads them to build
// "supplier.xml"; the old article format looks up colour extensions in them.

#include <QByteArray>
#include <functional>
#include <memory>
#include <vector>

#include "masterdata/core/MasterDataTypes.h"
#include "masterdata/core/st_base.h"
#include "masterdata/suppliers/st_main.suppliercolors.h"

#pragma pack(push, 1)
struct tHerstColBez {
    ShortString<30> bez;
    uint8_t fcodei2LoByte;
    uint8_t typ;  // tColNrTyp
    uint8_t fcodeiLoByte;
    uint8_t fcodeaLoByte;
};
using tStColKey15 = ShortString<15>;

// One place of the high-byte table of colour codes.
struct tColCodeHiByte {
    uint8_t codeType;  // 1 S, 2 i, 3 i2, 4 a; 0 = free place
    int16_t colour;
    uint8_t hiByte;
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
    tHerstColBez colbez[10];  // colours 1 to 10
    uint8_t ralfarben[400];
    double _LastImport;
    int32_t fPreisVer[16];
    uint8_t __LastImport[128];
    TStHerstColPreis colpreise[10];
    tStColKey15 colbezkurz[60];
    tHerstColBez colbez61[40];
    tStColKey15 colbezkurz61[40];
    tStColKey15 colext61[40];
    int32_t colrgb61[40];
    uint8_t colrgbvalid61[40];
    uint8_t _coltyp61[40];
    uint8_t zweifarbkombis2[500][3];
    int32_t colrgb101[50];
    tStColKey15 colext101[50];
    tStColKey15 colbezkurz101[50];
    tHerstColBez colbez101[50];
    uint8_t ressubcols[570];
    double fPreisstand[16];
    uint8_t Alternativ;
    ShortString<5> PreisVarBez;
    uint8_t SprachVarBez[6];
    ShortString<60> HerstKKP;
    tHerstColBez colbez11[50];
    TStHerstColPreis colpreise11[50];
    tStColKey15 colext[60];
    int32_t Lieferant;
    int16_t MainLanguage;
    int32_t colrgb[60];
    uint8_t zweifarbkombis[1200][3];  // inside, outside, target colour; inside 0 = unused
    uint8_t colrgbvalid[60];
    uint8_t colpreistyp[60];
    uint8_t colpreistyp61[40];
    uint16_t fColpreisvarsLoWord[60];
    uint16_t fColpreisvars61LoWord[40];
    uint8_t preisvar;
    uint8_t needhigherversion;
    uint8_t zweifarbreihenfolge;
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
    tStColKey15 colext151[50];
    tStColKey15 colbezkurz151[50];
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
    tStColKey15 colext201[300];
    tStColKey15 colbezkurz201[300];
    tHerstColBez colbez201[300];
    uint8_t colpreistyp201[300];
    uint16_t fColpreisvars201LoWord[300];
    uint8_t colrgbvalid201[300];
    uint8_t fColCodes201LoByte[300];
    uint8_t NichtAnzeigen;
    uint8_t VerbundKennzeichnungAbfragen_;
    uint8_t TuerbeschNurAlsTechnischWie;
    tColCodeHiByte fColCodeHiByteArray[125];
    uint8_t BestellnummerMitFarbbez;
    uint8_t fPreisvarFreieProfilfarbenNichtVerfuegbar[30];  // price variants 1 to 30
    uint16_t fColPreisVarsHiWord[200];
    uint8_t res[66];
};

struct TStHerstellerSubCol {
    t1Oberfl o;  // kind code = main colour number + 100
    int32_t rgb;
    uint8_t rgbvalid;
};
struct tStHerstellerSubcols {
    ShortString<16> Name;  // supplier key
    TStHerstellerSubCol subcols[100];
    uint8_t beschcol;
    uint8_t res[499];
};
struct TSubColorPositionInFile {
    int32_t IndexSubColorList;  // record number from 1
    int32_t IndexSubColor;      // 1 to 100
};
#pragma pack(pop)

static_assert(sizeof(tHerstColBez) == 35 && sizeof(tColCodeHiByte) == 4);
static_assert(sizeof(tStHersteller) == 51031);
static_assert(offsetof(tStHersteller, colbez) == 330 && offsetof(tStHersteller, colpreise) == 1280);
static_assert(offsetof(tStHersteller, colbez61) == 2880 &&
              offsetof(tStHersteller, colrgb101) == 7300);
static_assert(offsetof(tStHersteller, fPreisstand) == 11420 &&
              offsetof(tStHersteller, colbez11) == 11622);
static_assert(offsetof(tStHersteller, colext) == 16572 &&
              offsetof(tStHersteller, zweifarbkombis) == 17778);
static_assert(offsetof(tStHersteller, colpreistyp) == 21438 &&
              offsetof(tStHersteller, VCS) == 21947);
static_assert(offsetof(tStHersteller, colrgb151) == 22138 &&
              offsetof(tStHersteller, GruppPreisklassen) == 25938);
static_assert(offsetof(tStHersteller, Herstellervariablen) == 26181);
static_assert(offsetof(tStHersteller, colrgb201) == 27231 &&
              offsetof(tStHersteller, colbez201) == 38031);
static_assert(offsetof(tStHersteller, fColCodeHiByteArray) == 50034);
static_assert(offsetof(tStHersteller, fColPreisVarsHiWord) == 50565 &&
              offsetof(tStHersteller, res) == 50965);
static_assert(sizeof(TStHerstellerSubCol) == 24 && sizeof(tStHerstellerSubcols) == 2917);

constexpr int kOldSupplierColours = 500;
enum : int { kCodeS = 1, kCodeI = 2, kCodeI2 = 3, kCodeA = 4 };

// Customer supplier colours (numbers above 10000) of a supplier key; empty: none there.
using TOldCustomerColour =
    std::function<bool(const QByteArray& supplierKey, int number, tHerstCol& col)>;
extern TOldCustomerColour OldCustomerSupplierColour;

// The colour view: all zero for numbers outside 2 to 500 (colour 1 is no supplier colour).
tHerstCol GetHerstCol(const tStHersteller& h, int number);
// Numbers 2 to 500: the codes, the price-variant set and the group fields back.
void SetHerstCol(tStHersteller& h, int number, const tHerstCol& col);
// The colour's name record; outside 1 to 500 reported, answered all zero.
tHerstColBez GetHerstColBez(const tStHersteller& h, int number);
int16_t GetColCode(const tStHersteller& h, int codeType, int number);
// A high byte with no place left is reported ("No free position found for color code.").
void SetColCode(tStHersteller& h, int codeType, int number, int16_t code);
int32_t GetPreisVer(const tStHersteller& h, int variant);
void SetPreisVer(tStHersteller& h, int variant, int32_t v);
double GetPreisstand(const tStHersteller& h, int variant);
void SetPreisstand(tStHersteller& h, int variant, double v);
void ClearPriceDataFrom(tStHersteller& h, int variant);
bool FreeProfileColoursAvailable(const tStHersteller& h, int variant);
void SetFreeProfileColoursAvailable(tStHersteller& h, int variant, bool available);
void ClearFreeProfileColoursAvailable(tStHersteller& h);

// "HERST80.DAT".
class tFileHersteller : public tStammFile {
public:
    explicit tFileHersteller(const QString& path);
    int32_t Gleich(const void* a, const void* b) override;
    void GetPrimary(const void* record, TShortString& key) override;
    bool GetVCSRec(const void* record, tVCSRec& vcs) override;
    void SetVCSRec(void* record, const tVCSRec& vcs) override;
    void OpenRW() override;
    void ReInit(const QString& path) override;
    // The first record of the 3-character key from a copy of all records read once; nullptr.
    const tStHersteller* FindEntBuf(const QByteArray& key);
    // The extension of the supplier's colour; false when the supplier is not in the file.
    bool GetColourExt(const QByteArray& supplierKey, int colour, QByteArray& ext);

private:
    void DropBuffer();
    std::vector<std::unique_ptr<tStHersteller>> fbuf;
    bool fbufValid = false;
};

// "HERSBCOL.DAT".
class tFileHerstellerSubcols : public tStammFile {
public:
    explicit tFileHerstellerSubcols(const QString& path);
    int32_t Gleich(const void* a, const void* b) override;
    void GetPrimary(const void* record, TShortString& key) override;
    std::vector<TStHerstellerSubCol> GetSubColorListByMainColor(const QByteArray& supplier,
                                                                int mainColour);
};
