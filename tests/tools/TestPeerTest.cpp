// The test peer's own tests: its framing, and each behaviour once through a real loopback
// connection. The network suites test the client against it.

#include "tools/testpeer/TestPeer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "net/CSymmetricEncrypt.h"
#include "net/KeyFile.h"
#include "platform/os/Errors.h"
#include "platform/os/Files.h"
#include "platform/os/TcpSocket.h"
#include "testing/TestSupport.h"
#include "tools/keyfile/KeyFileMaker.h"

namespace {

using namespace std::chrono_literals;
using platform::AddressFamily;
using platform::TcpSocket;
using testpeer::Frame;
using testpeer::HeaderForm;
using testpeer::PeerCipher;
using Bytes = std::vector<uint8_t>;

constexpr auto kWait = 5000ms;

// Drains the splitter: Next is called until it has no whole frame left. Next adds to junk instead
// of setting it, so bytes dropped before an early frame are still counted after the last call,
// which yields nothing. Incomplete bytes stay in the splitter for a later Append.
std::vector<testpeer::SplitFrame> SplitAll(testpeer::FrameSplitter& splitter,
                                           const PeerCipher& cipher, size_t& junk) {
    std::vector<testpeer::SplitFrame> frames;
    while (auto frame = splitter.Next(cipher, junk)) {
        frames.push_back(*frame);
    }
    return frames;
}

TEST(FrameCodecTest, EncodesBothHeaderForms) {
    const PeerCipher plain;
    // The short header is six bytes: 0x2F, the category, the id and the length, both 16 bits with
    // the low byte first. The length counts the header too, so an empty body gives 6 and the
    // one-byte body below gives 7; the id -2 goes out as FE FF.
    EXPECT_EQ(testpeer::EncodeFrame(Frame{1, 50, {}, HeaderForm::Short}, plain),
              (Bytes{0x2F, 0x01, 0x32, 0x00, 0x06, 0x00}));
    EXPECT_EQ(testpeer::EncodeFrame(Frame{7, -2, {0xAA}, HeaderForm::Short}, plain),
              (Bytes{0x2F, 0x07, 0xFE, 0xFF, 0x07, 0x00, 0xAA}));

    const Bytes longFrame =
        testpeer::EncodeFrame(Frame{1, 112, {1, 2, 3}, HeaderForm::Long}, plain);
    // A long header takes 14 bytes, so three body bytes make 17. Bytes 0 and 1 mark the form, 2 to
    // 5 hold the check word, 6 and 7 the length, 8 the category, 9 and 10 the id, 11 and 12 the
    // length again; the body starts at 14.
    ASSERT_EQ(longFrame.size(), 17u);
    EXPECT_EQ(Bytes(longFrame.begin(), longFrame.begin() + 2), (Bytes{0x1B, 0x14}));
    EXPECT_EQ(Bytes(longFrame.begin() + 6, longFrame.end()),
              (Bytes{17, 0, 1, 112, 0, 17, 0, 0, 1, 2, 3}));
    // The check word is stored low byte first and is compared with what the cipher computes for
    // the frame, so the test carries no fixed value for it.
    EXPECT_EQ(plain.CheckWord(longFrame),
              static_cast<uint32_t>(longFrame[2] | longFrame[3] << 8 | longFrame[4] << 16 |
                                    longFrame[5] << 24));

    // A lying length goes into both length fields of a long header.
    const Bytes lying = testpeer::EncodeFrame(Frame{1, 1, {}, HeaderForm::Long}, plain, -1);
    EXPECT_EQ(lying[6], 0xFF);
    EXPECT_EQ(lying[7], 0xFF);
    EXPECT_EQ(lying[11], 0xFF);
    EXPECT_EQ(lying[12], 0xFF);
}

TEST(FrameSplitterTest, TakesFramesAndDropsJunkByteByByte) {
    const PeerCipher plain;
    const Bytes shortFrame = testpeer::EncodeFrame(Frame{2, 3, {9, 8}, HeaderForm::Short}, plain);
    const Bytes longFrame = testpeer::EncodeFrame(Frame{4, -5, {7}, HeaderForm::Long}, plain);
    Bytes badCheck = longFrame;
    badCheck[14] ^= 0x01;  // the body no longer matches its check word

    struct Case {
        const char* name;
        Bytes stream;
        size_t frames;
        size_t junk;
        size_t mismatches;
    };
    auto join = [](std::initializer_list<Bytes> parts) {
        Bytes all;
        for (const auto& part : parts) {
            all.insert(all.end(), part.begin(), part.end());
        }
        return all;
    };
    // Each row gives a stream and the frames, junk bytes and check word mismatches it must yield.
    // A header whose length is below its own size is dropped whole: six bytes for a short one, and
    // 14 for the long one that claims 13. The valid frame after it must still be found. A wrong
    // check word does not make a frame junk; it comes out flagged. Seven bytes of a long frame are
    // neither frame nor junk yet.
    const Case cases[] = {
        {"both forms back to back", join({shortFrame, longFrame, shortFrame}), 3, 0, 0},
        {"junk before a frame", join({{0x00, 0x41, 0xFF}, longFrame}), 1, 3, 0},
        {"0x1B without 0x14 is junk", join({{0x1B, 0x13}, shortFrame}), 1, 2, 0},
        {"length 0 is junk", join({{0x2F, 1, 1, 0, 0, 0}, shortFrame}), 1, 6, 0},
        {"negative length is junk", join({{0x2F, 1, 1, 0, 0xFF, 0xFF}, shortFrame}), 1, 6, 0},
        {"length shorter than a long header",
         join({testpeer::EncodeFrame(Frame{1, 1, {}, HeaderForm::Long}, plain, 13), shortFrame}), 1,
         14, 0},
        {"check word mismatch is recorded", badCheck, 1, 0, 1},
        {"a partial long frame waits", Bytes(longFrame.begin(), longFrame.begin() + 7), 0, 0, 0},
    };
    for (const auto& c : cases) {
        // A fresh splitter for each case, since the partial frame of one would otherwise run into
        // the stream of the next.
        testpeer::FrameSplitter splitter;
        splitter.Append(c.stream);
        size_t junk = 0;
        const auto frames = SplitAll(splitter, plain, junk);
        EXPECT_EQ(frames.size(), c.frames) << c.name;
        EXPECT_EQ(junk, c.junk) << c.name;
        size_t mismatches = 0;
        for (const auto& f : frames) {
            mismatches += f.checkWordOk ? 0 : 1;
        }
        EXPECT_EQ(mismatches, c.mismatches) << c.name;
    }

    // Fed one byte at a time, a frame comes out once, whole, with its last byte.
    testpeer::FrameSplitter splitter;
    size_t junk = 0;
    size_t taken = 0;
    for (size_t i = 0; i < longFrame.size(); ++i) {
        splitter.Append(std::span(&longFrame[i], 1));
        const auto frames = SplitAll(splitter, plain, junk);
        taken += frames.size();
        // The long frame is 14 header bytes and one of body, so taken stays 0 up to i = 13 and
        // becomes 1 at i = 14. Because taken is a running sum, a frame delivered twice would show
        // as well.
        EXPECT_EQ(taken, i + 1 == longFrame.size() ? 1u : 0u) << i;
        if (!frames.empty()) {
            EXPECT_EQ(frames[0].frame.category, 4);
            EXPECT_EQ(frames[0].frame.id, -5);
            EXPECT_EQ(frames[0].frame.body, Bytes{7});
            EXPECT_TRUE(frames[0].checkWordOk);
        }
    }
    EXPECT_EQ(junk, 0u);
}

// A blocking client on the platform socket.
class PeerClient {
public:
    // StartConnect reports its end through a callback, so the constructor waits for the flag
    // before it checks the connection; tests can then send and read straight away. The family has
    // to fit the peer's host, so a peer on ::1 needs IPv6.
    explicit PeerClient(const testpeer::TestPeer& peer,
                        AddressFamily family = AddressFamily::IPv4) {
        platform::IpAddress address;
        EXPECT_TRUE(platform::IpAddress::Parse(peer.host(), address));
        socket_ = TcpSocket::Create(family);
        std::atomic<bool> done{false};
        socket_->StartConnect(address, peer.port(), [&done] { done = true; });
        testing_support::WaitFor([&done] { return done.load(); }, kWait);
        EXPECT_TRUE(socket_->Connected());
    }

