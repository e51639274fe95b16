#pragma once
// The glass makers whose online glass configurators the program can use; the global settings
// keep one configurator login per maker, indexed by this value.

#include <cstdint>

enum class TGlassSupplier : uint8_t {
    None = 0,
    GlassMaker1 = 1,
    GlassMaker2 = 2,  // its login is "GlassesConfiguratorType2"
};

constexpr int GlassSupplierCount = 3;

constexpr int GlassSupplierIndex(TGlassSupplier s) { return static_cast<int>(s); }
