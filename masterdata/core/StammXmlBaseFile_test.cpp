/*
 * Checks reading, editing, saving and locking of an XML entry file by driving the base class
 * through TTestXmlFile and TTestEntry. A typical test puts a document into a fresh folder, opens
 * it for writing, changes entries by their number, and closes or flushes. It then compares the raw
 * bytes on disk, or reads the path with a second object, because the first one could answer from
 * memory. The later tests force trouble: broken documents, a failed write, a foreign change, a
 * second writer and a killed process. There the old bytes and the pending change matter as much as
 * the error raised.
 */
#include "masterdata/core/StammXmlBaseFile.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QProcess>
#include <functional>
#include <random>

#include "foundation/Basics.h"
#include "masterdata/core/test_StammXmlFixture.h"
#include "platform/win/WinSeams.h"
#include "platform/win/test_TempDir.h"

namespace {

const QString kCRLF = QStringLiteral("\r\n");

// Ends each line with CR LF, the last one included: two lines "<Root>" and "</Root>" give
// "<Root>\r\n</Root>\r\n". The comparisons are byte for byte, so the final line end counts.
QString Doc(const QStringList& lines) { return lines.join(kCRLF) + kCRLF; }

// Only entry 2 is changed, but a flush writes the whole document. Entry 1 therefore passes through
// memory and back, and its unknown attribute and child elements must come out exactly as they went
// in.
TEST(StammXmlBaseFile, RoundTripKeepsUnknownContentInTheStoredForm) {
    TTestFolder dir;
    // Root attribute, unknown attribute and nested unknown elements, two same-named siblings,
    // text of a character beyond U+FFFF and an umlaut, written as one reference each.
    const QString original = Doc({
        QStringLiteral("<Root Version=\"3\">"),
        QStringLiteral("  <Entry Name=\"A\" Value=\"&#228;&#128512;\" Extra=\"x\">"),
        QStringLiteral("    <Child Id=\"1\">"),
        QStringLiteral("      <Deep K=\"v\"/>"),
        QStringLiteral("    </Child>"),
        QStringLiteral("    <Child Id=\"2\"/>"),
        QStringLiteral("  </Entry>"),
        QStringLiteral("  <Entry Name=\"B\"/>"),
        QStringLiteral("</Root>"),
    });
    const QString path = dir.Put(QStringLiteral("t.xml"), StoredForm(original));
    {
        TTestXmlFile f(path);
        f.OpenRw();
        ASSERT_EQ(f.GetSize(), 2);
        auto a = f.Ent(1);
        // Reference 228 is U+00E4 and 128512 is U+1F600. A QString holds the second as two UTF-16
        // units, yet the file must keep one reference for it, not one for each half.
        EXPECT_EQ(a->Value, QString::fromUcs4(U"\u00E4\U0001F600"));
        // A change in a value that needs references: tab, LF, CR survive; other controls go.
        auto b = std::dynamic_pointer_cast<TTestEntry>(f.Ent(2)->clone());
        b->Value = QStringLiteral("a\tb\nc\rd") + QChar(1) + QStringLiteral("e");
        f.WriteEnt(2, b);
        f.Close();
    }
    // An XML reader turns a literal tab or line break inside an attribute into a space, so these
    // are expected as references 9, 10 and 13. U+0001 is not allowed in XML 1.0 even as a
    // reference; it is dropped and "d" and "e" become neighbours.
    const QString expected = Doc({
        QStringLiteral("<Root Version=\"3\">"),
        QStringLiteral("  <Entry Name=\"A\" Value=\"&#228;&#128512;\" Extra=\"x\">"),
        QStringLiteral("    <Child Id=\"1\">"),
        QStringLiteral("      <Deep K=\"v\"/>"),
        QStringLiteral("    </Child>"),
        QStringLiteral("    <Child Id=\"2\"/>"),
        QStringLiteral("  </Entry>"),
        QStringLiteral("  <Entry Name=\"B\" Value=\"a&#9;b&#10;c&#13;de\"/>"),
        QStringLiteral("</Root>"),
    });
    EXPECT_EQ(ReadTestFile(path), StoredForm(expected));
    // An independent parser confirms that the output is well-formed. QProcess::execute returns a
    // negative number when the program cannot be started, so this also fails on a machine without
    // xmllint.
    EXPECT_EQ(QProcess::execute(QStringLiteral("xmllint"), {QStringLiteral("--noout"), path}), 0);
    TTestXmlFile again(path);
    EXPECT_EQ(again.Ent(2)->Value, QStringLiteral("a\tb\nc\rde"));
}

TEST(StammXmlBaseFile, EmptyDocumentAndCreatedFile) {
    TTestFolder dir;
    const QString path = dir.File(QStringLiteral("new.xml"));
    TTestXmlFile f(path);
    EXPECT_FALSE(f.FileExists());
    // A missing file counts as an empty document: asking for its size neither raises nor creates
    // it.
    EXPECT_EQ(f.GetSize(), 0);
    EXPECT_TRUE(f.createIfNotExists());
    EXPECT_EQ(ReadTestFile(path), StoredForm(QStringLiteral("<Root/>")));
    f.OpenRw();
    f.AddEnt(TTestEntry::Make(QStringLiteral("X")));
    f.DeleteEnt(1);
    f.Close();
    // The entry was added and removed again, but the document still counts as changed and is
    // written at Close. The line end shows this: creation writes the bare element, a flush ends it
    // with CR LF.
    EXPECT_EQ(ReadTestFile(path), StoredForm(QStringLiteral("<Root/>\r\n")));
    TTestXmlFile missingFolder(dir.File(QStringLiteral("no/such.xml")));
    EXPECT_FALSE(missingFolder.createIfNotExists());
    EXPECT_FALSE(QFileInfo::exists(dir.File(QStringLiteral("no"))));
}

TEST(StammXmlBaseFile, AFolderInPlaceOfTheFileIsNotAFile) {
    TTestFolder dir;
    const QString path = dir.File(QStringLiteral("supplier.xml"));
    ASSERT_TRUE(QDir().mkpath(path));
    TTestXmlFile f(path);
    // All steps run on the same object, so a refused open must not leave it in a state where the
    // next step behaves differently.
    const std::function<void()> steps[] = {[&] { f.GetSize(); }, [&] { f.Open(); },
                                           [&] { f.OpenRw(); }, [&] { f.createIfNotExists(); }};
    for (const auto& step : steps) {
        try {
            step();
            ADD_FAILURE() << "a folder read as a file";
        } catch (const Exception& e) {
            EXPECT_EQ(e.ClassName(), QStringLiteral("ENotAFile")) << e.Message().toStdString();
        }
    }
    EXPECT_TRUE(QFileInfo(path).isDir());
}

// The groups arrive as A, A, B, A and give three group elements. The last A is not merged into the
// first, since that would move entry 4 ahead of entry 3 and lose the document order.
TEST(StammXmlBaseFile, GroupRunsAreWrittenOneGroupElementEach) {
    TTestFolder dir;
    const QString path = dir.File(QStringLiteral("g.xml"));
    {
        TTestXmlFile f(path, true);
        f.OpenRw();
        for (auto [n, g] : {std::pair{"1", "A"}, {"2", "A"}, {"3", "B"}, {"4", "A"}})
            f.AddEnt(TTestEntry::Make(QLatin1String(n), {}, QLatin1String(g)));
        f.Close();
    }
    const QString expected = Doc({
        QStringLiteral("<Root>"),
        QStringLiteral("  <Group Id=\"A\">"),
        QStringLiteral("    <Entry Name=\"1\" Group=\"A\"/>"),
        QStringLiteral("    <Entry Name=\"2\" Group=\"A\"/>"),
        QStringLiteral("  </Group>"),
        QStringLiteral("  <Group Id=\"B\">"),
        QStringLiteral("    <Entry Name=\"3\" Group=\"B\"/>"),
        QStringLiteral("  </Group>"),
        QStringLiteral("  <Group Id=\"A\">"),
        QStringLiteral("    <Entry Name=\"4\" Group=\"A\"/>"),
        QStringLiteral("  </Group>"),
        QStringLiteral("</Root>"),
    });
    EXPECT_EQ(ReadTestFile(path), StoredForm(expected));
    // A selector's list holds only its exact value; "a" matches the element but not the list.
    TTestXmlFile f(path, true);
    f.SelectGroup(QStringLiteral("A"));
    // Both A runs count: entries 1, 2 and 4. Numbers follow the filter, so number 3 here is the
    // entry named "4".
    EXPECT_EQ(f.GetSize(), 3);
    EXPECT_EQ(f.Ent(3)->Name, QStringLiteral("4"));
    f.SelectGroup(QStringLiteral("a"));
    EXPECT_EQ(f.GetSize(), 0);
    f.SelectGroup(QString());
    EXPECT_EQ(f.GetSize(), 4);
}

TEST(StammXmlBaseFile, FindAndFilterRules) {
    TMemoryStream stream;
    const QByteArray doc = StoredForm(Doc({
        QStringLiteral("<Root>"),
        QStringLiteral("  <Entry Name=\"abc\" Value=\"1\"/>"),
        QStringLiteral("  <Entry Name=\"ABC\" Value=\"2\"/>"),
        QStringLiteral("  <Entry Name=\"x*\" Value=\"3\"/>"),
        QStringLiteral("</Root>"),
    }));
    // Writing leaves the stream position at the end and nothing here rewinds it, so the file must
    // read from the start by itself. The stream is declared before the file object and so outlives
    // it.
    stream.WriteBuffer(doc.constData(), doc.size());
    TTestXmlFile f(&stream);
    // The later of two case twins wins, whichever spelling is asked.
    for (const char* key : {"abc", "Abc", "ABC"}) {
        auto e = std::dynamic_pointer_cast<TTestEntry>(f.FindEnt(QLatin1String(key), false));
        ASSERT_TRUE(e);
        EXPECT_EQ(e->Value, QStringLiteral("2"));
        EXPECT_EQ(f.GetLastEnt(), 2);
    }
    EXPECT_EQ(std::dynamic_pointer_cast<TTestEntry>(f.FindEnt(QStringLiteral("*"), false))->Value,
              QStringLiteral("1"));
    EXPECT_EQ(f.GetLastEnt(), 1);
    // Continues from the entry the "*" search stopped at, so the two calls belong together:
    // LastEnt is 1 and the next match is entry 2.
    EXPECT_EQ(std::dynamic_pointer_cast<TTestEntry>(f.FindNextEnt())->Value, QStringLiteral("2"));
    // Only "*" alone is a wildcard.
    EXPECT_FALSE(f.FindEnt(QStringLiteral("a*"), false));
    // Here the star is an ordinary character of the key: "X*" finds the entry named "x*" because
    // case is ignored.
    EXPECT_TRUE(f.FindEnt(QStringLiteral("X*"), false));
    try {
        f.FindEnt(QStringLiteral("nope"), true);
        ADD_FAILURE();
    } catch (const Exception& e) {
        // A document held in a stream has no file name, hence the empty quotes in the message.
        EXPECT_EQ(e.Message(), QStringLiteral("File \"\": Entry \"nope\" not found."));
    }
    auto sel = std::make_shared<tFilterSelector>(QStringLiteral("G"), QStringLiteral("Id"),
                                                 QStringLiteral("Ab"));
    EXPECT_THROW(f.SetFilterKey(2, sel), EListError);
    TSaxAttributes attrs;
    attrs.Add(QStringLiteral("Id"), QStringLiteral("aB"));
    // Matches ignores case, so "aB" fits a selector for "Ab". After SetFilterMatch with the same
    // attributes the selector still reports no match, because that comparison is exact.
    EXPECT_TRUE(sel->Matches(attrs));
    sel->SetFilterMatch(attrs, 0);
    EXPECT_FALSE(sel->IsMatched());
}

TEST(StammXmlBaseFile, WritesNeedWriteModeAndKnownKeys) {
    TTestFolder dir;
    const QString path = dir.Put(QStringLiteral("w.xml"), StoredForm(QStringLiteral("<Root/>")));
    TTestXmlFile f(path);
    EXPECT_THROW(f.AddEnt(TTestEntry::Make(QStringLiteral("A"))), TFatalException);
    f.OpenRw();
    try {
        // Without a number, WriteEnt looks the entry up by its key. An unknown key raises instead
        // of adding the entry.
        f.WriteEnt(IStammXmlEntryPtr(TTestEntry::Make(QStringLiteral("Q"))));
        ADD_FAILURE();
    } catch (const TFatalException& e) {
        EXPECT_TRUE(e.Message().contains(
            QStringLiteral("TStammXmlBaseFile: Entry \"Q\" not found during WriteEnt.")));
    }
    // SortInEnt returns the position taken, counted from 1. "M" goes into the empty list at 1; "C"
    // sorts before it, also takes 1 and pushes "M" to 2.
    EXPECT_EQ(f.SortInEnt(TTestEntry::Make(QStringLiteral("M"))), 1);
    EXPECT_EQ(f.SortInEnt(TTestEntry::Make(QStringLiteral("C"))), 1);
    EXPECT_EQ(f.Ent(2)->Name, QStringLiteral("M"));
}

TEST(StammXmlBaseFile, SortOfAReadOnlyFileStaysInMemory) {
    TTestFolder dir;
    const QByteArray bytes =
        StoredForm(Doc({QStringLiteral("<Root>"), QStringLiteral("  <Entry Name=\"B\"/>"),
                        QStringLiteral("  <Entry Name=\"A\"/>"), QStringLiteral("</Root>")}));
    const QString path = dir.Put(QStringLiteral("s.xml"), bytes);
    TTestXmlFile f(path);
    f.Sort();
    EXPECT_EQ(f.Ent(1)->Name, QStringLiteral("A"));
    // Passes only while IsRO is true: sorting must not switch the file to write mode, or Close
    // could write the new order.
    EXPECT_FALSE(f.IsRO() == false);
    f.Close();
    EXPECT_EQ(ReadTestFile(path), bytes);
}

// One broken document and what must still be readable from it. A text that is not well-formed
// raises at the first access; a well-formed one that breaks the entry rules only records its
// error.
struct BadDocument {
    const char* name;
    QString text;
    int entriesRead;
    QString errorPart;  // in the parse error; raised by the first access when raises is set
    bool raises;
};

TEST(StammXmlBaseFile, BadDocumentsAreNeverWritten) {
    const BadDocument cases[] = {
        {"truncated",
         Doc({QStringLiteral("<Root>"), QStringLiteral("  <Entry Name=\"A\"/>"),
              QStringLiteral("  <Entry Name=\"B\">")}),
         2, QStringLiteral("(line 4, col 1) (element \"Entry\")"), true},
        {"wrong root",
         Doc({QStringLiteral("<Other>"), QStringLiteral("  <Entry Name=\"A\"/>"),
              QStringLiteral("</Other>")}),
         1, QStringLiteral("root element \"Root\" expected, found \"Other\""), false},
        {"entry without key",
         Doc({QStringLiteral("<Root>"), QStringLiteral("  <Entry Name=\"A\"/>"),
              QStringLiteral("  <Entry Value=\"lost\"/>"), QStringLiteral("</Root>")}),
         1, QStringLiteral("element \"Entry\" without \"Name\" (line 3)"), false},
        {"element outside the entries",
         Doc({QStringLiteral("<Root>"), QStringLiteral("  <Note Text=\"keep\"/>"),
              QStringLiteral("</Root>")}),
         0, QStringLiteral("element \"Note\" outside the entries (line 2)"), false},
    };
    for (const BadDocument& c : cases) {
        SCOPED_TRACE(c.name);
        TTestFolder dir;
        const QByteArray bytes = StoredForm(c.text);
        const QString path = dir.Put(QStringLiteral("bad.xml"), bytes);
        TTestXmlFile f(path);
        // Opening does not raise even for the truncated text; the document is analysed at the
        // first access, here GetSize.
        f.OpenRw();
        if (c.raises) {
            try {
                f.GetSize();
                ADD_FAILURE() << "no error";
            } catch (const Exception& e) {
                EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Cannot open file \"") + path))
                    << e.Message().toStdString();
            }
        }
        // The error is raised once. Later reads return the entries found before the failure, while
        // ParseFailed stays set and blocks the writes below.
        EXPECT_EQ(f.GetSize(), c.entriesRead);
        ASSERT_TRUE(f.ParseFailed());
        EXPECT_TRUE(f.ParseError().contains(c.errorPart)) << f.ParseError().toStdString();
        EXPECT_THROW(f.AddEnt(TTestEntry::Make(QStringLiteral("Z"))), EStammXmlParseFailed);
        if (c.entriesRead > 0) {
            EXPECT_THROW(f.DeleteEnt(1), EStammXmlParseFailed);
            EXPECT_THROW(f.WriteEnt(1, f.ReadEnt(1)), EStammXmlParseFailed);
            EXPECT_THROW(f.Sort(), EStammXmlParseFailed);
        }
        f.Close();
        EXPECT_EQ(ReadTestFile(path), bytes);
        // Mended on disk, the file reads and writes again.
        WriteTestFile(path, StoredForm(QStringLiteral("<Root/>")));
        f.OpenRw();
        f.AddEnt(TTestEntry::Make(QStringLiteral("Z")));
        EXPECT_FALSE(f.ParseFailed());
    }
}

