#include "storage/files/RecordJournal.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <cstring>
#include <functional>
#include <stdexcept>

#include "foundation/test_ErrorReports.h"
#include "platform/win/WinFile.h"
#include "platform/win/test_TempDir.h"
#include "storage/files/MappedFile.h"
#include "storage/files/ObjectFCB.h"
#include "storage/files/test_RecordFixture.h"

namespace {

#pragma pack(push, 1)
struct JournalHeader {
    char magic[4];
    uint32_t version, op, rsize;
    int64_t n, count, tailBytes;
};
#pragma pack(pop)

// A journal whose header numbers were damaged is no journal: the data stays as it is.
TEST(RecordJournal, DamagedHeaderNumbersLeaveTheDataAlone) {
    TTestFolder dir;
    const QString data = dir.File("parts.dat");
    const QByteArray records(3 * 16, 'r');
    {
        QFile f(data);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(records);
    }
    struct {
        uint32_t op, rsize;
        int64_t n, count, tailBytes;
    } cases[] = {
        {1, 0xFFFFFFFFu, 0, int64_t(1) << 40, 0},   // tail length overflows
        {2, 0x80000000u, 1, int64_t(1) << 40, -1},  // negative tail
        {1, 16, 0, 3, 3 * 16 + 1},                  // tail does not match the count
        {7, 16, 0, 3, 3 * 16},                      // unknown operation
    };
    for (const auto& c : cases) {
        JournalHeader hd{{'K', 'V', 'R', 'J'}, 1, c.op, c.rsize, c.n, c.count, c.tailBytes};
        QFile j(detail::RecordJournalName(data));
        ASSERT_TRUE(j.open(QIODevice::WriteOnly));
        j.write(reinterpret_cast<const char*>(&hd), sizeof hd);
        j.write(QByteArray(64, 'j'));
        j.close();
        THandle h = WinCreateFile(data, GENERIC_READ | GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING);
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        EXPECT_EQ(detail::RecoverRecordJournal(data, h), 0u);
        WinCloseHandle(h);
        QFile f(data);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), records);
        EXPECT_FALSE(QFile::exists(detail::RecordJournalName(data)));
    }
}

// An insert stopped in any chunk of its move, before the chunk moved (its records half
// overwritten, as by a program dying inside the move) or after it, is completed by the next
// writer, and the journal goes; inserts that end keep no journal once the file closes.
struct StopAt {
    static inline int64_t chunk = 0;  // stop in this chunk of the move, counted from the end
    static inline bool moved = false;
    static inline int64_t seen = 0;
    static void Probe(unsigned char* base, int64_t first, int64_t records, bool afterMove) {
        if (afterMove != moved || seen++ != chunk) return;
        if (!afterMove) std::memset(base + (first + 1) * 16, 0xEE, size_t(records * 16) / 2);
        throw std::runtime_error("stopped");
    }
};

TEST(RecordJournal, InsertStoppedInAnyChunkIsCompletedOnOpen) {
    using namespace testrec;
    TTestFolder dir;
    const QString data = dir.File("parts.dat");
    constexpr uint32_t rs = 16;
    detail::SetRecordMoveChunkBytes(3 * rs);
    detail::SetRecordMoveProbe(&StopAt::Probe);
    // Inserting at 1 into 10 records moves 9 records in chunks of 3, 3 and 3; at 8, one of 2.
    for (const int64_t n : {1, 8})
        for (int64_t chunk = 0; chunk < (n == 1 ? 3 : 1); ++chunk)
            for (const bool moved : {false, true}) {
                SCOPED_TRACE(testing::Message() << n << " " << chunk << " " << moved);
                WriteFile(data, Range(0, 10), rs);
                std::vector<int64_t> after = AsKeys(Range(0, 10));
                after.insert(after.begin() + n, 77);
                StopAt::chunk = chunk;
                StopAt::moved = moved;
                StopAt::seen = 0;
                {
                    TMappedFile f(data, false, rs);
                    f.Open();
                    EXPECT_THROW(f.InsertRecordData(uint32_t(n), Record(77, rs).constData()),
                                 std::runtime_error);
                }
                EXPECT_TRUE(QFile::exists(detail::RecordJournalName(data)));
                {
                    TMappedFile f(data, false, rs);
                    f.Open();
                    EXPECT_EQ(f.NumberOfRecords(), 11u);
                }
                EXPECT_EQ(Keys(data, rs), after);
                EXPECT_FALSE(QFile::exists(detail::RecordJournalName(data)));
            }
    detail::SetRecordMoveProbe(nullptr);
    // Several inserts through one open file, then a delete and an insert again.
    WriteFile(data, Range(0, 10), rs);
    std::vector<int64_t> want = AsKeys(Range(0, 10));
    {
        TMappedFile f(data, false, rs);
        f.Open();
        for (uint32_t k : {50u, 51u, 52u}) {
            f.InsertRecordData(k % 7, Record(k, rs).constData());
            want.insert(want.begin() + k % 7, k);
        }
        f.DeleteRecordData(0);
        want.erase(want.begin());
        f.InsertRecordData(4, Record(53, rs).constData());
        want.insert(want.begin() + 4, 53);
        EXPECT_TRUE(QFile::exists(detail::RecordJournalName(data)));
    }
    EXPECT_EQ(Keys(data, rs), want);
    EXPECT_FALSE(QFile::exists(detail::RecordJournalName(data)));
    detail::SetRecordMoveChunkBytes(detail::kRecordMoveChunkBytes);
}

