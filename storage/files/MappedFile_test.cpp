#include "storage/files/MappedFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFileInfo>
#include <functional>
#include <limits>

#include "platform/win/WinError.h"
#include "platform/win/WinFolders.h"
#include "platform/win/WinSeams.h"
#include "platform/win/test_Share.h"
#include "platform/win/test_TempDir.h"
#include "storage/files/test_RecordFixture.h"

using namespace testrec;

namespace {

class MappedFileTest : public ::testing::Test {
protected:
    QString Path(const char* name = "recs.dat") { return fDir.File(QString::fromLatin1(name)); }
    TTestFolder fDir;
};

QByteArray ReadRec(TMappedFile& f, uint32_t n) {
    QByteArray r(int(f.RecordSize()), '\0');
    f.ReadRecordData(n, r.data());
    return r;
}

std::vector<int64_t> KeysOf(TMappedFile& f) {
    std::vector<int64_t> keys;
    for (uint32_t n = 0; n < f.NumberOfRecords(); ++n)
        keys.push_back(KeyOf(ReadRec(f, n).constData(), f.RecordSize()));
    return keys;
}

int64_t DiskSize(const QString& path) { return QFileInfo(path).size(); }

template <typename E>
QString MessageOf(const std::function<void()>& op) {
    try {
        op();
    } catch (const E& e) {
        return e.Message();
    }
    return QStringLiteral("<no exception>");
}

}  // namespace

TEST_F(MappedFileTest, ForwardViewGeometry) {
    struct Case {
        uint32_t rs, records, n;
        int64_t start, size, inView;
    } cases[] = {
        // 708-byte records: 1 MiB views from a 64 KiB boundary.
        {708, 3000, 0, 0, 1048576, 1481},
        {708, 3000, 1481, 983040, 1048576, (1048576 - 65508) / 708},
        {708, 3000, 2999, 2097152 - 65536 * 0 - 65536 * 0, 3000 * 708 - 2097152,
         (3000 * 708 - 2097152 - (2999 * 708 - 2097152)) / 708},
        // Small records.
        {50, 50000, 30000, 1441792, 1048576, (1048576 - (1500000 - 1441792)) / 50},
        // A record straddling the end of the 1 MiB span gets a view up to its end.
        {1040000, 3, 1, 983040, 1040000 - 983040 + 1040000, 1},
    };
    for (const auto& c : cases) {
        WriteFile(Path(), Range(0, c.records), c.rs);
        TMappedFile f(Path(), true, c.rs);
        f.Open();
        ASSERT_EQ(f.NumberOfRecords(), c.records);
        EXPECT_EQ(KeyOf(ReadRec(f, c.n).constData(), c.rs), c.n);
        const tViewDataRec v = f.LastView();
        EXPECT_EQ(v.fLastViewStart, c.start) << c.rs << "/" << c.n;
        EXPECT_EQ(f.ViewSize(), c.size) << c.rs << "/" << c.n;
        EXPECT_EQ(v.fLastViewNumberOfRecInView, c.inView) << c.rs << "/" << c.n;
        EXPECT_EQ(v.fLastViewFirstId, c.n);
        EXPECT_EQ(f.RecordNumber(), c.n);
        // A neighbour inside the view is served without a new view.
        if (c.inView > 1) {
            ReadRec(f, c.n + 1);
            EXPECT_EQ(f.LastView().fLastViewFirstId, c.n);
        }
    }
}

TEST_F(MappedFileTest, EveryRecordReadsBackInBothViewModes) {
    WriteFile(Path(), Range(0, 3000), 708);
    for (bool whole : {false, true}) {
        TMappedFile f(Path(), true, 708);
        f.SetCacheWholeFile(whole);
        f.Open();
        EXPECT_EQ(KeysOf(f), AsKeys(Range(0, 3000))) << whole;
        // Backwards through the file as well.
        for (int n = 2999; n >= 0; n -= 97) EXPECT_EQ(KeyOf(ReadRec(f, n).constData(), 708), n);
        const unsigned char* p = f.GetRecordPageData(1234);
        EXPECT_EQ(KeyOf(reinterpret_cast<const char*>(p), 708), 1234);
    }
}

