#include "masterdata/core/StammFileAccess.h"

#include <linux/membarrier.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <vector>

// How a reader and a writer miss each other. A reader marks itself in its thread's record (R1),
// then reads fWriterPending (R2); a writer sets fWriterPending (W1), then reads the marks (W2).
// Either the reader sees the writer and steps back, or the writer sees the mark and waits for
// its release. That takes a full barrier between R1 and R2 and between W1 and W2:
// - with membarrier (the common case) the writer's membarrier puts one into every thread of
//   the program at some point P: a mark stored before P is seen by W2, a read after P sees W1.
//   The reader's side is plain stores and loads, with only the compiler kept from reordering;
// - without it (the kernel refuses, ThreadSanitizer, SetStammReadersFenced) R1 and R2 are
//   seq_cst, as are W1 and W2.
// The release is the same pair: the reader clears its mark (R1), then reads fWriterPending (R2)
// and, seeing a writer, moves fReleases on and wakes it; the writer reads fReleases before each
// scan of the marks and sleeps on that value, so a release after its read wakes it.
// A reader that sees no writer holds the file until its release; marks it stores after the
// writer's P see the writer at R2, so a writer that found none waits for none later.
// Re-entry finds the thread's own mark and never looks at fWriterPending: a search inside a
// search cannot wait for a writer that waits for the outer one.

