#include "foundation/winlog.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QByteArray>
#include <atomic>
#include <cstdlib>
#include <cstring>

#include "foundation/SBasics.h"

// The log window is a datagram socket named "TfmQuorLog" in the user's runtime folder, which
// only that user can enter. One datagram carries one 264-byte record.

namespace {
std::atomic<int> gSocket{-1};  // connected to the log window; -1: not found
std::atomic<bool> gFound{false};
int gPendingRecords = 0;  // the pending-record list: nothing is ever added to it

// 255 UTF-16 units, or 254 where the 255th would split a surrogate pair.
qsizetype ChunkLength(const QString& text) {
    qsizetype n = 255;
    if (text.at(n - 1).isHighSurrogate() && text.at(n).isLowSurrogate()) --n;
    return n;
}

}  // namespace

QString LogWindowSocketPath() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || !*runtime) return QString();
    return QString::fromLocal8Bit(runtime) + QStringLiteral("/TfmQuorLog");
}

void WinlogStart() {
    if (gFound.load()) return;
    const QByteArray path = LogWindowSocketPath().toLocal8Bit();
    if (path.isEmpty()) return;
    struct stat info;
    // Only a socket of our own user counts as the log window.
    if (::lstat(path.constData(), &info) != 0 || !S_ISSOCK(info.st_mode) ||
        info.st_uid != ::geteuid())
        return;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (size_t(path.size()) >= sizeof(address.sun_path)) return;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        ::close(fd);
        return;
    }
    gPendingRecords = 0;
    gSocket.store(fd);
    gFound.store(true);
}

void WinlogEnd() {
    gFound.store(false);
    const int fd = gSocket.exchange(-1);
    if (fd >= 0) ::close(fd);
}

bool LogWindowFound() { return gFound.load(std::memory_order_relaxed); }

void SendLogLine(const QString& text, int32_t level, TLogRecord& out) {
    if (!LogWindowFound()) return;
    QString rest = text;
    while (rest.size() >= 256) {
        const qsizetype n = ChunkLength(rest);
        SendLogLine(rest.left(n), level, out);
        rest.remove(0, n);
    }
    TLogRecord record;
    record.b = gPendingRecords;
    record.g = level;
    const QByteArray bytes = Utf8Cut(rest, 255);
    record.sLength = uint8_t(bytes.size());
    std::memcpy(record.s, bytes.constData(), size_t(bytes.size()));
    out = record;
    const int fd = gSocket.load();
    // A hung or vanished log window loses the line; the caller never waits.
    if (fd >= 0) (void)::send(fd, &record, sizeof(record), MSG_DONTWAIT | MSG_NOSIGNAL);
}

void SendLogLine(const QString& text, int32_t level) {
    TLogRecord scratch;
    SendLogLine(text, level, scratch);
}

void LogFinalizationStart(const QString& name, int kind) {
    const char* kindText = kind == 0 ? "Unit" : kind == 1 ? "Class Destructor" : "Not implemented";
    SendLogLine(QStringLiteral("Finalization (") + QLatin1String(kindText) +
                    QStringLiteral(") of ") + name + QStringLiteral(" - Start"),
                99);
}

void LogFinalizationEnd(const QString& name) {
    SendLogLine(QStringLiteral("Finalization of ") + name + QStringLiteral(" - End"), 99);
}

void TraceInitializationStart(const QString&) {}
void TraceInitializationEnd() {}
