/*
 * Checks a panel that divides its height between a top and a bottom pane by a percentage: how that
 * percentage is worked out, laid out, dragged, read from and written to the autosave document, and
 * shared by panels with the same sync id. The fixture installs a document in a temporary folder,
 * and NewSplit builds the same split for the tests. The expected numbers rest on its sizes: a
 * client of 405 less a splitter of 5 leaves 400 pixels to share out.
 */
#include "ui/forms/AutoSizePanel.h"

#include <gtest/gtest.h>

#include <QApplication>

#include "foundation/PATHES.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Screen.h"
#include "platform/win/test_TempDir.h"
#include "storage/settings/AutosaveXml.h"

namespace {

// A form "fmSplit" holding one vertical auto-size panel with its two panes.
class AutoSizeTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetAutosaveDocument(
            std::make_unique<TAutosaveXml>(dir.File(QStringLiteral("AUTOSAVE.XML")), dir.Path()));
        form = NewForm("fmSplit");
    }
    void TearDown() override {
        // The forms go before the document, so that a panel which turns to the document while it
        // is destroyed still finds one.
        forms.clear();
        SetAutosaveDocument(nullptr);
    }
    // The fixture's list owns the form. The returned pointer holds until forms.clear(), which
    // BadStoredSplits also calls between its cases.
    TForm* NewForm(const char* name) {
        forms.push_back(std::make_unique<TForm>(nullptr));
        TForm* f = forms.back().get();
        f->SetName(QString::fromLatin1(name));
        f->resize(600, 600);
        return f;
    }
    // Client 405 high (5-pixel borders) with panes of 100 and 300.
    TQUORAutoSizePanel* NewSplit(TForm* f, bool splitter = true) {
        auto* p = new TQUORAutoSizePanel(f);
        p->SetName(QStringLiteral("pnlSplit"));
        p->SetParent(f);
        // The bounds add up without a gap: 415 less two borders of 5 is 405, and 100 for the top
        // pane, 5 for the splitter and 300 for the bottom pane fill it. Changing one of them
        // shifts the expected percentages of the tests.
        p->SetBounds(0, 0, 300, 415);
        p->SetVertical(true);
        p->SetSplitter(splitter);
        auto* tl = new TQuorPanel(f);
        tl->SetParent(p);
        tl->SetBounds(5, 5, 290, 100);
        auto* br = new TQuorPanel(f);
        br->SetParent(p);
        br->SetBounds(5, 110, 290, 300);
        // This value does not last: once both panes have joined, the percentage comes from their
        // heights, and the first test finds about 23.46 instead of 98.
        p->SetProzentTL(98);
        // The bottom pane first: the top one keeps its height when it joins.
        p->SetBottomRightPanel(br);
        p->SetTopLeftPanel(tl);
        return p;
    }
    TQuorXMLNode* Root() { return GetAutosaveXml()->DocumentNode(); }
    TQuorXMLNode* Stored(const QString& section, const QString& name, bool create = true) {
        TQuorXMLNode* s = create ? Root()->GetElementByTagNameorCreate(section)
                                 : Root()->GetElementByTagName(section);
        // Without create, a missing section or a missing entry gives null, so a caller has to
        // check the result before using it.
        if (!s) return nullptr;
        return create ? s->GetElementByTagNameorCreate(name) : s->GetElementByTagName(name);
    }
    TTestFolder dir;
    std::vector<std::unique_ptr<TForm>> forms;
    TForm* form = nullptr;
};

