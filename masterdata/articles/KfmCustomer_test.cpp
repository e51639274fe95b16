// The customer's article data in "CustKfm.xml": what is written, what is read, what counts as
// empty, and that it survives the article file.
#include "masterdata/articles/KfmCustomer.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QStringDecoder>

#include "masterdata/articles/test_KfmFixture.h"
#include "masterdata/suppliers/SupplierXmlValues.h"
#include "platform/win/WinFile.h"
#include "platform/win/WinSeams.h"
#include "platform/win/test_TempDir.h"
#include "storage/settings/fkxml.h"

namespace {

// The encoding comes from a byte order mark or charset declaration found in the bytes, with UTF-8
// as the fallback when no valid decoder results. A file that cannot be opened gives an empty
// string, so a caller's text checks fail instead of the helper itself.
QString FileText(const QString& name) {
    QFile f(name);
    if (!f.open(QIODevice::ReadOnly)) return QString();
    const QByteArray bytes = f.readAll();
    auto decoder = QStringDecoder::decoderForHtml(bytes);
    return decoder.isValid() ? QString(decoder(bytes)) : QString::fromUtf8(bytes);
}

// Entries made here differ only in colour name and stock flag. The fixed values reappear in the
// expected XML further down: art 4 as ColorType="4", FromAmountId 2 as Color="2", and the key "K"
// both plain and encoded.
std::unique_ptr<TCustomerKfmColorEntry> Colour(const char* ral, bool inStock) {
    auto c = std::make_unique<TCustomerKfmColorEntry>();
    c->ColorKey = "K";
    c->Color.art = 4;
    c->Color.SetBez(ShortString<16>(ral));
    c->FromAmountId = 2;
    c->SetIsStockItem(inStock);
    return c;
}

TEST(CustomerKfm, WhatCountsAsEmpty) {
    TCustomerKfmEntry e;
    // A key alone does not make an entry worth storing.
    e.SetKey(tStKey("ABC 1"));
    EXPECT_TRUE(e.IsEmpty());
    // A colour that is not in stock leaves the entry empty too, so a non-empty colour list is no
    // sign of content by itself.
    e.ColorEntries().push_back(Colour("9016", false));
    EXPECT_TRUE(e.IsEmpty());
    // Each case changes one thing, so every setting has to count on its own. The values sit at
    // edges: bar length 3 is the last valid index, -1 shows that negative values count as well,
    // and the last case adds a stocked colour behind the unstocked one, so a single stocked colour
    // is enough.
    const std::function<void(TCustomerKfmEntry&)> settings[] = {
        [](TCustomerKfmEntry& x) { x.SetInactive(true); },
        [](TCustomerKfmEntry& x) { x.SetDescription(QStringLiteral("d")); },
        [](TCustomerKfmEntry& x) { x.SetProfileComposite(1); },
        [](TCustomerKfmEntry& x) { x.SetUseProfileComposite(true); },
        [](TCustomerKfmEntry& x) { x.SetOverrideUsableResidualLength(true); },
        [](TCustomerKfmEntry& x) { x.SetIgnoreBarLength(3, true); },
        [](TCustomerKfmEntry& x) { x.SetPBZMachining(-1); },
        [](TCustomerKfmEntry& x) { x.SetProductGroup(QStringLiteral("G")); },
        [](TCustomerKfmEntry& x) { x.SetPriceType(62); },
        [](TCustomerKfmEntry& x) { x.ColorEntries().push_back(Colour("9010", true)); },
    };
    // Each case starts from a fresh copy of the empty entry, so settings do not pile up and hide
    // one that is ignored. The index in the message tells which case failed.
    for (size_t i = 0; i < std::size(settings); ++i) {
        TCustomerKfmEntry x;
        x.assignFrom(e);
        settings[i](x);
        EXPECT_FALSE(x.IsEmpty()) << i;
    }
}

TEST(CustomerKfm, ResidualLengthFallsBackToTheProgramDefault) {
    TTechvorGlbXML* glb = GetTechvorGlbXML();
    ASSERT_TRUE(glb);
    // The default is shared by the whole program, so the old value is kept and put back at the
    // end.
    const float old = glb->ausdrucke.DefaultResidualLength.load();
    // 350 differs from both 0 and 120.5, so each result below shows which source it came from.
    glb->ausdrucke.DefaultResidualLength = 350.0f;
    TCustomerKfmEntry e;
    e.SetUsableResidualLength(120.5f);
    EXPECT_EQ(e.GetUsableResidualLength(), 350.0f);
    e.SetOverrideUsableResidualLength(true);
    EXPECT_EQ(e.GetUsableResidualLength(), 0.0f);  // nothing was stored without the override
    // The length only sticks once the override is on, so the order of the two setters matters.
    e.SetUsableResidualLength(120.5f);
    EXPECT_EQ(e.GetUsableResidualLength(), 120.5f);
    glb->ausdrucke.DefaultResidualLength = old;
}

TEST(CustomerKfm, WrittenAttributesAndStockColours) {
    TTestFolder dir;
    StammBackupsDisabled = true;
    {
        // The inner block ends the file object before the text is read back from disk.
        TCustomerKfmXMLFile f(dir.Path());
        TCustomerKfmEntry only;
        only.SetKey(tStKey("ABC 1"));
        only.SetInactive(true);
        f.WriteCustomerEntry(only);
        TCustomerKfmEntry colours;
        colours.SetKey(tStKey("XYZ 7"));
        colours.SetUseProfileComposite(true);
        // The override has to precede the length; the other way round, 0 would be stored.
        colours.SetOverrideUsableResidualLength(true);
        // 1250.125 is exact in binary floating point (the fraction is 1/8), so the written text
        // can be compared digit for digit.
        colours.SetUsableResidualLength(1250.125f);
        // Two of the three colours are in stock, and only those two may appear as ColEntry
        // elements.
        for (auto [ral, stock] : {std::pair{"9016", true}, {"9010", false}, {"7016", true}})
            colours.ColorEntries().push_back(Colour(ral, stock));
        f.WriteCustomerEntry(colours);
    }
    const QString text = FileText(dir.File(QStringLiteral("CustKfm.xml")));
    const QString mime = supplierxml::Mime("ABC 1");
    EXPECT_TRUE(text.contains(QStringLiteral("<Supplier Name=\"ABC\">"))) << text.toStdString();
    // Matching the whole element, from its name to the closing "/>", also proves that settings
    // left at their defaults write no attribute.
    EXPECT_TRUE(text.contains(QStringLiteral("<Entry Key=\"ABC 1\" KeyMime=\"") + mime +
                              QStringLiteral("\" Inactive=\"1\"/>")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("UsableResidualLength=\"1250.125\"")));
    EXPECT_EQ(text.count(QStringLiteral("<ColEntry ")), 2);
    EXPECT_TRUE(text.contains(
        QStringLiteral("<ColEntry ColorKey=\"K\" ColorKeyMime=\"") + supplierxml::Mime("K") +
        QStringLiteral("\" ColorType=\"4\" ColorName=\"") + supplierxml::Mime("9016") +
        QStringLiteral("\" Color=\"2\" IsInStock=\"1\"/>")))
        << text.toStdString();
}

TEST(CustomerKfm, MimeFormsWinOverPlainTextsInEitherOrder) {
    TTestFolder dir;
    const QString k = supplierxml::Mime("ABC 2"), c = supplierxml::Mime("CK");
    // The plain keys deliberately contradict the encoded ones. The first entry has the plain form
    // first, the second has it last, so a reader that simply lets the last attribute win fails on
    // one of them. The unknown attribute must not disturb the rest of its entry.
    dir.Put(QStringLiteral("CustKfm.xml"),
            ("<?xml version=\"1.0\" encoding=\"UTF-8\"?><CustomerKfm><Supplier Name=\"ABC\">"
             "<Entry Key=\"ABC 9\" KeyMime=\"" +
             k.toUtf8() +
             "\" PBZSawing=\"12\" Unknown=\"x\"><ColEntry ColorKey=\"plain\" ColorKeyMime=\"" +
             c.toUtf8() +
             "\" IsInStock=\"1\"/></Entry>"
             "<Entry KeyMime=\"" +
             supplierxml::Mime("ABC 3").toUtf8() +
             "\" Key=\"ABC 8\" Reactivated=\"1\"><ColEntry ColorKeyMime=\"" + c.toUtf8() +
             "\" ColorKey=\"plain\" IsInStock=\"1\"/></Entry>"
             "</Supplier></CustomerKfm>"));
    TCustomerKfmXMLFile f(dir.Path());
    // The plain key must not find the entry, because "ABC 2" from KeyMime replaced it.
    EXPECT_FALSE(f.FindCustomerEntry(tStKey("ABC 9")));
    auto two = f.FindCustomerEntry(tStKey("ABC 2"));
    ASSERT_TRUE(two);
    EXPECT_EQ(two->GetKey().Bytes(), QByteArray("ABC 2"));
    EXPECT_EQ(two->GetPBZSawing(), 12);
    ASSERT_EQ(two->ColorEntries().size(), 1u);
    EXPECT_EQ(two->ColorEntries()[0]->ColorKey, QByteArray("CK"));
    auto three = f.FindCustomerEntry(tStKey("ABC 3"));
    ASSERT_TRUE(three);
    EXPECT_EQ(three->GetKey().Bytes(), QByteArray("ABC 3"));
    EXPECT_TRUE(three->GetReactivated());
    ASSERT_EQ(three->ColorEntries().size(), 1u);
    EXPECT_EQ(three->ColorEntries()[0]->ColorKey, QByteArray("CK"));
}

TEST(CustomerKfm, TextsRoundTripAndTheDataOutlivesTheArticleFile) {
    StammBackupsDisabled = true;
    // The emoji lies outside the Basic Multilingual Plane and takes two UTF-16 units, so the
    // description has to survive as full Unicode. The product group below keeps to an umlaut,
    // since it is held in an 8-bit code page.
    const QString description = QStringLiteral("Weiß \U0001F600 Größe");
    tStKey key;
    {
        KfmFixture fx;
        key = tStKey(fx.file->GetHash(QStringLiteral("ABC"), QStringLiteral("Träger-1")).View());
        tStKfm r = KfmFixture::Record(key.Bytes());
        auto e = TKfmEntry::Create(r);
        fx.file->BindSubEntryHandlers(*e);
        e->TryToResolveCustomerDataAndCreateIfNotExists();
        // The changes below are made through a shared pointer to the article's customer entry. The
        // test never calls WriteCustomerEntry, so adding the article must also write this data.
        ICustomerKfmEntryPtr c = e->GetCustomerEntry();
        ASSERT_TRUE(c);
        c->SetOverrideDescription(true);
        c->SetDescription(description);
        c->SetProductGroup(QStringLiteral("Fenster-Ü"));
        c->SetProcessingSite(10);
        fx.file->OpenRW();
        fx.file->AddKfmEntry(e);
        fx.file->Close();

        // A new article file on the folder reads it back.
        tFileKfm again(fx.dir.Path());
        // The registered file is now a local object, so the pointer is set back to the fixture's
        // file before this block ends.
        SetKfmFile(&again);
        IKfmEntryPtr back = again.findStammEntry(key, true);
        ICustomerKfmEntryPtr d = back->GetCustomerEntry();
        ASSERT_TRUE(d);
        EXPECT_EQ(d->GetDescription(), description);
        EXPECT_EQ(d->GetProductGroup(), QStringLiteral("Fenster-Ü"));
        EXPECT_EQ(d->GetProcessingSite(), 10);
        EXPECT_TRUE(d->GetOverrideDescription());

        // Deleting the article takes its customer data along.
        again.OpenRW();
        // The search comes first because the delete takes the entry that LastEnt returns.
        ASSERT_TRUE(again.FindEnt(key, false));
        again.DeleteStammEntry(again.LastEnt());
        again.Close();
        EXPECT_FALSE(again.CustomerKfmXMLFile()->FindCustomerEntry(key));
        SetKfmFile(fx.file.get());
    }
}

// A list asks for the customer data of every row: without the file its folder is searched once,
// and again when the folder changes or on a rescan (a reload).
TEST(CustomerKfm, AMissingFileIsSearchedAgainOnlyWhenItsFolderChangesOrOnARescan) {
    StammBackupsDisabled = true;
    const tStKey key("ABC 1");
    // A separate file object does the writing, so the reader can learn of the new file only from
    // the disk.
    const auto write = [&](const QString& folder) {
        TCustomerKfmXMLFile writer(folder);
        TCustomerKfmEntry e;
        e.SetKey(key);
        e.SetInactive(true);
        writer.WriteCustomerEntry(e);
    };
    // A failed ASSERT leaves the test at once; the destructor still removes the hook, so later
    // tests do not run with it.
    struct Unhook {
        ~Unhook() { ClearWinFileFaults(); }
    } unhook;

    TTestFolder dir;
    TCustomerKfmXMLFile reader(dir.Path());
    int searches = 0;
    SetWinFaultHook([&](TWinFileOp op, const QString& path) {
        // Only searches for the file itself count; checks of the folder's time are expected for
        // each row.
        if (op == TWinFileOp::Find && path.contains(QStringLiteral("CustKfm"))) ++searches;
        return 0u;
    });
    // The first row searches the folder, and the other 49 rely on its unchanged modification time.
    for (int row = 0; row < 50; ++row) EXPECT_FALSE(reader.FindCustomerEntry(key));
    EXPECT_EQ(searches, 1);
    ClearWinFileFaults();
    write(dir.Path());
    const ICustomerKfmEntryPtr found = reader.FindCustomerEntry(key);
    ASSERT_TRUE(found) << "the file made since changed the folder's time";
    EXPECT_TRUE(found->GetInactive());

    // A clock too coarse to show the new file in the folder's time.
    TTestFolder coarse;
    TCustomerKfmXMLFile late(coarse.Path());
    EXPECT_FALSE(late.FindCustomerEntry(key));
    // The time is read after the failed look-up and before the write, so it equals the one the
    // reader remembered.
    TWinFileInfo before;
    ASSERT_TRUE(WinGetFileInfo(coarse.Path(), &before));
    write(coarse.Path());
    // With the old time back on the folder, the time no longer reveals the new file, which leaves
    // Rescan to make the reader search again.
    ASSERT_TRUE(WinSetFileTimeByName(coarse.Path(), before.modifiedNs));
    late.Rescan();
    EXPECT_TRUE(late.FindCustomerEntry(key));
}

// Reading every article of a list, the folder of a missing file is looked at once; the file
// made meanwhile is seen after that reading.
TEST(CustomerKfm, WhileALookOnceLivesAMissingFilesFolderIsLookedAtOnce) {
    StammBackupsDisabled = true;
    const tStKey key("ABC 1");
    struct Unhook {
        ~Unhook() { ClearWinFileFaults(); }
    } unhook;
    TTestFolder dir;
    TCustomerKfmXMLFile reader(dir.Path());
    int looks = 0;
    bool writing = false;
    // Both paths are normalised before comparing, so a closing separator makes no difference to
    // the count.
    const QString folder = QDir::cleanPath(dir.Path());
    SetWinFaultHook([&](TWinFileOp op, const QString& path) {
        // The writer works on the same folder, so its own looks are left out while the flag is
        // set.
        if (!writing && op == TWinFileOp::Attributes && QDir::cleanPath(path) == folder) ++looks;
        return 0u;
    });
    {
        // The guard's lifetime is the block: the "missing" result found inside it holds until the
        // closing brace.
        TCustomerKfmXMLFile::TLookOnce once(&reader);
        for (int row = 0; row < 50; ++row) {
            EXPECT_FALSE(reader.FindCustomerEntry(key));
            // The file appears in the middle of the reading and changes the folder, yet rows 11 to
            // 49 must still find nothing.
            if (row == 10) {
                writing = true;
                TCustomerKfmXMLFile writer(dir.Path());
                TCustomerKfmEntry e;
                e.SetKey(key);
                e.SetInactive(true);
                writer.WriteCustomerEntry(e);
                writing = false;
            }
        }
    }
    // The limit is for all 50 rows together, against one look per row without the guard.
    EXPECT_LE(looks, 2);
    // With the guard gone the folder's time is compared again, and the file written at row 10 is
    // found without a Rescan.
    EXPECT_TRUE(reader.FindCustomerEntry(key));
}

}  // namespace
