// The script-facing codec without a live socket: script ids and the id sets, creating and
// sending on the right connection, the guards around pooled packets, and the deep copy.

#include <gtest/gtest.h>

#include "net/MsgBuffer.h"
#include "net/NetWorkUtils.h"
#include "platform/os/Errors.h"
#include "tests/net/NetTestSupport.h"

namespace {

// Calls the static functions of NetWorkUtils as a script would, with no connection open. The state
// they share is static: msgSend is the packet being written, msgGet the one being read, and two id
// sets steer dispatch. The fixture's NetManager supplies the `local` and `fight` connections,
// whose flags the tests set by hand to steer packet creation. As static state outlives a test, the
// id sets and NetManager::Instance are put back before a test ends.
class NetWorkUtilsTest : public net_test::NetTest {};

TEST_F(NetWorkUtilsTest, ScriptIdsAndSets) {
    EXPECT_EQ(NetWorkUtils::LuaMakeId(1, 112), 65648);
    EXPECT_EQ(NetWorkUtils::LuaMakeId(52, 641), 52 << 16 | 641);
    // The low half is taken as unsigned: 2 << 16 is 131072, plus 32768 gives 163840.
    // Sign-extending 32768 from 16 bits would wipe out the category and give -32768.
    EXPECT_EQ(NetWorkUtils::LuaMakeId(2, 32768), 163840);

    const int32_t id = NetWorkUtils::LuaMakeId(57, 3);
    EXPECT_FALSE(NetWorkUtils::CheckNeedToLua(id));
    NetWorkUtils::AddLuaMsgId(id);
    NetWorkUtils::AddLuaMsgId(id);
    EXPECT_TRUE(NetWorkUtils::CheckNeedToLua(id));
    NetWorkUtils::RemoveLuaMsgId(id);
    NetWorkUtils::RemoveLuaMsgId(id);
    EXPECT_FALSE(NetWorkUtils::CheckNeedToLua(id));
    NetWorkUtils::AddIgnoreCSMsgId(id);
    EXPECT_TRUE(NetWorkUtils::CheckNeedIgnoreCS(id));
    NetWorkUtils::RemoveIgnoreCSMsgId(id);
    EXPECT_FALSE(NetWorkUtils::CheckNeedIgnoreCS(id));
}

TEST_F(NetWorkUtilsTest, CreateMsgBuildsOnTheLiveConnectionInItsHeaderForm) {
    Frame();  // the battle connection is disabled before the first frame
    // The two connections get opposite header forms, so the first byte shows whose form was used:
    // 0x1B for the long header, 0x2F for the short one.
    net->fight.m_bEncrypt = true;
    net->local.m_bEncrypt = false;

    NetWorkUtils::CreateMsg(NetWorkUtils::LuaMakeId(1, 112));
    EXPECT_EQ(NetWorkUtils::msgSend->NetType(), 0);  // the battle connection does not work
    EXPECT_EQ(NetWorkUtils::msgSend->Bytes()[0], 0x2F);
    EXPECT_EQ(NetWorkUtils::msgSend->Bytes()[1], 1);
    EXPECT_EQ(NetWorkUtils::msgSend->Bytes()[2], 112);
    // This is the buffer's capacity, not the size of the message so far.
    EXPECT_EQ(NetWorkUtils::msgSend->Length(), 2048);

    net->fight.bSocketWork = true;
    NetWorkUtils::CreateMsg(NetWorkUtils::LuaMakeId(4, 9));
    EXPECT_EQ(NetWorkUtils::msgSend->NetType(), 1);
    EXPECT_EQ(NetWorkUtils::msgSend->Bytes()[0], 0x1B);
    // The long header holds the category at byte 8, where the short one has it at byte 1.
    EXPECT_EQ(NetWorkUtils::msgSend->Bytes()[8], 4);
    // The local variant stays on connection 0 even while the battle connection counts as working.
    NetWorkUtils::CreateLocalMsg(NetWorkUtils::LuaMakeId(4, 9));
    EXPECT_EQ(NetWorkUtils::msgSend->NetType(), 0);
    EXPECT_EQ(NetWorkUtils::msgSend->Bytes()[0], 0x2F);
    net->fight.bSocketWork = false;
}

TEST_F(NetWorkUtilsTest, OnlyTheLastCreatedMessageIsSentAndOnlyOnce) {
    NetWorkUtils::CreateLocalMsg(NetWorkUtils::LuaMakeId(5, 1));
    const auto first = NetWorkUtils::msgSend;
    NetWorkUtils::CreateLocalMsg(NetWorkUtils::LuaMakeId(5, 2));
    const auto second = NetWorkUtils::msgSend;
    NetWorkUtils::Push_int32(42);
    NetWorkUtils::SendMsg();  // no socket: traced, and the packet goes back to its pool
    // Creating the second message only replaced msgSend; the abandoned first packet was not given
    // back and stays lent.
    EXPECT_TRUE(first->IsUsed);
    EXPECT_FALSE(second->IsUsed);

    // The freed packet is lent again; neither a writer nor a second send may touch it now.
    const auto other = net->local.pPacketMgr.GetMsgPacket(2048);
    // The checks below mean something only if this is the very packet just sent, hence the assert.
    ASSERT_EQ(other, second);
    other->PushByte(0x77);
    EXPECT_THROW(NetWorkUtils::Push_int32(1), platform::NullObjectError);
    // A second send that still reached the packet would clear it, losing both IsUsed and the 0x77
    // marker.
    NetWorkUtils::SendMsg();
    EXPECT_TRUE(other->IsUsed);
    EXPECT_EQ(other->Bytes()[0], 0x77);
}

TEST_F(NetWorkUtilsTest, ReadersAndCreatorsWithoutTheirPacket) {
    NetWorkUtils::msgGet.reset();
    EXPECT_THROW(NetWorkUtils::Pop_int32(), platform::NullObjectError);

    // A packet handed to the hook is read only while the hook runs.
    auto packet = std::make_shared<MsgPacket>(0, 16);
    // Short form: category 1, id 2, total length 10, then the int32 42 (0x2A) as the body from
    // byte 6.
    const std::vector<uint8_t> frame = {0x2F, 1, 2, 0, 10, 0, 0x2A, 0, 0, 0};
    packet->CopyData(frame, 10, false);
    packet->BeginReadData();
    {
        const NetWorkUtils::HookScope hook(packet);
        EXPECT_EQ(NetWorkUtils::Pop_int32(), 42);
    }
    // Back to the body, so 42 is there to be read again: the 0 below comes from the ended hook,
    // not from running out of bytes.
    packet->BeginReadData();
    EXPECT_EQ(NetWorkUtils::Pop_int32(), 0);
    EXPECT_EQ(NetWorkUtils::Pop_string(), std::nullopt);
    EXPECT_EQ(packet->PopInt(), 42) << "the late readers did not move the packet's cursor";

    NetManager* owner = NetManager::Instance;
    NetManager::Instance = nullptr;
    const auto before = NetWorkUtils::msgSend;
    EXPECT_THROW(NetWorkUtils::CreateMsg(65648), platform::NullObjectError);
    EXPECT_THROW(NetWorkUtils::CreateLocalMsg(65648), platform::NullObjectError);
    // A refused creation leaves the current message in place.
    EXPECT_EQ(NetWorkUtils::msgSend, before);
    NetManager::Instance = owner;
}

TEST_F(NetWorkUtilsTest, DeepCopyOwnsItsBytesAndBelongsToNoPool) {
    auto& pool = net->local.pSendPacketMgr;
    auto packet = pool.GetMsgPacket(12);
    const std::vector<uint8_t> frame = {0x1B, 0x14, 0, 0, 0, 0, 12, 0, 3, 9, 0, 12};
    packet->CopyData(frame, 12, true);
    packet->msgCate = 3;
    packet->msgID = 9;
    const auto copy = NetWorkUtils::DeepCopyByBin(packet);
    // Moves the original's cursor from byte 8 to 9, and Clear then zeroes the bytes below it. A
    // copy sharing the cursor or the bytes would fail the checks below.
    packet->PopByte();
    packet->Clear();
    EXPECT_EQ(pool.Count(), 1);
    EXPECT_NE(copy, packet);
    EXPECT_TRUE(copy->bEncryptHead);
    EXPECT_EQ(copy->msgCate, 3);
    EXPECT_EQ(copy->msgID, 9);
    EXPECT_EQ(copy->PopByte(), 3);  // the cursor copied too: on the category byte
    EXPECT_EQ(std::vector<uint8_t>(copy->Bytes().begin(), copy->Bytes().end()), frame);

    EXPECT_EQ(NetWorkUtils::DeepCopyByBin(std::shared_ptr<MsgPacket>()), nullptr);
    EXPECT_THROW(NetWorkUtils::DeepCopyByBin(std::make_shared<MsgBuffer>()),
                 platform::ArgumentError);
    // Held through a base pointer, the buffer is still refused, so the object's own type decides
    // and not the pointer's.
    const std::shared_ptr<MsgPacket> buffer = std::make_shared<MsgBuffer>();
    EXPECT_THROW(NetWorkUtils::DeepCopyByBin(buffer), platform::ArgumentError);
}

}  // namespace