TEST_F(AutoSizeTest, PercentageFromThePanesAndTheSplit) {
    TQUORAutoSizePanel* p = NewSplit(form);
    EXPECT_EQ(p->ClientHeight(), 405);
    EXPECT_EQ(p->GetSplitterSize(), 5);
    // (100 - 5) / 405 gives 23.46 percent. The layout applies that to the 400 pixels beside the
    // splitter, 93.8, and cuts it to 93, so the pane ends a little below its first 100.
    EXPECT_DOUBLE_EQ(p->ProzentTL(), (100.0 - 5) / 405 * 100);
    EXPECT_EQ(p->TopLeftPanel()->Height(), int((405 - 5) * p->ProzentTL() / 100));
    EXPECT_EQ(p->TopLeftPanel()->Align(), alTop);
    EXPECT_EQ(p->BottomRightPanel()->Align(), alClient);
    ASSERT_NE(p->Spacer(), nullptr);
    EXPECT_EQ(p->Spacer()->Height(), 5);
    EXPECT_EQ(p->Spacer()->Top(), p->TopLeftPanel()->Top() + p->TopLeftPanel()->Height());
    p->SetProzentTL(35);
    EXPECT_EQ(p->TopLeftPanel()->Height(), int(400 * 0.35));
    EXPECT_TRUE(p->Changed());
    // Same size means an even split: the 35 percent set before is replaced by 50, and the top pane
    // gets half of 400.
    p->SetAutoSameSize(true);
    EXPECT_DOUBLE_EQ(p->ProzentTL(), 50);
    EXPECT_EQ(p->TopLeftPanel()->Height(), 200);
    // A panel without a sync id is stored under its form's name and then its own, with the
    // percentage as plain text.
    p->SaveToXML(Root());
    EXPECT_EQ(Stored("fmSplit", "pnlSplit")->GetTextAttribute(QStringLiteral("PERCENTTL")), "50");
    // A fixed bottom pane keeps its size; the top pane takes the rest.
    p->SetAutoSameSize(false);
    p->SetFixed(pfBottomRight);
    EXPECT_EQ(p->BottomRightPanel()->Align(), alBottom);
    EXPECT_EQ(p->TopLeftPanel()->Align(), alClient);
    // Without a bottom pane the top pane fills the panel and the spacer goes.
    p->SetFixed(pfNone);
    p->SetBottomRightPanel(nullptr);
    EXPECT_EQ(p->TopLeftPanel()->Align(), alClient);
    EXPECT_FALSE(p->Spacer()->Visible());
}

