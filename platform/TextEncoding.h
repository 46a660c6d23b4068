#pragma once
// The platform's default text encoding, UTF-8, and the text operations that file lookups use.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace platform {

namespace Encoding {
// Decodes bytes in the default encoding (UTF-8) into a UTF-8 text: every byte sequence that
// is not well-formed UTF-8 becomes U+FFFD. A byte order mark is kept as a character.
std::string DecodeDefault(std::span<const uint8_t> bytes);
// Whether the bytes are well-formed UTF-8 throughout (DecodeDefault would replace nothing).
bool IsWellFormed(std::span<const uint8_t> bytes);
// The number of UTF-16 code units of a UTF-8 text (a character beyond U+FFFF counts 2): the
// length of a text as the downloaded logic counts it.
size_t Utf16Length(std::string_view text);
}  // namespace Encoding

// Lower-cases the ASCII letters A-Z and leaves every other character as it is (culture-free,
// so a file name is lower-cased the same way on every device).
std::string ToLowerInvariant(std::string_view text);

}  // namespace platform
