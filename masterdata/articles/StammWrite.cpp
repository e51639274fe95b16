#include "masterdata/articles/StammWrite.h"

#include "masterdata/core/st_base.h"

// The core's writes take the record as a mutable buffer (revisions are stamped into it).
namespace kfmwrite {
void WriteEnt(tStammFile& f, int32_t n, const void* record) {
    f.WriteEnt(n, const_cast<void*>(record));
}
void AddEnt(tStammFile& f, const void* record) { f.AddEnt(const_cast<void*>(record)); }
int32_t SortinEnt(tStammFile& f, const void* record) {
    return f.SortinEnt(const_cast<void*>(record));
}
void DeleteEnt(tStammFile& f, int32_t n) { f.DeleteEnt(n); }
void SortFile(tStammFile& f) { f.SortFile(true); }
}  // namespace kfmwrite
