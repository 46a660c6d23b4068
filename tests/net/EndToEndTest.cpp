// End to end through the test peer on loopback, IPv4 and IPv6: connecting, ping and pong, the
// key set-up and enciphered traffic both ways, stream splitting and misbehaving peers, resets,
// routing of received messages, the frame budget, and connect/clear cycles without leaks.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "events/GameStateMgr.h"
#include "net/NetWorkUtils.h"
#include "testing/PacketForwarder.h"
#include "testing/ProcessResources.h"
#include "tests/net/NetTestSupport.h"
#include "tools/testpeer/TestPeer.h"

namespace {

using namespace std::chrono_literals;
using net_test::kConnectResult;
using net_test::kSocketClose;
using net_test::kUpdateMsg;
using net_test::WaitFor;
using PeerFrame = testpeer::Frame;
using testing_support::ProcessResources;
using testpeer::HeaderForm;

constexpr uint8_t kData = 9;  // the category of the test's own messages
constexpr uint8_t kLogin = 1;

struct Handled {
    NetServerType type;
    uint8_t category;
    int16_t id;
    int32_t first;  // the body's first int32, read from the start of the body
};

std::vector<uint8_t> Int32Body(int32_t value) {
    std::vector<uint8_t> body;
    testpeer::AppendInt32(body, value);
    return body;
}

class EndToEndTest : public net_test::PeerTest, public ::testing::WithParamInterface<const char*> {
protected:
    EndToEndTest() : PeerTest(GetParam()) {}
    ~EndToEndTest() override {
        NetControl::GetData = nullptr;
        GameStateMgr::setState(GameState::Idle);
    }

    // Waits until `count` messages are queued, then runs a frame.
    void FrameWhenQueued(NetControl& c, int count) {
        ASSERT_TRUE(WaitFor([&] { return c.QueuedCount() >= count; })) << c.QueuedCount();
        Frame();
    }
    // Frames until a message of (category, id) was handled.
    bool FrameUntilHandled(uint8_t category, int16_t id) {
        return WaitFor([&] {
            Frame();
            return std::ranges::any_of(
                handled, [&](const auto& h) { return h.category == category && h.id == id; });
        });
    }
    // Frames until more than 5 s of frame time passed: one ping attempt.
    void PingInterval() {
        for (int i = 0; i < 301; ++i) {
            Frame();
        }
    }
    std::vector<testpeer::ReceivedFrame> PeerFrames(uint8_t category, int16_t id) const {
        std::vector<testpeer::ReceivedFrame> found;
        for (auto& f : peer->Frames()) {
            if (f.category == category && f.id == id) {
                found.push_back(f);
            }
        }
        return found;
    }
    std::vector<int16_t> HandledIds(uint8_t category) const {
        std::vector<int16_t> ids;
        for (const auto& h : handled) {
            if (h.category == category) {
                ids.push_back(h.id);
            }
        }
        return ids;
    }

