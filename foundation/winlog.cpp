#include "foundation/winlog.h"

// Placeholder until the log-window client lands: no log window is ever found.
void SendLogLine(const QString&, int32_t, TLogRecord&) {}
void SendLogLine(const QString& text, int32_t level) {
    TLogRecord scratch;
    SendLogLine(text, level, scratch);
}
void LogFinalizationStart(const QString& name, int kind) {
    const char* kindText = kind == 0 ? "Unit" : kind == 1 ? "Class Destructor" : "Not implemented";
    SendLogLine(QStringLiteral("Finalization (%1) of %2 - Start").arg(QLatin1String(kindText), name), 99);
}
void LogFinalizationEnd(const QString& name) {
    SendLogLine(QStringLiteral("Finalization of %1 - End").arg(name), 99);
}
void TraceInitializationStart(const QString&) {}
void TraceInitializationEnd() {}
