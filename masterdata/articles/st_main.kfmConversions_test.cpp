/*
 * Runs article records through the layout converters in both directions and checks which fields
 * survive, which move into other files and which are dropped. Some tests call a converter directly
 * on records in memory. Others write raw records into a temporary folder, let the article file
 * convert them and read back the resulting bytes. The upgrade from the 90 layout needs
 * ConvertStart, then Convert per record, then ConvertEnd, because the default residual length
 * follows from all the lengths together. Some tests change process-wide state (the backup switch,
 * the global default length, the old-colours hook), which has to be put back so that other tests
 * do not see it.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <cstring>

#include "masterdata/articles/st_main.kfm.h"
#include "masterdata/articles/st_main.kfmConversions.h"
#include "masterdata/articles/st_main.psfiles.h"
#include "masterdata/articles/test_KfmFixture.h"
#include "platform/win/test_TempDir.h"
#include "storage/settings/fkxml.h"

namespace {

// Empty format pair for the direct converter calls; the test of KfmConverterFor fills in record
// sizes instead, because the choice depends on them.
const tStOldFormat kNone{};

// Overwrites the complete object, padding included, so that raw comparisons and files written from
// it hold no leftover bytes. Use it only for record types for which all-zero bytes are a valid
// value; the cast to void* marks the bytewise overwrite of a class object as intended.
template <class T>
T Zero() {
    T r;
    std::memset(static_cast<void*>(&r), 0, sizeof r);
    return r;
}

// Builds a 90 record with distinct values in several kinds of field. Array values sit at an index
// above 0, so a copy that takes only the first element is noticed. ProfilNieTeilen counts as a
// customer setting: a test that wants a customer entry for another reason has to set it back to 0.
// The residual length is in mm here, while the converter reports it in 1/100 mm.
tStKfm90 Kfm90(const QByteArray& number, uint8_t kind = 2, float rest = 0) {
    tStKfm90 r = Zero<tStKfm90>();
    r.Nummer = number;
    r.Waehr = "EUR";
    r.b.Teilart = kind;
    r.b.opti.restlaenge = rest;
    r.b.opti.EndAbzugGes = 1.25f;
    r.b.opti.Stablaenge[2] = 6500;
    r.b.Gewicht = 1.5f;
    r.b.BezeichnungLang = "Blendrahmen";
    r.b.steg34[1] = "ABC S4";
    r.b.StegAnzahl[3] = 2;
    r.CableDiameter = 7.5f;
    r.AbwicklungAnod[1] = -3;
    r.TechDrehpunktUnten.x = 0.1f;
    r.UnitOfMeasure = 2;
    r.b.ProfilNieTeilen = 1;  // leaves the record
    return r;
}

TEST(KfmConversions, From90To110AndBackKeepEveryCommonField) {
    tStKfm90 src = Kfm90("ABC 4711");
    // The first byte is the length, followed by 16 characters. It claims 20 characters, more than
    // the 16 a key may have, so the conversion has to cut the length to 16 rather than copy the
    // byte as it is.
    const uint8_t longKey[17] = {20,  'A', 'B', 'C', ' ', '1', '2', '3', '4',
                                 '5', '6', '7', '8', '9', '0', 'X', 'Y'};
    std::memcpy(&src.b.Schalen[0], longKey, 17);
    // Built without a supplier check, customer file or colours, so only the record conversion
    // itself is exercised.
    TKfm90_110ConverterUpgrade up;
    tStKfm k110;
    up.ConvertStart(kNone, kNone, nullptr);
    up.Convert(kNone, kNone, &src, &k110, nullptr, 1);
    EXPECT_EQ(k110.Schalen[0].Length(), 16);
    EXPECT_FLOAT_EQ(+k110.EndAbzugGes, 1.25f);
    EXPECT_FLOAT_EQ(+k110.optiStablaenge[2], 6500);
    EXPECT_EQ(QByteArray(k110.steg34[1].Bytes()), "ABC S4");
    EXPECT_FLOAT_EQ(+k110.CableDiameter, 7.5f);
    EXPECT_EQ(+uint8_t(k110.UnitOfMeasure), 2);
    const auto* bytes = reinterpret_cast<const uint8_t*>(&k110);
    // The test does not clear k110 itself, so these 25 bytes are zero only if the converter clears
    // the part of the record behind UnitOfMeasure.
    for (int i = 683; i < 708; ++i) EXPECT_EQ(bytes[i], 0) << i;

    tStKfm90 back;
    TKfm110_90ConverterDownGrade down;
    down.Convert(kNone, kNone, &k110, &back, nullptr, 1);
    // The source had 1 here. The 708-byte record has no place for it, so the way back can only
    // give zero, and a round trip does not restore the setting.
    EXPECT_EQ(+back.b.ProfilNieTeilen, 0) << "not in the 110 record";
    EXPECT_FLOAT_EQ(+back.b.opti.EndAbzugGes, 1.25f);
    EXPECT_EQ(+back.AbwicklungAnod[1], -3);
    EXPECT_EQ(QByteArray(back.b.BezeichnungLang.Bytes()), "Blendrahmen");
}

// Starts from a pair that passes the check, then changes one field at a time. Since the rest still
// matches, the message must name exactly the changed field.
TEST(KfmConversions, TheCheckNamesTheFirstFieldThatDiffers) {
    const tStKfm90 a = Kfm90("ABC 4711");
    tStKfm b;
    TKfm90_110BaseConverter::Copy90To110(a, b);
    EXPECT_NO_THROW(TKfm90_110BaseConverter::CheckConvertedRecs(a, b));
    struct Case {
        std::function<void(tStKfm&)> change;
        const char* message;
    };
    // The web texts count from the profile's point of view, not from the array index: Steg[1] is
    // reported as "Steg 2", steg34[1] as "Steg34 4", because that array continues after the first
    // two. The value of the 90 record comes first in the message. The cable diameter differs by
    // only 0.0001 (7.5 against 7.5001) and must still be found.
    const Case cases[] = {
        {[](tStKfm& k) { k.CableDiameter = 7.5001f; }, "CableDiameter does not match"},
        {[](tStKfm& k) { k.GehrungMitEinkantAussen = 1; },
         "GehrungMitEinkantAussen does not match"},
        {[](tStKfm& k) { k.GrundVE = 1; }, "GrundVe does not match"},
        {[](tStKfm& k) { k.CADNR = 4; }, "cadnr does not match"},
        {[](tStKfm& k) { k.optiStablaenge[0] = 1; }, "opti.Stablaenge does not match"},
        {[](tStKfm& k) { k.SchalenAnzahl[1] = 1; }, "SchaleNAnzahl does not match"},
        {[](tStKfm& k) { k.Steg[1] = "X"; }, "Steg does not match: Steg 2: \"\" and \"X\"."},
        {[](tStKfm& k) { k.steg34[1] = "ABC S5"; },
         "Steg34 does not match: Steg34 4: \"ABC S4\" and \"ABC S5\"."},
        {[](tStKfm& k) { k.VCS.revisionlocal = 3; }, "VCS does not match"},
        {[](tStKfm& k) { k.TechDrehpunktUnten.x = 0.2f; }, "TechDrehpunktUnten does not match"},
    };
    for (const Case& c : cases) {
        // A fresh copy for each case; with one shared record the first change would hide the later
        // ones.
        tStKfm changed = b;
        c.change(changed);
        try {
            TKfm90_110BaseConverter::CheckConvertedRecs(a, changed);
            // Reached only when the check did not raise, so a missed difference fails the test
            // instead of passing silently.
            ADD_FAILURE() << c.message;
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(),
                      QStringLiteral("CheckConvertedRecs: ") + QLatin1String(c.message));
        }
    }
    EXPECT_EQ(detail::FloatText10(7.5), QStringLiteral("7.5000000000"));
    // The float -0.1f widened to double is about -0.10000000149, which ten decimals round to
    // -0.1000000015. The tenth decimal therefore shows the float's own error.
    EXPECT_EQ(detail::FloatText10(-0.1f), QStringLiteral("-0.1000000015"));
}

TEST(KfmConversions, TheMostFrequentResidualLengthBecomesTheDefault) {
    // Does the full start, convert and end sequence and hands back the converter, because the
    // default and the deviations can be read only after ConvertEnd. Without a customer file the
    // customer settings are dropped.
    auto run = [](const std::vector<tStKfm90>& recs) {
        auto up = std::make_unique<TKfm90_110ConverterUpgrade>(
            [](const QByteArray& key) { return key == "ABC"; });
        up->ConvertStart(kNone, kNone, nullptr);
        tStKfm out;
        for (const tStKfm90& r : recs) up->Convert(kNone, kNone, &r, &out, nullptr, 1);
        up->ConvertEnd(kNone, kNone, nullptr);
        return up;
    };
    // 1000 mm wins and becomes 100000 in 1/100 mm; the two articles with 1200 mm become deviations
    // of 120000. The two articles with 1500 mm also differ from the default but appear nowhere,
    // since one has the wrong part kind and the other an unknown supplier.
    auto up = run({Kfm90("ABC 1", 2, 1000), Kfm90("ABC 2", 3, 1000), Kfm90("ABC 3", 1, 1000),
                   Kfm90("ABC 4", 2, 1200), Kfm90("ABC 5", 29, 1200),
                   Kfm90("ABC 6", 5, 1500),    // no length kind
                   Kfm90("XYZ 7", 2, 1500)});  // unknown supplier
    EXPECT_EQ(up->DefaultRestlaenge(), 100000u);
    EXPECT_EQ(up->Deviations().keys(), (QList<QByteArray>{"ABC 4", "ABC 5"}));
    EXPECT_EQ(up->Deviations().value("ABC 4"), 120000u);
    // A residual length of 0 is not counted as a length. With nothing counted the default falls
    // back to 100000, and the article is not a deviation from it either.
    EXPECT_EQ(run({Kfm90("ABC 1", 2, 0)})->DefaultRestlaenge(), 100000u);
    EXPECT_TRUE(run({Kfm90("ABC 1", 2, 0)})->Deviations().isEmpty());
    // The float nearest to 800.555 is about 800.55499, so a hundred times that is about 80055.499
    // and the whole number is 80055.
    EXPECT_EQ(run({Kfm90("ABC 1", 2, 800.555f)})->DefaultRestlaenge(), 80055u);
}

TEST(KfmConversions, CustomerSettingsMoveIntoAnExistingCustomerFile) {
    TTestFolder dir;
    const bool backups = StammBackupsDisabled;
    // The test compares the ".BK1" file at the end, so backups must be on whatever the process had
    // set; the old value is put back in the last line.
    StammBackupsDisabled = false;
    {
        // The inner block destroys this file object before the bytes are read below, so they show
        // the state before the conversion.
        TCustomerKfmXMLFile own(dir.Path());
        TCustomerKfmEntry mine;
        mine.SetKey(tStKey("ABC 9"));
        mine.SetInactive(true);
        own.WriteCustomerEntry(mine);
    }
    const QByteArray original = TTestFolder::Read(dir.File(QStringLiteral("CustKfm.xml")));
    TTechvorGlbXML* glb = GetTechvorGlbXML();
    // ConvertEnd overwrites this process-wide value, so it is kept for restoring. The settings
    // object may be missing, hence the null checks here and below.
    const float oldDefault = glb ? glb->ausdrucke.DefaultResidualLength.load() : 0;
    {
        // Declared before the converter, which keeps only a raw pointer to it, so that it is
        // destroyed after the converter.
        TCustomerKfmXMLFile customers(dir.Path());
        // "ABC 3" keeps one of its two colours as customer stock.
        auto colours = [](const tStKfm& article) {
            std::vector<TKfmColorEntryRec> list;
            if (article.Nummer.Bytes() != "ABC 3") return list;
            // Options 1 and 6 (4 | 2): only the second colour may arrive in the customer file as a
            // stock item.
            for (const uint8_t options : {uint8_t(1), uint8_t(4 | 2)}) {
                TKfmColorEntryRec r{};
                r.kfmKey = article.Nummer;
                r.key = options == 1 ? "ABC 3-W" : "ABC 3-A";
                r.color.art = 104;
                r.options = options;
                r.fromAmountId = 2;
                r.verbundKennzeichnung = 1;
                list.push_back(r);
            }
            return list;
        };
        TKfm90_110ConverterUpgrade up([](const QByteArray& key) { return key == "ABC"; },
                                      &customers, colours);
        up.ConvertStart(kNone, kNone, nullptr);
        tStKfm90 gone = Kfm90("ABC 1", 2, 1000);
        gone.b.KundenGeloescht = 1;
        // A bit mask with one bit per bar length: 4 is binary 100, so the third length is ignored
        // and the first is not, as GetIgnoreBarLength(3) and (1) show below.
        gone.b.StablaengeNichtVerw = 4;
        gone.b.ProfilNieTeilen = 0;
        tStKfm90 described = Kfm90("ABC 2", 2, 1000);
        described.b.BezNichtUpdaten = 1;
        described.b.ProfilNieTeilen = 0;
        // The control character must be gone from the stored description, since XML 1.0 cannot
        // hold it. The space after it also ends the hex escape in this literal.
        described.b.BezeichnungLang = "Eigener\x01 Text";
        // Its 1200 mm stand against 1000 mm in three other articles of the known supplier, so it
        // gets its own usable residual length in the customer file.
        tStKfm90 longer = Kfm90("ABC 3", 2, 1200);
        longer.b.ProfilNieTeilen = 0;
        tStKfm90 unsplit = Kfm90("ABC 5", 2, 1000);  // never split: its only customer setting
        tStKfm90 foreign = Kfm90("XYZ 4", 2, 1000);
        foreign.b.KundenGeloescht = 1;  // no known supplier: no customer entry
        tStKfm out;
        for (const tStKfm90* r : {&gone, &described, &longer, &unsplit, &foreign})
            up.Convert(kNone, kNone, r, &out, nullptr, 1);
        up.ConvertEnd(kNone, kNone, nullptr);
        EXPECT_EQ(up.DefaultRestlaenge(), 100000u);
        if (glb) {
            EXPECT_FLOAT_EQ(glb->ausdrucke.DefaultResidualLength.load(), 1000.0f);
        }
    }
    // A new object on the same folder, so the checks see what was written to disk and not entries
    // still held in memory.
    TCustomerKfmXMLFile customers(dir.Path());
    ASSERT_TRUE(customers.FindCustomerEntry(tStKey("ABC 9"))) << "the customer's own entry stays";
    EXPECT_TRUE(customers.FindCustomerEntry(tStKey("ABC 9"))->GetInactive());
    auto gone = customers.FindCustomerEntry(tStKey("ABC 1"));
    ASSERT_TRUE(gone);
    EXPECT_TRUE(gone->GetInactive());
    EXPECT_TRUE(gone->GetIgnoreBarLength(3));
    EXPECT_FALSE(gone->GetIgnoreBarLength(1));
    auto described = customers.FindCustomerEntry(tStKey("ABC 2"));
    ASSERT_TRUE(described);
    EXPECT_EQ(described->GetDescription(), QStringLiteral("Eigener Text"));
    auto longer = customers.FindCustomerEntry(tStKey("ABC 3"));
    ASSERT_TRUE(longer);
    EXPECT_TRUE(longer->GetOverrideUsableResidualLength());
    EXPECT_FLOAT_EQ(longer->GetUsableResidualLength(), 1200);
    ASSERT_EQ(longer->ColorEntries().size(), 1u);
    const TCustomerKfmColorEntry& stock = *longer->ColorEntries()[0];
    EXPECT_EQ(stock.ColorKey, "ABC 3-A");
    EXPECT_EQ(+stock.Color.art, 104);
    EXPECT_EQ(stock.FromAmountId, 2);
    EXPECT_EQ(stock.ProfileComposite, 1);
    EXPECT_TRUE(stock.GetIsStockItem());
    auto unsplit = customers.FindCustomerEntry(tStKey("ABC 5"));
    ASSERT_TRUE(unsplit) << "a record whose only customer setting is never to split it keeps it";
    EXPECT_TRUE(unsplit->GetUseProfileComposite());
    EXPECT_FALSE(customers.FindCustomerEntry(tStKey("XYZ 4")));
    // The backup must equal the file as it was before the conversion. On failure the folder's file
    // names are printed, which shows whether a backup was made under another name.
    EXPECT_EQ(TTestFolder::Read(dir.File(QStringLiteral("CustKfm.BK1"))), original)
        << QDir(dir.Path()).entryList().join(QLatin1Char(' ')).toStdString();
    if (glb) glb->ausdrucke.DefaultResidualLength = oldDefault;
    StammBackupsDisabled = backups;
}

TEST(KfmConversions, From71To80AndBackMovesTheColourArea) {
    tStKfm71 k71;
    std::memset(static_cast<void*>(&k71), 0, sizeof k71);
    k71.Nummer = "ABC 4711";
    // A marker in the colour area, which the 707-byte record does not have; the field checks below
    // fail if the fields were copied from the wrong offset.
    k71.cols[0] = 0xAA;
    k71.b.Gewicht = 2;
    k71.b.Flag = 7;
    uint8_t k80[707];
    TKfm71_80Converter().Convert(kNone, kNone, &k71, k80, nullptr, 1);
    tStKfm81 r81;
    // Reads the raw buffer through a typed record; tStKfm81 must not be larger than the 707 bytes
    // the buffer holds.
    std::memcpy(static_cast<void*>(&r81), k80, sizeof r81);
    EXPECT_FLOAT_EQ(+r81.b.Gewicht, 2);
    EXPECT_EQ(+r81.b.Flag, 7);

    // Twelve auxiliary-profile references: slots 1 to 9.
    TKfm71Article aux;
    aux.Teilart = tTeilart::taHilfsprofil;
    for (int i = 0; i < 12; ++i) {
        TAuxProfileReferenceRec r{};
        r.kfmReferenceKey = "REF" + QByteArray::number(i);
        r.xOffset = float(i);
        aux.auxProfileReferences.push_back(r);
    }
    tStKfm71 out;
    // The 707-byte record carries no colours, so the converter asks this function for the article.
    // It gives the same answer for any key.
    TKfm80_71Converter([&](const TShortString&, bool) {
        return aux;
    }).Convert(kNone, kNone, k80, &out, nullptr, 1);
    // For an auxiliary profile the same bytes of the colour area hold references instead of
    // colours. Nine fit: REF8 is in the last one, REF9 to REF11 are lost.
    const auto* slots = reinterpret_cast<const tColTyp71Hilfsprofil*>(out.cols);
    EXPECT_EQ(QByteArray(slots[8].hpnummer.Bytes()), "REF8");
    EXPECT_FLOAT_EQ(+slots[8].verschubx, 8);
    EXPECT_TRUE(slots[9].hpnummer.IsEmpty());
    EXPECT_EQ(+out.b.Flag, 7);

    // The plain colour of kind 50 goes first; 100 colours that do not fit lose the last ones.
    TKfm71Article colours;
    colours.Teilart = tTeilart::taProfil;
    for (int i = 0; i < 100; ++i) {
        TColTyp100 c{};
        // The entry of kind 50 is stored last, at index 99, and has no key. It must still come out
        // at position 0, with the entry of kind 1 moved behind it.
        c.o.art = int16_t(i == 99 ? 50 : i + 1);
        c.o.SetBez(ShortString<16>(i == 99 ? QByteArray() : "KEY-" + QByteArray::number(i)));
        c.nummer = "ABC 4711-" + QByteArray::number(i);
        c.preis = 1;
        colours.colours.push_back(c);
    }
    TKfm80_71Converter([&](const TShortString&, bool) {
        return colours;
    }).Convert(kNone, kNone, k80, &out, nullptr, 1);
    // So many colours do not fit as plain slots, so the area is written packed and has to be read
    // through UnpackColours.
    EXPECT_EQ(+out.b.ColsPacked, 1);
    TColourList100 list{};
    ASSERT_TRUE(UnpackColours(out, list, nullptr));
    EXPECT_EQ(+list[0].o.art, 50);
    EXPECT_EQ(+list[1].o.art, 1);
    int used = 0;
    for (const TColTyp100& c : list) used += IsUsedColour(c);
    // How many colours fit depends on the packing, so the test only asks for more than ten and
    // fewer than all 100.
    EXPECT_GT(used, 10);
    EXPECT_LT(used, 100);

    tStOldFormat f71{}, f80{}, f90{}, f110{};
    // Only the record sizes are set, so they alone must be enough to pick the converter. Pairs
    // without a converter of their own, such as 708 to 708 or 732 to 707, give nullptr and leave
    // the step to the plain copy.
    f71.rsize = 1307, f80.rsize = 707, f90.rsize = 732, f110.rsize = 708;
    EXPECT_TRUE(
        dynamic_cast<TKfm71_80Converter*>(KfmConverterFor(f71, f80, nullptr, nullptr).get()));
    EXPECT_TRUE(
        dynamic_cast<TKfm80_71Converter*>(KfmConverterFor(f80, f71, nullptr, nullptr).get()));
    EXPECT_TRUE(dynamic_cast<TKfm90_110ConverterUpgrade*>(
        KfmConverterFor(f90, f110, nullptr, nullptr).get()));
    EXPECT_TRUE(dynamic_cast<TKfm110_90ConverterDownGrade*>(
        KfmConverterFor(f110, f90, nullptr, nullptr).get()));
    EXPECT_FALSE(KfmConverterFor(f110, f110, nullptr, nullptr));
    EXPECT_FALSE(KfmConverterFor(f90, f80, nullptr, nullptr));
}

}  // namespace

namespace {

TEST(KfmConversions, TheArticleFileConvertsOldFilesThroughTheConverters) {
    TTestFolder dir;
    tStKfm71 k71;
    std::memset(static_cast<void*>(&k71), 0, sizeof k71);
    k71.Nummer = "ABC 1";
    k71.b.Gewicht = 2.5f;
    k71.b.Flag = 9;
    // The colour area must not reach the fields; it stays for the price variants.
    k71.Slot(0).o.art = 4;
    k71.Slot(0).o.SetBez("9016");
    k71.Slot(0).preis = 3;
    // Slot 1 stays empty on purpose, to show that a gap between two colours is kept.
    k71.Slot(2).o.art = 50;
    k71.Slot(2).preis = 1;
    tStKfm90 k90 = Kfm90("ABC 2");
    k90.b.Gewicht = 4.25f;
    {
        dir.Put(QStringLiteral("KFM60.DAT"),
                QByteArray(reinterpret_cast<const char*>(&k71), sizeof k71));
        // The block ends the article file before its output is read from disk.
        auto file = std::make_unique<tFileKfm>(dir.Path());
        file->CheckOldFormats();
    }
    QByteArray converted = TTestFolder::Read(dir.File(QStringLiteral("KFM114.DAT")));
    ASSERT_EQ(converted.size(), 708);
    tStKfm r;
    std::memcpy(static_cast<void*>(&r), converted.constData(), sizeof r);
    EXPECT_EQ(QByteArray(r.Nummer.Bytes()), "ABC 1");
    EXPECT_FLOAT_EQ(+r.Gewicht, 2.5f);
    EXPECT_EQ(+r.Flag, 9);
    // The conversion sets this process-wide function, which looks up colours in the old file kept
    // as a backup. It is reset below because it refers to this test's folder.
    ASSERT_TRUE(KfmOldRecordColoursHook);
    QList<t1Oberfl> colours;
    EXPECT_FALSE(KfmOldRecordColoursHook(tStKey("ABC 9"), colours));
    // The record was stored as "ABC 1"; the lower-case number shows that the lookup ignores case.
    ASSERT_TRUE(KfmOldRecordColoursHook(tStKey("abc 1"), colours));
    ASSERT_EQ(colours.size(), 3);  // up to the last colour, the empty slot between kept
    EXPECT_EQ(QByteArray(colours[0].Bez().Bytes()), "9016");
    EXPECT_EQ(+colours[1].art, 0);
    EXPECT_EQ(+colours[2].art, 50);
    KfmOldRecordColoursHook = nullptr;

    TTestFolder second;
    second.Put(QStringLiteral("KFM90.DAT"),
               QByteArray(reinterpret_cast<const char*>(&k90), sizeof k90));
    {
        auto file = std::make_unique<tFileKfm>(second.Path());
        file->CheckOldFormats();
    }
    converted = TTestFolder::Read(second.File(QStringLiteral("KFM114.DAT")));
    ASSERT_EQ(converted.size(), 708);
    std::memcpy(static_cast<void*>(&r), converted.constData(), sizeof r);
    EXPECT_FLOAT_EQ(+r.Gewicht, 4.25f);
    EXPECT_FLOAT_EQ(+r.CableDiameter, 7.5f);
    EXPECT_FLOAT_EQ(+r.EndAbzugGes, 1.25f);
    EXPECT_EQ(QByteArray(r.steg34[1].Bytes()), "ABC S4");
}

}  // namespace

namespace {

// Down to the oldest format the article file can write: the colour area comes from the
// article's colour entries (the plain colour of kind 50 first) or, for an auxiliary
// profile, from its references.
TEST(KfmConversions, TheDowngradeToTheOldestFormatFillsTheColourAreaFromTheSubEntries) {
    KfmFixture fx;
    auto profile = TKfmEntry::Create(KfmFixture::Record("ABC 1"));
    for (const char* ral : {"9016", "7016", ""}) {
        auto c = profile->AddColor();
        t1Oberfl o{};
        // An empty text stands for the plain colour: kind 50, no colour number, and the article
        // number itself as key.
        o.art = int16_t(*ral ? 4 : 50);
        o.SetBez(ral);
        c->SetColor(o);
        c->SetKey(QByteArray("ABC 1") + (*ral ? "-" + QByteArray(ral) : QByteArray()));
        c->SetPrice(*ral ? 10 : 5);
    }
    auto aux = TKfmEntry::Create(KfmFixture::Record("ABC 2", tTeilart::taHilfsprofil));
    for (int i = 1; i <= 2; ++i) {
        auto r = aux->AddKfmReference();
        r->SetKfmReferenceKey(tStKey("ABC R" + QByteArray::number(i)));
        r->SetXOffset(i * 1.5);
    }
    fx.file->OpenRW();
    fx.file->AddKfmEntry(profile);
    fx.file->AddKfmEntry(aux);
    // The changes are finished and the file closed before the downgrade rewrites it in the old
    // format.
    fx.file->Close();
    ASSERT_TRUE(fx.file->DowngradeFormat(8, 0, 0, 0));
    const QByteArray bytes = TTestFolder::Read(fx.dir.File(QStringLiteral("KFM60.DAT")));
    ASSERT_EQ(bytes.size(), 2 * qsizetype(sizeof(tStKfm71)));
    tStKfm71 k[2];
    std::memcpy(static_cast<void*>(k), bytes.constData(), sizeof k);
    EXPECT_EQ(QByteArray(k[0].Nummer.Bytes()), "ABC 1");

    TColourList100 list{};
    ASSERT_TRUE(UnpackColours(k[0], list, nullptr));
    // Added last but first in the area. The other two follow by number, so 7016 comes before 9016
    // although it was added after it.
    EXPECT_EQ(+list[0].o.art, 50);
    EXPECT_FLOAT_EQ(+list[0].preis, 5);
    // The others as stored (by their numbers).
    EXPECT_EQ(QByteArray(list[1].o.Bez().Bytes()), "7016");
    EXPECT_EQ(QByteArray(list[1].nummer.Bytes()), "ABC 1-7016");
    EXPECT_EQ(QByteArray(list[2].o.Bez().Bytes()), "9016");
    EXPECT_FALSE(IsUsedColour(list[3]));

    EXPECT_EQ(k[1].b.Teilart, uint8_t(tTeilart::taHilfsprofil));
    const auto* slots = reinterpret_cast<const tColTyp71Hilfsprofil*>(k[1].cols);
    EXPECT_EQ(QByteArray(slots[0].hpnummer.Bytes()), "ABC R1");
    // The second reference was stored with 2 * 1.5 = 3.
    EXPECT_FLOAT_EQ(+slots[1].verschubx, 3);
    EXPECT_TRUE(slots[2].hpnummer.IsEmpty());
}

}  // namespace

namespace {

// Copies the record's bytes, so the result stays valid after the record is changed; adding several
// results gives the contents of a file with several records.
QByteArray RawOf(const auto& r) { return QByteArray(reinterpret_cast<const char*>(&r), sizeof r); }

// Up from the oldest format the colour area becomes the article's colour entries or its
// references; what a killed run already added is not added twice.
TEST(KfmConversions, TheUpgradeFromTheOldestFormatMovesTheColourAreaIntoTheSubEntries) {
    TTestFolder dir;
    tStKfm71 profile = Zero<tStKfm71>();
    profile.Nummer = "ABC 1";
    profile.b.Teilart = uint8_t(tTeilart::taProfil);
    // Fills one slot of the profile's colour area. An empty key leaves the slot's number empty
    // too, which is the case where the article's number must serve as key later.
    auto slot = [&](int i, int16_t art, const char* key, float price, float minimum) {
        tColTyp71& s = profile.Slot(i);
        s.o.art = art;
        s.o.SetBez(key);
        s.nummer = *key ? "ABC 1-" + QByteArray(key) : QByteArray();
        s.preis = price;
        s.abmenge = minimum;
    };
    slot(0, 4, "9016", 10, 0);
    profile.Slot(0).KeineLagerware = 1;
    slot(1, 4, "9016", 8, 50);  // the same colour from 50 pieces
    slot(2, 50, "", 5, 0);
    tStKfm71 aux = Zero<tStKfm71>();
    aux.Nummer = "ABC 2";
    aux.b.Teilart = uint8_t(tTeilart::taHilfsprofil);
    auto* refs = reinterpret_cast<tColTyp71Hilfsprofil*>(aux.cols);
    refs[0].hpnummer = "ABC R1";
    refs[0].verschubx = 1.5f;
    // Slots 1 and 2 stay empty; the upgrade skips them and yields two references, not four.
    refs[3].hpnummer = "ABC R2";

    const TKfm71SubEntries expected = SubEntriesOfKfm71(profile, nullptr);
    ASSERT_EQ(expected.colours.size(), 3u);
    // The slot with a minimum of 50 pieces has the same key as the one before it, so this number
    // is what keeps the two entries apart.
    EXPECT_EQ(+expected.colours[1].fromAmountId, 1);
    EXPECT_EQ(QByteArray(expected.colours[2].key.Bytes()), "ABC 1");  // no number: the article's
    EXPECT_EQ(SubEntriesOfKfm71(aux, nullptr).auxProfileReferences.size(), 2u);
    dir.Put(QStringLiteral("KFMC112.DAT"), RawOf(expected.colours[0]));  // left by a killed run
    dir.Put(QStringLiteral("KFM60.DAT"), RawOf(profile) + RawOf(aux));
    {
        auto file = std::make_unique<tFileKfm>(dir.Path());
        file->CheckOldFormats();
    }
    ASSERT_EQ(TTestFolder::Read(dir.File(QStringLiteral("KFM114.DAT"))).size(), 2 * 708);

    const QByteArray colours = TTestFolder::Read(dir.File(QStringLiteral("KFMC112.DAT")));
    // Three records, not four: the one already in the file is recognised and not added again.
    ASSERT_EQ(colours.size(), 3 * qsizetype(sizeof(TKfmColorEntryRec)));
    QStringList seen;
    for (int i = 0; i < 3; ++i) {
        TKfmColorEntryRec r;
        std::memcpy(static_cast<void*>(&r), colours.constData() + i * sizeof r, sizeof r);
        seen << QStringLiteral("%1 %2 %3 %4 %5")
                    .arg(QString::fromLatin1(r.key.Bytes()))
                    .arg(+r.color.art)
                    .arg(+r.fromAmountId)
                    .arg(double(+r.price))
                    .arg(+r.options);
    }
    // Sorted so that the test does not depend on the order of the records in the file. Each text
    // reads key, kind, amount number, price, options; the 2 at the end of the 10-price entry comes
    // from KeineLagerware.
    seen.sort();
    EXPECT_EQ(seen,
              QStringList({QStringLiteral("ABC 1 50 0 5 0"), QStringLiteral("ABC 1-9016 4 0 10 2"),
                           QStringLiteral("ABC 1-9016 4 1 8 0")}));
    const QByteArray references = TTestFolder::Read(dir.File(QStringLiteral("KFMAUREF.DAT")));
    ASSERT_EQ(references.size(), 2 * qsizetype(sizeof(TAuxProfileReferenceRec)));
    TAuxProfileReferenceRec first;
    std::memcpy(static_cast<void*>(&first), references.constData(), sizeof first);
    EXPECT_EQ(QByteArray(first.kfmReferenceKey.Bytes()), "ABC R1");
    EXPECT_FLOAT_EQ(+first.xOffset, 1.5f);
    // Cleared because the conversion of this folder set it as well.
    KfmOldRecordColoursHook = nullptr;
}

}  // namespace
