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
    const size_t before = count();
    for (auto _ : state) {
        round();
    }
    state.counters["allocs/msg"] =
        benchmark::Counter(static_cast<double>(count() - before) /
                           static_cast<double>(state.iterations() * messagesPerRound));
}

}  // namespace bench
