// The fields that hold an enumeration, read from the stored integers and compared by the
// enumeration's names.
#include "storage/settings/fkxml_enums.h"

#include <gtest/gtest.h>

#include <functional>

#include "storage/settings/fkxml.h"
#include "storage/settings/test_SettingsFolder.h"

namespace {

// Feeds short XML fragments to the two settings readers and compares the filled fields with
// enumerators by name. That ties the stored number, the attribute name and the enumerator's place
// in its list together, so an enumerator inserted in the middle of a list shifts the later ones
// and can fail a case here. Global and User wrap a fragment in its root element, parse it and
// return a fresh record; each test runs a table of fragments, each with its own check.
class FkEnumsTest : public TSettingsFolderTest {
protected:
    static std::unique_ptr<TTechvorGlbXML> Global(const QString& body) {
        TQuorXMLNeu doc(QString(), "FKGLB", "UTF-16", nullptr);
        // EXPECT and not ASSERT, because an ASSERT macro returns without a value and cannot stand
        // in a function that returns a record. After a failed parse the reader still runs, and the
        // streamed body tells which fragment was at fault.
        EXPECT_TRUE(doc.LoadXMLData("<FKGLB>" + body + "</FKGLB>", true)) << body.toStdString();
        auto rec = std::make_unique<TTechvorGlbXML>();
        ReadGlobalSettingsFromDocument(doc, false, *rec);
        return rec;
    }
    // Takes attributes for the root element as well, since the colour style, the inch settings and
    // the consent states are stored on the root and not in a child section.
    static std::unique_ptr<TTechvorUserXml> User(const QString& rootAttributes,
                                                 const QString& body) {
        TQuorXMLNeu doc(QString(), "FK", "UTF-16", nullptr);
        EXPECT_TRUE(doc.LoadXMLData("<FK " + rootAttributes + ">" + body + "</FK>", true))
            << body.toStdString();
        auto rec = std::make_unique<TTechvorUserXml>();
        ReadUserSettingsFromDocument(doc, *rec);
        return rec;
    }
};

TEST_F(FkEnumsTest, GlobalFieldsHoldTheirEnumerations) {
    struct Case {
        const char* body;
        std::function<void(const TTechvorGlbXML&)> check;
    };
    // A stored value other than zero shows that the field was really read, because a cleared field
    // would hold the first enumerator. The case with the empty body covers a missing SSO element,
    // which gives sso_never_shutdown, value 1, and not zero.
    const Case cases[] = {
        {"<AngebotOptionen><Opt UEberschriftAnzeigen=\"4\"/></AngebotOptionen>",
         [](const TTechvorGlbXML& g) {
             EXPECT_EQ(g.fOfferOption.OfferNoSeperateHeadline, oofh_halbeLeerzeile);
         }},
        {"<Kalkulation Umlagekosten=\"1\"><Kostenart3 Zuordnung=\"10\"/>"
         "<Kostenart4 Zuordnung=\"1\"/></Kalkulation>",
         [](const TTechvorGlbXML& g) {
             EXPECT_EQ(g.kalk.UmlageKosten, uk_subentries);
             // The digit in the element name is the index in the array: Kostenart3 with Zuordnung
             // 10 fills entry 3 with kaz_MC_VK, the last enumerator of its list.
             EXPECT_EQ(g.kalk.kostenarten[3].zuord, kaz_MC_VK);
             EXPECT_EQ(g.kalk.kostenarten[4].zuord, kaz_Glas);
             // The fragment has no Kostenart5, so this entry shows the value for a missing
             // element, which is zero.
             EXPECT_EQ(g.kalk.kostenarten[5].zuord, kaz_Element);
         }},
        {"<Elementeingabe BemStyle=\"3\" FensPlan=\"7\" FasPlan=\"4\" PosBemassung=\"1\" "
         "glasobjektid=\"2\" FestfeldEinfaedelung=\"4\" GlasdarstellungOhneGlasMitGL=\"2\"/>",
         [](const TTechvorGlbXML& g) {
             EXPECT_EQ(g.ee.bemstyle, bm_Ohne);
             EXPECT_EQ(g.ee._FensPlan, ept_us);
             EXPECT_EQ(g.ee._FasPlan, ept_ansicht);
             EXPECT_EQ(g.ee.PosBemassung, epb_obenlinks);
             EXPECT_EQ(g.ee.GlasObjektId, goi_unique);
             EXPECT_EQ(g.ee.FestfeldEinfaedelung, fev_vontuer_sonstrechts);
             EXPECT_EQ(g.ee.GlasdarstellungOhneGlasMitGL, gl_ohnefarbe);
         }},
        {"<Elementeingabe FensPlanFalz=\"1\"/>",
         [](const TTechvorGlbXML& g) {
             // FensPlan itself is absent here; FensPlanFalz set to 1 is turned into the plan type
             // ept_maxfalz, value 3. FasPlan is not affected and takes its default ept_rahmen,
             // value 1, not ept_undef.
             EXPECT_EQ(g.ee._FensPlan, ept_maxfalz);
             EXPECT_EQ(g.ee._FasPlan, ept_rahmen);
         }},
        {"<SSO ssoendtype=\"2\"/>",
         [](const TTechvorGlbXML& g) { EXPECT_EQ(g.sso.ssoShutdownType, sso_ask_shutdown); }},
        {"", [](const TTechvorGlbXML& g) { EXPECT_EQ(g.sso.ssoShutdownType, sso_never_shutdown); }},
        {"<Audrucke WerkMitRiegelStgBarcode=\"2\" WerkMitZeiterfassungBarcode=\"3\" "
         "ProjektPlanIsoGlasBez=\"3\" UWertausgabeUKFormat=\"3\"/>",
         [](const TTechvorGlbXML& g) {
             EXPECT_EQ(g.ausdrucke.WerkMitRiegelStgBarcode, wrb_fpm);
             EXPECT_EQ(g.ausdrucke.WerkMitZeiterfassungBarcode, wzb_39full);
             EXPECT_EQ(g.ausdrucke.ProjektPlanIsoGlasBez, pib_kurzinfo);
             EXPECT_EQ(g.ausdrucke.UWertausgabeUKFormat, uwa_US);
         }},
        {"<baz><settings BPlanArtSort=\"5\" BPlanArtSort2=\"1\"/></baz>",
         [](const TTechvorGlbXML& g) {
             EXPECT_EQ(g.pbz.settings.BPlanArtSort, sbp_wieausgabedatei);
             EXPECT_EQ(g.pbz.settings.BPlanArtSort2, sbp_profilnummer);
         }},
        {"<XMLArticleExport FILTER=\"2\"/><OVU ArticleSortType=\"1\"/>"
         "<dichtautomat typ=\"1\"/><eckpresse typ=\"1\"/>",
         [](const TTechvorGlbXML& g) {
             EXPECT_EQ(g.XMLArticleExport.FILTER, ikef_own);
             EXPECT_EQ(g.OVUold.ArticleSortType, ovusort_number);
             EXPECT_EQ(g.dichtautomat.typ, dat_lemuth);
             EXPECT_EQ(g.eckpresse.typ, ept_EP424);
         }},
        {"<Mobile><Device appType=\"2\"/><Device appType=\"1\"/></Mobile>"
         "<WaremaConfigurator><Login Instance=\"2\" Language=\"1\"/></WaremaConfigurator>",
         [](const TTechvorGlbXML& g) {
             // ASSERT leaves this lambda when the count is wrong, so the index accesses below
             // cannot run past the list; the loop over the cases still goes on.
             ASSERT_EQ(g.mobile.devices.size(), 2);
             // The devices keep document order, 2 before 1. Scoped enumerations do not convert
             // from integers, so these comparisons compile only while the fields have the
             // enumeration's own type.
             EXPECT_EQ(g.mobile.devices[0].appType, TAppType::CalculationApp);
             EXPECT_EQ(g.mobile.devices[1].appType, TAppType::VadovuzAr);
             EXPECT_EQ(g.WaremaConfigurator.Instance, TApiInstance::Live);
             EXPECT_EQ(g.WaremaConfigurator.Language, TApiLanguage::English);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        // The temporary record lives until the end of the full expression, so it outlasts the
        // check.
        c.check(*Global(QString::fromUtf8(c.body)));
    }
}

TEST_F(FkEnumsTest, UserFieldsHoldTheirEnumerations) {
    struct Case {
        const char* root;
        const char* body;
        std::function<void(const TTechvorUserXml&)> check;
    };
    const Case cases[] = {
        {"CEDataTermsOfUseAcceptedState=\"2\" SendAnonymousCrashData=\"3\" "
         "CurrentColorStyle=\"4\" InchVersion=\"2\" InchWithFraction=\"1\"",
         "<Jobhall FixedInfoSide=\"1\" Layout=\"2\"/>",
         [](const TTechvorUserXml& u) {
             EXPECT_EQ(u.CEDataTermsOfUseAcceptedState, TCETermsOfUseState::DisabledByUser);
             EXPECT_EQ(u.SendAnonymousCrashData,
                       TAnonymousCrashDataState::DisabledWithConfirmation);
             EXPECT_EQ(u.colorstyle, cs_2010_silver);
             EXPECT_EQ(u.InchVersion, TInchVersionEnum::mm);
             EXPECT_EQ(u.InchWithFraction, TInchWithFractionEnum::True);
             EXPECT_EQ(u.pc.FixedInfoSide, fs_right);
             EXPECT_EQ(u.pc.Layout, ll_layout3);
         }},
        {"InchVersion=\"1\" InchWithFraction=\"2\"", "",
         [](const TTechvorUserXml& u) {
             // Without a Jobhall the choices are not kept.
             EXPECT_EQ(u.InchVersion, TInchVersionEnum::notDefined);
             // The file stores 2, which is False, yet the field ends as notDefined. The first case
             // stores both inch choices together with a Jobhall and keeps them.
             EXPECT_EQ(u.InchWithFraction, TInchWithFractionEnum::notDefined);
             // No CurrentColorStyle is stored in this case, so this is the default style.
             EXPECT_EQ(u.colorstyle, cs_2016_white);
         }},
        {"", "<Werkauftrag NummernAufPosplan=\"2\" StabplanAufWerk=\"1\"/><SendReport Typ=\"2\"/>",
         [](const TTechvorUserXml& u) {
             EXPECT_EQ(u.werk.NummernAufPosPlan, nap_grundglasflg);
             EXPECT_EQ(u.werk.StabplanAufWerk, saw_alle);
             EXPECT_EQ(u.SendReport.Typ, s_ole);
         }},
        {"", "<Cid UebergabeACAD=\"1\"/><Projektplan PlatzierungText=\"3\"/>",
         [](const TTechvorUserXml& u) {
             EXPECT_EQ(u.cid.UebergabeACAD, uacad_block);
             EXPECT_EQ(u.Projektplan.PlatzierungText, pvm_below);
         }},
        {"", "<Stabkarten MassArt=\"4\" Ausgabe=\"4\" Darstellung=\"3\"/>",
         [](const TTechvorUserXml& u) {
             EXPECT_EQ(u.Stabkarten.MassArt, sma_ohne);
             EXPECT_EQ(u.Stabkarten.Ausgabe, ska_result);
             EXPECT_EQ(u.Stabkarten.Darstellung, sd_2seiten1Querschnitt);
         }},
        {"",
         "<Elementeingabe InfoWindowPosition=\"4\" VadovuzArAns=\"2\" VorgabeGlasHand=\"0\" "
         "ArticleAttribute1=\"1\" ArticleAttribute6=\"1\"><Bemassung FensPlan=\"2\" "
         "FasPlan=\"5\"/></Elementeingabe>",
         [](const TTechvorUserXml& u) {
             EXPECT_EQ(u.ee.InfoWindowPosition, TInfoWindowPosition::ShowInStatusBar);
             EXPECT_EQ(u.ee.VadovuzArAnsA, eee_fasa_fensi);
             // A stored 0 has to stay 0: without the element the value is vgh_PreisFlaeche, value
             // 1, as the last case shows.
             EXPECT_EQ(u.ee.VorgabeGlasHand, vgh_PreisStk);
             // The plan types of the user file sit in the Bemassung child, not on Elementeingabe
             // itself as in the global file, but use the same numbering: 2 is ept_achse, 5 is
             // ept_ansi.
             EXPECT_EQ(u.ee.dimensioning.FensPlan, ept_achse);
             EXPECT_EQ(u.ee.dimensioning.FasPlan, ept_ansi);
             // Attribute n sets bit n, the bit of the marking with that value. Attributes 1 and 6
             // give 2 + 64 = 66; the attributes 2 to 5, absent here, leave their bits clear.
             EXPECT_EQ(u.ee.HideArticleAttributes,
                       (1 << ak_reparaturartikel) | (1 << ak_reaktivierterArtikel));
         }},
        {"", "",
         [](const TTechvorUserXml& u) {
             // With no Elementeingabe at all, this field and the next take value 1, so a record
             // that is merely zeroed would fail here.
             EXPECT_EQ(u.ee.VadovuzArAnsA, eee_aussen);
             EXPECT_EQ(u.ee.VorgabeGlasHand, vgh_PreisFlaeche);
             EXPECT_EQ(u.ee.InfoWindowPosition, TInfoWindowPosition::TopLeft);
         }},
    };
    for (const Case& c : cases) {
        // The std::string is needed because two char pointers cannot be added.
        SCOPED_TRACE(std::string(c.root) + " " + c.body);
        c.check(*User(QString::fromUtf8(c.root), QString::fromUtf8(c.body)));
    }
}

}  // namespace
