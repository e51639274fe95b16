// The list view's rows, their collection, the list source, the column definitions and the
// navigator, against a stand-in list view that keeps its selection by row number as the
// platform list does.
#include "ui/lists/QUORBaseListItems.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <set>
#include <vector>

#include "foundation/Basics.h"
#include "platform/rtl/AbstractError.h"
#include "platform/rtl/Streams.h"
#include "ui/forms/WinEdits.h"
#include "ui/lists/QuorBaseListSource.h"
#include "ui/lists/QuorListColumns.h"
#include "ui/lists/RowPool.h"
#include "ui/lists/test_RowSelectionHost.h"

namespace {

// Selection lives in the inherited set of row numbers, so it names places and not items. After a
// reorder the same numbers mean other rows unless the collection moves the selection along, which
// is what SelectionSurvivesSort relies on.
class TFakeView : public TRowSelectionHost {
public:
    // Each callback turns the item into its present row through IndexOf before it touches the set,
    // so a selection is read correctly only while the rows have not moved since it was written.
    // The callbacks keep this view and the collection's address, so the view must outlive any use
    // of the events; tests declare it before the collection for that reason.
    void Bind(TQUORBaseListItems& c) {
        items = &c;
        c.OnIsItemSelected = [this](TObject*, TQUORBaseListItem* item, bool& sel) {
            sel = rows.count(items->IndexOf(item)) > 0;
        };
        c.OnSelectItem = [this](TObject*, TQUORBaseListItem* item) {
            rows.insert(items->IndexOf(item));
        };
        c.OnUnSelectItem = [this](TObject*, TQUORBaseListItem* item) {
            rows.erase(items->IndexOf(item));
        };
    }
};

// A collection whose favourites are copies, as the program's lists make them.
class TFavItems : public TQUORBaseListItems {
public:
    using TQUORBaseListItems::TQUORBaseListItems;
    // Asking for an existing copy first makes a second call harmless: the section keeps one copy
    // per row. SetParent is the link by which tests get from a copy back to its row, as in
    // GetItem(0)->Parent(). Without this override the base method throws EAbstractError, which
    // BlockSizesAndClearNotice checks.
    void AddToFavourites(TQUORBaseListItem* item) override {
        if (FindFavouriteCopy(item)) return;
        TQUORBaseListItem* copy = AddFavourite();
        copy->SetParent(item);
        copy->Assign(item);
    }
};

// The caption is column 0 and the sub texts start at column 1, so AddRow(c, "A", {"x", "y"})
// answers "y" for GetCol(2). Outside BeginUpdate the Add already reports a change while the row is
// still without its texts.
TQUORBaseListItem* AddRow(TQUORBaseListItems& c, const QString& caption,
                          const QStringList& sub = {}) {
    TQUORBaseListItem* item = c.Add();
    item->SetCaption(caption);
    item->SubItems().Assign(sub);
    return item;
}

// Reading goes through count and GetItem, which carry out a pending load or sort. Tests that
// compare the result therefore need no call to Sort, and must not use this inside a PaintScope
// while something is pending.
QStringList Column(TQUORBaseListItems& c, int column) {
    QStringList r;
    for (int i = 0; i < c.count(); ++i) r << c.GetItem(i)->GetCol(column);
    return r;
}

}  // namespace

// ---- Rows ----------------------------------------------------------------------------------

TEST(ListItem, ColumnsFallBackToDosTextsAndPad) {
    TQUORBaseListItems c(nullptr, 0, 0);
    TQUORBaseListItem* item = c.Add();
    // The second text serves as a fallback: column 0 shows it as long as the first one is empty,
    // and SetText then hides it without erasing anything here.
    item->SetTextDos(QStringLiteral("dos"));
    EXPECT_EQ(item->GetCol(0), "dos");
    item->SetText(QStringLiteral("win"));
    EXPECT_EQ(item->GetCol(0), "win");
    // Sub text 0 belongs to column 1. It is added empty so that the other list's "alt" at the same
    // position comes through.
    item->SubItems().Add(QString());
    item->SubItemsDos().SetStrings(0, QStringLiteral("alt"));
    EXPECT_EQ(item->GetCol(1), "alt");
    // Columns beyond the sub texts are legal to read and answer neutral values: an empty text,
    // image -1 and check byte 0.
    EXPECT_EQ(item->GetCol(7), "");
    EXPECT_EQ(item->GetImageIndex(5), -1);
    EXPECT_EQ(item->GetColumnCheckedByte(5), 0);
    // The column count given here counts sub texts without the caption, so 3 gives three entries
    // in both lists. A negative count is taken as 0 and does not throw.
    item->SetColCount(3);
    EXPECT_EQ(item->SubItems().Count(), 3);
    EXPECT_EQ(item->SubItemsDos().Count(), 3);
    item->SetColCount(-5);
    EXPECT_EQ(item->SubItems().Count(), 0);
    // Byte 2 means unchecked on purpose, while 0 is a column whose check was never set.
    // GetColumnChecked answers false for a stored 2, so code that must tell the two apart has to
    // read the byte.
    item->SetColumnChecked(2, false);
    EXPECT_EQ(item->GetColumnCheckedByte(2), 2);
    EXPECT_FALSE(item->GetColumnChecked(2));
}

TEST(ListItem, StylesReferencesAndActionNames) {
    // The row has no collection behind it, so styles and references must work without an owner.
    TQUORBaseListItem item(nullptr, 0, 0);
    item.SetColorStyle(ics_System);
    EXPECT_EQ(item.Color(), TColor(0x808000));
    EXPECT_FALSE(item.ParentStyles());
    item.SetColorStyle(ics_Deleted);
    EXPECT_EQ(item.Color(), TColor(0xC0C0C0));
    // A fixed style switches ParentStyles off as a side effect, and returning to the default style
    // switches it on again. Both directions matter, or a row once coloured would never follow its
    // parent again.
    item.SetColorStyle(ics_Default);
    EXPECT_TRUE(item.ParentStyles());
    item.AddKfmRef(QStringLiteral("A100"));
    // References are compared without regard to case, and the first spelling stays: after "A100"
    // and "a100" there is one entry, reading "A100".
    item.AddKfmRef(QStringLiteral("a100"));
    ASSERT_EQ(item.Refs().Count(), 1);
    EXPECT_TRUE(item.IsKfmRef(0));
    EXPECT_EQ(item.GetKfmRef(0), "A100");
    EXPECT_EQ(GetListviewActionName(lva_Insert), "Insert");
    EXPECT_EQ(GetListviewActionName(lva_PasteClipboard), "PasteClipboard");
}

TEST(ListItem, InfoWithoutSizeIsReported) {
    // Both block sizes are 0, so a row has no info block at all. The buffer passed below is real;
    // what gets refused is the missing size. The message must name the method and the list view so
    // that the failing list can be found.
    TQUORBaseListItems c(nullptr, 0, 0);
    TQUORBaseListItem* item = c.Add();
    char buf[4] = {};
    EXPECT_THROW(item->GetInfo(buf), TFatalException);
    try {
        item->SetInfo(buf);
    } catch (const TFatalException& e) {
        EXPECT_TRUE(e.Message().contains("TQUORBaseListItem.SetInfo: Keine Info-Size definiert"));
        EXPECT_TRUE(e.Message().contains("Listview:"));
    }
}

TEST(ListItem, AssignCopiesBlocksAndTexts) {
    TQUORBaseListItems c(nullptr, 4, 2);
    TQUORBaseListItem* a = AddRow(c, "A", {"x", "y"});
    const char info[4] = {1, 2, 3, 4};
    a->SetInfo(info);
    a->Tag = 7;
    a->Tag2 = 9;
    // A row made this way stands in no list, so nothing else frees it and the test deletes it at
    // the end.
    TQUORBaseListItem* b = c.AddNotInList();
    // Set beforehand to show that Assign overwrites the flag with the source's false and does not
    // keep the receiver's own value.
    b->SetOnlyFavourite(true);
    b->Assign(a);
    char out[4] = {};
    b->GetInfo(out);
    EXPECT_EQ(QByteArray(out, 4), QByteArray(info, 4));
    EXPECT_EQ(b->GetCol(2), "y");
    EXPECT_EQ(b->Tag, 7);
    EXPECT_EQ(b->Tag2, 0);  // not in the copied fields
    EXPECT_FALSE(b->OnlyFavourite());
    delete b;
}

