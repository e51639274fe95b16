/*
 * Checks the path routines against a real temporary folder. Since every path starts at "./", the
 * fixture makes that folder the current one before each test and restores the process-wide state
 * afterwards. The tests then set environment variables, write marker and INI files or start the
 * module, and compare the texts that come back.
 */
#include "foundation/PATHES.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "foundation/QuorDependencyContainer.h"
#include "platform/win/test_TempDir.h"

namespace {

// Runs in a fresh current folder with LOCALAPPDATA set as the test asks.
class ProgramFolders : public ::testing::Test {
protected:
    TTestFolder dir;
    // The members are initialised before SetUp runs, so this still holds the folder from before
    // the change.
    QString previousDir = QDir::currentPath();
    QByteArray previousLocal = qgetenv("LOCALAPPDATA");
    QByteArray previousCache = qgetenv("XDG_CACHE_HOME");

    void SetUp() override { QDir::setCurrent(dir.Path()); }
    void TearDown() override {
        // Runs before the members are destroyed, so the process has left the test folder by the
        // time dir goes away.
        QDir::setCurrent(previousDir);
        qputenv("LOCALAPPDATA", previousLocal);
        qputenv("XDG_CACHE_HOME", previousCache);
        // The override and the company number are process-wide and would otherwise reach the next
        // test, which expects "./pref/0/", for example.
        SetPathLocTmp("");
        SetCompanyNumber(0);
    }
};

TEST_F(ProgramFolders, LayoutBelowTheBaseFolder) {
    EXPECT_EQ(GetPathBase(), "./");
    EXPECT_EQ(GetPathKonstant(), "./konstant/");
    EXPECT_EQ(GetPathDateien(), "./cad/dateien/");
    EXPECT_EQ(GetPathStamm(), "./stamm/");
    EXPECT_EQ(GetPathStammOfCompany(7), "./stamm/");
    EXPECT_EQ(GetPathKndStamm(0), "./kndstamm/");
    EXPECT_EQ(GetPathPref(0), "./pref/");
    EXPECT_EQ(GetPathPrefOfCompany(), "./pref/0/");
    SetCompanyNumber(12);
    EXPECT_EQ(GetPathPrefOfCompany(), "./pref/12/");
    EXPECT_EQ(GetNumberedCadFileName(7), "./cad/dateien/000007.CAD");
    EXPECT_EQ(GetNumberedCadFileName(1234567), "./cad/dateien/1234567.CAD");
}

TEST_F(ProgramFolders, LocalWorkingFolder) {
    qputenv("LOCALAPPDATA", "/home/u/Local*App");
    // The star stood in the variable's value, which shows that the whole joined path is cleaned
    // and not just the last part.
    EXPECT_EQ(GetPathLocTmp(), "/home/u/Local_App/UBRIX");
    EXPECT_EQ(GetPathLocTmpOhne("/tmp/a*b"), "/tmp/a_b");
    EXPECT_EQ(GetPathLocTmpOhne(""), "/home/u/Local_App/UBRIX");

    // Without LOCALAPPDATA: a folder of this user's own, never one shared by the machine.
    qputenv("LOCALAPPDATA", "");
    qputenv("XDG_CACHE_HOME", dir.File("cache").toUtf8());
    EXPECT_EQ(GetPathLocTmp(), dir.File("cache/ROREVIV"));
    // In Qt's permission flags 0x0077 covers the bits of group and others; none of them may be
    // set.
    EXPECT_EQ(QFile::permissions(dir.File("cache")) & 0x0077, 0) << "cache folder is private";

    // The literal holds three backslashes and a blank. The blank has to go first, or the
    // backslashes would not be at the end.
    SetPathLocTmp("  /srv/work\\\\\\ ");
    EXPECT_EQ(GetPathLocTmp(), "/srv/work/");
    EXPECT_EQ(GetPathLocTmpOhne("/tmp/a*b"), "/srv/work/");
    // Nothing but delimiters trims to an empty text, which removes the override set above.
    SetPathLocTmp("\\\\\\");
    EXPECT_EQ(GetPathLocTmp(), dir.File("cache/ROREVIV"));
}

TEST_F(ProgramFolders, MasterDataMarkers) {
    EXPECT_FALSE(StammFilesExist());
    QDir().mkpath("stamm/STAMM.TXT");  // a folder does not count
    EXPECT_FALSE(StammFilesExist());
    // An empty file is enough, since only its existence counts.
    dir.Put("STAMM.INI", "");
    EXPECT_TRUE(StammFilesExist());
    QDir().rmdir("stamm/STAMM.TXT");
    QFile::remove("STAMM.INI");
    dir.Put("stamm/stamm.txt", "");  // found without regard to case
    EXPECT_TRUE(StammFilesExist());
}

TEST_F(ProgramFolders, ServiceTool) {
    QString title, file;
    EXPECT_FALSE(ReadServiceTool(title, file));
    // The title under "Other" must be skipped, and the lower-case section and key must still
    // match. With no file name the result is false, yet the title is filled in.
    dir.Put("SERVICE.INI", "[Other]\r\nTITLE=no\r\n[tool]\r\ntitle = Wartung\r\n");
    EXPECT_FALSE(ReadServiceTool(title, file));
    EXPECT_EQ(title, "Wartung");
    EXPECT_EQ(file, "");
    dir.Put("SERVICE.INI", "[TOOL]\r\nTITLE=Wartung\r\nFILENAME=C:\\tools\\w.exe\r\n");
    EXPECT_TRUE(ReadServiceTool(title, file));
    EXPECT_EQ(file, "C:\\tools\\w.exe");
}

TEST_F(ProgramFolders, CompanyFoldersNeedARegisteredBehaviour) {
    try {
        // Relies on no behaviour being registered in the shared container of the test process.
        GetPathCompanyFolderB(3);
        FAIL();
    } catch (const ECompanyBehaviourMissing& e) {
        EXPECT_TRUE(e.Message().contains("IQXCompanyBehaviour"));
    }
}

TEST_F(ProgramFolders, ProviderIsRegisteredAtModuleStart) {
    PathesStart();
    auto provider = TQuorDIContainer::GetInstance()->Resolve<IPathProvider>();
    ASSERT_TRUE(provider);
    QString folder;
    provider->GetPathVorBase(folder);
    EXPECT_EQ(folder, "./pref/");
    SetPathLocTmp("/srv/x");
    // The override wins over the path passed in, through the service just as through the free
    // function.
    provider->GetPathLocTmpOhne("/tmp", folder);
    EXPECT_EQ(folder, "/srv/x/");
    PathesEnd();
    // PathesEnd has cleared the override, so the folder comes from the environment again.
    EXPECT_NE(GetPathLocTmp(), "/srv/x/");
    // PathesEnd leaves the registration in the shared container, so the test removes it itself.
    TQuorDIContainer::GetInstance()->Unregister<IPathProvider>();
}

}  // namespace
