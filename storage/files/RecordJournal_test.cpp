#include "storage/files/RecordJournal.h"

#include <gtest/gtest.h>

#include <QFile>
#include <cstring>

#include "platform/win/WinFile.h"
#include "platform/win/test_TempDir.h"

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

}  // namespace
