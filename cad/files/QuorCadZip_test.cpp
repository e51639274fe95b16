/*
 * Exercises the drawing archive from its front object down to the storages, on real files in a
 * folder of its own for each test. Most tests write in one object, close it and read back through
 * a new one, because changes reach the file only at Close and a fresh object cannot answer from
 * memory. Many run twice, once on the zip directly and once through the temporary extraction
 * folder, as both must behave alike. Others replace the clock, the network share or single file
 * operations to bring about lost links and refused removals. Hooks and switches are global, so a
 * test that sets one has to put it back.
 */
#include "cad/files/QuorCadZip.h"
#include "testsupport/TestPaths.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <cstdio>
#include <limits>
#include <optional>

#include "cad/files/QuorCadZip.BaseFileHandler.h"
#include "cad/files/QuorCadZip.Hooks.h"
#include "cad/files/QuorCadZip.Resource.Zip.h"
#include "cad/files/QuorCadZip.Storage.h"
#include "cad/files/StreamComparer.h"
#include "foundation/Basics.h"
#include "foundation/PATHES.h"
#include "platform/win/WinFile.h"
#include "platform/win/WinFolders.h"
#include "platform/win/WinSeams.h"
#include "platform/win/test_Share.h"
#include "platform/win/test_TempDir.h"
#include "storage/files/NetDialogTriggeringTask.h"
#include "storage/settings/QczServiceSwitch.h"
#include "testsupport/RequireTool.h"

