/*
 * Checks how the production sections of the global settings become records, by feeding small XML
 * bodies through the real document reader. Each test passes its sections to Read, which wraps them
 * in the FKGLB root, parses them and returns a fresh TTechvorGlbXML to inspect. The bodies mix
 * good entries with out-of-range, misnamed or missing ones, so the expectations pin down which
 * entries are dropped and which defaults step in. The fixture points the local temporary path at
 * its own folder, because one default is taken from that path.
 */
#include "storage/settings/fkglb_production.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "foundation/PATHES.h"
#include "platform/win/test_TempDir.h"
#include "storage/settings/fkxml.h"

namespace {

class FkGlbProductionTest : public ::testing::Test {
protected:
    // The path is set outside the fixture object, so TearDown has to clear it again or the next
    // test would inherit a folder that is gone.
    void SetUp() override { SetPathLocTmp(fFolder.File("loc")); }
    void TearDown() override { SetPathLocTmp(QString()); }

    static std::unique_ptr<TTechvorGlbXML> Read(const QString& body) {
        TQuorXMLNeu doc(QString(), "FKGLB", "UTF-16", nullptr);
        // EXPECT rather than ASSERT, since a fatal assertion returns void and cannot be used in a
        // function that returns a value.
        EXPECT_TRUE(doc.LoadXMLData("<FKGLB>" + body + "</FKGLB>", true));
        auto rec = std::make_unique<TTechvorGlbXML>();
        ReadGlobalSettingsFromDocument(doc, false, *rec);
        return rec;
    }

    TTestFolder fFolder;
};

// Each expected triple is cncid, toolset, prio, which is not the member order of the record
// (cncid, prio, toolset).
void ExpectToolsets(const TPBZPrioArray& list, const std::vector<std::array<int, 3>>& expected) {
    // Guards the indexing below. A mismatch leaves this helper only; the calling test goes on.
    ASSERT_EQ(list.size(), qsizetype(expected.size()));
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        // The casts make copies, as the macros take references and the packed fields may be
        // misaligned.
        EXPECT_EQ(int(list[i].cncid), expected[i][0]);
        EXPECT_EQ(int(list[i].toolset), expected[i][1]);
        EXPECT_EQ(int(list[i].prio), expected[i][2]);
    }
}

// In the verpackung list 40000 and 70000 exceed int16_t, and 256 and -1 fall outside uint8_t, so
// four of six entries go. The entry with cncid 5 still gets priority 6, its place in the file, and
// -32768 with 255 shows that the limits themselves are accepted.
TEST_F(FkGlbProductionTest, ProductionStationsNumberMissingPrioritiesAndSkipBadEntries) {
    auto g = Read(
        "<baz>"
        "<sccamnr><a herst='H1' nr='7'/><whatever orig='O' bsp='B'/></sccamnr>"
        "<settings BPlanNeueSeite='1' ForceNotchCollision='true' BPlanArtSort2='3'/>"
        "<betriebsstandard valid='1'><prio>"
        "<saw><x cncid='11'/><x cncid='12' toolset='4'/><x cncid='13' prio='0'/></saw>"
        "<verpackung>"
        "<x cncid='40000'/><x cncid='1' toolset='256'/><x cncid='2' toolset='-1'/>"
        "<x cncid='3' prio='70000'/><x cncid='-32768' toolset='255' prio='9'/><x cncid='5'/>"
        "</verpackung>"
        "<RIEGEL><x cncid='8'/></RIEGEL>"
        "</prio></betriebsstandard>"
        "<excludes><e herst='H' cncid='6' cncid_toolset='2'/><e cncid='99999'/></excludes>"
        "</baz>");
    const TGlbPbz& p = g->pbz;
    // Both children count although their tags differ, so the tag name of an entry does not matter
    // here.
    ASSERT_EQ(p.sccamnr.size(), 2);
    EXPECT_EQ(p.sccamnr[0].herst, "H1");
    EXPECT_EQ(p.sccamnr[0].nr, "7");
    EXPECT_EQ(p.sccamnr[1].orig, "O");
    EXPECT_EQ(p.sccamnr[1].bsp, "B");
    EXPECT_TRUE(p.settings.BPlan_NeueSeite);
    EXPECT_TRUE(p.settings.ForceCollision);
    EXPECT_EQ(p.settings.BPlanArtSort2, 3);
    EXPECT_TRUE(p.Betriebsstandard.valid);

    // A missing prio becomes the 1-based position, and an explicit 0 is treated the same: cncid 13
    // stands third and gets 3.
    ExpectToolsets(p.Betriebsstandard.sawid, {{11, 0, 1}, {12, 4, 2}, {13, 0, 3}});
    // Positions count in the file, skipped entries included.
    ExpectToolsets(p.Betriebsstandard.bereitstellungid, {{-32768, 255, 9}, {5, 0, 6}});
    // The upper-case RIEGEL is found, so station tags match without regard to case, and counting
    // starts again at 1 for each list.
    ExpectToolsets(p.Betriebsstandard.Beschlagmontageid, {{8, 0, 1}});
    EXPECT_TRUE(p.Betriebsstandard.bazid.isEmpty());

    // The second exclude is dropped because 99999 does not fit cncid.
    ASSERT_EQ(p.excludes.size(), 1);
    EXPECT_EQ(p.excludes[0].herst, "H");
    EXPECT_EQ(int(p.excludes[0].cnc.cncid), 6);
    EXPECT_EQ(int(p.excludes[0].cnc.toolset), 2);
}

