/*
 * Builds the text of a key file: two header fields, then one line per table id with a random key
 * in enciphered form. MakeKeyFile settles the table key and the check constant first, since
 * EncipherEntry needs the table key for each entry. EncipherEntry packs a key into five words,
 * runs XxteaEncrypt over them and encodes the result.
 */
#include "tools/keyfile/KeyFileMaker.h"

#include <array>
#include <cstdio>
#include <stdexcept>

#include "net/Base64.h"

namespace keyfile {
namespace {

constexpr uint32_t kDelta = 0x9E3779B9;
constexpr char kTableKeyAlphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

// Reads exactly 16 characters without a check of its own; EncipherEntry tests the length before
// calling. Packing is little-endian, so "ABCD" becomes 0x44434241.
std::array<uint32_t, 4> Words(std::string_view tableKey) {
    std::array<uint32_t, 4> k{};
    for (size_t i = 0; i < 16; ++i) {
        k[i / 4] |= static_cast<uint32_t>(static_cast<uint8_t>(tableKey[i])) << (8 * (i % 4));
    }
    return k;
}

}  // namespace

void XxteaEncrypt(std::span<uint32_t> v, std::span<const uint32_t, 4> k) {
    const auto n = static_cast<uint32_t>(v.size());
    if (n < 2) {
        return;
    }
    // Short inputs get more rounds: the five words of an entry give 6 + 52 / 5 = 16.
    uint32_t rounds = 6 + 52 / n;
    uint32_t sum = 0;
    // The words form a ring: the first is mixed with the last as its left neighbour. From then on
    // z is the word just changed and y the next one, so the order of the updates is part of the
    // cipher.
    uint32_t z = v[n - 1];
    uint32_t y = 0;
    do {
        sum += kDelta;
        const uint32_t e = (sum >> 2) & 3;
        uint32_t p = 0;
        for (; p < n - 1; ++p) {
            y = v[p + 1];
            z = v[p] += (((z >> 5) ^ (y << 2)) + ((y >> 3) ^ (z << 4))) ^
                        ((sum ^ y) + (k[(p & 3) ^ e] ^ z));
        }
        // The last word wraps round to v[0], already changed in this round; p has reached n - 1
        // and still selects the key word.
        y = v[0];
        z = v[n - 1] +=
            (((z >> 5) ^ (y << 2)) + ((y >> 3) ^ (z << 4))) ^ ((sum ^ y) + (k[(p & 3) ^ e] ^ z));
    } while (--rounds != 0);
}

std::string EncipherEntry(std::span<const uint8_t> key, std::string_view tableKey) {
    if (key.size() < 13 || key.size() > 16) {
        throw std::invalid_argument("a table key has 13 to 16 bytes");
    }
    if (tableKey.size() != 16) {
        throw std::invalid_argument("the table key has 16 characters");
    }
    // Starts as zeros, so a 13-byte key leaves the top three bytes of v[3] zero. The length in
    // v[4] tells such padding from key bytes that are zero.
    std::array<uint32_t, 5> v{};
    for (size_t i = 0; i < key.size(); ++i) {
        v[i / 4] |= static_cast<uint32_t>(key[i]) << (8 * (i % 4));
    }
    v[4] = static_cast<uint32_t>(key.size());
    const std::array<uint32_t, 4> k = Words(tableKey);
    XxteaEncrypt(v, k);
    std::array<uint8_t, 20> bytes{};
    for (size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<uint8_t>(v[i / 4] >> (8 * (i % 4)));
    }
    return base64::Encode(bytes);
}

std::string MakeKeyFile(const MakerOptions& options, std::mt19937_64& random) {
    std::string tableKey;
    if (options.tableKey) {
        tableKey = *options.tableKey;
    } else {
        // sizeof counts the closing NUL, so the last valid index is 63 - 2 = 61. Letters and
        // digits cannot clash with the '|' that separates fields.
        std::uniform_int_distribution<size_t> pick(0, sizeof(kTableKeyAlphabet) - 2);
        for (int i = 0; i < 16; ++i) {
            tableKey += kTableKeyAlphabet[pick(random)];
        }
    }
    // Draws come from one generator in a fixed order, so supplying either option also changes the
    // entries that a given seed produces.
    const uint32_t checkXor =
        options.checkXor ? *options.checkXor : static_cast<uint32_t>(random());
    char hex[16];
    std::snprintf(hex, sizeof(hex), "0x%08X", checkXor);

    std::string text =
        "# Key file: the stored key table, the key its entries are enciphered under and the\n"
        "# constant of the check word. Made by tools/keyfile with fresh random keys.\n";
    text += "xxtea-key|" + tableKey + "\n";
    text += std::string("check-xor|") + hex + "\n";
    std::uniform_int_distribution<int> length(13, 16);
    std::uniform_int_distribution<int> byte(0, 255);
    // Ids start at 1, and a count of zero or less leaves just the header fields.
    for (int32_t id = 1; id <= options.count; ++id) {
        std::vector<uint8_t> key(static_cast<size_t>(length(random)));
        for (uint8_t& b : key) {
            b = static_cast<uint8_t>(byte(random));
        }
        text += std::to_string(id) + "|" + EncipherEntry(key, tableKey) + "\n";
    }
    return text;
}

}  // namespace keyfile
