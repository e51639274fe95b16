// Colour entries and whole articles under a killed writer, and older colour / labour-hour files
// brought forward.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <numeric>
#include <random>
#include <vector>

#include "masterdata/articles/KfmLabourHours.h"
#include "masterdata/articles/st_main.kfmColorEntries.h"
#include "masterdata/articles/test_KfmFixture.h"
#include "masterdata/articles/test_KillPoints.h"
#include "masterdata/core/test_KilledInserts.h"
#include "platform/win/WinSeams.h"
#include "platform/win/test_TempDir.h"

namespace {

constexpr int kArticles = 50000;  // two colours each: 100,000 records
constexpr int kColorSize = int(sizeof(TKfmColorEntryRec));

QByteArray ArticleKey(int i) {
    return QByteArray("A") + QByteArray::number(i).rightJustified(6, '0');
}

QByteArray ColorRecord(const QByteArray& kfm, const QByteArray& ral) {
    auto e = std::make_shared<TKfmColorEntry>();
    e->SetKfmKey(kfm.constData());
    e->SetKey("K");
    t1Oberfl o{};
    o.art = 4;
    o.SetBez(ral.constData());
    e->SetColor(o);
    QByteArray r(kColorSize, '\0');
    e->GetRecord(reinterpret_cast<TKfmColorEntryRec*>(r.data()));
    return r;
}

TKfmColorList Colors(const QByteArray& kfm, int count) {
    TKfmColorList l;
    for (int c = 0; c < count; ++c) {
        auto e = std::make_shared<TKfmColorEntry>();
        e->SetKfmKey(kfm.constData());
        e->SetKey("K");
        t1Oberfl o{};
        o.art = 4;
        o.SetBez(QByteArray::number(1000 + c * 7).constData());
        e->SetColor(o);
        l.append(e);
    }
    return l;
}

QByteArray RecordKey(const QByteArray& rec) {
    return QByteArray(rec.constData() + 1, uint8_t(rec[0]));
}

// The article whose colours the child keeps growing and shrinking sits in the middle.
TEST(KfmColorEntryCrash, KilledSaveLeavesWholeSortedRecordsAndOtherArticlesUntouched) {
    TTestFolder dir;
    const QByteArray target = ArticleKey(kArticles / 2);
    QByteArray base;
    base.reserve(qsizetype(kArticles) * 2 * kColorSize);
    {
        QByteArray one = ColorRecord(ArticleKey(0), "1000"),
                   two = ColorRecord(ArticleKey(0), "2000");
        for (int i = 0; i < kArticles; ++i) {
            const QByteArray k = ArticleKey(i);
            for (QByteArray* r : {&one, &two}) {
                std::memcpy(r->data() + 1, k.constData(), size_t(k.size()));
                base += *r;
            }
        }
    }
    const QString path = dir.File(QStringLiteral("KFMC112.DAT"));
    StammBackupsDisabled = true;
    ASSERT_TRUE(WriteTestFile(path, base));
    // Records a killed save may leave for the target: any of the colours either list holds.
    QList<QByteArray> allowed;
    for (const auto& e : Colors(target, 6)) {
        QByteArray r(kColorSize, '\0');
        e->GetRecord(reinterpret_cast<TKfmColorEntryRec*>(r.data()));
        allowed.append(r);
    }
    allowed.append(ColorRecord(target, "1000"));
    allowed.append(ColorRecord(target, "2000"));

    std::mt19937 delays(31);
    for (int round = 0; round < 4; ++round) {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        const pid_t pid = fork();
        if (pid == 0) {
            close(fds[0]);
            tFileKfmColorEntry f(dir.Path());
            TKfmColorEntryHandler handler(&f);
            f.OpenRW();
            TKfmColorList grow = Colors(target, 6), shrink = Colors(target, 1);
            for (int i = 0;; ++i) {
                if (write(fds[1], "x", 1) != 1) _exit(2);  // one byte as each save starts
                handler.SaveSubEntries(tStKey(target.constData()), i % 2 ? shrink : grow);
            }
        }
        close(fds[1]);
        // Kill while some later save is under way, at a varying point of it.
        char c;
        for (unsigned started = 0, want = 2 + round % 3; started < want; ++started)
            ASSERT_EQ(read(fds[0], &c, 1), 1);
        usleep(useconds_t(delays() % 100000));  // a save takes tens of ms here
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        close(fds[0]);
        ASSERT_TRUE(WIFSIGNALED(status)) << "round " << round;

        // The next writer to open the file completes a move the killed one left half-way.
        tFileKfmColorEntry f(dir.Path());
        f.OpenRW();
        f.Close();
        const int32_t n = f.GetSize();
        const QByteArray now = ReadTestFile(path);
        ASSERT_EQ(qsizetype(n) * kColorSize, now.size()) << "round " << round;
        // Everything before and after the target's block is byte for byte what it was.
        const qsizetype before = qsizetype(kArticles / 2) * 2 * kColorSize;
        const qsizetype after = base.size() - before - 2 * kColorSize;
        ASSERT_GE(now.size(), before + after);
        ASSERT_EQ(now.left(before), base.left(before)) << "round " << round;
        ASSERT_EQ(now.right(after), base.right(after)) << "round " << round;
        const qsizetype mid = now.size() - before - after;
        QByteArray last;
        for (qsizetype p = before; p < before + mid; p += kColorSize) {
            const QByteArray rec = now.mid(p, kColorSize);
            ASSERT_EQ(RecordKey(rec), target) << "round " << round;
            ASSERT_TRUE(allowed.contains(rec)) << "round " << round;
            if (!last.isEmpty()) {
                ASSERT_LT(f.Gleich(last.constData(), rec.constData()), 0);
            }
            last = rec;
        }
    }
}

// An article with all ten kinds rewritten over and over, between old and new sub-entries, until
// the writer is killed: every file keeps whole records, the neighbours keep theirs, and the
// article is found with either its old or its new sub-entries in each file.
TEST(KfmFileCrash, KilledArticleWriteLeavesOldOrNewSubEntriesInEachFile) {
    StammBackupsDisabled = true;
    KfmFixture fx;
    const auto Key = [](int i) { return QByteArray("ABC ") + QByteArray::number(1000 + i); };
    constexpr int kNeighbours = 200;
    const QByteArray target = Key(kNeighbours / 2);
    fx.file->OpenRW();
    for (int i = 0; i < kNeighbours; ++i) fx.file->AddKfmEntry(KfmFixture::FullEntry(Key(i), 2));
    fx.file->Close();
    // colours, groups, sets, aux, labour, remark parts, sub, PT/PA, BB, PH
    const QList<int> oldCounts{2, 2, 2, 2, 2, 3, 2, 1, 2, 2};
    const QList<int> newCounts{5, 5, 5, 5, 5, 4, 5, 1, 5, 5};
    const QString newRemark(200, QLatin1Char('n'));

    std::mt19937 delays(7);
    for (int round = 0; round < 5; ++round) {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        const pid_t pid = fork();
        if (pid == 0) {
            close(fds[0]);
            try {
                tFileKfm f(fx.dir.Path());
                SetKfmFile(&f);
                f.OpenRW();
                if (!f.FindEnt(tStKey(target), false)) _exit(3);
                const int32_t at = f.LastEnt();
                for (int i = 0;; ++i) {
                    if (write(fds[1], "x", 1) != 1) _exit(2);  // one byte as each write starts
                    f.WriteKfmEntry(at, i % 2 ? KfmFixture::FullEntry(target, 2)
                                              : KfmFixture::FullEntry(target, 5, newRemark));
                }
            } catch (...) {
                _exit(4);
            }
        }
        close(fds[1]);
        char c;
        for (unsigned started = 0, want = 2 + round % 3; started < want; ++started)
            ASSERT_EQ(read(fds[0], &c, 1), 1);
        usleep(useconds_t(delays() % 20000));
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        close(fds[0]);
        ASSERT_TRUE(WIFSIGNALED(status)) << "round " << round;

        // The next writer completes what the killed one left half-way.
        auto reopened = std::make_unique<tFileKfm>(fx.dir.Path());
        reopened->OpenRW();
        reopened->Close();
        for (tFileKfmSubEntry* f : reopened->SubEntryFiles()) {
            const QString name = f->GetFileName();
            EXPECT_EQ(QFileInfo(name).size() % f->RSize, 0) << name.toStdString();
            EXPECT_TRUE(f->CheckSort(false)) << name.toStdString();
        }
        fx.file = std::move(reopened);
        SetKfmFile(fx.file.get());
        ASSERT_EQ(fx.file->GetSize(), kNeighbours) << "round " << round;
        ASSERT_TRUE(fx.file->findStammEntry(tStKey(target), false)) << "round " << round;
        const QList<int> counts = fx.SubEntryCounts(target);
        for (int k = 0; k < 10; ++k)
            EXPECT_TRUE(counts[k] == oldCounts[k] || counts[k] == newCounts[k])
                << "round " << round << " file " << k << ": " << counts[k];
        for (int i : {0, kNeighbours / 2 - 1, kNeighbours / 2 + 1, kNeighbours - 1})
            EXPECT_EQ(fx.SubEntryCounts(Key(i)), oldCounts) << "round " << round << " " << i;
        // The next child writes: nothing of the parent stays open.
        fx.file->Close();
        for (tFileKfmSubEntry* f : fx.file->SubEntryFiles()) f->Close();
    }
}

// Older files are converted by the file itself on first use: the stored bytes keep their place,
// the fields the older record lacked start empty.
TEST(KfmOldFormats, ColourAndLabourHourFilesAreConverted) {
    struct Case {
        const char* oldName;
        int oldSize;
        std::function<std::unique_ptr<tStammFile>(const QString&)> open;
        int newSize;
    };
    const Case cases[] = {
        {"KFMCOLS.DAT", 167,
         [](const QString& d) { return std::make_unique<tFileKfmColorEntry>(d); }, kColorSize},
        {"KFMLH.DAT", 79, [](const QString& d) { return std::make_unique<TFileKfmLabourHour>(d); },
         int(sizeof(TKfmLabourHourRec))},
    };
    StammBackupsDisabled = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.oldName);
        TTestFolder dir;
        QByteArray old;
        for (const char* k : {"ABC 1", "ABC 2", "XYZ 9"}) {
            QByteArray r(c.oldSize, '\0');
            r[0] = char(std::strlen(k));
            std::memcpy(r.data() + 1, k, std::strlen(k));
            for (int i = 32; i < c.oldSize; ++i) r[i] = char(i);  // past the key
            old += r;
        }
        dir.Put(QString::fromLatin1(c.oldName), old);
        auto f = c.open(dir.Path());
        ASSERT_TRUE(f->Exist());
        ASSERT_EQ(f->GetSize(), 3);
        QByteArray rec(c.newSize, '\x55');
        for (int i = 0; i < 3; ++i) {
            f->ReadEnt(i + 1, rec.data());
            EXPECT_EQ(rec.left(c.oldSize), old.mid(qsizetype(i) * c.oldSize, c.oldSize));
            EXPECT_EQ(rec.mid(c.oldSize), QByteArray(c.newSize - c.oldSize, '\0'));
        }
        EXPECT_TRUE(f->CheckSort(false));
    }
}

