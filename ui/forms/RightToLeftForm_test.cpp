// Forms in a language written from right to left: everything in them is mirrored once before
// they first show, and reads from the right.
#include <gtest/gtest.h>

#include <QTest>

#include "foundation/Basics.h"
#include "ui/forms/QuorBottomPanel.h"
#include "ui/forms/QuorForm.h"
#include "ui/forms/QuorPanel.h"
#include "ui/forms/WinEdits.h"
#include "ui/forms/winlabel.h"
#include "ui/forms/winobj.h"

namespace {

struct LanguageScope {
    explicit LanguageScope(tLanguageEnum lang) { ProgramLanguage = lang; }
    ~LanguageScope() { ProgramLanguage = lg_Deutsch; }
};

// A dialog as the framework builds one, 400 x 300: a side panel on the left, an edit with its
// title and unit, a check box, a panel with a title check box, a bottom bar.
class TMirrorDialog : public TQuorSizedForm {
public:
    TMirrorDialog() : TQuorSizedForm(nullptr) {
        setObjectName(QStringLiteral("fmMirror"));
        SetBorderStyle(bsDialog);
        SetClientWidth(400);
        SetClientHeight(300);
        side = new TQuorPanel(this);
        side->SetParent(this);
        side->SetBounds(0, 0, 80, 10);
        side->SetAlign(alLeft);
        inner = new TQuorWinLabel(this);
        inner->SetAutoSize(false);
        inner->SetParent(side);
        inner->SetBounds(10, 100, 20, 13);
        edit = new TQuorWinEdit(this);
        edit->SetParent(this);
        edit->SetBounds(200, 20, 100, 21);
        edit->SetTitleDist(96);
        edit->SetTitle(QStringLiteral("Breite"));
        edit->SetExtension(QStringLiteral("mm"));
        box = new TQuorWinCheckbox(this);
        box->SetParent(this);
        box->SetCaption(QStringLiteral("Aktiv"));
        box->SetBounds(100, 60, 200, 17);
        titled = new TQuorPanel(this);
        titled->SetParent(this);
        titled->SetBounds(100, 100, 250, 80);
        titled->SetTitle(QStringLiteral("Maße"));
        titled->SetCheckable(true);
        bar = new TQuorBottomPanelV2(this);
        bar->SetParent(this);
        bar->SetAlign(alBottom);
        bar->SetAutoButtons(TQuorBottomButtons{bbClose});
    }
    TQuorPanel* side;
    TQuorWinLabel* inner;
    TQuorWinEdit* edit;
    TQuorWinCheckbox* box;
    TQuorPanel* titled;
    TQuorBottomPanelV2* bar;
};

// The check box of a panel's title band.
TControl* TitleBox(TQuorPanel* panel) {
    for (QObject* o : panel->children())
        if (auto* box = dynamic_cast<TTransparentCheckbox*>(o)) return box;
    return nullptr;
}

}  // namespace

TEST(RightToLeftForm, MirroredOnceBeforeTheFirstShowingAndReadsFromTheRight) {
    for (tLanguageEnum lang : {lg_Deutsch, lg_Englisch, lg_Hebraeisch}) {
        SCOPED_TRACE(int(lang));
        LanguageScope language(lang);
        const bool rtl = lang == lg_Hebraeisch;
        TMirrorDialog f;
        // Where the framework places controls itself, it already did so for the language.
        const int closeLeft = f.bar->GetBottomButtons(bbClose)->Left();
        const int checkLeft = TitleBox(f.titled)->Left();
        f.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));

        EXPECT_EQ(f.BiDiMode(), rtl ? bdRightToLeft : bdLeftToRight);
        EXPECT_EQ(f.edit->layoutDirection(), rtl ? Qt::RightToLeft : Qt::LeftToRight);
        EXPECT_EQ(f.inner->BiDiMode(), f.BiDiMode());
        // The side panel goes to the right, and what it holds with it.
        EXPECT_EQ(f.side->Align(), rtl ? alRight : alLeft);
        EXPECT_EQ(f.side->Left(), rtl ? 320 : 0);
        EXPECT_EQ(f.inner->Left(), rtl ? 50 : 10);
        // Controls are mirrored; the edit's title stands at its right, its unit at its left.
        EXPECT_EQ(f.edit->Left(), rtl ? 100 : 200);
        const QRect e = f.edit->geometry();
        if (rtl) {
            EXPECT_EQ(f.edit->TitleLabel()->geometry().right(), e.right() + 96);
            EXPECT_EQ(f.edit->ExtensionLabel()->geometry().right(), e.left() - 5 - 1);
        } else {
            EXPECT_EQ(f.edit->TitleLabel()->x(), e.left() - 96);
            EXPECT_EQ(f.edit->ExtensionLabel()->x(), e.right() + 1 + 5);
        }
        EXPECT_EQ(f.box->Left(), 100);
        EXPECT_EQ(f.titled->Left(), rtl ? 50 : 100);
        // The bar's button and the title's check box keep the places made for the language.
        EXPECT_EQ(f.bar->GetBottomButtons(bbClose)->Left(), closeLeft);
        EXPECT_EQ(TitleBox(f.titled)->Left(), checkLeft);
        if (rtl) {
            EXPECT_GT(checkLeft, f.titled->Width() / 2);
        }

        // The check box takes clicks on its glyph and caption, which now stand at its right.
        const QPoint nearLeft(4, f.box->height() / 2), nearRight(f.box->width() - 4, nearLeft.y());
        QTest::mouseClick(f.box, Qt::LeftButton, {}, rtl ? nearLeft : nearRight);
        EXPECT_FALSE(f.box->Checked());
        QTest::mouseClick(f.box, Qt::LeftButton, {}, rtl ? nearRight : nearLeft);
        EXPECT_TRUE(f.box->Checked());

        // Showing again mirrors nothing back.
        f.hide();
        f.show();
        EXPECT_EQ(f.edit->Left(), rtl ? 100 : 200);
        EXPECT_EQ(f.side->Align(), rtl ? alRight : alLeft);
    }
}

