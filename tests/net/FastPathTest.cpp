// The transport's fast paths give exactly what their plain definitions give: the check word's
// CRC taken sixteen bytes at a time and by carry-less folding, the body XOR with the key stream
// made with the key, the number and string pushes that skip the per-byte cursor read when nothing
// can grow (and the string check that passes ASCII eight bytes at a time), and the pool's scan that
// starts where a free packet can first be. Each is checked against a small model of its definition.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdint>
#include <memory>
#include <mutex>
#include <random>
#include <span>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "net/CSymmetricEncrypt.h"
#include "net/CheckWordCrc.h"
#include "net/MsgPacket.h"
#include "net/MsgPacketPool.h"
#include "net/NetServerType.h"
#include "net/Utf8.h"
#include "platform/os/Errors.h"

namespace {

// CRC-16/MODBUS bit by bit: reflected polynomial 0xA001, initial value 0xFFFF.
uint16_t BitwiseCrc(const std::vector<uint8_t>& bytes, size_t start, size_t length) {
    uint16_t crc = 0xFFFF;
    for (size_t i = start; i < start + length; ++i) {
        crc ^= bytes[i];
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc & 1) != 0 ? static_cast<uint16_t>((crc >> 1) ^ 0xA001)
                                 : static_cast<uint16_t>(crc >> 1);
        }
    }
    return crc;
}

std::vector<uint8_t> RandomBytes(size_t count, uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<uint8_t> bytes(count);
    for (uint8_t& b : bytes) {
        b = static_cast<uint8_t>(random());
    }
    return bytes;
}

TEST(FastPathTest, CheckWordCrcIsTheBitwiseCrc) {
    const CSymmetricEncrypt cse;
    const std::vector<uint8_t> bytes = RandomBytes(700, 1);
    for (size_t start = 0; start < 17; ++start) {
        for (size_t length = 0; length <= 300; ++length) {
            ASSERT_EQ(
                cse.CalcCRC16(bytes, static_cast<int32_t>(length), static_cast<int32_t>(start)),
                BitwiseCrc(bytes, start, length))
                << "start " << start << ", length " << length;
        }
    }
    EXPECT_EQ(cse.CalcCRC16(bytes, 700, 0), BitwiseCrc(bytes, 0, 700));
}

// Each routine of the check word by itself, whichever CalcCRC16 takes on this processor: the
// table one, and the folding one where the processor has it. Every length to 300 at every start
// to 16 crosses the lane (16 bytes) and the four-lane step (64) several times; the long ranges
// run many steps with every count of whole lanes and of last bytes after them, up to the
// longest frame, on random bytes, all ones and all zeros, whole and in two pieces (the second
// from the register the first gave).
TEST(FastPathTest, EachCheckWordRoutineIsTheBitwiseCrc) {
    std::vector<std::pair<std::string, net_detail::CrcRoutine>> routines = {
        {"table", &net_detail::CrcByTable}};
    if (net_detail::CrcByFolding() != nullptr) {
        routines.emplace_back("folding", net_detail::CrcByFolding());
    }
    RecordProperty("folding", routines.size() > 1 ? "checked" : "not on this processor");
    const std::vector<uint8_t> random = RandomBytes(32767 + 16, 8);
    const std::vector<std::vector<uint8_t>> data = {
        random, std::vector<uint8_t>(random.size(), 0xFF), std::vector<uint8_t>(random.size())};
    struct Range {
        size_t start;
        size_t length;
    };
    // The longest frame at two starts and a 2-KiB frame's body; then 64-byte steps followed by
    // 0 to 3 whole lanes and 0 to 15 bytes.
    const Range ranges[] = {{0, 32767}, {15, 32767}, {14, 2034}, {1, 1087}, {5, 1000},
                            {7, 639},   {2, 336},    {0, 448},   {9, 129}};
    for (const auto& [name, routine] : routines) {
        for (size_t start = 0; start < 17; ++start) {
            for (size_t length = 0; length <= 300; ++length) {
                ASSERT_EQ(routine(std::span(random).subspan(start, length), 0xFFFF),
                          BitwiseCrc(random, start, length))
                    << name << ", start " << start << ", length " << length;
            }
        }
        for (size_t set = 0; set < data.size(); ++set) {
            for (const Range& r : ranges) {
                const auto range = std::span(data[set]).subspan(r.start, r.length);
                const uint16_t expected = BitwiseCrc(data[set], r.start, r.length);
                const size_t first = r.length / 3;
                ASSERT_EQ(routine(range, 0xFFFF), expected)
                    << name << ", data " << set << ", start " << r.start << ", length " << r.length;
                ASSERT_EQ(routine(range.subspan(first), routine(range.first(first), 0xFFFF)),
                          expected)
                    << name << " in two pieces, data " << set << ", start " << r.start
                    << ", length " << r.length;
            }
        }
    }
}