// Every file of the folder, to put back before each round.
std::map<QString, QByteArray> Snapshot(const QString& folder) {
    std::map<QString, QByteArray> files;
    for (const QString& name : QDir(folder).entryList(QDir::Files))
        files[name] = ReadTestFile(folder + QLatin1Char('/') + name);
    return files;
}

void PutBack(const QString& folder, const std::map<QString, QByteArray>& files) {
    for (const QString& name : QDir(folder).entryList(QDir::Files))
        QFile::remove(folder + QLatin1Char('/') + name);
    for (const auto& [name, bytes] : files) WriteTestFile(folder + QLatin1Char('/') + name, bytes);
}

// A writer killed at each file operation of an article's save: the next program, even one that
// only reads, finds the whole old article or the whole new one, its record and every
// sub-entry file alike.
TEST(KfmCrash, AnArticleSavedWhenKilledIsWholeForTheNextReader) {
    KfmFixture fx;
    const auto Key = [](int i) { return QByteArray("ABC ") + QByteArray::number(1000 + i); };
    constexpr int kNeighbours = 12;
    const QByteArray target = Key(kNeighbours / 2);
    fx.file->OpenRW();
    for (int i = 0; i < kNeighbours; ++i) fx.file->AddKfmEntry(KfmFixture::FullEntry(Key(i), 2));
    const auto closeAll = [&] {
        fx.file->Close();
        for (tFileKfmSubEntry* f : fx.file->SubEntryFiles()) f->Close();
    };
    closeAll();
    const QList<int> oldCounts = fx.SubEntryCounts(target);
    closeAll();
    const QString folder = fx.dir.Path();
    const auto start = Snapshot(folder);

    auto save = [&](const std::function<void()>& armed) {
        tFileKfm f(folder);
        SetKfmFile(&f);
        f.OpenRW();
        if (!f.FindEnt(tStKey(target), false)) _exit(3);
        const int32_t at = f.LastEnt();
        auto entry = KfmFixture::FullEntry(target, 5, QString(200, QLatin1Char('n')));
        entry->SetBezeichnungLang(TShortString("NEW"));
        armed();
        f.WriteKfmEntry(at, entry);
        SetWinFaultHook(nullptr);
        f.Close();
        SetKfmFile(fx.file.get());
    };
    std::vector<TFileOperation> operations;
    save([&] {
        SetWinFaultHook([&](TWinFileOp op, const QString& file) {
            return operations.push_back(RecordedFileOperation(op, file)), 0u;
        });
    });
    fx.file = std::make_unique<tFileKfm>(folder);
    SetKfmFile(fx.file.get());
    const QList<int> newCounts = fx.SubEntryCounts(target);
    closeAll();
    ASSERT_NE(newCounts, oldCounts);
    ASSERT_GT(operations.size(), 10u);

    const std::vector<int> points =
        ChooseKillPoints(operations, KillSetting("KARVELL_KILL_POINTS", 40));
    int killed = 0, asNew = 0;
    for (const int at : points) {
        PutBack(folder, start);
        const pid_t pid = fork();
        if (pid == 0) {
            int n = 0;
            save([&] {
                SetWinFaultHook([&](TWinFileOp, const QString&) {
                    if (++n == at) kill(getpid(), SIGKILL);
                    return 0u;
                });
            });
            _exit(0);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) == 0));
        killed += WIFSIGNALED(status);
        const std::string trace = "killed at operation " + std::to_string(at);
        fx.file = std::make_unique<tFileKfm>(folder);
        SetKfmFile(fx.file.get());
        fx.file->Open();
        const tStKfm* r = fx.file->FindEnt(tStKey(target), false);
        ASSERT_TRUE(r) << trace;
        const bool isNew = r->BezeichnungLang.Bytes() == "NEW";
        asNew += isNew;
        ASSERT_EQ(fx.SubEntryCounts(target), isNew ? newCounts : oldCounts) << trace;
        ASSERT_EQ(fx.file->GetSize(), kNeighbours) << trace;
        closeAll();
        EXPECT_FALSE(QFileInfo::exists(fx.file->ArticleIntentName())) << trace;
    }
    EXPECT_GE(killed, int(points.size()) * 5 / 6);
    EXPECT_GT(asNew, 0);
    EXPECT_LT(asNew, int(points.size()));
    RecordProperty("kills", killed);
    RecordProperty("operations", int(operations.size()));
}

