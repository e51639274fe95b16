#include "masterdata/core/StammFileAccess.h"

#include <vector>

namespace detail {

namespace {

// The shared holds of this thread: re-entering never waits, so a search inside a search
// cannot deadlock against a waiting writer.
struct Hold {
    const TStammFileAccess* access;
    int depth;
    bool counted;
};
thread_local std::vector<Hold> tHolds;

Hold* FindHold(const TStammFileAccess* a) {
    for (Hold& h : tHolds)
        if (h.access == a) return &h;
    return nullptr;
}

// The vector's growth out of line: the common hold saves no registers for it.
[[gnu::noinline]] void GrowHolds() { tHolds.reserve(tHolds.size() * 2 + 4); }

void AddHold(const TStammFileAccess* a, bool counted) {
    if (tHolds.size() == tHolds.capacity()) [[unlikely]]
        GrowHolds();
    tHolds.push_back({a, 1, counted});
}

}  // namespace

void TStammFileAccess::LockShared() {
    if (Hold* h = FindHold(this)) {
        ++h->depth;
        return;
    }
    // No writer, the common case: counted at once. (A thread that holds the file alone has a
    // writer pending, itself.)
    if (fWriterPending.load() == 0) {
        fReaders.fetch_add(1);
        if (fWriterPending.load() == 0) [[likely]] {
            AddHold(this, true);
            return;
        }
        fReaders.fetch_sub(1);
        fReaders.notify_all();
    }
    LockSharedBesideWriter();
}

void TStammFileAccess::LockSharedBesideWriter() {
    if (OwnedExclusively()) {
        AddHold(this, false);
        return;
    }
    for (;;) {
        int pending;
        while ((pending = fWriterPending.load()) != 0) fWriterPending.wait(pending);
        fReaders.fetch_add(1);
        if (fWriterPending.load() == 0) break;
        // A writer came in between: let it go first.
        fReaders.fetch_sub(1);
        fReaders.notify_all();
    }
    AddHold(this, true);
}

void TStammFileAccess::UnlockShared() {
    Hold* h = FindHold(this);
    if (!h || --h->depth > 0) return;
    const bool counted = h->counted;
    *h = tHolds.back();
    tHolds.pop_back();
    // Only a writer waits for the count: one that comes later sees it already lowered (it
    // announces itself before it reads the count, and this reads its announcement after).
    if (counted) {
        fReaders.fetch_sub(1);
        if (fWriterPending.load() != 0) NotifyWriter();
    }
}

void TStammFileAccess::NotifyWriter() { fReaders.notify_all(); }

void TStammFileAccess::LockExclusive() {
    fWriters.lock();
    if (fDepth++ > 0) return;
    fOwner.store(std::this_thread::get_id());
    fWriterPending.store(1);
    // A thread that reads and then writes waits for the others only.
    const Hold* h = FindHold(this);
    const int mine = h && h->counted ? 1 : 0;
    int readers;
    while ((readers = fReaders.load()) > mine) fReaders.wait(readers);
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
