#pragma once
// OffscreenConfig: screen set-ups for tests on the offscreen platform, passed to Qt by absolute
// path before the application starts.

#include <QString>

// "single-1280x800" (one screen without frame margins) or "two-screens" (1280x800 and, to its
// right, 1024x768 at pixel ratio 1.5).
QString OffscreenConfigPath(const QString& name);
// Sets QT_QPA_PLATFORM to the offscreen platform with that configuration (before the
// application exists), unless a platform was chosen already.
void UseOffscreenConfig(const QString& name);
