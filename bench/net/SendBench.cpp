// Network transport benchmarks, send side (comparisons in docs/performance.md):
// - the send of a 2-KiB long frame with the key set (length, XOR, check word, socket write,
//   back to the pool), next to a raw loopback write of the same number of bytes;
// - the check word and the body XOR in bytes per second.
// Only the send itself is timed: the frame is built before each timed section.

#include <benchmark/benchmark.h>
#include <sys/socket.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "bench/net/Loopback.h"
#include "net/MsgDef.h"
#include "net/MsgPacket.h"
#include "testing/AllocationCounter.h"

namespace bench {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int32_t kSendFrame = 2048;

// A long frame of `frameBytes` in a packet of the send pool, ready for SendMessage.
std::shared_ptr<MsgPacket> BuildLongFrame(NetControl& connection, int32_t frameBytes) {
    std::shared_ptr<MsgPacket> packet = connection.pPacketMgr.GetMsgPacket(MsgDef::Default);
    packet->PushBegin(kCategory, 4);
    int32_t left = frameBytes - MsgDef::s_new_msg_head_len;
    for (int64_t word = 0x0123456789ABCDEF; left >= 8; left -= 8, word += 0x1111) {
        packet->PushInt64(word);
    }
    for (; left > 0; --left) {
        packet->PushByte(0xA5);
    }
    return packet;
}

void BM_SendLongFrame(benchmark::State& state) {
    SinkClient client(/*encrypt=*/true, /*keyed=*/true);
    NetControl& connection = client.connection();
    for (int i = 0; i < 100; ++i) {
        BuildLongFrame(connection, kSendFrame)->SendMessage();  // warm the pool
    }
    uint64_t allocations = 0;
    for (auto _ : state) {
        const std::shared_ptr<MsgPacket> packet = BuildLongFrame(connection, kSendFrame);
        const uint64_t before = testing_support::AllocationCounter::ThisThread();
        const auto start = Clock::now();
        packet->SendMessage();
        const auto end = Clock::now();
        allocations += testing_support::AllocationCounter::ThisThread() - before;
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
    state.counters["allocs/msg"] = benchmark::Counter(static_cast<double>(allocations) /
                                                      static_cast<double>(state.iterations()));
    state.SetBytesProcessed(state.iterations() * kSendFrame);
}
BENCHMARK(BM_SendLongFrame)->UseManualTime();

void BM_RawWrite(benchmark::State& state) {
    LoopbackServer sink;
    sink.SetSink();
    const RawSocket socket(sink);
    const std::vector<uint8_t> bytes(kSendFrame, 0xA5);
    for (auto _ : state) {
        const auto start = Clock::now();
        size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n =
                ::send(socket.fd(), bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (n <= 0) {
                state.SkipWithError("the raw write failed");
                return;
            }
            done += static_cast<size_t>(n);
        }
        const auto end = Clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
    state.SetBytesProcessed(state.iterations() * kSendFrame);
}
BENCHMARK(BM_RawWrite)->UseManualTime();

// The check word of a long frame (CRC of the header, CRC of the body, merged), per byte.
void BM_CheckWord(benchmark::State& state) {
    SinkClient client(/*encrypt=*/true, /*keyed=*/false);
    const auto frameBytes = static_cast<int32_t>(state.range(0));
    const std::shared_ptr<MsgPacket> packet = BuildLongFrame(client.connection(), frameBytes);
    packet->UpdateLen();
    for (auto _ : state) {
        packet->CRCMsg();
        benchmark::DoNotOptimize(packet->Bytes().data());
    }
    state.SetBytesProcessed(state.iterations() * frameBytes);
}
BENCHMARK(BM_CheckWord)->Arg(kSendFrame)->Arg(32767)->ArgName("bytes");

// The body XOR with a 13-to-16-byte key, per byte.
void BM_BodyXor(benchmark::State& state) {
    SinkClient client(/*encrypt=*/true, /*keyed=*/true);
    const auto frameBytes = static_cast<int32_t>(state.range(0));
    const std::shared_ptr<MsgPacket> packet = BuildLongFrame(client.connection(), frameBytes);
    packet->UpdateLen();
    for (auto _ : state) {
        packet->EncryptMsg();
        benchmark::DoNotOptimize(packet->Bytes().data());
    }
    state.SetBytesProcessed(state.iterations() * (frameBytes - MsgDef::s_new_msg_head_len));
}
BENCHMARK(BM_BodyXor)->Arg(kSendFrame)->Arg(32767)->ArgName("bytes");

}  // namespace
}  // namespace bench
