// Master files on a share that keeps locks with the client that took them (two workstations
// whose locks never meet), that refuses to remove files held open, or that drops from under the
// master-data folder (platform/win/test_Share.h).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <limits>
#include <set>

#include "cad/files/QuorCadZip.Storage.h"
#include "cad/files/QuorCadZip.h"
#include "foundation/PATHES.h"
#include "masterdata/core/st_base.h"
#include "masterdata/core/test_StammXmlFixture.h"
#include "masterdata/core/test_VCSFixtures.h"
#include "platform/win/WinFolders.h"
#include "platform/win/WinSeams.h"
#include "platform/win/test_Share.h"
#include "platform/win/test_TempDir.h"
#include "storage/files/NetDialogTriggeringTask.h"
#include "storage/files/ShareLock.h"

namespace stammshare {

#pragma pack(push, 1)
struct Rec {
    ShortString<11> key;
    uint32_t check;
};
#pragma pack(pop)

Rec MakeRec(const QByteArray& key) {
    Rec r{};
    r.key = key;
    r.check = uint32_t(qHash(key));
    return r;
}

class TestFile : public tStammFile {
public:
    explicit TestFile(const QString& path) : tStammFile(path, "TEST.DAT", sizeof(Rec)) {}
    int32_t Gleich(const void* a, const void* b) override {
        const QByteArray x = static_cast<const Rec*>(a)->key.Bytes();
        const QByteArray y = static_cast<const Rec*>(b)->key.Bytes();
        return x < y ? -1 : (x == y ? 0 : 1);
    }
    void GetPrimary(const void* record, TShortString& key) override {
        key = static_cast<const Rec*>(record)->key.Bytes();
    }
};

struct StammShare : ::testing::TestWithParam<bool> {
    TTestFolder dir;
    QString folder = dir.File("stamm");
    void SetUp() override {
        UseMMF = GetParam();
        QDir().mkpath(folder);
        QFile f(folder + QStringLiteral("/TEST.DAT"));
        f.open(QIODevice::WriteOnly);
        for (int i = 0; i < 100; ++i) {
            const Rec r = MakeRec("OLD" + QByteArray::number(1000 + i));
            f.write(reinterpret_cast<const char*>(&r), sizeof r);
        }
    }
    void TearDown() override {
        UseMMF = true;
        ForgetMasterDataFolders();
    }
    std::multiset<QByteArray> Keys() {
        const QByteArray bytes = ReadTestFile(folder + QStringLiteral("/TEST.DAT"));
        std::multiset<QByteArray> keys;
        for (qsizetype at = 0; at + qsizetype(sizeof(Rec)) <= bytes.size(); at += sizeof(Rec)) {
            Rec r;
            std::memcpy(&r, bytes.constData() + at, sizeof r);
            keys.insert(r.check == MakeRec(r.key.Bytes()).check ? r.key.Bytes() : "torn");
        }
        return keys;
    }
    // What a writer leaves beside the file besides its backups ("TEST.$0", ...).
    QStringList Entries() const {
        QStringList left;
        for (const QString& name :
             QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot))
            if (!name.contains(QStringLiteral(".$")) || name.endsWith(QStringLiteral(".$w")))
                left << name;
        return left;
    }
};

INSTANTIATE_TEST_SUITE_P(Modes, StammShare, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Mapped" : "RecordFile"; });

// Two processes stand for two workstations: each write session sorts an article in; every
// acknowledged one is in the file once, and every record that was there stays. Their share
// creates files as smbnetfs does, without O_EXCL.
TEST_P(StammShare, TwoWorkstationsLoseNoAcknowledgedRecord) {
    constexpr int kEach = 25;
    TTestShare share(folder);
    share.SetExclusiveCreates(false);
    int ready[2], go[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(go), 0);
    pid_t children[2];
    for (int c = 0; c < 2; ++c) {
        children[c] = fork();
        ASSERT_GE(children[c], 0);
        if (children[c] == 0) {
            close(ready[0]);
            close(go[1]);
            int acknowledged = 0;
            try {
                TestFile f(folder + QLatin1Char('/'));
                f.Open();
                char b = 0;
                if (write(ready[1], &b, 1) != 1 || read(go[0], &b, 1) != 0) _exit(100);
                for (int i = 0; i < kEach; ++i) {
                    Rec r = MakeRec(QByteArray(c ? "B" : "A") + QByteArray::number(1000 + i));
                    f.OpenRW();
                    f.SortinEnt(&r);
                    f.Close();
                    ++acknowledged;
                }
            } catch (...) {
            }
            _exit(acknowledged);
        }
    }
    close(ready[1]);
    close(go[0]);
    char b;
    for (int c = 0; c < 2; ++c) ASSERT_EQ(read(ready[0], &b, 1), 1);
    close(go[1]);
    std::multiset<QByteArray> expected;
    for (int i = 0; i < 100; ++i) expected.insert("OLD" + QByteArray::number(1000 + i));
    for (int c = 0; c < 2; ++c) {
        int status = 0;
        waitpid(children[c], &status, 0);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), kEach);
        for (int i = 0; i < WEXITSTATUS(status); ++i)
            expected.insert(QByteArray(c ? "B" : "A") + QByteArray::number(1000 + i));
    }
    close(ready[0]);
    const std::multiset<QByteArray> keys = Keys();
    EXPECT_EQ(keys.size(), expected.size());
    EXPECT_TRUE(keys == expected);
    EXPECT_EQ(Entries(), QStringList({"TEST.DAT"}));
}

