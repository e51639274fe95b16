/*
 * Checks that a form's layout reaches the autosave document on disk, by driving the gallery's own
 * runners on a fresh temporary folder and searching the saved XML as text. The panels test opens
 * the form three times on one folder: untouched, changed and untouched again, so what the last run
 * shows must have outlived the second. The list test needs one call, because the runner hands back
 * the saved text. Both cut out a single start tag before looking for an attribute, so an equal
 * attribute elsewhere does not count.
 */
#include <gtest/gtest.h>

#include <QStringDecoder>

#include "platform/win/test_TempDir.h"
#include "ui/gallery/Scenarios.h"

namespace {

// Minimize pnlInfo, split at 35 %, save; the file holds both and a second run shows both.
TEST(GalleryPanels, MinimizedPanelAndSplitSurviveARestart) {
    TTestFolder dir;
    TPanelsState first = RunPanelsForm(dir.Path(), false, QString());
    EXPECT_FALSE(first.infoMinimized);
    TPanelsState changed = RunPanelsForm(dir.Path(), true, QString());
    EXPECT_TRUE(changed.infoMinimized);
    EXPECT_DOUBLE_EQ(changed.percent, 35);
    QStringDecoder utf16(QStringDecoder::Utf16);
    const QString xml = utf16(ReadTestFile(dir.File(QStringLiteral("AUTOSAVE.XML"))));
    const int panels = xml.indexOf(QStringLiteral("<fmPanels"));
    // The later searches start at this offset, so a missing form element ends the test here.
    ASSERT_GE(panels, 0) << qPrintable(xml.left(400));
    const int info = xml.indexOf(QStringLiteral("<pnlInfo"), panels);
    ASSERT_GT(info, panels);
    EXPECT_TRUE(xml.mid(info, xml.indexOf(QLatin1Char('>'), info) - info)
                    .contains(QStringLiteral("MINIMIZED=\"1\"")));
    const int split = xml.indexOf(QStringLiteral("<pnlSplit"), panels);
    ASSERT_GT(split, panels);
    EXPECT_TRUE(xml.mid(split, xml.indexOf(QLatin1Char('>'), split) - split)
                    .contains(QStringLiteral("PERCENTTL=\"35\"")));
    TPanelsState again = RunPanelsForm(dir.Path(), false, QString());
    EXPECT_TRUE(again.infoMinimized);
    EXPECT_DOUBLE_EQ(again.percent, 35);
}

}  // namespace

namespace {

// 100,000 rows, column 0 at 180, sorted by column 2: the document holds the layout.
TEST(GalleryListView, LayoutOfAHundredThousandRowsIsSaved) {
    TTestFolder dir;
    const QString xml = RunListLayoutRoundTrip(dir.Path());
    const int list = xml.indexOf(QStringLiteral("<fmList"));
    ASSERT_GE(list, 0) << qPrintable(xml.left(400));
    const int view = xml.indexOf(QStringLiteral("<lvDemo"), list);
    ASSERT_GT(view, list);
    // Gives the first such tag after the list view, without its closing bracket. A missing tag
    // gives an empty string, which fails the checks below.
    auto tag = [&](const QString& name) {
        const int at = xml.indexOf(QLatin1Char('<') + name, view);
        return at < 0 ? QString() : xml.mid(at, xml.indexOf(QLatin1Char('>'), at) - at);
    };
    const QString cols = tag(QStringLiteral("COLUMNS"));
    EXPECT_TRUE(cols.contains(QStringLiteral("COUNT=\"4\""))) << qPrintable(cols);
    EXPECT_TRUE(cols.contains(QStringLiteral("DPI=\"96\""))) << qPrintable(cols);
    EXPECT_TRUE(tag(QStringLiteral("COLUMN0")).contains(QStringLiteral("WIDTH=\"180\"")));
    EXPECT_TRUE(tag(QStringLiteral("ITEMS")).contains(QStringLiteral("SORTCOLUMN=\"2\"")))
        << qPrintable(tag(QStringLiteral("ITEMS")));
}

}  // namespace
