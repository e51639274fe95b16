// The coater and price-class files: finds by key, their not-found errors, the coater registry
// over them and the price class of an article's colour.
#include "masterdata/articles/OberflMasterFiles.h"

#include <gtest/gtest.h>

#include <cstring>

#include "masterdata/articles/StammWrite.h"
#include "masterdata/articles/test_KfmFixture.h"

namespace {

// Sets each byte of the record to zero before the test fills single fields, so whatever a test
// leaves unset is zero when the record goes to the file as raw bytes.
template <typename R>
R Zeroed() {
    R r;
    std::memset(static_cast<void*>(&r), 0, sizeof r);
    return r;
}

// Records go in through SortinEnt, which finds the place of each by its key, so the caller may
// pass them in any order. The file is created first if needed, and is closed again before a test
// looks anything up.
void Fill(tStammFile& f, const std::vector<const void*>& records) {
    f.CreateIfNotExists();
    f.OpenRW();
    for (const void* r : records) kfmwrite::SortinEnt(f, r);
    f.Close();
}

const TGUID kFileCoater = StringToGUID(QStringLiteral("{8A1B2C3D-0000-4000-8000-000000000001}"));
const TGUID kGroup = StringToGUID(QStringLiteral("{8A1B2C3D-0000-4000-8000-000000000002}"));
const TGUID kColor = StringToGUID(QStringLiteral("{8A1B2C3D-0000-4000-8000-000000000003}"));
const TGUID kUnknown = StringToGUID(QStringLiteral("{8A1B2C3D-0000-4000-8000-0000000000FF}"));

// One coater, one group and one colour, linked by GUID: the colour names its group and the group
// names its coater. fx has to stay the first member, because the three files take its folder path
// while they are being initialised.
struct CoaterFolder {
    KfmFixture fx;
    tFileOberflBeschichter coaters{fx.dir.Path()};
    tFileOberflFarbgruppen groups{fx.dir.Path()};
    tFileOberflFarben colors{fx.dir.Path()};

    CoaterFolder() {
        auto c = Zeroed<tStOberflaechenBeschichter>();
        // Stored in lower case: GUID keys compare without regard to case.
        c.GUID = GUIDToString(kFileCoater).toLower().toLatin1();
        c.Kurzname = "Pulver AG";
        // 12.5 has an exact binary form, so the test can compare the value read back with plain
        // equality.
        c.SetEndabzug(12.5f);
        auto g = Zeroed<tStOberflaechenFarbgruppe>();
        g.GUID = GUIDToString(kGroup).toLatin1();
        g.Name = "Metallic";
        g.BeschichterGUID = kFileCoater;
        auto k = Zeroed<tStOberflaechenFarbe>();
        k.GUID = GUIDToString(kColor).toLatin1();
        k.Bezeichnung = "Eisenglimmer";
        k.FGrpGUID = kGroup;
        Fill(coaters, {&c});
        Fill(groups, {&g});
        Fill(colors, {&k});
    }
};

TEST(OberflMasterFiles, FindsByGuidAndNamesTheKindWhenFatal) {
    CoaterFolder f;
    // The result points into the calling thread's find buffer, so c is checked in full before the
    // next find, which may overwrite what it points to.
    const tStOberflaechenBeschichter* c = FindOberflBeschichter(f.coaters, kFileCoater, false);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->Kurzname.Bytes(), QByteArray("Pulver AG"));
    EXPECT_EQ(c->GetEndAbzug(), 12.5f);
    ASSERT_TRUE(FindOberflFarbgruppe(f.groups, kGroup, true));
    ASSERT_TRUE(FindOberflFarbe(f.colors, kColor, true));
    EXPECT_EQ(FindOberflFarbe(f.colors, kUnknown, false), nullptr);
    EXPECT_EQ(FindOberflFarbe(f.colors, kFileCoater, false), nullptr);  // another file's key

    const QString unknown = GUIDToString(kUnknown);
    // The kinds are written with blanks around them, and the check below trims them. For the
    // groups the message must therefore contain "Farbgruppen", one blank and the GUID text.
    struct Case {
        const char* kind;
        std::function<void()> find;
    };
    for (const Case& k :
         {Case{" Oberflächen Beschichter ",
               [&] { FindOberflBeschichter(f.coaters, kUnknown, true); }},
          Case{" Farbgruppen ", [&] { FindOberflFarbgruppe(f.groups, kUnknown, true); }},
          Case{" Oberflächen Farben ", [&] { FindOberflFarbe(f.colors, kUnknown, true); }}}) {
        SCOPED_TRACE(k.kind);
        try {
            k.find();
            ADD_FAILURE() << "no error";
        } catch (const EFindEntNotFoundFatal& e) {
            EXPECT_TRUE(e.Message().contains(QString::fromUtf8(k.kind).trimmed() +
                                             QLatin1Char(' ') + unknown))
                << e.Message().toStdString();
        }
    }

