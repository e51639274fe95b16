// Record files under process death and under a second process: a child working on the file
// is killed with SIGKILL at random points; the file must then hold whole records, none of
// them twice, exactly as before or after the operation that was running.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QScopeGuard>
#include <csignal>
#include <functional>
#include <optional>
#include <random>

#include "foundation/test_ErrorReports.h"
#include "platform/win/test_PowerCut.h"
#include "platform/win/test_Share.h"
#include "platform/win/test_TempDir.h"
#include "storage/files/BufferedFileStream.h"
#include "storage/files/MappedFile.h"
#include "storage/files/ObjectFCB.h"
#include "storage/files/RecordJournal.h"
#include "storage/files/test_RecordFixture.h"

using namespace testrec;

namespace {

constexpr uint32_t kRs = 708;

enum Op : uint32_t { kAppend = 1, kInsert = 2, kDelete = 3 };
struct Intent {
    uint32_t op, n, key;  // n 0-based
};

// The operations a child runs, over either record file class.
struct Worker {
    std::function<void()> open;
    std::function<uint32_t()> count;
    std::function<void(const Intent&)> run;
};

Worker MappedWorker(const QString& path, std::unique_ptr<TMappedFile>& f) {
    return {[&f, path] {
                f = std::make_unique<TMappedFile>(path, false, kRs);
                f->Open();
            },
            [&f] { return f->NumberOfRecords(); },
            [&f](const Intent& i) {
                const QByteArray r = Record(i.key, kRs);
                if (i.op == kAppend) f->AppendRecordData(r.constData());
                if (i.op == kInsert) f->InsertRecordData(i.n, r.constData());
                if (i.op == kDelete) f->DeleteRecordData(i.n);
            }};
}

Worker FcbWorker(const QString& path, std::unique_ptr<tObjectFCB>& f) {
    return {[&f, path] {
                f = std::make_unique<tObjectFCB>(path, int32_t(kRs), false);
                ASSERT_TRUE(f->Open());
                f->SetMaxBuf();
            },
            [&f] { return uint32_t(f->GetSize()); },
            [&f](const Intent& i) {
                const QByteArray r = Record(i.key, kRs);
                bool ok = true;
                if (i.op == kAppend) ok = f->AddEnt(r.constData());
                if (i.op == kInsert) ok = f->InsertEnt(int32_t(i.n) + 1, r.constData());
                if (i.op == kDelete) ok = f->DeleteEnt(int32_t(i.n) + 1);
                if (!ok) _exit(3);
            }};
}

void Apply(std::vector<int64_t>& keys, const Intent& i) {
    if (i.op == kAppend) keys.push_back(i.key);
    if (i.op == kInsert) keys.insert(keys.begin() + i.n, i.key);
    if (i.op == kDelete) keys.erase(keys.begin() + i.n);
}

// Runs the child until it is killed after delayMs; answers the intents it announced.
std::vector<Intent> RunAndKill(const std::function<Worker()>& makeWorker, unsigned seed,
                               int delayMs) {
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        Worker w = makeWorker();
        w.open();
        std::mt19937 rng(seed);
        for (uint32_t key = 100000 + seed * 10000;; ++key) {
            const uint32_t count = w.count();
            Intent i{uint32_t(rng() % 3) + 1, 0, key};
            if (count < 50 && i.op == kDelete) i.op = kInsert;
            if (i.op == kInsert) i.n = rng() % (count + 1);
            if (i.op == kDelete) i.n = rng() % count;
            if (write(fds[1], &i, sizeof i) != sizeof i) _exit(2);
            w.run(i);
        }
    }
    close(fds[1]);
    std::vector<Intent> intents;
    Intent i{};
    // The clock starts with the child's first operation, not with its start-up.
    if (read(fds[0], &i, sizeof i) == sizeof i) intents.push_back(i);
    usleep(delayMs * 1000);
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status)) << "child ended with " << WEXITSTATUS(status);
    while (read(fds[0], &i, sizeof i) == sizeof i) intents.push_back(i);
    close(fds[0]);
    return intents;
}

