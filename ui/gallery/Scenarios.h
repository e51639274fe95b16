#pragma once
// Scenarios: the windows the gallery shows for a person to look at, each set up, shown and
// photographed (the whole screen) into the output folder as <name>.png.

#include <QString>
#include <QStringList>

QStringList GalleryScenarios();
// Answers 0 when the scenario was photographed, else an exit code with the reason on stderr.
int RunGalleryScenario(const QString& name, const QString& outDir);
