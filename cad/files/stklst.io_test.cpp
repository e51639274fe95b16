/*
 * Checks the reading of entries out of pack files, from a file path, from a stream in memory and
 * through a shared multi reader. The helpers build real zip archives in a temporary folder and lay
 * out record lists byte by byte, and the tests then compare what the readers hand back with those
 * bytes. Missing entries, tiny archives, null arguments and damaged records are covered as well.
 * Archives that are not zip go through an external program, which the last test replaces with a
 * small script.
 */
#include <gtest/gtest.h>

#include <QProcess>
#include <cstring>

#include "cad/files/stklst.io.h"
#include "foundation/test_ErrorReports.h"
#include "platform/win/test_TempDir.h"

namespace {
// A pack written by Info-ZIP with the framework password.
QString MakePack(const TTestFolder& dir, const QString& name,
                 const QList<QPair<QString, QByteArray>>& entries) {
    QStringList files;
    for (const auto& [entry, bytes] : entries) {
        // The sources lie under src and zip runs inside that folder, so the entry names in the
        // archive carry no folder prefix.
        dir.Put(QStringLiteral("src/") + entry, bytes);
        files << entry;
    }
    QProcess zip;
    zip.setWorkingDirectory(dir.File(QStringLiteral("src")));
    zip.start(QStringLiteral("zip"), QStringList{QStringLiteral("-q"), QStringLiteral("-P"),
                                                 FrameworkArchivePassword(), dir.File(name)} +
                                         files);
    // These expectations do not end the test: without a zip program on the search path they fail
    // here, and the path is still returned to the caller.
    EXPECT_TRUE(zip.waitForFinished());
    EXPECT_EQ(zip.exitCode(), 0);
    return dir.File(name);
}

// Lays the records out one after another: a two-byte tag, a two-byte signed length, then the
// bytes. A record of 26 bytes thus takes 30. Tag and length are copied in the byte order of the
// machine.
QByteArray Records(std::initializer_list<std::pair<uint16_t, QByteArray>> recs) {
    QByteArray out;
    for (const auto& [tag, bytes] : recs) {
        const uint16_t t = tag;
        const int16_t len = int16_t(bytes.size());
        out.append(reinterpret_cast<const char*>(&t), 2);
        out.append(reinterpret_cast<const char*>(&len), 2);
        out.append(bytes);
    }
    return out;
}
}  // namespace

TEST(PakFiles, ZipPacksFromFileStreamAndMultiReader) {
    TTestFolder dir;
    const QString pack = MakePack(dir, QStringLiteral("p.pak"),
                                  {{QStringLiteral("ABC.CAD"), QByteArray("0123456789")},
                                   {QStringLiteral("lower.dat"), QByteArray("xyz")}});
    // The last argument is the record size. The ten bytes of the entry give two whole records of
    // four; the two bytes left over are no record, so the third GetEnt answers false.
    tPakFileReader file(pack, QStringLiteral("abc.cad"), 4);
    ASSERT_TRUE(file.Open());
    char buf[4];
    EXPECT_TRUE(file.GetEnt(buf));
    EXPECT_EQ(QByteArray(buf, 4), QByteArray("0123"));
    TMemoryStream all;
    EXPECT_TRUE(file.FillIntoStream(all));
    EXPECT_EQ(all.Bytes(), QByteArray("0123456789"));
    EXPECT_TRUE(file.GetEnt(buf));  // the entry's position is kept
    EXPECT_EQ(QByteArray(buf, 4), QByteArray("4567"));
    EXPECT_FALSE(file.GetEnt(buf));
    EXPECT_TRUE(file.Eof());
    EXPECT_TRUE(file.Close());
    EXPECT_FALSE(file.Close());

    // The stream is handed over by address and must outlive the reader; being declared first, it
    // is destroyed after it.
    TMemoryStream packBytes(TTestFolder::Read(pack));
    tPakFileReader fromStream(&packBytes, QStringLiteral("LOWER.DAT"), 3);
    ASSERT_TRUE(fromStream.Open());
    EXPECT_EQ(fromStream.ArchiveFileName(), QStringLiteral("Memorystream:LOWER.DAT"));

    tPakFileMultiReader multi(pack);
    EXPECT_TRUE(multi.EntryExists(QStringLiteral("Abc.cad")));
    EXPECT_TRUE(multi.EntryExists(QStringLiteral("LOWER.dat")));
    EXPECT_FALSE(multi.EntryExists(QStringLiteral("none")));
    tPakFileReader viaMulti(&multi, QStringLiteral("lower.dat"), 3);
    ASSERT_TRUE(viaMulti.Open());
    EXPECT_EQ(viaMulti.ArchiveFileName(), QStringLiteral("Multireader for:p.pak"));

    // A missing entry answers False, and reports only with FatalBreak.
    TErrorReports reports;
    tPakFileReader missing(pack, QStringLiteral("gone.cad"), 1);
    EXPECT_FALSE(missing.Open());
    EXPECT_EQ(reports.Count(), 0);
    tPakFileReader fatal(pack, QStringLiteral("gone.cad"), 1);
    fatal.SetFatalBreak(true);
    EXPECT_FALSE(fatal.Open());
    EXPECT_EQ(reports.LastText(),
              QStringLiteral("Could not extract entry \"gone.cad\" archive \"") + pack +
                  QStringLiteral("\" ."));
}

