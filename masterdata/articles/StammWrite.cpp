/*
 * Changes the records of a master file through the calling thread's mapped file, which is opened
 * on demand and left open. Record numbers count from 1, the mapped file from 0. Each change then
 * resets the file's pages. Only overwriting a record honours NoReset, since the other changes
 * affect the count or order of records.
 */
#include "masterdata/articles/StammWrite.h"

#include "masterdata/core/st_base.h"
#include "storage/files/MappedFile.h"

namespace kfmwrite {
namespace {
TMappedFile& Handle(tStammFile& f) {
    TMappedFile* h = f.GetThreadMappedFile();
    if (!h->IsOpen()) h->Open();
    return *h;
}
void Changed(tStammFile& f) {
    if (!f.NoReset) f.ResetPages();
}
}  // namespace

void WriteEnt(tStammFile& f, int32_t n, const void* record) {
    Handle(f).WriteRecordData(uint32_t(n - 1), record);
    Changed(f);
}

void AddEnt(tStammFile& f, const void* record) {
    Handle(f).AppendRecordData(record);
    f.ResetPages();
}

// Returns the new record's number. The comparison never reports equality, so a record goes behind
// those with the same key: inserting 2 into 1, 2, 2, 3 gives number 4.
int32_t SortinEnt(tStammFile& f, const void* record) {
    TMappedFile& h = Handle(f);
    // The first record that the new one sorts before.
    const uint32_t at = h.LowerBound(record, [&f](const unsigned char* r, const void* key) {
        return f.Gleich(key, r) < 0 ? 1 : -1;
    });
    h.InsertRecordData(at, record);
    f.ResetPages();
    return int32_t(at + 1);
}

void DeleteEnt(tStammFile& f, int32_t n) {
    Handle(f).DeleteRecordData(uint32_t(n - 1));
    f.ResetPages();
}

void SortFile(tStammFile& f) {
    TMappedFile& h = Handle(f);
    if (h.NumberOfRecords() < 2) return;
    h.SortContents(
        [](const void* a, const void* b, void* ctx) {
            return static_cast<tStammFile*>(ctx)->Gleich(a, b) < 0;
        },
        &f);
    f.ResetPages();
}
}  // namespace kfmwrite
