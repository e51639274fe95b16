#include "storage/settings/fkxml.h"

#include <gtest/gtest.h>

#include <QDir>
#include <thread>

#include "foundation/PATHES.h"
#include "foundation/SystemHooks.h"
#include "platform/win/test_TempDir.h"

namespace {

// A program folder with "./pref/" and a local working folder; collects the warnings.
class FkXmlTest : public ::testing::Test {
protected:
    void SetUp() override {
        fOldDir = QDir::currentPath();
        QDir::setCurrent(fFolder.Path());
        QDir().mkpath("pref/0");
        SetPathLocTmp(fFolder.File("loc"));
        SetCompanyNumber(0);
        fOldHook =
            SetShowMessageDlgHook([this](const QString& t, int type, const QString& key, bool) {
                fWarnings << t;
                EXPECT_EQ(type, 0);
                EXPECT_TRUE(key.isEmpty());
                return 1;
            });
        ResetSettingsXmlForTests();
    }
    void TearDown() override {
        ResetSettingsXmlForTests();
        SetShowMessageDlgHook(fOldHook);
        SetPathLocTmp(QString());
        QDir::setCurrent(fOldDir);
    }
    QString Glb() const { return fFolder.File("pref/FKGLB.XML"); }
    QString Usr() const { return fFolder.File("pref/0/FKUSER.XML"); }
    QString Local(const QString& name) const { return fFolder.File("loc/settings/0/" + name); }
    static QByteArray Doc(const char* root, const QByteArray& body) {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><" + QByteArray(root) + ">" + body +
               "</" + root + ">";
    }

