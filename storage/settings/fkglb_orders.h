/*
 * Defines plain data structures that hold the settings for orders, offers, spreadsheet exports and
 * the calculation, and declares the functions that fill and enumerate them.
 * ReadGlobalOrderSections takes the XML root and writes into a TTechvorGlbXML owned by the caller.
 * Each order section wraps its export in a member named excel, and that export nests its item
 * places by value, so one place is reached as excel.Profil.Nummer. The calculation differs: its
 * excel is a list of exports. The structures have no behaviour of their own and check nothing.
 */
#pragma once
// The global settings of offers, orders, spreadsheet exports and the calculation ("FKGLB.XML"
// sections AngebotOptionen, Profil-/Glas-/Beschlag-/Zubehoer-/Material-/Dichtrahmenbestellung,
// Zuschnittsliste, Glaskalkulation, Rechnung and Kalkulation).
//
// The spreadsheet exports only carry the places (cell or column references) of their values;
// each export section reads "<Section>/ExcelAusgabe" (switch, sheet, template), its child
// "Kopf" (head values) and one child per item kind (column places).

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>
#include <array>
#include <cstdint>

#include "storage/settings/fkxml_enums.h"

// Forward declarations are enough because both types appear here only as a pointer or reference
// parameter. Code that looks inside them needs their full definitions.
class TQuorXMLNode;
struct TTechvorGlbXML;

// ---- Column places of the order items ----------------------------------------------------

struct TGlbXmlProfilBestProfil {
    // A switch, while the strings below say where a value goes: Preis holds the place of the
    // price, not the price. None of these structures has member initializers, so a plain local
    // variable leaves bools and integers indeterminate while the strings start out null; T x{}
    // zeroes them.
    bool OhneHerst;
    QString Anzahl, AnzahlTat, Nummer, Bez, Oberfl, OberflInfo, Stablaenge, StablaengeM, VE,
        UsedLen, Info, Preis, Gewicht, PreisTat, GewichtTat, Abw, Sicht, GruppeKGVerbund,
        GruppeKGBearb, GruppeKGAufschlag, GruppeKGVerbundVal, GruppeKGBearbVal,
        GruppeKGAufschlagVal, Preisklasse, PreisklasseRab, PreisklasseMulti, PreisklasseKGPreis;
    // The index is one less than the number in the name: PreisStg[0] is PreisStg1 and PreisStg[9]
    // is PreisStg10.
    std::array<QString, 10> PreisStg;  // PreisStg1..10
    QString NummerDatenbank, Einheit;
};

struct TGlbXmlBeschlagBestArtikel {
    bool OhneHerst;
    QString Anzahl, AnzahlTat, Einheit, EinheitTat, Preis, PreisTat, ve, Nummer, Bez, Farbe,
        FarbeInfo, NummerDatenbank;
};

// "M": metre goods, "Stk": piece goods.
struct TGlbXmlZubehoerBestArtikel {
    bool OhneHerst;
    QString Anzahl, AnzahlTat, Einheit, EinheitTat, Preis, PreisTat, VE, Nummer, Bez,
        NummerDatenbank, Farbe, FarbeInfo;
    // This set and the Stk set repeat the unsuffixed columns except Einheit and EinheitTat, which
    // exist only once. A new column that depends on the kind of goods has to be added in all three
    // sets.
    QString AnzahlM, AnzahlTatM, PreisM, PreisTatM, VEM, NummerM, BezM, NummerDatenbankM, FarbeM,
        FarbeInfoM;
    QString AnzahlStk, AnzahlTatStk, PreisStk, PreisTatStk, VEStk, NummerStk, BezStk,
        NummerDatenbankStk, FarbeStk, FarbeInfoStk;
};

struct TGlbXmlDichtRaBestArtikel {
    bool OhneHerst;
    QString Anzahl, AnzahlTat, Einheit, Breite, Hoehe, ve, Preis, PreisTat, Nummer, Bez, Dicht1,
        Dicht2, PosNr, FieldNr;
};

struct TGlbXmlGlasBestGlas {
    QString PosNr, Anzahl, FeldNr, AufbauBez, NurAufbau, NurBez, UW, Bez1, Bez2, SonderI, SonderM,
        SonderA, Breite, Hoehe, Staerke, SZR1, SZR2, Inhalt, Umfang, Gewicht, Preis, Gesamt, Info;
};

