#pragma once
// The superseded article records of the files "KFM60.DAT" (tStKfm71, 1307 bytes),
// "KFM80.DAT" (tStKfm81, 707) and "KFM90.DAT" (tStKfm90, 732), the colour area of tStKfm71
// (10 unpacked slots of tColTyp71 or the packed colour stream, see README.md), the 103-byte
// colour TColTyp100 it unpacks into, and tStPackedKfm, a tStKfm71 kept with its colour list.
//
// The fields from `_PreisProStkM` to `Flag` are the same in the three records and are kept in
// one block, `b` (in tStKfm71 at offset 621, in the others at 21).

#include <QByteArray>
#include <array>
#include <cstddef>
#include <functional>

#include "masterdata/articles/KfmRecord.h"
#include "masterdata/core/MasterDataTypes.h"

#pragma pack(push, 1)
struct tStOptiRec42 {
    uint8_t optimieren_ok;
    uint16_t preisvar[3];
    uint16_t res;
    float EndAbzugGes;
    float SaegeschnittAbzug;
    float restlaenge;  // mm
    float Stablaenge[3];
};

struct tStKfm71Body {
    uint8_t _PreisProStkM;
    float Gewicht;
    uint8_t KfmKlasse;  // tKfmKlasse42, 0 to 3
    tStBezeich NummerAlias;
    tStKfmBezeichnung BezeichnungLang;
    uint8_t Teilart;  // tTeilart
    tStKey PreisKlasse;
    float GrundVE;
    tStKey Schalen[2];
    tStKey Steg[2];
    int16_t Abwicklung;
    int16_t Sichtflaeche;
    tStOptiRec42 opti;
    float IxWert;
    uint8_t ZusProf;
    int32_t CADNR;
    uint8_t ChgFlag;
    uint8_t UsedFlag;
    tStKfmOberRec Ober[2];
    uint8_t zweifarbigaufteilung;
    tStZeitRec Zeit[10];
    uint8_t geloescht;
    float Profilhoehe;
    tPBZP PBZP;
    uint8_t KeineLagerware;
    uint8_t keineOberfl;
    int32_t ObjektProfilNr;
    uint8_t SwapAnlageAI;
    uint8_t SwapAnlageOU;
    uint8_t nurKundenverbund;
    float kleinB;
    uint8_t kleinBgueltig;
    float UWert;
    uint8_t ImmerStabKomplett;
    uint8_t VKArtikel;
    uint8_t SwapNeigenSchw;
    uint8_t KurzFixlaengen;
    uint8_t GeloeschtInVar;
    uint8_t ProfilStueckelbar;
    float IyWert;
    uint8_t DichtungMitZuschnitt;
    float ZuschlagDichtungPz;
    int16_t AbwicklungEloxal;
    uint8_t ProfilNieTeilen;
    float OptiEndAbzugGesEloxal;
    float NettoZuschlagVerbinden;
    float NettoZuschlagMaterial;
    uint8_t PBZPManuell;
    float HolzB;
    float HolzH;
    uint8_t ArtAusdruck;  // tKfmArtAusdruck
    string10 GruppeKGVerbund;
    string10 GruppeKGBearb;
    string10 GruppeKGAufschlag;
    float KalkGewicht;
    float InternGewicht;
    int32_t InternCADTime;
    uint8_t NichtImAngebot;
    uint8_t KundenGeloescht;
    uint8_t LaengenBestellen;
    float HolzRand;
    uint8_t HolzArt;  // tStHolzArt
    uint8_t ImmerImAngebot;
    float AbwicklungKasten;
    float PaintingValue;
    uint8_t VerarbeitungsOrt;
    uint8_t PreisArt;
    uint8_t ColsPacked;
    uint8_t dreh;
    uint8_t spiegeln;
    uint8_t IgnoreFolierung;
    uint8_t AufFluegelliste;
    uint8_t IsolierungGeschlossen;
    uint8_t Material;
    uint8_t StablaengeNichtVerw;  // masks 1, 2, 4: bar lengths 1, 2, 3 not to be used
    float IxWert15;
    float IxWert20;
    float IxWert25;
    float IxWert30;
    uint8_t BezNichtUpdaten;
    uint8_t IAinPBZLageMarkieren;
    float UnterAnzahl;
    float IxWert35;
    uint8_t isPaar;
    uint8_t isUTF8;
    float WxWert;
    float WyWert;
    tVCSRec VCS;
    tVCSRec VCScad;
    uint8_t aa_me;  // tKfm_ME71
    uint8_t ArtikelKennzeichnung;
    uint8_t IstLeerprofil;
    int16_t PBZ_Sawing;
    int16_t PBZ_Machining;
    tStKey schaleM;
    tStKey steg34[2];
    uint8_t AussenImmerEloxal;
    ShortString<6> Produktgruppe;
    uint8_t SchalenAnzahl[2];
    uint8_t SchaleMAnzahl;
    uint8_t StegAnzahl[4];
    uint8_t Flag;
};

