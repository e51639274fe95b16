/*
 * Tests the look-up of translated texts on language files that each test builds in its own
 * temporary folder. The first fixture works on translators and single files: look-up, fallback,
 * reloading, zipped, cut and corrupted files. The second one installs a translator for the whole
 * program and checks the translation functions, their local file copies and the registry of recent
 * translations. A test environment installs the file loading hooks for the whole run, so the files
 * go through the same path as in the program.
 */
#include "storage/language/LanguageFiles.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "foundation/PATHES.h"
#include "foundation/text/LanguageTr.h"
#include "foundation/text/languagetr.latesttranslationregistry.h"
#include "foundation/text/test_LanguageFiles.h"
#include "foundation/text/trtext.h"
#include "storage/zip/ZipUnit.h"

namespace {

// The literals hold umlauts in UTF-8, so they are converted explicitly.
QString T(const char* s) { return QString::fromUtf8(s); }

// English entries in file order (sorted by type, ids, normalised key, sub-type).
std::vector<TTestTrEntry> English() {
    // Other tests rely on this list: the zip and truncation tests expect exactly seven entries,
    // and the corruption offsets need the entry 5, 100 to come first with an empty key.
    return {
        {ttText, 0, 5, 100, "", tstNone, T("Open file")},
        {ttText, 0, 5, 101, "", tstNone, T("")},  // translated to the empty text
        {ttText, 0, 7, 1, "", tstNone, T("Seven")},
        {ttIkone, 0, 3, 4, "", tstName, T("Icon name")},
        {ttForm, 0, 12, 0, "BTNOK", tstNone, T("OK button")},
        {ttForm, 0, 12, 0, "BTN\x9A*", tstNone, T("Star key")},
        {ttForm, 0, 12, 0, QByteArray(120, 'K'), tstNone, T("Long key")},
    };
}

// Every test reads through the installed loading, as the program does after its start.
class LanguageFilesInstalled : public ::testing::Environment {
public:
    void SetUp() override { InstallLanguageFileLoading(); }
    void TearDown() override { RemoveLanguageFileLoading(); }
};
// Googletest owns the environment and sets it up before the first test of the program. The
// variable exists only so that the registration runs during static initialisation.
const auto* const gInstalled = ::testing::AddGlobalTestEnvironment(new LanguageFilesInstalled);

// Gives each test a new folder with an English lang2.dat and a French lang3.dat. There is no
// German lang1.dat unless a test writes one.
class TrTextTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString P(const QString& n) const { return dir.filePath(n); }
    void SetUp() override {
        ASSERT_TRUE(WriteBytes(P("lang2.dat"), BuildLanguageFile(English())));
        // Text 100 is in both files and 102 only in the French one, so a look-up shows which
        // language answered.
        ASSERT_TRUE(WriteBytes(
            P("lang3.dat"), BuildLanguageFile({{ttText, 0, 5, 100, "", tstNone, T("Ouvrir")},
                                               {ttText, 0, 5, 102, "", tstNone, T("Fr only")}})));
    }
};

TEST_F(TrTextTest, LooksUpByKeyWithFallbackAndGerman) {
    TTranslator tr(dir.path(), lg_Englisch, lg_Franzoesisch);
    // Text 100 exists in both languages and the first language wins. Text 102 is only in the
    // second, which then answers. Text 103 is in neither, so the German text passed in comes back.
    EXPECT_EQ(tr.GetText(0, 5, 100, T("Datei öffnen")), "Open file");
    EXPECT_EQ(tr.GetText(0, 5, 101, T("Leer")), "");  // no fallback for an empty translation
    EXPECT_EQ(tr.GetText(0, 5, 102, T("Nur fr")), "Fr only");
    EXPECT_EQ(tr.GetText(0, 5, 103, T("Fehlt")), T("Fehlt"));
    EXPECT_EQ(tr.GetIconText(0, 3, 4, tstName, T("x")), "Icon name");
    // The sub-type is part of the key: the entry is stored under tstName, so asking for tstText
    // returns the default.
    EXPECT_EQ(tr.GetIconText(0, 3, 4, tstText, T("x")), "x");

    // Keys: case of a-z, surrounding blanks, 0x81 as 0x9A; a star is no wildcard.
    EXPECT_EQ(tr.GetFormText(0, 12, T("  btnok "), T("d")), "OK button");
    EXPECT_EQ(tr.GetFormText(0, 12, T("btn\u0081*"), T("d")), "Star key");  // 0x81 in ANSI
    EXPECT_EQ(tr.GetFormText(0, 12, T("BTN"), T("d")), "d");
    EXPECT_EQ(tr.GetFormText(0, 12, T("BTNOKX"), T("d")), "d");
    // A 120-byte key is kept as its first 100 bytes; the full key finds it.
    EXPECT_EQ(tr.GetFormText(0, 12, QString(120, u'k'), T("d")), "Long key");
    // The searched key is cut as well: 100 times K followed by "zz" matches the entry made of 120
    // K. Two names that differ only after byte 100 cannot be told apart.
    EXPECT_EQ(tr.GetFormText(0, 12, QString(100, u'K') + "zz", T("d")), "Long key");

    // German is the language of the source texts, so the passed text comes back even though the
    // second language has "Open file" for these ids. The standard language behaves the same.
    for (tLanguageEnum german : {lg_Deutsch, lg_Standard}) {
        TTranslator g(dir.path(), german, lg_Englisch);
        EXPECT_EQ(g.GetText(0, 5, 100, T("Datei öffnen")), T("Datei öffnen"));
    }
    // German counts as existing although the folder has no lang1.dat; another language needs its
    // file.
    EXPECT_TRUE(tr.LanguageExists(lg_Deutsch));
    EXPECT_TRUE(tr.LanguageExists(lg_Englisch));
    EXPECT_FALSE(tr.LanguageExists(lg_Polnisch));
}

