#pragma once
// Ours and a peer in turn within one benchmark: each round runs both once, the first of the two
// alternating from round to round. A round's ratio compares the two under the same machine
// load, which on a shared machine moves more between runs than the difference measured.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace inturn {

inline double Median(std::vector<double>& v) {
    if (v.empty()) return 0.0;
    std::nth_element(v.begin(), v.begin() + std::ptrdiff_t(v.size() / 2), v.end());
    return v[v.size() / 2];
}

// The nanoseconds run() takes.
template <typename Run>
double TimeNs(Run&& run) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    run();
    return std::chrono::duration<double, std::nano>(Clock::now() - start).count();
}

// One round per iteration of state; ours() and peer() each answer the nanoseconds of the part
// of their work that is measured (what they make ready for it is not). The counters: "ratio",
// the median of the rounds' ratios of ours to the peer's time, and "ours_<unit>" and
// "peer_<unit>", each side's median time of a round in nanoseconds divided by perUnit (the
// look-ups of a round, or 1e6 for milliseconds).
template <typename Ours, typename Peer>
void RunTimed(benchmark::State& state, Ours&& ours, Peer&& peer, double perUnit, const char* unit) {
    std::vector<double> oursTimes, peerTimes, ratios;
    for (auto _ : state) {
        double o, p;
        if (ratios.size() % 2 == 0) {
            o = ours();
            p = peer();
        } else {
            p = peer();
            o = ours();
        }
        oursTimes.push_back(o / perUnit);
        peerTimes.push_back(p / perUnit);
        ratios.push_back(o / p);
    }
    state.counters["ratio"] = Median(ratios);
    state.counters[std::string("ours_") + unit] = Median(oursTimes);
    state.counters[std::string("peer_") + unit] = Median(peerTimes);
}

// The same with the whole of ours() and peer() measured.
template <typename Ours, typename Peer>
void Run(benchmark::State& state, Ours&& ours, Peer&& peer, double perUnit, const char* unit) {
    RunTimed(
        state, [&] { return TimeNs(ours); }, [&] { return TimeNs(peer); }, perUnit, unit);
}

}  // namespace inturn