// ---- articles sorted in by a writer killed in the middle of the move ----------------------

constexpr int kKfmSize = int(sizeof(tStKfm));

// An article whose number shows in fields at its start, middle and end: a torn one shows.
tStKfm SignedArticle(int number) {
    tStKfm r =
        KfmFixture::Record(QByteArray("A") + QByteArray::number(number).rightJustified(7, '0'));
    r.Gewicht = float(number);
    r.ObjektProfilNr = number;
    r.InternCADTime = number;
    return r;
}

bool Whole(const tStKfm& r) {
    const int number = QByteArray(r.Nummer.Bytes()).mid(1).toInt();
    return r.Gewicht == float(number) && r.ObjektProfilNr == number && r.InternCADTime == number;
}

// The articles a reader of the article file sees, each whole and in order (none twice), and
// found by number; empty when one is torn, twice or out of place.
QStringList ArticlesSeen(const QString& folder) {
    tFileKfm f(folder);
    f.Open();
    QStringList numbers;
    tStKfm r, last;
    for (int32_t k = 1; k <= f.GetSize(); ++k) {
        f.ReadEnt(k, &r);
        if (!Whole(r) || (k > 1 && f.Gleich(&last, &r) >= 0)) return {};
        numbers << QString::fromLatin1(r.Nummer.Bytes());
        last = r;
    }
    for (const QString& n : numbers.mid(numbers.size() / 4, 4)) {
        const tStKfm* p = f.FindEnt(tStKey(n.toLatin1()), false);
        if (!p || !Whole(*p) || QString::fromLatin1(p->Nummer.Bytes()) != n) return {};
    }
    return numbers;
}

}  // namespace

