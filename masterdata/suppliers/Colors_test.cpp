/*
 * Checks single supplier colours (number range, split description, price variants, setup costs)
 * and the customer colours kept per supplier in one XML file. The fixture writes that file with
 * suppliers ABC and XYZ and reads it through its own file object. The saving test goes through the
 * process-wide default instance instead, so it registers the master files first, then creates the
 * instance, and takes both down in reverse order.
 */
#include <gtest/gtest.h>

#include <thread>

#include "masterdata/core/StammfileRegistration.h"
#include "masterdata/core/test_StammXmlFixture.h"
#include "masterdata/suppliers/st_main.supplierfile.h"
#include "platform/win/test_TempDir.h"
#include "storage/files/XmlFileIO.h"

namespace {

// The file on disk is in stored form, so it is decoded before a test searches it for attributes.
QString ColoursTextOf(const QString& path) { return xmlfileio::DecodeTextFile(ReadTestFile(path)); }

TEST(SupplierColors, RecordAndAttributeForms) {
    TCustomerSuppliercolor c;
    c.SetSupplierKey("AB");
    c.SetColorNumber(7);
    EXPECT_EQ(c.GetPrimary(), QStringLiteral("AB;00007"));
    const int16_t art = c.GetOberfl().art;
    EXPECT_EQ(art, 7);
    // 40000 is above 32767, the largest int16_t, and must raise an error rather than wrap to a
    // negative number.
    EXPECT_THROW(c.SetColorNumber(40000), ERangeError);
    // 45 UTF-8 bytes: 30 in the first field, 10 in the second.
    const QString text = QStringLiteral("äöüäöüäöüäöüäöüäöüäöüäöüäöüäöüABCDE");
    c.SetDescription(text);
    EXPECT_EQ(c.GetRecord().bez.Length(), 30);
    EXPECT_EQ(c.GetRecord().bez2.Length(), 10);
    // The two fields hold 30 + 10 = 40 bytes. At two bytes for each umlaut, the first 20
    // characters come back and the rest is cut.
    EXPECT_EQ(c.GetDescription(), text.left(20));
    TAttributeNameValueList a;
    TCustomerSuppliercolor fresh;
    // A colour with nothing set writes just these two attributes; the others are left out.
    fresh.WriteColorAttributes(a);
    ASSERT_EQ(a.Count(), 2);
    EXPECT_EQ(a[0].Name, QStringLiteral("ColorNumber"));
    EXPECT_EQ(a[1].Name, QStringLiteral("NameReplacementActive"));

    TSupplierColor s;
    // The set is a bit mask in which variant n has bit n - 1: 4 is bit 2, so it admits variant 3,
    // while 1 admits variant 1 and not 3. An empty mask sets no limit, and variant 0 is valid even
    // with a mask.
    for (auto [vars, nr, valid] : {std::tuple{4ull, 3, true}, std::tuple{1ull, 3, false},
                                   std::tuple{0ull, 3, true}, std::tuple{1ull, 0, true}}) {
        s.SetValidPriceVariants(vars);
        EXPECT_EQ(s.IsValidInPriceVariant(nr), valid) << vars << "/" << nr;
    }
    TStringDictionary prices;
    s.ReadPriceElement(QStringLiteral("Prices"), prices);
    TStringDictionary setup;
    // The decimal comma is read as such and gives 2.5. Index counts from 1, so 4 fills
    // Ruestkosten[3].
    setup.Set(QStringLiteral("Price"), QStringLiteral("2,5"));
    setup.Set(QStringLiteral("MinBarCount"), QStringLiteral("3"));
    setup.Set(QStringLiteral("Index"), QStringLiteral("4"));
    s.ReadPriceElement(QStringLiteral("SetupCosts"), setup);
    float price = s.GetPrices().Ruestkosten[3].Preis;
    const int16_t bars = s.GetPrices().Ruestkosten[3].MinStangen;
    EXPECT_EQ(price, 2.5f);
    EXPECT_EQ(bars, 3);
    // Index 0 would point before the first slot; the element has to leave the price in slot 3 as
    // it was.
    setup.Set(QStringLiteral("Index"), QStringLiteral("0"));
    setup.Set(QStringLiteral("Price"), QStringLiteral("9"));
    s.ReadPriceElement(QStringLiteral("SetupCosts"), setup);
    price = s.GetPrices().Ruestkosten[3].Preis;
    EXPECT_EQ(price, 2.5f);
}

struct CustColsFixture : ::testing::Test {
    TTestFolder Dir;
    QString Path;
    void SetUp() override {
        // Colour 43 has no SupplierKey of its own, and its sub-colour carries the extra attribute
        // Odd, which the saving test looks for again.
        Path =
            Dir.Put(QStringLiteral("custcols.xml"),
                    StoredForm(QStringLiteral(
                        "<SupplierColors>\r\n"
                        "<Supplier Name=\"ABC\">\r\n"
                        "<Color SupplierKey=\"ABC\" ColorNumber=\"42\" Description=\"a\"/>\r\n"
                        "<Color ColorNumber=\"43\" Description=\"b\">"
                        "<SubColors><SubColor ColorName=\"x\" Odd=\"1\"/></SubColors></Color>\r\n"
                        "</Supplier>\r\n"
                        "<Supplier Name=\"XYZ\">\r\n"
                        "<Color SupplierKey=\"XYZ\" ColorNumber=\"1\"/>\r\n"
                        "</Supplier>\r\n"
                        "</SupplierColors>\r\n")));
        File = std::make_unique<TXmlFileCustomerSupplierColor>(Path);
    }
    // Declared after Dir, so it is destroyed before the folder it reads from.
    std::unique_ptr<TXmlFileCustomerSupplierColor> File;
};

TEST_F(CustColsFixture, ColoursPerSupplierAndFilterKeys) {
    // The supplier name is matched without regard to case, and the colours come in file order.
    auto abc = File->ColorsOfSupplier("abc");
    ASSERT_EQ(abc.size(), 2u);
    EXPECT_EQ(abc[1]->GetColorNumber(), 43);
    EXPECT_EQ(abc[1]->GetSubColorList().Count(), 1);
    EXPECT_EQ(File->ColorsOfSupplier("XYZ").size(), 1u);
    EXPECT_TRUE(File->ColorsOfSupplier("QQQ").empty());
    auto selector = std::make_shared<tFilterSelector>(
        QStringLiteral("Supplier"), QStringLiteral("Name"), QStringLiteral("key"));
    TSaxAttributes attrs;
    attrs.Add(QStringLiteral("Name"), QStringLiteral("key"));
    selector->SetFilterMatch(attrs, 0);
    // The number is padded to five digits, the same form GetPrimary gives.
    EXPECT_EQ(File->BuildFilterKey(selector, QStringLiteral("42")), QStringLiteral("key;00042"));
    // The lists hold copies: changing one does not change what the next load gives.
    abc[0]->SetDescription(QStringLiteral("changed"));
    EXPECT_EQ(File->ColorsOfSupplier("ABC")[0]->GetDescription(), QStringLiteral("a"));
}

TEST_F(CustColsFixture, SavingRemovesColoursThatLeftTheList) {
    TXmlFileCustomerSupplierColor* previous = TXmlFileCustomerSupplierColor::DefaultInstance();
    // A default instance left by another test would be replaced below, so the test stops here if
    // there is one.
    ASSERT_EQ(previous, nullptr);
    TStammfileRegistration::Init();
    // The default instance is the one the lists use; point it at the fixture's file.
    TXmlFileCustomerSupplierColor::CreateDefaultInstance();
    TXmlFileCustomerSupplierColor::DefaultInstance()->ReInit(Path);
    {
        TCustomerSupplierColorList list("ABC");
        ASSERT_EQ(list.Count(), 2);
        // Takes out colour 42, the first in the file; 43 stays and 50 is new.
        list.Delete(0);
        auto added = std::make_shared<TCustomerSuppliercolor>();
        added->SetColorNumber(50);
        list.Add(added);
        list.SaveToStammFile();
    }
    const QString text = ColoursTextOf(Path);
    EXPECT_FALSE(text.contains(QStringLiteral("ColorNumber=\"42\"")));
    // The sub-colour of 43 was not touched, so its extra attribute survives the save, as does the
    // colour of XYZ below.
    EXPECT_TRUE(text.contains(QStringLiteral("Odd=\"1\"")));
    EXPECT_TRUE(text.contains(QStringLiteral("ColorNumber=\"50\"")));
    EXPECT_TRUE(text.contains(QStringLiteral("<Color SupplierKey=\"XYZ\" ColorNumber=\"1\"")));
    TCustomerSupplierColorList again("ABC");
    ASSERT_EQ(again.Count(), 2);
    EXPECT_EQ(again.findColor(42), nullptr);
    EXPECT_TRUE(again.findColor(50));
    // Suppliers read on several threads load their customer colours from the one file.
    TTestFolder supplierDir;
    supplierDir.Put(
        QStringLiteral("supplier.xml"),
        StoredForm(QStringLiteral("<Suppliers>\r\n<Supplier Key=\"ABC\" KeyMime=\"QUJD\"/>"
                                  "\r\n</Suppliers>\r\n")));
    std::vector<std::thread> threads;
    std::atomic<int> found{0};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            // Each thread has its own supplier file object and shares the default instance.
            // supplier.xml lists no colours, so 50 can come only from the customer file saved
            // above.
            TSupplierXMLFile f(supplierDir.Path());
            if (auto s = f.GetSupplier("ABC", false); s && s->GetColor(50)) ++found;
        });
    // The threads use the default instance, so they must end before it is destroyed.
    for (auto& t : threads) t.join();
    EXPECT_EQ(found, 4);
    TXmlFileCustomerSupplierColor::DestroyDefaultInstance();
    TStammfileRegistration::Done();
}

}  // namespace