class RecordFilesCrash : public ::testing::TestWithParam<bool> {
protected:
    TTestFolder fDir;
};

}  // namespace

TEST_P(RecordFilesCrash, KilledWritersLeaveWholeRecordsOnly) {
    const bool mapped = GetParam();
    const QString path = fDir.File(QStringLiteral("crash.dat"));
    std::unique_ptr<TMappedFile> mf;
    std::unique_ptr<tObjectFCB> fcb;
    auto makeWorker = [&] { return mapped ? MappedWorker(path, mf) : FcbWorker(path, fcb); };

    WriteFile(path, Range(0, 300), kRs);
    std::vector<int64_t> state = AsKeys(Range(0, 300));
    std::mt19937 delays(42);
    for (unsigned round = 0; round < 20; ++round) {
        const std::vector<Intent> intents =
            RunAndKill(makeWorker, round + 1, 5 + int(delays() % 40));
        ASSERT_FALSE(intents.empty());
        std::vector<int64_t> before = state;
        for (size_t k = 0; k + 1 < intents.size(); ++k) Apply(before, intents[k]);
        std::vector<int64_t> after = before;
        Apply(after, intents.back());

        // The next writer completes or undoes what the killed one left.
        Worker w = makeWorker();
        w.open();
        std::vector<int64_t> found;
        for (uint32_t n = 0; n < w.count(); ++n) {
            QByteArray r(int(kRs), '\0');
            if (mapped)
                mf->ReadRecordData(n, r.data());
            else
                ASSERT_TRUE(fcb->ReadEnt(int32_t(n) + 1, r.data()));
            found.push_back(KeyOf(r.constData(), kRs));
        }
        ASSERT_TRUE(found == before || found == after)
            << "round " << round << ": " << found.size() << " records, expected " << before.size()
            << " or " << after.size() << " after " << intents.size() << " operations";
        std::vector<int64_t> sorted = found;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end());
        EXPECT_EQ(std::count(found.begin(), found.end(), -1), 0);
        state = found;
        // And the reopened file takes new records.
        w.run({kAppend, 0, 7});
        state.push_back(7);
        mf.reset();
        fcb.reset();
        EXPECT_EQ(Keys(path, kRs), state);
        EXPECT_EQ(QFileInfo(path).size() % kRs, 0);
        state.pop_back();
        {
            Worker cleanup = makeWorker();
            cleanup.open();
            cleanup.run({kDelete, uint32_t(state.size()), 0});
            mf.reset();
            fcb.reset();
        }
    }
}

