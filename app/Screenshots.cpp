#include "app/Screenshots.h"

#include <QDir>
#include <QPixmap>
#include <QTimer>
#include <cstdio>

QString ScreenshotDir() { return qEnvironmentVariable("KARVELL_SCREENSHOT_DIR"); }

void ScheduleScreenshot(QWidget* window, const QString& name, std::function<void()> then) {
    const QString dir = ScreenshotDir();
    if (dir.isEmpty()) return;
    // Give the window system time to map and paint the window.
    QTimer::singleShot(500, window, [window, dir, name, then] {
        QDir().mkpath(dir);
        const QString path = QDir(dir).filePath(name + QStringLiteral(".png"));
        if (!window->grab().save(path))
            std::fprintf(stderr, "Could not save %s\n", qPrintable(path));
        if (then) then();
    });
}
