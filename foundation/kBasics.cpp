/*
 * Keeps the process-wide state behind host detection, the emergency exit, the key ring and the
 * hourglass cursor. The host type is worked out from the global flags on each call, and both exit
 * routines pass through it so that the flags are logged before the process ends. The cursor state
 * is guarded by one mutex and changed by show and hide only on the UI thread; the key ring has no
 * lock. kBasicsStart belongs on the UI thread, as it records the calling thread as such.
 */
#include "foundation/kBasics.h"

#include <QFileInfo>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "foundation/Basics.h"
#include "foundation/winlog.h"
#include "platform/rtl/SysUtils.h"

bool params_IsHostOLEApplication = false;
bool IsMerovanNETJobhall = false;
bool IsMerovanEmbedded = false;
int progmode = 0;
int TDLLInfo::ApiV2Count = 0;

std::atomic<bool> ApplicationReplaced{false};
std::function<void()> ReplaceApplicationObjectHook;

namespace {
// Slots count from 1, so slot n is entries[n - 1]. The events held start at head and run on for
// count slots, wrapping after the last.
struct TKeyRing {
    TKeyEvent entries[kKeyRingSize];
    int head = 1;
    int count = 0;
    int lastKeyTime = 0;
} gKeys;

// Guards the hooks, both cursor values and the UI thread id. Hooks run while it is held and it is
// not recursive, so a hook must not call the wait cursor functions.
std::mutex gCursorLock;
TWaitCursorHooks gCursorHooks;
int gOwnCursor = crDefault;
bool gHasRemembered = false;
int gRememberedCursor = crDefault;
std::thread::id gUiThread = std::this_thread::get_id();

int CurrentCursor() { return gCursorHooks.GetCursor ? gCursorHooks.GetCursor() : gOwnCursor; }
void SetCursor(int cursor) {
    if (gCursorHooks.SetCursor)
        gCursorHooks.SetCursor(cursor);
    else
        gOwnCursor = cursor;
}
}  // namespace

QString detail::BoolToJaNein(bool flag) {
    // Pads "JA" to the width of "NEIN", so the log lines carry two trailing blanks after it.
    return (flag ? QStringLiteral("JA") : QStringLiteral("NEIN"))
        .leftJustified(4, QLatin1Char(' '));
}

bool TDLLInfo::IsApiV2() { return ApiV2Count > 0 || params_IsHostOLEApplication; }
void TDLLInfo::ClassCreate() { ApiV2Count = 0; }

namespace {
bool IsSetupName(const QString& programFileName) {
    QString name = programFileName;
    // QFileInfo splits at backslashes only on Windows; with slashes the file name is found on any
    // platform.
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return QFileInfo(name).fileName().toUpper().endsWith(QStringLiteral("SETUP.EXE"));
}
}  // namespace

int detail::HostTypeFor(const QString& programFileName) {
    const QString prefix = QStringLiteral("THostInformation.GetHostType - ");
    const bool apiV2 = TDLLInfo::IsApiV2();
    const bool setup = IsSetupName(programFileName);
    SendLogLine(prefix + QStringLiteral("params_IsHostOLEApplication: ") +
                    BoolToJaNein(params_IsHostOLEApplication),
                99);
    SendLogLine(
        prefix + QStringLiteral("IsMerovanNETJobhall: ") + BoolToJaNein(IsMerovanNETJobhall), 99);
    SendLogLine(prefix + QStringLiteral("TDLLInfo.IsApiV2: ") + BoolToJaNein(apiV2), 99);
    SendLogLine(prefix + QStringLiteral("IsMerovanEmbedded: ") + BoolToJaNein(IsMerovanEmbedded),
                99);
    SendLogLine(prefix + QStringLiteral("HostIsSetupExe: ") + BoolToJaNein(setup), 99);
    SendLogLine(prefix + QStringLiteral("progmode: ") + QString::number(progmode), 99);
    // A setup program is only recognised when hosted by Jobhall; this program is never
    // embedded, an OLE host or hosted, so it is a stand-alone program.
    if (IsMerovanEmbedded && apiV2) return htEmbeddedApiV2;
    // An OLE host also makes IsApiV2 true, so one that is embedded has already been answered as
    // htEmbeddedApiV2.
    if (params_IsHostOLEApplication) return htOleHost;
    if (IsMerovanNETJobhall && setup) return htSetup;
    return htStandAlone;
}

