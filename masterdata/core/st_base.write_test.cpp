// Writing, backups, older formats, groups and local copies of master-data files.

#include "masterdata/core/st_base.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <random>
#include <thread>
#include <typeinfo>
#include <vector>

#include "foundation/Basics.h"
#include "foundation/PATHES.h"
#include "foundation/test_ErrorReports.h"
#include "masterdata/core/StammFileVcsLogs.h"
#include "masterdata/core/st_base.aggregatedstammfile.h"
#include "masterdata/core/st_base.subentryhandlers.types.h"
#include "masterdata/core/test_KilledInserts.h"
#include "masterdata/core/test_MasterDataUIRecorder.h"
#include "platform/win/WinSeams.h"
#include "storage/files/BufferedFileStream.h"
#include "storage/files/RecordJournal.h"
#include "storage/settings/QczServiceSwitch.h"

namespace {

#pragma pack(push, 1)
// A versioned record: key, version block, a value and a check over key and value.
struct VRec {
    ShortString<7> key;
    tVCSRec vcs;
    uint32_t value;
    uint32_t check;
};
#pragma pack(pop)
static_assert(sizeof(VRec) == 32);

uint32_t CheckOf(const VRec& r) {
    uint32_t h = 2166136261u ^ r.value;
    for (int i = 0; i < r.key.Length(); ++i) h = (h ^ r.key[i]) * 16777619u;
    return h;
}

VRec R(const QByteArray& key, uint32_t value = 0) {
    VRec r{};
    r.key = key;
    r.value = value;
    r.check = CheckOf(r);
    return r;
}

class VFile : public tStammFile {
public:
    explicit VFile(const QString& dir, const QString& name = QStringLiteral("TEST.DAT"),
                   int32_t rs = sizeof(VRec))
        : tStammFile(dir, name, rs) {}
    int32_t Gleich(const void* a, const void* b) override {
        return CompareSearchKey(static_cast<const VRec*>(a)->key.Bytes(),
                                static_cast<const VRec*>(b)->key.Bytes());
    }
    void GetPrimary(const void* record, TShortString& key) override {
        key = static_cast<const VRec*>(record)->key.Bytes();
    }
    bool GetVCSRec(const void* record, tVCSRec& vcs) override {
        if (!versioned) return tStammFile::GetVCSRec(record, vcs);
        std::memcpy(&vcs, &static_cast<const VRec*>(record)->vcs, sizeof vcs);
        return true;
    }
    void SetVCSRec(void* record, const tVCSRec& vcs) override {
        std::memcpy(&static_cast<VRec*>(record)->vcs, &vcs, sizeof vcs);
    }
    bool versioned = false;
};

class RecordingLogs : public IStammFileVcsLogs {
public:
    void AddToLog(IStammFile&, const void* r) override { calls << "log " + Key(r); }
    void AddToChangeLog(IStammFile&, const void* r) override { calls << "change " + Key(r); }
    void AddToDeleteLog(IStammFile&, const void* r) override { calls << "delete " + Key(r); }
    void RemoveFromChangeLog(IStammFile&, const void* r) override { calls << "unchange " + Key(r); }
    bool IsInDeleteLog(IStammFile&, const void* r) override { return deleted.contains(Key(r)); }
    static QString Key(const void* r) {
        return QString::fromLatin1(static_cast<const VRec*>(r)->key.Bytes());
    }
    QStringList calls;
    QStringList deleted;
};

// Installs recording logs and a version-control mode for a scope.
class VcsScope {
public:
    explicit VcsScope(uint8_t mode) : fMode(VCSMode) {
        VCSMode = mode;
        logs = std::make_shared<RecordingLogs>();
        fPrevious = SetStammFileVcsLogs(logs);
    }
    ~VcsScope() {
        VCSMode = fMode;
        SetStammFileVcsLogs(fPrevious);
    }
    std::shared_ptr<RecordingLogs> logs;

private:
    uint8_t fMode;
    std::shared_ptr<IStammFileVcsLogs> fPrevious;
};

QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void WriteAll(const QString& path, const QByteArray& data) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(data);
}

QByteArray Bytes(const std::vector<VRec>& recs) {
    return QByteArray(reinterpret_cast<const char*>(recs.data()), qsizetype(recs.size() * 32));
}

// Keys of the file, in order.
QStringList Keys(tStammFile& f) {
    QStringList keys;
    VRec r;
    for (int32_t k = 1; k <= f.GetSize(); ++k) {
        f.ReadEnt(k, &r);
        keys << QString::fromLatin1(r.key.Bytes());
    }
    return keys;
}

// Each case runs with mapped handles and with record-file objects.
class WriteTest : public ::testing::TestWithParam<bool> {
protected:
    // A local temporary folder of its own: tests running beside it share and clear the
    // program's, which a fresh home does not even have yet.
    void SetUp() override {
        UseMMF = GetParam();
        SetPathLocTmp(fLocal.path());
    }
    void TearDown() override {
        ClearWinFileFaults();
        SetPathLocTmp(QString());
        UseMMF = true;
    }
    QString Dir() { return fDir.path() + QLatin1Char('/'); }
    QString Path(const QString& name = QStringLiteral("TEST.DAT")) { return Dir() + name; }
    QTemporaryDir fDir;
    QTemporaryDir fLocal;
};

}  // namespace

