/*
 * Runs the local-copy functions on real files, with the local working folder redirected into a
 * test folder and a manual clock installed for the waits of network operations. Sources are
 * changed or deleted between calls to see the copy follow them, and injected file faults show when
 * no copy is attempted.
 */
#include "storage/files/LocalFolders.h"

#include <gtest/gtest.h>

#include <QDir>
#include <memory>

#include "foundation/PATHES.h"
#include "platform/win/WinFile.h"
#include "platform/win/test_TempDir.h"
#include "storage/files/NetDialogTriggeringTask.h"

namespace {

class LocalFolders : public ::testing::Test {
protected:
    TTestFolder dir;
    // Must stay declared before scoped, which is initialised from it; members are built in
    // declaration order.
    std::shared_ptr<TManualClock> clock = std::make_shared<TManualClock>();
    TScopedWinClock scoped{clock};
    void SetUp() override { SetPathLocTmp(dir.File("loc")); }
    // The working folder path and the injected faults outlive the fixture object, so they are
    // reset here to keep them from the next test.
    void TearDown() override {
        SetPathLocTmp("");
        ClearWinFileFaults();
    }
    int64_t Modified(const QString& name) {
        TWinFileInfo info;
        WinGetFileInfo(name, &info);
        return info.modifiedNs;
    }
};

TEST_F(LocalFolders, KindsAndTheirFolders) {
    EXPECT_EQ(GetLocalFolderName(1), "Language");
    EXPECT_EQ(GetLocalFolderName(7), "Pref");
    EXPECT_EQ(GetLocalFolderName(0), "");
    EXPECT_EQ(GetLocalFolderName(8), "");
    EXPECT_EQ(GetLocalFolder(1), dir.File("loc/Language"));
    EXPECT_TRUE(QDir(dir.File("loc/Language")).exists());
    EXPECT_EQ(GetLocalFolderFile(8, "x.dat"), dir.File("loc/x.dat"));
}

TEST_F(LocalFolders, CopyToLocalFolderOnlyWhenChanged) {
    const QString source = dir.Put("share/lang2.dat", "v1");
    const QString local = CopyToLocalFolder(source, 1);
    EXPECT_EQ(local, dir.File("loc/Language/lang2.dat"));
    EXPECT_EQ(TTestFolder::Read(local), QByteArray("v1"));
    // The copy carries the source's time; without that, the date comparison would find a
    // difference on every call.
    EXPECT_EQ(Modified(local), Modified(source));

    // Unchanged source: a copy would go through the file layer; make any copy fail.
    FailWinFileOperation(1, ERROR_ACCESS_DENIED, TWinFileOp::Copy, 1000);
    EXPECT_EQ(CopyToLocalFolder(source, 1), local);
    ClearWinFileFaults();

    // Three bytes instead of two: the size differs even if both writes get the same time.
    dir.Put("share/lang2.dat", "v2!");
    CopyToLocalFolder(source, 1);
    EXPECT_EQ(TTestFolder::Read(local), QByteArray("v2!"));

    QFile::remove(source);
    // The local name is answered although the copy has just been removed.
    EXPECT_EQ(CopyToLocalFolder(source, 1), local);
    EXPECT_FALSE(QFile::exists(local));
}

TEST_F(LocalFolders, CopyToLocalFileCreatesItsFolderOnlyForAnExistingSource) {
    CopyToLocalFile(dir.File("none.dat"), dir.File("deep/er/t.dat"));
    EXPECT_FALSE(QDir(dir.File("deep")).exists());
    CopyToLocalFile(dir.Put("s.dat", "s"), dir.File("deep/er/t.dat"));
    EXPECT_EQ(TTestFolder::Read(dir.File("deep/er/t.dat")), QByteArray("s"));
}

TEST_F(LocalFolders, CopyFileViaTmpReplacesTheTargetAndLeavesNothing) {
    const QString source = dir.Put("s.dat", "fresh");
    const QString target = dir.Put("out/t.dat", "stale");
    CopyFileViaTmp(source, target);
    EXPECT_EQ(TTestFolder::Read(target), QByteArray("fresh"));
    // Hidden files are listed too, so a temporary file left beside the target would be seen.
    EXPECT_EQ(QDir(dir.File("out")).entryList(QDir::Files | QDir::Hidden), QStringList{"t.dat"});
}

TEST_F(LocalFolders, CopyFileViaTmpOfMissingSourceTimesOut) {
    EXPECT_THROW(CopyFileViaTmp(dir.File("none.dat"), dir.File("t.dat")), EFileTimeOutError);
    EXPECT_FALSE(QFile::exists(dir.File("t.dat")));
}

}  // namespace
