// The received queue under pressure, against real loopback peers: a flood is held back by the
// queue's bounds (every frame arrives, in order, and memory stays bounded), a clear ends a
// receive thread that waits for room, the frames behind the key message are deciphered with the
// key it sets whatever the read boundaries, and connecting a working connection again replaces
// it cleanly.

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/os/TcpSocket.h"
#include "testing/PacketForwarder.h"
#include "testing/ProcessResources.h"
#include "tests/net/NetTestSupport.h"
#include "tools/testpeer/FrameCodec.h"
#include "tools/testpeer/PeerCipher.h"

namespace {

using namespace std::chrono_literals;
using net_test::WaitFor;
using testing_support::ProcessResources;

constexpr uint8_t kData = 9;  // the category of the test's own frames

// Resident memory of the process, in bytes.
size_t ResidentBytes() {
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    if (statm == nullptr) {
        return 0;
    }
    unsigned long size = 0;
    unsigned long resident = 0;
    const int read = std::fscanf(statm, "%lu %lu", &size, &resident);
    std::fclose(statm);
    return read == 2 ? resident * static_cast<size_t>(::sysconf(_SC_PAGESIZE)) : 0;
}

// A loopback server that accepts one connection and writes `frames` short frames of
// `frameBytes` bytes each, numbered from 0 in their body's first int32, as fast as the
// connection takes them. Frames are made as they go, so the writer holds one chunk at a time.
class Flood {
public:
    Flood(int frames, int frameBytes) {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listener_, 1) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            ADD_FAILURE() << "cannot listen";
        }
        port_ = ntohs(address.sin_port);
        writer_ = std::thread([this, frames, frameBytes] { Write(frames, frameBytes); });
    }
    ~Flood() {
        stop_ = true;
        writer_.join();
        ::close(listener_);
    }
    Flood(const Flood&) = delete;
    Flood& operator=(const Flood&) = delete;

    uint16_t port() const { return port_; }
    int written() const { return written_; }

private:
    void Write(int frames, int frameBytes) {
        pollfd p{listener_, POLLIN, 0};
        while (!stop_ && ::poll(&p, 1, 10) == 0) {
        }
        if (stop_) {
            return;
        }
        const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        // One frame made once, its number written in place: the writer allocates nothing per
        // frame, so what the process holds is the client's.
        const std::vector<uint8_t> frame = testpeer::EncodeFrame(
            {kData, 1, std::vector<uint8_t>(static_cast<size_t>(frameBytes) - 6, 0),
             testpeer::HeaderForm::Short},
            cipher_);
        constexpr size_t kChunk = size_t{64} * 1024;
        std::vector<uint8_t> chunk;
        chunk.reserve(kChunk + frame.size());
        int next = 0;
        while (!stop_ && next < frames) {
            chunk.clear();
            for (; next < frames && chunk.size() < kChunk; ++next) {
                const size_t at = chunk.size();
                chunk.insert(chunk.end(), frame.begin(), frame.end());
                std::memcpy(chunk.data() + at + 6, &next, sizeof next);
            }
            size_t sent = 0;
            while (!stop_ && sent < chunk.size()) {
                pollfd out{fd, POLLOUT, 0};
                if (::poll(&out, 1, 10) <= 0) {
                    continue;  // the client's window is shut: it holds the flood back
                }
                const ssize_t n = ::send(fd, chunk.data() + sent, chunk.size() - sent,
                                         MSG_NOSIGNAL | MSG_DONTWAIT);
                if (n < 0 && errno != EAGAIN) {
                    stop_ = true;
                }
                sent += n > 0 ? static_cast<size_t>(n) : 0;
            }
            written_ = next;
        }
        ::close(fd);
    }

    testpeer::PeerCipher cipher_;
    int listener_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> written_{0};
    std::thread writer_;
};

class ReceiveQueueTest : public net_test::NetTest {
protected:
    // The platform's worker thread is made with the first socket: not a leak of a case.
    ReceiveQueueTest() { platform::TcpSocket::Create(platform::AddressFamily::IPv4).reset(); }
    ~ReceiveQueueTest() override { net->local.ClearConnect(); }

