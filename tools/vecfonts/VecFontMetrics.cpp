/*
 * Picks a Liberation Sans file by style and measures its advances with FreeType, where the first
 * failing step skips the rest and the clean-up still runs.
 */
#include "tools/vecfonts/VecFontMetrics.h"

#include <ft2build.h>
#include FT_FREETYPE_H

namespace vecfonts {

std::string LiberationSansFile(int variant) {
    static const char* const kNames[4] = {"LiberationSans-Regular.ttf", "LiberationSans-Bold.ttf",
                                          "LiberationSans-Italic.ttf",
                                          "LiberationSans-BoldItalic.ttf"};
    // The mask keeps the index within the four names: 3 is bold plus italic, 4 wraps to regular.
    return std::string("/usr/share/fonts/truetype/liberation2/") + kNames[variant & 3];
}

bool MeasureAdvances(const std::string& fontFile, std::array<int, 256>& advances,
                     std::string& error) {
    FT_Library lib = nullptr;
    if (FT_Init_FreeType(&lib) != 0) {
        error = "FreeType does not start";
        return false;
    }
    FT_Face face = nullptr;
    bool ok = FT_New_Face(lib, fontFile.c_str(), 0, &face) == 0;
    // Size 100 points at 96 dpi: 133.33 pixels per em.
    ok = ok && FT_Set_Char_Size(face, 0, 100 * 64, 96, 96) == 0;
    for (int c = 0; ok && c < 256; ++c) {
        const FT_UInt glyph = FT_Get_Char_Index(face, static_cast<FT_ULong>(c));
        ok = FT_Load_Glyph(face, glyph, FT_LOAD_DEFAULT) == 0;
        // FreeType gives advances in 1/64 pixel; adding 32 rounds to the nearest pixel, so 4736
        // becomes 74.
        if (ok) advances[c] = static_cast<int>((face->glyph->advance.x + 32) >> 6);
    }
    if (!ok) error = "cannot measure " + fontFile;
    // The face goes before the library that owns it, and is null if opening failed.
    if (face != nullptr) FT_Done_Face(face);
    FT_Done_FreeType(lib);
    return ok;
}

}  // namespace vecfonts
