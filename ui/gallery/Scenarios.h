#pragma once
// Scenarios: the windows the gallery shows for a person to look at, each set up, shown and
// photographed (the whole screen) into the output folder as <name>.png.

#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

class QWidget;

QStringList GalleryScenarios();
// Answers 0 when the scenario was photographed, else an exit code with the reason on stderr.
int RunGalleryScenario(const QString& name, const QString& outDir);

// Shows the window and saves a shot of the whole screen as <name>.png; 0 when saved.
int ShootGalleryWindow(QWidget* window, const QString& outDir, const QString& name);

// A scenario's runner: it writes its shots into outDir and answers 0 when it succeeded.
using TGalleryScenario = int (*)(const QString& outDir);

// The scenarios of the sized forms (FormScenarios.cpp), name and runner: geometry (a form
// saves its bounds to DIR/AUTOSAVE.XML; a second run shows where it came back), modal-child,
// small-screen.
const std::vector<std::pair<QString, TGalleryScenario>>& FormScenarios();

// The scenarios of the input controls and panels (ControlScenarios.cpp), name and runner.
const std::vector<std::pair<QString, TGalleryScenario>>& ControlScenarios();

// The scenarios of the combo boxes (ComboScenarios.cpp), name and runner.
const std::vector<std::pair<QString, TGalleryScenario>>& ComboScenarios();
// The surface-colour combo (SurfaceComboScenarios.cpp), name and runner.
const std::vector<std::pair<QString, TGalleryScenario>>& SurfaceComboScenarios();

// The panels form "fmPanels" on the autosave document in autosaveDir. With change, pnlInfo is
// minimized, the split set to 35 % and the document saved; with a shot folder it is
// photographed as panels.png. Answers what the form showed.
struct TPanelsState {
    bool infoMinimized = false;
    double percent = 0;
    int shot = 0;
};
TPanelsState RunPanelsForm(const QString& autosaveDir, bool change, const QString& shotDir);

// The list view scenarios (ListScenarios.cpp): listview-100k, listview-edit-dialog (also
// shoots listview-edit-inlist).
const std::vector<std::pair<QString, TGalleryScenario>>& ListScenarios();

// The list view "fmList/lvDemo" with 100,000 rows on the autosave document in autosaveDir:
// column 0 set to 180, sorted by column 2, the layout saved. Answers the saved document's text.
QString RunListLayoutRoundTrip(const QString& autosaveDir);
