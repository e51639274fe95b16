/*
 * Checks that a tree list's layout survives the way through the autosave document: first the
 * escaping of IDs alone, then whole layouts saved from one view and read into a fresh one, then
 * damaged layouts and the limit on stored item states. The fixture installs a new autosave
 * document on a temporary folder as the program's, so the tests pass a null document to the save
 * and read functions. Its views start with the same owner and control name, so a later view finds
 * what an earlier one stored. The last test works without the fixture and saves while no settings
 * provider is registered.
 */
#include "ui/lists/TreeListLayout.h"

#include <gtest/gtest.h>

#include "foundation/Basics.h"
#include "foundation/PATHES.h"
#include "foundation/QuorDependencyContainer.h"
#include "platform/vcl/Forms.h"
#include "platform/win/test_TempDir.h"
#include "storage/settings/AutosaveXml.h"
#include "storage/settings/SettingsResourceProvider.h"
#include "ui/lists/TreeListColumns.h"
#include "ui/lists/TreeListItems.h"
#include "ui/lists/TreeListviewBase.h"

namespace {

TEST(TreeListLayoutIDs, EscapingOnlyWhatTheWriterMakes) {
    // Checked in both directions. A tab has code 9 and becomes "&9;", "&" itself has code 38, and
    // "ä" lies above 31 and stays. The text starting with code 0 shows that an ID counts by its
    // length and does not end at a zero character.
    const std::pair<QString, QString> pairs[] = {
        {QStringLiteral("a\tb"), QStringLiteral("a&9;b")},
        {QStringLiteral("R&D"), QStringLiteral("R&38;D")},
        {QStringLiteral("x\ny\r"), QStringLiteral("x&10;y&13;")},
        {QStringLiteral("Fenster ä"), QStringLiteral("Fenster ä")},
        {QString(QChar(0)) + QStringLiteral("z"), QStringLiteral("&0;z")}};
    for (const auto& [id, text] : pairs) {
        EXPECT_EQ(EscapeLayoutID(id), text);
        EXPECT_EQ(UnescapeLayoutID(text), id);
    }
    // Reading only, since the writer makes none of these. 65 is not a code it escapes, so "&65;"
    // stays; "ab&12" ends before its semicolon and loses everything from the "&"; "&009;" is still
    // code 9, a tab, despite the zeros in front.
    const std::pair<const char*, const char*> reads[] = {
        {"&65;", "&65;"}, {"a&;b", "a&;b"}, {"ab&12", "ab"}, {"&x", "&x"},
        {"&38", ""},      {"&#9;", "&#9;"}, {"&009;", "\t"}};
    for (const auto& [text, id] : reads)
        EXPECT_EQ(UnescapeLayoutID(QString::fromLatin1(text)), QString::fromLatin1(id)) << text;
}

// Gives each test its own folder, document and owner form, so nothing stored by one test reaches
// the next.
class LayoutTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetAutosaveDocument(
            std::make_unique<TAutosaveXml>(dir.File(QStringLiteral("AUTOSAVE.XML")), dir.Path()));
        form = std::make_unique<TForm>(nullptr);
        form->SetName(QStringLiteral("fmList"));
    }
    void TearDown() override {
        // The screen density is shared by the whole program. It is put back here and not at the
        // end of the test that changes it, so it is also restored when a test stops early.
        SetScreenPixelsPerInch(96);
        // The form goes while the document is still installed, so anything that saves a layout as
        // it is destroyed still finds one.
        form.reset();
        SetAutosaveDocument(nullptr);
    }
    // Makes a view with columns 100 wide and three expanded groups. The middle ID "G&1\n" holds
    // both kinds of character that the escaping changes and is stored as "G&38;1&10;". The control
    // name stays the same on purpose: it is half of the path under which the layout is stored.
    std::unique_ptr<TTreeListviewBase> NewView(int columns = 3) {
        auto view = std::make_unique<TTreeListviewBase>(form.get());
        view->SetName(QStringLiteral("lvArticles"));
        view->SetShowPopupColumnVisibility(true);
        for (int i = 0; i < columns; ++i) view->AddColumn(QStringLiteral("C%1").arg(i), 100);
        for (int g = 0; g < 3; ++g) {
            TTreeListItemBase* group = view->Items()->Add(QStringLiteral("Gruppe %1").arg(g));
            view->Items()->SetItemID(
                group, g == 1 ? QStringLiteral("G&1\n") : QStringLiteral("G%1").arg(g));
            group->Children()->Add(QStringLiteral("Teil"));
            group->SetExpanded(true);
        }
        return view;
    }
    // Looks the stored element up without creating it, so null means that nothing was saved.
    TQuorXMLNode* Element() {
        TQuorXMLNode* f =
            GetAutosaveXml()->DocumentNode()->GetElementByTagName(QStringLiteral("fmList"));
        return f ? f->GetElementByTagName(QStringLiteral("lvArticles")) : nullptr;
    }
    // Declared before the form, so it is destroyed after it.
    TTestFolder dir;
    std::unique_ptr<TForm> form;
};

