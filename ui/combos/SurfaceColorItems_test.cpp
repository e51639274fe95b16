// The surface-colour list over a tree list on a small master-data fixture: the lists of each
// type, the key-info bytes, the exchange with a caller's variable, coater-colour selections.
#include "ui/combos/SurfaceColorItems.h"

#include <gtest/gtest.h>

#include "masterdata/suppliers/coatercolors.h"
#include "ui/combos/test_SurfaceFixture.h"

namespace {

QString Describe(TTreeListItemBase* item) {
    const TOberComboKeyInfo k = TSurfaceColorItems::ItemKeyInfo(item);
    QString s = QString::number(k.Color.art);
    if (k.Color.art == 18 || k.Color.art == 19)
        s += u':' + GUIDToString(k.Color.Id());
    else if (k.Color.body[0])
        s += u':' + QString::fromUtf8(k.Color.Bez().Bytes());
    if (k.Herst.Length()) s += u'@' + QString::fromLatin1(k.Herst.Bytes());
    return s;
}

QStringList TopLevel(TSurfaceColorItems& list, bool withoutAllRal = true) {
    QStringList out;
    for (TTreeListItemBase* item : *list.ColorTree()->Items())
        if (!withoutAllRal || !TSurfaceColorItems::ItemKeyInfo(item).AlleRal) out << Describe(item);
    return out;
}

QStringList Children(TTreeListItemBase* item) {
    QStringList out;
    if (item->ChildrenIfAny())
        for (TTreeListItemBase* child : *item->ChildrenIfAny()) out << Describe(child);
    return out;
}

// The list part alone; the settings a combo sets through its setters are stored directly.
class TTestList : public TSurfaceColorItems {
public:
    explicit TTestList(TQuorTreeListview* tree) : TSurfaceColorItems(tree) {
        tree->OnDeletion = [this](TObject*, TTreeListItemBase* item) { ColorItemDeleting(item); };
        tree->OnSetSelected = [this](TObject*, TTreeListItemBase*) { ColorSelectionChanged(); };
    }
    void Configure(tTypOberList type, bool alleRal) {
        StoreTypOberList(type);
        StoreAlleRal(alleRal);
    }
    void Supplier(const QString& key, bool subColors) {
        StoreHersteller(key);
        StoreShowHerstellerFarben(true);
        StoreShowHerstellerSubFarben(subColors);
    }
    void Article(const char* number) {
        StoreArtNummer(tStKey(number));
        StoreShowHerstellerFarben(true);
        StoreShowHerstellerSubFarben(true);
    }
    void Flags(bool ohne, bool wieProjekt, bool roh) {
        StoreOhneVorgabe(ohne);
        StoreWieProjekt(wieProjekt);
        StoreRoh(roh);
    }
    void Reload() {
        ColorTree()->Items()->Clear();
        ClearColorList();
        LoadColorItems();
    }
};

struct ListTest : ::testing::Test {
    SurfaceFixture fixture;
    TQuorTreeListview tree{nullptr};
    TTestList list{&tree};
    // The layout of a list without a form is nobody's to keep.
    ListTest() { tree.SetAutoSave(false); }
};

TEST_F(ListTest, StandardListsOfEachType) {
    struct Case {
        tTypOberList type;
        QStringList expected;  // the entries not added by the all-RAL list, in sorted order
        int allRal;
    };
    // Base entries first, then by caption; "RAL 9016" of the profile list is the all-RAL entry.
    const Case cases[] = {
        {otObflProfile, {"4", "1", "13", "12", "9", "6", "10", "11"}, 210},
        {otObflOhneEloxal, {"4", "1", "9", "6"}, 210},
        {otObflFixedHardwareColorList,
         {"53:9005", "53:9010", "53:9016", "54", "72", "51", "56"},
         0},
        {otObflNix, {}, 0},
        {otObflLamination, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.type));
        list.Configure(c.type, c.allRal > 0);
        list.Reload();
        QStringList got = TopLevel(list);
        // Captions decide the order after the base entries; compare as sets plus the first.
        QStringList sortedGot = got, sortedExpected = c.expected;
        sortedGot.sort();
        sortedExpected.sort();
        EXPECT_EQ(sortedGot, sortedExpected) << got.join(u' ').toStdString();
        int allRal = 0;
        for (TTreeListItemBase* item : *tree.Items())
            allRal += TSurfaceColorItems::ItemKeyInfo(item).AlleRal;
        EXPECT_EQ(allRal, c.allRal);
        EXPECT_EQ(list.ColorCount(), got.size() + allRal);
    }

