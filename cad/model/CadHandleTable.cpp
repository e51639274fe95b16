#include "cad/model/CadHandleTable.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>

namespace {
struct Entry {
    void* object;
    const CadHandles::Ops* ops;
};

// Handles index pages of entries: an add, look-up or release is a few loads under the lock, and
// no allocation but a page's. Handles are handed out in order, so the pages behind the newest
// empty as their objects go, and an empty page is freed unless the next handle lies in it.
constexpr uint32_t kPageBits = 12;
constexpr uint32_t kPageEntries = uint32_t(1) << kPageBits;
constexpr size_t kPages = size_t(1) << (32 - kPageBits);

// A page's entries are written in order as handles are handed out: those from `made` on were
// never written and hold no object, so a new page is not cleared first (a drawing of a million
// entities would clear its pages, then write them again once the caches had let them go).
struct Page {
    uint32_t live;
    uint32_t made;
    Entry entries[kPageEntries];
};

// A look-up or change holds the lock for a few loads and stores, so waiting for it spins.
class SpinLock {
public:
    void lock() {
        while (fHeld.exchange(true, std::memory_order_acquire))
            for (int spins = 0; fHeld.load(std::memory_order_relaxed); ++spins)
                if (spins < 64)
                    __builtin_ia32_pause();
                else
                    std::this_thread::yield();
    }
    void unlock() { fHeld.store(false, std::memory_order_release); }

private:
    std::atomic<bool> fHeld{false};
};

struct Table {
    SpinLock lock;
    // 8 MiB of address space, zero until a page is made; made on first use, never freed.
    Page** pages = nullptr;
    uint32_t next = 1;
    size_t count = 0;

    Entry* Find(uint32_t h) const {
        Page* page = pages ? pages[h >> kPageBits] : nullptr;
        if (!page || (h & (kPageEntries - 1)) >= page->made) return nullptr;
        Entry* e = &page->entries[h & (kPageEntries - 1)];
        return e->object ? e : nullptr;
    }
    // Takes the object of h out; an emptied page goes unless the next handle lies in it.
    bool Take(uint32_t h, Entry& taken) {
        Entry* e = Find(h);
        if (!e) return false;
        taken = *e;
        *e = Entry{nullptr, nullptr};
        --count;
        Page*& page = pages[h >> kPageBits];
        if (--page->live == 0 && (h >> kPageBits) != (next >> kPageBits)) {
            std::free(page);
            page = nullptr;
        }
        return true;
    }
};

constinit Table gTable;

Table& TheTable() { return gTable; }
}  // namespace

std::unique_ptr<TMemoryStream> tCadHandleCloner<TMemoryStream>::Clone(const TMemoryStream& source) {
    return std::make_unique<TMemoryStream>(source.Bytes());
}

std::unique_ptr<tCadStreamList> tCadStreamList::Clone() const {
    auto copy = std::make_unique<tCadStreamList>();
    for (const auto& s : fStreams)
        copy->Add(s ? tCadHandleCloner<TMemoryStream>::Clone(*s) : nullptr);
    return copy;
}

uint32_t CadHandles::AddRaw(void* object, const Ops* ops) {
    Table& t = TheTable();
    {
        std::lock_guard<SpinLock> guard(t.lock);
        if (!t.pages) t.pages = static_cast<Page**>(std::calloc(kPages, sizeof(Page*)));
        if (t.pages) {
            // A handle is never 0 and never one in use, also after the counter wraps.
            while (t.next == 0 || t.Find(t.next)) ++t.next;
            Page*& page = t.pages[t.next >> kPageBits];
            if (!page) {
                page = static_cast<Page*>(std::malloc(sizeof(Page)));
                if (page) page->live = page->made = 0;
            }
            if (page) {
                const uint32_t h = t.next++;
                const uint32_t at = h & (kPageEntries - 1);
                for (; page->made < at; ++page->made) page->entries[page->made] = Entry{};
                page->entries[at] = Entry{object, ops};
                page->made = std::max(page->made, at + 1);
                ++page->live;
                ++t.count;
                return h;
            }
        }
    }
    ops->destroy(object);
    throw std::bad_alloc();
}

