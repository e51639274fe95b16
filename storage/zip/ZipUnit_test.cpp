/*
 * Exercises the zip writer, the readers and the free routines, mostly by writing an archive and
 * reading it back from disk or from a memory stream. The console tools zip, unzip and 7z serve as
 * independent judges of the format, and libzip is called directly for archives the writer would
 * not make. Entries added to a writer are pending until DoZip, so tests save before they open a
 * reader on the same file or stream. The later tests put faults below the wrappers (power cuts, a
 * dropped link, a full disk) and compare what is left of the archive.
 */
#include "storage/zip/ZipUnit.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include "foundation/Basics.h"
#include "foundation/test_ErrorReports.h"
#include "platform/win/WinError.h"
#include "platform/win/WinFolders.h"
#include "platform/win/WinSeams.h"
#include "platform/win/test_PowerCut.h"
#include "platform/win/test_Share.h"
#include "platform/win/test_TempDir.h"
#include "storage/files/BufferedFileStream.h"
#include "storage/zip/ZipEntryTime.h"
#include "testsupport/RequireTool.h"

namespace {

// The outcome of a console tool: exitCode is -1 when the process crashed, and out holds its
// standard output and error output mixed together.
struct TRun {
    int exitCode;
    QByteArray out;
};

TRun RunTool(const QString& program, const QStringList& args, const QString& dir = QString()) {
    QProcess p;
    if (!dir.isEmpty()) p.setWorkingDirectory(dir);
    // Error text ends up in the same buffer, so a failed assertion can print what the tool
    // complained about. A test that compares raw output bytes from a tool that may warn must not
    // use this helper.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    // Blocks without an event loop, for at most 60 seconds; the exit code is read afterwards.
    p.waitForFinished(60000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAll()};
}

// Turns a null result into the text "<null>", so one EXPECT_EQ covers both "no entry" and the
// wrong content without dereferencing null.
QString Text(const std::unique_ptr<TMemoryStream>& s) {
    return s ? QString::fromUtf8(s->Bytes()) : QStringLiteral("<null>");
}

// Writes an archive with libzip directly, for entry names our writer would never store.
void RawArchive(const QString& path,
                const std::vector<std::pair<QByteArray, QByteArray>>& entries) {
    int err = 0;
    // ZIP_TRUNCATE drops whatever an existing file at this path holds, so the archive contains
    // just the entries given here.
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    ASSERT_NE(z, nullptr);
    for (const auto& [name, data] : entries) {
        // The last argument 0 leaves the buffer with the caller: libzip neither copies nor frees
        // it and reads it during zip_close. The entries vector therefore has to outlive that call,
        // which it does as a parameter.
        zip_source_t* s = zip_source_buffer(z, data.constData(), zip_uint64_t(data.size()), 0);
        ASSERT_GE(zip_file_add(z, name.constData(), s, 0), 0) << name.constData();
    }
    // Nothing is written before this call; names and data reach the disk here.
    ASSERT_EQ(zip_close(z), 0);
}

// googletest builds a new fixture object for each test, so tmp is a different folder every time
// and archive names such as "a.zip" cannot collide between tests.
class ZipTest : public ::testing::Test {
protected:
    TTestFolder tmp;
    QString P(const QString& rel) const { return tmp.File(rel); }
    // An entry that holds its own name.
    static void AddNamed(TQuorAbbreviaZip& zipper, const char* name) {
        // The stream dies when this function returns, before the caller's DoZip. The tests thus
        // rely on AddFileFromStream having taken the bytes by then.
        TMemoryStream content{QByteArray(name)};
        zipper.AddFileFromStream(QString::fromLatin1(name), content);
    }
    // Saves an archive without a password. The writer opens the file if it exists, so entries
    // already in it would stay beside the new ones.
    static void SaveNamed(const QString& zip, std::initializer_list<const char*> names) {
        TQuorAbbreviaZip zipper;
        zipper.SetFileName(zip);
        for (const char* name : names) AddNamed(zipper, name);
        zipper.DoZip();
    }
};

TEST_F(ZipTest, InfoZipArchiveWithFoldersAndUmlautsIsRead) {
    const QString src = P("src");
    ASSERT_TRUE(WriteTestFile(src + "/top.txt", "top"));
    ASSERT_TRUE(WriteTestFile(src + QString::fromUtf8("/Ordner/Größe.txt"), "umlaut"));
    ASSERT_TRUE(WriteTestFile(src + "/Ordner/sub/deep.dat", QByteArray(5000, 'x')));
    // The tool runs inside src and packs ".", so names are stored relative to that folder
    // ("Ordner/sub/deep.dat") and not with the path of the temporary folder.
    const TRun r =
        RunTool("zip", {"-r", "-q", "-P", FrameworkArchivePassword(), P("info.zip"), "."}, src);
    ASSERT_EQ(r.exitCode, 0) << r.out.constData();

    EXPECT_TRUE(IsZipFile(P("info.zip")));
    // The name is asked for with a backslash while the archive stores "/": the lookup has to treat
    // both as the same separator and decode the umlauts.
    EXPECT_EQ(Text(UnzipFileEntryToStream(P("info.zip"), QString::fromUtf8("Ordner\\Größe.txt"),
                                          nullptr)),
              "umlaut");
    EXPECT_EQ(Text(UnzipFileEntryToStream(P("info.zip"), "top.txt", nullptr)), "top");

    ASSERT_TRUE(UnzipArchiveToFolder(P("info.zip"), P("out"), nullptr, "", true));
    EXPECT_EQ(ReadTestFile(P(QString::fromUtf8("out/Ordner/Größe.txt"))), "umlaut");
    EXPECT_EQ(ReadTestFile(P("out/Ordner/sub/deep.dat")), QByteArray(5000, 'x'));
    // DOS entry times count in steps of two seconds, so a file written at second 13 may come back
    // as 12 or 14; hence the tolerance.
    EXPECT_LE(std::abs(QFileInfo(P("out/Ordner/sub/deep.dat"))
                           .lastModified()
                           .secsTo(QFileInfo(src + "/Ordner/sub/deep.dat").lastModified())),
              2);  // the entry's time is kept

    // Without restored paths every file lands in the output folder itself.
    ASSERT_TRUE(UnzipArchiveToFolder(P("info.zip"), P("flat"), nullptr, "*.dat", false));
    EXPECT_EQ(QDir(P("flat")).entryList(QDir::Files), QStringList{"deep.dat"});
}

// Takes the opposite direction: the framework writes, and foreign tools have to accept the
// checksums, the folder names and the encryption.
TEST_F(ZipTest, OurArchivesPassInfoZipAnd7z) {
    ASSERT_TRUE(WriteTestFile(P("in/a.txt"), "alpha"));
    ASSERT_TRUE(WriteTestFile(P(QString::fromUtf8("in/sub/Übung.txt")), QByteArray(20000, 'u')));
    TStringList files;
    files.Add(P("in/a.txt"));
    // A relative mask is resolved against the root folder passed below (P("in")), whereas the
    // entry before it is a full path. Both forms may stand in one list.
    files.Add("sub/*.txt");
    QString error;
    // usePassword is on but no password is passed; the tools below open the result with the
    // framework password, which is therefore the fallback.
    ASSERT_TRUE(CreateZipFromLists(P("ours.zip"), {P("in")}, {&files}, true, nullptr, error, true,
                                   nullptr, QString()))
        << error.toStdString();

    const QString pw = FrameworkArchivePassword();
    const TRun t = RunTool("unzip", {"-t", "-P", pw, P("ours.zip")});
    EXPECT_EQ(t.exitCode, 0) << t.out.constData();
    // The test listing names each entry, so "sub/" in it shows that the file found by the mask
    // kept its folder.
    EXPECT_TRUE(t.out.contains("sub/"));
    EXPECT_EQ(RunTool("unzip", {"-p", "-P", pw, P("ours.zip"), "a.txt"}).out, "alpha");
    // Encrypted: without the password Info-ZIP cannot read it.
    EXPECT_NE(RunTool("unzip", {"-p", "-P", "wrong", P("ours.zip"), "a.txt"}).out, "alpha");
    // A developer machine without 7z skips this check, but on the build server a missing 7z counts
    // as a failure, so the check cannot vanish unnoticed.
    if (!QStandardPaths::findExecutable("7z").isEmpty()) {
        // 7z expects the password attached to its switch as one argument, unlike Info-ZIP, which
        // takes it as a separate argument after "-P".
        const TRun s = RunTool("7z", {"t", "-p" + pw, P("ours.zip")});
        EXPECT_EQ(s.exitCode, 0) << s.out.constData();
    } else if (OnCi()) {
        ADD_FAILURE() << "7z is not installed (tools/deps.sh installs it)";
    }
}

// The free routines keep the archive they read last open: a saved archive is read anew, and
// names in another case, bare file names and masks are still found.
TEST_F(ZipTest, FreeRoutinesFollowTheArchiveOnDisk) {
    // Called twice on the same path. The first call creates the archive; in the second the writer
    // opens it, and the entries of the same name are replaced, which is the default store option.
    // The password is set after the adds because it is applied when DoZip saves.
    const auto save = [&](const QByteArray& first, const QByteArray& second) {
        TQuorAbbreviaZip w;
        w.SetFileName(P("kept.zip"));
        TMemoryStream a(first), b(second);
        w.AddFileFromStream("dir/Entry.txt", a);
        w.AddFileFromStream("top.dat", b);
        w.SetPassword(FrameworkArchivePassword().toLatin1());
        w.DoZip();
    };
    save("one", "first");
    struct TCase {
        const char* name;
        const char* expected;
    };
    for (const TCase& c :
         {TCase{"dir/Entry.txt", "one"}, TCase{"DIR\\entry.TXT", "one"}, TCase{"entry.txt", "one"},
          TCase{"*.dat", "first"}, TCase{"dir/missing.txt", "<null>"}})
        EXPECT_EQ(Text(UnzipFileEntryToStream(P("kept.zip"), c.name, nullptr)), c.expected)
            << c.name;
    // Saved again with bytes of the same length, at once: the new entries are read.
    save("two", "again");
    // "one" and "two" are both three bytes and "first" and "again" both five, saved moments apart.
    // A kept reader that noticed changes by entry size, or by a time in whole seconds, could still
    // answer with the old bytes.
    EXPECT_EQ(Text(UnzipFileEntryToStream(P("kept.zip"), "dir/Entry.txt", nullptr)), "two");
    TMemoryStream into;
    EXPECT_TRUE(UnzipEntryIntoStream(P("kept.zip"), "top.dat", nullptr, &into));
    EXPECT_EQ(into.Bytes(), "again");
    // On POSIX an open file stays readable after it is removed, so a kept reader has to check the
    // path again rather than answer from its handle.
    QFile::remove(P("kept.zip"));
    EXPECT_EQ(UnzipFileEntryToStream(P("kept.zip"), "dir/Entry.txt", nullptr), nullptr);
    TMemoryStream none;
    // The two routines differ for an archive that is gone: the one that returns a stream answers
    // null, the one that fills a caller's stream throws.
    EXPECT_THROW(UnzipEntryIntoStream(P("kept.zip"), "top.dat", nullptr, &none), EQuorZipError);
}

TEST_F(ZipTest, WrongPasswordMissingAndEmptyAnswerNull) {
    TQuorAbbreviaZip w;
    w.SetFileName(P("a.zip"));
    TMemoryStream data(QByteArray("payload"));
    w.AddFileFromStream("entry.txt", data);
    TMemoryStream empty;
    w.AddFileFromStream("empty.txt", empty);
    // Set after both adds, yet "wrong" is refused below: the password holds for the whole save,
    // not just for entries added later.
    w.SetPassword("secret");
    w.DoZip();

    TQuorAbbreviaUnZip r;
    r.SetFileName(P("a.zip"));
    r.SetUsePassword("wrong");
    EXPECT_EQ(r.DoUnZipToStream("entry.txt"), nullptr);
    TMemoryStream target(QByteArray("keep"));
    // Position 4 is the end of "keep". A failed read must leave both the bytes and this position
    // alone, as the successful append further down depends on it.
    target.SetPosition(4);
    EXPECT_FALSE(r.DoUnZipToStream("entry.txt", &target));
    EXPECT_EQ(target.Bytes(), "keep");
    // About one wrong password in 256 passes the encryption's header check and fails only in
    // the inflation or the checksum: so many that some of them surely do, all answer null.
    for (int i = 0; i < 3000; ++i) {
        // With 3000 tries at 1 in 256, about 12 wrong passwords are expected to pass the header
        // check, and the chance that none does is below 1 in 100,000. The cases that fail late are
        // therefore covered on practically every run.
        r.SetUsePassword(QStringLiteral("wrong") + QString::number(i));
        ASSERT_EQ(r.DoUnZipToStream("entry.txt"), nullptr) << i;
    }
    // Goes from a wrong password to the right one on the same open reader: no reopening is needed,
    // and the earlier failures leave nothing behind that spoils the next read.
    r.SetUsePassword("wrong");
    r.SetUsePassword("secret");
    EXPECT_EQ(Text(r.DoUnZipToStream("ENTRY.TXT")), "payload");
    EXPECT_EQ(r.DoUnZipToStream("missing.txt"), nullptr);
    // Null does not mean failure alone: an entry without bytes answers null even with the right
    // password, just like the missing one above.
    EXPECT_EQ(r.DoUnZipToStream("empty.txt"), nullptr);
    // Appends at the stream's position, which is not reset.
    EXPECT_TRUE(r.DoUnZipToStream("entry.txt", &target));
    // Four bytes of "keep" plus seven of "payload": the write began at position 4, where the
    // refused read had left the stream.
    EXPECT_EQ(target.Bytes(), "keeppayload");

    // The free routines use the framework password, which this archive does not have.
    EXPECT_EQ(UnzipFileEntryToStream(P("a.zip"), "entry.txt", nullptr), nullptr);
    ASSERT_TRUE(WriteTestFile(P("zero.zip"), ""));
    EXPECT_EQ(UnzipFileEntryToStream(P("zero.zip"), "entry.txt", nullptr), nullptr);
    // A file of zero bytes and a path without a file both answer null here, as the wrong password
    // does; callers of this routine cannot tell these cases apart.
    EXPECT_EQ(UnzipFileEntryToStream(P("absent.zip"), "entry.txt", nullptr), nullptr);
    TMemoryStream none;
    // Without a reader to fall back on, an empty stream and a null stream both mean that there is
    // no archive, which gives null rather than an exception.
    EXPECT_EQ(UnzipEntryToMemory("entry.txt", nullptr, &none, nullptr), nullptr);
    EXPECT_EQ(UnzipEntryToMemory("entry.txt", nullptr, nullptr, nullptr), nullptr);
    // Opening errors pass through this routine.
    ASSERT_TRUE(WriteTestFile(P("text.zip"), "not an archive at all"));
    TMemoryStream t2;
    EXPECT_THROW(UnzipEntryIntoStream(P("text.zip"), "x", nullptr, &t2), EQuorZipError);
    EXPECT_FALSE(IsZipFile(P("text.zip")));
    // Fewer than four bytes cannot hold the signature, so a short file is answered with false and
    // not with a read error.
    EXPECT_FALSE(IsZipFile(P("zero.zip")));
}

TEST_F(ZipTest, EntryLookupAndSizeCheck) {
    // The order of the entries matters: the lookups below return the first match in archive order.
    RawArchive(P("l.zip"), {{"first.bin", "1"}, {"dir/second.txt", "22"}, {"third.txt", "333"}});
    TQuorAbbreviaUnZip r;
    r.SetFileName(P("l.zip"));
    ASSERT_EQ(r.FilesList().size(), 3u);
    EXPECT_EQ(r.FilesList()[1]->FilePath, "dir/");
    EXPECT_EQ(r.FilesList()[1]->OnlyFileName(), "second.txt");
    EXPECT_TRUE(r.FilesList()[1]->FileSelected);
    // Masks are tried on the file-name part as well as on the whole name. "*.txt" gives "22"
    // because dir/second.txt stands before third.txt, and "second.txt" finds the entry although it
    // lies in a folder.
    struct {
        const char* mask;
        const char* content;
    } cases[] = {{"", "1"},  // an empty mask is "*.*": the first entry
                 {"*.txt", "22"},    {"second.txt", "22"}, {"DIR\\SECOND.TXT", "22"},
                 {"third.*", "333"}, {"t?ird.txt", "333"}, {"*.*", "1"}};
    for (const auto& c : cases) EXPECT_EQ(Text(r.DoUnZipToStream(c.mask)), c.content) << c.mask;
    // An entry that does not exist counts as matching whatever the size, so the check answers
    // false for nothing but a real difference: 2 against 3 bytes for dir/second.txt below.
    EXPECT_TRUE(r.DoesUncompressedSizeMatch("absent.txt", 99));
    EXPECT_TRUE(r.DoesUncompressedSizeMatch("DIR/second.txt", 2));
    EXPECT_FALSE(r.DoesUncompressedSizeMatch("dir/second.txt", 3));
    TStringList names;
    QString error;
    r.GetEntryNames(names, error);
    EXPECT_EQ(names.ToQStringList(), (QStringList{"first.bin", "dir/second.txt", "third.txt"}));
    // "*.*" matches names without a dot, as on Windows.
    EXPECT_TRUE(MatchesZipMask("README", "*.*"));
    EXPECT_FALSE(MatchesZipMask("README", "*.txt"));
}

// The names cover parent steps with either separator, a parent step after a folder, an absolute
// path, a drive letter and a path through a link. The single ordinary entry stands last, so it
// shows that extraction goes on after the refusals.
TEST_F(ZipTest, UnsafeEntriesAreRefusedAndTheRestExtracted) {
    RawArchive(P("evil.zip"), {{"../up.txt", "x"},
                               {"/abs.txt", "x"},
                               {"..\\back.txt", "x"},
                               {"a/../../twice.txt", "x"},
                               {"C:/drive.txt", "x"},
                               {"link/through.txt", "x"},
                               {"good/ok.txt", "fine"}});
    const QString out = P("deep/out");
    QDir().mkpath(out);
    QDir().mkpath(P("outside"));
    // The output folder already holds a link that points outside it. "link/through.txt" looks
    // harmless as a name, so the check has to follow what is on the disk and not just the text of
    // the path.
    ASSERT_TRUE(QFile::link(P("outside"), out + "/link"));

    TQuorAbbreviaUnZip r;
    r.SetFileName(P("evil.zip"));
    r.SetOutputDir(out);
    // The exception comes after the loop over the entries, not at the first refusal, which is why
    // good/ok.txt can be read afterwards.
    EXPECT_THROW(r.DoUnZip(), EQuorZipUnsafeEntry);
    // Refused names are reported as stored, with their original separators and in archive order.
    EXPECT_EQ(r.RefusedEntries(),
              (QStringList{"../up.txt", "/abs.txt", "..\\back.txt", "a/../../twice.txt",
                           "C:/drive.txt", "link/through.txt"}));
    EXPECT_EQ(ReadTestFile(out + "/good/ok.txt"), "fine");
    EXPECT_TRUE(QDir(P("outside")).isEmpty());
    // "../up.txt" seen from deep/out would be deep/up.txt, so this is the place where the first
    // entry would have landed.
    EXPECT_FALSE(QFileInfo::exists(P("deep/up.txt")));
    EXPECT_FALSE(QFileInfo::exists("/abs.txt"));
    // The free routine reports the same archive as false instead of throwing.
    EXPECT_FALSE(UnzipArchiveToFolder(P("evil.zip"), out, nullptr, "", true));

    // A stored link is refused too.
    QDir().mkpath(P("ln"));
    ASSERT_TRUE(QFile::link("/etc/passwd", P("ln/pw")));
    // With -y the tool stores the link itself, not the contents of the file it points to.
    ASSERT_EQ(RunTool("zip", {"-q", "-y", P("links.zip"), "pw"}, P("ln")).exitCode, 0);
    TQuorAbbreviaUnZip l;
    l.SetFileName(P("links.zip"));
    l.SetOutputDir(P("lout"));
    EXPECT_THROW(l.DoUnZip(), EQuorZipUnsafeEntry);
    EXPECT_FALSE(QFileInfo::exists(P("lout/pw")));
}

// Patches the uncompressed size of the only entry in both headers.
void ShrinkDeclaredSize(const QString& path, uint32_t size) {
    QByteArray b = ReadTestFile(path);
    // Finds the central directory by its signature and takes the first hit, so the entry's data
    // must not contain these four bytes.
    const qsizetype central = b.indexOf("PK\x01\x02");
    ASSERT_GT(central, 0);
    // The uncompressed size stands at offset 22 of the local header, which begins at byte 0 here,
    // and at offset 24 of the central record. Both are little-endian, as is the host the value is
    // copied from. Patching one alone would leave the headers in disagreement.
    memcpy(b.data() + 22, &size, 4);
    memcpy(b.data() + central + 24, &size, 4);
    ASSERT_TRUE(WriteTestFile(path, b));
}

TEST_F(ZipTest, ExtractionIsCappedAtDeclaredSizeAndGlobalLimit) {
    // One MiB of zeros deflates to very little; the headers are then made to claim 100 bytes.
    RawArchive(P("bomb.zip"), {{"zeros.bin", QByteArray(1 << 20, '\0')}});
    ShrinkDeclaredSize(P("bomb.zip"), 100);
    TQuorAbbreviaUnZip r;
    r.SetFileName(P("bomb.zip"));
    // The listing repeats what the header declares; the difference shows up when the entry is
    // inflated, so extraction is where the limit must hold.
    EXPECT_EQ(r.FilesList()[0]->UncompressedSize, 100);
    EXPECT_THROW(r.DoUnZipToStream("zeros.bin"), EQuorZipError);
    r.SetOutputDir(P("out"));
    EXPECT_THROW(r.DoUnZip(), EQuorZipError);
    EXPECT_FALSE(QFileInfo::exists(P("out/zeros.bin")));  // no half-written file

    RawArchive(P("big.zip"), {{"big.bin", QByteArray(4096, 'b')}});
    // The limit is shared by the whole process, so it is put back below. The check in between is
    // an EXPECT, which does not leave the test, so the limit is restored even if that check fails.
    const int64_t saved = ZipExtractionLimit();
    SetZipExtractionLimit(1000);
    // 4096 bytes against a limit of 1000: the free routine turns the refusal into null, where the
    // reader itself throws. The same entry reads again once the old limit is back.
    EXPECT_EQ(UnzipFileEntryToStream(P("big.zip"), "big.bin", nullptr), nullptr);
    SetZipExtractionLimit(saved);
    EXPECT_NE(UnzipFileEntryToStream(P("big.zip"), "big.bin", nullptr), nullptr);
}

TEST_F(ZipTest, CreateZipFromListsSkipsExcludedSuffixes) {
    // "name.bak.txt" holds the excluded text in the middle and has to stay; "DROP2.BAK" has it at
    // the end in capitals and has to go.
    for (const char* n : {"keep.txt", "drop.bak", "DROP2.BAK", "name.bak.txt"})
        ASSERT_TRUE(WriteTestFile(P(QString("f/") + n), n));
    TStringList files, exclusions;
    for (const char* n : {"keep.txt", "drop.bak", "DROP2.BAK", "name.bak.txt"})
        files.Add(P(QString("f/") + n));
    exclusions.Add(".bak");
    QString error;
    // No root folder is given and the files are full paths, so each is stored under its bare file
    // name.
    ASSERT_TRUE(CreateZipFromLists(P("x.zip"), {QString()}, {&files}, false, nullptr, error, false,
                                   &exclusions, QString()));
    TQuorAbbreviaUnZip r;
    r.SetFileName(P("x.zip"));
    TStringList names;
    r.GetEntryNames(names, error);
    EXPECT_EQ(names.ToQStringList(), (QStringList{"keep.txt", "name.bak.txt"}));

    // Mismatched lists are reported; a handler that returns makes the build fail cleanly.
    {
        // While this object lives, the error report is collected and the routine goes on to return
        // false. Outside the block the same call ends in TFatalException. Two root folders against
        // one file list is the mismatch.
        TErrorReports reports;
        EXPECT_FALSE(CreateZipFromLists(P("y.zip"), {"a", "b"}, {&files}, false, nullptr, error,
                                        false, nullptr, QString()));
        EXPECT_EQ(reports.Count(), 1);
    }
    EXPECT_THROW(CreateZipFromLists(P("y.zip"), {"a", "b"}, {&files}, false, nullptr, error, false,
                                    nullptr, QString()),
                 TFatalException);
    EXPECT_FALSE(QFileInfo::exists(P("y.zip")));
}

// The check byte of an encrypted entry follows the entry's time, also a time set for the
// entries (a fixed time keeps generated archives the same on every run).
TEST_F(ZipTest, EncryptedEntryWithAFixedTimeReadsWithThePasswordKnown) {
    // This time is shared by all writers in the process. The old value is kept and put back after
    // the save, otherwise later tests would store entries with the fixed time.
    const int64_t old = ZipStreamEntryTime.exchange(
        QDateTime(QDate(2026, 1, 5), QTime(9, 0), Qt::UTC).toSecsSinceEpoch());
    TMemoryStream archive;
    {
        TQuorAbbreviaZip w;
        // The writer works on the caller's stream, which is declared outside the block because the
        // reader needs it after the writer is gone.
        w.SetFileStream(&archive);
        w.SetPassword(FrameworkArchivePassword().toLatin1());
        TMemoryStream a(QByteArray(5000, 'x'));
        w.AddFileFromStream("a.txt", a);
        w.DoZip();
    }
    ZipStreamEntryTime = old;
    TQuorAbbreviaUnZip r;
    r.LoadFromStream(&archive, "mem.zip");
    r.SetUsePassword(FrameworkArchivePassword());
    // With the password declared as known, a check byte that does not fit raises instead of
    // answering null, so a writer that derived it from another time than the stored one would show
    // up as an exception.
    r.SetPasswordKnown(true);
    const auto contents = r.DoUnZipToStream("a.txt");
    ASSERT_TRUE(contents);
    EXPECT_EQ(contents->Bytes(), QByteArray(5000, 'x'));
}

TEST_F(ZipTest, WriterOnStreamAndRemoval) {
    TMemoryStream archive;
    TQuorAbbreviaZip w;
    w.SetFileStream(&archive);
    TMemoryStream a(QByteArray("A")), b(QByteArray("BB"));
    // Given with a backslash, stored with "/": the list below shows "dir/a.txt".
    w.AddFileFromStream("dir\\a.txt", a);
    w.AddFileFromStream("b.txt", b);
    // The list includes entries that are still waiting for DoZip.
    EXPECT_EQ(w.FilesList().size(), 2u);
    EXPECT_EQ(w.FilesList()[0]->FileName, "dir/a.txt");
    EXPECT_EQ(w.FilesList()[0]->FileAge, 0);  // waiting to be added
    w.SetPassword(FrameworkArchivePassword().toLatin1());
    w.DoZip();
    EXPECT_TRUE(IsZipStream(archive));
    EXPECT_NE(w.FilesList()[0]->FileAge, 0);
    // With no reader passed, the routine opens the stream itself and uses the framework password,
    // which is why that password was set above.
    EXPECT_EQ(Text(UnzipEntryToMemory("b.txt", nullptr, &archive, nullptr)), "BB");

    // The writer stays usable after a save. This removal takes effect with the next DoZip, and the
    // list is then rebuilt.
    w.RemoveFile("b.txt");
    w.DoZip();
    ASSERT_EQ(w.FilesList().size(), 1u);
    TQuorAbbreviaUnZip r;
    r.LoadFromStream(&archive, "mem.zip");
    r.SetUsePassword(FrameworkArchivePassword());
    // Here the stream is null and the reader is given instead: the routine reads through it with
    // the password the reader already has.
    EXPECT_EQ(Text(UnzipEntryToMemory("a.txt", nullptr, nullptr, &r)), "A");

    // Unlike RemoveFile, this needs no DoZip: the second reader below finds the stream already
    // without entries.
    w.RemoveAllFiles();
    EXPECT_TRUE(w.FilesList().empty());
    TQuorAbbreviaUnZip r2;
    r2.LoadFromStream(&archive, "mem.zip");
    EXPECT_TRUE(r2.FilesList().empty());

    // IsZipStream leaves the position where it was.
    archive.SetPosition(7);
    IsZipStream(archive);
    EXPECT_EQ(archive.Position(), 7);
}

TEST_F(ZipTest, ReaderDeletesEntriesAndBufferedReaderReads) {
    RawArchive(P("d.zip"), {{"a.txt", "a"}, {"b.log", "b"}, {"c.txt", "c"}});
    TQuorAbbreviaUnZip r;
    r.SetFileName(P("d.zip"));
    // Removes a.txt and c.txt and rewrites the file at once. The second reader opens the path anew
    // and also sees one entry, so the deletion reached the disk and not just the list in memory.
    r.DeleteFile("*.txt");
    ASSERT_EQ(r.FilesList().size(), 1u);
    TQuorAbbreviaUnZipBuffered b;
    b.SetFileName(P("d.zip"));
    ASSERT_EQ(b.FilesList().size(), 1u);
    EXPECT_EQ(Text(b.DoUnZipToStream("b.log")), "b");
}

TEST_F(ZipTest, WriterMaskAndStoreOptionRules) {
    TQuorAbbreviaZip w;
    // A new writer starts with 1 + 2 + 8 = 11, that is, everything but recursion.
    EXPECT_EQ(w.StoreOptions(),
              unsigned(TQuorAbbreviaZip::soStripDrive | TQuorAbbreviaZip::soRemoveDots |
                       TQuorAbbreviaZip::soReplace));
    // Turning recursion off clears all options, the replace option included, and not just
    // soRecurse. Code that needs replacement must not call this setter.
    w.SetRecursive(false);
    EXPECT_EQ(w.StoreOptions(), 0u);
    w.SetMask("");
    w.SetMask("*.txt");
    EXPECT_EQ(w.Mask(), "");  // once empty, the mask stays empty
    TQuorAbbreviaUnZip r;
    // The reader treats this differently from the writer: an empty mask becomes "*.*".
    r.SetMask("");
    EXPECT_EQ(r.Mask(), "*.*");

    // Recursive adds keep the folders below the base folder.
    ASSERT_TRUE(WriteTestFile(P("t/x.txt"), "x"));
    ASSERT_TRUE(WriteTestFile(P("t/s/y.txt"), "y"));
    ASSERT_TRUE(WriteTestFile(P("t/s/z.log"), "z"));
    TQuorAbbreviaZip rec;
    rec.SetFileName(P("rec.zip"));
    rec.SetRecursive(true);
    rec.SetBaseDir(P("t"));
    rec.AddFile("*.txt");
    rec.DoZip();
    QStringList names;
    for (const auto& f : rec.FilesList()) names << f->FileName;
    EXPECT_EQ(names, (QStringList{"x.txt", "s/y.txt"}));

    // A file that cannot be read raises while RaiseAddFileError is on.
    TQuorAbbreviaZip bad;
    bad.SetFileName(P("bad.zip"));
    ASSERT_TRUE(WriteTestFile(P("t/locked.txt"), "l"));
    QFile::setPermissions(P("t/locked.txt"), QFileDevice::Permissions());
    // An account with full rights, such as root, reads the file despite the missing permissions;
    // the failure cannot be provoked there, so the block is skipped.
    if (!QFile(P("t/locked.txt")).open(QIODevice::ReadOnly)) {
        try {
            bad.AddFile(P("t/locked.txt"));
            ADD_FAILURE() << "no exception";
        } catch (const Exception& e) {
            // Only the beginning is compared, because the code at the end comes from the system.
            EXPECT_TRUE(e.Message().startsWith(
                "Error adding file: locked.txt ErrorClass: ecFileOpenError ErrorCode: "))
                << e.Message().toStdString();
        }
        // With the flag off the same failure is passed over and the call returns normally.
        bad.SetRaiseAddFileError(false);
        EXPECT_NO_THROW(bad.AddFile(P("t/locked.txt")));
    }
}

// Records what a progress bar would be told. The start value -1 tells "never set" from a real
// maximum.
struct TFakeBar : IZipProgressBar {
    int max = -1;
    std::vector<int> positions;
    void SetMax(int value) override { max = value; }
    void SetPosition(int value) override { positions.push_back(value); }
};

TEST_F(ZipTest, ProgressReachesTheBarAndTheEvents) {
    TFakeBar bar;
    TQuorAbbreviaZip w;
    w.SetFileName(P("p.zip"));
    w.SetProgressBar(&bar);
    // Attaching the bar sets its range and zero position at once, before there is any work.
    EXPECT_EQ(bar.max, 100);
    ASSERT_EQ(bar.positions, std::vector<int>{0});
    int maxEvents = 0, progressEvents = 0;
    // The handlers are attached after the bar, so the single maximum event counted below stems
    // from the adds or the save, not from SetProgressBar.
    w.OnProgressMaxChanged = [&](TObject* sender) {
        EXPECT_EQ(sender, &w);
        ++maxEvents;
    };
    w.OnProgressChanged = [&](TObject*) { ++progressEvents; };
    for (int i = 0; i < 20; ++i) {
        TMemoryStream s(QByteArray(10000, char('a' + i)));
        w.AddFileFromStream(QString("e%1.txt").arg(i), s);
    }
    w.DoZip();
    EXPECT_EQ(maxEvents, 1);
    EXPECT_EQ(w.ProgressMax(), 100);
    EXPECT_GT(progressEvents, 0);
    EXPECT_EQ(w.Progress(), 100);
    EXPECT_EQ(bar.positions.back(), 100);

    TFakeBar readBar;
    TQuorAbbreviaUnZip r;
    r.SetFileName(P("p.zip"));
    r.SetProgressBar(&readBar);
    r.SetOutputDir(P("pout"));
    r.DoUnZip();
    EXPECT_EQ(r.Progress(), 100);
    // Twenty entries give twenty positions in total, so the reader moves the bar per entry and not
    // per block of bytes.
    EXPECT_EQ(readBar.positions.size(), 20u);
}

}  // namespace

