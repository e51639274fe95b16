/*
 * Keeps the replaceable clock, fault hook, observer and share of the file layer in globals guarded
 * by gSeamMutex. Each of their setters swaps the new value in and returns the old one, so a caller
 * can put it back. Users work on a copy taken under the lock and call it after the lock is
 * released, so a hook or observer may itself call a setter without a deadlock. The atomic flags
 * gObserved and gShared let the usual case, nothing installed, be answered without the lock.
 */
#include "platform/win/WinSeams.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "platform/win/WinError.h"

namespace {

class RealClock : public IWinClock {
public:
    double Seconds() override {
        using namespace std::chrono;
        return duration<double>(steady_clock::now().time_since_epoch()).count();
    }
    void Sleep(double seconds) override {
        if (seconds > 0) std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    }
};

std::mutex gSeamMutex;
std::shared_ptr<IWinClock> gClock;  // null: the real clock
TWinFaultHook gFaultHook;
std::atomic<bool> gObserved{false};
TWinFileObserver gObserver;
std::atomic<bool> gShared{false};
std::shared_ptr<IWinShare> gShare;
std::atomic<bool> gFlushesReachDisk{true};

std::shared_ptr<IWinClock> TheRealClock() {
    static const std::shared_ptr<IWinClock> clock = std::make_shared<RealClock>();
    return clock;
}

}  // namespace

// Held through a shared pointer, so copies of a clock share one time; the mutex lets one thread
// advance it while another reads or sleeps.
struct TManualClock::State {
    std::mutex mutex;
    double now = 1000.0;
    double slept = 0;
};

TManualClock::TManualClock() : fState(std::make_shared<State>()) {}

double TManualClock::Seconds() {
    std::lock_guard lock(fState->mutex);
    return fState->now;
}

void TManualClock::Sleep(double seconds) {
    std::lock_guard lock(fState->mutex);
    if (seconds > 0) {
        fState->now += seconds;
        fState->slept += seconds;
    }
}

// Moves the time without counting as sleep: after Sleep(2) and Advance(3) on a new clock,
// Seconds() gives 1005 and Slept() gives 2.
void TManualClock::Advance(double seconds) {
    std::lock_guard lock(fState->mutex);
    fState->now += seconds;
}

double TManualClock::Slept() {
    std::lock_guard lock(fState->mutex);
    return fState->slept;
}

std::shared_ptr<IWinClock> WinClock() {
    std::lock_guard lock(gSeamMutex);
    if (gClock) return gClock;
    return TheRealClock();
}

std::shared_ptr<IWinClock> SetWinClock(std::shared_ptr<IWinClock> clock) {
    std::lock_guard lock(gSeamMutex);
    std::swap(gClock, clock);
    return clock;
}

TWinFaultHook SetWinFaultHook(TWinFaultHook hook) {
    std::lock_guard lock(gSeamMutex);
    std::swap(gFaultHook, hook);
    return hook;
}

void FailWinFileOperation(int nth, uint32_t code, TWinFileOp op, int times,
                          const QString& pathPart) {
    struct Plan {
        std::mutex mutex;
        int seen = 0;
    };
    // WinFault copies the hook for every call; the shared plan makes all copies count together.
    auto plan = std::make_shared<Plan>();
    SetWinFaultHook([=](TWinFileOp actual, const QString& path) -> uint32_t {
        if (op != TWinFileOp::Any && op != actual) return 0;
        if (!pathPart.isEmpty() && !path.contains(pathPart)) return 0;
        std::lock_guard lock(plan->mutex);
        const int index = ++plan->seen;
        // Operations filtered out above are not counted. With nth 2 and times 3, the matching
        // operations 2, 3 and 4 fail and the fifth works again.
        return index >= nth && index < nth + times ? code : 0;
    });
}

void ClearWinFileFaults() { SetWinFaultHook(nullptr); }

uint32_t detail::WinFault(TWinFileOp op, const QString& path) {
    TWinFaultHook hook;
    {
        std::lock_guard lock(gSeamMutex);
        if (!gFaultHook) return 0;
        hook = gFaultHook;
    }
    const uint32_t code = hook(op, path);
    // The last error is left alone when no fault is due.
    if (code != 0) SetLastError(code);
    return code;
}

TWinFileObserver SetWinFileObserver(TWinFileObserver observer) {
    std::lock_guard lock(gSeamMutex);
    std::swap(gObserver, observer);
    gObserved.store(bool(gObserver));
    return observer;
}

std::shared_ptr<IWinShare> SetWinShare(std::shared_ptr<IWinShare> share) {
    std::lock_guard lock(gSeamMutex);
    std::swap(gShare, share);
    gShared.store(bool(gShare));
    return share;
}

std::shared_ptr<IWinShare> detail::WinShare() {
    // A relaxed read is enough for the flag, because the pointer itself is read under the mutex; a
    // share removed in between gives nullptr.
    if (!gShared.load(std::memory_order_relaxed)) return nullptr;
    std::lock_guard lock(gSeamMutex);
    return gShare;
}

bool WinFlushesReachDisk() { return gFlushesReachDisk.load(); }
void SetWinFlushesReachDisk(bool on) { gFlushesReachDisk.store(on); }

bool detail::WinObserved() { return gObserved.load(std::memory_order_relaxed); }

void detail::WinTell(const TWinFileEvent& event) {
    TWinFileObserver observer;
    {
        std::lock_guard lock(gSeamMutex);
        observer = gObserver;
    }
    // The observer may have been removed since the caller asked WinObserved, and calling an empty
    // function would throw.
    if (observer) observer(event);
}