// The body nests a Saege1 with a wrong path inside Saege2, ahead of the right child, to prove that
// the child is chosen by name and not by position.
TEST_F(FkGlbProductionTest, SawReadsItsOwnNamedChildAndAngles) {
    auto g = Read(
        "<Saege2 Kappschnittuebergeben='1' Ungleich4590LaengerUm='2,5' AnzahlFaecher='12'>"
        "<Saege1 VerzDXF='wrong'/>"
        "<Saege2 VerzDXF='/dxf' VerzSpann='/spann' SpannnlagenDB='db'/>"
        "<WinkelUnter Winkel='30' LaengerUm='1.5'/><WinkelUeber Winkel='150'/>"
        "<bjm labellayout='L' pathemf='E' pathbmp='B' sketch='1' pixelx='640' pixely='480'/>"
        "</Saege2>");
    const TSaegeXML& s = g->Saege[2];
    EXPECT_TRUE(s.Kappschnittuebergeben);
    EXPECT_FLOAT_EQ(s.Ungleich4590LaengerUm, 2.5f);
    EXPECT_EQ(s.AnzahlFaecher, 12);
    EXPECT_EQ(s.ecut.VerzDxf, "/dxf");
    EXPECT_EQ(s.ecut.verzSpann, "/spann");
    EXPECT_EQ(s.ecut.SpannnlagenDB, "db");
    EXPECT_FLOAT_EQ(s.WinkelUnter.winkel, 30);
    EXPECT_FLOAT_EQ(s.WinkelUnter.LaengerUm, 1.5f);
    EXPECT_FLOAT_EQ(s.WinkelUeber.winkel, 150);
    // WinkelUeber gives no LaengerUm, so the length falls back to 0.
    EXPECT_FLOAT_EQ(s.WinkelUeber.LaengerUm, 0);
    EXPECT_EQ(s.bjm.labellayout, "L");
    EXPECT_EQ(s.bjm.pathbmp, "B");
    EXPECT_EQ(s.bjm.pixelx, 640);
    EXPECT_EQ(s.bjm.pixely, 480);
    // The neighbouring saws must stay untouched; the nested Saege1 must not leak into Saege[1].
    for (int i : {1, 3}) {
        EXPECT_TRUE(g->Saege[i].ecut.VerzDxf.isEmpty());
        EXPECT_EQ(g->Saege[i].AnzahlFaecher, 0);
    }
}

