#include "foundation/objlist.h"

#include <cstring>
#include <new>

TQuorList::TQuorList(int RSize, const QByteArray& Name) : FRsize(RSize), fName(Name) {
    if (RSize < 0)
        throw EArgumentOutOfRangeException(QStringLiteral("Argument außerhalb des Bereichs"));
}

TQuorList::~TQuorList() { Clear(); }

TQuorList::Block TQuorList::NewBlock() const {
    try {
        // A zero-sized record still gets a block of its own, so addresses stay distinct.
        return Block(new unsigned char[FRsize > 0 ? FRsize : 1]);
    } catch (const std::bad_alloc&) {
        throw EOutOfMemory(QStringLiteral("Zu wenig Arbeitsspeicher"));
    }
}

void TQuorList::IndexError(int index) {
    throw EListError(QStringLiteral("Listenindex außerhalb des gültigen Bereichs (%1)").arg(index));
}

void TQuorList::CheckIndex(int index) const {
    if (index < 0 || index >= Count()) IndexError(index);
}

void TQuorList::Add(const void* item) { Insert(Count(), item); }

void TQuorList::AddNull() { std::memset(GetNewPointer(), 0, FRsize); }

void* TQuorList::GetNewPointer() {
    Block b = NewBlock();
    void* p = b.get();
    try {
        FInhalt.push_back(std::move(b));
    } catch (const std::bad_alloc&) {
        throw EOutOfMemory(QStringLiteral("Zu wenig Arbeitsspeicher"));
    }
    return p;
}

void TQuorList::Insert(int Index, const void* Item) {
    if (Index < 0 || Index > Count()) IndexError(Index);
    Block b = NewBlock();
    if (FRsize > 0) std::memcpy(b.get(), Item, FRsize);
    try {
        FInhalt.insert(FInhalt.begin() + Index, std::move(b));
    } catch (const std::bad_alloc&) {
        throw EOutOfMemory(QStringLiteral("Zu wenig Arbeitsspeicher"));
    }
}

void TQuorList::Delete(int Index) {
    CheckIndex(Index);
    FInhalt.erase(FInhalt.begin() + Index);
}

void TQuorList::Get(int index, void* item) const {
    CheckIndex(index);
    if (FRsize > 0) std::memcpy(item, FInhalt[index].get(), FRsize);
}

void TQuorList::Put(int index, const void* item) {
    CheckIndex(index);
    if (FRsize > 0) std::memmove(FInhalt[index].get(), item, FRsize);
}

void* TQuorList::GetPointer(int index) const {
    CheckIndex(index);
    return FInhalt[index].get();
}

void TQuorList::Clear() {
    FInhalt.clear();
    FInhalt.shrink_to_fit();
}
