/*
 * Drives tObjectFCB against real files in a temporary folder. Most tests write records with known
 * keys, run operations, and then compare two views of the file: through the object, which sees its
 * own buffered pages, and by name with Keys, which sees only what has reached the file. Trouble is
 * staged with injected faults, a second handle that holds the file, or a simulated share that
 * drops its link or loses its handles, while a manual clock makes the waits measurable without
 * spending them. The dialog callbacks, the file observer and the fault hooks are global, so a test
 * that sets one also clears it before the locals its lambda captured go away.
 */
#include "storage/files/ObjectFCB.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <functional>
#include <limits>

#include "foundation/Basics.h"
#include "foundation/test_ErrorReports.h"
#include "platform/win/WinFolders.h"
#include "platform/win/test_Share.h"
#include "platform/win/test_TempDir.h"
#include "storage/files/BufferedFileStream.h"
#include "storage/files/NetDialogTriggeringTask.h"
#include "storage/files/test_RecordFixture.h"

using namespace testrec;

namespace {

// Googletest builds a new fixture for every test, so each test has a folder of its own and can use
// the default name without meeting another test's file. Within one test, WriteFile on the same
// path starts the contents over, which the looping tests rely on.
class ObjectFCBTest : public ::testing::Test {
protected:
    QString Path(const QString& name = QStringLiteral("recs.dat")) { return fDir.File(name); }
    TTestFolder fDir;
};

// Takes the record size from the object itself. A failed read marks the test as failed but does
// not stop it: the caller then gets the buffer as ReadEnt left it, zeros if it was not touched.
QByteArray Read(tObjectFCB& f, int32_t n) {
    QByteArray r(f.FCB().rsize, '\0');
    EXPECT_TRUE(f.ReadEnt(n, r.data())) << n << " error " << f.FCB().error;
    return r;
}

// The key of record n, -2 when it cannot be read.
int64_t ReadKey(tObjectFCB& f, int32_t n) {
    // Unlike Read, this raises no test failure, so it fits operations that are expected to be
    // refused. Keys are written from unsigned numbers, so -2 cannot be mistaken for one.
    QByteArray r(f.FCB().rsize, '\0');
    return f.ReadEnt(n, r.data()) ? KeyOf(r.constData(), uint32_t(f.FCB().rsize)) : -2;
}

// GetSize opens a closed file, so the caller need not have called Open. If the open fails the
// count is -1, the loop does not run and the result is empty. The count is taken once, so the file
// must not change while this runs.
std::vector<int64_t> FcbKeysOf(tObjectFCB& f) {
    std::vector<int64_t> keys;
    const int32_t count = f.GetSize();
    for (int32_t n = 1; n <= count; ++n)
        keys.push_back(KeyOf(Read(f, n).constData(), f.FCB().rsize));
    return keys;
}

}  // namespace

// Checks how record size and requested buffer turn into a record count, a page size and a number
// of pages.
TEST_F(ObjectFCBTest, BufferAndPageGeometry) {
    struct Case {
        int32_t rsize;
        std::function<void(tObjectFCB&)> setup;
        // The rows follow from whole-number division: 708-byte records give pages of 28 and a
        // largest buffer of 45, and 45 / 28 leaves 1 page; 50-byte records give 1000 / 400 = 2
        // pages; 10-byte records give 1000 / 2000 = 0, a buffer without pages.
        int32_t bufsize, pageSize, pages;
    } cases[] = {
        {708, [](tObjectFCB&) {}, 1, 0, 0},
        {708, [](tObjectFCB& f) { f.SetMaxBuf(); }, 45, 28, 1},
        {50, [](tObjectFCB& f) { f.SetMaxBuf(); }, 1000, 400, 2},
        {10, [](tObjectFCB& f) { f.SetMaxBuf(); }, 1000, 2000, 0},  // no page fits the buffer
        {50, [](tObjectFCB& f) { f.SetBufSize(500); }, 500, 400, 1},
        {50,
         [](tObjectFCB& f) {
             // Growing first makes SetSmallBuf shrink an existing paged buffer. 81 records of 50
             // bytes are 4050 bytes, the most that fit in 4096. The page size stays at 400, but 81
             // / 400 leaves no page.
             f.SetMaxBuf();
             f.SetSmallBuf();
         },
         81, 400, 0},
        {50,
         [](tObjectFCB& f) {
             // Starts from two pages so that the row shows SetNoBuf taking the pages and the page
             // size away, down to one record.
             f.SetMaxBuf();
             f.SetNoBuf();
         },
         1, 0, 0},
        // Records above 4096 bytes keep one record of buffer.
        {5000,
         [](tObjectFCB& f) {
             f.SetMaxBuf();
             f.SetSmallBuf();
         },
         1, 0, 0},
        {30000, [](tObjectFCB& f) { f.SetMaxBuf(); }, 1, 0, 0},
    };
    for (const auto& c : cases) {
        // Three records are enough even for a buffer of 1000, because the sizes depend on the
        // record size and the request and not on how many records the file holds.
        WriteFile(Path(), Range(0, 3), uint32_t(c.rsize));
        tObjectFCB f(Path(), c.rsize, false);
        ASSERT_TRUE(f.Open());
        c.setup(f);
        EXPECT_EQ(f.FCB().Buf.bufsize, c.bufsize) << c.rsize;
        EXPECT_EQ(f.FCB().Page.PageSize, c.pageSize) << c.rsize;
        EXPECT_EQ(f.FCB().Page.max_pages, c.pages) << c.rsize;
        // There is one descriptor per page, so a geometry without pages must also leave the
        // descriptor list empty.
        EXPECT_EQ(f.FCB().Pageptr.size(), size_t(c.pages));
    }
    tObjectFCB f(Path(), 50, false);
    // A request for no records at all is refused, and the wanted size keeps its initial value of
    // 1.
    EXPECT_FALSE(f.SetBufSize(0));
    EXPECT_EQ(f.FCB().Buf.trysize, 1);
}