TEST_F(MappedFileTest, MessagesOfRefusedOperations) {
    WriteFile(Path(), Range(0, 3), 16);
    const QString name = Path();
    TMappedFile ro(name, true, 16);
    ro.Open();
    QByteArray rec = Record(9, 16);
    struct Case {
        std::function<void()> op;
        QString text;
    } cases[] = {
        {[&] { ro.ReadRecordData(3, rec.data()); },
         "Cannot access entry no 3 in file " + name + ": File only has 3 entries."},
        {[&] { ro.WriteRecordData(0, rec.data()); }, "Cannot write: file is write protected."},
        {[&] { ro.AppendRecordData(rec.data()); },
         "Cannot append data to file: file is write protected."},
        {[&] { ro.InsertRecordData(0, rec.data()); },
         "Cannot insert data into file: file is write protected."},
        {[&] { ro.DeleteRecordData(0); }, "Cannot write: file is write protected."},
        {[&] { ro.SortContents(nullptr, nullptr); }, "Cannot sort: file is write protected."},
        {[&] { ro.CreateFile(); }, "Cannot create new file: file is write protected."},
        {[&] { ro.ReAssign(Path("other.dat")); }, "File \"" + name + "\" is not closed."},
        {[&] { ro.SetFileLockMode(FileLock); }, "Cannot set file lock mode : file is open."},
        {[&] { TMappedFile z(name, true, 0); }, "File \"" + name + "\" record size is zero."},
    };
    for (const auto& c : cases) EXPECT_EQ(MessageOf<EMappedFileException>(c.op), c.text);

    ro.Close();
    TMappedFile rw(name, false, 16);
    rw.Open();
    EXPECT_EQ(MessageOf<EMappedFileException>([&] { rw.SortContents(nullptr, nullptr); }),
              "Cannot sort: no compare function has been defined.");
    EXPECT_EQ(rw.NumberOfRecords(), 3u);
}

TEST_F(MappedFileTest, AMissingFileOrFolderFailsAtOnce) {
    auto clock = std::make_shared<TManualClock>();
    TScopedWinClock scoped(clock);
    // A missing folder is no lock either: nobody waits for it to appear.
    const struct {
        QString path;
        uint32_t code;
    } cases[] = {{Path("missing.dat"), 2u}, {Path("gone/KFM114.DAT"), 3u}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        TMappedFile f(c.path, true, 8);
        try {
            f.Open();
            ADD_FAILURE();
        } catch (const EFileTimeOutError& e) {
            EXPECT_EQ(e.Message(), "Error opening file " + c.path + ": The file does not exist.");
            EXPECT_EQ(e.lastError(), c.code);
            ASSERT_EQ(e.FailingPathes().size(), 2);
            EXPECT_EQ(e.FailingPathes()[0].Description, "file path to be opened");
            EXPECT_EQ(e.FailingPathes()[1].Path, QFileInfo(c.path).path());
            EXPECT_EQ(e.FailingPathes()[1].Description, "dir of the affected file");
        }
        EXPECT_EQ(clock->Slept(), 0);
        EXPECT_FALSE(f.IsOpen());
    }
}

TEST_F(MappedFileTest, HeldFileTimesOutAfterAbout31Seconds) {
    WriteFile(Path(), Range(0, 2), 8);
    THandle holder = WinCreateFile(Path(), GENERIC_READ, 0, OPEN_EXISTING);  // no sharing
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    auto clock = std::make_shared<TManualClock>();
    TScopedWinClock scoped(clock);
    int shown = 0, hidden = 0;
    tFcbNetOpenAccessMode shownMode = tFcbNetOpenAccessMode::Unspecified;
    OnShowNetWaitDialog = [&](const QString&, int32_t code, tFcbNetOpenAccessMode mode,
                              const QString&) {
        ++shown;
        shownMode = mode;
        EXPECT_EQ(code, 32);
        EXPECT_GT(clock->Seconds(), 3.0);
    };
    OnHideNetWaitDialog = [&] { ++hidden; };
    TMappedFile f(Path(), false, 8);
    // The code with its text, as Windows says it.
    EXPECT_EQ(MessageOf<EMappedFileException>([&] { f.Open(); }),
              "Timeout reached while opening file \"" + Path() +
                  "\"(32). The process cannot access the file because it is being used by "
                  "another process. ");
    OnShowNetWaitDialog = nullptr;
    OnHideNetWaitDialog = nullptr;
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(hidden, 1);
    EXPECT_EQ(shownMode, tFcbNetOpenAccessMode::Write);
    EXPECT_GT(clock->Slept(), 30.0);
    EXPECT_LT(clock->Slept(), 32.5);

    // Once the holder lets go, the next open succeeds.
    WinCloseHandle(holder);
    f.Open();
    EXPECT_EQ(f.NumberOfRecords(), 2u);
}