// Shared by the glass calculation and the material export, so a column added here appears in both.
// The glass order has its own type with partly different names, such as Umfang where this one has
// umlauf.
struct TGlbXmlGlasKalkGlas {
    QString LfdNr, LfdObjekt, FeldNr, PosNr, Anzahl, NurAufb, NurBez, AufbBez, System, Info1, Info2,
        SondI, SondA, SZR1, SZR2, Breite, Hoehe, Staerke, Gewicht, inhalt, umlauf, uwert, Info,
        Aufschlag, GPreis, EPreis;
};

struct TGlbXmlZuschnittlisteZuschnitt {
    bool OhneHerst, Leerzeile;
    QString Nummer, Bez, Oberfl, Stablaenge, Laenge, GesLaenge, Anzahl, Lage, Schnitt1, Schnitt2,
        Schnitt2_1, Schnitt2_2, PosNr, Klinkung1, Klinkung2, HolzProf, HolzProfArt, LfdNrWerk,
        HolzMassX, HolzMassY;
};

struct TGlbXmlRechnungPos {
    QString PosNr, Stk, Summe, kurzbeschreibung, genbeschreibung, GlasPreis, ElementPreis,
        VKArtikelPreis, Typ;
};

// ---- The export sections: ExcelAusgabe attributes, then the Kopf places, then the items -----

struct TGlbXmlProfilBestExcel {
    bool valid;  // Anzeigen
    QString Sheet, Vorlage;
    bool ZeilenEinfuegen, UseBuffer, ReadData;
    QString ObjektName, AuftragsNr, AngebotsNr, Bearbeiter, Oberfl;
    bool ProOberfl;
    // A number among places. The type sets no lower bound, so zero and negative values can be
    // represented.
    int32_t MaxProfile;
    TGlbXmlProfilBestProfil Profil;
};
struct TGlbXmlProfilBest {
    TGlbXmlProfilBestExcel excel;
};

struct TGlbXmlGlasBestExcel {
    bool valid;
    QString Sheet, Vorlage;
    // The exports with glass items each have a millimetre switch, but under different names:
    // ValuesInMM here, GlasInMM for material and MassInMM for the glass calculation.
    bool ZeilenEinfuegen, ValuesInMM, UseBuffer, ReadData;
    int32_t MaxGlasses;
    QString ObjektName, AuftragsNr, AngebotsNr, Bearbeiter, KundenNr, KundenName;
    TGlbXmlGlasBestGlas Glas;
};
struct TGlbXmlGlasBest {
    TGlbXmlGlasBestExcel excel;
};

// Beschlag-, Zubehoer- and Dichtrahmenbestellung differ only in their item columns.
template <class TArtikel>
struct TGlbXmlArtikelBestExcel {
    bool valid;
    QString Sheet, Vorlage;
    bool ZeilenEinfuegen, UseBuffer, ReadData;
    QString ObjektName, AuftragsNr, AngebotsNr, Bearbeiter;
    int32_t MaxArtikel;
    bool NeuerHerstNeueSeite;
    // Code written for all three item types can use only the names they share. The spelling
    // matters: Zubehoer has VE, while Beschlag and Dichtrahmen have ve.
    TArtikel Artikel;
};
using TGlbXmlBeschlagBestExcel = TGlbXmlArtikelBestExcel<TGlbXmlBeschlagBestArtikel>;
using TGlbXmlZubehoerBestExcel = TGlbXmlArtikelBestExcel<TGlbXmlZubehoerBestArtikel>;
using TGlbXmlDichtRaBestExcel = TGlbXmlArtikelBestExcel<TGlbXmlDichtRaBestArtikel>;
struct TGlbXmlBeschlagBest {
    TGlbXmlBeschlagBestExcel excel;
};
struct TGlbXmlZubehoerBest {
    TGlbXmlZubehoerBestExcel excel;
};
struct TGlbXmlDichtRaBest {
    TGlbXmlDichtRaBestExcel excel;
};

