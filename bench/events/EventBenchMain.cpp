// events_bench: the event buses' benchmarks and their comparisons with plain hand-offs,
// measured in one run (docs/performance.md).

#include "bench/RatioReport.h"

int main(int argc, char** argv) {
    return bench::RunWithComparisons(
        argc, argv,
        {
            {"EventConnLua pop + fill + send, one handler vs mutex + std::function call",
             "BM_EventConnLuaSend", "BM_MutexFunctionCall"},
            {"EventMgr post + drain to one listener vs mutex + deque hand-off",
             "BM_EventMgrPostAndDrain", "BM_MutexDequeHandoff"},
        });
}
