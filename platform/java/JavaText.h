#pragma once
// A Java string as the bridge hands it over: absent (a null reference) or a UTF-8 text. The same
// type as the system's nullable text, so both pass each other unchanged.

#include <optional>
#include <string>

namespace platform {
using JavaText = std::optional<std::string>;
}  // namespace platform
