#pragma once
// A view of a file mapped into memory that survives the file being cut short by another
// program: a page that no longer has file under it reads as zeros instead of ending the
// process with SIGBUS, and the view remembers that it happened, so its owner can raise an
// error before it hands out what it read.

#include <atomic>
#include <cstdint>

namespace detail {

class TGuardedView {
public:
    TGuardedView() = default;
    ~TGuardedView();
    TGuardedView(const TGuardedView&) = delete;
    TGuardedView& operator=(const TGuardedView&) = delete;

    // Maps size bytes of the file from offset (a multiple of the page size); false with
    // errno set on failure. A mapped view is unmapped first. A private view is writable, and
    // what is written stays in it.
    bool Map(int fd, int64_t offset, int64_t size, bool writable, bool privately = false);
    // False with errno set when munmap fails; the view is forgotten either way.
    bool Unmap();
    bool IsMapped() const { return fData != nullptr; }
    unsigned char* Data() const { return fData; }
    int64_t Offset() const { return fOffset; }
    int64_t Size() const { return fSize; }
    // A page of this view had lost its file since the view was mapped or ResetCut.
    // Inline: record reads ask on every access.
    bool Cut() const { return fCut != nullptr && fCut->load(std::memory_order_acquire) != 0; }
    void ResetCut();

private:
    unsigned char* fData = nullptr;
    int64_t fOffset = 0;
    int64_t fSize = 0;
    int fSlot = -1;
    const std::atomic<int>* fCut = nullptr;  // the flag of the slot
};

}  // namespace detail
