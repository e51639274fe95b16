// Writes the demo master data into a program folder:
//   karvell_demodata FOLDER [--large] [--seed N]
// Leaves a folder that already holds master data alone.
#include <QCoreApplication>
#include <QStringList>
#include <cstdio>

#include "foundation/Basics.h"
#include "tools/demodata/DemoData.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Drops the program name, so args[0] is the folder and the options start at index 1.
    const QStringList args = app.arguments().mid(1);
    if (args.isEmpty()) {
        std::fprintf(stderr, "usage: karvell_demodata FOLDER [--large] [--seed N]\n");
        return 2;
    }
    TDemoDataOptions options;
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--large")) {
            options.large = true;
        } else if (args[i] == QLatin1String("--seed") && i + 1 < args.size()) {
            // The increment consumes the value, so the loop does not take it for an option. A
            // trailing "--seed" without a value fails the condition above and ends as an unknown
            // argument.
            options.seed = args[++i].toUInt();
        } else {
            std::fprintf(stderr, "unknown argument: %s\n", qPrintable(args[i]));
            return 2;
        }
    }
    try {
        // Asked here although the writer checks too: its zero counts would otherwise be printed as
        // a summary of nothing written.
        if (DemoDataPresent(args[0])) {
            std::printf("%s already holds master data; left as it is\n", qPrintable(args[0]));
            return 0;
        }
        const TDemoDataCounts c = WriteDemoMasterData(args[0], options);
        std::printf("%s\n", qPrintable(DemoDataSummary(c, args[0])));
    } catch (const std::exception& e) {
        // The project's exceptions carry their text in Message(); others fall back to what(). Exit
        // code 1 means a failed run, 2 a wrong command line.
        const auto* x = dynamic_cast<const Exception*>(&e);
        std::fprintf(stderr, "demo data not written: %s\n",
                     x ? qPrintable(x->Message()) : e.what());
        return 1;
    }
    return 0;
}
