#pragma once
// The article record tStKfm (708 bytes, the record of "KFM114.DAT"), its field types and
// enumerations, and the article restrictions: per supplier, which articles may or may not be
// used in which surface colour.
//
// Records are packed and little-endian; Booleans are a byte kept as read (only 1 is true
// where a reader asks). Arrays whose stored indexes start at 1 are C arrays from 0.

#include <QList>
#include <cstddef>
#include <cstdint>

#include "masterdata/core/MasterDataTypes.h"
#include "masterdata/core/VCSTypes.h"
#include "masterdata/core/st_base.h"
#include "masterdata/core/st_base.types.h"
#include "platform/rtl/ShortString.h"
#include "storage/settings/fkxml_enums.h"

using tStKey = ShortString<16>;
using tStWaehrKey = ShortString<3>;
using tStBezeich = ShortString<26>;
using tStKfmBezeichnung = ShortString<60>;
using string10 = ShortString<10>;
using TString20 = ShortString<20>;

enum class tKfmKlasse : uint8_t { _ungueltig, _Profil, _Zubehoer, _Beschlag };

enum class tTeilart : uint8_t {
    taUnbekannt,
    taIsoProfil,
    taProfil,
    taSchale,
    taSteg,
    taDichtung,
    taVerbinder,
    taZubehoerMeter,
    taZubehoerStk,
    taZubehoerStkZuschnitt,
    __taBeschlagFensSys,
    taHinweis,
    taKabel,
    taKonfektioniertesKabel,
    taZubehoerPaar,
    taWerkzeug,
    taSchrauben,
    __taBeschlagTuerSys,
    taBeschlag,
    taHilfsartikel,
    __taBeschlagHstSys,
    taDichtungsRahmen,
    taVerbinderProfil,
    taZubehoerKg,
    taZubehoerLiter,
    taUndefiniert,
    taBlech,
    taDaemmung,
    taHilfsprofil,
    taHolzprofil,
    taZubehoerQm,
    taRiegelstange,
    taZubehoerSet,
    taGlasQm,
    taPaneelQm,
    taBeschlagSet,
};
static_assert(uint8_t(tTeilart::taBeschlagSet) == 35);

enum class tDichtungZuschnitt : uint8_t { Ohne, MitZuschnitt, MitZuschnittOpti };
enum tKfmArtAusdruck : uint8_t { kaa_standard, kaa_zubehoer, kaa_beschlag };
enum tKfmMaterial : uint8_t {
    km_undefiniert,
    km_alu,
    km_aluverbund,
    km_stahl,
    km_stahlverbund,
    km_holz,
    km_pvc,
    km_PASteg,
    km_PTSteg,
};
enum tKfm_ME : uint8_t { me_undefined, me_metre, me_piece };
// tKFMArtikelKennzeichnung: storage/settings/fkxml_enums.h (the user settings name it too).
enum class tSetArticleInformation : uint8_t { NotInSet, CanBeInSet, OnlyInSet };
enum class tSetOption : uint8_t { MustBeIncluded, CanBeIncluded };