// Articles without sub-entries sorted in (no intent record: the article file's own journal
// alone) by a writer killed inside the move, at chunks before and after they moved and at
// random moments: the next reader sees every article whole and once, whether it may write the
// file or not.
TEST(KfmCrash, AReaderAfterAWriterKilledInSortInKfmEntrySeesEveryArticleWholeAndOnce) {
    KfmFixture fx;
    StammBackupsDisabled = true;
    constexpr int kCount = 3000;
    const QString folder = fx.dir.Path();
    const QString path = fx.file->GetFileName();
    fx.file->Close();
    QByteArray start;
    QStringList startNumbers;
    for (int i = 0; i < kCount; ++i) {
        const tStKfm r = SignedArticle(2 * i);
        start.append(reinterpret_cast<const char*>(&r), kKfmSize);
        startNumbers << QString::fromLatin1(r.Nummer.Bytes());
    }
    std::vector<TInsertKill> kills{{0, false}, {2, true}, {5, false}, {9, true}};
    for (int i = 0, n = KillSetting("KARVELL_KILL_POINTS", 40) / 10; i < n; ++i)
        kills.push_back({-1, false});
    std::mt19937 delays(83);
    int readAround = 0;
    const auto number = [](int n) { return QString::fromLatin1(SignedArticle(n).Nummer.Bytes()); };
    for (size_t round = 0; round < kills.size(); ++round) {
        const bool readOnly = round % 2 == 1;
        SCOPED_TRACE(testing::Message() << "round " << round << (readOnly ? ", read-only" : ""));
        ASSERT_TRUE(WriteTestFile(path, start));
        std::unique_ptr<tFileKfm> f;
        // Numbers of the first quarter: long tails.
        const std::vector<int> announced = RunKilledInserts(
            kills[round], kKfmSize, ShuffledOdd(kCount / 4, uint32_t(round)),
            [&] {
                f = std::make_unique<tFileKfm>(folder);
                SetKfmFile(f.get());
                f->OpenRW();
            },
            [&](int n) { f->SortInKfmEntry(TKfmEntry::Create(SignedArticle(n))); }, delays, 40000);
        ASSERT_FALSE(announced.empty());
        const auto [before, after] = BeforeAndAfter(startNumbers, announced, number);

        EXPECT_FALSE(QFileInfo::exists(path + ".$ai"));
        const bool left = QFileInfo::exists(path + ".jnl");
        if (readOnly) {
            ASSERT_TRUE(WinSetFileAttributes(path, FILE_ATTRIBUTE_READONLY));
        }
        const QStringList seen = ArticlesSeen(folder);
        ASSERT_TRUE(seen == before || seen == after)
            << seen.size() << " articles, " << before.size() << " before";
        readAround += readOnly && left;
        ASSERT_TRUE(WinSetFileAttributes(path, FILE_ATTRIBUTE_NORMAL));
        {
            tFileKfm writer(folder);
            writer.OpenRW();
            writer.Close();
        }
        const QStringList completed = ArticlesSeen(folder);
        EXPECT_TRUE(completed == seen || (left && completed == after));
        EXPECT_FALSE(QFileInfo::exists(path + ".jnl"));
    }
    EXPECT_GE(readAround, 2);
}
