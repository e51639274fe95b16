// The main of a benchmark that needs widgets: an offscreen application around the runs.
#pragma once

#include <benchmark/benchmark.h>

#include <QApplication>

#define KARVELL_QT_BENCHMARK_MAIN()              \
    int main(int argc, char** argv) {            \
        qputenv("QT_QPA_PLATFORM", "offscreen"); \
        QApplication app(argc, argv);            \
        benchmark::Initialize(&argc, argv);      \
        benchmark::RunSpecifiedBenchmarks();     \
        benchmark::Shutdown();                   \
        return 0;                                \
    }

// The main of a benchmark over the program's own windows: the framework's application, its
// dialogs and the settings' resources, as the program starts them. Include the headers of
// TApplication, DialogsStart and TDefaultSettingsResourceProvider before use.
#define KARVELL_PROGRAM_BENCHMARK_MAIN()                          \
    int main(int argc, char** argv) {                             \
        qputenv("QT_QPA_PLATFORM", "offscreen");                  \
        TApplication app(argc, argv);                             \
        DialogsStart();                                           \
        TDefaultSettingsResourceProvider::InitializeDIContainer(); \
        benchmark::Initialize(&argc, argv);                       \
        benchmark::RunSpecifiedBenchmarks();                      \
        benchmark::Shutdown();                                    \
        return 0;                                                 \
    }
