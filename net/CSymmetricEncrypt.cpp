/*
 * Turns an entry of the stored key table into the connection's key, XORs bodies with a key and
 * computes the check word. createKey takes an entry through base64 and XXTEA, and
 * xxtea_to_byte_array publishes the result in `slot_`, which the key's readers and writers share.
 * Each change builds a new KeyState and swaps it in, so a reader that holds an older snapshot can
 * finish with it. XorBody works only on the state it is handed, and MergeCRC16 joins two CRCs,
 * such as CalcCRC16 returns, into one word.
 */
#include "net/CSymmetricEncrypt.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "net/Base64.h"
#include "net/CheckWordCrc.h"
#include "platform/os/Errors.h"

namespace {

constexpr uint32_t kXxteaDelta = 0x9E3779B9;

// XORs `count` bytes of `key` into `body`, 32 at a time where it can (vector code).
void XorBytes(uint8_t* body, const uint8_t* key, size_t count) {
    // Going through local arrays by memcpy lets the XOR run on 64-bit words whatever the alignment
    // of `body` and `key`.
    constexpr size_t kBlock = 32;
    for (; count >= kBlock; count -= kBlock, body += kBlock, key += kBlock) {
        std::array<uint64_t, kBlock / 8> b{};
        std::array<uint64_t, kBlock / 8> k{};
        std::memcpy(b.data(), body, kBlock);
        std::memcpy(k.data(), key, kBlock);
        for (size_t i = 0; i < b.size(); ++i) {
            b[i] ^= k[i];
        }
        std::memcpy(body, b.data(), kBlock);
    }
    for (size_t i = 0; i < count; ++i) {
        body[i] ^= key[i];
    }
}

}  // namespace

CSymmetricEncrypt::KeyBytes& CSymmetricEncrypt::KeyBytes::operator=(std::vector<uint8_t> bytes) {
    // Get and Set each take the lock on their own, so assignments must come from one thread: a key
    // set by another between the two calls would be overwritten.
    const KeyPtr old = slot_.Get();
    slot_.Set(MakeKey(std::move(bytes), old->length));
    return *this;
}

uint8_t CSymmetricEncrypt::KeyBytes::operator[](size_t i) const {
    // One snapshot serves both the range check and the read, so a key swapped in between cannot
    // make a checked index invalid.
    const KeyPtr key = slot_.Get();
    if (i >= key->bytes.size()) {
        throw platform::IndexError("key byte " + std::to_string(i) + " is outside the key");
    }
    return key->bytes[i];
}

CSymmetricEncrypt::KeyLength& CSymmetricEncrypt::KeyLength::operator=(uint32_t length) {
    const KeyPtr old = slot_.Get();
    slot_.Set(MakeKey(old->bytes, length));
    return *this;
}

// The three references point into the table that `keyFile_` owns, so `keyFile_` must be declared
// before them and keep the same table for the holder's lifetime.
CSymmetricEncrypt::CSymmetricEncrypt()
    : keyFile_(KeyFile::Table()),
      nConstExclusiveOr(keyFile_->checkXor),
      pDefaultXXTkey(keyFile_->xxteaKey),
      tKeys(keyFile_->keys) {
    // The two tables of the table-driven CRC-16/MODBUS routine: for each byte value the low
    // and the high byte of its register value, which is the CRC of that byte from a zero
    // register. Kept for the record: the check word takes the same table from CheckWordCrc.
    for (size_t i = 0; i < 256; ++i) {
        const auto byte = static_cast<uint8_t>(i);
        const uint16_t value = net_detail::CrcByTable({&byte, 1}, 0);
        // For byte 1 the register value is 0xC0C1, so aucCRCHi[1] is 0xC1 and aucCRCLo[1] is 0xC0.
        aucCRCHi[i] = static_cast<uint8_t>(value & 0xFF);
        aucCRCLo[i] = static_cast<uint8_t>(value >> 8);
    }
}