TEST(ListItem, SubTextListsShareOneLength) {
    TQUORBaseListItem item(nullptr, 0, 0);
    // Adding to one list pads the other with empty texts, so a position is valid in both or in
    // neither. After two adds here, SubItems has positions 0 and 1, and 2 throws.
    item.SubItemsDos().Add(QStringLiteral("d0"));
    item.SubItemsDos().Add(QStringLiteral("d1"));
    ASSERT_EQ(item.SubItems().Count(), 2);
    EXPECT_EQ(item.SubItems()[1], "");
    EXPECT_THROW(item.SubItems().Strings(2), std::out_of_range);
    item.SubItems().SetStrings(1, QStringLiteral("t1"));
    // Taking texts out of one list pads it again to the other's length.
    item.SubItems().Delete(0);
    // Before the delete the texts were "" and "t1". Removing position 0 leaves "t1", and one empty
    // text is appended because the other list still holds two. The texts move up while the other
    // list's do not, so pairs shift against each other.
    EXPECT_EQ(item.SubItems().ToStringList(), (QStringList{"t1", ""}));
    // Clear cannot go below the other list's length: it empties the two texts but leaves two
    // positions.
    item.SubItems().Clear();
    EXPECT_EQ(item.SubItems().Count(), 2);
    // Three texts lengthen the other list from two to three with an empty one. Column 2 is then
    // sub text 1, "b", and emptying sub text 0 lets "d0" show in column 1.
    item.SubItems().Assign({"a", "b", "c"});
    EXPECT_EQ(item.SubItemsDos().ToStringList(), (QStringList{"d0", "d1", ""}));
    EXPECT_EQ(item.GetCol(2), "b");
    item.SubItems().SetStrings(0, QString());
    EXPECT_EQ(item.GetCol(1), "d0");
}

TEST(ListItem, FieldsNeverSetReadTheirDefaults) {
    TQUORBaseListItems c(nullptr, 3, 2);
    TQUORBaseListItem* a = c.Add();
    EXPECT_EQ(a->TextDos(), "");
    EXPECT_EQ(a->RightText(), "");
    EXPECT_EQ(a->Hint(), "");
    EXPECT_EQ(a->InfoObject(), nullptr);
    EXPECT_FALSE(a->GetKeyInterface());
    EXPECT_FALSE(a->CadTable());
    EXPECT_FALSE(a->OnEditBegin());
    // A row's search key is a fresh one until someone says otherwise.
    ASSERT_TRUE(a->CadSearchRec());
    // An undefined search type marks the key as one nobody has filled in. Callers may thus use
    // CadSearchRec on a new row without a null check, which no longer holds once null was set, as
    // the end of this test shows.
    EXPECT_EQ(a->CadSearchRec()->GetSearchType(), csrst_undefined);

    // The blocks are zeroed and apart.
    uint8_t info[3] = {9, 9, 9}, key[2] = {9, 9};
    a->GetInfo(info);
    a->GetKeyInfo(key);
    EXPECT_EQ(QByteArray(reinterpret_cast<char*>(info), 3), QByteArray(3, '\0'));
    EXPECT_EQ(QByteArray(reinterpret_cast<char*>(key), 2), QByteArray(2, '\0'));
    // Info and key differ in length and content, so a write that spilled from one block into the
    // other would show up in the reads below.
    const uint8_t newInfo[3] = {1, 2, 3}, newKey[2] = {4, 5};
    a->SetInfo(newInfo);
    a->SetkeyInfo(newKey);
    a->GetInfo(info);
    a->GetKeyInfo(key);
    EXPECT_EQ(QByteArray(reinterpret_cast<char*>(info), 3), QByteArray("\1\2\3"));
    EXPECT_EQ(QByteArray(reinterpret_cast<char*>(key), 2), QByteArray("\4\5"));

    // A copy gets a search key of its own and shares the events.
    a->CadSearchRec()->SetNummer("4711");
    a->SetRightText(QStringLiteral("rechts"));
    int begun = 0;
    a->SetOnEditBegin(
        [&](TQUORListViewHost*, QWidget*&, const QRect&, TQUORBaseListItem*, int) { ++begun; });
    TQUORBaseListItem* b = c.Add();
    b->Assign(a);
    EXPECT_EQ(b->RightText(), "rechts");
    // The keys must be two objects, or changing the number in one row would change it in the
    // other. PeekCadSearchRec is compared to see the stored pointers, and the number 4711 must
    // still have been carried over.
    ASSERT_NE(b->PeekCadSearchRec(), a->PeekCadSearchRec());
    EXPECT_EQ(b->CadSearchRec()->GetNummer(), "4711");
    QWidget* edit = nullptr;
    b->OnEditBegin()(nullptr, edit, QRect(), b, 0);
    // Removing the event from the source row must leave the copy's in place. The counter proves
    // it: one call before the removal and one after make 2.
    a->SetOnEditBegin(nullptr);
    ASSERT_TRUE(b->OnEditBegin());
    b->OnEditBegin()(nullptr, edit, QRect(), b, 0);
    EXPECT_EQ(begun, 2);
    // Setting null on purpose sticks. A row that never had a key answers a new one, but this row
    // now answers none.
    a->SetCadSearchRec(nullptr);
    EXPECT_FALSE(a->CadSearchRec());
}

namespace {

// What a row shows its preview with, as calls.
class TRecordingPreview : public TQUORPreviewTarget {
public:
    // One text per call, in call order, so a case can be checked by comparing the whole list; a
    // missing, extra or swapped call fails it.
    QStringList calls;
    bool cadTable = false;
    // The table is remembered for HasCadTable but is not logged, so it has no influence on the
    // compared calls.
    void SetCadTable(const TCadTable& t) override { cadTable = bool(t); }
    bool HasCadTable() const override { return cadTable; }
    // The flag is logged inverted: "ban 1" stands for a false argument, the state of a row whose
    // search key does not say otherwise.
    void SetDontBanEntLayer(bool v) override { calls << QStringLiteral("ban %1").arg(!v); }
    void SetCadAndTextlines(const QString& path, const QString& text, int layer) override {
        calls << QStringLiteral("cad %1 %2 %3").arg(path, text).arg(layer);
    }
    void SetText(const QStringList& lines, bool withTable) override {
        calls << QStringLiteral("text %1 %2").arg(lines.join('|')).arg(withTable);
    }
    void LoadFromFileOrZip(const QString& name) override { calls << "file " + name; }
    void SetNoPreview() override { calls << QStringLiteral("none"); }
    // The stream is logged by its size, which does not depend on where its position was left after
    // writing.
    void LoadFromCadStreamWithText(TStream& s, const QString& text, int layer) override {
        calls << QStringLiteral("stream %1 %2 %3").arg(s.Size()).arg(text).arg(layer);
    }
    // No expected list below has a "visible" entry, so a call of this from DrawToPreview would
    // fail the case.
    void CheckVisible(bool cad, bool memo) override {
        calls << QStringLiteral("visible %1 %2").arg(cad).arg(memo);
    }
};

}  // namespace

