#pragma once
// The demo master data of Karvell: invented suppliers, articles, customer colours and
// drawings, written through the project's own writers into a program folder (the folder the
// program runs in: "stamm/", "kndstamm/", "cad/dateien/"). A fixed seed gives byte-identical
// files, so screenshots of the demo repeat.

#include <QString>
#include <cstdint>

struct TDemoDataOptions {
    // One supplier with 100,000 articles (for benchmarks) instead of the small set.
    bool large = false;
    uint32_t seed = 20261215;
};

struct TDemoDataCounts {
    int suppliers = 0;
    int articles = 0;
    int drawings = 0;
    int customerColours = 0;
};

// True when the program folder's master-data folder already holds suppliers or articles.
bool DemoDataPresent(const QString& programFolder);

// Writes the demo set into the program folder, unless it already holds master data (then
// nothing is touched and the counts are zero). Throws on a write error.
TDemoDataCounts WriteDemoMasterData(const QString& programFolder, const TDemoDataOptions& options);
