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
    // The same, whose first roomRecords records live in room (RoomBytes of them), which the
    // caller owns and keeps for the list's life: filling them allocates nothing. Beyond them
    // the list grows as any other. The first `filled` of them are appended at once, with
    // undefined content, for the caller to fill. Records of a packed layout (alignment 1) may
    // lie packed, without padding to the alignment of a double.
    TQuorList(int RSize, const QByteArray& Name, void* room, size_t roomRecords, size_t filled,
              bool packed);
    static size_t RoomBytes(int RSize, size_t roomRecords, bool packed) {
        return roomRecords * StrideFor(RSize, packed);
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
    const QByteArray& Name() const;
    void SetName(const QByteArray& name);

    // Appends a copy of the RecSize bytes at item.
    void Add(const void* item) {
        void* p = GetNewPointer();
        if (FRsize > 0) std::memcpy(p, item, static_cast<size_t>(FRsize));
    }
    // Appends a record of RecSize zero bytes.
    void AddNull();
    // Appends a record with undefined content; the caller fills the block returned.
    void* GetNewPointer() {
        // The common cases inline: room in the index and in the newest slab (or in the room
        // while its records need no index), no freed place.
        if (fLeft > 0 && fFreed == 0 && (fInRoom || FInhalt.size() < FInhalt.capacity())) {
            unsigned char* p = fNext;
            fNext += fStride;
            --fLeft;
            if (fInRoom)
                FInhalt.Implied(FInhalt.size() + 1);
            else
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
        if (fInRoom) return fRoom + size_t(index) * fStride;
        return FInhalt[static_cast<size_t>(index)];
    }
    // The index: the record of every position, valid until a record is added or removed. A
    // list whose records are its room's makes it here, which is a change of the list: not to
    // be asked for by two threads at once.
    unsigned char* const* Records() const {
        if (fInRoom && Count() > 0) const_cast<TQuorList*>(this)->OwnIndex();
        return FInhalt.data();
    }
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
    // An index of its own for the records that lay in the room one after another: any change
    // but an append there needs one.
    void OwnIndex();

    // The records in their order: a growing array of pointers, or none while the list's records
    // are the first of its room (only the count is kept then).
    class RecordIndex {
    public:
        RecordIndex() = default;
        ~RecordIndex() { delete[] fData; }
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
        // Empty, holding no memory.
        void Reset() {
            delete[] fData;
            fData = nullptr;
            fSize = fCapacity = 0;
        }
        // The count of records whose places are implied, with no index held.
        void Implied(size_t n) { fSize = uint32_t(n); }
        // An index of at least `capacity` places made for the implied records, which lie from
        // base on at stride.
        void Spell(unsigned char* base, size_t stride, size_t capacity);

    private:
        void Grow(size_t needed) { MoveTo(std::max(needed, size_t(fCapacity) * 2)); }
        void MoveTo(size_t capacity);

        unsigned char** fData = nullptr;
        uint32_t fSize = 0;
        uint32_t fCapacity = 0;
    };
    // What a list made with room for a few records seldom needs: lists of records beyond the
    // room, or with records deleted, or named, make it.
    struct SlabRelease {
        bool full = false;
        void operator()(unsigned char* slab) const;
    };
    struct Spare {
        // Full slabs go back to a small cache of the thread that frees them (see objlist.cpp).
        std::vector<std::unique_ptr<unsigned char[], SlabRelease>> slabs;
        std::vector<unsigned char*> free;  // places of deleted records
        QByteArray fName;                  // the owner's name for its messages
        size_t newestRecords = 0;          // records the newest slab holds
    };
    Spare& TheSpare();
    // The room's places, one after another as if a slab, for the records to come, which need
    // no index while they are the room's.
    void UseRoom() {
        fNext = fRoom;
        fLeft = fRoomRecords;
        fInRoom = true;
    }

    // What the destructor reads comes first, so that freeing a small list touches little.
    RecordIndex FInhalt;
    std::unique_ptr<Spare> fSpare;
    unsigned char* fRoom = nullptr;
    unsigned char* fNext = nullptr;  // the unused rest of the newest slab
    uint32_t fRoomRecords = 0;
    uint32_t fLeft = 0;  // records that still fit there
    uint32_t fStride;
    int FRsize;
    uint32_t fFreed = 0;   // places in fSpare->free
    bool fInRoom = false;  // the records are the room's first, in order, without an index
};