// With 708-byte records the largest buffer has a single page of 28 records. Touching any record
// outside that page therefore evicts it, which makes the moment of the write-back predictable.
TEST_F(ObjectFCBTest, PagesAreWrittenBackWhenEvicted) {
    WriteFile(Path(), Range(0, 100), 708);
    tObjectFCB f(Path(), 708, false);
    ASSERT_TRUE(f.Open());
    f.SetMaxBuf();
    f.SetWriteBackCache(true);
    ASSERT_TRUE(f.WriteEnt(1, Record(500, 708).constData()));
    EXPECT_EQ(Keys(Path(), 708)[0], 0);  // still only in the page
    // The object must answer from its dirty page, although the file still holds the old key 0 for
    // this record.
    EXPECT_EQ(KeyOf(Read(f, 1).constData(), 708), 500);
    EXPECT_EQ(KeyOf(Read(f, 29).constData(), 708), 28);  // evicts the page of 1 to 28
    EXPECT_EQ(Keys(Path(), 708)[0], 500);
    // Record 29 is the first of the second page: pages start at 1, 29, 57 and so on. The most
    // recently used page stands at the front of the list.
    EXPECT_EQ(f.FCB().Pageptr[0].first, 29);

    // Without the write-back cache every write reaches the file at once.
    f.SetWriteBackCache(false);
    ASSERT_TRUE(f.WriteEnt(30, Record(501, 708).constData()));
    // Record 30 is index 29 in the key list. No eviction, flush or close comes between the write
    // and this check.
    EXPECT_EQ(Keys(Path(), 708)[29], 501);
    ASSERT_TRUE(f.Close());
    // Close gives the buffer up, so a caller that wants pages after a reopen has to ask for them
    // again.
    EXPECT_EQ(f.FCB().Buf.bufsize, 0);
}

// The limits differ by operation: with 5 records, reads and deletes take 1 to 5, while an insert
// also takes 6, the place after the last record.
TEST_F(ObjectFCBTest, RecordNumbersOutOfRange) {
    WriteFile(Path(), Range(0, 5), 50);
    // Runs once without pages and once with them, since a page could otherwise hide a number
    // beyond the end of the file.
    for (bool paged : {false, true}) {
        tObjectFCB f(Path(), 50, false);
        ASSERT_TRUE(f.Open());
        if (paged) f.SetMaxBuf();
        // Filled with a recognisable record so that a refused read which still wrote into the
        // caller's buffer would be noticed.
        QByteArray buf = Record(77, 50);
        const QByteArray before = buf;
        for (int32_t n : {0, 6, -3}) {
            EXPECT_FALSE(f.ReadEnt(n, buf.data())) << n;
            EXPECT_EQ(f.FCB().error, -1);
            EXPECT_EQ(buf, before);
        }
        for (int32_t n : {7, 0, -1}) {
            EXPECT_FALSE(f.InsertEnt(n, buf.data())) << n;
            EXPECT_EQ(f.FCB().error, -1);
            // A refused insert must not change the count either.
            EXPECT_EQ(f.GetSize(), 5) << n;
        }
        EXPECT_FALSE(f.DeleteEnt(6));
        EXPECT_EQ(f.FCB().error, -1);
        EXPECT_TRUE(f.InsertEnt(6, buf.data()));  // count + 1 appends
        EXPECT_EQ(f.GetSize(), 6);
        // Puts the file back to 5 records. It is written only once, before the loop, so the second
        // round depends on this.
        EXPECT_TRUE(f.DeleteEnt(6));
    }
}

// The same edits run with one record of buffer, a small buffer without pages, the paged buffers
// and records too large for the small buffer. The result must not depend on the buffer.
TEST_F(ObjectFCBTest, InsertAndDeleteMoveTheTailWithEveryBuffer) {
    struct Case {
        int32_t rsize;
        std::function<void(tObjectFCB&)> setup;
    } cases[] = {
        {50, [](tObjectFCB&) {}},
        {50, [](tObjectFCB& f) { f.SetBufSize(7); }},
        {50, [](tObjectFCB& f) { f.SetMaxBuf(); }},
        {708, [](tObjectFCB& f) { f.SetMaxBuf(); }},
        {5000,
         [](tObjectFCB& f) {
             f.SetMaxBuf();
             f.SetSmallBuf();
         }},
    };
    for (const auto& c : cases) {
        WriteFile(Path(), Range(0, 1200), uint32_t(c.rsize));
        tObjectFCB f(Path(), c.rsize, false);
        ASSERT_TRUE(f.Open());
        c.setup(f);
        // The edits hit the front, the middle and the end. After them the file has 1203 records:
        // 9000 is record 1, 9001 is record 600 and 9002 is record 1203.
        ASSERT_TRUE(f.InsertEnt(1, Record(9000, c.rsize).constData()));
        ASSERT_TRUE(f.InsertEnt(600, Record(9001, c.rsize).constData()));
        ASSERT_TRUE(f.AddEnt(Record(9002, c.rsize).constData()));
        std::vector<int64_t> want = AsKeys(Range(0, 1200));
        want.insert(want.begin(), 9000);
        // Records count from 1 and the vector from 0, so record 600 is index 599. The insert at
        // the front has to be mirrored first, because it shifts this position.
        want.insert(want.begin() + 599, 9001);
        want.push_back(9002);
        EXPECT_EQ(FcbKeysOf(f), want) << c.rsize;
        ASSERT_TRUE(f.DeleteEnt(1));
        // Deleting record 1 moved everything down by one, so 9001, inserted as record 600, is now
        // record 599.
        ASSERT_TRUE(f.DeleteEnt(599));
        ASSERT_TRUE(f.DeleteEnt(f.GetSize()));  // the last only cuts the file
        EXPECT_EQ(FcbKeysOf(f), AsKeys(Range(0, 1200))) << c.rsize;
        ASSERT_TRUE(f.Close());
        // Checked again by name after the close, so that correct answers from the buffer cannot
        // hide a wrong file.
        EXPECT_EQ(Keys(Path(), uint32_t(c.rsize)), AsKeys(Range(0, 1200))) << c.rsize;
        // The journal belongs to a move in progress and must not outlive a completed one. If it
        // stayed, a later open could take the move for unfinished.
        EXPECT_FALSE(QFile::exists(Path() + ".jnl"));
    }
}

