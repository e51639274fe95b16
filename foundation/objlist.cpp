#include "foundation/objlist.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

// Slabs grow from a few records up to this size, so a small list stays small.
constexpr size_t kSlabBytes = 64 * 1024;
constexpr size_t kFirstSlabRecords = 4;

[[noreturn]] void OutOfMemory() { throw EOutOfMemory(QStringLiteral("Zu wenig Arbeitsspeicher")); }

// Full slabs freed on this thread, kept for the next list: a list of some megabytes handed
// back at its end is given back to the system by the allocator, and the next one faults every
// page in anew, which costs more than the work on its records.
constexpr size_t kCachedSlabs = 128;  // 8 MiB a thread
struct SlabCache {
    std::vector<unsigned char*> slabs;
    ~SlabCache();
};
thread_local SlabCache tSlabCache;
thread_local bool tSlabCacheGone = false;  // lists freed while the thread ends free their own

SlabCache::~SlabCache() {
    tSlabCacheGone = true;
    for (unsigned char* p : slabs) delete[] p;
}

unsigned char* NewSlab(size_t bytes, bool full) {
    if (full && !tSlabCacheGone && !tSlabCache.slabs.empty()) {
        unsigned char* p = tSlabCache.slabs.back();
        tSlabCache.slabs.pop_back();
        return p;
    }
    try {
        return new unsigned char[full ? kSlabBytes : bytes];
    } catch (const std::bad_alloc&) {
        OutOfMemory();
    }
}

}  // namespace

void TQuorList::SlabRelease::operator()(unsigned char* slab) const {
    if (full && !tSlabCacheGone && tSlabCache.slabs.size() < kCachedSlabs) try {
            tSlabCache.slabs.push_back(slab);
            return;
        } catch (const std::bad_alloc&) {
        }
    delete[] slab;
}

TQuorList::TQuorList(int RSize, const QByteArray& Name)
    : fName(Name), fStride(StrideFor(RSize, false)), FRsize(RSize) {
    if (RSize < 0)
        throw EArgumentOutOfRangeException(QStringLiteral("Argument außerhalb des Bereichs"));
}

TQuorList::TQuorList(int RSize, const QByteArray& Name, void* room, size_t roomRecords,
                     size_t filled, bool packed)
    : fName(Name), fStride(StrideFor(RSize, packed)), FRsize(RSize) {
    if (RSize < 0)
        throw EArgumentOutOfRangeException(QStringLiteral("Argument außerhalb des Bereichs"));
    if (!room || roomRecords == 0) return;
    auto** index = static_cast<unsigned char**>(room);
    filled = std::min(filled, roomRecords);
    FInhalt.Borrow(index, uint32_t(roomRecords), uint32_t(filled));
    UseRoom();
    for (size_t k = 0; k < filled; ++k, fNext += fStride) index[k] = fNext;
    fLeft -= filled;
}

void TQuorList::RecordIndex::MoveTo(size_t capacity) {
    if (capacity > UINT32_MAX) throw std::bad_alloc();
    auto** moved = new unsigned char*[capacity];
    if (fSize) std::memcpy(moved, fData, fSize * sizeof(*fData));
    Release();
    fData = moved;
    fCapacity = uint32_t(capacity);
}

void TQuorList::RecordIndex::Reset() {
    Release();
    fData = fRoom;
    fCapacity = fRoomCapacity;
    fSize = 0;
}

TQuorList::~TQuorList() = default;

unsigned char* TQuorList::NewRecord() {
    if (!fFree.empty()) {
        unsigned char* p = fFree.back();
        fFree.pop_back();
        return p;
    }
    if (fLeft == 0) {
        const size_t maxRecords = std::max<size_t>(1, kSlabBytes / fStride);
        // A reserved index says how many records are coming: one slab takes them.
        const size_t reserved = FInhalt.capacity() - FInhalt.size() + 1;
        const size_t records =
            std::min(maxRecords, std::max({kFirstSlabRecords, FInhalt.size(), reserved}));
        const bool full = records == maxRecords && records * fStride <= kSlabBytes;
        try {
            fSlabs.reserve(fSlabs.size() + 1);
        } catch (const std::bad_alloc&) {
            OutOfMemory();
        }
        fSlabs.emplace_back(NewSlab(records * fStride, full), SlabRelease{full});
        fNext = fSlabs.back().get();
        fLeft = records;
        fNewestRecords = records;
    }
    unsigned char* p = fNext;
    fNext += fStride;
    --fLeft;
    return p;
}

