// An article file of the oldest supported layout brought to the current one by a process that
// is killed at a random record of a random step: what remains is the old file, whole, and no
// current file, or the whole current file with the customer data that left the records.
//
// KARVELL_KILL_RECORDS and KARVELL_KILL_ROUNDS raise the size and the rounds (the long test
// runs 200,000 records in 30 rounds).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "masterdata/articles/KfmCustomer.h"
#include "masterdata/articles/st_main.kfm.h"
#include "masterdata/articles/st_main.kfmConversions.h"
#include "masterdata/articles/test_KillPoints.h"
#include "masterdata/suppliers/st_main.supplierImpl.h"
#include "masterdata/suppliers/st_main.supplierfile.h"
#include "platform/win/FileRoutines.h"
#include "platform/win/WinSeams.h"
#include "platform/win/test_TempDir.h"
#include "testsupport/TestPaths.h"

namespace {

constexpr int kCustomerEvery = 1000;  // one record in so many keeps customer settings

QByteArray Number(int i) { return "ABC " + QByteArray::number(i).rightJustified(7, '0'); }

tStKfm90 Template() {
    tStKfm90 r;
    std::memset(static_cast<void*>(&r), 0, sizeof r);
    r.Waehr = "EUR";
    r.b.Teilart = 2;
    r.b.opti.restlaenge = 10;
    r.b.Gewicht = 1.5f;
    r.b.BezeichnungLang = "Blendrahmen";
    r.b.steg34[1] = "ABC S4";
    r.CableDiameter = 7.5f;
    r.UnitOfMeasure = 2;
    return r;
}

// The killed child: dies at its kill point, the killAt-th record over every step, or the
// killAtStepEnd-th point around the step ends (before and after the last work on a step's
// flushed file, and when the step has its name); 0 is none.
class TKillingKfmFile : public tFileKfm {
public:
    TKillingKfmFile(const QString& path, int64_t killAt, int killAtStepEnd)
        : tFileKfm(path), fKillAt(killAt), fKillAtStepEnd(killAtStepEnd) {}
    void ConvertAltNeu(const tStOldFormat& altF, const tStOldFormat& neuF, const void* alt,
                       void* neu, void*& info, int32_t indexInFile) override {
        if (++fRecords == fKillAt) kill(getpid(), SIGKILL);
        tFileKfm::ConvertAltNeu(altF, neuF, alt, neu, info, indexInFile);
    }
    void ConvertBeforeCommit(const tStOldFormat& source, const tStOldFormat& target,
                             void*& info) override {
        StepEnd();
        tFileKfm::ConvertBeforeCommit(source, target, info);
        StepEnd();
    }
    void ConvertEnd(const tStOldFormat& source, const tStOldFormat& target, void*& info) override {
        StepEnd();
        tFileKfm::ConvertEnd(source, target, info);
    }

private:
    void StepEnd() {
        if (++fStepEnds == fKillAtStepEnd) kill(getpid(), SIGKILL);
    }
    int64_t fKillAt;
    int fKillAtStepEnd;
    int64_t fRecords = 0;
    int fStepEnds = 0;
};

TEST(KfmConversionCrash, KilledUpgradeLeavesTheOldFileOrTheWholeCurrentFile) {
    const int n = KillSetting("KARVELL_KILL_RECORDS", 2500);
    const int rounds = KillSetting("KARVELL_KILL_ROUNDS", 30);
    TTestFolder dir;
    const QString folder = dir.Path();

    // The old file and the current one it must become, built from raw record bytes.
    QByteArray old(qsizetype(n) * int(sizeof(tStKfm90)), Qt::Uninitialized);
    QByteArray current(qsizetype(n) * int(sizeof(tStKfm)), Qt::Uninitialized);
    {
        tStKfm90 r = Template();
        tStKfm c;
        for (int i = 0; i < n; ++i) {
            r.Nummer = Number(i);
            const bool customer = i % kCustomerEvery == 0;
            r.b.NichtImAngebot = customer;
            r.b.opti.restlaenge = customer ? 12 : 10;
            TKfm90_110BaseConverter::Copy90To110(r, c);
            std::memcpy(old.data() + qsizetype(i) * int(sizeof r), &r, sizeof r);
            std::memcpy(current.data() + qsizetype(i) * int(sizeof c), &c, sizeof c);
        }
    }
    const int customers = (n + kCustomerEvery - 1) / kCustomerEvery;

    auto putStart = [&] {
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        WriteTestFile(dir.File(QStringLiteral("KFM90.DAT")), old);
        TSupplierXMLFile s(folder);
        s.CreateFile();
        s.OpenRw();
        auto abc = std::make_shared<TSupplier>();
        abc->SetKey("ABC");
        s.WriteSupplier(abc);
        s.Close();
    };
    // The chain 90 -> 110 -> 113 -> 114: even rounds kill at a random record, odd ones at the
    // three points of each of the three step ends in turn, or run to the end.
    const int64_t records = 3 * int64_t(n);
    constexpr int kStepEnds = 9;
    std::mt19937_64 rng(37);
    const bool backups = StammBackupsDisabled;
    StammBackupsDisabled = true;
    int completed = 0;
    for (int round = 0; round < rounds; ++round) {
        putStart();
        int64_t killAt = 0;
        int killAtStepEnd = 0;
        if (round % 2)
            killAtStepEnd = round / 2 % (kStepEnds + 1) + 1;
        else
            killAt = std::uniform_int_distribution<int64_t>(1, records)(rng);
        const pid_t pid = fork();
        if (pid == 0) {
            TKillingKfmFile f(folder, killAt, killAtStepEnd);
            f.CheckOldFormats();
            _exit(0);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) == 0))
            << round;

