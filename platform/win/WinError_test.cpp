/*
 * Tests the error codes and texts together with the file functions that report through them:
 * naming a lost share, atomic saving, file searches and wildcard matching. The file tests work on
 * real files in a temporary folder, and where a call fails they compare the Windows code as well
 * as the state left on disk. Injected faults stay active until they are cleared, so a test clears
 * them before it goes on.
 */
#include "platform/win/WinError.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "platform/win/WinFile.h"
#include "platform/win/WinFolders.h"
#include "platform/win/test_TempDir.h"

namespace {

// The codes are literal numbers, so a wrong constant in the header fails here as well as a wrong
// row. EOWNERDEAD stands for an errno without a row and must give 1.
TEST(WinError, ErrnoTable) {
    const std::pair<int, uint32_t> rows[] = {
        {ENOENT, 2},    {ENOTDIR, 3},       {EACCES, 5},   {EPERM, 5},       {EBADF, 6},
        {ETXTBSY, 32},  {EAGAIN, 33},       {EIO, 59},     {ESTALE, 59},     {EEXIST, 80},
        {EINVAL, 87},   {ENOSPC, 112},      {EDQUOT, 112}, {ENOTEMPTY, 145}, {ENAMETOOLONG, 206},
        {ENOTCONN, 64}, {ECONNABORTED, 64}, {0, 0},        {EOWNERDEAD, 1},
    };
    for (const auto& [err, code] : rows) EXPECT_EQ(WinErrorFromErrno(err), code) << err;
}

TEST(WinError, MessagesAndLastErrorPerThread) {
    EXPECT_EQ(SysErrorMessage(32),
              "The process cannot access the file because it is being used by another process.");
    EXPECT_EQ(SysErrorMessage(99999), "Unknown error 99999");
    SetLastError(59);
    // Starts at 1 so that the 0 expected below can only have come from the new thread.
    uint32_t other = 1;
    std::thread([&] { other = GetLastError(); }).join();
    EXPECT_EQ(other, 0u);
    EXPECT_EQ(GetLastError(), 59u);
}

TEST(WinError, ALostShareIsNamedByItsMount) {
    // Fields as the kernel writes them: octal escapes, optional fields before the "-".
    const QByteArray table =
        "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
        "40 22 0:40 / /mnt/master rw,nosuid shared:20 - fuse.sshfs anna@127.0.0.1:/srv/master "
        "rw,user_id=0\n"
        "41 40 0:41 / /mnt/master/old\\040data rw - fuse.sshfs anna@10.0.0.2:/old rw\n"
        "42 22 0:42 / /mnt/smb rw - fuse.smbnetfs smbnetfs rw\n"
        "43 22 0:43 / /mnt/mastership rw - nfs srv:/x rw\n";
    // The deepest mount that contains the path wins, compared by whole path components:
    // "/mnt/masters/a.dat" lies under neither /mnt/master nor /mnt/mastership and falls back to
    // the root mount. The escape \040 has to come out as a space. The smbnetfs source names no
    // server, so the share is taken from the first two components below the mount point.
    const std::pair<const char*, const char*> rows[] = {
        {"/mnt/master/KFM114.DAT", "\"anna@127.0.0.1:/srv/master\" (mounted at /mnt/master)"},
        {"/mnt/master", "\"anna@127.0.0.1:/srv/master\" (mounted at /mnt/master)"},
        {"/mnt/master/old data/a.dat", "\"anna@10.0.0.2:/old\" (mounted at /mnt/master/old data)"},
        {"/mnt/smb/SERVER/stamm/supplier.xml", "\"//SERVER/stamm\" (mounted at /mnt/smb)"},
        {"/mnt/masters/a.dat", "\"/dev/sda1\" (mounted at /)"},
    };
    for (const auto& [path, share] : rows)
        EXPECT_EQ(detail::ShareInMountInfo(table, QString::fromUtf8(path)),
                  QString::fromUtf8(share))
            << path;
    EXPECT_EQ(detail::ShareInMountInfo("garbage\n", "/a"), QString());

    // Only network codes name the share; the share named is the one of the path.
    EXPECT_EQ(SysErrorMessageOnPath(ERROR_FILE_NOT_FOUND, "/tmp/x"), SysErrorMessage(2));
    // Which mount holds /tmp differs between machines, so the expected end is built with
    // WinShareOfPath instead of a fixed name.
    const QString lost = SysErrorMessageOnPath(WinErrorFromErrno(ENOTCONN), "/tmp/x");
    EXPECT_TRUE(lost.startsWith("The specified network name is no longer available. The share "))
        << lost.toStdString();
    EXPECT_TRUE(lost.endsWith(WinShareOfPath("/tmp/x") + " cannot be reached."))
        << lost.toStdString();
}

TEST(WinAtomicSave, ReplacesWholeOrLeavesTheOldFile) {
    TTestFolder dir;
    const QString name = dir.Put("FKGLB.XML", "old");
    ASSERT_TRUE(WinSaveFileAtomic(name, "new content"));
    EXPECT_EQ(TTestFolder::Read(name), QByteArray("new content"));

    // A reader that denies deletion keeps the file in place.
    const THandle h = WinCreateFile(name, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
    // The open handle shares reading only, so replacing the file is a sharing violation and the
    // content stays.
    EXPECT_FALSE(WinSaveFileAtomic(name, "lost"));
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    WinCloseHandle(h);
    EXPECT_EQ(TTestFolder::Read(name), QByteArray("new content"));

    FailWinFileOperation(1, ERROR_DISK_FULL, TWinFileOp::Write);
    EXPECT_FALSE(WinSaveFileAtomic(name, "lost"));
    // Without this the fault could reach file operations that follow.
    ClearWinFileFaults();
    EXPECT_EQ(TTestFolder::Read(name), QByteArray("new content"));
    // Hidden files are listed too, so a leftover temporary with a leading dot would show up.
    EXPECT_EQ(QDir(dir.Path()).entryList(QDir::Files | QDir::Hidden), QStringList{"FKGLB.XML"});
}

// Kills a process in the middle of endless saves and expects one complete version afterwards. The
// contents differ in both letter and size (1 MiB of 'o', 8 MiB of 'n'), so a cut or mixed file
// equals neither.
TEST(WinAtomicSave, KilledWriterLeavesOldOrNew) {
    TTestFolder dir;
    const QByteArray oldContent(1 << 20, 'o'), newContent(8 << 20, 'n');
    const QString name = dir.Put("big.xml", oldContent);
    for (int round = 0; round < 5; ++round) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The child never leaves this loop, so it cannot run on into the parent's checks; only
            // the kill ends it.
            for (;;) WinSaveFileAtomic(name, round % 2 ? oldContent : newContent);
        }
        // The delay grows from 2 ms to 14 ms over the five rounds, so the kill strikes at
        // different points of a save.
        usleep(2000 + round * 3000);
        kill(child, SIGKILL);
        // Waits until the child is really gone, so nothing is still writing when the file is read.
        waitpid(child, nullptr, 0);
        const QByteArray now = TTestFolder::Read(name);
        EXPECT_TRUE(now == oldContent || now == newContent) << "torn file of " << now.size();
    }
}