void* CadHandles::Lookup(uint32_t h, const Ops*& ops) {
    if (h == 0) return nullptr;
    Table& t = TheTable();
    std::lock_guard<SpinLock> guard(t.lock);
    const Entry* e = t.Find(h);
    if (!e) return nullptr;
    ops = e->ops;
    return e->object;
}

uint32_t CadHandles::Clone(uint32_t h) {
    const Ops* ops = nullptr;
    void* object = Lookup(h, ops);
    if (!object) return 0;
    // Copied outside the lock: copying a nested drawing clones handles of its own.
    void* copy = ops->clone(object);
    return copy ? AddRaw(copy, ops) : 0;
}

void CadHandles::Release(uint32_t h) {
    if (h == 0) return;
    Entry entry{nullptr, nullptr};
    {
        Table& t = TheTable();
        std::lock_guard<SpinLock> guard(t.lock);
        if (!t.Take(h, entry)) return;
    }
    // Freed outside the lock: a nested drawing releases handles of its own.
    entry.ops->destroy(entry.object);
}

void CadHandles::ReleaseMany(const uint32_t* handles, size_t n) {
    constexpr size_t kBatch = 256;
    Entry taken[kBatch];
    Table& t = TheTable();
    // Lists made together lie together: their blocks go back chunk by chunk.
    const tOpenArray::FreeRun run;
    for (size_t at = 0; at < n; at += kBatch) {
        const size_t end = std::min(n, at + kBatch);
        size_t count = 0;
        {
            std::lock_guard<SpinLock> guard(t.lock);
            for (size_t i = at; i < end; ++i)
                if (handles[i] && t.Take(handles[i], taken[count])) ++count;
        }
        // The objects ahead are asked for while one is freed: their first lines, where a list
        // keeps what its destructor reads, and the line before, where a list made with its
        // records keeps the head of its block.
        constexpr size_t kAhead = 4;
        const auto ask = [&](size_t i) {
            const auto* object = static_cast<const char*>(taken[i].object);
            __builtin_prefetch(object - 16);
            __builtin_prefetch(object);
            __builtin_prefetch(object + 64);
            __builtin_prefetch(object + 128);
        };
        for (size_t i = 0; i < std::min(count, kAhead); ++i) ask(i);
        for (size_t i = 0; i < count; ++i) {
            if (i + kAhead < count) ask(i + kAhead);
            taken[i].ops->destroy(taken[i].object);
        }
    }
}

bool CadHandles::Contains(uint32_t h) {
    const Ops* ops = nullptr;
    return Lookup(h, ops) != nullptr;
}

size_t CadHandles::Count() {
    Table& t = TheTable();
    std::lock_guard<SpinLock> guard(t.lock);
    return t.count;
}

void CloneExtraHandles(tCadExtraEnt& extra) {
    for (int offset : ExtraHandleOffsets(extra))
        SetExtraHandle(extra, offset, CadHandles::Clone(GetExtraHandle(extra, offset)));
}

void ReleaseExtraHandles(tCadExtraEnt& extra) {
    for (int offset : ExtraHandleOffsets(extra)) {
        if (const uint32_t h = GetExtraHandle(extra, offset)) {
            CadHandles::Release(h);
            SetExtraHandle(extra, offset, 0);
        }
    }
}

void DefaultCadEntCopyHook(tCadRealEnt& ent, tCadExtraEnt& extra, bool /*deep*/) {
    // Shallow copies would leave two owners of one handle; every copy owns its objects.
    if (ent.typ == CAD_EXTRA) CloneExtraHandles(extra);
}

void DefaultCadEntReleaseHook(tCadRealEnt& ent, tCadExtraEnt& extra) {
    if (ent.typ == CAD_EXTRA) ReleaseExtraHandles(extra);
}