// Timber kinds: species by construction; the four forms of one species follow each other.
enum class tStHolzArt : uint8_t {
    ha_ohnevorgabe,
    ha_keine,
    ha_fichte_massiv,
    ha_fichte_dkd,
    ha_fichte_dkk,
    ha_fichte_kkk,
    ha_hemlock_massiv,
    ha_hemlock_dkd,
    ha_hemlock_dkk,
    ha_hemlock_kkk,
    ha_kiefer_massiv,
    ha_kiefer_dkd,
    ha_kiefer_dkk,
    ha_kiefer_kkk,
    ha_laerche_massiv,
    ha_laerche_dkd,
    ha_laerche_dkk,
    ha_laerche_kkk,
    ha_oregonpine_massiv,
    ha_oregonpine_dkd,
    ha_oregonpine_dkk,
    ha_oregonpine_kkk,
    ha_afzelia_massiv,
    ha_afzelia_dkd,
    ha_afzelia_dkk,
    ha_afzelia_kkk,
    ha_weisseiche_massiv,
    ha_weisseiche_dkd,
    ha_weisseiche_dkk,
    ha_weisseiche_kkk,
    ha_meranti_massiv,
    ha_meranti_dkd,
    ha_meranti_dkk,
    ha_meranti_kkk,
    ha_merbau_massiv,
    ha_merbau_dkd,
    ha_merbau_dkk,
    ha_merbau_kkk,
    ha_sonder,
    ha_bambus_schichtplatte,
    ha_birke_multiplex,
    ha_kerto_fsh,
    ha_svl_woodtrade,
    ha_exot_massiv,
    ha_exot_dkd,
    ha_exot_dkk,
    ha_exot_kkk,
    ha_erle_massiv,
    ha_erle_dkd,
    ha_erle_dkk,
    ha_erle_kkk,
    ha_eiche_massiv,
    ha_eiche_dkd,
    ha_eiche_dkk,
    ha_eiche_kkk,
    ha_uni_buche_furnier_kiefer,
    ha_unilayer,
    ha_unilam,
    ha_unilam_dense,
    ha_exot_FV,
    ha_exot_SV,
    ha_erle_FV,
    ha_erle_SV,
    ha_eiche_FV,
    ha_eiche_SV,
    ha_laerche_FV,
    ha_laerche_SV,
    ha_kiefer_FV,
    ha_kiefer_SV,
    ha_uni_buche_furnier_erle,
    ha_uni_buche_furnier_laerche,
    ha_uni_buche_furnier_eiche,
    ha_uni_birke_furnier_kiefer,
    ha_uni_birke_furnier_Erle,
    ha_uni_birke_furnier_Laerche,
    ha_uni_birke_furnier_Eiche,
    ha_uni_struct,
    ha_weissfichte_massiv,
    ha_weissfichte_dkd,
    ha_weissfichte_dkk,
    ha_weissfichte_kkk,
    ha_sitkafichte_massiv,
    ha_sitkafichte_dkd,
    ha_sitkafichte_dkk,
    ha_sitkafichte_kkk,
    ha_douglasie_massiv,
    ha_douglasie_dkd,
    ha_douglasie_dkk,
    ha_douglasie_kkk,
    ha_dr_meranti_massiv,
    ha_dr_meranti_dkd,
    ha_dr_meranti_dkk,
    ha_dr_meranti_kkk,
    ha_lr_meranti_massiv,
    ha_lr_meranti_dkd,
    ha_lr_meranti_dkk,
    ha_lr_meranti_kkk,
    ha_tanne_massiv,
    ha_tanne_dkd,
    ha_tanne_dkk,
    ha_tanne_kkk,
    ha_Kiefer_SV_CE,
    ha_Kiefer_SV_PA,
    ha_Laerche_SV_CE,
    ha_Red_Grandis_SV,
    ha_Meranti,
    ha_Red_Grandis,
    ha_Eukalyptus,
    ha_Objektholz,
};
static_assert(uint8_t(tStHolzArt::ha_Objektholz) == 108);

#pragma pack(push, 1)
struct tStKfmOberRec {
    int16_t abwicklung;
    int16_t sichtflaeche;
};
struct tStZeitRec {
    uint8_t ZeitIndex;
    float MinStk;
    float MinM;
};
struct tPBZPPoint {
    float X;
    float Y;
};
struct tPBZP {
    tPBZPPoint P[8];
};
struct tStKfmDrehpunktKoord {
    float x;
    float y;
    uint8_t valid;
};

