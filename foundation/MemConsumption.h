#pragma once
// MemConsumption: the memory the current process occupies.

#include <cstdint>

// The working set (resident memory) of the current process in bytes; 0 when it cannot be read.
uint64_t CurrentMemoryConsumption();