TEST(FastPathTest, BodyXorRepeatsTheKeyFromTheBodysFirstByte) {
    const std::vector<uint8_t> original = RandomBytes(300, 2);
    for (uint32_t keyLength = 1; keyLength <= 70; ++keyLength) {
        // More key bytes than the length: only the first `length` count.
        CSymmetricEncrypt::KeyState key{RandomBytes(keyLength + 3, keyLength), keyLength};
        for (const size_t length : {0, 1, 13, 31, 32, 63, 64, 65, 100, 255, 300}) {
            std::vector<uint8_t> body(original.begin(),
                                      original.begin() + static_cast<std::ptrdiff_t>(length));
            CSymmetricEncrypt::XorBody(key, body);
            for (size_t i = 0; i < length; ++i) {
                ASSERT_EQ(body[i], original[i] ^ key.bytes[i % keyLength])
                    << "key of " << keyLength << ", body of " << length << ", byte " << i;
            }
        }
    }
}

TEST(FastPathTest, CheckWordCrcOfTheLongestFrameIsTheBitwiseCrc) {
    const CSymmetricEncrypt cse;
    const std::vector<uint8_t> bytes = RandomBytes(32767 + 15, 5);
    for (const size_t start : {0, 1, 7, 14, 15}) {
        ASSERT_EQ(cse.CalcCRC16(bytes, 32767, static_cast<int32_t>(start)),
                  BitwiseCrc(bytes, start, 32767))
            << "start " << start;
    }
}

// The key as made with its stream, and as a state made by hand without one: both XOR as the
// rule says, the key starting over at the body's first byte, for bodies shorter than the key,
// around one and two repeats, the longest frame's body and bodies longer than the stream.
TEST(FastPathTest, BodyXorWithTheKeyStreamIsThePlainRule) {
    const std::vector<uint8_t> original =
        RandomBytes(2 * CSymmetricEncrypt::kKeyStreamBytes + 40, 6);
    for (uint32_t keyLength = 1; keyLength <= 16; ++keyLength) {
        const std::vector<uint8_t> keyBytes = RandomBytes(keyLength + 2, 100 + keyLength);
        const CSymmetricEncrypt::KeyPtr made = CSymmetricEncrypt::MakeKey(keyBytes, keyLength);
        ASSERT_GE(made->stream.size(), CSymmetricEncrypt::kKeyStreamBytes);
        ASSERT_EQ(made->stream.size() % keyLength, 0U);
        const CSymmetricEncrypt::KeyState byHand{keyBytes, keyLength};
        std::vector<size_t> lengths;
        for (size_t length = 0; length <= 2 * keyLength + 3; ++length) {
            lengths.push_back(length);
        }
        const size_t stream = made->stream.size();
        for (const size_t length :
             {size_t{32767 - 14}, size_t{32767}, stream - 1, stream, stream + 1, 2 * stream + 5}) {
            lengths.push_back(length);
        }
        for (const CSymmetricEncrypt::KeyState* key : {made.get(), &byHand}) {
            for (const size_t length : lengths) {
                std::vector<uint8_t> body(original.begin(),
                                          original.begin() + static_cast<std::ptrdiff_t>(length));
                CSymmetricEncrypt::XorBody(*key, body);
                for (size_t i = 0; i < length; ++i) {
                    ASSERT_EQ(body[i], original[i] ^ keyBytes[i % keyLength])
                        << "key of " << keyLength << (key == &byHand ? " by hand" : " made")
                        << ", body of " << length << ", byte " << i;
                }
            }
        }
    }
}

