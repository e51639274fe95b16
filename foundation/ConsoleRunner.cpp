/*
 * Checks that a file can be run, starts it with its output on a pipe, and turns the bytes into
 * lines. RunAndCaptureOutput refuses unsuitable files first, using GetExecutableKind for those
 * with an MZ header, then feeds each block it reads to a TOutputLineSplitter. It reads until the
 * pipe closes and only then waits for the exit code, since a child blocked on a full pipe would
 * not end.
 */
#include "foundation/ConsoleRunner.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/rtl/AnsiCodePage.h"

extern char** environ;

namespace {
constexpr int kLineCapacity = 256;

[[noreturn]] void Refuse(const QString& text) { throw EInOutError(text); }

// Answers false on a failed seek or a short read, so an offset beyond the end of the file is no
// error here. The bytes are taken in host order, which matches these little-endian headers on a
// little-endian machine.
template <class T>
bool ReadAt(QFile& f, qint64 offset, T& out) {
    return f.seek(offset) && f.read(reinterpret_cast<char*>(&out), sizeof(T)) == qint64(sizeof(T));
}
}  // namespace

void GetExecutableKind(const QString& fileName, int& kind, int& subsystem) {
    // DOS is the answer that stands when no newer signature is found.
    kind = 1;
    subsystem = 0;
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        Refuse(QStringLiteral("Could not find file %1").arg(fileName));
    const QByteArray head = f.read(64);
    if (head.size() < 64 || !head.startsWith("MZ"))
        Refuse(QStringLiteral("Dos signature not present"));
    // Bytes 60 to 63 of the DOS header hold the position of the newer header; memcpy avoids an
    // unaligned read.
    uint32_t offset = 0;
    std::memcpy(&offset, head.constData() + 60, 4);
    uint32_t sig = 0;
    if (!ReadAt(f, qint64(offset), sig)) sig = 0;
    const uint16_t low = uint16_t(sig & 0xFFFF);
    if (low == 0x454C) {  // "LE"
        kind = 6;
    } else if (low == 0x454E) {  // "NE"
        uint8_t target = 0;
        // A failed read leaves target 0, which gives kind 5.
        ReadAt(f, qint64(offset) + 54, target);
        kind = target == 1 ? 8 : target == 2 ? 2 : 5;
    } else if (low == 0x4550) {  // "PE"
        kind = 0;
        uint16_t characteristics = 0;
        // The flags lie 18 bytes into the file header, after the 4-byte signature; bit 0x0002
        // marks an executable image.
        if (!ReadAt(f, qint64(offset) + 4 + 18, characteristics) || !(characteristics & 0x0002))
            Refuse(QStringLiteral("File is not executable"));
        // Bit 0x2000 marks a library; the subsystem stays 0 for it.
        if (characteristics & 0x2000) {
            kind = 7;
            return;
        }
        uint16_t sub = 0;
        // Skips the signature (4) and file header (20); the subsystem is at offset 68 of the
        // optional header in both its 32-bit and 64-bit forms.
        if (ReadAt(f, qint64(offset) + 4 + 20 + 68, sub)) subsystem = sub;
    }
}

// Appends the line when fNewLine is set, otherwise overwrites the last entry. For "10%\r20%\r\n"
// the first CR adds "10%" and clears the flag, and the second replaces it with "20%". Empty lines
// are dropped and leave the flag alone.
void TOutputLineSplitter::EndLine() {
    if (!fLine.isEmpty() && fOutput) {
        if (fNewLine || fOutput->Count() == 0)
            fOutput->Add(fLine);
        else
            fOutput->SetStrings(fOutput->Count() - 1, fLine);
    }
    if (!fLine.isEmpty()) fNewLine = false;
    fLine.clear();
}

void TOutputLineSplitter::Add(const char* data, size_t size) {
    for (size_t i = 0; i < size; ++i) {
        const char c = data[i];
        if (c == '\n') {
            fNewLine = true;
            if (fPrevious != '\r') EndLine();
            // EndLine clears the flag after delivering, so it is set again to keep the next line
            // from overwriting this one.
            fNewLine = true;
        } else if (c == '\r') {
            EndLine();
        } else {
            fLine += QChar(AnsiByteToChar(uint8_t(c)));
            if (fLine.size() >= kLineCapacity) {
                // Set before and after so that the piece and its remainder become separate
                // entries: 300 characters give 256 and 44.
                fNewLine = true;
                EndLine();
                fNewLine = true;
            }
        }
        // Kept between calls, so a CR LF pair split over two reads is still one line end.
        fPrevious = c;
    }
}

void TOutputLineSplitter::Finish() { EndLine(); }

int32_t RunAndCaptureOutput(const QString& fileName, const QStringList& parameters,
                            TStringList* output, uint32_t& processId, int waitMs) {
    processId = 0;
    const QString ext = QFileInfo(fileName).suffix().toUpper();
    const bool batch = ext == QLatin1String("BAT") || ext == QLatin1String("CMD");
    if (!batch) {
        if (!ext.isEmpty() && ext != QLatin1String("EXE") && ext != QLatin1String("COM"))
            Refuse(QStringLiteral("%1 has invalid file extension").arg(fileName));
        if (!QFileInfo(fileName).isFile())
            Refuse(QStringLiteral("Could not find file %1").arg(fileName));
        QFile f(fileName);
        QByteArray magic;
        if (f.open(QIODevice::ReadOnly)) magic = f.read(4);
        const bool native = magic.startsWith(
                                "\x7f"
                                "ELF") ||
                            magic.startsWith("#!");
        // COM files have no header to check.
        if (!native && ext != QLatin1String("COM")) {
            int kind = 0, subsystem = 0;
            GetExecutableKind(fileName, kind, subsystem);
            if (!(kind == 1 || kind == 8 || (kind == 0 && subsystem == 3)))
                Refuse(QStringLiteral("Executable image is not a supported type"));
        }
    } else if (!QFileInfo(fileName).isFile()) {
        Refuse(QStringLiteral("Could not find file %1").arg(fileName));
    }

    int fds[2];
    // Close-on-exec keeps the pipe's own descriptors out of the child; the copies made by dup2 on
    // 1 and 2 stay open.
    if (pipe2(fds, O_CLOEXEC) != 0) throw EOSError(QString::fromLocal8Bit(strerror(errno)));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
    const QByteArray file = QFile::encodeName(fileName);
    std::vector<QByteArray> args{file};
    for (const QString& p : parameters) args.push_back(p.toLocal8Bit());
    std::vector<char*> argv;
    // argv points into the arrays in args, which must not change until the spawn is done.
    for (QByteArray& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, file.constData(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // With this write end open the parent's read would never report the end.
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        return 1;
    }
    processId = uint32_t(pid);
    TOutputLineSplitter splitter(output);
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n > 0) {
            splitter.Add(buffer, size_t(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        break;
    }
    close(fds[0]);
    splitter.Finish();
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    for (;;) {
        const pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid) break;
        if (r < 0 && errno != EINTR) return 1;
        if (std::chrono::steady_clock::now() >= deadline) {
            kill(pid, SIGKILL);
            // Waits without a limit, as SIGKILL cannot be ignored, so that no zombie remains.
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            throw EProcessTimeOut(
                QStringLiteral("%1 did not end within %2 ms").arg(fileName).arg(waitMs));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    // Same convention as the shell: SIGKILL (9) gives 137.
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return 1;
}
