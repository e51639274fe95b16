#pragma once
// Tests that need X11 windows (threads with windows of their own, the window manager's close
// and resize) run themselves again in a child process on a display of its own (Xvfb), with
// the X11 platform. TXDisplay reads and drives that display through a connection of the test's
// own, so that nothing of the UI thread's loop runs meanwhile.

#include <QImage>
#include <QRect>
#include <cstdint>
#include <functional>

struct xcb_connection_t;

bool OnX11();
// Processes messages until done() or the time is up; answers done().
bool WaitFor(const std::function<bool()>& done, int ms = 5000);
// From the offscreen run: runs the current test again under Xvfb and checks that it passed;
// with windowManager a window manager (twm) frames the windows there.
void RunUnderXvfb(bool windowManager = false);
// The first line of a test that needs X11.
#define RUN_UNDER_XVFB() \
    if (!OnX11()) {      \
        RunUnderXvfb();  \
        return;          \
    }
// The first line of a test that needs X11 windows in a window manager's frames.
#define RUN_UNDER_XVFB_WITH_WINDOW_MANAGER() \
    if (!OnX11()) {                          \
        RunUnderXvfb(true);                  \
        return;                              \
    }

class TXDisplay {
public:
    TXDisplay();
    ~TXDisplay();
    TXDisplay(const TXDisplay&) = delete;
    TXDisplay& operator=(const TXDisplay&) = delete;
    // What the display shows of the rectangle, in root coordinates.
    QImage Grab(QRect r);
    bool Exists(uint32_t window);
    // What a window manager does: asks the window to close, or resizes it.
    void RequestClose(uint32_t window);
    void Resize(uint32_t window, int width, int height);
    // The keyboard focus goes to the window (0: to no window of the program), as the user
    // clicking into another program and back.
    void Focus(uint32_t window);

private:
    xcb_connection_t* fConnection;
};
