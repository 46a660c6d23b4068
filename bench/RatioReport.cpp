/*
 * Runs the selected benchmarks and then prints how pairs of them compare. RunWithComparisons hands
 * Google Benchmark a reporter that still prints the usual table but also keeps one Measured per
 * run name, always in nanoseconds. When the runs are over, PrintComparisons looks both names of
 * each pair up in that map, so it has to come after RunSpecifiedBenchmarks.
 */
#include "bench/RatioReport.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <optional>

namespace bench {
namespace {

struct Measured {
    double nanoseconds = 0;  // real time per iteration
    // Stays empty for a benchmark without an "allocs/msg" counter, and its line then leaves
    // allocations out.
    std::optional<double> allocationsPerMessage;
    bool median = false;
};

// The adjusted time is expressed in the run's own unit, so it is scaled back here; otherwise a
// benchmark reported in ms could not be divided by one in ns.
double Nanoseconds(const benchmark::BenchmarkReporter::Run& run) {
    const double t = run.GetAdjustedRealTime();
    switch (run.time_unit) {
        case benchmark::kSecond:
            return t * 1e9;
        case benchmark::kMillisecond:
            return t * 1e6;
        case benchmark::kMicrosecond:
            return t * 1e3;
        case benchmark::kNanosecond:
        default:
            return t;
    }
}

std::string TimeText(double ns) {
    char text[32];
    if (ns >= 1e6) {
        std::snprintf(text, sizeof text, "%.2f ms", ns / 1e6);
    } else if (ns >= 1e3) {
        std::snprintf(text, sizeof text, "%.2f us", ns / 1e3);
    } else {
        std::snprintf(text, sizeof text, "%.1f ns", ns);
    }
    return text;
}

// The console table as usual, and each benchmark's time kept by its run name: the median when
// the run has repetitions, else its one measurement.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Colour codes go out only to a terminal, so redirected output stays plain text.
    RatioReporter() : ConsoleReporter(::isatty(::fileno(stdout)) != 0 ? OO_Color : OO_None) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred) {
                continue;
            }
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            // Mean, deviation and other aggregates share the run name and would overwrite the
            // time.
            if (run.run_type == Run::RT_Aggregate && !median) {
                continue;
            }
            Measured& m = measured_[run.run_name.str()];
            // Once a median is stored, single repetitions no longer replace it; before that, the
            // latest repetition wins.
            if (m.median && !median) {
                continue;
            }
            m.nanoseconds = Nanoseconds(run);
            m.median = median;
            if (const auto found = run.counters.find("allocs/msg"); found != run.counters.end()) {
                m.allocationsPerMessage = found->second.value;
            }
        }
    }

    void PrintComparisons(const std::vector<Comparison>& comparisons) const {
        bool header = false;
        for (const Comparison& c : comparisons) {
            const auto subject = measured_.find(c.subject);
            const auto baseline = measured_.find(c.baseline);
            // A filter on the command line can leave either side unmeasured; such a pair is
            // skipped, as is a baseline of zero, which cannot be a divisor.
            if (subject == measured_.end() || baseline == measured_.end() ||
                baseline->second.nanoseconds <= 0) {
                continue;
            }
            if (!header) {
                std::printf(
                    "\nComparisons (same run; core time / baseline time per iteration, and the "
                    "core's rate as a share of the baseline's)\n");
                header = true;
            }
            // For example, 300 ns against 200 ns prints 1.50x and rate 0.67.
            const double ratio = subject->second.nanoseconds / baseline->second.nanoseconds;
            std::printf("%-64s %7.2fx  rate %.2f  (%s vs %s", c.what.c_str(), ratio, 1.0 / ratio,
                        TimeText(subject->second.nanoseconds).c_str(),
                        TimeText(baseline->second.nanoseconds).c_str());
            if (subject->second.allocationsPerMessage) {
                std::printf("; %.4g allocations per message",
                            *subject->second.allocationsPerMessage);
            }
            std::printf(")\n");
        }
        std::fflush(stdout);
    }

private:
    std::map<std::string, Measured> measured_;
};

}  // namespace

int RunWithComparisons(int argc, char** argv, const std::vector<Comparison>& comparisons) {
    benchmark::Initialize(&argc, argv);
    // Initialize has removed the flags it knows from argv, so whatever is left is a mistake and
    // nothing is run.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintComparisons(comparisons);
    benchmark::Shutdown();
    return 0;
}

}  // namespace bench
