/*
 * Writes small FKUSER.XML bodies into a test settings folder, reads them through the shared getter
 * and compares the record with expected values. The fixture drops the cached record before each
 * read, so one test can go through many bodies in turn. The panel layout tests skip files and feed
 * ReadPanelLayout with a document parsed from memory. The expectations separate three cases that
 * the reader treats differently: an element that is missing, an element without the attribute, and
 * an attribute with an unusable value. The last test sets the user's inch choices against the
 * global ones.
 */
#include "storage/settings/fkuser.h"

#include <gtest/gtest.h>

#include <QDir>
#include <functional>

#include "foundation/PATHES.h"
#include "foundation/QuorDependencyContainer.h"
#include "foundation/SystemHooks.h"
#include "foundation/text/LanguageTr.h"
#include "platform/win/test_TempDir.h"
#include "storage/settings/SettingsResourceProvider.h"
#include "storage/settings/fkxml.h"
#include "storage/settings/test_MemoryResourceProvider.h"
#include "storage/settings/test_SettingsFolder.h"

namespace {

// No global settings file; no warning is expected.
class FkUserTest : public TSettingsFolderTest {
protected:
    // Checked before the base class tears down, while the list is still as the test left it. A
    // read that raised a message fails the test even if its values are right.
    void TearDown() override {
        EXPECT_TRUE(fWarnings.isEmpty()) << fWarnings.join('\n').toStdString();
        TSettingsFolderTest::TearDown();
    }
    // The record of an FKUSER.XML with that body, read through the getter.
    const TTechvorUserXml& ReadFile(const QByteArray& body, const QByteArray& rootAttributes = "") {
        // The getter builds the record only when there is none, so without this reset it would
        // return the values of the previous body.
        ResetSettingsXmlForTests();
        // The reader copies the file again only when time or size differ. Two bodies of equal
        // length written shortly after each other could look the same, so the old working copy
        // goes first.
        QFile::remove(Local("FKUSER.XML"));
        fFolder.Put("pref/0/FKUSER.XML", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><FK" +
                                             rootAttributes + ">" + body + "</FK>");
        // The reference points into the shared record and ends with the next reset. A test must
        // finish with it before it calls ReadFile again.
        return *GetTechvorUserXml();
    }
};

// The place (index, left, disabled) of a panel.
struct TPlace {
    int32_t index;
    bool left, disabled;
    // Compares member by member, so EXPECT_EQ covers index, side and disabled state at once.
    bool operator==(const TPlace&) const = default;
};
TPlace PlaceOf(const TTechVorPCListOption& o) { return {o.listIndex, o.Left, o.Disabled}; }
// Lets a failed comparison print a readable place: {1, true, false} appears as (1, left) and {1,
// false, true} as (1, right, disabled).
std::ostream& operator<<(std::ostream& s, const TPlace& p) {
    return s << "(" << p.index << ", " << (p.left ? "left" : "right")
             << (p.disabled ? ", disabled)" : ")");
}

// Reads a root with nothing in it, so these are the values for missing elements. They are not the
// values for an empty element: cid.printglas is true here, but false once a bare Cid element
// exists.
TEST_F(FkUserTest, EmptyFileDefaults) {
    const TTechvorUserXml& u = ReadFile("");
    EXPECT_EQ(u.colorstyle, 7);
    EXPECT_EQ(u.controlFont, "MS SANS SERIF");
    EXPECT_EQ(u.WinIso2D.Temperatures.Outside, -5);
    EXPECT_EQ(u.WinIso2D.Temperatures.Inside, 20);
    EXPECT_TRUE(u.WinIso2D.Graphics.CreateHeatflowfields);
    EXPECT_TRUE(u.WinIso2D.UValue.TakeOverUfValue);
    EXPECT_TRUE(u.PrintPreview.ShowThumbs);
    EXPECT_EQ(u.PrintPreview.printerIndexLabels, -1);
    EXPECT_TRUE(u.Print.TitleBlockTransparent);
    EXPECT_TRUE(u.SendReport.MitBestaetigung);
    EXPECT_TRUE(u.cid.printglas);
    EXPECT_TRUE(u.cid.printdichtung);
    EXPECT_FALSE(u.kalk.ProfilBestProFarbe);

    // Element input without its element.
    EXPECT_FLOAT_EQ(u.ee.SectionPosHoriz, -1000000.0f);
    EXPECT_EQ(u.ee.SectionPanelSize, -200);
    EXPECT_EQ(u.ee.SectionHintDelay, 2);
    EXPECT_EQ(u.ee.VorgabeGlasHand, 1);
    EXPECT_EQ(u.ee.ZusatzHerst, " ");
    EXPECT_TRUE(u.ee.iftenergylabel);  // German program language
    EXPECT_TRUE(u.ee.IgnoreVentSizeWarning);
    EXPECT_FALSE(u.ee.AskForHistoryComment);
    EXPECT_FALSE(u.ee.showglascolored);
    EXPECT_TRUE(u.ee.DontShowInsertionTitles);
    EXPECT_EQ(u.ee.defaultFont.Color, 0);

    // Jobhall and project management.
    EXPECT_EQ(u.pc.ScrollSpeed, 15);
    EXPECT_EQ(u.pc.height, 150);
    // False because there is no Jobhall element. Even an empty one turns this to true, as the
    // table of SectionsPresent checks.
    EXPECT_FALSE(u.AlreadyLoggedIn);
    EXPECT_TRUE(u.pc.ShowView);
    EXPECT_FALSE(u.pc.OnlyPartialCW);
    EXPECT_EQ(u.pv.Height, 150);
    EXPECT_EQ(u.pv.ScrollSpeed, 15);
    EXPECT_TRUE(u.pv.ShowProjectPreview);
    EXPECT_EQ(u.pv.areas, (std::array<int32_t, 3>{0, 1, 2}));

    // Without a Jobhall element the reader still supplies two profiles, one with the defaults of
    // each screen. Both carry the same translated name, and just the first is active.
    ASSERT_EQ(u.pc.Profiles.size(), 2);
    for (const TProfileRecord& p : u.pc.Profiles)
        EXPECT_EQ(p.Name, TranslateText("Standard", 2, 4049));
    EXPECT_TRUE(u.pc.Profiles[0].Active);
    EXPECT_FALSE(u.pc.Profiles[1].Active);
    EXPECT_EQ(GetActiveProfileIndex(u.pc), 0);
    const auto& first = u.pc.Profiles[0].ListOptions;
    const auto& second = u.pc.Profiles[1].ListOptions;
    // The same panel sorts at 6 on the first screen and at 3 on the second, which shows that the
    // second profile really uses its own defaults.
    EXPECT_EQ(first[pt_recyclebin].SortOrder, 6);
    EXPECT_EQ(second[pt_recyclebin].SortOrder, 3);
    EXPECT_EQ(first[__pt_projectglas].SortOrder, -1);
    EXPECT_TRUE(first[pt_projecttext].Disabled);
    EXPECT_FALSE(first[pt_projecttext].Visible);
    // The preview takes (2, right) first, so the installation place moves on.
    EXPECT_EQ(PlaceOf(first[pt_positioninfo]), (TPlace{1, true, false}));
    EXPECT_EQ(PlaceOf(first[pt_installationplace]), (TPlace{1, false, false}));
    // The three free-standing panels checked here get places 5, 4 and 3 on the right. The
    // documents panel also stands at 4: it is not one of the panels that PlacePanel moves, so
    // sharing a place with the position info is expected.
    EXPECT_EQ(PlaceOf(second[pt_pospreview]), (TPlace{5, false, false}));
    EXPECT_EQ(PlaceOf(second[pt_positioninfo]), (TPlace{4, false, false}));
    EXPECT_EQ(PlaceOf(second[pt_installationplace]), (TPlace{3, false, false}));
    EXPECT_EQ(PlaceOf(second[pt_documents]), (TPlace{4, false, false}));
}

// Runs through bodies in which single elements are present. Each case is written, read and checked
// on its own, so no value carries over from the case before.
TEST_F(FkUserTest, SectionsPresent) {
    struct Case {
        QByteArray body;
        std::function<void(const TTechvorUserXml&)> check;
    };
    const Case cases[] = {
        {"<Jobhall ScrollSpeed=\"0\" PosPrevWidth=\"-3\"/>",
         [](auto& u) {
             // A stored 0 gives 12, whereas a missing attribute gives 15, as the next case shows.
             // The negative width is replaced by 150.
             EXPECT_EQ(u.pc.ScrollSpeed, 12);
             EXPECT_EQ(u.pc.width, 150);
         }},
        {"<Jobhall/>",
         [](auto& u) {
             EXPECT_EQ(u.pc.ScrollSpeed, 15);
             EXPECT_TRUE(u.AlreadyLoggedIn);
             EXPECT_TRUE(u.pc.OnlyPartialCW);
             // A Jobhall without Profile children still yields two profiles, here with fixed
             // German names instead of the translated one.
             ASSERT_EQ(u.pc.Profiles.size(), 2);
             EXPECT_EQ(u.pc.Profiles[0].Name, "1. Bildschirm Konfiguration");
             EXPECT_TRUE(u.pc.Profiles[0].Active);
             EXPECT_EQ(u.pc.Profiles[1].Name, "2. Bildschirm Konfiguration");
             EXPECT_FALSE(u.pc.Profiles[1].Active);
             // Read from the Jobhall element with the first screen's defaults.
             EXPECT_TRUE(u.pc.Profiles[0].ListOptions[pt_projectimage].Disabled);
             EXPECT_EQ(u.pc.Profiles[1].ListOptions[pt_adress].listIndex, 4);
         }},
        {"<Jobhall><Profile Name=\"A\"/><Profile Name=\"B\" Active=\"1\"/>"
         "<Profile Name=\"C\" Active=\"1\"/></Jobhall>",
         [](auto& u) {
             // Two of the three profiles are marked active. The first of them, index 1, has to
             // win.
             ASSERT_EQ(u.pc.Profiles.size(), 3);
             EXPECT_EQ(GetActiveProfileIndex(u.pc), 1);
             TProfileRecord p;
             GetActiveProfile(u.pc, p);
             EXPECT_EQ(p.Name, "B");
             // The profile at index 1 has the second screen's defaults.
             EXPECT_EQ(u.pc.Profiles[1].ListOptions[pt_adress].listIndex, 4);
             EXPECT_EQ(u.pc.Profiles[2].ListOptions[pt_adress].listIndex, 2);
         }},
        {"<Print/><Cid/><Kalkulation/>",
         [](auto& u) {
             // An empty element turns these defaults round: without Print and Cid both flags are
             // true, and without Kalkulation ProfilBestProFarbe is false.
             EXPECT_FALSE(u.Print.TitleBlockTransparent);
             EXPECT_FALSE(u.cid.printglas);
             EXPECT_TRUE(u.kalk.ProfilBestProFarbe);
         }},
        {"<SendReport NotFirstMitBest=\"0\" MitBestaetigung=\"0\"/>",
         [](auto& u) { EXPECT_TRUE(u.SendReport.MitBestaetigung); }},
        {"<WinIso2D><Graphics CreateIsothermals=\"1\"/></WinIso2D>",
         [](auto& u) {
             EXPECT_TRUE(u.WinIso2D.Graphics.CreateIsothermals);
             EXPECT_FALSE(u.WinIso2D.Graphics.CreateMaterialfields);
             // Temperatures is missing inside an existing WinIso2D, so the value is 0 and not the
             // 20 that applies when the whole section is missing.
             EXPECT_EQ(u.WinIso2D.Temperatures.Inside, 0);
             EXPECT_FALSE(u.WinIso2D.UValue.TakeOverUfValue);
         }},
        {"<printpreview DontShowThumbs=\"1\"/>",
         [](auto& u) { EXPECT_FALSE(u.PrintPreview.ShowThumbs); }},
        {"<Elementeingabe/>",
         [](auto& u) {
             // The font colour depends on which element is missing: kNoColour without
             // StandardFont, 0 when StandardFont is there without a colour, and 0 as well when all
             // of Elementeingabe is missing.
             EXPECT_EQ(u.ee.defaultFont.Color, kNoColour);
             EXPECT_EQ(u.ee.VorgabeGlasHand, 0);
             EXPECT_EQ(u.ee.SectionHintDelay, 0);
             EXPECT_FLOAT_EQ(u.ee.SectionPosVert, -1000000.0f);
             EXPECT_EQ(u.ee.ZusatzHerst, " ");
             EXPECT_TRUE(u.ee.AskForHistoryComment);
             EXPECT_TRUE(u.ee.showglascolored);
             EXPECT_TRUE(u.ee.ShowSectionHint);
         }},
        {"<Elementeingabe ArticleAttribute2=\"1\" ArticleAttribute6=\"1\" ArticleAttribute3=\"0\" "
         "SectionHintDelay=\"5\"><StandardFont Family=\"Arial\" StyleBold=\"1\" "
         "StyleUnderline=\"1\"/><Bemassung gueltig=\"1\"/></Elementeingabe>",
         [](auto& u) {
             // Attribute n sets bit n, so 2 and 6 give 4 + 64 = 68. The explicit 0 for attribute 3
             // leaves its bit clear.
             EXPECT_EQ(u.ee.HideArticleAttributes, (1 << 2) | (1 << 6));
             EXPECT_EQ(u.ee.defaultFont.Name, "Arial");
             EXPECT_EQ(u.ee.defaultFont.Style, kFontStyleBold | kFontStyleUnderline);
             EXPECT_EQ(u.ee.defaultFont.Color, 0);
             EXPECT_EQ(u.ee.SectionHintDelay, 5);
             EXPECT_EQ(u.ee.dimensioning.FensPlan, 1);
             EXPECT_TRUE(u.ee.dimensioning.gueltig);
         }},
        {"<ProjectManagement PosPrevHeight=\"0\"><Area1 SortOrder=\"7\"/><Area2/>"
         "</ProjectManagement>",
         [](auto& u) {
             // The height stored as 0 and the missing width both end at 200, while an absent
             // ProjectManagement element gives a height of 150.
             EXPECT_EQ(u.pv.Height, 200);
             EXPECT_EQ(u.pv.Width, 200);
             EXPECT_EQ(u.pv.ScrollSpeed, 12);
             // Only Area1 has a sort order. The missing Area0 and the Area2 without the attribute
             // both give 0, not their default order 0, 1, 2.
             EXPECT_EQ(u.pv.areas, (std::array<int32_t, 3>{0, 7, 0}));
         }},
        {"<ReportOptions><Option ID=\"3\" GroupID=\"2\" OptionTag=\"t\" Value=\"v\"/>"
         "<Option ID=\"0\"/><option ID=\"4\"/><SortOrder ID=\"1\" Value=\"2\" Kind=\"3\"/>"
         "<sortorder ID=\"9\"/></ReportOptions>",
         [](auto& u) {
             // Two entries are dropped: the one with ID 0, and the one with ID 4 because its
             // element name is in lower case.
             ASSERT_EQ(u.Reports.options.size(), 1);
             EXPECT_EQ(u.Reports.options[0].reportid, 3);
             EXPECT_EQ(u.Reports.options[0].groupid, 2);
             EXPECT_EQ(u.Reports.options[0].option, "t");
             EXPECT_EQ(u.Reports.options[0].value, "v");
             ASSERT_EQ(u.Reports.SortOrder.size(), 1);
             EXPECT_EQ(u.Reports.SortOrder[0].Kind, 3);
         }},
        {"<HM count=\"150\" Button1=\"7\" Button100=\"9\" Button101=\"4\"/>",
         [](auto& u) {
             // The count of 150 is cut to the array's 100. Button100 still lands in the last slot,
             // index 99, and Button101 has no slot.
             EXPECT_EQ(u.HM.DontShowButtons.count, 100);
             EXPECT_EQ(u.HM.DontShowButtons.Buttons[0], 7);
             EXPECT_EQ(u.HM.DontShowButtons.Buttons[99], 9);
         }},
        {"<HM count=\"2\" Button2=\"8\" Button3=\"5\"/>",
         [](auto& u) {
             EXPECT_EQ(u.HM.DontShowButtons.Buttons[1], 8);
             // Button3 lies beyond the count of 2, so its stored 5 is ignored.
             EXPECT_EQ(u.HM.DontShowButtons.Buttons[2], 0);
         }},
        {"<Statik><dialog1 mftglaslanz=\"2\" mftglasly0_1=\"1.5\" mftglasrbr_0=\"2\" "
         "mftlageranz=\"2000000000\" mftlager_0=\"3\"/></Statik>",
         [](auto& u) {
             const auto& d = u.statik.dialog[1];
             // The count attribute sets the size and the suffix picks the entry: with a count of
             // 2, mftglasly0_1 fills y0 of index 1. Without a count, as for the right side, the
             // stored value is not used.
             ASSERT_EQ(d.mftglasl.size(), 2);
             EXPECT_DOUBLE_EQ(d.mftglasl[1].y0, 1.5);
             EXPECT_TRUE(d.mftglasr.isEmpty());  // no count
             ASSERT_FALSE(d.mftlager.isEmpty());
             EXPECT_LE(d.mftlager.size(), 1000);  // a damaged count is bounded
             EXPECT_DOUBLE_EQ(d.mftlager[0], 3);
             EXPECT_TRUE(u.statik.dialog[0].mftlager.isEmpty());
         }},
        {"<Kalkulation projectremark=\"" + QByteArray(300, 'x') + "\"/>",
         [](auto& u) { EXPECT_EQ(u.kalk.ProjectRemark.size(), 255); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body.constData());
        c.check(ReadFile(c.body));
    }
}

// Wraps the panels in a Profile element and reads them from memory, so the layout rules are tested
// without a settings file. The array starts zeroed, hence what is found in it comes from
// ReadPanelLayout.
TTechVorListOptArray Layout(const QByteArray& panels, bool secondScreen) {
    TQuorXMLNeu doc(QString(), "FK", "UTF-16", nullptr);
    EXPECT_TRUE(doc.LoadXMLData("<Profile>" + QString::fromUtf8(panels) + "</Profile>", true));
    TTechVorListOptArray options{};
    ReadPanelLayout(doc.DocumentNode(), options, secondScreen);
    return options;
}

// All four panels ask for index 1 on the right. The preview gets it, and the others move on in the
// order of the reader's fallback places. On the first screen the installation place finds nothing
// free and is disabled, while on the second it still gets (1, left).
TEST(PanelLayout, TakenPlacesFallBackInOrderAndFinallyDisable) {
    const QByteArray panels =
        "<PosPreview ListIndex=\"1\"/><PositionInfo ListIndex=\"1\"/>"
        "<ProjectImage ListIndex=\"1\" Visible=\"1\"/><InstallationPlace ListIndex=\"1\"/>";
    struct Case {
        bool secondScreen;
        TPlace preview, info, image, installation;
    } const cases[] = {
        {false, {1, false, false}, {1, true, false}, {2, false, false}, {1, false, true}},
        {true, {1, false, false}, {4, false, false}, {3, false, false}, {1, true, false}},
    };
    // The panel attribute names come back after the module's end.
    FinalizeUserSettingsReader();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.secondScreen ? "second screen" : "first screen");
        const TTechVorListOptArray o = Layout(panels, c.secondScreen);
        EXPECT_EQ(PlaceOf(o[pt_pospreview]), c.preview);
        EXPECT_EQ(PlaceOf(o[pt_positioninfo]), c.info);
        EXPECT_EQ(PlaceOf(o[pt_projectimage]), c.image);
        EXPECT_EQ(PlaceOf(o[pt_installationplace]), c.installation);
    }
}

