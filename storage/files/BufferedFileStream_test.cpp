/*
 * Checks the path helpers, the by-name file routines, the exclusive lock and the read-buffered
 * stream against real files in a temporary folder. Reports are captured through TErrorReports, so
 * a test can compare their exact German texts and codes. Where a result depends on waiting or on a
 * failing share, a manual clock is installed before the call and stands in for real time. The
 * stream tests share one 1000-byte file and shrink the buffer to 64 bytes, so that refills, seeks
 * and bypassing reads all occur within it.
 */
#include "storage/files/BufferedFileStream.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <limits>
#include <memory>

#include "foundation/Basics.h"
#include "foundation/test_ErrorReports.h"
#include "platform/win/WinFolders.h"
#include "platform/win/test_Share.h"
#include "platform/win/test_TempDir.h"
#include "storage/files/NetDialogTriggeringTask.h"

namespace {

struct PathCase {
    const char* folder;
    const char* name;
    const char* combined;
};

// The result has "/" throughout and one delimiter at the join, however many the two parts bring.
// Doubled delimiters collapse, except the leading pair that marks a network share. An empty folder
// adds nothing, so "x" stays relative instead of becoming "/x".
TEST(FilePaths, CombinePath) {
    const PathCase cases[] = {
        {"C:\\data", "KFM.DAT", "C:/data/KFM.DAT"},
        {"C:\\data\\", "\\KFM.DAT", "C:/data/KFM.DAT"},
        {"", "x", "x"},
        {"/srv/stamm/", "/kfm.dat", "/srv/stamm/kfm.dat"},
        {"/srv//stamm", "a//b", "/srv/stamm/a/b"},
        {"\\\\server\\share", "f.dat", "//server/share/f.dat"},
    };
    for (const auto& c : cases) EXPECT_EQ(CombinePath(c.folder, c.name), c.combined) << c.folder;
}

TEST(FilePaths, IncludeBackslashAndParents) {
    // An empty folder becomes "./", so a name appended to it stays in the current folder instead
    // of landing in the root.
    EXPECT_EQ(IncludeBackslash(""), "./");
    EXPECT_EQ(IncludeBackslash("C:"), "C:");
    EXPECT_EQ(IncludeBackslash("/srv/*.dat"), "/srv/*.dat");
    EXPECT_EQ(IncludeBackslash("/srv"), "/srv/");
    // A path that already ends in a delimiter comes back untouched, backslashes included; the
    // parent functions below do convert them.
    EXPECT_EQ(IncludeBackslash("C:\\data\\"), "C:\\data\\");

    EXPECT_EQ(ExtractParentPath("C:\\data\\stamm"), "C:/data");
    // The parent of a first-level folder keeps its delimiter, for "C:" alone would mean the
    // current folder of that drive.
    EXPECT_EQ(ExtractParentPath("C:\\data"), "C:/");
    EXPECT_EQ(ExtractParentPath("/srv/stamm/kfm.dat"), "/srv/stamm");
    EXPECT_EQ(ExtractParentPath("/srv"), "/");
    EXPECT_EQ(ExtractLastPathSegment("C:\\data\\kfm.dat"), "kfm.dat");
    EXPECT_EQ(ExtractDirPart("/srv/stamm/kfm.dat"), "/srv/stamm/");
    EXPECT_EQ(ExtractNamePart("/srv/stamm/kfm.dat"), "kfm");
    // The comparison ignores case and the kind of delimiter, and an empty prefix matches nothing.
    EXPECT_TRUE(PathStartsWith("c:\\Data", "C:/DATA/x"));
    EXPECT_FALSE(PathStartsWith("", "x"));
}

TEST(FileRoutines, EnvironmentAndTimestamp) {
    // One value longer than the limit: of 300 characters the first 255 are returned. An unset
    // variable gives an empty string, not an error.
    qputenv("KARVELL_LONG", QByteArray(300, 'v'));
    EXPECT_EQ(GetEnvironmentVar("KARVELL_LONG"), QString(255, 'v'));
    EXPECT_EQ(GetEnvironmentVar("KARVELL_NOT_SET_AT_ALL"), "");
    const QString stamp = GetTimestampText();
    EXPECT_GE(stamp.size(), 16);
    EXPECT_TRUE(stamp.startsWith(QString::number(QDate::currentDate().year())));
}

// 3 GiB is 3221225472, which would turn negative in 32 bits. The 32-bit routine answers its cap,
// the 64-bit one the true size.
TEST(FileRoutines, SizesAboveTwoGigabytesAreCapped) {
    TTestFolder dir;
    const QString name = dir.File("big.dat");
    {
        QFile file(name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(int64_t(3) << 30));  // sparse
    }
    int32_t date = 0, size = 0;
    int64_t size64 = 0;
    ASSERT_TRUE(GetFileTimeSize(name, date, size, false));
    EXPECT_EQ(size, 2147483647);
    ASSERT_TRUE(GetFileTimeSize64(name, date, size64, false));
    EXPECT_EQ(size64, int64_t(3) << 30);
    EXPECT_NE(date, 0);
}

// The folder exists and only the file is missing, hence code 2; a missing folder in the next test
// gives 3.
TEST(FileRoutines, MissingFileIsReportedWithItsCode) {
    TTestFolder dir;
    TErrorReports reports;
    int32_t date = 0, size = 0;
    EXPECT_FALSE(GetFileTimeSize(dir.File("none.dat"), date, size, true));
    EXPECT_EQ(reports.LastProc(), "Fehler bei der Ermittlung der File-Size von ");
    EXPECT_EQ(reports.LastText(), dir.File("none.dat") + ", error 2");
}

TEST(FileRoutines, ExistenceOfFilesAndFolders) {
    TTestFolder dir;
    dir.Put("Kfm114.DAT", "x");
    QDir(dir.Path()).mkdir("empty");
    // Starts at -1, so the 0 expected below proves that the routine sets the code on success too.
    int code = -1;
    // The name is found although its case differs from the one on disk. A folder of the right name
    // does not count as a file.
    EXPECT_TRUE(FileExistsEx(dir.File("KFM114.dat")));
    EXPECT_FALSE(FileExistsEx(dir.File("empty")));
    EXPECT_TRUE(DirectoryExistsEx(dir.File("empty"), code));
    EXPECT_EQ(code, 0);
    EXPECT_FALSE(DirectoryExistsEx(dir.File("none"), code));
    EXPECT_EQ(code, 3);
    // Creates three missing levels in one call, from a path that mixes both delimiters.
    EXPECT_TRUE(ForceDirectoryPath(dir.Path() + "\\a\\b\\c"));
    EXPECT_TRUE(QDir(dir.File("a/b/c")).exists());
}

TEST(FileRoutines, CopyKeepsDateSoSkipWorks) {
    TTestFolder dir;
    const QString source = dir.Put("s.dat", "12345");
    const QString target = dir.File("t.dat");
    ASSERT_TRUE(CopyFileChecked(source, target, true, true));
    EXPECT_FALSE(FileTimeSizeDiffers(source, target));
    // A target changed behind our back but with equal date and size is skipped...
    const THandle h = WinCreateFile(target, GENERIC_WRITE, 0, OPEN_EXISTING);
    // Five bytes replace five, so the size stays equal and the date alone could still give the
    // change away.
    FileBlockWrite(h, "abcde", 5);
    int32_t date = 0, size = 0;
    GetFileTimeSize(source, date, size, false);
    // Writing has moved the file's date, so the source's date is put back through the same handle.
    // After that, date and size match while the bytes differ.
    SetFileHandleDate(h, date);
    WinCloseHandle(h);
    ASSERT_TRUE(CopyFileChecked(source, target, true, true));
    EXPECT_EQ(TTestFolder::Read(target), QByteArray("abcde"));
    // ... and copied without the skip.
    ASSERT_TRUE(CopyFileChecked(source, target, true, false));
    EXPECT_EQ(TTestFolder::Read(target), QByteArray("12345"));
}

// A missing source is reported with both names and the code in the first text and the system's
// message in the second.
TEST(FileRoutines, FailedCopyIsReported) {
    TTestFolder dir;
    TErrorReports reports;
    EXPECT_FALSE(CopyFileChecked(dir.File("a"), dir.File("b"), true, false));
    EXPECT_EQ(reports.LastProc(), "Fehler beim Kopieren von " + dir.File("a") + " nach " +
                                      dir.File("b") + " Fehlercode:2");
    EXPECT_EQ(reports.LastText(), "The system cannot find the file specified.");
}

TEST(FileRoutines, AppendTextLineCreatesThenAppends) {
    TTestFolder dir;
    EXPECT_EQ(AppendTextLine(dir.File("log.txt"), QStringLiteral("Tür")), 0);
    EXPECT_EQ(AppendTextLine(dir.File("log.txt"), "zwei"), 0);
    // Text is stored with one byte per character ("ü" is FC) and each line ends in CR LF.
    EXPECT_EQ(TTestFolder::Read(dir.File("log.txt")), QByteArray("T\xFCr\r\nzwei\r\n"));
    // The file is created when missing, but its folder is not: the call answers 3, path not found.
    EXPECT_EQ(AppendTextLine(dir.File("none/log.txt"), "x"), 3);
}

TEST(FileRoutines, KillWholeDirSubStopsAtAnOpenFile) {
    TTestFolder dir;
    QDir(dir.Path()).mkpath("kill/sub");
    dir.Put("kill/sub/a.dat", "a");
    const QString held = dir.Put("kill/z.dat", "z");
    // This handle shares reading but not deletion, so removing z.dat is refused with 32, a sharing
    // violation.
    const THandle h = WinCreateFile(held, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
    QString failure;
    KillWholeDirSub(dir.File("kill"), failure);
    EXPECT_EQ(failure, dir.File("kill") + "/z.dat (32)");
    EXPECT_TRUE(QFile::exists(held));
    WinCloseHandle(h);
    // failure still holds the text of the first run; the empty string expected next shows that a
    // successful run clears it.
    KillWholeDirSub(dir.File("kill"), failure);
    EXPECT_EQ(failure, "");
    EXPECT_FALSE(QDir(dir.File("kill")).exists());
    // A blank name raises an exception before anything is removed, and spaces alone count as
    // blank.
    EXPECT_THROW(KillWholeDirSub("  ", failure), EArgumentException);
    EXPECT_THROW(KillDirContents("", failure), EArgumentException);
}

// A link inside the folder is removed as an entry of its own. Following it would delete
// precious.dat, which lies outside the folder being emptied.
TEST(FileRoutines, KillRemovesLinksNotTheirTargets) {
    TTestFolder dir;
    QDir(dir.Path()).mkpath("keep");
    dir.Put("keep/precious.dat", "p");
    QDir(dir.Path()).mkpath("kill");
    ASSERT_EQ(
        symlink(dir.File("keep").toUtf8().constData(), dir.File("kill/link").toUtf8().constData()),
        0);
    QString failure;
    KillDirContents(dir.File("kill"), failure);
    EXPECT_EQ(failure, "");
    // KillDirContents leaves the folder itself in place, where KillWholeDirSub removes it as well.
    EXPECT_TRUE(QDir(dir.File("kill")).exists());
    EXPECT_FALSE(QFileInfo(dir.File("kill/link")).isSymLink());
    EXPECT_TRUE(QFile::exists(dir.File("keep/precious.dat")));
}

TEST(FileRoutines, CompareStreams) {
    TMemoryStream a(QByteArray(10000, 'x')), b(QByteArray(10000, 'x')), empty1, empty2;
    // Different start positions show that whole streams are compared: from here on, 9995 and 9993
    // bytes would remain and the answer would be False.
    a.SetPosition(5);
    b.SetPosition(7);
    EXPECT_TRUE(CompareStreams(&a, &b));
    EXPECT_EQ(a.Position(), 5);
    EXPECT_EQ(b.Position(), 7);
    // Changes the very last byte, which a comparison that stops early would miss.
    b.Memory()[9999] = 'y';
    EXPECT_FALSE(CompareStreams(&a, &b));
    EXPECT_TRUE(CompareStreams(&empty1, &empty2));
    EXPECT_FALSE(CompareStreams(&a, &empty1));
    try {
        CompareStreams(&a, nullptr);
        FAIL();
    } catch (const EArgumentException& e) {
        EXPECT_EQ(e.Message(), "aStream2 is not assigned");
    }
}

TEST(FileRoutines, ExclusiveLockGivesUpAfterTheTimeOut) {
    auto clock = std::make_shared<TManualClock>();
    TScopedWinClock scoped(clock);
    TTestFolder dir;
    const QString name = dir.Put("lock.dat", "x");
    const uint32_t shared = FILE_SHARE_READ | FILE_SHARE_WRITE;
    const THandle first = WinCreateFile(name, GENERIC_READ | GENERIC_WRITE, shared, OPEN_EXISTING);
    const THandle second = WinCreateFile(name, GENERIC_READ | GENERIC_WRITE, shared, OPEN_EXISTING);
    EXPECT_EQ(LockFileExclusive(first, false), 0u);
    // The lock belongs to the handle, so a second handle in the same process is refused as well.
    EXPECT_EQ(LockFileExclusive(second, false), ERROR_LOCK_VIOLATION);
    // The refusal came only after repeated tries: more than 29 seconds were slept on the manual
    // clock.
    EXPECT_GT(clock->Slept(), 29.0);
    // With readOnly set no lock is attempted, so the call succeeds although the first handle still
    // holds the file.
    EXPECT_EQ(LockFileExclusive(second, true), 0u);
    EXPECT_EQ(UnlockFileExclusive(first, false), 0u);
    EXPECT_EQ(LockFileExclusive(second, false), 0u);
    WinCloseHandle(first);
    WinCloseHandle(second);
}

// Byte i holds i * 7 modulo 256, so values repeat only every 256 bytes. Data taken from a wrong
// place in a 64-byte buffer therefore shows up as a mismatch.
class BufferedStream : public ::testing::Test {
protected:
    TTestFolder dir;
    QByteArray content;
    QString name;
    void SetUp() override {
        for (int i = 0; i < 1000; ++i) content.append(char(i * 7));
        name = dir.Put("b.dat", content);
    }
};

TEST_F(BufferedStream, ReadsAcrossRefillsAndAtTheEnd) {
    TBufferedFileStream s(name, fmOpenRead);
    s.SetBufferSize(64);
    QByteArray got(1000, 0);
    int64_t total = 0;
    while (total < 1000) {
        // 30 does not divide 64, so reads straddle the buffer's end: the third one wants bytes 60
        // to 89, while the first fill holds 0 to 63.
        const int64_t n = s.Read(got.data() + total, std::min<int64_t>(30, 1000 - total));
        ASSERT_GT(n, 0);
        total += n;
    }
    EXPECT_EQ(got, content);
    char c;
    EXPECT_EQ(s.Read(&c, 1), 0);
    s.Seek(-5, TSeekOrigin::soEnd);
    char tail[10];
    EXPECT_EQ(s.Read(tail, 10), 5);
    EXPECT_EQ(QByteArray(tail, 5), content.right(5));
}

// A read that fails is no end of the file, through the buffer or past it: it raises the file
// layer's error with the code, naming the file (and the share), and the stream reads on from the
// same position once the file answers. The end of the file is still a short read.
TEST_F(BufferedStream, AFailedReadRaisesAndTheEndIsAShortRead) {
    auto clock = std::make_shared<TManualClock>();
    TScopedWinClock scoped(clock);
    const uint32_t code = WinErrorFromErrno(EIO);
    // With a 64-byte buffer, 10 bytes go through the buffer and 200 go straight to the file.
    for (const int64_t count : {10, 200}) {
        SCOPED_TRACE(count);
        TBufferedFileStream s(name, fmOpenRead);
        s.SetBufferSize(64);
        QByteArray got(200, 0);
        // Fills the buffer with bytes 0 to 63. Position 500 lies outside it, so the next read has
        // to reach the file and meets the fault.
        ASSERT_EQ(s.Read(got.data(), 4), 4);
        s.Seek(500, TSeekOrigin::soBeginning);
        {
            TTestShare share(dir.Path());
            // The fault never lapses by waiting, so no retry can outlast it; it ends when share
            // leaves this block.
            share.DropLink(EIO, std::numeric_limits<double>::infinity(), TWinFileOp::Read);
            try {
                const int64_t n = s.Read(got.data(), count);
                ADD_FAILURE() << "a failed read answered " << n << " bytes";
            } catch (const EFileAccessError& e) {
                EXPECT_EQ(uint32_t(e.ErrorCode()), code);
                EXPECT_EQ(e.Message(), "Cannot read file \"" + name + "\". " +
                                           SysErrorMessageOnPath(code, name));
            }
        }
        // No seek comes first: getting the bytes from 500 proves that the failed read left the
        // position alone.
        ASSERT_EQ(s.Read(got.data(), count), count);
        EXPECT_EQ(got.left(count), content.mid(500, count));
        s.Seek(-5, TSeekOrigin::soEnd);
        EXPECT_EQ(s.Read(got.data(), count), 5);
        EXPECT_EQ(got.left(5), content.right(5));
        EXPECT_EQ(s.Read(got.data(), count), 0);
    }
}

TEST_F(BufferedStream, SeekForwardPastTheBufferRefills) {
    TBufferedFileStream s(name, fmOpenRead);
    s.SetBufferSize(64);
    char c[4];
    ASSERT_EQ(s.Read(c, 4), 4);  // buffers 0..63
    // 500 is beyond the buffered 0 to 63, so serving it from the buffer would give wrong bytes.
    s.Seek(500, TSeekOrigin::soBeginning);
    ASSERT_EQ(s.Read(c, 4), 4);
    EXPECT_EQ(QByteArray(c, 4), content.mid(500, 4));
    s.Seek(10, TSeekOrigin::soBeginning);  // back before the buffer
    ASSERT_EQ(s.Read(c, 4), 4);
    EXPECT_EQ(QByteArray(c, 4), content.mid(10, 4));
}

TEST_F(BufferedStream, WriteDiscardsTheBufferAndLargeReadsBypassIt) {
    TBufferedFileStream s(name, fmOpenReadWrite);
    s.SetBufferSize(64);
    char c[4];
    s.Read(c, 4);
    s.Seek(1, TSeekOrigin::soBeginning);
    // Overwrites bytes 1 and 2, which the buffer also holds. Unless the write discards it, the
    // read from 0 below would return the old values.
    s.Write("ZZ", 2);
    EXPECT_EQ(s.Position(), 3);
    s.Seek(0, TSeekOrigin::soBeginning);
    ASSERT_EQ(s.Read(c, 4), 4);
    EXPECT_EQ(QByteArray(c, 4), QByteArray(1, content[0]) + "ZZ" + content.mid(3, 1));
    QByteArray big(200, 0);
    s.Seek(100, TSeekOrigin::soBeginning);
    // 200 bytes exceed the buffer and still arrive complete in one call.
    EXPECT_EQ(s.Read(big.data(), 200), 200);
    EXPECT_EQ(big, content.mid(100, 200));
}

}  // namespace
