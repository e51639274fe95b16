/*
 * Checks a retry loop that repeats a file operation until it succeeds, is aborted or times out,
 * together with helpers for erasing, renaming, reading, backing up and sharing files. The tests
 * drive real files in a temporary folder and bring about failures in three ways: by a callback
 * returning an error code, by injected faults or a dropped share, and by a forked child that holds
 * a file open. What a failure cost is then read off the fake clock, where a retry shows up as one
 * second slept. The dialog hooks, the injected faults and the time-out interval are process-wide
 * state, so they have to be put back before the next test.
 */
#include "storage/files/NetDialogTriggeringTask.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <memory>

#include "foundation/Basics.h"
#include "foundation/test_ErrorReports.h"
#include "platform/win/WinFolders.h"
#include "platform/win/test_Share.h"
#include "platform/win/test_TempDir.h"
#include "storage/files/BufferedFileStream.h"
#include "storage/files/XmlFileIO.h"

namespace {

// Every test runs on a fake clock: waits cost nothing and time-outs come at once.
class NetTask : public ::testing::Test {
protected:
    // Declared ahead of scoped, whose initializer uses it: members are built in declaration order.
    std::shared_ptr<TManualClock> clock = std::make_shared<TManualClock>();
    TScopedWinClock scoped{clock};
    TTestFolder dir;

