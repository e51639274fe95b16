/*
 * Reads the order, calculation and offer sections of the global settings XML into TTechvorGlbXML.
 * Each section is a table that joins a path, a reader and the attribute names it reads.
 * OrderTables builds the list once; ReadGlobalOrderSections runs its readers over the root, while
 * GlobalOrderSections and GlobalOrderKeyNames answer from the same list, so what is read and what
 * is listed stay in step. Calculation spreadsheets repeat, so they have a second list,
 * KalkExcelTables, whose paths start at one spreadsheet element instead of the root.
 */
#include "storage/settings/fkglb_orders.h"

#include <functional>
#include <utility>
#include <vector>

#include "foundation/SBasics.h"
#include "storage/settings/fkxml.h"
#include "storage/settings/fkxml_keys.h"

using namespace fkxml_detail;

// Most place attributes are texts named like their field.
#define ORDER_TEXT(R, field) KEY(R, Text, #field, r.field, 0, 0)

namespace {

using G = TTechvorGlbXML;

// One key table at a path below a base element (the root, or one repeated entry), filling a
// part of the target record; the names are what the table reads there.
template <class T>
struct TTable {
    // Relative to the base element; an empty path means the base itself.
    QString path;
    // May be empty when another table reads the path as well, so code that walks OrderTables has
    // to test it before the call.
    std::function<void(TQuorXMLNode* base, T& target)> read;
    // Serves only the listing of names; the reader holds its own keys.
    QStringList names;
};

// ByPath gives null for an element that is not there, and Table passes that result on to ReadKeys
// as it is.
TQuorXMLNode* At(TQuorXMLNode* base, const QString& path) {
    return path.isEmpty() ? base : ByPath(base, path);
}

// The part function picks the record inside the target that the keys fill, and it has to return a
// reference into the target. The names are taken first because the keys are then moved into the
// reader, which owns them for as long as the table lives.
template <class T, class R, class F>
TTable<T> Table(const QString& path, F part, std::vector<TKey<R>> keys) {
    const QStringList names = NamesOf(keys);
    return {path,
            [path, part, keys = std::move(keys)](TQuorXMLNode* base, T& t) {
                ReadKeys(At(base, path), part(t), keys);
            },
            names};
}

// Keeps the order, a before b, which is also the order of the listed names.
template <class R>
std::vector<TKey<R>> Join(std::vector<TKey<R>> a, const std::vector<TKey<R>>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// ---- Column places of the order items ----------------------------------------------------

using PP = TGlbXmlProfilBestProfil;
// ORDER_TEXT makes the attribute name out of the field name, so renaming a field of the record
// also changes which attribute is read from existing files. Where the two differ, a plain KEY is
// needed. The profile order and the "Profile" child of the material order share these columns.
std::vector<TKey<PP>> ProfilColumns() {
    std::vector<TKey<PP>> k = {
        KEY(PP, Bool, "OhneHerst", r.OhneHerst, 0, 0),
        ORDER_TEXT(PP, Anzahl),
        ORDER_TEXT(PP, Nummer),
        ORDER_TEXT(PP, Bez),
        ORDER_TEXT(PP, Oberfl),
        ORDER_TEXT(PP, Stablaenge),
        ORDER_TEXT(PP, StablaengeM),
        ORDER_TEXT(PP, VE),
        ORDER_TEXT(PP, UsedLen),
        ORDER_TEXT(PP, Info),
        ORDER_TEXT(PP, Preis),
        ORDER_TEXT(PP, Gewicht),
        ORDER_TEXT(PP, PreisTat),
        ORDER_TEXT(PP, GewichtTat),
        ORDER_TEXT(PP, Abw),
        ORDER_TEXT(PP, Sicht),
        ORDER_TEXT(PP, GruppeKGVerbund),
        ORDER_TEXT(PP, GruppeKGBearb),
        ORDER_TEXT(PP, GruppeKGAufschlag),
        ORDER_TEXT(PP, GruppeKGVerbundVal),
        ORDER_TEXT(PP, GruppeKGBearbVal),
        ORDER_TEXT(PP, GruppeKGAufschlagVal),
        ORDER_TEXT(PP, Preisklasse),
        ORDER_TEXT(PP, PreisklasseRab),
        ORDER_TEXT(PP, PreisklasseMulti),
        ORDER_TEXT(PP, PreisklasseKGPreis),
        ORDER_TEXT(PP, NummerDatenbank),
        ORDER_TEXT(PP, Einheit),
    };
    // The attributes count from 1 and the array from 0: "PreisStg1" fills PreisStg[0] and
    // "PreisStg10" fills PreisStg[9].
    for (int i = 0; i < 10; ++i)
        k.push_back(KEYN(PP, Text, "PreisStg" + QString::number(i + 1), r.PreisStg[i], 0, 0));
    return k;
}

using BA = TGlbXmlBeschlagBestArtikel;
// The attribute "ve" is in lower case here because the field is; the accessory and sealing frame
// columns use "VE".
std::vector<TKey<BA>> BeschlagColumns() {
    return {
        KEY(BA, Bool, "OhneHerst", r.OhneHerst, 0, 0),
        ORDER_TEXT(BA, Anzahl),
        ORDER_TEXT(BA, AnzahlTat),
        ORDER_TEXT(BA, Einheit),
        ORDER_TEXT(BA, EinheitTat),
        ORDER_TEXT(BA, Preis),
        ORDER_TEXT(BA, PreisTat),
        ORDER_TEXT(BA, ve),
        ORDER_TEXT(BA, Nummer),
        ORDER_TEXT(BA, Bez),
        ORDER_TEXT(BA, Farbe),
        ORDER_TEXT(BA, FarbeInfo),
        ORDER_TEXT(BA, NummerDatenbank),
    };
}

using ZA = TGlbXmlZubehoerBestArtikel;
// The places come in three sets: without suffix, with M and with Stk. The units and OhneHerst
// exist only once, in the set without suffix.
std::vector<TKey<ZA>> ZubehoerColumns() {
    return {
        KEY(ZA, Bool, "OhneHerst", r.OhneHerst, 0, 0),
        ORDER_TEXT(ZA, Anzahl),
        ORDER_TEXT(ZA, AnzahlTat),
        ORDER_TEXT(ZA, Einheit),
        ORDER_TEXT(ZA, EinheitTat),
        ORDER_TEXT(ZA, Preis),
        ORDER_TEXT(ZA, PreisTat),
        ORDER_TEXT(ZA, VE),
        ORDER_TEXT(ZA, Nummer),
        ORDER_TEXT(ZA, Bez),
        ORDER_TEXT(ZA, NummerDatenbank),
        ORDER_TEXT(ZA, AnzahlM),
        ORDER_TEXT(ZA, AnzahlTatM),
        ORDER_TEXT(ZA, PreisM),
        ORDER_TEXT(ZA, PreisTatM),
        ORDER_TEXT(ZA, VEM),
        ORDER_TEXT(ZA, NummerM),
        ORDER_TEXT(ZA, BezM),
        ORDER_TEXT(ZA, NummerDatenbankM),
        ORDER_TEXT(ZA, AnzahlStk),
        ORDER_TEXT(ZA, AnzahlTatStk),
        ORDER_TEXT(ZA, PreisStk),
        ORDER_TEXT(ZA, PreisTatStk),
        ORDER_TEXT(ZA, VEStk),
        ORDER_TEXT(ZA, NummerStk),
        ORDER_TEXT(ZA, BezStk),
        ORDER_TEXT(ZA, NummerDatenbankStk),
    };
}

using DA = TGlbXmlDichtRaBestArtikel;
// The attribute is "VE" but the field is ve, so this entry cannot use ORDER_TEXT, which would look
// for "ve".
std::vector<TKey<DA>> DichtRaColumns() {
    return {
        KEY(DA, Bool, "OhneHerst", r.OhneHerst, 0, 0),
        ORDER_TEXT(DA, Anzahl),
        ORDER_TEXT(DA, AnzahlTat),
        ORDER_TEXT(DA, Einheit),
        ORDER_TEXT(DA, Breite),
        ORDER_TEXT(DA, Hoehe),
        KEY(DA, Text, "VE", r.ve, 0, 0),
        ORDER_TEXT(DA, Preis),
        ORDER_TEXT(DA, PreisTat),
        ORDER_TEXT(DA, Nummer),
        ORDER_TEXT(DA, Bez),
        ORDER_TEXT(DA, Dicht1),
        ORDER_TEXT(DA, Dicht2),
        ORDER_TEXT(DA, PosNr),
        ORDER_TEXT(DA, FieldNr),
    };
}

using GB = TGlbXmlGlasBestGlas;
// Used by the glass order alone. The "Glas" child of the material order takes GlasKalkColumns,
// whose record and attribute names are different.
std::vector<TKey<GB>> GlasBestColumns() {
    return {
        ORDER_TEXT(GB, PosNr),     ORDER_TEXT(GB, Anzahl),    ORDER_TEXT(GB, FeldNr),
        ORDER_TEXT(GB, AufbauBez), ORDER_TEXT(GB, NurAufbau), ORDER_TEXT(GB, NurBez),
        ORDER_TEXT(GB, UW),        ORDER_TEXT(GB, Bez1),      ORDER_TEXT(GB, Bez2),
        ORDER_TEXT(GB, SonderI),   ORDER_TEXT(GB, SonderM),   ORDER_TEXT(GB, SonderA),
        ORDER_TEXT(GB, Breite),    ORDER_TEXT(GB, Hoehe),     ORDER_TEXT(GB, Staerke),
        ORDER_TEXT(GB, SZR1),      ORDER_TEXT(GB, SZR2),      ORDER_TEXT(GB, Inhalt),
        ORDER_TEXT(GB, Umfang),    ORDER_TEXT(GB, Gewicht),   ORDER_TEXT(GB, Preis),
        ORDER_TEXT(GB, Gesamt),    ORDER_TEXT(GB, Info),
    };
}

using GK = TGlbXmlGlasKalkGlas;
// Shared by the glass calculation and the material order, so a change here alters what both read.
// The plain KEY entries carry attribute names that differ from their fields, such as "Bez" for
// AufbBez.
std::vector<TKey<GK>> GlasKalkColumns() {
    return {
        ORDER_TEXT(GK, LfdNr),
        ORDER_TEXT(GK, LfdObjekt),
        ORDER_TEXT(GK, FeldNr),
        ORDER_TEXT(GK, PosNr),
        ORDER_TEXT(GK, Anzahl),
        ORDER_TEXT(GK, NurAufb),
        ORDER_TEXT(GK, NurBez),
        KEY(GK, Text, "Bez", r.AufbBez, 0, 0),
        ORDER_TEXT(GK, System),
        ORDER_TEXT(GK, Info1),
        ORDER_TEXT(GK, Info2),
        ORDER_TEXT(GK, SondI),
        ORDER_TEXT(GK, SondA),
        ORDER_TEXT(GK, SZR1),
        ORDER_TEXT(GK, SZR2),
        ORDER_TEXT(GK, Breite),
        ORDER_TEXT(GK, Hoehe),
        ORDER_TEXT(GK, Staerke),
        ORDER_TEXT(GK, Gewicht),
        KEY(GK, Text, "Inhalt", r.inhalt, 0, 0),
        KEY(GK, Text, "Umlauf", r.umlauf, 0, 0),
        KEY(GK, Text, "Uwert", r.uwert, 0, 0),
        ORDER_TEXT(GK, Info),
        ORDER_TEXT(GK, Aufschlag),
        ORDER_TEXT(GK, GPreis),
        ORDER_TEXT(GK, EPreis),
    };
}

using ZS = TGlbXmlZuschnittlisteZuschnitt;
// Apart from the two switches at the top these are text places, used by the cutting list only.
std::vector<TKey<ZS>> ZuschnittColumns() {
    return {
        KEY(ZS, Bool, "OhneHerst", r.OhneHerst, 0, 0),
        KEY(ZS, Bool, "Leerzeile", r.Leerzeile, 0, 0),
        ORDER_TEXT(ZS, Nummer),
        ORDER_TEXT(ZS, Bez),
        ORDER_TEXT(ZS, Oberfl),
        ORDER_TEXT(ZS, Stablaenge),
        ORDER_TEXT(ZS, Laenge),
        ORDER_TEXT(ZS, GesLaenge),
        ORDER_TEXT(ZS, Anzahl),
        ORDER_TEXT(ZS, Lage),
        ORDER_TEXT(ZS, Schnitt1),
        ORDER_TEXT(ZS, Schnitt2),
        ORDER_TEXT(ZS, Schnitt2_1),
        ORDER_TEXT(ZS, Schnitt2_2),
        ORDER_TEXT(ZS, PosNr),
        ORDER_TEXT(ZS, Klinkung1),
        ORDER_TEXT(ZS, Klinkung2),
        ORDER_TEXT(ZS, HolzProf),
        ORDER_TEXT(ZS, HolzProfArt),
        ORDER_TEXT(ZS, LfdNrWerk),
        ORDER_TEXT(ZS, HolzMassX),
        ORDER_TEXT(ZS, HolzMassY),
    };
}

using RP = TGlbXmlRechnungPos;
// The two description attributes are shortened in the file, "Kurzbeschr" and "Genbeschr", while
// the fields carry the full words.
std::vector<TKey<RP>> RechnungPosColumns() {
    return {
        ORDER_TEXT(RP, PosNr),
        ORDER_TEXT(RP, Stk),
        ORDER_TEXT(RP, Summe),
        KEY(RP, Text, "Kurzbeschr", r.kurzbeschreibung, 0, 0),
        KEY(RP, Text, "Genbeschr", r.genbeschreibung, 0, 0),
        ORDER_TEXT(RP, GlasPreis),
        ORDER_TEXT(RP, ElementPreis),
        ORDER_TEXT(RP, VKArtikelPreis),
        ORDER_TEXT(RP, Typ),
    };
}

// ---- The export sections ---------------------------------------------------------------------

// The switch and template of "ExcelAusgabe"; the sheet and the row insertion where the
// section has them.
template <class X>
std::vector<TKey<X>> SwitchKeys(const std::vector<TKey<X>>& more = {}) {
    // "Anzeigen" goes to the field named valid, as it does for the calculation spreadsheets.
    std::vector<TKey<X>> k = {KEY(X, Bool, "Anzeigen", r.valid, 0, 0), ORDER_TEXT(X, Vorlage)};
    // The compiler decides by the record type: a record without this member gets no key, and the
    // name is not listed for its section either. Renaming the member in one record therefore drops
    // the attribute there without a compile error.
    if constexpr (requires(X & x) { x.Sheet; }) k.push_back(ORDER_TEXT(X, Sheet));
    if constexpr (requires(X & x) { x.ZeilenEinfuegen; })
        k.push_back(KEY(X, Bool, "ZeilenEinfuegen", r.ZeilenEinfuegen, 0, 0));
    return Join(std::move(k), more);
}

// The head places every export has, and the section's own.
template <class X>
std::vector<TKey<X>> HeadKeys(const std::vector<TKey<X>>& more = {}) {
    // The attribute names differ from the fields in case, as "Objektname" and ObjektName do. The
    // record type is given to Join explicitly because it cannot be deduced from a braced list.
    return Join<X>({KEY(X, Text, "Objektname", r.ObjektName, 0, 0),
                    KEY(X, Text, "Auftragsnr", r.AuftragsNr, 0, 0),
                    KEY(X, Text, "Angebotsnr", r.AngebotsNr, 0, 0), ORDER_TEXT(X, Bearbeiter)},
                   more);
}

template <class X>
std::vector<TKey<X>> ArtikelHeadKeys() {
    // The two extra entries sit in "Kopf" beside the text places, although one is a number and the
    // other a switch.
    return HeadKeys<X>({KEY(X, Int, "MaxArtikel", r.MaxArtikel, 0, 0),
                        KEY(X, Bool, "NeuerHerstNeueSeite", r.NeuerHerstNeueSeite, 0, 0)});
}

template <class X, class F>
void AddExport(std::vector<TTable<G>>& out, const QString& section, F excel,
               std::vector<TKey<X>> switchKeys, std::vector<TKey<X>> headKeys) {
    // Both tables fill the same record from two elements. For "Rechnung" the paths are
    // "Rechnung/ExcelAusgabe" and "Rechnung/ExcelAusgabe/Kopf".
    out.push_back(Table<G>(section + "/ExcelAusgabe", excel, std::move(switchKeys)));
    out.push_back(Table<G>(section + "/ExcelAusgabe/Kopf", excel, std::move(headKeys)));
}

// One item kind of an export: its column places in the child of ExcelAusgabe.
template <class X, class F, class M, class R>
void AddItem(std::vector<TTable<G>>& out, const QString& section, const QString& item, F excel,
             M X::*member, std::vector<TKey<R>> keys) {
    // The reader keeps the accessor and the member pointer, not the address of a record. The
    // tables are built once and live until the program ends, so they have to work for whichever
    // settings record is passed to them.
    out.push_back(Table<G>(
        section + "/ExcelAusgabe/" + item, [excel, member](G& g) -> M& { return excel(g).*member; },
        std::move(keys)));
}

// Beschlag-, Zubehoer- and Dichtrahmenbestellung.
template <class X, class F, class R>
void AddArtikelExport(std::vector<TTable<G>>& out, const QString& section, F excel,
                      std::vector<TKey<R>> columns) {
    // The record type X has to be named by the caller, since no parameter lets the compiler deduce
    // it. These exports add nothing to the common switches.
    AddExport<X>(out, section, excel, SwitchKeys<X>(), ArtikelHeadKeys<X>());
    AddItem(out, section, "Artikel", excel, &X::Artikel, std::move(columns));
}

// The section strings are element names in the settings file, and the order of the calls is the
// order in which GlobalOrderSections lists them.
void AddExports(std::vector<TTable<G>>& out) {
    using PX = TGlbXmlProfilBestExcel;
    // The return type has to be spelled as a reference. Plain deduction would return a copy of the
    // record, and the values read would not reach the settings.
    const auto profil = [](G& g) -> PX& { return g.ProfilBest.excel; };
    AddExport<PX>(
        out, "Profilbestellung", profil, SwitchKeys<PX>(),
        HeadKeys<PX>({ORDER_TEXT(PX, Oberfl), KEY(PX, Bool, "ProOberfl", r.ProOberfl, 0, 0),
                      KEY(PX, Int, "MaxProfile", r.MaxProfile, 0, 0)}));
    AddItem(out, "Profilbestellung", "Profil", profil, &PX::Profil, ProfilColumns());

    using GX = TGlbXmlGlasBestExcel;
    const auto glas = [](G& g) -> GX& { return g.GlasBest.excel; };
    // MaxGlasses is read from "ExcelAusgabe" itself, whereas MaxProfile and MaxArtikel are read
    // from "Kopf". Moving it there for the sake of symmetry would miss the value in existing
    // files.
    AddExport<GX>(out, "Glasbestellung", glas,
                  SwitchKeys<GX>({KEY(GX, Bool, "ValuesInMM", r.ValuesInMM, 0, 0),
                                  KEY(GX, Int, "MaxGlasses", r.MaxGlasses, 0, 0)}),
                  HeadKeys<GX>({ORDER_TEXT(GX, KundenNr), ORDER_TEXT(GX, KundenName)}));
    AddItem(out, "Glasbestellung", "Glas", glas, &GX::Glas, GlasBestColumns());

    AddArtikelExport<TGlbXmlBeschlagBestExcel>(
        out, "Beschlagbestellung", [](G & g) -> auto& { return g.BeschlagBest.excel; },
        BeschlagColumns());
    AddArtikelExport<TGlbXmlZubehoerBestExcel>(
        out, "Zubehoerbestellung", [](G & g) -> auto& { return g.ZubehoerBest.excel; },
        ZubehoerColumns());
    AddArtikelExport<TGlbXmlDichtRaBestExcel>(
        out, "Dichtrahmenbestellung", [](G & g) -> auto& { return g.DichtRaBest.excel; },
        DichtRaColumns());

    using MX = TGlbXmlMaterialBestExcel;
    const QString mat = "Materialbestellung";
    // One record holds five item kinds, each with its own child element and the column list of the
    // matching single export or, for glass, of the glass calculation.
    const auto material = [](G& g) -> MX& { return g.MaterialBest.excel; };
    AddExport<MX>(out, mat, material,
                  SwitchKeys<MX>({KEY(MX, Bool, "GlasInMM", r.GlasInMM, 0, 0),
                                  KEY(MX, Bool, "KeepStartrow", r.KeepStartrow, 0, 0)}),
                  HeadKeys<MX>({ORDER_TEXT(MX, Kunde)}));
    AddItem(out, mat, "Zubehoer", material, &MX::Zubehoer, ZubehoerColumns());
    AddItem(out, mat, "Beschlag", material, &MX::Beschlag, BeschlagColumns());
    // The child is called "Profile" here but "Profil" in the profile order, although both use the
    // same columns.
    AddItem(out, mat, "Profile", material, &MX::Profile, ProfilColumns());
    AddItem(out, mat, "DichtRa", material, &MX::DichtRa, DichtRaColumns());
    AddItem(out, mat, "Glas", material, &MX::Glas, GlasKalkColumns());

    using SX = TGlbXmlZuschnittlisteExcel;
    const auto zuschnitt = [](G& g) -> SX& { return g.Zuschnittsliste.excel; };
    AddExport<SX>(out, "Zuschnittsliste", zuschnitt, SwitchKeys<SX>(), HeadKeys<SX>());
    AddItem(out, "Zuschnittsliste", "Zuschnitt", zuschnitt, &SX::Zuschnitt, ZuschnittColumns());

    using KX = TGlbXmlGlaskalkExcel;
    const auto glaskalk = [](G& g) -> KX& { return g.glaskalk.excel; };
    AddExport<KX>(out, "Glaskalkulation", glaskalk,
                  SwitchKeys<KX>({KEY(KX, Bool, "MassInMM", r.MassInMM, 0, 0)}),
                  HeadKeys<KX>({
                      ORDER_TEXT(KX, KdNr),
                      ORDER_TEXT(KX, Name1),
                      ORDER_TEXT(KX, Name2),
                      KEY(KX, Text, "Gesamtinhalt", r.GesamtInhalt, 0, 0),
                      KEY(KX, Text, "Gesamtumlauf", r.GesamtUmlauf, 0, 0),
                      KEY(KX, Text, "Gesamtgewicht", r.GesamtGewicht, 0, 0),
                      ORDER_TEXT(KX, Summe),
                      ORDER_TEXT(KX, Einsetzkosten),
                      ORDER_TEXT(KX, Versiegelung),
                      ORDER_TEXT(KX, Aufschlag),
                      ORDER_TEXT(KX, Gewinn),
                      ORDER_TEXT(KX, SummeNetto),
                  }));
    AddItem(out, "Glaskalkulation", "Glas", glaskalk, &KX::Glas, GlasKalkColumns());

    using RX = TGlbXmlRechnungExcel;
    // Built ahead of the call because the numbered customer lines are added in a loop.
    std::vector<TKey<RX>> rechnungHead = HeadKeys<RX>({
        ORDER_TEXT(RX, Summe),
        ORDER_TEXT(RX, Datum),
        KEY(RX, Text, "Mwst", r.MwSt, 0, 0),
        KEY(RX, Text, "MwstPz", r.MwStPz, 0, 0),
        ORDER_TEXT(RX, KundeNr),
    });
    // "Kunde1" to "Kunde9" fill Kunde[0] to Kunde[8]; "KundeNr" above is a separate place.
    for (int i = 0; i < 9; ++i)
        rechnungHead.push_back(KEYN(RX, Text, "Kunde" + QString::number(i + 1), r.Kunde[i], 0, 0));
    const auto rechnung = [](G& g) -> RX& { return g.rechnung.excel; };
    AddExport<RX>(out, "Rechnung", rechnung, SwitchKeys<RX>(), std::move(rechnungHead));
    AddItem(out, "Rechnung", "Pos", rechnung, &RX::Pos, RechnungPosColumns());
}

// ---- Calculation -----------------------------------------------------------------------------

using KA = TGlbXmlKalk;
// Only the attributes of the "Kalkulation" element itself. Its children, the cost kinds and the
// spreadsheets, have readers of their own that fill other parts of the same record.
std::vector<TKey<KA>> KalkulationKeys() {
    std::vector<TKey<KA>> k = {
        KEY(KA, Text, "StandardKalkdat", r.StandardKalkdat, 0, 0),
        KEY(KA, Bool, "LfdMProfilAnzeigen", r.LfdMProfilAnzeigen, 0, 0),
        KEY(KA, Bool, "ShowLohnAV2", r.ShowLohnAV2, 0, 0),
        KEY(KA, Bool, "ShowLohnAV3", r.ShowLohnAV3, 0, 0),
        KEY(KA, Bool, "VorschlagNehmenAV2", r.VorschlagNehmenAV2, 0, 0),
        KEY(KA, Bool, "VorschlagNehmenAV3", r.VorschlagNehmenAV3, 0, 0),
        KEY(KA, Bool, "ZeitOhnePosMultAV2", r.ZeitOhnePosMultAV2, 0, 0),
        KEY(KA, Bool, "ZeitOhnePosMultAV3", r.ZeitOhnePosMultAV3, 0, 0),
        KEY(KA, Bool, "AutoUpdateApportionCosts", r.AutoUpdateApportionCosts, 1, 0),
        KEY(KA, Text, "LohnAV2", r.LohnAV2, 0, 0),
        KEY(KA, Text, "LohnAV3", r.LohnAV3, 0, 0),
        KEY(KA, Int, "Umlagekosten", r.UmlageKosten, 0, 0),
    };
    // "LohnInKalkdat1" to "LohnInKalkdat21" fill the indexes 0 to 20.
    for (int i = 0; i < 21; ++i)
        k.push_back(
            KEYN(KA, Bool, "LohnInKalkdat" + QString::number(i + 1), r.LohnInKalkdat[i], 0, 0));
    for (int i = 0; i < 11; ++i) {
        // These names start at 5, so the index is the number less 5: "LohnFertigung5" fills
        // element 0 and "LohnFertigung15" element 10. The production entries of the spreadsheets
        // are numbered differently, from 1.
        const QString n = QString::number(i + 5);
        k.push_back(KEYN(KA, Text, "LohnFertigung" + n, r.LohnFertigung[i], 0, 0));
        k.push_back(KEYN(KA, Bool, "ZeitOhnePosMult" + n, r.ZeitOhnePosMultFertigung[i], 0, 0));
        k.push_back(KEYN(KA, Bool, "ShowLohnFertigung" + n, r.ShowLohnFertigung[i], 0, 0));
        k.push_back(
            KEYN(KA, Bool, "VorschlagNehmenFertigung" + n, r.VorschlagNehmenFertigung[i], 0, 0));
    }
    return k;
}

// A cost kind as the element holds it; the record keeps the text as UTF-8 bytes.
struct TKostenartAttributes {
    QString Text;
    int32_t Zuordnung, Nummer;
    bool inkalkdat;
};
using KO = TKostenartAttributes;
// Built once and shared by the 30 cost kind readers and their lists of names.
const std::vector<TKey<KO>>& KostenartKeys() {
    static const std::vector<TKey<KO>> keys = {
        KEY(KO, Text, "Text", r.Text, 0, 0),
        KEY(KO, Int, "Zuordnung", r.Zuordnung, 0, 0),
        KEY(KO, Int, "Nummer", r.Nummer, 0, 0),
        KEY(KO, Bool, "inkalkdat", r.inkalkdat, 0, 0),
    };
    return keys;
}

void AddKostenarten(std::vector<TTable<G>>& out) {
    // The number in the element name is also the array index, so "Kostenart1" fills kostenarten[1]
    // and the loop leaves entry 0 alone.
    for (int i = 1; i <= 30; ++i) {
        const QString path = "Kalkulation/Kostenart" + QString::number(i);
        out.push_back({path,
                       [path, i](TQuorXMLNode* root, G& g) {
                           TGlbXmlKalkKostenart& ka = g.kalk.kostenarten[i];
                           // Cleared before the element is looked up, so a cost kind that is
                           // missing in the file keeps nothing from an earlier read into the same
                           // record.
                           ka = TGlbXmlKalkKostenart{};
                           TQuorXMLNode* node = ByPath(root, path);
                           if (!node) return;
                           // The attributes are read into a plain helper first because the record
                           // stores text and assignment in other types than the keys read.
                           KO a{};
                           ReadKeys(node, a, KostenartKeys());
                           ka.text = Utf8Cut(a.Text, 30);
                           ka.zuord = tStKostenArtZuord(a.Zuordnung);
                           // A number of 0 is replaced by the position: "Kostenart7" with Nummer 0
                           // becomes number 7. It then counts as set for KostenartIsSet even if
                           // its text is empty.
                           ka.nummer = a.Nummer != 0 ? a.Nummer : i;
                           ka.inkalkdat = a.inkalkdat;
                       },
                       NamesOf(KostenartKeys())});
    }
}

using KE = TGlbXmlKalkExcel;
// These attributes sit on the spreadsheet element itself; unlike the exports, a calculation
// spreadsheet has no "Kopf" child for its head places. The sums come from "Gesamt" and the
// elements below it.
std::vector<TKey<KE>> KalkExcelKeys() {
    return {
        KEY(KE, Text, "Bez", r.bez, 0, 0),
        KEY(KE, Bool, "Anzeigen", r.valid, 0, 0),
        KEY(KE, Bool, "IsDefault", r.IsDefault, 0, 0),
        KEY(KE, Bool, "Formel", r.formel, 0, 0),
        KEY(KE, Bool, "FragPosZeile", r.FragPosZeile, 0, 0),
        KEY(KE, Bool, "vertikal", r.vertikal, 0, 0),
        KEY(KE, Int, "AuchPosweise", r.auchPos, 0, 0),
        ORDER_TEXT(KE, Sheet),
        ORDER_TEXT(KE, Vorlage),
        ORDER_TEXT(KE, Objektname),
        ORDER_TEXT(KE, Auftragsnr),
        ORDER_TEXT(KE, Angebotsnr),
        ORDER_TEXT(KE, PosNr),
        ORDER_TEXT(KE, PosStk),
        ORDER_TEXT(KE, PosSerie),
        ORDER_TEXT(KE, PosHerst),
        ORDER_TEXT(KE, PosHerstBez),
        ORDER_TEXT(KE, PosBreite),
        ORDER_TEXT(KE, PosHoehe),
        ORDER_TEXT(KE, PosEinh),
        ORDER_TEXT(KE, PosFlaeche),
        ORDER_TEXT(KE, PosBeschreibung),
        ORDER_TEXT(KE, PosLos),
        ORDER_TEXT(KE, Bearbeiter),
        ORDER_TEXT(KE, Auftraggeber),
    };
}

using KG = tExcelKalkGesamtRec;
// Covers the attributes of the "Gesamt" element. The same record also holds the small records
// filled from the children of "Gesamt", which KalkExcelTables adds one by one.
std::vector<TKey<KG>> GesamtKeys() {
    std::vector<TKey<KG>> k = {
        ORDER_TEXT(KG, Profile),
        KEY(KG, Text, "HolzProfile", r.Holzprofile, 0, 0),
        ORDER_TEXT(KG, ProfilVerschnitt),
        ORDER_TEXT(KG, Zubehoer),
        ORDER_TEXT(KG, Beschlag),
        ORDER_TEXT(KG, Bleche),
        ORDER_TEXT(KG, Daemmung),
        ORDER_TEXT(KG, KleinMat),
        ORDER_TEXT(KG, SummeMat),
        ORDER_TEXT(KG, Geruestkosten),
        ORDER_TEXT(KG, RuestkostenFarbe),
        ORDER_TEXT(KG, Reisekosten),
        ORDER_TEXT(KG, Ausloesung),
        ORDER_TEXT(KG, SummeLohn),
        KEY(KG, Text, "Glaseinkauf", r.GlasEinkauf, 0, 0),
        ORDER_TEXT(KG, Paneel),
        ORDER_TEXT(KG, Versiegelung),
        ORDER_TEXT(KG, Einsetzkosten),
        ORDER_TEXT(KG, SummeGlas),
        KEY(KG, Text, "Elementzukauf", r.ElementZukauf, 0, 0),
        ORDER_TEXT(KG, Sonderkosten),
        ORDER_TEXT(KG, SummeNetto),
        ORDER_TEXT(KG, SummeKosten),
        ORDER_TEXT(KG, PreisVKArtikel),
        KEY(KG, Text, "Kalkpreis", r.KalkPreis, 0, 0),
        ORDER_TEXT(KG, PreisInklVK),
        ORDER_TEXT(KG, PKName),
        ORDER_TEXT(KG, PKKG),
        ORDER_TEXT(KG, PKPreis),
        ORDER_TEXT(KG, OberflSortName),
        ORDER_TEXT(KG, OberflSortMenge),
        ORDER_TEXT(KG, ProfGew),
        ORDER_TEXT(KG, GlasGew),
        ORDER_TEXT(KG, GlasFl),
        ORDER_TEXT(KG, GlasUml),
        ORDER_TEXT(KG, GlasAnz),
        ORDER_TEXT(KG, OhneGlasFl),
        ORDER_TEXT(KG, OhneGlasUml),
        ORDER_TEXT(KG, OhneGlasAnz),
        ORDER_TEXT(KG, PaneelFl),
        ORDER_TEXT(KG, PaneelUml),
        ORDER_TEXT(KG, PaneelAnz),
    };
    // "Freie1" to "Freie30" fill Freie[0] to Freie[29].
    for (int i = 0; i < 30; ++i)
        k.push_back(KEYN(KG, Text, "Freie" + QString::number(i + 1), r.Freie[i], 0, 0));
    return k;
}

// The tables of one calculation spreadsheet entry, at paths below its ExcelAusgabe element.
const std::vector<TTable<KE>>& KalkExcelTables() {
    // Built on first use and kept, since the same tables serve every spreadsheet as well as the
    // listing of sections and names.
    static const std::vector<TTable<KE>> tables = [] {
        using O = tExcelKalkOberRec;
        using L = tExcelKalkLohnRec;
        using P = tExcelKalkPzRec;
        using S = tExcelKalkSummeRec;
        // One key list serves all children that share a record type, because the keys depend on
        // the type and not on the element name.
        const std::vector<TKey<O>> ober = {ORDER_TEXT(O, qm), ORDER_TEXT(O, kg),
                                           ORDER_TEXT(O, sum)};
        const std::vector<TKey<L>> lohn = {ORDER_TEXT(L, anz), ORDER_TEXT(L, h),
                                           ORDER_TEXT(L, sum)};
        const std::vector<TKey<P>> pz = {ORDER_TEXT(P, s), ORDER_TEXT(P, pz)};
        const std::vector<TKey<S>> summe = {ORDER_TEXT(S, lohn), ORDER_TEXT(S, mat),
                                            ORDER_TEXT(S, glasek), ORDER_TEXT(S, zk),
                                            ORDER_TEXT(S, pz)};

        std::vector<TTable<KE>> t;
        // Has to stay first: OrderTables takes the names for "Kalkulation/ExcelAusgabe" from the
        // front table. Its empty path means the spreadsheet element itself.
        t.push_back(Table<KE>(
            QString(), [](KE& e) -> KE& { return e; }, KalkExcelKeys()));
        t.push_back(Table<KE>(
            "Gesamt", [](KE& e) -> KG& { return e.alle; }, GesamtKeys()));
        // The outer lambda may hold t by reference as it runs only while the list is built. The
        // inner one outlives it and therefore keeps the member pointer by value.
        auto add = [&t](const QString& name, auto member, const auto& keys) {
            t.push_back(Table<KE>(
                "Gesamt/" + name, [member](KE & e) -> auto& { return e.alle.*member; }, keys));
        };
        add("PreisStahl", &KG::PreisStahl, ober);
        add("PreisOber", &KG::PreisOber, ober);
        add("PreisSicht", &KG::PreisSicht, ober);
        // The first element has no number: index 0 is "Fertigung", index 1 is "Fertigung2" and
        // index 14 is "Fertigung15".
        for (int i = 0; i < 15; ++i) {
            const QString name =
                i == 0 ? QString("Fertigung") : "Fertigung" + QString::number(i + 1);
            t.push_back(Table<KE>(
                "Gesamt/" + name, [i](KE& e) -> L& { return e.alle.Fertigung[i]; }, lohn));
        }
        // The spelled-out pair at the start fixes the type of the whole list, so each member named
        // in it must be a tExcelKalkLohnRec. A member of another type belongs in the list for that
        // type.
        for (auto [name, m] : {std::pair{"Montage", &KG::Montage},
                               {"Montage2", &KG::Montage2},
                               {"Demontage", &KG::Demontage},
                               {"AV", &KG::AV},
                               {"AV2", &KG::AV2},
                               {"AV3", &KG::AV3},
                               {"Abdichtung", &KG::Abdichtung},
                               {"Verbinden", &KG::Verbinden},
                               {"Folierung", &KG::Folierung},
                               {"GeteiltVerb", &KG::GeteiltVerb}})
            add(name, m, lohn);
        // These members hold the two places s and pz.
        for (auto [name, m] : {std::pair{"GemeinMat", &KG::GemeinMat},
                               {"GemeinLohn", &KG::GemeinLohn},
                               {"GewinnGlas", &KG::GewinnGlas},
                               {"GewinnPaneel", &KG::GewinnPaneel},
                               {"GewinnMat", &KG::GewinnMat},
                               {"GewinnZukauf", &KG::GewinnZukauf},
                               {"GewinnSonst", &KG::GewinnSonst},
                               {"GewinnLohn", &KG::GewinnLohn},
                               {"Planung", &KG::Planung},
                               {"ZuschlagSkonto", &KG::ZuschlagSkonto},
                               {"Provision", &KG::Provision}})
            add(name, m, pz);
        // GemeinGlas belongs here and not beside GemeinMat and GemeinLohn, because its record has
        // the five places of tExcelKalkSummeRec.
        for (auto [name, m] : {std::pair{"GemeinGlas", &KG::GemeinGlas},
                               {"Verwaltung", &KG::Verwaltung},
                               {"Zinsen", &KG::Zinsen},
                               {"Transport", &KG::Transport}})
            add(name, m, summe);
        return t;
    }();
    return tables;
}

// Every ExcelAusgabe child is one spreadsheet, in document order; a calculation always has
// at least one, unless the whole section is missing.
void ReadKalkExcel(TQuorXMLNode* root, G& g) {
    // The list is emptied even when "Kalkulation" is missing, and it then stays empty. With
    // "Kalkulation" present but no "ExcelAusgabe" in it, the list ends up with one default entry;
    // with two such children it holds exactly those two.
    g.kalk.excel.clear();
    TQuorXMLNode* kalk = Child(root, "Kalkulation");
    if (!kalk) return;
    for (TQuorXMLNode* node : ChildElements(kalk, "ExcelAusgabe")) {
        // A fresh record for each element keeps the values of one spreadsheet out of the next.
        KE e{};
        // The base is this spreadsheet's element, so a path such as "Gesamt/AV" is looked up
        // inside it. Every table of this list has a reader, so no test is needed here.
        for (const auto& t : KalkExcelTables()) t.read(node, e);
        g.kalk.excel.push_back(e);
    }
    if (g.kalk.excel.isEmpty()) g.kalk.excel.push_back(KE{});
}

// ---- Offer options ---------------------------------------------------------------------------

// The options sit in the first child of AngebotOptionen and its areas in that child's
// children, whatever their names; the lists name them "Option" and "Bereich".
constexpr const char* kOfferPath = "AngebotOptionen/Option";
// Both paths serve only as labels for the lists of sections and names; ReadOfferOptions goes
// through the child elements by position and never looks for these names.
constexpr const char* kAreaPath = "AngebotOptionen/Option/Bereich";

using OO = TGlbXmlOfferOption;
const std::vector<TKey<OO>>& OfferOptionKeys() {
    static const std::vector<TKey<OO>> keys = [] {
        // Several fields are named quite differently from their attributes, for example "Format"
        // for OfferLayoutHeadline, so a search for the field name alone does not find the
        // attribute.
        std::vector<TKey<OO>> k = {
            KEY(OO, Int, "Index", r.Index, 0, 0),
            KEY(OO, Int, "Format", r.OfferLayoutHeadline, 0, 0),
            KEY(OO, Int, "GesamtLayout", r.OfferGesamtLayout, 0, 0),
            KEY(OO, Int, "ProfilSystem", r.OfferLayoutProfilSystem, 0, 0),
            KEY(OO, Int, "Oberflaeche", r.OfferLayoutOberflaeche, 0, 0),
            KEY(OO, Int, "UWert", r.OfferLayoutUWert, 0, 0),
            KEY(OO, Int, "FontColor", r.LayoutFontColor, 0, 0),
            KEY(OO, Text, "FontName", r.LayoutFontName, 0, 0),
            KEY(OO, Doub, "FontSize", r.LayoutFontSize, 0, 0),
            KEY(OO, Bool, "SerieAnzeigen", r.OfferHideSeries, 0, 0),
            KEY(OO, Bool, "AbmessungenAnzeigen", r.OfferHideMeasures, 0, 0),
            KEY(OO, Bool, "OfferHidePosAutoDescription", r.OfferHidePosAutoDescription, 0, 0),
            KEY(OO, Bool, "OfferHidePosDescription", r.OfferHidePosDescription, 0, 0),
            KEY(OO, Bool, "SplitMaterialAndWageCosts", r.SplitMaterialAndWageCosts, 1, 0),
            KEY(OO, Int, "UEberschriftAnzeigen", r.OfferNoSeperateHeadline, 0, 0),
        };
        // "Rabatt1" to "Rabatt4" are the discounts of the option itself, at indexes 0 to 3. The
        // "Rabatt" without a number belongs to an area and goes to OfferAreaDiscount.
        for (int i = 0; i < 4; ++i)
            k.push_back(
                KEYN(OO, Bool, "Rabatt" + QString::number(i + 1), r.OfferDiscountLocal[i], 0, 0));
        return k;
    }();
    return keys;
}

// Holds one area element until its Type is known. The type is the index into three separate
// arrays, so the values cannot be read straight into the option record.
struct TOfferArea {
    int32_t Type;
    uint8_t Preis, Layout;
    int32_t Rabatt;
};
using OA = TOfferArea;
const std::vector<TKey<OA>>& OfferAreaKeys() {
    static const std::vector<TKey<OA>> keys = {
        KEY(OA, Int, "Type", r.Type, -1, -1),
        KEY(OA, Byte, "Preis", r.Preis, 0, 0),
        KEY(OA, Byte, "Layout", r.Layout, 0, 0),
        KEY(OA, Int, "Rabatt", r.Rabatt, 0, 0),
    };
    return keys;
}

void ReadOfferOptions(TQuorXMLNode* root, G& g) {
    OO& o = g.fOfferOption;
    // Starts from a default record, so options and areas that the file lacks keep nothing from an
    // earlier read.
    o = OO{};
    TQuorXMLNode* node = Child(root, "AngebotOptionen");
    if (!node) {
        // These presets apply only when the whole "AngebotOptionen" element is missing. Areas 9,
        // 14 and 22 then get layout 3, areas 20, 21 and 23 layout 1, and the rest stay as the
        // default record has them.
        o.OfferLayoutProfilSystem = 1;
        for (int i : {9, 14, 22}) o.OfferAreaLayout[i] = 3;
        for (int i : {20, 21, 23}) o.OfferAreaLayout[i] = 1;
        return;
    }
    const auto children = ChildElements(node);
    // An element that is there but has no children keeps the default record without the presets
    // above.
    if (children.empty()) return;
    // Only the first option is read; further children of "AngebotOptionen" have no effect.
    TQuorXMLNode* first = children.front();
    ReadKeys(first, o, OfferOptionKeys());
    // Areas are placed by their Type and not by their position, so they may come in any order. If
    // two carry the same Type, the later one wins.
    for (TQuorXMLNode* areaNode : ChildElements(first)) {
        OA a{};
        ReadKeys(areaNode, a, OfferAreaKeys());
        if (a.Type < 0 || a.Type > 23) continue;  // the arrays hold the areas 0..23 only
        o.OfferAreaPrice[a.Type] = a.Preis;
        o.OfferAreaLayout[a.Type] = a.Layout;
        o.OfferAreaDiscount[a.Type] = a.Rabatt;
    }
}

// ---- All tables ------------------------------------------------------------------------------

const std::vector<TTable<G>>& OrderTables() {
    // The list is built on the first call and shared from then on. Its readers hold no settings
    // record, so it can be used for several records in turn.
    static const std::vector<TTable<G>> tables = [] {
        std::vector<TTable<G>> t;
        AddExports(t);
        t.push_back(Table<G>(
            "Kalkulation", [](G& g) -> KA& { return g.kalk; }, KalkulationKeys()));
        // Adds 30 tables, one for each numbered cost kind element.
        AddKostenarten(t);
        // One table stands for all spreadsheets, however many the file has. It lists just the
        // attributes of the spreadsheet element; the names of the deeper elements come from
        // KalkExcelTables.
        t.push_back({"Kalkulation/ExcelAusgabe", &ReadKalkExcel, KalkExcelTables().front().names});
        t.push_back({kOfferPath, &ReadOfferOptions, NamesOf(OfferOptionKeys())});
        t.push_back({kAreaPath, nullptr, NamesOf(OfferAreaKeys())});  // read with the options
        return t;
    }();
    return tables;
}

// The entry tables below "Kalkulation/ExcelAusgabe", listed with their full paths.
QStringList KalkExcelChildPaths() {
    QStringList paths;
    // The table with the empty path is left out because OrderTables already lists
    // "Kalkulation/ExcelAusgabe"; with it the section would appear twice.
    for (const auto& t : KalkExcelTables())
        if (!t.path.isEmpty()) paths << "Kalkulation/ExcelAusgabe/" + t.path;
    return paths;
}

}  // namespace

// Either a positive number or a text is enough. Since the reader gives an element with number 0
// its position as number, such an element passes even without a text.
bool KostenartIsSet(const TGlbXmlKalkKostenart& k) { return k.nummer > 0 || !k.text.isEmpty(); }

void ReadGlobalOrderSections(TQuorXMLNode* root, TTechvorGlbXML& r) {
    // The test for a reader is needed because the area path has none, and calling an empty
    // std::function throws.
    for (const auto& t : OrderTables())
        if (t.read) t.read(root, r);
    // Has to come after the loop, which fills the field from the "Kalkulation" element. Both an
    // empty name and "_" become a single character with code 1. XML 1.0 does not permit that
    // character, so a name read from a well-formed file cannot be confused with it.
    if (r.kalk.StandardKalkdat.isEmpty() || r.kalk.StandardKalkdat == "_")
        r.kalk.StandardKalkdat = QString(QChar(1));
}

// Lists the paths of OrderTables first and then the elements inside a spreadsheet, with their full
// paths. The list is put together once and each call returns a copy.
QStringList GlobalOrderSections() {
    static const QStringList sections = [] {
        QStringList s;
        for (const auto& t : OrderTables()) s << t.path;
        return s + KalkExcelChildPaths();
    }();
    return sections;
}

// Compares whole paths, so the section must be spelled as GlobalOrderSections gives it; an unknown
// one yields an empty list.
QStringList GlobalOrderKeyNames(const QString& section) {
    for (const auto& t : OrderTables())
        if (t.path == section) return t.names;
    const QString prefix = "Kalkulation/ExcelAusgabe/";
    if (section.startsWith(prefix)) {
        // The spreadsheet tables know only paths below their own element, so the prefix is cut off
        // first: "Kalkulation/ExcelAusgabe/Gesamt/AV" becomes "Gesamt/AV", whose names are anz, h
        // and sum.
        const QString rest = section.mid(prefix.size());
        for (const auto& t : KalkExcelTables())
            if (t.path == rest) return t.names;
    }
    return {};
}
