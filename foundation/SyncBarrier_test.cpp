#include "foundation/SyncBarrier.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

namespace {
bool FreeForAnotherThread(TCriticalSection& section) {
    return std::async(std::launch::async,
                      [&] {
                          if (!section.try_lock()) return false;
                          section.unlock();
                          return true;
                      })
        .get();
}
}  // namespace

TEST(SyncBarrier, NestedBarriersReleasedInAnyOrderLeaveTheSectionFree) {
    TCriticalSection section;
    ISyncBarrierPtr first = tSyncBarrier::Create(&section);
    ISyncBarrierPtr second = tSyncBarrier::Create(&section);  // re-entrant
    EXPECT_FALSE(FreeForAnotherThread(section));
    first.reset();
    EXPECT_FALSE(FreeForAnotherThread(section));
    ISyncBarrierPtr copy = second;
    second.reset();
    EXPECT_FALSE(FreeForAnotherThread(section));  // a reference still holds it
    copy.reset();
    EXPECT_TRUE(FreeForAnotherThread(section));
}

TEST(SyncBarrier, WithoutASectionNothingIsLocked) {
    ISyncBarrierPtr here = tSyncBarrier::Create(nullptr);
    ASSERT_NE(here, nullptr);  // held and released like any barrier
    // Another thread gets its own barrier while this one is held (a lock would hang here).
    bool entered = false;
    std::thread([&] { entered = tSyncBarrier::Create(nullptr) != nullptr; }).join();
    EXPECT_TRUE(entered);
    // A real section stays free for other threads while a barrier without one is held.
    TCriticalSection section;
    EXPECT_TRUE(FreeForAnotherThread(section));
}

TEST(SyncBarrier, ASecondThreadWaitsForTheLastReference) {
    TCriticalSection section;
    std::atomic<bool> entered{false};
    ISyncBarrierPtr held = tSyncBarrier::Create(&section);
    std::promise<void> started;
    std::thread other([&] {
        started.set_value();
        ISyncBarrierPtr mine = tSyncBarrier::Create(&section);
        entered = true;
    });
    started.get_future().wait();
    // The other thread cannot get in while the barrier is held.
    for (int i = 0; i < 20 && !entered; ++i) std::this_thread::yield();
    EXPECT_FALSE(entered);
    held.reset();
    other.join();
    EXPECT_TRUE(entered);
}