TEST_F(LayoutTest, RoundTripWithSortColumnAndACollapsedGroup) {
    {
        // The first view lives only in this block. What the second view shows further down can
        // therefore come only from the document.
        auto view = NewView();
        view->Columns()->GetItem(0)->SetWidth(140);
        view->Columns()->GetItem(2)->SetSortIndex(0);
        view->Columns()->GetItem(1)->SetVisible(false);
        view->SetSortColumn(1);
        view->SetSortUp(false);
        view->Items()->GetItemByID(QStringLiteral("G&1\n"))->SetExpanded(false);
        SettingsSaveToXML(view.get(), nullptr, true);
    }
    TQuorXMLNode* e = Element();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->GetTextAttribute(QStringLiteral("SORTCOLUMN")), "1");
    EXPECT_EQ(e->GetTextAttribute(QStringLiteral("SORTDOWN")), "1");
    TQuorXMLNode* cols = e->GetElementByTagName(QStringLiteral("COLUMNS"));
    EXPECT_EQ(cols->GetTextAttribute(QStringLiteral("COUNT")), "3");
    EXPECT_EQ(cols->GetElementByTagName(QStringLiteral("COLUMN0"))
                  ->GetTextAttribute(QStringLiteral("WIDTH")),
              "140");
    // Only the collapsed group carries EXPANDED; the entries of expanded groups hold their ID
    // alone.
    TQuorXMLNode* items = e->GetElementByTagName(QStringLiteral("Items"));
    ASSERT_NE(items, nullptr);
    bool found = false;
    for (int i = 0; i < items->ChildCount(); ++i) {
        TQuorXMLNode* it = items->GetChild(i);
        if (it->GetTextAttribute(QStringLiteral("ID")) == QStringLiteral("G&38;1&10;")) {
            found = true;
            EXPECT_EQ(it->GetTextAttribute(QStringLiteral("EXPANDED")), "0");
        } else {
            EXPECT_FALSE(it->HasAttribute(QStringLiteral("EXPANDED")));
        }
    }
    // Without this the loop would also pass on an empty list.
    EXPECT_TRUE(found);

    // A fresh view starts 100 wide, with its columns visible and its groups expanded, so the
    // differing values below must have been read.
    auto view = NewView();
    SettingsReadColumnsFromXML(view.get(), nullptr);
    SettingsReadItemsFromXML(view.get(), nullptr);
    EXPECT_EQ(view->Columns()->GetItem(0)->Width(), 140);
    EXPECT_EQ(view->Columns()->GetItem(2)->SortIndex(), 0);
    EXPECT_FALSE(view->Columns()->GetItem(1)->Visible());
    EXPECT_EQ(view->SortColumn(), 1);
    EXPECT_FALSE(view->SortUp());
    EXPECT_FALSE(view->Items()->GetItemByID(QStringLiteral("G&1\n"))->Expanded());
    EXPECT_TRUE(view->Items()->GetItemByID(QStringLiteral("G0"))->Expanded());
}

