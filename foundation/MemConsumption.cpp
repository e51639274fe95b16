/*
 * Reads the second field of /proc/self/statm, the resident set in pages, and multiplies it by the
 * page size.
 */
#include "foundation/MemConsumption.h"

#include <unistd.h>

#include <cstdio>

uint64_t CurrentMemoryConsumption() {
    std::FILE* f = std::fopen("/proc/self/statm", "r");
    if (!f) return 0;
    unsigned long long size = 0, resident = 0;
    const int read = std::fscanf(f, "%llu %llu", &size, &resident);
    std::fclose(f);
    const long page = sysconf(_SC_PAGESIZE);
    if (read != 2 || page <= 0) return 0;
    return uint64_t(resident) * uint64_t(page);
}
