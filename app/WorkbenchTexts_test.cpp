/*
 * Checks the packed sort keys of the workbench lists against Qt's collator, which serves as the
 * reference. For each locale the same texts go into both in the same order, so one index names the
 * same text on either side, and then the signs of all pairwise comparisons must agree.
 */
#include "app/WorkbenchTexts.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <vector>

namespace {

// Reduces a comparison result to -1, 0 or 1, since only its sign carries meaning: 5 gives 1 - 0 =
// 1, and -7 gives 0 - 1 = -1.
int Sign(int c) { return (c > 0) - (c < 0); }

// The keys order every pair of texts as the collator's own keys do, in each program language
// and in the C locale: case ignored, accents and numbers as the language has them. (In the C
// locale Qt's keys, unlike its compare, see case; the sort keeps Qt's keys there.)
TEST(WbSortKeys, OrderAsTheCollatorCompares) {
    // Position matters here: the "A" at index 3 is the one repeated and checked below, so new
    // texts belong after it.
    const QStringList texts = {QString(),
                               QStringLiteral(" "),
                               QStringLiteral("a"),
                               QStringLiteral("A"),
                               QStringLiteral("ä"),
                               QStringLiteral("Ä"),
                               QStringLiteral("ae"),
                               QStringLiteral("b"),
                               QStringLiteral("Profil 3"),
                               QStringLiteral("profil 29"),
                               QStringLiteral("Profil 10"),
                               QStringLiteral("Profil 010"),
                               QStringLiteral("Profil-3"),
                               QStringLiteral("Profil3"),
                               QStringLiteral("Öse"),
                               QStringLiteral("Ose"),
                               QStringLiteral("Straße"),
                               QStringLiteral("Strasse"),
                               QStringLiteral("côte"),
                               QStringLiteral("coté"),
                               QStringLiteral("côté"),
                               QStringLiteral("e\u0301"),
                               QStringLiteral("\u00e9"),
                               QStringLiteral("Z 1.5"),
                               QStringLiteral("Z 1,5"),
                               QStringLiteral("𝄞 Clef"),
                               QStringLiteral("#1"),
                               QString(300, QLatin1Char('x')) + QStringLiteral("y")};
    for (const QLocale& locale : {QLocale(QLocale::German, QLocale::Germany),
                                  QLocale(QLocale::English, QLocale::UnitedKingdom),
                                  QLocale(QLocale::French, QLocale::France), QLocale::c()}) {
        QCollator collator(locale);
        // Both settings must stand before the sort keys are made below, as a finished key no
        // longer follows its collator. The keys under test receive only the locale and have to
        // match these settings by themselves.
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        collator.setNumericMode(true);
        TWbSortKeys keys(locale);
        keys.Reserve(2);  // less than the texts take: the block grows
        for (qsizetype i = 0; i < texts.size(); ++i) keys.Add(texts[i]);
        // Adds one more entry after the last text, at index texts.size(), which must compare like
        // text 3.
        keys.Repeat(3);
        std::vector<QCollatorSortKey> qt;
        for (const QString& t : texts) qt.push_back(collator.sortKey(t));
        for (qsizetype i = 0; i < texts.size(); ++i) {
            // The inner loop also starts at 0, so each pair is compared in both directions and
            // each text with itself, where the result must be 0.
            for (qsizetype j = 0; j < texts.size(); ++j)
                EXPECT_EQ(Sign(keys.Compare(size_t(i), size_t(j))),
                          Sign(qt[size_t(i)].compare(qt[size_t(j)])))
                    << locale.name().toStdString() << ": " << texts[i].toStdString() << " / "
                    << texts[j].toStdString();
            // The repeated entry has no counterpart in qt, so the reference key of text 3 stands
            // in for it.
            EXPECT_EQ(Sign(keys.Compare(size_t(texts.size()), size_t(i))),
                      Sign(qt[3].compare(qt[size_t(i)])));
        }
    }
}

}  // namespace
