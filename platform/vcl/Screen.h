#pragma once
// Screen: the monitors with their work areas, the pixels per inch, the active form and
// control, and the screen cursor. Tests replace the monitors and the pixels per inch.

#include <QRect>
#include <QWidget>
#include <functional>
#include <vector>

#include "platform/vcl/Controls.h"

struct TMonitor {
    int MonitorNum = 0;
    QRect BoundsRect;
    QRect WorkareaRect;
    bool Primary = false;
    int PixelsPerInch = 96;
    double DevicePixelRatio = 1.0;
    int Left() const { return BoundsRect.left(); }
    int Top() const { return BoundsRect.top(); }
    int Width() const { return BoundsRect.width(); }
    int Height() const { return BoundsRect.height(); }
};

enum TMonitorDefaultTo { mdNearest, mdNull, mdPrimary };

class TScreen {
public:
    // The monitors in the system's order (the test's while an override is set).
    std::vector<TMonitor> Monitors() const;
    int MonitorCount() const { return int(Monitors().size()); }
    TMonitor Monitor(int index) const;
    TMonitor PrimaryMonitor() const;
    // The monitor holding most of the rectangle, else by the default (nearest: the one whose
    // bounds lie closest). False only for mdNull when none holds any part of it.
    bool MonitorFromRect(const QRect& rect, TMonitor& monitor,
                         TMonitorDefaultTo defaultTo = mdNearest) const;
    bool MonitorFromPoint(const QPoint& point, TMonitor& monitor,
                          TMonitorDefaultTo defaultTo = mdNearest) const;
    TMonitor MonitorFromWindow(const QWidget* window) const;
    int Width() const { return PrimaryMonitor().Width(); }
    int Height() const { return PrimaryMonitor().Height(); }
    QRect WorkAreaRect() const { return PrimaryMonitor().WorkareaRect; }
    QRect DesktopRect() const;
    int PixelsPerInch() const;

    // The active top-level window and the focused control.
    QWidget* ActiveForm() const;
    QWidget* ActiveControl() const;

    TCursor Cursor() const { return fCursor; }
    // Sets the cursor of the whole program; crDefault gives every control its own again.
    void SetCursor(TCursor cursor);

    // Test overrides; an empty list and 0 give the real screens back. Changing them runs the
    // display-change handlers as the system's change does.
    void SetMonitorsOverride(std::vector<TMonitor> monitors);
    void SetPixelsPerInchOverride(int ppi);

    // Called after the monitors or their work areas changed; answers an id for removal.
    int AddDisplayChangeHandler(std::function<void()> handler);
    void RemoveDisplayChangeHandler(int id);
    void NotifyDisplayChange();

private:
    std::vector<TMonitor> fOverride;
    int fPpiOverride = 0;
    TCursor fCursor = crDefault;
    bool fOverrideCursorSet = false;
    std::vector<std::pair<int, std::function<void()>>> fHandlers;
    int fNextHandler = 1;
    bool fWatching = false;
    void Watch();
};

extern TScreen* Screen;
