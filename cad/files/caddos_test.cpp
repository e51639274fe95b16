/*
 * Exercises tCadDos against real files: each test gets its own copy of a small generated library
 * in a fresh folder that drive X is mapped to, so it may change or delete anything in it. Results
 * are checked through the DOS-style codes, the resolved file names and, after changes, the raw
 * entries of the contents files, which show what was really written. Reports are caught by a
 * TErrorReports object that has to exist before the call that raises them. The directory index is
 * shared by the whole program, so new library objects do not start with an index of their own.
 */
#include "cad/files/caddos.h"

#include <gtest/gtest.h>
#include <utime.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <atomic>
#include <thread>

#include "foundation/PATHES.h"
#include "foundation/test_ErrorReports.h"
#include "platform/win/FileRoutines.h"
#include "platform/win/WinPath.h"
#include "platform/win/test_TempDir.h"
#include "testsupport/TestPaths.h"

namespace {

// The generated library (testdata/make_oldlib.py) copied below a fresh folder that drive X
// stands for.
class OldLibrary : public ::testing::Test {
protected:
    // Copies file by file under the path relative to the source folder; the + 1 skips the
    // separator. The iterator yields files only, so an empty source folder would not be recreated.
    void SetUp() override {
        const QString source = TestData() + QStringLiteral("/oldlib");
        QDirIterator it(source, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = it.next();
            fFolder.Put(file.mid(source.size() + 1), ReadTestFile(file));
        }
        SetWinDriveRoot(QLatin1Char('X'), fFolder.Path());
    }
    // The drive map is not part of the fixture object, so it must be cleared or X would still
    // stand for this test's folder afterwards.
    void TearDown() override { ClearWinDriveMap(); }

    // Kind 2 opens the library for drawings and 3 for texts, which decides the special directories
    // seen in the root. There is no alternative root, so a failed lookup cannot be answered from
    // elsewhere.
    std::unique_ptr<tCadDos> Library(uint8_t kind = 2) {
        return std::make_unique<tCadDos>(QStringLiteral("X:\\LIB"), QString(), false, kind,
                                         QStringLiteral("CAD"), false);
    }
    QString Disk(const QString& name) const { return WinNativePath(name); }
    // The names of a contents file as stored, in order.
    QStringList Listing(const QString& contentsFile) const {
        const QByteArray bytes = ReadTestFile(Disk(contentsFile));
        QStringList names;
        // Only whole 42-byte entries are read. Special directories do not show up here, because
        // they are not stored in the root's contents file.
        for (qsizetype at = 0; at + 42 <= bytes.size(); at += 42) {
            tCadDirEnt e;
            std::memcpy(&e, bytes.constData() + at, sizeof e);
            names << CadDirEntName(e);
        }
        return names;
    }

