#pragma once
// Records and process-wide hooks of the vector CAD model that other layers fill.

#include <cstdint>
#include <functional>

#include "storage/settings/MaterialDarstellung.h"

// The system-fill hook: answers the appearance of a system fill type from the settings; it
// sets valid when the entry applies. Empty until InstallCadSettingsHooks (CadSettingsHooks.h)
// installs it.
using TSystemFillProvider = std::function<void(int32_t fillType, TMaterialDarstellung& info)>;
void SetSystemFillProvider(TSystemFillProvider provider);
TSystemFillProvider GetSystemFillProvider();
