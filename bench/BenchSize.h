#pragma once
// Under ctest every benchmark runs once at a small size (KARVELL_BENCH_SMOKE set): enough to show
// that it still runs to its end under the sanitizers. The figures come from bench/run.
#include <cstdlib>

namespace benchsize {

inline bool Smoke() {
    static const bool on = std::getenv("KARVELL_BENCH_SMOKE") != nullptr;
    return on;
}

// A count of rows, records or entities: `full` when measuring, `smoke` in the smoke run.
inline int Size(int full, int smoke) { return Smoke() ? smoke : full; }

// An iteration count or a minimum time that the benchmark fixes itself; the smoke run does one.
inline int Iterations(int n) { return Smoke() ? 1 : n; }
inline double Seconds(double t) { return Smoke() ? 1e-9 : t; }

}  // namespace benchsize
