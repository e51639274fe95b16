#include "masterdata/core/StammFileAccess.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <latch>
#include <semaphore>
#include <thread>
#include <vector>

namespace {

using detail::TStammFileAccess;
using namespace std::chrono_literals;

// Long enough for a writer that would wrongly get through to do so.
constexpr auto kLet = 30ms;

// Each protocol with the readers marked as membarrier lets them be, and fenced.
class StammFileAccess : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override { detail::SetStammReadersFenced(GetParam()); }
    void TearDown() override { detail::SetStammReadersFenced(false); }
};

// A writer thread that notes when it holds the file.
struct TWriter {
    std::atomic<bool> in{false};
    std::thread thread;
    explicit TWriter(TStammFileAccess& a)
        : thread([this, &a] {
              a.LockExclusive();
              in.store(true);
              a.UnlockExclusive();
          }) {}
    ~TWriter() {
        if (thread.joinable()) thread.join();
    }
};

// Four readers, the last of them on more files at once than a thread has slots, and re-entered: the
// writer gets the file only once the last has let go.
TEST_P(StammFileAccess, AWriterWaitsForEveryReader) {
    std::array<TStammFileAccess, 7> files;
    TStammFileAccess& a = files[5];  // the many-files reader holds it beyond its slots
    std::latch inside(4);
    std::array<std::binary_semaphore, 4> go{std::binary_semaphore(0), std::binary_semaphore(0),
                                            std::binary_semaphore(0), std::binary_semaphore(0)};
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t)
        readers.emplace_back([&, t] {
            if (t == 3) {
                for (auto& f : files) f.LockShared();
                a.LockShared();
            } else {
                a.LockShared();
            }
            inside.count_down();
            go[size_t(t)].acquire();
            if (t == 3) {
                a.UnlockShared();
                for (auto& f : files) f.UnlockShared();
            } else {
                a.UnlockShared();
            }
        });
    inside.wait();
    {
        TWriter w(a);
        for (int t = 0; t < 4; ++t) {
            std::this_thread::sleep_for(kLet);
            EXPECT_FALSE(w.in.load()) << "before reader " << t << " let go";
            go[size_t(t)].release();
        }
    }
    for (auto& t : readers) t.join();
    // A file the many-files reader held in a slot is free again as well.
    TWriter w(files[0]);
}

// A search inside a search never waits for a writer that waits for the outer one.
TEST_P(StammFileAccess, AReaderReentersWhileAWriterWaits) {
    std::array<TStammFileAccess, 6> files;  // the reader's own record takes the first four
    for (TStammFileAccess* a : {&files[0], &files[5]}) {
        std::binary_semaphore holds(0), writerStarted(0), done(0);
        std::atomic<bool> writerInBeforeDone{false};
        std::thread reader([&] {
            for (auto& f : files) f.LockShared();
            holds.release();
            writerStarted.acquire();
            std::this_thread::sleep_for(kLet);  // the writer waits now
            a->LockShared();
            a->LockShared();
            a->UnlockShared();
            a->UnlockShared();
            done.release();
            for (auto& f : files) f.UnlockShared();
        });
        holds.acquire();
        std::thread writer([&] {
            writerStarted.release();
            a->LockExclusive();
            writerInBeforeDone.store(done.try_acquire() == false);
            a->UnlockExclusive();
        });
        reader.join();
        writer.join();
        EXPECT_FALSE(writerInBeforeDone.load());
    }
}

