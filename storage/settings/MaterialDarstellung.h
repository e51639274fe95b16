#pragma once
// A material's appearance as the global settings store it and the CAD model draws it.

#include <cstdint>

#pragma pack(push, 1)
// 17 bytes, packed: colour index, fill type, hatch distance factor and hatch angle.
struct TMaterialDarstellung {
    bool valid;
    int32_t Farbe;
    int32_t Fuellung;
    float filldist;
    float winkel;
};
#pragma pack(pop)
static_assert(sizeof(TMaterialDarstellung) == 17, "stored appearance record");
