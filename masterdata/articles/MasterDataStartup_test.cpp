// The program's master data made at start and freed at the end, over an empty and over a
// filled master-data folder.
#include "masterdata/articles/MasterDataStartup.h"

#include <gtest/gtest.h>

#include <QDir>

#include "cad/files/QuorCadZip.Hooks.h"
#include "foundation/ArticleNumber.h"
#include "masterdata/articles/KfmDiscountGroups.h"
#include "masterdata/articles/Oberfl.h"
#include "masterdata/articles/OberflMasterFiles.h"
#include "masterdata/articles/StammWrite.h"
#include "masterdata/articles/st_main.kfm.h"
#include "masterdata/articles/st_vars.h"
#include "masterdata/core/VCSTypes.h"
#include "masterdata/suppliers/coatercolors.h"
#include "masterdata/suppliers/st_main.suppliercolors.h"
#include "masterdata/suppliers/st_main.supplierfile.h"
#include "platform/win/test_TempDir.h"

namespace {

const TGUID kCoater = StringToGUID(QStringLiteral("{5C0A7E55-1111-4222-8333-444455556666}"));

// Runs before each start as well as after each end, so that something left by an earlier run or
// test shows up before it can blur the result.
void ExpectNothingLeft() {
    EXPECT_FALSE(MasterDataStarted());
    EXPECT_EQ(GetKfmFile(), nullptr);
    EXPECT_EQ(KfmRestrictionsFile, nullptr);
    EXPECT_EQ(AuxiliarySystemsFile, nullptr);
    EXPECT_EQ(PreisklassenFile, nullptr);
    EXPECT_EQ(OberflBeschichterFile, nullptr);
    EXPECT_EQ(OberflFarbgruppenFile, nullptr);
    EXPECT_EQ(OberflFarbenFile, nullptr);
    EXPECT_FALSE(CoaterMasterFiles.FindCoater);
    EXPECT_EQ(GetSupplierXMLFile(), nullptr);
    EXPECT_EQ(TXmlFileCustomerSupplierColor::DefaultInstance(), nullptr);
    EXPECT_EQ(GetVariants(), nullptr);
    EXPECT_FALSE(ArticleNumberDropZerosHook);
    EXPECT_FALSE(KfmSetArticleFactory);
    EXPECT_FALSE(KfmSupplierLookup.SupplierCount);
    EXPECT_FALSE(TCoaterColorAccess::Initialized());
    EXPECT_FALSE(OberflCoaterLookup.Name);
    EXPECT_FALSE(FindSupplierColorForLaminationColorHook);
    // After the filled run the drawing is still on disk, so null here shows that the look-up
    // itself has been taken down.
    EXPECT_EQ(FindArticleCadStream(TShortString("ABC 1")), nullptr);
}

// Runs the whole life cycle twice in one process, first over an empty folder, then over one with
// an article, its drawing and a coater. The second round also shows that a start works after an
// end.
TEST(MasterDataStartup, EveryObjectExistsAfterTheStartAndNoneAfterTheEnd) {
    StammBackupsDisabled = true;
    for (bool filled : {false, true}) {
        SCOPED_TRACE(filled ? "filled" : "empty");
        TTestFolder dir;
        const QString oldCwd = QDir::currentPath();
        // FindArticleCadStream is given only an article number and no folder, so the test makes
        // its folder the current one.
        QDir::setCurrent(dir.Path());
        if (filled) {
            tFileKfm f(dir.Path());
            // The article file is published only while the test writes to it.
            SetKfmFile(&f);
            f.CreateFile();
            tStKfm r;
            // Zeroes all bytes first, so the fields not set below have a defined content on disk.
            std::memset(static_cast<void*>(&r), 0, sizeof r);
            r.Nummer = "ABC 1";
            // Ties the article to its drawing: number 7 belongs to the file name 000007.CAD,
            // padded to six digits.
            r.CADNR = 7;
            f.OpenRW();
            f.AddKfmEntry(TKfmEntry::Create(r));
            f.Close();
            // Must be cleared before f is destroyed at the end of this block; otherwise the global
            // would dangle and the first check below would fail.
            SetKfmFile(nullptr);
            dir.Put(QStringLiteral("cad/dateien/000007.CAD"), "drawing 7");
            tFileOberflBeschichter coaters(dir.Path());
            tStOberflaechenBeschichter c;
            std::memset(static_cast<void*>(&c), 0, sizeof c);
            // The record stores the id as text, so it is written in the same form that
            // GUIDToString gives.
            c.GUID = GUIDToString(kCoater).toLatin1();
            c.Kurzname = "Pulver AG";
            coaters.CreateFile();
            coaters.OpenRW();
            kfmwrite::AddEnt(coaters, &c);
            coaters.Close();
        }
        ExpectNothingLeft();
        MasterDataStart(dir.Path());
        MasterDataStart(dir.Path());  // a second start changes nothing
        ASSERT_TRUE(MasterDataStarted());
        ASSERT_NE(GetKfmFile(), nullptr);
        EXPECT_NE(KfmRestrictionsFile, nullptr);
        EXPECT_NE(AuxiliarySystemsFile, nullptr);
        EXPECT_NE(PreisklassenFile, nullptr);
        EXPECT_NE(OberflFarbgruppenFile, nullptr);
        EXPECT_NE(OberflFarbenFile, nullptr);
        // The coater registry reads the coater file of the folder.
        EXPECT_EQ(TCoaterColorAccess::CoaterColorBeschichterFromId(kCoater) != nullptr, filled);
        EXPECT_NE(GetSupplierXMLFile(), nullptr);
        EXPECT_NE(GetVariants(), nullptr);
        EXPECT_NE(TXmlFileCustomerSupplierColor::DefaultInstance(), nullptr);
        EXPECT_TRUE(ArticleNumberDropZerosHook);
        EXPECT_TRUE(KfmSetArticleFactory);
        EXPECT_TRUE(TCoaterColorAccess::Initialized());
        EXPECT_TRUE(OberflCoaterLookup.Name);
        EXPECT_TRUE(FindSupplierColorForLaminationColorHook);
        // The test writes no supplier file in either run.
        EXPECT_FALSE(HasSeveralSuppliers());
        // The file object exists in both runs; Exist tells whether there is a file on disk behind
        // it.
        EXPECT_EQ(GetKfmFile()->Exist(), filled);
        // VCSMode is process-wide, so the old value is kept and put back for the tests that
        // follow.
        const uint8_t oldMode = VCSMode;
        VCSMode = 1;  // a client: the drawing archives must see it
        EXPECT_TRUE(VCSClientWithoutService());
        VCSMode = oldMode;
        if (filled) {
            IKfmEntryPtr e = GetKfmFile()->findStammEntry(tStKey("ABC 1"), false);
            ASSERT_TRUE(e);
            auto s = FindArticleCadStream(TShortString("ABC 1"));
            ASSERT_TRUE(s);
            EXPECT_EQ(s->ReadAll(), QByteArray("drawing 7"));
        } else {
            EXPECT_EQ(FindArticleCadStream(TShortString("ABC 1")), nullptr);
        }
        MasterDataEnd();
        ExpectNothingLeft();
        VCSMode = 1;
        // The mode is the same 1 that gave true above; the answer is now false because the end
        // removed the hook.
        EXPECT_FALSE(VCSClientWithoutService());
        VCSMode = oldMode;
        MasterDataEnd();  // a second end changes nothing
        // Done before the folder object goes out of scope, as some platforms refuse to remove the
        // current directory.
        QDir::setCurrent(oldCwd);
    }
}

// A function put into CoaterMasterFiles before the start must survive it, while the empty slots
// are filled from the files.
TEST(MasterDataStartup, CoaterStandInsInstalledBeforeTheStartStay) {
    StammBackupsDisabled = true;
    TTestFolder dir;
    tStOberflaechenFarbgruppe group;
    std::memset(static_cast<void*>(&group), 0, sizeof group);
    group.Name = "Stand-in";
    // Answers for any id and refers to the local group, so it must not outlive this test.
    CoaterMasterFiles.FindGroup = [&](const TGUID&) { return std::optional(group); };
    MasterDataStart(dir.Path());
    ASSERT_TRUE(TCoaterColorAccess::CoaterColorGroupFromGroupId(kCoater));
    EXPECT_EQ(TCoaterColorAccess::CoaterColorGroupFromGroupId(kCoater)->Name.Bytes(),
              QByteArray("Stand-in"));
    EXPECT_EQ(TCoaterColorAccess::CoaterColorBeschichterFromId(kCoater), nullptr);  // the file
    MasterDataEnd();
    EXPECT_TRUE(CoaterMasterFiles.FindGroup);
    EXPECT_FALSE(CoaterMasterFiles.FindCoater);
    CoaterMasterFiles = TCoaterMasterFiles();
}

}  // namespace
