// The packet buffer: both header forms, the length fields, the field encodings, growth, the
// bounds rule of the readers and Clear.

#include <gtest/gtest.h>

#include <cstring>
#include <numeric>
#include <string>
#include <vector>

#include "net/MsgBuffer.h"
#include "net/MsgPacket.h"
#include "net/NetManager.h"
#include "platform/os/Errors.h"
#include "tests/net/NetTestSupport.h"

using clientcore::Text;

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Head(const MsgPacket& p, size_t n) {
    return Bytes(p.Bytes().begin(), p.Bytes().begin() + static_cast<ptrdiff_t>(n));
}

// A packet loaded with a received frame, its capacity exactly the frame's length.
std::shared_ptr<MsgPacket> Received(const Bytes& frame, bool isLong) {
    auto p = std::make_shared<MsgPacket>(0, static_cast<int32_t>(frame.size()));
    p->CopyData(frame, static_cast<int32_t>(frame.size()), isLong);
    return p;
}

class PacketCodecTest : public net_test::NetTest {};

TEST_F(PacketCodecTest, MessageWithoutFieldsIsItsHeaderWithTheLengthFilledIn) {
    struct Case {
        bool encrypt;
        Bytes expected;
    };
    const Case cases[] = {
        {true, {0x1B, 0x14, 0, 0, 0, 0, 14, 0, 5, 0x34, 0x12, 14, 0, 0}},
        {false, {0x2F, 5, 0x34, 0x12, 6, 0}},
    };
    for (const Case& c : cases) {
        net->local.m_bEncrypt = c.encrypt;
        MsgPacket p(0, 2048);
        p.PushBegin(5, 0x1234);
        p.UpdateLen();
        EXPECT_EQ(Head(p, c.expected.size()), c.expected) << "long header: " << c.encrypt;
    }
}

TEST_F(PacketCodecTest, FieldsHaveTheirWireForms) {
    struct Case {
        const char* name;
        std::function<void(MsgPacket&)> push;
        Bytes wire;
    };
    const Case cases[] = {
        {"int16 -1", [](MsgPacket& p) { p.PushShort(-1); }, {0xFF, 0xFF}},
        {"uint16 300", [](MsgPacket& p) { p.PushUShort(300); }, {0x2C, 0x01}},
        {"float32 1.0", [](MsgPacket& p) { p.PushFloat(1.0f); }, {0x00, 0x00, 0x80, 0x3F}},
        {"int32 -2", [](MsgPacket& p) { p.PushInt(-2); }, {0xFE, 0xFF, 0xFF, 0xFF}},
        {"int64", [](MsgPacket& p) { p.PushInt64(0x0102030405060708); }, {8, 7, 6, 5, 4, 3, 2, 1}},
        {"byte", [](MsgPacket& p) { p.PushByte(0xAB); }, {0xAB}},
        {"text abc", [](MsgPacket& p) { p.PushString("abc"); }, {3, 0, 'a', 'b', 'c'}},
        {"empty text", [](MsgPacket& p) { p.PushString(""); }, {0, 0}},
        {"two 3-byte characters",
         [](MsgPacket& p) { p.PushString("\xE2\x82\xAC\xE2\x82\xAC"); },
         {6, 0, 0xE2, 0x82, 0xAC, 0xE2, 0x82, 0xAC}},
        {"ill-formed UTF-8 goes out as U+FFFD",
         [](MsgPacket& p) { p.PushString("a\xFF"); },
         {4, 0, 'a', 0xEF, 0xBF, 0xBD}},
    };
    for (const Case& c : cases) {
        MsgPacket p(0, 64);
        c.push(p);
        EXPECT_EQ(Head(p, c.wire.size()), c.wire) << c.name;
    }
}