    // The hooks hold lambdas that capture locals of a test body by reference, so one left set
    // would be called with dead variables in a later test. Leftover faults would likewise hit
    // operations of a test that never asked for them.
    void TearDown() override {
        ClearWinFileFaults();
        OnShowNetWaitDialog = nullptr;
        OnHideNetWaitDialog = nullptr;
    }
};

TEST_F(NetTask, FirstSuccessMakesOneAttemptAndNoWait) {
    int attempts = 0;
    bool shown = false;
    OnShowNetWaitDialog = [&](const QString&, int32_t, tFcbNetOpenAccessMode, const QString&) {
        shown = true;
    };
    tNetDialogTriggeringTask task;
    // The comma expression counts the attempt and then yields 0, the code that ends the loop as a
    // success.
    task.SetOnDoTaskEvent([&] { return ++attempts, 0; });
    task.Execute();
    EXPECT_EQ(attempts, 1);
    EXPECT_EQ(clock->Slept(), 0.0);
    EXPECT_FALSE(shown);
}

TEST_F(NetTask, FailingAttemptShowsDialogOnceAndTimesOut) {
    std::vector<double> attemptTimes;
    const double start = clock->Seconds();
    int shows = 0, hides = 0;
    // Starts below any real time, so a dialog that never came fails the lower bound checked
    // further down.
    double shownAt = -1;
    OnShowNetWaitDialog = [&](const QString& name, int32_t code, tFcbNetOpenAccessMode mode,
                              const QString&) {
        ++shows;
        shownAt = clock->Seconds() - start;
        EXPECT_EQ(name, "x.dat");
        EXPECT_EQ(code, 32);
        EXPECT_EQ(mode, tFcbNetOpenAccessMode::Write);
    };
    // Hiding must follow showing, which is why the count of shows is checked inside the hook and
    // not only after the run.
    OnHideNetWaitDialog = [&] {
        ++hides;
        EXPECT_EQ(shows, 1);
    };
    tNetDialogTriggeringTask task;
    task.SetFileNameToBeShownInDlg("x.dat");
    task.SetAccessMode(tFcbNetOpenAccessMode::Write);
    // 32 is the Windows sharing violation. It is returned on every attempt, so only the time-out
    // can end the loop.
    task.SetOnDoTaskEvent([&] {
        attemptTimes.push_back(clock->Seconds() - start);
        return 32;
    });
    // No error event is set on this task, so the loop's own time-out exception comes out; callers
    // that want a file-specific one supply it through SetOnErrorEvent.
    EXPECT_THROW(task.Execute(), ETimeOutError);
    EXPECT_EQ(shows, 1);
    EXPECT_EQ(hides, 1);
    // With attempts at 0, 1, 2, 3 seconds and so on, short disturbances pass without a dialog: one
    // shown at exactly 3.0 would already be too early.
    EXPECT_GT(shownAt, 3.0);
    EXPECT_LE(shownAt, 4.0);
    ASSERT_FALSE(attemptTimes.empty());
    EXPECT_EQ(attemptTimes.front(), 0.0);
    // Attempts a second apart; the last one before 30 s, the time-out after.
    EXPECT_DOUBLE_EQ(attemptTimes[1], 1.0);
    // An attempt at exactly 30.0 is still allowed, but the loop may give up only once the clock
    // has gone past that.
    EXPECT_LE(attemptTimes.back(), 30.0);
    EXPECT_GT(clock->Seconds() - start, 30.0);
}

TEST_F(NetTask, AbortLoopAndMissingTask) {
    tNetDialogTriggeringTask task;
    int attempts = 0;
    // The abort is requested from within the running attempt. Execute then returns normally
    // instead of throwing, so a caller can tell an abort from a success only by ErrorOfLastRun,
    // here 5.
    task.SetOnDoTaskEvent([&] {
        ++attempts;
        task.SetAbortLoop(true);
        return 5;
    });
    task.Execute();
    EXPECT_EQ(attempts, 1);
    EXPECT_EQ(task.ErrorOfLastRun(), 5);

    tNetDialogTriggeringTask empty;
    try {
        empty.Execute();
        // Reached only if nothing was thrown. FAIL records the failure and returns from the test;
        // it throws nothing that the handler below could catch.
        FAIL();
    } catch (const ENoTaskDefinedError& e) {
        EXPECT_EQ(e.Message(), "No task specified.");
    }
}

TEST_F(NetTask, SecondAttemptMessageIsKept) {
    tNetDialogTriggeringTask task;
    int attempts = 0;
    // The second attempt leaves r untouched and still counts as a success, so r has to arrive with
    // ErrorCode back at 0. A 59 left over from the first attempt would lead to a third.
    task.SetOnDoTaskEvent2([&](tTaskErrorCodeAndMessage& r) {
        if (++attempts == 1) {
            r.ErrorCode = 59;
            r.Message = "net down";
        }
    });
    task.Execute();
    EXPECT_EQ(attempts, 2);
    EXPECT_EQ(task.ErrorOfLastRun(), 0);
    // Two attempts have one wait between them, and none follows the successful one.
    EXPECT_EQ(clock->Slept(), 1.0);
}

// A missing file is not taken as already erased: error 2 is retried like any other failure here
// until the time runs out.
TEST_F(NetTask, EraseOfMissingFileTimesOutWithItsPath) {
    const QString path = dir.File("none.dat");
    try {
        EraseFileNet(path);
        FAIL();
    } catch (const EFileTimeOutError& e) {
        EXPECT_EQ(e.Message(), "Timeout while erasing file \"" + path +
                                   "\", last error was :The system cannot find the file "
                                   "specified.");
        // The size is asserted before indexing, so a wrong count ends the test instead of reading
        // past the list.
        ASSERT_EQ(e.FailingPathes().size(), 1);
        EXPECT_EQ(e.FailingPathes()[0].Path, path);
        EXPECT_EQ(e.FailingPathes()[0].Description, "path of file to be erased");
        EXPECT_EQ(e.lastError(), 2u);
    }
}

TEST_F(NetTask, RenameTimeOutNamesSourceFirst) {
    // Neither file is created, so the rename cannot succeed and must run into its time-out.
    const QString from = dir.File("a.dat"), to = dir.File("b.dat");
    try {
        RenameFileNet(from, to, false);
        FAIL();
    } catch (const EFileTimeOutError& e) {
        ASSERT_EQ(e.FailingPathes().size(), 2);
        EXPECT_EQ(e.FailingPathes()[0].Path, from);
        EXPECT_EQ(e.FailingPathes()[0].Description, "source file path of file to be renamed");
        EXPECT_EQ(e.FailingPathes()[1].Description, "destination file path of file to be renamed");
        EXPECT_TRUE(e.Message().startsWith("Timeout while renaming file \"" + from + "\" to \"" +
                                           to + "\", last error was :"));
    }
}

// Unlike erasing, opening for reading takes a missing file as a final answer: the code comes back
// through the second argument, with no exception and no wait.
TEST_F(NetTask, ReadonlyHandleOfMissingFileStopsAtOnce) {
    uint32_t code = 0;
    EXPECT_EQ(GetReadonlyHandleNet(dir.File("none.dat"), code), INVALID_HANDLE_VALUE);
    EXPECT_EQ(code, 2u);
    // Here the folder is missing too, which Windows tells apart as error 3, path not found, from
    // error 2, file not found.
    EXPECT_EQ(GetReadonlyHandleNet(dir.File("nodir/none.dat"), code), INVALID_HANDLE_VALUE);
    EXPECT_EQ(code, 3u);
    EXPECT_EQ(clock->Slept(), 0.0);
}

TEST_F(NetTask, TransientFaultIsRetriedAway) {
    const QString path = dir.Put("a.dat", "abc");
    // Three deletes fail and the fourth goes through. With a one-second wait after each failure,
    // that makes the 3.0 seconds expected below.
    FailWinFileOperation(1, ERROR_UNEXP_NET_ERR, TWinFileOp::Delete, 3);
    EraseFileNet(path);
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_EQ(clock->Slept(), 3.0);
}

// Gives the time in full nanoseconds, so two files compare equal only if a copy carried the time
// over exactly. The file must exist.
int64_t ModifiedNs(const QString& name) {
    TWinFileInfo info;
    WinGetFileInfo(name, &info);
    return info.modifiedNs;
}

// A share that stops answering mid-read, after the open went through, costs a wait; one that
// stays lost ends in the time-out naming the file and the share.
TEST_F(NetTask, AWholeFileReadCutByALostShareIsMadeAgain) {
    const QString name = dir.Put("supplier.xml", "<Suppliers/>");
    TTestShare share(dir.Path());
    // Only the link fails here: locks reach other handles, held files may be replaced.
    share.SetLocksSeen(true);
    share.SetBusyWhileOpen(false);
    for (const int err : {ENOTCONN, EIO, ESTALE}) {
        SCOPED_TRACE(err);
        // The clock's total runs on over the three rounds, so each round is measured from its own
        // starting value.
        const double before = clock->Slept();
        share.DropLink(err, 3, TWinFileOp::Read);
        EXPECT_EQ(xmlfileio::ReadWholeFileNet(name), QByteArray("<Suppliers/>"));
        EXPECT_GE(clock->Slept() - before, 3.0);
    }
    // An infinite outage never heals by itself, so the wait can end only in the time-out. The
    // message speaks of opening although it is the reads that fail, because the open and the read
    // are retried as one operation.
    share.DropLink(ENOTCONN, std::numeric_limits<double>::infinity(), TWinFileOp::Read);
    try {
        xmlfileio::ReadWholeFileNet(name);
        ADD_FAILURE() << "read with the share gone";
    } catch (const EFileTimeOutError& e) {
        // The expected code is derived from the errno, which ties the check to the mapping rather
        // than to a fixed number.
        const uint32_t code = WinErrorFromErrno(ENOTCONN);
        EXPECT_EQ(e.Message(), "Timeout while opening file \"" + name + "\", last error was :" +
                                   SysErrorMessageOnPath(code, name));
        EXPECT_EQ(e.lastError(), code);
    }
}

TEST_F(NetTask, BackupRotationOrder) {
    const QString file = dir.Put("AUTOSAVE.XML", "v1");
    RotateBackupFiles(file);
    EXPECT_EQ(TTestFolder::Read(file + ".bak"), QByteArray("v1"));
    EXPECT_FALSE(QFile::exists(file + ".bk1"));
    // The copy takes over the modification time of its source; a fresh time would make the pair
    // look different at the next call.
    EXPECT_EQ(ModifiedNs(file + ".bak"), ModifiedNs(file));

    // Called again before the file changes, the copies move on one step per call until every
    // pair is equal; then nothing is copied (a copy would fail here).
    RotateBackupFiles(file);
    EXPECT_EQ(TTestFolder::Read(file + ".bk1"), QByteArray("v1"));
    EXPECT_FALSE(QFile::exists(file + ".bk2"));
    RotateBackupFiles(file);
    EXPECT_EQ(TTestFolder::Read(file + ".bk2"), QByteArray("v1"));
    // From here on a copy attempt would fail, so the unchanged backups afterwards show that the
    // fourth call had nothing to do. The faults must be cleared before the next rotation that
    // really copies.
    FailWinFileOperation(1, ERROR_ACCESS_DENIED, TWinFileOp::Copy, 1000);
    RotateBackupFiles(file);
    ClearWinFileFaults();

    // The product, 1.6e18, fits in 64 bits but not in 32, hence the casts. Setting the times by
    // hand keeps the versions 10 seconds apart however fast the test runs.
    const int64_t second = int64_t(1600000000) * 1000000000;
    dir.Put("AUTOSAVE.XML", "v2!");
    WinSetFileTimeByName(file, second);
    RotateBackupFiles(file);
    dir.Put("AUTOSAVE.XML", "v3!!");
    WinSetFileTimeByName(file, second + int64_t(10) * 1000000000);
    // The older step has to come first: v2 moves from .bak to .bk1 before v3 overwrites .bak. The
    // other way round v2 would be lost and .bk1 would hold v3.
    RotateBackupFiles(file);
    EXPECT_EQ(TTestFolder::Read(file + ".bak"), QByteArray("v3!!"));
    EXPECT_EQ(TTestFolder::Read(file + ".bk1"), QByteArray("v2!"));
    EXPECT_EQ(TTestFolder::Read(file + ".bk2"), QByteArray("v1"));
    // Every copy went through a temporary file that is gone again.
    EXPECT_EQ(QDir(dir.Path()).entryList(QDir::Files | QDir::Hidden).size(), 4);
}

TEST_F(NetTask, RotationClearsReadOnlyBackups) {
    const QString file = dir.Put("f.xml", "newer");
    dir.Put("f.xml.bak", "old");
    // The read-only backup is both the source of one copy and the target of the next, and its
    // attribute must block neither.
    SetFileReadOnly(file + ".bak", true);
    RotateBackupFiles(file);
    EXPECT_EQ(TTestFolder::Read(file + ".bak"), QByteArray("newer"));
    EXPECT_EQ(TTestFolder::Read(file + ".bk1"), QByteArray("old"));
}

TEST_F(NetTask, RestoreBackupTakesTheFirstThatExists) {
    const QString file = dir.Put("f.xml", "broken");
    EXPECT_FALSE(RestoreBackup(file));
    dir.Put("f.xml.bk2", "oldest");
    // A write-protected target must not stop the restore either.
    SetFileReadOnly(file, true);
    EXPECT_TRUE(RestoreBackup(file));
    EXPECT_EQ(TTestFolder::Read(file), QByteArray("oldest"));
    // The .bk2 file is still there, so this shows that the younger .bk1 is preferred and .bk2 is
    // only a fallback.
    dir.Put("f.xml.bk1", "older");
    EXPECT_TRUE(RestoreBackup(file));
    EXPECT_EQ(TTestFolder::Read(file), QByteArray("older"));
}

TEST_F(NetTask, ReadFileOfSize) {
    const QString file = dir.Put("rec.dat", "12345678");
    char buffer[16] = {};
    // Asking for 16 bytes of an 8-byte file is fine for ReadFile, which accepts a short read;
    // ReadFileOfSize refuses the same request and succeeds with 8.
    EXPECT_TRUE(ReadFile(file, 16, buffer, false));
    EXPECT_EQ(QByteArray(buffer, 8), "12345678");
    EXPECT_FALSE(ReadFileOfSize(file, 16, buffer, false));
    EXPECT_TRUE(ReadFileOfSize(file, 8, buffer, false));
    // Set up just before the one call that passes true as its last argument and so reports its
    // failure.
    TErrorReports reports;
    EXPECT_FALSE(ReadFile(dir.File("none.dat"), 8, buffer, true));
    EXPECT_EQ(reports.LastProc(), "Error reading from \"" + dir.File("none.dat") + "\". ");
    EXPECT_EQ(reports.LastText(), "ErrorCode: 2");
}

TEST_F(NetTask, ShareStream) {
    const QString file = dir.File("share.dat");
    {
        // The file does not exist yet: without OnlyOpenExisting the stream creates it.
        tNetShareFileStream writer(file, uint8_t(tNetShareFileStreamSetting::AllowRead));
        writer.WriteBytes("abc");
        // Others may read (letting the writer write), but not write themselves.
        const THandle reader =
            WinCreateFile(file, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING);
        EXPECT_NE(reader, INVALID_HANDLE_VALUE);
        // Closed before the second stream is tried, so the refusal can come only from the writer.
        WinCloseHandle(reader);
        // AllowInvalidHandle turns the refusal into an invalid handle plus LastError; without it,
        // as with the missing file below, the constructor throws.
        tNetShareFileStream refused(file, tNetShareFileStreamSetting::AllowInvalidHandle |
                                              tNetShareFileStreamSetting::AllowRead);
        EXPECT_EQ(refused.Handle(), INVALID_HANDLE_VALUE);
        EXPECT_EQ(refused.LastError(), 32);
    }
    try {
        tNetShareFileStream missing(dir.File("none.dat"),
                                    uint8_t(tNetShareFileStreamSetting::OnlyOpenExisting));
        FAIL();
    } catch (const ENetShareFileException& e) {
        EXPECT_EQ(e.ErrorCode(), 2u);
        EXPECT_EQ(e.Message(), "Cannot open file " + dir.File("none.dat") +
                                   ": The system cannot find the file specified.");
    }
}

// Two real processes: the child holds the file open, the parent tries.
class TwoProcesses : public NetTask {
protected:
    // -1 means that no child is running. The pipe ends below hold valid descriptors only while
    // there is one.
    pid_t child = -1;
    int toParent[2], toChild[2];

