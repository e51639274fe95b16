#pragma once
// The reader/writer protocol of one master-data file: searches and reads share it, file
// operations (close, re-point) and write sessions hold it alone. A thread may re-enter it,
// and a thread that holds it alone may also read. A reader that meets no writer takes no
// locked operation: it marks itself in its thread's record, which a writer collects.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>

namespace detail {

struct TStammReaderRecord;

class TStammFileAccess {
public:
    TStammFileAccess() = default;
    TStammFileAccess(const TStammFileAccess&) = delete;
    TStammFileAccess& operator=(const TStammFileAccess&) = delete;

    void LockShared();
    void UnlockShared();
    void LockExclusive();
    void UnlockExclusive();
    bool OwnedExclusively() const { return fOwner.load() == std::this_thread::get_id(); }

private:
    bool MarkFree(TStammReaderRecord* r, int slot);
    void ClearMark(TStammReaderRecord* r, int slot);
    // LockShared while a writer holds or waits for the file.
    [[gnu::noinline]] void LockSharedBesideWriter(TStammReaderRecord* r, int slot);
    // While the thread holds a file already: this one again, another, or more files at once
    // than its record has slots (those counted in fReaders).
    [[gnu::noinline]] void LockSharedHeld(TStammReaderRecord* r);
    [[gnu::noinline]] void UnlockSharedHeld(TStammReaderRecord* r);
    [[gnu::noinline]] void NotifyWriter();
    bool OthersRead(const TStammReaderRecord* mine) const;

    std::atomic<int> fWriterPending{0};
    // Moves on at each release a writer may wait for: the writer waits on it.
    std::atomic<uint32_t> fReleases{0};
    std::atomic<int> fReaders{0};
    std::atomic<std::thread::id> fOwner{};
    std::recursive_mutex fWriters;
    int fDepth = 0;  // under fWriters
};

// Tests: readers take the seq_cst side, as without membarrier; the threads' records made so far.
void SetStammReadersFenced(bool on);
int StammReaderRecordCount();

class TSharedAccess {
public:
    explicit TSharedAccess(TStammFileAccess& a) : fA(a) { fA.LockShared(); }
    ~TSharedAccess() { fA.UnlockShared(); }
    TSharedAccess(const TSharedAccess&) = delete;
    TSharedAccess& operator=(const TSharedAccess&) = delete;

private:
    TStammFileAccess& fA;
};

class TExclusiveAccess {
public:
    explicit TExclusiveAccess(TStammFileAccess& a) : fA(a) { fA.LockExclusive(); }
    ~TExclusiveAccess() { fA.UnlockExclusive(); }
    TExclusiveAccess(const TExclusiveAccess&) = delete;
    TExclusiveAccess& operator=(const TExclusiveAccess&) = delete;

private:
    TStammFileAccess& fA;
};

}  // namespace detail
