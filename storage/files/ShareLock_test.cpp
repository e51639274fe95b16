// Writers on a share: the folder's writer lock, the probe of exclusive creates, a folder that
// can no longer be reached, and record moves on a share that refuses to rename or remove open
// files (platform/win/test_Share.h).
#include "storage/files/ShareLock.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>

#include "foundation/Basics.h"
#include "platform/win/test_Share.h"
#include "storage/files/MappedFile.h"
#include "storage/files/NetDialogTriggeringTask.h"
#include "storage/files/ObjectFCB.h"
#include "storage/files/test_RecordFixture.h"

using namespace testrec;

namespace {

struct ShareFolder : ::testing::Test {
    TTestFolder dir;
    QString folder = dir.File("stamm");
    void SetUp() override { QDir().mkpath(folder); }
    void TearDown() override {
        ForgetMasterDataFolders();
        ClearWinFileFaults();
    }
    QString File(const char* name) const { return folder + QLatin1Char('/') + QLatin1String(name); }
    QStringList Entries() const {
        return QDir(folder).entryList(QDir::Files | QDir::Dirs | QDir::Hidden |
                                      QDir::NoDotAndDotDot);
    }
    // The file in the writer lock that names its holder.
    QString Holder() const {
        return TShareWriteLock::LockFileOf(folder) + QStringLiteral("/holder");
    }
};

// A child process holds the lock: the other workstation waits out the time-out and is told who
// holds it; once the holder died, its lock is taken over.
TEST_F(ShareFolder, WriterLockExcludesOtherWorkstationsAndNamesTheHolder) {
    TTestShare share(folder);
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t holder = fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        TShareWriteLock lock(File("a.dat"));
        char b = 1;
        if (write(ready[1], &b, 1) != 1) _exit(2);
        pause();
        _exit(0);
    }
    char b = 0;
    ASSERT_EQ(read(ready[0], &b, 1), 1);
    {
        auto clock = std::make_shared<TManualClock>();
        TScopedWinClock scoped(clock);
        try {
            TShareWriteLock lock(File("b.dat"));
            ADD_FAILURE() << "two workstations hold the lock";
        } catch (const EFileTimeOutError& e) {
            EXPECT_TRUE(e.Message().contains(QStringLiteral("process %1").arg(holder)))
                << e.Message().toStdString();
            EXPECT_TRUE(e.Message().contains(QSysInfo::machineHostName()));
            EXPECT_GE(clock->Slept(), 30.0);
        }
    }
    kill(holder, SIGKILL);
    waitpid(holder, nullptr, 0);
    EXPECT_TRUE(Entries().contains(QStringLiteral("karvell-writer.lck")));
    {
        TShareWriteLock lock(File("b.dat"));
        TShareWriteLock nested(File("c.dat"));  // the process's writers share it
    }
    EXPECT_EQ(Entries(), QStringList());
}

// Waiting for another workstation's lock is a wait like every other on the share: the dialog
// after three seconds, naming the file and the holder, hidden before the wait ends, whether
// the holder lets go meanwhile or the time-out comes.
TEST_F(ShareFolder, WaitForTheWriterLockShowsTheWaitDialog) {
    const QString lock = TShareWriteLock::LockFileOf(folder);
    for (const bool holderLetsGo : {false, true}) {
        SCOPED_TRACE(holderLetsGo);
        TTestShare share(folder);
        WriteTestFile(lock, "host=elsewhere\npid=4242\ntime=2026-12-17T08:00:00\nid=x\n");
        auto clock = std::make_shared<TManualClock>();
        TScopedWinClock scoped(clock);
        struct Shown {
            double at;
            QString file, message;
            int32_t code;
            tFcbNetOpenAccessMode mode;
        };
        std::vector<Shown> shown;
        int hidden = 0;
        OnShowNetWaitDialog = [&](const QString& name, int32_t code, tFcbNetOpenAccessMode mode,
                                  const QString& message) {
            shown.push_back({clock->Seconds(), name, message, code, mode});
            if (holderLetsGo) WinDeleteFile(lock);
        };
        OnHideNetWaitDialog = [&] { ++hidden; };
        const double start = clock->Seconds();
        bool timedOut = false;
        try {
            TShareWriteLock writer(File("a.dat"));
            EXPECT_TRUE(ReadTestFile(Holder()).contains("pid=" + QByteArray::number(getpid())));
            EXPECT_EQ(hidden, 1) << "the dialog outlives the wait";
        } catch (const EFileTimeOutError& e) {
            timedOut = true;
            EXPECT_TRUE(e.Message().contains(QStringLiteral("elsewhere (process 4242")))
                << e.Message().toStdString();
        }
        OnShowNetWaitDialog = nullptr;
        OnHideNetWaitDialog = nullptr;
        EXPECT_EQ(timedOut, !holderLetsGo);
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_GT(shown[0].at - start, 3.0);
        EXPECT_LT(shown[0].at - start, 3.5);
        EXPECT_EQ(shown[0].file, File("a.dat"));
        EXPECT_EQ(shown[0].code, int32_t(ERROR_LOCK_VIOLATION));
        EXPECT_EQ(shown[0].mode, tFcbNetOpenAccessMode::Write);
        EXPECT_TRUE(shown[0].message.contains(QStringLiteral("elsewhere (process 4242")))
            << shown[0].message.toStdString();
        EXPECT_EQ(hidden, 1);
        WinDeleteFile(lock);
    }
}

