#pragma once
// Conversions between UTF-8 (the system's texts) and UTF-16 (Java strings, the Windows wide
// calls). Malformed input never fails: each bad sequence, and each unpaired surrogate, becomes
// U+FFFD, so a text always crosses whole.

#include <string>
#include <string_view>

namespace platform {

std::u16string Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToUtf8(std::u16string_view utf16);
// Appends the UTF-8 bytes of one code point (at most U+10FFFF). A surrogate is written as
// given, in three bytes, which the JNI's own encoding of names relies on.
void AppendUtf8(std::string& out, char32_t code);

}  // namespace platform
