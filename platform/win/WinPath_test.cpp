/*
 * Checks that paths with a mapped drive letter resolve to files below its root whatever their
 * case, and that a removed or unknown letter finds nothing.
 */
#include "platform/win/WinPath.h"

#include <gtest/gtest.h>

#include "platform/win/FileRoutines.h"
#include "platform/win/test_TempDir.h"

namespace {

// The drive map outlives a test, so it is emptied when the scope ends.
struct DriveMapGuard {
    ~DriveMapGuard() { ClearWinDriveMap(); }
};

}  // namespace

TEST(WinDriveMap, MappedLettersResolveBelowTheirRootWithoutRegardToCase) {
    DriveMapGuard guard;
    TTestFolder folder;
    folder.Put(QStringLiteral("lib/Inhalt/INH0000.DAT"), "x");
    // Mapped in lower case and with a trailing slash: neither may change the resolved name.
    SetWinDriveRoot(QLatin1Char('x'), folder.Path() + QStringLiteral("/"));
    EXPECT_EQ(WinNativePath(QStringLiteral("X:\\LIB\\INHALT\\inh0000.dat")),
              folder.File(QStringLiteral("lib/Inhalt/INH0000.DAT")));
    EXPECT_TRUE(FileExistsEx(QStringLiteral("x:\\lib\\inhalt\\INH0000.DAT")));
    EXPECT_EQ(GetDriveKind('X'), 4);

    SetWinDriveRoot(QLatin1Char('R'), folder.Path(), 5);
    EXPECT_EQ(GetDriveKind('r'), 5);

    // A letter not in the map names nothing.
    RemoveWinDriveRoot(QLatin1Char('X'));
    EXPECT_FALSE(FileExistsEx(QStringLiteral("X:\\LIB\\INHALT\\INH0000.DAT")));
    EXPECT_FALSE(WinDriveRoot(QLatin1Char('Q')));
}