    // A file that is not there holds nothing.
    tFileOberflFarben missing(f.fx.dir.Path(), QStringLiteral("NONE.DAT"));
    EXPECT_EQ(FindOberflFarbe(missing, kColor, false), nullptr);
    // A missing file counts as an unknown key: none without fatal, the not-found error with it.
    EXPECT_THROW(FindOberflFarbe(missing, kColor, true), EFindEntNotFoundFatal);
}

// The finds are installed before InitializeResources and taken out after FinalizeResources. The
// registry is global while the files belong to f, so it must be emptied before f goes out of
// scope.
TEST(OberflMasterFiles, TheCoaterRegistryReadsThroughTheFiles) {
    CoaterFolder f;
    CoaterMasterFiles = CoaterMasterFilesOver(&f.coaters, &f.groups, &f.colors);
    TCoaterColorAccess::InitializeResources();
    const tStOberflaechenBeschichter* coater =
        TCoaterColorAccess::CoaterColorHerstFromColorID(kColor);
    ASSERT_TRUE(coater);
    EXPECT_EQ(coater->Kurzname.Bytes(), QByteArray("Pulver AG"));
    EXPECT_EQ(TCoaterColorAccess::CoaterColorFromID(kUnknown), nullptr);
    // The colour file by number, as the colour lists walk it.
    EXPECT_EQ(CoaterColorFileSize(), 1);
    tStOberflaechenFarbe r;
    ASSERT_TRUE(ReadOberflFarbeEnt(1, r));
    EXPECT_EQ(r.Bezeichnung.Bytes(), QByteArray("Eisenglimmer"));
    // Numbers run from 1 to the file size. With one record, number 2 is past the end and answers
    // false instead of throwing.
    EXPECT_FALSE(ReadOberflFarbeEnt(2, r));
    TCoaterColorAccess::FinalizeResources();
    CoaterMasterFiles = TCoaterMasterFiles();
}

TEST(OberflMasterFiles, PriceClassOfAnArticlesColour) {
    KfmFixture fx;
    tFilePreisklassen classes(fx.dir.Path());
    auto pk = Zeroed<tStPreisklasse>();
    pk.Nummer = "ABC PK1";
    // A mark in the data, by which the stored record can be told from the zeroed one that stands
    // for "no price class".
    pk.data[100] = 42;
    Fill(classes, {&pk});

    // The key is cut to 16 bytes.
    EXPECT_TRUE(FindPriceClass(classes, TShortString("ABC PK1"), false));
    // The first 16 bytes are "ABC PK1 und mehr", which is a different key from "ABC PK1", so
    // nothing is found.
    EXPECT_FALSE(FindPriceClass(classes, TShortString("ABC PK1 und mehr als 16"), false));
    try {
        // Three 0xFF bytes are the supplier-independent key. The blank after them also ends the
        // last hex escape, so "PK9" stays text.
        FindPriceClass(classes, TShortString("\xFF\xFF\xFF PK9"), true);
        ADD_FAILURE() << "no error";
    } catch (const EFindEntNotFoundFatal& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("Preisklasse \"HUD PK9\"")))
            << e.Message().toStdString();
    }

    tStKfm r = KfmFixture::Record("ABC 1");
    r.PreisKlasse = "ABC PK1";
    auto e = TKfmEntry::Create(r);
    // This colour answers to index 1 and the next one, without a class of its own, to index 2.
    // Index 0 stands for the article itself.
    e->AddColor()->SetDiscountGroup(tStKey("ABC PK2"));  // a class the file does not have
    e->AddColor();
    const auto isZero = [](const tStPreisklasse& p) {
        return p.Nummer.IsEmpty() && p.data[100] == 0;
    };
    EXPECT_TRUE(isZero(e->getDiscountgroupForColorIndex(0, true)));  // no file set
    PreisklassenFile = &classes;
    EXPECT_EQ(e->getDiscountgroupForColorIndex(0, true).data[100], 42);
    EXPECT_EQ(e->getDiscountgroupForColorIndex(2, false).data[100], 42);  // the article's
    // A colour's own key is not replaced by the article's when the file lacks it: the answer is a
    // zeroed record, or the error if fatal is set.
    EXPECT_TRUE(isZero(e->getDiscountgroupForColorIndex(1, false)));
    EXPECT_THROW(e->getDiscountgroupForColorIndex(1, true), EFindEntNotFoundFatal);
    e->MutableRecord().PreisKlasse.Clear();
    EXPECT_TRUE(isZero(e->getDiscountgroupForColorIndex(2, true)));  // no key
    // The global points to a local object, so it is cleared before the test ends.
    PreisklassenFile = nullptr;
}

}  // namespace