struct tStKfm {
    tStKey Nummer;           // primary key: the article number (see IsHashCodeRecord)
    tStWaehrKey Waehr;       // currency key
    float Gewicht;           // weight
    tKfmKlasse KfmKlasse;    // article class
    tStBezeich NummerAlias;  // the article number itself in UTF-8 when Nummer holds a hash code
    tStKfmBezeichnung BezeichnungLang;  // long description
    tTeilart Teilart;                   // part kind
    tStKey PreisKlasse;                 // price-class key
    float GrundVE;                      // base packing unit
    tStKey Schalen[2];                  // article keys of shells 1 and 2
    tStKey Steg[2];                     // article keys of webs 1 and 2
    int16_t Abwicklung;                 // developed length of the surface
    int16_t Sichtflaeche;               // visible surface
    float EndAbzugGes;                  // total end deduction
    float optiStablaenge[3];            // bar lengths for cutting optimisation
    float IxWert;                       // moment of inertia Ix
    int32_t CADNR;     // drawing number: 0 none, -1 drawing in the CAD archive, above 0 numbered
                       // drawing file
    uint8_t ChgFlag;   // changed flag
    uint8_t UsedFlag;  // used flag
    tStKfmOberRec Ober[2];         // developed and visible surface of sides 1 and 2
    uint8_t zweifarbigaufteilung;  // two-colour split
    tStZeitRec Zeit[10];           // labour times (minutes per piece and per metre) by time index
    uint8_t geloescht;             // record is deleted
    float Profilhoehe;             // profile height
    tPBZP PBZP;                    // eight reference points
    uint8_t KeineLagerware;        // not a stock item
    uint8_t keineOberfl;           // has no surface
    int32_t ObjektProfilNr;        // object profile number
    uint8_t SwapAnlageAI;          // swap of the stop A/I
    uint8_t SwapAnlageOU;          // swap of the stop O/U
    uint8_t nurKundenverbund;      // only customer composite
    float kleinB;                  // value b
    uint8_t kleinBgueltig;         // kleinB is valid
    float UWert;                   // U-value
    uint8_t ImmerStabKomplett;     // always whole bars
    uint8_t VKArtikel;             // sales article
    uint8_t SwapNeigenSchw;        // swap tilt/swing
    uint8_t KurzFixlaengen;        // short fixed lengths
    uint8_t GeloeschtInVar;        // deleted in the variant
    uint8_t ProfilStueckelbar;     // profile may be pieced
    float IyWert;                  // moment of inertia Iy
    tDichtungZuschnitt DichtungMitZuschnitt;  // gasket cutting mode
    float ZuschlagDichtungPz;                 // gasket surcharge in percent
    int16_t AbwicklungEloxal;                 // developed length for anodising
    float OptiEndAbzugGesEloxal;              // total end deduction for anodising optimisation
    float NettoZuschlagVerbinden;             // net surcharge for joining
    float NettoZuschlagMaterial;              // net surcharge for material
    uint8_t PBZPManuell;                      // manual mark of the reference points
    float HolzB;                              // timber width
    float HolzH;                              // timber height
    tKfmArtAusdruck ArtAusdruck;              // print kind (0: GetEffectiveArtAusdruck derives it)
    string10 GruppeKGVerbund;                 // cost group for composites
    string10 GruppeKGBearb;                   // cost group for machining
    string10 GruppeKGAufschlag;               // cost group for surcharges
    float KalkGewicht;                        // calculation weight
    float InternGewicht;                      // internal weight
    int32_t InternCADTime;                    // internal drawing time stamp
    uint8_t LaengenBestellen;                 // order in lengths
    float HolzRand;                           // timber edge
    tStHolzArt HolzArt;                       // timber kind
    float AbwicklungKasten;                   // developed length of the box
    uint8_t dreh;                             // rotation
    uint8_t spiegeln;                         // mirroring
    uint8_t AufFluegelliste;                  // shown on the sash list
    uint8_t IsolierungGeschlossen;            // insulation closed
    tKfmMaterial Material;                    // material
    float IxWert15;                           // Ix value 15
    float IxWert20;                           // Ix value 20
    float IxWert25;                           // Ix value 25
    float IxWert30;                           // Ix value 30
    uint8_t IAinPBZLageMarkieren;             // mark I/A in the reference-point position
    float UnterAnzahl;                        // sub count
    float IxWert35;                           // Ix value 35
    uint8_t isPaar;                           // pair article
    uint8_t isUTF8;  // Nummer is a hash code and NummerAlias holds the number
    float WxWert;    // section modulus Wx
    float WyWert;    // section modulus Wy
    tVCSRec VCS;     // version data of the article record
    tVCSRec VCScad;  // version data of the article's drawing
    tKfm_ME aa_me;   // unit of measure (older field)
    tKFMArtikelKennzeichnung ArtikelKennzeichnung;  // article marking
    uint8_t IstLeerprofil;                          // empty profile
    tStKey schaleM;                                 // article key of the middle shell
    tStKey steg34[2];                               // article keys of webs 3 and 4
    uint8_t AussenImmerEloxal;                      // outside always anodised
    uint8_t SchalenAnzahl[2];                       // count of shell 1 and shell 2
    uint8_t SchaleMAnzahl;                          // count of the middle shell
    uint8_t StegAnzahl[4];                          // count of webs 1 to 4
    uint8_t Flag;                                   // flag byte
    uint16_t Bereiche;                              // areas
    uint8_t HinweisInEE;                            // note flag for EE
    uint8_t CableType;                              // cable type
    uint8_t CableNoOfWires;                         // number of wires
    uint8_t CableShieldingType;                     // shielding type
    float CableDiameter;                            // cable diameter
    int16_t AbwicklungAnod[2];                      // developed length for anodising, sides 1 and 2
    uint8_t GehrungMitEinkantAussen;                // mitre with outside single edge
    tStKfmDrehpunktKoord TechDrehpunktOben;         // upper technical pivot
    tStKfmDrehpunktKoord TechDrehpunktUnten;        // lower technical pivot
    tKfm_ME UnitOfMeasure;                          // unit of measure
    uint8_t TotalDeductionAllowNull;                // a total deduction of zero is allowed
    tSetArticleInformation SetArticleInformation;   // set membership
    uint8_t DontShowDummyNumber;                    // do not show a dummy number
    float MetalSheetWideningHeight;                 // widening height of metal sheets
    uint8_t MirroredInReports;                      // mirrored in reports
    tSetOption SetOption;                           // option within a set
    uint8_t reserve[16];                            // reserved, written as zeros
};
#pragma pack(pop)
static_assert(sizeof(tStKfmOberRec) == 4);
static_assert(sizeof(tStZeitRec) == 9);
static_assert(sizeof(tPBZP) == 64);
static_assert(sizeof(tStKfmDrehpunktKoord) == 9);
static_assert(sizeof(tStKfm) == 708);
static_assert(offsetof(tStKfm, Nummer) == 0);
static_assert(offsetof(tStKfm, Waehr) == 17);
static_assert(offsetof(tStKfm, Gewicht) == 21);
static_assert(offsetof(tStKfm, KfmKlasse) == 25);
static_assert(offsetof(tStKfm, NummerAlias) == 26);
static_assert(offsetof(tStKfm, BezeichnungLang) == 53);
static_assert(offsetof(tStKfm, Teilart) == 114);
static_assert(offsetof(tStKfm, PreisKlasse) == 115);
static_assert(offsetof(tStKfm, GrundVE) == 132);
static_assert(offsetof(tStKfm, Schalen) == 136);
static_assert(offsetof(tStKfm, Steg) == 170);
static_assert(offsetof(tStKfm, Abwicklung) == 204);
static_assert(offsetof(tStKfm, Sichtflaeche) == 206);
static_assert(offsetof(tStKfm, EndAbzugGes) == 208);
static_assert(offsetof(tStKfm, optiStablaenge) == 212);
static_assert(offsetof(tStKfm, IxWert) == 224);
static_assert(offsetof(tStKfm, CADNR) == 228);
static_assert(offsetof(tStKfm, ChgFlag) == 232);
static_assert(offsetof(tStKfm, UsedFlag) == 233);
static_assert(offsetof(tStKfm, Ober) == 234);
static_assert(offsetof(tStKfm, zweifarbigaufteilung) == 242);
static_assert(offsetof(tStKfm, Zeit) == 243);
static_assert(offsetof(tStKfm, geloescht) == 333);
static_assert(offsetof(tStKfm, Profilhoehe) == 334);
static_assert(offsetof(tStKfm, PBZP) == 338);
static_assert(offsetof(tStKfm, KeineLagerware) == 402);
static_assert(offsetof(tStKfm, keineOberfl) == 403);
static_assert(offsetof(tStKfm, ObjektProfilNr) == 404);
static_assert(offsetof(tStKfm, SwapAnlageAI) == 408);
static_assert(offsetof(tStKfm, SwapAnlageOU) == 409);
static_assert(offsetof(tStKfm, nurKundenverbund) == 410);
static_assert(offsetof(tStKfm, kleinB) == 411);
static_assert(offsetof(tStKfm, kleinBgueltig) == 415);
static_assert(offsetof(tStKfm, UWert) == 416);
static_assert(offsetof(tStKfm, ImmerStabKomplett) == 420);
static_assert(offsetof(tStKfm, VKArtikel) == 421);
static_assert(offsetof(tStKfm, SwapNeigenSchw) == 422);
static_assert(offsetof(tStKfm, KurzFixlaengen) == 423);
static_assert(offsetof(tStKfm, GeloeschtInVar) == 424);
static_assert(offsetof(tStKfm, ProfilStueckelbar) == 425);
static_assert(offsetof(tStKfm, IyWert) == 426);
static_assert(offsetof(tStKfm, DichtungMitZuschnitt) == 430);
static_assert(offsetof(tStKfm, ZuschlagDichtungPz) == 431);
static_assert(offsetof(tStKfm, AbwicklungEloxal) == 435);
static_assert(offsetof(tStKfm, OptiEndAbzugGesEloxal) == 437);
static_assert(offsetof(tStKfm, NettoZuschlagVerbinden) == 441);
static_assert(offsetof(tStKfm, NettoZuschlagMaterial) == 445);
static_assert(offsetof(tStKfm, PBZPManuell) == 449);
static_assert(offsetof(tStKfm, HolzB) == 450);
static_assert(offsetof(tStKfm, HolzH) == 454);
static_assert(offsetof(tStKfm, ArtAusdruck) == 458);
static_assert(offsetof(tStKfm, GruppeKGVerbund) == 459);
static_assert(offsetof(tStKfm, GruppeKGBearb) == 470);
static_assert(offsetof(tStKfm, GruppeKGAufschlag) == 481);
static_assert(offsetof(tStKfm, KalkGewicht) == 492);
static_assert(offsetof(tStKfm, InternGewicht) == 496);
static_assert(offsetof(tStKfm, InternCADTime) == 500);
static_assert(offsetof(tStKfm, LaengenBestellen) == 504);
static_assert(offsetof(tStKfm, HolzRand) == 505);
static_assert(offsetof(tStKfm, HolzArt) == 509);
static_assert(offsetof(tStKfm, AbwicklungKasten) == 510);
static_assert(offsetof(tStKfm, dreh) == 514);
static_assert(offsetof(tStKfm, spiegeln) == 515);
static_assert(offsetof(tStKfm, AufFluegelliste) == 516);
static_assert(offsetof(tStKfm, IsolierungGeschlossen) == 517);
static_assert(offsetof(tStKfm, Material) == 518);
static_assert(offsetof(tStKfm, IxWert15) == 519);
static_assert(offsetof(tStKfm, IxWert20) == 523);
static_assert(offsetof(tStKfm, IxWert25) == 527);
static_assert(offsetof(tStKfm, IxWert30) == 531);
static_assert(offsetof(tStKfm, IAinPBZLageMarkieren) == 535);
static_assert(offsetof(tStKfm, UnterAnzahl) == 536);
static_assert(offsetof(tStKfm, IxWert35) == 540);
static_assert(offsetof(tStKfm, isPaar) == 544);
static_assert(offsetof(tStKfm, isUTF8) == 545);
static_assert(offsetof(tStKfm, WxWert) == 546);
static_assert(offsetof(tStKfm, WyWert) == 550);
static_assert(offsetof(tStKfm, VCS) == 554);
static_assert(offsetof(tStKfm, VCScad) == 570);
static_assert(offsetof(tStKfm, aa_me) == 586);
static_assert(offsetof(tStKfm, ArtikelKennzeichnung) == 587);
static_assert(offsetof(tStKfm, IstLeerprofil) == 588);
static_assert(offsetof(tStKfm, schaleM) == 589);
static_assert(offsetof(tStKfm, steg34) == 606);
static_assert(offsetof(tStKfm, AussenImmerEloxal) == 640);
static_assert(offsetof(tStKfm, SchalenAnzahl) == 641);
static_assert(offsetof(tStKfm, SchaleMAnzahl) == 643);
static_assert(offsetof(tStKfm, StegAnzahl) == 644);
static_assert(offsetof(tStKfm, Flag) == 648);
static_assert(offsetof(tStKfm, Bereiche) == 649);
static_assert(offsetof(tStKfm, HinweisInEE) == 651);
static_assert(offsetof(tStKfm, CableType) == 652);
static_assert(offsetof(tStKfm, CableNoOfWires) == 653);
static_assert(offsetof(tStKfm, CableShieldingType) == 654);
static_assert(offsetof(tStKfm, CableDiameter) == 655);
static_assert(offsetof(tStKfm, AbwicklungAnod) == 659);
static_assert(offsetof(tStKfm, GehrungMitEinkantAussen) == 663);
static_assert(offsetof(tStKfm, TechDrehpunktOben) == 664);
static_assert(offsetof(tStKfm, TechDrehpunktUnten) == 673);
static_assert(offsetof(tStKfm, UnitOfMeasure) == 682);
static_assert(offsetof(tStKfm, TotalDeductionAllowNull) == 683);
static_assert(offsetof(tStKfm, SetArticleInformation) == 684);
static_assert(offsetof(tStKfm, DontShowDummyNumber) == 685);
static_assert(offsetof(tStKfm, MetalSheetWideningHeight) == 686);
static_assert(offsetof(tStKfm, MirroredInReports) == 690);
static_assert(offsetof(tStKfm, SetOption) == 691);
static_assert(offsetof(tStKfm, reserve) == 692);

