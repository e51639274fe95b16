#pragma once
// Widths of stroke texts in units of the character cell width (multiply by the text's width
// for drawing units). Style bits: 1 bold, 2 italic (the width variant of the proportional
// font), 8 Arial metrics; U+0001 starts a tolerance field, which a width does not count.

#include <QString>
#include <cstdint>

// NORMAL, SCHOEN and fonts without a width table: the characters before the first U+0001.
// PROP: the sum of the width factors, a caret raising the next character (0.8, "^R" 0.45);
// with lines, a carriage return starts a new line and the widest line counts.
double GetStrokeTextWidth(const QString& text, uint8_t style, char fontLetter, bool lines);

// The text up to the first U+0001, the field after it up to the next, and the rest; each at
// most 255 characters. Without a U+0001 both fields are empty.
void SplitTextFields(const QString& text, QString& mainText, QString& field2, QString& field3);

// A dimension text: the main text (a mixed fraction measured as written by the dimension)
// plus the wider tolerance field times toleranceFactor.
double GetDimTextWidth(const QString& text, uint8_t style, char fontLetter, double toleranceFactor);
// The fields of a dimension text, split once for measuring and drawing.
struct tDimTextFields {
    QString main, upper, lower;
    explicit tDimTextFields(const QString& text) { SplitTextFields(text, main, upper, lower); }
};
double GetDimTextWidth(const tDimTextFields& fields, uint8_t style, char fontLetter,
                       double toleranceFactor);
