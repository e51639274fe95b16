/*
 * Keeps two replaceable callbacks behind one mutex and answers false or null while none is
 * installed.
 */
#include "cad/files/QuorCadZip.Hooks.h"

#include <mutex>

namespace {

std::mutex gHookMutex;
TVCSClientWithoutServiceHook gVCSClientWithoutService;
TFindArticleCadStreamHook gFindArticleCadStream;

}  // namespace

void SetVCSClientWithoutServiceHook(TVCSClientWithoutServiceHook hook) {
    std::lock_guard lock(gHookMutex);
    gVCSClientWithoutService = std::move(hook);
}

bool VCSClientWithoutService() {
    TVCSClientWithoutServiceHook hook;
    {
        // The hook is copied under the lock and called after it is released, so a hook may itself
        // install hooks without a deadlock, and replacing it meanwhile does not destroy the
        // running copy.
        std::lock_guard lock(gHookMutex);
        hook = gVCSClientWithoutService;
    }
    return hook && hook();
}

void SetFindArticleCadStreamHook(TFindArticleCadStreamHook hook) {
    std::lock_guard lock(gHookMutex);
    gFindArticleCadStream = std::move(hook);
}

std::unique_ptr<TStream> FindArticleCadStream(const TShortString& articleNumber) {
    TFindArticleCadStreamHook hook;
    {
        std::lock_guard lock(gHookMutex);
        hook = gFindArticleCadStream;
    }
    return hook ? hook(articleNumber) : nullptr;
}
