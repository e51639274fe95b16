#pragma once
// GraphicTools: gradients with GDI's fill rules, and colour and text measures on a canvas.

#include <QRect>
#include <QString>
#include <cstdint>

#include "platform/gfx/Graphics.h"

// The colour in RGB (system colours resolved), split into bytes.
void ColorToRGBParts(TColor color, uint8_t& red, uint8_t& green, uint8_t& blue);

// Kinds 0 and 2 left to right, 1 top to bottom, 3 and 4 there and back (top to bottom, left
// to right), 5 to 8 with triangles from a corner or across a diagonal; other kinds draw
// nothing, and nothing is drawn without draw. On a metafile canvas the fill goes through a
// bitmap reduced by 12 and stretched.
void GradientFillRect(TCanvas& canvas, const QRect& rect, TColor color1, bool draw, int kind,
                      TColor color2);
// One line per pixel across the rectangle (vertical lines with vertical), moving from the
// first colour by a step that reaches the second colour after fraction of the lines.
void DrawGradientLines(TCanvas& canvas, const QRect& rect, TColor color1, double fraction,
                       bool vertical, TColor color2);

// A triangle with its corners' colours interpolated over every pixel inside.
struct TGradientVertex {
    int x = 0;
    int y = 0;
    TColor color = clBlack;
};
void FillGradientTriangle(QImage& image, const TGradientVertex& a, const TGradientVertex& b,
                          const TGradientVertex& c);

class TGraphicTools {
public:
    TGraphicTools() = delete;
    // Round(0.3 red + 0.584 green + 0.114 blue).
    static uint8_t GetColorBrightness(TColor color);
    // The width of the text in one line, "&" taken literally.
    static int GetTextWidth(TCanvas& canvas, const QString& text);
};
