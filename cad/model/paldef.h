#pragma once
// The 256-colour CAD palette (Windows colour references: red in the low byte), built once at
// the first use; entries 1 and 7 are the desktop's caption and button-face colours then.

#include <cstdint>

#include "foundation/Basics.h"

// Entry n; 0 above 255. Negative indexes are outside the contract: ERangeError.
TColor GetPaletteColor(int16_t aIndex);
