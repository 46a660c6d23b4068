#pragma once
// Standard base64 (RFC 4648 alphabet, '=' padding), for the key table of the key file; libsodium's
// original variant does the work.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace base64 {

std::string Encode(std::span<const uint8_t> bytes);
// The decoded bytes; none when the text is not padded base64 (length a multiple of 4, only the
// alphabet, '=' only at the end, no blanks). The bits of the last character that carry no byte
// are ignored.
std::optional<std::vector<uint8_t>> Decode(std::string_view text);

}  // namespace base64
