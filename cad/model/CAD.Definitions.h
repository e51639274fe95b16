#pragma once
// Records and process-wide hooks of the vector CAD model that other layers fill.

#include <cstdint>
#include <functional>

#pragma pack(push, 1)
// A material's appearance (17 bytes, packed): colour index, fill type, hatch distance factor
// and hatch angle.
struct TMaterialDarstellung {
    bool valid;
    int32_t Farbe;
    int32_t Fuellung;
    float filldist;
    float winkel;
};
#pragma pack(pop)
static_assert(sizeof(TMaterialDarstellung) == 17, "stored appearance record");

// The system-fill hook: answers the appearance of a system fill type from the settings; it
// sets valid when the entry applies. Empty until the settings module installs it.
using TSystemFillProvider = std::function<void(int32_t fillType, TMaterialDarstellung& info)>;
void SetSystemFillProvider(TSystemFillProvider provider);
TSystemFillProvider GetSystemFillProvider();
