#pragma once
// Parsing texts as numbers, with a success flag instead of a failure.

#include <cstdint>
#include <string_view>

namespace platform {

// A decimal 32-bit signed integer: optional blanks around it and one leading sign. False for
// anything else, and for values outside the 32-bit range.
bool ParseInt32(std::string_view text, int32_t& value);

}  // namespace platform