TEST_F(MappedFileTest, SharingViolationNamesOtherThreads) {
    WriteFile(Path(), Range(0, 1), 8);
    THandle holder = WinCreateFile(Path(), GENERIC_READ, 0, OPEN_EXISTING);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    TMappedFile f(Path(), false, 8);
    f.SetFillMMFInstancesEvent([&](QList<tMMFInfoRec>& list) {
        list.append({101, Path(), true});
        list.append({102, Path(), true});
        list.append({103, Path(), false});                             // closed
        list.append({104, Path("other.dat"), true});                   // another file
        list.append({static_cast<uint32_t>(gettid()), Path(), true});  // ourselves
    });
    const QString msg = MessageOf<EMappedFileException>([&] { f.CreateFile(); });
    EXPECT_TRUE(msg.startsWith("Cannot create file " + Path() + ": ")) << msg.toStdString();
    EXPECT_TRUE(
        msg.endsWith(". The following instance(s) may block the file: Thread #101, Thread #102."))
        << msg.toStdString();
    WinCloseHandle(holder);
}

TEST_F(MappedFileTest, AppendsKeepTheFileExactlyAsLongAsItsRecords) {
    QFile(Path()).open(QIODevice::WriteOnly);
    TMappedFile f(Path(), false, 708);
    f.Open();
    EXPECT_TRUE(f.IsOpen());
    EXPECT_EQ(f.NumberOfRecords(), 0u);
    EXPECT_EQ(f.Capacity(), 0);
    for (uint32_t k = 0; k < 10; ++k) {
        f.AppendRecordData(Record(k, 708).constData());
        EXPECT_EQ(f.Capacity(), 4194304);
        // Another program sees whole records only, never the reserve.
        EXPECT_EQ(DiskSize(Path()), int64_t(k + 1) * 708);
    }
    EXPECT_EQ(KeysOf(f), AsKeys(Range(0, 10)));
    f.Close();
    EXPECT_EQ(DiskSize(Path()), 7080);
    EXPECT_EQ(Keys(Path(), 708), AsKeys(Range(0, 10)));

    // Growth past the reserve remaps and keeps what was there.
    f.Open();
    for (uint32_t k = 10; k < 6000; ++k) f.AppendRecordData(Record(k, 708).constData());
    EXPECT_EQ(f.Capacity(), 7080 + 2 * 4194304);
    f.Close();
    EXPECT_EQ(Keys(Path(), 708), AsKeys(Range(0, 6000)));
}

TEST_F(MappedFileTest, InsertAndDeleteMoveTheTail) {
    for (bool whole : {false, true}) {
        WriteFile(Path(), Range(0, 3000), 708);  // crosses three 1 MiB views
        TMappedFile f(Path(), false, 708);
        f.SetCacheWholeFile(whole);
        f.Open();
        f.InsertRecordData(0, Record(9000, 708).constData());
        f.InsertRecordData(1500, Record(9001, 708).constData());
        f.InsertRecordData(f.NumberOfRecords(), Record(9002, 708).constData());
        std::vector<int64_t> want = AsKeys(Range(0, 3000));
        want.insert(want.begin(), 9000);
        want.insert(want.begin() + 1500, 9001);
        want.push_back(9002);
        EXPECT_EQ(KeysOf(f), want) << whole;

        f.DeleteRecordData(0);
        f.DeleteRecordData(1499);
        f.DeleteRecordData(f.NumberOfRecords() - 1);
        EXPECT_EQ(KeysOf(f), AsKeys(Range(0, 3000))) << whole;
        f.Close();
        EXPECT_EQ(Keys(Path(), 708), AsKeys(Range(0, 3000))) << whole;
        EXPECT_FALSE(QFile::exists(Path() + ".jnl"));
    }
}

// A read served from the view of an earlier read must not outlive the mapping under it.
TEST_F(MappedFileTest, ReadsAfterTheMappingMovedSeeTheFileAsItIsNow) {
    for (bool whole : {false, true}) {
        WriteFile(Path(), Range(0, 3000), 708);
        WriteFile(Path("other.dat"), Range(5000, 10), 708);
        TMappedFile f(Path(), false, 708);
        f.SetCacheWholeFile(whole);
        f.Open();
        EXPECT_EQ(KeyOf(ReadRec(f, 2990).constData(), 708), 2990);
        // Past the 4 MiB reserve: the file is mapped anew, elsewhere.
        std::vector<int64_t> want = AsKeys(Range(0, 3000));
        for (uint32_t k = 3000; k < 9000; ++k) {
            f.AppendRecordData(Record(k, 708).constData());
            want.push_back(k);
        }
        EXPECT_EQ(KeyOf(ReadRec(f, 2991).constData(), 708), 2991) << whole;
        EXPECT_EQ(KeysOf(f), want) << whole;
        // Another file under the same instance.
        f.Close();
        f.ReAssign(Path("other.dat"));
        f.Open();
        EXPECT_EQ(KeyOf(ReadRec(f, 9).constData(), 708), 5009) << whole;
        EXPECT_EQ(MessageOf<EMappedFileException>([&] { ReadRec(f, 10); }),
                  "Cannot access entry no 10 in file " + Path("other.dat") +
                      ": File only has 10 entries.");
        f.Close();
    }
}

