// net_bench: the network transport's benchmarks and their comparisons with the raw loopback
// baselines, measured in one run (docs/performance.md).

#include "bench/RatioReport.h"

// The names must match the library's full run names exactly, or the pair is silently left out:
// ArgName and Arg add "/frame:64", UseRealTime adds "/real_time" and UseManualTime adds
// "/manual_time". Changing one of those on a benchmark means changing its string here. In each
// pair the subject comes before the baseline it is divided by.
int main(int argc, char** argv) {
    return bench::RunWithComparisons(
        argc, argv,
        {
            {"receive->split->decipher->queue->dispatch, 64-byte long frames vs raw read",
             "BM_ReceiveAndDispatch/frame:64/real_time", "BM_RawRead/frame:64/real_time"},
            {"receive->split->decipher->queue->dispatch, 1-KiB long frames vs raw read",
             "BM_ReceiveAndDispatch/frame:1024/real_time", "BM_RawRead/frame:1024/real_time"},
            {"streaming receive->dispatch, 64-byte long frames vs raw read",
             "BM_StreamReceiveAndDispatch/frame:64/real_time",
             "BM_StreamRawRead/frame:64/real_time"},
            {"streaming receive->dispatch, 1-KiB long frames vs raw read",
             "BM_StreamReceiveAndDispatch/frame:1024/real_time",
             "BM_StreamRawRead/frame:1024/real_time"},
            {"build (fields pushed) + send of a 2-KiB long frame vs raw write",
             "BM_SendLongFrame/manual_time", "BM_RawWrite/manual_time"},
        });
}
