#pragma once
// Frames of texts and areas: the four corners of the rotated rectangle they cover, and the
// readable placement of a text whose direction would read upside down in the current view.
// A frame P1..P4 runs in ring order: P1 the anchor, P2 = P1 + width side, P3 opposite P1,
// P4 = P1 + height side. A positive text angle turns clockwise (as RotateKoord).

#include <QString>
#include <cstdint>

#include "cad/model/CAD.Definitions.h"

// A point size as character height (size / 1.5 / 72 inch in millimetres) and width
// (0.834 of the height), both as Singles.
void PointSizeToMM(float& height, float& width, double size);

// Text lines of a text (kind 12) or label record: 1 + its carriage returns.
int GetTextLineCount(const tCadExtraEnt& extra);

// The text that callers pass for a frame without text (an area of the given size).
inline QString NoTextMarker() { return QString(QChar(u'\0')); }

// Rewrites point, angle, width and height so that the text covers the same rectangle and
// reads upright in a view turned by viewRotation degrees. The alignments (0 left / bottom,
// 1 centre, 2 right / top) stay valid for the new point. viewFromLeft is not evaluated.
void GetTextFrame(const QString& text, uint8_t style, char fontLetter, uint8_t hAlign,
                  uint8_t vAlign, float& width, float& height, double& angle, tKoord& point,
                  bool originAtTop, bool viewFromLeft, int16_t viewRotation);
// GetTextFrame of "Test" in PROP, unaligned, at (0, 0): only size and angle.
void AdjustTextForView(float& width, float& height, double& angle, bool originAtTop,
                       bool viewFromLeft, int16_t viewRotation);

// Frame of a text record (kinds 0 and 12), widened by margin above and below; with flip the
// height side points the other way.
void GetTextEntFrame(const tCadExtraEnt& extra, tKoord& P1, tKoord& P2, double margin, tKoord& P3,
                     tKoord& P4, bool flip);
// Frame of the visible part of an area record (kind 7) inside its margins (percentages).
void GetAreaFrame(const tCadExtraEnt& extra, tKoord& P1, tKoord& P2, double margin, tKoord& P3,
                  tKoord& P4);
