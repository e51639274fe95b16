/*
 * Checks the supplier conversion in both directions against real files in a temporary folder. Old
 * records are built in memory, written as raw bytes, upgraded to "supplier.xml" and written back,
 * and the result is compared byte for byte with the start. Further tests cover damaged fields, the
 * limits of the old record, the handler that stops a run, and downgrades that must fail before
 * they write. The last two fork child processes and kill them at random moments to see that a
 * half-done conversion leaves usable files.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <chrono>
#include <cstring>
#include <functional>
#include <random>

#include "foundation/Basics.h"
#include "masterdata/core/StammfileRegistration.h"
#include "masterdata/suppliers/st_main.oldTypes.h"
#include "masterdata/suppliers/st_main.supplierImpl.h"
#include "masterdata/suppliers/st_main.supplierfile.h"
#include "masterdata/suppliers/st_main.suppliers.converter.h"
#include "platform/rtl/SysUtils.h"
#include "platform/win/FileRoutines.h"
#include "platform/win/test_TempDir.h"

namespace {

// Zeroed as a whole, including padding, because the tests compare complete records as bytes. A
// record with only a key also stands for an old supplier without any further data.
std::unique_ptr<tStHersteller> BlankSupplier(const char* key) {
    auto r = std::make_unique<tStHersteller>();
    std::memset(static_cast<void*>(r.get()), 0, sizeof *r);
    r->HKey = key;
    return r;
}

// The old file is nothing but such images one after the other, so this serves both for writing
// test files and for comparing results.
QByteArray Bytes(const tStHersteller& r) {
    return QByteArray(reinterpret_cast<const char*>(&r), sizeof r);
}

// A record with every field the conversion maps, in plain ASCII so that it reads back
// byte for byte.
std::unique_ptr<tStHersteller> FullRecord() {
    auto r = BlankSupplier("ABC");
    r->KurzName = "Alpha";
    r->Bezeichnung = "Alpha Profile";
    r->StmVer = 42;
    r->Ablauf = 45000.5;
    r->Waehr = "EUR";
    r->IstZusatz = 1;
    r->cadpath = "C:\\CAD\\ABC";
    r->Alternativ = 1;
    r->HerstKKP = "Alpha KKP";
    r->Lieferant = 77;
    r->MainLanguage = 2;
    r->needhigherversion = 1;
    r->zweifarbreihenfolge = 1;
    r->productid = 4711;
    r->GrundspannlagenGueltig = 1;
    r->IsUTF8 = 1;
    r->VCS.revisionserver = 3;
    r->VCS.revisionlocal = 4;
    r->VCS.status = vs_committed;
    r->NurHerstellerfarben = 1;
    r->StdBeschlFarbenAnzeigen = 1;
    r->Farbschluessel = "FK";
    r->KeineHalbschalen = 1;
    r->IstBeschlaghersteller = 1;
    r->IstGlashersteller = 1;
    r->UseFixedHardwareColorList = 1;
    r->DateProductIDValid = 46000;
    r->EliminateLeadingZeroVIJ = 1;
    r->NichtAnzeigen = 1;
    r->TuerbeschNurAlsTechnischWie = 1;
    r->BestellnummerMitFarbbez = 1;
    r->preisvar = 7;
    r->PreisVarBez = "V7";
    // First and last place of the variables, then the first corner and the last T connection: an
    // index shifted by one would lose one of them or raise a range error.
    r->Herstellervariablen[0] = "first";
    r->Herstellervariablen[19] = "last";
    r->EckverbVars[0] = "Gehrung";
    r->TVerbVars[9] = "Stumpf";
    // Each variant gets its own values, so a mix-up of two variants shows. The negative
    // categories, down to -30, check that the sign survives.
    for (int v = 0; v <= 30; ++v) {
        SetHerstPreisVer(*r, v, 100 + v);
        SetHerstPreisstand(*r, v, 44000 + v);
        r->GruppPreisklassen[v] = int16_t(-v);
    }
    // Only variant 3 differs, which tells a converted flag from one left at its default.
    SetFreieProfilfarbenVerfuegbar(*r, 3, false);
    // Three different numbers show whether inside, outside and target are swapped. The 250 below
    // becomes 350, a number that no longer fits one byte once the 100 is added.
    r->zweifarbkombis[0] = {5, 6, 7};
    r->zweifarbkombis[1] = {250, 1, 2};
    tHerstCol c;
    std::memset(static_cast<void*>(&c), 0, sizeof c);
    c.colnr = 5;
    c.bez = "Weiss";
    c.bezkurz = "WS";
    c.typ = 2;
    c.codeS = 0x1234;
    c.codei = 12;
    c.codea = 300;
    c.ext = "W1";
    c.colrgb = 0xFFFFFF;
    c.colrgbvalid = true;
    c.preistyp = 1;
    // Has bits set in the lower and in the upper 16 bits, so losing either half would be noticed.
    c.preisvars = 0x00030005;
    c.preise.MinBestellpreis = 12.5f;
    c.preise.Ruestkosten[1] = {3.5f, 2};
    SetHerstCol(*r, 5, c);
    // The same variable is reused: what is not set again here, such as the extension and the
    // codes, is equal in both colours. The number lies above 255 and so checks that a colour
    // number is not cut to a byte.
    c.colnr = 333;
    c.bez = "Anthrazit";
    c.preisvars = 0x9;
    std::memset(&c.preise, 0, sizeof c.preise);
    SetHerstCol(*r, 333, c);
    return r;
}

// Sub-colours carry the new number of their main colour, 105 for old colour 5. The supplier key is
// not part of this entry; AddSubColor takes it separately.
TStHerstellerSubCol SubColour(int mainColor, const char* name, int32_t rgb) {
    TStHerstellerSubCol c{};
    c.o.art = int16_t(mainColor + 100);
    c.o.SetBez(ShortString<16>(name));
    c.rgb = rgb;
    c.rgbvalid = true;
    return c;
}

class SupplierConverter : public ::testing::Test {
protected:
    // The supplier files need the registry of master-data files, so it has to exist before a test
    // creates the first one and is taken down after each test.
    void SetUp() override { TStammfileRegistration::Init(); }
    void TearDown() override { TStammfileRegistration::Done(); }

    // Goes through DoConvertFormat, the way the supplier file itself is converted, and not
    // straight to the converter; the handling of the old file around the conversion is thus tested
    // as well.
    static bool Upgrade(TSupplierXMLFile& f) {
        TFileOldFormat from, to;
        from.recname = QStringLiteral("tStHersteller");
        from.filename = QStringLiteral("HERST80.DAT");
        to.isCurrentVersion = true;
        return f.DoConvertFormat(from, to);
    }
    // Here the current format is the source and the old record type the target, with main version
    // 8 as the one to serve.
    static bool Downgrade(TSupplierXMLFile& f) {
        TFileOldFormat from, to;
        from.isCurrentVersion = true;
        to.recname = QStringLiteral("tStHersteller");
        to.bisversion.hauptversion = 8;
        return f.DoConvertFormat(from, to);
    }
    // Writes the records in the given order without sorting. The sub-colours all belong to "ABC":
    // two for colour 5 and one for colour 6, which FullRecord does not have.
    void PutOldFiles(const std::vector<const tStHersteller*>& records) {
        QByteArray all;
        for (const tStHersteller* r : records) all += Bytes(*r);
        dir.Put(QStringLiteral("HERST80.DAT"), all);
        tFileHerstellerSubcols sub(dir.Path());
        sub.CreateIfNotExists();
        sub.OpenRW();
        sub.AddSubColor(SubColour(5, "Weiss matt", 0x101010), "ABC");
        sub.AddSubColor(SubColour(5, "Weiss glanz", 0x202020), "ABC");
        sub.AddSubColor(SubColour(6, "other", 0x303030), "ABC");
        sub.Close();
    }

    TTestFolder dir;
};

TEST_F(SupplierConverter, OldFileBecomesSupplierXmlAndWritesBackTheSameRecord) {
    const auto full = FullRecord();
    PutOldFiles({full.get()});
    {
        // The scope ends the life of this file object, so the next block reads what is on the disk
        // and not entries kept in memory.
        TSupplierXMLFile f(dir.Path());
        ASSERT_TRUE(Upgrade(f));
    }
    ASSERT_TRUE(FileExistsEx(dir.File(QStringLiteral("supplier.xml"))));
    EXPECT_FALSE(FileExistsEx(dir.File(QStringLiteral("HERST80.DAT"))));  // kept as backup
    {
        TSupplierXMLFile f(dir.Path());
        ASSERT_EQ(f.GetSize(), 1);
        const ISupplierPtr s = f.GetSupplier("ABC", true);
        ASSERT_TRUE(s);
        EXPECT_EQ(s->GetDescription(), QStringLiteral("Alpha Profile"));
        EXPECT_EQ(s->GetCurrency().Bytes(), "EUR");
        EXPECT_TRUE(s->GetIsStandalone());
        EXPECT_TRUE(s->GetIsCustomSupplier());
        EXPECT_EQ(s->GetCurrentPriceVariant(), 7);
        EXPECT_EQ(s->GetVariables().GetVariable(20), QStringLiteral("last"));
        EXPECT_EQ(s->GetConnections().GetTConnection(10).Bytes(), "Stumpf");
        // Corner 1 and T connection 10 make two entries; the eight empty ones between them must
        // not appear.
        EXPECT_EQ(s->GetConnections().Items().size(), 2u);

        // Old colour 5 is kind 105, with its own two sub-colours only.
        ASSERT_EQ(s->GetColors().GetCount(), 2);
        const ISupplierColorPtr c = s->GetColors().GetColor(105);
        ASSERT_TRUE(c);
        EXPECT_EQ(c->GetDescription(), QStringLiteral("Weiss"));
        EXPECT_EQ(c->GetCodeS(), 0x1234);
        EXPECT_EQ(c->GetValidPriceVariants(), 0x00030005u);
        ASSERT_EQ(c->GetSubColorList().Count(), 2);
        EXPECT_EQ(c->GetSubColorList()[1]->GetRgbValue(), 0x202020);
        ASSERT_TRUE(s->GetColors().GetColor(433));

        const TDualColorCombinationList& k = s->GetDualColorCombinations();
        ASSERT_EQ(k.Count(), 2);
        EXPECT_EQ(k[0]->GetColorTypeInside(), 105);
        EXPECT_EQ(k[0]->GetTargetColorType(), 107);
        EXPECT_EQ(k[1]->GetColorTypeInside(), 350);

        // Variants 0 to 30. Version 130 is the 100 + 30 set in FullRecord. Variant 0 has no flag
        // in the record, so its true comes from the default.
        ASSERT_EQ(s->GetVariantDataDict().Count(), 31);
        EXPECT_EQ(s->GetVariantVersion(30), 130);
        EXPECT_EQ(s->GetVariantData(30)->fDiscountGroupCategory, -30);
        EXPECT_FALSE(s->GetVariantData(3)->fFreeProfileColorsAvailable);
        EXPECT_TRUE(s->GetVariantData(0)->fFreeProfileColorsAvailable);

        ASSERT_TRUE(Downgrade(f));
    }
    const QByteArray back = TTestFolder::Read(dir.File(QStringLiteral("HERST80.DAT")));
    // Exactly one record: the old file has no header or trailer that would add to its size.
    ASSERT_EQ(back.size(), qsizetype(sizeof(tStHersteller)));
    const QByteArray want = Bytes(*full);
    // Stops at the first difference, since one shifted field would otherwise report a failure for
    // every byte behind it.
    for (qsizetype i = 0; i < want.size(); ++i)
        if (back[i] != want[i]) {
            ADD_FAILURE() << "first difference at offset " << i;
            break;
        }
    tFileHerstellerSubcols sub(dir.Path());
    EXPECT_EQ(sub.GetSubColorListByMainColor("ABC", 5).ToString(),
              QStringLiteral("Weiss matt, Weiss glanz"));
    EXPECT_TRUE(sub.GetSubColorListByMainColor("ABC", 6).empty());  // no colour 6 in the record
}

// Works on single records with no sub-colour file, apart from the last part, which writes one
// supplier to a file held in memory.
TEST_F(SupplierConverter, CurrencyDosTextsAndTheIndependentSupplier) {
    auto dos = BlankSupplier("D1 ");
    dos->Bezeichnung = QByteArrayView("M\x81ller\x07", 7);  // DOS u-umlaut and a control byte
    dos->Waehr = "CHF";
    // Overwrites the length byte after "CHF" was assigned. The characters are still valid, so only
    // the check of the raw length can reject the currency.
    reinterpret_cast<uint8_t*>(&dos->Waehr)[0] = 4;  // a length the field cannot hold
    // This key is the one of the independent supplier, whose currency is ignored although "EUR" is
    // well formed.
    auto independent = BlankSupplier("\xFF\xFF\xFF");
    independent->Waehr = "EUR";
    const ISupplierPtr a = TSupplierConverter::SupplierFromRecord(*dos, nullptr);
    EXPECT_EQ(a->GetKey().Bytes(), "D1");
    EXPECT_EQ(a->GetDescription(), QStringLiteral("M\u00fcller"));
    EXPECT_TRUE(a->GetCurrency().IsEmpty());
    const ISupplierPtr b = TSupplierConverter::SupplierFromRecord(*independent, nullptr);
    EXPECT_TRUE(b->GetCurrency().IsEmpty());
    // An old record without variant data still gives the 31 variants, all empty.
    ASSERT_EQ(b->GetVariantDataDict().Count(), 31);
    for (const auto& [nr, d] : b->GetVariantDataDict().Items()) EXPECT_TRUE(d->IsEmpty()) << nr;
    // They write an empty "Variants" element.
    TMemoryStream buffer;
    {
        // The file writes to the stream, which must outlive it. The scope ends before the stream's
        // memory is looked at.
        TSupplierXMLFile f(&buffer);
        f.CreateFile();
        f.OpenRw();
        f.WriteSupplier(a);
        f.Close();
    }
    // The document is held as UTF-16, two bytes for each unit, hence half the stream's size as the
    // length.
    const QString xml = QString::fromUtf16(reinterpret_cast<const char16_t*>(buffer.Memory()),
                                           qsizetype(buffer.Size() / 2));
    // Both spellings of an empty element mean the same in XML, so the test does not depend on
    // which one the writer uses.
    EXPECT_TRUE(xml.contains(QLatin1String("<Variants/>")) ||
                xml.contains(QLatin1String("<Variants></Variants>")))
        << xml.toStdString();
    EXPECT_FALSE(xml.contains(QLatin1String("SupplierVariantData"))) << xml.toStdString();
}

// Separates the two ways of handling what does not fit: surplus combinations and variant 31 are
// left out quietly, while bad indexes and values raise an error.
TEST_F(SupplierConverter, DowngradeDropsWhatTheRecordCannotHoldAndRefusesBadIndexes) {
    auto s = std::make_shared<TSupplier>();
    s->SetKey("ABC");
    // One more than the 1700 places. The inside colours run from 101 to 200 and then repeat, so
    // they are never 0 in the record, which would make a place count as unused.
    for (int i = 0; i < 1701; ++i) {
        auto c = std::make_shared<TDualColorCombination>();
        c->SetColorTypeInside(101 + i % 100);
        c->SetColorTypeOutside(102);
        c->SetTargetColorType(103);
        s->GetDualColorCombinations().Add(c);
    }
    // Must not raise an error in the call below, although it lies one past the last variant of the
    // record.
    s->SetVariantData(31, std::make_unique<TSupplierVariantData>());
    auto r = BlankSupplier("XXX");
    TSupplierConverter::RecordFromSupplier(*s, *r, nullptr);
    // The last places of both arrays. Combination 1199 has inside colour 101 + 99 = 200, stored as
    // 100; combination 1699 ends on the same value in place 499 of the second array.
    EXPECT_EQ(r->zweifarbkombis[1199].innen, 1199 % 100 + 1);
    EXPECT_EQ(r->zweifarbkombis2[499].innen, 1699 % 100 + 1);
    EXPECT_EQ(
        TSupplierConverter::SupplierFromRecord(*r, nullptr)->GetDualColorCombinations().Count(),
        1700);

    // Each case spoils one value of an otherwise valid supplier, so the error can only come from
    // that value. All lie just past their limit but the discount group, whose 40000 exceeds the
    // 32767 of a 16-bit number.
    struct Case {
        const char* what;
        std::function<void(TSupplier&)> set;
    };
    const Case cases[] = {
        {"variable 21",
         [](TSupplier& x) { x.GetVariables().SetVariable(21, QStringLiteral("v")); }},
        {"connection 11", [](TSupplier& x) { x.GetConnections().SetCornerConnection(11, "c"); }},
        {"price variant 256", [](TSupplier& x) { x.SetCurrentPriceVariant(256); }},
        {"discount group",
         [](TSupplier& x) {
             auto d = std::make_unique<TSupplierVariantData>();
             d->fDiscountGroupCategory = 40000;
             x.SetVariantData(2, std::move(d));
         }},
    };
    // The record can be shared by all cases, even after an exception left it half filled, because
    // RecordFromSupplier clears it first.
    for (const Case& c : cases) {
        auto x = std::make_shared<TSupplier>();
        x->SetKey("ABC");
        c.set(*x);
        EXPECT_THROW(TSupplierConverter::RecordFromSupplier(*x, *r, nullptr), ERangeError)
            << c.what;
    }
}

TEST_F(SupplierConverter, DowngradeNamesEachColourTheOldRecordHasNoPlaceFor) {
    {
        TSupplierXMLFile f(dir.Path());
        f.CreateFile();
        f.OpenRw();
        auto s = std::make_shared<TSupplier>();
        s->SetKey("ABC");
        // Chosen around both limits: less 100 they are 1, 5, 500 and 501, of which the record
        // takes 2 to 500.
        for (const int32_t nr : {101, 105, 600, 601}) {
            auto c = std::make_shared<TSupplierColor>();
            c->SetColorNumber(nr);
            c->SetDescription(QStringLiteral("Farbe %1").arg(nr));
            s->GetColors().SetColor(nr, c);
        }
        f.WriteSupplier(s);
        f.Close();
    }
    TSupplierXMLFile f(dir.Path());
    // Used directly because the list of dropped colours belongs to the converter object and would
    // not be reachable through Downgrade.
    TSupplierConverter converter;
    ASSERT_TRUE(converter.ConvertXmlToStammFile(f));
    // Two and not four, although each supplier is converted twice in a downgrade: the dry run
    // collects nothing.
    ASSERT_EQ(converter.DroppedColors().size(), 2);
    // The blank after the number keeps a longer number that begins with the same digits from
    // matching.
    EXPECT_TRUE(converter.DroppedColors()[0].contains(QStringLiteral("colour 101 ")));
    EXPECT_TRUE(converter.DroppedColors()[1].contains(QStringLiteral("colour 601 ")));
    EXPECT_TRUE(converter.DroppedColors()[0].startsWith(QStringLiteral("Supplier ABC:")));
    const QByteArray back = TTestFolder::Read(dir.File(QStringLiteral("HERST80.DAT")));
    ASSERT_EQ(back.size(), qsizetype(sizeof(tStHersteller)));
    tStHersteller r;
    std::memcpy(static_cast<void*>(&r), back.constData(), sizeof r);
    // Colours land in the place of their old number, so 105 is found at 5 and 600 at 500, the last
    // place.
    EXPECT_EQ(GetHerstCol(r, 5).bez.Bytes(), "Farbe 105");
    EXPECT_EQ(GetHerstCol(r, 500).bez.Bytes(), "Farbe 600");
}

TEST_F(SupplierConverter, RangeErrorEndsTheDowngradeBeforeAnyOldFileIsWritten) {
    {
        TSupplierXMLFile f(dir.Path());
        f.CreateFile();
        f.OpenRw();
        // The valid supplier sorts before the bad one. If ranges were checked only while writing,
        // "AAA" would already be in an old file when "BBB" fails.
        auto good = std::make_shared<TSupplier>();
        good->SetKey("AAA");
        auto bad = std::make_shared<TSupplier>();
        bad->SetKey("BBB");
        bad->GetVariables().SetVariable(21, QStringLiteral("v"));
        f.WriteSupplier(good);
        f.WriteSupplier(bad);
        f.Close();
    }
    TSupplierXMLFile f(dir.Path());
    EXPECT_THROW(Downgrade(f), ERangeError);
    // Neither of the two old files may appear under its final name, and the supplier file must
    // still be there for the next start.
    EXPECT_FALSE(FileExistsEx(dir.File(QStringLiteral("HERST80.DAT"))));
    EXPECT_FALSE(FileExistsEx(dir.File(QStringLiteral("HERSBCOL.DAT"))));
    EXPECT_TRUE(FileExistsEx(dir.File(QStringLiteral("supplier.xml"))));
}

TEST_F(SupplierConverter, HandlerStopsTheUpgradeBeforeTheSupplierItIsGiven) {
    const auto a = BlankSupplier("AAA");
    const auto b = BlankSupplier("BBB");
    PutOldFiles({a.get(), b.get()});
    // The new file lives in memory, so the folder holds nothing but the old files during this
    // conversion.
    TMemoryStream buffer;
    TSupplierXMLFile memory(&buffer);
    TSupplierConverter conv;
    QStringList seen;
    conv.fOnSupplierConverted = [&](const tStHersteller& old, const ISupplierPtr&, tFileHersteller&,
                                    tFileHerstellerSubcols&, bool& stop) {
        seen << QString::fromLatin1(old.HKey.View());
        // True from the second call on, which is the one for "BBB".
        stop = seen.size() == 2;
    };
    EXPECT_TRUE(conv.ConvertStammFileToXml(memory, dir.Path()));
    // Both were given to the handler, but only "AAA" was stored; the size of 1 shows that stopping
    // comes before the storing.
    EXPECT_EQ(seen, QStringList({QStringLiteral("AAA"), QStringLiteral("BBB")}));
    EXPECT_EQ(memory.GetSize(), 1);
}

// Kills rounds children at random moments of the work each does; the first round runs
// unkilled and gives the time over which the later kills spread. check sees what is left.
void KillRounds(int rounds, uint32_t seed, const std::function<void()>& setup,
                const std::function<bool()>& body, const std::function<void(int)>& check) {
    // The fixed seed repeats the same sequence of random draws; the moments of the kills still
    // vary with the time measured in round 0.
    std::mt19937 rng(seed);
    int64_t fullUs = 0;
    // Round 0 is the unkilled one, so there are rounds + 1 passes in all.
    for (int round = 0; round <= rounds; ++round) {
        setup();
        int fds[2];
        // The pipe tells the parent that the child is running, so the time to fork does not count
        // as part of the work.
        ASSERT_EQ(pipe(fds), 0);
        const pid_t child = fork();
        if (child == 0) {
            close(fds[0]);
            if (write(fds[1], "x", 1) != 1) _exit(2);
            // Leaves without the cleanup of a normal exit: the child is a copy of the test process
            // and must not run its exit handlers or flush its buffered output a second time.
            _exit(body() ? 0 : 1);
        }
        close(fds[1]);
        char c;
        // Blocks until the child's byte arrives. Its own write end has to be closed before, or a
        // child that died early would leave the parent waiting forever.
        ASSERT_EQ(read(fds[0], &c, 1), 1);
        close(fds[0]);
        const auto start = std::chrono::steady_clock::now();
        if (round > 0) {
            // The delay goes up to 110 percent of the measured time, so some kills may come after
            // the work is done. With 1000 microseconds measured, it lies between 0 and 1100.
            usleep(useconds_t(std::uniform_int_distribution<int64_t>(0, fullUs * 11 / 10)(rng)));
            // A child that has already finished keeps its process number until waitpid below
            // collects it, so the signal cannot hit another process.
            kill(child, SIGKILL);
        }
        int status = 0;
        waitpid(child, &status, 0);
        if (round == 0) {
            // If the work fails even without a kill, the later rounds prove nothing and there is
            // no usable time, so the test ends here.
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
            fullUs = std::chrono::duration_cast<std::chrono::microseconds>(
                         std::chrono::steady_clock::now() - start)
                         .count();
        }
        check(round);
    }
}

// Adds a larger set of old data, so the conversion takes long enough to be hit in the middle. The
// keys run from "100" to "139", each with the full record and two sub-colours for colour 5.
class SupplierConverterKill : public SupplierConverter {
protected:
    static constexpr int kSuppliers = 40;
    void SetUp() override {
        SupplierConverter::SetUp();
        for (int i = 0; i < kSuppliers; ++i) {
            auto r = FullRecord();
            r->HKey = QByteArray::number(100 + i);
            old += Bytes(*r);
        }
        tFileHerstellerSubcols sub(dir.Path());
        sub.CreateFile();
        sub.OpenRW();
        for (int i = 0; i < kSuppliers; ++i) {
            sub.AddSubColor(SubColour(5, "Weiss matt", 0x101010), QByteArray::number(100 + i));
            sub.AddSubColor(SubColour(5, "Weiss glanz", 0x202020), QByteArray::number(100 + i));
        }
        sub.Close();
        // Read back after Close, since the exact bytes of this file are what a complete downgrade
        // has to produce again.
        oldSubcols = TTestFolder::Read(File("HERSBCOL.DAT"));
    }
    QString File(const char* name) const { return dir.File(QLatin1String(name)); }
    void Remove(const char* name) const { QFile::remove(File(name)); }

    QByteArray old, oldSubcols;
};

TEST_F(SupplierConverterKill, KilledUpgradeLeavesTheOldFileOrTheCompleteNewOne) {
    const QString herst80 = File("HERST80.DAT"), xml = File("supplier.xml"),
                  backup = File("HERST80.DAT.tStHersteller");
    // Only recorded, not checked, because how many rounds finish before their kill depends on the
    // machine.
    int completed = 0;
    KillRounds(
        30, 11,
        [&] {
            // Each round starts with the old file alone; a new file or backup left from the round
            // before would make a killed upgrade look complete.
            Remove("supplier.xml");
            Remove("HERST80.DAT.tStHersteller");
            dir.Put(QStringLiteral("HERST80.DAT"), old);
        },
        [&] {
            TSupplierXMLFile f(dir.Path());
            return Upgrade(f);
        },
        [&](int round) {
            // Without the new file the upgrade counts as not done, and the old file must then be
            // unchanged under its own name so that the next start can repeat it.
            if (!FileExistsEx(xml)) {
                EXPECT_EQ(TTestFolder::Read(herst80), old) << round;
                return;
            }
            ++completed;
            // Once "supplier.xml" exists it must be complete: readable, with all 40 suppliers and,
            // for the last key written, the sub-colours too.
            TSupplierXMLFile f(dir.Path());
            EXPECT_FALSE(f.ParseFailed()) << round;
            EXPECT_EQ(f.GetSize(), kSuppliers) << round;
            const ISupplierPtr last = f.GetSupplier("139", false);
            ASSERT_TRUE(last) << round;
            ASSERT_TRUE(last->GetColors().GetColor(105)) << round;
            EXPECT_EQ(last->GetColors().GetColor(105)->GetSubColorList().Count(), 2) << round;
            // Before or after the old file was set aside, never lost.
            EXPECT_EQ(TTestFolder::Read(FileExistsEx(herst80) ? herst80 : backup), old) << round;
        });
    RecordProperty("completed", completed);
}

TEST_F(SupplierConverterKill, KilledDowngradeLeavesNoPartialOldFile) {
    // The upgrade runs once here and is not killed; it only provides a real supplier file, whose
    // bytes are the starting point of every round.
    dir.Put(QStringLiteral("HERST80.DAT"), old);
    {
        TSupplierXMLFile f(dir.Path());
        ASSERT_TRUE(Upgrade(f));
    }
    const QByteArray xmlBytes = TTestFolder::Read(File("supplier.xml"));
    const QString herst80 = File("HERST80.DAT");
    int completed = 0;
    KillRounds(
        15, 12,
        [&] {
            // Removes everything, temporary files of a killed round included, so that each round
            // sees only the supplier file.
            for (const QString& name : QDir(dir.Path()).entryList(QDir::Files))
                QFile::remove(dir.File(name));
            dir.Put(QStringLiteral("supplier.xml"), xmlBytes);
        },
        [&] {
            TSupplierXMLFile f(dir.Path());
            return Downgrade(f);
        },
        [&](int round) {
            // The supplier file stays whole until the old one is in place.
            const QStringList xmls =
                QDir(dir.Path()).entryList({QStringLiteral("supplier.xml*")}, QDir::Files);
            ASSERT_FALSE(xmls.isEmpty()) << round;
            EXPECT_EQ(TTestFolder::Read(dir.File(xmls.first())), xmlBytes) << round;
            // As long as the old supplier file is not in place, the new one must still have its
            // own name, or neither program version would find its data.
            if (!FileExistsEx(herst80)) {
                EXPECT_TRUE(FileExistsEx(File("supplier.xml"))) << round;
                return;
            }
            ++completed;
            // Seeing the old supplier file means the downgrade got as far as its last rename. The
            // sub-colour file is renamed before it and therefore has to be complete as well.
            EXPECT_EQ(TTestFolder::Read(herst80), old) << round;
            EXPECT_EQ(TTestFolder::Read(File("HERSBCOL.DAT")), oldSubcols) << round;
        });
    RecordProperty("completed", completed);
}

}  // namespace
