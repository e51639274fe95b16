/*
 * Runs the variant classes against real files in temporary folders and checks what lies on disk as
 * well as what the objects answer. Most tests write a VARIANTS.INI first and construct TVariants
 * afterwards, because the constructor reads it; item 1 is then the main variant and the price
 * variants follow from item 2. Articles enter through TVariants, single variant files are altered
 * through their tFileKfmPS, and results are read back merged, by record or by file size. Errors
 * are expected as collected reports. The crash and local-folder tests build the fixture as a plain
 * local object inside their own process and directory set-up.
 */
#include "masterdata/articles/st_vars.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <random>

#include "foundation/Basics.h"
#include "foundation/PATHES.h"
#include "foundation/test_ErrorReports.h"
#include "masterdata/articles/test_KfmFixture.h"
#include "platform/win/FileRoutines.h"
#include "platform/win/WinSeams.h"
#include "storage/zip/ZipUnit.h"

namespace {

// Kept free of the gtest base class so that a test can create it on the stack, once per round or
// in an inner scope, with a new folder each time.
struct VariantsFixtureBase : KfmFixture {
    void Ini(const QByteArray& body) { dir.Put(QStringLiteral("VARIANTS.INI"), body); }
    // Each call constructs a new object and so reads the ini as it is now; call Ini first. The
    // article file stays owned by the fixture, which must outlive the result.
    std::unique_ptr<TVariants> Open() {
        return std::make_unique<TVariants>(dir.Path(), nullptr, file.get());
    }
    // An article with one colour at the given price and a discount group.
    static std::shared_ptr<TKfmEntry> Article(const QByteArray& key, double price) {
        tStKfm r = Record(key);
        r.PreisKlasse = "PK";
        r.GrundVE = 2;
        auto e = TKfmEntry::Create(r);
        auto c = e->AddColor();
        t1Oberfl o{};
        o.art = 4;
        o.SetBez("RAL 9016");
        c->SetColor(o);
        c->SetPrice(price);
        e->AddAdditionalDiscountGroup()->SetDiscountGroupKey("DG");
        return e;
    }
    int32_t SizeOf(const QString& name) { return int32_t(ReadTestFile(dir.File(name)).size()); }
};

// ::testing::Test comes first and the base adds the files, so TEST_F gets a new folder for each
// test.
struct VariantsFixture : ::testing::Test, VariantsFixtureBase {};

TEST(VariantFiles, NamesOfMainAndPriceVariants) {
    TTestFolder dir;
    tFileKfmPS main(dir.Path(), false, QString());
    EXPECT_EQ(main.fileName(), QStringLiteral("P80.DAT"));
    EXPECT_FALSE(main.hasColorFile());
    EXPECT_FALSE(main.IsPreis());
    tFileKfmPS price(dir.Path(), true, QStringLiteral("_P3"));
    EXPECT_TRUE(price.IsPreis());
    EXPECT_EQ(price.fileName(), QStringLiteral("P80_P3.DAT"));
    // The colour file name drops the underscore of the suffix while the discount-group name keeps
    // it: "_P3" gives P112P3C.DAT but P80_P3D.DAT.
    EXPECT_TRUE(price.ColorFile()->GetFileName().endsWith(QStringLiteral("/P112P3C.DAT")));
    EXPECT_TRUE(price.DiscountGroupFile()->GetFileName().endsWith(QStringLiteral("/P80_P3D.DAT")));
}

TEST_F(VariantsFixture, VariantsIniListsMainAndPriceVariants) {
    // P1 and P2 become price variants. S1 yields neither a variant nor a report, and X9 is the one
    // line reported as an unknown type.
    Ini("[VARS]\r\nPREISVAR=0\r\n[COMMON]\r\nP1=Eins\r\nS1=Sonder\r\nX9=bad\r\nP2= Zwei\r\n");
    TErrorReports reports;
    auto v = Open();
    ASSERT_EQ(v->Count(), 3);
    EXPECT_EQ(v->GetItem(1)->VarType(), vtMain);
    EXPECT_EQ(v->GetItem(2)->toString(), QStringLiteral("P1"));
    EXPECT_EQ(v->GetItem(3)->VarName(), QStringLiteral("Zwei"));
    // The current price variant is an item number, not the number behind the P: P1 is item 2 and
    // P2 is item 3. The 0 in the ini falls back to 2, the first price variant.
    EXPECT_EQ(v->PreisVar(), 2);
    EXPECT_EQ(v->PriceVariantCount(), 2);
    EXPECT_EQ(reports.procs, QStringList{QStringLiteral("var_ReadVariants")});
    EXPECT_EQ(reports.texts, QStringList{QStringLiteral("Unbekannter Varianten-Typ: Zeile: 2")});
    for (const char* name : {"P80.DAT", "P80_P1.DAT", "P80_P2.DAT", "P80_P2D.DAT"})
        EXPECT_TRUE(FileExistsEx(dir.File(QString::fromLatin1(name)))) << name;

    v->Setvars(3);
    EXPECT_EQ(CurrentVariantCaption(), QStringLiteral("Variante Zwei"));
    // Setvars stores the choice at once and changes the PREISVAR line alone: the S1 and X9 lines
    // and the blank before Zwei survive byte for byte.
    EXPECT_EQ(ReadTestFile(dir.File(QStringLiteral("VARIANTS.INI"))),
              QByteArray("[VARS]\r\nPREISVAR=3\r\n[COMMON]\r\nP1=Eins\r\nS1=Sonder\r\nX9=bad\r\n"
                         "P2= Zwei\r\n"));
    // The text is matched regardless of case, and the answer comes back in upper case.
    v->SetPreisVarStr(QStringLiteral("p1"));
    EXPECT_EQ(v->PreisVarStr(), QStringLiteral("P1"));

    // An item number past the end is pulled back to the last one: with the main variant, P1 and P2
    // there are three items, so 7 becomes 3.
    Ini("[VARS]\r\nPREISVAR=7\r\n[COMMON]\r\nP1=Eins\r\nP2=Zwei\r\n");
    EXPECT_EQ(Open()->PreisVar(), 3);
    // No variants: nothing for the price variant to point at.
    Ini("[VARS]\r\nPREISVAR=2\r\n[COMMON]\r\n");
    EXPECT_EQ(Open()->PreisVar(), 0);
}

TEST_F(VariantsFixture, OldestVariantRecordsTakeTheArticlesValues) {
    // The article has to be stored before the variant file is opened, because the conversion takes
    // price class, quantity and stock flag from it. GONE gets no article on purpose.
    file->OpenRW();
    tStKfm a = Record("A1");
    a.PreisKlasse = "PK";
    a.GrundVE = 5;
    a.KeineLagerware = 1;
    file->AddEnt(&a);
    file->Close();
    QByteArray old;
    for (const char* key : {"A1", "GONE"}) {
        tStKfmPS r{};
        r.Nummer = key;
        // Keeps just the first 150 bytes of the present record, which is the length of the oldest
        // layout; the fields behind them do not exist in the file.
        old += QByteArray(reinterpret_cast<const char*>(&r), 150);
    }
    dir.Put(QStringLiteral("KFMPS_P1.DAT"), old);
    tFileKfmPS f(dir.Path(), true, QStringLiteral("_P1"));
    ASSERT_TRUE(f.Exist());
    ASSERT_EQ(f.GetSize(), 2);
    const tStKfmPS* found = f.FindEnt(tStKey("A1"), false);
    ASSERT_TRUE(found);
    // Version 1 marks a record that received the article's values. GONE found no article to copy
    // from and stays at version 0, yet it is kept.
    EXPECT_EQ(found->Version, 1);
    EXPECT_EQ(found->Preisklasse.Bytes(), "PK");
    EXPECT_EQ(+found->GrundVE, 5.f);
    EXPECT_EQ(found->KeineLagerware, 1);
    EXPECT_EQ(f.FindEnt(tStKey("GONE"), false)->Version, 0);
    // Both records have grown from 150 to 177 bytes under the new file name, so the file holds 354
    // bytes.
    EXPECT_EQ(SizeOf(QStringLiteral("P80_P1.DAT")), 2 * 177);
}

TEST_F(VariantsFixture, CurrentPriceVariantShowsItsPricesAndVersionZeroOnlyItsFlag) {
    Ini("[VARS]\r\nPREISVAR=3\r\n[COMMON]\r\nP1=Eins\r\nP2=Zwei\r\n");
    auto v = Open();
    v->KfmAddNewEntryToAllVariants(Article("A1", 10), false);
    ASSERT_EQ(file->GetSize(), 1);
    for (int i = 1; i <= 3; ++i) EXPECT_EQ(v->GetItem(i)->File()->GetSize(), 1) << i;

    // The cast is unchecked and holds because item 3 is P2; on item 1, the main variant, it would
    // be wrong.
    auto* p2 = static_cast<TKfmPriceVariant*>(v->GetItem(3));
    IKfmVariantEntryPtr ps = p2->findPsEntry(tStKey("A1"), true);
    ASSERT_EQ(ps->Getcolscount(), 1);
    // These values all differ from the article's own PK, 10 and DG, so the merged entry reveals
    // which file each one came from.
    ps->SetPreisklasse("P2CLASS");
    ps->GetColorEntry(1)->SetPrice(99);
    ps->GetAdditionalDiscountGroup(1)->SetDiscountGroupKey("DG2");
    // Marked "not a stock item" while its stock flag still says it is one: the marking wins.
    ps->SetIsStockItem(true);
    ps->SetArtikelKennzeichnung(ak_keineLagerware);
    // updatePSEntry works on a file already open for writing, so the caller opens and closes it
    // around the call.
    p2->File()->OpenRW();
    p2->updatePSEntry(ps);
    p2->File()->Close();

    IKfmEntryPtr merged = v->KfmReadEnt(1, nullptr, false);
    EXPECT_EQ(merged->kfmRecord().KeineLagerware, 1);
    EXPECT_EQ(merged->GetArtikelKennzeichnung(), ak_keineLagerware);
    EXPECT_EQ(merged->kfmRecord().PreisKlasse.Bytes(), "P2CLASS");
    EXPECT_EQ(merged->GetColorEntry(1)->GetPrice(), 99);
    EXPECT_EQ(merged->GetAdditionalDiscountGroup(1)->GetDiscountGroupKey().Bytes(), "DG2");

    // At version 0 the record's own values no longer count: class and price return to the
    // article's PK and 10, and just the deletion mark comes through, as GeloeschtInVar.
    ps->SetVersion(0);
    ps->SetGeloescht(true);
    p2->File()->OpenRW();
    p2->updatePSEntry(ps);
    p2->File()->Close();
    merged = v->KfmReadEnt(1, nullptr, false);
    EXPECT_EQ(merged->kfmRecord().PreisKlasse.Bytes(), "PK");
    EXPECT_EQ(merged->kfmRecord().GeloeschtInVar, 1);
    EXPECT_EQ(merged->GetColorEntry(1)->GetPrice(), 10);
}

TEST_F(VariantsFixture, FailedInsertionAndDeletionLeaveEveryFileAsItWas) {
    Ini("[VARS]\r\nPREISVAR=2\r\n[COMMON]\r\nP1=Eins\r\nP2=Zwei\r\n");
    auto v = Open();
    // The write-protected file's retries run on a clock that does not wait.
    TScopedWinClock clock(std::make_shared<TManualClock>());
    // P2 is the last variant in the list, so a failure there shows whether the article file, the
    // main variant and P1 are left untouched as well.
    const QString third = dir.File(QStringLiteral("P80_P2.DAT"));
    ASSERT_EQ(chmod(third.toLocal8Bit().constData(), 0444), 0);
    {
        TErrorReports reports;
        v->KfmAddNewEntryToAllVariants(Article("A1", 10), false);
        // One failed insertion gives one report, not one for each file involved.
        EXPECT_EQ(reports.texts.size(), 1);
    }
    // The switch must be off again after the failure, or later fatal errors would be raised
    // instead of reported.
    EXPECT_FALSE(RaiseOnFatalError());
    EXPECT_EQ(file->GetSize(), 0);
    EXPECT_EQ(v->GetItem(1)->File()->GetSize(), 0);
    EXPECT_EQ(v->GetItem(2)->File()->GetSize(), 0);
    // The colour records live in a file of their own and have to disappear together with the
    // variant record.
    EXPECT_EQ(SizeOf(QStringLiteral("P112P1C.DAT")), 0);

    // With the file writable again the same article goes in, which also shows that the failed
    // attempt left no A1 behind.
    ASSERT_EQ(chmod(third.toLocal8Bit().constData(), 0644), 0);
    v->KfmAddNewEntryToAllVariants(Article("A1", 10), false);
    ASSERT_EQ(v->GetItem(3)->File()->GetSize(), 1);
    ASSERT_EQ(chmod(third.toLocal8Bit().constData(), 0444), 0);
    {
        TErrorReports reports;
        v->KfmDeleteEnt(1);
        EXPECT_EQ(reports.texts.size(), 1);
    }
    EXPECT_EQ(file->GetSize(), 1);
    for (int i = 1; i <= 3; ++i) EXPECT_EQ(v->GetItem(i)->File()->GetSize(), 1) << i;
    auto* p1 = static_cast<TKfmPriceVariant*>(v->GetItem(2));
    // Equal record counts would not reveal lost sub-entries, so the restored P1 record is also
    // checked for its colour, price and discount group.
    IKfmVariantEntryPtr back = p1->findPsEntry(tStKey("A1"), true);
    ASSERT_EQ(back->Getcolscount(), 1);
    EXPECT_EQ(back->GetColorEntry(1)->GetPrice(), 10);
    EXPECT_EQ(back->GetAdditionalDiscountGroupCount(), 1);
    ASSERT_EQ(chmod(third.toLocal8Bit().constData(), 0644), 0);
    v->KfmDeleteEnt(1);
    EXPECT_EQ(file->GetSize(), 0);
    for (int i = 1; i <= 3; ++i) EXPECT_EQ(v->GetItem(i)->File()->GetSize(), 0) << i;
}

TEST_F(VariantsFixture, MismatchedVariantFileNeverGetsAnotherArticlesRecordWritten) {
    Ini("[VARS]\r\nPREISVAR=3\r\n[COMMON]\r\nP1=Eins\r\nP2=Zwei\r\n");
    auto v = Open();
    v->KfmSortInEntToAllVariants(Article("A1", 1), false);
    v->KfmSortInEntToAllVariants(Article("B2", 2), false);
    // The first price variant lost A1 and holds C3 instead: B2 no longer lies at 2 there.
    tFileKfmPS& p1 = *v->GetItem(2)->File();
    // Afterwards P1 holds B2 at 1 and C3 at 2, while the article file still has A1 at 1 and B2 at
    // 2. Writing by index alone would hit C3.
    p1.OpenRW();
    p1.DeletePS(tStKey("A1"));
    auto c3 = std::make_shared<tKfmVariantEntry>();
    c3->Setnummer("C3");
    p1.SortInPSEntry(c3);
    p1.Close();
    IKfmEntryPtr b = file->findStammEntry(tStKey("B2"), true);
    // LastEnt answers the position of the lookup just made, so it must be read before another
    // search moves it.
    const int32_t index = file->LastEnt();
    ASSERT_EQ(index, 2);
    TErrorReports reports;
    v->KfmOpenRW();
    // The variant opens nothing itself, hence the KfmOpenRW and KfmClose around it. The final true
    // asks for B2 to be marked deleted in the price variants other than the current one, here P1.
    v->WriteEntryToCurrentVariantsWithoutOpenRW(index, b, true);
    v->KfmClose();
    ASSERT_EQ(reports.texts.size(), 1);
    // The 2 is the item number, which is P1. The mismatch is reported, and B2 is then still found
    // by its key and marked, with C3 left alone.
    EXPECT_EQ(reports.texts[0], QStringLiteral("Variant 2 invalid: B2"));
    EXPECT_EQ(p1.FindEnt(tStKey("C3"), true)->geloescht, 0);
    EXPECT_EQ(p1.FindEnt(tStKey("B2"), true)->geloescht, 1);
    EXPECT_EQ(v->GetItem(3)->File()->FindEnt(tStKey("B2"), true)->geloescht, 0);
    EXPECT_EQ(v->GetItem(1)->File()->FindEnt(tStKey("A1"), true)->geloescht, 0);
}

// A stored (uncompressed) zip archive of the given entries.
QByteArray StoredZip(const std::vector<std::pair<QByteArray, QByteArray>>& entries) {
    // Bitwise CRC-32 as zip readers expect it. The term 0u - (c & 1u) is all ones when the low bit
    // is set and zero otherwise, so the polynomial is applied without a branch.
    auto crc32 = [](const QByteArray& d) {
        uint32_t c = 0xFFFFFFFFu;
        for (char ch : d) {
            c ^= uint8_t(ch);
            for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
        }
        return ~c;
    };
    // Writes the low byte first, as zip requires, whatever the byte order of the machine.
    auto u16 = [](QByteArray& b, uint32_t v) {
        b.append(char(v & 0xFF)).append(char(v >> 8 & 0xFF));
    };
    auto u32 = [&](QByteArray& b, uint32_t v) { u16(b, v & 0xFFFF), u16(b, v >> 16); };
    QByteArray out, central;
    for (const auto& [name, data] : entries) {
        // The offset is taken before the local header is appended, because the central directory
        // must point at the start of that header.
        const uint32_t offset = uint32_t(out.size()), crc = crc32(data);
        // Local and central headers share their middle part; the central one adds a version field
        // in front and the comment, disk, attribute and offset fields behind.
        auto header = [&](QByteArray& b, bool isCentral) {
            u32(b, isCentral ? 0x02014b50u : 0x04034b50u);
            if (isCentral) u16(b, 20);
            // The date 0x21 is day 1, month 1, year 0 counted from 1980; a plain zero would be no
            // valid day or month.
            u16(b, 20), u16(b, 0), u16(b, 0), u16(b, 0), u16(b, 0x21);
            u32(b, crc), u32(b, uint32_t(data.size())), u32(b, uint32_t(data.size()));
            u16(b, uint32_t(name.size())), u16(b, 0);
            if (isCentral) u16(b, 0), u16(b, 0), u16(b, 0), u32(b, 0), u32(b, offset);
            b += name;
        };
        header(out, false);
        out += data;
        header(central, true);
    }
    // Taken before the directory is appended, since the end record must hold the directory's
    // start.
    const uint32_t at = uint32_t(out.size());
    out += central;
    u32(out, 0x06054b50u), u16(out, 0), u16(out, 0), u16(out, uint32_t(entries.size()));
    u16(out, uint32_t(entries.size())), u32(out, uint32_t(central.size())), u32(out, at),
        u16(out, 0);
    return out;
}

TEST_F(VariantsFixture, HostileVariantsArchiveLandsOnlyItsVariantFile) {
    TTestFolder outside;
    const QByteArray absolute = (outside.Path() + QStringLiteral("/ps70b.dat")).toUtf8();
    // The first two names lead out of the folder, by a parent path and by an absolute one. Each
    // must be reported and written nowhere, while the third entry is still processed and ends up
    // as PS72A.DAT.
    dir.Put(
        QStringLiteral("variants.dat"),
        StoredZip({{"../evil.dat", "x"}, {absolute, "y"}, {"ps70a.dat", QByteArray(177, 'z')}}));
    Ini("[VARS]\r\nPREISVAR=0\r\n");
    TErrorReports reports;
    auto v = Open();
    EXPECT_EQ(reports.texts.size(), 2) << reports.procs.join('\n').toStdString();
    EXPECT_TRUE(FileExistsEx(dir.File(QStringLiteral("PS72A.DAT"))));
    EXPECT_FALSE(FileExistsEx(dir.File(QStringLiteral("ps70a.dat"))));
    EXPECT_TRUE(FileExistsEx(dir.File(QStringLiteral("variants.ps70"))));
    EXPECT_FALSE(
        QFileInfo::exists(QDir(dir.Path()).absoluteFilePath(QStringLiteral("../evil.dat"))));
    EXPECT_TRUE(QDir(outside.Path()).isEmpty());
}

}  // namespace

