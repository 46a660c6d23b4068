#include "platform/content/TextEncoding.h"

namespace platform {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Length of the well-formed UTF-8 sequence at `i`, or 0 when the bytes there are not one.
size_t SequenceLength(std::span<const uint8_t> b, size_t i) {
    const uint8_t lead = b[i];
    if (lead < 0x80) {
        return 1;
    }
    size_t n = 0;
    uint8_t low = 0x80;
    uint8_t high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        n = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        n = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;   // no overlong forms
        high = lead == 0xED ? 0x9F : 0xBF;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        n = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;  // nothing past U+10FFFF
    } else {
        return 0;
    }
    if (i + n > b.size() || b[i + 1] < low || b[i + 1] > high) {
        return 0;
    }
    for (size_t k = 2; k < n; ++k) {
        if (b[i + k] < 0x80 || b[i + k] > 0xBF) {
            return 0;
        }
    }
    return n;
}

}  // namespace

std::string Encoding::DecodeDefault(std::span<const uint8_t> bytes) {
    std::string out;
    out.reserve(bytes.size());
    size_t i = 0;
    while (i < bytes.size()) {
        const size_t n = SequenceLength(bytes, i);
        if (n == 0) {
            out += kReplacement;
            ++i;
            continue;
        }
        out.append(reinterpret_cast<const char*>(bytes.data() + i), n);
        i += n;
    }
    return out;
}

bool Encoding::IsWellFormed(std::span<const uint8_t> bytes) {
    size_t i = 0;
    while (i < bytes.size()) {
        const size_t n = SequenceLength(bytes, i);
        if (n == 0) {
            return false;
        }
        i += n;
    }
    return true;
}

std::string Encoding::Printable(std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(text.data()),
                                         text.size());
    std::string out;
    out.reserve(text.size());
    const auto escape = [&out](uint8_t b) {
        out += "\\x";
        out += kHex[b >> 4];
        out += kHex[b & 0x0F];
    };
    size_t i = 0;
    while (i < bytes.size()) {
        const uint8_t b = bytes[i];
        const size_t n = SequenceLength(bytes, i);
        const bool control = b < 0x20 || b == 0x7F || (n == 2 && b == 0xC2 && bytes[i + 1] < 0xA0);
        if (n == 0 || control) {
            // A C1 control (U+0080 to U+009F) is escaped byte by byte, like a malformed byte.
            const size_t count = n == 0 ? 1 : n;
            for (size_t k = 0; k < count; ++k) {
                escape(bytes[i + k]);
            }
            i += count;
            continue;
        }
        if (b == '\\') {
            out += "\\\\";
        } else {
            out.append(text.substr(i, n));
        }
        i += n;
    }
    return out;
}

size_t Encoding::Utf16Length(std::string_view text) {
    size_t units = 0;
    for (const char c : text) {
        const auto b = static_cast<uint8_t>(c);
        if ((b & 0xC0) != 0x80) {
            units += b >= 0xF0 ? 2 : 1;  // a four-byte sequence is a surrogate pair
        }
    }
    return units;
}

std::string ToLowerInvariant(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

}  // namespace platform
