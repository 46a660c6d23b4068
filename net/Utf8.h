#pragma once
// UTF-8 checking for the texts of the wire. Every ill-formed sequence becomes U+FFFD, one
// replacement per maximal subpart as the Unicode standard recommends (a truncated but otherwise
// valid sequence is one replacement; a byte that cannot start or continue a sequence is one
// replacement of its own), so both ends of a connection see the same text.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace utf8 {

// The bytes as well-formed UTF-8, ill-formed sequences replaced by U+FFFD.
std::string Decode(std::span<const uint8_t> bytes);
inline std::string Decode(std::string_view text) {
    return Decode(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

// True when the text is well-formed UTF-8.
bool IsValid(std::string_view text);

}  // namespace utf8