TEST_F(TrTextTest, LanguageChangeReloadsOnlyOnChange) {
    // The translator must be built before lang2.dat is overwritten, because the test tells the
    // loaded content from the new content on disk.
    TTranslator tr(dir.path(), lg_Englisch, lg_Deutsch);
    ASSERT_TRUE(WriteBytes(P("lang2.dat"),
                           BuildLanguageFile({{ttText, 0, 5, 100, "", tstNone, T("New")}})));
    // Setting the language already in use reads nothing, so the old "Open file" stays. Only the
    // way through French and back loads the file again and shows "New".
    tr.Setlanguage1(lg_Englisch);
    EXPECT_EQ(tr.GetText(0, 5, 100, T("d")), "Open file");
    tr.Setlanguage1(lg_Franzoesisch);
    EXPECT_EQ(tr.GetText(0, 5, 100, T("d")), "Ouvrir");
    tr.Setlanguage1(lg_Englisch);
    EXPECT_EQ(tr.GetText(0, 5, 100, T("d")), "New");
    tr.Setlanguage2(lg_Franzoesisch);
    EXPECT_EQ(tr.GetText(0, 5, 102, T("d")), "Fr only");
    tr.Setlanguage2(lg_Deutsch);
    // German as second language needs no file, so the former index is dropped and its name is
    // emptied.
    EXPECT_EQ(tr.TrFile2().fileName(), "");
    EXPECT_EQ(tr.TrFile2().Count(), 0);
}

TEST_F(TrTextTest, ZippedLanguageFile) {
    QDir().mkpath(P("zipped"));
    ASSERT_TRUE(WriteBytes(P("zipped/plain"), BuildLanguageFile(English())));
    // The data file gets its final name before it is packed, because the reader looks for an entry
    // named like the archive.
    QDir().rename(P("zipped/plain"), P("zipped/lang2.dat"));
    QProcess zip;
    // Packing from inside the folder stores the entry as "lang2.dat" without a path. The test
    // needs the zip command on the machine.
    zip.setWorkingDirectory(P("zipped"));
    zip.start("zip", {"-q", "-P", FrameworkArchivePassword(), "z.zip", "lang2.dat"});
    ASSERT_TRUE(zip.waitForFinished());
    ASSERT_EQ(zip.exitCode(), 0);
    // QFile::rename does not overwrite, so the plain file must go before the archive can take its
    // name.
    QFile::remove(P("zipped/lang2.dat"));
    QFile::rename(P("zipped/z.zip"), P("zipped/lang2.dat"));
    TTrTextfile file(P("zipped/lang2.dat"));
    EXPECT_EQ(file.Count(), 7);
    QString text;
    EXPECT_TRUE(file.findText(ttText, 0, 7, 1, "", tstNone, text));
    EXPECT_EQ(text, "Seven");

    // An archive without the expected entry gives an empty index.
    QFile::rename(P("zipped/lang2.dat"), P("zipped/lang9.dat"));
    // Now the reader looks for an entry "lang9.dat", but the archive still holds "lang2.dat". This
    // must end in an empty index and not in an exception.
    TTrTextfile other(P("zipped/lang9.dat"));
    EXPECT_EQ(other.Count(), 0);
}