    // Hardware: raw first (a base entry), none and as-project entries, RAL as kind 53.
    list.Configure(otObflBeschlag, true);
    list.Flags(true, true, true);
    list.Reload();
    const QStringList hardware = TopLevel(list);
    ASSERT_GE(hardware.size(), 3);
    EXPECT_TRUE(hardware.mid(0, 2).contains(QStringLiteral("50")));
    EXPECT_TRUE(hardware.mid(0, 2).contains(QStringLiteral("0:Ohne Vorgabe")));
    EXPECT_TRUE(hardware.contains(QStringLiteral("16")));
    EXPECT_EQ(list.ItemWieProjekt(), list.FindKey(MakeOberfl(16), QString()));
    EXPECT_EQ(hardware.size(), 36 + 3 - 2);  // 9016 and 9010 are all-RAL entries
    EXPECT_NE(list.FindKey(MakeOberfl(53, QStringLiteral("7016")), QString()), nullptr);
    EXPECT_EQ(list.FindKey(MakeOberfl(4, QStringLiteral("7016")), QString()), nullptr);
}

TEST_F(ListTest, SupplierColoursWithSubColoursFirst) {
    list.Configure(otObflProfile, false);
    list.Supplier(QStringLiteral("ABC"), true);
    list.Reload();
    const QStringList top = TopLevel(list);
    // Supplier colours (kinds above 100) before the standard colours.
    ASSERT_GE(top.size(), 3);
    QStringList supplierColours = top.mid(0, 3);
    supplierColours.sort();
    EXPECT_EQ(supplierColours.join(u' '), QStringLiteral("1001@ABC 105@ABC 106@ABC"));
    for (const QString& rest : top.mid(3))
        EXPECT_LE(rest.section(u':', 0, 0).section(u'@', 0, 0).toInt(), 100) << rest.toStdString();
    TTreeListItemBase* white = list.FindKey(MakeOberfl(105), QStringLiteral("ABC"));
    ASSERT_NE(white, nullptr);
    // The hardware sub-colour is banned from a profile list.
    EXPECT_EQ(Children(white), (QStringList{"105:A1@ABC", "105:B2@ABC"}));
    TTreeListItemBase* a1 =
        list.FindKey(MakeOberfl(105, QStringLiteral("A1")), QStringLiteral("ABC"));
    ASSERT_NE(a1, nullptr);
    EXPECT_EQ(a1->ParentItem(), white);
    EXPECT_EQ(a1->SubItems()->GetItemText(1), QStringLiteral("Alpinweiss"));
    // A colour of type "RAL info" is typed by the user; one with sub-colours is not.
    EXPECT_TRUE(
        TSurfaceColorItems::IsTextEntry(list.FindKey(MakeOberfl(106), QStringLiteral("ABC"))));
    EXPECT_FALSE(TSurfaceColorItems::IsTextEntry(white));
    // The same colour under another supplier is another entry.
    EXPECT_EQ(list.FindKey(MakeOberfl(105), QStringLiteral("DEF")), nullptr);

    list.Configure(otObflBeschlag, false);
    list.Reload();
    white = list.FindKey(MakeOberfl(105), QStringLiteral("ABC"));
    ASSERT_NE(white, nullptr);
    EXPECT_EQ(Children(white), (QStringList{"105:A1@ABC", "105:B2@ABC", "105:H3@ABC"}));
}

TEST_F(ListTest, AnArticlesColoursReplaceTheStandardList) {
    list.Configure(otObflProfile, false);
    list.Article("ABC 1");
    list.Reload();
    // The article's colours under its supplier, with sub-colours; no standard colours.
    EXPECT_EQ(TopLevel(list), (QStringList{"105@ABC", "4@ABC"}));
    EXPECT_EQ(Children(list.FindKey(MakeOberfl(105), QStringLiteral("ABC"))),
              (QStringList{"105:A1@ABC", "105:B2@ABC"}));
    // Raw first: the standard list stays.
    list.Article("ABC 2");
    list.Reload();
    EXPECT_NE(list.FindKey(MakeOberfl(105), QStringLiteral("ABC")), nullptr);
    EXPECT_NE(list.FindKey(MakeOberfl(9), QString()), nullptr);
    EXPECT_NE(list.FindKey(MakeOberfl(50), QStringLiteral("ABC")), nullptr);
}

