/*
 * Tests the hook before calling it, because an empty std::function throws.
 */
#include "masterdata/core/MasterDataTypes.h"

std::function<void()> ReInitVariantsHook;

void ReInitVariants() {
    if (ReInitVariantsHook) ReInitVariantsHook();
}