TEST(PakFiles, TinyArchivesAndNilArguments) {
    TTestFolder dir;
    // Nothing at all, and three bytes, which cannot hold even the four-byte signature of a zip
    // archive.
    for (const QByteArray& bytes : {QByteArray(), QByteArray("PK\3")}) {
        const QString f = dir.Put(QStringLiteral("small.pak"), bytes);
        tPakFileReader r(f, QStringLiteral("x"), 1);
        EXPECT_FALSE(r.Open());
        tPakFileMultiReader m(f);
        EXPECT_FALSE(m.EntryExists(QStringLiteral("x")));
        TMemoryStream s;
        EXPECT_FALSE(m.FillIntoStream(QStringLiteral("x"), &s));
    }
    EXPECT_THROW(tPakFileMultiReader(static_cast<TStream*>(nullptr)), EArgumentNilException);
    // EXPECT_THROW checks the type and this second attempt the text. Alone it would pass when
    // nothing is thrown, so the line above must stay.
    try {
        tPakFileMultiReader(static_cast<TStream*>(nullptr));
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(),
                  QStringLiteral("tPakFileMultiReader.Create: anArchiveStream must be valid."));
    }
}

TEST(PakFiles, RecordListEntries) {
    TTestFolder dir;
    // The list below has records of 26 bytes, so r26 fills one exactly and r20 is six bytes short.
    const QByteArray r26(26, 'a'), r20(20, 'b');
    const QString pack =
        MakePack(dir, QStringLiteral("r.pak"),
                 {{QStringLiteral("ok.lst"), Records({{1, r26}, {1, r26}, {2, r26}, {1, r26}})},
                  {QStringLiteral("short.lst"), Records({{1, r26}, {1, r20}})},
                  {QStringLiteral("neg.lst"), Records({{1, r26}}) + QByteArray("\1\0\xff\xff", 4)},
                  {QStringLiteral("cut.lst"), QByteArray("\1\0", 2)}});
    // In the pack, neg.lst ends in a tag 1 with the length bytes ff ff, which is -1 as a signed
    // value, and cut.lst holds two of the four bytes of a record head.
    tPakFileMultiReader multi(pack);
    tOpenArray list(26, QStringLiteral("L"));
    ASSERT_TRUE(multi.FillIntoVram(QStringLiteral("ok.lst"), &list, false));
    EXPECT_EQ(list.GetSize(), 2);  // a tag 2 ends the list
    EXPECT_THROW(multi.FillIntoVram(QStringLiteral("short.lst"), &list, false), EInvalidOperation);
    // The two records of the earlier call are gone, and the one read before the exception stays in
    // the list.
    EXPECT_EQ(list.GetSize(), 1);
    ASSERT_TRUE(multi.FillIntoVram(QStringLiteral("short.lst"), &list, true));
    ASSERT_EQ(list.GetSize(), 2);
    // The fields a shorter record lacks are zero, not the previous record's.
    EXPECT_EQ(QByteArray(static_cast<const char*>(list.GetEntPtr(2)), 26),
              QByteArray(20, 'b') + QByteArray(6, '\0'));
    EXPECT_THROW(multi.FillIntoVram(QStringLiteral("neg.lst"), &list, true), EInvalidOperation);
    EXPECT_FALSE(multi.FillIntoVram(QStringLiteral("absent.lst"), &list, true));
    EXPECT_EQ(list.GetSize(), 0);
    // Half a record head is no record, even where shorter records pass.
    ASSERT_TRUE(multi.FillIntoVram(QStringLiteral("cut.lst"), &list, true));
    EXPECT_EQ(list.GetSize(), 0);
}

TEST(PakFiles, OldPacksNeedTheUpgrader) {
    // Each argument stays an element of its own, so the blank in the entry name needs no quotes.
    EXPECT_EQ(tUpgraderProcessStarter::BuildArguments(
                  QStringLiteral("D:\\x.ARC"), QStringLiteral("EXTRACT"),
                  {QStringLiteral("C:\\t\\"), QStringLiteral("a b.CAD")}),
              (QStringList{QStringLiteral("D:\\x.ARC"), QStringLiteral("EXTRACT"),
                           QStringLiteral("C:\\t\\"), QStringLiteral("a b.CAD")}));
    TTestFolder dir;
    const QString arc = dir.Put(QStringLiteral("old.ARC"), QByteArray("ARC-old-format"));
    TErrorReports reports;
    tPakFileReader r(arc, QStringLiteral("a.cad"), 1);
    // Nothing exists at this path, so the start itself fails and the report can be checked.
    r.Upgrader().SetExePath(dir.File(QStringLiteral("missing-upgrader")));
    EXPECT_FALSE(r.Open());
    EXPECT_EQ(reports.LastProc(), QStringLiteral("tUpgraderProcessStarter.startProcess"));
    EXPECT_TRUE(reports.LastText().startsWith(
        QStringLiteral("Error while calling UBRIX.QX.ProjectUpgrader.exe: ")));

    // A stand-in program that extracts by writing the entry into the folder.
    const QString tool = dir.Put(QStringLiteral("UBRIX.QX.ProjectUpgrader.exe"),
                                 "#!/bin/sh\n[ \"$2\" = EXTRACT ] || exit 3\n"
                                 "printf 'old entry' > \"$3$4\"\n");
    // Without the execute bit the script could not be started.
    QFile::setPermissions(tool, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    tPakFileReader good(arc, QStringLiteral("a b.cad"), 3);
    good.Upgrader().SetExePath(tool);
    ASSERT_TRUE(good.Open()) << reports.LastText().toStdString()
                             << good.Upgrader().Error().toStdString()
                             << good.Upgrader().ConsoleOutput().Text().toStdString();
    TMemoryStream s;
    EXPECT_TRUE(good.FillIntoStream(s));
    EXPECT_EQ(s.Bytes(), QByteArray("old entry"));
    // Entry names that would leave the private folder are refused before anything runs.
    tPakFileReader escape(arc, QStringLiteral("../x.cad"), 1);
    // The working script is set here, so a missing program cannot be the reason for the refusal.
    escape.Upgrader().SetExePath(tool);
    EXPECT_FALSE(escape.Open());
}
