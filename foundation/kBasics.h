#pragma once
// kBasics: how the framework is hosted, the emergency exit, the key ring fed by the UI's
// event hub, and the hourglass cursor for long operations on the UI thread.

#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>

// Host types.
enum : int {
    htNone = 0,
    htEmbeddedApiV2 = 1,
    htOleHost = 2,
    htStandAlone = 3,
    htSetup = 4,
};

class TDLLInfo {
public:
    // True when an API v2 module is loaded or the program is an OLE host.
    static bool IsApiV2();
    // The class start: the host counters are cleared.
    static void ClassCreate();
    static int ApiV2Count;
};

// Host flags; nothing in this program sets them.
extern bool params_IsHostOLEApplication;
extern bool IsMerovanNETJobhall;
extern bool IsMerovanEmbedded;
extern int progmode;

class THostInformation {
public:
    // Logs the six host flags at level 99, then answers the host type: 3 with this
    // program's flags.
    static int GetHostType();
};

// Ends the process at once with the exit code; module shut-down does not run. ERangeError
// for a negative code (and then it returns by raising).
[[noreturn]] void CatastrophicExit(int32_t exitCode);

// Set once the application object was replaced; the sized forms then skip their message
// processing after a modal form.
extern std::atomic<bool> ApplicationReplaced;
// The UI's part of the replacement (detach the old application's handlers, make a new one);
// installed by the UI library.
extern std::function<void()> ReplaceApplicationObjectHook;
// Ends with the exit code after the replacement.
[[noreturn]] void ReplaceApplicationObject(int32_t exitCode = 0);

// ---- Key ring ------------------------------------------------------------------------------

constexpr int kKeyRingSize = 20;
struct TKeyEvent {
    uint16_t Key = 0;    // character or virtual key in the low byte
    uint16_t Shift = 0;  // keyboard shift state
};
// Appends an event unless the ring is full (then it is dropped); a "#" in the low byte is
// stored as 0xFC. A key of 0 is ignored. Every call notes the time of the last key.
void PutKeyEvent(uint16_t key, uint16_t shift);
void PutKey(uint16_t key);
void ClearKeyEvents();
// The ring's state (1-based head), for whoever reads the keys back.
int KeyRingHead();
int KeyRingCount();
TKeyEvent KeyRingEntry(int slot);  // slot 1..20
int LastKeyTime();                 // DosTimerTicks of the last PutKeyEvent

// ---- Wait cursor ---------------------------------------------------------------------------

// Cursor numbers as the UI library uses them.
constexpr int crDefault = 0;
constexpr int crHourGlass = -11;
constexpr int crAppStart = -19;

// The screen cursor, reached through the UI library; without hooks the cursor routines keep
// a cursor value of their own.
struct TWaitCursorHooks {
    std::function<int()> GetCursor;
    std::function<void(int)> SetCursor;
};
void SetWaitCursorHooks(TWaitCursorHooks hooks);
// On the UI thread: remembers the cursor and shows the hourglass unless it shows already.
void ShowWaitCursor();
// On the UI thread: restores the remembered cursor when the hourglass (or the application-
// start cursor) shows, and forgets it.
void HideWaitCursor();
// The thread that counts as the UI thread: the one that started the module.
void SetUiThreadToCurrent();

// The module start and end of kBasics.
void kBasicsStart();

namespace detail {
QString BoolToJaNein(bool flag);
// GetHostType for a given program file name.
int HostTypeFor(const QString& programFileName);
}  // namespace detail
