// A database written through the SQLite connection under a power cut at every point: each
// transaction acknowledged (its commit answered) is there whole, none is there in part, and the
// database passes its integrity check.

#include <gtest/gtest.h>

#include "platform/win/test_PowerCut.h"
#include "storage/db/test_SqlitePowerCut.h"
#include "test_DbFixtures.h"

namespace {

using SQLitePowerCut = DbFolderTest;

// Revisions as the version-control log writes them: a history row and the key's current row,
// one transaction each.
void WriteRevision(TQuorDSAdminSQLite& c, int revision) {
    // Both rows share one transaction, which is what lets the check below treat a history row
    // without its current row as a broken commit.
    c.BeginTransaction();
    ASSERT_TRUE(c.ExecuteSQL(QStringLiteral("INSERT INTO History VALUES (%1, 'K%2', '%3')")
                                 .arg(revision)
                                 .arg(revision % 3)
                                 .arg(QString(300, QLatin1Char('a' + revision % 26)))));
    // Key is the primary key, so a later revision replaces the row: revision 20 goes to K2 and
    // overwrites revision 17, while History keeps both.
    ASSERT_TRUE(c.ExecuteSQL(QStringLiteral("INSERT OR REPLACE INTO CurrentRec VALUES ('K%1', %2)")
                                 .arg(revision % 3)
                                 .arg(revision)));
    c.CommitTransaction();
}

TEST_F(SQLitePowerCut, EveryAcknowledgedRevisionOutlivesACutAndNoneIsHalfThere) {
    {
        auto c = OpenSQLite(QStringLiteral("vcs.sqlite3"));
        ASSERT_TRUE(c->ExecuteSQL(
            QStringLiteral("CREATE TABLE History (Rev INTEGER, Key TEXT, Comment TEXT)")));
        ASSERT_TRUE(c->ExecuteSQL(
            QStringLiteral("CREATE TABLE CurrentRec (Key TEXT PRIMARY KEY, Rev INTEGER)")));
        // These twenty revisions are committed before the cut recording starts, so revision 20 is
        // the floor that must be present at every cut.
        for (int r = 1; r <= 20; ++r) WriteRevision(*c, r);
    }
    TSqliteFileCalls told;
    constexpr int kFirst = 21, kRevisions = 6;
    TPowerCut cut(fDir.Path());
    {
        auto c = OpenSQLite(QStringLiteral("vcs.sqlite3"));
        for (int r = kFirst; r < kFirst + kRevisions; ++r) {
            WriteRevision(*c, r);
            // Counted only after WriteRevision has returned from its commit, so a revision still
            // in flight is not yet owed to the reader.
            cut.Acknowledge();
        }
    }
    TTestFolder disks;
    const QStringList faults = cut.ForEachCut(
        disks.File(QStringLiteral("disk")), [&](const QString& folder, int acknowledged) {
            TQuorDSAdminSQLite c;
            if (!c.SetDatabase(folder + QStringLiteral("/vcs.sqlite3"), true)) return c.Error();
            const QString check = Scalar(c, QStringLiteral("PRAGMA integrity_check"));
            if (check != QLatin1String("ok")) return check;
            const int last = Scalar(c, QStringLiteral("SELECT MAX(Rev) FROM History")).toInt();
            const int rows = Scalar(c, QStringLiteral("SELECT COUNT(*) FROM History")).toInt();
            const int current =
                Scalar(c,
                       QStringLiteral("SELECT Rev FROM CurrentRec WHERE Key = 'K%1'").arg(last % 3))
                    .toInt();
            // With 2 acknowledged, the last revision must be at least 22. A higher one is
            // accepted, because a commit may reach the disk before it is acknowledged.
            if (last < kFirst - 1 + acknowledged)
                return QStringLiteral("revision %1 lost").arg(kFirst - 1 + acknowledged);
            // Revisions run from 1 without gaps, so the row count must equal the highest number.
            // If 23 is the last, K2 must hold 23; finding 20 there would mean only the history
            // half survived.
            if (rows != last || current != last)
                return QStringLiteral("revision %1 half there").arg(last);
            return QString();
        });
    EXPECT_TRUE(faults.isEmpty()) << cut.Told(faults);
}

}  // namespace
