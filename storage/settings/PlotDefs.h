#pragma once
// tPlotDefs: line widths and fill percentages per pen of the plot settings (181 bytes).

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
struct tPlotDefs {
    float Lnthick[32];  // line width per pen in millimetres; 8..15 for polygon pens
    int16_t fillint[16];  // fill percentage per pen
    float LnthickBem[4];  // dimension line widths
    int16_t FillIntBem[2];  // dimension fill percentages
    uint8_t BemExtra;  // dimensions use the dimension entries
};
#pragma pack(pop)
static_assert(sizeof(tPlotDefs) == 181 && offsetof(tPlotDefs, fillint) == 128 &&
              offsetof(tPlotDefs, LnthickBem) == 160 && offsetof(tPlotDefs, FillIntBem) == 176 &&
              offsetof(tPlotDefs, BemExtra) == 180);
