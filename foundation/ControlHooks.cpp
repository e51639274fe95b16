/*
 * Keeps one process-wide hook behind a mutex and forwards visibility requests to it.
 */
#include "foundation/ControlHooks.h"

#include <mutex>

namespace {
std::mutex gLock;
TMakeControlVisibleHook gHook;
}  // namespace

TMakeControlVisibleHook SetMakeControlVisibleHook(TMakeControlVisibleHook hook) {
    std::lock_guard<std::mutex> guard(gLock);
    std::swap(gHook, hook);
    return hook;
}

bool MakeControlVisible(TControlRef control, bool focus) {
    TMakeControlVisibleHook hook;
    {
        std::lock_guard<std::mutex> guard(gLock);
        // Copied so the call runs unlocked; a hook may then replace itself without deadlock.
        hook = gHook;
    }
    return hook ? hook(control, focus) : false;
}
