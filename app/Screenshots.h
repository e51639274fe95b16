#pragma once
// Screenshots: with KARVELL_SCREENSHOT_DIR set, the program saves pictures of its windows
// there and answers its own dialogs, so that it runs to its end without a person.

#include <QString>
#include <QWidget>
#include <functional>

// The folder from KARVELL_SCREENSHOT_DIR, or empty when not set.
QString ScreenshotDir();
// After the window has been painted, saves it as <name>.png in the folder and calls then.
void ScheduleScreenshot(QWidget* window, const QString& name, std::function<void()> then);
