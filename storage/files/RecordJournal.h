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
//
// An insert keeps no copy of the tail (version 2): the tail moves up one place a chunk at a
// time from the end, and only the chunk about to move is kept, in one of two slots, so the
// journal says how far the move got. "KVRJ", version 2 (u32), operation 1 (u32), record
// size (u32), n (i64), count before the move (i64), records per chunk (i64), the slot
// naming the chunk last kept (i64: -1 no insert running, 0 none kept yet, else 1 or 2; a done
// insert's last chunk may stay named, as completing it again changes nothing); the new
// record; then, at 8-byte boundaries, the two slots, each the first record of its chunk (i64), the
// chunk's record count (i64) and the chunk's records as they were before it moved.
//
// Versions 3 (in place of 1) and 4 (in place of 2) also name the file they were written for,
// so that one put back under the name meanwhile (a backup copied over it) is left alone: after
// the fixed numbers of version 1 or 2 comes the file's state, 144 bytes: the file's inode (u64),
// the number of samples (i64, at most 8), then 8 samples, each a record's index (i64) and the
// FNV-1a hash of its bytes before the move (u64). Version 3 samples records below n (the tail is
// in the journal), version 4 records on both sides of n. A move is completed only on a file
// with that inode, a size the move can leave, and every sampled record where the move leaves
// it; a journal of versions 1 and 2 only on a file of such a size. Any other journal is renamed
// "<file>.jnl.stale-yyyyMMdd-hhmmss", the file is left as it is, and the error report says so.

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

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
    // The move is done and on the disk (the caller flushed the records it moved): the journal
    // goes, from the disk too.
    void Commit();
    // The move failed half-way: puts the old records back, then drops the journal. When
    // that fails too, the journal stays for the next writer to complete the move.
    uint32_t Rollback(THandle data);

private:
    QString fPath;
    THandle fHandle = INVALID_HANDLE_VALUE;
};

// The journal of the inserts of one writer that move the tail in place (version 2 above). It
// lives while the writer has the file open, idle between inserts (slot -1), and is mapped, so
// that an insert and each chunk it keeps cost no system call.
class TInsertJournal {
public:
    TInsertJournal() = default;
    // A journal on disk stays; only our hold on it goes.
    ~TInsertJournal();
    TInsertJournal(const TInsertJournal&) = delete;
    TInsertJournal& operator=(const TInsertJournal&) = delete;

    // Writes the idle journal for the file behind data, of rsize-byte records. Answers 0 or
    // the Windows error; on failure nothing is left.
    uint32_t Open(const QString& dataFile, THandle data, uint32_t rsize);
    bool IsOpen() const { return fMap != nullptr; }
    // Names the insert of newRecord at n (n < count) into the count records at base: once
    // MoveUp has kept its first chunk, a writer opening the file after this one died
    // completes it.
    void Begin(int64_t n, int64_t count, const void* newRecord, const unsigned char* base);
    // Moves the records n .. p - 1 of base (a shared mapping of the file) one place up, keeping
    // each chunk before it moves, and writes newRecord at n with the last chunk; the records
    // from p up have moved already; the file grows by its record with the first chunk. Every
    // step reaches the disk before the next (EInOutError when one cannot).
    void MoveUp(unsigned char* base, int64_t p, const void* newRecord);
    // Some record of the running insert has moved.
    bool Moved() const;
    // The insert is done: MoveUp came through. The journal goes on naming its last chunk on
    // the disk, which completes the insert once more should the program die, until Settle
    // (before the file changes otherwise) or the next insert.
    void Finish();
    // No insert is running: done, or given up before anything moved and the file on the disk
    // as before it. The journal says so on the disk (EInOutError when it cannot).
    void Settle();
    bool Done() const { return fDone; }
    // Settles a done insert, removes the journal when it is idle, and lets it go.
    void Close();