// One sheet for all materials, so no sheet name.
struct TGlbXmlMaterialBestExcel {
    bool valid;
    QString Vorlage;
    bool GlasInMM, KeepStartrow, ZeilenEinfuegen, UseBuffer, ReadData;
    QString ObjektName, AuftragsNr, AngebotsNr, Bearbeiter, Kunde;
    // The item types are those of the single orders, so changing one of them changes this export
    // too. Glass is the exception and uses the calculation type. OhneHerst is held separately for
    // each of the other four kinds.
    TGlbXmlZubehoerBestArtikel Zubehoer;
    TGlbXmlBeschlagBestArtikel Beschlag;
    TGlbXmlProfilBestProfil Profile;
    TGlbXmlDichtRaBestArtikel DichtRa;
    TGlbXmlGlasKalkGlas Glas;
};
struct TGlbXmlMaterialBest {
    TGlbXmlMaterialBestExcel excel;
};

struct TGlbXmlZuschnittlisteExcel {
    bool valid;
    QString Sheet, Vorlage;
    QString ObjektName, AuftragsNr, AngebotsNr, Bearbeiter;
    TGlbXmlZuschnittlisteZuschnitt Zuschnitt;
};
struct TGlbXmlZuschnittliste {
    TGlbXmlZuschnittlisteExcel excel;
};

struct TGlbXmlGlaskalkExcel {
    bool valid;
    QString Sheet, Vorlage;
    bool MassInMM;
    QString ObjektName, AuftragsNr, AngebotsNr, KdNr, Name1, Name2, Bearbeiter, GesamtInhalt,
        GesamtUmlauf, GesamtGewicht, Summe, Einsetzkosten, Versiegelung, Aufschlag, Gewinn,
        SummeNetto;
    TGlbXmlGlasKalkGlas Glas;
};
struct TGlbXmlGlaskalk {
    TGlbXmlGlaskalkExcel excel;
};

struct TGlbXmlRechnungExcel {
    bool valid;
    QString Sheet, Vorlage;
    QString ObjektName, AuftragsNr, AngebotsNr, Bearbeiter, Summe, Datum, MwSt, MwStPz;
    // Kunde[0] is Kunde1 and Kunde[8] is Kunde9; the customer number is kept apart in KundeNr.
    std::array<QString, 9> Kunde;  // Kunde1..9
    QString KundeNr;
    TGlbXmlRechnungPos Pos;
};
struct TGlbXmlRechnung {
    TGlbXmlRechnungExcel excel;
};

// ---- Calculation -------------------------------------------------------------------------

struct TGlbXmlKalkKostenart {
    int32_t nummer;
    // The limit counts bytes, not characters. An umlaut takes two bytes in UTF-8, so 30 bytes hold
    // 30 plain letters but only 15 umlauts, and a cut at a fixed byte can split a character.
    QByteArray text;  // UTF-8, at most 30 bytes
    tStKostenArtZuord zuord;
    bool inkalkdat;
};
bool KostenartIsSet(const TGlbXmlKalkKostenart& k);

// Places of the totals in a calculation spreadsheet.
struct tExcelKalkOberRec {
    QString qm, kg, sum;
};
struct tExcelKalkLohnRec {
    QString anz, h, sum;
};
struct tExcelKalkPzRec {
    QString s, pz;
};
struct tExcelKalkSummeRec {
    QString lohn, mat, glasek, zk, pz;
};

struct tExcelKalkGesamtRec {
    QString Profile, Holzprofile, ProfilVerschnitt, Zubehoer, Beschlag, Bleche, Daemmung, KleinMat,
        SummeMat, Geruestkosten, RuestkostenFarbe, Reisekosten, Ausloesung, SummeLohn, GlasEinkauf,
        Paneel, Versiegelung, Einsetzkosten, SummeGlas, ElementZukauf, Sonderkosten, SummeNetto,
        SummeKosten, PreisVKArtikel, KalkPreis, PreisInklVK;
    std::array<QString, 30> Freie;  // Freie1..30
    QString PKName, PKKG, PKPreis, OberflSortName, OberflSortMenge, ProfGew, GlasGew, GlasFl,
        GlasUml, GlasAnz, OhneGlasFl, OhneGlasUml, OhneGlasAnz, PaneelFl, PaneelUml, PaneelAnz;
    tExcelKalkOberRec PreisStahl, PreisOber, PreisSicht;
    // The first name carries no number: Fertigung[0] is Fertigung, Fertigung[1] is Fertigung2 and
    // Fertigung[14] is Fertigung15. A name built from index plus one would be wrong for the first
    // element.
    std::array<tExcelKalkLohnRec, 15> Fertigung;  // Fertigung, Fertigung2..15
    tExcelKalkLohnRec Montage, Montage2, Demontage, AV, AV2, AV3, Abdichtung, Verbinden, Folierung,
        GeteiltVerb;
    tExcelKalkPzRec GemeinMat, GemeinLohn, GewinnGlas, GewinnPaneel, GewinnMat, GewinnZukauf,
        GewinnSonst, GewinnLohn, Planung, ZuschlagSkonto, Provision;
    tExcelKalkSummeRec GemeinGlas, Verwaltung, Zinsen, Transport;
};