    TTestFolder fFolder;
};

TEST_F(OldLibrary, ResolvesLibraryPathsToTheirNumberedFiles) {
    auto lib = Library();
    struct Case {
        const char* path;
        int32_t code;
        const char* file;
    };
    // A missing last name gives 2, a missing directory on the way gives 3 and an unknown drive 15.
    // Two ".." lead from TIEF back to the root, while "..." is no step upwards and counts as a
    // missing directory. SCHRIFTFELDER has number -7 and therefore resolves to S7.DAT.
    const Case cases[] = {
        {"\\PLANS\\PLAN.A", 0, "X:/LIB/DATEIEN/000001.CAD"},
        {"\\plans\\plan.a", 0, "X:/LIB/DATEIEN/000001.CAD"},
        {"PLANS\\ZETA", 0, "X:/LIB/DATEIEN/000004.CAD"},
        {"\\PLANS\\TIEF\\UNTEN", 0, "X:/LIB/DATEIEN/000005.CAD"},
        {"\\PLANS\\TIEF\\..\\..\\README", 0, "X:/LIB/DATEIEN/000003.CAD"},
        {"\\PLANS\\.\\TIEF", 0, "X:/LIB/INHALT/INH0003.DAT"},
        {"X:\\PLANS\\TIEF", 0, "X:/LIB/INHALT/INH0003.DAT"},
        {"\\SCHRIFTFELDER\\KOPF", 0, "X:/LIB/DATEIEN/000006.CAD"},
        {"\\SCHRIFTFELDER", 0, "X:/LIB/S7.DAT"},
        {"\\PLANS\\...\\README", 3, ""},
        {"\\NIRGENDS\\PLAN.A", 3, ""},
        {"\\PLANS\\FEHLT", 2, ""},
        {"Q:\\PLANS\\PLAN.A", 15, ""},
    };
    for (const Case& c : cases) {
        // Made anew for each case, so a name found earlier cannot hide that a failing call
        // delivers none.
        QString file;
        EXPECT_EQ(lib->exGetDosName(QString::fromUtf8(c.path), file), c.code) << c.path;
        EXPECT_EQ(file, QString::fromUtf8(c.file)) << c.path;
    }
    // The stored name bytes hold "PLAN:A"; the data folder on disk is "dateien".
    EXPECT_TRUE(FileExistsEx(QStringLiteral("X:/LIB/DATEIEN/000001.CAD")));
    // The part before ";" is the library root and the part after it a library path, so the result
    // must equal that of the library object. A failed lookup yields an empty string, not a code.
    EXPECT_EQ(CadNameToPath(QStringLiteral("X:\\LIB;\\PLANS\\PLAN.A")),
              QStringLiteral("X:/LIB/DATEIEN/000001.CAD"));
    EXPECT_EQ(CadNameToPath(QStringLiteral("Q:\\LIB;\\PLANS\\PLAN.A")), QString());
}

TEST_F(OldLibrary, ReferencesOutsideTheLibrary) {
    // A plain number after ";" becomes the file name as it stands, without padding to six digits
    // and without a check that the file exists. The "CAD" prefix is matched without regard to case
    // or surrounding blanks.
    EXPECT_EQ(CadNameToPath(QStringLiteral("CAD;123")),
              GetPathCad() + QStringLiteral("DATEIEN\\123.CAD"));
    EXPECT_EQ(CadNameToPath(QStringLiteral(" cad ;7")),
              GetPathCad() + QStringLiteral("DATEIEN\\7.CAD"));
    EXPECT_EQ(CadNameToPath(QStringLiteral("D:\\X;123")),
              IncludeBackslash(QStringLiteral("D:\\X")) + QStringLiteral("DATEIEN\\123.CAD"));
    EXPECT_EQ(CadNameToPath(QStringLiteral("PLAN.CAD")), QStringLiteral("PLAN.CAD"));
    EXPECT_EQ(CadNameToPath(QStringLiteral("CAD;   ")), QString());
}

TEST_F(OldLibrary, AlternativeRootServesWhenTheRootHoldsNoLibrary) {
    tCadDos lib(QStringLiteral("X:\\NOLIB"), QStringLiteral("X:\\LIB"), false, 2,
                QStringLiteral("CAD"), false);
    QString file;
    EXPECT_EQ(lib.exGetDosName(QStringLiteral("\\PLANS\\PLAN.A"), file), 0);
    EXPECT_EQ(file, QStringLiteral("X:/LIB/DATEIEN/000001.CAD"));
}

TEST_F(OldLibrary, SpecialDirectoriesHeadTheRootDirectory) {
    TErrorReports reports;
    auto drawings = Library(2);
    tLfwRec* d = nullptr;
    ASSERT_EQ(drawings->GetDrive(QLatin1Char('X').unicode(), d, false), 0);
    // Opened for writing, so that the refused deletion below is not owed to a read-only directory.
    // The count of 4 is one special directory plus the three stored entries ARCHIV, PLANS and
    // README.
    ASSERT_TRUE(drawings->OpenDir(*d, 0, false, false));
    ASSERT_EQ(drawings->GetDirEntCount(), 4);
    tCadDirEnt e;
    drawings->ReadDirEnt(1, e);
    EXPECT_EQ(CadDirEntName(e), QStringLiteral("SCHRIFTFELDER"));
    // EXPECT_EQ takes its arguments by reference; the unary plus hands over a copy of the packed
    // field, which sits at offset 38 and may be unaligned.
    EXPECT_EQ(+e.number, -7);
    // 5 & 6 is 4, not zero, so the entry counts as a directory.
    EXPECT_EQ(e.attr, 5);
    drawings->ReadDirEnt(2, e);
    EXPECT_EQ(CadDirEntName(e), QStringLiteral("ARCHIV"));
    // A special entry cannot be deleted: the call only reports, and the count stays at 4.
    drawings->DeleteDirEnt(1);
    EXPECT_EQ(reports.LastText(), QStringLiteral("SP-Cadsonder<1"));
    EXPECT_EQ(drawings->GetDirEntCount(), 4);
    drawings->CloseDir();

    auto texts = Library(3);
    ASSERT_EQ(texts->GetDrive(QLatin1Char('X').unicode(), d, false), 0);
    // The same root now opens with the five text directories in front; this time it is read into
    // the buffer and read-only.
    ASSERT_TRUE(texts->OpenDir(*d, 0, true, true));
    const char* names[] = {"ANGEBOT", "BESTÄTIGUNG", "LIEFERSCHEIN", "LVZ", "RECHNUNG"};
    for (int i = 1; i <= 5; ++i) {
        texts->ReadDirEnt(i, e);
        EXPECT_EQ(+e.number, -i);
        EXPECT_EQ(CadDirEntName(e), QString::fromUtf8(names[i - 1]));
    }
    texts->CloseDir();
    QString file;
    // ANGEBOT is special directory -1, so the name is looked up in its own list and leads to file
    // number 7.
    EXPECT_EQ(texts->exGetDosName(QStringLiteral("\\ANGEBOT\\ANGEBOT1"), file), 0);
    EXPECT_EQ(file, QStringLiteral("X:/LIB/DATEIEN/000007.CAD"));
}

TEST_F(OldLibrary, NewEntriesAreSortedInDirectoriesFirst) {
    auto lib = Library();
    // Created out of order on purpose: B, a, Y.CAD, C, PLAN.A must end up as directories A, B and
    // then files C, PLAN.A, Y. Names are stored in upper case and the ".CAD" ending is dropped.
    EXPECT_EQ(lib->exMakeDir(QStringLiteral("\\ARCHIV\\B")), 0);
    EXPECT_EQ(lib->exMakeDir(QStringLiteral("\\ARCHIV\\a")), 0);
    EXPECT_EQ(lib->exCreateFile(QStringLiteral("\\ARCHIV\\Y.CAD")), 0);
    EXPECT_EQ(lib->exCreateFile(QStringLiteral("\\ARCHIV\\C")), 0);
    EXPECT_EQ(lib->exCreateFile(QStringLiteral("\\ARCHIV\\PLAN.A")), 0);
    EXPECT_EQ(Listing(QStringLiteral("X:\\LIB\\INHALT\\INH0002.DAT")),
              (QStringList{"A", "B", "C", "PLAN.A", "Y"}));
    EXPECT_EQ(lib->exCreateFile(QStringLiteral("\\ARCHIV\\C")), 250);
    EXPECT_EQ(lib->exMakeDir(QStringLiteral("\\ARCHIV\\A")), 250);
    // A blank name counts as empty. For a file, ".CAD" is empty too once the extension is
    // stripped, but it has a code of its own.
    EXPECT_EQ(lib->exMakeDir(QStringLiteral("\\ARCHIV\\ ")), 107);
    EXPECT_EQ(lib->exCreateFile(QStringLiteral("\\ARCHIV\\.CAD")), 110);
    // The new directory has its contents file and is found through the index at once.
    QString file;
    EXPECT_EQ(lib->exGetDosName(QStringLiteral("\\ARCHIV\\A"), file), 0);
    EXPECT_TRUE(FileExistsEx(file));
    EXPECT_EQ(lib->exCreateFile(QStringLiteral("\\ARCHIV\\A\\INNEN")), 0);
    EXPECT_EQ(lib->exGetDosName(QStringLiteral("\\ARCHIV\\A\\INNEN"), file), 0);
    EXPECT_TRUE(FileExistsEx(file));
}

TEST_F(OldLibrary, RenameEraseAndRemove) {
    auto lib = Library();
    // Renaming also moves the entry: ZETA stood last, ALPHA sorts before PLAN.A yet stays behind
    // the directory TIEF.
    EXPECT_EQ(lib->exRename(QStringLiteral("\\PLANS\\ZETA"), QStringLiteral("alpha")), 0);
    EXPECT_EQ(Listing(QStringLiteral("X:\\LIB\\INHALT\\INH0001.DAT")),
              (QStringList{"TIEF", "ALPHA", "PLAN.A"}));
    EXPECT_EQ(lib->exRename(QStringLiteral("\\PLANS\\ALPHA"), QStringLiteral("PLAN.A")), 250);
    EXPECT_EQ(lib->exRename(QStringLiteral("\\PLANS\\NONE"), QStringLiteral("X")), 2);
    EXPECT_EQ(lib->exRename(QStringLiteral("\\SCHRIFTFELDER"), QStringLiteral("X")), 108);
    EXPECT_EQ(lib->exSetCadFlags(QStringLiteral("\\SCHRIFTFELDER"), 0), 109);

    // The directory is refused until UNTEN is erased. Erasing takes away both the entry and the
    // data file, and removing the directory then deletes its contents file as well.
    EXPECT_EQ(lib->exRemoveDir(QStringLiteral("\\PLANS\\TIEF")), 106);
    EXPECT_EQ(lib->exErase(QStringLiteral("\\PLANS\\TIEF\\UNTEN")), 0);
    EXPECT_FALSE(FileExistsEx(QStringLiteral("X:\\LIB\\DATEIEN\\000005.CAD")));
    EXPECT_EQ(lib->exErase(QStringLiteral("\\PLANS\\TIEF\\UNTEN")), 2);
    EXPECT_EQ(lib->exRemoveDir(QStringLiteral("\\PLANS\\TIEF")), 0);
    EXPECT_FALSE(FileExistsEx(QStringLiteral("X:\\LIB\\INHALT\\INH0003.DAT")));
    QString file;
    EXPECT_EQ(lib->exGetDosName(QStringLiteral("\\PLANS\\TIEF"), file), 2);

    // PLANS still holds ALPHA and PLAN.A here, which exRemoveDir would refuse with 106.
    EXPECT_EQ(lib->exRemoveTree(QStringLiteral("\\PLANS")), 0);
    EXPECT_EQ(Listing(QStringLiteral("X:\\LIB\\INHALT\\INH0000.DAT")),
              (QStringList{"ARCHIV", "README"}));
}

TEST_F(OldLibrary, SearchPatterns) {
    TErrorReports reports;
    auto lib = Library();
    // Collects names until a call answers anything but 0, so a failing search and one without hits
    // both give an empty list.
    auto hits = [&](const char* pattern, int32_t attributes = 511) {
        QStringList names;
        tExSearchRec sr;
        for (int32_t code = lib->exFindFirst(QString::fromUtf8(pattern), attributes, sr); code == 0;
             code = lib->exFindNext(sr))
            names << sr.Name8;
        return names;
    };
    EXPECT_EQ(hits("\\PLANS\\*"), (QStringList{"TIEF", "PLAN.A", "ZETA"}));
    // "*.*" also finds names without a dot, as in DOS.
    EXPECT_EQ(hits("\\PLANS\\*.*"), (QStringList{"TIEF", "PLAN.A", "ZETA"}));
    EXPECT_EQ(hits("\\PLANS\\PL*"), (QStringList{"PLAN.A"}));
    // Text after a leading "*" may stand anywhere in the name: TIEF and ZETA match although
    // neither ends in E.
    EXPECT_EQ(hits("\\PLANS\\*E"), (QStringList{"TIEF", "ZETA"}));
    EXPECT_EQ(hits("\\PLANS\\Z?T?"), (QStringList{"ZETA"}));
    EXPECT_EQ(hits("\\PLANS\\zeta"), (QStringList{"ZETA"}));
    EXPECT_EQ(hits("\\PLANS\\*", 16), (QStringList{"TIEF"}));
    EXPECT_EQ(hits("\\*"), (QStringList{"SCHRIFTFELDER", "ARCHIV", "PLANS", "README"}));

    tExSearchRec sr;
    ASSERT_EQ(lib->exFindFirst(QStringLiteral("\\PLANS\\ZETA"), 511, sr), 0);
    EXPECT_EQ(sr.attr, 32);
    EXPECT_EQ(sr.fil_nr, 4);
    EXPECT_EQ(sr.size, 6);
    EXPECT_NE(sr.time, 0);
    // The first call runs past the single hit. The second finds the result list already released,
    // reports that and still answers 18.
    EXPECT_EQ(lib->exFindNext(sr), 18);
    EXPECT_EQ(lib->exFindNext(sr), 18);
    EXPECT_EQ(reports.LastText(),
              QStringLiteral("FindFirst wurde nicht vorher aufgerufen. (VRAM=NIL)"));
    // A record never passed to exFindFirst gets a different text from one whose search has ended,
    // with the same code.
    tExSearchRec fresh;
    EXPECT_EQ(lib->exFindNext(fresh), 18);
    EXPECT_EQ(reports.LastText(), QStringLiteral("FindFirst wurde nicht vorher aufgerufen."));
}

TEST_F(OldLibrary, TheIndexIsReadAnewWhenAContentsFileChanges) {
    auto lib = Library();
    QString file;
    ASSERT_EQ(lib->exGetDosName(QStringLiteral("\\PLANS\\TIEF\\UNTEN"), file), 0);

    // Same size, other time: TIEF becomes TIEG.
    const QString plans = Disk(QStringLiteral("X:\\LIB\\INHALT\\INH0001.DAT"));
    // Byte 3 is the fourth letter of the first entry's name. The size stays the same, so only the
    // file time can reveal the change.
    QByteArray bytes = ReadTestFile(plans);
    bytes[3] = 'G';
    WriteTestFile(plans, bytes);
    // DOS times have steps of two seconds, so a file rewritten right after the copy could keep its
    // old time. A time far in the past makes the difference certain.
    utimbuf times{1000000000, 1000000000};
    utime(QFile::encodeName(plans).constData(), &times);
    EXPECT_EQ(lib->exGetDosName(QStringLiteral("\\PLANS\\TIEF\\UNTEN"), file), 3);
    EXPECT_EQ(lib->exGetDosName(QStringLiteral("\\PLANS\\TIEG\\UNTEN"), file), 0);

    // Another size: a new directory entry. FASTMODE keeps the index as it is.
    tCadDirEnt e{};
    SetCadDirEntName(e, QStringLiteral("NEU"));
    e.attr = 2;
    // Number 2 is the contents file of ARCHIV, which holds no X. The lookup therefore answers 3
    // while NEU is unknown to the index and 2 once the index has been read again.
    e.number = 2;
    bytes.prepend(reinterpret_cast<const char*>(&e), sizeof e);
    WriteTestFile(plans, bytes);
    lib->FASTMODE = true;
    EXPECT_EQ(lib->exGetDosName(QStringLiteral("\\PLANS\\NEU\\X"), file), 3);
    // Has to be switched off before the library is destroyed, or the destructor warns.
    lib->FASTMODE = false;
    EXPECT_EQ(lib->exGetDosName(QStringLiteral("\\PLANS\\NEU\\X"), file), 2);
}

TEST_F(OldLibrary, PathsDeeperThanFifteenLevelsAreRefused) {
    auto lib = Library();
    QString path;
    // The root counts as level 1, so 14 directories below it reach depth 15, the last one a tStack
    // can hold. L15 would be level 16 and is refused with 3, even where its parent exists.
    for (int i = 1; i <= 14; ++i) path += QStringLiteral("\\L") + QString::number(i);
    EXPECT_EQ(lib->exMakeDirSub(path), 0);
    QString file;
    EXPECT_EQ(lib->exGetDosName(path, file), 0);
    EXPECT_EQ(lib->exMakeDirSub(path + QStringLiteral("\\L15\\L16")), 3);
    EXPECT_EQ(lib->exChangeDir(path + QStringLiteral("\\L15")), 3);
    EXPECT_EQ(lib->exChangeDir(path), 0);
    EXPECT_EQ(lib->exGetCurDir().count(QLatin1Char('\\')), 14);
    EXPECT_EQ(lib->exMakeDir(path + QStringLiteral("\\L15")), 3);
}

TEST_F(OldLibrary, NextFreeNumber) {
    auto lib = Library();
    tLfwRec* d = nullptr;
    ASSERT_EQ(lib->GetDrive(QLatin1Char('X').unicode(), d, false), 0);
    const QString data = Disk(QStringLiteral("X:\\LIB\\DATEIEN"));
    // With an empty data folder the numbering must begin at 1.
    QDir(data).removeRecursively();
    QDir().mkpath(data);
    EXPECT_EQ(lib->NextFreeNumber(*d, false), 1);
    // The next number is remembered per drive; -1 discards it so that the files written below are
    // searched afresh.
    d->highfil_nr = -1;
    for (int n = 1; n <= 250; ++n)
        WriteTestFile(data + QStringLiteral("/%1.CAD").arg(n, 6, 10, QLatin1Char('0')), "x");
    EXPECT_EQ(lib->NextFreeNumber(*d, false), 251);
    // Here the remembered number is kept. The file now occupies 251, so the answer has to move on
    // to 252.
    WriteTestFile(data + QStringLiteral("/000251.CAD"), "x");
    EXPECT_EQ(lib->NextFreeNumber(*d, false), 252);
    // Directories 0 .. 3 exist.
    EXPECT_EQ(lib->NextFreeNumber(*d, true), 4);
}

TEST_F(OldLibrary, StripCadExtAndKindExtensions) {
    auto lib = Library();
    QString name = QStringLiteral("PLAN.CAD");
    lib->StripCadExt(name);
    EXPECT_EQ(name, QStringLiteral("PLAN"));
    // A trailing blank does not stop the stripping, and TXT is removed even by a drawing library,
    // although IsKindExt does not count it as a drawing extension.
    name = QStringLiteral("TEXT.TXT ");
    lib->StripCadExt(name);
    EXPECT_EQ(name, QStringLiteral("TEXT"));
    EXPECT_TRUE(lib->IsKindExt(QStringLiteral(".qcd")));
    EXPECT_FALSE(lib->IsKindExt(QStringLiteral(".TXT")));
}

TEST_F(OldLibrary, ModesLeftOnAreReportedAtTheEnd) {
    TErrorReports reports;
    {
        auto lib = Library();
        lib->SetCopyMode(true);
    }
    EXPECT_EQ(reports.LastProc(), QStringLiteral("TGLBDOS:DONE"));
    EXPECT_EQ(reports.LastText(), QStringLiteral("COPYMODE wurde nicht wieder deaktiviert."));
}

}  // namespace

