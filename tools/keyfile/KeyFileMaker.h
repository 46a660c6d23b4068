#pragma once
// Making key files: random table keys of 13 to 16 bytes, each enciphered with XXTEA under the
// file's table key into the 28-character base64 entry that CSymmetricEncrypt::createKey
// deciphers. The client only deciphers; enciphering lives here, with the maker.

#include <cstdint>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace keyfile {

// XXTEA encryption of the words in place under four key words (6 + 52 / n cycles; one word
// or none is left as it is).
void XxteaEncrypt(std::span<uint32_t> v, std::span<const uint32_t, 4> k);

// The table entry of `key` (13 to 16 bytes): the key's bytes packed little-endian into four
// words, its length as the fifth, enciphered under the 16-character `tableKey`, in base64.
// std::invalid_argument for a key or table key of another length.
std::string EncipherEntry(std::span<const uint8_t> key, std::string_view tableKey);

struct MakerOptions {
    int32_t count = 600;                  // table ids 1 to count
    std::optional<std::string> tableKey;  // random when not given
    std::optional<uint32_t> checkXor;     // random when not given
};

// The text of a key file with `count` fresh random keys.
std::string MakeKeyFile(const MakerOptions& options, std::mt19937_64& random);

}  // namespace keyfile