        const QString k90 = dir.File(QStringLiteral("KFM90.DAT"));
        const QString k90Backup = k90 + QStringLiteral(".tStKfm90");
        ASSERT_EQ(ReadTestFile(QFileInfo::exists(k90) ? k90 : k90Backup), old)
            << "round " << round << " at " << killAt << "/" << killAtStepEnd;
        QString newest;
        for (const char* name : {"KFM114.DAT", "KFM113.DAT", "KFM110.DAT"})
            if (QFileInfo::exists(dir.File(QLatin1String(name)))) {
                newest = dir.File(QLatin1String(name));
                break;
            }
        if (newest.isEmpty()) {
            ASSERT_TRUE(QFileInfo::exists(k90))
                << "round " << round << " at " << killAt << "/" << killAtStepEnd;
            continue;
        }
        completed += newest.endsWith(QLatin1String("KFM114.DAT"));
        ASSERT_TRUE(ReadTestFile(newest) == current) << newest.toStdString() << ", round " << round
                                                     << " at " << killAt << "/" << killAtStepEnd;
        TCustomerKfmXMLFile c(folder);
        EXPECT_EQ(c.Count(), customers)
            << "round " << round << " at " << killAt << "/" << killAtStepEnd;
        const ICustomerKfmEntryPtr e = c.FindCustomerEntry(tStKey(Number(kCustomerEvery)));
        ASSERT_TRUE(e || n <= kCustomerEvery) << "round " << round;
        if (e) {
            EXPECT_TRUE(e->GetIgnoreInOffer());
            EXPECT_FLOAT_EQ(e->GetUsableResidualLength(), 12);
        }
    }
    StammBackupsDisabled = backups;
    RecordProperty("completed", completed);
}

// The next start after a conversion killed at any file operation opens the whole, sorted
// article group: the conversion is finished or done again, never skipped.
class KfmConversionFinish : public ::testing::Test {
protected:
    static constexpr int kRecords = 24;

    void SetUp() override {
        fBackups = StammBackupsDisabled;
        StammBackupsDisabled = true;
        tStKfm r;
        std::memset(static_cast<void*>(&r), 0, sizeof r);
        r.Waehr = "EUR";
        for (int i = kRecords; i > 0; --i) {  // unsorted: the conversion has to sort
            r.Nummer = Number(i * 7 % 31);
            fOld.append(reinterpret_cast<const char*>(&r), sizeof r);
        }
    }
    void TearDown() override { StammBackupsDisabled = fBackups; }

    void PutStart(const QString& folder) {
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        WriteTestFile(folder + QStringLiteral("/KFM113.DAT"), fOld);
    }

