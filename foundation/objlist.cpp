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
    : fStride(uint32_t(StrideFor(RSize, false))), FRsize(RSize) {
    if (RSize < 0)
        throw EArgumentOutOfRangeException(QStringLiteral("Argument außerhalb des Bereichs"));
    if (!Name.isEmpty()) SetName(Name);
}

TQuorList::TQuorList(int RSize, const QByteArray& Name, void* room, size_t roomRecords,
                     size_t filled, bool packed)
    : fStride(uint32_t(StrideFor(RSize, packed))), FRsize(RSize) {
    if (RSize < 0)
        throw EArgumentOutOfRangeException(QStringLiteral("Argument außerhalb des Bereichs"));
    if (!Name.isEmpty()) SetName(Name);
    if (!room || roomRecords == 0) return;
    fRoom = static_cast<unsigned char*>(room);
    fRoomRecords = uint32_t(roomRecords);
    UseRoom();
    filled = std::min(filled, roomRecords);
    FInhalt.Implied(filled);
    fNext += filled * fStride;
    fLeft -= uint32_t(filled);
}

void TQuorList::RecordIndex::MoveTo(size_t capacity) {
    if (capacity > UINT32_MAX) throw std::bad_alloc();
    auto** moved = new unsigned char*[capacity];
    if (fSize) std::memcpy(moved, fData, fSize * sizeof(*fData));
    delete[] fData;
    fData = moved;
    fCapacity = uint32_t(capacity);
}

void TQuorList::RecordIndex::Spell(unsigned char* base, size_t stride, size_t capacity) {
    auto** index = new unsigned char*[std::max<size_t>(capacity, fSize)];
    for (size_t k = 0; k < fSize; ++k) index[k] = base + k * stride;
    delete[] fData;
    fData = index;
    fCapacity = uint32_t(std::max<size_t>(capacity, fSize));
}

TQuorList::~TQuorList() = default;

const QByteArray& TQuorList::Name() const {
    static const QByteArray none;
    return fSpare ? fSpare->fName : none;
}

void TQuorList::SetName(const QByteArray& name) { TheSpare().fName = name; }

TQuorList::Spare& TQuorList::TheSpare() {
    if (!fSpare) try {
            fSpare = std::make_unique<Spare>();
        } catch (const std::bad_alloc&) {
            OutOfMemory();
        }
    return *fSpare;
}

void TQuorList::OwnIndex() {
    try {
        FInhalt.Spell(fRoom, fStride, std::max<size_t>(fRoomRecords, kFirstSlabRecords));
    } catch (const std::bad_alloc&) {
        OutOfMemory();
    }
    fInRoom = false;
}

unsigned char* TQuorList::NewRecord() {
    Spare& spare = TheSpare();
    if (!spare.free.empty()) {
        unsigned char* p = spare.free.back();
        spare.free.pop_back();
        --fFreed;
        return p;
    }
    if (fLeft == 0) {
        const size_t maxRecords = std::max<size_t>(1, kSlabBytes / fStride);
        // A reserved index says how many records are coming: one slab takes them.
        const size_t reserved = FInhalt.capacity() - FInhalt.size() + 1;
        const size_t records =
            std::min(maxRecords, std::max({kFirstSlabRecords, FInhalt.size(), reserved}));
        const bool full = records == maxRecords && records * fStride <= kSlabBytes;
        // Room for the slab's entry first, so that taking the slab cannot fail after it; grown
        // by doubling, as a long list takes a slab every few hundred records.
        std::vector<std::unique_ptr<unsigned char[], SlabRelease>>& slabs = spare.slabs;
        if (slabs.size() == slabs.capacity()) try {
                slabs.reserve(std::max<size_t>(4, slabs.size() * 2));
            } catch (const std::bad_alloc&) {
                OutOfMemory();
            }
        slabs.emplace_back(NewSlab(records * fStride, full), SlabRelease{full});
        fNext = slabs.back().get();
        fLeft = uint32_t(records);
        spare.newestRecords = records;
    }
    unsigned char* p = fNext;
    fNext += fStride;
    --fLeft;
    return p;
}

void TQuorList::AddUndefined(int n) {
    Reserve(n);
    const size_t before = FInhalt.size();
    if (fInRoom) {
        // Reserve kept the room's records without an index only if all of them fit there.
        FInhalt.Implied(before + size_t(std::max(n, 0)));
        fNext += size_t(std::max(n, 0)) * fStride;
        fLeft -= uint32_t(std::max(n, 0));
        return;
    }
    try {
        for (size_t left = size_t(std::max(n, 0)); left > 0;) {
            if (fLeft == 0 || fFreed > 0) {
                GetNewPointerSlow();
                --left;
                continue;
            }
            // The rest of the newest slab at once.
            const size_t take = std::min<size_t>(left, fLeft);
            const size_t at = FInhalt.size();
            FInhalt.resize(at + take);
            unsigned char** index = FInhalt.data() + at;
            unsigned char* p = fNext;
            for (size_t k = 0; k < take; ++k, p += fStride) index[k] = p;
            fNext = p;
            fLeft -= uint32_t(take);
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
    if (fInRoom) {
        if (needed <= fRoomRecords) return;
        OwnIndex();
    }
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
    if (fInRoom) OwnIndex();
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
    if (fInRoom) OwnIndex();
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
    if (fInRoom) OwnIndex();
    unsigned char* p = FInhalt[static_cast<size_t>(Index)];
    try {
        TheSpare().free.push_back(p);
        ++fFreed;
    } catch (const std::exception&) {
        // The place stays unused until the list is cleared.
    }
    FInhalt.erase(size_t(Index));
}

void TQuorList::Get(int index, void* item) const {
    const void* p = GetPointer(index);
    if (FRsize > 0) std::memcpy(item, p, static_cast<size_t>(FRsize));
}

void TQuorList::Put(int index, const void* item) {
    void* p = GetPointer(index);
    if (FRsize > 0) std::memmove(p, item, static_cast<size_t>(FRsize));
}

void TQuorList::Empty() {
    fFreed = 0;
    if (fSpare) fSpare->free.clear();
    if (fRoom) {
        FInhalt.Reset();
        if (fSpare) fSpare->slabs.clear();
        UseRoom();
        return;
    }
    FInhalt.clear();
    if (!fSpare || fSpare->slabs.empty()) return;
    auto& slabs = fSpare->slabs;
    std::swap(slabs.front(), slabs.back());
    slabs.erase(slabs.begin() + 1, slabs.end());
    fNext = slabs.front().get();
    fLeft = uint32_t(fSpare->newestRecords);
}

void TQuorList::Clear() {
    FInhalt.Reset();
    fFreed = 0;
    if (fSpare) {
        std::vector<unsigned char*>().swap(fSpare->free);
        fSpare->slabs.clear();
        fSpare->slabs.shrink_to_fit();
    }
    fNext = nullptr;
    fLeft = 0;
    if (fRoom) UseRoom();
}
