#pragma once
// Declarations shared by the master-data files: the descriptor of an older file format.

#include <cstddef>
#include <cstdint>

#include "platform/rtl/ShortString.h"

#pragma pack(push, 1)
// A program version; -1 in the last three fields means any value.
struct tStFormatVersion {
    int16_t hauptversion = 0;
    int16_t nebenversion = 0;
    int16_t Ausgabe = 0;
    int16_t Compilierung = 0;
};

// One older format of a binary master-data file (held in memory only).
struct tStOldFormat {
    ShortString<30> filename;  // without folder
    ShortString<100> recname;  // record type name
    int32_t rsize = 0;
    tStFormatVersion bisversion;  // the version up to which the format was current
};
#pragma pack(pop)

static_assert(sizeof(tStFormatVersion) == 8);
static_assert(offsetof(tStOldFormat, rsize) == 132);
static_assert(sizeof(tStOldFormat) == 144);

// True when the descriptor names a version (its major version is above 0).
inline bool OldFormatHasVersion(const tStOldFormat& format) {
    return format.bisversion.hauptversion > 0;
}