namespace {

// The expected contents of a split archive, kept in the order in which they are added, so that
// they can be compared entry by entry or as one run of bytes.
struct TSpanFixture {
    std::vector<std::pair<QString, QByteArray>> entries;
    QByteArray all;  // the entries' bytes in order, as "unzip -p" prints them
};

// About 30 MB: random entries (stored nearly as they are) and compressible text. Every entry
// is below 1 MB: Info-ZIP's "zip -s 0" loses data of entries that span more than two parts.
TSpanFixture SpanEntries() {
    TSpanFixture f;
    // A fixed seed gives the same bytes on every run. The tests below depend on that, since they
    // expect certain entries in certain parts.
    uint32_t seed = 12345;
    for (int i = 0; i < 40; ++i) {
        QByteArray b;
        // Every fourth entry is text, 10 of the 40. The largest random one is number 38 with
        // 940000 + 38000 = 978000 bytes.
        if (i % 4 == 3) {
            for (int k = 0; b.size() < 600000; ++k) b += QByteArray::number(k * i) + ' ';
        } else {
            b.resize(940000 + i * 1000);
            // The multiplication wraps around at 32 bits, which is defined for unsigned numbers.
            // Bits 16 to 23 are taken because the lowest bits of such a generator repeat after a
            // few steps and would compress.
            for (char& c : b) c = char((seed = seed * 1103515245 + 12345) >> 16);
        }
        // Entry 4 becomes "dir1/e4.bin", as 4 % 3 is 1; a test below asks for that name literally.
        f.entries.emplace_back(QStringLiteral("dir%1/e%2.bin").arg(i % 3).arg(i), b);
        f.all += b;
    }
    return f;
}

void WriteSpanned(const QString& path, const TSpanFixture& f, const QByteArray& password,
                  const QString& log = QString()) {
    TQuorAbbreviaZip w;
    w.SetFileName(path);
    // Parts of 1 MiB, the same size as "-s 1m" in the Info-ZIP call below.
    w.SetSplitSize(1024 * 1024);
    if (!log.isEmpty()) w.SetLogFilePath(log);
    for (const auto& [name, bytes] : f.entries) {
        TMemoryStream s(bytes);
        w.AddFileFromStream(name, s);
    }
    if (!password.isEmpty()) w.SetPassword(password);
    w.DoZip();
}

// Opens the archive by its last part (the .zip) and compares each entry in full. A failed ASSERT
// ends this helper but not the test that called it.
void ExpectAllEntries(const QString& archive, const TSpanFixture& f, const QString& password) {
    TQuorAbbreviaUnZipBuffered r;
    r.SetFileName(archive);
    r.SetUsePassword(password);
    ASSERT_EQ(r.FilesList().size(), f.entries.size());
    for (const auto& [name, bytes] : f.entries) {
        auto s = r.DoUnZipToStream(name);
        ASSERT_TRUE(s) << name.toStdString();
        // Compared inside EXPECT_TRUE so that a difference does not print about a megabyte of
        // bytes.
        EXPECT_TRUE(s->Bytes() == bytes) << name.toStdString();
    }
}

}  // namespace