void CSymmetricEncrypt::createKey(int32_t id) {
    const auto entry = tKeys.find(id);
    if (entry == tKeys.end()) {
        throw platform::NotFoundError("createKey: key id " + std::to_string(id) +
                                      " is not in the key table");
    }
    const auto data = base64::Decode(entry->second);
    if (!data) {
        throw platform::ArgumentError("createKey: key id " + std::to_string(id) + " is not base64");
    }
    uint32_t n = 0;
    std::vector<uint32_t> v = xxtea_to_long_array(*data, static_cast<uint32_t>(data->size()), 0, n);
    // The XXTEA key is the text's own characters, not decoded in any way. Passing 16 below always
    // yields the four words the cipher needs: a longer text is cut and a shorter one filled with
    // zero bytes.
    const std::span<const uint8_t> keyText(reinterpret_cast<const uint8_t*>(pDefaultXXTkey.data()),
                                           pDefaultXXTkey.size());
    uint32_t keyWords = 0;
    const std::vector<uint32_t> k = xxtea_to_long_array(keyText, 16, 0, keyWords);
    xxtea_long_decrypt(v, n, k);
    xxtea_to_byte_array(v, n, 1);  // a refused entry leaves the key as it was
}

uint16_t CSymmetricEncrypt::CalcCRC16(std::span<const uint8_t> pucFrame, int32_t usLen,
                                      int32_t startPos) const {
    // Negative values are ruled out before the casts, which would turn them into huge sizes.
    if (usLen < 0 || startPos < 0 ||
        static_cast<size_t>(startPos) + static_cast<size_t>(usLen) > pucFrame.size()) {
        throw platform::IndexError("CalcCRC16: the range lies outside the bytes");
    }
    // Folding where the processor has it, sixteen bytes per table step otherwise
    // (net/CheckWordCrc.h); the same CRC either way.
    return net_detail::CrcOf(
        pucFrame.subspan(static_cast<size_t>(startPos), static_cast<size_t>(usLen)), 0xFFFF);
}

uint32_t CSymmetricEncrypt::MergeCRC16(uint16_t nFirstCRC16, uint16_t nSecondCRC2) const {
    const uint32_t h = nFirstCRC16;
    const uint32_t b = nSecondCRC2;
    // The low bytes of both CRCs go on top, then the high bytes: 0x1234 and 0xABCD give 0x34CD12AB
    // before the XOR with the constant.
    return ((h & 0xFF) << 24 | (b & 0xFF) << 16 | (h & 0xFF00) | b >> 8) ^ nConstExclusiveOr;
}

CSymmetricEncrypt::KeyPtr CSymmetricEncrypt::MakeKey(std::vector<uint8_t> bytes, uint32_t length) {
    KeyState key{std::move(bytes), length};
    // A length of 0 or one beyond the bytes gets no stream; XorBody then does nothing or throws.
    if (length > 0 && length <= key.bytes.size()) {
        // A whole number of repeats, so that every piece of the body starts at the key's
        // first byte.
        const size_t repeats = (kKeyStreamBytes + length - 1) / length;
        // A length of 13 takes 2521 repeats, which is 32773 bytes; a length of 16 takes 2048,
        // exactly 32768.
        key.stream.reserve(repeats * length);
        for (size_t r = 0; r < repeats; ++r) {
            key.stream.insert(key.stream.end(), key.bytes.begin(), key.bytes.begin() + length);
        }
    }
    return std::make_shared<const KeyState>(std::move(key));
}

void CSymmetricEncrypt::XorBody(const KeyState& key, std::span<uint8_t> body) {
    if (key.length == 0) {
        return;
    }
    if (key.length > key.bytes.size()) {
        throw platform::IndexError("the key length exceeds the key's bytes");
    }
    // Pieces of a whole number of key repeats: the key stream's length, or the key's own.
    const bool hasStream = key.stream.size() >= key.length;
    const uint8_t* repeated = hasStream ? key.stream.data() : key.bytes.data();
    const size_t piece = hasStream ? key.stream.size() : key.length;
    uint8_t* b = body.data();
    for (size_t left = body.size(); left > 0;) {
        const size_t count = std::min(left, piece);
        XorBytes(b, repeated, count);
        b += count;
        left -= count;
    }
}