namespace detail {

// A thread's shared holds. Only its thread writes it; writers read the marks. A record lives as
// long as the program and passes to a later thread once its own has ended.
struct alignas(64) TStammReaderRecord {
    static constexpr int kSlots = 4;
    std::atomic<const TStammFileAccess*> marks[kSlots]{};
    int depth[kSlots]{};
    int holds = 0;  // slots in use and counted holds
    // Holds beyond the slots, counted in their file's fReaders.
    struct TCounted {
        const TStammFileAccess* access;
        int depth;
    };
    std::vector<TCounted> counted;
    std::atomic<bool> inUse{true};
    TStammReaderRecord* next = nullptr;
};

namespace {

constexpr int kSlots = TStammReaderRecord::kSlots;

std::atomic<TStammReaderRecord*> gReaderRecords{nullptr};
std::atomic<bool> gReadersLight{false};
std::atomic<bool> gReadersFencedByTest{false};

// Initial-exec: a plain %fs load, where the libraries' PIC code would otherwise call
// __tls_get_addr. The libraries are linked into programs, never loaded later.
thread_local TStammReaderRecord* tReaderRecord __attribute__((tls_model("initial-exec"))) = nullptr;
thread_local bool tReaderRecordGone = false;

bool MembarrierRegistered() {
    static const bool registered = [] {
#if defined(__SANITIZE_THREAD__)
        return false;  // ThreadSanitizer knows no membarrier: readers take the seq_cst side
#else
        const long cmds = syscall(SYS_membarrier, MEMBARRIER_CMD_QUERY, 0, 0);
        return cmds > 0 && (cmds & MEMBARRIER_CMD_PRIVATE_EXPEDITED) != 0 &&
               syscall(SYS_membarrier, MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED, 0, 0) == 0;
#endif
    }();
    return registered;
}

// Registered while the program has one thread, before main starts any: the kernel waits for
// a grace period when it registers a program with threads (10-35 ms on an idle machine, far
// more on a loaded one), and the first read of master data, in the main window's making, would
// wait for it.
[[maybe_unused]] const bool gMembarrierAtStart = MembarrierRegistered();

void DecideReaders() {
    gReadersLight.store(MembarrierRegistered() && !gReadersFencedByTest.load());
}

// Between a writer's announcement and its scan of the marks.
void BarrierOnEveryThread() {
    if (!MembarrierRegistered()) return;  // the readers are fenced
    // Registered, it fails only for want of kernel memory; the scan must not start before it.
    while (syscall(SYS_membarrier, MEMBARRIER_CMD_PRIVATE_EXPEDITED, 0, 0) != 0)
        std::this_thread::yield();
}

// Gives the thread's record back at its end, for a later thread.
struct TReaderRecordRelease {
    bool armed = false;  // set to make the thread construct it, which registers its end
    ~TReaderRecordRelease() {
        tReaderRecordGone = true;
        TStammReaderRecord* r = tReaderRecord;
        // A record with holds stays with its thread: a later thread must not take its marks.
        if (!r || r->holds != 0) return;
        tReaderRecord = nullptr;
        r->inUse.store(false, std::memory_order_release);
    }
};
thread_local TReaderRecordRelease tReaderRecordRelease;

[[gnu::noinline]] TStammReaderRecord* RegisterReader() {
    DecideReaders();
    TStammReaderRecord* r = nullptr;
    for (TStammReaderRecord* p = gReaderRecords.load(std::memory_order_acquire); p && !r;
         p = p->next) {
        bool used = false;
        if (!p->inUse.load(std::memory_order_relaxed) &&
            p->inUse.compare_exchange_strong(used, true, std::memory_order_acquire))
            r = p;
    }
    if (!r) {
        r = new TStammReaderRecord;
        r->next = gReaderRecords.load(std::memory_order_relaxed);
        while (!gReaderRecords.compare_exchange_weak(r->next, r, std::memory_order_release)) {
        }
    }
    tReaderRecord = r;
    // A thread that reads after its thread-locals are gone keeps the record it takes now.
    if (!tReaderRecordGone) tReaderRecordRelease.armed = true;
    return r;
}

}  // namespace

void SetStammReadersFenced(bool on) {
    gReadersFencedByTest.store(on);
    DecideReaders();
}

// The mark of a new hold in slot i, without a locked operation where membarrier serves.
inline bool TStammFileAccess::MarkFree(TStammReaderRecord* r, int i) {
    r->depth[i] = 1;
    ++r->holds;
    if (gReadersLight.load(std::memory_order_relaxed)) [[likely]] {
        r->marks[i].store(this, std::memory_order_relaxed);
        std::atomic_signal_fence(std::memory_order_seq_cst);
        return fWriterPending.load(std::memory_order_acquire) == 0;
    }
    r->marks[i].store(this);
    return fWriterPending.load() == 0;
}

inline void TStammFileAccess::ClearMark(TStammReaderRecord* r, int i) {
    --r->holds;
    if (gReadersLight.load(std::memory_order_relaxed)) [[likely]] {
        r->marks[i].store(nullptr, std::memory_order_release);
        std::atomic_signal_fence(std::memory_order_seq_cst);
        if (fWriterPending.load(std::memory_order_relaxed) != 0) NotifyWriter();
        return;
    }
    r->marks[i].store(nullptr);
    if (fWriterPending.load() != 0) NotifyWriter();
}

int StammReaderRecordCount() {
    int n = 0;
    for (const TStammReaderRecord* r = gReaderRecords.load(); r; r = r->next) ++n;
    return n;
}

void TStammFileAccess::LockShared() {
    TStammReaderRecord* r = tReaderRecord;
    if (!r) [[unlikely]]
        r = RegisterReader();
    // The common case: the thread holds no file, so the first slot is free.
    if (r->holds != 0) [[unlikely]] {
        LockSharedHeld(r);
        return;
    }
    if (!MarkFree(r, 0)) [[unlikely]]
        LockSharedBesideWriter(r, 0);
}

void TStammFileAccess::LockSharedHeld(TStammReaderRecord* r) {
    int free = -1;
    for (int i = 0; i < kSlots; ++i) {
        const TStammFileAccess* m = r->marks[i].load(std::memory_order_relaxed);
        if (m == this) {
            ++r->depth[i];
            return;
        }
        if (!m) free = i;
    }
    for (auto& c : r->counted)
        if (c.access == this) {
            ++c.depth;
            return;
        }
    if (free >= 0) {
        if (!MarkFree(r, free)) LockSharedBesideWriter(r, free);
        return;
    }
    // More files at once than slots: this one is counted.
    r->counted.push_back({this, 1});
    ++r->holds;
    fReaders.fetch_add(1);
    if (OwnedExclusively()) return;
    while (fWriterPending.load() != 0) {
        fReaders.fetch_sub(1);
        NotifyWriter();
        int pending;
        while ((pending = fWriterPending.load()) != 0) fWriterPending.wait(pending);
        fReaders.fetch_add(1);
    }
}

void TStammFileAccess::LockSharedBesideWriter(TStammReaderRecord* r, int slot) {
    // Its own writer does not wait for the mark; once it lets go, the thread reads as any.
    if (OwnedExclusively()) return;
    for (;;) {
        // Step back for the writer, which may already wait for this mark.
        r->marks[slot].store(nullptr);
        NotifyWriter();
        int pending;
        while ((pending = fWriterPending.load()) != 0) fWriterPending.wait(pending);
        r->marks[slot].store(this);
        if (fWriterPending.load() == 0) return;
    }
}

void TStammFileAccess::UnlockShared() {
    TStammReaderRecord* r = tReaderRecord;
    if (!r) [[unlikely]]
        return;
    if (r->marks[0].load(std::memory_order_relaxed) == this && r->depth[0] == 1) [[likely]] {
        r->depth[0] = 0;
        ClearMark(r, 0);
        return;
    }
    UnlockSharedHeld(r);
}

void TStammFileAccess::UnlockSharedHeld(TStammReaderRecord* r) {
    for (int i = 0; i < kSlots; ++i) {
        if (r->marks[i].load(std::memory_order_relaxed) != this) continue;
        if (--r->depth[i] == 0) ClearMark(r, i);
        return;
    }
    for (auto& c : r->counted) {
        if (c.access != this) continue;
        if (--c.depth > 0) return;
        c = r->counted.back();
        r->counted.pop_back();
        --r->holds;
        fReaders.fetch_sub(1);
        if (fWriterPending.load() != 0) NotifyWriter();
        return;
    }
}

void TStammFileAccess::NotifyWriter() {
    fReleases.fetch_add(1);
    fReleases.notify_all();
}

bool TStammFileAccess::OthersRead(const TStammReaderRecord* mine) const {
    int mineCounted = 0;
    if (mine)
        for (const auto& c : mine->counted) mineCounted += c.access == this ? 1 : 0;
    if (fReaders.load() > mineCounted) return true;
    for (const TStammReaderRecord* r = gReaderRecords.load(std::memory_order_acquire); r;
         r = r->next) {
        if (r == mine) continue;
        for (const auto& m : r->marks)
            if (m.load() == this) return true;
    }
    return false;
}

void TStammFileAccess::LockExclusive() {
    fWriters.lock();
    if (fDepth++ > 0) return;
    fOwner.store(std::this_thread::get_id());
    fWriterPending.store(1);
    BarrierOnEveryThread();
    // A thread that reads and then writes waits for the others only.
    const TStammReaderRecord* mine = tReaderRecord;
    for (;;) {
        const uint32_t seen = fReleases.load();
        if (!OthersRead(mine)) break;
        fReleases.wait(seen);
    }
}

void TStammFileAccess::UnlockExclusive() {
    if (--fDepth == 0) {
        fOwner.store(std::thread::id());
        fWriterPending.store(0);
        fWriterPending.notify_all();
    }
    fWriters.unlock();
}

}  // namespace detail
