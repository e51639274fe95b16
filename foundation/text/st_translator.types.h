#pragma once
// The kinds of translated texts, each stored as one unsigned byte in language files.

#include <cstdint>

enum TTextType : uint8_t {
    ttText = 0,
    ttIkone = 1,
    ttForm = 2,
    ttPlaceholder = 3,
    ttWixInstaller = 4
};

enum TTextSubType : uint8_t { tstNone = 0, tstText = 1, tstName = 2 };