// A hash-code record keeps the supplier key and the hash code of its number in Nummer and the
// number itself in NummerAlias.
inline bool IsHashCodeRecord(const tStKfm& r) { return r.isUTF8 != 0 && !r.NummerAlias.IsEmpty(); }
// Profiles with a bar length for cutting, and gaskets and metre goods cut to size.
bool IsCutOptimizedArticle(const tStKfm& r);
// ArtAusdruck, or for 0 the kind that the part kind implies.
tKfmArtAusdruck GetEffectiveArtAusdruck(const tStKfm& r);

// ---- Article restrictions ------------------------------------------------------------------

enum class tKfmEinschraenkung : uint8_t { Include, Exclude };

#pragma pack(push, 1)
struct tStKfmRestrictions {
    tStHerstKey Hersteller;
    tStKey Nummer;
    t1Oberfl Farbe;
    tKfmEinschraenkung Einschraenkung;
    uint8_t res[20];
};
#pragma pack(pop)
static_assert(sizeof(tStKfmRestrictions) == 61);
static_assert(offsetof(tStKfmRestrictions, Nummer) == 4);
static_assert(offsetof(tStKfmRestrictions, Farbe) == 21);
static_assert(offsetof(tStKfmRestrictions, Einschraenkung) == 40);
static_assert(offsetof(tStKfmRestrictions, res) == 41);

