// The power-cut layer itself: it must find the saves that a power cut can undo or tear, and pass
// those that flush in the right order.

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <QSet>
#include <functional>

#include "platform/win/WinFile.h"
#include "platform/win/test_PowerCut.h"
#include "platform/win/test_TempDir.h"

namespace {

bool WriteWhole(const QString& name, const QByteArray& bytes, bool flush) {
    const THandle h = WinCreateFile(name, GENERIC_READ | GENERIC_WRITE, 0, CREATE_ALWAYS);
    if (h == INVALID_HANDLE_VALUE) return false;
    uint32_t done = 0;
    bool ok = WinWriteFile(h, bytes.constData(), uint32_t(bytes.size()), &done);
    if (flush) ok = WinFlushFileBuffers(h) && ok;
    return WinCloseHandle(h) && ok;
}

// A file saved under its name, old content "old", by each way of saving: the faults of the
// cuts where the file holds neither the old content nor the new one, or the old one after the
// save answered.
QStringList CutsOfSave(const std::function<bool(const QString&)>& save) {
    TTestFolder dir;
    const QString name = dir.Put("a.txt", "old");
    TTestFolder cuts;
    TPowerCut cut(dir.Path());
    if (!save(name)) return {QStringLiteral("the save failed")};
    cut.Acknowledge();
    return cut.ForEachCut(cuts.File("disk"), [](const QString& folder, int acknowledged) {
        const QByteArray now = ReadTestFile(folder + QStringLiteral("/a.txt"));
        if (now == "new content" || (acknowledged == 0 && now == "old")) return QString();
        return QStringLiteral("a.txt holds \"%1\"").arg(QString::fromLatin1(now));
    });
}

TEST(PowerCut, FindsTheSavesACutUndoesOrTearsAndPassesTheOthers) {
    const struct {
        const char* name;
        std::function<bool(const QString&)> save;
        bool holds;
    } saves[] = {
        {"written in place, flushed",
         [](const QString& n) { return WriteWhole(n, "new content", true); },
         false},  // emptied first: a cut between finds nothing
        {"a temporary renamed over it unflushed",
         [](const QString& n) {
             return WriteWhole(n + ".tmp", "new content", false) &&
                    WinMoveFileEx(n + ".tmp", n, true, true);
         },
         false},
        {"a flushed temporary renamed over it, the folder not flushed",
         [](const QString& n) {
             return WriteWhole(n + ".tmp", "new content", true) &&
                    WinMoveFileEx(n + ".tmp", n, true);
         },
         false},
        {"a flushed temporary renamed over it write-through",
         [](const QString& n) {
             return WriteWhole(n + ".tmp", "new content", true) &&
                    WinMoveFileEx(n + ".tmp", n, true, true);
         },
         true},
        {"the atomic save", [](const QString& n) { return WinSaveFileAtomic(n, "new content"); },
         true},
    };
    for (const auto& s : saves) {
        SCOPED_TRACE(s.name);
        const QStringList faults = CutsOfSave(s.save);
        EXPECT_EQ(faults.isEmpty(), s.holds) << faults.join(QLatin1Char('\n')).toStdString();
    }
}

// Pages changed through a mapping reach the disk when their range is flushed, and only then.
TEST(PowerCut, MappedPagesCountAsChangesUntilTheirRangeIsFlushed) {
    TTestFolder dir, cuts;
    const QString name = dir.Put("m.dat", QByteArray(3 * 4096, 'a'));
    TPowerCut cut(dir.Path());
    const THandle h = WinCreateFile(name, GENERIC_READ | GENERIC_WRITE, 0, OPEN_EXISTING);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    auto* map = static_cast<char*>(
        mmap(nullptr, 3 * 4096, PROT_READ | PROT_WRITE, MAP_SHARED, WinHandleFd(h), 0));
    ASSERT_NE(map, MAP_FAILED);
    map[10] = 'b';
    map[2 * 4096 + 10] = 'c';
    cut.Point();
    ASSERT_TRUE(WinFlushViewOfFile(h, map + 4096, 4096, 2 * 4096));
    cut.Acknowledge();
    munmap(map, 3 * 4096);
    WinCloseHandle(h);
    QSet<QByteArray> seen;
    const QStringList faults =
        cut.ForEachCut(cuts.File("disk"), [&](const QString& folder, int acknowledged) {
            const QByteArray now = ReadTestFile(folder + QStringLiteral("/m.dat"));
            const QByteArray pages(QByteArray(1, now[10]) + now[2 * 4096 + 10]);
            seen << pages;
            if (acknowledged && pages[1] != 'c') return QStringLiteral("the flushed page lost");
            return QString();
        });
    EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(seen, (QSet<QByteArray>{"aa", "ba", "ac", "bc"}));
}

}  // namespace