// Visible set to 0 also disables a panel, unless Disabled is given as well. A ListIndex of -2
// comes out as 1.
TEST(PanelLayout, AttributesAndTheirDefaults) {
    struct Case {
        const char* panel;
        TPoslistType type;
        bool visible, disabled, left;
        int32_t index;
    } const cases[] = {
        {"<ProjectText Visible=\"0\"/>", pt_projecttext, false, true, false, 2},
        {"<ProjectText Visible=\"0\" Disabled=\"0\"/>", pt_projecttext, false, false, false, 2},
        {"<ProjectText/>", pt_projecttext, true, false, false, 2},
        // Address, position and recycle bin are always visible.
        {"<Address Visible=\"0\"/>", pt_adress, true, false, false, 2},
        {"<Position/>", pt_position, true, false, true, 1},
        {"<Position Left=\"0\" ListIndex=\"3\" SortOrder=\"9\"/>", pt_position, true, false, false,
         3},
        {"<Documents Left=\"1\" ListIndex=\"-2\"/>", pt_documents, true, false, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.panel);
        // Layout returns a temporary array, so the one panel needed is copied out of it.
        const TTechVorPCListOption o = Layout(c.panel, false)[c.type];
        EXPECT_EQ(o.Visible, c.visible);
        EXPECT_EQ(o.Disabled, c.disabled);
        EXPECT_EQ(o.Left, c.left);
        EXPECT_EQ(o.listIndex, c.index);
    }
    EXPECT_EQ(Layout("<Position SortOrder=\"9\"/>", false)[pt_position].SortOrder, 9);
    // A panel without a stored sort order gets its own type number.
    EXPECT_EQ(Layout("<Position/>", false)[pt_documents].SortOrder, pt_documents);
}

