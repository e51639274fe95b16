/*
 * Answers questions about the monitors by asking Qt anew on each call, unless an override list is
 * set, and keeps the program-wide cursor. Lookups by index, rectangle, point or window all start
 * from Monitors(), and PrimaryMonitor supplies a made-up monitor when that list is empty. Changes
 * reported by Qt and changes of the overrides both end in NotifyDisplayChange, which runs the
 * registered handlers. Qt's signals are connected when a handler is added and the application
 * exists.
 */
#include "platform/vcl/Screen.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <algorithm>
#include <climits>
#include <cstdint>

namespace {
TScreen gScreen;

// 64 bits: a position far off every screen (a damaged stored geometry) must not overflow.
int64_t DistanceSq(const QRect& a, const QRect& b) {
    // The gap on each axis, 0 where the ranges overlap. With a.right() at 1919 and b.left() at
    // 2000, dx is 81. The squares are enough for comparing, so no root is taken.
    const int64_t dx = std::max({0, b.left() - a.right(), a.left() - b.right()});
    const int64_t dy = std::max({0, b.top() - a.bottom(), a.top() - b.bottom()});
    return dx * dx + dy * dy;
}
}  // namespace

TScreen* Screen = &gScreen;

std::vector<TMonitor> TScreen::Monitors() const {
    if (!fOverride.empty()) return fOverride;
    std::vector<TMonitor> list;
    // Without an application object there are no screens to ask for; callers must cope with an
    // empty list.
    if (!qGuiApp) return list;
    const QList<QScreen*> screens = QGuiApplication::screens();
    QScreen* primary = QGuiApplication::primaryScreen();
    for (QScreen* s : screens) {
        TMonitor m;
        m.MonitorNum = int(list.size());
        m.BoundsRect = s->geometry();
        m.WorkareaRect = s->availableGeometry();
        m.Primary = s == primary;
        // Rounds to the nearest whole number: 95.6 becomes 96.
        m.PixelsPerInch = fPpiOverride > 0 ? fPpiOverride : int(s->logicalDotsPerInch() + 0.5);
        m.DevicePixelRatio = s->devicePixelRatio();
        list.push_back(m);
    }
    return list;
}

TMonitor TScreen::Monitor(int index) const {
    const std::vector<TMonitor> list = Monitors();
    if (index < 0 || index >= int(list.size()))
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
    return list[size_t(index)];
}

// Falls back from the flagged monitor to the first one, then to a fixed 1280 by 800 one, so
// callers get a usable size even without screens.
TMonitor TScreen::PrimaryMonitor() const {
    const std::vector<TMonitor> list = Monitors();
    for (const TMonitor& m : list)
        if (m.Primary) return m;
    if (!list.empty()) return list.front();
    TMonitor none;
    none.BoundsRect = none.WorkareaRect = QRect(0, 0, 1280, 800);
    none.Primary = true;
    return none;
}

// The largest overlap wins, and a tie keeps the earlier monitor. With bounds 0 to 1919 and 1920 to
// 3839, a rectangle at x 1800, 400 wide and 100 high, covers 12000 pixels of the first and 28000
// of the second, so the second is taken.
bool TScreen::MonitorFromRect(const QRect& rect, TMonitor& monitor,
                              TMonitorDefaultTo defaultTo) const {
    const std::vector<TMonitor> list = Monitors();
    int bestArea = 0;
    const TMonitor* best = nullptr;
    for (const TMonitor& m : list) {
        const QRect in = m.BoundsRect.intersected(rect.normalized());
        const int area = in.isValid() ? in.width() * in.height() : 0;
        if (area > bestArea) {
            bestArea = area;
            best = &m;
        }
    }
    if (best) {
        monitor = *best;
        return true;
    }
    // No monitor holds any part. mdNull leaves the caller's monitor untouched and answers false;
    // the other defaults still get the made-up primary when the list is empty.
    if (defaultTo == mdNull || list.empty()) {
        if (list.empty() && defaultTo != mdNull) {
            monitor = PrimaryMonitor();
            return true;
        }
        return false;
    }
    if (defaultTo == mdPrimary) {
        monitor = PrimaryMonitor();
        return true;
    }
    int64_t bestDist = INT64_MAX;
    for (const TMonitor& m : list) {
        const int64_t d = DistanceSq(m.BoundsRect, rect.normalized());
        if (d < bestDist) {
            bestDist = d;
            monitor = m;
        }
    }
    return true;
}

bool TScreen::MonitorFromPoint(const QPoint& point, TMonitor& monitor,
                               TMonitorDefaultTo defaultTo) const {
    // One pixel in size, because an empty rectangle would have no area to overlap with.
    return MonitorFromRect(QRect(point, QSize(1, 1)), monitor, defaultTo);
}

