// Threads on one archive, and an import killed at random points.

#include "cad/files/QuorCadZip.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QThread>
#include <atomic>
#include <csignal>
#include <random>
#include <thread>

#include "foundation/PATHES.h"
#include "platform/win/test_TempDir.h"
#include "testsupport/RequireTool.h"

namespace {

// Builds the content of entry i of a thread from its two numbers alone, so a check can rebuild it
// without keeping what was written. The prefix makes each content distinct and never empty; the
// filler varies the size: thread 2, i = 25 gives "drawing 2/25" and 100 + 925 % 900 = 125 times
// 'c'.
QByteArray StressContent(int thread, int i) {
    return QByteArray("drawing ") + QByteArray::number(thread) + '/' + QByteArray::number(i) +
           QByteArray(100 + (i * 37) % 900, char('a' + thread));
}

// A null stream becomes an empty array, so a missing entry compares like any other content.
QByteArray StressBytes(const std::unique_ptr<TStream>& s) {
    if (!s) return QByteArray();
    s->SetPosition(0);
    return s->ReadAll();
}

// Eight writers share one archive object while a reader opens the same file through objects of its
// own. The threads only count failures in atomics; the expectations run after the joins.
TEST(QczThreads, EightThreadsAndAReaderOfTheRewrittenFile) {
    TTestFolder dir;
    SetPathLocTmp(dir.File(QStringLiteral("loc")));
    const QString file = dir.File(QStringLiteral("T.QCZ"));
    const QByteArray oldBytes(3000, 'o'), newBytes(2000, 'n');
    const QString stableGuid = tQuorCadZipFile::GenerateFileGuid();
    tQuorCadZipFile qcz(1, file, false, nullptr);
    {
        // Saved before any thread starts, so the reader finds STABLE in the file from its first
        // round on.
        TMemoryStream s(oldBytes);
        qcz.AddEntry(TShortString("STABLE"), stableGuid, &s);
        qcz.Close();
    }
    constexpr int kThreads = 8, kOps = 60;
    std::atomic<bool> done{false};
    std::atomic<int> failures{0}, readerRounds{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kOps; ++i) {
                const TShortString number(QByteArray::number(t) + '-' + QByteArray::number(i));
                TMemoryStream s(StressContent(t, i));
                qcz.AddEntry(number, tQuorCadZipFile::GenerateFileGuid(), &s);
                if (StressBytes(qcz.GetEntryStream(number)) != StressContent(t, i)) ++failures;
                // i = 2 removes 1, i = 59 removes 58: in the end exactly the numbers with i % 3 ==
                // 1 are gone, and the final check relies on that.
                if (i % 3 == 2) {
                    const TShortString previous(QByteArray::number(t) + '-' +
                                                QByteArray::number(i - 1));
                    if (!qcz.RemoveEntry(previous)) ++failures;
                }
                if (i % 10 == 9) {
                    // i = 9 writes newBytes, i = 19 oldBytes and so on; the threads overtake each
                    // other, so either content may be the current one.
                    TMemoryStream n((i / 10) % 2 ? oldBytes : newBytes);
                    qcz.UpdateEntry(TShortString("STABLE"), -1, &n);
                }
                if (t == 0 && i % 15 == 14) qcz.Close();  // rewrites the file under the reader
            }
        });
    // Another archive object on the same file, as a second program would have.
    std::thread reader([&] {
        const QByteArray oldHash = QCryptographicHash::hash(oldBytes, QCryptographicHash::Sha1);
        const QByteArray newHash = QCryptographicHash::hash(newBytes, QCryptographicHash::Sha1);
        while (!done) {
            tQuorCadZipFile other(1, file, false, nullptr);
            const QByteArray got = StressBytes(other.GetEntryStream(TShortString("STABLE")));
            const QByteArray h = QCryptographicHash::hash(got, QCryptographicHash::Sha1);
            // An empty or mixed content matches neither hash and counts as a failure.
            if (h != oldHash && h != newHash) ++failures;
            ++readerRounds;
        }
    });
    for (auto& th : threads) th.join();
    // Set only after the writers have ended, so the reader runs through all their saves; joining
    // it before the flag is set would wait forever.
    done = true;
    reader.join();
    qcz.Close();
    EXPECT_EQ(failures, 0);
    EXPECT_GT(readerRounds, 0);

    tQuorCadZipFile back(1, file, false, nullptr);
    int entries = 0;
    for (int t = 0; t < kThreads; ++t)
        for (int i = 0; i < kOps; ++i) {
            const TShortString number(QByteArray::number(t) + '-' + QByteArray::number(i));
            const bool removed = i % 3 == 1;
            const QByteArray got = StressBytes(back.GetEntryStream(number));
            EXPECT_EQ(got, removed ? QByteArray() : StressContent(t, i)) << t << " " << i;
            entries += removed ? 0 : 1;
        }
    // 8 * 60 added less 8 * 20 removed leaves 320, and STABLE makes 321.
    EXPECT_EQ(int(back.GetEntries(TShortString()).size()), entries + 1);
    SetPathLocTmp(QString());
}