    TTestFolder fFolder;
    QString fOldDir;
    TShowMessageDlgHook fOldHook;
    QStringList fWarnings;
};

const QByteArray kBroken = "<FKGLB><Audrucke BarcodeRatio=\"3\"";

TEST_F(FkXmlTest, MissingGlobalFileGivesDefaultsWithoutMessage) {
    fFolder.Put("loc/settings/0/FKGLB.XML", "old local copy");
    const TTechvorGlbXML* g = GetTechvorGlbXML();
    EXPECT_TRUE(fWarnings.isEmpty());
    EXPECT_FALSE(QFile::exists(Glb()));
    EXPECT_FALSE(QFile::exists(Local("FKGLB.XML")));
    EXPECT_FLOAT_EQ(g->ausdrucke.BarcodeRatio, 0);
    EXPECT_FLOAT_EQ(g->ausdrucke.DefaultResidualLength, 1000);
    EXPECT_TRUE(g->ausdrucke.LagerListeLinienDurch);
    EXPECT_TRUE(g->ausdrucke.UhrzeitimSeitenKopf);  // the file did not exist
    EXPECT_EQ(g->ee.bemstyle, 2);
    EXPECT_TRUE(g->ee.cedata);
    EXPECT_FALSE(g->ee.AskHeightBeforeWidth);
    EXPECT_TRUE(g->ee.iftInsertionRecommondation);
    EXPECT_TRUE(g->ee.FasAchseAchse);
    EXPECT_EQ(g->ee.Zeit_bis_Sicher, 1);
    EXPECT_EQ(g->ee.SymbolLinePatternInsideTowards, 3);
    EXPECT_EQ(g->ee.SymbolLinePatternInsideAway, 5);
    EXPECT_EQ(g->ee.SymbolLinePatternOutsideTowards, 3);
    EXPECT_EQ(g->ee.SymbolLinePatternOutsideAway, 5);
    EXPECT_EQ(g->kalk.StandardKalkdat, QString(QChar(1)));
    EXPECT_FALSE(g->kalk.AutoUpdateApportionCosts);
    EXPECT_TRUE(g->kalk.excel.isEmpty());
    EXPECT_EQ(g->fOfferOption.OfferLayoutProfilSystem, 1);
    EXPECT_EQ(g->fOfferOption.OfferAreaLayout[9], 3);
    EXPECT_EQ(g->fOfferOption.OfferAreaLayout[23], 1);
    EXPECT_EQ(g->sso.ssoShutdownTimeout, 30);
    EXPECT_TRUE(g->Opti2D.drehbar);
}

TEST_F(FkXmlTest, SectionsFoundWithoutRegardToCaseAndTheirFixes) {
    fFolder.Put("pref/FKGLB.XML",
                Doc("FKGLB",
                    "<audrucke BarcodeRatio=\"-1\"/><ELEMENTEINGABE FensPlanFalz=\"1\"/>"
                    "<kalkulation StandardKalkdat=\"_\"><Kostenart7 Nummer=\"0\" "
                    "Text=\"ÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄ\"/></kalkulation><AngebotOptionen/>"
                    "<APItemTypes><itemtype type=\"44\" value=\"9\"/><itemtype type=\"43\" "
                    "value=\"8\"/></APItemTypes><EURO dispname=\"EURO\"/>"
                    "<WaremaConfigurator><Login ClientID=\"a\"/><Login ClientID=\"b\"/>"
                    "</WaremaConfigurator>"));
    const TTechvorGlbXML* g = GetTechvorGlbXML();
    EXPECT_FLOAT_EQ(g->ausdrucke.BarcodeRatio, 2.0f);
    EXPECT_FALSE(g->ausdrucke.UhrzeitimSeitenKopf);
    EXPECT_EQ(g->ee._FensPlan, 3);
    EXPECT_EQ(g->ee._FasPlan, 1);
    EXPECT_FALSE(g->ee.FasAchseAchse);  // element present: no missing-element defaults
    EXPECT_EQ(g->kalk.StandardKalkdat, QString(QChar(1)));
    EXPECT_TRUE(g->kalk.AutoUpdateApportionCosts);
    ASSERT_EQ(g->kalk.excel.size(), 1);
    EXPECT_EQ(g->kalk.kostenarten[7].nummer, 7);
    EXPECT_EQ(g->kalk.kostenarten[7].text.size(), 30);  // cut in UTF-8 bytes
    EXPECT_TRUE(KostenartIsSet(g->kalk.kostenarten[7]));
    EXPECT_FALSE(KostenartIsSet(g->kalk.kostenarten[8]));
    EXPECT_EQ(g->fOfferOption.OfferLayoutProfilSystem, 0);  // present but childless: all zero
    EXPECT_EQ(g->fOfferOption.OfferAreaLayout[9], 0);
    EXPECT_EQ(g->APItemTypes[43], 8);
    EXPECT_EQ(g->EURO.Dispname, "EUR");
    EXPECT_EQ(g->WaremaConfigurator.ClientID, "b");
}

TEST_F(FkXmlTest, SystemFillAndBarcodeProvidersAnswerFromSettings) {
    fFolder.Put("pref/FKGLB.XML",
                Doc("FKGLB",
                    "<Audrucke BarcodeRatio=\"2.5\"/><Materialdarstellung>"
                    "<STAHL valid=\"1\" Farbe=\"4\" Fuellung=\"7\" Filldist=\"1.5\"/>"
                    "<KUNSTSTOFF valid=\"1\" Farbe=\"6\"/></Materialdarstellung>"));
    TMaterialDarstellung info;
    GetSystemFillFromSettings(53, info);
    EXPECT_TRUE(bool{info.valid});
    EXPECT_EQ(int32_t{info.Farbe}, 4);
    EXPECT_FLOAT_EQ(float{info.filldist}, 1.5f);
    GetSystemFillFromSettings(61, info);  // StegPA has no key
    EXPECT_FALSE(bool{info.valid});
    GetSystemFillFromSettings(41, info);
    EXPECT_FALSE(bool{info.valid});
    GetSystemFillFromSettings(57, info);
    EXPECT_EQ(int32_t{info.Farbe}, 6);
    EXPECT_DOUBLE_EQ(GetBarcodeRatioFromSettings(), 2.5);
}

TEST_F(FkXmlTest, UnreadableFpcSetIdIsTakenAsMissing) {
    fFolder.Put("pref/FKGLB.XML",
                Doc("FKGLB",
                    "<InfoServer><MES-FPC><FPC FpcSetId=\"nonsense\" SystemKey=\"A\"/>"
                    "<FPC FpcSetId=\"{01234567-89AB-CDEF-0123-456789ABCDEF}\" "
                    "SystemKey=\"B2345678901234567890\"/></MES-FPC></InfoServer>"));
    const TTechvorGlbXML* g = GetTechvorGlbXML();
    ASSERT_EQ(g->InfoServer.InfoServerFpcSerien.size(), 2);
    EXPECT_TRUE(g->InfoServer.InfoServerFpcSerien[0].FpcSetId.IsEmpty());
    EXPECT_EQ(g->InfoServer.InfoServerFpcSerien[1].FpcSetId.D1, 0x01234567u);
    EXPECT_EQ(g->InfoServer.InfoServerFpcSerien[1].SerienKey.size(), 16);
}

// The repair branches of a damaged file.
TEST_F(FkXmlTest, DamagedFileWithGoodBackupIsRestored) {
    fFolder.Put("pref/FKGLB.XML", kBroken);
    fFolder.Put("pref/FKGLB.xml.bak", Doc("FKGLB", "<Audrucke BarcodeRatio=\"2.75\"/>"));
    const TTechvorGlbXML* g = GetTechvorGlbXML();
    EXPECT_FLOAT_EQ(g->ausdrucke.BarcodeRatio, 2.75f);
    ASSERT_EQ(fWarnings.size(), 1);
    const QString expected = "Die Einstellungen in der Datei \"" + Local("FKGLB.XML") +
                             "\" waren ungültig.\rAus diesem Grund wurde die letzte "
                             "Sicherung geladen!";
    EXPECT_EQ(fWarnings[0].toStdString(), expected.toStdString());
    EXPECT_EQ(TTestFolder::Read(fFolder.File("pref/FKGLB.xml.err")), kBroken);
    EXPECT_EQ(TTestFolder::Read(Glb()), TTestFolder::Read(fFolder.File("pref/FKGLB.xml.bak")));
}

TEST_F(FkXmlTest, DamagedFileWithoutBackupGivesDefaultsAndStays) {
    fFolder.Put("pref/FKGLB.XML", kBroken);
    const TTechvorGlbXML* g = GetTechvorGlbXML();
    EXPECT_FLOAT_EQ(g->ausdrucke.BarcodeRatio, 0);
    ASSERT_EQ(fWarnings.size(), 1);
    EXPECT_TRUE(fWarnings[0].endsWith("\rDie Standardeinstellungen wurden wiederhergestellt."));
    EXPECT_EQ(TTestFolder::Read(Glb()), kBroken);
    EXPECT_EQ(TTestFolder::Read(fFolder.File("pref/FKGLB.xml.err")), kBroken);
}

TEST_F(FkXmlTest, DamagedFileAndBackupRaiseOnEveryCall) {
    fFolder.Put("pref/FKGLB.XML", kBroken);
    fFolder.Put("pref/FKGLB.xml.bak", "<also broken");
    EXPECT_THROW(GetTechvorGlbXML(), EXmlIOError);
    EXPECT_THROW(GetTechvorGlbXML(), EXmlIOError);
    EXPECT_TRUE(fWarnings.isEmpty());
    EXPECT_EQ(TTestFolder::Read(Glb()), "<also broken");
}

TEST_F(FkXmlTest, DamagedLocalCopyOfGoodSharedFileIsCopiedAgain) {
    const QByteArray good = Doc("FKGLB", "<Audrucke BarcodeRatio=\"2.25\"/>");
    fFolder.Put("pref/FKGLB.XML", good);
    fFolder.Put("pref/FKGLB.xml.bak", Doc("FKGLB", "<Audrucke BarcodeRatio=\"2.75\"/>"));
    // A torn local copy with the shared file's size and date.
    QByteArray torn = good;
    torn.replace("</FKGLB>", "</FKGLx>");
    const QString local = fFolder.Put("loc/settings/0/FKGLB.XML", torn);
    QFile(local).open(QIODevice::ReadWrite);
    QFile lf(local), sf(Glb());
    lf.open(QIODevice::ReadWrite);
    sf.open(QIODevice::ReadOnly);
    lf.setFileTime(sf.fileTime(QFileDevice::FileModificationTime),
                   QFileDevice::FileModificationTime);
    lf.close();
    const TTechvorGlbXML* g = GetTechvorGlbXML();
    EXPECT_FLOAT_EQ(g->ausdrucke.BarcodeRatio, 2.25f);
    EXPECT_TRUE(fWarnings.isEmpty());
    EXPECT_EQ(TTestFolder::Read(Glb()), good);
    EXPECT_FALSE(QFile::exists(fFolder.File("pref/FKGLB.xml.err")));
}

TEST_F(FkXmlTest, RecordIsReadOnceAlsoFromTwoThreads) {
    fFolder.Put("pref/FKGLB.XML", Doc("FKGLB", "<Audrucke BarcodeRatio=\"2.5\"/>"));
    TTechvorGlbXML* a = nullptr;
    TTechvorGlbXML* b = nullptr;
    std::thread t1([&] { a = GetTechvorGlbXML(); });
    std::thread t2([&] { b = GetTechvorGlbXML(); });
    t1.join();
    t2.join();
    EXPECT_EQ(a, b);
    fFolder.Put("pref/FKGLB.XML", Doc("FKGLB", "<Audrucke BarcodeRatio=\"2.9\"/>"));
    EXPECT_EQ(GetTechvorGlbXML(), a);
    EXPECT_FLOAT_EQ(GetTechvorGlbXML()->ausdrucke.BarcodeRatio, 2.5f);
}

TEST_F(FkXmlTest, UserReaderTakesUserLockBeforeGlobalLock) {
    // While another thread holds the global lock, the user reader must already hold the
    // user lock when it waits for the global one (InchWithFraction 0 asks the global file).
    fFolder.Put("pref/0/FKUSER.XML", Doc("FK", ""));
    std::atomic<bool> release{false};
    std::atomic<bool> globalHeld{false};
    std::thread holder([&] {
        ISyncBarrierPtr g = GlobalSettingsLock().Lock();
        globalHeld = true;
        while (!release) std::this_thread::yield();
    });
    while (!globalHeld) std::this_thread::yield();
    std::thread reader([] { GetTechvorUserXml(); });
    bool userTaken = false;
    for (int i = 0; i < 200 && !userTaken; ++i) {
        std::thread probe([&] {
            std::unique_lock<TCriticalSection> l(UserSettingsLock().CriticalSection(),
                                                 std::try_to_lock);
            userTaken = !l.owns_lock();
        });
        probe.join();
        if (!userTaken) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    release = true;
    holder.join();
    reader.join();
    EXPECT_TRUE(userTaken);
}

TEST_F(FkXmlTest, EmptyUserFileDefaults) {
    fFolder.Put("pref/0/FKUSER.XML", Doc("FK", ""));
    const TTechvorUserXml* u = GetTechvorUserXml();
    EXPECT_EQ(u->colorstyle, 7);
    EXPECT_EQ(u->controlFont, "MS SANS SERIF");
    EXPECT_EQ(u->WinIso2D.Outside, -5);
    EXPECT_EQ(u->WinIso2D.Inside, 20);
    EXPECT_TRUE(u->WinIso2D.CreateIsothermals);
    EXPECT_TRUE(u->PrintPreview.ShowThumbs);
    EXPECT_EQ(u->PrintPreview.printerIndex, -1);
    EXPECT_TRUE(u->Print.TitleBlockTransparent);
    EXPECT_TRUE(u->SendReport.MitBestaetigung);
    EXPECT_EQ(u->pc.ScrollSpeed, 15);
}

TEST_F(FkXmlTest, UserSectionsPresent) {
    struct Case {
        QByteArray body;
        std::function<void(const TTechvorUserXml&)> check;
    };
    const Case cases[] = {
        {"<Jobhall ScrollSpeed=\"0\"/>", [](auto& u) { EXPECT_EQ(u.pc.ScrollSpeed, 12); }},
        {"<Jobhall/>",
         [](auto& u) {
             EXPECT_EQ(u.pc.ScrollSpeed, 15);
             EXPECT_TRUE(u.AlreadyLoggedIn);
         }},
        {"<Print/>", [](auto& u) { EXPECT_FALSE(u.Print.TitleBlockTransparent); }},
        {"<SendReport NotFirstMitBest=\"0\" MitBestaetigung=\"0\"/>",
         [](auto& u) { EXPECT_TRUE(u.SendReport.MitBestaetigung); }},
        {"<WinIso2D><Graphics/></WinIso2D>",
         [](auto& u) {
             EXPECT_EQ(u.WinIso2D.Inside, 0);
             EXPECT_FALSE(u.WinIso2D.TakeOverUfValue);
         }},
        {"<werkauftrag NummernAufPosplan=\"2\"/><FebeschImport waehr=\"EUR\"/>",
         [](auto& u) {
             EXPECT_EQ(u.werk.NummernAufPosPlan, 2);
             EXPECT_EQ(u.febeschimport.waehr, "EUR");
         }},
        {"<printpreview DontShowThumbs=\"1\"/>",
         [](auto& u) { EXPECT_FALSE(u.PrintPreview.ShowThumbs); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body.constData());
        ResetSettingsXmlForTests();
        QFile::remove(Local("FKUSER.XML"));
        fFolder.Put("pref/0/FKUSER.XML", Doc("FK", c.body));
        c.check(*GetTechvorUserXml());
    }
}

TEST_F(FkXmlTest, EveryTableKeyReachesItsOwnField) {
    // Setting one key must change the record: two keys sharing a field or a misspelt
    // name show up here.
    for (const QString& section : GlobalSettingsSections()) {
        if (section.isEmpty() || section.contains('/')) continue;
        for (const QString& key : GlobalSettingsKeyNames(section)) {
            if (key == "valid") continue;  // always ends true
            SCOPED_TRACE((section + "/" + key).toStdString());
            auto read = [&](const QByteArray& value) {
                TQuorXMLNeu doc(QString(), "FKGLB", "UTF-16", nullptr);
                const QByteArray xml = Doc(
                    "FKGLB", "<" + section.toUtf8() + " " + key.toUtf8() + "=\"" + value + "\"/>");
                EXPECT_TRUE(doc.LoadXMLData(QString::fromUtf8(xml), true));
                auto rec = std::make_unique<TTechvorGlbXML>();
                ReadGlobalSettingsFromDocument(doc, false, *rec);
                return rec;
            };
            auto a = read("7");
            auto b = read("0");
            const bool differs =
                std::memcmp(&a->ausdrucke, &b->ausdrucke,
                            offsetof(TGlbXmlAusdrucke, IstZuschlag)) != 0 ||
                a->ausdrucke.IstZuschlag != b->ausdrucke.IstZuschlag ||
                a->ausdrucke.WerkMitRiegelStgBarcode != b->ausdrucke.WerkMitRiegelStgBarcode ||
                a->ausdrucke.WerkMitZeiterfassungBarcode !=
                    b->ausdrucke.WerkMitZeiterfassungBarcode ||
                a->ausdrucke.ProjektPlanIsoGlasBez != b->ausdrucke.ProjektPlanIsoGlasBez ||
                a->ausdrucke.UWertausgabeUKFormat != b->ausdrucke.UWertausgabeUKFormat ||
                a->ausdrucke.BemassWerk != b->ausdrucke.BemassWerk ||
                a->ausdrucke.BarcodeRatio != b->ausdrucke.BarcodeRatio ||
                a->ausdrucke.Wasserzeichen != b->ausdrucke.Wasserzeichen ||
                a->ausdrucke.BezRabatte != b->ausdrucke.BezRabatte ||
                a->ee.BezLos != b->ee.BezLos ||
                std::memcmp(&a->ee, &b->ee, offsetof(TGlbXmlElementeingabe, BezLos)) != 0 ||
                a->ee.JobtextBez != b->ee.JobtextBez ||
                a->ee.VerarbeitungsortNamen != b->ee.VerarbeitungsortNamen ||
                a->ee.ExtensionFD != b->ee.ExtensionFD ||
                a->ee.ExtensionDLO != b->ee.ExtensionDLO ||
                a->ee.ExtensionVD != b->ee.ExtensionVD || a->ee.ExtensionDO != b->ee.ExtensionDO ||
                a->kalk.StandardKalkdat != b->kalk.StandardKalkdat ||
                a->kalk.LohnAV2 != b->kalk.LohnAV2 || a->kalk.LohnAV3 != b->kalk.LohnAV3 ||
                a->kalk.LohnFertigung != b->kalk.LohnFertigung ||
                std::memcmp(&a->kalk.LfdMProfilAnzeigen, &b->kalk.LfdMProfilAnzeigen, 8) != 0 ||
                a->kalk.LohnInKalkdat != b->kalk.LohnInKalkdat ||
                a->kalk.ZeitOhnePosMultFertigung != b->kalk.ZeitOhnePosMultFertigung ||
                a->kalk.ShowLohnFertigung != b->kalk.ShowLohnFertigung ||
                a->kalk.VorschlagNehmenFertigung != b->kalk.VorschlagNehmenFertigung ||
                a->kalk.UmlageKosten != b->kalk.UmlageKosten ||
                a->vcs.lastcommit != b->vcs.lastcommit || a->vcs.onlyherst != b->vcs.onlyherst ||
                a->vcs.SupplierName != b->vcs.SupplierName ||
                a->vcs.SupplierID != b->vcs.SupplierID || a->vcs.updatecnt != b->vcs.updatecnt ||
                a->vcs.UserID != b->vcs.UserID || a->vcs.lastupdate != b->vcs.lastupdate ||
                a->vcs.UserExtern != b->vcs.UserExtern || a->vcs.UsesQcz != b->vcs.UsesQcz ||
                a->sso.ssoShutdownTimeout != b->sso.ssoShutdownTimeout ||
                a->sso.ssoShutdownType != b->sso.ssoShutdownType ||
                a->Opti2D.schnittbreite != b->Opti2D.schnittbreite ||
                a->Opti2D.drehbar != b->Opti2D.drehbar ||
                a->Opti2D.fastopti != b->Opti2D.fastopti ||
                a->Opti2D.PreferVorgStk != b->Opti2D.PreferVorgStk ||
                a->Opti2D.verwrest != b->Opti2D.verwrest ||
                a->Report.OwnAddress != b->Report.OwnAddress ||
                a->EURO.Dispname != b->EURO.Dispname || a->clearTempDate != b->clearTempDate ||
                a->InetArea.NATKeepAliveEnabled != b->InetArea.NATKeepAliveEnabled;
            EXPECT_TRUE(differs);
        }
    }
}

}  // namespace