namespace {

// Keys of a master-data file, in file order.
QList<QByteArray> Keys(tStammFile& f) {
    // Read by position, so comparing two lists compares the order of the records as well as their
    // keys.
    QList<QByteArray> keys;
    QByteArray buf(f.RSize, '\0');
    for (int32_t i = 1; i <= f.GetSize(); ++i) {
        f.ReadEnt(i, buf.data());
        TShortString k;
        f.GetPrimary(buf.constData(), k);
        keys << k.Bytes();
    }
    return keys;
}

// A writer inserting articles into the article file and three variant files is killed at
// varying points: every file keeps whole records, and KfmCheck reports exactly when a variant
// file misses an article of the article file or holds one it lacks.
TEST(VariantsCrash, KilledInsertionLeavesWholeRecordsAndKfmCheckSeesWhatIsMissing) {
    StammBackupsDisabled = true;
    // The fixed seed repeats the same delays on each run, although scheduling still shifts the
    // exact moment of the kill.
    std::mt19937 delays(17);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        VariantsFixtureBase fx;
        fx.Ini("[VARS]\r\nPREISVAR=2\r\n[COMMON]\r\nP1=Eins\r\nP2=Zwei\r\n");
        fx.Open();  // creates the variant files
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        const pid_t pid = fork();
        // The child never leaves this branch: it inserts until it is killed or ends through _exit,
        // which skips destructors and so leaves the shared folder for the parent.
        if (pid == 0) {
            close(fds[0]);
            auto v = fx.Open();
            for (int i = 0;; ++i) {
                // The byte goes out before the insertion, so n bytes received prove n - 1 finished
                // articles.
                if (write(fds[1], "x", 1) != 1) _exit(2);
                // Starting at 10000 keeps the keys equally long, so their text order matches the
                // order of insertion.
                v->KfmAddNewEntryToAllVariants(
                    VariantsFixtureBase::Article("A" + QByteArray::number(10000 + i), 1), false);
            }
        }
        // Without closing its own writing end the parent would block in read, instead of getting
        // end of file, if the child died early.
        close(fds[1]);
        char c;
        for (int started = 0, want = 3 + round * 4; started < want; ++started)
            ASSERT_EQ(read(fds[0], &c, 1), 1);
        usleep(useconds_t(delays() % 20000));
        // SIGKILL cannot be caught, so the child gets no chance to tidy up. The waitpid below
        // makes sure it is gone before its files are opened.
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        close(fds[0]);
        ASSERT_TRUE(WIFSIGNALED(status));

        auto v = fx.Open();
        fx.file->OpenRW();  // a writer that died half-way is cleaned up by the next one
        fx.file->Close();
        const QList<QByteArray> articles = Keys(*fx.file);
        // Round 0 waits for 3 bytes, which means 2 finished articles; round 2 waits for 11, which
        // means 10.
        ASSERT_GE(articles.size(), 2 + round * 4);
        bool differs = false;
        for (int i = 1; i <= v->Count(); ++i) {
            tFileKfmPS& f = *v->GetItem(i)->File();
            // Opening for writing lets each variant file clear up after the dead writer before its
            // size and keys are judged.
            f.OpenRW();
            f.Close();
            EXPECT_EQ(ReadTestFile(f.GetFileName()).size(), qsizetype(f.GetSize()) * 177);
            differs = differs || Keys(f) != articles;
        }
        TErrorReports reports;
        v->KfmCheck();
        // Checks both directions: a difference must be reported, and matching files must give no
        // report.
        EXPECT_EQ(reports.Count() > 0, differs) << reports.texts.join('\n').toStdString();
    }
}

}  // namespace

