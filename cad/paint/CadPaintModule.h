#pragma once

#include <memory>
// The start of the painting library: the picture formats (the eleven file formats, the drawing
// graphic's "CAD", "QCD", "CADBAK"), the metafile decoder of picture archives and the QTimer
// ticker of blinking graphics; the end takes them back.

// Registers the module with the module registry (started with the others).
void RegisterCadPaintModule();
void StartCadPaint();
void StopCadPaint();

class ITicker;
// A ticker over QTimer; it ticks in the event loop of the thread that made it.
std::unique_ptr<ITicker> NewQTimerTicker();
