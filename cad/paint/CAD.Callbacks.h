#pragma once
// The process-wide hooks through which the preview's export command hands a drawing on. All
// empty at start; nothing in the program assigns them.

#include <functional>

class tCadArray;

using tCadExportHook = std::function<void(tCadArray& drawing)>;
tCadExportHook& CadExportHook();
// Three further slots of the same unit; no one reads them.
std::function<void()>& CadCallbackSlot2();
std::function<void()>& CadCallbackSlot3();
std::function<void()>& CadCallbackSlot4();