TEST_F(ZipTest, SpannedArchivesPassInfoZipBothWays) {
    const TSpanFixture f = SpanEntries();
    for (const QString& pw : {FrameworkArchivePassword(), QString()}) {
        SCOPED_TRACE(pw.toStdString());
        const QString dir = P(pw.isEmpty() ? "plain" : "locked");
        QDir().mkpath(dir);
        const QString parts = dir + "/parts.zip";
        WriteSpanned(parts, f, pw.toLatin1());
        const QStringList files = QDir(dir).entryList(QDir::Files, QDir::Name);
        // The 30 random entries alone hold 28,770,000 bytes; divided by 1,048,576 that is 27.4, so
        // at least 28 files are needed even if the text took no room.
        ASSERT_GE(files.size(), 28) << files.join(' ').toStdString();
        // In name order a digit comes before a letter, so the numbered parts precede "parts.zip".
        EXPECT_EQ(files.first(), "parts.z01");
        EXPECT_EQ(files.last(), "parts.zip");
        for (const QString& name : files) EXPECT_LE(QFileInfo(dir + '/' + name).size(), 1 << 20);
        // A split archive opens with this signature in its first part, ahead of the first entry's
        // own header.
        EXPECT_EQ(ReadTestFile(dir + "/parts.z01").left(4), QByteArray("PK\x07\x08", 4));

        // A split size of 0 makes the tool join the parts into one ordinary archive, which unzip
        // can then test.
        const TRun join = RunTool("zip", {"-s", "0", parts, "--out", dir + "/whole.zip"});
        ASSERT_EQ(join.exitCode, 0) << join.out.constData();
        QStringList test{"-t"}, print{"-p"};
        if (!pw.isEmpty()) test << "-P" << pw, print << "-P" << pw;
        const TRun t = RunTool("unzip", test + QStringList{dir + "/whole.zip"});
        EXPECT_EQ(t.exitCode, 0) << t.out.right(2000).constData();
        // Started directly and not through RunTool, as that would mix warnings into the output;
        // here the bytes have to equal the joined contents exactly.
        QProcess p;
        p.start("unzip", print + QStringList{dir + "/whole.zip"});
        p.waitForFinished(60000);
        EXPECT_TRUE(p.readAllStandardOutput() == f.all);

        ExpectAllEntries(parts, f, pw);
        if (!pw.isEmpty()) {
            auto s = UnzipFileEntryToStream(parts, "dir1/e4.bin", nullptr);
            ASSERT_TRUE(s);
            EXPECT_TRUE(s->Bytes() == f.entries[4].second);
        }

        // Info-ZIP's own split archive reads back through ours.
        const QString src = dir + "/src";
        for (const auto& [name, bytes] : f.entries)
            ASSERT_TRUE(WriteTestFile(src + '/' + name, bytes));
        // -D leaves out entries for the folders themselves. Without it the archive would list more
        // entries than the fixture, and the count check in ExpectAllEntries would fail.
        QStringList zipArgs{"-q", "-r", "-D", "-s", "1m"};
        if (!pw.isEmpty()) zipArgs << "-P" << pw;
        const TRun z = RunTool("zip", zipArgs + QStringList{dir + "/info.zip", "."}, src);
        ASSERT_EQ(z.exitCode, 0) << z.out.constData();
        // Proves that the tool really split the archive, so that the read below crosses parts.
        ASSERT_TRUE(QFile::exists(dir + "/info.z02"));
        ExpectAllEntries(dir + "/info.zip", f, pw);
    }
}