constexpr int kColsAreaSize = 600;
constexpr int kColSlots71 = 10;

// One slot of the unpacked colour area: a colour, or (for auxiliary profiles, Teilart 28) a
// profile reference.
struct tColTyp71 {
    t1Oberfl o;
    ShortString<25> nummer;  // tStBeschKey
    float preis;
    uint8_t KeineLagerware;
    float ve;
    float abmenge;
    uint8_t PreisAufAnfrage;
    uint8_t res;
};
struct tColTyp71Hilfsprofil {
    tStKey hpnummer;
    uint8_t drehung;
    uint8_t spiegelung;
    float verschubx;
    float verschuby;
    float lkorr90;
    float lkorr45;
    float lkorro;
    float lkorru;
    uint8_t stosswiea;
    float lkorr90durch;
    float versatzteilung;
    uint8_t profnrNichtzeigenEE;
    uint8_t reserved[7];
};

struct tStKfm71 {
    tStKey Nummer;
    tStWaehrKey Waehr;
    uint8_t cols[kColsAreaSize];
    tStKfm71Body b;
    uint8_t reserve[14];

    tColTyp71& Slot(int i) { return reinterpret_cast<tColTyp71*>(cols)[i]; }
    const tColTyp71& Slot(int i) const { return reinterpret_cast<const tColTyp71*>(cols)[i]; }
};

struct tStKfm81 {
    tStKey Nummer;
    tStWaehrKey Waehr;
    tStKfm71Body b;
    uint8_t reserve[14];
};

struct tStKfm90 {
    tStKey Nummer;
    tStWaehrKey Waehr;
    tStKfm71Body b;
    uint16_t Bereiche;
    uint8_t HinweisInEE;
    uint8_t CableType;
    uint8_t CableNoOfWires;
    uint8_t CableShieldingType;
    float CableDiameter;
    int16_t AbwicklungAnod[2];
    uint8_t GehrungMitEinkantAussen;
    uint8_t Reactivated;
    tStKfmDrehpunktKoord TechDrehpunktOben;
    tStKfmDrehpunktKoord TechDrehpunktUnten;
    uint8_t UnitOfMeasure;  // tKfm_ME
    uint8_t reserve[4];
};

// One colour of a colour list.
struct TColTyp100 {
    t1Oberfl o;
    ShortString<50> nummer;
    float preis;
    uint8_t PreisAufAnfrage;
    uint8_t KeineLagerware;
    float ve;
    float abmenge;
    tStKey preisklasse;  // discount group
    uint8_t isutf8;
    uint8_t lagerKunde;  // customer stock
};
#pragma pack(pop)

