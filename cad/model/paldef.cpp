/*
 * Builds a table of 256 colours at the first valid lookup and answers later lookups from it. The
 * constructor reads two desktop colours, then SetRange fills entries 0 to 79 from the two constant
 * tables; entries 80 to 255 stay 0.
 */
#include "cad/model/paldef.h"

#include <mutex>
#include <optional>

#include "platform/gfx/Graphics.h"

namespace {
// Red goes in the low byte: Rgb(252, 112, 36) is 0x2470FC.
constexpr TColor Rgb(uint32_t r, uint32_t g, uint32_t b) { return r | (g << 8) | (b << 16); }

constexpr uint8_t kTableA[32][3] = {{0, 0, 0},     {0, 80, 65},    {0, 168, 0},     {168, 0, 0},
                                    {168, 0, 0},   {168, 0, 168},  {168, 84, 0},    {168, 168, 168},
                                    {84, 84, 84},  {84, 84, 252},  {0, 0, 0},       {84, 252, 252},
                                    {252, 84, 84}, {252, 84, 252}, {252, 252, 84},  {252, 252, 252},
                                    {0, 0, 0},     {72, 72, 72},   {124, 124, 124}, {0, 0, 84},
                                    {252, 84, 0},  {116, 0, 0},    {252, 252, 252}, {252, 252, 252},
                                    {0, 0, 252},   {252, 0, 252},  {252, 0, 0},     {252, 112, 36},
                                    {0, 252, 0},   {0, 252, 252},  {252, 252, 0},   {140, 56, 0}};
// Rows 2 to 31 are zero, so entries 50 to 79 are black.
constexpr uint8_t kTableB[32][3] = {{154, 154, 154}, {138, 138, 138}};

struct Palette {
    TColor entries[256] = {};
    TColor caption = 0, buttonFace = 0;

    // Entries 0, 1, 7, 8 and 15 always take their fixed values.
    void SetRange(int start, int count, const uint8_t (*triples)[3], int shift) {
        for (int i = 0; i < count; ++i) {
            const int n = start + i;
            TColor c = Rgb(triples[i][0] >> shift, triples[i][1] >> shift, triples[i][2] >> shift);
            if (n == 0) c = 0;
            if (n == 1) c = caption;
            if (n == 7) c = buttonFace;
            if (n == 8) c = Rgb(128, 128, 128);
            if (n == 15) c = Rgb(255, 255, 255);
            entries[n] = c;
        }
    }
    // The desktop's caption and button-face colours as they are now; a later change of the
    // colour scheme leaves the palette as it is.
    Palette() : caption(ColorToRGB(clActiveCaption)), buttonFace(ColorToRGB(clBtnFace)) {
        SetRange(0, 32, kTableA, 0);
        // Rows 16 to 31 at half brightness: row 20, {252, 84, 0}, becomes entry 36 as {126, 42,
        // 0}.
        SetRange(32, 16, kTableA + 16, 1);
        SetRange(48, 32, kTableB, 0);
    }
};

const Palette& ThePalette() {
    static std::once_flag once;
    static std::optional<Palette> palette;
    // Threads that arrive during the first call wait until the palette is complete.
    std::call_once(once, [] { palette.emplace(); });
    return *palette;
}
}  // namespace

TColor GetPaletteColor(int16_t aIndex) {
    if (aIndex < 0) throw ERangeError(QStringLiteral("Range check error"));
    if (aIndex > 255) return 0;
    return ThePalette().entries[aIndex];
}
