/*
 * Tests the line splitter on byte strings, and the header check and runner on files written to a
 * test folder. The executables are either minimal headers built in memory, which are classified or
 * refused but not started, or small shell scripts that really run, so the tests need /bin/sh.
 */
#include "foundation/ConsoleRunner.h"

#include <gtest/gtest.h>

#include <QFile>

#include "platform/win/test_TempDir.h"

namespace {

// Passes everything in one Add call and then finishes, so an unterminated last line is included.
QStringList Split(const QByteArray& bytes) {
    TStringList lines;
    TOutputLineSplitter s(&lines);
    s.Add(bytes.constData(), size_t(bytes.size()));
    s.Finish();
    return lines.ToQStringList();
}

TEST(OutputLines, SplitAndReturnToLineStart) {
    EXPECT_EQ(Split("a\nb\n"), (QStringList{"a", "b"}));
    EXPECT_EQ(Split("10%\r20%\r\n"), QStringList{"20%"});
    EXPECT_EQ(Split("x\r\ny\r\n"), (QStringList{"x", "y"}));
    EXPECT_EQ(Split("last"), QStringList{"last"});
    EXPECT_EQ(Split("caf\xe9\n"), QStringList{"café"});  // Windows-1252
    const QStringList longLine = Split(QByteArray(300, 'z') + "\n");
    // ASSERT because the next lines index both entries.
    ASSERT_EQ(longLine.size(), 2);
    EXPECT_EQ(longLine[0].size(), 256);
    EXPECT_EQ(longLine[1].size(), 44);
}

class Runner : public ::testing::Test {
protected:
    QString Write(const QString& name, const QByteArray& bytes, bool executable = true) {
        const QString path = dir.File(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        // Closed before use, since Linux refuses to execute a file that is still open for writing.
        f.close();
        if (executable) f.setPermissions(f.permissions() | QFile::ExeOwner);
        return path;
    }
    // Builds just the fields GetExecutableKind reads: the MZ mark, the header position 0x80 at
    // byte 60, the PE signature, the two flag bytes in little-endian order and the subsystem. The
    // rest stays zero.
    QByteArray Pe(uint16_t characteristics, uint16_t subsystem) {
        QByteArray b(0x200, '\0');
        b[0] = 'M';
        b[1] = 'Z';
        b[60] = char(0x80);
        // The explicit length keeps the two zero bytes, at which a plain C string would end.
        b.replace(0x80, 4, QByteArray("PE\0\0", 4));
        b[0x80 + 4 + 18] = char(characteristics & 0xFF);
        b[0x80 + 4 + 19] = char(characteristics >> 8);
        b[0x80 + 4 + 20 + 68] = char(subsystem);
        return b;
    }
    TTestFolder dir;
};

TEST_F(Runner, ReadsExecutableKinds) {
    // The target byte at 0x80 + 54 stays zero, which is neither 1 nor 2, hence kind 5.
    QByteArray ne(0x200, '\0');
    ne[0] = 'M', ne[1] = 'Z', ne[60] = char(0x80);
    ne.replace(0x80, 2, "NE");
    const struct {
        QByteArray bytes;
        int kind, subsystem;
    } cases[] = {
        {Pe(0x0002, 3), 0, 3},
        {Pe(0x0002, 2), 0, 2},
        {Pe(0x2002, 2), 7, 0},
        {QByteArray("MZ") + QByteArray(62, '\0'), 1, 0},
        {ne, 5, 0},
    };
    int i = 0;
    for (const auto& c : cases) {
        int kind = -1, sub = -1;
        GetExecutableKind(Write(QString("k%1.exe").arg(i++), c.bytes), kind, sub);
        EXPECT_EQ(kind, c.kind) << i;
        EXPECT_EQ(sub, c.subsystem) << i;
    }
}

TEST_F(Runner, RefusesWithItsTexts) {
    uint32_t pid = 0;
    // Returns the refusal's text, or "started" when nothing was thrown, so a missing refusal shows
    // up as a wrong text.
    auto message = [&](const QString& file) {
        try {
            RunAndCaptureOutput(file, {}, nullptr, pid);
        } catch (const EInOutError& e) {
            return e.Message();
        }
        return QString("started");
    };
    const QString txt = Write("notes.txt", "x");
    EXPECT_EQ(message(txt), txt + " has invalid file extension");
    EXPECT_EQ(message(dir.File("gone.exe")), "Could not find file " + dir.File("gone.exe"));
    EXPECT_EQ(message(Write("gui.exe", Pe(0x0002, 2))), "Executable image is not a supported type");
    EXPECT_EQ(message(Write("lib.exe", Pe(0x2002, 3))), "Executable image is not a supported type");
    EXPECT_EQ(message(Write("obj.exe", Pe(0x0000, 3))), "File is not executable");
    EXPECT_EQ(message(Write("plain", "hello")), "Dos signature not present");
    // The refusals come before the spawn, so no process id was ever set.
    EXPECT_EQ(pid, 0u);
}

TEST_F(Runner, CollectsOutputAndExitCodeWithArgumentsKeptApart) {
    const QString script =
        Write("tool", "#!/bin/sh\nprintf '%s\\n' \"$@\"\necho err >&2\nexit 3\n");
    TStringList out;
    uint32_t pid = 0;
    // An argument with blanks and shell characters stays one argument, never a command.
    EXPECT_EQ(RunAndCaptureOutput(script, {"a b", "$(echo no);x"}, &out, pid), 3);
    EXPECT_GT(pid, 0u);
    EXPECT_EQ(out.ToQStringList(), (QStringList{"a b", "$(echo no);x", "err"}));
}

TEST_F(Runner, AFailedStartGivesExitCodeOne) {
    uint32_t pid = 0;
    // The "#!" start passes the type check; the missing execute permission then makes the spawn
    // itself fail.
    EXPECT_EQ(RunAndCaptureOutput(Write("noexec", "#!/bin/sh\n", false), {}, nullptr, pid), 1);
}

TEST_F(Runner, TimeOutAfterOutputClosedIsReportedAndTheChildReaped) {
    // The script closes both its output streams before sleeping. That ends the reading loop at
    // once, so the 100 ms limit runs out long before the 30 seconds.
    const QString script = Write("slow", "#!/bin/sh\necho started\nexec >&- 2>&-\nsleep 30\n");
    TStringList out;
    uint32_t pid = 0;
    EXPECT_THROW(RunAndCaptureOutput(script, {}, &out, pid, 100), EProcessTimeOut);
    EXPECT_EQ(out.ToQStringList(), QStringList{"started"});
    ASSERT_GT(pid, 0u);
    // Signal 0 sends nothing and just tests whether the process exists; an unreaped child would
    // still count as existing.
    EXPECT_NE(kill(pid_t(pid), 0), 0);  // gone, not a zombie left behind
}

}  // namespace