    // Where the slots lie, and the journal's size.
    struct TLayout;

private:
    friend uint32_t RecoverRecordJournal(const QString& dataFile, THandle data);
    friend class TLeftJournal;
    // Takes an existing journal, locked by the caller, of the file behind data.
    bool Adopt(const QString& path, THandle h, THandle data);
    int64_t& Current() const;
    [[noreturn]] void ThrowJournal(uint32_t e) const;
    [[noreturn]] void ThrowData(uint32_t e) const;
    void FlushJournal(int64_t offset, int64_t length) const;
    void FlushData(const unsigned char* base, int64_t offset, int64_t length) const;
    QString fPath;
    THandle fHandle = INVALID_HANDLE_VALUE;
    THandle fData = INVALID_HANDLE_VALUE;
    unsigned char* fMap = nullptr;
    int64_t fMapSize = 0;
    std::vector<unsigned char> fBuffer;  // a chunk on its way, the new record before it
    bool fBegun = false;                 // begun, not yet on the disk
    bool fDone = false;                  // done, not yet settled on the disk
    int64_t fNamed = 0;                  // the slot named on the disk (1 or 2), else 0
};

// The bytes a chunk of an insert's move holds at most. Each chunk costs three flushes (kept,
// named, moved), so the chunk is large: 8 MiB, a journal of twice that (of a smaller file,
// twice the file).
constexpr int64_t kRecordMoveChunkBytes = 8 << 20;
void SetRecordMoveChunkBytes(int64_t bytes);
// For tests: called for each chunk of an insert's move once it is kept (moved false) and once
// it has moved, with the records and the chunk's place; it may throw to stop the move there.
using TRecordMoveProbe = void (*)(unsigned char* base, int64_t first, int64_t records, bool moved);
void SetRecordMoveProbe(TRecordMoveProbe probe);

// The journal's name for a data file.
QString RecordJournalName(const QString& dataFile);
// Completes an interrupted move on the file behind data when a journal is present and no
// living writer holds it; removes left-over pieces of journals never finished. Answers 0 or
// the Windows error of a failed repair (the journal then stays). A journal written for another
// file is set aside and reported.
uint32_t RecoverRecordJournal(const QString& dataFile, THandle data);

// What a reader reads in place of a file whose writer died in the middle of a move it may not
// complete: the file's pages, copied privately, put right as the journal says. Steps run in
// order: bytes copied in, or a part of the pages moved.
class TRecordOverlay {
public:
    // The bytes of the records that are whole and once.
    int64_t Size() const { return fSize; }
    // base maps the file privately, at least Size() bytes.
    void Apply(unsigned char* base) const;

private:
    friend class TLeftJournal;
    struct TStep {
        int64_t to, from, length;  // from -1: bytes
        QByteArray bytes;
    };
    int64_t fSize = 0;
    std::vector<TStep> fSteps;
};

// For a reader of the file behind data (read-only, held against writers): the overlay that
// reads around a journal its dead writer left, or none when the file is whole. A journal
// written for another file is set aside and reported. Answers 0 or the Windows error
// (ERROR_LOCK_VIOLATION while another program completes the move).
uint32_t ReadAroundRecordJournal(const QString& dataFile, THandle data,
                                 std::unique_ptr<TRecordOverlay>& overlay);
// Whether a journal lies beside the file.
bool RecordJournalLeft(const QString& dataFile);
// Whether a reader may complete a journal left beside the file. Not where the folder's locks
// stay with the workstation that took them (a share): there the journal's writer may be at
// work on another workstation, and the next writer completes it under the folder's writer lock.
bool ReaderMayCompleteJournal(const QString& dataFile);
// For a reader that may: completes a journal a dead writer left beside the file, holding the
// file as a writer would (fileLock: its writers keep each other out by the file's lock, else by
// their share modes), so that no writer can have it meanwhile. A live writer's journal may lie
// under its name unlocked for a moment (just named, or about to go): its writer holds the file,
// and the journal is left to it. A failure leaves the journal for the next writer.
void CompleteJournalAsReader(const QString& dataFile, bool fileLock);

}  // namespace detail
