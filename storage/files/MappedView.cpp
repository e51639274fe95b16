/*
 * Maps ranges of files and keeps the process running when a mapped page loses the file beneath it.
 * Map enters the view's addresses in a process-wide slot table; OnSigbus looks the faulting
 * address up there, puts a zero page in its place and sets the slot's flag, which the view reads
 * back through fCut. A slot, once claimed, stays with its view until the destructor; Unmap empties
 * its range but does not free it.
 */
#include "storage/files/MappedView.h"

#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <mutex>

namespace detail {

namespace {

// Views known to the SIGBUS handler. The handler reads the table without locks; a slot is
// claimed by compare-and-swap and published before its view is used.
struct Slot {
    std::atomic<int> used{0};
    // The range is half open. With both ends 0 it matches nothing, since every address is >= 0.
    std::atomic<uintptr_t> begin{0};
    std::atomic<uintptr_t> end{0};
    std::atomic<int> cut{0};
};
constexpr int kSlots = 4096;
Slot gSlots[kSlots];
struct sigaction gPrevious {};
std::once_flag gInstalled;

void OnSigbus(int sig, siginfo_t* info, void* context) {
    const auto addr = reinterpret_cast<uintptr_t>(info->si_addr);
    for (Slot& s : gSlots) {
        if (!s.used.load(std::memory_order_acquire)) continue;
        if (addr < s.begin.load(std::memory_order_acquire) ||
            addr >= s.end.load(std::memory_order_acquire))
            continue;
        const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
        // Rounds down to the start of the page, as MAP_FIXED needs: with 4096-byte pages 0x7010
        // becomes 0x7000.
        void* at = reinterpret_cast<void*>(addr & ~(page - 1));
        // A private zero page in place of the vanished file page; the access is retried.
        if (mmap(at, page, PROT_READ | PROT_WRITE, MAP_FIXED | MAP_PRIVATE | MAP_ANONYMOUS, -1,
                 0) != MAP_FAILED) {
            // Set before the access is retried, so an owner that reads the zeros and then asks Cut
            // learns of them.
            s.cut.store(1, std::memory_order_release);
            return;
        }
        break;
    }
    // Not one of ours: whatever handled SIGBUS before handles it now.
    if (gPrevious.sa_flags & SA_SIGINFO) {
        if (gPrevious.sa_sigaction) {
            gPrevious.sa_sigaction(sig, info, context);
            return;
        }
    } else if (gPrevious.sa_handler != SIG_DFL && gPrevious.sa_handler != SIG_IGN) {
        gPrevious.sa_handler(sig);
        return;
    }
    signal(SIGBUS, SIG_DFL);  // the fault repeats on return and ends the process
}

void Install() {
    struct sigaction sa {};
    sa.sa_sigaction = OnSigbus;
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGBUS, &sa, &gPrevious);
}

int ClaimSlot() {
    for (int i = 0; i < kSlots; ++i) {
        int expected = 0;
        // A failed exchange writes the value it found into expected, hence the fresh 0 for each
        // slot.
        if (gSlots[i].used.compare_exchange_strong(expected, 1)) return i;
    }
    return -1;
}

}  // namespace

bool TGuardedView::Map(int fd, int64_t offset, int64_t size, bool writable, bool privately) {
    std::call_once(gInstalled, Install);
    Unmap();
    if (size <= 0) {
        errno = EINVAL;
        return false;
    }
    const int prot = PROT_READ | (writable || privately ? PROT_WRITE : 0);
    void* p = mmap(nullptr, static_cast<size_t>(size), prot, privately ? MAP_PRIVATE : MAP_SHARED,
                   fd, offset);
    if (p == MAP_FAILED) return false;
    fData = static_cast<unsigned char*>(p);
    fOffset = offset;
    fSize = size;
    // With the table full the view is still mapped, but without a slot: a SIGBUS in it goes to the
    // earlier handler.
    if (fSlot < 0) fSlot = ClaimSlot();
    if (fSlot >= 0) {
        Slot& s = gSlots[fSlot];
        fCut = &s.cut;
        // begin goes first: while end is still 0 the range is empty, so the handler never sees a
        // half-written one.
        s.begin.store(reinterpret_cast<uintptr_t>(fData), std::memory_order_release);
        s.end.store(reinterpret_cast<uintptr_t>(fData) + static_cast<uintptr_t>(size),
                    std::memory_order_release);
    }
    return true;
}

TGuardedView::~TGuardedView() {
    Unmap();
    if (fSlot >= 0) {
        // Cleared before used is released, so the next view to claim the slot starts with a clear
        // flag.
        gSlots[fSlot].cut.store(0, std::memory_order_relaxed);
        gSlots[fSlot].used.store(0, std::memory_order_release);
    }
}

bool TGuardedView::Unmap() {
    bool ok = true;
    if (fSlot >= 0) {
        Slot& s = gSlots[fSlot];
        // Emptied before munmap: afterwards the addresses may belong to another mapping, which the
        // handler must not overlay.
        s.end.store(0, std::memory_order_release);
        s.begin.store(0, std::memory_order_release);
    }
    if (fData) {
        ok = munmap(fData, static_cast<size_t>(fSize)) == 0;
        fData = nullptr;
        fSize = 0;
        fOffset = 0;
    }
    return ok;
}

void TGuardedView::ResetCut() {
    if (fSlot >= 0) gSlots[fSlot].cut.store(0, std::memory_order_release);
}

}  // namespace detail
