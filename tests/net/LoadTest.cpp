// The load run with a count small enough for the suite (the million-frame run is bench/net_load;
// figures in docs/performance.md): frames each way through the test peer with the key set, in
// mixed sizes up to the largest frame, none lost, none reordered, none changed, every check
// word valid at the peer; once warm, the client's main thread allocates nothing per frame and
// the pools stop growing.

#include <gtest/gtest.h>

#include "testing/LoadRun.h"
#include "tests/net/NetTestSupport.h"

namespace {

constexpr int64_t kFrames = 10'000;
// Resident memory may move by this much once warm (the allocator's own slack).
constexpr size_t kFlatBytes = size_t{4} * 1024 * 1024;

TEST(LoadTest, FramesEachWayArriveWholeAndInOrderAndMemoryStaysFlat) {
    const testing_support::ConsoleCapture console;
    net_load::LoadOptions options;
    options.frames = kFrames;
    options.keyFile = net_test::SampleKeys();
    options.warmFraction = 0.3;  // past the first 1-MiB window each way
    const net_load::LoadReport report = net_load::RunLoad(options);
    SCOPED_TRACE(net_load::Describe(report));

    EXPECT_TRUE(report.problems.empty());
    EXPECT_EQ(report.verifiedAtPeer, kFrames);
    EXPECT_EQ(report.handledByClient, kFrames);
    EXPECT_EQ(report.checkWordMismatches, 0);
    EXPECT_EQ(report.outOfOrder, 0);
    EXPECT_EQ(report.badBodies, 0);
    EXPECT_EQ(report.largestFrame, 32767);

    // Warm: the send pool holds what the run needs, and the client's main thread allocates
    // nothing per frame for the transport (sends, drain and dispatch) beyond the engine's own
    // per-frame work.
    EXPECT_EQ(report.end.sendPoolPackets, report.warm.sendPoolPackets);
    EXPECT_EQ(report.TransportAllocationsPerFrame(), 0.0);
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    // The sanitizers hold freed memory back, so the resident size says something only without.
    EXPECT_LT(report.end.residentBytes, report.warm.residentBytes + kFlatBytes);
#endif
}

}  // namespace
