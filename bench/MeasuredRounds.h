#pragma once
// The loop most benchmarks here share: a few untimed rounds first (they warm the pools and
// queues under test), then one round per iteration, and the heap allocations counted across
// the timed rounds reported per message as "allocs/msg".

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>

#include "testing/AllocationCounter.h"

namespace bench {

// Which allocations count: the measuring thread's, or every thread's (where the work under
// test runs on another thread too).
enum class Allocations { ThisThread, AllThreads };

template <class Round>
void RunMeasuredRounds(benchmark::State& state, int warmRounds, int64_t messagesPerRound,
                       Allocations which, Round&& round) {
    const auto count = which == Allocations::ThisThread
                           ? &testing_support::AllocationCounter::ThisThread
                           : &testing_support::AllocationCounter::AllThreads;
    for (int i = 0; i < warmRounds; ++i) {
        round();
    }
    // Counted from inside the timed loop: the benchmark library's own allocations as the loop
    // starts and ends are not the rounds'.
    size_t before = 0;
    size_t after = 0;
    bool first = true;
    for (auto _ : state) {
        if (first) {
            before = count();
            first = false;
        }
        round();
        after = count();
    }
    state.counters["allocs/msg"] =
        benchmark::Counter(static_cast<double>(after - before) /
                           static_cast<double>(state.iterations() * messagesPerRound));
}

}  // namespace bench