// SMB refuses to remove a file that another workstation has open, if only to read who holds
// it: the holder's release waits until the lock is gone, and no one is kept out by a lock left.
TEST_F(ShareFolder, WriterLockReadByAnotherWorkstationIsRemovedOnceItLetsGo) {
    TTestShare share(folder);
    auto lock = std::make_unique<TShareWriteLock>(File("a.dat"));
    int opened[2];
    ASSERT_EQ(pipe(opened), 0);
    const pid_t reader = fork();
    ASSERT_GE(reader, 0);
    if (reader == 0) {
        const int fd = open(QFile::encodeName(Holder()).constData(), O_RDONLY);
        char b = 1;
        if (fd < 0 || write(opened[1], &b, 1) != 1) _exit(2);
        usleep(300 * 1000);
        close(fd);
        _exit(0);
    }
    char b = 0;
    ASSERT_EQ(read(opened[0], &b, 1), 1);
    lock.reset();
    EXPECT_EQ(Entries(), QStringList());
    int status = 0;
    waitpid(reader, &status, 0);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(Entries(), QStringList());
    EXPECT_FALSE(share.Refused().isEmpty());  // it was refused while read
}

// The link stalls as the lock's holder is written: the lock file, which names no one, is
// removed once the link answers again, and the writer takes the lock then; none is left.
TEST_F(ShareFolder, WriterLockWhoseHolderCouldNotBeWrittenIsNotLeftBehind) {
    auto clock = std::make_shared<TManualClock>();
    TScopedWinClock scoped(clock);
    TTestShare share(folder);
    NoteMasterDataFolder(folder);
    share.DropLink(ENOTCONN, 5, TWinFileOp::Write);
    {
        TShareWriteLock lock(File("a.dat"));
        EXPECT_TRUE(ReadTestFile(Holder()).contains("pid=" + QByteArray::number(getpid())));
    }
    EXPECT_LT(clock->Slept(), 30.0);
    EXPECT_EQ(Entries(), QStringList());
}

// smbnetfs sends an exclusive create of a name its client has not looked up as a plain one, so
// a lock file taken by one workstation is taken again by the other: two workstations taking the
// writer lock in turn never hold it at once, and leave nothing.
TEST_F(ShareFolder, WriterLockExcludesWhereTheShareCreatesFilesWithoutExclusion) {
    TTestShare share(folder);
    share.SetExclusiveCreates(false);
    EXPECT_EQ(NoteMasterDataFolder(folder).kind, TShareReadOnly::None);
    constexpr int kTurns = 30;
    const QString count = dir.File("count");
    WriteTestFile(count, "0");
    pid_t children[2];
    for (pid_t& child : children) {
        child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (int i = 0; i < kTurns; ++i) {
                TShareWriteLock lock(File("a.dat"));
                const int seen = ReadTestFile(count).toInt();
                usleep(1000);
                WriteTestFile(count, QByteArray::number(seen + 1));
            }
            _exit(0);
        }
    }
    for (const pid_t child : children) {
        int status = 0;
        waitpid(child, &status, 0);
        EXPECT_EQ(status, 0);
    }
    EXPECT_EQ(ReadTestFile(count).toInt(), 2 * kTurns);
    EXPECT_EQ(Entries(), QStringList());
}