TEST_F(ListTest, KeyInfoBytes) {
    list.Configure(otObflProfile, true);
    list.Supplier(QStringLiteral("ABC"), true);
    list.Reload();
    auto bytesOf = [](TTreeListItemBase* item) {
        EXPECT_NE(item, nullptr);
        QByteArray b(kOberComboKeyInfoSize, '\0');
        if (item) item->GetKeyInfo(b.data());
        return b.toHex(' ');
    };
    // RAL 9016 of the standard list is the one of the all-RAL list: marked as such.
    EXPECT_EQ(bytesOf(list.FindKey(MakeOberfl(4, QStringLiteral("9016")), QStringLiteral("ABC"))),
              "04 00 04 39 30 31 36 00 00 00 00 00 00 00 00 00 00 00 00 03 41 42 43 01 00");
    // The RAL entry the user types into: kind 4 without text, a text entry.
    EXPECT_EQ(bytesOf(list.FindKey(MakeOberfl(4), QStringLiteral("ABC"))),
              "04 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 03 41 42 43 00 01");
    EXPECT_EQ(bytesOf(list.FindKey(MakeOberfl(105, QStringLiteral("A1")), QStringLiteral("ABC"))),
              "69 00 02 41 31 00 00 00 00 00 00 00 00 00 00 00 00 00 00 03 41 42 43 00 00");
    // Bytes the kind does not use stay 0 even when the caller's colour carries some.
    t1Oberfl dirty = MakeOberfl(4, QStringLiteral("9010"));
    dirty.body[10] = 0x77;
    EXPECT_EQ(bytesOf(list.FindKey(dirty, QStringLiteral("ABC"))),
              "04 00 04 39 30 31 30 00 00 00 00 00 00 00 00 00 00 00 00 03 41 42 43 01 00");

    // A coater colour holds its GUID in bytes 2 to 17.
    TCoaterColorSelections selections;
    list.SetCoaterColorSelections(&selections);
    list.Reload();
    TTreeListItemBase* red = nullptr;
    for (TTreeListItemBase* item : *tree.Items())
        if (TSurfaceColorItems::ItemKeyInfo(item).Color.art == 18 &&
            TSurfaceColorItems::ItemKeyInfo(item).Color.Id() == fixture.kCoaterRed)
            red = item;
    ASSERT_NE(red, nullptr);
    QByteArray expected(kOberComboKeyInfoSize, '\0');
    expected[0] = 18;
    std::memcpy(expected.data() + 2, &fixture.kCoaterRed, 16);
    std::memcpy(expected.data() + 19,
                "\x03"
                "ABC",
                4);
    EXPECT_EQ(bytesOf(red), expected.toHex(' '));
    list.SetCoaterColorSelections(nullptr);
}

TEST_F(ListTest, CoaterColoursOfInactiveGroupsAreLeftOut) {
    TCoaterColorSelections selections;
    list.SetCoaterColorSelections(&selections);
    list.Configure(otObflProfile, true);
    list.Reload();
    auto coater = [](const TGUID& g) {
        t1Oberfl o = MakeOberfl(18);
        o.SetId(g);
        return o;
    };
    EXPECT_NE(list.FindKey(coater(fixture.kCoaterRed), QString()), nullptr);
    EXPECT_NE(list.FindKey(coater(fixture.kCoaterBlue), QString()), nullptr);
    EXPECT_EQ(list.FindKey(coater(fixture.kCoaterOld), QString()), nullptr);
    // Found again after a reload: an inactive colour is added when asked for.
    EXPECT_NE(list.ReFindKey(coater(fixture.kCoaterOld), QString()), nullptr);
    EXPECT_EQ(list.Key().art, 18);
    list.SetCoaterColorSelections(nullptr);
}

TEST_F(ListTest, UpdateVarAndUpdateColorBothWays) {
    list.Configure(otObflProfile, true);
    list.Reload();
    // Set, then get: the same colour.
    t1Oberfl v = MakeOberfl(4, QStringLiteral("3000"));
    list.UpdateVar(v, ud_set);
    t1Oberfl got = MakeOberfl(0);
    list.UpdateVar(got, ud_get);
    EXPECT_EQ(got.art, 4);
    EXPECT_EQ(got.Bez().Bytes(), QByteArray("3000"));
    EXPECT_EQ(list.UpdateColor(MakeOberfl(0), ud_get).Bez().Bytes(), QByteArray("3000"));

    // Kind 0 sets nothing; a free text not yet listed is added and selected.
    list.UpdateColor(MakeOberfl(0), ud_set);
    EXPECT_EQ(list.Key().Bez().Bytes(), QByteArray("3000"));
    const t1Oberfl free = MakeOberfl(6, QStringLiteral("Sonderfarbe"));
    EXPECT_EQ(list.UpdateColor(free, ud_set).art, 6);
    EXPECT_EQ(list.Key().Bez().Bytes(), QByteArray("Sonderfarbe"));
    EXPECT_NE(list.FindKey(free, QString()), nullptr);

    // Clear with entries: the first entry is selected only when nothing is; the result keeps
    // the value given.
    tree.SetSelected(nullptr);
    const t1Oberfl given = MakeOberfl(9, QStringLiteral("S 1050-Y20R"));
    EXPECT_EQ(list.UpdateColor(given, ud_clear).art, 9);
    EXPECT_EQ(tree.Selected(), tree.Items()->GetFirst(true, true, true));
    t1Oberfl cleared = given;
    list.UpdateVar(cleared, ud_clear);
    EXPECT_EQ(cleared.art, 9);

    // Without a selection the variable gets zero.
    tree.SetSelected(nullptr);
    t1Oberfl none = given;
    list.UpdateVar(none, ud_get);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(&none), sizeof none),
              QByteArray(sizeof none, '\0'));

    // A supplier given with the variable becomes the list's supplier.
    t1Oberfl a1 = MakeOberfl(105, QStringLiteral("A1"));
    list.UpdateVar(tStHerstKey("ABC"), a1, ud_get);
    EXPECT_EQ(list.Hersteller(), QStringLiteral("ABC"));
    EXPECT_TRUE(list.ShowHerstellerFarben());
}