TEST(StammXmlBaseFile, BackupsRotateOnlyWhenAsked) {
    TTestFolder dir;
    const QString path = dir.Put(QStringLiteral("b.xml"), StoredForm(QStringLiteral("<Root/>")));
    {
        TTestXmlFile f(path);
        f.OpenRw();
        f.Close();
        EXPECT_FALSE(QFileInfo::exists(dir.File(QStringLiteral("b.BK1"))));
    }
    TTestXmlFile f(path);
    f.SetIgnoreBackup(false);
    QList<QByteArray> states;
    for (int i = 0; i < 3; ++i) {
        states << ReadTestFile(path);
        f.OpenRw();
        f.AddEnt(TTestEntry::Make(QString::number(i)));
        f.Close();
    }
    // Each state is the file before its round: states[1] holds entry 0, states[2] holds entries 0
    // and 1. BK1 is the newest backup and BK2 the one before it; states[0] has been rotated out.
    EXPECT_EQ(ReadTestFile(dir.File(QStringLiteral("b.BK2"))), states[1]);
    EXPECT_EQ(ReadTestFile(dir.File(QStringLiteral("b.BK1"))), states[2]);
}

TEST(StammXmlBaseFile, AFailedSaveKeepsTheOldFileAndTheChanges) {
    TTestFolder dir;
    const QByteArray bytes = StoredForm(QStringLiteral("<Root/>"));
    const QString path = dir.Put(QStringLiteral("d.xml"), bytes);
    // The failing write is expected to end in a time-out error, so the test runs on a manual clock
    // instead of real time.
    TScopedWinClock clock(std::make_shared<TManualClock>());
    TTestXmlFile f(path);
    f.OpenRw();
    f.AddEnt(TTestEntry::Make(QStringLiteral("A")));
    FailWinFileOperation(1, ERROR_DISK_FULL, TWinFileOp::Write, 1000, QStringLiteral("d.xml"));
    EXPECT_THROW(f.Flush(), EFileTimeOutError);
    ClearWinFileFaults();
    EXPECT_EQ(ReadTestFile(path), bytes);
    EXPECT_TRUE(f.NeedsFlush());
    // With the fault cleared, the same pending change is written without adding the entry again.
    f.Flush();
    TTestXmlFile again(path);
    EXPECT_EQ(again.GetSize(), 1);
}

