#pragma once
// stopwatchTimer: a plain high-resolution stop watch; a console shows its lifetime.

#include <QString>
#include <cstdint>

#include "platform/rtl/SysUtils.h"

class TStopwatchTimer : public TObject {
public:
    // Starts the watch.
    TStopwatchTimer();
    // Prints "Destroy <ms> ms" for the whole lifetime when the process has a console.
    ~TStopwatchTimer() override;

    void Reset();
    void Stop();
    // Milliseconds since the start (or the last Reset); 0 when the counter is unusable.
    double GetTimeMs() const;
    // GetTimeMs with two decimals and "ms" ("12.50ms" with a decimal point).
    QString GetMsString() const;
    // Stop; with a console, text = prefix + " " + start-to-stop milliseconds + " ms", written
    // as a line to the standard output; then Reset.
    void ResetAndPrint(const QString& prefix, QString& text);

    // The counter in ticks of Frequency per second; False when it cannot be read.
    static bool ReadCounter(int64_t& value);
    static constexpr int64_t Frequency = 1000000000;

private:
    int64_t TimeofCreation = 0;
    int64_t startTime = 0;
    int64_t stopTime = 0;
    int64_t frequency = Frequency;
    bool ok = false;
};