TEST(RightToLeftForm, LabelsAlignFromTheRight) {
    LanguageScope language(lg_Hebraeisch);
    TQuorSizedForm f(nullptr);
    f.SetClientWidth(300);
    f.SetClientHeight(100);
    auto* label = new TQuorWinLabel(&f);
    label->SetParent(&f);
    label->SetCaption(QStringLiteral("abc"));
    const int width = label->Width();
    label->SetAutoSize(false);
    label->SetBounds(10, 10, 200, 20);
    f.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
    EXPECT_EQ(label->Left(), 90);
    // A left-justified text is drawn at the label's right edge, and an auto-sized label keeps
    // that edge when its text changes.
    const QImage shot = f.grab(label->geometry()).toImage();
    int leftmostInk = shot.width();
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            if (qGray(shot.pixel(x, y)) < 128) leftmostInk = std::min(leftmostInk, x);
    EXPECT_GT(leftmostInk, 200 - width - 4);
    label->SetAutoSize(true);
    EXPECT_EQ(label->geometry().right(), 90 + 200 - 1);
}

namespace {

// The columns of a panel's title band that hold dark ink, outside the given child controls.
std::vector<int> InkColumns(TQuorPanel* panel, std::initializer_list<const QWidget*> skip) {
    const QImage shot = panel->grab().toImage();
    std::vector<int> columns;
    // Inside the frame's sides.
    for (int x = 2; x < shot.width() - 2; ++x) {
        bool covered = false;
        for (const QWidget* w : skip) covered |= x >= w->x() && x <= w->geometry().right();
        if (covered) continue;
        for (int y = 2; y < panel->TitleHeight() - 2; ++y)
            if (qGray(shot.pixel(x, y)) < 100) {
                columns.push_back(x);
                break;
            }
    }
    return columns;
}

}  // namespace

// A German dialog painted while the program has switched to Hebrew keeps its own direction, and
// in the Hebrew dialog the title's check box, text and minimize button do not meet.
TEST(RightToLeftForm, PanelTitlesFollowTheirFormsDirectionAndKeepTheirButtonsApart) {
    TMirrorDialog german;
    german.titled->SetMinimizeable(true);
    german.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&german));
    LanguageScope language(lg_Hebraeisch);
    TMirrorDialog hebrew;
    hebrew.titled->SetMinimizeable(true);
    hebrew.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&hebrew));

    for (const bool rtl : {false, true}) {
        SCOPED_TRACE(rtl);
        TQuorPanel* panel = (rtl ? hebrew : german).titled;
        QWidget* box = TitleBox(panel)->Widget();
        QWidget* minimize = panel->MinimizeButton();
        EXPECT_FALSE(box->geometry().intersects(minimize->geometry()));
        // The check box at the reading start, the minimize button at the other end.
        EXPECT_EQ(box->x() > panel->width() / 2, rtl);
        EXPECT_EQ(minimize->x() > panel->width() / 2, !rtl);
        // Its glyph at its outer side.
        const QRect glyph = static_cast<TTransparentCheckbox*>(TitleBox(panel))->BoxRect();
        EXPECT_EQ(rtl ? glyph.right() : glyph.left(), rtl ? box->width() - 1 : 0);
        // The title's text stands beside the check box, on the side it reads towards.
        const std::vector<int> ink = InkColumns(panel, {box, minimize});
        ASSERT_FALSE(ink.empty());
        if (rtl) {
            EXPECT_LT(ink.back(), box->x());
            EXPECT_GT(ink.front(), panel->width() / 2);
        } else {
            EXPECT_GT(ink.front(), box->geometry().right());
            EXPECT_LT(ink.back(), panel->width() / 2);
        }
        // The minimize button draws its arrow where it stands.
        const QImage arrow = minimize->grab().toImage();
        int dark = 0;
        for (int y = 0; y < arrow.height(); ++y)
            for (int x = 0; x < arrow.width(); ++x) dark += qGray(arrow.pixel(x, y)) < 100;
        EXPECT_GT(dark, 4);
    }
}