// A lock belongs to the handle it was taken through. If a delete rewrote the file through a new
// handle, the exclusive lock would be gone while the object still counted on it.
TEST_F(ObjectFCBTest, DeleteKeepsTheHandleAndItsLock) {
    WriteFile(Path(), Range(0, 4), 16);
    tObjectFCB f(Path(), 16, false);
    f.SetFileLockMode(FileLock);
    ASSERT_TRUE(f.Open());
    const THandle before = f.FCB().f;
    ASSERT_TRUE(f.DeleteEnt(2));
    EXPECT_EQ(f.FCB().f, before);
    auto clock = std::make_shared<TManualClock>();
    TScopedWinClock scoped(clock);
    // This second handle shares everything, so its open succeeds and only the lock can refuse it.
    THandle other =
        WinCreateFile(Path(), GENERIC_READ | GENERIC_WRITE,
                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING);
    ASSERT_NE(other, INVALID_HANDLE_VALUE);
    EXPECT_EQ(LockFileExclusive(other, false), ERROR_LOCK_VIOLATION);
    WinCloseHandle(other);
    // Record 2 carries key 1, so 0, 2 and 3 remain.
    EXPECT_EQ(Keys(Path(), 16), (std::vector<int64_t>{0, 2, 3}));
}

// In FileLock mode an open without the exclusive lock counts as no open at all. The object must
// not keep a usable handle that later calls would write through.
TEST_F(ObjectFCBTest, AWriterWithoutItsLockIsLeftClosed) {
    WriteFile(Path(), Range(0, 3), 16);
    const QByteArray before = ReadTestFile(Path());
    auto clock = std::make_shared<TManualClock>();
    TScopedWinClock scoped(clock);
    THandle holder =
        WinCreateFile(Path(), GENERIC_READ | GENERIC_WRITE,
                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING);
    ASSERT_EQ(LockFileExclusive(holder, false), 0u);
    tObjectFCB f(Path(), 16, false);
    f.SetFileLockMode(FileLock);
    EXPECT_FALSE(f.Open());
    EXPECT_EQ(f.FCB().error, int32_t(ERROR_LOCK_VIOLATION));
    EXPECT_FALSE(f.IsOpen());
    // Nothing reaches the file through the object that did not get the lock.
    const QByteArray r(16, 'x');
    // WriteEnt opens a closed file by itself, so this is a second attempt at the lock and not a
    // write through a leftover handle. It fails as long as the holder keeps the lock.
    EXPECT_FALSE(f.WriteEnt(1, r.constData()));
    EXPECT_FALSE(f.IsOpen());
    WinCloseHandle(holder);
    EXPECT_EQ(ReadTestFile(Path()), before);
    // The same object recovers without being set up again, because each operation on a closed file
    // tries the open anew.
    EXPECT_TRUE(f.WriteEnt(1, r.constData()));  // the lock is free now
    EXPECT_EQ(Read(f, 1), r);
}

// Collects the reports of a row of failing calls and compares the whole list at the end, so a
// report that is doubled, lacking or out of order fails the test.
TEST_F(ObjectFCBTest, ReportedFailuresAnswerFalse) {
    TErrorReports reports;
    const QString missing = Path("missing.dat");
    tObjectFCB f(missing, 8, false);
    f.SetReportErrors(true);
    EXPECT_FALSE(f.Open());
    EXPECT_EQ(f.FCB().lanz, -1);
    // GetSize and ReadEnt each try to open the file again. Each adds one report under its own
    // wording, without a further one for the open inside it.
    EXPECT_EQ(f.GetSize(), -1);
    QByteArray buf(8, '\0');
    EXPECT_FALSE(f.ReadEnt(1, buf.data()));

    WriteFile(Path(), Range(0, 2), 8);
    tObjectFCB ro(Path(), 8, true);
    ro.SetReportErrors(true);
    EXPECT_FALSE(ro.WriteEnt(1, buf.data()));
    EXPECT_FALSE(ro.InsertEnt(1, buf.data()));
    EXPECT_FALSE(ro.AddEnt(buf.data()));
    EXPECT_FALSE(ro.DeleteEnt(1));
    EXPECT_FALSE(ro.DeleteFCB());
    // A refusal for write protection is reported and answers False but sets no error code, so
    // callers cannot tell it from error alone.
    EXPECT_EQ(ro.FCB().error, 0);
    ASSERT_TRUE(ro.Open());
    // The file has to be open here, since that is what ReAssign reports. The new name is taken all
    // the same, and the report already carries it.
    ro.ReAssign(Path("b.dat"));

    const QString q = QStringLiteral("\"");
    const QStringList want = {
        "Cannot open " + missing,
        "Fehler beim Zugriff auf " + q + missing + q + ". (GetSize, Error Code = 2)",
        "Error reading from " + missing,
        "WriteEnt: " + q + Path() + q + " is write-protected.",
        "InsertEnt: " + q + Path() + q + " is write-protected.",
        "AddEnt: " + q + Path() + q + " is write-protected.",
        "DeleteEnt: " + q + Path() + q + " is write-protected.",
        "DeleteFCB: " + q + Path() + q + " is write-protected.",
        "ReAssign",
    };
    EXPECT_EQ(reports.procs, want);
    EXPECT_EQ(reports.texts[0], SysErrorMessage(2));
    EXPECT_EQ(reports.texts.last(), "File not closed: " + Path("b.dat"));
    EXPECT_EQ(ro.FCB().name, Path("b.dat"));
}

