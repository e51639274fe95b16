#pragma once
// The 256-colour CAD palette (Windows colour references: red in the low byte), built once.

#include <cstdint>

#include "foundation/Basics.h"

// Entry n; 0 above 255. Negative indexes are outside the contract: ERangeError.
TColor GetPaletteColor(int16_t aIndex);

// The two system colours of entries 1 (active caption) and 7 (button face), as RGB; defaults
// 153,180,209 and 240,240,240. The program sets them from its settings at start, before the
// palette is first used; later calls do not change a built palette.
void SetPaletteSystemColors(TColor caption, TColor buttonFace);