    // Opens the folder as the next start does and checks the whole group; answers the
    // converted file's bytes.
    static QByteArray CheckNextStart(const QString& folder, const std::string& trace) {
        SCOPED_TRACE(trace);
        tFileKfm f(folder);
        try {
            f.Open();
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
            return {};
        }
        for (tFileKfmSubEntry* s : f.SubEntryFiles())
            EXPECT_TRUE(FileExistsEx(s->GetFileName())) << s->GetFileName().toStdString();
        EXPECT_EQ(f.GetSize(), kRecords);
        EXPECT_TRUE(f.CheckSort(false));
        f.Close();
        for (const QString& left : QDir(folder).entryList(QDir::Files))
            EXPECT_FALSE(
                left.endsWith(QLatin1String(".$s")) || left.endsWith(QLatin1String(".$cv")) ||
                left.endsWith(QLatin1String(".CNV")) || left == QLatin1String("KFM113.DAT"))
                << left.toStdString();
        return ReadTestFile(folder + QStringLiteral("/KFM114.DAT"));
    }

    QByteArray fOld;
    bool fBackups = false;
};

TEST_F(KfmConversionFinish, KilledAtEveryFileOperationTheNextStartHasTheWholeGroup) {
    TTestFolder dir;
    const QString folder = dir.File(QStringLiteral("kfm"));
    // A whole run gives the operations to kill at and the file every start must end with.
    PutStart(folder);
    std::vector<TFileOperation> operations;
    SetWinFaultHook([&](TWinFileOp op, const QString& file) {
        return operations.push_back(RecordedFileOperation(op, file)), 0u;
    });
    {
        tFileKfm f(folder);
        f.Open();
        f.Close();
    }
    SetWinFaultHook(nullptr);
    const QByteArray whole = CheckNextStart(folder, "uninterrupted");
    ASSERT_FALSE(whole.isEmpty());
    ASSERT_GT(operations.size(), 10u);

    int killed = 0;
    const std::vector<int> points =
        ChooseKillPoints(operations, KillSetting("KARVELL_KILL_POINTS", 40));
    for (const int at : points) {
        PutStart(folder);
        const pid_t pid = fork();
        if (pid == 0) {
            int n = 0;
            SetWinFaultHook([&](TWinFileOp, const QString&) {
                if (++n == at) kill(getpid(), SIGKILL);
                return 0u;
            });
            tFileKfm f(folder);
            f.Open();
            f.Close();
            _exit(0);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        killed += WIFSIGNALED(status);
        ASSERT_TRUE(WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) == 0));
        const std::string trace = "killed at operation " + std::to_string(at);
        ASSERT_EQ(CheckNextStart(folder, trace), whole) << trace;
        ASSERT_EQ(ReadTestFile(folder + QStringLiteral("/KFM113.DAT.tStKfm113")), fOld) << trace;
    }
    EXPECT_GE(killed, int(points.size()) * 5 / 6);
    RecordProperty("kills", killed);
    RecordProperty("operations", int(operations.size()));
}

TEST_F(KfmConversionFinish, AFolderLeftWithoutTheSubEntryFilesOpensWhole) {
    TTestFolder dir;
    const QString source =
        SharedTestData() + QStringLiteral("/damaged/conversion-killed-before-subentry-files");
    ASSERT_TRUE(QFileInfo(source).isDir()) << source.toStdString();
    const QString folder = dir.File(QStringLiteral("kfm"));
    QDir().mkpath(folder);
    for (const QString& name : QDir(source).entryList(QDir::Files)) {
        WriteTestFile(folder + QLatin1Char('/') + name,
                      ReadTestFile(source + QLatin1Char('/') + name));
        QFile::setPermissions(folder + QLatin1Char('/') + name,
                              QFile::ReadOwner | QFile::WriteOwner);
    }
    const QByteArray before = ReadTestFile(folder + QStringLiteral("/KFM114.DAT"));
    tFileKfm f(folder);
    ASSERT_NO_THROW(f.Open());
    for (tFileKfmSubEntry* s : f.SubEntryFiles())
        EXPECT_TRUE(FileExistsEx(s->GetFileName())) << s->GetFileName().toStdString();
    EXPECT_EQ(f.GetSize() * int(sizeof(tStKfm)), before.size());
    EXPECT_TRUE(f.CheckSort(false));
}

}  // namespace
