/*
 * Checks the reader hook and the order of index records. The first test runs the same file name
 * without and then with a reader, using bytes from BuildLanguageFile; the second compares pairs of
 * hand-made records by sign.
 */
#include "foundation/text/trtext.h"

#include <gtest/gtest.h>

#include "foundation/text/test_LanguageFiles.h"
#include "platform/win/test_TempDir.h"

namespace {

QString Utf8(const char* s) { return QString::fromUtf8(s); }

TEST(TrTextWithoutLoading, NoReaderLoadsNothingAndTextsStayGerman) {
    // The hook belongs to the whole process, so this holds only if nothing run earlier left a
    // reader installed.
    ASSERT_FALSE(LanguageFileReader());
    TTestFolder dir;
    ASSERT_TRUE(
        WriteTestFile(dir.File("lang2.dat"),
                      BuildLanguageFile({{ttText, 0, 5, 100, "", tstNone, Utf8("Open file")}})));
    TTrTextfile file(dir.File("lang2.dat"));
    EXPECT_EQ(file.Count(), 0);
    // English is chosen, so the lookup really runs; both indexes are empty and the German text
    // comes back.
    TTranslator tr(dir.Path(), lg_Englisch, lg_Deutsch);
    EXPECT_EQ(tr.GetText(0, 5, 100, Utf8("Datei öffnen")), Utf8("Datei öffnen"));

    // An installed reader is asked for the whole file.
    QStringList asked;
    SetLanguageFileReader([&](const QString& name, TMemoryStream& content) {
        asked << name;
        const QByteArray bytes =
            BuildLanguageFile({{ttText, 0, 5, 100, "", tstNone, Utf8("Open file")}});
        content.Write(bytes.constData(), bytes.size());
    });
    // The same name again still triggers a load, now through the reader.
    file.SetfileName(dir.File("lang2.dat"));
    // Removed before asked, which the lambda refers to, goes out of scope. The lookup below still
    // works because the file's bytes are in memory.
    SetLanguageFileReader(nullptr);
    EXPECT_EQ(asked, QStringList{dir.File("lang2.dat")});
    QString text;
    ASSERT_TRUE(file.findText(ttText, 0, 5, 100, QString(), tstNone, text));
    EXPECT_EQ(text, Utf8("Open file"));
}

TEST(CompareTrIndexTest, OrderOfTheKeyParts) {
    auto rec = [](uint8_t typ, int32_t v, int32_t a, int32_t b, const char* key, uint8_t sub) {
        TTrIndex r;
        // Starts from zero so that unset key bytes hold no leftovers.
        memset(static_cast<void*>(&r), 0, sizeof r);
        r.typ = TTextType(typ);
        r.vId = v;
        r.idx1 = a;
        r.idx2 = b;
        r.idx3 = QByteArray(key);
        r.subtyp = TTextSubType(sub);
        return r;
    };
    struct {
        TTrIndex a, b;
        int sign;
    } cases[] = {
        {rec(0, 0, 0, 0, "", 0), rec(1, 0, 0, 0, "", 0), -1},
        {rec(0, -1, 0, 0, "", 0), rec(0, 1, 0, 0, "", 0), -1},  // signed
        {rec(0, 0, 2, 0, "", 0), rec(0, 0, 1, 9, "", 0), 1},
        {rec(0, 0, 0, 0, " abc ", 0), rec(0, 0, 0, 0, "ABC", 0), 0},
        {rec(0, 0, 0, 0, "\x84", 0), rec(0, 0, 0, 0, "\x8E", 0), 0},
        {rec(0, 0, 0, 0, "AB", 0), rec(0, 0, 0, 0, "ABC", 0), -1},  // prefix is smaller
        {rec(0, 0, 0, 0, "\xE4", 0), rec(0, 0, 0, 0, "Z", 0), 1},   // unsigned bytes
        {rec(0, 0, 0, 0, "A", 2), rec(0, 0, 0, 0, "a", 1), 1},
    };
    for (const auto& c : cases) {
        const int r = CompareTrIndex(c.a, c.b);
        // Reduces the result to its sign and shows the key in hex, since bytes such as 0x84 do not
        // print readably.
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a.idx3.Bytes().toHex().constData();
    }
}

}  // namespace