// A share that refuses to remove files held open, and answers a name it found missing so for a
// while (smbnetfs): the session's marker and the move's journal go once closed.
TEST_P(StammShare, SessionsOnShareRefusingOpenFilesLeaveNothing) {
    TScopedWinClock clock(std::make_shared<TManualClock>());
    TTestShare share(folder);
    share.SetLocksSeen(true);
    share.KeepMissingNames(3);
    TestFile f(folder + QLatin1Char('/'));
    for (const char* key : {"A", "OLD1050X", "ZZZ"}) {
        Rec r = MakeRec(key);
        f.OpenRW();
        f.SortinEnt(&r);
        f.Close();
    }
    f.OpenRW();
    f.DeleteEnt(3);
    f.Close();
    EXPECT_EQ(Keys().size(), 102u);
    EXPECT_EQ(Entries(), QStringList({"TEST.DAT"}));
    EXPECT_TRUE(share.Refused().isEmpty()) << share.Refused().join('\n').toStdString();
}

// A link that drops under the master-data folder the data set opened costs a wait; the folder
// is not taken for one that can no longer be reached.
TEST_P(StammShare, AWriteInTheOpenedFolderWaitsForALinkThatDropped) {
    NoteMasterDataFolder(folder);
    auto clock = std::make_shared<TManualClock>();
    TScopedWinClock scoped(clock);
    TTestShare share(folder);
    TestFile f(folder + QLatin1Char('/'));
    f.Open();
    f.Close();
    share.DropLink(ENOTCONN, 10);
    Rec a = MakeRec("A");
    f.OpenRW();
    f.SortinEnt(&a);
    f.Close();
    EXPECT_EQ(Keys().count("A"), 1u);
    EXPECT_GE(clock->Slept(), 10.0);
}

// A FUSE client answers a file's size from its cache, also across a new open: an insert after
// another workstation's insert keeps it.
TEST_P(StammShare, AnInsertAfterAnotherWorkstationsKeepsIt) {
    TTestShare share(folder);
    std::multiset<QByteArray> expected = Keys();
    TestFile f(folder + QLatin1Char('/'));
    f.Open();
    f.Close();
    share.AsOtherWorkstation([&] {
        TestFile other(folder + QLatin1Char('/'));
        Rec b = MakeRec("B");
        other.OpenRW();
        other.SortinEnt(&b);
        other.Close();
    });
    Rec a = MakeRec("A");
    f.OpenRW();
    f.SortinEnt(&a);
    f.Close();
    expected.insert({"A", "B"});
    EXPECT_TRUE(Keys() == expected);
}

// A reader on a share leaves the marker of another workstation's write session, which it
// cannot tell from a dead writer's there.
TEST_P(StammShare, AReaderLeavesAnotherWorkstationsWriteSession) {
    TTestShare share(folder);
    share.SetBusyWhileOpen(false);  // as sshfs, which removes a file held open
    TestFile other(folder + QLatin1Char('/'));
    share.AsOtherWorkstation([&] { other.OpenRW(); });
    const QString marker = folder + QStringLiteral("/TEST.DAT.$w");
    ASSERT_TRUE(QFile::exists(marker));
    TestFile f(folder + QLatin1Char('/'));
    f.Open();
    EXPECT_TRUE(QFile::exists(marker));
    f.Close();
    Rec b = MakeRec("B");
    other.SortinEnt(&b);
    other.Close();
    EXPECT_EQ(Keys().count("B"), 1u);
    EXPECT_EQ(Entries(), QStringList({"TEST.DAT"}));
}