TEST_F(TrTextTest, TruncatedAndCorruptFilesStayInside) {
    const QByteArray good = BuildLanguageFile(English());
    // Every prefix loads without reading past its end (the sanitizer watches); what it keeps
    // are whole entries, and a text that would pass the end is not found.
    for (qsizetype n = 0; n < good.size(); ++n) {
        ASSERT_TRUE(WriteBytes(P("cut.dat"), good.left(n)));
        TTrTextfile file(P("cut.dat"));
        ASSERT_LE(file.Count(), 7) << n;
        // A failed look-up must leave the caller's text alone; the preset word shows whether it
        // did.
        QString text = "unchanged";
        if (file.findText(ttIkone, 0, 3, 4, "", tstName, text)) {
            EXPECT_EQ(text, "Icon name") << n;
        } else {
            EXPECT_EQ(text, "unchanged") << n;
        }
    }
    // The offsets follow the file layout: entry count at 1, position of the text area at 5, first
    // entry at 9. Inside the entry the key length is at 13 and the text position at 18, so they
    // lie at 22 and 27 in the file. Damage to the header or a key length past the end leaves no
    // entries, while a bad text position keeps all 7 and only the look-up of that text fails.
    struct {
        const char* what;
        int offset;
        int32_t value;
        int count;
        const char* firstText;  // what the look-up of the first entry leaves in the text
    } corrupt[] = {
        {"negative count", 1, -5, 0, "unchanged"},
        {"zero text area", 5, 0, 0, "unchanged"},
        {"negative text area", 5, -1, 0, "unchanged"},
        {"key length past the end", 9 + 13, 0x7fffffff, 0, "unchanged"},
        {"negative key length", 9 + 13, -3, 7, "Open file"},  // read as no key
        {"text position past the end", 9 + 18, 0x7ffffff0, 7, "unchanged"},
        {"negative text position", 9 + 18, -100, 7, "unchanged"},
    };
    for (const auto& c : corrupt) {
        QByteArray bad = good;
        // Offsets such as 1 and 5 are not aligned for an int32, so the value is copied in
        // bytewise.
        memcpy(bad.data() + c.offset, &c.value, 4);
        ASSERT_TRUE(WriteBytes(P("bad.dat"), bad));
        TTrTextfile file(P("bad.dat"));
        EXPECT_EQ(file.Count(), c.count) << c.what;
        QString text = "unchanged";
        file.findText(ttText, 0, 5, 100, "", tstNone, text);
        EXPECT_EQ(text, c.firstText) << c.what;
    }
    // A huge text count is refused, not read.
    QByteArray bad = good;
    // The value at offset 5 is itself a file position, and the text area found there begins with
    // its number of texts.
    int32_t textArea;
    memcpy(&textArea, good.constData() + 5, 4);
    const int32_t huge = 0x40000000;
    memcpy(bad.data() + textArea, &huge, 4);
    ASSERT_TRUE(WriteBytes(P("bad.dat"), bad));
    TTrTextfile file(P("bad.dat"));
    QString text = "unchanged";
    EXPECT_FALSE(file.findText(ttText, 0, 5, 100, "", tstNone, text));
}

// The ids run from 0 to 149999 in file order and the first 100000 entries are kept. So 99999 is
// the last id that is found and 100000 the first that is lost.
TEST_F(TrTextTest, EntryCountIsCappedAt100000) {
    std::vector<TTestTrEntry> many;
    many.reserve(150000);
    for (int i = 0; i < 150000; ++i) many.push_back({ttText, 0, 1, i, "", tstNone, T("t")});
    ASSERT_TRUE(WriteBytes(P("lang4.dat"), BuildLanguageFile(many)));
    TTrTextfile file(P("lang4.dat"));
    EXPECT_EQ(file.Count(), kMaxTrEntries);
    QString text;
    EXPECT_TRUE(file.findText(ttText, 0, 1, 99999, "", tstNone, text));
    EXPECT_FALSE(file.findText(ttText, 0, 1, 100000, "", tstNone, text));
}