TEST(ListItem, PreviewComesFromTheFirstSourceSet) {
    struct Case {
        const char* name;
        std::function<void(TQUORBaseListItem&)> set;
        QStringList calls;
    };
    // The later cases set more than one source to pin down the ranking: text lines win over a
    // picture, and a drawing file wins over text lines. A callback that yields a stream is used
    // for the drawing; if it yields none, the drawing's text is shown as a plain line. Each list
    // starts with the ban call, because the layer setting has to reach the preview before any
    // content does.
    const Case cases[] = {
        {"nothing", [](TQUORBaseListItem&) {}, {"ban 1", "none"}},
        {"picture",
         [](TQUORBaseListItem& i) { i.SetPreview(QStringLiteral("p.png")); },
         {"ban 1", "file p.png"}},
        {"text lines",
         [](TQUORBaseListItem& i) {
             i.SetPreview(QStringLiteral("p.png"));
             i.TextPreview().Add(QStringLiteral("a"));
             i.TextPreview().Add(QStringLiteral("b"));
         },
         {"ban 1", "text a|b 0"}},
        {"drawing file",
         [](TQUORBaseListItem& i) {
             i.TextPreview().Add(QStringLiteral("a"));
             i.SetCadPath(QStringLiteral("d.qcd"));
             i.SetCadText(QStringLiteral("t"));
             i.SetCadLayer(2);
             // The search key's setting is passed through to the preview, which is why this case
             // alone expects "ban 0".
             i.CadSearchRec()->SetDontBanPreviewLayer(true);
         },
         {"ban 0", "cad d.qcd t 2"}},
        {"resolved drawing",
         [](TQUORBaseListItem& i) {
             i.SetCadText(QStringLiteral("t"));
             i.CadSearchRec()->SetResolveDrawingCallback(
                 [](const ICadSearchInfoPtr&, TObject*) -> std::unique_ptr<TStream> {
                     auto s = std::make_unique<TMemoryStream>();
                     s->WriteBuffer("abc", 3);
                     return s;
                 });
         },
         {"ban 1", "stream 3 t 0"}},
        {"no drawing found",
         [](TQUORBaseListItem& i) {
             i.SetCadText(QStringLiteral("t"));
             i.CadSearchRec()->SetResolveDrawingCallback(
                 [](const ICadSearchInfoPtr&, TObject*) { return std::unique_ptr<TStream>(); });
         },
         {"ban 1", "text t 0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new row and a new recorder for each case, so no source set earlier can outrank the one
        // under test.
        TQUORBaseListItem item(nullptr, 0, 0);
        c.set(item);
        TRecordingPreview p;
        item.DrawToPreview(p);
        EXPECT_EQ(p.calls, c.calls);
    }
}

TEST(RowStore, SlotsLieInOrderAcrossBlocksAndAreTakenAgain) {
    // Slots of 24 bytes, a multiple of 8, so that consecutive slots can all meet the alignment
    // checked below.
    TRowStore store(24);
    // One hundred slots more than a block holds, which forces a second block and puts a block
    // boundary inside the run.
    const size_t n = TRowStore::kBlockSlots + 100;
    std::vector<char*> slots;
    for (size_t i = 0; i < n; ++i) {
        auto* s = static_cast<char*>(store.Take());
        ASSERT_EQ(s, store.At(i)) << i;
        ASSERT_EQ(reinterpret_cast<uintptr_t>(s) % 8, 0u);
        // The slot is filled to its last byte with a value taken from its number. Byte 23 is read
        // back after all slots were taken, so slots that overlap would be noticed.
        std::memset(s, int(i & 0xFF), 24);
        slots.push_back(s);
    }
    EXPECT_EQ(store.Blocks(), 2u);
    for (size_t i : {size_t(0), size_t(12345), TRowStore::kBlockSlots, n - 1})
        EXPECT_EQ(store.SlotOf(slots[i]), std::ptrdiff_t(i));
    // An address from the stack belongs to no block: it is not owned and has slot -1. A pointer 8
    // bytes into slot 5 also gets -1, since only the start of a slot counts as one.
    int outside = 0;
    EXPECT_FALSE(store.Owns(&outside));
    EXPECT_EQ(store.SlotOf(&outside), -1);
    EXPECT_EQ(store.SlotOf(slots[5] + 8), -1);
    // No slot was written over by another.
    for (size_t i = 0; i < n; ++i) ASSERT_EQ(slots[i][23], char(i & 0xFF)) << i;
    // The last slot goes back into the order; one in the middle is taken before a new one.
    store.Give(slots[n - 1]);
    // Giving back the last slot lowers the made count, so numbering goes on from there without a
    // gap. The slot returned is then unknown to SlotOf until it is taken again.
    EXPECT_EQ(store.Made(), n - 1);
    EXPECT_EQ(store.SlotOf(slots[n - 1]), -1);
    EXPECT_EQ(store.Take(), slots[n - 1]);
    // A slot from the middle leaves a hole that the next Take fills. The made count stays at n
    // afterwards, so reuse does not lengthen the store, but the new row then stands at an old
    // place in the order.
    store.Give(slots[7]);
    EXPECT_EQ(store.Take(), slots[7]);
    EXPECT_EQ(store.Made(), n);
    // The last row gone, the store starts again from its first slot, with one block.
    for (char* s : slots) store.Give(s);
    // With no live slot left, the numbering restarts at 0 and the second block is let go. The
    // first block stays where it was, so the next slots have the same addresses as at the
    // beginning.
    EXPECT_EQ(store.Live(), 0u);
    EXPECT_EQ(store.Made(), 0u);
    EXPECT_EQ(store.Blocks(), 1u);
    EXPECT_EQ(store.Take(), slots[0]);
    EXPECT_EQ(store.Take(), slots[1]);
    store.Give(slots[0]);
    store.Give(slots[1]);
}

TEST(LastStore, SizeIsStoredWithTheBlock) {
    // The stores are shared by the whole process, so entries left by other code must go before the
    // null answers below mean anything.
    ClearAllLastStores();
    char values[40];
    for (int i = 0; i < 40; ++i) values[i] = char(i);
    // An empty second name or a size of 0 is refused with null, and nothing is stored.
    EXPECT_EQ(SetLastStore("fmEdit", "", 40, values), nullptr);
    EXPECT_EQ(SetLastStore("fmEdit", "lv", 0, values), nullptr);
    ASSERT_NE(SetLastStore("fmEdit", "lv", 40, values), nullptr);
    // The size works as part of the lookup: asking for 60 bytes where 40 were stored answers null,
    // so a caller never reads past a shorter block. Storing again under the same names replaces
    // the content.
    EXPECT_EQ(GetLastStore("fmEdit", "lv", 60), nullptr);
    void* block = GetLastStore("fmEdit", "lv", 40);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(QByteArray(static_cast<char*>(block), 40), QByteArray(values, 40));
    values[0] = 99;
    SetLastStore("fmEdit", "lv", 40, values);
    EXPECT_EQ(static_cast<char*>(GetLastStore("fmEdit", "lv", 40))[0], 99);
    DeleteLastStore("fmEdit", "lv");
    EXPECT_EQ(GetLastStore("fmEdit", "lv", 40), nullptr);
}

// ---- Item lists ----------------------------------------------------------------------------

TEST(ItemList, StableSortAndIndex) {
    TQUORBaseListItems c(nullptr, 0, 0);
    TQUORBaseListItem* a = c.AddNotInList();
    TQUORBaseListItem* b = c.AddNotInList();
    TQUORBaseListItem* d = c.AddNotInList();
    // With tags 1, 1 and 0 the sort must give d, a, b: d moves to the front, and a stays before b
    // because they tie.
    a->Tag = 1, b->Tag = 1, d->Tag = 0;
    TItemList list;
    list.Add(a), list.Add(b), list.Add(d);
    list.Sort([](TQUORBaseListItem* x, TQUORBaseListItem* y) { return x->Tag - y->Tag; });
    EXPECT_EQ(list[0], d);
    EXPECT_EQ(list[1], a);
    EXPECT_EQ(list[2], b);
    EXPECT_EQ(list.IndexOf(b), 2);
    EXPECT_THROW(list.Items(3), EListError);
    TExtraItemAreas areas;
    // Adding an area type that already exists hands back the existing area, so there is one
    // favourites area however often it is asked for.
    EXPECT_EQ(areas.Add(TExtraItemAreaType::Favourites), areas.Add(TExtraItemAreaType::Favourites));
    // The list holds pointers without owning the rows, and these rows stand in no collection list,
    // so they are deleted by hand.
    delete a, delete b, delete d;
}

// A list long enough that its row pointers move to memory of their own and are remapped as it
// doubles, changed at both ends and in the middle, copied and refilled, beside a plain vector.
TEST(ItemList, ALongListKeepsItsRowsThroughGrowth) {
    // These are made-up addresses, distinct, not null and multiples of 8. They must never be
    // dereferenced, so this test may use list operations that handle pointers alone and nothing
    // that looks into a row.
    const auto row = [](size_t i) { return reinterpret_cast<TQUORBaseListItem*>(8 * (i + 1)); };
    TItemList list;
    std::vector<TQUORBaseListItem*> model;
    const auto same = [&](const TItemList& l) {
        const auto data = l.Data();
        return std::vector<TQUORBaseListItem*>(data.begin(), data.end()) == model;
    };
    for (size_t i = 0; i < 150000; ++i) {
        list.Add(row(i));
        model.push_back(row(i));
    }
    ASSERT_TRUE(same(list));
    EXPECT_EQ(list.IndexOf(row(123456)), 123456);
    // Two inserts and two deletes leave 150000 entries. The row put in at 70000 ends at 69999,
    // because the delete at 100 lies before it and moves it up by one, while the delete at the end
    // does not affect it.
    list.Insert(0, row(200000));
    model.insert(model.begin(), row(200000));
    list.Insert(70000, row(200001));
    model.insert(model.begin() + 70000, row(200001));
    list.Delete(100);
    model.erase(model.begin() + 100);
    list.Delete(list.Count() - 1);
    model.pop_back();
    EXPECT_TRUE(same(list));
    EXPECT_EQ(list.IndexOf(row(200001)), 70000 - 1);
    TItemList copy;
    copy.Assign(list);
    EXPECT_TRUE(same(copy));
    // The list is emptied and refilled with fewer rows while the copy is still in use. The copy
    // must keep its 150000 entries, which shows that the two share no storage.
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    for (size_t i = 0; i < 40000; ++i) list.Add(row(i));
    model.clear();
    for (size_t i = 0; i < 40000; ++i) model.push_back(row(i));
    EXPECT_TRUE(same(list));
    EXPECT_EQ(copy.Count(), 150000);
    std::vector<TQUORBaseListItem*> reversed(model.rbegin(), model.rend());
    // SetData replaces the whole content: row 39999 comes first and row 0 last, and IndexOf must
    // follow the new order and not the order of the earlier adds.
    list.SetData(reversed);
    EXPECT_EQ(list[0], row(39999));
    EXPECT_EQ(list.IndexOf(row(0)), 39999);
}

// A collection's lists keep no pointers while its rows stand in the order they were made. Beside
// a plain model of both lists, across the store's first block: rows added, inserted, made apart
// and put in, deleted in the middle and at the end, hidden and shown, exchanged, sorted,
// filtered, favourites and rows outside the lists made between them, rows touched, a clear and
// a refill.
TEST(CollectionRows, ListsFollowTheRowsMadeThroughEveryChange) {
    TFavItems c(nullptr, 0, 0);
    // The expected contents of the two lists. Each step changes the collection and then makes the
    // same change here by plain vector code, so the two can be compared at any time.
    std::vector<TQUORBaseListItem*> all, shown;
    int nextTag = 0;
    // The fixed seed makes the sequence repeatable, so a failing step number can be run again. The
    // checks draw from the same generator, so changing how many picks they make changes the steps
    // that follow.
    std::mt19937 rng(20240611);
    // The argument must not be 0, because it is the divisor; callers make sure that the vector
    // they pick from has rows.
    const auto pick = [&](size_t n) { return size_t(rng() % n); };
    // This records a row the collection has already taken in at the end; it does not add one. Tags
    // rise and are not handed out twice, which lets a search by tag name exactly one row and
    // leaves -1 for favourites.
    const auto add = [&](TQUORBaseListItem* item) {
        item->Tag = nextTag++;
        all.push_back(item);
        shown.push_back(item);
    };
    // The full check looks at every place and also asks IndexOf for the way back. The short one
    // looks at the first, the last and two random places, which keeps hundreds of steps over long
    // lists quick. Both compare the two counts first.
    const auto check = [&](bool whole) {
        ASSERT_EQ(c.GetAllCount(), int(all.size()));
        ASSERT_EQ(c.count(), int(shown.size()));
        std::vector<size_t> at;
        if (whole) {
            for (size_t i = 0; i < all.size(); ++i) at.push_back(i);
        } else if (!all.empty()) {
            at = {0, all.size() - 1, pick(all.size()), pick(all.size())};
        }
        for (size_t i : at) {
            ASSERT_EQ(c.GetAllItem(int(i)), all[i]) << i;
            // With rows hidden, the visible list is shorter than the full one, so a place may
            // exist in only one of them.
            if (i >= shown.size()) continue;
            ASSERT_EQ(c.GetItem(int(i)), shown[i]) << i;
            if (whole) {
                ASSERT_EQ(c.IndexOf(shown[i]), int(i)) << i;
            }
        }
        if (whole)
            for (TQUORBaseListItem* item : all)
                if (!item->Visible()) {
                    ASSERT_EQ(c.IndexOf(item), -1);
                }
        if (!all.empty()) {
            EXPECT_EQ(c.FindTagInAllItems(all.back()->Tag), all.back());
        }
    };
    // The extra 5000 rows take the lists over the end of the store's first block, where a place
    // can no longer be worked out from one base address.
    for (size_t i = 0; i < TRowStore::kBlockSlots + 5000; ++i) add(c.Add());
    check(true);
    // Rows of the store that are not among the visible ones: the last row hidden, a favourite.
    all.back()->SetVisible(false);
    shown.pop_back();
    EXPECT_EQ(c.IndexOf(all.back()), -1);
    TQUORBaseListItem* favourite = c.AddFavourite();
    // The tag -1 is outside the range used for rows. The favourites section is not switched on in
    // this test, so these rows must change neither count nor the places of the others.
    favourite->Tag = -1;
    EXPECT_EQ(c.IndexOf(favourite), -1);
    check(true);
    const auto byTagDown = [](TQUORBaseListItem* a, TQUORBaseListItem* b) {
        return b->Tag - a->Tag;
    };
    for (int step = 0; step < 400; ++step) {
        SCOPED_TRACE(step);
        // A draw from 0 to 99, so the limits below read as percentages. Adding is the most
        // frequent, and it also steps in when fewer than two rows are visible, which guarantees
        // the later branches something to pick.
        const int op = int(pick(100));
        if (op < 30 || shown.size() < 2) {
            add(c.Add());
        } else if (op < 34) {
            TQUORBaseListItem* item = c.AddNotInList();
            c.AddInList(item);
            add(item);
        } else if (op < 38) {
            // The place may lie up to four beyond the end, where Insert has to append. The same
            // number is used for both lists and cut to each length: with 10 rows of which 6 are
            // visible, place 8 is 8 in the full list and 6, the end, in the visible one.
            const int at = int(pick(all.size() + 5));
            TQUORBaseListItem* item = c.Insert(at);
            item->Tag = nextTag++;
            all.insert(all.begin() + std::min<ptrdiff_t>(at, ptrdiff_t(all.size())), item);
            shown.insert(shown.begin() + std::min<ptrdiff_t>(at, ptrdiff_t(shown.size())), item);
        } else if (op < 48) {
            // Part of the draws take the last visible row, since removing at the end and in the
            // middle are different cases for the store. The row always comes from the visible
            // ones, because Delete ignores a hidden row.
            TQUORBaseListItem* item = op < 42 ? shown.back() : shown[pick(shown.size())];
            c.Delete(item);
            std::erase(all, item);
            std::erase(shown, item);
        } else if (op < 56) {
            TQUORBaseListItem* item = shown[pick(shown.size())];
            item->SetVisible(false);
            std::erase(shown, item);
        } else if (op < 62) {
            std::vector<TQUORBaseListItem*> hidden;
            for (TQUORBaseListItem* item : all)
                if (!item->Visible()) hidden.push_back(item);
            if (hidden.empty()) continue;
            TQUORBaseListItem* item = hidden[pick(hidden.size())];
            item->SetVisible(true);
            // A row shown again goes to its place in the full list, cut to the visible length;
            // hidden rows before it are not subtracted. With a, b, c, d and b and c hidden,
            // showing c gives place 2 of a, d, so the visible rows become a, d, c.
            const auto a = std::find(all.begin(), all.end(), item) - all.begin();
            shown.insert(shown.begin() + std::min<ptrdiff_t>(a, ptrdiff_t(shown.size())), item);
        } else if (op < 66) {
            // Both picks may hit the same row, so Swap must also cope with exchanging a row with
            // itself. The exchange applies to the full list as well as to the visible one.
            TQUORBaseListItem* x = shown[pick(shown.size())];
            TQUORBaseListItem* y = shown[pick(shown.size())];
            c.Swap(x, y);
            std::iter_swap(std::find(shown.begin(), shown.end(), x),
                           std::find(shown.begin(), shown.end(), y));
            std::iter_swap(std::find(all.begin(), all.end(), x),
                           std::find(all.begin(), all.end(), y));
        } else if (op < 68) {
            // This must be read before the sort. When nothing is hidden the full list is put in
            // order and the visible one follows it; otherwise the visible rows alone are sorted
            // and the full list keeps its order.
            const bool whole = shown.size() == all.size();
            c.SortOnce(byTagDown);
            const auto down = [](TQUORBaseListItem* a, TQUORBaseListItem* b) {
                return a->Tag > b->Tag;
            };
            if (whole) {
                std::stable_sort(all.begin(), all.end(), down);
                shown = all;
            } else {
                std::stable_sort(shown.begin(), shown.end(), down);
            }
        } else if (op < 70) {
            // A divisor from 2 to 6 hides the rows whose tag it divides. The rows have no texts,
            // so the word "x" matches none of them; the event's answer decides. The run starts
            // from the full list, so rows hidden earlier by hand can appear again.
            const int mod = 2 + int(pick(5));
            c.OnFilterItemVisible = [mod](TObject*, TQUORBaseListItem* item, bool& visible) {
                visible = item->Tag % mod != 0;
            };
            c.Filtern(ift_filter, QStringLiteral("x"));
            c.SetFilterNormal();
            // Without this, later filter runs would go on using this step's rule.
            c.OnFilterItemVisible = nullptr;
            shown.clear();
            for (TQUORBaseListItem* item : all)
                if (item->Tag % mod != 0) shown.push_back(item);
        } else if (op < 75) {
            // A favourite takes a slot in the store but no place in the lists, so the rows made
            // after it no longer have slot number and list place in step.
            c.AddFavourite()->Tag = -1;
        } else if (op < 80) {
            // The row is made and freed at once, so its slot goes back while the lists must not
            // notice.
            delete c.AddNotInList();
        } else if (op < 82 && step > 200 && step < 300) {
            // Clearing is limited to the steps from 201 to 299, so that long lists are exercised
            // before it and short ones of about 3000 rows after it. Outside that span the draw
            // falls to the last branch.
            c.Clear();
            all.clear();
            shown.clear();
            for (int i = 0; i < 3000; ++i) add(c.Add());
        } else {
            // Touched through the interface without being painted: the order does not move.
            TQUORBaseListItem* item = all[pick(all.size())];
            item->SetChecked(!item->Checked());
            item->SetColor(clRed);
            ASSERT_EQ(item->Text(), "");
            ASSERT_EQ(item->GetCol(1), "");
        }
        check(step % 50 == 49);
        // An ASSERT inside the lambda leaves the lambda alone, so the loop has to look for the
        // failure itself, or it would carry on with two lists that already differ.
        if (HasFatalFailure()) return;
    }
    check(true);
}

// ---- Sorting -------------------------------------------------------------------------------

struct SortCase {
    const char* name;
    TQUORColumnType type;
    bool up;
    QStringList values;  // column 1 in insertion order
    QStringList expected;
};

class CollectionSort : public ::testing::TestWithParam<SortCase> {};

TEST_P(CollectionSort, OrdersByColumnType) {
    const SortCase& sc = GetParam();
    TQUORBaseListItems c(nullptr, 0, 0);
    c.BeginUpdate();
    // The caption gets a "#" so that it differs from the value in column 1, the column that is
    // sorted and compared.
    for (const QString& v : sc.values) AddRow(c, v + "#", {v});
    c.SetColumnType(1, sc.type);
    c.SetSortUp(sc.up);
    c.SetColumnSort(1);
    c.EndUpdate();
    EXPECT_EQ(Column(c, 1), sc.expected);
}

// Text ignores case and compares characters, so "10" comes before "9". "Ab" stands before "ÄA", so
// Ä ranks after A and not as equal to it, yet before O. Numbers take the comma as decimal sign,
// making "1,5" less than 9, and put a value that is no number last, or first when sorting down.
// Mixed compares digit runs as numbers: a9, a10, a100.
INSTANTIATE_TEST_SUITE_P(
    Table, CollectionSort,
    ::testing::Values(
        SortCase{"text", ct_Text, true, {"b", "A", "10", "9"}, {"10", "9", "A", "b"}},
        SortCase{"umlauts", ct_Text, true, {"Öl", "äb", "Ab", "ÄA"}, {"Ab", "ÄA", "äb", "Öl"}},
        SortCase{"textDown", ct_Text, false, {"b", "A", "10", "9"}, {"b", "A", "9", "10"}},
        SortCase{"number", ct_Number, true, {"10", "x", "9", "1,5"}, {"1,5", "9", "10", "x"}},
        SortCase{"numberDown", ct_Number, false, {"10", "x", "9"}, {"x", "10", "9"}},
        SortCase{"mixed", ct_Mixed, true, {"a10", "a9", "a100"}, {"a9", "a10", "a100"}},
        SortCase{"dates",
                 ct_Unspecified,
                 true,
                 {"2024-03-01", "2023-12-31"},
                 {"2023-12-31", "2024-03-01"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CollectionSortRules, EqualKeysKeepOrderTemporaryLastFullRowsFirst) {
    TQUORBaseListItems c(nullptr, 0, 0);
    c.BeginUpdate();
    // This row has the same key as rows 2 and 3 and was added before them, so order of entry would
    // put it ahead of both. It ends up last because temporary rows go below the rest, even when
    // sorting down.
    AddRow(c, "t", {"a"})->Temporary = true;
    AddRow(c, "1", {"b"});
    AddRow(c, "2", {"a"});
    AddRow(c, "3", {"a"});
    TQUORBaseListItem* full = AddRow(c, "zz", {"z"});
    full->FullRow = true;
    c.SetColumnSort(1);
    c.SetSortUp(false);
    c.EndUpdate();
    // Sorting down puts "b" before the two rows with "a". Rows 2 and 3 tie and stay in the order
    // they were added: changing direction must not reverse equal rows.
    EXPECT_EQ(Column(c, 0), (QStringList{"zz", "1", "2", "3", "t"}));
}

TEST(CollectionSortRules, EventColumnAndUserSorts) {
    TQUORBaseListItems c(nullptr, 0, 0);
    c.BeginUpdate();
    // The tags become 0, 3, 1, 4, 2, so tag order and caption order differ.
    for (int i = 0; i < 5; ++i) AddRow(c, QString::number(i))->Tag = (i * 3) % 5;
    c.OnColumnSort = [](int, TQUORBaseListItem* a, TQUORBaseListItem* b, bool& sorted) {
        // Leaving sorted false makes the collection drop the event's answer for this pair and
        // compare by column type. Tag 0 also has the lowest caption, so it comes first under
        // either comparison.
        sorted = a->Tag != 4 && b->Tag != 4;  // rows tagged 4 go to the built-in comparison
        return a->Tag - b->Tag;
    };
    c.SetColumnSort(0);
    c.EndUpdate();
    EXPECT_EQ(c.GetItem(0)->Tag, 0);
    // A user sort takes the place of the column sort, event included; the order by falling tag
    // shows at the next access.
    c.SetUserSort([](TQUORBaseListItem* a, TQUORBaseListItem* b) { return b->Tag - a->Tag; });
    EXPECT_EQ(c.GetItem(0)->Tag, 4);
    EXPECT_EQ(c.GetItem(4)->Tag, 0);
}

TEST(CollectionSortRules, SelectionSurvivesSort) {
    TFakeView view;
    TQUORBaseListItems c(nullptr, 0, 0);
    c.SetOwner(&view);
    view.Bind(c);
    c.BeginUpdate();
    // 37 and 50 have no common divisor, so the captions are the numbers 0 to 49, each once, in
    // scattered order.
    for (int i = 0; i < 50; ++i) AddRow(c, QString::number((i * 37) % 50));
    c.EndUpdate();
    std::set<TQUORBaseListItem*> before;
    // These rows carry the captions 11, 20 and 13, so the number sort moves each of them to
    // another row, and old row numbers would point to the wrong items.
    for (int row : {3, 10, 49}) {
        c.GetItem(row)->SetSelected(true);
        before.insert(c.GetItem(row));
    }
    c.SetColumnType(0, ct_Number);
    c.SetColumnSort(0);
    c.GetItem(0);  // sorts
    std::set<TQUORBaseListItem*> after;
    // The set is copied after the sort, so the loop does not depend on what the accesses inside it
    // might do to the view's own set. Comparing item pointers, not numbers, is what shows that the
    // selection went along.
    const std::set<int> rows = view.rows;
    for (int row : rows) after.insert(c.GetItem(row));
    EXPECT_EQ(after, before);
    EXPECT_EQ(c.SelectedCount(), 3);
    EXPECT_EQ(c.GetItem(0)->Text(), "0");
}

// ---- Filtering -----------------------------------------------------------------------------

struct FilterCase {
    const char* name;
    TItemsFiltertyp type;
    const char* text;
    QStringList expected;  // captions
};

class CollectionFilter : public ::testing::TestWithParam<FilterCase> {};

TEST_P(CollectionFilter, ShowsMatchingRows) {
    const FilterCase& fc = GetParam();
    TQUORBaseListItems c(nullptr, 0, 0);
    AddRow(c, "Fenster Holz", {"weiss"});
    // The two words stand in different columns, so this row passes for "holz" but not for "FENSTER
    // holz": all words must be found within one column, in any order and any case. That is why
    // "Rahmen" with "holz fenster" does pass.
    AddRow(c, "Tuer", {"Holz", "Fenster"});  // the words in two columns
    AddRow(c, "Rahmen", {"holz fenster"});
    TQUORBaseListItem* dos = AddRow(c, "", {});
    // The caption is empty, so both the filter and Column have to use the fallback text.
    dos->SetTextDos(QStringLiteral("Dos Fenster"));
    c.Filtern(fc.type, QString::fromUtf8(fc.text));
    EXPECT_EQ(Column(c, 0), fc.expected);
    // Going back to all rows shows that filtering hides rows and does not remove them. A filter
    // text of blanks counts as no filter, whereas ift_keine shows nothing.
    c.Filtern(ift_alle, QString());
    EXPECT_EQ(c.count(), 4);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CollectionFilter,
    ::testing::Values(
        FilterCase{"oneWord", ift_filter, "holz", {"Fenster Holz", "Tuer", "Rahmen"}},
        FilterCase{"twoWords", ift_filter, "FENSTER holz", {"Fenster Holz", "Rahmen"}},
        FilterCase{"dosText", ift_filter, "dos", {"Dos Fenster"}},
        FilterCase{"noMatch", ift_filter, "beton", {}},
        FilterCase{"blank", ift_filter, "  ", {"Fenster Holz", "Tuer", "Rahmen", "Dos Fenster"}},
        FilterCase{"none", ift_keine, "", {}},
        FilterCase{"all", ift_alle, "", {"Fenster Holz", "Tuer", "Rahmen", "Dos Fenster"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CollectionFilterRules, FavouritesComeBackAndNestedRunsAreIgnored) {
    TFavItems c(nullptr, 0, 0);
    c.SetShowFavourites(true);
    TQUORBaseListItem* a = AddRow(c, "Alpha");
    AddRow(c, "Beta");
    a->SetFavourite(true);
    ASSERT_EQ(c.FavouritesCount(), 1);
    // The three rows are the copy in front and the two normal rows.
    EXPECT_EQ(c.count(), 3);
    EXPECT_NE(c.GetItem(0), a);
    EXPECT_EQ(c.GetItem(0)->Parent(), a);
    int nested = 0;
    // The counter reaches 2, once for each normal row, so the favourite copy is not offered. If
    // the inner call were carried out, it would hide the rows and "Beta" would be missing from the
    // result.
    c.ExtraFilterAdd([&](TObject*, TQUORBaseListItem*, bool&) {
        ++nested;
        c.Filtern(ift_keine, QString());  // ignored while a run is active
    });
    c.Filtern(ift_filter, QStringLiteral("beta"));
    EXPECT_EQ(Column(c, 0), QStringList{"Beta"});
    EXPECT_EQ(c.FavouritesCount(), 0);
    EXPECT_EQ(nested, 2);
    // The copy vanished with its row, which the filter had hidden, and must be put back when the
    // row shows again, without the caller marking it as favourite a second time.
    c.Filtern(ift_alle, QString());
    EXPECT_EQ(c.FavouritesCount(), 1);
    EXPECT_EQ(c.count(), 3);
}

TEST(CollectionFilterRules, VisibilityKeepsPlacesAndHiddenRowsAreNotDeleted) {
    TQUORBaseListItems c(nullptr, 0, 0);
    AddRow(c, "a");
    TQUORBaseListItem* b = AddRow(c, "b");
    AddRow(c, "c");
    b->SetVisible(false);
    EXPECT_EQ(Column(c, 0), (QStringList{"a", "c"}));
    c.Delete(b);  // not visible: nothing happens
    EXPECT_EQ(c.GetAllCount(), 3);
    b->SetVisible(true);
    EXPECT_EQ(Column(c, 0), (QStringList{"a", "b", "c"}));
    // Index is again 1: the row returned between its neighbours and was not appended.
    EXPECT_EQ(b->Index(), 1);
    c.Delete(b);
    EXPECT_EQ(Column(c, 0), (QStringList{"a", "c"}));
    EXPECT_EQ(c.GetAllCount(), 2);
}

// ---- Loading, favourites, finding ----------------------------------------------------------

TEST(CollectionLoad, LoadsOnceAndFavouritesSurviveReload) {
    TFavItems c(nullptr, 0, 0);
    c.SetShowFavourites(true);
    int loads = 0;
    c.OnLoad = [&](TObject*) {
        // Counts the runs of the handler, since loading is triggered by access and must not happen
        // again for the second count.
        ++loads;
        for (const char* s : {"x", "y"}) AddRow(c, s)->SetFavourite(QString(s) == "y");
    };
    // This only marks the collection. Realcount reports the rows that exist without loading, here
    // 0; the first count then loads and answers 3, made up of the copy of "y", then "x" and "y".
    c.ReLoadNeeded();
    EXPECT_EQ(c.Realcount(), 0);
    EXPECT_EQ(c.count(), 3);
    EXPECT_EQ(c.count(), 3);
    EXPECT_EQ(loads, 1);
    TQUORBaseListItem* copy = c.GetItem(0);
    EXPECT_EQ(copy->Text(), "y");
    EXPECT_NE(copy, copy->Parent());
    // The old rows must go before the new ones come, or the count would grow beyond 3. The handler
    // marks "y" again, and there must still be one copy, now belonging to the new row.
    c.ReLoadNeeded();
    EXPECT_EQ(c.count(), 3);
    EXPECT_EQ(loads, 2);
    EXPECT_EQ(c.FavouritesCount(), 1);
    EXPECT_EQ(c.GetItem(0)->Parent()->Text(), "y");
    // Deleting the favourite also frees its copy.
    c.Delete(c.GetItem(0)->Parent());
    EXPECT_EQ(c.FavouritesCount(), 0);
    // Row "y" and its copy are gone, so "x" is left alone.
    EXPECT_EQ(c.count(), 1);
}

TEST(CollectionFind, NearestFastSearchesOutwardFromItsStart) {
    TQUORBaseListItems c(nullptr, 0, 0);
    c.BeginUpdate();
    for (const char* s : {"a", "b", "c", "d", "ma", "mb", "x", "y"}) AddRow(c, s);
    // The fast search relies on rows sorted by the column it searches, so the order is set before
    // any call of it.
    c.SetTextSort();
    c.EndUpdate();
    QString nearest;
    // The start, row 5, is "mb" and matches already, yet the answer is "ma" at row 4: the search
    // has to look backwards for an earlier match as well.
    EXPECT_EQ(c.FindNearestFast("m", nearest, 0, 5)->Text(), "ma");
    EXPECT_EQ(nearest, "ma");
    EXPECT_EQ(c.FindNearestFast("Y", nearest, 0)->Text(), "y");
    // When nothing begins with the text, the item is null and nearest is emptied, so a result of
    // the previous call does not linger.
    EXPECT_EQ(c.FindNearestFast("q", nearest, 0), nullptr);
    EXPECT_EQ(nearest, "");
    EXPECT_EQ(c.FindCaption("M", true)->Text(), "ma");
    // An empty text matches nothing, although it would be the beginning of any caption.
    EXPECT_EQ(c.FindCaption("", true), nullptr);
    // FindSubitem counts sub texts from 0, so subitem 1 is "Zweig", which GetCol would call column
    // 2. Subitem 2 does not exist in any row and gives no match and no error.
    c.GetItem(2)->SubItems().Assign({"s0", "Zweig"});
    EXPECT_EQ(c.FindSubitem(1, "zweig", false)->Text(), "c");
    EXPECT_EQ(c.FindSubitem(2, "zweig", true), nullptr);
    c.GetItem(3)->Tag = 5;
    EXPECT_EQ(c.FindTag(5)->Text(), "d");
    EXPECT_EQ(c.FindTagInAllItems(5)->Text(), "d");
}

TEST(CollectionSettings, BlockSizesAndClearNotice) {
    TQUORBaseListItems c(nullptr, 0, 0);
    c.SetInfoSize(8);
    AddRow(c, "a");
    try {
        // Rows get their blocks in the size valid when they are made, so the size may change only
        // while the list is empty. A refused change must leave the old size of 8 in force.
        c.SetInfoSize(9);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(),
                  "TQUORBaseListItems.SetInfoSize: Änderung der Info-Grösse bei "
                  "gefüllter Liste nicht möglich.");
    }
    EXPECT_THROW(c.SetKeyInfoSize(3), Exception);
    EXPECT_EQ(c.InfoSize(), 8);
    // Column settings exist for kColumnSettings columns, 0 to 99, so 100 is the first index
    // refused.
    EXPECT_THROW(c.SetColumnType(100, ct_Text), ERangeError);
    // A listener that throws must not stop Clear: the exception stays inside and the rows are gone
    // afterwards.
    c.OnChanged = [](TObject*) { throw Exception("listener"); };
    EXPECT_NO_THROW(c.Clear());
    EXPECT_EQ(c.GetAllCount(), 0);
    EXPECT_THROW(c.AddToFavourites(nullptr), EAbstractError);
}

TEST(CollectionContract, SortsOnChangeNotPaint) {
    TQUORBaseListItems c(nullptr, 0, 0);
    int seen = 0;
    c.OnChanged = [&](TObject*) {
        TQUORBaseListItems::PaintScope paint(c);
        seen = c.count();
        // The notice may come with no rows yet, and then there is no item 0 to read.
        if (seen > 0) c.GetItem(0);  // settled before the notice: no sort inside the paint
        EXPECT_TRUE(c.SortOk());
    };
    // The order is chosen before any row exists, so each later change has to sort before it is
    // reported. The handler sees a settled list of 2 at the end.
    c.SetTextSort();
    AddRow(c, "b");
    AddRow(c, "a");
    EXPECT_EQ(seen, 2);
    EXPECT_EQ(c.GetItem(0)->Text(), "a");
}

TEST(CollectionContract, ChangeTimeMovesOnEachChangeAndOnceForAnUpdate) {
    TQUORBaseListItems c(nullptr, 0, 0);
    constexpr TDateTime kLongAgo = 1.0;
    c.SetLastupdateTime(kLongAgo);
    c.Add();
    EXPECT_GT(c.LastupdateTime(), kLongAgo);
    c.BeginUpdate();
    // The time is put back inside the update, so any stamp made by the three adds or the new
    // caption would be visible before EndUpdate.
    c.SetLastupdateTime(kLongAgo);
    for (int i = 0; i < 3; ++i) c.Add();
    c.GetItem(0)->SetCaption(QStringLiteral("changed"));
    EXPECT_EQ(c.LastupdateTime(), kLongAgo) << "stamped once, at the end of the update";
    c.EndUpdate();
    EXPECT_GT(c.LastupdateTime(), kLongAgo);
}

// ---- Source --------------------------------------------------------------------------------

namespace {

class TTestSource : public TQuorBaseListSource {
public:
    // Init runs in this constructor and not in the base's, because a virtual call from a base
    // constructor would not reach the CreateItems below.
    explicit TTestSource(TComponent* owner) : TQuorBaseListSource(owner) { Init(); }
    std::unique_ptr<TQUORBaseListItems> CreateItems() override {
        return std::make_unique<TQUORBaseListItems>(nullptr, 0, 0);
    }
};

}  // namespace

TEST(ListSource, BindsOnceAndVetsRows) {
    TTestSource src(nullptr);
    src.SetName("srcArticles");
    TComponent first(nullptr), second(nullptr);
    first.SetName("lvFirst");
    second.SetName("lvSecond");
    src.InitReference(&first);
    try {
        // A source serves one object at a time. The refusal names the source and the object that
        // holds it, and the first binding stays intact; DoneReference is needed before another
        // object can take over.
        src.InitReference(&second);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(),
                  "Source \"srcArticles\" referenziert bereits auf ein anderes Objekt:lvFirst");
    }
    EXPECT_EQ(src.Reference(), &first);
    src.DoneReference(&first);
    src.InitReference(&second);
    EXPECT_EQ(src.Reference(), &second);

    int loads = 0;
    src.OnItemValid = [](TObject*, TQUORBaseListItem* item, bool& valid) {
        valid = item->Text() != "bad";
    };
    src.OnLoad = [&](TObject*) {
        ++loads;
        for (const char* s : {"good", "bad"}) {
            // The row is made outside the lists, so the source can still judge it: AddItem either
            // puts it in or frees it, and the caller must not use a refused row afterwards.
            TQUORBaseListItem* item = src.Items()->AddNotInList();
            item->SetText(s);
            src.AddItem(item);  // a refused row is freed (LeakSanitizer watches)
        }
    };
    EXPECT_TRUE(src.Items()->LoadNeeded());
    // CreateItems passed 0 as info size, so the 17 was set by the source after it received the
    // collection.
    EXPECT_EQ(src.Items()->InfoSize(), 17);
    EXPECT_EQ(src.Items()->count(), 1);
    EXPECT_EQ(loads, 1);
    EXPECT_EQ(src.Model(), nullptr);
}

TEST(ListSource, LoadItemsToAddsWithGroup) {
    TTestSource src(nullptr), target(nullptr);
    src.OnLoad = [&](TObject*) {
        TQUORBaseListItem* item = src.Items()->AddNotInList();
        item->SetText("from src");
        src.AddItem(item);
    };
    // This settles the target's own pending load first. If it were still open, it would run at
    // some later access, after the row had been added by hand.
    target.Items()->count();
    target.Items()->Add()->SetText("own");
    // The handler still talks to src, but its rows arrive in the target for the length of this
    // call and carry group 3. Afterwards the source has its group 0 back and has kept no rows
    // itself.
    src.LoadItemsTo(&target, 3);
    ASSERT_EQ(target.Items()->GetAllCount(), 2);
    EXPECT_EQ(target.Items()->GetAllItem(1)->Group, 3);
    EXPECT_EQ(src.Group(), 0);
    EXPECT_EQ(src.Items()->GetAllCount(), 0);
}

TEST(ListSource, KeyPoolAndNoModelFactory) {
    TKeyInterfacePool pool;
    auto value = std::make_shared<int>(5);
    std::weak_ptr<int> watch = value;
    pool.AddKey("k", value);
    // The pool is now the sole owner, so the weak pointer tells whether the pool still holds the
    // value. A key already present is refused, and the refused call must not drop what was stored.
    value.reset();
    EXPECT_THROW(pool.AddKey("k", nullptr), EListError);
    EXPECT_EQ(pool.GetKey("missing"), nullptr);
    EXPECT_FALSE(watch.expired());
    {
        TKeyInterfacePool scoped;
        auto held = std::make_shared<int>(1);
        watch = held;
        // Moving gives the pool the only reference, so leaving the block must end the object's
        // life.
        scoped.AddKey("h", std::move(held));
    }
    EXPECT_TRUE(watch.expired());  // released with the pool
    EXPECT_EQ(WinListSourceModelFactory()->CreateModel("TQuorBaseListSource", nullptr), nullptr);
}

// ---- Columns and navigator -----------------------------------------------------------------

TEST(ListColumns, WidthRulesAndFirstAlignment) {
    TQuorListColumns cols(nullptr);
    TQuorListColumn* first = cols.Add();
    TQuorListColumn* second = cols.Add();
    EXPECT_EQ(second->OrderTag(), 1);
    // The first column stays left-aligned whatever is asked of it, while the second takes the new
    // alignment.
    first->SetAlignment(taRightJustify);
    EXPECT_EQ(first->Alignment(), taLeftJustify);
    second->SetAlignment(taRightJustify);
    EXPECT_EQ(second->Alignment(), taRightJustify);
    second->SetMinWidth(40);
    // Widths are cut to the limits: 30 becomes the minimum 40, and 150 the maximum 100. The value
    // -1 passes untouched, although it lies below the minimum, so it must not be treated as an
    // ordinary width.
    second->SetWidth(30);
    EXPECT_EQ(second->Width(), 40);
    second->SetMaxWidth(100);
    second->SetWidth(150);
    EXPECT_EQ(second->Width(), 100);
    second->SetWidth(-1);
    EXPECT_EQ(second->Width(), -1);
    TQuorListColumns copy(nullptr);
    copy.Assign(cols);
    EXPECT_EQ(copy.Count(), 2);
    EXPECT_EQ(copy.GetItem(1)->Width(), -1);
    // Taking over another set of columns counts as a change of the receiver.
    EXPECT_TRUE(copy.Changed());
}

namespace {

class TNavView : public TListviewNavigatorTarget {
public:
    explicit TNavView(TControl* control) : fControl(control) {}
    bool paste = true;
    std::vector<TBaseListviewActions> ran;
    TControl* NavigatorControl() override { return fControl; }
    bool ActionIsPresent(TBaseListviewActions a) override {
        // Copy is never present, and pasting depends on the flag, so a test can change what is
        // present while the navigator is attached.
        return a != lva_Copy && (a != lva_PasteClipboard || paste);
    }
    // Present but not valid is a state of its own: the button for deleting exists and is disabled.
    bool ActionIsValid(TBaseListviewActions a, bool) override { return a != lva_Delete; }
    void RunAction(TBaseListviewActions a) override { ran.push_back(a); }
    QString ActionCaption(TBaseListviewActions a) override {
        // The "&" marks the shortcut letter; the navigator has to take it out for the hint, which
        // must read "Insert".
        return "&" + GetListviewActionName(a);
    }

private:
    TControl* fControl;
};

}  // namespace

TEST(ListviewNavigator, ButtonsFromTheRightAndPlacement) {
    TPanel form(nullptr);
    form.SetBounds(0, 0, 400, 300);
    TPanel lv(nullptr);
    lv.SetParent(&form);
    lv.SetBounds(10, 40, 200, 100);
    TQuorListviewNavigator nav(nullptr);
    nav.SetParent(&form);
    TNavView view(&lv);
    nav.SetListview(&view);
    // By default the bar sits on top of the list and is as wide: with a height of 20 and the list
    // at y 40, it starts at y 20.
    EXPECT_EQ(nav.BoundsRect(), QRect(10, 20, 200, 20));
    const TBaseListviewActions order[] = {lva_PasteClipboard, lva_CopyClipboard, lva_CutClipboard,
                                          lva_Delete, lva_Insert};
    // The loop walks from the right edge to the left. Each button must end exactly where the one
    // before it began, and must be square, so gaps and overlaps both fail.
    int right = nav.ClientWidth();
    for (TBaseListviewActions a : order) {
        TQuorWinSpeedButton* b = nav.Button(a);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->Left() + b->Width(), right);
        EXPECT_EQ(b->Width(), b->Height());
        right = b->Left();
    }
    // The view reports editing as present, but the navigator has no button for it, so being
    // present is not enough to get one.
    EXPECT_EQ(nav.Button(lva_Edit), nullptr);
    EXPECT_EQ(nav.Button(lva_Copy), nullptr);
    EXPECT_FALSE(nav.Button(lva_Delete)->Enabled());
    EXPECT_EQ(nav.Button(lva_Insert)->Hint(), "Insert");
    EXPECT_FALSE(nav.Button(lva_Insert)->Glyph().isNull());
    nav.Button(lva_Insert)->Click();
    EXPECT_EQ(view.ran, std::vector<TBaseListviewActions>{lva_Insert});
    view.paste = false;
    // The buttons do not follow the view by themselves; after a change in what is present they
    // must be rebuilt.
    nav.RebuildButtons();
    EXPECT_EQ(nav.Button(lva_PasteClipboard), nullptr);
    nav.SetPosition(npRight);
    // At the right the bar starts at 10 + 200 = 210 and takes the list's height of 100. At the
    // bottom it starts at y 40 + 100 = 140 and takes the width again.
    EXPECT_EQ(nav.BoundsRect(), QRect(210, 40, 20, 100));
    nav.SetPosition(npBottom);
    EXPECT_EQ(nav.BoundsRect(), QRect(10, 140, 200, 20));
    // A list that fills its parent leaves no room beside it for fixed bounds, so the navigator
    // aligns itself to the chosen side.
    lv.SetAlign(alClient);
    nav.SetPosition(npLeft);
    EXPECT_EQ(nav.Align(), alLeft);
    // Detaching removes the buttons, so none is left that could run an action on a view no longer
    // attached.
    nav.SetListview(nullptr);
    EXPECT_EQ(nav.Button(lva_Insert), nullptr);
}
