/*
 * Each accessor returns a reference to its own static, created empty on the first call and shared
 * by all callers.
 */
#include "cad/paint/CAD.Callbacks.h"

tCadExportHook& CadExportHook() {
    static tCadExportHook hook;
    return hook;
}
std::function<void()>& CadCallbackSlot2() {
    static std::function<void()> slot;
    return slot;
}
std::function<void()>& CadCallbackSlot3() {
    static std::function<void()> slot;
    return slot;
}
std::function<void()>& CadCallbackSlot4() {
    static std::function<void()> slot;
    return slot;
}