    void Send(const Bytes& bytes) { socket_->Send(bytes.data(), bytes.size()); }

    // Up to `count` bytes; fewer when the stream ends first.
    Bytes Read(size_t count) {
        Bytes bytes(count);
        size_t got = 0;
        // One Receive may return only part of what was asked, so the loop goes on until count
        // bytes are in or the stream ends, which Receive reports as 0. An IOError ends the read in
        // the same way: the caller gets the bytes that came before it, and tests notice the loss
        // by comparing the size or content.
        try {
            while (got < count) {
                const size_t n = socket_->Receive(bytes.data() + got, count - got);
                if (n == 0) {
                    break;
                }
                got += n;
            }
        } catch (const platform::IOError&) {
        }
        bytes.resize(got);
        return bytes;
    }

    TcpSocket& socket() { return *socket_; }

private:
    std::shared_ptr<TcpSocket> socket_;
};

testpeer::PeerOptions Options(const char* host = "127.0.0.1") {
    // The port is not set here; tests ask the peer for it with port() after Start.
    testpeer::PeerOptions options;
    options.host = host;
    options.lifetime = 20s;  // bounds every read below
    return options;
}

class TestPeerFormTest : public ::testing::TestWithParam<HeaderForm> {};

INSTANTIATE_TEST_SUITE_P(Forms, TestPeerFormTest,
                         ::testing::Values(HeaderForm::Short, HeaderForm::Long),
                         [](const auto& info) {
                             return info.param == HeaderForm::Long ? "Long" : "Short";
                         });

TEST_P(TestPeerFormTest, AnswersPingInItsFormAndRecordsFrames) {
    testpeer::TestPeer peer(Options());
    peer.Start();
    PeerClient client(peer);
    const PeerCipher plain;
    // This frame is no ping and must get no answer: the first bytes the client reads below have to
    // be the pong to the second frame.
    client.Send(testpeer::EncodeFrame(Frame{3, 9, {1, 2}, GetParam()}, plain));
    client.Send(testpeer::EncodeFrame(Frame{1, 50, {}, GetParam()}, plain));

    const Bytes pong = testpeer::EncodeFrame(Frame{1, 51, {}, GetParam()}, plain);
    EXPECT_EQ(client.Read(pong.size()), pong);
    // Reading the pong does not prove that both frames are recorded yet, so the test waits for the
    // count before it takes the list.
    ASSERT_TRUE(peer.WaitForFrames(2, kWait));
    const auto frames = peer.Frames();
    EXPECT_EQ(frames[0].category, 3);
    EXPECT_EQ(frames[0].id, 9);
    EXPECT_EQ(frames[0].body, (Bytes{1, 2}));
    EXPECT_EQ(frames[0].form, GetParam());
    EXPECT_TRUE(frames[0].checkWordOk);
    EXPECT_EQ(frames[1].id, 50);
    const auto counters = peer.Counters();
    EXPECT_EQ(counters.pongsSent, 1u);
    EXPECT_EQ(counters.checkWordMismatches, 0u);
}

TEST(TestPeerTest, CountsJunkAndCheckWordMismatches) {
    testpeer::TestPeer peer(Options("::1"));
    peer.Start();
    PeerClient client(peer, AddressFamily::IPv6);
    const PeerCipher plain;
    Bytes bad = testpeer::EncodeFrame(Frame{5, 5, {1, 2, 3}, HeaderForm::Long}, plain);
    // Byte 2 belongs to the check word, so the marks and lengths stay right and the splitter still
    // finds the frame; only the check fails.
    bad[2] ^= 0xFF;
    // 0x1B opens a long header only when 0x14 follows, so all three bytes are junk.
    client.Send({0x00, 0x1B, 0x00});
    client.Send(bad);
    // The junk lies ahead of the frame in the stream, so by the time the frame is recorded those
    // bytes have been dropped.
    ASSERT_TRUE(peer.WaitForFrames(1, kWait));
    const auto counters = peer.Counters();
    EXPECT_EQ(counters.junkBytes, 3u);
    EXPECT_EQ(counters.checkWordMismatches, 1u);
    EXPECT_FALSE(peer.Frames()[0].checkWordOk);
}

TEST(TestPeerTest, SendsFramesRawBytesAndMisbehaviours) {
    testpeer::TestPeer peer(Options());
    peer.Start();
    PeerClient client(peer);
    // The client's connect can finish before the peer has taken the connection in, and a frame
    // sent before that would have no client to go to.
    ASSERT_TRUE(peer.WaitForClients(1, kWait));
    const PeerCipher plain;
    const Frame frame{2, 7, {1, 2, 3, 4}, HeaderForm::Long};
    const Bytes wire = testpeer::EncodeFrame(frame, plain);

    peer.SendFrame(frame);
    EXPECT_EQ(client.Read(wire.size()), wire);
    peer.SendJunk(16);
    const Bytes junk = client.Read(16);
    testpeer::FrameSplitter splitter;
    // Random-looking bytes could hold a frame start by chance; running them through a splitter
    // shows that the junk yields no frame and that none of the 16 bytes is held back as the start
    // of one.
    splitter.Append(junk);
    size_t dropped = 0;
    EXPECT_TRUE(SplitAll(splitter, plain, dropped).empty());
    EXPECT_EQ(dropped, 16u);
    // The length argument replaces the real one, so the header of this empty frame ends in 0, 0
    // instead of 6, 0.
    peer.SendWithLength(Frame{2, 7, {}, HeaderForm::Short}, 0);
    EXPECT_EQ(client.Read(6), (Bytes{0x2F, 2, 7, 0, 0, 0}));
    peer.SendDripped(frame);
    // Read gathers bytes until it has the whole frame, so the pieces in which the peer sends it do
    // not matter here.
    EXPECT_EQ(client.Read(wire.size()), wire);
    peer.SendRaw({0x10, 0x20});
    EXPECT_EQ(client.Read(2), (Bytes{0x10, 0x20}));
    peer.SendAndCloseMidFrame(frame, 9);
    // The whole frame would be 18 bytes, 14 of header and 4 of body. The peer closes after 9, so
    // the read ends early and returns just those.
    EXPECT_EQ(client.Read(wire.size()), Bytes(wire.begin(), wire.begin() + 9));
    EXPECT_FALSE(client.socket().Connected());
    EXPECT_TRUE(peer.WaitUntil([](const auto& c) { return c.clientsEnded == 1; }, kWait));
}

TEST(TestPeerTest, SilentPeerStopsReadingUntilToldOtherwise) {
    testpeer::TestPeer peer(Options());
    peer.Start();
    // Silence is set before the client connects, so the peer reads nothing from it, not even the
    // ping.
    peer.SetSilent(true);
    PeerClient client(peer);
    // With nobody reading, a send blocks once the socket buffers are full; the timeout turns that
    // into the IOError expected below.
    client.socket().SetSendTimeout(50);
    const PeerCipher plain;
    const Bytes ping = testpeer::EncodeFrame(Frame{1, 50, {}, HeaderForm::Short}, plain);
    // Zero bytes start neither header form, so whatever part of the flood gets through cannot
    // become a frame once the peer reads again.
    const Bytes flood(size_t{64} * 1024 * 1024, 0x00);  // junk, far more than the buffers hold
    client.Send(ping);
    EXPECT_THROW(client.Send(flood), platform::IOError);
    EXPECT_EQ(peer.Counters().framesReceived, 0u);
    EXPECT_EQ(peer.Counters().pongsSent, 0u);

    peer.SetSilent(false);
    // The ping was first in the stream and waited in the buffers, so it arrives as soon as reading
    // resumes.
    EXPECT_TRUE(peer.WaitForFrames(1, kWait));
}

TEST(TestPeerTest, RefusingClosesNewConnectionsAtOnce) {
    testpeer::TestPeer peer(Options());
    peer.Start();
    peer.SetRefuse(true);
    // The connection itself still succeeds, as the constructor expects; the peer then closes it,
    // so the read below meets the end of the stream without a byte. Such a client counts as
    // refused and not as accepted.
    PeerClient client(peer);
    EXPECT_TRUE(client.Read(1).empty());
    EXPECT_FALSE(client.socket().Connected());
    EXPECT_EQ(peer.Counters().clientsRefused, 1);
    EXPECT_EQ(peer.Counters().clientsAccepted, 0);
}

TEST(TestPeerTest, UnknownKeyIdLeavesTheClientPlain) {
    testpeer::TestPeer peer(Options());
    peer.Start();
    PeerClient client(peer);
    ASSERT_TRUE(peer.WaitForClients(1, kWait));
    const PeerCipher plain;
    peer.SendConfirmEncrypt(2, 100000);
    // The confirm's body is the two arguments as 32-bit integers, eight bytes, so the frame is 22
    // bytes long. It is sent even though the peer finds no key for the id.
    Bytes body;
    testpeer::AppendInt32(body, 2);
    testpeer::AppendInt32(body, 100000);
    const Bytes confirm = testpeer::EncodeFrame(Frame{1, 112, body, HeaderForm::Long}, plain);
    EXPECT_EQ(client.Read(confirm.size()), confirm);
    EXPECT_TRUE(peer.WaitUntil([](const auto& c) { return c.keyFailures == 1; }, kWait));
    const Frame later{2, 2, {5, 6}, HeaderForm::Long};
    peer.SendFrame(later);
    // 14 header bytes and two of body. Equality with the plain encoding shows that the failed key
    // left ciphering off.
    EXPECT_EQ(client.Read(16), testpeer::EncodeFrame(later, plain));
}

// After MsgConfirmEncrypt the peer ciphers long bodies with the key that the client's key
// holder makes from the same key file, both ways; short frames stay plain.
TEST(TestPeerTest, CiphersLongFramesWithTheClientsKeyAfterConfirmEncrypt) {
    testing_support::TempDir dir;
    const std::string path = dir.Path() + "/keys.txt";
    // The fixed seed gives the same key file on each run.
    std::mt19937_64 random(7);
    keyfile::MakerOptions makerOptions;
    makerOptions.count = 3;
    platform::File::WriteText(path, keyfile::MakeKeyFile(makerOptions, random));
    // Set before any key is made: the holder here, the peer at its confirm and clientSide further
    // down all take key 2 from this one file.
    KeyFile::SetPath(path);
    CSymmetricEncrypt holder;
    holder.createKey(2);
    const Bytes key = holder.m_pKey.Get();
    // The loop below takes indexes modulo the key size, so an empty key must stop the test here.
    ASSERT_GE(key.size(), 13u);

    testpeer::TestPeer peer(Options());
    peer.Start();
    PeerClient client(peer);
    ASSERT_TRUE(peer.WaitForClients(1, kWait));
    // The order matters: the confirm goes out plain, and the long frame sent after it is the first
    // to be ciphered.
    peer.SendConfirmEncrypt(2, 2);
    const Frame keyed{9, 1, Bytes(40, 0x5A), HeaderForm::Long};
    const Frame plainShort{9, 2, {1, 2, 3}, HeaderForm::Short};
    peer.SendFrame(keyed);
    peer.SendFrame(plainShort);

    EXPECT_EQ(client.Read(22).size(), 22u);  // the confirm itself, plain
    const Bytes wire = client.Read(14 + keyed.body.size());
    ASSERT_EQ(wire.size(), 14 + keyed.body.size());
    for (size_t i = 0; i < keyed.body.size(); ++i) {
        // The body is XORed with the key, which starts again at its first byte when it runs out:
        // with 13 key bytes, body byte 13 would meet key byte 0. The key position counts from the
        // start of the body, not of the frame.
        ASSERT_EQ(wire[14 + i], keyed.body[i] ^ key[i % key.size()]) << i;
    }
    const PeerCipher plain;
    // Six header bytes and three of body, unchanged although the key is already in use.
    EXPECT_EQ(client.Read(9), testpeer::EncodeFrame(plainShort, plain));

    // The other direction: a separate cipher with the same key encodes the frame, and the peer
    // must record the body deciphered, with a matching check word.
    PeerCipher clientSide;
    ASSERT_TRUE(clientSide.CreateKey(2));
    client.Send(testpeer::EncodeFrame(Frame{3, 3, {1, 2, 3, 4, 5}, HeaderForm::Long}, clientSide));
    ASSERT_TRUE(peer.WaitForFrames(1, kWait));
    const auto received = peer.Frames()[0];
    EXPECT_EQ(received.body, (Bytes{1, 2, 3, 4, 5}));
    EXPECT_TRUE(received.checkWordOk);
    EXPECT_EQ(peer.Counters().keyFailures, 0u);
    KeyFile::SetPath("");
}

TEST(TestPeerTest, StopsByItselfAndRefusesBadAddresses) {
    auto options = Options();
    options.lifetime = 20ms;
    testpeer::TestPeer peer(options);
    peer.Start();
    // The predicate ignores the counters it is given; WaitUntil serves here as a wait with a time
    // limit.
    EXPECT_TRUE(peer.WaitUntil([&peer](const auto&) { return !peer.Running(); }, kWait));
    platform::IpAddress address;
    ASSERT_TRUE(platform::IpAddress::Parse(peer.host(), address));
    auto late = TcpSocket::Create(AddressFamily::IPv4);
    std::atomic<bool> done{false};
    late->StartConnect(address, peer.port(), [&done] { done = true; });
    // The callback also runs when a connect fails, so done only means that the attempt is over;
    // Connected tells how it ended.
    EXPECT_TRUE(peer.WaitUntil([&done](const auto&) { return done.load(); }, kWait));
    EXPECT_FALSE(late->Connected());  // nobody listens any more

    // A bad host is reported by Start, not by the constructor. The host must be a literal loopback
    // address, so even localhost is turned down because it is a name.
    testpeer::TestPeer notLoopback(Options("10.0.0.1"));
    EXPECT_THROW(notLoopback.Start(), platform::ArgumentError);
    testpeer::TestPeer byName(Options("localhost"));
    EXPECT_THROW(byName.Start(), platform::ArgumentError);

    testpeer::TestPeer first(Options());
    first.Start();
    auto taken = Options();
    // The port is known only after Start, and first stays alive to hold it while second tries to
    // listen on the same one.
    taken.port = first.port();
    testpeer::TestPeer second(taken);
    EXPECT_THROW(second.Start(), platform::IOError);
}

}  // namespace
