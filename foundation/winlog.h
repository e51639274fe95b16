#pragma once
// winlog: diagnostic lines to the external log window, when one ran at program start.
// Safe to call from any thread; without a log window a call costs one flag test.

#include <QString>
#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
// The wire record: 264 bytes, little-endian.
struct TLogRecord {
    int32_t b = 0;        // records in the pending list; 0
    int32_t g = 0;        // level
    uint8_t sLength = 0;  // text bytes, 0..255
    char s[255] = {};     // UTF-8
};
#pragma pack(pop)
static_assert(sizeof(TLogRecord) == 264);
static_assert(offsetof(TLogRecord, g) == 4 && offsetof(TLogRecord, sLength) == 8 &&
              offsetof(TLogRecord, s) == 9);

// The module start: looks the log window up once ($XDG_RUNTIME_DIR/TfmQuorLog, a datagram
// socket of this user). A log window started later receives nothing.
void WinlogStart();
// The module end: forgets the log window.
void WinlogEnd();
bool LogWindowFound();
// Where the log window's socket is looked for; empty without a runtime folder.
QString LogWindowSocketPath();

// Sends the text at the level; texts of 256 UTF-16 units or more go as lines of 255 units
// (never splitting a surrogate pair), each line's UTF-8 cut to 255 bytes at a character
// boundary. Never blocks: a log window that does not keep up loses lines. copies the last record
// sent into out. Does nothing (not even the copy) when no log window was found.
void SendLogLine(const QString& text, int32_t level, TLogRecord& out);
void SendLogLine(const QString& text, int32_t level);
// Level 99: "Finalization (Unit|Class Destructor|Not implemented) of <name> - Start".
void LogFinalizationStart(const QString& name, int kind = 0);
// Level 99: "Finalization of <name> - End".
void LogFinalizationEnd(const QString& name);
// Called by module starts; they send nothing.
void TraceInitializationStart(const QString& name);
void TraceInitializationEnd();
