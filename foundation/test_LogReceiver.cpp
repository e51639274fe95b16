/*
 * Stands in for the log window by pointing XDG_RUNTIME_DIR at a temporary folder, binding a
 * datagram socket there and restarting the log client. Records then drains what has arrived, and
 * the destructor puts the environment back.
 */
#include "foundation/test_LogReceiver.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

TestLogReceiver::TestLogReceiver() : fHadRuntimeDir(std::getenv("XDG_RUNTIME_DIR") != nullptr) {
    // Copied before setenv replaces the value, since getenv returns a pointer into the
    // environment.
    if (fHadRuntimeDir) fOldRuntimeDir = std::getenv("XDG_RUNTIME_DIR");
    setenv("XDG_RUNTIME_DIR", fDir.Path().toLocal8Bit().constData(), 1);
    fSocket = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray path = LogWindowSocketPath().toLocal8Bit();
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    ::bind(fSocket, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    WinlogEnd();
    WinlogStart();
}

TestLogReceiver::~TestLogReceiver() {
    // The client is stopped while its socket and folder still exist.
    WinlogEnd();
    ::close(fSocket);
    if (fHadRuntimeDir)
        setenv("XDG_RUNTIME_DIR", fOldRuntimeDir.constData(), 1);
    else
        unsetenv("XDG_RUNTIME_DIR");
}

std::vector<TLogRecord> TestLogReceiver::Records() {
    std::vector<TLogRecord> result;
    for (;;) {
        TLogRecord record;
        const ssize_t n = ::recv(fSocket, &record, sizeof(record), 0);
        // The socket is non-blocking, so an empty queue ends the loop with -1 instead of waiting.
        if (n < 0) break;
        if (n == sizeof(record)) result.push_back(record);
    }
    return result;
}

std::vector<QString> TestLogReceiver::Lines() {
    std::vector<QString> result;
    for (const TLogRecord& r : Records()) result.push_back(RecordText(r));
    return result;
}
