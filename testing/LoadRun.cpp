/*
 * Drives numbered frames in both directions at once between a client connection and a test peer in
 * the same process, and checks that they arrive in order and unchanged. A frame's length and
 * content follow from its number and direction alone, so the receiver works out what was due and
 * no sent frame has to be kept. RunLoad sends and steps the engine on the main thread, while Feed
 * supplies the other direction from its own thread. They meet in Progress, whose counts name the
 * next frame due and hold each sender within its window. Samples taken once warm and at the end
 * give the figures per frame.
 */
#include "testing/LoadRun.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <sstream>
#include <thread>

#include "events/EventMgr.h"
#include "net/KeyFile.h"
#include "net/MsgDef.h"
#include "net/MsgPacket.h"
#include "net/NetManager.h"
#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"
#include "testing/AllocationCounter.h"
#include "testing/PacketForwarder.h"
#include "tools/testpeer/FrameCodec.h"
#include "tools/testpeer/PeerCipher.h"
#include "tools/testpeer/TestPeer.h"

namespace net_load {
namespace {

using Clock = std::chrono::steady_clock;

constexpr uint8_t kCategory = 9;
constexpr int16_t kToPeerId = 1;
constexpr int16_t kToClientId = 2;
// The low bytes of the two directions must differ, because PatternByte keeps no more of the
// direction than that.
constexpr uint32_t kToPeer = 0x5EED0001;
constexpr uint32_t kToClient = 0x5EED0002;
constexpr int32_t kHeader = MsgDef::s_new_msg_head_len;
constexpr int32_t kSeqBytes = 4;
// A batch is handed over once it reaches this size; the last one may be smaller.
constexpr size_t kFeedBatchBytes = size_t{64} * 1024;
constexpr size_t kMaxProblems = 10;
constexpr double kFrameSeconds = 1.0 / 60;

// Unsigned arithmetic wraps, so the result is the same on every platform, and neighbouring inputs
// give widely different values. Both sides of the run depend on that repeatability.
uint64_t Mix(uint64_t x) {
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

// The sum is cut to its low byte: frame 2, position 3, towards the peer gives 262 + 21 + 1 = 284,
// stored as 28. Since 131 is odd, frames less than 256 apart differ at each position, so a body
// mixed up with a neighbour's shows.
uint8_t PatternByte(int64_t seq, size_t i, uint32_t direction) {
    return static_cast<uint8_t>(static_cast<uint64_t>(seq) * 131 + i * 7 + direction);
}

// The body of frame `seq`: its sequence number, then the pattern up to the frame's length.
void MakeBody(int64_t seq, uint32_t direction, std::vector<uint8_t>& body) {
    body.clear();
    testpeer::AppendInt32(body, static_cast<int32_t>(seq));
    const auto rest = static_cast<size_t>(FrameLength(seq, direction) - kHeader - kSeqBytes);
    for (size_t i = 0; i < rest; ++i) {
        body.push_back(PatternByte(seq, i, direction));
    }
}

// Little-endian, so 01 02 00 00 is 513. A body too short for a number gives -1, which matches no
// frame because the numbers count up from 0.
int32_t SeqOf(std::span<const uint8_t> body) {
    if (body.size() < kSeqBytes) {
        return -1;
    }
    // The top byte is made unsigned before the shift, since 128 or more moved up by 24 does not
    // fit a signed int.
    return static_cast<int32_t>(static_cast<uint32_t>(body[0]) | body[1] << 8 | body[2] << 16 |
                                static_cast<uint32_t>(body[3]) << 24);
}

bool BodyMatches(std::span<const uint8_t> body, int64_t seq, uint32_t direction) {
    const auto length = static_cast<size_t>(FrameLength(seq, direction) - kHeader);
    // The size is settled first, which lets the loop below index up to `length` without further
    // checks.
    if (body.size() != length || SeqOf(body) != static_cast<int32_t>(seq)) {
        return false;
    }
    for (size_t i = kSeqBytes; i < length; ++i) {
        if (body[i] != PatternByte(seq, i - kSeqBytes, direction)) {
            return false;
        }
    }
    return true;
}

// Read without allocating, so that a sample does not count itself.
size_t ResidentBytes() {
    char text[128] = {};
    const int fd = ::open("/proc/self/statm", O_RDONLY);
    if (fd < 0) {
        return 0;
    }
    // One byte is left out of the read and stays zero, so the text has an end for strchr and
    // strtoull.
    const ssize_t n = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (n <= 0) {
        return 0;
    }
    // "size resident shared ...", in pages.
    const char* at = std::strchr(text, ' ');
    // The second number counts: "2500 600 ..." gives 600 pages, which is 2457600 bytes with pages
    // of 4096.
    const size_t pages = at != nullptr ? std::strtoull(at + 1, nullptr, 10) : 0;
    return pages * static_cast<size_t>(::sysconf(_SC_PAGESIZE));
}

// Shared by the main thread, the peer's thread and the feeder.
struct Progress {
    // Both the number of good arrivals and the number of the next frame due. It stands still on a
    // frame out of order, and handledByClient works the same way for the other direction.
    std::atomic<int64_t> verifiedAtPeer{0};
    std::atomic<uint64_t> bytesVerified{0};
    std::atomic<int64_t> handledByClient{0};
    std::atomic<uint64_t> bytesHandled{0};
    std::atomic<int64_t> outOfOrder{0};
    std::atomic<int64_t> badBodies{0};
    std::atomic<int64_t> checkWordMismatches{0};
    std::atomic<int32_t> largestFed{0};
    std::atomic<bool> stop{false};
    std::atomic<bool> failed{false};

    std::mutex mutex;
    std::vector<std::string> problems;

    void Problem(const std::string& text) {
        // Set before the list is looked at, so a problem that no longer fits in it still ends the
        // main loop.
        failed = true;
        std::lock_guard lock(mutex);
        if (problems.size() < kMaxProblems) {
            problems.push_back(text);
        }
    }
};

// Peer side of the client's frames: in order, whole, check word valid.
void VerifyAtPeer(Progress& progress, const testpeer::ReceivedFrame& frame) {
    if (frame.category != kCategory) {
        return;  // the pings
    }
    const int64_t expected = progress.verifiedAtPeer.load(std::memory_order_relaxed);
    const int32_t seq = SeqOf(frame.body);
    // The count does not move here, so after one lost frame the later ones are out of order too.
    // The failed flag ends the run before that goes on for long.
    if (frame.id != kToPeerId || seq != static_cast<int32_t>(expected)) {
        ++progress.outOfOrder;
        progress.Problem("peer: frame " + std::to_string(seq) + " where " +
                         std::to_string(expected) + " was due");
        return;
    }
    // No return here: the number was right, so the body is still compared and the frame still
    // counted, which keeps the following frames in step.
    if (!frame.checkWordOk) {
        ++progress.checkWordMismatches;
        progress.Problem("peer: check word of frame " + std::to_string(seq) + " is wrong");
    }
    if (frame.form != testpeer::HeaderForm::Long || !BodyMatches(frame.body, seq, kToPeer)) {
        ++progress.badBodies;
        progress.Problem("peer: frame " + std::to_string(seq) + " arrived changed");
    }
    progress.bytesVerified += frame.body.size() + kHeader;
    // Stored last and with release: a main thread that reads this count with acquire also sees the
    // bytes added for that frame.
    progress.verifiedAtPeer.store(expected + 1, std::memory_order_release);
}

// Client side of the peer's frames, on the main thread inside the dispatch.
void VerifyAtClient(Progress& progress, const MsgPacket& packet) {
    const int64_t expected = progress.handledByClient.load(std::memory_order_relaxed);
    const auto bytes = packet.Bytes();
    const int32_t length = FrameLength(expected, kToClient);
    // Bytes() may hold more than the frame, so just a lower bound is tested. The subspan below
    // cuts out the length that was due.
    if (packet.msgID != kToClientId || !packet.bEncryptHead ||
        bytes.size() < static_cast<size_t>(length)) {
        ++progress.outOfOrder;
        progress.Problem("client: unexpected frame " + std::to_string(packet.msgCate) + ":" +
                         std::to_string(packet.msgID) + " where " + std::to_string(expected) +
                         " was due");
        return;
    }
    const auto body = bytes.subspan(kHeader, static_cast<size_t>(length - kHeader));
    if (SeqOf(body) != static_cast<int32_t>(expected)) {
        ++progress.outOfOrder;
        progress.Problem("client: frame " + std::to_string(SeqOf(body)) + " where " +
                         std::to_string(expected) + " was due");
        return;
    }
    if (!BodyMatches(body, expected, kToClient)) {
        ++progress.badBodies;
        progress.Problem("client: frame " + std::to_string(expected) + " arrived changed");
    }
    progress.bytesHandled += static_cast<uint64_t>(length);
    progress.handledByClient.store(expected + 1, std::memory_order_release);
}

// Builds and sends client frame `seq` through the connection's send pool.
void SendToPeer(NetControl& connection, int64_t seq) {
    const std::shared_ptr<MsgPacket> packet = connection.pPacketMgr.GetMsgPacket(MsgDef::Default);
    packet->PushBegin(kCategory, kToPeerId);
    packet->PushInt(static_cast<int32_t>(seq));
    const int32_t rest = FrameLength(seq, kToPeer) - kHeader - kSeqBytes;
    // The layout must stay the one MakeBody writes, number first and pattern after it, because
    // BodyMatches checks both directions.
    for (int32_t i = 0; i < rest; ++i) {
        packet->PushByte(PatternByte(seq, static_cast<size_t>(i), kToPeer));
    }
    packet->SendMessage();
}

// The peer's side of the traffic to the client: enciphered batches handed to the peer, never
// more than the window ahead of what the client has handled.
void Feed(const LoadOptions& options, testpeer::TestPeer& peer, Progress& progress,
          std::atomic<int64_t>& fed, std::atomic<uint64_t>& fedBytes) {
    // The feeder enciphers with a cipher of its own, made from the same key id that RunLoad gives
    // the peer for its accepted client.
    testpeer::PeerCipher cipher;
    if (!cipher.CreateKey(options.keyId)) {
        progress.Problem("feeder: key " + std::to_string(options.keyId) + " is refused");
        return;
    }
    std::vector<uint8_t> body;
    std::vector<uint8_t> batch;
    int64_t encoded = 0;
    uint64_t encodedBytes = 0;
    while (encoded < options.frames && !progress.stop) {
        MakeBody(encoded, kToClient, body);
        const auto frame = testpeer::EncodeFrame(
            testpeer::Frame{kCategory, kToClientId, body, testpeer::HeaderForm::Long}, cipher);
        batch.insert(batch.end(), frame.begin(), frame.end());
        // A separate load and store suffice because the feeder is the sole writer of this value.
        progress.largestFed =
            std::max(progress.largestFed.load(), static_cast<int32_t>(frame.size()));
        ++encoded;
        encodedBytes += frame.size();
        if (batch.size() < kFeedBatchBytes && encoded < options.frames) {
            continue;
        }
        // The batch counts as outstanding before it is sent, so the window must have room for a
        // whole one: up to 64 KiB plus most of a frame. With a smaller window this wait would last
        // until `stop`.
        while (encodedBytes - progress.bytesHandled.load() > options.windowBytes &&
               !progress.stop) {
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        peer.SendRaw(std::move(batch));
        // A moved-from vector has no promised content, so a fresh one takes its place before the
        // next frame is appended.
        batch = {};
        // Updated after the hand-over, so frames gathered but not yet sent when the run stops are
        // left out of the report.
        fed = encoded;
        fedBytes = encodedBytes;
    }
}

MemorySample Sample(NetControl& connection, int64_t framesEachWay, int64_t steps) {
    MemorySample s;
    s.engineSteps = steps;
    s.framesEachWay = framesEachWay;
    s.mainThreadAllocations = testing_support::AllocationCounter::ThisThread();
    s.allAllocations = testing_support::AllocationCounter::AllThreads();
    s.residentBytes = ResidentBytes();
    // pPacketMgr is the pool SendToPeer takes its packets from, hence the send figure.
    s.sendPoolPackets = connection.pPacketMgr.Count();
    s.receivePoolPackets = connection.pSendPacketMgr.Count();
    return s;
}

}  // namespace

// Out of 1000 values of r, 5 give the largest frame, 10 a length from 4096 up, 85 one from 512 to
// 4095, and the other 900 a small one. Sender and checker both call this, so a change to it needs
// no change elsewhere, but it must depend on nothing except its arguments.
int32_t FrameLength(int64_t seq, uint32_t direction) {
    // The direction sits in the upper half, clear of the sequence number as long as that stays
    // below 2^32.
    const uint64_t h = Mix(static_cast<uint64_t>(seq) ^ (static_cast<uint64_t>(direction) << 32));
    const auto r = static_cast<uint32_t>(h % 1000);
    // Masked to 31 bits so that the value is not negative, and the remainders below are not
    // either.
    const auto u = static_cast<int32_t>((h >> 20) & 0x7FFFFFFF);
    constexpr int32_t kSmallest = kHeader + kSeqBytes;
    // Frames 1, 1001, 2001 and so on are forced to the largest size, so even a run of two frames
    // covers it.
    if (seq % 1000 == 1 || r < 5) {
        return kMaxFrameLength;
    }
    if (r < 15) {
        return 4096 + u % (kMaxFrameLength - 4096);
    }
    if (r < 100) {
        // With u = 5000 this is 512 + 5000 % 3584 = 1928.
        return 512 + u % (4096 - 512);
    }
    return kSmallest + u % (512 - kSmallest);
}

// The counts are compared as well as the errors, since a run that stopped early may have no error
// to show.
bool LoadReport::Complete(int64_t frames) const {
    return problems.empty() && sent == frames && verifiedAtPeer == frames && fed == frames &&
           handledByClient == frames && checkWordMismatches == 0 && outOfOrder == 0 &&
           badBodies == 0;
}

// Goes through set-up, connection and key, idle frames, traffic, and teardown. When the connection
// or key does not come, the idle and traffic phases are skipped, but the final sample and the
// teardown still run, so the caller gets a report either way.
LoadReport RunLoad(const LoadOptions& options) {
    LoadReport report;
    KeyFile::SetPath(options.keyFile);
    // Declared ahead of the forwarder and the peer, whose callbacks refer to it: locals are
    // destroyed in reverse order, so it outlives both.
    Progress progress;
    const net_test::PacketForwarder forwarder(
        {kCategory}, [&progress](NetServerType, const std::shared_ptr<MsgPacket>& packet) {
            VerifyAtClient(progress, *packet);
        });

    testpeer::PeerOptions peerOptions;
    peerOptions.keyIdOnAccept = options.keyId;
    peerOptions.lifetime = std::chrono::hours(24);
    peerOptions.onFrame = [&progress](const testpeer::ReceivedFrame& frame) {
        VerifyAtPeer(progress, frame);
    };
    testpeer::TestPeer peer(peerOptions);
    peer.Start();

    platform::Engine engine;
    auto& object = platform::GameObject::Create("Net");
    NetControl& connection = static_cast<NetManager&>(object.NewComponent("NetManager")).local;
    int64_t steps = 0;
    // The client's handlers run inside this call, so handledByClient moves here and not between
    // calls.
    auto frame = [&engine, &steps] {
        engine.Step(kFrameSeconds);
        EventMgr::Instance().OnUpdate();
        ++steps;
    };

    const auto started = Clock::now();
    // Keeps stepping the engine while it waits, as the client makes its progress in those steps.
    // The condition is tested before the clock, so one met by the last step counts even if the
    // limit has just passed.
    auto waitFor = [&](const std::function<bool()>& condition, const char* what) {
        const auto end = Clock::now() + options.stallLimit;
        while (!condition()) {
            if (Clock::now() > end) {
                progress.Problem(std::string("timed out waiting for ") + what);
                return false;
            }
            frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    };
    connection.StartConnect(peer.host(), peer.port());
    connection.m_bEncrypt = true;  // after the attempt, which clears the switch
    // Each wait starts after the one before it succeeded and has the full limit to itself, so
    // set-up can take up to three times stallLimit. The engine is not stepped during
    // WaitForClients.
    bool ready = waitFor([&] { return connection.isNetWorking(); }, "the connection") &&
                 peer.WaitForClients(1, options.stallLimit) &&
                 waitFor([&] { return connection.pCSE.m_nKeyLen != 0; }, "the key");

    if (ready) {
        // The engine's own work per frame, without traffic: the least any frame allocates (a
        // frame with a ping in it may take the send pool's first packet).
        uint64_t least = UINT64_MAX;
        // One second of engine time. Steps that allocate 3, 3, 9 and 3 times give a baseline of 3,
        // so a single busy step does not raise it.
        for (int i = 0; i < 60; ++i) {
            const uint64_t before = testing_support::AllocationCounter::ThisThread();
            frame();
            least = std::min(least, testing_support::AllocationCounter::ThisThread() - before);
        }
        report.allocationsPerIdleStep = static_cast<double>(least);
    }

    std::atomic<int64_t> fed{0};
    std::atomic<uint64_t> fedBytes{0};
    std::thread feeder;
    if (ready) {
        // Started after the key is there. Without a connection the thread object stays empty,
        // which is why the join below asks joinable() first.
        feeder = std::thread([&] { Feed(options, peer, progress, fed, fedBytes); });
    }

    // With 10000 frames and a fraction of 0.1, the warm sample is due once both directions have
    // delivered 1000.
    const auto warmAt =
        static_cast<int64_t>(static_cast<double>(options.frames) * options.warmFraction);
    bool warmTaken = false;
    uint64_t sentBytes = 0;
    auto lastProgress = Clock::now();
    int64_t lastDelivered = -1;
    while (ready) {
        const int64_t verified = progress.verifiedAtPeer.load(std::memory_order_acquire);
        const int64_t handled = progress.handledByClient.load(std::memory_order_acquire);
        const int64_t delivered = std::min(verified, handled);
        // Taken ahead of the end test, so a fraction of 1 still gets its sample; the steady part
        // is then empty and the per-frame figures are 0.
        if (!warmTaken && delivered >= warmAt) {
            report.warm = Sample(connection, delivered, steps);
            warmTaken = true;
        }
        // Tested before the failure checks, so a connection that drops after the last frame is not
        // reported as a problem.
        if (verified == options.frames && handled == options.frames) {
            break;
        }
        if (progress.failed || !connection.isNetWorking()) {
            if (!connection.isNetWorking()) {
                progress.Problem("the connection stopped working");
            }
            break;
        }
        // This holds the sum of both directions, unlike `delivered`, which is the smaller of them.
        // Movement in either one restarts the stall clock, and the starting value of -1 makes the
        // first pass count as movement.
        if (verified + handled != lastDelivered) {
            lastDelivered = verified + handled;
            lastProgress = Clock::now();
        } else if (Clock::now() - lastProgress > options.stallLimit) {
            progress.Problem("no frame delivered for " +
                             std::to_string(options.stallLimit.count()) + " s");
            break;
        }
        bool sentAny = false;
        // The next frame is counted in before it is sent. With a window of 10000, 9000 bytes sent
        // and 2000 verified, a frame of 3000 still goes and one of 3001 waits. The window must
        // hold the largest frame, or the run stalls at it.
        while (report.sent < options.frames &&
               sentBytes + static_cast<uint64_t>(FrameLength(report.sent, kToPeer)) -
                       progress.bytesVerified.load() <=
                   options.windowBytes) {
            const int32_t length = FrameLength(report.sent, kToPeer);
            SendToPeer(connection, report.sent);
            sentBytes += static_cast<uint64_t>(length);
            report.largestFrame = std::max(report.largestFrame, length);
            ++report.sent;
            sentAny = true;
        }
        const int64_t handledBefore = progress.handledByClient.load();
        frame();
        // Sleeps when a pass neither sent nor handled anything, which spares the processor without
        // slowing a busy run.
        if (!sentAny && progress.handledByClient.load() == handledBefore) {
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
    }
    // Sampled before the teardown, whose allocations would otherwise be charged to the frames.
    report.end =
        Sample(connection,
               std::min(progress.verifiedAtPeer.load(), progress.handledByClient.load()), steps);
    report.seconds = std::chrono::duration<double>(Clock::now() - started).count();

    // Raised before the join because the feeder may be waiting for room in its window. The join
    // comes before peer.Stop(), as the feeder hands its batches to that peer.
    progress.stop = true;
    if (feeder.joinable()) {
        feeder.join();
    }
    connection.ClearConnect();
    peer.Stop();

    report.verifiedAtPeer = progress.verifiedAtPeer;
    report.bytesToPeer = progress.bytesVerified;
    report.fed = fed;
    report.handledByClient = progress.handledByClient;
    report.bytesToClient = progress.bytesHandled;
    // The peer keeps a count of its own. The larger is taken, because a sum could count the same
    // frame twice.
    report.checkWordMismatches = std::max<int64_t>(
        progress.checkWordMismatches, static_cast<int64_t>(peer.Counters().checkWordMismatches));
    report.outOfOrder = progress.outOfOrder;
    report.badBodies = progress.badBodies;
    report.largestFrame = std::max(report.largestFrame, progress.largestFed.load());
    report.problems = progress.problems;
    // Covers an end that left no text behind, such as WaitForClients giving up, which adds no
    // problem here.
    if (report.problems.empty() && !report.Complete(options.frames)) {
        report.problems.emplace_back("the run ended before every frame was delivered");
    }
    return report;
}

// With 20000 allocations over 4000 frames and 3000 engine steps at 4 each, 12000 belong to the
// engine and the transport is left with 2 per frame. The idle figure is a minimum, so the result
// leans high. It can also fall below zero, hence the subtraction in double.
double LoadReport::TransportAllocationsPerFrame() const {
    const auto frames = static_cast<double>(end.framesEachWay - warm.framesEachWay);
    if (frames <= 0) {
        return 0;
    }
    const double engine =
        allocationsPerIdleStep * static_cast<double>(end.engineSteps - warm.engineSteps);
    return (static_cast<double>(end.mainThreadAllocations - warm.mainThreadAllocations) - engine) /
           frames;
}

std::string Describe(const LoadReport& r) {
    std::ostringstream out;
    const double mib = 1024.0 * 1024.0;
    const auto steady = static_cast<double>(r.end.framesEachWay - r.warm.framesEachWay);
    // Counts the engine's share too, unlike TransportAllocationsPerFrame, and gives 0 when no
    // frames lie between the two samples.
    auto perFrame = [steady](uint64_t from, uint64_t to) {
        return steady > 0 ? static_cast<double>(to - from) / steady : 0.0;
    };
    out << "client -> peer: " << r.sent << " sent, " << r.verifiedAtPeer
        << " verified at the peer, " << static_cast<double>(r.bytesToPeer) / mib << " MiB\n"
        << "peer -> client: " << r.fed << " fed, " << r.handledByClient
        << " handled by the client, " << static_cast<double>(r.bytesToClient) / mib << " MiB\n"
        << "largest frame " << r.largestFrame << " bytes; check-word mismatches "
        << r.checkWordMismatches << ", out of order " << r.outOfOrder << ", changed " << r.badBodies
        << "\n"
        << "time " << r.seconds << " s\n"
        << "warm after " << r.warm.framesEachWay << " frames each way: resident "
        << static_cast<double>(r.warm.residentBytes) / mib << " MiB, pools "
        << r.warm.sendPoolPackets << " send / " << r.warm.receivePoolPackets << " receive packets\n"
        << "end after " << r.end.framesEachWay << " frames each way: resident "
        << static_cast<double>(r.end.residentBytes) / mib << " MiB, pools " << r.end.sendPoolPackets
        << " send / " << r.end.receivePoolPackets << " receive packets\n"
        << "engine frames once warm: " << r.end.engineSteps - r.warm.engineSteps << ", "
        << r.allocationsPerIdleStep << " allocations each without traffic (the engine's own)\n"
        << "allocations per frame each way once warm: client main thread "
        << perFrame(r.warm.mainThreadAllocations, r.end.mainThreadAllocations)
        << ", of which the transport " << r.TransportAllocationsPerFrame()
        << "; all threads (peer and feeder included) "
        << perFrame(r.warm.allAllocations, r.end.allAllocations) << "\n";
    for (const std::string& p : r.problems) {
        out << "problem: " << p << "\n";
    }
    return out.str();
}

}  // namespace net_load