// Each folder name has 120 characters, within the usual limit for one path part. With the file
// name the path comes to 253 characters before the temporary folder is added, so the whole goes
// beyond 255.
TEST_F(ObjectFCBTest, LongNamesAreKeptWhole) {
    const QString folder =
        fDir.File(QString(120, QLatin1Char('d')) + "/" + QString(120, QLatin1Char('e')));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString name = folder + "/records.dat";
    tObjectFCB f(name, 8, false);
    ASSERT_TRUE(f.Create());
    ASSERT_TRUE(f.AddEnt(Record(1, 8).constData()));
    ASSERT_TRUE(f.Close());
    EXPECT_EQ(Keys(name, 8), (std::vector<int64_t>{1}));
}

TEST_F(ObjectFCBTest, BackupPicksTheDigit) {
    // The folder has a dot in its name too, so cutting at the wrong dot would put the copy
    // somewhere else.
    const QString folder = fDir.File("stamm.v2");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString name = folder + "/KFM114.DAT";
    WriteFile(name, Range(0, 3), 8);
    tObjectFCB f(name, 8, false);
    ASSERT_TRUE(f.Backup());
    EXPECT_TRUE(QFile::exists(folder + "/KFM114.$$0"));
    // Free digits are taken in rising order: 0 is there already, so these two calls make 1 and 2.
    ASSERT_TRUE(f.Backup());
    ASSERT_TRUE(f.Backup());
    EXPECT_TRUE(QFile::exists(folder + "/KFM114.$$2"));
    EXPECT_EQ(Keys(folder + "/KFM114.$$2", 8), AsKeys(Range(0, 3)));

    // All ten present: the oldest goes.
    const int64_t base = int64_t(1700000000) * 1000000000;
    for (int d = 0; d < 10; ++d) {
        const QString copy = folder + "/KFM114.$$" + QString::number(d);
        WriteFile(copy, {}, 8);
        // Digit 6 gets the earliest time and the others later ones that rise with the digit. With
        // the oldest in the middle, a choice by digit, whether first or last, would be caught.
        WinSetFileTimeByName(copy, base + int64_t(d == 6 ? 0 : 100 + d) * 1000000000 * 60);
    }
    ASSERT_TRUE(f.Backup());
    // Three records of 8 bytes make 24, while the ten prepared copies were empty. The size alone
    // tells which one was replaced.
    EXPECT_EQ(QFileInfo(folder + "/KFM114.$$6").size(), 24);
    EXPECT_EQ(QFileInfo(folder + "/KFM114.$$5").size(), 0);
}

// Record 3 exists only in a dirty page when the copy starts, so a copy taken from the file as it
// stands would carry the old key 2.
TEST_F(ObjectFCBTest, CopyToWritesDirtyPagesFirst) {
    WriteFile(Path(), Range(0, 50), 50);
    tObjectFCB f(Path(), 50, false);
    ASSERT_TRUE(f.Open());
    f.SetMaxBuf();
    f.SetWriteBackCache(true);
    ASSERT_TRUE(f.WriteEnt(3, Record(333, 50).constData()));
    ASSERT_TRUE(f.CopyTo(Path("copy.dat")));
    std::vector<int64_t> want = AsKeys(Range(0, 50));
    want[2] = 333;
    EXPECT_EQ(Keys(Path("copy.dat"), 50), want);
    // The copy must leave the caller's buffer at the size it had.
    EXPECT_EQ(f.FCB().Buf.bufsize, 1000);
}

// Waiting makes sense only for an error that can pass. A file that does not exist fails at once,
// while one that another handle holds is tried until the time-out.
TEST_F(ObjectFCBTest, OpenFileNetWaitsOnlyForHeldFiles) {
    auto clock = std::make_shared<TManualClock>();
    TScopedWinClock scoped(clock);
    tObjectFCB missing(Path("missing.dat"), 8, false);
    EXPECT_FALSE(missing.OpenFileNet(false));
    EXPECT_EQ(missing.FCB().error, 2);
    EXPECT_EQ(missing.FCB().lanz, -1);
    EXPECT_EQ(clock->Slept(), 0);

    WriteFile(Path(), Range(0, 3), 8);
    // Share mode 0 shuts out every other open, which gives the sharing violation, code 32.
    THandle holder = WinCreateFile(Path(), GENERIC_READ, 0, OPEN_EXISTING);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    TErrorReports reports;
    tObjectFCB held(Path(), 8, false);
    held.SetReportErrors(true);
    EXPECT_FALSE(held.OpenFileNet(false));
    EXPECT_EQ(held.FCB().error, 32);
    EXPECT_GE(clock->Slept(), 29.0);
    // The many attempts during the wait give one report at the end and not one each.
    ASSERT_EQ(reports.procs.size(), 1);
    EXPECT_EQ(reports.procs[0], "Cannot open (net) " + Path());
    EXPECT_EQ(reports.texts[0], SysErrorMessage(32) + " (32)");
    WinCloseHandle(holder);

    EXPECT_TRUE(held.OpenFileNet(false));
    EXPECT_EQ(held.GetSize(), 3);
    EXPECT_TRUE(held.OpenFileNet(false));  // already open: reported, then opened again
    EXPECT_EQ(reports.procs.last(), "OpenFileNet: The file " + Path() + " is already open.");
    // The second open must leave a usable object with the right count, even though it was
    // reported.
    EXPECT_EQ(held.GetSize(), 3);
    tObjectFCB created(Path("new.dat"), 8, false);
    EXPECT_TRUE(created.OpenFileNet(true));
    EXPECT_EQ(created.GetSize(), 0);
}

