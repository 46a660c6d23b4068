#pragma once
// The fuzz input read from its front: a target takes its settings (flags, sizes, choices) first
// and usually treats the rest as the bytes under test. Reading past the end yields zeros and
// empty spans, so every input, however short, is a valid run.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace fuzz {

class Input {
public:
    Input(const uint8_t* data, size_t size) : bytes_(data, size) {}

    bool empty() const { return bytes_.empty(); }
    size_t size() const { return bytes_.size(); }

    uint8_t Byte() {
        if (bytes_.empty()) {
            return 0;
        }
        const uint8_t b = bytes_.front();
        bytes_ = bytes_.subspan(1);
        return b;
    }
    // Little-endian.
    uint16_t U16() {
        const uint16_t low = Byte();
        return static_cast<uint16_t>(low | Byte() << 8);
    }
    // Up to `n` bytes.
    std::span<const uint8_t> Take(size_t n) {
        const size_t k = n < bytes_.size() ? n : bytes_.size();
        const std::span<const uint8_t> taken = bytes_.first(k);
        bytes_ = bytes_.subspan(k);
        return taken;
    }
    // Everything not read yet.
    std::span<const uint8_t> Rest() { return Take(bytes_.size()); }

private:
    std::span<const uint8_t> bytes_;
};

inline std::string_view AsText(std::span<const uint8_t> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace fuzz