// FindFirst and FindNext return 0 for a hit and a Windows code otherwise, which is what ends the
// loops. The mask "*.*" also has to find "sub", a name without a dot.
TEST(WinFind, SearchesLikeWindows) {
    TTestFolder dir;
    dir.Put("A.DAT", "1");
    dir.Put("b.dat", "22");
    dir.Put("c.txt", "");
    QDir(dir.Path()).mkdir("sub");
    TSearchRec rec;
    QStringList found;
    for (int code = FindFirst(dir.File("*.*"), faAnyFile, rec); code == 0; code = FindNext(rec))
        found << rec.Name;
    FindClose(rec);
    EXPECT_EQ(found, (QStringList{".", "..", "A.DAT", "b.dat", "c.txt", "sub"}));
    found.clear();
    // Attribute 0 asks for plain files, and "*.dat" matches "A.DAT" regardless of case.
    for (int code = FindFirst(dir.File("*.dat"), 0, rec); code == 0; code = FindNext(rec))
        found << rec.Name;
    EXPECT_EQ(found, (QStringList{"A.DAT", "b.dat"}));
    // A folder without a match gives 2 (file not found), a missing folder 3 (path not found).
    EXPECT_EQ(FindFirst(dir.File("*.xyz"), faAnyFile, rec), 2);
    EXPECT_EQ(FindFirst(dir.File("none/*.*"), faAnyFile, rec), 3);
    ASSERT_EQ(FindFirst(dir.File("B.DAT"), faAnyFile, rec), 0);
    // The name comes back as stored on disk, not as it was asked for.
    EXPECT_EQ(rec.Name, "b.dat");
    EXPECT_EQ(rec.Size, 2);
    EXPECT_EQ(FindNext(rec), 18);
}

}  // namespace

// The mask must cover the whole name: "*.da" fails on "a.dat". A star may match nothing, a
// question mark needs exactly one character. For "abcb" against "*b" the star has to reach past
// the first b.
TEST(WinWildMatch, StarsAndQuestionMarks) {
    struct {
        const char* name;
        const char* mask;
        bool match;
    } cases[] = {
        {"a.dat", "*.dat", true}, {"a.dat", "*.da", false}, {"abc", "a?c", true},
        {"ac", "a?c", false},     {"", "*", true},          {"", "?", false},
        {"aXbXc", "a*b*c", true}, {"abcb", "*b", true},     {"abcbd", "*b", false},
        {"x", "x**", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WinWildMatch(QString(c.name), QString(c.mask)), c.match)
            << c.name << " " << c.mask;
    // Many stars against a long name that fails at the end must not take exponential time.
    EXPECT_FALSE(WinWildMatch(QString(200, 'a'), QString("*a*a*a*a*a*a*a*a*a*a*b")));
}
