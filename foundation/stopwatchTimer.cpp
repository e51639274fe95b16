/*
 * Measures elapsed time as differences of the monotonic clock in nanoseconds. A failed read while
 * starting, stopping or resetting clears ok for good, after which GetTimeMs gives 0 and
 * ResetAndPrint prints nothing.
 */
#include "foundation/stopwatchTimer.h"

#include <unistd.h>

#include <cstdio>
#include <ctime>

#include "platform/rtl/Format.h"

bool TStopwatchTimer::ReadCounter(int64_t& value) {
    timespec ts{};
    if (clock_gettime(CLOCK_MONOTONIC, &ts) != 0) return false;
    value = int64_t(ts.tv_sec) * Frequency + ts.tv_nsec;
    return true;
}

TStopwatchTimer::TStopwatchTimer() {
    ok = ReadCounter(TimeofCreation);
    startTime = TimeofCreation;
}

TStopwatchTimer::~TStopwatchTimer() {
    // Going back to the creation time makes the printed span the whole lifetime, whatever Resets
    // came between.
    startTime = TimeofCreation;
    QString text;
    ResetAndPrint(QStringLiteral("Destroy"), text);
}

void TStopwatchTimer::Reset() {
    if (!ReadCounter(startTime)) ok = false;
}

void TStopwatchTimer::Stop() {
    if (!ReadCounter(stopTime)) ok = false;
}

double TStopwatchTimer::GetTimeMs() const {
    int64_t now = 0;
    if (!ok || !ReadCounter(now)) return 0;
    int64_t scaled = 0;
    // The product passes 64 bits once about 9.22e15 ns, some 106 days, have gone by since the
    // start.
    if (__builtin_mul_overflow(now - startTime, int64_t(1000), &scaled))
        throw EIntOverflow(QStringLiteral("Integer overflow"));
    return double(scaled) / double(frequency);
}

QString TStopwatchTimer::GetMsString() const {
    return Format(QStringLiteral("%.2f"), {GetTimeMs()}) + QStringLiteral("ms");
}

void TStopwatchTimer::ResetAndPrint(const QString& prefix, QString& text) {
    Stop();
    // Without a terminal, text keeps its former value, but the watch is still restarted below.
    if (ok && isatty(STDOUT_FILENO)) {
        const double ms = double(stopTime - startTime) * 1000.0 / double(frequency);
        text = prefix + QLatin1Char(' ') + Format(QStringLiteral("%.2f"), {ms}) +
               QStringLiteral(" ms");
        std::printf("%s\n", text.toLocal8Bit().constData());
        std::fflush(stdout);
    }
    Reset();
}
