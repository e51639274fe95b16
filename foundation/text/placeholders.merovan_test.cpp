/*
 * Tests placeholder replacement from the marker in a text to the German or translated value, and
 * the error path when the companion library cannot be used. The library binding and its file name
 * are class-wide state, so the fixture drops the binding and sets the name around each of its
 * tests. Numbered placeholders need that library except for the built-in ones, while names and the
 * marker check do not depend on a number lookup.
 */
#include <gtest/gtest.h>

#include "foundation/quorver.h"
#include "foundation/test_ErrorReports.h"
#include "foundation/text/placeholders.merovan.h"
#include "testsupport/TestPaths.h"

namespace {

class MerovanPlaceholders : public ::testing::Test {
protected:
    // Unloading comes first because the library is bound on first need: a binding left from
    // earlier would stay in use and the new file name would have no effect.
    void SetUp() override {
        TMerovanPlaceholderTools::FreeResources();
        TMerovanPlaceholderTools::SetCompanionLibraryFileName(TestPath("KARVELL_PRAXPH"));
    }
    void TearDown() override {
        TMerovanPlaceholderTools::FreeResources();
        TMerovanPlaceholderTools::SetCompanionLibraryFileName(QString());
    }
    // Constructed before SetUp and destroyed after TearDown, so the object has to cope with
    // FreeResources being called during its lifetime.
    TMerovanPlaceholderTools tools;
};

// A RAL number may carry a leading zero (01000 finds 1000), and a backslash directly after the
// name ends it and is swallowed. Unknown names stay in the text unchanged, as does a number too
// large for int32_t, such as 12345678901.
TEST_F(MerovanPlaceholders, NamedPlaceholders) {
    struct Case {
        const char* input;
        QString expected;
    } cases[] = {
        {"&RAL9010 Fenster", QStringLiteral("Reinweiß Fenster")},
        {"&RAL01000", QStringLiteral("Grünbeige")},
        {"&RAL9024", QStringLiteral("Kalkulatorischer Verschnitt")},
        {"&RAL3017\\", QStringLiteral("Rosé")},
        {"&AT", QStringLiteral("Österreich")},
        {"&AX", QStringLiteral("Åland")},
        {"&RAL1010", QStringLiteral("&RAL1010")},
        {"&XX", QStringLiteral("&XX")},
        {"&12345678901", QStringLiteral("&12345678901")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tools.ReplacePlaceholders(QString::fromUtf8(c.input)), c.expected) << c.input;
}

TEST_F(MerovanPlaceholders, UnknownNameSwitchesRecordingOff) {
    tools.SetfillUsedPlaceholders(true);
    EXPECT_EQ(tools.ReplacePlaceholders(QStringLiteral("&AT")), QStringLiteral("Österreich"));
    EXPECT_TRUE(tools.fillUsedPlaceholders());
    // Only the side effect counts here: a single unresolved name clears the flag that the resolved
    // &AT had left set.
    tools.ReplacePlaceholders(QStringLiteral("&XX"));
    EXPECT_FALSE(tools.fillUsedPlaceholders());
}

TEST_F(MerovanPlaceholders, NumberedPlaceholdersThroughTheLibrary) {
    EXPECT_EQ(tools.ReplacePlaceholders(QStringLiteral("&1176 / &1281")),
              QStringLiteral("Los / Lose"));
    QString lot = QStringLiteral("Charge");
    // The lambda holds a reference to the local lot, so clearing lot below takes effect without
    // installing again. The provider must be removed before lot goes out of scope; the fixture
    // does not do it.
    SetLotDesignationProvider([&] { return lot; });
    EXPECT_EQ(tools.ReplacePlaceholders(QStringLiteral("&1176 / &1281")),
              QStringLiteral("Charge / Charge"));
    lot.clear();
    EXPECT_EQ(tools.ReplacePlaceholders(QStringLiteral("&1176")), QStringLiteral("Los"));
    SetLotDesignationProvider(nullptr);
    EXPECT_EQ(tools.ReplacePlaceholders(QStringLiteral("&4")), QStringLiteral("Höhe"));
    // Unlike an unknown name, an unknown number is replaced, by a text that carries the number.
    EXPECT_EQ(tools.ReplacePlaceholders(QStringLiteral("&999999")),
              QStringLiteral("Unbekannt #999999"));
}

TEST_F(MerovanPlaceholders, FooterAndWebAddressLinesInTheLanguageAsked) {
    tFileVersionRec version;
    ASSERT_TRUE(GetProgramVersion(version));
    const QString v = QLatin1Char(' ') + version.ToString();
    EXPECT_EQ(tools.ReplacePlaceholders(QStringLiteral("&1303")),
              QStringLiteral("Erstellt mit Karvell") + v);
    struct Case {
        int32_t number;
        tLanguageEnum language;
        QString expected;
    } cases[] = {
        {1303, lg_Deutsch, QStringLiteral("Erstellt mit Karvell") + v},
        {1303, lg_Englisch, QStringLiteral("Created with Karvell") + v},
        {1303, lg_Franzoesisch, QStringLiteral("Créé avec Karvell") + v},
        {1304, lg_Standard, QStringLiteral("Weitere Informationen unter www.karvell.de")},
        {1304, lg_Englisch, QStringLiteral("More information at www.karvell.de")},
        {1304, lg_Franzoesisch, QStringLiteral("Plus d'informations sur www.karvell.de")},
        // A language the program has no line of its own for gets the German one.
        {1304, lg_Polnisch, QStringLiteral("Weitere Informationen unter www.karvell.de")},
    };
    for (const Case& c : cases) {
        // Reset for each case, so a true value afterwards can only come from this call.
        bool found = false;
        EXPECT_EQ(tools.PlaceholderToA(c.number, found, c.language), c.expected) << c.number;
        EXPECT_TRUE(found);
    }
}

TEST_F(MerovanPlaceholders, TheDictionaryHoldsNumbersCountriesAndRalColours) {
    auto dict = tools.getPlaceholders();
    // Stops the test on null, since the next line dereferences the same entry.
    ASSERT_NE(dict->Find(QStringLiteral("&4")), nullptr);
    EXPECT_EQ(dict->Find(QStringLiteral("&4"))->OriginalText, QStringLiteral("Höhe"));
    EXPECT_EQ(dict->Find(QStringLiteral("&999")), nullptr);
    EXPECT_EQ(dict->Find(QStringLiteral("&DE"))->OriginalText, QStringLiteral("Deutschland"));
    EXPECT_EQ(dict->Find(QStringLiteral("&RAL7042"))->OriginalText,
              QStringLiteral("Verkehrsgrau A"));
    // Replacement resolves &RAL9024, yet the dictionary does not list it among the colours.
    EXPECT_EQ(dict->Find(QStringLiteral("&RAL9024")), nullptr);
    // 249 countries and 210 colours besides the numbers (the loop stops after 1000).
    EXPECT_GE(dict->Count(), 249 + 210 + 3);
}

TEST_F(MerovanPlaceholders, MissingLibraryOrExportIsReported) {
    struct Case {
        QString file;
        // The expected start of the message, compared as a prefix in the exception and in full in
        // the collected report.
        QString procedure;
    } cases[] = {
        {QStringLiteral("/nonexistent/libPraxPh.so"), QStringLiteral("Unable to link PraxPH.dll")},
        {TestPath("KARVELL_PRAXPH_NOEXPORT"),
         QStringLiteral("PlaceholderIndexToA missing in PraxPh.dll")},
    };
    for (const Case& c : cases) {
        TMerovanPlaceholderTools::FreeResources();
        TMerovanPlaceholderTools::SetCompanionLibraryFileName(c.file);
        // The default report raises.
        try {
            tools.ReplacePlaceholders(QStringLiteral("&5"));
            ADD_FAILURE() << "no exception for " << c.file.toStdString();
        } catch (const TFatalException& e) {
            EXPECT_TRUE(e.Message().startsWith(c.procedure)) << e.Message().toStdString();
        }
        // A report that returns gives the unknown text and never calls the export.
        TErrorReports reports;
        // The same placeholder is asked for again without freeing anything, so a failed binding
        // has to be reported on each use and not just the first.
        EXPECT_EQ(tools.ReplacePlaceholders(QStringLiteral("&5")), QStringLiteral("Unbekannt #5"));
        EXPECT_EQ(reports.LastProc(), c.procedure);
    }
}

// Needs no fixture, as the check is static and looks only at the text. A marker followed by
// another marker or a space does not count.
TEST(MerovanPlaceholderTest, StringHasPlaceholder) {
    EXPECT_TRUE(TMerovanPlaceholderTools::StringHasPlaceholder(QStringLiteral("a &RAL9010")));
    EXPECT_TRUE(TMerovanPlaceholderTools::StringHasPlaceholder(QStringLiteral("&12")));
    EXPECT_FALSE(TMerovanPlaceholderTools::StringHasPlaceholder(QStringLiteral("&&")));
    EXPECT_FALSE(TMerovanPlaceholderTools::StringHasPlaceholder(QStringLiteral("a & b")));
}

}  // namespace
