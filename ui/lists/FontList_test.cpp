/*
 * Checks the shared font list and the painting helpers against exact counts and pixels. The font
 * tests drive the list through items of a tree root and count handler calls, or apply descriptions
 * directly to a QFont. The painting tests draw into a small white image from Blank and read single
 * pixels back. Expected positions follow from rectangles whose right and bottom edges are
 * exclusive.
 */
#include "ui/lists/FontList.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "ui/lists/GeneralPaint.h"
#include "ui/lists/TreeListItems.h"

namespace {

// Follows two items as they share, split and share entries again. The first handler also fires
// when an entry is freed, so created counts creations and removals alike.
TEST(FontList, ReferenceCountsAcrossAssignAndRelease) {
    TTreeListItemsRoot root(nullptr);
    TFontList* list = root.FontList();
    int created = 0;
    list->SetOnChange([&](TObject*) { ++created; });
    int visual = 0;
    list->SetOnVisualChange([&](TObject*) { ++visual; });
    auto* a = root.Add(QStringLiteral("a"));
    auto* b = root.Add(QStringLiteral("b"));
    ASSERT_EQ(list->Count(), 1);
    EXPECT_EQ(a->Font()->fItem->RefCount, 2);
    a->Font()->SetColor(clRed);  // not custom: no visual change
    EXPECT_EQ(visual, 0);
    // Equal to the default description again, so a rejoins b's entry and the red one is freed.
    a->Font()->SetColor(0);
    a->Font()->SetCustomFont(true);
    EXPECT_EQ(visual, 1);
    b->Font()->SetCustomFont(true);
    a->Font()->SetColor(clRed);
    b->Font()->SetColor(clRed);
    // One visual change for a turning custom, one for b, then one for each colour change while
    // custom: 1 + 1 + 2 = 4.
    EXPECT_EQ(visual, 4);
    EXPECT_EQ(a->Font()->fItem, b->Font()->fItem);
    EXPECT_EQ(a->Font()->fItem->RefCount, 2);
    EXPECT_EQ(list->Count(), 1);  // the default entry went with its last reference
    b->Font()->SetColor(0);
    b->Font()->SetCustomFont(false);
    EXPECT_EQ(a->Font()->fItem->RefCount, 1);
    EXPECT_EQ(b->Font()->fItem->RefCount, 1);
    EXPECT_EQ(list->Count(), 2);
    const int before = created;
    // a holds the sole reference to its entry, so deleting it fires the handler once.
    a->Delete();
    EXPECT_EQ(list->Count(), 1);
    EXPECT_EQ(created, before + 1);
}

TEST(FontList, AssignToAppliesOnlySetFieldsOfCustomDescriptions) {
    QFont font(QStringLiteral("Liberation Sans"), 9);
    TColor color = clBlack;
    TFontListItemData d;
    d.Styles = {TFontStyle::fsBold};
    TFontList::AssignTo(font, color, d);
    EXPECT_FALSE(font.bold());  // not custom
    d.CustomFont = true;
    d.Color = clNone;
    TFontList::AssignTo(font, color, d);
    EXPECT_TRUE(font.bold());
    EXPECT_EQ(font.pointSize(), 9);
    EXPECT_EQ(font.family(), QStringLiteral("Liberation Sans"));
    EXPECT_EQ(color, clBlack);
    d.Size = 12;
    d.Color = clRed;
    // An empty style set switches bold off again, whereas size 0 and clNone above left the font
    // size and colour alone.
    d.Styles = {};
    TFontList::AssignTo(font, color, d);
    EXPECT_FALSE(font.bold());
    EXPECT_EQ(font.pointSize(), 12);
    EXPECT_EQ(color, clRed);
}

QImage Blank(int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::white);
    return img;
}