int THostInformation::GetHostType() { return detail::HostTypeFor(GetModulePath()); }

void CatastrophicExit(int32_t exitCode) {
    if (exitCode < 0) throw ERangeError(QStringLiteral("Range check error"));
    // Called for its log lines alone; it has to come before _Exit, which runs no destructors or
    // atexit handlers.
    THostInformation::GetHostType();
    std::_Exit(exitCode);
}

void ReplaceApplicationObject(int32_t exitCode) {
    // Set before the hook, so that code run by the hook already sees it. With a negative exit code
    // both steps have happened by the time CatastrophicExit raises.
    ApplicationReplaced.store(true);
    if (ReplaceApplicationObjectHook) ReplaceApplicationObjectHook();
    CatastrophicExit(exitCode);
}

void PutKeyEvent(uint16_t key, uint16_t shift) {
    if (key == 0) return;
    // Only the low byte changes: 0x0223 becomes 0x02FC.
    if ((key & 0xFF) == '#') key = uint16_t((key & 0xFF00) | 0xFC);
    if (gKeys.count < kKeyRingSize) {
        int slot = gKeys.head + gKeys.count;
        // With head 5 and count 18 the slot is 23 and wraps to 3. One subtraction is enough, as
        // head is at most 20 and count at most 19 here.
        if (slot > kKeyRingSize) slot -= kKeyRingSize;
        gKeys.entries[slot - 1] = TKeyEvent{key, shift};
        ++gKeys.count;
    }
    // A dropped event counts too, but a key of 0 has returned before this.
    gKeys.lastKeyTime = DosTimerTicks();
}

void PutKey(uint16_t key) { PutKeyEvent(key, 0); }
void ClearKeyEvents() { gKeys.count = 0; }
int KeyRingHead() { return gKeys.head; }
int KeyRingCount() { return gKeys.count; }
TKeyEvent KeyRingEntry(int slot) {
    // Checked against the ring's size, not its count, so a slot beyond the events held gives an
    // old or empty entry.
    if (slot < 1 || slot > kKeyRingSize) throw ERangeError(QStringLiteral("Range check error"));
    return gKeys.entries[slot - 1];
}
int LastKeyTime() { return gKeys.lastKeyTime; }

void SetWaitCursorHooks(TWaitCursorHooks hooks) {
    std::lock_guard<std::mutex> guard(gCursorLock);
    gCursorHooks = std::move(hooks);
}

void SetUiThreadToCurrent() {
    std::lock_guard<std::mutex> guard(gCursorLock);
    gUiThread = std::this_thread::get_id();
}

void ShowWaitCursor() {
    std::lock_guard<std::mutex> guard(gCursorLock);
    if (std::this_thread::get_id() != gUiThread) return;
    const int cursor = CurrentCursor();
    // A second call must not remember the hourglass itself, or hiding would restore the hourglass.
    // Calls are not counted: the first hide ends them all.
    if (cursor == crHourGlass) return;
    gRememberedCursor = cursor;
    gHasRemembered = true;
    SetCursor(crHourGlass);
}

void HideWaitCursor() {
    std::lock_guard<std::mutex> guard(gCursorLock);
    if (std::this_thread::get_id() != gUiThread) return;
    const int cursor = CurrentCursor();
    // A cursor set by someone else in the meantime is left alone.
    if (cursor != crHourGlass && cursor != crAppStart) return;
    SetCursor(gHasRemembered ? gRememberedCursor : crDefault);
    gHasRemembered = false;
    gRememberedCursor = crDefault;
}

void kBasicsStart() {
    gKeys.lastKeyTime = DosTimerTicks();
    SetUiThreadToCurrent();
}
