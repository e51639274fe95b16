#include "cad/model/CAD.Definitions.h"

#include <mutex>

namespace {
std::mutex gHookLock;
TSystemFillProvider gSystemFillProvider;
}  // namespace

void SetSystemFillProvider(TSystemFillProvider provider) {
    std::lock_guard<std::mutex> lock(gHookLock);
    gSystemFillProvider = std::move(provider);
}

TSystemFillProvider GetSystemFillProvider() {
    std::lock_guard<std::mutex> lock(gHookLock);
    return gSystemFillProvider;
}
