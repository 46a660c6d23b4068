// Network transport benchmarks, receive side and build + send (comparisons in
// docs/performance.md):
// - frames per second through receive -> split -> decipher -> queue -> dispatch on loopback,
//   for 64-byte and 1-KiB long frames, next to a raw read of the same bytes;
// - allocations per message on warm pools for build + send, and for receive + dispatch;
// - the cost of CRCMsg + EncryptMsg per KiB.

#include <benchmark/benchmark.h>
#include <sys/socket.h>

#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "bench/MeasuredRounds.h"
#include "bench/net/Loopback.h"
#include "net/MsgPacket.h"
#include "net/NetManager.h"
#include "net/NetWorkUtils.h"
#include "testing/PacketForwarder.h"

namespace bench {
namespace {

void BM_BuildAndSend(benchmark::State& state) {
    const SinkClient client(/*encrypt=*/state.range(0) != 0, /*keyed=*/true);
    const int32_t id = NetWorkUtils::LuaMakeId(kCategory, 1);
    auto build = [&] {
        NetWorkUtils::CreateLocalMsg(id);
        NetWorkUtils::Push_int32(123456);
        NetWorkUtils::Push_int64(-5);
        NetWorkUtils::Push_int16(7);
        NetWorkUtils::Push_uint16(8);
        NetWorkUtils::SendMsg();
    };
    RunMeasuredRounds(state, 100, 1, Allocations::ThisThread, build);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BuildAndSend)->Arg(0)->Arg(1)->ArgName("long");

constexpr int kBatchFrames = 256;

void BM_ReceiveAndDispatch(benchmark::State& state) {
    const auto frameBytes = static_cast<size_t>(state.range(0));
    const std::vector<uint8_t> batch = EncipheredBatch(frameBytes, kBatchFrames);
    LoopbackServer source;
    BenchClient client(source);
    client.net->local.pCSE.createKey(kKeyId);
    int64_t handled = 0;
    const net_test::PacketForwarder forwarder(
        {kCategory}, [&handled](NetServerType, const std::shared_ptr<MsgPacket>& packet) {
            benchmark::DoNotOptimize(packet->PopInt());
            ++handled;
        });
    NetControl& connection = client.net->local;
    auto round = [&] {
        const int64_t target = handled + kBatchFrames;
        source.Send(&batch);
        // The main thread dispatches whatever the receive thread has queued, and yields while
        // nothing is (a main thread that spun on Update would measure its own polling,
        // contending for the queue's lock with every frame queued).
        while (handled < target) {
            if (connection.QueuedCount() == 0) {
                std::this_thread::yield();
                continue;
            }
            // The connection's per-frame service alone: the engine's own frame work is not
            // the transport's. No game time passes: no ping, no pong time-out.
            connection.Update();
        }
    };
    // Allocations on every thread: the receive thread splits and queues.
    RunMeasuredRounds(state, 4, kBatchFrames, Allocations::AllThreads, round);
    state.counters["frames/s"] = benchmark::Counter(
        static_cast<double>(state.iterations() * kBatchFrames), benchmark::Counter::kIsRate);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(batch.size()));
}
BENCHMARK(BM_ReceiveAndDispatch)->Arg(64)->Arg(1024)->ArgName("frame")->UseRealTime();

void BM_RawRead(benchmark::State& state) {
    const auto frameBytes = static_cast<size_t>(state.range(0));
    const std::vector<uint8_t> batch = EncipheredBatch(frameBytes, kBatchFrames);
    LoopbackServer source;
    const RawSocket socket(source);
    std::vector<uint8_t> buffer(65535);
    auto round = [&] {
        source.Send(&batch);
        size_t got = 0;
        while (got < batch.size()) {
            const ssize_t n = ::recv(socket.fd(), buffer.data(), buffer.size(), 0);
            if (n <= 0) {
                state.SkipWithError("the raw read failed");
                return;
            }
            got += static_cast<size_t>(n);
        }
    };
    round();
    for (auto _ : state) {
        round();
    }
    state.counters["frames/s"] = benchmark::Counter(
        static_cast<double>(state.iterations() * kBatchFrames), benchmark::Counter::kIsRate);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(batch.size()));
}
BENCHMARK(BM_RawRead)->Arg(64)->Arg(1024)->ArgName("frame")->UseRealTime();

void BM_CrcAndEncryptPerKiB(benchmark::State& state) {
    const SinkClient client(/*encrypt=*/true, /*keyed=*/true);
    MsgPacket packet(0, 2048);
    packet.PushBegin(kCategory, 3);
    for (int i = 0; i < 1024; ++i) {
        packet.PushByte(static_cast<uint8_t>(i));
    }
    packet.UpdateLen();
    for (auto _ : state) {
        packet.EncryptMsg();
        packet.CRCMsg();
        benchmark::DoNotOptimize(packet.Bytes().data());
    }
    state.SetBytesProcessed(state.iterations() * 1024);
}
BENCHMARK(BM_CrcAndEncryptPerKiB);

}  // namespace
}  // namespace bench
