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
// The text made safe to print on a console or in a log: control characters (C0, DEL and C1),
// bytes that are not well-formed UTF-8 and the backslash itself are written as escapes
// ("\x00", "\x1b", "\\"); everything else stands as it is.
std::string Printable(std::string_view text);
// The number of UTF-16 code units of a UTF-8 text (a character beyond U+FFFF counts 2): the
// length of a text as the downloaded logic counts it.
size_t Utf16Length(std::string_view text);
}  // namespace Encoding

// Lower-cases the ASCII letters A-Z and leaves every other character as it is (culture-free,
// so a file name is lower-cased the same way on every device).
std::string LowerAscii(std::string_view text);

}  // namespace platform
