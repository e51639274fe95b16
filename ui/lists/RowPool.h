#pragma once
// TRowPool: blocks of one size in chunks aligned to their size, for objects made and freed by
// the hundred thousand (the list view's rows). A block finds its chunk from its address; a
// chunk is taken from the system when needed and given back when its last block goes (all
// but one, which stays for the next small list); chunks after the first ask for huge pages,
// so that a long list faults a page per two megabytes instead of per four kilobytes.
// Thread-safe: a lock of one exchange, as rows are made and freed on one thread and the lock
// is held for a few instructions (a waiter spins, then yields). Under AddressSanitizer free
// blocks are poisoned.

#include <atomic>
#include <cstddef>

// Asks for huge pages in the whole two-megabyte pages inside [p, p + bytes), when the system
// has them: the memory then faults once per two megabytes. Below that size it does nothing.
void AdviseHugePages(void* p, std::size_t bytes);

class TRowPool {
public:
    static constexpr std::size_t kChunkSize = std::size_t(2) << 20;

    explicit TRowPool(std::size_t blockSize);
    TRowPool(const TRowPool&) = delete;
    TRowPool& operator=(const TRowPool&) = delete;
    // Gives every chunk back; blocks still out are gone with them.
    ~TRowPool();

    // Uninitialised memory of the block size, aligned to 8; raises std::bad_alloc.
    void* Alloc();
    // A block Alloc of this pool answered.
    void Free(void* block) noexcept;

    std::size_t BlockSize() const { return fBlock; }
    std::size_t BlocksPerChunk() const;
    // The chunks taken from the system now.
    std::size_t Chunks() const;

private:
    struct Chunk;
    class TLock {
    public:
        void lock() noexcept {
            while (fHeld.exchange(true, std::memory_order_acquire)) Wait();
        }
        void unlock() noexcept { fHeld.store(false, std::memory_order_release); }

    private:
        void Wait() noexcept;
        std::atomic<bool> fHeld{false};
    };
    Chunk* NewChunk();
    void List(Chunk* c);
    void Unlist(Chunk* c);

    const std::size_t fBlock;
    mutable TLock fLock;
    Chunk* fRoom = nullptr;  // the chunks with a free block
    Chunk* fAll = nullptr;
    std::size_t fChunks = 0;
};