// The old section is read by number, not in file order: ProjectVars10 stands first but follows
// ProjectVars1 in the result. ProjectVars2 is skipped for its empty text and ProjectVars11 is not
// taken.
TEST_F(FkGlbProductionTest, ProjectVariablesOldSkipEmptyTextNewKeepIt) {
    auto g = Read(
        "<ProjectVarsNew><ProjectVariable Option='n1' Value='5'/>"
        "<Other OrigText='not a variable'/><ProjectVariable OrigText='N2' Choice='1'/>"
        "</ProjectVarsNew>"
        "<ProjectVars><ProjectVars10 OrigText='ten'/><ProjectVars2 OrigText='' Option='x'/>"
        "<ProjectVars1 OrigText='one' Choice='true' Value='-3' Option='o'/>"
        "<ProjectVars11 OrigText='eleven'/></ProjectVars>");
    const auto& v = g->ProjectVars;
    // Two old and two new variables. The new ones are appended last although their section comes
    // first in the file, and the element named Other is ignored.
    ASSERT_EQ(v.size(), 4);
    EXPECT_EQ(v[0].OrigText, "one");
    EXPECT_TRUE(v[0].Choice);
    EXPECT_EQ(v[0].Value, -3);
    EXPECT_EQ(v[0].Option, "o");
    EXPECT_EQ(v[1].OrigText, "ten");
    EXPECT_EQ(v[2].OrigText, "");
    EXPECT_EQ(v[2].Option, "n1");
    EXPECT_EQ(v[2].Value, 5);
    EXPECT_EQ(v[3].OrigText, "N2");
    EXPECT_TRUE(v[3].Choice);
}

// Three bodies are compared: sections missing, present but empty, and filled.
TEST_F(FkGlbProductionTest, DefaultsDependOnWhetherTheSectionExists) {
    struct TCase {
        const char* body;
        std::function<void(const TTechvorGlbXML&)> check;
    };
    // Must be declared before the cases, since a lambda there keeps a reference to it.
    const QString tmp = GetPathLocTmp();
    const TCase cases[] = {
        {"",
         [](const TTechvorGlbXML& g) {
             EXPECT_EQ(g.OVUold.DrestelMarke, "FW");
             EXPECT_EQ(g.OVUold.NextOrderNo, 0);
             EXPECT_EQ(g.OVUold.CurrentOrderCount, 1);
             EXPECT_FALSE(g.OVUold.PartDelivAllowed);
             EXPECT_TRUE(g.XMLArticleExport.DIRECTORY.isEmpty());
             EXPECT_TRUE(g.XMLArticleExport.NAME.isEmpty());
             EXPECT_EQ(g.XMLArticleExport.DRAWINGSSCALE, 1);
             EXPECT_TRUE(g.Opti2D.drehbar);
             EXPECT_TRUE(g.pbz.Betriebsstandard.sawid.isEmpty());
             EXPECT_TRUE(g.ProjectVars.isEmpty());
         }},
        {"<OVU/><XMLArticleExport DRAWINGSSCALE='0'/><Opti2D/>",
         [&tmp](const TTechvorGlbXML& g) {
             EXPECT_EQ(g.OVUold.DrestelMarke, "");
             // With the section present, a missing number becomes 1, against 0 when the section is
             // missing.
             EXPECT_EQ(g.OVUold.NextOrderNo, 1);
             EXPECT_EQ(g.OVUold.CurrentOrderCount, 1);
             EXPECT_TRUE(g.OVUold.PartDelivAllowed);
             EXPECT_EQ(g.XMLArticleExport.DIRECTORY, tmp);
             EXPECT_EQ(g.XMLArticleExport.NAME, "ARTICLEEXPORT");
             // A stored scale of 0 is replaced by 1.
             EXPECT_EQ(g.XMLArticleExport.DRAWINGSSCALE, 1);
             EXPECT_TRUE(g.Opti2D.drehbar);
         }},
        {"<OVU DrestelMarke='XY' NextOrderNo='0' CurrentOrderCount='4' PartDelivAllowed='0'"
         " DrestelStaette='7' GrossPriceInPrintout='1' FTPPassword='ftp' EMAILPassword='mail'/>"
         "<XMLArticleExport DIRECTORY='/exp' NAME='N' DRAWINGSSCALE='5' FILTER='2'/>"
         "<Opti2D drehbar='0'/>",
         [](const TTechvorGlbXML& g) {
             EXPECT_EQ(g.OVUold.DrestelMarke, "XY");
             // Here a stored 0 is kept, unlike the zero scale above.
             EXPECT_EQ(g.OVUold.NextOrderNo, 0);
             EXPECT_EQ(g.OVUold.CurrentOrderCount, 4);
             EXPECT_FALSE(g.OVUold.PartDelivAllowed);
             EXPECT_EQ(g.OVUold.DrestelStaette, 7);
             EXPECT_TRUE(g.OVUold.GrossPriceInPRintout);
             // These two passwords come back exactly as stored, without the Base64 step that ift
             // and Decisionhelper go through.
             EXPECT_EQ(g.OVUold.FTPPassword, "ftp");
             EXPECT_EQ(g.OVUold.EMAILPassword, "mail");
             EXPECT_EQ(g.XMLArticleExport.DIRECTORY, "/exp");
             EXPECT_EQ(g.XMLArticleExport.NAME, "N");
             EXPECT_EQ(g.XMLArticleExport.DRAWINGSSCALE, 5);
             EXPECT_EQ(g.XMLArticleExport.FILTER, 2);
             EXPECT_FALSE(g.Opti2D.drehbar);
         }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.body);
        // The temporary record lives until the end of the full expression, so the reference is
        // valid throughout the check.
        c.check(*Read(c.body));
    }
}

