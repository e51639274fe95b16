#include "ui/lists/RowPool.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <new>
#include <thread>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define ROWPOOL_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define ROWPOOL_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define ROWPOOL_POISON(p, n) ((void)(p), (void)(n))
#define ROWPOOL_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

struct TRowPool::Chunk {
    Chunk* prev;  // in the list of chunks with room
    Chunk* next;
    Chunk* allPrev;
    Chunk* allNext;
    void* free;  // freed blocks, each holding the next
    char* bump;  // the blocks from here on were never used
    std::size_t live;
    bool listed;

    char* End() { return reinterpret_cast<char*>(this) + kChunkSize; }
};

namespace {

constexpr std::size_t kFirstBlock = 128;
static_assert(sizeof(void*) * 8 + 16 <= kFirstBlock);

}  // namespace

void AdviseHugePages(void* p, std::size_t bytes) {
    constexpr std::uintptr_t kHuge = std::uintptr_t(2) << 20;
    const auto begin = (reinterpret_cast<std::uintptr_t>(p) + kHuge - 1) & ~(kHuge - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(p) + bytes) & ~(kHuge - 1);
    if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

void TRowPool::TLock::Wait() noexcept {
    for (int spins = 0; fHeld.load(std::memory_order_relaxed); ++spins) {
        if (spins < 64) {
#if defined(__x86_64__) || defined(__i386__)
            __builtin_ia32_pause();
#endif
        } else {
            std::this_thread::yield();
        }
    }
}

TRowPool::TRowPool(std::size_t blockSize)
    : fBlock(std::max<std::size_t>((blockSize + 7) & ~std::size_t(7), sizeof(void*))) {}

TRowPool::~TRowPool() {
    while (fAll) {
        Chunk* c = fAll;
        fAll = c->allNext;
        ROWPOOL_UNPOISON(c, kChunkSize);
        munmap(c, kChunkSize);
    }
}

std::size_t TRowPool::BlocksPerChunk() const { return (kChunkSize - kFirstBlock) / fBlock; }

std::size_t TRowPool::Chunks() const {
    std::lock_guard<TLock> lock(fLock);
    return fChunks;
}

void* TRowPool::Alloc() {
    std::lock_guard<TLock> lock(fLock);
    Chunk* c = fRoom ? fRoom : NewChunk();
    void* p;
    if (c->free) {
        p = c->free;
        ROWPOOL_UNPOISON(p, fBlock);
        c->free = *static_cast<void**>(p);
    } else {
        p = c->bump;
        ROWPOOL_UNPOISON(p, fBlock);
        c->bump += fBlock;
    }
    ++c->live;
    if (!c->free && c->bump + fBlock > c->End()) Unlist(c);
    return p;
}

void TRowPool::Free(void* p) noexcept {
    std::lock_guard<TLock> lock(fLock);
    auto* c = reinterpret_cast<Chunk*>(reinterpret_cast<std::uintptr_t>(p) & ~(kChunkSize - 1));
    *static_cast<void**>(p) = c->free;
    ROWPOOL_POISON(p, fBlock);
    c->free = p;
    if (--c->live == 0 && fChunks > 1) {
        if (c->listed) Unlist(c);
        if (c->allPrev)
            c->allPrev->allNext = c->allNext;
        else
            fAll = c->allNext;
        if (c->allNext) c->allNext->allPrev = c->allPrev;
        ROWPOOL_UNPOISON(c, kChunkSize);
        munmap(c, kChunkSize);
        --fChunks;
        return;
    }
    if (!c->listed) List(c);
}

TRowPool::Chunk* TRowPool::NewChunk() {
    // Twice the size mapped and cut to the aligned middle.
    void* raw =
        mmap(nullptr, 2 * kChunkSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) throw std::bad_alloc();
    const auto begin = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t aligned = (begin + kChunkSize - 1) & ~(kChunkSize - 1);
    if (aligned > begin) munmap(raw, aligned - begin);
    const std::uintptr_t end = begin + 2 * kChunkSize;
    if (aligned + kChunkSize < end)
        munmap(reinterpret_cast<void*>(aligned + kChunkSize), end - aligned - kChunkSize);
    // The first chunk keeps small pages: a program with short lists only takes what it uses.
    // The later ones are a long list's and are filled: huge pages where the system has them,
    // and the memory taken at once. Page by page, each first touch of a row would fault twice,
    // a read (the row's flags are set bit by bit) and then the write.
    if (fChunks > 0) {
        AdviseHugePages(reinterpret_cast<void*>(aligned), kChunkSize);
#ifdef MADV_POPULATE_WRITE
        madvise(reinterpret_cast<void*>(aligned), kChunkSize, MADV_POPULATE_WRITE);
#endif
    }
    auto* c = new (reinterpret_cast<void*>(aligned)) Chunk{};
    c->bump = reinterpret_cast<char*>(c) + kFirstBlock;
    ROWPOOL_POISON(c->bump, kChunkSize - kFirstBlock);
    c->allNext = fAll;
    if (fAll) fAll->allPrev = c;
    fAll = c;
    ++fChunks;
    List(c);
    return c;
}

void TRowPool::List(Chunk* c) {
    c->prev = nullptr;
    c->next = fRoom;
    if (fRoom) fRoom->prev = c;
    fRoom = c;
    c->listed = true;
}

void TRowPool::Unlist(Chunk* c) {
    if (c->prev)
        c->prev->next = c->next;
    else
        fRoom = c->next;
    if (c->next) c->next->prev = c->prev;
    c->prev = c->next = nullptr;
    c->listed = false;
}