TEST(GeneralPaint, DottedTreeLinesMeetOnOnePixelGrid) {
    for (int left : {4, 5}) {
        for (int top : {3, 4}) {
            QImage img = Blank(40, 40);
            {
                QPainter p(&img);
                p.setPen(Qt::black);
                // Odd height 9: the connector row is made even.
                TGeneralPaint::DrawTreeLine(&p, MakeRect(left, top, left + 10, top + 9), true, true,
                                            true, tlCenter);
            }
            const int y = (top + top + 9) / 2;
            // For top 3 the middle is (3 + 12) / 2 = 7, raised to 8; for top 4 it is 17 / 2 = 8
            // and stays.
            const int row = (y & 1) ? y + 1 : y;
            for (int yy = top; yy <= top + 9; ++yy) {
                const bool dot = img.pixelColor(left, yy) == QColor(Qt::black);
                EXPECT_EQ(dot, yy % 2 == 0) << left << "," << yy;
            }
            for (int x = left; x <= left + 10; ++x) {
                const bool dot = img.pixelColor(x, row) == QColor(Qt::black);
                EXPECT_EQ(dot, (x & 1) == (left & 1)) << x << "," << row;
            }
        }
    }
}

TEST(GeneralPaint, ExpandButtonPlusAndMinus) {
    for (bool expanded : {false, true}) {
        QImage img = Blank(20, 20);
        {
            QPainter p(&img);
            p.setPen(Qt::black);
            TGeneralPaint::DrawExpandBtn(&p, MakeRect(2, 2, 11, 11), expanded);
        }
        const QColor k(Qt::black);
        EXPECT_EQ(img.pixelColor(2, 2), k);
        EXPECT_EQ(img.pixelColor(10, 10), k);
        EXPECT_NE(img.pixelColor(11, 11), k);
        EXPECT_EQ(img.pixelColor(4, 6), k);  // bar from L+2
        EXPECT_NE(img.pixelColor(9, 6), k);  // to R-2 exclusive
        // The vertical bar sits at x = (2 + 11) / 2 = 6 and starts at row 4, so this pixel is
        // black only for the plus.
        EXPECT_EQ(img.pixelColor(6, 4) == k, !expanded);
    }
}

TEST(GeneralPaint, PunktPunktText) {
    const QFont font(QStringLiteral("Liberation Sans"), 10);
    const QFontMetrics fm(font);
    const QString text = QStringLiteral("Fensterrahmen");
    EXPECT_EQ(TGeneralPaint::GetPunktPunktText(text, font, 1000), text);
    EXPECT_EQ(TGeneralPaint::GetPunktPunktText(QString(), font, 1000), QString());
    EXPECT_EQ(TGeneralPaint::GetPunktPunktText(text, font, 2), QString());
    const int w = fm.horizontalAdvance(QStringLiteral("Fenster..."));
    const QString cut = TGeneralPaint::GetPunktPunktText(text, font, w);
    EXPECT_TRUE(cut.endsWith(QStringLiteral("...")));
    EXPECT_LE(fm.horizontalAdvance(cut), w + 1);
    EXPECT_LT(cut.size(), text.size());
}

TEST(GeneralPaint, AlignRect) {
    const QRect outer = MakeRect(10, 10, 110, 50);
    // A 20 by 10 rectangle in a 100 by 40 area: centred it lands at 10 + 80 / 2 = 50 and 10 + 30 /
    // 2 = 25; right and bottom give 110 - 20 = 90 and 50 - 10 = 40.
    struct Case {
        TAlignment h;
        TTextLayout v;
        int left, top;
    } cases[] = {{taLeftJustify, tlTop, 10, 10},
                 {taRightJustify, tlBottom, 90, 40},
                 {taCenter, tlCenter, 50, 25}};
    for (const Case& c : cases) {
        QRect r = MakeRect(10, 10, 30, 20);
        TGeneralPaint::AlignRect(outer, r, c.h, c.v);
        EXPECT_EQ(r.left(), c.left);
        EXPECT_EQ(r.top(), c.top);
        EXPECT_EQ(r.width(), 20);
    }
}

}  // namespace