namespace {

// Given to the Info-ZIP tools, so that they can open what the archive code wrote and pack what it
// must read; the tests hold only while both sides use the same one.
const QString kPassword = QStringLiteral("krelpon");

// A null stream becomes a marker text, so a missing drawing fails the comparison with a readable
// message and does not crash. The stream is rewound first, whatever position it was handed over
// in.
QByteArray Bytes(TStream* s) {
    if (!s) return QByteArray("<null>");
    s->SetPosition(0);
    return s->ReadAll();
}

// Runs a tool and answers its output; fails the test when it ends with an error.
QByteArray RunTool(const QString& tool, const QStringList& args, const QString& dir = QString()) {
    QProcess p;
    if (!dir.isEmpty()) p.setWorkingDirectory(dir);
    p.start(tool, args);
    // Waits up to 60 seconds. The check below does not end the test, so the caller still gets
    // whatever output there is.
    p.waitForFinished(60000);
    EXPECT_EQ(p.exitCode(), 0) << tool.toStdString() << " " << args.join(u' ').toStdString() << "\n"
                               << p.readAllStandardError().toStdString();
    return p.readAllStandardOutput();
}

// Tells whether a file was written: replacing it gives a new inode as a rule, and writing in place
// moves the modification time.
struct ino_key {
    ino_t ino;
    int64_t mtime;
    bool operator==(const ino_key&) const = default;
};
ino_key FileKey(const QString& path) {
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    // Seconds and nanoseconds joined into one number, so that two writes within a second still
    // differ: 2 seconds and 5 nanoseconds give 2000000005.
    return {st.st_ino, int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

// Gives each test its own folder and an archive path in it; the archive itself does not exist
// until a test writes it.
class QczTest : public ::testing::Test {
protected:
    // Moves the local temporary path into the test's folder, so that the extraction folders arise
    // there and can be listed and checked.
    void SetUp() override {
        SetPathLocTmp(fDir.File(QStringLiteral("loc")));
        fZip = fDir.File(QStringLiteral("ARTIKEL.QCZ"));
    }
    // The path is set through a free function and would otherwise go on naming the folder of a
    // finished test.
    void TearDown() override { SetPathLocTmp(QString()); }

    // Every file below the private extraction folders.
    QStringList ExtractedFiles() const {
        QStringList files;
        // Hidden files are listed as well, so a leftover whose name starts with a dot is not
        // overlooked.
        QDirIterator it(TQuorCadZipTmpDirStorage::ExtractRoot(), QDir::Files | QDir::Hidden,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) files << it.next();
        return files;
    }

    TTestFolder fDir;
    QString fZip;
};

// Covers the form of new FileGUIDs and the answers of an archive whose file does not exist yet.
TEST_F(QczTest, GenerateFileGuidAndEmptyAnswers) {
    const QString a = tQuorCadZipFile::GenerateFileGuid(), b = tQuorCadZipFile::GenerateFileGuid();
    EXPECT_EQ(a.size(), 32);
    EXPECT_TRUE(IsFileGuidName(a));
    EXPECT_EQ(a, a.toUpper());
    EXPECT_NE(a, b);
    tQuorCadZipFile qcz(1, fZip, false, nullptr);
    EXPECT_EQ(qcz.GetFileGuidTimestamp(TShortString(), QString()), -1);
    EXPECT_EQ(qcz.GetFileGuidRefCount(TShortString(), QString()), 0);
    EXPECT_FALSE(qcz.GetFileGuidEntry(TShortString(), QString()));
    EXPECT_EQ(qcz.GetEntryStream(TShortString("NONE")), nullptr);
    // Asking questions must not create the archive; only a write may do that.
    EXPECT_FALSE(QFileInfo::exists(fZip));
}

// Compares with an independent zip program in both directions, so an error that writing and
// reading have in common cannot hide.
TEST_F(QczTest, InfoZipReadsWhatWeWriteAndWeReadWhatItWrites) {
    REQUIRE_TOOL(unzip, "unzip");
    REQUIRE_TOOL(zipinfo, "zipinfo");
    REQUIRE_TOOL(zip, "zip");
    REQUIRE_TOOL(xmllint, "xmllint");
    const QString guid = tQuorCadZipFile::GenerateFileGuid();
    const QByteArray drawing = QByteArray("CAD drawing bytes ") + QByteArray(5000, 'x');
    {
        // The scope ends the object before the tools look at the file; Close has already written
        // it.
        tQuorCadZipFile qcz(1, fZip, false, nullptr);
        TMemoryStream s(drawing);
        qcz.AddEntry(TShortString("4711"), guid, &s);
        qcz.Close();
    }
    const QString listing = QString::fromUtf8(RunTool(unzip, {QStringLiteral("-l"), fZip}));
    EXPECT_TRUE(listing.contains(QStringLiteral("Index.Xml")));
    EXPECT_TRUE(listing.contains(guid));
    EXPECT_TRUE(listing.contains(QStringLiteral("2 files")));
    const QString info = QString::fromUtf8(RunTool(zipinfo, {QStringLiteral("-v"), fZip}));
    const QRegularExpression deflated(QStringLiteral("compression method: +deflated"));
    const QRegularExpression encrypted(QStringLiteral("file security status: +encrypted"));
    // Two hits, one for the index and one for the drawing: both have to be deflated and encrypted.
    EXPECT_EQ(info.count(deflated), 2) << info.toStdString();
    EXPECT_EQ(info.count(encrypted), 2);
    const QByteArray index = RunTool(unzip, {QStringLiteral("-p"), QStringLiteral("-P"), kPassword,
                                             fZip, QStringLiteral("Index.Xml")});
    // The two bytes are the byte order mark of little-endian UTF-16, the encoding of the index.
    EXPECT_TRUE(index.startsWith("\xFF\xFE"));
    const QString indexFile = fDir.Put(QStringLiteral("out/Index.Xml"), index);
    RunTool(xmllint, {QStringLiteral("--noout"), indexFile});
    EXPECT_EQ(RunTool(unzip, {QStringLiteral("-p"), QStringLiteral("-P"), kPassword, fZip, guid}),
              drawing);

    // The other way: Info-ZIP packs our index and a content entry, we read them.
    const QString other = fDir.File(QStringLiteral("OTHER.QCZ"));
    const QString guid2 = tQuorCadZipFile::GenerateFileGuid();
    // 70003 bytes, with a tail that differs from the long run before it, so a read cut short at
    // the end is noticed.
    const QByteArray drawing2 = QByteArray(70000, '\1') + "end";
    TIndexXmlDb db;
    db.Add(std::make_unique<TIndexXmlDbEntry>(TShortString("A-1"), guid2,
                                              TIndexXmlDbEntry::GenerateMime(TShortString("A-1"))));
    TMemoryStream idx;
    db.SaveToXml(idx);
    const QString src = fDir.File(QStringLiteral("src"));
    WriteTestFile(src + QStringLiteral("/Index.Xml"), idx.Bytes());
    WriteTestFile(src + u'/' + guid2, drawing2);
    // Runs inside the source folder, so that the entries get bare names, the way the index refers
    // to them.
    RunTool(zip,
            {QStringLiteral("-q"), QStringLiteral("-P"), kPassword, other,
             QStringLiteral("Index.Xml"), guid2},
            src);
    // The same foreign archive is read through both storages; the number A-1 must lead over the
    // index to the content entry.
    for (bool tmpDir : {false, true}) {
        tQuorCadZipFile qcz(1, other, false, nullptr);
        qcz.SetUseTmpZipDir(tmpDir);
        auto s = qcz.GetEntryStream(TShortString("A-1"));
        EXPECT_EQ(Bytes(s.get()), drawing2) << tmpDir;
        EXPECT_EQ(qcz.GetFileGuidRefCount(TShortString(), guid2), 1);
    }
}

// An archive whose index and entry names point outside their folder must not cause a file to
// appear there, neither on reading nor on saving.
TEST_F(QczTest, HostileArchiveWritesNothingOutside) {
    REQUIRE_TOOL(python, "python3");
    const QString guid = QStringLiteral("0123456789ABCDEF0123456789ABCDEF");
    TIndexXmlDb db;
    // Only "OK" has a proper FileGUID; "BAD" climbs out of the folder and "ABS" names an absolute
    // path.
    for (const auto& [number, g] : {std::pair{"BAD", QStringLiteral("../y")}, std::pair{"OK", guid},
                                    std::pair{"ABS", QStringLiteral("/tmp/z")}})
        db.Add(std::make_unique<TIndexXmlDbEntry>(
            TShortString(number), g, TIndexXmlDbEntry::GenerateMime(TShortString(number))));
    TMemoryStream idx;
    db.SaveToXml(idx);
    const QString indexFile = fDir.Put(QStringLiteral("idx"), idx.Bytes());
    // The index written by hand, so that it names the hostile FileGUIDs.
    const QString script = QStringLiteral(
                               "import zipfile,sys\n"
                               "z=zipfile.ZipFile(sys.argv[1],'w')\n"
                               "z.writestr('../../x','escaped')\n"
                               "z.writestr('../y','escaped')\n"
                               "z.writestr('Index.Xml',open(sys.argv[2],'rb').read())\n"
                               "z.writestr('%1','fine')\n"
                               "z.close()\n")
                               .arg(guid);
    // Deep enough that "../../x" would still land inside the test folder.
    const QString evil = fDir.File(QStringLiteral("a/b/EVIL.QCZ"));
    QDir().mkpath(QFileInfo(evil).path());
    QDir().mkpath(TQuorCadZipTmpDirStorage::ExtractRoot());
    RunTool(python, {QStringLiteral("-c"), script, evil, indexFile});
    // Lists what lies below the test folder, sorted because the iterator promises no order, so
    // that two lists can be compared directly.
    const auto allFiles = [&] {
        QStringList files;
        QDirIterator it(fDir.Path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) files << it.next();
        files.removeAll(evil + QStringLiteral(".$l"));  // the archive's own save lock
        files.sort();
        return files;
    };
    // Taken after the archive and the index file are in place, so any difference later comes from
    // the archive code.
    const QStringList before = allFiles();

    for (bool tmpDir : {false, true}) {
        tQuorCadZipFile qcz(1, evil, false, nullptr);
        qcz.SetUseTmpZipDir(tmpDir);
        // The hostile entries are skipped; the second round sees the first round's addition.
        EXPECT_EQ(qcz.GetEntries(TShortString()).size(), tmpDir ? 2u : 1u);
        EXPECT_EQ(qcz.GetEntryStream(TShortString("BAD")), nullptr);
        EXPECT_EQ(Bytes(qcz.GetEntryStream(TShortString("OK")).get()), QByteArray("fine"));
        if (tmpDir) {
            const QStringList files = ExtractedFiles();
            // The index, the drawing of "OK" and the one added in the first round make three; the
            // entries with outside names are not extracted.
            ASSERT_EQ(files.size(), 3) << files.join(u' ').toStdString();
        }
        TMemoryStream s(QByteArray("changed"));
        // A FileGUID that is a path is refused with an exception, and the valid add after it still
        // works on the same object.
        EXPECT_THROW(qcz.AddEntry(TShortString("NEW"), QStringLiteral("../../n"), &s),
                     EArgumentException);
        qcz.AddEntry(TShortString("NEW"), tQuorCadZipFile::GenerateFileGuid(), &s);
        qcz.Close();
    }
    // The archive's content has changed by now, but the set of file names has to be the same as
    // before.
    EXPECT_EQ(allFiles(), before);
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/tmp/z")));
    EXPECT_TRUE(ExtractedFiles().isEmpty());
}

// Content is counted by the index entries that name it and goes with the last of them, on both
// storages.
TEST_F(QczTest, SharedContentStaysUntilTheLastEntryGoes) {
    for (bool tmpDir : {false, true}) {
        const QString guid = tQuorCadZipFile::GenerateFileGuid();
        // The second round must start without the archive of the first.
        QFile::remove(fZip);
        {
            tQuorCadZipFile qcz(1, fZip, false, nullptr);
            qcz.SetUseTmpZipDir(tmpDir);
            TMemoryStream s(QByteArray("shared"));
            qcz.AddEntry(TShortString("A"), guid, &s);
            // The answer is false even though the reference is stored, which the count of 2 on the
            // next line shows.
            EXPECT_FALSE(qcz.AddEntryRef(TShortString("B"), 2, guid));
            EXPECT_EQ(qcz.GetFileGuidRefCount(TShortString(), guid), 2);
            EXPECT_EQ(qcz.GetFileGuidEntry(TShortString(), guid)->nummer, TShortString("A"));
            qcz.Close();
        }
        tQuorCadZipFile qcz(1, fZip, false, nullptr);
        qcz.SetUseTmpZipDir(tmpDir);
        EXPECT_EQ(Bytes(qcz.GetEntryStream(TShortString("B"), 2).get()), QByteArray("shared"));
        // Removing "A" lowers the count from 2 to 1, so the content stays. The second try finds no
        // such entry and answers false.
        EXPECT_TRUE(qcz.RemoveEntry(TShortString("A")));
        EXPECT_FALSE(qcz.RemoveEntry(TShortString("A")));
        EXPECT_EQ(Bytes(qcz.GetEntryStreamForGuid(TShortString(), guid).get()),
                  QByteArray("shared"));
        // The last reference goes here, and the content must go with it.
        EXPECT_TRUE(qcz.RemoveEntry(TShortString("B"), 2));
        EXPECT_EQ(qcz.GetEntryStreamForGuid(TShortString(), guid), nullptr);
        qcz.Close();
        // The content entry is gone from the file itself, not only from a directory in memory.
        TQuorAbbreviaUnZip reader;
        reader.SetFileName(fZip);
        QStringList names;
        for (const auto& info : reader.FilesList()) names << info->FileName;
        EXPECT_EQ(names, QStringList{QStringLiteral("Index.Xml")}) << tmpDir;
    }
}

TEST_F(QczTest, EditsOfTheArticleFileKeepTheFileGuid) {
    const QString guid = tQuorCadZipFile::GenerateFileGuid();
    {
        tQuorCadZipFile qcz(1, fZip, false, nullptr);
        TMemoryStream s(QByteArray("old"));
        qcz.AddEntry(TShortString("4711"), guid, &s);
        // The system-attribute and FasT forms store an empty number, the sub-item form not.
        qcz.AddEntry(TShortString(), 3, tQuorCadZipFile::GenerateFileGuid(), &s);
        EXPECT_EQ(qcz.GetEntries(TShortString()).size(), 1u);
        qcz.AddEntry(TShortString(), 1.5f, 1, 2, 3, tQuorCadZipFile::GenerateFileGuid(), &s);
        EXPECT_EQ(qcz.GetEntries(TShortString()).size(), 2u);
        qcz.Close();
    }
    tQuorCadZipFile qcz(1, fZip, false, nullptr);
    EXPECT_EQ(qcz.GetEntries(TShortString()).size(), 1u);  // the empty number is dropped
    EXPECT_EQ(Bytes(qcz.GetEntryStream(TShortString("4711")).get()), QByteArray("old"));
    // Replacing a drawing in three steps: look up the FileGUID, remove the entry, add the new
    // content under the same GUID. References to that GUID held elsewhere stay valid this way.
    const QString found = qcz.GetEntryFileGuid(TShortString("4711"), -1);
    ASSERT_EQ(found, guid);
    ASSERT_TRUE(qcz.RemoveEntry(TShortString("4711")));
    TMemoryStream s(QByteArray("new"));
    qcz.AddEntry(TShortString("4711"), found, &s);
    qcz.Close();
    tQuorCadZipFile again(1, fZip, false, nullptr);
    EXPECT_EQ(again.GetEntryFileGuid(TShortString("4711"), -1), guid);
    EXPECT_EQ(Bytes(again.GetEntryStream(TShortString("4711")).get()), QByteArray("new"));
    EXPECT_GT(again.GetFileGuidTimestamp(TShortString(), guid), 0);
    // A FileGUID the archive does not know gets -1, the same answer as an empty one.
    EXPECT_EQ(again.GetFileGuidTimestamp(TShortString(), QStringLiteral("0000")), -1);
}

// Covers the stream cache: its limit of 50 entries, the order of eviction, and that a write
// replaces what was cached.
TEST_F(QczTest, CacheEvictsFirstInFirstOutAndForgetsWrittenContent) {
    std::vector<QString> guids;
    {
        tQuorCadZipFile qcz(1, fZip, false, nullptr);
        for (int i = 0; i < 51; ++i) {
            guids.push_back(tQuorCadZipFile::GenerateFileGuid());
            TMemoryStream s(QByteArray::number(i));
            qcz.AddEntry(TShortString(QByteArray::number(i)), guids.back(), &s);
        }
        qcz.Close();
    }
    // Uses the resource directly, because the front object does not hand out the cache.
    TQuorCadZipFileResource res(1, fZip, nullptr);
    TZipFileCache& cache = res.Cache();
    // A FileGUID without content is remembered as absent.
    const QString missing = tQuorCadZipFile::GenerateFileGuid();
    EXPECT_EQ(res.GetEntryStreamForGuid(TShortString(), missing), nullptr);
    ASSERT_NE(cache.GetEntry(QString(), missing), nullptr);
    EXPECT_FALSE(cache.GetEntry(QString(), missing)->HasStream());
    // Together with the missing GUID, which went in first, these 49 fill the cache to exactly 50.
    for (int i = 0; i < 49; ++i)
        EXPECT_NE(res.GetEntryStreamForGuid(TShortString(), guids[i]), nullptr);
    // Asking again for the oldest entry must not renew its place; the eviction below goes by first
    // entry, not by last use.
    EXPECT_NE(res.GetEntryStreamForGuid(TShortString(), missing).get(), (TStream*)1);  // a hit
    EXPECT_EQ(cache.Count(), 50);
    // The fifty-first GUID pushes out the missing one. guids[0] went in second and therefore
    // stays.
    res.GetEntryStreamForGuid(TShortString(), guids[49]);
    EXPECT_EQ(cache.GetEntry(QString(), missing), nullptr);  // the first in went first
    EXPECT_NE(cache.GetEntry(QString(), guids[0]), nullptr);

    // Content written through the resource is never answered from an old copy.
    TMemoryStream s(QByteArray("updated"));
    // Drawing 0 is in the cache at this point, so answering "0" afterwards would mean a stale
    // copy.
    EXPECT_TRUE(res.UpdateEntry(TShortString("0"), -1, &s));
    EXPECT_EQ(Bytes(res.GetEntryStream(TShortString("0")).get()), QByteArray("updated"));
    EXPECT_FALSE(res.UpdateEntry(TShortString("nope"), -1, &s));
    TMemoryStream t(QByteArray("added"));
    // Adds number "X" under the FileGUID that number "1" already uses. Both entries now share the
    // content, so reading "1" has to give the new bytes.
    res.AddEntry(
        std::make_unique<TIndexXmlDbEntry>(TShortString("X"), guids[1], QStringLiteral("WA==")),
        &t);
    EXPECT_EQ(Bytes(res.GetEntryStream(TShortString("1")).get()), QByteArray("added"));
    res.Close();
}

// A session that changed something writes the file and reports it once; a session that only read
// leaves the file untouched.
TEST_F(QczTest, ChangedAndUnchangedClose) {
    int changes = 0;
    {
        tQuorCadZipFile qcz(1, fZip, false, [&](TObject*) { ++changes; });
        TMemoryStream s(QByteArray("x"));
        qcz.AddEntry(TShortString("A"), tQuorCadZipFile::GenerateFileGuid(), &s);
        qcz.Close();
    }
    EXPECT_EQ(changes, 1);
    // Remembers the file as written; the read-only sessions below must find the same inode and
    // time afterwards.
    const ino_key written = FileKey(fZip);
    for (bool tmpDir : {false, true}) {
        tQuorCadZipFile qcz(1, fZip, false, nullptr);
        qcz.SetUseTmpZipDir(tmpDir);
        EXPECT_NE(qcz.GetEntryStream(TShortString("A")), nullptr);
        // Writing content equal to what is stored leaves the folder's lists empty.
        qcz.Close();
        EXPECT_EQ(FileKey(fZip), written) << tmpDir;
    }
    TQuorCadZipTmpDirStorage tmp(fZip);
    tmp.Open();
    const QString guid = tQuorCadZipFile::GenerateFileGuid();
    // Reads the index from the extraction folder and writes the same bytes back, which must not
    // count as a change.
    auto index = tmp.GetEntryContents(QStringLiteral("Index.Xml"));
    ASSERT_NE(index, nullptr);
    tmp.AddOrReplaceEntry(QStringLiteral("Index.Xml"), *index);
    EXPECT_TRUE(tmp.ChangedFiles().empty());
    // Deleted, then written again: the new content stays.
    TMemoryStream s(QByteArray("again"));
    // The later add has to cancel the pending deletion. If the deletion were still on the list at
    // Close, the new content would be lost.
    tmp.DeleteEntry(guid);
    tmp.AddOrReplaceEntry(guid, s);
    // Kept here because Close removes the folder, and its absence is checked afterwards.
    const QString folder = tmp.TmpZipDir();
    EXPECT_TRUE(
        folder.startsWith(TQuorCadZipTmpDirStorage::ExtractRoot() + QStringLiteral("/ARTIKEL-")));
    EXPECT_GT(tmp.GetTimestamp(TShortString(), guid), 0);
    tmp.Close();
    EXPECT_FALSE(QFileInfo::exists(folder));
    // A closed folder storage refuses the question, while the zip storage further down answers it
    // without an explicit Open.
    EXPECT_THROW(tmp.GetTimestamp(TShortString(), guid), Exception);
    TQuorCadZipStorage zs(fZip);
    EXPECT_EQ(Bytes(zs.GetEntryContents(guid).get()), QByteArray("again"));
    EXPECT_GT(zs.GetTimestamp(TShortString(), guid), 0);  // fresh storage, no failure
    EXPECT_EQ(zs.GetTimestamp(TShortString(), QStringLiteral("0123456789ABCDEF0123456789ABCDEF")),
              -1);
}

// Writes and deletions on the zip storage stay in memory until Close, yet reads already see them.
TEST_F(QczTest, PendingWritesWaitForClose) {
    TQuorCadZipStorage zs(fZip);
    TMemoryStream first(QByteArray("1"));
    const QString g1 = tQuorCadZipFile::GenerateFileGuid(),
                  g2 = tQuorCadZipFile::GenerateFileGuid();
    zs.AddOrReplaceEntry(g1, first);
    zs.Close();
    const ino_key committed = FileKey(fZip);
    // Five writes to one GUID: each read must give the newest value, while g1 still comes from the
    // committed file.
    for (int i = 0; i < 5; ++i) {
        TMemoryStream s(QByteArray::number(i));
        zs.AddOrReplaceEntry(g2, s);
        EXPECT_EQ(Bytes(zs.GetEntryContents(g2).get()), QByteArray::number(i));
        EXPECT_EQ(Bytes(zs.GetEntryContents(g1).get()), QByteArray("1"));
    }
    zs.DeleteEntry(g1);
    EXPECT_EQ(zs.GetEntryContents(g1), nullptr);
    // Same inode and time as after the first Close, so none of the changes has reached the disk.
    EXPECT_EQ(FileKey(fZip), committed);  // nothing written yet
    zs.Close();
    TQuorCadZipStorage back(fZip);
    EXPECT_EQ(back.GetEntryContents(g1), nullptr);
    // Of the values 0 to 4 only the last one is in the file.
    EXPECT_EQ(Bytes(back.GetEntryContents(g2).get()), QByteArray("4"));
}

TEST_F(QczTest, TwoArchivesOfOneNameGetTheirOwnFolders) {
    const QString other = fDir.File(QStringLiteral("sub/ARTIKEL.QCZ"));
    QDir().mkpath(QFileInfo(other).path());
    // a and b stand for the same archive, c for one of the same name in another folder. None may
    // share an extraction folder, or closing one would delete the other's files.
    TQuorCadZipTmpDirStorage a(fZip), b(fZip), c(other);
    a.Open();
    b.Open();
    c.Open();
    EXPECT_NE(a.TmpZipDir(), b.TmpZipDir());
    EXPECT_NE(a.TmpZipDir(), c.TmpZipDir());
    const QString guid = tQuorCadZipFile::GenerateFileGuid();
    TMemoryStream s(QByteArray("mine"));
    a.AddOrReplaceEntry(guid, s);
    b.Close();  // must not wipe a's work
    EXPECT_TRUE(QFileInfo::exists(a.GetFqEntryName(guid)));

    // A zip that cannot be written keeps the folder and the pending work.
    QDir().mkpath(fZip);  // a folder where the archive should go
    // A directory now stands at the archive's path, so the zip cannot be put there. Close must
    // throw and leave the storage open with its files, as they are the only copy of the work.
    EXPECT_ANY_THROW(a.Close());
    EXPECT_TRUE(a.IsOpen());
    EXPECT_TRUE(QFileInfo::exists(a.GetFqEntryName(guid)));
    // With the obstacle gone, the same Close goes through and writes the content held back.
    QDir(fZip).removeRecursively();
    a.Close();
    EXPECT_FALSE(a.IsOpen());
    TQuorCadZipStorage zs(fZip);
    EXPECT_EQ(Bytes(zs.GetEntryContents(guid).get()), QByteArray("mine"));
}

TEST_F(QczTest, SwitchingStoragesWritesThePendingIndex) {
    TQuorCadZipFileResource res(1, fZip, nullptr);
    const QString guid = tQuorCadZipFile::GenerateFileGuid();
    TMemoryStream s(QByteArray("d"));
    res.AddEntry(std::make_unique<TIndexXmlDbEntry>(
                     TShortString("A"), guid, TIndexXmlDbEntry::GenerateMime(TShortString("A"))),
                 &s);
    // Adding has opened the resource by itself; no call to Open was needed.
    ASSERT_TRUE(res.IsOpen());
    res.SetUseTmpZipDir(true);
    EXPECT_TRUE(res.IsOpen());
    // Still open but no longer changed: the index was written before the change of storage, so the
    // folder storage reads an index that knows "A".
    EXPECT_FALSE(res.Changed());
    EXPECT_EQ(Bytes(res.GetEntryStream(TShortString("A")).get()), QByteArray("d"));
    res.Close();
}

namespace {

// A share whose link alone fails (its locks reach other handles, held files may be replaced),
// with the waits on a clock that runs them in no time; counts the wait dialogs for archive.
struct TLostLink {
    // The wait-dialog hook is global and captures this object. It counts the dialogs and checks
    // that each one names the expected archive.
    TLostLink(const QString& folder, const QString& archive) : share(folder) {
        share.SetLocksSeen(true);
        share.SetBusyWhileOpen(false);
        OnShowNetWaitDialog = [this, archive](const QString& name, int32_t, tFcbNetOpenAccessMode,
                                              const QString&) {
            ++shown;
            EXPECT_EQ(name, archive);
        };
    }
    // Without this the hook would go on pointing to a destroyed object.
    ~TLostLink() { OnShowNetWaitDialog = nullptr; }
    // The order of the members matters: the clock has to exist before the scoped object that puts
    // it into use, and it is destroyed after that object.
    std::shared_ptr<TManualClock> clock = std::make_shared<TManualClock>();
    TScopedWinClock scoped{clock};
    TTestShare share;
    int shown = 0;
};

}  // namespace

// A save while the share's link is down waits for it, with the wait dialog; a link that stays
// down ends in the network task's time-out naming the archive and the share, and keeps the
// entries for the next save.
TEST_F(QczTest, ASaveWaitsForALostShareAndNamesItWhenItStaysLost) {
    TLostLink link(fDir.Path(), fZip);
    TTestShare& share = link.share;
    const auto& clock = link.clock;
    const int& shown = link.shown;
    const QString g1 = tQuorCadZipFile::GenerateFileGuid(),
                  g2 = tQuorCadZipFile::GenerateFileGuid();
    TQuorCadZipStorage zs(fZip);
    TMemoryStream first(QByteArray("1"));
    zs.AddOrReplaceEntry(g1, first);
    // The link comes back after 5 seconds on the test clock, so Close has to wait at least that
    // long and then succeed.
    share.DropLink(ENOTCONN, 5);
    zs.Close();
    EXPECT_GE(clock->Slept(), 5.0);
    EXPECT_EQ(shown, 1);

    TMemoryStream second(QByteArray("2"));
    zs.AddOrReplaceEntry(g2, second);
    // Without a duration the link stays down until Reconnect.
    share.DropLink(EIO);
    try {
        zs.Close();
        ADD_FAILURE() << "saved with the share gone";
    } catch (const EFileTimeOutError& e) {
        // The message has to name both the archive and the share's error, and the error code has
        // to be available on its own as well.
        EXPECT_EQ(e.Message(), "Cannot lock archive " + fZip + " for saving: " +
                                   SysErrorMessageOnPath(WinErrorFromErrno(EIO), fZip));
        EXPECT_EQ(e.lastError(), WinErrorFromErrno(EIO));
    }
    OnShowNetWaitDialog = nullptr;
    share.Reconnect();
    // A second Close on the same storage: the failed one must have kept the entry for g2, so both
    // drawings are in the file now.
    zs.Close();
    TQuorCadZipStorage back(fZip);
    EXPECT_EQ(Bytes(back.GetEntryContents(g1).get()), QByteArray("1"));
    EXPECT_EQ(Bytes(back.GetEntryContents(g2).get()), QByteArray("2"));
}

namespace {

// A drawing saved through the archive object as the article file saves it.
void SaveDrawing(const QString& zip, const char* number, const QByteArray& bytes) {
    // One whole session with one drawing under a new FileGUID. The explicit Close lets a failed
    // save reach the test, which the destructor would only log.
    tQuorCadZipFile qcz(1, zip, false, nullptr);
    TMemoryStream s(bytes);
    qcz.AddEntry(TShortString(number), tQuorCadZipFile::GenerateFileGuid(), &s);
    qcz.Close();
}

// Opens a new object for each read, so the answer comes from the file and not from the cache of
// the object that wrote it.
QByteArray Drawing(const QString& zip, const char* number) {
    tQuorCadZipFile qcz(1, zip, false, nullptr);
    return Bytes(qcz.GetEntryStream(TShortString(number)).get());
}

}  // namespace

// The save lock's file goes once the save is done, on a local disk and on a share (where it
// goes only once closed: the share refuses to remove a file held open); one a dead program
// left blocks nothing; one another program holds open is left to it; a removal that fails
// otherwise is reported.
TEST_F(QczTest, TheSaveLockGoesWithTheSave) {
    const QString key = fZip + QStringLiteral(".$l");
    for (const bool onShare : {false, true}) {
        SCOPED_TRACE(onShare ? "share" : "local disk");
        QFile::remove(fZip);
        std::optional<TTestShare> share;
        // Only the second round places the share over the test folder; without it the folder acts
        // as a plain local disk.
        if (onShare) share.emplace(fDir.Path());
        // Removals of the lock file the share refused.
        auto refused = [&] {
            // Counts refused removals of the lock file alone; on the local disk there is no share
            // that could refuse, so the count is 0.
            return share ? share->Refused().filter(QStringLiteral(".$l")).size() : 0;
        };

        // A program that died holding the lock.
        const pid_t child = fork();
        if (child == 0) {
            // The lock is never deleted and _exit runs no destructors, so the file stays behind,
            // while the system closes the handles of the dead process.
            new TQczSaveLock(fZip);
            _exit(0);
        }
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(QFileInfo::exists(key));
        // The left file is no obstacle: this save takes the lock and removes the file afterwards.
        SaveDrawing(fZip, "A", "a");
        EXPECT_FALSE(QFileInfo::exists(key));
        EXPECT_EQ(refused(), 0);
        EXPECT_EQ(Drawing(fZip, "A"), QByteArray("a"));

        // Another program opened it to take the lock: it stays, for that one.
        const THandle other = WinCreateFile(key, GENERIC_READ | GENERIC_WRITE, kShareAll,
                                            OPEN_ALWAYS);
        // The handle stays open during the next save, standing for a program that is about to take
        // the lock.
        ASSERT_NE(other, INVALID_HANDLE_VALUE);
        QStringList reports;
        // Collects the error reports during this part. The former hook is kept and put back before
        // the results are checked.
        const TErrorReportHook before = SetErrorReportHook(
            [&](const QString& proc, const QString& text, const std::exception*) {
                reports << proc + u' ' + text;
            });
        SaveDrawing(fZip, "B", "b");
        // On the share a file held open cannot be removed, so it stays. On the local disk the name
        // goes at once, even with the handle still open. Neither case may produce a report.
        EXPECT_EQ(QFileInfo::exists(key), onShare);
        EXPECT_TRUE(reports.isEmpty()) << reports.join(u'\n').toStdString();
        EXPECT_EQ(refused(), onShare ? 1 : 0);
        WinCloseHandle(other);

        // A removal refused for another reason is reported; the save stands.
        FailWinFileOperation(1, ERROR_ACCESS_DENIED, TWinFileOp::Delete, 10,
                             QStringLiteral(".$l"));
        // Removing the lock file now fails with access denied, although nobody holds it. The
        // drawing is saved all the same, and the failure shows up as one report.
        SaveDrawing(fZip, "C", "c");
        ClearWinFileFaults();
        SetErrorReportHook(before);
        ASSERT_EQ(reports.size(), 1);
        EXPECT_TRUE(reports[0].contains(key)) << reports[0].toStdString();
        EXPECT_TRUE(reports[0].contains(SysErrorMessage(ERROR_ACCESS_DENIED)));
        EXPECT_TRUE(QFileInfo::exists(key));
        // The next save clears away the file that could not be removed before.
        SaveDrawing(fZip, "D", "d");
        EXPECT_FALSE(QFileInfo::exists(key));
        // The contents are the numbers in lower case, so "A" must read as "a". All four saves have
        // to have lasted, the one with the failed removal included.
        for (const char* n : {"A", "B", "C", "D"})
            EXPECT_EQ(Drawing(fZip, n), QByteArray(n).toLower()) << n;
        EXPECT_EQ(refused(), onShare ? 1 : 0);
    }
}

// The link drops after the save took its lock, while the index saved is read or the new
// archive written: the save waits for it with the wait dialog and keeps every
// drawing; a link that stays down ends in the network task's time-out naming the archive and
// the share, the old archive whole in its place, and the next save makes it.
TEST_F(QczTest, ASaveWhoseLinkDropsWaitsForItAndLeavesTheOldArchiveWhole) {
    // A drawing from before the trouble, to show later that no failed or delayed save has cost it.
    SaveDrawing(fZip, "OLD", "old");
    TLostLink link(fDir.Path(), fZip);
    TTestShare& share = link.share;
    const auto& clock = link.clock;
    int& shown = link.shown;
    auto temporaries = [&] {
        // Finds the temporary files a save writes beside the archive: the archive's name, a dot
        // and six characters.
        return QDir(fDir.Path()).entryList({QStringLiteral("ARTIKEL.QCZ.??????")}, QDir::Files);
    };
    // Each row drops the link at the first operation of its kind, once while reading and once
    // while writing, and uses the number to tell the drawings apart.
    const std::pair<TWinFileOp, const char*> drops[] = {{TWinFileOp::Read, "R"},
                                                        {TWinFileOp::Write, "W"}};
    for (const auto& [op, number] : drops) {
        SCOPED_TRACE(number);
        shown = 0;
        tQuorCadZipFile qcz(1, fZip, false, nullptr);
        TMemoryStream s(QByteArray("new ") + number);
        qcz.AddEntry(TShortString(number), tQuorCadZipFile::GenerateFileGuid(), &s);
        // The clock runs on through both rounds, so the wait is measured from here.
        const double start = clock->Slept();
        share.DropLink(ENOTCONN, 5, op);
        qcz.Close();
        share.Reconnect();
        EXPECT_GE(clock->Slept() - start, 5.0);
        EXPECT_EQ(shown, 1);
        EXPECT_TRUE(temporaries().isEmpty()) << temporaries().join(u' ').toStdString();
    }
    OnShowNetWaitDialog = nullptr;
    for (const auto& [op, number] : drops)
        EXPECT_EQ(Drawing(fZip, number), QByteArray("new ") + number);
    EXPECT_EQ(Drawing(fZip, "OLD"), QByteArray("old"));

    // The whole file byte by byte, for comparison after the save that fails.
    const QByteArray before = ReadTestFile(fZip);
    {
        tQuorCadZipFile qcz(1, fZip, false, nullptr);
        TMemoryStream s(QByteArray("late"));
        qcz.AddEntry(TShortString("LATE"), tQuorCadZipFile::GenerateFileGuid(), &s);
        // The infinite duration makes the wait run into its time-out, in contrast to the 5 seconds
        // above.
        share.DropLink(EIO, std::numeric_limits<double>::infinity(), TWinFileOp::Write);
        try {
            qcz.Close();
            ADD_FAILURE() << "saved with the share gone";
        } catch (const EFileTimeOutError& e) {
            EXPECT_EQ(e.Message(), "Cannot save archive " + fZip + ": " +
                                       SysErrorMessageOnPath(WinErrorFromErrno(EIO), fZip));
            EXPECT_EQ(e.lastError(), WinErrorFromErrno(EIO));
        }
        share.Reconnect();
        // The new archive is written to a temporary file first, so a failure leaves the old one
        // exactly as it was.
        EXPECT_EQ(ReadTestFile(fZip), before);
        // The object still has the pending drawing, and the same Close now saves it.
        qcz.Close();
    }
    EXPECT_EQ(Drawing(fZip, "LATE"), QByteArray("late"));
    EXPECT_EQ(Drawing(fZip, "OLD"), QByteArray("old"));
    EXPECT_TRUE(temporaries().isEmpty()) << temporaries().join(u' ').toStdString();
}

// A drawing read while the share cannot be reached is neither missing nor damage: the read
// fails naming the archive and the share, and once the share answers the drawing reads and the
// archive takes saves.
TEST_F(QczTest, AShareOutOfReachLeavesNoDrawingMissingOrDamaged) {
    SaveDrawing(fZip, "A", "a");
    // If the index was read before, the failure comes from reading the drawing; if not, already
    // from reading the index. Both have to be told the same way.
    for (const bool indexRead : {false, true}) {
        SCOPED_TRACE(indexRead ? "index read before" : "index not read yet");
        TLostLink link(fDir.Path(), fZip);
        tQuorCadZipFile qcz(1, fZip, false, nullptr);
        if (indexRead) {
            // Brings the index into memory while the link is still up.
            ASSERT_FALSE(qcz.GetEntries(TShortString()).empty());
        }
        link.share.DropLink(ENOTCONN);
        try {
            const auto stream = qcz.GetEntryStream(TShortString("A"));
            ADD_FAILURE() << "read as " << Bytes(stream.get()).toStdString();
        } catch (const Exception& e) {
            // The class matters: EQczArchiveDamaged would declare the archive broken and a null
            // stream the drawing missing, though only the link is down.
            EXPECT_EQ(e.ClassName(), QStringLiteral("EQuorZipError")) << e.Message().toStdString();
            EXPECT_TRUE(e.Message().contains(WinShareUnreachableText(
                WinErrorFromErrno(ENOTCONN), fZip))) << e.Message().toStdString();
        }
        link.share.Reconnect();
        // The same object recovers; the failed read must not have been remembered as an absent
        // drawing.
        EXPECT_EQ(Bytes(qcz.GetEntryStream(TShortString("A")).get()), QByteArray("a"));
        TMemoryStream s(QByteArray("b"));
        // The second round works on the archive of the first, where "B" already exists, so it adds
        // "C".
        const char* number = indexRead ? "C" : "B";
        qcz.AddEntry(TShortString(number), tQuorCadZipFile::GenerateFileGuid(), &s);
        qcz.Close();
        EXPECT_EQ(Drawing(fZip, number), QByteArray("b"));
    }
}

TEST(StreamComparer, SizesAndContents) {
    TMemoryStream a, b;
    EXPECT_TRUE(TStreamComparer::StreamsAreIdentical(a, b));
    TMemoryStream c(QByteArray("abc")), d(QByteArray("abcd"));
    // The positions are set apart from 0 to show that the comparison puts them back, also when the
    // sizes already differ.
    c.SetPosition(2);
    d.SetPosition(1);
    EXPECT_FALSE(TStreamComparer::StreamsAreIdentical(c, d));
    EXPECT_EQ(c.Position(), 2);
    EXPECT_EQ(d.Position(), 1);
    QByteArray big(3 * 1048576 + 5, 'a'), other = big;
    // The one difference lies beyond the first two megabytes, so a comparison of the beginning
    // alone would miss it.
    other[2 * 1048576 + 7] = 'b';
    TMemoryStream e(big), f(other), g(big);
    EXPECT_FALSE(TStreamComparer::StreamsAreIdentical(e, f));
    EXPECT_TRUE(TStreamComparer::StreamsAreIdentical(e, g));
    EXPECT_EQ(e.Position(), 0);
}

TEST_F(QczTest, HandlerCreatesOpensAndForgetsTheArchive) {
    TQCZBaseFileHandler h(3);
    // The archive's name comes from the master-data file's name with the extension changed:
    // ARTIKEL.DAT gives ARTIKEL.QCZ.
    h.SetQCZName(fDir.File(QStringLiteral("ARTIKEL.DAT")));
    EXPECT_EQ(h.QCZName(), fZip);
    // With false the handler only answers an archive that exists; with true, below, it makes the
    // object for a new one.
    EXPECT_EQ(h.GetQuorCadZipFile(false), nullptr);
    EXPECT_FALSE(h.QczExists());
    tQuorCadZipFile* qcz = h.GetQuorCadZipFile(true);
    ASSERT_NE(qcz, nullptr);
    TMemoryStream s(QByteArray("x"));
    qcz->AddEntry(TShortString("ABCD-1"), tQuorCadZipFile::GenerateFileGuid(), &s);
    EXPECT_TRUE(h.Changed());
    // The first Close has an open archive to close and answers true, the second finds nothing open
    // and answers false.
    EXPECT_TRUE(h.Close());
    EXPECT_FALSE(h.Close());
    // Whether the file exists is remembered from the earlier question, so the answer has to be
    // forgotten before the new file is seen.
    h.ResetQczExistsCacheValue();
    EXPECT_TRUE(h.QczExists());
    // The handler keeps its archive object over Close: the same pointer comes back, open again.
    EXPECT_EQ(h.GetQuorCadZipFile(false), qcz);
    EXPECT_TRUE(qcz->isOpen());
    EXPECT_TRUE(h.DoesSupplierSupportQcz(TShortString("ABCDEF")));

    // Version control as a client: the settings decide for their supplier only.
    int asked = 0;
    // Makes the program look like a version-control client and counts how often that is asked. The
    // hook captures a local variable and must be removed before the test ends.
    SetVCSClientWithoutServiceHook([&] {
        ++asked;
        return true;
    });
    (void)h.DoesSupplierSupportQcz(TShortString("ABCDEF"));
    EXPECT_EQ(asked, 1);
    SetVCSClientWithoutServiceHook(nullptr);

    h.ReInit(fDir.File(QStringLiteral("NONE.DAT")));
    EXPECT_EQ(h.GetQuorCadZipFile(false), nullptr);
    // In service mode the archive counts as existing although there is no file of that name. The
    // switch is global and is turned off again at once.
    QczServiceSwitch = true;
    EXPECT_TRUE(h.QczExists());
    QczServiceSwitch = false;
}

// Two programs adding drawings to one archive, each in sessions of a few: every drawing stays
// reachable, and every index entry has its drawing.
TEST_F(QczTest, TwoProgramsAddingToOneArchiveKeepEveryDrawing) {
    // 30 drawings in sessions of 5 make 6 openings for each program, so the saves of the two can
    // fall between each other.
    constexpr int kPerProgram = 30, kSession = 5;
    auto content = [](int program, int i) {
        return QByteArray("drawing ") + QByteArray::number(program) + '.' + QByteArray::number(i);
    };
    pid_t children[2];
    for (int program = 0; program < 2; ++program) {
        children[program] = fork();
        if (children[program] == 0) {
            int failures = 0;
            for (int i = 0; i < kPerProgram; i += kSession) {
                try {
                    // Each session opens the archive anew and must, when saving, keep what the
                    // other program has added since.
                    tQuorCadZipFile qcz(1, fZip, false, nullptr);
                    for (int j = i; j < i + kSession; ++j) {
                        TMemoryStream s(content(program, j));
                        qcz.AddEntry(TShortString("P" + QByteArray::number(program) + "-" +
                                                  QByteArray::number(j)),
                                     tQuorCadZipFile::GenerateFileGuid(), &s);
                    }
                    qcz.Close();
                } catch (const std::exception& e) {
                    fprintf(stderr, "%s\n", e.what());
                    ++failures;
                }
            }
            // Leaves without running destructors, as the child's copy of the fixture would
            // otherwise remove the folder the other program still works in. The status is the
            // number of failed sessions, at most 6.
            _exit(failures);
        }
    }
    for (pid_t child : children) {
        int status = 0;
        waitpid(child, &status, 0);
        // A child that crashed has no exit status, so both a normal end and a status of 0 are
        // asked for.
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    tQuorCadZipFile qcz(1, fZip, false, nullptr);
    const TIndexXmlDbEntryList entries = qcz.GetEntries(TShortString());
    // Two times 30 gives 60 entries, numbered P0-0 to P1-29; fewer would mean that one program
    // saved over the other's index.
    EXPECT_EQ(entries.size(), size_t(2 * kPerProgram));
    for (int program = 0; program < 2; ++program)
        for (int i = 0; i < kPerProgram; ++i)
            EXPECT_EQ(Bytes(qcz.GetEntryStream(TShortString("P" + QByteArray::number(program) +
                                                            "-" + QByteArray::number(i)))
                                .get()),
                      content(program, i))
                << program << "-" << i;
    TQuorAbbreviaUnZip reader;
    reader.SetFileName(fZip);
    // 60 drawings and the index make 61 zip entries; one more would be content that no index entry
    // names.
    EXPECT_EQ(reader.FilesList().size(), size_t(2 * kPerProgram + 1)) << "no drawing without entry";
}

// An archive with one flipped bit in its index or in a drawing: the damage is told with the
// zip layer's reason, nothing reads as missing, no write touches the file, and the repair
// rebuilds the index from what can still be read.
TEST_F(QczTest, ADamagedArchiveIsToldKeptAndRepaired) {
    struct Case {
        const char* file;
        bool indexReadable;
        size_t keptAfterRepair;
    };
    // The second archive has 40 drawings, one of them damaged, so 39 remain after the repair. The
    // 0 of the first row is not checked, because the number is compared only where the index can
    // be read.
    const Case cases[] = {{"qcz-index-bit-flipped.QCZ", false, 0},
                          {"qcz-drawing-bit-flipped.QCZ", true, 39}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const QByteArray damaged = ReadTestFile(SharedTestData() + QStringLiteral("/damaged/") +
                                                QLatin1String(c.file));
        ASSERT_FALSE(damaged.isEmpty());
        // Starts from an empty folder, so that the copy made by the repair is the only one when
        // they are counted at the end.
        QDir(fDir.Path()).removeRecursively();
        QDir().mkpath(fDir.Path());
        WriteTestFile(fZip, damaged);
        {
            tQuorCadZipFile qcz(1, fZip, false, nullptr);
            TIndexXmlDbEntryList entries;
            if (c.indexReadable) {
                entries = qcz.GetEntries(TShortString());
                ASSERT_EQ(entries.size(), 40u);
                int told = 0;
                for (const TIndexXmlDbEntry& e : entries) {
                    try {
                        // A damaged drawing has to throw; a null answer would pass it off as
                        // missing and fails the check.
                        EXPECT_NE(qcz.GetEntryStream(e), nullptr) << e.guidFileName.toStdString();
                    } catch (const EQczArchiveDamaged& x) {
                        ++told;
                        EXPECT_TRUE(x.Message().contains(e.guidFileName))
                            << x.Message().toStdString();
                    }
                }
                // Exactly one of the 40 drawings raises the fault, and the other 39 read normally.
                EXPECT_EQ(told, 1);
            } else {
                try {
                    qcz.GetEntries(TShortString());
                    ADD_FAILURE() << "a damaged index read as an index";
                } catch (const EQczArchiveDamaged& x) {
                    EXPECT_TRUE(x.Message().contains(QStringLiteral("Index"), Qt::CaseInsensitive))
                        << x.Message().toStdString();
                }
            }
            TMemoryStream s(QByteArray("new"));
            // Adding and removing are both refused while the archive is damaged, also where the
            // index itself can be read.
            EXPECT_THROW(qcz.AddEntry(TShortString("NEW"), tQuorCadZipFile::GenerateFileGuid(), &s),
                         EQczArchiveDamaged);
            EXPECT_THROW(qcz.RemoveEntry(TShortString("N1")), EQczArchiveDamaged);
            qcz.Close();
        }
        EXPECT_EQ(ReadTestFile(fZip), damaged) << "written over";

        tQuorCadZipFile qcz(1, fZip, false, nullptr);
        // Done on a new object; the one above was closed without having changed the file.
        const QString report = qcz.RepairArchive();
        EXPECT_TRUE(report.contains(QStringLiteral(".damaged-"))) << report.toStdString();
        const TIndexXmlDbEntryList kept = qcz.GetEntries(TShortString());
        if (c.indexReadable) {
            EXPECT_EQ(kept.size(), c.keptAfterRepair);
        }
        // The rebuilt index may name only drawings that can be read, so none of these reads may
        // fail.
        for (const TIndexXmlDbEntry& e : kept) EXPECT_NE(qcz.GetEntryStream(e), nullptr);
        TMemoryStream s(QByteArray("new"));
        qcz.AddEntry(TShortString("NEW"), tQuorCadZipFile::GenerateFileGuid(), &s);
        qcz.Close();
        tQuorCadZipFile again(1, fZip, false, nullptr);
        // The archive takes writes again: the kept entries plus the one just added.
        EXPECT_EQ(again.GetEntries(TShortString()).size(), kept.size() + 1);
        const QStringList copies =
            QDir(fDir.Path()).entryList({QStringLiteral("ARTIKEL.QCZ.damaged-*")}, QDir::Files);
        ASSERT_EQ(copies.size(), 1);
        // The copy set aside by the repair holds the damaged file byte for byte.
        EXPECT_EQ(ReadTestFile(fDir.File(copies[0])), damaged);
    }
}

// A save killed half-way leaves the zip layer's temporary "<archive>.XXXXXX"; the next save
// removes it and leaves other names beside the archive alone.
TEST_F(QczTest, TheNextSaveRemovesTheTemporariesOfKilledSaves) {
    // Both have exactly six letters or digits after the archive's name, the form of the zip
    // layer's temporaries.
    const QStringList stale{QStringLiteral("ARTIKEL.QCZ.a1B2c3"),
                            QStringLiteral("ARTIKEL.QCZ.ZZ9xY0")};
    // Near misses that have to stay: seven and eight characters after the dot, and a temporary
    // that belongs to another archive.
    const QStringList others{QStringLiteral("ARTIKEL.QCZ.backup1"),
                             QStringLiteral("ARTIKEL.QCZ.tStKfm90"),
                             QStringLiteral("OTHER.QCZ.a1B2c3")};
    for (const QString& name : stale + others) WriteTestFile(fDir.File(name), QByteArray(100, 'x'));
    {
        tQuorCadZipFile qcz(1, fZip, false, nullptr);
        TMemoryStream s(QByteArray("d"));
        qcz.AddEntry(TShortString("A"), tQuorCadZipFile::GenerateFileGuid(), &s);
        qcz.Close();
    }
    for (const QString& name : stale)
        EXPECT_FALSE(QFileInfo::exists(fDir.File(name))) << name.toStdString();
    for (const QString& name : others)
        EXPECT_TRUE(QFileInfo::exists(fDir.File(name))) << name.toStdString();
}

}  // namespace

namespace {

// The archive's "Index.Xml" cut after the entries that come before the entry of keep + 1,
// in the middle of the next one.
void CutIndexAfter(const QString& zip, int keep) {
    // Reads the index as it is in the file. A failed ASSERT here ends only this function, not the
    // test that called it.
    std::unique_ptr<TMemoryStream> index = ReadCommittedEntry(zip, QStringLiteral("Index.Xml"));
    ASSERT_TRUE(index);
    const QByteArray bytes = index->Bytes();
    // Skips the two bytes of the byte order mark and counts two bytes for each UTF-16 unit.
    QString text = QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData() + 2),
                                      (bytes.size() - 2) / 2);
    qsizetype at = 0;
    // Goes to the start of entry keep + 1: with keep = 2 the loop runs three times and stops at
    // the third "<Entry".
    for (int i = 0; i <= keep; ++i) at = text.indexOf(QStringLiteral("<Entry"), at + 1);
    ASSERT_GT(at, 0);
    // "<Entry" takes 6 characters, so 14 more follow and the text breaks off inside that entry,
    // leaving XML that is not well-formed.
    text = text.left(at + 20);
    // The byte order mark was left out above and is put back, so that the cut is the only fault in
    // the index.
    QByteArray cut("\xFF\xFE", 2);
    cut.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    TQuorAbbreviaZip zipper;
    zipper.SetFileName(zip);
    zipper.SetPassword(FrameworkArchivePassword().toLatin1());
    TMemoryStream s(cut);
    // Takes the place of the index already in the archive under this name; the drawings stay, the
    // one of the lost entry included.
    zipper.AddFileFromStream(QStringLiteral("Index.Xml"), s);
    zipper.DoZip();
}

}  // namespace

// An index cut after two of its three entries: the reader's fault is told once, the two
// entries before it serve their drawings, every change that would save the index without the
// third is refused, and the archive stays as it was; in the zip and in the temporary folder.
TEST_F(QczTest, AnIndexCutShortServesTheEntriesBeforeTheFault) {
    for (const bool tmpDir : {false, true}) {
        SCOPED_TRACE(tmpDir ? "temporary folder" : "zip");
        QFile::remove(fZip);
        {
            tQuorCadZipFile qcz(1, fZip, false, nullptr);
            for (const char* n : {"A", "B", "C"}) {
                TMemoryStream s(QByteArray("drawing ") + n);
                qcz.AddEntry(TShortString(n), tQuorCadZipFile::GenerateFileGuid(), &s);
            }
            qcz.Close();
        }
        // Keeps "A" and "B" and cuts inside the entry of "C".
        CutIndexAfter(fZip, 2);
        const QByteArray damaged = ReadTestFile(fZip);

        {
            tQuorCadZipFile qcz(1, fZip, false, nullptr);
            qcz.SetUseTmpZipDir(tmpDir);
            try {
                // The first access reads the index and has to tell the fault, even though the
                // entry asked for comes before it.
                qcz.GetEntryStream(TShortString("A"));
                ADD_FAILURE() << "the damage was not told";
            } catch (const EQczArchiveDamaged& e) {
                EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Cannot read xml stream: ")))
                    << e.what();
            }
            EXPECT_EQ(Bytes(qcz.GetEntryStream(TShortString("A")).get()), "drawing A");
            EXPECT_EQ(Bytes(qcz.GetEntryStream(TShortString("B")).get()), "drawing B");
            // "C" stands behind the cut, so it can only be answered as missing; the fault told
            // before is what explains it.
            EXPECT_EQ(qcz.GetEntryStream(TShortString("C")), nullptr);
            EXPECT_EQ(qcz.GetEntries(TShortString()).size(), 2u);

            TMemoryStream s(QByteArray("new"));
            // Runs a change that must throw. The message has to say that entries would be lost and
            // also to repeat the reader's own fault.
            const auto refused = [](const std::function<void()>& change, const char* what) {
                try {
                    change();
                    ADD_FAILURE() << what << " was allowed";
                } catch (const EQczArchiveDamaged& e) {
                    EXPECT_TRUE(e.Message().contains(QStringLiteral("would lose the entries")))
                        << what << ": " << e.what();
                    EXPECT_TRUE(e.Message().contains(QStringLiteral("Cannot read xml stream")));
                }
            };
            refused(
                [&] { qcz.AddEntry(TShortString("D"), tQuorCadZipFile::GenerateFileGuid(), &s); },
                "adding");
            refused([&] { qcz.RemoveEntry(TShortString("A")); }, "removing");
            refused([&] { qcz.UpdateEntry(TShortString("B"), -1, &s); }, "updating");
            // "C" is not among the entries read. The refusal has to come first, as a plain false
            // would look like an ordinary unknown number.
            refused([&] { qcz.UpdateEntry(TShortString("C"), -1, &s); }, "updating a lost entry");
            qcz.Close();
            // Also after a session full of refusals Close clears the extraction folder; in the zip
            // round there was none.
            EXPECT_EQ(ExtractedFiles(), QStringList());
        }
        EXPECT_EQ(ReadTestFile(fZip), damaged) << "written over";

        // A later opening tells the damage again before it serves.
        tQuorCadZipFile again(1, fZip, false, nullptr);
        again.SetUseTmpZipDir(tmpDir);
        // Having told the fault is remembered by the object, not in the file, so a new object
        // throws once and then serves the two entries.
        EXPECT_THROW(again.GetEntries(TShortString()), EQczArchiveDamaged);
        EXPECT_EQ(again.GetEntries(TShortString()).size(), 2u);
    }
}
