// The connection key and the check word: CRC-16/MODBUS, the check word's layout, XXTEA and the
// word packing of the key table, createKey, the body XOR and CRCMsg on a built frame.

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include "net/Base64.h"
#include "net/CSymmetricEncrypt.h"
#include "net/KeyFile.h"
#include "net/MsgPacket.h"
#include "platform/os/Errors.h"
#include "platform/os/Files.h"
#include "testing/TestSupport.h"
#include "tests/net/NetTestSupport.h"
#include "tools/keyfile/KeyFileMaker.h"

namespace {

using Bytes = std::vector<uint8_t>;

const std::string kTableKey = "Table-Key-16chr!";
constexpr uint32_t kCheckXor = 0x11223344;

Bytes Sequence(size_t n, uint8_t first) {
    Bytes b(n);
    std::iota(b.begin(), b.end(), first);
    return b;
}

// An entry whose length word is `length`, which the maker itself refuses to write.
std::string EntryWithLengthWord(uint32_t length) {
    std::array<uint32_t, 5> v{0x01020304, 0x05060708, 0x090A0B0C, 0x0D0E0F10, length};
    std::array<uint32_t, 4> k{};
    for (size_t i = 0; i < 16; ++i) {
        k[i / 4] |= static_cast<uint32_t>(static_cast<uint8_t>(kTableKey[i])) << (8 * (i % 4));
    }
    keyfile::XxteaEncrypt(v, k);
    Bytes bytes(20);
    for (size_t i = 0; i < 20; ++i) {
        bytes[i] = static_cast<uint8_t>(v[i / 4] >> (8 * (i % 4)));
    }
    return base64::Encode(bytes);
}

// A key file with known keys: 1 has 13 bytes 1..13, 2 has 16 bytes 0xA0.., 3 a length word
// of 12, 4 one of 17.
class KeyTest : public ::testing::Test {
protected:
    KeyTest() {
        const std::string text = "xxtea-key|" + kTableKey + "\ncheck-xor|" +
                                 std::to_string(kCheckXor) + "\n1|" +
                                 keyfile::EncipherEntry(Sequence(13, 1), kTableKey) + "\n2|" +
                                 keyfile::EncipherEntry(Sequence(16, 0xA0), kTableKey) + "\n3|" +
                                 EntryWithLengthWord(12) + "\n4|" + EntryWithLengthWord(17) + "\n";
        platform::File::WriteText(dir.Path() + "/test.keys", text);
        KeyFile::SetPath(dir.Path() + "/test.keys");
    }
    ~KeyTest() override { KeyFile::SetPath(net_test::SampleKeys()); }

    testing_support::TempDir dir;
};

TEST_F(KeyTest, CalcCRC16IsModbus) {
    CSymmetricEncrypt cse;
    const std::string digits = "123456789";
    const Bytes bytes(digits.begin(), digits.end());
    EXPECT_EQ(cse.CalcCRC16(bytes, 9, 0), 0x4B37);
    EXPECT_EQ(cse.CalcCRC16(bytes, 0, 0), 0xFFFF);
    Bytes shifted = {0xEE, 0xEE};
    shifted.insert(shifted.end(), bytes.begin(), bytes.end());
    EXPECT_EQ(cse.CalcCRC16(shifted, 9, 2), 0x4B37);
    EXPECT_THROW(cse.CalcCRC16(bytes, 9, 1), platform::IndexError);
    EXPECT_THROW(cse.CalcCRC16(bytes, -1, 0), platform::IndexError);
}

TEST_F(KeyTest, CheckWordLayout) {
    CSymmetricEncrypt cse;
    // Offsets 2..5: B high ^ K0, H high ^ K1, B low ^ K2, H low ^ K3.
    const uint32_t word = cse.MergeCRC16(0x1234, 0xABCD);
    const uint8_t stored[4] = {static_cast<uint8_t>(word), static_cast<uint8_t>(word >> 8),
                               static_cast<uint8_t>(word >> 16), static_cast<uint8_t>(word >> 24)};
    EXPECT_EQ(stored[0], 0xAB ^ 0x44);
    EXPECT_EQ(stored[1], 0x12 ^ 0x33);
    EXPECT_EQ(stored[2], 0xCD ^ 0x22);
    EXPECT_EQ(stored[3], 0x34 ^ 0x11);
}

TEST_F(KeyTest, XxteaMatchesThePublishedCipher) {
    // Published test vector of the corrected block TEA: zero key, two zero words.
    std::array<uint32_t, 2> v{0, 0};
    const std::array<uint32_t, 4> zero{};
    keyfile::XxteaEncrypt(v, zero);
    EXPECT_EQ(v[0], 0x053704ABu);
    EXPECT_EQ(v[1], 0x575D8C80u);
}

TEST_F(KeyTest, CreateKeyTakesAWellFormedEntryAndOnlyThat) {
    CSymmetricEncrypt cse;
    EXPECT_EQ(cse.m_nKeyLen, 0u);
    cse.createKey(1);
    EXPECT_EQ(cse.m_nKeyLen, 13u);
    EXPECT_EQ(cse.m_pKey.Get(), Sequence(13, 1));
    cse.createKey(2);
    EXPECT_EQ(cse.m_nKeyLen, 16u);
    EXPECT_EQ(cse.m_pKey.Get(), Sequence(16, 0xA0));
    // Length words outside 13..16 leave the key as it was, silently.
    cse.createKey(3);
    cse.createKey(4);
    EXPECT_EQ(cse.m_nKeyLen, 16u);
    EXPECT_EQ(cse.m_pKey[0], 0xA0);
    // Ids outside the table fail and change nothing.
    EXPECT_THROW(cse.createKey(0), platform::NotFoundError);
    EXPECT_THROW(cse.createKey(601), platform::NotFoundError);
    EXPECT_EQ(cse.m_nKeyLen, 16u);
    // Forgetting the key keeps its bytes, which nothing reads while the length is 0.
    cse.m_nKeyLen = 0;
    EXPECT_EQ(cse.m_pKey.size(), 16u);
    EXPECT_EQ(cse.CurrentKey()->length, 0u);
}

TEST(SampleKeyFileTest, EveryEntryGivesAKeyOf13To16Bytes) {
    KeyFile::SetPath(net_test::SampleKeys());
    CSymmetricEncrypt cse;
    for (int id = 1; id <= 600; ++id) {
        cse.m_nKeyLen = 0;
        cse.createKey(id);
        EXPECT_GE(cse.m_nKeyLen, 13u) << id;
        EXPECT_LE(cse.m_nKeyLen, 16u) << id;
    }
    EXPECT_THROW(cse.createKey(601), platform::NotFoundError);
}

TEST_F(KeyTest, KeyIsReplacedAsAWhole) {
    CSymmetricEncrypt cse;
    const Bytes first = Sequence(13, 1);
    const Bytes second = Sequence(16, 0xA0);
    std::atomic<bool> done{false};
    std::atomic<bool> mixed{false};
    std::thread reader([&] {
        while (!done) {
            const auto key = cse.CurrentKey();
            const Bytes used(
                key->bytes.begin(),
                key->bytes.begin() + std::min<ptrdiff_t>(key->length, std::ssize(key->bytes)));
            if (key->length != 0 && used != first && used != second) {
                mixed = true;
            }
        }
    });
    for (int i = 0; i < 2000; ++i) {
        cse.createKey(1 + i % 2);
        if (i % 3 == 0) {
            cse.m_nKeyLen = 0;
        }
    }
    done = true;
    reader.join();
    EXPECT_FALSE(mixed);
}

class FrameKeyTest : public net_test::NetTest {
protected:
    FrameKeyTest() {
        const std::string text = "xxtea-key|" + kTableKey + "\ncheck-xor|" +
                                 std::to_string(kCheckXor) + "\n1|" +
                                 keyfile::EncipherEntry(Sequence(13, 1), kTableKey) + "\n";
        platform::File::WriteText(dir.Path() + "/test.keys", text);
        KeyFile::SetPath(dir.Path() + "/test.keys");
        // Connections made from now on use this file.
        control = std::make_unique<NetControl>(NetServerType::Local);
    }
    ~FrameKeyTest() override { KeyFile::SetPath(net_test::SampleKeys()); }