namespace {

TEST(VariantsLocal, FilesAreCopiedToTheLocalFolderAndBack) {
    StammBackupsDisabled = true;
    TTestFolder program, local;
    const QString oldCwd = QDir::currentPath();
    // The global master-data folder is the "stamm" folder below the current directory here, so the
    // directory is changed before GetPathStammGlobal is asked.
    QDir::setCurrent(program.Path());
    SetPathLocTmp(local.Path());
    {
        // The inner scope ends the variants first and the fixture next, both before the paths are
        // reset; the variants hold a bare pointer to the fixture's article file.
        VariantsFixtureBase fx;  // its own folder holds the article file
        program.Put(QStringLiteral("stamm/VARIANTS.INI"),
                    "[VARS]\r\nPREISVAR=2\r\n[COMMON]\r\nP1=Eins\r\n");
        TVariants v(GetPathStammGlobal(), nullptr, fx.file.get());
        ASSERT_EQ(v.Count(), 2);
        v.MakeLocal(true);
        EXPECT_TRUE(v.IsLocal());
        // The reference stays usable through both switches, because MakeLocal points the same file
        // object at another folder.
        tFileKfmPS& p1 = *v.GetItem(2)->File();
        EXPECT_TRUE(
            p1.GetFileName().startsWith(QDir(local.Path()).absolutePath() + QStringLiteral("/stm")))
            << p1.GetFileName().toStdString();
        EXPECT_TRUE(QFileInfo::exists(local.File(QStringLiteral("stm/P112P1C.DAT"))));
        p1.OpenRW();
        auto e = std::make_shared<tKfmVariantEntry>();
        e->Setnummer("L1");
        p1.AddPSEntry(e);
        p1.Close();
        // The new record is in the local copy alone, so the global file is still empty until
        // switching back copies one record of 177 bytes.
        EXPECT_EQ(ReadTestFile(program.File(QStringLiteral("stamm/P80_P1.DAT"))).size(), 0);
        v.MakeLocal(false);
        EXPECT_EQ(ReadTestFile(program.File(QStringLiteral("stamm/P80_P1.DAT"))).size(), 177);
        EXPECT_TRUE(p1.GetFileName().startsWith(QDir(program.Path()).absolutePath()) ||
                    p1.GetFileName().startsWith(QStringLiteral("./")))
            << p1.GetFileName().toStdString();
    }
    SetPathLocTmp(QString());
    QDir::setCurrent(oldCwd);
}

}  // namespace
