#include "storage/files/RecordJournal.h"

#include <gtest/gtest.h>

#include <QFile>
#include <cstring>
#include <stdexcept>

#include "platform/win/WinFile.h"
#include "platform/win/test_TempDir.h"
#include "storage/files/MappedFile.h"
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
    detail::SetRecordMoveChunkBytes(64 * 1024);
}

}  // namespace