// ---- what a writer that died in the middle of a move leaves --------------------------------

constexpr uint32_t kSmallRs = 16;

// An insert of 77 at 1 into the records 0..count-1, stopped in the second chunk of its move
// (chunks of 3 records) after it moved: the file grown, the records above moved.
void StopInsertAfterAMove(const QString& data, uint32_t count) {
    using namespace testrec;
    WriteFile(data, Range(0, count), kSmallRs);
    detail::SetRecordMoveChunkBytes(3 * kSmallRs);
    StopAt::chunk = 1;
    StopAt::moved = true;
    StopAt::seen = 0;
    detail::SetRecordMoveProbe(&StopAt::Probe);
    {
        TMappedFile f(data, false, kSmallRs);
        f.Open();
        EXPECT_THROW(f.InsertRecordData(1, Record(77, kSmallRs).constData()), std::runtime_error);
    }
    detail::SetRecordMoveProbe(nullptr);
    detail::SetRecordMoveChunkBytes(detail::kRecordMoveChunkBytes);
}

// The same insert stopped once the file grew, before anything moved.
void StopInsertBeforeAMove(const QString& data, uint32_t count) {
    using namespace testrec;
    WriteFile(data, Range(0, count), kSmallRs);
    const QByteArray before = ReadTestFile(data);
    THandle h = WinCreateFile(data, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, OPEN_EXISTING);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    {
        detail::TInsertJournal j;
        ASSERT_EQ(j.Open(data, h, kSmallRs), 0u);
        j.Begin(1, count, Record(77, kSmallRs).constData(),
                reinterpret_cast<const unsigned char*>(before.constData()));
        ASSERT_EQ(detail::WriteAt(h, int64_t(count) * kSmallRs, before.right(kSmallRs).constData(),
                                  kSmallRs),
                  0u);
    }
    WinCloseHandle(h);
}

// A delete of record 2 stopped half-way through its move (journal of its tail).
void StopDeleteHalfWay(const QString& data, uint32_t count) {
    using namespace testrec;
    WriteFile(data, Range(0, count), kSmallRs);
    THandle h = WinCreateFile(data, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, OPEN_EXISTING);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    {
        detail::TRecordJournal j;
        ASSERT_EQ(j.Begin(data, h, 2, count, kSmallRs, nullptr), 0u);
        for (uint32_t k = 3; k < count / 2; ++k)
            ASSERT_EQ(detail::WriteAt(h, int64_t(k - 1) * kSmallRs, Record(k, kSmallRs).constData(),
                                      kSmallRs),
                      0u);
    }
    WinCloseHandle(h);
}

struct TLeftMove {
    const char* name;
    std::function<void(const QString&, uint32_t)> stop;
    std::vector<int64_t> readAround;  // what a reader that may not write reads (count 10)
    std::vector<int64_t> completed;
};