void TQuorList::AddUndefined(int n) {
    Reserve(n);
    const size_t before = FInhalt.size();
    try {
        for (size_t left = size_t(std::max(n, 0)); left > 0;) {
            if (fLeft == 0 || !fFree.empty()) {
                GetNewPointerSlow();
                --left;
                continue;
            }
            // The rest of the newest slab at once.
            const size_t take = std::min(left, fLeft);
            const size_t at = FInhalt.size();
            FInhalt.resize(at + take);
            unsigned char** index = FInhalt.data() + at;
            unsigned char* p = fNext;
            for (size_t k = 0; k < take; ++k, p += fStride) index[k] = p;
            fNext = p;
            fLeft -= take;
            left -= take;
        }
    } catch (...) {
        // The places of the slab taken so far stay unused, as after a failed Add.
        FInhalt.resize(before);
        throw;
    }
}

void TQuorList::Reserve(int count) {
    const size_t needed = FInhalt.size() + static_cast<size_t>(std::max(count, 0));
    if (needed <= FInhalt.capacity()) return;
    try {
        FInhalt.reserve(std::max(needed, FInhalt.capacity() * 2));
    } catch (const std::bad_alloc&) {
        OutOfMemory();
    } catch (const std::length_error&) {
        OutOfMemory();
    }
}

void TQuorList::IndexError(int index) {
    throw EListError(QStringLiteral("Listenindex außerhalb des gültigen Bereichs (%1)").arg(index));
}

void TQuorList::AddNull() { std::memset(GetNewPointer(), 0, static_cast<size_t>(FRsize)); }

void* TQuorList::GetNewPointerSlow() {
    // The index grows first: a failure there leaves the record's place unused, not lost.
    try {
        FInhalt.push_back(nullptr);
    } catch (const std::bad_alloc&) {
        OutOfMemory();
    }
    try {
        FInhalt.back() = NewRecord();
    } catch (...) {
        FInhalt.pop_back();
        throw;
    }
    return FInhalt.back();
}

void TQuorList::Insert(int Index, const void* Item) {
    if (Index < 0 || Index > Count()) IndexError(Index);
    // Room first, growing as push_back does, so that the insert itself cannot fail.
    if (FInhalt.size() == FInhalt.capacity()) try {
            FInhalt.reserve(std::max<size_t>(16, FInhalt.capacity() * 2));
        } catch (const std::bad_alloc&) {
            OutOfMemory();
        }
    unsigned char* p = NewRecord();
    if (FRsize > 0) std::memcpy(p, Item, static_cast<size_t>(FRsize));
    FInhalt.insert(size_t(Index), p);
}

void TQuorList::Delete(int Index) {
    CheckIndex(Index);
    unsigned char* p = FInhalt[static_cast<size_t>(Index)];
    try {
        fFree.push_back(p);
    } catch (const std::bad_alloc&) {
        // The place stays unused until the list is cleared.
    }
    FInhalt.erase(size_t(Index));
}

void TQuorList::Get(int index, void* item) const {
    CheckIndex(index);
    if (FRsize > 0)
        std::memcpy(item, FInhalt[static_cast<size_t>(index)], static_cast<size_t>(FRsize));
}

void TQuorList::Put(int index, const void* item) {
    CheckIndex(index);
    if (FRsize > 0)
        std::memmove(FInhalt[static_cast<size_t>(index)], item, static_cast<size_t>(FRsize));
}

void TQuorList::Empty() {
    FInhalt.clear();
    fFree.clear();
    if (FInhalt.RoomCapacity()) {
        fSlabs.clear();
        UseRoom();
        return;
    }
    if (fSlabs.empty()) return;
    std::swap(fSlabs.front(), fSlabs.back());
    fSlabs.erase(fSlabs.begin() + 1, fSlabs.end());
    fNext = fSlabs.front().get();
    fLeft = fNewestRecords;
}

void TQuorList::Clear() {
    FInhalt.Reset();
    std::vector<unsigned char*>().swap(fFree);
    fSlabs.clear();
    fSlabs.shrink_to_fit();
    fNext = nullptr;
    fLeft = 0;
    if (FInhalt.RoomCapacity()) UseRoom();
}
