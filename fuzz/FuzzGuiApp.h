#pragma once
// The application the image plugins (ICO, JPEG) are found through, started once on the
// offscreen platform; it ends with the process, so the font caches are freed before the leak
// check.
#include <QGuiApplication>
#include <cstdlib>

inline QGuiApplication* FuzzGuiApp() {
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    static const bool offscreen = setenv("QT_QPA_PLATFORM", "offscreen", 0) == 0;
    static QGuiApplication app(argc, argv);
    (void)offscreen;
    return &app;
}
