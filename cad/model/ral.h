#pragma once
// The RAL Classic colours by number, with their names in four languages and screen colours.

#include <QString>
#include <cstdint>

#include "foundation/Basics.h"

struct tRalEnt {
    int32_t nr = 0;
    QString name;         // German
    QString language[3];  // Dutch, French, English
    uint8_t r1 = 0, g1 = 0, b1 = 0;
    uint8_t r2 = 0, g2 = 0, b2 = 0;  // the screen colour
    uint8_t c = 0, m = 0, y = 0, k = 0;
};

// One row of the constant table (names in UTF-8).
struct tRalRow {
    int32_t nr;
    const char* name;
    const char* dutch;
    const char* french;
    const char* english;
    uint8_t r1, g1, b1, r2, g2, b2, c, m, y, k;
};

// The 210 rows in ascending number order.
const tRalRow* RalRows();
constexpr int kRalCount = 210;

// The number before the first blank of the trimmed text; false (aEnt cleared) when it does
// not read or no colour has it.
bool FindRalEnt(const QString& aRalText, tRalEnt& aEnt);
// The name in the program language (German, English, French, Dutch); else empty.
QString GetRalName(const QString& aRalText);
TColor RalEntToColor(const tRalEnt& aEnt);
int RalEntBrightness(const tRalEnt& aEnt);
