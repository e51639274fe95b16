#pragma once
// A writer process killed inside the inserts of a master-data file, for the kill tests: at one
// chunk of an insert's move (after it moved, or before, half of it moved and a record torn, as
// a copy cut short leaves it), or at a random moment of a run of inserts.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QStringList>
#include <algorithm>
#include <cstring>
#include <functional>
#include <numeric>
#include <random>
#include <vector>

#include "storage/files/RecordJournal.h"

struct TInsertKill {
    int64_t chunk;  // -1: at a random moment
    bool moved;
};

// The kill in the move, armed by the child.
struct TInsertKillProbe {
    static inline TInsertKill armed{};
    static inline int64_t seen = 0;
    static inline int64_t recordSize = 0;
    static void Probe(unsigned char* base, int64_t first, int64_t records, bool afterMove) {
        if (afterMove != armed.moved || seen++ != armed.chunk) return;
        if (!afterMove) {
            const int64_t half = records / 2, rs = recordSize;
            std::memmove(base + (first + half + 1) * rs, base + (first + half) * rs,
                         size_t((records - half) * rs));
            std::memcpy(base + (first + half) * rs + rs / 2,
                        base + (first + half - 1) * rs + rs / 2, size_t(rs / 2));
        }
        kill(getpid(), SIGKILL);
    }
};

// Odd numbers below twice count, each once, shuffled by seed.
inline std::vector<int> ShuffledOdd(int count, uint32_t seed) {
    std::vector<int> v(size_t(std::max(0, count)));
    std::iota(v.begin(), v.end(), 0);
    std::shuffle(v.begin(), v.end(), std::mt19937{seed});
    for (int& n : v) n = 2 * n + 1;
    return v;
}

// Runs open() and then insert(n) for each number in a child, each announced before it starts,
// until the kill (a random one after up to maxDelayUs); answers the numbers announced: the last
// one's insert was running or done.
inline std::vector<int> RunKilledInserts(const TInsertKill& kill, int64_t recordSize,
                                         const std::vector<int>& numbers,
                                         const std::function<void()>& open,
                                         const std::function<void(int)>& insert,
                                         std::mt19937& delays, int maxDelayUs) {
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        TInsertKillProbe::armed = kill;
        TInsertKillProbe::recordSize = recordSize;
        if (kill.chunk >= 0) detail::SetRecordMoveProbe(&TInsertKillProbe::Probe);
        open();
        for (const int n : numbers) {
            if (write(fds[1], &n, sizeof n) != sizeof n) _exit(2);
            insert(n);
        }
        _exit(0);
    }
    close(fds[1]);
    std::vector<int> announced;
    int n = 0;
    if (kill.chunk < 0) {
        if (read(fds[0], &n, sizeof n) == ssize_t(sizeof n)) announced.push_back(n);
        usleep(useconds_t(delays() % unsigned(maxDelayUs)));
        ::kill(pid, SIGKILL);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status));
    while (read(fds[0], &n, sizeof n) == ssize_t(sizeof n)) announced.push_back(n);
    close(fds[0]);
    return announced;
}

// The keys sorted before the last insert announced and after it.
inline std::pair<QStringList, QStringList> BeforeAndAfter(const QStringList& start,
                                                          const std::vector<int>& announced,
                                                          const std::function<QString(int)>& key) {
    QStringList before = start;
    for (size_t i = 0; i + 1 < announced.size(); ++i) before << key(announced[i]);
    before.sort();
    QStringList after = before;
    if (!announced.empty()) after << key(announced.back());
    after.sort();
    return {before, after};
}
