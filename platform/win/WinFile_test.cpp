/*
 * Runs the file layer against real files that each test puts into a TTestFolder. Two handles
 * opened in this one process play the part of two programs, since share modes and range locks hold
 * between handles and not just between processes. A typical test opens a file, tries an operation
 * that must be refused, reads GetLastError() before another call can change it, then closes the
 * handle and shows that the same operation now works. Other tests fix how names are resolved
 * without regard to case, which temporary files a save clears away, and how a planned fault
 * strikes.
 */
#include "platform/win/WinFile.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QRegularExpression>
#include <QSysInfo>

#include "platform/win/FileStream.h"
#include "platform/win/WinPath.h"
#include "platform/win/test_TempDir.h"

namespace {

// One row of the share table. The second open succeeds only if each side's share mode allows the
// other side's access, so both pairs count. With RW/SR first and R/SR second, the first allows
// reading, but the second does not allow the first's writing, and the open is refused.
struct ShareCase {
    uint32_t firstAccess, firstShare, secondAccess, secondShare;
    bool secondOpens;
};

class ShareModes : public ::testing::TestWithParam<ShareCase> {};

// The third open repeats the second's arguments after both handles are closed. It shows that a
// refusal came from the first handle alone, and that closing gives up the share locks.
TEST_P(ShareModes, SecondOpenFollowsWindowsRules) {
    TTestFolder dir;
    const QString name = dir.Put("a.dat", "abc");
    const ShareCase c = GetParam();
    const THandle first = WinCreateFile(name, c.firstAccess, c.firstShare, OPEN_EXISTING);
    ASSERT_NE(first, INVALID_HANDLE_VALUE);
    const THandle second = WinCreateFile(name, c.secondAccess, c.secondShare, OPEN_EXISTING);
    EXPECT_EQ(second != INVALID_HANDLE_VALUE, c.secondOpens);
    if (second == INVALID_HANDLE_VALUE)
        EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    else
        WinCloseHandle(second);
    WinCloseHandle(first);
    // Once closed, nothing stands in the way.
    const THandle again = WinCreateFile(name, c.secondAccess, c.secondShare, OPEN_EXISTING);
    EXPECT_NE(again, INVALID_HANDLE_VALUE);
    WinCloseHandle(again);
}

// Access bits and share bits are separate sets with different values, so a row must keep the order
// access, share, access, share; the compiler would accept a swapped pair.
constexpr uint32_t R = GENERIC_READ, W = GENERIC_WRITE, RW = R | W;
constexpr uint32_t SR = FILE_SHARE_READ, SW = FILE_SHARE_WRITE, SRW = SR | SW;

INSTANTIATE_TEST_SUITE_P(
    Table, ShareModes,
    ::testing::Values(ShareCase{R, SR, R, SR, true},      // readers share
                      ShareCase{RW, SR, R, SR, false},    // a writer's open: reader needs SW
                      ShareCase{RW, SR, R, SRW, true},    // ... and gets in with it
                      ShareCase{RW, SR, RW, SRW, false},  // one writer only
                      ShareCase{R, SR, RW, SRW, false},   // reader denies writing
                      ShareCase{R, 0, R, SRW, false},     // exclusive reader
                      ShareCase{RW, SRW, RW, SRW, true},  // both share everything
                      ShareCase{W, SRW, R, SRW, true}));

// The handle shares reading only, so delete and rename both fail although nobody writes. After the
// close the rename goes first, and deleting b.dat then proves that the file really moved.
TEST(WinFile, OpenFileCannotBeDeletedOrRenamedUntilClosed) {
    TTestFolder dir;
    const QString name = dir.Put("a.dat", "abc");
    const THandle h = WinCreateFile(name, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(WinDeleteFile(name));
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    EXPECT_FALSE(WinMoveFileEx(name, dir.File("b.dat"), false));
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    WinCloseHandle(h);
    EXPECT_TRUE(WinMoveFileEx(name, dir.File("b.dat"), false));
    EXPECT_TRUE(WinDeleteFile(dir.File("b.dat")));
    EXPECT_FALSE(QFile::exists(dir.File("b.dat")));
}

TEST(WinFile, SharedDeleteLetsTheFileGo) {
    TTestFolder dir;
    const QString name = dir.Put("a.dat", "abc");
    const THandle h =
        WinCreateFile(name, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, OPEN_EXISTING);
    // The name goes while the handle is still open; Linux keeps the data until the last descriptor
    // is closed, so the close comes afterwards.
    EXPECT_TRUE(WinDeleteFile(name));
    WinCloseHandle(h);
}

TEST(WinFile, CreateAlwaysKeepsAnOpenFileIntact) {
    TTestFolder dir;
    const QString name = dir.Put("a.dat", "keep me");
    const THandle h = WinCreateFile(name, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
    // CREATE_ALWAYS would empty the file, so the share check has to come before the truncation.
    // The content is read back while the first handle is still open to catch the wrong order.
    EXPECT_EQ(WinCreateFile(name, GENERIC_WRITE, 0, CREATE_ALWAYS), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    EXPECT_EQ(TTestFolder::Read(name), QByteArray("keep me"));
    WinCloseHandle(h);
}

TEST(WinFile, ReadOnlyFileRefusesWritesAndDelete) {
    TTestFolder dir;
    const QString name = dir.Put("ro.dat", "x");
    ASSERT_TRUE(WinSetFileAttributes(name, FILE_ATTRIBUTE_READONLY));
    EXPECT_TRUE(WinGetFileAttributes(name) & FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(WinCreateFile(name, GENERIC_WRITE, 0, OPEN_EXISTING), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_FALSE(WinDeleteFile(name));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    // NORMAL lacks the read-only bit, so setting it gives the write right back; without this step
    // the delete below would be refused again.
    ASSERT_TRUE(WinSetFileAttributes(name, FILE_ATTRIBUTE_NORMAL));
    EXPECT_TRUE(WinDeleteFile(name));
}

// As on Windows, a range another handle has locked cannot be read: the read fails with
// ERROR_LOCK_VIOLATION, while the handle holding the lock and reads of other ranges go on.
TEST(WinFile, ARangeLockedByAnotherHandleCannotBeRead) {
    TTestFolder dir;
    const QString name = dir.Put("locked.dat", QByteArray(300, 'r'));
    const THandle writer =
        WinCreateFile(name, GENERIC_READ | GENERIC_WRITE, kShareAll, OPEN_EXISTING);
    // Both handles share everything, so any refusal below comes from the range lock and not from
    // the share modes.
    const THandle reader = WinCreateFile(name, GENERIC_READ, kShareAll, OPEN_EXISTING);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    // Answers 0 or the error code. It seeks first because a read moves the handle's position; the
    // buffer fits the largest count used here, 300.
    const auto readAt = [](THandle h, int64_t at, uint32_t count) {
        char buffer[300];
        uint32_t done = 0;
        WinSetFilePointerEx(h, at, nullptr, FILE_BEGIN);
        return WinReadFile(h, buffer, count, &done) ? 0u : GetLastError();
    };
    ASSERT_TRUE(WinLockFileEx(writer, 0, 100, true, true));
    // The lock covers bytes 0 to 99. Reading 50 to 149 overlaps it in 50 to 99, while the next
    // read starts at 100, the first free byte.
    EXPECT_EQ(readAt(reader, 50, 100), ERROR_LOCK_VIOLATION);
    EXPECT_EQ(readAt(reader, 100, 100), 0u);
    EXPECT_EQ(readAt(writer, 0, 300), 0u);
    // Reading its own locked range left the writer its lock.
    EXPECT_FALSE(WinLockFileEx(reader, 0, 10, false, true));
    ASSERT_TRUE(WinUnlockFile(writer, 0, 100));
    ASSERT_TRUE(WinLockFileEx(writer, 0, 100, false, true));
    EXPECT_EQ(readAt(reader, 0, 300), 0u) << "a shared lock lets others read";
    WinCloseHandle(reader);
    WinCloseHandle(writer);
}

// The code tells which part of the path is missing: the last name gives FILE_NOT_FOUND, a folder
// before it PATH_NOT_FOUND. CREATE_NEW on an existing file gives FILE_EXISTS, even when that file
// is empty.
TEST(WinFile, MissingFileAndFolderCodes) {
    TTestFolder dir;
    EXPECT_EQ(WinCreateFile(dir.File("none.dat"), GENERIC_READ, 0, OPEN_EXISTING),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(WinCreateFile(dir.File("nodir/none.dat"), GENERIC_READ, 0, OPEN_EXISTING),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    EXPECT_FALSE(WinDeleteFile(dir.File("none.dat")));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    dir.Put("there.dat", "");
    EXPECT_EQ(WinCreateFile(dir.File("there.dat"), GENERIC_WRITE, 0, CREATE_NEW),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);
}

TEST(WinFile, ASaveRemovesTheTemporariesOfKilledWritersOnly) {
    TTestFolder dir;
    const QString target = dir.File("data.bin");
    // The host part must be spelled as the save spells it, or the orphan would count as another
    // machine's file. A host "pc.lab" becomes "pc_lab".
    QString host = QSysInfo::machineHostName();
    host.replace(QRegularExpression("[^A-Za-z0-9_-]"), "_");
    // A process that is gone, as a writer killed in the middle of its save is.
    const pid_t gone = fork();
    if (gone == 0) _exit(0);
    ASSERT_GT(gone, 0);
    // Until it is waited for, an ended child keeps its process id and still looks alive to a check
    // by id.
    waitpid(gone, nullptr, 0);
    const QString orphan =
        dir.Put(QStringLiteral(".data.bin.%1@%2.k3x.tmp").arg(gone).arg(host), "half");
    // The parent of the test process serves as a writer that is still running.
    const QString live =
        dir.Put(QStringLiteral(".data.bin.%1@%2.k4x.tmp").arg(getppid()).arg(host), "busy");
    const QString elsewhere =
        dir.Put(QStringLiteral(".data.bin.%1@other-host.k5x.tmp").arg(gone), "far");
    const QString otherFile =
        dir.Put(QStringLiteral(".other.bin.%1@%2.k6x.tmp").arg(gone).arg(host), "x");

    ASSERT_TRUE(WinSaveFileAtomic(target, "new"));
    EXPECT_EQ(TTestFolder::Read(target), "new");
    EXPECT_FALSE(QFile::exists(orphan));
    EXPECT_TRUE(QFile::exists(live));
    EXPECT_TRUE(QFile::exists(elsewhere));  // its writer may be alive on that machine
    EXPECT_TRUE(QFile::exists(otherFile));  // only the saved file's own
    // The save's own temporary file carries this process and is gone after the save.
    const QStringList left = QDir(dir.Path()).entryList(QDir::Files | QDir::Hidden);
    // The four are data.bin and the three temporaries that had to stay. Hidden is needed because
    // their names begin with a dot.
    EXPECT_EQ(left.size(), 4) << left.join(' ').toStdString();
}

TEST(WinPath, FindsExistingNamesWithoutRegardToCase) {
    TTestFolder dir;
    QDir(dir.Path()).mkdir("Stamm");
    dir.Put("Stamm/kfm114.dat", "x");
    const QString given = dir.Path() + "\\STAMM\\KFM114.DAT";
    EXPECT_EQ(WinNativePath(given), dir.File("Stamm/kfm114.dat"));
    // A new file keeps its spelling below the resolved folder.
    EXPECT_EQ(WinNativePath(dir.Path() + "\\stamm\\New.DAT"), dir.File("Stamm/New.DAT"));
    // The exact spelling wins over another one.
    dir.Put("Stamm/KFM114.DAT", "y");
    // The same string resolved to kfm114.dat above, so an answer remembered from then would fail
    // here. The two spellings side by side need a case-sensitive file system.
    EXPECT_EQ(WinNativePath(given), dir.File("Stamm/KFM114.DAT"));
    // Kfm114.dat equals neither spelling, so both files fit; this pins which of them is chosen.
    EXPECT_EQ(WinNativePath(dir.File("stamm/Kfm114.dat")), dir.File("Stamm/KFM114.DAT"));
}

TEST(WinFile, OpenReadCopyThroughCaseInsensitiveName) {
    TTestFolder dir;
    dir.Put("lang2.dat", "hello");
    TFileStream stream(dir.File("LANG2.DAT"), fmOpenRead | fmShareDenyWrite);
    EXPECT_EQ(stream.ReadAll(), QByteArray("hello"));
    EXPECT_THROW(TFileStream(dir.File("missing.dat"), fmOpenRead), EFOpenError);
}

TEST(WinFile, CopyKeepsTimeAndReplacesWhole) {
    TTestFolder dir;
    const QString source = dir.Put("s.dat", "new content");
    // The odd nanoseconds show a copy that rounds the time to seconds or microseconds.
    const int64_t stamp = int64_t(1500000000) * 1000000000 + 123456789;
    ASSERT_TRUE(WinSetFileTimeByName(source, stamp));
    dir.Put("t.dat", "old");
    // T.DAT must resolve to the existing t.dat; a second file beside it would make the count at
    // the end three.
    ASSERT_TRUE(WinCopyFile(source, dir.File("T.DAT"), false));
    TWinFileInfo info;
    ASSERT_TRUE(WinGetFileInfo(dir.File("t.dat"), &info));
    EXPECT_EQ(info.modifiedNs, stamp);
    EXPECT_EQ(TTestFolder::Read(dir.File("t.dat")), QByteArray("new content"));
    EXPECT_FALSE(WinCopyFile(source, dir.File("t.dat"), true));
    EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);
    // No temporary file is left behind.
    EXPECT_EQ(QDir(dir.Path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

TEST(WinFile, FaultSeamFailsTheNthOperation) {
    TTestFolder dir;
    const QString name = dir.Put("a.dat", "abc");
    // Only opens count: the first passes, the second fails with the given code, and the third
    // passes because the fault strikes once. All three share reading, so no sharing conflict can
    // blur the result.
    FailWinFileOperation(2, ERROR_UNEXP_NET_ERR, TWinFileOp::Open);
    const THandle first = WinCreateFile(name, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
    EXPECT_NE(first, INVALID_HANDLE_VALUE);
    EXPECT_EQ(WinCreateFile(name, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_UNEXP_NET_ERR);
    const THandle third = WinCreateFile(name, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
    EXPECT_NE(third, INVALID_HANDLE_VALUE);
    // The planned faults are not tied to this test's objects, so they are cleared here lest one
    // reach a later test in the same process.
    ClearWinFileFaults();
    WinCloseHandle(first);
    WinCloseHandle(third);
}

}  // namespace
