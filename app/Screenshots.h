#pragma once
// Screenshots: with KARVELL_SCREENSHOT_DIR set, the program saves pictures of its windows
// there and answers its own dialogs, so that it runs to its end without a person. The main
// window is driven by keys as a user would: with KARVELL_SCREENSHOT_PHASE=prepare it only
// chooses a supplier and an article and ends (so that the next start restores them);
// otherwise it photographs the start, a search, a profile's drawing, the window at 1024 x 600
// and the status window of a long load, and ends.

#include <QString>
#include <QWidget>
#include <functional>

class TfmMain;

// The folder from KARVELL_SCREENSHOT_DIR, or empty when not set.
QString ScreenshotDir();
// After the window has been painted, saves it as <name>.png in the folder and calls then.
void ScheduleScreenshot(QWidget* window, const QString& name, std::function<void()> then);
// Drives the main window through the steps of the phase and closes it at the end.
void ScheduleWorkbenchScreenshots(TfmMain* form);
