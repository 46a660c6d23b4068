// Network transport benchmarks, send side (comparisons in docs/performance.md):
// - the build and send of a 2-KiB long frame with the key set (header, a mix of number and
//   text fields, length, XOR, check word, socket write, back to the pool), next to a raw
//   loopback write of the same number of bytes;
// - the send alone of a frame built before each timed section;
// - the check word and the body XOR in bytes per second.

#include <benchmark/benchmark.h>
#include <sys/socket.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bench/net/Loopback.h"
#include "foundation/Text.h"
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

// The fields of one record of the built frame: a number of each width and a text.
constexpr int32_t kRecordText = 48;
constexpr int32_t kRecordBytes = 4 + 2 + 8 + 4 + 1 + 2 + kRecordText;

// Builds a long frame of exactly `frameBytes` field by field, as game logic does: records of
// an int, a short, an int64, a float, a byte and a text, then one text filling the rest.
// `texts` holds the record's text and the filling texts by length (0 to kRecordBytes - 1).
void BuildFields(MsgPacket& packet, int32_t frameBytes,
                 const std::vector<clientcore::Text>& texts) {
    packet.PushBegin(kCategory, 5);
    int32_t left = frameBytes - MsgDef::s_new_msg_head_len;
    for (int32_t i = 0; left >= kRecordBytes; ++i, left -= kRecordBytes) {
        packet.PushInt(0x01020304 + i);
        packet.PushShort(static_cast<int16_t>(i));
        packet.PushInt64(0x0123456789ABCDEF + i);
        packet.PushFloat(0.5f * static_cast<float>(i));
        packet.PushByte(static_cast<uint8_t>(i));
        packet.PushString(texts[kRecordText]);
    }
    if (left >= 2) {
        packet.PushString(texts[static_cast<size_t>(left - 2)]);
    } else if (left == 1) {
        packet.PushByte(0xA5);
    }
}

std::vector<clientcore::Text> FieldTexts() {
    std::vector<clientcore::Text> texts;
    texts.reserve(kRecordBytes);
    for (int32_t n = 0; n < kRecordBytes; ++n) {
        texts.emplace_back(std::string(static_cast<size_t>(n), 'x'));
    }
    return texts;
}

// Build + send, both timed: a packet from the send pool, its fields pushed, SendMessage.
void BM_SendLongFrame(benchmark::State& state) {
    SinkClient client(/*encrypt=*/true, /*keyed=*/true);
    NetControl& connection = client.connection();
    const std::vector<clientcore::Text> texts = FieldTexts();
    auto buildAndSend = [&] {
        const std::shared_ptr<MsgPacket> packet =
            connection.pPacketMgr.GetMsgPacket(MsgDef::Default);
        BuildFields(*packet, kSendFrame, texts);
        packet->SendMessage();
    };
    for (int i = 0; i < 100; ++i) {
        buildAndSend();  // warm the pool
    }
    const auto sentBefore = connection.m_nSendDataAll.load();
    buildAndSend();
    if (connection.m_nSendDataAll.load() - sentBefore != kSendFrame) {
        state.SkipWithError("the built frame is not 2048 bytes long");
        return;
    }
    uint64_t allocations = 0;
    for (auto _ : state) {
        const uint64_t before = testing_support::AllocationCounter::ThisThread();
        const auto start = Clock::now();
        buildAndSend();
        const auto end = Clock::now();
        allocations += testing_support::AllocationCounter::ThisThread() - before;
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
    state.counters["allocs/msg"] = benchmark::Counter(static_cast<double>(allocations) /
                                                      static_cast<double>(state.iterations()));
    state.SetBytesProcessed(state.iterations() * kSendFrame);
}
BENCHMARK(BM_SendLongFrame)->UseManualTime();

// The send alone: the frame is built before each timed section.
void BM_SendBuiltLongFrame(benchmark::State& state) {
    SinkClient client(/*encrypt=*/true, /*keyed=*/true);
    NetControl& connection = client.connection();
    for (int i = 0; i < 100; ++i) {
        BuildLongFrame(connection, kSendFrame)->SendMessage();  // warm the pool
    }
    for (auto _ : state) {
        const std::shared_ptr<MsgPacket> packet = BuildLongFrame(connection, kSendFrame);
        const auto start = Clock::now();
        packet->SendMessage();
        const auto end = Clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
    state.SetBytesProcessed(state.iterations() * kSendFrame);
}
BENCHMARK(BM_SendBuiltLongFrame)->UseManualTime();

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

// The body XOR with a 13-to-16-byte key, per byte of the body.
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
// Frames of a 64-byte and a 1-KiB body, 2 KiB and the longest frame.
BENCHMARK(BM_BodyXor)
    ->Arg(MsgDef::s_new_msg_head_len + 64)
    ->Arg(MsgDef::s_new_msg_head_len + 1024)
    ->Arg(kSendFrame)
    ->Arg(32767)
    ->ArgName("bytes");

}  // namespace
}  // namespace bench
