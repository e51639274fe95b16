#include "foundation/text/LanguageTr.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "foundation/PATHES.h"
#include "foundation/text/CommonTranslations.h"
#include "foundation/text/languagetr.latesttranslationregistry.h"
#include "foundation/text/test_LanguageFiles.h"
#include "foundation/text/trtext.h"

namespace {

QString T(const char* s) { return QString::fromUtf8(s); }

TEST(FillTextParametersTest, Placeholders) {
    struct {
        const char* text;
        std::array<const char*, 5> p;
        const char* expected;
    } cases[] = {
        {"Fehler beim Öffnen von #.", {"a.txt"}, "Fehler beim Öffnen von a.txt."},
        {"Seite # zu #", {"1", "9"}, "Seite 1 zu 9"},
        {"%2 before %1", {"one", "second"}, "second before one"},
        {"%2 and #", {"P1", "P2"}, "P2 and P1"},  // the "#" takes slot 1
        {"#1 and #1", {"A", "B"}, "A and A"},
        {"######", {"1", "2", "3", "4", "5"}, "12345#"},
        {"x#7y", {"P"}, "xPy"},  // a digit outside 1..5 is consumed, the slot's own parameter used
        {"#12", {"A", "B"}, "A2"},          // one digit only
        {"a#b", {"", "x"}, "ab"},           // an empty value removes the placeholder
        {"# %1", {"#1%1", "y"}, "y #1%1"},  // values are not filled again
        {"%1 %1", {"v"}, "v %1"},           // later occurrences stay
        {"end#", {"E"}, "endE"},
        {"#3 #5", {"a", "b", "c", "d", "e"}, "c e"},
    };
    for (const auto& c : cases) {
        QString text = T(c.text);
        QString p[5];
        for (int i = 0; i < 5; ++i) p[i] = c.p[i] ? T(c.p[i]) : QString();
        FillTextParameters(text, p[0], p[1], p[2], p[3], p[4]);
        EXPECT_EQ(text, T(c.expected)) << c.text;
    }
}

TEST(TranslateTextTest, GermanWithoutTranslator) {
    ASSERT_EQ(ProgramTranslator(), nullptr);
    EXPECT_EQ(TranslateText(T("Seite # zu #"), 1, 2, "3", "4"), "Seite 3 zu 4");
    EXPECT_EQ(TranslateText(T("Bleibt # und %1"), 1, 2), T("Bleibt # und %1"));
    EXPECT_EQ(TranslateText5(T("%1%2%3%4%5"), 1, 2, "a", "b", "c", "d", "e"), "abcde");
    EXPECT_EQ(TranslateTextInLanguage(lg_Englisch, T("Hallo #"), 1, 2, "Welt"), "Hallo Welt");
    EXPECT_EQ(TranslateTextAlternative(T("Hallo"), 1, 2), "Hallo");
    EXPECT_EQ(GetFormTextTr(T("Knopf"), 0, 12, "BTNOK"), T("Knopf"));
}

TEST(TranslateTextTest, CommonMessages) {
    EXPECT_EQ(GetCommonTranslation(4001, {"EUR, USD"}),
              T("Die Währung(en) sind ungültig:\r\n\r\nEUR, USD\r\nBitte legen Sie die Währung(en) "
                "wieder an."));
    EXPECT_EQ(GetCommonTranslation(1002, {"0,3"}),
              T("Der Einfluss von Schrauben wurde durch einen pauschalen Aufschlag von U=0,3 gemäß "
                "EN 12631: 2012, Absatz 6.3.4 bereits berücksichtigt."));
    EXPECT_EQ(GetCommonTranslation(3000), "Ohne Vorgabe");
    EXPECT_EQ(GetCommonTranslation(1234), "");
}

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
        SetPathLocTmp(dir.filePath("local"));
        SetProgramTranslator(std::make_unique<TTranslator>(dir.path(), lg_Englisch, lg_Deutsch));
    }
    void TearDown() override {
        FinalizeLanguageTr();
        SetPathLocTmp(QString());
    }
};

TEST_F(ProgramTranslatorTest, TranslatesAndRecordsTheLatestTen) {
    EXPECT_EQ(TranslateText(T("Seite # zu #"), 7, 1, "1", "2"), "Page 1 of 2");
    EXPECT_EQ(GetFormTextTr(T("Knopf"), 0, 12, "btnok"), "Button");
    EXPECT_EQ(TranslateTextInLanguage(lg_Franzoesisch, T("Seite # zu #"), 7, 1, "3", "4"),
              "Page 3 sur 4");
    // The language translator reads its language from the local copy.
    EXPECT_TRUE(QFile::exists(dir.filePath("local/Language/lang3.dat")));
    EXPECT_EQ(TranslateTextInLanguage(lg_Polnisch, T("Seite # zu #"), 7, 1, "3", "4"),
              "Seite 3 zu 4");

    auto& registry = ProgramTranslator()->LatestTranslationRegistry();
    for (int i = 0; i < 11; ++i) TranslateText(T("Nr. #"), 1, 1, QString::number(i));
    ASSERT_EQ(registry.Count(), 10);
    const TLatestTranslationEntry* oldest = registry.GetTranslationEntry("Nr. 1");
    ASSERT_NE(oldest, nullptr);
    EXPECT_EQ(oldest->OriginalText, "Nr. #");
    EXPECT_EQ(oldest->Parameters[0], "1");
    EXPECT_EQ(registry.GetTranslationEntry("Page 1 of 2"), nullptr);  // pushed out
    const auto matches = registry.GetMatchingTranslationEntries("Fehler: Nr. 3 und Nr. 10");
    ASSERT_EQ(matches.size(), 3u);  // "Nr. 1" is inside "Nr. 10" too
    EXPECT_EQ(matches[0]->TranslatedText, "Nr. 1");
    EXPECT_EQ(matches[1]->TranslatedText, "Nr. 3");
    EXPECT_EQ(matches[2]->TranslatedText, "Nr. 10");
}

TEST(TextIdLogTest, LinesGoToTheNamedFiles) {
    QTemporaryDir dir;
    TTextIdLogSettings log;
    log.LogTextIds = true;
    log.FirstLogFile = dir.filePath("first.log");
    log.SecondLogFile = dir.filePath("second.log");
    SetTextIdLogSettings(log);
    TranslateText("x", 4, 55);
    LogTranslationId("Text");
    LogFormTranslation(12, "BTNOK");
    log.SuppressSecondLog = true;
    SetTextIdLogSettings(log);
    TranslateText("x", 1, 2);
    FinalizeLanguageTr();
    SetTextIdLogSettings(TTextIdLogSettings());
    auto read = [](const QString& p) {
        QFile f(p);
        return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()) : QString();
    };
    EXPECT_EQ(read(dir.filePath("first.log")), "4,55\r\n[Text]\r\nForm:12,BTNOK\r\n1,2\r\n");
    EXPECT_EQ(read(dir.filePath("second.log")), "4,55\r\n[Text]\r\nForm:12,BTNOK\r\n");
}

}  // namespace
