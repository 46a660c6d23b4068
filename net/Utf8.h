#pragma once
// UTF-8 checking for the texts of the wire. Every ill-formed sequence becomes U+FFFD, one
// replacement per maximal subpart as the Unicode standard recommends (a truncated but otherwise
// valid sequence is one replacement; a byte that cannot start or continue a sequence is one
// replacement of its own), so both ends of a connection see the same text.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/os/Utf8.h"

namespace utf8 {

// The bytes as well-formed UTF-8, ill-formed sequences replaced by U+FFFD.
inline std::string Decode(std::span<const uint8_t> bytes) {
    return *platform::Utf8::Decode(bytes, platform::Utf8::IllFormed::kReplaceMaximalSubpart);
}
inline std::string Decode(std::string_view text) {
    return Decode(platform::Utf8::Bytes(text));
}

// True when the text is well-formed UTF-8.
inline bool IsValid(std::string_view text) {
    return platform::Utf8::IsWellFormed(platform::Utf8::Bytes(text));
}

}  // namespace utf8
