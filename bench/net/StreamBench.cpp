// Streaming receive benchmarks (comparisons in docs/performance.md): a loopback writer sends the
// same stream of enciphered long frames without pause, 64 KiB per write, while the client runs
// as it does in a game: the connection's receive thread reads, splits, deciphers and queues,
// and the main thread calls the connection's per-frame service in a loop, which dispatches each
// frame to one category handler that reads a field. The figure is frame bytes dispatched per
// second. The baseline reads the same stream from a plain blocking socket, 64 KiB per read.
// Neither side waits for anything but the bytes.

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "bench/MeasuredRounds.h"
#include "bench/net/Loopback.h"
#include "net/MsgPacket.h"
#include "net/NetManager.h"
#include "testing/PacketForwarder.h"

namespace bench {
namespace {

constexpr size_t kWriteBytes = size_t{64} * 1024;
constexpr size_t kReadBytes = size_t{64} * 1024;
// Bytes of frames each timed round takes in: whole frames of either size.
constexpr size_t kRoundBytes = size_t{1024} * 1024;
// The stream the writer repeats: whole frames, several writes long.
constexpr size_t kStreamBytes = size_t{256} * 1024;
constexpr int kSteadyRounds = 64;
constexpr int kMostWarmRounds = 1024;
// Packets the main thread holds beyond the queue's bound: at most a split's run (64 KiB of the
// smallest frames) and the packets the drain gives back together.
constexpr int kFramesInHand = 1024 + 32;

std::vector<uint8_t> Stream(size_t frameBytes) {
    return EncipheredBatch(frameBytes, static_cast<int>(kStreamBytes / frameBytes));
}

void ReportStream(benchmark::State& state, size_t frameBytes) {
    const auto framesPerRound = static_cast<int64_t>(kRoundBytes / frameBytes);
    const auto frames = static_cast<double>(state.iterations() * framesPerRound);
    state.counters["frames/s"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kRoundBytes));
}

void BM_StreamReceiveAndDispatch(benchmark::State& state) {
    const auto frameBytes = static_cast<size_t>(state.range(0));
    const auto framesPerRound = static_cast<int64_t>(kRoundBytes / frameBytes);
    LoopbackServer source;
    BenchClient client(source);
    NetControl& connection = client.net->local;
    connection.pCSE.createKey(kKeyId);
    int64_t handled = 0;
    const net_test::PacketForwarder forwarder(
        {kCategory}, [&handled](NetServerType, const std::shared_ptr<MsgPacket>& packet) {
            benchmark::DoNotOptimize(packet->PopInt());
            ++handled;
        });
    auto round = [&] {
        const int64_t target = handled + framesPerRound;
        while (handled < target) {
            // The connection's per-frame service alone: the engine's own frame work is not the
            // transport's. No game time passes: no ping, no pong time-out.
            connection.Update();
        }
    };
    // Warm: the receive pool first holds as many packets as can be lent at once (the queue's
    // bound, the drain's run and the packets it gives back together), as a long session leaves
    // it; then rounds run until kSteadyRounds in a row have allocated nothing on any thread (the
    // queue's and the runs' storage has grown to what the stream needs). The allocations
    // counted (every thread's: the receive thread splits and queues) are then the steady
    // state's.
    MsgSendPacketMgr& pool = connection.pSendPacketMgr;
    {
        constexpr int kPackets = NetControl::kDefaultMaxQueuedFrames + kFramesInHand;
        std::vector<std::shared_ptr<MsgPacket>> lent;
        lent.reserve(kPackets);
        for (int i = 0; i < kPackets; ++i) {
            lent.push_back(pool.GetMsgPacket(static_cast<int32_t>(frameBytes)));
        }
        for (const auto& packet : lent) {
            pool.PopMsgPacket(packet);
        }
    }
    source.Stream(Stream(frameBytes), kWriteBytes);
    for (int i = 0, steady = 0; i < kMostWarmRounds && steady < kSteadyRounds; ++i) {
        const size_t before = testing_support::AllocationCounter::AllThreads();
        round();
        steady = testing_support::AllocationCounter::AllThreads() == before ? steady + 1 : 0;
    }
    RunMeasuredRounds(state, 0, framesPerRound, Allocations::AllThreads, round);
    ReportStream(state, frameBytes);
    state.counters["pool"] = connection.pSendPacketMgr.Count();
}
BENCHMARK(BM_StreamReceiveAndDispatch)->Arg(64)->Arg(1024)->ArgName("frame")->UseRealTime();

void BM_StreamRawRead(benchmark::State& state) {
    const auto frameBytes = static_cast<size_t>(state.range(0));
    LoopbackServer source;
    const RawSocket socket(source);
    source.Stream(Stream(frameBytes), kWriteBytes);
    std::vector<uint8_t> buffer(kReadBytes);
    size_t surplus = 0;
    auto round = [&] {
        if (!ReceiveExactly(socket.fd(), buffer, kRoundBytes, surplus)) {
            state.SkipWithError("the raw read failed");
        }
    };
    RunMeasuredRounds(state, 16, static_cast<int64_t>(kRoundBytes / frameBytes),
                      Allocations::AllThreads, round);
    ReportStream(state, frameBytes);
}
BENCHMARK(BM_StreamRawRead)->Arg(64)->Arg(1024)->ArgName("frame")->UseRealTime();

}  // namespace
}  // namespace bench