    testing_support::TempDir dir;
    std::unique_ptr<NetControl> control;
};

TEST_F(FrameKeyTest, LongFrameBodyIsXoredWithTheKeyStartingOverAtTheBody) {
    // The packets of kind Local reach net->local, whose holder has the sample table: give it
    // the test key through the test file's holder.
    control->pCSE.createKey(1);
    net->local.pCSE.m_pKey = control->pCSE.m_pKey.Get();
    net->local.pCSE.m_nKeyLen = 13;
    net->local.m_bEncrypt = true;
    MsgPacket p(0, 64);
    p.PushBegin(2, 3);
    for (int i = 0; i < 30; ++i) {
        p.PushByte(0);
    }
    p.UpdateLen();
    p.EncryptMsg();
    const Bytes key = Sequence(13, 1);
    for (int i = 0; i < 30; ++i) {
        EXPECT_EQ(p.Bytes()[14 + i], key[i % 13]) << i;
    }
    EXPECT_EQ(p.Bytes()[14 + 13], key[0]);
    EXPECT_EQ(p.Bytes()[14 + 26], key[0]);
}

TEST_F(FrameKeyTest, CheckWordCoversTheHeaderAndTheBodyAsSent) {
    net->local.m_bEncrypt = true;
    const CSymmetricEncrypt& cse = net->local.pCSE;
    struct Case {
        const char* name;
        int bodyBytes;
    };
    for (const Case& c : {Case{"no fields", 0}, Case{"a body", 5}}) {
        MsgPacket p(0, 64);
        p.PushBegin(1, 50);
        for (int i = 0; i < c.bodyBytes; ++i) {
            p.PushByte(static_cast<uint8_t>(0x30 + i));
        }
        p.UpdateLen();
        p.EncryptMsg();  // no key here: the body stays plain
        p.CRCMsg();
        const Bytes frame(p.Bytes().begin(), p.Bytes().begin() + 14 + c.bodyBytes);
        Bytes header(frame.begin(), frame.begin() + 14);
        std::fill(header.begin() + 2, header.begin() + 6, 0);
        const uint16_t h = cse.CalcCRC16(header, 14, 0);
        const uint16_t b = cse.CalcCRC16(frame, c.bodyBytes, 14);
        if (c.bodyBytes == 0) {
            EXPECT_EQ(b, 0xFFFF);
        }
        const uint32_t word = cse.MergeCRC16(h, b);
        const uint32_t stored =
            frame[2] | frame[3] << 8 | frame[4] << 16 | static_cast<uint32_t>(frame[5]) << 24;
        EXPECT_EQ(stored, word) << c.name;
        EXPECT_EQ(frame[2], (b >> 8) ^ (cse.MergeCRC16(0, 0) & 0xFF)) << c.name;
    }
}

}  // namespace
