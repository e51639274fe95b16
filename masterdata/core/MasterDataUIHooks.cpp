/*
 * Routes dialog and status-window requests to installed callbacks and supplies a fallback where
 * one is missing. The callbacks sit in one global set behind a mutex; each request works on its
 * own copy of that set.
 */
#include "masterdata/core/MasterDataUIHooks.h"

#include <mutex>

namespace {
std::mutex gHooksMutex;
TMasterDataUIHooks gHooks;

// Returns a copy so that the callback runs after the mutex is released; a dialog that opens
// another dialog or installs hooks would otherwise deadlock.
TMasterDataUIHooks Hooks() {
    std::lock_guard<std::mutex> lock(gHooksMutex);
    return gHooks;
}
}  // namespace

TMasterDataUIHooks SetMasterDataUIHooks(TMasterDataUIHooks hooks) {
    std::lock_guard<std::mutex> lock(gHooksMutex);
    std::swap(gHooks, hooks);
    return hooks;
}

int MessageDlgEx(const QString& message, int dlgType, int buttons) {
    const auto h = Hooks();
    return h.MessageDlgEx ? h.MessageDlgEx(message, dlgType, buttons) : mdhooks::mrOk;
}

std::unique_ptr<TMasterDataStatus> CreateWinStatus(const QString& head, const QString& text2, int maximum,
                                            bool disableParent) {
    const auto h = Hooks();
    std::unique_ptr<TMasterDataStatus> w;
    if (h.CreateWinStatus) w = h.CreateWinStatus(head, text2, maximum, disableParent);
    // Covers both a missing hook and one that returned null, so callers get an object in either
    // case.
    if (!w) {
        w = std::make_unique<TMasterDataStatus>();
        w->SetText2(text2);
    }
    return w;
}

std::unique_ptr<TMasterDataStatus> CreateConvertDatabaseStatus() {
    const auto h = Hooks();
    std::unique_ptr<TMasterDataStatus> w;
    if (h.CreateConvertDatabaseStatus) w = h.CreateConvertDatabaseStatus();
    return w ? std::move(w) : std::make_unique<TMasterDataStatus>();
}
