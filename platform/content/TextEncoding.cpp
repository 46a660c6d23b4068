/*
 * Works on UTF-8 text byte by byte or sequence by sequence. Decoding and validation are left to
 * Utf8; Printable walks the sequences that Utf8 reports, while Utf16Length and LowerAscii look at
 * single bytes and do no validation.
 */
#include "platform/content/TextEncoding.h"

#include "platform/os/Utf8.h"

namespace platform {

std::string Encoding::DecodeDefault(std::span<const uint8_t> bytes) {
    return *Utf8::Decode(bytes, Utf8::IllFormed::kReplaceEachByte);
}

bool Encoding::IsWellFormed(std::span<const uint8_t> bytes) {
    return Utf8::IsWellFormed(bytes);
}

std::string Encoding::Printable(std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    const std::span<const uint8_t> bytes = Utf8::Bytes(text);
    std::string out;
    out.reserve(text.size());
    const auto escape = [&out](uint8_t b) {
        out += "\\x";
        out += kHex[b >> 4];
        out += kHex[b & 0x0F];
    };
    size_t i = 0;
    while (i < bytes.size()) {
        const Utf8::Sequence s = Utf8::At(bytes, i, Utf8::IllFormed::kReplaceEachByte);
        const bool control = s.code < 0x20 || (s.code >= 0x7F && s.code <= 0x9F);
        // U+0085 is well formed as C2 85 but still a control, so it comes out as "\xc2\x85".
        if (!s.wellFormed || control) {
            // A C1 control (U+0080 to U+009F) is escaped byte by byte, like a malformed byte.
            for (size_t k = 0; k < s.length; ++k) {
                escape(bytes[i + k]);
            }
        } else if (s.code == '\\') {
            // Doubled so that a backslash in the text cannot be mistaken for the start of an
            // escape.
            out += "\\\\";
        } else {
            out.append(text.substr(i, s.length));
        }
        i += s.length;
    }
    return out;
}

size_t Encoding::Utf16Length(std::string_view text) {
    size_t units = 0;
    for (const char c : text) {
        const auto b = static_cast<uint8_t>(c);
        // Continuation bytes (10xxxxxx) add nothing, so E2 82 AC counts 1 and F0 9F 98 80 counts
        // 2.
        if ((b & 0xC0) != 0x80) {
            units += b >= 0xF0 ? 2 : 1;  // a four-byte sequence is a surrogate pair
        }
    }
    return units;
}

std::string LowerAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

}  // namespace platform