// A change is answered as done only once the disk holds it: a write-back that fails (EIO, a
// share gone) fails the call itself where the call syncs (moves, a cut), else the Close, which
// closes the file all the same; a close that came through left every change on the disk.
TEST_F(MappedFileTest, AFailedWriteBackFailsTheChangeOrTheClose) {
    constexpr uint32_t rs = 64;
    struct Case {
        const char* name;
        std::function<void(TMappedFile&)> change;
        bool callFails;
        std::vector<int64_t> after;
    };
    std::vector<int64_t> updated = AsKeys(Range(0, 10)), appended = updated, inserted = updated,
                         deleted = updated, cut = updated;
    updated[3] = 90;
    appended.push_back(91);
    inserted.insert(inserted.begin() + 2, 92);
    deleted.erase(deleted.begin() + 2);
    cut.pop_back();
    const std::vector<Case> cases = {
        {"update", [](TMappedFile& f) { f.WriteRecordData(3, Record(90, rs).constData()); },
         false, updated},
        {"append", [](TMappedFile& f) { f.AppendRecordData(Record(91, rs).constData()); }, false,
         appended},
        {"insert at the end",
         [](TMappedFile& f) { f.InsertRecordData(10, Record(91, rs).constData()); }, false,
         appended},
        {"sort", [](TMappedFile& f) {
             f.SortContents([](const void* a, const void* b, void*) {
                 return std::memcmp(a, b, 4) > 0; }, nullptr); }, false,
         {9, 8, 7, 6, 5, 4, 3, 2, 1, 0}},
        {"resize", [](TMappedFile& f) { f.ResizeFile(9 * rs); }, false, cut},
        {"insert", [](TMappedFile& f) { f.InsertRecordData(2, Record(92, rs).constData()); },
         true, inserted},
        {"delete", [](TMappedFile& f) { f.DeleteRecordData(2); }, true, deleted},
        {"delete of the last", [](TMappedFile& f) { f.DeleteRecordData(9); }, true, cut},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const bool fails : {true, false}) {
            WriteFile(Path(), Range(0, 10), rs);
            TMappedFile f(Path(), false, rs);
            f.Open();
            std::vector<TWinFileEventKind> flushes;
            const TWinFileObserver previous = SetWinFileObserver([&](const TWinFileEvent& e) {
                if (e.kind == TWinFileEventKind::FlushFile || e.kind == TWinFileEventKind::FlushRange)
                    flushes.push_back(e.kind);
            });
            if (fails) FailWinFileOperation(1, WinErrorFromErrno(EIO), TWinFileOp::Flush, 1000);
            if (fails && c.callFails) {
                EXPECT_ANY_THROW(c.change(f));
                ClearWinFileFaults();
                f.Close();
                SetWinFileObserver(previous);
                continue;
            }
            c.change(f);
            if (c.callFails) EXPECT_FALSE(flushes.empty()) << "on the disk when it answers";
            if (fails) {
                const QString message = MessageOf<EMappedFileException>([&] { f.Close(); });
                EXPECT_TRUE(message.startsWith(QStringLiteral("Cannot write: ") + Path()))
                    << message.toStdString();
                EXPECT_TRUE(message.contains(SysErrorMessage(WinErrorFromErrno(EIO))))
                    << message.toStdString();
                EXPECT_FALSE(f.IsOpen());
                ClearWinFileFaults();
            } else {
                flushes.clear();
                f.Close();
                if (!c.callFails) EXPECT_FALSE(flushes.empty()) << "on the disk when it closes";
                EXPECT_EQ(Keys(Path(), rs), c.after);
            }
            SetWinFileObserver(previous);
        }
    }
}

TEST_F(MappedFileTest, DeletingTheOnlyRecordEmptiesTheFile) {
    WriteFile(Path(), {7}, 32);
    TMappedFile f(Path(), false, 32);
    f.Open();
    f.DeleteRecordData(0);
    EXPECT_EQ(f.NumberOfRecords(), 0u);
    EXPECT_EQ(DiskSize(Path()), 0);
    f.Close();
    EXPECT_EQ(DiskSize(Path()), 0);
}

TEST_F(MappedFileTest, SortContents) {
    std::vector<uint32_t> keys;
    for (uint32_t i = 0; i < 2000; ++i) keys.push_back((i * 7919) % 2003);
    WriteFile(Path(), keys, 708);
    TMappedFile f(Path(), false, 708);
    f.Open();
    int calls = 0;
    f.SortContents(
        [](const void* a, const void* b, void* ctx) {
            ++*static_cast<int*>(ctx);
            return *static_cast<const uint32_t*>(a) < *static_cast<const uint32_t*>(b);
        },
        &calls);
    EXPECT_GT(calls, 0);
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(KeysOf(f), AsKeys(keys));
}