std::vector<uint32_t> CSymmetricEncrypt::xxtea_to_long_array(std::span<const uint8_t> data,
                                                             uint32_t len, int32_t include_length,
                                                             uint32_t& ret_len) const {
    // Rounds up to whole words, so 13 bytes take 4 words and the unused bytes of the last one stay
    // zero.
    const uint32_t n = (len + 3) / 4;
    std::vector<uint32_t> result(include_length != 0 ? n + 1 : n, 0);
    if (include_length != 0) {
        result[n] = len;
    }
    for (uint32_t i = 0; i < len && i < data.size(); ++i) {
        // The first byte goes into the lowest bits: 01 02 03 04 becomes 0x04030201.
        // xxtea_to_byte_array unpacks in the same order.
        result[i / 4] |= static_cast<uint32_t>(data[i]) << (8 * (i % 4));
    }
    ret_len = static_cast<uint32_t>(result.size());
    return result;
}

void CSymmetricEncrypt::xxtea_long_decrypt(std::span<uint32_t> v, uint32_t len,
                                           std::span<const uint32_t> k) const {
    const uint32_t n = len;
    // XXTEA needs at least two words, since each is mixed with its neighbours; shorter input stays
    // as it is.
    if (n < 2 || v.size() < n || k.size() < 4) {
        return;
    }
    uint32_t rounds = 6 + 52 / n;
    // Deciphering starts from the sum that enciphering ends with, modulo 2^32, and steps it down
    // to zero. Five words, for example, take 6 + 52 / 5 = 16 rounds.
    uint32_t sum = rounds * kXxteaDelta;
    uint32_t y = v[0];
    uint32_t z = 0;
    auto mx = [&](uint32_t p, uint32_t e) {
        return (((z >> 5) ^ (y << 2)) + ((y >> 3) ^ (z << 4))) ^ ((sum ^ y) + (k[(p & 3) ^ e] ^ z));
    };
    do {
        const uint32_t e = (sum >> 2) & 3;
        uint32_t p = n - 1;
        // Runs from the last word down, undoing the enciphering order. `y` is the right neighbour,
        // already restored in this round except for the last word, whose neighbour is v[0]; `z` is
        // the left neighbour, not yet restored.
        for (; p > 0; --p) {
            z = v[p - 1];
            y = v[p] -= mx(p, e);
        }
        // The words form a ring, so the left neighbour of v[0] is the last word. `p` is 0 here.
        z = v[n - 1];
        y = v[0] -= mx(p, e);
        sum -= kXxteaDelta;
    } while (--rounds != 0);
}

bool CSymmetricEncrypt::xxtea_to_byte_array(std::span<const uint32_t> data, uint32_t len,
                                            int32_t include_length) {
    if (len == 0 || data.size() < len) {
        return false;
    }
    uint32_t count = len * 4;
    if (include_length != 0) {
        // The last word holds the byte count, which must fit the words before it with at most
        // three bytes of padding. Five words give count 20 and accept 13 to 16. With a single word
        // `count - 7` wraps round and every value is refused.
        const uint32_t m = data[len - 1];
        if (m < count - 7 || m > count - 4) {
            return false;
        }
        count = m;
    }
    std::vector<uint8_t> bytes(count);
    for (uint32_t i = 0; i < count; ++i) {
        bytes[i] = static_cast<uint8_t>(data[i / 4] >> (8 * (i % 4)));
    }
    // Bytes and length are published in one step, and only after all checks have passed.
    slot_.Set(MakeKey(std::move(bytes), count));
    return true;
}