// Sets the user's choice against the global value for both inch settings. The user's choice must
// win each time, and the global value counts only where the user has none.
TEST_F(FkUserTest, InchChoicesFallBackToTheGlobalPresetsAndSettings) {
    auto provider = TMemoryResourceProvider::Install();
    auto* container = TQuorDIContainer::GetInstance();
    TTechvorUserXml user{};
    TTechVorGlb presets;
    for (char inchMode : {'\1', '\0'}) {
        provider->contents = QByteArray(TechVorGlbSize, '\0');
        // The presets are a block of zero bytes with this single one changed, so it alone decides
        // the result when the user has made no choice.
        provider->contents[2017] = inchMode;
        // Another folder makes the presets be read again.
        ReadTechVorGlb(presets, QStringLiteral("/inch/%1").arg(int(inchMode)));
        user.InchVersion = TInchVersionEnum::notDefined;
        // Only this check follows the presets. The two below must give the same answer in both
        // rounds of the loop.
        EXPECT_EQ(IsInchVersion(user), inchMode != 0);
        user.InchVersion = TInchVersionEnum::Inch;
        EXPECT_TRUE(IsInchVersion(user));
        user.InchVersion = TInchVersionEnum::mm;
        EXPECT_FALSE(IsInchVersion(user));
    }
    // Takes the provider out again so that later tests do not read their presets from it.
    container->Unregister<ISettingsResourceProvider>();

    // The user's fraction choice wins over the global default (kept only with a Jobhall).
    TTechvorGlbXML glb{};
    glb.formatting.DefaultInchWithFraction = true;
    // The global default is true and the user's value 2 means no fractions, so false proves that
    // the user's choice was taken. The second read has no Jobhall, the choice is dropped and the
    // global true comes through.
    ReadFile("<Jobhall/>", " InchWithFraction=\"2\"");
    EXPECT_FALSE(IsInchWithFractionGlb(glb));
    ReadFile("", " InchWithFraction=\"2\"");
    EXPECT_TRUE(IsInchWithFractionGlb(glb));
}

}  // namespace
