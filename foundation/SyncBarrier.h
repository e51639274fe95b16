#pragma once
// tSyncBarrier: a scoped lock held through a reference-counted interface. Whoever holds the
// ISyncBarrier returned for a critical section holds that section; the last reference going
// away leaves it. Release it on the thread that made it.
//
//   ISyncBarrierPtr barrier = tSyncBarrier::Create(&fLock);

#include <memory>
#include <mutex>

#include "platform/rtl/Guid.h"

// The framework's critical section: re-entrant for the thread that holds it.
using TCriticalSection = std::recursive_mutex;

class ISyncBarrier {
public:
    static constexpr TGUID IID{
        0xEE177704, 0x6E83, 0x4399, {0x88, 0x9F, 0xFA, 0x7D, 0xD3, 0x2C, 0xE6, 0x61}};
    virtual ~ISyncBarrier() = default;
};
using ISyncBarrierPtr = std::shared_ptr<ISyncBarrier>;

class tSyncBarrier final : public ISyncBarrier {
public:
    // Enters the section (blocking until it is free) when one is given; without a section the
    // barrier locks nothing, so callers can pass an optional one.
    static ISyncBarrierPtr Create(TCriticalSection* criticalSection) {
        return std::make_shared<tSyncBarrier>(criticalSection);
    }
    explicit tSyncBarrier(TCriticalSection* criticalSection) : fCriticalSection(criticalSection) {
        if (fCriticalSection) fCriticalSection->lock();
    }
    ~tSyncBarrier() override {
        if (fCriticalSection) fCriticalSection->unlock();
    }
    tSyncBarrier(const tSyncBarrier&) = delete;
    tSyncBarrier& operator=(const tSyncBarrier&) = delete;

private:
    TCriticalSection* fCriticalSection;  // not owned
};
