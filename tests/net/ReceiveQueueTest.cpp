// The received queue under pressure, against real loopback peers: a flood is held back by the
// queue's bounds (every frame arrives, in order, and memory stays bounded), each bound holds as
// it is set at the time of the split and counts frames by their length, a clear ends a receive
// thread that waits for room, the frames behind the key message are deciphered with the key it
// sets whatever the read boundaries, every frame read reaches the queue after the socket went
// bad, a queueing that fails leaves the counts with the queue, a reader that holds a frame the
// queue has no room for sleeps until it fits, and connecting a working connection again
// replaces it cleanly.

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/os/TcpSocket.h"
#include "testing/AllocationCounter.h"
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

// Processor seconds the process has spent so far, on all of its threads.
double ProcessCpuSeconds() {
    timespec spent{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &spent);
    return static_cast<double>(spent.tv_sec) + static_cast<double>(spent.tv_nsec) * 1e-9;
}

// A short frame of `frameBytes` bytes numbered `number` in its body's first int32.
std::vector<uint8_t> NumberedFrame(int32_t number, int frameBytes) {
    std::vector<uint8_t> body(static_cast<size_t>(frameBytes) - 6, 0);
    std::memcpy(body.data(), &number, sizeof number);
    return testpeer::EncodeFrame({kData, 1, std::move(body), testpeer::HeaderForm::Short},
                                 testpeer::PeerCipher());
}

// A loopback listening socket for one connection.
class Listener {
public:
    Listener() {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(fd_, 1) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            ADD_FAILURE() << "cannot listen";
        }
        port_ = ntohs(address.sin_port);
    }
    ~Listener() { ::close(fd_); }
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    uint16_t port() const { return port_; }
    // The connection, once the client has made it; -1 when `stop` turns true first.
    int Accept(const std::atomic<bool>& stop) const {
        pollfd p{fd_, POLLIN, 0};
        while (!stop && ::poll(&p, 1, 10) == 0) {
        }
        return stop ? -1 : ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    }

private:
    int fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    uint16_t port_ = 0;
};

// A server that writes what the test tells it to, when it tells it to, from the test's thread.
class ScriptedServer {
public:
    ~ScriptedServer() { Close(); }
    uint16_t port() const { return listener_.port(); }
    void Accept() {
        const std::atomic<bool> never{false};
        fd_ = listener_.Accept(never);
    }
    // Writes every byte, in one write where the socket takes them at once.
    void Write(const std::vector<uint8_t>& bytes) {
        for (size_t sent = 0; sent < bytes.size();) {
            const ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            ASSERT_GT(n, 0) << "the client went away";
            sent += static_cast<size_t>(n);
        }
    }
    void Close() {
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }

private:
    Listener listener_;
    int fd_ = -1;
};

// A loopback server that accepts one connection and writes `frames` short frames of
// `frameBytes` bytes each, numbered from 0 in their body's first int32, as fast as the
// connection takes them. Frames are made as they go, so the writer holds one chunk at a time.
class Flood {
public:
    Flood(int frames, int frameBytes) {
        writer_ = std::thread([this, frames, frameBytes] { Write(frames, frameBytes); });
    }
    ~Flood() {
        stop_ = true;
        writer_.join();
    }
    Flood(const Flood&) = delete;
    Flood& operator=(const Flood&) = delete;

