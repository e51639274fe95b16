/*
 * Writes the demo set into fresh test folders and checks it from outside: through the program's
 * own supplier, article, customer and drawing readers, by comparing the files of two runs, and by
 * the wording of the summary. FilesBelow turns a folder into a comparable map, and TWorkingFolder
 * makes it the current folder while articles and drawings are looked up. The expected counts and
 * keys belong to the default options, so a change to the small set has to be carried over here.
 */
#include "tools/demodata/DemoData.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <map>

#include "cad/model/CadArray.h"
#include "masterdata/articles/KfmCustomer.h"
#include "masterdata/articles/st_main.kfm.h"
#include "masterdata/suppliers/st_main.suppliercolors.h"
#include "masterdata/suppliers/st_main.supplierfile.h"
#include "platform/win/test_TempDir.h"
#include "storage/zip/ZipUnit.h"

namespace {

// Every file's bytes; of an archive (whose encryption headers are random) each entry's
// time and contents.
std::map<QString, QByteArray> FilesBelow(const QString& folder) {
    std::map<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString name = it.next();
        const QString relative = QDir(folder).relativeFilePath(name);
        if (!name.endsWith(QStringLiteral(".QCZ"))) {
            files[relative] = ReadTestFile(name);
            continue;
        }
        TQuorAbbreviaUnZip zip;
        zip.SetFileName(name);
        zip.SetUsePassword(FrameworkArchivePassword());
        for (const auto& entry : zip.FilesList()) {
            auto contents = zip.DoUnZipToStream(entry->FileName);
            // Each entry gets its own key, such as "stamm/KFM114.QCZ|Index.Xml", so a difference
            // points at the entry and not just at the archive. An entry that yields no stream is
            // recorded as "-" and stays in the map.
            files[relative + QLatin1Char('|') + entry->FileName] =
                QByteArray::number(entry->FileAge) + ' ' + (contents ? contents->Bytes() : "-");
        }
    }
    return files;
}

// The program's folders are relative to the working folder.
struct TWorkingFolder {
    // The initialiser reads the old folder before the body changes it; setting it later would
    // record the new one.
    explicit TWorkingFolder(const QString& folder) : fOld(QDir::currentPath()) {
        QDir::setCurrent(folder);
    }
    // A failed ASSERT leaves the test early, and the destructor still restores the folder for the
    // tests that follow.
    ~TWorkingFolder() { QDir::setCurrent(fOld); }
    QString fOld;
};

TEST(DemoData, WrittenSetReadsBackThroughTheReaders) {
    TTestFolder dir;
    const TDemoDataCounts c = WriteDemoMasterData(dir.Path(), {});
    EXPECT_EQ(c.suppliers, 4);
    EXPECT_EQ(c.articles, 100);
    EXPECT_GT(c.drawings, 25);
    const QString stamm = dir.File(QStringLiteral("stamm"));

    TSupplierXMLFile suppliers(stamm);
    ASSERT_EQ(suppliers.GetSize(), 4);
    const ISupplierPtr alv = suppliers.GetSupplier("ALV", true);
    EXPECT_EQ(alv->GetColors().GetCount(), 7);
    EXPECT_EQ(alv->GetStockLengthExtensions().Items().size(), 2u);
    TXmlFileCustomerSupplierColor custcols(dir.File(QStringLiteral("kndstamm/custcols.xml")));
    EXPECT_EQ(custcols.ColorsOfSupplier("ALV").size(), 2u);

    // Needed before the article file is used: the numbered drawings lie in "cad/dateien/", outside
    // the "stamm" path handed to the reader. Being declared after the test folder, this object is
    // destroyed first, so the process has left the folder by then.
    TWorkingFolder here(dir.Path());
    tFileKfm kfm(stamm);
    ASSERT_EQ(kfm.GetSize(), 100);
    auto profile =
        std::dynamic_pointer_cast<TKfmEntry>(kfm.findStammEntry(tStKey("ALV 100000"), true));
    // Covers both a missing key and an entry of another class, since the cast gives null for
    // either.
    ASSERT_TRUE(profile);
    EXPECT_GE(profile->Getcolscount(), 2);
    EXPECT_GT(profile->GetColorEntry(1)->GetPrice(), 0);
    EXPECT_EQ(profile->GetColorEntry(1)->GetColor().art, 102);
    EXPECT_EQ(profile->GetLabourHourCount(), 1);
    ASSERT_GT(profile->GetCADNR(), 0);
    std::unique_ptr<TStream> drawing = kfm.FindCadStream(
        std::static_pointer_cast<IKfmEntryReadonly>(std::dynamic_pointer_cast<IKfmEntry>(profile)));
    ASSERT_TRUE(drawing);
    tCadArray d(QStringLiteral("read"));
    d.LoadFromStream(*drawing);
    EXPECT_GE(d.GetSize(), 12);
    // A drawing of the archive beside the article file.
    auto archived =
        std::dynamic_pointer_cast<TKfmEntry>(kfm.findStammEntry(tStKey("ALV 100010"), true));
    ASSERT_TRUE(archived);
    // This article has no drawing number, unlike the first one with its positive number, yet the
    // same FindCadStream call must deliver its drawing.
    EXPECT_EQ(archived->GetCADNR(), -1);
    EXPECT_GE(c.archivedDrawings, 4);
    drawing = kfm.FindCadStream(std::static_pointer_cast<IKfmEntryReadonly>(
        std::dynamic_pointer_cast<IKfmEntry>(archived)));
    ASSERT_TRUE(drawing);
    tCadArray fromArchive(QStringLiteral("archived"));
    fromArchive.LoadFromStream(*drawing);
    EXPECT_GE(fromArchive.GetSize(), 12);
    // The customer's own article settings.
    EXPECT_EQ(c.customerArticles, 4);
    TCustomerKfmXMLFile customers(stamm);
    ASSERT_TRUE(customers.FindCustomerEntry(tStKey("ALV 100010")));
    EXPECT_TRUE(customers.FindCustomerEntry(tStKey("ALV 100010"))->GetOverrideDescription());
    EXPECT_TRUE(customers.FindCustomerEntry(tStKey("BRI 100030"))->GetInactive());
    auto aux = std::dynamic_pointer_cast<TKfmEntry>(kfm.findStammEntry(tStKey("ALV 100090"), true));
    ASSERT_EQ(aux->GetKfmReferenceCount(), 1);
    // These lists count from one: with a count of 1, the sole reference is number 1.
    EXPECT_EQ(aux->GetKfmReference(1)->GetKfmReferenceKey().Bytes(), "ALV 100000");
    IKfmEntryPtr set = kfm.findStammEntry(tStKey("DMX 100190"), true);
    EXPECT_EQ(set->GetSetArticlesCount(), 3);
}

