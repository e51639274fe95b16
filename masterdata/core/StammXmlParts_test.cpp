// The format converter, the registry and the system-attributes catalogue.
#include <gtest/gtest.h>

#include "foundation/PATHES.h"
#include "foundation/QuorDependencyContainer.h"
#include "masterdata/core/CompanyBehaviour.h"
#include "masterdata/core/FileFormatConverter.h"
#include "masterdata/core/StammfileRegistration.h"
#include "masterdata/core/SystemAttributes.h"
#include "masterdata/core/test_StammXmlFixture.h"
#include "platform/win/FileRoutines.h"
#include "platform/win/test_TempDir.h"
#include "storage/settings/QczServiceSwitch.h"
#include "storage/xml/multicompany.types.h"

namespace {

// Converts by writing the target file; records the steps and can fail one by raising.
class TFakeConvertable : public IFileFormatConvertable {
public:
    // The folder must be set before the converter runs, since both the converter and
    // DoConvertFormat work on paths below it.
    QString folder;
    QStringList steps;
    // Names the source file whose step is to fail; left empty, it lets the steps of these tests
    // succeed.
    QString raiseOn;
    int starts = 0, ends = 0;
    TFileFormatConverter converter{this};

    QString GetPath() override { return folder; }
    QString GetFileNameOnly() override { return QStringLiteral("cur.xml"); }
    int32_t GetRecordSize() override { return 0; }
    bool DoConvertFormat(const TFileOldFormat& from, const TFileOldFormat& to) override {
        // The step is recorded before it can raise, so a failed step also shows up in the list.
        // Raising comes before writing, so the target of a failed step is not created.
        steps << from.filename + QStringLiteral(">") + to.filename;
        if (from.filename == raiseOn) throw Exception(QStringLiteral("broken"));
        WriteTestFile(folder + QLatin1Char('/') + to.filename, "x");
        return true;
    }
    // The fake converts whole files in DoConvertFormat, so there are no single records to convert.
    bool ConvertRecord(const TFileOldFormat&, const TFileOldFormat&, void*&, void*) override {
        return false;
    }
    void AddOldFormats() override {}
    // Starts and ends are counted separately so that a test can see whether each started run was
    // also ended, even after an exception.
    void ConvertStart() override { ++starts; }
    void ConvertEnd(bool) override { ++ends; }
    void Lock() override {}
    void Unlock() override {}
};

TEST(FileFormatConverter, UpgradesStepByStepAndAlwaysEndsItsRun) {
    TTestFolder dir;
    TFakeConvertable f;
    f.folder = dir.Path();
    // Old formats are added from oldest to newest; the steps expected below follow this order and
    // finish at the name given by GetFileNameOnly.
    f.converter.AddOldFormat(QStringLiteral("old1.dat"), 10, QStringLiteral("r1"));
    f.converter.AddOldFormat(QStringLiteral("old2.dat"), 20, QStringLiteral("r2"), 8, 2, -1, -1);
    EXPECT_TRUE(f.converter.IsDowngradeable());
    // Only the oldest format exists and cur.xml is missing, which is what makes an upgrade due.
    dir.Put(QStringLiteral("old1.dat"), "o");
    EXPECT_TRUE(f.converter.MustBeUpgraded());
    f.converter.RequestUpgrade();
    // There is no direct jump to the current format: the output of the first step, old2.dat, is
    // the input of the second.
    EXPECT_EQ(f.steps, (QStringList{"old1.dat>old2.dat", "old2.dat>cur.xml"}));
    // The current file present: nothing more, even with old files beside it.
    f.converter.RequestUpgrade();
    EXPECT_EQ(f.steps.size(), 2);
    // A step that raises still ends the run; the next run is not refused.
    QFile::remove(dir.File(QStringLiteral("cur.xml")));
    // The failure is set on the step that would write cur.xml, so the file is still missing
    // afterwards and the next request has work to do.
    f.raiseOn = QStringLiteral("old2.dat");
    EXPECT_THROW(f.converter.RequestUpgrade(), Exception);
    // A progress mark left standing by the exception would block later upgrades, so it must be
    // down again here.
    EXPECT_FALSE(f.converter.ConvertInProgress());
    // Comparing the two counters, instead of fixed numbers, covers the successful run and the
    // failed one together.
    EXPECT_EQ(f.starts, f.ends);
    f.raiseOn.clear();
    f.converter.RequestUpgrade();
    EXPECT_TRUE(QFileInfo::exists(dir.File(QStringLiteral("cur.xml"))));
}

TEST(FileFormatConverter, VersionsAndDowngrades) {
    const TFileFormatVersion upTo82{8, 2, -1, -1};
    EXPECT_TRUE(TFileFormatConverter::VersionCovered({8, 2, 5, 100}, upTo82));
    EXPECT_TRUE(TFileFormatConverter::VersionCovered({8, 1, 0, 0}, upTo82));
    EXPECT_FALSE(TFileFormatConverter::VersionCovered({8, 3, 0, 0}, upTo82));
    TTestFolder dir;
    TFakeConvertable f;
    f.folder = dir.Path();
    f.converter.AddOldFormat(QStringLiteral("old1.dat"), 10, QStringLiteral("r1"), 7, 1, -1, -1);
    f.converter.AddOldFormat(QStringLiteral("old2.dat"), 20, QStringLiteral("r2"), 8, 2, -1, -1);
    dir.Put(QStringLiteral("cur.xml"), "c");
    // Version 7.0 lies within the limit 7.1 of old1.dat, so the downgrade goes past old2.dat,
    // which reaches up to 8.2, and runs the chain backwards one format at a time.
    EXPECT_TRUE(f.converter.Downgrade(7, 0, 0, 0));
    EXPECT_EQ(f.steps, (QStringList{"cur.xml>old2.dat", "old2.dat>old1.dat"}));
    // Already at the format asked for.
    QFile::remove(dir.File(QStringLiteral("cur.xml")));
    QFile::remove(dir.File(QStringLiteral("old2.dat")));
    EXPECT_FALSE(f.converter.Downgrade(7, 0, 0, 0));
}

TEST(NotAssignableNodes, KeepsNestingOrderAndNothingWithoutName) {
    // The node's name marks where the paths begin to count: in Root, Entry, X the part up to Entry
    // is skipped and X becomes a direct child.
    tNotAssignableNodes root(QStringLiteral("Entry"));
    TStringDictionary a1, a2;
    a1.Set(QStringLiteral("n"), QStringLiteral("1"));
    a2.Set(QStringLiteral("n"), QStringLiteral("2"));
    root.AddNotAssignableNodeWithAttributes({"Root", "Entry", "X"}, a1);
    // Y goes below the X added just before it. The second X with n=2 then opens a new sibling
    // instead of merging with the first, so document order survives in the expected text.
    root.AddNotAssignableNodeWithAttributes({"Root", "Entry", "X", "Y"}, a2);
    root.AddNotAssignableNodeWithAttributes({"Root", "Entry", "X"}, a2);
    TQuorEventWriter w;
    w.WriteStartElement(QStringLiteral("Entry"));
    root.WriteNotAssignableNodes(w);
    w.Flush();
    EXPECT_EQ(w.Buffer(), QStringLiteral("<Entry><X n=\"1\"><Y n=\"2\"/></X><X n=\"2\"/></Entry>"));
    // Without a name no place in a path can match, so the node is dropped and the container stays
    // empty.
    tNotAssignableNodes nameless{QString()};
    nameless.AddNotAssignableNodeWithAttributes({"Entry", "X"}, a1);
    EXPECT_TRUE(nameless.IsEmpty());
    root.AddNotAssignableAttribute({QStringLiteral("k"), QStringLiteral("v")});
    // A repeated attribute name is refused even though its value differs; the first value is not
    // replaced.
    EXPECT_THROW(root.AddNotAssignableAttribute({QStringLiteral("k"), QStringLiteral("w")}),
                 EListError);
}

TEST(StammfileRegistration, ReinitMovesFilesAndDowngradesUsePrivateInstances) {
    TTestFolder dir;
    TStammfileRegistration::Init();
    const QString oldPath =
        dir.Put(QStringLiteral("a/r.xml"), StoredForm(QStringLiteral("<Root/>")));
    // Both objects start with the same path but get different kinds, so only their registration
    // decides which folder each is sent to.
    TTestXmlFile konst(oldPath);
    TTestXmlFile shared(oldPath);
    TStammfileRegistration::RegisterStammXml(&konst, 4);
    TStammfileRegistration::RegisterStammXml(&shared, 1);
    TStammfileRegistration::Reinit();
    // Kind 4 stands for the constants folder. Reinit swaps the folder and keeps the bare name
    // r.xml.
    EXPECT_EQ(konst.GetStammFilename(), CombinePath(GetPathKonstant(), QStringLiteral("r.xml")));
    // The downgrade asks a private instance; the shared file keeps its name throughout.
    QStringList made;
    // With a factory registered, the format operation works on the instance built here for the
    // target path and does not point the shared file elsewhere.
    SetStammXmlInstanceFactory(&shared, [&](const QString& name) {
        made << name;
        return std::make_unique<TTestXmlFile>(name);
    });
    const QString sharedName = shared.GetStammFilename();
    // Only kinds 1 and 9 take part, so konst with kind 4 is passed over.
    TStammfileRegistration::CreatePrevFormatStamm_Her(dir.File(QStringLiteral("b")));
    EXPECT_EQ(shared.GetStammFilename(), sharedName);
    // The registry keeps plain pointers to these local objects, so they must leave it before they
    // go out of scope. This also drops the factory, which refers to the local list of names.
    TStammfileRegistration::UnRegisterStammXml(&konst);
    TStammfileRegistration::UnRegisterStammXml(&shared);
    EXPECT_TRUE(TStammfileRegistration::GetStammXmlList().empty());
    TStammfileRegistration::Done();
    EXPECT_EQ(GetRegisteredStammFileCount(), 0);
    // Numbers run from 1 to 200, so 201 is the first one past the end.
    EXPECT_THROW(GetRegisteredStammFile(201), ERangeError);
}

TEST(StammfileRegistration, FilesOfTheCompanyKindsLieInTheCurrentCompanysFolders) {
    TTestFolder dir;
    TStammfileRegistration::Init();
    // The company folders are resolved through this registered behaviour, so it has to be in place
    // before the first path is asked for.
    TQXCompanyBehaviour::InitializeDIContainer();
    const int32_t n = TMultiCompanyData::Companies().AddNew(QStringLiteral("Zweigwerk"))->number();
    const QString own = GetPathStamm() + QString::number(n) + QLatin1Char('/');
    EXPECT_EQ(GetPathCompanyFolderA(n), own + "A/");
    EXPECT_EQ(GetPathCompanyFolderD(n), own + "D/");
    // A number without a company: the master-data folder for all four.
    EXPECT_EQ(GetPathCompanyFolderB(0), GetPathStamm());
    // The number after the newly added company belongs to nobody and falls back just as 0 does.
    EXPECT_EQ(GetPathCompanyFolderC(n + 1), GetPathStamm());

    const QString path = dir.Put(QStringLiteral("r.xml"), StoredForm(QStringLiteral("<Root/>")));
    TTestXmlFile first(path), fourth(path);
    // Kind 11 leads to folder A and kind 3 to folder D, so the two files part although they share
    // a name.
    TStammfileRegistration::RegisterStammXml(&first, 11);
    TStammfileRegistration::RegisterStammXml(&fourth, 3);
    // The company number is read while Reinit runs; changing it alone moves no file, so each
    // change is followed by a Reinit.
    SetCompanyNumber(n);
    TStammfileRegistration::Reinit();
    EXPECT_EQ(first.GetStammFilename(), CombinePath(own + "A/", QStringLiteral("r.xml")));
    EXPECT_EQ(fourth.GetStammFilename(), CombinePath(own + "D/", QStringLiteral("r.xml")));
    SetCompanyNumber(0);
    TStammfileRegistration::Reinit();
    EXPECT_EQ(first.GetStammFilename(), CombinePath(GetPathStamm(), QStringLiteral("r.xml")));

    TStammfileRegistration::UnRegisterStammXml(&first);
    TStammfileRegistration::UnRegisterStammXml(&fourth);
    TStammfileRegistration::Done();
    // Companies and the container outlive this test, so they are cleared for the tests that
    // follow.
    TMultiCompanyData::Companies().Clear();
    TQuorDIContainer::GetInstance()->Unregister<IQXCompanyBehaviour>();
}

TEST(SystemAttributes, ContinuingASystemRefusesInconsistentIdsOnlyWithTheServiceSwitch) {
    // Sets the global switch for one pass of the loop and puts the old value back in the
    // destructor, also when the pass is left by an exception.
    struct Switch {
        explicit Switch(bool on) : old(QczServiceSwitch.exchange(on)) {}
        ~Switch() { QczServiceSwitch = old; }
        bool old;
    };
    for (const bool on : {false, true}) {
        Switch service(on);
        TDefaultGlobalSystemAttributes empty{TDefaultGlobalSystemAttributes::TEmpty{}};
        if (on) {
            try {
                empty.AddNext(QStringLiteral("x"));
                ADD_FAILURE() << "no system to continue";
            } catch (const EArgumentException& e) {
                EXPECT_EQ(e.Message(), QStringLiteral("Cant determine SystemID."));
            }
        }
        // The first call names system 30. The second gives no system and continues that of the
        // last attribute, so it receives id 2 and sort index 2; its true marks it inactive.
        empty.AddNext(QStringLiteral("first"), false, 30);
        empty.AddNext(QStringLiteral("second"), true);
        EXPECT_EQ(empty.GetAttributeValueFromID(30, 2), QStringLiteral("second"));
        EXPECT_TRUE(empty.SystemAttributeInactive(30, 2));
        EXPECT_EQ(empty.GetSortIndexForSystemAttribute(30, 2), 2);

        TDefaultGlobalSystemAttributes builtIn;
        // The built-in list already ends with an attribute that tells the system, so an explicit
        // id is refused when the switch is on.
        if (on) {
            try {
                builtIn.AddNext(QStringLiteral("x"), false, 11);
                ADD_FAILURE() << "the last attribute names the system";
            } catch (const EArgumentException& e) {
                EXPECT_EQ(e.Message(),
                          QStringLiteral("Dont pass a system id if the system id can be "
                                         "determined by last attribute"));
            }
        } else {
            // The last built-in attribute is SK4 of system 11, whose highest id is 5.
            builtIn.AddNext(QStringLiteral("SK5"), false, 11);
            EXPECT_EQ(builtIn.GetAttributeValueFromID(11, 6), QStringLiteral("SK5"));
            EXPECT_EQ(builtIn.GetSortIndexForSystemAttribute(11, 6), 6);
        }
        // The refused call must add nothing, which leaves 114; with the switch off SK5 makes it
        // 115.
        EXPECT_EQ(builtIn.List().size(), on ? 114u : 115u);
    }
}

TEST(SystemAttributes, CatalogueAndSelectionTexts) {
    const TDefaultGlobalSystems systems;
    const TDefaultGlobalSystemAttributes attributes;
    EXPECT_EQ(systems.List().size(), 27u);
    EXPECT_EQ(attributes.List().size(), 114u);
    EXPECT_EQ(attributes.GetAttributeValueFromID(10, 4), QStringLiteral("Kein Brandschutz"));
    // Sort index and id are independent: in system 10 the attribute with id 4 comes first and id 1
    // second.
    EXPECT_EQ(attributes.GetSortIndexForSystemAttribute(10, 4), 1);
    EXPECT_EQ(attributes.GetSortIndexForSystemAttribute(10, 1), 2);
    EXPECT_TRUE(attributes.SystemAttributeInactive(7, 3));
    EXPECT_FALSE(attributes.SystemAttributeInactive(4, 3));
    // An unknown system gives 0, which is no valid place, as places count from 1; system 11 takes
    // the last of 27.
    EXPECT_EQ(systems.GetSortIndexForSystemID(99), 0);
    EXPECT_EQ(systems.GetSortIndexForSystemID(11), 27);
    EXPECT_EQ(attributes.GetAttributeValueFromID(16, 17), QStringLiteral("Beschattung"));

    // Unused slots stay zero. Attributes of one system are joined by commas and systems by
    // semicolons, so the two choices of system 8 share one heading.
    TStSystemAttributeSelectionArray sel{};
    sel[0] = {8, 3};
    sel[1] = {8, 4};
    sel[2] = {10, 1};
    EXPECT_EQ(TDefaultGlobalSystemAttributes::GetSelectionText(sel),
              QStringLiteral("Einbruchhemmung: RC 2, RC 3; Brandschutz: EI30"));
    auto dict = TDefaultGlobalSystemAttributes::GetSelectionTextAsDict(sel);
    EXPECT_EQ(dict->value({QStringLiteral("Einbruchhemmung"), 8}), QStringLiteral("RC 2, RC 3"));
    EXPECT_EQ(sel[0].DisplayText(), QStringLiteral("Einbruchhemmung; RC 2"));
    EXPECT_EQ(sel[2].IdText(), QStringLiteral("10_1"));
    TStSystemAttributeSelectionArray empty{};
    // Slot 0 is left free on purpose: reading stops at the first free slot, so the choice in slot
    // 1 does not appear in either result.
    empty[1] = {8, 3};
    EXPECT_TRUE(TDefaultGlobalSystemAttributes::GetSelectionText(empty).isEmpty());
    EXPECT_TRUE(TDefaultGlobalSystemAttributes::GetSelectionTextAsDict(empty)->isEmpty());

    TStSystemAttributeSelectionList a, b;
    a.Add({8, 3});
    a.Add({10, 1});
    b.Add({10, 1});
    b.Add({8, 3});
    // The same two choices in another order are not equal, while a clone is equal by content
    // although it is another object.
    EXPECT_FALSE(a.Equals(&b));
    EXPECT_TRUE(a.Equals(a.Clone().get()));
}

}  // namespace