    std::vector<Handled> handled;
    std::function<void()> onHandle;
    net_test::PacketForwarder forwarder{
        {kLogin, kData}, [this](NetServerType type, const std::shared_ptr<MsgPacket>& packet) {
            handled.push_back({type, packet->msgCate, packet->msgID, packet->PopInt()});
            if (onHandle) {
                onHandle();
            }
        }};
};

TEST_P(EndToEndTest, PlainConnectionPingsAndGetsItsPong) {
    Connect(net->local);
    // The completion posts its events after the connection works.
    ASSERT_TRUE(WaitFor([&] {
        Frame();
        return !recorder->With(kConnectResult).empty();
    }));
    EXPECT_EQ(recorder->Ids(), (std::vector<std::string>{"20012", "105006"}));
    EXPECT_EQ(recorder->With(kConnectResult)[0], (std::vector<std::string>{"True", "Local"}));
    EXPECT_EQ(net->local.GetSocketIdx(), 2);
    EXPECT_EQ(net->local.GetSocketIPAndPort(),
              std::string(GetParam()) + ":" + std::to_string(peer->port()));

    PingInterval();
    ASSERT_TRUE(peer->WaitForFrames(1, 10s));
    const auto ping = PeerFrames(kLogin, 50);
    ASSERT_EQ(ping.size(), 1u);
    EXPECT_EQ(ping[0].form, HeaderForm::Short);
    EXPECT_EQ(net->local.m_nSendDataAll, 6);
    ASSERT_TRUE(FrameUntilHandled(kLogin, 51));
    EXPECT_EQ(HandledIds(kLogin), std::vector<int16_t>{51});
    EXPECT_GT(net->local.m_fPingTime, 0.0f);
    EXPECT_EQ(net->local.m_nGetDataAll, 6);
}

TEST_P(EndToEndTest, KeySetUpThenEncipheredTrafficBothWays) {
    Connect(net->local, true);
    PingInterval();
    EXPECT_TRUE(PeerFrames(kLogin, 50).empty()) << "no ping before the key";

    peer->SendConfirmEncrypt(2, 7);
    FrameWhenQueued(net->local, 1);
    EXPECT_TRUE(ConsoleHas("MsgConfirmEncrypt:2,7"));
    EXPECT_TRUE(net->local.m_success);
    CSymmetricEncrypt expected;
    expected.createKey(7);
    EXPECT_EQ(net->local.pCSE.m_pKey.Get(), expected.m_pKey.Get());
    EXPECT_EQ(HandledIds(kLogin), std::vector<int16_t>{112}) << "the key message is dispatched too";

    // Client to peer: enciphered body, valid check word.
    NetWorkUtils::CreateMsg(NetWorkUtils::LuaMakeId(kData, 3));
    NetWorkUtils::Push_int32(123456);
    NetWorkUtils::Push_string("h\xC3\xA9llo");
    NetWorkUtils::SendMsg();
    PingInterval();
    ASSERT_TRUE(WaitFor([&] { return PeerFrames(kLogin, 50).size() == 1; }));
    const auto sent = PeerFrames(kData, 3);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].form, HeaderForm::Long);
    EXPECT_TRUE(sent[0].checkWordOk);
    std::vector<uint8_t> body = Int32Body(123456);
    for (const uint8_t b : {uint8_t(6), uint8_t(0), uint8_t('h'), uint8_t(0xC3), uint8_t(0xA9),
                            uint8_t('l'), uint8_t('l'), uint8_t('o')}) {
        body.push_back(b);
    }
    EXPECT_EQ(sent[0].body, body);
    EXPECT_TRUE(PeerFrames(kLogin, 50)[0].checkWordOk);
    EXPECT_EQ(peer->Counters().checkWordMismatches, 0u);
    ASSERT_TRUE(FrameUntilHandled(kLogin, 51));  // the pong, enciphered
    EXPECT_EQ(HandledIds(kLogin), (std::vector<int16_t>{112, 51}));

    // Peer to client: deciphered on the receive thread.
    peer->SendFrame(PeerFrame{kData, 4, Int32Body(-99), HeaderForm::Long});
    FrameWhenQueued(net->local, 1);
    ASSERT_EQ(HandledIds(kData), std::vector<int16_t>{4});
    EXPECT_EQ(handled.back().first, -99);

    // The clear forgets the key: long frames go out plain, still with their check word.
    net->local.ClearConnect();
    EXPECT_EQ(net->local.pCSE.m_nKeyLen, 0u);
}

TEST_P(EndToEndTest, StreamSplitting) {
    Connect(net->local);
    // A frame dripped one byte per write is queued once, when its last byte arrives.
    std::vector<uint8_t> long40(40, 0x11);
    peer->SendDripped(PeerFrame{kData, 1, long40, HeaderForm::Short});
    FrameWhenQueued(net->local, 1);
    // Many frames in one write are all queued, in order.
    std::vector<uint8_t> many;
    testpeer::PeerCipher none;
    for (int16_t id = 100; id < 200; ++id) {
        const auto bytes = testpeer::EncodeFrame(
            PeerFrame{kData, id, Int32Body(id), id % 2 == 0 ? HeaderForm::Short : HeaderForm::Long},
            none);
        many.insert(many.end(), bytes.begin(), bytes.end());
    }
    peer->SendRaw(many);
    FrameWhenQueued(net->local, 100);
    std::vector<int16_t> expected{1};
    for (int16_t id = 100; id < 200; ++id) {
        expected.push_back(id);
    }
    EXPECT_EQ(HandledIds(kData), expected);
    EXPECT_EQ(handled[1].first, 100);
}

