/*
 * Builds a URL-encoded form body by escaping each name and value byte by byte and joining the
 * fields in the order they were added.
 */
#include "platform/content/HttpForm.h"

namespace platform {

std::string HttpForm::EncodeComponent(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        // char may be signed, and a negative value would index outside kHex; as unsigned, the
        // UTF-8 bytes C3 A9 become "%C3%A9".
        const auto b = static_cast<unsigned char>(c);
        const bool plain = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') ||
                           (b >= '0' && b <= '9') || b == '-' || b == '.' || b == '_' || b == '~';
        if (plain) {
            out += c;
        } else if (b == ' ') {
            out += '+';
        } else {
            out += '%';
            out += kHex[b >> 4];
            out += kHex[b & 0x0F];
        }
    }
    return out;
}

std::string HttpForm::Encode() const {
    std::string out;
    for (const auto& [name, value] : fields_) {
        // Empty only before the first field, since even an empty field adds "=".
        if (!out.empty()) {
            out += '&';
        }
        out += EncodeComponent(name);
        out += '=';
        out += EncodeComponent(value);
    }
    return out;
}

}  // namespace platform
