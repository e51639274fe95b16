/*
 * Turns compiled-in glyph tables into stroke fonts and shares them between threads through a
 * registry with one slot per letter. GetVecFont checks the letter and calls CreateVecFont, which
 * runs the tVecText constructor once per slot; that picks a builder, and the builder fills the
 * font through BuildFromTable. The finished font is then published as an atomic pointer for
 * VecFonts. VecGlyphCode supplies the code that indexes a font's stroke tables and the width
 * table.
 */
#include "cad/model/VecText.h"

#include "foundation/Basics.h"
#include "platform/rtl/AnsiCodePage.h"

namespace {

// A glyph of a compiled-in table: its code and its number of strokes.
struct GlyphRange {
    uint8_t code;
    uint8_t count;
};

#include "cad/model/VecTextGlyphs.inc"
#include "cad/model/VecTextWidthTable.inc"

// Glyphs may be listed in any order, but the strokes must lie in ascending code order, because
// FirstStroke is a running sum of the counts. If code 65 is the first with strokes and has 3,
// FirstStroke is 1 for code 65 and 4 for code 66.
template <size_t S, size_t G>
void BuildFromTable(tVecText& font, const tGlyphStroke (&strokes)[S],
                    const GlyphRange (&glyphs)[G]) {
    font.StrokeCount.fill(0);
    for (const GlyphRange& g : glyphs) font.StrokeCount[g.code] = g.count;
    int32_t first = 1;
    for (int c = 0; c < 256; ++c) {
        font.FirstStroke[c] = first;
        first += font.StrokeCount[c];
    }
    for (const tGlyphStroke& s : strokes) font.AddStroke(s.prev, s.next, s.x0, s.y0, s.x1, s.y1);
}

}  // namespace

tVecText::tVecText(const QString& name, char charset)
    : tOpenArray(sizeof(tGlyphStroke), QStringLiteral("GZ1:") + QChar(charset)) {
    Q_UNUSED(name);
    QString fontName;
    switch (charset) {
        case 'N':
            BuildStrokeFontNormal(*this, fontName, QString());
            break;
        case 'P':
            BuildStrokeFontProp(*this, fontName, QString());
            break;
        case 'S':
            BuildStrokeFontSchoen(*this, fontName, QString());
            break;
        default:
            ReportError(QStringLiteral("tVecText.init:"),
                        QStringLiteral("Unbekannter Charset:") + QChar(charset));
            break;
    }
    FontName = fontName.left(11);
}

void tVecText::AddStroke(uint8_t prev, uint8_t next, int8_t x0, int8_t y0, int8_t x1, int8_t y1) {
    const tGlyphStroke s{prev, next, x0, y0, x1, y1};
    AddEnt(&s);
}

void BuildStrokeFontNormal(tVecText& font, QString& name, const QString&) {
    name = QStringLiteral("NORMAL");
    BuildFromTable(font, kNormalStrokes, kNormalGlyphs);
}

void BuildStrokeFontProp(tVecText& font, QString& name, const QString&) {
    name = QStringLiteral("PROP");
    BuildFromTable(font, kNormalStrokes, kNormalGlyphs);
}

void BuildStrokeFontSchoen(tVecText& font, QString& name, const QString&) {
    name = QStringLiteral("SCHOEN");
    BuildFromTable(font, kSchoenStrokes, kSchoenGlyphs);
}

const tVecText* tVecFontRegistry::VecFonts(char letter) const {
    if (letter < 'A' || letter > 'Z') return nullptr;
    // Acquire pairs with the release in CreateVecFont: a reader that gets a pointer also sees the
    // completed font behind it.
    return fSlots[letter - 'A'].fontReady.load(std::memory_order_acquire);
}

const tVecFontWidths* tVecFontRegistry::VecFontWidths(char letter) const {
    if (letter < 'A' || letter > 'Z') return nullptr;
    return fSlots[letter - 'A'].widthsReady.load(std::memory_order_acquire);
}

tVecFontRegistry& VecFontRegistry() {
    static tVecFontRegistry registry;
    return registry;
}

void CreateVecFont(tVecFontRegistry& registry, char letter) {
    if (letter < 'A' || letter > 'Z') return;
    auto& slot = registry.fSlots[letter - 'A'];
    // A report that raises leaves the flag unset, so the next call reports again.
    std::call_once(slot.once, [&] {
        // Once the report returns normally the flag is spent: later calls for this letter do
        // nothing and the slot stays null.
        if (letter != 'N' && letter != 'P' && letter != 'S') {
            tVecText unknown(QString(), letter);  // reports
            return;
        }
        auto font = std::make_unique<tVecText>(QString(), letter);
        if (letter == 'P') {
            // Arial advances at size 100 and 96 dpi over the advance of a digit (74 pixels),
            // generated once from the metric-compatible Liberation Sans.
            auto widths = std::make_unique<tVecFontWidths>();
            for (int v = 0; v < 4; ++v)
                for (int c = 0; c < 256; ++c) (*widths)[v][c] = kPropWidthFactors[v][c];
            // The widths are published before the font, so a thread that sees font 'P' also finds
            // its width table.
            slot.widths = std::move(widths);
            slot.widthsReady.store(slot.widths.get(), std::memory_order_release);
        }
        slot.font = std::move(font);
        slot.fontReady.store(slot.font.get(), std::memory_order_release);
    });
}

bool GetVecFont(tVecFontRegistry& registry, char letter) {
    if (!IsVecFontLetter(letter)) {
        ReportError(
            QStringLiteral("VECCad:SetText:"),
            QStringLiteral("Zeichensatz \"") + QChar(letter) + QStringLiteral("\" ungültig!"));
        return false;
    }
    CreateVecFont(registry, letter);
    // Still false for a letter such as 'Q', which is in range but has no font.
    return registry.VecFonts(letter) != nullptr;
}

float GetGlyphWidthFactor(tVecFontRegistry& registry, char letter, int code, uint8_t style) {
    const tVecFontWidths* widths = registry.VecFontWidths(letter);
    // Also the answer for 'P' until CreateVecFont has run. Style bits above the lowest two are
    // ignored: style 7 reads variant 3.
    if (widths == nullptr || code < 0 || code >= 256) return 1.0f;
    return (*widths)[style & 3][code];
}

int VecGlyphCode(char16_t c) {
    if (c < 128) return c;
    static const std::array<uint8_t, 128> ansiToDos = [] {
        std::array<uint8_t, 128> t{};
        // Inverts the DOS table: ü is DOS 0x81, so i = 1, its ANSI byte is 0xFC, and t[0x7C]
        // becomes 0x81. Positions that no DOS code maps to stay 0, which callers get as "no such
        // character".
        for (int i = 0; i < 128; ++i) t[kDosToAnsiTable[i] - 0x80] = static_cast<uint8_t>(0x80 + i);
        return t;
    }();
    uint8_t ansi = 0;
    // A result below 0x80 is refused too, since the table covers only the upper half and the index
    // would turn negative.
    if (!CharToAnsiByte(c, ansi) || ansi < 0x80) return 0;
    return ansiToDos[ansi - 0x80];
}
