#pragma once
// The record writes of the article files, over the master-data file's own (key, lock and
// revision checks, backups): records are handed in as read-only buffers.

#include <cstdint>

class tStammFile;

namespace kfmwrite {
void WriteEnt(tStammFile& f, int32_t n, const void* record);
void AddEnt(tStammFile& f, const void* record);
// After records of equal keys, by binary search; answers the new record's number.
int32_t SortinEnt(tStammFile& f, const void* record);
void DeleteEnt(tStammFile& f, int32_t n);
// Keeps the file open for writing.
void SortFile(tStammFile& f);
}  // namespace kfmwrite
