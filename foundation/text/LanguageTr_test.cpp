/*
 * Checks placeholder filling, translation without a translator, the shared messages and the text
 * id log. ProgramTranslator has to be null while these run, since the expected texts are the
 * German ones. The log test changes module-wide settings and clears them again at its end.
 */
#include "foundation/text/LanguageTr.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "foundation/text/CommonTranslations.h"

namespace {

QString T(const char* s) { return QString::fromUtf8(s); }

TEST(FillTextParametersTest, Placeholders) {
    // Parameters are listed from P1 on. The cases cover numbered and bare places, a sixth # with
    // no slot left, and values that look like places themselves.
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
        // Array entries not listed are null pointers and become empty parameters.
        for (int i = 0; i < 5; ++i) p[i] = c.p[i] ? T(c.p[i]) : QString();
        FillTextParameters(text, p[0], p[1], p[2], p[3], p[4]);
        EXPECT_EQ(text, T(c.expected)) << c.text;
    }
}

TEST(TranslateTextTest, GermanWithoutTranslator) {
    ASSERT_EQ(ProgramTranslator(), nullptr);
    EXPECT_EQ(TranslateText(T("Seite # zu #"), 1, 2, "3", "4"), "Seite 3 zu 4");
    // With no parameter given, filling is skipped and the places stay visible.
    EXPECT_EQ(TranslateText(T("Bleibt # und %1"), 1, 2), T("Bleibt # und %1"));
    EXPECT_EQ(TranslateText5(T("%1%2%3%4%5"), 1, 2, "a", "b", "c", "d", "e"), "abcde");
    // Without a translator the language asked for makes no difference.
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

TEST(TextIdLogTest, LinesGoToTheNamedFiles) {
    QTemporaryDir dir;
    TTextIdLogSettings log;
    log.LogTextIds = true;
    log.FirstLogFile = dir.filePath("first.log");
    log.SecondLogFile = dir.filePath("second.log");
    SetTextIdLogSettings(log);
    // TranslateText writes its own line from group and id, so "4,55" comes first in both files.
    TranslateText("x", 4, 55);
    LogTranslationId("Text");
    LogFormTranslation(12, "BTNOK");
    // From here on only the first file grows, so "1,2" is absent from the second.
    log.SuppressSecondLog = true;
    SetTextIdLogSettings(log);
    TranslateText("x", 1, 2);
    // Finalizing clears the file names but not the flags, which the next line resets for later
    // tests.
    FinalizeLanguageTr();
    SetTextIdLogSettings(TTextIdLogSettings());
    auto read = [](const QString& p) {
        QFile f(p);
        // A file that cannot be opened reads as empty and so fails the comparison.
        return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()) : QString();
    };
    EXPECT_EQ(read(dir.filePath("first.log")), "4,55\r\n[Text]\r\nForm:12,BTNOK\r\n1,2\r\n");
    EXPECT_EQ(read(dir.filePath("second.log")), "4,55\r\n[Text]\r\nForm:12,BTNOK\r\n");
}

}  // namespace