// A thread that reads may then write (waiting for the other readers only), read beside its own
// write, and keep reading after it; then it is a reader as any other.
TEST_P(StammFileAccess, AReaderThatWrites) {
    TStammFileAccess a;
    std::binary_semaphore otherIn(0), otherGo(0);
    std::thread other([&] {
        a.LockShared();
        otherIn.release();
        otherGo.acquire();
        a.UnlockShared();
    });
    otherIn.acquire();
    std::atomic<bool> wrote{false};
    std::binary_semaphore keepsReading(0), finish(0);
    std::thread self([&] {
        a.LockShared();
        a.LockExclusive();
        wrote.store(true);
        a.LockShared();
        a.LockExclusive();
        a.UnlockExclusive();
        a.UnlockShared();
        a.LockShared();  // a second hold, kept after the write
        a.UnlockExclusive();
        keepsReading.release();
        finish.acquire();
        a.UnlockShared();
        a.UnlockShared();
    });
    std::this_thread::sleep_for(kLet);
    EXPECT_FALSE(wrote.load());
    otherGo.release();
    other.join();
    keepsReading.acquire();
    EXPECT_TRUE(wrote.load());
    {
        TWriter w(a);
        std::this_thread::sleep_for(kLet);
        EXPECT_FALSE(w.in.load());
        finish.release();
    }
    self.join();
}

// A thread's record passes to the next thread once it ends, holding nothing.
TEST_P(StammFileAccess, RecordsOfEndedThreadsAreReused) {
    std::array<TStammFileAccess, 6> files;
    std::thread([&] { files[0].LockShared(), files[0].UnlockShared(); }).join();
    const int records = detail::StammReaderRecordCount();
    for (int t = 0; t < 20; ++t)
        std::thread([&] {
            for (auto& f : files) f.LockShared();
            for (auto& f : files) f.UnlockShared();
        }).join();
    EXPECT_EQ(detail::StammReaderRecordCount(), records);
    for (auto& f : files) {
        f.LockExclusive();  // no ended thread's mark is waited for
        f.UnlockExclusive();
    }
}

// Readers in nested, overlapping holds on more files than a thread has slots, in threads that
// come and go, beside a writer that changes a file's data only while it holds it alone. (Two
// writers could each wait for a reader that waits for the other's file.)
TEST_P(StammFileAccess, ReadersAndWritersNeverMeet) {
    constexpr int kFiles = 6;
    std::array<TStammFileAccess, kFiles> files;
    std::array<int, kFiles> data{};  // plain: a write beside a read is a race for the sanitizer
    std::atomic<bool> stop{false};
    std::atomic<int> faults{0};
    std::thread writer([&] {
        for (uint32_t seed = 1; !stop.load();) {
            seed = seed * 1103515245u + 12345u;
            const int f = int((seed >> 16) % kFiles);
            files[size_t(f)].LockExclusive();
            if (data[size_t(f)] % 2 != 0) ++faults;
            ++data[size_t(f)];
            std::this_thread::yield();
            ++data[size_t(f)];
            files[size_t(f)].UnlockExclusive();
        }
    });
    for (int wave = 0; wave < 4; ++wave) {
        std::vector<std::thread> readers;
        for (int t = 0; t < 4; ++t)
            readers.emplace_back([&, t] {
                uint32_t seed = uint32_t(wave * 16 + t) * 7919u + 1;
                for (int i = 0; i < 3000; ++i) {
                    seed = seed * 1103515245u + 12345u;
                    // One to six files at once, some of them twice.
                    const int n = 1 + int((seed >> 20) % kFiles);
                    std::array<int, kFiles + 2> held{};
                    for (int k = 0; k < n + 2; ++k) {
                        held[size_t(k)] = int((seed >> (k * 3)) % kFiles);
                        files[size_t(held[size_t(k)])].LockShared();
                        if (data[size_t(held[size_t(k)])] % 2 != 0) ++faults;
                    }
                    for (int k = n + 1; k >= 0; --k) files[size_t(held[size_t(k)])].UnlockShared();
                }
            });
        for (auto& t : readers) t.join();
    }
    stop.store(true);
    writer.join();
    EXPECT_EQ(faults.load(), 0);
}

INSTANTIATE_TEST_SUITE_P(Readers, StammFileAccess, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Fenced" : "Marked"; });

}  // namespace
