// The file layer on a share that keeps locks with the client that took them and refuses to
// replace or remove a file held open (test_Share.h).
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <QDir>
#include <functional>
#include <limits>

#include "platform/win/FileRoutines.h"
#include "platform/win/WinFile.h"
#include "platform/win/WinFolders.h"
#include "platform/win/test_Share.h"
#include "platform/win/test_TempDir.h"

namespace {

TEST(Share, LocksOfOneHandleHoldNothingAgainstAnother) {
    TTestFolder dir;
    const QString name = dir.Put("a.dat", "abcd");
    TTestShare share(dir.Path());
    const THandle first = WinCreateFile(name, GENERIC_READ | GENERIC_WRITE, 0, OPEN_EXISTING);
    const THandle second = WinCreateFile(name, GENERIC_READ | GENERIC_WRITE, 0, OPEN_EXISTING);
    ASSERT_NE(first, INVALID_HANDLE_VALUE);
    ASSERT_NE(second, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(WinLockFileEx(first, 0, 4, true, true));
    EXPECT_TRUE(WinLockFileEx(second, 0, 4, true, true));
    char buffer[4];
    uint32_t done = 0;
    EXPECT_TRUE(WinReadFile(second, buffer, 4, &done));
    EXPECT_EQ(done, 4u);
    WinCloseHandle(second);
    WinCloseHandle(first);

    // Seen again, they hold as on a local disk.
    share.SetLocksSeen(true);
    const THandle held = WinCreateFile(name, GENERIC_READ | GENERIC_WRITE, 0, OPEN_EXISTING);
    EXPECT_EQ(WinCreateFile(name, GENERIC_READ, kShareAll, OPEN_EXISTING), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    WinCloseHandle(held);
}

TEST(Share, HeldFilesAreNotReplacedOrRemoved) {
    TTestFolder dir;
    const QString name = dir.Put("a.dat", "old");
    const QString other = dir.Put("b.dat", "new");
    TTestShare share(dir.Path());
    {
        const THandle h = WinCreateFile(name, GENERIC_READ, kShareAll, OPEN_EXISTING);
        EXPECT_FALSE(WinDeleteFile(name));
        EXPECT_EQ(GetLastError(), ERROR_BUSY);
        EXPECT_FALSE(WinMoveFileEx(other, name, true));
        EXPECT_EQ(GetLastError(), ERROR_BUSY);
        EXPECT_FALSE(WinSaveFileAtomic(name, "newer"));
        EXPECT_EQ(GetLastError(), ERROR_BUSY);
        WinCloseHandle(h);
    }
    // A mapping holds the file as a descriptor does.
    {
        const THandle h = WinCreateFile(name, GENERIC_READ, kShareAll, OPEN_EXISTING);
        void* view = mmap(nullptr, 3, PROT_READ, MAP_SHARED, WinHandleFd(h), 0);
        ASSERT_NE(view, MAP_FAILED);
        WinCloseHandle(h);
        EXPECT_FALSE(WinDeleteFile(name));
        munmap(view, 3);
    }
    EXPECT_EQ(TTestFolder::Read(name), "old");
    EXPECT_EQ(share.Refused().size(), 4);
}

// The layer's own share checks held the target open while it replaced or removed it.
TEST(Share, ClosedFilesAreReplacedAndRemoved) {
    TTestFolder dir;
    const QString name = dir.Put("a.dat", "old");
    const QString other = dir.Put("b.dat", "new");
    const QString gone = dir.Put("c.dat", "gone");
    TTestShare share(dir.Path());
    share.SetLocksSeen(true);
    EXPECT_TRUE(WinSaveFileAtomic(name, "saved")) << GetLastError();
    EXPECT_EQ(TTestFolder::Read(name), "saved");
    EXPECT_TRUE(WinMoveFileEx(other, name, true, true)) << GetLastError();
    EXPECT_EQ(TTestFolder::Read(name), "new");
    EXPECT_TRUE(WinCopyFile(gone, name, false)) << GetLastError();
    EXPECT_EQ(TTestFolder::Read(name), "gone");
    EXPECT_TRUE(WinDeleteFile(gone)) << GetLastError();
    TWinFileReplacement replacement;
    const THandle h = replacement.Begin(name);
    uint32_t done = 0;
    WinWriteFile(h, "streamed", 8, &done);
    EXPECT_TRUE(replacement.Commit()) << GetLastError();
    EXPECT_EQ(TTestFolder::Read(name), "streamed");
    EXPECT_TRUE(share.Refused().isEmpty()) << share.Refused().join(QLatin1Char('\n')).toStdString();
}

// A replacement whose commit fails (the rename refused while another handle holds the target,
// the link dropped at the rename, the disk full at the flush) says why, and leaves the old file
// whole with no temporary beside it.
TEST(Share, AFailedReplacementLeavesTheOldFileWhole) {
    TTestFolder dir;
    const QString name = dir.Put("a.dat", "old");
    auto clock = std::make_shared<TManualClock>();
    TScopedWinClock scoped(clock);
    const struct {
        const char* what;
        std::function<void(TTestShare&)> fault;
        uint32_t code;
    } cases[] = {
        {"target in use", [](TTestShare&) {}, ERROR_BUSY},
        {"link dropped at the rename",
         [](TTestShare& share) {
             share.DropLink(ENOTCONN, std::numeric_limits<double>::infinity(), TWinFileOp::Rename);
         },
         WinErrorFromErrno(ENOTCONN)},
        {"disk full at the flush",
         [](TTestShare&) { FailWinFileOperation(1, ERROR_DISK_FULL, TWinFileOp::Flush); },
         ERROR_DISK_FULL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const THandle held = c.code == ERROR_BUSY
                                 ? WinCreateFile(name, GENERIC_READ, kShareAll, OPEN_EXISTING)
                                 : INVALID_HANDLE_VALUE;
        {
            TTestShare share(dir.Path());
            share.SetLocksSeen(true);
            TWinFileReplacement replacement;
            const THandle h = replacement.Begin(name);
            ASSERT_NE(h, INVALID_HANDLE_VALUE);
            uint32_t done = 0;
            ASSERT_TRUE(WinWriteFile(h, "new", 3, &done));
            c.fault(share);
            EXPECT_FALSE(replacement.Commit());
            EXPECT_EQ(GetLastError(), c.code);
            ClearWinFileFaults();
        }
        if (held != INVALID_HANDLE_VALUE) WinCloseHandle(held);
        EXPECT_EQ(TTestFolder::Read(name), "old");
        EXPECT_EQ(QDir(dir.Path()).entryList(QDir::Files | QDir::Hidden), QStringList{"a.dat"});
    }
}

// A FUSE client answers a file's size and time from its cache, also across a new open: the
// layer asks the server, through a handle or by name, and sees another workstation's change.
TEST(Share, AnotherWorkstationsChangeIsSeenPastTheClientsCache) {
    TTestFolder dir;
    const QString name = dir.Put("a.dat", "abcd");
    TTestShare share(dir.Path());
    const auto handle = [&](auto ask) {
        const THandle h = WinCreateFile(name, GENERIC_READ, kShareAll, OPEN_EXISTING);
        int64_t value = -1;
        EXPECT_TRUE(ask(h, &value));
        WinCloseHandle(h);
        return value;
    };
    const std::function<int64_t()> size = [&] { return handle(WinGetFileSizeEx); };
    const std::function<int64_t()> time = [&] { return handle(WinGetFileTime); };
    const std::function<int64_t()> sizeByName = [&] {
        TWinFileInfo info;
        EXPECT_TRUE(WinGetFileInfo(name, &info));
        return info.size;
    };
    const std::function<int64_t()> timeByName = [&] {
        TWinFileInfo info;
        EXPECT_TRUE(WinGetFileInfo(name, &info));
        return info.modifiedNs;
    };
    int64_t written = 4, stamped = 1700000000LL * 1000000000;
    for (const auto& [ask, isSize] : {std::pair{size, true}, std::pair{time, false},
                                      std::pair{sizeByName, true}, std::pair{timeByName, false}}) {
        share.AsOtherWorkstation([&] {
            written += 4;
            stamped += 1000000000;
            WriteTestFile(name, QByteArray(int(written), 'x'));
            EXPECT_TRUE(WinSetFileTimeByName(name, stamped));
        });
        EXPECT_EQ(ask(), isSize ? written : stamped);
    }
}

TEST(Share, FolderReplacedByAnEmptyOne) {
    TTestFolder dir;
    const QString folder = dir.File("stamm");
    const QString name = dir.Put("stamm/a.dat", "abc");
    TTestShare share(folder);
    const QString gone = share.ReplaceFolderByEmpty();
    EXPECT_EQ(WinGetFileAttributes(name), INVALID_FILE_ATTRIBUTES);
    EXPECT_NE(WinGetFileAttributes(folder), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(TTestFolder::Read(gone + QStringLiteral("/a.dat")), "abc");
}

// A share that left the mount table is named as it was noted, not by the mount that holds its
// mount point now; paths outside it keep their own mount, and without a note it is named by
// what holds it now.
TEST(Share, AShareThatVanishedIsNamedAsNoted) {
    TTestFolder dir;
    const QString folder = dir.File("stamm");
    QDir().mkpath(folder);
    const QString file = folder + QStringLiteral("/KFM114.DAT");
    const QString disk = WinShareOfPath(dir.Path());
    const QString share =
        QStringLiteral("\"anna@127.0.0.1:/srv/master\" (mounted at %1)").arg(folder);
    for (const bool noted : {true, false}) {
        SCOPED_TRACE(noted);
        TTestShare s(folder);
        s.Mount(QStringLiteral("anna@127.0.0.1:/srv/master"));
        EXPECT_EQ(WinShareOfPath(file), share);
        if (noted) WinNoteShareOfPath(folder);
        s.ReplaceFolderByEmpty();
        EXPECT_EQ(WinShareOfPath(file), noted ? share : disk);
        EXPECT_EQ(WinShareOfPath(folder), noted ? share : disk);
        EXPECT_EQ(WinShareOfPath(dir.File("other/a.dat")), disk);
        EXPECT_TRUE(
            SysErrorMessageOnPath(WinErrorFromErrno(ENOTCONN), file)
                .endsWith(
                    QStringLiteral(" The share %1 cannot be reached.").arg(noted ? share : disk)));
        WinForgetNotedShares();
        QDir(folder + QStringLiteral(".gone")).removeRecursively();
    }
}

// A folder a network file system or a FUSE client mounts is a remote drive, told from the mount
// table without asking the share (also for a path below it that does not exist), and the locks
// of its handles do not reach other workstations, whatever the share answers for them; a FUSE
// file system over a local block device, or a local one, is what the disk below is.
TEST(Share, NetworkAndFuseMountsAreRemoteDrives) {
    TTestFolder dir;
    const QString file = dir.Put("a.dat", "abc");
    const uint32_t local = WinGetDriveType(dir.Path());
    const uint8_t localKind = GetDriveKindOfPath(dir.Path());
    ASSERT_NE(local, DRIVE_REMOTE);
    const struct {
        const char* type;
        bool remote;
    } mounts[] = {{"fuse.sshfs", true}, {"fuse.smbnetfs", true}, {"fuse.rclone", true},
                  {"fuse", true},       {"cifs", true},          {"smb3", true},
                  {"nfs", true},        {"nfs4", true},          {"9p", true},
                  {"fuseblk", false},   {"ext4", false}};
    for (const auto& m : mounts) {
        SCOPED_TRACE(m.type);
        TTestShare share(dir.Path());
        // The locks would reach: only the mount says they may not.
        share.SetLocksSeen(true);
        share.Mount(QStringLiteral("anna@127.0.0.1:/srv/master"), QString::fromLatin1(m.type));
        const uint32_t expected = m.remote ? DRIVE_REMOTE : local;
        EXPECT_EQ(WinGetDriveType(dir.Path()), expected);
        EXPECT_EQ(WinGetDriveType(file), expected);
        EXPECT_EQ(WinGetDriveType(dir.File("missing/b.dat")),
                  m.remote ? DRIVE_REMOTE : DRIVE_NO_ROOT_DIR);
        EXPECT_EQ(GetDriveKindOfPath(file), m.remote ? 2 : localKind);
        EXPECT_EQ(WinLocksReachOtherClients(file), !m.remote);
    }
}

}  // namespace