TEST(FastPathTest, MakeKeyWithoutAUsableLengthHasNoStream) {
    const std::vector<uint8_t> body = RandomBytes(40, 7);
    // No key: nothing changes.
    std::vector<uint8_t> unchanged = body;
    const CSymmetricEncrypt::KeyPtr none = CSymmetricEncrypt::MakeKey({1, 2, 3}, 0);
    EXPECT_TRUE(none->stream.empty());
    CSymmetricEncrypt::XorBody(*none, unchanged);
    EXPECT_EQ(unchanged, body);
    // A length beyond the bytes: refused as before.
    const CSymmetricEncrypt::KeyPtr tooLong = CSymmetricEncrypt::MakeKey({1, 2, 3}, 4);
    EXPECT_TRUE(tooLong->stream.empty());
    EXPECT_THROW(CSymmetricEncrypt::XorBody(*tooLong, unchanged), platform::IndexError);
    EXPECT_EQ(unchanged, body);
}

// The growth rule, byte by byte: reading the cursor doubles the buffer once it reaches
// capacity - 1; then the byte goes in at the cursor.
struct PacketModel {
    std::vector<uint8_t> bytes;
    size_t cursor = 0;
    void Push(uint64_t value, int width) {
        for (int i = 0; i < width; ++i) {
            if (!bytes.empty() && cursor >= bytes.size() - 1) {
                bytes.resize(bytes.size() * 2, 0);
            }
            bytes.at(cursor++) = static_cast<uint8_t>(value >> (8 * i));
        }
    }
};

TEST(FastPathTest, PushesGrowTheBufferAsTheCursorRuleSays) {
    std::mt19937 random(3);
    for (int32_t capacity = 1; capacity <= 40; ++capacity) {
        MsgPacket packet(0, capacity);
        PacketModel model{std::vector<uint8_t>(static_cast<size_t>(capacity), 0)};
        for (int n = 0; n < 60; ++n) {
            const uint64_t value = (static_cast<uint64_t>(random()) << 32) | random();
            switch (random() % 4) {
                case 0:
                    packet.PushByte(static_cast<uint8_t>(value));
                    model.Push(value, 1);
                    break;
                case 1:
                    packet.PushShort(static_cast<int16_t>(value));
                    model.Push(value, 2);
                    break;
                case 2:
                    packet.PushInt(static_cast<int32_t>(value));
                    model.Push(value, 4);
                    break;
                default:
                    packet.PushInt64(static_cast<int64_t>(value));
                    model.Push(value, 8);
                    break;
            }
            const auto bytes = packet.Bytes();
            ASSERT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.end()), model.bytes)
                << "capacity " << capacity << ", push " << n;
        }
    }
}

