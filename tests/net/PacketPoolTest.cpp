// The packet pools: first fit in creation order, lending and freeing, the trim, and the
// receive pool shared by two threads.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "foundation/Guarded.h"
#include "net/MsgPacketPool.h"
#include "platform/os/Errors.h"

namespace {

TEST(PacketPoolTest, LendsTheFirstFreePacketThatFitsInCreationOrder) {
    MsgPacketMgr pool(NetServerType::Fight);
    auto first = pool.GetMsgPacket(2048);
    EXPECT_EQ(pool.Count(), 1);
    EXPECT_EQ(first->Length(), 2048);
    EXPECT_TRUE(first->IsUsed);
    EXPECT_EQ(first->NetType(), 1);

    // A lent packet is not lent again; a new one is made.
    auto second = pool.GetMsgPacket(1024);
    EXPECT_NE(second, first);
    EXPECT_EQ(second->Length(), 1024);

    // Only the small one is free: a larger request makes a third packet and leaves it free.
    pool.PopMsgPacket(second);
    auto third = pool.GetMsgPacket(2048);
    EXPECT_NE(third, second);
    EXPECT_FALSE(second->IsUsed);
    EXPECT_EQ(pool.Count(), 3);

    // A free 8192-byte packet ahead of a free 2048-byte one wins, however large it is.
    MsgSendPacketMgr receive(NetServerType::Local);
    auto big = receive.GetMsgPacket(8192);
    auto small = receive.GetMsgPacket(2048);
    receive.PopMsgPacket(big);
    receive.PopMsgPacket(small);
    EXPECT_EQ(receive.GetMsgPacket(2048), big);
    EXPECT_EQ(receive.GetMsgPacket(2048), small);

    EXPECT_THROW(pool.PopMsgPacket(std::shared_ptr<MsgPacket>()), platform::NullObjectError);
}

TEST(PacketPoolTest, ReleaseKeepsThirtyAndLentPacketsStayUsable) {
    MsgPacketMgr pool(NetServerType::Local);
    std::vector<std::shared_ptr<MsgPacket>> lent;
    lent.reserve(30);
    for (int i = 0; i < 30; ++i) {
        lent.push_back(pool.GetMsgPacket(16));
    }
    pool.Release();
    EXPECT_EQ(pool.Count(), 30);
    for (int i = 0; i < 5; ++i) {
        lent.push_back(pool.GetMsgPacket(16));
    }
    pool.Release();
    EXPECT_EQ(pool.Count(), 30);
    // The oldest went, lent or not; its borrower still uses and clears it, and it does not
    // come back.
    lent[0]->PushByte(1);
    pool.PopMsgPacket(lent[0]);
    EXPECT_FALSE(lent[0]->IsUsed);
    pool.PopMsgPacket(lent[10]);
    EXPECT_EQ(pool.GetMsgPacket(16), lent[10]);
}

// The receive thread takes packets while the main thread clears and trims: a packet is lent
// again only after its clearing, and a trim never disturbs a scan (ThreadSanitizer checks
// the rest).
TEST(PacketPoolTest, ReceivePoolIsSharedSafelyByTwoThreads) {
    MsgSendPacketMgr pool(NetServerType::Local);
    constexpr int kFrames = 3000;
    std::mutex queueLock;
    std::vector<std::shared_ptr<MsgPacket>> queue;
    std::atomic<bool> corrupt{false};
    std::thread receiver([&] {
        for (int i = 0; i < kFrames; ++i) {
            auto p = pool.GetMsgPacket(8 + i % 64);
            for (uint8_t b : p->Bytes()) {
                if (b != 0) {
                    corrupt = true;  // lent before its clearing was complete
                }
            }
            std::vector<uint8_t> frame(static_cast<size_t>(8 + i % 64), 0xEE);
            p->CopyData(frame, static_cast<int32_t>(frame.size()), false);
            std::lock_guard lock(queueLock);
            queue.push_back(std::move(p));
        }
    });
    int handled = 0;
    while (handled < kFrames) {
        std::vector<std::shared_ptr<MsgPacket>> taken;
        {
            std::lock_guard lock(queueLock);
            taken.swap(queue);
        }
        for (auto& p : taken) {
            p->BeginReadData();
            while (p->PopByte() != 0) {
            }
            p->Clear();
            ++handled;
        }
        if (handled % 7 == 0) {
            pool.Release();
        }
        std::this_thread::yield();
    }
    receiver.join();
    EXPECT_FALSE(corrupt);
}

}  // namespace
