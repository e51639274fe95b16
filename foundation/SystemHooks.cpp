/*
 * Keeps the replaceable message dialog behind a lock and falls back to the log when none is
 * installed.
 */
#include "foundation/SystemHooks.h"

#include <mutex>

#include "foundation/winlog.h"

std::atomic<bool> FatalErrorReportActive{false};

namespace {
std::mutex gHookLock;
TShowMessageDlgHook gShowMessageDlg;
}  // namespace

TShowMessageDlgHook SetShowMessageDlgHook(TShowMessageDlgHook hook) {
    std::lock_guard<std::mutex> guard(gHookLock);
    // Leaves the previous hook in the parameter, ready to be returned.
    std::swap(gShowMessageDlg, hook);
    return hook;
}

int ShowMessageDlg(const QString& text, int dlgType, const QString& key, bool defaultChoice) {
    TShowMessageDlgHook hook;
    {
        std::lock_guard<std::mutex> guard(gHookLock);
        // Copied so that the dialog runs without the lock; a hook that shows another message would
        // otherwise deadlock.
        hook = gShowMessageDlg;
    }
    if (hook) return hook(text, dlgType, key, defaultChoice);
    SendLogLine(text, 1);
    return 1;
}