std::vector<TLeftMove> LeftMoves() {
    std::vector<int64_t> inserted{0, 77, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    std::vector<int64_t> before{0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    std::vector<int64_t> deleted{0, 1, 3, 4, 5, 6, 7, 8, 9};
    return {{"insert stopped after a move", StopInsertAfterAMove, inserted, inserted},
            {"insert stopped before a move", StopInsertBeforeAMove, before, inserted},
            {"delete stopped half-way", StopDeleteHalfWay, deleted, deleted}};
}

std::vector<int64_t> ReadAsReader(const QString& data) {
    TMappedFile f(data, true, kSmallRs);
    f.Open();
    std::vector<int64_t> keys;
    QByteArray r(kSmallRs, '\0');
    for (uint32_t n = 0; n < f.NumberOfRecords(); ++n) {
        f.ReadRecordData(n, r.data());
        keys.push_back(testrec::KeyOf(r.constData(), kSmallRs));
    }
    return keys;
}

// A reader of a file whose writer died in the middle of a move reads every record whole and
// once: it completes the move when it may write the file, and reads around it, leaving the
// file and the journal to the next writer, when it may not.
TEST(RecordJournal, AReaderSeesEveryRecordWholeAndOnceWhereAWriterStopped) {
    TTestFolder dir;
    const QString data = dir.File("parts.dat");
    for (const TLeftMove& m : LeftMoves()) {
        SCOPED_TRACE(m.name);
        m.stop(data, 10);
        ASSERT_TRUE(QFile::exists(detail::RecordJournalName(data)));
        EXPECT_EQ(ReadAsReader(data), m.completed);
        EXPECT_EQ(testrec::Keys(data, kSmallRs), m.completed);
        EXPECT_FALSE(QFile::exists(detail::RecordJournalName(data)));

        m.stop(data, 10);
        const QByteArray left = ReadTestFile(data);
        ASSERT_TRUE(WinSetFileAttributes(data, FILE_ATTRIBUTE_READONLY));
        EXPECT_EQ(ReadAsReader(data), m.readAround);
        EXPECT_EQ(ReadAsReader(data), m.readAround);  // the file, as left, reads so again
        EXPECT_EQ(ReadTestFile(data), left);
        ASSERT_TRUE(WinSetFileAttributes(data, FILE_ATTRIBUTE_NORMAL));
        {
            TMappedFile writer(data, false, kSmallRs);
            writer.Open();
        }
        EXPECT_EQ(testrec::Keys(data, kSmallRs), m.completed);
        EXPECT_FALSE(QFile::exists(detail::RecordJournalName(data)));

        // A record file control block completes it the same way; where it may not, it refuses
        // to open rather than read torn records.
        m.stop(data, 10);
        const QByteArray leftAgain = ReadTestFile(data);
        ASSERT_TRUE(WinSetFileAttributes(data, FILE_ATTRIBUTE_READONLY));
        {
            tObjectFCB fcb(data, int32_t(kSmallRs), true);
            EXPECT_FALSE(fcb.Open());
            EXPECT_EQ(fcb.FCB().error, int32_t(ERROR_LOCK_VIOLATION));
        }
        EXPECT_EQ(ReadTestFile(data), leftAgain);
        ASSERT_TRUE(WinSetFileAttributes(data, FILE_ATTRIBUTE_NORMAL));
        {
            tObjectFCB fcb(data, int32_t(kSmallRs), true);
            ASSERT_TRUE(fcb.Open());
            EXPECT_EQ(fcb.GetSize(), int32_t(m.completed.size()));
        }
        EXPECT_EQ(testrec::Keys(data, kSmallRs), m.completed);
    }
}

// A file put back under the name after its writer died (a backup copied over it in place, a
// copy renamed over it) is not the file the journal was written for: the file stays as it is,
// the journal is set aside, and the error report says so; for a writer and a reader alike.
TEST(RecordJournal, AJournalOfAnotherFileIsSetAsideAndTheFileLeftAlone) {
    using namespace testrec;
    TTestFolder dir;
    const QString data = dir.File("parts.dat");
    const auto copyInPlace = [](const QString& path, const QByteArray& bytes) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        f.write(bytes);
        f.resize(bytes.size());
    };
    const auto renameOver = [](const QString& path, const QByteArray& bytes) {
        WriteTestFile(path + "-copy", bytes);
        ASSERT_TRUE(QFile::remove(path));
        ASSERT_TRUE(QFile::rename(path + "-copy", path));
    };
    QByteArray other;
    for (uint32_t k = 0; k < 11; ++k) other += Record(500 + k, kSmallRs);
    const struct {
        const char* name;
        std::function<QByteArray(const QByteArray& left)> backup;
        std::function<void(const QString&, const QByteArray&)> put;
    } restores[] = {
        {"a backup of more records copied in place",
         [](const QByteArray&) {
             QByteArray b;
             for (uint32_t k = 0; k < 40; ++k) b += Record(k, kSmallRs);
             return b;
         },
         copyInPlace},
        {"other records of the same size copied in place",
         [&](const QByteArray& left) { return other.left(left.size()); }, copyInPlace},
        {"the file as it was left, renamed over it", [](const QByteArray& left) { return left; },
         renameOver},
    };
    // The program's report raises (it ends the program, or a worker's task): the open that
    // raised leaves the file as it is too.
    const auto raisingReports = [](TErrorReports& reports) {
        return SetErrorReportHook(
            [&reports](const QString& proc, const QString& text, const std::exception*) {
                reports.procs << proc;
                reports.texts << text;
                throw std::runtime_error("reported");
            });
    };
    enum TOpener { kMappedReader, kMappedWriter, kFcbWriter };
    for (const TLeftMove& m : LeftMoves())
        for (const auto& r : restores)
            for (const TOpener opener : {kMappedReader, kMappedWriter, kFcbWriter})
                for (const bool raises : {false, true}) {
                    SCOPED_TRACE(testing::Message() << m.name << ", " << r.name << ", opener "
                                                    << int(opener) << (raises ? ", raising" : ""));
                    for (const QString& f : QDir(dir.Path()).entryList({"parts.dat.jnl.stale-*"}))
                        QFile::remove(dir.File(f));
                    m.stop(data, 10);
                    const QByteArray restored = r.backup(ReadTestFile(data));
                    r.put(data, restored);
                    TErrorReports reports;
                    const TErrorReportHook collecting =
                        raises ? raisingReports(reports) : TErrorReportHook();
                    try {
                        if (opener == kMappedReader) {
                            TMappedFile f(data, true, kSmallRs);
                            f.Open();
                            EXPECT_EQ(f.FileSize(), restored.size());
                        } else if (opener == kMappedWriter) {
                            TMappedFile f(data, false, kSmallRs);
                            f.Open();
                        } else {
                            tObjectFCB f(data, int32_t(kSmallRs), false);
                            EXPECT_TRUE(f.Open());
                            EXPECT_EQ(f.GetSize(), int32_t(restored.size() / kSmallRs));
                        }
                        EXPECT_FALSE(raises);
                    } catch (const std::runtime_error&) {
                        EXPECT_TRUE(raises);
                    }
                    if (raises) SetErrorReportHook(collecting);
                    EXPECT_EQ(ReadTestFile(data), restored);
                    EXPECT_FALSE(QFile::exists(detail::RecordJournalName(data)));
                    EXPECT_EQ(QDir(dir.Path()).entryList({"parts.dat.jnl.stale-*"}).size(), 1);
                    ASSERT_EQ(reports.Count(), 1);
                    EXPECT_TRUE(reports.LastText().contains(data))
                        << reports.LastText().toStdString();
                }
}

// Journals of the earlier versions name no file: one is completed only on a file of a size
// its move can leave.
TEST(RecordJournal, AnEarlierJournalIsCompletedOnlyOnAFileOfASizeItsMoveLeaves) {
    using namespace testrec;
    TTestFolder dir;
    const QString data = dir.File("parts.dat");
    // A delete of record 2 of 10 that moved two records, journal of version 1.
    const auto leave = [&](uint32_t records) {
        WriteFile(data, Range(0, records), kSmallRs);
        JournalHeader hd{{'K', 'V', 'R', 'J'}, 1, 2, kSmallRs, 2, 10, 8 * kSmallRs};
        QByteArray j(reinterpret_cast<const char*>(&hd), sizeof hd);
        for (uint32_t k = 2; k < 10; ++k) j += Record(k, kSmallRs);
        WriteTestFile(detail::RecordJournalName(data), j);
        if (records == 10) {
            QFile f(data);
            ASSERT_TRUE(f.open(QIODevice::ReadWrite));
            f.seek(2 * kSmallRs);
            f.write(Record(3, kSmallRs) + Record(4, kSmallRs));
        }
    };
    leave(10);
    {
        TMappedFile f(data, false, kSmallRs);
        f.Open();
    }
    EXPECT_EQ(Keys(data, kSmallRs), (std::vector<int64_t>{0, 1, 3, 4, 5, 6, 7, 8, 9}));
    leave(40);
    TErrorReports reports;
    {
        TMappedFile f(data, false, kSmallRs);
        f.Open();
        EXPECT_EQ(f.NumberOfRecords(), 40u);
    }
    EXPECT_EQ(Keys(data, kSmallRs), AsKeys(Range(0, 40)));
    EXPECT_EQ(reports.Count(), 1);
}

}  // namespace