// A share whose link drops: the write session waits for it under the wait dialog and goes
// through once the share answers again, before the session opens and in the middle of it (at
// an update's write; record files also read the file); a link that stays down fails the open
// after the time-out naming the file and the share.
TEST_P(StammShare, ALinkThatDropsCostsAWaitAndOneThatStaysDownFailsNamingTheShare) {
    auto clock = std::make_shared<TManualClock>();
    TScopedWinClock scoped(clock);
    TTestShare share(folder);
    share.SetLocksSeen(true);
    share.SetBusyWhileOpen(false);
    int shown = 0;
    OnShowNetWaitDialog = [&](const QString&, int32_t, tFcbNetOpenAccessMode, const QString&) {
        ++shown;
        share.Reconnect();  // the drive reconnects while the user waits
    };
    std::multiset<QByteArray> expected = Keys();
    TestFile f(folder + QLatin1Char('/'));
    f.IgnoreBackup = true;
    share.DropLink(ENOTCONN);
    Rec a = MakeRec("A");
    f.OpenRW();
    f.SortinEnt(&a);
    f.Close();
    expected.insert("A");
    EXPECT_EQ(shown, 1);
    // An update whose write meets the drop.
    f.OpenRW();
    Rec u;
    f.ReadEnt(5, &u);
    share.DropLink(EIO, std::numeric_limits<double>::infinity(), TWinFileOp::Write);
    f.WriteEnt(5, &u);
    f.Close();
    EXPECT_EQ(shown, 2);
    if (!GetParam()) {
        f.OpenRW();
        share.DropLink(EIO, std::numeric_limits<double>::infinity(), TWinFileOp::Read);
        Rec b = MakeRec("OLD1050B");
        f.SortinEnt(&b);
        f.Close();
        expected.insert("OLD1050B");
        EXPECT_EQ(shown, 3);
    }
    // A share that came back having lost the handles open on it (ESTALE): the update goes
    // through a handle opened by name, without a wait.
    const int shownBefore = shown;
    f.OpenRW();
    f.ReadEnt(5, &u);
    const double lostAt = clock->Slept();
    share.LoseHandles();
    f.WriteEnt(5, &u);
    f.Close();
    EXPECT_EQ(shown, shownBefore);
    EXPECT_EQ(clock->Slept(), lostAt);
    OnShowNetWaitDialog = nullptr;
    EXPECT_TRUE(Keys() == expected);

    const QString file = folder + QStringLiteral("/TEST.DAT");
    share.DropLink(ESTALE);
    const double before = clock->Slept();
    try {
        f.OpenRW();
        ADD_FAILURE() << "opened";
    } catch (const Exception& e) {
        const uint32_t code = WinErrorFromErrno(ESTALE);
        EXPECT_TRUE(e.Message().contains(
            QStringLiteral("Timeout reached while opening file \"%1\"(%2). ").arg(file).arg(code) +
            SysErrorMessageOnPath(code, file)))
            << e.Message().toStdString();
    }
    EXPECT_GE(clock->Slept() - before, 30.0);
    share.Reconnect();
    f.OpenRW();
    f.Close();
    EXPECT_TRUE(Keys() == expected);
}

// A share's client that numbers the folder anew at each look-up (smbnetfs) keeps it the folder
// opened; the folder replaced by an empty one is still told.
TEST_P(StammShare, SessionInFolderThatDroppedMakesNothing) {
    NoteMasterDataFolder(folder);
    TestFile f(folder + QLatin1Char('/'));
    f.Open();
    f.Close();
    TTestShare share(folder);
    share.RenumberFolders(true);
    Rec r = MakeRec("NEW");
    f.OpenRW();
    f.SortinEnt(&r);
    f.Close();
    EXPECT_EQ(Keys().count("NEW"), 1u);
    share.ReplaceFolderByEmpty();
    EXPECT_THROW(f.OpenRW(), EMasterDataUnreachable);
    EXPECT_EQ(Entries(), QStringList());
}

