#include "net/Base64.h"

#include <sodium.h>

#include <cstring>

namespace base64 {
namespace {

// libsodium refuses a last character whose bits past the final byte are not zero; the key file
// has always taken such a text for the bytes it holds, so those bits are cleared first.
std::string ClearUnusedBits(std::string_view text) {
    static constexpr char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out(text);
    const size_t pad = text.ends_with("==") ? 2 : text.ends_with('=') ? 1 : 0;
    if (pad == 0 || text.size() < 4) {
        return out;
    }
    char& last = out[out.size() - pad - 1];
    const char* at = last == '\0' ? nullptr : std::strchr(kAlphabet, last);
    if (at != nullptr) {
        last = kAlphabet[(at - kAlphabet) & (pad == 2 ? 0x30 : 0x3C)];
    }
    return out;
}

}  // namespace

std::string Encode(std::span<const uint8_t> bytes) {
    std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), bytes.data(), bytes.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    out.pop_back();  // the terminating NUL
    return out;
}

std::optional<std::vector<uint8_t>> Decode(std::string_view text) {
    const std::string canonical = ClearUnusedBits(text);
    std::vector<uint8_t> out(text.size() / 4 * 3 + 3);
    size_t length = 0;
    // No characters ignored and no end pointer: the whole text must be base64 and its padding.
    if (sodium_base642bin(out.data(), out.size(), canonical.data(), canonical.size(), nullptr,
                          &length, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0) {
        return std::nullopt;
    }
    out.resize(length);
    return out;
}

}  // namespace base64
