// Coater-colour selections, the registry's resolution and caches, and the XML form.
#include "masterdata/suppliers/coatercolors.h"

#include <gtest/gtest.h>

#include <QStringDecoder>

namespace {

// Test ids differ only in their first field. Tests pass a number other than 0, since G(0) would
// equal the empty GUID.
TGUID G(uint32_t n) { return TGUID{n, 0, 0, {}}; }

// Must be the first local of a test: selection sets register themselves only while the registry
// exists. Locals are destroyed in reverse order, so the sets are gone before the registry is
// freed.
struct Registry {
    Registry() { TCoaterColorAccess::InitializeResources(); }
    ~Registry() {
        TCoaterColorAccess::FinalizeResources();
        // The finders may capture locals of a test by reference, so they must not outlive it.
        CoaterMasterFiles = TCoaterMasterFiles();
    }
};

// Values are read as UTF-8. The list owns its extras through unique_ptr, so the result is moved
// out and not copied.
TCoaterColorExtras Extras(std::initializer_list<std::pair<uint32_t, const char*>> items) {
    TCoaterColorExtras e;
    for (auto [id, value] : items)
        e.push_back(std::make_unique<TCoaterColorExtra>(G(id), QString::fromUtf8(value)));
    return e;
}

TEST(CoaterColors, StoreColorIgnoresTheOrderOfTheExtras) {
    Registry r;
    TCoaterColorSelections s;
    const TGUID a = s.StoreColor(G(100), Extras({{1, "matt"}, {2, "x"}}));
    EXPECT_EQ(s.StoreColor(G(100), Extras({{2, "x"}, {1, "matt"}})), a);
    EXPECT_NE(s.StoreColor(G(100), Extras({{1, "matt"}})), a);
    EXPECT_NE(s.StoreColor(G(101), Extras({{1, "matt"}, {2, "x"}})), a);
    EXPECT_NE(s.StoreColor(G(100), Extras({{1, "Matt"}, {2, "x"}})), a);  // values by case
    // Five calls leave four colours: 100 with matt and x (reused by the second call), 100 with
    // matt alone, 101 with matt and x, and 100 with Matt and x.
    EXPECT_EQ(s.Count(), 4);
    // Colour 101 carries equal extras too; the one stored first is returned.
    EXPECT_EQ(s.GetColorByExtras(Extras({{2, "x"}, {1, "matt"}})), a);
    EXPECT_EQ(s.GetColorByExtras(Extras({{9, "none"}})), TGUID{});
    TCoaterColor* c = nullptr;
    ASSERT_TRUE(s.TryGetValue(a, c));
    EXPECT_EQ(c->Color(), G(100));
}

TEST(CoaterColors, CompareResolvesSelectionsToTheirColours) {
    Registry r;
    TCoaterColorSelections one, two;
    const TGUID a = one.StoreColor(G(100), Extras({{1, "matt"}}));
    const TGUID b = two.StoreColor(G(100), Extras({{1, "matt"}}));
    const TGUID c = two.StoreColor(G(100), Extras({{1, "glanz"}}));
    // The ids differ, so the zero results below can only come from resolving the selections.
    ASSERT_NE(a, b);
    EXPECT_EQ(TCoaterColorAccess::CompareColor(a, b), 0);
    EXPECT_NE(TCoaterColorAccess::CompareColor(a, c), 0);
    // The extras of a do not count against a bare record id, although they do between two
    // selections, as the line above shows.
    EXPECT_EQ(TCoaterColorAccess::CompareColor(a, G(100)), 0);  // a selection stands for its colour
    // Neither id is a selection, so the bytes of the ids decide: the first unequal pair is 5 and
    // 7, which gives -2.
    EXPECT_EQ(TCoaterColorAccess::CompareColor(G(5), G(7)), CompareGuidBytes(G(5), G(7)));
    EXPECT_LT(TCoaterColorAccess::CompareColor(G(5), G(7)), 0);
    EXPECT_EQ(TCoaterColorAccess::CompareLaminationColor(a, b), 0);
    EXPECT_EQ(TCoaterColorAccess::LaminationColorFromID(QString(), b)->Color(), G(100));

    // A copied reference gets a selection of the target set.
    t1Oberfl ref{};
    ref.art = 18;
    // The body of a reference is raw bytes that start with the selection id, hence the byte copy.
    std::memcpy(ref.body, &a, sizeof a);
    TCoaterColorSelections target;
    // Without a source set the lookup goes to the registry, which finds a in the set one.
    const t1Oberfl copied = target.CopyColor(ref, nullptr);
    ASSERT_EQ(target.Count(), 1);
    EXPECT_EQ(copied.Id(), target.Get(0)->ID());
    EXPECT_EQ(TCoaterColorAccess::CompareColor(copied.Id(), a), 0);
    t1Oberfl unknown{};
    unknown.art = 19;
    const TGUID g77 = G(77);
    std::memcpy(unknown.body, &g77, sizeof g77);
    EXPECT_EQ(target.CopyColor(unknown, nullptr).Id(), G(77));  // not found: unchanged
}

TEST(CoaterColors, RecordsAreResolvedAndCachedMissesIncluded) {
    Registry r;
    // Counts the calls that get past the cache to the colour finder.
    int asked = 0;
    CoaterMasterFiles.FindColor = [&](const TGUID& g) -> std::optional<tStOberflaechenFarbe> {
        ++asked;
        if (g != G(100)) return std::nullopt;
        tStOberflaechenFarbe f{};
        // The number has to be found behind other words, not just at the start of the name.
        f.Bezeichnung = "Verkehrsweiss RAL 9016";
        f.Typ = ot_anodisiert;
        f.FGrpGUID = G(200);
        f.Dicke = 60;
        f.Glanzgrad = "matt";
        return f;
    };
    CoaterMasterFiles.FindGroup = [](const TGUID& g) -> std::optional<tStOberflaechenFarbgruppe> {
        tStOberflaechenFarbgruppe f{};
        f.BeschichterGUID = G(300);
        // Group and coater finders know one id each, so a coater is found only by following the
        // ids stored in the records.
        return g == G(200) ? std::optional(f) : std::nullopt;
    };
    CoaterMasterFiles.FindCoater = [](const TGUID& g) -> std::optional<tStOberflaechenBeschichter> {
        tStOberflaechenBeschichter f{};
        f.SetEndabzug(2.5f);
        return g == G(300) ? std::optional(f) : std::nullopt;
    };
    TCoaterColorSelections s;
    const TGUID sel = s.StoreColor(G(100), Extras({{1, "matt"}}));
    const tStOberflaechenFarbe* bySelection = TCoaterColorAccess::CoaterColorFromID(sel);
    ASSERT_TRUE(bySelection);
    EXPECT_EQ(TCoaterColorAccess::CoaterColorFromID(G(100)), bySelection);  // one cache entry
    // The lookup by selection asked for G(100) and cached it under that id; the lookup by the
    // record id then found it there.
    EXPECT_EQ(asked, 1);
    QString ral;
    EXPECT_TRUE(bySelection->GetRALColor(ral));
    EXPECT_EQ(ral, QStringLiteral("9016"));
    // The powder id is empty in this record, so it is left out together with its separator.
    EXPECT_EQ(bySelection->GetDetailsAsString(), QString::fromUtf8("60.0 µm, matt"));
    EXPECT_TRUE(TCoaterColorAccess::IsCoaterColorAnodisiert(sel));
    TGUID group{};
    EXPECT_TRUE(TCoaterColorAccess::CoaterColorGroupIDFromColorID(sel, group));
    EXPECT_EQ(group, G(200));
    ASSERT_TRUE(TCoaterColorAccess::CoaterColorHerstFromColorID(sel));
    // The path is selection, colour 100, group 200, coater 300. 2.5 has an exact binary form, so
    // comparing floats for equality holds.
    EXPECT_EQ(TCoaterColorAccess::CoaterColorHerstFromColorID(sel)->GetEndAbzug(), 2.5f);

    EXPECT_EQ(TCoaterColorAccess::CoaterColorFromID(G(999)), nullptr);
    EXPECT_EQ(TCoaterColorAccess::CoaterColorFromID(G(999)), nullptr);
    EXPECT_EQ(asked, 2);  // the miss is remembered
    // Clearing drops remembered misses as well, so the next lookup of G(999) asks a third time.
    // Record pointers obtained earlier are not used after this call.
    TCoaterColorAccess::ClearBeschichterFarbeCache();
    EXPECT_EQ(TCoaterColorAccess::CoaterColorFromID(G(999)), nullptr);
    EXPECT_EQ(asked, 3);
}

TEST(CoaterColors, CommaStringsAndTheXmlFormRoundTrip) {
    Registry r;
    TCoaterColorExtras e;
    e.push_back(std::make_unique<TCoaterColorExtra>(G(1), G(10)));
    e.push_back(std::make_unique<TCoaterColorExtra>(G(2), G(20)));
    const QString comma = e.SaveToCommaString();
    EXPECT_EQ(comma,
              GUIDToString(G(10)) + QLatin1Char(',') + GUIDToString(G(20)) + QLatin1Char(','));
    TCoaterColorExtras back;
    back.ReadFromCommaString(comma);
    // The text ends with a comma; the empty item behind it is skipped, so two extras come back and
    // not three.
    ASSERT_EQ(back.size(), 2u);
    // The comma form holds values only, so the ids 1 and 2 are lost.
    EXPECT_EQ(back[0]->Id(), TGUID{});
    EXPECT_EQ(back[1]->AsGuidValue(), G(20));

    TCoaterColorSelections s;
    // The second value lies outside the 16-bit range and takes two QChar units, so the round trip
    // also covers surrogate pairs.
    const TGUID a = s.StoreColor(G(100), Extras({{1, "Weiß"}, {2, "\U0001F600"}}));
    const TGUID b = s.StoreColor(G(101), TCoaterColorExtras());
    TMemoryStream stream;
    s.SaveToStream(stream);
    const QByteArray bytes = stream.Bytes();
    // The encoding is detected from the bytes, falling back to UTF-8, so the checks below work on
    // decoded text.
    auto decoder = QStringDecoder::decoderForHtml(bytes);
    const QString xml = decoder(bytes);
    EXPECT_TRUE(xml.contains(QStringLiteral("<CoaterColors>"))) << xml.toStdString();
    // The match also fixes the layout: ID is the first child, with no white space before it.
    EXPECT_TRUE(xml.contains(QStringLiteral("<TCoaterColor><ID Value=\"") + GUIDToString(a)))
        << xml.toStdString();
    EXPECT_TRUE(xml.contains(QStringLiteral("<TCoaterColorExtra StrValue=\"Weiß\"><Id Value=\"")))
        << xml.toStdString();

    TCoaterColorSelections read;
    // Writing moved the position past the data, so it is set back before reading.
    stream.SetPosition(0);
    ASSERT_TRUE(read.LoadFromStream(stream));
    ASSERT_EQ(read.Count(), 2);
    TCoaterColor* c = nullptr;
    // Loading keeps the stored ids, so references saved elsewhere still find their selection.
    ASSERT_TRUE(read.TryGetValue(a, c));
    EXPECT_EQ(c->Color(), G(100));
    EXPECT_TRUE(c->Extras().Equal(&s.Get(0)->Extras()));
    ASSERT_TRUE(read.TryGetValue(b, c));
    EXPECT_TRUE(c->Extras().empty());

    // Appending again adds no second copy.
    TCoaterColorSelections more;
    more.StoreColor(G(5), TCoaterColorExtras());
    more.Append(read);
    more.Append(read);
    // One colour of its own plus a and b; the second Append finds both ids already there.
    EXPECT_EQ(more.Count(), 3);
    // The document breaks off inside a start tag. The load must fail before it touches the three
    // colours.
    TMemoryStream junk(QByteArray("<CoaterColors><TCoaterColor"));
    EXPECT_FALSE(more.LoadFromStream(junk));
    EXPECT_EQ(more.Count(), 3);

    auto flat = TCoaterColorAccess::CreateFlattenedCoaterColorSelection();
    // The three sets hold 2, 2 and 3 colours, seven in all, but only three different ids.
    EXPECT_EQ(flat->Count(), 3);  // the ids of s, read and more once each
}

}  // namespace