    uint16_t port() const { return listener_.port(); }
    int written() const { return written_; }

private:
    void Write(int frames, int frameBytes) {
        const int fd = listener_.Accept(stop_);
        if (fd < 0) {
            return;
        }
        // One frame made once, its number written in place: the writer allocates nothing per
        // frame, so what the process holds is the client's.
        const std::vector<uint8_t> frame = NumberedFrame(0, frameBytes);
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

    Listener listener_;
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

    // Frames until every one of `frames` has been received, or the time runs out. Frames of a
    // millisecond, so that no ping or time-out of the connection comes into it.
    bool FrameUntilReceived(size_t frames, std::chrono::milliseconds timeout = 10s) {
        return WaitFor(
            [&] {
                Frame(0.001);
                return received.size() >= frames;
            },
            timeout);
    }
    // Whether the frames received are those numbered 0 to count - 1, in order.
    testing::AssertionResult ReceivedInOrder(size_t count) const {
        if (received.size() != count) {
            return testing::AssertionFailure() << received.size() << " received, not " << count;
        }
        for (size_t i = 0; i < count; ++i) {
            if (received[i] != static_cast<int32_t>(i)) {
                return testing::AssertionFailure() << "frame " << received[i] << " at " << i;
            }
        }
        return testing::AssertionSuccess();
    }

    std::vector<int32_t> received;
    // Runs on the main thread as each frame is handled.
    std::function<void()> onReceive;
    net_test::PacketForwarder forwarder{
        {kData}, [this](NetServerType, const std::shared_ptr<MsgPacket>& packet) {
            received.push_back(packet->PopInt());
            if (onReceive) {
                onReceive();
            }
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
// that waits for room at once. The byte bound counts each frame's length, also when the frame
// lands in a larger packet that the pool kept from earlier traffic.
TEST_F(ReceiveQueueTest, EachBoundHoldsAndAClearEndsTheWaitAtOnce) {
    struct Case {
        int32_t maxFrames;
        int64_t maxBytes;
        int32_t queued;
        int32_t keptPacket;  // a free packet of this size in the receive pool first, if not 0
    };
    const ProcessResources before;
    for (const Case& bound :
         {Case{1000000, 10000, 100, 30000}, Case{10, int64_t{1} << 30, 10, 0}}) {
        SCOPED_TRACE(std::to_string(bound.maxFrames) + " frames, " +
                     std::to_string(bound.maxBytes) + " bytes, a kept packet of " +
                     std::to_string(bound.keptPacket));
        Flood flood(100000, 100);
        NetControl& c = net->local;
        if (bound.keptPacket != 0) {
            // The pool is still empty: its first packet is the first that every frame fits in.
            ASSERT_EQ(c.pSendPacketMgr.Count(), 0);
            c.pSendPacketMgr.PopMsgPacket(c.pSendPacketMgr.GetMsgPacket(bound.keptPacket));
        }
        c.maxQueuedFrames = bound.maxFrames;
        c.maxQueuedBytes = bound.maxBytes;
        ConnectTo(flood.port());
        ASSERT_TRUE(WaitFor([&] { return c.QueuedCount() == bound.queued; })) << c.QueuedCount();
        std::this_thread::sleep_for(20ms);
        EXPECT_EQ(c.QueuedCount(), bound.queued);
        EXPECT_EQ(c.QueuedBytes(), int64_t{bound.queued} * 100);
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

// The server writes its frames and closes; the client then sends until a send fails, which marks
// its socket not connected, while most frames still wait in its buffer for room in the queue or
// for the key message to be handled. Every frame read still reaches the handlers, in order.
TEST_F(ReceiveQueueTest, FramesReadBeforeTheSocketWentBadAreAllDelivered) {
    struct Case {
        const char* name;
        int32_t maxFrames;
        bool keyMessageFirst;
    };
    const Case cases[] = {
        {"a small frame bound", 5, false},
        {"behind the key message", NetControl::kDefaultMaxQueuedFrames, true},
        {"both", 5, true},
    };
    constexpr int32_t kKeyId = 7;
    constexpr int32_t kFrames = 200;
    testpeer::PeerCipher plain;
    testpeer::PeerCipher keyed;
    ASSERT_TRUE(keyed.CreateKey(kKeyId));
    const std::vector<uint8_t> ping =
        testpeer::EncodeFrame({1, 50, {}, testpeer::HeaderForm::Short}, plain);
    NetControl& c = net->local;
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        std::vector<uint8_t> stream;
        if (test.keyMessageFirst) {
            testpeer::Frame confirm{1, 112, {}, testpeer::HeaderForm::Long};
            testpeer::AppendInt32(confirm.body, 2);
            testpeer::AppendInt32(confirm.body, kKeyId);
            stream = testpeer::EncodeFrame(confirm, plain);
        }
        for (int32_t i = 0; i < kFrames; ++i) {
            testpeer::Frame frame{kData, 2, {}, testpeer::HeaderForm::Long};
            testpeer::AppendInt32(frame.body, i);
            const auto bytes = testpeer::EncodeFrame(frame, test.keyMessageFirst ? keyed : plain);
            stream.insert(stream.end(), bytes.begin(), bytes.end());
        }
        received.clear();
        c.ClearConnect();
        c.maxQueuedFrames = test.maxFrames;
        ScriptedServer server;
        const int32_t readBefore = c.m_nGetDataAll;
        ConnectTo(server.port());
        server.Accept();
        server.Write(stream);  // one write: the client reads it whole
        server.Close();
        ASSERT_TRUE(WaitFor(
            [&] { return c.m_nGetDataAll - readBefore == static_cast<int32_t>(stream.size()); }));
        console.Clear();
        ASSERT_TRUE(WaitFor([&] {
            c.SendMessage(ping, static_cast<int32_t>(ping.size()));
            return !Console(platform::LogLevel::Error).empty();
        })) << "a send on the closed connection fails";

        ASSERT_TRUE(FrameUntilReceived(kFrames)) << received.size() << " received";
        EXPECT_TRUE(ReceivedInOrder(kFrames));
        EXPECT_EQ(c.QueuedCount(), 0);
    }
}

// The frame bound lowered while the receive thread waits at the default one: once the queue has
// come down to the new bound, it never holds more.
TEST_F(ReceiveQueueTest, ABoundLoweredWhileTheReaderWaitsHoldsFromItsNextSplit) {
    constexpr int kFrames = 6000;
    constexpr int32_t kLowered = 10;
    Flood flood(kFrames, 100);
    NetControl& c = net->local;
    ConnectTo(flood.port());
    ASSERT_TRUE(WaitFor([&] { return c.QueuedCount() == NetControl::kDefaultMaxQueuedFrames; }));
    c.maxQueuedFrames = kLowered;
    bool within = false;  // the queue has come down to the new bound
    int32_t most = 0;     // the most frames queued since
    onReceive = [&] {
        const int32_t queued = c.QueuedCount();
        if (within) {
            most = std::max(most, queued);
        } else {
            within = queued <= kLowered;
        }
    };
    ASSERT_TRUE(FrameUntilReceived(kFrames, 60s)) << received.size() << " received";
    EXPECT_TRUE(within);
    EXPECT_LE(most, kLowered);
    EXPECT_TRUE(ReceivedInOrder(kFrames));
}

// A byte bound below twice the largest frame: a split stops before a frame that the room left
// does not hold, also when the queue is already at or below its lower mark. The receive thread
// then sleeps until that frame fits, or until the queue is empty, which takes any one frame:
// while the main thread does not drain, the thread neither asks for room again nor spends the
// processor; once it drains, every frame arrives, in order.
TEST_F(ReceiveQueueTest, AReaderHoldingAFrameTheQueueHasNoRoomForSleepsUntilItFits) {
    struct Case {
        const char* name;
        std::vector<int> frames;  // their lengths, in the order sent
        size_t drainedFirst;      // frames the main thread handles before the wait is watched
        int32_t waiting;          // frames queued while the reader waits
    };
    const Case cases[] = {
        {"four frames, then one that fits only below the lower mark",
         {1000, 1000, 1000, 1000, 7000},
         0,
         4},
        {"drained part way to below the lower mark",
         {1000, 1000, 1000, 1000, 1000, 1000, 7000},
         2,
         4},
        {"a frame larger than the bound, behind one", {1000, 12000}, 0, 1},
    };
    constexpr int64_t kBound = 10000;
    constexpr auto kWatched = 100ms;
    NetControl& c = net->local;
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        std::vector<uint8_t> stream;
        for (size_t i = 0; i < test.frames.size(); ++i) {
            const auto frame = NumberedFrame(static_cast<int32_t>(i), test.frames[i]);
            stream.insert(stream.end(), frame.begin(), frame.end());
        }
        received.clear();
        c.ClearConnect();
        c.maxQueuedBytes = kBound;
        ScriptedServer server;
        const int32_t readBefore = c.m_nGetDataAll;
        ConnectTo(server.port());
        server.Accept();
        server.Write(stream);
        ASSERT_TRUE(WaitFor(
            [&] { return c.m_nGetDataAll - readBefore == static_cast<int32_t>(stream.size()); }));
        if (test.drainedFirst > 0) {
            // The frame's budget is spent at the second message: the drain stops there.
            ASSERT_TRUE(WaitFor([&] { return c.QueuedCount() > 2; }));
            onReceive = [&] { clock.Clock().Advance(0.015); };
            ASSERT_TRUE(WaitFor([&] {
                Frame(0.001);
                return !received.empty();
            }));
            onReceive = nullptr;
            ASSERT_EQ(received.size(), test.drainedFirst);
        }
        ASSERT_TRUE(WaitFor([&] { return c.QueuedCount() == test.waiting; })) << c.QueuedCount();

        // The reader may still be on its way into the wait: one round at most.
        const int64_t waitsBefore = c.ReceiveWaits();
        const double cpuBefore = ProcessCpuSeconds();
        std::this_thread::sleep_for(kWatched);
        const double cpuSpent = ProcessCpuSeconds() - cpuBefore;
        const int64_t rounds = c.ReceiveWaits() - waitsBefore;
        EXPECT_LE(rounds, 1) << "the reader went round while the queue had no room";
        EXPECT_LT(cpuSpent, 0.2 * std::chrono::duration<double>(kWatched).count())
            << "processor seconds spent while the main thread did not drain";
        EXPECT_EQ(c.QueuedCount(), test.waiting);

        ASSERT_TRUE(FrameUntilReceived(test.frames.size())) << received.size() << " received";
        EXPECT_TRUE(ReceivedInOrder(test.frames.size()));
        EXPECT_EQ(c.QueuedCount(), 0);
        EXPECT_EQ(c.QueuedBytes(), 0);
    }
    c.maxQueuedBytes = NetControl::kDefaultMaxQueuedBytes;
}

// Sixteen runs wait, so the next splits join the last one; when that run cannot be given room,
// the receive thread ends (as on any failure of its own) after queueing what it had split, once:
// the counts stay with the queue, and draining it brings them to nothing.
TEST_F(ReceiveQueueTest, AQueueingThatFailsLeavesTheCountsWithTheQueue) {
    constexpr int kFrameBytes = 64;  // a buffer holds fewer than 1024: no split outgrows its run
    NetControl& c = net->local;
    {
        // A pool that has what the test lends, so that it does not grow meanwhile.
        constexpr int kPackets = 3000;
        std::vector<std::shared_ptr<MsgPacket>> lent;
        lent.reserve(kPackets);
        for (int i = 0; i < kPackets; ++i) {
            lent.push_back(c.pSendPacketMgr.GetMsgPacket(kFrameBytes));
        }
        for (const auto& packet : lent) {
            c.pSendPacketMgr.PopMsgPacket(packet);
        }
    }
    ScriptedServer server;
    ConnectTo(server.port());
    server.Accept();
    int32_t written = 0;
    auto frames = [&](int count) {
        std::vector<uint8_t> bytes;
        for (int i = 0; i < count; ++i) {
            const auto frame = NumberedFrame(written++, kFrameBytes);
            bytes.insert(bytes.end(), frame.begin(), frame.end());
        }
        return bytes;
    };
    for (int run = 0; run < 16; ++run) {
        server.Write(frames(1));
        ASSERT_TRUE(WaitFor([&] { return c.QueuedCount() == written; }));
    }
    server.Write(frames(1000));  // joins the last run, which then holds 1001 frames
    ASSERT_TRUE(WaitFor([&] { return c.QueuedCount() == written; }));
    const std::vector<uint8_t> more = frames(1000);
    // The one allocation this large from here on: room for the last run's next frames.
    testing_support::AllocationCounter::FailNextAllocationOf(20000);
    server.Write(more);
    ASSERT_TRUE(WaitFor([] { return testing_support::AllocationCounter::FailureMade(); }));
    testing_support::AllocationCounter::FailNextAllocationOf(0);

    ASSERT_TRUE(WaitFor([&] { return c.QueuedCount() > 1017; }));
    ASSERT_TRUE(WaitFor([&] {
        Frame(0.001);
        return c.QueuedCount() == 0;
    })) << c.QueuedCount()
        << " frames counted, " << received.size() << " received";
    EXPECT_EQ(c.QueuedBytes(), 0);
    EXPECT_GT(received.size(), 1017u);
    EXPECT_TRUE(ReceivedInOrder(received.size()));
}

}  // namespace