static_assert(sizeof(tStOptiRec42) == 33);
static_assert(sizeof(tStKfm71Body) == 672);
static_assert(sizeof(tColTyp71) == 60 && sizeof(tColTyp71Hilfsprofil) == 60);
static_assert(sizeof(tStKfm71) == 1307);
static_assert(sizeof(tStKfm81) == 707);
static_assert(sizeof(tStKfm90) == 732);
static_assert(sizeof(TColTyp100) == 103);
static_assert(offsetof(tStKfm71, b) == 621 && offsetof(tStKfm71, b.Gewicht) == 622);
static_assert(offsetof(tStKfm71, b.BezeichnungLang) == 654 && offsetof(tStKfm71, b.GrundVE) == 733);
static_assert(offsetof(tStKfm71, b.opti) == 809 && offsetof(tStKfm71, b.Zeit) == 862);
static_assert(offsetof(tStKfm71, b.PBZP) == 957 && offsetof(tStKfm71, b.IyWert) == 1045);
static_assert(offsetof(tStKfm71, b.GruppeKGVerbund) == 1079);
static_assert(offsetof(tStKfm71, b.HolzArt) == 1131 && offsetof(tStKfm71, b.ColsPacked) == 1143);
static_assert(offsetof(tStKfm71, b.isUTF8) == 1178 && offsetof(tStKfm71, b.VCS) == 1187);
static_assert(offsetof(tStKfm71, b.schaleM) == 1226 && offsetof(tStKfm71, b.steg34) == 1243);
static_assert(offsetof(tStKfm71, b.Produktgruppe) == 1278 && offsetof(tStKfm71, b.Flag) == 1292);
static_assert(offsetof(tStKfm81, b.Flag) == 692 && offsetof(tStKfm81, reserve) == 693);
static_assert(offsetof(tStKfm90, Bereiche) == 693 && offsetof(tStKfm90, CableDiameter) == 699);
static_assert(offsetof(tStKfm90, TechDrehpunktOben) == 709);
static_assert(offsetof(tStKfm90, UnitOfMeasure) == 727 && offsetof(tStKfm90, reserve) == 728);
static_assert(offsetof(tColTyp71, nummer) == 19 && offsetof(tColTyp71, abmenge) == 54);
static_assert(offsetof(tColTyp71Hilfsprofil, lkorr90durch) == 44);
static_assert(offsetof(TColTyp100, preis) == 70 && offsetof(TColTyp100, preisklasse) == 84);

constexpr int kColourListSize = 100;
using TColourList100 = std::array<TColTyp100, kColourListSize>;

// The extension ("ext") of colour `colourNumber` of a supplier in the old supplier file;
// false when the supplier is not there.
using TOldSupplierColourExt =
    std::function<bool(const QByteArray& supplierKey, int colourNumber, QByteArray& ext)>;
// The one the article conversion uses when none is given (unset: no supplier is found).
extern TOldSupplierColourExt DefaultOldSupplierColourExt;
class tFileHersteller;
// The extensions of an old supplier file ("HERST80.DAT"); the file must outlive the answer.
TOldSupplierColourExt OldSupplierColourExtOf(tFileHersteller& file);
class TSupplierXMLFile;
// The same answers from the current supplier file (old colour n is the supplier colour
// n + 100), for installations whose old supplier file is gone.
TOldSupplierColourExt OldSupplierColourExtOf(TSupplierXMLFile& file);

// A colour of a list counts when it has a number or a price.
bool IsUsedColour(const TColTyp100& c);
// The colour list into the colour area of k (cols and ColsPacked); false when it does not fit
// or a supplier colour's supplier is missing (cols then holds what was written).
bool PackColours(tStKfm71& k, const TColourList100& list, const TOldSupplierColourExt& ext);
// The colour area of k into list; false on a damaged stream (list keeps what was read).
bool UnpackColours(const tStKfm71& k, TColourList100& list, const TOldSupplierColourExt& ext);

class tStPackedKfm {
public:
    explicit tStPackedKfm(TOldSupplierColourExt AFileHersteller = DefaultOldSupplierColourExt);
    explicit tStPackedKfm(const tStKfm71& AKfm);

    void SetRec(const tStKfm71& Value);
    tStKfm71 GetRec();
    tStKfm71& recP();
    // cols and ColsPacked into k, whose Nummer should be this record's.
    void GetCols(tStKfm71& k);
    // Colour index 1 to 100; clears the packed area's validity.
    TColTyp100& GetCol(int index);
    static constexpr int Colscount() { return 80; }
    int GetCount() const;
    int IndexOfCol(const TColTyp100& col) const;
    void setCol(const TColTyp100& col);
    void DeleteCol(int index);
    void clear();
    bool KfmValid() const { return fkfmvalid; }

private:
    bool Pack();
    TOldSupplierColourExt ffilehersteller;
    tStKfm71 fkfm{};
    TColourList100 fc100{};
    bool fkfmvalid = true;
};
