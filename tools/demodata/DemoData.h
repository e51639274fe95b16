#pragma once
// The demo master data of Karvell: invented suppliers, articles, customer colours and
// drawings, written through the project's own writers into a program folder (the folder the
// program runs in: "stamm/" with the drawing archive "KFM114.QCZ" and the customer article
// file "CustKfm.xml", "kndstamm/", "cad/dateien/"). A fixed seed gives byte-identical
// files (the archive: the same entries with the same times; only its encryption headers are
// random), so screenshots of the demo repeat.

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
    int drawings = 0;          // numbered drawing files
    int archivedDrawings = 0;  // entries of the drawing archive beside the article file
    int customerColours = 0;
    int customerArticles = 0;  // entries of the customer article file
};

// True when the program folder's master-data folder already holds suppliers or articles.
bool DemoDataPresent(const QString& programFolder);

// Writes the demo set into the program folder, unless it already holds master data (then
// nothing is touched and the counts are zero). Throws on a write error.
TDemoDataCounts WriteDemoMasterData(const QString& programFolder, const TDemoDataOptions& options);

// What the generator says it wrote: "4 suppliers, 100 articles, ... in FOLDER", each count
// with its noun in the singular for one.
QString DemoDataSummary(const TDemoDataCounts& counts, const QString& programFolder);