// A share whose link drops before or in the middle of an operation: the operation waits, with
// the wait dialog once after 3 s, and goes through once the link answers again. A link that
// stays down fails it after the time-out, the report naming the file and the share.
TEST_F(ObjectFCBTest, ALinkThatDropsCostsAWaitAndOneThatStaysDownFailsNamingTheShare) {
    constexpr int32_t rs = 50;
    const std::vector<uint32_t> keys = Range(0, 60);
    // Takes the keys by value, so every case edits its own copy and the list it starts from stays
    // as it was.
    auto with = [&](std::vector<int64_t> v, const std::function<void(std::vector<int64_t>&)>& f) {
        f(v);
        return v;
    };
    const std::vector<int64_t> same = AsKeys(keys);
    struct Case {
        const char* what;
        TWinFileOp at;  // the kind of operation the link drops at
        bool opened;    // the file is open before the link drops
        std::function<bool(tObjectFCB&)> op;
        std::vector<int64_t> after;  // the file's keys once the operation went through
    } cases[] = {
        {"open", TWinFileOp::Open, false, [](tObjectFCB& f) { return f.Open(); }, same},
        {"open (net)", TWinFileOp::Open, false, [](tObjectFCB& f) { return f.OpenFileNet(false); },
         same},
        {"read through the pages", TWinFileOp::Read, true,
         [](tObjectFCB& f) { return f.SetMaxBuf() && ReadKey(f, 45) == 44; }, same},
        {"read", TWinFileOp::Read, true, [](tObjectFCB& f) { return ReadKey(f, 2) == 1; }, same},
        {"update", TWinFileOp::Write, true,
         [](tObjectFCB& f) { return f.WriteEnt(3, Record(333, rs).constData()); },
         with(same, [](auto& v) { v[2] = 333; })},
        {"append", TWinFileOp::Write, true,
         [](tObjectFCB& f) { return f.AddEnt(Record(999, rs).constData()); },
         with(same, [](auto& v) { v.push_back(999); })},
        {"append, at the count read under the append region's lock", TWinFileOp::Size, true,
         [](tObjectFCB& f) { return f.AddEnt(Record(999, rs).constData()); },
         with(same, [](auto& v) { v.push_back(999); })},
        {"insert", TWinFileOp::Open, true,  // at the open of the move's journal
         [](tObjectFCB& f) { return f.InsertEnt(2, Record(777, rs).constData()); },
         with(same, [](auto& v) { v.insert(v.begin() + 1, 777); })},
        {"delete of the last", TWinFileOp::Truncate, true,
         [](tObjectFCB& f) { return f.DeleteEnt(60); }, with(same, [](auto& v) { v.pop_back(); })},
    };
    // Every case runs with three error codes a dropped link can show, once with the link coming
    // back and once without, on a file written anew.
    for (const Case& c : cases)
        for (const int err : {ENOTCONN, EIO, ESTALE})
            for (const bool comesBack : {true, false}) {
                SCOPED_TRACE(std::string(c.what) + " errno " + std::to_string(err) +
                             (comesBack ? ", comes back" : ", stays down"));
                WriteFile(Path(), keys, rs);
                // A new clock for each run, so that the time slept counts for this run alone.
                auto clock = std::make_shared<TManualClock>();
                TScopedWinClock scoped(clock);
                TErrorReports reports;
                int shown = 0, hidden = 0;
                OnShowNetWaitDialog = [&](const QString& name, int32_t, tFcbNetOpenAccessMode,
                                          const QString&) {
                    ++shown;
                    EXPECT_EQ(name, Path());
                };
                OnHideNetWaitDialog = [&] { ++hidden; };
                bool ok;
                // Declared outside the inner block because the object is gone by the time the
                // outcome is checked.
                uint32_t error;
                {
                    TTestShare share(fDir.Path());
                    share.SetLocksSeen(true);
                    share.SetBusyWhileOpen(false);
                    tObjectFCB f(Path(), rs, false);
                    f.SetReportErrors(true);
                    if (c.opened) {
                        ASSERT_TRUE(f.Open());
                    }
                    // Five seconds lie past the 3 s after which the dialog appears and well before
                    // the 30 s at which the operation gives up. An infinite outage forces the
                    // time-out.
                    share.DropLink(err, comesBack ? 5 : std::numeric_limits<double>::infinity(),
                                   c.at);
                    ok = c.op(f);
                    // Taken before the close, which is an operation of its own and may set another
                    // error.
                    error = uint32_t(f.FCB().error);
                    // The link must be back before the close. Otherwise a failing close would blur
                    // what is tested here, the outcome of the single operation.
                    share.Reconnect();
                    EXPECT_TRUE(f.Close());
                }
                // The callbacks refer to counters of this loop pass, so they must be cleared
                // before the pass ends.
                OnShowNetWaitDialog = nullptr;
                OnHideNetWaitDialog = nullptr;
                EXPECT_EQ(shown, 1);
                EXPECT_EQ(hidden, 1);
                if (comesBack) {
                    EXPECT_TRUE(ok);
                    EXPECT_GE(clock->Slept(), 5.0);
                    // The upper limit shows that the operation went on soon after the link
                    // returned and did not sit out the full time.
                    EXPECT_LT(clock->Slept(), 10.0);
                    EXPECT_EQ(Keys(Path(), rs), c.after);
                    EXPECT_EQ(reports.Count(), 0) << reports.LastProc().toStdString();
                    continue;
                }
                EXPECT_FALSE(ok);
                EXPECT_EQ(error, WinErrorFromErrno(err));
                EXPECT_GE(clock->Slept(), 30.0);
                // An operation that gave up must leave the old records in place, with no half-done
                // append or insert.
                EXPECT_EQ(Keys(Path(), rs), same);
                ASSERT_GE(reports.Count(), 1);
                const QString said = reports.procs[0] + ' ' + reports.texts[0];
                EXPECT_TRUE(said.contains(Path())) << said.toStdString();
                EXPECT_TRUE(said.contains(SysErrorMessageOnPath(error, Path())))
                    << said.toStdString();
                // Only an open that waited says that it timed out. The insert case also drops the
                // link at an open, but that one is the journal's, with the record file already
                // open, so it is left out.
                if (c.at == TWinFileOp::Open && !c.opened) {
                    EXPECT_TRUE(
                        said.contains("Timeout reached while opening file \"" + Path() + "\""))
                        << said.toStdString();
                }
            }
}

