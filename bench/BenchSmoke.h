#pragma once

#include <cstdlib>

// The test run starts every benchmark once, briefly, to show that each runs
// to its end (CORVALTO_BENCH_SMOKE set, see bench/CMakeLists.txt): one
// repetition each, and the largest inputs cut down. Figures come from runs
// without it.
namespace bench {

inline bool smoke()
{
    static const bool on = std::getenv("CORVALTO_BENCH_SMOKE") != nullptr;
    return on;
}

inline int repetitions(int full)
{
    return smoke() ? 1 : full;
}

// `full` for a measurement, `brief` for the test run's pass.
inline int sized(int full, int brief)
{
    return smoke() ? brief : full;
}

} // namespace bench
