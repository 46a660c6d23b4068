#pragma once
// The system's one UTF-8 decoder. Well-formed means what the Unicode standard allows: no
// overlong forms, no surrogates, nothing past U+10FFFF. What becomes of an ill-formed sequence
// is the caller's rule, since callers differ: the wire replaces each maximal subpart so both ends
// of a connection see the same text, file texts and the UTF-16 conversion replace each byte, and
// checks only want to know.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace platform::Utf8 {

enum class IllFormed {
    kReplaceEachByte,        // one U+FFFD for each byte of the ill-formed sequence
    kReplaceMaximalSubpart,  // one U+FFFD for each maximal subpart: a truncated but otherwise
                             // valid sequence is one, a byte that cannot start or continue one
                             // is one of its own (the standard's recommended practice)
    kFail,                   // the text is refused
};

inline constexpr char32_t kReplacement = 0xFFFD;

struct Sequence {
    char32_t code;  // the code point, U+FFFD when ill-formed
    size_t length;  // the bytes it takes: the whole well-formed sequence, or the bytes that one
                    // replacement stands for under the rule (under kFail, the maximal subpart)
    bool wellFormed;
};

// The sequence that starts at `pos` (less than the size of `bytes`).
Sequence At(std::span<const uint8_t> bytes, size_t pos, IllFormed rule);

// The bytes as well-formed UTF-8, each ill-formed sequence replaced as the rule says; none when
// the rule is kFail and a sequence is ill-formed.
std::optional<std::string> Decode(std::span<const uint8_t> bytes, IllFormed rule);

// Whether every sequence of the bytes is well-formed (Decode with kFail would give a text).
bool IsWellFormed(std::span<const uint8_t> bytes);

inline std::span<const uint8_t> Bytes(std::string_view text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

}  // namespace platform::Utf8
