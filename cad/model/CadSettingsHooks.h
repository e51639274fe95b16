#pragma once
// The CAD model's hooks filled from the global settings: the system fills and the barcode
// ratio (CAD.Definitions.h, barcode.h).

void InstallCadSettingsHooks();
void RemoveCadSettingsHooks();
// Registers the module "CadSettingsHooks", which installs them at its start and removes them
// at its end.
void RegisterCadSettingsHooksModule();
