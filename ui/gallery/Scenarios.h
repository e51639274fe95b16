#pragma once
// Scenarios: the windows the gallery shows for a person to look at, each set up, shown and
// photographed (the whole screen) into the output folder as <name>.png.

#include <QString>
#include <QStringList>

QStringList GalleryScenarios();
// Answers 0 when the scenario was photographed, else an exit code with the reason on stderr.
int RunGalleryScenario(const QString& name, const QString& outDir);

class QWidget;
// Shows the window, waits until it is drawn and saves the whole screen as DIR/<name>.png.
int GalleryShoot(QWidget* window, const QString& outDir, const QString& name);

// The sized forms' scenarios (FormScenarios.cpp).
// geometry: a form saves its bounds to DIR/AUTOSAVE.XML; a second run shows where it came back.
int GeometryScenario(const QString& outDir);
int ModalChildScenario(const QString& outDir);
int SmallScreenScenario(const QString& outDir);
