/*
 * Holds the mouse state of the work area in one record, which the feeding functions change and the
 * getters read. Presses, releases and moves change the button bits, wheel turns change a count
 * that the reader may clear, and SetMouseArea lays out the virtual screen. InitMouse sets the
 * start values and installs SetMouseArea as the hook for later size changes.
 */
#include "ui/forms/mouse.h"

namespace {
struct TMouseState {
    int buttons = 0;
    int wheel = 0;
    TMouseArea area;
    TMouseArea second;
    TMouseSettings settings;
};

TMouseState& State() {
    static TMouseState state;
    return state;
}
}  // namespace

TScreenSizeHook& ScreenSizeHook() {
    static TScreenSizeHook hook;
    return hook;
}

// For 800 x 600 the position becomes 400, 300 and the maxima 799 and 599. The fields have 16 bits,
// so a size must not exceed 32767. Of the settings only Step and Page are written.
void SetMouseArea(int width, int height) {
    TMouseState& s = State();
    s.area = TMouseArea();
    s.second = TMouseArea();
    s.area.Width = int16_t(width);
    s.area.Height = int16_t(height);
    s.area.X = int16_t(width / 2);
    s.area.Y = int16_t(height / 2);
    s.area.MaxX = int16_t(width - 1);
    s.area.MaxY = int16_t(height - 1);
    s.settings.Step = 10;
    s.settings.Page = 19;
}

void InitMouse() {
    TMouseState& s = State();
    s.settings = TMouseSettings();
    s.settings.Speed = 2;
    s.settings.Acceleration = 2;
    s.settings.Threshold = -1;
    s.settings.Cursor = 7;
    s.settings.Visible = 1;
    // Comes after the settings are cleared, because it fills in Step and Page, and before the
    // position is set to 0, because it puts it in the middle.
    SetMouseArea(800, 600);
    s.wheel = 0;
    s.area.X = 0;
    s.area.Y = 0;
    ScreenSizeHook() = SetMouseArea;
}

const TMouseArea& GetMouseArea() { return State().area; }
const TMouseSettings& GetMouseSettings() { return State().settings; }

int GetMouseButtons() { return State().buttons & 0x0F; }
void SetMouseButtons(int bits) { State().buttons = bits; }
void SetMouseButton(int bit, bool down) {
    int& b = State().buttons;
    // Several bits may be passed at once: clearing mbsMiddle | mbsMiddleDouble (12) turns 13 into
    // 1.
    b = down ? (b | bit) : (b & ~bit);
}

void SetWheelCount(int n) { State().wheel = n; }
int GetWheelCount(bool reset) {
    const int n = State().wheel;
    if (reset) State().wheel = 0;
    return n;
}

void MouseStateButtonDown(TMouseButton button, bool doubleClick) {
    switch (button) {
        case mbLeft:
            SetMouseButton(mbsLeft, true);
            break;
        case mbRight:
            SetMouseButton(mbsRight, true);
            break;
        case mbMiddle:
            SetMouseButton(doubleClick ? mbsMiddleDouble : mbsMiddle, true);
            break;
    }
}

void MouseStateButtonUp(TMouseButton button) {
    switch (button) {
        case mbLeft:
            SetMouseButton(mbsLeft, false);
            break;
        case mbRight:
            SetMouseButton(mbsRight, false);
            break;
        case mbMiddle:
            // Clears both bits, as the press may have set either one.
            SetMouseButton(mbsMiddle | mbsMiddleDouble, false);
            break;
    }
}

// Only clears bits and never sets one: a button reported as held without a recorded press stays
// unset.
void MouseStateMove(bool leftHeld, bool rightHeld, bool middleHeld) {
    if (!leftHeld) SetMouseButton(mbsLeft, false);
    if (!rightHeld) SetMouseButton(mbsRight, false);
    if (!middleHeld) SetMouseButton(mbsMiddleDouble, false);
}

// Counts one step per call whatever the size of delta: 120 and 240 both add 1, 0 changes nothing.
// The count may become negative.
void MouseStateWheel(int delta) {
    if (delta > 0) ++State().wheel;
    if (delta < 0) --State().wheel;
}