TEST_F(ShareFolder, LocalFolderNeedsNoLockFile) {
    TShareWriteLock lock(File("a.dat"));
    EXPECT_EQ(Entries(), QStringList());
}

// Where an exclusive create shows no exclusion, the master data are read-only, with the reason.
TEST_F(ShareFolder, FolderWithoutExclusiveCreateIsReadOnly) {
    struct Case {
        uint32_t code;
        TShareReadOnly kind;
    };
    for (const Case c : {Case{ERROR_ACCESS_DENIED, TShareReadOnly::FolderNotWritable},
                         Case{ERROR_WRITE_PROTECT, TShareReadOnly::FolderNotWritable},
                         Case{ERROR_NOT_SUPPORTED, TShareReadOnly::NoExclusiveCreate}}) {
        SCOPED_TRACE(c.code);
        ForgetMasterDataFolders();
        TTestShare share(folder);
        FailWinFileOperation(1, c.code, TWinFileOp::Open, 100, QStringLiteral(".karvell-probe"));
        const TShareReadOnlyReason why = NoteMasterDataFolder(folder);
        EXPECT_EQ(why.kind, c.kind);
        EXPECT_FALSE(why.Text().isEmpty());
        EXPECT_THROW(TShareWriteLock(File("a.dat")), EMasterDataReadOnly);
        ClearWinFileFaults();
        EXPECT_EQ(Entries(), QStringList());
    }
    // A share that creates exclusively is writable.
    ForgetMasterDataFolders();
    TTestShare share(folder);
    EXPECT_EQ(NoteMasterDataFolder(folder).kind, TShareReadOnly::None);
    EXPECT_EQ(Entries(), QStringList());

    // One that cannot be reached now says nothing of its creates: it is asked again later.
    ForgetMasterDataFolders();
    share.DropLink(ENOTCONN);
    EXPECT_EQ(NoteMasterDataFolder(folder).kind, TShareReadOnly::None);
    share.Reconnect();
    ClearWinFileFaults();
    FailWinFileOperation(1, ERROR_NOT_SUPPORTED, TWinFileOp::Open, 100,
                         QStringLiteral(".karvell-probe"));
    EXPECT_EQ(MasterDataReadOnlyReason(folder).kind, TShareReadOnly::NoExclusiveCreate);
}

TEST_F(ShareFolder, UnreachableFolderMakesNothing) {
    WriteTestFile(File("supplier.xml"), "x");
    WriteTestFile(File("sub/KFM114.DAT"), "x");
    NoteMasterDataFolder(folder);
    // One file gone is one the program removed or renamed itself.
    WinDeleteFile(File("supplier.xml"));
    EXPECT_NO_THROW(TShareWriteLock(File("supplier.xml")));
    // A folder that lost all it held is not the one opened.
    QDir(File("sub")).removeRecursively();
    try {
        TShareWriteLock lock(File("supplier.xml"));
        ADD_FAILURE() << "a save made a file anew in a folder that lost what it held";
    } catch (const EMasterDataUnreachable& e) {
        EXPECT_TRUE(e.Message().contains(
            QStringLiteral("the master-data folder %1 can no longer be reached").arg(folder)))
            << e.Message().toStdString();
    }
    NoteMasterDataFolder(folder);
    EXPECT_NO_THROW(TShareWriteLock(File("new.xml")));  // a folder that held nothing
    WriteTestFile(File("sub/KFM114.DAT"), "x");
    NoteMasterDataFolder(folder);

    TTestShare share(folder);
    share.ReplaceFolderByEmpty();
    for (const char* name : {"new.xml", "sub/KFM114.DAT"}) {
        EXPECT_THROW(TShareWriteLock(File(name)), EMasterDataUnreachable) << name;
        EXPECT_THROW(CheckMasterFileReachable(File(name)), EMasterDataUnreachable) << name;
    }
    EXPECT_EQ(Entries(), QStringList());
}

