#pragma once
// mouse: the pointer state of a character-mode work area hosted by the legacy host window:
// button bits, a wheel step count and a virtual screen (800 x 600 points at start). Fed by the
// event hub while a host window is set; UI thread only.

#include <cstdint>
#include <functional>

#include "platform/vcl/Controls.h"

// Button bits: 1 left, 2 right, 8 middle held, 4 middle double click.
enum : int { mbsLeft = 1, mbsRight = 2, mbsMiddleDouble = 4, mbsMiddle = 8 };

struct TMouseArea {
    int16_t X = 0, Y = 0;        // the position, the middle of the area after SetMouseArea
    int16_t MinX = 0, MaxX = 0;  // 0 .. width - 1
    int16_t MinY = 0, MaxY = 0;  // 0 .. height - 1
    int16_t Width = 0, Height = 0;
};

// The values the host reads beside the area; fixed at module start.
struct TMouseSettings {
    int16_t Speed = 0, Acceleration = 0, Threshold = 0, Cursor = 0, Visible = 0;
    int16_t Step = 0, Page = 0;  // the pair beside the area record
};

// Module start: area 800 x 600, settings as the host expects, wheel count 0.
void InitMouse();
// Clears the area and sets it to the size (position in the middle).
void SetMouseArea(int width, int height);
const TMouseArea& GetMouseArea();
const TMouseSettings& GetMouseSettings();

int GetMouseButtons();  // the low four bits
void SetMouseButtons(int bits);
void SetMouseButton(int bit, bool down);
void SetWheelCount(int n);
// The count; cleared with reset.
int GetWheelCount(bool reset);

// Feeding from the host's paint box.
void MouseStateButtonDown(TMouseButton button, bool doubleClick);
void MouseStateButtonUp(TMouseButton button);
// A move: the bits of buttons no longer held are cleared.
void MouseStateMove(bool leftHeld, bool rightHeld, bool middleHeld);
void MouseStateWheel(int delta);

// The legacy host asks for a new screen size through this hook (installed at module start).
using TScreenSizeHook = std::function<void(int width, int height)>;
TScreenSizeHook& ScreenSizeHook();