TEST_F(FkGlbProductionTest, DoorfillingLoginsGoToTheirMakerOnly) {
    auto g = Read(
        "<DoorfillingConfigurator>"
        "<Login type='0' Token='t0' URL='u0'/><Login type='10' FILEDIRECTORY='/d'"
        " ADDITIONAL_INFO='i'/><Login type='11' Token='bad'/><Login type='-1' Token='bad'/>"
        "<Login Token='bad'/>"
        "</DoorfillingConfigurator>");
    const auto& l = g->doorfillingconfigurator.logins;
    // The Login without a type stands last in the body; were it treated as type 0, it would have
    // overwritten this token.
    EXPECT_EQ(l[0].Token, "t0");
    EXPECT_EQ(l[0].URL, "u0");
    EXPECT_EQ(l[10].FILEDIRECTORY, "/d");
    EXPECT_EQ(l[10].ADDITIONAL_INFO, "i");
    for (int i = 1; i < 10; ++i) EXPECT_TRUE(l[i].Token.isEmpty()) << i;
    // Type 11 must be dropped rather than clamped to 10, which would put 'bad' here.
    EXPECT_TRUE(l[10].Token.isEmpty());
}

TEST_F(FkGlbProductionTest, StoredSecretsAreDecodedAsWritten) {
    // "Grüße€" as Windows-1252 bytes (FC, DF, 80), in Base64.
    const QString secret = QString::fromUtf8("Grüße€");
    // The literal is split after \xDF because a hex escape takes as many hex digits as follow, and
    // the letter e is one.
    const QString b64 = QString::fromLatin1(QByteArray("Gr\xFC\xDF"
                                                       "e\x80")
                                                .toBase64());
    auto g = Read("<ift username='u' password='" + b64 +
                  "'/><Decisionhelper username='n'"
                  " url='https://d' port='8443' password='" +
                  b64 +
                  "'/>"
                  "<GlassesConfigurators><GlassesConfiguratorType1><Login Key='other'/>"
                  "</GlassesConfiguratorType1><GlassesConfiguratorType2><Login Key='k2'/>"
                  "<Settings UseTestEnviroment='-1'/></GlassesConfiguratorType2>"
                  "</GlassesConfigurators>");
    EXPECT_EQ(g->ift.username, "u");
    EXPECT_EQ(g->ift.password, secret);
    EXPECT_EQ(g->decisionfinder.name, "n");
    EXPECT_EQ(g->decisionfinder.URL, "https://d");
    EXPECT_EQ(g->decisionfinder.Port, 8443);
    EXPECT_EQ(g->decisionfinder.password, secret);
    const auto& gc = g->GlassesConfigurators;
    EXPECT_EQ(gc[GlassSupplierIndex(TGlassSupplier::GlassMaker2)].Key, "k2");
    // The stored '-1' counts as true: the test is for a non-zero integer.
    EXPECT_TRUE(gc[GlassSupplierIndex(TGlassSupplier::GlassMaker2)].UseTestEnviroment);
    // The key 'other' given under GlassesConfiguratorType1 does not reach this slot.
    EXPECT_TRUE(gc[GlassSupplierIndex(TGlassSupplier::GlassMaker1)].Key.isEmpty());

    auto off = Read(
        "<GlassesConfigurators><GlassesConfiguratorType2><Settings UseTestEnviroment='true'/>"
        "</GlassesConfiguratorType2></GlassesConfigurators>");
    EXPECT_FALSE(off->GlassesConfigurators[2].UseTestEnviroment);  // not an integer
}

}  // namespace