TEST_F(PacketCodecTest, ReadersDecodeWhatTheWritersWrote) {
    MsgPacket p(0, 64);
    p.PushByte(0);  // stands where CopyData leaves the cursor of a short frame
    p.PushShort(-300);
    p.PushUShort(65000);
    p.PushInt(-70000);
    p.PushInt64(-5'000'000'000);
    p.PushFloat(2.5f);
    p.PushString("\xE4\xBD\xA0\xE5\xA5\xBD");
    auto r = Received(Bytes(p.Bytes().begin(), p.Bytes().end()), false);
    EXPECT_EQ(r->PopShort(), -300);
    EXPECT_EQ(r->PopUShort(), 65000);
    EXPECT_EQ(r->PopInt(), -70000);
    EXPECT_EQ(r->PopInt64(), -5'000'000'000);
    EXPECT_EQ(r->PopFloat(), 2.5f);
    EXPECT_EQ(r->PopString(), Text("\xE4\xBD\xA0\xE5\xA5\xBD"));
}

TEST_F(PacketCodecTest, BufferDoublesWhenTheCursorReachesCapacityMinusOne) {
    MsgPacket p(0, 2048);
    for (int i = 0; i < 2047; ++i) {
        p.PushByte(1);
    }
    EXPECT_EQ(p.Length(), 2048);
    p.PushByte(7);
    EXPECT_EQ(p.Length(), 4096);
    EXPECT_EQ(p.Bytes()[2047], 7);
    while (p.Length() == 4096) {
        p.PushByte(2);
    }
    EXPECT_EQ(p.Length(), 8192);
    EXPECT_EQ(p.Bytes()[4095], 2);  // the 4096th byte grew the buffer and landed in it

    // A message of exactly 2047 bytes grows when its length is written and loses nothing.
    net->local.m_bEncrypt = false;
    MsgPacket m(0, 2048);
    m.PushBegin(3, 4);
    for (int i = 0; i < 2041; ++i) {
        m.PushByte(9);
    }
    EXPECT_EQ(m.Length(), 2048);
    m.UpdateLen();
    EXPECT_EQ(m.Length(), 4096);
    EXPECT_EQ(Head(m, 6), (Bytes{0x2F, 3, 4, 0, 0xFF, 0x07}));
    EXPECT_EQ(m.Bytes()[2046], 9);
}

TEST_F(PacketCodecTest, ReadsBeyondTheCapacityYieldZeroAndStillAdvance) {
    // Capacity 8, cursor 1: PopShort reads 1-2, PopInt 3-6, then only 1 byte is left.
    auto p = Received({0x2F, 1, 0, 2, 0, 3, 0, 9}, false);
    EXPECT_EQ(p->PopShort(), 1);
    EXPECT_EQ(p->PopInt(), 0x00030002);
    EXPECT_EQ(p->PopInt(), 0);  // one byte of capacity left
    EXPECT_EQ(p->PopByte(), 0);
    EXPECT_EQ(p->PopString(), std::nullopt);

    // Strings: a count of 0 is the empty text; a count past the capacity is no text and the
    // cursor still moves by 2 + count; a count that itself lies beyond is 0 and no text.
    auto s = Received({0x2F, 0, 0, 5, 0, 'a'}, false);
    EXPECT_EQ(s->PopString(), Text(""));      // bytes 1-2 hold 0
    EXPECT_EQ(s->PopString(), std::nullopt);  // count 5 at 3-4, only 1 byte left
    EXPECT_EQ(s->PopByte(), 0);               // cursor now 10, beyond
    auto t = Received({0x2F, 0, 0, 0, 0, 0}, false);
    for (int i = 0; i < 4; ++i) {
        t->PopByte();
    }
    EXPECT_EQ(t->PopString(), std::nullopt);  // its count lies beyond: reads 0, yet no text
}

TEST_F(PacketCodecTest, ReceivedFramesAreReadFromTheirCategoryAndBody) {
    const Bytes longFrame = {0x1B, 0x14, 9,  9, 9, 9,    17,   0,   7,
                             0x01, 0x80, 17, 0, 0, 0xAA, 0xBB, 0xCC};
    auto p = Received(longFrame, true);
    EXPECT_TRUE(p->bEncryptHead);
    EXPECT_EQ(p->PopByte(), 7);
    EXPECT_EQ(p->PopShort(), static_cast<int16_t>(0x8001));  // top bit set: negative
    p->BeginReadData();
    EXPECT_EQ(p->PopByte(), 0xAA);

    auto s = Received({0x2F, 4, 2, 0, 7, 0, 0x55}, false);
    EXPECT_EQ(s->PopByte(), 4);
    EXPECT_EQ(s->PopShort(), 2);
    s->BeginReadData();
    EXPECT_EQ(s->PopByte(), 0x55);
}

TEST_F(PacketCodecTest, ReusedPacketShowsEarlierBytesBeyondItsFrame) {
    MsgPacket reused(0, 16);
    const Bytes first = {0x2F, 1, 1, 0, 16, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    reused.CopyData(first, 16, false);
    reused.PopByte();
    reused.PopShort();
    reused.BeginReadData();
    reused.Clear();  // zeroes only below the cursor (6)
    EXPECT_EQ(reused.Bytes()[5], 0);
    EXPECT_EQ(reused.Bytes()[6], 1);
    const Bytes second = {0x2F, 1, 2, 0, 7, 0, 0x42};
    reused.CopyData(second, 7, false);
    reused.BeginReadData();
    EXPECT_EQ(reused.PopByte(), 0x42);
    EXPECT_EQ(reused.PopByte(), 2);  // byte 7 of the earlier frame

    auto fresh = Received(second, false);
    fresh->BeginReadData();
    fresh->PopByte();
    EXPECT_EQ(fresh->PopByte(), 0);
}

TEST_F(PacketCodecTest, ClearAfterReadingAFullPacketToItsEndDoublesIt) {
    auto p = Received({0x2F, 1, 2, 0, 8, 0, 0x11, 0x22}, false);
    p->BeginReadData();
    p->PopShort();  // cursor 8 = capacity
    p->Clear();
    EXPECT_EQ(p->Length(), 16);
    EXPECT_FALSE(p->IsUsed);
    for (uint8_t b : p->Bytes()) {
        EXPECT_EQ(b, 0);
    }
}

TEST_F(PacketCodecTest, ClearGrowsAsReadingTheCursorDoesThenZeroesBelowTheCursor) {
    // Reads move the cursor without growing the buffer, so any cursor can be set up. Clear reads
    // the cursor before its first byte, so a cursor of 0 counts too.
    struct Case {
        int32_t capacity;
        int32_t cursor;
        int32_t grown;
    };
    const Case cases[] = {
        // An empty buffer never doubles.
        {0, 0, 0},
        {0, 5, 0},
        // Below capacity - 1 nothing grows; at it or beyond, the buffer doubles as often as
        // needed. A cursor of 0 reaches it in a buffer of one byte.
        {2, 0, 2},
        {8, 6, 8},
        {1, 0, 2},
        {1, 1, 4},
        {2, 1, 4},
        {8, 7, 16},
        {8, 8, 16},
        {4, 9, 16},
    };
    for (const Case& c : cases) {
        const std::string name = std::to_string(c.capacity) + "/" + std::to_string(c.cursor);
        MsgPacket p(0, c.capacity);
        // Bytes 1, 2, 3, ... wherever there is something to zero; CopyData leaves the cursor at 1.
        Bytes frame(static_cast<size_t>(c.capacity));
        std::iota(frame.begin(), frame.end(), uint8_t{1});
        const bool loaded = c.capacity > 0 && c.cursor > 0;
        int32_t at = 0;
        if (loaded) {
            p.CopyData(frame, c.capacity, false);
            at = 1;
        }
        for (; at < c.cursor; ++at) {
            p.PopByte();
        }
        p.Clear();
        ASSERT_EQ(p.Length(), c.grown) << name;
        EXPECT_FALSE(p.IsUsed) << name;
        for (int32_t i = 0; i < c.grown; ++i) {
            const bool kept = loaded && i >= c.cursor && i < c.capacity;
            EXPECT_EQ(p.Bytes()[static_cast<size_t>(i)], kept ? frame[static_cast<size_t>(i)] : 0)
                << name << " byte " << i;
        }
    }
}

TEST_F(PacketCodecTest, PushBeginLeavesTheReceivedHeaderFieldsAlone) {
    MsgPacket p(0, 64);
    p.msgCate = 9;
    p.msgID = 99;
    p.bEncryptHead = true;
    p.PushBegin(1, 2);
    EXPECT_EQ(p.msgCate, 9);
    EXPECT_EQ(p.msgID, 99);
    EXPECT_TRUE(p.bEncryptHead);
}

TEST_F(PacketCodecTest, RefusedWritesChangeNothing) {
    MsgPacket empty(0, 0);
    EXPECT_THROW(empty.PushByte(1), platform::IndexError);
    EXPECT_EQ(empty.Length(), 0);

    MsgPacket p(0, 16);
    EXPECT_THROW(p.PushString(std::nullopt), platform::ArgumentError);
    p.PushByte(5);  // lands at 0: nothing was written before
    EXPECT_EQ(p.Bytes()[0], 5);
    EXPECT_EQ(p.Bytes()[1], 0);

    EXPECT_THROW(MsgPacket(0, -1), platform::ArgumentError);
}

TEST_F(PacketCodecTest, HeaderFormIsTheOneRecordedAtPushBegin) {
    net->local.m_bEncrypt = false;
    MsgPacket p(0, 64);
    p.PushBegin(1, 2);
    p.PushInt(7);
    net->local.m_bEncrypt = true;  // switched while the message is built
    p.UpdateLen();
    EXPECT_EQ(Head(p, 6), (Bytes{0x2F, 1, 2, 0, 10, 0}));
}

TEST_F(PacketCodecTest, PacketsNeedTheConnectionOwner) {
    MsgPacket p(0, 64);
    NetManager* owner = NetManager::Instance;
    NetManager::Instance = nullptr;
    EXPECT_THROW(p.PushBegin(1, 2), platform::NullObjectError);
    NetManager::Instance = owner;
}

TEST_F(PacketCodecTest, MsgBufferIsA2048BytePacketOfTheGameConnection) {
    MsgBuffer buffer;
    EXPECT_EQ(buffer.Length(), 2048);
    EXPECT_EQ(buffer.NetType(), 0);
    EXPECT_TRUE(buffer.IsUsed);
}

}  // namespace
