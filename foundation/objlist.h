#pragma once
// objlist: TQuorList, a list of fixed-size records. Records live in slabs shared by many, so a
// record's address stays put while others are inserted or deleted around it, and adding one
// needs no allocation of its own; a deleted record's place is reused by the next one added.

#include <QByteArray>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/rtl/SysUtils.h"

class TQuorList : public TObject {
public:
    // An empty list for records of RSize bytes; Name is kept for the owner's messages.
    TQuorList(int RSize, const QByteArray& Name);
    // The same, whose first roomRecords records and their index live in room (RoomBytes of
    // them), which the caller owns and keeps for the list's life: filling them allocates
    // nothing. Beyond them the list grows as any other. The first `filled` of them are
    // appended at once, with undefined content, for the caller to fill. Records of a packed
    // layout (alignment 1) may lie packed, without padding to the alignment of a double.
    TQuorList(int RSize, const QByteArray& Name, void* room, size_t roomRecords, size_t filled,
              bool packed);
    static size_t RoomBytes(int RSize, size_t roomRecords, bool packed) {
        return roomRecords * (sizeof(unsigned char*) + StrideFor(RSize, packed));
    }
    // Records of 8 bytes or more keep the alignment of a double, smaller ones their own size's,
    // unless they are packed; a zero-sized record still gets a place, so addresses stay
    // distinct.
    static size_t StrideFor(int RSize, bool packed) {
        if (RSize <= 0) return 1;
        if (packed) return size_t(RSize);
        if (RSize >= 8) return (size_t(RSize) + 7) & ~size_t(7);
        size_t s = 1;
        while (s < size_t(RSize)) s <<= 1;
        return s;
    }
    ~TQuorList() override;
    TQuorList(const TQuorList&) = delete;
    TQuorList& operator=(const TQuorList&) = delete;

    int Count() const { return static_cast<int>(FInhalt.size()); }
    int RecSize() const { return FRsize; }
    const QByteArray& Name() const { return fName; }
    void SetName(const QByteArray& name) { fName = name; }

    // Appends a copy of the RecSize bytes at item.
    void Add(const void* item) {
        void* p = GetNewPointer();
        if (FRsize > 0) std::memcpy(p, item, static_cast<size_t>(FRsize));
    }
    // Appends a record of RecSize zero bytes.
    void AddNull();
    // Appends a record with undefined content; the caller fills the block returned.
    void* GetNewPointer() {
        // The common case inline: room in the index and in the newest slab, no freed place.
        if (fLeft > 0 && fFree.empty() && FInhalt.size() < FInhalt.capacity()) {
            unsigned char* p = fNext;
            fNext += fStride;
            --fLeft;
            FInhalt.push_back(p);
            return p;
        }
        return GetNewPointerSlow();
    }
    // Appends n records with undefined content, at Records() + Count() - n on; the caller fills
    // them. On failure none is appended.
    void AddUndefined(int n);
    // Inserts a copy of Item at Index (0 to Count).
    void Insert(int Index, const void* Item);
    // Frees the record at Index; later records move down by one.
    void Delete(int Index);
    void Get(int index, void* item) const;
    void Put(int index, const void* item);
    // The stored block itself; valid until that record is deleted or the list cleared.
    void* GetPointer(int index) const {
        CheckIndex(index);
        return FInhalt[static_cast<size_t>(index)];
    }
    // The index: the record of every position, valid until a record is added or removed.
    unsigned char* const* Records() const { return FInhalt.data(); }
    // Room for count records more without allocating.
    void Reserve(int count);
    void Clear();
    // Clear, keeping the index's room and the newest slab for the records to come (a buffer
    // refilled piece after piece).
    void Empty();

    // Indexes outside the range raise EListError "Listenindex außerhalb des gültigen
    // Bereichs (%d)".
    [[noreturn]] static void IndexError(int index);

private:
    void* GetNewPointerSlow();
    unsigned char* NewRecord();
    void CheckIndex(int index) const {
        if (static_cast<unsigned>(index) >= FInhalt.size()) IndexError(index);
    }

