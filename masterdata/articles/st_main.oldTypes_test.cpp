/*
 * Packs colour lists into tStKfm71 records, unpacks them again and compares the results, once for
 * the ten slots and otherwise mostly for the packed stream. Some tests also check raw bytes of the
 * area or feed it damaged streams, so a change of the stored format shows up even if writer and
 * reader still agree with each other. Supplier data comes from small functions that stand in for a
 * supplier file, except in one test that writes a HERST80.DAT to a temporary folder. The last test
 * drives tStPackedKfm through changes, packing and error reports.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "foundation/test_ErrorReports.h"
#include "masterdata/articles/st_main.oldTypes.h"
#include "masterdata/suppliers/st_main.oldTypes.h"
#include "platform/win/test_TempDir.h"

namespace {

// Class "ABC PG1" and unit 6 are the values a stream leaves out when a colour has the same ones.
// isUTF8 is 1 so that numbers come back byte for byte.
tStKfm71 Article(const QByteArray& number = "ABC 4711") {
    tStKfm71 k;
    std::memset(static_cast<void*>(&k), 0, sizeof k);
    k.Nummer = number;
    k.b.PreisKlasse = "ABC PG1";
    k.b.GrundVE = 6;
    k.b.isUTF8 = 1;
    return k;
}

// Class, unit and minimum stay empty or zero, so a colour made here does not force the packed form
// unless a test sets more.
TColTyp100 OldColour(int16_t kind, const QByteArray& key, const QByteArray& number, float price) {
    TColTyp100 c{};
    c.o.art = kind;
    c.o.SetBez(ShortString<16>(key));
    c.nummer = number;
    c.preis = price;
    return c;
}

// The supplier "ABC" has colour 5 ("-RAL") of the old supplier file; no other supplier.
bool Extensions(const QByteArray& supplier, int colour, QByteArray& ext) {
    // The key arrives without the blank that follows it in a number. Other colours of "ABC" have
    // an empty extension, which still counts as a found supplier.
    if (supplier != "ABC") return false;
    ext = colour == 5 ? QByteArray("-RAL") : QByteArray();
    return true;
}

TEST(OldArticleColours, TenSimpleColoursStayUnpackedAndTheEleventhPacks) {
    tStKfm71 k = Article();
    TColourList100 list{};
    for (int i = 0; i < 10; ++i)
        list[size_t(i)] = OldColour(int16_t(i + 1), "C" + QByteArray::number(i),
                                    "ABC 4711-" + QByteArray::number(i), float(i) + 0.5f);
    ASSERT_TRUE(PackColours(k, list, Extensions));
    EXPECT_EQ(+k.b.ColsPacked, 0);
    EXPECT_EQ(QByteArray(k.Slot(9).nummer.Bytes()), "ABC 4711-9");
    TColourList100 back{};
    ASSERT_TRUE(UnpackColours(k, back, Extensions));
    EXPECT_EQ(QByteArray(back[3].nummer.Bytes()), "ABC 4711-3");
    EXPECT_EQ(QByteArray(back[3].preisklasse.Bytes()), "ABC PG1") << "the article's class";
    EXPECT_FLOAT_EQ(+back[3].preis, 3.5f);

    list[10] = OldColour(11, "C10", "ABC 4711-10", 1);
    ASSERT_TRUE(PackColours(k, list, Extensions));
    EXPECT_EQ(+k.b.ColsPacked, 1);
    ASSERT_TRUE(UnpackColours(k, back, Extensions));
    for (int i = 0; i <= 10; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(+back[size_t(i)].o.art, +list[size_t(i)].o.art);
        EXPECT_EQ(back[size_t(i)].o.Bez().Bytes(), list[size_t(i)].o.Bez().Bytes());
        EXPECT_EQ(back[size_t(i)].nummer.Bytes(), list[size_t(i)].nummer.Bytes());
        EXPECT_FLOAT_EQ(+back[size_t(i)].preis, +list[size_t(i)].preis);
        // The stream stores only a class of the colour's own, so the class is empty here, whereas
        // the slots gave the article's "ABC PG1".
        EXPECT_TRUE(back[size_t(i)].preisklasse.IsEmpty());
    }
    EXPECT_FALSE(IsUsedColour(back[11]));
}

TEST(OldArticleColours, PackedStreamKeepsWhatItStoresAndDropsWhatItDerives) {
    tStKfm71 k = Article();
    TColourList100 list{};
    list[0] = OldColour(300, "RAL9016", "ABC 4711", 2);  // the article's own number: not stored
    list[0].lagerKunde = 1;
    list[0].ve = 6;  // the article's packing unit: not stored
    list[0].abmenge = 3;
    list[0].KeineLagerware = 1;
    list[0].PreisAufAnfrage = 1;
    list[0].isutf8 = 1;
    list[1] = OldColour(98, "", "XYZ 0815", 1);  // a kind code that looks like a tag
    list[1].preisklasse = "ABC GROUP7";
    list[1].ve = 4;
    list[2] = OldColour(105, "", "ABC 4711-RAL", 1);  // supplier colour 5 with its extension
    list[2].preisklasse = "ABC GROUP7";
    list[3] = OldColour(2, "", "", 7);  // a price alone makes a colour
    list[3].preisklasse = "ABC PG1";
    ASSERT_TRUE(PackColours(k, list, Extensions));
    ASSERT_EQ(+k.b.ColsPacked, 1);
    // Head "c" with kind 300 and options 1, flags, price, minimum, key "RAL9016".
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(k.cols), 5).toHex(), "63012c0151");
    TColourList100 back{};
    ASSERT_TRUE(UnpackColours(k, back, Extensions));
    EXPECT_EQ(+back[0].o.art, 300);
    EXPECT_EQ(+back[0].lagerKunde, 1);
    EXPECT_EQ(+back[0].KeineLagerware, 1);
    EXPECT_FLOAT_EQ(+back[0].ve, 0);
    EXPECT_FLOAT_EQ(+back[0].abmenge, 3);
    // Neither form of the area has a place that PackColours fills with PreisAufAnfrage or isutf8,
    // so both come back as 0.
    EXPECT_EQ(+back[0].PreisAufAnfrage, 0);
    EXPECT_EQ(+back[0].isutf8, 0);
    EXPECT_EQ(QByteArray(back[0].nummer.Bytes()), "ABC 4711");
    EXPECT_EQ(+back[1].o.art, 98);
    EXPECT_FLOAT_EQ(+back[1].ve, 4);
    EXPECT_EQ(QByteArray(back[1].nummer.Bytes()), "ABC 0815") << "another supplier's number";
    EXPECT_EQ(QByteArray(back[1].preisklasse.Bytes()), "ABC GROUP7");
    EXPECT_EQ(QByteArray(back[2].nummer.Bytes()), "ABC 4711-RAL");
    EXPECT_EQ(QByteArray(back[2].preisklasse.Bytes()), "ABC GROUP7") << "as the previous one";
    EXPECT_TRUE(back[3].preisklasse.IsEmpty()) << "the article's class is not stored";
    EXPECT_FLOAT_EQ(+back[3].preis, 7);
    EXPECT_FALSE(IsUsedColour(back[4]));

    // Without the supplier of a supplier colour neither direction works.
    EXPECT_FALSE(PackColours(k, list, nullptr));
    tStKfm71 copy = k;
    ASSERT_TRUE(PackColours(copy, list, Extensions));
    // This stream was written with the supplier known, so the first entry holds no number. Its
    // kind is set before the lookup fails, which is why 300 is found below.
    EXPECT_FALSE(UnpackColours(copy, back, nullptr));
    EXPECT_EQ(+back[0].o.art, 300) << "what was read stays";
}

TEST(OldArticleColours, HundredColoursDoNotFitAndDamagedStreamsAreRefused) {
    tStKfm71 k = Article();
    TColourList100 list{};
    for (int i = 0; i < kColourListSize; ++i)
        list[size_t(i)] = OldColour(int16_t(i + 1), "KEY" + QByteArray::number(i),
                                    "ABC 4711-" + QByteArray::number(i), 1);
    // Ten entries of 14 bytes and 28 of 16 fill 588 bytes. Head, flags, price and key of the 39th
    // take the last 12, and its number no longer fits.
    EXPECT_FALSE(PackColours(k, list, Extensions));
    EXPECT_EQ(+k.b.ColsPacked, 1);
    EXPECT_NE(k.cols[0], 0) << "partly written";

    // A surface key longer than 16 bytes.
    tStKfm71 bad = Article();
    bad.b.ColsPacked = 1;
    // Kind 1, flags with the key bit, price 0 and a key length of 17, one more than the reader
    // accepts.
    const uint8_t longKey[] = {1, 0x01, 0, 0, 0, 0, 17};
    std::memcpy(bad.cols, longKey, sizeof longKey);
    TColourList100 back{};
    EXPECT_FALSE(UnpackColours(bad, back, Extensions));
    // Two entries of 278 bytes, then a number that runs past the area: the two stay.
    std::memset(bad.cols, 0, sizeof bad.cols);
    int pos = 0;
    for (int e = 0; e < 2; ++e) {
        const uint8_t head[] = {uint8_t(e + 1), 0x03, 0, 0, 0x80, 0x3f, 16};
        std::memcpy(bad.cols + pos, head, sizeof head);
        pos += int(sizeof head) + 16;
        bad.cols[pos++] = 255;
        std::memset(bad.cols + pos, 'n', 255);
        pos += 255;
    }
    // This entry starts at byte 558. After its seven bytes 35 are left, fewer than the 200 its
    // number asks for.
    const uint8_t last[] = {3, 0x02, 0, 0, 0, 0, 200};
    std::memcpy(bad.cols + pos, last, sizeof last);
    EXPECT_FALSE(UnpackColours(bad, back, Extensions));
    EXPECT_EQ(+back[1].o.art, 2);
    EXPECT_FLOAT_EQ(+back[1].preis, 1);
    // The number is stored only after it was read in full, so the failing entry has none.
    EXPECT_TRUE(back[2].nummer.IsEmpty());
}

// With an empty extension the implied number equals the article's and is left out. With "-7" it
// would be "ABC 4711-7", and with an unknown supplier it cannot be built, so in both cases an
// empty relative text is stored. Eleven colours force the stream.
TEST(OldArticleColours, ASupplierColourWithTheArticlesOwnNumberComesBack) {
    struct Case {
        const char* name;
        TOldSupplierColourExt ext;
    };
    const Case cases[] = {
        {"empty extension", Extensions},
        {"extension", [](const QByteArray&, int, QByteArray& e) { return e = "-7", true; }},
        {"unknown supplier", [](const QByteArray&, int, QByteArray&) { return false; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tStKfm71 k = Article();
        TColourList100 list{};
        for (int i = 0; i < 11; ++i)
            list[size_t(i)] = OldColour(int16_t(200 + i), "", "ABC 4711", 1);
        ASSERT_TRUE(PackColours(k, list, c.ext));
        ASSERT_EQ(+k.b.ColsPacked, 1);
        TColourList100 back{};
        ASSERT_TRUE(UnpackColours(k, back, c.ext));
        for (int i = 0; i < 11; ++i)
            EXPECT_EQ(QByteArray(back[size_t(i)].nummer.Bytes()), "ABC 4711");
    }
}

TEST(OldArticleColours, ANumberLeftOutIsOneTheReaderCanBuild) {
    // Found by fuzzing: an article without a number whose colour 28 of an unknown supplier has
    // no number either and a price class of blanks and zeros.
    const QByteArray found =
        QByteArray::fromHex("0100befe7eff1e1e0001763f1e0001763f1b00000000801e45ea763f0080");
    tStKfm71 k;
    std::memset(static_cast<void*>(&k), 0, sizeof k);
    std::memcpy(&k, found.constData() + 1, size_t(found.size() - 1));
    // The copied bytes end long before this field, so the packed form has to be set by hand.
    k.b.ColsPacked = 1;
    const auto unknown = [](const QByteArray&, int, QByteArray&) { return false; };
    TColourList100 list{};
    ASSERT_TRUE(UnpackColours(k, list, unknown));
    ASSERT_EQ(+list[0].o.art, 128);
    ASSERT_TRUE(list[0].nummer.IsEmpty());
    // Kind 128 is a supplier colour, so without its supplier the empty number must be written out;
    // otherwise the second reading would fail.
    ASSERT_TRUE(PackColours(k, list, unknown));
    TColourList100 back{};
    ASSERT_TRUE(UnpackColours(k, back, unknown));
    EXPECT_EQ(+back[0].o.art, 128);
    EXPECT_FLOAT_EQ(+back[0].preis, +list[0].preis);
    EXPECT_TRUE(back[0].nummer.IsEmpty());

    struct Case {
        const char* name;
        QByteArray article, number;
        TOldSupplierColourExt ext;
        const char* numberBack;
    };
    // An empty number does not always come back empty: it becomes the article's number if the
    // supplier is unknown, and the article's number with "-RAL" for colour 5 of "ABC". Only an
    // article without a number gives an empty one.
    const Case cases[] = {
        {"no number, unknown supplier", "ABC 4711", "", unknown, "ABC 4711"},
        {"no number, known supplier", "ABC 4711", "", Extensions, "ABC 4711-RAL"},
        {"no article number", "", "", unknown, ""},
        {"the extension", "ABC 4711", "ABC 4711-RAL", Extensions, "ABC 4711-RAL"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tStKfm71 a = Article(c.article);
        TColourList100 colours{};
        colours[0] = OldColour(105, "", c.number, 2);
        colours[0].lagerKunde = 1;  // the packed form
        ASSERT_TRUE(PackColours(a, colours, c.ext));
        ASSERT_EQ(+a.b.ColsPacked, 1);
        ASSERT_TRUE(UnpackColours(a, back, c.ext));
        EXPECT_EQ(QByteArray(back[0].nummer.Bytes()), c.numberBack);
    }
}

// Compared with the skipped entry, the last colour would be marked "as before", and the reader
// would give it "ABC GROUP1" from the entry it read before. The reader fills the list without
// gaps, so that colour comes back at index 1.
TEST(OldArticleColours, AClassAsBeforeIsTheClassOfTheColourWrittenBefore) {
    tStKfm71 k = Article();
    TColourList100 list{};
    list[0] = OldColour(1, "", "ABC 4711-1", 1);
    list[0].preisklasse = "ABC GROUP1";
    list[1].preisklasse = "ABC GROUP2";  // not used: not written
    list[2] = OldColour(2, "", "ABC 4711-2", 1);
    list[2].preisklasse = "ABC GROUP2";
    list[2].lagerKunde = 1;
    ASSERT_TRUE(PackColours(k, list, Extensions));
    TColourList100 back{};
    ASSERT_TRUE(UnpackColours(k, back, Extensions));
    EXPECT_EQ(QByteArray(back[0].preisklasse.Bytes()), "ABC GROUP1");
    EXPECT_EQ(QByteArray(back[1].preisklasse.Bytes()), "ABC GROUP2");
}

// Byte 0x81 is "ü" in the DOS character set. With isUTF8 at 0 it is converted, with 1 the same
// byte is passed on unchanged. ColsPacked is 0, so this goes through the slots.
TEST(OldArticleColours, NumbersOfADosRecordBecomeUtf8) {
    tStKfm71 k = Article();
    k.b.isUTF8 = 0;
    k.Slot(0).nummer = QByteArray("ABC M\x81LLER");
    k.Slot(0).preis = 1;
    TColourList100 back{};
    ASSERT_TRUE(UnpackColours(k, back, Extensions));
    EXPECT_EQ(QString::fromUtf8(back[0].nummer.Bytes()), QStringLiteral("ABC MüLLER"));
    k.b.isUTF8 = 1;
    ASSERT_TRUE(UnpackColours(k, back, Extensions));
    EXPECT_EQ(QByteArray(back[0].nummer.Bytes()), QByteArray("ABC M\x81LLER"));
}

TEST(OldArticleColours, SupplierExtensionsComeFromTheOldSupplierFile) {
    TTestFolder dir;
    auto h = std::make_unique<tStHersteller>();
    std::memset(static_cast<void*>(h.get()), 0, sizeof *h);
    h->HKey = "ABC";
    h->colext[4] = "-RAL";  // colour 5
    dir.Put(QStringLiteral("HERST80.DAT"),
            QByteArray(reinterpret_cast<const char*>(h.get()), sizeof *h));
    tFileHersteller file(dir.Path() + QLatin1Char('/'));
    // The function refers to the file object, which therefore has to stay in scope while packing
    // and unpacking use it.
    const TOldSupplierColourExt ext = OldSupplierColourExtOf(file);
    tStKfm71 k = Article();
    TColourList100 list{};
    list[0] = OldColour(105, "", "ABC 4711-RAL", 1);
    list[0].lagerKunde = 1;  // the packed form
    ASSERT_TRUE(PackColours(k, list, ext));
    ASSERT_EQ(+k.b.ColsPacked, 1);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(k.cols), 4).toHex(), "62690100")
        << "head b, kind, options, flags 0: no number stored";
    TColourList100 back{};
    ASSERT_TRUE(UnpackColours(k, back, ext));
    EXPECT_EQ(QByteArray(back[0].nummer.Bytes()), "ABC 4711-RAL");
    // The file holds only "ABC", so the rest "-RAL" of this supplier colour cannot be checked and
    // packing stops.
    tStKfm71 other = Article("XYZ 1");
    list[0].nummer = "XYZ 1-RAL";
    EXPECT_FALSE(PackColours(other, list, ext)) << "a supplier the file does not have";
}

TEST(PackedKfm, KeepsTheListAndPacksWhenAsked) {
    tStKfm71 k = Article();
    tStPackedKfm p(Extensions);
    p.SetRec(k);
    EXPECT_EQ(p.GetCount(), 0);
    p.setCol(OldColour(3, "weiss", "ABC 4711-W", 2));
    p.setCol(OldColour(4, "grau", "ABC 4711-G", 3));
    p.setCol(OldColour(3, "WEISS", "ABC 4711-X", 5));  // the same colour, key without case
    EXPECT_FALSE(p.KfmValid());
    EXPECT_EQ(p.GetCount(), 2);
    EXPECT_EQ(p.IndexOfCol(OldColour(4, "GRAU", "", 0)), 2);
    EXPECT_EQ(p.IndexOfCol(OldColour(5, "grau", "", 0)), -1);
    // GetCol clears the validity although it is only read here, so the next GetRec packs again.
    EXPECT_FLOAT_EQ(+p.GetCol(1).preis, 5);
    const tStKfm71 packed = p.GetRec();
    EXPECT_TRUE(p.KfmValid());
    EXPECT_EQ(QByteArray(packed.Slot(1).nummer.Bytes()), "ABC 4711-G");
    p.DeleteCol(1);
    EXPECT_EQ(+p.GetCol(1).o.art, 4);
    EXPECT_EQ(p.GetCount(), 1);
    {
        TErrorReports reports;
        // Both calls return the first colour; the index out of range is also reported.
        EXPECT_EQ(&p.GetCol(101), &p.GetCol(1));
        EXPECT_EQ(reports.LastProc(),
                  QStringLiteral("tStPackedKfm.GetRec: Index außerhalb des Bereichs"));
        tStKfm71 other = Article("XYZ 1");
        // The different number is reported, yet the colours are copied, as the last check shows.
        // GetCols packs first, because DeleteCol and GetCol have cleared the validity.
        p.GetCols(other);
        EXPECT_EQ(reports.LastProc(),
                  QStringLiteral("tStPackedKfm.GetCols: k.nummer<>fkfm.nummer"));
        EXPECT_EQ(QByteArray(other.Slot(0).nummer.Bytes()), "ABC 4711-G");
    }
    p.clear();
    EXPECT_EQ(p.GetCount(), 0);
}

}  // namespace