namespace {

TEST_F(OldLibrary, LibrariesOnSeveralThreadsShareOneIndex) {
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            // Each thread has its own library object, because only the index is guarded by the
            // lock, not the object.
            tCadDos lib(QStringLiteral("X:\\LIB"), QString(), false, 2, QStringLiteral("CAD"),
                        false);
            const char* paths[] = {"\\PLANS\\PLAN.A", "\\PLANS\\TIEF\\UNTEN",
                                   "\\SCHRIFTFELDER\\KOPF"};
            for (int i = 0; i < 100; ++i) {
                QString file;
                // The offset t lets the threads start at different paths; thread 1 begins with
                // UNTEN. Failures are counted atomically and checked once on the main thread.
                if (lib.exGetDosName(QString::fromUtf8(paths[(i + t) % 3]), file) != 0) ++failures;
            }
        });
    // Meanwhile the library changes: the index is dropped and read again under the lock.
    {
        // The new directories go into ARCHIV, which none of the looked-up paths passes through, so
        // every lookup must keep succeeding during the changes.
        tCadDos lib(QStringLiteral("X:\\LIB"), QString(), false, 2, QStringLiteral("CAD"), false);
        for (int i = 0; i < 20; ++i) {
            const QString name = QStringLiteral("\\ARCHIV\\N%1").arg(i);
            EXPECT_EQ(lib.exMakeDir(name), 0);
        }
    }
    // Joining first makes the count final and keeps the drive map in place until the last lookup
    // is done.
    for (auto& t : threads) t.join();
    EXPECT_EQ(failures.load(), 0);
}

}  // namespace