    // The records in their order: a growing array of pointers, which may start in memory the
    // list does not own (its room, whose records follow the index's part) and moves to the heap
    // when it outgrows it.
    class RecordIndex {
    public:
        RecordIndex() = default;
        ~RecordIndex() { Release(); }
        RecordIndex(const RecordIndex&) = delete;
        RecordIndex& operator=(const RecordIndex&) = delete;
        size_t size() const { return fSize; }
        size_t capacity() const { return fCapacity; }
        bool empty() const { return fSize == 0; }
        unsigned char** data() { return fData; }
        unsigned char* const* data() const { return fData; }
        unsigned char*& operator[](size_t i) { return fData[i]; }
        unsigned char* operator[](size_t i) const { return fData[i]; }
        unsigned char*& back() { return fData[fSize - 1]; }
        void push_back(unsigned char* p) {
            if (fSize == fCapacity) Grow(size_t(fSize) + 1);
            fData[fSize++] = p;
        }
        void pop_back() { --fSize; }
        void reserve(size_t n) {
            if (n > fCapacity) MoveTo(n);
        }
        void resize(size_t n) {
            if (n > fCapacity) Grow(n);
            if (n > fSize) std::memset(fData + fSize, 0, (n - fSize) * sizeof(*fData));
            fSize = uint32_t(n);
        }
        void insert(size_t at, unsigned char* p) {
            if (fSize == fCapacity) Grow(size_t(fSize) + 1);
            std::memmove(fData + at + 1, fData + at, (fSize - at) * sizeof(*fData));
            fData[at] = p;
            ++fSize;
        }
        void erase(size_t at) {
            std::memmove(fData + at, fData + at + 1, (fSize - at - 1) * sizeof(*fData));
            --fSize;
        }
        void clear() { fSize = 0; }
        // Empty, holding no memory but the room.
        void Reset();
        // Starts in the room of `capacity` places, the first `size` of them in use.
        void Borrow(unsigned char** room, uint32_t capacity, uint32_t size) {
            Release();
            fData = fRoom = room;
            fCapacity = fRoomCapacity = capacity;
            fSize = size;
        }
        unsigned char* RoomRecords() const {
            return reinterpret_cast<unsigned char*>(fRoom + fRoomCapacity);
        }
        uint32_t RoomCapacity() const { return fRoomCapacity; }

    private:
        void Grow(size_t needed) { MoveTo(std::max(needed, size_t(fCapacity) * 2)); }
        void MoveTo(size_t capacity);
        void Release() {
            if (fData != fRoom) delete[] fData;
        }

        unsigned char** fData = nullptr;
        uint32_t fSize = 0;
        uint32_t fCapacity = 0;
        unsigned char** fRoom = nullptr;
        uint32_t fRoomCapacity = 0;
    };
    // The room's places, one after another as if a slab, for the records to come.
    void UseRoom() {
        fNext = FInhalt.RoomRecords();
        fLeft = FInhalt.RoomCapacity();
        fNewestRecords = fLeft;
    }

    // What the destructor reads comes first, so that freeing a small list touches little.
    RecordIndex FInhalt;
    // Full slabs go back to a small cache of the thread that frees them (see objlist.cpp).
    struct SlabRelease {
        bool full = false;
        void operator()(unsigned char* slab) const;
    };
    std::vector<std::unique_ptr<unsigned char[], SlabRelease>> fSlabs;
    std::vector<unsigned char*> fFree;  // places of deleted records
    QByteArray fName;
    unsigned char* fNext = nullptr;  // the unused rest of the newest slab
    size_t fLeft = 0;                // records that still fit there
    size_t fNewestRecords = 0;       // records the newest slab holds
    size_t fStride;
    int FRsize;
};
