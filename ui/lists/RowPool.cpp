#include "ui/lists/RowPool.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define ROWPOOL_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define ROWPOOL_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define ROWPOOL_POISON(p, n) ((void)(p), (void)(n))
#define ROWPOOL_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace {

constexpr std::size_t kHugePage = std::size_t(2) << 20;
// The first stretch of a store faulted in at once, and the most: a short list takes a few
// pages, a long one a megabyte a call.
constexpr std::size_t kFirstReady = std::size_t(16) << 10;
constexpr std::size_t kMostReady = std::size_t(1) << 20;

// Anonymous memory of `bytes` aligned to `align` (a power of two of at least a page).
char* MapAligned(std::size_t bytes, std::size_t align) {
    if (align <= std::size_t(sysconf(_SC_PAGESIZE))) {
        void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) throw std::bad_alloc();
        return static_cast<char*>(p);
    }
    void* raw =
        mmap(nullptr, bytes + align, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) throw std::bad_alloc();
    const auto begin = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t aligned = (begin + align - 1) & ~(align - 1);
    if (aligned > begin) munmap(raw, aligned - begin);
    const std::uintptr_t end = begin + bytes + align;
    if (aligned + bytes < end)
        munmap(reinterpret_cast<void*>(aligned + bytes), end - aligned - bytes);
    return reinterpret_cast<char*>(aligned);
}

}  // namespace

void AdviseHugePages(void* p, std::size_t bytes) {
    const auto begin = (reinterpret_cast<std::uintptr_t>(p) + kHugePage - 1) & ~(kHugePage - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(p) + bytes) & ~(kHugePage - 1);
    if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

TRowStore::TRowStore(std::size_t slotSize)
    : fSlot(std::max<std::size_t>((slotSize + 7) & ~std::size_t(7), sizeof(void*))) {}

TRowStore::~TRowStore() {
    for (char* b : fBlocks) {
        ROWPOOL_UNPOISON(b, BlockBytes());
        munmap(b, BlockBytes());
    }
}

std::size_t TRowStore::BlockBytes() const { return kBlockSlots * fSlot; }

void TRowStore::NewBlock() {
    const std::size_t bytes = BlockBytes();
    char* b;
    if (fBlocks.empty()) {
        // A short list's: small pages, however the system hands out huge ones.
        b = MapAligned(bytes, std::size_t(sysconf(_SC_PAGESIZE)));
#ifdef MADV_NOHUGEPAGE
        madvise(b, bytes, MADV_NOHUGEPAGE);
#endif
    } else {
        b = MapAligned(bytes, kHugePage);
        AdviseHugePages(b, bytes);
    }
    try {
        fBlocks.push_back(b);
        const auto at = std::upper_bound(
            fByAddress.begin(), fByAddress.end(), reinterpret_cast<std::uintptr_t>(b),
            [](std::uintptr_t a, const std::pair<std::uintptr_t, std::size_t>& e) {
                return a < e.first;
            });
        fByAddress.insert(at, {reinterpret_cast<std::uintptr_t>(b), fBlocks.size() - 1});
    } catch (...) {
        if (fBlocks.size() > fByAddress.size()) fBlocks.pop_back();
        munmap(b, bytes);
        throw;
    }
    ROWPOOL_POISON(b, bytes);
    fReadyBlock = fBlocks.size() - 1;
    fReady = b;
}

void* TRowStore::Take() {
    void* p;
    if (fFree) {
        p = fFree;
        ROWPOOL_UNPOISON(p, fSlot);
        fFree = *static_cast<void**>(p);
    } else {
        if ((fMade & (kBlockSlots - 1)) == 0 && (fMade >> kBlockShift) == fBlocks.size())
            NewBlock();
        p = At(fMade);
        // The blocks before the last were faulted in whole as the rows filled them.
        char* end = static_cast<char*>(p) + fSlot;
        if ((fMade >> kBlockShift) == fReadyBlock && end > fReady) Ready(end);
        ROWPOOL_UNPOISON(p, fSlot);
        ++fMade;
    }
    ++fLive;
    return p;
}

// Faults in the block's next stretch at once: page by page, each first touch of a row would
// fault, and twice where its first access reads (the row's flags are set bit by bit): the
// zero page mapped, then copied.
void TRowStore::Ready(char* needed) {
    char* end = fBlocks[fReadyBlock] + BlockBytes();
    const std::size_t page = std::size_t(sysconf(_SC_PAGESIZE));
    const std::size_t step = std::clamp(fReadyBytes, kFirstReady, kMostReady);
    const auto want = reinterpret_cast<std::uintptr_t>(std::max(needed, fReady + step));
    char* to = std::min(end, reinterpret_cast<char*>((want + page - 1) & ~(page - 1)));
#ifdef MADV_POPULATE_WRITE
    madvise(fReady, std::size_t(to - fReady), MADV_POPULATE_WRITE);
#endif
    fReadyBytes += std::size_t(to - fReady);
    fReady = to;
}

void TRowStore::Give(void* p) noexcept {
    if (!p) return;
    --fLive;
    if (fLive == 0) return Reset();
    if (fMade > 0 && p == At(fMade - 1)) {
        // The last slot made: the next row made in order takes it again.
        ROWPOOL_POISON(p, fSlot);
        --fMade;
        return;
    }
    *static_cast<void**>(p) = fFree;
    ROWPOOL_POISON(p, fSlot);
    fFree = p;
}

void TRowStore::Reset() noexcept {
    // The first block stays, with the pages it has, for the next list.
    char* ready = fBlocks.size() > 1 ? fBlocks[0] + BlockBytes() : fReady;
    while (fBlocks.size() > 1) {
        char* b = fBlocks.back();
        fBlocks.pop_back();
        ROWPOOL_UNPOISON(b, BlockBytes());
        munmap(b, BlockBytes());
    }
    fByAddress.clear();
    if (!fBlocks.empty()) {
        fByAddress.push_back({reinterpret_cast<std::uintptr_t>(fBlocks[0]), 0});
        ROWPOOL_POISON(fBlocks[0], BlockBytes());
        fReadyBlock = 0;
        fReady = ready;
        fReadyBytes = std::size_t(ready - fBlocks[0]);
    }
    fMade = 0;
    fFree = nullptr;
}

std::ptrdiff_t TRowStore::Find(const void* p) const {
    const auto a = reinterpret_cast<std::uintptr_t>(p);
    // Rows are mostly freed in the order they were made: the block of the last look-up first.
    if (fLastFound < fBlocks.size() &&
        a - reinterpret_cast<std::uintptr_t>(fBlocks[fLastFound]) < BlockBytes())
        return std::ptrdiff_t(fLastFound);
    auto it =
        std::upper_bound(fByAddress.begin(), fByAddress.end(), a,
                         [](std::uintptr_t x, const std::pair<std::uintptr_t, std::size_t>& e) {
                             return x < e.first;
                         });
    if (it == fByAddress.begin()) return -1;
    --it;
    if (a - it->first >= BlockBytes()) return -1;
    fLastFound = it->second;
    return std::ptrdiff_t(it->second);
}

std::ptrdiff_t TRowStore::SlotOf(const void* p) const {
    const std::ptrdiff_t b = Find(p);
    if (b < 0) return -1;
    const std::size_t offset =
        reinterpret_cast<std::uintptr_t>(p) - reinterpret_cast<std::uintptr_t>(fBlocks[size_t(b)]);
    if (offset % fSlot != 0) return -1;
    const std::size_t slot = (std::size_t(b) << kBlockShift) + offset / fSlot;
    return slot < fMade ? std::ptrdiff_t(slot) : -1;
}
