#pragma once
// Conversions between UTF-8 (the system's texts) and UTF-16 (Java strings, the Windows wide
// calls). Malformed input never fails: each bad sequence, and each unpaired surrogate, becomes
// U+FFFD, so a text always crosses whole.

#include <string>
#include <string_view>

namespace platform {

std::u16string Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToUtf8(std::u16string_view utf16);

}  // namespace platform
