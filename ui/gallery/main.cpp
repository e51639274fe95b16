// karvell-ui-gallery --scenario NAME --out DIR: shows one window of the UI library and saves a
// shot of the whole screen, for a person to look at (run it under Xvfb).

#include <QStringList>
#include <cstdio>

#include "platform/vcl/Forms.h"
#include "ui/forms/QUORDialogs.h"
#include "ui/forms/WinEdits.h"
#include "ui/forms/fatalerr.h"
#include "ui/forms/unStatus.h"
#include "ui/forms/winbasics.h"
#include "ui/gallery/Scenarios.h"

int main(int argc, char** argv) {
    TApplication application(argc, argv);
    WinBasicsStart();
    DialogsStart();
    FatalErrStart();
    WinEditsStart();
    StatusStart();
    const QStringList args = QCoreApplication::arguments();
    QString scenario, out = QStringLiteral(".");
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--scenario")) scenario = args[i + 1];
        if (args[i] == QLatin1String("--out")) out = args[i + 1];
    }
    if (scenario.isEmpty()) {
        std::fprintf(stderr, "usage: karvell-ui-gallery --scenario NAME --out DIR (%s)\n",
                     qPrintable(GalleryScenarios().join(QStringLiteral(", "))));
        return 1;
    }
    return RunGalleryScenario(scenario, out);
}
