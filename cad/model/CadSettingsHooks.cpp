/*
 * Points two global hooks at functions that read the settings, and sets both back to null on
 * removal; the registered module carries this pair, so calls between its start and end reach the
 * settings.
 */
#include "cad/model/CadSettingsHooks.h"

#include "cad/model/CAD.Definitions.h"
#include "cad/model/barcode.h"
#include "foundation/ModuleRegistry.h"
#include "storage/settings/fkxml.h"

void InstallCadSettingsHooks() {
    SetSystemFillProvider(&GetSystemFillFromSettings);
    SetBarcodeRatioHook(&GetBarcodeRatioFromSettings);
}

void RemoveCadSettingsHooks() {
    SetSystemFillProvider(nullptr);
    SetBarcodeRatioHook(nullptr);
}

void RegisterCadSettingsHooksModule() {
    RegisterModule({QStringLiteral("CadSettingsHooks"),
                    InstallCadSettingsHooks,
                    RemoveCadSettingsHooks,
                    {},
                    0});
}