    void ConnectTo(uint16_t port) {
        net->local.StartConnect("127.0.0.1", port);
        ASSERT_TRUE(WaitFor([&] { return net->local.isNetWorking(); }));
    }

    std::vector<int32_t> received;
    net_test::PacketForwarder forwarder{
        {kData}, [this](NetServerType, const std::shared_ptr<MsgPacket>& packet) {
            received.push_back(packet->PopInt());
        }};
};

// A server that sends faster than the main thread drains: the queue stays within its bound, the
// receive pool within what the bound needs, resident memory flat, and every frame arrives in
// order. The main thread steps slowly on purpose.
TEST_F(ReceiveQueueTest, AFloodIsHeldBackAndLosesNothing) {
    constexpr int kFrames = 65536;
    constexpr int kFrameBytes = 1024;  // 64 MiB in all
    Flood flood(kFrames, kFrameBytes);
    const size_t residentBefore = ResidentBytes();
    ConnectTo(flood.port());

    NetControl& c = net->local;
    int32_t mostQueued = 0;
    size_t mostResident = residentBefore;
    ASSERT_TRUE(WaitFor(
        [&] {
            std::this_thread::sleep_for(5ms);
            mostQueued = std::max(mostQueued, c.QueuedCount());
            mostResident = std::max(mostResident, ResidentBytes());
            Frame();
            return received.size() >= static_cast<size_t>(kFrames);
        },
        120s));

    EXPECT_LE(mostQueued, NetControl::kDefaultMaxQueuedFrames);
    EXPECT_LE(c.pSendPacketMgr.Count(), NetControl::kDefaultMaxQueuedFrames + 2);
    EXPECT_LT(mostResident - residentBefore, size_t{48} << 20) << "64 MiB were sent";
    ASSERT_EQ(received.size(), static_cast<size_t>(kFrames));
    for (int32_t i = 0; i < kFrames; ++i) {
        ASSERT_EQ(received[static_cast<size_t>(i)], i);
    }
    EXPECT_FALSE(ConsoleHas("error!!!!!!!!!!bufferIndex >= 65535", platform::LogLevel::Error));
}

// Each bound holds on its own, the byte bound included, and a clear ends a receive thread
// that waits for room at once.
TEST_F(ReceiveQueueTest, EachBoundHoldsAndAClearEndsTheWaitAtOnce) {
    struct Case {
        int32_t maxFrames;
        int64_t maxBytes;
        int32_t queued;
    };
    const ProcessResources before;
    for (const Case& bound : {Case{1000000, 10000, 100}, Case{10, int64_t{1} << 30, 10}}) {
        SCOPED_TRACE(std::to_string(bound.maxFrames) + " frames, " +
                     std::to_string(bound.maxBytes) + " bytes");
        Flood flood(100000, 100);
        NetControl& c = net->local;
        c.maxQueuedFrames = bound.maxFrames;
        c.maxQueuedBytes = bound.maxBytes;
        ConnectTo(flood.port());
        ASSERT_TRUE(WaitFor([&] { return c.QueuedCount() == bound.queued; }));
        std::this_thread::sleep_for(20ms);
        EXPECT_EQ(c.QueuedCount(), bound.queued);
        EXPECT_LT(flood.written(), 100000) << "the flood is held back";

        const auto start = std::chrono::steady_clock::now();
        c.ClearConnect();
        EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
        EXPECT_EQ(c.QueuedCount(), 0);
    }
    net->local.maxQueuedFrames = NetControl::kDefaultMaxQueuedFrames;
    net->local.maxQueuedBytes = NetControl::kDefaultMaxQueuedBytes;
    EXPECT_TRUE(WaitFor([&] {
        const ProcessResources now;
        return now.descriptors == before.descriptors && now.threads == before.threads;
    }));
}

