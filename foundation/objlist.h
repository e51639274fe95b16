#pragma once
// objlist: TQuorList, a list of fixed-size records. Records live in slabs shared by many, so a
// record's address stays put while others are inserted or deleted around it, and adding one
// needs no allocation of its own; a deleted record's place is reused by the next one added.

#include <QByteArray>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/rtl/SysUtils.h"

class TQuorList : public TObject {
public:
    // An empty list for records of RSize bytes; Name is kept for the owner's messages.
    TQuorList(int RSize, const QByteArray& Name);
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

    std::vector<unsigned char*> FInhalt;  // the records in their order
    // Full slabs go back to a small cache of the thread that frees them (see objlist.cpp).
    struct SlabRelease {
        bool full = false;
        void operator()(unsigned char* slab) const;
    };
    std::vector<std::unique_ptr<unsigned char[], SlabRelease>> fSlabs;
    std::vector<unsigned char*> fFree;  // places of deleted records
    unsigned char* fNext = nullptr;     // the unused rest of the newest slab
    size_t fLeft = 0;                   // records that still fit there
    size_t fNewestRecords = 0;          // records the newest slab holds
    size_t fStride;
    int FRsize;
    QByteArray fName;
};
