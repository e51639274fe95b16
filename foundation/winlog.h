#pragma once
// winlog: diagnostic lines to the external log window, when one ran at program start.

#include <QString>
#include <cstdint>

#pragma pack(push, 1)
// The wire record: 264 bytes, little-endian.
struct TLogRecord {
    int32_t b = 0;            // records in the pending list; 0
    int32_t g = 0;            // level
    uint8_t sLength = 0;      // text bytes, 0..255
    char s[255] = {};         // UTF-8
};
#pragma pack(pop)
static_assert(sizeof(TLogRecord) == 264);

// Sends the text at the level; copies the last record sent into out. Does nothing (not even
// the copy) when no log window was found.
void SendLogLine(const QString& text, int32_t level, TLogRecord& out);
void SendLogLine(const QString& text, int32_t level);
// Level 99: "Finalization (Unit|Class Destructor|Not implemented) of <name> - Start".
void LogFinalizationStart(const QString& name, int kind = 0);
// Level 99: "Finalization of <name> - End".
void LogFinalizationEnd(const QString& name);
// Called by module starts; they send nothing.
void TraceInitializationStart(const QString& name);
void TraceInitializationEnd();