TEST(StammXmlBaseFile, AFileChangedBehindOurBackIsNotOverwritten) {
    TTestFolder dir;
    const QString path = dir.Put(QStringLiteral("c.xml"), StoredForm(QStringLiteral("<Root/>")));
    TTestXmlFile f(path);
    f.Open();
    // Makes the object read the document now, before the other write. Without an earlier reading
    // there would be no old stamp for the flush to compare.
    EXPECT_EQ(f.GetSize(), 0);
    // Another program writes between our reading and our writing.
    const QByteArray theirs =
        StoredForm(Doc({QStringLiteral("<Root>"), QStringLiteral("  <Entry Name=\"T\"/>"),
                        QStringLiteral("</Root>")}));
    WriteTestFile(path, theirs);
    // Switching to write mode neither rereads the file nor reports the conflict; it comes to light
    // only when the flush compares stamps.
    f.OpenRw();
    f.AddEnt(TTestEntry::Make(QStringLiteral("O")));
    EXPECT_THROW(f.Flush(), EStammXmlFileChanged);
    EXPECT_EQ(ReadTestFile(path), theirs);
    EXPECT_TRUE(f.NeedsFlush());
}

TEST(StammXmlBaseFile, OneWriterAtATimeAcrossProcesses) {
    TTestFolder dir;
    const QString path = dir.Put(QStringLiteral("p.xml"), StoredForm(QStringLiteral("<Root/>")));
    TTestXmlFile f(path);
    f.OpenRw();
    f.AddEnt(TTestEntry::Make(QStringLiteral("Mine")));
    f.Flush();  // the lock moves to the replaced file
    const pid_t child = fork();
    if (child == 0) {
        TTestXmlFile other(path);
        const bool got = other.TryOpenRW();
        other.Open();
        // Being held off from writing must not prevent reading: the child sees the one flushed
        // entry. It leaves through _exit so that the destructor of the inherited copy of f does
        // not run.
        _exit(!got && other.GetSize() == 1 ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // A second object in this process is held off the same way.
    TTestXmlFile second(path);
    // A lock owned by the process, as POSIX record locks are, would let this second object in, so
    // the same-process case needs its own check.
    EXPECT_THROW(second.OpenRw(), EStammXmlFileLocked);
    f.Close();
    second.OpenRw();
    second.AddEnt(TTestEntry::Make(QStringLiteral("Theirs")));
    second.Close();
    TTestXmlFile check(path);
    EXPECT_EQ(check.GetSize(), 2);
}

TEST(StammXmlBaseFile, KillDuringFlushLeavesTheOldOrTheNewDocument) {
    TTestFolder dir;
    const QString path = dir.Put(QStringLiteral("k.xml"), StoredForm(QStringLiteral("<Root/>")));
    std::mt19937 rng(7);
    for (int round = 0; round < 30; ++round) {
        int before = 0;
        {
            TTestXmlFile f(path);
            before = f.GetSize();
        }
        const pid_t child = fork();
        if (child == 0) {
            TTestXmlFile f(path);
            f.OpenRw();
            // 2000 values of 200 characters take about 800,000 bytes in UTF-16, which gives the
            // kill a real chance to land within the write. The round number in the key keeps the
            // names distinct between rounds.
            for (int i = 0; i < 2000; ++i)
                f.AddEnt(TTestEntry::Make(QStringLiteral("E%1_%2").arg(round).arg(i),
                                          QString(200, QLatin1Char('v'))));
            f.Flush();
            _exit(0);
        }
        // A delay of 0 to 60 ms spreads the kill over the time before, during and after the flush.
        // The fixed seed repeats the delays, but not the exact point the child has reached. A
        // child that has already ended stays waitable, so its process id cannot belong to another
        // process yet.
        usleep(useconds_t(std::uniform_int_distribution<int>(0, 60000)(rng)));
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        TTestXmlFile f(path);
        const int n = f.GetSize();
        EXPECT_FALSE(f.ParseFailed());
        // With 2000 entries before the round, only 2000 or 4000 are accepted; a number between
        // would mean a partly written document had reached the target.
        EXPECT_TRUE(n == before || n == before + 2000) << n;
    }
}

}  // namespace