TEST_F(ListTest, ReadingKeyTwiceStoresOneSelection) {
    TCoaterColorSelections selections;
    list.SetCoaterColorSelections(&selections);
    list.Configure(otObflProfile, true);
    list.Reload();
    auto coater = [](const TGUID& g) {
        t1Oberfl o = MakeOberfl(18);
        o.SetId(g);
        return o;
    };
    list.SetKey(coater(fixture.kCoaterRed));
    const t1Oberfl first = list.Key();
    const t1Oberfl second = list.Key();
    ASSERT_EQ(first.art, 18);
    EXPECT_EQ(selections.Count(), 1);
    EXPECT_EQ(first.Id(), second.Id());
    EXPECT_FALSE(first.Id() == fixture.kCoaterRed);  // the selection's own GUID
    TCoaterColor* stored = nullptr;
    ASSERT_TRUE(selections.TryGetValue(first.Id(), stored));
    EXPECT_EQ(stored->Color(), fixture.kCoaterRed);

    list.SetKey(coater(fixture.kCoaterBlue));
    const t1Oberfl blue = list.Key();
    EXPECT_EQ(selections.Count(), 2);
    EXPECT_FALSE(blue.Id() == first.Id());
    // The stored selection's GUID finds the entry of its colour again.
    list.SetKey(first);
    EXPECT_EQ(list.Key().Id(), first.Id());
    EXPECT_EQ(selections.Count(), 2);
    list.SetCoaterColorSelections(nullptr);
}

TEST_F(ListTest, AddingAgainGivesTheExistingEntry) {
    list.Configure(otObflNix, false);
    list.Reload();
    TTreeListItemBase* first = list.AddOberfl(MakeOberfl(4, QStringLiteral("7016")));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(list.AddOberfl(MakeOberfl(4, QStringLiteral("7016"))), first);
    EXPECT_EQ(list.ColorCount(), 1);
    EXPECT_TRUE(list.AlleRal());  // a RAL colour of kind 4 asks for all RAL colours
    // The index follows deletions.
    first->Delete();
    EXPECT_EQ(list.FindKey(MakeOberfl(4, QStringLiteral("7016")), QString()), nullptr);
    // A vetoed colour gives no entry.
    list.OnIsColorValidForList = [](const t1Oberfl& o) { return o.art != 9; };
    EXPECT_EQ(list.AddOberfl(MakeOberfl(9, QStringLiteral("S 1050-Y20R"))), nullptr);
    EXPECT_EQ(list.ColorCount(), 0);
}

TEST(SurfaceColorText, TextKeysCutAtWholeCharacters) {
    struct Case {
        QString text;
        QByteArray bytes;
    };
    const Case cases[] = {
        {QStringLiteral("9016"), "9016"},
        {QStringLiteral("Eiche rustikal g"), "Eiche rustikal g"},
        // ü is two bytes: the 16th byte would split it.
        {QStringLiteral("Eiche rustikal gü"), "Eiche rustikal g"},
        {QStringLiteral("Eiche rustikalüx"), "Eiche rustikal\xC3\xBC"},
        {QString::fromUcs4(U"\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600"),
         QByteArray("\xF0\x9F\x98\x80").repeated(4)},
        {QStringLiteral("€€€€€€"), QByteArray("\xE2\x82\xAC").repeated(5)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Utf8TextKey(c.text), c.bytes) << c.text.toStdString();
        EXPECT_EQ(MakeOberfl(6, c.text).Bez().Bytes(), c.bytes);
    }
}

}  // namespace
