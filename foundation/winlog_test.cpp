/*
 * Sends lines through the public calls and compares the records that reach a local receiver with
 * the expected text, length and level. The receiver has to exist before the first send, since a
 * send without a found log window does nothing; one test relies on exactly that. Reading the
 * records also empties the receiver, so a test that sends repeatedly reads after each send and
 * sees just those lines.
 */
#include "foundation/winlog.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "foundation/test_LogReceiver.h"
#include "platform/win/test_TempDir.h"

TEST(LogWindow, LongTextArrivesInLinesOf255UnitsWithTheSameLevel) {
    TestLogReceiver window;
    ASSERT_TRUE(LogWindowFound());
    struct Case {
        int length;
        // The expected sLength of each record: 600 units go as 255 + 255 + 90 and 256 as 255 + 1,
        // while an empty text still sends one record, of length 0.
        std::vector<int> lines;
    } cases[] = {{600, {255, 255, 90}}, {256, {255, 1}}, {255, {255}}, {0, {0}}};
    for (const Case& c : cases) {
        SendLogLine(QString(c.length, QLatin1Char('a')), 42);
        const auto records = window.Records();
        ASSERT_EQ(records.size(), c.lines.size()) << c.length;
        for (size_t i = 0; i < records.size(); ++i) {
            EXPECT_EQ(records[i].sLength, c.lines[i]) << c.length;
            EXPECT_EQ(records[i].g, 42);
            EXPECT_EQ(records[i].b, 0);
        }
    }
}

TEST(LogWindow, RecordLayoutAndOutCopy) {
    TestLogReceiver window;
    TLogRecord out;
    SendLogLine(QStringLiteral("Grüße"), 99, out);
    const auto records = window.Records();
    ASSERT_EQ(records.size(), 1u);
    // Raw bytes pin the wire offsets, not just the struct's fields. The text starts at 9 with G
    // and r, then ü and ß take two bytes each, then e, so offset 16 is the first unused byte.
    const auto* bytes = reinterpret_cast<const unsigned char*>(&records[0]);
    EXPECT_EQ(bytes[4], 99);        // level, little-endian at offset 4
    EXPECT_EQ(bytes[8], 7);         // "Grüße" is 7 UTF-8 bytes
    EXPECT_EQ(bytes[9 + 2], 0xC3);  // ü
    EXPECT_EQ(bytes[9 + 7], 0);     // unused bytes zeroed
    EXPECT_EQ(RecordText(out), QStringLiteral("Grüße"));
    EXPECT_EQ(out.g, 99);
}

TEST(LogWindow, CutsAndSplitsOnlyAtCharacterBoundaries) {
    TestLogReceiver window;
    // 255 units, 256 UTF-8 bytes: the 'ä' does not fit whole and is dropped, not halved.
    QString text = QString(254, QLatin1Char('a')) + QChar(0x00E4);
    SendLogLine(text, 1);
    auto records = window.Records();
    // 255 units are too few to start a split, so only the byte cut applies, and what it drops is
    // not carried into a second record.
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].sLength, 254);
    EXPECT_EQ(RecordText(records[0]), QString(254, QLatin1Char('a')));

    // Three-byte characters: 85 fit in 255 bytes exactly, the 86th is dropped whole.
    SendLogLine(QString(86, QChar(0x20AC)), 1);
    records = window.Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].sLength, 255);
    EXPECT_EQ(RecordText(records[0]), QString(85, QChar(0x20AC)));

    // A surrogate pair across the 255-unit split stays together in the second line.
    const QString emoji = QString::fromUcs4(U"\U0001F600");
    // 254 + 2 + 1 = 257 units: a cut at 255 would fall between the halves of the pair, so the
    // first line ends one unit early.
    text = QString(254, QLatin1Char('b')) + emoji + QStringLiteral("c");
    SendLogLine(text, 1);
    records = window.Records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(RecordText(records[0]), QString(254, QLatin1Char('b')));
    EXPECT_EQ(RecordText(records[1]), emoji + QStringLiteral("c"));
}

TEST(LogWindow, FinalizationLines) {
    TestLogReceiver window;
    LogFinalizationStart(QStringLiteral("kbasics"), 0);
    LogFinalizationStart(QStringLiteral("TSingleton<TQuorDIContainer>"), 1);
    // A kind without a wording of its own still sends a line, with the fallback text.
    LogFinalizationStart(QStringLiteral("x"), 7);
    LogFinalizationEnd(QStringLiteral("kbasics"));
    const auto records = window.Records();
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(RecordText(records[0]), QStringLiteral("Finalization (Unit) of kbasics - Start"));
    EXPECT_EQ(
        RecordText(records[1]),
        QStringLiteral("Finalization (Class Destructor) of TSingleton<TQuorDIContainer> - Start"));
    EXPECT_EQ(RecordText(records[2]),
              QStringLiteral("Finalization (Not implemented) of x - Start"));
    EXPECT_EQ(RecordText(records[3]), QStringLiteral("Finalization of kbasics - End"));
    for (const auto& r : records) EXPECT_EQ(r.g, 99);
}

TEST(LogWindow, WithoutLogWindowNothingIsSentAndOutIsUntouched) {
    WinlogEnd();
    TTestFolder empty;
    const QByteArray old = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", empty.Path().toLocal8Bit());
    WinlogStart();
    EXPECT_FALSE(LogWindowFound());
    TLogRecord out;
    // A marker that the sender would replace with level 5 if it filled the record.
    out.g = 1234;
    SendLogLine(QStringLiteral("lost"), 5, out);
    EXPECT_EQ(out.g, 1234);
    EXPECT_EQ(out.sLength, 0);

    // No runtime folder at all: the same.
    qunsetenv("XDG_RUNTIME_DIR");
    WinlogStart();
    EXPECT_FALSE(LogWindowFound());
    qputenv("XDG_RUNTIME_DIR", old);
}

TEST(LogWindow, AHungReceiverNeverBlocksTheSender) {
    TestLogReceiver window;  // nobody reads until the end
    for (int i = 0; i < 5000; ++i) SendLogLine(QStringLiteral("line %1").arg(i), 9);
    // Getting here at all is the check on blocking; the number of records stays open because lines
    // may be lost.
    EXPECT_FALSE(window.Records().empty());
}