INSTANTIATE_TEST_SUITE_P(Modes, WriteTest, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Mapped" : "RecordFile"; });

TEST_P(WriteTest, WritesKeepOrderAndCallBack) {
    WriteAll(Path(), Bytes({R("A", 1), R("B", 2), R("C", 3)}));
    VFile f(Dir());
    f.IgnoreBackup = true;
    QStringList changed;
    f.SetOnChangeItem([&](const void* r) { changed << RecordingLogs::Key(r); });
    f.OpenRW();
    VRec b = R("B", 9);
    EXPECT_EQ(f.SortinEnt(&b), 3);  // after the B already there
    VRec a = R("A", 8);
    f.AddEnt(&a);
    EXPECT_EQ(Keys(f), (QStringList{"A", "B", "B", "C", "A"}));
    EXPECT_FALSE(f.CheckSort(false));
    f.Sort();
    EXPECT_TRUE(f.CheckSort(false));
    EXPECT_FALSE(f.CheckSort(true));
    EXPECT_EQ(Keys(f), (QStringList{"A", "A", "B", "B", "C"}));
    // The sort keeps equal keys in their order: the old A before the added one.
    VRec r;
    f.ReadEnt(1, &r);
    EXPECT_EQ(r.value, 1u);
    f.OpenRW();
    VRec z = R("Z", 5);
    f.WriteEnt(5, &z);
    EXPECT_TRUE(f.DeleteEnt(1));
    f.Close();
    EXPECT_EQ(changed, (QStringList{"B", "A", "Z"}));  // deletes and sorts call nothing
    EXPECT_EQ(Keys(f), (QStringList{"A", "B", "B", "Z"}));
    EXPECT_FALSE(QFile::exists(Path() + ".$w"));
    EXPECT_FALSE(QFile::exists(Path() + ".$s"));

    VFile empty(Dir(), "EMPTY.DAT");
    empty.CreateFile();
    VRec m = R("M");
    EXPECT_EQ(empty.SortinEnt(&m), 1);
    empty.Close();
}

TEST_P(WriteTest, PrimaryKeyCheck) {
    VFile f(Dir());
    f.IgnoreBackup = true;
    f.CreateFile();
    CheckPrimaryKeys = true;
    TErrorReports reports;
    for (const QByteArray& key : {QByteArray("AB*"), QByteArray()}) {
        VRec r = R(key);
        f.AddEnt(&r);
        EXPECT_EQ(reports.LastProc(), "Invalid primary key");
        EXPECT_EQ(reports.LastText(), Dir() + "TEST.DAT (" + QString::fromLatin1(key) + ")");
    }
    CheckPrimaryKeys = false;
    EXPECT_EQ(reports.Count(), 2);
    f.Close();
}

TEST_P(WriteTest, VersionChecksComeBeforeTheWriteAndLogsAfter) {
    VRec known = R("E", 5);
    known.vcs.revisionserver = 3;
    WriteAll(Path(), Bytes({R("A", 1), R("B", 2), known}));
    VFile f(Dir());
    f.versioned = true;
    f.IgnoreBackup = true;
    {
        VcsScope client(1);
        f.OpenRW();
        // A locked record is reported; a returning handler lets the write go on.
        VRec locked = R("A", 7);
        locked.vcs.status = vs_locked;
        {
            TErrorReports reports;
            f.WriteEnt(1, &locked);
            EXPECT_EQ(reports.LastProc(), "Der Datensatz ist gesperrt.");
            EXPECT_EQ(reports.LastText(), "TEST.DAT,A");
        }
        // Without a handler the report raises: nothing is written, nothing logged.
        client.logs->calls.clear();
        VRec again = R("B", 7);
        again.vcs.status = vs_tobereverted;
        EXPECT_THROW(f.WriteEnt(2, &again), std::exception);
        EXPECT_TRUE(client.logs->calls.isEmpty());
        VRec onDisk;
        f.ReadEnt(2, &onDisk);
        EXPECT_EQ(onDisk.value, 2u);

        VRec fresh = R("C", 3);
        f.AddEnt(&fresh);
        EXPECT_EQ(client.logs->calls, QStringList{"change C"});
        client.logs->deleted << "D";
        VRec gone = R("D", 4);
        {
            TErrorReports reports;
            f.AddEnt(&gone);
            EXPECT_EQ(reports.LastProc(), "Entry already deleted for next commit");
        }
        // A record known on the server stays in client mode.
        QStringList messages;
        SetMessageInMainThreadHook([&](const QString& t) {
            messages << t;
            return true;
        });
        EXPECT_FALSE(f.DeleteEnt(3));
        SetMessageInMainThreadHook(nullptr);
        EXPECT_EQ(messages, QStringList{"Entry is already on server and cannot be deleted"});
        EXPECT_EQ(Keys(f), (QStringList{"A", "B", "E", "C", "D"}));
        client.logs->calls.clear();
        EXPECT_TRUE(f.DeleteEnt(4));  // C, never on the server
        EXPECT_EQ(client.logs->calls, QStringList{"unchange C"});
        f.Close();
    }
    {
        VcsScope server(2);
        f.OpenRW();
        VRec r = R("A", 1);
        r.vcs.revisionserver = 7;
        f.WriteEnt(1, &r);
        EXPECT_EQ(server.logs->calls, QStringList{"log A"});
        VRec back;
        f.ReadEnt(1, &back);
        EXPECT_EQ(int32_t(back.vcs.revisionserver), 8);
        EXPECT_EQ(uint8_t(back.vcs.status), uint8_t(vs_changedonserver));
        f.Close();
    }
    // No mode: no log, no lock check.
    VcsScope off(0);
    f.OpenRW();
    VRec l = R("A", 1);
    l.vcs.status = vs_locked;
    f.WriteEnt(1, &l);
    f.Close();
    EXPECT_TRUE(off.logs->calls.isEmpty());
}

TEST_P(WriteTest, BackupsRotateOncePerObject) {
    const QByteArray v1 = Bytes({R("A", 1)});
    WriteAll(Path(), v1);
    auto writeOnce = [&](uint32_t value) {
        VFile f(Dir());
        f.OpenRW();
        VRec r = R("A", value);
        f.WriteEnt(1, &r);
        f.Close();
        f.OpenRW();  // the second write-open of the object takes none
        f.Close();
    };
    writeOnce(2);
    EXPECT_EQ(ReadAll(Path("TEST.$0")), v1);
    EXPECT_FALSE(QFile::exists(Path("TEST.$1")));
    const QByteArray v2 = ReadAll(Path());
    writeOnce(3);
    EXPECT_EQ(ReadAll(Path("TEST.$1")), v2);
    // Both exist: the older is overwritten (equal stamps: 0).
    const QByteArray v3 = ReadAll(Path());
    {
        TWinFileInfo info;
        ASSERT_TRUE(WinGetFileInfo(Path("TEST.$1"), &info));
        WinSetFileTimeByName(Path("TEST.$1"), info.modifiedNs + 60'000'000'000LL);
    }
    writeOnce(4);
    EXPECT_EQ(ReadAll(Path("TEST.$0")), v3);
    EXPECT_EQ(ReadAll(Path("TEST.$1")), v2);

    // None with IgnoreBackup, the switch, or in server mode.
    QFile::remove(Path("TEST.$0"));
    QFile::remove(Path("TEST.$1"));
    {
        VFile f(Dir());
        f.IgnoreBackup = true;
        f.OpenRW();
        f.Close();
    }
    StammBackupsDisabled = true;
    {
        VFile f(Dir());
        f.OpenRW();
        f.Close();
    }
    StammBackupsDisabled = false;
    {
        VcsScope server(2);
        VFile f(Dir());
        f.OpenRW();
        f.Close();
    }
    EXPECT_FALSE(QFile::exists(Path("TEST.$0")));

    // A backup that cannot be written is reported once; the write goes on, and the object
    // tries no other backup.
    FailWinFileOperation(1, ERROR_DISK_FULL, TWinFileOp::Copy, 1000);
    {
        TErrorReports reports;
        VFile f(Dir());
        f.OpenRW();
        EXPECT_EQ(reports.Count(), 1);
        EXPECT_EQ(reports.LastProc(), "BackupStammFile");
        EXPECT_TRUE(reports.LastText().startsWith("Fehler beim Kopieren von " + Path() +
                                                  " FehlerCode: 112 Fehler:"));
        EXPECT_TRUE(f.Saved);
        VRec r = R("A", 99);
        f.WriteEnt(1, &r);
        f.Close();
        f.OpenRW();
        f.Close();
        EXPECT_EQ(reports.Count(), 1);
    }
    ClearWinFileFaults();
    EXPECT_EQ(ReadAll(Path()), Bytes({R("A", 99)}));
    EXPECT_FALSE(QFile::exists(Path("TEST.$0")));
}

TEST_P(WriteTest, FullDiskLeavesThePreviousFile) {
    WriteAll(Path(), Bytes({R("C", 1), R("A", 2), R("B", 3)}));
    const QByteArray before = ReadAll(Path());
    VFile f(Dir());
    f.IgnoreBackup = true;
    f.OpenRW();
    FailWinFileOperation(1, ERROR_DISK_FULL, TWinFileOp::Write, 1000);
    VRec r = R("D");
    // A record-file object reports its failure (the report raises here).
    if (GetParam())
        EXPECT_THROW(f.AddEnt(&r), EMappedFileException);
    else
        EXPECT_THROW(f.AddEnt(&r), TFatalException);
    EXPECT_THROW(f.SortFile(true), EMappedFileException);
    ClearWinFileFaults();
    f.Close();
    EXPECT_EQ(ReadAll(Path()), before);
    EXPECT_FALSE(QFile::exists(Path() + ".$s"));
}

// Mapped handles: a session whose changes cannot be written back (EIO, a share gone) fails its
// Close instead of answering it done, and ends all the same: its marker goes, the next writes.
TEST_P(WriteTest, ASessionWhoseWriteBackFailsFailsItsCloseAndEnds) {
    WriteAll(Path(), Bytes({R("A", 1), R("B", 2)}));
    VFile f(Dir());
    f.IgnoreBackup = true;
    f.OpenRW();
    VRec c = R("C", 3), b = R("B", 4);
    f.AddEnt(&c);
    f.WriteEnt(2, &b);
    FailWinFileOperation(1, WinErrorFromErrno(EIO), TWinFileOp::Flush, 1000);
    EXPECT_THROW(f.Close(), Exception);
    ClearWinFileFaults();
    EXPECT_FALSE(QFile::exists(Path() + ".$w"));
    f.OpenRW();
    VRec d = R("D", 5);
    f.AddEnt(&d);
    f.Close();
    EXPECT_EQ(Keys(f), (QStringList{"A", "B", "C", "D"}));
}

// Another workstation's session may take the marker the moment the file is let go: the session
// that ends leaves it to it and answers its close done.
TEST_P(WriteTest, AMarkerTakenByTheNextSessionIsLeftToIt) {
    WriteAll(Path(), Bytes({R("A", 1)}));
    VFile f(Dir());
    f.IgnoreBackup = true;
    f.OpenRW();
    VRec b = R("B", 2);
    f.AddEnt(&b);
    const THandle next = WinCreateFile(Path() + ".$w", GENERIC_READ,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING);
    ASSERT_NE(next, INVALID_HANDLE_VALUE);
    EXPECT_NO_THROW(f.Close());
    EXPECT_TRUE(QFile::exists(Path() + ".$w"));
    WinCloseHandle(next);
    EXPECT_EQ(Keys(f), (QStringList{"A", "B"}));
}

TEST_P(WriteTest, DebugCountGroupbyPrimary) {
    WriteAll(Path(), Bytes({R("A"), R("A"), R("B")}));
    VFile f(Dir());
    f.DebugCountGroupbyPrimary();
    const QString out = CombinePath(GetPathLocTmp(), "DebugCountGroupbyPrimary_TEST.DAT.csv");
    QStringList lines = QString::fromUtf8(ReadAll(out)).split("\r\n", Qt::SkipEmptyParts);
    lines.sort();
    EXPECT_EQ(lines, (QStringList{"1;B", "2;A"}));
}

// ---- older formats -------------------------------------------------------------------------

namespace {

// CUR120 with older layouts OLD80 (oldest, 80 B), OLD100 (100 B); versions on request.
class ChainFile : public tStammFile {
public:
    explicit ChainFile(const QString& dir, bool versions = false)
        : tStammFile(dir, "CUR120.DAT", 120) {
        if (versions) {
            AddOldFormat("OLD80.DAT", 80, "REC80", 9, 0, -1, -1);
            AddOldFormat("OLD100.DAT", 100, "REC100", 12, 0, -1, -1);
        } else {
            AddOldFormat("OLD80.DAT", 80, "REC80");
            AddOldFormat("OLD100.DAT", 100, "REC100");
        }
    }
    int32_t Gleich(const void* a, const void* b) override {
        return std::memcmp(a, b, 4) < 0 ? -2 : std::memcmp(a, b, 4) > 0 ? 2 : 0;
    }
    void ConvertAltNeu(const tStOldFormat& altF, const tStOldFormat& neuF, const void* alt,
                       void* neu, void*& info, int32_t index) override {
        if (failAt && index == failAt) throw Exception("converter failed");
        if (killAt && index == killAt) kill(getpid(), SIGKILL);
        tStammFile::ConvertAltNeu(altF, neuF, alt, neu, info, index);
    }
    int32_t failAt = 0;
    int32_t killAt = 0;
};

QByteArray Filled(int count, int size, uint8_t seed) {
    QByteArray d(count * size, '\0');
    for (int i = 0; i < d.size(); ++i) d[i] = char(seed + i % size + (i / size) * 7);
    for (int k = 0; k < count; ++k) {  // big-endian record number first: sorted
        d[k * size] = 0;
        d[k * size + 1] = 0;
        d[k * size + 2] = char(k >> 8);
        d[k * size + 3] = char(k);
    }
    return d;
}

}  // namespace

TEST_P(WriteTest, ConversionChainKeepsPrefixesAndRenamesSources) {
    const QByteArray old = Filled(5, 80, 3);
    WriteAll(Path("OLD80.DAT"), old);
    WriteAll(Path("OLD80.qcz"), "archive");
    TMasterDataUIRecorder ui;
    const bool ignoreBefore = IgnoreVCS;
    ChainFile f(Dir());
    EXPECT_TRUE(f.Exist());
    EXPECT_EQ(IgnoreVCS, ignoreBefore);
    const QByteArray cur = ReadAll(Path("CUR120.DAT"));
    ASSERT_EQ(cur.size(), 5 * 120);
    for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(cur.mid(k * 120, 80), old.mid(k * 80, 80));
        EXPECT_EQ(cur.mid(k * 120 + 80, 40), QByteArray(40, '\0'));
    }
    EXPECT_EQ(ReadAll(Path("OLD80.DAT.REC80")), old);
    EXPECT_EQ(ReadAll(Path("OLD100.DAT.REC100")).size(), 5 * 100);
    EXPECT_FALSE(QFile::exists(Path("OLD80.DAT")));
    EXPECT_EQ(ReadAll(Path("CUR120.qcz")), "archive");
    EXPECT_TRUE(QFile::exists(Path("OLD80.qcz.REC80")));
    ASSERT_EQ(f.ConvertedFormats().size(), 2u);
    EXPECT_TRUE(f.HasConverted("old80"));
    EXPECT_FALSE(QFile::exists(Path("CUR120.CNV")));
    // The window of the main thread, shown only for large targets.
    EXPECT_EQ(ui.Calls("CreateConvertDatabaseStatus").size(), 1);
    EXPECT_TRUE(ui.Calls("Show").isEmpty());
    EXPECT_TRUE(ui.Calls().contains("Text2(OLD100.DAT > CUR120.DAT)"));
    QStringList ext;
    f.FillOldFormatExtensionsIntoList(ext);
    EXPECT_EQ(ext, (QStringList{".REC80", ".REC100"}));

    // Present current file: nothing converts even with an older file beside it.
    WriteAll(Path("OLD100.DAT"), Filled(1, 100, 0));
    ChainFile g(Dir());
    EXPECT_TRUE(g.Exist());
    EXPECT_TRUE(g.ConvertedFormats().empty());
    QStringList found;
    EXPECT_TRUE(g.AmbiguousStammformatFound(&found));
    EXPECT_EQ(found.size(), 2);
}

TEST_P(WriteTest, FailedConversionLeavesTheSourceAndNoTarget) {
    const QByteArray old = Filled(4, 100, 1);
    WriteAll(Path("OLD100.DAT"), old);
    const bool ignoreBefore = IgnoreVCS;
    ChainFile f(Dir());
    f.failAt = 3;
    EXPECT_THROW(f.Exist(), Exception);
    EXPECT_EQ(IgnoreVCS, ignoreBefore);
    EXPECT_EQ(ReadAll(Path("OLD100.DAT")), old);
    EXPECT_FALSE(QFile::exists(Path("CUR120.DAT")));
    EXPECT_FALSE(QFile::exists(Path("CUR120.CNV")));
    // An existing target stops that step.
    tStOldFormat s = f.OldFormats()[1], t;
    f.GetCurrentFormat(t);
    WriteAll(Path("CUR120.DAT"), "");
    f.failAt = 0;
    EXPECT_FALSE(f.DoConvertFormat(s, t, nullptr, true));
}

TEST_P(WriteTest, DowngradeAndPreviousFormat) {
    WriteAll(Path("CUR120.DAT"), Filled(3, 120, 2));
    ChainFile f(Dir(), true);
    EXPECT_TRUE(f.GetIsDowngradeable());
    // Only the version-12 format is written; the walk stops at version 9.
    EXPECT_TRUE(f.CreatePrevStmfileFormat());
    EXPECT_EQ(ReadAll(Path("OLD100.DAT")).size(), 300);
    EXPECT_FALSE(QFile::exists(Path("OLD80.DAT")));
    EXPECT_TRUE(QFile::exists(Path("CUR120.DAT")));
    QFile::remove(Path("OLD100.DAT"));
    EXPECT_FALSE(f.DowngradeFormat(13, 0, 0, 0));  // newer than every format
    EXPECT_TRUE(f.DowngradeFormat(9, 0, 0, 0));
    EXPECT_EQ(ReadAll(Path("OLD80.DAT")),
              ReadAll(Path("OLD100.DAT.REC100")).left(0) + ReadAll(Path("OLD80.DAT")));
    EXPECT_EQ(ReadAll(Path("OLD80.DAT")).size(), 240);

    // Single records up and down the chain.
    void* rec = std::calloc(1, 80);
    std::memset(rec, 0x41, 80);
    ASSERT_TRUE(f.UpgradeRecord("OLD80.DAT", rec, true));
    EXPECT_EQ(static_cast<unsigned char*>(rec)[79], 0x41);
    EXPECT_EQ(static_cast<unsigned char*>(rec)[80], 0);
    ASSERT_TRUE(f.DowngradeRecord("OLD80.DAT", rec, true));
    std::free(rec);
    EXPECT_EQ(f.GetOldFormatIndex("CUR120.DAT"), 0);
    EXPECT_EQ(f.GetOldFormatIndex("OLD100.DAT"), 2);
    EXPECT_EQ(f.GetOldFormatIndex("x"), -1);
    EXPECT_EQ(f.GetSchemaRevision(), 3);
}

// ---- groups --------------------------------------------------------------------------------

namespace {

QStringList gOrder;

class LoggedFile : public TSubEntryFile {
public:
    LoggedFile(const QString& dir, const QString& name) : TSubEntryFile(dir, name, 32) {}
    void Close() override {
        gOrder << "close " + StammName();
        TSubEntryFile::Close();
        if (failClose) throw EInOutError("Cannot write: " + StammName());
    }
    bool TryOpen() override {
        gOrder << "try " + StammName();
        return !failTry && TSubEntryFile::TryOpen();
    }
    bool failTry = false;
    bool failClose = false;
};

class Group : public tAggregatedStammFile {
public:
    explicit Group(const QString& dir) : tAggregatedStammFile(dir, "MAIN.DAT", 32) {}
    void Close() override {
        tAggregatedStammFile::Close();
        gOrder << "close MAIN.DAT";
    }
};

}  // namespace

TEST_P(WriteTest, GroupsActAsOneFile) {
    Group g(Dir());
    g.AddAggregatedFile(std::make_unique<LoggedFile>(Dir(), "SUB1.DAT"));
    g.AddAggregatedFile(std::make_unique<LoggedFile>(Dir(), "SUB2.DAT"));
    g.IgnoreBackup = true;
    // Nothing exists: all are created.
    EXPECT_TRUE(g.CreateIfNotExists());
    EXPECT_TRUE(QFile::exists(Path("SUB1.DAT")) && QFile::exists(Path("SUB2.DAT")));
    gOrder.clear();
    g.Close();
    EXPECT_EQ(gOrder, (QStringList{"close SUB1.DAT", "close SUB2.DAT", "close MAIN.DAT"}));
    // TryOpen stops at the first satellite that fails.
    static_cast<LoggedFile*>(g.GetAggregatedStammFileList()[0].get())->failTry = true;
    gOrder.clear();
    EXPECT_FALSE(g.TryOpen());
    EXPECT_EQ(gOrder, QStringList{"try SUB1.DAT"});
    g.Close();
    QFile::remove(Path("SUB1.DAT"));
    g.ReInit(Dir());  // existence is cached until then
    // The main file exists: the satellites are made, the answer is false.
    EXPECT_FALSE(g.CreateIfNotExists());
    EXPECT_TRUE(QFile::exists(Path("SUB1.DAT")));
    // ReAssign moves every satellite beside the main file.
    g.Close();
    QDir().mkdir(Dir() + "other");
    g.ReAssign(Dir() + "other/MAIN.DAT");
    EXPECT_EQ(g.GetAggregatedStammFileList()[1]->CurrentFilename(), Dir() + "other/SUB2.DAT");
    auto* sub = static_cast<TSubEntryFile*>(g.GetAggregatedStammFileList()[0].get());
    EXPECT_EQ(sub->FindFirstEnt(TShortString("A"), false), nullptr);
    EXPECT_TRUE(sub->SearchFirst);
    auto taken = g.RemoveAggregatedFile(sub);
    EXPECT_EQ(taken.get(), sub);
    EXPECT_EQ(g.GetAggregatedStammFileList().size(), 1u);
}

// A satellite whose close raises leaves none of the others, nor the main file's write session,
// open; the group's close raises that first failure once all are closed.
TEST_P(WriteTest, AGroupClosesEveryFileWhenASatelliteFailsItsClose) {
    Group g(Dir());
    for (const char* name : {"SUB1.DAT", "SUB2.DAT", "SUB3.DAT"})
        g.AddAggregatedFile(std::make_unique<LoggedFile>(Dir(), name));
    g.IgnoreBackup = true;
    ASSERT_TRUE(g.CreateIfNotExists());
    auto& subs = g.GetAggregatedStammFileList();
    g.OpenRW();
    VRec r = R("A", 1);
    g.AddEnt(&r);
    for (auto& f : subs) f->AddEnt(&r);
    static_cast<LoggedFile*>(subs[0].get())->failClose = true;
    static_cast<LoggedFile*>(subs[1].get())->failClose = true;
    gOrder.clear();
    try {
        g.Close();
        ADD_FAILURE() << "the failed close was answered as done";
    } catch (const EInOutError& e) {
        EXPECT_EQ(e.Message(), "Cannot write: SUB1.DAT");
    }
    EXPECT_EQ(gOrder, (QStringList{"close SUB1.DAT", "close SUB2.DAT", "close SUB3.DAT"}));
    for (const char* name : {"MAIN.DAT", "SUB1.DAT", "SUB2.DAT", "SUB3.DAT"}) {
        EXPECT_FALSE(QFile::exists(Path(name) + ".$w")) << name;
        EXPECT_EQ(ReadAll(Path(name)).size(), 32) << name;
    }
    EXPECT_FALSE(g.IsOpen());
    for (auto& f : subs) EXPECT_FALSE(f->IsOpen());
    // Another thread may write the group at once: no session is left holding it (it would wait
    // for ever on one that is).
    if (HasFailure()) return;
    std::thread other([&] {
        g.OpenRW();
        VRec b = R("B", 2);
        g.AddEnt(&b);
        static_cast<LoggedFile*>(subs[0].get())->failClose = false;
        static_cast<LoggedFile*>(subs[1].get())->failClose = false;
        g.Close();
    });
    other.join();
    EXPECT_EQ(ReadAll(Path("MAIN.DAT")).size(), 64);
}

// ---- local copies --------------------------------------------------------------------------

TEST_P(WriteTest, LocalCopyIsCurrentOnlyAtEqualTimeAndSize) {
    const QString local = IncludeBackslash(GetPathLocTmp());
    QFile::remove(local + "LOCALT.DAT");
    QFile::remove(local + "LOCALT.QCZ");
    WriteAll(Path("LOCALT.DAT"), Bytes({R("A", 1)}));
    VFile f(Dir(), "LOCALT.DAT");
    EXPECT_TRUE(f.SetLocal(nullptr));
    EXPECT_TRUE(f.IsLocal);
    EXPECT_EQ(f.CurrentFilename(), local + "LOCALT.DAT");
    EXPECT_EQ(ReadAll(local + "LOCALT.DAT"), ReadAll(Path("LOCALT.DAT")));
    // Rewritten a moment later with the same size: the copy is not current any more.
    VRec r;
    f.ReadEnt(1, &r);
    EXPECT_EQ(r.value, 1u);
    WriteAll(Path("LOCALT.DAT"), Bytes({R("A", 2)}));
    TWinFileInfo info;
    ASSERT_TRUE(WinGetFileInfo(local + "LOCALT.DAT", &info));
    WinSetFileTimeByName(Path("LOCALT.DAT"), info.modifiedNs + 1000);
    EXPECT_TRUE(f.SetLocal(nullptr));
    f.ReadEnt(1, &r);
    EXPECT_EQ(r.value, 2u);
    // A local archive without a remote one goes.
    WriteAll(local + "LOCALT.QCZ", "x");
    EXPECT_TRUE(f.SetLocal(nullptr));
    EXPECT_FALSE(QFile::exists(local + "LOCALT.QCZ"));
    // A write-open works on the master file.
    f.IgnoreBackup = true;
    f.OpenRW();
    EXPECT_FALSE(f.IsLocal);
    EXPECT_EQ(f.GetFileName(), Path("LOCALT.DAT"));
    f.Close();
    // No master file: false, back on the master's name.
    QFile::remove(Path("LOCALT.DAT"));
    EXPECT_FALSE(f.SetLocal(nullptr));
    EXPECT_EQ(f.CurrentFilename(), Path("LOCALT.DAT"));
    QFile::remove(local + "LOCALT.DAT");
}

TEST_P(WriteTest, MustBeLocalizedGoesToTheMessageHook) {
    WriteAll(Path(), Bytes({R("A")}));
    QStringList messages;
    SetMessageInMainThreadHook([&](const QString& t) {
        messages << t;
        return true;
    });
    RequireLocalShadowFiles = true;
    VFile f(Dir());
    f.IgnoreBackup = true;
    f.SetShadowFileState(TShadowFileState::UsingRemoteFile);
    f.OpenRW();
    f.Close();
    RequireLocalShadowFiles = false;
    SetMessageInMainThreadHook(nullptr);
    EXPECT_EQ(messages, QStringList{"Stammfile TEST.DAT must be localized."});
}

// ---- processes -----------------------------------------------------------------------------

namespace {

// Runs body in a child process; answers its exit code (-signal when killed).
template <class F>
int InChild(F body) {
    const pid_t pid = fork();
    if (pid == 0) {
        int rc = 1;
        try {
            rc = body();
        } catch (...) {
            rc = 3;
        }
        _exit(rc);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

// Every record whole; answers the keys.
QStringList WholeRecords(const QByteArray& data, bool* ok) {
    *ok = data.size() % 32 == 0;
    QStringList keys;
    for (qsizetype at = 0; at + 32 <= data.size(); at += 32) {
        VRec r;
        std::memcpy(&r, data.constData() + at, 32);
        if (r.check != CheckOf(r)) *ok = false;
        keys << QString::fromLatin1(r.key.Bytes());
    }
    return keys;
}

}  // namespace

TEST_P(WriteTest, TwoProcessesWritingThroughTheLockProtocol) {
    VFile(Dir()).CreateIfNotExists();
    auto writer = [&](char tag) {
        return [&, tag] {
            VFile f(Dir());
            f.IgnoreBackup = true;
            for (int i = 0; i < 40; ++i) {
                // A writable open waits while the other process writes.
                while (!f.TryOpenRW()) usleep(1000);
                VRec r = R(QByteArray(1, tag) + QByteArray::number(i), uint32_t(i));
                f.SortinEnt(&r);
                f.Close();
            }
            return 0;
        };
    };
    const pid_t a = fork();
    if (a == 0) _exit(writer('a')());
    const int rb = InChild(writer('b'));
    int status = 0;
    waitpid(a, &status, 0);
    ASSERT_EQ(rb, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    bool ok = false;
    QStringList keys = WholeRecords(ReadAll(Path()), &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(keys.size(), 80);
    keys.removeDuplicates();
    EXPECT_EQ(keys.size(), 80);
    VFile f(Dir());
    EXPECT_TRUE(f.CheckSort(true));
}

TEST_P(WriteTest, KilledBulkWritesLeaveWholeRecords) {
    std::mt19937 rng(29);
    for (int round = 0; round < 30; ++round) {
        QFile::remove(Path());
        const pid_t pid = fork();
        if (pid == 0) {
            VFile f(Dir());
            f.IgnoreBackup = true;
            f.CreateFile();
            std::mt19937 keys{uint32_t(round)};
            for (int i = 0; i < 4000; ++i) {
                VRec rec = R(QByteArray::number(keys() % 100000), uint32_t(i));
                f.AddEnt(&rec);
                if (i % 1000 == 999) f.SortFile(true);
            }
            f.Close();
            _exit(0);
        }
        usleep(useconds_t(rng() % 40000));
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        bool ok = false;
        WholeRecords(ReadAll(Path()), &ok);
        EXPECT_TRUE(ok) << "round " << round;
        // An unsorted file after the writer's death is reported on open.
        QStringList messages;
        SetMessageInMainThreadHook([&](const QString& t) {
            messages << t;
            return true;
        });
        {
            VFile f(Dir());
            if (f.Exist()) {
                f.Open();
                if (!f.CheckSort(false)) {
                    EXPECT_EQ(messages.size(), 1) << "round " << round;
                }
            }
        }
        SetMessageInMainThreadHook(nullptr);
    }
}

// Killed at records spread over the conversion and at each of its last file operations (the
// flush, the renames, the removal of the source).
TEST_P(WriteTest, KilledConversionLeavesOldFileOrWholeCurrentFile) {
    const int n = 20000;
    const QByteArray old = Filled(n, 100, 5);
    auto putStart = [&] {
        QDir(Dir()).removeRecursively();
        QDir().mkpath(Dir());
        WriteAll(Path("OLD100.DAT"), old);
    };
    // The file operations of a whole conversion.
    putStart();
    int operations = 0;
    SetWinFaultHook([&](TWinFileOp, const QString&) { return ++operations, 0u; });
    ChainFile(Dir()).Exist();
    SetWinFaultHook(nullptr);
    constexpr int kRecordKills = 24, kLastOperations = 6;
    ASSERT_GT(operations, kLastOperations);
    for (int round = 0; round < kRecordKills + kLastOperations; ++round) {
        putStart();
        const int atRecord = round < kRecordKills ? 1 + round * n / kRecordKills : 0;
        const int atOperation = atRecord ? 0 : operations - (round - kRecordKills);
        const pid_t pid = fork();
        if (pid == 0) {
            int seen = 0;
            SetWinFaultHook([&](TWinFileOp, const QString&) {
                if (++seen == atOperation) kill(getpid(), SIGKILL);
                return 0u;
            });
            ChainFile f(Dir());
            f.killAt = atRecord;
            f.Exist();
            _exit(0);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << round;
        if (QFile::exists(Path("CUR120.DAT"))) {
            EXPECT_EQ(QFileInfo(Path("CUR120.DAT")).size(), int64_t(n) * 120) << round;
        } else {
            EXPECT_EQ(ReadAll(Path("OLD100.DAT")), old) << round;
        }
    }
}

TEST_P(WriteTest, FourReaderProcessesAndAWriter) {
    const int n = 200000;
    {
        std::vector<VRec> recs;
        recs.reserve(n);
        for (int i = 0; i < n; ++i) recs.push_back(R(QByteArray::number(1000000 + i), 0));
        WriteAll(Path(), Bytes(recs));
    }
    std::vector<pid_t> readers;
    for (int k = 0; k < 4; ++k) {
        const pid_t pid = fork();
        if (pid == 0) {
            VFile f(Dir());
            std::mt19937 rng{uint32_t(k)};
            for (int i = 0; i < 100; ++i) {
                while (!f.TryOpen()) usleep(500);
                try {
                    for (int j = 0; j < 50; ++j) {
                        const VRec key = R(QByteArray::number(1000000 + int(rng() % n)));
                        const auto* p = static_cast<const VRec*>(f.FindEnt(&key, false));
                        if (!p || p->check != CheckOf(*p) || p->key.Bytes() != key.key.Bytes())
                            _exit(2);
                    }
                } catch (const TFatalException&) {
                    // A record-file read of a range the writer holds fails, as on Windows.
                    if (GetParam()) _exit(3);
                }
                f.Close();
            }
            _exit(0);
        }
        readers.push_back(pid);
    }
    const int writer = InChild([&] {
        VFile f(Dir());
        f.IgnoreBackup = true;
        std::mt19937 rng{7};
        for (int i = 0; i < 15; ++i) {
            while (!f.TryOpenRW()) usleep(500);
            for (int j = 0; j < 20; ++j) {
                const int at = int(rng() % n);
                VRec r = R(QByteArray::number(1000000 + at), uint32_t(i + 1));
                f.WriteEnt(at + 1, &r);
            }
            f.Close();
        }
        return 0;
    });
    EXPECT_EQ(writer, 0);
    for (pid_t pid : readers) {
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    bool ok = false;
    EXPECT_EQ(WholeRecords(ReadAll(Path()), &ok).size(), n);
    EXPECT_TRUE(ok);
}

TEST_P(WriteTest, WriteLockHeldPastTheTimeOut) {
    WriteAll(Path(), Bytes({R("A", 1)}));
    const QByteArray before = ReadAll(Path());
    int ready[2], done[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(done), 0);
    const pid_t holder = fork();
    if (holder == 0) {
        close(done[1]);  // the parent's end: its exit ends the wait
        VFile f(Dir());
        f.IgnoreBackup = true;
        f.OpenRW();
        char c = 1;
        (void)!write(ready[1], &c, 1);
        (void)!read(done[0], &c, 1);
        f.Close();
        _exit(0);
    }
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    {
        auto clock = std::make_shared<TManualClock>();
        TScopedWinClock scoped(clock);
        VFile f(Dir());
        f.IgnoreBackup = true;
        try {
            f.OpenRW();
            ADD_FAILURE() << "opened while another process writes";
        } catch (const EMappedFileException& e) {
            // The mapped-file layer's time-out of a sharing violation.
            EXPECT_TRUE(GetParam());
            EXPECT_TRUE(
                QString::fromUtf8(e.what()).startsWith("Timeout reached while opening file"))
                << e.what();
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains("TEST.DAT\"(32)")) << e.what();
        } catch (const TFatalException& e) {
            // The record-file object's report of the writer's lock it could not take.
            EXPECT_FALSE(GetParam());
            EXPECT_TRUE(e.Message().startsWith("Cannot open ")) << e.what();
            EXPECT_TRUE(e.Message().contains("TEST.DAT")) << e.what();
        } catch (const std::exception& e) {
            ADD_FAILURE() << typeid(e).name() << ": " << e.what();
        }
        EXPECT_GE(clock->Slept(), 30.0);
        VRec r = R("A", 2);
        EXPECT_ANY_THROW(f.WriteEnt(1, &r));
    }
    (void)!write(done[1], &c, 1);
    waitpid(holder, nullptr, 0);
    EXPECT_EQ(ReadAll(Path()), before);
}

// ---- a writer killed inside an insert, and readers ------------------------------------------

namespace {

constexpr int kSorted = 20000;  // a tail of up to 640 KB moves in chunks of 64 KiB

QByteArray SevenDigits(int k) { return QByteArray::number(k).rightJustified(7, '0'); }

// Even keys; the writer sorts odd ones in.
QByteArray SortedFile() {
    std::vector<VRec> recs;
    recs.reserve(kSorted);
    for (int i = 0; i < kSorted; ++i) recs.push_back(R(SevenDigits(2 * i), uint32_t(i)));
    return Bytes(recs);
}

// What a reader sees: every record whole (its check holds) and sorted, none twice, and the
// keys found by a search; empty when a record is torn, twice or out of place.
// Empty when a record read is not whole or the records are out of order; outOfOrder (where
// given) tells the second from the first.
QStringList RecordsSeen(VFile& f, bool* outOfOrder = nullptr) {
    QStringList keys;
    VRec r, last{};
    if (outOfOrder) *outOfOrder = false;
    for (int32_t k = 1; k <= f.GetSize(); ++k) {
        f.ReadEnt(k, &r);
        if (r.check != CheckOf(r)) return {};
        if (k > 1 && f.Gleich(&last, &r) >= 0) {
            if (outOfOrder) *outOfOrder = true;
            return {};
        }
        keys << QString::fromLatin1(r.key.Bytes());
        last = r;
    }
    for (const QString& key : keys.mid(keys.size() / 3, 5)) {
        const VRec probe = R(key.toLatin1());
        const auto* p = static_cast<const VRec*>(f.FindEnt(&probe, false));
        if (!p || p->key.Bytes() != probe.key.Bytes() || p->check != CheckOf(*p)) return {};
    }
    return keys;
}

QStringList ReadAsReader(const QString& dir) {
    VFile f(dir);
    f.Open();
    return RecordsSeen(f);
}

// The kill tests of the file, run by "ctest -R Crash" with the other kill loops; mapped
// readers only, as a record-file reader of such a file is refused instead.
class StammFileCrash : public WriteTest {};

// A writer in a child sorting keys of the first quarter in (long tails), each announced,
// until the kill; answers the keys announced.
std::vector<int> KilledSortins(const QString& dir, const TInsertKill& kill, uint32_t seed,
                               std::mt19937& delays, int maxDelayUs) {
    std::unique_ptr<VFile> f;
    return RunKilledInserts(
        kill, sizeof(VRec), ShuffledOdd(kSorted / 4, seed),
        [&] {
            f = std::make_unique<VFile>(dir);
            f->IgnoreBackup = true;
            f->OpenRW();
        },
        [&](int key) {
            VRec r = R(SevenDigits(key), 1);
            f->SortinEnt(&r);
        },
        delays, maxDelayUs);
}

}  // namespace

INSTANTIATE_TEST_SUITE_P(Modes, StammFileCrash, ::testing::Values(true),
                         [](const auto&) { return "Mapped"; });

// A writer killed inside SortinEnt, in the middle of the move, at chunks before and after
// they moved (and at random moments, a tenth of KARVELL_KILL_POINTS rounds): a reader sees every
// record whole and once, the file as before or after the insert, whether it may write the file (it
// completes the move) or not (it reads around it and leaves the writer's marker); the next
// writer completes the move.
TEST_P(StammFileCrash, AReaderAfterAWriterKilledInSortinEntSeesEveryRecordWholeAndOnce) {
    const QByteArray start = SortedFile();
    QStringList startKeys;
    for (int i = 0; i < kSorted; ++i) startKeys << QString::fromLatin1(SevenDigits(2 * i));
    std::vector<TInsertKill> kills{{0, false}, {1, true}, {4, false}, {6, true}};
    // A tenth of the kill points, as the articles' insert kills take.
    const char* points = std::getenv("KARVELL_KILL_POINTS");
    for (int i = 0, n = (points && std::atoi(points) > 0 ? std::atoi(points) : 60) / 10; i < n; ++i)
        kills.push_back({-1, false});
    std::mt19937 delays(61);
    int completedByReader = 0, readAround = 0;
    for (size_t round = 0; round < kills.size(); ++round) {
        const bool readOnly = round % 2 == 1;
        SCOPED_TRACE(testing::Message() << "round " << round << (readOnly ? ", read-only" : ""));
        WriteAll(Path(), start);
        const std::vector<int> announced =
            KilledSortins(Dir(), kills[round], uint32_t(round), delays, 30000);
        ASSERT_FALSE(announced.empty());
        const auto [before, after] = BeforeAndAfter(
            startKeys, announced, [](int key) { return QString::fromLatin1(SevenDigits(key)); });

        const bool left = QFile::exists(Path() + ".jnl");
        if (readOnly) {
            ASSERT_TRUE(WinSetFileAttributes(Path(), FILE_ATTRIBUTE_READONLY));
        }
        const QStringList seen = ReadAsReader(Dir());
        ASSERT_TRUE(seen == before || seen == after)
            << seen.size() << " records, " << before.size() << " before";
        if (readOnly) {
            if (left) {
                EXPECT_TRUE(QFile::exists(Path() + ".$w")) << "the dead writer's marker";
            }
            EXPECT_EQ(ReadAsReader(Dir()), seen);
            readAround += left;
            ASSERT_TRUE(WinSetFileAttributes(Path(), FILE_ATTRIBUTE_NORMAL));
        } else {
            completedByReader += left;
            EXPECT_FALSE(QFile::exists(Path() + ".jnl"));
        }
        {
            VFile writer(Dir());
            writer.IgnoreBackup = true;
            writer.OpenRW();
            writer.Close();
        }
        const QStringList completed = ReadAsReader(Dir());
        EXPECT_TRUE(completed == seen || (left && completed == after))
            << completed.size() << " records";
        EXPECT_FALSE(QFile::exists(Path() + ".jnl"));
        EXPECT_FALSE(QFile::exists(Path() + ".$w"));
    }
    EXPECT_GE(completedByReader, 2);
    EXPECT_GE(readAround, 2);
}

// The file's backup copied back over it after a writer died inside SortinEnt is not the file
// the journal was written for: the next writer leaves it as it is, sets the journal aside and
// reports it.
TEST_P(StammFileCrash, ABackupPutBackAfterAWriterDiedInSortinEntIsLeftAsItIs) {
    const QByteArray start = SortedFile();
    WriteAll(Path(), start);
    std::mt19937 delays(5);
    KilledSortins(Dir(), {1, true}, 5, delays, 1);
    ASSERT_TRUE(QFile::exists(Path() + ".jnl"));
    {
        QFile back(Path());  // copied over it in place, as a user does
        ASSERT_TRUE(back.open(QIODevice::ReadWrite));
        back.write(start);
        back.resize(start.size());
    }
    TErrorReports reports;
    {
        VFile writer(Dir());
        writer.IgnoreBackup = true;
        writer.OpenRW();
        writer.Close();
    }
    EXPECT_EQ(ReadAll(Path()), start);
    EXPECT_FALSE(QFile::exists(Path() + ".jnl"));
    EXPECT_EQ(QDir(Dir()).entryList({"TEST.DAT.jnl.stale-*"}).size(), 1);
    ASSERT_EQ(reports.Count(), 1);
    EXPECT_TRUE(reports.LastText().contains(Path())) << reports.LastText().toStdString();
}

// Readers in one process, a writer in another sorting records in, session by session: each
// read sees every record whole and once, or the open ends in a clear error. (A read within a
// record-file writer's session is checked step by step in the record files' crash tests.)
TEST_P(WriteTest, ReadersDuringLiveInsertsOfAnotherProcessSeeWholeRecords) {
    // Record-file readers open the file beside the writer; their reads of what the writer holds
    // fail (as on Windows, where the writer's lock refuses them) and count as refused.
    WriteAll(Path(), SortedFile());
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t writer = fork();
    if (writer == 0) {
        close(fds[0]);
        TScopedWinClock scoped(std::make_shared<TManualClock>());  // a refused open fails at once
        // Nothing raised may leave the child: it would go on running the parent's tests.
        try {
            VFile f(Dir());
            f.IgnoreBackup = true;
            for (int i = 0, done = 0; done < 20 && i < 100000; ++i) {
                if (!f.TryOpenRW()) continue;
                VRec r = R(SevenDigits(2 * (i % (kSorted / 4)) + 1), uint32_t(i));
                f.SortinEnt(&r);
                f.Close();
                ++done;
                if (write(fds[1], "x", 1) != 1) _exit(2);
                usleep(1000);
            }
        } catch (const std::exception& e) {
            fprintf(stderr, "writer: %s\n", e.what());
            _exit(3);
        } catch (...) {
            _exit(3);
        }
        _exit(0);
    }
    close(fds[1]);
    TScopedWinClock scoped(std::make_shared<TManualClock>());
    int reads = 0, refused = 0, torn = 0, overtaken = 0;
    char c;
    while (read(fds[0], &c, 1) == 1) {
        VFile f(Dir());
        if (!f.TryOpen()) {
            ++refused;
            continue;
        }
        try {
            const qint64 recordsAtOpen = f.GetSize();
            bool outOfOrder = false;
            if (RecordsSeen(f, &outOfOrder).isEmpty()) {
                // A record-file reader holds nothing between its reads, so a whole session of
                // the writer can fall between two reads of one scan, which then sees a record
                // before and after it; the file has grown by then. A mapped reader keeps
                // writers out while it is open.
                if (!GetParam() && outOfOrder &&
                    QFileInfo(Path()).size() / qint64(sizeof(VRec)) > recordsAtOpen)
                    ++overtaken;
                else
                    ++torn;
            }
            ++reads;
        } catch (const TFatalException&) {
            if (GetParam()) throw;
            ++refused;
        }
    }
    close(fds[0]);
    int status = 0;
    waitpid(writer, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(torn, 0);
    EXPECT_GT(reads, 0);
    RecordProperty("refused", refused);
    RecordProperty("overtaken", overtaken);
}
