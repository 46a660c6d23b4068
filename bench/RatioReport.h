#pragma once
// The benchmark programs report each of the core's figures next to a baseline measured in the
// same run, as a ratio: the usual table first, then one line per comparison whose two sides
// both ran (docs/performance.md records them).

#include <string>
#include <vector>

namespace bench {

struct Comparison {
    std::string what;      // the words of the line
    std::string subject;   // the core's benchmark, by its full run name
    std::string baseline;  // the baseline's, by its full run name
};

// Runs the benchmarks that the command line selects (the usual Google Benchmark flags), then
// prints the comparisons: subject time / baseline time per iteration, the two times, and the
// allocations per message of the subject where it counts them. Returns the exit status.
int RunWithComparisons(int argc, char** argv, const std::vector<Comparison>& comparisons);

}  // namespace bench
