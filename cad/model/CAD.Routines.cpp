#include "cad/model/CAD.Routines.h"

#include <cstring>

#include "foundation/Basics.h"

const uint32_t CadPatternTable[10] = {0x041FFFFF, 0x07070707, 0x0000FFFF, 0xFFFFFFFF, 0x04107FFF,
                                      0x00FFFFFF, 0x44444444, 0xEEEEEEEE, 0x11111111, 0xAAAAAAAA};

uint8_t GetPatternIndex(int32_t mask) {
    if (mask == -1) return 3;
    for (uint8_t i = 0; i < 10; ++i) {
        if (CadPatternTable[i] == uint32_t(mask)) return i;
    }
    ReportError("GetPatternIndex", QStringLiteral("GetCadEnt: unbekanntes Patternmuster:") +
                                       QString::number(uint32_t(mask), 16).toUpper());
    // The report normally ends the operation; when it returns, draw solid.
    return 3;
}

namespace {
void SetFill(TMaterialDarstellung& info, int32_t colour, int32_t fill, float dist) {
    info.Farbe = colour;
    info.Fuellung = fill;
    info.filldist = dist;
}

void BuiltInSystemFill(int32_t t, TMaterialDarstellung& info) {
    if (t == 29)
        SetFill(info, 2, 0, 0);
    else if (t == 30)
        SetFill(info, 11, 0, 0);
    else if (t == 31 || t == 53)
        SetFill(info, 8, 0, 0);
    else if (t == 40)
        SetFill(info, 10, 10, 1.5f);
    else if (t == 32 || (t >= 50 && t <= 52))
        SetFill(info, 10, 7, 1.5f);
    else if (t == 33 || (t >= 63 && t <= 66))
        SetFill(info, 10, 7, 2.5f);
    else if (t == 34 || t == 35 || t == 43 || (t >= 54 && t <= 62))
        SetFill(info, 13, 0, 0);
    else if (t == 36)
        SetFill(info, 11, 3, 5.0f);
    else if (t == 37)
        SetFill(info, 13, 3, 3.0f);
    else if (t == 38)
        SetFill(info, 12, 7, 2.0f);
    else if (t == 39)
        SetFill(info, 14, 18, 15.0f);
    else if (t == 68)
        SetFill(info, 15, 0, 0);
}
}  // namespace

void GetSystemFillInfo(int32_t fillType, bool skipHook, TMaterialDarstellung& info) {
    std::memset(&info, 0, sizeof(info));
    if (!skipHook) {
        if (auto provider = GetSystemFillProvider()) provider(fillType, info);
    }
    if (!info.valid) BuiltInSystemFill(fillType, info);
}
