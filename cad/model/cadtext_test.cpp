/*
 * Checks the text buffer from both sides: through its text calls, and through hand-built word
 * streams that put length words, line ends and the end word at awkward places. AddWords feeds such
 * a stream in as pages, PageWords reads the packed result back as one flat word array, and
 * MemoryBlocks stands in for a block file. Flat index i then lies on page i / 512 + 1, which is
 * how the expected positions are worked out.
 */
#include "cad/model/cadtext.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {
// Pages built from a word stream, padded with zeros.
void AddWords(tcadtext& t, const std::vector<uint16_t>& words) {
    std::vector<uint16_t> all = words;
    // Rounds up to whole pages, since AddPage takes 512 words at a time: 516 words grow to 1024.
    all.resize((all.size() + 511) / 512 * 512, 0);
    for (size_t p = 0; p < all.size(); p += 512) t.AddPage(&all[p]);
}

// Does not pack, so FlushLines must run first if lines were edited.
std::vector<uint16_t> PageWords(const tcadtext& t) {
    std::vector<uint16_t> words(size_t(t.GetPageCount()) * 512);
    for (int p = 1; p <= t.GetPageCount(); ++p)
        std::memcpy(&words[size_t(p - 1) * 512], t.Pages().GetEntPtr(p), 1024);
    return words;
}

// Writes append to the data and leave pos alone, so a file just written is read from its start.
class MemoryBlocks : public tFileInterface {
public:
    QByteArray data;
    qsizetype pos = 0;
    bool BlockReadCount(void* buffer, uint16_t length, int32_t& count) override {
        count = int32_t(std::min<qsizetype>(length, data.size() - pos));
        std::memcpy(buffer, data.constData() + pos, size_t(count));
        pos += count;
        return true;
    }
    bool BlockRead(void* buffer, uint16_t length) override {
        // A short block fails as a whole and does not move pos, unlike BlockReadCount, which hands
        // out what is left.
        if (data.size() - pos < length) return false;
        std::memcpy(buffer, data.constData() + pos, length);
        pos += length;
        return true;
    }
    bool Eof() override { return pos >= data.size(); }
    bool BlockWrite(const void* buffer, uint16_t length) override {
        data.append(static_cast<const char*>(buffer), length);
        return true;
    }
};
}  // namespace

TEST(CadText, SetTextSplitsLinesAndGivesThemBack) {
    tcadtext t('N', -40, false);
    EXPECT_EQ(t.MaxChars(), 40);
    t.SetText(QStringLiteral("abc"));
    EXPECT_EQ(t.GetLineCount(), 1);
    EXPECT_EQ(t.GetText(), QStringLiteral("abc"));
    t.SetText(QStringLiteral("A\r\nB"));
    ASSERT_EQ(t.GetLineCount(), 2);
    EXPECT_EQ(t.GetText(), QStringLiteral("A\r\nB"));
    EXPECT_EQ(t.GetLine(1), QStringLiteral("A"));
    EXPECT_EQ(t.GetLine(2), QStringLiteral("B"));
    EXPECT_EQ(t.GetLine(0), QString());
    EXPECT_EQ(t.GetLine(3), QString());
    // LF, CR and CR LF each end one line and come back as CR LF; the final one adds no empty line,
    // so z stays last.
    t.SetText(QStringLiteral("x\ny\rz\r\n"));
    EXPECT_EQ(t.GetText(), QStringLiteral("x\r\ny\r\nz"));
    // 400 characters are stored as 160 + 160 + 80.
    t.SetText(QString(400, QLatin1Char('q')));
    ASSERT_EQ(t.GetLineCount(), 3);
    EXPECT_EQ(t.GetLine(1).size(), 160);
    EXPECT_EQ(t.GetLine(2).size(), 160);
    EXPECT_EQ(t.GetLine(3).size(), 80);
    // Above 255 only the low byte survives, read in the ANSI code page.
    t.SetText(QString(QChar(0x0141)));  // low byte 0x41
    EXPECT_EQ(t.GetText(), QStringLiteral("A"));
    // Expects a code page that maps 0xE9 to the same Unicode value, as Windows-1252 does.
    t.SetText(QString(QChar(0x01E9)));  // low byte 0xE9
    EXPECT_EQ(t.GetText(), QString(QChar(0xE9)));
}

TEST(CadText, LinesOf160And161Characters) {
    tcadtext t('N', 0, false);
    t.AddLineText(QString(160, QLatin1Char('a')));
    // The 161st character passes the 399 limit of AddLineText but is cut by AddLine.
    t.AddLineText(QString(161, QLatin1Char('b')));
    EXPECT_EQ(t.GetLine(1).size(), 160);
    EXPECT_EQ(t.GetLine(2), QString(160, QLatin1Char('b')));
}