TEST_P(EndToEndTest, JunkAndFalseLengthsAreDroppedByteByByte) {
    Connect(net->local);
    // Each misbehaviour, then a good frame carrying its number.
    const PeerFrame bad{0x81, -127, std::vector<uint8_t>(8, 0), HeaderForm::Long};
    const PeerFrame badShort{0x81, -127, std::vector<uint8_t>(8, 0), HeaderForm::Short};
    int16_t marker = 0;
    auto good = [&] {
        peer->SendFrame(PeerFrame{kData, marker++, Int32Body(marker), HeaderForm::Short});
    };
    peer->SendJunk(50);
    good();
    for (const int16_t length : std::initializer_list<int16_t>{0, -5, 3}) {
        peer->SendWithLength(bad, length);
        good();
        peer->SendWithLength(badShort, length);
        good();
    }
    FrameWhenQueued(net->local, marker);
    EXPECT_EQ(HandledIds(kData), (std::vector<int16_t>{0, 1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(net->local.QueuedCount(), 0);
}

TEST_P(EndToEndTest, PeerClosingMidFrameLeadsToAReset) {
    Connect(net->local);
    Frame();
    peer->SendAndCloseMidFrame(PeerFrame{kData, 1, Int32Body(1), HeaderForm::Short}, 5);
    ASSERT_TRUE(peer->WaitUntil([](const auto& c) { return c.clientsEnded >= 1; }, 10s));
    // The receive thread ends at the end of the stream; the next ping attempt finds the socket
    // not connected and requests the reset, which the next tick carries out.
    ASSERT_TRUE(WaitFor([&] {
        Frame(1.0);
        return !recorder->With(kSocketClose).empty();
    }));
    EXPECT_FALSE(net->local.isNetWorking());
    EXPECT_TRUE(ConsoleHas("ClearConnect=========。Local"));
    EXPECT_TRUE(handled.empty());
}

TEST_P(EndToEndTest, SilentPeerTimesOutByFrameTimeExceptWhileLoading) {
    peer->SetSilent(true);
    Connect(net->local);
    Frame();
    const int32_t generation = net->local.GetSocketIdx();
    Frame(60.0 - 1.0 / 60);  // exactly 60 s since the connect attempt at frame time 0
    EXPECT_FALSE(ConsoleHas("time out close socket!!!"));
    GameStateMgr::setState(GameState::Loading);
    Frame(5.0);
    EXPECT_FALSE(ConsoleHas("time out close socket!!!"));
    GameStateMgr::setState(GameState::InGame);
    // Every frame up to the next reset tick requests again, each naming the new generation.
    Frame(0.25);
    Frame(0.25);
    EXPECT_EQ(net->local.GetSocketIdx(), generation + 2);
    EXPECT_TRUE(recorder->With(kSocketClose).empty());
    Frame(1.0);
    EXPECT_EQ(recorder->With(kSocketClose).size(), 1u);
    EXPECT_FALSE(net->local.isNetWorking());
}

TEST_P(EndToEndTest, RefusedConnectReportsFalse) {
    const uint16_t port = peer->port();
    peer->Stop();
    net->local.StartConnect(GetParam(), port);
    ASSERT_TRUE(WaitFor([&] { return net->local.GetSocketIdx() == 2; }));
    ASSERT_TRUE(WaitFor([&] {
        Frame();
        return !recorder->With(kConnectResult).empty();
    }));
    EXPECT_EQ(recorder->With(kConnectResult)[0], (std::vector<std::string>{"False", "Local"}));
    EXPECT_TRUE(recorder->With(kUpdateMsg).empty());
    EXPECT_FALSE(net->local.isNetWorking());
    // No reset follows on its own; the downloaded logic decides.
    for (int i = 0; i < 3; ++i) {
        Frame(1.0);
    }
    EXPECT_TRUE(recorder->With(kSocketClose).empty());
}

TEST_P(EndToEndTest, ReceivedMessagesAreRoutedByTheIdSets) {
    const int32_t luaOnly = NetWorkUtils::LuaMakeId(kData, 10);
    const int32_t both = NetWorkUtils::LuaMakeId(kData, 11);
    const int32_t ignoreOnly = NetWorkUtils::LuaMakeId(kData, 12);
    NetWorkUtils::AddLuaMsgId(luaOnly);
    NetWorkUtils::AddLuaMsgId(both);
    NetWorkUtils::AddIgnoreCSMsgId(both);
    NetWorkUtils::AddIgnoreCSMsgId(ignoreOnly);
    std::vector<std::pair<int32_t, int32_t>> hook;
    std::shared_ptr<MsgPacket> seen;
    NetControl::GetData = [&](int32_t id, int32_t kind) {
        hook.emplace_back(id, NetWorkUtils::Pop_int32());
        EXPECT_EQ(kind, 0);
        seen = NetWorkUtils::msgGet;
    };
    Connect(net->local);
    for (int16_t id = 10; id <= 13; ++id) {
        peer->SendFrame(PeerFrame{kData, id, Int32Body(id * 100), HeaderForm::Short});
    }
    FrameWhenQueued(net->local, 4);
    EXPECT_EQ(hook, (std::vector<std::pair<int32_t, int32_t>>{{luaOnly, 1000}, {both, 1100}}));
    EXPECT_EQ(HandledIds(kData), (std::vector<int16_t>{10, 13}));
    EXPECT_EQ(handled[0].first, 1000) << "the handlers read the body from its start too";
    EXPECT_EQ(handled[1].first, 1300);
    ASSERT_TRUE(seen);
    EXPECT_FALSE(seen->IsUsed) << "back in its pool";
    EXPECT_EQ(NetWorkUtils::Pop_int32(), 0) << "read after the hook returned";

    // A failing hook ends the frame's service; its packet still goes back to the pool and the
    // rest waits for the next frame.
    NetControl::GetData = [&](int32_t, int32_t) {
        seen = NetWorkUtils::msgGet;
        throw std::runtime_error("hook broke");
    };
    peer->SendFrame(PeerFrame{kData, 10, Int32Body(1), HeaderForm::Short});
    peer->SendFrame(PeerFrame{kData, 13, Int32Body(2), HeaderForm::Short});
    FrameWhenQueued(net->local, 2);
    EXPECT_FALSE(seen->IsUsed);
    EXPECT_EQ(net->local.QueuedCount(), 1);
    Frame();
    EXPECT_EQ(HandledIds(kData), (std::vector<int16_t>{10, 13, 13}));
    for (const int32_t id : {luaOnly, both}) {
        NetWorkUtils::RemoveLuaMsgId(id);
    }
    for (const int32_t id : {both, ignoreOnly}) {
        NetWorkUtils::RemoveIgnoreCSMsgId(id);
    }
}

TEST_P(EndToEndTest, KeyMessagesThatSetNoKey) {
    Connect(net->local, true);
    // A method other than 2: a console line, no key, dispatched normally.
    peer->SendConfirmEncrypt(3, 7);
    FrameWhenQueued(net->local, 1);
    EXPECT_TRUE(ConsoleHas("no handle EncryptID:3"));
    EXPECT_EQ(net->local.pCSE.m_nKeyLen, 0u);
    EXPECT_EQ(HandledIds(kLogin), std::vector<int16_t>{112});
    // A key id the table lacks: the set-up fails, the message is not dispatched, and its
    // packet goes back to the pool.
    peer->SendConfirmEncrypt(2, 999);
    FrameWhenQueued(net->local, 1);
    EXPECT_TRUE(net->local.m_success);
    EXPECT_EQ(net->local.pCSE.m_nKeyLen, 0u);
    EXPECT_EQ(HandledIds(kLogin), std::vector<int16_t>{112});
    EXPECT_FALSE(net->local.msgGet->IsUsed);
}

TEST_P(EndToEndTest, DrainStopsWhenTheFrameBudgetIsSpent) {
    Connect(net->local);
    onHandle = [&] { clock.Clock().Advance(0.015); };
    for (int16_t id = 0; id < 5; ++id) {
        peer->SendFrame(PeerFrame{kData, id, Int32Body(id), HeaderForm::Short});
    }
    FrameWhenQueued(net->local, 5);
    EXPECT_EQ(handled.size(), 2u);
    Frame();
    EXPECT_EQ(handled.size(), 4u);
    Frame();
    EXPECT_EQ(handled.size(), 5u);
}

// The budget is tested after every message, however quick the ones before were: quick messages,
// then slow ones, and each frame stops at the first message past its 0.02 s.
TEST_P(EndToEndTest, QuickThenSlowMessagesStopAtTheFirstPastTheBudget) {
    Connect(net->local);
    constexpr int16_t kQuick = 64;
    constexpr int16_t kFrames = 96;
    onHandle = [&] { clock.Clock().Advance(handled.back().id < kQuick ? 1e-6 : 0.006); };
    for (int16_t id = 0; id < kFrames; ++id) {
        peer->SendFrame(PeerFrame{kData, id, Int32Body(id), HeaderForm::Short});
    }
    FrameWhenQueued(net->local, kFrames);
    // 64 quick ones take 64 us; the fourth slow one passes 0.02 s.
    EXPECT_EQ(handled.size(), static_cast<size_t>(kQuick + 4));
    Frame();
    EXPECT_EQ(handled.size(), static_cast<size_t>(kQuick + 8)) << "0.024 s at the fourth";
    while (handled.size() < static_cast<size_t>(kFrames)) {
        const size_t before = handled.size();
        Frame();
        ASSERT_EQ(handled.size(), std::min<size_t>(before + 4, kFrames));
    }
    std::vector<int16_t> all(kFrames);
    std::iota(all.begin(), all.end(), int16_t{0});
    EXPECT_EQ(HandledIds(kData), all);
}

// A script hook that reads a field, runs the connection's service again (which hands it the
// messages behind its own), then reads on: it reads the rest of its own message, and every
// message is read whole, once, in order.
TEST_P(EndToEndTest, TheScriptHookReadsOnInItsOwnMessageAfterANestedUpdate) {
    constexpr int16_t kId = 20;
    constexpr int32_t kMessages = 5;
    const int32_t scriptId = NetWorkUtils::LuaMakeId(kData, kId);
    NetWorkUtils::AddLuaMsgId(scriptId);
    NetWorkUtils::AddIgnoreCSMsgId(scriptId);
    std::vector<std::pair<int32_t, int32_t>> reads;
    std::vector<bool> ownAfterNested;
    NetControl::GetData = [&](int32_t, int32_t) {
        const std::shared_ptr<MsgPacket> own = NetWorkUtils::msgGet;
        const int32_t first = NetWorkUtils::Pop_int32();
        if (first == 0) {
            net->local.Update();
            ownAfterNested.push_back(NetWorkUtils::msgGet == own && net->local.msgGet == own);
        }
        reads.emplace_back(first, NetWorkUtils::Pop_int32());
    };
    Connect(net->local);
    for (int32_t i = 0; i < kMessages; ++i) {
        std::vector<uint8_t> body = Int32Body(i);
        testpeer::AppendInt32(body, 100 + i);
        peer->SendFrame(PeerFrame{kData, kId, body, HeaderForm::Short});
    }
    FrameWhenQueued(net->local, kMessages);
    EXPECT_EQ(reads, (std::vector<std::pair<int32_t, int32_t>>{
                         {1, 101}, {2, 102}, {3, 103}, {4, 104}, {0, 100}}));
    EXPECT_EQ(ownAfterNested, std::vector<bool>{true});
    EXPECT_EQ(net->local.QueuedCount(), 0);
    NetWorkUtils::RemoveLuaMsgId(scriptId);
    NetWorkUtils::RemoveIgnoreCSMsgId(scriptId);
}

// A handler may clear the connection or run the service again: the frames behind it are
// dropped with their packets back in the pool, or handled in order, once each.
TEST_P(EndToEndTest, HandlersThatClearOrRunTheServiceAgain) {
    constexpr int16_t kFrames = 10;
    // Connects, sends the frames and runs a frame whose handler of the `at`-th does `action`.
    auto run = [&](size_t at, const std::function<void()>& action) {
        handled.clear();
        Connect(net->local);
        onHandle = [&, at] {
            if (handled.size() == at) {
                action();
            }
        };
        for (int16_t id = 0; id < kFrames; ++id) {
            peer->SendFrame(PeerFrame{kData, id, Int32Body(id), HeaderForm::Short});
        }
        FrameWhenQueued(net->local, kFrames);
    };
    run(3, [&] { net->local.ClearConnect(); });
    EXPECT_EQ(HandledIds(kData), (std::vector<int16_t>{0, 1, 2}));
    EXPECT_EQ(net->local.QueuedCount(), 0);
    // Every packet of the receive pool is free: lending as many adds none.
    MsgSendPacketMgr& pool = net->local.pSendPacketMgr;
    const int32_t packets = pool.Count();
    std::vector<std::shared_ptr<MsgPacket>> lent;
    lent.reserve(static_cast<size_t>(packets));
    for (int32_t i = 0; i < packets; ++i) {
        lent.push_back(pool.GetMsgPacket(1));
    }
    EXPECT_EQ(pool.Count(), packets);
    for (const auto& packet : lent) {
        pool.PopMsgPacket(packet);
    }

    run(1, [&] { net->local.Update(); });
    std::vector<int16_t> all(kFrames);
    std::iota(all.begin(), all.end(), int16_t{0});
    EXPECT_EQ(HandledIds(kData), all);
    EXPECT_EQ(net->local.QueuedCount(), 0);
}

TEST_P(EndToEndTest, OverlongFrameIsRefusedAtTheSend) {
    Connect(net->local);
    NetWorkUtils::CreateLocalMsg(NetWorkUtils::LuaMakeId(kData, 5));
    const auto packet = NetWorkUtils::msgSend;
    for (int i = 0; i < 33000; ++i) {
        NetWorkUtils::Push_int8(0x2F);
    }
    NetWorkUtils::SendMsg();
    EXPECT_FALSE(packet->IsUsed);
    const auto errors = Console(platform::LogLevel::Error);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0],
              "SendMessage refused: the frame 9:5 of 33006 bytes is longer than 32767 bytes");
    NetWorkUtils::CreateLocalMsg(NetWorkUtils::LuaMakeId(kData, 6));
    NetWorkUtils::SendMsg();
    ASSERT_TRUE(WaitFor([&] { return PeerFrames(kData, 6).size() == 1; }));
    EXPECT_TRUE(PeerFrames(kData, 5).empty());
    EXPECT_EQ(peer->Counters().junkBytes, 0u);
}

TEST_P(EndToEndTest, ConnectClearCyclesLeakNoThreadsOrDescriptors) {
    auto cycle = [&] {
        Connect(net->local);
        net->local.ClearConnect();
    };
    cycle();  // the platform's worker thread is made on first use
    ASSERT_TRUE(peer->WaitUntil([](const auto& c) { return c.clientsEnded >= 1; }, 10s));
    const ProcessResources before;
    for (int i = 0; i < 200; ++i) {
        cycle();
    }
    // The peer closes its ends on its own thread, and a descriptor of the warm-up may still be
    // going when the baseline is taken: wait for the counts to settle at or below it. A leak
    // of one per cycle never comes back.
    ASSERT_TRUE(peer->WaitUntil([](const auto& c) { return c.clientsEnded >= 201; }, 10s));
    EXPECT_TRUE(WaitFor([&] { return ProcessResources().descriptors <= before.descriptors; }, 5s))
        << ProcessResources().descriptors << " descriptors, " << before.descriptors << " before";
    EXPECT_TRUE(WaitFor([&] { return ProcessResources().threads <= before.threads; }, 5s))
        << ProcessResources().threads << " threads, " << before.threads << " before";
    EXPECT_EQ(net->local.GetSocketIdx(), 1 + 201);
}

INSTANTIATE_TEST_SUITE_P(Loopback, EndToEndTest, ::testing::Values("127.0.0.1", "::1"),
                         [](const auto& info) { return info.index == 0 ? "IPv4" : "IPv6"; });

}  // namespace
