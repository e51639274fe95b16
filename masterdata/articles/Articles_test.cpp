/*
 * Checks the article record and its satellite files: fixed byte layouts, colour restrictions, and
 * the sub-entries kept under an article key, such as colours, labour hours and set members. The
 * file tests build a small file in a temporary folder, write it through the kfmwrite functions or
 * a handler, close it and read it back, so they look at stored records and not just at objects in
 * memory. The sub-entry handler tests share ColorFixture, and TMain stands in for the article that
 * receives the entries. Restrictions and auxiliary systems are reached through global file
 * pointers, which a test points at its own local file and sets back to null before that file goes
 * away.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "masterdata/articles/KfmAuxProfileReferences.h"
#include "masterdata/articles/KfmDiscountGroups.h"
#include "masterdata/articles/KfmLabourHours.h"
#include "masterdata/articles/KfmRecord.h"
#include "masterdata/articles/KfmRemarkParts.h"
#include "masterdata/articles/KfmReplacements.h"
#include "masterdata/articles/KfmSetArticles.h"
#include "masterdata/articles/st_main.kfmColorEntries.h"
#include "masterdata/articles/st_main.kfmEntryWithColorList.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/win/test_TempDir.h"

namespace {

// Colours made here carry art 4, so two of them differ in their text alone; a test that needs
// another art sets it afterwards.
t1Oberfl Ral(const char* text) {
    t1Oberfl o{};
    o.art = 4;
    o.SetBez(text);
    return o;
}

// ---- Record ---------------------------------------------------------------------------------

TEST(KfmRecord, ArraysAndFlagsLieWhereStored) {
    // Clearing with memset also zeroes the bytes that no field assignment touches, which the byte
    // comparison further down relies on. The cast to void* keeps compilers from warning about
    // clearing a class type this way.
    tStKfm r;
    std::memset(static_cast<void*>(&r), 0, sizeof r);
    EXPECT_EQ(r.KfmKlasse, tKfmKlasse::_ungueltig);
    EXPECT_EQ(r.Teilart, tTeilart::taUnbekannt);
    EXPECT_FALSE(IsHashCodeRecord(r));
    // The flag alone is not enough: the record counts as a hash code record when isUTF8 is set and
    // an alias is present.
    r.isUTF8 = 1;
    EXPECT_FALSE(IsHashCodeRecord(r));  // set, but no alias
    r.NummerAlias = "ABC 1234567890123";
    EXPECT_TRUE(IsHashCodeRecord(r));

    tStKfm z;
    std::memset(static_cast<void*>(&z), 0, sizeof z);
    // The second element of each array is set, so a wrong start or element size moves the value to
    // another byte. 0x1234 is stored low byte first, 0x34 at 661 and 0x12 at 662; 661 is odd, so
    // the record must stay packed.
    z.StegAnzahl[1] = 3;
    z.AbwicklungAnod[1] = int16_t(0x1234);
    z.geloescht = 7;  // an unknown Boolean byte is kept
    const auto* b = reinterpret_cast<const uint8_t*>(&z);
    // Bytes 0 to 707 are compared, so a field that moved shows up twice: as a missing value at its
    // old place and as an unexpected one at the new.
    for (int i = 0; i < 708; ++i) {
        const int want = i == 645 ? 3 : i == 661 ? 0x34 : i == 662 ? 0x12 : i == 333 ? 7 : 0;
        ASSERT_EQ(b[i], want) << i;
    }
}

// Each row gives the article kind, the first bar length and the gasket cut, then the two expected
// answers. ArtAusdruck stays zero for the first print check, so the answer there comes from the
// kind.
TEST(KfmRecord, CutOptimizedAndEffectivePrintKind) {
    struct Case {
        tTeilart kind;
        float bar;
        tDichtungZuschnitt cut;
        bool cutOptimized;
        tKfmArtAusdruck print;
    };
    // A profile of length 6000 is cut optimized and one of length 0 is not, while the transom bar
    // with -1 still is. The gasket qualifies through its cut with no bar length at all. The
    // fitting row sets both a length and a cut and is still refused, so the kind decides first.
    const Case cases[] = {
        {tTeilart::taProfil, 6000, tDichtungZuschnitt::Ohne, true, kaa_zubehoer},
        {tTeilart::taProfil, 0, tDichtungZuschnitt::Ohne, false, kaa_zubehoer},
        {tTeilart::taRiegelstange, -1, tDichtungZuschnitt::Ohne, true, kaa_zubehoer},
        {tTeilart::taDichtung, 0, tDichtungZuschnitt::MitZuschnitt, true, kaa_zubehoer},
        {tTeilart::taZubehoerMeter, 0, tDichtungZuschnitt::Ohne, false, kaa_zubehoer},
        {tTeilart::taBeschlag, 6000, tDichtungZuschnitt::MitZuschnitt, false, kaa_beschlag},
        {tTeilart::taBeschlagSet, 0, tDichtungZuschnitt::Ohne, false, kaa_beschlag},
        {tTeilart::taKabel, 0, tDichtungZuschnitt::Ohne, false, kaa_beschlag},
    };
    for (const Case& c : cases) {
        tStKfm r;
        std::memset(static_cast<void*>(&r), 0, sizeof r);
        r.Teilart = c.kind;
        r.optiStablaenge[0] = c.bar;
        r.DichtungMitZuschnitt = c.cut;
        EXPECT_EQ(IsCutOptimizedArticle(r), c.cutOptimized) << int(c.kind);
        EXPECT_EQ(GetEffectiveArtAusdruck(r), c.print) << int(c.kind);
        r.ArtAusdruck = kaa_standard;
        r.ArtAusdruck = tKfmArtAusdruck(2);
        // A stored 2 wins over the kind: rows that gave kaa_zubehoer from a zero field now give
        // kaa_beschlag as well.
        EXPECT_EQ(GetEffectiveArtAusdruck(r), kaa_beschlag);
    }
}

// ---- Restrictions ---------------------------------------------------------------------------

tStKfmRestrictions Restriction(const char* herst, const char* nummer, const char* ral,
                               tKfmEinschraenkung kind) {
    // The record is zeroed before its fields are set, so bytes not named here do not hold
    // leftovers when the list is written to the file.
    tStKfmRestrictions r;
    std::memset(static_cast<void*>(&r), 0, sizeof r);
    r.Hersteller = herst;
    r.Nummer = nummer;
    r.Farbe = Ral(ral);
    r.Einschraenkung = kind;
    return r;
}

TEST(KfmRestrictions, IsArticleAllowed) {
    using K = tKfmEinschraenkung;
    // An include entry limits just the article it names: with 9016 and 7016 listed, 9010 is
    // refused for ABC 100, but ABC 200 has no entry and stays free. An exclude entry works the
    // other way round and refuses only the listed colour.
    tStKfmRestrictionsList include, exclude, empty;
    include.append(Restriction("ABC", "ABC 100", "9016", K::Include));
    include.append(Restriction("ABC", "ABC 100", "7016", K::Include));
    exclude.append(Restriction("ABC", "ABC 100", "9016", K::Exclude));
    EXPECT_TRUE(include.IsArticleAllowed("ABC 100", Ral("9016")));
    EXPECT_TRUE(include.IsArticleAllowed("ABC 100", Ral(" 7016")));  // trimmed
    EXPECT_FALSE(include.IsArticleAllowed("ABC 100", Ral("9010")));
    EXPECT_TRUE(include.IsArticleAllowed("ABC 200", Ral("9010")));  // other article
    // An empty article number or an empty colour is let through even by an include list, since
    // there is nothing to match against an entry.
    EXPECT_TRUE(include.IsArticleAllowed("", Ral("9010")));
    EXPECT_TRUE(include.IsArticleAllowed("ABC 100", Ral("")));
    EXPECT_FALSE(exclude.IsArticleAllowed("ABC 100", Ral("9016")));
    EXPECT_TRUE(exclude.IsArticleAllowed("ABC 100", Ral("9010")));
    EXPECT_TRUE(empty.IsArticleAllowed("ABC 100", Ral("9010")));
}

TEST(KfmRestrictions, SaveReplacesOnlyTheLoadedScope) {
    using K = tKfmEinschraenkung;
    TTestFolder dir;
    tFileKfmRestrictions file(dir.Path());
    // The lists take no file argument; Load and Save go through this global, so it must be set
    // before the first Save and cleared before the local file is destroyed.
    KfmRestrictionsFile = &file;
    tStKfmRestrictionsList all;
    all.append(Restriction("ABC", "ABC 100", "9016", K::Include));
    all.append(Restriction("ABC", "ABC 200", "9016", K::Exclude));
    all.append(Restriction("XYZ", "XYZ 100", "9016", K::Include));
    // This list was never loaded, so it has no narrower scope, and its three records for two
    // manufacturers are all stored.
    all.Save();

    tStKfmRestrictionsList one;
    one.Load("ABC", "abc 100 ");  // trimmed, upper-cased
    ASSERT_EQ(one.size(), 1);
    // The loaded entry is turned from include to exclude and a second one is added, so the save
    // has to replace a record and also grow the article from one record to two.
    one[0].Einschraenkung = K::Exclude;
    one.append(Restriction("ABC", "ABC 100", "7016", K::Include));
    one.Save();

    tStKfmRestrictionsList abc;
    // An empty article key loads the whole manufacturer: two records of ABC 100 and the one of ABC
    // 200 make three.
    abc.Load("ABC", tStKey());
    ASSERT_EQ(abc.size(), 3);  // ABC 200 survived the save of ABC 100
    EXPECT_FALSE(abc.IsArticleAllowed("ABC 100", Ral("9016")));
    EXPECT_FALSE(abc.IsArticleAllowed("ABC 200", Ral("9016")));
    tStKfmRestrictionsList xyz;
    xyz.Load("XYZ", tStKey());
    EXPECT_EQ(xyz.size(), 1);
    KfmRestrictionsFile = nullptr;
}

// ---- Colour entries ------------------------------------------------------------------------

TEST(KfmColorEntry, StockFlagsMarkingsAndTexts) {
    TKfmColorEntry e;
    EXPECT_TRUE(e.GetIsStockItem());
    EXPECT_FALSE(e.GetPriceOnRequest());
    // Stock state and article marking are two views of the same setting. Clearing stock gives the
    // marking ak_keineLagerware, and choosing another marking makes the entry a stock item again,
    // so the two cannot be set independently.
    e.SetIsStockItem(false);
    EXPECT_EQ(e.Record().options, 2);
    EXPECT_EQ(e.GetArtikelKennzeichnung(), ak_keineLagerware);
    e.SetArtikelKennzeichnung(ak_auslaufartikel);
    EXPECT_TRUE(e.GetIsStockItem());
    EXPECT_EQ(e.GetArtikelKennzeichnung(), ak_auslaufartikel);
    EXPECT_FALSE(e.GetIsCustomerStockItem());  // no resolver

    QString t;
    // Values without a text of their own, whether a named constant or a number such as 200, give
    // the fallback word and not an error.
    GetVerbundKennzeichnungText(__messing, t);
    EXPECT_EQ(t, QStringLiteral("unbekannt"));
    GetVerbundKennzeichnungText(200, t);
    EXPECT_EQ(t, QStringLiteral("unbekannt"));
    GetVerbundKennzeichnungText(vk_G_Weiß, t);
    EXPECT_EQ(t, QString::fromUtf8("Grundkörper Weiß"));
}

// Builds an entry through its setters; the two amount arguments default to 0 for tests that
// compare keys and colours only.
IKfmColorEntryPtr Color(const char* kfm, const char* key, const char* ral, double fromAmount = 0,
                        int16_t fromAmountId = 0) {
    auto e = std::make_shared<TKfmColorEntry>();
    e->SetKfmKey(kfm);
    e->SetKey(key);
    e->SetColor(Ral(ral));
    e->SetFromAmount(fromAmount);
    e->SetFromAmountId(fromAmountId);
    return e;
}

TEST(KfmColorEntry, ComparisonsAndListOrder) {
    // The pair differs in letter case alone, in the key and in the colour text, and must still
    // count as the same.
    auto a = Color("ABC 1", "K1", "RAL 9016"), b = Color("ABC 1", "k1", "ral 9016");
    EXPECT_TRUE(a->isSameColorType(b));
    EXPECT_TRUE(a->isSamePrimaries(b));
    TKfmColorList l;
    l.append(Color("ABC 1", "K1", "9016", 0.8));
    l.append(Color("ABC 1", "K1", "9016", 0.3));
    l.append(Color("ABC 1", "K0", "9016", 5));
    // The key is compared before the amount: K0 comes first although its amount 5 is the largest,
    // then the two K1 entries follow by amount, 0.3 before 0.8.
    l.SortEntries();
    EXPECT_EQ(l[0]->GetFromAmount(), 5);
    // 0.3 has no exact binary form, so it is compared in single precision; 5 is exact and can be
    // compared directly.
    EXPECT_FLOAT_EQ(float(l[1]->GetFromAmount()), 0.3f);
    // Amounts match within a small tolerance; a difference of 0.000001 is not a different amount.
    EXPECT_TRUE(Color("A", "K", "1", 10)->isSameFromAmount(Color("A", "K", "1", 10.000001)));

    // Lists: order matters; clone moves every element to the new key and keeps the rest.
    TKfmColorList r;
    // The same three entry objects are used with the first two swapped, so only the order can make
    // the lists unequal.
    r.append(l[1]);
    r.append(l[0]);
    r.append(l[2]);
    EXPECT_FALSE(l.equals(&r));
    EXPECT_TRUE(l.equals(&l));
    EXPECT_FALSE(l.equals(nullptr));
    auto c = l.clone("NEW 1");
    ASSERT_EQ(c->size(), 3);
    for (int i = 0; i < 3; ++i) {
        TKfmColorEntryRec x, y;
        (*c)[i]->GetRecord(&x);
        l[i]->GetRecord(&y);
        EXPECT_EQ(x.kfmKey, tStKey("NEW 1"));
        // The new article key lies within the first 17 bytes, which are skipped. The other 199 of
        // the 216 bytes must be identical, so a field that clone forgets to copy is caught here.
        EXPECT_EQ(std::memcmp(reinterpret_cast<char*>(&x) + 17, reinterpret_cast<char*>(&y) + 17,
                              216 - 17),
                  0);
    }
}

TEST(KfmColorEntry, FileOrderFollowsKeyColourIdAndMarking) {
    // Gleich returns -2 or 2 when the first record sorts before or after the second, 0 when they
    // are equal and 1 for a wildcard match. Sorting and searching depend on these values, so an
    // ordinary difference must never come out as 1.
    TTestFolder dir;
    tFileKfmColorEntry f(dir.Path());
    TKfmColorEntryRec a{}, b{};
    a.kfmKey = b.kfmKey = "A 1";
    a.key = b.key = "K";
    a.color = Ral("9016");
    b.color = Ral("9016");
    b.color.art = 5;
    EXPECT_EQ(f.Gleich(&a, &b), -2);  // a code difference of 1 is not a wildcard match
    // One field differs at a time and is put back before the next step, so each result can be
    // traced to a single field.
    b.color = a.color;
    b.fromAmountId = 1;
    EXPECT_EQ(f.Gleich(&a, &b), -2);
    b.fromAmountId = 0;
    b.verbundKennzeichnung = 1;
    // The arguments are swapped here: b has the higher marking and comes first, so the sign turns
    // to 2.
    EXPECT_EQ(f.Gleich(&b, &a), 2);
    b.verbundKennzeichnung = 0;
    EXPECT_EQ(f.Gleich(&a, &b), 0);
    b.key = "*";
    EXPECT_EQ(f.Gleich(&a, &b), 1);
    TShortString primary;
    f.GetPrimary(&a, primary);
    // The colour enters the primary text as 4 and not as its name 9016.
    EXPECT_EQ(primary.Bytes(), QByteArray("A 1;K;4;0;0"));
}

// ---- Handlers ------------------------------------------------------------------------------

class TMain : public TEntryWithColorList {
public:
    // Null is passed for both base arguments and clone returns null, so this class serves only as
    // a target for FillSubEntryList and must not be copied.
    explicit TMain(const char* key) : TEntryWithColorList(nullptr, nullptr), fKey(key) {}
    tStKey Getnummer() override { return fKey; }
    void Setnummer(const tStKey& key) override { fKey = key; }
    void GetRecord(void*) override {}
    IStammEntryPtr clone() override { return nullptr; }
    // Counts the calls and does not keep the entries, which lets a test see that each loaded entry
    // was also handed to its article.
    void AttachColorEntry(const IKfmColorEntryPtr&) override { ++attached; }
    tStKey fKey;
    int attached = 0;
};

// Colour records of ABC 1 to ABC 3, two each, in file order.
struct ColorFixture {
    // The order of these members matters: file needs the path of dir, and handler holds a pointer
    // to file. They are built from top to bottom and destroyed in reverse, so the folder outlives
    // the file in it.
    TTestFolder dir;
    tFileKfmColorEntry file{dir.Path()};
    TKfmColorEntryHandler handler{&file};

    ColorFixture() {
        file.CreateFile();
        for (const char* k : {"ABC 1", "ABC 2", "ABC 3"})
            for (const char* c : {"1000", "2000"}) {
                TKfmColorEntryRec r{};
                Color(k, "K", c)->GetRecord(&r);
                // AddEnt appends without sorting. The loops run in ascending key and colour order,
                // so the file is sorted without a SortFile call; keep that order when adding keys.
                kfmwrite::AddEnt(file, &r);
            }
        // Closed here so that a test can open its own write session with OpenRW.
        file.Close();
    }
    QList<QByteArray> Dump() {
        QList<QByteArray> out;
        TKfmColorEntryRec r;
        // Record numbers start at 1 and the last one equals GetSize.
        for (int32_t i = 1; i <= file.GetSize(); ++i) {
            file.ReadEnt(i, &r);
            out.append(r.kfmKey.Bytes() + "/" + r.color.Bez().Bytes());
        }
        return out;
    }
    // Uses a new TMain for each call, so attach counts from one load do not run into the next.
    TKfmColorList Load(const char* key) {
        TKfmColorList l;
        handler.FillSubEntryList(std::make_shared<TMain>(key), l);
        return l;
    }
};

TEST(SubEntryHandler, SaveOverwritesAddsAndDeletesOnlyTheArticlesRecords) {
    struct Case {
        QList<const char*> colours;
        QList<QByteArray> abc2;
    };
    // The article starts with two records, so the rows cover growing, shrinking and emptying it.
    // The first row hands its colours over in descending order and expects them ascending in the
    // file, so the save has to sort them in.
    const Case cases[] = {
        {{"3000", "1500", "0500"}, {"ABC 2/0500", "ABC 2/1500", "ABC 2/3000"}},  // 3 over 2
        {{"1200"}, {"ABC 2/1200"}},                                              // 1 over 2
        {{}, {}},                                                                // deletes all
    };
    for (const Case& c : cases) {
        ColorFixture fx;
        TKfmColorList l;
        for (const char* col : c.colours) l.append(Color("ABC 2", "K", col));
        // The save needs an open write session, and closing it before Dump makes the check read
        // what was stored.
        fx.file.OpenRW();
        fx.handler.SaveSubEntries("ABC 2", l);
        fx.file.Close();
        // The neighbours on both sides must come through unchanged, which shows that a save moves
        // records without overwriting those before or after its own.
        QList<QByteArray> want{"ABC 1/1000", "ABC 1/2000"};
        want += c.abc2;
        want += QList<QByteArray>{"ABC 3/1000", "ABC 3/2000"};
        EXPECT_EQ(fx.Dump(), want);
        EXPECT_TRUE(fx.file.CheckSort(false));
        EXPECT_EQ(fx.Load("ABC 2").size(), c.colours.size());
    }
}

TEST(SubEntryHandler, ShrinkingDeletesLeftoversAndCaseVariants) {
    ColorFixture fx;
    fx.file.OpenRW();
    TKfmColorEntryRec r{};
    // With this variant the article owns three records: the two from the fixture and the
    // lower-case one, because keys are compared without regard to case. Sorting it in keeps it
    // next to them.
    Color("abc 2", "K", "3000")->GetRecord(&r);  // differs in case only
    kfmwrite::SortinEnt(fx.file, &r);
    TKfmColorList three;
    for (const char* col : {"1", "2", "3"}) three.append(Color("ABC 2", "K", col));
    fx.handler.SaveSubEntries("ABC 2", three);
    // Going from three entries to one leaves two surplus records to delete. A search that
    // respected case would leave abc 2/3000 behind, and the file would hold more than the expected
    // five.
    TKfmColorList one;
    one.append(Color("ABC 2", "K", "9"));
    fx.handler.SaveSubEntries("ABC 2", one);
    fx.file.Close();
    const QList<QByteArray> d = fx.Dump();
    EXPECT_EQ(d.count("ABC 2/9"), 1);
    EXPECT_EQ(d.size(), 4 + 1);  // the neighbours and the new one; no lower-case leftover
    EXPECT_EQ(d.count("abc 2/3000"), 0);
}

TEST(SubEntryHandler, FillAppendsInFileOrderAndKeyAssertionStopsTheSave) {
    ColorFixture fx;
    auto main = std::make_shared<TMain>("ABC 3");
    TKfmColorList l;
    fx.handler.FillSubEntryList(main, l);
    ASSERT_EQ(l.size(), 2);
    EXPECT_EQ(main->attached, 2);  // through the factory
    EXPECT_EQ(l[0]->GetColor().Bez().Bytes(), QByteArray("1000"));
    EXPECT_TRUE(fx.Load("ABC 9").isEmpty());
    TKfmColorEntryHandler noFile;
    // A handler without a file leaves the list as it was, so its size stays 2.
    noFile.FillSubEntryList(main, l);  // nothing, no error
    EXPECT_EQ(l.size(), 2);

    // The foreign key sits behind two good entries, so the check has to look at each entry and not
    // just at the first.
    l.append(Color("XYZ 1", "K", "5"));
    fx.file.OpenRW();
    try {
        fx.handler.SaveSubEntries("ABC 3", l);
        // Reached only if no exception came; without it a save that accepts the foreign entry
        // would pass unnoticed.
        ADD_FAILURE();
    } catch (const EAssertionFailed& e) {
        EXPECT_EQ(e.Message(),
                  QStringLiteral("TStammfileSubEntryHandler<KFMC112.DAT>.SaveSubEntries: kfmKey <> "
                                 "subEntry.kfmKey, \"ABC 3\" <> \"XYZ 1\" "
                                 "(st_base.subentryhandlers.pas, line 113)"));
    }
    fx.file.Close();
    EXPECT_EQ(fx.Dump().size(), 6);
    // NoReset must not stay set when the save is left by an exception, or it would affect later
    // work on the same file object.
    EXPECT_FALSE(fx.file.NoReset);
}

TEST(SubEntryHandler, FatalFindTexts) {
    TTestFolder dir;
    struct Case {
        std::unique_ptr<tFileKfmSubEntry> file;
        const char* text;
    };
    // Filled with push_back because the cases own their file through unique_ptr, and an
    // initializer list could only copy them.
    std::vector<Case> cases;
    cases.push_back(
        {std::make_unique<tFileKfmColorEntry>(dir.Path()), "Farbeintrag für Kfm-Eintrag "});
    cases.push_back(
        {std::make_unique<tFileAuxProfileReference>(dir.Path()), "Kfm-Referenz für Hilfsprofil "});
    cases.push_back(
        {std::make_unique<tFileKfmDiscountGroup>(dir.Path()), "Kfm-Referenz für Preisklasse "});
    cases.push_back(
        {std::make_unique<tFileSubArticle>(dir.Path()), "Kfm-Referenz für Hilfsartikel "});
    cases.push_back(
        {std::make_unique<TFileKfmLabourHour>(dir.Path()), "Kfm-Referenz für Arbeitszeit "});
    cases.push_back(
        {std::make_unique<tFileKfmRemarkPart>(dir.Path()), "Kfm-Referenz für Hinweis "});
    cases.push_back(
        {std::make_unique<TFileKfmPtPaInfo>(dir.Path()), "Kfm-Referenz für PT-PA-Stege "});
    cases.push_back(
        {std::make_unique<TFileKfmSetArticle>(dir.Path()), "Kfm-Referenz für Set-Artikel "});
    cases.push_back({std::make_unique<TFileKfmBaseBodyReplacement>(dir.Path()),
                     "Kfm-Referenz für nicht passende Grundkörper "});
    cases.push_back({std::make_unique<TFileKfmPlaceholderReplacement>(dir.Path()),
                     "Kfm-Referenz für Platzhalter Ersetzungen "});
    for (Case& c : cases) {
        c.file->CreateIfNotExists();
        // With false a missing article is an ordinary result and gives null; with true the same
        // search throws, and the message carries the text of the file kind and the quoted key.
        EXPECT_EQ(c.file->FindFirstEnt("ABC 1", false), nullptr);
        try {
            c.file->FindFirstEnt("ABC 1", true);
            ADD_FAILURE() << c.text;
        } catch (const EFindEntNotFoundFatal& e) {
            EXPECT_TRUE(e.Message().contains(QString::fromUtf8(c.text) + "\"ABC 1\""))
                << e.Message().toStdString();
        }
    }
    // The base class does not know where a record keeps its article key, so GetKfmKey throws; a
    // file kind has to supply its own.
    tFileKfmSubEntry base(dir.Path(), "X.DAT", 20);
    EXPECT_THROW(base.GetKfmKey(nullptr), Exception);
}

// Each kind: records of three articles; the search lands on the middle article's first record
// and walks its records only.
template <typename File, typename Rec, typename Fill>
void ExpectFirstAndNext(Fill fill) {
    TTestFolder dir;
    File f(dir.Path());
    f.CreateFile();
    for (const char* k : {"A 1", "A 2", "A 3"})
        for (int i = 1; i <= 3; ++i) {
            Rec r{};
            fill(r, tStKey(k), i);
            kfmwrite::AddEnt(f, &r);
        }
    // The search needs the file in the order of its own kind, and AddEnt only appends, so the nine
    // records are sorted before the first lookup.
    kfmwrite::SortFile(f);
    f.Close();
    int n = 0;
    for (void* p = f.FindFirstEnt("A 2", false); p; p = f.FindNextEnt()) {
        EXPECT_EQ(f.GetKfmKey(p), tStKey("A 2"));
        if (n == 0) {
            // A 1 takes records 1 to 3, so the first record of A 2 is number 4. Landing on 5 or 6
            // would mean the search stopped at some match and did not go back to the first.
            EXPECT_EQ(f.LastEnt(), 4);
        }
        ++n;
    }
    // The type name tells which instantiation failed, since the kinds all run through this one
    // line.
    EXPECT_EQ(n, 3) << typeid(File).name();
}

TEST(SubEntryKinds, FindFirstEntLandsOnTheArticlesFirstRecord) {
    // The kinds name their fields differently, so each passes a function that sets the article key
    // and one further field from i, which keeps the three records of an article distinct.
    ExpectFirstAndNext<tFileKfmColorEntry, TKfmColorEntryRec>([](auto& r, tStKey k, int i) {
        r.kfmKey = k;
        r.key = QByteArray::number(i);
    });
    ExpectFirstAndNext<tFileAuxProfileReference, TAuxProfileReferenceRec>(
        [](auto& r, tStKey k, int i) {
            r.kfmKey = k;
            r.sortIndex = int16_t(i);
        });
    ExpectFirstAndNext<tFileKfmDiscountGroup, TKfmDiscountGroupRec>([](auto& r, tStKey k, int i) {
        r.kfmKey = k;
        r.discountGroupKey = QByteArray::number(i);
    });
    ExpectFirstAndNext<tFileSubArticle, TKfmSubArticleRec>([](auto& r, tStKey k, int i) {
        r.kfmKey = k;
        r.kfmSubArticleKey = QByteArray::number(i);
    });
    ExpectFirstAndNext<TFileKfmLabourHour, TKfmLabourHourRec>([](auto& r, tStKey k, int i) {
        r.kfmKey = k;
        r.timeIndex = i;
    });
    ExpectFirstAndNext<tFileKfmRemarkPart, TKfmRemarkPartRec>([](auto& r, tStKey k, int i) {
        r.kfmKey = k;
        r.partIndex = int16_t(i);
    });
    ExpectFirstAndNext<TFileKfmPtPaInfo, TKfmPtPaRec>([](auto& r, tStKey k, int i) {
        r.KfmKey = k;
        // The field is a flag elsewhere, but here it takes 1, 2 and 3 merely to tell the records
        // apart.
        r.SplitDualColoredProfile = uint8_t(i);
    });
    ExpectFirstAndNext<TFileKfmSetArticle, TKfmSetArticleRec>([](auto& r, tStKey k, int i) {
        // In this file the set takes the part of the article, so GetKfmKey has to return KfmSetKey
        // and not the member's key.
        r.KfmSetKey = k;
        r.KfmSetArticleKey = QByteArray::number(i);
    });
    ExpectFirstAndNext<TFileKfmBaseBodyReplacement, TKfmBaseBodyReplacementRec>(
        [](auto& r, tStKey k, int i) {
            r.KfmKey = k;
            r.IgnoredBaseBody.D1 = uint32_t(i - 1);
        });
    ExpectFirstAndNext<TFileKfmPlaceholderReplacement, TKfmPlaceholderReplacementRec>(
        [](auto& r, tStKey k, int i) {
            r.KfmKey = k;
            r.IgnoredPlaceholder = uint8_t(i);
        });
}

// ---- Kinds ---------------------------------------------------------------------------------

TEST(AuxProfileReferences, RotationsShownNumberAndSortIndexes) {
    // Index 3 is the last square angle, 3 times 90 or 270 degrees. Index 4 already gives 45, and
    // index 16 gives 0 although it is no longer in the square range.
    EXPECT_TRUE(TAuxProfileReference::isSquareAngle(3));
    EXPECT_EQ(TAuxProfileReference::RotationAngle(3), 270.0f);
    EXPECT_FALSE(TAuxProfileReference::isSquareAngle(4));
    EXPECT_EQ(TAuxProfileReference::RotationAngle(4), 45.0f);
    EXPECT_EQ(TAuxProfileReference::RotationAngle(10), 4.5f);
    EXPECT_EQ(TAuxProfileReference::RotationAngle(16), 0.0f);
    TAuxProfileReference a;
    // The record stores the opposite of the property: showing the number means dontShowNumberInEE
    // is 0.
    a.SetShowNumberInEE(true);
    EXPECT_EQ(a.Record().dontShowNumberInEE, 0);
    auto b = std::static_pointer_cast<TAuxProfileReference>(a.clone());
    TAuxProfileReferenceRec rec = b->Record();
    // One changed spare byte makes the two unequal, so equals covers bytes that have no property
    // of their own.
    rec.UsableBytes[4] = 1;
    b->SetRecord(&rec);
    EXPECT_FALSE(a.equals(b));

    TTestFolder dir;
    tFileAuxProfileReference f(dir.Path());
    f.CreateFile();
    // Zero means not yet numbered. The two zeros of A 1 become 1 and 2, the existing 5 is kept and
    // not closed up to 3, and counting starts again at 1 for A 2.
    const std::pair<const char*, int16_t> recs[] = {{"A 1", 0}, {"A 1", 0}, {"A 1", 5}, {"A 2", 0}};
    for (auto [k, s] : recs) {
        TAuxProfileReferenceRec r{};
        r.kfmKey = k;
        r.sortIndex = s;
        kfmwrite::AddEnt(f, &r);
    }
    f.Close();
    EXPECT_TRUE(f.SetallSortIndexes());
    QList<int> got;
    TAuxProfileReferenceRec r;
    for (int i = 1; i <= f.GetSize(); ++i) {
        f.ReadEnt(i, &r);
        got.append(r.sortIndex);
    }
    EXPECT_EQ(got, (QList<int>{1, 2, 5, 1}));
    // The result tells whether anything was changed, so a second run over numbered records returns
    // false.
    EXPECT_FALSE(f.SetallSortIndexes());
}

TEST(LabourHours, TextEqualityExportAndOldRecords) {
    TKfmLabourHour h;
    h.SetTimeIndex(12);
    h.SetMinutesPerPiece(1.5);
    h.SetMinutesPerMeter(0.25);
    // The separator is a process-wide setting that ToString reads on each call, so it is saved
    // here and put back before other tests format numbers.
    const QChar saved = FormatSettings().DecimalSeparator;
    FormatSettings().DecimalSeparator = QLatin1Char('.');
    EXPECT_EQ(h.ToString(), QStringLiteral("12/1.500/0.250"));
    FormatSettings().DecimalSeparator = QLatin1Char(',');
    EXPECT_EQ(h.ToString(), QStringLiteral("12/1,500/0,250"));
    FormatSettings().DecimalSeparator = saved;

    auto o = std::static_pointer_cast<TKfmLabourHour>(h.clone());
    // Comment and BisKg do not take part in equality, and minutes have a tolerance: 1.500001
    // equals 1.5, but 1.5001 does not.
    o->SetComment(QStringLiteral("anders"));
    o->SetBisKg(5);
    o->SetMinutesPerPiece(1.500001);
    EXPECT_TRUE(h.equals(o));
    o->SetMinutesPerPiece(1.5001);
    EXPECT_FALSE(h.equals(o));
    // Comparing with another kind of sub-entry is treated as a programming error and throws; it
    // does not return false.
    EXPECT_THROW(h.equals(std::make_shared<TKfmRemarkPart>()), EInvalidCast);

    uint8_t buf[99];
    // The buffer starts with 0xEE and not zero, so a 0 at byte 98 proves that the export wrote
    // through to the end of its 99 bytes.
    std::memset(buf, 0xEE, sizeof buf);
    h.ExportToShortLabourTime(buf);
    EXPECT_EQ(buf[2], 12);
    EXPECT_EQ(buf[0], 0);
    EXPECT_EQ(buf[98], 0);
    // 40000 does not fit a signed 16-bit index, whose limit is 32767, so the export must throw and
    // not store a wrapped number.
    h.SetTimeIndex(40000);
    EXPECT_THROW(h.ExportToShortLabourTime(buf), ERangeError);

    uint8_t old[79];
    // Each byte gets its position plus one, so byte 78, the last of the old record, must arrive as
    // 79. The longer current record has to be zero from byte 79 on, even though cur is not
    // initialized.
    for (int i = 0; i < 79; ++i) old[i] = uint8_t(i + 1);
    TKfmLabourHourRec cur;
    TFileKfmLabourHour::ConvertOldRecord(old, cur);
    const auto* c = reinterpret_cast<const uint8_t*>(&cur);
    EXPECT_EQ(c[78], 79);
    for (int i = 79; i < 195; ++i) ASSERT_EQ(c[i], 0);

    TKfmLabourHourList l;
    for (int t : {3, 1, 2}) {
        auto e = std::make_shared<TKfmLabourHour>();
        e->SetTimeIndex(t);
        l.append(e);
    }
    l.SortEntries();
    EXPECT_EQ(l[0]->GetTimeIndex(), 1);
    EXPECT_EQ(l[2]->GetTimeIndex(), 3);
}

TEST(SubArticles, SystemsOfASubArticle) {
    TTestFolder dir;
    tFileAuxiliarySystems systems(dir.Path());
    systems.CreateFile();
    for (const char* s : {"ABC", "XYZ S1"}) {
        tStAuxiliarySystem r{};
        r.kfmKey = "A 1";
        r.kfmArticleKey = "B 1";
        r.system = s;
        kfmwrite::AddEnt(systems, &r);
    }
    systems.Close();
    TKfmSubArticle sub;
    sub.SetKfmKey("A 1");
    sub.SetKfmSubArticleKey("B 2");
    // Missing information never restricts: without a file, or with a file that has no record for
    // this pair of articles, the sub-article applies to any system.
    EXPECT_TRUE(sub.IsForSystem("QQQ 1"));  // no file: every system
    AuxiliarySystemsFile = &systems;
    EXPECT_TRUE(sub.IsForSystem("QQQ 1"));  // no systems for this pair
    // Changing the key must lead to a new lookup; the empty result found for B 2 may not be kept.
    sub.SetKfmSubArticleKey("B 1");
    EXPECT_EQ(sub.GetAuxiliarySystemList().size(), 2);
    // A stored ABC covers the longer abc 77 without regard to case, while XYZ S1 covers itself but
    // not XYZ S2.
    EXPECT_TRUE(sub.IsForSystem("abc 77"));
    EXPECT_TRUE(sub.IsForSystem("XYZ S1"));
    EXPECT_FALSE(sub.IsForSystem("XYZ S2"));
    // The list is returned by reference, so the renaming is still there when the getter is called
    // again below.
    sub.GetAuxiliarySystemList().ChangeArticleKey("N 1", "N 2");
    for (const tStAuxiliarySystem& s : sub.GetAuxiliarySystemList()) {
        EXPECT_EQ(s.kfmKey, tStKey("N 1"));
        EXPECT_EQ(s.kfmArticleKey, tStKey("N 2"));
    }
    AuxiliarySystemsFile = nullptr;
}

TEST(PtPaInfo, EmptinessAndRemarkOrder) {
    TKfmPtPaInfo p;
    p.SetKfmKey("A 1");
    // The article key does not count as content, so an entry with nothing but a key is empty. A
    // single count or the split flag is enough to change that.
    EXPECT_TRUE(p.IsEmpty());
    p.SkinInside().Count = 1;
    EXPECT_FALSE(p.IsEmpty());
    TKfmPtPaInfo s;
    s.SetKfmKey("A 1");
    s.SetSplitDualColoredProfile(true);
    EXPECT_FALSE(s.IsEmpty());
    EXPECT_THROW(p.equals(std::make_shared<TKfmRemarkPart>()), EInvalidCast);

    TTestFolder dir;
    tFileKfmRemarkPart f(dir.Path());
    TKfmRemarkPartsHandler h(&f);
    TKfmRemarkPartsList parts;
    // The parts are handed over as 3, 1, 2 and must come back as 1, 2, 3, because the file order
    // follows the part index and filling keeps the file order.
    for (int16_t i : {3, 1, 2}) {
        auto e = std::make_shared<TKfmRemarkPart>();
        e->SetKfmKey("A 1");
        e->SetPartIndex(i);
        parts.append(e);
    }
    f.CreateFile();
    h.SaveSubEntries("A 1", parts);
    f.Close();
    TKfmRemarkPartsList back;
    h.FillSubEntryList(std::make_shared<TMain>("A 1"), back);
    ASSERT_EQ(back.size(), 3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(back[i]->GetPartIndex(), i + 1);
}

TEST(SetArticles, MembersAndSetsBothWays) {
    TKfmSetArticle a;
    a.SetKfmKey("ABC SET1");
    a.SetKfmSetArticleKey("ABC M1");
    a.SetSetArticleInformation(tSetArticleInformation::NotInSet);
    EXPECT_FALSE(a.GetIsValid());
    a.SetSetArticleInformation(tSetArticleInformation::CanBeInSet);
    EXPECT_TRUE(a.GetIsValid());
    EXPECT_TRUE(a.GetIsInSetWithKfmKey("abc set1"));
    // A set key with a wildcard names no particular set, so the entry does not count as being in
    // one.
    a.SetKfmKey("ABC *");
    EXPECT_FALSE(a.GetIsInSet());
    auto x = std::make_shared<TKfmSetArticle>(), y = std::make_shared<TKfmSetArticle>();
    x->SetKfmKey("S 1");
    y->SetKfmKey("S 1");
    // The member keys differ in case and the amounts differ too, yet the entries are equal:
    // equality rests on the keys and not on the amount.
    x->SetKfmSetArticleKey("m 1");
    y->SetKfmSetArticleKey("M 1");
    y->SetAmount(4);
    EXPECT_TRUE(x->equals(y));

    TTestFolder dir;
    TFileKfmSetArticle f(dir.Path());
    f.CreateFile();
    const std::pair<const char*, const char*> recs[] = {
        {"S 1", "M 1"}, {"S 1", "M 2"}, {"S 2", "M 1"}};
    for (auto [s, m] : recs) {
        TKfmSetArticleRec r{};
        r.KfmSetKey = s;
        r.KfmSetArticleKey = m;
        kfmwrite::AddEnt(f, &r);
    }
    f.Close();
    QList<tStKey> sets;
    // The file is ordered by set, so the reverse question, which sets contain a member, has to
    // gather M 1 from separate places; the lower-case key must find it as well.
    f.FillListWithAllSetKeysForSetArticleKey("m 1", &sets);
    EXPECT_EQ(sets, (QList<tStKey>{"S 1", "S 2"}));
    QList<IKfmSetArticlePtr> members;
    f.FillListWithAllSetArticlesForSetKey("S 1", &members);
    EXPECT_EQ(members.size(), 2);
    // Asserted and not just expected, because the next line dereferences the result.
    ASSERT_TRUE(f.FindFirstSetArticle("M 2", false));
    EXPECT_EQ(f.FindFirstSetArticle("M 2", false)->GetKfmKey(), tStKey("S 1"));
    EXPECT_FALSE(f.FindFirstSetArticle("M 9", false));
}

TEST(Replacements, WildcardsTextsAndEquality) {
    TTestFolder dir;
    TFileKfmPlaceholderReplacement f(dir.Path());
    TKfmPlaceholderReplacementRec r{}, s{};
    r.KfmKey = s.KfmKey = "A 1";
    r.IgnoredPlaceholder = 6;
    r.IgnoredPlaceholderGUID.D1 = 5;
    // The two GUIDs differ on purpose: with kind 0 in the second record the GUID is not compared,
    // and the result is the wildcard value 1.
    s.IgnoredPlaceholderGUID.D1 = 9;
    s.IgnoredPlaceholder = 0;
    EXPECT_EQ(f.Gleich(&r, &s), 1);  // kind 0 with a GUID: every record of the article
    // The kind is padded to three digits, so 6 prints as 006, and the first GUID part prints as
    // eight hex digits.
    EXPECT_TRUE(f.GetEntStr(&r).startsWith(QStringLiteral("A 1, 006, {00000005-")));
    TKfmBaseBodyReplacement a, b;
    TKfmBaseBodyReplacementRec rec{};
    // Reserved bytes take part in equality, so a record carrying data there is not mistaken for a
    // new, empty one.
    rec.reserve[3] = 1;
    b.SetRecord(&rec);
    EXPECT_FALSE(a.equals(std::make_shared<TKfmBaseBodyReplacement>(b)));
    EXPECT_TRUE(a.equals(std::make_shared<TKfmBaseBodyReplacement>()));
}

}  // namespace
