// The surface-colour combo on a form: loading on demand, typing into a text entry, the
// columns of the list types, swatches and previews.
#include "ui/combos/QuorWinGroupOberCombo.h"

#include <gtest/gtest.h>

#include <QPainter>

#include "cad/model/ral.h"
#include "ui/combos/test_SurfaceFixture.h"
#include "ui/forms/QuorForm.h"

namespace {

// The fixture is declared before the form, so it is built first and destroyed last, and its data
// is still there while the form goes away. The combo is a raw pointer with the form as owner and
// parent, and the tests do not delete it.
struct ComboTest : ::testing::Test {
    SurfaceFixture fixture;
    TQuorForm form{nullptr};
    TQuorWinGroupOberCombo* combo = new TQuorWinGroupOberCombo(&form);
    ComboTest() {
        combo->SetParent(&form);
        combo->SetBounds(10, 10, 200, 22);
    }
    TTreeListItemBase* Find(int16_t kind, const QString& text, const QString& herst = {}) {
        return combo->FindKey(MakeOberfl(kind, text), herst);
    }
    // Paints the swatch on a white 40 x 16 canvas and reads the pixel at (5, 8), which lies inside
    // the 12 pixel swatch. The rectangle must have moved past the swatch and its gap, so its left
    // ends at 12 + 5 = 17. The painter is ended before the image is read.
    QColor SwatchPixel(TTreeListItemBase* item) {
        QImage canvas(40, 16, QImage::Format_RGB32);
        canvas.fill(Qt::white);
        QPainter p(&canvas);
        QRect r(0, 0, 40, 16);
        combo->DrawColorSwatch(&p, item, r);
        p.end();
        EXPECT_EQ(r.left(), 12 + 5);
        return canvas.pixelColor(5, 8);
    }
};

TEST_F(ComboTest, SwitchesReloadAndTheColourIsFoundAgain) {
    combo->SetTypOberList(otObflProfile);
    combo->SetShowHerstellerFarben(true);
    combo->SetKey(MakeOberfl(4, QStringLiteral("9010")));
    EXPECT_EQ(combo->Key().Bez().Bytes(), QByteArray("9010"));
    EXPECT_EQ(combo->text(), QStringLiteral("RAL 9010"));
    // Without a supplier on the list, the colours of supplier ABC are not loaded, so kind 105 is
    // missing here and appears once SetHersteller has run.
    EXPECT_EQ(Find(105, QString(), QStringLiteral("ABC")), nullptr);
    // A supplier change reloads and selects the same colour again.
    combo->SetHersteller(QStringLiteral("ABC"));
    EXPECT_EQ(combo->Key().Bez().Bytes(), QByteArray("9010"));
    EXPECT_NE(Find(105, QString(), QStringLiteral("ABC")), nullptr);
    // Lamination lists hide the description column; decor lists rename the columns.
    combo->SetTypOberList(otObflLamination);
    EXPECT_FALSE(combo->Column(combo->ColumnDescriptionIndex())->Visible());
    EXPECT_FALSE(combo->AlleRal());
    combo->SetTypOberList(otObflLaminationDecor);
    EXPECT_EQ(combo->Column(combo->ColumnColorIndex())->Caption(), QStringLiteral("Beschreibung"));
    EXPECT_EQ(combo->Column(combo->ColumnDescriptionIndex())->Caption(),
              QStringLiteral("Struktur"));
    combo->SetTypOberList(otObflProfile);
    EXPECT_EQ(combo->Column(combo->ColumnColorIndex())->Caption(), QString::fromUtf8("Oberfläche"));
    EXPECT_TRUE(combo->Column(combo->ColumnDescriptionIndex())->Visible());
}

TEST_F(ComboTest, AnArticlesRestrictionsKeepColoursOut) {
    // RAL 3000 is excluded for "ABC 1", stored through the restriction list's own writer.
    tStKfmRestrictionsList stored;
    stored.Load(tStHerstKey("ABC"), tStKey());
    tStKfmRestrictions r;
    // The record is cleared as raw memory first, so the fields the test does not set are zero when
    // the list writes it.
    std::memset(static_cast<void*>(&r), 0, sizeof r);
    r.Hersteller = "ABC";
    r.Nummer = "ABC 1";
    r.Farbe = MakeOberfl(4, QStringLiteral("3000"));
    r.Einschraenkung = tKfmEinschraenkung::Exclude;
    stored.append(r);
    stored.Save();

    combo->SetTypOberList(otObflProfile);
    combo->SetArtNummer(tStKey("ABC 1"));
    EXPECT_EQ(Find(4, QStringLiteral("3000")), nullptr);
    EXPECT_NE(Find(4, QStringLiteral("3001")), nullptr);
    // Another article of the supplier is not restricted.
    combo->SetArtNummer(tStKey("ABC 2"));
    EXPECT_NE(Find(4, QStringLiteral("3000")), nullptr);
    combo->SetArtNummer(tStKey());
    EXPECT_NE(Find(4, QStringLiteral("3000")), nullptr);
}

TEST_F(ComboTest, TypingIntoTheRalEntryChangesItsText) {
    combo->SetTypOberList(otObflProfile);
    // Keeps the complete RAL list out. FindKey returns the first entry filed under a key, so with
    // a loaded RAL 9010 row the lookup below could return that row instead of the typed entry.
    combo->SetAlleRal(false);
    combo->SetKey(MakeOberfl(4));
    TTreeListItemBase* entry = combo->Selected();
    ASSERT_NE(entry, nullptr);
    ASSERT_TRUE(TSurfaceColorItems::IsTextEntry(entry));
    EXPECT_EQ(combo->GetPrevText(), QStringLiteral("RAL "));
    EXPECT_TRUE(combo->EditMode());
    EXPECT_EQ(combo->MaxLength(), 16);
    combo->SetText(QStringLiteral("9010"));
    EXPECT_EQ(combo->Key().art, 4);
    EXPECT_EQ(combo->Key().Bez().Bytes(), QByteArray("9010"));
    EXPECT_EQ(combo->Selected(), entry);
    // The index follows the changed text.
    EXPECT_EQ(Find(4, QStringLiteral("9010")), entry);
    // The entry has moved in the index from the empty text to "9010", so a lookup of the bare kind
    // must no longer reach it.
    EXPECT_EQ(Find(4, QString()), nullptr);
    // The swatch and the preview show that RAL colour.
    tRalEnt ral;
    ASSERT_TRUE(FindRalEnt(QStringLiteral("9010"), ral));
    const TColor c = RalEntToColor(ral);
    // A TColor holds red in its lowest byte, then green, then blue, so the bytes are taken apart
    // in that order for QColor.
    const QColor expected(int(c & 0xFF), int(c >> 8 & 0xFF), int(c >> 16 & 0xFF));
    EXPECT_EQ(SwatchPixel(entry), expected);
    bool proportional = false;
    const QImage preview = combo->PreviewImage(entry, QSize(100, 50), proportional);
    ASSERT_FALSE(preview.isNull());
    EXPECT_EQ(preview.pixelColor(15, 15), expected);
    // The colour field does not reach the picture's edge: (15, 15) is coloured while (2, 2) still
    // shows the white margin.
    EXPECT_EQ(preview.pixelColor(2, 2), QColor(Qt::white));

    // An NCS entry upper-cases what is typed.
    combo->SetKey(MakeOberfl(9));
    ASSERT_TRUE(combo->EditModeUpcase());
    combo->SetText(QStringLiteral("s 1050-y20r"));
    EXPECT_EQ(combo->Key().Bez().Bytes(), QByteArray("S 1050-Y20R"));
    EXPECT_EQ(SwatchPixel(combo->Selected()), QColor(241, 192, 86));
}

TEST_F(ComboTest, FoilTexturesForLaminatedColours) {
    combo->SetTypOberList(otObflProfile);
    combo->SetHersteller(QStringLiteral("ABC"));
    combo->SetShowHerstellerFarben(true);
    combo->SetShowHerstellerSubFarben(true);
    TTreeListItemBase* oak = Find(1001, QStringLiteral("E1"), QStringLiteral("ABC"));
    ASSERT_NE(oak, nullptr);
    EXPECT_EQ(SwatchPixel(oak), QColor(139, 90, 43));
    // The lamination colour itself previews its foil, not proportional.
    t1Oberfl lamination = MakeOberfl(19);
    // Kind 19 is identified by a GUID and not by a text, so the id is set after MakeOberfl has
    // cleared the record.
    lamination.SetId(fixture.kDecorOak);
    TTreeListItemBase* decor = combo->AddOberfl(lamination);
    ASSERT_NE(decor, nullptr);
    // FillColorItem puts the decor's colour group into sub-item 2 and shows that column as soon as
    // a group that is not empty arrives.
    EXPECT_EQ(decor->SubItems()->GetItemText(2), QStringLiteral("Holz"));
    EXPECT_TRUE(combo->Column(3)->Visible());  // the colour group column
    bool proportional = true;
    const QImage preview = combo->PreviewImage(decor, QSize(100, 50), proportional);
    // The flag starts as true, so this proves that PreviewImage itself sets it to false for a
    // foil.
    EXPECT_FALSE(proportional);
    ASSERT_FALSE(preview.isNull());
    EXPECT_EQ(preview.pixelColor(1, 1), QColor(139, 90, 43));
}

}  // namespace
