#pragma once
// Small routines on single CAD records: the line-pattern table and the system fills.

#include <cstdint>

#include "cad/model/CAD.Definitions.h"

// The dash mask of each line pattern 0..9 (bit set = drawn).
extern const uint32_t CadPatternTable[10];

// Index 0..9 of a dash mask; -1 (solid) gives 3. An unknown mask is reported through
// ReportError ("GetCadEnt: unbekanntes Patternmuster:") and gives 3 when the report returns.
uint8_t GetPatternIndex(int32_t mask);

// Clears info; unless skipHook asks the installed system-fill provider; when valid is still
// false afterwards, fills the built-in appearance of the types 29..68.
void GetSystemFillInfo(int32_t fillType, bool skipHook, TMaterialDarstellung& info);