// The key message and enciphered frames behind it in one write, and the same stream cut at
// every byte around the key message's end (the client has read the first part before the
// second is written): every frame behind the key message is read with that key.
TEST_F(ReceiveQueueTest, FramesBehindTheKeyMessageAreDecipheredWithItsKey) {
    constexpr int32_t kKeyId = 7;
    testpeer::PeerCipher plain;
    testpeer::PeerCipher keyed;
    ASSERT_TRUE(keyed.CreateKey(kKeyId));
    testpeer::Frame confirm{1, 112, {}, testpeer::HeaderForm::Long};
    testpeer::AppendInt32(confirm.body, 2);
    testpeer::AppendInt32(confirm.body, kKeyId);
    std::vector<uint8_t> stream = testpeer::EncodeFrame(confirm, plain);
    const size_t keyEnd = stream.size();
    constexpr int kFrames = 50;
    for (int32_t i = 0; i < kFrames; ++i) {
        testpeer::Frame frame{kData, 2, {}, testpeer::HeaderForm::Long};
        testpeer::AppendInt32(frame.body, i);
        const auto bytes = testpeer::EncodeFrame(frame, keyed);
        stream.insert(stream.end(), bytes.begin(), bytes.end());
    }

    testpeer::PeerOptions options;
    options.lifetime = 120s;
    testpeer::TestPeer peer(options);
    peer.Start();
    std::vector<size_t> cuts = {stream.size()};  // one write
    for (size_t cut = keyEnd - 3; cut <= keyEnd + 20; ++cut) {
        cuts.push_back(cut);
    }
    for (const size_t cut : cuts) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        received.clear();
        const int clients = peer.Counters().clientsAccepted;
        net->local.ClearConnect();
        const int32_t receivedBefore = net->local.m_nGetDataAll;  // counts across connections
        ConnectTo(peer.port());
        ASSERT_TRUE(peer.WaitForClients(clients + 1, 10s));
        peer.SendRaw({stream.begin(), stream.begin() + static_cast<ptrdiff_t>(cut)});
        ASSERT_TRUE(WaitFor([&] {
            return net->local.m_nGetDataAll - receivedBefore == static_cast<int32_t>(cut);
        }));
        peer.SendRaw({stream.begin() + static_cast<ptrdiff_t>(cut), stream.end()});
        ASSERT_TRUE(WaitFor([&] {
            Frame();
            return received.size() >= kFrames;
        }));
        std::vector<int32_t> expected(kFrames);
        for (int32_t i = 0; i < kFrames; ++i) {
            expected[static_cast<size_t>(i)] = i;
        }
        EXPECT_EQ(received, expected);
    }
}

// Connecting a working connection again ends its socket and receive thread first: the new
// connection receives, and descriptors and threads come back to their counts.
TEST_F(ReceiveQueueTest, ReconnectingAWorkingConnectionReplacesIt) {
    testpeer::PeerOptions options;
    options.lifetime = 120s;
    testpeer::TestPeer peer(options);
    peer.Start();
    const ProcessResources before;
    ConnectTo(peer.port());
    ASSERT_TRUE(peer.WaitForClients(1, 10s));
    for (int round = 0; round < 3; ++round) {
        net->ReConnect();
        ASSERT_TRUE(WaitFor([&] { return net->local.isNetWorking(); }));
        ASSERT_TRUE(peer.WaitForClients(round + 2, 10s));
        ASSERT_TRUE(peer.WaitUntil([&](const auto& c) { return c.clientsEnded == round + 1; }, 10s))
            << "the old socket was closed";
        received.clear();
        testpeer::Frame frame{kData, 3, {}, testpeer::HeaderForm::Short};
        testpeer::AppendInt32(frame.body, round);
        peer.SendFrame(frame);
        ASSERT_TRUE(WaitFor([&] {
            Frame();
            return !received.empty();
        }));
        EXPECT_EQ(received, std::vector<int32_t>{round});
    }
    net->local.ClearConnect();
    EXPECT_TRUE(WaitFor([&] {
        const ProcessResources now;
        return now.descriptors == before.descriptors && now.threads == before.threads;
    }));
}

}  // namespace