// A share that came back may have lost the handles open on it for good (ESTALE after it
// reconnected), as in the mapped mode: the file is opened again by name, as it was opened, and
// the operation goes on without the wait where it is the file the handle last saw settled
// (size and time at the open or the last flush) and nothing written since the last flush went
// with the handle; otherwise it fails at once, naming the file and the share, and a close
// that cannot write through what was written says so.
TEST_F(ObjectFCBTest, AHandleTheShareLostIsOpenedAgainByNameWhenTheFileIsTheSame) {
    constexpr int32_t rs = 50;
    const std::vector<uint32_t> keys = Range(0, 60);
    const std::vector<int64_t> same = AsKeys(keys);
    auto with = [&](const std::function<void(std::vector<int64_t>&)>& f) {
        std::vector<int64_t> v = same;
        f(v);
        return v;
    };
    struct Case {
        const char* what;
        std::function<bool(tObjectFCB&)> op;
        std::vector<int64_t> after;
    } cases[] = {
        {"read", [](tObjectFCB& f) { return ReadKey(f, 2) == 1; }, same},
        {"read through the pages", [](tObjectFCB& f) { return f.SetMaxBuf() && ReadKey(f, 45) == 44; },
         same},
        {"update", [](tObjectFCB& f) { return f.WriteEnt(3, Record(333, rs).constData()); },
         with([](auto& v) { v[2] = 333; })},
        {"append", [](tObjectFCB& f) { return f.AddEnt(Record(999, rs).constData()); },
         with([](auto& v) { v.push_back(999); })},
        {"insert", [](tObjectFCB& f) { return f.InsertEnt(2, Record(777, rs).constData()); },
         with([](auto& v) { v.insert(v.begin() + 1, 777); })},
        {"delete", [](tObjectFCB& f) { return f.DeleteEnt(5); },
         with([](auto& v) { v.erase(v.begin() + 4); })},
    };
    const uint32_t lost = WinErrorFromErrno(ESTALE);
    for (const Case& c : cases)
        for (const int how : {0, 1, 2}) {  // Open, OpenFileNet, Open in lock mode
            SCOPED_TRACE(std::string(c.what) + (how == 0   ? ", open"
                                                : how == 1 ? ", open (net)"
                                                           : ", open in lock mode"));
            // The lock mode has to be set before the open, since Open is what takes the lock. The
            // replacement handle must be opened in the same way as the lost one.
            const auto open = [&](tObjectFCB& f) {
                if (how == 2) f.SetFileLockMode(FileLock);
                return how == 1 ? f.OpenFileNet(false) : f.Open();
            };
            WriteFile(Path(), keys, rs);
            auto clock = std::make_shared<TManualClock>();
            TScopedWinClock scoped(clock);
            TErrorReports reports;
            int shown = 0;
            OnShowNetWaitDialog = [&](const QString&, int32_t, tFcbNetOpenAccessMode,
                                      const QString&) { ++shown; };
            TTestShare share(fDir.Path());
            share.SetLocksSeen(true);  // the lost handle's share mode and locks hold nothing
            {
                tObjectFCB f(Path(), rs, false);
                f.SetReportErrors(true);
                ASSERT_TRUE(open(f));
                // The handle goes between the open and the operation, with nothing written yet, so
                // the file by name still matches the size and time noted at the open.
                share.LoseHandles();
                EXPECT_TRUE(c.op(f));
                EXPECT_TRUE(f.Close());
            }
            // Replacing the handle is no wait for the share, so not one pause is allowed.
            EXPECT_EQ(clock->Slept(), 0);
            EXPECT_EQ(reports.Count(), 0) << reports.LastProc().toStdString();
            EXPECT_EQ(Keys(Path(), rs), c.after);

            // A record written since the last flush went with the handle: refused at once.
            WriteFile(Path(), keys, rs);
            {
                tObjectFCB f(Path(), rs, false);
                f.SetReportErrors(true);
                ASSERT_TRUE(open(f));
                // The write succeeds but is not flushed. From here on nobody can tell whether the
                // record survived the loss, so the object must not go on as if it had.
                ASSERT_TRUE(f.WriteEnt(60, Record(600, rs).constData()));
                share.LoseHandles();
                EXPECT_FALSE(c.op(f));
                EXPECT_EQ(uint32_t(f.FCB().error), lost);
                ASSERT_GE(reports.Count(), 1);
                const QString said = reports.procs[0] + ' ' + reports.texts[0];
                EXPECT_TRUE(said.contains(Path())) << said.toStdString();
                EXPECT_TRUE(said.contains(SysErrorMessageOnPath(lost, Path())))
                    << said.toStdString();
                // The close owes the disk this record and can no longer deliver it, so it has to
                // fail as well.
                EXPECT_FALSE(f.Close());
            }
            // Less than the 3 s after which the dialog would show: the refusal comes without the
            // wait for the share.
            EXPECT_LT(clock->Slept(), 3.0);
            EXPECT_EQ(shown, 0);
            OnShowNetWaitDialog = nullptr;
        }

    // A reader's file that another program changed meanwhile is not the one its records came
    // from.
    WriteFile(Path(), keys, rs);
    auto clock = std::make_shared<TManualClock>();
    TScopedWinClock scoped(clock);
    TErrorReports reports;
    TTestShare share(fDir.Path());
    tObjectFCB f(Path(), rs, true);
    f.SetReportErrors(true);
    ASSERT_TRUE(f.Open());
    // The appended record takes the file from 3000 to 3050 bytes, so it no longer matches what was
    // noted at the open.
    QFile other(Path());
    ASSERT_TRUE(other.open(QIODevice::Append));
    other.write(Record(60, rs));
    other.close();
    share.LoseHandles();
    EXPECT_EQ(ReadKey(f, 2), -2);
    EXPECT_EQ(uint32_t(f.FCB().error), lost);
    EXPECT_LT(clock->Slept(), 3.0);
    // A reader has nothing to write through, so its close succeeds although its handle is lost.
    EXPECT_TRUE(f.Close());
}

