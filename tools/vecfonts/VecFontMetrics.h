#pragma once
// Advances of the one-character texts of the codes 0..255 in the metric twin of Arial
// (Liberation Sans) at size 100 and 96 dots per inch, hinted to whole pixels as a screen
// canvas measures them. The source of the width table of the proportional stroke font.

#include <array>
#include <string>

namespace vecfonts {

// The font file of a style variant (1 bold, 2 italic) in the Liberation folder.
std::string LiberationSansFile(int variant);

// Pixel advances of the codes 0..255; false (with error set) when the font cannot be read.
bool MeasureAdvances(const std::string& fontFile, std::array<int, 256>& advances,
                     std::string& error);

// Pixels of a digit: the unit of the width factors.
constexpr int kDigitAdvance = 74;

}  // namespace vecfonts
