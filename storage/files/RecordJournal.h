#pragma once
// A redo journal for the record moves of insert and delete in headerless record files.
// Moving the tail of a file in place leaves a record twice when the program dies half-way;
// the journal beside the file ("<file>.jnl") holds the tail and the new record, so the next
// writer that opens the file completes the move. While its writer lives, the journal is
// locked, so a second program never completes a move that is still running.
//
// Journal format (little-endian): "KVRJ", version 1 (u32), operation (u32: 1 insert,
// 2 delete), record size (u32), record index n (i64, 0-based), record count before the
// move (i64), tail bytes (i64); then, for an insert, the new record; then the records n to
// count - 1 as they were before the move. A journal exists under its name only when it is
// complete.

#include <QString>
#include <cstdint>

#include "platform/win/WinFile.h"

namespace detail {

// Positioned reads and writes of exactly count bytes through the file layer; a read past
// the end is ERROR_HANDLE_EOF. Answer 0 or the Windows error.
uint32_t ReadAt(THandle h, int64_t offset, void* buffer, int64_t count);
uint32_t WriteAt(THandle h, int64_t offset, const void* buffer, int64_t count);

class TRecordJournal {
public:
    TRecordJournal() = default;
    ~TRecordJournal();
    TRecordJournal(const TRecordJournal&) = delete;
    TRecordJournal& operator=(const TRecordJournal&) = delete;

    // Writes the journal for inserting newRecord at n (newRecord set) or deleting record n
    // (newRecord null) in the file behind data, which holds count records of rsize bytes.
    // Answers 0 or the Windows error; on failure nothing is left behind.
    uint32_t Begin(const QString& dataFile, THandle data, int64_t n, int64_t count, uint32_t rsize,
                   const void* newRecord);
    // The move is done: the journal goes.
    void Commit();
    // The move failed half-way: puts the old records back, then drops the journal. When
    // that fails too, the journal stays for the next writer to complete the move.
    uint32_t Rollback(THandle data);

private:
    QString fPath;
    THandle fHandle = INVALID_HANDLE_VALUE;
};

// The journal's name for a data file.
QString RecordJournalName(const QString& dataFile);
// Completes an interrupted move on the file behind data when a journal is present and no
// living writer holds it; removes left-over pieces of journals never finished. Answers 0 or
// the Windows error of a failed repair (the journal then stays).
uint32_t RecoverRecordJournal(const QString& dataFile, THandle data);

}  // namespace detail