// A file just made or emptied holds nothing that a handle the share lost could take with it:
// the file is opened again by name and written on without the wait, and the close puts it on the
// disk, written or not.
TEST_F(ObjectFCBTest, AFileJustMadeIsOpenedAgainWhenTheShareLostItsHandle) {
    constexpr int32_t rs = 50;
    for (const bool net : {false, true}) {
        SCOPED_TRACE(net ? "open (net), creating" : "create");
        const auto make = [&](tObjectFCB& f) { return net ? f.OpenFileNet(true) : f.Create(); };
        // Three old records are there first. If creating did not empty the file, or the reopen
        // brought them back, they would show beside key 7.
        WriteFile(Path(), Range(0, 3), rs);
        auto clock = std::make_shared<TManualClock>();
        TScopedWinClock scoped(clock);
        TErrorReports reports;
        TTestShare share(fDir.Path());
        share.SetLocksSeen(true);
        {
            tObjectFCB f(Path(), rs, false);
            f.SetReportErrors(true);
            ASSERT_TRUE(make(f));
            // Lost before any record is written, so only the emptying itself is still unflushed.
            share.LoseHandles();
            EXPECT_TRUE(f.AddEnt(Record(7, rs).constData()));
            EXPECT_TRUE(f.Close());
        }
        EXPECT_EQ(Keys(Path(), rs), std::vector<int64_t>{7});
        EXPECT_EQ(clock->Slept(), 0);
        EXPECT_EQ(reports.Count(), 0) << reports.LastProc().toStdString();

        int flushes = 0;
        SetWinFileObserver(
            [&](const TWinFileEvent& e) { flushes += e.kind == TWinFileEventKind::FlushFile; });
        {
            tObjectFCB f(Path(), rs, false);
            ASSERT_TRUE(make(f));
            // Nothing was written here, yet one flush is expected: making or emptying a file is a
            // change that the close has to put on the disk.
            EXPECT_TRUE(f.Close());
        }
        SetWinFileObserver(nullptr);
        EXPECT_EQ(flushes, 1);
        EXPECT_TRUE(Keys(Path(), rs).empty());
    }
}

// A change of the buffer writes its dirty pages back first: one that cannot be written fails the
// change, reported with the file and the error, and stays in the buffer to be written once the
// file takes it; a copy is not made without it.
TEST_F(ObjectFCBTest, ABufferChangeThatCannotWriteBackFailsAndKeepsThePage) {
    constexpr int32_t rs = 50;  // two pages of 400 records in the largest buffer
    // CopyTo stands among the buffer changes because it too has to write the dirty pages back
    // first.
    const std::pair<const char*, std::function<bool(tObjectFCB&)>> changes[] = {
        {"SetMaxBuf", [](tObjectFCB& f) { return f.SetMaxBuf(); }},
        {"SetSmallBuf", [](tObjectFCB& f) { return f.SetSmallBuf(); }},
        {"SetNoBuf", [](tObjectFCB& f) { return f.SetNoBuf(); }},
        {"SetBufSize", [](tObjectFCB& f) { return f.SetBufSize(5); }},
        {"CopyTo", [this](tObjectFCB& f) { return f.CopyTo(Path("copy.dat")); }},
    };
    std::vector<int64_t> after = AsKeys(Range(0, 100));
    after[2] = 333;
    for (const auto& [what, change] : changes) {
        SCOPED_TRACE(what);
        WriteFile(Path(), Range(0, 100), rs);
        TErrorReports reports;
        tObjectFCB f(Path(), rs, false);
        f.SetReportErrors(true);
        ASSERT_TRUE(f.Open());
        ASSERT_TRUE(f.SetMaxBuf());
        f.SetWriteBackCache(true);
        // With write-back on, record 3 now exists only in the first page, which is what the next
        // change has to write out.
        ASSERT_TRUE(f.WriteEnt(3, Record(333, rs).constData()));
        // Armed only now, so that the write-back inside the change is the write that meets the
        // full disk.
        FailWinFileOperation(1, ERROR_DISK_FULL, TWinFileOp::Write);
        EXPECT_FALSE(change(f));
        // The fault must be gone before the close below, which writes the kept page once more and
        // is expected to succeed.
        ClearWinFileFaults();
        EXPECT_EQ(f.FCB().error, int32_t(ERROR_DISK_FULL));
        ASSERT_EQ(reports.Count(), 1);
        const QString said = reports.procs[0] + ' ' + reports.texts[0];
        EXPECT_TRUE(said.contains(Path())) << said.toStdString();
        EXPECT_TRUE(said.contains(SysErrorMessage(ERROR_DISK_FULL))) << said.toStdString();
        EXPECT_FALSE(QFile::exists(Path("copy.dat")));
        // The file never got this record, so the answer can come only from the page that was kept.
        EXPECT_EQ(ReadKey(f, 3), 333);
        EXPECT_TRUE(f.Close());
        EXPECT_EQ(Keys(Path(), rs), after);
    }
}

// Close writes what was written through to the disk: a flush that fails fails the close (and a
// writer's switch to reading, which closes), and is never done again (one that failed may have
// dropped what it was to write).
TEST_F(ObjectFCBTest, CloseFailsWhenWhatWasWrittenCannotReachTheDisk) {
    WriteFile(Path(), Range(0, 3), 8);
    for (const bool paged : {false, true})
        for (const bool switching : {false, true}) {
            SCOPED_TRACE(std::string(paged ? "paged" : "unpaged") + (switching ? ", SetRO" : ""));
            tObjectFCB f(Path(), 8, false);
            ASSERT_TRUE(f.Open());
            if (paged) {
                f.SetMaxBuf();
                f.SetWriteBackCache(true);
            }
            ASSERT_TRUE(f.WriteEnt(2, Record(22, 8).constData()));
            int flushes = 0;
            // Answers 0 for everything except a flush, so the write-back of the pages goes through
            // and the flush alone fails.
            SetWinFaultHook([&](TWinFileOp op, const QString&) {
                if (op != TWinFileOp::Flush) return uint32_t(0);
                ++flushes;
                return WinErrorFromErrno(EIO);
            });
            EXPECT_FALSE(switching ? f.SetRO(true) : f.Close());
            ClearWinFileFaults();
            // One attempt only, although EIO is among the errors that other operations wait out
            // and try again.
            EXPECT_EQ(flushes, 1);
            if (!switching) {
                EXPECT_EQ(f.FCB().error, int32_t(WinErrorFromErrno(EIO)));
                // The object is closed in spite of the failure, so the answer of this one call is
                // the only notice a caller gets.
                EXPECT_FALSE(f.IsOpen());
            }
        }
    // Nothing written: nothing to flush.
    tObjectFCB reader(Path(), 8, false);
    ASSERT_TRUE(reader.Open());
    Read(reader, 1);
    // A flush is now set to fail, so a close that succeeds shows that none was attempted.
    FailWinFileOperation(1, WinErrorFromErrno(EIO), TWinFileOp::Flush, 100);
    EXPECT_TRUE(reader.Close());
    ClearWinFileFaults();
}

