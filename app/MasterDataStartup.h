#pragma once
// The master data of the program folder for one run of the program: the registry of
// master-data XML files, the customer colours ("custcols.xml"), "supplier.xml", the article
// file of the master-data folder and the variants, made in this order before anything reads
// them and freed in reverse at the end.

#include <QString>

void StartMasterData();
void StopMasterData();

// One line for the main window: which master-data folder is open and what it holds.
QString MasterDataSummary();