namespace {

// The records of the file as the class reads them, a reader or (writer) the next writer; the
// keys, -1 for a record that is no fixture record; or what went wrong.
QString ReadAs(bool mapped, bool writer, const QString& path, std::vector<int64_t>& keys) {
    keys.clear();
    TErrorReports reports;
    try {
        QByteArray r(int(kRs), '\0');
        if (mapped) {
            TMappedFile f(path, !writer, kRs);
            f.Open();
            for (uint32_t n = 0; n < f.NumberOfRecords(); ++n) {
                f.ReadRecordData(n, r.data());
                keys.push_back(KeyOf(r.constData(), kRs));
            }
        } else {
            tObjectFCB f(path, int32_t(kRs), !writer);
            if (!f.Open()) return QStringLiteral("refused with %1").arg(f.FCB().error);
            for (int32_t n = 1; n <= f.GetSize(); ++n) {
                if (!f.ReadEnt(n, r.data())) return QStringLiteral("record %1 unread").arg(n);
                keys.push_back(KeyOf(r.constData(), kRs));
            }
        }
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
    return reports.Count() ? QStringLiteral("reported ") + reports.LastText() : QString();
}

}  // namespace

// Inserts and deletes, each acknowledged when it answers, under a power cut at every point: the
// file holds whole records, none twice, as after the last acknowledged move or a later one.
TEST_P(RecordFilesCrash, APowerCutLeavesWholeRecordsAndNothingAcknowledgedLost) {
    const bool mapped = GetParam();
    const QString path = fDir.File(QStringLiteral("cut.dat"));
    WriteFile(path, Range(0, 40), kRs);
    std::vector<std::vector<int64_t>> states{AsKeys(Range(0, 40))};
    // Chunks of a few records: an insert keeps and moves many.
    detail::SetRecordMoveChunkBytes(3 * kRs);
    const Intent intents[] = {{kInsert, 0, 900},
                              {kInsert, 25, 901},
                              {kDelete, 3, 0},
                              {kDelete, 38, 0},
                              {kInsert, 10, 902}};
    TPowerCut cut(fDir.Path());
    {
        std::unique_ptr<TMappedFile> mf;
        std::unique_ptr<tObjectFCB> fcb;
        Worker w = mapped ? MappedWorker(path, mf) : FcbWorker(path, fcb);
        w.open();
        for (const Intent& i : intents) {
            w.run(i);
            cut.Acknowledge();
            states.push_back(states.back());
            Apply(states.back(), i);
        }
    }
    detail::SetRecordMoveChunkBytes(detail::kRecordMoveChunkBytes);
    TTestFolder disks;
    const QStringList faults = cut.ForEachCut(
        disks.File(QStringLiteral("disk")), [&](const QString& folder, int acknowledged) {
            for (const bool writer : {false, true}) {
                std::vector<int64_t> keys;
                const QString fault =
                    ReadAs(mapped, writer, folder + QStringLiteral("/cut.dat"), keys);
                if (!fault.isEmpty()) return fault;
                if (std::find(states.begin() + acknowledged, states.end(), keys) == states.end())
                    return QStringLiteral("%1 reads %2 records, %3 of them no fixture record")
                        .arg(writer ? "the writer" : "a reader")
                        .arg(keys.size())
                        .arg(std::count(keys.begin(), keys.end(), -1));
            }
            return QString();
        });
    EXPECT_TRUE(faults.isEmpty()) << cut.Told(faults);
}

INSTANTIATE_TEST_SUITE_P(BothClasses, RecordFilesCrash, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Mapped" : "ObjectFCB"; });

namespace {

// A child that opens the file with open(), tells the parent, and waits for its word to end.
class Holder {
public:
    explicit Holder(const std::function<void()>& open) {
        EXPECT_EQ(pipe(fUp), 0);
        EXPECT_EQ(pipe(fDown), 0);
        fPid = fork();
        if (fPid == 0) {
            open();
            char c = 1;
            if (write(fUp[1], &c, 1) != 1) _exit(2);
            if (read(fDown[0], &c, 1) < 0) _exit(2);
            _exit(0);
        }
        char c = 0;
        EXPECT_EQ(read(fUp[0], &c, 1), 1);
    }
    ~Holder() {
        char c = 1;
        if (write(fDown[1], &c, 1) != 1) kill(fPid, SIGKILL);
        int status = 0;
        waitpid(fPid, &status, 0);
        for (int fd : {fUp[0], fUp[1], fDown[0], fDown[1]}) close(fd);
    }

private:
    int fUp[2], fDown[2];
    pid_t fPid = -1;
};

QString MessageOfOpen(TMappedFile& f) {
    try {
        f.Open();
    } catch (const EMappedFileException& e) {
        return e.Message();
    }
    return QStringLiteral("<opened>");
}

}  // namespace

TEST(RecordFilesTwoProcesses, AWriterKeepsOtherWritersOutAndShowsWholeRecords) {
    TTestFolder dir;
    const QString path = dir.File(QStringLiteral("shared.dat"));
    WriteFile(path, {}, kRs);
    Holder writer([&] {
        TMappedFile* f = new TMappedFile(path, false, kRs);  // lives until the child ends
        f->Open();
        for (uint32_t k = 0; k < 500; ++k) f->AppendRecordData(Record(k, kRs).constData());
    });
    auto clock = std::make_shared<TManualClock>();
    TScopedWinClock scoped(clock);

    TMappedFile second(path, false, kRs);
    EXPECT_EQ(MessageOfOpen(second), "Timeout reached while opening file \"" + path + "\"(32). " +
                                         SysErrorMessage(32) + " ");

    // A reader that shares writing sees the records written so far and no reserve.
    tObjectFCB reader(path, int32_t(kRs), true);
    ASSERT_TRUE(reader.Open());
    EXPECT_EQ(reader.GetSize(), 500);
    EXPECT_EQ(Keys(path, kRs), AsKeys(Range(0, 500)));
}

TEST(RecordFilesTwoProcesses, FileLockModeKeepsTheSecondInstanceOut) {
    TTestFolder dir;
    const QString path = dir.File(QStringLiteral("locked.dat"));
    WriteFile(path, Range(0, 3), 16);
    Holder writer([&] {
        TMappedFile* f = new TMappedFile(path, false, 16);
        f->SetFileLockMode(FileLock);
        f->Open();
    });
    auto clock = std::make_shared<TManualClock>();
    TScopedWinClock scoped(clock);
    TMappedFile second(path, false, 16);
    second.SetFileLockMode(FileLock);
    EXPECT_EQ(MessageOfOpen(second), "Could not aquire file lock for file \"" + path + "\"." +
                                         SysErrorMessage(ERROR_LOCK_VIOLATION));
    second.Close();

    tObjectFCB fcb(path, 16, false);
    fcb.SetFileLockMode(FileLock);
    EXPECT_FALSE(fcb.Open());
    EXPECT_EQ(fcb.FCB().error, int32_t(ERROR_LOCK_VIOLATION));
}

namespace {

// Stops a writer inside the move of its insert (after its second chunk moved) until the parent
// lets it go on.
struct TPausedMove {
    static inline int up = -1, down = -1;
    static inline int64_t seen = 0;
    static void Probe(unsigned char*, int64_t, int64_t, bool moved) {
        if (!moved || seen++ != 1) return;
        char c = 1;
        if (write(up, &c, 1) != 1 || read(down, &c, 1) != 1) _exit(2);
    }
};

// A process inserting record 77 at 1, stopped in the move (TPausedMove) once constructed;
// Finish lets it go on and answers whether it ended well.
class TPausedInsert {
public:
    explicit TPausedInsert(const QString& path) {
        EXPECT_EQ(pipe(fUp), 0);
        EXPECT_EQ(pipe(fDown), 0);
        fPid = fork();
        if (fPid == 0) {
            TPausedMove::up = fUp[1];
            TPausedMove::down = fDown[0];
            detail::SetRecordMoveChunkBytes(5 * kRs);
            detail::SetRecordMoveProbe(&TPausedMove::Probe);
            try {
                TMappedFile f(path, false, kRs);
                f.Open();
                f.InsertRecordData(1, Record(77, kRs).constData());
                f.Close();
            } catch (...) {
                _exit(3);
            }
            _exit(0);
        }
        char c = 0;
        EXPECT_EQ(read(fUp[0], &c, 1), 1);
    }
    bool Finish() {
        char c = 1;
        EXPECT_EQ(write(fDown[1], &c, 1), 1);
        int status = 0;
        waitpid(fPid, &status, 0);
        for (int fd : {fUp[0], fUp[1], fDown[0], fDown[1]}) close(fd);
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

private:
    int fUp[2], fDown[2];
    pid_t fPid = -1;
};

// The keys a reader of either class reads, or an empty list when its open is refused; {-2}
// when a read fails after the open. The reports it made are counted in reported.
std::vector<int64_t> ReadOrRefused(const QString& path, bool mapped, QString& refusal,
                                   int* reported = nullptr) {
    std::vector<int64_t> keys;
    QByteArray r(int(kRs), '\0');
    refusal.clear();
    std::optional<TErrorReports> reports;
    if (!mapped || reported) reports.emplace();
    const auto count = qScopeGuard([&] {
        if (reported) *reported += reports->Count();
    });
    if (mapped) {
        TMappedFile f(path, true, kRs);
        try {
            f.Open();
        } catch (const EMappedFileException& e) {
            refusal = e.Message();
            return {};
        }
        for (uint32_t n = 0; n < f.NumberOfRecords(); ++n) {
            f.ReadRecordData(n, r.data());
            keys.push_back(KeyOf(r.constData(), kRs));
        }
        return keys;
    }
    tObjectFCB f(path, int32_t(kRs), true);
    if (!f.Open()) {
        refusal = SysErrorMessage(uint32_t(f.FCB().error));
        return {};
    }
    for (int32_t n = 1; n <= f.GetSize(); ++n) {
        if (!f.ReadEnt(n, r.data())) return {-2};
        keys.push_back(KeyOf(r.constData(), kRs));
    }
    return keys;
}

}  // namespace

// A reader of either class opening while another process is in the middle of an insert's move
// is refused with an error rather than read records twice or torn; once the insert is done it
// reads the file with the record inserted.
TEST(RecordFilesTwoProcesses, AReaderDuringTheMoveOfAnotherProcessesInsertIsRefused) {
    TTestFolder dir;
    const QString path = dir.File(QStringLiteral("moving.dat"));
    WriteFile(path, Range(0, 60), kRs);
    std::vector<int64_t> after = AsKeys(Range(0, 60));
    after.insert(after.begin() + 1, 77);
    TPausedInsert writer(path);
    {
        TScopedWinClock scoped(std::make_shared<TManualClock>());  // a refused open ends at once
        for (const bool mapped : {true, false}) {
            SCOPED_TRACE(mapped ? "mapped" : "control block");
            QString refusal;
            const std::vector<int64_t> seen = ReadOrRefused(path, mapped, refusal);
            EXPECT_FALSE(refusal.isEmpty()) << seen.size() << " records read in the move";
        }
    }
    EXPECT_TRUE(writer.Finish());
    for (const bool mapped : {true, false}) {
        QString refusal;
        EXPECT_EQ(ReadOrRefused(path, mapped, refusal), after) << refusal.toStdString();
    }
}

// On a share whose locks stay with the workstation that took them, a reader on another
// workstation cannot see that the journal's writer is at work: it reads without completing the
// journal (or is refused), leaves the file and the journal to their writer, and the insert ends
// whole.
TEST(RecordFilesTwoProcesses, AReaderOnAShareLeavesTheJournalOfAnotherWorkstationsMove) {
    TTestFolder dir;
    const QString path = dir.File(QStringLiteral("moving.dat"));
    WriteFile(path, Range(0, 60), kRs);
    std::vector<int64_t> after = AsKeys(Range(0, 60));
    after.insert(after.begin() + 1, 77);
    TTestShare share(dir.Path());
    TPausedInsert writer(path);
    const QByteArray inMove = ReadTestFile(path);
    {
        TScopedWinClock scoped(std::make_shared<TManualClock>());
        for (const bool mapped : {true, false}) {
            SCOPED_TRACE(mapped ? "mapped" : "control block");
            QString refusal;
            ReadOrRefused(path, mapped, refusal);
            EXPECT_TRUE(detail::RecordJournalLeft(path));
            EXPECT_EQ(ReadTestFile(path), inMove);
        }
    }
    EXPECT_TRUE(writer.Finish());
    QString refusal;
    EXPECT_EQ(ReadOrRefused(path, true, refusal), after) << refusal.toStdString();
    EXPECT_FALSE(detail::RecordJournalLeft(path));
}

namespace {

struct TStepCase {
    bool mappedWriter, mappedReader, insert;
};

class RecordFilesReaderAtEveryStep : public ::testing::TestWithParam<TStepCase> {};

std::string StepCaseName(const ::testing::TestParamInfo<TStepCase>& info) {
    const TStepCase& c = info.param;
    return std::string(c.insert ? "Insert" : "Delete") + "By" +
           (c.mappedWriter ? "Mapped" : "Fcb") + "Read" + (c.mappedReader ? "Mapped" : "Fcb");
}

}  // namespace

INSTANTIATE_TEST_SUITE_P(
    Cases, RecordFilesReaderAtEveryStep,
    ::testing::Values(TStepCase{false, false, true}, TStepCase{false, true, true},
                      TStepCase{false, false, false}, TStepCase{true, false, true},
                      TStepCase{true, true, true}, TStepCase{true, false, false}),
    StepCaseName);

// Another program's reader opening the file before each file operation of a writer's insert or
// delete, from its start to the writer's close (run from the fault hook; the locks of two handles
// meet as those of two processes do): it reads the records as they were or as they will be, or
// is refused, and reports nothing; the writer's operation ends whole and leaves no journal. A
// journal lying under its name unlocked for a moment (named, or about to be removed) was taken
// for a dead writer's: completed, set aside or removed under its writer.
TEST_P(RecordFilesReaderAtEveryStep, ReadsWholeRecordsOrIsRefusedAndLeavesTheJournalAlone) {
    const TStepCase c = GetParam();
    TScopedWinClock scoped(std::make_shared<TManualClock>());  // a refused open ends at once
    const std::vector<int64_t> before = AsKeys(Range(0, 60));
    std::vector<int64_t> after = before;
    if (c.insert)
        after.insert(after.begin() + 1, 77);
    else
        after.erase(after.begin() + 1);
    detail::SetRecordMoveChunkBytes(5 * kRs);  // an insert in place moves in several chunks
    const auto chunks =
        qScopeGuard([] { detail::SetRecordMoveChunkBytes(detail::kRecordMoveChunkBytes); });
    // What reaches the disk is not asked here: flushes only told, so the steps run fast.
    SetWinFlushesReachDisk(false);
    const auto flushes = qScopeGuard([] { SetWinFlushesReachDisk(true); });
    bool reached = true;
    for (int step = 1; reached; ++step) {
        SCOPED_TRACE(step);
        TTestFolder dir;
        const QString path = dir.File(QStringLiteral("steps.dat"));
        WriteFile(path, Range(0, 60), kRs);
        std::unique_ptr<TMappedFile> mf;
        std::unique_ptr<tObjectFCB> fcb;
        if (c.mappedWriter) {
            mf = std::make_unique<TMappedFile>(path, false, kRs);
            mf->Open();
        } else {
            fcb = std::make_unique<tObjectFCB>(path, int32_t(kRs), false);
            fcb->SetFileLockMode(FileLock);  // as a master file's writer holds it
            ASSERT_TRUE(fcb->Open());
        }
        reached = false;
        bool reading = false;
        int operations = 0, reported = 0;
        std::vector<int64_t> seen;
        QString refusal;
        SetWinFaultHook([&](TWinFileOp, const QString&) -> uint32_t {
            if (reading || ++operations != step) return 0;
            reading = reached = true;
            seen = ReadOrRefused(path, c.mappedReader, refusal, &reported);
            reading = false;
            return 0;
        });
        bool ok = true;
        if (c.mappedWriter) {
            EXPECT_NO_THROW({
                if (c.insert)
                    mf->InsertRecordData(1, Record(77, kRs).constData());
                else
                    mf->DeleteRecordData(1);
                mf->Close();
            });
        } else {
            ok = c.insert ? fcb->InsertEnt(2, Record(77, kRs).constData()) : fcb->DeleteEnt(2);
            ok = fcb->Close() && ok;
        }
        ClearWinFileFaults();
        EXPECT_TRUE(ok);
        if (!reached) break;
        const bool refused = seen.empty() || seen == std::vector<int64_t>{-2};
        EXPECT_TRUE(refused || seen == before || seen == after)
            << seen.size() << " records read at operation " << step;
        EXPECT_EQ(reported, 0) << "at operation " << step;
        EXPECT_EQ(Keys(path, kRs), after);
        EXPECT_EQ(QDir(dir.Path()).entryList(QDir::Files), QStringList({"steps.dat"}));
        if (HasFailure()) break;
    }
}
