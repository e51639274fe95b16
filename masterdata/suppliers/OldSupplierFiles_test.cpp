/*
 * Checks the binary supplier records of the older format and the files that hold them. A record
 * spreads the data of a colour over several arrays chosen by colour number, and the tests set
 * values through the access functions, then read them back or look into the arrays. The file tests
 * write raw records to HERST60.DAT, let opening or DoConvertFormat turn them into HERST80.DAT, and
 * exercise the separate file of sub-colours with its buffer in tFileHersteller.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "foundation/Basics.h"
#include "foundation/test_ErrorReports.h"
#include "masterdata/core/StammfileRegistration.h"
#include "masterdata/suppliers/st_main.oldTypes.h"
#include "masterdata/suppliers/st_main.supplierfile.h"
#include "platform/win/FileRoutines.h"
#include "platform/win/test_TempDir.h"

namespace {

// Zeroes the whole record, so the arrays start empty and the raw bytes written to a file are
// defined. This holds only while the record is plain data that owns nothing. The key is set
// afterwards, or the memset would wipe it.
std::unique_ptr<tStHersteller> Blank(const char* key = "ABC") {
    auto r = std::make_unique<tStHersteller>();
    std::memset(static_cast<void*>(r.get()), 0, sizeof *r);
    r->HKey = key;
    return r;
}

TEST(OldSupplierRecord, ColourViewsOfEveryGroupRoundTripWithoutOverlap) {
    auto r = Blank();
    // Most of these sit in pairs on both sides of a group border, such as 10 and 11 or 200 and
    // 201, where a wrong array or index would show first.
    const int numbers[] = {2, 10, 11, 60, 61, 65, 100, 101, 150, 151, 200, 201, 250, 500};
    for (int n : numbers) {
        tHerstCol c{};
        c.bez = QByteArray("name") + QByteArray::number(n);
        c.bezkurz = QByteArray("k") + QByteArray::number(n);
        c.ext = QByteArray("e") + QByteArray::number(n);
        c.typ = uint8_t(n % 7);
        // Codes are 16 bits wide: 500 * 3 = 1500 has the high byte 5, and the negative codei2
        // values have a high byte for each colour here.
        c.codeS = int16_t(n * 3);  // high bytes from 150 on
        c.codei = int16_t(n + 1);
        c.codei2 = int16_t(-n);
        c.codea = int16_t(n);
        c.colrgb = n * 1000;
        c.colrgbvalid = true;
        c.preistyp = uint8_t(n % 5);
        // The bit above the low word is there to show where the high word is kept and where it is
        // lost.
        c.preisvars = 0x10000u + uint32_t(n);
        c.preise.MinBestellpreis = float(n);
        SetHerstCol(*r, n, c);
    }
    // A second loop, after all colours are stored: if two of them shared a place, the later one
    // would have overwritten the earlier.
    for (int n : numbers) {
        SCOPED_TRACE(n);
        const tHerstCol c = GetHerstCol(*r, n);
        EXPECT_EQ(+c.colnr, n);
        // Neither the number nor the surface was set above. Reading derives both from the colour
        // number, so 2 gives art 102.
        EXPECT_EQ(+c.oberfl.art, n + 100);
        EXPECT_EQ(c.bez.Bytes(), QByteArray("name") + QByteArray::number(n));
        EXPECT_EQ(c.bezkurz.Bytes(), QByteArray("k") + QByteArray::number(n));
        EXPECT_EQ(c.ext.Bytes(), QByteArray("e") + QByteArray::number(n));
        EXPECT_EQ(+c.typ, n % 7);
        EXPECT_EQ(+c.codeS, int16_t(n * 3));
        EXPECT_EQ(+c.codei, n + 1);
        EXPECT_EQ(+c.codei2, -n);
        EXPECT_EQ(+c.codea, n);
        EXPECT_EQ(+c.colrgb, n * 1000);
        EXPECT_TRUE(+c.colrgbvalid);
        EXPECT_EQ(+c.preistyp, n % 5);
        // Above 200 a colour keeps only the low word of its price-variant set.
        EXPECT_EQ(+c.preisvars, n <= 200 ? 0x10000u + uint32_t(n) : uint32_t(n));
        // Prices exist for colours 1 to 60 only.
        EXPECT_EQ(+c.preise.MinBestellpreis, n <= 60 ? float(n) : 0.f);
    }
    // Colour 1 is no supplier colour; 501 lies outside.
    for (int n : {1, 0, 501}) EXPECT_EQ(+GetHerstCol(*r, n).colnr, 0);
    // 65 reads its price type just behind the 60 elements of the first array.
    EXPECT_EQ(+r->colpreistyp61[4], 65 % 5);
    // Index 65 - 61 = 4. This array has the low word alone; the 0x10000 that the loop read back
    // for colour 65 is kept elsewhere.
    EXPECT_EQ(+r->fColpreisvars61LoWord[4], 65);
}

TEST(OldSupplierRecord, CodeHighBytesFillTheTableAndCloseGaps) {
    auto r = Blank();
    SetHerstColCode(*r, kColCodeS, 5, 0x0105);
    SetHerstColCode(*r, kColCodeI, 5, 0x0205);
    SetHerstColCode(*r, kColCodeA, 7, 0x0307);
    SetHerstColCode(*r, kColCodeI, 5, 0x0405);  // the same place again
    EXPECT_EQ(+r->fColCodeHiByteArray[1].hiByte, 4);
    EXPECT_EQ(+r->fColCodeHiByteArray[3].codeType, 0);
    // The entry of colour 7 moves from place 2 to place 1, so the table stays without gaps and
    // must be searched by type and colour, not by a remembered place.
    SetHerstColCode(*r, kColCodeI, 5, 0x0033);  // high byte 0 removes the middle place
    EXPECT_EQ(GetHerstColCode(*r, kColCodeI, 5), 0x33);
    EXPECT_EQ(+r->fColCodeHiByteArray[1].codeType, kColCodeA);
    EXPECT_EQ(+r->fColCodeHiByteArray[2].codeType, 0);
    EXPECT_EQ(GetHerstColCode(*r, kColCodeA, 7), 0x0307);
    EXPECT_EQ(GetHerstColCode(*r, kColCodeS, 5), 0x0105);

    TErrorReports reports;
    // Two places are still taken. Colours 1 to 123 get the next ones, which makes 125, and 124 to
    // 130 find none: seven reports.
    for (int n = 1; n <= 130; ++n) SetHerstColCode(*r, kColCodeI2, n, int16_t(0x0100 | n));
    EXPECT_EQ(reports.texts.count(QStringLiteral("No free position found for color code.")), 7);
    EXPECT_EQ(GetHerstColCode(*r, kColCodeI2, 130), 130);  // low byte kept, high byte lost
    EXPECT_EQ(GetHerstColCode(*r, kColCodeI2, 123), 0x0100 | 123);
}

TEST(OldSupplierRecord, NamesOutOfBoundsPriceDataAndFreeColours) {
    auto r = Blank();
    {
        TErrorReports reports;
        EXPECT_TRUE(GetHerstColBez(*r, 501).bez.IsEmpty());
        ASSERT_EQ(reports.texts.size(), 1);
        EXPECT_EQ(reports.texts[0],
                  QStringLiteral("TStHersteller.GetHerstColBez: Color index (501) out of bounds."));
    }
    // The price data is split as well: 0 to 15 lie in the first array and 16 onwards in the one
    // with 16 in its name, so index 30 is found at 30 - 16 = 14.
    for (int v = 0; v <= 30; ++v) {
        SetHerstPreisVer(*r, v, v + 1);
        SetHerstPreisstand(*r, v, 100.0 + v);
    }
    EXPECT_EQ(+r->fPreisVer[15], 16);
    EXPECT_EQ(+r->fPreisVer16[0], 17);
    EXPECT_EQ(+r->fPreisstand16[14], 130.0);
    // The start index is included: 20 is cleared and 19 keeps its value of 20.
    ClearHerstPriceDataFrom(*r, 20);
    EXPECT_EQ(GetHerstPreisVer(*r, 19), 20);
    EXPECT_EQ(GetHerstPreisVer(*r, 20), 0);
    EXPECT_EQ(GetHerstPreisstand(*r, 30), 0.0);

    // The record stores the opposite, "not available", so a zeroed record answers true. Variant 3
    // has the flag at index 2.
    EXPECT_TRUE(GetFreieProfilfarbenVerfuegbar(*r, 3));
    SetFreieProfilfarbenVerfuegbar(*r, 3, false);
    EXPECT_TRUE(r->fPreisvarFreieProfilfarbenNichtVerfuegbar[2]);
    EXPECT_FALSE(GetFreieProfilfarbenVerfuegbar(*r, 3));
    ClearFreieProfilfarbenNichtVerfuegbar(*r);
    EXPECT_TRUE(GetFreieProfilfarbenVerfuegbar(*r, 3));
}

// Takes the first size bytes of the record, which must not exceed its size in memory. The older
// file has shorter records, and the conversion finds key and name in that leading part.
QByteArray RecordBytes(const tStHersteller& r, int size) {
    return QByteArray(reinterpret_cast<const char*>(&r), size);
}

TEST(OldSupplierFile, Herst60IsConvertedAndSearchedByItsFirstThreeCharacters) {
    TTestFolder dir;
    auto a = Blank("ABC");
    a->Bezeichnung = "Alpha";
    auto x = Blank("XYZ");
    dir.Put(QStringLiteral("HERST60.DAT"), RecordBytes(*a, 31963) + RecordBytes(*x, 31963));
    {
        // Opening is enough to convert the old file; the size below counts records, not bytes.
        tFileHersteller f(dir.Path());
        ASSERT_TRUE(f.Exist());
        EXPECT_EQ(f.GetSize(), 2);
        const tStHersteller* found = f.FindEnt(QStringLiteral("abcd"), false);
        ASSERT_TRUE(found);
        EXPECT_EQ(f.GetEntStr(found), QStringLiteral("ABC / Alpha"));
        EXPECT_EQ(f.FindEntBuf(QStringLiteral("xyz"), false)->HKey.Bytes(), "XYZ");
        // With false as second argument an unknown key gives null; with true, as further down, it
        // throws.
        EXPECT_EQ(f.FindEntBuf(QStringLiteral("QQQ"), false), nullptr);
        QByteArray ext;
        // True says that the supplier was found. Its record is blank, so the extension itself is
        // not checked.
        EXPECT_TRUE(f.GetColourExt(QStringLiteral("xyz 4711"), 5, ext));
        EXPECT_FALSE(f.GetColourExt(QStringLiteral("QQQ"), 5, ext));
        try {
            f.FindEnt(QStringLiteral("QQQ"), true);
            ADD_FAILURE();
        } catch (const EFindEntNotFoundFatal& e) {
            EXPECT_TRUE(e.Message().contains(QStringLiteral("Hersteller \"QQQ\" nicht gefunden.")))
                << e.Message().toStdString();
        }
    }
    EXPECT_TRUE(FileExistsEx(dir.File(QStringLiteral("HERST80.DAT"))));
    // Both records went over, and each grew from 31963 to 51031 bytes.
    EXPECT_EQ(ReadTestFile(dir.File(QStringLiteral("HERST80.DAT"))).size(), 2 * 51031);
}

TEST(OldSupplierFile, SupplierFileAsksTheOldFileToRunItsOwnChain) {
    TTestFolder dir;
    dir.Put(QStringLiteral("HERST60.DAT"), RecordBytes(*Blank("ABC"), 31963));
    TStammfileRegistration::Init();
    {
        TSupplierXMLFile f(dir.Path());
        TFileOldFormat from, to;
        from.recname = QStringLiteral("tStHersteller60");
        from.filename = QStringLiteral("HERST60.DAT");
        to.recname = QStringLiteral("tStHersteller");
        EXPECT_TRUE(f.DoConvertFormat(from, to));
    }
    TStammfileRegistration::Done();
    EXPECT_TRUE(FileExistsEx(dir.File(QStringLiteral("HERST80.DAT"))));
    // The request ends with the newer binary file; no XML file is written by it.
    EXPECT_FALSE(FileExistsEx(dir.File(QStringLiteral("supplier.xml"))));
}

TStHerstellerSubCol SubCol(int mainColor, const char* name) {
    TStHerstellerSubCol c{};
    // Surfaces of supplier colours are numbered 100 above the colour, so main colour 5 is stored
    // as 105, the number FindSubColsBuf is asked for below.
    c.o.art = int16_t(mainColor + 100);
    c.o.SetBez(ShortString<16>(name));
    c.rgb = 0x123456;
    c.rgbvalid = true;
    return c;
}

TEST(OldSupplierFile, SubColoursFillPlacesAndRecordsAndAreDeletedWithThem) {
    TTestFolder dir;
    tFileHerstellerSubcols f(dir.Path());
    f.CreateIfNotExists();
    f.OpenRW();
    // Odd numbers go to colour 5 and even ones to colour 6, giving 50 and 51. A record has 100
    // places, so s100, the 101st, starts a second one.
    for (int i = 0; i < 101; ++i)
        f.AddSubColor(SubCol(i % 2 ? 5 : 6, QByteArray("s" + QByteArray::number(i)).constData()),
                      "ABC");
    // Another supplier never shares a record, so this opens the third; places count from 1.
    const TSubColorPositionInFile last = f.AddSubColor(SubCol(5, "other"), "XYZ");
    EXPECT_EQ(f.GetSize(), 3);
    EXPECT_EQ(+last.IndexSubColor, 1);
    EXPECT_EQ(f.GetSubColorListByMainColor("abc", 5).size(), 50u);
    EXPECT_EQ(f.GetSubColorListByMainColor("ABC", 6).size(), 51u);
    EXPECT_EQ(f.GetSubColorListByMainColor("XYZ", 5).ToString(), QStringLiteral("other"));

    const TStHerstellerSubCol s100 = f.GetSubColor(QStringLiteral("S100"), "ABC");
    EXPECT_EQ(s100.o.Bez().Bytes(), "s100");
    const TSubColorPositionInFile pos = f.GetSubColorPosition(s100, "ABC");
    EXPECT_EQ(+pos.IndexSubColor, 1);  // the 101st went into a second record
    // Extracting returns the sub-colour and deletes it from the file.
    EXPECT_EQ(f.ExtractSubColor(pos).o.Bez().Bytes(), "s100");
    EXPECT_EQ(f.GetSize(), 2);  // that record held nothing else
    // A name that is not found gives an empty sub-colour, not an error.
    EXPECT_TRUE(f.GetSubColor(QStringLiteral("s100"), "ABC").o.Bez().IsEmpty());
    // s1 has an odd number and so belongs to colour 5, which drops from 50 to 49.
    f.DeleteSubColor(SubCol(5, "s1"), "ABC");
    EXPECT_EQ(f.GetSubColorListByMainColor("ABC", 5).size(), 49u);
    f.Close();

    // The supplier file keeps one supplier's sub-colours after the first ask.
    tFileHersteller h(dir.Path());
    EXPECT_EQ(h.FindSubColsBuf("ABC", 105, &f).size(), 49u);
    f.OpenRW();
    f.AddSubColor(SubCol(5, "late"), "ABC");
    f.Close();
    // Still 49, because the buffer does not notice the sub-colour added since. Asking for XYZ
    // replaces the buffer, so the next question for ABC reads the file again and counts 50.
    EXPECT_EQ(h.FindSubColsBuf("ABC", 105, &f).size(), 49u);
    EXPECT_EQ(h.FindSubColsBuf("XYZ", 105, &f).size(), 1u);
    EXPECT_EQ(h.FindSubColsBuf("ABC", 105, &f).size(), 50u);
}

}  // namespace