// The child side of the kill test: imports when the parent names a file.
TEST(QczCrash, ChildImport) {
    const QString file = qEnvironmentVariable("KARVELL_QCZ_CRASH_FILE");
    if (file.isEmpty()) GTEST_SKIP() << "runs as the child of QczCrash.KilledImport";
    tQuorCadZipFile qcz(1, file, false, nullptr);
    for (int i = 0; i < 1000; ++i) {
        TMemoryStream s(StressContent(0, i));
        qcz.AddEntry(TShortString(QByteArray::number(i)), tQuorCadZipFile::GenerateFileGuid(), &s);
        // Saves after i = 24, 49 and so on, so a kill can fall between two saves or within one.
        if (i % 25 == 24) qcz.Close();
    }
    qcz.Close();
}

TEST(QczCrash, KilledImport) {
    REQUIRE_TOOL(unzip, "unzip");
    const QString self = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    std::mt19937 random(12345);
    TTestFolder dir;
    for (int round = 0; round < 4; ++round) {
        // A new name each round, so the file's existence proves a save by this round's child.
        const QString file = dir.File(QStringLiteral("K%1.QCZ").arg(round));
        QProcess child;
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("KARVELL_QCZ_CRASH_FILE"), file);
        child.setProcessEnvironment(env);
        // The child is this same test program; the filter keeps it from running the kill test
        // again and starting children of its own.
        child.start(self, {QStringLiteral("--gtest_filter=QczCrash.ChildImport")});
        ASSERT_TRUE(child.waitForStarted());
        // Wait for the first save, then kill at a random point of the rest.
        for (int i = 0; i < 2000 && !QFileInfo::exists(file); ++i) QThread::msleep(5);
        // Polling ends after 2000 * 5 ms = 10 s at the latest. The fixed seed repeats the delays,
        // but the point the import has reached still varies with the machine's speed.
        QThread::msleep(std::uniform_int_distribution<int>(0, 400)(random));
        ::kill(pid_t(child.processId()), SIGKILL);
        child.waitForFinished();
        ASSERT_TRUE(QFileInfo::exists(file)) << "no save before the kill";

        QProcess test;
        // -t checks the entries against their checksums without unpacking them; exit code 0 means
        // no error was found.
        test.start(unzip,
                   {QStringLiteral("-tqq"), QStringLiteral("-P"), QStringLiteral("krelpon"), file});
        test.waitForFinished();
        EXPECT_EQ(test.exitCode(), 0) << test.readAllStandardOutput().toStdString();
        // Every entry of the index has its drawing: the index and the content were saved as one.
        tQuorCadZipFile qcz(1, file, false, nullptr);
        const TIndexXmlDbEntryList entries = qcz.GetEntries(TShortString());
        // Without this an empty index would pass, as the loop below would check nothing.
        EXPECT_FALSE(entries.empty());
        // The child used i as the number, so the number alone gives the expected content: 7 stands
        // for "drawing 0/7" and 359 times 'a'.
        for (const TIndexXmlDbEntry& e : entries)
            EXPECT_EQ(StressBytes(qcz.GetEntryStream(e)),
                      StressContent(0, e.nummer.Bytes().toInt()));
    }
}

}  // namespace