// One number push of each width, its first byte at every cursor from a few bytes below the
// growth point (capacity - 1) to past it: the same bytes and capacity as the rule byte by byte,
// and the same cursor, shown by the place of one more byte.
TEST(FastPathTest, NumberPushesAroundTheGrowthPointFollowTheCursorRule) {
    struct Push {
        const char* name;
        int width;
        void (*push)(MsgPacket&, uint64_t);
    };
    const Push pushes[] = {
        {"PushByte", 1, [](MsgPacket& p, uint64_t v) { p.PushByte(static_cast<uint8_t>(v)); }},
        {"PushShort", 2, [](MsgPacket& p, uint64_t v) { p.PushShort(static_cast<int16_t>(v)); }},
        {"PushUShort", 2, [](MsgPacket& p, uint64_t v) { p.PushUShort(static_cast<uint16_t>(v)); }},
        {"PushInt", 4, [](MsgPacket& p, uint64_t v) { p.PushInt(static_cast<int32_t>(v)); }},
        {"PushFloat", 4,
         [](MsgPacket& p, uint64_t v) {
             p.PushFloat(std::bit_cast<float>(static_cast<uint32_t>(v)));
         }},
        {"PushInt64", 8, [](MsgPacket& p, uint64_t v) { p.PushInt64(static_cast<int64_t>(v)); }},
    };
    const uint64_t value = 0x8877665544332211;
    for (const int32_t capacity : {1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 2048}) {
        for (const Push& push : pushes) {
            const int32_t first = std::max(0, capacity - push.width - 3);
            for (int32_t cursor = first; cursor <= capacity + 1; ++cursor) {
                MsgPacket packet(0, capacity);
                PacketModel model{std::vector<uint8_t>(static_cast<size_t>(capacity), 0)};
                for (int32_t i = 0; i < cursor; ++i) {
                    packet.PushByte(0x5A);
                    model.Push(0x5A, 1);
                }
                push.push(packet, value);
                model.Push(value, push.width);
                packet.PushByte(0xEE);
                model.Push(0xEE, 1);
                const auto bytes = packet.Bytes();
                ASSERT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.end()), model.bytes)
                    << push.name << ", capacity " << capacity << ", cursor " << cursor;
                ASSERT_EQ(bytes.size(), model.bytes.size());
            }
        }
    }
}

// A text passes the ASCII check 32, then eight bytes at a time up to its first other byte:
// texts with a non-ASCII or ill-formed byte at every place around the 32- and eight-byte steps
// go out as the rule says (well-formed as they are, ill-formed bytes as U+FFFD).
TEST(FastPathTest, PushStringChecksEveryByteOfTheText) {
    const std::string cases[] = {"\xC3\xA9", "\xE4\xB8\xAD", "\xF0\x9F\x98\x80", "\xFF",
                                 "\xC3",     "\x80",         "\xED\xA0\x80"};
    for (const std::string& odd : cases) {
        for (size_t at = 0; at <= 72; ++at) {
            for (const size_t after : {0, 1, 9, 40}) {
                const std::string text = std::string(at, 'a') + odd + std::string(after, 'b');
                MsgPacket packet(0, 128);
                packet.PushString(text);
                const std::string sent = utf8::IsValid(text) ? text : utf8::Decode(text);
                std::vector<uint8_t> expected(128, 0);
                expected[0] = static_cast<uint8_t>(sent.size());
                expected[1] = static_cast<uint8_t>(sent.size() >> 8);
                std::copy(sent.begin(), sent.end(), expected.begin() + 2);
                const auto bytes = packet.Bytes();
                ASSERT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.end()), expected)
                    << "odd bytes at " << at << ", " << after << " after";
            }
        }
    }
}

// A string of any length put anywhere near the growth point: the same bytes and capacity as
// its length and bytes pushed one by one, right after it and after one more byte, whose place
// shows the cursor.
TEST(FastPathTest, PushStringGrowsTheBufferAsTheCursorRuleSays) {
    for (int32_t capacity = 1; capacity <= 12; ++capacity) {
        for (int32_t offset = 0; offset <= capacity; ++offset) {
            for (size_t length = 0; length <= static_cast<size_t>(capacity) * 2 + 2; ++length) {
                MsgPacket packet(0, capacity);
                PacketModel model{std::vector<uint8_t>(static_cast<size_t>(capacity), 0)};
                for (int32_t i = 0; i < offset; ++i) {
                    packet.PushByte(0x11);
                    model.Push(0x11, 1);
                }
                std::string text;
                for (size_t i = 0; i < length; ++i) {
                    text += static_cast<char>('a' + i % 26);
                }
                packet.PushString(text);
                model.Push(length, 2);
                for (const char c : text) {
                    model.Push(static_cast<uint8_t>(c), 1);
                }
                const auto pushed = packet.Bytes();
                ASSERT_EQ(std::vector<uint8_t>(pushed.begin(), pushed.end()), model.bytes)
                    << "capacity " << capacity << ", offset " << offset << ", length " << length;
                packet.PushByte(0xEE);
                model.Push(0xEE, 1);
                const auto after = packet.Bytes();
                ASSERT_EQ(std::vector<uint8_t>(after.begin(), after.end()), model.bytes)
                    << "capacity " << capacity << ", offset " << offset << ", length " << length
                    << ", then a byte";
            }
        }
    }
}