// The file of restriction records, sorted by supplier, article and colour; duplicates allowed.
class tFileKfmRestrictions : public tStammFile {
public:
    explicit tFileKfmRestrictions(const QString& path, const QString& fileName = QString());
    TSearchKey SearchKey() const final {
        return TSearchKey{TSearchKey::Text<tStHerstKey>(offsetof(tStKfmRestrictions, Hersteller)),
                          TSearchKey::Text<tStKey>(offsetof(tStKfmRestrictions, Nummer)),
                          TSearchKey::Oberfl(offsetof(tStKfmRestrictions, Farbe))};
    }
    int32_t Gleich(const void* a, const void* b) final { return SearchKey().Compare(a, b); }
    void GetPrimary(const void* record, TShortString& key) override;
    QString GetEntStr(const void* record) override;
    void GetHersteller(const void* record, tStHerstKey& supplierKey) override;
};
// The article-restrictions file; set by the program's start-up, none by default.
extern tFileKfmRestrictions* KfmRestrictionsFile;

// The restrictions of one supplier (and, when loaded so, of one article) in file order.
class tStKfmRestrictionsList : public QList<tStKfmRestrictions> {
public:
    // aNummer empty: every restriction of the supplier.
    void Load(const tStHerstKey& aHerst, const tStKey& aNummer);
    // Replaces the stored restrictions of the scope the list was loaded with (the supplier,
    // and the article when one was given) by the list's items.
    void Save();
    bool IsArticleAllowed(const tStKey& aKfm, const t1Oberfl& aOberfl) const;

    tStHerstKey fHerst;
    tStKey fNummer;  // the article scope of Load, empty for the whole supplier
};