    // The child opens name with access/share, reports, and holds it until told to go.
    void HoldInChild(const QString& name, uint32_t access, uint32_t share) {
        // Both pipes must exist before the fork, so that parent and child share them.
        ASSERT_EQ(pipe(toParent), 0);
        ASSERT_EQ(pipe(toChild), 0);
        child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const THandle h = WinCreateFile(name, access, share, OPEN_EXISTING);
            const char ok = h != INVALID_HANDLE_VALUE ? 'y' : 'n';
            (void)!write(toParent[1], &ok, 1);
            char go;
            (void)!read(toChild[0], &go, 1);
            // Leaves without running destructors or exit handlers, so cleaning up the fixture
            // stays with the parent. The end of the process also releases the handle.
            _exit(0);
        }
        char ok = 0;
        // Blocks until the child has tried its open, so the file is surely held before the test
        // goes on.
        ASSERT_EQ(read(toParent[0], &ok, 1), 1);
        ASSERT_EQ(ok, 'y');
    }
    // May be called twice: the first call sets child back to -1, and the one from TearDown then
    // does nothing.
    void ReleaseChild() {
        if (child <= 0) return;
        // The byte is what wakes the child. Closing the pipe here would not, as the child keeps
        // its own copy of the write end.
        const char go = 'g';
        (void)!write(toChild[1], &go, 1);
        int status = 0;
        // Once the wait returns, the child's handle is gone, so a delete right afterwards cannot
        // race with it.
        waitpid(child, &status, 0);
        child = -1;
        for (int fd : {toParent[0], toParent[1], toChild[0], toChild[1]}) close(fd);
    }
    // Runs even when an assertion ended the test early, so no child stays behind blocked on its
    // pipe.
    void TearDown() override {
        ReleaseChild();
        NetTask::TearDown();
    }
};

