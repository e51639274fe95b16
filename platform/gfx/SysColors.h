#pragma once
// SysColors: the desktop's system colours by index (clBtnFace & 0xFF, ...), those of a light
// theme at start. ColorToRGB resolves the system colours through this table.

#include "foundation/Basics.h"

// An index outside the table reads as the button face.
TColor GetSysColor(int index);
// From then on ColorToRGB answers the colour for that index; an index outside is ignored.
void SetSysColor(int index, TColor rgb);
