#pragma once
// The master data the program works with. Nothing else creates these process-wide objects:
// the program's start makes them, in this order, before anything reads them, and its end
// frees them in reverse: the master-data file registry, the customer's supplier colours, the
// supplier file, the article file on the master-data folder, the restriction, price-class,
// auxiliary-system and the three coater files, the coater-colour registry, the hooks of the article
// rules (number rules, set-article factory, the supplier look-ups of the rules and the drawing
// side's article drawings), and last the variants.

#include <QString>

// folder: the master-data folder; empty: the program's.
void MasterDataStart(const QString& folder = QString());
void MasterDataEnd();
bool MasterDataStarted();

// Registers MasterDataStart and MasterDataEnd as the program's module "MasterData".
void RegisterMasterDataModules();