TEST(CadText, PackingAcrossPageBorders) {
    tcadtext t('N', 0, false);
    // 3 lines of 160 characters and one of 119: 161 * 3 + 120 = 603 words, end word 604.
    for (int i = 0; i < 3; ++i) t.AddLineText(QString(160, QChar('a' + i)));
    t.AddLineText(QString(119, QLatin1Char('z')));
    t.FlushLines();
    ASSERT_EQ(t.GetPageCount(), 2);
    const std::vector<uint16_t> w = PageWords(t);
    EXPECT_EQ(w[0], 160);
    // Three lines take 3 * 161 = 483 words, so index 483 holds the fourth length word; its 119
    // characters end at 602 and the end word follows at 603.
    EXPECT_EQ(w[483], 119);
    EXPECT_EQ(w[603], 32767);
    for (size_t i = 604; i < 1024; ++i) ASSERT_EQ(w[i], 0) << i;
    // Expands again from the packed pages, so the fourth line is read across the border at word
    // 512.
    EXPECT_EQ(t.GetLineCount(), 4);
    EXPECT_EQ(t.GetLine(4), QString(119, QLatin1Char('z')));

    // Exactly one page full: the end word needs a page of its own.
    tcadtext full('N', 0, false);
    for (int i = 0; i < 3; ++i) full.AddLineText(QString(160, QLatin1Char('x')));
    full.AddLineText(QString(28, QLatin1Char('y')));  // 483 + 29 = 512
    full.FlushLines();
    ASSERT_EQ(full.GetPageCount(), 2);
    EXPECT_EQ(PageWords(full)[512], 32767);
}

TEST(CadText, LengthWordAsLastWordOfAPage) {
    tcadtext t('N', 0, false);
    std::vector<uint16_t> words(511, 0);
    words[0] = 509;  // a line filling words 1..509
    for (int i = 1; i <= 509; ++i) words[size_t(i)] = 'a';
    // Word 510 is the first one after the long line; reading it as a length shows that all 509
    // characters were consumed.
    words[510] = 0;      // an empty line
    words.push_back(3);  // word 511: the length of a line whose characters are on page 2
    words.insert(words.end(), {'x', 'y', 'z', 32767});
    AddWords(t, words);
    const tCadTextLine* l = t.ReadFirstLine();
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->len, 160);  // 509 words consumed, 160 kept
    l = t.ReadNextLine();
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->len, 0);
    l = t.ReadNextLine();
    ASSERT_NE(l, nullptr);
    ASSERT_EQ(l->len, 3);
    EXPECT_EQ(l->chars[0], 'x');
    EXPECT_EQ(l->chars[2], 'z');
    EXPECT_EQ(t.ReadNextLine(), nullptr);
}

TEST(CadText, CraftedWordCountsAndMissingEndWord) {
    tcadtext t('N', 0, false);
    // The largest count that is not the end word. Just 511 words follow it, so the reader leaves
    // the loop at the end of the pages and still returns the 160 characters kept.
    std::vector<uint16_t> words = {32766};  // runs past the last page
    words.resize(512, 'w');
    AddWords(t, words);
    const tCadTextLine* l = t.ReadFirstLine();
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->len, 160);
    EXPECT_EQ(t.ReadNextLine(), nullptr);

    tcadtext noEnd('N', 0, false);
    std::vector<uint16_t> w2(512, 0);
    w2[0] = 2;
    w2[1] = 'a';
    w2[2] = 'b';
    // the zeros read as empty lines up to the end of the page
    AddWords(noEnd, w2);
    // One line takes 3 words, and each of the 512 - 3 = 509 zeros left is a length of 0.
    EXPECT_EQ(noEnd.GetLineCount(), 1 + 509);
    tcadtext empty('N', 0, false);
    EXPECT_EQ(empty.ReadFirstLine(), nullptr);
    EXPECT_EQ(empty.GetText(), QString());
}

TEST(CadText, PagesThroughBlockFilesAndClone) {
    tcadtext t('N', 0, true);
    t.SetText(QStringLiteral("eins\r\nzwei"));
    MemoryBlocks file;
    ASSERT_TRUE(t.WritePages(file));
    // 7 + 5 words and the end word make 13, which fit on one page of 1024 bytes.
    EXPECT_EQ(file.data.size(), 1024);
    tcadtext back('N', 0, false);
    EXPECT_TRUE(back.ReadPages(file, 1));
    EXPECT_EQ(back.GetText(), QStringLiteral("eins\r\nzwei"));
    file.pos = 0;
    tcadtext part('N', 0, false);
    // The file holds one page, so the second read fails and the first page stays.
    EXPECT_FALSE(part.ReadPages(file, 2));
    EXPECT_EQ(part.GetPageCount(), 1);
    // A count of 0 reads nothing and succeeds, even at the end of the file.
    EXPECT_TRUE(part.ReadPages(file, 0));

    // WritePages has packed t, so this takes the branch of Clone that copies pages. Editing the
    // copy must leave t unchanged.
    auto copy = t.Clone();
    EXPECT_TRUE(copy->NameFlag());
    copy->SetText(QStringLiteral("anders"));
    EXPECT_EQ(t.GetText(), QStringLiteral("eins\r\nzwei"));
    EXPECT_EQ(copy->GetText(), QStringLiteral("anders"));
}