// A data set opened file by file, with no folder noted for it, on a share that then drops from
// under its mount point: an insert and a save say the folder can no longer be reached (not
// "The file does not exist." nor "changed by another program") and make nothing; what is read
// of the file after the link dropped names the share the file was opened on, not the disk that
// now holds the mount point.
TEST_P(StammShare, FilesOpenedOnAShareThatDroppedAreNotWrittenAndNameTheShare) {
    const QString xml = folder + QStringLiteral("/supplier.xml");
    WriteTestFile(xml, "<Root/>");
    auto clock = std::make_shared<TManualClock>();
    TScopedWinClock scoped(clock);
    TTestShare share(folder);
    share.Mount(QStringLiteral("anna@127.0.0.1:/srv/master"));
    TestFile f(folder + QLatin1Char('/'));
    f.Open();
    Rec r;
    f.ReadEnt(1, &r);
    f.Close();
    TTestXmlFile x(xml);
    x.OpenRw();
    EXPECT_EQ(x.GetSize(), 0);
    x.AddEnt(TTestEntry::Make(QStringLiteral("A")));
    share.ReplaceFolderByEmpty();

    auto says = [](const std::function<void()>& write) {
        try {
            write();
        } catch (const Exception& e) {
            return e.Message();
        }
        return QStringLiteral("no error");
    };
    const QString unreachable =
        QStringLiteral("the master-data folder %1 can no longer be reached.").arg(folder);
    const QString insert = says([&] {
        f.OpenRW();
        Rec n = MakeRec("NEW");
        f.SortinEnt(&n);
        f.Close();
    });
    EXPECT_TRUE(insert.endsWith(unreachable)) << insert.toStdString();
    const QString save = says([&] { x.Flush(); });
    EXPECT_TRUE(save.endsWith(unreachable)) << save.toStdString();
    EXPECT_EQ(Entries(), QStringList());

    // The record-file open does not name shares.
    if (!GetParam()) return;
    share.DropLink(ENOTCONN);
    const QString read = says([&] { f.Open(); });
    EXPECT_TRUE(read.contains(
        QStringLiteral(
            "The share \"anna@127.0.0.1:/srv/master\" (mounted at %1) cannot be reached.")
            .arg(folder)))
        << read.toStdString();
    share.Reconnect();
}

// A file asked for while its share cannot be reached is there again once the share is: the
// answer of a share that did not answer is not kept.
TEST_P(StammShare, AFileAskedForWhileTheLinkIsDownIsThereOnceItIsBack) {
    TTestShare share(folder);
    TestFile f(folder + QLatin1Char('/'));
    share.DropLink(ENOTCONN);
    EXPECT_FALSE(f.Exist());
    share.Reconnect();
    EXPECT_TRUE(f.Exist());
    EXPECT_EQ(f.GetSize(), 100);
    f.Close();
    TestFile missing(folder + QStringLiteral("/none/"));
    EXPECT_FALSE(missing.Exist());
}

// Saves on shares that answer as such shares do, each saved and then saved again: one that
// refuses to replace a file held open (the master XML files keep their lock handle while open
// where locks reach other handles, and let go of it around the save), and one that made the
// rename of the new file over the old one but answered it as failed (a reply that came too
// late), which is not reported as failed.
TEST(StammXmlShare, SavesOnSharesThatAnswerOddlyGoThrough) {
    for (const bool renameAnsweredLate : {false, true}) {
        SCOPED_TRACE(renameAnsweredLate);
        TTestFolder dir;
        const QString path = dir.Put(QStringLiteral("supplier.xml"), QByteArray("<Root/>"));
        TScopedWinClock clock(std::make_shared<TManualClock>());
        TTestShare share(dir.Path());
        if (renameAnsweredLate)
            share.SetRenameMadeButAnswered(EIO);
        else
            share.SetLocksSeen(true);
        TTestXmlFile f(path);
        f.OpenRw();
        f.AddEnt(TTestEntry::Make(QStringLiteral("A")));
        EXPECT_NO_THROW(f.Flush());
        f.AddEnt(TTestEntry::Make(QStringLiteral("B")));
        EXPECT_NO_THROW(f.Close());
        EXPECT_TRUE(share.Refused().isEmpty()) << share.Refused().join('\n').toStdString();
        TTestXmlFile again(path);
        EXPECT_EQ(again.GetSize(), 2);
    }
}