TEST_F(MappedFileTest, FileCutShortByAnotherProgramRaisesInsteadOfCrashing) {
    WriteFile(Path(), Range(0, 3000), 708);
    for (bool whole : {false, true}) {
        TMappedFile f(Path(), true, 708);
        f.SetCacheWholeFile(whole);
        f.Open();
        EXPECT_EQ(KeyOf(ReadRec(f, 2000).constData(), 708), 2000);
        ASSERT_EQ(truncate(QFile::encodeName(Path()).constData(), 0), 0);
        const QString msg = MessageOf<EMappedFileException>([&] { ReadRec(f, 2001); });
        EXPECT_EQ(msg, "Cannot access entry no 2001 in file " + Path() +
                           ": The file was cut short by another program.");
        f.Close();
        f.Open();  // a fresh open sees the file as it is now
        EXPECT_EQ(f.NumberOfRecords(), 0u);
        f.Close();
        WriteFile(Path(), Range(0, 3000), 708);
    }
}

TEST_F(MappedFileTest, RecordsBeyondFourGiB) {
    const uint32_t rs = 708;
    const int64_t size = (int64_t(5) << 30) / rs * rs;  // sparse
    {
        QFile file(Path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(size));
    }
    const auto last = static_cast<uint32_t>(size / rs - 1);
    TMappedFile f(Path(), false, rs);
    f.Open();
    ASSERT_EQ(f.NumberOfRecords(), last + 1);
    f.WriteRecordData(last, Record(last, rs).constData());
    f.Close();
    QFile file(Path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    ASSERT_TRUE(file.seek(int64_t(last) * rs));
    EXPECT_EQ(file.read(rs), Record(last, rs));
}

TEST_F(MappedFileTest, ReadOnlyAndWholeFileSwitchesReopen) {
    WriteFile(Path(), Range(0, 5), 8);
    TMappedFile f(Path(), true, 8);
    f.Open();
    f.SetIsReadOnly(false);
    EXPECT_TRUE(f.IsOpen());
    f.WriteRecordData(4, Record(44, 8).constData());
    f.SetCacheWholeFile(true);
    EXPECT_EQ(KeyOf(ReadRec(f, 4).constData(), 8), 44);
    f.Close();
    EXPECT_FALSE(f.IsOpen());
    f.ReAssign(Path("new.dat"));
    EXPECT_EQ(f.Filename(), Path("new.dat"));
    EXPECT_FALSE(f.FileExists());
    f.CreateFile();
    EXPECT_TRUE(f.FileExists());
    EXPECT_EQ(f.NumberOfRecords(), 0u);
}

TEST_F(MappedFileTest, SearchesFindFirstOfEqualKeysAndMisses) {
    // Keys 0, 2, 2, 2, 4, ... (every even key once, key 2 three times), little-endian.
    std::vector<uint32_t> keys = {0, 2, 2, 2};
    for (uint32_t k = 4; k < 6000; k += 2) keys.push_back(k);
    WriteFile(Path(), keys, 708);
    const auto compare = [](const unsigned char* rec, const void* key) {
        uint32_t a;
        std::memcpy(&a, rec, 4);
        const uint32_t b = *static_cast<const uint32_t*>(key);
        return a < b ? -1 : a > b ? 1 : 0;
    };
    for (bool whole : {false, true}) {
        TMappedFile f(Path(), true, 708);
        f.SetCacheWholeFile(whole);
        f.Open();
        struct Case {
            uint32_t key;
            int64_t found;
            uint32_t lower;
        } cases[] = {{0, 0, 0}, {1, -1, 1},         {2, 1, 1},        {3, -1, 4},
                     {4, 4, 4}, {5998, 3001, 3001}, {5999, -1, 3002}, {9000, -1, 3002}};
        for (const Case& c : cases) {
            EXPECT_EQ(f.FindRecord(&c.key, compare), c.found) << c.key;
            EXPECT_EQ(f.LowerBound(&c.key, compare), c.lower) << c.key;
            // The copying search hands out the whole record of the hit, nothing on a miss.
            QByteArray hit(708, 'x');
            EXPECT_EQ(f.FindRecord(&c.key, compare, hit.data()), c.found) << c.key;
            EXPECT_EQ(hit, c.found < 0 ? QByteArray(708, 'x') : Record(c.key, 708)) << c.key;
        }
        f.Close();
    }
    WriteFile(Path(), {}, 708);
    TMappedFile empty(Path(), true, 708);
    empty.Open();
    const uint32_t key = 0;
    EXPECT_EQ(empty.FindRecord(&key, compare), -1);
}

TEST_F(MappedFileTest, SearchOverAFileCutMeanwhileRaises) {
    WriteFile(Path(), Range(0, 3000), 708);
    TMappedFile f(Path(), true, 708);
    f.Open();
    const auto compare = [&](const unsigned char* rec, const void* key) {
        uint32_t a;
        std::memcpy(&a, rec, 4);
        return int(a) - int(*static_cast<const uint32_t*>(key));
    };
    const uint32_t key = 2500;
    EXPECT_EQ(f.FindRecord(&key, compare), 2500);
    ASSERT_EQ(truncate(QFile::encodeName(Path()).constData(), 708 * 1000), 0);
    // The records beyond the cut read as zeros during the search; it is refused after it.
    const QString msg = MessageOf<EMappedFileException>([&] { f.FindRecord(&key, compare); });
    EXPECT_TRUE(msg.endsWith("The file was cut short by another program.")) << msg.toStdString();
    unsigned char rec[708];
    EXPECT_THROW(f.FindRecord(&key, compare, rec), EMappedFileException);
    // Every later search is refused as well, before it reads.
    EXPECT_THROW(f.LowerBound(&key, compare), EMappedFileException);
}

namespace {

// The wait-dialog hooks for one test: how often they were called, and the codes shown.
struct TDialogWatch {
    int shown = 0, hidden = 0;
    int32_t code = 0;
    TDialogWatch() {
        OnShowNetWaitDialog = [this](const QString&, int32_t c, tFcbNetOpenAccessMode,
                                     const QString&) {
            ++shown;
            code = c;
        };
        OnHideNetWaitDialog = [this] { ++hidden; };
    }
    ~TDialogWatch() {
        OnShowNetWaitDialog = nullptr;
        OnHideNetWaitDialog = nullptr;
    }
};

const int kLostShareErrors[] = {ENOTCONN, EIO, ESTALE, ECONNABORTED};

}  // namespace

// A share whose link drops or reconnects costs a wait: the open, and a page of the mapping the
// share failed to bring in while the file kept its size, are tried again until the link is back
// or the time-out, which names the file and the share.
TEST_F(MappedFileTest, ALostShareCostsAWaitAndItsTimeOutNamesFileAndShare) {
    WriteFile(Path(), Range(0, 3000), 708);
    const QString shareName = WinShareOfPath(Path());
    for (const int err : kLostShareErrors) {
        SCOPED_TRACE(err);
        const auto code = int32_t(WinErrorFromErrno(err));
        auto clock = std::make_shared<TManualClock>();
        TScopedWinClock scoped(clock);
        TTestShare share(fDir.Path());
        // Only the link fails here: locks reach other handles, held files may be replaced.
        share.SetLocksSeen(true);
        share.SetBusyWhileOpen(false);
        TDialogWatch dialog;
        TMappedFile f(Path(), true, 708);

        share.DropLink(err, 5);
        f.Open();
        EXPECT_EQ(f.NumberOfRecords(), 3000u);
        EXPECT_GT(clock->Slept(), 5.0);
        EXPECT_EQ(dialog.shown, 1);
        EXPECT_EQ(dialog.code, code);
        EXPECT_EQ(dialog.hidden, 1);
        f.Close();

        share.DropLink(err);
        const QString timeOut = MessageOf<EMappedFileException>([&] { f.Open(); });
        EXPECT_EQ(timeOut, QStringLiteral("Timeout reached while opening file \"%1\"(%2). %3")
                                   .arg(Path())
                                   .arg(code)
                                   .arg(SysErrorMessage(code)) +
                               " The share " + shareName + " cannot be reached.");
        EXPECT_FALSE(f.IsOpen());
    }
}

// A record's write that meets a share which cannot be reached now (an update, an append) is done
// again once it answers, under the wait dialog; one that stays down raises naming the file and
// the share, and the file keeps what it had.
TEST_F(MappedFileTest, AWriteThatMeetsALostShareWaitsForIt) {
    const QString shareName = WinShareOfPath(Path());
    struct Case {
        const char* what;
        std::function<void(TMappedFile&)> write;
        std::vector<int64_t> after;
    } cases[] = {
        {"update",
         [](TMappedFile& f) { f.WriteRecordData(1, Record(111, 708).constData()); },
         {0, 111, 2}},
        {"append",
         [](TMappedFile& f) { f.AppendRecordData(Record(999, 708).constData()); },
         {0, 1, 2, 999}},
    };
    for (const Case& c : cases)
        for (const int err : kLostShareErrors)
            for (const bool comesBack : {true, false}) {
                SCOPED_TRACE(std::string(c.what) + " errno " + std::to_string(err) +
                             (comesBack ? ", comes back" : ", stays down"));
                WriteFile(Path(), Range(0, 3), 708);
                const auto code = WinErrorFromErrno(err);
                auto clock = std::make_shared<TManualClock>();
                TScopedWinClock scoped(clock);
                TDialogWatch dialog;
                {
                    TTestShare share(fDir.Path());
                    share.SetLocksSeen(true);
                    share.SetBusyWhileOpen(false);
                    TMappedFile f(Path(), false, 708);
                    f.Open();
                    share.DropLink(err, comesBack ? 5 : std::numeric_limits<double>::infinity(),
                                   TWinFileOp::Write);
                    if (comesBack) {
                        c.write(f);
                        EXPECT_GE(clock->Slept(), 5.0);
                    } else {
                        EXPECT_EQ(
                            MessageOf<EMappedFileException>([&] { c.write(f); }),
                            (c.what[0] == 'u' ? "Cannot write: " : "Cannot append data to file ") +
                                Path() + ": " + SysErrorMessage(code) + " The share " + shareName +
                                " cannot be reached.");
                        EXPECT_GE(clock->Slept(), 30.0);
                    }
                    share.Reconnect();
                    f.Close();
                }
                EXPECT_EQ(dialog.shown, 1);
                EXPECT_EQ(dialog.hidden, 1);
                EXPECT_EQ(Keys(Path(), 708), comesBack ? c.after : AsKeys(Range(0, 3)));
            }
}

TEST_F(MappedFileTest, APageTheShareFailedToBringInIsMappedAgain) {
    WriteFile(Path(), Range(0, 3000), 708);
    const auto compare = [](const unsigned char* rec, const void* key) {
        uint32_t a;
        std::memcpy(&a, rec, 4);
        return int(a) - int(*static_cast<const uint32_t*>(key));
    };
    for (bool whole : {false, true}) {
        SCOPED_TRACE(whole);
        auto clock = std::make_shared<TManualClock>();
        TScopedWinClock scoped(clock);
        TTestShare share(fDir.Path());
        // Only the link fails here: locks reach other handles, held files may be replaced.
        share.SetLocksSeen(true);
        share.SetBusyWhileOpen(false);
        TDialogWatch dialog;
        TMappedFile f(Path(), true, 708);
        f.SetCacheWholeFile(whole);
        f.Open();

        // The link answers again at once: read again without a wait.
        TTestShare::SigbusOnMapping(f.GetRecordPageData(2000));
        EXPECT_EQ(KeyOf(ReadRec(f, 2000).constData(), 708), 2000);
        EXPECT_EQ(clock->Slept(), 0);

        // A search that meets the failed pages mid-way is done again.
        const uint32_t key = 2500;
        const unsigned char* page = f.BeginSearch()[key];
        ASSERT_TRUE(f.EndSearch(0));
        bool failed = false;
        const auto failingCompare = [&](const unsigned char* rec, const void* k) {
            if (!failed) TTestShare::SigbusOnMapping(page);
            failed = true;
            return compare(rec, k);
        };
        unsigned char rec[708];
        EXPECT_EQ(f.FindRecord(&key, failingCompare, rec), 2500);
        EXPECT_EQ(KeyOf(reinterpret_cast<const char*>(rec), 708), 2500);

        // The link reconnects within 5 s: the read waits, with the dialog.
        TTestShare::SigbusOnMapping(f.GetRecordPageData(10));
        share.DropLink(EIO, 5);
        EXPECT_EQ(KeyOf(ReadRec(f, 10).constData(), 708), 10);
        EXPECT_GE(clock->Slept(), 5.0);
        EXPECT_EQ(dialog.shown, 1);
        EXPECT_EQ(dialog.hidden, 1);

        // The link stays down: after 30 s the read names the file and the share.
        TTestShare::SigbusOnMapping(f.GetRecordPageData(11));
        share.DropLink(ENOTCONN);
        const double before = clock->Slept();
        const QString msg = MessageOf<EMappedFileException>([&] { ReadRec(f, 11); });
        EXPECT_EQ(msg, "Cannot access entry no 11 in file " + Path() + ": " +
                           SysErrorMessageOnPath(WinErrorFromErrno(ENOTCONN), Path()));
        EXPECT_GT(clock->Slept() - before, 30.0);
        share.Reconnect();
        EXPECT_EQ(KeyOf(ReadRec(f, 11).constData(), 708), 11);
    }
}

// A share that came back may have lost the handle of an open file for good (ESTALE after it
// reconnected): the file is opened again by name and the records are read on, without the
// wait, where it is the file the handle last saw settled (size and time) and nothing written
// since the last flush went with the handle; otherwise the access fails at once, naming the
// file and the share.
TEST_F(MappedFileTest, AHandleTheShareLostIsOpenedAgainByNameWhenTheFileIsTheSame) {
    const uint32_t lost = WinErrorFromErrno(ESTALE);
    const QString failure = "Cannot access entry no 2000 in file " + Path() + ": " +
                            SysErrorMessageOnPath(lost, Path());
    for (const bool readOnly : {true, false}) {
        SCOPED_TRACE(readOnly ? "reader" : "writer");
        WriteFile(Path(), Range(0, 3000), 708);
        auto clock = std::make_shared<TManualClock>();
        TScopedWinClock scoped(clock);
        TTestShare share(fDir.Path());
        TMappedFile f(Path(), readOnly, 708);
        f.Open();
        // A change the disk holds: the handle saw the file settled after it.
        if (!readOnly) f.DeleteRecordData(2999);
        share.LoseHandles();
        TTestShare::SigbusOnMapping(f.GetRecordPageData(2000));
        EXPECT_EQ(KeyOf(ReadRec(f, 2000).constData(), 708), 2000);
        EXPECT_EQ(clock->Slept(), 0);
        if (!readOnly) {
            const QByteArray changed = Record(77, 708);
            f.WriteRecordData(5, changed.constData());
        }
        f.Close();
        std::vector<int64_t> expected = AsKeys(Range(0, readOnly ? 3000 : 2999));
        if (!readOnly) expected[5] = 77;
        EXPECT_EQ(Keys(Path(), 708), expected);

        // Written since the last flush: the change went with the handle.
        // Changed by another program meanwhile: not the file the records came from.
        f.Open();
        if (readOnly) {
            QFile other(Path());
            ASSERT_TRUE(other.open(QIODevice::Append));
            other.write(Record(3000, 708));
            other.close();
        } else {
            const QByteArray changed = Record(88, 708);
            f.WriteRecordData(6, changed.constData());
        }
        share.LoseHandles();
        TTestShare::SigbusOnMapping(f.GetRecordPageData(2000));
        const double before = clock->Slept();
        EXPECT_EQ(MessageOf<EMappedFileException>([&] { ReadRec(f, 2000); }), failure);
        EXPECT_LT(clock->Slept() - before, 3.0);
        if (readOnly) {
            f.Close();
        } else {
            EXPECT_THROW(f.Close(), EMappedFileException);
        }
    }
}

// A record's write (an update or an append) through a handle the share lost for good goes
// through one opened by name, without the wait, as a page-in does; where a change written
// since the last flush went with the handle it fails at once, naming the file and the share.
TEST_F(MappedFileTest, AWriteThroughAHandleTheShareLostGoesThroughOneOpenedByName) {
    const uint32_t lost = WinErrorFromErrno(ESTALE);
    struct Case {
        const char* what;
        const char* failure;
        std::function<void(TMappedFile&, int64_t)> write;
    } cases[] = {
        {"update", "Cannot write: ",
         [](TMappedFile& f, int64_t key) {
             f.WriteRecordData(uint32_t(key % 3), Record(key, 708).constData());
         }},
        {"append", "Cannot append data to file ",
         [](TMappedFile& f, int64_t key) { f.AppendRecordData(Record(key, 708).constData()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(Path(), Range(0, 3), 708);
        auto clock = std::make_shared<TManualClock>();
        TScopedWinClock scoped(clock);
        TDialogWatch dialog;
        TTestShare share(fDir.Path());
        // Share modes reach other handles: the lost handle (and its mapping) holds none.
        share.SetLocksSeen(true);
        TMappedFile f(Path(), false, 708);
        f.Open();
        share.LoseHandles();
        c.write(f, 100);
        EXPECT_EQ(clock->Slept(), 0);
        f.Close();
        std::vector<int64_t> expected =
            c.what[0] == 'u' ? std::vector<int64_t>{0, 100, 2} : std::vector<int64_t>{0, 1, 2, 100};
        EXPECT_EQ(Keys(Path(), 708), expected);

        // The first write went with the handle before it was flushed: the second is refused.
        f.Open();
        c.write(f, 200);
        share.LoseHandles();
        EXPECT_EQ(MessageOf<EMappedFileException>([&] { c.write(f, 301); }),
                  c.failure + Path() + ": " + SysErrorMessageOnPath(lost, Path()));
        EXPECT_LT(clock->Slept(), 3.0);
        EXPECT_EQ(dialog.shown, 0);
        EXPECT_THROW(f.Close(), EMappedFileException);
    }
}
