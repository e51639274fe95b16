#pragma once
// Colours written in NCS notation ("S 1050-Y20R": blackness 10, chromaticness 50, hue Y with
// 20 % towards R) turned into screen colours. No state.

#include <QString>
#include <cstdint>
#include <optional>

#include "foundation/Basics.h"

struct TNcsRgb {
    uint8_t Red = 0;
    uint8_t Green = 0;
    uint8_t Blue = 0;
};

// True when the text (any case, blanks around it) is an accepted notation: a blackness of at
// least 05, a second hue letter that neighbours the first (Y-R, R-B, B-G, G-Y) and a colour
// whose channels fit a byte.
bool ParseNcsNotation(const QString& text, TNcsRgb& rgb);
bool IsNcsNotation(const QString& text);
// The TColor (red in the low byte) of an accepted notation; 0 and false otherwise.
bool NcsNotationToColor(const QString& text, TColor& color);
// The colour of blackness, chromaticness, hue letter (Y, R, B, G) and percentage; none when a
// channel leaves 0 to 255 or the colour has no brightest channel to scale by.
std::optional<TColor> NcsToColor(uint8_t blackness, uint8_t chromaticness, char hue,
                                 uint8_t percentage);
