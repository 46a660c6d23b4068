#pragma once
// The nullable text of the system: a missing text (std::nullopt) and an empty text differ.

#include <optional>
#include <string>

namespace clientcore {

using Text = std::optional<std::string>;

// True when the text is missing or empty.
inline bool IsNullOrEmpty(const Text& text) {
    return !text || text->empty();
}

}  // namespace clientcore
