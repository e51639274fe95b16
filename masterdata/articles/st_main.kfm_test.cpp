/*
 * Runs the article file, its entries and their sub-entry files against real files in a temporary
 * folder, from adding and lazy loading to rules, format conversion and drawings. Most tests build
 * a KfmFixture, change the file inside Write, and then read it back through fresh entries or count
 * the stored records per sub-file with SubEntryCounts. Entries find their handlers through the
 * process-wide article file, so SetKfmFile has to be kept in step with the file object in use.
 * Other process-wide state, such as VCSMode, QczServiceSwitch, the hooks and the current folder,
 * is changed for a test and put back at its end.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <atomic>
#include <numeric>
#include <thread>

#include "cad/files/QuorCadZip.Hooks.h"
#include "cad/files/QuorCadZip.h"
#include "cad/files/ReadCAD.h"
#include "cad/model/CAD.Routines.h"
#include "foundation/ArticleNumber.h"
#include "foundation/Basics.h"
#include "foundation/HashCode.h"
#include "masterdata/articles/test_KfmFixture.h"
#include "masterdata/core/VCSTypes.h"
#include "masterdata/suppliers/st_main.supplierfile.h"
#include "platform/win/test_Share.h"
#include "storage/files/NetDialogTriggeringTask.h"
#include "storage/settings/QczServiceSwitch.h"

namespace {

// Ten zeros, one per sub-entry file: what SubEntryCounts gives for a key with nothing left. The
// round brackets matter, since braces would make a list of the two numbers 10 and 0.
const QList<int> kTen(10, 0);

// Runs the body in one write session and closes the file on both ways out, so a failing body does
// not leave it open for the next step. Close may raise too, as the dropped-link test shows; on the
// normal way out that error reaches the test.
void Write(tFileKfm& f, const std::function<void()>& body) {
    f.OpenRW();
    try {
        body();
    } catch (...) {
        f.Close();
        throw;
    }
    f.Close();
}

// Writes a colour record of the key behind the entries' backs.
void AddColorRecord(tFileKfm& f, const QByteArray& key, const char* ral) {
    // Goes straight to the colour file, so an entry that has already loaded its colours does not
    // learn of the new record. It opens and closes the colour file itself and is therefore called
    // outside Write.
    TKfmColorEntry c;
    c.SetKfmKey(key.constData());
    t1Oberfl o{};
    o.art = 4;
    o.SetBez(ral);
    c.SetColor(o);
    TKfmColorEntryRec r;
    c.GetRecord(&r);
    f.ColorFile()->OpenRW();
    kfmwrite::SortinEnt(*f.ColorFile(), &r);
    f.ColorFile()->Close();
}

// ---- Files and entries ---------------------------------------------------------------------

TEST(KfmFile, AddSortInAndDeleteCarryEveryKindThroughAllTenFiles) {
    KfmFixture fx;
    EXPECT_EQ(fx.file->SubEntryFiles().size(), 10u);
    // The keys arrive as 2, 1, 3. The first goes into an empty file, so appending it keeps the
    // order, and the other two are sorted in before and after it, which is what the sort check
    // then confirms.
    Write(*fx.file, [&] {
        fx.file->AddKfmEntry(KfmFixture::FullEntry("ABC 2", 2));
        fx.file->SortInKfmEntry(KfmFixture::FullEntry("ABC 1", 3));
        fx.file->SortInKfmEntry(KfmFixture::FullEntry("ABC 3", 1));
    });
    EXPECT_EQ(fx.file->GetSize(), 3);
    EXPECT_TRUE(fx.file->CheckSort(true));
    // colours, groups, sets, aux, labour, remark (120 bytes: 3 parts), sub, PT/PA, BB, PH
    EXPECT_EQ(fx.SubEntryCounts("ABC 1"), (QList<int>{3, 3, 3, 3, 3, 3, 3, 1, 3, 3}));
    // This entry was made with 2 of each kind, yet it has 3 remark parts and 1 PT/PA record: the
    // 120-byte remark splits into 50, 50 and 20 bytes whatever the count, and PT/PA is a single
    // record.
    EXPECT_EQ(fx.SubEntryCounts("ABC 2"), (QList<int>{2, 2, 2, 2, 2, 3, 2, 1, 2, 2}));
    for (tFileKfmSubEntry* f : fx.file->SubEntryFiles())
        EXPECT_TRUE(f->CheckSort(false)) << f->StammName().toStdString();

    IKfmEntryPtr e = fx.file->findStammEntry("ABC 1", false);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->Getcolscount(), 3);
    EXPECT_EQ(e->GetAdditionalDiscountGroupCount(), 3);
    EXPECT_EQ(e->GetSetArticlesCount(), 3);
    EXPECT_EQ(e->GetRemark(), QString(120, QLatin1Char('r')));
    EXPECT_TRUE(e->GetPtPaInfo()->GetSplitDualColoredProfile());
    // Labour hours and replacements are asked for on the class, not the interface. The plain
    // pointer is good only while e holds the entry.
    auto* k = dynamic_cast<TKfmEntry*>(e.get());
    EXPECT_EQ(k->GetLabourHourCount(), 3);
    EXPECT_EQ(k->GetBaseBodyReplacementCount(), 3);
    EXPECT_EQ(k->GetPlaceholderReplacementCount(), 3);
    EXPECT_TRUE(k->FindPlaceholderReplacement(KfmFixture::Guid(2)));
    EXPECT_EQ(k->GetKfmReferenceCount(), 0);  // a profile reads colours in their place

    Write(*fx.file, [&] {
        // FindEnt leaves the record number in LastEnt, which the delete then uses, so nothing may
        // search in between. A failing ASSERT leaves only the lambda; Write still closes the file.
        ASSERT_TRUE(fx.file->FindEnt(tStKey("ABC 1"), false));
        fx.file->DeleteStammEntry(fx.file->LastEnt());
    });
    EXPECT_EQ(fx.SubEntryCounts("ABC 1"), kTen);
    // The neighbour's records have to stay as they were: the delete goes by key, in each of the
    // ten files.
    EXPECT_EQ(fx.SubEntryCounts("ABC 2"), (QList<int>{2, 2, 2, 2, 2, 3, 2, 1, 2, 2}));
    EXPECT_FALSE(fx.file->findStammEntry("ABC 1", false));
    EXPECT_EQ(fx.file->GetSize(), 2);
}

TEST(KfmFile, WriteReplacesSubEntriesAndChangeStatesSteerColoursAndRevision) {
    KfmFixture fx;
    Write(*fx.file, [&] { fx.file->AddKfmEntry(KfmFixture::FullEntry("ABC 1", 3)); });
    const uint8_t oldMode = VCSMode;
    VCSMode = 1;  // client: writes stamp the revision
    struct Case {
        TKFMDatachangeStates states;
        int colours;  // after the entry was cut to one colour and one group
        bool revisionChanged;
    };
    // Traced for an entry stored with three colours and cut to one. KFMTechDataChanged leaves the
    // three stored colours and the revision alone; KfmColorChanged writes the one colour without a
    // new revision; KFMDataChanged stamps the revision but leaves three colours; KfmWriteAll with
    // KFMDataChanged does both.
    const Case cases[] = {
        {KfmStates({KFMTechDataChanged}), 3, false},
        {KfmStates({KfmColorChanged}), 1, false},
        {KfmStates({KFMDataChanged}), 3, true},
        {KfmStates({KfmWriteAll, KFMDataChanged}), 1, true},
    };
    for (const Case& c : cases) {
        // Each round starts by storing the full entry again, as the round before may have left a
        // single colour in the file.
        Write(*fx.file, [&] { fx.file->WriteKfmEntry(1, KfmFixture::FullEntry("ABC 1", 3)); });
        // The colours and groups are cut by deleting position 2 until one is left; the list closes
        // up after each delete, so the first one is what remains.
        IKfmEntryPtr e = fx.file->ReadKfmEntry(1);
        e->SetVCSRec(tVCSRec{});  // unstamped: a write that updates the revision stamps it
        while (e->Getcolscount() > 1) e->DeleteCol(2);
        while (e->GetAdditionalDiscountGroupCount() > 1) e->DeleteAdditionalDiscountGroup(2);
        Write(*fx.file, [&] { fx.file->WriteKfmEntry(1, e, c.states); });
        tStKfm after;
        fx.file->ReadEnt(1, &after);
        EXPECT_EQ(fx.SubEntryCounts("ABC 1")[0], c.colours) << int(c.states);
        EXPECT_EQ(fx.SubEntryCounts("ABC 1")[1], 1) << int(c.states);  // groups always
        const tVCSRec zero{};
        // Compared with an all-zero revision, the value the entry was given before the write: any
        // byte that differs means the write stamped it.
        EXPECT_EQ(std::memcmp(&zero, &after.VCS, sizeof zero) != 0, c.revisionChanged)
            << int(c.states);
        EXPECT_EQ(after.VCS.status, e->kfmRecord().VCS.status);  // handed back to the entry
    }
    VCSMode = oldMode;
}

TEST(KfmFile, FindEntFatalNamesTheProfileAndEmptyKeysSayLeer) {
    KfmFixture fx;
    // Caught by hand because the text of the message is tested too. FAIL() sits behind the call,
    // so a search that returns without raising does not pass unnoticed.
    try {
        fx.file->FindEnt(tStKey("ABC 4711"), true);
        FAIL();
    } catch (const EFindEntNotFoundFatal& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("Profil \"ABC 4711\" nicht gefunden.")))
            << e.Message().toStdString();
    }
    EXPECT_THROW(fx.file->FindEnt(tStKey(""), true), EFindEntEmptyKeyFatal);
    EXPECT_EQ(fx.file->FindEnt(tStKey("ABC 4711"), false), nullptr);
    TStEntInfo info;
    const tStKfm r = KfmFixture::Record("ABC 1");
    fx.file->GetEntInfo(&r, info);
    EXPECT_EQ(info.fields, 0x4148);
    EXPECT_EQ(info.description, QStringLiteral("ABC 1"));
    EXPECT_EQ(fx.file->GetStammFileType(), sft_Kfm);
}

TEST(KfmFile, NumbersGetPlainOrHashCodeKeysAndFindEntHashTriesThreeWays) {
    KfmFixture fx;
    // Builds the expected key of a number that cannot be stored as it is: the supplier part padded
    // to four bytes, then the hash text of the number.
    const auto hashed = [](const QString& ss) {
        return QByteArray("ABC ") + HashCodeText(ss).toLatin1();
    };
    struct Case {
        QString number;
        QByteArray key;
    };
    // A number stays readable if it has at most 12 characters, each from the allowed set; 13
    // digits, an umlaut, a slash or an emoji send it to the hash form. The literal with \xFC is
    // split in two because a hex escape takes in all hex digits that follow, so "\xFC3" would be
    // read as one character.
    const Case cases[] = {
        {QStringLiteral("4711-000"), "ABC 4711-000"},
        {QStringLiteral("123456789012"), "ABC 123456789012"},  // 12 allowed characters
        {QStringLiteral("1234567890123"), hashed(QStringLiteral("1234567890123"))},  // 13
        {QStringLiteral("Tür-1"), hashed(QStringLiteral("Tür-1"))},                  // umlaut
        {QStringLiteral("A/B"), hashed(QStringLiteral("A/B"))},  // "/" is not in the set
        {QStringLiteral("12#3"), QByteArray("ABC 12\xFC"
                                            "3")},  // "#" as the stored byte
        {QString::fromUcs4(U"X\U0001F600"), hashed(QString::fromUcs4(U"X\U0001F600"))},
    };
    for (const Case& c : cases) {
        // The supplier is passed as ABCD and the keys begin with "ABC ": three letters and a
        // blank. Four bytes for it and 12 for the number make the limit of 16.
        const QByteArray got = fx.file->GetHash(QStringLiteral("ABCD"), c.number).Bytes();
        EXPECT_EQ(got, c.key) << c.number.toStdString();
        EXPECT_LE(got.size(), 16);
    }
    // Stored under the plain key, the hash key, and (short enough) the raw ANSI bytes.
    Write(*fx.file, [&] {
        for (const QByteArray& k :
             {QByteArray("ABC 4711"), hashed(QStringLiteral("Tür-1")), QByteArray("ABC T\xFCR")})
            fx.file->SortInKfmEntry(TKfmEntry::Create(KfmFixture::Record(k)));
    });
    // Each lookup can meet just one of the three stored records. 4711 is found under its plain
    // key, Tür-1 under its hash key, and Tür, stored in neither form, under its raw bytes. The
    // numbers are passed as ANSI bytes, with \xFC for the umlaut.
    EXPECT_EQ(fx.file->FindEntHash("ABC", "4711").Bytes(), "ABC 4711");
    EXPECT_EQ(fx.file->FindEntHash("ABC", "T\xFCr-1").Bytes(), hashed(QStringLiteral("Tür-1")));
    EXPECT_EQ(fx.file->FindEntHash("ABC", "T\xFCr").Bytes(), "ABC T\xFCR");  // raw, upper-cased
    EXPECT_TRUE(fx.file->FindEntHash("ABCD", "T\xFCr12345678").IsEmpty());   // raw too long
    EXPECT_TRUE(fx.file->FindEntHash("ABC", "unknown").IsEmpty());
}

TEST(KfmFile, UmlautsHashAndAstralCharactersRoundTripThroughTheFile) {
    KfmFixture fx;
    const QString numbers[] = {QStringLiteral("Tür-Öffner"), QStringLiteral("12#3"),
                               QString::fromUcs4(U"Z\U0001F600")};
    Write(*fx.file, [&] {
        for (const QString& n : numbers) {
            tStKfm r = KfmFixture::Record(fx.file->GetHash("ABC", n).Bytes());
            // The alias is set where the key alone cannot give the number back: when it is a hash,
            // or when the bytes after the four supplier bytes differ from the number in its DOS
            // form. It holds the full text as UTF-8.
            if (IsHashCodeRecord(r) || r.Nummer.Bytes().mid(4) != TextToDosBytes(n, true)) {
                r.isUTF8 = 1;
                r.NummerAlias = n.toUtf8();
            }
            fx.file->SortInKfmEntry(TKfmEntry::Create(r));
        }
    });
    // A fresh file object reads what the first one wrote.
    SetKfmFile(nullptr);
    // The assignment frees the old file object, so the process-wide pointer was cleared before it
    // and is set to the new object after it. Otherwise entries would reach for a file that is
    // gone.
    fx.file = std::make_unique<tFileKfm>(fx.dir.Path());
    SetKfmFile(fx.file.get());
    for (const QString& n : numbers) {
        IKfmEntryPtr e = fx.file->findStammEntry(tStKey(fx.file->GetHash("ABC", n).View()), false);
        ASSERT_TRUE(e) << n.toStdString();
        if (e->kfmRecord().isUTF8) {
            EXPECT_EQ(QString::fromUtf8(e->kfmRecord().NummerAlias.Bytes()), n);
        }
        // Hashed or plain, the record has to give the same readable number: supplier, blank and
        // the text in upper case.
        EXPECT_EQ(TKfmEntry::GetRecordNumber(e->kfmRecord()),
                  (QStringLiteral("ABC ") + n).toUpper());
    }
}

// The article file in use on a share whose link drops: a page of its mapping the share failed
// to bring in is read again once the link answers, with the wait dialog, and the articles are
// found as before.
TEST(KfmFile, ArticlesAreFoundAgainOnceALostShareAnswers) {
    KfmFixture fx;
    Write(*fx.file, [&] {
        for (int i = 1; i <= 3; ++i)
            fx.file->AddKfmEntry(KfmFixture::FullEntry("ABC " + QByteArray::number(i), 1));
    });
    // This lookup comes before the share is set up, so that the record file is already mapped when
    // its pages begin to fail.
    ASSERT_TRUE(fx.file->findStammEntry("ABC 2", false));
    // Time moves with this clock and not with the real one, so waiting out the five seconds below
    // does not slow the test down.
    auto clock = std::make_shared<TManualClock>();
    TScopedWinClock scoped(clock);
    TTestShare share(fx.dir.Path());
    // Only the link fails here: locks reach other handles, held files may be replaced.
    share.SetLocksSeen(true);
    share.SetBusyWhileOpen(false);
    int shown = 0;
    OnShowNetWaitDialog = [&](const QString&, int32_t, tFcbNetOpenAccessMode, const QString&) {
        ++shown;
    };
    const QString records = fx.dir.File(QStringLiteral("KFM114.DAT"));
    // At least one mapping has to be hit, or the lookups after it would prove nothing about
    // recovery.
    ASSERT_GE(TTestShare::SigbusOnMappingsOf(records), 1);
    IKfmEntryPtr e = fx.file->findStammEntry("ABC 3", false);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->Getcolscount(), 1);
    // While the link is up the failed page is read again at once, without a wait.
    EXPECT_EQ(clock->Slept(), 0);

    ASSERT_GE(TTestShare::SigbusOnMappingsOf(records), 1);
    // Now the link is down for five seconds as well. The lookup has to sleep at least that long on
    // the manual clock, show the wait dialog once and still find the article.
    share.DropLink(ENOTCONN, 5);
    EXPECT_TRUE(fx.file->findStammEntry("ABC 1", false));
    EXPECT_GE(clock->Slept(), 5.0);
    EXPECT_EQ(shown, 1);
    // The hook refers to the local counter, so it has to be cleared before the test returns.
    OnShowNetWaitDialog = nullptr;
}

// The link drops while a write session holds inserts and appends in every file of the group:
// Close raises (nothing it could not write is answered saved), and the group, closed or not,
// is freed without ending the process. Once the share answers, the file opens whole.
TEST(KfmFile, AWriteSessionWhoseLinkDroppedFailsItsCloseAndIsFreed) {
    for (const bool close : {true, false}) {
        SCOPED_TRACE(close ? "Close, then freed" : "freed open");
        KfmFixture fx;
        // Stores the keys ABC 2, 4 and 6. That leaves room for ABC 1 to be sorted in before them
        // and ABC 9 to be appended after them, so the session holds both kinds of change.
        Write(*fx.file, [&] {
            for (int i = 1; i <= 3; ++i)
                fx.file->AddKfmEntry(KfmFixture::FullEntry("ABC " + QByteArray::number(i * 2), 1));
        });
        auto clock = std::make_shared<TManualClock>();
        TScopedWinClock scoped(clock);
        {
            // Lives only in this block. With its end the share answers again, which the reopening
            // below depends on.
            TTestShare share(fx.dir.Path());
            share.SetLocksSeen(true);
            share.SetBusyWhileOpen(false);
            fx.file->OpenRW();
            fx.file->SortInKfmEntry(KfmFixture::FullEntry("ABC 1", 2));
            fx.file->AddKfmEntry(KfmFixture::FullEntry("ABC 9", 2));
            // No duration is given, so the link stays down for the rest of the block, through
            // Close and the freeing of the file.
            share.DropLink(ENOTCONN);
            if (close) {
                try {
                    fx.file->Close();
                    ADD_FAILURE() << "Close answered a session it could not write as saved";
                } catch (const EMappedFileException& e) {
                    EXPECT_TRUE(
                        e.Message().startsWith(QStringLiteral("Cannot write: ") + fx.dir.Path()))
                        << e.Message().toStdString();
                }
            }
            // Cleared first, so that nothing reaches the file through the process-wide pointer
            // while it goes. The reset itself must not raise: an exception leaving a destructor
            // ends the process.
            SetKfmFile(nullptr);
            fx.file.reset();
        }
        tFileKfm again(fx.dir.Path());
        again.Open();
        // Three entries were stored before the session, so at least one of its two must be there.
        // Which one, or whether both are, is left open.
        EXPECT_GE(again.GetSize(), 4);
        again.Close();
    }
}

// A reader thread that ends while the main thread frees the file (the program's end, while
// pooled readers still wind down) frees its handles without walking sub-files already gone.
TEST(KfmFile, AReaderThreadEndingWhileTheFileIsFreedTouchesNothingFreed) {
    KfmFixture fx;
    Write(*fx.file, [&] { fx.file->SortInKfmEntry(KfmFixture::FullEntry("ABC 1", 2)); });
    // The fixture's own file is let go because each round below opens a file object of its own on
    // the same folder.
    SetKfmFile(nullptr);
    fx.file.reset();
    // Whether the two threads overlap depends on timing, so the race is run 60 times.
    for (int round = 0; round < 60; ++round) {
        auto file = std::make_unique<tFileKfm>(fx.dir.Path());
        std::atomic<bool> read{false};
        std::thread reader([&] {
            QByteArray buf(file->RSize, '\0');
            // Reading gives this thread handles of its own on the article file and each filled
            // sub-file. Those handles are what its end has to free.
            file->ReadEnt(1, buf.data());
            for (tFileKfmSubEntry* f : file->SubEntryFiles()) {
                // Each sub-file has its own record size, so the buffer is fitted to it before the
                // read.
                buf.resize(f->RSize);
                if (f->Exist() && f->GetSize() > 0) f->ReadEnt(1, buf.data());
            }
            read = true;
        });
        while (!read) std::this_thread::yield();
        file.reset();  // as the reader's thread-locals go
        // Joined after the reset and not before: a reader joined first would have freed its
        // handles already, and the two would never overlap.
        reader.join();
    }
}

// ---- Lazy loading --------------------------------------------------------------------------

TEST(KfmEntry, EachKindIsReadOncePerSetRecord) {
    KfmFixture fx;
    Write(*fx.file, [&] { fx.file->AddKfmEntry(KfmFixture::FullEntry("ABC 1", 2)); });
    IKfmEntryPtr e = fx.file->findStammEntry("ABC 1", false);
    EXPECT_EQ(e->Getcolscount(), 2);
    // A third colour goes into the file after the entry has loaded two. The count stays at 2 until
    // SetRecord makes the kinds stale, and the next count reads 3.
    AddColorRecord(*fx.file, "ABC 1", "RAL 9");
    EXPECT_EQ(e->Getcolscount(), 2);  // loaded: not read again
    tStKfm r;
    e->GetRecord(&r);
    e->SetRecord(&r);
    EXPECT_EQ(e->Getcolscount(), 3);

    // Adding to a stale kind marks it loaded without reading: saving replaces the stored ones.
    auto* k = dynamic_cast<TKfmEntry*>(e.get());
    k->SetRecord(&r);
    // The file holds two labour hours for this key, and the entry has not read them. After the add
    // it has one, and the save leaves one in the file, so call a getter first if the stored hours
    // are to be kept.
    k->AddLabourHour()->SetTimeIndex(9);
    EXPECT_EQ(k->GetLabourHourCount(), 1);
    Write(*fx.file, [&] { k->SaveLabourHoursToFile(); });
    EXPECT_EQ(fx.SubEntryCounts("ABC 1")[4], 1);
}

TEST(KfmEntry, PartKindChoosesColoursAuxReferencesOrSubArticles) {
    KfmFixture fx;
    struct Case {
        tTeilart kind;
        int colours, aux, sub;
    };
    const Case cases[] = {{tTeilart::taProfil, 2, 0, 0},
                          {tTeilart::taHilfsprofil, 0, 2, 0},
                          {tTeilart::taHilfsartikel, 0, 0, 2}};
    Write(*fx.file, [&] { fx.file->AddKfmEntry(KfmFixture::FullEntry("ABC 1", 2)); });
    for (const Case& c : cases) {
        tStKfm r;
        fx.file->ReadEnt(1, &r);
        // Only the copy in memory changes its kind; the file keeps the same records for all three
        // cases. What differs is which list the entry reads them into.
        r.Teilart = c.kind;
        auto e = TKfmEntry::Create(r);
        EXPECT_EQ(e->Getcolscount(), c.colours);
        EXPECT_EQ(e->GetKfmReferenceCount(), c.aux);
        EXPECT_EQ(e->GetKfmSubArticleCount(), c.sub);
        // An auxiliary article reads no colours, but asking for them still marks the kind as
        // loaded.
        EXPECT_FALSE(e->ColorsDeprecated());
    }
}

// The walk through the colour file answers what each article's entry lists first, asked in
// the file's order, with gaps, and against it; colours of keys no article has lie between, a
// run of them longer than the walk passes, and an aux article has colour records its entry
// does not list.
TEST(KfmFirstColours, EachArticleGetsTheFirstColourItsEntryLists) {
    KfmFixture fx;
    Write(*fx.file, [&] {
        for (int i = 1; i <= 30; ++i) {
            // The number is padded to two digits, so that "ABC 02" sorts before "ABC 10" and key
            // order is number order.
            const QByteArray key = "ABC " + QByteArray::number(i).rightJustified(2, '0');
            // Makes 3, 10, 17 and 24 auxiliary profiles and 5, 14 and 23 auxiliary articles; the
            // rest are profiles. The walk thus meets entries that list no colours among those that
            // do.
            tStKfm r = KfmFixture::Record(key, i % 7 == 3   ? tTeilart::taHilfsprofil
                                               : i % 9 == 5 ? tTeilart::taHilfsartikel
                                                            : tTeilart::taProfil);
            auto e = TKfmEntry::Create(r);
            // Gives 0 to 3 colours per article, so each fourth one has none.
            for (int c = 0; c < i % 4; ++c) {
                auto colour = e->AddColor();
                t1Oberfl o{};
                o.art = int16_t(4 + c);
                // Four texts are set aside per article and at most three are used, so no two
                // colours are alike: article 1 has RAL 9004, article 2 has RAL 9008 and 9009. A
                // colour taken from a neighbour would show up in the comparison.
                o.SetBez(("RAL " + QByteArray::number(9000 + i * 4 + c)).constData());
                colour->SetColor(o);
                colour->SetPrice(100 - i - c);
            }
            fx.file->SortInKfmEntry(e);
        }
    });
    // ABC 05A sorts between ABC 05 and ABC 06 and belongs to no article. Its twenty records are
    // the long run to be passed on the way to ABC 06.
    for (int k = 0; k < 20; ++k) AddColorRecord(*fx.file, "ABC 05A", "RAL 1000");
    for (int k = 0; k < 3; ++k) AddColorRecord(*fx.file, "ABC 11A", "RAL 2000");
    AddColorRecord(*fx.file, "ABC 14", "RAL 3000");  // an aux article's
    std::vector<int32_t> all(size_t(fx.file->GetSize()));
    std::iota(all.begin(), all.end(), 1);
    std::vector<int32_t> gaps, back(all.rbegin(), all.rend());
    // Takes the records 1, 4, 7 and so on up to 28, so the walk has to skip the colours of the
    // articles in between.
    for (size_t i = 0; i < all.size(); i += 3) gaps.push_back(all[i]);
    for (const auto& order : {all, gaps, back}) {
        // Each order gets a walk of its own, starting afresh, so that none profits from where the
        // last one stopped.
        TKfmFirstColours first(*fx.file);
        int found = 0;
        for (int32_t n : order) {
            tStKfm r;
            fx.file->ReadEnt(n, &r);
            SCOPED_TRACE(r.Nummer.Bytes().toStdString());
            auto e = std::dynamic_pointer_cast<TKfmEntry>(fx.file->ReadKfmEntry(n));
            const TKfmColorEntryRec* c = first.Of(r);
            // Both sides have to agree that there is no colour, too: null stands for an entry
            // whose list is empty.
            ASSERT_EQ(c != nullptr, e->Getcolscount() > 0);
            if (!c) continue;
            ++found;
            TKfmColorEntryRec listed;
            e->GetColorEntry(1)->GetColorEntryRecord(listed);
            EXPECT_EQ(std::memcmp(c, &listed, sizeof listed), 0);
        }
        // Guards against a run in which no article had a colour and the comparison above was never
        // reached.
        EXPECT_GT(found, 0);
    }
}

TEST(KfmEntry, InlineLabourTimesMoveAheadOfTheStoredHoursAndZeitIsZeroed) {
    KfmFixture fx;
    Write(*fx.file, [&] { fx.file->AddKfmEntry(KfmFixture::FullEntry("ABC 1", 2)); });
    tStKfm r;
    fx.file->ReadEnt(1, &r);
    // The record gets one time of its own while the file holds two labour hours for the key. The
    // list then has three: the inline one first, with its 1.5 and 4.0 minutes, and the stored ones
    // behind it with index 1 leading.
    r.Zeit[2].ZeitIndex = 2;
    r.Zeit[2].MinStk = 1.5f;
    r.Zeit[2].MinM = 4.0f;
    auto e = TKfmEntry::Create(r);
    TKfmLabourHourList& hours = e->LabourHourList();
    ASSERT_EQ(hours.size(), 3);
    EXPECT_EQ(hours[0]->GetTimeIndex(), 2);
    EXPECT_DOUBLE_EQ(hours[0]->GetMinutesPerPiece(), 1.5);
    EXPECT_DOUBLE_EQ(hours[0]->GetMinutesPerMeter(), 4.0);
    EXPECT_EQ(hours[1]->GetTimeIndex(), 1);
    tStKfm back;
    e->GetRecord(&back);
    // Once moved into the list, the times are cleared from the record, so a record handed back
    // does not carry them a second time.
    const tStZeitRec zero[10] = {};
    EXPECT_EQ(std::memcmp(back.Zeit, zero, sizeof zero), 0);
}

TEST(KfmEntry, RemarkOfSixtyBytesStaysInlineAndLongerGoesIntoFiftyByteParts) {
    KfmFixture fx;
    struct Case {
        int bytes;
        int parts;
        bool inDescription;
    };
    // 60 bytes fit into the record, 61 become parts of 50 and 11, and 120 become 50, 50 and 20.
    // The second and third case overwrite the first article, so the part count also shows that old
    // parts are replaced.
    const Case cases[] = {{60, 0, true}, {61, 2, false}, {120, 3, false}};
    for (const Case& c : cases) {
        const QString text(c.bytes, QLatin1Char('x'));
        auto e = KfmFixture::FullEntry("ABC 1", 1, text);
        Write(*fx.file, [&] {
            if (fx.file->GetSize() == 0)
                fx.file->AddKfmEntry(e);
            else
                fx.file->WriteKfmEntry(1, e);
        });
        EXPECT_EQ(fx.SubEntryCounts("ABC 1")[5], c.parts) << c.bytes;
        IKfmEntryPtr back = fx.file->ReadKfmEntry(1);
        EXPECT_EQ(back->GetRemark(), text);
        EXPECT_EQ(back->kfmRecord().BezeichnungLang.Length() == c.bytes, c.inDescription);
    }
    // Multi-byte characters are never cut: 30 umlauts are 60 bytes.
    auto e = TKfmEntry::Create(KfmFixture::Record("ABC 2"));
    // 31 umlauts are 62 bytes, two over the inline limit. The first part takes 25 of them, exactly
    // 50 bytes, and the second takes the other 6 with part index 1, as the index counts from 0.
    e->SetRemark(QString(31, QChar(0xFC)));
    auto parts = e->SplitRemarkIntoParts();
    ASSERT_EQ(parts->size(), 2);
    EXPECT_EQ((*parts)[0]->GetPartContents().Length(), 50);
    EXPECT_EQ((*parts)[1]->GetPartIndex(), 1);
}

TEST(KfmEntry, SetnummerRenumbersLoadedKindsAndStaleKindsLoadUnderTheNewNumber) {
    KfmFixture fx;
    Write(*fx.file, [&] {
        fx.file->AddKfmEntry(KfmFixture::FullEntry("ABC 1", 2));
        fx.file->AddKfmEntry(KfmFixture::FullEntry("ABC 2", 1));
    });
    IKfmEntryPtr e = fx.file->findStammEntry("ABC 1", false);
    auto* k = dynamic_cast<TKfmEntry*>(e.get());
    e->Setnummer("ABC 2");  // stale: the kinds of ABC 2 are read
    EXPECT_EQ(e->Getcolscount(), 1);
    EXPECT_EQ(k->GetBaseBodyReplacementCount(), 1);
    EXPECT_EQ(e->GetColorEntry(1)->GetKfmKey().Bytes(), "ABC 2");

    IKfmEntryPtr f = fx.file->findStammEntry("ABC 1", false);
    auto* g = dynamic_cast<TKfmEntry*>(f.get());
    // The opposite of the case above: with everything loaded, the new number is written into the
    // entries in memory. The file has no ABC 9, so whatever is counted afterwards was carried
    // along.
    f->EnsureSubEntriesAreLoaded();
    f->Setnummer("ABC 9");
    EXPECT_EQ(f->Getcolscount(), 2);
    EXPECT_EQ(g->GetPlaceholderReplacement(2)->GetKfmKey().Bytes(), "ABC 9");
    EXPECT_EQ(g->GetLabourHourCount(), 2);
    Write(*fx.file, [&] { fx.file->SortInKfmEntry(f); });
    // A profile holds colours, so its hand-made aux references and sub-articles were not read;
    // set articles keep their set key.
    EXPECT_EQ(fx.SubEntryCounts("ABC 9"), (QList<int>{2, 2, 0, 0, 2, 3, 0, 1, 2, 2}));
}

TEST(KfmEntry, AssignCopiesKindsAndCustomerDataButNoSetArticles) {
    KfmFixture fx;
    Write(*fx.file, [&] { fx.file->AddKfmEntry(KfmFixture::FullEntry("ABC 1", 2)); });
    IKfmEntryPtr e = fx.file->findStammEntry("ABC 1", false);
    // Not in the file, so the clone can have it only from the entry in memory. The same goes for
    // the customer flag set below.
    e->SetRemark(QString(70, QLatin1Char('n')));  // changed, not saved
    auto colour = e->GetColorEntry(1);
    colour->SetIsCustomerStockItem(true);
    IKfmEntryPtr c = e->cloneAsKfmEntry();
    EXPECT_EQ(c->GetRemark(), QString(70, QLatin1Char('n')));
    EXPECT_EQ(c->Getcolscount(), 2);
    EXPECT_TRUE(c->GetColorEntry(1)->GetIsCustomerStockItem());
    EXPECT_TRUE(c->equals(e));
    auto* k = dynamic_cast<TKfmEntry*>(c.get());
    EXPECT_EQ(k->GetLabourHourCount(), 2);
    EXPECT_FALSE(k->GetHasSetArticles());
    EXPECT_THROW(c->assign(nullptr), EInvalidCast);

    IKfmEntryPtr a = TKfmEntry::Create(KfmFixture::Record("A"));
    IKfmEntryPtr b = TKfmEntry::Create(KfmFixture::Record("B"));
    // Keeps hold of the first entry. After the swap a has to be a different object, which shows
    // that the pointers were exchanged and not the contents.
    IKfmEntryPtr olda = a;
    TKfmEntry::SwapKfmEntries(a, b);
    EXPECT_EQ(a->Getnummer().Bytes(), "B");
    EXPECT_EQ(b->Getnummer().Bytes(), "A");
    EXPECT_NE(a, olda);
}

TEST(KfmEntry, CustomerDataIsWrittenWithTheArticleAndGoneWithIt) {
    KfmFixture fx;
    Write(*fx.file, [&] { fx.file->AddKfmEntry(KfmFixture::FullEntry("ABC 1", 2)); });
    IKfmEntryPtr e = fx.file->findStammEntry("ABC 1", false);
    e->GetColorEntry(2)->SetIsCustomerStockItem(true);
    Write(*fx.file, [&] { fx.file->WriteKfmEntry(1, e); });
    // One article element for the entry, although it has two colours; reading back shows that the
    // flag stayed with the second colour alone.
    EXPECT_EQ(fx.file->CustomerKfmXMLFile()->Count(), 1);
    IKfmEntryPtr back = fx.file->findStammEntry("ABC 1", false);
    EXPECT_TRUE(back->GetColorEntry(2)->GetIsCustomerStockItem());
    EXPECT_FALSE(back->GetColorEntry(1)->GetIsCustomerStockItem());
    Write(*fx.file, [&] { fx.file->DeleteStammEntry(1); });
    EXPECT_EQ(fx.file->CustomerKfmXMLFile()->Count(), 0);
}

TEST(KfmEntry, WithoutAProcessWideFileEveryKindIsSwitchedOff) {
    SetKfmFile(nullptr);
    // Made without a process-wide file, the entry has no handlers. Counts then answer 0 and saves
    // do nothing, while AddColor still gives a usable entry.
    auto e = TKfmEntry::Create(KfmFixture::Record("ABC 1"));
    EXPECT_EQ(e->Getcolscount(), 0);
    EXPECT_EQ(e->GetLabourHourCount(), 0);
    EXPECT_EQ(e->GetSetArticlesCount(), 0);
    EXPECT_TRUE(e->GetPtPaInfo()->IsEmpty());
    e->SaveColorsToFile();  // nothing to write to, no error
    e->SaveLabourHoursToFile();
    EXPECT_EQ(e->FindCustomerColorEntry("K", t1Oberfl{}, 0, 0), nullptr);
    EXPECT_FALSE(e->AddColor()->GetIsCustomerStockItem());
}

// ---- Colour lists --------------------------------------------------------------------------

t1Oberfl Oberfl(int16_t art, const char* bez = "") {
    t1Oberfl o{};
    o.art = art;
    o.SetBez(bez);
    return o;
}

// A colour entry that belongs to no article yet: it has no key until AddColor gives it that of the
// list's owner.
IKfmColorEntryPtr ColorEntry(const t1Oberfl& o, double fromAmount = 0, int16_t id = 0,
                             double price = 0) {
    auto c = std::make_shared<TKfmColorEntry>();
    c->SetColor(o);
    c->SetFromAmount(fromAmount);
    c->SetFromAmountId(id);
    c->SetPrice(price);
    return c;
}

TEST(EntryWithColorList, AddColorGivesAmountIdsAndAddOrSetReplacesOrAppends) {
    auto e = TKfmEntry::Create(KfmFixture::Record("ABC 1"));
    e->AddColor(ColorEntry(Oberfl(4, "RAL 9016"), 0), true);
    e->AddColor(ColorEntry(Oberfl(4, "RAL 9016"), 50), true);
    e->AddColor(ColorEntry(Oberfl(4, "RAL 7016"), 20), true);
    // The third entry of RAL 9016, with one of RAL 7016 listed in between. It gets id 2 and not 3,
    // since ids are counted within the same colour.
    auto third = ColorEntry(Oberfl(4, "RAL 9016"), 100);
    e->AddColor(third, true);
    EXPECT_EQ(e->GetColorEntry(1)->GetFromAmountId(), 0);  // amount 0 keeps its id
    EXPECT_EQ(e->GetColorEntry(2)->GetFromAmountId(), 1);
    EXPECT_EQ(third->GetFromAmountId(), 2);
    EXPECT_EQ(third->GetKfmKey().Bytes(), "ABC 1");

    // Small letters and a trailing blank still match the RAL 7016 at position 3. The new entry
    // takes that position, so the count stays 4; RAL 1000 has no match and becomes the fifth.
    auto replacement = ColorEntry(Oberfl(4, "ral 7016 "), 0, 0, 3.5);
    e->AddOrSetColor(replacement);
    EXPECT_EQ(e->Getcolscount(), 4);
    EXPECT_EQ(e->GetColorEntry(3), replacement);
    e->AddOrSetColor(ColorEntry(Oberfl(4, "RAL 1000")));
    EXPECT_EQ(e->Getcolscount(), 5);
    bool exists = false;
    EXPECT_FLOAT_EQ(float(e->getPriceForColor(Oberfl(4, "RAL 7016"), 0, exists)), 3.5f);
    EXPECT_TRUE(exists);
    e->getPriceForColor(Oberfl(4, "RAL 1"), 0, exists);
    EXPECT_FALSE(exists);
}

TEST(EntryWithColorList, ColourMatchingByCodeTextOrGuid) {
    auto e = TKfmEntry::Create(KfmFixture::Record("ABC 1"));
    t1Oberfl guid = Oberfl(18);
    TGUID g = KfmFixture::Guid(7);
    // Colours of code 18 are told apart by a GUID held in the raw bytes of the body, so it is
    // copied in as bytes and not as text.
    std::memcpy(guid.body, &g, sizeof g);
    e->AddColor(ColorEntry(Oberfl(215, "Text A")), false);
    e->AddColor(ColorEntry(Oberfl(4, "RAL 9016")), false);
    e->AddColor(ColorEntry(guid), false);
    e->AddColor(ColorEntry(Oberfl(50, "x")), false);
    t1Oberfl otherGuid = Oberfl(18);
    struct Case {
        t1Oberfl colour;
        int index;
    };
    // The index is the position in the list, with 0 for no match. Code 215 matches whatever its
    // text, code 4 by text without regard to case and outer blanks, code 18 by its GUID, and code
    // 50 by the code alone.
    const Case cases[] = {
        {Oberfl(215, "other text"), 1},  // supplier colours by code alone
        {Oberfl(4, " ral 9016"), 2},    {Oberfl(4, "RAL 9010"), 0}, {guid, 3}, {otherGuid, 0},
        {Oberfl(50, "y"), 4},  // other codes by code
    };
    for (const Case& c : cases) EXPECT_EQ(e->getIndexOfColor(c.colour, 0), c.index) << c.colour.art;
    EXPECT_EQ(e->getIndexOfColor(Oberfl(4, "RAL 9016"), 1), 0);  // marking differs
    QString missing;
    // A highest index of -1 describes an empty array, so the null pointer is fine and nothing is
    // missing.
    EXPECT_TRUE(e->hasAllcolorsFromArray(nullptr, -1, missing));
    EXPECT_TRUE(missing.isEmpty());
    // A colour of code 0 asks for nothing and is passed over, and RAL 9016 is listed. Just the
    // last two are reported, each as code and text, joined by a comma.
    const QList<t1Oberfl> wanted{Oberfl(0), Oberfl(4, "RAL 9016"), Oberfl(4, "RAL 1"),
                                 Oberfl(4, "RAL 2")};
    EXPECT_FALSE(e->hasAllcolorsFromList(wanted, missing));
    EXPECT_EQ(missing, QStringLiteral("4 RAL 1, 4 RAL 2"));
}

TEST(EntryWithColorList, PricesIndexesAndEdges) {
    auto e = TKfmEntry::Create(KfmFixture::Record("ABC 1"));
    EXPECT_TRUE(e->areAllPricesZero());
    EXPECT_FALSE(e->isSingleCol());
    e->AddColor(ColorEntry(Oberfl(4, "RAL 9016")), false);
    // Differs from the first only in case, so the two entries still count as a single colour.
    e->AddColor(ColorEntry(Oberfl(4, "ral 9016")), false);
    EXPECT_TRUE(e->isSingleCol());
    EXPECT_TRUE(e->areAllPricesZero());
    auto hash = TKfmEntry::Create(KfmFixture::Record("ABC 1\xFC"));
    // This entry has no colours either, yet it answers false where the one above answered true:
    // the key makes the difference.
    EXPECT_FALSE(hash->areAllPricesZero());

    // Position 3 in a list of two is one past the end and gives a new entry outside the list.
    // Position 0 is refused, and so is deleting position 3.
    IKfmColorEntryPtr fresh = e->GetColorEntry(3);
    ASSERT_TRUE(fresh);
    EXPECT_EQ(e->Getcolscount(), 2);
    EXPECT_THROW(e->GetColorEntry(0), EListError);
    EXPECT_THROW(e->DeleteCol(3), EListError);
    TKfmColorEntryKey key;
    // A position well past the end raises no error here; the key comes back empty.
    e->getColorKey(9, key);
    EXPECT_TRUE(key.IsEmpty());
    int seen = 0;
    auto it = e->GetEnumerator();
    while (it->MoveNext()) {
        EXPECT_TRUE(it->GetCurrent());
        ++seen;
    }
    EXPECT_EQ(seen, 2);

    EXPECT_EQ(e->GetIndexOfAdditionalDiscountGroup("x"), 0);
    e->AddAdditionalDiscountGroup()->SetDiscountGroupKey("Rab");
    EXPECT_EQ(e->GetIndexOfAdditionalDiscountGroup("RAB"), 1);
    EXPECT_THROW(e->GetAdditionalDiscountGroup(2), EListError);
    auto s = e->AddSetArticle();
    s->SetKfmSetArticleKey("M 1");
    EXPECT_EQ(s->GetKfmKey().Bytes(), "ABC 1");
    // The first set article is at 0 and the first discount group above at 1, both found whatever
    // the case of the key. A position past the end gives null or is ignored for set articles, but
    // raises EListError for discount groups.
    EXPECT_EQ(e->GetIndexOfSetArticle("m 1"), 0);
    EXPECT_EQ(e->GetSetArticleEntry(5), nullptr);
    e->DeleteSetArticleAt(5);  // ignored
    EXPECT_EQ(e->GetSetArticlesCount(), 1);
}

TEST(EntryWithColorList, AutoLoadOffReadsNoColours) {
    KfmFixture fx;
    Write(*fx.file, [&] { fx.file->AddKfmEntry(KfmFixture::FullEntry("ABC 1", 2)); });
    tStKfm r;
    fx.file->ReadEnt(1, &r);
    auto e = TKfmEntry::Create(r);
    // Set before the first access. The count of 0 does not mark the colours as loaded, so
    // switching the setting on again is enough for the next count to read both.
    e->SetAutoLoadColorsFromFile(false);
    EXPECT_EQ(e->Getcolscount(), 0);
    e->SetAutoLoadColorsFromFile(true);
    EXPECT_EQ(e->Getcolscount(), 2);
}

// ---- Rules ---------------------------------------------------------------------------------

TEST(KfmRules, VijRulesFollowThePriceVariant) {
    const TKfmSupplierLookup old = KfmSupplierLookup;
    std::optional<int32_t> variant;
    // Holds the local variable by reference, so each case changes the supplier's answer just by
    // assigning to it.
    KfmSupplierLookup.CurrentPriceVariant = [&](const QString&) { return variant; };
    struct Case {
        const char* key;
        std::optional<int32_t> variant;
        bool mode4, mode3;
    };
    // The supplier key matches in any case and with something after it, as vij1 shows. Variant 4
    // turns on mode 4 and variant 3 mode 3; without such a supplier both are on, and for ABC
    // neither is.
    const Case cases[] = {
        {"VIJ", 4, true, false},  {"vij1", 3, false, true},
        {"VIJ", 1, false, false}, {"VIJ", std::nullopt, true, true},  // no such supplier
        {"ABC", 4, false, false},
    };
    for (const Case& c : cases) {
        variant = c.variant;
        EXPECT_EQ(IsSpecialSupplierMode4(c.key), c.mode4) << c.key;
        EXPECT_EQ(IsSpecialSupplierMode3(c.key), c.mode3) << c.key;
    }
    KfmImplStart();
    // Set after the loop, which left the variant of its last case behind. With variant 3 the
    // suffix -000 is shortened to -10.
    variant = 3;
    QString n = QStringLiteral("VIJ 4711-000");
    ShortenNumberSuffixStr(QStringLiteral("VIJ"), n);
    EXPECT_EQ(n, QStringLiteral("VIJ 4711-10"));
    auto e = TKfmEntry::Create(KfmFixture::Record("SET 1"));
    EXPECT_EQ(e->AddSetArticle()->GetKfmKey().Bytes(), "SET 1");
    KfmImplEnd();
    // Puts back the copy taken at the start. The lambda must not outlive the test, as it refers to
    // a local variable.
    KfmSupplierLookup = old;
}

TEST(KfmRules, CheckHalbschalenAnzahlFollowsTheKeys) {
    auto r = KfmFixture::Record("ABC 1");
    // Counts follow their keys: a shell with a key and count 0 gets 1, one without a key drops
    // from 3 to 0, and a count already set beside a key stays.
    r.Schalen[0] = "S1";
    r.SchalenAnzahl[1] = 3;  // no key: 0
    // The keys in steg34 belong to the third and fourth count, so index 1 here goes with
    // StegAnzahl[3], whose 2 is kept.
    r.steg34[1] = "W4";
    r.StegAnzahl[3] = 2;
    auto e = TKfmEntry::Create(r);
    e->GetPtPaInfo()->SkinInside().KfmKey = "IN";
    e->NormaliseShellCounts();
    EXPECT_EQ(e->kfmRecord().SchalenAnzahl[0], 1);
    EXPECT_EQ(e->kfmRecord().SchalenAnzahl[1], 0);
    EXPECT_EQ(e->kfmRecord().StegAnzahl[3], 2);
    EXPECT_EQ(e->GetPtPaInfo()->SkinInside().Count, 1);
    EXPECT_EQ(e->GetPtPaInfo()->SkinOutside().Count, 0);
}

// ---- Conversion ----------------------------------------------------------------------------

tStOldFormat Format(const char* name, int32_t rsize) {
    tStOldFormat f;
    f.filename = name;
    f.rsize = rsize;
    return f;
}

TEST(KfmConversion, DowngradesKeepTheNewerReplacementFilesUnderABackupName) {
    KfmFixture fx;
    Write(*fx.file, [&] { fx.file->AddKfmEntry(KfmFixture::FullEntry("ABC 1", 2)); });
    struct Case {
        const char* from;
        const char* to;
        QString file;
    };
    // Each step down leaves behind one file that the older format does not know. It has to vanish
    // under its own name and be found, byte for byte the same, with .$dg after it.
    const Case cases[] = {{"KFM114.DAT", "KFM113.DAT", QStringLiteral("KFMPHREP.DAT")},
                          {"KFM113.DAT", "KFM110.DAT", QStringLiteral("KFMBBREP.DAT")}};
    for (const Case& c : cases) {
        const QString path = fx.dir.File(c.file);
        const QByteArray before = TTestFolder::Read(path);
        ASSERT_FALSE(before.isEmpty()) << c.file.toStdString();
        void* info = nullptr;
        const tStOldFormat from = Format(c.from, 708), to = Format(c.to, 708);
        // ConvertStart and ConvertEnd share the info pointer and have to get the same formats, in
        // this order.
        fx.file->ConvertStart(from, to, info);
        fx.file->ConvertEnd(from, to, info);
        EXPECT_FALSE(QFile::exists(path)) << c.file.toStdString();
        EXPECT_EQ(TTestFolder::Read(path + QStringLiteral(".$dg")), before) << c.file.toStdString();
    }
}

TEST(KfmConversion, TheOldestFormatReadsTheSuppliersBesideItInAnInstanceOfItsOwn) {
    KfmFixture fx;
    EXPECT_EQ(fx.file->ConversionSupplierFile(), nullptr);
    const TSupplierXMLFile* processWide = GetSupplierXMLFile();
    // The name is noted as well as the pointer: the conversion must neither replace the
    // process-wide supplier file nor point it at another folder.
    const QString processWideName =
        processWide ? const_cast<TSupplierXMLFile*>(processWide)->GetFilename() : QString();
    void* info = nullptr;
    const tStOldFormat from = Format("KFM60.DAT", tFileKfm::kKfm60RecordSize),
                       to = Format("KFM114.DAT", 708);
    fx.file->ConvertStart(from, to, info);
    // The extra supplier file exists only between ConvertStart and ConvertEnd, so a pointer to it
    // must not be kept beyond that.
    ASSERT_NE(fx.file->ConversionSupplierFile(), nullptr);
    EXPECT_NE(fx.file->ConversionSupplierFile(), processWide);
    EXPECT_EQ(QFileInfo(fx.file->ConversionSupplierFile()->GetFilename()).absolutePath(),
              QFileInfo(fx.dir.Path()).absoluteFilePath());
    EXPECT_EQ(GetSupplierXMLFile(), processWide);
    if (processWide) {
        EXPECT_EQ(const_cast<TSupplierXMLFile*>(processWide)->GetFilename(), processWideName);
    }
    fx.file->ConvertEnd(from, to, info);
    EXPECT_EQ(fx.file->ConversionSupplierFile(), nullptr);
}

// ---- Drawings ------------------------------------------------------------------------------

class TFakeArchive : public IKfmCadArchive {
public:
    QString Name() override { return QStringLiteral("KFM114.QCZ"); }
    // The same GUID serves each stored key, and GetFileGuidTimestamp knows that one GUID. An age
    // of 77 therefore proves that the lookup went through the archive.
    QString GetEntryFileGuid(const QByteArray& key, int32_t) override {
        return entries.contains(key) ? QStringLiteral("G5") : QString();
    }
    std::unique_ptr<TStream> GetEntryStream(const QByteArray& key, int32_t) override {
        if (!entries.contains(key)) return nullptr;
        return std::make_unique<TMemoryStream>(entries.value(key));
    }
    void RemoveEntry(const QByteArray& key, int32_t) override { entries.remove(key); }
    void AddEntry(const QByteArray& key, int32_t, const QString&, TStream& s) override {
        entries.insert(key, s.ReadAll());
    }
    // Counted so that a test can see whether the archive was closed after a change.
    void Close() override { ++closed; }
    int64_t GetFileGuidTimestamp(const QString& g, const TShortString&) override {
        return g == QLatin1String("G5") ? 77 : -1;
    }
    QHash<QByteArray, QByteArray> entries;
    int closed = 0;
};

// Works from inside the temporary folder because numbered drawings are found by a path relative to
// the current one. The old folder is noted by the member initialiser, before the constructor body
// changes it, and the destructor puts it back.
struct DrawingFixture : KfmFixture {
    QString oldCwd = QDir::currentPath();
    TFakeArchive archive;
    DrawingFixture() {
        QDir::setCurrent(dir.Path());
        // Hands out the fixture's own archive and holds a pointer to the fixture, so the
        // destructor has to clear the hook before the fixture is gone.
        KfmCadArchiveHook = [this](tStammFile&, bool) { return &archive; };
    }
    ~DrawingFixture() {
        KfmCadArchiveHook = nullptr;
        QDir::setCurrent(oldCwd);
    }
    std::shared_ptr<TKfmEntry> Article(const char* key, int32_t cadnr,
                                       tTeilart kind = tTeilart::taProfil) {
        tStKfm r = Record(key, kind);
        r.CADNR = cadnr;
        return TKfmEntry::Create(r);
    }
    static QByteArray Read(std::unique_ptr<TStream> s) {
        return s ? s->ReadAll() : QByteArray("<none>");
    }
};

TEST(KfmDrawings, NumberedFilesArchiveEntriesAndTheServiceSwitch) {
    DrawingFixture fx;
    fx.dir.Put(QStringLiteral("cad/DATEIEN/000042.cad"), "drawing 42");
    fx.archive.entries.insert("ABC 1", "archived 1");
    fx.archive.entries.insert("ABC 43", "archived 43");
    struct Case {
        const char* key;
        int32_t cadnr;
        bool serviceSwitch;
        QByteArray stream;
    };
    // The number decides where to look. 42 means the file 000042.CAD; -1 means the archive entry
    // of the article's key; 0 and -7 mean no drawing. For 43 there is no numbered file, so the
    // archive's drawing is found only with the service switch on.
    const Case cases[] = {
        {"ABC 42", 42, false, "drawing 42"},  // found whatever the case of its name
        {"ABC 1", -1, false, "archived 1"},  {"ABC 43", 43, false, "<none>"},
        {"ABC 43", 43, true, "archived 43"}, {"ABC 1", 0, true, "<none>"},
        {"ABC 9", -1, false, "<none>"},      {"ABC 1", -7, true, "<none>"},
    };
    for (const Case& c : cases) {
        QczServiceSwitch = c.serviceSwitch;
        EXPECT_EQ(fx.Read(fx.file->FindCadStream(fx.Article(c.key, c.cadnr))), c.stream)
            << c.key << " " << c.cadnr;
    }
    QczServiceSwitch = false;
    EXPECT_EQ(fx.file->FindCAD(&fx.Article("ABC 42", 42)->kfmRecord()),
              QStringLiteral("./cad/dateien/000042.CAD"));
    EXPECT_EQ(fx.file->FindCAD(&fx.Article("ABC 1", -1)->kfmRecord()),
              QStringLiteral("KFM114.QCZ;G5"));
    // For an auxiliary profile FindCAD gives a fixed mark in place of a location, while the stream
    // below still delivers its archived drawing.
    EXPECT_EQ(fx.file->FindCAD(&fx.Article("ABC 1", -1, tTeilart::taHilfsprofil)->kfmRecord()),
              QStringLiteral("#H"));
    EXPECT_EQ(fx.Read(fx.file->FindCadStream(fx.Article("ABC 1", -1, tTeilart::taHilfsprofil))),
              "archived 1");
    EXPECT_TRUE(fx.file->FindCAD(&fx.Article("ABC 1", 0)->kfmRecord()).isEmpty());
    EXPECT_EQ(fx.file->GetCadFileAge(fx.Article("ABC 1", 0)), -1);
    EXPECT_GT(fx.file->GetCadFileAge(fx.Article("ABC 42", 42)), 0);
    EXPECT_EQ(fx.file->GetCadFileAge(fx.Article("ABC 1", -1)), 77);

    const auto Search = [](tCadSearchRecType type) {
        auto info = std::make_shared<TCadSearchInfo>();
        info->SetSearchType(type);
        info->SetNummer("ABC 1");
        return info;
    };
    // SearchCadStream gets only a number, so the article has to be in the file for its CADNR to be
    // found.
    Write(*fx.file, [&] { fx.file->AddKfmEntry(fx.Article("ABC 1", -1)); });
    EXPECT_EQ(fx.Read(fx.file->SearchCadStream(Search(csrst_Kfm))), "archived 1");
    EXPECT_EQ(fx.Read(fx.file->SearchCadStream(Search(csrst_Serie))), "<none>");
}

TEST(KfmDrawings, ReplaceWritesNumberedFilesWholeAndRespectsTheDrawingLock) {
    DrawingFixture fx;
    Write(*fx.file, [&] {
        fx.file->AddKfmEntry(fx.Article("ABC 1", -1));
        fx.file->SortInKfmEntry(fx.Article("ABC 42", 42));
    });
    TMemoryStream s(QByteArray("new drawing"));
    EXPECT_TRUE(fx.file->ReplaceCadStream(fx.Article("ABC 42", 42), s));
    EXPECT_EQ(TTestFolder::Read(fx.dir.File(QStringLiteral("cad/dateien/000042.CAD"))),
              "new drawing");
    EXPECT_TRUE(fx.file->ReplaceCadStream(fx.Article("ABC 1", -1), s));
    EXPECT_EQ(fx.archive.entries.value("ABC 1"), "new drawing");
    // Only the second replacement touched the archive; the numbered drawing went into a file of
    // its own.
    EXPECT_EQ(fx.archive.closed, 1);

    // Version control on: the drawing's revision moves, the record's stays; locked: nothing.
    const uint8_t oldMode = VCSMode;
    VCSMode = 1;
    const bool oldIgnore = IgnoreVCS;
    TMemoryStream t(QByteArray("third"));
    EXPECT_TRUE(fx.file->ReplaceCadStream(fx.Article("ABC 42", 42), t));
    tStKfm r;
    ASSERT_TRUE(fx.file->FindEnt(tStKey("ABC 42"), false));
    fx.file->ReadEnt(fx.file->LastEnt(), &r);
    EXPECT_EQ(r.VCScad.status, vs_changed);
    EXPECT_EQ(r.VCS.status, 0);
    // The replacement updates the drawing's revision through settings of its own, and both have to
    // be back as they were afterwards.
    EXPECT_EQ(IgnoreVCS, oldIgnore);
    EXPECT_FALSE(fx.file->IsVCSCad());
    r.VCScad.status = vs_locked;
    const int32_t at = fx.file->LastEnt();
    // Stores the lock with KFMTechDataChanged, a state that leaves the article's revision
    // unstamped. After it the replacement has to answer false and leave "third" in the file.
    Write(*fx.file, [&] { fx.file->WriteEnt(at, &r, KfmStates({KFMTechDataChanged})); });
    TMemoryStream u(QByteArray("refused"));
    EXPECT_FALSE(fx.file->ReplaceCadStream(fx.Article("ABC 42", 42), u));
    EXPECT_EQ(TTestFolder::Read(fx.dir.File(QStringLiteral("cad/dateien/000042.CAD"))), "third");
    EXPECT_FALSE(fx.file->UpdateCADREvision(tStKey("ABC 77"), false));  // not in the file
    VCSMode = oldMode;
}

// A stored drawing of n lines.
QByteArray LinesDrawing(int n) {
    // The head with its count comes first and n line entities of fixed size follow, the layout
    // that LinesRead takes apart again.
    tCadStoredHead h{};
    h.Count = n;
    h.Version = kCadHeadVersion4;
    QByteArray bytes(reinterpret_cast<const char*>(&h), sizeof h);
    for (int i = 0; i < n; ++i) {
        tCadRealEnt e;
        // Clears the padding and the fields not set below, as the raw bytes of the whole structure
        // are stored.
        std::memset(&e, 0, sizeof e);
        e.typ = CAD_LINE;
        e.col = 1;
        e.p0 = tKoord{double(i), 0};
        e.p1 = tKoord{double(i), 1};
        bytes.append(reinterpret_cast<const char*>(&e), sizeof e);
    }
    return bytes;
}

// Gives -1 when there is no stream or it cannot be opened, which keeps a failure apart from a
// readable drawing without lines. The parameter owns the stream, so it outlives the reader that
// works on it.
int LinesRead(std::unique_ptr<TStream> s) {
    if (!s) return -1;
    tReadCAD r;
    if (!r.OpenStream(s.get(), false)) return -1;
    tCadRealEnt ent;
    tCadExtraEnt extra;
    int lines = 0;
    while (r.GetNextEnt(ent, extra)) lines += ent.typ == CAD_LINE;
    return lines;
}

// The archive beside the article file itself, and the drawing side reaching the process-wide
// article file through its hook.
TEST(KfmDrawings, TheArchiveBesideTheFileAndTheDrawingSideHookServeReadableDrawings) {
    KfmFixture fx;
    const QString oldCwd = QDir::currentPath();
    QDir::setCurrent(fx.dir.Path());
    Write(*fx.file, [&] {
        for (auto [key, cadnr] : {std::pair{"ABC 1", -1}, std::pair{"ABC 42", 42}}) {
            tStKfm r = KfmFixture::Record(key);
            r.CADNR = cadnr;
            fx.file->SortInKfmEntry(TKfmEntry::Create(r));
        }
    });
    const auto Entry = [&](const char* key) {
        return IKfmEntryReadonlyPtr(fx.file->findStammEntry(tStKey(key), true));
    };
    EXPECT_EQ(fx.file->CadArchive(), nullptr);  // none yet, none made by asking
    EXPECT_EQ(fx.file->FindCadStream(Entry("ABC 1")), nullptr);
    // Different line counts tell the drawings apart later: 5 belongs to ABC 42, and ABC 1 goes
    // from 3 to 2 when its drawing is replaced.
    TMemoryStream three(LinesDrawing(3)), five(LinesDrawing(5));
    ASSERT_TRUE(fx.file->ReplaceCadStream(Entry("ABC 1"), three));
    ASSERT_TRUE(fx.file->ReplaceCadStream(Entry("ABC 42"), five));

    // The answer is the archive's name and the entry's 32-character GUID with a semicolon between
    // them, taken apart here.
    const QString found = fx.file->FindCAD(QByteArray("ABC 1"));
    const QString name = found.section(QLatin1Char(';'), 0, 0);
    const QString guid = found.section(QLatin1Char(';'), 1);
    EXPECT_TRUE(name.endsWith(QStringLiteral(".QCZ"), Qt::CaseInsensitive)) << found.toStdString();
    EXPECT_TRUE(QFile::exists(name)) << found.toStdString();
    EXPECT_EQ(guid.size(), 32) << found.toStdString();
    EXPECT_GT(fx.file->GetCadFileAge(Entry("ABC 1")), 0);

    // A new drawing keeps the entry's file GUID.
    TMemoryStream two(LinesDrawing(2));
    ASSERT_TRUE(fx.file->ReplaceCadStream(Entry("ABC 1"), two));
    EXPECT_EQ(fx.file->FindCAD(QByteArray("ABC 1")), found);

    // Puts the drawing side's hook in place; FindArticleCadStream reaches the article file through
    // it until KfmImplEnd.
    KfmImplStart();
    EXPECT_EQ(LinesRead(FindArticleCadStream(TShortString("ABC 1"))), 2);
    EXPECT_EQ(LinesRead(FindArticleCadStream(TShortString("ABC 42"))), 5);
    EXPECT_EQ(FindArticleCadStream(TShortString("ABC 77")), nullptr);
    {
        // Another article file on the folder finds the written archive.
        tFileKfm other(fx.dir.Path());
        // The process-wide pointer goes to a file that lives only in this block, so it is set back
        // before the block ends.
        SetKfmFile(&other);
        EXPECT_EQ(LinesRead(FindArticleCadStream(TShortString("ABC 1"))), 2);
        SetKfmFile(fx.file.get());
    }
    SetKfmFile(nullptr);
    EXPECT_EQ(FindArticleCadStream(TShortString("ABC 1")), nullptr);
    KfmImplEnd();
    SetKfmFile(fx.file.get());
    // The process-wide file is there again, but the hook went with KfmImplEnd. Both are needed to
    // get a drawing.
    EXPECT_EQ(FindArticleCadStream(TShortString("ABC 1")), nullptr);
    QDir::setCurrent(oldCwd);
}

TEST(KfmDrawings, TheDrawingFileHasNoSubFilesAndKeepsTheDrawingsVersionData) {
    TTestFolder dir;
    TFileKfmCad cad(dir.Path());
    EXPECT_TRUE(cad.SubEntryFiles().empty());
    EXPECT_TRUE(cad.GetAggregatedStammFileList().empty());
    EXPECT_FALSE(cad.CustomerKfmEnabled());
    EXPECT_TRUE(cad.OldFormats().empty());
    EXPECT_EQ(cad.GetVCSName(), QStringLiteral("KFMCAD.DAT"));
    EXPECT_EQ(cad.GetStammFileType(), sft_KfmCad);
    tStKfm r = KfmFixture::Record("ABC 1");
    tVCSRec v{};
    v.revisionlocal = 5;
    // The same call that sets the article's revision on an article file sets the drawing's here:
    // VCScad gets the 5 and VCS stays 0.
    cad.SetVCSRec(&r, v);
    EXPECT_EQ(r.VCScad.revisionlocal, 5);
    EXPECT_EQ(r.VCS.revisionlocal, 0);
    TStEntInfo info;
    cad.GetEntInfo(&r, info);
    EXPECT_EQ(info.fields, 0x4040);
    EXPECT_TRUE(tFileKfm(dir.Path()).CustomerKfmEnabled());
}

TEST(KfmDrawings, TheArchiveAndItsServiceRequestsCarryTheKindOfTheFile) {
    TTestFolder dir;
    // Run with the service switch off and on, since the kind has to be right on both ways to an
    // archive.
    for (const bool service : {false, true}) {
        QczServiceSwitch = service;
        tFileKfm kfm(dir.Path());
        TFileKfmCad cad(dir.Path());
        for (auto [file, kind] : {std::pair<tStammFile*, int>{&kfm, sft_Kfm}, {&cad, sft_KfmCad}}) {
            tQuorCadZipFile* archive = file->GetQuorCadZipFile(true);
            ASSERT_TRUE(archive);
            EXPECT_EQ(archive->Stammfiletype(), kind) << service;
            // Requests to the archive service are filled from the resource's kind.
            EXPECT_EQ(archive->Resource()->GetStammFileType(), kind) << service;
        }
    }
    // The switch is process-wide and the loop ends with it on, so it is put back for the tests
    // that follow.
    QczServiceSwitch = false;
}

}  // namespace
