/*
 * Tests the colour view, the shared code table, the price-variant fields and the lookups in both
 * files on records built in memory. Each test starts from a zeroed record; the file test writes
 * such records byte for byte into a temporary folder and reads them back through the file classes.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <cstring>

#include "foundation/test_ErrorReports.h"
#include "masterdata/suppliers/st_main.oldSuppliers.h"
#include "platform/win/test_TempDir.h"

namespace {

// The zeroing matters: a code type of 0 marks a free place in the high-byte table, and a colour
// without data is expected to read as zero. The record is large, so it lives on the heap.
std::unique_ptr<tStHersteller> Supplier(const QByteArray& key) {
    auto h = std::make_unique<tStHersteller>();
    std::memset(static_cast<void*>(h.get()), 0, sizeof *h);
    h->HKey = key;
    return h;
}

TEST(OldSupplierColours, EachGroupHasItsOwnArrays) {
    auto h = Supplier("ABC");
    EXPECT_EQ(+GetHerstCol(*h, 1).colnr, 0) << "colour 1 is no supplier colour";
    h->colpreistyp61[4] = 3;  // colour 65: behind the 60 elements of colpreistyp
    EXPECT_EQ(+GetHerstCol(*h, 65).preistyp, 3);

    struct Case {
        int number;
        bool prices;
        bool hiWord;
    };
    // The numbers cover each group of arrays, with 5 and 42 on both sides of the split between 10
    // and 11 for names and prices, and 500 as the last valid number.
    for (const Case c :
         {Case{5, true, true}, Case{42, true, true}, Case{77, false, true}, Case{120, false, true},
          Case{180, false, true}, Case{250, false, false}, Case{500, false, false}}) {
        SCOPED_TRACE(c.number);
        tHerstCol col = GetHerstCol(*h, c.number);
        EXPECT_EQ(+col.colnr, c.number);
        EXPECT_EQ(+col.oberfl.art, c.number + 100);
        col.bez = "Weiss " + QByteArray::number(c.number);
        col.bezkurz = "W" + QByteArray::number(c.number);
        col.ext = "-" + QByteArray::number(c.number);
        col.colrgb = 0x102030 + c.number;
        col.colrgbvalid = true;
        // The high byte is not zero, so each case takes a place in the table: colour 500 gives
        // 0x13F4, stored as 0xF4 and 0x13. The a code of 7 fits its low byte and takes none.
        col.codeS = int16_t(0x1200 + c.number);
        col.codea = 7;
        // The value needs both words, 3 above and 5 below, so a lost high word shows.
        col.preisvars = 0x30005;
        col.preise.MinBestellpreis = 9;
        SetHerstCol(*h, c.number, col);
        const tHerstCol back = GetHerstCol(*h, c.number);
        EXPECT_EQ(QByteArray(back.bez.Bytes()), "Weiss " + QByteArray::number(c.number));
        EXPECT_EQ(QByteArray(back.ext.Bytes()), "-" + QByteArray::number(c.number));
        EXPECT_EQ(+back.colrgb, 0x102030 + c.number);
        EXPECT_TRUE(+back.colrgbvalid);
        EXPECT_EQ(+back.codeS, 0x1200 + c.number);
        EXPECT_EQ(+back.codea, 7);
        EXPECT_EQ(+back.preisvars, c.hiWord ? 0x30005u : 5u) << "colours above 200: 16 bits";
        EXPECT_FLOAT_EQ(+back.preise.MinBestellpreis, c.prices ? 9 : 0);
    }
    EXPECT_EQ(QByteArray(GetHerstColBez(*h, 120).bez.Bytes()), "Weiss 120");
    // Must exist before the failing call, whose report is read from it below.
    TErrorReports reports;
    EXPECT_TRUE(GetHerstColBez(*h, 501).bez.IsEmpty());
    EXPECT_EQ(reports.LastProc(),
              QStringLiteral("TStHersteller.GetHerstColBez: Color index (501) out of bounds."));
}

TEST(OldSupplierColours, CodeHighBytesShareOneTable) {
    auto h = Supplier("ABC");
    // Three codes with a high byte fill places 0 to 2 in this order.
    SetColCode(*h, kCodeS, 10, 0x0105);
    SetColCode(*h, kCodeI, 20, 0x0206);
    SetColCode(*h, kCodeA, 30, 0x0307);
    EXPECT_EQ(GetColCode(*h, kCodeI, 20), 0x0206);
    SetColCode(*h, kCodeI, 20, 0x0009);  // high byte 0: the gap closes
    EXPECT_EQ(GetColCode(*h, kCodeI, 20), 9);
    // The entry of the a code has moved from place 2 to place 1.
    EXPECT_EQ(+h->fColCodeHiByteArray[1].codeType, kCodeA);
    EXPECT_EQ(+h->fColCodeHiByteArray[2].codeType, 0);
    EXPECT_EQ(GetColCode(*h, kCodeA, 30), 0x0307);
    // Colours 100 to 222 are 123 entries; with the two left from above the table's 125 places are
    // full.
    for (int n = 100; n < 223; ++n) SetColCode(*h, kCodeS, n, 0x0101);
    TErrorReports reports;
    SetColCode(*h, kCodeS, 300, 0x0101);
    EXPECT_EQ(reports.LastProc(), QStringLiteral("No free position found for color code."));
    EXPECT_EQ(GetColCode(*h, kCodeS, 300), 1) << "the low byte only";

    SetPreisVer(*h, 3, 7);
    SetPreisVer(*h, 20, 8);
    SetPreisstand(*h, 20, 45000);
    // Variant 20 is element 20 - 16 = 4 of the second array. The unary plus passes a copy, as the
    // macro binds a reference and the packed field may be unaligned.
    EXPECT_EQ(+h->fPreisVer16[4], 8);
    // Starts in the first array and runs on through the second, so variant 20 is cleared while
    // variant 3 keeps its value.
    ClearPriceDataFrom(*h, 10);
    EXPECT_EQ(GetPreisVer(*h, 3), 7);
    EXPECT_EQ(GetPreisVer(*h, 20), 0);
    EXPECT_DOUBLE_EQ(GetPreisstand(*h, 20), 0);
    SetFreeProfileColoursAvailable(*h, 30, false);
    EXPECT_FALSE(FreeProfileColoursAvailable(*h, 30));
    EXPECT_EQ(+h->fPreisvarFreieProfilfarbenNichtVerfuegbar[29], 1);
    ClearFreeProfileColoursAvailable(*h);
    EXPECT_TRUE(FreeProfileColoursAvailable(*h, 30));
}

TEST(OldSupplierFiles, BufferedSearchAndSubColours) {
    TTestFolder dir;
    auto abc = Supplier("ABC");
    tHerstCol col = GetHerstCol(*abc, 5);
    col.ext = "-RAL";
    SetHerstCol(*abc, 5, col);
    auto xyz = Supplier("XYZ");
    // The file is plain records one after the other, without a header.
    QByteArray bytes(reinterpret_cast<const char*>(abc.get()), sizeof *abc);
    bytes += QByteArray(reinterpret_cast<const char*>(xyz.get()), sizeof *xyz);
    dir.Put(QStringLiteral("HERST80.DAT"), bytes);
    tFileHersteller file(dir.Path() + QLatin1Char('/'));
    QByteArray ext;
    // The key is stored as "ABC", so this also checks that case does not matter.
    ASSERT_TRUE(file.GetColourExt("abc", 5, ext));
    EXPECT_EQ(ext, "-RAL");
    // Just the first three characters count.
    EXPECT_TRUE(file.FindEntBuf("XYZ 4711"));
    EXPECT_FALSE(file.GetColourExt("QQQ", 5, ext));

    auto sub = std::make_unique<tStHerstellerSubcols>();
    std::memset(static_cast<void*>(sub.get()), 0, sizeof *sub);
    sub->Name = "ABC";
    // Kind code 105 belongs to main colour 5, while 106 below belongs to colour 6 and must not be
    // listed.
    sub->subcols[3].o.art = 105;
    sub->subcols[3].o.SetBez(ShortString<16>("RAL9016 matt"));
    sub->subcols[7].o.art = 106;
    sub->subcols[7].o.SetBez(ShortString<16>("other"));
    dir.Put(QStringLiteral("HERSBCOL.DAT"),
            QByteArray(reinterpret_cast<const char*>(sub.get()), sizeof *sub));
    tFileHerstellerSubcols subs(dir.Path() + QLatin1Char('/'));
    const auto list = subs.GetSubColorListByMainColor("abc", 5);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(QByteArray(list[0].o.Bez().Bytes()), "RAL9016 matt");
}

}  // namespace