struct TGlbXmlKalkExcel {
    int32_t index;  // the same for every entry; nothing reads it
    QString bez;
    bool valid, IsDefault, formel, FragPosZeile, vertikal;
    int32_t auchPos;
    QString Sheet, Vorlage, Objektname, Auftragsnr, Angebotsnr, PosNr, PosStk, PosSerie, PosHerst,
        PosHerstBez, PosBreite, PosHoehe, PosEinh, PosFlaeche, PosBeschreibung, PosLos, Bearbeiter,
        Auftraggeber;
    tExcelKalkGesamtRec alle;
};

struct TGlbXmlKalk {
    QString StandardKalkdat;
    bool LfdMProfilAnzeigen, ShowLohnAV2, ShowLohnAV3, VorschlagNehmenAV2, VorschlagNehmenAV3,
        ZeitOhnePosMultAV2, ZeitOhnePosMultAV3, AutoUpdateApportionCosts;
    QString LohnAV2, LohnAV3;
    std::array<bool, 21> LohnInKalkdat;
    // Number n sits at index n - 5, so 5 is at [0] and 15 at [10]. The places in
    // tExcelKalkGesamtRec::Fertigung use n - 1 instead, which puts number 5 at [4] there.
    std::array<QString, 11> LohnFertigung;  // 5..15
    // These run parallel to LohnFertigung and use the same offset of 5. The matching settings for
    // AV2 and AV3 are separate named members.
    std::array<bool, 11> ZeitOhnePosMultFertigung, ShowLohnFertigung, VorschlagNehmenFertigung;
    TGlbXmlKalkUmlageKosten UmlageKosten;
    // With 31 slots the numbers 1 to 30 serve directly as indices, and slot 0 lies outside that
    // range. The size is fixed, so unused entries still exist.
    std::array<TGlbXmlKalkKostenart, 31> kostenarten;  // 1..30
    // Can be empty, so check before taking the first entry. Appending may move the entries and
    // invalidate references to them.
    QVector<TGlbXmlKalkExcel> excel;
};

// ---- Offer options -------------------------------------------------------------------------

struct TGlbXmlOfferOption {
    int32_t Index, OfferLayoutHeadline, OfferGesamtLayout, OfferLayoutProfilSystem,
        OfferLayoutOberflaeche, OfferLayoutUWert, LayoutFontColor;
    QString LayoutFontName;
    double LayoutFontSize;
    std::array<bool, 4> OfferDiscountLocal;
    bool OfferHideSeries, OfferHideMeasures, OfferHidePosAutoDescription, OfferHidePosDescription,
        SplitMaterialAndWageCosts;
    TGlbXmlOfferOptionHeadlineFormat OfferNoSeperateHeadline;
    // The area type is the index into these two arrays and OfferAreaDiscount, so the three sizes
    // must stay equal. The elements here hold 0 to 255, and a larger number wraps when stored: 256
    // becomes 0.
    std::array<uint8_t, 24> OfferAreaPrice, OfferAreaLayout;  // by area type 0..23
    std::array<int32_t, 24> OfferAreaDiscount;
};

// Reads the sections above from the root "FKGLB" (none: every section missing).
void ReadGlobalOrderSections(TQuorXMLNode* root, TTechvorGlbXML& r);
// The section paths ("Kalkulation", "Profilbestellung/ExcelAusgabe/Kopf", ...) whose
// attributes the key tables read, and the attribute names of one of them.
QStringList GlobalOrderSections();
// Expects a full path as listed by GlobalOrderSections, because Kopf alone would not tell which
// export is meant. Neither function takes an XML node, so the keys can be enumerated without a
// loaded document.
QStringList GlobalOrderKeyNames(const QString& section);
