#pragma once
// The record writes that the article files use: overwrite, append, insert at the sorted
// place, delete and sort, on the calling thread's handle of a file opened for writing. No
// key, lock or revision checks and no backups: those belong to the master-data file core.

#include <cstdint>

class tStammFile;

namespace kfmwrite {
void WriteEnt(tStammFile& f, int32_t n, const void* record);
void AddEnt(tStammFile& f, const void* record);
// After records of equal keys, found by binary search; answers the new record's number.
int32_t SortinEnt(tStammFile& f, const void* record);
void DeleteEnt(tStammFile& f, int32_t n);
// Sorts the whole file by Gleich (not stable).
void SortFile(tStammFile& f);
}  // namespace kfmwrite
