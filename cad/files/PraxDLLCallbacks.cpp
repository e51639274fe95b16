/*
 * Keeps one process-wide set of host callbacks behind a mutex and calls them through copies.
 */
#include "cad/files/PraxDLLCallbacks.h"

#include <mutex>

#include "foundation/winlog.h"

namespace {
std::mutex gLock;
TPraxDLLCallbacks& Slots() {
    static TPraxDLLCallbacks slots;
    return slots;
}
}  // namespace

TPraxDLLCallbacks PraxDLLCallbacks() {
    std::lock_guard<std::mutex> guard(gLock);
    return Slots();
}

void SetPraxDLLCallbacks(const TPraxDLLCallbacks& callbacks) {
    std::lock_guard<std::mutex> guard(gLock);
    Slots() = callbacks;
}

void ClearPraxDLLCallbacks() {
    SendLogLine(QStringLiteral("TPraxDLLCallbacks.ClassCreate"), 3);
    std::lock_guard<std::mutex> guard(gLock);
    Slots() = TPraxDLLCallbacks();
}

int32_t CallPraxContextMenu(const QString& hint) {
    // The lock is released before the slot runs, so a callback may itself read or set the slots;
    // under the non-recursive mutex that would deadlock.
    const auto slot = PraxDLLCallbacks().ContextMenu;
    return slot ? slot(hint.left(255)) : 0;
}

void CallPraxClose() {
    const auto slot = PraxDLLCallbacks().Close;
    if (slot) slot();
}