TEST_F(TwoProcesses, WriterDeniesSecondWriterAndDelete) {
    const QString name = dir.Put("kfm.dat", "data");
    HoldInChild(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ);
    // The second writer itself grants full sharing and is still refused, because the first
    // holder's share mode counts as well and allows reading only.
    EXPECT_EQ(WinCreateFile(name, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    EXPECT_FALSE(WinDeleteFile(name));
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    // A reader that lets the writer write gets in.
    const THandle reader =
        WinCreateFile(name, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING);
    EXPECT_NE(reader, INVALID_HANDLE_VALUE);
    WinCloseHandle(reader);
    ReleaseChild();
    EXPECT_TRUE(WinDeleteFile(name));
}

TEST_F(TwoProcesses, ReadersShare) {
    const QString name = dir.Put("kfm.dat", "data");
    HoldInChild(name, GENERIC_READ, FILE_SHARE_READ);
    // Both sides ask for reading and grant reading, so neither open conflicts with the other. The
    // child is let go in TearDown.
    const THandle reader = WinCreateFile(name, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
    EXPECT_NE(reader, INVALID_HANDLE_VALUE);
    WinCloseHandle(reader);
}

TEST_F(TwoProcesses, EraseOfFileHeldOpenTimesOutAndKeepsIt) {
    // Shortens the time-out for the whole process, so it has to be reset below.
    tNetDialogTriggeringTaskConfig::SetTimeOutInterval(5.0);
    const QString name = dir.Put("kfm.dat", "data");
    HoldInChild(name, GENERIC_READ, FILE_SHARE_READ);
    try {
        EraseFileNet(name);
        // ADD_FAILURE rather than FAIL: the test must go on to the reset of the interval.
        ADD_FAILURE() << "erased a file held open";
    } catch (const EFileTimeOutError& e) {
        EXPECT_EQ(e.Message(), "Timeout while erasing file \"" + name +
                                   "\", last error was :The process cannot access the file "
                                   "because it is being used by another process.");
        EXPECT_EQ(e.lastError(), 32u);
    }
    tNetDialogTriggeringTaskConfig::ResetTimeOutInterval();
    // With attempts a second apart, the loop gives up soon after passing 5 seconds; a total near
    // 30 would mean that the shorter interval was ignored.
    EXPECT_GT(clock->Slept(), 5.0);
    EXPECT_LT(clock->Slept(), 7.0);
    EXPECT_EQ(TTestFolder::Read(name), QByteArray("data"));
}

}  // namespace