// A width is stored unscaled together with the density of its screen: 150 at 144 DPI is read as
// 150 at 144 DPI, and as 150 * 96 / 144 = 100 at 96 DPI.
TEST_F(LayoutTest, WidthsTravelWithTheirDpi) {
    SetScreenPixelsPerInch(144);
    {
        auto view = NewView();
        view->Columns()->GetItem(0)->SetWidth(150);
        SettingsSaveToXML(view.get(), nullptr, false);
    }
    TQuorXMLNode* cols = Element()->GetElementByTagName(QStringLiteral("COLUMNS"));
    EXPECT_EQ(cols->GetTextAttribute(QStringLiteral("DPI")), "144");
    EXPECT_EQ(cols->GetElementByTagName(QStringLiteral("COLUMN0"))
                  ->GetTextAttribute(QStringLiteral("WIDTH")),
              "150");
    // Saving without the items must not leave an empty Items element behind.
    EXPECT_EQ(Element()->GetElementByTagName(QStringLiteral("Items")), nullptr);
    auto again = NewView();
    SettingsReadColumnsFromXML(again.get(), nullptr);
    EXPECT_EQ(again->Columns()->GetItem(0)->Width(), 150);
    SetScreenPixelsPerInch(96);
    auto atStandard = NewView();
    SettingsReadColumnsFromXML(atStandard.get(), nullptr);
    EXPECT_EQ(atStandard->Columns()->GetItem(0)->Width(), 100);
}

// Hand-edited or damaged layouts leave the control as it is where they say nothing usable.
TEST_F(LayoutTest, BadLayouts) {
    // Each row damages the layout of column 0 and names what the view must show afterwards. A
    // COUNT other than the view's three columns (4, 2 or "x") discards the columns and the sort
    // column together. With a matching COUNT each value stands alone: the width 100000 is refused
    // while SORTINDEX 1 beside it is taken. A SORTCOLUMN out of range, such as 99, gives -1, while
    // the unreadable "x" gives 0.
    const struct {
        const char* count;
        const char* width;
        const char* sortIndex;
        const char* sortColumn;
        int expectWidth, expectSortIndex, expectSortColumn;
    } cases[] = {
        {"3", nullptr, "2", "2", 100, 2, 2},    {"3", "x", "x", "x", 100, 0, 0},
        {"4", "200", "2", "1", 100, 0, -1},     {"2", "200", "2", "1", 100, 0, -1},
        {"3", "100000", "1", "99", 100, 1, -1}, {"3", "-5", "0", "-1", 100, 0, -1},
        {"x", "200", "1", "1", 100, 0, -1},
    };
    int i = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << i++);
        TQuorXMLNode* e = GetAutosaveXml()
                              ->DocumentNode()
                              ->GetElementByTagNameorCreate(QStringLiteral("fmList"))
                              ->GetElementByTagNameorCreate(QStringLiteral("lvArticles"));
        // The rows share one document, so the elements of the previous row have to go before the
        // next one is built.
        e->RemoveChildren();
        e->SetTextAttribute(QStringLiteral("SORTCOLUMN"), QString::fromLatin1(c.sortColumn));
        TQuorXMLNode* cols = e->GetElementByTagNameorCreate(QStringLiteral("COLUMNS"));
        cols->SetTextAttribute(QStringLiteral("COUNT"), QString::fromLatin1(c.count));
        TQuorXMLNode* c0 = cols->GetElementByTagNameorCreate(QStringLiteral("COLUMN0"));
        // A null width leaves the attribute out, which is a different case from the unreadable
        // "x".
        if (c.width) c0->SetTextAttribute(QStringLiteral("WIDTH"), QString::fromLatin1(c.width));
        c0->SetTextAttribute(QStringLiteral("SORTINDEX"), QString::fromLatin1(c.sortIndex));
        // No Boolean in any row, so the column has to stay visible throughout.
        c0->SetTextAttribute(QStringLiteral("VISIBLE"), QStringLiteral("maybe"));
        TQuorXMLNode* items = e->GetElementByTagNameorCreate(QStringLiteral("Items"));
        items->AppendChild(QStringLiteral("ITEM"));  // no ID
        items->AppendChild(QStringLiteral("ITEM"))
            ->SetTextAttribute(QStringLiteral("ID"), QStringLiteral("weg"));
        // An element of another name with a valid ID. Like the entry without an ID and the one
        // with an unknown ID, it must leave G0 expanded.
        items->AppendChild(QStringLiteral("ITEMX"))
            ->SetTextAttribute(QStringLiteral("ID"), QStringLiteral("G0"));
        auto view = NewView();
        EXPECT_NO_THROW(SettingsReadColumnsFromXML(view.get(), nullptr));
        EXPECT_NO_THROW(SettingsReadItemsFromXML(view.get(), nullptr));
        TTreeListColumn* first = view->Columns()->GetItem(0);
        EXPECT_EQ(first->Width(), c.expectWidth);
        EXPECT_EQ(first->SortIndex(), c.expectSortIndex);
        EXPECT_TRUE(first->Visible());
        EXPECT_EQ(view->SortColumn(), c.expectSortColumn);
        EXPECT_TRUE(view->Items()->GetItemByID(QStringLiteral("G0"))->Expanded());
    }
    // Names that are no XML element names: nothing is written, nothing raised.
    auto view = NewView();
    // A space is not allowed in an XML element name; the empty name below is the other case
    // without a usable path.
    view->SetName(QStringLiteral("lv Articles"));
    EXPECT_NO_THROW(SettingsSaveToXML(view.get(), nullptr, true));
    EXPECT_NO_THROW(SettingsReadColumnsFromXML(view.get(), nullptr));
    view->SetName(QString());
    EXPECT_NO_THROW(SettingsSaveToXML(view.get(), nullptr, true));
}

