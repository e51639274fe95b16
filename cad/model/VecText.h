#pragma once
// The built-in stroke fonts: every glyph is a list of line segments on a 50 x 100 grid, so a
// text becomes plain geometry. Three fonts, chosen by the charset letter stored with a text:
// N "NORMAL" (octagonal), P "PROP" (NORMAL's strokes, proportional widths from a table of
// Arial advances), S "SCHOEN" (finer curves). The registry builds each font once, on first
// use, and never changes it afterwards, so render threads may share it.

#include <QString>
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "storage/files/OpenArray.h"

#pragma pack(push, 1)
// One stroke of a glyph. prev / next: 1-based index inside the glyph of a stroke touching this
// stroke's start / end point (joints of bold strokes), 0 = none.
struct tGlyphStroke {
    uint8_t prev;
    uint8_t next;
    int8_t x0;
    int8_t y0;
    int8_t x1;
    int8_t y1;
};
#pragma pack(pop)
static_assert(sizeof(tGlyphStroke) == 6, "stored glyph stroke");

// A stroke font: all strokes of all glyphs back to back in code order, 1-based. The
// FirstStroke of a code is 1 + the strokes of all codes below it, also for codes without a
// glyph (StrokeCount 0).
class tVecText : public tOpenArray {
public:
    // init: named "GZ1:" + the letter, filled by the builder of the letter; another letter is
    // reported ("tVecText.init: Unbekannter Charset:" + letter) and leaves the font empty.
    tVecText(const QString& name, char charset);

    // Appends one stroke with the six values in this order.
    void AddStroke(uint8_t prev, uint8_t next, int8_t x0, int8_t y0, int8_t x1, int8_t y1);
    // Stroke n (1-based) of the array.
    const tGlyphStroke& Stroke(int n) const {
        return *static_cast<const tGlyphStroke*>(GetEntPtr(n));
    }

    QString FontName;  // at most 11 characters
    std::array<int32_t, 256> FirstStroke{};
    std::array<uint8_t, 256> StrokeCount{};
};

// The builders: each answers its font name in name, fills FirstStroke and StrokeCount of all
// 256 codes and appends the strokes. The directory is not used: the glyphs are compiled in.
void BuildStrokeFontNormal(tVecText& font, QString& name, const QString& directory);
void BuildStrokeFontProp(tVecText& font, QString& name, const QString& directory);
void BuildStrokeFontSchoen(tVecText& font, QString& name, const QString& directory);

// Width factors of the proportional font: variant (style bits 1 bold, 2 italic) x code, a
// character's advance relative to a digit's.
using tVecFontWidths = std::array<std::array<float, 256>, 4>;

// The program-wide registry, one font and one width table slot per letter 'A' .. 'Z'.
class tVecFontRegistry {
public:
    tVecFontRegistry() = default;
    tVecFontRegistry(const tVecFontRegistry&) = delete;
    tVecFontRegistry& operator=(const tVecFontRegistry&) = delete;

    // The font of the letter once created, else null.
    const tVecText* VecFonts(char letter) const;
    const tVecFontWidths* VecFontWidths(char letter) const;

private:
    friend void CreateVecFont(tVecFontRegistry& registry, char letter);
    struct Slot {
        std::once_flag once;
        std::unique_ptr<tVecText> font;
        std::unique_ptr<tVecFontWidths> widths;
        // Published once built, so that readers on other threads need no lock.
        std::atomic<const tVecText*> fontReady{nullptr};
        std::atomic<const tVecFontWidths*> widthsReady{nullptr};
    };
    std::array<Slot, 26> fSlots;
};

// The registry of the program.
tVecFontRegistry& VecFontRegistry();

// Whether a charset letter can name a font at all (others are reported when asked for).
inline bool IsVecFontLetter(char letter) { return letter >= 'A' && letter <= 'Z'; }
// A letter outside 'A' .. 'Z' is reported ("VECCad:SetText: Zeichensatz \"" letter
// "\" ungültig!") and answers False; else creates the font when missing and answers whether
// the slot holds one.
bool GetVecFont(tVecFontRegistry& registry, char letter);
// Creates the font of the letter (and for 'P' its width table) unless it exists; safe from
// several threads at once.
void CreateVecFont(tVecFontRegistry& registry, char letter);
// The width factor of the code in variant (style & 3) when the letter has a width table and
// the code is below 256; 1.0 otherwise.
float GetGlyphWidthFactor(tVecFontRegistry& registry, char letter, int code, uint8_t style);

// The glyph code of a text character: characters above 127 sit at their DOS code page
// positions (ü 0x81, ä 0x84, ß 0xE1, ...); 0 when the DOS page has no such character.
int VecGlyphCode(char16_t c);