// Two workstations save the same XML file: a save made over a change of the other is refused
// (and made again by the test, as a user would); every save that answered is in the file.
TEST(StammXmlShare, TwoWorkstationsLoseNoAcknowledgedSave) {
    constexpr int kEach = 15;
    TTestFolder dir;
    const QString path = dir.Put(QStringLiteral("supplier.xml"), QByteArray("<Root/>"));
    TTestShare share(dir.Path());
    pid_t children[2];
    for (int c = 0; c < 2; ++c) {
        children[c] = fork();
        ASSERT_GE(children[c], 0);
        if (children[c] == 0) {
            int acknowledged = 0;
            for (int i = 0, tries = 0; i < kEach && tries < 20 * kEach; ++tries) {
                try {
                    TTestXmlFile f(path);
                    f.OpenRw();
                    f.AddEnt(TTestEntry::Make(QStringLiteral("%1-%2").arg(c).arg(i)));
                    f.Flush();
                    f.Close();
                    ++acknowledged;
                    ++i;
                } catch (const EStammXmlFileChanged&) {
                } catch (const EStammXmlFileLocked&) {
                }
            }
            _exit(acknowledged);
        }
    }
    int acknowledged[2] = {0, 0};
    for (int c = 0; c < 2; ++c) {
        int status = 0;
        waitpid(children[c], &status, 0);
        ASSERT_TRUE(WIFEXITED(status));
        acknowledged[c] = WEXITSTATUS(status);
    }
    TTestXmlFile f(path);
    QStringList names;
    for (int32_t i = 1; i <= f.GetSize(); ++i) names << f.Ent(i)->Name;
    for (int c = 0; c < 2; ++c) {
        EXPECT_EQ(acknowledged[c], kEach);
        for (int i = 0; i < acknowledged[c]; ++i)
            EXPECT_EQ(names.count(QStringLiteral("%1-%2").arg(c).arg(i)), 1) << c << " " << i;
    }
}

// A share whose file times have whole seconds (sshfs: SFTP carries no more): another
// workstation's save of the same size within the same second is seen all the same, and the
// save over it is refused rather than made.
TEST(StammXmlShare, SameSizeSaveOfAnotherWorkstationWithinASecondIsSeen) {
    TTestFolder dir;
    const QString path = dir.Put(QStringLiteral("supplier.xml"), QByteArray("<Root/>"));
    TTestShare share(dir.Path());
    const auto wholeSecond = [&] {
        struct timespec times[2] = {{0, UTIME_OMIT}, {1700000000, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
    };
    {
        TTestXmlFile first(path);
        first.OpenRw();
        first.AddEnt(TTestEntry::Make(QStringLiteral("X1")));
        first.Close();
    }
    wholeSecond();
    TTestXmlFile mine(path);
    mine.OpenRw();
    mine.AddEnt(TTestEntry::Make(QStringLiteral("A1")));
    {
        TTestXmlFile other(path);
        other.OpenRw();
        auto e = std::dynamic_pointer_cast<TTestEntry>(other.Ent(1)->clone());
        e->Name = QStringLiteral("X2");
        other.WriteEnt(1, e);
        other.Close();
    }
    wholeSecond();
    EXPECT_THROW(mine.Flush(), EStammXmlFileChanged);
    TTestXmlFile again(path);
    ASSERT_EQ(again.GetSize(), 1);
    EXPECT_EQ(again.Ent(1)->Name, QStringLiteral("X2"));
}

// Saves after the share dropped from under the master-data folder: each fails and makes
// nothing in the folder left there.
TEST(StammShareDropped, XmlQczAndLogSavesMakeNothing) {
    TTestFolder dir;
    const QString folder = dir.File(QStringLiteral("stamm"));
    const QString xml = dir.Put(QStringLiteral("stamm/supplier.xml"), QByteArray("<Root/>"));
    SetPathLocTmp(dir.File(QStringLiteral("loc")));
    const QString archive = folder + QStringLiteral("/ARTIKEL.QCZ");
    const QString guid = tQuorCadZipFile::GenerateFileGuid();
    {
        TQuorCadZipStorage zs(archive);
        TMemoryStream s(QByteArray("drawing"));
        zs.AddOrReplaceEntry(guid, s);
        zs.Close();
    }
    auto provider = TVCSTestProvider::Install();
    TVCSStammFileLogs logs(folder + QLatin1Char('/'));
    TVCSTestFile file;
    const TVCSTestRec first = VCSRec("K1", 1);
    logs.AddToLog(file, &first);
    NoteMasterDataFolder(folder);

    TTestXmlFile f(xml);
    f.Open();
    TQuorCadZipStorage zs(archive);
    TTestShare share(folder);
    share.ReplaceFolderByEmpty();

    f.OpenRw();
    f.AddEnt(TTestEntry::Make(QStringLiteral("A")));
    EXPECT_THROW(f.Flush(), EMasterDataUnreachable);
    TMemoryStream s(QByteArray("again"));
    zs.AddOrReplaceEntry(guid, s);
    EXPECT_THROW(zs.Close(), EMasterDataUnreachable);
    const TVCSTestRec second = VCSRec("K2", 1);
    EXPECT_ANY_THROW(logs.AddToLog(file, &second));
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList());
    TVCSTestProvider::Remove();
    SetPathLocTmp(QString());
    ForgetMasterDataFolders();
}

}  // namespace stammshare
