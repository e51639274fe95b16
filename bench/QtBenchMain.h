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