// The panel is built with a real splitter, so its spacer must be a TQuorSplitter that resizes the
// top pane.
TEST_F(AutoSizeTest, DraggingKeepsTheMinimumAndStoresThePercentage) {
    TQUORAutoSizePanel* p = NewSplit(form);
    auto* splitter = dynamic_cast<TQuorSplitter*>(p->Spacer());
    ASSERT_NE(splitter, nullptr);
    EXPECT_EQ(splitter->Neighbour(), p->TopLeftPanel());
    int moved = 0;
    p->SplitterResize = [&](TObject* s) {
        EXPECT_EQ(s, splitter);
        ++moved;
    };
    // Both ends are held at a minimum of 10: a wish for 8 becomes 10, and 397 becomes 390, which
    // leaves 10 for the bottom pane after the splitter's 5.
    splitter->ResizeNeighbourTo(8);
    EXPECT_EQ(p->TopLeftPanel()->Height(), 10);
    splitter->ResizeNeighbourTo(400 - 3);
    EXPECT_EQ(p->TopLeftPanel()->Height(), 405 - 10 - 5);
    // A real drag: down, move, up fires the moved event once.
    form->show();
    // The drag starts from a known height. The mouse goes from y 2 to y 52, so 50 pixels are added
    // to 150 and the pane ends at 200.
    splitter->ResizeNeighbourTo(150);
    const QPoint at(10, 2);
    QMouseEvent press(QEvent::MouseButtonPress, at, splitter->mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(splitter, &press);
    const QPoint to(10, 52);
    QMouseEvent move(QEvent::MouseMove, to, splitter->mapToGlobal(to), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(splitter, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, to, splitter->mapToGlobal(to), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(splitter, &release);
    EXPECT_EQ(p->TopLeftPanel()->Height(), 200);
    // The count covers the whole test, so the three direct calls of ResizeNeighbourTo must not
    // have raised the event; the one drag does.
    EXPECT_EQ(moved, 1);
    // The share of the client less the splitter: laid out again, the pane keeps its size.
    EXPECT_DOUBLE_EQ(p->ProzentTL(), 200.0 / (405 - 5) * 100);
    p->ResizeNeeded();
    EXPECT_EQ(p->TopLeftPanel()->Height(), 200);
    // The drag ended at exactly 50 percent, yet this does not switch the same-size mode on. A
    // stored "50" does, as BadStoredSplits checks.
    EXPECT_FALSE(p->AutoSameSize());
    EXPECT_TRUE(p->Changed());
}

// Hand-edited or damaged stored splits: every panel loads, keeps its panes inside and at
// least their minimum sizes, and falls back to what it has where the entry says nothing usable.
TEST_F(AutoSizeTest, BadStoredSplits) {
    // A percentage outside the usable range gives way to the stored heights: "-10" with 120
    // becomes 120 / 405, about 29.63 percent. With "0" the stored height 12 counts as 20. Where
    // the heights are no use either, such as "x", 100000 or -5, the split the panes already had
    // stays.
    const struct {
        const char* percent;  // nullptr: missing
        const char* tlHeight;
        const char* brHeight;
        double expectPercent;  // < 0: derived from the panes as they are
        int expectTl;
    } cases[] = {
        {"35", nullptr, nullptr, 35, 140},
        {"50", nullptr, nullptr, 50, 200},
        {"-10", "120", "280", 120.0 / 405 * 100, 120},
        {"150", "120", "280", 120.0 / 405 * 100, 120},
        {"0", "12", "380", 20.0 / 405 * 100, 20},
        {"x", "x", "x", -1, -1},
        {nullptr, "100000", "100000", -1, -1},
        {nullptr, "-5", "0", -1, -1},
    };
    int i = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << i++);
        // Each case starts afresh. As in TearDown, the forms are dropped before the document they
        // used is replaced.
        forms.clear();
        SetAutosaveDocument(
            std::make_unique<TAutosaveXml>(dir.File(QStringLiteral("AUTOSAVE.XML")), dir.Path()));
        form = NewForm("fmSplit");
        TQuorXMLNode* e = Stored(QStringLiteral("fmSplit"), QStringLiteral("pnlSplit"));
        if (c.percent)
            e->SetTextAttribute(QStringLiteral("PERCENTTL"), QString::fromLatin1(c.percent));
        // Both heights are written in this one branch, so a row gives both or neither. The width
        // "x" is there to show that an unreadable value across the split does no harm.
        if (c.tlHeight) {
            TQuorXMLNode* tl = e->GetElementByTagNameorCreate(QStringLiteral("TOPLEFTPANEL"));
            tl->SetTextAttribute(QStringLiteral("HEIGHT"), QString::fromLatin1(c.tlHeight));
            tl->SetTextAttribute(QStringLiteral("WIDTH"), QStringLiteral("x"));
            TQuorXMLNode* br = e->GetElementByTagNameorCreate(QStringLiteral("BOTTOMRIGHTPANEL"));
            br->SetTextAttribute(QStringLiteral("HEIGHT"), QString::fromLatin1(c.brHeight));
        }
        TQUORAutoSizePanel* p = NewSplit(form);
        // Taken before anything is loaded: this is what the panel must return to when the stored
        // entry is unusable.
        const double derived = p->ProzentTL();
        EXPECT_NO_THROW(p->SetAutosaveSettings(true));
        p->ResizeNeeded();
        EXPECT_NEAR(p->ProzentTL(), c.expectPercent >= 0 ? c.expectPercent : derived, 1e-9);
        // The height follows from the percentage, not from the stored height itself: 120 / 405 of
        // 400 is 118.5, cut to 118.
        if (c.expectTl >= 0) {
            EXPECT_EQ(p->TopLeftPanel()->Height(), int(400 * p->ProzentTL() / 100));
        }
        EXPECT_EQ(p->AutoSameSize(), std::string(c.percent ? c.percent : "") == "50");
        EXPECT_GE(p->TopLeftPanel()->Height(), p->MinHeightTopLeft());
        EXPECT_GE(p->BottomRightPanel()->Height(), p->MinHeightBottomRight());
        for (TPanel* pane : {p->TopLeftPanel(), p->BottomRightPanel()}) {
            EXPECT_TRUE(p->rect().contains(pane->geometry()));
        }
    }
}

TEST_F(AutoSizeTest, SyncGroupsAcrossTwoForms) {
    // Panels with a sync id share one element directly under the root, named by a prefix and the
    // id, in place of an entry per form and panel.
    Root()
        ->GetElementByTagNameorCreate(QStringLiteral("AUTOSIZEPANEL-Liste"))
        ->SetTextAttribute(QStringLiteral("PERCENTTL"), QStringLiteral("35"));
    TQUORAutoSizePanel* a = NewSplit(form);
    a->SetSyncID(QStringLiteral("Liste"));
    a->SetAutosaveSettings(true);
    a->ResizeNeeded();
    EXPECT_DOUBLE_EQ(a->ProzentTL(), 35);
    // The second panel does not read; it takes its partner's split when it joins.
    Root()
        ->GetElementByTagName(QStringLiteral("AUTOSIZEPANEL-Liste"))
        ->SetTextAttribute(QStringLiteral("PERCENTTL"), QStringLiteral("80"));
    TForm* other = NewForm("fmOther");
    TQUORAutoSizePanel* b = NewSplit(other);
    b->SetSyncID(QStringLiteral("Liste"));
    b->SetAutosaveSettings(true);
    // The document now says 80, so 35 can only have come from the first panel.
    EXPECT_DOUBLE_EQ(b->ProzentTL(), 35);
    EXPECT_EQ(TAutoSizePanelSync::GroupSize(QStringLiteral("Liste")), 2);
    // A change of one reaches the other.
    a->SetProzentTL(60);
    EXPECT_DOUBLE_EQ(b->ProzentTL(), 60);
    EXPECT_EQ(b->TopLeftPanel()->Height(), 240);
    // A partner with a fixed pane takes no percentage, and gives none.
    TQUORAutoSizePanel* c = NewSplit(NewForm("fmThird"));
    c->SetFixed(pfTopLeft);
    // Noted before the panel joins the group, so the later check covers the joining as well as the
    // change to 40.
    const int fixedHeight = c->TopLeftPanel()->Height();
    c->SetSyncID(QStringLiteral("Liste"));
    a->SetProzentTL(40);
    EXPECT_EQ(c->TopLeftPanel()->Height(), fixedHeight);
    c->TopLeftPanel()->SetHeight(77);
    // The fixed panel reports its new height of 77 by hand; the group must not take a percentage
    // from it.
    TAutoSizePanelSync::PanelChanged(c);
    EXPECT_DOUBLE_EQ(a->ProzentTL(), 40);
    // Saving writes the group's element under the root.
    a->SetProzentTL(45);
    a->AutoSave();
    EXPECT_EQ(Root()
                  ->GetElementByTagName(QStringLiteral("AUTOSIZEPANEL-Liste"))
                  ->GetTextAttribute(QStringLiteral("PERCENTTL")),
              "45");
    delete b;
    // Two remain, so the panel with the fixed pane counts as a member although it takes no
    // percentage. Destroying a panel removes it from its group, and the last check finds the group
    // empty.
    EXPECT_EQ(TAutoSizePanelSync::GroupSize(QStringLiteral("Liste")), 2);
    delete c;
    delete a;
    EXPECT_EQ(TAutoSizePanelSync::GroupSize(QStringLiteral("Liste")), 0);
}

TEST_F(AutoSizeTest, NamesThatAreNoXmlNamesAreRefused) {
    // A space, angle brackets and a slash cannot stand in an XML element name, which is what the
    // id would become. Saving, loading and destroying must all get through without an exception.
    for (const char* id : {"a b", "<x>", "Liste/2"}) {
        TQUORAutoSizePanel* p = NewSplit(form);
        p->SetSyncID(QString::fromLatin1(id));
        p->SetProzentTL(30);
        EXPECT_TRUE(p->Changed());
        EXPECT_NO_THROW(p->AutoSave()) << id;
        EXPECT_NO_THROW(p->SetAutosaveSettings(true)) << id;
        EXPECT_NO_THROW(delete p) << id;
    }
    TQUORAutoSizePanel* p = NewSplit(form);
    // An XML name may not start with a digit, so here the panel's own name is the one that cannot
    // be stored.
    p->SetName(QStringLiteral("1pnl"));
    p->SetProzentTL(30);
    EXPECT_NO_THROW(p->AutoSave());
}

}  // namespace