TEST_F(ObjectFCBTest, RecordsBeyondFourGiB) {
    const int32_t rs = 708;
    // 5 GiB rounded down to whole records: 7582922 records of 708 bytes. The record number fits 32
    // bits, but the byte offsets near the end do not.
    const int64_t size = (int64_t(5) << 30) / rs * rs;
    {
        QFile file(Path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Sets the length without writing any records, so the test does not have to produce 5 GiB
        // of data.
        ASSERT_TRUE(file.resize(size));
    }
    tObjectFCB f(Path(), rs, false);
    ASSERT_TRUE(f.Open());
    const auto last = int32_t(size / rs);
    EXPECT_EQ(f.GetSize(), last);
    ASSERT_TRUE(f.WriteEnt(last, Record(uint32_t(last), rs).constData()));
    EXPECT_EQ(KeyOf(Read(f, last).constData(), rs), last);
    f.SetMaxBuf();
    // The same record once more through the pages, which work out their file offset separately
    // from the single-record read.
    EXPECT_EQ(KeyOf(Read(f, last).constData(), rs), last);
    ASSERT_TRUE(f.Close());
    QFile file(Path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The check goes past the object on purpose: an offset cut to 32 bits in both its write and
    // its read would agree with itself. The product is formed in 64 bits for the same reason.
    ASSERT_TRUE(file.seek(int64_t(last - 1) * rs));
    EXPECT_EQ(file.read(rs), Record(uint32_t(last), rs));
}

// Switching a reader to writing needs a new handle with more access, so the object closes and
// opens again, and a file that was open stays open.
TEST_F(ObjectFCBTest, SetROReopensAndDeleteFCBRemoves) {
    WriteFile(Path(), Range(0, 2), 8);
    tObjectFCB f(Path(), 8, true);
    ASSERT_TRUE(f.Open());
    EXPECT_TRUE(f.SetRO(true));
    ASSERT_TRUE(f.SetRO(false));
    EXPECT_TRUE(f.IsOpen());
    EXPECT_FALSE(f.IsReadOnly());
    ASSERT_TRUE(f.WriteEnt(2, Record(20, 8).constData()));
    EXPECT_TRUE(f.FileExists());
    // The file is still open here, so DeleteFCB has to close it as well as remove it.
    ASSERT_TRUE(f.DeleteFCB());
    EXPECT_FALSE(QFile::exists(Path()));
    EXPECT_FALSE(f.IsOpen());
}

// Two programs that share a file append and insert at once: every record lands once and
// whole, and every call that answered True has its record in the file.
TEST_F(ObjectFCBTest, SharingWritersAppendAtTheRealEnd) {
    constexpr uint32_t kRs = 708;
    constexpr int kEach = 300;
    const QString path = Path();
    WriteFile(path, {}, kRs);
    // Each child sends a byte through the first pipe once its file is open. The second carries no
    // data: closing its write end is the start signal.
    int ready[2], go[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(go), 0);
    pid_t children[2];
    for (int c = 0; c < 2; ++c) {
        children[c] = fork();
        ASSERT_GE(children[c], 0);
        if (children[c] == 0) {
            close(ready[0]);
            // A child must drop its copy of the write end. While any copy is open, the read below
            // would not see the end of the pipe and would wait for ever.
            close(go[1]);
            // Created after the fork, so each child has a handle of its own, as two separate
            // programs would.
            tObjectFCB f(path, kRs, false);
            // Leaves with _exit so that the child does not run the parent's cleanup, which
            // includes the fixture and its folder. Code 2 stands for a failed setup, 3 for a
            // refused record and 4 for a failed close.
            if (!f.Open()) _exit(2);
            char b = 0;
            if (write(ready[1], &b, 1) != 1 || read(go[0], &b, 1) != 0) _exit(2);
            for (int i = 0; i < kEach; ++i) {
                // Child 0 writes keys 0 to 299 and child 1 keys 1000 to 1299. The ranges do not
                // overlap, so each key tells its writer.
                const QByteArray r = Record(uint32_t(c * 1000 + i), kRs);
                // Every tenth goes to the front, which moves the other writer's records.
                const bool ok =
                    i % 10 == 9 ? f.InsertEnt(1, r.constData()) : f.AddEnt(r.constData());
                if (!ok) _exit(3);
            }
            _exit(f.Close() ? 0 : 4);
        }
    }
    // Without this copy closed, the reads below would hang if both children died before reporting;
    // now they see the end of the pipe.
    close(ready[1]);
    close(go[0]);
    char b;
    for (int c = 0; c < 2; ++c) ASSERT_EQ(read(ready[0], &b, 1), 1);
    close(go[1]);  // both start together
    for (pid_t child : children) {
        int status = 0;
        waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    close(ready[0]);
    tObjectFCB f(path, kRs, true);
    std::vector<int64_t> keys = FcbKeysOf(f);
    // The order depends on how the two writers interleave, so only the set is compared. A lost
    // record, or one that is there twice, still makes the lists differ.
    std::sort(keys.begin(), keys.end());
    std::vector<int64_t> expected;
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < kEach; ++i) expected.push_back(c * 1000 + i);
    EXPECT_EQ(keys, expected);
}
