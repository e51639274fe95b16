#pragma once
// Where a collection's rows live (TRowStore), and asking for huge pages.

#include <cstddef>
#include <cstdint>
#include <vector>

// Asks for huge pages in the whole two-megabyte pages inside [p, p + bytes), when the system
// has them: the memory then faults once per two megabytes. Below that size it does nothing.
void AdviseHugePages(void* p, std::size_t bytes);

// TRowStore: the slots of one collection's rows, handed out in order. Slot i lies at a place
// computed from i (blocks of 65,536 slots), so that a list of the rows as they were made needs
// no pointers of its own (TItemList follows the store). Freed slots are taken again before new
// ones; when the last row goes, the store starts again from slot 0. A block is faulted in a
// stretch at a time just ahead of the rows (16 KiB first, then growing to 1 MiB), so that a short
// list takes only the pages it uses and a long one faults in a few calls; the first block keeps
// small pages, the later ones are a long list's and ask for huge pages where the system has them.
// One thread. Under AddressSanitizer free slots are poisoned.
class TRowStore {
public:
    static constexpr int kBlockShift = 16;
    static constexpr std::size_t kBlockSlots = std::size_t(1) << kBlockShift;

    explicit TRowStore(std::size_t slotSize);
    TRowStore(const TRowStore&) = delete;
    TRowStore& operator=(const TRowStore&) = delete;
    // Gives every block back; rows still in it are gone with them.
    ~TRowStore();

    // Uninitialised memory of the slot size, aligned to 8; raises std::bad_alloc.
    void* Take();
    // A slot Take of this store answered.
    void Give(void* slot) noexcept;
    bool Owns(const void* p) const { return Find(p) >= 0; }

    std::size_t SlotSize() const { return fSlot; }
    // The slots handed out in order so far: slot i < Made() lies at At(i).
    std::size_t Made() const { return fMade; }
    void* At(std::size_t i) const {
        return fBlocks[i >> kBlockShift] + (i & (kBlockSlots - 1)) * fSlot;
    }
    // The number of the slot at p, or -1 for an address that is no slot of this store below
    // Made().
    std::ptrdiff_t SlotOf(const void* p) const;
    std::size_t Live() const { return fLive; }
    std::size_t Blocks() const { return fBlocks.size(); }

private:
    // The block holding p, or -1.
    std::ptrdiff_t Find(const void* p) const;
    std::size_t BlockBytes() const;
    void NewBlock();
    void Ready(char* needed);
    void Reset() noexcept;

    const std::size_t fSlot;
    std::vector<char*> fBlocks;  // in the order of their slots
    // The blocks' starts in the order of their addresses, with their numbers.
    std::vector<std::pair<std::uintptr_t, std::size_t>> fByAddress;
    std::size_t fMade = 0;
    std::size_t fLive = 0;
    void* fFree = nullptr;  // freed slots, each holding the next
    mutable std::size_t fLastFound = 0;
    std::size_t fReadyBlock = 0;
    char* fReady = nullptr;  // that block is faulted in up to here, those before it whole
    std::size_t fReadyBytes = 0;
};