TEST_F(ZipTest, SpannedArchiveWithAPartMissingOrCutShortExtractsNothing) {
    TSpanFixture f = SpanEntries();
    // Eight entries are enough: the six random ones hold 5,658,000 bytes, about 5.4 parts, so
    // s.z03 lies in the middle of the set.
    f.entries.resize(8);
    WriteSpanned(P("s.zip"), f, FrameworkArchivePassword().toLatin1());
    ASSERT_TRUE(QFile::exists(P("s.z04")));
    const QByteArray third = ReadTestFile(P("s.z03"));
    // Opening must already fail and name the part concerned. The free routines answer false or
    // null for the same archive, and the output folder stays empty.
    const auto expectFailure = [&](const char* part) {
        TQuorAbbreviaUnZip r;
        try {
            r.SetFileName(P("s.zip"));
            ADD_FAILURE() << "opened";
        } catch (const EQuorZipError& e) {
            EXPECT_TRUE(e.Message().contains(P(part))) << e.Message().toStdString();
        }
        EXPECT_FALSE(UnzipArchiveToFolder(P("s.zip"), P("out"), nullptr, "", true));
        EXPECT_TRUE(
            QDir(P("out")).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
        EXPECT_EQ(UnzipFileEntryToStream(P("s.zip"), f.entries[0].first, nullptr), nullptr);
    };
    QFile::remove(P("s.z03"));
    expectFailure("s.z03");
    // The part exists this time but is 5000 bytes short, so checking for the file alone would not
    // be enough.
    ASSERT_TRUE(WriteTestFile(P("s.z03"), third.left(third.size() - 5000)));
    expectFailure("s.z03");
    ASSERT_TRUE(WriteTestFile(P("s.z03"), third));
    // With the part restored everything reads again: nothing else was damaged, and the failed
    // attempts changed nothing on disk.
    ExpectAllEntries(P("s.zip"), f, FrameworkArchivePassword());
}

TEST_F(ZipTest, SpannedArchiveEntriesAreReadFromTheirOwnParts) {
    TSpanFixture f = SpanEntries();
    f.entries.resize(8);
    WriteSpanned(P("s.zip"), f, QByteArray());
    ASSERT_TRUE(QFile::exists(P("s.z05")));
    TQuorAbbreviaUnZip r;
    r.SetFileName(P("s.zip"));
    // The reader holds the directory, not the parts' bytes: an entry of later parts still
    // reads once the first part is gone, one of the first part no longer does.
    ASSERT_TRUE(QFile::remove(P("s.z01")));
    // At least 4,712,000 bytes precede entry 6 (the random entries 0, 1, 2, 4 and 5), which is
    // more than four parts of 1 MiB. It therefore begins in the fifth part or later and does not
    // need s.z01.
    auto late = r.DoUnZipToStream(f.entries[6].first);
    ASSERT_TRUE(late);
    EXPECT_TRUE(late->Bytes() == f.entries[6].second);
    // Null, an exception or other bytes are all accepted for the lost entry; the test fails just
    // when the right contents come back, as they would if the reader had kept the parts in memory.
    bool firstRead = false;
    try {
        auto s = r.DoUnZipToStream(f.entries[0].first);
        firstRead = s && s->Bytes() == f.entries[0].second;
    } catch (const std::exception&) {
    }
    EXPECT_FALSE(firstRead);
}

TEST_F(ZipTest, LogFileNamesEachEntryOnceAndNoPassword) {
    ASSERT_TRUE(WriteTestFile(P("in/a.txt"), "alpha"));
    ASSERT_TRUE(WriteTestFile(P("in/b.txt"), "beta"));
    {
        TQuorAbbreviaZip w;
        w.SetFileName(P("logged.zip"));
        w.SetLogFilePath(P("zip.log"));
        w.SetRecursive(true);  // drops the replace option: adding a.txt twice is refused
        // Otherwise the refused second a.txt would throw and the test would end there.
        w.SetRaiseAddFileError(false);
        w.AddFile(P("in/a.txt"));
        w.AddFile(P("in/b.txt"));
        w.AddFile(P("in/a.txt"));
        TMemoryStream s(QByteArray("gamma"));
        w.AddFileFromStream("c.txt", s);
        w.SetPassword("geheim-123");
        w.DoZip();
        w.DoZip();  // nothing new: nothing logged again
    }
    const QString log = QString::fromUtf8(ReadTestFile(P("zip.log")));
    const QStringList lines = log.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 4) << log.toStdString();
    QStringList actions;
    for (const QString& line : lines) {
        const QStringList cols = line.split('\t');
        ASSERT_EQ(cols.size(), 3) << line.toStdString();
        EXPECT_TRUE(QDateTime::fromString(cols[0], "yyyy-MM-dd hh:mm:ss").isValid());
        // The third column may carry more after the entry name, so just its first word is
        // compared.
        actions << cols[1] + ' ' + cols[2].section(' ', 0, 0);
    }
    // The refusal comes first although it was the third add: it is logged when AddFile is called,
    // while the added entries are logged when DoZip saves them.
    EXPECT_EQ(actions, (QStringList{"refused a.txt", "added a.txt", "added b.txt", "added c.txt"}));
    EXPECT_FALSE(log.contains("geheim"));
}

