/*
 * Checks that ReadGlobalSettingsFromDocument puts the order, calculation, invoice and offer
 * sections of the settings XML into the right fields of TTechvorGlbXML. Each test hands an XML
 * fragment to Read, which adds the root element, parses the text and returns a freshly filled
 * record, so the tests share no state. The expectations pin down the parts of the mapping that a
 * plain name match would not give: letter case, numbered attributes that start at 1 while arrays
 * start at 0, renamed fields, and what stays empty when an element or attribute is absent.
 */
#include "storage/settings/fkglb_orders.h"

#include <gtest/gtest.h>

#include <memory>

#include "storage/settings/fkxml.h"

namespace {

// Returns the record on the heap and hands it to the caller; the parsed document is gone by the
// time the checks run.
std::unique_ptr<TTechvorGlbXML> Read(const char* body) {
    TQuorXMLNeu doc(QString(), "FKGLB", "UTF-16", nullptr);
    // EXPECT rather than ASSERT, because gtest's fatal assertions need a function that returns
    // void. After a failed load the reading below still runs, so further failures of the same test
    // may only be consequences.
    EXPECT_TRUE(doc.LoadXMLData(
        QString::fromUtf8("<FKGLB>") + QString::fromUtf8(body) + QString::fromUtf8("</FKGLB>"),
        true));
    auto rec = std::make_unique<TTechvorGlbXML>();
    ReadGlobalSettingsFromDocument(doc, false, *rec);
    return rec;
}

TEST(GlobalOrderSettings, ExportSectionWithHeadAndColumnsInOtherLetterCases) {
    // Element and attribute names are written here in mixed, upper and lower case on purpose, and
    // the two switches ZeilenEinfuegen and ProOberfl use "true" and "1", which must both read as
    // set.
    const auto g = Read(
        "<PROFILBESTELLUNG><excelausgabe anzeigen=\"1\" SHEET=\"Bestellung\" vorlage=\"p.xlsx\" "
        "zeileneinfuegen=\"true\">"
        "<KOPF objektname=\"B2\" AUFTRAGSNR=\"B3\" Angebotsnr=\"B4\" Bearbeiter=\"B5\" "
        "Oberfl=\"B6\" ProOberfl=\"1\" MaxProfile=\"25\"/>"
        "<profil OhneHerst=\"1\" Anzahl=\"A\" Oberfl=\"C\" PreisStg1=\"P\" PreisStg10=\"Q\" "
        "Einheit=\"E\"/></excelausgabe></PROFILBESTELLUNG>");
    const auto& x = g->ProfilBest.excel;
    EXPECT_TRUE(x.valid);
    EXPECT_EQ(x.Sheet, "Bestellung");
    EXPECT_EQ(x.Vorlage, "p.xlsx");
    EXPECT_TRUE(x.ZeilenEinfuegen);
    EXPECT_EQ(x.ObjektName, "B2");
    EXPECT_EQ(x.AuftragsNr, "B3");
    EXPECT_EQ(x.AngebotsNr, "B4");
    EXPECT_EQ(x.Bearbeiter, "B5");
    EXPECT_EQ(x.Oberfl, "B6");
    EXPECT_TRUE(x.ProOberfl);
    EXPECT_EQ(x.MaxProfile, 25);
    EXPECT_TRUE(x.Profil.OhneHerst);
    EXPECT_EQ(x.Profil.Anzahl, "A");
    EXPECT_EQ(x.Profil.Oberfl, "C");
    // Numbered attributes count from 1 and the array from 0: PreisStg1 goes to index 0 and
    // PreisStg10 to index 9. The two-digit number also shows that it is not taken for PreisStg1.
    EXPECT_EQ(x.Profil.PreisStg[0], "P");
    EXPECT_EQ(x.Profil.PreisStg[9], "Q");
    EXPECT_EQ(x.Profil.Einheit, "E");
    EXPECT_TRUE(x.Profil.OberflInfo.isEmpty());
    // The other sections stay empty.
    EXPECT_FALSE(g->GlasBest.excel.valid);
    EXPECT_TRUE(g->MaterialBest.excel.Profile.Anzahl.isEmpty());
}

TEST(GlobalOrderSettings, MaterialOrderReadsItsFiveItemKinds) {
    const auto g = Read(
        "<Materialbestellung><ExcelAusgabe Anzeigen=\"1\" Vorlage=\"m.xlsx\" GlasInMM=\"1\" "
        "KeepStartrow=\"1\"><Kopf Kunde=\"K1\"/>"
        "<Zubehoer Nummer=\"Z\" NummerM=\"ZM\" NummerStk=\"ZS\"/>"
        "<Beschlag FarbeInfo=\"BF\"/><Profile PreisStg2=\"P2\"/>"
        "<DichtRa VE=\"D\"/><Glas Bez=\"GB\" Uwert=\"GU\"/></ExcelAusgabe></Materialbestellung>");
    const auto& x = g->MaterialBest.excel;
    EXPECT_TRUE(x.valid);
    EXPECT_EQ(x.Vorlage, "m.xlsx");
    EXPECT_TRUE(x.GlasInMM);
    EXPECT_TRUE(x.KeepStartrow);
    EXPECT_FALSE(x.ZeilenEinfuegen);
    EXPECT_EQ(x.Kunde, "K1");
    EXPECT_EQ(x.Zubehoer.Nummer, "Z");
    EXPECT_EQ(x.Zubehoer.NummerM, "ZM");
    EXPECT_EQ(x.Zubehoer.NummerStk, "ZS");
    EXPECT_EQ(x.Beschlag.FarbeInfo, "BF");
    EXPECT_EQ(x.Profile.PreisStg[1], "P2");
    EXPECT_EQ(x.DichtRa.ve, "D");
    // The attribute Bez of a glass item ends up in AufbBez, so the field name is no guide to the
    // attribute name here.
    EXPECT_EQ(x.Glas.AufbBez, "GB");
    EXPECT_EQ(x.Glas.uwert, "GU");
}

// The head places whose fields are named apart from their attributes.
TEST(GlobalOrderSettings, RenamedHeadPlacesOfGlassCalculationAndInvoice) {
    const auto g = Read(
        "<Glaskalkulation><ExcelAusgabe MassInMM=\"1\"><Kopf Gesamtinhalt=\"I\" "
        "Gesamtumlauf=\"U\" Gesamtgewicht=\"G\"/></ExcelAusgabe></Glaskalkulation>"
        "<Rechnung><ExcelAusgabe Sheet=\"R\"><Kopf Mwst=\"M\" MwstPz=\"MP\" Kunde1=\"K1\" "
        "Kunde9=\"K9\" KundeNr=\"KN\"/><Pos Kurzbeschr=\"KB\" Genbeschr=\"GB\"/></ExcelAusgabe>"
        "</Rechnung>");
    const auto& k = g->glaskalk.excel;
    EXPECT_TRUE(k.MassInMM);
    EXPECT_EQ(k.GesamtInhalt, "I");
    EXPECT_EQ(k.GesamtUmlauf, "U");
    EXPECT_EQ(k.GesamtGewicht, "G");
    const auto& r = g->rechnung.excel;
    EXPECT_EQ(r.Sheet, "R");
    EXPECT_EQ(r.MwSt, "M");
    EXPECT_EQ(r.MwStPz, "MP");
    EXPECT_EQ(r.Kunde[0], "K1");
    EXPECT_EQ(r.Kunde[8], "K9");
    EXPECT_EQ(r.KundeNr, "KN");
    EXPECT_EQ(r.Pos.kurzbeschreibung, "KB");
    EXPECT_EQ(r.Pos.genbeschreibung, "GB");
}

TEST(GlobalOrderSettings, CalculationSpreadsheetsInDocumentOrderWithTheirTotals) {
    const auto g = Read(
        "<Kalkulation><ExcelAusgabe Bez=\"Erste\" Anzeigen=\"1\" AuchPosweise=\"2\" "
        "Objektname=\"A1\"><Gesamt HolzProfile=\"H\" Freie30=\"F30\">"
        "<PreisStahl qm=\"Q\"/><Fertigung anz=\"F1\"/><Fertigung15 sum=\"F15\"/>"
        "<GeteiltVerb h=\"GV\"/><Provision pz=\"PZ\"/><Transport glasek=\"T\"/></Gesamt>"
        "</ExcelAusgabe><Kostenart1 Text=\"Material\"/>"
        "<excelausgabe Bez=\"Zweite\"/></Kalkulation>");
    // ASSERT stops the test here if the count is wrong, since the checks below index both entries.
    // The second element is spelled in lower case and stands behind a Kostenart1, and neither may
    // keep it out of the list.
    ASSERT_EQ(g->kalk.excel.size(), 2);
    const auto& a = g->kalk.excel[0];
    EXPECT_EQ(a.bez, "Erste");
    EXPECT_TRUE(a.valid);
    EXPECT_EQ(a.auchPos, 2);
    EXPECT_EQ(a.Objektname, "A1");
    EXPECT_EQ(a.alle.Holzprofile, "H");
    EXPECT_EQ(a.alle.Freie[29], "F30");
    EXPECT_EQ(a.alle.PreisStahl.qm, "Q");
    // Fertigung without a number is the first slot, and Fertigung15 is index 14.
    EXPECT_EQ(a.alle.Fertigung[0].anz, "F1");
    EXPECT_EQ(a.alle.Fertigung[14].sum, "F15");
    EXPECT_TRUE(a.alle.Fertigung[1].anz.isEmpty());
    EXPECT_EQ(a.alle.GeteiltVerb.h, "GV");
    EXPECT_EQ(a.alle.Provision.pz, "PZ");
    EXPECT_EQ(a.alle.Transport.glasek, "T");
    const auto& b = g->kalk.excel[1];
    EXPECT_EQ(b.bez, "Zweite");
    // Both entries carry the same index, so it does not tell the position in the list.
    EXPECT_EQ(b.index, a.index);
    EXPECT_TRUE(b.alle.Holzprofile.isEmpty());
    EXPECT_TRUE(b.alle.Fertigung[0].anz.isEmpty());
}

TEST(GlobalOrderSettings, CostKindsTakeTheirOwnNumberAndCutTextAtWholeCharacters) {
    const auto g = Read(
        "<Kalkulation><Kostenart3 Text=\"Glas\" Zuordnung=\"9\" inkalkdat=\"1\"/>"
        "<Kostenart4 Nummer=\"12\"/>"
        "<Kostenart30 Text=\"abcdefghijklmnopqrstuvwxyzabcÄ\"/></Kalkulation>");
    const auto& k = g->kalk.kostenarten;
    // Kostenart3 has no Nummer attribute and takes 3 from its element name. Kostenart4 says Nummer
    // 12, which changes nummer only; the entry stays in slot 4.
    EXPECT_EQ(k[3].nummer, 3);
    EXPECT_EQ(k[3].text, "Glas");
    EXPECT_EQ(k[3].zuord, 9);
    EXPECT_TRUE(k[3].inkalkdat);
    EXPECT_EQ(k[4].nummer, 12);
    // The 29 ASCII letters take 29 bytes and Ä takes two more in UTF-8. A cut after 30 bytes would
    // keep half a character, so the whole Ä is dropped.
    EXPECT_EQ(k[30].text, QByteArray("abcdefghijklmnopqrstuvwxyzabc"));  // Ä would need 31 bytes
    EXPECT_EQ(k[5].nummer, 0);
    EXPECT_FALSE(KostenartIsSet(k[5]));
}

TEST(GlobalOrderSettings, OfferOptionsFromTheFirstChildWhateverItsName) {
    const auto g = Read(
        "<AngebotOptionen><Standard Format=\"2\" ProfilSystem=\"4\" FontName=\"Arial\" "
        "FontSize=\"10,5\" Rabatt4=\"1\" SerieAnzeigen=\"1\" UEberschriftAnzeigen=\"3\">"
        "<Bereich Type=\"5\" Layout=\"2\" Preis=\"1\" Rabatt=\"7\"/><Bereich Type=\"24\" "
        "Layout=\"9\"/><Bereich Layout=\"8\"/></Standard><Zweite Format=\"9\"/>"
        "</AngebotOptionen>");
    const auto& o = g->fOfferOption;
    // Format is 2 in the first child and 9 in the second, so a 2 here proves that the second child
    // is not read over the first.
    EXPECT_EQ(o.OfferLayoutHeadline, 2);
    EXPECT_EQ(o.OfferLayoutProfilSystem, 4);
    EXPECT_EQ(o.LayoutFontName, "Arial");
    // The font size is written with a decimal comma, "10,5", and must still come out as 10.5.
    EXPECT_DOUBLE_EQ(o.LayoutFontSize, 10.5);
    EXPECT_FALSE(o.OfferDiscountLocal[0]);
    EXPECT_TRUE(o.OfferDiscountLocal[3]);
    EXPECT_TRUE(o.OfferHideSeries);
    EXPECT_TRUE(o.SplitMaterialAndWageCosts);  // missing attribute
    EXPECT_EQ(o.OfferNoSeperateHeadline, 3);
    // Type is used directly as the array index, without a shift by one: Type 5 fills index 5. The
    // areas with Type 24 and with no Type leave the entries checked below at 0.
    EXPECT_EQ(o.OfferAreaLayout[5], 2);
    EXPECT_EQ(o.OfferAreaPrice[5], 1);
    EXPECT_EQ(o.OfferAreaDiscount[5], 7);
    EXPECT_EQ(o.OfferAreaLayout[9], 0);  // no missing-element defaults
    EXPECT_EQ(o.OfferAreaLayout[23], 0);
}

}  // namespace