TEST(DemoData, FixedSeedGivesTheSameBytesAndASecondRunChangesNothing) {
    TTestFolder a, b;
    WriteDemoMasterData(a.Path(), {});
    WriteDemoMasterData(b.Path(), {});
    // Taken before the second run into the same folder, since it serves as the reference for the
    // other folder, for that run and for the rewritten supplier file.
    const auto first = FilesBelow(a.Path());
    EXPECT_EQ(first, FilesBelow(b.Path()));
    EXPECT_TRUE(first.count(QStringLiteral("stamm/supplier.xml")));
    EXPECT_TRUE(first.count(QStringLiteral("cad/dateien/000001.CAD")));
    EXPECT_TRUE(first.count(QStringLiteral("stamm/CustKfm.xml")));
    EXPECT_TRUE(first.count(QStringLiteral("stamm/KFM114.QCZ|Index.Xml")));
    EXPECT_FALSE(first.count(QStringLiteral("stamm/KFM114.$0")));  // a new folder has no backups
    // With a fixed seed a rewrite would give equal bytes, so comparing contents cannot show that
    // the second run left the file alone; the modification time can.
    const QDateTime stamp = QFileInfo(a.File(QStringLiteral("stamm/KFM114.DAT"))).lastModified();
    const TDemoDataCounts again = WriteDemoMasterData(a.Path(), {});
    EXPECT_EQ(again.articles, 0);
    EXPECT_EQ(FilesBelow(a.Path()), first);
    EXPECT_EQ(QFileInfo(a.File(QStringLiteral("stamm/KFM114.DAT"))).lastModified(), stamp);

    // "supplier.xml" written again from what was read keeps its form.
    TSupplierXMLFile suppliers(a.File(QStringLiteral("stamm")));
    suppliers.OpenRw();
    for (int32_t i = 1; i <= suppliers.GetSize(); ++i) suppliers.WriteEnt(i, suppliers.ReadEnt(i));
    // Closed before the comparison, so that the file is read only after the writer has finished
    // with it.
    suppliers.Close();
    EXPECT_EQ(ReadTestFile(a.File(QStringLiteral("stamm/supplier.xml"))),
              first.at(QStringLiteral("stamm/supplier.xml")));
}

// The large set has one supplier: the summary says so in the singular.
TEST(DemoData, TheSummaryCountsInTheSingularForOne) {
    TDemoDataCounts large;
    large.suppliers = 1;
    large.articles = 100000;
    large.drawings = 1;
    large.customerColours = 1;
    EXPECT_EQ(DemoDataSummary(large, QStringLiteral("big")),
              "1 supplier, 100000 articles, 1 drawing, 1 customer colour in big");
    // In field order: the 8 archived drawings and the 4 customer articles do not appear in the
    // summary, and the 2 is the customer colours.
    const TDemoDataCounts small{4, 100, 61, 8, 2, 4};
    EXPECT_EQ(DemoDataSummary(small, QStringLiteral("demo")),
              "4 suppliers, 100 articles, 61 drawings, 2 customer colours in demo");
    // Zero takes the plural, so only a count of exactly one changes the noun.
    EXPECT_EQ(DemoDataSummary({}, QStringLiteral("x")),
              "0 suppliers, 0 articles, 0 drawings, 0 customer colours in x");
}

}  // namespace