// The 2,500 stored states and the view's three groups make 2,503. Keeping the newest 2,000 drops
// the first 503, alt0 to alt502, so the list must begin with alt503.
TEST_F(LayoutTest, StatesOfVanishedItemsAreKeptUpToTheNewest2000) {
    TQuorXMLNode* items = GetAutosaveXml()
                              ->DocumentNode()
                              ->GetElementByTagNameorCreate(QStringLiteral("fmList"))
                              ->GetElementByTagNameorCreate(QStringLiteral("lvArticles"))
                              ->GetElementByTagNameorCreate(QStringLiteral("Items"));
    for (int i = 0; i < 2500; ++i) {
        TQuorXMLNode* it = items->AppendChild(QStringLiteral("ITEM"));
        it->SetTextAttribute(QStringLiteral("ID"), QStringLiteral("alt%1").arg(i));
        it->SetBoolAttribute(QStringLiteral("EXPANDED"), false);
    }
    auto view = NewView();
    view->Items()->GetItemByID(QStringLiteral("G2"))->SetExpanded(false);
    SettingsSaveToXML(view.get(), nullptr, true);
    items = Element()->GetElementByTagName(QStringLiteral("Items"));
    ASSERT_EQ(items->ChildCount(), kMaxStoredItemStates);
    EXPECT_EQ(items->GetChild(0)->GetTextAttribute(QStringLiteral("ID")), "alt503");
    EXPECT_EQ(items->GetChild(items->ChildCount() - 1)->GetParent(), items);
    QStringList last;
    for (int i = items->ChildCount() - 3; i < items->ChildCount(); ++i)
        last << items->GetChild(i)->GetTextAttribute(QStringLiteral("ID"));
    // The order among the view's own three entries is left open, so they are sorted before
    // comparing; "&" sorts before the digits.
    last.sort();
    EXPECT_EQ(last, (QStringList{QStringLiteral("G&38;1&10;"), QStringLiteral("G0"),
                                 QStringLiteral("G2")}));
    // Saving again does not grow the list.
    SettingsSaveToXML(view.get(), nullptr, true);
    // The three groups are in the list already, so a second save has to replace their entries and
    // not add to them.
    EXPECT_EQ(Element()->GetElementByTagName(QStringLiteral("Items"))->ChildCount(),
              kMaxStoredItemStates);
}

}  // namespace

namespace {

TEST(TreeListLayoutSave, WithoutSettingsTheViewStillGoes) {
    // No settings provider yet: the layout a view saves as it goes is not written, and the
    // failure is reported, never thrown out of the destructor.
    if (TQuorDIContainer::GetInstance()->Resolve<ISettingsResourceProvider>())
        TQuorDIContainer::GetInstance()->Unregister<ISettingsResourceProvider>();
    TTestFolder dir;
    // A stored document that can only be read through the provider.
    const QString file = dir.Put(QStringLiteral("AUTOSAVE.XML"),
                                 "<?xml version=\"1.0\" encoding=\"UTF-8\"?><AUTOSAVE/>");
    SetAutosaveDocument(std::make_unique<TAutosaveXml>(file, dir.Path()));
    auto view = std::make_unique<TTreeListviewBase>(nullptr);
    view->SetName(QStringLiteral("lvNoSettings"));
    view->AddColumn(QStringLiteral("C0"), 100);
    EXPECT_NO_THROW(SettingsSaveToXML(view.get(), nullptr, false));
    // The view is destroyed only at the end of the test, so its destructor runs with no document
    // installed.
    SetAutosaveDocument(nullptr);
}

}  // namespace
