#pragma once
// What the main window says of the program's master data (made by the module "MasterData").

#include <QString>

// One line: which master-data folder is open and how many suppliers and articles it holds.
QString MasterDataSummary();
