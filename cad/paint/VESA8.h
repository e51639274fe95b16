#pragma once
// VESA8: the process-wide surface of the old 8-bit drawing routines: a surface and a form (any
// object that tells its client size), two canvases that every fill goes to, a background
// graphic and the white-clear switch. Nothing assigns them but their host; start-up clears them.

#include <QRect>
#include <cstdint>
#include <functional>

#include "cad/paint/Canvas.h"
#include "platform/gfx/Graphics.h"

// What the surface needs of a control: its client size.
class IVesaSurfaceControl {
public:
    virtual ~IVesaSurfaceControl() = default;
    virtual int ClientWidth() const = 0;
    virtual int ClientHeight() const = 0;
};

struct TVesa8State {
    IVesaSurfaceControl* SurfaceControl = nullptr;
    IVesaSurfaceControl* FormControl = nullptr;
    ICanvas* Canvas1 = nullptr;
    ICanvas* Canvas2 = nullptr;
    TGraphic* Background = nullptr;
    bool WhiteClear = false;
    // The screen size (the program sets it from the primary screen).
    int ScreenWidth = 1024;
    int ScreenHeight = 768;
};

// The one surface; used on the UI thread.
TVesa8State& Vesa8();
// Clears every field (the event hub's start-up).
void ResetVesa8();

// Reports each missing canvas ("VESA8:CheckCanvas", "Kein Canvas zugewiesen.").
void CheckCanvas();
// ERangeError when a size does not fit 16 bits.
void GetSurfaceSize(int16_t& width, int16_t& height);
int16_t GetMaxX();
int16_t GetMaxY();
void ClearDevice();
void FillRectAll(const QRect& rect, TColor colour);