struct ReportCatcher {
    QStringList reports;
    TErrorReportHook previous = SetErrorReportHook(
        [this](const QString&, const QString& text, const std::exception*) { reports << text; });
    ~ReportCatcher() { SetErrorReportHook(previous); }
};

// Inserts and deletes that move records keep a journal; on a share that refuses to rename or
// remove a file held open, they work and leave nothing beside the file.
TEST_F(ShareFolder, RecordMovesOnShareRefusingOpenFilesLeaveNoJournal) {
    constexpr uint32_t kRs = 64;
    const QString fcbFile = File("fcb.dat"), mappedFile = File("mapped.dat");
    WriteFile(fcbFile, Range(1, 20), kRs);
    WriteFile(mappedFile, Range(1, 20), kRs);
    TTestShare share(folder);
    share.SetLocksSeen(true);
    {
        tObjectFCB f(fcbFile, kRs, false);
        ASSERT_TRUE(f.Open());
        EXPECT_TRUE(f.InsertEnt(1, Record(100, kRs).constData()));
        EXPECT_TRUE(f.DeleteEnt(6));  // counts from 1, the mapped file from 0
        EXPECT_TRUE(f.Close());
    }
    {
        TMappedFile m(mappedFile, false, kRs);
        m.Open();
        m.InsertRecordData(0, Record(100, kRs).constData());
        m.DeleteRecordData(5);
        m.Close();
    }
    std::vector<int64_t> expected = AsKeys(Range(1, 20));
    expected.insert(expected.begin(), 100);
    expected.erase(expected.begin() + 5);
    EXPECT_EQ(Keys(fcbFile, kRs), expected);
    EXPECT_EQ(Keys(mappedFile, kRs), expected);
    EXPECT_EQ(Entries(), QStringList({"fcb.dat", "mapped.dat"}));
    EXPECT_TRUE(share.Refused().isEmpty()) << share.Refused().join('\n').toStdString();
}

// A share's client that answers for a while that the journal it just renamed into place is
// not there (smbnetfs keeps a "not found" it answered before): the move waits for it.
TEST_F(ShareFolder, RecordMovesWaitForAJournalTheirShareDoesNotSeeYet) {
    constexpr uint32_t kRs = 64;
    const QString fcbFile = File("fcb.dat"), mappedFile = File("mapped.dat");
    WriteFile(fcbFile, Range(1, 20), kRs);
    WriteFile(mappedFile, Range(1, 20), kRs);
    TScopedWinClock clock(std::make_shared<TManualClock>());
    TTestShare share(folder);
    share.KeepMissingNames(3);
    {
        tObjectFCB f(fcbFile, kRs, false);
        ASSERT_TRUE(f.Open());
        EXPECT_TRUE(f.InsertEnt(1, Record(100, kRs).constData()));
        EXPECT_TRUE(f.Close());
    }
    {
        TMappedFile m(mappedFile, false, kRs);
        m.Open();
        EXPECT_NO_THROW(m.InsertRecordData(0, Record(100, kRs).constData()));
        m.Close();
    }
    std::vector<int64_t> expected = AsKeys(Range(1, 20));
    expected.insert(expected.begin(), 100);
    EXPECT_EQ(Keys(fcbFile, kRs), expected);
    EXPECT_EQ(Keys(mappedFile, kRs), expected);
    EXPECT_EQ(Entries(), QStringList({"fcb.dat", "mapped.dat"}));
}

TEST_F(ShareFolder, JournalThatCannotBeRemovedIsReported) {
    constexpr uint32_t kRs = 64;
    const QString name = File("fcb.dat");
    WriteFile(name, Range(1, 20), kRs);
    ReportCatcher catcher;
    tObjectFCB f(name, kRs, false);
    ASSERT_TRUE(f.Open());
    FailWinFileOperation(1, ERROR_UNEXP_NET_ERR, TWinFileOp::Delete, 1, QStringLiteral(".jnl"));
    EXPECT_TRUE(f.InsertEnt(1, Record(100, kRs).constData()));
    ClearWinFileFaults();
    f.Close();
    ASSERT_EQ(catcher.reports.size(), 1);
    EXPECT_TRUE(catcher.reports[0].contains(QStringLiteral("fcb.dat.jnl")))
        << catcher.reports[0].toStdString();
}

}  // namespace
