#pragma once
// The modification time the zip writer gives the entries it adds from streams.

#include <atomic>
#include <cstdint>

// Seconds since 1970; 0 (the default): the time each entry is added. A tool that must write
// the same archive contents on every run fixes it.
extern std::atomic<int64_t> ZipStreamEntryTime;
