#pragma once
// Print presets: how a drawing is put on paper (scales, paper, title block, margins) and, per
// pen, line width, line colour, fill colour and fill percentage. Pen 0 is the dimension pen;
// pens 1..11 stand for the palette colour codes of PrnVorColorCodes.

#include <cstdint>

#include "cad/model/CAD.Definitions.h"

enum TPrnOrientation : uint8_t { Orientation_Hoch, Orientation_Quer, Orientation_Auto };

#pragma pack(push, 1)
struct TPlaceableAreaData {
    float RightMargin;
    float TopMargin;
    float LeftMargin;
    float BottomMargin;
};
static_assert(sizeof(TPlaceableAreaData) == 16);

using tStPrnVorName = tRecShortString<40>;

// A print preset (888 bytes).
struct tStPrnVor {
    tStPrnVorName Name;
    float Mstb1;
    float Mstb2;
    int16_t WinPaperConst;  // Windows paper constant, 9 = A4
    uint8_t Schriftfeld[41];
    TPrnOrientation Orientation;
    float Lnthick[33];
    TColor Farbe[33];
    int16_t fillintPoly[33];
    float LnthickPoly[33];
    TColor FarbePoly[33];
    ByteBool BemExtra;
    ByteBool IgnoreRaender;
    TPlaceableAreaData PlaceableArea;
    uint8_t reserve[183];
};
#pragma pack(pop)
using pStPrnVor = tStPrnVor*;
static_assert(sizeof(tStPrnVor) == 888);
static_assert(offsetof(tStPrnVor, Mstb1) == 41 && offsetof(tStPrnVor, Mstb2) == 45 &&
              offsetof(tStPrnVor, WinPaperConst) == 49 && offsetof(tStPrnVor, Schriftfeld) == 51 &&
              offsetof(tStPrnVor, Orientation) == 92 && offsetof(tStPrnVor, Lnthick) == 93 &&
              offsetof(tStPrnVor, Farbe) == 225 && offsetof(tStPrnVor, fillintPoly) == 357 &&
              offsetof(tStPrnVor, LnthickPoly) == 423 && offsetof(tStPrnVor, FarbePoly) == 555 &&
              offsetof(tStPrnVor, BemExtra) == 687 && offsetof(tStPrnVor, IgnoreRaender) == 688 &&
              offsetof(tStPrnVor, PlaceableArea) == 689 && offsetof(tStPrnVor, reserve) == 705);

// The defaults: A4, automatic orientation, scales -1, pens 0..8 of 0.1 mm in the palette
// colours of their codes; without colours pens 4 and 6 are black and dimensions use pen 0.
void InitDefaultPrnVor(bool colours, tStPrnVor& pv);
// The last pen 1..11 of the colour code; 1 when the code is not in the table.
int PrnVorPenIndex(int code);