namespace {

// The entries of an archive as the framework's reader of a drawing archive reads them ("name=
// content" lines), or what went wrong.
QString ReadArchive(const QString& path, QStringList& entries) {
    entries.clear();
    // No file at all counts as an archive without entries and not as a fault: before the first
    // save that is the right state.
    if (!QFileInfo::exists(path)) return QString();
    try {
        // Declared before the reader, so it is destroyed after it; the reader uses the stream
        // without owning it.
        TBufferedFileStream stream(path, fmOpenRead | fmShareDenyNone);
        TQuorAbbreviaUnZip reader;
        reader.LoadFromStream(&stream, path);
        reader.SetUsePassword(QStringLiteral("pw"));
        reader.SetPasswordKnown(true);
        // Works for entries with contents: DoUnZipToStream answers null for an empty one, and the
        // result is used without a check. A damaged entry raises, because the password is declared
        // as known.
        for (const auto& info : reader.FilesList())
            entries << info->FileName + QLatin1Char('=') +
                           QString::fromLatin1(reader.DoUnZipToStream(info->FileName)->Bytes());
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
    // Sorted so that callers compare the contents and not the order in the archive.
    entries.sort();
    return QString();
}

}  // namespace

// Saves of an encrypted archive (a new one, entries added, one replaced, one removed) under a
// power cut at every point: the archive reads as after the last acknowledged save or a later
// one, never cut or empty.
TEST_F(ZipTest, APowerCutLeavesTheArchiveAsBeforeOrAfterASaveAndNeverEmpty) {
    const QString zip = P("ARTIKEL.QCZ");
    const struct {
        const char* add;
        const char* content;
        const char* remove;
    } saves[] = {{"Index.Xml", "<index/>", nullptr},
                 {"A.bin", "first drawing", nullptr},
                 {"Index.Xml", "<index two/>", nullptr},
                 {"B.bin", "second drawing", "A.bin"}};
    // states[n] is the archive after n saves, beginning with no archive at all. After the third
    // save it is "A.bin=first drawing" and "Index.Xml=<index two/>"; after the fourth, B.bin has
    // taken the place of A.bin.
    std::vector<QStringList> states{{}};
    TPowerCut cut(tmp.Path());
    for (const auto& s : saves) {
        TQuorAbbreviaZip zipper;
        zipper.SetFileName(zip);
        zipper.SetPassword("pw");
        TMemoryStream content{QByteArray(s.content)};
        zipper.AddFileFromStream(QString::fromLatin1(s.add), content);
        if (s.remove) zipper.RemoveFile(QString::fromLatin1(s.remove));
        zipper.DoZip();
        // Marks the save as finished from the caller's point of view; from here on a cut may no
        // longer lose it.
        cut.Acknowledge();
        // Drops the old line of the entry being written: the pattern keeps lines that do not begin
        // with "Index.Xml=", for example, so a replaced entry does not appear twice.
        QStringList next = states.back().filter(
            QRegularExpression(QStringLiteral("^(?!%1=)").arg(QString::fromLatin1(s.add))));
        if (s.remove)
            next = next.filter(QRegularExpression(QStringLiteral("^(?!%1=)").arg(s.remove)));
        next << QString::fromLatin1(s.add) + QLatin1Char('=') + QString::fromLatin1(s.content);
        next.sort();
        states.push_back(next);
    }
    TTestFolder disks;
    const QStringList faults = cut.ForEachCut(
        disks.File(QStringLiteral("disk")), [&](const QString& folder, int acknowledged) {
            QStringList entries;
            const QString fault = ReadArchive(folder + QStringLiteral("/ARTIKEL.QCZ"), entries);
            if (!fault.isEmpty()) return fault;
            // With two saves acknowledged, states 2, 3 and 4 are accepted and 0 and 1 are not: an
            // acknowledged save may not be lost, while one still under way may or may not be
            // there.
            if (std::find(states.begin() + acknowledged, states.end(), entries) == states.end())
                return QStringLiteral("reads [%1]").arg(entries.join(QLatin1String(", ")));
            return QString();
        });
    EXPECT_TRUE(faults.isEmpty()) << cut.Told(faults);
}

// What a save cut short leaves, an empty or cut file, is told as damaged: never read as an
// archive without entries.
TEST_F(ZipTest, AnEmptyOrCutArchiveIsToldAsDamaged) {
    const QString zip = P("D.QCZ");
    {
        TQuorAbbreviaZip zipper;
        zipper.SetFileName(zip);
        TMemoryStream content{QByteArray(5000, 'x')};
        zipper.AddFileFromStream(QStringLiteral("A.bin"), content);
        zipper.DoZip();
    }
    const QByteArray whole = ReadTestFile(zip);
    // A zip keeps its directory at the end, so the first half of a file has lost it; the zero-byte
    // file has nothing at all.
    for (const QByteArray& left : {QByteArray(), whole.left(whole.size() / 2)}) {
        SCOPED_TRACE(left.size());
        ASSERT_TRUE(WriteTestFile(zip, left));
        QStringList entries;
        EXPECT_FALSE(ReadArchive(zip, entries).isEmpty()) << entries.join(' ').toStdString();
        TQuorAbbreviaUnZip byName;
        // The error may come from opening or from listing; both calls stand in one block because
        // either is acceptable.
        EXPECT_THROW(
            {
                byName.SetFileName(zip);
                byName.FilesList();
            },
            EQuorZipError);
        TQuorAbbreviaZip writer;
        EXPECT_THROW(
            {
                writer.SetFileName(zip);
                TMemoryStream more{QByteArray("y")};
                writer.AddFileFromStream(QStringLiteral("B.bin"), more);
                writer.DoZip();
            },
            EQuorZipError);
        // The refused writer must not put a new archive holding B.bin alone over the damaged one;
        // the file keeps its bytes.
        EXPECT_EQ(ReadTestFile(zip), left);
    }
}

// An archive on a share that cannot be reached when a writer opens it is no new, empty one:
// saving that would put an archive of the new entries alone over it once the share answers.
// The writer is refused with the network code, and opened again it holds what it held.
TEST_F(ZipTest, AnArchiveOutOfReachIsNoNewOneToSaveOver) {
    // Time moves only when the test advances it, so the outage can be passed without real waiting.
    auto clock = std::make_shared<TManualClock>();
    TScopedWinClock scoped(clock);
    const QString zip = P("A.QCZ");
    SaveNamed(zip, {"a", "b"});
    TTestShare share(tmp.Path());
    share.SetLocksSeen(true);
    share.SetBusyWhileOpen(false);
    // The fault hits the question for the file's attributes, the step where a writer could mistake
    // "cannot be reached" for "does not exist".
    share.DropLink(ENOTCONN, 5, TWinFileOp::Attributes);
    {
        TQuorAbbreviaZip zipper;
        try {
            zipper.SetFileName(zip);
            ADD_FAILURE() << "opened an archive it could not reach";
        } catch (const EQuorZipError& e) {
            EXPECT_EQ(e.LastError(), WinErrorFromErrno(ENOTCONN));
            EXPECT_TRUE(e.Message().contains(zip)) << e.Message().toStdString();
        }
        // Moves past the 5 given to DropLink, so the share answers again while the refused writer
        // is still alive.
        clock->Advance(6);
        // The refused writer is used on regardless. Its entry "c" must not reach the archive, and
        // the final list of a, b and d shows that it did not.
        AddNamed(zipper, "c");
        zipper.DoZip();
    }
    clock->Advance(6);
    TQuorAbbreviaZip zipper;
    zipper.SetFileName(zip);
    AddNamed(zipper, "d");
    zipper.DoZip();
    QStringList entries;
    EXPECT_TRUE(ReadArchive(zip, entries).isEmpty());
    EXPECT_EQ(entries, (QStringList{"a=a", "b=b", "d=d"}));
}

// A save whose new archive cannot take the old one's place (the disk full at its flush, the link
// dropped at the rename) fails with the file layer's code and text naming the archive, and the
// old archive stays whole.
TEST_F(ZipTest, ASaveThatCannotReplaceTheArchiveFailsAndKeepsTheOld) {
    auto clock = std::make_shared<TManualClock>();
    TScopedWinClock scoped(clock);
    const QString zip = P("A.QCZ");
    SaveNamed(zip, {"a"});
    const QByteArray before = ReadTestFile(zip);
    for (const bool diskFull : {true, false}) {
        SCOPED_TRACE(diskFull ? "disk full" : "link dropped");
        const uint32_t code = diskFull ? ERROR_DISK_FULL : WinErrorFromErrno(ENOTCONN);
        // Built anew in each round, after the archive's bytes were read, so the first round's
        // share does not carry over into the second.
        TTestShare share(tmp.Path());
        share.SetLocksSeen(true);
        share.SetBusyWhileOpen(false);
        TQuorAbbreviaZip zipper;
        zipper.SetFileName(zip);
        AddNamed(zipper, "b");
        // The fault is set after the archive was opened and the entry added, so it strikes during
        // the save. The link stays down for an unlimited time, so that repeated attempts at the
        // rename cannot succeed.
        if (diskFull)
            FailWinFileOperation(1, code, TWinFileOp::Flush);
        else
            share.DropLink(ENOTCONN, std::numeric_limits<double>::infinity(), TWinFileOp::Rename);
        try {
            zipper.DoZip();
            ADD_FAILURE() << "saved what did not replace the archive";
        } catch (const EQuorZipError& e) {
            EXPECT_EQ(e.LastError(), code);
            EXPECT_TRUE(e.Message().contains(SysErrorMessageOnPath(code, zip)))
                << e.Message().toStdString();
        }
        // Removes a fault that was not used up before the folder is examined.
        ClearWinFileFaults();
        EXPECT_EQ(ReadTestFile(zip), before);
        // The temporary file of the failed save has to be gone as well; hidden files are included
        // so that one cannot go unnoticed.
        EXPECT_TRUE(QDir(tmp.Path()).entryList({"*.tmp"}, QDir::Files | QDir::Hidden).isEmpty());
    }
}