TEST_F(TrTextTest, FindTrTextThroughTheGermanFile) {
    // The search goes backwards first: the German text is looked up in lang1.dat to get its ids,
    // and these ids give the translation. "DATEI öFFNEN" leads to 5, 100 and so to "Open file";
    // the case of a to z does not matter.
    ASSERT_TRUE(WriteBytes(P("lang1.dat"),
                           BuildLanguageFile({{ttText, 0, 0, 9, "", tstNone, T("Null")},
                                              {ttText, 0, 5, 100, "", tstNone, T("Datei öffnen")},
                                              {ttText, 0, 5, 102, "", tstNone, T("Nur fr")}})));
    TTranslator tr(dir.path(), lg_Englisch, lg_Franzoesisch);
    bool found = false;
    EXPECT_EQ(tr.FindTrText(ttText, 0, 5, T("DATEI öFFNEN"), found), "Open file");
    EXPECT_TRUE(found);
    // Text 102 is missing in English, so the second language answers here too.
    EXPECT_EQ(tr.FindTrText(ttText, 0, 5, T("Nur FR"), found), "Fr only");
    EXPECT_TRUE(found);
    EXPECT_EQ(tr.FindTrText(ttText, 0, 0, T("Null"), found), "");  // idx1 0 has no translation
    EXPECT_FALSE(found);
    EXPECT_EQ(tr.FindTrText(ttText, 0, 5, T("Unbekannt"), found), "");
    EXPECT_FALSE(found);
}

// Sets up the program-wide translator and local working folder. Both are global, so TearDown must
// reset them or they would reach into later tests.
class ProgramTranslatorTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    void SetUp() override {
        ASSERT_TRUE(
            WriteBytes(dir.filePath("lang2.dat"),
                       BuildLanguageFile({{ttText, 0, 7, 1, "", tstNone, T("Page # of #")},
                                          {ttForm, 0, 12, 0, "BTNOK", tstNone, T("Button")}})));
        ASSERT_TRUE(
            WriteBytes(dir.filePath("lang3.dat"),
                       BuildLanguageFile({{ttText, 0, 7, 1, "", tstNone, T("Page # sur #")}})));
        // The local folder is set first, because translators for a single language copy their file
        // into it.
        SetPathLocTmp(dir.filePath("local"));
        SetProgramTranslator(std::make_unique<TTranslator>(dir.path(), lg_Englisch, lg_Deutsch));
    }
    void TearDown() override {
        FinalizeLanguageTr();
        SetPathLocTmp(QString());
    }
};

TEST_F(ProgramTranslatorTest, TranslatesAndRecordsTheLatestTen) {
    // Each # is replaced by the next parameter in turn, so "Page # of #" with 1 and 2 gives "Page
    // 1 of 2".
    EXPECT_EQ(TranslateText(T("Seite # zu #"), 7, 1, "1", "2"), "Page 1 of 2");
    EXPECT_EQ(GetFormTextTr(T("Knopf"), 0, 12, "btnok"), "Button");
    EXPECT_EQ(TranslateTextInLanguage(lg_Franzoesisch, T("Seite # zu #"), 7, 1, "3", "4"),
              "Page 3 sur 4");
    // The language translator reads its language from the local copy.
    EXPECT_TRUE(QFile::exists(dir.filePath("local/Language/lang3.dat")));
    // There is no Polish file, so the German text is used, still with its parameters filled in.
    EXPECT_EQ(TranslateTextInLanguage(lg_Polnisch, T("Seite # zu #"), 7, 1, "3", "4"),
              "Seite 3 zu 4");

    auto& registry = ProgramTranslator()->LatestTranslationRegistry();
    // Eleven calls record "Nr. 0" to "Nr. 10". Ten entries are kept, so "Nr. 0" and everything
    // recorded before it are gone and "Nr. 1" is the oldest.
    for (int i = 0; i < 11; ++i) TranslateText(T("Nr. #"), 1, 1, QString::number(i));
    ASSERT_EQ(registry.Count(), 10);
    const TLatestTranslationEntry* oldest = registry.GetTranslationEntry("Nr. 1");
    ASSERT_NE(oldest, nullptr);
    EXPECT_EQ(oldest->OriginalText, "Nr. #");
    EXPECT_EQ(oldest->Parameters[0], "1");
    EXPECT_EQ(registry.GetTranslationEntry("Page 1 of 2"), nullptr);  // pushed out
    const auto matches = registry.GetMatchingTranslationEntries("Fehler: Nr. 3 und Nr. 10");
    ASSERT_EQ(matches.size(), 3u);  // "Nr. 1" is inside "Nr. 10" too
    // The matches come in the order of recording, not in that of the message, where "Nr. 3" stands
    // first.
    EXPECT_EQ(matches[0]->TranslatedText, "Nr. 1");
    EXPECT_EQ(matches[1]->TranslatedText, "Nr. 3");
    EXPECT_EQ(matches[2]->TranslatedText, "Nr. 10");
}

}  // namespace
