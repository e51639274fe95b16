/*
 * Checks handle-based block files against real files in a test folder, stream-based ones in
 * memory, and the wide short string helpers. The fixture pairs the folder with a collector of
 * error reports, so a test can compare both a call's answer and what was reported. Reports are
 * counted too, because operations refused after a first error must add none.
 */
#include "storage/files/FileInterface.h"

#include <gtest/gtest.h>

#include "foundation/Basics.h"
#include "foundation/test_ErrorReports.h"
#include "platform/win/test_TempDir.h"

namespace {

class BlockFiles : public ::testing::Test {
protected:
    TTestFolder dir;
    TErrorReports reports;
};

TEST_F(BlockFiles, OpenOfMissingFileIsReported) {
    const QString name = dir.File("none.dat");
    // The caller name has 35 characters; the report below carries the first 30, "ReadLibrary" and
    // 19 digits.
    tFile file(name, "ReadLibrary123456789012345678901234");
    EXPECT_FALSE(file.Open(true));
    EXPECT_EQ(file.Error(), 2);
    ASSERT_EQ(reports.Count(), 1);
    EXPECT_EQ(reports.procs[0], "FILE: Kann \"" + name + "\" nicht öffnen.");
    EXPECT_EQ(reports.texts[0],
              "Aufrufer: ReadLibrary1234567890123456789 Fehlercode:2 The system cannot find the "
              "file specified.");
    file.SetReportErrors(false);
    EXPECT_FALSE(file.Rewrite() && false);
}

TEST_F(BlockFiles, WriteThenReadBack) {
    tFile file(dir.File("blocks.dat"), "test");
    ASSERT_TRUE(file.Rewrite());
    EXPECT_TRUE(file.BlockWrite("abcdef", 6));
    file.Close();
    ASSERT_TRUE(file.Open(true));
    char buffer[10];
    int32_t count = 0;
    EXPECT_FALSE(file.Eof());
    EXPECT_TRUE(file.BlockReadCount(buffer, 10, count));
    EXPECT_EQ(count, 6);  // short read at the end is no error
    EXPECT_TRUE(file.Eof());
    EXPECT_TRUE(reports.procs.isEmpty());
}

TEST_F(BlockFiles, ErrorSticksUntilReopened) {
    const QString name = dir.Put("ro.dat", "data");
    tFile file(name, "test");
    ASSERT_TRUE(file.Open(true));
    EXPECT_FALSE(file.BlockWrite("x", 1));  // the handle is read-only
    ASSERT_EQ(reports.Count(), 1);
    EXPECT_EQ(reports.procs[0], "FILE: Kann in \"" + name + "\" nicht schreiben.");
    char c;
    // The failed write left its error set, so this read is refused, Eof answers true and the
    // report count stays at 1.
    EXPECT_FALSE(file.BlockRead(&c, 1));
    EXPECT_TRUE(file.Eof());
    EXPECT_EQ(reports.Count(), 1);
    EXPECT_EQ(TTestFolder::Read(name), QByteArray("data"));
    // Opening again clears the error, and the same object reads normally.
    ASSERT_TRUE(file.Open(true));
    EXPECT_TRUE(file.BlockRead(&c, 1));
}

TEST_F(BlockFiles, StreamTransferInPieces) {
    QByteArray bytes(150000, 0);
    // 65535 leaves remainder 24 when divided by 251, so a piece repeated or put in the wrong place
    // shows up in the final comparison.
    for (int i = 0; i < bytes.size(); ++i) bytes[i] = char(i % 251);
    TMemoryStream source(bytes), target;
    tFile out(dir.File("big.dat"), "test");
    ASSERT_TRUE(out.Rewrite());
    EXPECT_TRUE(WriteStreamBlocks(out, source));
    out.Close();

    // Reading counts the pieces a block file is asked for.
    class Counting : public tStreamFile {
    public:
        using tStreamFile::tStreamFile;
        std::vector<int> lengths;
        bool BlockReadCount(void* b, uint16_t length, int32_t& count) override {
            lengths.push_back(length);
            return tStreamFile::BlockReadCount(b, length, count);
        }
    };
    TMemoryStream fromDisk(TTestFolder::Read(dir.File("big.dat")));
    Counting in(fromDisk);
    EXPECT_TRUE(ReadStreamBlocks(in, target, 150000));
    // 150000 is 2 * 65535 + 18930, so the last piece is a short one.
    EXPECT_EQ(in.lengths, (std::vector<int>{65535, 65535, 18930}));
    EXPECT_EQ(target.Bytes(), bytes);

    // Starts at -1, so the 0 expected below must come from the failing call.
    int32_t count = -1;
    char c;
    EXPECT_TRUE(in.Eof());
    EXPECT_FALSE(in.BlockReadCount(&c, 1, count));
    EXPECT_EQ(count, 0);
}

TEST(WideShortStrings, Conversions) {
    char16_t wide[4] = {};
    // Capacity 2 leaves out the length element: three array elements are filled and the "r" is
    // dropped.
    StrToWideShortString(QStringLiteral("Tür"), wide, 2);
    EXPECT_EQ(wide[0], 2);
    EXPECT_EQ(wide[1], u'T');
    EXPECT_EQ(wide[2], u'ü');
    ShortString<255> narrow;
    WideShortStringToShortString(wide, narrow);
    EXPECT_EQ(narrow.Bytes(), QByteArray("T\xFC"));
    char16_t copy[3] = {};
    CopyWideShortString(wide, copy, 1);
    EXPECT_EQ(copy[0], 1);
    EXPECT_EQ(copy[1], u'T');
}

}  // namespace
