#pragma once
// The reader/writer protocol of one master-data file: searches and reads share it, file
// operations (close, re-point) and write sessions hold it alone. A thread may re-enter it,
// and a thread that holds it alone may also read. Readers pay two atomic operations.

#include <atomic>
#include <mutex>
#include <thread>

namespace detail {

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
    // LockShared while a writer holds or waits for the file.
    [[gnu::noinline]] void LockSharedBesideWriter();
    [[gnu::noinline]] void NotifyWriter();

    std::atomic<int> fReaders{0};
    std::atomic<int> fWriterPending{0};
    std::atomic<std::thread::id> fOwner{};
    std::recursive_mutex fWriters;
    int fDepth = 0;  // under fWriters
};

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