TMonitor TScreen::MonitorFromWindow(const QWidget* window) const {
    // Stands as the answer for a null window.
    TMonitor m = PrimaryMonitor();
    if (window) MonitorFromRect(window->frameGeometry(), m, mdNearest);
    return m;
}

// The bounding rectangle of all monitors, including gaps between them; null when there are none.
QRect TScreen::DesktopRect() const {
    QRect r;
    for (const TMonitor& m : Monitors()) r = r.united(m.BoundsRect);
    return r;
}

int TScreen::PixelsPerInch() const {
    // Wins even over the values in an overridden monitor list.
    if (fPpiOverride > 0) return fPpiOverride;
    return PrimaryMonitor().PixelsPerInch;
}

QWidget* TScreen::ActiveForm() const { return QApplication::activeWindow(); }

QWidget* TScreen::ActiveControl() const { return QApplication::focusWidget(); }

void TScreen::SetCursor(TCursor cursor) {
    fCursor = cursor;
    if (!qGuiApp) return;
    // Qt stacks override cursors. The entry set here is popped before another is pushed, so at
    // most one is ours and crDefault does not uncover an older one.
    if (fOverrideCursorSet) {
        QGuiApplication::restoreOverrideCursor();
        fOverrideCursorSet = false;
    }
    if (cursor != crDefault) {
        QGuiApplication::setOverrideCursor(QCursor(CursorToQt(cursor)));
        fOverrideCursorSet = true;
    }
}

void TScreen::SetMonitorsOverride(std::vector<TMonitor> monitors) {
    fOverride = std::move(monitors);
    // Numbers follow the list position, as for real screens, whatever the caller filled in.
    for (size_t i = 0; i < fOverride.size(); ++i) fOverride[i].MonitorNum = int(i);
    NotifyDisplayChange();
}

void TScreen::SetPixelsPerInchOverride(int ppi) {
    fPpiOverride = ppi;
    // fPpiOverride is already set, so with 0 the primary monitor reports its own value again. The
    // handlers run after this and see the new scale.
    SetScreenPixelsPerInch(ppi > 0 ? ppi : PrimaryMonitor().PixelsPerInch);
    NotifyDisplayChange();
}

// Ids count up from 1 and are not reused, so a stale id cannot remove a later handler.
int TScreen::AddDisplayChangeHandler(std::function<void()> handler) {
    Watch();
    fHandlers.emplace_back(fNextHandler, std::move(handler));
    return fNextHandler++;
}

void TScreen::RemoveDisplayChangeHandler(int id) {
    fHandlers.erase(std::remove_if(fHandlers.begin(), fHandlers.end(),
                                   [id](const auto& h) { return h.first == id; }),
                    fHandlers.end());
}

void TScreen::NotifyDisplayChange() {
    // A handler may remove itself or others: walk a copy of the ids.
    std::vector<int> ids;
    for (const auto& h : fHandlers) ids.push_back(h.first);
    for (int id : ids) {
        // Looked up again by id, as an earlier handler may have removed this one. Handlers added
        // during the round wait for the next.
        auto it = std::find_if(fHandlers.begin(), fHandlers.end(),
                               [id](const auto& h) { return h.first == id; });
        if (it != fHandlers.end()) {
            // A copy, since the handler may change fHandlers and so destroy or move the stored
            // function while it runs.
            auto handler = it->second;
            handler();
        }
    }
}

void TScreen::Watch() {
    // Connects only once. Without an application fWatching stays false, so the next added handler
    // tries again.
    if (fWatching || !qGuiApp) return;
    fWatching = true;
    auto hook = [](QScreen* s) {
        QObject::connect(s, &QScreen::geometryChanged, qGuiApp,
                         [] { Screen->NotifyDisplayChange(); });
        // The work area can change while the bounds stay the same, for instance when a task bar
        // moves.
        QObject::connect(s, &QScreen::availableGeometryChanged, qGuiApp,
                         [] { Screen->NotifyDisplayChange(); });
    };
    for (QScreen* s : QGuiApplication::screens()) hook(s);
    QObject::connect(qGuiApp, &QGuiApplication::screenAdded, qGuiApp, [hook](QScreen* s) {
        // Hooked as well, so that later changes of the new screen are reported too.
        hook(s);
        Screen->NotifyDisplayChange();
    });
    QObject::connect(qGuiApp, &QGuiApplication::screenRemoved, qGuiApp,
                     [] { Screen->NotifyDisplayChange(); });
}