// First fit in creation order, whatever was lent and cleared before.
TEST(FastPathTest, PoolLendsTheFirstFitInCreationOrder) {
    std::mt19937 random(4);
    const int32_t sizes[] = {16, 64, 256, 1024, 4096};
    for (int run = 0; run < 20; ++run) {
        MsgSendPacketMgr pool(NetServerType::Local);
        std::vector<std::shared_ptr<MsgPacket>> created;  // the model: the pool's list
        std::vector<std::shared_ptr<MsgPacket>> lent;
        const bool trims = run % 4 == 3;
        for (int op = 0; op < 400; ++op) {
            if (lent.empty() || random() % 3 != 0) {
                const int32_t size = sizes[random() % 5];
                std::shared_ptr<MsgPacket> expected;
                for (const auto& p : created) {
                    if (!p->IsUsed && p->Length() >= size) {
                        expected = p;
                        break;
                    }
                }
                const std::shared_ptr<MsgPacket> got = pool.GetMsgPacket(size);
                auto place = [&](const std::shared_ptr<MsgPacket>& p) {
                    return std::find(created.begin(), created.end(), p) - created.begin();
                };
                if (expected) {
                    ASSERT_EQ(place(got), place(expected)) << "run " << run << ", operation " << op;
                } else {
                    ASSERT_EQ(std::find(created.begin(), created.end(), got), created.end());
                    ASSERT_EQ(got->Length(), size);
                    created.push_back(got);
                }
                if (random() % 4 == 0) {
                    got->PushInt64(1);  // a lent packet may grow...
                    for (int i = 0; i < size; ++i) {
                        got->PushByte(0);  // ...past its capacity
                    }
                }
                lent.push_back(got);
            } else {
                const size_t at = random() % lent.size();
                pool.PopMsgPacket(lent[at]);
                lent.erase(lent.begin() + static_cast<std::ptrdiff_t>(at));
            }
            if (trims && op % 97 == 96) {
                pool.Release();
                if (created.size() > 30) {
                    created.erase(created.begin(), created.end() - 30);
                }
            }
            ASSERT_EQ(pool.Count(), static_cast<int32_t>(created.size()));
        }
    }
}

// The receive thread lends while the main thread clears: a packet is never lent twice at once,
// and a freed packet is always found again, so the pool stays at the packets in flight.
TEST(FastPathTest, PoolReusesWhatAnotherThreadClears) {
    constexpr int kWindow = 8;
    constexpr int kPackets = 50'000;
    MsgSendPacketMgr pool(NetServerType::Local);
    std::mutex mutex;
    std::vector<std::shared_ptr<MsgPacket>> queue;
    std::atomic<int> inFlight{0};
    std::atomic<bool> twice{false};
    std::thread receiver([&] {
        for (int i = 0; i < kPackets; ++i) {
            while (inFlight.load() >= kWindow) {
                std::this_thread::yield();
            }
            std::shared_ptr<MsgPacket> p = pool.GetMsgPacket(64 + (i % 3) * 64);
            if (p->msgCate != 0) {
                twice = true;  // still marked by its current borrower
            }
            p->msgCate = 1;
            ++inFlight;
            const std::lock_guard lock(mutex);
            queue.push_back(std::move(p));
        }
    });
    for (int cleared = 0; cleared < kPackets;) {
        std::shared_ptr<MsgPacket> p;
        {
            const std::lock_guard lock(mutex);
            if (!queue.empty()) {
                p = queue.front();
                queue.erase(queue.begin());
            }
        }
        if (!p) {
            std::this_thread::yield();
            continue;
        }
        pool.PopMsgPacket(p);  // clears msgCate too, then frees the packet
        --inFlight;
        ++cleared;
    }
    receiver.join();
    EXPECT_FALSE(twice);
    EXPECT_LE(pool.Count(), 3 * (kWindow + 1));
}

}  // namespace
